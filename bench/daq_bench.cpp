// Data acquisition through the SDK and the simulator: 65 536 samples of 64
// configured items (unsigned words, bytes, floats and doubles) read in one
// call, and each converted with getDataValue. Goal: at least 5 million
// conversions per second. The reference is the bare copy of each sample's
// bytes into a value, without the item lookup and the typed value
// (BM_DAQGetDataValueVsCopy: CPU time of this thread, the two run in turns;
// the rate of the goal is of that CPU time).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "controllers/cdaqcontroller.h"
#include "core/cduvalinkclient.h"
#include "cputime.h"
#include "duvalink.h"
#include "simconnection.h"

namespace {

const char PROGRAM[] = "unsigned int words[16];\n"
                       "unsigned char bytes[16];\n"
                       "float floats[16];\n"
                       "double doubles[16];\n"
                       "int main(void)\n"
                       "{\n"
                       "    while (1) {\n"
                       "        words[0]++;\n"
                       "        floats[1] = floats[1] + 0.5;\n"
                       "    }\n"
                       "    return 0;\n"
                       "}\n";
const DWORD SAMPLES = 65536;
const char *const ARRAYS[] = {"words", "bytes", "floats", "doubles"};

struct DAQSetup {
    DAQSetup() : connection("daq.xjrf", PROGRAM), daq(connection.manager)
    {
        daq.configReset();
        for (const char *array : ARRAYS) {
            for (int i = 0; i < 16; ++i) {
                daq.configAdd(std::string(array) + "[" + std::to_string(i) + "]");
            }
        }
        daq.enableGlobal(true);
        daq.enableCore(true);
    }

    // Runs the program until the buffer holds at least SAMPLES samples.
    void fill()
    {
        DuvalinkDebug *debug = connection.manager->getClient()->getDuvalinkDebug();
        debug->RunControl(DuvalinkDebug::rRun, 0, 0);
        SCPUStatus status = {};
        while (daq.status().getNumSamplesAvailable() < SAMPLES) {
            debug->GetStatus(0, &status);
        }
        debug->RunControl(DuvalinkDebug::rStop, 0, 0);
    }

    velm_bench::SimConnection connection;
    velm::CDAQController daq;
};

DAQSetup &setup()
{
    static DAQSetup shared;
    return shared;
}

void BM_DAQRead(benchmark::State &state)
{
    DAQSetup &daq = setup();
    velm::DAQSampleVector samples;
    for (auto _ : state) {
        state.PauseTiming();
        daq.fill();
        state.ResumeTiming();
        daq.daq.read(samples, SAMPLES);
        benchmark::DoNotOptimize(samples.data());
    }
    if (samples.size() != SAMPLES) {
        state.SkipWithError("fewer samples than asked for");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SAMPLES);
}
BENCHMARK(BM_DAQRead)->Unit(benchmark::kMillisecond);

void BM_DAQGetDataValue(benchmark::State &state)
{
    DAQSetup &daq = setup();
    daq.fill();
    velm::DAQSampleVector samples;
    daq.daq.read(samples, SAMPLES);
    double sum = 0.0;
    for (auto _ : state) {
        for (const velm::CDAQSample &sample : samples) {
            sum += daq.daq.getDataValue(sample).getValue().m_dValue;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(samples.size()));
}
BENCHMARK(BM_DAQGetDataValue)->Unit(benchmark::kMillisecond);

void BM_DAQGetDataValueVsCopy(benchmark::State &state)
{
    DAQSetup &daq = setup();
    daq.fill();
    velm::DAQSampleVector samples;
    daq.daq.read(samples, SAMPLES);
    double sum = 0.0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (const velm::CDAQSample &sample : samples) {
                sum += daq.daq.getDataValue(sample).getValue().m_dValue;
            }
        },
        [&] {
            for (const velm::CDAQSample &sample : samples) {
                SValue value;
                value.m_qwValue = 0;
                std::memcpy(&value, sample.getData().data(), sample.getData().size());
                sum += value.m_dValue;
            }
            benchmark::DoNotOptimize(sum);
        });
    benchmark::DoNotOptimize(sum);
    velmbench::reportRatio(state, sums, "copy");
    if (sums.measured > 0) {
        velmbench::reportGoal(state, "conversions_per_s",
                              static_cast<double>(samples.size()) * sums.rounds / sums.measured, 5e6, false);
    }
}
BENCHMARK(BM_DAQGetDataValueVsCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
