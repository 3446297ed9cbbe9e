#include "MessageBoxService.h"

#include <QMessageBox>

const QString kApplicationTitle = QStringLiteral("TQM6C250 调试软件");

MessageBoxService::~MessageBoxService() = default;

static QMessageBox::Icon toQtIcon(MessageBoxService::Icon icon) {
    switch (icon) {
    case MessageBoxService::Icon::Information:
        return QMessageBox::Information;
    case MessageBoxService::Icon::Warning:
        return QMessageBox::Warning;
    case MessageBoxService::Icon::Critical:
        return QMessageBox::Critical;
    case MessageBoxService::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

void QtMessageBoxService::showMessage(const QString& text, Icon icon, const QString& title) {
    QMessageBox box(toQtIcon(icon), title, text, QMessageBox::Ok, parent_);
    box.exec();
}
