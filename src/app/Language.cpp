#include "Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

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
