// Option reads and writes per second through the SDK (CIDEController on a
// connection to the simulated IDE beside the program), with the recorder
// off (argument 0) and on (argument 1). Input: one text option and one
// integer option of the stack-usage group. The reference is the same call
// with the recorder off: BM_RecorderOnVsOff prints the ratio by CPU time of
// this thread, batches of both run in turns on one connection whose
// recorder is switched on and off (the simulator starts no threads);
// bench_recorder_bench gives the recorder's own lines/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controllers/cidecontroller.h"
#include "core/connectionmgr.h"
#include "cputime.h"
#include "runfolder.h"

namespace {

const std::string TEXT_OPTION = "/IDE/Debug.StackUsage.Position";
const std::string INTEGER_OPTION = "/IDE/Debug.StackUsage.Pattern";

std::string binFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

std::string scriptPath()
{
    return velmbench::runFile("ide_bench.py");
}

// One connection for every benchmark, with or without a recorder.
struct Connection {
    Connection(bool isRecording)
    {
        manager = std::make_shared<velm::ConnectionMgr>(binFolder());
        manager->connectMRU("", "", "", false);
        if (isRecording) {
            manager->initLogger("bench", scriptPath(), velm::CLogger::PYTHON);
        }
        ide = std::make_shared<velm::CIDEController>(manager);
    }
    ~Connection()
    {
        ide.reset();
        manager->disconnect();
        std::filesystem::remove(scriptPath());
    }
    velm::ConnectionMgrSPtr manager;
    velm::CIDEControllerSPtr ide;
};

const char *recorderLabel(const benchmark::State &state)
{
    return state.range(0) != 0 ? "recorder on" : "recorder off";
}

void BM_ReadTextOption(benchmark::State &state)
{
    Connection connection(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(connection.ide->getOptionStr(TEXT_OPTION));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(recorderLabel(state));
}
BENCHMARK(BM_ReadTextOption)->Arg(0)->Arg(1);

void BM_ReadIntegerOption(benchmark::State &state)
{
    Connection connection(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(connection.ide->getOptionInt(INTEGER_OPTION));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(recorderLabel(state));
}
BENCHMARK(BM_ReadIntegerOption)->Arg(0)->Arg(1);

void BM_WriteTextOption(benchmark::State &state)
{
    Connection connection(state.range(0) != 0);
    const std::string value = "End";
    for (auto _ : state) {
        connection.ide->setOption(TEXT_OPTION, value);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(recorderLabel(state));
}
BENCHMARK(BM_WriteTextOption)->Arg(0)->Arg(1);

void BM_WriteIntegerOption(benchmark::State &state)
{
    Connection connection(state.range(0) != 0);
    DWORD value = 0;
    for (auto _ : state) {
        connection.ide->setOption_u32(INTEGER_OPTION, ++value & 0xFF);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(recorderLabel(state));
}
BENCHMARK(BM_WriteIntegerOption)->Arg(0)->Arg(1);

const int BATCH = 1000;
const char *const OPERATIONS[] = {"read text", "read integer", "write text", "write integer"};

void BM_RecorderOnVsOff(benchmark::State &state)
{
    Connection connection(true);
    velm::CLogger &recorder = *connection.manager->getLogger();
    const int operation = static_cast<int>(state.range(0));
    DWORD value = 0;
    const std::string text = "End";
    auto calls = [&] {
        for (int i = 0; i < BATCH; ++i) {
            switch (operation) {
            case 0:
                benchmark::DoNotOptimize(connection.ide->getOptionStr(TEXT_OPTION));
                break;
            case 1:
                benchmark::DoNotOptimize(connection.ide->getOptionInt(INTEGER_OPTION));
                break;
            case 2:
                connection.ide->setOption(TEXT_OPTION, text);
                break;
            default:
                connection.ide->setOption_u32(INTEGER_OPTION, ++value & 0xFF);
                break;
            }
        }
    };
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            recorder.loggingOn();
            calls();
        },
        [&] {
            recorder.loggingOff();
            calls();
        });
    recorder.loggingOn();
    velmbench::reportRatio(state, sums, "recorder_off");
    state.counters["calls_per_round"] = BATCH;
    state.SetLabel(OPERATIONS[operation]);
}
BENCHMARK(BM_RecorderOnVsOff)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
