// The debug port of one simulated core: its JTAG test access port, the
// JTAG lines, the on-chip-debug registers and the MMU's TLB entries.
#pragma once

#include "duvalink.h"

namespace duvasim {

// One test access port (TAP): a 4-bit instruction register selects IDCODE
// (after reset), BYPASS or a 32-bit data register. A scan that ends in Pause
// keeps its shift register, so that the next scan of the same register goes
// on shifting; any other end updates the register. The OCD registers are a
// file of plain storage.
struct JtagPort {
    static constexpr DWORD IDCODE = 0x15674547;
    static constexpr DWORD IR_BITS = 4;
    // Capture-IR loads the pattern ...01, as the standard asks.
    static constexpr DWORD IR_CAPTURE = 0x1;
    enum EInstruction : DWORD { irIdcode = 0x1, irData = 0x8, irBypass = 0xF };
    // The longest scan the port shifts.
    static constexpr DWORD MAX_SCAN_BITS = 1u << 20;

    struct OCDRegister {
        DWORD m_dwNumber;
        const char *m_pszName;
        DWORD m_dwBits;
    };
    static constexpr DWORD NUM_OCD_REGISTERS = 7;
    static const OCDRegister OCD_REGISTERS[NUM_OCD_REGISTERS];

    // Lines lOCD_TRISTATE (9) to lJTAG_TDO (14).
    static constexpr DWORD FIRST_LINE = DebugService_JTAG::lOCD_TRISTATE;
    static constexpr DWORD LAST_LINE = DebugService_JTAG::lJTAG_TDO;

    DWORD m_dwInstruction = irIdcode;
    DWORD m_dwData = 0;
    // The state the last scan ended in: its scan and exit bits.
    DWORD m_dwState = 0;
    bool m_isPaused = false;
    uint64_t m_qwShift = 0;
    // TRST is high (not asserted) until a script drives it low.
    DWORD m_adwLines[LAST_LINE - FIRST_LINE + 1] = {0, 0, 1, 0, 0, 0};
    uint64_t m_aqwOCD[NUM_OCD_REGISTERS] = {};

    bool isTristate() const { return m_adwLines[0] != 0; }
    // Test-logic reset: IDCODE selected, the data and OCD registers zero,
    // Run-Test/Idle; the lines keep their states.
    void reset();
    // The index into OCD_REGISTERS of a register number, or -1.
    static int findOCDRegister(DWORD number);
};

struct TlbUnit {
    DebugService_MPC55xx::STLBEntry m_aEntries[DebugService_MPC55xx::NUM_TLB_ENTRIES] = {};
};

}  // namespace duvasim
