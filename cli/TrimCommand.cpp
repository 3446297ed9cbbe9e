// A guided offset trim: the channel is read against a reference the user holds
// it at, and the offset that brings the module's reading there is written.
// The module adds its offset (signed tenths) to what it measures, so the
// offset to write is the one it holds plus the reference less the mean read.

#include "CommandSupport.h"
#include "ValueParsers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace DeviceValues;

// Checks the command line without touching the module; after a usage message the result is empty.
// For "all" the plan's channel is left as it starts out, and TrimRun takes a zero there to mean
// every channel.
std::optional<TrimPlan> PlanTrim(const CliOptions& o, const Console& console) {
    if (o.arguments.size() != 1) {
        Usage(console, QStringLiteral("trim takes a channel 1~6 or all"));
        return std::nullopt;
    }
    TrimPlan plan;
    if (o.arguments.at(0) != QLatin1String("all")) {
        const Checked<int> ch = ValueParsers::Channel(o.arguments.at(0));
        if (!ch.ok()) {
            Usage(console, ch.error + QStringLiteral(" or all"));
            return std::nullopt;
        }
        plan.channel = *ch.value;
    }
    if (!o.reference) {
        Usage(console,
              QStringLiteral("trim needs --reference T, the temperature the sensor is at"));
        return std::nullopt;
    }
    plan.reference = *o.reference;
    plan.samples = o.samples;
    // May stay unset; checkLeft() then works out a tolerance from the scatter of the samples.
    plan.tolerance = o.tolerance;
    return plan;
}

namespace {

// The mean of each channel over N reads in hundredths; a broken sensor in
// any of them marks its channel.
struct Means {
    // The vectors here are indexed by position in the list of channels asked for, not by channel
    // number: when only channel 4 is trimmed, its mean is at index 0. Where broken is set, the
    // mean lacks the broken samples' shares and must not be used.
    QVector<double> degrees;
    QVector<bool> broken;
    QVector<double> lowest;
    QVector<double> highest;
    // How far the samples of a channel spread, highest less lowest.
    double spread(qsizetype i) const { return highest.at(i) - lowest.at(i); }
};

// Takes samples reads one after another and gives up at the first that fails, leaving the value
// half filled. samples has to be at least 1, or the means stay at their starting 0.
MasterResult<Means> readMeans(Session& s, const QVector<int>& channels, int samples) {
    MasterResult<Means> r;
    r.value.degrees.fill(0.0, channels.size());
    r.value.broken.fill(false, channels.size());
    // The extremes start at the far ends of double, so the first sound sample replaces both. A
    // channel without one keeps these values, which is why broken is looked at before spread() is
    // used.
    r.value.lowest.fill(std::numeric_limits<double>::max(), channels.size());
    r.value.highest.fill(std::numeric_limits<double>::lowest(), channels.size());
    // A single channel is read alone and comes back at index 0. Several are read together by
    // asking for channel 0, and each is then picked by number: channel 3 is at index 2.
    const int one = channels.size() == 1 ? channels.first() : 0;
    for (int n = 0; n < samples; ++n) {
        const auto read = s.module().readTemperatures(one, true);
        if (!read.ok()) {
            r.error = read.error;
            return r;
        }
        for (qsizetype i = 0; i < channels.size(); ++i) {
            const Temperature& t = read.value.at(one ? 0 : channels.at(i) - 1);
            if (t.broken) {
                r.value.broken[i] = true;
                continue;
            }
            // Each sample adds its share, so the sum is already the mean after the last read:
            // 20.0, 20.2 and 20.1 give 20.1.
            r.value.degrees[i] += t.degrees() / samples;
            r.value.lowest[i] = std::min(r.value.lowest[i], t.degrees());
            r.value.highest[i] = std::max(r.value.highest[i], t.degrees());
        }
    }
    return r;
}

QString signedText(double degrees) {
    return (degrees >= 0 ? QStringLiteral("+") : QString()) + QString::number(degrees, 'f', 2);
}

// For the values put in the record and the JSON output only; the comparisons with the tolerance
// use the unrounded ones.
double roundedHundredths(double degrees) {
    return std::round(degrees * 100.0) / 100.0;
}

} // namespace

