// Key to screen: presses letters through the X test extension and times each one,
// on CLOCK_MONOTONIC, from the moment the press left to the moment the X server
// reported (XDamage) that the window's letter row was drawn. Appends one line per
// key to OUT: the latency in ms.
//
//   keylatency game WINDOW KEYS OUT   the game's main window, "タイムアタック"
//                                     focused: Enter, Enter, the countdown, then
//                                     KEYS letters from A on (at most 25, so the
//                                     run never finishes), then Escape
//   keylatency echo WINDOW KEYS OUT   `barewindow echo`: KEYS letters, then Escape
//
// The game's row is its player's row below the menu bar (the client area is 358
// pixels high and the row starts 72 pixels down it); the echo window's row is at
// the same place without a menu bar. Between keys a pause of 40 to 80 ms, so that
// each key's frame is out before the next key.
#include "XKeys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using xkeys::keycode;
using xkeys::nowNs;
using xkeys::tap;

[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "keylatency: %s\n", what);
    std::exit(1);
}

bool intersects(const XRectangle &a, const XRectangle &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void drain(Display *d) {
    XSync(d, False);
    XEvent ev;
    while (XPending(d))
        XNextEvent(d, &ev);
}

// Waits for a damage report that touches `row`; the moment it was read, or -1
// after two seconds.
int64_t awaitRow(Display *d, int damageEvent, const XRectangle &row) {
    const int64_t deadline = nowNs() + 2000000000LL;
    for (;;) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            const int64_t t = nowNs();
            if (ev.type == damageEvent + XDamageNotify &&
                intersects(reinterpret_cast<XDamageNotifyEvent &>(ev).area, row))
                return t;
        }
        const int64_t left = deadline - nowNs();
        if (left <= 0)
            return -1;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left / 1000000) + 1);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5 || (std::strcmp(argv[1], "game") != 0 && std::strcmp(argv[1], "echo") != 0)) {
        std::fputs("usage: keylatency game|echo WINDOW KEYS OUT\n", stderr);
        return 2;
    }
    const bool game = std::strcmp(argv[1], "game") == 0;
    const Window w = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    const int keys = std::atoi(argv[3]);
    if (keys < 1 || keys > 25)
        die("KEYS must be 1 to 25");
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        die("no display");
    int event, error, major, minor;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
        die("the X server has no XTEST extension");
    int damageEvent, damageError;
    if (!XDamageQueryExtension(d, &damageEvent, &damageError))
        die("the X server has no DAMAGE extension");

    Window rootReturn;
    int x, y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(d, w, &rootReturn, &x, &y, &width, &height, &border, &depth))
        die("no such window");
    const short top = game ? static_cast<short>(static_cast<int>(height) - 358 + 72) : 72;
    const XRectangle row{16, top, 392, 15};
    const Damage damage = XDamageCreate(d, w, XDamageReportRawRectangles);

    if (game) {
        xkeys::armGame(d);
        usleep(3400000); // the first letter goes well after GO
    } else {
        usleep(100000);
    }
    std::mt19937 rng(static_cast<uint32_t>(nowNs()));
    std::uniform_int_distribution<int> pause(40000, 80000);
    std::vector<double> ms;
    for (int i = 0; i < keys; ++i) {
        const char name[2] = {static_cast<char>('a' + i), 0};
        const KeyCode code = keycode(d, name);
        drain(d);
        const int64_t sent = nowNs();
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XFlush(d);
        const int64_t drawn = awaitRow(d, damageEvent, row);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XFlush(d);
        if (drawn < 0)
            die("a key's letter was not drawn within 2 s");
        ms.push_back(static_cast<double>(drawn - sent) / 1e6);
        usleep(static_cast<useconds_t>(pause(rng)));
    }
    tap(d, keycode(d, "Escape"));
    XDamageDestroy(d, damage);
    XSync(d, False);
    XCloseDisplay(d);

    FILE *f = std::fopen(argv[4], "a");
    if (!f)
        die("cannot write the log");
    for (double v : ms)
        std::fprintf(f, "%.4f\n", v);
    std::fclose(f);
    return 0;
}
