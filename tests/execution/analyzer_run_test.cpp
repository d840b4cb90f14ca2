// Test specifications with coverage and profiler expectations run end to end
// through CTestCase::runTest on the simulator: the recording, its exports and
// the result's expected-versus-measured pairs.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../controllers/targetfixture.h"
#include "controllers/cdebugfacade.h"
#include "core/iexception.h"
#include "controllers/cloadercontroller.h"
#include "execution/ctestcase.h"
#include "results/ctestcoverageresult.h"
#include "results/ctestresult.h"
#include "results/cprofilertestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace analyzer_run_test {

// Runs functions of a small C program through the test runner with analyzer specifications and
// compares what was measured with counts known beforehand. The fixture downloads the program and
// makes one runner for each test; a specification text is then parsed and run, and the result
// object is read back. Three of the tests share SQUARES_SPEC, filled in with PASSING or with a few
// values changed, so that one expectation at a time can be made to miss. The numbers follow from
// sumSquares(3), which calls square three times and returns 1 + 4 + 9 = 14. Exported files are
// looked up in the fixture's folder.
const char PROGRAM_FILE[] = "analyzerrun.c";

// The specification of one run of sumSquares(3), every expectation met;
// each "@KEY@" is replaced by the case's text.
const char SQUARES_SPEC[] =
    "id: squares\n"
    "func: [sumSquares, ['@N@'], rv]\n"
    "assert: {expressions: [rv == @RV@]}\n"
    "analyzer:\n"
    "  runMode: start\n"
    "  document: run.trd\n"
    "  openMode: w\n"
    "  coverage:\n"
    "    isActive: true\n"
    "    statistics:\n"
    "    - {func: sumSquares, code: 100, sourceLines: 100}\n"
    "    - {func: square, code: 100}\n"
    "    - {func: 'unused,,analyzerrun.c', code: @UNUSED@}\n"
    "  profiler:\n"
    "    isActive: true\n"
    "    codeAreas:\n"
    "    - {name: square, hits: ['@SQUARE_HITS@', '@SQUARE_HITS@']}\n"
    "    - {name: sumSquares, hits: [1, 1]}\n"
    "    dataAreas:\n"
    "    - {name: total, hits: ['@TOTAL_HITS@']}\n"
    "    - {name: phase, value: 3, hits: [1, 1]}\n"
    "    - {name: phase, value: '@DONE@', hits: ['@DONE_HITS@', 1]}\n";

// Applies the pairs in order, each to every occurrence of its key. The first pair for a key uses
// up all its occurrences, so a later pair with the same key finds nothing to replace; with()
// relies on this.
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>> &values)
{
    for (const auto &value : values) {
        for (size_t at = text.find(value.first); at != std::string::npos; at = text.find(value.first, at)) {
            text.replace(at, value.first.size(), value.second);
            // Continuing behind the inserted text keeps a value that contains its own key from
            // being replaced again without end.
            at += value.second.size();
        }
    }
    return text;
}

// One row of a table: the values filled into SQUARES_SPEC and which of the three analyzer parts
// must then report an error.
struct SquaresCase {
    const char *m_pszName;
    std::vector<std::pair<std::string, std::string>> m_values;
    bool m_isCoverageError;
    bool m_isProfilerCodeError;
    bool m_isProfilerDataError;
};

// Values that meet every expectation; a case replaces some of them.
const std::vector<std::pair<std::string, std::string>> PASSING = {
    {"@N@", "3"}, {"@RV@", "14"}, {"@SQUARE_HITS@", "3"}, {"@UNUSED@", "0"}, {"@TOTAL_HITS@", "1"}, {"@DONE@", "0x4"}, {"@DONE_HITS@", "1"}};

// Puts the changes ahead of the passing values, because replaced() lets the first pair for a key
// win. With {"@N@", "5"} the list holds "5" and later "3" for "@N@", and the text gets "5".
// Appending the changes instead would leave them without effect.
std::vector<std::pair<std::string, std::string>> with(const std::vector<std::pair<std::string, std::string>> &changes)
{
    std::vector<std::pair<std::string, std::string>> values = changes;
    values.insert(values.end(), PASSING.begin(), PASSING.end());
    return values;
}

