// What the simulated IDE's writers do with a file that is already there: a
// symbolic link, a file the caller may not write, a file's mode, a device, a
// FIFO, a full disk. Every writer of the simulator's sources has a row in
// the table, each driven through the library's interfaces.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "duvalink.h"
#include "../support/accessacl.h"
#include "../support/fifoguard.h"
#include "../support/otheruser.h"
#include "../support/scratchfolder.h"
#include "platform/otherwriters.h"
#include "simroot.h"
#include "sourcescan.h"

namespace velm {
namespace test {
namespace filewriters {
namespace {

using solvane::DuvalinkEclipse;
using testsupport::readFile;

const DWORD URL = 0xF0;
const DWORD ANALYZER = DuvalinkIDE::dtAnalyzer;

// A buffer as a client hands it to the IDE; the test owns it.
class TestBuffer : public IBuffer {
public:
    explicit TestBuffer(const std::string &text) : m_bytes(text.begin(), text.end()) {}
    HRESULT QueryInterface(const IID &, void **) override { return E_NOINTERFACE; }
    DWORD AddRef() override { return 1; }
    DWORD Release() override { return 1; }
    void Resize(unsigned size) override { m_bytes.resize(size); }
    unsigned Size() override { return static_cast<unsigned>(m_bytes.size()); }
    BYTE *Data() override { return m_bytes.data(); }

private:
    std::vector<BYTE> m_bytes;
};

// While it lives, this thread writes files as a user who is not root: its
// override of file modes is dropped. Capabilities belong to a thread, and
// the simulator writes on the caller's.
class WithoutOverride {
public:
    WithoutOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::geteuid() != 0) {
            m_isDropped = true;
            return;
        }
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            return;
        }
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_FOWNER));
        m_isChanged = ::syscall(SYS_capset, &m_header, dropped) == 0;
        m_isDropped = m_isChanged;
    }
    ~WithoutOverride()
    {
        if (m_isChanged) {
            ::syscall(SYS_capset, &m_header, m_saved);
        }
    }
    WithoutOverride(const WithoutOverride &) = delete;
    WithoutOverride &operator=(const WithoutOverride &) = delete;

    bool isDropped() const { return m_isDropped; }

private:
    __user_cap_header_struct m_header;
    __user_cap_data_struct m_saved[2];
    bool m_isChanged = false;
    bool m_isDropped = false;
};

// The umask of the process while the object lives.
class Umask {
public:
    explicit Umask(mode_t mask) : m_before(::umask(mask)) {}
    ~Umask() { ::umask(m_before); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_before;
};

// Files of this process grow to at most the given size while the object
// lives; a write beyond fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited{};
        m_isSet = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        limited = m_before;
        limited.rlim_cur = bytes;
        m_isSet = m_isSet && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        ::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return m_isSet; }

private:
    rlimit m_before{};
    sighandler_t m_handler;
    bool m_isSet;
};

