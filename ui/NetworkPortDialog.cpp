#include "NetworkPortDialog.h"

#include "NetworkFailure.h"
#include "NetworkLineLock.h"
#include "PortNotices.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>

namespace {

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

NetworkPortDialog::NetworkPortDialog(const QList<NetworkPortName>& kept, int connectTimeoutMs,
                                     QWidget* parent)
    : QDialog(parent), lines_(kept), connectTimeoutMs_(connectTimeoutMs), url_(new QLineEdit(this)),
      list_(new QListWidget(this)), result_(new QLabel(this)), probeDeadline_(new QTimer(this)) {
    setObjectName(QStringLiteral("NetworkPortDialog"));
    setWindowTitle(tr("网络端口"));
    url_->setObjectName(QStringLiteral("NetworkPortUrl"));
    url_->setPlaceholderText(QStringLiteral("rtu+tcp://10.0.0.5:4001"));
    list_->setObjectName(QStringLiteral("NetworkPortList"));
    result_->setObjectName(QStringLiteral("NetworkPortTestResult"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("地址 (URL):"), this), 0, 0);
    layout->addWidget(url_, 0, 1);
    QPushButton* add = button(tr("添加"), "NetworkPortAdd", this);
    QPushButton* test = button(tr("测试"), "NetworkPortTest", this);
    QPushButton* remove = button(tr("删除"), "NetworkPortRemove", this);
    layout->addWidget(add, 0, 2);
    layout->addWidget(list_, 1, 0, 1, 2);
    layout->addWidget(remove, 1, 2, Qt::AlignTop);
    layout->addWidget(test, 2, 2);
    layout->addWidget(result_, 2, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 3, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &NetworkPortDialog::add);
    connect(remove, &QPushButton::clicked, this, &NetworkPortDialog::removeSelected);
    connect(test, &QPushButton::clicked, this, &NetworkPortDialog::test);
    probeDeadline_->setSingleShot(true);
    connect(probeDeadline_, &QTimer::timeout, this, [this] {
        testEnded(OpenFailureReasonText({PortOpenFailure::Reason::ConnectTimedOut, {}}));
    });
    showLines();
}

NetworkPortDialog::~NetworkPortDialog() {
    if (probe_)
        probe_->disconnect(this);
}

void NetworkPortDialog::showLines() {
    list_->clear();
    for (const NetworkPortName& line : lines_)
        list_->addItem(line.url());
}

std::optional<NetworkPortName> NetworkPortDialog::lineToTest() {
    const QString text = url_->text().trimmed();
    if (text.isEmpty() && list_->currentRow() >= 0)
        return lines_.value(list_->currentRow());
    const std::optional<NetworkPortName> line = NetworkPortName::parse(text);
    if (!line)
        result_->setText(
            tr("不是网络端口, 格式: rtu+tcp://主机:端口 或 tcp://主机[:端口], IPv6 写作 [::1]"));
    return line;
}

void NetworkPortDialog::add() {
    const std::optional<NetworkPortName> line = NetworkPortName::parse(url_->text().trimmed());
    if (!line) {
        lineToTest(); // names the forms
        return;
    }
    for (const NetworkPortName& kept : lines_) {
        if (kept.url() == line->url())
            return;
    }
    lines_ << *line;
    url_->clear();
    result_->clear();
    showLines();
}

void NetworkPortDialog::removeSelected() {
    const int row = list_->currentRow();
    if (row < 0 || row >= lines_.size())
        return;
    lines_.removeAt(row);
    showLines();
}

void NetworkPortDialog::test() {
    const std::optional<NetworkPortName> line = lineToTest();
    if (!line)
        return;
    // A gateway takes one client: one that a program of ours holds is not disturbed.
    QLockFile held(NetworkLineLock::lockFilePath(*line));
    if (!held.tryLock(0)) {
        result_->setText(OpenFailureReasonText({PortOpenFailure::Reason::InUse, {}}));
        return;
    }
    held.unlock();
    if (probe_)
        probe_->disconnect(this);
    probe_ = std::make_unique<QTcpSocket>();
    result_->setText(tr("正在连接 %1 ...").arg(line->url()));
    connect(probe_.get(), &QTcpSocket::connected, this, [this] { testEnded(tr("连接成功")); });
    connect(probe_.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        testEnded(OpenFailureReasonText({OpenFailureReasonOf(NetworkFailureOf(e)), {}}));
    });
    probeDeadline_->start(connectTimeoutMs_);
    probe_->connectToHost(line->host, line->port);
}

void NetworkPortDialog::testEnded(const QString& outcome) {
    probeDeadline_->stop();
    if (probe_) {
        probe_->disconnect(this);
        probe_->abort();
        probe_.release()->deleteLater();
    }
    result_->setText(outcome);
}
