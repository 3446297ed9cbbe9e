#include "CliOptions.h"
#include "DeviceValues.h"

QString HelpText() {
    return QStringLiteral(
               R"(Usage: tqm6c250-cli [options] COMMAND [ARGUMENTS]
Reads and sets a TQM6C250 temperature module over Modbus RTU.

Line options:
  --port COMn|DEVICE   the port: a COM number as the window numbers them (comN
                       links in ~/.config/tqm6c250/ports/ win), or a device path
  --baud BPS           line speed (default 9600): %1
  --parity P           none, odd or even (default none)
  --stop N             stop bits, 1 or 2 (default 1)
  --address N|LIST     station address 0-254 (default 1); the module also answers 0.
                       read, watch, dump and apply take a list, e.g. 1-8,12
  --timeout MS         wait for each reply beyond the line time (default 500)
  --retries N          further tries of a request without a sound reply (default 0)
  --json               machine-readable output (one JSON object; watch: one per row)
  --report FILE        read, write, restart, dump, apply, trim: append a JSON line
                       per module (time, version, line, ID, before/after, writes
                       with their read-back, verdict)

Commands:
  ports                          the COM numbers that open, with their devices
  read id|address|baud|stop|parity|device-temp
  read temp [CH]                 channel temperatures, all six without CH
  read input-type [CH]           input types by name (PT100, K, ...)
  read offset [CH]               offsets in degrees
  read all                       the whole state of the module
      --hundredths               temperatures from the 0.01-degree registers
  write address N                new station address 1-254 (read back at N)
  write baud BPS                 %1
  write stop 1|2
  write parity none|odd|even
  write input-type CH TYPE       CH 1-6, TYPE one of %2
  write offset CH VALUE          VALUE -12.8 to 12.7 degrees
  restart                        restart the module
      --wait                     then check it goes quiet and answers again at
                                 the line settings it holds
  trim CH|all --reference T      offset trim: reads the channel, writes the offset
                                 that brings it to T, reads again (as found,
                                 offset written, as left)
      --samples N                reads averaged each time (default 5)
  watch                          the six temperatures as CSV rows (time in UTC)
      --interval MS              one row every MS ms (default 1000)
      --count N                  stop after N rows (default: until Ctrl-C)
      --hundredths               0.01-degree registers
      --output FILE              rows into FILE instead of standard output (in
                                 place of FILE when the run ends; a lost port
                                 is tried again every round: "port lost" rows)
      --mqtt URL                 each sample also to an MQTT broker: mqtt://HOST[:PORT]
                                 or mqtts://HOST[:PORT] (TLS); see MQTT below
  scan                           which stations answer, at which settings
      --addresses A-B            stations to try (default 1-254)
      --bauds LIST|all           rates to try, e.g. 9600,19200 (default --baud)
      --parities LIST|all        e.g. none,even (default --parity)
  dump [FILE]                    the configuration as a profile (INI text); with
                                 a station list FILE names each with {station}
      --strict                   exit 6 when what it holds cannot be applied
  apply FILE                     write a profile, line settings last; read back
      --set KEY=VALUE            address, baud, stop or parity over the profile
  check PLAN                     compare the module with a test plan (a profile's
                                 keys; [limits] CHn = LOW..HIGH degrees, id = N):
                                 a line per check, PASS or FAIL (exit 6)
      --hundredths               the limits against the 0.01-degree registers
      --certificate FILE.pdf     a page per module; --serial SN, --operator NAME

MQTT (watch --mqtt): a JSON message per station and sample on PREFIX/N/state,
retained "online"/"offline" on PREFIX/availability (the last will) and
PREFIX/N/availability, the drop count on PREFIX/dropped.
  --topic PREFIX         default tqm6c250/<port name>
  --qos 0|1              default 1 (at least once)
  --client-id ID         default tqm6c250-<host name>-<port name>
  --username NAME        with --password-file FILE: the password is its first line
  --ca-file FILE         the authority of the broker's certificate (mqtts://)
  --queue N              samples kept while the broker is away (default 10000,
                         at most 1000000); beyond that the newest are dropped
                         and counted
  --ha-discovery         Home Assistant discovery configs, one sensor a channel
  --quiet                no rows on standard output, the broker only

Every write is read back. Values are checked before anything is sent. A broken
sensor reads as "错误" (JSON: null). New baud, parity and stop settings are
taken by the module when it restarts. Files are written only where a regular
file (or nothing) is: anything else is refused before the module is read.

Exit status:
  0  everything asked for was done and verified
  1  a file could not be read or written
  2  usage: a bad option, command or value (nothing was sent)
  3  port: it does not exist, may not be opened (join the group dialout), is in
     use (its holder named), or failed
  4  no reply that fits (after the retries): no reply within N ms, incomplete
     reply, CRC error, garbled reply, reply does not fit
  5  exception: the module answered with an exception reply
  6  verify: a value read back differs from what was written (restart --wait: it
     did not go quiet; dump --strict: a value apply would refuse)
  7  range: the offset a trim needs is beyond -12.8~12.7; not written
  8  not back: after restart --wait no answer at the new line settings
  9  broker: the MQTT broker refused the login or its certificate is not trusted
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
        .arg(DeviceValues::SettableBaudRatesText(),
             DeviceValues::InputTypeNames().join(QStringLiteral(", ")));
}
