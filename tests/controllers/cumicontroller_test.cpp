/*
 * Exercises CUMIController against a simulated unit and its flash. The fixture creates one
 * controller on the inherited connection, and the tests compare what a call leaves behind: the
 * operation in the simulator's journal, the recorded script line, the bytes in the flash or the
 * exception. Tests rely on flash that starts blank (0xFF), and inside a test the order matters,
 * because writes, flushes, erases and protection build on one another. Ranges run from a first to
 * a last address, both included, whereas readState takes a start and a count.
 */
#include "controllers/cumicontroller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/cdatacontroller.h"
#include "core/cumiexception.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::catchFrom;
using test::dataItem;
using test::TargetFixture;

const DWORD FLASH = 0x08000000;
// The unit in which the tests expect erase and secure to work: naming one address affects its
// neighbours in the sector too.
const DWORD SECTOR = 0x1000;
// Last address of the flash, itself included: 0x0803FFFF, which makes 0x40000 bytes. The
// whole-device hash test depends on the same size.
const DWORD FLASH_LAST = FLASH + 0x3FFFF;

typedef std::vector<BYTE> Bytes;

// CRC-32/MPEG-2, bit by bit.
DWORD crc32Mpeg2(const std::vector<BYTE> &bytes)
{
    // Starts from all ones and returns the register without a final inversion; changing either
    // gives another CRC variant and the hash test fails.
    DWORD crc = 0xFFFFFFFF;
    for (BYTE byte : bytes) {
        // The byte enters at the top, since this CRC works from the most significant bit down.
        crc ^= static_cast<DWORD>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            // The bit about to be shifted out decides whether the polynomial is applied.
            crc = (crc & 0x80000000) != 0 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
        }
    }
    return crc;
}

class UMIControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // The base comes first: the controller below is built on the connection inherited from it.
        TargetFixture::SetUp();
        // Recording starts before the controller exists, so that its creation line, UMICtrl =
        // vcFactory.getUMICtrl(), is recorded too.
        record();
        m_umi = std::make_shared<CUMIController>(m_connection);
        // Drops whatever the set-up sent, so the first sent() of a test shows that test's
        // operations alone.
        m_sim.clearJournal();
    }

    // The journal's operations since the last call, one line each.
    std::string sent() { return m_sim.takeJournal("DuvalinkUMI::Operation"); }

    // Checks the failure of call: CUMIException 1 with the unit's text.
    void expectUnitFailure(const std::function<void()> &call, const std::string &name, const std::string &text)
    {
        catchFrom(call, [&](const IException &e) {
            // Compares the exact type, so neither a base nor a derived exception passes. On a
            // mismatch ASSERT leaves the lambda, and the cast below is reached with a
            // CUMIException only.
            ASSERT_EQ(typeid(CUMIException), typeid(e));
            EXPECT_EQ(1, static_cast<const CUMIException &>(e).getErrorCode());
            // The text names the operation that was called, while getMethod names the shared
            // result check whichever operation failed.
            EXPECT_EQ("CUMIController::" + name + "() failed! UMI operation error. / " + text, e.getDescription());
            EXPECT_EQ("1", dataItem(e, "err_code"));
            EXPECT_STREQ("velm::CUMIController::processUMIOperationResult", e.getMethod());
        });
    }

    CUMIControllerSPtr m_umi;
};

