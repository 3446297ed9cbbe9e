#pragma once

// End-to-end helpers: the tool's real main window on the QSerialPort layer,
// talking over a pseudo-terminal to the simulated TQM6C250, served in this
// process or by the tqm6c250-sim program.

#include "ComPortLink.h"
#include "FaultInjector.h"
#include "LineEndpoint.h"
#include "MessageBoxService.h"
#include "PortFixtures.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"
#include "SimServer.h"
#include "SimulatedModule.h"
#include "TickSource.h"
#include "frmMain.h"

#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Only a comN link names COM91, so the port scan finds it exactly when the
// simulator's line is linked.
constexpr int32_t kSimPort = 91;
inline const QString kSimEntry = QStringLiteral("COM91");

// The module served in this process on a pseudo-terminal. The module's clock
// stands still unless the test moves it, so its readings hold; the line, the
// server and the tool run on real time. The module outlives its lines, so a
// device that is unplugged and plugged in again keeps its registers.
class InProcessModule {
public:
    explicit InProcessModule(const ModuleSettings& settings = {});
    ~InProcessModule();

    // Serves the module on a new pty and points comN at it.
    bool plug(const PortNameMap& map, int32_t port, QString* error);
    // The far end goes away: the server stops and the pty master closes.
    void unplug();

    SimulatedModule& module() { return module_; }
    ManualTickSource& ticks() { return ticks_; }
    FaultInjector& faults() { return faults_; }
    // Null while unplugged.
    SimServer* server() const { return server_.get(); }
    void setFaults(const FaultOptions& options);

private:
    ManualTickSource ticks_{1000};
    SimulatedModule module_;
    FaultInjector faults_;
    std::unique_ptr<PtyEndpoint> pty_;
    std::unique_ptr<SimServer> server_;
};

// The tqm6c250-sim program as a child process. It links its pty as comN in
// the config folder that XDG_CONFIG_HOME names when it starts.
class SimProgram {
public:
    ~SimProgram();
    // Starts it and waits for its first line ("COMN /dev/pts/M").
    bool start(const QStringList& arguments, QString* error);
    // Ends it as Ctrl-C would; true when it ended by itself in time.
    bool stop();
    QString port() const { return port_; }
    QString device() const { return device_; }

private:
    QProcess process_;
    QString port_;
    QString device_;
};

// One line of the monitor: a frame sent or received, as hex text.
struct MonitorFrame {
    bool sent = false;
    QString hex;
    bool operator==(const MonitorFrame& other) const {
        return sent == other.sent && hex == other.hex;
    }
};

// The tool's main window as the program builds it: QSerialPort layer finding
// ports through the comN links, system tick source, messages recorded instead
// of shown. The links and the settings live in throw-away folders.
class ToolWindow {
public:
    ToolWindow();
    ~ToolWindow();

    const PortNameMap& ports() const { return ports_; }
    QtSerialPortLayer& layer() { return layer_; }
    frmMain* window() const { return window_.data(); }
    RecordingMessageBoxService& messages() { return messages_; }
    QString settingsPath() const { return settings_.path(); }

    // The first showing runs the load sequence, port scan included.
    void show();
    // Selects the entry in the port list and clicks "打开"; true when the port opened.
    bool openPort(const QString& entry = kSimEntry);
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

    template <typename T> T* control(const char* name) const {
        return window_ ? window_->findChild<T*>(QLatin1String(name)) : nullptr;
    }

private:
    TempConfigHome config_; // before ports_: the link folder is found from XDG_CONFIG_HOME
    QTemporaryDir settings_;
    PortNameMap ports_;
    QtSerialPortLayer layer_;
    SystemTickSource ticks_;
    RecordingMessageBoxService messages_;
    QPointer<frmMain> window_;
    int timer1Fires_ = 0;
};

// Hex text of bytes as the monitor writes it ("01 03 00 1E").
QString HexText(const QByteArray& bytes);