std::vector<std::string> sortedNames(const testsupport::CScratchFolder &folder)
{
    std::vector<std::string> names = folder.names();
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string &path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

std::string linkText(const std::string &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

// A program that writes "Hi" and a line break to the UART, for the terminal.
const char UART_PROGRAM[] = "void put(char c) { *(volatile unsigned char *)0x40000200 = c; }\n"
                            "int main(void) { put('H'); put('i'); put('\\n'); return 0; }\n";

// A FIFO that a writer waits on holds the test this long before it is let go.
const auto FIFO_WAIT = std::chrono::seconds(10);

// An instance whose workspace and host folder are a fresh folder, with a
// program, analyzer documents to save and export, a code cache with bytes,
// and the IDE's writers as a table.
class FileWritersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance((m_folder.path() + "/ide.xjrf").c_str()).processId;
        testsupport::writeFile(m_program.file("uart.c"), UART_PROGRAM);
        ASSERT_EQ("", m_sim.loadProgram(m_pid, m_program.file("uart.c"), UART_PROGRAM));
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        m_eclipse = m_root.query<DuvalinkEclipse>(solvane::IID_DuvalinkEclipse);
        m_debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        m_project = m_root.query<DuvalinkProject>(IID_DuvalinkProject);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_NE(nullptr, m_eclipse);
        ASSERT_NE(nullptr, m_debug);
        ASSERT_NE(nullptr, m_project);
        ASSERT_TRUE(m_sim.setHostFolder(m_pid, m_folder.path()));
        for (const char *name : {"prof.trd", "cov.trd", "trace.trd"}) {
            ASSERT_EQ(S_OK, m_ide->Document(DuvalinkIDE::ffOpenOrNew | ANALYZER, name, nullptr, 0));
        }
        setOption("Export.Domain", "Profiler");
        setOption("Export.Domain", "Coverage", "cov.trd");
        setOption("Export.Domain", "Trace", "trace.trd");
        void *cache = nullptr;
        ASSERT_EQ(S_OK, m_root->CreateObject(0, CLSID_CodeCache, IID_ICodeCache, &cache));
        m_cache = static_cast<ICodeCache *>(cache);
        const BYTE code[] = {1, 2, 3, 4, 5, 6, 7, 8};
        m_cache->Insert(0x1000, sizeof(code), code);
    }
    void TearDown() override
    {
        for (IUnknown *held : std::initializer_list<IUnknown *>{m_ide, m_eclipse, m_debug, m_project, m_cache}) {
            if (held != nullptr) {
                held->Release();
            }
        }
    }

    void setOption(const std::string &option, const std::string &text, const std::string &document = "prof.trd")
    {
        char buffer[256];
        SOptionValue value = SimRoot::optionRecord(text.c_str(), buffer, sizeof(buffer));
        const std::string url = "/Document/" + document + "/" + option;
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofString, "", url.c_str(), &value))
            << url << ": " << m_root.lastMessage();
    }
    HRESULT exportProfile(const std::string &path)
    {
        return m_ide->Document(DuvalinkIDE::daExport, "prof.trd", path.c_str(), 0);
    }
    HRESULT report(DWORD flags, const std::string &path)
    {
        SCodeCacheReport record = SCodeCacheReport();
        record.m_dwSize = sizeof(record);
        record.m_pszFormat = "A:%ADDR% S:%SIZE% D:%DATA%";
        record.m_byAddressDigits = 8;
        record.m_bySizeDigits = 8;
        return m_cache->Report(flags, path.c_str(), &record);
    }
    // The terminal's text of three runs of the program, saved.
    HRESULT saveTerminal(const std::string &path)
    {
        const DWORD terminal = DuvalinkIDE::dfSpecialWindow | DuvalinkIDE::dwTerminal;
        const DWORD runToEnd = DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop;
        EXPECT_EQ(S_OK, m_ide->Document(terminal | DuvalinkIDE::ffOpen, nullptr, nullptr, 0));
        EXPECT_EQ(S_OK, m_ide->Document(terminal | DuvalinkIDE::daStart, nullptr, nullptr, 0));
        for (int run = 0; run < 3; ++run) {
            EXPECT_EQ(S_OK, m_debug->RunControl(runToEnd, 0, 0));
        }
        return m_ide->Document(terminal | DuvalinkIDE::ffSaveAs, nullptr, path.c_str(), 0);
    }

    struct Writer {
        // Where the writer hands its file to the writing door: the source
        // file below duvalink/sim and the function.
        const char *m_pszSite;
        const char *m_pszName;
        std::function<HRESULT(FileWritersTest &, const std::string &)> m_write;
    };
    // The workspace's save comes last: it moves the folder that the
    // documents' names are taken from.
    static const std::vector<Writer> &writers()
    {
        static const std::vector<Writer> all = {
            {"analyzers/documents.cpp:save", "document save", [](FileWritersTest &t, const std::string &path) {
                 return t.m_ide->Document(DuvalinkIDE::ffSaveCopyAsOverwrite, "prof.trd", path.c_str(), 0);
             }},
            {"analyzers/documents.cpp:exportProfiler", "profiler export",
             [](FileWritersTest &t, const std::string &path) { return t.exportProfile(path); }},
            {"analyzers/documents.cpp:exportDocument", "coverage export",
             [](FileWritersTest &t, const std::string &path) {
                 return t.m_ide->Document(DuvalinkIDE::daExport, "cov.trd", path.c_str(), 0);
             }},
            {"analyzers/documents.cpp:exportTrace", "trace export", [](FileWritersTest &t, const std::string &path) {
                 return t.m_ide->Document(DuvalinkIDE::daExport, "trace.trd", path.c_str(), 0);
             }},
            {"analyzers/documents.cpp:terminalRequest", "terminal save",
             [](FileWritersTest &t, const std::string &path) { return t.saveTerminal(path); }},
            {"eclipse/remotefiles.cpp:writeHostFile", "remote file write",
             [](FileWritersTest &t, const std::string &path) {
                 TestBuffer buffer("written remotely, more than a few bytes");
                 DWORD param1 = 0;
                 DWORD param2 = 0;
                 return t.m_eclipse->RemoteFileOperation(DuvalinkEclipse::rfoWrite, path.c_str(), &param1, &param2,
                                                         &buffer);
             }},
            {"projectfacet.cpp:exportProject", "project export", [](FileWritersTest &t, const std::string &path) {
                 return t.m_project->Operation(DuvalinkProject::ofExport, nullptr, path.c_str());
             }},
            {"codecachefiles.cpp:write", "code-cache save", [](FileWritersTest &t, const std::string &path) {
                 return t.m_cache->Save(lFormatMotorolaS, path.c_str(), 0);
             }},
            {"codecacheobject.cpp:Report", "code-cache report",
             [](FileWritersTest &t, const std::string &path) { return t.report(rfTypeNormal, path); }},
            {"codecacheobject.cpp:Report", "code-cache report appended",
             [](FileWritersTest &t, const std::string &path) { return t.report(rfAppend, path); }},
            {"idefacets.cpp:workspace", "workspace save", [](FileWritersTest &t, const std::string &path) {
                 return t.m_ide->Workspace(DuvalinkIDE::ffSaveAs, path.c_str());
             }},
        };
        return all;
    }

    // A copy of a character device of the machine in the folder; false when
    // this process may not make device nodes.
    bool makeDevice(const std::string &name, unsigned minor)
    {
        return ::mknod(m_folder.file(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
    }

    testsupport::CScratchFolder m_folder;
    testsupport::CScratchFolder m_program{"velm_program_"};
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    DuvalinkEclipse *m_eclipse = nullptr;
    DuvalinkDebug *m_debug = nullptr;
    DuvalinkProject *m_project = nullptr;
    ICodeCache *m_cache = nullptr;
};

// The sites in the sources where a file is handed to the writing door.
std::set<std::string> writerSites()
{
    std::set<std::string> sites;
    for (const sourcescan::SourceFile &source : sourcescan::sourcesBelow(VELM_SOURCE_DIR "/duvalink/sim")) {
        if (source.m_strPath.rfind("files/", 0) == 0) {
            continue;
        }
        for (const sourcescan::Call &use :
             sourcescan::uses(source.m_strCode, {"replaceFile", "appendFile", "ReplacedFile"})) {
            sites.insert(source.m_strPath + ":" + use.m_strFunction);
        }
    }
    return sites;
}

// A new writer without a row fails here; so does a row whose writer went.
TEST_F(FileWritersTest, EveryWriterOfTheSourcesHasARow)
{
    std::set<std::string> rows;
    for (const Writer &writer : writers()) {
        rows.insert(writer.m_pszSite);
    }
    EXPECT_EQ(writerSites(), rows);
}

TEST_F(FileWritersTest, ALinkStaysAndTheFileItLeadsToIsReplaced)
{
    for (const Writer &writer : writers()) {
        SCOPED_TRACE(writer.m_pszName);
        const std::string real = m_folder.file("real");
        const std::string link = m_folder.file("link");
        testsupport::writeFile(real, "old");
        ASSERT_EQ(0, ::symlink("real", link.c_str()));

        EXPECT_EQ(S_OK, writer.m_write(*this, link)) << m_root.lastMessage();
        EXPECT_TRUE(S_ISLNK(modeOf(link)));
        EXPECT_EQ("real", linkText(link));
        const std::string written = readFile(real);
        EXPECT_FALSE(written.empty());
        EXPECT_NE("old", written);
        std::remove(link.c_str());
        std::remove(real.c_str());
    }
}

// In a sticky folder that everyone may write, a link that another user
// planted is not followed, as the kernel would not follow it: neither to a
// private file nor to a name that does not exist yet. One's own link there
// is followed.
TEST_F(FileWritersTest, ALinkThatAnotherUserPlantedInASharedFolderIsRefused)
{
    if (!testsupport::canActAsAnotherUser()) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    struct Case {
        const char *m_pszName;
        const char *m_pszPointsAt;
        bool m_isPlantedByNobody;
    };
    const Case cases[] = {
        {"another user's link to a private file", "../private/victim", true},
        {"another user's link to a missing name", "../private/new", true},
        {"one's own link", "../private/victim", false},
    };
    const std::string privateFolder = m_folder.file("private");
    const std::string victim = privateFolder + "/victim";
    const std::string shared = m_folder.file("shared");
    const std::string link = shared + "/saved";
    ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
    for (const Writer &writer : writers()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(writer.m_pszName) + ", " + c.m_pszName);
            testsupport::writeFile(victim, "victim's own");
            ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
            ASSERT_TRUE(testsupport::makeSharedFolder(shared));
            if (c.m_isPlantedByNobody) {
                ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "saved", c.m_pszPointsAt));
            } else {
                ASSERT_EQ(0, ::symlink(c.m_pszPointsAt, link.c_str()));
            }

            const HRESULT result = writer.m_write(*this, link);
            if (c.m_isPlantedByNobody) {
                EXPECT_NE(S_OK, result);
                EXPECT_EQ("victim's own", readFile(victim));
                EXPECT_EQ(std::vector<std::string>{"victim"}, testsupport::CScratchFolder::namesIn(privateFolder));
            } else {
                EXPECT_EQ(S_OK, result) << m_root.lastMessage();
                EXPECT_NE("victim's own", readFile(victim));
            }
            EXPECT_TRUE(S_ISLNK(modeOf(link)));
            EXPECT_EQ(std::vector<std::string>{"saved"}, testsupport::CScratchFolder::namesIn(shared));
            testsupport::removeSharedFolder(shared, "saved");
            std::remove((privateFolder + "/new").c_str());
        }
    }
    std::remove(victim.c_str());
    ::rmdir(privateFolder.c_str());
}

