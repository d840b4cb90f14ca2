// The simulated target's CPU on compute loops compiled from C (a sieve, an
// insertion sort and a bitwise CRC-32, each an endless loop), run with what
// the debugger and the recorders hook into it, each against the plain run of
// the same loop: CPU time of this thread (the simulator starts no threads),
// the hooked and the plain run interleaved, in slices of 10 million
// instructions.
//
// - Breakpoint: one set on a function that is never called. Goal: at most
//   1.1 times the plain run (it should cost nothing).
// - Coverage: the counting run mode a coverage recording switches on. Goal:
//   at most 2 times the plain run.
// - Trace: an analyzer document of the simulated IDE recording the trace
//   (its new trigger: every fetch and data access, the newest 65536 samples
//   kept), the slice run as a user's run request with a time-out; against
//   the same request on a second IDE instance that records nothing. Goal: at
//   most 3 times the plain run (at least a third of its speed).
// - Data area: a profiler document profiling one global variable the loop
//   writes, the same way. Goal: at most 3 times the plain run.
//
// Each run request first runs the slice a running CPU runs in every call
// (a million instructions) and then waits for 10 million (the clock is set
// so that the one-second time-out is that many), so both sides of those two
// run 11 million instructions per round; the recording's start and stop
// are outside the rounds. The plain runs print instructions per second, a
// figure without a goal.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "analyzers/cprofilercontroller2.h"
#include "analyzers/ctracecontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "cputime.h"
#include "shortrun.h"
#include "simconnection.h"
#include "target/cpu.h"
#include "target/program.h"

namespace {

using duvasim::target::Cpu;
using duvasim::target::HookHandler;
using duvasim::target::Memory;

const uint64_t SLICE = velmbench::fullOrShort<uint64_t>(10000000, 200000);
const double BREAKPOINT_GOAL = 1.1;
const double COVERAGE_GOAL = 2.0;
const double RECORDING_GOAL = 3.0;
const int IDE_ROUNDS = 6;
// Rounds enough that a burst of the machine's other work in one round does
// not decide a ratio whose hooked side should cost (almost) nothing.
const double HOOKED_SECONDS = 2.0;

const char NEVER_CALLED[] = "int never(void)\n{\n    return 1;\n}\n";

const char SIEVE[] =
    "char flags[8193];\n"
    "int primes;\n"
    "void sieve(void)\n"
    "{\n"
    "    int i;\n"
    "    int k;\n"
    "    primes = 0;\n"
    "    for (i = 0; i <= 8192; i++)\n"
    "        flags[i] = 1;\n"
    "    for (i = 2; i <= 8192; i++) {\n"
    "        if (flags[i]) {\n"
    "            for (k = i + i; k <= 8192; k += i)\n"
    "                flags[k] = 0;\n"
    "            primes++;\n"
    "        }\n"
    "    }\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    for (;;)\n"
    "        sieve();\n"
    "    return 0;\n"
    "}\n";

const char SORT[] =
    "unsigned int data[512];\n"
    "unsigned int seed;\n"
    "void sort(void)\n"
    "{\n"
    "    int i;\n"
    "    int j;\n"
    "    unsigned int v;\n"
    "    for (i = 0; i < 512; i++) {\n"
    "        seed = seed * 1103515245u + 12345u;\n"
    "        data[i] = seed >> 8;\n"
    "    }\n"
    "    for (i = 1; i < 512; i++) {\n"
    "        v = data[i];\n"
    "        j = i - 1;\n"
    "        while (j >= 0 && data[j] > v) {\n"
    "            data[j + 1] = data[j];\n"
    "            j--;\n"
    "        }\n"
    "        data[j + 1] = v;\n"
    "    }\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    for (;;)\n"
    "        sort();\n"
    "    return 0;\n"
    "}\n";

const char CRC[] =
    "unsigned char buffer[1024];\n"
    "unsigned int crc;\n"
    "void crc32(void)\n"
    "{\n"
    "    unsigned int c = 0xFFFFFFFFu;\n"
    "    int i;\n"
    "    int b;\n"
    "    for (i = 0; i < 1024; i++) {\n"
    "        c ^= buffer[i];\n"
    "        for (b = 0; b < 8; b++) {\n"
    "            if (c & 1)\n"
    "                c = (c >> 1) ^ 0xEDB88320u;\n"
    "            else\n"
    "                c >>= 1;\n"
    "        }\n"
    "    }\n"
    "    crc = ~c;\n"
    "    buffer[crc & 1023] = (unsigned char)crc;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    for (;;)\n"
    "        crc32();\n"
    "    return 0;\n"
    "}\n";

class StopHandler : public HookHandler {
public:
    bool onHook(Cpu &, uint32_t, uint8_t) override { return true; }
};

std::shared_ptr<const duvasim::target::Program> compiled(const char *source)
{
    duvasim::target::PartitionInput partition;
    partition.m_strPath = "bench.c";
    partition.m_sources.push_back({"bench.c", std::string(NEVER_CALLED) + source});
    duvasim::target::CompileResult result = duvasim::target::compile({partition});
    if (result.m_program == nullptr) {
        for (const auto &diagnostic : result.m_diagnostics) {
            std::fprintf(stderr, "%s\n", diagnostic.toString().c_str());
        }
    }
    return result.m_program;
}

// A CPU of its own with the loop loaded.
struct LoopCpu {
    explicit LoopCpu(const duvasim::target::Program &program)
    {
        cpu.setHookHandler(&handler);
        cpu.load(program);
    }
    // False when the slice did not run to its end.
    bool runSlice() { return cpu.run(SLICE) == Cpu::STOP_LIMIT; }

