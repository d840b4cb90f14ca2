// Simulated instructions per second of the target's CPU on compute loops
// compiled from C: a sieve, an insertion sort and a bitwise CRC-32, each run
// in an endless loop in slices of 10 million instructions. Each loop runs
// with no hook and with one breakpoint set on a function that is never
// called, which must cost (almost) nothing, and with coverage recording on
// (the counting run mode). Reference: the goal of 100 million instructions
// per second on one core, within 10% with the breakpoint; with coverage at
// least half the plain speed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "target/cpu.h"
#include "target/program.h"

namespace {

using duvasim::target::Cpu;
using duvasim::target::HookHandler;
using duvasim::target::Memory;

const uint64_t SLICE = 10000000;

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

void runLoop(benchmark::State &state, const char *source, bool isBreakpointSet, bool isCounting = false)
{
    auto program = compiled(source);
    if (program == nullptr) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    Memory memory;
    Cpu cpu(memory);
    StopHandler handler;
    cpu.setHookHandler(&handler);
    cpu.load(*program);
    if (isBreakpointSet) {
        cpu.addHook(program->findFunction("never")->m_dwLow, duvasim::target::HOOK_BREAKPOINT);
    }
    cpu.setCounting(isCounting);
    uint64_t executed = 0;
    for (auto _ : state) {
        const uint64_t before = cpu.instructions();
        if (cpu.run(SLICE) != Cpu::STOP_LIMIT) {
            state.SkipWithError("the loop stopped");
            return;
        }
        executed += cpu.instructions() - before;
    }
    state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
}

void BM_Sieve(benchmark::State &state) { runLoop(state, SIEVE, false); }
void BM_SieveWithBreakpoint(benchmark::State &state) { runLoop(state, SIEVE, true); }
void BM_Sort(benchmark::State &state) { runLoop(state, SORT, false); }
void BM_SortWithBreakpoint(benchmark::State &state) { runLoop(state, SORT, true); }
void BM_Crc(benchmark::State &state) { runLoop(state, CRC, false); }
void BM_CrcWithBreakpoint(benchmark::State &state) { runLoop(state, CRC, true); }
void BM_SieveWithCoverage(benchmark::State &state) { runLoop(state, SIEVE, false, true); }
void BM_SortWithCoverage(benchmark::State &state) { runLoop(state, SORT, false, true); }
void BM_CrcWithCoverage(benchmark::State &state) { runLoop(state, CRC, false, true); }

BENCHMARK(BM_Sieve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SieveWithBreakpoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWithBreakpoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrcWithBreakpoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SieveWithCoverage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWithCoverage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrcWithCoverage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
