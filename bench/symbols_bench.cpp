// The symbol catalogue through the SDK (CDataController on a connection to
// the simulated IDE) over a generated program of 10 000 functions with 10
// locals and one call each: seconds per getFunctions and per getSymbols of
// the functions (the goal is under 0.1 s each). The reference is a plain
// copy of the function records that getFunctions returns, which is the
// least any list of them costs (BM_*VsRecordCopy: CPU time of this thread,
// the two run in turns, each list made and released; the simulator starts
// no threads; the goal's seconds are of that CPU time).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "controllers/cdatacontroller.h"
#include "controllers/cdatacontroller2.h"
#include "cputime.h"
#include "simconnection.h"
#include "shortrun.h"

namespace {

const int FUNCTIONS = velmbench::fullOrShort(10000, 300);
const int LOCALS = 10;

std::string generatedProgram()
{
    std::string program;
    for (int i = 0; i < FUNCTIONS; ++i) {
        program += "int f" + std::to_string(i) + "(int a)\n{\n    int l0";
        for (int local = 1; local < LOCALS; ++local) {
            program += ", l" + std::to_string(local);
        }
        program += ";\n    return " + (i == 0 ? std::string("a") : "f" + std::to_string(i - 1) + "(a)") + ";\n}\n";
    }
    program += "int main(void)\n{\n    return f" + std::to_string(FUNCTIONS - 1) + "(1);\n}\n";
    return program;
}

struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("symbols_bench.xjrf", generatedProgram().c_str())
    {
        data = std::make_shared<velm::CDataController>(manager);
        // The first list after the compile pays for the allocator sorting
        // out the compiler's freed memory (several times a later call);
        // the benchmarks measure the calls after it.
        velm::FunctionVector first;
        data->getFunctions(velm::CDataController::PARTITION_DEFAULT, first);
    }
    velm::CDataControllerSPtr data;
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

void BM_getFunctions(benchmark::State &state)
{
    Connection &bench = connection();
    velm::FunctionVector functions;
    for (auto _ : state) {
        bench.data->getFunctions(velm::CDataController::PARTITION_DEFAULT, functions);
        benchmark::DoNotOptimize(functions.data());
    }
    state.counters["functions"] = static_cast<double>(functions.size());
}
BENCHMARK(BM_getFunctions)->Unit(benchmark::kMillisecond);

void BM_getSymbols(benchmark::State &state)
{
    Connection &bench = connection();
    velm::StrVector symbols;
    for (auto _ : state) {
        bench.data->getSymbols(velm::CDataController::estFunctions, symbols);
        benchmark::DoNotOptimize(symbols.data());
    }
    state.counters["symbols"] = static_cast<double>(symbols.size());
}
BENCHMARK(BM_getSymbols)->Unit(benchmark::kMillisecond);

// The IDE's part of getFunctions: the globals object of the functions, made and given back.
void BM_globalsObjectOfTheFunctions(benchmark::State &state)
{
    Connection &bench = connection();
    velm::CDataController2 data(bench.manager);
    for (auto _ : state) {
        solvane::IGlobals *globals = data.getGlobals(solvane::DuvalinkEclipse::gvfFunctions, 0);
        benchmark::DoNotOptimize(globals);
        data.release(globals);
    }
}
BENCHMARK(BM_globalsObjectOfTheFunctions)->Unit(benchmark::kMillisecond);

void BM_copyOfTheFunctionRecords(benchmark::State &state)
{
    Connection &bench = connection();
    velm::FunctionVector functions;
    bench.data->getFunctions(velm::CDataController::PARTITION_DEFAULT, functions);
    for (auto _ : state) {
        velm::FunctionVector copy(functions);
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["functions"] = static_cast<double>(functions.size());
}
BENCHMARK(BM_copyOfTheFunctionRecords)->Unit(benchmark::kMillisecond);

// A list call in turns with the copy of the function records.
template <class List>
void compareWithRecordCopy(benchmark::State &state, List list)
{
    Connection &bench = connection();
    velm::FunctionVector functions;
    bench.data->getFunctions(velm::CDataController::PARTITION_DEFAULT, functions);
    size_t listed = 0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { listed = list(bench); },
        [&] {
            velm::FunctionVector copy(functions);
            benchmark::DoNotOptimize(copy.data());
        });
    velmbench::reportRatio(state, sums, "record_copy");
    if (sums.rounds > 0) {
        velmbench::reportGoal(state, "seconds", sums.measured / sums.rounds, 0.1);
    }
    state.counters["listed"] = static_cast<double>(listed);
}

void BM_getFunctionsVsRecordCopy(benchmark::State &state)
{
    compareWithRecordCopy(state, [](Connection &bench) {
        velm::FunctionVector functions;
        bench.data->getFunctions(velm::CDataController::PARTITION_DEFAULT, functions);
        return functions.size();
    });
}
BENCHMARK(BM_getFunctionsVsRecordCopy)->Unit(benchmark::kMillisecond);

void BM_getSymbolsVsRecordCopy(benchmark::State &state)
{
    compareWithRecordCopy(state, [](Connection &bench) {
        velm::StrVector symbols;
        bench.data->getSymbols(velm::CDataController::estFunctions, symbols);
        return symbols.size();
    });
}
BENCHMARK(BM_getSymbolsVsRecordCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
