// A run passes only on the target's evidence that the test ended on its own:
// a second connection to the same IDE resets the target, downloads a program
// or makes a test case of its own while a test runs (from a handler that
// runs inside the run's wait, or from a thread that the handler starts and
// joins), or stops the target and moves its PC onto the test's end. The
// run then ends with the error that names what happened, never as passed,
// and the runner's next test passes. A second connection that only writes
// memory leaves the test its own end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "controllers/cdebugfacade.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "controllers/cvaluetype.h"
#include "core/cinterruptcheck.h"
#include "ctestcase_runfixture.h"

namespace velm {
namespace test {
namespace {

// The functions under test, followed by a main.
#define OWN_END_FUNCTIONS   \
    "int stop;\n"           \
    "int twice(int a)\n"    \
    "{\n"                   \
    "    return 2 * a;\n"   \
    "}\n"                   \
    "int waitForStop(void)\n" \
    "{\n"                   \
    "    while (!stop) {\n" \
    "    }\n"               \
    "    return 7;\n"       \
    "}\n"                   \
    "int helper(int a)\n"   \
    "{\n"                   \
    "    return a + 1;\n"   \
    "}\n"                   \
    "int waitThenCall(void)\n" \
    "{\n"                   \
    "    int first = helper(0); // TID: before\n" \
    "    while (!stop) {\n" \
    "    }\n"               \
    "    return helper(6) + first * 0; // TID: after\n" \
    "}\n"
// main returns at once, so that a reset and run of the program reaches the
// startup code's end as a test's function does.
const char PROGRAM[] = OWN_END_FUNCTIONS "int main(void)\n{\n    return 0;\n}\n";
// A main that runs until stopped, for system tests.
const char ENDLESS_PROGRAM[] = OWN_END_FUNCTIONS "int main(void)\n{\n    return waitForStop();\n}\n";
#undef OWN_END_FUNCTIONS

const char UNIT_TEST[] = "id: wait\nfunc: [waitForStop, [], rv]\n";
// Stops in a stub, or at a test point, before the loop and once it has
// ended: the stop after the second client's action follows one that found
// the target the run's own.
const char STUB_TEST[] =
    "id: wait\nfunc: [waitThenCall, [], rv]\nstubs: [{stubbedFunc: helper, retValName: r, assignSteps: [{assign: {r: "
    "7}}]}]\n";
const char TEST_POINT_TEST[] =
    "id: wait\nfunc: [waitThenCall, [], rv]\ntestPoints:\n"
    "- {tpId: before, location: {resourceType: function, resourceName: waitThenCall, isSearch: true, matchType: "
    "testPointId}}\n"
    "- {tpId: after, location: {resourceType: function, resourceName: waitThenCall, isSearch: true, matchType: "
    "testPointId}}\n";
// Ends by the runner's own stop once its time has passed.
const char SYSTEM_TEST[] = "id: sys\ntestScope: systemTest\nendStopCondition: {stopType: stop, timeout: 200}\n";

// The action of the second connection, made once while the test runs.
typedef std::function<void(ConnectionMgrSPtr &)> Action;

// The check of the interrupt checks that the run's waits call: makes the
// action once the run's test runs, on this thread or on a thread it joins.
struct SHandler {
    static CTestCase *runner;
    static ConnectionMgrSPtr *second;
    static const Action *action;
    static bool isOnThread;
    static bool isDone;
    static std::string failure;

