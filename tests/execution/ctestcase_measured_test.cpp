// The measured analyzer values of a run: coverage per expected function,
// profiler statistics per code, data and state-variable area, the result
// objects and file names handed to the test result, and the diagram files.
// The private steps are driven with data read from small export fixtures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ctestcase_analyzeraccess.h"
#include "ctestcase_runfixture.h"
#include "controllers/cloadercontroller.h"
#include "results/cprofilertestresult.h"
#include "results/ctestcoverageresult.h"
#include "testspec/ctestcoveragestatistics.h"

namespace velm {
namespace test {
namespace ctestcase_measured_test {

typedef CTestCaseAnalyzerAccess Access;

std::string exportFixture(const std::string &name)
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/execution/" + name;
}

const char *const UNRECORDED_AREA =
    "Area with the given name not found in recorded data! Make sure it is properly spelled and that it "
    "produces at least one event during recording (function is called or variable changes value).";

class MeasuredValuesTest : public RunnerFixture {
protected:
    // Makes yaml the runner's specification with a fresh result, as the
    // run's initialisation leaves them for finalize.
    CTestSpecificationSPtr prepare(const std::string &yaml, const std::string &downloadFile = "app.elf")
    {
        CTestSpecificationSPtr testSpec = spec(yaml);
        Access::testSpec(*m_runner) = testSpec;
        Access::testResult(*m_runner) = std::make_shared<CTestResult>(testSpec);
        Access::defaultDownloadFile(*m_runner) = downloadFile;
        return testSpec;
    }

    static CCoverageData2SPtr coverageData()
    {
        return CCoverageData2::createInstance(exportFixture("measured_coverage.xml"), true);
    }
    static CProfilerData2SPtr profilerData()
    {
        return CProfilerData2::createInstance(exportFixture("measured_profiler.xml"));
    }

    // Reads both fixtures for the runner's specification and builds the
    // result objects.
    void measure(bool isRecording = true)
    {
        Access::readAnalyzerResults(*m_runner, Access::testSpec(*m_runner), isRecording, coverageData(),
                                    profilerData());
        Access::addAnalyzerResults(*m_runner);
    }

    CTestResultSPtr result() { return Access::testResult(*m_runner); }

    static std::string profilerSpec(const std::string &codeAreas, const std::string &dataAreas)
    {
        return "func: [helper, [4], rv]\n"
               "analyzer:\n  runMode: start\n  document: run.trd\n"
               "  profiler:\n    isActive: true\n    codeAreas: " +
               codeAreas + "\n    dataAreas: " + dataAreas + "\n";
    }

    static std::string coverageSpec(const std::string &statistics)
    {
        return "func: [helper, [4], rv]\n"
               "analyzer:\n  runMode: start\n  document: run.trd\n"
               "  coverage:\n    isActive: true\n    statistics: " +
               statistics + "\n";
    }
};

// Each expected function is looked up as written; a name qualified with the
// default download file is looked up again without the qualifier and kept
// under the name as written.
TEST_F(MeasuredValuesTest, CoverageIsFoundPerFunctionAsWritten)
{
    struct SCase {
        const char *name;
        int bytesAll;  // -1: not measured
    };
    const SCase cases[] = {
        {"add", 20},             {"add,,app.elf", 20},    {"scale,,app.elf", 30}, {"scale", -1},
        {"reset,,lib.elf", 8},   {"reset", -1},           {"add,,lib.elf", -1},   {"missing", -1},
    };
    std::string statistics = "[";
    for (const SCase &c : cases) {
        statistics += std::string("{func: '") + c.name + "', code: 100}, ";
    }
    prepare(coverageSpec(statistics + "]"));
    measure();

    const std::map<std::string, CCoverageStatistic2SPtr> &measured = Access::coverageResults(*m_runner);
    StrCoverageTestResultsMap results;
    result()->getCoverageResults(results);
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), results.size());
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = measured.find(c.name);
        ASSERT_EQ(c.bytesAll >= 0, found != measured.end());
        ASSERT_EQ(1u, results.count(c.name));
        CTestCoverageResultSPtr coverage = results[c.name];
        EXPECT_EQ(c.name, coverage->getExpectedCoverage(true)->getFunctionName());
        EXPECT_EQ("100", coverage->getExpectedCoverage(true)->getBytesExecutedText());
        if (c.bytesAll >= 0) {
            EXPECT_EQ(c.bytesAll, found->second->getBytesAll());
            EXPECT_EQ(c.bytesAll, coverage->getMeasured(CTestCoverageResult::E_SECTION_BYTES_ALL));
        } else {
            EXPECT_EQ(0, coverage->getMeasured(CTestCoverageResult::E_SECTION_BYTES_ALL));
            EXPECT_TRUE(coverage->getMeasuredCoverage(true)->getBytesExecutedText().empty());
        }
    }
    // add runs half of its bytes, scale all of them.
    EXPECT_TRUE(results["add"]->isBytesExecutedError());
    EXPECT_FALSE(results["scale,,app.elf"]->isBytesExecutedError());
    EXPECT_TRUE(result()->isCodeCoverageError());
}

