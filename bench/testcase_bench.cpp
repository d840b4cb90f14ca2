// Target-side test cases per second on the simulated target through
// CTestCaseController, recorder off: create (return value and one
// parameter), init, modify of the parameter, run, getStatus, evaluate of the
// return value and destroy of a small function; beside it
// CExecutionController::call of the same function, and the library calls of
// one test case as the reference for the per-call cost.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "controllers/cexecutioncontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/connectionmgr.h"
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
    Connection() : SimConnection("/tmp/velm_testcase_bench.xjrf", PROGRAM) {}
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

void BM_TestCase(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        velm::CTestCaseController test(c.manager, "square", "ret");
        test.createParameter(0, "x", "");
        test.init();
        test.modify("x", "7");
        test.run();
        if (test.getStatus() != DuvalinkTest::stateEnded) {
            state.SkipWithError("the test case did not end");
            break;
        }
        benchmark::DoNotOptimize(test.evaluate("ret"));
        test.destroy();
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

}  // namespace

BENCHMARK_MAIN();