// Test fixture whose target already holds the program, with a runner on the same connection.
class AnalyzerRunTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        const std::string source = std::string(VELM_SOURCE_DIR) + "/tests/fixtures/execution/" + PROGRAM_FILE;
        // The program is copied into the fixture's folder under its bare name, the same name that
        // is put on the download list and that qualified() appends.
        m_folder.write(PROGRAM_FILE, readFileText(source));
        CDebugFacade facade(m_connection);
        CLoaderController &loader = facade.getLoaderController();
        // Emptied first, so that the primary list holds this program alone and the default
        // download file the first test expects is this one.
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, PROGRAM_FILE, false, "");
        facade.download();
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    // Reads in binary mode, so line ends arrive unchanged. A file that can't be opened gives an
    // empty string, so a search in a missing export fails its expectation instead of throwing.
    static std::string readFileText(const std::string &path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Parses and runs one specification on the shared runner. Exceptions from either step go on to
    // the caller; the result is fetched from the runner afterwards, and the tests check the
    // pointer before they use it.
    CTestResultSPtr run(const std::string &yaml)
    {
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(yaml);
        StrVector results;
        m_runner->runTest(spec, results);
        return m_runner->getTestResults();
    }

    // Takes a name relative to the fixture's folder and tells whether that file can be opened for
    // reading.
    bool exists(const std::string &name) { return std::ifstream(m_folder.path() + "/" + name).good(); }

    // Made anew in SetUp for each test, but kept across all runs within one, so anything left over
    // from a run would show in the next.
    CTestCaseSPtr m_runner;
};

// The key of an area together with its file: "square" becomes "square,,analyzerrun.c". Profiler
// results are looked up by this form even where the specification gives the bare name.
std::string qualified(const std::string &name)
{
    return name + ",," + PROGRAM_FILE;
}

TEST_F(AnalyzerRunTest, TheResultPairsEachExpectationWithWhatTheRunMeasured)
{
    const CTestResultSPtr result = run(replaced(SQUARES_SPEC, PASSING));
    ASSERT_TRUE(result);
    EXPECT_EQ("", result->getExceptionString());
    EXPECT_FALSE(result->isError()) << result->toString();
    EXPECT_EQ(PROGRAM_FILE, result->getDefaultDownloadFile());
    EXPECT_EQ("run.trd", result->getAnalyzerFileName());

    StrCoverageTestResultsMap coverage;
    result->getCoverageResults(coverage);
    // The size is checked before the lookups below, since operator[] on a map inserts an empty
    // pointer for a key that isn't there and would change the count.
    ASSERT_EQ(3u, coverage.size());
    for (const char *function : {"sumSquares", "square"}) {
        SCOPED_TRACE(function);
        ASSERT_TRUE(coverage[function]);
        EXPECT_EQ(100, coverage[function]->getMeasuredCoverage(true)->getBytesExecuted());
    }
    EXPECT_EQ(100, coverage["sumSquares"]->getMeasuredCoverage(true)->getSourceLinesExecuted());
    // Found as "unused" in the export, kept under the name as written.
    ASSERT_TRUE(coverage[qualified("unused")]);
    EXPECT_EQ(0, coverage[qualified("unused")]->getMeasuredCoverage(true)->getBytesExecuted());
    // A size above zero shows that the function was found and simply not executed; the zero alone
    // could not tell that from a function without any data.
    EXPECT_GT(coverage[qualified("unused")]->getMeasured(CTestCoverageResult::E_SECTION_BYTES_ALL), 0);

    // A data area with a value has "%" and that value appended to its key, spelled as in the
    // specification: 3 gives "%3" and '0x4' gives "%0x4", without conversion to a common form.
    const struct {
        bool m_isCode;
        std::string m_strKey;
        const char *m_pszHits;
    } areas[] = {
        {true, qualified("square"), "3"},
        {true, qualified("sumSquares"), "1"},
        {false, qualified("total"), "1"},
        {false, qualified("phase") + "%3", "1"},
        {false, qualified("phase") + "%0x4", "1"},
    };
    for (const auto &area : areas) {
        SCOPED_TRACE(area.m_strKey);
        const CProfilerTestResultSPtr measured =
            area.m_isCode ? result->getProfilerCodeResult(area.m_strKey) : result->getProfilerDataResult(area.m_strKey);
        ASSERT_TRUE(measured);
        EXPECT_TRUE(measured->isResultSet());
        EXPECT_EQ(area.m_pszHits, measured->getMeasuredHits());
        EXPECT_FALSE(measured->isError());
    }
    // The specification names no export files, so these are the names the run falls back to.
    EXPECT_TRUE(exists("coverageTemporaryExport.xml~"));
    EXPECT_TRUE(exists("profilerTemporaryExport.xml~"));
}

