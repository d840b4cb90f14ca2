// Reading a generated binary trace export of 10 million samples
// (VELM_BENCH_TRACE_SAMPLES sets the count) through the data object's
// iterator, with next and with nextAsSPtr, side by side with a plain read of
// the same file in 64 KB blocks, the reference of the ratio. Two files: the
// default layout (flags 0x13F, one bus, four status bytes: 380 MB) and the
// same with on-chip data and two AUX channels per sample (520 MB). Each
// reports samples per second and the peak of the bytes allocated while it
// ran: the reader holds one sample, however long the export. The files are
// generated on first use into a temporary folder and removed at exit.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "analyzers/ctracedata.h"

namespace {

using velm::CTraceBinExportFormat;
using velm::CTraceBinExportFormatSPtr;
using velm::CTraceData;
using velm::CTraceTimeEventSPtr;
using velm::CTraceTimelineIterator;

enum ELayout { EDefault = 0, EWithAUXAndOCD = 1 };

const uint16_t DEFAULT_FLAGS = 0x13F;
const uint16_t AUX_OCD_FLAGS = 0x1FF;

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
    SExport *made = new SExport{folder ? folder : "/tmp", "", count ? static_cast<size_t>(std::atol(count)) : 10000000};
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

double g_plainSecondsPerRun[2] = {0, 0};

void report(benchmark::State &state, ELayout layout, double seconds, size_t runs, size_t peakBase)
{
    const SExport &file = exported(layout);
    state.counters["samples"] = static_cast<double>(file.samples);
    state.counters["samples_per_s"] = runs > 0 ? static_cast<double>(file.samples) * runs / seconds : 0;
    state.counters["peak_KB"] = static_cast<double>(g_peak.load() - peakBase) / 1024;
    if (g_plainSecondsPerRun[layout] > 0 && runs > 0)
        state.counters["time_vs_plain_read"] = seconds / runs / g_plainSecondsPerRun[layout];
}

void BM_PlainRead64KBBlocks(benchmark::State &state)
{
    const ELayout layout = static_cast<ELayout>(state.range(0));
    const SExport &file = exported(layout);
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
    g_plainSecondsPerRun[layout] = seconds / runs;
    report(state, layout, seconds, runs, base);
}

// Reads every sample with next (a copy each) or nextAsSPtr (the working
// sample itself).
template <bool isWorkingSample>
void readAll(benchmark::State &state)
{
    const ELayout layout = static_cast<ELayout>(state.range(0));
    const SExport &file = exported(layout);
    double seconds = 0;
    size_t runs = 0;
    size_t delivered = 0;
    const size_t base = g_inUse.load();
    g_peak = base;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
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
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    if (delivered != file.samples * runs)
        state.SkipWithError("the iterator missed samples");
    report(state, layout, seconds, runs, base);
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

BENCHMARK(BM_PlainRead64KBBlocks)->Arg(EDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Next)->Arg(EDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NextAsSPtr)->Arg(EDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainRead64KBBlocks)->Arg(EWithAUXAndOCD)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Next)->Arg(EWithAUXAndOCD)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NextAsSPtr)->Arg(EWithAUXAndOCD)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
