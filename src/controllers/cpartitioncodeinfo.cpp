/*
 * Finds decoded instructions by position or by address in a list that this object does not own. An
 * address is turned into an index by binary search, which needs the list sorted by ascending
 * address, and the instruction is then fetched by that index. The source-level queries raise
 * FeatureNotImplementedException.
 */
#include "controllers/cpartitioncodeinfo.h"

#include "core/iexception.h"

namespace velm {

const char CPartitionCodeInfo::MSG_NO_INSTRUCTIONS[] = "There are no instructions loaded!";
const char CPartitionCodeInfo::MSG_ADDRESS_OUT_OF_RANGE[] = "Address is out of range!";
const char CPartitionCodeInfo::MSG_INDEX_OUT_OF_RANGE[] = "Instruction index is out of range!";

namespace {

const char MSG_TODO[] = "TODO";

}  // namespace

CPartitionCodeInfo::CPartitionCodeInfo(solvane::IInstructions *instructions) : m_pInstructions(instructions) {}

// m_globals must stay declared before m_pInstructions: members are initialised in that order, and
// the second reads the first after the argument was moved from.
CPartitionCodeInfo::CPartitionCodeInfo(IGlobalsSPtr globals)
    : m_globals(std::move(globals)), m_pInstructions(m_globals ? m_globals->Instructions() : nullptr)
{
}

// A null list or a negative size counts as empty, so callers need only test for 0.
int CPartitionCodeInfo::getInstructionCount()
{
    if (m_pInstructions == nullptr) {
        return 0;
    }
    const int size = m_pInstructions->size();
    return size > 0 ? size : 0;
}

solvane::SInstruction &CPartitionCodeInfo::item(int index, int size)
{
    // The bounds are tested before the list is asked, so at() never sees an index outside 0 to
    // size - 1.
    solvane::SInstruction *instruction = index >= 0 && index < size ? m_pInstructions->at(index) : nullptr;
    if (instruction == nullptr) {
        throw VELM_EXC(IndexOutOfBoundsException, MSG_INDEX_OUT_OF_RANGE)
            .addData("index", index)
            .addData("count", size);
    }
    return *instruction;
}

int CPartitionCodeInfo::getIndexForAddress(uint64_t address)
{
    const int size = getInstructionCount();
    if (size == 0) {
        VELM_THROW(IOException, MSG_NO_INSTRUCTIONS);
    }
    const uint64_t first = item(0, size).m_aAddress;
    solvane::SInstruction &last = item(size - 1, size);
    // The limit lies just behind the last instruction's bytes and is itself accepted. The "end"
    // reported in the exception is the last start, not this limit.
    const uint64_t end = static_cast<uint64_t>(last.m_aAddress) + last.m_byInstrSize;
    if (address < first || address > end) {
        throw VELM_EXC(IOException, MSG_ADDRESS_OUT_OF_RANGE)
            .addData("start", first)
            .addData("end", static_cast<uint64_t>(last.m_aAddress))
            .addData("address", address);
    }
    if (address == first) {
        return 0;
    }
    // Invariant: item(lo) starts before the address, hi is count or an item
    // that starts after it.
    int lo = 0;
    int hi = size;
    // With starts 0x100, 0x104 and 0x108, address 0x106 moves lo to 1 and hi to 2, giving index 2.
    // Address 0x10A moves lo to 1 and then 2, giving 3, the count.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        const uint64_t at = item(mid, size).m_aAddress;
        if (at == address) {
            return mid;
        }
        if (at < address) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo + 1;
}

CInstruction CPartitionCodeInfo::getInstructionAtIndex(int64_t index)
{
    const int size = getInstructionCount();
    // Compared in 64 bits before the cast: 4294967296 would otherwise be cut down to index 0.
    if (index < 0 || index >= size) {
        throw VELM_EXC(IndexOutOfBoundsException, MSG_INDEX_OUT_OF_RANGE)
            .addData("index", index)
            .addData("count", size);
    }
    return CInstruction(item(static_cast<int>(index), size), m_globals);
}

CInstruction CPartitionCodeInfo::getInstructionAtAddress(uint64_t address)
{
    // An address behind the last start yields the count as index, which raises
    // IndexOutOfBoundsException here.
    return getInstructionAtIndex(getIndexForAddress(address));
}

std::string CPartitionCodeInfo::getFunction(uint64_t)
{
    VELM_THROW(FeatureNotImplementedException, MSG_TODO);
}

std::string CPartitionCodeInfo::getFile(uint64_t)
{
    VELM_THROW(FeatureNotImplementedException, MSG_TODO);
}

int CPartitionCodeInfo::getLine(uint64_t)
{
    VELM_THROW(FeatureNotImplementedException, MSG_TODO);
}

std::string CPartitionCodeInfo::getSrcCode(uint64_t)
{
    VELM_THROW(FeatureNotImplementedException, MSG_TODO);
}

void CPartitionCodeInfo::getCalledFunctions(const std::string &, int, StrVector &)
{
    VELM_THROW(FeatureNotImplementedException, MSG_TODO);
}

}  // namespace velm
