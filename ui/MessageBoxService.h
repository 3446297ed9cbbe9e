#pragma once

#include <QList>
#include <QString>

class QWidget;

// The title of every message box that names no title of its own, as written (Chinese).
extern const QString kApplicationTitle;
// kApplicationTitle in the running language.
QString ApplicationTitle();

// Shows the user a message with an icon and a title and returns once the user
// has dismissed it. The windows show messages only through this, so tests can
// record them instead of blocking on a modal box.
class MessageBoxService {
public:
    enum class Icon { None, Information, Warning, Critical };

    virtual ~MessageBoxService();
    virtual void showMessage(const QString& text, Icon icon, const QString& title) = 0;
};

// A modal QMessageBox with an OK button; the caller waits until it is closed.
class QtMessageBoxService : public MessageBoxService {
public:
    explicit QtMessageBoxService(QWidget* parent = nullptr) : parent_(parent) {}
    void showMessage(const QString& text, Icon icon, const QString& title) override;

private:
    QWidget* parent_;
};