    static bool check()
    {
        if (isDone || runner == nullptr) {
            return false;
        }
        // Before the run made its test case the runner holds the last run's,
        // which is gone.
        ITestCaseControllerSPtr controller = runner->getTestController();
        try {
            if (!controller || controller->getStatus() != DuvalinkTest::stateRunning) {
                return false;
            }
        } catch (const IException &) {
            return false;
        }
        isDone = true;
        auto act = [] {
            try {
                (*action)(*second);
            } catch (const std::exception &e) {
                failure = e.what();
            }
        };
        if (isOnThread) {
            std::thread worker(act);
            worker.join();
        } else {
            act();
        }
        return false;
    }
};
CTestCase *SHandler::runner = nullptr;
ConnectionMgrSPtr *SHandler::second = nullptr;
const Action *SHandler::action = nullptr;
bool SHandler::isOnThread = false;
bool SHandler::isDone = false;
std::string SHandler::failure;

class OwnEndTest : public RunnerFixture {
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        m_second = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_second->connect(m_ide.processId);
    }
    void TearDown() override
    {
        CInterruptCheck::install(nullptr);
        SHandler::runner = nullptr;
        m_second->disconnect();
        m_second.reset();
        RunnerFixture::TearDown();
    }

    // The program as the IDE downloads it: a file of its download list.
    void loadProgram(const char *source) { loadListed("own.c", source); }

    // Runs the test while the handler makes the action; the run's exception
    // text, or "passed" / "failed" with the result's return value.
    std::string runWith(const std::string &yaml, const Action &action, bool isOnThread)
    {
        SHandler::runner = m_runner.get();
        SHandler::second = &m_second;
        SHandler::action = &action;
        SHandler::isOnThread = isOnThread;
        SHandler::isDone = false;
        SHandler::failure.clear();
        CInterruptCheck::install(&SHandler::check);
        std::string outcome;
        try {
            CTestSpecificationSPtr testSpec = spec(yaml);
            StrVector results;
            // The time-out only guards against a run that never ends.
            m_runner->runTest(testSpec, results, 60000, false, CTestFilterSPtr());
            outcome = m_runner->getTestResults()->isError() ? "failed" : "passed";
        } catch (const IException &e) {
            // The other client's test case by its function; its handle is its own.
            std::string ideTestCase = dataItem(e, "ideTestCase");
            const size_t function = ideTestCase.find(" (");
            if (function != std::string::npos) {
                ideTestCase = "N" + ideTestCase.substr(function);
            }
            outcome = e.getDescription() + " | targetChange: " + dataItem(e, "targetChange") +
                      " | ideTestCase: " + ideTestCase;
            if (dataItem(e, "runEnd") != "<none>") {
                outcome += " | runEnd: " + dataItem(e, "runEnd");
            }
            EXPECT_EQ(0u, m_runner->getTestResults()->getExceptionString().find(e.getDescription()));
        }
        CInterruptCheck::install(nullptr);
        EXPECT_TRUE(SHandler::isDone) << "the action was never made";
        EXPECT_EQ("", SHandler::failure);
        return outcome;
    }

