// End-to-end test cases per second with coverage and profiler on, through
// CTestCase::runTest on the simulated target: a program of 200 functions,
// 1 000 test cases, each calling one function and expecting its coverage and
// its profiler hits (specifications parsed beforehand; the runs that record,
// slow ones, are one per function). The reference is the
// same test cases with the analyzer off (BM_RunTestAnalyzerOff;
// BM_RunTestAnalyzerOnVsOff sets the two against each other by CPU time of
// this thread, run in turns; the simulator starts no threads). Where the
// analyzer's time goes is measured by its parts on the document of the last
// run: the two temporary exports written and read back (BM_ExportAndRead),
// read back alone from their files (BM_ReadExports), and the expected values
// paired with the measured ones in a result (BM_Checks); the rest of the
// difference is configuration and recording.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "analyzers/cprofilercontroller2.h"
#include "analyzers/cprofilerdata2.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cloadercontroller.h"
#include "cputime.h"
#include "execution/ctestcase.h"
#include "results/cprofilertestresult.h"
#include "results/ctestcoverageresult.h"
#include "results/ctestresult.h"
#include "simconnection.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestanalyzercoverage.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestprofilerstatistics.h"
#include "testspec/ctestspecification.h"
#include "shortrun.h"

namespace {

// The exports BM_ExportAndRead and the benchmarks after it read are those
// of the last function's test, the last one run: a short run, which runs
// one round of each, has that function alone.
const int FUNCTIONS = velmbench::fullOrShort(200, 1);
const int TEST_CASES = 1000;
const char PROGRAM_FILE[] = "bench.c";
const char DOCUMENT[] = "bench.trd";
const char COVERAGE_EXPORT[] = "coverageTemporaryExport.xml~";
const char PROFILER_EXPORT[] = "profilerTemporaryExport.xml~";

std::string program()
{
    std::string text = "int total;\n";
    for (int i = 0; i < FUNCTIONS; ++i) {
        const std::string n = std::to_string(i);
        text += "int f" + n + "(int x)\n{\n    if (x > " + n + ")\n        total = x;\n    return x + " + n + ";\n}\n";
    }
    return text + "int main(void)\n{\n    return f0(1);\n}\n";
}

// The simulator with the program downloaded from its file, so that the IDE
// names the default download file the profiler's area names carry. The
// file, the document and the exports lie in the workspace's private folder.
struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("ws.xjrf", program().c_str())
    {
        std::ofstream(folder.file(PROGRAM_FILE)) << program();
        velm::CDebugFacade facade(manager);
        velm::CLoaderController &loader = facade.getLoaderController();
        loader.clearDownloadList(velm::CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(velm::CLoaderController::DLIST_PRIMARY, PROGRAM_FILE, false, "");
        facade.download();
    }
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

// Test case i calls f(i % 200) with a value that takes its branch: all of
// its code runs once.
std::vector<velm::CTestSpecificationSPtr> specifications(bool isAnalyzerOn)
{
    std::vector<velm::CTestSpecificationSPtr> specs;
    for (int i = 0; i < FUNCTIONS; ++i) {
        const std::string f = "f" + std::to_string(i);
        const std::string x = std::to_string(i + 1);
        std::string yaml = "func: [" + f + ", [" + x + "], rv]\nassert: {expressions: [rv == " +
                           std::to_string(2 * i + 1) + "]}\n";
        if (isAnalyzerOn) {
            yaml += std::string("analyzer:\n  runMode: start\n  document: ") + DOCUMENT +
                    "\n  openMode: w\n"
                    "  coverage: {isActive: true, statistics: [{func: " + f + ", code: 100, sourceLines: 100}]}\n"
                    "  profiler: {isActive: true, codeAreas: [{name: " + f + ", hits: [1, 1]}],"
                    " dataAreas: [{name: total, hits: [1, 1]}]}\n";
        }
        specs.push_back(velm::CTestSpecification::parseTestSpec(yaml));
    }
    return specs;
}

void runTests(benchmark::State &state, bool isAnalyzerOn)
{
    Connection &c = connection();
    velm::CTestCase runner(c.manager);
    std::vector<velm::CTestSpecificationSPtr> specs = specifications(isAnalyzerOn);
    velm::StrVector results;
    size_t next = 0;
    for (auto _ : state) {
        runner.runTest(specs[next], results);
        if (runner.getTestResults()->isError()) {
            state.SkipWithError(("test case " + std::to_string(next) + " failed: " +
                                 runner.getTestResults()->toString()).c_str());
            break;
        }
        next = (next + 1) % specs.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RunTestAnalyzerOn(benchmark::State &state)
{
    runTests(state, true);
}
BENCHMARK(BM_RunTestAnalyzerOn)->Iterations(velmbench::rounds(FUNCTIONS))->Unit(benchmark::kMillisecond);

void BM_RunTestAnalyzerOff(benchmark::State &state)
{
    runTests(state, false);
}
BENCHMARK(BM_RunTestAnalyzerOff)->Iterations(velmbench::rounds(TEST_CASES))->Unit(benchmark::kMillisecond);

// One test case with the analyzer and one without, in turns, each the next
// of its list.
void BM_RunTestAnalyzerOnVsOff(benchmark::State &state)
{
    Connection &c = connection();
    velm::CTestCase runnerOn(c.manager);
    velm::CTestCase runnerOff(c.manager);
    std::vector<velm::CTestSpecificationSPtr> specsOn = specifications(true);
    std::vector<velm::CTestSpecificationSPtr> specsOff = specifications(false);
    velm::StrVector results;
    size_t nextOn = 0;
    size_t nextOff = 0;
    std::string failure;
    auto run = [&](velm::CTestCase &runner, std::vector<velm::CTestSpecificationSPtr> &specs, size_t &next) {
        runner.runTest(specs[next], results);
        if (runner.getTestResults()->isError() && failure.empty()) {
            failure = "test case " + std::to_string(next) + " failed: " + runner.getTestResults()->toString();
        }
        next = (next + 1) % specs.size();
    };
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { run(runnerOn, specsOn, nextOn); }, [&] { run(runnerOff, specsOff, nextOff); });
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    velmbench::reportRatio(state, sums, "analyzer_off");
}
BENCHMARK(BM_RunTestAnalyzerOnVsOff)->Iterations(velmbench::rounds(FUNCTIONS))->Unit(benchmark::kMillisecond);

// The temporary exports of the last run's document, written by the IDE and
// read back, as the runner's finish makes them.
void BM_ExportAndRead(benchmark::State &state)
{
    Connection &c = connection();
    auto coverage = std::make_shared<velm::CCoverageController2>(c.manager, DOCUMENT, "u");
    auto profiler = std::make_shared<velm::CProfilerController2>(c.manager, DOCUMENT, "u");
    for (auto _ : state) {
        benchmark::DoNotOptimize(velm::CCoverageData2::createInstance(coverage, COVERAGE_EXPORT, true));
        benchmark::DoNotOptimize(velm::CProfilerData2::createInstance(
            profiler, PROFILER_EXPORT, false, "*", "*", velm::CProfilerExportConfig::EPNameAlways));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExportAndRead)->Iterations(velmbench::rounds(FUNCTIONS))->Unit(benchmark::kMillisecond);

void BM_ReadExports(benchmark::State &state)
{
    const std::string folder = connection().folder.path() + "/";
    for (auto _ : state) {
        benchmark::DoNotOptimize(velm::CCoverageData2::createInstance(folder + COVERAGE_EXPORT, true));
        benchmark::DoNotOptimize(velm::CProfilerData2::createInstance(folder + PROFILER_EXPORT));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadExports)->Iterations(velmbench::rounds(TEST_CASES))->Unit(benchmark::kMillisecond);

// The expected values of one test paired with the measured ones and judged
// by a result, from exports already read.
void BM_Checks(benchmark::State &state)
{
    const std::string folder = connection().folder.path() + "/";
    const velm::CCoverageData2SPtr coverageData = velm::CCoverageData2::createInstance(folder + COVERAGE_EXPORT, true);
    const velm::CProfilerData2SPtr profilerData = velm::CProfilerData2::createInstance(folder + PROFILER_EXPORT);
    const velm::CTestSpecificationSPtr spec = specifications(true).back();
    const velm::CTestAnalyzerSPtr analyzer = spec->getAnalyzer(true);
    const std::string file = std::string(",,") + PROGRAM_FILE;
    for (auto _ : state) {
        auto result = std::make_shared<velm::CTestResult>(spec);
        velm::StrCoverageTestResultsMap coverage;
        for (velm::CTestBaseSPtr each : *analyzer->getCoverage(true)->getStatisticsList(true)) {
            auto expected = velm::CTestCoverageStatistics::cast(each);
            auto pair = std::make_shared<velm::CTestCoverageResult>(result);
            pair->getExpectedCoverage(false)->assign(expected);
            const velm::CCoverageStatistic2SPtr measured =
                coverageData->getStatistic(velm::CCoverageStatistic2::EFunction, expected->getFunctionName());
            if (measured) {
                pair->setMeasuredResults(*measured);
            }
            coverage[expected->getFunctionName()] = pair;
        }
        velm::StrProfilerTestResultsMap code;
        velm::StrProfilerTestResultsMap data;
        const velm::CTestAnalyzerProfilerSPtr profiler = analyzer->getProfiler(true);
        for (velm::CTestBaseSPtr each : *profiler->getCodeAreas(true)) {
            auto area = velm::CTestProfilerStatistics::cast(each);
            const std::string name = area->getAreaName() + file;
            code[name] = std::make_shared<velm::CProfilerTestResult>(
                area, profilerData->getStatistics(velm::CProfilerArea2::EFunctions, name), true);
        }
        for (velm::CTestBaseSPtr each : *profiler->getDataAreas(true)) {
            auto area = velm::CTestProfilerStatistics::cast(each);
            const std::string name = area->getAreaName() + file;
            data[name] = std::make_shared<velm::CProfilerTestResult>(
                area, profilerData->getStatistics(velm::CProfilerArea2::EVariables, name), true);
        }
        result->setAnalyzerResults(DOCUMENT, "", "", "", coverage, code, data);
        benchmark::DoNotOptimize(result->isError());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Checks)->Iterations(velmbench::rounds(TEST_CASES))->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