TEST_F(MeasuredValuesTest, TwoExpectationsOfOneFunctionGiveOneResultTheLaterOne)
{
    prepare(coverageSpec("[{func: add, code: 10}, {func: add, code: 40}]"));
    measure();
    StrCoverageTestResultsMap results;
    result()->getCoverageResults(results);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ("40", results["add"]->getExpectedCoverage(true)->getBytesExecutedText());
    EXPECT_FALSE(result()->isCodeCoverageError());
}

// Every code area gets a measured entry: the recording's Neutral statistics,
// or empty statistics for a function that did not run there.
TEST_F(MeasuredValuesTest, ProfilerCodeAreasTakeNeutralStatisticsOrEmptyOnes)
{
    struct SCase {
        const char *key;
        uint32_t hits;
        areaHandle_t handle;
    };
    const SCase cases[] = {
        {"add,,app.elf", 5, 0x10},   // recorded
        {"idle,,app.elf", 0, 0},     // an area without statistics
        {"task,,app.elf", 0, 0},     // statistics in another context only
        {"absent,,app.elf", 0, 0},   // no such area
        {"init,,boot.elf", 1, 0x13}, // qualified already: kept as written
    };
    prepare(profilerSpec("[{name: add}, {name: idle}, {name: task}, {name: absent}, {name: 'init,,boot.elf'}]",
                         "[]"));
    measure();

    const std::map<std::string, CProfilerStatistics2> &measured = Access::profilerCodeResults(*m_runner);
    StrProfilerTestResultsMap results;
    result()->getProfilerCodeResults(results);
    EXPECT_EQ(5u, measured.size());
    EXPECT_EQ(5u, results.size());
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(1u, measured.count(c.key));
        EXPECT_EQ(c.hits, measured.at(c.key).getNumHits());
        EXPECT_EQ(c.handle, measured.at(c.key).getHandle());
        ASSERT_EQ(1u, results.count(c.key));
        EXPECT_TRUE(results[c.key]->isResultSet());
        EXPECT_EQ(c.hits, results[c.key]->getMeasuredResult().getNumHits());
    }
    EXPECT_FALSE(result()->isProfilerCodeError());
}

// Data areas: a variable by its name, a state variable by name, "%" and the
// value as written; a state value the recording never reached (or no state
// can hold) has no measured entry, and its result has empty statistics.
TEST_F(MeasuredValuesTest, ProfilerDataAreasAreKeyedByVariableAndStateValue)
{
    struct SCase {
        const char *value;  // empty: the variable itself
        const char *key;
        int hits;  // -1: no measured entry
    };
    const SCase cases[] = {
        {"", "counter,,app.elf", 6},
        {"3", "mode,,app.elf%3", 2},
        {"4", "mode,,app.elf%4", 1},
        {"0x10", "mode,,app.elf%0x10", 7},
        {"RUNNING", "mode,,app.elf%RUNNING", 2},
        {"-1", "mode,,app.elf%-1", 4},           // a negative value as its 32 bits
        {"2", "mode,,app.elf%2", -1},            // a state without statistics
        {"5", "mode,,app.elf%5", -1},            // no such state
        {"0x100000003", "mode,,app.elf%0x100000003", -1},  // wider than any state
    };
    std::string areas = "[";
    for (const SCase &c : cases) {
        areas += *c.value == '\0' ? std::string("{name: counter}, ")
                                  : std::string("{name: mode, value: '") + c.value + "'}, ";
    }
    prepare(profilerSpec("[]", areas + "]"));
    measure();

    const std::map<std::string, CProfilerStatistics2> &measured = Access::profilerDataResults(*m_runner);
    StrProfilerTestResultsMap results;
    result()->getProfilerDataResults(results);
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), results.size());
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(c.hits >= 0, measured.count(c.key) == 1);
        if (c.hits >= 0) {
            EXPECT_EQ(static_cast<uint32_t>(c.hits), measured.at(c.key).getNumHits());
        }
        ASSERT_EQ(1u, results.count(c.key));
        EXPECT_TRUE(results[c.key]->isResultSet());
        EXPECT_EQ(static_cast<uint32_t>(c.hits < 0 ? 0 : c.hits), results[c.key]->getMeasuredResult().getNumHits());
        EXPECT_EQ(std::string(c.value), results[c.key]->getExpectedResult()->getAreaValue());
    }
    EXPECT_FALSE(result()->isProfilerDataError());
}