TEST_F(UMIControllerTest, EachMethodSendsItsOperationWordAndRecordsItselfWithoutArguments)
{
    const std::string file = m_folder.write("image.hex", ":00000001FF\n");
    // The sizes fit the calls below: two bytes for FLASH to FLASH + 1 and for two states, four for
    // a hash. A smaller vector would be refused before anything was sent.
    std::vector<BYTE> bytes(2, 0x5A);
    std::vector<BYTE> hash(4);
    // The expected words show how they are composed. The form without a range adds 0x1000 to the
    // ranged one (verify: 0x400 and 0x1400) and wProgCache adds 0x4000, so erase without a range
    // is 0x300 + 0x1000 + 0x4000 = 0x5300. A file write carries its start address third and 0
    // fourth, readState its count of 2 in place of a last address, and getLastError its buffer
    // size, 0x200.
    const struct Case {
        const char *m_pszMethod;
        std::function<void()> m_call;
        std::string m_strSent;
    } cases[] = {
        {"write", [&] { m_umi->write(0, DuvalinkUMI::wProgCache, FLASH, FLASH + 1, bytes); },
         "0x4000, 0, 0x8000000, 0x8000001, ptr, NULL"},
        {"write", [&] { m_umi->write(0, DuvalinkUMI::wProgDevice, DuvalinkUMI::wFileFormatHex, 0x100, file); },
         "0x30000, 0, 0x100, 0x0, NULL, \"" + file + "\""},
        {"read", [&] { m_umi->read(0, FLASH, FLASH + 1, bytes); }, "0x100, 0, 0x8000000, 0x8000001, ptr, NULL"},
        {"flush", [&] { m_umi->flush(0); }, "0x1200, 0, 0x0, 0x0, NULL, NULL"},
        {"erase", [&] { m_umi->erase(0, DuvalinkUMI::wProgCache); }, "0x5300, 0, 0x0, 0x0, NULL, NULL"},
        {"erase", [&] { m_umi->erase(0, 0, FLASH, FLASH + 9); }, "0x300, 0, 0x8000000, 0x8000009, NULL, NULL"},
        {"verify", [&] { m_umi->verify(0); }, "0x1400, 0, 0x0, 0x0, NULL, NULL"},
        {"verify", [&] { m_umi->verify(0, FLASH, FLASH); }, "0x400, 0, 0x8000000, 0x8000000, NULL, NULL"},
        {"blankCheck", [&] { m_umi->blankCheck(0); }, "0x1500, 0, 0x0, 0x0, NULL, NULL"},
        {"blankCheck", [&] { m_umi->blankCheck(0, FLASH, FLASH); }, "0x500, 0, 0x8000000, 0x8000000, NULL, NULL"},
        {"secure", [&] { m_umi->secure(0); }, "0x1600, 0, 0x0, 0x0, NULL, NULL"},
        {"secure", [&] { m_umi->secure(0, FLASH, FLASH); }, "0x600, 0, 0x8000000, 0x8000000, NULL, NULL"},
        {"unsecure", [&] { m_umi->unsecure(0); }, "0x1700, 0, 0x0, 0x0, NULL, NULL"},
        {"unsecure", [&] { m_umi->unsecure(0, FLASH, FLASH); }, "0x700, 0, 0x8000000, 0x8000000, NULL, NULL"},
        {"secureCheck", [&] { m_umi->secureCheck(0); }, "0x1800, 0, 0x0, 0x0, NULL, NULL"},
        {"secureCheck", [&] { m_umi->secureCheck(2, FLASH, FLASH); }, "0x800, 2, 0x8000000, 0x8000000, NULL, NULL"},
        {"readHash", [&] { m_umi->readHash(0, hash); }, "0x1900, 0, 0x0, 0x0, ptr, NULL"},
        {"readHash", [&] { m_umi->readHash(0, DuvalinkUMI::wProgCache, FLASH, FLASH, hash); },
         "0x4900, 0, 0x8000000, 0x8000000, ptr, NULL"},
        {"readState", [&] { m_umi->readState(0, 0, FLASH, 2, bytes); }, "0xA00, 0, 0x8000000, 0x2, ptr, NULL"},
        {"getLastError", [&] { m_umi->getLastError(); }, "0xB00, 0, 0x0, 0x200, ptr, NULL"},
    };
    // The lines of UMICtrl's calls, those of the calls refused (a comment) as
    // they were written.
    const auto callLines = [this] {
        std::vector<std::string> lines;
        for (const std::string &line : recorded("")) {
            // Strips the comment mark so that refused and accepted calls compare alike. The
            // creation line starts with "UMICtrl =" and therefore stays out.
            const std::string call = line.compare(0, 2, "# ") == 0 ? line.substr(2) : line;
            if (call.compare(0, 8, "UMICtrl.") == 0) {
                lines.push_back(call);
            }
        }
        return lines;
    };
    // Baseline for the count after the loop, which must rise by exactly one line per call. An
    // overload that recorded itself twice, or went through another recorded method, would show up
    // there.
    const size_t before = callLines().size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_strSent);
        try {
            c.m_call();
        } catch (const IException &) {
            // Only what was sent and recorded matters here.
        }
        // Comparing the whole journal text also proves that the call sent one operation and no
        // more.
        EXPECT_EQ("DuvalinkUMI::Operation(" + c.m_strSent + ")\n", sent());
        const std::vector<std::string> lines = callLines();
        // back() on an empty vector is undefined, so an empty list has to end the test here.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::string("UMICtrl.") + c.m_pszMethod + "();", lines.back());
    }
    EXPECT_EQ(before + sizeof(cases) / sizeof(cases[0]), callLines().size());
    const std::vector<std::string> created = recorded("UMICtrl =");
    ASSERT_EQ(1u, created.size());
    EXPECT_EQ("UMICtrl = vcFactory.getUMICtrl()", created[0]);
    // The fixture's pointer is the last reference, so the destructor runs here and its comment
    // line can be checked next.
    m_umi.reset();
    EXPECT_EQ(1u, recorded("# Dtor: ~CUMIController").size());
}

