// The debug port of one simulated core: its JTAG test access port, the
// JTAG lines, the on-chip-debug registers and the MMU's TLB entries.
#pragma once

#include "duvalink.h"

namespace duvasim {

struct JtagPort {
};

struct TlbUnit {
    DebugService_MPC55xx::STLBEntry m_aEntries[DebugService_MPC55xx::NUM_TLB_ENTRIES] = {};
};

}  // namespace duvasim
