// Hand-written programs for the simulated CPU's tests: one instruction from
// its fields, and a program of instructions at the start of code.
#pragma once

#include <cstdint>
#include <vector>

#include "target/cpu.h"
#include "target/program.h"

namespace duvasim {
namespace target {
namespace cpuprogram {

inline Instruction I(EOp op, unsigned rd = 0, unsigned ra = 0, unsigned rb = 0, uint32_t imm = 0)
{
    Instruction instruction;
    instruction.m_byOp = op;
    instruction.m_byRd = static_cast<uint8_t>(rd);
    instruction.m_byRa = static_cast<uint8_t>(ra);
    instruction.m_byRb = static_cast<uint8_t>(rb);
    instruction.m_dwImm = imm;
    return instruction;
}

// Entered at the first instruction.
inline Program programOf(const std::vector<Instruction> &code)
{
    Program program;
    program.m_dwEntry = Memory::CODE_BASE;
    program.m_code.resize(code.size() * INSTRUCTION_SIZE);
    for (size_t i = 0; i < code.size(); ++i) {
        encode(code[i], &program.m_code[i * INSTRUCTION_SIZE]);
    }
    return program;
}

} // namespace cpuprogram
} // namespace target
} // namespace duvasim
