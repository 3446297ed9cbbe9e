# Shared by the scripts that run the real programs on a virtual X display
# (screenshot.sh, bench.sh, ci-steps/60-package.sh). Source it.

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
