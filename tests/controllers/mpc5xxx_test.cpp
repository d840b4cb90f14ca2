/*
 * Exercises the controller that reads and writes TLB entries of an MPC5xxx target, with a
 * simulator standing behind the connection. The plain tests pin the binary layout of request and
 * answer and the TLB's place in the PowerPC memory-area table. The fixture tests go through m_tlb,
 * then look at the simulator's journal, the recorded script or the exception. SetUp turns
 * recording on before it builds the controller and empties the journal last, so journal checks see
 * what the test body sent.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/cmpc5xxxcontroller.h"
#include "core/memareas.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace mpc5xxx_test {
namespace {

using DebugService_MPC55xx::STLB_IN;
using DebugService_MPC55xx::STLB_OUT;
using DebugService_MPC55xx::STLBEntry;
using test::catchFrom;
using test::TargetFixture;

// The sizes 28 and 5152 are those of STLB_IN and STLB_OUT in the layout test, so a change to
// either structure changes this text too.
const char SERVICE_CALL[] = "0x10000000, {67B43622-0AE2-4E39-AFF2-02F5D9B802F1}, 28, ptr, 0, NULL, 5152, ptr, 0, "
                            "NULL, NULL";

class MPC5xxxTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        record();
        m_tlb = std::make_shared<CMPC5xxxController>(m_connection);
        m_sim.clearJournal();
    }

    // Gives the five fields different values: entry(0x300) holds 0x301, 0x302, 0x303, 0x304 and
    // 0x306. A swapped field or a neighbouring entry therefore can not compare equal.
    static STLBEntry entry(DWORD seed)
    {
        return STLBEntry{seed + 1, seed + 2, seed + 3, seed + 4, seed + 6};
    }

    CMPC5xxxControllerSPtr m_tlb;
};

// Comparing bytes is sound because five DWORDs fill the 20 bytes without padding.
// Argument-dependent lookup does not reach this operator from inside gtest, hence EXPECT_TRUE(a ==
// b) in the tests instead of EXPECT_EQ.
bool operator==(const STLBEntry &a, const STLBEntry &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(TLBRecordsTest, EntryRequestAndAnswerAsByteTables)
{
    // The last entry starts at 32 + 255 * 20 = 5132 and ends at 5152, the size of the answer.
    const struct {
        const char *m_pszField;
        size_t m_offset;
        size_t m_expected;
    } fields[] = {
        {"MAS1", offsetof(STLBEntry, m_dwMAS1), 0},
        {"MAS2", offsetof(STLBEntry, m_dwMAS2), 4},
        {"MAS3", offsetof(STLBEntry, m_dwMAS3), 8},
        {"MAS4", offsetof(STLBEntry, m_dwMAS4), 12},
        {"MAS6", offsetof(STLBEntry, m_dwMAS6), 16},
        {"entry size", sizeof(STLBEntry), 20},
        {"operation", offsetof(STLB_IN, m_dwOperation), 0},
        {"index", offsetof(STLB_IN, m_dwIndex), 4},
        {"entry", offsetof(STLB_IN, m_Entry), 8},
        {"request size", sizeof(STLB_IN), 28},
        {"header", offsetof(STLB_OUT, m_abyHeader), 0},
        {"entry 0", offsetof(STLB_OUT, m_aEntries), 32},
        {"entry 255", offsetof(STLB_OUT, m_aEntries) + 255 * sizeof(STLBEntry), 5132},
        {"answer size", sizeof(STLB_OUT), 5152},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.m_pszField);
        EXPECT_EQ(f.m_expected, f.m_offset);
    }
    EXPECT_EQ(256u, DebugService_MPC55xx::NUM_TLB_ENTRIES);
    EXPECT_EQ(0x67B43622u, DebugService_MPC55xx::SERVICE_MPC55xx.Data1);
    EXPECT_EQ(0xF1, DebugService_MPC55xx::SERVICE_MPC55xx.Data4[7]);
}

TEST(TLBRecordsTest, TheTLBAreaIndexIsThatOfThePowerPCTable)
{
    const SMemAreaTable areas = getMemAreas(CCPUInfo::cpu_PowerPC);
    // Stops the test before the next line could read past the table.
    ASSERT_LT(static_cast<size_t>(maTLBPowerPC), areas.m_nCount);
    EXPECT_STREQ("TLB", areas.m_pAreas[maTLBPowerPC].m_pszName);
    EXPECT_EQ(5, maTLBPowerPC);
}

TEST_F(MPC5xxxTest, EntriesWrittenReadBackFromBothEndsOfTheAnswer)
{
    EXPECT_TRUE(m_tlb->getTLB(0) == STLBEntry{});
    const DWORD indexes[] = {0, 3, 128, 255};
    for (DWORD index : indexes) {
        m_tlb->setTLB(index, entry(index * 0x100));
    }
    // Reads start after the last write, so a write that spilled into another entry would show
    // here.
    for (DWORD index : indexes) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(m_tlb->getTLB(index) == entry(index * 0x100));
    }
    EXPECT_TRUE(m_tlb->getTLB(1) == STLBEntry{});
    EXPECT_TRUE(m_tlb->getTLB(254) == STLBEntry{});
    const std::vector<std::string> services = calls("DuvalinkIDE3::Service1");
    // One service call per operation: 1 first read, 4 writes, 4 reads and 2 reads of untouched
    // neighbours make 11.
    ASSERT_EQ(11u, services.size());
    EXPECT_EQ(SERVICE_CALL, services[0]);
    EXPECT_EQ(SERVICE_CALL, services[1]);
}

TEST_F(MPC5xxxTest, SetTLBSendsOperationIndexAndTheFiveRegisters)
{
    m_tlb->setTLB(3, STLBEntry{0x80000000, 0x40000008, 0x4000003F, 0x00000100, 0x00010000});
    // A read sends operation 1 with index 0 and an empty entry, not the 7: the answer carries the
    // whole table and the entry is picked from it.
    m_tlb->getTLB(7);
    EXPECT_EQ("MPC55xxService::Request(2, 3, 0x80000000, 0x40000008, 0x4000003F, 0x100, 0x10000)\n"
              "MPC55xxService::Request(1, 0, 0x0, 0x0, 0x0, 0x0, 0x0)\n",
              m_sim.takeJournal("MPC55xxService::Request"));
}

TEST_F(MPC5xxxTest, EachCallIsRecordedWithItsIndexAndTheDestructorComments)
{
    m_tlb->getTLB(5);
    m_tlb->setTLB(200, entry(1));
    // Destroys the controller now, so that its destructor's comment is in the recording when it is
    // checked.
    m_tlb.reset();
    EXPECT_EQ((std::vector<std::string>{"MPC5xxxCtrl.getTLB(5);", "MPC5xxxCtrl.setTLB(200);"}),
              recorded("MPC5xxxCtrl."));
    EXPECT_EQ(1u, recorded("# Dtor: ~CMPC5xxxController").size());
}

TEST_F(MPC5xxxTest, FailuresNameTheOperationFollowedDirectlyByTheCode)
{
    struct Case {
        const char *m_pszName;
        std::function<void()> m_call;
        // True where the simulator must be told to fail; index 256 is refused without that.
        bool m_isPlanned;
        std::string m_strDescription;
    } const cases[] = {
        {"planned read failure", [this] { m_tlb->getTLB(2); }, true,
         std::string("getTLB failed!") + WrapperBase::TXT_E_FAIL + " / the probe is gone"},
        {"planned write failure", [this] { m_tlb->setTLB(2, entry(0)); }, true,
         std::string("setTLB failed!") + WrapperBase::TXT_E_FAIL + " / the probe is gone"},
        {"write past the table", [this] { m_tlb->setTLB(256, entry(0)); }, false,
         std::string("setTLB failed!") + WrapperBase::TXT_E_INVALIDARG + " / The TLB has no entry 256; it holds 256."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        if (c.m_isPlanned) {
            m_sim.failNext("DuvalinkIDE3::Service1", E_FAIL, "the probe is gone");
        }
        catchFrom(c.m_call, [&c](const IException &e) {
            EXPECT_EQ(typeid(IOException), typeid(e));
            EXPECT_EQ(c.m_strDescription, e.getDescription());
            EXPECT_EQ("", e.getData());
        });
    }
}

TEST_F(MPC5xxxTest, ReadingAnIndexPastTheTableIsRefusedBeforeTheCall)
{
    const DWORD indexes[] = {256, 0xFFFFFFFF};
    for (DWORD index : indexes) {
        SCOPED_TRACE(index);
        catchFrom([&] { m_tlb->getTLB(index); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(IndexOutOfBoundsException), typeid(e));
                      // The index is reported in decimal, so 0xFFFFFFFF is expected as 4294967295.
                      EXPECT_EQ(std::to_string(index), test::dataItem(e, "tlbIndex"));
                  });
    }
    EXPECT_TRUE(calls("DuvalinkIDE3::Service1").empty());
}

}  // namespace
}  // namespace mpc5xxx_test
}  // namespace velm
