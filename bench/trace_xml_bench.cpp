// Reading a generated trace XML export of a million samples
// (VELM_BENCH_TRACE_SAMPLES sets the count), each with index, time, address,
// memory area, data, four bus status bytes and a source line, as the
// export's default items give them. The reader walks every sample through
// a time-line iterator, once taking copies (next) and once the working
// sample (nextAsSPtr), side by side with a raw Xerces-C SAX2 parse of the
// same file with an empty handler, the reference of the ratio, and with
// the same parse made token by token as the reader's frame makes it. Each reports
// its throughput and the peak of the bytes allocated while it ran.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "allocation_counter.h"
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
        STraceExport made{"/tmp/velm_trace_xml_bench_" + std::to_string(getpid()) + ".xml", 0,
                          static_cast<size_t>(count ? std::atol(count) : 1000000)};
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

double g_rawSecondsPerRun = 0;

void report(benchmark::State &state, double seconds, size_t runs)
{
    state.SetBytesProcessed(static_cast<int64_t>(traceExport().bytes * runs));
    state.counters["input_MB"] = static_cast<double>(traceExport().bytes) / (1 << 20);
    state.counters["samples"] = static_cast<double>(traceExport().samples);
    state.counters["peak_MB"] = static_cast<double>(g_peak.load()) / (1 << 20);
    if (runs > 0)
        state.counters["samples_per_s"] = static_cast<double>(traceExport().samples * runs) / seconds;
    if (g_rawSecondsPerRun > 0 && runs > 0)
        state.counters["time_vs_raw_sax2"] = seconds / runs / g_rawSecondsPerRun;
}

void BM_RawSax2EmptyHandler(benchmark::State &state)
{
    const STraceExport &file = traceExport();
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

// The frame's own share: the same parse token by token (parseFirst, then
// parseNext until the end) with the empty handler, as the reader scans.
void BM_ProgressiveSax2EmptyHandler(benchmark::State &state)
{
    const STraceExport &file = traceExport();
    double seconds = 0;
    size_t runs = 0;
    g_peak = g_inUse.load();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        xercesc::DefaultHandler handler;
        std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        xercesc::XMLPScanToken token;
        bool isMore = reader->parseFirst(file.path.c_str(), token);
        while (isMore)
            isMore = reader->parseNext(token);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    report(state, seconds, runs);
}

// Walks the whole export; state.range(0) 1 takes the working sample.
void BM_TraceXmlRead(benchmark::State &state)
{
    const STraceExport &file = traceExport();
    const bool isShared = state.range(0) != 0;
    double seconds = 0;
    size_t runs = 0;
    size_t samples = 0;
    g_peak = g_inUse.load();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto data = CTraceData::createInstance(file.path);
        auto it = data->getTimelineIterator();
        while (it.hasNext()) {
            if (isShared)
                benchmark::DoNotOptimize(it.nextAsSPtr()->getAddress(0));
            else
                benchmark::DoNotOptimize(it.next());
            ++samples;
        }
        data.reset();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    if (samples != file.samples * runs)
        state.SkipWithError("the export was not read whole");
    report(state, seconds, runs);
}

} // namespace

BENCHMARK(BM_RawSax2EmptyHandler)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProgressiveSax2EmptyHandler)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TraceXmlRead)->ArgName("nextAsSPtr")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
