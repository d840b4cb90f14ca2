/*
 * Runs whole test specifications through CTestCase and compares what comes back: host variables,
 * the result object and the journal of calls made on the way. A table pairs a YAML body with a
 * check; for each pair the loop clears the journal, makes a new runner, completes and parses the
 * YAML, runs it and hands fixture, runner and result to the check. Connection and simulator are
 * shared by all cases, so a case whose outcome depends on the target variable scale assigns it in
 * its own init section.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controllers/cidecontroller.h"
#include "ctestcase_runfixture.h"
#include "results/clogresult.h"
#include "results/cstackusageresult.h"

namespace velm {
namespace test {
namespace {

// The using-declarations make these members public. The checks reach them through a RunnerTest
// reference, and protected access from the class that TEST_F derives would be refused there.
class RunnerTest : public RunnerFixture {
public:
    using RunnerFixture::breakpointCalls;
    using RunnerFixture::calls;
    using RunnerFixture::count;
    using RunnerFixture::m_connection;
    using RunnerFixture::m_ide;
    using RunnerFixture::m_sim;
    using RunnerFixture::value;
};

struct RunCase {
    const char *name;
    // Holds everything but the id line, which the loop puts in front. The text @RUNNER_C@ is
    // exchanged for the program's path, at its first occurrence only.
    const char *yaml;
    // Called after runTest has returned, so a run that throws never gets here. An ASSERT_ failing
    // inside leaves just this function, and the loop still makes its own last check.
    std::function<void(RunnerTest &, CTestCase &, CTestResultSPtr)> check;
};

std::string hostVar(CTestCase &runner, const std::string &name)
{
    return runner.getHostVars()->getValue(name);
}

// Joins each logged variable with its value as "name=value", in log order, so that a whole section
// compares with one vector. It relies on getLog filling both vectors to the same length.
StrVector logValues(CTestResultSPtr result, CLogResult::ETestResultSections section)
{
    StrVector variables;
    StrVector values;
    result->getLogResult(true)->getLog(variables, values, section);
    StrVector pairs;
    for (size_t i = 0; i < variables.size(); i++) {
        pairs.push_back(variables[i] + "=" + values[i]);
    }
    return pairs;
}

TEST_F(RunnerTest, UnitTestsRunEndToEndWithTheirExpectedResults)
{
    const RunCase cases[] = {
        {"parameters and the return value", "func: [divide, [84, 2], rv]",
         [](RunnerTest &t, CTestCase &runner, CTestResultSPtr result) {
             EXPECT_EQ("42", hostVar(runner, "${_rv}"));
             EXPECT_FALSE(result->isError());
             EXPECT_EQ("divide-84-2", hostVar(runner, "${_testId}"));
             EXPECT_EQ("divide", hostVar(runner, "${_funcUnderTest}"));
             const std::vector<std::string> created = t.calls("DuvalinkTest::CreateParameter");
             // The size must be certain before created[1] is read. That entry is the second
             // parameter: index 1, a generated name and the value 2 as text.
             ASSERT_EQ(2u, created.size());
             EXPECT_NE(std::string::npos, created[1].find(", 1, \"__velm_param_1\", \"2\""));
         }},
        {"the default return-value name", "func: [divide, [9, 3]]",
         [](RunnerTest &t, CTestCase &runner, CTestResultSPtr) {
             EXPECT_EQ("3", hostVar(runner, "${_rv}"));
             const std::vector<std::string> returns = t.calls("DuvalinkTest::CreateReturnValue");
             ASSERT_EQ(1u, returns.size());
             // The func entry names no return value here, so the runner has to supply a name of
             // its own, and the value must still reach ${_rv}.
             EXPECT_NE(std::string::npos, returns[0].find("\"_velm_rv\""));
         }},
        {"locals and variables assigned before the parameters",
         "func: [helper, [t], rv]\nlocals: {t: int}\ninit: {t: 4, scale: 3}",
         [](RunnerTest &t, CTestCase &runner, CTestResultSPtr) {
             // The function sees both assignments: t = 4 and scale = 3 give 12. Had the parameter
             // been evaluated before init, the 4 would not have arrived.
             EXPECT_EQ("12", hostVar(runner, "${_rv}"));
             EXPECT_EQ("3", t.value("scale"));
             // Just one variable is created, for the local t; scale exists in the program and is
             // only assigned. Either of the two creating calls will do.
             EXPECT_EQ(1, t.count("DuvalinkTest::CreateVariableEx") + t.count("DuvalinkTest::CreateVariable"));
         }},
        {"host variables assigned in the variables section",
         "func: [addOne, [1]]\ninit:\n  scale: 10\n  ${doubled}: scale * 2\n  ${word}: \"'plain text'\"\n"
         "  ${asHex}: scale,h\n  ${empty}: \"''\"\n  ${quotedEmpty}: \"'${empty}'\"\n  ${letter}: \"'a'\"",
         [](RunnerTest &t, CTestCase &runner, CTestResultSPtr) {
             // With scale at 10 the expression gives 20. An inner pair of single quotes marks text
             // instead of an expression, and the quotes are dropped from the value.
             EXPECT_EQ("20", hostVar(runner, "${doubled}"));
             EXPECT_EQ("plain text", hostVar(runner, "${word}"));
             // Compared with the debugger's own rendering of the same expression, so the check
             // does not depend on how hexadecimal values are written.
             EXPECT_EQ(t.value("scale,h"), hostVar(runner, "${asHex}"));
             EXPECT_EQ("", hostVar(runner, "${empty}"));
             // The value of ${empty} is put between the quotes first, which leaves two quotes with
             // nothing between them. This needs ${empty} to be assigned earlier in the same
             // section.
             EXPECT_EQ("", hostVar(runner, "${quotedEmpty}"));
             // Three characters in quotes are a character constant.
             EXPECT_EQ("97", hostVar(runner, "${letter}"));
         }},
        {"IDE options and the stack usage within its limit",
         "func: [deep, [3], rv]\noptions: {/IDE/Debug.StackUsage.Use: 1}\nstackUsage: {maxLimit: 4000}",
         [](RunnerTest &t, CTestCase &runner, CTestResultSPtr result) {
             EXPECT_EQ(1, CIDEController(t.m_connection).getOptionInt("/IDE/Debug.StackUsage.Use"));
             EXPECT_EQ("6", hostVar(runner, "${_rv}"));
             CStackUsageResultSPtr usage = result->getStackUsageResult(true);
             EXPECT_EQ(4000, usage->getMaxExpectedSize());
             // More than 128 is used for deep(3), well under the limit of 4000. The next case
             // relies on the same figure when it sets a limit of 64.
             EXPECT_GT(usage->getApplicationUsage(), 32 * 4);
             EXPECT_FALSE(result->isStackUsageError());
             const std::vector<std::string> stackCalls = t.calls("DuvalinkDebug2::StackUsage");
             ASSERT_EQ(4u, stackCalls.size());
             EXPECT_EQ("2, ptr", stackCalls[0]);
         }},
        {"a stack usage over its limit", "func: [deep, [3]]\noptions: {/IDE/Debug.StackUsage.Use: 1}\n"
                                         "stackUsage: {maxLimit: 0x40}",
         [](RunnerTest &, CTestCase &, CTestResultSPtr result) {
             // The limit may be written in hexadecimal: 0x40 is read as 64. Going over it makes
             // the whole result an error, not just its stack part.
             EXPECT_EQ(0x40, result->getStackUsageResult(true)->getMaxExpectedSize());
             EXPECT_TRUE(result->isStackUsageError());
             EXPECT_TRUE(result->isError());
         }},
        {"no stack-usage section measures nothing", "func: [deep, [3]]",
         [](RunnerTest &t, CTestCase &, CTestResultSPtr result) {
             EXPECT_TRUE(result->getStackUsageResult(true)->isEmpty());
             // The open parenthesis ends the searched name, so the count is for calls of
             // StackUsage itself and not for longer names that start alike.
             EXPECT_EQ(0, t.count("DuvalinkDebug2::StackUsage("));
         }},
        {"logs before and after the run",
         "func: [readTable, [1]]\ninit: {seen: 5, 'table[1]': 9}\nlog: {before: [seen], after: [seen, 'table[1]']}",
         [](RunnerTest &t, CTestCase &, CTestResultSPtr result) {
             // The expected text is put together from the debugger's own hexadecimal form. The
             // before log shows seen as init left it, 5; the after log shows the 9 that the run
             // put there from table[1].
             const std::string nine = "9 (" + t.value("9,h") + ")";
             EXPECT_EQ(StrVector({"seen=5 (" + t.value("5,h") + ")"}),
                       logValues(result, CLogResult::E_SECTION_BEFORE_ASSIGN));
             EXPECT_EQ(StrVector({"seen=" + nine, "table[1]=" + nine}),
                       logValues(result, CLogResult::E_SECTION_AFTER_ASSIGN));
         }},
        {"hardware-in-the-loop parameters", "func: [addOne, [1]]\nhil: {params: {HIL.DOUT.DOUT0: 1}}",
         [](RunnerTest &t, CTestCase &, CTestResultSPtr) {
             // Read straight from the simulated memory, so the check shows that the parameter
             // reached the target and not merely that a call was made.
             EXPECT_EQ(1u, t.m_sim.readWord(t.m_ide.processId, 0x40000308));
         }},
        {"a user stub replaces the function",
         "func: [useHelper, [2, 3], rv]\ninit: {scale: 10}\nuserStubs: [{func: helper, replacementFunc: addOne}]",
         [](RunnerTest &, CTestCase &runner, CTestResultSPtr) { EXPECT_EQ("6", hostVar(runner, "${_rv}")); }},
        {"an inactive user stub is not made",
         "func: [useHelper, [2, 3], rv]\ninit: {scale: 10}\n"
         "userStubs: [{func: helper, isActive: false, replacementFunc: addOne}]",
         [](RunnerTest &t, CTestCase &runner, CTestResultSPtr) {
             // The original helper is in use: 2 * 10 + 3 = 23. In the case above the replacement
             // addOne turns the 2 into 3, and 3 + 3 gives 6.
             EXPECT_EQ("23", hostVar(runner, "${_rv}"));
             EXPECT_EQ(0, t.count("DuvalinkTest::CreateUserStub"));
         }},
        {"stub steps with next, and the stub's hit limits kept",
         "func: [helperThrice, [1], rv]\n"
         "stubs:\n"
         "- stubbedFunc: helper\n"
         "  retValName: r\n"
         "  hitLimits: {min: 3, max: 3}\n"
         "  assignSteps:\n"
         "  - {assign: {r: 1}, next: 2}\n"
         "  - {assign: {r: 100}}\n"
         "  - {assign: {r: 10}, next: 0}\n",
         [](RunnerTest &, CTestCase &runner, CTestResultSPtr result) {
             // Three calls use step 0 (r = 1, next 2), step 2 (r = 10, next 0) and step 0 again: 1
             // + 10 + 1 = 12. The 100 of step 1 would show in the sum if next were ignored.
             EXPECT_EQ("12", hostVar(runner, "${_rv}"));
             EXPECT_EQ(3, result->getStubResults(true)->size());
             EXPECT_FALSE(result->isStubError());
         }},
        {"stub hits over their limit", "func: [helperThrice, [1], rv]\n"
                                       "stubs: [{stubbedFunc: helper, retValName: r, hitLimits: {max: 2}, "
                                       "assignSteps: [{assign: {r: 2}}]}]",
         [](RunnerTest &, CTestCase &runner, CTestResultSPtr result) {
             // All three calls still return 2, so going over the maximum of 2 hits does not stop
             // the run; it is only reported in the result.
             EXPECT_EQ("6", hostVar(runner, "${_rv}"));
             EXPECT_TRUE(result->isStubError());
         }},
        {"a test point with condition count and step over",
         "func: [sumTo, [5], rv]\n"
         "testPoints:\n"
         "- tpId: loop\n"
         "  conditionCount: 3\n"
         "  location: {resourceType: file, resourceName: '@RUNNER_C@', line: 36, numSteps: 1}\n"
         "  log: {before: [s, i]}\n"
         "  steps: [{assign: {s: 100}}]\n",
         [](RunnerTest &, CTestCase &runner, CTestResultSPtr result) {
             // Executed at the fourth and fifth pass: the line is stepped
             // over first, so the assignment is the last word on s.
             EXPECT_EQ("100", hostVar(runner, "${_rv}"));
             // There is a result for each of the five passes, including the three that the
             // condition count holds back.
             EXPECT_EQ(5, result->getTestPointResults(true)->size());
             EXPECT_FALSE(result->isTestPointError());
         }},
        {"a test point never reached below its hit limit",
         "func: [sumTo, [0], rv]\n"
         "testPoints: [{tpId: loop, hitLimits: {min: 1}, "
         "location: {resourceType: file, resourceName: '@RUNNER_C@', line: 36}}]",
         [](RunnerTest &t, CTestCase &runner, CTestResultSPtr result) {
             // With 0 as argument the loop body is not entered. The missing hit is an error of the
             // test point, while the return value is still delivered.
             EXPECT_EQ("0", hostVar(runner, "${_rv}"));
             EXPECT_TRUE(result->isTestPointError());
             // The test point's breakpoint went with the run.
             EXPECT_EQ(1, t.breakpointCalls(true));
             EXPECT_EQ(1, t.breakpointCalls(false));
         }},
        {"an expected exception thrown",
         "func: [divide, [1, 0]]\nassert: {isExpectException: true}",
         [](RunnerTest &, CTestCase &runner, CTestResultSPtr result) {
             EXPECT_TRUE(result->isTargetException());
             EXPECT_NE(std::string::npos, result->getTargetExceptionStr().find("division by zero"));
             EXPECT_FALSE(result->isTargetExceptionError());
             EXPECT_FALSE(result->isError());
             // The function never returned, so the host variable keeps the text the loop gave it
             // before the run.
             EXPECT_EQ("before", hostVar(runner, "${_rv}"));
         }},
        {"an expected exception not thrown", "func: [divide, [4, 2]]\nassert: {isExpectException: true}",
         [](RunnerTest &, CTestCase &runner, CTestResultSPtr result) {
             EXPECT_FALSE(result->isTargetException());
             // The error lies in the missing exception alone: the function finished and its return
             // value 2 was stored.
             EXPECT_TRUE(result->isTargetExceptionError());
             EXPECT_EQ("2", hostVar(runner, "${_rv}"));
         }},
        {"an exception nobody expected", "func: [divide, [1, 0]]",
         [](RunnerTest &, CTestCase &, CTestResultSPtr result) {
             EXPECT_TRUE(result->isTargetException());
             // Without an assert section no exception is expected, so the same division that
             // passes above is an error here.
             EXPECT_TRUE(result->isTargetExceptionError());
         }},
    };
    for (const RunCase &each : cases) {
        SCOPED_TRACE(each.name);
        m_sim.clearJournal();
        CTestCase runner(m_connection);
        // A marker that no case expects from a finished function, so a return value that was not
        // written can be told from one that was.
        runner.getHostVars()->setValue("${_rv}", "before");
        std::string yaml = std::string("id: divide-84-2\n") + each.yaml;
        const size_t placeholder = yaml.find("@RUNNER_C@");
        if (placeholder != std::string::npos) {
            yaml.replace(placeholder, 10, runnerProgramPath());
        }
        CTestSpecificationSPtr testSpec = spec(yaml);
        StrVector results;
        runner.runTest(testSpec, results);
        // A failed ASSERT_ here ends the whole test, since the checks below would use a null
        // result.
        ASSERT_TRUE(runner.getTestResults());
        each.check(*this, runner, runner.getTestResults());
        // Counted while the runner is still alive, so runTest itself must have destroyed the test
        // case, also after a target exception; the destructor has not run yet.
        EXPECT_EQ(1, count("DuvalinkTest::DestroyTestCase"));
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
