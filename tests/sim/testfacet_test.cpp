#include <gtest/gtest.h>

#include <string>

#include "duvalink.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace {

const char WS[] = "/work/ws/test.xjrf";
const char PROGRAM[] =
    "int level = 5;\n"
    "int twice(int x) { return 2 * x; }\n"
    "long long wide(char c, long long v) { return v + c; }\n"
    "void nothing(void) { }\n"
    "int main(void) { return twice(3); }\n";

struct LastError {
    DWORD m_dwCode;
    std::string m_strText;
};

// The test interface of one attached root object with the program loaded.
class TestFacetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance(WS).processId;
        m_sim.loadProgram(m_pid, "prog.c", PROGRAM);
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_test = m_root.query<DuvalinkTest>(IID_DuvalinkTest);
        ASSERT_NE(nullptr, m_test);
    }
    void TearDown() override
    {
        if (m_test != nullptr) {
            m_test->Release();
        }
    }

    LastError lastError()
    {
        LastError error = {0xFFFF, std::string()};
        char text[1000] = "unwritten";
        EXPECT_EQ(S_OK, m_test->GetLastError(0, &error.m_dwCode, text, sizeof(text)));
        error.m_strText = text;
        return error;
    }
    DWORD create(const char *function)
    {
        DWORD handle = 0;
        EXPECT_EQ(S_OK, m_test->CreateTestCase(&handle, function));
        EXPECT_NE(0u, handle);
        return handle;
    }
    DWORD state(DWORD handle)
    {
        DWORD value = 0;
        EXPECT_EQ(S_OK, m_test->GetStatus(DuvalinkTest::sfTestCase, handle, &value));
        return value;
    }

    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkTest *m_test = nullptr;
};

TEST_F(TestFacetTest, ContractConstantsHaveTheirValues)
{
    EXPECT_EQ(260u, static_cast<DWORD>(DuvalinkTest::controlSystemTestStop));
    EXPECT_EQ(103u, static_cast<DWORD>(DuvalinkTest::controlPersistentVariablesApply));
    EXPECT_EQ(13u, static_cast<DWORD>(DuvalinkTest::stateTimeOut));
    EXPECT_EQ(5u, static_cast<DWORD>(DuvalinkTest::sfException));
    EXPECT_EQ(8u, static_cast<DWORD>(DuvalinkTest::efModifyParameter));
    EXPECT_EQ(1u, static_cast<DWORD>(DuvalinkTest::sfeCustomBreakpoints));
    EXPECT_EQ(2u, static_cast<DWORD>(DuvalinkTest::stateStubActive));
    EXPECT_EQ(2u, static_cast<DWORD>(DuvalinkTest::errorInvalidTestCase));
}

TEST_F(TestFacetTest, NewTestCaseIsOfflineWithItsOwnHandle)
{
    const DWORD first = create("twice");
    const DWORD second = create("wide");
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), state(first));
    DWORD value = 0;
    EXPECT_EQ(S_OK, m_test->GetStatus(DuvalinkTest::sfQueryTestCase, second, &value));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), value);
    EXPECT_EQ(0u, lastError().m_dwCode);
}

TEST_F(TestFacetTest, UnknownFunctionFailsWithCodeThreeAndItsName)
{
    DWORD handle = 77;
    EXPECT_NE(S_OK, m_test->CreateTestCase(&handle, "missing"));
    EXPECT_EQ(77u, handle);
    const LastError error = lastError();
    EXPECT_EQ(3u, error.m_dwCode);
    EXPECT_EQ("Function 'missing' not found.", error.m_strText);
}

