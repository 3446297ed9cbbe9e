#include "ModbusException.h"

#include "FrameCodec.h"

#include <array>
#include <utility>

namespace ModbusException {

namespace {

// UTF-16 literals: a name handed out or put into a line is never converted.
constexpr std::array<std::pair<uint8_t, QStringView>, 9> kNames{{
    {kIllegalFunction, u"非法功能"},
    {kIllegalDataAddress, u"非法数据地址"},
    {kIllegalDataValue, u"非法数据值"},
    {kServerDeviceFailure, u"从站设备故障"},
    {kAcknowledge, u"确认"},
    {kServerDeviceBusy, u"从站设备忙"},
    {kMemoryParityError, u"存储奇偶性差错"},
    {kGatewayPathUnavailable, u"网关路径不可用"},
    {kGatewayTargetNoResponse, u"网关目标设备无响应"},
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

QStringView nameView(uint8_t code) {
    for (const auto& [value, name] : kNames) {
        if (value == code)
            return name;
    }
    return u"未知异常";
}

} // namespace

QString Name(uint8_t code) {
    return nameView(code).toString();
}

QString EnglishName(uint8_t code) {
    for (const auto& [value, name] : kEnglishNames) {
        if (value == code)
            return name;
    }
    return QString();
}

QString MonitorLine(uint8_t function, uint8_t code) {
    return QStringLiteral("异常应答: 功能码 %1, 异常码 %2 (%3)")
        .arg(HexByte(function).view(), HexByte(code).view(), nameView(code));
}

} // namespace ModbusException
