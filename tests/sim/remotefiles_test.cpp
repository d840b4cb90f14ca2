/*
 * Checks how a client reads, writes, tests and deletes files on the IDE's host through
 * RemoteFileOperation. The fixture attaches to a simulated instance and points its host folder at
 * a temporary folder; the helpers send one operation each and fetch the last message. The tests
 * then compare the result codes with what is really on disk, using plain file access that does not
 * pass through the simulator. A second temporary folder stands for the rest of the host, so that a
 * path leading out of the host folder would leave a visible trace.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace {

using solvane::DuvalinkEclipse;

// A buffer as a client hands it to the IDE; the test owns it.
class TestBuffer : public IBuffer {
public:
    HRESULT QueryInterface(const IID &, void **) override { return E_NOINTERFACE; }
    // The buffer lives on the test's stack, so the counts are constants and Release must not
    // delete it.
    DWORD AddRef() override { return 1; }
    DWORD Release() override { return 1; }
    // Resizing may move the bytes, so a pointer from Data() holds only until the next Resize.
    void Resize(unsigned size) override { m_bytes.resize(size); }
    unsigned Size() override { return static_cast<unsigned>(m_bytes.size()); }
    BYTE *Data() override { return m_bytes.data(); }

    // Built from the full range and not from a C string, so null bytes in the contents survive.
    std::string text() const { return std::string(m_bytes.begin(), m_bytes.end()); }
    std::vector<BYTE> m_bytes;
};

std::string fileText(const std::string &path)
{
    // Binary mode keeps line ends as they are. A file that can not be opened gives an empty
    // string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator's order is unspecified; sorting lets the tests compare against a fixed list.
    // Subfolders are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

// RemoteFileOperation of an attached instance whose host folder is m_host.
class RemoteFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance("/work/ws/files.xjrf").processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_eclipse = m_root.query<DuvalinkEclipse>(solvane::IID_DuvalinkEclipse);
        ASSERT_NE(nullptr, m_eclipse);
        ASSERT_TRUE(m_sim.setHostFolder(m_pid, m_host.path()));
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp has failed, and then the interface may not
        // have been obtained.
        if (m_eclipse != nullptr) {
            m_eclipse->Release();
        }
    }

    HRESULT op(DWORD operation, const std::string &path, IBuffer *buffer = nullptr)
    {
        // The call needs two places to write to; what it leaves there is not looked at by these
        // tests.
        DWORD param1 = 0;
        DWORD param2 = 0;
        return m_eclipse->RemoteFileOperation(operation, path.c_str(), &param1, &param2, buffer);
    }
    HRESULT write(const std::string &path, const std::string &contents)
    {
        TestBuffer buffer;
        buffer.m_bytes.assign(contents.begin(), contents.end());
        return op(DuvalinkEclipse::rfoWrite, path, &buffer);
    }
    std::string message()
    {
        char buffer[512] = {0};
        m_root->GetLastMessage(0, buffer, sizeof(buffer));
        return buffer;
    }
    std::string host(const std::string &name) const { return m_host.path() + "/" + name; }

    TempFolder m_host;
    TempFolder m_outside;
    SimControl m_sim;
    // Built from m_sim, so it has to be declared after it. It is then also destroyed first.
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkEclipse *m_eclipse = nullptr;
};

TEST_F(RemoteFilesTest, ExistsDeleteAndWriteWorkOnFilesOnly)
{
    m_host.write("a.txt", "old contents, longer than the new");
    std::filesystem::create_directory(host("folder"));
    struct Case {
        const char *m_pszName;
        DWORD m_dwOperation;
        std::string m_strPath;
        HRESULT m_expected;
    } const cases[] = {
        {"a file exists", DuvalinkEclipse::rfoExists, "a.txt", S_OK},
        {"a missing one does not", DuvalinkEclipse::rfoExists, "b.txt", S_FALSE},
        {"nor does a folder", DuvalinkEclipse::rfoExists, "folder", S_FALSE},
        {"nothing to delete", DuvalinkEclipse::rfoDelete, "b.txt", S_FALSE},
        {"a folder is not deleted", DuvalinkEclipse::rfoDelete, "folder", S_FALSE},
        {"a file is deleted", DuvalinkEclipse::rfoDelete, ".\\a.txt", S_OK},
        {"and is gone", DuvalinkEclipse::rfoExists, "a.txt", S_FALSE},
    };
    // The cases run in order and depend on it: a.txt has to exist until its deletion, and the last
    // case looks for it again. The deletion spells the path with a backslash and a leading dot,
    // which must name the same file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_expected, op(c.m_dwOperation, c.m_strPath));
    }
    EXPECT_TRUE(std::filesystem::is_directory(host("folder")));

    // The length is given because the text starts with a null byte. Null, line end and 0xFF are
    // bytes that string or text-mode handling would cut off or change.
    const std::string bytes("\0\x01\r\n\xFF", 5);
    // The old file is longer than the five new bytes, so a write that did not shorten it would
    // leave a visible tail.
    m_host.write("w.bin", "an older and longer file");
    ASSERT_EQ(S_OK, write("w.bin", bytes));
    EXPECT_EQ(bytes, fileText(host("w.bin")));
    // An absolute path is accepted as long as it lies inside the host folder.
    ASSERT_EQ(S_OK, write(host("folder/new.bin"), "new"));
    EXPECT_EQ("new", fileText(host("folder/new.bin")));
    // Starts out empty, so the read itself has to size the buffer to the file.
    TestBuffer back;
    ASSERT_EQ(S_OK, op(DuvalinkEclipse::rfoRead, "w.bin", &back));
    EXPECT_EQ(bytes, back.text());
    // No temporary file stays behind.
    EXPECT_EQ((std::vector<std::string>{"folder", "w.bin"}), namesIn(m_host.path()));
    EXPECT_EQ((std::vector<std::string>{"new.bin"}), namesIn(host("folder")));
}

TEST_F(RemoteFilesTest, WritesThatCanNotBeDoneChangeNothing)
{
    std::filesystem::create_directory(host("folder"));
    const struct {
        const char *m_pszName;
        std::string m_strPath;
        HRESULT m_expected;
        std::string m_strMessage;
    } cases[] = {
        {"a folder", "folder", DUVALINK_E_ERROR,
         "The path 'folder' names a folder on the IDE's host, not a file."},
        {"a missing folder", "none/x.bin", DUVALINK_E_ERROR,
         "The file 'none/x.bin' can not be written on the IDE's host: No such file or directory."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_expected, write(c.m_strPath, "x"));
        EXPECT_EQ(c.m_strMessage, message());
    }
    // A write without a buffer, an unknown operation number and an empty path are all invalid
    // arguments, and the listing below shows that none of them created x.bin.
    EXPECT_EQ(E_INVALIDARG, op(DuvalinkEclipse::rfoWrite, "x.bin", nullptr));
    EXPECT_EQ("No buffer for the file's contents.", message());
    EXPECT_EQ(E_INVALIDARG, op(5, "x.bin"));
    EXPECT_EQ(E_INVALIDARG, op(DuvalinkEclipse::rfoExists, ""));
    EXPECT_EQ((std::vector<std::string>{"folder"}), namesIn(m_host.path()));
    EXPECT_TRUE(namesIn(host("folder")).empty());
    ASSERT_TRUE(m_sim.setHostFolder(m_pid, ""));
    // Without a host folder the answer is DUVALINK_E_NOT_AVAILABLE and not S_FALSE, so a client
    // can tell "no such file" from "no access to files at all".
    for (DWORD operation : {DuvalinkEclipse::rfoExists, DuvalinkEclipse::rfoDelete}) {
        EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, op(operation, "folder"));
    }
    EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, write("y.bin", "y"));
}

TEST_F(RemoteFilesTest, PathsThatLeaveTheHostFolderAreRefusedByEveryOperation)
{
    const std::string secret = m_outside.write("secret.txt", "outside");
    // Three kinds of link lead out: to a file, to a folder, and to a file that does not exist yet.
    // Through the last one a write would create made.txt outside.
    ASSERT_EQ(0, ::symlink(secret.c_str(), host("link.txt").c_str()));
    ASSERT_EQ(0, ::symlink(m_outside.path().c_str(), host("away").c_str()));
    ASSERT_EQ(0, ::symlink((m_outside.path() + "/made.txt").c_str(), host("dangling.txt").c_str()));
    // The last part of the outside folder's path, needed to climb out with "../" and come down
    // again in the neighbouring folder.
    const std::string outsideName = m_outside.path().substr(m_outside.path().rfind('/') + 1);
    const std::string paths[] = {
        "../" + outsideName + "/secret.txt",
        "sub/../../" + outsideName + "/secret.txt",
        secret,
        "C:\\work\\secret.txt",
        "link.txt",
        "away/secret.txt",
        "away/new.txt",
        "dangling.txt",
    };
    const DWORD operations[] = {DuvalinkEclipse::rfoExists, DuvalinkEclipse::rfoDelete, DuvalinkEclipse::rfoRead,
                                DuvalinkEclipse::rfoWrite};
    for (const std::string &path : paths) {
        for (DWORD operation : operations) {
            SCOPED_TRACE(path + " with operation " + std::to_string(operation));
            TestBuffer buffer;
            // The filler shows whether a refused read touched the buffer, and it gives the write
            // real contents, so that the refusal can only be due to the path.
            buffer.m_bytes.assign(3, 'X');
            EXPECT_EQ(E_INVALIDARG, op(operation, path, &buffer));
            EXPECT_EQ("The path '" + path + "' leaves the host folder.", message());
            EXPECT_EQ("XXX", buffer.text());
        }
    }
    // The result codes alone would not show a deletion or write that happened before the refusal.
    // The outside file keeps its text, no new.txt or made.txt has appeared beside it, and the
    // links themselves have not been deleted or replaced by files.
    EXPECT_EQ("outside", fileText(secret));
    EXPECT_EQ((std::vector<std::string>{"secret.txt"}), namesIn(m_outside.path()));
    EXPECT_EQ((std::vector<std::string>{"away", "dangling.txt", "link.txt"}), namesIn(m_host.path()));
}

}  // namespace
}  // namespace test
}  // namespace velm
