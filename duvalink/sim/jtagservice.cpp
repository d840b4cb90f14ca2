/*
 * Serves register scans, OCD register accesses and line states on the debug port kept in an
 * instance's IDE state. Each service checks a request's sizes, pointers and fields before it
 * changes the port, so a refused call leaves the port as it was. Scans and OCD accesses also fail
 * while the tristate line is set; the line service does not, since it is the one that can clear
 * it. A scan goes through capture, shift and update, and the pause left by the scan before decides
 * whether capture is skipped.
 */
#include <cstring>
#include <vector>

#include "debugservices.h"
#include "instance.h"
#include "jtagport.h"
#include "session.h"
#include "simtext.h"

namespace duvasim {

// An entry's position is also the index of its value in m_aqwOCD, so the two must stay in step;
// the last number is the widest access allowed.
const JtagPort::OCDRegister JtagPort::OCD_REGISTERS[JtagPort::NUM_OCD_REGISTERS] = {
    {0, "OCD_CTRL", 32}, {1, "OCD_STAT", 32}, {2, "IBA0", 32}, {3, "IBA1", 32},
    {4, "DBA", 32},      {5, "DBV", 64},      {6, "OCD_CMD", 10},
};

void JtagPort::reset()
{
    m_dwInstruction = irIdcode;
    m_dwData = 0;
    m_dwState = 0;
    // Without this the next scan would go on with the old shift register instead of capturing
    // anew.
    m_isPaused = false;
    m_qwShift = 0;
    for (uint64_t &value : m_aqwOCD) {
        value = 0;
    }
}

int JtagPort::findOCDRegister(DWORD number)
{
    for (DWORD index = 0; index < NUM_OCD_REGISTERS; ++index) {
        if (OCD_REGISTERS[index].m_dwNumber == number) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

namespace {

using namespace DebugService_JTAG;

const char MSG_BAD_SCAN[] =
    "The scan service takes the debug domain, a 20-byte head with flags 0, a 4-byte answer, and as many TDI and "
    "TDO bytes as the bit count needs unless JTAG_flIgnoreTDI or JTAG_flIgnoreTDO say none.";
const char MSG_BAD_SCAN_FLAGS[] = "Unknown scan flags 0x%X.";
const char MSG_SCAN_TOO_LONG[] = "A scan shifts at most %u bits.";
const char MSG_BAD_OCD[] =
    "The OCD service takes the debug domain, a 16-byte head with flags 0 and access 1 (read) or 2 (write), a "
    "4-byte answer, and the register's bytes in (write) or out (read).";
const char MSG_NO_OCD_REGISTER[] = "The OCD has no register %u.";
const char MSG_BAD_OCD_BITS[] = "OCD register %u has %u bits; %u asked.";
const char MSG_BAD_LINE_REQUEST[] =
    "The line service takes the debug domain, a 12-byte request with flags 0 (read) or 1 (set) and state 0 or 1, "
    "and a 4-byte answer.";
const char MSG_NO_LINE[] = "The debug port has no line %u.";
const char MSG_TRISTATE[] = "The OCD port is tristate.";

const DWORD KNOWN_SCAN_FLAGS = JTAG_SCAN_MASK | JTAG_EXIT_MASK | JTAG_flInvertOrder | JTAG_flShortTDO_TDI |
                               JTAG_flPAUSE_EXIT2 | JTAG_flOverridePrePostFix | JTAG_flIgnoreTDI |
                               JTAG_flIgnoreTDO | JTAG_flTestLogicReset_RTI;
// Exit bits 6 name no state.
const DWORD EXIT_INVALID = JTAG_EXIT_SDRS | JTAG_EXIT_P;
const DWORD LINE_SET = 1;

// Rounds up to whole bytes: 10 bits need 2. The sum is made in 64 bits because ocdService passes a
// count it has not yet checked, which could wrap in 32.
uint64_t byteCount(DWORD bits)
{
    return (static_cast<uint64_t>(bits) + 7) / 8;
}

// Bit 0 is the lowest of the first byte; index 10 is bit 2 of the second.
bool bitAt(const BYTE *bytes, DWORD index)
{
    return ((bytes[index / 8] >> (index % 8)) & 1) != 0;
}

// Only ever sets bits, so the buffer must start out zeroed.
void setBit(BYTE *bytes, DWORD index)
{
    bytes[index / 8] = static_cast<BYTE>(bytes[index / 8] | (1u << (index % 8)));
}

// The width of the register a scan of this kind shifts through, and what
// Capture loads into it.
DWORD registerWidth(const JtagPort &port, bool isDR)
{
    if (!isDR) {
        return JtagPort::IR_BITS;
    }
    // Instructions other than these two, named or not, get the one-bit path of BYPASS, for which
    // capture loads 0.
    return port.m_dwInstruction == JtagPort::irIdcode || port.m_dwInstruction == JtagPort::irData ? 32 : 1;
}

uint64_t capture(const JtagPort &port, bool isDR)
{
    if (!isDR) {
        return JtagPort::IR_CAPTURE;
    }
    switch (port.m_dwInstruction) {
    case JtagPort::irIdcode:
        return JtagPort::IDCODE;
    case JtagPort::irData:
        return port.m_dwData;
    default:
        return 0;
    }
}

// Update: the shift register reaches the register it stands for.
void update(JtagPort &port, bool isDR)
{
    // The width must be taken before the instruction changes below, as it depends on it. It is 32
    // at most, so the 64-bit shift is defined.
    const uint64_t value = port.m_qwShift & ((uint64_t(1) << registerWidth(port, isDR)) - 1);
    if (!isDR) {
        port.m_dwInstruction = static_cast<DWORD>(value);
    } else if (port.m_dwInstruction == JtagPort::irData) {
        port.m_dwData = static_cast<DWORD>(value);
    }
    port.m_isPaused = false;
}

// Shifts out at bit 0 and in at the top bit of the selected register. For example, a fresh 4-bit
// instruction scan captures 0x1; TDI 0x8 in normal order gives TDO 0x1 and leaves 0x8, so an end
// other than Pause selects the 32-bit data register.
void shift(JtagPort &port, DWORD scanFlags, DWORD numBits, const BYTE *tdi, BYTE *tdo)
{
    const bool isDR = (scanFlags & JTAG_SCAN_MASK) == JTAG_SCAN_DR;
    const bool wasDR = (port.m_dwState & JTAG_SCAN_MASK) == JTAG_SCAN_DR;
    // Leaving Pause for the other register passes Update first.
    if (port.m_isPaused && wasDR != isDR) {
        // The held bits belong to the earlier register, hence wasDR. A paused instruction thus
        // takes effect before a data scan picks its width, and the cleared pause lets the capture
        // below run.
        update(port, wasDR);
    }
    if (!port.m_isPaused) {
        port.m_qwShift = capture(port, isDR);
    }
    const DWORD width = registerWidth(port, isDR);
    const bool isInverted = (scanFlags & JTAG_flInvertOrder) != 0;
    for (DWORD k = 0; k < numBits; ++k) {
        // Inverted order mirrors TDI and TDO alike: of 4 bits, the first step uses position 3.
        const DWORD position = isInverted ? numBits - 1 - k : k;
        // With TDI ignored, zeros are shifted in.
        const uint64_t in = tdi != nullptr && bitAt(tdi, position) ? 1 : 0;
        if (tdo != nullptr && (port.m_qwShift & 1) != 0) {
            setBit(tdo, position);
        }
        port.m_qwShift = (port.m_qwShift >> 1) | (in << (width - 1));
    }
    port.m_dwState = scanFlags & (JTAG_SCAN_MASK | JTAG_EXIT_MASK);
    port.m_isPaused = (scanFlags & JTAG_EXIT_MASK) == JTAG_EXIT_P;
    // This holds for a scan of no bits too: an instruction scan that begins with a capture then
    // stores the captured 0x1, which selects IDCODE.
    if (!port.m_isPaused) {
        update(port, isDR);
    }
}

JtagPort &portOf(Instance &instance)
{
    return instance.m_ide->m_jtag;
}

// Callers have checked m_pOutput1 already; memcpy asks no alignment of it. The returned size is
// optional and counts this word alone.
void answerWord(const ServiceCall &call, DWORD value)
{
    std::memcpy(call.m_pOutput1, &value, sizeof(value));
    if (call.m_pReturnedSize != nullptr) {
        *call.m_pReturnedSize = sizeof(value);
    }
}

}  // namespace

HRESULT jtagScanService(Instance &instance, const ServiceCall &call)
{
    if (call.m_dwFlags != DuvalinkIDE2::sfiDebug || call.m_dwInput1Size != sizeof(SScan_IN) ||
        call.m_pInput1 == nullptr || call.m_dwOutput1Size != sizeof(SScan_OUT) || call.m_pOutput1 == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_BAD_SCAN);
    }
    SScan_IN head;
    std::memcpy(&head, call.m_pInput1, sizeof(head));
    if ((head.m_dwScanFlags & ~KNOWN_SCAN_FLAGS) != 0 || (head.m_dwScanFlags & JTAG_EXIT_MASK) == EXIT_INVALID) {
        return Session::fail(E_INVALIDARG, formatText(MSG_BAD_SCAN_FLAGS, head.m_dwScanFlags));
    }
    // Bounds the TDO buffer allocated below and the number of shift steps.
    if (head.m_dwNumBits > JtagPort::MAX_SCAN_BITS) {
        return Session::fail(E_INVALIDARG, formatText(MSG_SCAN_TOO_LONG, JtagPort::MAX_SCAN_BITS));
    }
    const bool isTDI = (head.m_dwScanFlags & JTAG_flIgnoreTDI) == 0;
    const bool isTDO = (head.m_dwScanFlags & JTAG_flIgnoreTDO) == 0;
    const uint64_t bytes = byteCount(head.m_dwNumBits);
    const uint64_t tdiBytes = isTDI ? bytes : 0;
    const uint64_t tdoBytes = isTDO ? bytes : 0;
    // An ignored direction must come with size 0, not merely with a buffer that goes unused.
    if (head.m_dwFlags != 0 || call.m_dwInput2Size != tdiBytes || (tdiBytes != 0 && call.m_pInput2 == nullptr) ||
        call.m_dwOutput2Size != tdoBytes || (tdoBytes != 0 && call.m_pOutput2 == nullptr)) {
        return Session::fail(E_INVALIDARG, MSG_BAD_SCAN);
    }
    JtagPort &port = portOf(instance);
    if (port.isTristate()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_TRISTATE);
    }
    // The reset comes before the scan, so a data scan in the same call reads IDCODE and a pause
    // from earlier is forgotten.
    if ((head.m_dwScanFlags & JTAG_flTestLogicReset_RTI) != 0) {
        port.reset();
    }
    // Starts zeroed, as setBit needs, and keeps the output apart from TDI, so client buffers that
    // overlap do not disturb the shifting.
    std::vector<BYTE> tdo(static_cast<size_t>(tdoBytes), 0);
    shift(port, head.m_dwScanFlags, head.m_dwNumBits, isTDI ? static_cast<const BYTE *>(call.m_pInput2) : nullptr,
          isTDO ? tdo.data() : nullptr);
    if (tdoBytes != 0) {
        std::memcpy(call.m_pOutput2, tdo.data(), tdo.size());
    }
    answerWord(call, port.m_dwState);
    return S_OK;
}

HRESULT ocdService(Instance &instance, const ServiceCall &call)
{
    if (call.m_dwFlags != DuvalinkIDE2::sfiDebug || call.m_dwInput1Size != sizeof(SOCD_IN) ||
        call.m_pInput1 == nullptr || call.m_dwOutput1Size != sizeof(SOCD_OUT) || call.m_pOutput1 == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_BAD_OCD);
    }
    SOCD_IN head;
    std::memcpy(&head, call.m_pInput1, sizeof(head));
    const bool isRead = head.m_dwAccess == ocdRead;
    const uint64_t bytes = byteCount(head.m_dwNumBits);
    // An access that is not a read is measured as a write here, but an unknown code is refused by
    // the same condition.
    if (head.m_dwFlags != 0 || (head.m_dwAccess != ocdRead && head.m_dwAccess != ocdWrite) ||
        call.m_dwInput2Size != (isRead ? 0 : bytes) || call.m_dwOutput2Size != (isRead ? bytes : 0) ||
        (bytes != 0 && (isRead ? call.m_pOutput2 == nullptr : call.m_pInput2 == nullptr))) {
        return Session::fail(E_INVALIDARG, MSG_BAD_OCD);
    }
    JtagPort &port = portOf(instance);
    if (port.isTristate()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_TRISTATE);
    }
    const int index = JtagPort::findOCDRegister(head.m_dwRegister);
    if (index < 0) {
        return Session::fail(E_INVALIDARG, formatText(MSG_NO_OCD_REGISTER, head.m_dwRegister));
    }
    const DWORD width = JtagPort::OCD_REGISTERS[index].m_dwBits;
    if (head.m_dwNumBits == 0 || head.m_dwNumBits > width) {
        return Session::fail(E_INVALIDARG, formatText(MSG_BAD_OCD_BITS, head.m_dwRegister, width, head.m_dwNumBits));
    }
    // The access covers the register's low bits; bits above it stay.
    const uint64_t mask = head.m_dwNumBits == 64 ? ~uint64_t(0) : (uint64_t(1) << head.m_dwNumBits) - 1;
    uint64_t &value = port.m_aqwOCD[index];
    if (isRead) {
        const uint64_t bits = value & mask;
        // The lowest byte goes first whatever the host's byte order. A full read of the 10-bit
        // register fills 2 bytes, the upper 6 bits of the second being zero.
        for (uint64_t k = 0; k < bytes; ++k) {
            static_cast<BYTE *>(call.m_pOutput2)[k] = static_cast<BYTE>(bits >> (8 * k));
        }
    } else {
        uint64_t bits = 0;
        for (uint64_t k = 0; k < bytes; ++k) {
            bits |= uint64_t(static_cast<const BYTE *>(call.m_pInput2)[k]) << (8 * k);
        }
        // Writing 4 bits of 0x5 over 0xAB gives 0xA5; surplus bits in the last input byte are
        // masked off.
        value = (value & ~mask) | (bits & mask);
    }
    // The answer is the register's full width, even when fewer bits were accessed.
    answerWord(call, width);
    return S_OK;
}

