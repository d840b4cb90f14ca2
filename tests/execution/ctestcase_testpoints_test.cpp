/*
 * Exercises test points on one line in the loop of count_up: when a hit executes, what it logs,
 * checks and assigns, where it may lie, and how hit limits are judged. The helpers build the YAML
 * and flatten the recorded results into vectors, one entry per stop, which the tables compare in
 * one go. Most cases go through run(); those that interfere between two stops, or between the run
 * and its evaluation, take the runner's steps one at a time, in the order init, exec_begin,
 * repeated exec_langSpecific and continue, exec_end, then finalize or clearTest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cutil.h"
#include "ctestcase_stubs_fixture.h"

namespace velm {
namespace test {
namespace {

// Line 34 of stubs.c, "total = total + 1;" in count_up's loop: a file
// location counts its line from 1, so line 33 names it.
const char LOOP_LINE_IN_FILE[] = "33";
// The debug facade takes the source line itself, while the YAML takes the offset above: 1 + 33 =
// 34. Both have to be changed together when stubs.c changes.
const int LOOP_LINE = 34;

// Builds specifications for count_up and reads back the results of the latest run. The readers
// keep the order in which the stops were recorded, so an index in their vectors is the number of
// the stop, executed or not.
class TestPointsTest : public StubsRunFixture {
protected:
    // count_up(calls) with the test points given.
    static std::string countSpec(int calls, const std::string &testPoints, const std::string &more = "")
    {
        // testPoints has to consist of complete list items that end in a newline, because more
        // follows directly and holds further sections at the top level, such as locals or stubs.
        return "id: counted\n"
               "func: [count_up, [" +
               std::to_string(calls) +
               "], rv]\n"
               "testPoints:\n" +
               testPoints + more;
    }
    static std::string loopPoint(const std::string &id, const std::string &more = "")
    {
        // The text in more continues the same list item, so its lines need an indent of two spaces
        // and a final newline.
        return "- tpId: " + id +
               "\n"
               "  location: {resourceType: file, resourceName: stubs.c, line: " +
               LOOP_LINE_IN_FILE + "}\n" + more;
    }

    std::vector<CTestPointResult::EExecStatus> statuses()
    {
        std::vector<CTestPointResult::EExecStatus> found;
        for (const CTestPointResultSPtr &result : testPointResults()) {
            found.push_back(result->getExecStatus());
        }
        return found;
    }
    // Takes the first logged value of each result. A result that logged nothing gives "-" and not
    // a gap, so later entries keep their place.
    std::vector<std::string> logged(CLogResult::ETestResultSections section)
    {
        std::vector<std::string> found;
        for (const CTestPointResultSPtr &result : testPointResults()) {
            StrVector names;
            StrVector values;
            result->getLogResult(true)->getLog(names, values, section);
            found.push_back(values.empty() ? "-" : values[0]);
        }
        return found;
    }
    ADDRESS_64 loopAddress()
    {
        // A source line may have several addresses; the first is used. 0 means that the line has
        // no code.
        AddressVector addresses = m_runner->getDebugFacade()->getAddressOfSourceLine(STUBS_PROGRAM_NAME, LOOP_LINE);
        return addresses.empty() ? 0 : addresses[0];
    }
};

const CTestPointResult::EExecStatus EXECUTED = CTestPointResult::EXECUTED;
const CTestPointResult::EExecStatus CONDITION_FALSE = CTestPointResult::CONDITION_FALSE;
const CTestPointResult::EExecStatus HIT_COUNT_FALSE = CTestPointResult::HIT_COUNT_FALSE;

// Every stop is recorded; hit numbers count the executed ones only.
TEST_F(TestPointsTest, ConditionAndConditionCount)
{
    struct Case {
        const char *m_pszName;
        int m_calls;
        const char *m_pszMore;
        std::vector<CTestPointResult::EExecStatus> m_statuses;
        // Hit numbers of the executed stops alone; they start at 0 however many stops were held
        // back before.
        std::vector<int> m_executedHitNumbers;
    };
    // A condition count of 2 holds back the first two stops. With i != 1 and a count of 1, i = 0
    // uses up the count, i = 1 is reported as a false condition, and i = 2 and 3 execute. For i *
    // 0.5 the second stop gives 0.5, which must not be cut to 0 before it is judged. With ${last}
    // at 2 only the third stop executes.
    const Case cases[] = {
        {"condition count 2", 5, "  conditionCount: 2\n",
         {HIT_COUNT_FALSE, HIT_COUNT_FALSE, EXECUTED, EXECUTED, EXECUTED}, {0, 1, 2}},
        {"a false condition does not count", 4, "  conditionCount: 1\n  conditionExpr: i != 1\n",
         {HIT_COUNT_FALSE, CONDITION_FALSE, EXECUTED, EXECUTED}, {0, 1}},
        {"a fraction is true", 3, "  conditionExpr: i * 0.5\n", {CONDITION_FALSE, EXECUTED, EXECUTED}, {0, 1}},
        {"a host variable in the condition", 3, "  conditionExpr: i == ${last}\n",
         {CONDITION_FALSE, CONDITION_FALSE, EXECUTED}, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        restart();
        // Set after restart(), on the runner that makes the run, and before the run, since the
        // last case's condition needs it at each stop.
        m_runner->getHostVars()->setValue("${last}", "2");
        CTestSpecificationSPtr testSpec =
            spec(countSpec(c.m_calls, loopPoint("loop", std::string(c.m_pszMore) + "  log: {after: [i]}\n")));
        run(testSpec);
        EXPECT_EQ(c.m_statuses, statuses());
        // Every stop logs after, whether it executed or not.
        std::vector<std::string> loopIndices;
        for (int i = 0; i < c.m_calls; ++i) {
            // The decimal and the hexadecimal digit are written alike, which holds for indices
            // below 10 only; a case with more calls would need another formatting.
            loopIndices.push_back(std::to_string(i) + " (0x" + std::to_string(i) + ")");
        }
        EXPECT_EQ(loopIndices, logged(CLogResult::E_SECTION_AFTER_ASSIGN));
        std::vector<int> executed;
        for (const CTestPointResultSPtr &result : testPointResults()) {
            EXPECT_EQ("loop", result->getId());
            if (result->getExecStatus() == EXECUTED) {
                executed.push_back(result->getHitNo());
            } else {
                // A hit that did not execute carries no hit or step number.
                EXPECT_TRUE(result->isSectionEmpty(CTestPointResult::E_SECTION_HIT_NO));
                EXPECT_TRUE(result->isSectionEmpty(CTestPointResult::E_SECTION_STEP_IDX));
            }
        }
        EXPECT_EQ(c.m_executedHitNumbers, executed);
        // Stopping and logging must leave the loop as it was, so the function still counts every
        // call.
        EXPECT_EQ(std::to_string(c.m_calls), returnValue());
    }
}

// runTest has no script functions to call: an executed hit of a test point
// with one fails, a hit that does not execute needs none.
TEST_F(TestPointsTest, ScriptFunctionWithoutCustomFunctions)
{
    // The condition is false at i = 0, so that stop passes without the script function. At i = 1
    // the hit executes and the run throws.
    CTestSpecificationSPtr testSpec =
        spec(countSpec(2, loopPoint("loop", "  scriptFunc: onLoop\n  conditionExpr: i == 1\n")));
    IllegalStateException e = caught<IllegalStateException>([&] { run(testSpec); });
    EXPECT_EQ("Custom functions object is not set. Can not call stub function! See method setCallbackObject() in "
              "this class!",
              e.getDescription());
    // The results outlive the exception, and the failing hit is among them: it is recorded as
    // executed although its script call did not succeed.
    EXPECT_EQ(std::vector<CTestPointResult::EExecStatus>({CONDITION_FALSE, EXECUTED}), statuses());
}

// numSteps moves the program on before the before log is taken. On the line total = total + 1,
// zero steps log the old values 0 and 1, one step logs the new values 1 and 2.
TEST_F(TestPointsTest, StepOverBeforeTheLog)
{
    struct Case {
        const char *m_pszNumSteps;
        std::vector<std::string> m_before;
    };
    const Case cases[] = {{"0", {"0 (0x0)", "1 (0x1)"}}, {"1", {"1 (0x1)", "2 (0x2)"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszNumSteps);
        restart();
        CTestSpecificationSPtr testSpec =
            spec(countSpec(2, "- tpId: loop\n"
                              "  location: {resourceType: file, resourceName: stubs.c, line: " +
                                  std::string(LOOP_LINE_IN_FILE) + ", numSteps: " + c.m_pszNumSteps +
                                  "}\n"
                                  "  log: {before: [total], after: [last]}\n"));
        run(testSpec);
        EXPECT_EQ(c.m_before, logged(CLogResult::E_SECTION_BEFORE_ASSIGN));
        // The after log is written for every hit.
        EXPECT_EQ(std::vector<std::string>({"0 (0x0)", "1 (0x1)"}), logged(CLogResult::E_SECTION_AFTER_ASSIGN));
        // Stepping from the test point neither skips nor repeats a pass, so both step counts
        // return 2.
        EXPECT_EQ("2", returnValue());
    }
}

// Three hits meet two steps: the first takes step 0, the second step 1, and the third stays at
// step 1 because no further step follows.
TEST_F(TestPointsTest, StepsCheckAndAssignInTheLocalScope)
{
    CTestSpecificationSPtr testSpec = spec(countSpec(3, loopPoint("loop",
                                                                  "  steps:\n"
                                                                  "  - assign: {total: 10}\n"
                                                                  "  - expect: [i == 1]\n"
                                                                  "    scriptParams: [x]\n")));
    // A failed expect does not end the run; it is kept with its hit and read from there below.
    run(testSpec);
    const std::vector<CTestPointResultSPtr> hits = testPointResults();
    EXPECT_EQ(std::vector<int>({0, 1, 2}), hitNumbers(hits));
    EXPECT_EQ(std::vector<int>({0, 1, 1}), stepIndices(hits));
    EXPECT_TRUE(exprErrors(hits[0]).empty());
    EXPECT_TRUE(exprErrors(hits[1]).empty());
    ASSERT_EQ(1u, exprErrors(hits[2]).size());
    // A find result of 0 means that the message starts with this text; whatever follows it is left
    // open.
    EXPECT_EQ(0u, exprErrors(hits[2])[0].find("i == 1 -> i = 2"));
    // The first hit sets total to 10 before its line is executed, and three passes add 1 each: 13.
    // The assignment belongs to step 0 and is not repeated.
    EXPECT_EQ("13", returnValue());
}

// At a test point a test local named like a parameter or local of the
// function (n, i of count_up) hides neither from expect, log or assign, as
// in C; after the run the name is the test's local again. A global named
// with its module, as the IDE qualifies names, reaches the assert as written.
TEST_F(TestPointsTest, TheFunctionsNamesBeforeTestLocalsOfTheirName)
{
    struct Case {
        const char *m_pszName;
        const char *m_pszStep;
        // Its length is also the number of hits expected, since one entry is collected for each
        // result.
        std::vector<size_t> m_errorsPerHit;  // of the step's expect
        std::vector<std::string> m_logged;   // the name after the step
        const char *m_pszReturned;
    };
    // Assigning n = 1 ends the loop after one pass. Assigning i = 2 does the same, as the next
    // index is 3 and n is 3. Both therefore have one hit and return 1, which could not happen if
    // the test local had been changed in place of the function's variable. The expect i < 1 holds
    // at i = 0 and fails at 1 and 2.
    const Case cases[] = {
        {"n", "expect: [n == 3]", {0, 0, 0}, {"3 (0x3)", "3 (0x3)", "3 (0x3)"}, "3"},
        {"n", "assign: {n: 1}", {0}, {"1 (0x1)"}, "1"},
        {"i", "expect: [i < 1]", {0, 1, 1}, {"0 (0x0)", "1 (0x1)", "2 (0x2)"}, "3"},
        {"i", "assign: {i: 2}", {0}, {"2 (0x2)"}, "1"},
    };
    for (const Case &c : cases) {
        const std::string name = c.m_pszName;
        SCOPED_TRACE(name + ": " + c.m_pszStep);
        restart();
        // The test local starts at 42, a value that neither n nor i has in these runs. The log
        // must show the function's value at the hit, and the assert must find 42 untouched after
        // it.
        run(spec(countSpec(3, loopPoint("loop", "  log: {after: [" + name + "]}\n  steps:\n  - " + c.m_pszStep + "\n"),
                           "locals: {" + name + ": int}\ninit: {" + name + ": 42}\n"
                           "assert: {expressions: [" + name + " == 42, '\"stubs.c#\"total == " +
                               c.m_pszReturned + "']}\n")));
        const std::vector<CTestPointResultSPtr> hits = testPointResults();
        std::vector<size_t> errors;
        for (const CTestPointResultSPtr &hit : hits) {
            errors.push_back(exprErrors(hit).size());
        }
        EXPECT_EQ(c.m_errorsPerHit, errors);
        EXPECT_EQ(c.m_logged, logged(CLogResult::E_SECTION_AFTER_ASSIGN));
        EXPECT_EQ(c.m_pszReturned, returnValue());
        // This speaks for the assert section, not for the test points: the third case has two
        // failed expects at its hits and is still expected to give false here.
        EXPECT_FALSE(m_runner->getTestResults()->isExpressionError());
    }
}

TEST_F(TestPointsTest, LocationsByFunctionFileAndAddress)
{
    struct Case {
        const char *m_pszName;
        std::string m_location;
        const char *m_pszRecorded;
    };
    // An address carries no source position, so its recorded location is empty. loopAddress() is
    // read here, before the loop restarts, so the table relies on the program having the same
    // addresses after each restart().
    const Case cases[] = {
        {"function", "{resourceType: function, resourceName: count_up, line: 5}", "count_up(), stubs.c: 34"},
        {"file", std::string("{resourceType: file, resourceName: stubs.c, line: ") + LOOP_LINE_IN_FILE + "}",
         "stubs.c: 34"},
        {"address", "{resourceType: address, resourceName: '0x" + CUtil::ul2hex(loopAddress()) + "'}", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        restart();
        CTestSpecificationSPtr testSpec = spec(countSpec(1, "- tpId: where\n  location: " + c.m_location + "\n"));
        run(testSpec);
        ASSERT_EQ(1u, testPointResults().size());
        EXPECT_EQ(c.m_pszRecorded, testPointResults()[0]->getLocation());
        EXPECT_EQ(EXECUTED, testPointResults()[0]->getExecStatus());
        // Where the run placed it stays with the run's test.
        CTestPointSPtr testPoint = m_runner->getTestResults()->getTestSpecification()->getTestPoint("where");
        EXPECT_EQ(loopAddress(), testPoint->getRuntimeAddress());
        // The caller's specification still has address 0: the run places the test points of its
        // own copy, which leaves this one unchanged by the run.
        EXPECT_EQ(0u, testSpec->getTestPoint("where")->getRuntimeAddress());
    }
}

// Both refusals come from run(), not from reading the YAML, because they need the addresses of the
// program. The exception's data must name the test point and its location so that the user can
// find the entry.
TEST_F(TestPointsTest, PlacesThatCanNotHoldATestPoint)
{
    struct Case {
        const char *m_pszName;
        std::string m_testPoints;
        const char *m_pszMessage;
        const char *m_pszTestPointId;
        std::string m_address;
    };
    const Case cases[] = {
        {"a line without code",
         "- tpId: blank\n  location: {resourceType: file, resourceName: stubs.c, line: 27}\n",
         "Test point is set to source line which does not generate object code. Move it to source line which "
         "generates object code.",
         "blank", "<none>"},
        {"two test points at one address",
         loopPoint("first") + "- tpId: second\n"
                              "  location: {resourceType: function, resourceName: count_up, line: 5}\n",
         "Test point for address already defined!", "second", std::to_string(loopAddress())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        restart();
        CTestSpecificationSPtr testSpec = spec(countSpec(1, c.m_testPoints));
        IllegalArgumentException e = caught<IllegalArgumentException>([&] { run(testSpec); });
        EXPECT_EQ(c.m_pszMessage, e.getDescription());
        EXPECT_EQ(c.m_pszTestPointId, dataItem(e, "testPointId"));
        EXPECT_EQ(c.m_address, dataItem(e, "address"));
        EXPECT_NE(std::string::npos, e.getData().find("__location__"));
    }
}

// Three runs show a test point that waits to be enabled, one that is disabled after its first hit,
// and one that is enabled before the program starts. The specification is read anew for each,
// since remove() has changed the one before.
TEST_F(TestPointsTest, EnablingAndDisabling)
{
    const std::string yaml = countSpec(4, loopPoint("loop") + loopPoint("custom", "  isCustomActivation: true\n") +
                                              "- tpId: off\n"
                                              "  isActive: false\n"
                                              "  location: {resourceType: file, resourceName: stubs.c, line: 34}\n");
    // Two active test points at one address would be refused: the custom
    // one takes the place of the first here.
    CTestSpecificationSPtr testSpec = spec(yaml);
    // Leaves custom and off. Custom activation keeps the first silent until it is enabled, and the
    // second is inactive, so the run has no results.
    testSpec->getTestPoints(false)->remove(0);
    run(testSpec);
    EXPECT_TRUE(testPointResults().empty());

    testSpec = spec(yaml);
    // Leaves loop and off.
    testSpec->getTestPoints(false)->remove(1);
    startRun(testSpec);
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateUnexpectedStop), state());
    // True means that a stop was handled and the program has to be continued; false, as below,
    // that nothing is left to handle. The test point is disabled between the two, while the
    // program is stopped at it.
    EXPECT_TRUE(m_runner->runTest_exec_langSpecific());
    m_runner->setEnableTestPoint(testSpec, "loop", false);
    continueRun(testSpec);
    EXPECT_FALSE(m_runner->runTest_exec_langSpecific());
    m_runner->runTest_exec_end();
    EXPECT_EQ("4", returnValue());
    // Only the hit before the disabling is recorded, while the function runs on through all four
    // passes.
    EXPECT_EQ(1u, testPointResults().size());

    testSpec = spec(yaml);
    testSpec->getTestPoints(false)->remove(0);
    // startRun() is not used here: the test point has to be enabled after the test is initialized
    // and before execution begins, so the steps are taken singly.
    m_runner->runTest_init_target(testSpec, false, false);
    m_runner->runTest_init_test(false, false, 0);
    m_runner->setEnableTestPoint(testSpec, "custom", true);
    m_runner->runTest_exec_begin();
    continueRun(testSpec, false);
    int stops = 0;
    while (m_runner->runTest_exec_langSpecific()) {
        ++stops;
        continueRun(testSpec);
    }
    m_runner->runTest_exec_end();
    // Enabled in time for the first pass, the test point stops at each of the four.
    EXPECT_EQ(4, stops);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), hitNumbers(testPointResults()));

    struct Case {
        const char *m_pszId;
        const char *m_pszMessage;
    };
    const Case cases[] = {
        {"nosuch", "The given test case does not contain test point with ID 'nosuch'"},
        {"off", "Inactive test points can not be enabled or disabled!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszId);
        // Both directions are refused in the same way, for an unknown ID as for an inactive test
        // point.
        for (bool isEnable : {true, false}) {
            IllegalArgumentException e = caught<IllegalArgumentException>(
                [&] { m_runner->setEnableTestPoint(testSpec, c.m_pszId, isEnable); });
            EXPECT_EQ(c.m_pszMessage, e.getDescription());
        }
    }
    // The last run was ended but not finalized, and the calls above still used its specification,
    // so the test is cleared only now.
    m_runner->clearTest();
}

// Hit limits are checked after the run; a violation is recorded, not thrown.
TEST_F(TestPointsTest, HitLimits)
{
    struct Case {
        const char *m_pszName;
        int m_calls;
        std::string m_testPoints;
        std::string m_stubs;
        std::vector<std::string> m_testPointErrors;  // per test-point result
        std::vector<std::string> m_stubErrors;       // per stub result
    };
    const std::string loopLimits = "  hitLimits: {min: 1, max: 2}\n";
    // A missing min counts as 0 and a missing max as 2147483647, as the messages show. A violation
    // is attached to the last result, so three hits give two empty entries and then the error.
    // Without a hit a result is made to carry it, but only if the limit is violated: with 0
    // allowed there is none. The limits of an inactive stub are checked as well, so sensor fails
    // with 0 hits against a minimum of 2.
    const Case cases[] = {
        {"three hits, at most two", 3, loopPoint("loop", loopLimits), "",
         {"", "", "Hits expr.: 1 <= hits <= 2 -> hits = 3"}, {}},
        {"within the limits", 2, loopPoint("loop", loopLimits), "", {"", ""}, {}},
        {"never hit, none allowed", 0, loopPoint("loop", "  hitLimits: {min: 0, max: 0}\n"), "", {}, {}},
        {"never hit, one expected", 0, loopPoint("loop", "  hitLimits: {min: 1}\n"), "",
         {"Hits expr.: 1 <= hits <= 2147483647 -> hits = 0"}, {}},
        {"stub never called, inactive one checked too", 0, loopPoint("loop"),
         "stubs:\n"
         "- stubbedFunc: log_value\n"
         "  hitLimits: {min: 1}\n"
         "- stubbedFunc: sensor\n"
         "  isActive: false\n"
         "  hitLimits: {min: 2, max: 3}\n",
         {}, {"Hits expr.: 1 <= hits <= 2147483647 -> hits = 0", "Hits expr.: 2 <= hits <= 3 -> hits = 0"}},
        {"stub called too often", 2, loopPoint("loop"),
         "stubs:\n"
         "- stubbedFunc: log_value\n"
         "  hitLimits: {max: 1}\n",
         {"", ""}, {"", "Hits expr.: 0 <= hits <= 1 -> hits = 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        restart();
        CTestSpecificationSPtr testSpec = spec(countSpec(c.m_calls, c.m_testPoints, c.m_stubs));
        run(testSpec);
        std::vector<std::string> testPointErrors;
        for (const CTestPointResultSPtr &result : testPointResults()) {
            const std::vector<std::string> errors = exprErrors(result);
            testPointErrors.push_back(errors.empty() ? "" : errors[0]);
        }
        EXPECT_EQ(c.m_testPointErrors, testPointErrors);
        std::vector<std::string> stubErrors;
        for (const CTestPointResultSPtr &result : stubResults()) {
            const std::vector<std::string> errors = exprErrors(result);
            stubErrors.push_back(errors.empty() ? "" : errors[0]);
            // A result with hit number -1 stands for no real call, so it must not name a step
            // either.
            if (result->getHitNo() == -1) {
                EXPECT_EQ(-1, result->getStepIdx());
            }
        }
        EXPECT_EQ(c.m_stubErrors, stubErrors);
    }
}

// A violated limit needs a result to be attached to. With hits counted but their results gone,
// finalizing throws, unlike the case of no hits at all, where a result is made.
TEST_F(TestPointsTest, ViolatedLimitWithoutAResult)
{
    CTestSpecificationSPtr testSpec = spec(countSpec(2, loopPoint("loop", "  hitLimits: {max: 1}\n")));
    startRun(testSpec);
    while (m_runner->runTest_exec_langSpecific()) {
        continueRun(testSpec);
    }
    m_runner->runTest_exec_end();
    // Cleared after the run has ended and before it is evaluated: the count of 2 remains, over the
    // maximum of 1, but there is no result left for it.
    runResult()->getTestPointResults(false)->clear();
    StrVector results;
    StrVector merge;
    IllegalStateException e =
        caught<IllegalStateException>([&] { m_runner->runTest_finalize(results, false, merge); });
    EXPECT_EQ("Internal error in hit count: No result found for stub or test point!", e.getDescription());
    EXPECT_EQ("loop", dataItem(e, "id"));
    EXPECT_EQ("2", dataItem(e, "hitCount"));
    // The exception left finalizing unfinished, so the test is cleared by hand.
    m_runner->clearTest();
}

// A file that names no module of the program is named as such, with the
// modules of the nearest file name (a typo in its name or its folders), not
// taken for a line without code nor, where the line is searched for, for a
// file that can not be opened; a file of the program keeps that message for
// a line without code, whichever way it is named.
TEST_F(TestPointsTest, FileThatIsNotPartOfTheProgram)
{
    const std::string notInProgram = CTestCase::MSG_TEST_POINT_FILE_NOT_IN_PROGRAM;
    const std::string nearest = "; the nearest modules: " + stubsProgramPath();
    const std::string withoutCode = CTestCase::MSG_TEST_POINT_WITHOUT_CODE;
    // Goes in behind the line number, inside the braces of the location, so one column of the
    // table can hold a plain line or the start of a search.
    const std::string search = ", isSearch: true, matchType: plain, pattern: 'total = total'";
    struct Case {
        std::string m_strFile;
        std::string m_strLine;
        std::string m_strMessage;
    };
    // An equal file name is not enough: elsewhere/stubs.c is refused although stubs.c is in the
    // program, and the message then offers the module that is. A name with nothing close to it
    // gets no suggestion. The last three name the module by file name, by a partial path and by
    // its full path, and all get as far as the missing code.
    const Case cases[] = {
        {"stubz.c", LOOP_LINE_IN_FILE, notInProgram + "stubz.c" + nearest},
        {"elsewhere/stubs.c", LOOP_LINE_IN_FILE, notInProgram + "elsewhere/stubs.c" + nearest},
        {"../execution/c/stubs.c", LOOP_LINE_IN_FILE, notInProgram + "../execution/c/stubs.c" + nearest},
        {"nothing_like_it.c", LOOP_LINE_IN_FILE, notInProgram + "nothing_like_it.c"},
        {"stubz.c", "1" + search, notInProgram + "stubz.c" + nearest},
        {"elsewhere/stubs.c", "1" + search, notInProgram + "elsewhere/stubs.c" + nearest},
        {"nothing_like_it.c", "1" + search, notInProgram + "nothing_like_it.c"},
        // Line 31, "int i;", has no code.
        {"stubs.c", "30", withoutCode},
        {"execution/stubs.c", "30", withoutCode},
        {stubsProgramPath(), "30", withoutCode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_strFile + ", " + c.m_strLine);
        restart();
        CTestSpecificationSPtr testSpec = spec(countSpec(
            1, "- tpId: far\n  location: {resourceType: file, resourceName: '" + c.m_strFile + "', line: " +
                   c.m_strLine + "}\n"));
        // The file is looked up when the test runs, so the specification itself is read without
        // complaint, even with an unknown name.
        IllegalArgumentException e = caught<IllegalArgumentException>([&] { run(testSpec); });
        EXPECT_EQ(c.m_strMessage, e.getDescription());
        EXPECT_EQ("far", dataItem(e, "testPointId"));
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
