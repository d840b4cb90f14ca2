// Cost of the API-call recorder: 100 000 recorded calls, and one recorded
// writeMemory of 1 MB (the byte vector line plus the call), each against the
// same calls with recording switched off, the two run in turns and timed by
// CPU time of this thread, the making and closing of the recorder included.
// Counters: lines per second of that time, bytes written to the script
// file, vs_recording_off (on over off) and its inverse off_to_on_ratio (the
// share of a call's time the recorder leaves).
#include "core/clogger.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "cputime.h"
#include "runfolder.h"
#include "shortrun.h"

using velm::CLogger;

namespace {

const int CALLS = velmbench::fullOrShort(100000, 5000);
const size_t WRITE_SIZE = 1024 * 1024;

std::string scriptPath()
{
    return velmbench::runFile("recorder_bench.py");
}

// One run of the calls, from the recorder's making to its closing.
void recordCalls(bool isRecording, const std::string &path)
{
    CLogger logger(path, CLogger::PYTHON);
    if (!isRecording) {
        logger.loggingOff();
    }
    for (int i = 0; i < CALLS; ++i) {
        logger.logf("dataCtrl", "velm::CDataController::readMemory", "viDDi",
                    CLogger::vcDebugAccessFlags2str(0), 0, static_cast<DWORD>(0x1000 + i), 16u, 1);
    }
}

void recordWrite(bool isRecording, const std::string &path, const velm::ByteVector &bytes)
{
    CLogger logger(path, CLogger::PYTHON);
    if (!isRecording) {
        logger.loggingOff();
    }
    // Callers write the byte vector only while recording is on.
    if (logger.isLoggingOn()) {
        logger.fillVectorBYTE("bytes", bytes);
    }
    logger.logf("dataCtrl", "velm::CDataController::writeMemory", "viDDiv", CLogger::vcDebugAccessFlags2str(0),
                0, 0x1000u, static_cast<DWORD>(bytes.size()), 1, "bytes");
}

void reportOnOff(benchmark::State &state, const velmbench::SCpuRatio &sums, double lines)
{
    if (sums.measured <= 0)
        return;
    velmbench::reportRatio(state, sums, "recording_off");
    state.counters["lines_per_s"] = lines * sums.rounds / sums.measured;
    state.counters["off_to_on_ratio"] = sums.reference / sums.measured;
}

void BM_Record100000Calls(benchmark::State &state)
{
    const std::string path = scriptPath();
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { recordCalls(true, path); }, [&] { recordCalls(false, path + ".off"); });
    reportOnOff(state, sums, CALLS);
    state.counters["bytes_written"] = static_cast<double>(std::filesystem::file_size(path));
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
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { recordWrite(true, path, bytes); }, [&] { recordWrite(false, path + ".off", bytes); });
    // The vector takes one line per 25 elements plus the opening and the call.
    reportOnOff(state, sums, static_cast<double>(WRITE_SIZE / 25 + 3));
    state.counters["bytes_written"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetBytesProcessed(static_cast<int64_t>(WRITE_SIZE) * state.iterations());
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".off");
}
BENCHMARK(BM_RecordWriteMemory1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
