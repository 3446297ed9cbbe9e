#!/usr/bin/env bash
# Builds everything and passes every test: a normal build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the extra checks in
# scripts/ci-steps/ (each a script that fails on a finding).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

scripts/deps.sh

JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQM_BUILD_BENCH=ON
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 300

echo "== build and test with ASan and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTQM_SANITIZE=ON
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 600

for step in scripts/ci-steps/*.sh; do
    [[ -e $step ]] || continue
    echo "== $(basename "$step")"
    (cd "$ROOT" && bash "$step")
done
echo "== all tests passed"
