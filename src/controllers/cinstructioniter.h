// Walks the instructions of an address range or of a function in a
// partition's code information. The range is fixed when the iterator is
// built; branch moves within it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controllers/cinstruction.h"
#include "controllers/cpartitioncodeinfo.h"

namespace velm {

class CAddressController;
typedef std::shared_ptr<CAddressController> CAddressControllerSPtr;

class CInstructionIter {
public:
    static const char MSG_END_OF_RANGE[];
    static const char MSG_BRANCH_OUTSIDE_RANGE[];

    // The instructions of the function's code, from its address and size.
    CInstructionIter(CPartitionCodeInfoSPtr &codeInfo, CAddressControllerSPtr &addrCtrl,
                     const std::string &functionName);
    // The instructions that start in [startAddress, startAddress + numMAUs).
    CInstructionIter(CPartitionCodeInfoSPtr codeInfo, int64_t startAddress, int64_t numMAUs);

    bool hasNext() const { return m_llCurrent < m_llEnd; }
    CInstruction next();
    CInstruction peek();
    void branch(int64_t address);
    bool isAddressInRange(int64_t address);

private:
    void setRange(uint64_t startAddress, uint64_t endAddress);

    CPartitionCodeInfoSPtr m_codeInfo;
    int64_t m_llStart = 0;
    int64_t m_llEnd = 0;
    int64_t m_llCurrent = 0;
};

typedef std::shared_ptr<CInstructionIter> CInstructionIterSPtr;

}  // namespace velm