HRESULT lineService(Instance &instance, const ServiceCall &call)
{
    if (call.m_dwFlags != DuvalinkIDE2::sfiDebug || call.m_dwInput1Size != sizeof(SLine_IN) ||
        call.m_pInput1 == nullptr || call.m_dwInput2Size != 0 || call.m_dwOutput1Size != sizeof(SLine_OUT) ||
        call.m_pOutput1 == nullptr || call.m_dwOutput2Size != 0) {
        return Session::fail(E_INVALIDARG, MSG_BAD_LINE_REQUEST);
    }
    SLine_IN request;
    std::memcpy(&request, call.m_pInput1, sizeof(request));
    if (request.m_dwFlags > LINE_SET || request.m_dwState > 1) {
        return Session::fail(E_INVALIDARG, MSG_BAD_LINE_REQUEST);
    }
    if (request.m_dwLine < JtagPort::FIRST_LINE || request.m_dwLine > JtagPort::LAST_LINE) {
        return Session::fail(E_INVALIDARG, formatText(MSG_NO_LINE, request.m_dwLine));
    }
    JtagPort &port = portOf(instance);
    DWORD &state = port.m_adwLines[request.m_dwLine - JtagPort::FIRST_LINE];
    if (request.m_dwFlags == LINE_SET) {
        state = request.m_dwState;
        // Each request that sets TRST to 0 resets the port, even if the line was low before. The
        // reset leaves the lines alone, so state still holds the value to answer.
        if (request.m_dwLine == lJTAG_TRST && state == 0) {
            port.reset();
        }
    }
    answerWord(call, state);
    return S_OK;
}

}  // namespace duvasim
