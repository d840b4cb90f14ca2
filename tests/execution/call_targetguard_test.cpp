// CExecutionController::call holds its connection's target as a test run
// does: while its function runs, a run, another call, or any change of the
// target from outside the call (a script's signal handler inside the call's
// wait, or a thread) is refused with the call named as the running one, and
// the call ends with its function's return value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../controllers/targetfixture.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/cinterruptcheck.h"
#include "core/ctargetguard.h"
#include "execution/ctestcase.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace {

const char CALLED_PROGRAM[] =
    "int entered;\n"
    "int go;\n"
    "int waitForGo(void)\n"
    "{\n"
    "    entered = 1;\n"
    "    while (!go) {\n"
    "    }\n"
    "    return go + 41;\n"
    "}\n"
    "int twice(int x)\n"
    "{\n"
    "    return x + x;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    return 0;\n"
    "}\n";

// The check for Ctrl-C in the call's wait: once the function runs, it makes
// the outside call, then lets the function return.
std::function<void()> s_duringTheCall;
bool s_hasCalled = false;
std::function<bool()> s_isFunctionRunning;

bool callDuringTheCall()
{
    if (s_hasCalled || !s_isFunctionRunning()) {
        return false;
    }
    s_hasCalled = true;
    s_duringTheCall();
    return false;
}

class CallTargetGuardTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(CALLED_PROGRAM);
    }
    void TearDown() override { CInterruptCheck::install(nullptr); }
};

TEST_F(CallTargetGuardTest, a_call_holds_its_connection_until_its_function_returned)
{
    struct Case {
        const char *name;
        std::function<void()> make;
        std::string operation;
    };
    const std::vector<Case> cases = {
        {"runTest of a runner",
         [&] {
             CTestCase runner(m_connection);
             CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec("func: [twice, [2], rv]");
             StrVector results;
             runner.runTest(spec, results);
         },
         "velm::CTestCase::runTest"},
        {"another call", [&] { CExecutionController(m_connection).call("twice", "2"); },
         "velm::CExecutionController::call"},
        {"a reset", [&] { CExecutionController(m_connection).reset(); }, "DuvalinkDebug::RunControl(rReset)"},
        {"a test case of its own", [&] { CTestCaseController(m_connection, "twice", "rv"); },
         "DuvalinkTest::CreateTestCase"},
    };
    struct Place {
        const char *name;
        std::function<void(const std::function<void()> &)> call;
    };
    const std::vector<Place> places = {
        {"in the call's wait", [](const std::function<void()> &call) { call(); }},
        {"on a thread", [](const std::function<void()> &call) { std::thread(call).join(); }},
    };
    const ADDRESS_64 entered = addressOf("entered");
    for (const Place &place : places) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + place.name);
            load(CALLED_PROGRAM);
            std::string refusal = "not refused";
            std::string operation;
            std::string runningCall;
            s_hasCalled = false;
            s_isFunctionRunning = [&] { return m_sim.readWord(m_ide.processId, entered) == 1; };
            s_duringTheCall = [&] {
                place.call([&] {
                    try {
                        c.make();
                    } catch (const IllegalStateException &e) {
                        refusal = e.getDescription();
                        operation = dataItem(e, "operation");
                        runningCall = dataItem(e, "runningCall");
                    }
                });
                CDataController(m_connection).modify(DuvalinkDebug::fMonitor, "go", "1");
            };
            CInterruptCheck::install(&callDuringTheCall);
            // Bounded only against a function that never returns.
            const std::string returned = CExecutionController(m_connection).call("waitForGo", StrVector(), 600000);
            CInterruptCheck::install(nullptr);
            EXPECT_TRUE(s_hasCalled);
            EXPECT_EQ("42", returned);
            EXPECT_EQ(CTargetGuard::MSG_TEST_RUNNING, refusal);
            EXPECT_EQ(c.operation, operation);
            EXPECT_EQ("velm::CExecutionController::call", runningCall);
        }
    }
    // Once the call returned, the same calls reach the target.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " after the calls");
        EXPECT_NO_THROW(c.make());
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
