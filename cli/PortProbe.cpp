#include "PortProbe.h"

#include "PortNameMap.h"
#ifdef Q_OS_WIN
#include "win/Win32PortLayer.h"
using PortLayer = Win32PortLayer;
#else
#include "QtSerialPortLayer.h"
using PortLayer = QtSerialPortLayer;
#endif

bool PortNumberOpens(const PortNameMap& names, int number) {
    PortLayer layer(names);
    if (layer.sio_open(number) != SerialPortLayer::SioOk)
        return false;
    layer.sio_close(number);
    return true;
}
