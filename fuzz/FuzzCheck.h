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
