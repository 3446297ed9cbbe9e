#pragma once

#include "TrendHistory.h"

#include <QList>
#include <QPointF>

// The points of one channel to hand to a line series that is `columns` pixels
// wide and shows the time span [fromMsecs, toMsecs] (x in ms since the epoch).
//
// While the range holds no more than two samples per column, every sample is
// a point. Beyond that each pixel column gives the smallest and the largest
// value it holds, in the order they were read, so a spike survives any zoom.
// A NaN point stands for a gap: the series breaks there. A sample without a
// value gives one at full resolution; decimated, a column whose samples hold
// no value does (a gap narrower than a column cannot be drawn at that zoom).
QList<QPointF> DecimateForColumns(const TrendHistory& history, int channel, TrendRange range,
                                  qint64 fromMsecs, qint64 toMsecs, int columns);
