// What the fuzz targets hold the parsers to: a broken promise stops the run at once.
#pragma once

#define FUZZ_CHECK(condition)               \
    do {                                    \
        if (!(condition)) __builtin_trap(); \
    } while (false)
