// A script's own run whose step raises ends by handleException with the
// step's failure in its result, never as a pass: the rows of
// tests/fixtures/execution/steppedfailures/rows.txt, which the Python
// binding's test runs as well (python/tests/test_stepped_run_failures.py).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ctestcase_runfixture.h"
#include "../support/rowtable.h"

namespace velm {
namespace test {
// Named: the test program builds its sources in batches.
namespace steppedfailures {

struct Row {
    int line;
    std::string step;
    bool isPause;
    std::string yaml;
    std::string firstLine;
};

std::string withLineEnds(std::string text)
{
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
        text.replace(at, 2, "\n");
    }
    return text;
}

std::vector<Row> readRows()
{
    std::vector<Row> rows;
    for (const STableRow &row : readRowTable("tests/fixtures/execution/steppedfailures/rows.txt", 4)) {
        const std::vector<std::string> &fields = row.fields;
        if (fields[1] != "none" && fields[1] != "past the time-out") {
            ADD_FAILURE() << "steppedfailures/rows.txt:" << row.line << ": a pause the table does not name";
            continue;
        }
        rows.push_back({row.line, fields[0], fields[1] != "none", withLineEnds(fields[2]), fields[3]});
    }
    return rows;
}

std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// The text without the data item that numbers the IDE's test case, which
// each run makes anew.
std::string withoutHandle(const std::string &text)
{
    std::string kept;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("__handle__:") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

class SteppedFailureTest : public RunnerFixture {
protected:
    // Performs the run's steps as the rows' script does until one raises,
    // then calls handleException; answers the step that raised (empty when
    // none did).
    std::string runBySteps(const Row &row, CTestSpecificationSPtr &testSpec)
    {
        std::string current;
        auto step = [&](const char *name, const std::function<void()> &body) {
            current = name;
            if (row.isPause && row.step == name) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * testSpec->getTestTimeout()));
            }
            body();
        };
        try {
            step("runTest_init_target", [&] { m_runner->runTest_init_target(testSpec, false, false); });
            step("runUntilStopPoint", [&] {
                m_runner->runUntilStopPoint(testSpec->getBeginStopCondition(true), testSpec->getTestId());
            });
            step("runTest_init_test", [&] { m_runner->runTest_init_test(true, false, testSpec->getTestTimeout()); });
            step("runTest_exec_begin", [&] { m_runner->runTest_exec_begin(); });
            bool isContinue = false;
            bool isFirstPass = true;
            do {
                step("runTest_exec_loopStart",
                     [&] { m_runner->runTest_exec_loopStart(testSpec, !isFirstPass, isContinue); });
                isFirstPass = false;
                bool isStopped = false;
                while (!isStopped) {
                    step("runTest_exec_waitForStop",
                         [&] { isStopped = m_runner->runTest_exec_waitForStop(testSpec, 0); });
                }
                step("runTest_exec_langSpecific", [&] { isContinue = m_runner->runTest_exec_langSpecific(); });
            } while (isContinue);
            step("runTest_exec_end", [&] { m_runner->runTest_exec_end(); });
            step("runTest_finalize", [&] {
                StrVector results;
                StrVector mergeList;
                m_runner->runTest_finalize(results, false, mergeList);
            });
        } catch (const std::exception &) {
            m_runner->handleException();
            return current;
        }
        return "";
    }
};

TEST_F(SteppedFailureTest, handleExceptionAfterARaisingStepGivesTheStepsFailure)
{
    const std::vector<Row> rows = readRows();
    ASSERT_FALSE(rows.empty());
    for (const Row &row : rows) {
        SCOPED_TRACE("rows.txt:" + std::to_string(row.line) + ": " + row.step);
        CTestSpecificationSPtr testSpec = spec(row.yaml);
        EXPECT_EQ(row.step, runBySteps(row, testSpec));
        CTestResultSPtr result = m_runner->getTestResults();
        ASSERT_TRUE(result);
        EXPECT_EQ(testSpec->getTestId(), result->getTestSpecification()->getTestId());
        EXPECT_TRUE(result->isError());
        EXPECT_TRUE(result->isException());
        EXPECT_EQ(row.firstLine, firstLine(result->getExceptionString())) << result->getExceptionString();
        // The failure is the run's: the runner's next test passes.
        CTestResultSPtr next = run("func: [addOne, [41], rv]\nassert: {expressions: [rv == 42]}");
        EXPECT_FALSE(next->isError()) << next->toString();
    }
}

// The step's failure is the one runTest gives the same test: the same text,
// data items and causes included (but the IDE's number of its test case).
TEST_F(SteppedFailureTest, theResultTellsWhatRunTestTellsOfTheSameTest)
{
    for (const char *yaml : {"id: endless\nfunc: [spin]\ntestTimeout: 200", "id: target\nfunc: [spin]\ntestTimeout: 1",
                             "id: assert\nfunc: [helper, [1], rv]\nassert: {expressions: [nosuchVariable == 1]}"}) {
        SCOPED_TRACE(yaml);
        CTestSpecificationSPtr testSpec = spec(yaml);
        StrVector results;
        EXPECT_ANY_THROW(m_runner->runTest(testSpec, results));
        const std::string whole = m_runner->getTestResults()->getExceptionString();
        ASSERT_FALSE(whole.empty());
        EXPECT_NE("", runBySteps(Row{0, "", false, yaml, ""}, testSpec));
        EXPECT_EQ(withoutHandle(whole), withoutHandle(m_runner->getTestResults()->getExceptionString()));
    }
}

// A failure of the script's own code between the steps (no step raised)
// ends the run as an error as well; a failing call after the run's end
// changes nothing of its result.
TEST_F(SteppedFailureTest, handleExceptionWithoutAFailedStepIsNoPass)
{
    CTestSpecificationSPtr testSpec = spec("id: own\nfunc: [helper, [4], rv]");
    m_runner->runTest_init_target(testSpec, false, false);
    m_runner->runTest_init_test(true, false, 0);
    m_runner->handleException();
    CTestResultSPtr result = m_runner->getTestResults();
    EXPECT_TRUE(result->isError());
    EXPECT_EQ("The test run failed for an unknown reason!", result->getExceptionString());

    CTestResultSPtr passed = run("id: passed\nfunc: [addOne, [41], rv]\nassert: {expressions: [rv == 42]}");
    CTestSpecificationSPtr none;
    EXPECT_THROW(m_runner->runTest_exec_waitForStop(none, 0), IllegalArgumentException);
    m_runner->handleException();
    EXPECT_EQ(passed, m_runner->getTestResults());
    EXPECT_FALSE(passed->isError());
}

}  // namespace steppedfailures
}  // namespace test
}  // namespace velm
