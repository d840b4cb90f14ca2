// The disassembler: every operand form in the syntax of COMPILER.md, the
// control flow of each kind of jump, and symbols in operands.
#include <gtest/gtest.h>

#include <string>

#include "target/disassembler.h"
#include "target/program.h"

using namespace duvasim::target;

namespace {

// Builds an instruction without the assembler or compiler. Fields an operation does not use are
// passed as 0, and the immediate is raw 32 bits, so negative values are cast by the caller.
Instruction make(EOp op, uint8_t rd, uint8_t ra, uint8_t rb, uint32_t imm)
{
    Instruction instruction;
    instruction.m_byOp = op;
    instruction.m_byRd = rd;
    instruction.m_byRa = ra;
    instruction.m_byRb = rb;
    instruction.m_dwImm = imm;
    return instruction;
}

// Passes no program, so operands are written as plain numbers and never as symbols.
TEST(DisassemblerTest, OperandForms)
{
    struct Case {
        Instruction instruction;
        const char *opCode;
        const char *args;
    };
    // The form of a number depends on its use and size: li prints 42 in decimal but 0x20000000 in
    // hex, offsets are signed, and jump targets have eight hex digits. A zero offset is left out,
    // giving [r1]. For cmp the immediate is the condition, and push takes its register from m_byRa
    // where pop takes it from m_byRd.
    const Case cases[] = {
        {make(opHALT, 0, 0, 0, 0), "halt", ""},
        {make(opMOV, 1, 2, 0, 0), "mov", "r1, r2"},
        {make(opADD, 3, 4, 5, 0), "add", "r3, r4, r5"},
        {make(opADDI, 14, 14, 0, static_cast<uint32_t>(-8)), "addi", "r14, r14, -8"},
        {make(opLI, 0, 0, 0, 0x20000000), "li", "r0, 0x20000000"},
        {make(opLI, 0, 0, 0, 42), "li", "r0, 42"},
        {make(opCMP, 0, 1, 2, ccGEU), "cmp", "r0, r1, r2, GEU"},
        {make(opLD32, 0, 13, 0, static_cast<uint32_t>(-4)), "ld32", "r0, [r13-4]"},
        {make(opST8, 2, 1, 0, 3), "st8", "r2, [r1+3]"},
        {make(opLD64, 0, 1, 0, 0), "ld64", "r0, [r1]"},
        {make(opCOPY, 1, 2, 0, 12), "copy", "r1, r2, 12"},
        {make(opPUSH, 0, 7, 0, 0), "push", "r7"},
        {make(opPOP, 6, 0, 0, 0), "pop", "r6"},
        {make(opJMP, 0, 0, 0, 0x10020), "jmp", "0x00010020"},
        {make(opBZ, 0, 3, 0, 0x10040), "bz", "r3, 0x00010040"},
        {make(opCALLR, 0, 12, 0, 0), "callr", "r12"},
        {make(opENTER, 0, 0, 0, 16), "enter", "16"},
        {make(opRET, 0, 0, 0, 0), "ret", ""},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.opCode);
        const DisassembledInstruction line = disassemble(each.instruction, nullptr);
        EXPECT_EQ(each.opCode, line.m_strOpCode);
        EXPECT_EQ(each.args, line.m_strArgs);
    }
}

// Checks the flags that describe where control can go after an instruction, apart from its text.
TEST(DisassemblerTest, ControlFlow)
{
    struct Case {
        Instruction instruction;
        bool isBranch;
        bool isCall;
        bool isConditional;
        bool isIndirect;
        uint32_t target;
    };
    // Calls count as branches too. For callr and ret the destination is not in the instruction, so
    // they are indirect and have target 0. The enter case carries an immediate that looks like a
    // code address, to prove that only jumps and calls report a target.
    const Case cases[] = {
        {make(opADD, 1, 2, 3, 0), false, false, false, false, 0},
        {make(opJMP, 0, 0, 0, 0x10020), true, false, false, false, 0x10020},
        {make(opBZ, 0, 1, 0, 0x10028), true, false, true, false, 0x10028},
        {make(opBNZ, 0, 1, 0, 0x10030), true, false, true, false, 0x10030},
        {make(opCALL, 0, 0, 0, 0x10038), true, true, false, false, 0x10038},
        {make(opCALLR, 0, 4, 0, 0), true, true, false, true, 0},
        {make(opRET, 0, 0, 0, 0), true, false, false, true, 0},
        {make(opENTER, 0, 0, 0, 0x10038), false, false, false, false, 0},
    };
    for (const Case &each : cases) {
        const DisassembledInstruction line = disassemble(each.instruction, nullptr);
        SCOPED_TRACE(line.m_strOpCode);
        EXPECT_EQ(each.isBranch, line.m_isBranch);
        EXPECT_EQ(each.isCall, line.m_isCall);
        EXPECT_EQ(each.isConditional, line.m_isConditional);
        EXPECT_EQ(each.isIndirect, line.m_isIndirect);
        EXPECT_EQ(each.target, line.m_dwBranchTarget);
    }
}

