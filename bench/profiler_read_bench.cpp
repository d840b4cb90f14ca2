// Reading a generated profiler export: 1000 functions and 200 variables with
// their statistics, and a time line of a million events
// (VELM_BENCH_PROFILER_EVENTS sets the count). The reader's first parse,
// its walk of the whole time line through a time-line iterator and its
// release, against Xerces-C's progressive SAX2 scan of the same file with an
// empty handler (rawsax2.h says why that one). The ratio is CPU time of
// this thread, reader and reference run in turns (cputime.h). Goal: at most
// 1.3x the reference (vs_progressive_sax2_goal_met). It also reports
// throughput and the peak of the bytes allocated while it ran.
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
#include "analyzers/cprofilerdata2.h"

namespace {

using velm::CProfilerData2;

const int FUNCTIONS = 1000;
const int VARIABLES = 200;

struct SExport {
    std::string path;
    size_t bytes;
    size_t events;
    ~SExport() { std::remove(path.c_str()); }
};

void writeTimes(std::ofstream &out, const char *kind, int base)
{
    out << "<T." << kind << '>' << base * 10 << "</T." << kind << '>';
    const char *const members[] = {".MIN", ".MIN.START", ".MIN.END", ".MAX", ".MAX.START", ".MAX.END", ".AVG"};
    for (const char *member : members)
        out << "<T." << kind << member << '>' << base << "</T." << kind << member << '>';
}

const SExport &profilerExport()
{
    static SExport file = [] {
        const char *count = std::getenv("VELM_BENCH_PROFILER_EVENTS");
        SExport made{velmbench::runFile("profiler_read_bench.xml"), 0,
                     count ? static_cast<size_t>(std::atol(count)) : velmbench::fullOrShort<size_t>(1000000, 20000)};
        std::ofstream out(made.path, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA>\n<MAPPING class=\"Functions\">\n";
        for (int f = 0; f < FUNCTIONS; ++f)
            out << "<AREA type=\"Function\"><HANDLE>" << f << "</HANDLE><NAME>function_" << f
                << "</NAME><FILE>module_" << f / 20 << ".c</FILE></AREA>\n";
        out << "</MAPPING>\n<MAPPING class=\"Data\">\n";
        for (int v = 0; v < VARIABLES; ++v)
            out << "<AREA type=\"Data\"><HANDLE>" << (0x20000000 + v) << "</HANDLE><NAME>variable_" << v
                << "</NAME><VALUE.TYPE>U32</VALUE.TYPE></AREA>\n";
        out << "</MAPPING>\n<STATISTICS class=\"Functions\">\n<CONTEXT>Neutral</CONTEXT>\n";
        for (int f = 0; f < FUNCTIONS; ++f) {
            out << "<AREA><HANDLE>" << f << "</HANDLE><NAME>function_" << f << "</NAME><COUNT>" << f
                << "</COUNT>";
            for (const char *kind : {"NET", "GROSS", "CALL", "OUTSIDE"})
                writeTimes(out, kind, f);
            out << "</AREA>\n";
        }
        out << "</STATISTICS>\n<STATISTICS class=\"Data\">\n";
        for (int v = 0; v < VARIABLES; ++v)
            out << "<AREA><HANDLE>" << (0x20000000 + v) << "</HANDLE><COUNT>" << v
                << "</COUNT><D.VALUE.AVG>1.5</D.VALUE.AVG><D.VALUE.MIN>0</D.VALUE.MIN><D.VALUE.MAX>" << v
                << "</D.VALUE.MAX><D.VALUE.MIN.AT>1</D.VALUE.MIN.AT><D.VALUE.MAX.AT>2</D.VALUE.MAX.AT></AREA>\n";
        out << "</STATISTICS>\n<TIMELINE>\n";
        for (size_t i = 0; i < made.events; ++i) {
            if (i % 3 == 2)
                out << "<T><HANDLE>" << (0x20000000 + i % VARIABLES) << "</HANDLE><EVENT>W</EVENT><VALUE>" << i
                    << "</VALUE><TIME>" << i * 7 << "</TIME></T>\n";
            else
                out << "<T><HANDLE>" << i % FUNCTIONS << "</HANDLE><EVENT>" << (i % 3 ? 'X' : 'E')
                    << "</EVENT><TIME>" << i * 7 << "</TIME></T>\n";
        }
        out << "</TIMELINE>\n</DATA>\n";
        made.bytes = static_cast<size_t>(out.tellp());
        return made;
    }();
    return file;
}

const double GOAL_MAX_RATIO = 1.3;

void BM_ProfilerReadWithTimeline(benchmark::State &state)
{
    const SExport &file = profilerExport();
    xercesc::XMLPlatformUtils::Initialize();
    g_peak = g_inUse.load();
    size_t events = 0;
    const auto sums = velmbench::interleaved(
        state,
        [&] {
            auto data = CProfilerData2::createInstance(file.path);
            auto it = data->getTimelineIterator();
            while (it->hasNext()) {
                benchmark::DoNotOptimize(it->next());
                ++events;
            }
        },
        [&] { parseProgressivelyWithEmptyHandler(file.path); });
    if (events != file.events * static_cast<size_t>(sums.rounds))
        state.SkipWithError("the time line was not read whole");
    state.SetBytesProcessed(static_cast<int64_t>(file.bytes) * sums.rounds);
    state.counters["input_MB"] = static_cast<double>(file.bytes) / (1 << 20);
    state.counters["events"] = static_cast<double>(file.events);
    state.counters["peak_MB"] = static_cast<double>(g_peak.load()) / (1 << 20);
    velmbench::reportRatio(state, sums, rawSax2Reference(), GOAL_MAX_RATIO);
}

} // namespace

BENCHMARK(BM_ProfilerReadWithTimeline)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));

BENCHMARK_MAIN();
