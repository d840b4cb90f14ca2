// The simulator's two doors to files, each over every shape a name can have:
// the writing door (replacing and appending) and the reading door. Every
// reader and writer of the simulated IDE goes through them (see
// filereaders_test.cpp, filewriters_test.cpp and filedoors_scan_test.cpp).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/bannedsyscall.h"
#include "../support/exchanger.h"
#include "../support/fifoguard.h"
#include "../support/otheruser.h"
#include "../support/redirectedoutput.h"
#include "../support/scratchfolder.h"
#include "files/filereader.h"
#include "pendinginterrupt.h"
#include "files/replacedfile.h"
#include "interrupt.h"

namespace velm {
namespace test {
namespace filedoors {
namespace {

using duvasim::FileSync;
using duvasim::ReadFault;
using duvasim::ReadResult;
using duvasim::ReplacedFile;
using testsupport::CScratchFolder;
using testsupport::FifoGuard;
using testsupport::readFile;
using testsupport::writeFile;

mode_t modeOf(const std::string &path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

uid_t ownerOf(const std::string &path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : 0;
}

std::vector<std::string> sortedNames(const std::string &folder)
{
    std::vector<std::string> names = CScratchFolder::namesIn(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// A file of the given size that takes no space.
void writeSparse(const std::string &path, uint64_t size)
{
    writeFile(path, "");
    ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(size)));
}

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
        m_isSet = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        rlimit limited = m_before;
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

// ---- the writing door -----------------------------------------------------------------

// The writing door replaces or appends; both treat an existing name alike.
struct WriteMode {
    const char *m_pszName;
    std::function<bool(const std::string &path, const std::string &text)> m_write;
    // What the target holds after "new" was written over or after "old".
    const char *m_pszWritten;
};

const WriteMode WRITE_MODES[] = {
    {"replacing", [](const std::string &path, const std::string &text) { return duvasim::replaceFile(path, text); },
     "new"},
    {"appending", [](const std::string &path, const std::string &text) { return duvasim::appendFile(path, text); },
     "oldnew"},
};

class WritingDoorTest : public ::testing::Test {
protected:
    std::string file(const std::string &name) const { return m_folder.file(name); }

    CScratchFolder m_folder{"velm_doors_"};
};

// A name of the caller's own: a regular file is written, a link leads to the
// file it names; a folder, a FIFO, a device and a name with a NUL are
// refused, each left as it was, and the door never waits for a FIFO's
// reader.
TEST_F(WritingDoorTest, OnlyARegularFileIsWrittenAndEveryOtherShapeIsRefusedAsItIs)
{
    struct Shape {
        const char *m_pszName;
        std::function<std::string()> m_make;  // the name to write
        int m_error;  // 0: written
    };
    const Shape shapes[] = {
        {"a regular file", [this] {
             writeFile(file("plain"), "old");
             return file("plain");
         }, 0},
        {"a link to a regular file", [this] {
             writeFile(file("plain"), "old");
             EXPECT_EQ(0, ::symlink("plain", file("link").c_str()));
             return file("link");
         }, 0},
        {"a folder", [this] {
             EXPECT_EQ(0, ::mkdir(file("folder").c_str(), 0700));
             return file("folder");
         }, EISDIR},
        {"a FIFO without a reader", [this] {
             EXPECT_EQ(0, ::mkfifo(file("fifo").c_str(), 0600));
             return file("fifo");
         }, EINVAL},
        {"a link to a device", [this] {
             EXPECT_EQ(0, ::symlink("/dev/null", file("null").c_str()));
             return file("null");
         }, EINVAL},
        {"a name that holds a NUL", [this] {
             writeFile(file("victim.txt"), "old");
             return file("victim.txt") + std::string(1, '\0') + ".other";
         }, EINVAL},
    };
    for (const WriteMode &mode : WRITE_MODES) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(std::string(mode.m_pszName) + ", " + shape.m_pszName);
            const std::string path = shape.m_make();
            // What the system would take for the name: up to a NUL.
            const std::string systemName = path.c_str();
            const std::vector<std::string> before = sortedNames(m_folder.path());
            const mode_t modeBefore = modeOf(systemName);
            const std::string textBefore = S_ISREG(modeBefore) ? readFile(systemName) : std::string();
            FifoGuard guard(file("fifo"));
            errno = 0;
            const bool isWritten = mode.m_write(path, "new");
            const int error = errno;
            EXPECT_FALSE(guard.done()) << "the write waited for the FIFO's reader";
            EXPECT_EQ(shape.m_error == 0, isWritten);
            EXPECT_EQ(shape.m_error, isWritten ? 0 : error);
            EXPECT_EQ(before, sortedNames(m_folder.path()));
            EXPECT_EQ(modeBefore, modeOf(systemName));
            EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
            if (shape.m_error == 0) {
                EXPECT_EQ(mode.m_pszWritten, readFile(file("plain")));
            } else if (S_ISREG(modeBefore)) {
                EXPECT_EQ(textBefore, readFile(systemName));
            }
            for (const std::string &name : before) {
                ::unlink(file(name).c_str());
                ::rmdir(file(name).c_str());
            }
        }
    }
}

// A name that leads to a file that the process holds open (/dev/stdout
// when standard output goes to a log) is written through that open file,
// where its writes stand, whether the shell cut the log ("> log") or writes
// at its end (">> log"): what the process wrote before and after stays, in
// order, and the log is never replaced.
TEST_F(WritingDoorTest, ANameThatLeadsToAFileOfTheProcessIsWrittenThroughIt)
{
    struct Name {
        const char *m_pszName;
        int m_descriptor;
    };
    const Name names[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/9", 9}};
    for (const WriteMode &mode : WRITE_MODES) {
        for (const Name &name : names) {
            for (bool isAppended : {false, true}) {
                SCOPED_TRACE(std::string(mode.m_pszName) + " " + name.m_pszName + (isAppended ? ", >> log" : ", > log"));
                const std::string log = file("ci.log");
                writeFile(log, "an earlier run\n");
                const int result = testsupport::runWithRedirectedDescriptor(
                    log, name.m_descriptor, isAppended, [&] { return mode.m_write(name.m_pszName, "new\n") ? 0 : 1; });
                EXPECT_EQ(0, result);
                EXPECT_EQ((isAppended ? "an earlier run\n" : "") + std::string(testsupport::EARLIER_LINE) + "new\n" +
                              testsupport::LATER_LINE,
                          readFile(log));
                EXPECT_EQ(std::vector<std::string>{"ci.log"}, sortedNames(m_folder.path()));
                ::unlink(log.c_str());
            }
        }
    }
}

// A name through the descriptor of a folder that the process holds
// (/proc/self/fd/N/..., as a script names the folder it holds for the
// IDE's workspace) reaches that very folder, as the kernel follows such a
// link, never by its text (the folder's path at that instant): while
// another process exchanges the folder's name with another folder's again
// and again, every write and read goes into the folder held.
TEST_F(WritingDoorTest, ANameThroughAHeldFoldersDescriptorReachesThatFolderWhateverHasItsName)
{
    const std::string mine = file("mine");
    const std::string other = file("other");
    ASSERT_EQ(0, ::mkdir(mine.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(other.c_str(), 0700));
    const int held = ::open(mine.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string through = "/proc/self/fd/" + std::to_string(held);
    testsupport::CExchanger exchanger(m_folder.path(), mine, other, testsupport::CExchanger::AS_THIS_USER);
    const int writes = 300;
    for (const WriteMode &mode : WRITE_MODES) {
        for (int number = 0; number < writes; ++number) {
            const std::string name = through + "/" + mode.m_pszName + std::to_string(number);
            EXPECT_TRUE(mode.m_write(name, "new")) << name << ": " << std::strerror(errno);
            std::string text;
            EXPECT_TRUE(duvasim::readFile(name, 1024, text).ok() && text == "new") << name;
        }
    }
    EXPECT_TRUE(exchanger.stop());
    struct stat heldStatus;
    struct stat mineStatus;
    ASSERT_EQ(0, ::fstat(held, &heldStatus));
    ASSERT_EQ(0, ::stat(mine.c_str(), &mineStatus));
    ::close(held);
    const bool isMine = heldStatus.st_ino == mineStatus.st_ino;
    EXPECT_EQ(2u * writes, CScratchFolder::namesIn(isMine ? mine : other).size());
    EXPECT_EQ(std::vector<std::string>{}, CScratchFolder::namesIn(isMine ? other : mine));
    for (const std::string &folder : {mine, other}) {
        for (const std::string &name : CScratchFolder::namesIn(folder))
            ::unlink((folder + "/" + name).c_str());
        ::rmdir(folder.c_str());
    }
}

// A FIFO that someone reads is refused as well: none of the IDE's files is
// written into a pipe, whoever is at its other end.
TEST_F(WritingDoorTest, AFifoWithAReaderGetsNothing)
{
    const std::string fifo = file("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_LE(0, reader);
    for (const WriteMode &mode : WRITE_MODES) {
        SCOPED_TRACE(mode.m_pszName);
        errno = 0;
        EXPECT_FALSE(mode.m_write(fifo, "new"));
        EXPECT_EQ(EINVAL, errno);
        char got[16];
        EXPECT_GE(0, ::read(reader, got, sizeof(got)));
    }
    ::close(reader);
    EXPECT_EQ(std::vector<std::string>{"fifo"}, sortedNames(m_folder.path()));
}

// In a sticky folder that everyone may write, a name that another user
// planted is neither followed nor written, as the kernel protects such a
// folder: not a link to root's private file, not a FIFO (which would hand
// the text to that user or wait for ever), not a regular file. One's own
// names there are written.
TEST_F(WritingDoorTest, ANameThatAnotherUserPlantedInASharedFolderIsRefused)
{
    if (!testsupport::canActAsAnotherUser()) {
        GTEST_SKIP() << "only root can plant names as another user";
    }
    const std::string privateFolder = file("private");
    const std::string victim = privateFolder + "/victim";
    const std::string shared = file("shared");
    const std::string saved = shared + "/saved";
    ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
    struct Shape {
        const char *m_pszName;
        std::function<bool()> m_plant;
        bool m_isRefused;
    };
    const Shape shapes[] = {
        {"nobody's link to a private file",
         [&] { return testsupport::plantLinkAsNobody(shared, "saved", "../private/victim"); }, true},
        {"nobody's link to a missing name",
         [&] { return testsupport::plantLinkAsNobody(shared, "saved", "../private/new"); }, true},
        {"nobody's FIFO", [&] { return testsupport::plantFifoAsNobody(shared, "saved"); }, true},
        {"nobody's regular file", [&] { return testsupport::plantFileAsNobody(shared, "saved", "nobody's"); }, true},
        {"one's own link", [&] { return ::symlink("../private/victim", saved.c_str()) == 0; }, false},
        {"one's own file", [&] {
             writeFile(saved, "old");
             return true;
         }, false},
    };
    for (const WriteMode &mode : WRITE_MODES) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(std::string(mode.m_pszName) + ", " + shape.m_pszName);
            writeFile(victim, "old");
            ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
            ASSERT_TRUE(testsupport::makeSharedFolder(shared));
            ASSERT_TRUE(shape.m_plant());
            const mode_t plantedMode = modeOf(saved);
            const std::string plantedText = S_ISREG(plantedMode) ? readFile(saved) : std::string();
            FifoGuard guard(saved);
            errno = 0;
            const bool isWritten = mode.m_write(saved, "new");
            const int error = errno;
            EXPECT_FALSE(guard.done()) << "the write waited for the FIFO's reader";
            EXPECT_EQ(!shape.m_isRefused, isWritten);
            if (shape.m_isRefused) {
                EXPECT_EQ(EACCES, error);
                EXPECT_EQ("old", readFile(victim));
                EXPECT_EQ(std::vector<std::string>{"victim"}, sortedNames(privateFolder));
                EXPECT_EQ(plantedMode, modeOf(saved));
                EXPECT_EQ(testsupport::NOBODY_ID, ownerOf(saved));
                EXPECT_EQ(plantedText, S_ISREG(plantedMode) ? readFile(saved) : std::string());
            } else {
                EXPECT_EQ(mode.m_pszWritten, readFile(saved));
            }
            EXPECT_EQ(std::vector<std::string>{"saved"}, sortedNames(shared));
            testsupport::removeSharedFolder(shared, "saved");
            ::unlink(victim.c_str());
            ::unlink((privateFolder + "/new").c_str());
        }
    }
    ::rmdir(privateFolder.c_str());
}

// A link that another user planted is not followed for a write, in the
// folder part of a name or at its end: in a sticky folder that everyone may
// write, as the kernel's rule says whatever protected_symlinks holds, and in
// a folder of that user's own or one that everyone may write without the
// sticky bit, where the kernel would follow it: neither to an existing file
// behind it nor to a new one. One's own link there is followed.
TEST_F(WritingDoorTest, ALinkThatAnotherUserPlantedIsNotFollowedForAWrite)
{
    if (!testsupport::canActAsAnotherUser()) {
        GTEST_SKIP() << "only root can plant links as another user";
    }
    const std::string privateFolder = file("private");
    const std::string victim = privateFolder + "/victim";
    const std::string shared = file("shared");
    ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
    struct Folder {
        const char *m_pszName;
        std::function<bool()> m_make;
    };
    const Folder folders[] = {
        {"a sticky folder that everyone may write", [&] { return testsupport::makeSharedFolder(shared); }},
        {"a folder of nobody's own",
         [&] {
             return ::mkdir(shared.c_str(), 0755) == 0 &&
                    ::chown(shared.c_str(), testsupport::NOBODY_ID, testsupport::NOBODY_ID) == 0;
         }},
        {"a folder that everyone may write, not sticky",
         [&] { return ::mkdir(shared.c_str(), 0777) == 0 && ::chmod(shared.c_str(), 0777) == 0; }},
    };
    struct Shape {
        const char *m_pszName;
        const char *m_pszEntry;  // behind the link; empty: the link names the victim
        bool m_isPlantedByNobody;
    };
    const Shape shapes[] = {
        {"nobody's link to the folder of a file", "victim", true},
        {"nobody's link to the folder of a new file", "new", true},
        {"nobody's link to a file", "", true},
        {"one's own link to the folder of a file", "victim", false},
        {"one's own link to a file", "", false},
    };
    for (const Folder &folder : folders) {
        for (const WriteMode &mode : WRITE_MODES) {
            for (const Shape &shape : shapes) {
                SCOPED_TRACE(std::string(folder.m_pszName) + ", " + mode.m_pszName + ", " + shape.m_pszName);
                writeFile(victim, "old");
                ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
                ASSERT_TRUE(folder.m_make());
                const bool isToFile = shape.m_pszEntry[0] == '\0';
                const std::string linked = isToFile ? victim : privateFolder;
                if (shape.m_isPlantedByNobody) {
                    ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "d", linked));
                } else {
                    ASSERT_EQ(0, ::symlink(linked.c_str(), (shared + "/d").c_str()));
                }
                errno = 0;
                const std::string target = shared + "/d" + (isToFile ? "" : std::string("/") + shape.m_pszEntry);
                const bool isWritten = mode.m_write(target, "new");
                const int error = errno;
                EXPECT_EQ(!shape.m_isPlantedByNobody, isWritten);
                if (shape.m_isPlantedByNobody) {
                    EXPECT_EQ(EACCES, error);
                    EXPECT_EQ("old", readFile(victim));
                    EXPECT_EQ(S_IFREG | 0600, modeOf(victim));
                    EXPECT_EQ(std::vector<std::string>{"victim"}, sortedNames(privateFolder));
                } else {
                    EXPECT_EQ(mode.m_pszWritten, readFile(victim));
                }
                EXPECT_EQ(std::vector<std::string>{"d"}, sortedNames(shared));
                testsupport::removeSharedFolder(shared, "d");
                ::unlink(victim.c_str());
            }
        }
    }
    ::rmdir(privateFolder.c_str());
}

// Another user writes through a link of root's, as through the system's own
// links: root's links are followed for every writer.
TEST_F(WritingDoorTest, AnotherUserWritesThroughALinkOfRoots)
{
    if (!testsupport::canActAsAnotherUser()) {
        GTEST_SKIP() << "only root can write as another user";
    }
    // The other user passes through the test's folder, reads nothing.
    ASSERT_EQ(0, ::chmod(m_folder.path().c_str(), 0711));
    const std::string theirs = file("theirs");
    ASSERT_EQ(0, ::mkdir(theirs.c_str(), 0755));
    ASSERT_EQ(0, ::chown(theirs.c_str(), testsupport::NOBODY_ID, testsupport::NOBODY_ID));
    const std::string shared = file("shared");
    ASSERT_TRUE(testsupport::makeSharedFolder(shared));
    ASSERT_EQ(0, ::symlink(theirs.c_str(), (shared + "/d").c_str()));
    ASSERT_EQ(0, ::symlink((theirs + "/end").c_str(), (shared + "/e").c_str()));
    // The child makes "w" only once its writes are done.
    EXPECT_TRUE(testsupport::makeAsNobody(theirs, "w", [&shared](const char *done) {
        return duvasim::replaceFile(shared + "/d/new", "new") && duvasim::replaceFile(shared + "/e", "end") &&
               ::mkdir(done, 0700) == 0;
    }));
    EXPECT_EQ("new", readFile(theirs + "/new"));
    EXPECT_EQ("end", readFile(theirs + "/end"));
    ::unlink((shared + "/e").c_str());
    testsupport::removeSharedFolder(shared, "d");
    for (const char *name : {"new", "end"}) {
        ::unlink((theirs + "/" + name).c_str());
    }
    ::rmdir((theirs + "/w").c_str());
    ::rmdir(theirs.c_str());
}

// In a folder that another user may write (0777, not sticky), that user
// renames the written file away and puts a link to a private file under its
// name before it replaces the target: the mode went to the file written,
// through its descriptor, and the link is not moved over the target.
TEST_F(WritingDoorTest, AWrittenFileSwappedForALinkIsNotMovedIn)
{
    if (!testsupport::canActAsAnotherUser()) {
        GTEST_SKIP() << "only root can swap the file as another user";
    }
    const Umask mask(022);
    const std::string elsewhere = file("elsewhere");
    ASSERT_EQ(0, ::mkdir(elsewhere.c_str(), 0700));
    const std::string victim = elsewhere + "/victim";
    writeFile(victim, "victim's own");
    ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
    const std::string team = file("team");
    ASSERT_EQ(0, ::mkdir(team.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(team.c_str(), 0777));
    for (const bool isExisting : {true, false}) {
        SCOPED_TRACE(isExisting ? "over a file" : "a new file");
        const std::string target = team + "/saved";
        if (isExisting) {
            writeFile(target, "old");
            ASSERT_EQ(0, ::chmod(target.c_str(), 0644));
        }
        {
            ReplacedFile replaced(target);
            ASSERT_TRUE(replaced.write("new", FileSync::REGENERABLE));
            std::vector<std::string> written = sortedNames(team);
            written.erase(std::remove(written.begin(), written.end(), "saved"), written.end());
            ASSERT_EQ(1u, written.size());
            ASSERT_TRUE(testsupport::makeAsNobody(team, written[0], [&victim](const char *entry) {
                return ::rename(entry, "moved") == 0 && ::symlink(victim.c_str(), entry) == 0;
            }));
            errno = 0;
            EXPECT_FALSE(replaced.replace());
            EXPECT_EQ(EACCES, errno);
        }
        EXPECT_EQ("victim's own", readFile(victim));
        EXPECT_EQ(S_IFREG | 0600, modeOf(victim));
        if (isExisting) {
            EXPECT_EQ(S_IFREG | 0644, modeOf(target));
            EXPECT_EQ("old", readFile(target));
        } else {
            EXPECT_EQ(0u, modeOf(target));
        }
        for (const std::string &name : sortedNames(team)) {
            ::unlink((team + "/" + name).c_str());
        }
    }
    ::rmdir(team.c_str());
    ::unlink(victim.c_str());
    ::rmdir(elsewhere.c_str());
}

// Set-user-ID and set-group-ID lend an identity to whoever runs a file: a
// replaced file keeps them only from a target of the writer's own, in the
// writer's group, never from another user's.
TEST_F(WritingDoorTest, AReplacedFileTakesNoIdentityBitsFromAnotherUsersTarget)
{
    struct Case {
        const char *m_pszName;
        bool m_isNobodys;
        mode_t m_before;
        mode_t m_after;
    };
    const Case cases[] = {
        {"another user's set-user-ID file", true, 04755, 0755},
        {"another user's set-group-ID file", true, 02755, 0755},
        {"one's own set-user-ID file", false, 04750, 04750},
        {"one's own set-group-ID file of one's group", false, 02750, 02750},
    };
    const std::string path = file("program");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        if (c.m_isNobodys && !testsupport::canActAsAnotherUser()) {
            std::printf("skipped without root: %s\n", c.m_pszName);
            continue;
        }
        writeFile(path, "old");
        if (c.m_isNobodys) {
            ASSERT_EQ(0, ::chown(path.c_str(), testsupport::NOBODY_ID, testsupport::NOBODY_ID));
        }
        ASSERT_EQ(0, ::chmod(path.c_str(), c.m_before));
        EXPECT_TRUE(duvasim::replaceFile(path, "new"));
        EXPECT_EQ(S_IFREG | c.m_after, modeOf(path));
        EXPECT_EQ("new", readFile(path));
        ::unlink(path.c_str());
    }
}

// A process killed while it writes leaves its file behind. The next write
// beside the same target removes what is provably left: a regular file of
// the user's own, named for this target after a process that no longer
// runs and that no writer holds. Others stay.
TEST_F(WritingDoorTest, AWriteRemovesWhatKilledWritersLeftBesideItsTarget)
{
    const std::string path = file("saved");
    writeFile(path, "old");
    const pid_t killed = ::fork();
    if (killed == 0) {
        ReplacedFile replaced(path);
        // The handle stays open: the process dies while it writes.
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(killed, ::waitpid(killed, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string dead = std::to_string(killed);
    const std::vector<std::string> left = sortedNames(m_folder.path());
    ASSERT_EQ(2u, left.size());
    ASSERT_EQ(0u, left[0].rfind(".saved." + dead + ".", 0)) << left[0];
    // Names that the killed writer never took.
    std::vector<std::string> kept = {".saved.1.0.tmp", ".other." + dead + ".0.tmp", ".saved." + dead + ".100001.tmp",
                                     ".saved." + dead + ".100002.tmp"};
    for (const std::string &name : kept) {
        writeFile(file(name), "kept");
    }
    const int held = ::open(file(kept[2]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(held >= 0 && ::flock(held, LOCK_EX) == 0);
    const std::string link = file(kept[3]);
    ::unlink(link.c_str());
    ASSERT_EQ(0, ::symlink("saved", link.c_str()));
    if (testsupport::canActAsAnotherUser()) {
        kept.push_back(".saved." + dead + ".100003.tmp");
        writeFile(file(kept.back()), "nobody's");
        ASSERT_EQ(0, ::chown(file(kept.back()).c_str(), testsupport::NOBODY_ID, testsupport::NOBODY_ID));
    }
    EXPECT_TRUE(duvasim::replaceFile(path, "new"));
    ::close(held);
    kept.push_back("saved");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, sortedNames(m_folder.path()));
    EXPECT_EQ("new", readFile(path));
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
}

// A write that the file system cuts short (a full disk, here the file size
// limit) fails, and the file holds what it held before.
TEST_F(WritingDoorTest, AShortWriteFailsAndLeavesTheFileAsItWas)
{
    const std::string path = file("kept");
    const std::string text(4096, 'n');
    for (const WriteMode &mode : WRITE_MODES) {
        for (const bool isExisting : {true, false}) {
            SCOPED_TRACE(std::string(mode.m_pszName) + (isExisting ? ", over a file" : ", a new file"));
            if (isExisting) {
                writeFile(path, "old");
            }
            bool isWritten = true;
            int error = 0;
            {
                FileSizeLimit limit(1024);
                ASSERT_TRUE(limit.isSet());
                isWritten = mode.m_write(path, text);
                error = errno;
            }
            EXPECT_FALSE(isWritten);
            EXPECT_EQ(EFBIG, error);
            if (isExisting) {
                EXPECT_EQ("old", readFile(path));
                EXPECT_EQ(std::vector<std::string>{"kept"}, sortedNames(m_folder.path()));
            } else {
                EXPECT_TRUE(sortedNames(m_folder.path()).empty());
            }
            ::unlink(path.c_str());
        }
    }
}

// The new content of a private file is never readable by others, not even
// while it is written beside it; the replaced file keeps its mode.
TEST_F(WritingDoorTest, TheContentOfAPrivateFileStaysPrivateWhileItIsWritten)
{
    const Umask mask(0);
    const std::string path = file("secret");
    writeFile(path, "old");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    {
        ReplacedFile replaced(path);
        std::vector<std::string> names = sortedNames(m_folder.path());
        ASSERT_EQ(2u, names.size());
        EXPECT_EQ(0, names[0].rfind(".secret.", 0)) << names[0];
        EXPECT_EQ(S_IFREG | 0600, modeOf(file(names[0])));
        ASSERT_TRUE(replaced.write("new", FileSync::REGENERABLE));
        ASSERT_TRUE(replaced.replace());
    }
    EXPECT_EQ("new", readFile(path));
    EXPECT_EQ(S_IFREG | 0600, modeOf(path));
    EXPECT_EQ(std::vector<std::string>{"secret"}, sortedNames(m_folder.path()));
}

// ---- the reading door -----------------------------------------------------------------

// Records what the door hands over, in order.
class RecordingSink : public duvasim::ReadSink {
public:
    void expect(uint64_t size) override { m_events.push_back("expect " + std::to_string(size)); }
    void append(const char *bytes, size_t count) override
    {
        m_events.push_back("bytes");
        m_text.append(bytes, count);
    }

    std::vector<std::string> m_events;
    std::string m_text;
};

class ReadingDoorTest : public ::testing::Test {
protected:
    std::string file(const std::string &name) const { return m_folder.file(name); }

    CScratchFolder m_folder{"velm_doors_"};
};

// A file that is not there costs one lookup, however many folders its name
// passes and whether its folder is there or not (the compiler looks for a
// header in every include folder): the name is not walked folder by folder,
// which would open each.
TEST_F(ReadingDoorTest, ANameThatIsNotThereCostsOneLookup)
{
    if (!testsupport::CAN_BAN_SYSCALLS) {
        GTEST_SKIP() << "no filter of system calls for this architecture";
    }
    std::string deep = m_folder.path();
    for (int level = 0; level < 12; ++level) {
        deep += "/d";
        ASSERT_EQ(0, ::mkdir(deep.c_str(), 0700));
    }
    for (const std::string &path : {deep + "/missing.h", deep + "/missing/missing.h", std::string("d/missing.h")}) {
        SCOPED_TRACE(path);
        const int result = testsupport::runWithBannedSyscall(
            SYS_openat, [this] { return ::chdir(m_folder.path().c_str()) == 0 ? 0 : 1; },
            [&path] {
                std::string text;
                return duvasim::readFile(path, 1024, text).m_eFault == ReadFault::MISSING ? 0 : 1;
            });
        EXPECT_EQ(0, result);
    }
    // A file that is there is read as before.
    writeFile(deep + "/there.h", "int x;\n");
    std::string text;
    EXPECT_TRUE(duvasim::readFile(deep + "/there.h", 1024, text).ok());
    EXPECT_EQ("int x;\n", text);
    ASSERT_EQ(0, ::unlink((deep + "/there.h").c_str()));
    for (int level = 12; level > 0; --level) {
        ASSERT_EQ(0, ::rmdir(deep.c_str()));
        deep = deep.substr(0, deep.rfind('/'));
    }
}

// What is read comes whole, its size announced first; whatever is no
// regular file is refused without waiting or reading, and so is a name with
// a NUL; a file larger than the bound is refused by its size, one that shows
// no size (as the system's own files) once what was read passes the bound.
TEST_F(ReadingDoorTest, OnlyARegularFileWithinTheBoundIsReadAndEveryOtherShapeIsRefused)
{
    const uint64_t bound = 1024 * 1024;
    const std::string bytes("a\0b\r\nc", 6);
    writeFile(file("plain"), bytes);
    writeSparse(file("largest"), bound);
    writeSparse(file("larger"), bound + 1);
    ASSERT_EQ(0, ::mkdir(file("folder").c_str(), 0700));
    ASSERT_EQ(0, ::mkfifo(file("fifo").c_str(), 0600));
    ASSERT_EQ(0, ::symlink("/dev/zero", file("zero").c_str()));
    writeFile(file("victim.txt"), "victim");
    struct Shape {
        const char *m_pszName;
        std::string m_strPath;
        uint64_t m_qwBound;
        ReadFault m_eFault;
        const char *m_pszProblem;
        uint64_t m_qwRead;
    };
    const Shape shapes[] = {
        {"a regular file", file("plain"), bound, ReadFault::NONE, "", bytes.size()},
        {"a file of the bound's size", file("largest"), bound, ReadFault::NONE, "", bound},
        {"a file past the bound", file("larger"), bound, ReadFault::TOO_LARGE, "it is larger than 1 MiB", 0},
        {"a file without a size, past the bound", "/proc/self/status", 16, ReadFault::TOO_LARGE,
         "it is larger than 16 bytes", 0},
        {"nothing of that name", file("missing"), bound, ReadFault::MISSING, "", 0},
        {"a folder", file("folder"), bound, ReadFault::NOT_A_FILE, "it is a folder", 0},
        {"a FIFO without a writer", file("fifo"), bound, ReadFault::NOT_A_FILE, "it is not a regular file", 0},
        {"a link to a device", file("zero"), bound, ReadFault::NOT_A_FILE, "it is not a regular file", 0},
        {"a name that holds a NUL", file("victim.txt") + std::string(1, '\0') + ".other", bound, ReadFault::FAILED,
         "its name holds a NUL character", 0},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.m_pszName);
        FifoGuard guard(file("fifo"));
        std::string text = "left over";
        const ReadResult read = duvasim::readFile(shape.m_strPath, shape.m_qwBound, text);
        EXPECT_FALSE(guard.done()) << "the read waited for the FIFO's writer";
        EXPECT_EQ(shape.m_eFault, read.m_eFault);
        EXPECT_EQ(shape.m_pszProblem, read.m_strProblem);
        EXPECT_EQ(shape.m_qwRead, text.size());
    }
    std::string text;
    EXPECT_TRUE(duvasim::readFile(file("plain"), bound, text).ok());
    EXPECT_EQ(bytes, text);
    RecordingSink sink;
    EXPECT_TRUE(duvasim::readFile(file("plain"), bound, sink).ok());
    EXPECT_EQ((std::vector<std::string>{"expect 6", "bytes"}), sink.m_events);
    EXPECT_EQ(bytes, sink.m_text);
    // A file past the bound is refused before anything is held for it.
    RecordingSink refused;
    EXPECT_EQ(ReadFault::TOO_LARGE, duvasim::readFile(file("larger"), bound, refused).m_eFault);
    EXPECT_TRUE(refused.m_events.empty());
}

// The links on the way to a file are followed by hand, under the kernel's
// rule for a sticky folder that everyone may write: another user's link
// there is not followed, in the folder part as at the end; one's own is.
TEST_F(ReadingDoorTest, ALinkThatAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (!testsupport::canActAsAnotherUser()) {
        GTEST_SKIP() << "only root can plant links as another user";
    }
    const std::string privateFolder = file("private");
    ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
    writeFile(privateFolder + "/secret", "secret");
    const std::string shared = file("shared");
    ASSERT_TRUE(testsupport::makeSharedFolder(shared));
    ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "d", privateFolder));
    ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "s", privateFolder + "/secret"));
    ASSERT_EQ(0, ::symlink(privateFolder.c_str(), (shared + "/own").c_str()));
    const struct {
        const char *m_pszName;
        std::string m_strPath;
        ReadFault m_eFault;
        const char *m_pszText;
    } shapes[] = {
        {"nobody's link in the folder part", shared + "/d/secret", ReadFault::FAILED, ""},
        {"nobody's link at the end", shared + "/s", ReadFault::FAILED, ""},
        {"one's own link in the folder part", shared + "/own/secret", ReadFault::NONE, "secret"},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.m_pszName);
        std::string text;
        const ReadResult read = duvasim::readFile(shape.m_strPath, duvasim::MAX_TEXT_FILE_BYTES, text);
        EXPECT_EQ(shape.m_eFault, read.m_eFault);
        EXPECT_EQ(shape.m_eFault == ReadFault::NONE ? "" : std::strerror(EACCES), read.m_strProblem);
        EXPECT_EQ(shape.m_pszText, text);
    }
    for (const char *name : {"d", "s", "own"}) {
        ::unlink((shared + "/" + name).c_str());
    }
    ::rmdir(shared.c_str());
    ::unlink((privateFolder + "/secret").c_str());
    ::rmdir(privateFolder.c_str());
}

// Ctrl-C ends a read as it ends the library's other long calls: the read
// answers that it was interrupted, and the program's own handler gets the
// signal once the door is done. A read inside a long call that Ctrl-C has
// ended already (here the call's own handler took the signal before the
// read began) ends at once too.
TEST_F(ReadingDoorTest, CtrlCEndsARead)
{
    // Many chunks long; the signal is there before the first.
    writeSparse(file("long"), 4 * 1024 * 1024);
    for (const bool isInsideACall : {false, true}) {
        SCOPED_TRACE(isInsideACall ? "inside a call" : "on its own");
        std::string text;
        ReadResult read;
        {
            PendingInterrupt interrupt;
            {
                std::unique_ptr<duvasim::InterruptRequest> call;
                if (isInsideACall) {
                    call = std::make_unique<duvasim::InterruptRequest>();
                    ASSERT_TRUE(call->isStopped());
                }
                read = duvasim::readFile(file("long"), duvasim::MAX_DATA_FILE_BYTES, text);
            }
            EXPECT_EQ(1, interrupt.release());
        }
        EXPECT_EQ(ReadFault::INTERRUPTED, read.m_eFault);
        EXPECT_EQ("the read was interrupted (Ctrl-C)", read.m_strProblem);
        EXPECT_EQ(0u, text.size());
    }
}

}  // namespace
}  // namespace filedoors
}  // namespace test
}  // namespace velm
