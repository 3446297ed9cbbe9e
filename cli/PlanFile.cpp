/*
 * Reads a test plan from bytes into a TestPlan, or gives one message saying why it is refused.
 * Parse walks the lines once, takes the keys of [limits] itself through takeLimit, and blanks
 * those lines. What is left goes to Profile::Parse, whose settings become the other half of the
 * plan. The first refusal ends the parse, and no half-filled plan is handed out with it.
 */
#include "PlanFile.h"

#include "Profile.h"
#include "ValueParsers.h"

#include <QRegularExpression>
#include <QStringList>

namespace PlanFile {

namespace {

// Degrees with at most two decimals, kept as whole hundredths so that a limit
// compares exactly with both register resolutions.
bool hundredthsOf(const QString& text, int32_t& hundredths) {
    // Five whole digits at most keep the result within 9999999 hundredths, so neither toInt nor
    // the arithmetic below can overflow an int32_t.
    static const QRegularExpression number(
        QStringLiteral("^([+-]?)([0-9]{1,5})(?:\\.([0-9]{1,2}))?$"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return false;
    const int32_t whole = m.captured(2).toInt();
    // Padding on the right gives the digits their place value: "5" becomes "50", so 20.5 is 2050,
    // while 20.05 stays 2005. No fraction becomes "00".
    const QString fraction = m.captured(3).leftJustified(2, QLatin1Char('0'));
    const int32_t value = whole * 100 + fraction.toInt();
    // The sign is kept apart from the whole part, since "-0" as a number would lose it: "-0.5"
    // gives -50.
    hundredths = m.captured(1) == QLatin1String("-") ? -value : value;
    return true;
}

// "LOW..HIGH"; the refusal in error.
std::optional<Limit> limitOf(const QString& key, const QString& value, QString& error) {
    const QStringList ends = value.split(QStringLiteral(".."));
    Limit limit;
    // The size is tested first because at(1) needs two pieces. A text such as "20...30" splits
    // into "20" and ".30", and the second is refused for lack of a leading digit.
    const bool numbers = ends.size() == 2 &&
                         hundredthsOf(ends.at(0).trimmed(), limit.lowHundredths) &&
                         hundredthsOf(ends.at(1).trimmed(), limit.highHundredths);
    if (!numbers) {
        error = QStringLiteral("%1 = '%2' is not LOW..HIGH in degrees with at most two decimals, "
                               "e.g. 20.0..30.0")
                    .arg(key, value);
        return std::nullopt;
    }
    // Equal ends are accepted and allow exactly one value, as both ends are inclusive.
    if (limit.lowHundredths > limit.highHundredths) {
        error = QStringLiteral("%1 = %2: the low end is above the high end").arg(key, value);
        return std::nullopt;
    }
    limit.text = QStringLiteral("%1..%2").arg(ends.at(0).trimmed(), ends.at(1).trimmed());
    return limit;
}

// Decimal allows five digits, so 70000 has to be caught by the comparison. Hex is held to four
// digits, which cannot exceed 0xFFFF: "0x1234" gives 4660.
std::optional<uint16_t> idOf(const QString& value) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,5}$"));
    static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9A-Fa-f]{1,4})$"));
    if (decimal.match(value).hasMatch()) {
        const int n = value.toInt();
        return n <= 0xFFFF ? std::optional<uint16_t>(static_cast<uint16_t>(n)) : std::nullopt;
    }
    const auto m = hex.match(value);
    if (m.hasMatch())
        return static_cast<uint16_t>(m.captured(1).toUInt(nullptr, 16));
    return std::nullopt;
}