TEST_F(UMIControllerTest, WrittenBytesReadBackThroughTheUnitAndTheDebuggerAndVerify)
{
    const std::vector<BYTE> bytes = {1, 2, 3, 4, 5};
    m_umi->write(0, DuvalinkUMI::wProgDevice, FLASH + 0x10, FLASH + 0x14, bytes);
    // One byte longer than the range: the trailing 0xEE shows that read leaves alone what lies
    // beyond the requested bytes.
    std::vector<BYTE> back(6, 0xEE);
    m_umi->read(0, FLASH + 0x10, FLASH + 0x14, back);
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4, 5, 0xEE}), back);
    // Seven one-byte items from 0x0800000F take in a blank byte on either side of the five
    // written. The returned vector goes on with seven zeros after the data.
    CDataController data(m_connection);
    EXPECT_EQ((std::vector<BYTE>{0xFF, 1, 2, 3, 4, 5, 0xFF, 0, 0, 0, 0, 0, 0, 0}),
              data.readMemory(DuvalinkDebug::fMonitor, 0, FLASH + 0x0F, 7, 1));
    m_umi->verify(0, FLASH + 0x10, FLASH + 0x14);
    m_umi->verify(0);

    // Erased, the range no longer holds what was written.
    m_umi->erase(0, 0, FLASH + 0x10, FLASH + 0x10);
    // The erase named one address, yet 0x08000000 to 0x08000FFF is blank afterwards: the whole
    // sector went.
    m_umi->blankCheck(0, FLASH, FLASH + SECTOR - 1);
    // The unit still compares with the five bytes written earlier, so verify fails on flash that
    // passes the blank check.
    expectUnitFailure([this] { m_umi->verify(0, FLASH + 0x10, FLASH + 0x14); }, "verify", "Verify compare failed!");
    // The first byte would fit; the second falls on 0x08040000, one past the end.
    expectUnitFailure([this] { m_umi->write(0, 0, FLASH_LAST, FLASH_LAST + 1, Bytes{1, 2}); }, "write",
                      "Target address is out of device scope!");
    // getLastError gives the unit's text alone, without the prefix that the exception puts before
    // it.
    EXPECT_EQ("Target address is out of device scope!", m_umi->getLastError());
}

