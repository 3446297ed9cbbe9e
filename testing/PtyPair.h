#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal whose master side the test holds, standing in for the
// device at the far end of the line. The master is non-blocking.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return master_ >= 0; }
    QString slavePath() const { return slave_; }
    // The far end goes away, as when an adapter is pulled out.
    void closeMaster();

    bool write(const QByteArray& bytes);
    // What has arrived at the master by now.
    QByteArray readAvailable();
    // Reads until count bytes arrived or the time is up, running the event loop.
    QByteArray readExactly(int count, int timeoutMs = 3000);
    // Reads until the received bytes end with marker or the time is up.
    QByteArray readUntil(const QByteArray& marker, int timeoutMs = 5000);

private:
    int master_ = -1;
    QString slave_;
};

// The lock file QSerialPort keeps for a device while it has it open ("LCK.."
// and the device's name below /dev, '/' as '_', in the first usable of the
// usual lock folders), or an empty text when there is none.
QString SerialLockFile(const QString& device);
