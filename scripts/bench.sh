#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them and prints one table: the monitor
# box against the literal whole-text append and with its times shown, the line
# view's sweep of 16 simulated stations against the wire's time, reply turnaround through a
# pseudo-terminal and the simulator, the port scan and load sequence, start-up
# to the splash and the main window, the idle cost of the open port beside
# cutecom, and tqm6c250-cli beside mbpoll (one read; watch's rate against the
# line's limit). Every figure is a median over several runs; the machine is noted.
#   scripts/bench.sh [build-dir]          (default: build-bench)
# Environment: BENCH_STARTUP_RUNS (5), BENCH_IDLE_RUNS (3), BENCH_IDLE_SECONDS
# (10), BENCH_CLICKS (30 per button). cutecom and xdotool are installed for the
# idle comparison when missing; without them that part is skipped and said so.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/scripts/lib/xsession.sh"
source "$ROOT/scripts/lib/apt.sh"
BUILD=${1:-build-bench}
STARTUP_RUNS=${BENCH_STARTUP_RUNS:-5}
IDLE_RUNS=${BENCH_IDLE_RUNS:-3}
IDLE_SECONDS=${BENCH_IDLE_SECONDS:-10}
CLICKS=${BENCH_CLICKS:-30}

scripts/deps.sh

# Only the benchmark needs these: cutecom to compare with, xdotool to press the
# buttons that open the port in both programs, and the XCB headers for the
# window watcher.
bench_packages=()
for p in cutecom xdotool libxcb1-dev mbpoll; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        bench_packages+=("$p")
    fi
