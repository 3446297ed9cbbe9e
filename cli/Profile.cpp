/*
 * Turns a settings record into profile text and back. Parse() decodes the bytes, walks the lines
 * with the current section in hand and passes each key to takeKey(), which SetItem() shares for
 * single items laid over a record. Unappliable() sends a record's shown values through the same
 * ValueParsers, so what it reports and what a parse refuses follow one set of rules. Refusals
 * travel as strings, and an empty string means accepted.
 */
#include "Profile.h"

#include "DeviceValues.h"
#include "ShownText.h"
#include "ValueParsers.h"

#include <QStringList>

using namespace DeviceValues;

namespace Profile {

namespace {

template <typename T>
QString item(const QString& key, const std::optional<T>& v, QString (*text)(T)) {
    // An unset value gives an empty string, so its key is left out instead of being written with a
    // made-up default.
    return v ? key + QStringLiteral(" = ") + text(*v) + QLatin1Char('\n') : QString();
}

QString addressText(int a) {
    return QString::number(a);
}
// The record counts offsets in tenths: -32768 is shown as -3276.8.
QString offsetText(int16_t tenths) {
    return OffsetText(tenths);
}

} // namespace

QString Text(const ModuleSettingsRecord& s) {
    QString out = QStringLiteral("# TQM6C250 module profile (tqm6c250-cli dump; apply with "
                                 "tqm6c250-cli apply FILE)\n[module]\n");
    out += item<int>(QStringLiteral("address"), s.address, addressText);
    out += item<uint8_t>(QStringLiteral("baud"), s.baudCode, Shown::baudText);
    out += item<uint8_t>(QStringLiteral("stop"), s.stopBits, Shown::stopText);
    out += item<uint8_t>(QStringLiteral("parity"), s.parity, Shown::parityText);
    for (int i = 0; i < 6; ++i) {
        // A channel with neither value gets no header; [module] is written in any case.
        if (!s.inputType[i] && !s.offset[i])
            continue;
        out += QStringLiteral("\n[CH%1]\n").arg(i + 1);
        out += item<uint8_t>(QStringLiteral("input-type"), s.inputType[i], Shown::inputTypeText);
        out += item<int16_t>(QStringLiteral("offset"), s.offset[i], offsetText);
    }
    return out;
}

namespace {

// The profile's bytes as text; why they are none, or empty.
QString profileText(const QByteArray& bytes, QString& text) {
    // The size is checked before decoding, so an oversized input costs no conversion.
    if (bytes.size() > kMaxBytes)
        return QStringLiteral("longer than %1 bytes; not a profile").arg(kMaxBytes);
    if (bytes.contains('\0'))
        return QStringLiteral("holds NUL bytes; not a profile");
    // fromUtf8() does not fail on bad bytes but puts U+FFFD in their place, which the check below
    // looks for. A file that really contains that character is refused as well.
    text = QString::fromUtf8(bytes);
    // Editors on Windows put a byte-order mark in front.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.contains(QChar::ReplacementCharacter))
        return QStringLiteral("not UTF-8 text; not a profile");
    return QString();
}

// A section header's section, 0 for [module] and 1..6 for [CHn]; -1 with why.
int sectionOf(const QString& line, QString& why) {
    if (!line.endsWith(QLatin1Char(']'))) {
        why = QStringLiteral("a section header must end with ']'");
        return -1;
    }
    // Drops the two brackets: "[CH3]" has 5 characters, so mid(1, 3) leaves "CH3". Inner blanks
    // are trimmed, so "[ ch3 ]" names the same section.
    const QString name = line.mid(1, line.size() - 2).trimmed();
    if (name.compare(QStringLiteral("module"), Qt::CaseInsensitive) == 0)
        return 0;
    // The prefix is required besides a valid channel, so "[3]" is refused whatever short forms
    // Channel() may take.
    const Checked<int> ch = ValueParsers::Channel(name);
    if (!ch.ok() || !name.startsWith(QStringLiteral("CH"), Qt::CaseInsensitive)) {
        why = QStringLiteral("unknown section [%1] (accepted: [module], [CH1] to [CH6])").arg(name);
        return -1;
    }
    return *ch.value;
}

// One key of a section into the settings; why it is refused, or empty. A
// key given before is refused, unless it is to be replaced (--set).
QString takeKey(int section, const QString& key, const QString& value, ModuleSettingsRecord& s,
                bool replace = false) {
    // The duplicate check comes first, so a second, malformed value is reported as given twice.
    // The slot changes only once the value has passed, so a refusal leaves the earlier setting as
    // it was.
    auto take = [&key, replace](auto& slot, const auto& checked) -> QString {
        if (slot.has_value() && !replace)
            return QStringLiteral("'%1' given twice").arg(key);
        if (!checked.ok())
            return checked.error;
        slot = *checked.value;
        return QString();
    };
    if (section == 0) {
        if (key == QLatin1String("address"))
            return take(s.address, ValueParsers::StationAddress(value));
        if (key == QLatin1String("baud"))
            return take(s.baudCode, ValueParsers::BaudCode(value));
        if (key == QLatin1String("stop"))
            return take(s.stopBits, ValueParsers::StopBitsCode(value));
        if (key == QLatin1String("parity"))
            return take(s.parity, ValueParsers::ParityCode(value));
        return QStringLiteral("unknown key '%1' in [module] (accepted: address, baud, stop, "
                              "parity)")
            .arg(key);
    }
    // Sections 1 to 6 index the arrays 0 to 5. Section -1 must not get here; Parse() refuses a key
    // before any section.
    const int i = section - 1;
    if (key == QLatin1String("input-type"))
        return take(s.inputType[i], ValueParsers::InputTypeCode(value));
    if (key == QLatin1String("offset"))
        return take(s.offset[i], ValueParsers::OffsetTenths(value));
    return QStringLiteral("unknown key '%1' in [CH%2] (accepted: input-type, offset)")
        .arg(key)
        .arg(section);
}

} // namespace

Parsed Parse(const QByteArray& bytes) {
    Parsed p;
    auto fail = [&p](int line, const QString& why) {
        p = Parsed{};
        p.error = line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(why) : why;
        return p;
    };
    QString text;
    const QString notText = profileText(bytes, text);
    if (!notText.isEmpty())
        return fail(0, notText);

    // -1: no section yet, 0: [module], 1..6: [CHn]
    int section = -1;
    bool seenSection[7] = {};
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        // Trimming also removes the '\r' of Windows line ends. Comments count only at the start of
        // a line: in "baud = 9600 # slow" the value handed on is "9600 # slow".
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')))
            continue;
        QString why;
        if (line.startsWith(QLatin1Char('['))) {
            section = sectionOf(line, why);
            if (section < 0)
                return fail(lineNo, why);
            // Sections are compared by number, so [CH1] and [ch1] count as the same one.
            if (seenSection[section])
                return fail(lineNo, QStringLiteral("section %1 given twice").arg(line));
            seenSection[section] = true;
            continue;
        }
        // The first '=' divides the line; any later one belongs to the value. The key is
        // lower-cased below because takeKey() compares with lower-case names.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fail(lineNo, QStringLiteral("expected 'key = value'"));
        const QString key = line.left(eq).trimmed().toLower();
        if (section < 0)
            return fail(lineNo, QStringLiteral("'%1' before any section").arg(key));
        why = takeKey(section, key, line.mid(eq + 1).trimmed(), p.settings);
        if (!why.isEmpty())
            return fail(lineNo, why);
    }
    // Headers alone are not enough: a file with sections but no keys is refused too.
    if (p.settings.isEmpty())
        return fail(0, QStringLiteral("names no setting; not a profile"));
    return p;
}

