// Expression evaluation and memory reads through the SDK (CDataController on
// a connection to the simulated IDE beside the program), against a program
// stopped inside a function. Evaluations per second of a simple global and
// of a member of a struct array element indexed by a global; bytes per
// second of 64 KB memory reads (data plus one status byte per MAU), whose
// reference is a plain memcpy of the same block.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "core/connectionmgr.h"
#include "duvalinksim.h"
#include "simconnection.h"

namespace {

const char PROGRAM[] =
    "struct cell { int x; int y; };\n"
    "struct grid { struct cell a[8]; int n; };\n"
    "struct grid s;\n"
    "int i = 3;\n"
    "int counter;\n"
    "unsigned char block[65536];\n"
    "int work(int step)\n"
    "{\n"
    "    counter = counter + step;\n"
    "    return counter;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    s.a[3].x = 42;\n"
    "    return work(1);\n"
    "}\n";

const uint32_t BLOCK_SIZE = 65536;
const DuvalinkDebug::EAccessFlags MONITOR = DuvalinkDebug::fMonitor;

// One connection, the program loaded and stopped in work().
struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("data_bench.xjrf", PROGRAM)
    {
        velm::CBreakpointController breakpoints(manager);
        breakpoints.setBP("work");
        velm::CExecutionController(manager).run(velm::CExecutionController::TOUT_10s);
        breakpoints.deleteAll();
        data = std::make_shared<velm::CDataController>(manager);
        blockAddress = data->evaluate(MONITOR, "&block[0]").getAddress().m_aAddress;
    }
    velm::CDataControllerSPtr data;
    ADDRESS_64 blockAddress = 0;
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

void BM_EvaluateGlobal(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.data->evaluate(MONITOR, "counter"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateGlobal);

void BM_EvaluateMemberOfElement(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.data->evaluate(MONITOR, "s.a[i].x"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateMemberOfElement);

void BM_ReadMemory64K(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.data->readMemory(MONITOR, 0, c.blockAddress, BLOCK_SIZE, 1));
    }
    state.SetBytesProcessed(state.iterations() * BLOCK_SIZE);
}
BENCHMARK(BM_ReadMemory64K);

void BM_MemcpyReference64K(benchmark::State &state)
{
    std::vector<uint8_t> from(BLOCK_SIZE, 1);
    for (auto _ : state) {
        std::vector<uint8_t> to(BLOCK_SIZE * 2);
        std::memcpy(to.data(), from.data(), BLOCK_SIZE);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * BLOCK_SIZE);
}
BENCHMARK(BM_MemcpyReference64K);

}  // namespace

BENCHMARK_MAIN();