namespace {

// One trim on the open line: as found, the offsets written and read back, as left.
class TrimRun {
public:
    // Keeps references to the session and the plan, so both have to outlive the run. The channel
    // list fixed here gives the order for all the vectors indexed by position.
    TrimRun(Session& s, const TrimPlan& plan) : s_(s), plan_(plan), console_(s.console()) {
        if (plan.channel)
            channels_ << plan.channel;
        else
            for (int ch = kFirstChannel; ch <= kLastChannel; ++ch)
                channels_ << ch;
        // Starts with no offset to write for any channel; planChannel() fills in those that can be
        // trimmed.
        toWrite_.resize(channels_.size());
        entry_ = s.reportHeader();
        entry_.insert(QStringLiteral("reference"), plan.reference);
        entry_.insert(QStringLiteral("samples"), plan.samples);
    }

    int run();

private:
    QString nameOf(qsizetype i) const { return QStringLiteral("CH%1").arg(channels_.at(i)); }
    // The offset as it was before the trim: offsets_ is read once and not refreshed after the
    // writes, so the later checks can work out how far the offset was changed. With all channels,
    // channel 5 is at index 4.
    int16_t heldOffset(qsizetype i) const {
        return offsets_.value.at(plan_.channel ? 0 : channels_.at(i) - 1);
    }
    // The record, when --report names one; the run's status.
    int finish(int result);
    // What to write on each channel; one that cannot be trimmed keeps its offset.
    void planChannel(qsizetype i);
    // The writes, each read back; a failed request's status, or Ok.
    int writeOffsets();
    int writeOffset(qsizetype i, QJsonArray& writes);
    void tellLeft(const Means& left);
    // The as-left check of one trimmed channel: its line's ending, and a
    // mismatch named in problems_.
    QString checkLeft(qsizetype i, const Means& left, QJsonObject& c);

