// The analyzer finish of a run: stopping and saving the document, the slow
// run restored, the trace, coverage and profiler exports a specification
// names in each format, the temporary exports read back from the workspace
// folder, the document closed when asked, and the partition-name option of
// the profiler document kept on every path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/cprofilercontroller2.h"
#include "analyzers/ctracecontroller.h"
#include "analyzerrunsupport.h"
#include "ctestcase_analyzeraccess.h"
#include "ctestcase_runfixture.h"
#include "execution/finalizecoverage.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "testspec/ctestanalyzertrace.h"
#include "yaml/cyamlenum.h"

using namespace velm;
using namespace velm::test;

namespace analyzerresults_test {
namespace {

typedef CTestCaseAnalyzerAccess Access;

// Goes by stat() alone, so a directory of that name also counts as existing, and a path that
// cannot be examined counts as absent.
bool fileExists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The specifications below spell the same name out in their document line, and the option paths
// are built from it, so text and constant have to change together.
const char DOCUMENT[] = "run.trd";

// Drives a run in pieces: begin() prepares it, attach() puts hand-made controllers into the
// runner, execute() runs to the end, and runTest_finalize is then what a test examines. Tests that
// use attach() call begin() first and execute() after it.
class AnalyzerResultsTest : public RunnerFixture {
protected:
    void TearDown() override
    {
        // The runner's references to the controllers go first, then the fixture's own, so the
        // objects built on m_connection are let go before the base class tears down.
        Access::setAnalyzers(*m_runner, nullptr, nullptr, nullptr, nullptr);
        m_doc.reset();
        RunnerFixture::TearDown();
    }

    // Prepares the run of the specification up to its analyzers; the test
    // makes the analyzer objects itself.
    void begin(const std::string &yaml)
    {
        m_spec = spec(yaml);
        m_runner->runTest_init_target(m_spec, false, false);
        m_runner->runTest_init_test(false, false, 0);
    }

    // Opens the document and the controllers of the parts named, as the
    // configuration does, and starts recording.
    void attach(bool isTrace, bool isCoverage, bool isProfiler)
    {
        // The document is opened with "w" before any controller exists; the controllers below name
        // the same document but open it with "u".
        m_doc = std::make_shared<CAnalyzerDocController>(m_connection, CAnalyzerDocController::ANALYZER, DOCUMENT,
                                                         "w", false);
        // A pointer that stays null here is handed to setAnalyzers as it is, so the runner sees a
        // part that was not asked for as absent.
        CTraceControllerSPtr trace;
        CCoverageController2SPtr coverage;
        CProfilerController2SPtr profiler;
        if (isTrace) {
            trace = std::make_shared<CTraceController>(m_connection, DOCUMENT, "u");
        }
        if (isCoverage) {
            coverage = std::make_shared<CCoverageController2>(m_connection, DOCUMENT, "u");
            m_doc->setTriggerOption(0, "EnableCoverage", "TRUE");
            coverage->setScope(0, CCoverageController2::EScopeCustom);
            // With the custom scope sumTo is the one function covered, so a coverage test that
            // goes through attach() has to run and look up sumTo.
            coverage->addArea(0, CCoverageController2::EAreaFunction, "sumTo");
        }
        if (isProfiler) {
            profiler = std::make_shared<CProfilerController2>(m_connection, DOCUMENT, "u");
            m_doc->setTriggerOption(0, "EnableProfiler", "TRUE");
            // Both functions are registered whichever one the test calls. The temporary-export
            // test needs this: helper is recorded there, while sumTo is registered but never runs.
            profiler->addFunction(0, "sumTo");
            profiler->addFunction(0, "helper");
            profiler->setProfilingSections(0, true, false, true, false);
        }
        Access::setAnalyzers(*m_runner, m_doc, trace, coverage, profiler);
        // Recording starts last, once the options, areas and sections are in place and the runner
        // holds its controllers.
        m_doc->start();
    }

