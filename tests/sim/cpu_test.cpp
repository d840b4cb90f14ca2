// The simulated CPU on programs written instruction by instruction.
#include "target/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "target/program.h"
#include "cpuprogram.h"

namespace duvasim {
namespace target {
namespace cpu_test {
namespace {

using cpuprogram::I;
using cpuprogram::programOf;

// Instructions are 8 bytes each, so branch targets read as indexes: CODE + 16 is the third
// instruction.
constexpr uint32_t CODE = Memory::CODE_BASE;
constexpr uint32_t DATA = Memory::DATA_BASE;

// The register image of a float: F(1.0f) is 0x3F800000. memcpy keeps the bits, where a cast would
// convert the value to 1, and it avoids reading a float through an integer pointer, which is
// undefined.
uint32_t F(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The same for a double, which fills a register pair: low 32 bits in the even register, high 32
// bits in the odd one. D(3.0) is 0x4008000000000000, so rows with such values give the low
// register as a plain 0.
uint64_t D(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

typedef std::vector<std::pair<unsigned, uint32_t>> Registers;

// A CPU with its own memory, used for one program after another. memory has to be declared before
// cpu, because members are built in that order and cpu is constructed from it.
struct Machine {
    Memory memory;
    Cpu cpu{memory};

    Cpu::EStop run(const std::vector<Instruction> &code, const Registers &registers = Registers())
    {
        // load() has to come before the registers are set, since it puts them back to their start
        // state. The row "jmp" depends on that: it expects r1 to be 0, though the row before it
        // left 77 there.
        cpu.load(programOf(code));
        for (const auto &each : registers) {
            cpu.setReg(each.first, each.second);
        }
        // The budget turns a program that never ends into STOP_LIMIT, so a wrong branch fails the
        // test and doesn't hang it.
        return cpu.run(10000);
    }
    // Joins a register pair, low half first: 1 and 2 give 0x200000001. The high half is widened
    // before the shift, because shifting a 32-bit value by 32 is undefined.
    uint64_t pair(unsigned index) const
    {
        return static_cast<uint64_t>(cpu.reg(index)) | static_cast<uint64_t>(cpu.reg(index + 1)) << 32;
    }
};

struct InstructionCase {
    const char *name;
    Registers registers;
    std::vector<Instruction> code;  // HALT is appended
    unsigned reg;                   // the result register (the even one of a pair)
    // A single register is widened to 64 bits without sign for the comparison, so negative 32-bit
    // results need the cast to uint32_t. A bare -3 would become 0xFFFFFFFFFFFFFFFD and not match
    // 0xFFFFFFFD.
    uint64_t expected;
    bool isPair;
};

// All bits set: -1 to signed opcodes, 4294967295 to unsigned ones. As the odd half of a pair it
// extends the sign of a negative low half.
const uint32_t M1 = 0xFFFFFFFFu;
// The smallest signed 32-bit value. Its quotient by -1 doesn't fit, and the rows expect MIN with
// remainder 0 and no fault. It is also the result of f2i for 3e9 and of d2i for NaN.
const uint32_t MIN = 0x80000000u;

// The usual layout is 32-bit operands in r1 and r2 with the result in r3, and pairs at r2 and r4
// with the result at r6. Division truncates toward zero: -7 / 2 is -3, remainder -1. Shift counts
// wrap at the operand width: 33 shifts a word by 1, 68 shifts a pair by 4. Loads and stores name
// the data register, the base, then the offset last. ENTER 16 saves lr and fp in 8 bytes, so fp
// becomes STACK_TOP - 8 and sp STACK_TOP - 24.
const InstructionCase INSTRUCTION_CASES[] = {
    {"nop", {{1, 7}}, {I(opNOP)}, 1, 7, false},
    {"mov", {{2, 9}}, {I(opMOV, 1, 2)}, 1, 9, false},
    {"mov64", {{2, 1}, {3, 2}}, {I(opMOV64, 4, 2)}, 4, 0x200000001ull, true},
    {"li", {}, {I(opLI, 3, 0, 0, 0xDEADBEEF)}, 3, 0xDEADBEEF, false},
    {"add wraps", {{1, M1}, {2, 2}}, {I(opADD, 3, 1, 2)}, 3, 1, false},
    {"sub", {{1, 2}, {2, 5}}, {I(opSUB, 3, 1, 2)}, 3, 0xFFFFFFFD, false},
    {"mul", {{1, 70000}, {2, 70000}}, {I(opMUL, 3, 1, 2)}, 3, 70000u * 70000u, false},
    {"divs", {{1, static_cast<uint32_t>(-7)}, {2, 2}}, {I(opDIVS, 3, 1, 2)}, 3, static_cast<uint32_t>(-3), false},
    {"divs min/-1", {{1, MIN}, {2, M1}}, {I(opDIVS, 3, 1, 2)}, 3, MIN, false},
    {"divu", {{1, M1}, {2, 2}}, {I(opDIVU, 3, 1, 2)}, 3, 0x7FFFFFFF, false},
    {"rems", {{1, static_cast<uint32_t>(-7)}, {2, 2}}, {I(opREMS, 3, 1, 2)}, 3, M1, false},
    {"rems min/-1", {{1, MIN}, {2, M1}}, {I(opREMS, 3, 1, 2)}, 3, 0, false},
    {"remu", {{1, 7}, {2, 4}}, {I(opREMU, 3, 1, 2)}, 3, 3, false},
    {"and", {{1, 0xF0F0}, {2, 0xFF00}}, {I(opAND, 3, 1, 2)}, 3, 0xF000, false},
    {"or", {{1, 0xF0F0}, {2, 0xFF00}}, {I(opOR, 3, 1, 2)}, 3, 0xFFF0, false},
    {"xor", {{1, 0xF0F0}, {2, 0xFF00}}, {I(opXOR, 3, 1, 2)}, 3, 0x0FF0, false},
    {"shl modulo 32", {{1, 3}, {2, 33}}, {I(opSHL, 3, 1, 2)}, 3, 6, false},
    {"shrs", {{1, MIN}, {2, 4}}, {I(opSHRS, 3, 1, 2)}, 3, 0xF8000000, false},
    {"shru", {{1, MIN}, {2, 4}}, {I(opSHRU, 3, 1, 2)}, 3, 0x08000000, false},
    {"addi", {{1, 10}}, {I(opADDI, 3, 1, 0, static_cast<uint32_t>(-12))}, 3, M1 - 1, false},
    {"neg", {{1, 5}}, {I(opNEG, 3, 1)}, 3, static_cast<uint32_t>(-5), false},
    {"not", {{1, 5}}, {I(opNOT, 3, 1)}, 3, ~5u, false},
    {"sext8", {{1, 0x180}}, {I(opSEXT8, 3, 1)}, 3, 0xFFFFFF80, false},
    {"sext16", {{1, 0x18000}}, {I(opSEXT16, 3, 1)}, 3, 0xFFFF8000, false},
    {"zext8", {{1, 0x1FF}}, {I(opZEXT8, 3, 1)}, 3, 0xFF, false},
    {"zext16", {{1, 0x1FFFF}}, {I(opZEXT16, 3, 1)}, 3, 0xFFFF, false},
    {"cmp signed", {{1, M1}, {2, 1}}, {I(opCMP, 3, 1, 2, ccLTS)}, 3, 1, false},
    {"cmp unsigned", {{1, M1}, {2, 1}}, {I(opCMP, 3, 1, 2, ccLTU)}, 3, 0, false},
    {"cmp eq", {{1, 4}, {2, 4}}, {I(opCMP, 3, 1, 2, ccEQ)}, 3, 1, false},
    {"cmp ges", {{1, 4}, {2, 5}}, {I(opCMP, 3, 1, 2, ccGES)}, 3, 0, false},
    {"add64", {{2, M1}, {3, 0}, {4, 1}, {5, 0}}, {I(opADD64, 6, 2, 4)}, 6, 0x100000000ull, true},
    {"sub64", {{2, 0}, {3, 1}, {4, 1}, {5, 0}}, {I(opSUB64, 6, 2, 4)}, 6, 0xFFFFFFFFull, true},
    {"mul64", {{2, 0x10000}, {3, 0}, {4, 0x10000}, {5, 0}}, {I(opMUL64, 6, 2, 4)}, 6, 0x100000000ull, true},
    {"divs64", {{2, static_cast<uint32_t>(-9)}, {3, M1}, {4, 2}, {5, 0}}, {I(opDIVS64, 6, 2, 4)}, 6,
     static_cast<uint64_t>(-4), true},
    {"divs64 min/-1", {{2, 0}, {3, MIN}, {4, M1}, {5, M1}}, {I(opDIVS64, 6, 2, 4)}, 6, 0x8000000000000000ull, true},
    {"divu64", {{2, 0}, {3, 1}, {4, 2}, {5, 0}}, {I(opDIVU64, 6, 2, 4)}, 6, 0x80000000ull, true},
    {"rems64", {{2, static_cast<uint32_t>(-9)}, {3, M1}, {4, 2}, {5, 0}}, {I(opREMS64, 6, 2, 4)}, 6,
     static_cast<uint64_t>(-1), true},
    {"remu64", {{2, 9}, {3, 1}, {4, 0x10}, {5, 0}}, {I(opREMU64, 6, 2, 4)}, 6, 9, true},
    {"and64", {{2, M1}, {3, 0xF0}, {4, 0xF}, {5, 0xFF}}, {I(opAND64, 6, 2, 4)}, 6, 0xF00000000Full, true},
    {"or64", {{2, 1}, {3, 0}, {4, 0}, {5, 2}}, {I(opOR64, 6, 2, 4)}, 6, 0x200000001ull, true},
    {"xor64", {{2, 3}, {3, 3}, {4, 1}, {5, 1}}, {I(opXOR64, 6, 2, 4)}, 6, 0x200000002ull, true},
    {"shl64", {{2, 1}, {3, 0}, {4, 40}}, {I(opSHL64, 6, 2, 4)}, 6, 1ull << 40, true},
    {"shrs64", {{2, 0}, {3, MIN}, {4, 68}}, {I(opSHRS64, 6, 2, 4)}, 6, 0xF800000000000000ull, true},
    {"shru64", {{2, 0}, {3, MIN}, {4, 60}}, {I(opSHRU64, 6, 2, 4)}, 6, 8, true},
    {"neg64", {{2, 1}, {3, 0}}, {I(opNEG64, 6, 2)}, 6, ~0ull, true},
    {"not64", {{2, 1}, {3, 0}}, {I(opNOT64, 6, 2)}, 6, ~1ull, true},
    {"cmp64 signed", {{2, 0}, {3, M1}, {4, 0}, {5, 0}}, {I(opCMP64, 1, 2, 4, ccLTS)}, 1, 1, false},
    {"cmp64 unsigned", {{2, 0}, {3, M1}, {4, 0}, {5, 0}}, {I(opCMP64, 1, 2, 4, ccGTU)}, 1, 1, false},
    {"sext64", {{2, static_cast<uint32_t>(-2)}}, {I(opSEXT64, 2, 2)}, 2, static_cast<uint64_t>(-2), true},
    {"zext64", {{2, M1}, {3, 5}}, {I(opZEXT64, 2, 2)}, 2, 0xFFFFFFFFull, true},
    {"fadd", {{1, F(1.5f)}, {2, F(2.25f)}}, {I(opFADD, 3, 1, 2)}, 3, F(3.75f), false},
    {"fsub", {{1, F(1.5f)}, {2, F(2.25f)}}, {I(opFSUB, 3, 1, 2)}, 3, F(-0.75f), false},
    {"fmul", {{1, F(1.5f)}, {2, F(2.0f)}}, {I(opFMUL, 3, 1, 2)}, 3, F(3.0f), false},
    {"fdiv", {{1, F(1.0f)}, {2, F(4.0f)}}, {I(opFDIV, 3, 1, 2)}, 3, F(0.25f), false},
    {"fneg", {{1, F(1.0f)}}, {I(opFNEG, 3, 1)}, 3, F(-1.0f), false},
    {"fcmp", {{1, F(1.0f)}, {2, F(2.0f)}}, {I(opFCMP, 3, 1, 2, ccLES)}, 3, 1, false},
    {"dadd", {{2, static_cast<uint32_t>(D(1.5))}, {3, static_cast<uint32_t>(D(1.5) >> 32)},
              {4, static_cast<uint32_t>(D(2.0))}, {5, static_cast<uint32_t>(D(2.0) >> 32)}},
     {I(opDADD, 6, 2, 4)}, 6, D(3.5), true},
    {"dsub", {{2, 0}, {3, static_cast<uint32_t>(D(1.0) >> 32)}, {4, 0}, {5, static_cast<uint32_t>(D(4.0) >> 32)}},
     {I(opDSUB, 6, 2, 4)}, 6, D(-3.0), true},
    {"dmul", {{2, 0}, {3, static_cast<uint32_t>(D(3.0) >> 32)}, {4, 0}, {5, static_cast<uint32_t>(D(4.0) >> 32)}},
     {I(opDMUL, 6, 2, 4)}, 6, D(12.0), true},
    {"ddiv", {{2, 0}, {3, static_cast<uint32_t>(D(3.0) >> 32)}, {4, 0}, {5, static_cast<uint32_t>(D(4.0) >> 32)}},
     {I(opDDIV, 6, 2, 4)}, 6, D(0.75), true},
    {"dneg", {{2, 0}, {3, static_cast<uint32_t>(D(3.0) >> 32)}}, {I(opDNEG, 6, 2)}, 6, D(-3.0), true},
    {"dcmp", {{2, 0}, {3, static_cast<uint32_t>(D(3.0) >> 32)}, {4, 0}, {5, static_cast<uint32_t>(D(4.0) >> 32)}},
     {I(opDCMP, 1, 2, 4, ccGTS)}, 1, 0, false},
    {"i2f", {{1, static_cast<uint32_t>(-3)}}, {I(opI2F, 3, 1)}, 3, F(-3.0f), false},
    {"u2f", {{1, 0x80000000u}}, {I(opU2F, 3, 1)}, 3, F(2147483648.0f), false},
    {"l2f", {{2, static_cast<uint32_t>(-4)}, {3, M1}}, {I(opL2F, 1, 2)}, 1, F(-4.0f), false},
    {"q2f", {{2, 0}, {3, 1}}, {I(opQ2F, 1, 2)}, 1, F(4294967296.0f), false},
    {"i2d", {{1, static_cast<uint32_t>(-3)}}, {I(opI2D, 2, 1)}, 2, D(-3.0), true},
    {"u2d", {{1, M1}}, {I(opU2D, 2, 1)}, 2, D(4294967295.0), true},
    {"l2d", {{2, static_cast<uint32_t>(-4)}, {3, M1}}, {I(opL2D, 4, 2)}, 4, D(-4.0), true},
    {"q2d", {{2, 0}, {3, 1}}, {I(opQ2D, 4, 2)}, 4, D(4294967296.0), true},
    {"f2i", {{1, F(-3.75f)}}, {I(opF2I, 3, 1)}, 3, static_cast<uint32_t>(-3), false},
    {"f2i out of range", {{1, F(3e9f)}}, {I(opF2I, 3, 1)}, 3, MIN, false},
    {"f2u", {{1, F(3e9f)}}, {I(opF2U, 3, 1)}, 3, 3000000000u, false},
    {"f2u negative", {{1, F(-2.0f)}}, {I(opF2U, 3, 1)}, 3, 0, false},
    {"f2l", {{1, F(-2.5f)}}, {I(opF2L, 2, 1)}, 2, static_cast<uint64_t>(-2), true},
    {"f2q", {{1, F(1e10f)}}, {I(opF2Q, 2, 1)}, 2, 10000000000ull, true},
    {"d2i", {{2, 0}, {3, static_cast<uint32_t>(D(-7.0) >> 32)}}, {I(opD2I, 1, 2)}, 1, static_cast<uint32_t>(-7), false},
    {"d2i nan", {{2, 0}, {3, 0x7FF80000}}, {I(opD2I, 1, 2)}, 1, MIN, false},
    {"d2u", {{2, 0}, {3, static_cast<uint32_t>(D(7.0) >> 32)}}, {I(opD2U, 1, 2)}, 1, 7, false},
    {"d2l", {{2, 0}, {3, static_cast<uint32_t>(D(-8.0) >> 32)}}, {I(opD2L, 4, 2)}, 4, static_cast<uint64_t>(-8), true},
    {"d2q", {{2, 0}, {3, static_cast<uint32_t>(D(8.0) >> 32)}}, {I(opD2Q, 4, 2)}, 4, 8, true},
    {"f2d", {{1, F(0.5f)}}, {I(opF2D, 2, 1)}, 2, D(0.5), true},
    {"d2f", {{2, 0}, {3, static_cast<uint32_t>(D(0.5) >> 32)}}, {I(opD2F, 1, 2)}, 1, F(0.5f), false},
    {"d2f beyond float", {{2, 0}, {3, static_cast<uint32_t>(D(1e300) >> 32)}}, {I(opD2F, 1, 2)}, 1, 0x7F800000,
     false},
    {"st8 ld8s", {{1, DATA}, {2, 0x1FF}}, {I(opST8, 2, 1, 0, 3), I(opLD8S, 3, 1, 0, 3)}, 3, 0xFFFFFFFF, false},
    {"st8 ld8u", {{1, DATA}, {2, 0x1FF}}, {I(opST8, 2, 1, 0, 3), I(opLD8U, 3, 1, 0, 3)}, 3, 0xFF, false},
    {"st16 ld16s", {{1, DATA}, {2, 0x18001}}, {I(opST16, 2, 1, 0, 1), I(opLD16S, 3, 1, 0, 1)}, 3, 0xFFFF8001, false},
    {"st16 ld16u", {{1, DATA}, {2, 0x18001}}, {I(opST16, 2, 1, 0, 1), I(opLD16U, 3, 1, 0, 1)}, 3, 0x8001, false},
    {"st32 ld32 little-endian", {{1, DATA}, {2, 0x11223344}}, {I(opST32, 2, 1, 0, 5), I(opLD8U, 3, 1, 0, 5)}, 3,
     0x44, false},
    {"st32 ld32", {{1, DATA}, {2, 0x11223344}}, {I(opST32, 2, 1, 0, 5), I(opLD32, 3, 1, 0, 5)}, 3, 0x11223344,
     false},
    {"st64 ld64", {{1, DATA}, {2, 1}, {3, 2}}, {I(opST64, 2, 1, 0, 4), I(opLD64, 4, 1, 0, 4)}, 4, 0x200000001ull,
     true},
    {"copy", {{1, DATA}, {2, DATA + 16}, {3, 0xCAFE}},
     {I(opST32, 3, 1, 0, 0), I(opCOPY, 2, 1, 0, 4), I(opLD32, 4, 2, 0, 0)}, 4, 0xCAFE, false},
    {"push pop", {{1, 77}}, {I(opPUSH, 0, 1), I(opPOP, 2)}, 2, 77, false},
    {"push moves sp", {{1, 77}}, {I(opPUSH, 0, 1)}, REG_SP, Memory::STACK_TOP - 4, false},
    {"jmp", {}, {I(opJMP, 0, 0, 0, CODE + 16), I(opLI, 1, 0, 0, 1), I(opLI, 2, 0, 0, 2)}, 1, 0, false},
    {"bz taken", {{1, 0}}, {I(opBZ, 0, 1, 0, CODE + 16), I(opLI, 2, 0, 0, 1), I(opNOP)}, 2, 0, false},
    {"bz not taken", {{1, 1}}, {I(opBZ, 0, 1, 0, CODE + 16), I(opLI, 2, 0, 0, 1), I(opNOP)}, 2, 1, false},
    {"bnz taken", {{1, 1}}, {I(opBNZ, 0, 1, 0, CODE + 16), I(opLI, 2, 0, 0, 1), I(opNOP)}, 2, 0, false},
    {"call ret", {},
     {I(opCALL, 0, 0, 0, CODE + 24), I(opADDI, 1, 1, 0, 100), I(opJMP, 0, 0, 0, CODE + 40), I(opLI, 1, 0, 0, 5),
      I(opRET)},
     1, 105, false},
    {"call sets lr", {}, {I(opCALL, 0, 0, 0, CODE + 8)}, REG_LR, CODE + 8, false},
    {"callr", {{2, CODE + 24}},
     {I(opCALLR, 0, 2), I(opADDI, 1, 1, 0, 100), I(opJMP, 0, 0, 0, CODE + 40), I(opLI, 1, 0, 0, 5), I(opRET)}, 1,
     105, false},
    {"enter builds the frame", {{REG_LR, 0x1234}}, {I(opENTER, 0, 0, 0, 16)}, REG_SP, Memory::STACK_TOP - 24, false},
    {"enter sets fp", {}, {I(opENTER, 0, 0, 0, 16)}, REG_FP, Memory::STACK_TOP - 8, false},
    {"leave restores lr", {{REG_LR, 0x1234}, {REG_FP, 0x55}},
     {I(opENTER, 0, 0, 0, 16), I(opLI, REG_LR), I(opLEAVE)}, REG_LR, 0x1234, false},
    {"leave restores fp and sp", {{REG_FP, 0x55}},
     {I(opENTER, 0, 0, 0, 16), I(opLEAVE), I(opMOV, 1, REG_FP), I(opSUB, 2, REG_SP, 1)}, 2,
     Memory::STACK_TOP - 0x55, false},
};

// Runs the rows on one shared machine, so they also depend on load() clearing what earlier rows
// left in the registers.
TEST(CpuTest, eachInstruction)
{
    Machine machine;
    for (const InstructionCase &each : INSTRUCTION_CASES) {
        SCOPED_TRACE(each.name);
        std::vector<Instruction> code = each.code;
        // Rows may jump to this HALT: "call ret" has five instructions at offsets 0 to 32, and its
        // JMP to CODE + 40 lands here.
        code.push_back(I(opHALT));
        // Fatal, because the result means nothing if the program didn't halt. The fault text tells
        // why it stopped.
        ASSERT_EQ(Cpu::STOP_HALT, machine.run(code, each.registers)) << machine.cpu.fault().m_strText;
        // pc stays on the HALT and doesn't step past it: one instruction plus HALT gives CODE + 8.
        EXPECT_EQ(CODE + (code.size() - 1) * INSTRUCTION_SIZE, machine.cpu.pc());
        if (each.isPair) {
            EXPECT_EQ(each.expected, machine.pair(each.reg));
        } else {
            EXPECT_EQ(each.expected, machine.cpu.reg(each.reg));
        }
    }
}

// Both compares read r1 and r2, which are 0 after load(), so EQ holds and NE doesn't.
TEST(CpuTest, compareSetsTheStatusWord)
{
    Machine machine;
    machine.run({I(opCMP, 3, 1, 2, ccEQ), I(opHALT)});
    EXPECT_EQ(PSW_T, machine.cpu.psw() & PSW_T);
    machine.run({I(opCMP, 3, 1, 2, ccNE), I(opHALT)});
    EXPECT_EQ(0u, machine.cpu.psw() & PSW_T);
}

// The HALT that ends a run isn't counted, so three NOPs and a HALT give 3 cycles and 3
// instructions.
TEST(CpuTest, cyclesCountInstructions)
{
    Machine machine;
    machine.run({I(opNOP), I(opNOP), I(opNOP), I(opHALT)});
    EXPECT_EQ(3u, machine.cpu.cycles());
    EXPECT_EQ(3u, machine.cpu.instructions());
    // A loop that the budget cuts.
    machine.cpu.load(programOf({I(opJMP, 0, 0, 0, CODE)}));
    // The jump goes to itself, so the budget is what ends this run. The count is 1000 and not
    // 1003, so it started again at zero for the new program.
    EXPECT_EQ(Cpu::STOP_LIMIT, machine.cpu.run(1000));
    EXPECT_EQ(1000u, machine.cpu.cycles());
}

struct FaultCase {
    const char *name;
    Registers registers;
    std::vector<Instruction> code;
    EFaultKind kind;
    uint32_t pc;  // of the faulting instruction
    // The whole message is compared. Its address is the one that the access or fetch hit, which
    // isn't always pc: for "word across the end of data" pc is CODE and the text names 0x200FFFFE.
    const char *text;
};

const uint32_t STACK_BOTTOM = Memory::STACK_BASE;

// Divisors that aren't listed are zero because load() clears the registers. The NOP in the first
// row shows that pc is the faulting instruction and not the start. With a bad jump the JMP itself
// completes, so pc is its target; CODE + 4 fails because it lies inside an instruction. ENTER
// saves 8 bytes and then takes its frame, so a frame of STACK_SIZE ends 8 below the stack, at
// 0x20EFFFF8. Stores just under the stack count as overflow, not as unmapped memory.
const FaultCase FAULT_CASES[] = {
    {"divs by zero", {{1, 5}}, {I(opNOP), I(opDIVS, 3, 1, 2)}, FAULT_DIVISION_BY_ZERO, CODE + 8, "division by zero"},
    {"divu by zero", {{1, 5}}, {I(opDIVU, 3, 1, 2)}, FAULT_DIVISION_BY_ZERO, CODE, "division by zero"},
    {"rems by zero", {{1, 5}}, {I(opREMS, 3, 1, 2)}, FAULT_DIVISION_BY_ZERO, CODE, "division by zero"},
    {"remu by zero", {{1, 5}}, {I(opREMU, 3, 1, 2)}, FAULT_DIVISION_BY_ZERO, CODE, "division by zero"},
    {"divs64 by zero", {}, {I(opDIVS64, 6, 2, 4)}, FAULT_DIVISION_BY_ZERO, CODE, "division by zero"},
    {"remu64 by zero", {}, {I(opREMU64, 6, 2, 4)}, FAULT_DIVISION_BY_ZERO, CODE, "division by zero"},
    {"opcode 0", {}, {I(opINVALID)}, FAULT_INVALID_INSTRUCTION, CODE, "invalid instruction at 0x00010000"},
    {"unknown opcode", {}, {I(static_cast<EOp>(200))}, FAULT_INVALID_INSTRUCTION, CODE,
     "invalid instruction at 0x00010000"},
    {"odd pair", {}, {I(opADD64, 1, 2, 4)}, FAULT_INVALID_INSTRUCTION, CODE, "invalid instruction at 0x00010000"},
    {"register 16", {}, {I(opMOV, 16, 1)}, FAULT_INVALID_INSTRUCTION, CODE, "invalid instruction at 0x00010000"},
    {"read of null", {}, {I(opLD32, 1, 0, 0, 0)}, FAULT_MEMORY, CODE, "read of unmapped memory at 0x00000000"},
    {"write to code", {{1, CODE}}, {I(opST8, 2, 1, 0, 0)}, FAULT_MEMORY, CODE,
     "write to read-only memory at 0x00010000"},
    {"word across the end of data", {{1, DATA + Memory::DATA_SIZE - 2}}, {I(opLD32, 2, 1)}, FAULT_MEMORY, CODE,
     "read of unmapped memory at 0x200FFFFE"},
    {"copy into code", {{1, DATA}, {2, CODE}}, {I(opCOPY, 2, 1, 0, 4)}, FAULT_MEMORY, CODE,
     "write to read-only memory at 0x00010000"},
    {"jump out of code", {}, {I(opJMP, 0, 0, 0, 0x100)}, FAULT_EXECUTE, 0x100, "execution outside the code at 0x00000100"},
    {"jump between instructions", {}, {I(opJMP, 0, 0, 0, CODE + 4)}, FAULT_EXECUTE, CODE + 4,
     "execution outside the code at 0x00010004"},
    {"enter beyond the stack", {}, {I(opENTER, 0, 0, 0, Memory::STACK_SIZE)}, FAULT_STACK_OVERFLOW, CODE,
     "stack overflow at 0x20EFFFF8"},
    {"push at the bottom", {{REG_SP, STACK_BOTTOM}}, {I(opPUSH, 0, 1)}, FAULT_STACK_OVERFLOW, CODE,
     "stack overflow at 0x20EFFFFC"},
    {"store below the stack", {{1, STACK_BOTTOM}}, {I(opST32, 2, 1, 0, static_cast<uint32_t>(-16))},
     FAULT_STACK_OVERFLOW, CODE, "stack overflow at 0x20EFFFF0"},
};

TEST(CpuTest, eachFaultStopsTheCpuAtItsInstruction)
{
    Machine machine;
    for (const FaultCase &each : FAULT_CASES) {
        SCOPED_TRACE(each.name);
        std::vector<Instruction> code = each.code;
        // If the instruction under test doesn't fault, the run ends with STOP_HALT. Without the
        // HALT it would run off the end of the code and fault there instead.
        code.push_back(I(opHALT));
        EXPECT_EQ(Cpu::STOP_FAULT, machine.run(code, each.registers));
        EXPECT_EQ(each.kind, machine.cpu.fault().m_eKind);
        EXPECT_EQ(each.text, machine.cpu.fault().m_strText);
        EXPECT_EQ(each.pc, machine.cpu.pc());
        EXPECT_EQ(each.pc, machine.cpu.fault().m_dwPC);
    }
}

// A 64-bit store 4 bytes before the end of data has room for its low half only. It must fail as a
// whole, with the low half unwritten too.
TEST(CpuTest, aFaultingStoreChangesNothing)
{
    Machine machine;
    // r4 is the low half of the stored pair. r2 is 0, so the offset alone is the address.
    machine.run({I(opLI, 4, 0, 0, 4), I(opST64, 4, 2, 0, DATA + Memory::DATA_SIZE - 4), I(opHALT)});
    // Starts as 1 so that the 0 checked below has to come from memory. A store that wrote its low
    // half before failing would leave 4 there.
    uint32_t last = 1;
    EXPECT_EQ(FAULT_MEMORY, machine.cpu.fault().m_eKind);
    ASSERT_TRUE(machine.cpu.readWord(DATA + Memory::DATA_SIZE - 4, last));
    EXPECT_EQ(0u, last);
}

// Notes each call for a hook and answers with a preset decision, so a test can count the calls and
// choose between stopping and going on.
class RecordingHandler : public HookHandler {
public:
    // True makes run() end with STOP_HOOK before the instruction at pc; false lets that
    // instruction run.
    bool onHook(Cpu &, uint32_t pc, uint8_t kinds) override
    {
        m_seen.push_back(pc);
        m_kinds = kinds;
        return m_isStop;
    }
    std::vector<uint32_t> m_seen;
    // The kinds of the latest call as a bit set; two hooks at one address arrive together in one
    // call.
    uint8_t m_kinds = 0;
    bool m_isStop = true;
};

// Register 1 shows how far the program got: LI makes it 1, and the two ADDIs make it 2 and then 3.
TEST(CpuTest, hooksStopBeforeTheirInstructionAndResume)
{
    Machine machine;
    RecordingHandler handler;
    // The CPU is given a pointer, so a change of m_isStop counts from the next call on, and
    // handler has to live through the runs below.
    machine.cpu.setHookHandler(&handler);
    machine.cpu.load(programOf({I(opLI, 1, 0, 0, 1), I(opADDI, 1, 1, 0, 1), I(opADDI, 1, 1, 0, 1), I(opHALT)}));
    ASSERT_TRUE(machine.cpu.addHook(CODE + 8, HOOK_BREAKPOINT));
    ASSERT_TRUE(machine.cpu.addHook(CODE + 8, HOOK_COVERAGE));
    // Refused, since CODE + 4 is in the middle of an instruction.
    EXPECT_FALSE(machine.cpu.addHook(CODE + 4, HOOK_BREAKPOINT));
    EXPECT_EQ(Cpu::STOP_HOOK, machine.cpu.run(100));
    EXPECT_EQ(CODE + 8, machine.cpu.pc());
    EXPECT_EQ(1u, machine.cpu.reg(1));
    EXPECT_EQ(HOOK_BREAKPOINT | HOOK_COVERAGE, handler.m_kinds);
    // Resuming runs the hooked instruction without asking again.
    EXPECT_EQ(Cpu::STOP_HALT, machine.cpu.run(100, true));
    EXPECT_EQ(3u, machine.cpu.reg(1));
    EXPECT_EQ(std::vector<uint32_t>{CODE + 8}, handler.m_seen);
    // A handler that lets the CPU go on; a removed hook is not asked.
    handler.m_isStop = false;
    // Goes back to the start without loading again. The hooks stay in place, as the second entry
    // in m_seen shows.
    machine.cpu.reset(CODE);
    EXPECT_EQ(Cpu::STOP_HALT, machine.cpu.run(100));
    EXPECT_EQ(3u, machine.cpu.reg(1));
    EXPECT_EQ(2u, handler.m_seen.size());
    machine.cpu.removeHook(CODE + 8, HOOK_BREAKPOINT);
    EXPECT_EQ(HOOK_COVERAGE, machine.cpu.hooksAt(CODE + 8));
    // Takes no address and removes this kind of hook. With no kind left at CODE + 8 the handler
    // isn't called, and the count stays at 2.
    machine.cpu.removeHooks(HOOK_COVERAGE);
    machine.cpu.reset(CODE);
    EXPECT_EQ(Cpu::STOP_HALT, machine.cpu.run(100));
    EXPECT_EQ(2u, handler.m_seen.size());
}

// The debugger path can write to code, where a store by the program faults. codeChanged() has to
// follow the write, or the CPU could go on with the instruction decoded from the old bytes.
TEST(CpuTest, debuggerWritesToCodeAreDecodedAgain)
{
    Machine machine;
    machine.cpu.load(programOf({I(opLI, 1, 0, 0, 1), I(opHALT)}));
    uint8_t bytes[INSTRUCTION_SIZE];
    encode(I(opLI, 1, 0, 0, 42), bytes);
    machine.memory.debugWrite(CODE, INSTRUCTION_SIZE, bytes, nullptr);
    machine.cpu.codeChanged(CODE, INSTRUCTION_SIZE);
    EXPECT_EQ(Cpu::STOP_HALT, machine.cpu.run(100));
    EXPECT_EQ(42u, machine.cpu.reg(1));
}

// Debugger accesses work byte by byte: the mapped part succeeds, and each byte gets its own
// status, 0 for done and 1 for not.
TEST(MemoryTest, debuggerAccessReportsEachByte)
{
    Memory memory;
    uint8_t data[4] = {1, 2, 3, 4};
    // Filled with 9, which is neither result, so an entry that wasn't written shows up.
    uint8_t status[4] = {9, 9, 9, 9};
    EXPECT_FALSE(memory.debugWrite(DATA + Memory::DATA_SIZE - 2, 4, data, status));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 1}), std::vector<uint8_t>(status, status + 4));
    uint8_t back[4] = {};
    EXPECT_TRUE(memory.debugRead(CODE, 4, back, status));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), std::vector<uint8_t>(status, status + 4));
    EXPECT_TRUE(memory.debugWrite(CODE, 2, data, status));
    uint32_t word = 0;
    EXPECT_EQ(ACCESS_OK, memory.load(CODE, 4, word));
    // Bytes 1 and 2 read as 0x0201 in little-endian order; the two bytes above them were not
    // written and are 0.
    EXPECT_EQ(0x0201u, word);
    EXPECT_EQ(ACCESS_RIGHTS, memory.store(CODE, 4, word));
    EXPECT_EQ(ACCESS_OK, memory.store(Memory::PERIPHERAL_BASE, 4, 7));
    // The end is exclusive: this is the first address past the peripheral space.
    EXPECT_EQ(ACCESS_UNMAPPED, memory.load(Memory::PERIPHERAL_SPACE_END, 1, word));
}

}  // namespace
}  // namespace cpu_test
}  // namespace target
}  // namespace duvasim