    Memory memory;
    Cpu cpu{memory};
    StopHandler handler;
};

void plainLoop(benchmark::State &state, const char *source)
{
    auto program = compiled(source);
    if (program == nullptr) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    LoopCpu plain(*program);
    uint64_t executed = 0;
    for (auto _ : state) {
        const uint64_t before = plain.cpu.instructions();
        if (!plain.runSlice()) {
            state.SkipWithError("the loop stopped");
            return;
        }
        executed += plain.cpu.instructions() - before;
    }
    state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
}

enum class EHook { EBreakpoint, ECoverage };

void hookedLoop(benchmark::State &state, const char *source, EHook hook)
{
    auto program = compiled(source);
    if (program == nullptr) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    LoopCpu plain(*program);
    LoopCpu hooked(*program);
    if (hook == EHook::EBreakpoint) {
        hooked.cpu.addHook(program->findFunction("never")->m_dwLow, duvasim::target::HOOK_BREAKPOINT);
    } else {
        hooked.cpu.setCounting(true);
    }
    bool isStopped = false;
    auto runSlice = [&isStopped](LoopCpu &loop) { isStopped = !loop.runSlice() || isStopped; };
    const velmbench::SCpuRatio sums =
        velmbench::interleaved(state, [&] { runSlice(hooked); }, [&] { runSlice(plain); });
    if (isStopped) {
        state.SkipWithError("the loop stopped");
        return;
    }
    velmbench::reportRatio(state, sums, "plain", hook == EHook::EBreakpoint ? BREAKPOINT_GOAL : COVERAGE_GOAL);
}

// An IDE instance of the simulator beside the program, connected and
// holding the loop, its clock at one slice per second.
struct IdeInstance {
    IdeInstance(void *library, const char *workspace, const std::string &program)
    {
        WORD port = 0;
        velm_bench::exported<PFN_DuvalinkSim_CreateInstance>(library, "DuvalinkSim_CreateInstance")(
            workspace, nullptr, nullptr, &processId, &port);
        manager = std::make_shared<velm::ConnectionMgr>(velm_bench::binFolder());
        manager->connect(processId);
        if (velm_bench::exported<PFN_DuvalinkSim_LoadProgram>(library, "DuvalinkSim_LoadProgram")(
                processId, "bench.c", program.c_str(), nullptr, 0) != 0) {
            throw std::runtime_error("the program does not compile");
        }
        velm_bench::exported<PFN_DuvalinkSim_SetClock>(library, "DuvalinkSim_SetClock")(processId, SLICE);
        instructionCount =
            velm_bench::exported<PFN_DuvalinkSim_InstructionCount>(library, "DuvalinkSim_InstructionCount");
    }
    ~IdeInstance() { manager->disconnect(); }
    IdeInstance(const IdeInstance &) = delete;
    IdeInstance &operator=(const IdeInstance &) = delete;

    uint64_t instructions() const { return instructionCount(processId); }

