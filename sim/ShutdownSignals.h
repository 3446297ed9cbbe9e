#pragma once

#include <QObject>
#include <QSocketNotifier>

// Turns SIGINT, SIGTERM and SIGHUP into a signal in the event loop, so the
// program ends through its normal path and removes its comN link. The handler
// itself only writes one byte into a pipe, which is all it may safely do.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;
    bool isValid() const { return notifier_ != nullptr; }

signals:
    void shutdownRequested(int signalNumber);

private:
    void onPipeReadable();
    QSocketNotifier* notifier_ = nullptr;
};
