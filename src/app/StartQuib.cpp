#include "StartQuib.h"

#include "Controls.h"
#include "Fonts.h"
#include "Main.h"
#include "Platform.h"
#include "QtPlatform.h"
#include "Resources.h"

#include <QApplication>
#include <QDir>

#include <exception>
#include <memory>

int startQuib(platform::Platform &platform, const std::function<int(TForm1 &)> &play) {
    QApplication::setApplicationName(QStringLiteral("Quib"));
    usePictureStyle();
    // Read once: the language comes first, since the window's texts are made in
    // it, and the window takes the rest.
    const Settings settings = readSettings(fileio::Directory(QDir::currentPath()), SettingsFileName);
    useLanguage(languageFor(settings.Language, platform.uiLanguages()));
    QGuiApplication::setDesktopFileName(QStringLiteral("quib"));
    QApplication::setFont(controls::uiFont(12));
    controls::useDesignPalette();
    platform.setApplicationTitle(QStringLiteral("Quib"));
    if (auto *app = qobject_cast<platform::Application *>(QCoreApplication::instance()))
        app->reportFailuresTo(&platform);

    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>(platform, &settings);
    } catch (const std::exception &e) {
        // Nothing is saved: a table that did not finish loading must not replace the file.
        platform.errorBox(nullptr, platform::exceptionText(e));
        return 1;
    }
    // The icon follows the first frame: decoding it (Qt's reader first reads every
    // image plugin's description) and sending it held back the map, and neither the
    // window's first frame nor the desktop file's icon needs it.
    QObject::connect(
        form.get(), &TForm1::firstFrameDrawn, qApp, [] { QApplication::setWindowIcon(ApplicationIcon()); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    form->show();
    int rc = 0;
    // A signal while a start-up box was shown closed it and asked the game to end:
    // no loop may start after that, or the game would run on half-ended.
    if (!platform.terminating())
        rc = play ? play(*form) : QApplication::exec();
    form.reset(); // saves the data file and the settings
    return rc;
}
