/*
 * Runs single functions of a small C program on the simulated target through the test interface,
 * and checks the states, values and error codes a client sees. A test case is created for a
 * function, given parameters, a return value and perhaps stubs, initialised and then run;
 * TestRunTest::run packs that order for runs that need no stub. Values are set and read by name as
 * expressions. After a refusal the last error holds 1 for a transition the state does not allow, 2
 * for a handle without a test case, or 3 with a text for causes such as an unknown function. The
 * last fixture loads its own program with a variadic function.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "duvalink.h"
#include "simroot.h"
#include "testinterfacefixture.h"

namespace velm {
namespace test {
namespace testfacet_test {
namespace {

const char WS[] = "/work/ws/test.xjrf";
// The tests depend on these bodies and numbers. The functions sensor, wide2 and pairOf are the
// ones that get stubbed, and their real results differ from what the stubs return, so a result
// tells which of the two ran. In lies and lies2 the tens of the result are the address of a double
// modulo 8: lies(3) gives 3 when the double is aligned, and 43 when it lies 4 bytes off.
const char PROGRAM[] =
    "int level = 5;\n"
    "int twice(int x) { return 2 * x; }\n"
    "long long wide(char c, long long v) { return v + c; }\n"
    "void nothing(void) { level = 9; }\n"
    "struct pair { int a; int b; };\n"
    "struct pair make(int a) { struct pair p; p.a = a; p.b = a * 2; return p; }\n"
    "int divide(int a, int b) { return a / b; }\n"
    "void spin(void) { while (1) { level++; } }\n"
    "int sensor(int id, long long scale);\n"
    "long long wide2(void);\n"
    "struct pair pairOf(int a);\n"
    "int reads(int id) { return sensor(id, 0x100000000) + 1; }\n"
    "long long reads2(void) { return wide2() + 1; }\n"
    "int readsPair(void) { struct pair p = pairOf(3); return p.a + p.b; }\n"
    "int sensor(int id, long long scale) { return id * 100; }\n"
    "long long wide2(void) { return 1; }\n"
    "struct pair pairOf(int a) { struct pair p; p.a = a; p.b = a; return p; }\n"
    "int main(void) { return twice(3); }\n"
    "int lies(int n) { double d = n; return (int)((unsigned)&d % 8) * 10 + (int)d; }\n"
    "int lies2(char c, double x) { return (int)((unsigned)&x % 8) * 10 + (int)x + c; }\n";

class TestFacetTest : public TestInterfaceFixture {
protected:
    TestFacetTest() : TestInterfaceFixture(WS, PROGRAM) {}
};

// The numbers are written out rather than taken from the header, so a change that shifts one of
// these enumerators fails here.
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
    // The second test case is read through sfQueryTestCase, which must answer with the state of
    // the handle it is given.
    EXPECT_EQ(S_OK, m_test->GetStatus(DuvalinkTest::sfQueryTestCase, second, &value));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), value);
    EXPECT_EQ(0u, lastError().m_dwCode);
}

TEST_F(TestFacetTest, UnknownFunctionFailsWithCodeThreeAndItsName)
{
    // A value that the call would not give by chance: it must still be there afterwards, since a
    // failed CreateTestCase leaves the caller's handle unwritten.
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
    // An aborted test case can be neither initialised nor aborted again, so a client that wants
    // another run has to create a new one. Pause is refused here before any run has started;
    // pausing a running test case is checked with the endless loop further down.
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
        // A new test case for each row keeps the rows independent of each other, so they can be
        // reordered or extended freely.
        const DWORD handle = create("twice");
        // Leads the test case into the row's starting state. These calls are asserted because the
        // row would otherwise test a transition from some other state.
        for (DWORD code : c.m_before) {
            ASSERT_EQ(S_OK, m_test->Control(code, handle));
        }
        // Read back from the interface, so that a refusal is compared with the state the test case
        // really had.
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
    // Cleaning up is lenient with a stale handle: a second destroy and the end of a batch still
    // answer S_OK, and so does a destroy of handle 0. The calls that would use the test case are
    // refused.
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
    // The calls run while the array is initialised, and a braced list is evaluated from left to
    // right. The destroy of handle + 100 is therefore the last to fail, and its text is the one
    // checked below. A row added after it would change that text.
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
    // Repeated by itself, because the code read above belongs to the handle that was never given
    // out and not to the stale one.
    EXPECT_NE(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    EXPECT_EQ(2u, lastError().m_dwCode);
}

TEST_F(TestFacetTest, ResetDropsEveryTestCase)
{
    // Two test cases exist, so a reset that dropped just one of them would fail.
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
    // Each code comes twice, so for the handle as well as for 0 the second begin meets a batch
    // already begun, and the second end one already ended.
    for (DWORD code : {DuvalinkTest::controlTestBatchBegin, DuvalinkTest::controlTestBatchBegin,
                       DuvalinkTest::controlTestBatchEnd, DuvalinkTest::controlTestBatchEnd}) {
        EXPECT_EQ(S_OK, m_test->Control(code, handle));
        EXPECT_EQ(S_OK, m_test->Control(code, 0));
    }
}

TEST_F(TestFacetTest, ParameterIndexMustExistInTheFunction)
{
    const DWORD handle = create("wide");
    // Index 1 is accepted although no parameter 0 was created, so parameters need not be given in
    // order or completely. wide has the indexes 0 and 1, which makes 2 the first one past its end.
    EXPECT_EQ(S_OK, m_test->CreateParameter(handle, 1, "v", "5"));
    EXPECT_NE(S_OK, m_test->CreateParameter(handle, 2, "w", "5"));
    const LastError error = lastError();
    EXPECT_EQ(3u, error.m_dwCode);
    EXPECT_EQ("Function 'wide' has no parameter 2.", error.m_strText);
    // The name of a return value may be empty.
    EXPECT_EQ(S_OK, m_test->CreateReturnValue(handle, ""));
}

TEST_F(TestFacetTest, PlannedFailureLeavesItsMessageOrNoError)
{
    const DWORD handle = create("twice");
    // With a text, the planned failure shows up as code 3 and that text. The state must stay
    // offline: a call that fails by plan must not carry out its transition as well.
    m_sim.failNext("DuvalinkTest::Control", E_FAIL, "target busy");
    EXPECT_EQ(E_FAIL, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    LastError error = lastError();
    EXPECT_EQ(3u, error.m_dwCode);
    EXPECT_EQ("target busy", error.m_strText);
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), state(handle));

    // Without a text the call still fails, but the last error reads 0 and empty. This also shows
    // that "target busy" from the failure before does not linger.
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
    // The filler makes a write past the given size visible. With size 5, four letters of "Function
    // 'missing' not found." and the terminator fit, so text[4] is 0 and text[5] must still be '#'.
    char text[8] = "#######";
    EXPECT_EQ(S_OK, m_test->GetLastError(0, &code, text, 5));
    EXPECT_EQ(std::string("Func"), text);
    EXPECT_EQ('#', text[5]);
}

TEST_F(TestFacetTest, ExpressionsReadAndWriteTheTarget)
{
    char text[1024] = "";
    // The new value is itself an expression over the target: level starts at 5, so level * 3
    // stores 15.
    EXPECT_EQ(S_OK, m_test->ModifyExpression(0, "level", text, sizeof(text), "level * 3"));
    // The word is read from the simulator at the address the debug interface gives, not through
    // the test interface, so the check does not rely on the expressions it tests. Size and type
    // are passed as null because the address is enough here.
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

// A test case for the function with its parameters (index to value) and
// the return value "ret", initialised and run once.
class TestRunTest : public TestFacetTest {
protected:
    // Parameters are created with an empty value under the names p0, p1 and so on, after their
    // index, and get their values by ModifyExpression between init and run. The checks are EXPECT
    // and not ASSERT, since ASSERT returns without a value and does not compile in a function that
    // returns one. A failed step therefore does not stop the later ones, and callers check the
    // state of the returned handle themselves.
    DWORD run(const char *function, const std::vector<std::pair<DWORD, std::string>> &params)
    {
        const DWORD handle = create(function);
        for (const auto &param : params) {
            EXPECT_EQ(S_OK, m_test->CreateParameter(handle, param.first, ("p" + std::to_string(param.first)).c_str(),
                                                    ""));
        }
        EXPECT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
        EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
        for (const auto &param : params) {
            char text[1024];
            EXPECT_EQ(S_OK, m_test->ModifyExpression(0, ("p" + std::to_string(param.first)).c_str(), text,
                                                     sizeof(text), param.second.c_str()));
        }
        EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
        return handle;
    }
    // Gives the expression's value as the interface prints it, so tests compare text and not
    // numbers. A refused expression fails the test with the last error's text.
    std::string evaluate(const char *expression)
    {
        char text[1024] = "";
        EXPECT_EQ(S_OK, m_test->EvaluateExpression(0, expression, text, sizeof(text))) << lastError().m_strText;
        return text;
    }
};

TEST_F(TestRunTest, FunctionRunsToItsEndAndLeavesItsResult)
{
    struct Case {
        const char *m_pszFunction;
        std::vector<std::pair<DWORD, std::string>> m_params;
        const char *m_pszExpression;
        const char *m_pszResult;
    };
    // The results need the full width and the right places: wide adds 3 to 4294967296, which does
    // not fit in 32 bits, and takes a char before its long long. make(7) returns a struct, read
    // once by member and once whole. lies2 gives 0 tens, 2 from the cut 2.5, and 1, so 3. The
    // return value of a void function evaluates without an error, to the text "no type
    // information".
    const Case cases[] = {
        {"twice", {{0, "21"}}, "ret", "42"},
        {"wide", {{0, "3"}, {1, "0x100000000"}}, "ret", "4294967299"},
        {"make", {{0, "7"}}, "ret.b", "14"},
        {"make", {{0, "7"}}, "ret", "{a=7, b=14}"},
        // As in the program's own calls, SP is a multiple of 8 at the call,
        // so doubles lie at multiples of 8 (the tens).
        {"lies", {{0, "3"}}, "ret", "3"},
        {"lies2", {{0, "1"}, {1, "2.5"}}, "ret", "3"},
        {"nothing", {}, "ret", "no type information"},
        {"nothing", {}, "level", "9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m_pszFunction) + " " + c.m_pszExpression);
        const DWORD handle = run(c.m_pszFunction, c.m_params);
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
        EXPECT_EQ(c.m_pszResult, evaluate(c.m_pszExpression));
        EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
    }
}

TEST_F(TestRunTest, FaultEndsInTheExceptionState)
{
    // 7 / 0 faults inside divide. The test case then ends in stateException, and
    // velmora_test_exception holds a text with both the cause and the function.
    const DWORD handle = run("divide", {{0, "7"}, {1, "0"}});
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateException), state(handle));
    const std::string text = evaluate("velmora_test_exception");
    EXPECT_NE(std::string::npos, text.find("division by zero")) << text;
    EXPECT_NE(std::string::npos, text.find("divide")) << text;
    // The exception state is final: another run is refused as an invalid transition, code 1.
    EXPECT_NE(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    EXPECT_EQ(1u, lastError().m_dwCode);
}

TEST_F(TestRunTest, EndlessLoopRunsInSlicesUntilAbortedOrPaused)
{
    // The run control returns although spin does not. The target goes on between the following
    // calls, so two readings of level with a state query between them differ.
    const DWORD handle = run("spin", {});
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateRunning), state(handle));
    const std::string before = evaluate("level");
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateRunning), state(handle));
    EXPECT_NE(before, evaluate("level"));
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCasePause, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::statePaused), state(handle));
    // Once paused, the target stands still, and two readings in a row must agree. A run control
    // then resumes it, and the abort is given while it is running.
    const std::string paused = evaluate("level");
    EXPECT_EQ(paused, evaluate("level"));
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateRunning), state(handle));
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseAbort, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateAborted), state(handle));
    EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
    // The CPU is free again for the next test case.
    const DWORD next = run("twice", {{0, "4"}});
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(next));
    EXPECT_EQ("8", evaluate("ret"));
}

TEST_F(TestRunTest, TimeOutStopsTheRunInSimulatedTime)
{
    // The limit belongs to the interface and not to a test case, so it is set before the handle
    // exists and put back to 0 at the end. Without it the same function is found in stateRunning,
    // as in the test before; with it the first look already shows stateTimeOut.
    ASSERT_EQ(S_OK, m_test->SetTestCaseTimeOut(1));
    const DWORD handle = run("spin", {});
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateTimeOut), state(handle));
    ASSERT_EQ(S_OK, m_test->SetTestCaseTimeOut(0));
}

TEST_F(TestRunTest, BreakpointStopsTheRunAndResumingEndsIt)
{
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    // A breakpoint that belongs to no stub ends the run in stateUnexpectedStop, not stateStub. The
    // function has been entered by then, so its parameter can be read under its own name x.
    ASSERT_EQ(S_OK, debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, "twice", 0));
    const DWORD handle = run("twice", {{0, "5"}});
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateUnexpectedStop), state(handle));
    EXPECT_EQ("5", evaluate("x"));
    // This run goes on from the stop. If it called the function afresh, it would meet the
    // breakpoint again instead of ending with 2 * 5 = 10.
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
    EXPECT_EQ("10", evaluate("ret"));
    debug->Release();
}

TEST_F(TestRunTest, StubStopsWithTheArgumentsAndReturnsItsValue)
{
    const DWORD handle = create("reads");
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "id", "5"));
    ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
    DWORD stub = 0;
    // The stub is set up after the test case is created and before its init. Its parameters and
    // return value get names of their own, which the expressions below use while the stub is
    // active.
    ASSERT_EQ(S_OK, m_test->CreateStubEx(DuvalinkTest::sfeAutoBreakpoints, "sensor", &stub));
    ASSERT_EQ(S_OK, m_test->CreateStubParameter(stub, 0, "sid"));
    ASSERT_EQ(S_OK, m_test->CreateStubParameter(stub, 1, "sscale"));
    ASSERT_EQ(S_OK, m_test->CreateStubReturnValue(stub, "sret"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    // reads(5) has called sensor(5, 0x100000000) and stopped there. The arguments must arrive
    // whole, the second one being 4294967296, which needs 64 bits.
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state(handle));
    DWORD active = 0;
    EXPECT_EQ(S_OK, m_test->GetStatus(DuvalinkTest::sfQueryStub, 0, &active));
    EXPECT_EQ(stub, active);
    EXPECT_EQ("5", evaluate("sid"));
    EXPECT_EQ("4294967296", evaluate("sscale"));
    char text[1024];
    ASSERT_EQ(S_OK, m_test->ModifyExpression(0, "sret", text, sizeof(text), "41"));
    // The second run returns from the stub with sret, so reads gives 41 + 1 = 42. Had the body of
    // sensor run, the result would be 501.
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
    EXPECT_EQ("42", evaluate("ret"));
    // An active stub can be queried only while the run stands in one; after the end the query is
    // refused with code 1.
    EXPECT_NE(S_OK, m_test->GetStatus(DuvalinkTest::sfQueryStub, 0, &active));
    EXPECT_EQ(1u, lastError().m_dwCode);
}

TEST_F(TestRunTest, StubReturnsWideAndStructResults)
{
    struct Case {
        const char *m_pszFunction;
        const char *m_pszStubbed;
        const char *m_pszAssignment;
        const char *m_pszResult;
    };
    const Case cases[] = {
        {"reads2", "wide2", "0x100000000", "4294967297"},
        {"readsPair", "pairOf", "{0}", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszFunction);
        const DWORD handle = create(c.m_pszFunction);
        ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
        DWORD stub = 0;
        // CreateStub takes no flag, and the run stops in the stub without a breakpoint being set,
        // as it does with sfeAutoBreakpoints.
        ASSERT_EQ(S_OK, m_test->CreateStub(&stub, c.m_pszStubbed));
        ASSERT_EQ(S_OK, m_test->CreateStubReturnValue(stub, "sret"));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
        ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state(handle));
        char text[1024];
        // A struct result is written member by member: 20 + 22 gives 42, where the real pairOf(3)
        // would lead to 6. The long long is written whole, and reads2 adds 1 to 4294967296, where
        // the real wide2 would lead to 2.
        if (std::string(c.m_pszStubbed) == "pairOf") {
            ASSERT_EQ(S_OK, m_test->ModifyExpression(0, "sret.a", text, sizeof(text), "20"));
            ASSERT_EQ(S_OK, m_test->ModifyExpression(0, "sret.b", text, sizeof(text), "22"));
        } else {
            ASSERT_EQ(S_OK, m_test->ModifyExpression(0, "sret", text, sizeof(text), c.m_pszAssignment));
        }
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
        EXPECT_EQ(std::string(c.m_pszStubbed) == "pairOf" ? "42" : c.m_pszResult, evaluate("ret"));
        EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
    }
}

TEST_F(TestRunTest, CustomBreakpointStubStopsOnlyWithABreakpointInItsFunction)
{
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    // The round without a breakpoint has to come first, because the breakpoint set in the second
    // is not removed in the loop.
    for (bool hasBreakpoint : {false, true}) {
        SCOPED_TRACE(hasBreakpoint ? "with breakpoint" : "without");
        if (hasBreakpoint) {
            ASSERT_EQ(S_OK, debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, "sensor", 0));
        }
        const DWORD handle = create("reads");
        ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "id", "5"));
        ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
        DWORD stub = 0;
        ASSERT_EQ(S_OK, m_test->CreateStubEx(DuvalinkTest::sfeCustomBreakpoints, "sensor", &stub));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
        // With sfeCustomBreakpoints the client's own breakpoint in sensor counts as the stub's
        // stop and gives stateStub, not stateUnexpectedStop. Without one the stub is passed over
        // and the real body runs: 5 * 100 + 1 = 501.
        EXPECT_EQ(static_cast<DWORD>(hasBreakpoint ? DuvalinkTest::stateStub : DuvalinkTest::stateEnded),
                  state(handle));
        if (hasBreakpoint) {
            // The test case still stands in the stub here, so it is aborted before it is
            // destroyed.
            EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseAbort, handle));
        } else {
            EXPECT_EQ("501", evaluate("ret"));
        }
        EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
    }
    debug->Release();
}

// A variadic function that copies the text its first argument after the
// format points at: arrays decay to pointers after the named parameters as
// they do for them.
const char VARIADIC_PROGRAM[] =
    "#include <stdarg.h>\n"
    "char out[24];\n"
    "char tag[6] = \"alpha\";\n"
    "int log_format(char *dest, int size, const char *fmt, ...)\n"
    "{\n"
    "    va_list ap;\n"
    "    const char *text;\n"
    "    int n = 0;\n"
    "    va_start(ap, fmt);\n"
    "    text = va_arg(ap, const char *);\n"
    "    while (text[n] != 0 && n < size - 1) {\n"
    "        dest[n] = text[n];\n"
    "        n++;\n"
    "    }\n"
    "    dest[n] = 0;\n"
    "    va_end(ap);\n"
    "    return n;\n"
    "}\n"
    "int main(void) { return log_format(out, 24, \"%s\", tag); }\n";

class VariadicArgumentTest : public TestInterfaceFixture {
protected:
    VariadicArgumentTest() : TestInterfaceFixture(WS, VARIADIC_PROGRAM) {}
};

TEST_F(VariadicArgumentTest, AnArrayAfterTheNamedParametersIsPassedAsAPointer)
{
    // log_format returns the length of the text it copies into out, so the length and the first
    // character show which address it was given. tag is "alpha", 5 letters from 'a' (97); local is
    // filled with "gam", 3 letters from 'g' (103); &tag[2] points at "pha", 3 letters from 'p'
    // (112).
    const struct {
        const char *m_pszArgument;
        const char *m_pszLength;
        const char *m_pszFirst;
    } cases[] = {
        {"tag", "5", "97"},
        {"local", "3", "103"},
        {"&tag[2]", "3", "112"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszArgument);
        const DWORD handle = create("log_format");
        DWORD variable = 0;
        // Three of the six elements are written below. The expected length of 3 therefore also
        // relies on the new variable being zero after them, which ends the copy.
        ASSERT_EQ(S_OK, m_test->CreateVariable(&variable, "local", "char[6]"));
        ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "dest", "out"));
        ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 1, "size", "24"));
        // The function uses fmt just to find the arguments after it and never reads its text, so
        // any char pointer will do.
        ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 2, "fmt", "out"));
        // Index 3 lies past the three named parameters. A variadic function accepts it, while
        // wide, which is not variadic, refuses an index past its last parameter.
        ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 3, "text", c.m_pszArgument)) << lastError().m_strText;
        ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
        char text[1024] = "";
        for (const char *element : {"local[0]", "local[1]", "local[2]"}) {
            // element[6] is the digit in "local[0]", so it picks the letter of "gam" for that
            // element. The result is a quoted character constant such as 'g', closed by the 0 that
            // makes it a C string. local is written after the parameter was created and
            // initialised, and the function still sees the letters because it was passed a pointer
            // and not a copy.
            const char letter[] = {'\'', "gam"[element[6] - '0'], '\'', 0};
            ASSERT_EQ(S_OK, m_test->ModifyExpression(0, element, text, sizeof(text), letter)) << lastError().m_strText;
        }
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle)) << lastError().m_strText;
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
        ASSERT_EQ(S_OK, m_test->EvaluateExpression(0, "ret", text, sizeof(text)));
        EXPECT_EQ(std::string(c.m_pszLength), text);
        // The first copied character is printed as its number, hence 97 and not 'a'.
        ASSERT_EQ(S_OK, m_test->EvaluateExpression(0, "out[0]", text, sizeof(text)));
        EXPECT_EQ(std::string(c.m_pszFirst), text);
        EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
    }
}

}  // namespace
}  // namespace testfacet_test
}  // namespace test
}  // namespace velm
