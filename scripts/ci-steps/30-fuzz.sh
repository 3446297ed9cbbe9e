#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang, ASan and UBSan, and runs
# each for a bounded time from its seed corpus. Any crash, sanitizer report,
# broken property, leak, slow input or memory blow-up fails the step; the
# offending input is kept under build-fuzz/artifacts/ and dumped to the log.
set -euo pipefail
cd "$(dirname "$0")/../.."

SECONDS_PER_TARGET=${TQM_FUZZ_SECONDS:-60}
BUILD=build-fuzz

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$(nproc)"

export ASAN_OPTIONS=abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$BUILD/artifacts"

failed=()
while read -r target; do
    [[ -n $target ]] || continue
    seeds=fuzz/corpus/$target
    work=$BUILD/corpus/$target # grows here; the committed seeds stay as they are
    mkdir -p "$work"
    rm -f "$BUILD/artifacts/$target-"*
    log=$BUILD/$target.log
    echo "-- $target: ${SECONDS_PER_TARGET}s"
    status=0
    "$BUILD/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$target-" \
        "$work" "$seeds" >"$log" 2>&1 || status=$?
    grep -E '^Done [0-9]+ runs' "$log" | sed "s/^/$target: /" || true
    if ((status != 0)); then
        echo "$target: FINDING (exit $status)"
        grep -E 'ERROR|SUMMARY|property failed|runtime error|Test unit written' "$log" || tail -n 40 "$log"
        for artifact in "$BUILD/artifacts/$target-"*; do
            [[ -e $artifact ]] || continue
            echo "input $artifact:"
            od -An -tx1 -v "$artifact" | head -n 40
        done
        failed+=("$target")
    fi
done <"$BUILD/fuzzers.txt"

if ((${#failed[@]} > 0)); then
    echo "fuzz findings in: ${failed[*]}"
    exit 1
fi
echo "fuzz: no findings"
