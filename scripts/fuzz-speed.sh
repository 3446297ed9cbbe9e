#!/usr/bin/env bash
# scripts/fuzz-speed.sh [base-commit] [seconds] [targets...]
#
# Runs per second of fuzz targets, an older commit's binaries beside this
# tree's: both built with clang, ASan and UBSan, each target of each side in
# its own process, all at once, from copies of the same corpus (this tree's
# fuzz/corpus/<target>/), for the same time. The older side runs with the
# options its CI step used then (no -max_len, ASan's defaults but for
# abort_on_error); this side with those of scripts/fuzz.sh. Prints runs, runs
# per second and the factor per target.
#
#   base-commit  default 9031c2d (before the slow targets were worked on)
#   seconds      default 60 (CI's time per target)
#   targets      default the three that were slow
#
# The base commit's tree is unpacked with git archive into the build folder
# (TQM_FUZZ_SPEED_BUILD, default build-fuzz-speed); nothing in the work tree or
# in git's records changes. Needs 2 x targets cores to be fair.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/fuzz.sh

BASE=${1:-9031c2d}
SECONDS_EACH=${2:-60}
shift $(($# > 2 ? 2 : $#))
TARGETS=("$@")
((${#TARGETS[@]} > 0)) || TARGETS=(fuzz_hex_text fuzz_channel_gather fuzz_reply_decoder)
[[ $SECONDS_EACH =~ ^[0-9]+$ ]] || {
    echo "usage: scripts/fuzz-speed.sh [base-commit] [seconds] [targets...]" >&2
    exit 2
}
BUILD=${TQM_FUZZ_SPEED_BUILD:-build-fuzz-speed}
base_commit=$(git rev-parse --verify --quiet "$BASE^{commit}") || {
    echo "fuzz-speed: no commit $BASE" >&2
    exit 2
}
head_commit=$(git rev-parse --short HEAD)
[[ -z $(git status --porcelain -- fuzz protocol serial sim cli testing) ]] || head_commit="$head_commit+changes"

mkdir -p "$BUILD"
src=$BUILD/base-src
if [[ ! -f $src/.commit || $(cat "$src/.commit") != "$base_commit" ]]; then
    rm -rf "$src"
    mkdir -p "$src"
    git archive "$base_commit" | tar -x -C "$src"
    echo "$base_commit" >"$src/.commit"
fi
echo "fuzz-speed: building ${base_commit:0:7} and $head_commit"
fuzz_build "$src/fuzz" "$BUILD/base" >/dev/null
fuzz_build fuzz "$BUILD/head" >/dev/null

declare -A max_len=()
while read -r name len; do
    [[ -n $name ]] && max_len[$name]=$len
done <"$BUILD/head/fuzzers.txt"

run_dir=$BUILD/run
rm -rf "$run_dir"
mkdir -p "$run_dir"
echo "fuzz-speed: ${#TARGETS[@]} targets, ${SECONDS_EACH}s each, both sides at once"
for target in "${TARGETS[@]}"; do
    [[ -x $BUILD/base/$target && -x $BUILD/head/$target ]] || {
        echo "fuzz-speed: $target is not built on both sides" >&2
        exit 2
    }
    for side in base head; do
        mkdir -p "$run_dir/$side-$target"
        cp fuzz/corpus/"$target"/* "$run_dir/$side-$target/"
    done
    # The old side as its CI step ran it: ASan's allocation stacks, no -max_len.
    ASAN_OPTIONS=$FUZZ_REPRO_ASAN_OPTIONS UBSAN_OPTIONS=$FUZZ_UBSAN_OPTIONS \
        "$BUILD/base/$target" -max_total_time="$SECONDS_EACH" "${FUZZ_RUN_FLAGS[@]}" \
        "$run_dir/base-$target" >"$run_dir/base-$target.log" 2>&1 &
    ASAN_OPTIONS=$FUZZ_ASAN_OPTIONS UBSAN_OPTIONS=$FUZZ_UBSAN_OPTIONS \
        "$BUILD/head/$target" ${max_len[$target]:+-max_len="${max_len[$target]}"} \
        -max_total_time="$SECONDS_EACH" "${FUZZ_RUN_FLAGS[@]}" \
        "$run_dir/head-$target" >"$run_dir/head-$target.log" 2>&1 &
done
status=0
wait || status=$?

runs_of() { grep -oE '^stat::number_of_executed_units: *[0-9]+' "$1" | grep -oE '[0-9]+$' || echo 0; }
time_of() { grep -oE '^Done [0-9]+ runs in [0-9]+' "$1" | grep -oE '[0-9]+$' || echo "$SECONDS_EACH"; }
echo
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| %-21s | %13s | %13s | %11s | %11s | %6s |\n' Target "runs ${base_commit:0:7}" "runs $head_commit" "runs/s base" "runs/s head" factor
printf '|%s|%s|%s|%s|%s|%s|\n' ----------------------- --------------- --------------- ------------- ------------- --------
for target in "${TARGETS[@]}"; do
    b=$(runs_of "$run_dir/base-$target.log")
    h=$(runs_of "$run_dir/head-$target.log")
    bt=$(time_of "$run_dir/base-$target.log")
    ht=$(time_of "$run_dir/head-$target.log")
    awk -v t="$target" -v b="$b" -v h="$h" -v bt="$bt" -v ht="$ht" 'BEGIN {
        br = b / bt; hr = h / ht
        printf "| %-21s | %13d | %13d | %11.0f | %11.0f | %6.1f |\n", "`" t "`", b, h, br, hr, (br > 0 ? hr / br : 0)
    }'
done
((status == 0)) || echo "fuzz-speed: a run ended with a finding or an error: see $run_dir/*.log" >&2
exit "$status"
