// Target-side test cases per second on the simulated target through
// CTestCaseController, recorder off: create (return value and one
// parameter), init, modify of the parameter, run, getStatus, evaluate of the
// return value and destroy of a small function; beside it
// CExecutionController::call of the same function, and the library calls of
// one test case as the reference for the per-call cost.
// BM_TestCaseVsCall sets a test case against the call by CPU time of this
// thread, the two run in turns (the simulator starts no threads).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "controllers/cexecutioncontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/connectionmgr.h"
#include "cputime.h"
#include "duvalinksim.h"
#include "simconnection.h"

namespace {

const char PROGRAM[] =
    "int square(int x)\n"
    "{\n"
    "    return x * x;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    return square(3);\n"
    "}\n";

// CreateTestCase, CreateReturnValue, CreateParameter, Control (init),
// ModifyExpression, Control (run), GetStatus, EvaluateExpression,
// DestroyTestCase.
const int LIBRARY_CALLS_PER_TEST_CASE = 9;

struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("testcase_bench.xjrf", PROGRAM) {}
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

// One test case; false when it did not end.
bool runTestCase(Connection &c)
{
    velm::CTestCaseController test(c.manager, "square", "ret");
    test.createParameter(0, "x", "");
    test.init();
    test.modify("x", "7");
    test.run();
    if (test.getStatus() != DuvalinkTest::stateEnded) {
        return false;
    }
    benchmark::DoNotOptimize(test.evaluate("ret"));
    test.destroy();
    return true;
}

void BM_TestCase(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        if (!runTestCase(c)) {
            state.SkipWithError("the test case did not end");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["calls_per_item"] = LIBRARY_CALLS_PER_TEST_CASE;
}
BENCHMARK(BM_TestCase);

void BM_Call(benchmark::State &state)
{
    Connection &c = connection();
    velm::CExecutionController execution(c.manager);
    for (auto _ : state) {
        benchmark::DoNotOptimize(execution.call("square", "7"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Call);

const int BATCH = 100;

void BM_TestCaseVsCall(benchmark::State &state)
{
    Connection &c = connection();
    velm::CExecutionController execution(c.manager);
    bool isEnded = true;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (int i = 0; i < BATCH; ++i)
                isEnded = runTestCase(c) && isEnded;
        },
        [&] {
            for (int i = 0; i < BATCH; ++i)
                benchmark::DoNotOptimize(execution.call("square", "7"));
        });
    if (!isEnded) {
        state.SkipWithError("the test case did not end");
        return;
    }
    velmbench::reportRatio(state, sums, "call");
    state.counters["test_cases_per_round"] = BATCH;
}
BENCHMARK(BM_TestCaseVsCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
