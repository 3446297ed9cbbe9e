/*
 * Loads Qt's catalogue for one language into a translator that the object owns, and hands it to
 * the application. The code and catalogue lookups are static and need no object. install records
 * its success in installed_, which tells the destructor whether there is a translator to remove.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

std::optional<Translations::Language> Translations::fromCode(QStringView code) {
    if (code == u"zh_CN" || code == u"zh")
        return Language::Chinese;
    if (code == u"en")
        return Language::English;
    return std::nullopt;
}

QString Translations::qtCatalogue(Language language) {
    switch (language) {
    case Language::Chinese:
        return QStringLiteral("qtbase_zh_CN");
    case Language::English:
        break;
    }
    return {};
}

QString Translations::qtCatalogueFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

Translations::Translations(Language language) : language_(language) {}

Translations::~Translations() {
    if (installed_)
        QCoreApplication::removeTranslator(&qtTexts_);
}

bool Translations::install(const QString& folder, QString* problem) {
    const QString catalogue = qtCatalogue(language_);
    // English has no catalogue and counts as success; a repeated call after a successful one
    // returns true without looking at folder.
    if (catalogue.isEmpty() || installed_)
        return true;
    if (!qtTexts_.load(catalogue, folder)) {
        if (problem)
            *problem = QStringLiteral("Qt's texts stay English: %1.qm not found in %2")
                           .arg(catalogue, QDir::toNativeSeparators(folder));
        return false;
    }
    // The application does not take ownership, so qtTexts_ must live as long as it is installed.
    installed_ = QCoreApplication::installTranslator(&qtTexts_);
    if (!installed_ && problem)
        *problem =
            QStringLiteral("Qt's texts stay English: %1 could not be installed").arg(catalogue);
    return installed_;
}
