// Writing speed of test results: 5 000 passing results, each with 10
// profiler code areas, 20 coverage functions, 5 stub hits and 5 assertions,
// written in the full report form and in the errors-only form, as YAML and
// as XML, each into a string stream of its own. All times are CPU time of
// the measuring thread, including freeing the streams and emitters.
// The full form reports "results_per_second" (goal: at least 2 000 for each
// writer). An errors-only run writes the errors-only and the full form of
// the same emitter in turns and reports "full_to_errors_only", the full
// form's time divided by its own (goal: 10 or more).
// items_per_second counts results, bytes_per_second the text written.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cputime.h"
#include "profilerareas.h"
#include "results/ctestresult.h"
#include "shortrun.h"
#include "yaml/cstringstream.h"
#include "yaml/cyamlemitter.h"
#include "yaml/emitterfactory.h"

using namespace velm;

namespace {

const int NUM_RESULTS = velmbench::fullOrShort(5000, 20);
const int NUM_AREAS = 10;
const int NUM_FUNCTIONS = 20;
const int NUM_STUB_HITS = 5;
const int NUM_ASSERTS = 5;
// Results share their analyzer parts in groups, as results of one run share
// the objects the analyzer finalisation made; this keeps the input in memory
// without changing what is written.
const int NUM_PART_SETS = 50;

const char *const SPEC =
    "id: bench\nfunc: [compute, [1, 2], rv]\ndesc: benchmark case\ntags: [bench]\n"
    "analyzer:\n  runMode: start\n  document: run.trd\n"
    "  coverage: {isActive: true}\n  profiler: {isActive: true}\n";

struct SParts {
    StrCoverageTestResultsMap coverage;
    StrProfilerTestResultsMap code;
};

SParts makeParts(int set)
{
    SParts parts;
    for (int f = 0; f < NUM_FUNCTIONS; ++f) {
        const std::string name = "func_" + std::to_string(set) + "_" + std::to_string(f);
        auto result = std::make_shared<CTestCoverageResult>();
        result->setMeasured(CTestCoverageResult::E_SECTION_BYTES_ALL, 100 + f);
        result->setMeasured(CTestCoverageResult::E_SECTION_LINES_ALL, 20 + f);
        result->setMeasured(CTestCoverageResult::E_SECTION_CONDITIONS_ALL, 8);
        result->getExpectedCoverage(false)->setFunctionName(name);
        result->getExpectedCoverage(false)->setCodeExecuted("50");
        result->getMeasuredCoverage(false)->setFunctionName(name);
        result->getMeasuredCoverage(false)->setCodeExecuted("90");
        result->getMeasuredCoverage(false)->setSourceLinesExecuted("85");
        parts.coverage[name] = result;
    }
    addBenchProfilerAreas(parts.code, set, NUM_AREAS);
    return parts;
}

const TestResultsVector &results()
{
    static TestResultsVector all = [] {
        TestResultsVector made;
        std::vector<SParts> sets;
        for (int s = 0; s < NUM_PART_SETS; ++s)
            sets.push_back(makeParts(s));
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(SPEC);
        for (int r = 0; r < NUM_RESULTS; ++r) {
            auto result = std::make_shared<CTestResult>(spec);
            for (int a = 0; a < NUM_ASSERTS; ++a) {
                auto expr = std::make_shared<CTestExprResult>();
                expr->setExpression("rv > " + std::to_string(a));
                expr->addSubexpression("rv", "10");
                expr->setError(false);
                result->addExprResult(CTestResult::E_SECTION_ASSERT, expr);
            }
            for (int h = 0; h < NUM_STUB_HITS; ++h) {
                auto hit = std::make_shared<CTestPointResult>();
                hit->setId("stub_" + std::to_string(h));
                hit->setHitNoAndStepIdx(h, 0);
                hit->getLogResult(false)->add("x", std::to_string(h), CLogResult::E_SECTION_AFTER_ASSIGN);
                result->addStubResult(hit);
            }
            const SParts &parts = sets[static_cast<size_t>(r % NUM_PART_SETS)];
            result->setAnalyzerResults("run.trd", "", "cov.xml", "prof.xml", parts.coverage,
                                       parts.code, StrProfilerTestResultsMap());
            made.push_back(result);
        }
        return made;
    }();
    return all;
}

enum EForm { FULL, ERRORS_ONLY };
enum EFormat { YAML, XML };

// Each result into a string stream of its own, as one document.
size_t writeAll(EForm form, EFormat format)
{
    size_t bytes = 0;
    for (const CTestResultSPtr &result : results()) {
        auto stream = std::make_shared<CStringStream>();
        IStreamSPtr sink = stream;
        IEmitterSPtr emitter = format == YAML ? EmitterFactory::createYamlEmitter(sink)
                                              : IEmitterSPtr(EmitterFactory::createXMLEmitter(sink));
        emitter->startStream();
        emitter->startDocument(true);
        if (form == FULL)
            result->serialize(emitter, CTestReportConfigSPtr());
        else
            result->serializeErrorsOnly(emitter, CTestReportConfigSPtr());
        emitter->endDocument(true);
        emitter->endStream();
        bytes += stream->getString().size();
    }
    return bytes;
}

const double RESULTS_PER_SECOND_GOAL = 2000;
const double FULL_TO_ERRORS_ONLY_GOAL = 10;

void writeFull(benchmark::State &state, EFormat format)
{
    results();
    size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state)
        seconds += velmbench::cpuSecondsOf([&] { bytes += writeAll(FULL, format); });
    state.SetItemsProcessed(state.iterations() * NUM_RESULTS);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (seconds > 0)
        velmbench::reportGoal(state, "results_per_second",
                              static_cast<double>(state.iterations() * NUM_RESULTS) / seconds,
                              RESULTS_PER_SECOND_GOAL, false);
}

void writeErrorsOnly(benchmark::State &state, EFormat format)
{
    results();
    size_t bytes = 0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { bytes += writeAll(ERRORS_ONLY, format); },
        [&] { benchmark::DoNotOptimize(writeAll(FULL, format)); });
    // The time columns cover both forms; the rate is the errors-only form's.
    if (sums.measured > 0) {
        state.counters["results_per_second"] = NUM_RESULTS * sums.rounds / sums.measured;
        state.counters["bytes_written"] = static_cast<double>(bytes) / sums.rounds;
    }
    if (sums.measured > 0)
        velmbench::reportGoal(state, "full_to_errors_only", sums.reference / sums.measured,
                              FULL_TO_ERRORS_ONLY_GOAL, false);
}

void BM_FullYAML(benchmark::State &state) { writeFull(state, YAML); }
void BM_ErrorsOnlyYAML(benchmark::State &state) { writeErrorsOnly(state, YAML); }
void BM_FullXML(benchmark::State &state) { writeFull(state, XML); }
void BM_ErrorsOnlyXML(benchmark::State &state) { writeErrorsOnly(state, XML); }

// A round writes all 5 000 results (an errors-only round the full form
// too); one round keeps the program's run time short.
BENCHMARK(BM_FullYAML)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorsOnlyYAML)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullXML)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorsOnlyXML)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
