// The memory areas in which the target keeps code, data and the special
// function registers, as the IDE's information block names them.
#pragma once

#include "duvalink.h"

namespace velm {

class CSystemMemoryAreas {
public:
    BYTE getMemAreaCodeVirtual() const { return m_info.m_byMemAreaCodeVirtual; }
    BYTE getMemAreaCodePhysical() const { return m_info.m_byMemAreaCodePhysical; }
    BYTE getMemAreaDataVirtual() const { return m_info.m_byMemAreaDataVirtual; }
    BYTE getMemAreaDataPhysical() const { return m_info.m_byMemAreaDataPhysical; }
    BYTE getMemAreaSFR() const { return m_info.m_byMemAreaSFR; }

    // All areas 0; the data controller makes one from the block the IDE filled.
    CSystemMemoryAreas() : m_info() {}
    explicit CSystemMemoryAreas(const SDebugInfo2 &info) : m_info(info) {}

private:
    SDebugInfo2 m_info;
};

}  // namespace velm