    Session& s_;
    const TrimPlan& plan_;
    const Console& console_;
    QVector<int> channels_;
    QJsonObject entry_;
    MasterResult<QVector<int16_t>> offsets_;
    MasterResult<Means> found_;
    // Empty for a channel that was refused, and emptied again when the module did not keep what
    // was written. tellLeft() judges only the channels that still have a value.
    QVector<std::optional<int16_t>> toWrite_;
    QJsonObject perChannel_;
    QStringList problems_; // what refused or failed a channel, for the record
    // The worst refusal or mismatch so far. These let the run go on; a failed request ends it with
    // a status of its own.
    int status_ = ExitCode::Ok;
};

// run() leaves through here on failure as well as success, so a run cut short is recorded with
// what it had gathered. The status record() gives back replaces the one passed in.
int TrimRun::finish(int result) {
    if (s_.recording()) {
        if (!perChannel_.isEmpty())
            entry_.insert(QStringLiteral("channels"), perChannel_);
        result = s_.record(entry_, result, problems_.join(QStringLiteral("; ")));
    }
    return result;
}

void TrimRun::planChannel(qsizetype i) {
    const QString name = nameOf(i);
    const int16_t held = heldOffset(i);
    QJsonObject c{{QStringLiteral("offsetBefore"), held / 10.0}};
    if (found_.value.broken.at(i)) {
        console_.error(QStringLiteral("trim %1: broken sensor; not trimmed").arg(name));
        problems_ << QStringLiteral("%1: broken sensor").arg(name);
        c.insert(QStringLiteral("refused"), QStringLiteral("broken sensor"));
        // Refusing one channel does not stop the others; the run only ends with a worse status.
        status_ = WorseStatus(status_, ExitCode::Range);
        perChannel_.insert(name, c);
        return;
    }
    // Example: with 5 tenths held and 20.37 read against 20.00, the difference of -3.7 tenths
    // rounds to -4, so 1 tenth is needed. The reading should then fall by 0.4 to 19.97.
    const double asFound = found_.value.degrees.at(i);
    c.insert(QStringLiteral("asFound"), roundedHundredths(asFound));
    // To the module's step of 0.1 degree, halves to even (lrint in the
    // default rounding mode).
    const long needed = held + std::lrint((plan_.reference - asFound) * 10.0);
    // Tested on the long, before it is narrowed to int16_t below, so an offset too large is
    // refused and not wrapped. It is not cut to the limit either; the limits themselves may be
    // written.
    if (needed < kOffsetMinTenths || needed > kOffsetMaxTenths) {
        const QString why =
            QStringLiteral("needs an offset of %1 (reads %2, reference %3), beyond the "
                           "module's %4; not written")
                .arg(QString::number(needed / 10.0, 'f', 1), QString::number(asFound, 'f', 2),
                     QString::number(plan_.reference, 'f', 2), OffsetRangeText());
        console_.error(QStringLiteral("trim %1: %2").arg(name, why));
        problems_ << QStringLiteral("%1: %2").arg(name, why);
        c.insert(QStringLiteral("refused"), why);
        status_ = WorseStatus(status_, ExitCode::Range);
    } else {
        toWrite_[i] = static_cast<int16_t>(needed);
    }
    perChannel_.insert(name, c);
}

// Gives a status other than Ok only when a request fails. An offset the module did not keep is
// noted in status_ and problems_ and Ok is returned, so that the next channel still gets its turn.
// The channel must have a value in toWrite_.
int TrimRun::writeOffset(qsizetype i, QJsonArray& writes) {
    const QString name = nameOf(i);
    const uint16_t reg = OffsetRegister(channels_.at(i));
    // A negative offset goes out as two's complement: -15 tenths becomes 0xFFF1, and
    // OffsetTenthsFromRegister() turns the value read back into signed tenths.
    const uint16_t value = static_cast<uint16_t>(*toWrite_.at(i));
    QJsonObject w{{QStringLiteral("item"), name + QStringLiteral(" offset")},
                  {QStringLiteral("value"), OffsetText(*toWrite_.at(i))}};
    const MasterError e = s_.master().writeRegister(reg, value);
    if (!e.ok()) {
        const int failed = s_.fail(QStringLiteral("trim %1: write offset").arg(name), e);
        w.insert(QStringLiteral("error"), s_.lastFailure());
        writes.append(w);
        return failed;
    }
    // An accepted write does not prove the value was kept, so the register is read again and
    // compared.
    const auto held = s_.module().readRegister(reg);
    if (!held.ok()) {
        const int failed =
            s_.fail(QStringLiteral("trim %1: read back offset").arg(name), held.error);
        w.insert(QStringLiteral("error"), s_.lastFailure());
        writes.append(w);
        return failed;
    }
    w.insert(QStringLiteral("readBack"), OffsetText(OffsetTenthsFromRegister(held.value)));
    writes.append(w);
    if (!HoldsWritten(reg, held.value, value)) {
        const QString why =
            QStringLiteral("wrote offset %1, the module holds %2")
                .arg(OffsetText(*toWrite_.at(i)), OffsetText(OffsetTenthsFromRegister(held.value)));
        console_.error(QStringLiteral("trim %1: %2").arg(name, why));
        problems_ << QStringLiteral("%1: %2").arg(name, why);
        status_ = WorseStatus(status_, ExitCode::Mismatch);
        // Without a value the channel is told as "not trimmed" and skips the as-left check, which
        // would compare against an offset the module does not hold.
        toWrite_[i].reset();
    }
    return ExitCode::Ok;
}

// Stops at the first failed request. Offsets written before it stay in the module, and the list
// put in the record shows them along with the failed one.
int TrimRun::writeOffsets() {
    QJsonArray writes;
    int failed = ExitCode::Ok;
    for (qsizetype i = 0; i < channels_.size() && failed == ExitCode::Ok; ++i) {
        if (toWrite_.at(i))
            failed = writeOffset(i, writes);
    }
    entry_.insert(QStringLiteral("writes"), writes);
    return failed;
}

void TrimRun::tellLeft(const Means& left) {
    QStringList lines;
    for (qsizetype i = 0; i < channels_.size(); ++i) {
        const QString name = nameOf(i);
        // This is a copy of the channel's entry, so the additions made here and in checkLeft()
        // count only once it is inserted again below.
        QJsonObject c = perChannel_.value(name).toObject();
        if (!toWrite_.at(i)) {
            lines << QStringLiteral("%1: %2").arg(
                name, c.value(QStringLiteral("refused")).toString(QStringLiteral("not trimmed")));
            continue;
        }
        const double asLeft = left.degrees.at(i);
        const double error = asLeft - plan_.reference;
        c.insert(QStringLiteral("offsetWritten"), *toWrite_.at(i) / 10.0);
        const QString check = checkLeft(i, left, c);
        perChannel_.insert(name, c);
        lines << QStringLiteral("%1: as found %2 (offset %3), offset written %4, as left %5, "
                                "error %6%7")
                     .arg(name,
                          QString::number(c.value(QStringLiteral("asFound")).toDouble(), 'f', 2),
                          OffsetText(heldOffset(i)), OffsetText(*toWrite_.at(i)),
                          QString::number(asLeft, 'f', 2), signedText(error), check);
    }
    // The JSON form prints the entries of all channels, refused ones included with their reason;
    // the text form prints one line for each.
    if (console_.json()) {
        Report report;
        report.add(QStringLiteral("reference"), plan_.reference, QString());
        report.add(QStringLiteral("trim"), perChannel_, QString());
        report.print(console_);
    } else {
        for (const QString& line : lines)
            console_.line(line);
    }
}

QString TrimRun::checkLeft(qsizetype i, const Means& left, QJsonObject& c) {
    const QString name = nameOf(i);
    if (left.broken.at(i)) {
        c.insert(QStringLiteral("asLeft"), QJsonValue());
        problems_ << QStringLiteral("%1: broken sensor after the offset").arg(name);
        status_ = WorseStatus(status_, ExitCode::Mismatch);
        return QStringLiteral("; broken sensor");
    }
    const double asLeft = left.degrees.at(i);
    // When the plan has no tolerance, the limit is 0.05, half the module's step and so the most
    // that rounding can leave, plus the wider of the two spreads: 0.03 before and 0.08 after give
    // 0.13.
    const double error = asLeft - plan_.reference;
    // The samples' own scatter is no error of the trim.
    const double tolerance = plan_.tolerance
                                 ? *plan_.tolerance
                                 : 0.05 + std::max(found_.value.spread(i), left.spread(i));
    c.insert(QStringLiteral("asLeft"), roundedHundredths(asLeft));
    c.insert(QStringLiteral("error"), roundedHundredths(error));
    c.insert(QStringLiteral("tolerance"), roundedHundredths(tolerance));
    const QString stated =
        QStringLiteral(" (tolerance %1)").arg(QString::number(tolerance, 'f', 2));
    // The tiny margin keeps an error equal to the tolerance from failing through floating-point
    // rounding.
    if (std::fabs(error) <= tolerance + 1e-9)
        return stated;
    // The offset moves the reading by its change; a reading that stayed put
    // means the module holds the offset but does not apply it.
    const double change = (*toWrite_.at(i) - heldOffset(i)) / 10.0;
    const double moved = asLeft - found_.value.degrees.at(i);
    // Either text is a mismatch; the choice only names the likelier cause. With a change of +2.0
    // and a reading moved by +0.1, less than half arrived, so the offset is said to have no
    // effect. A change within the tolerance could not be told from scatter and gets the plain
    // text.
    const QString why =
        std::fabs(change) > tolerance && std::fabs(moved) < std::fabs(change) / 2
            ? QStringLiteral("the offset has no effect on %1 (it moved the reading by %2, not %3)")
                  .arg(name, signedText(moved), signedText(change))
            : QStringLiteral("%1 is left %2 from the reference, beyond the tolerance %3")
                  .arg(name, signedText(error), QString::number(tolerance, 'f', 2));
    console_.error(QStringLiteral("trim %1: %2").arg(name, why));
    problems_ << why;
    c.insert(QStringLiteral("mismatch"), why);
    status_ = WorseStatus(status_, ExitCode::Mismatch);
    return stated + QStringLiteral(": mismatch");
}

// The order matters: the held offsets and the as-found means are both taken before anything is
// written, since each new offset is worked out from the two together.
int TrimRun::run() {
    if (s_.recording()) {
        // The ID is only for the record, so a failed read leaves it out and the trim goes on.
        const auto id = s_.module().readId();
        if (id.ok())
            entry_.insert(QStringLiteral("id"), id.value);
    }
    offsets_ = s_.module().readOffsets(plan_.channel);
    if (!offsets_.ok())
        return finish(s_.fail(QStringLiteral("trim: read offset"), offsets_.error));
    found_ = readMeans(s_, channels_, plan_.samples);
    if (!found_.ok())
        return finish(s_.fail(QStringLiteral("trim: read temp"), found_.error));
    // Every channel is planned before the first write.
    for (qsizetype i = 0; i < channels_.size(); ++i)
        planChannel(i);
    const int written = writeOffsets();
    // The as-left check is skipped here, as the tolerances mean nothing for a trim that stopped
    // halfway.
    if (written != ExitCode::Ok)
        return finish(written);
    // As left: read again and tell the error left over.
    const auto left = readMeans(s_, channels_, plan_.samples);
    if (!left.ok())
        return finish(s_.fail(QStringLiteral("trim: read temp after the offset"), left.error));
    tellLeft(left.value);
    // Still not Ok when some channels were refused or mismatched while others were trimmed well.
    return finish(status_);
}

} // namespace

int RunTrim(Session& s, const TrimPlan& plan) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    // Made only once the line is open; run() starts sending requests right away.
    TrimRun trim(s, plan);
    return trim.run();
}
