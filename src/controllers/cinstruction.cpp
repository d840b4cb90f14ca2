/*
 * Wraps an instruction record without copying it: the getters read through a stored pointer at
 * each call, so they show the record's present state. The flow and access tests decode the flag
 * word that getFlags returns, and toString gathers these results into one text. The record must
 * outlive the wrapper, which can hold a shared owner for that purpose. The execution count is the
 * wrapper's own and is not written to the record.
 */
#include "controllers/cinstruction.h"

#include <sstream>

namespace velm {

namespace {

typedef solvane::SInstruction SInstr;

struct GlobalsRelease {
    void operator()(solvane::IGlobals *globals) const
    {
        // A shared pointer made from null with a deleter still runs that deleter, so null has to
        // be caught here.
        if (globals != nullptr) {
            globals->Release();
        }
    }
};

}  // namespace

// Takes over one reference to globals: Release runs once, when the last copy of the returned
// pointer goes.
IGlobalsSPtr shareGlobals(solvane::IGlobals *globals)
{
    return IGlobalsSPtr(globals, GlobalsRelease());
}

// Leaves m_owner empty, so the caller must keep the instruction alive.
CInstruction::CInstruction(solvane::SInstruction &instruction) : m_pInstruction(&instruction) {}

CInstruction::CInstruction(solvane::SInstruction &instruction, IGlobalsSPtr owner)
    : m_pInstruction(&instruction), m_owner(std::move(owner))
{
}

ADDRESS_64 CInstruction::getAddress() const
{
    return m_pInstruction->m_aAddress;
}

ADDRESS_64 CInstruction::getJumpTarget() const
{
    return m_pInstruction->m_aJumpTarget;
}

WORD CInstruction::getFlags() const
{
    return m_pInstruction->m_wFlags;
}

BYTE CInstruction::getSize() const
{
    return m_pInstruction->m_byInstrSize;
}

BYTE CInstruction::getMemAccessSize() const
{
    return m_pInstruction->m_byMemAccessSize;
}

std::string CInstruction::getOpCode() const
{
    const char *text = m_pInstruction->OpCode();
    // Building a std::string from null is undefined, so a missing text becomes an empty string.
    return text != nullptr ? text : "";
}

bool CInstruction::isFlowSequential() const
{
    // The flow kind is a field within the flags, so it is masked out and compared whole, unlike
    // the single tests below.
    return (getFlags() & SInstr::flFlowMask) == SInstr::flFlowSequential;
}

bool CInstruction::isFlowDirectJump() const
{
    return (getFlags() & SInstr::flFlowMask) == SInstr::flFlowDirectJump;
}

bool CInstruction::isFlowIndirectJump() const
{
    return (getFlags() & SInstr::flFlowMask) == SInstr::flFlowIndirectJump;
}

bool CInstruction::isConditional() const
{
    return (getFlags() & SInstr::flConditional) != 0;
}

bool CInstruction::isCall() const
{
    return (getFlags() & SInstr::flCall) != 0;
}

bool CInstruction::isRelative() const
{
    return (getFlags() & SInstr::flRelative) != 0;
}

bool CInstruction::isWriteAccess() const
{
    return (getFlags() & SInstr::flWrite) != 0;
}

bool CInstruction::isReadAccess() const
{
    return (getFlags() & SInstr::flRead) != 0;
}

void CInstruction::incExecCounter()
{
    // Wraps over the full 64 bits instead of overflowing.
    m_llExecCounter = static_cast<int64_t>(static_cast<uint64_t>(m_llExecCounter) + 1u);
}

std::string CInstruction::toString() const
{
    std::ostringstream text;
    // std::hex stays in force for every number, without a prefix: a size of 16 prints as 10. The
    // byte values are widened because a stream would print them as characters.
    text << std::hex << "CInstruction:"
         << "\n  address: " << getAddress() << "\n  jmpTarget: " << getJumpTarget()
         << "\n  flags: " << getFlags() << "\n  size: " << static_cast<unsigned>(getSize())
         << "\n  memAccessSize: " << static_cast<unsigned>(getMemAccessSize()) << "\n  opCode: " << getOpCode()
         << "\n  isFlowSequential: " << isFlowSequential() << "\n  isFlowDirectJump: " << isFlowDirectJump()
         << "\n  isFlowIndirectJump: " << isFlowIndirectJump() << "\n  isConditional: " << isConditional()
         << "\n  isCall: " << isCall() << "\n  isRelative: " << isRelative()
         << "\n  isWriteAccess: " << isWriteAccess() << "\n  isReadAccess: " << isReadAccess();
    return text.str();
}

}  // namespace velm
