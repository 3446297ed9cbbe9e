#include "TrendPlacement.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace {

constexpr int kGap = 8;

enum class Side { Right, Left, Below, Above };
constexpr std::array<Side, 4> kOrder = {Side::Right, Side::Left, Side::Below, Side::Above};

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

qint64 Area(const QRect& r) {
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// What a place covers: of the fields first, then of the main window.
std::tuple<qint64, qint64> Covered(const QRect& place, const QRect& mainFrame,
                                   const QVector<QRect>& fields) {
    qint64 ofFields = 0;
    for (const QRect& field : fields)
        ofFields += Area(place & field);
    return {ofFields, Area(place & mainFrame)};
}

// The least covering place of a window of `size` on the screen: tried against
// the screen's edges, the main window's and every field's, so the gaps between
// fields are found too.
QRect LeastCovering(const QRect& available, const QRect& mainFrame, const QVector<QRect>& fields,
                    const QSize& size) {
    QVector<int> lefts = {available.left(), available.right() - size.width() + 1, mainFrame.left(),
                          mainFrame.right() - size.width() + 1};
    QVector<int> tops = {available.top(), available.bottom() - size.height() + 1, mainFrame.top(),
                         mainFrame.bottom() - size.height() + 1};
    for (const QRect& field : fields) {
        lefts << field.right() + 1 + kGap << field.left() - kGap - size.width();
        tops << field.bottom() + 1 + kGap << field.top() - kGap - size.height();
    }
    QRect best;
    std::tuple<qint64, qint64> bestCover{-1, -1};
    for (int left : lefts) {
        for (int top : tops) {
            const QRect place(
                QPoint(std::clamp(left, available.left(), available.right() - size.width() + 1),
                       std::clamp(top, available.top(), available.bottom() - size.height() + 1)),
                size);
            const auto cover = Covered(place, mainFrame, fields);
            if (std::get<0>(bestCover) < 0 || cover < bestCover) {
                bestCover = cover;
                best = place;
            }
        }
    }
    return best;
}

} // namespace

QRect TrendPlacement(const QRect& available, const QRect& mainFrame, const QVector<QRect>& fields,
                     const QSize& wanted, const QSize& minimum) {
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
        if (Holds(area, minimum) && Area(area) > bestRoom) {
            bestRoom = Area(area);
            best = side;
        }
    }
    if (bestRoom >= 0)
        return Fit(best, FreeArea(best, available, mainFrame), mainFrame, wanted);
    // Over the main window then, at the least size that is still readable, as
    // tall as the screen allows where that covers no more.
    const QSize least = minimum.boundedTo(available.size());
    const QSize tall(least.width(), std::min(wanted.height(), available.height()));
    const QRect low = LeastCovering(available, mainFrame, fields, least);
    const QRect high = LeastCovering(available, mainFrame, fields, tall);
    return Covered(high, mainFrame, fields) <= Covered(low, mainFrame, fields) ? high : low;
}
