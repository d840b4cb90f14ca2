// One decoded instruction of a partition's code information, with an
// execution counter that belongs to this copy alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "duvalink.h"

namespace velm {

// A claim on a global-symbols object of the plug-in interface; the last
// claim gives the object back.
typedef std::shared_ptr<solvane::IGlobals> IGlobalsSPtr;

// Takes over one reference of globals (null stays null).
IGlobalsSPtr shareGlobals(solvane::IGlobals *globals);

class CInstruction {
public:
    // The list that holds the instruction must outlive this copy.
    explicit CInstruction(solvane::SInstruction &instruction);
    // Keeps the object that owns the instruction's list alive.
    CInstruction(solvane::SInstruction &instruction, IGlobalsSPtr owner);

    ADDRESS_64 getAddress() const;
    ADDRESS_64 getJumpTarget() const;
    WORD getFlags() const;
    BYTE getSize() const;
    BYTE getMemAccessSize() const;
    std::string getOpCode() const;

    bool isFlowSequential() const;
    bool isFlowDirectJump() const;
    bool isFlowIndirectJump() const;
    bool isConditional() const;
    bool isCall() const;
    bool isRelative() const;
    bool isWriteAccess() const;
    bool isReadAccess() const;

    int64_t getExecCounter() const { return m_llExecCounter; }
    void setExecCounter(int64_t counter) { m_llExecCounter = counter; }
    void incExecCounter();

    std::string toString() const;

private:
    solvane::SInstruction *m_pInstruction;
    int64_t m_llExecCounter = 0;
    IGlobalsSPtr m_owner;
};

}  // namespace velm