    // Performs the run by the runner's single steps. The inner loop asks waitForStop until it
    // reports a stop; then langSpecific decides whether another pass is needed, and its answer is
    // both the loop condition and the last argument of the next loopStart.
    void execute()
    {
        m_runner->runTest_exec_begin();
        bool isContinue = false;
        bool isFirstPass = true;
        do {
            // The first pass gives false, false. A later pass is only reached with isContinue set,
            // so it gives true, true.
            m_runner->runTest_exec_loopStart(m_spec, !isFirstPass, isContinue);
            isFirstPass = false;
            // The body is empty because the call itself does the waiting; a target that never
            // stops would keep the test in this loop.
            while (!m_runner->runTest_exec_waitForStop(m_spec, 0)) {
            }
            isContinue = m_runner->runTest_exec_langSpecific();
        } while (isContinue);
        m_runner->runTest_exec_end();
    }

    // Runs the prepared test and its finish; the journal then holds what
    // the finish asked.
    void runAndFinish(const StrVector &mergeList = StrVector())
    {
        execute();
        // Cleared between run and finish, so that the option writes of attach() and the calls of
        // the run do not mix with what the tests compare, such as "stop export".
        m_sim.clearJournal();
        StrVector results;
        // The finish gets a copy, so the caller's list stays as it was whatever is done with it
        // there.
        StrVector merge = mergeList;
        m_runner->runTest_finalize(results, false, merge);
    }

    std::string workspaceFile(const std::string &name) const { return m_folder.path() + "/" + name; }

    // Asks the IDE through a controller of its own instead of those the runner holds, so the
    // answer is the state of the document and not of the object under test.
    std::string documentOption(const std::string &option)
    {
        CIDEController ide(m_connection);
        return ide.getOptionStr(std::string("/Document/") + DOCUMENT + "/" + option);
    }

    // Builds the same path as documentOption(), so a value set here is the one read back there. It
    // stands for a setting that the user made before the run.
    void setDocumentOption(const std::string &option, const std::string &value)
    {
        CIDEController ide(m_connection);
        ide.setOption(std::string("/Document/") + DOCUMENT + "/" + option, value);
    }

    // Keeps the writes whose path starts with the prefix and leaves what follows it:
    // "ProfilerExport." gives lines such as "Export.FileName = x". With a whole option name as
    // prefix only the values remain, as in " = Always".
    std::string written(const std::string &prefix = "")
    {
        return optionWrites(m_sim.journal(), std::string("/Document/") + DOCUMENT + "/" + prefix);
    }

