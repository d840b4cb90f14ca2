/*
 * Drives the simulated JTAG debug port with raw Service and Service1 calls and checks both the
 * bytes that come back and the records that are refused. The fixture creates an instance, attaches
 * a client to it and takes its IDE interface; its helpers pack the request records and size the
 * buffers for the scans, OCD register accesses and line changes that the tests make. The port
 * keeps its selected instruction, register contents and line states from one call to the next, so
 * the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace {

using namespace DebugService_JTAG;

// What a 32-bit data scan reads after a reset. The lowest byte, 0x47, comes out first, which the
// tests that split the scan rely on.
const DWORD IDCODE = 0x15674547;
const DWORD DEBUG = DuvalinkIDE2::sfiDebug;

// Joins up to four bytes, the first one lowest: 47 45 67 15 gives 0x15674547. Missing bytes count
// as zero, so an empty vector gives 0, and bytes past the fourth are ignored.
DWORD word(const std::vector<BYTE> &bytes)
{
    DWORD value = 0;
    for (size_t k = 0; k < bytes.size() && k < 4; ++k) {
        // The cast comes before the shift because a BYTE would be promoted to a signed int, and a
        // top byte of 0x80 or more shifted by 24 would not fit in it.
        value |= DWORD(bytes[k]) << (8 * k);
    }
    return value;
}

// The inverse of word() for count up to 4; a larger count would shift a 32-bit value by its full
// width or more, which is undefined. With count 3, 0x156745 gives 45 67 15.
std::vector<BYTE> bytesOf(DWORD value, size_t count = 4)
{
    std::vector<BYTE> bytes(count);
    for (size_t k = 0; k < count; ++k) {
        bytes[k] = static_cast<BYTE>(value >> (8 * k));
    }
    return bytes;
}

// Mirrors all 32 bits, bit 0 going to bit 31: 0x00000001 becomes 0x80000000. It gives the expected
// value for a scan with JTAG_flInvertOrder.
DWORD reversed(DWORD value)
{
    DWORD result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        result |= ((value >> bit) & 1) << (31 - bit);
    }
    return result;
}

// The debug port of one attached instance, through the raw service calls.
class JtagPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance("/work/ws/jtag.xjrf").processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, m_ide);
        // Cleared last, so that a test finds just its own calls in the journal and not those of
        // the attaching.
        m_sim.clearJournal();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion ended SetUp early, and then there may be no
        // interface to release.
        if (m_ide != nullptr) {
            m_ide->Release();
        }
    }

    // One scan; tdo gets the bytes shifted out (none with JTAG_flIgnoreTDO).
    HRESULT scan(DWORD flags, DWORD bits, const std::vector<BYTE> &tdi, std::vector<BYTE> &tdo)
    {
        SScan_IN head = {};
        // An empty tdi turns on JTAG_flIgnoreTDI, because the port refuses a scan whose count of
        // TDI bytes does not match its flags and bits.
        head.m_dwScanFlags = flags | (tdi.empty() ? DWORD(JTAG_flIgnoreTDI) : 0);
        head.m_dwNumBits = bits;
        // Bits round up to whole bytes: 9 bits need 2 bytes, 32 bits need 4.
        const DWORD outBytes = (flags & JTAG_flIgnoreTDO) != 0 ? 0 : (bits + 7) / 8;
        // The filler 0xEE, like 0xBAD in the answer, shows whether the port wrote anything; the
        // tristate test checks that a refused scan leaves it in place.
        tdo.assign(outBytes, 0xEE);
        SScan_OUT answer = {0xBAD};
        const HRESULT result =
            m_ide->Service1(DEBUG, SERVICE_Scan, sizeof(head), &head, static_cast<DWORD>(tdi.size()),
                            tdi.empty() ? nullptr : tdi.data(), sizeof(answer), &answer, outBytes,
                            outBytes != 0 ? tdo.data() : nullptr, nullptr);
        // Stored whatever the result, so after a call that wrote no answer it holds 0xBAD.
        m_dwLastResult = answer.m_dwResult;
        return result;
    }
    // The bytes a data-register scan of bits reads (zeros shifted in).
    std::vector<BYTE> readDR(DWORD bits, DWORD flags = JTAG_flRTI_DR)
    {
        std::vector<BYTE> tdo;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. After a failure the caller still gets the buffer, filler included.
        EXPECT_EQ(S_OK, scan(flags, bits, {}, tdo));
        return tdo;
    }
    // Shifts in the low four bits of instruction, which then stays selected for the data scans
    // that follow until another instruction or a reset. A failed ASSERT here ends this helper but
    // not the calling test.
    void selectInstruction(BYTE instruction)
    {
        std::vector<BYTE> tdo;
        ASSERT_EQ(S_OK, scan(JTAG_flRTI_IR, 4, {instruction}, tdo));
    }
    // data is the input of a write and the output of a read. For a write it must hold at least
    // (bits + 7) / 8 bytes, as that size is passed with its pointer; for a read it is resized and
    // filled with 0xEE first.
    HRESULT ocd(DWORD access, DWORD reg, DWORD bits, std::vector<BYTE> &data)
    {
        const SOCD_IN head = {0, access, reg, bits};
        SOCD_OUT answer = {0xBAD};
        const DWORD size = (bits + 7) / 8;
        if (access == ocdRead) {
            data.assign(size, 0xEE);
            return m_ide->Service1(DEBUG, SERVICE_OCD, sizeof(head), &head, 0, nullptr, sizeof(answer), &answer,
                                   size, data.data(), nullptr);
        }
        return m_ide->Service1(DEBUG, SERVICE_OCD, sizeof(head), &head, size, data.data(), sizeof(answer), &answer, 0,
                               nullptr, nullptr);
    }
    // Sets (flags 1) or reads (flags 0) a line; the state the port answers.
    HRESULT line(DWORD flags, DWORD number, DWORD state, DWORD *answered)
    {
        const SLine_IN request = {flags, number, state};
        SLine_OUT answer = {0xBAD};
        const HRESULT result =
            m_ide->Service(DEBUG, SERVICE_Line, sizeof(request), &request, sizeof(answer), &answer, nullptr);
        *answered = answer.m_dwState;
        return result;
    }
    void setLine(DWORD number, DWORD state)
    {
        DWORD answered = 0;
        ASSERT_EQ(S_OK, line(1, number, state, &answered));
        ASSERT_EQ(state, answered);
    }
    std::string lastMessage() { return m_root.lastMessage(); }

    // Must stay declared before m_root, which is built from it and, by the reverse order of
    // destruction, goes away first.
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    // One reference, released in TearDown while m_root still exists.
    DuvalinkIDE3 *m_ide = nullptr;
    DWORD m_dwLastResult = 0;
};

TEST_F(JtagPortTest, OneDataScanAfterResetReadsTheIdcode)
{
    EXPECT_EQ(IDCODE, word(readDR(32)));
    // The answer repeats the end state that the flags asked for.
    EXPECT_EQ(DWORD(JTAG_flRTI_DR), m_dwLastResult);
    EXPECT_EQ("DuvalinkIDE3::Service1(0x10000000, {84FB4BE5-92E8-4C70-AC5B-962CCFE77CA5}, 20, ptr, 0, NULL, 4, ptr, "
              "4, ptr, NULL)\n",
              m_sim.takeJournal("DuvalinkIDE3::Service1"));
    // Most significant bit first, the bits come out the other way round.
    EXPECT_EQ(reversed(IDCODE), word(readDR(32, JTAG_flRTI_DR | JTAG_flInvertOrder)));
    // Nothing comes back when TDO is not wanted, and the scan still happens.
    std::vector<BYTE> tdo;
    // With JTAG_flIgnoreTDO the helper passes no output buffer and a size of 0.
    EXPECT_EQ(S_OK, scan(JTAG_flRTI_DR | JTAG_flIgnoreTDO, 32, {}, tdo));
    EXPECT_TRUE(tdo.empty());
}

TEST_F(JtagPortTest, BypassAndUnknownInstructionsDelayTdiByOneBit)
{
    const BYTE instructions[] = {0xF, 0x3, 0x0};
    for (BYTE instruction : instructions) {
        SCOPED_TRACE(int(instruction));
        selectInstruction(instruction);
        std::vector<BYTE> tdo;
        // 0xA5 is shifted in lowest bit first and comes out one place later: 0xA5 << 1 is 0x14A,
        // hence the bytes 4A 01. The ninth bit of TDI is still in the one-bit register when the
        // scan ends, so it never shows.
        ASSERT_EQ(S_OK, scan(JTAG_flRTI_DR, 9, {0xA5, 0x01}, tdo));
        // TDO: the captured 0, then TDI's first eight bits.
        EXPECT_EQ((std::vector<BYTE>{0x4A, 0x01}), tdo);
    }
}

TEST_F(JtagPortTest, AnInstructionScanThenDataScansWriteAndReadTheDataRegister)
{
    std::vector<BYTE> tdo;
    ASSERT_EQ(S_OK, scan(JTAG_flRTI_IR, 4, {0x8}, tdo));
    // Capture-IR loads 0001.
    EXPECT_EQ((std::vector<BYTE>{0x01}), tdo);
    // A scan shifts out the old content while the new goes in, so this write reads the register's
    // initial 0 and the next scan reads 0x12345678.
    ASSERT_EQ(S_OK, scan(JTAG_flRTI_DR, 32, bytesOf(0x12345678), tdo));
    EXPECT_EQ(0u, word(tdo));
    EXPECT_EQ(0x12345678u, word(readDR(32)));
    // That read shifted zeros in.
    EXPECT_EQ(0u, word(readDR(32)));

    // Back to IDCODE: its register is read-only.
    ASSERT_EQ(S_OK, scan(JTAG_flRTI_IR, 4, {0x1}, tdo));
    ASSERT_EQ(S_OK, scan(JTAG_flRTI_DR, 32, bytesOf(0xFFFFFFFF), tdo));
    // The all-ones value goes in while the IDCODE comes out; the scan after it shows that the
    // value was not kept.
    EXPECT_EQ(IDCODE, word(tdo));
    EXPECT_EQ(IDCODE, word(readDR(32)));
}

TEST_F(JtagPortTest, AScanEndingInPauseGoesOnWithTheNextScanOfTheSameRegister)
{
    EXPECT_EQ((std::vector<BYTE>{BYTE(IDCODE)}), readDR(8, JTAG_flP_DR));
    EXPECT_EQ(DWORD(JTAG_flP_DR), m_dwLastResult);
    // Ending in pause leaves the remaining bits in the shift register. The first scan took 0x47,
    // so these 24 bits are 45 67 15; a fresh capture would have started again at 0x47.
    EXPECT_EQ(bytesOf(IDCODE >> 8, 3), readDR(24, JTAG_flSDRS_DR));
    EXPECT_EQ(DWORD(JTAG_flSDRS_DR), m_dwLastResult);
    EXPECT_EQ(IDCODE, word(readDR(32)));

    // A paused instruction scan is updated before a data scan starts.
    std::vector<BYTE> tdo;
    // Sends instruction 0x8 in two halves, low bits first: 00, then 10, together 1000. Had the
    // second scan started afresh, or the update been skipped, the value written below would not
    // read back.
    ASSERT_EQ(S_OK, scan(JTAG_flP_IR, 2, {0x0}, tdo));
    ASSERT_EQ(S_OK, scan(JTAG_flP_IR, 2, {0x2}, tdo));
    ASSERT_EQ(S_OK, scan(JTAG_flRTI_DR, 32, bytesOf(0xCAFE0001), tdo));
    EXPECT_EQ(0xCAFE0001u, word(readDR(32)));
}

TEST_F(JtagPortTest, TestLogicResetAndTrstLowResetThePort)
{
    selectInstruction(0x8);
    std::vector<BYTE> tdo;
    ASSERT_EQ(S_OK, scan(JTAG_flRTI_DR, 32, bytesOf(0x55AA55AA), tdo));
    // The reset happens before the shift of the same call: the scan already reads the IDCODE and
    // not the 0x55AA55AA just written.
    EXPECT_EQ(IDCODE, word(readDR(32, JTAG_flRTI_DR | JTAG_flTestLogicReset_RTI)));

    selectInstruction(0x8);
    ASSERT_EQ(S_OK, scan(JTAG_flRTI_DR, 32, bytesOf(0x55AA55AA), tdo));
    std::vector<BYTE> data = bytesOf(0x11223344);
    ASSERT_EQ(S_OK, ocd(ocdWrite, 2, 32, data));
    // TRST starts high, so this is a change to low. It selects IDCODE again and clears both the
    // data register of instruction 0x8 and OCD register 2, which the next reads check in turn.
    setLine(lJTAG_TRST, 0);
    EXPECT_EQ(IDCODE, word(readDR(32)));
    selectInstruction(0x8);
    EXPECT_EQ(0u, word(readDR(32)));
    ASSERT_EQ(S_OK, ocd(ocdRead, 2, 32, data));
    EXPECT_EQ(0u, word(data));
    // Held low, TRST does not stop scans; driving it high again resets nothing.
    ASSERT_EQ(S_OK, scan(JTAG_flRTI_DR, 32, bytesOf(0x77), tdo));
    setLine(lJTAG_TRST, 1);
    EXPECT_EQ(0x77u, word(readDR(32)));
}

TEST_F(JtagPortTest, LinesKeepTheirStates)
{
    const struct Case {
        DWORD m_dwLine;
        DWORD m_dwInitial;
    } cases[] = {{lOCD_TRISTATE, 0}, {lJTAG_TCK, 0}, {lJTAG_TRST, 1}, {lJTAG_TMS, 0}, {lJTAG_TDI, 0}, {lJTAG_TDO, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_dwLine);
        DWORD state = 0xBAD;
        EXPECT_EQ(S_OK, line(0, c.m_dwLine, 0, &state));
        EXPECT_EQ(c.m_dwInitial, state);
        // The states are 0 and 1, so 1 - initial is the other one. The reads pass state 0, which
        // the port does not take over: TRST still answers 1.
        setLine(c.m_dwLine, 1 - c.m_dwInitial);
        EXPECT_EQ(S_OK, line(0, c.m_dwLine, 0, &state));
        EXPECT_EQ(1 - c.m_dwInitial, state);
        setLine(c.m_dwLine, c.m_dwInitial);
    }
    DWORD state = 0;
    // Refused in turn: two line numbers that the port lacks, a state other than 0 or 1, and a
    // flags value other than read or set.
    EXPECT_EQ(E_INVALIDARG, line(1, 8, 1, &state));
    EXPECT_EQ("The debug port has no line 8.", lastMessage());
    EXPECT_EQ(E_INVALIDARG, line(1, 15, 1, &state));
    EXPECT_EQ(E_INVALIDARG, line(1, lJTAG_TMS, 2, &state));
    EXPECT_EQ(E_INVALIDARG, line(2, lJTAG_TMS, 1, &state));
}

TEST_F(JtagPortTest, OcdRegistersReadBackWhatWasWrittenInTheirWidths)
{
    const struct Case {
        DWORD m_dwRegister;
        DWORD m_dwBits;
        std::vector<BYTE> m_written;
        // What reads back once bits past the register's width are dropped: 17 bits of FF FF FF
        // leave FF FF 01, and 10 bits of FF FF leave FF 03.
        std::vector<BYTE> m_read;
    } cases[] = {
        {0, 32, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {1, 32, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {2, 8, {0x5A}, {0x5A}},
        {3, 32, {9, 8, 7, 6}, {9, 8, 7, 6}},
        {4, 17, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0x01}},
        {5, 64, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {6, 10, {0xFF, 0xFF}, {0xFF, 0x03}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_dwRegister);
        std::vector<BYTE> data;
        // Read before the write, to show that the register starts at zero.
        ASSERT_EQ(S_OK, ocd(ocdRead, c.m_dwRegister, c.m_dwBits, data));
        EXPECT_EQ(std::vector<BYTE>(c.m_read.size(), 0), data);
        data = c.m_written;
        ASSERT_EQ(S_OK, ocd(ocdWrite, c.m_dwRegister, c.m_dwBits, data));
        ASSERT_EQ(S_OK, ocd(ocdRead, c.m_dwRegister, c.m_dwBits, data));
        EXPECT_EQ(c.m_read, data);
    }
    // A narrower access covers the low bits only.
    std::vector<BYTE> data = {0x00};
    // Relies on the loop having left 1, 2, 3, 4 in register 0; the 8-bit write replaces the first
    // byte and keeps the other three.
    ASSERT_EQ(S_OK, ocd(ocdWrite, 0, 8, data));
    ASSERT_EQ(S_OK, ocd(ocdRead, 0, 32, data));
    EXPECT_EQ((std::vector<BYTE>{0, 2, 3, 4}), data);

    EXPECT_EQ(E_INVALIDARG, ocd(ocdRead, 7, 32, data));
    EXPECT_EQ("The OCD has no register 7.", lastMessage());
    EXPECT_EQ(E_INVALIDARG, ocd(ocdRead, 6, 11, data));
    EXPECT_EQ("OCD register 6 has 10 bits; 11 asked.", lastMessage());
    // Zero bits is refused as well, not treated as an empty access.
    EXPECT_EQ(E_INVALIDARG, ocd(ocdRead, 0, 0, data));
}

TEST_F(JtagPortTest, WhileTristateScansAndOcdAccessesAreNotAvailable)
{
    setLine(lOCD_TRISTATE, 1);
    std::vector<BYTE> tdo;
    EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, scan(JTAG_flRTI_DR, 32, {}, tdo));
    EXPECT_EQ("The OCD port is tristate.", lastMessage());
    EXPECT_EQ(std::vector<BYTE>(4, 0xEE), tdo);
    std::vector<BYTE> data = {1, 2, 3, 4};
    EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, ocd(ocdWrite, 0, 32, data));
    EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, ocd(ocdRead, 0, 32, data));
    EXPECT_EQ("The OCD port is tristate.", lastMessage());
    // The lines still answer.
    setLine(lJTAG_TCK, 1);
    setLine(lOCD_TRISTATE, 0);
    // Still zero, so the write refused during tristate left nothing behind.
    ASSERT_EQ(S_OK, ocd(ocdRead, 0, 32, data));
    EXPECT_EQ(0u, word(data));
    EXPECT_EQ(IDCODE, word(readDR(32)));
}

TEST_F(JtagPortTest, RecordsThatDoNotFitAreRefused)
{
    SScan_IN head = {};
    head.m_dwScanFlags = JTAG_flRTI_DR;
    head.m_dwNumBits = 9;
    BYTE tdi[4] = {};
    BYTE tdo[4] = {};
    SScan_OUT answer = {};
    const GUID &scanId = SERVICE_Scan;
    // Each row spoils a scan of 9 bits that would otherwise fit: a head of 20 bytes, 2 bytes each
    // way and an answer of 4. The last row ignores both directions, so that its bit count is the
    // sole reason to refuse it.
    const struct Case {
        const char *m_pszName;
        DWORD m_dwFlags;
        DWORD m_dwScanFlags;
        DWORD m_dwBits;
        DWORD m_dwHeadSize;
        DWORD m_dwTDISize;
        DWORD m_dwTDOSize;
        DWORD m_dwAnswerSize;
    } cases[] = {
        {"the IDE domain", DuvalinkIDE2::sfiIDE, JTAG_flRTI_DR, 9, 20, 2, 2, 4},
        {"a short head", DEBUG, JTAG_flRTI_DR, 9, 16, 2, 2, 4},
        {"no answer", DEBUG, JTAG_flRTI_DR, 9, 20, 2, 2, 0},
        {"one TDI byte for 9 bits", DEBUG, JTAG_flRTI_DR, 9, 20, 1, 2, 4},
        {"TDI bytes with JTAG_flIgnoreTDI", DEBUG, JTAG_flRTI_DR | JTAG_flIgnoreTDI, 9, 20, 2, 2, 4},
        {"three TDO bytes for 9 bits", DEBUG, JTAG_flRTI_DR, 9, 20, 2, 3, 4},
        {"TDO bytes with JTAG_flIgnoreTDO", DEBUG, JTAG_flRTI_DR | JTAG_flIgnoreTDO, 9, 20, 2, 2, 4},
        {"an unknown flag", DEBUG, JTAG_flRTI_DR | 0x1000, 9, 20, 2, 2, 4},
        {"exit bits 6", DEBUG, JTAG_EXIT_MASK, 9, 20, 2, 2, 4},
        {"too many bits", DEBUG, JTAG_flRTI_DR | JTAG_flIgnoreTDI | JTAG_flIgnoreTDO, (1u << 20) + 1, 20, 0, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        head.m_dwScanFlags = c.m_dwScanFlags;
        head.m_dwNumBits = c.m_dwBits;
        EXPECT_EQ(E_INVALIDARG, m_ide->Service1(c.m_dwFlags, scanId, c.m_dwHeadSize, &head, c.m_dwTDISize, tdi,
                                                c.m_dwAnswerSize, &answer, c.m_dwTDOSize, tdo, nullptr));
    }
    // Sizes and register fit here, so the refusal comes from access 3.
    const SOCD_IN badAccess = {0, 3, 0, 32};
    SOCD_OUT ocdAnswer = {};
    EXPECT_EQ(E_INVALIDARG, m_ide->Service1(DEBUG, SERVICE_OCD, 16, &badAccess, 0, nullptr, 4, &ocdAnswer, 4, tdo,
                                            nullptr));
    // A valid read this time, but 3 output bytes are offered where 32 bits need 4.
    const SOCD_IN read = {0, ocdRead, 0, 32};
    EXPECT_EQ(E_INVALIDARG, m_ide->Service1(DEBUG, SERVICE_OCD, 16, &read, 0, nullptr, 4, &ocdAnswer, 3, tdo,
                                            nullptr));
    const SLine_IN request = {1, lJTAG_TCK, 1};
    SLine_OUT lineAnswer = {};
    // The line record is 12 bytes; 8 is too short. The next call has the right size but the wrong
    // domain.
    EXPECT_EQ(E_INVALIDARG, m_ide->Service(DEBUG, SERVICE_Line, 8, &request, 4, &lineAnswer, nullptr));
    EXPECT_EQ(E_INVALIDARG,
              m_ide->Service(DuvalinkIDE2::sfiIDE, SERVICE_Line, 12, &request, 4, &lineAnswer, nullptr));
}

TEST_F(JtagPortTest, EachInstanceHasItsOwnPort)
{
    selectInstruction(0xF);
    const DWORD other = m_sim.createInstance("/work/ws/other.xjrf").processId;
    // A second client, so that both instances stay attached at once and their ports can be
    // compared.
    SimRoot otherRoot(m_sim);
    ASSERT_EQ(S_OK, otherRoot.attachToProcess(other));
    DuvalinkIDE3 *otherIde = otherRoot.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
    ASSERT_NE(nullptr, otherIde);
    SScan_IN head = {0, JTAG_flRTI_DR | JTAG_flIgnoreTDI, 32, 0, 0, 0, 0};
    SScan_OUT answer = {};
    BYTE tdo[4] = {};
    EXPECT_EQ(S_OK, otherIde->Service1(DEBUG, SERVICE_Scan, 20, &head, 0, nullptr, 4, &answer, 4, tdo, nullptr));
    EXPECT_EQ(IDCODE, word(std::vector<BYTE>(tdo, tdo + 4)));
    otherIde->Release();
    // The first port is still in bypass and returns the zeros shifted in. Had the other port's
    // scan or reset state leaked into it, the IDCODE would come back.
    EXPECT_EQ(0u, word(readDR(32)));
}

}  // namespace
}  // namespace test
}  // namespace velm