TEST_F(UMIControllerTest, ImageFilesOfEachFormatProgramTheFlash)
{
    // The type 04 record sets the upper half of the address to 0x0800, so the data at offset
    // 0x0020 lands at 0x08000020. The checksum brings the byte sum to 0 modulo 256: 03 + 20 + A1 +
    // B2 + C3 is 239 hex, and 39 + C7 = 100.
    const std::string hex = m_folder.write("a.hex", ":020000040800F2\n:03002000A1B2C3C7\n:00000001FF\n");
    // The S3 record carries its full address, 0x08000100. Its checksum is the ones' complement of
    // the byte sum: 13 hex gives EC.
    const std::string srec = m_folder.write("b.s19", "S0030000FC\nS307080001000102EC\nS70508000000F2\n");
    // Raw bytes carry no address, so the write below has to supply FLASH + 0x200.
    const std::string bin = m_folder.write("c.bin", std::string("\x11\x22", 2));
    const std::string cached = m_folder.write("d.hex", ":020000040800F2\n:01003000EEE1\n:00000001FF\n");
    m_umi->write(0, DuvalinkUMI::wProgDevice, DuvalinkUMI::wFileFormatHex, 0, hex);
    m_umi->write(0, DuvalinkUMI::wProgDevice, DuvalinkUMI::wFileFormatAuto, 0, srec);
    m_umi->write(0, DuvalinkUMI::wProgDevice, DuvalinkUMI::wFileFormatBin, FLASH + 0x200, bin);
    m_umi->write(0, DuvalinkUMI::wProgCache, DuvalinkUMI::wFileFormatAuto, 0, cached);
    std::vector<BYTE> back(1);
    m_umi->read(0, FLASH + 0x30, FLASH + 0x30, back);
    // Still blank: the fourth image is in the cache and reaches the flash with the flush below.
    EXPECT_EQ(0xFF, back[0]);
    m_umi->flush(0);
    // The 0xFF entries are neighbours of the image data, so a write running over an edge would
    // show.
    const struct {
        DWORD m_dwAddress;
        Bytes m_bytes;
    } expected[] = {{FLASH + 0x1F, {0xFF, 0xA1, 0xB2, 0xC3, 0xFF}},
                    {FLASH + 0x100, {1, 2}},
                    {FLASH + 0x200, {0x11, 0x22, 0xFF}},
                    {FLASH + 0x30, {0xEE}}};
    for (const auto &each : expected) {
        SCOPED_TRACE(each.m_dwAddress);
        back.assign(each.m_bytes.size(), 0);
        // The last address is included, hence the - 1: five bytes from 0x0800001F end at
        // 0x08000023.
        m_umi->read(0, each.m_dwAddress, each.m_dwAddress + static_cast<DWORD>(back.size()) - 1, back);
        EXPECT_EQ(each.m_bytes, back);
    }
    m_umi->verify(0);

    // The bytes before the checksum sum to 259 hex, which calls for A7, so C8 must make the unit
    // reject the file.
    const std::string badChecksum = m_folder.write("e.hex", ":03004000A1B2C3C8\n:00000001FF\n");
    expectUnitFailure([&] { m_umi->write(0, 0, DuvalinkUMI::wFileFormatHex, 0, badChecksum); }, "write",
                      "Could not download file! (" + badChecksum + ")");
    // Without a type 04 record the base is 0, so the byte is aimed at address 0, below the flash.
    const std::string outside = m_folder.write("f.hex", ":01000000AA55\n:00000001FF\n");
    expectUnitFailure([&] { m_umi->write(0, 0, DuvalinkUMI::wFileFormatHex, 0, outside); }, "write",
                      "Target address is out of device scope!");
    // Over programmed bytes nothing of the image is written.
    const std::string over = m_folder.write("g.hex", ":020000040800F2\n:02001F007777F1\n:00000001FF\n");
    // The image covers 0x0800001F, which is blank, and 0x08000020, which holds 0xA1. The read that
    // follows shows that the blank byte was not programmed before the error.
    expectUnitFailure([&] { m_umi->write(0, 0, DuvalinkUMI::wFileFormatHex, 0, over); }, "write", "Write error!");
    m_umi->read(0, FLASH + 0x1F, FLASH + 0x1F, back);
    EXPECT_EQ(0xFF, back[0]);
}

