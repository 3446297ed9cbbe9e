#include "CliOptions.h"

#include "DeviceValues.h"
#include "ValueParsers.h"

#include <QRegularExpression>

namespace {

const QStringList kValueOptions = {
    QStringLiteral("--port"),      QStringLiteral("--baud"),      QStringLiteral("--parity"),
    QStringLiteral("--stop"),      QStringLiteral("--address"),   QStringLiteral("--timeout"),
    QStringLiteral("--retries"),   QStringLiteral("--interval"),  QStringLiteral("--count"),
    QStringLiteral("--output"),    QStringLiteral("--addresses"), QStringLiteral("--bauds"),
    QStringLiteral("--parities"),  QStringLiteral("--report"),    QStringLiteral("--set"),
    QStringLiteral("--reference"), QStringLiteral("--samples")};

bool checkedInto(const Checked<int>& c, int& into, QString& error) {
    if (!c.ok()) {
        error = c.error;
        return false;
    }
    into = *c.value;
    return true;
}

bool applyValueOption(const QString& name, const QString& value, CliOptions& o, QString& error) {
    using namespace ValueParsers;
    if (name == QLatin1String("--port")) {
        if (value.isEmpty()) {
            error = QStringLiteral("--port needs COMn or a device path");
            return false;
        }
        o.port = value;
        return true;
    }
    if (name == QLatin1String("--baud")) {
        const Checked<int> c = BaudRate(value);
        if (!c.ok()) {
            error = QStringLiteral("--baud: ") + c.error;
            return false;
        }
        o.line.baud = *c.value;
        return true;
    }
    if (name == QLatin1String("--parity")) {
        const Checked<uint8_t> c = ParityCode(value);
        if (!c.ok()) {
            error = QStringLiteral("--parity: ") + c.error;
            return false;
        }
        o.line.parity = ParityLetter(*c.value);
        return true;
    }
    if (name == QLatin1String("--stop")) {
        if (value != QLatin1String("1") && value != QLatin1String("2")) {
            error = QStringLiteral("--stop: '%1' is not accepted (accepted: 1, 2)").arg(value);
            return false;
        }
        o.line.stopBits = value.toInt();
        return true;
    }
    if (name == QLatin1String("--address")) {
        const Checked<QList<int>> c = StationList(value);
        if (!c.ok()) {
            error = c.error;
            return false;
        }
        o.stations = *c.value;
        o.station = o.stations.first();
        return true;
    }
    if (name == QLatin1String("--report")) {
        if (value.isEmpty()) {
            error = QStringLiteral("--report needs a file name");
            return false;
        }
        o.report = value;
        return true;
    }
    if (name == QLatin1String("--set")) {
        if (!value.contains(QLatin1Char('='))) {
            error = QStringLiteral("--set wants KEY=VALUE, e.g. address=5 or baud=19200");
            return false;
        }
        o.sets << value;
        return true;
    }
    if (name == QLatin1String("--reference")) {
        const Checked<double> c = ReferenceDegrees(value);
        if (!c.ok()) {
            error = c.error;
            return false;
        }
        o.reference = *c.value;
        return true;
    }
    if (name == QLatin1String("--samples"))
        return checkedInto(WholeNumber(value, 1, 1000, QStringLiteral("--samples")), o.samples,
                           error);
    if (name == QLatin1String("--timeout"))
        return checkedInto(WholeNumber(value, 1, 60000, QStringLiteral("--timeout (ms)")),
                           o.line.timeoutMs, error);
    if (name == QLatin1String("--retries"))
        return checkedInto(WholeNumber(value, 0, 10, QStringLiteral("--retries")), o.line.retries,
                           error);
    if (name == QLatin1String("--interval"))
        return checkedInto(WholeNumber(value, 0, 86400000, QStringLiteral("--interval (ms)")),
                           o.intervalMs, error);
    if (name == QLatin1String("--count")) {
        int n = 0;
        if (!checkedInto(WholeNumber(value, 1, 999999999, QStringLiteral("--count")), n, error))
            return false;
        o.count = n;
        return true;
    }
    if (name == QLatin1String("--output")) {
        if (value.isEmpty()) {
            error = QStringLiteral("--output needs a file name");
            return false;
        }
        o.output = value;
        return true;
    }
    if (name == QLatin1String("--addresses")) {
        static const QRegularExpression range(QStringLiteral("^([0-9]+)(?:-([0-9]+))?$"));
        const auto m = range.match(value);
        if (!m.hasMatch()) {
            error = QStringLiteral("--addresses: '%1' is not a range A-B within 0~254").arg(value);
            return false;
        }
        const QString last = m.captured(2).isEmpty() ? m.captured(1) : m.captured(2);
        if (!checkedInto(LineStation(m.captured(1)), o.firstAddress, error) ||
            !checkedInto(LineStation(last), o.lastAddress, error))
            return false;
        if (o.firstAddress > o.lastAddress) {
            error = QStringLiteral("--addresses: %1 is above %2")
                        .arg(o.firstAddress)
                        .arg(o.lastAddress);
            return false;
        }
        return true;
    }
    if (name == QLatin1String("--bauds")) {
        o.bauds.clear();
        if (value == QLatin1String("all")) {
            o.bauds = DeviceValues::SettableBaudRates();
            return true;
        }
        for (const QString& piece : value.split(QLatin1Char(','))) {
            const Checked<int> c = BaudRate(piece.trimmed());
            if (!c.ok()) {
                error = QStringLiteral("--bauds: ") + c.error;
                return false;
            }
            o.bauds << *c.value;
        }
        return true;
    }
    if (name == QLatin1String("--parities")) {
        o.parities.clear();
        const QString list =
            value == QLatin1String("all") ? QStringLiteral("none,odd,even") : value;
        for (const QString& piece : list.split(QLatin1Char(','))) {
            const Checked<uint8_t> c = ParityCode(piece.trimmed());
            if (!c.ok()) {
                error = QStringLiteral("--parities: ") + c.error;
                return false;
            }
            o.parities << ParityLetter(*c.value);
        }
        return true;
    }
    error = QStringLiteral("unknown option %1").arg(name);
    return false;
}

} // namespace

