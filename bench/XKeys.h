// Keys sent through the X test extension, for the benchmarks' own X clients.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace xkeys {

// CLOCK_MONOTONIC, the clock the game's millisecond counter runs on.
inline int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The keycode of a key named as XStringToKeysym names it; a keymap without it
// ends the program, since no figure could be measured.
inline KeyCode keycode(Display *d, const char *name) {
    const KeyCode k = XKeysymToKeycode(d, XStringToKeysym(name));
    if (k == 0) {
        std::fprintf(stderr, "%s: the key \"%s\" has no keycode in this keymap\n", program_invocation_short_name, name);
        std::exit(1);
    }
    return k;
}

// A press and its release, sent at once.
inline void tap(Display *d, KeyCode k) {
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    XFlush(d);
}

// The game with "タイムアタック" focused: Enter arms, Enter on "準備ＯＫ？" starts
// the countdown (three seconds from now).
inline void armGame(Display *d) {
    const KeyCode enter = keycode(d, "Return");
    tap(d, enter);
    usleep(300000);
    tap(d, enter);
}

} // namespace xkeys
