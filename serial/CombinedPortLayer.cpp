/*
 * Routes opens to one of two port layers and remembers which layer last refused one.
 */
#include "CombinedPortLayer.h"

CombinedPortLayer::CombinedPortLayer(SerialPortLayer& serial, NetworkPortLayer& network)
    : serial_(serial), network_(network), lastFailedBy_(&serial) {
    serial_.setPortLossListener(this);
    network_.setPortLossListener(this);
}

CombinedPortLayer::~CombinedPortLayer() {
    // Detaching calls both layers, so each must still exist when this object is destroyed.
    serial_.setPortLossListener(nullptr);
    network_.setPortLossListener(nullptr);
}

int32_t CombinedPortLayer::sio_open(int32_t port) {
    SerialPortLayer& layer = of(port);
    const int32_t result = layer.sio_open(port);
    if (result != SioOk)
        lastFailedBy_ = &layer;
    return result;
}
