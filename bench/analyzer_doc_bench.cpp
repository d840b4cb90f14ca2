// Document calls per second through the SDK (CAnalyzerDocController on a
// connection to the simulated IDE beside the program), with the recorder
// off (argument 0) and on (argument 1): the status query of an idle
// document and start/stop pairs of its recording. Input: one analyzer
// document with its one trigger. The reference is an integer option read of
// the same document's option tree (its active trigger) through the
// document's IDE controller: a status query should cost at most 1.5 times
// that read with the recorder off.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "analyzers/canalyzerdoccontroller.h"
#include "core/connectionmgr.h"
#include "cputime.h"
#include "runfolder.h"

namespace {

std::string binFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

std::string scriptPath()
{
    return velmbench::runFile("doc_bench.py");
}

// One connection and one open document for every benchmark, with or
// without a recorder.
struct Document {
    Document(bool isRecording)
    {
        manager = std::make_shared<velm::ConnectionMgr>(binFolder());
        manager->connectMRU("", "", "", false);
        if (isRecording) {
            manager->initLogger("bench", scriptPath(), velm::CLogger::PYTHON);
        }
        doc = std::make_shared<velm::CAnalyzerDocController>(manager, velm::CAnalyzerDocController::ANALYZER,
                                                             "bench.trd", "w");
    }
    ~Document()
    {
        doc->closeDiscard();
        doc.reset();
        manager->disconnect();
        std::filesystem::remove(scriptPath());
    }
    velm::ConnectionMgrSPtr manager;
    velm::CAnalyzerDocControllerSPtr doc;
};

const char *recorderLabel(const benchmark::State &state)
{
    return state.range(0) != 0 ? "recorder on" : "recorder off";
}

void BM_GetStatusIdle(benchmark::State &state)
{
    Document document(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.doc->getStatus());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(recorderLabel(state));
}
BENCHMARK(BM_GetStatusIdle)->Arg(0)->Arg(1);

void BM_StartStopPair(benchmark::State &state)
{
    Document document(state.range(0) != 0);
    for (auto _ : state) {
        document.doc->start();
        document.doc->stop();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(recorderLabel(state));
}
BENCHMARK(BM_StartStopPair)->Arg(0)->Arg(1);

void BM_ReadDocumentIntegerOption(benchmark::State &state)
{
    Document document(state.range(0) != 0);
    const std::string url = document.doc->getDocumentOptionURL("Trigger.Active");
    velm::CIDEController &ide = document.doc->getIDEController();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ide.getOptionInt(url));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(recorderLabel(state));
}
BENCHMARK(BM_ReadDocumentIntegerOption)->Arg(0)->Arg(1);

const int BATCH = 1000;

void BM_StatusVsOptionRead(benchmark::State &state)
{
    Document document(state.range(0) != 0);
    const std::string url = document.doc->getDocumentOptionURL("Trigger.Active");
    velm::CIDEController &ide = document.doc->getIDEController();
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (int i = 0; i < BATCH; ++i)
                benchmark::DoNotOptimize(document.doc->getStatus());
        },
        [&] {
            for (int i = 0; i < BATCH; ++i)
                benchmark::DoNotOptimize(ide.getOptionInt(url));
        });
    if (state.range(0) == 0) {
        velmbench::reportRatio(state, sums, "option_read", 1.5);
    } else {
        velmbench::reportRatio(state, sums, "option_read");
    }
    state.counters["calls_per_round"] = BATCH;
    state.SetLabel(recorderLabel(state));
}
BENCHMARK(BM_StatusVsOptionRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
