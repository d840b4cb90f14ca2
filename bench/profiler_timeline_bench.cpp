// Reading a generated binary profiler time line of 10 million events (160 MB;
// VELM_BENCH_PROFILER_EVENTS sets the count) through a time-line iterator
// of the data object, all events and filtered to the writes of one
// variable, against a plain read of the same file with read(2) in blocks of
// the reader's own size (CProfilerBinaryParser::BLOCK_SIZE), the reference
// of the ratio.
//
// Both sides are timed in CPU time of the measuring thread, in turns
// (velmbench::interleaved), each with its whole cost: the reader's side maps
// the areas, opens the time line, reads it to the end and releases the data
// object; the plain read opens, reads to the end and closes. Goal: the
// reader takes at most 3x the plain read (counters vs_plain_read,
// vs_plain_read_goal, vs_plain_read_goal_met). peak_KB is the peak of the
// bytes allocated while a benchmark ran: the data object holds one block of
// decoded events and the reader one block of bytes, however long the time
// line.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "analyzers/cprofilerdata2.h"
#include "cputime.h"
#include "shortrun.h"

namespace {

using velm::CProfilerArea2;
using velm::CProfilerBinaryParser;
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
        // Never /tmp itself: a fixed name there is anyone's to take.
        if (folder == nullptr)
            throw std::runtime_error("no private folder for the time line");
        STimeline made{folder, "", count ? static_cast<size_t>(std::atol(count)) : velmbench::fullOrShort<size_t>(10000000, 30000)};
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

const double GOAL_MAX_RATIO = 3.0;

// The reference: every byte of the file into one buffer of the reader's size.
size_t plainRead(const std::string &path, std::vector<char> &buffer)
{
    const int file = ::open(path.c_str(), O_RDONLY);
    size_t bytes = 0;
    ssize_t got;
    while ((got = ::read(file, buffer.data(), buffer.size())) > 0)
        bytes += static_cast<size_t>(got);
    ::close(file);
    return bytes;
}

// Runs read (one pass of the time line, giving the events it delivered)
// in turns with the plain read; expected is what a pass must deliver.
template <class Read>
void compare(benchmark::State &state, Read &&read, size_t expected)
{
    const STimeline &file = timeline();
    std::vector<char> buffer(CProfilerBinaryParser::BLOCK_SIZE);
    size_t delivered = 0;
    size_t bytesRead = 0;
    const size_t base = g_inUse.load();
    g_peak = base;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { delivered += read(file.path); }, [&] { bytesRead += plainRead(file.path, buffer); });
    if (delivered != expected * static_cast<size_t>(sums.rounds))
        state.SkipWithError("the iterator missed events");
    state.counters["events"] = static_cast<double>(file.events);
    state.counters["ns_per_event"] = sums.measured * 1e9 / static_cast<double>(file.events) / sums.rounds;
    state.counters["plain_ns_per_event"] = sums.reference * 1e9 / static_cast<double>(file.events) / sums.rounds;
    state.counters["MB"] = static_cast<double>(bytesRead) / sums.rounds / 1e6;
    state.counters["peak_KB"] = static_cast<double>(g_peak.load() - base) / 1024;
    velmbench::reportRatio(state, sums, "plain_read", GOAL_MAX_RATIO);
}

void BM_TimelineIterator(benchmark::State &state)
{
    compare(state,
            [](const std::string &path) {
                CProfilerData2SPtr data = mappedData();
                data->openBinaryTimeline(path);
                auto it = data->getTimelineIterator();
                size_t events = 0;
                int64_t last = 0;
                while (it->hasNext()) {
                    last = it->next().getTime();
                    ++events;
                }
                benchmark::DoNotOptimize(last);
                return events;
            },
            timeline().events);
}

// The writes of one of the eight variables: one event in 24 is delivered.
void BM_TimelineIteratorFiltered(benchmark::State &state)
{
    const size_t events = timeline().events;
    const size_t calls = events / 3 + (events % 3 > 1 ? 1 : 0);
    compare(state,
            [](const std::string &path) {
                CProfilerData2SPtr data = mappedData();
                data->openBinaryTimeline(path);
                auto it = data->getTimelineIterator(CProfilerTimeEvent::EEvWrite, variableHandle(3));
                size_t writes = 0;
                while (it->hasNext()) {
                    it->next();
                    ++writes;
                }
                return writes;
            },
            calls / VARIABLES + (calls % VARIABLES > 3 ? 1 : 0));
}

} // namespace

BENCHMARK(BM_TimelineIterator)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));
BENCHMARK(BM_TimelineIteratorFiltered)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));

BENCHMARK_MAIN();
