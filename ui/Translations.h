#pragma once

#include <QString>
#include <QStringView>
#include <QTranslator>
#include <optional>

// The interface's language and Qt's own texts in it: the standard buttons,
// the file dialogs, the context menus of text boxes. The window's own texts
// come with the window; only Qt's are loaded here, from Qt's catalogues.
class Translations {
public:
    enum class Language { Chinese, English };

    // "zh_CN" or "zh" for Chinese, "en" for English; nullopt for other codes.
    static std::optional<Language> fromCode(QStringView code);
    // The base name of Qt's catalogue for the language ("qtbase_zh_CN"), or
    // empty where Qt's built-in texts serve (English).
    static QString qtCatalogue(Language language);
    // Where Qt keeps its catalogues (Debian's qt6-translations-l10n fills it).
    static QString qtCatalogueFolder();

    explicit Translations(Language language = Language::Chinese);
    // Takes back what install put in.
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    Language language() const { return language_; }

    // Loads Qt's catalogue for the language from folder and hands it to the
    // application. False, with the reason in *problem, when it cannot be
    // loaded: Qt's texts then stay English, which is no reason to stop.
    bool install(const QString& folder = qtCatalogueFolder(), QString* problem = nullptr);

private:
    Language language_;
    QTranslator qtTexts_;
    bool installed_ = false;
};
