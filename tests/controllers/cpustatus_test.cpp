/*
 * Checks how the raw values of a status record become answers about the processor. statusOf fills
 * the record in place, predicates turns the twelve yes-no queries into a string of digits, and the
 * tests compare that string, the text form and the plain getters. Queries about the stop reason,
 * and the text form that lists them, need a status built with the stop reason requested; otherwise
 * they throw.
 */
#include "controllers/cpustatus.h"

#include <gtest/gtest.h>

#include <string>

#include "core/iexception.h"

namespace velm {
namespace {

// The stop reason counts as requested by default, because predicates and toString read all four
// reasons and would throw without it.
CPUStatus statusOf(BYTE byte, bool isStopReasonRequested = true, BYTE area = 0, ADDRESS_64 address = 0)
{
    CPUStatus status(isStopReasonRequested);
    status.record()->m_byStatus = byte;
    status.record()->m_byExecArea = area;
    status.record()->m_execAddress = address;
    return status;
}

// The predicates in the order of toString: eight states, then four reasons.
std::string predicates(const CPUStatus &s)
{
    const bool values[] = {s.isMustInit(), s.isStopped(), s.isRunning(), s.isReset(),
                           s.isHalted(), s.isWaiting(), s.isAttach(), s.isIdle(),
                           s.isStopReasonExplicit(), s.isStopReasonBP(), s.isStopReasonStep(), s.isStopReasonHW()};
    std::string text;
    for (bool value : values) {
        text += value ? '1' : '0';
    }
    return text;
}

struct PredicateCase {
    BYTE status;
    const char *predicates;
};

TEST(CPUStatusTest, predicatesFollowTheStateAndReasonBits)
{
    // Bits 0 to 2 give the state and bits 4 to 6 the reason. 0x21 is state 1 with reason 2, so
    // isStopped and isStopReasonBP hold. 0xA9 gives the same digits, since without bits 3 and 7 it
    // is 0x21.
    const PredicateCase cases[] = {
        {0x00, "100000000000"}, {0x01, "010000000000"}, {0x02, "001000000000"}, {0x03, "000100000000"},
        {0x04, "000010000000"}, {0x05, "000001000000"}, {0x06, "000000100000"}, {0x07, "000000010000"},
        {0x11, "010000001000"}, {0x21, "010000000100"}, {0x31, "010000000010"}, {0x41, "010000000001"},
        // A reason counts only while stopped; other reason values match none; bits 3 and 7 are not read.
        {0x22, "001000000000"}, {0x71, "010000000000"}, {0x51, "010000000000"}, {0xA9, "010000000100"},
    };
    for (const PredicateCase &each : cases) {
        SCOPED_TRACE(static_cast<int>(each.status));
        EXPECT_EQ(each.predicates, predicates(statusOf(each.status)));
    }
}

TEST(CPUStatusTest, toStringListsEveryField)
{
    EXPECT_EQ("CPUStatus:\n  status: 33\n  execArea: 4\n  execAddress: 4096\n  isMustInit: 0\n  isStopped: 1"
              "\n  isRunning: 0\n  isReset: 0\n  isHalted: 0\n  isWaiting: 0\n  isAttach: 0\n  isIdle: 0"
              "\n  isStopReasonExplicit: 0\n  isStopReasonBP: 1\n  isStopReasonStep: 0\n  isStopReasonHW: 0",
              statusOf(0x21, true, 4, 4096).toString());
    // The top bit is set, so a signed print would show a negative number. The newline in the
    // searched text makes sure that no digits follow.
    CPUStatus high = statusOf(0x01, true, 0, 0x80000000u);
    EXPECT_EQ(0x80000000u, high.getExecutionPoint());
    EXPECT_NE(std::string::npos, high.toString().find("execAddress: 2147483648\n"));
}

TEST(CPUStatusTest, stopReasonNeedsToBeRequested)
{
    // The byte does hold reason 2, yet asking for it throws instead of answering; state and
    // address stay readable.
    CPUStatus status = statusOf(0x21, false, 0, 16);
    EXPECT_TRUE(status.isStopped());
    EXPECT_EQ(16u, status.getExecutionPoint());
    const char *expected = "Stop reason is not available, because it was not requested!";
    try {
        status.isStopReasonBP();
        FAIL() << "no exception";
    } catch (IllegalArgumentException &e) {
        EXPECT_EQ(expected, e.getDescription());
        EXPECT_STREQ("velm::CPUStatus::isStopReasonBP", e.getMethod());
    }
    EXPECT_THROW(status.isStopReasonExplicit(), IllegalArgumentException);
    EXPECT_THROW(status.isStopReasonStep(), IllegalArgumentException);
    EXPECT_THROW(status.isStopReasonHW(), IllegalArgumentException);
    EXPECT_THROW(status.toString(), IllegalArgumentException);
}

TEST(CPUStatusTest, aNewStatusIsAllZero)
{
    CPUStatus status(false);
    EXPECT_TRUE(status.isMustInit());
    EXPECT_EQ(0, status.getExecutionArea());
    EXPECT_EQ(0u, status.getExecutionPoint());
}

}  // namespace
}  // namespace velm
