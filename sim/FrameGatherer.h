#pragma once

#include <QByteArray>
#include <QtGlobal>

// The bytes received since the last quiet gap. A Modbus RTU frame is at most
// 256 bytes, so a gathering that grows past that is line noise: nothing more
// of it is kept, it is only counted, and a line that never goes quiet costs
// no memory.
class FrameGatherer {
public:
    static constexpr qsizetype kMaxFrameBytes = 256;

    struct Ended {
        QByteArray frame;       // empty when the gathering was noise
        quint64 noiseBytes = 0; // the whole gathering, when it was longer than a frame
    };

    void append(const char* data, qsizetype size);
    // Ends the gathering at a quiet gap and starts the next one.
    Ended end();

    quint64 size() const { return size_; }
    // What it holds of the gathering: never more than one byte past a frame.
    qsizetype keptBytes() const { return kept_.size(); }
    bool isNoise() const { return size_ > static_cast<quint64>(kMaxFrameBytes); }
    quint64 totalNoiseBytes() const { return totalNoiseBytes_; }

private:
    QByteArray kept_;
    quint64 size_ = 0;
    quint64 totalNoiseBytes_ = 0;
};
