// A project build of a generated 10 000-line C program through the project
// controller, against a download of the same source through the loader
// controller (the reference; goal: build / download at most 1.2, by CPU
// time of this thread, the two run in turns). Both compile the whole program
// in the simulated IDE; the download also loads it. A failure of the IDE
// ends the benchmark with its message instead of the program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "controllers/cloadercontroller.h"
#include "controllers/cprojectcontroller.h"
#include "cputime.h"
#include "simconnection.h"
#include "shortrun.h"

namespace {

const int LINES = velmbench::fullOrShort(10000, 500);
constexpr int LINES_PER_FUNCTION = 10;

// Functions of ten lines (a loop, a condition, array and 64-bit arithmetic,
// a call of the previous function) until the text has LINES lines.
std::string generatedSource()
{
    std::string text = "int table[64];\nlong long total;\n";
    int lines = 2;
    int n = 0;
    while (lines + LINES_PER_FUNCTION <= LINES - 4) {
        const std::string f = std::to_string(n);
        text += "int f" + f + "(int x)\n"
                "{\n"
                "    int i, acc = x;\n"
                "    for (i = 0; i < 4; i++) {\n"
                "        acc += table[(x + i) & 63] * " + f + ";\n"
                "    }\n"
                "    if (acc > 1000) acc -= x;\n"
                "    total += (long long)acc" + (n == 0 ? std::string() : " + f" + std::to_string(n - 1) + "(x - 1)") + ";\n"
                "    return acc;\n"
                "}\n";
        lines += LINES_PER_FUNCTION;
        ++n;
    }
    text += "int main(void)\n{\n    return f" + std::to_string(n - 1) + "(1) & 0;\n}\n";
    return text;
}

// One IDE whose primary download list names the generated source alone
// (the connection's own program has no file to build from), in the
// workspace's private folder.
struct Project {
    Project() : connection("project_bench.xjrf", "int main(void) { return 0; }")
    {
        std::ofstream(sourcePath()) << generatedSource();
        velm::CLoaderController loader(connection.manager);
        loader.clearDownloadList(velm::CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(velm::CLoaderController::DLIST_PRIMARY, sourcePath(), true, "");
        controller = std::make_shared<velm::CProjectController>(connection.manager);
    }

    std::string sourcePath() const { return connection.folder.file("project_bench.c"); }

    velm_bench::SimConnection connection;
    std::shared_ptr<velm::CProjectController> controller;
};

// The shared project, or null with the benchmark ended by the reason.
Project *project(benchmark::State &state)
{
    try {
        static Project shared;
        return &shared;
    } catch (const std::exception &e) {
        state.SkipWithError((std::string("no project: ") + e.what()).c_str());
        return nullptr;
    }
}

// The build's own verdict; an empty text when it found no error.
std::string buildErrors(Project &shared)
{
    const DWORD errors = shared.controller->getStatus().getNumErrors();
    return errors == 0 ? std::string()
                       : "the project build reports " + std::to_string(errors) + " errors";
}

void BM_ProjectBuildTenThousandLines(benchmark::State &state)
{
    Project *shared = project(state);
    if (shared == nullptr)
        return;
    try {
        for (auto _ : state) {
            shared->controller->build();
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    const std::string errors = buildErrors(*shared);
    if (!errors.empty()) {
        state.SkipWithError(errors.c_str());
        return;
    }
    state.counters["lines"] = LINES;
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_ProjectBuildTenThousandLines)->Unit(benchmark::kMillisecond);

// Reference: a download of the same source.
void BM_DownloadTenThousandLines(benchmark::State &state)
{
    Project *shared = project(state);
    if (shared == nullptr)
        return;
    try {
        velm::CLoaderController loader(shared->connection.manager);
        for (auto _ : state) {
            loader.download();
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["lines"] = LINES;
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_DownloadTenThousandLines)->Unit(benchmark::kMillisecond);

// Build and download in turns; the simulator starts no threads, so the
// calling thread's CPU time holds all of both.
void BM_BuildToDownloadRatio(benchmark::State &state)
{
    Project *shared = project(state);
    if (shared == nullptr)
        return;
    velmbench::SCpuRatio sums;
    try {
        velm::CLoaderController loader(shared->connection.manager);
        sums = velmbench::interleaved(
            state, [&] { shared->controller->build(); }, [&] { loader.download(); });
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    const std::string errors = buildErrors(*shared);
    if (!errors.empty()) {
        state.SkipWithError(errors.c_str());
        return;
    }
    velmbench::reportRatio(state, sums, "download", 1.2);
}
BENCHMARK(BM_BuildToDownloadRatio)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(20));

}  // namespace

BENCHMARK_MAIN();
