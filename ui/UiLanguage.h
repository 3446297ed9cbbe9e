#pragma once

#include "Translations.h"

#include <QString>
#include <optional>

// The languages the window speaks. Its texts are written in Chinese, the default; English
// comes from the translation built into the program, Qt's own texts from Qt's catalogues.
using UiLanguage = Translations::Language;

// "zh" and "en", as the command line and the settings file spell them (nothing else: a
// locale name such as "zh_CN" is not a choice the user made here).
std::optional<UiLanguage> UiLanguageFromCode(const QString& code);
QString UiLanguageCode(UiLanguage language);

// The language to start in: the command line's, else the stored one, else Chinese. A stored
// text that names no language is passed over; the environment's locale plays no part, so a
// start without either is what it always was.
UiLanguage ChooseUiLanguage(const QString& commandLineCode, const QString& storedCode);

// ChooseUiLanguage with the code stored in the settings (Config/Language). A settings file
// that may not be read is passed over without a word: the main window says so once.
UiLanguage StartLanguage(const QString& commandLineCode);