TEST(DisassemblerTest, InstructionsOfAProgramWithSymbols)
{
    // One partition holding one source. get reads a global and main calls get, which gives one
    // data symbol and one code symbol to look for in operands.
    const CompileResult compiled = compile({{"m.c",
                                             {{"m.c",
                                               "int table[4];\n"
                                               "int get(int i) { return table[i]; }\n"
                                               "int main(void) { return get(2); }\n"}}}});
    ASSERT_NE(nullptr, compiled.m_program);
    const Program &program = *compiled.m_program;
    const Function *get = program.findFunction("get");
    const Function *main = program.findFunction("main");
    ASSERT_NE(nullptr, get);
    ASSERT_NE(nullptr, main);
    // get has no locals, so its prologue reserves a frame of 0 bytes.
    EXPECT_EQ("enter 0", disassemble(program, get->m_dwLow).substr(0, 7));
    // m_dwHigh is exclusive, so the last instruction starts one instruction size before it.
    EXPECT_EQ("ret", disassemble(program, get->m_dwHigh - INSTRUCTION_SIZE));
    // The startup code is a call of main followed by a halt, which is where the program ends once
    // main returns.
    EXPECT_EQ("call main", disassemble(program, program.m_dwEntry, symNames));
    EXPECT_EQ("halt", disassemble(program, program.m_dwEntry + INSTRUCTION_SIZE));
    // An address inside an instruction gives an empty text, and so does the first address after
    // the code below; neither is decoded as if an instruction began there.
    EXPECT_EQ("", disassemble(program, get->m_dwLow + 4));
    EXPECT_EQ("", disassemble(program, program.m_layout.m_dwCodeBase + static_cast<uint32_t>(program.m_code.size())));
    int calls = 0;
    int tableLoads = 0;
    const uint32_t table = program.findGlobal("table")->m_dwAddress;
    char hex[16];
    // Written just as the disassembler writes addresses, with eight upper-case digits, so it can
    // be searched for in the text. It needs 11 characters with the terminator.
    std::snprintf(hex, sizeof(hex), "0x%08X", table);
    for (uint32_t address = main->m_dwLow; address < main->m_dwHigh; address += INSTRUCTION_SIZE) {
        const std::string text = disassemble(program, address, symNamesAndValues);
        // The space after call keeps callr from matching.
        if (text.compare(0, 5, "call ") == 0) {
            ++calls;
            char expected[64];
            std::snprintf(expected, sizeof(expected), "call get (0x%08X)", get->m_dwLow);
            EXPECT_EQ(expected, text);
        }
    }
    for (uint32_t address = get->m_dwLow; address < get->m_dwHigh; address += INSTRUCTION_SIZE) {
        const std::string text = disassemble(program, address, symNamesAndValues);
        if (text.find("table") != std::string::npos) {
            // The counters prove that the checks inside the loops ran. Without them, a text that
            // never mentions table would pass unnoticed.
            ++tableLoads;
            EXPECT_NE(std::string::npos, text.find(std::string("table (") + hex + ")")) << text;
            // The same instruction without symbols must still show the bare address.
            EXPECT_NE(std::string::npos, disassemble(program, address).find(hex));
        }
    }
    EXPECT_EQ(1, calls);
    EXPECT_EQ(1, tableLoads);
    // An address inside a symbol is written as the name and a hex offset: table holds 16 bytes, so
    // 8 is still within it. An address outside every symbol gives an empty text.
    EXPECT_EQ("table+0x8", symbolAt(program, table + 8));
    EXPECT_EQ("get+0x10", symbolAt(program, get->m_dwLow + 16));
    EXPECT_EQ("", symbolAt(program, 0x30000000));
}

}  // namespace
