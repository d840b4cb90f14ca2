// The short form of a benchmark program. The build's tests run every
// program once with VELM_BENCH_SHORT=1 to show that it still runs to its
// end; a program whose inputs, rounds or argument lists are large takes the
// short sizes then, which make no figure worth reading. Figures come from
// full runs (scripts/run-benchmarks.sh), which leave the variable unset.
#pragma once

#include <cstdlib>
#include <cstring>

namespace velmbench {

// Set and neither empty nor "0".
inline bool isShortRun()
{
    static const bool isShort = [] {
        const char *value = std::getenv("VELM_BENCH_SHORT");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return isShort;
}

// The full size, or the short one in a short run.
template <class T>
T fullOrShort(T full, T shortSize)
{
    return isShortRun() ? shortSize : full;
}

// The rounds of a benchmark with a fixed count: one in a short run.
inline int rounds(int full)
{
    return fullOrShort(full, 1);
}

// A benchmark's own least time in seconds; in a short run barely above zero
// (the library refuses 0), so that one round suffices.
inline double minTime(double full)
{
    return fullOrShort(full, 1e-9);
}

} // namespace velmbench
