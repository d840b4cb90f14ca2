// Every way a test ends leaves the target as the next test needs it. A table
// over what a test sets on the target (the breakpoint of its end or begin
// stop condition, a test point's breakpoint, a stub's breakpoint that a
// script enabled, an analyzer recording, a stub and the test case in the
// IDE) and how the test ends (it passes, fails, errs, runs into its time-out,
// is interrupted by Ctrl-C, or a handler that the run's wait calls throws):
// after each, the IDE holds no test case of the run, the CPU stands still,
// and the next test of the same function passes.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "core/cinterruptcheck.h"
#include "ctestcase_runfixture.h"

namespace velm {
namespace test {
namespace {

// work(99) never returns; main calls work(start) and then idles for good.
const char PROGRAM[] =
    "int count;\n"                    //  1
    "int start = 1;\n"                //  2
    "int twice(int x)\n"              //  3
    "{\n"                             //  4
    "    return 2 * x;\n"             //  5
    "}\n"                             //  6
    "int work(int x)\n"               //  7
    "{\n"                             //  8
    "    int r;\n"                    //  9
    "    count = count + 1;\n"        // 10
    "    r = twice(x);\n"             // 11
    "    while (x == 99) {\n"         // 12
    "        count = count + 1;\n"    // 13
    "    }\n"                         // 14
    "    return r + 1;\n"             // 15
    "}\n"                             // 16
    "void idle(void)\n"               // 17
    "{\n"                             // 18
    "    while (1) {\n"               // 19
    "        count = count + 0;\n"    // 20
    "    }\n"                         // 21
    "}\n"                             // 22
    "int main(void)\n"                // 23
    "{\n"                             // 24
    "    work(start);\n"              // 25
    "    idle();\n"                   // 26
    "    return 0;\n"                 // 27
    "}\n";                            // 28
const int LINE_COUNT = 10;
const int LINE_RETURN = 15;

// The next test of work, which stops at whatever breakpoint a test left in it.
const char NEXT_TEST[] = "id: next\nfunc: [work, [5], rv]\nassert: {expressions: [rv == 11]}";

enum EEnding { E_PASS, E_FAIL, E_ERROR, E_TIME_OUT, E_CTRL_C, E_HANDLER };

const char *const ENDINGS[] = {"passes", "fails", "errs", "runs into its time-out", "is interrupted by Ctrl-C",
                               "ends by a handler's exception"};

const char MSG_HANDLER_FAILED[] = "the handler failed";

// The interrupt check that the run's waits call: Ctrl-C, or a handler that
// throws, once the CPU runs the test (everything the test sets is set by
// then). It fires once; a run that never gets there is interrupted after a
// long while, so that it fails its test instead of hanging it.
struct SInterrupt {
    static CDebugFacade *facade;
    static EEnding ending;
    static bool isArmed;
    static std::chrono::steady_clock::time_point armedAt;

    static bool check()
    {
        if (!isArmed) {
            return false;
        }
        const bool isLate = std::chrono::steady_clock::now() - armedAt > std::chrono::seconds(60);
        if (!isLate && !facade->getCPUStatus().isRunning()) {
            return false;
        }
        isArmed = false;
        if (ending == E_HANDLER && !isLate) {
            throw std::runtime_error(MSG_HANDLER_FAILED);
        }
        return true;
    }
};
CDebugFacade *SInterrupt::facade = nullptr;
EEnding SInterrupt::ending = E_PASS;
bool SInterrupt::isArmed = false;
std::chrono::steady_clock::time_point SInterrupt::armedAt;

struct SRow {
    const char *name;
    // The test, endless or not; step is the stub's step.
    std::function<std::string(const std::string &location, bool isEndless, const std::string &step)> test;
    // A script runs the steps, enables the stub's breakpoint and cleans up
    // after a failure (handleException), as a script that runs the steps must.
    bool isScript;
    // The endless part is the begin stop condition, which the test's
    // time-out does not count.
    bool isBeforeTheTest;
    const char *nextTest;
};

class ExitPathsTest : public RunnerFixture {
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        m_path = m_folder.write("exits.c", PROGRAM);
        CLoaderController loader(m_connection);
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, m_path, false, "");
        SInterrupt::facade = m_runner->getDebugFacade().get();
        SInterrupt::isArmed = false;
        CInterruptCheck::install(&SInterrupt::check);
    }
    void TearDown() override
    {
        CInterruptCheck::install(nullptr);
        RunnerFixture::TearDown();
    }

    // A source location of the program; a location counts lines from 0.
    std::string at(int line)
    {
        return "{resourceType: file, resourceName: '" + m_path + "', line: " + std::to_string(line - 1) + "}";
    }