// A link that another user planted in a sticky folder that everyone may
// write is not followed in the folder part of the name either, as the
// kernel's rule says whatever protected_symlinks holds: the file of that
// name behind it stays as it was. One's own link there is followed.
TEST_F(FileWritersTest, ALinkThatAnotherUserPlantedInTheFolderPartIsRefused)
{
    if (!testsupport::canActAsAnotherUser()) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    const std::string privateFolder = m_folder.file("private");
    const std::string victim = privateFolder + "/saved";
    const std::string shared = m_folder.file("shared");
    ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
    for (const Writer &writer : writers()) {
        for (const bool isPlantedByNobody : {true, false}) {
            SCOPED_TRACE(std::string(writer.m_pszName) + (isPlantedByNobody ? ", nobody's link" : ", one's own link"));
            testsupport::writeFile(victim, "victim's own");
            ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
            ASSERT_TRUE(testsupport::makeSharedFolder(shared));
            if (isPlantedByNobody) {
                ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "d", privateFolder));
            } else {
                ASSERT_EQ(0, ::symlink(privateFolder.c_str(), (shared + "/d").c_str()));
            }

            const HRESULT result = writer.m_write(*this, shared + "/d/saved");
            if (isPlantedByNobody) {
                EXPECT_NE(S_OK, result);
                EXPECT_EQ("victim's own", readFile(victim));
                EXPECT_EQ(S_IFREG | 0600, modeOf(victim));
                EXPECT_EQ(std::vector<std::string>{"saved"}, testsupport::CScratchFolder::namesIn(privateFolder));
            } else {
                EXPECT_EQ(S_OK, result) << m_root.lastMessage();
                EXPECT_NE("victim's own", readFile(victim));
            }
            EXPECT_EQ(std::vector<std::string>{"d"}, testsupport::CScratchFolder::namesIn(shared));
            testsupport::removeSharedFolder(shared, "d");
            for (const std::string &name : testsupport::CScratchFolder::namesIn(privateFolder)) {
                std::remove((privateFolder + "/" + name).c_str());
            }
        }
    }
    ::rmdir(privateFolder.c_str());
}

