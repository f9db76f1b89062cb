// Starts a program and times it from the spawn to the moment its first top-level
// window is mapped (the window manager shows it), and to the first report
// (XDamage) that something was drawn in that window after it was mapped (its
// first frame), all on CLOCK_MONOTONIC; then lets it rest and reads its peak
// resident set size. Prints "MAP_MS FRAME_MS KB".
//   startwatch REST_MS PROGRAM [ARG...]
// The window is told apart from the window manager's frames by _NET_WM_PID, which
// the toolkits set before they map a window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

long windowPid(Display *d, Window w, Atom pidAtom) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data && n == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

long peakRssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int ignoreErrors(Display *, XErrorEvent *) {
    return 0;
} // a window may go before we look at it

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fputs("usage: startwatch REST_MS PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const int restMs = std::atoi(argv[1]);
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("startwatch: no display\n", stderr);
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(d);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    int damageEvent, damageError;
    if (!XDamageQueryExtension(d, &damageEvent, &damageError)) {
        std::fputs("startwatch: the X server has no DAMAGE extension\n", stderr);
        return 1;
    }
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    pid_t pid;
    const int64_t spawned = nowNs();
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::perror("startwatch: spawn");
        return 1;
    }
    std::set<Window> watched;
    Window shown = 0;
    int64_t mapped = -1, drawn = -1;
    const int64_t deadline = spawned + 60LL * 1000000000;
    while (drawn < 0 && nowNs() < deadline) {
        if (!XPending(d)) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 100);
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::fputs("startwatch: the program ended before it showed a window\n", stderr);
                return 1;
            }
            continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        const int64_t t = nowNs();
        if (ev.type == CreateNotify && ev.xcreatewindow.parent == root && !ev.xcreatewindow.override_redirect) {
            const Window w = ev.xcreatewindow.window;
            XSelectInput(d, w, StructureNotifyMask);
            XDamageCreate(d, w, XDamageReportNonEmpty); // goes with the window
            watched.insert(w);
            XWindowAttributes a;
            // Mapped before we could listen: take this moment, the earliest we know.
            if (mapped < 0 && XGetWindowAttributes(d, w, &a) && a.map_state != IsUnmapped &&
                windowPid(d, w, pidAtom) == pid) {
                mapped = nowNs();
                shown = w;
            }
        } else if (mapped < 0 && ev.type == MapNotify && ev.xmap.event == ev.xmap.window &&
                   watched.count(ev.xmap.window) && !ev.xmap.override_redirect &&
                   windowPid(d, ev.xmap.window, pidAtom) == pid) {
            mapped = t;
            shown = ev.xmap.window;
        } else if (mapped >= 0 && ev.type == damageEvent + XDamageNotify &&
                   reinterpret_cast<XDamageNotifyEvent &>(ev).drawable == shown) {
            drawn = t;
        }
    }
    if (drawn < 0) {
        std::fputs("startwatch: no window drawn within a minute\n", stderr);
        stop(pid);
        return 1;
    }
    usleep(static_cast<useconds_t>(restMs) * 1000);
    const long rss = peakRssKb(pid);
    stop(pid);
    std::printf("%.2f %.2f %ld\n", static_cast<double>(mapped - spawned) / 1e6,
                static_cast<double>(drawn - spawned) / 1e6, rss);
    return 0;
}
