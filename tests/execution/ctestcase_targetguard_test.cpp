// While a run is under way, calls that would change its target and that do
// not come from the run itself (code that the installed interrupt check runs
// inside the run's wait, as a script's signal handler does, or a thread that
// such code starts and joins) are refused with the call named; the run goes
// on with its target as it was until the interrupt ends it as an error, and
// the target is free again after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ctestcase_runfixture.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/cinterruptcheck.h"
#include "core/ctargetguard.h"

namespace velm {
namespace test {
namespace {

// At its first call the check runs the call from outside and lets the wait
// go on; at its second it answers yes (Ctrl-C); after that, no, as in a
// script while the clean-up waits.
class CallFromOutside {
public:
    explicit CallFromOutside(std::function<void()> call)
    {
        s_call = std::move(call);
        s_checks = 0;
        CInterruptCheck::install(&check);
    }
    ~CallFromOutside()
    {
        CInterruptCheck::install(nullptr);
        s_call = nullptr;
    }
    CallFromOutside(const CallFromOutside &) = delete;
    CallFromOutside &operator=(const CallFromOutside &) = delete;

    static int checks() { return s_checks; }

private:
    static bool check()
    {
        // The call's own checks (a download takes Ctrl-C) answer no.
        if (s_isCalling) {
            return false;
        }
        ++s_checks;
        if (s_checks == 1) {
            s_isCalling = true;
            s_call();
            s_isCalling = false;
        }
        return s_checks == 2;
    }

    static std::function<void()> s_call;
    static int s_checks;
    static bool s_isCalling;
};

std::function<void()> CallFromOutside::s_call;
int CallFromOutside::s_checks = 0;
bool CallFromOutside::s_isCalling = false;

class RunTargetGuardTest : public RunnerFixture {};

TEST_F(RunTargetGuardTest, calls_that_change_the_running_tests_target_are_refused_and_named)
{
    struct Case {
        const char *call;
        std::string operation;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"CLoaderController::download", "DuvalinkDebug::RunControl(rDownload)",
         [&] { CLoaderController(m_connection).download(); }},
        {"CDebugFacade::reset of the runner", "DuvalinkDebug::RunControl(rReset)",
         [&] { m_runner->getDebugFacade()->reset(); }},
        {"CDebugFacade::stop of the runner", "DuvalinkDebug::RunControl(rStop)",
         [&] { m_runner->getDebugFacade()->stop(); }},
        {"destroy of the running test case", "DuvalinkTest::DestroyTestCase",
         [&] { m_runner->getTestController()->destroy(); }},
        {"clean of the running test case", "DuvalinkTest::DestroyTestCase",
         [&] { m_runner->getTestController()->clean(); }},
        {"CTestCaseController::clearAllTests", "DuvalinkTest::Control(controlReset)",
         [&] { CTestCaseController::clearAllTests(m_connection); }},
        {"a test case of another function", "DuvalinkTest::CreateTestCase",
         [&] { CTestCaseController(m_connection, "addOne", "rv"); }},
        {"CExecutionController::call", "velm::CExecutionController::call",
         [&] { CExecutionController(m_connection).call("addOne", "1"); }},
        {"runTest of a second runner", "velm::CTestCase::runTest",
         [&] {
             CTestCase second(m_connection);
             CTestSpecificationSPtr other = spec("func: [addOne, [1], rv]");
             StrVector results;
             second.runTest(other, results);
         }},
    };
    struct Place {
        const char *name;
        std::function<void(const std::function<void()> &)> call;
    };
    const std::vector<Place> places = {
        {"in the check", [](const std::function<void()> &call) { call(); }},
        {"on a thread the check joins", [](const std::function<void()> &call) { std::thread(call).join(); }},
    };
    for (const Place &place : places) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.call) + " " + place.name);
            std::string refusal = "not refused";
            std::string operation;
            std::string runningCall;
            // Parsed before the check is installed: the reader asks it as well.
            CTestSpecificationSPtr endless = spec("id: endless\nfunc: [spin]");
            {
                CallFromOutside outside([&] {
                    place.call([&] {
                        try {
                            c.make();
                        } catch (const IllegalStateException &e) {
                            refusal = e.getDescription();
                            operation = dataItem(e, "operation");
                            runningCall = dataItem(e, "runningCall");
                        }
                    });
                });
                StrVector results;
                EXPECT_THROW(m_runner->runTest(endless, results), InterruptedException);
                EXPECT_GE(CallFromOutside::checks(), 2);
            }
            EXPECT_EQ(CTargetGuard::MSG_TEST_RUNNING, refusal);
            EXPECT_EQ(c.operation, operation);
            EXPECT_EQ("velm::CTestCase::runTest", runningCall);

            // The test ran on untouched until the interrupt, which is what
            // its result tells.
            CTestResultSPtr interrupted = m_runner->getTestResults();
            EXPECT_EQ("endless", interrupted->getTestSpecification()->getTestId());
            EXPECT_TRUE(interrupted->isException());
            EXPECT_EQ(0u, interrupted->getExceptionString().find(CInterruptCheck::MSG_INTERRUPTED))
                << interrupted->getExceptionString();
            EXPECT_TRUE(m_runner->getDebugFacade()->getCPUStatus().isStopped());

            // Bounded only against a target left broken for good.
            CTestResultSPtr next =
                run("func: [addOne, [41], rv]\ntestTimeout: 20000\nassert:\n  expressions: [rv == 42]");
            EXPECT_FALSE(next->isError()) << next->toString();
        }
    }
    // Outside a run the same calls reach the target: whatever it answers,
    // it is not the refusal.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " after the runs");
        try {
            c.make();
        } catch (const IException &e) {
            EXPECT_NE(CTargetGuard::MSG_TEST_RUNNING, e.getDescription());
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