    // Runs the test as the row does and answers how it ended.
    std::string run(const SRow &row, EEnding ending)
    {
        const bool isEndless = ending >= E_TIME_OUT;
        const std::string step =
            ending == E_ERROR ? "{assign: {noSuchVariable: 1}}" : "{assign: {t: 4}}";
        std::string yaml = row.test(m_path, isEndless, step);
        if (ending == E_FAIL) {
            yaml += "\nassert: {expressions: [count == -1]}";
        }
        const int timeout = ending == E_TIME_OUT ? 300 : 0;
        SInterrupt::ending = ending;
        SInterrupt::isArmed = ending == E_CTRL_C || ending == E_HANDLER;
        SInterrupt::armedAt = std::chrono::steady_clock::now();
        try {
            CTestSpecificationSPtr testSpec = spec(yaml);
            if (row.isScript) {
                runSteps(testSpec, timeout);
            } else {
                StrVector results;
                m_runner->runTest(testSpec, results, timeout, false, CTestFilterSPtr());
            }
        } catch (const InterruptedException &) {
            return "interrupted";
        } catch (const TimeoutException &e) {
            return e.getDescription();
        } catch (const IException &) {
            return "error";
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        return m_runner->getTestResults()->isError() ? "failed" : "passed";
    }

    void runSteps(CTestSpecificationSPtr &testSpec, int timeout)
    {
        try {
            m_runner->runTest_init_target(testSpec, false, false);
            m_runner->runTest_init_test(true, false, timeout);
            m_runner->setEnableStub(testSpec, "twice", true);
            m_runner->runTest_exec_begin();
            runTargetLoop(*m_runner, testSpec);
            m_runner->runTest_exec_end();
            StrVector results;
            StrVector mergeList;
            m_runner->runTest_finalize(results, false, mergeList);
        } catch (...) {
            m_runner->handleException();
            m_runner->getTestController()->setTestBatchNS(false);
            throw;
        }
        m_runner->getTestController()->setTestBatchNS(false);
    }

    // How the next test ended, with its return value.
    std::string runNext(const std::string &yaml)
    {
        try {
            CTestSpecificationSPtr next = spec(yaml);
            StrVector results;
            m_runner->runTest(next, results, 60000, false, CTestFilterSPtr());
        } catch (const IException &e) {
            return e.getDescription() + " " + e.getData();
        }
        if (m_runner->getTestResults()->isError()) {
            return m_runner->getTestResults()->toString();
        }
        return "passed, " + m_runner->getHostVars()->getValue("${_rv}");
    }

    // The test case the IDE uses now: 0 when it holds none of the run's.
    DWORD ideTestCase()
    {
        DWORD handle = 0;
        char function[100] = {};
        dynamic_cast<CDuvalinkClientBeta &>(*m_connection->getClient())
            .getDuvalinkTest()
            ->GetInfo(DuvalinkTest::infoTestCase, &handle, function, sizeof(function));
        return handle;
    }

    std::string m_path;
};

std::string location(const std::string &path, int line, bool isConditional)
{
    // With the condition only the next test's work(5) stops there.
    return "{stopType: breakpoint, bpLocation: {resourceType: file, resourceName: '" + path +
           "', line: " + std::to_string(line - 1) + "}" + (isConditional ? ", conditionExpr: 'x == 5'" : "") + "}";
}

std::string stub(const std::string &step, const std::string &more = "")
{
    return "stubs: [{stubbedFunc: twice, retValName: t" + more + ", assignSteps: [" + step + "]}]\n";
}

std::string unitTest(bool isEndless)
{
    return std::string("id: unit\nfunc: [work, [") + (isEndless ? "99" : "1") + "], rv]\n";
}

TEST_F(ExitPathsTest, EveryEndingLeavesTheNextTestOfTheFunctionPassing)
{
    const SRow rows[] = {
        {"the breakpoint of a system test's end",
         [](const std::string &path, bool isEndless, const std::string &step) {
             return "id: end\ntestScope: systemTest\nendStopCondition: " +
                    location(path, LINE_RETURN, isEndless) + "\n" + stub(step);
         },
         false, false, NEXT_TEST},
        {"the breakpoint of a system test's begin",
         [](const std::string &path, bool isEndless, const std::string &step) {
             return "id: begin\ntestScope: systemTest\nbeginStopCondition: " +
                    location(path, LINE_COUNT, isEndless) + "\nendStopCondition: " +
                    location(path, LINE_RETURN, false) + "\n" + stub(step);
         },
         false, true, NEXT_TEST},
        {"a test point's breakpoint",
         [](const std::string &path, bool isEndless, const std::string &step) {
             return unitTest(isEndless) + stub(step) + "testPoints: [{tpId: back, location: {resourceType: file, " +
                    "resourceName: '" + path + "', line: " + std::to_string(LINE_RETURN - 1) + "}}]\n";
         },
         false, false, NEXT_TEST},
        {"a stub's breakpoint that a script enabled",
         [](const std::string &, bool isEndless, const std::string &step) {
             return unitTest(isEndless) + stub(step, ", isCustomActivation: true");
         },
         true, false, NEXT_TEST},
        {"an analyzer recording",
         [](const std::string &, bool isEndless, const std::string &step) {
             return unitTest(isEndless) + stub(step) +
                    "analyzer: {runMode: start, document: exits.trd, coverage: {isActive: true}}\n";
         },
         false, false,
         "id: next\nfunc: [work, [5], rv]\nassert: {expressions: [rv == 11]}\n"
         "analyzer: {runMode: start, document: exits.trd, openMode: a, coverage: {isActive: true}}"},
        {"a stub and the test case",
         [](const std::string &, bool isEndless, const std::string &step) {
             return unitTest(isEndless) + stub(step);
         },
         false, false, NEXT_TEST},
    };
    const std::string timedOut = CTestCase::MSG_TEST_TIMED_OUT;
    const std::string outcomes[] = {"passed", "failed", "error", timedOut, "interrupted", MSG_HANDLER_FAILED};
    for (const SRow &row : rows) {
        for (EEnding ending : {E_PASS, E_FAIL, E_ERROR, E_TIME_OUT, E_CTRL_C, E_HANDLER}) {
            // The time-out counts from the test's start, after its begin stop.
            if (row.isBeforeTheTest && ending == E_TIME_OUT) {
                continue;
            }
            SCOPED_TRACE(std::string(row.name) + ": the test " + ENDINGS[ending]);
            m_sim.loadProgram(m_ide.processId, m_path, PROGRAM);
            EXPECT_EQ(outcomes[ending], run(row, ending));
            EXPECT_EQ(0u, ideTestCase());
            EXPECT_TRUE(m_runner->getDebugFacade()->getCPUStatus().isStopped());

            EXPECT_EQ("passed, 11", runNext(row.nextTest));
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
