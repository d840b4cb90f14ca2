/*
 * Sends requests to the script service of a simulated IDE instance and checks the result code, the
 * last message and the answer structure. The fixture creates an instance, attaches the root to its
 * process and queries the IDE interface; call() then fills a request and leaves the reply in
 * m_answer, which printed() reads, while message() asks the root for the text. The tests cover
 * refused requests, failures on the target reported as warnings, and reads that must reach the
 * attached instance and not another one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "duvalink.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace {

using TULVService::STULV_IN;
using TULVService::STULV_OUT;

const char WORD_PROGRAM[] = "int word = 0x11223344;\nint main(void)\n{\n    return word;\n}\n";

// The script service of one attached instance, called as DuvalinkIDE2::Service.
class TULVServiceTest : public ::testing::Test {
protected:
    // The attach comes before the query, because the interface wanted is that of the attached
    // instance. A failed assertion leaves m_ide null, which TearDown allows for.
    void SetUp() override
    {
        m_pid = m_sim.createInstance("/work/ws/tulv.xjrf").processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, m_ide);
    }
    void TearDown() override
    {
        if (m_ide != nullptr) {
            m_ide->Release();
        }
    }

    // The answer is filled with 0x55 before each call, so a zero return value or an empty print
    // text must have been written by the service and can't be left over from an earlier call.
    HRESULT call(BYTE function, const char *text = "", int32_t int1 = 0, int32_t int2 = 0, int32_t int3 = 0)
    {
        STULV_IN request;
        std::memset(&request, 0, sizeof(request));
        request.m_byFunction = function;
        // Copies at most one byte less than the field holds; the memset above supplies the
        // terminator for a text that is cut.
        std::strncpy(request.m_szString1, text, sizeof(request.m_szString1) - 1);
        request.m_lInt1 = int1;
        request.m_lInt2 = int2;
        request.m_lInt3 = int3;
        std::memset(&m_answer, 0x55, sizeof(m_answer));
        return m_ide->Service(DuvalinkIDE2::sfiIDE, TULVService::SERVICE_TULV, sizeof(request), &request,
                              sizeof(m_answer), &m_answer, nullptr);
    }
    std::string message()
    {
        char buffer[256] = {0};
        m_root->GetLastMessage(0, buffer, sizeof(buffer));
        return buffer;
    }
    // The length is bounded because the 0x55 filling has no terminator if the service writes no
    // text.
    std::string printed() const { return std::string(m_answer.m_szPrint, strnlen(m_answer.m_szPrint, 4096)); }

    // Declared before m_root, which is constructed from it and so is also destroyed first.
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    STULV_OUT m_answer;
};

TEST_F(TULVServiceTest, RequestsOfAnotherShapeAreRefused)
{
    STULV_IN request;
    std::memset(&request, 0, sizeof(request));
    STULV_OUT answer;
    const struct {
        const char *m_pszName;
        DWORD m_dwFlags;
        DWORD m_dwInputSize;
        DWORD m_dwOutputSize;
    } cases[] = {
        {"debug domain", DuvalinkIDE2::sfiDebug, sizeof(request), sizeof(answer)},
        {"short request", DuvalinkIDE2::sfiIDE, sizeof(request) - 1, sizeof(answer)},
        {"short answer", DuvalinkIDE2::sfiIDE, sizeof(request), sizeof(answer) - 4},
    };
    // Calls Service directly, as call() can only send the right domain and sizes. Each row breaks
    // one of the three conditions.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(E_INVALIDARG, m_ide->Service(c.m_dwFlags, TULVService::SERVICE_TULV, c.m_dwInputSize, &request,
                                               c.m_dwOutputSize, &answer, nullptr));
        EXPECT_EQ("The script service takes the IDE domain, a 1060-byte request and a 4100-byte answer.", message());
    }
    const BYTE notOffered[] = {STULV_IN::fAPISleep, STULV_IN::fAPIDownload, STULV_IN::fAPITerminalConnect, 79,
                               STULV_IN::fAPI_HBRENMOR_First, 255};
    // These requests are well formed, so only the function number can cause the refusal, with
    // E_NOTIMPL instead of E_INVALIDARG.
    for (BYTE function : notOffered) {
        SCOPED_TRACE(function);
        EXPECT_EQ(E_NOTIMPL, call(function));
        EXPECT_EQ("The script service does not offer function " + std::to_string(function) + ".", message());
    }
}

TEST_F(TULVServiceTest, TargetSideFailuresAreWarningsWithTheReason)
{
    // The integers depend on the function: a write takes address, value and size, a read takes
    // address and size. Four bytes at 0x200FFFFE reach 0x20100001, past the end of data memory
    // after two bytes.
    struct Case {
        const char *m_pszName;
        BYTE m_byFunction;
        const char *m_pszText;
        int32_t m_nInt1;
        int32_t m_nInt2;
        int32_t m_nInt3;
        HRESULT m_expected;
        std::string m_strMessage;
        std::string m_strPrinted;
    } const cases[] = {
        {"run without a program", STULV_IN::fAPIRun, "", 0, 0, 0, DUVALINK_S_MSG_WARN, "No program is loaded.", ""},
        {"reset without a program", STULV_IN::fAPIReset, "", 0, 0, 0, DUVALINK_S_MSG_WARN, "No program is loaded.",
         ""},
        {"an expression without a program", STULV_IN::fAPIEvaluate, "word", 0, 0, 0, DUVALINK_S_MSG_WARN,
         "No program is downloaded.", "word = ?"},
        {"a word across the end of data memory", STULV_IN::fAPIWriteInt, "", 0x200FFFFE, 7, 4, DUVALINK_S_MSG_WARN,
         "The target's memory at 0x200FFFFE can not be written.", ""},
        {"a read size of three", STULV_IN::fAPIReadInt, "", 0x20000000, 3, 0, E_INVALIDARG,
         "fAPIReadInt and fAPIWriteInt take a size of 1, 2 or 4 bytes, not 3.", ""},
        {"stop needs nothing", STULV_IN::fAPIStop, "", 0, 0, 0, S_OK, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Replaces the previous row's message; the first two rows expect the same text, so a stale
        // one would otherwise pass.
        m_sim.setLastMessage(DUVALINK_S_MSG_FAIL, "");
        EXPECT_EQ(c.m_expected, call(c.m_byFunction, c.m_pszText, c.m_nInt1, c.m_nInt2, c.m_nInt3));
        EXPECT_EQ(c.m_strMessage, message());
        if (c.m_expected != E_INVALIDARG) {
            EXPECT_EQ(c.m_strPrinted, printed());
            EXPECT_EQ(0, m_answer.m_lRetVal);
        }
    }
    // The word half outside was not written in part either.
    BYTE bytes[2] = {0xAA, 0xAA};
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    EXPECT_EQ(S_OK, debug->ReadMemory(0, 0, 0x200FFFFE, 2, bytes, 1, nullptr));
    debug->Release();
    EXPECT_EQ(0, bytes[0] + bytes[1]);
}

TEST_F(TULVServiceTest, EachInstanceReadsItsOwnTarget)
{
    m_sim.loadProgram(m_pid, "p.c", WORD_PROGRAM);
    // The second program gives the same variable the value 5, so an answer taken from the wrong
    // instance shows.
    const DWORD other = m_sim.createInstance("/work/ws/other.xjrf").processId;
    m_sim.loadProgram(other, "p.c", "int word = 5;\nint main(void)\n{\n    return word;\n}\n");
    EXPECT_EQ(S_OK, call(STULV_IN::fAPIEvaluate, "word"));
    EXPECT_EQ(0x11223344, m_answer.m_lRetVal);
    // Little-endian memory holds 44 33 22 11: two bytes at the start give 0x3344, printed as
    // 13124, and the byte at offset 3 gives 0x11.
    EXPECT_EQ(S_OK, call(STULV_IN::fAPIReadInt, "", 0x20000000, 2));
    EXPECT_EQ(0x3344, m_answer.m_lRetVal);
    EXPECT_EQ("[0x20000000] = 13124", printed());
    EXPECT_EQ(S_OK, call(STULV_IN::fAPIReadInt, "", 0x20000003, 1));
    EXPECT_EQ(0x11, m_answer.m_lRetVal);
}

}  // namespace
}  // namespace test
}  // namespace velm
