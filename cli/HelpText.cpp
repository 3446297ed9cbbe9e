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
  --address N          station address 0-254 (default 1); the module also answers 0
  --timeout MS         wait for each reply beyond the line time (default 500)
  --retries N          further tries of a request without a sound reply (default 0)
  --json               machine-readable output (one JSON object; watch: one per row)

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
  watch                          the six temperatures as CSV rows (time in UTC)
      --interval MS              one row every MS ms (default 1000)
      --count N                  stop after N rows (default: until Ctrl-C)
      --hundredths               0.01-degree registers
      --output FILE              rows into FILE instead of standard output
  scan                           which stations answer, at which settings
      --addresses A-B            stations to try (default 1-254)
      --bauds LIST|all           rates to try, e.g. 9600,19200 (default --baud)
      --parities LIST|all        e.g. none,even (default --parity)
  dump [FILE]                    the configuration as a profile (INI text)
  apply FILE                     write a profile, line settings last; read back

Every write is read back. Values are checked before anything is sent. A broken
sensor reads as "错误" (JSON: null). New baud, parity and stop settings are
taken by the module when it restarts.

Exit status:
  0  everything asked for was done and verified
  1  a file could not be read or written
  2  usage: a bad option, command or value (nothing was sent)
  3  port: it does not exist, may not be opened (join the group dialout), is in
     use (its holder named), or failed
  4  no reply that fits (after the retries): no reply within N ms, incomplete
     reply, CRC error, garbled reply, reply does not fit
  5  exception: the module answered with an exception reply
With --json a failed run ends with {"error": ..., "station": ..., "exit": ...}.
  6  verify: a value read back differs from what was written

Examples:
  tqm6c250-cli --port COM17 read temp --hundredths
  tqm6c250-cli --port /dev/ttyUSB0 --address 3 write input-type 2 K
  tqm6c250-cli --port COM17 scan --addresses 1-32 --bauds all --timeout 100
  tqm6c250-cli --port COM17 dump module.ini && tqm6c250-cli --port COM18 apply module.ini
)")
        .arg(DeviceValues::SettableBaudRatesText(),
             DeviceValues::InputTypeNames().join(QStringLiteral(", ")));
}
