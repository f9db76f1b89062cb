// Program entry: the application, its title, the main window and the message loop.
#include "QtPlatform.h"
#include "StartQuib.h"

#include <cstdio>

namespace {

// Qt aborts with a long message when it finds no display; say it in one line.
bool displayAvailable() {
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if (!qpa.isEmpty() && !qpa.startsWith("xcb") && !qpa.startsWith("wayland"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[]) {
    if (!displayAvailable()) {
        std::fputs("quib: no display found (DISPLAY is not set); start it from a desktop session, "
                   "or without one as: xvfb-run -a quib\n",
                   stderr);
        return 2;
    }
    platform::Application app(argc, argv);
    platform::QtPlatform desktop;
    desktop.handleTerminationSignals();
    return startQuib(desktop);
}
