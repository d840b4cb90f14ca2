#include "core/cinterruptcheck.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/iexception.h"

namespace velm {
namespace {

// The installed check answers true from its answersTrueAt-th call on
// (never while it is 0).
int checkCalls = 0;
int answersTrueAt = 0;

bool countingCheck()
{
    ++checkCalls;
    return answersTrueAt > 0 && checkCalls >= answersTrueAt;
}

class InterruptCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        checkCalls = 0;
        answersTrueAt = 0;
    }
    void TearDown() override { CInterruptCheck::install(nullptr); }

    // How long sleepMs took, in milliseconds; "thrown" tells whether it threw
    // InterruptedException with the check's message.
    long long timedSleep(DWORD milliseconds, bool &thrown)
    {
        thrown = false;
        const auto start = std::chrono::steady_clock::now();
        try {
            CInterruptCheck::sleepMs(milliseconds);
        } catch (const InterruptedException &e) {
            thrown = true;
            EXPECT_EQ(std::string("Interrupted by the user."), e.getDescription());
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    }
};

TEST_F(InterruptCheckTest, ThrowsOnceTheCheckAsks)
{
    CInterruptCheck::install(countingCheck);
    answersTrueAt = 3;
    CInterruptCheck::throwIfInterrupted();
    CInterruptCheck::throwIfInterrupted();
    try {
        CInterruptCheck::throwIfInterrupted();
        FAIL() << "no exception";
    } catch (const InterruptedException &e) {
        EXPECT_EQ(std::string(CInterruptCheck::MSG_INTERRUPTED), e.getDescription());
        EXPECT_EQ(std::string("Interrupted by the user."), e.getDescription());
    }
    EXPECT_EQ(3, checkCalls);
}

TEST_F(InterruptCheckTest, SleepEndsEarlyWhenInterrupted)
{
    CInterruptCheck::install(countingCheck);
    answersTrueAt = 4;
    bool thrown = false;
    const long long elapsed = timedSleep(10000, thrown);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(4, checkCalls);
    // Three slices of 20 ms before the fourth check.
    EXPECT_GE(elapsed, 55);
    // Far below the 10 s asked for, with room for a loaded machine.
    EXPECT_LT(elapsed, 5000);
}

TEST_F(InterruptCheckTest, SleepLastsItsTimeWhileNothingAsks)
{
    struct Case {
        const char *name;
        CInterruptCheck::Check check;
        int checks;
    };
    // The check runs before each of the four slices (20, 20, 20, 10 ms) and
    // after the last.
    const Case cases[] = {{"no check", nullptr, 0}, {"a check that never asks", countingCheck, 5}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        CInterruptCheck::install(each.check);
        checkCalls = 0;
        bool thrown = true;
        const long long elapsed = timedSleep(70, thrown);
        EXPECT_FALSE(thrown);
        EXPECT_GE(elapsed, 70);
        EXPECT_EQ(each.checks, checkCalls);
        EXPECT_NO_THROW(CInterruptCheck::throwIfInterrupted());
    }
}

TEST_F(InterruptCheckTest, InstallingNullRemovesTheCheck)
{
    CInterruptCheck::install(countingCheck);
    answersTrueAt = 1;
    EXPECT_THROW(CInterruptCheck::throwIfInterrupted(), InterruptedException);
    CInterruptCheck::install(nullptr);
    const int callsBefore = checkCalls;
    CInterruptCheck::throwIfInterrupted();
    bool thrown = true;
    timedSleep(30, thrown);
    EXPECT_FALSE(thrown);
    EXPECT_EQ(callsBefore, checkCalls);
}


// The program's part in the waits, noted: each let-go with its kind, each
// take-back with the token that its let-go gave.
std::vector<std::string> waitEvents;
intptr_t tokensGiven = 0;

void *noteLetGo(CInterruptCheck::EWaitKind kind)
{
    waitEvents.push_back(kind == CInterruptCheck::E_WAIT_APART          ? "let go"
                         : kind == CInterruptCheck::E_WAIT_A_MOMENT     ? "let go for a moment"
                                                                        : "let go in the library");
    return reinterpret_cast<void *>(++tokensGiven);
}

void noteTakeBack(void *token)
{
    waitEvents.push_back("take back " + std::to_string(reinterpret_cast<intptr_t>(token)));
}

const CInterruptCheck::SWaitHooks NOTING_HOOKS = {noteLetGo, noteTakeBack};

// A check that waits itself the first time (a handler of the program that
// sleeps), or that removes the hooks.
bool checkThatSleeps()
{
    ++checkCalls;
    if (checkCalls == 1) {
        CInterruptCheck::sleepMs(1);
    }
    return false;
}

// A check that notes when it runs among the hooks' events.
bool noteCheck()
{
    waitEvents.push_back("check");
    return false;
}

bool checkThatRemovesTheHooks()
{
    CInterruptCheck::installWaitHooks(nullptr);
    return false;
}

// Every wait of the door lets go through the program's hooks for its whole
// time, with its kind, and takes back what it gave up, also when it ends by
// Ctrl-C, when a check inside waits in turn, and when the hooks are removed
// meanwhile; without hooks nothing is let go.
TEST_F(InterruptCheckTest, EachWaitTakesBackWhatTheHooksGaveUp)
{
    struct SCase {
        const char *name;
        CInterruptCheck::Check check;
        std::function<void()> wait;
        std::vector<std::string> events;
    };
    const SCase cases[] = {
        {"sleepMs", nullptr, [] { CInterruptCheck::sleepMs(30); }, {"let go", "take back 1"}},
        {"giveWay", nullptr, [] { CInterruptCheck::giveWay(); }, {"let go for a moment", "take back 1"}},
        // A moment's check comes once the program took back what it gave up;
        // a sleep's checks while it is given up.
        {"giveWay with a check", noteCheck, [] { CInterruptCheck::giveWay(); },
         {"let go for a moment", "take back 1", "check"}},
        {"sleepMs with a check", noteCheck, [] { CInterruptCheck::sleepMs(30); },
         {"let go", "check", "check", "check", "take back 1"}},
        {"callThatWaits", nullptr, [] { CInterruptCheck::callThatWaits([] { return 0; }); },
         {"let go for a moment", "take back 1", "let go in the library", "take back 2", "let go for a moment",
          "take back 3"}},
        {"CWaiting", nullptr, [] { const CInterruptCheck::CWaiting waiting(CInterruptCheck::E_WAIT_APART); },
         {"let go", "take back 1"}},
        {"a sleep ended by Ctrl-C", countingCheck,
         [] {
             answersTrueAt = 2;
             EXPECT_THROW(CInterruptCheck::sleepMs(10000), InterruptedException);
         },
         {"let go", "take back 1"}},
        {"a sleep whose check sleeps", checkThatSleeps, [] { CInterruptCheck::sleepMs(30); },
         {"let go", "let go", "take back 2", "take back 1"}},
        {"a sleep whose check removes the hooks", checkThatRemovesTheHooks, [] { CInterruptCheck::sleepMs(30); },
         {"let go", "take back 1"}},
    };
    for (const SCase &c : cases) {
        for (bool isHooked : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (isHooked ? "" : ", without hooks"));
            waitEvents.clear();
            tokensGiven = 0;
            checkCalls = 0;
            answersTrueAt = 0;
            CInterruptCheck::install(c.check);
            CInterruptCheck::installWaitHooks(isHooked ? &NOTING_HOOKS : nullptr);
            c.wait();
            CInterruptCheck::installWaitHooks(nullptr);
            CInterruptCheck::install(nullptr);
            // Without hooks only the checks are left.
            std::vector<std::string> expected;
            for (const std::string &event : c.events) {
                if (isHooked || event == "check") {
                    expected.push_back(event);
                }
            }
            EXPECT_EQ(expected, waitEvents);
        }
    }
}

