// Copying a 100 MB file to the IDE's machine (writeToRemote) and back
// (readFromRemote) through the simulated IDE, whose host folder is a local
// temporary folder. Reported: MB/s, the time against a plain local copy of
// the same file through stdio in the same process (read whole, write whole),
// and the peak of the process's resident memory above what it held before,
// as a multiple of the file's size (goal: at most 2.5).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/cremotefilecontroller.h"
#include "simconnection.h"

namespace {

constexpr size_t FILE_BYTES = 100u << 20;
// The simulator numbers instances from 4100 after DuvalinkSim_Reset, which
// SimConnection calls before it starts its one instance.
constexpr DWORD FIRST_PROCESS_ID = 4100;
const char PROGRAM[] = "int main(void)\n{\n    return 0;\n}\n";

// A kB figure of /proc/self/status, in bytes.
size_t statusBytes(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return std::stoull(line.substr(prefix.size())) * 1024;
        }
    }
    return 0;
}

// Starts a new high-water mark of resident memory at what is resident now.
size_t resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

struct Fixture {
    Fixture() : sim("/work/ws/remotefile_bench.xjrf", PROGRAM)
    {
        char pattern[] = "/tmp/velm-bench-files-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::filesystem::create_directory(folder + "/host");
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>(i * 131 + i / 4096);
        }
        std::ofstream out(local(), std::ios::binary);
        for (size_t written = 0; written < FILE_BYTES; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        if (velm_bench::exported<PFN_DuvalinkSim_SetHostFolder>(sim.library, "DuvalinkSim_SetHostFolder")(
                FIRST_PROCESS_ID, (folder + "/host").c_str()) != 0) {
            throw std::runtime_error("no host folder");
        }
        files = std::make_shared<velm::CRemoteFileController>(sim.manager);
    }
    ~Fixture()
    {
        files.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string local() const { return folder + "/local.bin"; }

    velm_bench::SimConnection sim;
    std::string folder;
    velm::CRemoteFileControllerSPtr files;
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

double g_plainSecondsPerRun = 0;

void report(benchmark::State &state, double seconds, size_t peak)
{
    const double runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FILE_BYTES));
    state.counters["file_MB"] = static_cast<double>(FILE_BYTES) / (1 << 20);
    state.counters["MB_per_s"] = static_cast<double>(FILE_BYTES) / (1 << 20) * runs / seconds;
    state.counters["peak_vs_file"] = static_cast<double>(peak) / FILE_BYTES;
    if (g_plainSecondsPerRun > 0) {
        state.counters["time_vs_plain_copy"] = seconds / runs / g_plainSecondsPerRun;
    }
}

// The reference: the same bytes read whole into memory and written whole.
void BM_PlainLocalCopy(benchmark::State &state)
{
    Fixture &f = fixture();
    const std::string target = f.folder + "/plain.bin";
    size_t peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        const size_t before = resetPeak();
        const auto start = std::chrono::steady_clock::now();
        std::FILE *in = std::fopen(f.local().c_str(), "rb");
        std::vector<char> bytes(FILE_BYTES);
        const size_t read = std::fread(bytes.data(), 1, FILE_BYTES, in);
        std::fclose(in);
        std::FILE *out = std::fopen(target.c_str(), "wb");
        std::fwrite(bytes.data(), 1, read, out);
        std::fclose(out);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, statusBytes("VmHWM") - before);
    }
    g_plainSecondsPerRun = seconds / static_cast<double>(state.iterations());
    report(state, seconds, peak);
}
BENCHMARK(BM_PlainLocalCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteToRemote(benchmark::State &state)
{
    Fixture &f = fixture();
    size_t peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        const size_t before = resetPeak();
        const auto start = std::chrono::steady_clock::now();
        f.files->writeToRemote(f.local(), "copy.bin");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, statusBytes("VmHWM") - before);
    }
    if (std::filesystem::file_size(f.folder + "/host/copy.bin") != FILE_BYTES) {
        state.SkipWithError("the copy on the IDE's machine has another size");
    }
    report(state, seconds, peak);
}
BENCHMARK(BM_WriteToRemote)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadFromRemote(benchmark::State &state)
{
    Fixture &f = fixture();
    f.files->writeToRemote(f.local(), "copy.bin");
    const std::string back = f.folder + "/back.bin";
    size_t peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        const size_t before = resetPeak();
        const auto start = std::chrono::steady_clock::now();
        f.files->readFromRemote("copy.bin", back);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, statusBytes("VmHWM") - before);
    }
    if (std::filesystem::file_size(back) != FILE_BYTES) {
        state.SkipWithError("the local copy has another size");
    }
    report(state, seconds, peak);
}
BENCHMARK(BM_ReadFromRemote)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
