/*
 * Turns register reads into typed module values: each read asks the master for a span, then either
 * passes the error on unchanged or decodes the raw words. Code registers also pass through
 * noteHighByte, which gathers warnings in highBytes_ until takeHighByteNotes empties it.
 * readSettings chains the other reads, so their warnings gather there as well.
 */
#include "ModuleClient.h"

#include "Registers.h"

using namespace DeviceValues;

namespace {

// T cannot be deduced from the argument, so callers name it; only the error crosses over and the
// value keeps its default.
template <typename T, typename U> MasterResult<T> failed(const MasterResult<U>& from) {
    MasterResult<T> r;
    r.error = from.error;
    return r;
}

template <typename T> MasterResult<T> value(T v) {
    MasterResult<T> r;
    r.value = v;
    return r;
}

// A channel or all six (channel 0): the first register and how many.
RegisterSpan channelSpan(int channel, uint16_t (*registerOf)(int)) {
    // The span for channel 0 relies on the channels' registers being consecutive; channel 3 gives
    // registerOf(3) and a count of 1.
    if (channel == 0)
        return {registerOf(kFirstChannel), static_cast<uint16_t>(kChannelCount)};
    return {registerOf(channel), 1};
}

} // namespace

MasterResult<uint16_t> ModuleClient::readRegister(uint16_t reg) {
    const auto r = master_.readRegisters(reg, 1);
    if (!r.ok())
        return failed<uint16_t>(r);
    // An ok result must hold the register asked for, since at(0) needs an element there.
    return value(r.value.at(0));
}

MasterResult<uint16_t> ModuleClient::readId() {
    return readRegister(REG_DEVICE_ID);
}

MasterResult<int> ModuleClient::readAddress() {
    // The station address is shown from the register's low byte.
    const auto r = readRegister(REG_STATION_ADDR);
    if (!r.ok())
        return failed<int>(r);
    noteHighByte(QStringLiteral("address"), r.value);
    // Without the explicit int the template would deduce the code's narrower type, not the
    // declared result.
    return value<int>(CodeOfRegister(r.value));
}

MasterResult<uint8_t> ModuleClient::readCode(uint16_t reg, const QString& name) {
    const auto r = readRegister(reg);
    if (!r.ok())
        return failed<uint8_t>(r);
    noteHighByte(name, r.value);
    return value(CodeOfRegister(r.value));
}

void ModuleClient::noteHighByte(const QString& name, uint16_t raw) {
    // 0x0103 shifts to 1 and is noted with all four digits; 0x0003 shifts to 0 and adds nothing.
    if (raw >> 8)
        highBytes_ << QStringLiteral("%1 register holds 0x%2: its high byte is not shown")
                          .arg(name)
                          .arg(raw, 4, 16, QLatin1Char('0'));
}

QStringList ModuleClient::takeHighByteNotes() {
    QStringList notes;
    // The swap leaves highBytes_ empty, so each note is handed out once.
    notes.swap(highBytes_);
    return notes;
}

MasterResult<uint8_t> ModuleClient::readBaudCode() {
    return readCode(REG_BAUD, QStringLiteral("baud"));
}

MasterResult<uint8_t> ModuleClient::readStopBitsCode() {
    return readCode(REG_STOP_BITS, QStringLiteral("stop"));
}

MasterResult<uint8_t> ModuleClient::readParityCode() {
    return readCode(REG_PARITY, QStringLiteral("parity"));
}

MasterResult<Temperature> ModuleClient::readDeviceTemperature() {
    const auto r = readRegister(REG_DEVICE_TEMP);
    if (!r.ok())
        return failed<Temperature>(r);
    return value(DeviceTemperatureFromRegister(r.value));
}

MasterResult<QVector<Temperature>> ModuleClient::readTemperatures(int channel, bool hundredths) {
    const RegisterSpan span = channel == 0 ? AllTemperaturesSpan(hundredths)
                                           : ChannelTemperatureSpan(channel, hundredths);
    const auto r = master_.readRegisters(span.first, span.count);
    if (!r.ok())
        return failed<QVector<Temperature>>(r);
    // The flag that chose the span must also choose the scaling, or the values would be decoded at
    // the wrong scale.
    return value(TemperaturesFromRegisters(r.value, hundredths));
}

MasterResult<QVector<uint8_t>> ModuleClient::readInputTypes(int channel) {
    const RegisterSpan span = channelSpan(channel, InputTypeRegister);
    const auto r = master_.readRegisters(span.first, span.count);
    if (!r.ok())
        return failed<QVector<uint8_t>>(r);
    QVector<uint8_t> codes;
    for (qsizetype i = 0; i < r.value.size(); ++i) {
        // A single read is labelled with its own channel; in a read of all six, index 0 becomes
        // CH1.
        noteHighByte(QStringLiteral("CH%1 input-type").arg(channel ? channel : i + 1), r.value[i]);
        codes << CodeOfRegister(r.value[i]);
    }
    return value(codes);
}

MasterResult<QVector<int16_t>> ModuleClient::readOffsets(int channel) {
    const RegisterSpan span = channelSpan(channel, OffsetRegister);
    const auto r = master_.readRegisters(span.first, span.count);
    if (!r.ok())
        return failed<QVector<int16_t>>(r);
    QVector<int16_t> tenths;
    for (uint16_t reg : r.value)
        tenths << OffsetTenthsFromRegister(reg);
    return value(tenths);
}

// Six reads run in turn, so the record is not one snapshot. A failure drops what s has gathered,
// while high-byte notes already made stay in highBytes_.
MasterResult<ModuleSettingsRecord> ModuleClient::readSettings() {
    ModuleSettingsRecord s;
    const auto address = readAddress();
    if (!address.ok())
        return failed<ModuleSettingsRecord>(address);
    s.address = address.value;
    const auto baud = readBaudCode();
    if (!baud.ok())
        return failed<ModuleSettingsRecord>(baud);
    s.baudCode = baud.value;
    const auto stop = readStopBitsCode();
    if (!stop.ok())
        return failed<ModuleSettingsRecord>(stop);
    s.stopBits = stop.value;
    const auto parity = readParityCode();
    if (!parity.ok())
        return failed<ModuleSettingsRecord>(parity);
    s.parity = parity.value;
    const auto types = readInputTypes(0);
    if (!types.ok())
        return failed<ModuleSettingsRecord>(types);
    const auto offsets = readOffsets(0);
    if (!offsets.ok())
        return failed<ModuleSettingsRecord>(offsets);
    for (int i = 0; i < 6; ++i) {
        // value(i) gives 0 past the end of a list instead of asserting, so all six entries are set
        // whatever its length.
        s.inputType[i] = types.value.value(i);
        s.offset[i] = offsets.value.value(i);
    }
    return value(s);
}
