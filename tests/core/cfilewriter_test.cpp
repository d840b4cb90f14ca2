// The door through which the system writes every file, over every shape a
// target can have: what it refuses before a byte is written and without
// waiting, what it writes, and that a failed write leaves the target as it
// was.
#include "core/cfilewriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/bannedsyscall.h"
#include "../support/deadline.h"
#include "../support/exchanger.h"
#include "../support/filesizelimit.h"
#include "../support/otheruser.h"
#include "../support/redirectedoutput.h"
#include "../support/scratchfolder.h"
#include "core/cfilereader.h"
#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {
namespace {

using testsupport::CDeadline;
using testsupport::CFileSizeLimit;
using testsupport::CScratchFolder;
using testsupport::readFile;
using testsupport::writeFile;

const char MSG_OPEN[] = "Can not open the target!";
const std::string NEW_TEXT = "new text\n";

// What the file system holds under a name: its kind and, for a file, its
// text; a link is not followed.
std::string shapeOf(const std::string &path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return "missing";
    if (S_ISLNK(info.st_mode))
        return "link";
    if (S_ISFIFO(info.st_mode))
        return "pipe";
    if (S_ISCHR(info.st_mode))
        return "device";
    if (S_ISDIR(info.st_mode))
        return "folder";
    return "file: " + readFile(path);
}

// How one write through the door ended: refused when it was made ("open"
// and the errno text), failed when it was committed ("commit" and the
// errno text), "NUL refused" or "written".
std::string writeThroughTheDoor(const std::string &target, int flags, size_t size = NEW_TEXT.size())
{
    // A door that waited for a pipe's reader would never end.
    CDeadline deadline("a write through the door", std::chrono::seconds(300));
    std::string text;
    while (text.size() < size)
        text += NEW_TEXT;
    text.resize(size);
    try {
        CFileWriter file(target, MSG_OPEN, CFileWriter::E_REPLACE, flags);
        if (!file.write(text.data(), text.size()) || !file.commit())
            return "commit " + platform::errnoText(file.error());
        return "written";
    } catch (const SystemException &e) {
        EXPECT_EQ(MSG_OPEN, e.getDescription());
        EXPECT_NE(std::string::npos, e.getData().find("__file__: " + target + "\n")) << e.getData();
        return "open " + platform::errnoText(static_cast<int>(e.getErrorCode()));
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("A path must not hold a NUL character!", e.getDescription());
        return "NUL refused";
    }
}

// A private folder of the test with a sticky folder in it that everyone may
// write, as the system's temporary folder is.
struct SFolders {
    ~SFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(top.file("nobodys"), ignored);
        std::filesystem::remove_all(top.file("open"), ignored);
    }
    CScratchFolder top;
    std::string shared = top.file("shared");
    std::string victim = top.file("victim");
};

struct SShape {
    const char *name;
    // Makes the target and gives its name, empty when it can not be made.
    std::function<std::string(SFolders &)> make;
    int flags;
    // How the write ends, as writeThroughTheDoor tells.
    std::string outcome;
    // What the target's name holds afterwards; "as before" when the write
    // changed nothing.
    std::string after;
    bool isPlantedByAnotherUser;
    // Bytes written; a size limit of 100 bytes holds while they are.
    size_t size;
};

std::string inShared(SFolders &folders, const std::string &name)
{
    return testsupport::makeSharedFolder(folders.shared) ? folders.shared + "/" + name : std::string();
}

// A folder of the user nobody's own (0755), or a folder of the test's that
// everyone may write without the sticky bit (0777): the sticky-folder rule
// does not hold in either.
std::string nobodysFolder(SFolders &folders)
{
    const std::string folder = folders.top.file("nobodys");
    const bool isMade = ::mkdir(folder.c_str(), 0755) == 0 &&
                        ::chown(folder.c_str(), testsupport::NOBODY_ID, testsupport::NOBODY_ID) == 0;
    return isMade ? folder : std::string();
}

std::string openFolder(SFolders &folders)
{
    const std::string folder = folders.top.file("open");
    return ::mkdir(folder.c_str(), 0777) == 0 && ::chmod(folder.c_str(), 0777) == 0 ? folder : std::string();
}

// Plants nobody's link name -> pointsAt in folder: the link's name, or
// empty.
std::string nobodysLinkIn(const std::string &folder, const std::string &name, const std::string &pointsAt)
{
    return !folder.empty() && testsupport::plantLinkAsNobody(folder, name, pointsAt) ? folder + "/" + name
                                                                                       : std::string();
}

std::string pipeIn(const std::string &folder)
{
    const std::string pipe = folder + "/pipe";
    return ::mkfifo(pipe.c_str(), 0600) == 0 ? pipe : std::string();
}

