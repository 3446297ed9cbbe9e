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

QString MonitorLine(uint8_t function, uint8_t code) {
    return QStringLiteral("异常应答: 功能码 %1, 异常码 %2 (%3)")
        .arg(HexByte(function).view(), HexByte(code).view(), nameView(code));
}

} // namespace ModbusException
