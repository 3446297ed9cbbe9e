#include "ShownText.h"

#include "DeviceValues.h"
#include "FrameCodec.h"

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

} // namespace Shown
