/*
 * Wraps a readable record in a self-deleting frmTrend on a NoLineFeed; a record with an error
 * gives null.
 */
#include "TrendReview.h"

#include "TrendFeed.h"
#include "frmTrend.h"

frmTrend* OpenTrendReview(TrendRecord record, MessageBoxService& messages) {
    if (!record.ok())
        return nullptr;
    auto* review = new frmTrend(std::make_unique<NoLineFeed>(), messages);
    review->setAttribute(Qt::WA_DeleteOnClose);
    review->showRecord(std::move(record));
    return review;
}
