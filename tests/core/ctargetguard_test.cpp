// Who may change the target while a run holds the guard: the run itself, on
// the thread that began it and outside the checks for Ctrl-C (in which a
// script's signal handler runs), and calls the owner makes as its own from
// elsewhere; every other caller is refused with the operation and the
// running call named.
#include "core/ctargetguard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/exceptioncheck.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"

namespace velm {
namespace {

using testsupport::dataItem;

const char RUNNING_CALL[] = "void velm::CTestCase::runTest(velm::CTestSpecificationSPtr&, velm::StrVector&)";
const char OPERATION[] = "DuvalinkDebug::RunControl(rReset)";

std::function<void()> s_inCheck;

bool runningCheck()
{
    s_inCheck();
    return false;
}

// Runs call inside a check for Ctrl-C on this thread, as a signal handler
// runs inside a wait.
void insideACheck(const std::function<void()> &call)
{
    s_inCheck = call;
    CInterruptCheck::install(&runningCheck);
    CInterruptCheck::throwIfInterrupted();
    CInterruptCheck::install(nullptr);
    s_inCheck = nullptr;
}

void onAnotherThread(const std::function<void()> &call)
{
    std::thread(call).join();
}

// The refusal's text and data items, or "passed".
std::string outcome(const std::function<void()> &call)
{
    try {
        call();
        return "passed";
    } catch (const IllegalStateException &e) {
        return e.getDescription() + " | " + dataItem(e, "operation") + " | " + dataItem(e, "runningCall");
    }
}

const std::string REFUSED =
    std::string(CTargetGuard::MSG_TEST_RUNNING) + " | " + OPERATION + " | velm::CTestCase::runTest";

TEST(TargetGuardTest, only_the_run_itself_changes_the_target_while_it_holds_the_guard)
{
    CTargetGuard guard;
    int owner = 0;
    int otherOwner = 0;
    auto change = [&] { return outcome([&] { guard.requireChangeAllowed(OPERATION); }); };
    struct Case {
        const char *caller;
        std::function<std::string()> call;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the run's thread", change, "passed"},
        {"another thread",
         [&] {
             std::string answer;
             onAnotherThread([&] { answer = change(); });
             return answer;
         },
         REFUSED},
        {"a check for Ctrl-C on the run's thread",
         [&] {
             std::string answer;
             insideACheck([&] { answer = change(); });
             return answer;
         },
         REFUSED},
        {"a check inside a check",
         [&] {
             std::string answer;
             insideACheck([&] { insideACheck([&] { answer = change(); }); });
             return answer;
         },
         REFUSED},
        {"the owner's own call on another thread",
         [&] {
             std::string answer;
             onAnotherThread([&] {
                 const CTargetGuard::COwnCall own(guard, &owner);
                 answer = change();
             });
             return answer;
         },
         "passed"},
        {"the owner's own call in a check",
         [&] {
             std::string answer;
             insideACheck([&] {
                 const CTargetGuard::COwnCall own(guard, &owner);
                 answer = change();
             });
             return answer;
         },
         "passed"},
        {"after the owner's own call",
         [&] {
             std::string answer;
             onAnotherThread([&] {
                 { const CTargetGuard::COwnCall own(guard, &owner); }
                 answer = change();
             });
             return answer;
         },
         REFUSED},
        {"another owner's own call",
         [&] {
             std::string answer;
             onAnotherThread([&] {
                 const CTargetGuard::COwnCall own(guard, &otherOwner);
                 answer = change();
             });
             return answer;
         },
         REFUSED},
    };
    guard.beginRun(&owner, RUNNING_CALL);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caller);
        EXPECT_EQ(c.expected, c.call());
    }
    // A caller that is not the owner does not end the run.
    guard.endRun(&otherOwner);
    EXPECT_EQ(REFUSED, cases[1].call());
    guard.endRun(&owner);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.caller) + ", after the run");
        EXPECT_EQ("passed", c.call());
    }
}

TEST(TargetGuardTest, a_second_run_is_refused_while_the_first_holds_the_guard)
{
    CTargetGuard guard;
    int first = 0;
    int second = 0;
    guard.beginRun(&first, RUNNING_CALL);
    const std::string refused = outcome([&] { guard.beginRun(&second, "void velm::CTestCase::clearTest()"); });
    EXPECT_EQ(std::string(CTargetGuard::MSG_TEST_RUNNING) + " | velm::CTestCase::clearTest | velm::CTestCase::runTest",
              refused);
    // The first run still holds it, for the refused one as for anybody.
    std::string answer;
    onAnotherThread([&] { answer = outcome([&] { guard.requireChangeAllowed(OPERATION); }); });
    EXPECT_EQ(REFUSED, answer);
    guard.endRun(&first);
    EXPECT_EQ("passed", outcome([&] { guard.beginRun(&second, RUNNING_CALL); }));
    guard.endRun(&second);
}

// A call that holds the guard as a run does (CHold): it is refused while a
// run or another such call holds it, it refuses them while it lives, and
// made by the holder itself it takes nothing and gives nothing back.
TEST(TargetGuardTest, a_held_call_holds_the_guard_as_a_run_does)
{
    const char CALL[] = "std::string velm::CExecutionController::call(const std::string&)";
    const std::string heldByCall = " | velm::CExecutionController::call";
    CTargetGuard guard;
    int run = 0;
    auto hold = [&] { return outcome([&] { const CTargetGuard::CHold held(guard, CALL); }); };
    auto change = [&] { return outcome([&] { guard.requireChangeAllowed(OPERATION); }); };
    auto fromThread = [](const std::function<std::string()> &call) {
        std::string answer;
        onAnotherThread([&] { answer = call(); });
        return answer;
    };

    // Held by a run: refused elsewhere, nested in the run's own calls.
    guard.beginRun(&run, RUNNING_CALL);
    const std::string callRefused =
        std::string(CTargetGuard::MSG_TEST_RUNNING) + " | velm::CExecutionController::call | velm::CTestCase::runTest";
    EXPECT_EQ(callRefused, fromThread(hold));
    std::string inCheck;
    insideACheck([&] { inCheck = hold(); });
    EXPECT_EQ(callRefused, inCheck);
    EXPECT_EQ("passed", hold());
    // The nested one gave nothing back: the run still holds the guard.
    EXPECT_EQ(REFUSED, fromThread(change));
    guard.endRun(&run);

    {
        const CTargetGuard::CHold held(guard, CALL);
        EXPECT_EQ("passed", change());
        EXPECT_EQ(std::string(CTargetGuard::MSG_TEST_RUNNING) + " | " + OPERATION + heldByCall, fromThread(change));
        std::string runRefused;
        insideACheck([&] { runRefused = outcome([&] { guard.beginRun(&run, RUNNING_CALL); }); });
        EXPECT_EQ(std::string(CTargetGuard::MSG_TEST_RUNNING) + " | velm::CTestCase::runTest" + heldByCall,
                  runRefused);
        EXPECT_EQ(std::string(CTargetGuard::MSG_TEST_RUNNING) + " | velm::CExecutionController::call" + heldByCall,
                  fromThread(hold));
        EXPECT_EQ("passed", hold());
        EXPECT_EQ("passed", change());
    }
    EXPECT_EQ("passed", fromThread(change));
    EXPECT_EQ("passed", fromThread(hold));
}

}  // namespace
}  // namespace velm
