// Reading a generated binary profiler time line of 10 million events (160 MB;
// VELM_BENCH_PROFILER_EVENTS sets the count) through a time-line iterator
// of the data object, side by side with a plain read of the same file in
// 64 KB blocks, the reference of the ratio. Each reports events per second
// and the peak of the bytes allocated while it ran: the iterator holds one
// event, however long the time line.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "analyzers/cprofilerdata2.h"

namespace {

using velm::CProfilerArea2;
using velm::CProfilerData2;
using velm::CProfilerData2SPtr;
using velm::CProfilerTimeEvent;

const uint32_t FUNCTIONS = 8;
const uint32_t VARIABLES = 8;
const uint32_t ENTER = 0x03000000;

uint32_t functionHandle(uint32_t index)
{
    return 0x00000100 + index;
}

uint32_t variableHandle(uint32_t index)
{
    return 0x20000100 + index;
}

struct STimeline {
    std::string folder;
    std::string path;
    size_t events;
    ~STimeline()
    {
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    }
};

void put(std::vector<char> &block, uint32_t handle, uint32_t value, int64_t time)
{
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<char>(handle >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<char>(value >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        block.push_back(static_cast<char>(static_cast<uint64_t>(time) >> (8 * i)));
}

// Calls with a write inside each: enter, write, exit, over and over.
const STimeline &timeline()
{
    static STimeline file = [] {
        const char *count = std::getenv("VELM_BENCH_PROFILER_EVENTS");
        char pattern[] = "/tmp/velm_profiler_timeline_bench_XXXXXX";
        const char *folder = ::mkdtemp(pattern);
        STimeline made{folder ? folder : "/tmp", "", count ? static_cast<size_t>(std::atol(count)) : 10000000};
        made.path = made.folder + "/profile.xml.BIN";
        std::ofstream out(made.path, std::ios::binary);
        std::vector<char> block;
        int64_t time = 0;
        for (size_t event = 0; event < made.events; ++event) {
            const uint32_t call = static_cast<uint32_t>(event / 3);
            switch (event % 3) {
            case 0:
                put(block, functionHandle(call % FUNCTIONS) | ENTER, 0, time);
                break;
            case 1:
                put(block, variableHandle(call % VARIABLES), call, time);
                break;
            default:
                put(block, functionHandle(call % FUNCTIONS), 0, time);
            }
            time += 7;
            if (block.size() >= (1 << 20)) {
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                block.clear();
            }
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        return made;
    }();
    return file;
}

CProfilerData2SPtr mappedData()
{
    CProfilerData2SPtr data = CProfilerData2::createEmpty(true);
    for (uint32_t i = 0; i < FUNCTIONS; ++i) {
        CProfilerArea2 area;
        area.setHandle(functionHandle(i));
        area.setAreaName("f" + std::to_string(i));
        data->addArea(CProfilerArea2::EFunctions, area);
    }
    for (uint32_t i = 0; i < VARIABLES; ++i) {
        CProfilerArea2 area;
        area.setHandle(variableHandle(i));
        area.setAreaName("v" + std::to_string(i));
        area.setValueType(i % 2 ? "F32" : "U32");
        area.setValueUnit("mV");
        data->addArea(CProfilerArea2::EVariables, area);
    }
    return data;
}

double g_plainSecondsPerRun = 0;

void report(benchmark::State &state, double seconds, size_t runs, size_t peakBase)
{
    const STimeline &file = timeline();
    state.counters["events"] = static_cast<double>(file.events);
    state.counters["events_per_s"] = runs > 0 ? static_cast<double>(file.events) * runs / seconds : 0;
    state.counters["peak_KB"] = static_cast<double>(g_peak.load() - peakBase) / 1024;
    if (g_plainSecondsPerRun > 0 && runs > 0)
        state.counters["time_vs_plain_read"] = seconds / runs / g_plainSecondsPerRun;
}

void BM_PlainRead64KBBlocks(benchmark::State &state)
{
    const STimeline &file = timeline();
    double seconds = 0;
    size_t runs = 0;
    const size_t base = g_inUse.load();
    g_peak = base;
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::FILE *in = std::fopen(file.path.c_str(), "rb");
        size_t bytes = 0;
        while (size_t got = std::fread(buffer.data(), 1, buffer.size(), in))
            bytes += got;
        std::fclose(in);
        benchmark::DoNotOptimize(bytes);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    g_plainSecondsPerRun = seconds / runs;
    report(state, seconds, runs, base);
}

void BM_TimelineIterator(benchmark::State &state)
{
    const STimeline &file = timeline();
    double seconds = 0;
    size_t runs = 0;
    size_t delivered = 0;
    const size_t base = g_inUse.load();
    g_peak = base;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CProfilerData2SPtr data = mappedData();
        data->openBinaryTimeline(file.path);
        auto it = data->getTimelineIterator();
        int64_t last = 0;
        while (it->hasNext()) {
            last = it->next().getTime();
            ++delivered;
        }
        benchmark::DoNotOptimize(last);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    if (delivered != file.events * runs)
        state.SkipWithError("the iterator missed events");
    report(state, seconds, runs, base);
}

void BM_TimelineIteratorFiltered(benchmark::State &state)
{
    const STimeline &file = timeline();
    double seconds = 0;
    size_t runs = 0;
    const size_t base = g_inUse.load();
    g_peak = base;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CProfilerData2SPtr data = mappedData();
        data->openBinaryTimeline(file.path);
        auto it = data->getTimelineIterator(CProfilerTimeEvent::EEvWrite, variableHandle(3));
        size_t writes = 0;
        while (it->hasNext()) {
            it->next();
            ++writes;
        }
        benchmark::DoNotOptimize(writes);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    report(state, seconds, runs, base);
}

} // namespace

BENCHMARK(BM_PlainRead64KBBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TimelineIterator)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TimelineIteratorFiltered)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
