#pragma once

#include "NetworkPortName.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

class NetworkPortLayer;
class QAction;
class QComboBox;
class QWidget;

// The network lines the user keeps: in the settings as "NetworkPorts" (URLs
// separated by commas), listed in the port list after the COM ports as their
// URLs, each opened through the network port layer by its own port number.
// The port list's context menu has "网络端口..." to add and remove them.
class NetworkLines : public QObject {
    Q_OBJECT
public:
    static const QString kSettingsKey;

    // Reads the kept lines and hands them to the layer; the menu goes on the list.
    NetworkLines(NetworkPortLayer& layer, QComboBox& portList, QWidget& window);

    // The URLs, in the order kept.
    QStringList entries() const;
    // The port number of a list entry that is a kept line; 0 for any other.
    int32_t portOf(const QString& entry) const;
    // The port chosen last time when it is a kept line (a URL is longer than
    // the port names the settings' plain texts hold); else empty.
    QString rememberedEntry() const;
    // Keeps these (stored at once) and tells the list to refill.
    void keep(const QList<NetworkPortName>& lines);
    const QList<NetworkPortName>& kept() const { return kept_; }
    // "网络端口...": opens the dialog (not modal to the program: the window's
    // timers and the monitor go on).
    QAction* manageAction() const { return manage_; }

    // The stored text's lines; entries that are no network line are left out.
    static QList<NetworkPortName> FromSettingsText(const QString& text);
    static QString ToSettingsText(const QList<NetworkPortName>& lines);

signals:
    void changed();
    void monitorLine(const QString& text);

private:
    void openDialog();
    void echoMbapHeader(const QByteArray& header, bool sent);

    NetworkPortLayer& layer_;
    QWidget& window_;
    QList<NetworkPortName> kept_;
    QAction* manage_;
};
