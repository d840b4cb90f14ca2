/*
 * Steps through a partition's instructions by index instead of by address. Both constructors end
 * in setRange, which turns a start and an end address into indices once; next, branch and
 * isAddressInRange then compare against those two, and the current index is the only state that
 * moves afterwards.
 */
#include "controllers/cinstructioniter.h"

#include "core/iexception.h"

namespace velm {

const char CInstructionIter::MSG_END_OF_RANGE[] = "Iterator has already reached and of range!";
const char CInstructionIter::MSG_BRANCH_OUTSIDE_RANGE[] = "Branches outside iterator range are not allowed!";

namespace {

const char MSG_NO_CODE_INFO[] = "Code info must not be null!";

}  // namespace

CInstructionIter::CInstructionIter(CPartitionCodeInfoSPtr codeInfo, int64_t startAddress, int64_t numMAUs)
    : m_codeInfo(std::move(codeInfo))
{
    // Unsigned arithmetic keeps addresses above the int64_t maximum usable and the sum free of
    // signed overflow; start 0x100 with 0x10 units gives the exclusive end 0x110.
    setRange(static_cast<uint64_t>(startAddress), static_cast<uint64_t>(startAddress) + static_cast<uint64_t>(numMAUs));
}

void CInstructionIter::setRange(uint64_t startAddress, uint64_t endAddress)
{
    if (!m_codeInfo) {
        VELM_THROW(IllegalArgumentException, MSG_NO_CODE_INFO);
    }
    m_llStart = m_codeInfo->getIndexForAddress(startAddress);
    m_llEnd = m_codeInfo->getIndexForAddress(endAddress);
    m_llCurrent = m_llStart;
}

CInstruction CInstructionIter::next()
{
    if (m_llCurrent >= m_llEnd) {
        VELM_THROW(IndexOutOfBoundsException, MSG_END_OF_RANGE);
    }
    CInstruction instruction = m_codeInfo->getInstructionAtIndex(m_llCurrent);
    ++m_llCurrent;
    return instruction;
}

CInstruction CInstructionIter::peek()
{
    return m_codeInfo->getInstructionAtIndex(m_llCurrent);
}

void CInstructionIter::branch(int64_t address)
{
    const int64_t index = m_codeInfo->getIndexForAddress(static_cast<uint64_t>(address));
    // The end index itself is accepted: with a start index of 4 and an end index of 9, branching
    // to 9 works and leaves hasNext false, whereas isAddressInRange rejects it.
    if (index < m_llStart || index > m_llEnd) {
        throw VELM_EXC(IOException, MSG_BRANCH_OUTSIDE_RANGE)
            .addData("startIdx", m_llStart)
            .addData("endIdx", m_llEnd)
            .addData("branchIdx", index);
    }
    m_llCurrent = index;
}

bool CInstructionIter::isAddressInRange(int64_t address)
{
    const int64_t index = m_codeInfo->getIndexForAddress(static_cast<uint64_t>(address));
    return index >= m_llStart && index < m_llEnd;
}

}  // namespace velm