TEST_F(UMIControllerTest, TheCacheReachesTheFlashWithFlush)
{
    m_umi->write(0, DuvalinkUMI::wProgCache, FLASH, FLASH + 1, Bytes{0xA1, 0xA2});
    // Passes although data has been written, because until the flush it is held in the cache.
    m_umi->blankCheck(0);
    m_umi->flush(0);
    std::vector<BYTE> back(2);
    m_umi->read(0, FLASH, FLASH + 1, back);
    EXPECT_EQ((std::vector<BYTE>{0xA1, 0xA2}), back);
    // The byte at FLASH is 0xA1 by now, and writing over a programmed byte is refused.
    expectUnitFailure([this] { m_umi->write(0, 0, FLASH, FLASH, Bytes{0}); }, "write", "Write error!");
}

TEST_F(UMIControllerTest, SecuredBytesRefuseReadingUntilUnsecureErasesThem)
{
    m_umi->write(0, 0, FLASH + SECTOR, FLASH + SECTOR + 1, Bytes{7, 8});
    // One address is named, but the protection covers its neighbour as well: readState below
    // reports 2 for both written bytes.
    m_umi->secure(0, FLASH + SECTOR, FLASH + SECTOR);
    std::vector<BYTE> back(2, 0xEE);
    const std::string refused = "The flash is protected at 0x08001000; unsecure it first.";
    expectUnitFailure([&] { m_umi->read(0, FLASH + SECTOR, FLASH + SECTOR + 1, back); }, "read", refused);
    // The sentinels survive, so a refused read copies nothing out.
    EXPECT_EQ((std::vector<BYTE>{0xEE, 0xEE}), back);
    expectUnitFailure([this] { m_umi->secureCheck(0); }, "secureCheck", refused);
    // The sector before passes, so protection is judged by the range asked about and not for the
    // device as a whole.
    m_umi->secureCheck(0, FLASH, FLASH + SECTOR - 1);
    std::vector<BYTE> states(3);
    // Three states across the sector boundary, for 0x08000FFF, 0x08001000 and 0x08001001.
    m_umi->readState(0, 0, FLASH + SECTOR - 1, 3, states);
    EXPECT_EQ((std::vector<BYTE>{0, 2, 2}), states);

    m_umi->unsecure(0);
    m_umi->secureCheck(0);
    m_umi->read(0, FLASH + SECTOR, FLASH + SECTOR + 1, back);
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFF}), back);
    m_umi->readState(0, 0, FLASH + SECTOR - 1, 3, states);
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0}), states);
}

TEST_F(UMIControllerTest, TheHashIsTheCrcOfTheRange)
{
    const std::vector<BYTE> bytes = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0xFF, 0x80};
    m_umi->write(0, 0, FLASH + 0x40, FLASH + 0x4B, bytes);
    // A hash takes four bytes, the lowest first; the fifth keeps 0xEE to show that nothing is
    // written past them.
    std::vector<BYTE> hash(5, 0xEE);
    m_umi->readHash(0, 0, FLASH + 0x40, FLASH + 0x4B, hash);
    const DWORD crc = crc32Mpeg2(bytes);
    EXPECT_EQ((std::vector<BYTE>{BYTE(crc), BYTE(crc >> 8), BYTE(crc >> 16), BYTE(crc >> 24), 0xEE}), hash);

    // A model of the whole device: blank bytes with the twelve written ones at the same offset. It
    // must match the flash in size and in each byte for the CRCs to agree.
    std::vector<BYTE> whole(0x40000, 0xFF);
    std::copy(bytes.begin(), bytes.end(), whole.begin() + 0x40);
    const DWORD wholeCrc = crc32Mpeg2(whole);
    m_umi->readHash(0, hash);
    EXPECT_EQ((std::vector<BYTE>{BYTE(wholeCrc), BYTE(wholeCrc >> 8), BYTE(wholeCrc >> 16), BYTE(wholeCrc >> 24)}),
              std::vector<BYTE>(hash.begin(), hash.begin() + 4));
}

