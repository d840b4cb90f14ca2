// SIGINT during a synchronous wait for the stop is the user's Stop button:
// the CPU stops, the wait answers S_OK, and the program's own SIGINT handler
// is back and gets the signal.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "duvalink.h"
#include "interruptsender.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace interruptedwait_test {
namespace {

const char PROGRAM[] =
    "int level;\n"
    "int main(void) { while (1) { level++; } return 0; }\n";

const DWORD WAIT = DuvalinkDebug::rWaitForStop;
const BYTE STATE_MASK = 0x07;
const BYTE STATE_STOPPED = 1;
const BYTE REASON_MASK = 0x70;
const BYTE REASON_EXPLICIT = 0x10;

// The signal comes a little after the wait started; the wait must end well
// within this after it (the margin is for sanitizer builds and loaded
// machines; a wait that missed the signal runs far longer).
const auto SIGNAL_AFTER = std::chrono::milliseconds(100);
const long ENDS_WITHIN_MS = 10000;
// A wait that does not feel the signal never ends on its own: the process is
// ended instead of hanging the test run.
const auto STUCK_AFTER = std::chrono::seconds(30);

volatile sig_atomic_t handlerCalls = 0;

extern "C" void countInterrupt(int)
{
    handlerCalls = handlerCalls + 1;
}

// The C library fills only the signals the kernel knows of in a mask it
// reads, so the masks compare signal by signal.
bool isSameAction(const struct sigaction &a, const struct sigaction &b)
{
    bool isSame = a.sa_handler == b.sa_handler && a.sa_flags == b.sa_flags;
    for (int number = 1; number <= SIGRTMAX; ++number) {
        isSame = isSame && sigismember(&a.sa_mask, number) == sigismember(&b.sa_mask, number);
    }
    return isSame;
}

struct sigaction currentAction()
{
    struct sigaction action = {};
    sigaction(SIGINT, nullptr, &action);
    return action;
}

class InterruptedWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance("/work/ws/interrupt.xjrf").processId;
        ASSERT_EQ("", m_sim.loadProgram(m_pid, "prog.c", PROGRAM));
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        ASSERT_NE(nullptr, m_debug);
        // The program's own handler, with a mask, so that its whole
        // disposition is compared after the waits.
        struct sigaction counting = {};
        counting.sa_handler = countInterrupt;
        sigemptyset(&counting.sa_mask);
        sigaddset(&counting.sa_mask, SIGTERM);
        sigaction(SIGINT, &counting, &m_saved);
        handlerCalls = 0;
    }
    void TearDown() override
    {
        sigaction(SIGINT, &m_saved, nullptr);
        if (m_debug != nullptr) {
            m_debug->Release();
        }
    }

    SCPUStatus status()
    {
        SCPUStatus status = {};
        EXPECT_EQ(S_OK, m_debug->GetStatus(DuvalinkDebug::sWantStopReason, &status));
        return status;
    }

    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkDebug *m_debug = nullptr;
    struct sigaction m_saved = {};
};

TEST_F(InterruptedWaitTest, SigintStopsTheCpuAndReachesTheProgramsHandler)
{
    struct Case {
        const char *name;
        DWORD flags;
    };
    const Case cases[] = {
        {"run, infinite wait", DuvalinkDebug::rRun | WAIT | DuvalinkDebug::rWaitTimeoutInf},
        {"reset and run, 100 s", DuvalinkDebug::rResetAndRun | WAIT | DuvalinkDebug::rWaitTimeout100s},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rReset, 0, 0));
        const struct sigaction before = currentAction();
        handlerCalls = 0;
        HRESULT result = E_FAIL;
        long elapsedMs = 0;
        {
            InterruptSender sender("interruptedwait_test: the wait", SIGNAL_AFTER, STUCK_AFTER);
            result = m_debug->RunControl(each.flags, 0, 0);
            elapsedMs = sender.done();
        }
        EXPECT_EQ(S_OK, result) << m_root.lastMessage();
        EXPECT_GE(elapsedMs, 0);
        EXPECT_LT(elapsedMs, ENDS_WITHIN_MS);
        EXPECT_EQ(1, handlerCalls);
        EXPECT_TRUE(isSameAction(before, currentAction()));
        const SCPUStatus stopped = status();
        EXPECT_EQ(STATE_STOPPED, stopped.m_byStatus & STATE_MASK);
        EXPECT_EQ(REASON_EXPLICIT, stopped.m_byStatus & REASON_MASK);
    }
}

TEST_F(InterruptedWaitTest, WithoutSigintTheHandlerStaysAndTheWaitTimesOut)
{
    // A simulated second passes in a few thousand instructions.
    m_sim.setClock(m_pid, 10000);
    const struct sigaction before = currentAction();
    EXPECT_EQ(DUVALINK_E_TIMEOUT, m_debug->RunControl(DuvalinkDebug::rRun | WAIT | DuvalinkDebug::rWaitTimeout1s, 0, 0));
    EXPECT_TRUE(isSameAction(before, currentAction()));
    EXPECT_EQ(0, handlerCalls);
    EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStop, 0, 0));
}

// A caller holds SIGINT back until the wait has its handler: one that came
// meanwhile stops the CPU at once, and is raised again behind the caller's
// mask, which the caller gets back as it was.
TEST_F(InterruptedWaitTest, ASigintHeldBackByTheCallerStopsTheWait)
{
    // A wait that missed the signal ends by its time-out, a simulated second.
    m_sim.setClock(m_pid, 10000);
    sigset_t sigint;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &sigint, &before);
    raise(SIGINT);
    const HRESULT result = m_debug->RunControl(DuvalinkDebug::rRun | WAIT | DuvalinkDebug::rWaitTimeout1s, 0, 0);
    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    const sig_atomic_t callsWhileHeld = handlerCalls;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(S_OK, result) << m_root.lastMessage();
    EXPECT_EQ(1, sigismember(&after, SIGINT));
    EXPECT_EQ(0, callsWhileHeld);
    EXPECT_EQ(1, handlerCalls);
    const SCPUStatus stopped = status();
    EXPECT_EQ(STATE_STOPPED, stopped.m_byStatus & STATE_MASK);
    EXPECT_EQ(REASON_EXPLICIT, stopped.m_byStatus & REASON_MASK);
}

TEST_F(InterruptedWaitTest, AnIgnoredSigintStaysIgnored)
{
    signal(SIGINT, SIG_IGN);
    HRESULT result = E_FAIL;
    long elapsedMs = 0;
    {
        // A simulated second takes longer than that.
        InterruptSender sender("interruptedwait_test: the wait", std::chrono::milliseconds(20), STUCK_AFTER);
        result = m_debug->RunControl(DuvalinkDebug::rRun | WAIT | DuvalinkDebug::rWaitTimeout1s, 0, 0);
        elapsedMs = sender.done();
    }
    EXPECT_EQ(DUVALINK_E_TIMEOUT, result);
    // The signal came during the wait.
    EXPECT_GE(elapsedMs, 0);
    EXPECT_EQ(SIG_IGN, currentAction().sa_handler);
    EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStop, 0, 0));
}

}  // namespace
}  // namespace interruptedwait_test
}  // namespace test
}  // namespace velm
