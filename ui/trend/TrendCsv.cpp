/*
 * Turns trend samples into the words and CSV rows of an export, and reads the words of its last
 * column back. Two tables pair each failed outcome and each break with one Chinese source text,
 * which is both the translation key when writing and a spelling accepted when reading. The row,
 * table and readout texts share NoValueText, which asks for the break first and the outcome
 * otherwise. WriteTrendCsv gathers header and rows in a buffer and hands it on through a callback.
 */
#include "TrendCsv.h"

#include "ReplyDecoder.h"
#include "UiTranslations.h"
#include "ValueTexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTranslator>
#include <iterator>

namespace {

// The words of the export's last column, marked for translation once: the
// record is read back in either language.
struct OutcomeWord {
    ReplyOutcome outcome;
    const char* text;
};
// OutcomeText falls back to the last entry for an outcome without a row here, so Mismatch has to
// stay at the end.
constexpr OutcomeWord kOutcomeWords[] = {
    {ReplyOutcome::NoReply, QT_TRANSLATE_NOOP("TrendCsv", "无应答")},
    {ReplyOutcome::Exception, QT_TRANSLATE_NOOP("TrendCsv", "异常应答")},
    {ReplyOutcome::BadCrc, QT_TRANSLATE_NOOP("TrendCsv", "校验错误")},
    {ReplyOutcome::Fragment, QT_TRANSLATE_NOOP("TrendCsv", "不完整")},
    {ReplyOutcome::Mismatch, QT_TRANSLATE_NOOP("TrendCsv", "应答与请求不符")},
};
struct BreakWord {
    TrendBreak reason;
    const char* text;
};
constexpr BreakWord kBreakWords[] = {
    {TrendBreak::Paused, QT_TRANSLATE_NOOP("TrendCsv", "已暂停")},
    {TrendBreak::PortClosed, QT_TRANSLATE_NOOP("TrendCsv", "串口已关闭")},
    {TrendBreak::WindowClosed, QT_TRANSLATE_NOOP("TrendCsv", "趋势窗口已关闭")},
    {TrendBreak::PortLost, QT_TRANSLATE_NOOP("TrendCsv", "串口已断开")},
};

QString Translated(const char* text) {
    return QCoreApplication::translate("TrendCsv", text);
}

// The English words whatever the running language: a record written by the
// English window is read back by the Chinese one too.
QString English(const char* text) {
    // Loaded once, on first use, and not installed in the application, so the running language is
    // untouched.
    static QTranslator english;
    static const bool loaded = english.load(UiTranslations::resourcePath(QStringLiteral("en")));
    return loaded ? english.translate("TrendCsv", text) : QString();
}

bool SaysWord(const QString& cell, const char* text) {
    if (cell == QString::fromUtf8(text) || cell == Translated(text))
        return true;
    // An untranslated word or a failed load gives an empty string; without the check an empty cell
    // would match it.
    const QString english = English(text);
    return !english.isEmpty() && cell == english;
}

} // namespace

QString OutcomeText(ReplyOutcome outcome) {
    if (outcome == ReplyOutcome::Decoded)
        return {};
    // An echo alone, or another station's reply, is no reply that fits the request.
    const ReplyOutcome named =
        outcome == ReplyOutcome::EchoOnly || outcome == ReplyOutcome::OtherStation
            ? ReplyOutcome::Mismatch
            : outcome;
    for (const OutcomeWord& word : kOutcomeWords)
        if (word.outcome == named)
            return Translated(word.text);
    return Translated(kOutcomeWords[std::size(kOutcomeWords) - 1].text);
}

QString BreakText(TrendBreak reason) {
    for (const BreakWord& word : kBreakWords)
        if (word.reason == reason)
            return Translated(word.text);
    return {};
}

// Not an exact inverse of the writing side: EchoOnly and OtherStation are written with Mismatch's
// word and so come back as Mismatch. An empty cell gives none.
std::optional<NoValueReason> ParseNoValueText(const QString& cell) {
    for (const BreakWord& word : kBreakWords)
        if (SaysWord(cell, word.text))
            return NoValueReason{ReplyOutcome::Decoded, word.reason};
    for (const OutcomeWord& word : kOutcomeWords)
        if (SaysWord(cell, word.text))
            return NoValueReason{word.outcome, TrendBreak::None};
    return std::nullopt;
}

bool IsBrokenSensorText(const QString& cell) {
    return cell == BrokenSensorText() || cell == QString::fromUtf8("错误");
}

QString NoValueText(const TrendSample& sample) {
    return sample.isBreak() ? BreakText(sample.interruption) : OutcomeText(sample.outcome);
}

QString ReadingText(const TrendSample& s, int ch) {
    if (s.isValue(ch))
        return QString::number(s.values[static_cast<size_t>(ch)], 'f', s.decimals);
    if (s.isBroken(ch))
        return BrokenSensorText();
    // Empty for a decoded reply whose channel has neither a value nor an error, hence the dashes.
    const QString why = NoValueText(s);
    return why.isEmpty() ? QStringLiteral("--") : why;
}

namespace {

QString IsoLocalTime(qint64 msecsSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    // Qt writes an offset in ISO format only for a time held with a fixed offset; a plain local
    // time would come out without one. The offset is the one in force at that instant, so rows on
    // either side of a clock change differ.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace

QByteArray TrendCsvRow(const TrendSample& s) {
    QString row = IsoLocalTime(s.msecsSinceEpoch);
    // The comma is added whatever the channel holds, so each row has eight cells. QString::number
    // writes a point as decimal sign in any locale, which keeps values from splitting a cell.
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        row += QLatin1Char(',');
        if (s.isValue(ch))
            row += QString::number(s.values[static_cast<size_t>(ch)], 'f', s.decimals);
        else if (s.isBroken(ch))
            row += BrokenSensorText();
    }
    row += QLatin1Char(',') + NoValueText(s) + QLatin1String("\r\n");
    return row.toUtf8();
}

QByteArray TrendCsvHeader() {
    QByteArray header("\xEF\xBB\xBF");
    // The column names are one translatable text; a translation has to keep its seven commas to
    // match the rows.
    header += (QCoreApplication::translate("TrendCsv", "时间,CH1,CH2,CH3,CH4,CH5,CH6,应答") +
               QStringLiteral("\r\n"))
                  .toUtf8();
    return header;
}

int WriteTrendCsv(const TrendHistory& history,
                  const std::function<bool(const QByteArray&)>& write) {
    // Starting with the header means an empty history still writes one piece and returns 0.
    QByteArray chunk = TrendCsvHeader();
    // Written in pieces: a day of samples is some ten megabytes of text.
    constexpr int kChunkBytes = 1 << 16;
    for (int i = 0; i < history.size(); ++i) {
        chunk += TrendCsvRow(history.at(i));
        // Tested after a whole row is added, so a piece ends at a row's end and may exceed 65536
        // bytes by part of a row.
        if (chunk.size() >= kChunkBytes) {
            // Pieces handed over before a failure are not taken back.
            if (!write(chunk))
                return -1;
            chunk.clear();
        }
    }
    if (!chunk.isEmpty() && !write(chunk))
        return -1;
    return history.size();
}
