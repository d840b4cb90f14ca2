// The test result: sections, construction, target exceptions, predicates,
// script texts, copies and the analyzer results.
#include <gtest/gtest.h>

#include "../testspec/testrecords.h"
#include "results/ctestresult.h"
#include "resultsupport.h"

using namespace velm;
using namespace velm::resulttest;
using velm::testrec::failureOf;
using velm::testrec::SFailure;

namespace {

// The short name keeps the tables below readable, where the section numbers, the script keys and
// the predicates taken as member pointers all come from this one class.
typedef CTestResult R;

// Parses the specification that a result is built on. The default text has the ID "t1" and the
// function "f", and the tests read both back through the result. A test that depends on an
// expected exception or on analyzer settings passes its own YAML.
CTestSpecificationSPtr spec(const std::string &yaml = "id: t1\nfunc: [f]\n")
{
    return CTestSpecification::parseTestSpec(yaml);
}

// Makes an expression whose error flag is set in both directions. An expression on which setError
// was never called is a different case, and PassingPartsMakeNoError builds that one by hand.
CTestExprResultSPtr expression(const std::string &text, bool isError)
{
    auto result = std::make_shared<CTestExprResult>();
    result->setExpression(text);
    result->setError(isError);
    return result;
}

// Makes a stub or test point result whose verdict hangs on the script's return text: hit("s",
// "err") puts a result in error, while hit("s", "") passes. The same helper serves both sections,
// because addStubResult and addTestPointResult take the same type.
CTestPointResultSPtr hit(const std::string &id, const std::string &scriptError)
{
    auto result = std::make_shared<CTestPointResult>();
    result->setId(id);
    result->setScriptRetVal(scriptError);
    return result;
}

// Makes a measured profiler area. The measured number of hits is 2 in both cases and only the
// expectation changes: "1" is met by 2 hits, "5" is not, so the expected number acts as a lower
// limit here.
CProfilerTestResultSPtr profilerArea(bool isFailing)
{
    auto expected = std::make_shared<CTestProfilerStatistics>();
    expected->setHits(isFailing ? "5" : "1", 0);
    CProfilerStatistics2 measured;
    measured.setNumHits(2);
    return std::make_shared<CProfilerTestResult>(expected, measured, true);
}

// Makes an area with an expectation but no measured statistics. Checking such an area raises an
// IllegalStateException that names it, instead of answering true or false, so it works as a
// tripwire that shows which areas a walk has reached.
CProfilerTestResultSPtr unmeasuredArea(const std::string &name)
{
    auto expected = std::make_shared<CTestProfilerStatistics>();
    expected->setAreaName(name);
    return std::make_shared<CProfilerTestResult>(expected, true);
}

// Makes a coverage result that expects 50 percent of the code to be executed: a measured 40 misses
// that and 60 meets it. Both accessors are called with false on a new result and must hand back a
// part that can be written to, as a value is set on it at once.
CTestCoverageResultSPtr coverage(bool isFailing)
{
    auto result = std::make_shared<CTestCoverageResult>();
    result->getExpectedCoverage(false)->setCodeExecuted("50");
    result->getMeasuredCoverage(false)->setCodeExecuted(isFailing ? "40" : "60");
    return result;
}

// Pins the section numbers with their YAML keys and types, and then the factory behind them.
// createTestBase has a class to make only for sections of type ETestBase and ETestBaseList; the
// other sections hold plain YAML and are refused.
TEST(TestResult, SectionTableAndCreatedParts)
{
    // The result has to live in a shared pointer: each part made below answers its parent as one,
    // and the test compares it with this pointer.
    auto result = std::make_shared<R>(spec());
    typedef CTestObject O;
    expectSections(*result, {{R::E_SECTION_RESULT_COMMENT, "resultComment", O::EYAMLScalar},
                             {R::E_SECTION_DEFAULT_DOWNLOAD_FILE, "defaultDownloadFile", O::EYAMLScalar},
                             {R::E_SECTION_STUB_RESULTS, "stubResults", O::ETestBaseList},
                             {R::E_SECTION_TEST_POINT_RESULTS, "testPoints", O::ETestBaseList},
                             {R::E_SECTION_STACK_USAGE_RESULTS, "stackUsage", O::ETestBase},
                             {R::E_SECTION_TARGET_EXCEPTION, "isTargetException", O::EYAMLBool},
                             {R::E_SECTION_PRE_CONDITION, "preConditionResults", O::ETestBaseList},
                             {R::E_SECTION_ASSERT, "assertResults", O::ETestBaseList},
                             {R::E_SECTION_LOG, "log", O::ETestBase},
                             {R::E_SECTION_DRY_RUN_ASSIGNMENTS, "dryRunAssignments", O::EYAMLMap},
                             {R::E_SECTION_DIAGRAMS, "diagrams", O::EYAMLSeqence},
                             {R::E_SECTION_SCRIPT_ERRORS, "scriptErrors", O::EYAMLMap},
                             {R::E_SECTION_SCRIPT_OUTPUT, "scriptOutput", O::EYAMLMap}});
    // One row for each of the six sections that hold objects. Stubs and test points share a class,
    // and so do preconditions and asserts, so the section number alone tells such parts apart.
    const struct {
        R::ETestResultSection section;
        const char *className;
    } parts[] = {{R::E_SECTION_STUB_RESULTS, "CTestPointResult"},
                 {R::E_SECTION_TEST_POINT_RESULTS, "CTestPointResult"},
                 {R::E_SECTION_STACK_USAGE_RESULTS, "CStackUsageResult"},
                 {R::E_SECTION_PRE_CONDITION, "CTestExprResult"},
                 {R::E_SECTION_ASSERT, "CTestExprResult"},
                 {R::E_SECTION_LOG, "CLogResult"}};
    for (const auto &p : parts) {
        SCOPED_TRACE(p.className);
        CTestBaseSPtr part = result->createTestBase(p.section, 0);
        EXPECT_EQ(std::string("velm::") + p.className, part->getClassName());
        EXPECT_EQ(result, part->getParent());
    }
    // Counting the rows of the table above from 0, these are the seven sections that hold plain
    // YAML, and 13 is one past the last row. Every one of them must be refused.
    for (int section : {0, 1, 5, 9, 10, 11, 12, 13}) {
        SCOPED_TRACE(section);
        SFailure failure = failureOf([&] { result->createTestBase(section, 0); });
        EXPECT_EQ("IllegalStateException", failure.kind);
        EXPECT_EQ("Can not create section in velm::CTestResult::createTestBase! Invalid section ID!",
                  failure.message);
        // The refused number travels as data beside the message, for instance "section=5", so the
        // message itself stays the same for every number.
        EXPECT_EQ((std::vector<std::string>{"section=" + std::to_string(section)}), failure.data);
    }
}

// A result that nothing has been added to answers false to every predicate. It is also empty
// although it has a specification: the ID and the function are read from there and do not count as
// content of the result.
TEST(TestResult, NewResultIsInNoError)
{
    auto result = std::make_shared<R>(spec());
    EXPECT_EQ("t1", result->getTestId());
    EXPECT_EQ("f", result->getFunction());
    EXPECT_FALSE(result->isError());
    EXPECT_FALSE(result->isException());
    EXPECT_FALSE(result->isTargetException());
    EXPECT_FALSE(result->isTargetExceptionError());
    EXPECT_FALSE(result->isPreConditionError());
    EXPECT_FALSE(result->isExpressionError());
    EXPECT_FALSE(result->isStubError());
    EXPECT_FALSE(result->isTestPointError());
    EXPECT_FALSE(result->isStackUsageError());
    EXPECT_FALSE(result->isScriptError());
    EXPECT_FALSE(result->isCodeCoverageError());
    EXPECT_FALSE(result->isProfilerCodeError());
    EXPECT_FALSE(result->isProfilerDataError());
    EXPECT_EQ("", result->getExceptionString());
    EXPECT_EQ("", result->getTargetExceptionStr());
    EXPECT_TRUE(result->isEmpty());
}

// The exception state is the text itself. A result built with "target lost" is an exception and in
// error, while one built with an empty text is neither, so a caller that wants to record a failure
// has to pass some text.
TEST(TestResult, ExceptionStringConstructor)
{
    R result(spec(), "target lost");
    EXPECT_TRUE(result.isException());
    EXPECT_TRUE(result.isError());
    EXPECT_EQ("target lost", result.getExceptionString());
    EXPECT_FALSE(R(spec(), "").isException());
}

// Crosses what the specification expects with what the target did. The result is in error when the
// two differ, and a specification without an assert section counts as expecting no exception. Only
// one case changes the text: an exception that was expected and explicitly reported as not thrown
// replaces the stored "as set".
TEST(TestResult, TargetException)
{
    const char *expecting = "id: t\nfunc: [f]\nassert:\n  isExpectException: true\n";
    const char *notExpecting = "id: t\nfunc: [f]\nassert:\n  isExpectException: false\n";
    const struct {
        const char *yaml;
        // The value -1 is not the same as 0. With an expected exception both are errors, but when
        // setTargetException was never called the stored text stays, as in the third case, while
        // setTargetException(false) brings the message about the missing exception.
        int thrown; // -1: never set
        bool isError;
        const char *text;
    } cases[] = {{expecting, 0, true, "Exception was expected but not thrown!"},
                 {expecting, 1, false, "as set"},
                 {expecting, -1, true, "as set"},
                 {notExpecting, 1, true, "as set"},
                 {notExpecting, 0, false, "as set"},
                 {"id: t\nfunc: [f]\n", 0, false, "as set"},
                 {"id: t\nfunc: [f]\n", 1, true, "as set"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.yaml) + " thrown " + std::to_string(c.thrown));
        CTestSpecificationSPtr testSpec = spec(c.yaml);
        // Taken before the result exists and compared at the end. The last two cases have no
        // assert section, and asking such a specification whether it expects an exception must not
        // add an empty one to it.
        const std::string specText = testSpec->toString();
        auto result = std::make_shared<R>(testSpec);
        // The text goes in before the flag, so the first case shows that the message about the
        // missing exception wins even over a text that was already there.
        result->setTargetExceptionStr("as set");
        if (c.thrown >= 0)
            result->setTargetException(c.thrown == 1);
        EXPECT_EQ(c.thrown == 1, result->isTargetException());
        EXPECT_EQ(c.isError, result->isTargetExceptionError());
        EXPECT_EQ(c.isError, result->isError());
        EXPECT_EQ(c.text, result->getTargetExceptionStr());
        EXPECT_EQ(specText, testSpec->toString());
    }
}

