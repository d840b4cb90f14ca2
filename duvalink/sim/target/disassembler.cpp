/*
 * Renders instructions as assembly text and classifies their control flow. The program overload
 * checks that the address holds a whole instruction, decodes it and hands it to the instruction
 * overload, which formats the operands and fills in the branch details. Operands that may be
 * addresses go through the symbol lookup, which searches functions and then globals, and fall back
 * to a number when no name matches. Nothing here keeps state: the results depend only on the
 * arguments and the constant tables.
 */
#include "disassembler.h"

#include <cstdio>

namespace duvasim {
namespace target {

namespace {

// Indexed by the immediate of a compare, so the order must follow the condition codes and there
// must be an entry for each value below ccCount.
const char *const CONDITIONS[] = {"EQ", "NE", "LTS", "LES", "GTS", "GES", "LTU", "LEU", "GTU", "GEU"};

std::string reg(unsigned index)
{
    return "r" + std::to_string(index);
}

std::string hexAddress(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", address);
    return text;
}

// Small constants read best in decimal, addresses and masks in hexadecimal.
std::string constant(uint32_t value)
{
    // The range test is on the signed reading: 0xFFFFFFFF prints as -1, while 65536 is just out of
    // range and prints as 0x00010000.
    const int32_t signedValue = static_cast<int32_t>(value);
    if (signedValue >= -65536 && signedValue <= 65535) {
        return std::to_string(signedValue);
    }
    return hexAddress(value);
}

std::string memoryOperand(unsigned base, uint32_t offset)
{
    const int32_t signedOffset = static_cast<int32_t>(offset);
    if (signedOffset == 0) {
        return "[" + reg(base) + "]";
    }
    const std::string sign = signedOffset < 0 ? "-" : "+";
    // Negating in unsigned arithmetic stays defined even for 0x80000000, which has no positive
    // signed counterpart. An offset of 0xFFFFFFF8 gives magnitude 8, hence "-8".
    const uint32_t magnitude = signedOffset < 0 ? 0u - offset : offset;
    return "[" + reg(base) + sign + constant(magnitude) + "]";
}

// The flag picks the fallback: a jump target is certainly an address and prints in hexadecimal, a
// loaded constant may be a plain number.
std::string addressOperand(uint32_t address, const Program *program, ESymbolMode symbols, bool numberWhenUnnamed)
{
    if (program != nullptr && symbols != symNone) {
        const std::string name = symbolAt(*program, address);
        if (!name.empty()) {
            return symbols == symNames ? name : name + " (" + hexAddress(address) + ")";
        }
    }
    return numberWhenUnnamed ? hexAddress(address) : constant(address);
}

std::string offsetText(const std::string &name, uint32_t offset)
{
    if (offset == 0) {
        return name;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "+0x%X", offset);
    return name + text;
}

}  // namespace

std::string symbolAt(const Program &program, uint32_t address)
{
    if (const Function *function = program.functionAt(address)) {
        return offsetText(function->m_strName, address - function->m_dwLow);
    }
    for (const Variable &global : program.m_globals) {
        // A global with an unknown type or size 0 counts as one byte, so its own address still
        // finds it. Comparing the difference rather than address + size avoids wraparound at the
        // top of the address space.
        const uint32_t size =
            global.m_dwType < program.m_types.size() ? program.m_types[global.m_dwType].m_dwSize : 0;
        if (address >= global.m_dwAddress && address - global.m_dwAddress < (size != 0 ? size : 1)) {
            return offsetText(global.m_strName, address - global.m_dwAddress);
        }
    }
    return std::string();
}

DisassembledInstruction disassemble(const Instruction &instruction, const Program *program, ESymbolMode symbols)
{
    DisassembledInstruction line;
    const OpInfo &info = opInfo(instruction.m_byOp);
    line.m_strOpCode = info.m_pszName;
    const unsigned rd = instruction.m_byRd;
    const unsigned ra = instruction.m_byRa;
    const unsigned rb = instruction.m_byRb;
    const uint32_t imm = instruction.m_dwImm;
    switch (instruction.m_byOp) {
    case opPUSH:
    case opCALLR:
        line.m_strArgs = reg(ra);
        break;
    case opPOP:
        line.m_strArgs = reg(rd);
        break;
    case opCMP:
    case opCMP64:
    case opFCMP:
    case opDCMP:
        // The immediate comes straight from the instruction, so an out-of-range condition prints
        // "?" instead of reading past the table.
        line.m_strArgs = reg(rd) + ", " + reg(ra) + ", " + reg(rb) + ", " + (imm < ccCount ? CONDITIONS[imm] : "?");
        break;
    case opENTER:
        line.m_strArgs = std::to_string(imm);
        break;
    case opLI:
        // A value that happens to equal a symbol's address is shown by name too, as the
        // instruction doesn't tell the two apart.
        line.m_strArgs = reg(rd) + ", " + addressOperand(imm, program, symbols, false);
        break;
    default:
        switch (info.m_eForm) {
        case formN:
            break;
        case formR2:
            line.m_strArgs = reg(rd) + ", " + reg(ra);
            break;
        case formR3:
            line.m_strArgs = reg(rd) + ", " + reg(ra) + ", " + reg(rb);
            break;
        case formRI:
            line.m_strArgs = reg(rd) + ", " + reg(ra) + ", " + constant(imm);
            break;
        case formI:
            line.m_strArgs = reg(rd) + ", " + constant(imm);
            break;
        case formM:
        case formS:
            line.m_strArgs = reg(rd) + ", " + memoryOperand(ra, imm);
            break;
        case formJ:
            line.m_strArgs = addressOperand(imm, program, symbols, true);
            break;
        case formB:
            line.m_strArgs = reg(ra) + ", " + addressOperand(imm, program, symbols, true);
            break;
        }
    }
    // Indirect branches leave the target unset, because it is known only when they execute.
    switch (instruction.m_byOp) {
    case opJMP:
        line.m_isBranch = true;
        line.m_dwBranchTarget = imm;
        break;
    case opBZ:
    case opBNZ:
        line.m_isBranch = true;
        line.m_isConditional = true;
        line.m_dwBranchTarget = imm;
        break;
    case opCALL:
        line.m_isBranch = true;
        line.m_isCall = true;
        line.m_dwBranchTarget = imm;
        break;
    case opCALLR:
        line.m_isBranch = true;
        line.m_isCall = true;
        line.m_isIndirect = true;
        break;
    case opRET:
        line.m_isBranch = true;
        line.m_isIndirect = true;
        break;
    default:
        break;
    }
    return line;
}

bool holdsInstruction(const Program &program, uint32_t address)
{
    const uint32_t base = program.m_layout.m_dwCodeBase;
    // The lower bound is tested first because the subtraction would wrap below the base. The sum
    // is 64-bit so that an offset near 2^32 can't wrap to a small number and pass. With 20 bytes
    // of code, offset 16 fails, since 24 exceeds 20.
    return address >= base && (address - base) % INSTRUCTION_SIZE == 0 &&
           static_cast<uint64_t>(address - base) + INSTRUCTION_SIZE <= program.m_code.size();
}

std::string disassemble(const Program &program, uint32_t address, ESymbolMode symbols)
{
    if (!holdsInstruction(program, address)) {
        return std::string();
    }
    const Instruction instruction = decode(&program.m_code[address - program.m_layout.m_dwCodeBase]);
    const DisassembledInstruction line = disassemble(instruction, &program, symbols);
    return line.m_strArgs.empty() ? line.m_strOpCode : line.m_strOpCode + " " + line.m_strArgs;
}

}  // namespace target
}  // namespace duvasim
