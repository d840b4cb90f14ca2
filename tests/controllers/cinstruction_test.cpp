// A decoded instruction: its fields, the flag predicates, its text and the
// execution counter of each copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "controllers/cinstruction.h"
#include "fakeinstructions.h"

namespace velm {
namespace test {
namespace cinstruction_test {
namespace {

// One flags value with the answer expected from each predicate. The order of the bool fields
// matters, because the cases below fill them by position.
struct FlagCase {
    WORD flags;
    bool sequential, directJump, indirectJump, conditional, call, relative, write, read;
};

class CInstructionFlagsTest : public ::testing::TestWithParam<FlagCase> {};

// The low two bits hold the flow kind as a number: 0 sequential, 1 direct jump, 2 indirect jump.
// The bits above are independent: 0x04 conditional, 0x08 call, 0x10 relative, 0x20 write, 0x40
// read.
TEST_P(CInstructionFlagsTest, predicatesReadTheFlowKindAndTheFlagBits)
{
    const FlagCase &c = GetParam();
    FakeInstruction raw({0x100, 8, c.flags, 0, 0, "x"});
    const CInstruction instruction(raw);
    EXPECT_EQ(c.sequential, instruction.isFlowSequential());
    EXPECT_EQ(c.directJump, instruction.isFlowDirectJump());
    EXPECT_EQ(c.indirectJump, instruction.isFlowIndirectJump());
    EXPECT_EQ(c.conditional, instruction.isConditional());
    EXPECT_EQ(c.call, instruction.isCall());
    EXPECT_EQ(c.relative, instruction.isRelative());
    EXPECT_EQ(c.write, instruction.isWriteAccess());
    EXPECT_EQ(c.read, instruction.isReadAccess());
}

// 0x25 is 0x20 + 0x04 + 1: a conditional direct jump that writes. With 0x03 and 0x7F the flow kind
// is 3, which matches none of the three flow predicates, so these must compare the two bits as a
// number and not test them singly.
INSTANTIATE_TEST_SUITE_P(Flags, CInstructionFlagsTest,
                         ::testing::Values(FlagCase{0x00, true, false, false, false, false, false, false, false},
                                           FlagCase{0x25, false, true, false, true, false, false, true, false},
                                           FlagCase{0x0A, false, false, true, false, true, false, false, false},
                                           FlagCase{0x03, false, false, false, false, false, false, false, false},
                                           FlagCase{0x54, true, false, false, true, false, true, false, true},
                                           FlagCase{0x7F, false, false, false, true, true, true, true, true}));

TEST(CInstructionTest, gettersReturnTheRecordsFields)
{
    // The numbers all differ, so a getter that returns the wrong field is noticed.
    FakeInstruction raw({0x10020, 8, 0x09, 0x10100, 4, "call 0x10100"});
    const CInstruction instruction(raw);
    EXPECT_EQ(0x10020u, instruction.getAddress());
    EXPECT_EQ(0x10100u, instruction.getJumpTarget());
    EXPECT_EQ(0x09, instruction.getFlags());
    EXPECT_EQ(8, instruction.getSize());
    EXPECT_EQ(4, instruction.getMemAccessSize());
    EXPECT_EQ("call 0x10100", instruction.getOpCode());
}

TEST(CInstructionTest, toStringShowsHexNumbersAndThePredicatesWithoutTheCounter)
{
    FakeInstruction raw({0x1abc0, 12, 0x25, 0xffee0, 10, "bz r3, 0xffee0"});
    CInstruction instruction(raw);
    // The counter is set to a value that would show up in the text if toString included it.
    instruction.setExecCounter(77);
    // Numbers are printed in hexadecimal without a prefix, so size 12 becomes c and access size 10
    // becomes a, while the predicates print as 0 or 1.
    EXPECT_EQ("CInstruction:\n  address: 1abc0\n  jmpTarget: ffee0\n  flags: 25\n  size: c\n  memAccessSize: a"
              "\n  opCode: bz r3, 0xffee0\n  isFlowSequential: 0\n  isFlowDirectJump: 1\n  isFlowIndirectJump: 0"
              "\n  isConditional: 1\n  isCall: 0\n  isRelative: 0\n  isWriteAccess: 1\n  isReadAccess: 0",
              instruction.toString());
}

TEST(CInstructionTest, copiesCountIndependentlyAndTheCounterWrapsOverSixtyFourBits)
{
    FakeInstruction raw({0x100, 8, 0, 0, 0, "nop"});
    CInstruction first(raw);
    EXPECT_EQ(0, first.getExecCounter());
    first.incExecCounter();
    // The copy takes over the count of 1 and then goes its own way: two increments bring it to 3
    // and leave the original at 1.
    CInstruction second = first;
    second.incExecCounter();
    second.incExecCounter();
    EXPECT_EQ(1, first.getExecCounter());
    EXPECT_EQ(3, second.getExecCounter());

    // The step past the maximum must give the minimum. Overflow of a signed integer is undefined
    // in C++, so a plain increment of an int64_t would not guarantee this.
    first.setExecCounter(std::numeric_limits<int64_t>::max());
    first.incExecCounter();
    EXPECT_EQ(std::numeric_limits<int64_t>::min(), first.getExecCounter());
    first.setExecCounter(-1);
    first.incExecCounter();
    EXPECT_EQ(0, first.getExecCounter());
}

}  // namespace
}  // namespace cinstruction_test
}  // namespace test
}  // namespace velm
