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

// Why a port or network line did not open: "设备不存在", "拒绝连接", ...
QString OpenFailureReasonText(const PortOpenFailure& failure);

// "串口 COM12 已断开": the device of the open port went away; for a network
// line (its entry a URL) "网络端口 rtu+tcp://10.0.0.5:4001 连接已断开".
QString PortLostNotice(int32_t port, const QString& portEntry = QString());

// A read of the open port failed while its device is still there.
QString ReadFaultNotice(int32_t port);
