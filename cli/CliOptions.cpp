/*
 * Goes through the command line once and sorts each word into an option, the command or one of its
 * arguments. TakeMqttOptions gets a copy of the list first, and the loop runs over that copy; each
 * option's take then stores its value in CliOptions. The first mistake ends the parse, and what
 * was stored before it stays in place.
 */
#include "CliOptions.h"

#include "OptionTable.h"
#include "ValueParsers.h"

bool ParseCliOptions(const QStringList& allArguments, CliOptions& o, QString& error) {
    QStringList arguments = allArguments;
    if (!TakeMqttOptions(arguments, o.mqtt, o.commandOptions, error))
        return false;
    bool onlyArguments = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        const CliOption* shortOption =
            arg.startsWith(QStringLiteral("--")) || onlyArguments ? nullptr : FindCliOption(arg);
        // The first word that is no option is the command and later ones are its arguments, also
        // after "--", where no word is looked up as an option.
        if (onlyArguments || (!arg.startsWith(QStringLiteral("--")) && !shortOption)) {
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
        // For "--port=COM3" eq is 6 and the name is "--port". It is -1 without "=" and for a short
        // option, which is not split.
        const qsizetype eq = shortOption ? -1 : arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        const CliOption* option = shortOption ? shortOption : FindCliOption(name);
        if (!option || (!shortOption && option->name != name)) {
            error = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
        QString value;
        if (option->argument.isEmpty()) {
            if (eq >= 0) {
                error = QStringLiteral("%1 takes no value").arg(name);
                return false;
            }
        } else {
            const std::optional<QString> given =
                ValueParsers::OptionValue(arguments, i, eq, name, error);
            if (!given)
                return false;
            value = *given;
        }
        if (!option->take(value, o, error))
            return false;
        // Only a command's own options are checked against the command.
        if (!option->commands.isEmpty())
            o.commandOptions << option->name;
    }
    return true;
}
