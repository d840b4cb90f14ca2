// Writing speed of test reports: 5 000 passing results with 10 profiler code
// areas each, written by the bench's report writers as XML, YAML and CSV,
// with and without the test specification in every result. All times are
// CPU time of the measuring thread. "report_seconds" is the CPU time of one
// report (goal: under 3 s for the 5 000 tests). The reference is the written
// form of the same results: every result serialized into one file through
// an emitter of the same kind, without report configuration, statistics,
// temporary file and rename, written in turns with the report; the counter
// "vs_results" is the report's time divided by the reference's (goal: 1.25
// or less), beside "cpu_ms" and "results_cpu_ms" per round. For CSV
// "peak_to_output" is the peak of the bytes allocated while the report is
// written divided by the bytes of its three files (goal: 3 or less), and the
// XML report of the same results is written in the same rounds: "vs_xml_report"
// is the CSV report's time divided by the XML report's (goal: 1.5 or less),
// beside "xml_report_cpu_ms".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "cputime.h"
#include "profilerareas.h"
#include "results/ctestbench.h"
#include "results/ctestreportcontainer.h"
#include "results/ctestresult.h"
#include "shortrun.h"
#include "yaml/cfilestream.h"
#include "yaml/emitterfactory.h"

using namespace velm;

namespace {

const int NUM_RESULTS = velmbench::fullOrShort(5000, 20);
const int NUM_AREAS = 10;
// Results share their profiler parts in sets, as results of one run share
// the objects the analyzer finalisation made.
const int NUM_PART_SETS = 50;

const char *const SPEC = "func: [compute, [1, 2], rv]\ndesc: benchmark case\ntags: [bench]\n"
                         "assert:\n  expressions: [rv == 3]\n"
                         "analyzer:\n  runMode: start\n  document: run.trd\n"
                         "  profiler: {isActive: true}\n";

StrProfilerTestResultsMap makeAreas(int set)
{
    StrProfilerTestResultsMap areas;
    addBenchProfilerAreas(areas, set, NUM_AREAS);
    return areas;
}

struct SInput {
    std::vector<CTestSpecificationSPtr> specs;
    TestResultsVector results;
    CTestReportContainerSPtr container = std::make_shared<CTestReportContainer>();
};

const SInput &input()
{
    static SInput all = [] {
        SInput made;
        std::vector<StrProfilerTestResultsMap> sets;
        for (int s = 0; s < NUM_PART_SETS; ++s)
            sets.push_back(makeAreas(s));
        for (int r = 0; r < NUM_RESULTS; ++r) {
            CTestSpecificationSPtr spec =
                CTestSpecification::parseTestSpec("id: test_" + std::to_string(r) + "\n" + SPEC);
            auto result = std::make_shared<CTestResult>(spec);
            auto expr = std::make_shared<CTestExprResult>();
            expr->setExpression("rv == 3");
            expr->addSubexpression("rv", "3");
            expr->setError(false);
            result->addExprResult(CTestResult::E_SECTION_ASSERT, expr);
            result->setAnalyzerResults("run.trd", "", "", "prof.xml", StrCoverageTestResultsMap(),
                                       sets[static_cast<size_t>(r % NUM_PART_SETS)],
                                       StrProfilerTestResultsMap());
            made.specs.push_back(spec);
            made.results.push_back(result);
            made.container->putTestResult(spec, result);
        }
        return made;
    }();
    return all;
}

std::string folder()
{
    static const std::string path = [] {
        // A memory file system where there is one, so that the disk's
        // write-back does not time the writers.
        char pattern[] = "/dev/shm/velm_report_bench_XXXXXX";
        char fallback[] = "/tmp/velm_report_bench_XXXXXX";
        const char *made = ::access("/dev/shm", W_OK) == 0 ? ::mkdtemp(pattern) : ::mkdtemp(fallback);
        if (made == nullptr)
            throw std::runtime_error("no private folder for the reports");
        return std::string(made);
    }();
    return path;
}

CTestReportConfigSPtr reportConfig(CTestReportConfig::EOutputFormat format, bool isIncludeTestSpec)
{
    auto config = std::make_shared<CTestReportConfig>();
    config->setYspecFileName(folder() + "/tests.yaml");
    config->setOutputFormat(format);
    config->setFileName("report");
    config->setXsltForFullReport(DEFAULT_XSLT_NAME);
    config->setCsvSeparator(",");
    config->setCsvHeaderLine(true);
    config->setIncludeTestSpec(isIncludeTestSpec);
    return config;
}

IEmitterSPtr emitterOf(CTestReportConfig::EOutputFormat format, IStreamSPtr &stream)
{
    switch (format) {
    case CTestReportConfig::FMT_XML:
        return EmitterFactory::createXMLEmitter(stream);
    case CTestReportConfig::FMT_CSV:
        return EmitterFactory::createCSVEmitter(stream, ",", true);
    default:
        return EmitterFactory::createYamlEmitter(stream);
    }
}

// The written forms of the results alone, into one file.
void writeResults(CTestReportConfig::EOutputFormat format, const CTestReportConfigSPtr &config)
{
    IStreamSPtr stream = std::make_shared<CFileStream>(folder() + "/results");
    IEmitterSPtr emitter = emitterOf(format, stream);
    emitter->startStream();
    for (const CTestResultSPtr &result : input().results) {
        emitter->startDocument(false);
        result->serialize(emitter, config);
        emitter->endDocument(false);
    }
    emitter->endStream();
    stream->close();
}

size_t reportBytes()
{
    size_t bytes = 0;
    for (const char *name : {"/report", "/report-config", "/report-statistics"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(folder() + name, error);
        if (!error)
            bytes += static_cast<size_t>(size);
    }
    return bytes;
}

const double REPORT_SECONDS_GOAL = 3;
const double VS_RESULTS_GOAL = 1.25;
const double PEAK_TO_OUTPUT_GOAL = 3;
const double VS_XML_REPORT_GOAL = 1.5;

void report(benchmark::State &state, CTestReportConfig::EOutputFormat format)
{
    const bool isIncludeTestSpec = state.range(0) != 0;
    input();
    CTestReportConfigSPtr config = reportConfig(format, isIncludeTestSpec);
    size_t peak = 0;
    auto writeReport = [&] {
        const size_t base = g_inUse.load();
        g_peak = base;
        CTestBench::saveTestResults(input().container, config);
        peak = std::max(peak, g_peak.load() - base);
    };
    auto writeReference = [&] { writeResults(format, config); };
    velmbench::SCpuRatio sums;
    if (format == CTestReportConfig::FMT_CSV) {
        CTestReportConfigSPtr xmlConfig =
            reportConfig(CTestReportConfig::FMT_XML, isIncludeTestSpec);
        xmlConfig->setFileName("xml-report");
        const auto both = velmbench::interleaved(state, writeReport, writeReference, [&] {
            CTestBench::saveTestResults(input().container, xmlConfig);
        });
        sums = both.first;
        velmbench::reportRatio(state, both.second, "xml_report", VS_XML_REPORT_GOAL);
    } else {
        sums = velmbench::interleaved(state, writeReport, writeReference);
    }
    const size_t bytes = reportBytes();
    state.SetItemsProcessed(state.iterations() * NUM_RESULTS);
    state.SetBytesProcessed(static_cast<int64_t>(bytes * static_cast<size_t>(state.iterations())));
    velmbench::reportRatio(state, sums, "results", VS_RESULTS_GOAL);
    if (sums.rounds > 0)
        velmbench::reportGoal(state, "report_seconds", sums.measured / sums.rounds,
                              REPORT_SECONDS_GOAL);
    if (format == CTestReportConfig::FMT_CSV)
        velmbench::reportGoal(state, "peak_to_output",
                              static_cast<double>(peak) / static_cast<double>(bytes),
                              PEAK_TO_OUTPUT_GOAL);
    for (const char *name :
         {"/report", "/report-config", "/report-statistics", "/results", "/xml-report"})
        std::remove((folder() + name).c_str());
}

void BM_ReportXML(benchmark::State &state) { report(state, CTestReportConfig::FMT_XML); }
void BM_ReportYAML(benchmark::State &state) { report(state, CTestReportConfig::FMT_YAML); }
void BM_ReportCSV(benchmark::State &state) { report(state, CTestReportConfig::FMT_CSV); }

// The argument is isIncludeTestSpec. A round writes the report and the
// reference once each (for CSV also the XML report); few rounds keep the
// program's run time short, but the CSV's three take turns at being first,
// the one that pays for the memory the process has not touched yet.
BENCHMARK(BM_ReportXML)->Arg(0)->Arg(1)->Iterations(velmbench::rounds(2))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportYAML)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportCSV)->Arg(0)->Arg(1)->Iterations(velmbench::rounds(3))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::rmdir(folder().c_str());
    return 0;
}
