// A project build of a generated 10 000-line C program through the project
// controller, against a download of the same source through the loader
// controller (the reference; goal: build / download at most 1.2). Both
// compile the whole program in the simulated IDE; the download also loads it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "controllers/cloadercontroller.h"
#include "controllers/cprojectcontroller.h"
#include "simconnection.h"

namespace {

constexpr int LINES = 10000;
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

// One IDE whose primary download list names the generated source.
struct Project {
    Project() : connection(workspace().c_str(), "int main(void) { return 0; }")
    {
        std::ofstream(sourcePath()) << generatedSource();
        velm::CLoaderController loader(connection.manager);
        loader.addToDownloadList(velm::CLoaderController::DLIST_PRIMARY, sourcePath(), true, "");
        controller = std::make_shared<velm::CProjectController>(connection.manager);
    }
    ~Project() { std::remove(sourcePath().c_str()); }

    static std::string workspace() { return "/tmp/velm_project_bench_" + std::to_string(::getpid()) + ".xjrf"; }
    static std::string sourcePath() { return "/tmp/velm_project_bench_" + std::to_string(::getpid()) + ".c"; }

    velm_bench::SimConnection connection;
    std::shared_ptr<velm::CProjectController> controller;
};

Project &project()
{
    static Project shared;
    return shared;
}

double secondsOf(const std::function<void()> &call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ProjectBuildTenThousandLines(benchmark::State &state)
{
    Project &shared = project();
    for (auto _ : state) {
        shared.controller->build();
    }
    if (shared.controller->getStatus().getNumErrors() != 0) {
        state.SkipWithError("the generated program does not compile");
    }
    state.counters["lines"] = LINES;
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_ProjectBuildTenThousandLines)->Unit(benchmark::kMillisecond);

// Reference: a download of the same source.
void BM_DownloadTenThousandLines(benchmark::State &state)
{
    velm::CLoaderController loader(project().connection.manager);
    for (auto _ : state) {
        loader.download();
    }
    state.counters["lines"] = LINES;
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_DownloadTenThousandLines)->Unit(benchmark::kMillisecond);

// Build and download in turns, so that both see the same machine; the
// iteration time is the build's and the counter the ratio of the sums.
void BM_BuildToDownloadRatio(benchmark::State &state)
{
    Project &shared = project();
    velm::CLoaderController loader(shared.connection.manager);
    double buildSeconds = 0;
    double downloadSeconds = 0;
    for (auto _ : state) {
        const double build = secondsOf([&] { shared.controller->build(); });
        downloadSeconds += secondsOf([&] { loader.download(); });
        buildSeconds += build;
        state.SetIterationTime(build);
    }
    state.counters["build_per_download"] = downloadSeconds > 0 ? buildSeconds / downloadSeconds : 0;
}
BENCHMARK(BM_BuildToDownloadRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
