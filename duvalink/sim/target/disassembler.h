// The target's instructions as text, in the syntax of COMPILER.md
// ("addi r14, r14, -8", "ld32 r0, [r13-4]", "call 0x00010040"), with their
// control flow. Disassembly, coverage and trace views share it.
#pragma once

#include <cstdint>
#include <string>

#include "isa.h"
#include "program.h"

namespace duvasim {
namespace target {

// How operands that are code or data addresses are shown: as numbers, as
// the function or global that holds them ("square", "table+8"), or as both
// ("square (0x00010040)"). Addresses that no symbol holds stay numbers.
enum ESymbolMode : uint8_t { symNone, symNames, symNamesAndValues };

struct DisassembledInstruction {
    std::string m_strOpCode;
    std::string m_strArgs;
    // jmp, bz, bnz and call: where they go; 0 for the rest.
    uint32_t m_dwBranchTarget = 0;
    // Anything that may leave the sequential flow: jumps, calls and ret.
    bool m_isBranch = false;
    bool m_isCall = false;
    bool m_isConditional = false;
    // The target comes from a register: callr and ret.
    bool m_isIndirect = false;
};

// One decoded instruction; program (may be null) names addresses.
DisassembledInstruction disassemble(const Instruction &instruction, const Program *program,
                                    ESymbolMode symbols = symNone);

// True when the address is the start of an instruction of the program's code.
bool holdsInstruction(const Program &program, uint32_t address);

// The instruction at an address of the program's code, as op-code and
// arguments joined by a blank ("halt", "mov r1, r0"); empty when the
// address holds no instruction.
std::string disassemble(const Program &program, uint32_t address, ESymbolMode symbols = symNone);

// The name of the function or global that holds an address, with "+offset"
// in hexadecimal past its start; empty when none holds it.
std::string symbolAt(const Program &program, uint32_t address);

}  // namespace target
}  // namespace duvasim
