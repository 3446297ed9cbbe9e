#include "Win32PortLayer.h"

#include "Fnv1a.h"
#include "Global.h"
#include "LineMode.h"

#include <QTimer>
#include <QWinEventNotifier>
#include <algorithm>
#include <optional>
#include <string>

#include <windows.h>

namespace {

constexpr DWORD kDriverQueueBytes = 20480; // what one gathering of the channel can hold

BYTE winParity(LineMode::Parity parity) {
    switch (parity) {
    case LineMode::Parity::Odd:
        return ODDPARITY;
    case LineMode::Parity::Even:
        return EVENPARITY;
    default:
        return NOPARITY;
    }
}

bool readState(HANDLE handle, DCB& dcb) {
    dcb = DCB{};
    dcb.DCBlength = sizeof(DCB);
    return GetCommState(handle, &dcb) != 0;
}

} // namespace

struct Win32PortLayer::OpenPort {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED readOverlapped{};
    OVERLAPPED writeOverlapped{};
    std::unique_ptr<QWinEventNotifier> writeDone;
    QTimer writeDeadline;
    QByteArray inFlight; // what the driver is writing now; must live until it is done
    QByteArray queued;   // what waits for the write in flight
    bool writing = false;
    bool lost = false;
    int32_t writeTimeoutMs = kDefaultWriteTimeoutMs;
    int32_t baud = 0;

    bool deviceOpen() const { return handle != INVALID_HANDLE_VALUE; }

    OpenPort() {
        // Manual-reset events, as GetOverlappedResult expects.
        readOverlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        writeOverlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        writeDone = std::make_unique<QWinEventNotifier>(writeOverlapped.hEvent);
        writeDone->setEnabled(false);
        writeDeadline.setSingleShot(true);
    }

    ~OpenPort() {
        closeDevice();
        writeDone.reset();
        CloseHandle(readOverlapped.hEvent);
        CloseHandle(writeOverlapped.hEvent);
    }

    // Cancels the write in flight and waits for the driver to let go of its
    // buffer (cancelling completes at once), then closes the device.
    void closeDevice() {
        writeDeadline.stop();
        writeDone->setEnabled(false);
        if (handle == INVALID_HANDLE_VALUE)
            return;
        if (writing) {
            DWORD done = 0;
            CancelIoEx(handle, &writeOverlapped);
            GetOverlappedResult(handle, &writeOverlapped, &done, TRUE);
            writing = false;
        }
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        inFlight.clear();
        queued.clear();
    }
};

Win32PortLayer::Win32PortLayer(QObject* parent)
    : Win32PortLayer(PortNameMap::forThisProgram(), parent) {}

Win32PortLayer::Win32PortLayer(const PortNameMap& names, QObject* parent)
    : PortLayerObject(names, parent) {}

Win32PortLayer::~Win32PortLayer() = default;

QString Win32PortLayer::deviceFileName(const QString& portName) {
    static const QString kDevicePrefix = QStringLiteral("\\\\.\\");
    if (portName.isEmpty() || portName.startsWith(kDevicePrefix))
        return portName;
    return kDevicePrefix + portName;
}

bool Win32PortLayer::isPortLost(int32_t port) const {
    return ports_.isLost(port);
}

int32_t Win32PortLayer::sio_open(int32_t port) {
    if (ports_.find(port))
        return SioOpenFail; // already open here; the device allows one user
    const QString device = names_.devicePath(port);
    if (device.isEmpty())
        return SioBadPort;

    const std::wstring path = deviceFileName(device).toStdWString();
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SioBadPort
                                                                              : SioOpenFail;
    }
    auto open = std::make_unique<OpenPort>();
    open->handle = handle;

    DCB dcb;
    // Reads return at once with what has arrived; writes have no driver time-out
    // (the deadline here drops what is late).
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!readState(handle, dcb) || !SetCommTimeouts(handle, &timeouts))
        return SioOpenFail; // not a serial device
    // A hint only: drivers that keep a fixed queue refuse it.
    SetupComm(handle, kDriverQueueBytes, kDriverQueueBytes);
    open->baud = static_cast<int32_t>(dcb.BaudRate);

    connect(open->writeDone.get(), &QWinEventNotifier::activated, this,
            [this, port] { onWriteDone(port); });
    connect(&open->writeDeadline, &QTimer::timeout, this, [this, port] { onWriteDeadline(port); });
    ports_.add(port, std::move(open));
    return SioOk;
}

