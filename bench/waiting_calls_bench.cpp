// The calls that wait for the target inside the connection library, each
// stopping again at once: a run to a breakpoint, a source-level step over
// calls and an instruction step, in CPU time of this thread per call (the
// simulator runs the target inside the call). What Ctrl-C costs them is the
// SDK's and the library's handling of SIGINT around every such wait, which
// must stay a small part of a call: compare cpu_us with the same benchmark
// built from a tree before that handling, side by side on one machine. An
// interrupt check is installed, as the Python binding installs one, so that
// the waits take the path they take under a script.
#include <benchmark/benchmark.h>

#include <memory>

#include "controllers/cdebugfacade.h"
#include "controllers/cexecutioncontroller.h"
#include "core/cinterruptcheck.h"
#include "cputime.h"
#include "simconnection.h"

namespace {

const char PROGRAM[] =
    "int counter = 0;\n"
    "int tick(int step)\n"
    "{\n"
    "    counter = counter + step;\n"
    "    return counter;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    while (1) {\n"
    "        tick(1);\n"
    "        tick(2);\n"
    "    }\n"
    "    return 0;\n"
    "}\n";

typedef velm::CExecutionController Exec;

struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("waiting_calls_bench.xjrf", PROGRAM)
    {
        velm::CInterruptCheck::install([] { return false; });
        facade = std::make_shared<velm::CDebugFacade>(manager);
        facade->reset();
        facade->runUntilFunction("main", Exec::TOUT_10s);
    }
    velm::CDebugFacadeSPtr facade;
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

template <class Call>
void perCall(benchmark::State &state, Call call)
{
    const double start = velmbench::cpuSeconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(call());
    }
    const double spent = velmbench::cpuSeconds() - start;
    state.counters["cpu_us"] = spent * 1e6 / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_RunToBreakpoint(benchmark::State &state)
{
    Connection &c = connection();
    c.facade->setBP("tick");
    perCall(state, [&c] { return c.facade->run(Exec::TOUT_10s); });
    c.facade->deleteAll();
}
BENCHMARK(BM_RunToBreakpoint);

void BM_StepOverHigh(benchmark::State &state)
{
    Connection &c = connection();
    perCall(state, [&c] { return c.facade->stepOverHigh(Exec::TOUT_10s); });
}
BENCHMARK(BM_StepOverHigh);

void BM_StepInst(benchmark::State &state)
{
    Connection &c = connection();
    perCall(state, [&c] { return c.facade->stepInst(Exec::TOUT_10s); });
}
BENCHMARK(BM_StepInst);

}  // namespace

BENCHMARK_MAIN();
