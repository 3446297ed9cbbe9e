#!/usr/bin/env bash
# docs/screenshot-trend.png: the trend window beside the main window on a 1920 x 1080
# screen after a minute of reading the simulated module at 1 s, paused for the picture,
# the readout under the cursor; docs/screenshot-trend-markers.png: markers A and B set
# with the keys, their readings, B-A and the statistics between them in the table;
# docs/screenshot-trend-split.png: the split view ("分开显示"), its charts on one time axis. CH1-CH3 drift, CH4 and CH5 are held, CH6 is a broken sensor and one
# reply in twenty is dropped (gaps). Runs the real program on a virtual X display with a
# throw-away configuration folder; xdotool presses "打开", Ctrl+T, "暂停" and "分开显示"
# (installed when missing).
#   scripts/screenshot-trend.sh [build-dir] [seconds]     (default: build, 60)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/scripts/lib/xsession.sh"
source "$ROOT/scripts/lib/apt.sh"
BUILD=${1:-build}
SECONDS_READ=${2:-60}
DOCS=$ROOT/docs

build_programs screenshot-trend
# A common desktop: the trend opens beside the main window.
start_window_session screenshot-trend 1920x1080x24

# As COM1: the link wins over the fixed map, so it is the tool's first entry.
start_simulator --com 1 --temp 4=23.50 --temp 5=24.80 --broken 6 --drop-rate 0.05 --seed 4 ||
    { echo "screenshot-trend: no simulator" >&2; cat "$WORK/sim.log" >&2; exit 1; }

trend_shown() { [[ -n $(window_of '^趋势图$') ]]; }
# "WxH+X+Y" of a window.
geometry_of() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2}
        END {printf "%d %d %d %d\n", w, h, x, y}'
}

"$TOOL" >"$WORK/tool.log" 2>&1 &
tool=$!
pids+=($tool)
wait_for 15 main_window_alone || { echo "screenshot-trend: no main window" >&2; cat "$WORK/tool.log" >&2; exit 1; }
main=$(window_of '^TQM6C250 ')
# The centre of "打开" (cmdOpenPort) in the window's client area.
xdotool mousemove --window "$main" 131 106 click 1
wait_for 5 holds_sim_port "$tool" || { echo "screenshot-trend: the port did not open" >&2; exit 1; }
xdotool windowfocus --sync "$main" key ctrl+t
wait_for 5 trend_shown || { echo "screenshot-trend: Ctrl+T opened no trend window" >&2; exit 1; }
echo "screenshot-trend: reading for $SECONDS_READ s"
sleep "$SECONDS_READ"

trend=$(window_of '^趋势图$')
# "暂停" (cmdPause) in the trend window: the last reply then stays in the main window's fields.
xdotool mousemove --window "$trend" 180 17 click 1
sleep 1

# Both windows, cropped to them.
capture() {
    read -r mw mh mx my < <(geometry_of "$main")
    read -r tw th tx ty < <(geometry_of "$trend")
    local left=$((mx < tx ? mx : tx)) top=$((my < ty ? my : ty))
    local right=$((mx + mw > tx + tw ? mx + mw : tx + tw))
    local bottom=$((my + mh > ty + th ? my + mh : ty + th))
    local crop="$((right - left + 16))x$((bottom - top + 16))+$((left - 8))+$((top - 8))"
    import -display "$DISPLAY" -window root -crop "$crop" +repage "$1"
    echo "screenshot-trend: wrote ${1#"$ROOT"/} ($crop)"
}
mkdir -p "$DOCS"
# The readout of the tick under the cursor, two thirds along the plot.
xdotool mousemove --window "$trend" 430 300
sleep 1
capture "$DOCS/screenshot-trend.png"
# Markers at a third and at five sixths of the plot (the keys A and B at the pointer).
xdotool mousemove --window "$trend" 240 250 key a
xdotool mousemove --window "$trend" 540 250 key b
xdotool mousemove --window "$trend" 430 300
sleep 1
capture "$DOCS/screenshot-trend-markers.png"
xdotool key Escape
# "分开显示" (checkSplit): a chart per channel on one time axis.
xdotool mousemove --window "$trend" 193 46 click 1
xdotool mousemove --window "$trend" 430 250
sleep 1
capture "$DOCS/screenshot-trend-split.png"
