/*
 * Checks the simulated flash first through the bare Memory and Target classes, then through the
 * interfaces of an attached instance. The fixture takes three of them from one root: Operation for
 * programming, Service for the flash service and plain memory access for the debugger. Many tests
 * change the flash through one of the first two and look at the result through ReadMemory, so the
 * views must agree on one store. Programmed, protected and cached bytes carry over between the
 * steps of a test, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"
#include "target/memory.h"
#include "target/target.h"

namespace velm {
namespace test {
namespace {

using duvasim::target::Memory;

const DWORD FLASH = 0x08000000;
const DWORD SECTOR = 0x1000;
// Last addresses are inclusive: 0x08000000 + 0x40000 - 1 = 0x0803FFFF. That makes 64 sectors of
// 0x1000 bytes, numbered 0 to 63.
const DWORD FLASH_LAST = FLASH + 0x40000 - 1;
const DWORD UMI_FAIL_TEXT_SIZE = 512;

TEST(FlashMemoryTest, TheProgramReadsErasedFlashButNeitherWritesNorRunsIt)
{
    EXPECT_EQ(0x08000000u, Memory::FLASH_BASE);
    EXPECT_EQ(256u * 1024, Memory::FLASH_SIZE);
    EXPECT_EQ(4096u, Memory::FLASH_SECTOR_SIZE);
    Memory memory;
    uint32_t value = 0;
    EXPECT_EQ(duvasim::target::ACCESS_OK, memory.load(FLASH, 4, value));
    EXPECT_EQ(0xFFFFFFFFu, value);
    EXPECT_EQ(duvasim::target::ACCESS_OK, memory.load(FLASH_LAST, 1, value));
    EXPECT_EQ(duvasim::target::ACCESS_RIGHTS, memory.store(FLASH + 8, 4, 0));
    EXPECT_EQ(duvasim::target::ACCESS_UNMAPPED, memory.load(FLASH_LAST + 1, 1, value));
    EXPECT_EQ(duvasim::target::ACCESS_UNMAPPED, memory.load(FLASH - 1, 1, value));
    duvasim::target::Target target;
    EXPECT_FALSE(target.gotoAddress(FLASH));
}

TEST(FlashMemoryTest, TheDebuggerReadsUnprotectedBytesAndWritesNone)
{
    Memory memory;
    // The bytes go straight into the region because debugWrite refuses the flash. Offsets 0x0FFF
    // and 0x1000 are the end of sector 0 and the start of sector 1, so one two-byte access spans
    // both.
    memory.region(Memory::REGION_FLASH).m_bytes[SECTOR - 1] = 0x12;
    memory.region(Memory::REGION_FLASH).m_bytes[SECTOR] = 0x34;
    BYTE data[2] = {0xAA, 0xAA};
    BYTE status[2] = {9, 9};
    EXPECT_FALSE(memory.debugWrite(FLASH + SECTOR - 1, 2, data, status));
    EXPECT_EQ(1, status[0]);
    EXPECT_EQ(1, status[1]);
    EXPECT_TRUE(memory.debugRead(FLASH + SECTOR - 1, 2, data, status));
    EXPECT_EQ(0x12, data[0]);
    EXPECT_EQ(0x34, data[1]);
    EXPECT_EQ(0, status[0] + status[1]);

    // Protection of the second sector fails its byte only.
    memory.protectSector(1, true);
    EXPECT_FALSE(memory.debugRead(FLASH + SECTOR - 1, 2, data, status));
    EXPECT_EQ(0x12, data[0]);
    // The failed byte comes back as 0, not as the 0x34 that the previous read left in the buffer.
    EXPECT_EQ(0, data[1]);
    EXPECT_EQ(0, status[0]);
    EXPECT_EQ(1, status[1]);
    uint32_t value = 0;
    // Protection stops the debugger but not the program, whose load still gets the stored byte.
    EXPECT_EQ(duvasim::target::ACCESS_OK, memory.load(FLASH + SECTOR, 1, value));
    EXPECT_EQ(0x34u, value);

    // A download clears memory, not the flash and its protection.
    memory.clear();
    EXPECT_EQ(0x12, memory.region(Memory::REGION_FLASH).m_bytes[SECTOR - 1]);
    EXPECT_TRUE(memory.isSectorProtected(1));
    EXPECT_EQ(0, memory.region(Memory::REGION_DATA).m_bytes[0]);
}

// The raw device-programming interface and the IDE's services of one
// attached root object.
class FlashFacetTest : public ::testing::Test {
protected:
    // The journal is cleared last, so that the tests see their own calls and not those made while
    // attaching.
    void SetUp() override
    {
        m_pid = m_sim.createInstance("/work/ws/flash.xjrf").processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_umi = m_root.query<DuvalinkUMI>(IID_DuvalinkUMI);
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        m_debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        ASSERT_NE(nullptr, m_umi);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_NE(nullptr, m_debug);
        m_sim.clearJournal();
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed halfway, hence the null check. The
        // references go back while m_root and m_sim still exist.
        for (IUnknown *each : {static_cast<IUnknown *>(m_umi), static_cast<IUnknown *>(m_ide),
                               static_cast<IUnknown *>(m_debug)}) {
            if (each != nullptr) {
                each->Release();
            }
        }
    }

    HRESULT op(DWORD operation, DWORD first, DWORD last, BYTE *buffer = nullptr, DWORD device = 0)
    {
        return m_umi->Operation(operation, device, first, last, buffer, nullptr);
    }
    // Turns a start and a byte count into an inclusive range: three bytes at 0x08000010 end at
    // 0x08000012. The bytes must not be empty, or last would fall one below first.
    HRESULT write(DWORD first, const std::vector<BYTE> &bytes, DWORD flags = 0)
    {
        std::vector<BYTE> copy = bytes;
        return op(DuvalinkUMI::wOpWrite | flags, first, first + static_cast<DWORD>(bytes.size()) - 1, copy.data());
    }
    std::vector<BYTE> read(DWORD first, DWORD count, HRESULT expected = S_OK)
    {
        // The spare byte of 0xEE must survive, which catches a read that runs past its last
        // address.
        std::vector<BYTE> bytes(count + 1, 0xEE);
        EXPECT_EQ(expected, op(DuvalinkUMI::wOpRead, first, first + count - 1, bytes.data()));
        EXPECT_EQ(0xEE, bytes[count]);
        bytes.resize(count);
        return bytes;
    }
    std::string lastError()
    {
        // The buffer's size travels in the place of the last address. The '#' filling makes a
        // missing terminator visible, and strnlen keeps the scan inside the buffer in that case.
        char text[UMI_FAIL_TEXT_SIZE];
        std::memset(text, '#', sizeof(text));
        EXPECT_EQ(S_OK, m_umi->Operation(DuvalinkUMI::wOpGetLastError, 0, 0, sizeof(text),
                                         reinterpret_cast<BYTE *>(text), nullptr));
        return std::string(text, strnlen(text, sizeof(text)));
    }
    // The debugger's view: the bytes, and '!' for a byte that failed.
    std::string debugRead(DWORD address, DWORD count)
    {
        std::vector<BYTE> data(count);
        std::vector<BYTE> status(count);
        m_debug->ReadMemory(0, 0, address, count, data.data(), 1, status.data());
        std::string seen;
        for (DWORD i = 0; i < count; ++i) {
            char text[4];
            std::snprintf(text, sizeof(text), "%02X", data[i]);
            seen += status[i] != 0 ? std::string("!!") : std::string(text);
        }
        return seen;
    }
    HRESULT flashService(DWORD operation, int argument, DWORD *result, DWORD flags = DuvalinkIDE2::sfiDebug)
    {
        DebugService_Flash::SFlash_IN request = {operation, argument};
        // The 0xBAD preset shows through when the service leaves the answer alone, so a 0 must
        // come from the service.
        DebugService_Flash::SFlash_OUT answer = {0xBAD};
        const HRESULT code = m_ide->Service(flags, DebugService_Flash::SERVICE_Flash, sizeof(request), &request,
                                            sizeof(answer), &answer, nullptr);
        *result = answer.m_bResult;
        return code;
    }

    // m_sim must stay above m_root, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkUMI *m_umi = nullptr;
    DuvalinkIDE3 *m_ide = nullptr;
    DuvalinkDebug *m_debug = nullptr;
};

TEST_F(FlashFacetTest, WriteProgramsErasedBytesOnlyAndReadsBack)
{
    EXPECT_EQ(S_OK, write(FLASH + 0x10, {1, 2, 3}));
    EXPECT_EQ((std::vector<BYTE>{0xFF, 1, 2, 3, 0xFF}), read(FLASH + 0x0F, 5));
    EXPECT_EQ("FF010203FF", debugRead(FLASH + 0x0F, 5));
    EXPECT_EQ("DuvalinkUMI::Operation(0x0, 0, 0x8000010, 0x8000012, ptr, NULL)\n"
              "DuvalinkUMI::Operation(0x100, 0, 0x800000F, 0x8000013, ptr, NULL)\n",
              m_sim.takeJournal("DuvalinkUMI::Operation"));

    // One programmed byte in the range: nothing is written.
    EXPECT_EQ(DUVALINK_E_UMI_FAIL, write(FLASH + 0x0E, {7, 7, 7}));
    EXPECT_EQ("Write error!", lastError());
    EXPECT_EQ("FFFF010203", debugRead(FLASH + 0x0E, 5));

    // The debugger's write fails byte by byte and changes nothing.
    const BYTE bytes[2] = {0, 0};
    BYTE status[2] = {0, 0};
    EXPECT_EQ(DUVALINK_E_CAN_NOT_ACCESS, m_debug->WriteMemory(0, 0, FLASH + 0x10, 2, bytes, 1, status));
    EXPECT_EQ(1, status[0]);
    EXPECT_EQ(1, status[1]);
    EXPECT_EQ("0102", debugRead(FLASH + 0x10, 2));
}

TEST_F(FlashFacetTest, FailuresLeaveTheUnitsTextAndChangeNothing)
{
    BYTE buffer[16] = {};
    // The first two ranges have one address inside the flash and one outside, so being partly in
    // range is not enough. The later cases stay inside and break one other rule.
    const struct Case {
        const char *m_pszName;
        DWORD m_dwOperation;
        DWORD m_dwFirst;
        DWORD m_dwLast;
        DWORD m_dwDevice;
        const char *m_pszError;
    } cases[] = {
        {"below the flash", DuvalinkUMI::wOpRead, FLASH - 1, FLASH, 0, "Target address is out of device scope!"},
        {"beyond the flash", DuvalinkUMI::wOpErase, FLASH_LAST, FLASH_LAST + 1, 0,
         "Target address is out of device scope!"},
        {"last below first", DuvalinkUMI::wOpVerify, FLASH + 1, FLASH, 0, "Requested data size is invalid or zero!"},
        {"another device", DuvalinkUMI::wOpBlankCheck, FLASH, FLASH, 1, "No device 1: the flash is device 0."},
        {"unknown operation", 0xC00, FLASH, FLASH, 0, "Operation not implemented!"},
        {"no buffer", DuvalinkUMI::wOpReadHASH, FLASH, FLASH, 0, "The operation needs a buffer."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        BYTE *target = c.m_dwOperation == DuvalinkUMI::wOpReadHASH ? nullptr : buffer;
        EXPECT_EQ(DUVALINK_E_UMI_FAIL, op(c.m_dwOperation, c.m_dwFirst, c.m_dwLast, target, c.m_dwDevice));
        EXPECT_EQ(c.m_pszError, lastError());
    }
}

TEST_F(FlashFacetTest, EraseRoundsTheRangeOutToWholeSectors)
{
    const std::vector<BYTE> bytes(3 * SECTOR, 0x5A);
    ASSERT_EQ(S_OK, write(FLASH, bytes));
    // First and last are the same address, 0x08001010, yet all of sector 1 goes, 0x08001000 to
    // 0x08001FFF. The reads below look at both of its edges.
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpErase, FLASH + SECTOR + 0x10, FLASH + SECTOR + 0x10));
    EXPECT_EQ("5A", debugRead(FLASH + SECTOR - 1, 1));
    EXPECT_EQ("FFFF", debugRead(FLASH + SECTOR, 2));
    EXPECT_EQ("FF5A", debugRead(FLASH + 2 * SECTOR - 1, 2));

    // Blank check and verify of what is left.
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpBlankCheck, FLASH + SECTOR, FLASH + 2 * SECTOR - 1));
    // With wScopeDevice the whole flash is taken and the addresses 0, 0 do not count. The text
    // names the first byte that is not erased.
    EXPECT_EQ(DUVALINK_E_UMI_FAIL, op(DuvalinkUMI::wOpBlankCheck | DuvalinkUMI::wScopeDevice, 0, 0));
    EXPECT_EQ("Blank check failed: the byte at 0x08000000 is not erased.", lastError());
    // No buffer goes in: the flash is compared with what was written before. Sector 0 still holds
    // its 5A, but sector 1 was erased after its write, so the whole device no longer matches.
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpVerify, FLASH, FLASH + SECTOR - 1));
    EXPECT_EQ(DUVALINK_E_UMI_FAIL, op(DuvalinkUMI::wOpVerify | DuvalinkUMI::wScopeDevice, 0, 0));
    EXPECT_EQ("Verify compare failed!", lastError());

    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpErase | DuvalinkUMI::wScopeDevice, 0, 0));
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpBlankCheck | DuvalinkUMI::wScopeDevice, 0, 0));
}

TEST_F(FlashFacetTest, TheCacheCollectsWritesUntilFlushOrErase)
{
    // Cached writes may overlap, and the later one wins: offsets 4 and 5 get 1, 2, then 5 and 6
    // get 3, 4, which leaves 1, 3, 4. Without the cache the second write would fail on the
    // programmed byte at 5.
    ASSERT_EQ(S_OK, write(FLASH + 4, {1, 2}, DuvalinkUMI::wProgCache));
    ASSERT_EQ(S_OK, write(FLASH + 5, {3, 4}, DuvalinkUMI::wProgCache));
    ASSERT_EQ(S_OK, write(FLASH + 0x20, {9}, DuvalinkUMI::wProgCache));
    EXPECT_EQ("FFFFFF", debugRead(FLASH + 4, 3));
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpFlush | DuvalinkUMI::wScopeDevice, 0, 0));
    EXPECT_EQ("010304", debugRead(FLASH + 4, 3));
    EXPECT_EQ("09", debugRead(FLASH + 0x20, 1));
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpVerify | DuvalinkUMI::wScopeDevice, 0, 0));

    // Erasing with the cache flag drops cached writes and leaves the flash.
    ASSERT_EQ(S_OK, write(FLASH + 0x30, {5}, DuvalinkUMI::wProgCache));
    ASSERT_EQ(S_OK, op(DuvalinkUMI::wOpErase | DuvalinkUMI::wProgCache | DuvalinkUMI::wScopeDevice, 0, 0));
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpFlush | DuvalinkUMI::wScopeDevice, 0, 0));
    EXPECT_EQ("FF", debugRead(FLASH + 0x30, 1));
    EXPECT_EQ("01", debugRead(FLASH + 4, 1));

    // A cached write over programmed bytes fails at the flush.
    ASSERT_EQ(S_OK, write(FLASH + 4, {6}, DuvalinkUMI::wProgCache));
    EXPECT_EQ(DUVALINK_E_UMI_FAIL, op(DuvalinkUMI::wOpFlush | DuvalinkUMI::wScopeDevice, 0, 0));
    EXPECT_EQ("Write error!", lastError());
}

TEST_F(FlashFacetTest, ProtectedBytesRefuseEverythingUntilUnsecureErasesThem)
{
    ASSERT_EQ(S_OK, write(FLASH + SECTOR - 2, {1, 2, 3, 4}));
    ASSERT_EQ(S_OK, op(DuvalinkUMI::wOpSecureCheck | DuvalinkUMI::wScopeDevice, 0, 0));
    ASSERT_EQ(S_OK, op(DuvalinkUMI::wOpSecure, FLASH + SECTOR, FLASH + SECTOR));
    EXPECT_EQ("0102!!!!", debugRead(FLASH + SECTOR - 2, 4));
    const std::string protectedText = "The flash is protected at 0x08001000; unsecure it first.";
    const DWORD refused[] = {DuvalinkUMI::wOpRead, DuvalinkUMI::wOpErase, DuvalinkUMI::wOpVerify,
                             DuvalinkUMI::wOpBlankCheck, DuvalinkUMI::wOpSecureCheck, DuvalinkUMI::wOpReadHASH};
    BYTE buffer[8] = {};
    for (DWORD operation : refused) {
        SCOPED_TRACE(operation);
        // One protected byte refuses the whole range. The text names the first protected address,
        // 0x08001000, rather than the start of the range two bytes before it.
        EXPECT_EQ(DUVALINK_E_UMI_FAIL, op(operation, FLASH + SECTOR - 2, FLASH + SECTOR + 1, buffer));
        EXPECT_EQ(protectedText, lastError());
    }
    EXPECT_EQ(DUVALINK_E_UMI_FAIL, write(FLASH + SECTOR + 8, {1}));
    EXPECT_EQ("The flash is protected at 0x08001008; unsecure it first.", lastError());
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpSecureCheck, FLASH, FLASH + SECTOR - 1));

    // The device scope does not widen a buffer's range.
    BYTE states[5] = {9, 9, 9, 9, 0xEE};
    // The 4 is a count of bytes, not a last address, and it holds even with wScopeDevice; more
    // states would overrun the array. Offsets 0xFFD to 0x1000 give 0 for erased, 1 and 1 for
    // programmed, and 2 for protected.
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpReadPgmState | DuvalinkUMI::wScopeDevice, FLASH + SECTOR - 3, 4, states));
    EXPECT_EQ((std::vector<BYTE>{0, 1, 1, 2, 0xEE}), std::vector<BYTE>(states, states + 5));

    // Unsecure erases what was protected, nothing else.
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpUnsecure | DuvalinkUMI::wScopeDevice, 0, 0));
    // The bytes 3, 4 went with the protection of sector 1, while 1, 2 at the end of sector 0 stay.
    EXPECT_EQ("0102FFFF", debugRead(FLASH + SECTOR - 2, 4));
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpReadPgmState, FLASH + SECTOR - 3, 4, states));
    EXPECT_EQ((std::vector<BYTE>{0, 1, 1, 0}), std::vector<BYTE>(states, states + 4));
}

TEST_F(FlashFacetTest, TheHashIsTheCrcOfTheRangeLittleEndian)
{
    ASSERT_EQ(S_OK, write(FLASH + 0x100, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    BYTE hash[5] = {0, 0, 0, 0, 0xEE};
    // Nine digits from 0x100 end at 0x108, inclusive. The result E7 E6 76 03 is 0x0376E6E7 with
    // its low byte first, and the 0xEE shows that no fifth byte is written.
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpReadHASH, FLASH + 0x100, FLASH + 0x108, hash));
    EXPECT_EQ((std::vector<BYTE>{0xE7, 0xE6, 0x76, 0x03, 0xEE}), std::vector<BYTE>(hash, hash + 5));
}

TEST_F(FlashFacetTest, TheLastErrorIsCutToItsBuffer)
{
    EXPECT_EQ(DUVALINK_E_UMI_FAIL, op(DuvalinkUMI::wOpVerify, FLASH + 1, FLASH));
    char text[8];
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ(DUVALINK_E_SIZE, m_umi->Operation(DuvalinkUMI::wOpGetLastError, 0, 0, 6,
                                                reinterpret_cast<BYTE *>(text), nullptr));
    // Six bytes take five characters and the terminator. The explicit length is needed because the
    // expected text has a zero inside.
    EXPECT_EQ(std::string("Reque\0##", 8), std::string(text, 8));
    m_sim.fillNextTextBuffer();
    EXPECT_EQ(DUVALINK_E_SIZE, m_umi->Operation(DuvalinkUMI::wOpGetLastError, 0, 0, 6,
                                                reinterpret_cast<BYTE *>(text), nullptr));
    // After fillNextTextBuffer all six bytes are characters and no terminator follows, so a reader
    // must bound its scan by the buffer's size.
    EXPECT_EQ("Reques##", std::string(text, 8));
    EXPECT_EQ(E_INVALIDARG, m_umi->Operation(DuvalinkUMI::wOpGetLastError, 0, 0, 6, nullptr, nullptr));
}

TEST_F(FlashFacetTest, TheFlashServiceErasesSecuresAndUnsecuresWholeOrBySector)
{
    using namespace DebugService_Flash;
    ASSERT_EQ(S_OK, write(FLASH + SECTOR, {1}));
    ASSERT_EQ(S_OK, write(FLASH + 2 * SECTOR, {2}));
    // The cases share one flash and build on each other, so their order is fixed. The argument is
    // a sector number, or -1 for the whole flash. S_FALSE with result 1 means that there was
    // nothing to erase. An argument outside -1 to 63 gives S_OK with result 0, so the code alone
    // does not tell success.
    const struct Case {
        const char *m_pszName;
        DWORD m_dwOperation;
        int m_nArgument;
        HRESULT m_hrExpected;
        DWORD m_dwResult;
        const char *m_pszSeen;  // bytes at the start of sectors 1 and 2
    } cases[] = {
        {"erase sector 1", opErase, 1, S_OK, 1, "FF02"},
        {"erase blank sector 1", opErase, 1, S_FALSE, 1, "FF02"},
        {"secure all", opSecure, -1, S_OK, 1, "!!!!"},
        {"erase protected", opErase, 2, DUVALINK_E_CAN_NOT_ACCESS, 0, "!!!!"},
        {"unsecure sector 1", opUnsecure, 1, S_OK, 1, "FF!!"},
        {"sector beyond the flash", opErase, 64, S_OK, 0, "FF!!"},
        {"argument below -1", opSecure, -2, S_OK, 0, "FF!!"},
        {"unsecure all", opUnsecure, -1, S_OK, 1, "FFFF"},
        {"erase blank flash", opErase, -1, S_FALSE, 1, "FFFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        DWORD result = 0xBAD;
        EXPECT_EQ(c.m_hrExpected, flashService(c.m_dwOperation, c.m_nArgument, &result));
        EXPECT_EQ(c.m_dwResult, result);
        EXPECT_EQ(c.m_pszSeen, debugRead(FLASH + SECTOR, 1) + debugRead(FLASH + 2 * SECTOR, 1));
    }
    // The first entry is exactly 96 characters long with its newline, so the cut drops the entries
    // of the later cases.
    EXPECT_EQ("DuvalinkIDE2::Service(0x10000000, {FFB97EA4-2832-405A-9D1D-8234BD7301B3}, 8, ptr, 4, ptr, NULL)\n",
              m_sim.takeJournal("DuvalinkIDE2::Service").substr(0, 96));
}

TEST_F(FlashFacetTest, TheFlashServiceChecksItsFlagsAndRecords)
{
    using namespace DebugService_Flash;
    DWORD result = 0;
    EXPECT_EQ(E_INVALIDARG, flashService(opErase, -1, &result, DuvalinkIDE2::sfiIDE));
    EXPECT_EQ(E_INVALIDARG, flashService(4, -1, &result));
    SFlash_IN request = {opErase, -1};
    SFlash_OUT answer = {0};
    const GUID &flash = SERVICE_Flash;
    const DWORD debug = DuvalinkIDE2::sfiDebug;
    // Each call has one thing wrong: the request size, the answer size, a null request, and for
    // Service1 a second input record.
    EXPECT_EQ(E_INVALIDARG, m_ide->Service(debug, flash, 4, &request, 4, &answer, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_ide->Service(debug, flash, 8, &request, 8, &answer, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_ide->Service(debug, flash, 8, nullptr, 4, &answer, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_ide->Service1(debug, flash, 8, &request, 4, &request, 4, &answer, 0, nullptr, nullptr));
    m_sim.clearJournal();

    // Service1 reaches the same service; the returned size is the answer's.
    DWORD returned = 0;
    EXPECT_EQ(S_FALSE, m_ide->Service1(debug, flash, 8, &request, 0, nullptr, 4, &answer, 0, nullptr, &returned));
    EXPECT_EQ(1u, answer.m_bResult);
    EXPECT_EQ(4u, returned);
    EXPECT_EQ("DuvalinkIDE3::Service1(0x10000000, {FFB97EA4-2832-405A-9D1D-8234BD7301B3}, 8, ptr, 0, NULL, 4, ptr, "
              "0, NULL, ptr)\n",
              m_sim.takeJournal("DuvalinkIDE3::Service1"));

    // An unknown service, whatever its records.
    GUID other = SERVICE_Flash;
    other.Data1 ^= 1;
    EXPECT_EQ(E_NOTIMPL, m_ide->Service(debug, other, 8, &request, 4, &answer, nullptr));

    // A planned failure can name one service.
    m_sim.failNext("DuvalinkIDE2::Service(0x10000000, {FFB97EA4", E_FAIL, "flash gone");
    EXPECT_EQ(E_NOTIMPL, m_ide->Service(debug, other, 8, &request, 4, &answer, nullptr));
    EXPECT_EQ(E_FAIL, m_ide->Service(debug, flash, 8, &request, 4, &answer, nullptr));
}

TEST_F(FlashFacetTest, FlashSurvivesDownloadAndResetWhileTheInstanceLives)
{
    ASSERT_EQ(S_OK, write(FLASH, {0x11, 0x22}));
    ASSERT_EQ(S_OK, op(DuvalinkUMI::wOpSecure, FLASH + SECTOR, FLASH + SECTOR));
    m_sim.loadProgram(m_pid, "p.c",
                      "int main(void) { return 0; }\n");
    EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rReset, 0, 0));
    EXPECT_EQ("1122", debugRead(FLASH, 2));
    EXPECT_EQ("!!", debugRead(FLASH + SECTOR, 1));
    // Words are little endian: the bytes 11 22 FF FF make 0xFFFF2211.
    EXPECT_EQ(0xFFFF2211u, m_sim.readWord(m_pid, FLASH));
    // The written data that verify compares with has to survive the download as well, not just the
    // flash bytes.
    EXPECT_EQ(S_OK, op(DuvalinkUMI::wOpVerify, FLASH, FLASH + 1));
}

}  // namespace
}  // namespace test
}  // namespace velm
