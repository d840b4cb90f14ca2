// Reading a generated coverage export of about 50 MB with asm lines
// (VELM_BENCH_COVERAGE_MB sets the size): the reader in complete-file mode
// (parse, tree built, tree freed) and in streaming mode (every statistic
// taken from an iterator, reader freed), each against Xerces-C's
// progressive SAX2 scan of the same file with an empty handler (rawsax2.h
// says why that one). The ratio is CPU time of this thread, reader and
// reference run in turns (cputime.h). Goal: each mode at most 1.3x the
// reference (vs_progressive_sax2_goal_met). The last benchmark shows the
// reference against the library's whole parse(), without a goal. Each
// reports throughput and the peak of the bytes allocated while it ran.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "allocation_counter.h"
#include "cputime.h"
#include "shortrun.h"
#include "runfolder.h"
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
        const size_t wanted = static_cast<size_t>(megabytes ? std::atol(megabytes) : velmbench::fullOrShort(50, 1)) << 20;
        SExport made{velmbench::runFile("coverage_read_bench.xml"), 0};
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

const double GOAL_MAX_RATIO = 1.3;

void report(benchmark::State &state, const velmbench::SCpuRatio &sums)
{
    state.SetBytesProcessed(static_cast<int64_t>(coverageExport().bytes) * sums.rounds);
    state.counters["input_MB"] = static_cast<double>(coverageExport().bytes) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(g_peak.load()) / (1 << 20);
    velmbench::reportRatio(state, sums, rawSax2Reference(), GOAL_MAX_RATIO);
}

void startLibrary()
{
    xercesc::XMLPlatformUtils::Initialize();
    g_peak = g_inUse.load();
}

void BM_CoverageCompleteFile(benchmark::State &state)
{
    const SExport &file = coverageExport();
    startLibrary();
    const auto sums = velmbench::interleaved(
        state,
        [&] {
            auto data = CCoverageData2::createInstance(file.path, true);
            benchmark::DoNotOptimize(data->getRoot());
        },
        [&] { parseProgressivelyWithEmptyHandler(file.path); });
    report(state, sums);
}

void BM_CoverageStreaming(benchmark::State &state)
{
    const SExport &file = coverageExport();
    startLibrary();
    size_t statistics = 0;
    const auto sums = velmbench::interleaved(
        state,
        [&] {
            auto data = CCoverageData2::createInstance(file.path, false);
            auto it = data->getIterator(CCoverageStatistic2::EAnyArea);
            while (it->hasNext()) {
                benchmark::DoNotOptimize(it->next());
                ++statistics;
            }
        },
        [&] { parseProgressivelyWithEmptyHandler(file.path); });
    state.counters["statistics"] = static_cast<double>(statistics) / sums.rounds;
    report(state, sums);
}

// What the progressive scan costs beside the whole parse(): context for the
// ratios above, no goal.
void BM_ProgressiveVsWholeParse(benchmark::State &state)
{
    const SExport &file = coverageExport();
    startLibrary();
    const auto sums = velmbench::interleaved(
        state, [&] { parseProgressivelyWithEmptyHandler(file.path); },
        [&] { parseWithEmptyHandler(file.path); });
    state.counters["input_MB"] = static_cast<double>(file.bytes) / (1 << 20);
    state.counters["progressive_vs_parse"] = sums.ratio();
}

} // namespace

BENCHMARK(BM_CoverageCompleteFile)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(3));
BENCHMARK(BM_CoverageStreaming)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(3));
BENCHMARK(BM_ProgressiveVsWholeParse)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(2));

BENCHMARK_MAIN();
