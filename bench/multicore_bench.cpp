// The cached lookup of a core's debug facade through the multi-core
// connection manager (getCDebugFacade with the empty id, which names the
// primary core, and with the core's own id), connected to the simulated IDE
// beside the program. Must stay under 1 us. The reference is the floor of
// any such cache: one shared pointer copied out of a std::map keyed by the
// same id (BM_CachedFacadeVsMap: CPU time of this thread, batches of both
// run in turns; the goal's microseconds are of that CPU time).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "controllers/cmulticoreconnectionmgr.h"
#include "cputime.h"
#include "simconnection.h"

namespace {

const char WORKSPACE[] = "multicore_bench.xjrf";
const char PRIMARY[] = "main";

struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection(WORKSPACE, "int main(void)\n{\n    return 0;\n}\n")
    {
        multicore.connectPrimaryCore(velm::StrVector(), workspace, true, "", PRIMARY, velm_bench::binFolder());
        multicore.getCDebugFacade("");
    }
    velm::CMulticoreConnectionMgr multicore;
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

void BM_CachedFacade_EmptyId(benchmark::State &state)
{
    velm::CMulticoreConnectionMgr &manager = connection().multicore;
    const std::string primary;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.getCDebugFacade(primary));
    }
}
BENCHMARK(BM_CachedFacade_EmptyId);

void BM_CachedFacade_CoreId(benchmark::State &state)
{
    velm::CMulticoreConnectionMgr &manager = connection().multicore;
    const std::string primary = PRIMARY;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.getCDebugFacade(primary));
    }
}
BENCHMARK(BM_CachedFacade_CoreId);

void BM_Reference_MapOfSharedPointers(benchmark::State &state)
{
    std::map<std::string, velm::CDebugFacadeSPtr> cache;
    cache[PRIMARY] = connection().multicore.getCDebugFacade("");
    const std::string primary = PRIMARY;
    for (auto _ : state) {
        velm::CDebugFacadeSPtr copy = cache.find(primary)->second;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Reference_MapOfSharedPointers);

const int BATCH = 10000;

void BM_CachedFacadeVsMap(benchmark::State &state)
{
    velm::CMulticoreConnectionMgr &manager = connection().multicore;
    std::map<std::string, velm::CDebugFacadeSPtr> cache;
    cache[PRIMARY] = manager.getCDebugFacade("");
    const std::string id = state.range(0) != 0 ? PRIMARY : "";
    const std::string primary = PRIMARY;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (int i = 0; i < BATCH; ++i)
                benchmark::DoNotOptimize(manager.getCDebugFacade(id));
        },
        [&] {
            for (int i = 0; i < BATCH; ++i) {
                velm::CDebugFacadeSPtr copy = cache.find(primary)->second;
                benchmark::DoNotOptimize(copy);
            }
        });
    velmbench::reportRatio(state, sums, "map");
    if (sums.rounds > 0) {
        velmbench::reportGoal(state, "lookup_us", sums.measured * 1e6 / sums.rounds / BATCH, 1.0);
    }
    state.SetLabel(state.range(0) != 0 ? "core id" : "empty id");
}
BENCHMARK(BM_CachedFacadeVsMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
