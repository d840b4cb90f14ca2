/*
 * Checks the simulator's MPC55xx debug service, which keeps a TLB table of 256 entries for each
 * instance and is reached through DuvalinkIDE3::Service1. The tests send a read or a write, mostly
 * through request(), and then pick single DWORDs out of m_answer by byte offset with word(), so
 * the binary layout is checked along with the values. In that layout the entries start at offset
 * 32 and take 20 bytes each, so field f of entry n lies at 32 + n * 20 + f * 4.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "duvalink.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace {

using namespace DebugService_MPC55xx;

// The MPC55xx service of an attached instance, called as DuvalinkIDE3::Service1.
class TLBServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance("/work/ws/tlb.xjrf").processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, m_ide);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves SetUp before m_ide is set, and gtest runs TearDown even then.
        if (m_ide != nullptr) {
            m_ide->Release();
        }
    }

    HRESULT request(DWORD operation, DWORD index, const STLBEntry &entry = STLBEntry{})
    {
        const STLB_IN in = {operation, index, entry};
        // The fill makes a DWORD that the service leaves unwritten read as 0xEEEEEEEE, so a zero
        // in the answer is one that the service wrote.
        std::memset(m_answer.get(), 0xEE, sizeof(STLB_OUT));
        return m_ide->Service1(DuvalinkIDE2::sfiDebug, SERVICE_MPC55xx, sizeof(in), &in, 0, nullptr, sizeof(STLB_OUT),
                               m_answer.get(), 0, nullptr, nullptr);
    }
    std::string message()
    {
        char buffer[256] = {0};
        m_root->GetLastMessage(0, buffer, sizeof(buffer));
        return buffer;
    }
    DWORD word(size_t offset) const
    {
        DWORD value = 0;
        std::memcpy(&value, reinterpret_cast<const BYTE *>(m_answer.get()) + offset, sizeof(value));
        return value;
    }

    // m_sim has to stand before m_root, which is constructed from it and destroyed before it.
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    std::unique_ptr<STLB_OUT> m_answer = std::make_unique<STLB_OUT>();
};

TEST_F(TLBServiceTest, TheTableStartsZeroAndKeepsWhatIsWritten)
{
    ASSERT_EQ(S_OK, request(opReadTLB, 0));
    EXPECT_EQ(1u, word(0));
    EXPECT_EQ(256u, word(4));
    for (size_t offset = 8; offset < sizeof(STLB_OUT); offset += 4) {
        ASSERT_EQ(0u, word(offset)) << offset;
    }
    // Entry 255 is the last one: it starts at 32 + 255 * 20 = 5132, and its fifth field lies 16
    // bytes on, at 5148.
    ASSERT_EQ(S_OK, request(opWriteTLB, 255, STLBEntry{1, 2, 3, 4, 6}));
    ASSERT_EQ(S_OK, request(opWriteTLB, 0, STLBEntry{0x10, 0x20, 0x30, 0x40, 0x60}));
    ASSERT_EQ(S_OK, request(opReadTLB, 0));
    EXPECT_EQ(0x10u, word(32));
    EXPECT_EQ(0x60u, word(48));
    // Offset 52 is the first field of entry 1, which must stay zero next to the written entry 0.
    EXPECT_EQ(0u, word(52));
    EXPECT_EQ(1u, word(5132));
    EXPECT_EQ(6u, word(5148));
}

TEST_F(TLBServiceTest, BadRequestsChangeNothing)
{
    ASSERT_EQ(S_OK, request(opWriteTLB, 7, STLBEntry{7, 7, 7, 7, 7}));
    EXPECT_EQ(E_INVALIDARG, request(opWriteTLB, 256, STLBEntry{9, 9, 9, 9, 9}));
    EXPECT_EQ("The TLB has no entry 256; it holds 256.", message());
    // Here the index is in range and only the operation, 3, is wrong.
    EXPECT_EQ(E_INVALIDARG, request(3, 7, STLBEntry{9, 9, 9, 9, 9}));
    // This request is valid in itself; each of the three calls below spoils one argument around
    // it: the input size, the first flag, or the output size.
    STLB_IN in = {opWriteTLB, 7, STLBEntry{9, 9, 9, 9, 9}};
    EXPECT_EQ(E_INVALIDARG, m_ide->Service1(DuvalinkIDE2::sfiDebug, SERVICE_MPC55xx, sizeof(in) - 4, &in, 0, nullptr,
                                            sizeof(STLB_OUT), m_answer.get(), 0, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_ide->Service1(DuvalinkIDE2::sfiIDE, SERVICE_MPC55xx, sizeof(in), &in, 0, nullptr,
                                            sizeof(STLB_OUT), m_answer.get(), 0, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_ide->Service1(DuvalinkIDE2::sfiDebug, SERVICE_MPC55xx, sizeof(in), &in, 0, nullptr,
                                            sizeof(STLB_OUT) - 1, m_answer.get(), 0, nullptr, nullptr));
    ASSERT_EQ(S_OK, request(opReadTLB, 0));
    EXPECT_EQ(7u, word(32 + 7 * 20));
    EXPECT_EQ(7u, word(32 + 7 * 20 + 16));
}

TEST_F(TLBServiceTest, EachInstanceHasItsOwnTableAndNoTranslation)
{
    m_sim.loadProgram(m_pid, "p.c", "int word = 42;\nint main(void)\n{\n    return word;\n}\n");
    m_sim.setCPUFamily(m_pid, CCPUInfo::cpu_PowerPC);
    // An entry that would map the data area elsewhere if it translated.
    ASSERT_EQ(S_OK, request(opWriteTLB, 1, STLBEntry{0x80000000, 0x20000000, 0x00000000, 0, 0}));
    // Entry 1 was written in the first instance only. If the table were shared, the second
    // instance would answer 0x80000000 at offset 52 instead of zero.
    const DWORD other = m_sim.createInstance("/work/ws/tlb2.xjrf").processId;
    SimRoot second(m_sim);
    ASSERT_EQ(S_OK, second.attachToProcess(other));
    DuvalinkIDE3 *otherIDE = second.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
    const STLB_IN in = {opReadTLB, 0, STLBEntry{}};
    ASSERT_EQ(S_OK, otherIDE->Service1(DuvalinkIDE2::sfiDebug, SERVICE_MPC55xx, sizeof(in), &in, 0, nullptr,
                                       sizeof(STLB_OUT), m_answer.get(), 0, nullptr, nullptr));
    otherIDE->Release();
    EXPECT_EQ(0u, word(32 + 20));
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    char text[64] = {0};
    EXPECT_EQ(S_OK, debug->Evaluate(0, "word", text, sizeof(text), nullptr, nullptr));
    debug->Release();
    EXPECT_EQ("42", std::string(text));
}

}  // namespace
}  // namespace test
}  // namespace velm
