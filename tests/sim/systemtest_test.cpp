/*
 * Checks which control codes the system test accepts in which state, and what state and error code
 * each leaves behind. The system test is addressed by handle 0, where a test case for one function
 * has a handle of its own. One test walks a table of codes over a single run, and the other ends a
 * run through the debug interface. The program's main never returns, so a run that has started
 * goes on until a call ends it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"
#include "testinterfacefixture.h"

namespace velm {
namespace test {
namespace systemtest_test {
namespace {

const char PROGRAM[] =
    "int level;\n"
    "int main(void) { while (1) { level++; } return 0; }\n";

class SystemTestFacetTest : public TestInterfaceFixture {
protected:
    SystemTestFacetTest() : TestInterfaceFixture("/work/ws/system.xjrf", PROGRAM) {}

    DWORD lastCode() { return lastError().m_dwCode; }
    // The system test's state.
    DWORD state() { return TestInterfaceFixture::state(0); }
};

TEST_F(SystemTestFacetTest, ControlCodesFollowTheSystemTestStates)
{
    struct Step {
        DWORD m_dwCode;
        DWORD m_dwHandle;
        DWORD m_dwError;  // 0: accepted
        DWORD m_eState;   // after it
    };
    const DWORD none = 0;
    // Debug mode is taken with handle 0 in any state, as the other controls
    // of the system test are.
    const Step steps[] = {
        {DuvalinkTest::controlTestCaseSetDebugMode, 0, none, DuvalinkTest::stateOffline},
        {DuvalinkTest::controlSystemTestRun, 0, DuvalinkTest::errorInvalidTransition, DuvalinkTest::stateOffline},
        {DuvalinkTest::controlSystemTestStop, 0, DuvalinkTest::errorInvalidTransition, DuvalinkTest::stateOffline},
        {DuvalinkTest::controlSystemTestInit, 1, DuvalinkTest::errorInvalidTestCase, DuvalinkTest::stateOffline},
        {DuvalinkTest::controlSystemTestInit, 0, none, DuvalinkTest::stateSystemTest},
        {DuvalinkTest::controlSystemTestRun, 0, none, DuvalinkTest::stateRunning},
        {DuvalinkTest::controlTestCaseSetDebugMode, 0, none, DuvalinkTest::stateRunning},
        {DuvalinkTest::controlTestCaseSetDebugMode, 7, DuvalinkTest::errorInvalidTestCase, DuvalinkTest::stateRunning},
        {DuvalinkTest::controlSystemTestInit, 0, DuvalinkTest::errorInvalidTransition, DuvalinkTest::stateRunning},
        {DuvalinkTest::controlSystemTestStop, 0, none, DuvalinkTest::stateStop},
        {DuvalinkTest::controlSystemTestRun, 0, none, DuvalinkTest::stateRunning},
        {DuvalinkTest::controlSystemTestClean, 0, none, DuvalinkTest::stateOffline},
        {DuvalinkTest::controlSystemTestInit, 0, none, DuvalinkTest::stateSystemTest},
    };
    // The rows share one system test, so each starts in the state that the row before left, and
    // moving a row changes what those after it check. Stop, for example, is refused while offline
    // but accepted once Run has led to stateRunning.
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(step.m_dwCode) + " with handle " + std::to_string(step.m_dwHandle));
        const HRESULT result = m_test->Control(step.m_dwCode, step.m_dwHandle);
        if (step.m_dwError == none) {
            EXPECT_EQ(S_OK, result);
        } else {
            EXPECT_NE(S_OK, result);
            EXPECT_EQ(step.m_dwError, lastCode());
        }
        // The state is compared after refusals too: a refused code must leave it as it was.
        EXPECT_EQ(step.m_eState, state());
    }
    EXPECT_EQ(E_NOTIMPL, m_test->Control(DuvalinkTest::controlSystemTest, 0));
    // The table ends in stateSystemTest, so the offline state read next is a change and not a
    // leftover.
    EXPECT_EQ(S_OK, m_test->DestroyTestCase(0));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), state());
}

TEST_F(SystemTestFacetTest, StopThroughTheDebugInterfaceEndsTheSliceInTheStopState)
{
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestInit, 0));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestRun, 0));
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_EQ(S_OK, debug->RunControl(DuvalinkDebug::rStop, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateStop), state());
    debug->Release();
}

}  // namespace
}  // namespace systemtest_test
}  // namespace test
}  // namespace velm
