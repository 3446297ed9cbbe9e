#pragma once

#include "TrendHistory.h"
#include "TrendMarkers.h"

#include <QTableWidget>
#include <array>
#include <utility>

// The trend's table of the six channels: the latest reading, and the smallest,
// largest and mean over what is shown; with both markers set also the readings
// at A and at B, B - A (with the time between them), and the smallest, largest
// and mean from A to B. A reading beyond its channel's limit lines is marked.
// Its context menu and Ctrl+C copy it as tab-separated text.
class TrendStatsTable : public QTableWidget {
    Q_OBJECT
public:
    enum Row { Latest, Minimum, Maximum, Mean, AtA, AtB, Delta, RowCount };

    explicit TrendStatsTable(QWidget* parent = nullptr);

    // The statistics of what is shown, or with a report those between the markers.
    void showStats(const TrendHistory& history,
                   const std::array<TrendChannelStats, kTrendChannels>& all,
                   const TrendMarkerReport* markers);
    // Per channel its low and high limit line (NaN: none).
    void setLimits(const std::array<std::pair<double, double>, kTrendChannels>& limits);
    // Whether a cell holds a reading beyond its channel's limits.
    bool isBeyondLimit(int row, int ch) const;
    // The table as text: a header line and one per shown row, cells by tabs.
    QString text() const;
    void copyToClipboard() const;
    // The height of the table with the marker rows shown: the window keeps room for it.
    int heightWithMarkers() const;

private:
    void setCell(int row, int ch, const QString& text, double value);
    void fitHeight();

    std::array<std::pair<double, double>, kTrendChannels> limits_;
};
