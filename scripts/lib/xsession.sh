# Shared by the scripts that run the real programs on a virtual X display
# (screenshot.sh, screenshot-trend.sh, screenshot-statistics.sh, bench.sh,
# windows/try-wine.sh, ci-steps/60-package.sh). Source it.

# xwininfo prints window captions in the locale's character set; in a bare "C" or
# POSIX locale (a fresh CI machine) the Chinese captions become conversion errors.
export LC_ALL=C.UTF-8

# Ends every process whose pid is in the array named by $1, then waits for each.
end_processes() {
    local -n pid_list=$1
    local pid
    for pid in "${pid_list[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pid_list[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}

# Starts Xvfb on a display number it picks itself and waits until it is ready.
# $1: a folder for its log and display file; $2: the screen (default 1024x768x24).
# Sets XVFB_PID and exports DISPLAY; gives 1 when it did not start within 10 s.
start_xvfb() {
    local dir=$1 screen=${2:-1024x768x24} i
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for ((i = 0; i < 100; i++)); do
        [[ -s $dir/display ]] && break
        sleep 0.1
    done
    [[ -s $dir/display ]] || return 1
    DISPLAY=:$(head -n1 "$dir/display")
    export DISPLAY
}

# Polls a command every 0.1 s for up to $1 seconds; gives 1 when it never succeeded.
wait_for() { # seconds command...
    local limit=$(($1 * 10)) i
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Makes the throw-away folder WORK with the programs' own config and runtime
# folders (exported as XDG_CONFIG_HOME and XDG_RUNTIME_DIR) and an empty pids.
# On exit end_session ends every process in pids and removes the folder; a
# script with more to undo traps its own function, which calls end_session.
start_session() {
    WORK=$(mktemp -d)
    pids=()
    trap end_session EXIT
    export XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/runtime
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
end_session() {
    end_processes pids
    rm -rf "$WORK"
}

# For a script named $1 that drives the window and the simulator on a virtual
# display: the X tools it needs (xdotool installed when missing, with
# scripts/lib/apt.sh sourced), both programs built in $BUILD (configured there
# first when it is not yet), then TOOL and SIM.
build_programs() {
    local script=$1 tool
    command -v xdotool >/dev/null || apt_get_install xdotool
    for tool in Xvfb xwininfo import xdotool; do
        command -v "$tool" >/dev/null || { echo "$script: $tool is missing (scripts/deps.sh)" >&2; exit 1; }
    done
    if [[ ! -f $BUILD/build.ninja && ! -f $BUILD/Makefile ]]; then
        cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$BUILD" --target tqm6c250 tqm6c250-sim
    TOOL=$BUILD/app/tqm6c250
    SIM=$BUILD/sim/tqm6c250-sim
}

# start_session for the window on X, set to open the first port entry at the
# modules' 9600 (position 5 of the PC speeds), and Xvfb started with the screen
# $2, for a script named $1.
start_window_session() {
    local script=$1 screen=$2
    start_session
    mkdir -p "$XDG_CONFIG_HOME/tqm6c250"
    export QT_QPA_PLATFORM=xcb
    printf '[Config]\nComPort=0\nBaudrate=5\n' >"$XDG_CONFIG_HOME/tqm6c250/tqm6c250.ini"
    start_xvfb "$WORK" "$screen" || { echo "$script: Xvfb did not start" >&2; exit 1; }
    pids+=("$XVFB_PID")
}

# Starts the simulator $SIM with the arguments given (its port and device line
# to $WORK/sim.out, its log to $WORK/sim.log) and adds it to pids. Sets
# SIM_DEVICE; gives 1 when the simulator named no device within 10 s.
start_simulator() {
    "$SIM" "$@" >"$WORK/sim.out" 2>"$WORK/sim.log" &
    pids+=($!)
    wait_for 10 test -s "$WORK/sim.out" || return 1
    SIM_DEVICE=$(awk 'NR == 1 {print $2}' "$WORK/sim.out")
    [[ -n $SIM_DEVICE ]]
}

# The id of the first visible window whose name matches the pattern $1 (xdotool).
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
# The tool's main window is up and its splash gone.
main_window_alone() { [[ -n $(window_of '^TQM6C250 ') && -z $(window_of '^Form1$') ]]; }
# Process $1 holds the simulator's device open.
holds_sim_port() { ls -l /proc/"$1"/fd 2>/dev/null | grep -qF -- "-> $SIM_DEVICE"; }
