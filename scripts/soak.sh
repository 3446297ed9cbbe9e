#!/usr/bin/env bash
# Soak: the tool's real window (offscreen) against the simulated module with
# line faults, for a number of request cycles (default 2000, about 17 minutes:
# each reply takes some 450 ms by design). Not part of CI.
#
#   scripts/soak.sh [cycles] [seed]
#
# Prints cycles, faults injected, decodes, the notices the monitor showed for
# failed replies (exception, not fitting, CRC error, fragment, no reply), failed
# replies with no notice (must be 0), wrong decodes (must be 0), crashes (must
# be 0), clean replies not shown (must be 0), the resident memory at start
# and end, and the statistics window's figures (Ctrl+I) beside the soak's own
# counts and the simulator's injected faults: each failure class must equal
# the monitor's notices of it. Exit status 0 when nothing went wrong.
set -uo pipefail
cd "$(dirname "$0")/.."

cycles=${1:-2000}
seed=${2:-1}
if ! [[ $cycles =~ ^[1-9][0-9]*$ && $seed =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/soak.sh [cycles] [seed]" >&2
    exit 2
fi

BUILD=build-soak
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$BUILD" --target tqm6c250-soak >/dev/null || exit 1

export QT_QPA_PLATFORM=offscreen
echo "== soak: $cycles cycles, seed $seed"
"$BUILD/tests/soak/tqm6c250-soak" --cycles "$cycles" --seed "$seed"
status=$?

# A status above 128 is a signal: the tool crashed (or was killed).
crashes=0
if ((status > 128)); then
    crashes=1
    echo "the driver ended by signal $((status - 128))"
fi
echo "crashes: $crashes"
if ((status == 0)); then
    echo "== soak passed"
else
    echo "== soak FAILED (status $status)"
fi
exit "$status"
