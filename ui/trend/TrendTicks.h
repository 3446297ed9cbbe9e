#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

// Round ticks for the trend's axes, so a reading is read off at a glance.

// Time ticks at a round step (1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min,
// 1, 2, 3, 6, 12 h, then whole days), on whole steps of local time, no more
// than maxTicks of them in [from, to]. One label format for all of them.
struct TimeTicks {
    qint64 stepMsecs = 0;
    QVector<qint64> ticks; // ms since the epoch, ascending, inside [from, to]
    QString format;        // QDateTime format: the same length for every tick
};
// utcOffsetSecs: local time's offset from UTC (whole steps are local ones).
TimeTicks TimeTicksFor(qint64 fromMsecs, qint64 toMsecs, int maxTicks, int utcOffsetSecs);

// A value step of 1, 2 or 5 times a power of ten giving no more than maxTicks
// intervals over [low, high], and the digits its labels need.
struct ValueStep {
    double step = 1;
    int decimals = 0;
};
ValueStep ValueStepFor(double low, double high, int maxTicks);