int32_t Win32PortLayer::sio_close(int32_t port) {
    // Dropping the port closes its device.
    return ports_.take(port) ? SioOk : SioBadPort;
}

int32_t Win32PortLayer::sio_ioctl(int32_t port, int32_t speedCode, int32_t mode) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    const int32_t baud = Global::CodeToBaud(speedCode);
    const std::optional<LineMode> line = LineMode::decode(mode);
    if (baud <= 0 || !line)
        return SioBadParam;

    DCB dcb;
    if (!readState(open->handle, dcb))
        return SioIoError;
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = static_cast<BYTE>(line->dataBits);
    dcb.StopBits = line->twoStopBits ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Parity = winParity(line->parity);
    dcb.fParity = line->parity != LineMode::Parity::None;
    dcb.fBinary = TRUE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE; // an overrun must not stop every later read
    if (!SetCommState(open->handle, &dcb))
        return SioIoError;
    open->baud = baud;
    return SioOk;
}

int32_t Win32PortLayer::sio_flowctrl(int32_t port, int32_t flow) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    const std::optional<LineMode::Flow> control = LineMode::decodeFlow(flow);
    if (!control)
        return SioBadParam;

    DCB dcb;
    if (!readState(open->handle, dcb))
        return SioIoError;
    const bool hardware = *control == LineMode::Flow::Hardware;
    const bool software = *control == LineMode::Flow::Software;
    dcb.fOutxCtsFlow = hardware;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = software;
    dcb.fInX = software;
    if (software) {
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.XonLim = static_cast<WORD>(kDriverQueueBytes / 4);
        dcb.XoffLim = static_cast<WORD>(kDriverQueueBytes / 4);
    }
    return SetCommState(open->handle, &dcb) ? SioOk : SioIoError;
}

int32_t Win32PortLayer::setModemLine(int32_t port, bool dtr, int32_t state) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    const DWORD function = dtr ? (state ? SETDTR : CLRDTR) : (state ? SETRTS : CLRRTS);
    if (EscapeCommFunction(open->handle, function))
        return SioOk;
    // The device has no such line (a virtual port): nothing to set.
    return GetLastError() == ERROR_NOT_SUPPORTED ? SioOk : SioIoError;
}

int32_t Win32PortLayer::sio_DTR(int32_t port, int32_t state) {
    return setModemLine(port, true, state);
}

int32_t Win32PortLayer::sio_RTS(int32_t port, int32_t state) {
    return setModemLine(port, false, state);
}

int32_t Win32PortLayer::sio_getbaud(int32_t port) {
    return ports_.baud(port);
}

int32_t Win32PortLayer::sio_read(int32_t port, char* buf, int32_t len) {
    OpenPort* open = ports_.find(port);
    if (!open)
        return SioBadPort;
    // A lost port has had its handle closed (markLost), so this covers it too.
    if (!buf || len <= 0 || !open->deviceOpen())
        return 0;

    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(open->handle, &errors, &status)) {
        markLost(port, *open);
        return 0;
    }
    if (status.cbInQue == 0)
        return 0;
    // Ask only for what the driver holds, so the read completes at once
    // whatever the driver makes of the read time-outs.
    const DWORD wanted = std::min(static_cast<DWORD>(len), status.cbInQue);
    DWORD got = 0;
    // ReadFile resets the OVERLAPPED event itself as the read starts.
    if (!ReadFile(open->handle, buf, wanted, &got, &open->readOverlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            markLost(port, *open);
            return 0;
        }
        if (!GetOverlappedResult(open->handle, &open->readOverlapped, &got, FALSE)) {
            // Not done after all: give it up rather than wait on this thread.
            CancelIoEx(open->handle, &open->readOverlapped);
            GetOverlappedResult(open->handle, &open->readOverlapped, &got, TRUE);
        }
    }
    return static_cast<int32_t>(got);
}