TEST_F(UMIControllerTest, VectorsAndRangesAreCheckedBeforeAnythingIsSent)
{
    std::vector<BYTE> three(3);
    std::vector<BYTE> empty;
    // Some rows sit where 32-bit lengths wrap. The range 0 to 0xFFFFFFFF has 2^32 bytes; cut to 0,
    // that would seem to fit any vector and to equal an empty one. FLASH + 1 to FLASH also
    // computes to 0, so the address order has to be judged before the vector, giving 126 and not
    // an accepted empty write. A vector too small to read into gives 123, and one that differs
    // from the write range either way gives 125.
    const struct Case {
        const char *m_pszName;
        std::function<void()> m_call;
        WORD m_wCode;
        const char *m_pszText;
    } cases[] = {
        {"hash of 3 bytes", [&] { m_umi->readHash(0, three); }, 123,
         "Monitor buffer is too small for a required read size!"},
        {"ranged hash of 3 bytes", [&] { m_umi->readHash(0, 0, FLASH, FLASH, three); }, 123,
         "Monitor buffer is too small for a required read size!"},
        {"state beyond the vector", [&] { m_umi->readState(0, 0, FLASH, 4, three); }, 123,
         "Monitor buffer is too small for a required read size!"},
        {"no state", [&] { m_umi->readState(0, 0, FLASH, 0, empty); }, 126,
         "Requested data size is invalid or zero!"},
        {"read beyond the vector", [&] { m_umi->read(0, FLASH, FLASH + 3, three); }, 123,
         "Monitor buffer is too small for a required read size!"},
        {"read of the whole address space", [&] { m_umi->read(0, 0, 0xFFFFFFFF, three); }, 123,
         "Monitor buffer is too small for a required read size!"},
        {"read into nothing", [&] { m_umi->read(0, FLASH, FLASH, empty); }, 123,
         "Monitor buffer is too small for a required read size!"},
        {"write of fewer bytes", [&] { m_umi->write(0, 0, FLASH, FLASH + 3, three); }, 125,
         "Vector size must be equal to requested data size!"},
        {"write of more bytes", [&] { m_umi->write(0, 0, FLASH, FLASH + 1, three); }, 125,
         "Vector size must be equal to requested data size!"},
        {"write of nothing", [&] { m_umi->write(0, 0, 0, 0xFFFFFFFF, empty); }, 125,
         "Vector size must be equal to requested data size!"},
        {"write last below first", [&] { m_umi->write(0, 0, FLASH + 1, FLASH, empty); }, 126,
         "Requested data size is invalid or zero!"},
        {"read last below first", [&] { m_umi->read(0, FLASH + 1, FLASH, three); }, 126,
         "Requested data size is invalid or zero!"},
        {"erase last below first", [&] { m_umi->erase(0, 0, FLASH + 1, FLASH); }, 126,
         "Requested data size is invalid or zero!"},
        {"verify last below first", [&] { m_umi->verify(0, 1, 0); }, 126, "Requested data size is invalid or zero!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        catchFrom(c.m_call, [&c](const IException &e) {
            ASSERT_EQ(typeid(CUMIException), typeid(e));
            EXPECT_EQ(c.m_wCode, static_cast<const CUMIException &>(e).getErrorCode());
            EXPECT_EQ(c.m_pszText, e.getDescription());
            EXPECT_EQ(std::to_string(c.m_wCode), dataItem(e, "err_code"));
        });
    }
    EXPECT_EQ("", sent());
    // Exactly as large passes.
    m_umi->readState(0, 0, FLASH, 3, three);
    m_umi->read(0, FLASH, FLASH + 2, three);
    EXPECT_EQ(2u, calls("DuvalinkUMI::Operation").size());
}

