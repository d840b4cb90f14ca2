// The door through which the system reads every file, over every shape a
// name can lead to: only a regular file is read, nothing makes it wait, a
// reader that holds the whole file is bound in size, and Ctrl-C ends a long
// read.
#include "core/cfilereader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../support/deadline.h"
#include "../support/otheruser.h"
#include "../support/scratchfolder.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {
namespace {

using testsupport::CDeadline;
using testsupport::CScratchFolder;
using testsupport::writeFile;

// A file of the size that holds no blocks: its bytes read as zeros.
bool makeSparse(const std::string &path, uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool isMade = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && isMade;
}

// How a whole read through the door ended: the text, "open" or "read" and
// the errno text, or "NUL refused".
std::string readThroughTheDoor(const std::string &name, uint64_t maxSize)
{
    // A door that waited for a pipe's writer would never end.
    CDeadline deadline("a read through the door", std::chrono::seconds(300));
    try {
        CFileReader file(name);
        if (!file.isOpen())
            return "open " + platform::errnoText(file.error());
        std::string text;
        if (!file.readAll(text, maxSize))
            return "read " + platform::errnoText(file.error());
        return text;
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("A path must not hold a NUL character!", e.getDescription());
        EXPECT_NE(std::string::npos, e.getData().find("__call__: open\n")) << e.getData();
        return "NUL refused";
    }
}

TEST(CFileReaderTest, EveryShapeOfFileThroughTheDoor)
{
    struct SShape {
        const char *name;
        std::function<std::string(CScratchFolder &)> make;
        uint64_t maxSize;
        std::string outcome;
    };
    const SShape shapes[] = {
        {"a file", [](CScratchFolder &f) { writeFile(f.file("f"), "text\r\n"); return f.file("f"); }, 100,
         "text\r\n"},
        {"a file as large as the bound", [](CScratchFolder &f) { writeFile(f.file("f"), "12345"); return f.file("f"); },
         5, "12345"},
        {"a file larger than the bound",
         [](CScratchFolder &f) { writeFile(f.file("f"), "123456"); return f.file("f"); }, 5,
         "read " + platform::errnoText(EFBIG)},
        {"a file larger than the bound of a file held whole",
         [](CScratchFolder &f) {
             return makeSparse(f.file("f"), CFileReader::MAX_WHOLE_FILE_SIZE + 1) ? f.file("f") : std::string();
         },
         CFileReader::MAX_WHOLE_FILE_SIZE, "read " + platform::errnoText(EFBIG)},
        {"a file whose size tells nothing", [](CScratchFolder &) { return std::string("/proc/self/comm"); }, 100,
         testsupport::readFile("/proc/self/comm")},
        {"a pipe without a writer",
         [](CScratchFolder &f) { return ::mkfifo(f.file("p").c_str(), 0600) == 0 ? f.file("p") : std::string(); },
         100, "open " + platform::errnoText(EINVAL)},
        {"a device whose content never ends", [](CScratchFolder &) { return std::string("/dev/zero"); }, 100,
         "open " + platform::errnoText(EINVAL)},
        {"a folder", [](CScratchFolder &f) { return f.path(); }, 100, "open " + platform::errnoText(EISDIR)},
        {"a missing file", [](CScratchFolder &f) { return f.file("missing"); }, 100,
         "open " + platform::errnoText(ENOENT)},
        {"a name with a NUL",
         [](CScratchFolder &f) {
             writeFile(f.file("f"), "text");
             return f.file("f") + std::string(1, '\0') + "x";
         },
         100, "NUL refused"},
        {"a name with Windows separators",
         [](CScratchFolder &f) {
             writeFile(f.file("f"), "text");
             std::string name = f.file("f");
             name[name.rfind('/')] = '\\';
             return name;
         },
         100, "text"},
    };
    for (const SShape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        CScratchFolder folder;
        const std::string name = shape.make(folder);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(shape.outcome, readThroughTheDoor(name, shape.maxSize));
    }
}

// The links met on the way to a file, each followed by hand: in a sticky
// folder that everyone may write, only a link of the reader's own or of the
// folder's owner is followed, as the kernel's rule says, in the folder part
// of the name as at its end; at most as many links as the kernel follows;
// and a name goes on only through folders.
TEST(CFileReaderTest, EveryLinkOnTheWayIsFollowedUnderTheKernelsRule)
{
    struct SShape {
        const char *name;
        // Makes the links in the folder top, which holds the private folder
        // "private" with the file "secret", and gives the name to read.
        std::function<std::string(const std::string &top)> make;
        bool isPlantedByAnotherUser;
        std::string outcome;
    };
    auto shared = [](const std::string &top) {
        return testsupport::makeSharedFolder(top + "/shared") ? top + "/shared" : std::string("/nowhere");
    };
    // A chain of count links, each to the next; the last to the secret.
    auto chain = [](const std::string &top, int count) {
        for (int k = 0; k < count; ++k) {
            const std::string next = k + 1 < count ? "l" + std::to_string(k + 1) : "private/secret";
            if (::symlink(next.c_str(), (top + "/l" + std::to_string(k)).c_str()) != 0)
                return std::string();
        }
        return top + "/l0";
    };
    const SShape shapes[] = {
        {"another user's link in the folder part",
         [&](const std::string &top) {
             return testsupport::plantLinkAsNobody(shared(top), "d", top + "/private") ? top + "/shared/d/secret"
                                                                                          : std::string();
         },
         true, "open " + platform::errnoText(EACCES)},
        {"another user's link at the end",
         [&](const std::string &top) {
             return testsupport::plantLinkAsNobody(shared(top), "s", top + "/private/secret") ? top + "/shared/s"
                                                                                                 : std::string();
         },
         true, "open " + platform::errnoText(EACCES)},
        {"one's own link in the folder part of a shared folder",
         [&](const std::string &top) {
             return ::symlink("../private", (shared(top) + "/d").c_str()) == 0 ? top + "/shared/d/secret"
                                                                                : std::string();
         },
         false, "secret\n"},
        {"a link to a link, back up through ..",
         [](const std::string &top) {
             const bool isMade = ::mkdir((top + "/a").c_str(), 0700) == 0 &&
                                 ::symlink("../private", (top + "/a/p").c_str()) == 0 &&
                                 ::symlink("a/p", (top + "/p").c_str()) == 0;
             return isMade ? top + "/p/../private/./secret" : std::string();
         },
         false, "secret\n"},
        {"as many links as the kernel follows", [&](const std::string &top) { return chain(top, 40); }, false,
         "secret\n"},
        {"one link more", [&](const std::string &top) { return chain(top, 41); }, false,
         "open " + platform::errnoText(ELOOP)},
        {"a loop of links in the folder part",
         [](const std::string &top) {
             const bool isMade = ::symlink("b", (top + "/a").c_str()) == 0 && ::symlink("a", (top + "/b").c_str()) == 0;
             return isMade ? top + "/a/secret" : std::string();
         },
         false, "open " + platform::errnoText(ELOOP)},
        {"a file taken as a folder", [](const std::string &top) { return top + "/private/secret/x"; }, false,
         "open " + platform::errnoText(ENOTDIR)},
        {"a file named as a folder", [](const std::string &top) { return top + "/private/secret/"; }, false,
         "open " + platform::errnoText(ENOTDIR)},
        {"a missing folder", [](const std::string &top) { return top + "/missing/secret"; }, false,
         "open " + platform::errnoText(ENOENT)},
    };
    for (const SShape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        if (shape.isPlantedByAnotherUser && !testsupport::canActAsAnotherUser()) {
            std::printf("skipped without root: %s\n", shape.name);
            continue;
        }
        CScratchFolder top;
        ASSERT_EQ(0, ::mkdir(top.file("private").c_str(), 0700));
        writeFile(top.file("private/secret"), "secret\n");
        const std::string name = shape.make(top.path());
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(shape.outcome, readThroughTheDoor(name, 100));
        for (const std::string &entry : CScratchFolder::namesIn(top.file("shared")))
            std::remove(top.file("shared/" + entry).c_str());
        for (const char *entry : {"shared", "private/secret", "private", "a/p", "a"}) {
            std::remove(top.file(entry).c_str());
        }
    }
}

// Reads at offsets and in pieces see the file's bytes and tell its end.
TEST(CFileReaderTest, PiecesAndOffsetsReadTheFilesBytes)
{
    CScratchFolder folder;
    writeFile(folder.file("f"), "0123456789");
    CFileReader file(folder.file("f"));
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(10u, file.size());
    char piece[4] = {};
    EXPECT_EQ(4u, file.read(piece, 4));
    EXPECT_EQ("0123", std::string(piece, 4));
    EXPECT_FALSE(file.isAtEnd());
    EXPECT_TRUE(file.readAt(7, piece, 3));
    EXPECT_EQ("789", std::string(piece, 3));
    EXPECT_FALSE(file.readAt(8, piece, 3));
    EXPECT_TRUE(file.seek(4));
    std::string rest;
    EXPECT_TRUE(file.readAll(rest));
    EXPECT_EQ("456789", rest);
    EXPECT_TRUE(file.isAtEnd());
    EXPECT_EQ(0, file.error());
}

// A file over the bound is refused from its size, before a byte of it is
// read: an 8 GiB file costs no time and no memory.
TEST(CFileReaderTest, AFileOverTheBoundIsRefusedBeforeAnythingIsRead)
{
    CScratchFolder folder;
    writeFile(folder.file("f"), "123456");
    CFileReader file(folder.file("f"));
    std::string text = "earlier";
    EXPECT_FALSE(file.readAll(text, 5));
    EXPECT_EQ(EFBIG, file.error());
    EXPECT_EQ(0u, file.position());
    EXPECT_EQ("", text);
}

// The check that the binding installs runs Python's signal handlers:
// between two chunks of a long read, so that Ctrl-C ends it.
TEST(CFileReaderTest, CtrlCDuringALongReadEndsIt)
{
    CScratchFolder folder;
    ASSERT_TRUE(makeSparse(folder.file("f"), 64u << 20));
    static int s_checks;
    s_checks = 0;
    CInterruptCheck::install([] { return ++s_checks == 3; });
    CFileReader file(folder.file("f"));
    std::vector<char> buffer(64u << 20);
    bool isInterrupted = false;
    try {
        file.read(buffer.data(), buffer.size());
    } catch (const InterruptedException &) {
        isInterrupted = true;
    }
    CInterruptCheck::install(nullptr);
    EXPECT_TRUE(isInterrupted);
    EXPECT_EQ(3, s_checks);
    EXPECT_LT(file.position(), buffer.size());
}

} // namespace
} // namespace velm
