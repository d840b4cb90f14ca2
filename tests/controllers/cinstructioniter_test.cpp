// The iterator over the instructions of an address range: its range, next
// and peek at the ends, branches inside and outside the range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/cinstructioniter.h"
#include "core/iexception.h"
#include "fakeinstructions.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

const ADDRESS_64 BASE = 0x10000;

// Address of an item in the fixture's code, whose instructions are 8 bytes long: item 10 lies at
// 0x10000 + 80 = 0x10050.
ADDRESS_64 addressOf(int index)
{
    return BASE + 8u * static_cast<ADDRESS_64>(index);
}

class CInstructionIterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Twenty instructions cover 0x10000 up to, but not including, 0x100A0. The fake globals
        // receive the address of m_releases, so the tests can see when they are released.
        m_codeInfo = std::make_shared<CPartitionCodeInfo>(
            shareGlobals(new FakeGlobals(evenInstructions(20, BASE), &m_releases)));
    }

    // Items 10 to 14, as a function of five instructions.
    CInstructionIter function() { return CInstructionIter(m_codeInfo, addressOf(10), 5 * 8); }

    // Declared before m_codeInfo and therefore destroyed after it, so the counter still exists
    // when the code info lets go of the globals.
    int m_releases = 0;
    CPartitionCodeInfoSPtr m_codeInfo;
};

TEST_F(CInstructionIterTest, walksTheRangeAndRaisesAfterItsEnd)
{
    CInstructionIter iter = function();
    std::vector<std::string> texts;
    while (iter.hasNext()) {
        // Peeking twice must give the same instruction; it may not move the iterator.
        EXPECT_EQ(iter.peek().getAddress(), iter.peek().getAddress());
        const std::string peeked = iter.peek().getOpCode();
        texts.push_back(iter.next().getOpCode());
        EXPECT_EQ(peeked, texts.back());
    }
    EXPECT_EQ((std::vector<std::string>{"op10", "op11", "op12", "op13", "op14"}), texts);
    try {
        // next is limited by the range, whereas peek is limited by the list of instructions. The
        // two therefore behave differently at the same position.
        iter.next();
        FAIL() << "no exception";
    } catch (const IndexOutOfBoundsException &e) {
        EXPECT_EQ("Iterator has already reached and of range!", e.getDescription());
    }
    // peek still reads the instruction after the range, which exists.
    EXPECT_EQ("op15", iter.peek().getOpCode());
}

// Both ends of a range are rounded up to the next instruction start. Beginning at 0x10051 with
// size 8, the range ends at 0x10059: the start becomes item 11 and the exclusive end item 12,
// which leaves one instruction.
TEST_F(CInstructionIterTest, rangesEndingInsideAnInstructionOrAtTheCodesEnd)
{
    struct Case {
        ADDRESS_64 start;
        int64_t size;
        int first;
        int count;
    } cases[] = {
        {addressOf(10), 5 * 8, 10, 5},
        {addressOf(10) + 1, 8, 11, 1},   // starts inside item 10, ends inside item 11
        {addressOf(0), 0, 0, 0},
        {addressOf(18), 16, 18, 2},      // to the end of the code
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        CInstructionIter iter(m_codeInfo, c.start, c.size);
        int count = 0;
        while (iter.hasNext()) {
            EXPECT_EQ(addressOf(c.first + count), iter.next().getAddress());
            ++count;
        }
        EXPECT_EQ(c.count, count);
    }
}

TEST_F(CInstructionIterTest, peekAtTheListsEndRaisesIndexOutOfBounds)
{
    // Item 19 is the last in the list, so after it there is no following instruction for peek to
    // return, unlike after a range in the middle of the code.
    CInstructionIter iter(m_codeInfo, addressOf(19), 8);
    iter.next();
    EXPECT_THROW(iter.peek(), IndexOutOfBoundsException);
}

