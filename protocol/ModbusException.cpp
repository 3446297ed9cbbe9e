/*
 * Turns a Modbus exception code into text: a translated name, a fixed English name, and the
 * monitor's full line for an exception reply. Lookups walk one of two separate constant tables, so
 * a new code needs a row in both. No state is kept here, but the translated texts depend on the
 * translators installed when the call is made.
 */
#include "ModbusException.h"

#include "FrameCodec.h"

#include <QCoreApplication>
#include <array>
#include <utility>

namespace ModbusException {

namespace {

// Must equal the context given in the table's QT_TRANSLATE_NOOP marks; otherwise translate() finds
// no entry and returns the Chinese source text.
constexpr char kContext[] = "ModbusException";

// The names as written (Chinese), marked for translation; looked up in the running language.
constexpr std::array<std::pair<uint8_t, const char*>, 9> kNames{{
    {kIllegalFunction, QT_TRANSLATE_NOOP("ModbusException", "非法功能")},
    {kIllegalDataAddress, QT_TRANSLATE_NOOP("ModbusException", "非法数据地址")},
    {kIllegalDataValue, QT_TRANSLATE_NOOP("ModbusException", "非法数据值")},
    {kServerDeviceFailure, QT_TRANSLATE_NOOP("ModbusException", "从站设备故障")},
    {kAcknowledge, QT_TRANSLATE_NOOP("ModbusException", "确认")},
    {kServerDeviceBusy, QT_TRANSLATE_NOOP("ModbusException", "从站设备忙")},
    {kMemoryParityError, QT_TRANSLATE_NOOP("ModbusException", "存储奇偶性差错")},
    {kGatewayPathUnavailable, QT_TRANSLATE_NOOP("ModbusException", "网关路径不可用")},
    {kGatewayTargetNoResponse, QT_TRANSLATE_NOOP("ModbusException", "网关目标设备无响应")},
}};

constexpr std::array<std::pair<uint8_t, QLatin1String>, 9> kEnglishNames{{
    {kIllegalFunction, QLatin1String("illegal function")},
    {kIllegalDataAddress, QLatin1String("illegal data address")},
    {kIllegalDataValue, QLatin1String("illegal data value")},
    {kServerDeviceFailure, QLatin1String("server device failure")},
    {kAcknowledge, QLatin1String("acknowledge")},
    {kServerDeviceBusy, QLatin1String("server device busy")},
    {kMemoryParityError, QLatin1String("memory parity error")},
    {kGatewayPathUnavailable, QLatin1String("gateway path unavailable")},
    {kGatewayTargetNoResponse, QLatin1String("gateway target device failed to respond")},
}};

QString translatedName(uint8_t code) {
    for (const auto& [value, name] : kNames) {
        if (value == code)
            return QCoreApplication::translate(kContext, name);
    }
    // Context and text are literals here because this string is in no table, and lupdate collects
    // only literals.
    return QCoreApplication::translate("ModbusException", "未知异常");
}

} // namespace

QString Name(uint8_t code) {
    return translatedName(code);
}

QString EnglishName(uint8_t code) {
    for (const auto& [value, name] : kEnglishNames) {
        if (value == code)
            return name;
    }
    return QString();
}

// The three-argument arg() fills all places in one pass, so a percent sign in a name is not
// substituted again. The HexByte temporaries live until the full expression ends, which keeps
// their views valid.
QString MonitorLine(uint8_t function, uint8_t code) {
    return QCoreApplication::translate("ModbusException", "异常应答: 功能码 %1, 异常码 %2 (%3)")
        .arg(HexByte(function).view(), HexByte(code).view(), translatedName(code));
}

} // namespace ModbusException
