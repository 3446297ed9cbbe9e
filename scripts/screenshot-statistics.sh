#!/usr/bin/env bash
# docs/screenshot-statistics.png: "通信统计" after a faulty run, and docs/screenshot-line.png:
# the line view "总线" at the same moment. The simulator plays a line of four modules;
# station 2 sends one reply in ten with a wrong CRC, station 3 drops three in ten, station
# 4 has a broken CH6. The line view (Ctrl+L) scans 1-16 and reads the four for a while;
# then Ctrl+I opens the statistics. Runs the real program on a virtual X display with a
# throw-away configuration folder; xdotool presses the keys (installed when missing).
#   scripts/screenshot-statistics.sh [build-dir] [seconds]     (default: build, 60)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/scripts/lib/xsession.sh"
source "$ROOT/scripts/lib/apt.sh"
BUILD=${1:-build}
SECONDS_READ=${2:-60}
DOCS=$ROOT/docs

command -v xdotool >/dev/null || apt_get_install xdotool
for tool in Xvfb xwininfo import xdotool; do
    command -v "$tool" >/dev/null || { echo "screenshot-statistics: $tool is missing (scripts/deps.sh)" >&2; exit 1; }
done

if [[ ! -f $BUILD/build.ninja && ! -f $BUILD/Makefile ]]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target tqm6c250 tqm6c250-sim
TOOL=$BUILD/app/tqm6c250
SIM=$BUILD/sim/tqm6c250-sim

start_session
mkdir -p "$XDG_CONFIG_HOME/tqm6c250"
export QT_QPA_PLATFORM=xcb
# The first port entry and the modules' 9600 (position 5 of the PC speeds).
printf '[Config]\nComPort=0\nBaudrate=5\n' >"$XDG_CONFIG_HOME/tqm6c250/tqm6c250.ini"

start_xvfb "$WORK" 1600x900x24 || { echo "screenshot-statistics: Xvfb did not start" >&2; exit 1; }
pids+=("$XVFB_PID")

# As COM1: the link wins over the fixed map, so it is the tool's first entry.
start_simulator --com 1 --stations 1-4 --crc-error-rate 0.1@2 --drop-rate 0.3@3 --broken 6@4 \
    --seed 3 || { echo "screenshot-statistics: no simulator" >&2; cat "$WORK/sim.log" >&2; exit 1; }

"$TOOL" >"$WORK/tool.log" 2>&1 &
tool=$!
pids+=($tool)
wait_for 15 main_window_alone || { echo "screenshot-statistics: no main window" >&2; cat "$WORK/tool.log" >&2; exit 1; }
main=$(window_of '^TQM6C250 ')
# The centre of "打开" (cmdOpenPort) in the window's client area.
xdotool mousemove --window "$main" 131 106 click 1
wait_for 5 holds_sim_port "$tool" || { echo "screenshot-statistics: the port did not open" >&2; exit 1; }

line_shown() { [[ -n $(window_of '^总线$') ]]; }
stats_shown() { [[ -n $(window_of '^通信统计$') ]]; }
xdotool windowfocus --sync "$main" key ctrl+l
wait_for 5 line_shown || { echo "screenshot-statistics: Ctrl+L opened no line view" >&2; exit 1; }
line=$(window_of '^总线$')
# "扫描" holds the focus when the view opens.
xdotool windowfocus --sync "$line" key space
echo "screenshot-statistics: scanning and reading for $SECONDS_READ s"
sleep "$SECONDS_READ"

mkdir -p "$DOCS"
shoot_window() { # window-id file
    local w h x y
    read -r w h x y < <(xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2}
        END {printf "%d %d %d %d\n", w, h, x, y}')
    import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$DOCS/$2"
    echo "screenshot-statistics: wrote docs/$2 (${w}x${h})"
}
shoot_window "$line" screenshot-line.png
xdotool windowfocus --sync "$main" key ctrl+i
wait_for 5 stats_shown || { echo "screenshot-statistics: Ctrl+I opened no statistics" >&2; exit 1; }
stats=$(window_of '^通信统计$')
sleep 1
shoot_window "$stats" screenshot-statistics.png