    CTestSpecificationSPtr m_spec;
    // Shared with the runner, so a test can stop, load or save the recording itself without going
    // through the finish.
    CAnalyzerDocControllerSPtr m_doc;
};

// The text ends inside the analyzer mapping, so whatever is passed in has to begin at two spaces
// of indentation and bring its own line ends.
std::string analyzerSpec(const std::string &analyzer)
{
    return "id: t1\nfunc: [sumTo, [3]]\nanalyzer:\n  runMode: start\n  document: run.trd\n" + analyzer;
}

TEST_F(AnalyzerResultsTest, TheFinishStopsTheRecordingRestoresTheSlowRunAndSavesOrClosesAsAsked)
{
    // isSlowRunChanged decides whether the finish restores anything, slowRunBefore what it
    // restores. Changed with true before gives "on", changed with false gives "off"; the last row
    // has true before but no change, so no slow-run operation may appear.
    const struct {
        const char *name;
        const char *flags;
        bool isSlowRunChanged;
        bool slowRunBefore;
        const char *actions;
        const char *slowRun;
    } cases[] = {
        {"neither", "", false, false, "stop export", ""},
        {"save", "  isSaveAfterTest: true\n", true, true, "stop save save export", "on"},
        {"close", "  isCloseAfterTest: true\n", true, false, "stop export closeDiscard", "off"},
        {"save and close", "  isSaveAfterTest: true\n  isCloseAfterTest: true\n", false, true,
         "stop save save export closeDiscard", ""},
    };
    // All rows share one workspace, so each pass first deletes the document saved by an earlier
    // one; otherwise the close-only row would find the file of the save row. The error remove()
    // returns for a missing file is ignored.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::remove(workspaceFile(DOCUMENT).c_str());
        begin(analyzerSpec(std::string(c.flags) + "  coverage:\n    isActive: true\n"));
        attach(false, true, false);
        // Access gives references to the runner's own fields, so the slow-run state is planted
        // here after attach() and stays for the finish to act on.
        Access::isSlowRunChanged(*m_runner) = c.isSlowRunChanged;
        Access::slowRunBeforeTest(*m_runner) = c.slowRunBefore;
        runAndFinish();
        const std::string journal = m_sim.journal();
        EXPECT_EQ(c.actions, documentActions(journal, DOCUMENT));
        std::string slowRun;
        // stoul reads the hexadecimal number at the front of the arguments and stops at the first
        // character that does not belong to it. Other RunControl operations are passed over.
        // Appending instead of assigning makes a restore done twice show up as "onon".
        for (const std::string &args : calls("DuvalinkDebug::RunControl")) {
            const unsigned long operation = std::stoul(args, nullptr, 16);
            if (operation == DuvalinkDebug::rSlowRunOff || operation == DuvalinkDebug::rSlowRunOn) {
                slowRun += operation == DuvalinkDebug::rSlowRunOn ? "on" : "off";
            }
        }
        EXPECT_EQ(c.slowRun, slowRun);
        // The expectation is derived from the flags: both rows that save contain "isSave". The
        // close-only row discards the document, so no file may be there.
        EXPECT_EQ(std::string(c.flags).find("isSave") != std::string::npos, fileExists(workspaceFile(DOCUMENT)));
    }
}

TEST_F(AnalyzerResultsTest, WithTheAnalyzerOffTheFinishAsksNothingOfTheDocuments)
{
    // The specification asks for saving, closing and an export file at once, to show that runMode
    // off overrides all three. attach() is left out, so this test gives the runner no controllers.
    begin("func: [sumTo, [3]]\nanalyzer:\n  runMode: off\n  document: run.trd\n  isSaveAfterTest: true\n"
          "  isCloseAfterTest: true\n  coverage:\n    isActive: true\n    exportFile: never.xml\n");
    runAndFinish();
    EXPECT_EQ(0, count("DuvalinkIDE::Document"));
    EXPECT_FALSE(fileExists(workspaceFile("never.xml")));
}

TEST_F(AnalyzerResultsTest, TheTraceIsExportedInEachFormat)
{
    // Each row holds the format, the way the exported file has to begin, and one option below that
    // format's own path with the value the document must hold after the export.
    const struct {
        const char *format;
        const char *start;
        const char *option;
        const char *value;
    } cases[] = {
        {"Text", "Trace export", "TraceExport.Text.ContentLen", "30"},
        {"CSV", "index,time,", "TraceExport.CSV.Separator", ","},
        {"Binary", "\x02", "TraceExport.Bin.HeaderVersion", "Version2"},
        {"XML", "<?xml", "TraceExport.XML.Activity", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        // The format is part of the name, as in trace-CSV.out, so a row cannot pass on the file an
        // earlier row left in the workspace.
        const std::string file = std::string("trace-") + c.format + ".out";
        begin(analyzerSpec(std::string("  trace:\n    isActive: true\n    exportFormat: ") + c.format +
                           "\n    exportFile: " + file + "\n"));
        attach(true, false, false);
        runAndFinish();
        // Position 0 means the file begins with the text; a text found later or not at all gives
        // another number and fails.
        EXPECT_EQ(0u, readText(workspaceFile(file)).find(c.start));
        EXPECT_EQ(c.format, documentOption("TraceExport.Type"));
        EXPECT_EQ(file, documentOption("TraceExport.FileName"));
        EXPECT_EQ(c.value, documentOption(c.option));
        // One export is expected here, where the profiler has two: no second, temporary export
        // follows for the trace.
        EXPECT_EQ("stop export", documentActions(m_sim.journal(), DOCUMENT));
    }
}

TEST_F(AnalyzerResultsTest, TheTraceExportShowsWhereWhatAndHowItRan)
{
    begin(analyzerSpec("  trace:\n    isActive: true\n    exportFormat: XML\n    exportFile: trace.xml\n"));
    attach(true, false, false);
    runAndFinish();
    // Items that must be off are listed beside those that must be on, so switching on BusStatus or
    // Label by mistake fails just as dropping Address does.
    const struct {
        const char *item;
        const char *value;
    } items[] = {{"Index", "1"},     {"Time", "1"},       {"Address", "1"},    {"MemArea", "1"},
                 {"Data", "1"},      {"Dasm", "1"},       {"Activity", "1"},   {"BusStatus", "0"},
                 {"SourceLine", "0"}, {"Function", "0"},  {"Label", "0"},      {"SourceID", "0"},
                 {"DasmData", "0"},  {"DasmAddress", "0"}, {"Indent", "0"}};
    for (const auto &c : items) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(c.value, documentOption(std::string("TraceExport.XML.") + c.item));
    }
    // The options alone do not show that the export follows them, so the file is searched too, for
    // one element that must be there and one that must not.
    const std::string exported = readText(workspaceFile("trace.xml"));
    EXPECT_NE(std::string::npos, exported.find("<ACT>Fetch</ACT>"));
    EXPECT_EQ(std::string::npos, exported.find("<BS>"));
}

TEST_F(AnalyzerResultsTest, AnUnknownTraceOrProfilerFormatFailsOnlyWhenAFileIsNamed)
{
    // A list of the test's own, so that an enum value can be made for numbers the finish does not
    // know. It has to reach index 6, which is "g" here, and ends with nullptr. Being static, it
    // stays valid for as long as a section might refer to it.
    static const char *const formats[] = {"a", "b", "c", "d", "e", "f", "g", nullptr};
    const struct {
        const char *name;
        const char *part;
        int format;
        bool isTrace;
        const char *message;
    } cases[] = {
        {"trace", "trace", 4, true, CTestCase::MSG_UNKNOWN_TRACE_FORMAT},
        {"profiler", "profiler", 6, false, CTestCase::MSG_UNKNOWN_PROFILER_FORMAT},
    };
    for (const auto &c : cases) {
        // With no file named there is nothing to export, so the same bad format has to pass the
        // finish without an exception; that case ends at the continue.
        for (bool isNamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (isNamed ? " named" : " unnamed"));
            begin(analyzerSpec(std::string("  ") + c.part + ":\n    isActive: true\n" +
                               (isNamed ? "    exportFile: out.bad\n" : "")));
            // The run's own test, which the result holds.
            CTestAnalyzerSPtr analyzer = CTestCaseAnalyzerAccess::testSpec(*m_runner)->getAnalyzer(false);
            // The trace and profiler pointers have different types, and both branches of the
            // conditional need one, hence the casts to the base pointer. The section numbers below
            // are cast to int for the same reason.
            CTestBaseSPtr part = c.isTrace ? CTestBaseSPtr(analyzer->getTrace(false))
                                           : CTestBaseSPtr(analyzer->getProfiler(false));
            part->setSectionValue(c.isTrace ? static_cast<int>(CTestAnalyzerTrace::E_SECTION_EXPORT_FORMAT)
                                            : static_cast<int>(CTestAnalyzerProfiler::E_SECTION_EXPORT_FORMAT),
                                  std::make_shared<CYAMLEnum>(c.format, formats));
            attach(c.isTrace, false, !c.isTrace);
            // execute() is used instead of runAndFinish() because in the named case the finish
            // itself has to run inside raised().
            execute();
            StrVector results;
            StrVector merge;
            if (!isNamed) {
                m_runner->runTest_finalize(results, false, merge);
                continue;
            }
            const IllegalArgumentException e =
                raised<IllegalArgumentException>([&] { m_runner->runTest_finalize(results, false, merge); });
            EXPECT_EQ(c.message, e.getDescription());
            // The refused number travels with the exception, "4" for the trace and "6" for the
            // profiler. The missing out.bad shows that the refusal comes before a file is made.
            EXPECT_EQ(std::to_string(c.format), dataItem(e, "format"));
            EXPECT_FALSE(fileExists(workspaceFile("out.bad")));
        }
    }
}