// Breaks one part of a fresh result at a time. The predicate of that part and isError must turn
// true while every other predicate stays false, which shows both that isError covers each part and
// that no predicate answers for a neighbour.
TEST(TestResult, IsErrorOverEveryPredicate)
{
    const struct {
        const char *name;
        // Takes the shared pointer by reference because the exception case cannot change the
        // result in place: its text goes in through the constructor, so that case puts a new
        // result into the caller's pointer.
        std::function<void(CTestResultSPtr &)> fail;
        // Some rows give a lambda instead of a member pointer. For isScriptError it is needed,
        // since that name can also be called with a script key and so does not fit this signature
        // as a plain member pointer.
        std::function<bool(R &)> predicate;
    } cases[] = {
        {"exception", [](CTestResultSPtr &r) { r = std::make_shared<R>(r->getTestSpecification(), "x"); }, &R::isException},
        {"target exception", [](CTestResultSPtr &r) { r->setTargetException(true); }, &R::isTargetExceptionError},
        {"assert", [](CTestResultSPtr &r) { r->addExprResult(R::E_SECTION_ASSERT, expression("a", true)); },
         &R::isExpressionError},
        {"precondition", [](CTestResultSPtr &r) { r->addExprResult(R::E_SECTION_PRE_CONDITION, expression("p", true)); },
         &R::isPreConditionError},
        {"stub", [](CTestResultSPtr &r) { r->addStubResult(hit("s", "err")); }, &R::isStubError},
        {"test point", [](CTestResultSPtr &r) { r->addTestPointResult(hit("tp", "err")); }, &R::isTestPointError},
        {"stack usage",
         [](CTestResultSPtr &r) {
             auto usage = std::make_shared<CStackUsageResult>();
             usage->setValues(0, 10, 0, 0, 11);
             r->setStackUsageResult(usage);
         },
         [](R &r) { return r.isStackUsageError(); }},
        {"script", [](CTestResultSPtr &r) { r->appendScriptError(R::SE_END_FUNC, "bad"); },
         [](R &r) { return r.isScriptError(); }},
        {"coverage",
         [](CTestResultSPtr &r) { r->setAnalyzerResults("", "", "", "", {{"f", coverage(true)}}, {}, {}); },
         [](R &r) { return r.isCodeCoverageError(); }},
        {"profiler code",
         [](CTestResultSPtr &r) { r->setAnalyzerResults("", "", "", "", {}, {{"f", profilerArea(true)}}, {}); },
         [](R &r) { return r.isProfilerCodeError(); }},
        {"profiler data",
         [](CTestResultSPtr &r) { r->setAnalyzerResults("", "", "", "", {}, {}, {{"v", profilerArea(true)}}); },
         [](R &r) { return r.isProfilerDataError(); }}};
    // The outer loop breaks one part, the inner one asks the predicates of the other ten cases. A
    // new result for each round keeps an earlier error from leaking into the next.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(cases[i].name);
        CTestResultSPtr result = std::make_shared<R>(spec());
        cases[i].fail(result);
        EXPECT_TRUE(cases[i].predicate(*result));
        EXPECT_TRUE(result->isError());
        for (size_t j = 0; j < sizeof(cases) / sizeof(cases[0]); ++j) {
            if (j != i) {
                EXPECT_FALSE(cases[j].predicate(*result)) << cases[j].name;
            }
        }
    }
}

