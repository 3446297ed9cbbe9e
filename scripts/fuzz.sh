#!/usr/bin/env bash
# scripts/fuzz.sh [minutes]  (default 10 minutes per target)
#
# Builds the libFuzzer targets in fuzz/ with clang, ASan and UBSan, runs every
# target listed in fuzzers.txt for that long, merges what the runs found into
# the committed corpus fuzz/corpus/<target>/ (only inputs that add coverage),
# and prints runs, runs per second, coverage, time and findings per target.
#
# Each target runs in a process of its own, up to TQM_FUZZ_JOBS at a time (the
# cores there are); a target waiting for a free slot starts when one ends.
# Separate processes rather than libFuzzer's -fork or -jobs: one target's
# finding or memory blow-up ends only that target, each process writes the one
# log whose final statistics give its row, and the slots are shared by targets
# of very different speed.
#
# Environment:
#   TQM_FUZZ_BUILD    build folder (build-fuzz)
#   TQM_FUZZ_JOBS     processes at a time (nproc)
#   TQM_FUZZ_SECONDS  seconds per target instead of minutes
#   TQM_FUZZ_RUNS     also stop a target after this many runs
#   TQM_FUZZ_MERGE    0: leave fuzz/corpus alone (the CI step's short runs)
#   TQM_FUZZ_TARGETS  run only these (names separated by blanks)
#   TQM_FUZZ_FLAGS    more libFuzzer flags for every target
#
# Exits 1 when any target had a finding. Its input is kept under
# <build>/artifacts/, dumped in hex, and run once more with full allocation
# stacks into <build>/logs/<target>.repro.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/fuzz.sh

MINUTES=${1:-10}
[[ $MINUTES =~ ^[0-9]+([.][0-9]+)?$ ]] || {
    echo "usage: scripts/fuzz.sh [minutes]" >&2
    exit 2
}
SECONDS_PER_TARGET=${TQM_FUZZ_SECONDS:-$(awk -v m="$MINUTES" 'BEGIN { printf "%d", m * 60 }')}
BUILD=${TQM_FUZZ_BUILD:-build-fuzz}
JOBS=${TQM_FUZZ_JOBS:-$(nproc)}
RUNS=${TQM_FUZZ_RUNS:-}
MERGE=${TQM_FUZZ_MERGE:-1}
read -r -a EXTRA_FLAGS <<<"${TQM_FUZZ_FLAGS:-}"

fuzz_build fuzz "$BUILD" "$JOBS"
export ASAN_OPTIONS=$FUZZ_ASAN_OPTIONS
export UBSAN_OPTIONS=$FUZZ_UBSAN_OPTIONS

LOGS=$BUILD/logs
ARTIFACTS=$BUILD/artifacts
mkdir -p "$LOGS" "$ARTIFACTS"

targets=()
declare -A max_len=()
while read -r name len; do
    [[ -n $name ]] || continue
    if [[ -n ${TQM_FUZZ_TARGETS:-} && " $TQM_FUZZ_TARGETS " != *" $name "* ]]; then
        continue
    fi
    targets+=("$name")
    max_len[$name]=$len
