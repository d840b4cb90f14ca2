/*
 * Runs system tests, which have no function under test: the program runs from its start to a begin
 * stop condition and then on to an end stop condition. Conditions are composed as YAML text, run
 * through the runner, and judged by the program's globals, the elapsed time and the IDE's call
 * journal. Because a run changes the globals, tests that make several full runs load the program
 * again before each one. A breakpoint stops ahead of its line, so the values expected at a stop
 * don't yet include that line's effect.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "controllers/ctestcasecontroller.h"
#include "ctestcase_runfixture.h"
#include "results/clogresult.h"
#include "results/ctestpointresult.h"

namespace velm {
namespace test {
namespace {

// A breakpoint location on a line of runner.c; the location counts lines
// from 0.
std::string onLine(int line)
{
    return "{resourceType: file, resourceName: '" + runnerProgramPath() + "', line: " + std::to_string(line - 1) +
           "}";
}

// Lines of runner.c.
const int LINE_CALL_HELPER = 72;
// Adds 100 to total. A stop here still sees 10, and 110 is seen once the line has run.
const int LINE_ADD_100 = 73;
// Reached after the addition, while ticks is counting: a stop here sees total at 110 and ticks
// above 0.
const int LINE_SPIN = 61;

// The using declarations make calls and value public, because the check functions in the case
// table are lambdas outside the class and could not reach protected members.
class SystemRunTest : public RunnerFixture {
public:
    using RunnerFixture::calls;
    using RunnerFixture::value;

protected:
    // The text has no newline at its end, so whoever appends a further key has to start with one.
    std::string systemTest(const std::string &begin, const std::string &end)
    {
        return "id: sys\ntestScope: systemTest\nbeginStopCondition: " + begin + "\nendStopCondition: " + end;
    }
};

// One run and what it must leave behind. The check reads the globals where the test ended, minMs
// is the least time the run may take, and breakpoints is the number set, which must equal the
// number cleared.
struct SystemCase {
    const char *name;
    std::string begin;
    std::string end;
    std::function<void(SystemRunTest &)> check;
    int minMs;
    int breakpoints;
};

// A timeout on an end condition of type breakpoint or rtExpression delays that condition. In the
// second case the breakpoint's line is passed over and over, yet the run must last at least 150
// ms. Only lower bounds are checked, so a slow machine does not fail the test.
TEST_F(SystemRunTest, RunsFromEachBeginStopToEachEndCondition)
{
    const SystemCase cases[] = {
        {"breakpoint to breakpoint", "{stopType: breakpoint, bpLocation: " + onLine(LINE_CALL_HELPER) + "}",
         "{stopType: breakpoint, bpLocation: " + onLine(LINE_ADD_100) + "}",
         [](SystemRunTest &t) {
             // The stop is ahead of the addition, so total is still 10, and ticks at 0 shows that
             // the counting loop was not reached.
             EXPECT_EQ("10", t.value("total"));
             EXPECT_EQ("100", t.value("calls"));
             EXPECT_EQ("0", t.value("ticks"));
         },
         0, 2},
        {"a time to a delayed breakpoint", "{stopType: stop, timeout: 20}",
         "{stopType: breakpoint, timeout: 150, bpLocation: " + onLine(LINE_SPIN) + "}",
         [](SystemRunTest &t) {
             EXPECT_EQ("110", t.value("total"));
             EXPECT_NE("0", t.value("ticks"));
         },
         150, 1},
        {"a real-time expression to a time", "{stopType: rtExpression, rtExpression: total == 110}",
         "{stopType: stop, timeout: 50}",
         [](SystemRunTest &t) {
             EXPECT_EQ("110", t.value("total"));
             EXPECT_NE("0", t.value("ticks"));
         },
         50, 0},
        {"no run to a real-time expression", "{stopType: noRun}",
         "{stopType: rtExpression, rtExpression: ticks > 1000}",
         [](SystemRunTest &t) { EXPECT_LT(1000, std::stoi(t.value("ticks"))); }, 0, 0},
        {"a breakpoint to a delayed real-time expression",
         "{stopType: breakpoint, bpLocation: " + onLine(LINE_ADD_100) + "}",
         "{stopType: rtExpression, timeout: 120, rtExpression: total == 110}",
         [](SystemRunTest &t) { EXPECT_EQ("110", t.value("total")); }, 120, 1},
    };
    for (const SystemCase &each : cases) {
        SCOPED_TRACE(each.name);
        // Puts the globals back to their initial values. With total left at 110 by the case
        // before, a begin condition such as total == 110 would hold at once.
        m_sim.loadProgram(m_ide.processId, runnerProgramPath(), readText(runnerProgramPath()));
        m_sim.clearJournal();
        const auto start = std::chrono::steady_clock::now();
        CTestResultSPtr result = run(systemTest(each.begin, each.end));
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isError());
        EXPECT_GE(elapsed.count(), each.minMs);
        each.check(*this);
        // No breakpoint is left behind, and the batch stays off.
        EXPECT_EQ(each.breakpoints, breakpointCalls(true));
        // Each breakpoint set for a stop condition has to be cleared again, or it would halt later
        // runs.
        EXPECT_EQ(each.breakpoints, breakpointCalls(false));
        EXPECT_TRUE(calls("DuvalinkTest::CreateTestCase").empty());
    }
}

// The expressions are constants, so the condition holds before the target has moved. The value
// '0.5' guards against a conversion to an integer, which would make it 0 and so false.
TEST_F(SystemRunTest, ABeginExpressionAlreadyTrueStopsWithoutRunning)
{
    // A fraction is true as well: it is no zero.
    for (const char *expression : {"'1'", "'0.5'"}) {
        SCOPED_TRACE(expression);
        m_sim.clearJournal();
        // The simulator's instruction count is the proof that nothing ran: it must be the same
        // before and after the call.
        const uint64_t before = m_sim.instructionCount(m_ide.processId);
        CTestSpecificationSPtr testSpec = spec(systemTest(
            std::string("{stopType: rtExpression, rtExpression: ") + expression + "}", "{stopType: noRun}"));
        m_runner->runTest_init_target(testSpec, false, false);
        m_runner->runUntilStopPoint(testSpec->getBeginStopCondition(true), "sys");
        EXPECT_EQ(before, m_sim.instructionCount(m_ide.processId));
        // Stopped (run control 4) without a run (5) before.
        const std::vector<std::string> runControls = calls("DuvalinkDebug::RunControl");
        // Asserted, not just expected, because the next line reads the first entry.
        ASSERT_EQ(1u, runControls.size());
        EXPECT_EQ(0u, runControls[0].find("0x4,"));
    }
}

// With noRun the first pass does not start the target; the caller runs it,
// and the first stop counts as the end.
TEST_F(SystemRunTest, NoRunEndsAtTheFirstStopThatTheScriptCauses)
{
    // Follows the steps of runTest by hand, since the script has to act between the first pass and
    // the second. The false from target init is the answer for a test that begins with noRun.
    CTestSpecificationSPtr testSpec = spec(systemTest("{stopType: noRun}", "{stopType: noRun}"));
    EXPECT_FALSE(m_runner->runTest_init_target(testSpec, false, false));
    m_runner->runTest_init_test(true, false, 0);
    m_runner->runTest_exec_begin();
    m_runner->runTest_exec_loopStart(testSpec, false, false);
    EXPECT_TRUE(calls("DuvalinkTest::Control(259").empty());
    // The wait ends at once although the target was not started, and the language step then asks
    // for no further pass, which hands control back to the caller.
    EXPECT_TRUE(m_runner->runTest_exec_waitForStop(testSpec, 0));
    EXPECT_FALSE(m_runner->runTest_exec_langSpecific());

    // setBP takes the line counted from 1, unlike the locations in the YAML text, so nothing is
    // subtracted here.
    m_runner->getDebugFacade()->setBP(LINE_ADD_100, runnerProgramPath());
    // The two flags say that this is not the first pass and that the run goes on, so this pass
    // does start the target.
    m_runner->runTest_exec_loopStart(testSpec, true, true);
    while (!m_runner->runTest_exec_waitForStop(testSpec, 0)) {
    }
    EXPECT_FALSE(m_runner->runTest_exec_langSpecific());
    EXPECT_TRUE(m_runner->isSystemTestStopOnBP());
    m_runner->runTest_exec_end();
    // The target halted ahead of the addition, which shows that the breakpoint set by the script
    // ended the test and nothing ran on after it.
    EXPECT_EQ("10", value("total"));
}

// One row leaves the location out of the begin condition, the other out of the end condition, and
// each has its own message. A condition count does not stand in for a location. The exception also
// has to carry the refused condition as data.
TEST_F(SystemRunTest, BreakpointStopsWithoutALocationAreRefused)
{
    struct Refusal {
        std::string begin;
        std::string end;
        std::string message;
    };
    const Refusal refusals[] = {
        {"{stopType: breakpoint}", "{stopType: stop, timeout: 1}", CTestCase::MSG_BEGIN_BP_WITHOUT_LOCATION},
        {"{stopType: noRun}", "{stopType: breakpoint, conditionCount: 2}", CTestCase::MSG_END_BP_WITHOUT_LOCATION},
    };
    for (const Refusal &each : refusals) {
        SCOPED_TRACE(each.message);
        CTestSpecificationSPtr testSpec = spec(systemTest(each.begin, each.end));
        StrVector results;
        IllegalArgumentException e = raised<IllegalArgumentException>([&] { m_runner->runTest(testSpec, results); });
        EXPECT_EQ(each.message, e.getDescription());
        EXPECT_NE("<none>", dataItem(e, "stopCondition"));
    }
}

// Debug mode reaches the system test's handle 0 as it reaches a unit
// test's test case, by every form of the run that takes it.
TEST_F(SystemRunTest, ASystemTestRunsInDebugMode)
{
    // The test ends ahead of the line that adds 100, so the assertion on total compares with 10.
    const std::string yaml = systemTest("{stopType: breakpoint, bpLocation: " + onLine(LINE_CALL_HELPER) + "}",
                                        "{stopType: breakpoint, bpLocation: " + onLine(LINE_ADD_100) + "}") +
                             "\nassert: {expressions: [total == 10]}";
    // Each form builds its own specification or passes the text, so no form depends on what
    // another one left in a shared object.
    const std::vector<std::pair<const char *, std::function<void()>>> forms = {
        {"spec, list, time-out, debug, filter",
         [&] {
             CTestSpecificationSPtr testSpec = spec(yaml);
             StrVector results;
             m_runner->runTest(testSpec, results, 0, true, CTestFilterSPtr());
         }},
        {"spec, list, debug",
         [&] {
             CTestSpecificationSPtr testSpec = spec(yaml);
             StrVector results;
             m_runner->runTest(testSpec, results, true);
         }},
        {"text, list, debug",
         [&] {
             StrVector results;
             m_runner->queltCpp(yaml, results, true);
         }},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.first);
        m_sim.loadProgram(m_ide.processId, runnerProgramPath(), readText(runnerProgramPath()));
        m_sim.clearJournal();
        // An exception is reported together with its data and the loop goes on, so one failing
        // form does not hide the others.
        try {
            form.second();
        } catch (IException &e) {
            ADD_FAILURE() << e.what() << "\n" << e.getData();
            continue;
        }
        CTestResultSPtr result = m_runner->getTestResults();
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isError()) << result->toString();
        EXPECT_EQ(1, result->getAssertResults(true)->size());
        // The whole argument text is compared, not just its start: the call must name handle 0 and
        // must come exactly once per run.
        int debugModes = 0;
        for (const std::string &control : calls("DuvalinkTest::Control")) {
            debugModes += control == "6, 0" ? 1 : 0;
        }
        EXPECT_EQ(1, debugModes);
        // The run ended, and the system test with it.
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), testCaseState(0));
    }
    // A failure in debug mode leaves the system test standing where it
    // stopped, for inspection; without debug mode it goes.
    for (bool isDebugMode : {true, false}) {
        SCOPED_TRACE(isDebugMode ? "a failure in debug mode" : "a failure");
        m_sim.loadProgram(m_ide.processId, runnerProgramPath(), readText(runnerProgramPath()));
        // The program has no symbol nosuch, so evaluating the end condition throws. Since the
        // begin condition is noRun, the failure comes from the end condition.
        CTestSpecificationSPtr testSpec =
            spec(systemTest("{stopType: noRun}", "{stopType: rtExpression, rtExpression: nosuch == 1}"));
        StrVector results;
        EXPECT_THROW(m_runner->runTest(testSpec, results, isDebugMode), IException);
        EXPECT_EQ(isDebugMode, testCaseState(0) != DuvalinkTest::stateOffline);
        // After a failure in debug mode the caller has to clear the test. In the other pass it has
        // already gone, and clearing again must do no harm.
        m_runner->clearTest();
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), testCaseState(0));
    }
}

// A test point on the line of the end-stop breakpoint does its work there,
// and the end that the stop reached ends the test, also where the test
// point steps the CPU on first.
TEST_F(SystemRunTest, ATestPointOnTheEndLineLetsTheTestEndThere)
{
    const std::string begin = "{stopType: breakpoint, bpLocation: " + onLine(LINE_CALL_HELPER) + "}";
    const std::string end = "{stopType: breakpoint, bpLocation: " + onLine(LINE_ADD_100) + "}";
    // The closing brace is left off on purpose, so that a case can either close the location or
    // add numSteps to it first.
    const std::string endLine =
        "{resourceType: file, resourceName: '" + runnerProgramPath() + "', line: " + std::to_string(LINE_ADD_100 - 1);
    // Without a step the test point logs 10 and the test ends with 10. With one step the line adds
    // its 100 before the log is taken, so both the log and the final assertion see 110, although
    // the CPU has then left the breakpoint's line.
    const struct {
        const char *name;
        std::string testPoint;
        // What the test point saw and left, and total where the test ended.
        const char *logged;
        const char *total;
    } cases[] = {
        {"a test point that logs", endLine + "}", "10", "10"},
        {"a test point that steps over its line",
         endLine + ", numSteps: 1}", "110", "110"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.loadProgram(m_ide.processId, runnerProgramPath(), readText(runnerProgramPath()));
        const std::string yaml = systemTest(begin, end) + "\ntestTimeout: 20000\ntestPoints:\n- tpId: atEnd\n" +
                                 "  location: " + c.testPoint + "\n  log: {before: [total]}\n" +
                                 "assert: {expressions: ['total == " + c.total + "']}";
        CTestResultSPtr result;
        try {
            result = run(yaml);
        } catch (IException &e) {
            ADD_FAILURE() << e.what() << "\n" << e.getData();
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isError()) << result->toString();
        CTestBaseListSPtr hits = result->getTestPointResults(true);
        // Exactly one hit: the test point must not run a second time when the test ends on the
        // same line.
        ASSERT_EQ(1, hits->size());
        CTestPointResultSPtr hit = CTestPointResult::cast(hits->get(0));
        EXPECT_EQ(CTestPointResult::EXECUTED, hit->getExecStatus());
        StrVector variables;
        StrVector values;
        hit->getLogResult(true)->getLog(variables, values, CLogResult::E_SECTION_BEFORE_ASSIGN);
        EXPECT_EQ((StrVector{"total"}), variables);
        ASSERT_EQ(1u, values.size());
        // A logged value is the decimal number, a space and more text, as in "10 (0xA)". The space
        // in the searched text keeps an expected 10 from matching a value such as 100.
        EXPECT_EQ(0u, values[0].find(std::string(c.logged) + " ")) << values[0];
    }
}

// Firmware whose main ends in an endless loop; the line numbers below count
// from 1.
const char ENDLESS_LOOP[] =
    "int ticks;\n"
    "int phase;\n"
    "int main(void)\n"
    "{\n"
    "    phase = 1;\n"
    "    while (phase) {\n"
    "        ticks++;\n"
    "    }\n"
    "}\n";
// First reached after phase is set and before any tick, so a stop here sees phase 1 and ticks 0.
const int LINE_LOOP = 6;
// A stop here comes ahead of the increment, so on the first pass ticks is still 0.
const int LINE_TICKS = 7;

// Without an end condition (absent, or noRun, its default) the first stop is
// the end: the test ends where its begin condition left the CPU, and its
// assertions are evaluated there.
TEST_F(SystemRunTest, WithoutAnEndConditionTheTestEndsWhereItsBeginLeftTheCpu)
{
    // The breakpoint locations name the source by its path, so the program is written to a real
    // file in a folder that lives until the test ends.
    TempFolder folder;
    const std::string path = folder.write("loop.c", ENDLESS_LOOP);
    const auto onLoopLine = [&](int line) {
        return "{stopType: breakpoint, bpLocation: {resourceType: file, resourceName: '" + path +
               "', line: " + std::to_string(line - 1) + "}}";
    };
    struct Begin {
        const char *name;
        std::string condition;  // empty: none
        std::string assertion;  // true where this begin condition leaves the CPU
    };
    // Each assertion holds only near the place where its begin condition stops. Without one the
    // CPU has not yet run phase = 1, so phase is still 0; the time stop lands somewhere in the
    // loop, so ticks can only be checked as above 0.
    const Begin begins[] = {
        {"no begin condition", "", "phase == 0 && ticks == 0"},
        {"a breakpoint on the loop's line", onLoopLine(LINE_LOOP), "phase == 1 && ticks == 0"},
        {"a breakpoint on the loop's body", onLoopLine(LINE_TICKS), "phase == 1 && ticks == 0"},
        {"a time stop", "{stopType: stop, timeout: 30}", "phase == 1 && ticks > 0"},
    };
    for (const Begin &begin : begins) {
        // An absent end condition and an explicit noRun must behave alike, so every begin is run
        // with both.
        for (const char *end : {"", "endStopCondition: {stopType: noRun}\n"}) {
            SCOPED_TRACE(std::string(begin.name) + (*end != '\0' ? ", end noRun" : ", no end condition"));
            m_sim.loadProgram(m_ide.processId, path, ENDLESS_LOOP);
            std::string yaml = "id: sys\ntestScope: systemTest\n";
            // An empty condition leaves the key out altogether; it is not written with an empty
            // value.
            if (!begin.condition.empty()) {
                yaml += "beginStopCondition: " + begin.condition + "\n";
            }
            yaml += end;
            yaml += "assert: {expressions: ['" + begin.assertion + "']}\n";
            const auto start = std::chrono::steady_clock::now();
            CTestResultSPtr result = run(yaml);
            // The program never returns from main, so a run that went on past the begin's stop
            // would not reach an end by itself. The generous limit catches a run that came back
            // only after a long wait.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
            ASSERT_TRUE(result);
            EXPECT_FALSE(result->isError()) << result->toString();
            EXPECT_EQ(1, result->getAssertResults(true)->size());
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
