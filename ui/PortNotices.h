#pragma once

#include "SerialPortLayer.h"

#include <QString>
#include <cstdint>

// The monitor's lines about the port itself, as opposed to a reply.

// "打开 COM60 失败: 设备不存在" and its kin: the entry of the port list and why
// it did not open; a PC speed the channel cannot run names the speed instead
// ("打开失败: PC端不支持43000波特率").
QString OpenFailedNotice(const QString& portEntry, const QString& baudText,
                         const PortOpenFailure& failure);

// "串口 COM12 已断开": the device of the open port went away.
QString PortLostNotice(int32_t port);

// A read of the open port failed while its device is still there.
QString ReadFaultNotice(int32_t port);
