// The instruction list of a partition: the code of its modules' functions
// and, in the partition holding main, the startup code, in address order,
// each instruction with its flags, jump target, sizes and text.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "eclipse/instructions.h"
#include "target/program.h"

using namespace duvasim;
using namespace duvasim::target;

namespace {

// The opcode test looks up its mnemonics in this program's code, so each construct matters: the
// call through f gives callr, the store to the short half gives st16, and the loop gives the
// conditional bz. Dropping one can leave a row of that test's table without an instruction.
const char MAIN_C[] =
    "int total;\n"
    "short half;\n"
    "int twice(int x);\n"
    "int main(void)\n"
    "{\n"
    "    int (*f)(int) = twice;\n"
    "    int i;\n"
    "    for (i = 0; i < 3; i++) {\n"
    "        total = total + twice(i);\n"
    "    }\n"
    "    half = (short)f(total);\n"
    "    return total;\n"
    "}\n";

// A second function puts more than one address range into this partition. The text test compares
// the instructions of twice alone, so twice has to come first.
const char TWICE_C[] =
    "int twice(int x)\n"
    "{\n"
    "    return x + x;\n"
    "}\n"
    "int thrice(int x)\n"
    "{\n"
    "    return x * 3;\n"
    "}\n";

typedef solvane::SInstruction SInstr;

class InstructionsTest : public ::testing::Test {
protected:
    // The first module lands in partition 0 and the second in partition 1, which the tests rely
    // on. A fatal failure here keeps the test body from running with a null m_program.
    void SetUp() override
    {
        CompileResult result = compile({{"main.c", {{"main.c", MAIN_C}}}, {"twice.c", {{"twice.c", TWICE_C}}}});
        ASSERT_TRUE(result.m_program) << (result.m_diagnostics.empty() ? "" : result.m_diagnostics[0].toString());
        m_program = result.m_program;
    }

    // Builds a new list on each call and returns plain pointers to its instructions. The list is
    // stored in m_lists because the pointers are used after this method returns.
    std::vector<SInstr *> items(uint32_t partition)
    {
        std::shared_ptr<solvane::IInstructions> list = eclipse::makeInstructions(m_program, partition);
        m_lists.push_back(list);
        std::vector<SInstr *> found;
        for (int i = 0; i < list->size(); ++i) {
            found.push_back(list->at(i));
        }
        // Both neighbours of the valid range, size() and -1, must give null; for an empty list
        // these are 0 and -1.
        EXPECT_EQ(nullptr, list->at(list->size()));
        EXPECT_EQ(nullptr, list->at(-1));
        return found;
    }

    // The starts of the instructions that belong to a partition, from the
    // debug information.
    std::vector<uint32_t> expectedAddresses(uint32_t partition, bool withStartup)
    {
        std::vector<uint32_t> addresses;
        if (withStartup) {
            // The startup code is two instructions, the call of main and halt. They go in first
            // because the comparison with the list is ordered.
            addresses.push_back(m_program->m_dwEntry);
            addresses.push_back(m_program->m_dwEntry + INSTRUCTION_SIZE);
        }
        for (const Function &function : m_program->m_functions) {
            if (m_program->m_modules[function.m_dwModule].m_dwPartition == partition) {
                // m_dwHigh is exclusive: a function with m_dwHigh = m_dwLow + 3 * INSTRUCTION_SIZE
                // adds three addresses, the last being m_dwLow + 2 * INSTRUCTION_SIZE.
                for (uint32_t address = function.m_dwLow; address < function.m_dwHigh; address += INSTRUCTION_SIZE) {
                    addresses.push_back(address);
                }
            }
        }
        return addresses;
    }