done <"$BUILD/fuzzers.txt"
((${#targets[@]} > 0)) || {
    echo "fuzz: no targets" >&2
    exit 2
}

echo "fuzz: ${#targets[@]} targets, ${SECONDS_PER_TARGET}s each${RUNS:+ or $RUNS runs}, $JOBS at a time"

# One target: fuzz, then merge into the committed corpus. Writes its results
# as "key value" lines to $LOGS/<target>.result.
run_target() {
    local target=$1
    local bin=$BUILD/$target seeds=fuzz/corpus/$target work=$BUILD/corpus/$target
    local log=$LOGS/$target.log result=$LOGS/$target.result
    local flags=(-max_total_time="$SECONDS_PER_TARGET" "${FUZZ_RUN_FLAGS[@]}"
        -artifact_prefix="$ARTIFACTS/$target-")
    [[ -n ${max_len[$target]} ]] && flags+=(-max_len="${max_len[$target]}")
    [[ -n $RUNS ]] && flags+=(-runs="$RUNS")
    mkdir -p "$work" "$seeds"
    rm -f "$ARTIFACTS/$target-"*
    local start=$SECONDS status=0
    "$bin" "${flags[@]}" "${EXTRA_FLAGS[@]}" "$work" "$seeds" >"$log" 2>&1 || status=$?
    local elapsed=$((SECONDS - start))

    local before after
    before=$(find "$seeds" -type f | wc -l)
    if [[ $MERGE == 1 ]]; then
        # New coverage only, judged against what the committed corpus covers.
        "$bin" -merge=1 ${max_len[$target]:+-max_len="${max_len[$target]}"} "$seeds" "$work" \
            >"$LOGS/$target.merge.log" 2>&1 || echo "merge failed: $LOGS/$target.merge.log" >>"$log"
    fi
    after=$(find "$seeds" -type f | wc -l)
    {
        echo "status $status"
        echo "seconds $elapsed"
        echo "added $((after - before))"
        echo "corpus $after"
    } >"$result"
    echo "-- $target: ended after ${elapsed}s (exit $status)"
}

running=0
for target in "${targets[@]}"; do
    if ((running >= JOBS)); then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
wait

# libFuzzer's final statistics and its last status line give each row.
final_stat() { grep -oE "^stat::$2: *[0-9]+" "$1" | grep -oE '[0-9]+$' | tail -n1 || true; }
field() { grep -E '^#[0-9]+' "$1" | grep -oE "$2: [0-9]+" | tail -n1 | grep -oE '[0-9]+$' || true; }
result() { awk -v k="$2" '$1 == k { print $2 }' "$1" 2>/dev/null || true; }

# libFuzzer prints "Done N runs" only when a run ends without a finding; this
# line is there for every target.
echo
for target in "${targets[@]}"; do
    log=$LOGS/$target.log
    runs=$(final_stat "$log" number_of_executed_units)
    echo "$target: Done ${runs:-?} runs in $(result "$LOGS/$target.result" seconds) s" \
        "($(final_stat "$log" average_exec_per_sec) runs/s)"
done

failed=()
printf '\n%-22s %12s %8s %6s %7s %8s %7s %8s  %s\n' \
    target runs runs/s cov ft "corpus" added time findings
for target in "${targets[@]}"; do
    log=$LOGS/$target.log
    res=$LOGS/$target.result
    runs=$(final_stat "$log" number_of_executed_units)
    [[ -n $runs ]] || runs=$(grep -oE '^Done [0-9]+ runs' "$log" | grep -oE '[0-9]+' || true)
    rate=$(final_stat "$log" average_exec_per_sec)
    status=$(result "$res" status)
    finding=none
    if [[ $status != 0 ]]; then
        finding="exit $status"
        grep -qE 'ERROR: libFuzzer: timeout' "$log" && finding=timeout
        grep -qE 'ERROR: libFuzzer: out-of-memory|malloc\(.*\) exceeds' "$log" && finding=out-of-memory
        grep -qE 'ERROR: LeakSanitizer' "$log" && finding=leak
        grep -qE 'ERROR: AddressSanitizer' "$log" && finding=asan
        grep -qE 'runtime error:' "$log" && finding=ubsan
        grep -qE 'property failed' "$log" && finding=property
        failed+=("$target")
    fi
    printf '%-22s %12s %8s %6s %7s %8s %7s %7ss  %s\n' "$target" "${runs:-?}" "${rate:-?}" \
        "$(field "$log" cov)" "$(field "$log" ft)" "$(result "$res" corpus)" \
        "$(result "$res" added)" "$(result "$res" seconds)" "$finding"
done
echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); $(date -u '+%Y-%m-%d %H:%M UTC')"
[[ $MERGE == 1 ]] && echo "merged into fuzz/corpus/<target>/ (added: inputs with new coverage)"

for target in "${failed[@]}"; do
    log=$LOGS/$target.log
    echo
    echo "== $target: finding (log $log)"
    grep -E 'ERROR|SUMMARY|property failed|runtime error|Test unit written' "$log" || tail -n 40 "$log"
    for artifact in "$ARTIFACTS/$target-"*; do
        [[ -e $artifact ]] || continue
        echo "input $artifact ($(wc -c <"$artifact") bytes):"
        od -An -tx1 -v "$artifact" | head -n 40
        ASAN_OPTIONS=$FUZZ_REPRO_ASAN_OPTIONS "$BUILD/$target" "$artifact" >"$LOGS/$target.repro.log" 2>&1 || true
        echo "run again with allocation stacks: $LOGS/$target.repro.log"
        echo "minimise: $BUILD/$target -minimize_crash=1 -runs=100000 $artifact"
    done
done

if ((${#failed[@]} > 0)); then
    echo "fuzz findings in: ${failed[*]}"
    exit 1
fi
echo "fuzz: no findings"
