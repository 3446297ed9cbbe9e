#!/usr/bin/env bash
# CI's short fuzz run: scripts/fuzz.sh builds the libFuzzer targets in fuzz/
# with clang, ASan and UBSan and runs each for TQM_FUZZ_SECONDS (60) from the
# committed corpus, as many at a time as there are cores, in TQM_FUZZ_BUILD
# (build-fuzz). Nothing is merged into fuzz/corpus. Any crash, sanitizer report,
# broken property, leak, slow input or memory blow-up fails the step; the
# offending input is kept under <build>/artifacts/ and dumped to the log. It
# prints "<target>: Done N runs in S s (R runs/s)" and the table for every target.
set -euo pipefail
cd "$(dirname "$0")/../.."

export TQM_FUZZ_SECONDS=${TQM_FUZZ_SECONDS:-60}
export TQM_FUZZ_BUILD=${TQM_FUZZ_BUILD:-build-fuzz}
export TQM_FUZZ_MERGE=0
exec scripts/fuzz.sh
