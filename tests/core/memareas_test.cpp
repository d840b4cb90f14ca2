/*
 * Checks velm's memory area lookups against fixed expectations: the bytes per unit of an area, the
 * index of the code area, and single rows of a family's area table. Each test loops over a local
 * array of cases and puts the current row in a trace, so a failure tells which row broke. The
 * first two lookups take a CCPUInfo built by the helper, the third takes the bare family number.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/memareas.h"

namespace {

CCPUInfo cpu(WORD family)
{
    // Members not set below keep what value-initialisation gives them. The variant is 3 in every
    // case, so these tests do not show whether a result depends on it.
    CCPUInfo info{};
    info.m_wCPU = family;
    info.m_wVariant = 3;
    return info;
}

}  // namespace

TEST(MemAreas, BytesPerMau)
{
    // An area index the family does not have, negative or too large, must give 0 bytes: for the
    // 8051, 11 is the last valid index and 12 gives 0. The count need not be bits divided by 8:
    // area 1 of cpu_SPT expects 8 bytes, though its 48 bits in the table test below would make 6.
    struct Case {
        WORD family;
        int area;
        int bytes;
    } cases[] = {
        {CCPUInfo::cpu_ARM, 0, 1},      {CCPUInfo::cpu_ARM, 1, 4},     {CCPUInfo::cpu_ARM, 4, 1},
        {CCPUInfo::cpu_ARM, 5, 0},      {CCPUInfo::cpu_ARM, -1, 0},    {CCPUInfo::cpu_8051, 3, 1},
        {CCPUInfo::cpu_8051, 11, 1},    {CCPUInfo::cpu_8051, 12, 0},   {CCPUInfo::cpu_CoolRISC, 0, 4},
        {CCPUInfo::cpu_SPT, 1, 8},      {CCPUInfo::cpu_SPT, 2, 4},     {CCPUInfo::cpu_SPT, 3, 0},
        {CCPUInfo::cpu_PowerPC, 2, 1},  {CCPUInfo::cpu_PowerPC, 6, 4}, {CCPUInfo::cpu_PowerPC, 7, 0},
        {CCPUInfo::cpu_V850, 2, 4},     {CCPUInfo::cpu_ARC, 1, 4},     {CCPUInfo::cpu_166, 2, 1},
        {CCPUInfo::cpu_Generic, 0, 1},  {CCPUInfo::cpu_Generic, 1, 0}, {2, 0, 1},
        {CCPUInfo::cpu_Num, 0, 1},      {CCPUInfo::cpu_Num, 1, 0},     {CCPUInfo::cpu_TriCore, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " area " + std::to_string(c.area));
        EXPECT_EQ(c.bytes, velm::getMemAreaBytesPerMAU(cpu(c.family), c.area));
    }
}

TEST(MemAreas, CodeArea)
{
    // The flag matters only for some families: cpu_ARM moves from index 0 to 4 and cpu_PowerPC
    // from 0 to 1, while cpu_HC12 stays at 1.
    struct Case {
        WORD family;
        bool isPhysical;
        int index;
    } cases[] = {
        {CCPUInfo::cpu_HC12, false, 1},    {CCPUInfo::cpu_HC12, true, 1},   {CCPUInfo::cpu_PowerPC, false, 0},
        {CCPUInfo::cpu_PowerPC, true, 1},  {CCPUInfo::cpu_ARM, false, 0},   {CCPUInfo::cpu_ARM, true, 4},
        {CCPUInfo::cpu_TriCore, true, 0},  {CCPUInfo::cpu_8051, true, 0},   {CCPUInfo::cpu_Generic, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + (c.isPhysical ? " physical" : " virtual"));
        EXPECT_EQ(c.index, velm::getCodeAreaIndex(cpu(c.family), c.isPhysical));
    }
}

TEST(MemAreas, TablesHoldNamesAndRanges)
{
    struct Case {
        WORD family;
        size_t count;
        size_t index;
        const char *name;
        int bits;
        // Both ends belong to the area: 0x0 to 0x7F is 128 units, and a full 32-bit range still
        // fits in a DWORD.
        DWORD first, last;
    } cases[] = {
        {CCPUInfo::cpu_8051, 12, 8, "HDATA", 8, 0x0, 0x7EFFFF},
        {CCPUInfo::cpu_68k, 7, 6, "CPU Space", 8, 0x0, 0xFFFFFFFF},
        {CCPUInfo::cpu_CR16, 4, 2, "Data Info Block", 8, 0x0, 0x7F},
        {CCPUInfo::cpu_SPT, 3, 1, "OP-RAM", 48, 0x8000, 0xBFFF},
        {CCPUInfo::cpu_STM8, 1, 0, "Physical", 8, 0x0, 0x27FFF},
        {CCPUInfo::cpu_PCP, 2, 1, "PRAM", 8, 0x0, 0x3FFF},
        {CCPUInfo::cpu_Generic, 1, 0, "", 8, 0x0, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        velm::SMemAreaTable table = velm::getMemAreas(c.family);
        // A wrong count ends the test here, before the index below could read past a shorter
        // table.
        ASSERT_EQ(c.count, table.m_nCount);
        const velm::SMemAreaInfo &area = table.m_pAreas[c.index];
        EXPECT_STREQ(c.name, area.m_pszName);
        EXPECT_EQ(c.bits, area.m_byMAUBits);
        EXPECT_EQ(c.first, area.m_dwFirstAddress);
        EXPECT_EQ(c.last, area.m_dwLastAddress);
    }
}
