/*
 * Tests how a run answers stops in stubbed functions: which assign step a hit takes, what it
 * assigns and records, and how errors come out. A spec built from YAML goes either to runTest in
 * one call, or through startRun, callStubs or runTest_exec_langSpecific, and continueRun, when a
 * test must look or step in between two hits. Results are read back from the runner's own result,
 * from the return value and from the simulated target's globals. Tests that leave a stepped run
 * before its finalize call clearTest at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctestcase_stubs_fixture.h"

namespace velm {
namespace test {
namespace {

class StubsTest : public StubsRunFixture {
protected:
    // sum_sensors(calls) with sensor stubbed: the stub's return value is sret.
    static std::string sensorSpec(int calls, const std::string &stubBody)
    {
        // The body is appended inside the stub's list entry, so its keys need two leading spaces.
        // A line that starts with "- " instead closes this stub and opens another one, which some
        // tests below use. An empty body gives a stub without steps.
        return "id: stubbed\n"
               "func: [sum_sensors, [" +
               std::to_string(calls) +
               "], rv]\n"
               "stubs:\n"
               "- stubbedFunc: sensor\n"
               "  params: [id]\n"
               "  retValName: sret\n" +
               stubBody;
    }
};

// Which step each hit uses, and what the steps' return values add up to.
TEST_F(StubsTest, StepSequences)
{
    // An empty m_pszError marks a case that runs through, checked by steps and return value.
    // Otherwise the run must throw, and m_pszErrorItem names the data item of the exception that
    // has to hold m_pszErrorValue.
    struct Case {
        const char *m_pszName;
        int m_calls;
        const char *m_pszSteps;
        std::vector<int> m_steps;
        const char *m_pszReturnValue;
        const char *m_pszError;
        const char *m_pszErrorItem;
        const char *m_pszErrorValue;
    };
    // The return value is the sum of the sret values, so it shows which assignments took effect.
    // Steps 0, 1, 1 give 1 + 10 + 10 = 21; the alternating pair gives 1 + 10 + 1 + 10 = 22; with
    // next -1 the second hit jumps from step 0 to step 2, giving 1 + 100 + 100 = 201. A hit on a
    // stub without steps is still recorded, with step index -1. With three steps the valid indices
    // are 0 to 2, so next: 3 is refused.
    const Case cases[] = {
        {"without next the last step repeats", 3,
         "  assignSteps:\n"
         "  - assign: {sret: 1}\n"
         "  - assign: {sret: 10}\n",
         {0, 1, 1}, "21", "", "", ""},
        {"next values alternate", 4,
         "  assignSteps:\n"
         "  - {assign: {sret: 1}, next: 1}\n"
         "  - {assign: {sret: 10}, next: 0}\n",
         {0, 1, 0, 1}, "22", "", "", ""},
        {"next -1 names the last step", 3,
         "  assignSteps:\n"
         "  - {assign: {sret: 1}, next: -1}\n"
         "  - assign: {sret: 10}\n"
         "  - assign: {sret: 100}\n",
         {0, 2, 2}, "201", "", "", ""},
        {"no steps", 2, "", {-1, -1}, "0", "", "", ""},
        {"next equal to the number of steps", 2,
         "  assignSteps:\n"
         "  - {assign: {sret: 1, last: 7}, next: 3}\n"
         "  - assign: {sret: 10}\n"
         "  - assign: {sret: 100}\n",
         {}, "", "Stub step index out of range!", "stepIndex", "3"},
        {"next that is no integer", 2,
         "  assignSteps:\n"
         "  - {assign: {sret: 1, last: 7}, next: one}\n",
         {}, "", "Stub step index should be integer!", "error", "Integer expected: one"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Puts the globals back to their start values, so that a 7 found in last comes from this
        // case and not from an earlier one.
        restart();
        CTestSpecificationSPtr testSpec = spec(sensorSpec(c.m_calls, c.m_pszSteps));
        if (*c.m_pszError == '\0') {
            run(testSpec);
            const std::vector<CTestPointResultSPtr> hits = stubResults();
            std::vector<int> expectedHitNumbers;
            for (size_t i = 0; i < c.m_steps.size(); ++i) {
                expectedHitNumbers.push_back(static_cast<int>(i));
                // at() throws when there are fewer hits than expected; surplus hits show up in the
                // comparisons after the loop, which take in the whole list.
                EXPECT_EQ("sensor", hits.at(i)->getId());
            }
            EXPECT_EQ(c.m_steps, stepIndices(hits));
            EXPECT_EQ(expectedHitNumbers, hitNumbers(hits));
            EXPECT_EQ(c.m_pszReturnValue, returnValue());
            continue;
        }
        IllegalArgumentException e = caught<IllegalArgumentException>([&] { run(testSpec); });
        EXPECT_EQ(c.m_pszError, e.getDescription());
        EXPECT_EQ(c.m_pszErrorValue, dataItem(e, c.m_pszErrorItem));
        // The failing hit made its assignments and recorded nothing.
        EXPECT_EQ(7u, global("last"));
        EXPECT_TRUE(stubResults().empty());
    }
}

// A single call is enough to fail: next is checked during the hit whose step holds it, not when a
// later hit would need the step. With one step, index 1 is already out of range.
TEST_F(StubsTest, OutOfRangeNamesTheNumberOfSteps)
{
    CTestSpecificationSPtr testSpec = spec(sensorSpec(1,
                                                      "  assignSteps:\n"
                                                      "  - {assign: {sret: 1}, next: 1}\n"));
    IllegalArgumentException e = caught<IllegalArgumentException>([&] { run(testSpec); });
    EXPECT_EQ("1", dataItem(e, "numSteps"));
    EXPECT_EQ("1", dataItem(e, "stepIndex"));
}

// The one step serves both hits. On the first, id is 0 and both expectations hold; on the second,
// id is 1, so id == 0 fails while id < 5 still holds, which leaves exactly one error. The failed
// expectation does not stop the run or the assignment: 3 + 3 = 6.
TEST_F(StubsTest, FailedExpectationsAreRecordedWithTheStepAsWritten)
{
    CTestSpecificationSPtr testSpec = spec(sensorSpec(2,
                                                      "  assignSteps:\n"
                                                      "  - expect: [id == 0, id < 5]\n"
                                                      "    assign: {sret: 3}\n"));
    run(testSpec);
    const std::vector<CTestPointResultSPtr> hits = stubResults();
    ASSERT_EQ(2u, hits.size());
    EXPECT_FALSE(hits[0]->isExprError());
    const std::vector<std::string> errors = exprErrors(hits[1]);
    ASSERT_EQ(1u, errors.size());
    // One line without the expression: the evaluator's listing of id.
    EXPECT_EQ(0u, errors[0].find("id == 0 -> id = 1"));
    EXPECT_EQ(std::string::npos, errors[0].find('\n'));
    EXPECT_EQ("6", returnValue());
}

// The value becomes 40 + 2, evaluated to 42 in both hits, hence 84.
TEST_F(StubsTest, EmptyAssignmentIsSkippedAndValuesExpandHostVariables)
{
    m_runner->getHostVars()->setValue("${base}", "40");
    CTestSpecificationSPtr testSpec = spec(sensorSpec(2,
                                                      "  assignSteps:\n"
                                                      "  - assign:\n"
                                                      "      last: ''\n"
                                                      "      sret: ${base} + 2\n"));
    // Cleared just before the run, so that the search below sees the expressions modified by this
    // run alone.
    m_sim.clearJournal();
    run(testSpec);
    EXPECT_EQ("84", returnValue());
    // The return value could not show a write to last, so the journal of target calls is searched
    // for one.
    for (const std::string &call : calls("DuvalinkTest::ModifyExpression")) {
        EXPECT_EQ(std::string::npos, call.find("\"last\"")) << call;
    }
}

TEST_F(StubsTest, ScriptFunctionCalledByTheScriptItself)
{
    CTestSpecificationSPtr testSpec = spec(sensorSpec(2,
                                                      "  scriptFunc: onSensor\n"
                                                      "  log: {before: [id], after: [sret]}\n"
                                                      "  assignSteps:\n"
                                                      "  - assign: {sret: 5}\n"
                                                      "    scriptParams: [a, '${_testId}']\n"));
    startRun(testSpec);
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state());

    // The old entry must be gone afterwards: callStubs replaces the content of params and does not
    // append to it.
    StrVector params = {"stale"};
    CTestPointResultSPtr result = std::make_shared<CTestPointResult>();
    // With false, callStubs leaves the script function to the caller: it returns the stub and
    // fills params with the step's scriptParams as written, ${_testId} unexpanded.
    CTestStubSPtr stub = m_runner->callStubs(false, params, result);
    ASSERT_NE(nullptr, stub);
    EXPECT_EQ("onSensor", stub->getScriptFunctionName());
    EXPECT_EQ(StrVector({"a", "${_testId}"}), params);
    StrVector names;
    StrVector values;
    result->getLogResult(true)->getLog(names, values, CLogResult::E_SECTION_BEFORE_ASSIGN);
    EXPECT_EQ(StrVector({"id"}), names);
    // names still holds id from the call before, so this also needs getLog to empty the vector.
    // The section after the assignment has no entries at this point, although the stub asks for
    // sret there.
    result->getLogResult(true)->getLog(names, values, CLogResult::E_SECTION_AFTER_ASSIGN);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(1u, stubResults().size());
    // Compares pointers: the run records the very object that the caller passed in, so later
    // changes to it show in the run's result.
    EXPECT_EQ(result, stubResults()[0]);

    // With the flag set the script function is due, and nothing can call it.
    continueRun(testSpec);
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state());
    IllegalStateException e = caught<IllegalStateException>(
        [&] { m_runner->callStubs(true, params, std::make_shared<CTestPointResult>()); });
    EXPECT_EQ(CTestCase::MSG_NO_CUSTOM_FUNCTIONS_FOR_STUB, e.getDescription());
    // The literal pins the wording too, which the comparison with the constant alone would let
    // change unnoticed.
    EXPECT_EQ("Custom functions object is not set. Can not call stub function! See method setCallbackObject() in "
              "this class!",
              e.getDescription());
    // The run is still stopped in its second stub hit, so it has to be cleared away here.
    m_runner->clearTest();
}

// The second stub for sensor would make the sum 3000; 1 + 1 + 1 = 3 shows that it took no part.
// The hit numbers run on from 0 without a gap.
TEST_F(StubsTest, TheFirstOfTwoStubsForOneFunctionIsUsed)
{
    CTestSpecificationSPtr testSpec = spec(sensorSpec(3,
                                                      "  assignSteps:\n"
                                                      "  - assign: {sret: 1}\n"
                                                      "- stubbedFunc: sensor\n"
                                                      "  retValName: sret\n"
                                                      "  assignSteps:\n"
                                                      "  - assign: {sret: 1000}\n"));
    run(testSpec);
    EXPECT_EQ("3", returnValue());
    EXPECT_EQ(std::vector<int>({0, 1, 2}), hitNumbers(stubResults()));
}

// The stub must be present during runTest_init_test and removed after it: the target then still
// stops in sensor, while the lookup by callStubs finds no entry for it. Removing it earlier would
// give a run without that stop.
TEST_F(StubsTest, StopInAStubWithoutSpecification)
{
    CTestSpecificationSPtr testSpec = spec(sensorSpec(1, ""));
    m_runner->runTest_init_target(testSpec, false, false);
    m_runner->runTest_init_test(false, false, 0);
    // The run's own test loses the stub.
    CTestCaseAnalyzerAccess::testSpec(*m_runner)->getStubs(false)->remove(0);
    m_runner->runTest_exec_begin();
    continueRun(testSpec, false);
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state());
    StrVector params;
    IllegalStateException e = caught<IllegalStateException>(
        [&] { m_runner->callStubs(true, params, std::make_shared<CTestPointResult>()); });
    EXPECT_EQ("Stopped in state 'stStub', but stub specification not found. Stopped on function: sensor",
              e.getDescription());
    m_runner->clearTest();
}

TEST_F(StubsTest, EnablingAStubWithCustomActivation)
{
    const std::string yaml = sensorSpec(3,
                                        "  isCustomActivation: true\n"
                                        "  assignSteps:\n"
                                        "  - assign: {sret: 1}\n"
                                        "- stubbedFunc: log_value\n"
                                        "  isActive: false\n");
    // Not enabled: the real sensor runs.
    CTestSpecificationSPtr testSpec = spec(yaml);
    run(testSpec);
    EXPECT_EQ("300", returnValue());
    EXPECT_TRUE(stubResults().empty());

    // The first run has ended, so the stepped one starts from a newly parsed specification.
    testSpec = spec(yaml);
    startRun(testSpec, "sensor");
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state());
    // True means that the stop was a stub hit, now handled, and that the target has to be
    // continued; false, further down, that the test function has ended.
    EXPECT_TRUE(m_runner->runTest_exec_langSpecific());
    // Disabled after the first hit: the later calls reach the real function.
    m_runner->setEnableStub(testSpec, "sensor", false);
    continueRun(testSpec);
    EXPECT_FALSE(m_runner->runTest_exec_langSpecific());
    m_runner->runTest_exec_end();
    // The first call gives the stub's 1 and the two real calls add 300. The real first reading is
    // therefore 0, as the unstubbed sum is 300 as well.
    EXPECT_EQ("301", returnValue());
    EXPECT_EQ(1u, stubResults().size());

    struct Case {
        const char *m_pszName;
        const char *m_pszMessage;
    };
    const Case cases[] = {
        {"nosuch", "The given test case does not contain stub 'nosuch'"},
        {"log_value", "Inactive stubs can not be enabled or disabled!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Both directions are refused alike, for a name without a stub as well as for one whose
        // stub is inactive.
        for (bool isEnable : {true, false}) {
            IllegalArgumentException e =
                caught<IllegalArgumentException>([&] { m_runner->setEnableStub(testSpec, c.m_pszName, isEnable); });
            EXPECT_EQ(c.m_pszMessage, e.getDescription());
        }
    }
    m_runner->clearTest();
}

// A stub breakpoint that a script set during a run goes with the run, after
// a passed one and after a failed one: the next ordinary test of the
// function ends normally.
TEST_F(StubsTest, AStubEnabledDuringARunDoesNotOutliveIt)
{
    const std::string yaml = sensorSpec(3,
                                        "  isCustomActivation: true\n"
                                        "  assignSteps:\n"
                                        "  - assign: {sret: 1}\n");
    for (bool isPassed : {true, false}) {
        SCOPED_TRACE(isPassed ? "after a passed run" : "after a failed run");
        CTestSpecificationSPtr testSpec = spec(yaml);
        startRun(testSpec, "sensor");
        ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state());
        if (isPassed) {
            // Handles the stop at hand first and continues after it, until the function has
            // returned. Three hits of 1 give the 3 expected below.
            while (m_runner->runTest_exec_langSpecific()) {
                continueRun(testSpec);
            }
            m_runner->runTest_exec_end();
            StrVector merge;
            m_runner->runTest_finalize(m_results, false, merge);
            EXPECT_EQ("3", returnValue());
        } else {
            // Ends the run while the target still stands in the first stub hit, so the clean-up
            // has to remove the breakpoint from there.
            m_runner->handleException();
        }

        // This test has no stubs. A breakpoint left on sensor would stop it in a stub that its
        // specification does not know; 300 shows that the real function answered all three calls.
        CTestSpecificationSPtr ordinary = spec("func: [sum_sensors, [3], rv]");
        EXPECT_NO_THROW(run(ordinary));
        EXPECT_EQ("300", returnValue());
        EXPECT_FALSE(m_runner->getTestResults()->isError());
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