done
if ((${#bench_packages[@]})); then
    echo "bench: installing ${bench_packages[*]}"
    apt_get_install "${bench_packages[@]}" ||
        echo "bench: could not install ${bench_packages[*]}; the idle comparison is skipped" >&2
fi

echo "== build (Release) in $BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQM_BUILD_BENCH=ON \
    -DTQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tqm6c250 tqm6c250-sim tqm-bench-monitor tqm-bench-scan \
    tqm-bench-turnaround tqm-bench-windows tqm6c250-cli tqm-bench-cli tqm-bench-trend \
    tqm-bench-line tqm-bench-trendticks \
    tqm-bench-mqtt tqm-bench-network
TOOL=$ROOT/$BUILD/app/tqm6c250
SIM=$ROOT/$BUILD/sim/tqm6c250-sim
BENCH=$ROOT/$BUILD/bench

start_session
FIGS=$WORK/figures
: >"$FIGS"

fig() { echo "FIG $1 $2" >>"$FIGS"; }
# The median of the numbers on standard input (mean of the middle two for an even count).
median() {
    sort -g | awk '{v[NR] = $1} END {
        if (NR == 0) { print "nan"; exit }
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

export QT_QPA_PLATFORM=offscreen
export HOME=$WORK/home
mkdir -p "$HOME"

echo "== monitor box (a few minutes)"
"$BENCH/tqm-bench-monitor" --benchmark_color=false >"$WORK/monitor.log" 2>&1
grep -o 'FIG .*' "$WORK/monitor.log" >>"$FIGS"

echo "== line view: sweeps of 8 and 16 simulated stations"
"$BENCH/tqm-bench-line" >"$WORK/line.log" 2>&1 || echo "bench: the line view's sweep failed" >&2
grep -o 'FIG .*' "$WORK/line.log" >>"$FIGS" || true

echo "== trend at 0.5 s: ticks read of ticks due, alone and beside presses (one minute)"
"$BENCH/tqm-bench-trendticks" >"$WORK/trendticks.log" 2>&1 ||
    echo "bench: the trend's ticks failed" >&2
grep -o 'FIG .*' "$WORK/trendticks.log" >>"$FIGS" || true

echo "== port scan and load sequence"
"$BENCH/tqm-bench-scan" --benchmark_color=false >"$WORK/scan.log" 2>&1
grep -o 'FIG .*' "$WORK/scan.log" >>"$FIGS"

echo "== trend window with 24 hours of six channels"
"$BENCH/tqm-bench-trend" --benchmark_color=false >"$WORK/trend.log" 2>&1
grep -o 'FIG .*' "$WORK/trend.log" >>"$FIGS"

echo "== reply turnaround ($CLICKS clicks per button)"
"$BENCH/tqm-bench-turnaround" --sim "$SIM" --samples "$CLICKS" >"$WORK/turnaround.log" 2>&1 ||
    { cat "$WORK/turnaround.log" >&2; exit 1; }
grep -o 'FIG .*' "$WORK/turnaround.log" >>"$FIGS"
# The same with the window's timers made precise, to show what Qt's coarse default costs.
"$BENCH/tqm-bench-turnaround" --sim "$SIM" --samples "$CLICKS" --precise-timers \
    >"$WORK/turnaround-precise.log" 2>&1 || { cat "$WORK/turnaround-precise.log" >&2; exit 1; }
grep -o 'FIG .*' "$WORK/turnaround-precise.log" >>"$FIGS"

echo "== command line beside mbpoll (one read, watch's rate)"
if command -v mbpoll >/dev/null; then
    "$BENCH/tqm-bench-cli" --cli "$ROOT/$BUILD/cli/tqm6c250-cli" --sim "$SIM" >"$WORK/cli.log" 2>&1 ||
        { cat "$WORK/cli.log" >&2; exit 1; }
    grep -o 'FIG .*' "$WORK/cli.log" >>"$FIGS"
else
    echo "bench: no mbpoll; the command-line comparison is skipped" >&2
fi

echo "== lines behind Ethernet: watch over rtu+tcp:// against the pty, one read over tcp://"
if command -v mbpoll >/dev/null; then
    "$BENCH/tqm-bench-network" --cli "$ROOT/$BUILD/cli/tqm6c250-cli" --sim "$SIM" \
        >"$WORK/network.log" 2>&1 || { cat "$WORK/network.log" >&2; exit 1; }
    grep -o 'FIG .*' "$WORK/network.log" >>"$FIGS"
else
    echo "bench: no mbpoll; the network comparison is skipped" >&2
fi

echo "== watch --mqtt: samples per second, reply to row and to subscriber"
if command -v mosquitto >/dev/null || [[ -x /usr/sbin/mosquitto ]]; then
    "$BENCH/tqm-bench-mqtt" --cli "$ROOT/$BUILD/cli/tqm6c250-cli" --sim "$SIM" >"$WORK/mqtt.log" 2>&1 ||
        { cat "$WORK/mqtt.log" >&2; exit 1; }
    grep -o 'FIG .*' "$WORK/mqtt.log" >>"$FIGS"
else
    echo "bench: no mosquitto; the MQTT figures are skipped" >&2
fi

# The rest runs the real programs on a virtual X display of our own.
export QT_QPA_PLATFORM=xcb
start_xvfb "$WORK" || { echo "bench: Xvfb did not start" >&2; exit 1; }
pids+=("$XVFB_PID")

# The simulated module as COM1: the link wins over the fixed map, so the tool's
# first (and remembered) entry is the simulator's pseudo-terminal.
start_simulator --com 1 || { echo "bench: the simulator did not start" >&2; exit 1; }

echo "== start-up ($STARTUP_RUNS runs)"
: >"$WORK/startup"
for ((run = 0; run < STARTUP_RUNS; run++)); do
    "$BENCH/tqm-bench-windows" --timeout 20 --mark splash=Form1 --mark "main=TQM6C250 " \
        --until-gone splash -- "$TOOL" >>"$WORK/startup" 2>/dev/null ||
        echo "bench: start-up run $run did not finish" >&2
done
fig startup.splash_mapped_ms "$(awk '$1 == "MAP" && $2 == "splash" {print $3}' "$WORK/startup" | median)"
fig startup.main_mapped_ms "$(awk '$1 == "MAP" && $2 == "main" {print $3}' "$WORK/startup" | median)"
fig startup.splash_gone_ms "$(awk '$1 == "UNMAP" && $2 == "splash" {print $3}' "$WORK/startup" | median)"

# CPU time (ns) and time slices of all threads of a process: fields 1 and 3 of schedstat.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
slices() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $3} END {printf "%.0f\n", s}'; }
rss_kb() { awk '/^VmRSS:/ {print $2}' /proc/"$1"/status; }
cutecom_window() { [[ -n $(window_of '^CuteCom - ') ]]; }

# Measures a process that holds the port open: CPU share of one core and the
# resident set over IDLE_SECONDS, and how often it ran; appends
# "<name> <cpu %> <rss MB> <time slices per s>" to $WORK/idle.
measure_idle() { # name pid
    local name=$1 pid=$2 before after wakes_before wakes_after
    sleep 1 # let the open settle
    before=$(cpu_ns "$pid")
    wakes_before=$(slices "$pid")
    sleep "$IDLE_SECONDS"
    after=$(cpu_ns "$pid")
    wakes_after=$(slices "$pid")
    awk -v n="$name" -v b="$before" -v a="$after" -v s="$IDLE_SECONDS" -v r="$(rss_kb "$pid")" \
        -v wb="$wakes_before" -v wa="$wakes_after" \
        'BEGIN {printf "%s %.4f %.2f %.1f\n", n, (a - b) / (s * 1e7), r / 1024, (wa - wb) / s}' \
        >>"$WORK/idle"
}

stop_process() { # pid
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

: >"$WORK/idle"
if command -v xdotool >/dev/null; then
    echo "== idle with the port open ($IDLE_RUNS runs of ${IDLE_SECONDS} s each)"
    for ((run = 0; run < IDLE_RUNS; run++)); do
        "$TOOL" >"$WORK/tool.log" 2>&1 &
        tool=$!
        pids+=($tool)
        if wait_for 15 main_window_alone; then
            # The centre of "打开" (cmdOpenPort) in the window's client area.
            xdotool mousemove --window "$(window_of '^TQM6C250 ')" 131 106 click 1
            if wait_for 5 holds_sim_port "$tool"; then
                measure_idle tool "$tool"
            else
                echo "bench: the tool did not open $SIM_DEVICE" >&2
            fi
        else
            echo "bench: the tool's main window did not come up" >&2
        fi
        stop_process "$tool"

        if command -v cutecom >/dev/null; then
            # A session on the simulator's port at the same line speed, opened by its button.
            mkdir -p "$XDG_CONFIG_HOME/CuteCom"
            cat >"$XDG_CONFIG_HOME/CuteCom/CuteCom5.conf" <<EOF
[sessions]
1\\BaudRate=9600
1\\DataBits=8
1\\Device=$SIM_DEVICE
1\\FlowControl=0
1\\OpenMode=3
1\\Parity=0
1\\StopBits=1
1\\autoReconnect=false
1\\name=Default
size=1
EOF
            cutecom >"$WORK/cutecom.log" 2>&1 &
            other=$!
            pids+=($other)
            if wait_for 15 cutecom_window; then
                xdotool mousemove --window "$(window_of '^CuteCom - ')" 50 43 click 1
                if wait_for 5 holds_sim_port "$other"; then
                    measure_idle cutecom "$other"
                else
                    echo "bench: cutecom did not open $SIM_DEVICE" >&2
                fi
            else
                echo "bench: cutecom's window did not come up" >&2
            fi
            stop_process "$other"
        fi
    done
else
    echo "bench: no xdotool, so no program can be made to open the port; idle cost skipped" >&2
fi
for who in tool cutecom; do
    fig "idle.$who.cpu_pct" "$(awk -v w=$who '$1 == w {print $2}' "$WORK/idle" | median)"
    fig "idle.$who.rss_mb" "$(awk -v w=$who '$1 == w {print $3}' "$WORK/idle" | median)"
    fig "idle.$who.slices_per_s" "$(awk -v w=$who '$1 == w {print $4}' "$WORK/idle" | median)"
    fig "idle.$who.runs" "$(awk -v w=$who '$1 == w' "$WORK/idle" | wc -l)"
done

# ---- the table
v() { awk -v k="$1" '$1 == "FIG" && $2 == k {print $3; exit}' "$FIGS"; }
calc() { # value [decimals]
    awk -v x="$1" -v d="${2:-1}" 'BEGIN {if (x == "" || x == "nan") print "-"; else printf "%.*f", d, x}'
}
ratio() { # a b
    awk -v a="$1" -v b="$2" 'BEGIN {if (a == "" || b == "" || a == "nan" || b == "nan" || b == 0) print "-"; else printf "%.2f", a / b}'
}
met() { # value op limit
    awk -v x="$1" -v l="$3" -v op="$2" 'BEGIN {
        if (x == "" || x == "nan" || x == "-") { print "not measured"; exit }
        ok = (op == "<") ? (x < l) : (x <= l); print ok ? "met" : "NOT met" }'
}
row() { printf '| %-64s | %14s | %-24s |\n' "$1" "$2" "${3:-}"; }

m1k=$(v monitor.BM_MonitorBox.1000.us_per_line)
m10k=$(v monitor.BM_MonitorBox.10000.us_per_line)
m100k=$(v monitor.BM_MonitorBox.100000.us_per_line)
l1k=$(v monitor.BM_Literal.1000.us_per_line)
l10k=$(v monitor.BM_Literal.10000.us_per_line)
l100k=$(v monitor.BM_Literal.100000.us_per_line)
mono=$(ratio "$m100k" "$m1k")
mt10k=$(v monitor.BM_MonitorBoxTimes.10000.us_per_line)
times_ratio=$(ratio "$mt10k" "$m10k")
scan0=$(v scan.BM_PortScan.0.ms)
dev_beyond=$(v turnaround.device_temp.beyond_450_after_click_ms.median)
all_beyond=$(v turnaround.all_channels.beyond_450_after_click_ms.median)
tool_cpu=$(v idle.tool.cpu_pct)
tool_rss=$(v idle.tool.rss_mb)
cc_cpu=$(v idle.cutecom.cpu_pct)
cc_rss=$(v idle.cutecom.rss_mb)

echo
echo "TQM6C250 tool benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Machine: $(nproc) cores, $(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)," \
    "$(awk '/^MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), Linux $(uname -r)," \
    "load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "Build: Release, commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . 2>/dev/null || echo '+local changes')," \
    "Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo '?')"
echo "Medians: monitor and scan over 5 repetitions, turnaround over $CLICKS clicks per button," \
    "start-up over $STARTUP_RUNS runs, idle over $IDLE_RUNS runs"
echo
row "Figure" "Value" "Goal"
row "----------------------------------------------------------------" "--------------" "------------------------"
row "Monitor: us per appended line at 1,000 lines" "$(calc "$m1k")"
row "Monitor: us per appended line at 10,000 lines" "$(calc "$m10k")"
row "Monitor: us per appended line at 100,000 lines" "$(calc "$m100k")"
row "Monitor: 100,000 / 1,000 lines" "$mono x" "<= 2x: $(met "$mono" "<=" 2)"
row "Monitor with times shown: us per line at 10,000 lines" "$(calc "$mt10k")"
row "Monitor: times shown / not shown at 10,000 lines" "$times_ratio x" "<= 1.2x: $(met "$times_ratio" "<=" 1.2)"
row "Literal text + line: us per line at 1,000 lines" "$(calc "$l1k")"
row "Literal text + line: us per line at 10,000 lines" "$(calc "$l10k")"
row "Literal: us per line at 100,000 lines (5 appends timed)" "$(calc "$l100k")"
row "Literal / monitor at 1,000 lines" "$(ratio "$l1k" "$m1k") x"
row "Literal / monitor at 10,000 lines" "$(ratio "$l10k" "$m10k") x"
row "Literal / monitor at 100,000 lines" "$(ratio "$l100k" "$m100k") x"
row "Monitor: heap MB after 100,000 lines ($(calc "$(v monitor.BM_MonitorBoxMemory.100000.blocks)" 0) text lines kept)" \
    "$(calc "$(v monitor.BM_MonitorBoxMemory.100000.heap_MB)")"
row "Literal: heap MB after 100,000 lines ($(calc "$(v monitor.BM_LiteralMemory.100000.blocks)" 0) text lines)" \
    "$(calc "$(v monitor.BM_LiteralMemory.100000.heap_MB)")"
row "Monitor / literal heap after 100,000 lines" \
    "$(ratio "$(v monitor.BM_MonitorBoxMemory.100000.heap_MB)" "$(v monitor.BM_LiteralMemory.100000.heap_MB)") x"
for n in 8 16; do
    row "Line view, $n stations at 9600 (replies paced as the wire brings them): scan of 1-$n, ms (on the wire)" \
        "$(calc "$(v line.scan$n.ms)" 0) ($(calc "$(v line.scan$n.wire_ms)" 0))"
    row "Line view, $n stations: one round, 3 reads a station, ms (on the wire)" \
        "$(calc "$(v line.round$n.ms)" 0) ($(calc "$(v line.round$n.wire_ms)" 0))"
    row "Line view, $n stations: ms per request; wire time / round time, %" \
        "$(calc "$(v line.round$n.request_ms)" 1); $(calc "$(v line.round$n.wire_share_pct)")"
done
for t in alone presses; do
    row "Trend at 0.5 s for 30 s ($t): ticks read / ticks due (skipped)" \
        "$(calc "$(v trend.0_5s.$t.ticks_read)" 0) / $(calc "$(v trend.0_5s.$t.ticks_due)" 0) ($(calc "$(v trend.0_5s.$t.ticks_skipped)" 0))"
done
for c in device_temp all_channels; do
    label=$([[ $c == device_temp ]] && echo "device temp (7-byte reply)" || echo "read all (17-byte reply)")
    row "Turnaround $label: ms, median" "$(calc "$(v turnaround.$c.total_ms.median)")"
    row "Turnaround $label: ms, 95th percentile" "$(calc "$(v turnaround.$c.total_ms.p95)")"
    beyond=$(v turnaround.$c.beyond_450_after_click_ms.median)
    row "  beyond 450 ms after the click: median" "$(calc "$beyond")" "< 20 ms: $(met "$beyond" "<" 20)"
    row "  beyond 450 ms after the click: 95th percentile" "$(calc "$(v turnaround.$c.beyond_450_after_click_ms.p95)")"
    row "  click to the poll that read the reply: median" "$(calc "$(v turnaround.$c.click_to_read_ms.median)")"
    beyond=$(v turnaround.$c.beyond_450_after_read_ms.median)
    row "  beyond 450 ms after that poll: median" "$(calc "$beyond")" "< 20 ms: $(met "$beyond" "<" 20)"
    row "  beyond 450 ms after that poll: 95th percentile" "$(calc "$(v turnaround.$c.beyond_450_after_read_ms.p95)")"
    row "  last read to OnComm (designed 150): median / p95" \
        "$(calc "$(v turnaround.$c.read_to_oncomm_ms.median)") / $(calc "$(v turnaround.$c.read_to_oncomm_ms.p95)")"
    row "  OnComm to the text (designed 300): median / p95" \
        "$(calc "$(v turnaround.$c.oncomm_to_text_ms.median)") / $(calc "$(v turnaround.$c.oncomm_to_text_ms.p95)")"
    row "  clicks measured / without an answer" \
        "$(calc "$(v turnaround.$c.samples)" 0) / $(calc "$(v turnaround.$c.failures)" 0)"
    p=turnaround_precise.$c
    row "  precise timers: total median / p95" \
        "$(calc "$(v $p.total_ms.median)") / $(calc "$(v $p.total_ms.p95)")"
    row "  precise timers: beyond 450 after that poll, median / p95" \
        "$(calc "$(v $p.beyond_450_after_read_ms.median)") / $(calc "$(v $p.beyond_450_after_read_ms.p95)")"
    row "  precise timers: OnComm to the text, median / p95" \
        "$(calc "$(v $p.oncomm_to_text_ms.median)") / $(calc "$(v $p.oncomm_to_text_ms.p95)")"
done
row "Scan of 100 numbers, no comN link ($(calc "$(v scan.BM_PortScan.0.ports)" 0) ports found): ms" \
    "$(calc "$scan0" 2)" "< 100 ms: $(met "$scan0" "<" 100)"
row "Scan of 100 numbers, two virtual ports ($(calc "$(v scan.BM_PortScan.2.ports)" 0) found): ms" \
    "$(calc "$(v scan.BM_PortScan.2.ms)" 2)"
row "Load sequence, no comN link: ms" "$(calc "$(v scan.BM_LoadSequence.0.ms)" 2)"
row "Load sequence, two virtual ports: ms" "$(calc "$(v scan.BM_LoadSequence.2.ms)" 2)"
trend_ms=$(v trend.BM_TrendRedrawDay.ms)
trend_frame_ms=$(v trend.BM_TrendZoomPanDay.ms)
row "Trend, 24 h of six channels ($(calc "$(v trend.BM_TrendRedrawDay.samples)" 0) ticks): one redraw, ms" \
    "$(calc "$trend_ms")" "< 16 ms: $(met "$trend_ms" "<" 16)"
row "Trend, 24 h: a zoom or pan frame, median (slowest), ms" \
    "$(calc "$trend_frame_ms") ($(calc "$(v trend.BM_TrendZoomPanDay.max_ms)"))" \
    "< 16 ms: $(met "$trend_frame_ms" "<" 16)"
row "  of it decimation to $(calc "$(v trend.BM_TrendRedrawDay.plot_px)" 0) px and statistics, ms" \
    "$(calc "$(v trend.BM_TrendDecimateAndStatsDay.ms)")"
row "Trend, 24 h: resident MB, main + trend window (trend's share)" \
    "$(calc "$(v trend.memory.rss_MB)") ($(calc "$(v trend.memory.trend_MB)"))"
row "Start-up: process start to the splash mapped, ms" "$(calc "$(v startup.splash_mapped_ms)" 0)"
row "Start-up: process start to the main window mapped, ms" "$(calc "$(v startup.main_mapped_ms)" 0)"
row "Start-up: process start to the splash gone, ms" "$(calc "$(v startup.splash_gone_ms)" 0)"
row "Idle, port open: tool CPU, % of a core" "$(calc "$tool_cpu" 3)" "< 0.5 %: $(met "$tool_cpu" "<" 0.5)"
row "Idle, port open: tool resident memory, MB" "$(calc "$tool_rss")" "< 60 MB: $(met "$tool_rss" "<" 60)"
row "Idle, port open: cutecom CPU, % of a core" "$(calc "$cc_cpu" 3)"
row "Idle, port open: cutecom resident memory, MB" "$(calc "$cc_rss")"
row "Idle, port open: tool / cutecom time slices per second" \
    "$(calc "$(v idle.tool.slices_per_s)") / $(calc "$(v idle.cutecom.slices_per_s)")"
row "Idle CPU tool / cutecom (- when cutecom used none)" "$(ratio "$tool_cpu" "$cc_cpu") x"
row "Idle memory tool / cutecom" "$(ratio "$tool_rss" "$cc_rss") x"
row "Idle runs measured: tool / cutecom" "$(v idle.tool.runs) / $(v idle.cutecom.runs)"
cli_ratio=$(v cli.one_read.ratio)
row "CLI: one register read, whole process: ms, median (p95)" \
    "$(calc "$(v cli.one_read.cli_ms.median)") ($(calc "$(v cli.one_read.cli_ms.p95)"))"
row "mbpoll: the same read on the same port: ms, median" "$(calc "$(v cli.one_read.mbpoll_ms.median)")"
row "CLI / mbpoll, one read" "$(calc "$cli_ratio" 2) x" "<= 1.2x: $(met "$cli_ratio" "<=" 1.2)"
row "CLI --version, whole process (the start alone): ms, median (p95)" \
    "$(calc "$(v cli.version_ms.median)") ($(calc "$(v cli.version_ms.p95)"))"
row "CLI check writing its PDF certificate, whole process: ms, median" \
    "$(calc "$(v cli.check_certificate_ms.median)")"
cli_share=$(v cli.watch.paced_share_of_limit)
row "CLI watch at 9600 8N1: line limit, reads per second" "$(calc "$(v cli.watch.line_limit_per_s)")"
row "CLI watch, reply held for its line time: reads/s (share)" \
    "$(calc "$(v cli.watch.paced_reads_per_s)") ($(calc "$cli_share" 2))" ">= 0.8: $(met 0.8 "<=" "$cli_share")"
row "CLI watch on the bare pty (no line time): reads/s" "$(calc "$(v cli.watch.pty_reads_per_s)")"
for n in 1 4 16 32; do
    share=$(v cli.line_watch.$n.share_of_limit)
    [ -n "$share" ] || continue
    row "CLI watch of a line of $n stations at 9600: reads/s (share of the limit)" \
        "$(calc "$(v cli.line_watch.$n.reads_per_s)") ($(calc "$share" 2))" ">= 0.9: $(met 0.9 "<=" "$share")"
done
scan_share=$(v cli.scan_247.share_of_limit)
row "CLI scan 1-247 at 9600, time-out 50 ms: s (share of the line's limit)" \
    "$(ratio "$(v cli.scan_247.pty_ms)" 1000) ($(calc "$scan_share" 2))" ">= 0.9: $(met 0.9 "<=" "$scan_share")"
row "  the line's limit: s" "$(ratio "$(v cli.scan_247.wire_limit_ms)" 1000)"
net_ratio=$(v net.watch.ratio)
if [ -n "$net_ratio" ]; then
    row "CLI watch over rtu+tcp:// / over the pty, bare: reads/s" \
        "$(calc "$(v net.watch.rtu_tcp_reads_per_s)") / $(calc "$(v net.watch.pty_reads_per_s)") ($(calc "$net_ratio" 2))" \
        ">= 0.9: $(met 0.9 "<=" "$net_ratio")"
    paced_ratio=$(v net.paced_watch.ratio)
    row "CLI watch over rtu+tcp:// / over the pty, replies held: reads/s" \
        "$(calc "$(v net.paced_watch.rtu_tcp_reads_per_s)") / $(calc "$(v net.paced_watch.pty_reads_per_s)") ($(calc "$paced_ratio" 2))" \
        ">= 0.9: $(met 0.9 "<=" "$paced_ratio")"
    tcp_ratio=$(v net.tcp_one_read.ratio)
    row "CLI / mbpoll -m tcp, one read over tcp://: ms, median" \
        "$(calc "$(v net.tcp_one_read.cli_ms.median)") / $(calc "$(v net.tcp_one_read.mbpoll_ms.median)") ($(calc "$tcp_ratio" 2))" \
        "<= 1.2x: $(met "$tcp_ratio" "<=" 1.2)"
fi
row "watch --mqtt on the bare pty: samples/s, CSV only / published (at the subscriber)" \
    "$(calc "$(v mqtt.rate.csv_only_samples_per_s)") / $(calc "$(v mqtt.rate.published_samples_per_s_run)") ($(calc "$(v mqtt.rate.at_subscriber_per_s)"))"
row "MQTT publisher alone, QoS 1: messages confirmed per second" \
    "$(calc "$(v mqtt.publisher.confirmed_per_s)" 0)"
row "Reply to CSV row / to subscriber, ms: median" \
    "$(calc "$(v mqtt.latency.reply_to_csv_row_ms.median)" 2) / $(calc "$(v mqtt.latency.reply_to_subscriber_ms.median)" 2)"
row "Reply to CSV row / to subscriber, ms: p95" \
    "$(calc "$(v mqtt.latency.reply_to_csv_row_ms.p95)" 2) / $(calc "$(v mqtt.latency.reply_to_subscriber_ms.p95)" 2)"