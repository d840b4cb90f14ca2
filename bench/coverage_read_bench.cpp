// Reading a generated coverage export of about 100 MB with asm lines
// (VELM_BENCH_COVERAGE_MB sets the size): the reader in complete-file and in
// streaming mode, side by side with a raw Xerces-C SAX2 parse of the same
// file with an empty handler, the reference of the ratio. Each reports its
// throughput and the peak of the bytes allocated while it ran.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "allocation_counter.h"
#include "rawsax2.h"
#include "analyzers/ccoveragedata2.h"

namespace {

using velm::CCoverageData2;
using velm::CCoverageStatistic2;

struct SExport {
    std::string path;
    size_t bytes;
    ~SExport() { std::remove(path.c_str()); }
};

void writeFunction(std::ofstream &out, int module, int function)
{
    out << "<fn><name>f" << module << '_' << function << "</name><l>12</l><lx>9</lx><b>48</b><bx>40</bx>"
        << "<cn>4</cn><cn1>1</cn1><cn0>1</cn0><cn01>1</cn01><ec>" << function << "</ec><e>1</e><cl>2</cl>"
        << "<clx>1</clx>\n<asm>\n";
    for (int line = 0; line < 12; ++line)
        out << "<ln><y>I</y><m>" << (line % 3 ? "0e" : "0n") << "</m><a>0x" << std::hex
            << (0x1000 + function * 48 + line * 4) << std::dec << "</a><t>add r" << line % 8
            << ", r1, #" << line << "</t><n>" << 10 + line << "</n><mn>m" << module << ".c</mn></ln>\n";
    out << "</asm>\n</fn>\n";
}

const SExport &coverageExport()
{
    static SExport file = [] {
        const char *megabytes = std::getenv("VELM_BENCH_COVERAGE_MB");
        const size_t wanted = static_cast<size_t>(megabytes ? std::atol(megabytes) : 100) << 20;
        SExport made{"/tmp/velm_coverage_read_bench_" + std::to_string(getpid()) + ".xml", 0};
        std::ofstream out(made.path, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<coverage>\n<info><name>bench</name></info>\n"
               "<images><name>all</name>\n<image><name>app.elf</name><abs_path>/w/app.elf</abs_path>\n"
               "<folder><name>src</name>\n";
        for (int module = 0; static_cast<size_t>(out.tellp()) < wanted; ++module) {
            out << "<module><name>m" << module << ".c</name><l>1200</l><lx>900</lx>\n";
            for (int function = 0; function < 100; ++function)
                writeFunction(out, module, function);
            out << "</module>\n";
        }
        out << "</folder>\n</image>\n</images>\n</coverage>\n";
        made.bytes = static_cast<size_t>(out.tellp());
        return made;
    }();
    return file;
}

double g_rawSecondsPerRun = 0;

void report(benchmark::State &state, double seconds, size_t runs)
{
    state.SetBytesProcessed(static_cast<int64_t>(coverageExport().bytes * runs));
    state.counters["input_MB"] = static_cast<double>(coverageExport().bytes) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(g_peak.load()) / (1 << 20);
    if (g_rawSecondsPerRun > 0 && runs > 0)
        state.counters["time_vs_raw_sax2"] = seconds / runs / g_rawSecondsPerRun;
}

void BM_RawSax2EmptyHandler(benchmark::State &state)
{
    const SExport &file = coverageExport();
    xercesc::XMLPlatformUtils::Initialize();
    double seconds = 0;
    size_t runs = 0;
    g_peak = g_inUse.load();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        parseWithEmptyHandler(file.path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    g_rawSecondsPerRun = seconds / runs;
    report(state, seconds, runs);
}

void BM_CoverageCompleteFile(benchmark::State &state)
{
    const SExport &file = coverageExport();
    double seconds = 0;
    size_t runs = 0;
    g_peak = g_inUse.load();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto data = CCoverageData2::createInstance(file.path, true);
        benchmark::DoNotOptimize(data->getRoot());
        data.reset();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    report(state, seconds, runs);
}

void BM_CoverageStreaming(benchmark::State &state)
{
    const SExport &file = coverageExport();
    double seconds = 0;
    size_t runs = 0;
    size_t statistics = 0;
    g_peak = g_inUse.load();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto data = CCoverageData2::createInstance(file.path, false);
        auto it = data->getIterator(CCoverageStatistic2::EAnyArea);
        while (it->hasNext()) {
            benchmark::DoNotOptimize(it->next());
            ++statistics;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["statistics"] = static_cast<double>(statistics) / runs;
    report(state, seconds, runs);
}

} // namespace

BENCHMARK(BM_RawSax2EmptyHandler)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CoverageCompleteFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CoverageStreaming)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
