// Decoded instructions and code information.
%{
#include "controllers/cinstruction.h"
#include "controllers/cinstructioniter.h"
#include "controllers/cpartitioncodeinfo.h"
#include "controllers/cpartitionexecinfo.h"
#include "controllers/csoccodeinfo.h"
%}

%shared_ptr(velm::CPartitionCodeInfo)
%shared_ptr(velm::CInstructionIter)
%shared_ptr(velm::CSOCCodeInfo)

// The claims on the IDE's objects stay inside the classes; scripts get code
// information from CSOCCodeInfo only.
%ignore velm::shareGlobals;
%ignore velm::CInstruction::CInstruction(solvane::SInstruction &, IGlobalsSPtr);
%ignore velm::CPartitionCodeInfo::CPartitionCodeInfo;
%ignore velm::CPartitionCodeInfo::MSG_NO_INSTRUCTIONS;
%ignore velm::CPartitionCodeInfo::MSG_ADDRESS_OUT_OF_RANGE;
%ignore velm::CPartitionCodeInfo::MSG_INDEX_OUT_OF_RANGE;
%ignore velm::CInstructionIter::MSG_END_OF_RANGE;
%ignore velm::CInstructionIter::MSG_BRANCH_OUTSIDE_RANGE;
%ignore velm::CSOCCodeInfo::MSG_UNKNOWN_PARTITION;
%ignore velm::CSOCCodeInfo::MSG_NOT_LOADED;

// The record of the plug-in interface, as scripts read it.
%nodefaultctor solvane::SInstruction;
%nodefaultdtor solvane::SInstruction;
%immutable solvane::SInstruction::m_aAddress;
%immutable solvane::SInstruction::m_aJumpTarget;
%immutable solvane::SInstruction::m_wFlags;
%immutable solvane::SInstruction::m_byInstrSize;
%immutable solvane::SInstruction::m_byMemAccessSize;
namespace solvane {
struct SInstruction {
    static const WORD flFlowSequential = 0;
    static const WORD flFlowDirectJump = 1;
    static const WORD flFlowIndirectJump = 2;
    static const WORD flFlowMask = 3;
    static const WORD flConditional = 4;
    static const WORD flCall = 8;
    static const WORD flRelative = 0x10;
    static const WORD flWrite = 0x20;
    static const WORD flRead = 0x40;

    virtual const char *OpCode() = 0;

    ADDRESS_64 m_aAddress;
    ADDRESS_64 m_aJumpTarget;
    WORD m_wFlags;
    BYTE m_byInstrSize;
    BYTE m_byMemAccessSize;
};
}

%include "controllers/cinstruction.h"
%include "controllers/cpartitionexecinfo.h"
%include "controllers/cpartitioncodeinfo.h"
%include "controllers/cinstructioniter.h"
%include "controllers/csoccodeinfo.h"
