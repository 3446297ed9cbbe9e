/*
 * Puts reports of lost ports and failed reads into the event queue, each as a signal first and
 * then through the matching report call; Qt drops a queued report if this object is destroyed
 * before.
 */
#include "PortLayerObject.h"

#include "Global.h"

PortLayerObject::PortLayerObject(const PortNameMap& names, QObject* parent)
    : QObject(parent), names_(names) {
    Global::InitTables();
}

void PortLayerObject::reportPortLostLater(int32_t port) {
    QMetaObject::invokeMethod(
        this,
        [this, port] {
            emit portLost(port);
            reportPortLost(port);
        },
        Qt::QueuedConnection);
}

void PortLayerObject::reportReadFailedLater(int32_t port) {
    QMetaObject::invokeMethod(
        this,
        [this, port] {
            emit readFailed(port);
            reportPortReadFailed(port);
        },
        Qt::QueuedConnection);
}
