#pragma once

// A far end of a pseudo-terminal that answers as modules of known timing and
// keeps the log a test engineer wants of a shared line: every request as it
// came, with a request that began while an earlier one was still unanswered
// counted as an overlap, and requests whose CRC was wrong (two requests run
// together). Its CRC and replies are worked out here, by the CRC-16/MODBUS
// definition, apart from the tool.

#include "PtyPair.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

class LineResponder : public QObject {
    Q_OBJECT
public:
    // How one request is answered.
    struct Answer {
        bool silent = false;  // no reply at all
        int delayMs = 5;      // from the request's last byte to the reply's first
        int burstBytes = 0;   // 0: the reply in one write; else in bursts of this many
        int burstGapMs = 0;   // between bursts
        int fromStation = -1; // the reply's station byte, -1: the one asked
    };
    struct Logged {
        QByteArray request;
        qint64 atMs = 0; // since the responder started
        bool overlapped = false;
    };

    // stations: the station addresses that answer (0 in a request asks any:
    // the first of them answers).
    explicit LineResponder(QSet<int> stations = {1});

    QString devicePath() const { return pty_.slavePath(); }
    bool isOpen() const { return pty_.isOpen(); }

    // Register values the reads give (16-bit registers; a 32-bit value takes
    // two, high first). Unset registers read 0.
    void setRegister(uint16_t reg, uint16_t value) { registers_[reg] = value; }
    // How each later request is answered; the default answers at once.
    void setAnswering(std::function<Answer(const QByteArray& request)> how) {
        how_ = std::move(how);
    }

    const QList<Logged>& log() const { return log_; }
    int requests() const { return static_cast<int>(log_.size()); }
    int overlaps() const;
    int badRequests() const { return badRequests_; }
    int repliesWritten() const { return repliesWritten_; }

    static QByteArray WithCrc(QByteArray frame);

private:
    void poll();
    void take(const QByteArray& request);
    QByteArray replyTo(const QByteArray& request, int station) const;
    void writeReply(QByteArray reply, const Answer& answer);

    PtyPair pty_;
    QTimer poll_;
    QElapsedTimer clock_;
    QByteArray pending_;
    QSet<int> stations_;
    QMap<uint16_t, uint16_t> registers_;
    std::function<Answer(const QByteArray&)> how_;
    QList<Logged> log_;
    // Replies promised and not yet written whole.
    int unanswered_ = 0;
    int badRequests_ = 0;
    int repliesWritten_ = 0;
};
