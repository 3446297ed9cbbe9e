#!/usr/bin/env bash
# Pictures of the running tool for the documentation: docs/screenshot-splash.png (the
# splash window about 1 s after start) and docs/screenshot-main.png (the main window once
# the splash has gone). Runs the real program on a virtual X display with a throw-away
# configuration folder, and with the simulated module on COM3 when the simulator is built.
#   scripts/screenshot.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/scripts/lib/xsession.sh"
BUILD=${1:-build}
DOCS=$ROOT/docs
SIM_PORT=3

for tool in Xvfb xwininfo import; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/deps.sh)" >&2; exit 1; }
done

if [[ ! -f $BUILD/build.ninja && ! -f $BUILD/Makefile ]]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=(tqm6c250)
if [[ -f sim/CMakeLists.txt ]]; then
    targets+=(tqm6c250-sim)
fi
cmake --build "$BUILD" --target "${targets[@]}"
TOOL=$BUILD/app/tqm6c250
SIM=$BUILD/sim/tqm6c250-sim

WORK=$(mktemp -d)
pids=()
cleanup() {
    end_processes pids
    rm -rf "$WORK"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$WORK/config
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

start_xvfb "$WORK" || { echo "screenshot: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
pids+=("$XVFB_PID")

# Polls a condition every 0.1 s for up to $1 seconds.
wait_for() {
    local limit=$(($1 * 10))
    shift
    for ((i = 0; i < limit; i++)); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

if [[ -x $SIM ]]; then
    "$SIM" --com "$SIM_PORT" >"$WORK/sim.log" 2>&1 &
    pids+=($!)
    link_made() { [[ -e $XDG_CONFIG_HOME/tqm6c250/ports/com$SIM_PORT ]]; }
    wait_for 10 link_made || echo "screenshot: no simulated module (see below), going on" >&2
fi

# The geometry "WxH+X+Y" of the mapped top-level window whose name contains $1.
window_geometry() {
    local id
    id=$(xwininfo -root -tree | grep -F "\"$1" | awk '{print $1}' | head -n1)
    [[ -n $id ]] || return 1
    xwininfo -id "$id" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} /Map State: IsViewable/ {v=1}
        END {if (v) printf "%dx%d+%d+%d\n", w, h, x, y; else exit 1}'
}
shoot() { # name geometry
    import -display "$DISPLAY" -window root -crop "$2" +repage "$DOCS/$1"
    echo "screenshot: wrote docs/$1 ($2)"
}

mkdir -p "$DOCS"
"$TOOL" >"$WORK/tool.log" 2>&1 &
tool_pid=$!
pids+=($tool_pid)

splash_shown() { window_geometry "Form1" >/dev/null; }
wait_for 10 splash_shown || { echo "screenshot: no splash window" >&2; cat "$WORK/tool.log" >&2; exit 1; }
sleep 1
shoot screenshot-splash.png "$(window_geometry "Form1")"

main_alone() { window_geometry "TQM6C250 " >/dev/null && ! window_geometry "Form1" >/dev/null; }
wait_for 15 main_alone || { echo "screenshot: the main window did not come up alone" >&2; cat "$WORK/tool.log" >&2; exit 1; }
sleep 0.5
shoot screenshot-main.png "$(window_geometry "TQM6C250 ")"

if [[ -s $WORK/sim.log ]]; then
    sed 's/^/sim: /' "$WORK/sim.log" | head -n 5
fi
