/*
 * Picks round steps for the two axes. Time steps come from a fixed ascending table, taking the
 * first that keeps within maxTicks, and the ticks are laid on local time and converted back. Value
 * steps are searched upwards through 1, 2 and 5 times powers of ten.
 */
#include "TrendTicks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

constexpr qint64 kTimeSteps[] = {
    kSecond,     2 * kSecond, 5 * kSecond,  10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute,
    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,        2 * kHour,
    3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,     7 * kDay,     14 * kDay,
    28 * kDay,   56 * kDay,   112 * kDay,   224 * kDay,   448 * kDay,
};

// Rounds down, not towards zero, so times before the epoch work: -1 by 1000 is -1.
qint64 FloorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

TimeTicks TimeTicksFor(qint64 fromMsecs, qint64 toMsecs, int maxTicks, int utcOffsetSecs) {
    TimeTicks out;
    maxTicks = std::max(maxTicks, 2);
    const qint64 offset = qint64(utcOffsetSecs) * kSecond;
    const qint64 span = std::max<qint64>(toMsecs - fromMsecs, 1);
    // Stays in force when no step fits, so a huge span can exceed maxTicks.
    out.stepMsecs = std::end(kTimeSteps)[-1];
    for (qint64 step : kTimeSteps) {
        if (span / step + 1 <= maxTicks) {
            out.stepMsecs = step;
            break;
        }
    }
    // Whole steps of local time: the first at or after from.
    const qint64 localFrom = fromMsecs + offset;
    // The -1 and +1 keep a from already on a step: 15000 stays 15000, 12500 becomes 15000 at 5 s.
    qint64 tick = (FloorDiv(localFrom - 1, out.stepMsecs) + 1) * out.stepMsecs - offset;
    for (; tick <= toMsecs; tick += out.stepMsecs)
        out.ticks.append(tick);
    if (out.stepMsecs < kMinute)
        out.format = QStringLiteral("HH:mm:ss");
    else if (out.stepMsecs < 12 * kHour && span <= kDay)
        out.format = QStringLiteral("HH:mm");
    else
        out.format = QStringLiteral("MM-dd HH:mm");
    return out;
}

ValueStep ValueStepFor(double low, double high, int maxTicks) {
    maxTicks = std::max(maxTicks, 1);
    const double span = high - low;
    // Written negated so that NaN is refused too.
    if (!(span > 0) || !std::isfinite(span))
        return {};
    const double raw = span / maxTicks;
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    // A raw step of 7 passes 1, 2 and 5, then takes 10 from the next power.
    for (;; ++exponent) {
        const double magnitude = std::pow(10.0, exponent);
        for (int factor : {1, 2, 5}) {
            // A hair of slack: 0.3 / 3 is 0.0999... in binary.
            if (factor * magnitude >= raw * (1 - 1e-9))
                return {factor * magnitude, std::max(0, -exponent)};
        }
    }
}
