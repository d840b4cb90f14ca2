// The written forms of a test result: goldens of the report and errors-only
// forms in YAML and XML, the text for display, and the export file links.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../support/scratchfolder.h"
#include "../testspec/testrecords.h"
#include "core/cpath.h"
#include "results/ctestresult.h"
#include "resultsupport.h"
#include "yaml/ccsvemitter.h"

using namespace velm;
using namespace velm::resulttest;
using velm::testrec::failureOf;
using velm::testrec::SFailure;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;

namespace ctestresult_forms_test {
namespace {

typedef CTestResult R;
typedef CTestProfilerStatistics Stats;
typedef CTestProfilerTime Time;

// Compares with the golden file; VELM_UPDATE_GOLDENS=1 writes it instead
// (the new file is then read and checked by hand before it is committed).
void expectGolden(const std::string &name, const std::string &text)
{
    const std::string path = std::string(VELM_SOURCE_DIR) + "/tests/fixtures/results/" + name;
    // The mere presence of the variable counts, not its value: setting it to 0 also rewrites the
    // files.
    if (std::getenv("VELM_UPDATE_GOLDENS") != nullptr)
        writeFile(path, text);
    // In an update run this reads back what was just written, so it confirms the writing and says
    // nothing about the text being right.
    EXPECT_EQ(readFile(path), text) << "golden " << name;
}

// The bare root is skipped in the base-test path, the others are named.
const char *const SPEC_TREE =
    "tests:\n"
    "- id: base\n"
    "  desc: common setup\n"
    "  tests:\n"
    "  - id: middle\n"
    "    tests:\n"
    "    - id: case1\n"
    "      desc: adds two numbers\n"
    "      tags: [fast, math]\n"
    "      func: [add, [1, 2], rv]\n"
    "      assert:\n"
    "        expressions: [rv == 3]\n"
    "      analyzer:\n"
    "        runMode: start\n"
    "        document: run.trd\n"
    "        trace: {isActive: true}\n"
    "        coverage: {isActive: true}\n"
    "        profiler: {isActive: true}\n";

// The root is kept beside the merged test case, so the tree it was derived from stays alive while
// the results are written.
struct SFixture {
    CTestSpecificationSPtr root;
    CTestSpecificationSPtr merged;
};

SFixture fixture()
{
    SFixture f;
    f.root = CTestSpecification::parseTestSpec(SPEC_TREE);
    // Goes from the bare root through base and middle to case1, taking the first derived test at
    // each level. The merge then gives the test case on which the results are built.
    f.merged = f.root->getDerivedTestSpec(0)->getDerivedTestSpec(0)->getDerivedTestSpec(0)->merge();
    return f;
}

// The error flag is passed in and not derived from the text, so the caller must keep the two
// consistent, as with "rv == 4" and a value of 3.
CTestExprResultSPtr expression(const std::string &text, bool isError,
                               const std::vector<std::pair<std::string, std::string>> &subs = {})
{
    auto result = std::make_shared<CTestExprResult>();
    result->setExpression(text);
    for (const auto &s : subs)
        result->addSubexpression(s.first, s.second);
    result->setError(isError);
    return result;
}

// An empty script error gives a hit without an error. The execution status alone doesn't make one:
// the passing result has a test point with CONDITION_FALSE and is still not in error.
CTestPointResultSPtr hit(const std::string &id, CTestPointResult::EExecStatus status,
                         const std::string &scriptError)
{
    auto result = std::make_shared<CTestPointResult>();
    result->setId(id);
    result->setLocation("adder.c:12");
    result->setExecStatus(status);
    result->setHitNoAndStepIdx(1, 0);
    result->getLogResult(false)->add("counter", "4", CLogResult::E_SECTION_BEFORE_ASSIGN);
    result->setScriptInfoVar("hit seen");
    result->setScriptRetVal(scriptError);
    // A failing hit gets an expression error as well, so that the goldens show both kinds in one
    // entry.
    if (!scriptError.empty())
        result->addExpressionError("counter < 3", "counter is 4");
    return result;
}

// 80 is expected for the executed code, so the callers choose the outcome through the measured
// value: 85 passes and 40 fails. The branch figure has no expected counterpart here.
CTestCoverageResultSPtr coverage(const std::string &function, const std::string &measured)
{
    auto result = std::make_shared<CTestCoverageResult>();
    result->setMeasured(CTestCoverageResult::E_SECTION_BYTES_ALL, 20);
    result->setMeasured(CTestCoverageResult::E_SECTION_LINES_ALL, 5);
    result->setMeasured(CTestCoverageResult::E_SECTION_CONDITIONS_ALL, 4);
    result->getExpectedCoverage(false)->setFunctionName(function);
    result->getExpectedCoverage(false)->setCodeExecuted("80");
    result->getMeasuredCoverage(false)->setFunctionName(function);
    result->getMeasuredCoverage(false)->setCodeExecuted(measured);
    result->getMeasuredCoverage(false)->setBranchTaken("50");
    return result;
}

// The measured times are the same for every area, so the upper limit decides: 5us passes and 3us
// fails. An empty value stands for a code area and a given value for a data area, which is what
// the last constructor argument receives.
CProfilerTestResultSPtr profilerArea(const std::string &name, const std::string &maxLimit,
                                     const std::string &value = "")
{
    auto expected = std::make_shared<Stats>();
    expected->setAreaName(name);
    expected->setAreaValue(value);
    expected->getTime(Stats::E_SECTION_NET_TIME, false)->setTime(Time::E_SECTION_MAX_TIME, maxLimit, 1);
    expected->getTime(Stats::E_SECTION_NET_TIME, false)->setTime(Time::E_SECTION_MIN_TIME, "1us", 0);
    expected->setHits("1", 0);
    CProfilerStatistics2 measured;
    // Three measured hits satisfy the expected 1, so the hits don't add an error to an area meant
    // to pass.
    measured.setNumHits(3);
    measured.setAreaValue(2);
    CProfilerStatistics2::STimeStats &net = measured.getTimeRef(CProfilerStatistics2::ENetTimes);
    // Written through the reference into the measured statistics. The numbers are assigned by
    // position and have to follow the order of the fields in the struct.
    net = {9000, 1500, 10, 1510, 4000, 20, 4020, 3000};
    return std::make_shared<CProfilerTestResult>(expected, measured, value.empty());
}

// Fills nearly all the optional parts, so the golden of the full form shows their blocks, while
// none of the values causes an error.
CTestResultSPtr passingResult(const SFixture &f)
{
    auto result = std::make_shared<R>(f.merged);
    result->setResultComment("reviewed");
    result->setDefaultDownloadFile("app.elf");
    result->setTargetException(false);
    result->getLogResult(false)->add("a", "1", CLogResult::E_SECTION_BEFORE_ASSIGN);
    result->getLogResult(false)->add("rv", "3", CLogResult::E_SECTION_AFTER_ASSIGN);
    result->addExprResult(R::E_SECTION_PRE_CONDITION, expression("a > 0", false, {{"a", "1"}}));
    result->addExprResult(R::E_SECTION_ASSERT, expression("rv == 3", false, {{"rv", "3"}}));
    result->addStubResult(hit("getValue", CTestPointResult::EXECUTED, ""));
    result->addTestPointResult(hit("tp1", CTestPointResult::CONDITION_FALSE, ""));
    auto usage = std::make_shared<CStackUsageResult>();
    // 120 used of a limit of 200 is within bounds. The failing result has the same usage with a
    // limit of 100.
    usage->setValues(0, 200, 16, 32, 120);
    result->setStackUsageResult(usage);
    result->addDryRunAssignment("limit", "10");
    result->addDiagram("add-flow.svg");
    result->appendScriptOutput(R::SE_INIT_FUNC, "initialised");
    // The blocks for these values are written because the specification has the analyzer started,
    // with trace, coverage and profiler active.
    result->setAnalyzerResults("run.trd", "/exports/trace.txt", "/exports/cov.html", "/exports/prof.xml",
                               {{"add", coverage("add", "85")}},
                               {{"add", profilerArea("add", "5us")}},
                               {{"counter", profilerArea("counter", "5us", "2")}});
    return result;
}

// Several sections mix passing and failing entries, so the errors-only form has something to leave
// out. A result with failures alone would not show whether the filtering works.
CTestResultSPtr failingResult(const SFixture &f)
{
    auto result = std::make_shared<R>(f.merged);
    result->getLogResult(false)->add("a", "1", CLogResult::E_SECTION_BEFORE_ASSIGN);
    result->addExprResult(R::E_SECTION_PRE_CONDITION, expression("a > 0", false, {{"a", "1"}}));
    result->addExprResult(R::E_SECTION_ASSERT, expression("rv == 4", true, {{"rv", "3"}}));
    result->addExprResult(R::E_SECTION_ASSERT, expression("rv > 0", false));
    result->addStubResult(hit("getValue", CTestPointResult::EXECUTED, ""));
    result->addStubResult(hit("setValue", CTestPointResult::HIT_COUNT_FALSE, "stub script failed"));
    result->addTestPointResult(hit("tp1", CTestPointResult::EXECUTED, "point script failed"));
    auto usage = std::make_shared<CStackUsageResult>();
    // 120 used against a limit of 100 gives the stack usage error.
    usage->setValues(0, 100, 16, 32, 120);
    result->setStackUsageResult(usage);
    result->appendScriptError(R::SE_END_FUNC, "endFunc raised");
    result->appendScriptOutput(R::SE_END_FUNC, "cleaning up");
    // The two functions fail in opposite places: "add" passes its coverage with 85 but exceeds the
    // 3us limit, while "sub" misses its coverage with 40 and stays within 5us. The trace export
    // name is empty, unlike in the passing result.
    result->setAnalyzerResults("run.trd", "", "/exports/cov.xml", "/exports/prof.xml",
                               {{"add", coverage("add", "85")}, {"sub", coverage("sub", "40")}},
                               {{"add", profilerArea("add", "3us")}, {"sub", profilerArea("sub", "5us")}},
                               {{"counter", profilerArea("counter", "5us", "2")}});
    return result;
}

CTestResultSPtr exceptionResult(const SFixture &f)
{
    // Combines an exception on the host side with one on the target, so both texts appear in the
    // same golden.
    auto result = std::make_shared<R>(f.merged, "Timeout while waiting for the target!");
    result->setTargetExceptionStr("Division by zero");
    result->setTargetException(true);
    return result;
}

// Calls the form directly and without a report configuration. The test of the report configuration
// uses this text as its reference.
std::string yamlForm(const CTestResultSPtr &result, bool isErrorsOnly)
{
    return yamlOf([&](const IEmitterSPtr &e) {
        if (isErrorsOnly)
            result->serializeErrorsOnly(e, CTestReportConfigSPtr());
        else
            result->serialize(e, CTestReportConfigSPtr());
    });
}

std::string xmlForm(const CTestResultSPtr &result, bool isErrorsOnly)
{
    return xmlOf([&](const IEmitterSPtr &e) {
        if (isErrorsOnly)
            result->serializeErrorsOnly(e, CTestReportConfigSPtr());
        else
            result->serialize(e, CTestReportConfigSPtr());
    });
}

TEST(TestResultForms, Goldens)
{
    const SFixture f = fixture();
    const struct {
        const char *name;
        CTestResultSPtr result;
        bool isError;
    } results[] = {{"passing", passingResult(f), false},
                   {"failing", failingResult(f), true},
                   {"exception", exceptionResult(f), true}};
    for (const auto &r : results) {
        SCOPED_TRACE(r.name);
        // Checks the overall flag before the goldens, so a fixture that turned out wrong is
        // noticed apart from a change in the written form.
        EXPECT_EQ(r.isError, r.result->isError());
        const std::string name = r.name;
        expectGolden(name + "-full.yaml", yamlForm(r.result, false));
        expectGolden(name + "-errors.yaml", yamlForm(r.result, true));
        expectGolden(name + "-full.xml", xmlForm(r.result, false));
        expectGolden(name + "-errors.xml", xmlForm(r.result, true));
        expectGolden(name + "-ui.txt", r.result->toUIString());
        // toString() is the full YAML form without a configuration, and therefore needs no golden
        // of its own.
        EXPECT_EQ(yamlForm(r.result, false), r.result->toString());
    }
}

TEST(TestResultForms, ReportConfigurationChoosesTheForm)
{
    const SFixture f = fixture();
    CTestResultSPtr result = failingResult(f);
    auto config = std::make_shared<CTestReportConfig>();
    config->addUserInfo("cvWorkspacePath", "/ws");
    // A configuration whose contents were not set gives the full form. The user info added above
    // doesn't change the text.
    EXPECT_EQ(yamlForm(result, false),
              yamlOf([&](const IEmitterSPtr &e) { result->serialize(e, config); }));
    // From here on the same serialize() call gives the errors-only form, so callers choose through
    // the configuration and need not call serializeErrorsOnly() themselves.
    config->setReportContents(CTestReportConfig::RCONFIG_ERRORS_ONLY);
    EXPECT_EQ(yamlForm(result, true),
              yamlOf([&](const IEmitterSPtr &e) { result->serialize(e, config); }));
    config->setIncludeTestSpec(true);
    const std::string withSpec = yamlOf([&](const IEmitterSPtr &e) { result->serialize(e, config); });
    // Looks just for signs of the embedded specification, as its exact text is not what this test
    // is about.
    EXPECT_NE(std::string::npos, withSpec.find("tests: ")) << withSpec;
    EXPECT_NE(std::string::npos, withSpec.find("id: case1")) << withSpec;
}

// The error flags are written even when they are all false, and so are the empty base tests and
// exception texts. Blocks for expressions, stubs, scripts or the analyzer don't appear until
// something is added.
TEST(TestResultForms, NewResultWritesOnlyItsIdentityAndFlags)
{
    auto result = std::make_shared<R>(CTestSpecification::parseTestSpec("id: t1\nfunc: [f]\n"));
    EXPECT_EQ("testResult:\n  testId: t1\n  function: f\n  baseTests:\n  isError: false\n"
              "  isPreConditionError: false\n  isExprError: false\n  isTargetExceptionError: false\n"
              "  targetExceptionStr:\n  isException: false\n  exceptionStr:\n"
              "  isCoverageError: false\n  isProfilerCodeError: false\n  isProfilerDataError: false\n"
              "  isScriptError: false\n  isStubError: false\n  isTestPointError: false\n"
              "  isStackUsageError: false\n",
              result->toString());
    // With nothing to report, the display text is an empty YAML map. The same "{}" ends the texts
    // in the next test, where just headings come before it.
    EXPECT_EQ("{}\n", result->toUIString());
}

TEST(TestResultForms, UIStringOfTheSingleFailures)
{
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec("id: t1\nfunc: [f]\n");
    auto exception = std::make_shared<R>(testSpec, "lost");
    // The exception text is followed by no line break, so the "{}" stands directly after it. The
    // other headings end their line first.
    EXPECT_EQ("Exception was thrown:\n    lost{}\n", exception->toUIString());

    auto assertOnly = std::make_shared<R>(testSpec);
    assertOnly->addExprResult(R::E_SECTION_ASSERT, expression("x == 2", true, {{"x", "1"}}));
    // The subexpression is listed below its expression with its value, indented by four spaces.
    EXPECT_EQ("Assert expression error:\nx == 2\n    x = 1\n{}\n", assertOnly->toUIString());

    auto preOnly = std::make_shared<R>(testSpec);
    preOnly->addExprResult(R::E_SECTION_PRE_CONDITION, expression("p", true));
    EXPECT_EQ("Pre-condition expression error:\np\n{}\n", preOnly->toUIString());

    CTestSpecificationSPtr expecting =
        CTestSpecification::parseTestSpec("id: t1\nfunc: [f]\nassert: {isExpectException: true}\n");
    auto missing = std::make_shared<R>(expecting);
    // Reports that no target exception came. The specification expects one, so this very value is
    // the failure, while for an ordinary test case it is the normal outcome.
    missing->setTargetException(false);
    EXPECT_EQ("Target Exception was not thrown, but it was expected!\n{}\n", missing->toUIString());
    // The opposite case: the specification expects no exception, and the text set beforehand is
    // shown behind the heading.
    auto unexpected = std::make_shared<R>(testSpec);
    unexpected->setTargetExceptionStr("bus error");
    unexpected->setTargetException(true);
    EXPECT_EQ("Target Exception was thrown, but not expected: bus error\n{}\n", unexpected->toUIString());

    auto script = std::make_shared<R>(testSpec);
    // The script error is added first but shown last, so the order of the text is fixed and
    // doesn't follow the order of the calls.
    script->appendScriptError(R::SE_INIT_FUNC, "failed");
    script->addExprResult(R::E_SECTION_ASSERT, expression("z", true));
    // The script block follows its heading at once, the plain headings come
    // as they are written.
    EXPECT_EQ("Assert expression error:\nz\nScript results:\n- scriptErrors\n- initFunc: failed\n{}\n",
              script->toUIString());
}

TEST(TestResultForms, OnlyFailingCodeAreasStillWriteDataProfiler)
{
    const SFixture f = fixture();
    auto result = std::make_shared<R>(f.merged);
    // The code area "add" exceeds its 3us limit, while the data area "counter" stays within 5us.
    // The errors-only form thus has an entry for one section and none for the other.
    result->setAnalyzerResults("run.trd", "", "", "prof.xml", {},
                               {{"add", profilerArea("add", "3us")}},
                               {{"counter", profilerArea("counter", "5us", "2")}});
    const std::string errors = yamlForm(result, true);
    // The data section is not dropped when all its areas pass: it is written as an empty list
    // beside the failing code area.
    EXPECT_NE(std::string::npos, errors.find("  dataProfiler: []\n")) << errors;
    EXPECT_NE(std::string::npos, errors.find("  codeProfiler:\n  - funcName: add\n")) << errors;
}

// The run mode takes precedence over the single switches. Trace, coverage and profiler are all
// active and file names are supplied, yet neither the trace block nor the files block is written.
TEST(TestResultForms, AnalyzerOffWritesNoBlocks)
{
    CTestSpecificationSPtr off = CTestSpecification::parseTestSpec(
        "id: t\nfunc: [f]\nanalyzer:\n  runMode: off\n  trace: {isActive: true}\n"
        "  coverage: {isActive: true}\n  profiler: {isActive: true}\n");
    auto result = std::make_shared<R>(off);
    result->setAnalyzerResults("run.trd", "/t.txt", "/c.xml", "/p.xml", {}, {}, {});
    const std::string text = result->toString();
    EXPECT_EQ(std::string::npos, text.find("trace")) << text;
    EXPECT_EQ(std::string::npos, text.find("files")) << text;
}

// The "exportFile" of the trace block, or nothing.
std::string exportLinkOf(const CTestReportConfigSPtr &config, const std::string &exportFile)
{
    // Trace is the one analyzer part made active, so the "exportFile" found in the text can't come
    // from coverage or profiler.
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(
        "id: t\nfunc: [f]\nanalyzer:\n  runMode: start\n  trace: {isActive: true}\n");
    auto result = std::make_shared<R>(testSpec);
    result->setAnalyzerResults("run.trd", exportFile, "", "", {}, {}, {});
    const std::string text =
        yamlOf([&](const IEmitterSPtr &e) { result->serialize(e, config); });
    const std::string key = "exportFile: ";
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return "<none>";
    // Cuts out the rest of the line after the key. For "exportFile: a" at position 0 the key has
    // 12 characters and the line break is at 13, which leaves a length of 13 - 0 - 12 = 1.
    return text.substr(at + key.size(), text.find('\n', at) - at - key.size());
}

TEST(TestResultForms, ExportFileLinks)
{
    testsupport::CScratchFolder scratch;
    // The workspace and the reports folder lie side by side, so a relative link from the report
    // has to go up one level and down into "ws".
    const std::string workspace = scratch.path() + "/ws";
    const std::string reports = scratch.path() + "/reports";
    CPath::createDir(workspace + "/out");
    CPath::createDir(reports);
    const std::string testFile = scratch.path() + "/tests.yaml";
    // Builds a new configuration for each call, so no setting leaks from one case into another.
    const auto config = [&](bool withWorkspace, bool isAbsoluteLinks, bool withTestFile) {
        auto c = std::make_shared<CTestReportConfig>();
        if (withWorkspace)
            c->addUserInfo("cvWorkspacePath", workspace);
        c->setAbsPathForLinks(isAbsoluteLinks);
        // The report name is relative. It is resolved against the folder of the test file, here
        // the scratch folder, which puts the report into the reports folder created above.
        c->setFileName("reports/report.xml");
        if (withTestFile)
            c->setYspecFileName(testFile);
        return c;
    };
    // Without a configuration there is no workspace, and a relative export name is completed with
    // the current folder instead.
    const std::string cwd = CPath::getCurrentDir();
    // A name ending in .htm or .html is treated as a folder and gets "/index.html" appended. The
    // suffix must match exactly, so .xhtml and .HTM stay as they are. A configuration without a
    // workspace gives no link, even for an absolute name.
    const struct {
        const char *name;
        CTestReportConfigSPtr config;
        std::string exportFile;
        std::string link;
    } cases[] = {
        {"absolute, no configuration", nullptr, "/data/trace.txt", "file:///data/trace.txt"},
        {"absolute .htm, no configuration", nullptr, "/data/cov.htm", "file:///data/cov.htm/index.html"},
        {"absolute .html", config(true, false, true), "/data/cov.html", "file:///data/cov.html/index.html"},
        {"Windows absolute", config(true, false, true), "C:\\data\\t.txt", "file://C:/data/t.txt"},
        {"absolute without workspace", config(false, false, true), "/data/trace.txt", "<none>"},
        {"relative without workspace", config(false, true, true), "out/trace.txt", "<none>"},
        {"relative, relative links", config(true, false, true), "out/trace.txt", "../ws/out/trace.txt"},
        {"relative .html, relative links", config(true, false, true), "out/cov.html",
         "../ws/out/cov.html/index.html"},
        {"relative, absolute links", config(true, true, true), "out/trace.txt",
         "file://" + workspace + "/out/trace.txt"},
        {"relative, no configuration", nullptr, "out/trace.txt", "file://" + cwd + "/out/trace.txt"},
        {"empty name", config(true, false, true), "", "<none>"},
        {"not an html suffix", nullptr, "/data/cov.xhtml", "file:///data/cov.xhtml"},
        {"upper-case suffix", nullptr, "/data/cov.HTM", "file:///data/cov.HTM"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.link, exportLinkOf(c.config, c.exportFile));
    }
    // A relative link starts at the report, whose folder is found through the test file. Without
    // that name the link can't be computed and the call throws.
    SFailure noTestFile = failureOf([&] { exportLinkOf(config(true, false, false), "out/trace.txt"); });
    EXPECT_EQ("IllegalArgumentException", noTestFile.kind);
    EXPECT_EQ("Name of 'yspec' file with test cases is empty. Please make sure that test cases are saved.",
              noTestFile.message);
    // An absolute link needs just the workspace, so the same missing test file does no harm here.
    EXPECT_EQ("file://" + workspace + "/out/trace.txt",
              exportLinkOf(config(true, true, false), "out/trace.txt"));
}

TEST(TestResultForms, CSVEmitterTakesTheReportForm)
{
    const SFixture f = fixture();
    CTestResultSPtr result = failingResult(f);
    auto stream = std::make_shared<CStringStream>();
    // A second pointer to the same stream, typed as the interface. The first one is kept because
    // the text is read from it at the end.
    IStreamSPtr sink = stream;
    IEmitterSPtr csv = EmitterFactory::createCSVEmitter(sink, ",", true);
    // The result writes just its own content, so the caller has to open the stream and the
    // document before it and close both afterwards, in reverse order, before reading the text.
    csv->startStream();
    csv->startDocument(true);
    result->serializeErrorsOnly(csv, CTestReportConfigSPtr());
    csv->endDocument(true);
    csv->endStream();
    const std::string text = stream->getString();
    // Checks that the test id and a script error arrive in the CSV text, without fixing its
    // layout.
    EXPECT_NE(std::string::npos, text.find("case1")) << text;
    EXPECT_NE(std::string::npos, text.find("endFunc raised")) << text;
}

} // namespace
} // namespace ctestresult_forms_test