TEST_F(FileWritersTest, AFileTheCallerMayNotWriteIsRefusedAndKept)
{
    for (const Writer &writer : writers()) {
        SCOPED_TRACE(writer.m_pszName);
        const std::string path = m_folder.file("kept");
        testsupport::writeFile(path, "old");
        ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
        HRESULT result = S_OK;
        {
            WithoutOverride user;
            if (!user.isDropped()) {
                GTEST_SKIP() << "the override of file modes can not be dropped";
            }
            result = writer.m_write(*this, path);
        }
        EXPECT_NE(S_OK, result);
        EXPECT_EQ("old", readFile(path));
        EXPECT_EQ(S_IFREG | 0444, modeOf(path));
        EXPECT_EQ(std::vector<std::string>{"kept"}, m_folder.names());
        std::remove(path.c_str());
    }
}

// A new file's mode is the umask's; a replaced file keeps its own.
TEST_F(FileWritersTest, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsMode)
{
    for (const Writer &writer : writers()) {
        SCOPED_TRACE(writer.m_pszName);
        const std::string fresh = m_folder.file("fresh");
        const std::string replaced = m_folder.file("replaced");
        testsupport::writeFile(replaced, "old");
        ASSERT_EQ(0, ::chmod(replaced.c_str(), 0604));
        {
            Umask mask(022);
            EXPECT_EQ(S_OK, writer.m_write(*this, fresh)) << m_root.lastMessage();
            EXPECT_EQ(S_OK, writer.m_write(*this, replaced)) << m_root.lastMessage();
        }
        EXPECT_EQ(S_IFREG | 0644, modeOf(fresh));
        EXPECT_EQ(S_IFREG | 0604, modeOf(replaced));
        EXPECT_NE("old", readFile(replaced));
        std::remove(fresh.c_str());
        std::remove(replaced.c_str());
    }
}

