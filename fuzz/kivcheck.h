/*
 * Defines FUZZ_CHECK, which on a false condition prints the source file, the line and the
 * condition's own text to standard error, then aborts, so the fuzzer keeps the input as a crash.
 */
#pragma once
// The property check of the kiv32 fuzz targets, which use no Qt.
#include <cstdio>
#include <cstdlib>

// The do/while(0) wrapper makes the macro one statement, so it can stand under an unbraced if or
// else and still take its semicolon.
#define FUZZ_CHECK(condition)                                                                            \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);       \
            std::abort();                                                                                \
        }                                                                                                \
    } while (0)
