#include "ModbusException.h"

#include "FrameCodec.h"

#include <array>
#include <utility>

namespace ModbusException {

namespace {

const std::array<std::pair<uint8_t, const char*>, 9> kNames{{
    {kIllegalFunction, "非法功能"},
    {kIllegalDataAddress, "非法数据地址"},
    {kIllegalDataValue, "非法数据值"},
    {kServerDeviceFailure, "从站设备故障"},
    {kAcknowledge, "确认"},
    {kServerDeviceBusy, "从站设备忙"},
    {kMemoryParityError, "存储奇偶性差错"},
    {kGatewayPathUnavailable, "网关路径不可用"},
    {kGatewayTargetNoResponse, "网关目标设备无响应"},
}};

} // namespace

QString Name(uint8_t code) {
    for (const auto& [value, name] : kNames) {
        if (value == code)
            return QString::fromUtf8(name);
    }
    return QStringLiteral("未知异常");
}

QString MonitorLine(uint8_t function, uint8_t code) {
    return QStringLiteral("异常应答: 功能码 %1, 异常码 %2 (%3)")
        .arg(HexByteText(function), HexByteText(code), Name(code));
}

} // namespace ModbusException
