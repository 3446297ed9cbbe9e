#pragma once

#include "CombinedPortLayer.h"
#include "FrameCodec.h"
#include "NetworkPortLayer.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"

// The window's ports as the program opens them: the serial ports on
// QSerialPort and the kept network lines, behind one layer.
struct WindowPortLayer {
    WindowPortLayer() = default;
    explicit WindowPortLayer(const PortNameMap& names) : serialPorts(names) {}

    QtSerialPortLayer serialPorts;
    // Modbus TCP replies come without a CRC; the channel above judges RTU frames.
    NetworkPortLayer networkLines{[](QByteArray body) { return WithCrc(std::move(body)); }};
    CombinedPortLayer layer{serialPorts, networkLines};
};
