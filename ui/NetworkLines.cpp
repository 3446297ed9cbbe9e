#include "NetworkLines.h"

#include "FrameCodec.h"
#include "NetworkPortDialog.h"
#include "NetworkPortLayer.h"
#include "SettingsStore.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

const QString NetworkLines::kSettingsKey = QStringLiteral("NetworkPorts");

NetworkLines::NetworkLines(NetworkPortLayer& layer, QComboBox& portList, QWidget& window)
    : QObject(&window), layer_(layer), window_(window),
      manage_(new QAction(tr("网络端口..."), this)) {
    manage_->setObjectName(QStringLiteral("NetworkPortsAction"));
    // A URL is at most a host name (253) and a port; a plant has a few dozen lines.
    kept_ = FromSettingsText(SettingsStore().readTextList(kSettingsKey, 64, 300).join(','));
    layer_.setLines(kept_);
    connect(manage_, &QAction::triggered, this, &NetworkLines::openDialog);
    portList.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&portList, &QComboBox::customContextMenuRequested, this,
            [this, &portList](const QPoint& at) {
                QMenu menu(&portList);
                menu.addAction(manage_);
                menu.exec(portList.mapToGlobal(at));
            });
    connect(&layer_, &NetworkPortLayer::mbapHeader, this,
            [this](int32_t, const QByteArray& header, bool sent) { echoMbapHeader(header, sent); });
}

QStringList NetworkLines::entries() const {
    QStringList urls;
    for (const NetworkPortName& line : kept_)
        urls << line.url();
    return urls;
}

int32_t NetworkLines::portOf(const QString& entry) const {
    const int index = entries().indexOf(entry);
    return index < 0 ? 0 : NetworkPortLayer::kFirstPort + index;
}

QString NetworkLines::rememberedEntry() const {
    const QString stored =
        SettingsStore().readTextList(SettingsStore::kComPortNameKey, 1, 300).value(0);
    return entries().contains(stored) ? stored : QString();
}

void NetworkLines::keep(const QList<NetworkPortName>& lines) {
    kept_ = lines;
    layer_.setLines(kept_);
    SettingsStore().writeText(kSettingsKey, ToSettingsText(kept_));
    emit changed();
}

QList<NetworkPortName> NetworkLines::FromSettingsText(const QString& text) {
    QList<NetworkPortName> lines;
    QStringList seen;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<NetworkPortName> line = NetworkPortName::parse(part.trimmed());
        if (line && !seen.contains(line->url())) {
            seen << line->url();
            lines << *line;
        }
    }
    return lines;
}

QString NetworkLines::ToSettingsText(const QList<NetworkPortName>& lines) {
    QStringList urls;
    for (const NetworkPortName& line : lines)
        urls << line.url();
    return urls.join(QLatin1Char(','));
}

void NetworkLines::openDialog() {
    auto* dialog =
        new NetworkPortDialog(kept_, NetworkPortLayer::kDefaultConnectTimeoutMs, &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { keep(dialog->lines()); });
    dialog->open();
}

void NetworkLines::echoMbapHeader(const QByteArray& header, bool sent) {
    // Set apart from the RTU frame it carries, which the monitor echoes as on a serial line.
    emit monitorLine(QStringLiteral("%1 MBAP [%2]")
                         .arg(sent ? QStringLiteral(">>") : QStringLiteral("<<"),
                              GetHEXString(header).trimmed()));
}
