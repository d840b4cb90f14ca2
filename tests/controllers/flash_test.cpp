/*
 * Exercises erasing, securing and unsecuring of a simulated flash through CDataController. The
 * fixture puts two controllers on one connection: the UMI controller prepares content or
 * protection, the data controller performs the operation under test, and flashByte reads the
 * outcome through the debug interface. The simulator's journal shows which service calls went out,
 * so it is cleared after preparations that must not count. Failures come from sector numbers out
 * of range, from a protected sector or from an injected error, and are compared down to
 * description and data items.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/cdatacontroller.h"
#include "controllers/cumicontroller.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace flash_test {
namespace {

using test::catchFrom;
using test::dataItem;
using test::TargetFixture;

const DWORD FLASH = 0x08000000;
// Sector n starts at FLASH + n * SECTOR. The highest address used below, FLASH + 0x3FFFF, lies in
// sector 63, which is why 64 is expected to be refused.
const DWORD SECTOR = 0x1000;
// Journal text of one service call. Request and answer appear only as ptr, so erase, secure and
// unsecure look alike here; 8 and 4 are the sizes of SFlash_IN and SFlash_OUT.
const char SERVICE_CALL[] = "DuvalinkIDE2::Service(0x10000000, {FFB97EA4-2832-405A-9D1D-8234BD7301B3}, 8, ptr, 4, "
                            "ptr, NULL)";

class FlashServiceTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because m_connection, which both controllers take, comes
        // from it.
        TargetFixture::SetUp();
        record();
        m_data = std::make_shared<CDataController>(m_connection);
        m_umi = std::make_shared<CUMIController>(m_connection);
        m_sim.clearJournal();
    }

    // The debugger's view of a byte: its value, or -1 when it can not be read.
    int flashByte(DWORD address)
    {
        // A nonzero status becomes -1, which no byte value from 0 to 255 can equal, so one int
        // carries both outcomes.
        BYTE value = 0;
        BYTE status = 0;
        DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
        debug->ReadMemory(0, 0, address, 1, &value, 1, &status);
        return status == 0 ? value : -1;
    }

    CDataControllerSPtr m_data;
    CUMIControllerSPtr m_umi;
};

// Pins the memory layout of the records: little-endian words, the operation before the argument.
// For example 0x01020304 must lie in memory as 4, 3, 2, 1, and -1 as four 0xFF bytes.
TEST(FlashRecordsTest, RequestAndAnswerAsBytes)
{
    const struct {
        DWORD m_dwOperation;
        int m_nArgument;
        BYTE m_abyExpected[8];
    } requests[] = {
        {DebugService_Flash::opErase, -1, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {DebugService_Flash::opSecure, 0x01020304, {2, 0, 0, 0, 4, 3, 2, 1}},
        {DebugService_Flash::opUnsecure, 7, {3, 0, 0, 0, 7, 0, 0, 0}},
    };
    for (const auto &c : requests) {
        SCOPED_TRACE(c.m_dwOperation);
        const DebugService_Flash::SFlash_IN request = {c.m_dwOperation, c.m_nArgument};
        // Guards the comparison below, which covers exactly 8 bytes and would miss padding or a
        // longer record.
        ASSERT_EQ(8u, sizeof(request));
        EXPECT_EQ(0, std::memcmp(c.m_abyExpected, &request, 8));
    }
    const BYTE answerBytes[4] = {1, 0, 0, 0x80};
    DebugService_Flash::SFlash_OUT answer = {0};
    ASSERT_EQ(4u, sizeof(answer));
    std::memcpy(&answer, answerBytes, 4);
    // The result is a full 32-bit word, not reduced to 0 or 1: the bytes 1, 0, 0, 0x80 must keep
    // the top bit.
    EXPECT_EQ(0x80000001u, answer.m_bResult);
    EXPECT_EQ(0xFFB97EA4u, DebugService_Flash::SERVICE_Flash.Data1);
}

TEST_F(FlashServiceTest, EachOperationIsOneUnrecordedServiceCallAndEraseFlashTakesTheWholeFlash)
{
    m_umi->write(0, 0, FLASH, FLASH, std::vector<BYTE>{0x12});
    m_umi->write(0, 0, FLASH + 0x3FFFF, FLASH + 0x3FFFF, std::vector<BYTE>{0x34});
    // Drops the calls of the two preparing writes, so that the journal holds the three operations
    // alone.
    m_sim.clearJournal();
    m_data->eraseFlash();
    EXPECT_EQ(0xFF, flashByte(FLASH));
    EXPECT_EQ(0xFF, flashByte(FLASH + 0x3FFFF));
    m_data->secureFlash(3);
    m_data->unsecureFlash();
    EXPECT_EQ(std::string(SERVICE_CALL) + "\n" + SERVICE_CALL + "\n" + SERVICE_CALL + "\n",
              m_sim.takeJournal("DuvalinkIDE2::Service"));
    EXPECT_TRUE(recorded("dataCtrl.").empty());
}

TEST_F(FlashServiceTest, EraseSecureAndUnsecureActOnTheSimulatedFlash)
{
    // The second address is inclusive: two bytes go to FLASH + SECTOR and the one after it.
    m_umi->write(0, 0, FLASH + SECTOR, FLASH + SECTOR + 1, std::vector<BYTE>{0x12, 0x34});
    m_umi->write(0, 0, FLASH + 2 * SECTOR, FLASH + 2 * SECTOR, std::vector<BYTE>{0x56});
    m_data->eraseFlash(1);
    EXPECT_EQ(0xFF, flashByte(FLASH + SECTOR));
    EXPECT_EQ(0x56, flashByte(FLASH + 2 * SECTOR));
    // Erasing a blank sector is a warning, which counts as success.
    m_data->eraseFlash(1);
    m_data->secureFlash();
    // A secured sector can not be read, although its byte 0x56 was intact before.
    EXPECT_EQ(-1, flashByte(FLASH + 2 * SECTOR));
    m_data->unsecureFlash(2);
    // Unsecuring sector 2 also erased it: the byte comes back as 0xFF, not as 0x56.
    EXPECT_EQ(0xFF, flashByte(FLASH + 2 * SECTOR));
    m_data->unsecureFlash();
    m_umi->blankCheck(0);
}

TEST_F(FlashServiceTest, FailuresCarryTheirMessageFormsAndDataItems)
{
    // The answers carry code 0, which has no text of its own, so the unknown-code text precedes
    // the simulator's message. The cases differ in form: erase puts this text into the data item
    // "error", while secure and unsecure append it to the description, and unsecure has no result
    // item either.
    const std::string zero = std::string(WrapperBase::TXT_UNKNOWN_CODE) + "0 / ";
    struct Case {
        const char *m_pszName;
        std::function<void()> m_call;
        std::string m_strDescription;
        std::string m_strError;
        const char *m_pszResult;
        const char *m_pszMethod;
    } cases[] = {
        {"erase beyond the flash", [this] { m_data->eraseFlash(64); }, "Erasing of flash failed!",
         zero + "The flash has no sector 64.", "0", "velm::CDataController::eraseFlash"},
        {"secure beyond the flash", [this] { m_data->secureFlash(100); },
         "Securing of flash failed!" + zero + "The flash has no sector 100.", "<none>", "0",
         "velm::CDataController::secureFlash"},
        {"unsecure beyond the flash", [this] { m_data->unsecureFlash(-7); },
         "Unsecuring of flash failed!" + zero + "The flash has no sector -7.", "<none>", "<none>",
         "velm::CDataController::unsecureFlash"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        catchFrom(c.m_call, [&c](const IException &e) {
            EXPECT_EQ(typeid(IOException), typeid(e));
            EXPECT_EQ(c.m_strDescription, e.getDescription());
            EXPECT_EQ(c.m_strError, dataItem(e, "error"));
            EXPECT_EQ(c.m_pszResult, dataItem(e, "Out.m_bResult"));
            EXPECT_STREQ(c.m_pszMethod, e.getMethod());
        });
    }
}

TEST_F(FlashServiceTest, ANegativeAnswerFailsWhateverTheResultWordSays)
{
    // Protects sector 0 alone, so that the erase below is refused.
    m_umi->secure(0, FLASH, FLASH);
    catchFrom([this] { m_data->eraseFlash(0); },
              [](const IException &e) {
                  EXPECT_EQ("Erasing of flash failed!", e.getDescription());
                  EXPECT_EQ(std::string(WrapperBase::TXT_DUVALINK_E_CAN_NOT_ACCESS) +
                                " / Flash sector 0 is protected; unsecure it first.",
                            dataItem(e, "error"));
                  EXPECT_EQ("0", dataItem(e, "Out.m_bResult"));
              });
    // The first 60 characters of the call end inside the service's GUID, which is enough to pick
    // this call for the injected failure.
    m_sim.failNext(std::string(SERVICE_CALL).substr(0, 60), E_FAIL, "port lost");
    catchFrom([this] { m_data->unsecureFlash(); },
              [](const IException &e) {
                  EXPECT_EQ(std::string("Unsecuring of flash failed!") + WrapperBase::TXT_E_FAIL + " / port lost",
                            e.getDescription());
              });
    // The failed unsecure changed nothing: sector 0 is still protected and unreadable.
    EXPECT_EQ(-1, flashByte(FLASH));
}

}  // namespace
}  // namespace flash_test
}  // namespace velm
