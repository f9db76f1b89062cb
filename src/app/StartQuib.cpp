#include "StartQuib.h"

#include "Controls.h"
#include "Fonts.h"
#include "Main.h"
#include "Platform.h"
#include "QtPlatform.h"
#include "Resources.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <exception>
#include <memory>

namespace {

// Owned by the application object, so a translator never outlives it.
QPointer<QTranslator> installedTranslator;
Language installed = Language::Japanese;

void install(const QString &file, const QString &directory) {
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file, directory)) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installedTranslator = translator;
}

} // namespace

Language chooseLanguage(const QStringList &uiLanguages) {
    for (const QString &tag : uiLanguages) {
        const QLocale::Language language = QLocale(tag).language();
        if (language == QLocale::English)
            return Language::English;
        if (language == QLocale::Japanese)
            return Language::Japanese;
    }
    return Language::Japanese;
}

Language languageFor(LanguageChoice choice, const QStringList &uiLanguages) {
    switch (choice) {
    case LanguageChoice::Japanese:
        return Language::Japanese;
    case LanguageChoice::English:
        return Language::English;
    case LanguageChoice::Automatic:
        break;
    }
    return chooseLanguage(uiLanguages);
}

Language startLanguage(const QStringList &uiLanguages) {
    return languageFor(readSettings(fileio::Directory(QDir::currentPath()), SettingsFileName).Language, uiLanguages);
}

Language installedLanguage() {
    return installed;
}

void useLanguage(Language language) {
    delete installedTranslator.data(); // uninstalls itself
    installed = language;
    if (!QCoreApplication::instance())
        return;
    // Without Qt's Japanese texts installed its dialogs speak English, which under
    // Japanese is the lesser fault, so a missing file is no error.
    if (language == Language::English)
        install(QStringLiteral("quib_en"), QStringLiteral(":/i18n"));
    else
        install(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

int startQuib(platform::Platform &platform, const std::function<int(TForm1 &)> &play) {
    QApplication::setApplicationName(QStringLiteral("Quib"));
    usePictureStyle();
    // Read once: the language comes first, since the window's texts are made in
    // it, and the window takes the rest.
    const Settings settings = readSettings(fileio::Directory(QDir::currentPath()), SettingsFileName);
    useLanguage(languageFor(settings.Language, platform.uiLanguages()));
    QGuiApplication::setDesktopFileName(QStringLiteral("quib"));
    QApplication::setFont(controls::uiFont(12));
    QApplication::setWindowIcon(ApplicationIcon(false));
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
    // Decoding the icon's larger renderings and sending them to the display would
    // hold back the map, and no first frame shows them (task switchers do).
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
