/*
 * Turns the machine code of one partition into instruction records with flow flags, jump target,
 * memory access size and text. makeInstructions collects the address ranges that belong to the
 * partition, sorts them and decodes each one step by step; describe fills a record from a decoded
 * instruction. The records hold copies of what they report, so the list does not need the program
 * once it is built.
 */
#include "eclipse/instructions.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "eclipse/objects.h"
#include "target/disassembler.h"
#include "target/isa.h"

namespace duvasim {
namespace eclipse {

namespace {

using target::Instruction;

// OpCode returns a pointer into m_strOpCode, so it is good only while the item lives and the
// string is unchanged.
class InstructionItem final : public solvane::SInstruction {
public:
    const char *OpCode() override { return m_strOpCode.c_str(); }

    std::string m_strOpCode;
};

typedef List<solvane::SInstruction, InstructionItem> InstructionList;

// The instruction's text as the disassembly shows it, without symbols.
std::string opCodeText(const Instruction &instruction)
{
    const target::DisassembledInstruction text = target::disassemble(instruction, nullptr);
    return text.m_strArgs.empty() ? text.m_strOpCode : text.m_strOpCode + " " + text.m_strArgs;
}

// Bytes that a load reads, or 0 for an op that is not a load; describe takes the 0 as the sign to
// try storeSize.
BYTE loadSize(unsigned op)
{
    switch (op) {
    case target::opLD8S: case target::opLD8U: return 1;
    case target::opLD16S: case target::opLD16U: return 2;
    case target::opLD32: return 4;
    case target::opLD64: return 8;
    default: return 0;
    }
}

BYTE storeSize(unsigned op)
{
    switch (op) {
    case target::opST8: return 1;
    case target::opST16: return 2;
    case target::opST32: return 4;
    case target::opST64: return 8;
    default: return 0;
    }
}

void describe(const Instruction &instruction, uint32_t address, InstructionItem &item)
{
    typedef solvane::SInstruction S;
    // These defaults describe a sequential instruction without memory access. The cases below
    // replace what differs, so an op that neither jumps nor touches memory keeps them.
    item.m_aAddress = address;
    item.m_aJumpTarget = 0;
    item.m_wFlags = S::flFlowSequential;
    item.m_byInstrSize = static_cast<BYTE>(target::INSTRUCTION_SIZE);
    item.m_byMemAccessSize = 0;
    const unsigned op = instruction.m_byOp;
    switch (op) {
    case target::opJMP:
        item.m_wFlags = S::flFlowDirectJump;
        item.m_aJumpTarget = instruction.m_dwImm;
        break;
    case target::opBZ:
    case target::opBNZ:
        item.m_wFlags = S::flFlowDirectJump | S::flConditional;
        item.m_aJumpTarget = instruction.m_dwImm;
        break;
    case target::opCALL:
        // A call pushes nothing: the return address goes to LR.
        item.m_wFlags = S::flFlowDirectJump | S::flCall;
        item.m_aJumpTarget = instruction.m_dwImm;
        break;
    // The instruction itself does not hold the target, so m_aJumpTarget stays 0, as it does for
    // opRET.
    case target::opCALLR: item.m_wFlags = S::flFlowIndirectJump | S::flCall; break;
    case target::opRET: item.m_wFlags = S::flFlowIndirectJump; break;
    case target::opPUSH:
    case target::opENTER:
        item.m_wFlags = S::flWrite;
        item.m_byMemAccessSize = 4;
        break;
    case target::opPOP:
    case target::opLEAVE:
        item.m_wFlags = S::flRead;
        item.m_byMemAccessSize = 4;
        break;
    case target::opCOPY:
        item.m_wFlags = S::flRead | S::flWrite;
        // A block larger than the field holds has no single access size.
        item.m_byMemAccessSize = instruction.m_dwImm <= 0xFF ? static_cast<BYTE>(instruction.m_dwImm) : 0;
        break;
    default:
        if (const BYTE loaded = loadSize(op)) {
            item.m_wFlags = S::flRead;
            item.m_byMemAccessSize = loaded;
        } else if (const BYTE stored = storeSize(op)) {
            item.m_wFlags = S::flWrite;
            item.m_byMemAccessSize = stored;
        }
        break;
    }
    item.m_strOpCode = opCodeText(instruction);
}

}  // namespace

std::shared_ptr<solvane::IInstructions> makeInstructions(const std::shared_ptr<const target::Program> &program,
                                                         uint32_t partition)
{
    auto list = std::make_shared<InstructionList>();
    // A missing program or an unknown partition gives an empty list, not a null pointer.
    if (!program || partition >= program->m_partitions.size()) {
        return list;
    }
    // Code ranges [low, high) of the partition: its modules' functions, and
    // the startup code where the partition holds main, which it calls.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const target::Function &function : program->m_functions) {
        if (function.m_dwModule < program->m_modules.size() &&
            program->m_modules[function.m_dwModule].m_dwPartition == partition) {
            ranges.emplace_back(function.m_dwLow, function.m_dwHigh);
        }
    }
    const target::Function *main = program->findFunction("main");
    // The loop above finds functions only. The startup code is added here if no function covers
    // the entry point; otherwise its instructions could be listed twice.
    if (main != nullptr && main->m_dwModule < program->m_modules.size() &&
        program->m_modules[main->m_dwModule].m_dwPartition == partition &&
        program->functionAt(program->m_dwEntry) == nullptr) {
        // The startup code ends at the nearest function above the entry point, or at the end of
        // the code. With the entry at 0x100 and functions at 0x80, 0x140 and 0x200 it ends at
        // 0x140.
        uint32_t startupEnd = program->m_layout.m_dwCodeBase + static_cast<uint32_t>(program->m_code.size());
        for (const target::Function &function : program->m_functions) {
            if (function.m_dwLow > program->m_dwEntry) {
                startupEnd = std::min(startupEnd, function.m_dwLow);
            }
        }
        ranges.emplace_back(program->m_dwEntry, startupEnd);
    }
    std::sort(ranges.begin(), ranges.end());
    const uint32_t codeBase = program->m_layout.m_dwCodeBase;
    size_t total = 0;
    for (const auto &range : ranges) {
        total += (range.second - range.first) / target::INSTRUCTION_SIZE;
    }
    list->reserve(total);
    for (const auto &range : ranges) {
        for (uint32_t address = range.first; address + target::INSTRUCTION_SIZE <= range.second;
             address += target::INSTRUCTION_SIZE) {
            // For an address below the code base the unsigned subtraction wraps, so the check must
            // reject it before offset is used. The break ends this range only.
            const size_t offset = address - codeBase;
            if (address < codeBase || offset + target::INSTRUCTION_SIZE > program->m_code.size()) {
                break;
            }
            auto item = std::make_unique<InstructionItem>();
            describe(target::decode(&program->m_code[offset]), address, *item);
            list->add(std::move(item));
        }
    }
    return list;
}

}  // namespace eclipse
}  // namespace duvasim
