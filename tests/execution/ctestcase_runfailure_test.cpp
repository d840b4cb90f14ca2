/*
 * Checks how a test run fails: which exception it raises, what it cleans up on the target, and
 * which result the runner holds afterwards. The tests provoke a failure on a simulated target,
 * catch the expected exception with raised, then read the recorded target calls through count,
 * controls and breakpointCalls. The first ones go through the fixture's shared runner, where state
 * lasts from one run to the next within a test. The later ones make a runner of their own, so that
 * no earlier run can influence the outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ctestcase_runfixture.h"

namespace velm {
namespace test {
namespace {

// The comma and blank belong to the prefix: they end the code, so that "20, " does not also match
// a call whose code is 201.
const std::string BATCH_BEGIN = "20, ";
const std::string BATCH_END = "21, ";

class RunnerFailureTest : public RunnerFixture {
protected:
    // The control codes sent with the given code prefix ("20, " batch on).
    int controls(const std::string &prefix)
    {
        int found = 0;
        for (const std::string &line : calls("DuvalinkTest::Control")) {
            // Counts lines that start with the prefix; the same digits in a later argument do not
            // count. A line shorter than the prefix compares unequal and is left out.
            found += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return found;
    }
};

struct FailureCase {
    const char *name;
    // Only the part that makes the run fail; the test puts an id before it and appends PERSISTENT
    // and TEST_POINT.
    const char *yaml;
    // The exception's description and, when not empty, one data item.
    std::string message;
    std::string dataKey;
    std::string dataValue;
    // Whether the target-side test case was made before the failure.
    bool isTestCaseMade;
};

// Persistent variables and a test point (on sumTo's loop) for every failing
// specification, so that each failure shows what it leaves behind.
const std::string PERSISTENT = "\npersistVars: {decl: {pv: int}, delete: [pv]}";
// Starts with a line break so that it can be appended to text without one at its end. The path is
// in single quotes because YAML then takes its backslashes literally.
const std::string TEST_POINT = "\ntestPoints: [{tpId: tp, location: {resourceType: file, resourceName: '" +
                               runnerProgramPath() + "', line: 36}}]";

// Failures before and after the target ran: with debug mode off the runner
// leaves nothing behind (test case destroyed, batch off, persistent
// variables deleted once); with debug mode on the test case stays for
// inspection.
TEST_F(RunnerFailureTest, AFailedRunLeavesNothingBehindUnlessInDebugMode)
{
    const FailureCase cases[] = {
        {"an init function without a callback object", "func: [addOne, [1]]\ninitFunc: [addOne]",
         CTestCase::MSG_NO_INIT_FUNC_CALLBACK, "", "", true},
        {"an end function without a callback object", "func: [addOne, [1]]\nendFunc: [addOne]",
         CTestCase::MSG_NO_END_FUNC_CALLBACK, "", "", true},
        {"a reserved host variable assigned during initialisation", "func: [addOne, [1]]\ninit: {'${_x}': 1}",
         CTestCase::MSG_RESERVED_HOST_VAR_ASSIGNMENT, "hostVar", "${_x}", true},
        {"an analyzer run without document", "func: [addOne, [1]]\nanalyzer: {runMode: start}",
         CTestCase::MSG_NO_ANALYZER_DOCUMENT, "", "", true},
        // The test point stops it again and again before the target's own
        // count nears the time-out: the runner's count ends it.
        {"a test that does not end", "func: [sumTo, [100000000]]\ntestTimeout: 1", CTestCase::MSG_TEST_TIMED_OUT,
         "testStatus", "stateUnexpectedStop", true},
    };
    // Every case runs in both modes on the same runner, so a case that left something behind would
    // also disturb the ones after it.
    for (bool isDebugMode : {false, true}) {
        for (const FailureCase &each : cases) {
            SCOPED_TRACE(std::string(each.name) + (isDebugMode ? " in debug mode" : ""));
            // The counts below are per run: without this, calls of the earlier cases would add to
            // them.
            m_sim.clearJournal();
            CTestSpecificationSPtr testSpec =
                spec(std::string("id: failing\n") + each.yaml + PERSISTENT + TEST_POINT);
            StrVector results;
            // Only the case that does not end is given a time-out of 1, equal to the one in its
            // specification; the others pass 0.
            const int timeout = std::string(each.yaml).find("testTimeout") != std::string::npos ? 1 : 0;
            // Caught as the base type, since the cases need not raise the same exception class.
            IException e = raised<IException>(
                [&] { m_runner->runTest(testSpec, results, timeout, isDebugMode, CTestFilterSPtr()); });
            EXPECT_EQ(each.message, e.getDescription());
            if (!each.dataKey.empty() && !each.dataValue.empty()) {
                EXPECT_EQ(each.dataValue, dataItem(e, each.dataKey));
            }
            // A clean-up step that failed would have been added to this exception, as the next
            // test shows.
            EXPECT_EQ("<none>", dataItem(e, "cleanupError"));
            // Taken before clearTest, so that the same test case can be asked for before and after
            // it.
            const DWORD handle = m_runner->getTestController()->getTestCaseHandle();
            EXPECT_EQ(isDebugMode ? 0 : 1, count("DuvalinkTest::DestroyTestCase"));
            EXPECT_EQ(isDebugMode, testCaseState(handle) != 0);
            // Debug mode keeps the test case and its breakpoint only: batch mode is ended and the
            // persistent variable deleted in both modes, so these counts do not depend on it.
            EXPECT_EQ(1, controls(BATCH_BEGIN));
            EXPECT_EQ(1, controls(BATCH_END));
            EXPECT_EQ(1, controls("103, "));
            EXPECT_EQ(1, count("DuvalinkTest::DeleteVariableEx"));
            EXPECT_EQ(1, breakpointCalls(true));
            EXPECT_EQ(isDebugMode ? 0 : 1, breakpointCalls(false));
            // clearTest removes what debug mode kept; what is gone already
            // is not asked for again.
            m_runner->clearTest();
            EXPECT_EQ(0u, testCaseState(handle));
            // One in both modes, but from different places: without debug mode the run itself made
            // the call and clearTest adds none; with it, the count goes from 0 to 1 in clearTest.
            EXPECT_EQ(1, breakpointCalls(false));
        }
    }
}

// Two failures in one run: the missing callback object stops it, then destroying the test case
// fails during the clean-up. The first stays the exception's description and the second goes into
// its data, so the cause is not hidden.
TEST_F(RunnerFailureTest, AFailingCleanUpStepIsAddedToTheFailureThatCausedIt)
{
    // Armed before the run, but it takes effect only in the clean-up, where the test case is
    // destroyed.
    m_sim.failNext("DuvalinkTest::DestroyTestCase", E_FAIL, "destroy refused");
    CTestSpecificationSPtr testSpec = spec("id: t\nfunc: [addOne, [1]]\ninitFunc: [addOne]" + PERSISTENT);
    StrVector results;
    IllegalStateException e = raised<IllegalStateException>([&] { m_runner->runTest(testSpec, results); });
    EXPECT_EQ(CTestCase::MSG_NO_INIT_FUNC_CALLBACK, e.getDescription());
    const std::string data = e.getData();
    const size_t cleanup = data.find("__cleanupError__");
    ASSERT_NE(std::string::npos, cleanup) << data;
    // Searched from the clean-up entry onwards, so that the text cannot be found in the data
    // before it.
    EXPECT_NE(std::string::npos, data.find("Can't destroy test case!", cleanup));
    EXPECT_NE(std::string::npos, data.find("destroy refused", cleanup));
    // The steps after the failing one still ran.
    EXPECT_EQ(1, controls(BATCH_END));
    EXPECT_EQ(1, controls("103, "));
}

TEST_F(RunnerFailureTest, VariablesSectionRefusesReservedNamesAndEmptyValues)
{
    struct Refusal {
        const char *init;
        const char *message;
        const char *key;
        const char *value;
    };
    // The first two are refused for the variable's name, the third for its empty value; the
    // exception's data names the offending variable each time.
    const Refusal refusals[] = {
        {"{'${_rv}': 1}", CTestCase::MSG_RESERVED_HOST_VAR_ASSIGNMENT, "hostVar", "${_rv}"},
        {"{'${}': 1}", CTestCase::MSG_RESERVED_HOST_VAR_ASSIGNMENT, "hostVar", "${}"},
        {"{seen: ''}", CTestCase::MSG_EMPTY_VARIABLE_VALUE, "variable", "seen"},
    };
    for (const Refusal &each : refusals) {
        SCOPED_TRACE(each.init);
        CTestSpecificationSPtr testSpec = spec(std::string("func: [addOne, [1]]\ninit: ") + each.init);
        StrVector results;
        IllegalArgumentException e = raised<IllegalArgumentException>([&] { m_runner->runTest(testSpec, results); });
        EXPECT_EQ(each.message, e.getDescription());
        EXPECT_EQ(each.value, dataItem(e, each.key));
    }
}

// With "run: false" runTest returns without an exception, makes no test case and does not replace
// the result.
TEST_F(RunnerFailureTest, ASpecificationNotToRunLeavesThePreviousResult)
{
    EXPECT_FALSE(m_runner->getTestResults());
    CTestSpecificationSPtr skipped = spec("func: [addOne, [1]]\nrun: false");
    StrVector results;
    m_runner->runTest(skipped, results);
    EXPECT_FALSE(m_runner->getTestResults());
    EXPECT_EQ(0, count("DuvalinkTest::CreateTestCase"));

    CTestSpecificationSPtr ran = spec("func: [addOne, [1]]");
    m_runner->runTest(ran, results);
    CTestResultSPtr result = m_runner->getTestResults();
    ASSERT_TRUE(result);
    m_runner->runTest(skipped, results);
    // Compares the pointers: it is the very same result object, not an equal new one.
    EXPECT_EQ(result, m_runner->getTestResults());
    // Asking with the skipped specification also gives the earlier result, although that came from
    // another specification.
    EXPECT_EQ(result, m_runner->getTestResults(skipped));
}

TEST_F(RunnerFailureTest, StopConditionChecksBelongToSystemTests)
{
    CTestSpecificationSPtr testSpec = spec("func: [addOne, [1]]");
    // Initialised as an ordinary function test, which makes the kind of test the reason for the
    // refusal.
    m_runner->runTest_init_target(testSpec, false, false);
    CTestStopConditionSPtr condition = testSpec->getEndStopCondition(false);
    const std::vector<std::function<void()>> checks = {
        [&] { m_runner->checkStopConditionStop(condition); },
        [&] { m_runner->checkStopConditionExpr(condition); },
    };
    for (const auto &check : checks) {
        IllegalStateException e = raised<IllegalStateException>(check);
        EXPECT_EQ(CTestCase::MSG_NOT_SYSTEM_TEST, e.getDescription());
    }
    // No runTest or runTest_finalize follows the initialisation here, so the test has to clear up
    // itself.
    m_runner->clearTest();
}

TEST_F(RunnerFailureTest, NullHostVariablesAreRefused)
{
    CTestHostVarsSPtr none;
    // The runner is constructed inside the lambda because the constructor itself is what raises
    // the exception.
    IllegalArgumentException e = raised<IllegalArgumentException>([&] { CTestCase runner(m_connection, none); });
    EXPECT_EQ("Parameter 'hostVars' may not be null!", e.getDescription());
}

// Both ways to start a run, runTest and the single step runTest_init_target, refuse a null
// specification with the same message, and no result is made.
TEST_F(RunnerFailureTest, AMissingSpecificationIsRefusedBeforeTheTargetIsTouched)
{
    CTestCase runner(m_connection);
    CTestSpecificationSPtr none;
    StrVector results;
    EXPECT_EQ("Parameter 'testSpec' may not be null!",
              raised<IllegalArgumentException>([&] { runner.runTest(none, results); }).getDescription());
    EXPECT_EQ("Parameter 'testSpec' may not be null!",
              raised<IllegalArgumentException>([&] { runner.runTest_init_target(none, false, false); })
                  .getDescription());
    EXPECT_FALSE(runner.getTestResults());
}

TEST_F(RunnerFailureTest, StepsBeforeTheRunIsInitialisedAreRefused)
{
    CTestCase runner(m_connection);
    // A valid specification, so that the steps that take one are refused for the missing
    // initialisation and not for a null argument.
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec("func: [helper, [1]]");
    StrVector results, merge;
    const std::function<void()> steps[] = {
        [&] { runner.runTest_init_test(true, false, 0); },
        [&] { runner.runTest_exec_begin(); },
        [&] { runner.runTest_exec_loopStart(testSpec, false, false); },
        [&] { runner.runTest_exec_waitForStop(testSpec, 0); },
        [&] { runner.runTest_exec_langSpecific(); },
        [&] { runner.runTest_exec_end(); },
        [&] { runner.runTest_finalize(results, false, merge); },
    };
    // One runner serves all steps: a refused step must not leave it initialised, or the next one
    // would no longer raise this message.
    for (const auto &step : steps) {
        EXPECT_EQ("No test is initialised: call runTest_init_target first!",
                  raised<IllegalStateException>(step).getDescription());
    }
}

// The calls build on each other, as the runner remembers the last tick value. A 32-bit value below
// the last one counts as a wrap and adds 0x100000000: 5 after 0xFFFFFFFF gives 0x100000005. The
// same value again is no wrap, so the clock stands still; 1 after 5 is a second wrap and gives
// 0x200000001.
TEST_F(RunnerFailureTest, TheRunClockKeepsCountingAcrossAWrapOfTheTickCounter)
{
    CTestCase runner(m_connection);
    EXPECT_EQ(0xFFFFFF00LL, runner.runClockAt(0xFFFFFF00u));
    EXPECT_EQ(0xFFFFFFFFLL, runner.runClockAt(0xFFFFFFFFu));
    EXPECT_EQ(0x100000005LL, runner.runClockAt(5));
    EXPECT_EQ(0x100000005LL, runner.runClockAt(5));
    EXPECT_EQ(0x200000001LL, runner.runClockAt(1));
}

}  // namespace
}  // namespace test
}  // namespace velm
