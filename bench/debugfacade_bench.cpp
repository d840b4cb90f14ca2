// Evaluation of a global int through the debug facade against the same call
// on a data controller of the same connection, with the program stopped
// inside a function: the facade's forwarding must cost nothing measurable
// (FacadeRatio: facade time over data-controller time, at most 1.05). Each
// repetition times both forms in alternating batches, so that drift of the
// machine falls on both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cexecutioncontroller.h"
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
    Connection() : SimConnection("/tmp/velm_facade_bench.xjrf", PROGRAM)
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
double batchSeconds(Evaluate evaluate)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < BATCH; ++i) {
        benchmark::DoNotOptimize(evaluate());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// Both forms in alternating batches of BATCH evaluations; the counter
// FacadeRatio is the facade's total time over the data controller's.
void BM_EvaluateGlobalFacadeRatio(benchmark::State &state)
{
    Connection &c = connection();
    double facadeSeconds = 0;
    double dataSeconds = 0;
    for (auto _ : state) {
        dataSeconds += batchSeconds([&c] { return c.data->evaluate(MONITOR, "counter"); });
        facadeSeconds += batchSeconds([&c] { return c.facade->evaluate(MONITOR, "counter"); });
    }
    state.SetItemsProcessed(state.iterations() * 2 * BATCH);
    state.counters["FacadeRatio"] = dataSeconds > 0 ? facadeSeconds / dataSeconds : 0;
}
BENCHMARK(BM_EvaluateGlobalFacadeRatio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
