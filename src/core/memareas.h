// The memory areas (address spaces) of each CPU family as the IDE numbers
// them, so that the code area and the width of an area's addressable unit
// are known without asking the IDE.
#pragma once

#include <cstddef>

#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

struct SMemAreaInfo {
    const char *m_pszName;
    BYTE m_byMAUBits;
    DWORD m_dwFirstAddress;
    DWORD m_dwLastAddress;
};

// The areas of one family; an area's index is its position.
struct SMemAreaTable {
    const SMemAreaInfo *m_pAreas;
    size_t m_nCount;
};

// The table of a family code; any unknown code gets the one-area default.
SMemAreaTable getMemAreas(WORD cpuFamily);

// The index of the area that holds program code.
int getCodeAreaIndex(const CCPUInfo &cpuInfo, bool isPhysical);

// Bytes one addressable unit of the area occupies (1, 2, 4, 8, 16 or 32);
// 0 for an index the family does not have.
int getMemAreaBytesPerMAU(const CCPUInfo &cpuInfo, int areaIndex);

}  // namespace velm
