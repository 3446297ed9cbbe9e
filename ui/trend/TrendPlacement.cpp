#include "TrendPlacement.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kGap = 8;

enum class Side { Right, Left, Below, Above };

// The free part of the screen on one side of the main window.
QRect FreeArea(Side side, const QRect& available, const QRect& mainFrame) {
    switch (side) {
    case Side::Right:
        return QRect(QPoint(mainFrame.right() + 1 + kGap, available.top()),
                     available.bottomRight());
    case Side::Left:
        return QRect(available.topLeft(), QPoint(mainFrame.left() - 1 - kGap, available.bottom()));
    case Side::Below:
        return QRect(QPoint(available.left(), mainFrame.bottom() + 1 + kGap),
                     available.bottomRight());
    case Side::Above:
        return QRect(available.topLeft(), QPoint(available.right(), mainFrame.top() - 1 - kGap));
    }
    return {};
}

bool Holds(const QRect& area, const QSize& size) {
    return area.width() >= size.width() && area.height() >= size.height();
}

// The window in a free area: against the main window's side, level with it
// where the area allows, as large as wanted but no larger than the area.
QRect Fit(Side side, const QRect& area, const QRect& mainFrame, const QSize& wanted) {
    const QSize size = wanted.boundedTo(area.size());
    const int lastLeft = area.right() - size.width() + 1;
    const int lastTop = area.bottom() - size.height() + 1;
    int left = std::clamp(mainFrame.left(), area.left(), lastLeft);
    int top = std::clamp(mainFrame.top(), area.top(), lastTop);
    if (side == Side::Right)
        left = area.left();
    else if (side == Side::Left)
        left = lastLeft;
    else if (side == Side::Below)
        top = area.top();
    else
        top = lastTop;
    return QRect(QPoint(left, top), size);
}

} // namespace

QRect TrendPlacement(const QRect& available, const QRect& mainFrame, const QRect& keepClear,
                     const QSize& wanted, const QSize& minimum) {
    constexpr std::array<Side, 4> kOrder = {Side::Right, Side::Left, Side::Below, Side::Above};
    for (Side side : kOrder) {
        const QRect area = FreeArea(side, available, mainFrame);
        if (Holds(area, wanted))
            return Fit(side, area, mainFrame, wanted);
    }
    // No side holds it whole: the roomiest that holds the least it can be.
    qint64 bestRoom = -1;
    Side best = Side::Right;
    for (Side side : kOrder) {
        const QRect area = FreeArea(side, available, mainFrame);
        const qint64 room = qint64(area.width()) * area.height();
        if (Holds(area, minimum) && room > bestRoom) {
            bestRoom = room;
            best = side;
        }
    }
    if (bestRoom >= 0)
        return Fit(best, FreeArea(best, available, mainFrame), mainFrame, wanted);
    // Over the main window then, but beside or below its temperature fields.
    const QRect right(QPoint(keepClear.right() + 1 + kGap, available.top()),
                      available.bottomRight());
    const QRect below(QPoint(available.left(), keepClear.bottom() + 1 + kGap),
                      available.bottomRight());
    if (Holds(right, minimum) ||
        qint64(right.width()) * right.height() >= qint64(below.width()) * below.height())
        return Fit(Side::Right, right, mainFrame, wanted);
    return Fit(Side::Below, below, mainFrame, wanted);
}
