// The connection library's small helpers, offered to scripts as they are:
// the fields of a packed option word, the default separators of option
// texts, and the data sizes of a JTAG scan.
#pragma once

#include "duvalink.h"

// Bits 25 to 20 of an option's packed word: the offset of its bit field.
DWORD BitFieldOffs(DWORD packedWord);
// Bits 31 to 26: the size of its bit field.
DWORD BitFieldSize(DWORD packedWord);

// The character, or its default when it is 0: a line feed, '.' or ':'.
char OptionSeparator(char separator);
char PathSeparator(char separator);
char ValueSeparator(char separator);

// The TDI and TDO bytes of a scan: 0 when its flags hold JTAG_flIgnoreTDI
// (JTAG_flIgnoreTDO), else the bit count rounded up to whole bytes.
DWORD Scan_IN_Size(const DebugService_JTAG::SScan_IN &scan);
DWORD Scan_OUT_Size(const DebugService_JTAG::SScan_IN &scan);

namespace velm {
// (bits + 7) / 8 without 32-bit wrap: 0xFFFFFFFF bits are 0x20000000 bytes,
// not 0, which would let an empty buffer pass for a scan of 4 G bits.
DWORD jtagByteCount(DWORD numBits);
}  // namespace velm
