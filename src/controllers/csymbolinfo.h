// Where the IDE found a symbol: memory area, address, size and type.
#pragma once

#include <string>

#include "duvalink.h"

namespace velm {

// Holds the result of a symbol lookup as a plain value, fixed by the constructor, which checks
// nothing. There is no default constructor, so a symbol info cannot exist without its values.
class CSymbolInfo {
public:
    CSymbolInfo(BYTE memArea, ADDRESS_64 address, ADDRESS_64 sizeMAUs, SType type)
        : m_byMemArea(memArea), m_aAddress(address), m_aSizeMAUs(sizeMAUs), m_type(type)
    {
    }

    BYTE getMemArea() const { return m_byMemArea; }
    ADDRESS_64 getAddress() const { return m_aAddress; }
    ADDRESS_64 getSizeMAUs() const { return m_aSizeMAUs; }
    SType getMType() const { return m_type; }

    std::string toString() const
    {
        // All numbers come out in decimal: address 0x100 prints as 256. The BYTE area is promoted
        // to int, so it prints as a number and not as a character.
        return "CSymbolInfo:\n  memArea: " + std::to_string(m_byMemArea) +
               "\n  address: " + std::to_string(m_aAddress) + "\n  sizeMAUs: " + std::to_string(m_aSizeMAUs) +
               "\n  type: " + std::to_string(m_type.m_byType) + "\n  bitSize: " + std::to_string(m_type.m_byBitSize);
    }

private:
    BYTE m_byMemArea;
    ADDRESS_64 m_aAddress;
    ADDRESS_64 m_aSizeMAUs;
    SType m_type;
};

}  // namespace velm