// The counterpart of the test above: every kind of part is there, but none of them fails, and the
// result must stay without error. It ends with two calls that have to be refused.
TEST(TestResult, PassingPartsMakeNoError)
{
    auto result = std::make_shared<R>(spec());
    result->addExprResult(R::E_SECTION_ASSERT, expression("a", false));
    // No setError call here: an expression that was never evaluated to a verdict counts as no
    // error, the same as one set to false.
    auto unset = std::make_shared<CTestExprResult>();
    unset->setExpression("b");
    result->addExprResult(R::E_SECTION_ASSERT, unset);
    result->addExprResult(R::E_SECTION_PRE_CONDITION, expression("p", false));
    result->addStubResult(hit("s", ""));
    result->addTestPointResult(hit("tp", ""));
    // Script output, log, dry-run assignments and diagrams are filled as well. They are records
    // without a verdict, so their mere presence must not put the result in error.
    result->appendScriptOutput(R::SE_INIT_FUNC, "printed");
    result->getLogResult(false)->add("x", "1", CLogResult::E_SECTION_BEFORE_ASSIGN);
    result->addDryRunAssignment("x", "2");
    result->addDiagram("flow.svg");
    result->setAnalyzerResults("a.trd", "", "", "", {{"f", coverage(false)}},
                               {{"f", profilerArea(false)}}, {{"v", profilerArea(false)}});
    EXPECT_FALSE(result->isError());
    // An expression may go only to the assert or the precondition section. The one offered here is
    // in error, and after the refusal the stub section must still answer that nothing failed.
    SFailure misplaced = failureOf([&] { result->addExprResult(R::E_SECTION_STUB_RESULTS, expression("a", true)); });
    EXPECT_EQ("IllegalArgumentException", misplaced.kind);
    EXPECT_FALSE(result->isStubError());
    EXPECT_EQ("IllegalArgumentException", failureOf([&] { result->addStubResult(nullptr); }).kind);
}

