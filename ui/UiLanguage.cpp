/*
 * Picks the start language by passing the command line's code, then the stored one, through one
 * exact-match parser, whose nullopt for an unknown code lets the next source decide.
 */
#include "UiLanguage.h"

#include "SettingsStore.h"

std::optional<UiLanguage> UiLanguageFromCode(const QString& code) {
    if (code == QLatin1String("zh"))
        return UiLanguage::Chinese;
    if (code == QLatin1String("en"))
        return UiLanguage::English;
    return std::nullopt;
}

QString UiLanguageCode(UiLanguage language) {
    return language == UiLanguage::English ? QStringLiteral("en") : QStringLiteral("zh");
}

UiLanguage ChooseUiLanguage(const QString& commandLineCode, const QString& storedCode) {
    if (const std::optional<UiLanguage> asked = UiLanguageFromCode(commandLineCode))
        return *asked;
    // Only the stored text is trimmed: with "fr" asked and " en " stored, the result is English.
    if (const std::optional<UiLanguage> stored = UiLanguageFromCode(storedCode.trimmed()))
        return *stored;
    return UiLanguage::Chinese;
}

UiLanguage StartLanguage(const QString& commandLineCode) {
    return ChooseUiLanguage(commandLineCode, SettingsStore::withoutRefusalReport().readText(
                                                 SettingsStore::kLanguageKey));
}
