// Evaluation of a global int through the debug facade against the same call
// on a data controller of the same connection, with the program stopped
// inside a function: the facade's forwarding must cost nothing measurable
// (vs_data_controller: facade over data-controller CPU time of this thread,
// goal at most 1.05). Both forms run in batches, in turns, so that drift of
// the machine falls on both alike.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cexecutioncontroller.h"
#include "cputime.h"
#include "simconnection.h"

namespace {

const char PROGRAM[] =
    "int counter = 7;\n"
    "int work(int step)\n"
    "{\n"
    "    counter = counter + step;\n"
    "    return counter;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    return work(1);\n"
    "}\n";

const DuvalinkDebug::EAccessFlags MONITOR = DuvalinkDebug::fMonitor;
const int BATCH = 200;

// One connection, the program stopped in work().
struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("facade_bench.xjrf", PROGRAM)
    {
        facade = std::make_shared<velm::CDebugFacade>(manager);
        facade->setBP("work");
        facade->run(velm::CExecutionController::TOUT_10s);
        facade->deleteAll();
        data = std::make_shared<velm::CDataController>(manager);
    }
    velm::CDebugFacadeSPtr facade;
    velm::CDataControllerSPtr data;
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

template <class Evaluate>
void batch(Evaluate evaluate)
{
    for (int i = 0; i < BATCH; ++i) {
        benchmark::DoNotOptimize(evaluate());
    }
}

void BM_EvaluateGlobalDataController(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.data->evaluate(MONITOR, "counter"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateGlobalDataController);

void BM_EvaluateGlobalFacade(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.facade->evaluate(MONITOR, "counter"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateGlobalFacade);

// Both forms in batches of BATCH evaluations, in turns.
void BM_EvaluateGlobalFacadeRatio(benchmark::State &state)
{
    Connection &c = connection();
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&c] { batch([&c] { return c.facade->evaluate(MONITOR, "counter"); }); },
        [&c] { batch([&c] { return c.data->evaluate(MONITOR, "counter"); }); });
    state.SetItemsProcessed(state.iterations() * 2 * BATCH);
    velmbench::reportRatio(state, sums, "data_controller", 1.05);
}
BENCHMARK(BM_EvaluateGlobalFacadeRatio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