TEST_F(MeasuredValuesTest, StateValuesAreNumbersOrTheRecordedValueOfAName)
{
    struct SCase {
        const char *value;
        uint64_t expected;
    };
    const SCase cases[] = {
        {"3", 3},     {"0x10", 16}, {" 12", 12}, {"+7", 7}, {"-1", std::numeric_limits<uint64_t>::max()},
        {"RUNNING", 3}, {"FAULT", 16},
    };
    prepare("func: [helper, [4], rv]");
    CProfilerData2SPtr data = profilerData();
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.value);
        auto area = std::make_shared<CTestProfilerStatistics>();
        area->setAreaName("mode");
        area->setAreaValue(c.value);
        EXPECT_EQ(c.expected, Access::getStateAreaValue(*m_runner, data, area));
    }
}

// What the recording cannot answer leaves the step with the reader's own
// message; no result objects are built.
TEST_F(MeasuredValuesTest, UnanswerableDataAreasRaise)
{
    struct SCase {
        const char *dataArea;
        const char *message;
    };
    const SCase cases[] = {
        {"{name: voltage}", UNRECORDED_AREA},
        {"{name: mode}", "Profiler statistics not found for handle!"},  // mapped, never counted
        {"{name: mode, value: BOGUS}", "Area with the given name and value not found!"},
        {"{name: mode, value: '+x'}", "Conversion from string to 'uint64_t' failed!"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.dataArea);
        CTestSpecificationSPtr testSpec = prepare(profilerSpec("[{name: add}]", std::string("[") + c.dataArea + "]"));
        const IllegalArgumentException e = raised<IllegalArgumentException>(
            [&] { Access::readAnalyzerResults(*m_runner, testSpec, true, coverageData(), profilerData()); });
        EXPECT_EQ(std::string(c.message), e.getDescription());
        EXPECT_EQ(1u, Access::profilerCodeResults(*m_runner).size());
        EXPECT_TRUE(Access::profilerDataResults(*m_runner).empty());
    }
}

// Nothing is read unless the run recorded, the data exists and the part is
// active; the maps of the previous run are emptied in every case.
TEST_F(MeasuredValuesTest, NothingIsReadWithoutRecordingDataOrActivePart)
{
    struct SCase {
        const char *name;
        bool isRecording;
        bool hasCoverageData;
        bool hasProfilerData;
        const char *isActive;
        size_t coverage, code, data;
    };
    const SCase cases[] = {
        {"all there", true, true, true, "true", 1, 1, 1},
        {"not recording", false, true, true, "true", 0, 0, 0},
        {"no coverage data", true, false, true, "true", 0, 1, 1},
        {"no profiler data", true, true, false, "true", 1, 0, 0},
        {"parts inactive", true, true, true, "false", 0, 0, 0},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string active = c.isActive;
        CTestSpecificationSPtr testSpec =
            prepare("func: [helper, [4], rv]\nanalyzer:\n  runMode: start\n  document: run.trd\n"
                    "  coverage: {isActive: " + active + ", statistics: [{func: add}]}\n"
                    "  profiler: {isActive: " + active + ", codeAreas: [{name: add}], dataAreas: [{name: counter}]}\n");
        Access::coverageResults(*m_runner)["stale"] = std::make_shared<CCoverageStatistic2>(CCoverageStatistic2::EFunction);
        Access::profilerCodeResults(*m_runner)["stale"] = CProfilerStatistics2();
        Access::profilerDataResults(*m_runner)["stale"] = CProfilerStatistics2();
        Access::readAnalyzerResults(*m_runner, testSpec, c.isRecording,
                                    c.hasCoverageData ? coverageData() : CCoverageData2SPtr(),
                                    c.hasProfilerData ? profilerData() : CProfilerData2SPtr());
        EXPECT_EQ(c.coverage, Access::coverageResults(*m_runner).size());
        EXPECT_EQ(c.code, Access::profilerCodeResults(*m_runner).size());
        EXPECT_EQ(c.data, Access::profilerDataResults(*m_runner).size());
        EXPECT_EQ(0u, Access::coverageResults(*m_runner).count("stale"));
    }
}