int32_t Win32PortLayer::sio_write(int32_t port, const char* buf, int32_t len) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    if (len < 0 || (!buf && len > 0))
        return SioBadParam;
    if (len == 0)
        return 0;
    open->queued.append(buf, len);
    if (!open->writing && !startWrite(port, *open))
        return SioIoError;
    if (open->writing)
        open->writeDeadline.start(std::max(open->writeTimeoutMs, 0));
    return len;
}

bool Win32PortLayer::startWrite(int32_t port, OpenPort& open) {
    while (!open.queued.isEmpty()) {
        open.inFlight = open.queued;
        open.queued.clear();
        DWORD written = 0;
        // WriteFile resets the OVERLAPPED event itself as the write starts.
        if (WriteFile(open.handle, open.inFlight.constData(),
                      static_cast<DWORD>(open.inFlight.size()), &written, &open.writeOverlapped)) {
            open.inFlight.clear(); // the driver took it at once
            continue;
        }
        if (GetLastError() != ERROR_IO_PENDING) {
            markLost(port, open);
            return false;
        }
        open.writing = true;
        open.writeDone->setEnabled(true);
        return true;
    }
    open.writeDeadline.stop();
    return true;
}

void Win32PortLayer::onWriteDone(int32_t port) {
    OpenPort* open = ports_.find(port);
    if (!open || !open->writing)
        return;
    DWORD written = 0;
    const bool ok = GetOverlappedResult(open->handle, &open->writeOverlapped, &written, FALSE);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_IO_INCOMPLETE)
        return; // woken early; the notifier fires again when it is done
    open->writing = false;
    open->writeDone->setEnabled(false);
    ResetEvent(open->writeOverlapped.hEvent);
    open->inFlight.clear();
    if (error == ERROR_SUCCESS || error == ERROR_OPERATION_ABORTED) {
        // Aborted: the deadline dropped it. Anything queued since goes out now.
        startWrite(port, *open);
        return;
    }
    markLost(port, *open);
}

void Win32PortLayer::onWriteDeadline(int32_t port) {
    OpenPort* open = ports_.find(port);
    if (!open || open->lost || !open->writing)
        return;
    // Output that could not be handed over in time is dropped, so a stalled
    // line cannot hold frames back without bound. The aborted write completes
    // through the notifier.
    open->queued.clear();
    PurgeComm(open->handle, PURGE_TXABORT | PURGE_TXCLEAR);
}

int32_t Win32PortLayer::sio_SetWriteTimeouts(int32_t port, int32_t timeoutMs) {
    return ports_.setWriteTimeout(port, timeoutMs);
}

int32_t Win32PortLayer::sio_GetWriteTimeouts(int32_t port, int32_t& timeoutMs) {
    return ports_.writeTimeout(port, timeoutMs);
}

uint64_t Win32PortLayer::presentDevicesStamp() {
    // Windows lists the serial devices present under this key, one value per
    // device ("\Device\Serial0" = "COM1"); the stamp hashes names and values.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0;
    Fnv1a stamp;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        BYTE data[256];
        DWORD dataBytes = sizeof(data);
        const LONG result =
            RegEnumValueW(key, index, name, &nameLength, nullptr, nullptr, data, &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            continue; // a name or value too long to be a port: not one of ours
        stamp.addBytes(name, nameLength * sizeof(wchar_t));
        stamp.addBytes(data, dataBytes);
    }
    RegCloseKey(key);
    return stamp.value();
}

void Win32PortLayer::markLost(int32_t port, OpenPort& open) {
    if (open.lost)
        return;
    // Closing the handle lets Windows give the port to the device again when
    // it comes back.
    open.lost = true;
    open.closeDevice();
    reportPortLostLater(port);
}
