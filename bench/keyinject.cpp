// Sends one run of key presses through the X test extension and writes down the
// moment each press left, on CLOCK_MONOTONIC (the clock the game's millisecond
// counter runs on). The same schedule can go to the game or to a bare window of
// this program, which writes down when each press arrived.
//
//   keyinject game RHYTHM RUN OUT   arm the game (Enter, Enter), wait out the
//                                   countdown, then type the run
//   keyinject bare RHYTHM RUN OUT   type the run into the focused window
//   keyinject receive COUNT OUT     the bare window: waits for COUNT presses
//   keyinject watch WINDOW COUNT OUT  listens to the key presses that reach
//                                   another client's window (X delivers them to
//                                   every client that asks), as that client gets
//                                   them; prints "ready" once listening
//
// RHYTHM is a steady rate in keys per second (10, 20, 50) or "human"; RUN seeds
// the irregular rhythm and places the misses. OUT gets one line per press:
// "c" (a correct letter) or "m" (a miss), the key, and the nanoseconds; OUT.late
// how late each press and release left against its schedule, in ms (this
// machine's wake-up delay).
#include "XKeys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using xkeys::keycode;
using xkeys::nowNs;

void sleepUntil(int64_t ns) {
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "keyinject: %s\n", what);
    std::exit(1);
}

struct Press {
    char key;
    bool correct;
    int64_t offsetNs; // from the first press
};

// The 26 letters with three misses (the next letter typed too early), at the
// chosen rhythm. Misses take a beat of the rhythm like any key.
std::vector<Press> schedule(const std::string &rhythm, int run) {
    std::vector<char> keys;
    std::vector<bool> correct;
    const int missBefore[3] = {6 + run % 3, 13, 20 - run % 2}; // 0-based letter index
    for (int i = 0; i < 26; ++i) {
        if (std::find(std::begin(missBefore), std::end(missBefore), i) != std::end(missBefore)) {
            keys.push_back(static_cast<char>('a' + i + 1));
            correct.push_back(false);
        }
        keys.push_back(static_cast<char>('a' + i));
        correct.push_back(true);
    }
    std::vector<Press> out;
    int64_t at = 0;
    std::mt19937 rng(static_cast<uint32_t>(7919 * run + 17));
    // A person: most gaps near 140 ms, long ones before hard letters, quick rolls.
    std::lognormal_distribution<double> gap(std::log(140.0), 0.45);
    std::uniform_real_distribution<double> roll(25.0, 60.0);
    std::bernoulli_distribution isRoll(0.15);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            double ms;
            if (rhythm == "human")
                ms = isRoll(rng) ? roll(rng) : std::clamp(gap(rng), 40.0, 600.0);
            else
                ms = 1000.0 / std::atof(rhythm.c_str());
            at += static_cast<int64_t>(ms * 1e6);
        }
        out.push_back({keys[i], correct[i], at});
    }
    return out;
}

// Presses at their moments, each release halfway to the next press (keys roll
// over as a typist's do).
void type(Display *d, const std::vector<Press> &run, int64_t startNs, const char *out) {
    struct Event {
        int64_t at;
        KeyCode code;
        bool press;
        size_t index;
    };
    std::vector<Event> events;
    for (size_t i = 0; i < run.size(); ++i) {
        const char name[2] = {run[i].key, 0};
        const KeyCode code = keycode(d, name);
        const int64_t next = i + 1 < run.size() ? run[i + 1].offsetNs : run[i].offsetNs + 60000000;
        events.push_back({startNs + run[i].offsetNs, code, true, i});
        events.push_back({startNs + (run[i].offsetNs + next) / 2, code, false, i});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    std::vector<int64_t> sent(run.size());
    std::vector<int64_t> late; // how late this machine woke the injector
    for (const Event &e : events) {
        sleepUntil(e.at);
        const int64_t t = nowNs();
        late.push_back(t - e.at);
        XTestFakeKeyEvent(d, e.code, e.press ? True : False, CurrentTime);
        XFlush(d);
        if (e.press)
            sent[e.index] = t;
    }
    XSync(d, False);
    FILE *f = std::fopen(out, "w");
    if (!f)
        die("cannot write the log");
    for (size_t i = 0; i < run.size(); ++i)
        std::fprintf(f, "%c %c %lld\n", run[i].correct ? 'c' : 'm', run[i].key, static_cast<long long>(sent[i]));
    std::fclose(f);
    f = std::fopen((std::string(out) + ".late").c_str(), "w");
    if (!f)
        die("cannot write the log");
    for (int64_t ns : late)
        std::fprintf(f, "%.4f\n", static_cast<double>(ns) / 1e6);
    std::fclose(f);
}

int receive(Display *d, int count, const char *out) {
    const int screen = DefaultScreen(d);
    const Window w =
        XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 320, 120, 0, BlackPixel(d, screen), WhitePixel(d, screen));
    XStoreName(d, w, "keyinject receiver");
    XSelectInput(d, w, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(d, w);
    XEvent ev;
    bool mapped = false;
    while (!mapped) {
        XNextEvent(d, &ev);
        mapped = ev.type == MapNotify;
    }
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    std::vector<int64_t> arrived;
    bool ready = false;
    while (static_cast<int>(arrived.size()) < count) {
        XNextEvent(d, &ev);
        const int64_t t = nowNs(); // the moment the event was read, as a client's loop reads it
        if (ev.type == FocusIn && !ready) {
            ready = true;
            std::printf("ready\n");
            std::fflush(stdout);
        } else if (ev.type == KeyPress) {
            arrived.push_back(t);
        }
    }
    FILE *f = std::fopen(out, "w");
    if (!f)
        die("cannot write the log");
    for (int64_t t : arrived)
        std::fprintf(f, "%lld\n", static_cast<long long>(t));
    std::fclose(f);
    return 0;
}

// The arrivals of key presses at a window of another program: the moment this
// client read each one, and the X server's own timestamp (ms) of the event.
int watch(Display *d, Window w, int count, const char *out) {
    XSelectInput(d, w, KeyPressMask);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<std::pair<int64_t, unsigned long>> arrived;
    XEvent ev;
    while (static_cast<int>(arrived.size()) < count) {
        XNextEvent(d, &ev);
        const int64_t t = nowNs();
        if (ev.type == KeyPress)
            arrived.push_back({t, ev.xkey.time});
    }
    FILE *f = std::fopen(out, "w");
    if (!f)
        die("cannot write the log");
    for (const auto &[t, server] : arrived)
        std::fprintf(f, "%lld %lu\n", static_cast<long long>(t), server);
    std::fclose(f);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5 && !(argc == 4 && std::strcmp(argv[1], "receive") == 0)) {
        std::fputs("usage: keyinject game|bare RHYTHM RUN OUT | keyinject receive COUNT OUT | "
                   "keyinject watch WINDOW COUNT OUT\n",
                   stderr);
        return 2;
    }
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        die("no display");
    const std::string mode = argv[1];
    if (mode == "receive")
        return receive(d, std::atoi(argv[2]), argv[3]);
    if (mode == "watch")
        return watch(d, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]), argv[4]);

    int event, error, major, minor;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
        die("the X server has no XTEST extension");
    const std::vector<Press> run = schedule(argv[2], std::atoi(argv[3]));
    if (mode == "game") {
        // The first letter goes well after GO, so no key is lost.
        xkeys::armGame(d);
        type(d, run, nowNs() + 3400000000LL, argv[4]);
    } else if (mode == "bare") {
        type(d, run, nowNs() + 100000000LL, argv[4]);
    } else {
        die("unknown mode");
    }
    XCloseDisplay(d);
    return 0;
}
