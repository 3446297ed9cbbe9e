#pragma once

#include <QString>
#include <cstdint>

// Standard Modbus exception codes and the names the tool shows for them.
// One table, shared by the window's monitor and the command line.
namespace ModbusException {

// Bit 7 of the function byte marks an exception reply.
constexpr uint8_t kExceptionFlag = 0x80;

constexpr uint8_t kIllegalFunction = 0x01;
constexpr uint8_t kIllegalDataAddress = 0x02;
constexpr uint8_t kIllegalDataValue = 0x03;
constexpr uint8_t kServerDeviceFailure = 0x04;
constexpr uint8_t kAcknowledge = 0x05;
constexpr uint8_t kServerDeviceBusy = 0x06;
constexpr uint8_t kMemoryParityError = 0x08;
constexpr uint8_t kGatewayPathUnavailable = 0x0A;
constexpr uint8_t kGatewayTargetNoResponse = 0x0B;

// "非法数据地址" for 02 etc.; "未知异常" for a code outside the standard table.
QString Name(uint8_t code);
// The standard's own name, "illegal data address" for 02; empty outside the table.
QString EnglishName(uint8_t code);
// True when the function byte carries the exception flag.
constexpr bool IsException(uint8_t functionByte) {
    return (functionByte & kExceptionFlag) != 0;
}
// The monitor's line for an exception reply:
// "异常应答: 功能码 03, 异常码 02 (非法数据地址)". function is the request's
// function code (the reply's function byte without the flag).
QString MonitorLine(uint8_t function, uint8_t code);

} // namespace ModbusException
