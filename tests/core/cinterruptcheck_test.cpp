#include "core/cinterruptcheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

}  // namespace
}  // namespace velm
