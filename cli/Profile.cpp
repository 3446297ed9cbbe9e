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
    return v ? key + QStringLiteral(" = ") + text(*v) + QLatin1Char('\n') : QString();
}

QString addressText(int a) {
    return QString::number(a);
}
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
        if (!s.inputType[i] && !s.offset[i])
            continue;
        out += QStringLiteral("\n[CH%1]\n").arg(i + 1);
        out += item<uint8_t>(QStringLiteral("input-type"), s.inputType[i], Shown::inputTypeText);
        out += item<int16_t>(QStringLiteral("offset"), s.offset[i], offsetText);
    }
    return out;
}

Parsed Parse(const QByteArray& bytes) {
    Parsed p;
    auto fail = [&p](int line, const QString& why) {
        p = Parsed{};
        p.error = line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(why) : why;
        return p;
    };
    if (bytes.size() > kMaxBytes)
        return fail(0, QStringLiteral("longer than %1 bytes; not a profile").arg(kMaxBytes));
    if (bytes.contains('\0'))
        return fail(0, QStringLiteral("holds NUL bytes; not a profile"));
    QString text = QString::fromUtf8(bytes);
    // Editors on Windows put a byte-order mark in front.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.contains(QChar::ReplacementCharacter))
        return fail(0, QStringLiteral("not UTF-8 text; not a profile"));

    // -1: no section yet, 0: [module], 1..6: [CHn]
    int section = -1;
    bool seenSection[7] = {};
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fail(lineNo, QStringLiteral("a section header must end with ']'"));
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (name.compare(QStringLiteral("module"), Qt::CaseInsensitive) == 0) {
                section = 0;
            } else {
                const Checked<int> ch = ValueParsers::Channel(name);
                if (!ch.ok() || !name.startsWith(QStringLiteral("CH"), Qt::CaseInsensitive))
                    return fail(lineNo, QStringLiteral("unknown section [%1] (accepted: [module], "
                                                       "[CH1] to [CH6])")
                                            .arg(name));
                section = *ch.value;
            }
            if (seenSection[section])
                return fail(lineNo, QStringLiteral("section [%1] given twice").arg(name));
            seenSection[section] = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fail(lineNo, QStringLiteral("expected 'key = value'"));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (section < 0)
            return fail(lineNo, QStringLiteral("'%1' before any section").arg(key));

        auto take = [&](auto& slot, const auto& checked) -> bool {
            if (slot.has_value()) {
                fail(lineNo, QStringLiteral("'%1' given twice").arg(key));
                return false;
            }
            if (!checked.ok()) {
                fail(lineNo, checked.error);
                return false;
            }
            slot = *checked.value;
            return true;
        };
        bool ok = false;
        if (section == 0) {
            if (key == QLatin1String("address"))
                ok = take(p.settings.address, ValueParsers::StationAddress(value));
            else if (key == QLatin1String("baud"))
                ok = take(p.settings.baudCode, ValueParsers::BaudCode(value));
            else if (key == QLatin1String("stop"))
                ok = take(p.settings.stopBits, ValueParsers::StopBitsCode(value));
            else if (key == QLatin1String("parity"))
                ok = take(p.settings.parity, ValueParsers::ParityCode(value));
            else
                return fail(lineNo, QStringLiteral("unknown key '%1' in [module] (accepted: "
                                                   "address, baud, stop, parity)")
                                        .arg(key));
        } else {
            const int i = section - 1;
            if (key == QLatin1String("input-type"))
                ok = take(p.settings.inputType[i], ValueParsers::InputTypeCode(value));
            else if (key == QLatin1String("offset"))
                ok = take(p.settings.offset[i], ValueParsers::OffsetTenths(value));
            else
                return fail(lineNo, QStringLiteral("unknown key '%1' in [CH%2] (accepted: "
                                                   "input-type, offset)")
                                        .arg(key)
                                        .arg(section));
        }
        if (!ok)
            return p;
    }
    if (p.settings.isEmpty())
        return fail(0, QStringLiteral("names no setting; not a profile"));
    return p;
}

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
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    const QString key = item.left(eq).trimmed().toLower();
    const QString value = item.mid(eq + 1).trimmed();
    auto take = [](auto& slot, const auto& checked) -> QString {
        if (!checked.ok())
            return checked.error;
        slot = *checked.value;
        return QString();
    };
    if (key == QLatin1String("address"))
        return take(s.address, ValueParsers::StationAddress(value));
    if (key == QLatin1String("baud"))
        return take(s.baudCode, ValueParsers::BaudCode(value));
    if (key == QLatin1String("stop"))
        return take(s.stopBits, ValueParsers::StopBitsCode(value));
    if (key == QLatin1String("parity"))
        return take(s.parity, ValueParsers::ParityCode(value));
    return QStringLiteral("--set: unknown key '%1' (accepted: address, baud, stop, parity)")
        .arg(key);
}

} // namespace Profile