// Texts for the same key are joined by a line feed, and an empty text adds nothing, not even the
// separator: "a", "b" and "" for initFunc read back as "a\nb". A key that never got a text reads
// as an empty string and is no error.
TEST(TestResult, ScriptTextsAppendAfterALineFeed)
{
    auto result = std::make_shared<R>(spec());
    result->appendScriptError(R::SE_INIT_FUNC, "a");
    result->appendScriptError(R::SE_INIT_FUNC, "b");
    result->appendScriptError(R::SE_INIT_FUNC, "");
    result->appendScriptError(R::SE_STUB, "c");
    EXPECT_EQ("a\nb", result->getScriptError("initFunc"));
    EXPECT_EQ("", result->getScriptError("endFunc"));
    EXPECT_TRUE(result->isScriptError("initFunc"));
    EXPECT_FALSE(result->isScriptError("endFunc"));
    // An empty text must not create the section either. Otherwise a script that printed nothing
    // would make the result look as if it had output.
    result->appendScriptOutput(R::SE_INIT_TARGET, "");
    EXPECT_TRUE(result->isSectionEmpty(R::E_SECTION_SCRIPT_OUTPUT));
    result->appendScriptOutput(R::SE_INIT_TARGET, "x");
    result->appendScriptOutput(R::SE_INIT_TARGET, "y");
    EXPECT_EQ("x\ny", result->getScriptOutput("initTarget"));
    // Asking for "endFunc" above must not have added that key: only the two keys that received a
    // text are in the map.
    StrVector keys = result->getYAMLObj(R::E_SECTION_SCRIPT_ERRORS, true)->getMap().getKeys();
    EXPECT_EQ((StrVector{"initFunc", "stub"}), keys);

    // The constants are the keys in the YAML map, so their spelling matters to readers that ask by
    // plain text, as getScriptError("initFunc") does above for a text stored under SE_INIT_FUNC.
    const std::vector<std::pair<const std::string *, const char *>> constants = {
        {&R::SE_INIT_SEQ, "initSequence"},     {&R::SE_INIT_TARGET, "initTarget"},
        {&R::SE_INIT_FUNC, "initFunc"},        {&R::SE_END_FUNC, "endFunc"},
        {&R::SE_RESTORE_TARGET, "restoreTarget"}, {&R::SE_STUB, "stub"},
        {&R::SE_TEST_POINT, "testPoint"},      {&R::SE_FILTER, "filter"},
        {&R::SE_GROUP_INIT_FUNC, "groupInitFunc"}, {&R::SE_GROUP_END_FUNC, "groupEndFunc"}};
    for (const auto &c : constants)
        EXPECT_EQ(c.second, *c.first);
    // The name goes unchecked between "_velm_" and "Info", so an empty one still gives a name,
    // "_velm_Info".
    EXPECT_EQ("_velm_initFuncInfo", R::funcType2PyVarName("initFunc"));
    EXPECT_EQ("_velm_Info", R::funcType2PyVarName(""));
}

