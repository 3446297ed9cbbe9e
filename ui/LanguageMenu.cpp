#include "LanguageMenu.h"

#include "MessageBoxService.h"
#include "SettingsStore.h"
#include "UiTranslations.h"

#include <QActionGroup>
#include <QMenu>
#include <QWidget>

const QString LanguageMenu::kMenuText = QStringLiteral("语言 / Language");

LanguageMenu::LanguageMenu(QWidget* window, MessageBoxService& messages)
    : QObject(window), window_(window), messages_(messages) {
    window_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(window_, &QWidget::customContextMenuRequested, this, &LanguageMenu::showWindowMenu);
}

void LanguageMenu::addTo(QMenu* menu) {
    QMenu* languages = menu->addMenu(kMenuText);
    languages->setObjectName(QStringLiteral("menuLanguage"));
    auto* group = new QActionGroup(languages);
    // The language chosen in the settings may differ from the running one (a choice for the
    // next start, or --lang): the tick shows what the window speaks now.
    const UiLanguage running = UiTranslations::running();
    for (const auto& [language, name] :
         {std::pair{UiLanguage::Chinese, QStringLiteral("中文")},
          std::pair{UiLanguage::English, QStringLiteral("English")}}) {
        QAction* action = languages->addAction(name);
        action->setObjectName(QStringLiteral("actionLanguage_") + UiLanguageCode(language));
        action->setCheckable(true);
        action->setChecked(language == running);
        group->addAction(action);
        const UiLanguage chosen = language;
        connect(action, &QAction::triggered, this, [this, chosen] { choose(chosen); });
    }
}

void LanguageMenu::choose(UiLanguage language) {
    SettingsStore settings;
    if (!settings.writeText(SettingsStore::kLanguageKey, UiLanguageCode(language))) {
        messages_.showMessage(
            QStringLiteral("语言设置未能保存。\nThe language could not be saved."),
            MessageBoxService::Icon::Warning, ApplicationTitle());
        return;
    }
    const QString text =
        language == UiLanguage::English
            ? QStringLiteral(
                  "下次启动时界面语言为英文。\nThe window speaks English from the next start.")
            : QStringLiteral(
                  "下次启动时界面语言为中文。\nThe window speaks Chinese from the next start.");
    messages_.showMessage(text, MessageBoxService::Icon::Information, ApplicationTitle());
}

void LanguageMenu::showWindowMenu(const QPoint& pos) {
    // Deleted once closed; popup() does not wait for the user.
    auto* menu = new QMenu(window_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addTo(menu);
    menu->popup(window_->mapToGlobal(pos));
}
