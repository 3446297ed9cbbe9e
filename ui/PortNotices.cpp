/*
 * Words the notices about a port that would not open, went away or failed a read. OpenFailedNotice
 * puts the text of OpenFailureReasonText behind the port's entry, unless the speed is to blame.
 * Nothing is cached: each call looks its text up under the context "PortNotices", so it follows
 * the translator installed at that moment.
 */
#include "PortNotices.h"

#include <QCoreApplication>

QString OpenFailureReasonText(const PortOpenFailure& failure) {
    switch (failure.reason) {
    case PortOpenFailure::Reason::ConnectionRefused:
        return QCoreApplication::translate("PortNotices", "拒绝连接");
    case PortOpenFailure::Reason::ConnectTimedOut:
        return QCoreApplication::translate("PortNotices", "连接超时");
    case PortOpenFailure::Reason::HostNotFound:
        return QCoreApplication::translate("PortNotices", "主机不存在");
    case PortOpenFailure::Reason::NoRoute:
        return QCoreApplication::translate("PortNotices", "无法到达主机");
    case PortOpenFailure::Reason::NoDevice:
        return QCoreApplication::translate("PortNotices", "设备不存在");
    case PortOpenFailure::Reason::InUse:
        return QCoreApplication::translate("PortNotices", "被其他程序占用");
    case PortOpenFailure::Reason::NoPermission:
        // The group is named only when the failure carries one, since joining it is then the
        // remedy.
        return failure.accessGroup.isEmpty()
                   ? QCoreApplication::translate("PortNotices", "无权限")
                   : QCoreApplication::translate("PortNotices", "无权限 (需加入 %1 组)")
                         .arg(failure.accessGroup);
    case PortOpenFailure::Reason::LineSettings:
        return QCoreApplication::translate("PortNotices", "设备不接受所选的线路设置");
    // UnsupportedSpeed also ends here if a caller asks for the reason alone; OpenFailedNotice
    // catches it earlier.
    default:
        return QCoreApplication::translate("PortNotices", "设备拒绝打开");
    }
}

QString OpenFailedNotice(const QString& portEntry, const QString& baudText,
                         const PortOpenFailure& failure) {
    if (failure.reason == PortOpenFailure::Reason::UnsupportedSpeed)
        return QCoreApplication::translate("PortNotices", "打开失败: PC端不支持%1波特率")
            .arg(baudText);
    // Both texts go in with one arg() call, so a "%2" inside the port entry is not taken for a
    // placeholder.
    return QCoreApplication::translate("PortNotices", "打开 %1 失败: %2")
        .arg(portEntry, OpenFailureReasonText(failure));
}

QString PortLostNotice(int32_t port, const QString& portEntry) {
    // A network line has no COM number to show, so port is ignored here; the default empty entry
    // gives the COM wording.
    if (portEntry.contains(QLatin1String("://")))
        return QCoreApplication::translate("PortNotices", "网络端口 %1 连接已断开").arg(portEntry);
    return QCoreApplication::translate("PortNotices", "串口 COM%1 已断开").arg(port);
}

QString ReadFaultNotice(int32_t port) {
    return QCoreApplication::translate(
               "PortNotices",
               "串口 COM%1 读取出错 (设备仍在, 可能另有程序在读此串口), 串口保持打开")
        .arg(port);
}
