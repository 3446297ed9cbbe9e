#pragma once

#include "TrendHistory.h"

#include <QList>
#include <QPointF>
#include <array>

// The points of one channel for the chart (x in ms since the epoch).
struct TrendSeriesPoints {
    // Runs of readings joined by lines: a run is consecutive ticks of one run
    // of reading that each hold a value. A NaN point separates two runs; the
    // line breaks there.
    QList<QPointF> line;
    // Readings that are joined to neither neighbour, drawn as points.
    QList<QPointF> lone;
    // Readings of a broken sensor: at the channel's last value before them in
    // the walk (NaN when there was none), one per pixel column when decimated.
    QList<QPointF> broken;
};

// The points of one channel for a plot `columns` pixels wide that shows the
// time span [fromMsecs, toMsecs]. The sample just before and just after the
// range take part, so a line runs on to the plot's edges.
//
// Two readings are joined only when the later one follows the earlier
// (TrendSample::followsPrevious) and both hold a value; a tick without one,
// a break or a missed tick ends a run. While the range holds no more than
// two samples per column, every reading is a point. Beyond that each run
// gives per pixel column its smallest and largest reading, in the order read,
// so a spike survives any zoom, and begins and ends at its first and last
// reading; lone readings keep per column their smallest and largest.
TrendSeriesPoints PointsForColumns(const TrendHistory& history, int channel, TrendRange range,
                                   qint64 fromMsecs, qint64 toMsecs, int columns);

// The same for the channels in `channels` (bit ch) at once, in one walk over
// the samples.
std::array<TrendSeriesPoints, kTrendChannels> PointsForChannels(const TrendHistory& history,
                                                                unsigned channels, TrendRange range,
                                                                qint64 fromMsecs, qint64 toMsecs,
                                                                int columns);
