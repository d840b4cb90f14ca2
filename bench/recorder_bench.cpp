// Cost of the API-call recorder: 100 000 recorded calls, and one recorded
// writeMemory of 1 MB (the byte vector line plus the call), each against the
// same calls with recording switched off. Counters: lines per second, bytes
// written to the script file, and the ratio of the recording-off time to the
// recording-on time (the share of a call's time the recorder leaves).
#include "core/clogger.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

using velm::CLogger;

namespace {

const int CALLS = 100000;
const size_t WRITE_SIZE = 1024 * 1024;

std::string scriptPath()
{
    return (std::filesystem::temp_directory_path() / ("velm_recorder_bench_" + std::to_string(getpid()) + ".py"))
        .string();
}

// One run of the calls; returns the seconds it took.
double recordCalls(bool isRecording, const std::string &path)
{
    CLogger logger(path, CLogger::PYTHON);
    if (!isRecording) {
        logger.loggingOff();
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < CALLS; ++i) {
        logger.logf("dataCtrl", "velm::CDataController::readMemory", "viDDi",
                    CLogger::vcDebugAccessFlags2str(0), 0, static_cast<DWORD>(0x1000 + i), 16u, 1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double recordWrite(bool isRecording, const std::string &path, const velm::ByteVector &bytes)
{
    CLogger logger(path, CLogger::PYTHON);
    if (!isRecording) {
        logger.loggingOff();
    }
    auto start = std::chrono::steady_clock::now();
    // Callers write the byte vector only while recording is on.
    if (logger.isLoggingOn()) {
        logger.fillVectorBYTE("bytes", bytes);
    }
    logger.logf("dataCtrl", "velm::CDataController::writeMemory", "viDDiv", CLogger::vcDebugAccessFlags2str(0),
                0, 0x1000u, static_cast<DWORD>(bytes.size()), 1, "bytes");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Record100000Calls(benchmark::State &state)
{
    const std::string path = scriptPath();
    double onSeconds = 0.0;
    double offSeconds = 0.0;
    for (auto _ : state) {
        onSeconds += recordCalls(true, path);
        state.PauseTiming();
        offSeconds += recordCalls(false, path + ".off");
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["lines_per_s"] = benchmark::Counter(CALLS * iterations / onSeconds);
    state.counters["bytes_written"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["off_to_on_ratio"] = offSeconds / onSeconds;
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".off");
}
BENCHMARK(BM_Record100000Calls)->Unit(benchmark::kMillisecond);

void BM_RecordWriteMemory1MB(benchmark::State &state)
{
    const std::string path = scriptPath();
    velm::ByteVector bytes(WRITE_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<BYTE>(i * 7);
    }
    double onSeconds = 0.0;
    double offSeconds = 0.0;
    for (auto _ : state) {
        onSeconds += recordWrite(true, path, bytes);
        state.PauseTiming();
        offSeconds += recordWrite(false, path + ".off", bytes);
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    // The vector takes one line per 25 elements plus the opening and the call.
    const double lines = static_cast<double>(WRITE_SIZE / 25 + 3);
    state.counters["lines_per_s"] = benchmark::Counter(lines * iterations / onSeconds);
    state.counters["bytes_written"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["off_to_on_ratio"] = offSeconds / onSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(WRITE_SIZE) * state.iterations());
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".off");
}
BENCHMARK(BM_RecordWriteMemory1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