// Each value that is set goes out as its shown text and back through the parser that a profile
// line would meet. An offset of -32768 becomes "-3276.8", which the parser refuses as outside its
// range. Unset values are skipped, and all refusals are gathered instead of stopping at the first.
QStringList Unappliable(const ModuleSettingsRecord& s) {
    QStringList refused;
    auto check = [&refused](const QString& name, const QString& text, const auto& checked) {
        if (!checked.ok())
            refused << QStringLiteral("%1 %2: %3").arg(name, text, checked.error);
    };
    if (s.address) {
        const QString text = QString::number(*s.address);
        check(QStringLiteral("address"), text, ValueParsers::StationAddress(text));
    }
    if (s.baudCode) {
        const QString text = Shown::baudText(*s.baudCode);
        check(QStringLiteral("baud"), text, ValueParsers::BaudCode(text));
    }
    if (s.stopBits) {
        const QString text = Shown::stopText(*s.stopBits);
        check(QStringLiteral("stop"), text, ValueParsers::StopBitsCode(text));
    }
    if (s.parity) {
        const QString text = Shown::parityText(*s.parity);
        check(QStringLiteral("parity"), text, ValueParsers::ParityCode(text));
    }
    for (int i = 0; i < 6; ++i) {
        if (s.inputType[i]) {
            const QString text = Shown::inputTypeText(*s.inputType[i]);
            check(QStringLiteral("CH%1 input-type").arg(i + 1), text,
                  ValueParsers::InputTypeCode(text));
        }
        if (s.offset[i]) {
            const QString text = OffsetText(*s.offset[i]);
            check(QStringLiteral("CH%1 offset").arg(i + 1), text, ValueParsers::OffsetTenths(text));
        }
    }
    return refused;
}

QString SetItem(const QString& item, ModuleSettingsRecord& s) {
    // Without '=' this is -1: left(-1) and mid(0) both return the whole item, so a bare "baud" is
    // tried as the value of the key baud.
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    const QString key = item.left(eq).trimmed().toLower();
    static const QStringList lineKeys = {QStringLiteral("address"), QStringLiteral("baud"),
                                         QStringLiteral("stop"), QStringLiteral("parity")};
    if (!lineKeys.contains(key))
        return QStringLiteral("--set: unknown key '%1' (accepted: address, baud, stop, parity)")
            .arg(key);
    // Replacing is allowed here, so the item wins over the same key from the profile file.
    return takeKey(0, key, item.mid(eq + 1).trimmed(), s, true);
}

} // namespace Profile