TEST_F(UMIControllerTest, TheResultCheckTellsUnitFailuresFromOtherCodes)
{
    // The simulator holds this as the unit's last message, and the result check appends it after
    // the slash.
    m_sim.setLastMessage(DUVALINK_S_MSG_FAIL, "held");
    // A null m_pType means that no exception may come. S_FALSE must throw although SUCCEEDED
    // accepts it, and a false m_isThrow silences both kinds of failure. The unit's own code yields
    // "()" after the method name and an err_code; the IOException has neither.
    const struct Case {
        HRESULT m_hrResult;
        bool m_isThrow;
        const std::type_info *m_pType;
        std::string m_strDescription;
    } cases[] = {
        {S_OK, true, nullptr, ""},
        {DUVALINK_E_UMI_FAIL, true, &typeid(CUMIException), "CUMIController::op() failed! UMI operation error. / held"},
        {S_FALSE, true, &typeid(IOException),
         std::string("CUMIController::op failed! ") + WrapperBase::TXT_S_FALSE + " / held"},
        {E_FAIL, true, &typeid(IOException),
         std::string("CUMIController::op failed! ") + WrapperBase::TXT_E_FAIL + " / held"},
        {DUVALINK_E_UMI_FAIL, false, nullptr, ""},
        {E_FAIL, false, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_hrResult);
        if (c.m_pType == nullptr) {
            // Called bare: an exception escaping here fails the test.
            m_umi->processUMIOperationResult("op", c.m_hrResult, c.m_isThrow);
            continue;
        }
        catchFrom([&] { m_umi->processUMIOperationResult("op", c.m_hrResult, c.m_isThrow); },
                  [&c](const IException &e) {
                      EXPECT_EQ(*c.m_pType, typeid(e));
                      EXPECT_EQ(c.m_strDescription, e.getDescription());
                      EXPECT_STREQ("velm::CUMIController::processUMIOperationResult", e.getMethod());
                      EXPECT_EQ(c.m_pType == &typeid(CUMIException) ? "1" : "<none>", dataItem(e, "err_code"));
                  });
    }
    // Calling the check directly must leave no line in the recorded script.
    EXPECT_TRUE(recorded("UMICtrl.processUMIOperationResult").empty());
}

TEST_F(UMIControllerTest, GetLastErrorReturnsTheUnitsTextAlsoWhenItsOwnCallFails)
{
    // 600 letters make the unit's message longer than the 512-byte buffer of getLastError.
    const std::string missing = m_folder.path() + "/" + std::string(600, 'm') + ".s19";
    try {
        m_umi->write(0, 0, DuvalinkUMI::wFileFormatS, 0, missing);
        ADD_FAILURE() << "no exception";
    } catch (const CUMIException &e) {
        EXPECT_EQ(1, e.getErrorCode());
    }
    // Longer than the buffer: the unit answers DUVALINK_E_SIZE with what fits.
    const std::string text = m_umi->getLastError();
    // 511 characters and the terminator fill the buffer. "File does not exist! (" takes 22 of
    // them, which leaves 489 for the path.
    EXPECT_EQ(511u, text.size());
    EXPECT_EQ("File does not exist! (" + missing.substr(0, 511 - 22), text);

    // A unit that fills the buffer without a terminator: read to its end only.
    m_sim.fillNextTextBuffer();
    // All 512 bytes are text this time, so the end of the buffer has to stop the reading where no
    // terminator does.
    EXPECT_EQ(("File does not exist! (" + missing).substr(0, 512), m_umi->getLastError());

    // A call that fails before the unit writes: an empty text, not garbage.
    m_sim.failNext("DuvalinkUMI::Operation(0xB00", E_FAIL, "unit gone");
    // Even E_FAIL does not throw here, so getLastError can be called while another failure is
    // being handled.
    EXPECT_EQ("", m_umi->getLastError());
}

}  // namespace
}  // namespace velm
