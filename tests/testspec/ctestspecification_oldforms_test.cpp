// Old forms of test cases converted when a test specification has been
// read: the three old analyzer sections, "expect", and the quotes that old
// versions dropped from parameters and assigned values.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestenvironmentconfig.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/cteststub.h"
#include "testspec/ctestimports.h"
#include "testspec/ctestprofilerstatistics.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestspecification.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using velm::testrec::failureOf;
// Checks what becomes of old sections and lost quotes when a specification has been read. Many
// tests load YAML text and compare the printed result or single values; others fill a
// specification by hand and call parsingEnd() themselves, which is where the conversions run. The
// old trace, coverage and profiler sections end up in one analyzer section, and expect ends up in
// assert. Restoring quotes hangs on the environment version read last, which is static state, so a
// version has to be read before the conversion and reset afterwards.
typedef CTestSpecification S;

namespace {

// Both results are compared in full, the printed specification and the collected remarks, so an
// unexpected remark fails a row as well.
struct SOldForm {
    const char *name;
    const char *yaml;
    const char *loaded;
    const char *warnings;
};

// Run settings such as document and openMode move to the analyzer only from a section that was
// started; export settings move to the matching part whether it was started or not. So trace with
// runMode off loses a.trd and mode w but keeps CSV and t.csv. With coverage and profiler both
// started, p.trd is used and the coverage section, which held nothing else, disappears. A resumed
// run turns into start with openMode a.
const SOldForm OLD_FORMS[] = {
    {"trace started",
     "id: t\ntrace:\n  runMode: start\n  document: a.trd\n  exportFormat: CSV\n",
     "id: t\nanalyzer:\n  runMode: start\n  document: a.trd\n"
     "  trace:\n    isActive: true\n    exportFormat: CSV\n",
     ""},
    {"trace off keeps its export settings only",
     "trace:\n  runMode: off\n  document: a.trd\n  openMode: w\n  exportFormat: CSV\n"
     "  exportFile: t.csv\n",
     "analyzer:\n  trace:\n    exportFormat: CSV\n    exportFile: t.csv\n",
     ""},
    {"profiler wins over coverage",
     "coverage:\n  runMode: start\n  document: c.trd\n"
     "profiler:\n  runMode: start\n  document: p.trd\n  isSlowRun: true\n  trigger: trg\n"
     "  isSaveAfterTest: true\n  isCloseAfterTest: false\n",
     "analyzer:\n  runMode: start\n  document: p.trd\n  isSlowRun: true\n  trigger: trg\n"
     "  isSaveAfterTest: true\n  isCloseAfterTest: false\n  profiler:\n    isActive: true\n",
     "More than one old analyzer section has document file defined.\n"
     "    Used doc name from active section: 'p.trd'.\n"},
    {"two documents, none started",
     "trace:\n  document: t.trd\n  exportFile: t.txt\ncoverage:\n  runMode: off\n  document: c.trd\n",
     "analyzer:\n  trace:\n    exportFile: t.txt\n",
     "More than one old analyzer section has document file defined.\n"
     "    Used doc name from active section: ''.\n"},
    {"coverage resumed becomes started in append mode",
     "coverage:\n  runMode: resume\n  document: c.trd\n",
     "analyzer:\n  runMode: start\n  document: c.trd\n  openMode: a\n"
     "  coverage:\n    isActive: true\n",
     ""},
    {"open mode r is update",
     "trace: {runMode: start, openMode: r}\n",
     "analyzer:\n  runMode: start\n  openMode: u\n  trace:\n    isActive: true\n", ""},
    {"open mode w",
     "trace: {runMode: start, openMode: w}\n",
     "analyzer:\n  runMode: start\n  openMode: w\n  trace:\n    isActive: true\n", ""},
    {"coverage export settings and statistics",
     "coverage:\n  # as review\n  exportFormat: Review (HTML)  # html\n  formatVariant: v\n  exportFile: c.html\n"
     "  isAssemblerInfo: true\n  isLaunchViewer: false\n  isExportModuleLines: true\n"
     "  isExportSources: true\n  isExportFunctionLines: true\n  isExportAsm: true\n"
     "  isExportRanges: false\n  exportFunctionsFilter: f*\n  exportModulesFilter: m*\n"
     "  # expected\n  statistics:\n  - func: f\n    code: 80\n",
     "analyzer:\n  coverage:\n  # as review\n    exportFormat: Review (HTML)  # html\n"
     "    formatVariant: v\n"
     "    exportFile: c.html\n    isAssemblerInfo: true\n    isLaunchViewer: false\n"
     "    isExportModuleLines: true\n    isExportSources: true\n"
     "    isExportFunctionLines: true\n    isExportAsm: true\n    isExportRanges: false\n"
     "    exportFunctionsFilter: f*\n    exportModulesFilter: m*\n"
     "  # expected\n    statistics:\n    - func: f\n      code: 80\n",
     ""},
    {"coverage XML2 is XML",
     "coverage: {exportFormat: XML2}\n",
     "analyzer:\n  coverage:\n    exportFormat: XML\n", ""},
    {"profiler areas and settings",
     "profiler:\n  exportFormat: Text1\n  exportFile: p.txt\n  isExportActiveOnly: false\n"
     "  isProfileAUX: true\n  isSaveHistory: true\n"
     "  # code\n  codeAreas:\n  - name: f\n  # data\n  dataAreas:\n  - name: v\n",
     "analyzer:\n  profiler:\n    exportFormat: Text1\n    exportFile: p.txt\n"
     "    isExportActiveOnly: false\n    isProfileAUX: true\n    isSaveHistory: true\n"
     "  # code\n    codeAreas:\n    - name: f\n  # data\n    dataAreas:\n    - name: v\n",
     ""},
    {"profiler binary export becomes XML",
     "profiler: {exportFormat: Binary}\n",
     "analyzer:\n  profiler:\n    exportFormat: XML\n",
     "Invalid profiler export format in input file: 'Binary', replaced with XML export."},
    {"comments go with the keys",
     "# old trace\ntrace:\n  # the run\n  runMode: start\n  exportFormat: Text  # as text\n",
     "analyzer:\n  # the run\n  runMode: start\n# old trace\n  trace:\n    isActive: true\n"
     "    exportFormat: Text  # as text\n",
     ""},
    {"analyzer present: old sections stay",
     "analyzer: {runMode: start}\ntrace: {runMode: start}\n",
     "analyzer: {runMode: start}\ntrace: {runMode: start}\n", ""},
    {"expect becomes assert",
     "id: e\n# expected\nexpect:  # results\n- rv == 1\n- x > 0\n",
     "id: e\nassert:\n# expected\n  expressions:  # results\n  - rv == 1\n  - x > 0\n", ""},
    {"expect import rule moves to assert",
     "baseId: b\nimports:\n  expect:\n    inherit: false\n    ids: [a]\nexpect: [rv == 1]\n",
     "baseId: b\nimports:\n  assert:\n    inherit: false\nassert:\n  expressions: [rv == 1]\n", ""},
};

// An old analyzer section is converted only if no analyzer section is present; with both, the text
// stays as it was and no remark is added.
TEST(OldFormsTest, ConvertedOnLoading)
{
    for (const SOldForm &c : OLD_FORMS) {
        SCOPED_TRACE(c.name);
        CTestSpecificationSPtr spec = S::parseTestSpec(c.yaml);
        EXPECT_EQ(c.loaded, spec->toString());
        EXPECT_EQ(c.warnings, spec->getWarnings());
    }
}

// Every export format of the old sections names the same format of the new
// part.
TEST(OldFormsTest, ExportFormats)
{
    // Only formats that keep their name are listed here. XML2 for coverage and Binary for the
    // profiler turn into XML and have rows of their own above; Binary is kept for trace.
    const struct {
        const char *section;
        const char *format;
    } cases[] = {
        {"trace", "Text"},           {"trace", "CSV"},
        {"trace", "XML"},            {"trace", "Binary"},
        {"coverage", "HTML"},        {"coverage", "Text"},
        {"coverage", "CSV"},         {"coverage", "XML"},
        {"coverage", "Review (HTML)"}, {"coverage", "Review (Text)"},
        {"profiler", "Text"},        {"profiler", "XML"},
        {"profiler", "CSV"},         {"profiler", "Text1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.format);
        CTestSpecificationSPtr spec = S::parseTestSpec(std::string(c.section) +
                                                       ":\n  exportFormat: " + c.format + "\n");
        // No runMode is given, so the new part holds the format and no isActive.
        EXPECT_EQ(std::string("analyzer:\n  ") + c.section + ":\n    exportFormat: " + c.format +
                      "\n",
                  spec->toString());
        EXPECT_EQ("", spec->getWarnings());
    }
}

// trace is the only section with a runMode, so the analyzer's run mode comes from it. coverage
// stays at E_DEFAULT: a section that was not started leaves isActive unset and does not write
// false.
TEST(OldFormsTest, ConvertedValuesReadThroughTheNewRecords)
{
    CTestSpecificationSPtr spec = S::parseTestSpec(
        "trace: {runMode: start, exportFormat: Binary}\n"
        "coverage: {exportFormat: Review (Text)}\nprofiler: {exportFormat: CSV}\n");
    CTestAnalyzerSPtr analyzer = spec->getAnalyzer(true);
    EXPECT_EQ(CTestAnalyzer::M_START, analyzer->getRunMode());
    EXPECT_EQ(CTestAnalyzerTrace::EX_TrcAsBinary, analyzer->getTrace(true)->getExportFormat());
    EXPECT_EQ(CTestAnalyzerCoverage::EX_CCAsReviewText,
              analyzer->getCoverage(true)->getExportFormat());
    EXPECT_EQ(CTestAnalyzerProfiler::EProfilerAsCSV, analyzer->getProfiler(true)->getExportFormat());
    EXPECT_EQ(E_DEFAULT, analyzer->getCoverage(true)->isActive());
    EXPECT_EQ(E_DEFAULT, analyzer->isPredefinedTrigger());
    // Without an old open mode the analyzer's default applies.
    EXPECT_EQ(CTestAnalyzer::EWrite, analyzer->getOpenMode());
}

// A derived test case's remarks follow its base's own.
TEST(OldFormsTest, WarningsOfDerivedTestsFollowTheBase)
{
    CTestSpecificationSPtr spec = S::parseTestSpec(
        "profiler: {exportFormat: Binary}\n"
        "tests:\n- trace: {document: t.trd}\n  coverage: {document: c.trd}\n");
    // The first remark has no line end, so the second one follows it directly in the expected
    // text.
    EXPECT_EQ("Invalid profiler export format in input file: 'Binary', replaced with XML export."
              "More than one old analyzer section has document file defined.\n"
              "    Used doc name from active section: ''.\n",
              spec->getWarnings());
}

// The lists of the old sections move over only when they were there: a list
// made up for reading refuses changes, and stored in the new part it made
// every later assignment of areas or statistics fail.
TEST(OldFormsTest, AbsentListsStayUnsetAndWritable)
{
    // Neither old section has a list: coverage states just a runMode and profiler just a file
    // name. That absence must survive the conversion.
    CTestSpecificationSPtr spec =
        S::parseTestSpec("coverage: {runMode: start}\nprofiler: {exportFile: p.xml}\n");
    CTestAnalyzerSPtr analyzer = spec->getAnalyzer(false);
    CTestAnalyzerCoverageSPtr coverage = analyzer->getCoverage(false);
    CTestAnalyzerProfilerSPtr profiler = analyzer->getProfiler(false);
    EXPECT_FALSE(coverage->isSectionSet(CTestAnalyzerCoverage::E_SECTION_STATISTICS));
    EXPECT_FALSE(profiler->isSectionSet(CTestAnalyzerProfiler::E_SECTION_CODE_AREAS));
    EXPECT_FALSE(profiler->isSectionSet(CTestAnalyzerProfiler::E_SECTION_DATA_AREAS));

    // The lists to be assigned come from a second specification that is already in the new form,
    // so the conversion plays no part in them.
    CTestSpecificationSPtr source = S::parseTestSpec(
        "analyzer:\n  coverage:\n    statistics:\n    - func: f\n"
        "  profiler:\n    codeAreas:\n    - name: c\n    dataAreas:\n    - name: d\n");
    CTestAnalyzerCoverageSPtr sourceCoverage = source->getAnalyzer(true)->getCoverage(true);
    CTestAnalyzerProfilerSPtr sourceProfiler = source->getAnalyzer(true)->getProfiler(true);
    // failureOf reports the kind "nothing thrown" when the call passes, so an exception shows up
    // in the test output by its kind.
    EXPECT_EQ("nothing thrown", failureOf([&] {
                  coverage->assignListSection(CTestAnalyzerCoverage::E_SECTION_STATISTICS,
                                              sourceCoverage);
              }).kind);
    EXPECT_EQ("nothing thrown",
              failureOf([&] { profiler->setCodeAreas(sourceProfiler->getCodeAreas(true)); }).kind);
    EXPECT_EQ("nothing thrown",
              failureOf([&] { profiler->setDataAreas(sourceProfiler->getDataAreas(true)); }).kind);
    // The assigned lists are in the text as well, so the calls did more than not throw. coverage
    // was started and is active; profiler was not.
    EXPECT_EQ("analyzer:\n  runMode: start\n  coverage:\n    isActive: true\n"
              "    statistics:\n    - func: f\n"
              "  profiler:\n    exportFile: p.xml\n    codeAreas:\n    - name: c\n"
              "    dataAreas:\n    - name: d\n",
              spec->toString());
}

// Moved lists belong to the new part.
TEST(OldFormsTest, MovedListsHaveTheNewParent)
{
    CTestSpecificationSPtr spec = S::parseTestSpec(
        "coverage:\n  statistics:\n  - func: f\nprofiler:\n  codeAreas:\n  - name: c\n");
    CTestAnalyzerSPtr analyzer = spec->getAnalyzer(true);
    CTestBaseSPtr coverage = analyzer->getCoverage(true);
    CTestBaseSPtr profiler = analyzer->getProfiler(true);
    // An entry's parent is the part that holds the list and not the list itself. The move has to
    // set it anew, or it would still name the old section.
    EXPECT_EQ(coverage, analyzer->getCoverage(true)->getStatisticsList(true)->get(0)->getParent());
    EXPECT_EQ(profiler, analyzer->getProfiler(true)->getCodeAreas(true)->get(0)->getParent());
}

// The clash is looked at twice: through loading, where the caller sees only a ParserException with
// the text IO error, and through a direct parsingEnd(), where the IOException itself carries the
// advice and the data.
TEST(OldFormsTest, ExpectBesideAssertFails)
{
    const char *const MESSAGE = "Sections 'expect' and 'assert' may not be defined in the same "
                                "test case. Move expressions from section 'expect' to section "
                                "'assert'.";
    testrec::SFailure loading = failureOf(
        [] { S::parseTestSpec("id: t\nfunc: [f]\nexpect: [a]\nassert:\n  expressions: [b]\n"); });
    EXPECT_EQ("ParserException", loading.kind);
    EXPECT_EQ("IO error", loading.message);

    // Built by hand, because loading such a text already fails. ID and function name are set since
    // the exception reports both in its data.
    CTestSpecificationSPtr spec = std::make_shared<S>();
    spec->setTestId("t");
    spec->getFunctionUnderTest(false)->setName("f");
    spec->setTagValue(S::E_SECTION_EXPECT, "[a]");
    spec->getAssert(false)->setTagValue(CTestAssert::E_SECTION_ASSERT_EXPRESSIONS, "[b]");
    testrec::SFailure direct = failureOf([&] { spec->parsingEnd(); });
    EXPECT_EQ("IOException", direct.kind);
    EXPECT_EQ(MESSAGE, direct.message);
    EXPECT_EQ((std::vector<std::string>{"testCaseId=t", "function=f"}), direct.data);
    // Nothing changed.
    EXPECT_EQ("a", spec->getTagValue(S::E_SECTION_EXPECT, 0));
}

// A const specification must refuse before it changes a thing. The new sections are checked as
// well as the old one, because a conversion stopped halfway could leave a new section behind.
TEST(OldFormsTest, ConstSpecificationRefusesTheConversion)
{
    const struct {
        const char *name;
        int section;
        const char *value;
    } cases[] = {
        {"old trace", S::E_SECTION_TRACE, "{document: d.trd}"},
        {"expect", S::E_SECTION_EXPECT, "[a]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestSpecificationSPtr spec = std::make_shared<S>();
        // A stored description lets the steps before the conversions pass.
        spec->setDescription("d");
        // trace is a record and is filled by parsing into it; expect takes its list as a value.
        if (c.section == S::E_SECTION_TRACE)
            CYAMLUtil::parseTestBase(c.value, spec->getTestBase(c.section, false));
        if (c.section == S::E_SECTION_EXPECT)
            spec->setTagValue(c.section, c.value);
        spec->setConst(true);
        EXPECT_EQ("IllegalStateException", failureOf([&] { spec->parsingEnd(); }).kind);
        // Calls CTestBase's own version by its qualified name, so an override in the specification
        // has no say in whether the old section still has content.
        EXPECT_FALSE(spec->CTestBase::isSectionEmpty(c.section));
        EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_ANALYZER));
        EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_ASSERT));
    }

    // Nothing to convert: nothing refused.
    CTestSpecificationSPtr plain = S::parseTestSpec("id: p\nfunc: [f, ['a']]\n");
    plain->setConst(true);
    EXPECT_EQ("nothing thrown", failureOf([&] { plain->parsingEnd(); }).kind);
}