// The simulated IDE's rows of the makers' table (tests/fixtures/filedoors/
// makers.txt): every writer has one, and every row a writer.
std::vector<std::string> makerRows()
{
    std::ifstream in(VELM_SOURCE_DIR "/tests/fixtures/filedoors/makers.txt");
    const std::string door = "simulated IDE | ";
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, door.size(), door) == 0) {
            rows.push_back(line.substr(door.size()));
        }
    }
    return rows;
}

TEST_F(FileWritersTest, EveryWriterHasARowOfTheMakersTable)
{
    std::vector<std::string> names;
    for (const Writer &writer : writers()) {
        names.push_back(writer.m_pszName);
    }
    EXPECT_EQ(names, makerRows());
}

// A folder whose default ACL lets another user write hands that ACL on to
// what is made there, and the kernel then ignores the umask: what a writer
// makes lets that user write nothing, as the mode it asks for gives group
// and others no write, which caps the mask. Under a umask that takes
// nothing too.
TEST_F(FileWritersTest, WhatAWriterMakesUnderADefaultAclNoOtherUserMayWrite)
{
    const std::string folder = m_folder.file("shared");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0755));
    const int error = testsupport::setDefaultAcl(folder, "user:65534:rwx");
    if (error == ENOTSUP) {
        ::rmdir(folder.c_str());
        GTEST_SKIP() << "the file system keeps no ACLs";
    }
    ASSERT_EQ(0, error);
    for (const std::string &row : makerRows()) {
        SCOPED_TRACE(row);
        const auto writer = std::find_if(writers().begin(), writers().end(),
                                         [&](const Writer &each) { return row == each.m_pszName; });
        ASSERT_NE(writers().end(), writer);
        {
            Umask nothingTaken(0);
            EXPECT_EQ(S_OK, writer->m_write(*this, folder + "/made")) << m_root.lastMessage();
        }
        std::vector<std::string> made;
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            made.push_back(entry.path().string());
        }
        EXPECT_FALSE(made.empty());
        for (const std::string &name : made) {
            const int fd = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            struct stat status;
            ASSERT_TRUE(fd >= 0 && ::fstat(fd, &status) == 0) << name;
            const velm::platform::SOtherWriter other = velm::platform::otherWriterOf(fd, status);
            ::close(fd);
            EXPECT_EQ(0u, status.st_mode & 022) << name;
            EXPECT_EQ(velm::platform::EOtherWriter::E_NONE, other.kind) << name;
            std::remove(name.c_str());
        }
    }
    ::rmdir(folder.c_str());
}

// None of the IDE's files is meant for a device: a null one and a full one
// are both refused and stay devices.
TEST_F(FileWritersTest, ADeviceIsRefusedAndStaysADevice)
{
    if (!makeDevice("null", 3) || !makeDevice("full", 7)) {
        GTEST_SKIP() << "this process may not make device nodes";
    }
    for (const Writer &writer : writers()) {
        SCOPED_TRACE(writer.m_pszName);
        EXPECT_NE(S_OK, writer.m_write(*this, m_folder.file("null")));
        EXPECT_NE(S_OK, writer.m_write(*this, m_folder.file("full")));
        EXPECT_TRUE(S_ISCHR(modeOf(m_folder.file("null"))));
        EXPECT_TRUE(S_ISCHR(modeOf(m_folder.file("full"))));
        EXPECT_EQ((std::vector<std::string>{"full", "null"}), sortedNames(m_folder));
    }
}

