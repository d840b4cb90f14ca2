/*
 * Runs unit tests on the simulated IDE, either whole or step by step as a script would, and checks
 * both the runner's results and the calls the IDE received. A YAML text is parsed into a
 * specification, which passes through target init, test init, begin, the run loop, end and
 * finalize in that order. The IDE's call journal is shared state that grows with each run, so
 * tests that count calls per pass clear it first. The expected numbers follow from the fixture
 * program, where helper returns its argument times scale and scale starts at 10.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ctestcase_runfixture.h"
#include "results/ctestexprresult.h"
#include "testspec/ctypeadapters.h"

namespace velm {
namespace test {
namespace {

// Adds to the fixture a counter for control calls and a stepwise run that stops short of
// runTest_finalize, so that a test can choose the arguments of that last step.
class RunnerStepsTest : public RunnerFixture {
protected:
    // Counts the journaled control calls whose argument text starts with the prefix. Callers end
    // the prefix with a comma and a space, so "3, " matches neither "31, 0" nor "13, 0".
    int controls(const std::string &prefix)
    {
        int found = 0;
        for (const std::string &line : calls("DuvalinkTest::Control")) {
            found += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return found;
    }

    // Runs a unit test by its steps up to the end of the target's run.
    void runToEnd(CTestSpecificationSPtr &testSpec)
    {
        // A unit test's target init answers true here, whereas a system test that begins with
        // noRun gets false.
        EXPECT_TRUE(m_runner->runTest_init_target(testSpec, false, false));
        m_runner->runTest_init_test(true, false, 0);
        m_runner->runTest_exec_begin();
        runTargetLoop(*m_runner, testSpec);
        m_runner->runTest_exec_end();
    }
};

// A precondition error is no failure: the target does not run, nothing
// after the check is created, the test case stays, the batch goes off.
TEST_F(RunnerStepsTest, AFailingPreconditionSkipsTheRun)
{
    // scale is 10, so scale < 0 is false and the precondition fails. The persistent variable, the
    // local and the stub are there because each would show up as a create call if the run went
    // past the check.
    CTestSpecificationSPtr testSpec =
        spec("func: [helper, [4], rv]\npreCondition: {expressions: [scale < 0]}\n"
             "persistVars: {decl: {pv: int}, isDeleteAll: true}\nlocals: {t: int}\n"
             "stubs: [{stubbedFunc: addOne, retValName: r}]");
    StrVector results;
    m_runner->runTest(testSpec, results);
    CTestResultSPtr result = m_runner->getTestResults();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isPreConditionError());
    CTestExprResultSPtr precondition = CTestExprResult::cast(result->getPreConditionResults(true)->get(0));
    // The result keeps the value of each variable in the failed expression, which tells the reader
    // why it failed.
    EXPECT_EQ("10 (0xA)", precondition->getSubexpressions(true).getValue("scale"));
    for (const char *operation : {"DuvalinkTest::SetTestCaseTimeOut", "DuvalinkTest::CreateParameter",
                                  "DuvalinkTest::CreateVariableEx", "DuvalinkTest::CreateStub",
                                  "DuvalinkTest::DestroyTestCase"}) {
        SCOPED_TRACE(operation);
        EXPECT_EQ(0, count(operation));
    }
    EXPECT_EQ(0, controls("3, "));
    EXPECT_EQ(1, controls("21, "));
    EXPECT_EQ(0, controls("101, "));
    EXPECT_EQ(1, controls("102, "));
    // The handle is taken before clearTest, because the same number is queried again once the test
    // case has gone.
    const DWORD handle = m_runner->getTestController()->getTestCaseHandle();
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), testCaseState(handle));
    m_runner->clearTest();
    EXPECT_EQ(0u, testCaseState(handle));
}

// The precondition sees scale as 10, since it is evaluated before init sets it to 3. The function
// then returns 4 * 3 = 12, so the first assertion holds, while the second compares 12 + 3 = 15
// with 99 and fails.
TEST_F(RunnerStepsTest, AssertionsListTheirSubExpressionsAndFillTheResultsList)
{
    CTestSpecificationSPtr testSpec = spec("func: [helper, [4], rv]\ninit: {scale: 3}\n"
                                           "preCondition: {expressions: [scale == 10]}\n"
                                           "assert: {expressions: [rv == 12, rv + scale == 99]}");
    // The run has to replace the caller's list, not append to it: two assertions leave two
    // entries, and the stale one is gone.
    StrVector results = {"stale"};
    m_runner->runTest(testSpec, results);
    CTestResultSPtr result = m_runner->getTestResults();
    EXPECT_FALSE(result->isPreConditionError());
    EXPECT_TRUE(result->isExpressionError());
    CTestBaseListSPtr asserts = result->getAssertResults(true);
    ASSERT_EQ(2, asserts->size());
    EXPECT_FALSE(CTestExprResult::cast(asserts->get(0))->isError());
    CTestExprResultSPtr failed = CTestExprResult::cast(asserts->get(1));
    EXPECT_TRUE(failed->isError());
    EXPECT_EQ("12 (0xC)", failed->getSubexpressions(true).getValue("rv"));
    EXPECT_EQ("3 (0x3)", failed->getSubexpressions(true).getValue("scale"));
    EXPECT_EQ(2u, results.size());
    EXPECT_NE(std::string("stale"), results[0]);
}

// The function returns 4 * 5 = 20, so the assertion holds in both passes and the dry-run
// assignment yields 20 + 1 = 21. Without the dry-run flag the assignment must be missing from the
// result, although the specification still has it.
TEST_F(RunnerStepsTest, FinalizeEvaluatesDryRunAssignmentsOnlyWhenAsked)
{
    for (bool isDryRun : {false, true}) {
        SCOPED_TRACE(isDryRun ? "dry run" : "no dry run");
        // The count of destroyed test cases below is meant per pass, so the calls of the pass
        // before must not be in the journal.
        m_sim.clearJournal();
        CTestSpecificationSPtr testSpec = spec("func: [helper, [4], rv]\ninit: {scale: 5}\n"
                                               "dryRun: {assign: {expected: rv + 1}}\n"
                                               "assert: {expressions: [rv == 20]}");
        runToEnd(testSpec);
        StrVector results;
        StrVector mergeList;
        m_runner->runTest_finalize(results, isDryRun, mergeList);
        CTestResultSPtr result = m_runner->getTestResults();
        CMapAdapter assignments(result, CTestResult::E_SECTION_DRY_RUN_ASSIGNMENTS, true);
        EXPECT_EQ(isDryRun, assignments.contains("expected"));
        if (isDryRun) {
            EXPECT_EQ("21", assignments.getValue("expected"));
        }
        EXPECT_EQ(1, result->getAssertResults(true)->size());
        EXPECT_FALSE(result->isError());
        // The after log ran and the test case went.
        EXPECT_EQ(1, count("DuvalinkTest::DestroyTestCase"));
    }
}

// Each overload must run the same text to the same value, 2 * 7 = 14, whether or not it takes a
// results list.
TEST_F(RunnerStepsTest, QueltCppRunsYamlTextAsRunTestDoes)
{
    const std::string yaml = "func: [helper, [2], rv]\ninit: {scale: 7}\nassert: {expressions: [rv == 14]}";
    // The names are more than labels: the loop looks for "debug" in them to decide whether a
    // debug-mode control call is expected.
    const std::vector<std::pair<const char *, std::function<void(StrVector &)>>> forms = {
        {"text, list, debug", [&](StrVector &results) { m_runner->queltCpp(yaml, results, true); }},
        {"text, list", [&](StrVector &results) { m_runner->queltCpp(yaml, results); }},
        {"text, debug", [&](StrVector &) { m_runner->queltCpp(yaml, true); }},
        {"text", [&](StrVector &) { m_runner->queltCpp(yaml); }},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.first);
        m_sim.clearJournal();
        // Resets the host variable that receives rv; otherwise the 14 of an earlier form would
        // hide a form that did not run.
        m_runner->getHostVars()->setValue("${_rv}", "0");
        StrVector results;
        form.second(results);
        EXPECT_EQ("14", m_runner->getHostVars()->getValue("${_rv}"));
        EXPECT_FALSE(m_runner->getTestResults()->isError());
        const bool isDebugMode = std::string(form.first).find("debug") != std::string::npos;
        EXPECT_EQ(isDebugMode ? 1 : 0, controls("6, "));
    }
}

// A run that a script performs step by step gives its result once it has
// ended: by runTest_finalize, by a precondition error (the script then goes
// on to the end without running the test) or by handleException, which
// never leaves it passed (here no step failed: the script's own code did).
// Before each step the runner's result says that the run has not ended,
// neither the run's result as it stands nor the one of the run before.
TEST_F(RunnerStepsTest, AScriptsRunGivesItsResultOnceItHasEnded)
{
    typedef std::function<void(CTestSpecificationSPtr &)> Step;
    const Step initTest = [this](CTestSpecificationSPtr &) { m_runner->runTest_init_test(true, false, 0); };
    const Step begin = [this](CTestSpecificationSPtr &) { m_runner->runTest_exec_begin(); };
    struct Row {
        const char *name;
        std::string yaml;
        std::vector<Step> steps;
        bool isPreConditionError;
        bool isError;
        std::string exception;
    };
    // The steps of a row follow runTest_init_target, and its last step is the one that ends the
    // run. In the first row 4 * 10 = 40 differs from 99, which is an error without an exception.
    // The last row calls handleException with no exception in flight, hence the text about an
    // unknown reason.
    const std::vector<Row> rows = {
        {"runTest_finalize",
         "id: stepped\nfunc: [helper, [4], rv]\nassert: {expressions: [rv == 99]}",
         {initTest, begin, [this](CTestSpecificationSPtr &s) { runTargetLoop(*m_runner, s); },
          [this](CTestSpecificationSPtr &) { m_runner->runTest_exec_end(); },
          [this](CTestSpecificationSPtr &) {
              StrVector results;
              StrVector merge;
              m_runner->runTest_finalize(results, false, merge);
          }},
         false, true, ""},
        {"a precondition error", "id: stepped\nfunc: [helper, [4], rv]\npreCondition: {expressions: [scale < 0]}",
         {initTest}, true, true, ""},
        {"handleException", "id: stepped\nfunc: [helper, [4], rv]",
         {initTest, begin, [this](CTestSpecificationSPtr &) { m_runner->handleException(); }}, false, true,
         "The test run failed for an unknown reason!"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Leaves a finished result with another id in the runner, so that answering with the
        // previous run's result would show as "before" instead of "stepped".
        run("id: before\nfunc: [helper, [1], rv]");
        CTestSpecificationSPtr testSpec = spec(row.yaml);
        m_runner->runTest_init_target(testSpec, false, false);
        // The check comes ahead of each step, so it also covers the state right after target init
        // and the state just before the step that ends the run.
        for (size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE("before step " + std::to_string(i + 1));
            CTestResultSPtr running = m_runner->getTestResults();
            EXPECT_EQ(CTestCase::MSG_RUN_NOT_ENDED, running->getExceptionString());
            EXPECT_EQ("stepped", running->getTestSpecification()->getTestId());
            EXPECT_EQ("helper", running->getTestSpecification()->getFunctionUnderTest(true)->getName());
            row.steps[i](testSpec);
        }
        CTestResultSPtr result = m_runner->getTestResults();
        EXPECT_EQ(!row.exception.empty(), result->isException());
        EXPECT_EQ(row.exception, result->getExceptionString());
        EXPECT_EQ("stepped", result->getTestSpecification()->getTestId());
        EXPECT_EQ(row.isPreConditionError, result->isPreConditionError());
        EXPECT_EQ(row.isError, result->isError());
        // Asking again must give the same result, not build a new one.
        EXPECT_EQ(result, m_runner->getTestResults());
        // Not every row goes through finalize, so what is left of the test is cleared before the
        // next row starts its own runs.
        m_runner->clearTest();
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