// The state machine: each control event from each state gives the next
// state or refuses the transition with code 1 and keeps the state.
TEST_F(TestFacetTest, ControlEventsFollowTheStateTable)
{
    struct Case {
        const char *m_pszName;
        std::vector<DWORD> m_before;  // control codes that lead to the state
        DWORD m_dwCode;
        DWORD m_dwState;              // 0: refused
    };
    const DWORD INIT = DuvalinkTest::controlTestCaseInit;
    const DWORD ABORT = DuvalinkTest::controlTestCaseAbort;
    const DWORD PAUSE = DuvalinkTest::controlTestCasePause;
    const Case cases[] = {
        {"init when offline", {}, INIT, DuvalinkTest::stateInitialized},
        {"init twice", {INIT}, INIT, 0},
        {"abort when offline", {}, ABORT, 0},
        {"abort when initialized", {INIT}, ABORT, DuvalinkTest::stateAborted},
        {"abort when aborted", {INIT, ABORT}, ABORT, 0},
        {"init when aborted", {INIT, ABORT}, INIT, 0},
        {"pause when offline", {}, PAUSE, 0},
        {"pause when initialized", {INIT}, PAUSE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        const DWORD handle = create("twice");
        for (DWORD code : c.m_before) {
            ASSERT_EQ(S_OK, m_test->Control(code, handle));
        }
        const DWORD before = state(handle);
        if (c.m_dwState != 0) {
            EXPECT_EQ(S_OK, m_test->Control(c.m_dwCode, handle));
            EXPECT_EQ(c.m_dwState, state(handle));
            EXPECT_EQ(0u, lastError().m_dwCode);
        } else {
            EXPECT_NE(S_OK, m_test->Control(c.m_dwCode, handle));
            const LastError error = lastError();
            EXPECT_EQ(1u, error.m_dwCode);
            EXPECT_FALSE(error.m_strText.empty());
            EXPECT_EQ(before, state(handle));
        }
    }
}

TEST_F(TestFacetTest, DestroyedHandleIsStaleButASecondDestroyAnswersZero)
{
    const DWORD handle = create("twice");
    EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
    EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
    EXPECT_EQ(S_OK, m_test->DestroyTestCase(0));
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestBatchEnd, handle));

    struct Case {
        const char *m_pszName;
        HRESULT m_hrResult;
    };
    DWORD value = 0;
    const Case cases[] = {
        {"init", m_test->Control(DuvalinkTest::controlTestCaseInit, handle)},
        {"abort", m_test->Control(DuvalinkTest::controlTestCaseAbort, handle)},
        {"debug mode", m_test->Control(DuvalinkTest::controlTestCaseSetDebugMode, handle)},
        {"batch begin", m_test->Control(DuvalinkTest::controlTestBatchBegin, handle)},
        {"status", m_test->GetStatus(DuvalinkTest::sfTestCase, handle, &value)},
        {"parameter", m_test->CreateParameter(handle, 0, "x", "1")},
        {"return value", m_test->CreateReturnValue(handle, "ret")},
        {"never given out", m_test->DestroyTestCase(handle + 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_NE(S_OK, c.m_hrResult);
    }
    // Each failure set code 2; the last one stands.
    const LastError error = lastError();
    EXPECT_EQ(2u, error.m_dwCode);
    EXPECT_EQ("No test case has handle " + std::to_string(handle + 100) + ".", error.m_strText);
    EXPECT_NE(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    EXPECT_EQ(2u, lastError().m_dwCode);
}

TEST_F(TestFacetTest, ResetDropsEveryTestCase)
{
    const DWORD first = create("twice");
    const DWORD second = create("nothing");
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlReset, 0));
    DWORD value = 0;
    EXPECT_NE(S_OK, m_test->GetStatus(DuvalinkTest::sfTestCase, first, &value));
    EXPECT_NE(S_OK, m_test->GetStatus(DuvalinkTest::sfTestCase, second, &value));
    EXPECT_EQ(2u, lastError().m_dwCode);
}

TEST_F(TestFacetTest, BatchBeginAndEndAnswerZeroAlsoWhenAlreadySo)
{
    const DWORD handle = create("twice");
    for (DWORD code : {DuvalinkTest::controlTestBatchBegin, DuvalinkTest::controlTestBatchBegin,
                       DuvalinkTest::controlTestBatchEnd, DuvalinkTest::controlTestBatchEnd}) {
        EXPECT_EQ(S_OK, m_test->Control(code, handle));
        EXPECT_EQ(S_OK, m_test->Control(code, 0));
    }
}

TEST_F(TestFacetTest, ParameterIndexMustExistInTheFunction)
{
    const DWORD handle = create("wide");
    EXPECT_EQ(S_OK, m_test->CreateParameter(handle, 1, "v", "5"));
    EXPECT_NE(S_OK, m_test->CreateParameter(handle, 2, "w", "5"));
    const LastError error = lastError();
    EXPECT_EQ(3u, error.m_dwCode);
    EXPECT_EQ("Function 'wide' has no parameter 2.", error.m_strText);
    EXPECT_EQ(S_OK, m_test->CreateReturnValue(handle, ""));
}

TEST_F(TestFacetTest, PlannedFailureLeavesItsMessageOrNoError)
{
    const DWORD handle = create("twice");
    m_sim.failNext("DuvalinkTest::Control", E_FAIL, "target busy");
    EXPECT_EQ(E_FAIL, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    LastError error = lastError();
    EXPECT_EQ(3u, error.m_dwCode);
    EXPECT_EQ("target busy", error.m_strText);
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), state(handle));

    m_sim.failNext("DuvalinkTest::DestroyTestCase", E_FAIL, "");
    EXPECT_EQ(E_FAIL, m_test->DestroyTestCase(handle));
    error = lastError();
    EXPECT_EQ(0u, error.m_dwCode);
    EXPECT_EQ("", error.m_strText);
}

TEST_F(TestFacetTest, ErrorTextIsCutToTheBuffer)
{
    DWORD handle = 0;
    EXPECT_NE(S_OK, m_test->CreateTestCase(&handle, "missing"));
    DWORD code = 0;
    char text[8] = "#######";
    EXPECT_EQ(S_OK, m_test->GetLastError(0, &code, text, 5));
    EXPECT_EQ(std::string("Func"), text);
    EXPECT_EQ('#', text[5]);
}

TEST_F(TestFacetTest, ExpressionsReadAndWriteTheTarget)
{
    char text[1024] = "";
    EXPECT_EQ(S_OK, m_test->ModifyExpression(0, "level", text, sizeof(text), "level * 3"));
    EXPECT_EQ(15u, m_sim.readWord(m_pid, [this] {
        BYTE area = 0;
        ADDRESS_64 address = 0;
        DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        debug->GetAddress(0, "level", &area, &address, nullptr, nullptr);
        debug->Release();
        return address;
    }()));
    EXPECT_EQ(S_OK, m_test->EvaluateExpression(0, "level + 1", text, sizeof(text)));
    EXPECT_EQ(std::string("16"), text);

    EXPECT_NE(S_OK, m_test->EvaluateExpression(0, "nosuch + 1", text, sizeof(text)));
    const LastError error = lastError();
    EXPECT_EQ(3u, error.m_dwCode);
    EXPECT_NE(std::string::npos, error.m_strText.find("nosuch")) << error.m_strText;
}

}  // namespace
}  // namespace test
}  // namespace velm
