/*
 * Every millisecond a timer polls the pty, gathers its bytes in pending_ and cuts them into 8-byte
 * requests whose CRC is checked. A good request goes to take, which logs it, drops it when no
 * served station is asked, and lets how_ choose the manner of the reply. replyTo then builds the
 * frame and writeReply sends it in timed writes. unanswered_ joins the two ends: writeReply raises
 * it, the last burst lowers it, and take reads it to mark overlaps.
 */
#include "LineResponder.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kRequestBytes = 8; // every request of the tool: 6 bytes and the CRC

uint16_t Crc16Modbus(const QByteArray& bytes) {
    // Bits go in lowest first, so the register shifts right and the polynomial is 0xA001, which is
    // 0x8005 with its bits reversed.
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

uint16_t Word(const QByteArray& bytes, int at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[at]) << 8) |
                                 static_cast<uint8_t>(bytes[at + 1]));
}

} // namespace

LineResponder::LineResponder(QSet<int> stations) : stations_(std::move(stations)) {
    clock_.start();
    poll_.setTimerType(Qt::PreciseTimer);
    poll_.setInterval(1);
    connect(&poll_, &QTimer::timeout, this, &LineResponder::poll);
    poll_.start();
    how_ = [](const QByteArray&) { return Answer{}; };
}

QByteArray LineResponder::WithCrc(QByteArray frame) {
    const uint16_t crc = Crc16Modbus(frame);
    // The CRC goes low byte first, while register words go high byte first: a CRC of 0x1234 is
    // appended as 34 12.
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

int LineResponder::overlaps() const {
    return static_cast<int>(
        std::count_if(log_.begin(), log_.end(), [](const Logged& l) { return l.overlapped; }));
}

void LineResponder::poll() {
    pending_ += pty_.readAvailable();
    while (pending_.size() >= kRequestBytes) {
        const QByteArray request = pending_.left(kRequestBytes);
        if (WithCrc(request.left(kRequestBytes - 2)) != request) {
            // Two requests run together, or noise: the rest is not a request.
            ++badRequests_;
            pending_.clear();
            return;
        }
        pending_.remove(0, kRequestBytes);
        take(request);
    }
}

void LineResponder::take(const QByteArray& request) {
    // The overlap flag is read before this request can raise unanswered_, so a request never
    // counts as overlapping itself.
    log_.append({request, clock_.elapsed(), unanswered_ > 0});
    const int asked = static_cast<uint8_t>(request[0]);
    if (asked != 0 && !stations_.contains(asked))
        return; // another station's request: nobody here answers it
    const Answer answer = how_(request);
    if (answer.silent)
        return;
    // A request to station 0 is answered under the lowest address served, since a QSet has no
    // order to take a first one from.
    const int station = asked != 0 ? asked : *std::min_element(stations_.begin(), stations_.end());
    writeReply(replyTo(request, answer.fromStation >= 0 ? answer.fromStation : station), answer);
}

QByteArray LineResponder::replyTo(const QByteArray& request, int station) const {
    QByteArray reply;
    reply.append(static_cast<char>(station));
    reply.append(request[1]);
    if (request[1] == 0x03) {
        const uint16_t first = Word(request, 2);
        const uint16_t count = Word(request, 4);
        reply.append(static_cast<char>(2 * count));
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t value = registers_.value(static_cast<uint16_t>(first + i), 0);
            reply.append(static_cast<char>(value >> 8));
            reply.append(static_cast<char>(value & 0xFF));
        }
    } else {
        reply.append(request.mid(2, 4)); // a write's echo
    }
    return WithCrc(reply);
}

void LineResponder::writeReply(QByteArray reply, const Answer& answer) {
    ++unanswered_;
    // A read of one register gives a 7-byte reply; with burstBytes 3 it goes out as 3, 3 and 1
    // bytes.
    const int burst = answer.burstBytes > 0 ? answer.burstBytes : static_cast<int>(reply.size());
    auto rest = std::make_shared<QByteArray>(std::move(reply));
    // The function holds a pointer to itself, which keeps it and rest alive between timers after
    // this call has returned.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, rest, burst, gap = answer.burstGapMs, step] {
        pty_.write(rest->left(burst));
        rest->remove(0, burst);
        if (rest->isEmpty()) {
            --unanswered_;
            ++repliesWritten_;
            *step = nullptr; // ends the cycle of the shared pointer
            return;
        }
        QTimer::singleShot(gap, Qt::PreciseTimer, this, *step);
    };
    QTimer::singleShot(answer.delayMs, Qt::PreciseTimer, this, *step);
}
