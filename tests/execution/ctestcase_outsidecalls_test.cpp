// What a run works with is not changed from outside it: a host variable
// written while runTest runs reaches the next run only, setTargetException
// is refused, and a script that performs the steps itself may do both
// between them. The rows of tests/fixtures/execution/outsidecalls/rows.txt,
// which the Python binding's test runs as well
// (python/tests/test_outside_calls_during_a_run.py).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/cinterruptcheck.h"
#include "ctestcase_runfixture.h"
#include "../support/rowtable.h"

namespace velm {
namespace test {
// Named: the test program builds its sources in batches.
namespace outsidecalls {

struct Row {
    int line;
    std::string call;
    std::string from;
    std::string outcome;
};

std::vector<Row> readRows()
{
    std::vector<Row> rows;
    for (const STableRow &row : readRowTable("tests/fixtures/execution/outsidecalls/rows.txt", 3)) {
        rows.push_back({row.line, row.fields[0], row.fields[1], row.fields[2]});
    }
    return rows;
}

// sumTo(300000) in the target's int, which wraps.
const char RETURN_VALUE[] = "2050177040";
const char TEST[] = "id: outside\nfunc: [sumTo, [300000], rv]\nassert: {expressions: ['rv == ${want}']}";

// The installed check, which the run's waits call on the run's thread: at
// its first call while the test runs on the target it makes the row's call,
// there or on a thread that it starts and waits for, and keeps its refusal.
struct SCheck {
    static std::function<bool()> isTestRunning;
    static std::function<void()> call;
    static bool isOnAnotherThread;
    static bool isMade;
    static std::string refusal;
    static std::string runningCall;

    static void make()
    {
        try {
            call();
        } catch (const IllegalStateException &e) {
            refusal = e.getDescription();
            runningCall = testsupport::dataItem(e, "runningCall");
        }
    }

    static bool check()
    {
        if (isMade || !isTestRunning()) {
            return false;
        }
        isMade = true;
        if (isOnAnotherThread) {
            std::thread other(&SCheck::make);
            other.join();
        } else {
            make();
        }
        return false;
    }
};
std::function<bool()> SCheck::isTestRunning;
std::function<void()> SCheck::call;
bool SCheck::isOnAnotherThread = false;
bool SCheck::isMade = false;
std::string SCheck::refusal;
std::string SCheck::runningCall;

class OutsideCallTest : public RunnerFixture {
protected:
    void TearDown() override
    {
        CInterruptCheck::install(nullptr);
        RunnerFixture::TearDown();
    }

    // The row's run: runTest with the check installed, or the script's own
    // steps with the call between two of them.
    void runRow(const Row &row, CTestSpecificationSPtr &testSpec)
    {
        SCheck::isMade = false;
        SCheck::refusal.clear();
        SCheck::runningCall.clear();
        if (row.from == "between steps") {
            m_runner->runTest_init_target(testSpec, false, false);
            m_runner->runTest_init_test(true, false, 0);
            m_runner->runTest_exec_begin();
            runTargetLoop(*m_runner, testSpec);
            SCheck::make();
            SCheck::isMade = true;
            m_runner->runTest_exec_end();
            StrVector results;
            StrVector mergeList;
            m_runner->runTest_finalize(results, false, mergeList);
            return;
        }
        SCheck::isOnAnotherThread = row.from == "another thread";
        ASSERT_TRUE(SCheck::isOnAnotherThread || row.from == "a handler") << row.from;
        SCheck::isTestRunning = [this] {
            ITestCaseControllerSPtr controller = m_runner->getTestController();
            return controller && controller->getStatus() == DuvalinkTest::stateRunning;
        };
        CInterruptCheck::install(&SCheck::check);
        StrVector results;
        m_runner->runTest(testSpec, results);
        CInterruptCheck::install(nullptr);
    }
};

TEST_F(OutsideCallTest, aCallFromOutsideARunNeverReachesItsVerdict)
{
    const std::vector<Row> rows = readRows();
    ASSERT_FALSE(rows.empty());
    for (const Row &row : rows) {
        SCOPED_TRACE("rows.txt:" + std::to_string(row.line) + ": " + row.call + ", " + row.from);
        CTestHostVarsSPtr hostVars = m_runner->getHostVars();
        hostVars->setValue("${_rv}", "none");
        if (row.call == "host variable") {
            hostVars->setValue("${want}", "12345");
            SCheck::call = [hostVars] { hostVars->setValue("${want}", "rv"); };
        } else {
            ASSERT_EQ("setTargetException", row.call);
            hostVars->setValue("${want}", "rv");
            SCheck::call = [this] { m_runner->setTargetException(true); };
        }
        CTestSpecificationSPtr testSpec = spec(TEST);
        runRow(row, testSpec);
        ASSERT_TRUE(SCheck::isMade) << "the test ended before the call was made";
        CTestResultSPtr result = m_runner->getTestResults();
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isException()) << result->getExceptionString();
        if (row.outcome == "start value") {
            EXPECT_EQ("", SCheck::refusal);
            EXPECT_TRUE(result->isExpressionError()) << result->toString();
            EXPECT_EQ("rv", hostVars->getValue("${want}"));
            EXPECT_EQ(RETURN_VALUE, hostVars->getValue("${_rv}"));
        } else if (row.outcome == "refused") {
            EXPECT_EQ(CTestCase::MSG_RUN_IN_PROGRESS, SCheck::refusal);
            EXPECT_EQ("velm::CTestCase::runTest", SCheck::runningCall);
            EXPECT_FALSE(result->isError()) << result->toString();
            EXPECT_FALSE(result->isTargetException());
        } else {
            ASSERT_EQ("taken", row.outcome);
            EXPECT_EQ("", SCheck::refusal);
            const bool isTargetException = row.call == "setTargetException";
            EXPECT_EQ(isTargetException, result->isTargetException());
            EXPECT_EQ(isTargetException, result->isError()) << result->toString();
        }
        // The next test passes, with the flag of its own.
        CTestResultSPtr next = run("func: [addOne, [41], rv]\nassert: {expressions: [rv == 42]}");
        EXPECT_FALSE(next->isError()) << next->toString();
    }
}

}  // namespace outsidecalls
}  // namespace test
}  // namespace velm
