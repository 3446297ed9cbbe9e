/*
 * Gives end-to-end tests a simulated module and a hand on the tool's window. The module is served
 * either inside the test, on a pseudo-terminal linked to a port number, or by a separate simulator
 * program that prints its port and device once it is ready. The window is worked through its named
 * controls, and what it sent and received is read back from its monitor text. Module and window
 * meet only at the port, so a test picks that port in the window by its list entry.
 */
#include "E2eFixture.h"

#include "cComm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

InProcessModule::InProcessModule(const ModuleSettings& settings) : module_(ticks_, settings) {}

InProcessModule::~InProcessModule() {
    unplug();
}

// Replaces whatever was plugged before. The new terminal stays local until it is open and linked,
// so on failure it is closed again, error holds the reason and the module is left unplugged.
bool InProcessModule::plug(const PortNameMap& map, int32_t port, QString* error) {
    unplug();
    auto pty = std::make_unique<PtyEndpoint>();
    if (!pty->open(error))
        return false;
    if (!map.createLink(port, pty->devicePath(), error))
        return false;
    pty_ = std::move(pty);
    // module_ and faults_ belong to this object, not to the server, so the same module is served
    // again after a replug.
    server_ = std::make_unique<SimServer>(*pty_, module_, faults_);
    server_->start(9600);
    return true;
}

void InProcessModule::unplug() {
    // The server watches the master's descriptor, so it goes first.
    server_.reset();
    pty_.reset();
}

// While unplugged, the options wait in faults_, which the next plug() hands to the new server.
void InProcessModule::setFaults(const FaultOptions& options) {
    if (server_)
        server_->setFaultOptions(options);
    else
        faults_.setOptions(options);
}

SimProgram::~SimProgram() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Returns once the program has printed its first line, two words: the port and the device.
bool SimProgram::start(const QStringList& arguments, QString* error) {
    // The environment as it is now, so the program sees the test's XDG_CONFIG_HOME.
    process_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process_.setReadChannel(QProcess::StandardOutput);
    // The windows under test open the port at whatever PC speed they start
    // with; a test of the speed check serves the module in-process with it on.
    process_.start(QStringLiteral(TQM_SIM_PROGRAM), QStringList{"--any-speed"} + arguments);
    if (!process_.waitForStarted(5000)) {
        *error = process_.errorString();
        return false;
    }
    // One signal may bring only part of a line, so the loop waits until a whole one is there. It
    // gives up when the program ends or stays silent for 5 s.
    QSignalSpy output(&process_, &QProcess::readyReadStandardOutput);
    while (!process_.canReadLine()) {
        if (process_.state() == QProcess::NotRunning || !output.wait(5000)) {
            *error = QString::fromLocal8Bit(process_.readAllStandardError());
            return false;
        }
    }
    const QStringList fields =
        QString::fromLocal8Bit(process_.readLine()).trimmed().split(QLatin1Char(' '));
    if (fields.size() != 2) {
        *error = fields.join(QLatin1Char(' '));
        return false;
    }
    port_ = fields[0];
    device_ = fields[1];
    return true;
}

// True if the program was not running, or if it ends within 5 s of SIGINT without crashing.
bool SimProgram::stop() {
    if (process_.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    // Waiting in the event loop keeps the window's timers running meanwhile.
    QSignalSpy finished(&process_, &QProcess::finished);
    return (process_.state() == QProcess::NotRunning || finished.wait(5000)) &&
           process_.exitStatus() == QProcess::NormalExit;
}

ToolWindow::ToolWindow() : ports_(kToolAppName), layer_(ports_) {
    // Must come before the window is built: the path applies only to QSettings objects created
    // later, and the user's own settings must stay untouched.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
    window_ = new frmMain(layer_, ticks_, messages_);
    QObject::connect(&window_->Timer1(), &QTimer::timeout, [this] { ++timer1Fires_; });
}

ToolWindow::~ToolWindow() {
    if (window_) {
        window_->close(); // as the user ends the tool: the port is closed
        delete window_.data();
    }
}

void ToolWindow::show() {
    window_->show();
}

// False if the list lacks the entry; otherwise the port's real state after the click decides.
bool ToolWindow::openPort(const QString& entry) {
    auto* list = control<QComboBox>("ComboPort");
    const int index = list->findText(entry);
    if (index < 0)
        return false;
    list->setCurrentIndex(index);
    click("cmdOpenPort");
    return portOpen();
}

void ToolWindow::click(const char* button) {
    auto* widget = control<QPushButton>(button);
    // A failure here leaves only this helper. The test is marked as failed but runs on.
    QVERIFY2(widget, button);
    QTest::mouseClick(widget, Qt::LeftButton);
}

void ToolWindow::set(const char* name, const QString& value) {
    if (auto* edit = control<QLineEdit>(name)) {
        edit->setText(value);
    } else if (auto* list = control<QComboBox>(name)) {
        // An empty value clears the selection. findText() gives -1 for an unknown text, which
        // would clear it too, so the next line turns that into a failure.
        list->setCurrentIndex(value.isEmpty() ? -1 : list->findText(value));
        QVERIFY2(value.isEmpty() || list->currentText() == value, name);
    } else {
        QFAIL(name);
    }
}

void ToolWindow::setChannel(int index) {
    control<QComboBox>("CHx")->setCurrentIndex(index);
}

void ToolWindow::setTempHigh(bool ticked) {
    control<QCheckBox>("temp_High")->setChecked(ticked);
}

QString ToolWindow::shown(const char* name) const {
    if (const auto* edit = control<QLineEdit>(name))
        return edit->text();
    if (const auto* list = control<QComboBox>(name))
        return list->currentText();
    // A comparison then fails with the control's name in its message.
    return QStringLiteral("<no control %1>").arg(QLatin1String(name));
}

// Pairs each heading, 发送 for sent or 接收 for received, with the line below it. Other lines are
// passed over, and so is a heading on the last line, which has no bytes yet.
QList<MonitorFrame> ToolWindow::monitorFrames() const {
    const QStringList lines =
        control<QPlainTextEdit>("txtMonitor")->toPlainText().split(QLatin1Char('\n'));
    QList<MonitorFrame> frames;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const bool sent = lines[i] == QStringLiteral("发送: ");
        if (sent || lines[i] == QStringLiteral("接收: "))
            frames.append(MonitorFrame{sent, lines[++i]});
    }
    return frames;
}

// A missing window or port object counts as closed.
bool ToolWindow::portOpen() const {
    return window_ && window_->oComm() && window_->oComm()->PortOpen();
}

// The bytes 0x01 and 0xAB give "01 AB".
QString HexText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
