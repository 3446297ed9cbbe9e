#!/usr/bin/env bash
# Builds the tool and the simulator (not the tests) and starts the tool. With no
# argument it first starts the simulated module on a virtual serial port; with a
# device named (scripts/run.sh /dev/ttyUSB0) it links that device as a COM number
# and starts only the tool.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the two programs: the tests take minutes on a small machine (scripts/test.sh).
cmake --build build -j "$(nproc)" --target tqm6c250 tqm6c250-sim

# Options for the simulator may follow instead of a device:
#   scripts/run.sh --broken 3 --drop-rate 0.1     (see build/sim/tqm6c250-sim --help)

TOOL=build/app/tqm6c250
SIM=build/sim/tqm6c250-sim
PORTS="${XDG_CONFIG_HOME:-$HOME/.config}/tqm6c250/ports"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    cat >&2 <<'MSG'
run.sh: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the tool's window
cannot be shown. Run this from a desktop session (or ssh -X). Without a screen:
    xvfb-run -a scripts/run.sh                       (a virtual X server, nothing to see)
    QT_QPA_PLATFORM=offscreen scripts/run.sh         (no window at all)
MSG
    exit 1
fi

if [[ $# -ge 1 && $1 != -* ]]; then
    # A real port: give it a COM number the tool lists, reusing an earlier link.
    device=$(readlink -f "$1" || true)
    if [[ -z $device || ! -c $device ]]; then
        echo "run.sh: $1 is not a serial device" >&2
        exit 1
    fi
    mkdir -p "$PORTS"
    number=""
    # The tool lists COM1 to COM100, and below 81 the numbers are the system's own ports.
    for n in $(seq 90 100) $(seq 81 89); do
        link="$PORTS/com$n"
        if [[ -L $link && $(readlink -f "$link") == "$device" ]]; then
            number=$n
            break
        fi
        # A dangling link is someone's unplugged adapter: left alone too.
        if [[ -z $number && ! -e $link && ! -L $link ]]; then
            number=$n
        fi
    done
    if [[ -z $number ]]; then
        echo "run.sh: COM81 to COM100 are all taken in $PORTS; remove a link there" >&2
        exit 1
    fi
    ln -sfn "$device" "$PORTS/com$number"
    echo "== $1 is COM$number (link $PORTS/com$number, kept for next time)."
    echo "== In the tool: pick COM$number and the module's baud rate, press 打开."
    exec "$TOOL"
fi

# The simulated module on a virtual port, for as long as the tool runs.
sim_out=$(mktemp)
"$SIM" "$@" >"$sim_out" &
sim_pid=$!
cleanup() {
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    rm -f "$sim_out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=""
for _ in $(seq 50); do
    read -r port device <"$sim_out" || true
    [[ -n $port ]] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "run.sh: the simulator did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if [[ -z $port ]]; then
    echo "run.sh: the simulator did not report its port" >&2
    exit 1
fi
echo "== Simulated TQM6C250 on $port ($device); it ends when the tool does."
echo "== In the tool's 通迅口 panel: pick $port in the first list, 9600 in the second (it"
echo "== starts at 300; the simulated module runs at 9600 unless --baud says otherwise),"
echo "== leave 1 and None, press 打开."
echo "== Then 读取全部 reads the six temperatures (地址 0 reaches every module)."
"$TOOL"