TEST_F(AnalyzerResultsTest, TheProfilerIsExportedInEachFormatAndReadBackFromTheWorkspace)
{
    // XMLBinaryTimeline has no export type of its own: it is written as type XML with
    // TimelineBinary = 1, where plain XML writes 0.
    const struct {
        const char *format;
        const char *type;
        const char *start;
        const char *settings;
    } cases[] = {
        {"Text", "Text", "Profiler export of", ""},
        {"XML", "XML", "<?xml", "Export.XML.TimelineBinary = 0\nExport.XML.Indent = 0\n"},
        {"CSV", "CSV", "type,handle,name", "Export.CSV.Delimiter = ,\n"},
        {"Text1", "Text1", "Name", ""},
        {"XMLBinaryTimeline", "XML", "<?xml", "Export.XML.TimelineBinary = 1\nExport.XML.Indent = 0\n"},
        {"BTF", "BTF", "#version", ""},
    };
    for (const auto &c : cases) {
        // Two passes per format are enough to see both flags on and off, because
        // isExportActiveOnly is always the opposite of isSaveHistory.
        for (bool isHistory : {false, true}) {
            SCOPED_TRACE(std::string(c.format) + (isHistory ? " with history" : ""));
            // Both passes of a format use this name, so a .BIN file left from before is deleted
            // ahead of each run. It is expected back only for XMLBinaryTimeline with history.
            const std::string file = std::string("profile-") + c.format + ".out";
            ::remove(workspaceFile(file + ".BIN").c_str());
            begin(analyzerSpec(std::string("  profiler:\n    isActive: true\n    exportFormat: ") + c.format +
                               "\n    exportFile: " + file + "\n    isExportActiveOnly: " +
                               (isHistory ? "false" : "true") + "\n    isSaveHistory: " +
                               (isHistory ? "true" : "false") + "\n"));
            attach(false, false, true);
            runAndFinish();
            EXPECT_EQ(0u, readText(workspaceFile(file)).find(c.start));
            EXPECT_EQ(isHistory && std::string(c.format) == "XMLBinaryTimeline",
                      fileExists(workspaceFile(file + ".BIN")));

            const std::string options = written("ProfilerExport.");
            // The section's export comes first, the temporary one after it.
            const std::string exported = options.substr(0, options.find("Export.FileName", 1));
            for (const std::string &expected :
                 {"Export.FileName = " + file, std::string("Export.Type = ") + c.type,
                  std::string("Scope.AreaScope = All"), std::string("Scope.Functions = 1"),
                  std::string("Scope.Data = 1"), std::string("Scope.AUX = 1"),
                  std::string("Export.SaveTimeline = ") + (isHistory ? "1" : "0"),
                  std::string("Scope.ActiveOnly = ") + (isHistory ? "0" : "1")}) {
                // The added line end makes the value match as a whole: "= 1" would otherwise also
                // be found in "= 10".
                EXPECT_NE(std::string::npos, exported.find(expected + "\n")) << expected << "\n" << exported;
            }
            // The settings are searched as one text, so the lines must follow each other directly
            // and in this order.
            EXPECT_NE(std::string::npos, exported.find(c.settings)) << exported;
            EXPECT_EQ("stop export export", documentActions(m_sim.journal(), DOCUMENT));
            EXPECT_TRUE(fileExists(workspaceFile(CTestCase::PROFILER_TEMPORARY_EXPORT)));
        }
    }
}

