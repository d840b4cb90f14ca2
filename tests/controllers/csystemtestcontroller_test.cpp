/*
 * Runs system tests, user stubs and source steps against a simulated target, and checks the
 * states, evaluated values, recorded script and calls that reach the test interface. The system
 * test and the execution controller share one connection and so act on the same CPU: one places or
 * steps it, the other runs and stops it. Stubs are created before init, since the run has to find
 * them, and values are read before destroy ends the test. Status queries are part of the flow,
 * because a query on a running test moves simulated time forward.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "controllers/cexecutioncontroller.h"
#include "controllers/csystemtestcontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "controllers/cteststubcontroller.h"
#include "core/cduvalinkclientbeta.h"
#include "targetfixture.h"
#include "../support/exceptioncheck.h"
#include "../support/refusednotes.h"
#include "../support/waitevents.h"

namespace velm {
namespace test {
namespace {

using testsupport::raised;

const DWORD REAL_TIME = DuvalinkTest::efUseRealTimeAccess;

DWORD state(DuvalinkTest::EState value)
{
    return static_cast<DWORD>(value);
}

// A function whose calls stubs and user stubs take over, the replacement,
// and a struct result that an empty replacement zeroes.
const char STUB_PROGRAM[] =
    "struct pair { int a; int b; };\n"
    "int hits;\n"
    "int sensor(int id) { hits++; return id * 100; }\n"
    "int fake(int id) { return id + 1; }\n"
    "struct pair pairOf(int a) { struct pair p; p.a = a; p.b = a; return p; }\n"
    "int reads(int id) { return sensor(id) + 1; }\n"
    "int readsPair(void) { struct pair p = pairOf(3); return p.a + p.b + 1; }\n"
    "int total;\n"
    "int main(void) { total = reads(1) + reads(2); return 0; }\n";

// Keeps an execution controller on the same connection as the system test, so that a test can
// place the CPU and check its status from a second side.
class SystemTestTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_exec = std::make_shared<CExecutionController>(m_connection);
    }

    CExecutionControllerSPtr m_exec;
};

// Follows one system test from offline through running and stopped back to offline. The counter is
// the witness: it must grow while the state is running and stand still after stop.
TEST_F(SystemTestTest, RunsFromWhereTheCPUStandsInSlicesWithRealTimeEvaluationUntilStopped)
{
    load(programWithMain(ENDLESS_MAIN));
    m_exec->runUntilFunction("spin", CExecutionController::TOUT_10s);
    CSystemTestController system(m_connection);
    EXPECT_EQ(state(DuvalinkTest::stateOffline), system.getStatus());
    EXPECT_TRUE(system.init());
    EXPECT_EQ(state(DuvalinkTest::stateSystemTest), system.getStatus());
    // Continuing from the begin stop point keeps what the test set there.
    system.modify("counter", "1000000000");
    system.run();
    EXPECT_EQ(state(DuvalinkTest::stateRunning), system.getStatus());

    // modify put 1000000000 into counter before the run. A first reading above it shows that the
    // value survived the start and that the loop has already added to it.
    long long previous = CTestCaseController::s2i64(system.evaluate("counter", REAL_TIME));
    EXPECT_GT(previous, 1000000000);
    for (int slice = 0; slice < 3; ++slice) {
        SCOPED_TRACE(slice);
        // Each status query is one more slice of simulated time.
        EXPECT_EQ(state(DuvalinkTest::stateRunning), system.getStatus());
        const long long now = CTestCaseController::s2i64(system.evaluate("counter", REAL_TIME));
        EXPECT_GT(now, previous);
        previous = now;
    }
    EXPECT_TRUE(m_exec->getCPUStatus().isRunning());

    system.stop();
    EXPECT_EQ(state(DuvalinkTest::stateStop), system.getStatus());
    EXPECT_TRUE(m_exec->getCPUStatus().isStopped());
    // On a running target the status query between the two readings would move the counter. Equal
    // texts before and after it show that nothing runs any more.
    const std::string stopped = system.evaluate("counter", REAL_TIME);
    EXPECT_EQ(state(DuvalinkTest::stateStop), system.getStatus());
    EXPECT_EQ(stopped, system.evaluate("counter", REAL_TIME));

    system.destroy();
    EXPECT_EQ(state(DuvalinkTest::stateOffline), system.getStatus());
    EXPECT_THROW(system.run(), IllegalStateException);
}

// Takes programs through a table of stop situations. A case sets up its breakpoints and stubs
// before init; the loop then notes the state at a stop, lets the case answer it and runs on until
// the program has ended. The stops and the final value of a global are compared.
TEST_F(SystemTestTest, EndsFaultsAndStopsAtBreakpointsAndStubs)
{
    struct Case {
        const char *m_pszName;
        std::string m_strProgram;
        // Before init: breakpoints and stubs; after each stop: the answer to it.
        std::function<void(CSystemTestController &)> m_prepare;
        std::function<void(CSystemTestController &, DWORD stop)> m_serve;
        std::vector<DWORD> m_stops;
        const char *m_pszResult;
    };
    DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
    const auto nothing = [](CSystemTestController &) {};
    const auto resume = [](CSystemTestController &, DWORD) {};
    // A breakpoint that belongs to no stub shows up as an unexpected stop. The same breakpoint on
    // a function with a custom-breakpoint stub is reported as a stub stop instead.
    const DWORD breakpoint = state(DuvalinkTest::stateUnexpectedStop);
    const DWORD stub = state(DuvalinkTest::stateStub);
    // The results tell which code answered the calls. The stub hands back sx + 10 at three stops,
    // and 33 is 30 plus arguments that add up to 3; handing back 1 three times gives 3. In the
    // stub program fake leads to (1 + 1) + 1 = 3 and (2 + 1) + 1 = 4, together 7, while an empty
    // replacement leaves (0 + 1) + (0 + 1) = 2.
    const Case cases[] = {
        {"end", PROGRAM, nothing, resume, {}, "5"},
        {"breakpoint on each call", PROGRAM,
         [&](CSystemTestController &) { debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, "square", 0); },
         resume, {breakpoint, breakpoint, breakpoint}, "5"},
        {"stub", PROGRAM,
         [](CSystemTestController &s) {
             CTestStubControllerSPtr created = s.createStub("square");
             created->createParameter(0, "sx");
             created->createReturnValue("sret");
         },
         [](CSystemTestController &s, DWORD) {
             EXPECT_EQ("square", s.getActiveStub()->getStubName());
             s.modify("sret", "sx + 10");
         },
         {stub, stub, stub}, "33"},
        {"custom-breakpoint stub without breakpoint", PROGRAM,
         [](CSystemTestController &s) { s.createStub(DuvalinkTest::sfeCustomBreakpoints, "square"); }, resume, {},
         "5"},
        {"custom-breakpoint stub with breakpoint", PROGRAM,
         [&](CSystemTestController &s) {
             // This flag leaves the breakpoints to the caller. Without the one set on the next
             // line the stub would not be met and the real square would run, as in the case
             // before.
             s.createStub(DuvalinkTest::sfeCustomBreakpoints, "square")->createReturnValue("sret");
             debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, "square", 0);
         },
         [](CSystemTestController &s, DWORD) { s.modify("sret", "1"); }, {stub, stub, stub}, "3"},
        {"user stub", STUB_PROGRAM, [](CSystemTestController &s) { s.createUserStub("sensor", "fake"); }, resume,
         {}, "7"},
        {"empty user stub", STUB_PROGRAM, [](CSystemTestController &s) { s.createUserStub("sensor", ""); }, resume,
         {}, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        load(c.m_strProgram);
        // Breakpoints are set on the shared connection and outlive a case, so they are cleared
        // before this case prepares its own.
        debug->SetBreakpoint(DuvalinkDebug::bAll | DuvalinkDebug::bClear, 0, 0, nullptr, 0);
        const bool isStubProgram = c.m_strProgram == STUB_PROGRAM;
        CSystemTestController system(m_connection);
        c.m_prepare(system);
        ASSERT_TRUE(system.init());
        std::vector<DWORD> stops;
        system.run();
        ASSERT_TRUE(system.waitUntilStopped(0, 1));
        // No case expects more than three stops. The bound of five makes a program that keeps
        // stopping fail in the comparison below instead of looping for ever.
        for (DWORD now = system.getStatus(); now != state(DuvalinkTest::stateEnded) && stops.size() < 5;
             now = system.getStatus()) {
            stops.push_back(now);
            // A stub's return value has to be set while the program stands in the stub, so the
            // answer comes before the next run.
            c.m_serve(system, now);
            system.run();
            ASSERT_TRUE(system.waitUntilStopped(0, 1));
        }
        EXPECT_EQ(c.m_stops, stops);
        EXPECT_EQ(c.m_pszResult, system.evaluate(isStubProgram ? "total" : "result"));
        if (isStubProgram) {
            // sensor counts a call in hits before it returns, so 0 proves that its own body did
            // not run.
            EXPECT_EQ("0", system.evaluate("hits"));
        }
        system.destroy();
    }
    debug->SetBreakpoint(DuvalinkDebug::bAll | DuvalinkDebug::bClear, 0, 0, nullptr, 0);

    load(programWithMain(FAULTING_MAIN));
    CSystemTestController faulting(m_connection);
    faulting.init();
    faulting.run();
    EXPECT_EQ(state(DuvalinkTest::stateException), faulting.getStatus());
    EXPECT_NE(std::string::npos, faulting.evaluate("velmora_test_exception").find("division by zero"));
    EXPECT_THROW(faulting.run(), IllegalStateException);
}

// Performs the three control operations once with success and once with an injected refusal. Both
// rounds go out for handle 0, and the recording keeps a refused operation as a comment, so that a
// replay does not repeat it.
TEST_F(SystemTestTest, ControlOperationsRecordAndFailWithHandleZero)
{
    load(programWithMain(ENDLESS_MAIN));
    record();
    {
        // The inner block ends the controller's life before the recording is read, because its
        // destruction adds lines that are expected too.
        CSystemTestController system(m_connection);
        EXPECT_TRUE(system.init());
        system.run();
        system.stop();
        struct Failure {
            const char *m_pszCode;
            std::function<void()> m_call;
            const char *m_pszMessage;
        };
        const Failure failures[] = {
            {"257", [&] { system.init(); }, "Method 'velm::CSystemTestController::init' failed!"},
            {"259", [&] { system.run(); }, "Method 'velm::CSystemTestController::run' failed!"},
            {"260", [&] { system.stop(); }, "Method 'velm::CSystemTestController::stop' failed!"},
        };
        for (const Failure &f : failures) {
            SCOPED_TRACE(f.m_pszCode);
            // The text is the beginning of a journal line. With code 257 it picks out the init
            // request and leaves run and stop alone.
            m_sim.failNext(std::string("DuvalinkTest::Control(") + f.m_pszCode, E_FAIL, "refused");
            IOException e = raised<IOException>(f.m_call);
            EXPECT_EQ(f.m_pszMessage, e.getDescription());
            EXPECT_EQ("refused", dataItem(e, "duvalinkError"));
            EXPECT_EQ("testCaseCtrl_forHandle_0", dataItem(e, "objId"));
            EXPECT_EQ("0", dataItem(e, "handle"));
        }
        // Stopping a system test that is not initialised is a refused transition.
        system.destroy();
        // This refusal comes from the state and is not injected, hence the other exception type.
        // The request still reaches the library, which is why 260 stands a third time in the sent
        // calls below.
        IllegalStateException refused = raised<IllegalStateException>([&] { system.stop(); });
        EXPECT_EQ("Method 'velm::CSystemTestController::stop' failed!", refused.getDescription());
    }
    const std::vector<std::string> expected = {
        "testCaseCtrl_forHandle_0 = velmora.connect.CTestCaseController(connectionMgr, 0)",
        "queltCtrl = velmora.connect.CSystemTestController(connectionMgr)",
        "queltCtrl.init();",
        "queltCtrl.run();",
        "queltCtrl.stop();",
        // The calls the IDE refused replay as no call.
        "# Refused when recorded: Method 'velm::CSystemTestController::init' failed!",
        "# queltCtrl.init();",
        "# Refused when recorded: Method 'velm::CSystemTestController::run' failed!",
        "# queltCtrl.run();",
        "# Refused when recorded: Method 'velm::CSystemTestController::stop' failed!",
        "# queltCtrl.stop();",
        "queltCtrl.destroy();",
        "# Refused when recorded: Method 'velm::CSystemTestController::stop' failed!",
        "# queltCtrl.stop();",
        "# Dtor: ~CQueltController",
        "# Dtor: ~CTestCaseController",
    };
    std::vector<std::string> lines = testsupport::withRefusalDescriptions(recorded(""));
    // Drops what was recorded ahead of the first expected line. If that line is missing, find
    // returns end, the vector becomes empty and the comparison fails.
    lines.erase(lines.begin(), std::find(lines.begin(), lines.end(), expected.front()));
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    EXPECT_EQ(expected, lines);
    // Three successful requests, three that were made to fail, and the stop after destroy. destroy
    // itself does not go through Control and is therefore not listed.
    const std::vector<std::string> sent = {"257, 0", "259, 0", "260, 0", "257, 0", "259, 0", "260, 0", "260, 0"};
    EXPECT_EQ(sent, calls("DuvalinkTest::Control"));
}

// Watches a wait on a program that does not end. The first argument is the time-out and the second
// the pause between two status reads, in milliseconds. If reads cost no time they would come at 0,
// 60 and 120 ms, and the third would find the 100 ms used up.
TEST_F(SystemTestTest, WaitGivesUpAfterItsTimeOutWithoutAFurtherSleep)
{
    load(programWithMain(ENDLESS_MAIN));
    CSystemTestController system(m_connection);
    system.init();
    system.run();
    const std::string read = "DuvalinkTest::GetStatus(";
    const std::string pause = WaitEvents::sleepOf(60);
    std::vector<std::string> events;
    const auto start = std::chrono::steady_clock::now();
    {
        WaitEvents waiting(m_sim, {read});
        EXPECT_FALSE(system.waitUntilStopped(100, 60));
        events = waiting.take();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Reads with one sleep between two, and the time-out seen by a read ends
    // the wait at once; how many reads fit in the time-out is the machine's.
    EXPECT_NE(0u, WaitEvents::pollsOf(events, read, pause)) << ::testing::PrintToString(events);
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
    // Giving up ends the wait and not the test, so the program goes on until stop is called.
    EXPECT_EQ(state(DuvalinkTest::stateRunning), system.getStatus());

    // Forgets the reads of the first wait, so that the count below covers the second one alone.
    m_sim.clearJournal();
    // Long enough for two reads even when each read's slice runs slowly.
    EXPECT_FALSE(system.waitUntilStopped(1000, 50));
    EXPECT_GE(calls("DuvalinkTest::GetStatus").size(), 2u);
    system.stop();
    EXPECT_TRUE(system.waitUntilStopped(25, 5));
    system.destroy();
}

class UserStubTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(STUB_PROGRAM);
    }

    // Runs the function under test with the user stubs to its end.
    std::string runWith(const char *function, const std::vector<std::pair<std::string, std::string>> &userStubs)
    {
        CTestCaseController ctrl(m_connection, function, "ret");
        if (std::string(function) == "reads") {
            ctrl.createParameter(0, "id", "5");
        }
        // The stubs are created in the order of the vector, which matters when a function is
        // listed twice: the later replacement wins.
        for (const auto &userStub : userStubs) {
            ctrl.createUserStub(userStub.first, userStub.second);
        }
        ctrl.init();
        ctrl.run();
        EXPECT_TRUE(ctrl.waitUntilStopped(0, 1));
        EXPECT_EQ(state(DuvalinkTest::stateEnded), ctrl.getStatus());
        const std::string result = ctrl.evaluate("ret");
        ctrl.destroy();
        return result;
    }
};

// Compares what the caller computes with and without a replacement. For reads(5) the real sensor
// gives 5 * 100 + 1 = 501, fake gives (5 + 1) + 1 = 7 and an empty replacement 0 + 1 = 1.
// readsPair would give 3 + 3 + 1 = 7 with the real function.
TEST_F(UserStubTest, EveryCallGoesToTheReplacementOrReturnsZero)
{
    struct Case {
        const char *m_pszName;
        const char *m_pszFunction;
        std::vector<std::pair<std::string, std::string>> m_userStubs;
        const char *m_pszResult;
    };
    const Case cases[] = {
        {"none", "reads", {}, "501"},
        {"replacement", "reads", {{"sensor", "fake"}}, "7"},
        {"empty", "reads", {{"sensor", ""}}, "1"},
        {"the later of two", "reads", {{"sensor", "fake"}, {"sensor", ""}}, "1"},
        {"empty with a struct result", "readsPair", {{"pairOf", ""}}, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_pszResult, runWith(c.m_pszFunction, c.m_userStubs));
    }
    // The program is loaded once for the whole table, so hits adds up over the cases. 1 means that
    // sensor's body ran in the case without stubs and nowhere else.
    EXPECT_EQ(1u, global("hits"));
}

// A real-time stub answers without a stop: the first status after run is already the end. The call
// gives 0, so reads yields 0 + 1 = 1, and sensor's counter stays at 0.
TEST_F(UserStubTest, RealTimeStubReturnsAtOnceWithZero)
{
    CTestCaseController ctrl(m_connection, "reads", "ret");
    ctrl.createParameter(0, "id", "5");
    // The cast to a reference throws std::bad_cast for a client of another type, where a pointer
    // cast would give null and fail later.
    DuvalinkTest *test = dynamic_cast<CDuvalinkClientBeta &>(*m_connection->getClient()).getDuvalinkTest();
    DWORD handle = 0;
    ASSERT_EQ(S_OK, test->CreateRealtimeStub(&handle, "sensor"));
    EXPECT_NE(0u, handle);
    ctrl.init();
    ctrl.run();
    EXPECT_EQ(state(DuvalinkTest::stateEnded), ctrl.getStatus());
    EXPECT_EQ("1", ctrl.evaluate("ret"));
    EXPECT_EQ(0u, global("hits"));
    EXPECT_NE(S_OK, test->CreateRealtimeStub(&handle, "nope"));
}

// Either name can be the missing one, the function or its replacement. The description stays
// general, and the library's text says which of them was not found.
TEST_F(UserStubTest, UnknownFunctionIsRefusedWithItsName)
{
    CTestCaseController ctrl(m_connection, "reads", "ret");
    struct Case {
        const char *m_pszFunction;
        const char *m_pszReplacement;
        const char *m_pszError;
    };
    const Case cases[] = {
        {"nope", "fake", "Function 'nope' not found."},
        {"sensor", "gone", "Function 'gone' not found."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszError);
        IOException e = raised<IOException>([&] { ctrl.createUserStub(c.m_pszFunction, c.m_pszReplacement); });
        EXPECT_EQ("User stub creation failed!", e.getDescription());
        EXPECT_EQ(c.m_pszError, dataItem(e, "duvalinkError"));
    }
}

// The breakpoint's line runs once per loop pass; sumTo's loop calls square.
const char STEP_PROGRAM[] =
    "int square(int x)\n"               //  1
    "{\n"                               //  2
    "    return x * x;\n"               //  3
    "}\n"                               //  4
    "int sumTo(int n)\n"                //  5
    "{\n"                               //  6
    "    int s = 0;\n"                  //  7
    "    int i;\n"                      //  8
    "    for (i = 0; i < n; i++) {\n"   //  9
    "        s = s + square(i + 2);\n"  // 10
    "    }\n"                           // 11
    "    return s;\n"                   // 12
    "}\n"                               // 13
    "int main(void) { return sumTo(2); }\n";

class StepFromStopTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(STEP_PROGRAM);
        m_exec = std::make_shared<CExecutionController>(m_connection);
        DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
        // A fatal failure here makes the framework skip the test body, which relies on this
        // breakpoint for its first stop.
        ASSERT_EQ(S_OK, debug->SetBreakpoint(DuvalinkDebug::bSource, 0, 0, PROGRAM_NAME, 10));
    }

    CExecutionControllerSPtr m_exec;
};

// With n = 3 the loop meets the breakpoint with i at 0, 1 and 2 and sums 4 + 9 + 16 = 29. After
// stepping away from the first stop, running on has to lead to the second pass and not back to the
// first.
TEST_F(StepFromStopTest, StepsFromABreakpointThenResumesWithoutHittingItAgainAtOnce)
{
    CTestCaseController ctrl(m_connection, "sumTo", "ret");
    ctrl.createParameter(0, "n", "3");
    ctrl.init();
    ctrl.run();
    ASSERT_EQ(state(DuvalinkTest::stateUnexpectedStop), ctrl.getStatus());
    EXPECT_EQ(lineAddress(10), pc());
    EXPECT_EQ("0", ctrl.evaluate("i"));

    // The steps go through the execution controller, yet the test case goes on reporting its
    // unexpected stop and can be resumed from the new place.
    m_exec->stepOverHigh();
    EXPECT_NE(lineAddress(10), pc());
    EXPECT_EQ(state(DuvalinkTest::stateUnexpectedStop), ctrl.getStatus());
    m_exec->stepInst();

    ctrl.run();
    ASSERT_EQ(state(DuvalinkTest::stateUnexpectedStop), ctrl.getStatus());
    EXPECT_EQ(lineAddress(10), pc());
    EXPECT_EQ("1", ctrl.evaluate("i"));
    // The first run reaches the pass with i = 2, the second leaves the loop and ends the function.
    ctrl.run();
    ctrl.run();
    EXPECT_EQ(state(DuvalinkTest::stateEnded), ctrl.getStatus());
    EXPECT_EQ("29", ctrl.evaluate("ret"));
    ctrl.destroy();
}

// A step can bring the CPU to the very instruction where a stub takes effect. Running on from
// there must still trigger the stub and not slip into the real function. n = 1 leaves a single
// call, square(2).
TEST_F(StepFromStopTest, StepIntoAStubbedFunctionMeetsTheStubWhenResumed)
{
    for (bool isUserStub : {false, true}) {
        SCOPED_TRACE(isUserStub ? "user stub" : "stub");
        CTestCaseController ctrl(m_connection, "sumTo", "ret");
        ctrl.createParameter(0, "n", "1");
        if (isUserStub) {
            ctrl.createUserStub("square", "");
        } else {
            ctrl.createStub("square")->createReturnValue("sret");
        }
        ctrl.init();
        ctrl.run();
        ASSERT_EQ(state(DuvalinkTest::stateUnexpectedStop), ctrl.getStatus());
        // Into square: the step stops on its first instruction, where the stub is.
        m_exec->stepHigh();
        EXPECT_EQ(addressOf("square"), pc());
        ctrl.run();
        // The plain stub stops the run and waits for its return value, while the user stub has
        // replied with zero and lets the function end.
        if (!isUserStub) {
            ASSERT_EQ(state(DuvalinkTest::stateStub), ctrl.getStatus());
            EXPECT_EQ("square", ctrl.getActiveStub()->getStubName());
            ctrl.modify("sret", "7");
            ctrl.run();
        }
        EXPECT_EQ(state(DuvalinkTest::stateEnded), ctrl.getStatus());
        // The real square would give 4.
        EXPECT_EQ(isUserStub ? "0" : "7", ctrl.evaluate("ret"));
        ctrl.destroy();
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
