// An address with the memory area (address space) it lies in.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velm {

class CMemAddress {
public:
    CMemAddress(BYTE memArea, ADDRESS_64 address) : m_byMemArea(memArea), m_aAddress(address) {}

    BYTE getMemArea() const { return m_byMemArea; }
    ADDRESS_64 getAddress() const { return m_aAddress; }

    std::string toString() const
    {
        return "CMemAddress:\n  memArea: " + std::to_string(m_byMemArea) +
               "\n  address: " + std::to_string(m_aAddress);
    }

private:
    BYTE m_byMemArea;
    ADDRESS_64 m_aAddress;
};

}  // namespace velm