TEST_F(AnalyzerResultsTest, TheTemporaryProfilerExportNamesAreasWithTheirDownloadFile)
{
    // Written out in full because analyzerSpec() always calls sumTo. Here useHelper runs, so
    // helper gets recorded and sumTo does not.
    begin("func: [useHelper, [2, 3]]\nanalyzer:\n  runMode: start\n  document: run.trd\n  profiler:\n"
          "    isActive: true\n");
    attach(false, false, true);
    CProfilerController2SPtr profiler = Access::profilerCtrl(*m_runner);
    execute();
    // finalizeProfiler is called by itself below, so the test does what comes before it: the
    // sampling is stopped and the recording loaded. The journal is cleared after that, which
    // leaves only the option writes of finalizeProfiler to compare.
    m_doc->stopSampling();
    m_doc->waitUntilLoaded(0, 10, false);
    m_sim.clearJournal();
    CProfilerData2SPtr data = Access::finalizeProfiler(*m_runner, profiler, m_spec->getAnalyzer(true)->getProfiler(true));
    ASSERT_TRUE(data);
    EXPECT_EQ(1u, data->getStatistics(CProfilerArea2::EFunctions, "helper,,runner.c").getNumHits());
    // sumTo never ran: the recording holds no such area.
    EXPECT_FALSE(data->hasArea(CProfilerArea2::EFunctions, "sumTo,,runner.c"));
    // Always for the temporary export, then the document's own setting back.
    EXPECT_EQ(" = Always\n = Auto\n", written(CTestCase::PROFILER_PARTITION_NAME_OPTION));
    EXPECT_TRUE(fileExists(workspaceFile(CTestCase::PROFILER_TEMPORARY_EXPORT)));
}

