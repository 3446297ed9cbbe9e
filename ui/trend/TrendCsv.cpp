#include "TrendCsv.h"

#include "ReplyDecoder.h"
#include "ValueTexts.h"

#include <QCoreApplication>
#include <QDateTime>

QString OutcomeText(ReplyOutcome outcome) {
    switch (outcome) {
    case ReplyOutcome::Decoded:
        return {};
    case ReplyOutcome::NoReply:
        return QCoreApplication::translate("TrendCsv", "无应答");
    case ReplyOutcome::Exception:
        return QCoreApplication::translate("TrendCsv", "异常应答");
    case ReplyOutcome::BadCrc:
        return QCoreApplication::translate("TrendCsv", "校验错误");
    case ReplyOutcome::Fragment:
        return QCoreApplication::translate("TrendCsv", "不完整");
    case ReplyOutcome::Mismatch:
    case ReplyOutcome::OtherStation:
    case ReplyOutcome::EchoOnly:
        break;
    }
    return QCoreApplication::translate("TrendCsv", "应答与请求不符");
}

QString BreakText(TrendBreak reason) {
    switch (reason) {
    case TrendBreak::None:
        break;
    case TrendBreak::Paused:
        return QCoreApplication::translate("TrendCsv", "已暂停");
    case TrendBreak::PortClosed:
        return QCoreApplication::translate("TrendCsv", "串口已关闭");
    case TrendBreak::WindowClosed:
        return QCoreApplication::translate("TrendCsv", "趋势窗口已关闭");
    }
    return {};
}

QString NoValueText(const TrendSample& sample) {
    return sample.isBreak() ? BreakText(sample.interruption) : OutcomeText(sample.outcome);
}

QString ReadingText(const TrendSample& s, int ch) {
    if (s.isValue(ch))
        return QString::number(s.values[static_cast<size_t>(ch)], 'f', s.decimals);
    if (s.isBroken(ch))
        return BrokenSensorText();
    const QString why = NoValueText(s);
    return why.isEmpty() ? QStringLiteral("--") : why;
}

namespace {

QString IsoLocalTime(qint64 msecsSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace

QByteArray TrendCsvRow(const TrendSample& s) {
    QString row = IsoLocalTime(s.msecsSinceEpoch);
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
    header += (QCoreApplication::translate("TrendCsv", "时间,CH1,CH2,CH3,CH4,CH5,CH6,应答") +
               QStringLiteral("\r\n"))
                  .toUtf8();
    return header;
}

int WriteTrendCsv(const TrendHistory& history,
                  const std::function<bool(const QByteArray&)>& write) {
    QByteArray chunk = TrendCsvHeader();
    // Written in pieces: a day of samples is some ten megabytes of text.
    constexpr int kChunkBytes = 1 << 16;
    for (int i = 0; i < history.size(); ++i) {
        chunk += TrendCsvRow(history.at(i));
        if (chunk.size() >= kChunkBytes) {
            if (!write(chunk))
                return -1;
            chunk.clear();
        }
    }
    if (!chunk.isEmpty() && !write(chunk))
        return -1;
    return history.size();
}