TEST_F(AnalyzerRunTest, AnExpectationTheRunMissesFailsItsOwnPart)
{
    // Each row after the first changes one key, so exactly one part may fail. With "@SQUARE_HITS@"
    // at 4, for example, the run still measures 3 calls and only the profiler's code part reports
    // an error.
    const SquaresCase cases[] = {
        {"all met", PASSING, false, false, false},
        {"an unexecuted function expected half covered", with({{"@UNUSED@", "50"}}), true, false, false},
        {"a function called fewer times than expected", with({{"@SQUARE_HITS@", "4"}}),
         false, true, false},
        {"a global written fewer times than expected", with({{"@TOTAL_HITS@", "2"}}), false, false, true},
        {"a state named by its value visited fewer times than expected", with({{"@DONE_HITS@", "2"}}), false, false,
         true},
    };
    for (const SquaresCase &each : cases) {
        SCOPED_TRACE(each.m_pszName);
        const CTestResultSPtr result = run(replaced(SQUARES_SPEC, each.m_values));
        ASSERT_TRUE(result);
        EXPECT_EQ("", result->getExceptionString());
        EXPECT_EQ(each.m_isCoverageError, result->isCodeCoverageError());
        EXPECT_EQ(each.m_isProfilerCodeError, result->isProfilerCodeError());
        EXPECT_EQ(each.m_isProfilerDataError, result->isProfilerDataError());
        // The assertion on rv holds in every row, as "@N@" and "@RV@" are left alone, so the
        // overall error must equal the three parts combined.
        EXPECT_EQ(each.m_isCoverageError || each.m_isProfilerCodeError || each.m_isProfilerDataError,
                  result->isError());
    }
}

// Gives the state values as enumerator names instead of numbers. IDLE with hits [0, 0] also covers
// a state that is expected not to be counted at all and must still pass.
TEST_F(AnalyzerRunTest, AStateNamedByItsEnumeratorIsMeasured)
{
    const CTestResultSPtr result = run("id: named\nfunc: [sumSquares, [3], rv]\n"
                                       "analyzer:\n  runMode: start\n  document: named.trd\n  openMode: w\n"
                                       "  profiler:\n    isActive: true\n    exportFile: named.xml\n"
                                       "    dataAreas:\n    - {name: phase, value: DONE, hits: [1, 1]}\n"
                                       "    - {name: phase, value: IDLE, hits: [0, 0]}\n");
    ASSERT_TRUE(result);
    EXPECT_EQ("", result->getExceptionString());
    EXPECT_FALSE(result->isError()) << result->toString();
    // The key keeps the enumerator's name as written, not the number behind it.
    const CProfilerTestResultSPtr done = result->getProfilerDataResult(qualified("phase") + "%DONE");
    ASSERT_TRUE(done);
    EXPECT_EQ("1", done->getMeasuredHits());
    const std::string exported = readFileText(m_folder.path() + "/named.xml");
    EXPECT_NE(std::string::npos, exported.find("<NAME>DONE</NAME>")) << exported;
}