// With the analyzer off the result still gets the file names and the
// default download file, and no analyzer results; the names carry the test
// id made safe for a file name.
TEST_F(MeasuredValuesTest, FileNamesAndDownloadFileReachTheResultAlsoWithTheAnalyzerOff)
{
    for (const char *runMode : {"off", "start"}) {
        SCOPED_TRACE(runMode);
        prepare(std::string("id: 'suite/t1'\nfunc: [helper, [4], rv]\n"
                            "analyzer:\n  runMode: ") +
                    runMode +
                    "\n  document: 'docs/${_testId}.trd'\n"
                    "  trace: {isActive: true, exportFile: 'trace-${_funcUnderTest}.txt'}\n"
                    "  coverage: {isActive: true, exportFile: 'cov-${_testId}.xml', statistics: [{func: add, code: 100}]}\n"
                    "  profiler: {isActive: true, exportFile: 'prof-${_testId}.xml', codeAreas: [{name: init}],\n"
                    "             dataAreas: [{name: 'counter,,app.elf'}]}\n",
                "boot.elf");
        measure(std::string(runMode) == "start");
        CTestResultSPtr testResult = result();
        EXPECT_EQ("docs/suite_t1.trd", testResult->getAnalyzerFileName());
        EXPECT_EQ("trace-helper.txt", testResult->getTraceExportFileName());
        EXPECT_EQ("cov-suite_t1.xml", testResult->getCoverageExportFileName());
        EXPECT_EQ("prof-suite_t1.xml", testResult->getProfilerExportFileName());
        EXPECT_EQ("boot.elf", testResult->getDefaultDownloadFile());
        StrCoverageTestResultsMap coverage;
        StrProfilerTestResultsMap code, data;
        testResult->getCoverageResults(coverage);
        testResult->getProfilerCodeResults(code);
        testResult->getProfilerDataResults(data);
        const size_t expected = std::string(runMode) == "start" ? 1u : 0u;
        EXPECT_EQ(expected, coverage.size());
        EXPECT_EQ(expected, code.size());
        EXPECT_EQ(expected, data.size());
        EXPECT_EQ(expected == 0 ? 0u : 1u, Access::profilerCodeResults(*m_runner).count("init,,boot.elf"));
        EXPECT_EQ(std::string(runMode) == "start", testResult->isCodeCoverageError());
    }
}

// A code area that was never read (the profiler was not configured, so no
// data came back) gets a result without measured statistics, which the
// result's check refuses.
TEST_F(MeasuredValuesTest, CodeAreaWithoutMeasuredEntryFailsTheCheck)
{
    prepare(profilerSpec("[{name: add}]", "[{name: counter}]"));
    const IllegalStateException e = raised<IllegalStateException>([&] { Access::addAnalyzerResults(*m_runner); });
    EXPECT_EQ("add", testsupport::dataItem(e, "areaName"));
    StrProfilerTestResultsMap code, data;
    result()->getProfilerCodeResults(code);
    result()->getProfilerDataResults(data);
    ASSERT_EQ(1u, code.count("add,,app.elf"));
    EXPECT_FALSE(code["add,,app.elf"]->isResultSet());
    ASSERT_EQ(1u, data.count("counter,,app.elf"));
    EXPECT_TRUE(data["counter,,app.elf"]->isResultSet());
    EXPECT_EQ("", result()->getDefaultDownloadFile());
}

TEST_F(MeasuredValuesTest, DiagramFileNamesOfActiveReportedConfigurations)
{
    struct SCase {
        const char *name;
        const char *section;
        std::vector<std::string> expected;
    };
    const std::string configs = "  diagrams:\n"
                                "  - {isActive: true, isAddToReport: true, outFile: '${_testId}-flow.svg'}\n"
                                "  - {isActive: true, isAddToReport: false, outFile: hidden.svg}\n"
                                "  - {isActive: false, isAddToReport: true, outFile: off.svg}\n"
                                "  - {isAddToReport: true, outFile: unset.svg}\n"
                                "  - {isActive: true, isAddToReport: true, outFile: seq.svg}\n";
    const SCase cases[] = {
        {"section unset", "diagrams:\n", {"t7-flow.svg", "seq.svg"}},
        {"section active", "diagrams:\n  isActive: true\n", {"t7-flow.svg", "seq.svg"}},
        {"section inactive", "diagrams:\n  isActive: false\n", {}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestSpecificationSPtr testSpec = prepare(std::string("id: t7\nfunc: [helper, [4], rv]\n") + c.section + configs);
        Access::addDiagramFileNames(*m_runner, testSpec);
        std::vector<std::string> names;
        CYAMLObjectSPtr diagrams = result()->getYAMLObj(CTestResult::E_SECTION_DIAGRAMS, true);
        for (int i = 0; diagrams && i < diagrams->getSequence().size(); ++i) {
            names.push_back(diagrams->getSequence().at(i).getValue());
        }
        EXPECT_EQ(c.expected, names);
    }
}

// The program of the analyzer runs downloaded as the IDE's default download
// file, so that the run qualifies area names with it.
class MeasuredRunTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_folder.write(PROGRAM, readText(exportFixture(PROGRAM)));
        CDebugFacade facade(m_connection);
        CLoaderController &loader = facade.getLoaderController();
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, PROGRAM, false, "");
        facade.download();
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    CTestResultSPtr run(const std::string &yaml)
    {
        CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(yaml);
        StrVector results;
        m_runner->runTest(testSpec, results);
        return m_runner->getTestResults();
    }

    static constexpr const char *PROGRAM = "analyzerrun.c";
    CTestCaseSPtr m_runner;
};