// One "key = value" line of [limits] into the plan; the refusal, or empty.
QString takeLimit(const QString& line, TestPlan& plan) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return QStringLiteral("expected 'key = value'");
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) {
        if (plan.id)
            return QStringLiteral("'id' given twice");
        plan.id = idOf(value);
        return plan.id ? QString()
                       : QStringLiteral("id = '%1' is not a module ID (0 to 65535, or 0x0000 to "
                                        "0xFFFF)")
                             .arg(value);
    }
    static const QRegularExpression channelKey(QStringLiteral("^[Cc][Hh][1-6]$"));
    if (!channelKey.match(key).hasMatch())
        return QStringLiteral("unknown key '%1' in [limits] (accepted: id, CH1 to CH6)").arg(key);
    // The pattern above has admitted only CH1 to CH6, so the value is read without asking ok().
    // Channels count from 1 and the array from 0: CH3 goes to limits[2].
    const int i = *ValueParsers::Channel(key).value - 1;
    const QString name = key.toUpper();
    if (plan.limits[i])
        return QStringLiteral("'%1' given twice").arg(name);
    // limitOf leaves error untouched on success, so an empty string goes back to the caller as
    // acceptance.
    QString error;
    plan.limits[i] = limitOf(name, value, error);
    return error;
}

// Spaces inside the brackets and any letter case are accepted, as in "[ Limits ]". The line must
// already be trimmed.
bool isLimitsHeader(const QString& line) {
    return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) &&
           line.mid(1, line.size() - 2)
                   .trimmed()
                   .compare(QLatin1String("limits"), Qt::CaseInsensitive) == 0;
}

bool isCommentOrBlank(const QString& line) {
    return line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'));
}

} // namespace

qsizetype MaxBytes() {
    return Profile::kMaxBytes;
}

Parsed Parse(const QByteArray& bytes) {
    Parsed p;
    auto fail = [&p](int line, const QString& why) {
        p = Parsed{};
        p.error = line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(why) : why;
        return p;
    };
    if (bytes.size() > MaxBytes())
        return fail(0, QStringLiteral("longer than %1 bytes; not a plan").arg(MaxBytes()));
    if (bytes.contains('\0'))
        return fail(0, QStringLiteral("holds NUL bytes; not a plan"));
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left in place would stick to the first line, and a [limits] header there
    // would no longer begin with '['.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // fromUtf8 does not fail on bad bytes but puts this character in their place, so finding it
    // reveals them. A file that really contains the character is refused as well.
    if (text.contains(QChar::ReplacementCharacter))
        return fail(0, QStringLiteral("not UTF-8 text; not a plan"));

    // [limits] is read here; every other line goes to the profile reader at
    // its own line number (the lines of [limits] left blank for it).
    QStringList profileLines = text.split(QLatin1Char('\n'));
    bool inLimits = false;
    bool seenLimits = false;
    bool profileKeys = false;
    for (int n = 0; n < profileLines.size(); ++n) {
        const QString line = profileLines.at(n).trimmed();
        if (isCommentOrBlank(line))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other section header ends [limits], and its lines go to the profile reader
            // again.
            inLimits = isLimitsHeader(line);
            if (inLimits && seenLimits)
                return fail(n + 1, QStringLiteral("section [limits] given twice"));
            seenLimits = seenLimits || inLimits;
        } else if (!inLimits) {
            profileKeys = true;
        }
        if (!inLimits)
            continue;
        if (!line.startsWith(QLatin1Char('['))) {
            const QString refused = takeLimit(line, p.plan);
            if (!refused.isEmpty())
                return fail(n + 1, refused);
        }
        // Cleared, not removed: the line count stays the same, so a line number in the profile
        // reader's message fits the plan file.
        profileLines[n].clear();
    }

    const Profile::Parsed profile = Profile::Parse(profileLines.join(QLatin1Char('\n')).toUtf8());
    // A plan of limits alone has no profile part, which the profile reader
    // refuses as naming nothing; its sections are still checked by it.
    const bool onlyEmpty = !profileKeys && profile.error == Profile::Parse(QByteArray()).error;
    // The profile reader's refusal of an empty profile is let through only if no key stood outside
    // [limits]; any other error still refuses the plan.
    if (!profile.ok() && !onlyEmpty)
        return fail(0, profile.error);
    p.plan.settings = profile.settings;
    // Catches a file without a single key, such as a bare [limits] header.
    if (p.plan.isEmpty())
        return fail(0, QStringLiteral("names no check; not a plan"));
    return p;
}

} // namespace PlanFile
