#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Two pseudo-terminals joined by socat, as a null-modem cable joins two
// serial ports: what one end writes, the other reads.
class SocatPtyPair {
public:
    ~SocatPtyPair();

    static bool available();
    // Starts socat and waits until it has named both ends.
    bool start();
    void stop();
    QString end(int index) const { return ends_.value(index); }

private:
    QProcess socat_;
    QStringList ends_;
};
