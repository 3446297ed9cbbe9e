/*
 * Drives the main window through its controls, which are looked up by object name, and reads
 * results back from the same controls and the monitor text. WindowRig does the work on whatever
 * port layer and clock it is handed. The fake and real variants inherit a struct holding those
 * ahead of WindowRig, so they are built before the window and destroyed after it.
 */
#include "WindowRig.h"

#include "cComm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

QString HexText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

WindowRig::WindowRig(SerialPortLayer& layer, TickSource& ticks)
    : window(new frmMain(layer, ticks, messages)) {
    QObject::connect(&window->Timer1(), &QTimer::timeout, [this] { ++timer1Fires_; });
}

WindowRig::~WindowRig() {
    destroyWindow();
}

void WindowRig::show() {
    window->show();
}

// The QPointer turns null when the window is deleted, so a second call, or one after the window
// deleted itself, does nothing.
void WindowRig::destroyWindow() {
    if (window)
        delete window.data();
}

void WindowRig::closeWindow() {
    window->close();
    // close() only posts the deletion; this carries it out now, without waiting for an event loop
    // to get to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool WindowRig::openPort(const QString& entry) {
    auto* list = find<QComboBox>("ComboPort");
    const int index = list->findText(entry);
    if (index < 0)
        return false;
    list->setCurrentIndex(index);
    click("cmdOpenPort");
    return portOpen();
}

void WindowRig::click(const char* button) {
    auto* widget = find<QPushButton>(button);
    // Leaves only click() on failure, so the calling test runs on, already marked failed.
    QVERIFY2(widget, button);
    QTest::mouseClick(widget, Qt::LeftButton);
}

void WindowRig::set(const char* name, const QString& value) {
    if (auto* edit = find<QLineEdit>(name)) {
        edit->setText(value);
    } else if (auto* list = find<QComboBox>(name)) {
        // A text the list lacks gives -1, which clears the selection; the check below then reports
        // it.
        list->setCurrentIndex(value.isEmpty() ? -1 : list->findText(value));
        QVERIFY2(value.isEmpty() || list->currentText() == value, name);
    } else {
        QFAIL(name);
    }
}

void WindowRig::setChannel(int index) {
    find<QComboBox>("CHx")->setCurrentIndex(index);
}

void WindowRig::setTempHigh(bool ticked) {
    find<QCheckBox>("temp_High")->setChecked(ticked);
}

QString WindowRig::shown(const char* name) const {
    if (const auto* edit = find<QLineEdit>(name))
        return edit->text();
    if (const auto* list = find<QComboBox>(name))
        return list->currentText();
    // Names the missing control in the text, so a failed comparison shows what was wrong.
    return QStringLiteral("<no control %1>").arg(QLatin1String(name));
}

QList<MonitorFrame> WindowRig::monitorFrames() const {
    const QStringList lines =
        find<QPlainTextEdit>("txtMonitor")->toPlainText().split(QLatin1Char('\n'));
    QList<MonitorFrame> frames;
    // A heading line is followed by its hex line, which ++i consumes: heading, hex, heading, hex
    // gives two frames. The bound guarantees a line after each heading; a last heading without one
    // is left out.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const bool sent = lines[i] == QStringLiteral("发送: ");
        if (sent || lines[i] == QStringLiteral("接收: "))
            frames.append(MonitorFrame{sent, lines[++i]});
    }
    return frames;
}

bool WindowRig::portOpen() const {
    // False as well when the window is gone or has no comm object yet.
    return window && window->oComm() && window->oComm()->PortOpen();
}

// The casts give both branches the common type TickSource; the two clock classes would not convert
// to each other.
FakePortWindow::FakePortWindow(const QSet<int32_t>& ports, Clock clock)
    : FakePortLine(ports),
      WindowRig(layer, clock == SystemClock ? static_cast<TickSource&>(systemTicks)
                                            : static_cast<TickSource&>(ticks)) {}

// The tool's own link folder, the one the simulator program links into
// (kToolAppName of sim/); the test's executable has a name of its own.
RealPortLine::RealPortLine() : portNames(QStringLiteral("tqm6c250")), layer(portNames) {}

RealPortWindow::RealPortWindow() : WindowRig(layer, ticks) {}

// Closing here lets the window run its close handling while the port layer still exists.
// WindowRig's destructor then deletes it, before the members of RealPortLine go.
RealPortWindow::~RealPortWindow() {
    if (window)
        window->close();
}
