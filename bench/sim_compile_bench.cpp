// Compiling a generated 10 000-line C program for the simulated target (goal:
// under 0.2 s of CPU time, the release of the program included) and the
// memory its debug information takes, with the host's C compiler on the
// same source (-O0, object file only) as the reference: BM_CompileVsHostCompiler
// runs the two in turns and sets this thread's CPU time against the CPU
// time of the compiler's processes (driver, compiler and assembler).
#include "target/program.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../tests/support/scratchfolder.h"
#include "cputime.h"
#include "shortrun.h"

using namespace duvasim::target;

namespace {

const int LINES = velmbench::fullOrShort(10000, 500);

// Functions of 20 lines each (loops, a switch, struct and array accesses,
// 64-bit and floating arithmetic, calls), with globals and types between
// them, until the text has LINES lines.
const std::string &generatedSource()
{
    static const std::string source = [] {
        std::string text = "#define SCALE 3\n"
                           "typedef struct item { int id; short kind; double weight; long long total; } item_t;\n"
                           "item_t items[64];\n"
                           "unsigned long long checksum;\n";
        int lines = 4;
        int n = 0;
        while (lines + 20 <= LINES - 3) {
            std::string f = std::to_string(n);
            std::string previous = n == 0 ? std::string() : "    acc += f" + std::to_string(n - 1) + "(x + 1, y);\n";
            text += "static int table" + f + "[8] = { 1, 2, 3, 4, 5, 6, 7, " + f + " };\n"
                    "int f" + f + "(int x, int y)\n"
                    "{\n"
                    "    int i, acc = 0;\n"
                    "    long long wide = x;\n"
                    "    double scaled = y * 0.5;\n"
                    "    for (i = 0; i < 8; i++) {\n"
                    "        acc += table" + f + "[i] * SCALE + (x ^ i);\n"
                    "        if (acc > 1000) acc -= y;\n"
                    "    }\n"
                    "    switch (x & 3) {\n"
                    "    case 0: wide *= 7; break;\n"
                    "    case 1: wide += items[x & 63].total; break;\n"
                    "    default: scaled += items[y & 63].weight; break;\n"
                    "    }\n"
                    "    items[i & 63].id = acc;\n"
                    "    checksum += (unsigned long long)wide + (unsigned)scaled;\n" +
                    (previous.empty() ? std::string("    acc += 1;\n") : previous) +
                    "    return acc + (int)(wide >> 3);\n"
                    "}\n";
            lines += 20;
            ++n;
        }
        text += "int main(void)\n{\n    return f" + std::to_string(n - 1) + "(1, 2) & 0;\n}\n";
        return text;
    }();
    return source;
}

std::vector<PartitionInput> partitions()
{
    std::vector<PartitionInput> result(1);
    result[0].m_strPath = "generated.c";
    result[0].m_sources.push_back(SourceText{"generated.c", generatedSource()});
    return result;
}

void BM_CompileTenThousandLines(benchmark::State &state)
{
    std::vector<PartitionInput> input = partitions();
    size_t debugBytes = 0;
    size_t codeBytes = 0;
    for (auto _ : state) {
        CompileResult result = compile(input);
        if (!result.m_program) {
            state.SkipWithError(result.m_diagnostics[0].toString().c_str());
            return;
        }
        debugBytes = result.m_program->debugInfoBytes();
        codeBytes = result.m_program->m_code.size();
        benchmark::DoNotOptimize(result.m_program.get());
    }
    state.counters["lines"] = LINES;
    state.counters["debug_info_bytes"] = static_cast<double>(debugBytes);
    state.counters["code_bytes"] = static_cast<double>(codeBytes);
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_CompileTenThousandLines)->Unit(benchmark::kMillisecond);

// CPU seconds of the ended child processes so far.
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Reference: the host's C compiler on the same text, in turns with the
// simulated target's compiler.
void BM_CompileVsHostCompiler(benchmark::State &state)
{
    if (std::system("cc --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("no host C compiler");
        return;
    }
    // The run's own folder: two runs at once must not share the files, and
    // nobody else may choose what the compiler reads or where it writes.
    const velm::testsupport::CScratchFolder folder("velm_bench_");
    const std::string path = folder.file("compile_bench.c");
    const std::string object = folder.file("compile_bench.o");
    std::ofstream(path) << generatedSource();
    const std::string command = "cc -std=c99 -w -O0 -c -o " + object + " " + path;
    std::vector<PartitionInput> input = partitions();
    velmbench::SCpuRatio sums;
    std::string failure;
    auto compileHere = [&] {
        sums.measured += velmbench::cpuSecondsOf([&] {
            CompileResult result = compile(input);
            if (!result.m_program) {
                failure = result.m_diagnostics.empty() ? "no program" : result.m_diagnostics[0].toString();
            }
        });
    };
    auto compileOnHost = [&] {
        const double start = childCpuSeconds();
        if (std::system(command.c_str()) != 0) {
            failure = "the host's C compiler failed";
        }
        sums.reference += childCpuSeconds() - start;
    };
    for (auto _ : state) {
        if (sums.rounds % 2 == 0) {
            compileHere();
            compileOnHost();
        } else {
            compileOnHost();
            compileHere();
        }
        ++sums.rounds;
        if (!failure.empty()) {
            break;
        }
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    velmbench::reportRatio(state, sums, "host_cc");
    if (sums.rounds > 0) {
        velmbench::reportGoal(state, "compile_s", sums.measured / sums.rounds, 0.2);
    }
}
BENCHMARK(BM_CompileVsHostCompiler)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));

}  // namespace

BENCHMARK_MAIN();
