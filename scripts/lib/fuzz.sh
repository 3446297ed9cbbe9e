# What every fuzz run of the scripts shares: the build of fuzz/ and the
# sanitizer and libFuzzer settings of a run. Source it.

# Findings stop the process at once. No allocation stacks while fuzzing: with Qt
# built without frame pointers they are mostly unique garbage, and storing them
# cost a quarter of each run; a finding is run again with them
# (FUZZ_REPRO_ASAN_OPTIONS). A quarantine of 64 MB still holds every block freed
# within many inputs (one input frees far less), so a use after free is still
# caught, at a fraction of the memory.
FUZZ_ASAN_OPTIONS=abort_on_error=1:symbolize=1:malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=64
FUZZ_REPRO_ASAN_OPTIONS=abort_on_error=1:symbolize=1
FUZZ_UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# libFuzzer flags of every run: a hang of 10 s or 2 GB of memory is a finding.
FUZZ_RUN_FLAGS=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

# fuzz_build SOURCE-DIR BUILD-DIR [JOBS]: the targets with clang, ASan and UBSan.
fuzz_build() {
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$2" -j "${3:-$(nproc)}"
}
