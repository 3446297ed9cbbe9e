/*
 * Supplies the option table's rows for broker options of the watch command: name, value
 * placeholder and help text. TakeMqttOptions recognises options by the lists in MqttOptions.cpp,
 * not by these rows, so a row added here does not make it accept a new option.
 */
#include "MqttOptions.h"
#include "OptionTable.h"

QList<CliOption> MqttOptionRows() {
    const QStringList watch{QStringLiteral("watch")};
    // The limits quoted in the texts are enforced in applyValue, such as 0 or 1 for --qos and
    // 1000000 for --queue, so both places must change together.
    return {
        {"--mqtt",
         {},
         "URL",
         watch,
         "each sample also to an MQTT broker: mqtt://HOST[:PORT]\n"
         "or mqtts://HOST[:PORT] (TLS); see MQTT below",
         nullptr},
        {"--topic", {}, "PREFIX", watch, "default tqm6c250/<port name>", nullptr},
        {"--qos", {}, "0|1", watch, "default 1 (at least once)", nullptr},
        {"--client-id", {}, "ID", watch, "default tqm6c250-<host name>-<port name>", nullptr},
        {"--username",
         {},
         "NAME",
         watch,
         "with --password-file FILE: the password is its first line",
         nullptr},
        {"--password-file",
         {},
         "FILE",
         watch,
         "the password for --username, its first line",
         nullptr},
        {"--ca-file",
         {},
         "FILE",
         watch,
         "the authority of the broker's certificate (mqtts://)",
         nullptr},
        {"--queue",
         {},
         "N",
         watch,
         "samples kept while the broker is away (default 10000,\n"
         "at most 1000000); beyond that the newest are dropped\n"
         "and counted",
         nullptr},
        {"--ha-discovery",
         {},
         {},
         watch,
         "Home Assistant discovery configs, one sensor a channel",
         nullptr},
        {"--quiet", {}, {}, watch, "no rows on standard output, the broker only", nullptr},
    };
}