TEST_F(AnalyzerResultsTest, ThePartitionNameOptionKeepsTheUsersSettingAlsoWhenTheExportFails)
{
    for (bool isFailing : {false, true}) {
        SCOPED_TRACE(isFailing);
        begin(analyzerSpec("  profiler:\n    isActive: true\n"));
        attach(false, false, true);
        // Set once attach() has opened the document and before the finish. "Never" differs from
        // both the "Always" of the temporary export and the "Auto" seen in the test above, so only
        // a true restore gives it back.
        setDocumentOption(CTestCase::PROFILER_PARTITION_NAME_OPTION, "Never");
        execute();
        StrVector results;
        StrVector merge;
        if (isFailing) {
            // A write after the partition-name option's fails the temporary export.
            m_sim.failNext(std::string("DuvalinkIDE3::Option(0xF1, \"\", \"/Document/") + DOCUMENT +
                               "/ProfilerExport.Scope.ContextScope\"",
                           DUVALINK_E_ERROR, "refused");
            // Any IException will do, since the point is the option read afterwards: it must be
            // back although the exception cut the export short.
            raised<IException>([&] { m_runner->runTest_finalize(results, false, merge); });
        } else {
            m_runner->runTest_finalize(results, false, merge);
        }
        EXPECT_EQ("Never", documentOption(CTestCase::PROFILER_PARTITION_NAME_OPTION));
    }
}