const SShape SHAPES[] = {
    {"a link that another user planted in a shared folder",
     [](SFolders &f) {
         writeFile(f.victim, "victim\n");
         const std::string link = inShared(f, "t");
         return testsupport::plantLinkAsNobody(f.shared, "t", f.victim) ? link : std::string();
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"a pipe that another user planted there, written as a device",
     [](SFolders &f) {
         const std::string pipe = inShared(f, "t");
         return testsupport::plantFifoAsNobody(f.shared, "t") ? pipe : std::string();
     },
     CFileWriter::F_DEVICES, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"a file that another user planted there",
     [](SFolders &f) {
         const std::string file = inShared(f, "t");
         return testsupport::plantFileAsNobody(f.shared, "t", "planted\n") ? file : std::string();
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"a link that another user planted in a shared folder, in the folder part",
     [](SFolders &f) {
         writeFile(f.victim, "victim\n");
         const std::string link = inShared(f, "d");
         return testsupport::plantLinkAsNobody(f.shared, "d", f.top.path()) ? link + "/victim" : std::string();
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"a link that another user planted there, in the folder part of a new file",
     [](SFolders &f) {
         const std::string link = inShared(f, "d");
         return testsupport::plantLinkAsNobody(f.shared, "d", f.top.path()) ? link + "/t" : std::string();
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"another user's link in that user's own folder",
     [](SFolders &f) {
         writeFile(f.victim, "victim\n");
         return nobodysLinkIn(nobodysFolder(f), "t", f.victim);
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"another user's link in that user's own folder, in the folder part",
     [](SFolders &f) {
         writeFile(f.victim, "victim\n");
         const std::string link = nobodysLinkIn(nobodysFolder(f), "d", f.top.path());
         return link.empty() ? link : link + "/victim";
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"another user's link in a folder that everyone may write, not sticky",
     [](SFolders &f) {
         writeFile(f.victim, "victim\n");
         return nobodysLinkIn(openFolder(f), "t", f.victim);
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"another user's link there, in the folder part of a new file",
     [](SFolders &f) {
         const std::string link = nobodysLinkIn(openFolder(f), "d", f.top.path());
         return link.empty() ? link : link + "/t";
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EACCES), "as before", true, 9},
    {"one's own link in another user's folder, in the folder part",
     [](SFolders &f) {
         const std::string folder = nobodysFolder(f);
         const std::string link = folder + "/d";
         return !folder.empty() && ::symlink(f.top.path().c_str(), link.c_str()) == 0 ? link + "/t" : std::string();
     },
     CFileWriter::F_NONE, "written", "file: " + NEW_TEXT, true, 9},
    {"one's own link in a shared folder, in the folder part",
     [](SFolders &f) {
         const std::string link = inShared(f, "d");
         return ::symlink(f.top.path().c_str(), link.c_str()) == 0 ? link + "/t" : std::string();
     },
     CFileWriter::F_NONE, "written", "file: " + NEW_TEXT, false, 9},
    {"one's own file in a shared folder",
     [](SFolders &f) {
         const std::string file = inShared(f, "t");
         writeFile(file, "own\n");
         return file;
     },
     CFileWriter::F_NONE, "written", "file: " + NEW_TEXT, false, 9},
    {"a pipe", [](SFolders &f) { return pipeIn(f.top.path()); }, CFileWriter::F_NONE,
     "open " + platform::errnoText(EINVAL), "as before", false, 9},
    {"a pipe without a reader, written as a device", [](SFolders &f) { return pipeIn(f.top.path()); },
     CFileWriter::F_DEVICES, "open " + platform::errnoText(ENXIO), "as before", false, 9},
    {"a device", [](SFolders &) { return std::string("/dev/null"); }, CFileWriter::F_NONE,
     "open " + platform::errnoText(EINVAL), "as before", false, 9},
    {"a device written as a device", [](SFolders &) { return std::string("/dev/null"); }, CFileWriter::F_DEVICES,
     "written", "as before", false, 9},
    {"a full device written as a device", [](SFolders &) { return std::string("/dev/full"); },
     CFileWriter::F_DEVICES, "commit " + platform::errnoText(ENOSPC), "as before", false, 9},
    {"a folder",
     [](SFolders &f) {
         const std::string folder = f.top.file("folder");
         return ::mkdir(folder.c_str(), 0700) == 0 ? folder : std::string();
     },
     CFileWriter::F_NONE, "open " + platform::errnoText(EISDIR), "as before", false, 9},
    {"a name with a NUL", [](SFolders &f) { return f.top.file("t") + std::string(1, '\0') + "x"; },
     CFileWriter::F_NONE, "NUL refused", "as before", false, 9},
    {"a write cut short by a full disk",
     [](SFolders &f) {
         writeFile(f.top.file("t"), "old\n");
         return f.top.file("t");
     },
     CFileWriter::F_NONE, "commit " + platform::errnoText(EFBIG), "as before", false, 64 * 1024},
    {"a missing file", [](SFolders &f) { return f.top.file("t"); }, CFileWriter::F_NONE, "written",
     "file: " + NEW_TEXT, false, 9},
};

TEST(CFileWriterTest, EveryShapeOfTargetThroughTheDoor)
{
    for (const SShape &shape : SHAPES) {
        SCOPED_TRACE(shape.name);
        if (shape.isPlantedByAnotherUser && !testsupport::canActAsAnotherUser()) {
            std::printf("skipped without root: %s\n", shape.name);
            continue;
        }
        SFolders folders;
        const std::string target = shape.make(folders);
        ASSERT_FALSE(target.empty());
        const std::string before = shapeOf(target);
        const std::string victim = shapeOf(folders.victim);

        std::string outcome;
        {
            CFileSizeLimit limit(100);
            ASSERT_TRUE(limit.isSet());
            outcome = writeThroughTheDoor(target, shape.flags, shape.size);
        }
        EXPECT_EQ(shape.outcome, outcome);
        EXPECT_EQ(shape.after == "as before" ? before : shape.after, shapeOf(target));
        EXPECT_EQ(victim, shapeOf(folders.victim));
        // Nothing is left beside the target.
        const std::string folder = target.substr(0, target.rfind('/'));
        if (folder != "/dev") {
            for (const std::string &name : CScratchFolder::namesIn(folder))
                EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
        }
        testsupport::removeSharedFolder(folders.shared, "t");
        testsupport::removeSharedFolder(folders.shared, "d");
        ::rmdir(folders.top.file("folder").c_str());
    }
}

// A refused link is named in the refusal with its owner, wherever it stands
// in the name and whichever folder holds it.
TEST(CFileWriterTest, ARefusalNamesTheLinkThatAnotherUserPlantedAndItsOwner)
{
    if (!testsupport::canActAsAnotherUser())
        GTEST_SKIP() << "only root can plant a link as another user";
    const std::function<std::string(SFolders &)> folderOf[] = {
        [](SFolders &f) { return testsupport::makeSharedFolder(f.shared) ? f.shared : std::string(); },
        nobodysFolder, openFolder};
    for (const auto &makeFolder : folderOf) {
        for (const char *after : {"", "/t"}) {
            SCOPED_TRACE(after[0] == '\0' ? "the last part" : "in the folder part");
            SFolders folders;
            const std::string folder = makeFolder(folders);
            SCOPED_TRACE(folder);
            const std::string link = nobodysLinkIn(folder, "l", folders.top.path());
            ASSERT_FALSE(link.empty());
            try {
                CFileWriter file(link + after, MSG_OPEN);
                ADD_FAILURE() << "the link was followed";
            } catch (const SystemException &e) {
                EXPECT_EQ(static_cast<DWORD>(EACCES), e.getErrorCode());
                EXPECT_NE(std::string::npos, e.getData().find("__link__: " + link + "\n")) << e.getData();
                EXPECT_NE(std::string::npos, e.getData().find("__owner__: nobody (uid 65534)\n")) << e.getData();
            }
            testsupport::removeSharedFolder(folders.shared, "l");
        }
    }
}

// Another user writes through a link of root's, as through the system's own
// links (/var/tmp on some systems): root's links are followed for everyone.
TEST(CFileWriterTest, AnotherUserWritesThroughALinkOfRoots)
{
    if (!testsupport::canActAsAnotherUser())
        GTEST_SKIP() << "only root can write as another user";
    for (const char *after : {"", "/t"}) {
        SCOPED_TRACE(after[0] == '\0' ? "the last part" : "in the folder part");
        SFolders folders;
        // The other user passes through the test's folder, reads nothing.
        ASSERT_EQ(0, ::chmod(folders.top.path().c_str(), 0711));
        ASSERT_TRUE(testsupport::makeSharedFolder(folders.shared));
        const std::string nobodys = nobodysFolder(folders);
        ASSERT_FALSE(nobodys.empty());
        const std::string link = folders.shared + "/l";
        const std::string pointsAt = after[0] == '\0' ? nobodys + "/t" : nobodys;
        ASSERT_EQ(0, ::symlink(pointsAt.c_str(), link.c_str()));
        const std::string target = link + after;
        // The child makes "w" beside the link only once its write is done.
        EXPECT_TRUE(testsupport::makeAsNobody(nobodys, "w", [&target](const char *done) {
            try {
                CFileWriter file(target, MSG_OPEN);
                if (!file.write(NEW_TEXT.data(), NEW_TEXT.size()) || !file.commit())
                    return false;
            } catch (...) {
                return false;
            }
            return ::mkdir(done, 0700) == 0;
        }));
        EXPECT_EQ("file: " + NEW_TEXT, shapeOf(nobodys + "/t"));
        testsupport::removeSharedFolder(folders.shared, "l");
    }
}

// A target's shape that changes between the door's checks and the rename
// is checked again under the lock: another user's file put there meanwhile
// is not replaced.
TEST(CFileWriterTest, AFileThatAnotherUserPutThereMeanwhileIsNotReplaced)
{
    if (!testsupport::canActAsAnotherUser())
        GTEST_SKIP() << "only root can plant a file as another user";
    SFolders folders;
    ASSERT_TRUE(testsupport::makeSharedFolder(folders.shared));
    const std::string target = folders.shared + "/t";
    CFileWriter file(target, MSG_OPEN);
    ASSERT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size()));
    ASSERT_TRUE(testsupport::plantFileAsNobody(folders.shared, "t", "planted\n"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(EACCES, file.error());
    EXPECT_EQ("file: planted\n", shapeOf(target));
    file.close();
    EXPECT_EQ(std::vector<std::string>{"t"}, CScratchFolder::namesIn(folders.shared));
    testsupport::removeSharedFolder(folders.shared, "t");
}

// What a write leaves in the target, mode by mode: a replaced content, an
// appended one (a document on a line of its own), and a new file that never
// replaces one made by someone else.
TEST(CFileWriterTest, EachModeWritesItsContent)
{
    struct SCase {
        const char *name;
        CFileWriter::EMode mode;
        const char *before;
        bool isCommitted;
        const char *after;
    };
    const SCase cases[] = {
        {"replaced", CFileWriter::E_REPLACE, "old", true, "file: added"},
        {"appended", CFileWriter::E_APPEND, "old", true, "file: oldadded"},
        {"appended as a document", CFileWriter::E_APPEND_DOCUMENT, "old", true, "file: old\nadded"},
        {"appended to nothing", CFileWriter::E_APPEND, nullptr, true, "file: added"},
        {"new", CFileWriter::E_NEW, nullptr, true, "file: added"},
        {"not committed", CFileWriter::E_REPLACE, "old", false, "file: old"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        const std::string target = folder.file("t");
        if (c.before != nullptr)
            writeFile(target, c.before);
        {
            CFileWriter file(target, MSG_OPEN, c.mode);
            file.stream() << "add";
            ASSERT_TRUE(file.write("ed", 2));
            if (c.isCommitted) {
                EXPECT_TRUE(file.commit());
            }
        }
        EXPECT_EQ(c.after, shapeOf(target));
        EXPECT_EQ(std::vector<std::string>{"t"}, folder.names());
    }
}

TEST(CFileWriterTest, ANewFileIsRefusedWhereAFileExistsOrIsMadeMeanwhile)
{
    CScratchFolder folder;
    const std::string target = folder.file("t");
    writeFile(target, "there");
    try {
        CFileWriter file(target, MSG_OPEN, CFileWriter::E_NEW);
        ADD_FAILURE() << "an existing file was taken as new";
    } catch (const SystemException &e) {
        EXPECT_EQ(static_cast<DWORD>(EEXIST), e.getErrorCode());
    }
    const std::string later = folder.file("later");
    CFileWriter file(later, MSG_OPEN, CFileWriter::E_NEW);
    ASSERT_TRUE(file.write("mine", 4));
    writeFile(later, "theirs");
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(EEXIST, file.error());
    EXPECT_EQ("file: theirs", shapeOf(later));
}

// A name that leads to a file that the process holds open (/dev/stdout
// when standard output goes to a log, /dev/stderr, /dev/fd/N) is written
// through that open file, where its writes stand: what the process wrote
// before and after stays in the log, in order, whether the shell cut it
// ("> log") or writes at its end (">> log"). A writer that writes regular
// files alone refuses it as it refuses a device, and a new file is refused
// there as a name that exists. Nothing is ever made beside the log.
TEST(CFileWriterTest, ANameThatLeadsToAFileOfTheProcessIsWrittenThroughIt)
{
    struct SName {
        const char *name;
        int descriptor;
    };
    const SName names[] = {
        {"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/7", 7}, {"/proc/self/fd/7", 7}, {"/dev/fd/../fd/7", 7}};
    struct SCase {
        const char *name;
        CFileWriter::EMode mode;
        int flags;
        // The errno of the refusal, 0 when the text is written.
        int refusal;
    };
    const SCase cases[] = {
        {"replaced", CFileWriter::E_REPLACE, CFileWriter::F_DEVICES, 0},
        {"appended", CFileWriter::E_APPEND, CFileWriter::F_DEVICES, 0},
        {"appended as a document", CFileWriter::E_APPEND_DOCUMENT, CFileWriter::F_DEVICES, 0},
        {"written on", CFileWriter::E_REPLACE, CFileWriter::F_DEVICES | CFileWriter::F_WRITES_ON, 0},
        {"by a writer of regular files", CFileWriter::E_REPLACE, CFileWriter::F_NONE, EINVAL},
        {"by a recording", CFileWriter::E_REPLACE, CFileWriter::F_WRITES_ON, EINVAL},
        {"as a new file", CFileWriter::E_NEW, CFileWriter::F_DEVICES, EEXIST},
    };
    CDeadline deadline("writes through open files", std::chrono::seconds(300));
    for (const SName &name : names) {
        for (const SCase &c : cases) {
            for (bool isAppended : {false, true}) {
                SCOPED_TRACE(std::string(name.name) + ", " + c.name + (isAppended ? ", >> log" : ", > log"));
                CScratchFolder folder;
                const std::string log = folder.file("ci.log");
                writeFile(log, "an earlier run\n");
                const int result = testsupport::runWithRedirectedDescriptor(log, name.descriptor, isAppended, [&] {
                    try {
                        CFileWriter file(name.name, MSG_OPEN, c.mode, c.flags);
                        if (!file.write(NEW_TEXT.data(), NEW_TEXT.size()) || !file.commit())
                            return 2;
                        return 0;
                    } catch (const SystemException &e) {
                        return static_cast<int>(e.getErrorCode()) == c.refusal ? 1 : 3;
                    }
                });
                const std::string before = (isAppended ? "an earlier run\n" : "") + std::string(testsupport::EARLIER_LINE);
                EXPECT_EQ(c.refusal == 0 ? 0 : 1, result);
                EXPECT_EQ("file: " + before + (c.refusal == 0 ? NEW_TEXT : "") + testsupport::LATER_LINE,
                          shapeOf(log));
                EXPECT_EQ(std::vector<std::string>{"ci.log"}, folder.names());
            }
        }
    }
}

// A name that leads to a socket of the process (/dev/stdout of a service or
// a CI runner) is written through its descriptor, as a pipe is written, in
// order with what the process wrote before and after; also a socket that
// may not wait (O_NONBLOCK, which its other users chose) and a text that
// its buffer does not hold at once. A writer of regular files refuses it,
// and a new file is refused there as a name that exists.
TEST(CFileWriterTest, ANameThatLeadsToASocketOfTheProcessIsWrittenThroughItsDescriptor)
{
    struct SName {
        const char *name;
        int descriptor;
    };
    const SName names[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/7", 7}, {"/proc/self/fd/7", 7}};
    struct SCase {
        const char *name;
        CFileWriter::EMode mode;
        int flags;
        int refusal;
    };
    const SCase cases[] = {
        {"replaced", CFileWriter::E_REPLACE, CFileWriter::F_DEVICES, 0},
        {"appended as a document", CFileWriter::E_APPEND_DOCUMENT, CFileWriter::F_DEVICES, 0},
        {"written on", CFileWriter::E_REPLACE, CFileWriter::F_DEVICES | CFileWriter::F_WRITES_ON, 0},
        {"by a writer of regular files", CFileWriter::E_REPLACE, CFileWriter::F_NONE, EINVAL},
        {"as a new file", CFileWriter::E_NEW, CFileWriter::F_DEVICES, EEXIST},
    };
    // More than a socket's buffer holds.
    const std::string longText(4u << 20, 'x');
    CDeadline deadline("writes through sockets", std::chrono::seconds(300));
    for (const SName &name : names) {
        for (const SCase &c : cases) {
            for (bool isNotWaiting : {false, true}) {
                for (const std::string *text : {&NEW_TEXT, &longText}) {
                    SCOPED_TRACE(std::string(name.name) + ", " + c.name + (isNotWaiting ? ", O_NONBLOCK" : "") +
                                 (text == &longText ? ", a long text" : ""));
                    std::string received;
                    const int result = testsupport::runWithSocketDescriptor(
                        name.descriptor, isNotWaiting,
                        [&] {
                            try {
                                CFileWriter file(name.name, MSG_OPEN, c.mode, c.flags);
                                if (!file.isDirect() || !file.write(text->data(), text->size()) || !file.commit())
                                    return 2;
                                return 0;
                            } catch (const SystemException &e) {
                                return static_cast<int>(e.getErrorCode()) == c.refusal ? 1 : 3;
                            }
                        },
                        received);
                    EXPECT_EQ(c.refusal == 0 ? 0 : 1, result);
                    EXPECT_TRUE(received == std::string(testsupport::EARLIER_LINE) + (c.refusal == 0 ? *text : "") +
                                                testsupport::LATER_LINE)
                        << received.size() << " bytes: " << received.substr(0, 200);
                }
            }
        }
    }
}

// A descriptor that the process may only read from is no way to write its
// file; one that another process holds is written at the file's end, its
// position being that process's own.
TEST(CFileWriterTest, AnOpenFileIsWrittenOnlyWhereItsDescriptorWrites)
{
    CScratchFolder folder;
    const std::string log = folder.file("ci.log");
    writeFile(log, "read only\n");
    const int result = testsupport::runWithRedirectedDescriptor(
        log, 7, false,
        [] {
            try {
                CFileWriter file("/dev/fd/7", MSG_OPEN, CFileWriter::E_REPLACE, CFileWriter::F_DEVICES);
                return 2;
            } catch (const SystemException &e) {
                return e.getErrorCode() == static_cast<DWORD>(EBADF) ? 1 : 3;
            }
        },
        true);
    EXPECT_EQ(1, result);
    EXPECT_EQ("file: read only\n", shapeOf(log));

    writeFile(log, "held elsewhere\n");
    // The holder tells that it holds the file, then waits until this
    // process closes its end of done.
    int ready[2];
    int done[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(done));
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(done[1]);
        // A pipe's end may itself be descriptor 7, which the file takes over:
        // the ends are moved above it first.
        const int doneEnd = ::fcntl(done[0], F_DUPFD, 10);
        const int readyEnd = ::fcntl(ready[1], F_DUPFD, 10);
        const int file = ::open(log.c_str(), O_WRONLY);
        if (doneEnd < 0 || readyEnd < 0 || file < 0 || ::dup2(file, 7) != 7 || !testsupport::writeLine(readyEnd, "x"))
            ::_exit(1);
        char any;
        ::_exit(::read(doneEnd, &any, 1) == 0 ? 0 : 1);
    }
    ASSERT_GT(holder, 0);
    ::close(done[0]);
    ::close(ready[1]);
    char told = 0;
    const bool isHeld = ::read(ready[0], &told, 1) == 1;
    ::close(ready[0]);
    if (isHeld) {
        CFileWriter file("/proc/" + std::to_string(holder) + "/fd/7", MSG_OPEN, CFileWriter::E_REPLACE,
                         CFileWriter::F_DEVICES);
        EXPECT_TRUE(file.isDirect());
        EXPECT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size()));
        EXPECT_TRUE(file.commit());
    }
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(holder, ::waitpid(holder, &status, 0));
    ASSERT_TRUE(isHeld);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ("file: held elsewhere\n" + NEW_TEXT, shapeOf(log));
    EXPECT_EQ(std::vector<std::string>{"ci.log"}, folder.names());
}

// A recording replaces an earlier one once its first lines are written;
// every line after that reaches the file as soon as it is flushed.
TEST(CFileWriterTest, AWriterThatWritesOnAfterItsCommitGrowsTheFile)
{
    CScratchFolder folder;
    const std::string target = folder.file("t");
    writeFile(target, "earlier recording\n");
    CFileWriter file(target, MSG_OPEN, CFileWriter::E_REPLACE, CFileWriter::F_WRITES_ON);
    file.stream() << "first\n";
    EXPECT_EQ("file: earlier recording\n", shapeOf(target));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ("file: first\n", shapeOf(target));
    file.stream() << "second\n" << std::flush;
    EXPECT_EQ("file: first\nsecond\n", shapeOf(target));
    EXPECT_TRUE(file.close());
    EXPECT_FALSE((file.stream() << "late" << std::flush).good());
    EXPECT_EQ("file: first\nsecond\n", shapeOf(target));
    EXPECT_EQ(std::vector<std::string>{"t"}, folder.names());
}

// A write fails every later one, and its stream reports the system's error.
TEST(CFileWriterTest, AFailedWriteFailsTheStreamWithTheSystemsError)
{
    CFileWriter file("/dev/full", MSG_OPEN, CFileWriter::E_REPLACE, CFileWriter::F_DEVICES);
    ASSERT_TRUE(file.isDirect());
    errno = 0;
    file.stream() << std::string(256 * 1024, 'x');
    EXPECT_FALSE(file.stream().good());
    EXPECT_EQ(ENOSPC, errno);
    EXPECT_EQ(ENOSPC, file.error());
    EXPECT_FALSE(file.write("y", 1));
    EXPECT_FALSE(file.commit());
}

// The name of the file written beside the target fits the folder even for
// the longest name that a target may have.
TEST(CFileWriterTest, ATargetWithTheLongestNameIsWritten)
{
    CScratchFolder folder;
    const std::string target = folder.file(std::string(255, 'n'));
    CFileWriter file(target, MSG_OPEN);
    ASSERT_TRUE(file.write("long", 4));
    EXPECT_TRUE(file.commit());
    EXPECT_EQ("file: long", shapeOf(target));
}

// The process's file mode mask, set for the object's life.
class CUmask {
public:
    explicit CUmask(mode_t mask) : m_before(::umask(mask)) {}
    ~CUmask() { ::umask(m_before); }
    CUmask(const CUmask &) = delete;
    CUmask &operator=(const CUmask &) = delete;

private:
    mode_t m_before;
};

mode_t modeOf(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// The names in folder that a writer made for its temporary files.
std::vector<std::string> temporariesIn(const std::string &folder)
{
    std::vector<std::string> found;
    for (const std::string &name : CScratchFolder::namesIn(folder)) {
        if (name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A save goes into the folder that its name led to when the writer was
// made, where its temporary lies: a folder of the name renamed away and
// another put in its place meanwhile takes nothing, and the name is not
// walked again.
TEST(CFileWriterTest, ASaveGoesIntoTheFolderItsNameLedToWhenItBegan)
{
    struct SCase {
        const char *name;
        CFileWriter::EMode mode;
        const char *before;
        const char *after;
    };
    const SCase cases[] = {
        {"replaced", CFileWriter::E_REPLACE, "old\n", "new text\n"},
        {"appended", CFileWriter::E_APPEND, "old\n", "old\nnew text\n"},
        {"made", CFileWriter::E_REPLACE, nullptr, "new text\n"},
        {"made as new", CFileWriter::E_NEW, nullptr, "new text\n"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder top;
        const std::string folder = top.file("d");
        const std::string moved = top.file("moved");
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
        if (c.before != nullptr)
            writeFile(folder + "/t", c.before);
        {
            CFileWriter file(folder + "/t", MSG_OPEN, c.mode);
            ASSERT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size()));
            ASSERT_EQ(0, ::rename(folder.c_str(), moved.c_str()));
            ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
            EXPECT_TRUE(file.commit());
        }
        EXPECT_EQ(std::string("file: ") + c.after, shapeOf(moved + "/t"));
        EXPECT_EQ(std::vector<std::string>{"t"}, CScratchFolder::namesIn(moved));
        EXPECT_TRUE(CScratchFolder::namesIn(folder).empty());
        std::remove((moved + "/t").c_str());
        ::rmdir(moved.c_str());
        ::rmdir(folder.c_str());
    }
}

// A name through the descriptor of a folder that the process holds
// (/proc/self/fd/N/...) reaches that very folder, as the kernel follows such
// a link, never by its text (the folder's path at that instant): while
// another process exchanges the folder's name with another folder's again
// and again, every save, read and folder made goes into the folder held.
TEST(CFileWriterTest, ANameThroughAHeldFoldersDescriptorReachesThatFolderWhateverHasItsName)
{
    CScratchFolder top;
    const std::string mine = top.file("mine");
    const std::string other = top.file("other");
    ASSERT_EQ(0, ::mkdir(mine.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(other.c_str(), 0700));
    const int held = ::open(mine.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string through = "/proc/self/fd/" + std::to_string(held);
    testsupport::CExchanger exchanger(top.path(), mine, other, testsupport::CExchanger::AS_THIS_USER);
    CDeadline deadline("saves through a held folder", std::chrono::seconds(300));
    const int saves = 300;
    for (int number = 0; number < saves; ++number) {
        const std::string name = through + "/r" + std::to_string(number);
        try {
            CFileWriter file(name, MSG_OPEN);
            EXPECT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size()) && file.commit()) << name;
        } catch (const SystemException &e) {
            ADD_FAILURE() << name << ": " << e.what();
        }
        CFileReader reader(name);
        std::string text;
        EXPECT_TRUE(reader.isOpen() && reader.readAll(text) && text == NEW_TEXT) << name;
    }
    std::string link;
    std::string owner;
    EXPECT_EQ(0, CFileWriter::makeFolders(through + "/made/deeper", link, owner));
    EXPECT_TRUE(exchanger.stop());
    // Which of the two names the folder held has now.
    struct stat heldInfo;
    struct stat mineInfo;
    ASSERT_EQ(0, ::fstat(held, &heldInfo));
    ASSERT_EQ(0, ::stat(mine.c_str(), &mineInfo));
    ::close(held);
    const bool isMine = heldInfo.st_ino == mineInfo.st_ino;
    const std::vector<std::string> heldNames = CScratchFolder::namesIn(isMine ? mine : other);
    EXPECT_EQ(static_cast<size_t>(saves) + 1, heldNames.size());
    EXPECT_EQ(1, std::count(heldNames.begin(), heldNames.end(), "made"));
    EXPECT_EQ(std::vector<std::string>{}, CScratchFolder::namesIn(isMine ? other : mine));
    std::error_code ignored;
    std::filesystem::remove_all(mine, ignored);
    std::filesystem::remove_all(other, ignored);
}

// Waits until the clock that the kernel stamps changes of a folder with has
// moved past the folder's last change, so that the next change shows.
void waitForTheNextStampOf(const std::string &folder)
{
    struct stat info;
    ASSERT_EQ(0, ::stat(folder.c_str(), &info));
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > info.st_mtim.tv_sec ||
            (now.tv_sec == info.st_mtim.tv_sec && now.tv_nsec > info.st_mtim.tv_nsec))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A save lists its folder for the temporaries that killed saves left only
// when the folder changed since this process listed or changed it: a save
// beside many other files does not read them all each time. A folder new
// to the process, and one that changed, are listed; a temporary that a
// save killed since left is removed by the next save.
TEST(CFileWriterTest, AFolderIsListedForLeftTemporariesOnlyWhenItChanged)
{
    if (!testsupport::CAN_BAN_SYSCALLS)
        GTEST_SKIP() << "no filter of system calls for this architecture";
    CDeadline deadline("saves beside a folder listed once", std::chrono::seconds(300));
    CScratchFolder folder;
    const std::string target = folder.file("t");
    writeFile(target, "old\n");
    const auto save = [&target] {
        try {
            CFileWriter file(target, MSG_OPEN);
            return file.write(NEW_TEXT.data(), NEW_TEXT.size()) && file.commit() ? 0 : 2;
        } catch (const IException &) {
            return 3;
        }
    };
    EXPECT_EQ(0, testsupport::runWithBannedSyscall(SYS_getdents64, save, save));
    EXPECT_EQ(testsupport::BANNED_CALL_MADE,
              testsupport::runWithBannedSyscall(SYS_getdents64, [] { return 0; }, save));
    EXPECT_EQ(testsupport::BANNED_CALL_MADE, testsupport::runWithBannedSyscall(SYS_getdents64,
                                                                               [&] {
                                                                                   const int saved = save();
                                                                                   waitForTheNextStampOf(folder.path());
                                                                                   writeFile(folder.file("other"), "x");
                                                                                   return saved;
                                                                               },
                                                                               save));

    // This process knows the folder; a save killed since leaves its file.
    ASSERT_EQ(0, save());
    waitForTheNextStampOf(folder.path());
    const pid_t killed = ::fork();
    if (killed == 0) {
        CFileWriter file(target, MSG_OPEN);
        file.write(NEW_TEXT.data(), NEW_TEXT.size());
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(killed, ::waitpid(killed, &status, 0));
    ASSERT_EQ(1u, temporariesIn(folder.path()).size());
    ASSERT_EQ(0, save());
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
}

// A folder that another user may write (0777, not sticky, as a team's
// folder may be): that user renames the writer's temporary file away and
// puts a link to a private file in its place while the writer waits for
// the target's lock, which this test holds. The mode is given to the file
// that the writer made, through its descriptor, and neither the linked file
// nor the target changes: the writer finds its temporary gone.
TEST(CFileWriterTest, ATemporarySwappedForALinkLeavesTheLinkedFileAsItWas)
{
    if (!testsupport::canActAsAnotherUser())
        GTEST_SKIP() << "only root can swap the temporary as another user";
    struct SCase {
        const char *name;
        CFileWriter::EMode mode;
        // The target exists, and its lock holds the writer.
        bool isExisting;
    };
    const SCase cases[] = {
        {"replaced", CFileWriter::E_REPLACE, true},
        {"appended", CFileWriter::E_APPEND, true},
        {"new", CFileWriter::E_REPLACE, false},
        {"new, made as new", CFileWriter::E_NEW, false},
    };
    CDeadline deadline("writes whose temporary was swapped", std::chrono::seconds(300));
    CUmask mask(022);
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder top;
        const std::string elsewhere = top.file("elsewhere");
        ASSERT_EQ(0, ::mkdir(elsewhere.c_str(), 0700));
        const std::string victim = elsewhere + "/victim";
        writeFile(victim, "victim\n");
        ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
        const std::string team = top.file("team");
        ASSERT_EQ(0, ::mkdir(team.c_str(), 0777));
        ASSERT_EQ(0, ::chmod(team.c_str(), 0777));
        const std::string target = team + "/out.yaml";
        if (c.isExisting) {
            writeFile(target, "old\n");
            ASSERT_EQ(0, ::chmod(target.c_str(), 0644));
        }
        const int held = c.isExisting ? ::open(target.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        ASSERT_TRUE(!c.isExisting || (held >= 0 && ::flock(held, LOCK_EX) == 0));

        bool isCommitted = true;
        int error = 0;
        {
            CFileWriter file(target, MSG_OPEN, c.mode);
            ASSERT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size()));
            std::thread commit;
            auto startCommit = [&] {
                commit = std::thread([&] {
                    isCommitted = file.commit();
                    error = file.error();
                });
            };
            // Nothing holds a new file's save: it starts after the swap.
            if (c.isExisting)
                startCommit();
            const std::vector<std::string> temporaries = temporariesIn(team);
            const bool isSwapped =
                temporaries.size() == 1 &&
                testsupport::makeAsNobody(team, temporaries[0], [&victim](const char *entry) {
                    return ::rename(entry, "moved") == 0 && ::symlink(victim.c_str(), entry) == 0;
                });
            if (!c.isExisting)
                startCommit();
            if (held >= 0)
                ::close(held);
            commit.join();
            ASSERT_TRUE(isSwapped);
        }
        EXPECT_FALSE(isCommitted);
        EXPECT_EQ(EACCES, error);
        EXPECT_EQ("file: victim\n", shapeOf(victim));
        EXPECT_EQ(mode_t(S_IFREG | 0600), modeOf(victim));
        EXPECT_EQ(c.isExisting ? "file: old\n" : "missing", shapeOf(target));
        for (const std::string &name : CScratchFolder::namesIn(team))
            std::remove((team + "/" + name).c_str());
        ::rmdir(team.c_str());
        std::remove(victim.c_str());
        ::rmdir(elsewhere.c_str());
    }
}

// The bits that lend the owner's or the group's identity to whoever runs a
// file (set-user-ID, set-group-ID) pass to the saved file only from a target
// of the writer's own, in the writer's group: the saved file is the
// writer's, and another user's set-user-ID target would become a program
// that runs as the writer.
TEST(CFileWriterTest, ASavedFileTakesNoIdentityBitsFromAnotherUsersTarget)
{
    struct SCase {
        const char *name;
        bool isNobodys;
        mode_t before;
        mode_t after;
    };
    const SCase cases[] = {
        {"another user's set-user-ID file", true, 04755, 0755},
        {"another user's set-group-ID file", true, 02755, 0755},
        {"another user's file with both and the sticky bit", true, 07755, 0755},
        {"one's own set-user-ID file", false, 04750, 04750},
        {"one's own set-group-ID file of one's group", false, 02750, 02750},
    };
    for (const CFileWriter::EMode mode : {CFileWriter::E_REPLACE, CFileWriter::E_APPEND}) {
        for (const SCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == CFileWriter::E_APPEND ? ", appended" : ", replaced"));
            if (c.isNobodys && !testsupport::canActAsAnotherUser()) {
                std::printf("skipped without root: %s\n", c.name);
                continue;
            }
            CScratchFolder folder;
            const std::string target = folder.file("program");
            writeFile(target, "old\n");
            if (c.isNobodys) {
                ASSERT_EQ(0, ::chown(target.c_str(), testsupport::NOBODY_ID, testsupport::NOBODY_ID));
            }
            ASSERT_EQ(0, ::chmod(target.c_str(), c.before));
            ASSERT_EQ(S_IFREG | c.before, modeOf(target));
            {
                CFileWriter file(target, MSG_OPEN, mode);
                ASSERT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size()));
                ASSERT_TRUE(file.commit());
            }
            EXPECT_EQ(S_IFREG | c.after, modeOf(target));
            EXPECT_EQ(mode == CFileWriter::E_APPEND ? "file: old\n" + NEW_TEXT : "file: " + NEW_TEXT, shapeOf(target));
        }
    }
}

// A process killed during a save leaves its temporary file behind. The next
// save beside the same target removes it, and only what is provably left:
// a regular file of the user's own, named for this target after a process
// that no longer runs and that no writer holds. A file of a process that
// runs, of another target, of another user, a link or a folder under such
// a name, and a file that a writer of another process still holds, all
// stay.
TEST(CFileWriterTest, ASaveRemovesTheTemporariesThatKilledSavesLeftBesideItsTarget)
{
    CDeadline deadline("saves beside temporaries left behind", std::chrono::seconds(300));
    for (const std::string &base : {std::string("t"), std::string(255, 'n')}) {
        SCOPED_TRACE(base.size() == 1 ? "a short name" : "the longest name");
        CScratchFolder folder;
        const std::string target = folder.file(base);
        writeFile(target, "old\n");
        // Killed while it writes: its temporary is whole, named after it.
        const pid_t killed = ::fork();
        if (killed == 0) {
            CFileWriter file(target, MSG_OPEN);
            file.write(NEW_TEXT.data(), NEW_TEXT.size());
            ::kill(::getpid(), SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(killed, ::waitpid(killed, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::vector<std::string> left = temporariesIn(folder.path());
        ASSERT_EQ(1u, left.size());
        const std::string dead = std::to_string(killed);
        // What would be the next names of the killed process.
        auto leftName = [&](const std::string &pid, int n) {
            const std::string suffix = "." + pid + "." + std::to_string(n) + ".tmp";
            return "." + base.substr(0, 254 - suffix.size()) + suffix;
        };
        ASSERT_EQ(leftName(dead, 0), left[0]);
        std::vector<std::string> kept = {leftName("1", 0), "." + std::string("other") + "." + dead + ".0.tmp",
                                         leftName(dead, 1), leftName(dead, 2)};
        for (const std::string &name : kept)
            writeFile(folder.file(name), "kept\n");
        // Held as a writer of another process holds its temporary: that
        // process may run where this one can not see it.
        const int held = ::open(folder.file(leftName(dead, 1)).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(held >= 0 && ::flock(held, LOCK_EX) == 0);
        ::unlink(folder.file(leftName(dead, 2)).c_str());
        ASSERT_EQ(0, ::symlink(target.c_str(), folder.file(leftName(dead, 2)).c_str()));
        kept.push_back(leftName(dead, 3));
        ASSERT_EQ(0, ::mkdir(folder.file(leftName(dead, 3)).c_str(), 0700));
        if (testsupport::canActAsAnotherUser()) {
            kept.push_back(leftName(dead, 4));
            writeFile(folder.file(kept.back()), "nobody's\n");
            ASSERT_EQ(0, ::chown(folder.file(kept.back()).c_str(), testsupport::NOBODY_ID, testsupport::NOBODY_ID));
        }
        std::sort(kept.begin(), kept.end());

        {
            CFileWriter file(target, MSG_OPEN);
            ASSERT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size()));
            ASSERT_TRUE(file.commit());
        }
        ::close(held);
        EXPECT_EQ("file: " + NEW_TEXT, shapeOf(target));
        EXPECT_EQ(kept, temporariesIn(folder.path()));
        EXPECT_EQ("link", shapeOf(folder.file(leftName(dead, 2))));
        for (const std::string &name : kept) {
            std::remove(folder.file(name).c_str());
            ::rmdir(folder.file(name).c_str());
        }
    }
}

} // namespace
} // namespace velm
