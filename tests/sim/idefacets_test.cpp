/*
 * Exercises the option tree, the workspace files and the journal of the simulated IDE through its
 * raw interfaces. Option values pass as text in a record that points at the fixture's one shared
 * buffer, and small helpers wrap the writing, reading and list calls. The workspace tests set
 * options, save, close or reopen, and then read the same options again to see what survived. A
 * separate test needs no attached instance and floods the journal to check how it sheds old lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"
#include "../support/scratchfolder.h"

namespace velm {
namespace test {
namespace idefacets_test {
namespace {

using testsupport::readFile;

const char WS[] = "/work/ws/ide.xjrf";
// Joined into every option request that the helpers send. The calls that carry text add 1 to it,
// the list operations do not.
const DWORD URL = 0xF0;
// With this bit an option request reads; the same request without it writes.
const DWORD READ = 0x80000000;

// The raw IDE interfaces of one attached root object.
class IDEFacetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance(WS).processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide3 = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, m_ide3);
    }
    // The null check covers a SetUp that stopped at an assertion, since TearDown runs even then.
    void TearDown() override
    {
        if (m_ide3 != nullptr) {
            m_ide3->Release();
        }
    }

    // Each record points at m_buffer for its output, so the text read through one record lasts
    // until the next one is used.
    SOptionValue record(const char *input = nullptr)
    {
        return SimRoot::optionRecord(input, m_buffer, sizeof(m_buffer));
    }
    HRESULT setText(const std::string &url, const std::string &text)
    {
        SOptionValue value = record(text.c_str());
        return m_ide3->Option(URL | 1, "", url.c_str(), &value);
    }
    // Returns a copy, so the text outlives later calls that reuse m_buffer. A failed read is
    // reported here with its URL, but the test goes on.
    std::string getText(const std::string &url)
    {
        SOptionValue value = record();
        EXPECT_EQ(S_OK, m_ide3->Option(READ | URL | 1, "", url.c_str(), &value)) << url;
        return m_buffer;
    }
    // m_dwInteger is used both ways: it carries the index in and the answer of the operation out.
    DWORD listOp(DWORD operation, const std::string &url, DWORD index = 0)
    {
        SOptionValue value = record();
        value.m_dwInteger = index;
        EXPECT_EQ(S_OK, m_ide3->Option(operation | URL, "", url.c_str(), &value)) << url;
        return value.m_dwInteger;
    }
    HRESULT workspace(DWORD action, const std::string &file)
    {
        return m_ide3->Workspace(action, file.c_str());
    }

    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide3 = nullptr;
    char m_buffer[1024];
};

TEST_F(IDEFacetTest, EachIDEInterfaceReachesTheSlotsItInherits)
{
    DuvalinkIDE *ide = m_root.query<DuvalinkIDE>(IID_DuvalinkIDE);
    DuvalinkIDE2 *ide2 = m_root.query<DuvalinkIDE2>(IID_DuvalinkIDE2);
    ASSERT_NE(nullptr, ide);
    ASSERT_NE(nullptr, ide2);
    // The calls below go through base pointers, so they reach the right functions only if the
    // later interfaces keep the inherited slots in place.
    DuvalinkIDE *asIDE[] = {ide, ide2, m_ide3};
    for (DuvalinkIDE *each : asIDE) {
        SApplicationInfo info = {};
        EXPECT_EQ(S_OK, each->Application(0, &info));
        EXPECT_EQ(m_pid, info.m_dwProcessId);
    }
    // The queries and Application calls above must be gone before the whole journal is compared.
    m_sim.clearJournal();
    GUID service = {};
    DuvalinkIDE2 *asIDE2[] = {ide2, m_ide3};
    for (DuvalinkIDE2 *each : asIDE2) {
        EXPECT_EQ(E_NOTIMPL, each->Service(0x30000000, service, 0, nullptr, 0, nullptr, nullptr));
    }
    // Both calls are logged under the interface that declares the method, also the one made
    // through the DuvalinkIDE3 object.
    EXPECT_EQ("DuvalinkIDE2::Service(0x30000000, {00000000-0000-0000-0000-000000000000}, 0, NULL, 0, NULL, NULL)\n"
              "DuvalinkIDE2::Service(0x30000000, {00000000-0000-0000-0000-000000000000}, 0, NULL, 0, NULL, NULL)\n",
              m_sim.journal());
    ide->Release();
    ide2->Release();
}

TEST_F(IDEFacetTest, TextsThatFillTheBufferComeUnterminatedAndLongerOnesAreCut)
{
    const std::string url = "/IDE/Debug.StackUsage.Start";
    struct Case {
        size_t m_length;
        HRESULT m_hrExpected;
    } cases[] = {{7, S_OK}, {8, S_OK}, {9, DUVALINK_S_SIZE}};
    // The option is told of 8 bytes. Length 7 is terminated, 8 fills them without a terminator and
    // still succeeds, and 9 is cut to 8 with a success code that tells of the cut.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_length);
        const std::string text(c.m_length, 'x');
        ASSERT_EQ(S_OK, setText(url, text));
        char buffer[9];
        std::memset(buffer, '#', sizeof(buffer));
        SOptionValue value = record();
        // Replaces the shared output buffer with the local one, whose ninth byte stays '#' as a
        // guard.
        value.m_pszStringOut = buffer;
        value.m_dwStringOutSize = 8;
        EXPECT_EQ(c.m_hrExpected, m_ide3->Option(READ | URL | 1, "", url.c_str(), &value));
        EXPECT_EQ(std::string(std::min<size_t>(c.m_length, 8), 'x'), std::string(buffer, std::min<size_t>(c.m_length, 8)));
        // The last byte on offer is the terminator for length 7 and an 'x' for 8 and 9. The text
        // is compared by length, because the buffer need not be a C string.
        EXPECT_EQ(c.m_length < 8 ? '\0' : 'x', buffer[std::min<size_t>(c.m_length, 7)]);
        EXPECT_EQ('#', buffer[8]);
    }
}

TEST_F(IDEFacetTest, WorkspaceFileKeepsTheWholeOptionTree)
{
    TempFolder folder;
    const std::string file = folder.path() + "/kept.xjrf";
    const std::string files = "/IDE/Debug.DownloadFiles.File";
    // The index 0xFFFFFFFF appends an entry, and the answer is the new entry's index: 0, then 1.
    // The File[0] and File[1] paths below need these entries to exist.
    ASSERT_EQ(0u, listOp(0x1000000, files, 0xFFFFFFFF));
    ASSERT_EQ(1u, listOp(0x1000000, files, 0xFFFFFFFF));
    // The first value holds a backslash, both line-end characters and an equals sign, which would
    // break a file of key=value lines if they were written raw.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"/IDE/Debug.StackUsage.Start", "a\\b\nc\r=d"},
        {"/IDE/Debug.StackUsage.Pattern", "4294967295"},
        {"/IDE/Debug.StackUsage.Use", "1"},
        {"/IDE/Debug.Symbols.Format.VagueFloatPrecision", "0.125"},
        {"/IDE/Debug.DownloadFiles.DefaultFile", "1"},
        {files + "[0].Path", "C:\\src\\main.c"},
        {files + "[1].Path", "/src/other.c"},
        {files + "[1].LoadCode", "0"},
        {files + "[1].CodeOffset", "4096"},
        {"/KADRO/MC.Cores[0].Common.UseSWBPs", "1"},
    };
    for (const auto &entry : values) {
        ASSERT_EQ(S_OK, setText(entry.first, entry.second)) << entry.first;
    }
    ASSERT_EQ(S_OK, workspace(DuvalinkIDE::ffSaveAs, file));
    EXPECT_EQ(0u, readFile(file).find("[CorvaneSimulatorWorkspace 1]\n"));

    // Discarding takes the options back to their defaults and empties the file list, so what is
    // read after the next open must come from the file.
    ASSERT_EQ(S_OK, workspace(DuvalinkIDE::ffCloseDiscard, ""));
    EXPECT_EQ("0", getText("/IDE/Debug.StackUsage.Use"));
    EXPECT_EQ(0u, listOp(0x3000000, files));

    ASSERT_EQ(S_OK, workspace(DuvalinkIDE::ffOpen, file));
    EXPECT_EQ(2u, listOp(0x3000000, files));
    for (const auto &entry : values) {
        EXPECT_EQ(entry.second, getText(entry.first)) << entry.first;
    }
    // This option was not set before saving, so it must come back with its default and not with
    // the 0 of the neighbouring entry.
    EXPECT_EQ("1", getText(files + "[0].LoadCode"));
    SIDEInfo info = SIDEInfo();
    info.m_dwFlags = SIDEInfo::fiPathWorkspaceFile;
    ASSERT_EQ(S_OK, m_ide3->GetInfo(sizeof(info), &info));
    // Opening also changes the instance's workspace, which was the one from SetUp.
    EXPECT_EQ(file, info.m_szPath);
}

TEST_F(IDEFacetTest, WorkspaceActionsFailWithoutChangingAnything)
{
    TempFolder folder;
    // The header is right but the value is no boolean, so the open fails while reading options.
    // The foreign file fails for want of the header.
    const std::string bad = folder.write("bad.xjrf", "[CorvaneSimulatorWorkspace 1]\n/IDE/Debug.StackUsage.Use=maybe\n");
    const std::string foreign = folder.write("foreign.xjrf", "<workspace/>\n");
    // The value differs from the default 0, so a failing action that reset the options on its way
    // would show.
    ASSERT_EQ(S_OK, setText("/IDE/Debug.StackUsage.Use", "1"));
    struct Case {
        DWORD m_dwAction;
        std::string m_strFile;
        HRESULT m_hrExpected;
    } cases[] = {
        {DuvalinkIDE::ffOpen, folder.path() + "/missing.xjrf", DUVALINK_E_FILE_NOT_FOUND},
        {DuvalinkIDE::ffOpen, bad, DUVALINK_E_ERROR},
        {DuvalinkIDE::ffOpen, foreign, DUVALINK_E_ERROR},
        {DuvalinkIDE::ffOpen, "", E_INVALIDARG},
        {DuvalinkIDE::ffSaveAs, folder.path() + "/no/such/folder/x.xjrf", DUVALINK_E_ERROR},
        {DuvalinkIDE::ffNew, folder.path() + "/no/such/folder/x.xjrf", DUVALINK_E_ERROR},
        {0xE, "", E_INVALIDARG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_strFile);
        EXPECT_EQ(c.m_hrExpected, workspace(c.m_dwAction, c.m_strFile));
        EXPECT_EQ("1", getText("/IDE/Debug.StackUsage.Use"));
    }
    // The refused file must not have been overwritten either.
    EXPECT_EQ("<workspace/>\n", readFile(foreign));
}

TEST_F(IDEFacetTest, CommittedOptionsAreWhatARevertReturnsTo)
{
    const std::string use = "/IDE/Debug.StackUsage.Use";
    const std::string start = "/IDE/Debug.StackUsage.Start";
    ASSERT_EQ(S_OK, setText(use, "1"));
    ASSERT_EQ(S_OK, setText(start, "0x100"));
    SOptionValue value = record();
    // Commits the StackUsage branch alone; the changes after it stay uncommitted.
    ASSERT_EQ(S_OK, m_ide3->Option(0x40000000 | URL, "", "/IDE/Debug.StackUsage", &value));
    ASSERT_EQ(S_OK, setText(use, "0"));
    ASSERT_EQ(S_OK, setText(start, "0x200"));
    ASSERT_EQ(S_OK, setText("/IDE/Debug.Symbols.Format.Hex", "1"));
    // The revert covers a wider branch than the commit did. Use and Start return to their
    // committed texts, while Hex was not committed and falls back to its default 0.
    EXPECT_TRUE(m_sim.revertOptions(m_pid, "/IDE/Debug"));
    EXPECT_EQ("1", getText(use));
    EXPECT_EQ("0x100", getText(start));
    EXPECT_EQ("0", getText("/IDE/Debug.Symbols.Format.Hex"));
    EXPECT_FALSE(m_sim.revertOptions(m_pid, "/IDE/No.Such"));
}

TEST_F(IDEFacetTest, ValuesAreCheckedAgainstTheOptionsType)
{
    struct Case {
        const char *m_pszUrl;
        const char *m_pszText;
        HRESULT m_hrExpected;
        const char *m_pszRead;
    } cases[] = {
        {"/IDE/Debug.StackUsage.Use", "TRUE", S_OK, "1"},
        {"/IDE/Debug.StackUsage.Use", "false", S_OK, "0"},
        {"/IDE/Debug.StackUsage.Use", "2", E_INVALIDARG, "0"},
        {"/IDE/Debug.StackUsage.Pattern", "0x10", S_OK, "16"},
        {"/IDE/Debug.StackUsage.Pattern", "-1", S_OK, "-1"},
        {"/IDE/Debug.StackUsage.Pattern", "4294967296", E_INVALIDARG, "-1"},
        {"/IDE/Debug.StackUsage.Pattern", "12abc", E_INVALIDARG, "-1"},
        {"/IDE/Debug.Symbols.Format.VagueFloatPrecision", "2.5e-3", S_OK, "0.0025"},
        {"/IDE/Debug.Symbols.Format.VagueFloatPrecision", "x", E_INVALIDARG, "0.0025"},
        {"/IDE/Debug.StackUsage", "1", DUVALINK_E_NOT_SIMPLE_TYPE, nullptr},
        {"/IDE/Debug.NoSuchOption", "1", DUVALINK_E_ERROR, nullptr},
        {"/IDE/Debug.DownloadFiles.File[0].Path", "x", DUVALINK_E_ERROR, nullptr},
    };
    // The cases build on each other: a refused text must leave the value of the case before it, so
    // "2" still reads the 0 that "false" stored. Their order matters.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m_pszUrl) + " = " + c.m_pszText);
        EXPECT_EQ(c.m_hrExpected, setText(c.m_pszUrl, c.m_pszText));
        // Rows without a text to read name no single value: a branch, an unknown option and an
        // entry of an empty list.
        if (c.m_pszRead != nullptr) {
            EXPECT_EQ(c.m_pszRead, getText(c.m_pszUrl));
        }
    }
}

}  // namespace
}  // namespace idefacets_test
}  // namespace test
}  // namespace velm

namespace velm {
namespace test {
namespace idefacets_test {
namespace {

TEST(JournalTest, ALongJournalKeepsItsMostRecentWholeLines)
{
    SimControl sim;
    SimRoot root(sim);
    char buffer[16];
    const int calls = 300000;
    for (int i = 0; i < calls; ++i) {
        // Each line takes 37 bytes, so 300000 of them make about 11 million and exceed the limit
        // checked below. Both sizes stay within the buffer.
        root->GetLastMessage(0, buffer, i % 2 == 0 ? 16 : 15);
    }
    root->GetLastMessage(0, buffer, 7);
    const std::string journal = sim.journal();
    EXPECT_LE(journal.size(), size_t(8 * 1024 * 1024 + 64));
    EXPECT_GT(journal.size(), size_t(4 * 1024 * 1024));
    // Both sizes used in the loop start with 1, so this prefix fits whichever line is now the
    // oldest. Finding it at 0 shows that trimming stopped at a line's start.
    EXPECT_EQ(0u, journal.find("Duvalink::GetLastMessage(0, ptr, 1"));
    const std::string last = "Duvalink::GetLastMessage(0, ptr, 7)\n";
    // The size 7 occurs in one call alone, so its line marks the newest entry, which has to end
    // the journal.
    EXPECT_EQ(journal.size() - last.size(), journal.rfind(last));
}

}  // namespace
}  // namespace idefacets_test
}  // namespace test
}  // namespace velm
