// Compiling a generated 10 000-line C program for the simulated target (goal:
// under 0.2 s) and the memory its debug information takes, with the host's C
// compiler on the same source (-O0, object file only) as the reference.
#include "target/program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace duvasim::target;

namespace {

constexpr int LINES = 10000;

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

// Reference: the host's C compiler on the same text, timed around the process.
void BM_HostCompilerSameSource(benchmark::State &state)
{
    if (std::system("cc --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("no host C compiler");
        return;
    }
    const std::string path = "/tmp/velm_compile_bench.c";
    std::ofstream(path) << generatedSource();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int status = std::system(("cc -std=c99 -w -O0 -c -o /tmp/velm_compile_bench.o " + path).c_str());
        auto stop = std::chrono::steady_clock::now();
        if (status != 0) {
            state.SkipWithError("the host's C compiler failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    std::remove(path.c_str());
    std::remove("/tmp/velm_compile_bench.o");
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_HostCompilerSameSource)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
