#pragma once

#include "Translations.h"
#include "UiLanguage.h"

#include <QTranslator>

// Installs the translations of a language on the running application for as long as it
// lives: the window's own texts from the program's resources, and Qt's own (buttons,
// dialogs, the edit menus) from Qt's catalogues. Chinese, the language the window's texts
// are written in, installs nothing of ours; English needs no catalogue of Qt's.
class UiTranslations {
public:
    explicit UiTranslations(UiLanguage language);
    ~UiTranslations();
    UiTranslations(const UiTranslations&) = delete;
    UiTranslations& operator=(const UiTranslations&) = delete;

    // Whether the window's own translation the language needs was found and installed.
    bool complete() const { return complete_; }
    // Why Qt's own texts stay English, or empty.
    QString qtProblem() const { return qtProblem_; }

    // The language the windows are being built in: the one of the last UiTranslations
    // still alive, else Chinese.
    static UiLanguage running();

    // Where the program keeps the window's translation of a language ("en").
    static QString resourcePath(const QString& code);

private:
    Translations qt_;
    QString qtProblem_;
    QTranslator own_;
    UiLanguage previous_;
    bool ownInstalled_ = false;
    bool complete_ = true;
};

// A text kept as written (Chinese) in a constant, marked with QT_TRANSLATE_NOOP in context,
// in the running language.
QString Translated(const char* context, const QString& source);
