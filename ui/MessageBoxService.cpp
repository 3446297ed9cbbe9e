#include "MessageBoxService.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
const char kTitleContext[] = "MessageBoxService";
const char* const kTitle = QT_TRANSLATE_NOOP("MessageBoxService", "TQM6C250 调试软件");
} // namespace

const QString kApplicationTitle = QString::fromUtf8(kTitle);

QString ApplicationTitle() {
    return QCoreApplication::translate(kTitleContext, kTitle);
}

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