TEST_F(AnalyzerResultsTest, TheTestsCoverageExportCarriesItsIdCommentsAndASafeFileName)
{
    // Three places feed the export: the id, the comment at the end of the coverage line, which
    // becomes Info.Comments, and the comment lines above it, which become Info.Description.
    begin("id: grp/t-1\nfunc: [sumTo, [3]]\nanalyzer:\n  runMode: start\n  document: run.trd\n"
          "  # first line\n  #  second line\n  coverage: # smoke test\n    isActive: true\n"
          "    exportFormat: Text\n    exportFile: cov-${_testId}.txt\n");
    attach(false, true, false);
    runAndFinish(StrVector());
    // A slash would make the ID a path with a folder, so ${_testId} turns grp/t-1 into grp_t-1 in
    // the file name, while Info.TestID keeps the ID unchanged.
    EXPECT_EQ(0u, readText(workspaceFile("cov-grp_t-1.txt")).find("Coverage of "));
    EXPECT_EQ("grp/t-1", documentOption("Info.TestID"));
    EXPECT_EQ("smoke test", documentOption("Info.Comments"));
    // The blanks after the comment sign are dropped, two of them in the second line, and each line
    // keeps its own line end.
    EXPECT_EQ("first line\nsecond line\n", documentOption("Info.Description"));
    EXPECT_TRUE(fileExists(workspaceFile(COVERAGE_TEMPORARY_EXPORT)));
}

TEST_F(AnalyzerResultsTest, TheMergeListOfTheFinishIsMergedIntoTheCoverage)
{
    begin(analyzerSpec("  coverage:\n    isActive: true\n"));
    attach(false, true, false);
    // The first round never reaches the finish. It only records one run of sumTo and leaves it in
    // the workspace as earlier.trd.
    execute();
    m_doc->stopSampling();
    m_doc->waitUntilLoaded(0, 10, false);
    m_doc->saveAs("earlier.trd", true);

    // A second run with a new document and new controllers, so its own recording holds one
    // execution of sumTo.
    begin(analyzerSpec("  coverage:\n    isActive: true\n"));
    attach(false, true, false);
    runAndFinish(StrVector{"earlier.trd"});
    EXPECT_NE(std::string::npos, m_sim.journal().find("Path: earlier.trd"));
    CCoverageData2SPtr readBack = CCoverageData2::createInstance(workspaceFile(COVERAGE_TEMPORARY_EXPORT), true);
    // One execution comes from earlier.trd and one from this run. A count of 1 would mean that the
    // list was not merged.
    EXPECT_EQ(2, readBack->getStatistic(CCoverageStatistic2::EFunction, "sumTo")->getExecutionCount());
}

}  // namespace
}  // namespace analyzerresults_test

namespace analyzerresults_test {
namespace {

TEST_F(AnalyzerResultsTest, ARunThroughRunTestReadsBothRecordingsBackAndKeepsTheDocumentsSetting)
{
    // Opened only so that the option can be set before the run. No controllers are handed to the
    // runner here; it has to set up the analyzers from the specification.
    m_doc = std::make_shared<CAnalyzerDocController>(m_connection, CAnalyzerDocController::ANALYZER, DOCUMENT, "w",
                                                     false);
    setDocumentOption(CTestCase::PROFILER_PARTITION_NAME_OPTION, "Never");
    const CTestResultSPtr result =
        run(analyzerSpec("  coverage:\n    isActive: true\n    statistics:\n    - func: sumTo\n"
                         "  profiler:\n    isActive: true\n    codeAreas:\n    - name: sumTo\n"));
    ASSERT_TRUE(result);
    EXPECT_EQ("Never", documentOption(CTestCase::PROFILER_PARTITION_NAME_OPTION));
    for (const char *file : {COVERAGE_TEMPORARY_EXPORT, CTestCase::PROFILER_TEMPORARY_EXPORT}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fileExists(workspaceFile(file)));
    }
    const std::string profiled = readText(workspaceFile(CTestCase::PROFILER_TEMPORARY_EXPORT));
    EXPECT_NE(std::string::npos, profiled.find("<NAME>sumTo,,runner.c</NAME>")) << profiled;
    CCoverageData2SPtr covered = CCoverageData2::createInstance(workspaceFile(COVERAGE_TEMPORARY_EXPORT), true);
    // A single run without a merge list gives 1, against the 2 of the merge test above.
    EXPECT_EQ(1, covered->getStatistic(CCoverageStatistic2::EFunction, "sumTo")->getExecutionCount());
}

}  // namespace
}  // namespace analyzerresults_test
