#pragma once

#include "TrendHistory.h"

#include <QString>

class QIODevice;

// What a tick's reply outcome is called in the export and the status line;
// empty for a decoded reply.
QString OutcomeText(ReplyOutcome outcome);

// Writes every sample as one CSV row (UTF-8 with a byte-order mark, CR LF):
//   时间,CH1,CH2,CH3,CH4,CH5,CH6,应答
//   2026-12-31T10:15:02.250+01:00,25.34,错误,300.00,,,,
// The time stamp is ISO 8601 local time with its offset; a value as the field
// showed it; "错误" for a broken sensor; an empty cell where no reply was
// decoded, the last column then naming what came instead ("无应答", ...).
// Gives the number of rows written, -1 when the device refused a write.
int WriteTrendCsv(const TrendHistory& history, QIODevice& device);
