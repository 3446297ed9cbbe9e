#pragma once

// The tool's main window for tests, on the fake port layer or on the real
// QSerialPort layer, with what a test does to it: click, set and read its
// controls, read its monitor.

#include "FakePortLayer.h"
#include "ManualTickSource.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"
#include "RecordingMessageBoxService.h"
#include "TempConfigHome.h"
#include "TickSource.h"
#include "frmMain.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

// One line of the monitor: a frame sent or received, as hex text.
struct MonitorFrame {
    bool sent = false;
    QString hex;
    bool operator==(const MonitorFrame& other) const {
        return sent == other.sent && hex == other.hex;
    }
};

// Hex text of bytes as the monitor writes it ("01 03 00 1E").
QString HexText(const QByteArray& bytes);

// The main window on the port layer and clock it is given (they must outlive
// it), messages recorded instead of shown. The window deletes itself on close.
class WindowRig {
public:
    WindowRig(SerialPortLayer& layer, TickSource& ticks);
    virtual ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    RecordingMessageBoxService messages; // before window: the window holds it
    QPointer<frmMain> window;

    // The first showing runs the load sequence, port scan included.
    void show();
    void destroyWindow();
    // Closes as the user would and lets the deferred deletion run.
    void closeWindow();

    // A control by object name; a warning when there is none.
    template <typename T> T* control(const char* name) const {
        T* widget = find<T>(name);
        if (!widget)
            qWarning("no control %s", name);
        return widget;
    }
    // Selects the entry in the port list and clicks "打开"; true when the port opened.
    bool openPort(const QString& entry);
    void click(const char* button);
    // Sets a line edit's text, or selects a list's entry by its text (-1 for "").
    void set(const char* control, const QString& value);
    void setChannel(int index);
    void setTempHigh(bool ticked);

    // What a control shows: a line edit's text, a list's entry ("" when none is selected).
    QString shown(const char* control) const;
    QList<MonitorFrame> monitorFrames() const;
    int timer1Fires() const { return timer1Fires_; }
    bool portOpen() const;

private:
    template <typename T> T* find(const char* name) const {
        return window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    int timer1Fires_ = 0;
};

// The fake port layer and the clocks of a FakePortWindow: a base of it, so
// that they exist before its window and outlive it.
struct FakePortLine {
    explicit FakePortLine(const QSet<int32_t>& ports) { layer.openablePorts = ports; }
    FakePortLayer layer;
    ManualTickSource ticks;
    SystemTickSource systemTicks;
};

// The window on the fake port layer, which opens the given ports. The
// channel measures reply gaps with the manual tick source unless told to use
// the system's clock.
class FakePortWindow : public FakePortLine, public WindowRig {
public:
    enum Clock { ManualClock, SystemClock };
    explicit FakePortWindow(const QSet<int32_t>& ports = {1}, Clock clock = ManualClock);
};

// Only a comN link names COM91, so the port scan finds the simulated module
// exactly when its line is linked.
constexpr int32_t kSimPort = 91;
inline const QString kSimEntry = QStringLiteral("COM91");

// The real port layer of a RealPortWindow: QSerialPort finding ports through
// the comN links, the system's clock; links and settings in a throw-away
// config folder.
struct RealPortLine {
    RealPortLine();
    TempConfigHome config; // before portNames: the link folder is found from XDG_CONFIG_HOME
    PortNameMap portNames;
    QtSerialPortLayer layer;
    SystemTickSource ticks;
};

// The window as the program builds it, on the real port layer.
class RealPortWindow : public RealPortLine, public WindowRig {
public:
    RealPortWindow();
    // As the user ends the tool: the window closes (and the port with it).
    ~RealPortWindow() override;

    const PortNameMap& ports() const { return portNames; }
    bool openPort(const QString& entry = kSimEntry) { return WindowRig::openPort(entry); }
};