// The version of the environment configuration read last decides whether
// quotes are restored; the fixture leaves no version behind.
class QuotedScalarsTest : public ::testing::Test {
protected:
    static void readVersion(const std::string &version)
    {
        auto env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
        env->setVersion(version);
        // The environment takes the version first; its own conversions may
        // refuse texts that are not plain version numbers afterwards.
        try {
            env->parsingEnd();
        } catch (const IException &) {
        }
        // The ASSERT needs a function that returns nothing, and on failure it leaves only this
        // function: the test is marked as failed, but its remaining lines still run.
        ASSERT_EQ(version, CTestEnvironmentConfig::getStaticVersion());
    }
    // The version is static and would outlive the test, so whether later tests get their quotes
    // restored would depend on the test run before.
    void TearDown() override { readVersion(""); }
};

TEST_F(QuotedScalarsTest, VersionGate)
{
    // The rows fit a limit per part, 9, 12 and 144, and not an order of versions: 8.13.0 is not
    // converted because 13 exceeds 12, although 8 is below 9, and 9.11.200 falls out through its
    // 200. Blanks, dashes and a trailing -rc are tolerated; two parts alone or a leading v are
    // not.
    const struct {
        const char *version;
        bool isConverted;
    } cases[] = {
        {"9.12.144", true},  {"8.5.100", true},     {"0.0.0", true},
        {"9.12.144-rc", true}, {" 9 .12 .144", true}, {"9-12-144", true},
        {"9.12.145", false}, {"9.11.200", false},   {"8.13.0", false},
        {"10.0.0", false},   {"9.13.0", false},     {"8.15.0", false},
        {"9.12", false},     {"", false},           {"v9.1.1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // Has to come before the parse, since the quotes are restored while loading.
        readVersion(c.version);
        CTestSpecificationSPtr spec = S::parseTestSpec("func: [f, ['a']]\n");
        StrVector params;
        spec->getPositionParams(params);
        // YAML drops the quotes of 'a' and leaves a; restored means that they are part of the
        // value again.
        EXPECT_EQ(c.isConverted ? "'a'" : "a", params.at(0));
    }
}

TEST_F(QuotedScalarsTest, QuotesRestoredEverywhere)
{
    readVersion("9.0.1");
    CTestSpecificationSPtr spec = S::parseTestSpec(
        "func: [f, ['a', '\\n', 'ab', \"x\", plain]]\n"
        "init: {v: 'c', w: \"d e\", u: 7}\n"
        "initTargetFunc: [it, ['b']]\ninitFunc: [i, ['i']]\nendFunc: [e, ['e']]\n"
        "restoreTargetFunc: [r, ['r']]\n"
        "stubs:\n- stubbedFunc: s\n  assignSteps:\n  - assign: {rv: 'q'}\n"
        "testPoints:\n- tpId: p\n  steps:\n  - assign: {x: \"y\"}\n");
    StrVector params;
    spec->getPositionParams(params);
    // Single quotes come back for one character or an escape such as \n, but not for ab. Double
    // quotes come back for x, and plain text stays plain.
    EXPECT_EQ((StrVector{"'a'", "'\\n'", "ab", "\"x\"", "plain"}), params);
    StrStrMap init;
    spec->getInitMap(init);
    EXPECT_EQ((StrStrMap{{"v", "'c'"}, {"w", "\"d e\""}, {"u", "7"}}), init);
    for (const CTestFunctionSPtr &function :
         {spec->getInitTargetFunction(true), spec->getInitFunction(true),
          spec->getEndFunction(true), spec->getRestoreTargetFunction(true)}) {
        // params still holds five entries from before, so the size of 1 also shows that the call
        // replaces the content.
        function->getPositionParams(params);
        ASSERT_EQ(1u, params.size());
        EXPECT_EQ(3u, params[0].size()) << params[0];
        EXPECT_EQ('\'', params[0].front());
    }
    // Assigned values inside steps are reached too, here in a stub and below in a test point, so
    // the conversion has to go down through these lists.
    CTestBaseSPtr stubStep =
        spec->getStubs(true)->get(0)->getTestBaseList(CTestStub::E_SECTION_ASSIGN_STEPS, true)->get(0);
    EXPECT_EQ("'q'", stubStep->getTagValue(CTestEvalAssignStep::E_SECTION_ASSIGN, "rv"));
    CTestBaseSPtr pointStep =
        spec->getTestPoints(true)->get(0)->getTestBaseList(CTestPoint::E_SECTION_STEPS, true)->get(0);
    EXPECT_EQ("\"y\"", pointStep->getTagValue(CTestEvalAssignStep::E_SECTION_ASSIGN, "x"));

    // Double-quoted texts are double-quoted no more, so a second pass
    // changes nothing.
    const std::string written = spec->toString();
    // The restored quotes are now part of the text, so YAML puts its own around them and doubles
    // the inner ones: 'a' is written as '''a'''.
    EXPECT_NE(std::string::npos, written.find("'''a'''")) << written;
    // The version is still 9.0.1, so the second pass is not stopped by the version gate.
    spec->parsingEnd();
    EXPECT_EQ(written, spec->toString());
}

TEST_F(QuotedScalarsTest, ConstSpecificationRefusesTheConversion)
{
    // Order matters: parsed before the version is read, the parameter is loaded as a, and the pass
    // that would restore its quotes meets a specification that is already const.
    CTestSpecificationSPtr spec = S::parseTestSpec("func: [f, ['a']]\n");
    readVersion("9.0.1");
    spec->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { spec->parsingEnd(); }).kind);
    StrVector params;
    spec->getPositionParams(params);
    // The value is unchanged, so the refusal came before the write.
    EXPECT_EQ(StrVector{"a"}, params);
}

// A parameter that is no scalar is refused where it stands, before quotes
// are restored.
TEST_F(QuotedScalarsTest, NestedParameterIsRefused)
{
    readVersion("9.0.1");
    // 'a' alone would load; the list [n] behind it makes the whole load fail.
    EXPECT_EQ("ParserException", failureOf([&] { S::parseTestSpec("func: [f, ['a', [n]]]\n"); }).kind);
}


} // namespace
