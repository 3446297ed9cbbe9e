/*
 * Builds the --help text from the same command and option tables that the command line is checked
 * against, so a new row shows up here without further work. Three helpers render the general
 * options, the commands with their own options, and the MQTT options, and HelpText() puts the
 * results into a fixed frame. Where an option appears depends on how many commands it goes with
 * and on which table it comes from.
 */
#include "CliOptions.h"
#include "CommandTable.h"
#include "DeviceValues.h"

namespace {

// Joins the two names as "-x, --long" when both exist, and otherwise uses the one there is, so no
// stray comma appears.
OptionHelp helpOf(const CliOption& option) {
    return {option.name.isEmpty()        ? option.shortName
            : option.shortName.isEmpty() ? option.name
                                         : option.shortName + QStringLiteral(", ") + option.name,
            option.argument, option.help};
}

// An option goes under its command when it goes with one or two; one that
// goes with every command, or with many, among the options.
bool listedUnderCommand(const CliOption& option) {
    return !option.commands.isEmpty() && option.commands.size() <= 2;
}

QString programOptions() {
    QList<OptionHelp> rows;
    // Walks the command line's own table; the MQTT rows come from MqttOptionRows() and are placed
    // by the two functions below.
    for (const CliOption& option : CliOptionTable()) {
        if (!listedUnderCommand(option))
            rows << helpOf(option);
    }
    return OptionHelpLines(rows, 2, 23);
}

QString commands() {
    // The MQTT options but --mqtt itself have their own part below.
    const QList<CliOption> mqtt = MqttOptionRows();
    // Relies on --mqtt being the first MQTT row: mid(0, 1) takes it here and mid(1) skips it in
    // mqttOptions(). Another row put first would change places with it.
    const QList<CliOption> underCommands = CliOptionTable() + mqtt.mid(0, 1);
    QStringList parts;
    for (const CliCommand& command : CliCommandTable()) {
        parts << OptionHelpLines(command.usage, 2, 33);
        QList<OptionHelp> own;
        for (const CliOption& option : underCommands) {
            // An option of two commands is printed once, under the first in its list, so the order
            // of that list decides the place. If that first name is not in the command table, the
            // option appears nowhere in the help.
            if (listedUnderCommand(option) && option.commands.first() == command.name)
                own << helpOf(option);
        }
        // A command without options of its own adds no part, since join() would put a newline even
        // beside an empty one.
        if (!own.isEmpty())
            parts << OptionHelpLines(own, 6, 33);
    }
    return parts.join(QLatin1Char('\n'));
}

QString mqttOptions() {
    QList<OptionHelp> rows;
    for (const CliOption& option : MqttOptionRows().mid(1))
        rows << helpOf(option);
    return OptionHelpLines(rows, 2, 25);
}

} // namespace

// The frame is fixed text. Its list of exit statuses is typed by hand and has to be kept in step
// with ExitCodes.h. The three parts go into one arg() call, which replaces the markers in a single
// pass, so a percent sign with a digit inside an option's help is not taken for a marker. With
// chained calls it could be.
QString HelpText() {
    return QStringLiteral(R"(Usage: tqm6c250-cli [options] COMMAND [ARGUMENTS]
Reads and sets a TQM6C250 temperature module over Modbus RTU.

Options:
%1

Commands:
%2

MQTT (watch --mqtt): a JSON message per station and sample on PREFIX/N/state,
retained "online"/"offline" on PREFIX/availability (the last will) and
PREFIX/N/availability, the count of samples dropped or maybe lost on PREFIX/dropped.
%3

Every write is read back. Values are checked before anything is sent. A broken
sensor reads as "错误" (JSON: null). New baud, parity and stop settings are
taken by the module when it restarts. Files are written only where a regular
file (or nothing) is: anything else is refused before the module is read.

Exit status:
  0  everything asked for was done and verified
  1  a file could not be read or written
  2  usage: a bad option, command or value (nothing was sent)
  3  port: it does not exist, may not be opened (join the group dialout), is in
     use (its holder named), or failed; a network line: connection refused, no
     route to host, host not found, no connection within the time-out,
     connection lost; a network line: connection refused, no
     route to host, host not found, no connection within the time-out,
     connection lost
  4  no reply that fits (after the retries): no reply within N ms, incomplete
     reply, CRC error, garbled reply, reply does not fit
  5  exception: the module answered with an exception reply
  6  verify: a value read back differs from what was written (restart --wait: it
     did not go quiet; dump --strict: a value apply would refuse)
  7  range: the offset a trim needs is beyond -12.8~12.7; not written
  8  not back: after restart --wait no answer at the new line settings
  9  broker: the MQTT broker refused the first login or its certificate is not
     trusted, was never reached, or samples were dropped, not sent or maybe lost
  With a station list: the highest status of the stations.
  With --json a failed run ends with {"error": ..., "station": ..., "exit": ...}.

Examples:
  tqm6c250-cli --port COM17 read temp --hundredths
  tqm6c250-cli --port /dev/ttyUSB0 --address 3 write input-type 2 K
  tqm6c250-cli --port COM17 scan --addresses 1-32 --bauds all --timeout 100
  tqm6c250-cli --port COM17 dump module.ini && tqm6c250-cli --port COM18 apply module.ini
  tqm6c250-cli --port COM18 --report line.jsonl apply golden.ini --set address=7
  tqm6c250-cli --port COM18 --address 7 trim all --reference 25.00
)")
        .arg(programOptions(), commands(), mqttOptions());
}
