#pragma once
// The property check of the fuzz targets. A property that does not hold is a
// finding like a crash: libFuzzer keeps the input when the process aborts.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                            \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);       \
            std::abort();                                                                                \
        }                                                                                                \
    } while (0)