    std::shared_ptr<const Program> m_program;
    std::vector<std::shared_ptr<solvane::IInstructions>> m_lists;
};

TEST_F(InstructionsTest, eachPartitionHoldsItsFunctionsAndMainsPartitionTheStartupCode)
{
    struct Case {
        uint32_t partition;
        bool withStartup;
    } cases[] = {{0, true}, {1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.partition);
        std::vector<uint32_t> addresses;
        for (SInstr *instruction : items(c.partition)) {
            addresses.push_back(instruction->m_aAddress);
            EXPECT_EQ(INSTRUCTION_SIZE, instruction->m_byInstrSize);
        }
        // Comparing whole vectors catches a missing, extra, repeated or misplaced instruction.
        EXPECT_EQ(expectedAddresses(c.partition, c.withStartup), addresses);
    }
}

TEST_F(InstructionsTest, aPartitionOutOfRangeOrNoProgramGivesAnEmptyList)
{
    // The program has partitions 0 and 1, so 2 is the first index out of range. The result is
    // dereferenced at once, so an empty list is expected here, not a null pointer.
    EXPECT_EQ(0, eclipse::makeInstructions(m_program, 2)->size());
    EXPECT_EQ(0, eclipse::makeInstructions(nullptr, 0)->size());
}

TEST_F(InstructionsTest, flagsTargetsAccessSizesAndTextFollowTheOpcode)
{
    const Function *twice = m_program->findFunction("twice");
    ASSERT_NE(nullptr, twice);
    std::map<std::string, SInstr *> firstByMnemonic;
    for (SInstr *instruction : items(0)) {
        const std::string text = instruction->OpCode();
        // The key is the text up to the first space; for a text without operands, such as "ret",
        // find gives npos and substr keeps it whole. emplace ignores a key already present, so the
        // earliest instruction of each mnemonic stays.
        firstByMnemonic.emplace(text.substr(0, text.find(' ')), instruction);
    }
    struct Case {
        const char *mnemonic;
        WORD flags;
        BYTE memAccessSize;
        bool hasTarget;
    } cases[] = {
        {"call", SInstr::flFlowDirectJump | SInstr::flCall, 0, true},
        {"callr", SInstr::flFlowIndirectJump | SInstr::flCall, 0, false},
        {"ret", SInstr::flFlowIndirectJump, 0, false},
        {"jmp", SInstr::flFlowDirectJump, 0, true},
        {"bz", SInstr::flFlowDirectJump | SInstr::flConditional, 0, true},
        {"halt", SInstr::flFlowSequential, 0, false},
        {"enter", SInstr::flWrite, 4, false},
        {"leave", SInstr::flRead, 4, false},
        {"push", SInstr::flWrite, 4, false},
        {"ld32", SInstr::flRead, 4, false},
        {"st16", SInstr::flWrite, 2, false},
        {"li", SInstr::flFlowSequential, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mnemonic);
        auto found = firstByMnemonic.find(c.mnemonic);
        ASSERT_NE(firstByMnemonic.end(), found);
        SInstr *instruction = found->second;
        EXPECT_EQ(c.flags, instruction->m_wFlags);
        EXPECT_EQ(c.memAccessSize, instruction->m_byMemAccessSize);
        const size_t offset = instruction->m_aAddress - m_program->m_layout.m_dwCodeBase;
        // Decoding the program's own bytes at this address gives the expected target independently
        // of the list. For a direct jump or call the immediate is the target address; rows without
        // a target, including the indirect callr and ret, must report 0.
        const Instruction decoded = decode(&m_program->m_code[offset]);
        EXPECT_EQ(c.hasTarget ? decoded.m_dwImm : 0u, instruction->m_aJumpTarget);
    }
    // The startup code calls main.
    SInstr *startup = items(0).front();
    EXPECT_EQ(m_program->findFunction("main")->m_dwLow, startup->m_aJumpTarget);
    EXPECT_EQ("halt", std::string(items(0)[1]->OpCode()));
}

TEST_F(InstructionsTest, textsSpellOperandsAsTheInstructionSetDocumentDoes)
{
    const Function *twice = m_program->findFunction("twice");
    ASSERT_NE(nullptr, twice);
    std::vector<SInstr *> list = items(1);
    ASSERT_FALSE(list.empty());
    char call[32];
    std::snprintf(call, sizeof(call), "call 0x%08X", m_program->findFunction("main")->m_dwLow);
    EXPECT_EQ(call, std::string(items(0).front()->OpCode()));
    char jump[32];
    // The function ends in leave and ret, so its return jumps to the leave, two instructions
    // before m_dwHigh. Of the seven instructions, the jmp at index 4 targets index 5, the very
    // next one.
    std::snprintf(jump, sizeof(jump), "jmp 0x%08X", twice->m_dwHigh - 2 * INSTRUCTION_SIZE);
    const std::vector<std::string> expected = {
        "enter 0", "ld32 r0, [r13+8]", "ld32 r2, [r13+8]", "add r0, r0, r2", jump, "leave", "ret"};
    std::vector<std::string> texts;
    // Bounding by both sizes leaves out the code of thrice, and makes a list that is too short
    // fail the comparison instead of being read past its end.
    for (size_t i = 0; i < expected.size() && i < list.size(); ++i) {
        texts.push_back(list[i]->OpCode());
    }
    EXPECT_EQ(expected, texts);
}

}  // namespace