// A copy takes over the sections but not the specification. It is created as an exception result,
// so it answers true to isError although the original passed; the verdict has to be read from the
// original and not from a copy.
TEST(TestResult, CopyIsAnExceptionResultWithTheSections)
{
    auto result = std::make_shared<R>(spec());
    result->setResultComment("checked");
    result->addExprResult(R::E_SECTION_ASSERT, expression("a == 1", false));
    CTestResultSPtr copy = std::dynamic_pointer_cast<R>(result->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ("checked", copy->getResultComment());
    EXPECT_EQ(1, copy->getAssertResults(true)->size());
    EXPECT_FALSE(copy->getTestSpecification());
    EXPECT_TRUE(copy->isException());
    EXPECT_TRUE(copy->isError());
    EXPECT_EQ("Empty test result instantiated in velm::CTestResult::createInstance",
              copy->getExceptionString());
    // A result without specification has no ID or function, and writes.
    EXPECT_EQ("", copy->getTestId());
    EXPECT_EQ("", copy->getFunction());
    EXPECT_NE(std::string::npos, copy->toString().find("exceptionStr: Empty test result"));

    // The parent passed to createInstance must be a specification. Any other test object is
    // refused with a failure, not turned into a result without a specification.
    SFailure parent = failureOf([&] { result->createInstance(std::make_shared<CTestExprResult>()); });
    EXPECT_EQ("IllegalStateException", parent.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestSpecification!", parent.message);
}

// The cast hands back the very same object when it already is a result, passes a null pointer
// through as null, and raises for an object of another class. Callers can therefore tell "nothing
// there" from "something else there".
TEST(TestResult, CastTurnsACopyOrANewInstanceBackIntoAResult)
{
    auto result = std::make_shared<R>(spec(), "broke");
    CTestResultSPtr copy = R::cast(CTestBase::cast(result->copy()));
    ASSERT_TRUE(copy);
    EXPECT_NE(result, copy);
    // Unlike the copy in the test above, an instance made with the specification as its parent has
    // an ID, since it can read it from there.
    CTestResultSPtr instance = R::cast(result->createInstance(result->getTestSpecification()));
    ASSERT_TRUE(instance);
    EXPECT_EQ("t1", instance->getTestId());
    EXPECT_EQ(result.get(), R::cast(result).get());
    EXPECT_FALSE(R::cast(CTestBaseSPtr()));

    SFailure other = failureOf([&] { R::cast(spec()); });
    EXPECT_EQ("IllegalArgumentException", other.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestResult.", other.message);
}

// Stores the results of one analyzer run and reads them back. The error flags are separate for
// coverage, code areas and data areas: here the first two contain a failing entry and the data
// areas do not.
TEST(TestResult, AnalyzerResults)
{
    auto result = std::make_shared<R>(spec());
    StrCoverageTestResultsMap coverageResults = {{"a", coverage(false)}, {"b", coverage(true)},
                                                 {"c", coverage(true)}};
    StrProfilerTestResultsMap code = {{"f", profilerArea(false)}, {"g", profilerArea(true)}};
    StrProfilerTestResultsMap data = {{"v", profilerArea(false)}};
    result->setAnalyzerResults("doc.trd", "trace.txt", "cov.xml", "prof.xml", coverageResults,
                               code, data);
    EXPECT_EQ("doc.trd", result->getAnalyzerFileName());
    EXPECT_EQ("prof.xml", result->getProfilerExportFileName());
    EXPECT_TRUE(result->isCodeCoverageError());
    EXPECT_TRUE(result->isProfilerCodeError());
    EXPECT_FALSE(result->isProfilerDataError());
    StrCoverageTestResultsMap out = {{"stale", coverage(false)}};
    // The map passed in is emptied first: "stale" is gone and only the failing "b" and "c" are
    // there, which makes 2 entries and not 3. The next call fills the same map again with all
    // three.
    result->getCoverageResultsWithError(out);
    EXPECT_EQ(2u, out.size());
    EXPECT_EQ(coverageResults["b"], out["b"]);
    EXPECT_EQ(coverageResults["c"], out["c"]);
    result->getCoverageResults(out);
    EXPECT_EQ(3u, out.size());
    EXPECT_EQ(code["g"], result->getProfilerCodeResult("g"));
    // Code and data areas are kept apart. "v" is a data area, so asking for it among the code
    // areas gives a null pointer and no failure.
    EXPECT_FALSE(result->getProfilerCodeResult("v"));
    EXPECT_EQ(data["v"], result->getProfilerDataResult("v"));
    StrProfilerTestResultsMap areas;
    result->getProfilerDataResults(areas);
    EXPECT_EQ(data, areas);
    // The map still holds the data area "v" from the call before. Being equal to the code areas
    // afterwards shows that this getter empties it too.
    result->getProfilerCodeResults(areas);
    EXPECT_EQ(code, areas);
}

// Follows the walks that look for a failing area. A walk ends at the first failure it finds, so
// whether an unmeasured area raises depends on what comes before it in the map.
TEST(TestResult, AnalyzerWalksStopAtTheFirstFailure)
{
    const char *const noResult =
        "Can not return measured value, because there was no results for this profiler area!";
    // The code walk stops at its first failing area ("a"), so the unmeasured
    // area behind it is never checked; the data walk meets it and raises.
    {
        auto result = std::make_shared<R>(spec());
        SFailure failure = failureOf([&] {
            result->setAnalyzerResults("doc", "", "", "", {{"f", coverage(true)}},
                                       {{"a", profilerArea(true)}, {"b", unmeasuredArea("b")}},
                                       {{"v", unmeasuredArea("v")}});
        });
        EXPECT_EQ("IllegalStateException", failure.kind);
        EXPECT_EQ(noResult, failure.message);
        EXPECT_EQ((std::vector<std::string>{"areaName=v", "areaValue="}), failure.data);
        // The data was stored before the walk raised. The file name, the coverage and code errors
        // and even the unmeasured area itself can be read afterwards; only the error of the data
        // areas was never established.
        EXPECT_EQ("doc", result->getAnalyzerFileName());
        EXPECT_TRUE(result->isCodeCoverageError());
        EXPECT_TRUE(result->isProfilerCodeError());
        EXPECT_FALSE(result->isProfilerDataError());
        EXPECT_TRUE(result->getProfilerDataResult("v"));
    }
    // A passing area first: the walk goes on and meets the unmeasured one.
    {
        auto result = std::make_shared<R>(spec());
        SFailure failure = failureOf([&] {
            result->setAnalyzerResults("doc", "", "", "", {},
                                       {{"a", profilerArea(false)}, {"b", unmeasuredArea("b")}}, {});
        });
        EXPECT_EQ((std::vector<std::string>{"areaName=b", "areaValue="}), failure.data);
        // The walk was cut short, so no error is recorded, and asking for it afterwards answers
        // false without raising again.
        EXPECT_FALSE(result->isProfilerCodeError());
    }
    // Stored without complaint when a failing area comes first, the
    // unmeasured area raises out of every written form that checks it.
    {
        // This specification has an active profiler section. The blocks above do without one, as
        // they only read flags and stored values and write nothing.
        auto result = std::make_shared<R>(
            spec("id: t\nfunc: [f]\nanalyzer: {runMode: start, profiler: {isActive: true}}\n"));
        result->setAnalyzerResults("doc", "", "", "", {},
                                   {{"a", profilerArea(true)}, {"b", unmeasuredArea("b")}}, {});
        EXPECT_TRUE(result->isProfilerCodeError());
        const std::vector<std::pair<const char *, std::function<void()>>> forms = {
            {"toString", [&] { result->toString(); }},
            {"toUIString", [&] { result->toUIString(); }},
            {"errors only", [&] {
                 yamlOf([&](const IEmitterSPtr &e) { result->serializeErrorsOnly(e, nullptr); });
             }}};
        for (const auto &form : forms) {
            SCOPED_TRACE(form.first);
            SFailure failure = failureOf(form.second);
            EXPECT_EQ("IllegalStateException", failure.kind);
            EXPECT_EQ(noResult, failure.message);
        }
    }
    // A null pointer as the value of a map entry is refused as a wrong argument.
    EXPECT_EQ("IllegalArgumentException", failureOf([] {
                  R(spec()).setAnalyzerResults("", "", "", "", {{"f", nullptr}}, {}, {});
              }).kind);
}

// Only failing expressions are written, each on a line of its own, with its subexpressions
// indented by four spaces below it. "y == 0" passes and is left out, so the asserts give "x == 2",
// "    x = 1" and "z". A section that holds no expressions, such as the log, is refused.
TEST(TestResult, DiffsToUIStringJoinsTheFailingExpressions)
{
    auto result = std::make_shared<R>(spec());
    CTestExprResultSPtr failing = expression("x == 2", true);
    failing->addSubexpression("x", "1");
    result->addExprResult(R::E_SECTION_ASSERT, expression("y == 0", false));
    result->addExprResult(R::E_SECTION_ASSERT, failing);
    result->addExprResult(R::E_SECTION_ASSERT, expression("z", true));
    result->addExprResult(R::E_SECTION_PRE_CONDITION, expression("p", true));
    EXPECT_EQ("x == 2\n    x = 1\nz\n", result->diffsToUIString(R::E_SECTION_ASSERT));
    EXPECT_EQ("p\n", result->diffsToUIString(R::E_SECTION_PRE_CONDITION));
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { result->diffsToUIString(R::E_SECTION_LOG); }).kind);
}

} // namespace
