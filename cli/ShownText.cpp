#include "ShownText.h"

#include "DeviceValues.h"
#include "FrameCodec.h"
#include "Registers.h"

using namespace DeviceValues;

namespace Shown {

QString codeText(uint8_t code) {
    return QStringLiteral("code 0x") + HexByte(code).view();
}

QString baudText(uint8_t code) {
    const auto rate = BaudRateOfCode(code);
    return rate ? QString::number(*rate) : codeText(code);
}

QString stopText(uint8_t code) {
    return StopBitsText(code).value_or(codeText(code));
}

QString parityText(uint8_t code) {
    return ParityText(code).value_or(codeText(code));
}

QString inputTypeText(uint8_t code) {
    return InputTypeName(code).value_or(codeText(code));
}

QJsonValue temperatureJson(const Temperature& t) {
    // A broken sensor has no number: null (the text form shows "错误").
    return t.broken ? QJsonValue(QJsonValue::Null) : QJsonValue(t.degrees());
}

// A number, or null for a code outside the table (the text form names the
// code): a script reading the number never meets a string in its place.
QJsonValue baudJson(uint8_t code) {
    const auto rate = BaudRateOfCode(code);
    return rate ? QJsonValue(*rate) : QJsonValue(QJsonValue::Null);
}

QJsonValue stopJson(uint8_t code) {
    const auto text = StopBitsText(code);
    return text ? QJsonValue(text->toDouble()) : QJsonValue(QJsonValue::Null);
}

QJsonValue offsetJson(int16_t tenths) {
    return QJsonValue(tenths / 10.0);
}

QString registerText(uint16_t reg, uint16_t value) {
    const uint8_t code = CodeOfRegister(value);
    if (reg == REG_BAUD)
        return baudText(code);
    if (reg == REG_STOP_BITS)
        return stopText(code);
    if (reg == REG_PARITY)
        return parityText(code);
    if (IsOffsetRegister(reg))
        return OffsetText(OffsetTenthsFromRegister(value));
    if (IsInputTypeRegister(reg))
        return inputTypeText(code);
    return QString::number(code);
}

QJsonValue registerJson(uint16_t reg, uint16_t value) {
    const uint8_t code = CodeOfRegister(value);
    if (reg == REG_BAUD)
        return baudJson(code);
    if (reg == REG_STOP_BITS)
        return stopJson(code);
    if (IsOffsetRegister(reg))
        return offsetJson(OffsetTenthsFromRegister(value));
    if (reg == REG_PARITY || IsInputTypeRegister(reg))
        return registerText(reg, value);
    return code;
}

} // namespace Shown
