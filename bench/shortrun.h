#pragma once
// The build's tests run every benchmark program once in a short form, with
// VELM_BENCH_SHORT set: a program whose input is large takes its short size
// then, as the run only shows that the program still runs. Figures come from
// full runs, which leave the variable unset.

#include <cstdlib>

namespace velm {
namespace bench {

inline bool isShortRun()
{
    const char *value = std::getenv("VELM_BENCH_SHORT");
    return value != nullptr && *value != '\0';
}

inline int benchSize(int full, int shortSize)
{
    return isShortRun() ? shortSize : full;
}

} // namespace bench
} // namespace velm