// The target is rounded up to an instruction index, which must lie from 10 to 15, both included.
// Item 12 plus 3 bytes becomes 13, item 9 plus 4 bytes becomes 10 and is accepted, and 15 is the
// end position with nothing left to read.
TEST_F(CInstructionIterTest, branchesStayInsideTheRangeIncludingItsEnd)
{
    struct Case {
        uint64_t address;
        bool allowed;
        const char *nextText;  // after the branch, or the branch index when refused
    } cases[] = {
        {addressOf(10), true, "op10"},
        {addressOf(12), true, "op12"},
        {addressOf(12) + 3, true, "op13"},
        {addressOf(15), true, ""},  // the range's end: nothing left
        {addressOf(16), false, "16"},
        {addressOf(9), false, "9"},
        {addressOf(9) + 4, true, "op10"},  // inside the instruction before: the range's start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        CInstructionIter iter = function();
        // Moves to item 11 first, so that a branch back to item 10 is a real move and a refused
        // branch has a position to preserve.
        iter.next();
        try {
            iter.branch(static_cast<int64_t>(c.address));
            // Reached if branch did not raise, so a forbidden target that is accepted fails here.
            ASSERT_TRUE(c.allowed);
            if (*c.nextText == '\0') {
                EXPECT_FALSE(iter.hasNext());
            } else {
                EXPECT_EQ(c.nextText, iter.next().getOpCode());
            }
        } catch (const IOException &e) {
            ASSERT_FALSE(c.allowed) << e.what();
            EXPECT_EQ("Branches outside iterator range are not allowed!", e.getDescription());
            EXPECT_EQ("10", dataItem(e, "startIdx"));
            EXPECT_EQ("15", dataItem(e, "endIdx"));
            EXPECT_EQ(c.nextText, dataItem(e, "branchIdx"));
            // A refused branch leaves the position alone: the iterator continues with item 11.
            EXPECT_EQ("op11", iter.next().getOpCode());
        }
    }
}

// The answer rests on the rounded-up instruction index, not on the bytes covered. Item 14 plus 7
// bytes rounds to 15 and is outside, although the byte belongs to item 14; item 9 plus 1 byte
// rounds to 10 and is inside.
TEST_F(CInstructionIterTest, addressesInRangeAreThoseOfItsInstructions)
{
    struct Case {
        uint64_t address;
        bool inRange;
    } cases[] = {{addressOf(9), false}, {addressOf(9) + 1, true}, {addressOf(10), true},
                 {addressOf(14) + 7, false}, {addressOf(14), true}, {addressOf(15), false}};
    CInstructionIter iter = function();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.inRange, iter.isAddressInRange(static_cast<int64_t>(c.address)));
    }
}

TEST_F(CInstructionIterTest, aRangeOutsideTheCodeOrWithoutCodeInfoIsRefused)
{
    EXPECT_THROW(CInstructionIter(m_codeInfo, BASE - 8, 16), IOException);
    // Starts at the last instruction but asks for 16 bytes, so it ends 8 bytes behind the code.
    // The lines around it cover a start before the code and a negative address.
    EXPECT_THROW(CInstructionIter(m_codeInfo, addressOf(19), 16), IOException);
    EXPECT_THROW(CInstructionIter(m_codeInfo, -8, 8), IOException);
    // A null code info raises a different exception type from a bad range, although the range
    // itself would be valid.
    EXPECT_THROW(CInstructionIter(CPartitionCodeInfoSPtr(), BASE, 8), IllegalArgumentException);
}

TEST_F(CInstructionIterTest, theIteratorKeepsTheGlobalsAlive)
{
    CInstructionIter iter = function();
    // The fixture gives up its own reference. The iterator must hold a share itself, or next and
    // branch would work on released globals.
    m_codeInfo.reset();
    EXPECT_EQ(0, m_releases);
    EXPECT_EQ("op10", iter.next().getOpCode());
    iter.branch(static_cast<int64_t>(addressOf(14)));
    EXPECT_EQ("op14", iter.next().getOpCode());
}

}  // namespace
}  // namespace test
}  // namespace velm
