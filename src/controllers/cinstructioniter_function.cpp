/*
 * Builds an iterator over one function by looking up its symbol by name and passing its address
 * and its size in MAUs to setRange.
 */
#include "controllers/caddresscontroller.h"
#include "controllers/cinstructioniter.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_NO_ADDRESS_CONTROLLER[] = "Address controller must not be null!";

}  // namespace

CInstructionIter::CInstructionIter(CPartitionCodeInfoSPtr &codeInfo, CAddressControllerSPtr &addrCtrl,
                                   const std::string &functionName)
    : m_codeInfo(codeInfo)
{
    // Tested before the lookup dereferences it; a null codeInfo is caught later, in setRange.
    if (!addrCtrl) {
        VELM_THROW(IllegalArgumentException, MSG_NO_ADDRESS_CONTROLLER);
    }
    const CSymbolInfo symbol = addrCtrl->getSymbolInfo(DuvalinkDebug::gafFunctions, functionName);
    const uint64_t address = symbol.getAddress();
    setRange(address, address + symbol.getSizeMAUs());
}

}  // namespace velm
