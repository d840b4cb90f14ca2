// CPU time, and a measured piece of work run in turns with its reference, so
// that a ratio compares like with like on a loaded machine: both sides are
// timed by the same clock over the same stretch of the run, and neither
// counts time the machine gave to other processes.
#pragma once

#include <time.h>

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace velmbench {

// The thread clock suits work done on the calling thread; the process clock
// also counts threads the work starts (the simulated IDE's own, say), and is
// only right while the benchmark program does nothing else.
enum class ECpuClock { EThread, EProcess };

inline double cpuSeconds(ECpuClock clock = ECpuClock::EThread)
{
    timespec now{};
    clock_gettime(clock == ECpuClock::EThread ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Work>
double cpuSecondsOf(Work &&work, ECpuClock clock = ECpuClock::EThread)
{
    const double start = cpuSeconds(clock);
    work();
    return cpuSeconds(clock) - start;
}

struct SCpuRatio {
    double measured = 0; // CPU seconds, summed over the rounds
    double reference = 0;
    int rounds = 0;

    double ratio() const { return reference > 0 ? measured / reference : 0; }
};

// Each iteration of the benchmark is one round of both pieces of work; the
// order alternates so that neither always runs on the caches the other left.
// The benchmark's own time columns cover both.
template <class Measured, class Reference>
SCpuRatio interleaved(benchmark::State &state, Measured &&measured, Reference &&reference,
                      ECpuClock clock = ECpuClock::EThread)
{
    SCpuRatio sums;
    for (auto _ : state) {
        if (sums.rounds % 2 == 0) {
            sums.measured += cpuSecondsOf(measured, clock);
            sums.reference += cpuSecondsOf(reference, clock);
        } else {
            sums.reference += cpuSecondsOf(reference, clock);
            sums.measured += cpuSecondsOf(measured, clock);
        }
        ++sums.rounds;
    }
    return sums;
}

// The same with a second reference run in the same rounds, so that the
// measured work is compared with each over the same stretch of the run. The
// order rotates from round to round: in three rounds each piece runs first
// once. The first ratio is against the first reference, the second against
// the second; both share the measured sum.
template <class Measured, class Reference, class Second>
std::pair<SCpuRatio, SCpuRatio> interleaved(benchmark::State &state, Measured &&measured,
                                            Reference &&reference, Second &&second,
                                            ECpuClock clock = ECpuClock::EThread)
{
    SCpuRatio first;
    SCpuRatio other;
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            switch ((turn + first.rounds) % 3) {
            case 0:
                first.measured += cpuSecondsOf(measured, clock);
                break;
            case 1:
                first.reference += cpuSecondsOf(reference, clock);
                break;
            default:
                other.reference += cpuSecondsOf(second, clock);
                break;
            }
        }
        ++first.rounds;
    }
    other.measured = first.measured;
    other.rounds = first.rounds;
    return {first, other};
}

// A goal met or not, as counters beside the figure it judges:
// <name>_goal (the bound) and <name>_goal_met (1 or 0).
inline void reportGoal(benchmark::State &state, const std::string &name, double value, double bound,
                       bool isUpperBound = true)
{
    state.counters[name] = value;
    state.counters[name + "_goal"] = bound;
    state.counters[name + "_goal_met"] = (isUpperBound ? value <= bound : value >= bound) ? 1 : 0;
}

// Counters of a ratio without a goal: cpu_ms and <reference>_cpu_ms per
// round, and vs_<reference>.
inline void reportRatio(benchmark::State &state, const SCpuRatio &sums, const std::string &reference)
{
    if (sums.rounds == 0)
        return;
    state.counters["cpu_ms"] = sums.measured * 1e3 / sums.rounds;
    state.counters[reference + "_cpu_ms"] = sums.reference * 1e3 / sums.rounds;
    state.counters["vs_" + reference] = sums.ratio();
}

// The same with the goal of vs_<reference>, the most the ratio may be.
inline void reportRatio(benchmark::State &state, const SCpuRatio &sums, const std::string &reference,
                        double goalMaxRatio)
{
    if (sums.rounds == 0)
        return;
    reportRatio(state, sums, reference);
    reportGoal(state, "vs_" + reference, sums.ratio(), goalMaxRatio);
}

} // namespace velmbench