// The program's own SIGINT handler and a check that asks for every SIGINT
// it has seen, as the Python binding's check does; the library's wait is
// played by the calls below, which raise SIGINT as the wait raises the one
// it took once more before it returns.
volatile std::sig_atomic_t sigintsSeen = 0;
int sigintsChecked = 0;

extern "C" void countSigint(int)
{
    sigintsSeen = sigintsSeen + 1;
}

bool sigintCheck()
{
    ++checkCalls;
    const bool isNew = sigintsSeen > sigintsChecked;
    sigintsChecked = sigintsSeen;
    return isNew;
}

bool isSigintBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) == 1;
}

class CallThatWaitsTest : public InterruptCheckTest {
protected:
    void SetUp() override
    {
        InterruptCheckTest::SetUp();
        sigintsSeen = 0;
        sigintsChecked = 0;
        struct sigaction counting = {};
        counting.sa_handler = countSigint;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGINT, &counting, &m_saved);
        // As a program that sets SIGINT's handler itself tells the system.
        CInterruptCheck::watchSigint();
        CInterruptCheck::install(sigintCheck);
    }
    void TearDown() override
    {
        sigaction(SIGINT, &m_saved, nullptr);
        InterruptCheckTest::TearDown();
    }

    struct sigaction m_saved = {};
};