// sumSquares(3) passes phase through 3 to 4 and writes total once; state
// values given in hex, in decimal and never reached.
TEST_F(MeasuredRunTest, ARunMeasuresStateValuesAndNamesItsDiagrams)
{
    const CTestResultSPtr result =
        run("id: phases\nfunc: [sumSquares, [3], rv]\n"
            "analyzer:\n  runMode: start\n  document: phases.trd\n"
            "  coverage: {isActive: true, statistics: [{func: 'square,,analyzerrun.c', code: 100}]}\n"
            "  profiler:\n    isActive: true\n    codeAreas: [{name: unused}]\n"
            "    dataAreas: [{name: phase, value: '0x3'}, {name: phase, value: '4'}, {name: phase, value: '7'},\n"
            "                {name: total}]\n"
            "diagrams:\n  diagrams: [{isActive: true, isAddToReport: true, outFile: '${_testId}-calls.svg'}]\n");
    ASSERT_TRUE(result);
    EXPECT_EQ("", result->getExceptionString());
    EXPECT_EQ("analyzerrun.c", result->getDefaultDownloadFile());

    StrCoverageTestResultsMap coverage;
    result->getCoverageResults(coverage);
    ASSERT_EQ(1u, coverage.count("square,,analyzerrun.c"));
    EXPECT_FALSE(coverage["square,,analyzerrun.c"]->isError());
    EXPECT_LT(0, coverage["square,,analyzerrun.c"]->getMeasured(CTestCoverageResult::E_SECTION_BYTES_ALL));

    const CProfilerTestResultSPtr unused = result->getProfilerCodeResult("unused,,analyzerrun.c");
    ASSERT_TRUE(unused);
    EXPECT_TRUE(unused->isResultSet());
    EXPECT_EQ("0", unused->getMeasuredHits());
    const struct {
        const char *key;
        const char *hits;
    } states[] = {
        {"phase,,analyzerrun.c%0x3", "1"},
        {"phase,,analyzerrun.c%4", "1"},
        {"phase,,analyzerrun.c%7", "0"},
        {"total,,analyzerrun.c", "1"},
    };
    for (const auto &state : states) {
        SCOPED_TRACE(state.key);
        const CProfilerTestResultSPtr measured = result->getProfilerDataResult(state.key);
        ASSERT_TRUE(measured);
        EXPECT_EQ(state.hits, measured->getMeasuredHits());
    }
    const CYAMLSequence &diagrams = result->getYAMLObj(CTestResult::E_SECTION_DIAGRAMS, true)->getSequence();
    ASSERT_EQ(1, diagrams.size());
    EXPECT_EQ("phases-calls.svg", diagrams.at(0).getValue());
}

// A variable the recording does not hold (square writes no global) cannot
// be checked: the run fails with the reader's message and the result gets
// no analyzer results.
TEST_F(MeasuredRunTest, AnUnrecordedVariableFailsTheRun)
{
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(
        "func: [square, [2], rv]\n"
        "analyzer:\n  runMode: start\n  document: square.trd\n"
        "  profiler: {isActive: true, codeAreas: [{name: square}], dataAreas: [{name: total}]}\n");
    StrVector results;
    const IllegalArgumentException e =
        raised<IllegalArgumentException>([&] { m_runner->runTest(testSpec, results); });
    EXPECT_EQ(UNRECORDED_AREA, e.getDescription());
    CTestResultSPtr result = m_runner->getTestResults();
    ASSERT_TRUE(result);
    EXPECT_EQ("", result->getDefaultDownloadFile());
    EXPECT_FALSE(result->getProfilerCodeResult("square,,analyzerrun.c"));
}

}  // namespace ctestcase_measured_test
}  // namespace test
}  // namespace velm
