/*
 * Keeps both translators installed for the object's lifetime and the language in effect in
 * g_running. The constructor saves the earlier value and the destructor restores it, so
 * overlapping objects must end in reverse order.
 */
#include "UiTranslations.h"

#include <QCoreApplication>

namespace {
UiLanguage g_running = UiLanguage::Chinese;
} // namespace

QString UiTranslations::resourcePath(const QString& code) {
    return QStringLiteral(":/i18n/tqm6c250_%1.qm").arg(code);
}

UiTranslations::UiTranslations(UiLanguage language) : qt_(language), previous_(g_running) {
    qt_.install(Translations::qtCatalogueFolder(), &qtProblem_);
    if (language != UiLanguage::Chinese) {
        ownInstalled_ = own_.load(resourcePath(UiLanguageCode(language))) &&
                        QCoreApplication::installTranslator(&own_);
        complete_ = ownInstalled_;
    }
    // If English was asked for but its resource did not load, Chinese is recorded.
    g_running = complete_ ? language : UiLanguage::Chinese;
}

UiTranslations::~UiTranslations() {
    if (ownInstalled_)
        QCoreApplication::removeTranslator(&own_);
    g_running = previous_;
}

UiLanguage UiTranslations::running() {
    return g_running;
}

QString Translated(const char* context, const QString& source) {
    // A source text with no translation comes back unchanged.
    return QCoreApplication::translate(context, source.toUtf8().constData());
}