bool ParseCliOptions(const QStringList& allArguments, CliOptions& o, QString& error) {
    QStringList arguments = allArguments;
    if (!TakeMqttOptions(arguments, o.mqtt, o.commandOptions, error) ||
        !TakeCertificateOptions(arguments, o.certificate, o.commandOptions, error))
        return false;
    bool onlyArguments = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (onlyArguments || !arg.startsWith(QStringLiteral("--"))) {
            // A negative offset ("-1.5") is an argument, not an option.
            if (o.command.isEmpty())
                o.command = arg;
            else
                o.arguments << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyArguments = true;
            continue;
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        if (name == QLatin1String("--help") || name == QLatin1String("--version") ||
            name == QLatin1String("--json") || name == QLatin1String("--hundredths") ||
            name == QLatin1String("--strict") || name == QLatin1String("--wait")) {
            if (eq >= 0) {
                error = QStringLiteral("%1 takes no value").arg(name);
                return false;
            }
            if (name == QLatin1String("--help"))
                o.help = true;
            else if (name == QLatin1String("--version"))
                o.version = true;
            else if (name == QLatin1String("--json"))
                o.json = true;
            else {
                if (name == QLatin1String("--hundredths"))
                    o.hundredths = true;
                else if (name == QLatin1String("--strict"))
                    o.strict = true;
                else
                    o.wait = true;
                o.commandOptions << name;
            }
            continue;
        }
        if (!kValueOptions.contains(name)) {
            error = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
        const std::optional<QString> value =
            ValueParsers::OptionValue(arguments, i, eq, name, error);
        if (!value)
            return false;
        if (!applyValueOption(name, *value, o, error))
            return false;
        static const QStringList lineOptions = {
            QStringLiteral("--port"),   QStringLiteral("--baud"),    QStringLiteral("--parity"),
            QStringLiteral("--stop"),   QStringLiteral("--address"), QStringLiteral("--timeout"),
            QStringLiteral("--retries")};
        if (!lineOptions.contains(name))
            o.commandOptions << name;
    }
    return true;
}
