/*
 * Turns clicks on the device panels' buttons into requests to the module. A read needs only a
 * valid station address and gives Issue() a callback that clears the control awaiting the reply; a
 * write first checks the selection or number it sends and clears nothing. Each check reports its
 * own failure in a message box and ends the click before anything is recorded or sent. The sink is
 * called only in Issue(), which keeps the order of the steps the same for all requests.
 */
#include "DeviceRequests.h"

#include "MessageBoxService.h"
#include "NumberReading.h"
#include "Registers.h"
#include "Requests.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// The set of controls is copied, so its pointers must already be filled in when this runs. The
// message service and the sink are held by reference and must outlive this object.
DeviceRequests::DeviceRequests(const frmMainControls& controls, MessageBoxService& messages,
                               RequestSink& sink, QObject* parent)
    : QObject(parent), c_(controls), Messages_(messages), Sink_(sink) {
    const auto on = [this](QPushButton* button, void (DeviceRequests::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    on(c_.Command20, &DeviceRequests::Command20_Click);
    on(c_.Command21, &DeviceRequests::Command21_Click);
    on(c_.Command7, &DeviceRequests::Command7_Click);
    on(c_.Command6, &DeviceRequests::Command6_Click);
    on(c_.Command65, &DeviceRequests::Command65_Click);
    on(c_.Command64, &DeviceRequests::Command64_Click);
    on(c_.Command55, &DeviceRequests::Command55_Click);
    on(c_.Command60, &DeviceRequests::Command60_Click);
    on(c_.Command30, &DeviceRequests::Command30_Click);
    on(c_.Command31, &DeviceRequests::Command31_Click);
    on(c_.Command11, &DeviceRequests::Command11_Click);
    on(c_.Command10, &DeviceRequests::Command10_Click);
    on(c_.Command29, &DeviceRequests::Command29_Click);
    on(c_.Command37, &DeviceRequests::Command37_Click);
    on(c_.Command45, &DeviceRequests::Command45_Click);
    on(c_.Command38, &DeviceRequests::Command38_Click);
    // The button names do not follow the channels; the position in this table does, counted from
    // 0.
    const QPushButton* channelButtons[kChannelCount] = {c_.Command41, c_.Command43, c_.Command2,
                                                        c_.Command3,  c_.Command8,  c_.Command9};
    // The lambda takes ch by value, since a reference to the loop variable would dangle by the
    // time of a click.
    for (int ch = 0; ch < kChannelCount; ++ch)
        connect(channelButtons[ch], &QPushButton::clicked, this,
                [this, ch] { ReadChannelClick(ch); });
}

// A list without a selection has the index -1. The read handlers leave their list in that state,
// so until a reply or the user selects an entry, a write from the same list is refused here.
bool DeviceRequests::HasSelection(const QComboBox* list) {
    if (list->currentIndex() >= 0)
        return true;
    Messages_.showMessage(tr("请先选择") + QStringLiteral("\r\n"), MessageBoxService::Icon::None,
                          ApplicationTitle());
    return false;
}

// Works for any reading with ok() and message, so the address, the new address and the offset
// share one way of refusing.
template <typename Reading> bool DeviceRequests::Accept(const Reading& reading) {
    if (reading.ok())
        return true;
    Messages_.showMessage(reading.message, MessageBoxService::Icon::Warning, ApplicationTitle());
    return false;
}

// The field is read anew at each click, so a changed address holds from the next request on.
std::optional<uint8_t> DeviceRequests::StationAddress() {
    const NumberReading<uint8_t> address = StationAddressByte(c_.Slaveaddr->text());
    if (!Accept(address))
        return std::nullopt;
    return address.value;
}

// Writes pass no callback, and calling an empty std::function would throw, hence the test.
void DeviceRequests::Issue(const Request& request, const std::function<void()>& blank) {
    Sink_.RecordReplyKind(request.replyKind());
    if (blank)
        blank();
    Sink_.Send(request);
}

// Sets a single blank, not an empty text, unlike Command11_Click(), which empties its field.
void DeviceRequests::Blank(QLineEdit* field) {
    field->setText(QStringLiteral(" "));
}

void DeviceRequests::Command20_Click() {
    // The condition asks whether there is an address, not whether it differs from zero, so an
    // accepted 0 would still be sent.
    if (const auto addr = StationAddress())
        Issue(Requests::readStationAddr(*addr), [this] { Blank(c_.fhGPRSaddr); });
}

void DeviceRequests::Command21_Click() {
    const auto addr = StationAddress();
    if (!addr)
        return;
    // The request goes to the present address in Slaveaddr and carries the new one from
    // fhGPRSaddr. With both inputs wrong only the first is reported.
    const NumberReading<uint16_t> value = NewStationAddressValue(c_.fhGPRSaddr->text());
    if (Accept(value))
        Issue(Requests::writeStationAddr(*addr, value.value));
}

void DeviceRequests::Command7_Click() {
    if (const auto addr = StationAddress())
        Issue(Requests::readBaud(*addr), [this] { c_.bt->setCurrentIndex(-1); });
}

// The request gets the position of the entry in the list, not its text, so reordering the entries
// would change what is written. The other writes from lists work the same way.
void DeviceRequests::Command6_Click() {
    if (!HasSelection(c_.bt))
        return;
    if (const auto addr = StationAddress())
        Issue(Requests::writeBaud(*addr, c_.bt->currentIndex()));
}

void DeviceRequests::Command65_Click() {
    if (const auto addr = StationAddress())
        Issue(Requests::readStopBits(*addr), [this] { c_.usart_stop->setCurrentIndex(-1); });
}

void DeviceRequests::Command64_Click() {
    if (!HasSelection(c_.usart_stop))
        return;
    if (const auto addr = StationAddress())
        Issue(Requests::writeStopBits(*addr, c_.usart_stop->currentIndex()));
}

void DeviceRequests::Command55_Click() {
    if (const auto addr = StationAddress())
        Issue(Requests::readParity(*addr), [this] { c_.usart_PS->setCurrentIndex(-1); });
}

void DeviceRequests::Command60_Click() {
    if (!HasSelection(c_.usart_PS))
        return;
    if (const auto addr = StationAddress())
        Issue(Requests::writeParity(*addr, c_.usart_PS->currentIndex()));
}

void DeviceRequests::Command30_Click() {
    // With no channel chosen the read goes to the register below the channel base.
    if (const auto addr = StationAddress())
        Issue(Requests::readInputType(*addr, c_.CHx->currentIndex()),
              [this] { c_.IN_Type->setCurrentIndex(-1); });
}

void DeviceRequests::Command31_Click() {
    // A write to "no channel" would change the register below the channel base.
    if (!HasSelection(c_.IN_Type) || !HasSelection(c_.CHx))
        return;
    if (const auto addr = StationAddress())
        Issue(Requests::writeInputType(*addr, c_.CHx->currentIndex(), c_.IN_Type->currentIndex()));
}

// Like Command30_Click(), this passes the channel index on even when it is -1, as a read changes
// nothing in the module.
void DeviceRequests::Command11_Click() {
    if (const auto addr = StationAddress())
        Issue(Requests::readOffset(*addr, c_.CHx->currentIndex()),
              [this] { c_.TM_User_revise->setText(QString()); });
}

void DeviceRequests::Command10_Click() {
    // To the station in Slaveaddr like every other request: on a line of
    // several modules a write to 00 would change every module's offset.
    if (!HasSelection(c_.CHx))
        return;
    const auto addr = StationAddress();
    if (!addr)
        return;
    // Checked last, after channel and address. A text that is no number or lies out of range, such
    // as 9999, ends the click here.
    const NumberReading<int16_t> offset = OffsetValue(c_.TM_User_revise->text());
    if (Accept(offset))
        Issue(Requests::writeOffset(*addr, c_.CHx->currentIndex(), offset.value));
}

void DeviceRequests::Command29_Click() {
    if (const auto addr = StationAddress())
        Issue(Requests::readDeviceId(*addr), [this] { Blank(c_.random_ID); });
}

void DeviceRequests::Command37_Click() {
    if (const auto addr = StationAddress())
        Issue(Requests::readDeviceTemp(*addr), [this] { Blank(c_.device_Temp); });
}

// ch counts from 0 and also picks the field to blank. That field is looked up when the request is
// built and carried in the callback, while the tick is read at each click.
void DeviceRequests::ReadChannelClick(int ch) {
    if (const auto addr = StationAddress())
        Issue(Requests::readChannel(*addr, ch, c_.tempHighTicked()),
              [this, field = c_.channelFields()[static_cast<size_t>(ch)]] { Blank(field); });
}

// One request covers all channels, so every channel field is blanked before it goes out.
void DeviceRequests::Command45_Click() {
    if (const auto addr = StationAddress())
        Issue(Requests::readAllChannels(*addr, c_.tempHighTicked()), [this] {
            for (QLineEdit* field : c_.channelFields())
                Blank(field);
        });
}

// Sends the restart at once, without asking the user to confirm, and has no field to clear.
void DeviceRequests::Command38_Click() {
    if (const auto addr = StationAddress())
        Issue(Requests::restart(*addr));
}
