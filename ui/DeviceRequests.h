#pragma once

#include "frmMainControls.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class MessageBoxService;
class QComboBox;
class QLineEdit;
struct Request;

// Where the request handlers' work goes: the window that records what the
// last request asked for and writes the request to the line.
class RequestSink {
public:
    virtual ~RequestSink() = default;
    // The window's ReplyKind := kind, before anything is blanked or sent.
    virtual void RecordReplyKind(int32_t kind) = 0;
    // Frames the request, writes it and remembers what it expects back.
    virtual void Send(const Request& request) = 0;
};

// The Click handlers of the device panels' buttons. Each checks what it takes
// from the controls, records in the window's ReplyKind what the reply will
// carry, blanks or deselects the control that the reply will fill, and hands
// the request to the sink. A refused input changes nothing.
class DeviceRequests : public QObject {
    Q_OBJECT
public:
    DeviceRequests(const frmMainControls& controls, MessageBoxService& messages, RequestSink& sink,
                   QObject* parent = nullptr);

private:
    void Command20_Click(); // read station address
    void Command21_Click(); // write station address
    void Command7_Click();  // read device baud rate
    void Command6_Click();  // write device baud rate
    void Command65_Click(); // read stop bits
    void Command64_Click(); // write stop bits
    void Command55_Click(); // read parity
    void Command60_Click(); // write parity
    void Command30_Click(); // read input type
    void Command31_Click(); // write input type
    void Command11_Click(); // read offset
    void Command10_Click(); // write offset
    void Command29_Click(); // read identity number
    void Command37_Click(); // read module temperature
    void ReadChannelClick(int ch);
    void Command45_Click(); // read all channel temperatures
    void Command38_Click(); // restart the module

    // False, after telling the user, when the list has nothing selected.
    bool HasSelection(const QComboBox* list);
    // Slaveaddr's address byte, or nothing after telling the user why not.
    std::optional<uint8_t> StationAddress();
    template <typename Reading> bool Accept(const Reading& reading);
    // Records the reply kind, blanks, then sends.
    void Issue(const Request& request, const std::function<void()>& blank = {});
    void Blank(QLineEdit* field);

    const frmMainControls c_;
    MessageBoxService& Messages_;
    RequestSink& Sink_;
};
