/*
 * Unpacks bit fields, fills in default separators and computes scan buffer sizes; both scan sizes
 * come from one scan structure and share jtagByteCount.
 */
#include "core/duvalinkhelpers.h"

#include <cstdint>

DWORD BitFieldOffs(DWORD packedWord)
{
    // For 0x08500000 this gives offset 5, and BitFieldSize gives 2.
    return (packedWord >> 20) & 0x3F;
}

DWORD BitFieldSize(DWORD packedWord)
{
    return (packedWord >> 26) & 0x3F;
}

char OptionSeparator(char separator)
{
    return separator != 0 ? separator : '\n';
}

char PathSeparator(char separator)
{
    return separator != 0 ? separator : '.';
}

char ValueSeparator(char separator)
{
    return separator != 0 ? separator : ':';
}

namespace velm {

DWORD jtagByteCount(DWORD numBits)
{
    // The sum is made in 64 bits, and the quotient fits a DWORD again: 9 bits give 16 / 8 = 2
    // bytes.
    return static_cast<DWORD>((static_cast<uint64_t>(numBits) + 7) / 8);
}

}  // namespace velm

DWORD Scan_IN_Size(const DebugService_JTAG::SScan_IN &scan)
{
    return (scan.m_dwScanFlags & DebugService_JTAG::JTAG_flIgnoreTDI) != 0 ? 0
                                                                            : velm::jtagByteCount(scan.m_dwNumBits);
}

DWORD Scan_OUT_Size(const DebugService_JTAG::SScan_IN &scan)
{
    return (scan.m_dwScanFlags & DebugService_JTAG::JTAG_flIgnoreTDO) != 0 ? 0
                                                                            : velm::jtagByteCount(scan.m_dwNumBits);
}
