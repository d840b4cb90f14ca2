// What the system makes is its user's own: every file and folder that its
// makers make in a folder whose default ACL lets another user write gives
// that user no write (the rows of tests/fixtures/filedoors/makers.txt), and
// nothing of the system or the simulated IDE makes a file, a folder or a
// shared-memory object but through the one door (platform/ownfiles.h),
// which asks for modes without write for group and others: a scan of the
// sources fails on a create anywhere else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../sim/sourcescan.h"
#include "../support/accessacl.h"
#include "../support/scratchfolder.h"
#include "../support/simcontrol.h"
#include "controllers/cremotefilecontroller.h"
#include "core/cfilewriter.h"
#include "core/clogger.h"
#include "core/connectionmgr.h"
#include "core/cpath.h"
#include "platform/otherwriters.h"
#include "platform/ownfiles.h"
#include "results/csourcecodefile.h"
#include "results/ctestbench.h"
#include "results/ctestreportcontainer.h"
#include "testspec/ctestreportconfig.h"
#include "testspec/ctestspecification.h"
#include "yaml/cfilestream.h"

namespace velm {
namespace filemakers {
namespace {

namespace fs = std::filesystem;
namespace scan = test::sourcescan;

// One row per line, written as door, " | ", maker. Lines that are empty, start with # or hold no "
// | " are passed over by makerRows().
const char MAKERS_TABLE[] = VELM_SOURCE_DIR "/tests/fixtures/filedoors/makers.txt";
const char DOOR[] = "system";
// The user whom the folder's default ACL lets write.
const char OTHER_WRITER_ACL[] = "user:65534:rwx";

// The makers of the table for one door, in its order.
std::vector<std::string> makerRows(const std::string &door)
{
    // A table that can not be opened raises nothing here: the loop never runs and the result is
    // empty, so callers have to check for rows.
    std::ifstream in(MAKERS_TABLE);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        // Only the first bar splits the row: "system | a recording's log" has bar at 6, so the
        // door is characters 0 to 5 and the maker starts at 9, past the three characters of the
        // separator. Both parts are taken exactly, so a trailing space would make another name.
        const size_t bar = line.find(" | ");
        if (line.empty() || line[0] == '#' || bar == std::string::npos)
            continue;
        if (line.substr(0, bar) == door)
            rows.push_back(line.substr(bar + 3));
    }
    return rows;
}

// The umask of the process while it lives.
class CUmask {
public:
    // umask() returns the mask it replaces, so one call both sets the new one and keeps the old
    // for the destructor. The mask belongs to the whole process, so files made by other threads
    // are affected too.
    explicit CUmask(mode_t mask) : m_before(::umask(mask)) {}
    ~CUmask() { ::umask(m_before); }
    // A copy would put the old mask back a second time, possibly over one set since.
    CUmask(const CUmask &) = delete;
    CUmask &operator=(const CUmask &) = delete;

private:
    mode_t m_before;
};

// A connection to a simulated IDE whose host folder is folder.
class CHost {
public:
    explicit CHost(const std::string &folder)
    {
        // The instance comes first because its process id is the key for both the host folder and
        // the connection. The host folder is set before connect().
        const test::SimControl::InstanceIds ide = m_sim.createInstance((m_scratch.path() + "/ws.xjrf").c_str(), "ide1");
        m_sim.setHostFolder(ide.processId, folder);
        m_connection = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_connection->connect(ide.processId);
    }
    const ConnectionMgrSPtr &connection() const { return m_connection; }

private:
    // Members are destroyed in reverse order: this object lets go of the connection first, then
    // the simulator, and last the scratch folder that the instance's project path lies in.
    testsupport::CScratchFolder m_scratch;
    test::SimControl m_sim;
    ConnectionMgrSPtr m_connection;
};

// Each maker makes its things in the folder given.
const std::map<std::string, std::function<void(const std::string &)>> &makers()
{
    // The keys have to match the maker texts of the table letter for letter, since the tests look
    // them up by that text. A maker returns nothing: one that fails silently shows up as an empty
    // folder in the test that runs it.
    static const std::map<std::string, std::function<void(const std::string &)>> all = {
        {"a new file of the writing door",
         [](const std::string &folder) {
             CFileWriter file(folder + "/made.txt", "Can not write: ", CFileWriter::E_NEW);
             file.stream() << "made";
             EXPECT_TRUE(file.commit());
         }},
        {"folders for a report", [](const std::string &folder) { CPath::createDir(folder + "/a/b"); }},
        {"a test bench saved", [](const std::string &folder) { CTestBench().save(folder + "/bench.yaml"); }},
        {"a test specification saved",
         [](const std::string &folder) { CTestSpecification().save(folder + "/spec.yaml"); }},
        {"a document written to a stream",
         [](const std::string &folder) {
             CFileStream stream(folder + "/stream.yaml");
             stream.write("text: 1\n");
             stream.close();
         }},
        {"a recording's log", [](const std::string &folder) { CLogger(folder + "/log.py", CLogger::PYTHON); }},
        {"a source file saved with its tests",
         [](const std::string &folder) {
             // The original is written with a plain ofstream, which does not go through the door.
             // It therefore gets a scratch folder of its own, so that only what saveAs() makes
             // lies in the folder that is looked at.
             testsupport::CScratchFolder source;
             const std::string original = source.path() + "/a.c";
             std::ofstream(original) << "int a;\n/*# - id: a */\n";
             CSourceCodeFile file;
             CTestBenchSPtr bench = file.load(original);
             file.saveAs(folder + "/saved.c", bench, true);
         }},
        {"a report with its folder",
         [](const std::string &folder) {
             CTestReportConfigSPtr config = std::make_shared<CTestReportConfig>();
             config->setYspecFileName(folder + "/tests.yaml");
             config->setOutputFormat(CTestReportConfig::FMT_YAML);
             // The report's name is relative, and the specification's name above is the only path
             // here that holds the given folder. A report placed anywhere else would leave that
             // folder empty and fail the test.
             config->setFileName("out/report.yaml");
             CTestBench::saveTestResults(std::make_shared<CTestReportContainer>(), config);
         }},
        {"a remote file read to the host",
         [](const std::string &folder) {
             // Two folders are in play: this one plays the host's side and holds the file to be
             // read, while the copy goes to the folder under test.
             testsupport::CScratchFolder host;
             std::ofstream(host.path() + "/there.txt") << "on the host";
             CHost ide(host.path());
             CRemoteFileController(ide.connection()).readFromRemote("there.txt", folder + "/copy.txt");
         }},
    };
    return all;
}

// Everything below folder, relative to it.
std::vector<std::string> madeBelow(const std::string &folder)
{
    std::vector<std::string> made;
    // The walk lists folders as well as files, so for "a/b" both "a" and "a/b" are checked.
    // Symbolic links to folders are listed but not entered.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        made.push_back(fs::relative(entry.path(), folder).generic_string());
    return made;
}

// Why someone other than its owner may write path: empty when nobody may.
std::string otherWriterOf(const std::string &path)
{
    // O_PATH needs no read permission on the file and does not really open it, and with O_NOFOLLOW
    // a symbolic link is itself looked at, not its target.
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    // A failure gives a text, not the empty string, so that a file which could not be checked
    // never counts as one nobody else may write.
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return "can not be looked at";
    }
    // The ACL is asked for through the descriptor, so this has to come before the close.
    const platform::SOtherWriter writer = platform::otherWriterOf(fd, info);
    ::close(fd);
    // The mode is reported ahead of the ACL. The number in the text is decimal: a mode of 0664
    // reads "mode 436".
    if ((info.st_mode & platform::NOT_OTHERS_WRITE) != 0)
        return "mode " + std::to_string(info.st_mode & 0777);
    if (writer.kind != platform::EOtherWriter::E_NONE)
        return "its ACL (" + std::to_string(static_cast<int>(writer.kind)) + ")";
    return std::string();
}

TEST(FileMakersTest, EveryMakerOfTheSystemHasARowAndEveryRowAMaker)
{
    const std::vector<std::string> rows = makerRows(DOOR);
    // Without this, an unreadable table would go unnoticed by the next test, whose loop would run
    // no times and pass.
    ASSERT_FALSE(rows.empty());
    std::set<std::string> named;
    for (const auto &maker : makers())
        named.insert(maker.first);
    // Comparing whole sets fails in both directions, for a row without a maker and for a maker
    // without a row. A row written twice counts once.
    EXPECT_EQ(named, std::set<std::string>(rows.begin(), rows.end()));
}

TEST(FileMakersTest, WhatTheSystemMakesUnderADefaultAclNoOtherUserMayWrite)
{
    for (const std::string &row : makerRows(DOOR)) {
        SCOPED_TRACE(row);
        const auto maker = makers().find(row);
        // The assertion leaves the test before the end iterator could be used below.
        ASSERT_NE(makers().end(), maker);
        testsupport::CScratchFolder scratch;
        const std::string folder = scratch.path() + "/shared";
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
        // mkdir() has its mode cut by the umask of whoever runs the tests (with 077, 0755 becomes
        // 0700), so chmod() sets the exact mode.
        ASSERT_EQ(0, ::chmod(folder.c_str(), 0755));
        const int error = testsupport::setDefaultAcl(folder, OTHER_WRITER_ACL);
        // This ends the whole test, not just the row, and it counts as passed.
        if (error == ENOTSUP) {
            std::printf("skipped where the file system keeps no ACLs: %s\n", row.c_str());
            fs::remove_all(folder);
            return;
        }
        ASSERT_EQ(0, error);
        {
            // With no umask, no write bit that a maker asks for is taken away by the surroundings,
            // so the result shows the maker's own modes. The block puts the old mask back before
            // the checks.
            CUmask nothingTaken(0);
            maker->second(folder);
        }
        const std::vector<std::string> made = madeBelow(folder);
        // A maker that made nothing would otherwise pass, as there would be nothing to check.
        EXPECT_FALSE(made.empty());
        for (const std::string &name : made)
            EXPECT_EQ("", otherWriterOf(folder + "/" + name)) << name;
        fs::remove_all(folder);
    }
}

// Where a create may stand: the door itself.
const char DOOR_FILE[] = "src/platform/ownfiles.h";

// The functions that make what they name whatever their arguments; an open
// makes a file only with one of the flags below.
const std::set<std::string> ALWAYS_MAKING = {"creat",    "mkdir",     "mkdirat", "mkfifo",  "mkfifoat",
                                             "mknod",    "mknodat",   "mkstemp", "mkostemp", "mkstemps",
                                             "mkostemps", "mkdtemp",  "tmpfile", "tmpfile64", "creat64"};
// Flags that make a file whatever call they are handed to (a shared-memory
// object's, a semaphore's).
const std::set<std::string> MAKING_FLAGS = {"O_CREAT", "O_TMPFILE"};

// Every create in one source's code (comments and literals blanked out):
// "name at line n".
std::vector<std::string> creates(const std::string &code)
{
    const std::vector<scan::Token> all = scan::tokens(code);
    std::vector<std::string> found;
    for (size_t i = 0; i < all.size(); ++i) {
        const scan::Token &token = all[i];
        if (!token.m_isName)
            continue;
        const auto line = [&] { return std::to_string(scan::lineOf(code, token.m_offset)); };
        // A flag counts wherever it stands, also outside a call, as in "const int flags = O_RDWR |
        // O_CREAT". That is why this comes before the tests for a call.
        if (MAKING_FLAGS.count(token.m_strText) != 0) {
            found.push_back(token.m_strText + " at line " + line());
            continue;
        }
        const bool isCall = i + 1 < all.size() && all[i + 1].m_strText == "(";
        const std::string before = i > 0 ? all[i - 1].m_strText : std::string();
        // Two names in a row mean a declaration, as in "int mkdir(", unless the first is a word
        // that can stand before an expression. After "::" or "=" the name is still taken for a
        // call.
        const bool isDeclared = i > 0 && all[i - 1].m_isName && !scan::isExpressionWord(before);
        // A member function may share its name with a system call, so names after "." or "->" are
        // left out.
        if (!isCall || before == "." || before == "->" || isDeclared)
            continue;
        if (ALWAYS_MAKING.count(token.m_strText) != 0)
            found.push_back(token.m_strText + " at line " + line());
    }
    return found;
}

TEST(FileMakersTest, TheScanFindsEveryCreateAndNoLookAlike)
{
    // The cases with an empty list matter as much as the others: they fix what the scan has to
    // leave alone. Names are compared as whole tokens, so "mkdirs" and "O_CREATED" are not found.
    const struct {
        const char *m_pszName;
        const char *m_pszCode;
        std::vector<std::string> m_found;
    } cases[] = {
        {"open with O_CREAT", "int f = ::open(name, O_WRONLY | O_CREAT, 0666);", {"O_CREAT at line 1"}},
        {"O_CREAT in a variable", "const int flags = O_RDWR |\n    O_CREAT;", {"O_CREAT at line 2"}},
        {"an unnamed file", "int f = openat(folder, \".\", O_TMPFILE | O_RDWR, 0600);", {"O_TMPFILE at line 1"}},
        {"a folder", "::mkdirat(m_folder, part.c_str(), 0777);", {"mkdirat at line 1"}},
        {"a folder by name", "if (mkdir(name, 0700) != 0) {}", {"mkdir at line 1"}},
        {"creat", "int f = creat(name, 0600);", {"creat at line 1"}},
        {"a FIFO", "::mkfifo(name, 0600);", {"mkfifo at line 1"}},
        {"a temporary", "int f = mkstemp(pattern);", {"mkstemp at line 1"}},
        {"a temporary folder", "char *made = mkdtemp(&pattern[0]);", {"mkdtemp at line 1"}},
        {"a shared-memory object", "int f = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);", {"O_CREAT at line 1"}},
        {"a shared-memory object that is there", "int f = shm_open(name, O_RDWR | O_CLOEXEC, 0);", {}},
        {"open without a mode", "int f = ::open(name, O_RDONLY | O_CLOEXEC);", {}},
        {"openat without a mode", "return ::openat(m_folder, entry.c_str(), flags | O_NOFOLLOW);", {}},
        {"a member's open with a mode", "target.open(flags, 0666); name->open(a, b, c);", {}},
        {"a declaration", "int open(int flags, mode_t mode, int other) const;", {}},
        {"the door's calls", "platform::createFileAt(folder, name, O_RDWR, platform::EMadeFor::E_OWNER);", {}},
        {"names in comments and texts", "// O_CREAT, mkdir(x)\nconst char *t = \"::open(a, O_CREAT, 0666)\";", {}},
        {"a name inside a longer one", "mkdirs(a); makeFolderAt(b, c, d); O_CREATED;", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // The code is stripped first because creates() knows nothing of comments or literals. The
        // case with its flag on the second line shows that line numbers survive this.
        EXPECT_EQ(c.m_found, creates(scan::stripped(c.m_pszCode)));
    }
}

TEST(FileMakersTest, NothingOfTheSystemOrTheSimulatorMakesAFileAroundTheDoor)
{
    bool hasDoor = false;
    for (const char *tree : {"src", "duvalink"}) {
        const std::vector<scan::SourceFile> sources = scan::sourcesBelow(std::string(VELM_SOURCE_DIR "/") + tree);
        // A wrong path would give no sources, and the scan would then pass without having read
        // anything.
        ASSERT_FALSE(sources.empty()) << tree;
        for (const scan::SourceFile &source : sources) {
            const std::string path = std::string(tree) + "/" + source.m_strPath;
            if (path == DOOR_FILE) {
                hasDoor = true;
                // The door has to contain a create. This also shows that the scan finds one in a
                // real source, not only in the samples above.
                EXPECT_FALSE(creates(source.m_strCode).empty());
                continue;
            }
            SCOPED_TRACE(path);
            // Comparing with an empty list makes a failure print each name found and its line.
            EXPECT_EQ(std::vector<std::string>(), creates(source.m_strCode));
        }
    }
    // If the door's file were moved or renamed, the exemption would match nothing, and this says
    // so.
    EXPECT_TRUE(hasDoor);
}

}  // namespace
}  // namespace filemakers
}  // namespace velm
