#pragma once

#include "PtyPair.h"

#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A Modbus RTU slave of the test's own on a pseudo-terminal: it answers reads
// (03) from a register map and echoes writes (06) as station `station`,
// each request after the delay the script gives it (the n-th request the
// n-th delay, later ones at once), one request after another as a module
// does. The program under test opens devicePath().
class ScriptedSlave {
public:
    explicit ScriptedSlave(QMap<uint16_t, uint16_t> registers, int station = 1);
    ~ScriptedSlave();
    ScriptedSlave(const ScriptedSlave&) = delete;
    ScriptedSlave& operator=(const ScriptedSlave&) = delete;

    bool isOpen() const { return pty_.isOpen(); }
    QString devicePath() const { return pty_.slavePath(); }
    // Delays in ms of the next requests, from the next one on.
    void setDelays(const QList<int>& delaysMs);
    // Requests taken so far.
    int requests() const { return requests_; }

private:
    void serve();
    QByteArray replyTo(const QByteArray& request);

    PtyPair pty_;
    QMap<uint16_t, uint16_t> registers_;
    const int station_;
    std::mutex mutex_;
    QList<int> delays_;
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