// Nothing touches the mask until a SIGINT comes; the one that comes is held
// back in the calling thread, as the library's wait lets it through.
TEST_F(CallThatWaitsTest, HoldsSigintBackDuringTheCallAndThrowsForItAfter)
{
    int calls = 0;
    bool wasBlocked = true;
    bool isHeld = false;
    std::sig_atomic_t seenInside = -1;
    try {
        CInterruptCheck::callThatWaits([&] {
            ++calls;
            wasBlocked = isSigintBlocked();
            raise(SIGINT);
            isHeld = isSigintBlocked();
            seenInside = sigintsSeen;
            return 7;
        });
        ADD_FAILURE() << "no exception";
    } catch (const InterruptedException &e) {
        EXPECT_EQ(std::string("Interrupted by the user."), e.getDescription());
    }
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(wasBlocked);
    EXPECT_TRUE(isHeld);
    EXPECT_EQ(0, seenInside);
    // Once after the call, in the check before it throws.
    EXPECT_EQ(1, sigintsSeen);
    EXPECT_EQ(2, checkCalls);
    EXPECT_FALSE(isSigintBlocked());
}

TEST_F(CallThatWaitsTest, WithoutSigintTheCallsResultComesBack)
{
    EXPECT_EQ(7, CInterruptCheck::callThatWaits([] { return 7; }));
    EXPECT_EQ(2, checkCalls);
    EXPECT_FALSE(isSigintBlocked());
}

TEST_F(CallThatWaitsTest, AnInterruptBeforeTheCallEndsItBeforeItBegins)
{
    int calls = 0;
    sigintsSeen = 1;
    EXPECT_THROW(CInterruptCheck::callThatWaits([&] { return ++calls; }), InterruptedException);
    EXPECT_EQ(0, calls);
    EXPECT_FALSE(isSigintBlocked());
}

// Python's handlers run inside the checks and may make calls that wait by
// polling: their checks must feel a SIGINT that is held back.
TEST_F(CallThatWaitsTest, ACheckInsideTheCallFeelsAHeldSigint)
{
    bool isThrownInside = false;
    int result = CInterruptCheck::callThatWaits([&] {
        raise(SIGINT);
        try {
            CInterruptCheck::throwIfInterrupted();
        } catch (const InterruptedException &) {
            isThrownInside = true;
        }
        return 1;
    });
    EXPECT_EQ(1, result);
    EXPECT_TRUE(isThrownInside);
    EXPECT_EQ(1, sigintsSeen);
    EXPECT_FALSE(isSigintBlocked());
}

TEST_F(CallThatWaitsTest, SigintThatTheThreadBlockedItselfStaysBlocked)
{
    sigset_t sigint;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sigint, nullptr);
    const int result = CInterruptCheck::callThatWaits([] {
        raise(SIGINT);
        CInterruptCheck::throwIfInterrupted();
        return 1;
    });
    EXPECT_EQ(1, result);
    EXPECT_TRUE(isSigintBlocked());
    EXPECT_EQ(0, sigintsSeen);
    pthread_sigmask(SIG_UNBLOCK, &sigint, nullptr);
    EXPECT_EQ(1, sigintsSeen);
}

// Whichever thread the kernel gives the SIGINT to while the caller is on
// its way into the library's wait, it is held back in the caller, where the
// library's wait lets it through, and reaches the program's handler only
// after the call.
TEST_F(CallThatWaitsTest, ASigintToAnyThreadIsHeldInTheCallingThread)
{
    struct Case {
        const char *name;
        std::function<void()> deliver;
    };
    const Case cases[] = {
        {"the calling thread", [] { raise(SIGINT); }},
        // raise() in a thread of its own goes to that thread.
        {"another thread", [] { std::thread([] { raise(SIGINT); }).join(); }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        sigintsSeen = 0;
        sigintsChecked = 0;
        bool isHeld = false;
        std::sig_atomic_t seenInside = -1;
        EXPECT_THROW(CInterruptCheck::callThatWaits([&] {
                         each.deliver();
                         isHeld = isSigintBlocked();
                         seenInside = sigintsSeen;
                         return 1;
                     }),
                     InterruptedException);
        EXPECT_TRUE(isHeld);
        EXPECT_EQ(0, seenInside);
        EXPECT_EQ(1, sigintsSeen);
        EXPECT_FALSE(isSigintBlocked());
    }
}

TEST_F(CallThatWaitsTest, AnIgnoredSigintStaysIgnored)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, nullptr);
    CInterruptCheck::watchSigint();
    EXPECT_EQ(1, CInterruptCheck::callThatWaits([] {
        raise(SIGINT);
        return 1;
    }));
    struct sigaction after = {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_TRUE((after.sa_flags & SA_SIGINFO) == 0 && after.sa_handler == SIG_IGN);
    EXPECT_FALSE(isSigintBlocked());
}