// A name that matches nothing must end the run with an exception that quotes it, not with a failed
// result. All rows use one runner, so each later row also runs after an earlier run has thrown.
TEST_F(AnalyzerRunTest, AMisspelledAreaFailsTheRunNamingIt)
{
    const struct {
        const char *m_pszAnalyzer;
        const char *m_pszMessage;
    } cases[] = {
        {"  profiler:\n    isActive: true\n    codeAreas: [{name: sqare}]\n",
         "The profiler's code area names nothing of the downloaded program: 'sqare'."},
        {"  profiler:\n    isActive: true\n    dataAreas: [{name: totl}]\n",
         "The profiler's data area names nothing of the downloaded program: 'totl'."},
        {"  coverage:\n    isActive: true\n    statistics: [{func: sqare, code: 100}]\n",
         "The coverage function area names nothing of the downloaded program: 'sqare'."},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.m_pszAnalyzer);
        // Parsed outside the try block, so an exception from the parser fails the test instead of
        // passing for the expected one.
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(
            std::string("func: [square, [2], rv]\nanalyzer:\n  runMode: start\n  document: misspelled.trd\n") +
            each.m_pszAnalyzer);
        StrVector results;
        try {
            m_runner->runTest(spec, results);
            // Reached only if runTest returns normally; without it a run that accepts the wrong
            // name would pass unnoticed.
            ADD_FAILURE() << "nothing thrown";
        } catch (const IOException &e) {
            // Searched for rather than compared, so the description may carry further text around
            // the message.
            EXPECT_NE(std::string::npos, e.getDescription().find(each.m_pszMessage)) << e.getDescription();
        }
    }
}

// Both runs finish before either result is read, so the first result has to keep its own numbers
// while the runner works on the second.
TEST_F(AnalyzerRunTest, TwoTestsInARowEachMeasureTheirOwnRun)
{
    const CTestResultSPtr first = run(replaced(SQUARES_SPEC, PASSING));
    // 1 + 4 + 9 + 16 + 25 = 55, with five calls of square against three in the first run.
    const CTestResultSPtr second =
        run(replaced(SQUARES_SPEC, with({{"@N@", "5"}, {"@RV@", "55"}, {"@SQUARE_HITS@", "5"}})));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_FALSE(first->isError()) << first->toString();
    EXPECT_FALSE(second->isError()) << second->toString();
    ASSERT_TRUE(first->getProfilerCodeResult(qualified("square")));
    ASSERT_TRUE(second->getProfilerCodeResult(qualified("square")));
    EXPECT_EQ("3", first->getProfilerCodeResult(qualified("square"))->getMeasuredHits());
    EXPECT_EQ("5", second->getProfilerCodeResult(qualified("square"))->getMeasuredHits());
}

// Turns on all three analyzer parts in one recording, each with its own export format and file
// name.
TEST_F(AnalyzerRunTest, ARunWithTraceCoverageAndProfilerWritesTheThreeExports)
{
    const std::string yaml =
        "func: [sumSquares, [3], rv]\n"
        "analyzer:\n"
        "  runMode: start\n"
        "  document: all.trd\n"
        "  openMode: w\n"
        "  trace: {isActive: true, exportFormat: XML, exportFile: '${_testId}-trace.xml'}\n"
        "  coverage:\n"
        "    isActive: true\n"
        "    exportFormat: Text\n"
        "    exportFile: all-coverage.txt\n"
        "    statistics: [{func: square, code: 100}]\n"
        "  profiler:\n"
        "    isActive: true\n"
        "    exportFormat: CSV\n"
        "    exportFile: all-profiler.csv\n"
        "    codeAreas: [{name: square, hits: [3, 3]}]\n";
    // The id is what '${_testId}' in the trace's file name stands for, so "all" leads to
    // all-trace.xml, the file read below.
    const CTestResultSPtr result = run("id: all\n" + yaml);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isError()) << result->toString();
    // The simulator records a trace only on a trigger that analyzes nothing
    // else: the export of this run holds the frame without samples.
    const std::string trace = readFileText(m_folder.path() + "/all-trace.xml");
    // Only the start of the export is printed on failure, to keep the message short; a missing
    // file prints as nothing.
    EXPECT_NE(std::string::npos, trace.find("<LIST>")) << trace.substr(0, 400);
    EXPECT_NE(std::string::npos, readFileText(m_folder.path() + "/all-coverage.txt").find("function square: "));
    EXPECT_NE(std::string::npos, readFileText(m_folder.path() + "/all-profiler.csv").find(",square"));
}

}  // namespace analyzer_run_test
}  // namespace test
}  // namespace velm