    ConnectionMgrSPtr m_second;
};

struct OwnEndCase {
    const char *name;
    const char *program;
    const char *test;
    Action action;
    std::string outcome;
};

std::string restarted(const std::string &change)
{
    return std::string(CTestCase::MSG_TARGET_RESTARTED) + " | targetChange: " + change + " | ideTestCase: <none>";
}

// The second client stops the target, writes r0 (what the function would
// return) and the PC (the end, where the function returns to) and runs it.
void moveToTheEnd(ConnectionMgrSPtr &second)
{
    CDebugFacade facade(second);
    facade.stop();
    facade.writeRegister(DuvalinkDebug::fMonitor, "r0", CValueType(32, static_cast<uint64_t>(100)));
    const ADDRESS_64 end = facade.getLabelAddress("_halt").getAddress();
    facade.writeRegister(DuvalinkDebug::fMonitor, "pc", CValueType(32, static_cast<uint64_t>(end)));
    facade.run();
}

TEST_F(OwnEndTest, ARunThatAnotherClientRestartsOrReplacesIsNoPass)
{
    const Action reset = [](ConnectionMgrSPtr &second) { CExecutionController(second).reset(); };
    const Action resetAndRun = [](ConnectionMgrSPtr &second) { CExecutionController(second).resetAndRun(); };
    const Action download = [](ConnectionMgrSPtr &second) { CLoaderController(second).download(); };
    const Action endTheLoop = [](ConnectionMgrSPtr &second) {
        CDebugFacade(second).modify(DuvalinkDebug::fMonitor, "stop", "1");
    };
    const std::string movedToTheEnd = std::string(CTestCase::MSG_END_NOT_RETURNED) +
                                      " | targetChange: <none> | ideTestCase: <none> | runEnd: A client set the PC "
                                      "to the end address 0x00010008 (_halt).";
    const Action otherTestCase = [](ConnectionMgrSPtr &second) {
        CTestCaseController(second, "twice", "r");
        CDebugFacade(second).modify(DuvalinkDebug::fMonitor, "stop", "1");
    };
    const OwnEndCase cases[] = {
        {"reset", PROGRAM, UNIT_TEST, reset, restarted("reset")},
        // The program runs to the end of main, where the test's function
        // would return to.
        {"reset and run", PROGRAM, UNIT_TEST, resetAndRun, restarted("reset")},
        {"download", PROGRAM, UNIT_TEST, download, restarted("download")},
        {"another client's test case", PROGRAM, UNIT_TEST, otherTestCase,
         std::string(CTestCase::MSG_TEST_CASE_REPLACED) + " | targetChange: <none> | ideTestCase: N (twice)"},
        {"a write to memory only", PROGRAM, UNIT_TEST, endTheLoop, "passed"},
        // The run's own call of the test case after the stop makes it the
        // IDE's test case again: only the stop itself can tell.
        {"another client's test case before a stub", PROGRAM, STUB_TEST, otherTestCase,
         std::string(CTestCase::MSG_TEST_CASE_REPLACED) + " | targetChange: <none> | ideTestCase: N (twice)"},
        {"another client's test case before a test point", PROGRAM, TEST_POINT_TEST, otherTestCase,
         std::string(CTestCase::MSG_TEST_CASE_REPLACED) + " | targetChange: <none> | ideTestCase: N (twice)"},
        {"a stub after a write to memory only", PROGRAM, STUB_TEST, endTheLoop, "passed"},
        {"a test point after a write to memory only", PROGRAM, TEST_POINT_TEST, endTheLoop, "passed"},
        {"a system test: reset", ENDLESS_PROGRAM, SYSTEM_TEST, reset, restarted("reset")},
        {"a system test: reset and run", ENDLESS_PROGRAM, SYSTEM_TEST, resetAndRun, restarted("reset")},
        {"a system test: download", ENDLESS_PROGRAM, SYSTEM_TEST, download, restarted("download")},
        {"a system test: a write to memory only", ENDLESS_PROGRAM, SYSTEM_TEST, endTheLoop, "passed"},
        {"the PC moved onto the end", PROGRAM, UNIT_TEST, moveToTheEnd, movedToTheEnd},
        {"a system test: the PC moved onto the end", ENDLESS_PROGRAM, SYSTEM_TEST, moveToTheEnd, movedToTheEnd},
    };
    for (bool isOnThread : {false, true}) {
        for (const OwnEndCase &each : cases) {
            SCOPED_TRACE(std::string(each.name) + (isOnThread ? ", from a thread" : ", from the handler"));
            loadProgram(each.program);
            EXPECT_EQ(each.outcome, runWith(each.test, each.action, isOnThread));
            if (std::string(each.test) != SYSTEM_TEST && each.outcome == "passed") {
                EXPECT_EQ("7", m_runner->getHostVars()->getValue("${_rv}"));
            }

            CTestSpecificationSPtr next = spec("func: [twice, [21], rv]\nassert: {expressions: [rv == 42]}");
            StrVector results;
            m_runner->runTest(next, results, 60000, false, CTestFilterSPtr());
            EXPECT_FALSE(m_runner->getTestResults()->isError()) << m_runner->getTestResults()->toString();
            EXPECT_EQ("42", m_runner->getHostVars()->getValue("${_rv}"));
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
