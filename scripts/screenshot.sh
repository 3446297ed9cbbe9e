#!/usr/bin/env bash
# Pictures of the running tool for the documentation: docs/screenshot-splash.png (the
# splash window about 1 s after start) and docs/screenshot-main.png (the main window after
# the README's first-run steps: the simulated module's COM90 and 9600 picked, "打开",
# "读取全部", the ID's and the device temperature's "读取", so that readings are on screen).
# Runs the real program and the simulator on a virtual X display with a throw-away
# configuration folder; the steps are real mouse clicks and keys (xdotool) at the places
# the window's layout gives its controls.
# With --lang en the tool is started in English and the pictures are
# docs/screenshot-splash-en.png and docs/screenshot-main-en.png, after the same steps.
#   scripts/screenshot.sh [--lang en] [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/scripts/lib/xsession.sh"
LANG_ARGS=()
SUFFIX=
if [[ ${1:-} == --lang ]]; then
    [[ ${2:-} == en || ${2:-} == zh ]] || { echo "screenshot: --lang takes en or zh" >&2; exit 2; }
    LANG_ARGS=(--lang "$2")
    [[ $2 == en ]] && SUFFIX=-en
    shift 2
fi
BUILD=${1:-build}
DOCS=$ROOT/docs
SIM_PORT=90 # the simulator's first choice, as scripts/run.sh starts it

for tool in Xvfb xwininfo import xdotool; do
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

start_session
export QT_QPA_PLATFORM=xcb

start_xvfb "$WORK" || { echo "screenshot: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
pids+=("$XVFB_PID")

[[ -x $SIM ]] || { echo "screenshot: no simulator at $SIM" >&2; exit 1; }
"$SIM" --com "$SIM_PORT" --verbose >"$WORK/sim.log" 2>&1 &
pids+=($!)
link_made() { [[ -e $XDG_CONFIG_HOME/tqm6c250/ports/com$SIM_PORT ]]; }
wait_for 10 link_made || { echo "screenshot: no simulated module" >&2; cat "$WORK/sim.log" >&2; exit 1; }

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
"$TOOL" "${LANG_ARGS[@]}" >"$WORK/tool.log" 2>&1 &
tool_pid=$!
pids+=($tool_pid)

splash_shown() { window_geometry "Form1" >/dev/null; }
wait_for 10 splash_shown || { echo "screenshot: no splash window" >&2; cat "$WORK/tool.log" >&2; exit 1; }
sleep 1
shoot "screenshot-splash$SUFFIX.png" "$(window_geometry "Form1")"

main_alone() { window_geometry "TQM6C250 " >/dev/null && ! window_geometry "Form1" >/dev/null; }
wait_for 15 main_alone || { echo "screenshot: the main window did not come up alone" >&2; cat "$WORK/tool.log" >&2; exit 1; }
sleep 0.5
main=$(window_geometry "TQM6C250 ")
origin_x=$(sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/' <<<"$main")
origin_y=$(sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/' <<<"$main")

# Clicks the middle of a control, given in twips from the window's top left corner as the
# layout places it (15 twips to the pixel): left top width height.
click_at() {
    local x=$((origin_x + ($1 + $3 / 2) / 15)) y=$((origin_y + ($2 + $4 / 2) / 15))
    xdotool mousemove "$x" "$y" click 1
    sleep 0.4
}
# The first-run steps of the README. Each list opens on a click and takes keys.
click_at 360 1080 975 300 # ComboPort (通迅口 at 240,840 + 120,240): COM90, the last entry
xdotool key End Return
sleep 0.3
click_at 1440 1080 1215 330 # Combt: it starts at 300; 9600 is the sixth entry
xdotool key Home Down Down Down Down Down Return
sleep 0.3
click_at 1680 1425 585 345 # cmdOpenPort "打开"
click_at 4560 5400 1335 375 # Command45 "读取全部" (实时温度 at 3600,2160 + 960,3240)
sleep 1
click_at 5625 6315 855 375 # Command29 "读取" of ID (3600,6000 + 2025,315)
sleep 1
click_at 5880 7275 855 375 # Command37 "读取" of 设备温度 (3600,6960 + 2280,315)
sleep 1
xdotool mousemove "$((origin_x + 540))" "$((origin_y + 20))" # off the buttons

# The module must have answered the three reads at the line speed it runs at.
answered=$(grep -cE '^tx [0-9A-F]{2} 03 ' "$WORK/sim.log" || true)
if ((answered < 3)) || grep -q 'speed mismatch' "$WORK/sim.log"; then
    echo "screenshot: the simulated module answered $answered of 3 reads" >&2
    sed 's/^/sim: /' "$WORK/sim.log" >&2
    exit 1
fi
shoot "screenshot-main$SUFFIX.png" "$main"
sed 's/^/sim: /' "$WORK/sim.log" | head -n 12
