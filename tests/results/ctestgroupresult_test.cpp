// Group results: how test results are counted, the statistics computed over a
// group's filter, the failure labels, the report form and the text for the
// user, and the function statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "../support/exceptioncheck.h"
#include "../support/scratchfolder.h"
#include "execution/ctestfiltercontroller.h"
#include "execution/ctestglobalscontainer.h"
#include "results/ctestgroupresult.h"
#include "resultsupport.h"
#include "yaml/cyamlutil.h"

namespace velm {
namespace ctestgroupresult_test {

using resulttest::SSectionRow;
using resulttest::yamlOf;
using resulttest::xmlOf;
using testsupport::dataItem;
using testsupport::raised;

typedef CTestGroupResult G;
typedef CTestGrpFuncStat F;

// Compares the text with a stored file. When VELM_UPDATE_GOLDENS is set, the file is written first
// and then read back, so an update run passes whatever the text is. After such a run the changed
// files have to be read by a person, because the test itself no longer checks them.
void expectGolden(const std::string &name, const std::string &text)
{
    // The path leads into the source tree, so an update run changes the fixtures in place and not
    // a copy in the build folder.
    const std::string path = std::string(VELM_SOURCE_DIR) + "/tests/fixtures/results/" + name;
    if (std::getenv("VELM_UPDATE_GOLDENS") != nullptr)
        testsupport::writeFile(path, text);
    EXPECT_EQ(testsupport::readFile(path), text) << "golden " << name;
}

// One download file app.elf: module src/a.c with f1, f2 and f3, module
// src/b.c with g1.
CTestFilterControllerSPtr catalogueController()
{
    CTestGlobalsContainerSPtr globals = std::make_shared<CTestGlobalsContainer>();
    CTestGlobalsContainer::SCoreData &data = globals->getCoreData("");
    data.m_defaultDownloadFile = "/out/app.elf";
    data.m_partitionPaths = {"/out/app.elf"};
    data.m_partitionNames = {"app.elf"};
    data.m_partitions.resize(1);
    // The position in this list matters: the functions below refer to their module by index, so
    // src/a.c must stay at 0 and src/b.c at 1.
    data.m_partitions[0].m_modules = {CModule("src/a.c", "a.c"), CModule("src/b.c", "b.c")};
    // The number is the index of the module in m_modules. The entry {"g1", 1} therefore places g1
    // in src/b.c, while the three entries with 0 belong to src/a.c.
    const std::pair<const char *, int> functions[] = {{"f1", 0}, {"f2", 0}, {"f3", 0}, {"g1", 1}};
    for (const auto &function : functions)
        data.m_partitions[0].m_functions.push_back(
            CFunction(function.first, function.first, "", "int", function.second, {}, {}, {}, {}));
    CTestFilterControllerSPtr controller = std::make_shared<CTestFilterController>();
    auto env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    // The controller gets its symbols here, after the download file, modules and functions have
    // been entered above. Tests that select by module, such as src/a.c, depend on these entries.
    controller->refreshSymbols(env, globals);
    return controller;
}

// Builds a group from its YAML text, so each test can state the id, description and filter it
// needs in one line.
CTestGroupSPtr groupOf(const std::string &yaml)
{
    CTestGroupSPtr group = std::make_shared<CTestGroup>();
    CYAMLUtil::parseTestBase(yaml, group);
    return group;
}

// A unit test of a function of module src/a.c (or another), with the values
// filtering caches on it.
CTestSpecificationSPtr unitTest(const std::string &testId, const std::string &function,
                                const std::string &module = "src/a.c")
{
    CTestSpecificationSPtr spec =
        CTestSpecification::parseTestSpec("id: " + testId + "\nfunc: [" + function + "]\n");
    // These values are set by hand because no filtering runs in these tests. They decide where a
    // test is counted: function f1 of src/a.c in app.elf later appears as "a.c#"f1,,app.elf in the
    // function statistics, and under the key src/a.c in the count per module.
    spec->setMergedFilterInfo("", "app.elf", module, function, testId, StrVector());
    return spec;
}

// Unlike unitTest, this sets no merged filter values. The specification has no function, module or
// partition of its own, and the statistics have to find a name for it from the scope and the id.
CTestSpecificationSPtr systemTest(const std::string &testId)
{
    return CTestSpecification::parseTestSpec("id: " + testId + "\ntestScope: systemTest\n");
}

// The expression is not evaluated. It counts as failed because the error flag is set directly, so
// its text has no influence on the verdict.
CTestExprResultSPtr failedExpression()
{
    auto expression = std::make_shared<CTestExprResult>();
    expression->setExpression("rv == 4");
    expression->setError(true);
    return expression;
}

// Serves for stubs as well as test points. Which of the two kinds is counted depends only on the
// add method that resultWith passes it to.
CTestPointResultSPtr failedPoint()
{
    auto point = std::make_shared<CTestPointResult>();
    point->setId("p");
    point->addExpressionError("n < 3", "n is 4");
    return point;
}

// Fails because 80 is expected and only 40 is measured. Both values are needed, since the verdict
// comes from comparing them.
CTestCoverageResultSPtr failedCoverage()
{
    auto coverage = std::make_shared<CTestCoverageResult>();
    coverage->getExpectedCoverage(false)->setCodeExecuted("80");
    coverage->getMeasuredCoverage(false)->setCodeExecuted("40");
    return coverage;
}

// Builds a code area when the value is empty and a data area otherwise. The area has a maximum net
// time of 1us, and the measured net times all lie above it, so the result fails in both forms.
CProfilerTestResultSPtr failedProfilerArea(const std::string &value)
{
    auto expected = std::make_shared<CTestProfilerStatistics>();
    expected->setAreaName("area");
    expected->setAreaValue(value);
    expected->getTime(CTestProfilerStatistics::E_SECTION_NET_TIME, false)
        ->setTime(CTestProfilerTime::E_SECTION_MAX_TIME, "1us", 1);
    CProfilerStatistics2 measured;
    measured.setNumHits(1);
    measured.getTimeRef(CProfilerStatistics2::ENetTimes) = {9000, 9000, 9000, 9000, 9000, 9000, 9000, 9000};
    // The last argument tells the result whether it is for code or data, and it is derived from
    // the value: "" gives true for a code area, "2" gives false for a data area.
    return std::make_shared<CProfilerTestResult>(expected, measured, value.empty());
}

// The ways in which resultWith can make a result fail. The order after NONE is the same as that of
// the labels in getFailedSections, which keeps the table of count cases easy to compare.
enum EFailure { NONE, PRECOND, ASSERT, COVERAGE, PROF_CODE, PROF_DATA, STUB, TEST_POINT, STACK, TARGET_EXC };

// A result of the specification that fails in the given ways only.
CTestResultSPtr resultWith(const CTestSpecificationSPtr &spec, const std::vector<EFailure> &failures,
                           const std::string &exceptionText = "")
{
    // A non-empty text puts the result in error. This is independent of the failures in the list,
    // so a result can have both, as t4 in threeFunctionRun does.
    auto result = std::make_shared<CTestResult>(spec, exceptionText);
    // Sets a definite "no target exception" first, so that only TARGET_EXC in the list can turn it
    // on.
    result->setTargetException(false);
    StrCoverageTestResultsMap coverage;
    StrProfilerTestResultsMap profilerCode, profilerData;
    // Expressions, stubs, test points, stack usage and target exceptions go straight into the
    // result. Coverage and profiler failures are first collected in maps, because the result takes
    // those together in one call after the loop.
    for (EFailure failure : failures) {
        switch (failure) {
        case NONE:
            break;
        case PRECOND:
            result->addExprResult(CTestResult::E_SECTION_PRE_CONDITION, failedExpression());
            break;
        case ASSERT:
            result->addExprResult(CTestResult::E_SECTION_ASSERT, failedExpression());
            break;
        case COVERAGE:
            coverage["f"] = failedCoverage();
            break;
        case PROF_CODE:
            profilerCode["area"] = failedProfilerArea("");
            break;
        case PROF_DATA:
            profilerData["area"] = failedProfilerArea("2");
            break;
        case STUB:
            result->addStubResult(failedPoint());
            break;
        case TEST_POINT:
            result->addTestPointResult(failedPoint());
            break;
        case STACK: {
            auto usage = std::make_shared<CStackUsageResult>();
            usage->setValues(0, 100, 16, 32, 120);
            result->setStackUsageResult(usage);
            break;
        }
        case TARGET_EXC:
            result->setTargetException(true);
            break;
        }
    }
    // Called for every result, also with empty maps, so a passing result carries analyzer data
    // too. The file name comes from the test id, for example t1.trd.
    result->setAnalyzerResults(spec->getTestId() + ".trd", "", "", "", coverage, profilerCode, profilerData);
    return result;
}

// The list {NONE} adds no failure and the exception text stays empty, which leaves a result that
// counts as passed.
CTestResultSPtr passed(const CTestSpecificationSPtr &spec)
{
    return resultWith(spec, {NONE});
}

// A group with its test cases placed as the bench places them.
struct SGroupRun {
    // The order of these members matters. They are initialized as declared, and the constructor
    // passes group to the result, so group must stay above result.
    CTestFilterControllerSPtr controller = catalogueController();
    CTestGroupSPtr group;
    CTestGroupResultSPtr result;

