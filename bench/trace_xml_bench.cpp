// Reading a generated trace XML export of a million samples
// (VELM_BENCH_TRACE_SAMPLES sets the count), each with index, time, address,
// memory area, data, four bus status bytes and a source line, as the
// export's default items give them. The reader walks every sample through
// a time-line iterator, once taking copies (next) and once the working
// sample (nextAsSPtr), and is freed, against Xerces-C's progressive SAX2
// scan of the same file with an empty handler (rawsax2.h says why that
// one). The ratio is CPU time of this thread, reader and reference run in
// turns (cputime.h). Goal: at most 1.3x the reference
// (vs_progressive_sax2_goal_met). Each also reports throughput and the peak
// of the bytes allocated while it ran.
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
#include "analyzers/ctracedata.h"

namespace {

using velm::CTraceData;

struct STraceExport {
    std::string path;
    size_t bytes;
    size_t samples;
    ~STraceExport() { std::remove(path.c_str()); }
};

const STraceExport &traceExport()
{
    static STraceExport file = [] {
        const char *count = std::getenv("VELM_BENCH_TRACE_SAMPLES");
        STraceExport made{velmbench::runFile("trace_xml_bench.xml"), 0,
                          count ? static_cast<size_t>(std::atol(count)) : velmbench::fullOrShort<size_t>(1000000, 20000)};
        std::ofstream out(made.path, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA>\n<LIST>\n";
        char line[256];
        for (size_t i = 0; i < made.samples; ++i) {
            const bool isFetch = i % 4 != 3;
            std::snprintf(line, sizeof(line),
                          "<S><IDX>%zu</IDX><T>%zu</T><ADR>0x%08zX</ADR><AREA>%d</AREA><DATA>0x%08zX</DATA>"
                          "<BS>0x%02X 0x00 0x00 0x00</BS><SRC>program.c:%zu</SRC></S>\n",
                          i, i * 3, isFetch ? 0x1000 + (i % 4096) * 4 : 0x20000000 + i % 64, isFetch ? 0 : 1,
                          (i * 2654435761u) & 0xFFFFFFFFu, isFetch ? 1 : 4, 10 + i % 200);
            out << line;
        }
        out << "</LIST>\n</DATA>\n";
        made.bytes = static_cast<size_t>(out.tellp());
        return made;
    }();
    return file;
}

const double GOAL_MAX_RATIO = 1.3;

// Walks the whole export; state.range(0) 1 takes the working sample.
void BM_TraceXmlRead(benchmark::State &state)
{
    const STraceExport &file = traceExport();
    const bool isShared = state.range(0) != 0;
    xercesc::XMLPlatformUtils::Initialize();
    g_peak = g_inUse.load();
    size_t samples = 0;
    const auto sums = velmbench::interleaved(
        state,
        [&] {
            auto data = CTraceData::createInstance(file.path);
            auto it = data->getTimelineIterator();
            while (it.hasNext()) {
                if (isShared)
                    benchmark::DoNotOptimize(it.nextAsSPtr()->getAddress(0));
                else
                    benchmark::DoNotOptimize(it.next());
                ++samples;
            }
        },
        [&] { parseProgressivelyWithEmptyHandler(file.path); });
    if (samples != file.samples * static_cast<size_t>(sums.rounds))
        state.SkipWithError("the export was not read whole");
    state.SetBytesProcessed(static_cast<int64_t>(file.bytes) * sums.rounds);
    state.counters["input_MB"] = static_cast<double>(file.bytes) / (1 << 20);
    state.counters["samples"] = static_cast<double>(file.samples);
    state.counters["peak_MB"] = static_cast<double>(g_peak.load()) / (1 << 20);
    if (sums.measured > 0)
        state.counters["samples_per_cpu_s"] = static_cast<double>(file.samples) * sums.rounds / sums.measured;
    velmbench::reportRatio(state, sums, rawSax2Reference(), GOAL_MAX_RATIO);
}

} // namespace

BENCHMARK(BM_TraceXmlRead)->ArgName("nextAsSPtr")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(3));

BENCHMARK_MAIN();
