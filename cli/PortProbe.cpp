/*
 * Tests a numbered port by opening it through the port layer and closing it.
 */
#include "PortProbe.h"

#include "PortNameMap.h"
#include "QtSerialPortLayer.h"

bool PortNumberOpens(const PortNameMap& names, int number) {
    QtSerialPortLayer layer(names);
    if (layer.sio_open(number) != SerialPortLayer::SioOk)
        return false;
    layer.sio_close(number);
    return true;
}
