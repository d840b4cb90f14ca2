// The instruction set of the simulated target: a 32-bit little-endian
// register machine of our own. Every instruction is 8 bytes, so code has real
// addresses and the CPU can keep a pre-decoded copy indexed by
// (pc - code base) / 8.
//
// Encoding (little-endian, 8 bytes):
//   byte 0  opcode (EOp)
//   byte 1  rd     destination register (for stores: the register stored)
//   byte 2  ra     first source register / base register
//   byte 3  rb     second source register
//   bytes 4..7     imm, a 32-bit immediate (offset, constant, address, cc)
//
// Registers: sixteen 32-bit general registers r0..r15, of which r13 is the
// frame pointer (FP), r14 the stack pointer (SP) and r15 the link register
// (LR); besides them the PC and the status word (PSW).
//
// 64-bit values (long long, double) live in an even/odd register pair: the
// even register holds the low word, the next one the high word. Instructions
// marked "pair" take even register numbers for their pair operands; an odd
// number there is an invalid instruction. float values are held as their
// IEEE-754 single bits in one register, double as IEEE-754 double bits in a
// pair.
//
// Semantics never depend on the host: shifts use the count modulo the width,
// signed overflow wraps, INT_MIN / -1 gives INT_MIN and remainder 0,
// conversions of a float outside the target integer's range give 0 for
// unsigned targets and the minimum for signed ones. Integer division or
// remainder by zero faults.
#pragma once

#include <cstdint>
#include <cstring>

