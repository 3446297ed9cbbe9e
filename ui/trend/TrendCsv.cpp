#include "TrendCsv.h"

#include "ReplyDecoder.h"
#include "ValueTexts.h"

#include <QDateTime>
#include <QIODevice>

QString OutcomeText(ReplyOutcome outcome) {
    switch (outcome) {
    case ReplyOutcome::Decoded:
        return {};
    case ReplyOutcome::NoReply:
        return QStringLiteral("无应答");
    case ReplyOutcome::Exception:
        return QStringLiteral("异常应答");
    case ReplyOutcome::BadCrc:
        return QStringLiteral("校验错误");
    case ReplyOutcome::Fragment:
        return QStringLiteral("不完整");
    case ReplyOutcome::Mismatch:
    case ReplyOutcome::EchoOnly:
        break;
    }
    return QStringLiteral("应答与请求不符");
}

namespace {

QString IsoLocalTime(qint64 msecsSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray Row(const TrendSample& s) {
    QString row = IsoLocalTime(s.msecsSinceEpoch);
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        row += QLatin1Char(',');
        if (s.isValue(ch))
            row += QString::number(s.values[static_cast<size_t>(ch)], 'f', s.decimals);
        else if (s.isBroken(ch))
            row += BrokenSensorText();
    }
    row += QLatin1Char(',') + OutcomeText(s.outcome) + QLatin1String("\r\n");
    return row.toUtf8();
}

} // namespace

int WriteTrendCsv(const TrendHistory& history, QIODevice& device) {
    QByteArray chunk("\xEF\xBB\xBF");
    chunk += QStringLiteral("时间,CH1,CH2,CH3,CH4,CH5,CH6,应答\r\n").toUtf8();
    // Written in pieces: a day of samples is some ten megabytes of text.
    constexpr int kChunkBytes = 1 << 16;
    for (int i = 0; i < history.size(); ++i) {
        chunk += Row(history.at(i));
        if (chunk.size() >= kChunkBytes) {
            if (device.write(chunk) != chunk.size())
                return -1;
            chunk.clear();
        }
    }
    if (!chunk.isEmpty() && device.write(chunk) != chunk.size())
        return -1;
    return history.size();
}
