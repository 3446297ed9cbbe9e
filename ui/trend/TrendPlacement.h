#pragma once

#include <QRect>
#include <QSize>

// Where the trend window goes beside the main window, in frame coordinates:
// to its right when the screen has room for the whole window, else to its
// left, else below it, else above it. Where none of them has room, the side
// with the most room takes the window, shrunk to it down to `minimum`; where
// not even that fits, it goes to the right of the temperature fields
// (`keepClear`, the part of the main window it must never cover) or below
// them, whichever has more room, shrunk to it.
QRect TrendPlacement(const QRect& available, const QRect& mainFrame, const QRect& keepClear,
                     const QSize& wanted, const QSize& minimum);
