// Program entry: the application, its title, the main window and the message loop.
#include "Fonts.h"
#include "Main.h"
#include "QtPlatform.h"
#include "Resources.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quib"));
    QApplication::setFont(platform::uiFont(12));
    QApplication::setWindowIcon(ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("quib"));

    platform::QtPlatform desktop;
    platform::install(&desktop);
    desktop.setApplicationTitle(QStringLiteral("Quib"));
    desktop.handleTerminationSignals();

    auto form = std::make_unique<TForm1>(desktop);
    form->show();
    const int rc = QApplication::exec();
    form.reset(); // saves the data file and the settings
    return rc;
}