    explicit SGroupRun(const std::string &groupYaml)
        : group(groupOf(groupYaml)), result(std::make_shared<G>(group))
    {
    }
    // Adds the result on each call but places the specification in the group only once. Tests that
    // need results without a placed test case call result->addTestResult directly instead.
    void add(const CTestSpecificationSPtr &spec, const CTestResultSPtr &testResult)
    {
        if (!group->containsTestCase(spec)) {
            // The test case gets an owner group below the tested group, marked as belonging to the
            // filter group. Both the owner group and the test case have to be registered, since
            // these are two separate lists of the group.
            auto owner = std::make_shared<CTestGroup>(group, spec);
            owner->setBelongsToFilterGroup(true);
            group->addTestOwnerGroup(owner);
            group->addTestCase(spec);
        }
        result->addTestResult(spec, testResult);
    }
    // Computes the statistics from the results added so far, so it comes after the last add. The
    // coverage controller is empty, which is why the coverage document and export file sections
    // stay empty in these tests.
    void finalize()
    {
        result->finalizeResults(controller, group, std::make_shared<CTestHostVars>(), CCoverageController2SPtr(),
                                "group.trd");
    }
};

// Reads a section through the base class by its plain number, so loops that run over section ids
// can use it without a cast.
std::string sectionText(const CTestBaseSPtr &record, int section)
{
    return record->getTagValue(section);
}

// Name and counts of every function statistic, in list order.
std::string funcStatsOf(const CTestGroupResultSPtr &result)
{
    // Each entry has the form name passed/failed/error and ends with "; ". A function f2 with one
    // test of each verdict gives "a.c#"f2,,app.elf 1/1/1; and the order of the list becomes part
    // of what is compared.
    std::string text;
    for (const CTestBaseSPtr &element : *result->getFunctionStatList(true)) {
        CTestGrpFuncStatSPtr stat = F::cast(element);
        text += stat->getQualFuncName() + " " + stat->getTagValue(F::E_TESTS_PASSED) + "/" +
                stat->getTagValue(F::E_TESTS_FAILED) + "/" + stat->getTagValue(F::E_TESTS_ERROR) + "; ";
    }
    return text;
}

// f1: one passing test; f2: three tests, one failed and one in error; f3
// without tests. The filter selects module src/a.c only.
SGroupRun threeFunctionRun()
{
    SGroupRun run("id: grpA\ndesc: adder functions\nfilter: {modules: [src/a.c]}\n");
    CTestSpecificationSPtr t1 = unitTest("t1", "f1");
    run.add(t1, passed(t1));
    CTestSpecificationSPtr t2 = unitTest("t2", "f2");
    run.add(t2, resultWith(t2, {NONE}));
    CTestSpecificationSPtr t3 = unitTest("t3", "f2");
    // Two failure kinds in one test: it adds one to the failed test cases, but one to the
    // pre-condition count and one to the stub count.
    run.add(t3, resultWith(t3, {PRECOND, STUB}));
    CTestSpecificationSPtr t4 = unitTest("t4", "f2");
    // The exception text outweighs the failed assertion. This test counts as an error, and its
    // ASSERT does not appear in the count of failed assertions.
    run.add(t4, resultWith(t4, {ASSERT}, "Timeout while waiting for the target!"));
    return run;
}

TEST(GroupResultTest, SectionTablesCarryTheKeysAndKindsOfTheReportForm)
{
    // Short names for the section kinds, which keep the table below readable with one entry per
    // section.
    const CTestObject::ETestObjType S = CTestObject::EYAMLScalar, M = CTestObject::EYAMLMap,
                                    B = CTestObject::ETestBase, Q = CTestObject::EYAMLSeqence,
                                    L = CTestObject::ETestBaseList;
    // Holds the rows for ids 0 to 43 and 45. Id 44 has no row, although the size check below
    // counts it. Ids and keys are written out as literals, so renumbering or renaming a section
    // makes this test fail.
    const std::vector<SSectionRow> rows = {
        {0, "noOfTestCasesInGroup", S},    {1, "noOfFunctionsInGroup", S},    {2, "noOfModulesInGroup", S},
        {3, "noOfPartitionsInGroup", S},   {4, "exception", S},               {5, "passedTestCases", S},
        {6, "failedTestCases", S},         {7, "errorTestCases", S},          {8, "passedFunctions", S},
        {9, "failedFunctions", S},         {10, "errorFunctions", S},         {11, "passedModules", S},
        {12, "failedModules", S},          {13, "errorModules", S},           {14, "passedPartitions", S},
        {15, "failedPartitions", S},       {16, "errorPartitions", S},        {17, "failedPrecond", S},
        {18, "failedAssert", S},           {19, "failedCoverage", S},         {20, "failedProfilerCode", S},
        {21, "failedProfilerData", S},     {22, "failedStub", S},             {23, "failedTestPoint", S},
        {24, "failedStackUsage", S},       {25, "failedTargetExecptions", S}, {26, "resultComment", S},
        {27, "defaultDownloadFile", S},    {28, "stackUsage", B},             {29, "diagrams", Q},
        {30, "minTestCasesForFunc", S},    {31, "avgTestCasesForFunc", S},    {32, "maxTestCasesForFunc", S},
        {33, "funcsWTestCases", S},        {34, "modulesWTestCases", S},      {35, "partitionsWTestCases", S},
        {36, "scriptErrors", M},           {37, "scriptOutput", M},           {38, "testCasesPerModule", M},
        {39, "testCasesPerPartition", M},  {40, "analyzerFile", S},           {41, "cvrgExportFile", S},
        {42, "coverageAll", B},            {43, "coverageTestedOnly", B},     {45, "funcStats", L}};
    G result;
    IntVector ids;
    result.getSectionIds(ids);
    // This must stop the test on a mismatch, because the loop below uses row.id as an index into
    // ids, up to 45.
    ASSERT_EQ(46u, ids.size());
    for (const SSectionRow &row : rows) {
        SCOPED_TRACE(row.key);
        // The list of ids is dense and in order: the entry at position n is n itself.
        EXPECT_EQ(row.id, ids[row.id]);
        EXPECT_EQ(row.key, result.getTagName(row.id));
        EXPECT_EQ(row.kind, result.getSectionType(row.id));
    }
    F stat;
    resulttest::expectSections(stat, {{0, "qualFuncName", S},
                                      {1, "passedTestCases", S},
                                      {2, "failedTestCases", S},
                                      {3, "errorTestCases", S},
                                      {4, "cvrgBytesAll", S},
                                      {5, "cvrgBytesExecuted", S},
                                      {6, "cvrgCondAll", S},
                                      {7, "cvrgCondFalse", S},
                                      {8, "cvrgCondTrue", S},
                                      {9, "cvrgCondBoth", S},
                                      {10, "cvrgExecutionCount", S}});
}

// The section has a name and takes up an id, but neither writing nor reading its value is
// possible. Both calls raise an exception, so code that walks over all sections has to leave this
// one out.
TEST(GroupResultTest, TheReservedSourceLineSectionIsRefused)
{
    auto result = std::make_shared<G>();
    EXPECT_EQ("srcLineCoverage", result->getTagName(G::E_SRC_LINE_CVRG));
    raised<IllegalArgumentException>([&] { result->setTagValue(G::E_SRC_LINE_CVRG, "x"); });
    raised<IllegalArgumentException>([&] { result->getTagValue(G::E_SRC_LINE_CVRG); });
}

TEST(GroupResultTest, ANewResultHasZeroCountsAndNothingElse)
{
    // Three ways to construct a result: without a parent, with a group as parent, and with an
    // exception text. The counts must start out the same in each of them.
    for (const CTestGroupResultSPtr &result :
         {std::make_shared<G>(), std::make_shared<G>(groupOf("id: g")), std::make_shared<G>(CTestBaseSPtr(), "boom")}) {
        SCOPED_TRACE(result->getExceptionString());
        EXPECT_EQ("0", sectionText(result, G::E_PASSED_TCS));
        EXPECT_EQ("0", sectionText(result, G::E_FAILED_TCS));
        EXPECT_EQ("0", sectionText(result, G::E_ERROR_TCS));
        // The counts of test cases start at "0", whereas the counts of functions remain empty
        // until finalizeResults computes them. An empty value thus means "not computed" and
        // differs from zero.
        EXPECT_EQ("", sectionText(result, G::E_PASSED_FUNCTIONS));
        EXPECT_FALSE(result->hasResults());
        EXPECT_FALSE(result->isErrorInChildTestCases());
        EXPECT_EQ("", result->getFailedSections());
        EXPECT_FALSE(result->isChildGroupError());
    }
    auto fresh = std::make_shared<G>();
    EXPECT_FALSE(fresh->isError());
    EXPECT_FALSE(fresh->isException());
    EXPECT_EQ("", fresh->toUIString());

    // A text passed to the constructor is enough to make the result an exception and an error,
    // although no test case has been added. It can be read through the getter and through the
    // section alike.
    auto failed = std::make_shared<G>(CTestBaseSPtr(), "boom");
    EXPECT_TRUE(failed->isException());
    EXPECT_TRUE(failed->isError());
    EXPECT_EQ("boom", failed->getExceptionString());
    EXPECT_EQ("boom", sectionText(failed, G::E_EXCEPTION_MSG));
}

// An empty pointer passes through a cast as an empty pointer, while an object of another class
// raises an exception. Callers therefore still have to check for empty after the cast.
TEST(GroupResultTest, CastsRefuseOtherClassesAndPassEmptyPointers)
{
    CTestBaseSPtr other = std::make_shared<CTestCoverageResult>();
    EXPECT_EQ(nullptr, G::cast(CTestBaseSPtr()));
    EXPECT_EQ(nullptr, F::cast(CTestBaseSPtr()));
    EXPECT_EQ("Can not cast CTestBaseSPtr to CTestGroupResultSPtr.",
              raised<IllegalArgumentException>([&] { G::cast(other); }).getDescription());
    EXPECT_EQ("Can not cast CTestBaseSPtr to CTestGrpFuncStatSPtr.",
              raised<IllegalArgumentException>([&] { F::cast(other); }).getDescription());
    CTestBaseSPtr result = std::make_shared<G>();
    // Compares addresses: the cast hands back the same object and no copy, so changes made through
    // it reach the original.
    EXPECT_EQ(result.get(), G::cast(result).get());
}

TEST(GroupResultTest, OnlyCoverageResultsAndFunctionStatisticsAreCreated)
{
    auto result = std::make_shared<G>();
    EXPECT_NE(nullptr, result->getCoverageResultForAllCode(true));
    EXPECT_NE(nullptr, result->getCoverageResultForTestedCode(false));
    // The new element already has the result as its parent, so it need not be linked by the
    // caller.
    CTestBaseSPtr element = result->createTestBase(G::E_FUNC_STATS, 0);
    EXPECT_NE(nullptr, F::cast(element));
    EXPECT_EQ(result.get(), element->getParent().get());

    // The section table lists stackUsage as a test base, yet the group result cannot create one.
    // Asking for it ends in createTestBase, which raises an exception with the section id 28 in
    // its data.
    IllegalStateException e = raised<IllegalStateException>([&] { result->getStackUsageResult(true); });
    EXPECT_EQ("Can not create section in velm::CTestGroupResult::createTestBase!", e.getDescription());
    EXPECT_EQ("28", dataItem(e, "section"));
}

// One row for the counting test. kindSections lists the failure sections that must read "1"; the
// remaining failure sections must be empty. failedSections is the label text made from them.
struct SCountCase {
    const char *name;
    std::vector<EFailure> failures;
    const char *exceptionText;
    int passed, failed, error;
    std::vector<G::EGroupResultSection> kindSections;
    const char *failedSections;
};

TEST(GroupResultTest, EachResultCountsOnceByItsFirstMatchingVerdict)
{
    // An exception is looked at first, then failures, and only then does a result count as passed.
    // In the second row the lost target gives 0/0/1, and neither the assertion nor the stub is
    // counted by kind. In the third row one failed test raises two kinds, so the kind counts can
    // add up to more than the failed test cases.
    const SCountCase cases[] = {
        {"passed", {NONE}, "", 1, 0, 0, {}, ""},
        {"exception and failure: error only, no kind", {ASSERT, STUB}, "lost target", 0, 0, 1, {}, ""},
        {"pre-condition and stub", {PRECOND, STUB}, "", 0, 1, 0, {G::E_FAILED_PRECOND, G::E_FAILED_STUB},
         "Precond., Stub"},
        {"assert", {ASSERT}, "", 0, 1, 0, {G::E_FAILED_ASSERT}, "Expected"},
        {"coverage", {COVERAGE}, "", 0, 1, 0, {G::E_FAILED_COVERAGE}, "Coverage"},
        {"profiler code", {PROF_CODE}, "", 0, 1, 0, {G::E_FAILED_PROFILER_CODE}, "Prof. code"},
        {"profiler data", {PROF_DATA}, "", 0, 1, 0, {G::E_FAILED_PROFILER_DATA}, "Prof. data"},
        {"test point", {TEST_POINT}, "", 0, 1, 0, {G::E_FAILED_TEST_POINT}, "Test point"},
        {"stack usage", {STACK}, "", 0, 1, 0, {G::E_FAILED_STACK_USAGE}, "Stack usage"},
        {"target exception", {TARGET_EXC}, "", 0, 1, 0, {G::E_FAILED_TARGET_EXCEPTIONS}, "Target exc."},
        {"every kind",
         {PRECOND, ASSERT, COVERAGE, PROF_CODE, PROF_DATA, STUB, TEST_POINT, STACK, TARGET_EXC},
         "",
         0,
         1,
         0,
         {G::E_FAILED_PRECOND, G::E_FAILED_ASSERT, G::E_FAILED_COVERAGE, G::E_FAILED_PROFILER_CODE,
          G::E_FAILED_PROFILER_DATA, G::E_FAILED_STUB, G::E_FAILED_TEST_POINT, G::E_FAILED_STACK_USAGE,
          G::E_FAILED_TARGET_EXCEPTIONS},
         "Precond., Expected, Coverage, Prof. code, Prof. data, Stub, Test point, Stack usage, Target exc."},
    };
    for (const SCountCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new specification and result for each row, so that no count from an earlier row
        // remains.
        CTestSpecificationSPtr spec = unitTest("t", "f1");
        auto result = std::make_shared<G>();
        result->addTestResult(spec, resultWith(spec, c.failures, c.exceptionText));
        EXPECT_EQ(c.passed, result->getIntValue(G::E_PASSED_TCS));
        EXPECT_EQ(c.failed, result->getIntValue(G::E_FAILED_TCS));
        EXPECT_EQ(c.error, result->getIntValue(G::E_ERROR_TCS));
        // Runs over the failure sections 17 to 25. A kind that did not occur must be empty and not
        // "0", because its counter is only written when it is first needed.
        for (int section = G::E_FAILED_PRECOND; section <= G::E_FAILED_TARGET_EXCEPTIONS; ++section) {
            const bool isCounted = std::find(c.kindSections.begin(), c.kindSections.end(), section) !=
                                   c.kindSections.end();
            EXPECT_EQ(isCounted ? "1" : "", sectionText(result, section)) << "section " << section;
        }
        EXPECT_EQ(c.failedSections, result->getFailedSections());
        EXPECT_EQ(c.failed + c.error > 0, result->isErrorInChildTestCases());
        EXPECT_TRUE(result->hasResults());
    }
}

TEST(GroupResultTest, FailedSectionsListsEveryKindAboveZeroInOrder)
{
    // The values are set directly, without test results, to reach cases that counting does not
    // produce. A label appears only for a number above zero, so "0" and "-1" are left out. The
    // order follows the sections and not the calls: the stub is set before the pre-condition but
    // is listed after it.
    const struct {
        std::vector<std::pair<G::EGroupResultSection, const char *>> values;
        const char *expected;
    } cases[] = {
        {{}, ""},
        {{{G::E_FAILED_TARGET_EXCEPTIONS, "2"}}, "Target exc."},
        {{{G::E_FAILED_STUB, "1"}, {G::E_FAILED_PRECOND, "3"}}, "Precond., Stub"},
        {{{G::E_FAILED_ASSERT, "0"}, {G::E_FAILED_COVERAGE, "-1"}, {G::E_FAILED_STACK_USAGE, "1"}}, "Stack usage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        G result;
        for (const auto &value : c.values)
            result.setTagValue(value.first, value.second);
        EXPECT_EQ(c.expected, result.getFailedSections());
    }
}

TEST(GroupResultTest, ATestCaseCountsOnceHoweverOftenItIsAdded)
{
    // The first result for a specification is the one that counts. Adding the same result again
    // changes nothing, and neither does a later passing result for the same specification, so a
    // repeated test cannot replace its earlier verdict this way.
    CTestSpecificationSPtr spec = unitTest("t", "f1");
    CTestResultSPtr testResult = resultWith(spec, {ASSERT});
    auto result = std::make_shared<G>();
    result->addTestResult(spec, testResult);
    result->addTestResult(spec, testResult);
    result->addTestResult(spec, passed(spec));
    EXPECT_EQ(1, result->getIntValue(G::E_FAILED_TCS));
    EXPECT_EQ(0, result->getIntValue(G::E_PASSED_TCS));
    EXPECT_EQ(1, result->getIntValue(G::E_FAILED_ASSERT));
}

TEST(GroupResultTest, EmptyArgumentsAndNumbersThatAreNotNumbersAreRefused)
{
    CTestSpecificationSPtr spec = unitTest("t", "f1");
    auto result = std::make_shared<G>();
    raised<IllegalArgumentException>([&] { result->addTestResult(CTestSpecificationSPtr(), passed(spec)); });
    raised<IllegalArgumentException>([&] { result->addTestResult(spec, CTestResultSPtr()); });
    // This result exists but has no specification, which is refused even though the first argument
    // names a valid one.
    auto orphan = std::make_shared<CTestResult>(CTestSpecificationSPtr());
    EXPECT_EQ("The test result has no test specification!",
              raised<IllegalArgumentException>([&] { result->addTestResult(spec, orphan); }).getDescription());
    // The refused calls above must leave nothing behind, so the arguments are checked before
    // anything is stored.
    EXPECT_FALSE(result->hasResults());
    raised<IllegalArgumentException>([&] { result->serializeReport(IEmitterSPtr()); });

    // Counters are kept as section text and have to be read as a number before they can be raised.
    // Text such as "many" raises an exception and is not silently taken as zero.
    result->setTagValue(G::E_PASSED_TCS, "many");
    raised<IllegalArgumentException>([&] { result->addTestResult(spec, passed(spec)); });
}

TEST(GroupResultTest, StatisticsOverAFilterOfThreeFunctions)
{
    SGroupRun run = threeFunctionRun();
    run.finalize();
    const CTestGroupResultSPtr &r = run.result;
    // A function, module or partition takes the worst verdict of its tests. f2 has one passed, one
    // failed and one in error, so it counts only as an error, and so do src/a.c and app.elf. f3
    // has no tests and is in none of the three counts, which is why passed and error functions
    // give 2 out of 3. The average is 4 tests / 3 functions = 1.33333, and the minimum is 0
    // because of f3.
    const struct {
        G::EGroupResultSection section;
        const char *expected;
    } sections[] = {
        {G::E_NO_OF_TEST_CASES_IN_GROUP, "4"},
        {G::E_NO_OF_FUNCTIONS_IN_GROUP, "3"},
        {G::E_NO_OF_MODULES_IN_GROUP, "1"},
        {G::E_NO_OF_PARTITIONS_IN_GROUP, "1"},
        {G::E_EXCEPTION_MSG, ""},
        {G::E_PASSED_TCS, "2"},
        {G::E_FAILED_TCS, "1"},
        {G::E_ERROR_TCS, "1"},
        {G::E_PASSED_FUNCTIONS, "1"},
        {G::E_FAILED_FUNCTIONS, "0"},
        {G::E_ERROR_FUNCTIONS, "1"},
        {G::E_PASSED_MODULES, "0"},
        {G::E_FAILED_MODULES, "0"},
        {G::E_ERROR_MODULES, "1"},
        {G::E_PASSED_PARTITIONS, "0"},
        {G::E_FAILED_PARTITIONS, "0"},
        {G::E_ERROR_PARTITIONS, "1"},
        {G::E_FAILED_PRECOND, "1"},
        {G::E_FAILED_ASSERT, ""},
        {G::E_FAILED_STUB, "1"},
        {G::E_MIN_TCS_FOR_FUNCTION, "0"},
        {G::E_AVG_TCS_FOR_FUNCTION, "1.33333"},
        {G::E_MAX_TCS_FOR_FUNCTION, "3"},
        {G::E_FUNCTIONS_W_TEST_CASES, "2"},
        {G::E_MODULES_W_TEST_CASES, "1"},
        {G::E_PARTITIONS_W_TEST_CASES, "1"},
        {G::E_CVRG_DOCUMENT, ""},
        {G::E_CVRG_EXPORT_FILE, ""},
    };
    for (const auto &s : sections)
        EXPECT_EQ(s.expected, sectionText(r, s.section)) << r->getTagName(s.section);
    // The counts per module use the full module path as key, while the function names below show
    // only a.c.
    EXPECT_EQ("4", r->getTagValue(G::E_TCS_PER_MODULE, "src/a.c"));
    EXPECT_EQ("4", r->getTagValue(G::E_TCS_PER_PARTITION, "app.elf"));
    // f3 is listed with 0/0/0 because the filter selects it, even though it has no test.
    EXPECT_EQ("\"a.c#\"f1,,app.elf 1/0/0; \"a.c#\"f2,,app.elf 1/1/1; \"a.c#\"f3,,app.elf 0/0/0; ", funcStatsOf(r));
    // Without a coverage document the coverage results read as empty.
    EXPECT_TRUE(r->getCoverageResultForAllCode(true)->isEmpty());
    // Failed test cases do not make the group result itself an error. They are reported by
    // isErrorInChildTestCases, so a caller who wants the whole picture has to ask both.
    EXPECT_FALSE(r->isError());
    EXPECT_TRUE(r->isErrorInChildTestCases());
    // The working data went; the statistics keep the result alive.
    EXPECT_TRUE(r->hasResults());
}

TEST(GroupResultTest, AGroupWhoseFilterSelectsNoFunctionHasNoAverage)
{
    // No function matches this filter, so the average would divide by zero and is given as -1
    // instead. Minimum and maximum still come from the functions that have tests: f1 with 1 and g1
    // with 2.
    SGroupRun run("id: none\nfilter: {modules: [src/none.c]}\n");
    CTestSpecificationSPtr t1 = unitTest("t1", "g1", "src/b.c");
    CTestSpecificationSPtr t2 = unitTest("t2", "g1", "src/b.c");
    CTestSpecificationSPtr t3 = unitTest("t3", "f1");
    run.add(t1, passed(t1));
    run.add(t2, passed(t2));
    run.add(t3, passed(t3));
    run.finalize();
    EXPECT_EQ("0", sectionText(run.result, G::E_NO_OF_FUNCTIONS_IN_GROUP));
    EXPECT_EQ("-1", sectionText(run.result, G::E_AVG_TCS_FOR_FUNCTION));
    EXPECT_EQ("1", sectionText(run.result, G::E_MIN_TCS_FOR_FUNCTION));
    EXPECT_EQ("2", sectionText(run.result, G::E_MAX_TCS_FOR_FUNCTION));
    EXPECT_EQ("2", sectionText(run.result, G::E_PASSED_MODULES));
    // f1 is listed before g1 although its test was added last, so the list does not follow the
    // order of adding.
    EXPECT_EQ("\"a.c#\"f1,,app.elf 1/0/0; \"b.c#\"g1,,app.elf 2/0/0; ", funcStatsOf(run.result));
}

TEST(GroupResultTest, FunctionsOutsideTheFilterCountInTheAverage)
{
    // The filter lists f1, f2 and f3. The test of g1 lies outside it but is still part of the sum
    // for the average, while g1 does not raise the number of functions that the sum is divided by.
    SGroupRun run("id: a\nfilter: {modules: [src/a.c]}\n");
    CTestSpecificationSPtr t1 = unitTest("t1", "f1");
    CTestSpecificationSPtr t2 = unitTest("t2", "g1", "src/b.c");
    run.add(t1, passed(t1));
    run.add(t2, passed(t2));
    run.finalize();
    // (1 + 1) over the three listed functions.
    EXPECT_EQ("0.666667", sectionText(run.result, G::E_AVG_TCS_FOR_FUNCTION));
    // f2 and f3 are selected by the filter and have no tests, which brings the minimum down to 0.
    EXPECT_EQ("0", sectionText(run.result, G::E_MIN_TCS_FOR_FUNCTION));
}

TEST(GroupResultTest, SystemTestsCountUnderTheirOwnFunctionModuleAndPartition)
{
    SGroupRun run("id: sys\nfilter: {modules: [src/none.c]}\n");
    CTestSpecificationSPtr s1 = systemTest("boot");
    CTestSpecificationSPtr s2 = systemTest("run");
    // The results go directly to the group result and not through run.add, so the group itself
    // contains no test case here.
    run.result->addTestResult(s1, passed(s1));
    run.result->addTestResult(s2, resultWith(s2, {ASSERT}));
    run.finalize();
    // Each system test becomes a function of its own, named after its id, whereas module and
    // partition are shared under the name systemTest. That gives one passed and one failed
    // function but a single failed module, since the failure of "run" outweighs the pass of
    // "boot".
    EXPECT_EQ("#systemTest: boot,, 1/0/0; #systemTest: run,, 0/1/0; ", funcStatsOf(run.result));
    EXPECT_EQ("2", run.result->getTagValue(G::E_TCS_PER_MODULE, "systemTest"));
    EXPECT_EQ("2", run.result->getTagValue(G::E_TCS_PER_PARTITION, "systemTest"));
    EXPECT_EQ("1", sectionText(run.result, G::E_PASSED_FUNCTIONS));
    EXPECT_EQ("1", sectionText(run.result, G::E_FAILED_FUNCTIONS));
    EXPECT_EQ("1", sectionText(run.result, G::E_FAILED_MODULES));
    EXPECT_EQ("0", sectionText(run.result, G::E_PASSED_MODULES));
    EXPECT_EQ("0", sectionText(run.result, G::E_FUNCTIONS_W_TEST_CASES));
}

TEST(GroupResultTest, FinalizingWithoutTestResultsOrTwiceChangesNothing)
{
    auto empty = std::make_shared<G>(groupOf("id: g"));
    // Without test results there is nothing to compute, so empty pointers are accepted here and
    // the function counts stay empty instead of becoming "0".
    empty->finalizeResults(CTestFilterControllerSPtr(), CTestGroupSPtr(), CTestHostVarsSPtr(),
                           CCoverageController2SPtr(), "x.trd");
    EXPECT_EQ("", sectionText(empty, G::E_PASSED_FUNCTIONS));
    EXPECT_FALSE(empty->hasResults());

    SGroupRun run = threeFunctionRun();
    run.finalize();
    const std::string before = run.result->toString();
    // The first call has used up the working data, so a second one must not compute the statistics
    // again from nothing and overwrite them with zeros.
    run.finalize();
    EXPECT_EQ(before, run.result->toString());
}

TEST(GroupResultTest, ScriptErrorsAndOutputAreKeptPerFunction)
{
    auto result = std::make_shared<G>();
    EXPECT_FALSE(result->isScriptError());
    // Output alone is not an error. Only appendScriptError makes isScriptError true, either for
    // the one function or, without an argument, for any of them.
    result->appendScriptOutput(G::SE_GROUP_INIT_FUNC, "starting");
    EXPECT_FALSE(result->isScriptError());
    result->appendScriptError(G::SE_GROUP_END_FUNC, "first");
    result->appendScriptError(G::SE_GROUP_END_FUNC, "second");
    EXPECT_TRUE(result->isScriptError());
    EXPECT_TRUE(result->isScriptError(G::SE_GROUP_END_FUNC));
    EXPECT_FALSE(result->isScriptError(G::SE_GROUP_INIT_FUNC));
    // Several messages for the same function are joined with a line break, in the order in which
    // they were added.
    EXPECT_EQ("first\nsecond", result->getScriptError(G::SE_GROUP_END_FUNC));
    EXPECT_EQ("starting", result->getScriptOutput(G::SE_GROUP_INIT_FUNC));
    EXPECT_EQ("", result->getScriptOutput(G::SE_GROUP_END_FUNC));
    // A script error makes the group result an error without making it an exception, so the two
    // questions have to be kept apart.
    EXPECT_TRUE(result->isError());
    EXPECT_FALSE(result->isException());
}

TEST(GroupResultTest, TheUserInterfaceTextNamesExceptionCoverageAndScriptErrors)
{
    auto result = std::make_shared<G>(CTestBaseSPtr(), "No statistics found");
    result->getCoverageResultForAllCode(false)->getExpectedCoverage(false)->setCodeExecuted("80");
    result->getCoverageResultForAllCode(false)->getMeasuredCoverage(false)->setCodeExecuted("40");
    result->appendScriptOutput(G::SE_GROUP_INIT_FUNC, "starting");
    result->appendScriptError(G::SE_GROUP_END_FUNC, "failed");
    // The coverage part is taken from the coverage result itself. The test thus fixes the headings
    // and the order of the parts, but not the wording of the coverage text.
    const std::string allCode = result->getCoverageResultForAllCode(true)->toString();
    EXPECT_EQ("Exception was thrown:\n    No statistics found"
              "Code coverage errors for all code in group!\n" +
                  allCode +
                  "Script results:\n"
                  "- scriptOutput\n"
                  "- groupInitFunc: starting\n"
                  "- scriptErrors\n"
                  "- groupEndFunc: failed\n",
              result->toUIString());

    auto tested = std::make_shared<G>();
    // An expectation without any measured value is already a coverage error. Parts with nothing to
    // say are left out along with their heading, so this text has neither an exception nor script
    // results.
    tested->getCoverageResultForTestedCode(false)->getExpectedCoverage(false)->setBranchBoth("50");
    EXPECT_EQ("Code coverage errors for tested code!\n" + tested->getCoverageResultForTestedCode(true)->toString(),
              tested->toUIString());
}

TEST(GroupResultTest, ReportFormGoldensWithAndWithoutAGroupParent)
{
    SGroupRun run = threeFunctionRun();
    run.finalize();
    // Set after finalizing, as a comment given by the user on finished results, so that the golden
    // files cover this section as well.
    run.result->setTagValue(G::E_SECTION_RESULT_COMMENT, "reviewed");
    expectGolden("groupresult-report.yaml", yamlOf([&](const IEmitterSPtr &e) { run.result->serializeReport(e); }));
    expectGolden("groupresult-report.xml", xmlOf([&](const IEmitterSPtr &e) { run.result->serializeReport(e); }));

    // Works on a copy, so removing the parent and setting an exception leave the result of the run
    // as it was. The golden file shows the form of the report when there is no group to take the
    // id, description and filter from.
    CTestGroupResultSPtr orphan = G::cast(CTestBase::cast(run.result->copy()));
    orphan->setParent(CTestBaseSPtr());
    orphan->setExceptionString("Coverage in group is active, but analyzer file name is not specified!");
    expectGolden("groupresult-report-noparent.yaml",
                 yamlOf([&](const IEmitterSPtr &e) { orphan->serializeReport(e); }));
}

TEST(GroupResultTest, TheReportMarksAGroupWithFailedTestCasesAsInError)
{
    // The isGroupError mark in the report is wider than isError: a count of failed or erroneous
    // test cases above zero is enough, as is a script error. Each case changes only one thing on
    // an otherwise new result.
    const struct {
        const char *name;
        std::function<void(G &)> prepare;
        bool isGroupError;
    } cases[] = {
        {"nothing", [](G &) {}, false},
        {"a failed test case", [](G &r) { r.setTagValue(G::E_FAILED_TCS, "1"); }, true},
        {"a test case in error", [](G &r) { r.setTagValue(G::E_ERROR_TCS, "2"); }, true},
        {"a script error", [](G &r) { r.appendScriptError(G::SE_GROUP_INIT_FUNC, "x"); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestGroupSPtr group = groupOf("id: g\ndesc: d\n");
        auto result = std::make_shared<G>(group);
        c.prepare(*result);
        const std::string yaml = yamlOf([&](const IEmitterSPtr &e) { result->serializeReport(e); });
        EXPECT_NE(std::string::npos, yaml.find(std::string("isGroupError: ") + (c.isGroupError ? "true" : "false")))
            << yaml;
        // A group without filter writes none.
        EXPECT_EQ(std::string::npos, yaml.find("filter:")) << yaml;
        // The id and description in the report come from the parent group, as the result itself
        // has no sections for them.
        EXPECT_NE(std::string::npos, yaml.find("  id: g\n  desc: d\n")) << yaml;
    }
}

TEST(GroupFuncStatTest, CoverageIsReadFromSectionsFourToTenOnly)
{
    auto stat = std::make_shared<F>();
    CCoverageStatistic2 measured(CCoverageStatistic2::EFunction);
    // Each value is different, so a mix-up between two sections would show up in the comparison
    // below.
    measured.setBytesAll(40);
    measured.setBytesExecuted(30);
    measured.setConditionsAll(6);
    measured.setConditionsFalse(1);
    measured.setConditionsTrue(2);
    measured.setConditionsBoth(3);
    measured.setExecutionCount(-7);
    // The number of lines has no section in the function statistics. It is set to show that
    // setCoverage accepts a statistic that holds more than the seven values it keeps.
    measured.setLinesAll(99);
    stat->setCoverage(measured);
    const std::pair<F::ESectionFuncTestStats, int64_t> expected[] = {
        {F::E_CVRG_BYTES_ALL, 40}, {F::E_CVRG_BYTES_EXECUTED, 30}, {F::E_CVRG_COND_ALL, 6},
        {F::E_CVRG_COND_FALSE, 1}, {F::E_CVRG_COND_TRUE, 2},       {F::E_CVRG_COND_BOTH, 3},
        {F::E_CVRG_EXECUTION_COUNT, -7}};
    for (const auto &e : expected)
        EXPECT_EQ(e.second, stat->getCoverage(e.first)) << e.first;
    // A value that was never set reads as 0, so getCoverage cannot tell "not measured" from a
    // measured zero.
    EXPECT_EQ(0, std::make_shared<F>()->getCoverage(F::E_CVRG_COND_BOTH));

    // Sections 0 to 3 exist but hold the name and the test counts, so they are refused as well as
    // 11 and -1, which lie just outside the range of ids. The refused number is passed on in the
    // data of the exception.
    for (int section : {0, 1, 2, 3, 11, -1}) {
        SCOPED_TRACE(section);
        IllegalArgumentException e = raised<IllegalArgumentException>(
            [&] { stat->getCoverage(static_cast<F::ESectionFuncTestStats>(section)); });
        EXPECT_EQ("Invalid section value for coverage statistics item!", e.getDescription());
        EXPECT_EQ(std::to_string(section), dataItem(e, "section"));
    }
}

} // namespace ctestgroupresult_test
} // namespace velm
