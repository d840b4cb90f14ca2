// Copying a 100 MB file to the IDE's machine (writeToRemote) and back
// (readFromRemote) through the simulated IDE, whose host folder is a local
// temporary folder. Reported: MB/s, the time against a plain local copy of
// the same file through stdio in the same process (read whole, write whole;
// vs_plain_copy, CPU time of this thread, the two run in turns; the
// simulator starts no threads), and the peak of the process's resident
// memory above what it held before, as a multiple of the file's size (goal:
// at most 2.5).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/cremotefilecontroller.h"
#include "cputime.h"
#include "simconnection.h"
#include "shortrun.h"

namespace {

const size_t FILE_BYTES = velmbench::fullOrShort<size_t>(100u << 20, 1u << 20);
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
    Fixture() : sim("remotefile_bench.xjrf", PROGRAM)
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

// The reference: the same bytes read whole into memory and written whole.
void plainCopy(const std::string &from, const std::string &to)
{
    std::FILE *in = std::fopen(from.c_str(), "rb");
    std::vector<char> bytes(FILE_BYTES);
    const size_t read = std::fread(bytes.data(), 1, FILE_BYTES, in);
    std::fclose(in);
    std::FILE *out = std::fopen(to.c_str(), "wb");
    std::fwrite(bytes.data(), 1, read, out);
    std::fclose(out);
}

// The copy through the IDE against the plain copy, in turns, each with the
// peak of resident memory it reached.
template <class Copy>
void compareWithPlainCopy(benchmark::State &state, Copy copy)
{
    Fixture &f = fixture();
    const std::string plainTarget = f.folder + "/plain.bin";
    size_t peak = 0;
    size_t plainPeak = 0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            const size_t before = resetPeak();
            copy(f);
            peak = std::max(peak, statusBytes("VmHWM") - before);
        },
        [&] {
            const size_t before = resetPeak();
            plainCopy(f.local(), plainTarget);
            plainPeak = std::max(plainPeak, statusBytes("VmHWM") - before);
        });
    velmbench::reportRatio(state, sums, "plain_copy");
    state.counters["file_MB"] = static_cast<double>(FILE_BYTES) / (1 << 20);
    if (sums.measured > 0) {
        state.counters["MB_per_s"] = static_cast<double>(FILE_BYTES) / (1 << 20) * sums.rounds / sums.measured;
    }
    velmbench::reportGoal(state, "peak_vs_file", static_cast<double>(peak) / FILE_BYTES, 2.5);
    state.counters["plain_peak_vs_file"] = static_cast<double>(plainPeak) / FILE_BYTES;
}

void BM_WriteToRemote(benchmark::State &state)
{
    compareWithPlainCopy(state, [](Fixture &f) { f.files->writeToRemote(f.local(), "copy.bin"); });
    if (std::filesystem::file_size(fixture().folder + "/host/copy.bin") != FILE_BYTES) {
        state.SkipWithError("the copy on the IDE's machine has another size");
    }
}
BENCHMARK(BM_WriteToRemote)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(2));

void BM_ReadFromRemote(benchmark::State &state)
{
    Fixture &f = fixture();
    f.files->writeToRemote(f.local(), "copy.bin");
    const std::string back = f.folder + "/back.bin";
    compareWithPlainCopy(state, [&back](Fixture &fixture) { fixture.files->readFromRemote("copy.bin", back); });
    if (std::filesystem::file_size(back) != FILE_BYTES) {
        state.SkipWithError("the local copy has another size");
    }
}
BENCHMARK(BM_ReadFromRemote)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(2));

}  // namespace

BENCHMARK_MAIN();
