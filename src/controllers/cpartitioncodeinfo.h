// The decoded instructions of one partition, as the IDE's list of them,
// indexed by address. The list stays in the IDE's global-symbols object:
// code information made with a claim on that object keeps it alive, and so
// do the instructions and iterators taken from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controllers/cinstruction.h"
#include "core/cutil.h"
#include "duvalink.h"

namespace velm {

class CPartitionCodeInfo {
public:
    static const char MSG_NO_INSTRUCTIONS[];
    static const char MSG_ADDRESS_OUT_OF_RANGE[];
    static const char MSG_INDEX_OUT_OF_RANGE[];

    // The list must outlive this object and everything taken from it.
    explicit CPartitionCodeInfo(solvane::IInstructions *instructions);
    // The list of globals' Instructions, kept alive by the claim.
    explicit CPartitionCodeInfo(IGlobalsSPtr globals);

    // The index of the instruction that starts at the address, or else of
    // the first one starting after it (the list's count past the last start).
    int getIndexForAddress(uint64_t address);
    int getInstructionCount();
    CInstruction getInstructionAtIndex(int64_t index);
    CInstruction getInstructionAtAddress(uint64_t address);

    std::string getFunction(uint64_t address);
    std::string getFile(uint64_t address);
    int getLine(uint64_t address);
    std::string getSrcCode(uint64_t address);
    void getCalledFunctions(const std::string &functionName, int depth, StrVector &functionNames);

private:
    // Never null: a missing item raises.
    solvane::SInstruction &item(int index, int size);

    IGlobalsSPtr m_globals;
    solvane::IInstructions *m_pInstructions;
};

typedef std::shared_ptr<CPartitionCodeInfo> CPartitionCodeInfoSPtr;

}  // namespace velm
