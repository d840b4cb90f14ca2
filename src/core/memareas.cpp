/*
 * Describes the memory areas of each CPU family and answers questions about them by area index.
 * Each array lists one family's areas with a name, a unit width in bits and the bounds; FAMILIES
 * ties the arrays to the family codes. getMemAreas finds the table, and getMemAreaBytesPerMAU
 * takes an area's width from it. An area's index is its position in its array, so getCodeAreaIndex
 * relies on the order of the entries.
 */
#include "core/memareas.h"

namespace velm {

namespace {

constexpr DWORD MAX_32 = 0xFFFFFFFF;

const SMemAreaInfo AREAS_8051[] = {
    {"CODE", 8, 0x0, 0xFFFF},     {"DATA", 8, 0x0, 0xFF},        {"IDATA", 8, 0x0, 0xFF},
    {"BDATA", 1, 0x0, 0xFF},      {"XDATA", 8, 0x0, 0xFFFF},     {"PDATA", 8, 0x0, 0xFF},
    {"BankIDATA", 8, 0x0, 0xFF},  {"EDATA", 8, 0x0, 0xFFFF},     {"HDATA", 8, 0x0, 0x7EFFFF},
    {"EEPROM", 8, 0x0, 0xFF},     {"PHYSICAL", 8, 0x0, MAX_32},  {"SFR", 8, 0x0, 0xFF},
};
const SMemAreaInfo AREAS_HC11[] = {{"Physical", 8, 0x0, 0xFFFF}};
const SMemAreaInfo AREAS_68K[] = {
    {"Program", 8, 0x0, MAX_32},          {"Data", 8, 0x0, MAX_32},
    {"Supervisor Program", 8, 0x0, MAX_32}, {"Supervisor Data", 8, 0x0, MAX_32},
    {"User Program", 8, 0x0, MAX_32},     {"User Data", 8, 0x0, MAX_32},
    {"CPU Space", 8, 0x0, MAX_32},
};
const SMemAreaInfo AREAS_166[] = {
    {"Physical", 8, 0x0, 0xFFFFFF}, {"Logical", 8, 0x0, 0xFFFF}, {"BDATA", 1, 0x0, 0xFFF}};
// getCodeAreaIndex returns 1 for this family, so "Bank" must stay second.
const SMemAreaInfo AREAS_HC12[] = {
    {"Logical", 8, 0x0, 0xFFFF}, {"Bank", 8, 0x0, 0xFFFFFF}, {"Linear", 8, 0x0, 0x3FFFFF}};
const SMemAreaInfo AREAS_HC08[] = {{"Physical", 8, 0x0, 0xFFFF}};
const SMemAreaInfo AREAS_SUPERH[] = {{"Physical", 8, 0x0, MAX_32}};
const SMemAreaInfo AREAS_COLDFIRE[] = {{"Physical", 8, 0x0, MAX_32}};
// "Virtual" and "Physical" must keep the places 0 and 1 that getCodeAreaIndex chooses between.
const SMemAreaInfo AREAS_POWERPC[] = {
    {"Virtual", 8, 0x0, MAX_32}, {"Physical", 8, 0x0, MAX_32}, {"User", 8, 0x0, 0x0},
    {"SPR", 32, 0x0, 0x7FF},     {"DCR", 32, 0x0, 0x3FF},      {"TLB", 32, 0x0, MAX_32},
    {"PMR", 32, 0x0, MAX_32},
};
const SMemAreaInfo AREAS_CR16[] = {
    {"Virtual", 8, 0x0, MAX_32}, {"Prog Info Block", 8, 0x0, 0xFF},
    {"Data Info Block", 8, 0x0, 0x7F}, {"Physical", 8, 0x0, MAX_32}};
// "Physical" must stay at index 4, which getCodeAreaIndex returns; a new area belongs behind it.
const SMemAreaInfo AREAS_ARM[] = {
    {"Virtual", 8, 0x0, MAX_32}, {"Coprocessor15", 32, 0x0, 0xFF}, {"Coprocessor", 32, 0x0, 0xFFFFFF},
    {"VFP", 32, 0x0, 0x3F},      {"Physical", 8, 0x0, MAX_32},
};
const SMemAreaInfo AREAS_MIPS3000[] = {{"Physical", 8, 0x0, MAX_32}};
const SMemAreaInfo AREAS_COOLRISC[] = {
    {"Program", 22, 0x0, 0xFFFF}, {"Data", 8, 0x0, 0xFFFF}, {"AS ID", 8, 0x0, 0x7F}};
const SMemAreaInfo AREAS_V850[] = {
    {"Physical", 8, 0x0, MAX_32}, {"Host", 8, 0x0, 0x7FFFFF}, {"SysReg", 32, 0x0, 0x1FFF}};
const SMemAreaInfo AREAS_ARC[] = {{"Physical", 8, 0x0, MAX_32}, {"AUX Regs", 32, 0x0, MAX_32}};
const SMemAreaInfo AREAS_78K[] = {{"Physical", 8, 0x0, 0xFFFF}, {"ER", 8, 0x0, MAX_32}};
const SMemAreaInfo AREAS_XGATE[] = {{"Physical", 8, 0x0, 0xFFFF}};
const SMemAreaInfo AREAS_TPU[] = {{"SCM", 8, 0x0, 0xFFFF}, {"SPRAM", 8, 0x0, 0x1FFF}};
const SMemAreaInfo AREAS_R8C[] = {{"Physical", 8, 0x0, 0xFFFFF}};
const SMemAreaInfo AREAS_STM8[] = {{"Physical", 8, 0x0, 0x27FFF}};
const SMemAreaInfo AREAS_TRICORE[] = {
    {"Virtual", 8, 0x0, MAX_32}, {"Physical", 8, 0x0, MAX_32}, {"Cerberus", 8, 0x0, MAX_32}};
const SMemAreaInfo AREAS_PCP[] = {{"CMEM", 8, 0x0, 0x7FFF}, {"PRAM", 8, 0x0, 0x3FFF}};
const SMemAreaInfo AREAS_S12Z[] = {{"Linear", 8, 0x0, 0xFFFFFF}};
const SMemAreaInfo AREAS_GTM[] = {{"Virtual", 8, 0x0, MAX_32}};
const SMemAreaInfo AREAS_RX[] = {{"Virtual", 8, 0x0, MAX_32}};
// The two RAM areas do not start at 0, so code that uses these tables must not take the lower
// bound for granted.
const SMemAreaInfo AREAS_SPT[] = {
    {"Virtual", 8, 0x0, MAX_32}, {"OP-RAM", 48, 0x8000, 0xBFFF}, {"TW-RAM", 32, 0x4000, 0x4FFF}};
// Stands in for a family without an entry: one nameless area of bytes over the whole 32-bit range.
const SMemAreaInfo AREAS_DEFAULT[] = {{"", 8, 0x0, MAX_32}};

struct FamilyAreas {
    WORD family;
    SMemAreaTable table;
};

// The array is taken by reference so that its length is deduced, and the count follows when an
// area is added. The table only points to the array, which must therefore have static storage.
template <size_t N>
constexpr SMemAreaTable tableOf(const SMemAreaInfo (&areas)[N])
{
    return SMemAreaTable{areas, N};
}

// A family that has an array above but no entry here would get the default table.
const FamilyAreas FAMILIES[] = {
    {CCPUInfo::cpu_8051, tableOf(AREAS_8051)},         {CCPUInfo::cpu_HC11, tableOf(AREAS_HC11)},
    {CCPUInfo::cpu_68k, tableOf(AREAS_68K)},           {CCPUInfo::cpu_166, tableOf(AREAS_166)},
    {CCPUInfo::cpu_HC12, tableOf(AREAS_HC12)},         {CCPUInfo::cpu_HC08, tableOf(AREAS_HC08)},
    {CCPUInfo::cpu_SuperH, tableOf(AREAS_SUPERH)},     {CCPUInfo::cpu_ColdFire, tableOf(AREAS_COLDFIRE)},
    {CCPUInfo::cpu_PowerPC, tableOf(AREAS_POWERPC)},   {CCPUInfo::cpu_CR16, tableOf(AREAS_CR16)},
    {CCPUInfo::cpu_ARM, tableOf(AREAS_ARM)},           {CCPUInfo::cpu_MIPS3000, tableOf(AREAS_MIPS3000)},
    {CCPUInfo::cpu_CoolRISC, tableOf(AREAS_COOLRISC)}, {CCPUInfo::cpu_V850, tableOf(AREAS_V850)},
    {CCPUInfo::cpu_ARC, tableOf(AREAS_ARC)},           {CCPUInfo::cpu_78k, tableOf(AREAS_78K)},
    {CCPUInfo::cpu_XGATE, tableOf(AREAS_XGATE)},       {CCPUInfo::cpu_TPU, tableOf(AREAS_TPU)},
    {CCPUInfo::cpu_R8C, tableOf(AREAS_R8C)},           {CCPUInfo::cpu_STM8, tableOf(AREAS_STM8)},
    {CCPUInfo::cpu_TriCore, tableOf(AREAS_TRICORE)},   {CCPUInfo::cpu_PCP, tableOf(AREAS_PCP)},
    {CCPUInfo::cpu_S12Z, tableOf(AREAS_S12Z)},         {CCPUInfo::cpu_GTM, tableOf(AREAS_GTM)},
    {CCPUInfo::cpu_RX, tableOf(AREAS_RX)},             {CCPUInfo::cpu_SPT, tableOf(AREAS_SPT)},
};

// Rounds the width up to a power of two of bytes: 1 bit takes 1 byte, 22 bits take 4 and 48 bits
// take 8. A BYTE holds at most 255, so 32 bytes cover whatever exceeds 128 bits.
int bytesPerMau(BYTE bits)
{
    if (bits <= 8) {
        return 1;
    }
    if (bits <= 16) {
        return 2;
    }
    if (bits <= 32) {
        return 4;
    }
    if (bits <= 64) {
        return 8;
    }
    if (bits <= 128) {
        return 16;
    }
    return 32;
}

}  // namespace

// The result has at least one area, whatever the family, and its pointer stays valid as long as
// the program runs.
SMemAreaTable getMemAreas(WORD cpuFamily)
{
    for (const FamilyAreas &family : FAMILIES) {
        if (family.family == cpuFamily) {
            return family.table;
        }
    }
    return tableOf(AREAS_DEFAULT);
}

int getCodeAreaIndex(const CCPUInfo &cpuInfo, bool isPhysical)
{
    // The numbers are positions in the table that getMemAreas returns for the same family.
    // isPhysical matters for PowerPC and ARM alone; HC12 gets "Bank" either way, and the families
    // not named here get their first area.
    switch (cpuInfo.m_wCPU) {
    case CCPUInfo::cpu_HC12:
        return 1;
    case CCPUInfo::cpu_PowerPC:
        return isPhysical ? 1 : 0;
    case CCPUInfo::cpu_ARM:
        return isPhysical ? 4 : 0;
    default:
        return 0;
    }
}

int getMemAreaBytesPerMAU(const CCPUInfo &cpuInfo, int areaIndex)
{
    SMemAreaTable table = getMemAreas(cpuInfo.m_wCPU);
    // An index outside the family's table gives 0, which no real area does, so a caller must check
    // for it before dividing by the result. An unlisted family accepts index 0 alone, with 1 byte.
    if (areaIndex < 0 || static_cast<size_t>(areaIndex) >= table.m_nCount) {
        return 0;
    }
    return bytesPerMau(table.m_pAreas[areaIndex].m_byMAUBits);
}

}  // namespace velm
