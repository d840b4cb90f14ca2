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

std::string binFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

template <class Function>
Function exported(void *library, const char *name)
{
    void *symbol = dlsym(library, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("no export ") + name);
    }
    return reinterpret_cast<Function>(symbol);
}

struct Connection {
    Connection()
    {
        const std::string path = binFolder() + "/" + DUVALINK_DLL_NAME;
        library = dlopen(path.c_str(), RTLD_NOW);
        if (library == nullptr) {
            throw std::runtime_error("no simulator at " + path);
        }
        exported<PFN_DuvalinkSim_Reset>(library, "DuvalinkSim_Reset")();
        DWORD processId = 0;
        WORD port = 0;
        exported<PFN_DuvalinkSim_CreateInstance>(library, "DuvalinkSim_CreateInstance")(
            "/tmp/velm_testcase_bench.xjrf", "bench", nullptr, &processId, &port);
        manager = std::make_shared<velm::ConnectionMgr>(binFolder());
        manager->connect(processId);
        if (exported<PFN_DuvalinkSim_LoadProgram>(library, "DuvalinkSim_LoadProgram")(processId, "bench.c", PROGRAM,
                                                                                       nullptr, 0) != 0) {
            throw std::runtime_error("the program does not compile");
        }
    }
    ~Connection() { manager->disconnect(); }
    void *library = nullptr;
    velm::ConnectionMgrSPtr manager;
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