// The system's handler stands in for the default disposition as well: the
// SIGINT ends the process once the call let it through.
TEST(CallThatWaitsDeathTest, UnderTheDefaultDispositionSigintEndsTheProcess)
{
    EXPECT_EXIT(
        {
            signal(SIGINT, SIG_DFL);
            CInterruptCheck::watchSigint();
            CInterruptCheck::callThatWaits([] {
                raise(SIGINT);
                return 1;
            });
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// The program sets its SIGINT handler again between two calls, which takes
// the system's handler out. The next wait puts it back, so that it holds a
// SIGINT just before the library's wait: after any call began, or, where the
// program tells when it sets the handler, only once it told so.
TEST_F(CallThatWaitsTest, AWaitPutsTheHandlerBackAfterTheProgramMaySetIt)
{
    struct Case {
        const char *name;
        bool isTold;
        bool isSetTold;
        bool isHeld;
    };
    const Case cases[] = {
        {"a program that does not tell", false, false, true},
        {"a program that tells, and told", true, true, true},
        {"a program that tells, and did not set it", true, false, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        CInterruptCheck::tellSigintSettings(each.isTold);
        // The look that anything before asked for is made here.
        EXPECT_EQ(1, CInterruptCheck::callThatWaits([] { return 1; }));
        struct sigaction counting = {};
        counting.sa_handler = countSigint;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGINT, &counting, nullptr);
        if (each.isSetTold) {
            CInterruptCheck::sigintMayBeSet();
        }
        sigintsSeen = 0;
        sigintsChecked = 0;
        bool isHeld = false;
        std::sig_atomic_t seenInside = -1;
        {
            const CInterruptCheck::CallScope call;
            call.begin();
            EXPECT_THROW(CInterruptCheck::callThatWaits([&] {
                             raise(SIGINT);
                             isHeld = isSigintBlocked();
                             seenInside = sigintsSeen;
                             return 1;
                         }),
                         InterruptedException);
        }
        EXPECT_EQ(each.isHeld, isHeld);
        EXPECT_EQ(each.isHeld ? 0 : 1, seenInside);
        EXPECT_EQ(1, sigintsSeen);
        EXPECT_FALSE(isSigintBlocked());
    }
    CInterruptCheck::tellSigintSettings(false);
}

// A thread on which the program runs no signal handlers (Python's other
// threads) learns of a SIGINT through its calls' scopes: once per call, of
// one that came from the moment the call was made (while it waited to get
// in, too), and never of one that came while the thread was between calls,
// which the program's handler took.
TEST_F(CallThatWaitsTest, ACallOnAnotherThreadTakesTheSigintsOfItsOwnTime)
{
    raise(SIGINT);
    bool isFirstThread = true;
    bool outside = true;
    bool firstCall = true;
    bool inTheCall = false;
    bool again = true;
    bool afterCleanUp = true;
    bool betweenCalls = true;
    bool beforeItGotIn = false;
    std::thread([&] {
        isFirstThread = CInterruptCheck::isOnTheFirstThread();
        outside = CInterruptCheck::takeSigintOfCall();
        {
            const CInterruptCheck::CallScope call;
            call.begin();
            firstCall = CInterruptCheck::takeSigintOfCall();
            raise(SIGINT);
            {
                const CInterruptCheck::CallScope nested;
                nested.begin();
                inTheCall = CInterruptCheck::takeSigintOfCall();
            }
            // While it cleans up.
            raise(SIGINT);
            again = CInterruptCheck::takeSigintOfCall();
        }
        {
            const CInterruptCheck::CallScope call;
            call.begin();
            afterCleanUp = CInterruptCheck::takeSigintOfCall();
        }
        // Between calls: the program's handler takes it.
        raise(SIGINT);
        {
            const CInterruptCheck::CallScope call;
            call.begin();
            betweenCalls = CInterruptCheck::takeSigintOfCall();
        }
        const CInterruptCheck::CallScope call;
        // While the call waits to get in.
        raise(SIGINT);
        call.begin();
        beforeItGotIn = CInterruptCheck::takeSigintOfCall();
    }).join();
    EXPECT_TRUE(CInterruptCheck::isOnTheFirstThread());
    EXPECT_FALSE(isFirstThread);
    EXPECT_FALSE(outside);
    EXPECT_FALSE(firstCall);
    EXPECT_TRUE(inTheCall);
    EXPECT_FALSE(again);
    EXPECT_FALSE(afterCleanUp);
    EXPECT_FALSE(betweenCalls);
    EXPECT_TRUE(beforeItGotIn);
    // The program's handler got every one.
    EXPECT_EQ(5, sigintsSeen);
}

}  // namespace
}  // namespace velm