    DWORD processId = 0;
    velm::ConnectionMgrSPtr manager;
    PFN_DuvalinkSim_InstructionCount instructionCount = nullptr;
};

void *simulator()
{
    const std::string path = velm_bench::binFolder() + "/" + DUVALINK_DLL_NAME;
    void *library = dlopen(path.c_str(), RTLD_NOW);
    if (library == nullptr) {
        throw std::runtime_error("no simulator at " + path);
    }
    velm_bench::exported<PFN_DuvalinkSim_Reset>(library, "DuvalinkSim_Reset")();
    return library;
}

enum class ERecording { ETrace, EDataArea };

// The loop on two IDE instances, one recording, one not; each round runs a
// slice on both.
void recordedLoop(benchmark::State &state, const char *source, ERecording recording, const char *variable)
{
    const std::string program = std::string(NEVER_CALLED) + source;
    void *library = simulator();
    // The recording's document lies in the workspace's folder: a private one.
    velm::testsupport::CScratchFolder folder("velm_bench_");
    IdeInstance recorded(library, folder.file("recorded.xjrf").c_str(), program);
    IdeInstance plain(library, folder.file("plain.xjrf").c_str(), program);
    std::unique_ptr<velm::CAnalyzerDocController> document;
    if (recording == ERecording::ETrace) {
        document = std::make_unique<velm::CTraceController>(recorded.manager, "bench.trd", "w");
    } else {
        auto profiler = std::make_unique<velm::CProfilerController2>(recorded.manager, "bench.trd", "w");
        const int trigger = profiler->createTrigger("bench");
        profiler->select(trigger);
        profiler->setProfilingSections(trigger, false, true, false, false);
        profiler->addVariable(trigger, variable, velm::CProfilerController2::EDATRegular);
        document = std::move(profiler);
    }
    document->start();
    velm::CExecutionController recordedRun(recorded.manager);
    velm::CExecutionController plainRun(plain.manager);
    bool isStopped = false;
    auto runSlice = [&isStopped](velm::CExecutionController &run) {
        isStopped = run.run(velm::CExecutionController::TOUT_1s, false) != DUVALINK_E_TIMEOUT || isStopped;
    };
    const uint64_t before = recorded.instructions();
    const velmbench::SCpuRatio sums =
        velmbench::interleaved(state, [&] { runSlice(recordedRun); }, [&] { runSlice(plainRun); });
    const uint64_t executed = recorded.instructions() - before;
    recordedRun.stop();
    plainRun.stop();
    document->stop();
    dlclose(library);
    if (isStopped) {
        state.SkipWithError("the loop stopped");
        return;
    }
    velmbench::reportRatio(state, sums, "plain", RECORDING_GOAL);
    state.counters["instructions/s"] = sums.measured > 0 ? static_cast<double>(executed) / sums.measured : 0;
}

void BM_Sieve(benchmark::State &state) { plainLoop(state, SIEVE); }
void BM_Sort(benchmark::State &state) { plainLoop(state, SORT); }
void BM_Crc(benchmark::State &state) { plainLoop(state, CRC); }
void BM_SieveWithBreakpoint(benchmark::State &state) { hookedLoop(state, SIEVE, EHook::EBreakpoint); }
void BM_SortWithBreakpoint(benchmark::State &state) { hookedLoop(state, SORT, EHook::EBreakpoint); }
void BM_CrcWithBreakpoint(benchmark::State &state) { hookedLoop(state, CRC, EHook::EBreakpoint); }
void BM_SieveWithCoverage(benchmark::State &state) { hookedLoop(state, SIEVE, EHook::ECoverage); }
void BM_SortWithCoverage(benchmark::State &state) { hookedLoop(state, SORT, EHook::ECoverage); }
void BM_CrcWithCoverage(benchmark::State &state) { hookedLoop(state, CRC, EHook::ECoverage); }
void BM_SieveRecordingTrace(benchmark::State &state) { recordedLoop(state, SIEVE, ERecording::ETrace, nullptr); }
void BM_SortRecordingTrace(benchmark::State &state) { recordedLoop(state, SORT, ERecording::ETrace, nullptr); }
void BM_CrcRecordingTrace(benchmark::State &state) { recordedLoop(state, CRC, ERecording::ETrace, nullptr); }
void BM_SieveProfilingDataArea(benchmark::State &state) { recordedLoop(state, SIEVE, ERecording::EDataArea, "primes"); }
void BM_SortProfilingDataArea(benchmark::State &state) { recordedLoop(state, SORT, ERecording::EDataArea, "seed"); }
void BM_CrcProfilingDataArea(benchmark::State &state) { recordedLoop(state, CRC, ERecording::EDataArea, "crc"); }

BENCHMARK(BM_Sieve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SieveWithBreakpoint)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(HOOKED_SECONDS));
BENCHMARK(BM_SortWithBreakpoint)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(HOOKED_SECONDS));
BENCHMARK(BM_CrcWithBreakpoint)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(HOOKED_SECONDS));
BENCHMARK(BM_SieveWithCoverage)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(HOOKED_SECONDS));
BENCHMARK(BM_SortWithCoverage)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(HOOKED_SECONDS));
BENCHMARK(BM_CrcWithCoverage)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(HOOKED_SECONDS));
BENCHMARK(BM_SieveRecordingTrace)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(IDE_ROUNDS));
BENCHMARK(BM_SortRecordingTrace)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(IDE_ROUNDS));
BENCHMARK(BM_CrcRecordingTrace)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(IDE_ROUNDS));
BENCHMARK(BM_SieveProfilingDataArea)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(IDE_ROUNDS));
BENCHMARK(BM_SortProfilingDataArea)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(IDE_ROUNDS));
BENCHMARK(BM_CrcProfilingDataArea)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(IDE_ROUNDS));

}  // namespace

BENCHMARK_MAIN();
