#pragma once

#include "TrendHistory.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// What a tick's reply outcome is called in the export and the status line;
// empty for a decoded reply.
QString OutcomeText(ReplyOutcome outcome);
// What a break in the reading is called there: "已暂停", "串口已关闭",
// "趋势窗口已关闭", "串口已断开" (the device went away); empty for none.
QString BreakText(TrendBreak reason);
// What the export's last column names, read back in either language; none for
// a text it does not know. A break's outcome is Decoded.
struct NoValueReason {
    ReplyOutcome outcome = ReplyOutcome::Decoded;
    TrendBreak reason = TrendBreak::None;
};
std::optional<NoValueReason> ParseNoValueText(const QString& cell);
// "错误" in either language.
bool IsBrokenSensorText(const QString& cell);
// The reason a sample has no values (a break's or a failed reply's), or empty.
QString NoValueText(const TrendSample& sample);
// A channel's value at a tick as the table and the readout show it: the value
// in the reply's digits, "错误", or why there is none ("--" when nothing says).
QString ReadingText(const TrendSample& sample, int ch);

// The CSV form of the trend (UTF-8 with a byte-order mark, CR LF):
//   时间,CH1,CH2,CH3,CH4,CH5,CH6,应答
//   2026-12-31T10:15:02.250+01:00,25.34,错误,300.00,,,,
// The time stamp is ISO 8601 local time with its offset; a value as the field
// showed it; "错误" for a broken sensor; an empty cell where no reply was
// decoded, the last column then naming what came instead ("无应答", ...) or
// why nothing was read ("已暂停", ...).
QByteArray TrendCsvHeader(); // with the byte-order mark
QByteArray TrendCsvRow(const TrendSample& sample);

// Hands every sample's row, after the header, to `write` in pieces of some
// 64 KiB. Gives the number of rows written, -1 when a write failed.
int WriteTrendCsv(const TrendHistory& history, const std::function<bool(const QByteArray&)>& write);
