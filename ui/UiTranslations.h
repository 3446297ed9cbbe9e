#pragma once

#include "UiLanguage.h"

#include <QTranslator>

// Installs the translation of a language on the running application for as long as it
// lives: the window's own texts from the program's resources. Chinese, the language the
// texts are written in, installs nothing of ours.
class UiTranslations {
public:
    explicit UiTranslations(UiLanguage language);
    ~UiTranslations();
    UiTranslations(const UiTranslations&) = delete;
    UiTranslations& operator=(const UiTranslations&) = delete;

    // Whether every translation the language needs was found and installed.
    bool complete() const { return complete_; }

    // The language the windows are being built in: the one of the last UiTranslations
    // still alive, else Chinese.
    static UiLanguage running();

    // Where the program keeps the window's translation of a language ("en").
    static QString resourcePath(const QString& code);

private:
    QTranslator own_;
    UiLanguage previous_;
    bool ownInstalled_ = false;
    bool complete_ = true;
};
