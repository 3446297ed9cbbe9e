#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property is a finding: print what failed and abort, so libFuzzer
// keeps the input as a crash file.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Leaves a helper of a check out of libFuzzer's coverage: for plain loops over
// bytes with no branch worth steering towards, where a traced compare a byte
// costs more than the work. Only clang has it; the replay build needs none.
#if defined(__clang__)
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NO_COVERAGE
#endif