// A FIFO is refused without waiting for its reader, whoever made it: one's
// own, and (as root) one that another user planted in a shared folder, which
// would hand the text to that user.
TEST_F(FileWritersTest, AFifoIsRefusedWithoutWaitingForAReader)
{
    const std::string own = m_folder.file("fifo");
    const std::string shared = m_folder.file("shared");
    const std::string planted = shared + "/saved";
    ASSERT_EQ(0, ::mkfifo(own.c_str(), 0600));
    const bool canPlant = testsupport::canActAsAnotherUser();
    for (const Writer &writer : writers()) {
        SCOPED_TRACE(writer.m_pszName);
        {
            testsupport::FifoGuard guard(own, FIFO_WAIT);
            EXPECT_NE(S_OK, writer.m_write(*this, own));
            EXPECT_FALSE(guard.done()) << "the writer waited for a reader";
        }
        EXPECT_TRUE(S_ISFIFO(modeOf(own)));
        if (!canPlant) {
            continue;
        }
        ASSERT_TRUE(testsupport::makeSharedFolder(shared));
        ASSERT_TRUE(testsupport::plantFifoAsNobody(shared, "saved"));
        {
            testsupport::FifoGuard guard(planted, FIFO_WAIT);
            EXPECT_NE(S_OK, writer.m_write(*this, planted));
            EXPECT_FALSE(guard.done()) << "the writer waited for a reader";
        }
        EXPECT_TRUE(S_ISFIFO(modeOf(planted)));
        EXPECT_EQ(std::vector<std::string>{"saved"}, testsupport::CScratchFolder::namesIn(shared));
        testsupport::removeSharedFolder(shared, "saved");
    }
    EXPECT_EQ(std::vector<std::string>{"fifo"}, sortedNames(m_folder));
}

// A write that the disk cuts short (here the file size limit, a few bytes
// past the old file and below the shortest text of any writer) fails, and
// the file holds what it held before.
TEST_F(FileWritersTest, AShortWriteFailsAndLeavesTheFileAsItWas)
{
    const std::string path = m_folder.file("kept");
    for (const Writer &writer : writers()) {
        SCOPED_TRACE(writer.m_pszName);
        testsupport::writeFile(path, "old");
        HRESULT result = S_OK;
        {
            FileSizeLimit limit(7);
            ASSERT_TRUE(limit.isSet());
            result = writer.m_write(*this, path);
        }
        EXPECT_NE(S_OK, result);
        EXPECT_EQ("old", readFile(path));
        EXPECT_EQ(std::vector<std::string>{"kept"}, sortedNames(m_folder));
        // The IDE's message names the file and the system's reason; the code
        // cache's interface answers with its code alone.
        if (std::string(writer.m_pszSite).rfind("codecache", 0) != 0) {
            const std::string message = m_root.lastMessage();
            EXPECT_NE(std::string::npos, message.find(path)) << message;
            EXPECT_NE(std::string::npos, message.find(std::string(": ") + std::strerror(EFBIG))) << message;
        }
    }
}

// The export and its binary time line are a pair: an export that fails to
// write either of them leaves the previous pair as it was.
TEST_F(FileWritersTest, AFailedProfilerExportKeepsThePreviousExportAndItsTimeLine)
{
    const std::string xml = m_folder.file("p.xml");
    for (const char *binary : {"1", "0"}) {
        SCOPED_TRACE(std::string("binary time line ") + binary);
        setOption("ProfilerExport.Export.SaveTimeline", binary);
        setOption("ProfilerExport.Export.XML.TimelineBinary", binary);
        testsupport::writeFile(xml, "the previous export");
        testsupport::writeFile(xml + ".BIN", "its time line");
        HRESULT result = S_OK;
        {
            // Room for the empty time line of this recording, not for the XML.
            FileSizeLimit limit(16);
            ASSERT_TRUE(limit.isSet());
            result = exportProfile(xml);
        }
        EXPECT_EQ(DUVALINK_E_ERROR, result);
        EXPECT_EQ("Can not write the file: " + xml + ": " + std::strerror(EFBIG), m_root.lastMessage());
        EXPECT_EQ("the previous export", readFile(xml));
        EXPECT_EQ("its time line", readFile(xml + ".BIN"));
        EXPECT_EQ((std::vector<std::string>{"p.xml", "p.xml.BIN"}), sortedNames(m_folder));
    }
}

}  // namespace
}  // namespace filewriters
}  // namespace test
}  // namespace velm
