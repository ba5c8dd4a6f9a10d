// The fuzz targets' one way to report a broken property.
#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a crash report naming the broken invariant.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
