#pragma once

#include "Settings.h"

#include <QStringList>

// The texts the windows show. Japanese is the game's own; English is a translation.
enum class Language { Japanese, English };

// The first English or Japanese entry of the desktop's preferred interface
// languages decides; with neither (the C locale, say) the game stays Japanese.
Language chooseLanguage(const QStringList &uiLanguages);

// The player's choice, or with none the desktop's.
Language languageFor(LanguageChoice choice, const QStringList &uiLanguages);

// The language the game speaks when it starts here: the choice in the settings
// file of the current directory (only read), or the desktop's.
Language startLanguage(const QStringList &uiLanguages);

// The language of the latest useLanguage; Japanese before any.
Language installedLanguage();

// Loads the translations for `language` in place of those of an earlier call:
// the game's English texts, or under Japanese Qt's own Japanese texts, so that
// file dialogs and standard buttons speak the game's language. Windows made
// afterwards show it.
void useLanguage(Language language);
