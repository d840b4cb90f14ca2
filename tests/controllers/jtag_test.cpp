/*
 * Checks how CDataController turns JTAG scans, OCD register accesses and line settings into
 * service calls on a simulated IDE. The first test pins the byte layout of the request and answer
 * records and the values of the flags. The others drive one controller per test and compare three
 * things: the text of the calls in the simulator's journal, the contents of the output vectors,
 * and the type, message and data of exceptions. The port keeps state between calls, such as the
 * instruction last scanned in or tristate, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/cdatacontroller.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace {

using namespace DebugService_JTAG;
using test::catchFrom;
using test::dataItem;
using test::TargetFixture;

// What a 32-bit data scan returns while no instruction has been scanned in, and again after TRST
// went low.
const DWORD IDCODE = 0x15674547;
// Journal text of a scan up to its input data. 20 is the size of SScan_IN, as 16 below is that of
// SOCD_IN and 12 that of SLine_IN. The journal shows a pointer as ptr, not what it points to. A
// test appends the rest: "2, ptr, 4, ptr, 0, NULL, NULL" means two input bytes, a 4-byte answer
// record and no output data.
const char SCAN_CALL[] = "0x10000000, {84FB4BE5-92E8-4C70-AC5B-962CCFE77CA5}, 20, ptr, ";
const char OCD_CALL[] = "0x10000000, {121DC76D-88D8-4AD0-A586-6A6AC100FD1B}, 16, ptr, ";
const char LINE_CALL[] = "0x10000000, {551642EE-5F12-464C-BAB8-889F8571B0CC}, 12, ptr, 4, ptr, NULL";

// Reads the first four bytes with the lowest byte first: {0x78, 0x56, 0x34, 0x12} gives
// 0x12345678. Missing bytes count as 0 and further ones are ignored, so the start of a very long
// scan can be checked too.
DWORD word(const std::vector<BYTE> &bytes)
{
    DWORD value = 0;
    for (size_t k = 0; k < bytes.size() && k < 4; ++k) {
        // The cast comes before the shift because a BYTE would be promoted to a signed int, which
        // a byte of 0x80 or more overflows when shifted by 24.
        value |= DWORD(bytes[k]) << (8 * k);
    }
    return value;
}

class JtagControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        record();
        m_data = std::make_shared<CDataController>(m_connection);
        // Cleared last, so that calls made while setting up do not show up in a test's expected
        // journal.
        m_sim.clearJournal();
    }

    std::vector<std::string> service1Calls() { return calls("DuvalinkIDE3::Service1"); }
    // The journal's service lines, joined by line feeds.
    std::string servicesSent()
    {
        std::string sent;
        // The lines are grouped by operation, not in the order of sending. That is enough for
        // comparing one controller call at a time; a mixed sequence would come out reordered.
        for (const char *operation : {"DuvalinkIDE3::Service1", "DuvalinkIDE2::Service"}) {
            for (const std::string &arguments : calls(operation)) {
                sent += (sent.empty() ? "" : "\n") + std::string(operation) + "(" + arguments + ")";
            }
        }
        return sent;
    }

    CDataControllerSPtr m_data;
};

// Copies the record as it lies in memory, padding included, so a gap between fields would show as
// extra bytes.
template <typename Record>
std::vector<BYTE> bytesOf(const Record &record)
{
    const BYTE *first = reinterpret_cast<const BYTE *>(&record);
    return std::vector<BYTE>(first, first + sizeof(record));
}

TEST(JtagRecordsTest, EveryRecordAsBytes)
{
    // Each field holds ascending bytes, lowest first, so correct offsets and widths give the plain
    // run 1 to 20. A field that is moved, widened or padded breaks the run. This relies on a
    // little-endian host.
    SScan_IN scan = {0x04030201, 0x08070605, 0x0C0B0A09, 0x0E0D, 0x100F, 0x1211, 0x1413};
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
              bytesOf(scan));
    SLine_IN line = {0x04030201, 0x08070605, 0x0C0B0A09};
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), bytesOf(line));
    // The access kind must take four bytes at offset 4, where ocdWrite shows as 2, 0, 0, 0.
    SOCD_IN ocd = {0, ocdWrite, 0x0C0B0A09, 0x100F0E0D};
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 0, 2, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16}), bytesOf(ocd));
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4}), bytesOf(SScan_OUT{0x04030201}));
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4}), bytesOf(SLine_OUT{0x04030201}));
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4}), bytesOf(SOCD_OUT{0x04030201}));
    EXPECT_EQ(1u, DWORD(ocdRead));

    // The expected values are literals, so that a changed definition can not change the
    // expectation with it. Some are combinations: JTAG_EXIT_MASK is 2 | 4 = 6, and JTAG_flP_DR is
    // JTAG_SCAN_DR | JTAG_EXIT_P = 1 | 4 = 5. The two JTAG_flResetBy flags reuse the values 1 and
    // 2, so they can not be told apart from scan flags by value.
    const struct {
        const char *m_pszName;
        DWORD m_dwValue;
        DWORD m_dwExpected;
    } constants[] = {
        {"JTAG_SCAN_DR", JTAG_SCAN_DR, 1},
        {"JTAG_EXIT_SDRS", JTAG_EXIT_SDRS, 2},
        {"JTAG_EXIT_P", JTAG_EXIT_P, 4},
        {"JTAG_EXIT_MASK", JTAG_EXIT_MASK, 6},
        {"JTAG_flP_DR", JTAG_flP_DR, 5},
        {"JTAG_flInvertOrder", JTAG_flInvertOrder, 8},
        {"JTAG_flShortTDO_TDI", JTAG_flShortTDO_TDI, 16},
        {"JTAG_flPAUSE_EXIT2", JTAG_flPAUSE_EXIT2, 32},
        {"JTAG_flOverridePrePostFix", JTAG_flOverridePrePostFix, 256},
        {"JTAG_flIgnoreTDI", JTAG_flIgnoreTDI, 512},
        {"JTAG_flIgnoreTDO", JTAG_flIgnoreTDO, 1024},
        {"JTAG_flTestLogicReset_RTI", JTAG_flTestLogicReset_RTI, 2048},
        {"JTAG_flResetByTRSTPin", JTAG_flResetByTRSTPin, 1},
        {"JTAG_flResetByTMS_RTI", JTAG_flResetByTMS_RTI, 2},
        {"lOCD_TRISTATE", lOCD_TRISTATE, 9},
        {"lJTAG_TCK", lJTAG_TCK, 10},
        {"lJTAG_TDO", lJTAG_TDO, 14},
    };
    for (const auto &c : constants) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_dwExpected, c.m_dwValue);
    }
    // Only the first part of each GUID is compared here; the journal texts of the other tests
    // contain them whole.
    EXPECT_EQ(0x84FB4BE5u, SERVICE_Scan.Data1);
    EXPECT_EQ(0x121DC76Du, SERVICE_OCD.Data1);
    EXPECT_EQ(0x551642EEu, SERVICE_Line.Data1);
}

TEST_F(JtagControllerTest, EdgeCasesAsSent)
{
    const std::vector<BYTE> none;
    std::vector<BYTE> tdo;
    std::vector<BYTE> data;
    // Leaves the parenthesis open, since each scan case appends its own sizes and closes it; the
    // line text is already complete.
    const std::string scan = std::string("DuvalinkIDE3::Service1(") + SCAN_CALL;
    const std::string line = std::string("DuvalinkIDE2::Service(") + LINE_CALL + ")";
    // The sizes sent follow the bit count rounded up to bytes, not the vector: 9 bits need (9 + 7)
    // / 8 = 2, so one byte is refused and a third is dropped. Not wanting TDO leaves the output
    // vector alone, whereas JTAG_flIgnoreTDO in the caller's flags empties it even though TDO is
    // wanted. JTAG_flIgnoreTDI drops the input although bytes were given.
    const struct Case {
        const char *m_pszName;
        std::function<void()> m_call;
        std::string m_strSent;  // the journal's service lines
        std::function<void()> m_check;
    } cases[] = {
        {"empty TDI: no bytes, no size check", [&] { m_data->jtagScan(JTAG_flRTI_DR, 64, none, true, tdo); },
         scan + "0, NULL, 4, ptr, 8, ptr, NULL)", [&] { EXPECT_EQ(8u, tdo.size()); }},
        {"TDO not wanted: the vector keeps its contents", [&] { m_data->jtagScan(JTAG_flRTI_DR, 9, {1, 2}, false, tdo); },
         scan + "2, ptr, 4, ptr, 0, NULL, NULL)", [&] { EXPECT_EQ(std::vector<BYTE>(7, 0xEE), tdo); }},
        {"9 bits with 1 TDI byte",
         [&] {
             // The exception is handled inside the case, so that the loop goes on to check that
             // nothing was sent and the vector kept its contents.
             catchFrom([&] { m_data->jtagScan(JTAG_flRTI_DR, 9, {1}, true, tdo); },
                       [](const IException &e) {
                           EXPECT_EQ(typeid(IndexOutOfBoundsException), typeid(e));
                           EXPECT_EQ("Invalid input data size!", e.getDescription());
                           EXPECT_EQ("2", dataItem(e, "expected"));
                           EXPECT_EQ("1", dataItem(e, "tdiSize"));
                       });
         },
         "", [&] { EXPECT_EQ(std::vector<BYTE>(7, 0xEE), tdo); }},
        {"9 bits with 2 TDI bytes", [&] { m_data->jtagScan(JTAG_flRTI_DR, 9, {1, 2}, true, tdo); },
         scan + "2, ptr, 4, ptr, 2, ptr, NULL)", [&] { EXPECT_EQ(2u, tdo.size()); }},
        {"9 bits with 3 TDI bytes send 2", [&] { m_data->jtagScan(JTAG_flRTI_DR, 9, {1, 2, 3}, true, tdo); },
         scan + "2, ptr, 4, ptr, 2, ptr, NULL)", [&] { EXPECT_EQ(2u, tdo.size()); }},
        {"caller flags holding JTAG_flIgnoreTDO",
         [&] { m_data->jtagScan(JTAG_flRTI_DR | JTAG_flIgnoreTDO, 9, {1, 2}, true, tdo); },
         scan + "2, ptr, 4, ptr, 0, NULL, NULL)", [&] { EXPECT_TRUE(tdo.empty()); }},
        {"caller flags holding JTAG_flIgnoreTDI",
         [&] { m_data->jtagScan(JTAG_flRTI_DR | JTAG_flIgnoreTDI, 9, {1, 2}, true, tdo); },
         scan + "0, NULL, 4, ptr, 2, ptr, NULL)", [&] { EXPECT_EQ(2u, tdo.size()); }},
        {"a 32-bit OCD read", [&] { m_data->readOCDRegister(0, 32, data); },
         std::string("DuvalinkIDE3::Service1(") + OCD_CALL + "0, NULL, 4, ptr, 4, ptr, NULL)",
         [&] { EXPECT_EQ(std::vector<BYTE>(4, 0), data); }},
        {"state 2 sent as 1", [&] { m_data->setJtagLine(lJTAG_TMS, 2); }, line,
         [&] {
             // The port answers the state of a line read with flags 0.
             const SLine_IN request = {0, lJTAG_TMS, 0};
             SLine_OUT answer = {0};
             // Asks the port directly through the client, because setJtagLine hands no state back.
             ASSERT_EQ(S_OK, m_connection->getClient()->getDuvalinkIDE3()->Service(
                                 DuvalinkIDE2::sfiDebug, SERVICE_Line, sizeof(request), &request, sizeof(answer),
                                 &answer, nullptr));
             EXPECT_EQ(1u, answer.m_dwState);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Neither 7 nor 10 is a size that a successful read in the table produces, so an untouched
        // vector differs from a resized one. The lambdas hold references and see the refilled
        // vectors.
        tdo.assign(7, 0xEE);
        data.assign(10, 0xEE);
        m_sim.clearJournal();
        c.m_call();
        // Must come before the case's check, since the check of the line case makes a service call
        // of its own that would land in the journal.
        EXPECT_EQ(c.m_strSent, servicesSent());
        c.m_check();
    }
    EXPECT_TRUE(recorded("dataCtrl.").empty());
}

TEST_F(JtagControllerTest, TooFewTdiBytesRaiseBeforeAnythingIsSent)
{
    // In 32 bits, 0xFFFFFFF9 + 7 wraps to 0, and a byte count computed that way would let any
    // input pass; the right count is 2^29 = 536870912. The last two bit counts are also far beyond
    // the longest scan, yet the exception is the one for the input size, so that check comes
    // first.
    const struct Case {
        DWORD m_dwBits;
        size_t m_tdiSize;
        const char *m_pszExpected;
    } cases[] = {
        {9, 1, "2"},
        {17, 2, "3"},
        // Near 2^32 bits the byte count does not wrap to 0.
        {0xFFFFFFF9u, 1, "536870912"},
        {0xFFFFFFFFu, 4, "536870912"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_dwBits);
        std::vector<BYTE> tdo = {0xEE};
        catchFrom([&] { m_data->jtagScan(JTAG_flRTI_DR, c.m_dwBits, std::vector<BYTE>(c.m_tdiSize, 1), true, tdo); },
                  [&c](const IException &e) {
                      EXPECT_EQ(typeid(IndexOutOfBoundsException), typeid(e));
                      EXPECT_EQ("Invalid input data size!", e.getDescription());
                      EXPECT_EQ(c.m_pszExpected, dataItem(e, "expected"));
                      EXPECT_EQ(std::to_string(c.m_tdiSize), dataItem(e, "tdiSize"));
                      EXPECT_STREQ("velm::CDataController::jtagScan", e.getMethod());
                  });
        EXPECT_EQ(std::vector<BYTE>{0xEE}, tdo);
    }
    EXPECT_TRUE(service1Calls().empty());
}

TEST_F(JtagControllerTest, ABitCountBeyondOneScanIsRefusedBeforeTheOutputGrows)
{
    // The limit is 2^20 = 1048576 bits, tested one bit above and near 2^32. The scans pass no TDI,
    // which skips the input size check and lets the call reach the limit. The limit holds even
    // when no TDO is wanted. The two methods name the bit count differently in the exception's
    // data, hence m_pszBitsItem.
    const struct Case {
        const char *m_pszName;
        DWORD m_dwBits;
        std::function<void(DWORD, std::vector<BYTE> &)> m_call;
        const char *m_pszMessage;
        const char *m_pszBitsItem;
        const char *m_pszMethod;
    } cases[] = {
        {"a scan near 2^32 bits", 0xFFFFFFFFu,
         [this](DWORD bits, std::vector<BYTE> &out) { m_data->jtagScan(JTAG_flRTI_DR, bits, {}, true, out); },
         "JTAG scan failed!", "numBits", "velm::CDataController::jtagScan"},
        {"a scan one bit too long", 1048577u,
         [this](DWORD bits, std::vector<BYTE> &out) { m_data->jtagScan(JTAG_flRTI_DR, bits, {}, true, out); },
         "JTAG scan failed!", "numBits", "velm::CDataController::jtagScan"},
        {"a scan without TDO", 0xFFFFFFF0u,
         [this](DWORD bits, std::vector<BYTE> &out) { m_data->jtagScan(JTAG_flRTI_DR, bits, {}, false, out); },
         "JTAG scan failed!", "numBits", "velm::CDataController::jtagScan"},
        {"an OCD read near 2^32 bits", 0xFFFFFFFFu,
         [this](DWORD bits, std::vector<BYTE> &out) { m_data->readOCDRegister(0, bits, out); },
         "Read from OCD register failed!", "dwNumBits", "velm::CDataController::readOCDRegister"},
        {"an OCD read one bit too long", 1048577u,
         [this](DWORD bits, std::vector<BYTE> &out) { m_data->readOCDRegister(5, bits, out); },
         "Read from OCD register failed!", "dwNumBits", "velm::CDataController::readOCDRegister"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        std::vector<BYTE> out(7, 0xEE);
        catchFrom([&] { c.m_call(c.m_dwBits, out); },
                  [&c](const IException &e) {
                      EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                      EXPECT_EQ(c.m_pszMessage, e.getDescription());
                      EXPECT_EQ(std::to_string(c.m_dwBits), dataItem(e, c.m_pszBitsItem));
                      EXPECT_EQ("1048576", dataItem(e, "maxNumBits"));
                      EXPECT_STREQ(c.m_pszMethod, e.getMethod());
                  });
        // Still the 7 marker bytes: growing the vector first would have asked for 512 MiB in the
        // cases near 2^32 bits.
        EXPECT_EQ(std::vector<BYTE>(7, 0xEE), out);
    }
    EXPECT_TRUE(service1Calls().empty());

    // The longest scan reaches the IDE.
    std::vector<BYTE> tdo;
    // Exactly at the limit: 1048576 / 8 = 131072 bytes, which begin with the IDCODE.
    m_data->jtagScan(JTAG_flRTI_DR, 1048576u, {}, true, tdo);
    EXPECT_EQ(131072u, tdo.size());
    EXPECT_EQ(IDCODE, word(tdo));
}

TEST_F(JtagControllerTest, ReadsTheIdcodeAndDrivesTheDataRegister)
{
    std::vector<BYTE> tdo;
    m_data->jtagScan(JTAG_flRTI_DR, 32, {}, true, tdo);
    EXPECT_EQ(IDCODE, word(tdo));

    // While the four instruction bits go in, the port shifts out what it captured; the JTAG
    // standard fixes the two lowest of those bits as 01.
    m_data->jtagScan(JTAG_flRTI_IR, 4, {0x8}, true, tdo);
    EXPECT_EQ(std::vector<BYTE>{0x01}, tdo);
    // With instruction 8 loaded, the data register keeps what is scanned in, lowest byte first,
    // and the next scan without TDI reads it back.
    m_data->jtagScan(JTAG_flRTI_DR, 32, {0x78, 0x56, 0x34, 0x12}, false, tdo);
    m_data->jtagScan(JTAG_flRTI_DR, 32, {}, true, tdo);
    EXPECT_EQ(0x12345678u, word(tdo));

    // BYPASS: one bit of delay.
    m_data->jtagScan(JTAG_flRTI_IR, 4, {0xF}, false, tdo);
    // The nine bits in are 0x1A5. Delayed by one bit they are 0x34A, of which nine bits remain:
    // 0x14A, or the bytes 0x4A, 0x01. The first bit out is the 0 that the bypass register held,
    // and the last bit in does not come out.
    m_data->jtagScan(JTAG_flRTI_DR, 9, {0xA5, 0x01}, true, tdo);
    EXPECT_EQ((std::vector<BYTE>{0x4A, 0x01}), tdo);
}

TEST_F(JtagControllerTest, OcdRegistersAndTheirSizeChecks)
{
    std::vector<BYTE> data(10, 0xEE);
    m_data->readOCDRegister(0, 32, data);
    EXPECT_EQ(std::vector<BYTE>(4, 0), data);
    // 64 bits take 8 bytes, so the ninth is not sent; the journal below shows the size 8.
    m_data->writeOCDRegister(5, 64, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    m_data->readOCDRegister(5, 64, data);
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}), data);
    // Nine bits of 0xFFFF are written and ten read back. The tenth is 0, so the surplus bits of
    // the second byte did not reach the register: 0x1FF gives 0xFF, 0x01.
    m_data->writeOCDRegister(6, 9, {0xFF, 0xFF});
    m_data->readOCDRegister(6, 10, data);
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0x01}), data);
    // A read sends no input data and a write asks for no output data. Register number and bit
    // count are behind ptr, so the values read back above have to prove those.
    EXPECT_EQ((std::vector<std::string>{std::string(OCD_CALL) + "0, NULL, 4, ptr, 4, ptr, NULL",
                                        std::string(OCD_CALL) + "8, ptr, 4, ptr, 0, NULL, NULL",
                                        std::string(OCD_CALL) + "0, NULL, 4, ptr, 8, ptr, NULL",
                                        std::string(OCD_CALL) + "2, ptr, 4, ptr, 0, NULL, NULL",
                                        std::string(OCD_CALL) + "0, NULL, 4, ptr, 2, ptr, NULL"}),
              service1Calls());
    // Lets the empty journal below speak for the refused writes alone.
    m_sim.clearJournal();

    // Unlike a scan, a write with an empty vector is refused: 32 bits with 0 bytes expect 4. The
    // exception type also differs from the one a scan throws for too few bytes.
    const struct Case {
        DWORD m_dwBits;
        size_t m_size;
        const char *m_pszExpected;
    } cases[] = {{9, 1, "2"}, {32, 0, "4"}, {0xFFFFFFFFu, 1, "536870912"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_dwBits);
        catchFrom([&] { m_data->writeOCDRegister(0, c.m_dwBits, std::vector<BYTE>(c.m_size, 1)); },
                  [&c](const IException &e) {
                      EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                      EXPECT_EQ("Not enough elements in parameter 'data' according to 'dwNumBits'!",
                                e.getDescription());
                      EXPECT_EQ(c.m_pszExpected, dataItem(e, "expectedNoOfElements"));
                      EXPECT_EQ(std::to_string(c.m_size), dataItem(e, "vectorSize"));
                      EXPECT_STREQ("velm::CDataController::writeOCDRegister", e.getMethod());
                  });
    }
    EXPECT_TRUE(service1Calls().empty());
    EXPECT_TRUE(recorded("dataCtrl.").empty());
}

TEST_F(JtagControllerTest, LinesAreOneServiceCallEachAndTrstLowResetsThePort)
{
    std::vector<BYTE> tdo;
    // Selects BYPASS first, so that the IDCODE read at the end proves a reset; without one, the
    // scan would still go through the bypass bit.
    m_data->jtagScan(JTAG_flRTI_IR, 4, {0xF}, false, tdo);
    m_sim.clearJournal();
    m_data->setJtagLine(lJTAG_TCK, 1);
    m_data->setJtagLine(lJTAG_TRST, 0);
    m_data->setOcdPortTristate(false);
    // The three entries are equal because line and state are behind ptr. Switching tristate off
    // uses the same line service as the other two.
    EXPECT_EQ(std::vector<std::string>(3, LINE_CALL), calls("DuvalinkIDE2::Service"));
    m_data->jtagScan(JTAG_flRTI_DR, 32, {}, true, tdo);
    EXPECT_EQ(IDCODE, word(tdo));
    EXPECT_TRUE(recorded("dataCtrl.").empty());
}

TEST_F(JtagControllerTest, WhileTristateScansAndOcdAccessesFail)
{
    m_data->setOcdPortTristate(true);
    // The message is built from the text of the error code, the detail the port gives and the
    // controller's own message, joined by " / ".
    const std::string notAvailable =
        std::string(WrapperBase::TXT_DUVALINK_E_NOT_AVAILABLE) + " / The OCD port is tristate. / ";
    std::vector<BYTE> data;
    const struct Case {
        const char *m_pszName;
        std::function<void()> m_call;
        std::string m_strMessage;
    } cases[] = {
        {"scan", [&] { m_data->jtagScan(JTAG_flRTI_DR, 32, {}, true, data); }, "JTAG scan failed!"},
        {"read", [&] { m_data->readOCDRegister(0, 32, data); }, "Read from OCD register failed!"},
        {"write", [&] { m_data->writeOCDRegister(0, 32, {1, 2, 3, 4}); }, "Write to OCD register failed!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        catchFrom(c.m_call, [&](const IException &e) {
            EXPECT_EQ(typeid(IOException), typeid(e));
            EXPECT_EQ(notAvailable + c.m_strMessage, e.getDescription());
        });
    }
    // Accesses work again as soon as the port is driven, with nothing else to set up.
    m_data->setOcdPortTristate(false);
    m_data->readOCDRegister(0, 32, data);
    EXPECT_EQ(std::vector<BYTE>(4, 0), data);
}

TEST_F(JtagControllerTest, EachFailureCarriesItsMessageAndMethod)
{
    // Three bytes, so that the resize to the four bytes of 32 bits is visible after the failure.
    std::vector<BYTE> data(3, 0xEE);
    std::vector<BYTE> tdo(3, 0xEE);
    const struct Case {
        // The start of the call's journal text, up to the first part of the service's GUID. That
        // part is needed because scans and OCD accesses share Service1, and a shorter text would
        // not tell them apart.
        const char *m_pszPlanned;
        std::function<void()> m_call;
        const char *m_pszMessage;
        const char *m_pszMethod;
    } cases[] = {
        {"DuvalinkIDE3::Service1(0x10000000, {84FB4BE5", [&] { m_data->jtagScan(JTAG_flRTI_DR, 32, {}, true, tdo); },
         "JTAG scan failed!", "velm::CDataController::jtagScan"},
        {"DuvalinkIDE3::Service1(0x10000000, {121DC76D", [&] { m_data->readOCDRegister(1, 32, data); },
         "Read from OCD register failed!", "velm::CDataController::readOCDRegister"},
        {"DuvalinkIDE3::Service1(0x10000000, {121DC76D", [&] { m_data->writeOCDRegister(1, 8, {1}); },
         "Write to OCD register failed!", "velm::CDataController::writeOCDRegister"},
        {"DuvalinkIDE2::Service(0x10000000, {551642EE", [&] { m_data->setJtagLine(lJTAG_TCK, 1); },
         "Setting of JTAG line failed!", "velm::CDataController::setJtagLine"},
        {"DuvalinkIDE2::Service(0x10000000, {551642EE", [&] { m_data->setOcdPortTristate(true); },
         "Setting of OCD Port Tristate failed!", "velm::CDataController::setOcdPortTristate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszMessage);
        m_sim.failNext(c.m_pszPlanned, E_FAIL, "port lost");
        catchFrom(c.m_call, [&c](const IException &e) {
            EXPECT_EQ(typeid(IOException), typeid(e));
            EXPECT_EQ(std::string(WrapperBase::TXT_E_FAIL) + " / port lost / " + c.m_pszMessage, e.getDescription());
            EXPECT_STREQ(c.m_pszMethod, e.getMethod());
            // A failure reported by the IDE carries no data items, unlike the refusals made before
            // sending, which name the sizes.
            EXPECT_EQ("", e.getData());
        });
    }
    // The output vectors were resized before the call failed.
    EXPECT_EQ(4u, tdo.size());
    EXPECT_EQ(4u, data.size());

    // A warning code is a failure too.
    m_sim.failNext("DuvalinkIDE2::Service(0x10000000, {551642EE", S_FALSE);
    // S_FALSE passes the SUCCEEDED macro, so a check by that macro alone would miss it.
    catchFrom([this] { m_data->setJtagLine(lJTAG_TDI, 1); },
              [](const IException &e) { EXPECT_NE(std::string::npos, e.getDescription().find("Setting of JTAG line")); });
}

}  // namespace
}  // namespace velm
