// Reading a generated binary trace export of 5 million samples
// (VELM_BENCH_TRACE_SAMPLES sets the count) through the data object's
// iterator, with next (a copy of each sample) and with nextAsSPtr (the
// working sample itself), against a plain read of the same file with read(2)
// in blocks of the reader's window size (CTraceBinaryParser::WINDOW_SIZE),
// the reference of the ratio. Two files: the default layout (flags 0x13F, one
// bus, four status bytes: 38 bytes a sample) and the same with on-chip data
// and two AUX channels per sample (52 bytes).
//
// Both sides are timed in CPU time of the measuring thread, in turns
// (velmbench::interleaved), each with its whole cost: the reader's side
// creates the data object, reads every sample and releases it all; the
// plain read opens, reads to the end and closes. Goal: the reader takes at
// most 3x the plain read, each layout (counters vs_plain_read,
// vs_plain_read_goal, vs_plain_read_goal_met). peak_KB is the peak of the
// bytes allocated while a benchmark ran: the reader holds one sample,
// however long the export. The files are generated on first use into a
// temporary folder and removed at exit.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "analyzers/ctracedata.h"
#include "cputime.h"
#include "shortrun.h"

namespace {

using velm::CTraceBinaryParser;
using velm::CTraceBinExportFormat;
using velm::CTraceBinExportFormatSPtr;
using velm::CTraceData;
using velm::CTraceTimeEventSPtr;
using velm::CTraceTimelineIterator;

enum ELayout { EDefault = 0, EWithAUXAndOCD = 1 };

const uint16_t DEFAULT_FLAGS = 0x13F;
const uint16_t AUX_OCD_FLAGS = 0x1FF;
const double GOAL_MAX_RATIO = 3.0;

struct SExport {
    std::string folder;
    std::string path;
    size_t samples;
    ~SExport()
    {
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    }
};

class CSampleWriter {
public:
    void number(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            m_block.push_back(static_cast<char>(value >> (8 * i)));
    }
    void sample(size_t index, ELayout layout)
    {
        number(layout == EDefault ? DEFAULT_FLAGS : AUX_OCD_FLAGS, 2);
        number(index, 8);
        number(0, 2);
        number(index * 3, 8);
        number(0x08000000 + (index % 4096) * 2, 8);
        number(1, 2);
        number(static_cast<uint32_t>(index * 2654435761u), 4);
        number(0x04030201, 4);
        if (layout == EWithAUXAndOCD) {
            number(1, 1);              // one on-chip message
            number(16, 1);             // of 16 bits
            number(index & 0xFFFF, 2);
            number(2, 1);              // two AUX channels
            number(1, 1);              // XDI3, digital
            number(3, 1);
            number(index & 1, 1);
            number(32, 1);             // XAO12, float
            number(0xCC, 1);
            float value = static_cast<float>(index % 1000) / 8;
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            number(bits, 4);
        }
    }
    bool isFull() const { return m_block.size() >= (1 << 20); }
    void flush(std::ofstream &out)
    {
        out.write(m_block.data(), static_cast<std::streamsize>(m_block.size()));
        m_block.clear();
    }

private:
    std::vector<char> m_block;
};

SExport *generate(ELayout layout)
{
    const char *count = std::getenv("VELM_BENCH_TRACE_SAMPLES");
    char pattern[] = "/tmp/velm_trace_binary_bench_XXXXXX";
    const char *folder = ::mkdtemp(pattern);
    // Never /tmp itself: a fixed name there is anyone's to take.
    if (folder == nullptr)
        throw std::runtime_error("no private folder for the export");
    SExport *made = new SExport{folder, "", count ? static_cast<size_t>(std::atol(count)) : velmbench::fullOrShort<size_t>(5000000, 50000)};
    made->path = made->folder + (layout == EDefault ? "/trace.bin" : "/trace_aux_ocd.bin");
    std::ofstream out(made->path, std::ios::binary);
    CSampleWriter writer;
    for (size_t index = 0; index < made->samples; ++index) {
        writer.sample(index, layout);
        if (writer.isFull())
            writer.flush(out);
    }
    writer.flush(out);
    return made;
}

const SExport &exported(ELayout layout)
{
    static std::unique_ptr<SExport> files[2];
    if (!files[layout])
        files[layout].reset(generate(layout));
    return *files[layout];
}

CTraceBinExportFormatSPtr formatOf(ELayout layout)
{
    CTraceBinExportFormatSPtr format = std::make_shared<CTraceBinExportFormat>();
    format->setHeader(false).setTraceItemFlags(layout == EDefault ? DEFAULT_FLAGS : AUX_OCD_FLAGS);
    return format;
}

// The reference: every byte of the file into one buffer of the window's size.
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

// Reads every sample with next (a copy each) or nextAsSPtr (the working
// sample itself), against the plain read.
template <bool isWorkingSample>
void readAll(benchmark::State &state)
{
    const ELayout layout = static_cast<ELayout>(state.range(0));
    const SExport &file = exported(layout);
    std::vector<char> buffer(CTraceBinaryParser::WINDOW_SIZE);
    size_t delivered = 0;
    size_t bytesRead = 0;
    const size_t base = g_inUse.load();
    g_peak = base;
    auto reader = [&] {
        CTraceTimelineIterator samples = CTraceData::createInstance(file.path, formatOf(layout))->getTimelineIterator();
        uint64_t sum = 0;
        while (samples.hasNext()) {
            if (isWorkingSample) {
                CTraceTimeEventSPtr sample = samples.nextAsSPtr();
                sum += sample->getData(0);
            } else {
                sum += samples.next().getData(0);
            }
            ++delivered;
        }
        benchmark::DoNotOptimize(sum);
    };
    auto plain = [&] { bytesRead += plainRead(file.path, buffer); };
    const velmbench::SCpuRatio sums = velmbench::interleaved(state, reader, plain);
    if (delivered != file.samples * static_cast<size_t>(sums.rounds))
        state.SkipWithError("the iterator missed samples");
    state.counters["samples"] = static_cast<double>(file.samples);
    state.counters["ns_per_sample"] = sums.measured * 1e9 / static_cast<double>(file.samples) / sums.rounds;
    state.counters["plain_ns_per_sample"] = sums.reference * 1e9 / static_cast<double>(file.samples) / sums.rounds;
    state.counters["MB"] = static_cast<double>(bytesRead) / sums.rounds / 1e6;
    state.counters["peak_KB"] = static_cast<double>(g_peak.load() - base) / 1024;
    velmbench::reportRatio(state, sums, "plain_read", GOAL_MAX_RATIO);
}

void BM_Next(benchmark::State &state)
{
    readAll<false>(state);
}

void BM_NextAsSPtr(benchmark::State &state)
{
    readAll<true>(state);
}

} // namespace

BENCHMARK(BM_Next)->Arg(EDefault)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));
BENCHMARK(BM_NextAsSPtr)->Arg(EDefault)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));
BENCHMARK(BM_Next)->Arg(EWithAUXAndOCD)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));
BENCHMARK(BM_NextAsSPtr)->Arg(EWithAUXAndOCD)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));

BENCHMARK_MAIN();
