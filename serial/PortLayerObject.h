#pragma once

#include "PortNameMap.h"
#include "SerialPortLayer.h"

#include <QObject>

// What the port layers over a real device share: the QObject that carries
// the port-lost signal, the map of port numbers to devices, and the
// write time-out a newly opened port starts with.
class PortLayerObject : public QObject, public SerialPortLayer {
    Q_OBJECT
public:
    static constexpr int32_t kDefaultWriteTimeoutMs = 1000;

    const PortNameMap& portNames() const { return names_; }

signals:
    // The device of an open port went away. Delivered from the event loop,
    // never from inside a layer call.
    void portLost(int32_t port);
    // A read of an open port failed while its device is still there.
    void readFailed(int32_t port);

protected:
    PortLayerObject(const PortNameMap& names, QObject* parent);

    // The signal and the loss listener, told from the event loop: the layer
    // is inside one of its own calls when it finds the device gone.
    void reportPortLostLater(int32_t port);
    void reportReadFailedLater(int32_t port);

    PortNameMap names_;
};
