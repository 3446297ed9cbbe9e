#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

// Where the trend window goes, in frame coordinates, always inside `available`:
// beside the main window (right, left, below, above, in that order) at the
// wanted size where a side holds it, else on the side with the most room, as
// wide or tall as that room allows down to `minimum`. Where no side holds even
// the minimum it covers part of the main window at the minimum size: the place
// that covers none of `fields` (the main window's frames, fields and monitor)
// and the least of the main window, else the one that covers least of them.
QRect TrendPlacement(const QRect& available, const QRect& mainFrame, const QVector<QRect>& fields,
                     const QSize& wanted, const QSize& minimum);