namespace duvasim {
namespace target {

constexpr unsigned NUM_REGISTERS = 16;
constexpr unsigned REG_FP = 13;
constexpr unsigned REG_SP = 14;
constexpr unsigned REG_LR = 15;
constexpr uint32_t INSTRUCTION_SIZE = 8;

// PSW bits.
constexpr uint32_t PSW_T = 1u;  // result of the last compare

// Conditions of the compare instructions (in imm).
enum ECond : uint8_t {
    ccEQ = 0,
    ccNE,
    ccLTS,  // signed less (for float/double: less)
    ccLES,
    ccGTS,
    ccGES,
    ccLTU,  // unsigned less (not valid for float/double compares)
    ccLEU,
    ccGTU,
    ccGEU,
    ccCount
};

// X(name, text, form) -- form documents the operands:
//   R3 rd, ra, rb   RI rd, ra, imm   R2 rd, ra   I rd, imm   M rd, [ra+imm]
//   S rd -> [ra+imm]   J imm   B ra, imm   N none
#define DUVASIM_OPCODES(X)                                                    \
    X(INVALID, "invalid", N) /* 0 is never a valid instruction: faults */     \
    X(NOP, "nop", N)                                                          \
    X(HALT, "halt", N)     /* the program ended: CPU stops */                 \
    X(MOV, "mov", R2)      /* rd = ra */                                      \
    X(MOV64, "mov64", R2)  /* pair rd = pair ra */                            \
    X(LI, "li", I)         /* rd = imm */                                     \
    X(ADD, "add", R3)                                                         \
    X(SUB, "sub", R3)                                                         \
    X(MUL, "mul", R3)                                                         \
    X(DIVS, "divs", R3)                                                       \
    X(DIVU, "divu", R3)                                                       \
    X(REMS, "rems", R3)                                                       \
    X(REMU, "remu", R3)                                                       \
    X(AND, "and", R3)                                                         \
    X(OR, "or", R3)                                                           \
    X(XOR, "xor", R3)                                                         \
    X(SHL, "shl", R3)                                                         \
    X(SHRS, "shrs", R3)    /* arithmetic shift right */                       \
    X(SHRU, "shru", R3)    /* logical shift right */                          \
    X(ADDI, "addi", RI)    /* rd = ra + imm */                                \
    X(NEG, "neg", R2)                                                         \
    X(NOT, "not", R2)      /* bitwise complement */                           \
    X(SEXT8, "sext8", R2)  /* rd = (int8_t)ra */                              \
    X(SEXT16, "sext16", R2)                                                   \
    X(ZEXT8, "zext8", R2)                                                     \
    X(ZEXT16, "zext16", R2)                                                   \
    X(CMP, "cmp", RI)      /* rd = (ra cond rb) ? 1 : 0, cond = imm; PSW.T */ \
    /* 64-bit integer, operands pairs; shift count rb is a single register */\
    X(ADD64, "add64", R3)                                                     \
    X(SUB64, "sub64", R3)                                                     \
    X(MUL64, "mul64", R3)                                                     \
    X(DIVS64, "divs64", R3)                                                   \
    X(DIVU64, "divu64", R3)                                                   \
    X(REMS64, "rems64", R3)                                                   \
    X(REMU64, "remu64", R3)                                                   \
    X(AND64, "and64", R3)                                                     \
    X(OR64, "or64", R3)                                                       \
    X(XOR64, "xor64", R3)                                                     \
    X(SHL64, "shl64", R3)                                                     \
    X(SHRS64, "shrs64", R3)                                                   \
    X(SHRU64, "shru64", R3)                                                   \
    X(NEG64, "neg64", R2)                                                     \
    X(NOT64, "not64", R2)                                                     \
    X(CMP64, "cmp64", RI)  /* rd (single) = (pair ra cond pair rb) */         \
    X(SEXT64, "sext64", R2) /* pair rd = sign-extended ra */                  \
    X(ZEXT64, "zext64", R2) /* pair rd = zero-extended ra */                  \
    /* float: single registers holding float bits */                         \
    X(FADD, "fadd", R3)                                                       \
    X(FSUB, "fsub", R3)                                                       \
    X(FMUL, "fmul", R3)                                                       \
    X(FDIV, "fdiv", R3)                                                       \
    X(FNEG, "fneg", R2)                                                       \
    X(FCMP, "fcmp", RI)    /* rd = (ra cond rb), conds EQ NE LTS LES GTS GES */\
    /* double: pairs */                                                       \
    X(DADD, "dadd", R3)                                                       \
    X(DSUB, "dsub", R3)                                                       \
    X(DMUL, "dmul", R3)                                                       \
    X(DDIV, "ddiv", R3)                                                       \
    X(DNEG, "dneg", R2)                                                       \
    X(DCMP, "dcmp", RI)    /* rd (single) = (pair ra cond pair rb) */         \
    /* conversions: I = int32, U = uint32, L = int64 (pair), */              \
    /* Q = uint64 (pair), F = float, D = double (pair); float->int truncates */\
    X(I2F, "i2f", R2)                                                         \
    X(U2F, "u2f", R2)                                                         \
    X(L2F, "l2f", R2)                                                         \
    X(Q2F, "q2f", R2)                                                         \
    X(I2D, "i2d", R2)                                                         \
    X(U2D, "u2d", R2)                                                         \
    X(L2D, "l2d", R2)                                                         \
    X(Q2D, "q2d", R2)                                                         \
    X(F2I, "f2i", R2)                                                         \
    X(F2U, "f2u", R2)                                                         \
    X(F2L, "f2l", R2)                                                         \
    X(F2Q, "f2q", R2)                                                         \
    X(D2I, "d2i", R2)                                                         \
    X(D2U, "d2u", R2)                                                         \
    X(D2L, "d2l", R2)                                                         \
    X(D2Q, "d2q", R2)                                                         \
    X(F2D, "f2d", R2)                                                         \
    X(D2F, "d2f", R2)                                                         \
    /* memory: address = ra + imm; 64-bit forms use a pair rd */             \
    X(LD8S, "ld8s", M)                                                        \
    X(LD8U, "ld8u", M)                                                        \
    X(LD16S, "ld16s", M)                                                      \
    X(LD16U, "ld16u", M)                                                      \
    X(LD32, "ld32", M)                                                        \
    X(LD64, "ld64", M)                                                        \
    X(ST8, "st8", S)                                                          \
    X(ST16, "st16", S)                                                        \
    X(ST32, "st32", S)                                                        \
    X(ST64, "st64", S)                                                        \
    X(COPY, "copy", RI)    /* copy imm bytes from [ra] to [rd] */             \
    X(PUSH, "push", R2)    /* SP -= 4; [SP] = ra */                           \
    X(POP, "pop", R2)      /* rd = [SP]; SP += 4 */                           \
    /* control */                                                             \
    X(JMP, "jmp", J)       /* PC = imm */                                     \
    X(BZ, "bz", B)         /* if ra == 0: PC = imm */                         \
    X(BNZ, "bnz", B)       /* if ra != 0: PC = imm */                         \
    X(CALL, "call", J)     /* LR = PC + 8; PC = imm */                        \
    X(CALLR, "callr", R2)  /* LR = PC + 8; PC = ra */                         \
    X(RET, "ret", N)       /* PC = LR */                                      \
    X(ENTER, "enter", J)   /* push LR; push FP; FP = SP; SP -= imm */         \
    X(LEAVE, "leave", N)   /* SP = FP; pop FP; pop LR */

enum EOp : uint8_t {
#define DUVASIM_OP_ENUM(name, text, form) op##name,
    DUVASIM_OPCODES(DUVASIM_OP_ENUM)
#undef DUVASIM_OP_ENUM
    opCount
};

enum EForm : uint8_t { formN, formR2, formR3, formRI, formI, formM, formS, formJ, formB };

struct OpInfo {
    const char *m_pszName;
    EForm m_eForm;
};

inline const OpInfo &opInfo(unsigned op)
{
    static const OpInfo table[] = {
#define DUVASIM_OP_INFO(name, text, shape) {text, form##shape},
        DUVASIM_OPCODES(DUVASIM_OP_INFO)
#undef DUVASIM_OP_INFO
    };
    return op < opCount ? table[op] : table[0];
}

// One instruction, encoded or pre-decoded alike: the pre-decoded form is this
// record with the opcode replaced by opINVALID when the encoding is not valid.
struct Instruction {
    uint8_t m_byOp = opINVALID;
    uint8_t m_byRd = 0;
    uint8_t m_byRa = 0;
    uint8_t m_byRb = 0;
    uint32_t m_dwImm = 0;
};
static_assert(sizeof(Instruction) == INSTRUCTION_SIZE, "one instruction is 8 bytes");

inline void encode(const Instruction &instruction, uint8_t *bytes)
{
    bytes[0] = instruction.m_byOp;
    bytes[1] = instruction.m_byRd;
    bytes[2] = instruction.m_byRa;
    bytes[3] = instruction.m_byRb;
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<uint8_t>(instruction.m_dwImm >> (8 * i));
    }
}

// Which register fields of an opcode name pairs (bit 0 rd, 1 ra, 2 rb).
inline unsigned pairOperands(unsigned op)
{
    switch (op) {
    case opMOV64: case opNEG64: case opNOT64: case opDNEG: case opL2D: case opQ2D: case opD2L: case opD2Q:
    case opSHL64: case opSHRS64: case opSHRU64:
        return 3;
    case opADD64: case opSUB64: case opMUL64: case opDIVS64: case opDIVU64: case opREMS64: case opREMU64:
    case opAND64: case opOR64: case opXOR64:
    case opDADD: case opDSUB: case opDMUL: case opDDIV:
        return 7;
    case opCMP64: case opDCMP: return 6;
    case opSEXT64: case opZEXT64: case opI2D: case opU2D: case opF2L: case opF2Q: case opF2D: case opLD64:
    case opST64:
        return 1;
    case opL2F: case opQ2F: case opD2I: case opD2U: case opD2F: return 2;
    default: return 0;
    }
}

// Decodes 8 bytes; an unknown opcode, a register number of 16 or more, an
// odd pair register or a bad condition gives opINVALID.
inline Instruction decode(const uint8_t *bytes)
{
    Instruction instruction;
    instruction.m_byOp = bytes[0];
    instruction.m_byRd = bytes[1];
    instruction.m_byRa = bytes[2];
    instruction.m_byRb = bytes[3];
    instruction.m_dwImm = static_cast<uint32_t>(bytes[4]) | static_cast<uint32_t>(bytes[5]) << 8 |
                          static_cast<uint32_t>(bytes[6]) << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    bool valid = instruction.m_byOp < opCount && instruction.m_byOp != opINVALID &&
                 instruction.m_byRd < NUM_REGISTERS && instruction.m_byRa < NUM_REGISTERS &&
                 instruction.m_byRb < NUM_REGISTERS;
    if (valid) {
        unsigned pairs = pairOperands(instruction.m_byOp);
        if (((pairs & 1) && (instruction.m_byRd & 1)) || ((pairs & 2) && (instruction.m_byRa & 1)) ||
            ((pairs & 4) && (instruction.m_byRb & 1))) {
            valid = false;
        }
        unsigned op = instruction.m_byOp;
        if ((op == opCMP || op == opCMP64) && instruction.m_dwImm >= ccCount) {
            valid = false;
        }
        if ((op == opFCMP || op == opDCMP) && instruction.m_dwImm > ccGES) {
            valid = false;
        }
    }
    if (!valid) {
        instruction = Instruction();
    }
    return instruction;
}

}  // namespace target
}  // namespace duvasim
