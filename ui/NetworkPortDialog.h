#pragma once

#include "NetworkPortName.h"

#include <QDialog>
#include <QList>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QTcpSocket;
class QTimer;

// "网络端口": the kept network lines, a URL to add, and a test that tries a
// connection to the URL (or the selected line) and names the outcome.
class NetworkPortDialog : public QDialog {
    Q_OBJECT
public:
    NetworkPortDialog(const QList<NetworkPortName>& kept, int connectTimeoutMs,
                      QWidget* parent = nullptr);
    ~NetworkPortDialog() override;

    QList<NetworkPortName> lines() const { return lines_; }

private:
    void add();
    void removeSelected();
    void test();
    void testEnded(const QString& outcome);
    void showLines();
    // The URL field's line, or the selected one when the field is empty; nullopt with the reason
    // said.
    std::optional<NetworkPortName> lineToTest();

    QList<NetworkPortName> lines_;
    int connectTimeoutMs_;
    QLineEdit* url_;
    QListWidget* list_;
    QLabel* result_;
    std::unique_ptr<QTcpSocket> probe_;
    QTimer* probeDeadline_;
};
