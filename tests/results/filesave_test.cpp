// What every save that replaces a file (test specification, test bench, C
// source) does with a symbolic link, a file the caller may not write, and a
// disk that takes no more bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/deadline.h"
#include "../support/filesizelimit.h"
#include "../support/otheruser.h"
#include "../support/redirectedoutput.h"
#include "../support/scratchfolder.h"
#include "../testspec/testrecords.h"
#include "controllers/cmulticoreconnectionmgr.h"
#include "core/cfilewriter.h"
#include "core/clogger.h"
#include "core/connectionmgr.h"
#include "platform/platform.h"
#include "results/csourcecodefile.h"
#include "results/ctestbench.h"
#include "results/ctestreportcontainer.h"
#include "testspec/ctestreportconfig.h"
#include "testspec/ctestspecification.h"

using namespace velm;
using velm::testrec::failureOf;
using velm::testrec::SFailure;
using velm::testsupport::CFileSizeLimit;
using velm::testsupport::CScratchFolder;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;

namespace {

typedef std::function<void(const std::string &target)> SaveTo;

// One saver: a file of its kind, and how a script loads such a file,
// changes it and saves it to a target.
struct SSaver {
    const char *name;
    std::string (*text)(int entries);
    SaveTo (*open)(const std::string &source);
    const char *openKind;
    const char *openMessage;
    const char *openKey;
    // The failure of a save whose file refused the bytes written.
    const char *writeMessage;
};

std::string specText(int entries)
{
    std::string text = "id: base\ntests:\n";
    for (int k = 0; k < entries; ++k)
        text += "- id: t" + std::to_string(k) + "\n  desc: words that fill the file\n";
    return text;
}

SaveTo openSpec(const std::string &source)
{
    CTestSpecificationSPtr spec = CTestSpecification::load(source);
    spec->setTestId("saved");
    return [spec](const std::string &target) { spec->save(target); };
}

std::string benchText(int entries)
{
    std::string text = "testCases:\n  tests:\n";
    for (int k = 0; k < entries; ++k)
        text += "  - id: t" + std::to_string(k) + "\n    desc: words that fill the file\n";
    return text;
}

SaveTo openBench(const std::string &source)
{
    CTestBenchSPtr bench = CTestBench::load(source);
    bench->getTestSpecification(false)->getDerivedTestSpec(0)->setTestId("saved");
    return [bench](const std::string &target) { bench->save(target); };
}

std::string sourceText(int entries)
{
    std::string text = "int x;\n/*#\n  - id: first\n */\n";
    for (int k = 0; k < entries; ++k)
        text += "int f" + std::to_string(k) + "(void) { return " + std::to_string(k) + "; }\n";
    return text;
}

SaveTo openSource(const std::string &source)
{
    auto file = std::make_shared<CSourceCodeFile>();
    CTestBenchSPtr bench = file->load(source);
    bench->getTestSpecification(false)->getDerivedTestSpec(0)->setTestId("saved");
    return [file, bench](const std::string &target) { file->saveAs(target, bench, true); };
}

const SSaver SAVERS[] = {
    {"test specification", specText, openSpec, "SystemException",
     "Can not open file to save test specification!", "file",
     "Can not save test specification to file!"},
    {"test bench", benchText, openBench, "SystemException", "Can not open file for writing!",
     "file", "Can not write data to file!"},
    {"C source", sourceText, openSource, "IOException", "Can't write source file!", "fileName",
     "Can not save cource code file!"},
};

bool isLink(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string linkText(const std::string &path)
{
    char buffer[4096];
    ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes that the saver writes into a plain file.
std::string savedBytes(const SSaver &saver, const std::string &source)
{
    CScratchFolder plain;
    saver.open(source)(plain.file("plain"));
    return readFile(plain.file("plain"));
}

constexpr uid_t NOBODY = 65534;

// Runs the action as the user nobody when this process is root, for whom
// every file is writable; otherwise as this process. The failure comes back
// through a pipe.
SFailure failureAsUnprivileged(const std::function<void()> &action)
{
    if (::geteuid() != 0)
        return failureOf(action);
    int channel[2];
    if (::pipe(channel) != 0)
        return {"pipe failed", "", {}};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
            report = std::string("could not become nobody") + '\0' + '\0';
        } else {
            SFailure failure = failureOf(action);
            report = failure.kind + '\0' + failure.message + '\0';
            for (const std::string &item : failure.data)
                report += item + '\0';
        }
        ssize_t written = ::write(channel[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    ssize_t length;
    while ((length = ::read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<size_t>(length));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {"the unprivileged child failed", report, {}};
    std::vector<std::string> fields;
    for (size_t at = 0; at < report.size();) {
        size_t end = report.find('\0', at);
        fields.push_back(report.substr(at, end - at));
        at = end + 1;
    }
    SFailure failure;
    failure.kind = fields.at(0);
    failure.message = fields.at(1);
    failure.data.assign(fields.begin() + 2, fields.end());
    return failure;
}

} // namespace

TEST(FileSaveTest, ALinkStaysAndItsFileIsReplaced)
{
    for (const SSaver &saver : SAVERS) {
        for (bool isRelative : {true, false}) {
            SCOPED_TRACE(std::string(saver.name) + (isRelative ? ", relative" : ", absolute"));
            CScratchFolder files;
            CScratchFolder links;
            const std::string real = files.file("real");
            const std::string original = saver.text(2);
            writeFile(real, original);
            const std::string folderName = files.path().substr(files.path().rfind('/') + 1);
            const std::string pointsAt = isRelative ? "../" + folderName + "/real" : real;
            const std::string link = links.file("link");
            ASSERT_EQ(0, ::symlink(pointsAt.c_str(), link.c_str()));
            const std::string expected = savedBytes(saver, real);
            ASSERT_NE(original, expected);

            SaveTo save = saver.open(link);
            EXPECT_EQ("nothing thrown", failureOf([&] { save(link); }).kind);
            EXPECT_TRUE(isLink(link));
            EXPECT_EQ(pointsAt, linkText(link));
            EXPECT_EQ(expected, readFile(real));
            EXPECT_EQ(std::vector<std::string>{"real"}, files.names());
            EXPECT_EQ(std::vector<std::string>{"link"}, links.names());
        }
    }
}

TEST(FileSaveTest, ALinkToALinkIsFollowedToTheFile)
{
    for (const SSaver &saver : SAVERS) {
        SCOPED_TRACE(saver.name);
        CScratchFolder folder;
        const std::string real = folder.file("real");
        writeFile(real, saver.text(2));
        ASSERT_EQ(0, ::symlink("real", folder.file("inner").c_str()));
        ASSERT_EQ(0, ::symlink("inner", folder.file("outer").c_str()));
        const std::string expected = savedBytes(saver, real);

        saver.open(real)(folder.file("outer"));
        EXPECT_EQ("inner", linkText(folder.file("outer")));
        EXPECT_EQ("real", linkText(folder.file("inner")));
        EXPECT_EQ(expected, readFile(real));
        EXPECT_EQ((std::vector<std::string>{"inner", "outer", "real"}), sorted(folder.names()));
    }
}

TEST(FileSaveTest, ADanglingLinkGetsTheFileItPointsAt)
{
    for (const SSaver &saver : SAVERS) {
        SCOPED_TRACE(saver.name);
        CScratchFolder files;
        CScratchFolder links;
        const std::string source = links.file("source");
        writeFile(source, saver.text(2));
        const std::string link = links.file("link");
        ASSERT_EQ(0, ::symlink(files.file("new").c_str(), link.c_str()));
        const std::string expected = savedBytes(saver, source);

        saver.open(source)(link);
        EXPECT_EQ(files.file("new"), linkText(link));
        EXPECT_EQ(expected, readFile(files.file("new")));
        EXPECT_EQ(std::vector<std::string>{"new"}, files.names());
        EXPECT_EQ((std::vector<std::string>{"link", "source"}), sorted(links.names()));
    }
}

TEST(FileSaveTest, ALinkLoopIsRefusedAsAFileThatCanNotBeOpened)
{
    for (const SSaver &saver : SAVERS) {
        SCOPED_TRACE(saver.name);
        CScratchFolder folder;
        const std::string source = folder.file("source");
        writeFile(source, saver.text(2));
        ASSERT_EQ(0, ::symlink("loop", folder.file("loop").c_str()));

        SaveTo save = saver.open(source);
        SFailure failure = failureOf([&] { save(folder.file("loop")); });
        EXPECT_EQ(saver.openKind, failure.kind);
        EXPECT_EQ(saver.openMessage, failure.message);
        ASSERT_FALSE(failure.data.empty());
        EXPECT_EQ(std::string(saver.openKey) + "=" + folder.file("loop"), failure.data.back());
        EXPECT_EQ((std::vector<std::string>{"loop", "source"}), sorted(folder.names()));
    }
}

// Only the folder must be writable for a rename, so the file's own mode
// decides.
TEST(FileSaveTest, AFileTheCallerMayNotWriteIsRefused)
{
    struct SCase {
        mode_t mode;
        bool isRefused;
    };
    const SCase cases[] = {{0444, true}, {0666, false}};
    for (const SSaver &saver : SAVERS) {
        for (const SCase &c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", mode " + std::to_string(c.mode));
            CScratchFolder folder;
            ASSERT_EQ(0, ::chmod(folder.path().c_str(), 0777));
            const std::string target = folder.file("target");
            const std::string original = saver.text(2);
            writeFile(target, original);
            ASSERT_EQ(0, ::chmod(target.c_str(), c.mode));
            const std::string expected = savedBytes(saver, target);

            SFailure failure = failureAsUnprivileged([&] { saver.open(target)(target); });
            std::vector<std::string> names = folder.names();
            if (c.isRefused) {
                EXPECT_EQ(saver.openKind, failure.kind) << failure.message;
                EXPECT_EQ(saver.openMessage, failure.message);
                ASSERT_FALSE(failure.data.empty());
                EXPECT_EQ(std::string(saver.openKey) + "=" + target, failure.data.back());
                EXPECT_EQ(original, readFile(target));
            } else {
                EXPECT_EQ("nothing thrown", failure.kind) << failure.message;
                EXPECT_EQ(expected, readFile(target));
            }
            EXPECT_EQ(std::vector<std::string>{"target"}, names);
        }
    }
}

// A block of the emitter that does not fit reaches the file during the
// writing, a few bytes only when the stream is flushed at the end: both are
// the same failure.
TEST(FileSaveTest, AFullDiskKeepsTheFileAndNamesItsErrorAndTheFile)
{
    struct SCase {
        int entries;
        rlim_t room;
        const char *when;
    };
    const SCase cases[] = {{5, 100, "at the end"}, {3000, 1024, "while writing"}};
    for (const SSaver &saver : SAVERS) {
        for (const SCase &c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", " + c.when);
            CScratchFolder folder;
            const std::string path = folder.file("kept");
            const std::string original = saver.text(c.entries);
            ASSERT_GT(original.size(), c.room);
            writeFile(path, original);
            SaveTo save = saver.open(path);

            SFailure failure;
            {
                CFileSizeLimit limit(c.room);
                ASSERT_TRUE(limit.isSet());
                failure = failureOf([&] { save(path); });
            }
            EXPECT_EQ("SystemException", failure.kind);
            EXPECT_EQ(saver.writeMessage, failure.message);
            EXPECT_EQ((std::vector<std::string>{"sysE=" + platform::errnoText(EFBIG),
                                                "sysC=" + std::to_string(EFBIG), "file=" + path}),
                      failure.data);
            EXPECT_EQ(original, readFile(path));
            EXPECT_EQ(std::vector<std::string>{"kept"}, folder.names());
        }
    }
}

// A device takes the bytes itself: a null one swallows them, a full one
// refuses them with the save's error; neither becomes a plain file.
TEST(FileSaveTest, ADeviceIsWrittenDirectlyAndStaysADevice)
{
    for (const SSaver &saver : SAVERS) {
        SCOPED_TRACE(saver.name);
        CScratchFolder folder;
        const std::string source = folder.file("source");
        writeFile(source, saver.text(2));
        const std::string null = folder.file("null");
        const std::string full = folder.file("full");
        if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            GTEST_SKIP() << "this process may not make device nodes";
        SaveTo save = saver.open(source);

        EXPECT_EQ("nothing thrown", failureOf([&] { save(null); }).kind);
        SFailure failure = failureOf([&] { save(full); });
        EXPECT_EQ("SystemException", failure.kind);
        EXPECT_EQ(saver.writeMessage, failure.message);
        EXPECT_EQ((std::vector<std::string>{"sysE=" + platform::errnoText(ENOSPC),
                                            "sysC=" + std::to_string(ENOSPC), "file=" + full}),
                  failure.data);
        struct stat info;
        for (const std::string &device : {null, full}) {
            ASSERT_EQ(0, ::lstat(device.c_str(), &info));
            EXPECT_TRUE(S_ISCHR(info.st_mode)) << device;
        }
        EXPECT_EQ((std::vector<std::string>{"full", "null", "source"}), sorted(folder.names()));
    }
}

namespace {

// A saver of a new document, appended or replacing the file, and how the
// document that starts at a byte offset of the file is read back.
struct SAppender {
    const char *name;
    // A file of the kind with one document on one line.
    const char *oneLine;
    // Saves a document whose (first) test has the id.
    void (*save)(const std::string &path, const std::string &id, bool isAppend);
    std::string (*idAt)(const std::string &path, size_t offset);
    // The failure of a save whose file refused the bytes written.
    const char *writeMessage;
};

const SAppender APPENDERS[] = {
    {"test specification", "id: t0\n",
     [](const std::string &path, const std::string &id, bool isAppend) {
         CTestSpecification::parseTestSpec("id: " + id + "\nfunc: [f, [1], rv]\n")
             ->save(path, isAppend);
     },
     [](const std::string &path, size_t offset) {
         return CTestSpecification::load(path, offset)->getTestId();
     },
     "Can not save test specification to file!"},
    {"test bench", "testCases: {tests: [{id: t0}]}\n",
     [](const std::string &path, const std::string &id, bool isAppend) {
         CTestBench::parse("testCases:\n  tests:\n  - id: " + id + "\n")->save(path, isAppend);
     },
     [](const std::string &path, size_t offset) {
         return CTestBench::load(path, offset)
             ->getTestSpecification(true)
             ->getDerivedTestSpec(0)
             ->getTestId();
     },
     "Can not write data to file!"},
};

// The test id of the document at the offset, or why it could not be read.
std::string idRead(const SAppender &appender, const std::string &path, size_t offset)
{
    std::string id;
    SFailure failure = failureOf([&] { id = appender.idAt(path, offset); });
    return failure.kind == "nothing thrown" ? id : failure.kind + ": " + failure.message;
}

} // namespace

// Whatever the file held stays in front of the appended document, which
// reads back from where the earlier content ended; the earlier document
// reads back too, also when its last line had no line break.
TEST(FileSaveTest, AnAppendKeepsTheEarlierContent)
{
    struct SCase {
        const char *name;
        bool isExisting;
        bool isOneLine;
        bool isLineBreakCut;
    };
    const SCase cases[] = {{"missing file", false, false, false},
                           {"empty file", true, false, false},
                           {"one line", true, true, false},
                           {"one line without its line break", true, true, true}};
    for (const SAppender &appender : APPENDERS) {
        for (const SCase &c : cases) {
            SCOPED_TRACE(std::string(appender.name) + ", " + c.name);
            CScratchFolder folder;
            const std::string path = folder.file("tests.yaml");
            std::string earlier = c.isOneLine ? appender.oneLine : "";
            if (c.isLineBreakCut)
                earlier.pop_back();
            if (c.isExisting)
                writeFile(path, earlier);

            const SFailure failure = failureOf([&] { appender.save(path, "t1", true); });
            EXPECT_EQ("nothing thrown", failure.kind) << failure.message;
            if (failure.kind != "nothing thrown")
                continue;
            const std::string saved = readFile(path);
            EXPECT_EQ(earlier, saved.substr(0, earlier.size()));
            EXPECT_EQ("t1", idRead(appender, path, earlier.size()));
            if (c.isOneLine) {
                EXPECT_EQ("t0", idRead(appender, path, 0));
            }
            EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());
        }
    }
}

// An append whose copy of the earlier content, or whose document, finds the
// disk full fails with the save's error and leaves the file as it was.
TEST(FileSaveTest, AnAppendToAFullDiskKeepsTheFile)
{
    for (const SAppender &appender : APPENDERS) {
        std::string original;
        for (int k = 0; k < 200; ++k)
            original += std::string("---\n") + appender.oneLine;
        struct SCase {
            rlim_t room;
            const char *when;
        };
        const SCase cases[] = {{1024, "in the copy"}, {original.size() + 8, "in the document"}};
        for (const SCase &c : cases) {
            SCOPED_TRACE(std::string(appender.name) + ", " + c.when);
            CScratchFolder folder;
            const std::string path = folder.file("tests.yaml");
            writeFile(path, original);

            SFailure failure;
            {
                CFileSizeLimit limit(c.room);
                ASSERT_TRUE(limit.isSet());
                failure = failureOf([&] { appender.save(path, "t1", true); });
            }
            EXPECT_EQ("SystemException", failure.kind);
            EXPECT_EQ(appender.writeMessage, failure.message);
            EXPECT_EQ((std::vector<std::string>{"sysE=" + platform::errnoText(EFBIG),
                                                "sysC=" + std::to_string(EFBIG), "file=" + path}),
                      failure.data);
            EXPECT_EQ(original, readFile(path));
            EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());
        }
    }
}

// A device can not be read back for a copy: it takes the appended document
// itself and stays a device.
TEST(FileSaveTest, AnAppendToADeviceWritesTheDevice)
{
    for (const SAppender &appender : APPENDERS) {
        SCOPED_TRACE(appender.name);
        const SFailure failure = failureOf([&] { appender.save("/dev/null", "t1", true); });
        EXPECT_EQ("nothing thrown", failure.kind) << failure.message;
        struct stat info;
        ASSERT_EQ(0, ::stat("/dev/null", &info));
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
}

namespace {

// The test id of every document of a file of saved documents, sorted, or
// why one could not be read. A document starts at the file's start or at a
// line "---".
std::vector<std::string> idsOfDocuments(const SAppender &appender, const std::string &path)
{
    const std::string text = readFile(path);
    std::vector<std::string> ids{idRead(appender, path, 0)};
    for (size_t at = text.find("\n---"); at != std::string::npos; at = text.find("\n---", at + 1))
        ids.push_back(idRead(appender, path, at + 1));
    return sorted(ids);
}

// The child's exit status, or -1 when it was still running after the
// seconds (it is killed then).
int exitOfChild(pid_t child, int seconds)
{
    int status = 0;
    for (int waited = 0; waited < seconds * 100; ++waited) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0)
            return -1;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// A child process that appends count documents, with the test ids prefix0,
// prefix1, ..., once the gate (a pipe whose ends it is given) is closed by
// every other process; it exits with 0 when every append succeeded.
pid_t startAppending(const SAppender &appender, const std::string &path, const std::string &prefix,
                     int count, const int gate[2])
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::close(gate[1]);
    char go;
    // Nothing is ever written: the read ends when the gate closes.
    bool isFailed = ::read(gate[0], &go, 1) != 0;
    for (int k = 0; k < count; ++k) {
        const SFailure failure =
            failureOf([&] { appender.save(path, prefix + std::to_string(k), true); });
        isFailed = isFailed || failure.kind != "nothing thrown";
    }
    ::_exit(isFailed ? 1 : 0);
}

// True once a save told on its error output (the file errors) that it
// waits for the lock of the file path.
bool isToldWaiting(const std::string &errors, const std::string &path)
{
    char told[4096];
    std::snprintf(told, sizeof(told), CFileWriter::MSG_WAITING_FOR_LOCK, path.c_str());
    return readFile(errors).find(told) != std::string::npos;
}

} // namespace

// Two processes that append to one file at the same time (which neither has
// made yet) keep every document of both, each readable from where it starts.
TEST(FileSaveTest, TwoProcessesAppendingKeepEveryDocument)
{
    constexpr int APPENDS = 60;
    for (const SAppender &appender : APPENDERS) {
        SCOPED_TRACE(appender.name);
        CScratchFolder folder;
        const std::string path = folder.file("tests.yaml");
        int gate[2];
        ASSERT_EQ(0, ::pipe(gate));
        const pid_t first = startAppending(appender, path, "a", APPENDS, gate);
        const pid_t second = startAppending(appender, path, "b", APPENDS, gate);
        ::close(gate[0]);
        ::close(gate[1]);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        EXPECT_EQ(0, exitOfChild(first, 600));
        EXPECT_EQ(0, exitOfChild(second, 600));

        std::vector<std::string> expected;
        for (const char *prefix : {"a", "b"})
            for (int k = 0; k < APPENDS; ++k)
                expected.push_back(prefix + std::to_string(k));
        EXPECT_EQ(sorted(expected), idsOfDocuments(appender, path));
        EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());
    }
}

// A save that finds the file locked by another save waits for it, and then
// works on the file that is there when it gets the lock: the other save has
// replaced the file that it waited on. An append keeps the document that the
// other save added, a save that replaces the file replaces it.
TEST(FileSaveTest, ASaveWaitsForTheLockAndWorksOnTheFileReplacedMeanwhile)
{
    for (const SAppender &appender : APPENDERS) {
        for (bool isAppend : {true, false}) {
            SCOPED_TRACE(std::string(appender.name) + (isAppend ? ", appended" : ", replaced"));
            CScratchFolder folder;
            const std::string path = folder.file("tests.yaml");
            writeFile(path, std::string("---\n") + appender.oneLine);
            const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_LE(0, held);
            ASSERT_EQ(0, ::flock(held, LOCK_EX));
            CScratchFolder errors;
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(held);
                const int error = ::open(errors.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (error < 0 || ::dup2(error, 2) != 2)
                    ::_exit(2);
                const SFailure failure = failureOf([&] { appender.save(path, "t2", isAppend); });
                ::_exit(failure.kind == "nothing thrown" ? 0 : 1);
            }
            ASSERT_GT(child, 0);
            bool isWaiting = false;
            int status = 0;
            for (int polls = 0; polls < 60000 && !isWaiting; ++polls) {
                if (::waitpid(child, &status, WNOHANG) != 0)
                    break;
                isWaiting = isToldWaiting(errors.file("stderr"), path);
                if (!isWaiting)
                    ::usleep(2000);
            }
            EXPECT_TRUE(isWaiting) << "the save did not wait for the lock";

            // What another appender does while it holds the lock.
            const std::string replacement = folder.file("replacement");
            writeFile(replacement, readFile(path));
            appender.save(replacement, "t1", true);
            ASSERT_EQ(0, ::rename(replacement.c_str(), path.c_str()));
            ::close(held);

            const int exit = exitOfChild(child, 600);
            if (isWaiting) {
                EXPECT_EQ(0, exit);
            }
            typedef std::vector<std::string> Ids;
            const Ids expected = isAppend ? Ids{"t0", "t1", "t2"} : Ids{"t2"};
            EXPECT_EQ(expected, idsOfDocuments(appender, path));
            EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());
        }
    }
}

namespace {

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

// A save in a child process that waits for the lock of a file that this
// process holds; the child's standard error goes to a file of its own.
class CWaitingSave {
public:
    CWaitingSave(const SAppender &appender, const std::string &path, const std::string &id,
                 bool isAppend, const std::string &errors)
        : m_held(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), m_child(-1), m_isWaiting(false)
    {
        if (m_held < 0 || ::flock(m_held, LOCK_EX) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_held);
            const int error = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (error < 0 || ::dup2(error, 2) != 2)
                ::_exit(2);
            const SFailure failure = failureOf([&] { appender.save(path, id, isAppend); });
            ::_exit(failure.kind == "nothing thrown" ? 0 : 1);
        }
        int status = 0;
        for (int polls = 0; polls < 60000 && m_child > 0 && !m_isWaiting; ++polls) {
            if (::waitpid(m_child, &status, WNOHANG) != 0) {
                m_child = -1;
                break;
            }
            m_isWaiting = isToldWaiting(errors, path);
            if (!m_isWaiting)
                ::usleep(2000);
        }
    }
    ~CWaitingSave() { release(); }
    CWaitingSave(const CWaitingSave &) = delete;
    CWaitingSave &operator=(const CWaitingSave &) = delete;

    bool isWaiting() const { return m_isWaiting; }
    // Gives up the lock: the save's exit status, 0 when it succeeded.
    int release()
    {
        if (m_held >= 0)
            ::close(m_held);
        m_held = -1;
        const int exit = m_child > 0 ? exitOfChild(m_child, 600) : -1;
        m_child = -1;
        return exit;
    }

private:
    int m_held;
    pid_t m_child;
    bool m_isWaiting;
};

mode_t modeOf(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

} // namespace

// A file that only its owner may read is never copied into a temporary that
// others may read: not while a save waits with the whole new content for the
// lock, nor while an append waits to copy the earlier content.
TEST(FileSaveTest, AWaitingSaveKeepsItsTemporaryAsPrivateAsTheFile)
{
    CUmask mask(022);
    for (const SAppender &appender : APPENDERS) {
        for (bool isAppend : {true, false}) {
            SCOPED_TRACE(std::string(appender.name) + (isAppend ? ", appended" : ", replaced"));
            CScratchFolder folder;
            CScratchFolder errors;
            const std::string path = folder.file("tests.yaml");
            writeFile(path, std::string("---\n") + appender.oneLine);
            ASSERT_EQ(0, ::chmod(path.c_str(), 0600));

            CWaitingSave save(appender, path, "t1", isAppend, errors.file("stderr"));
            ASSERT_TRUE(save.isWaiting()) << "the save did not wait for the lock";
            std::vector<std::string> temporaries = folder.names();
            temporaries.erase(std::find(temporaries.begin(), temporaries.end(), "tests.yaml"));
            ASSERT_EQ(1u, temporaries.size());
            EXPECT_EQ(mode_t(0600), modeOf(folder.file(temporaries[0])));
            EXPECT_EQ(0, save.release());

            EXPECT_EQ(mode_t(0600), modeOf(path));
            typedef std::vector<std::string> Ids;
            EXPECT_EQ(isAppend ? (Ids{"t0", "t1"}) : Ids{"t1"}, idsOfDocuments(appender, path));
            EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());
        }
    }
}

// A file that a save makes gets the mode that the mask leaves, with write
// for its owner alone whatever the mask leaves to group and others.
TEST(FileSaveTest, ANewFileGetsTheModeThatTheMaskLeaves)
{
    struct SCase {
        mode_t mask;
        mode_t mode;
    };
    const SCase cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0644}, {0, 0644}};
    for (const SAppender &appender : APPENDERS) {
        for (bool isAppend : {true, false}) {
            for (const SCase &c : cases) {
                SCOPED_TRACE(std::string(appender.name) + (isAppend ? ", appended" : ", replaced") +
                             ", mask " + std::to_string(c.mask));
                CScratchFolder folder;
                const std::string path = folder.file("tests.yaml");
                {
                    CUmask mask(c.mask);
                    appender.save(path, "t1", isAppend);
                }
                EXPECT_EQ(c.mode, modeOf(path));
                EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());
            }
        }
    }
}

// A writer stopped while it holds the lock would keep the others waiting
// without a word: a long wait says once which file's lock it waits for.
TEST(FileSaveTest, AWriterWaitingLongForTheLockSaysWhichFile)
{
    const SAppender &appender = APPENDERS[0];
    for (bool isAppend : {true, false}) {
        SCOPED_TRACE(isAppend ? "appended" : "replaced");
        CScratchFolder folder;
        CScratchFolder errors;
        const std::string path = folder.file("tests.yaml");
        writeFile(path, std::string("---\n") + appender.oneLine);

        CWaitingSave save(appender, path, "t1", isAppend, errors.file("stderr"));
        ASSERT_TRUE(save.isWaiting()) << "the save did not wait for the lock";
        EXPECT_EQ(0, save.release());
        EXPECT_EQ("Waiting for the lock of file '" + path +
                      "', which another writer holds (Ctrl-C ends the wait).\n",
                  readFile(errors.file("stderr")));
    }
}

// A link put in place of the file while a save waits for the lock stays a
// link: the save works on the file that the link leads to, also in another
// folder, and leaves no temporary behind.
TEST(FileSaveTest, ALinkPutInPlaceOfTheFileDuringTheWaitStaysALink)
{
    const SAppender &appender = APPENDERS[0];
    for (bool isAppend : {true, false}) {
        for (bool isOtherFolder : {false, true}) {
            SCOPED_TRACE(std::string(isAppend ? "appended" : "replaced") +
                         (isOtherFolder ? ", other folder" : ", same folder"));
            CScratchFolder folder;
            CScratchFolder other;
            CScratchFolder errors;
            const std::string path = folder.file("tests.yaml");
            writeFile(path, std::string("---\n") + appender.oneLine);
            const std::string real = (isOtherFolder ? other : folder).file("real.yaml");
            appender.save(real, "r0", false);

            CWaitingSave save(appender, path, "t1", isAppend, errors.file("stderr"));
            ASSERT_TRUE(save.isWaiting()) << "the save did not wait for the lock";
            const std::string link = folder.file("link");
            ASSERT_EQ(0, ::symlink(real.c_str(), link.c_str()));
            ASSERT_EQ(0, ::rename(link.c_str(), path.c_str()));
            EXPECT_EQ(0, save.release());

            EXPECT_TRUE(isLink(path));
            EXPECT_EQ(real, linkText(path));
            typedef std::vector<std::string> Ids;
            EXPECT_EQ(isAppend ? (Ids{"r0", "t1"}) : Ids{"t1"}, idsOfDocuments(appender, real));
            typedef std::vector<std::string> Names;
            EXPECT_EQ(isOtherFolder ? Names{"tests.yaml"} : (Names{"real.yaml", "tests.yaml"}),
                      sorted(folder.names()));
            EXPECT_EQ(isOtherFolder ? Names{"real.yaml"} : Names{}, other.names());
        }
    }
}

namespace {

// A writer of the system that replaces a file through a temporary, and how
// it refuses a file that it can not open: every saver, every appender and a
// report.
struct SLinkWriter {
    std::string name;
    // Makes what the writer saves (its files in folder) and how it saves.
    std::function<SaveTo(const std::string &folder)> prepare;
    std::string openKind;
    // Followed by the target's name where openKey is empty.
    std::string openMessage;
    std::string openKey;
    // Documented to write devices and pipes, which it writes directly.
    bool isWritingDevices;
};

// Whether the failure is the writer's refusal of the target.
bool isRefusal(const SLinkWriter &writer, const SFailure &failure, const std::string &target)
{
    if (writer.openKey.empty())
        return failure.kind == writer.openKind && failure.message == writer.openMessage + target;
    return failure.kind == writer.openKind && failure.message == writer.openMessage &&
           std::find(failure.data.begin(), failure.data.end(), writer.openKey + "=" + target) != failure.data.end();
}

std::vector<SLinkWriter> linkWriters()
{
    std::vector<SLinkWriter> writers;
    for (const SSaver &saver : SAVERS) {
        writers.push_back({std::string(saver.name) + " save",
                           [&saver](const std::string &folder) {
                               const std::string source = folder + "/source";
                               writeFile(source, saver.text(2));
                               return saver.open(source);
                           },
                           saver.openKind, saver.openMessage, saver.openKey, true});
    }
    for (const SAppender &appender : APPENDERS) {
        const SSaver &saver = *std::find_if(std::begin(SAVERS), std::end(SAVERS), [&](const SSaver &each) {
            return std::string(each.name) == appender.name;
        });
        writers.push_back({std::string(appender.name) + " append",
                           [&appender](const std::string &) {
                               return SaveTo([&appender](const std::string &target) {
                                   appender.save(target, "appended", true);
                               });
                           },
                           saver.openKind, saver.openMessage, saver.openKey, true});
    }
    writers.push_back({"YAML report",
                       [](const std::string &folder) {
                           return SaveTo([folder](const std::string &target) {
                               auto config = std::make_shared<CTestReportConfig>();
                               config->setYspecFileName(folder + "/tests.yaml");
                               config->setOutputFormat(CTestReportConfig::FMT_YAML);
                               config->setFileName(target);
                               CTestBench::saveYAML(std::make_shared<CTestReportContainer>(), config);
                           });
                       },
                       "IOException", "Can not open file for writing!", "fileName", true});
    // The recorders of API calls start a recording of their own.
    const std::string logOpenFailed = "Can not open log file: ";
    writers.push_back({"recorder",
                       [](const std::string &) {
                           return SaveTo([](const std::string &target) { CLogger(target, CLogger::PYTHON); });
                       },
                       "IOException", logOpenFailed, "", false});
    writers.push_back({"connection's recorder",
                       [](const std::string &) {
                           return SaveTo([](const std::string &target) {
                               // A library folder is looked at only when it connects.
                               std::make_shared<ConnectionMgr>(std::string("/nowhere"))
                                   ->initLogger("mgr", target, CLogger::PYTHON);
                           });
                       },
                       "IOException", logOpenFailed, "", false});
    writers.push_back({"primary core's recorder",
                       [logOpenFailed](const std::string &) {
                           return SaveTo([logOpenFailed](const std::string &target) {
                               // The recording starts before the connection, which
                               // finds no library: only the recording counts here.
                               try {
                                   CMulticoreConnectionMgr().connectPrimaryCore(StrVector{target}, "", false, "",
                                                                                "", "/nowhere");
                               } catch (const IException &e) {
                                   if (e.getDescription().compare(0, logOpenFailed.size(), logOpenFailed) == 0)
                                       throw;
                               }
                           });
                       },
                       "IOException", logOpenFailed, "", false});
    return writers;
}

} // namespace

// In a sticky folder that everyone may write, a link that another user
// planted under the name that a save goes to is refused as the kernel
// refuses it, whatever it leads to: an existing private file or a name that
// does not exist yet. A link of one's own there is followed.
TEST(FileSaveTest, ALinkThatAnotherUserPlantedInASharedFolderIsRefused)
{
    if (!testsupport::canActAsAnotherUser())
        GTEST_SKIP() << "only root can plant a link as another user";
    struct SCase {
        const char *name;
        const char *pointsAt;
        bool isPlantedByNobody;
    };
    const SCase cases[] = {
        {"another user's link to a private file", "../private/victim", true},
        {"another user's link to a missing name", "../private/new", true},
        {"one's own link", "../private/victim", false},
    };
    const std::string victimText = "id: victim\n";
    for (const SLinkWriter &writer : linkWriters()) {
        for (const SCase &c : cases) {
            SCOPED_TRACE(writer.name + ", " + c.name);
            CScratchFolder top;
            CScratchFolder sources;
            const SaveTo save = writer.prepare(sources.path());
            const std::string privateFolder = top.file("private");
            ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
            const std::string victim = privateFolder + "/victim";
            writeFile(victim, victimText);
            ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
            const std::string shared = top.file("shared");
            ASSERT_TRUE(testsupport::makeSharedFolder(shared));
            const std::string link = shared + "/tests.yaml";
            if (c.isPlantedByNobody)
                ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "tests.yaml", c.pointsAt));
            else
                ASSERT_EQ(0, ::symlink(c.pointsAt, link.c_str()));

            const SFailure failure = failureOf([&] { save(link); });
            if (c.isPlantedByNobody) {
                EXPECT_TRUE(isRefusal(writer, failure, link)) << failure.kind << ": " << failure.message;
                EXPECT_EQ(victimText, readFile(victim));
                EXPECT_EQ(std::vector<std::string>{"victim"}, sorted(CScratchFolder::namesIn(privateFolder)));
            } else {
                EXPECT_EQ("nothing thrown", failure.kind) << failure.message;
                EXPECT_NE(victimText, readFile(victim));
            }
            EXPECT_TRUE(isLink(link));
            EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, CScratchFolder::namesIn(shared));
            testsupport::removeSharedFolder(shared, "tests.yaml");
            std::remove(victim.c_str());
            std::remove((privateFolder + "/new").c_str());
            ::rmdir(privateFolder.c_str());
        }
    }
}

// A folder is no file to save to: refused as a file that can not be opened,
// before anything is written, and left as it was.
TEST(FileSaveTest, AFolderIsRefusedAsAFileThatCanNotBeOpened)
{
    for (const SLinkWriter &writer : linkWriters()) {
        SCOPED_TRACE(writer.name);
        CScratchFolder top;
        CScratchFolder sources;
        const SaveTo save = writer.prepare(sources.path());
        const std::string folder = top.file("tests.yaml");
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));

        const SFailure failure = failureOf([&] { save(folder); });
        EXPECT_TRUE(isRefusal(writer, failure, folder)) << failure.kind << ": " << failure.message;
        EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, top.names());
        EXPECT_TRUE(CScratchFolder::namesIn(folder).empty());
        ::rmdir(folder.c_str());
    }
}

// A pipe or a file that another user planted in a sticky folder that everyone
// may write is refused as the kernel refuses it: a save would hand the file
// to that user, or wait for ever for a reader that never comes.
TEST(FileSaveTest, APipeOrAFileThatAnotherUserPlantedInASharedFolderIsRefused)
{
    if (!testsupport::canActAsAnotherUser())
        GTEST_SKIP() << "only root can plant a file as another user";
    struct SCase {
        const char *name;
        bool (*plant)(const std::string &folder, const std::string &name);
        const char *shape;
    };
    const SCase cases[] = {
        {"a pipe", [](const std::string &folder, const std::string &name) {
             return testsupport::plantFifoAsNobody(folder, name);
         }, "pipe"},
        {"a file", [](const std::string &folder, const std::string &name) {
             return testsupport::plantFileAsNobody(folder, name, "planted\n");
         }, "planted\n"},
    };
    testsupport::CDeadline deadline("saves to planted pipes", std::chrono::seconds(600));
    for (const SLinkWriter &writer : linkWriters()) {
        for (const SCase &c : cases) {
            SCOPED_TRACE(writer.name + ", " + c.name);
            CScratchFolder top;
            CScratchFolder sources;
            const SaveTo save = writer.prepare(sources.path());
            const std::string shared = top.file("shared");
            ASSERT_TRUE(testsupport::makeSharedFolder(shared));
            const std::string target = shared + "/results.yaml";
            ASSERT_TRUE(c.plant(shared, "results.yaml"));

            const SFailure failure = failureOf([&] { save(target); });
            EXPECT_TRUE(isRefusal(writer, failure, target)) << failure.kind << ": " << failure.message;
            struct stat info;
            ASSERT_EQ(0, ::lstat(target.c_str(), &info));
            EXPECT_EQ(std::string(c.shape), S_ISFIFO(info.st_mode) ? "pipe" : readFile(target));
            EXPECT_EQ(std::vector<std::string>{"results.yaml"}, CScratchFolder::namesIn(shared));
            testsupport::removeSharedFolder(shared, "results.yaml");
        }
    }
}

// A pipe that nobody reads is refused by every writer at once, as a file that
// can not be opened, rather than waited for; it stays a pipe. A device is
// written only by the writers that write devices: a recording goes to a
// regular file alone.
TEST(FileSaveTest, APipeWithoutAReaderIsRefusedAndADeviceUnlessTheWriterWritesDevices)
{
    testsupport::CDeadline deadline("saves to devices and pipes", std::chrono::seconds(600));
    for (const SLinkWriter &writer : linkWriters()) {
        SCOPED_TRACE(writer.name);
        CScratchFolder top;
        CScratchFolder sources;
        const SaveTo save = writer.prepare(sources.path());
        const std::string pipe = top.file("results.yaml");
        ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));

        const SFailure toPipe = failureOf([&] { save(pipe); });
        EXPECT_TRUE(isRefusal(writer, toPipe, pipe)) << toPipe.kind << ": " << toPipe.message;
        const SFailure toDevice = failureOf([&] { save("/dev/null"); });
        if (writer.isWritingDevices) {
            EXPECT_EQ("nothing thrown", toDevice.kind) << toDevice.message;
        } else {
            EXPECT_TRUE(isRefusal(writer, toDevice, "/dev/null")) << toDevice.kind << ": " << toDevice.message;
        }
        struct stat info;
        ASSERT_EQ(0, ::lstat(pipe.c_str(), &info));
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        ASSERT_EQ(0, ::lstat("/dev/null", &info));
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_EQ(std::vector<std::string>{"results.yaml"}, top.names());
    }
}

// A name that leads to the file that standard output or standard error goes
// to (a script run as "script > ci.log" or ">> ci.log") is written through
// that open file by every writer that writes devices and pipes: the log
// holds what the process wrote before the save, the saved text and what it
// wrote after, in order, and stays the file it was; so does a standard
// output that is a socket (a service's), through its descriptor. A
// recording, which writes regular files of its own alone, refuses such a
// name and leaves the log as it was.
TEST(FileSaveTest, ANameThatLeadsToTheProcesssOutputFileIsWrittenThroughIt)
{
    std::vector<SLinkWriter> writers = linkWriters();
    writers.push_back({"XML report",
                       [](const std::string &folder) {
                           return SaveTo([folder](const std::string &target) {
                               auto config = std::make_shared<CTestReportConfig>();
                               config->setYspecFileName(folder + "/tests.yaml");
                               config->setOutputFormat(CTestReportConfig::FMT_XML);
                               config->setFileName(target);
                               CTestBench::saveXML(std::make_shared<CTestReportContainer>(), config);
                           });
                       },
                       "IOException", "Can not open file for writing!", "fileName", true});
    struct SName {
        const char *name;
        int descriptor;
    };
    const SName names[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/9", 9}};
    testsupport::CDeadline deadline("saves to redirected output", std::chrono::seconds(600));
    // Where the output goes: a log that the shell cut or writes at its end,
    // or a socket (a service's output).
    const char *const outputs[] = {"> ci.log", ">> ci.log", "a socket"};
    for (const SLinkWriter &writer : writers) {
        for (const SName &name : names) {
            for (const std::string output : outputs) {
                const bool isAppended = output == ">> ci.log";
                SCOPED_TRACE(writer.name + " to " + name.name + ", " + output);
                CScratchFolder logs;
                CScratchFolder sources;
                const std::string log = logs.file("ci.log");
                writeFile(log, "an earlier run\n");
                // What a save to a plain file writes; a report names the
                // file that it is written to.
                std::string saved;
                if (writer.isWritingDevices) {
                    CScratchFolder plain;
                    writer.prepare(sources.path())(plain.file("saved"));
                    saved = readFile(plain.file("saved"));
                    ASSERT_FALSE(saved.empty());
                    for (size_t at = saved.find(plain.file("saved")); at != std::string::npos;
                         at = saved.find(plain.file("saved"), at))
                        saved.replace(at, plain.file("saved").size(), name.name);
                }
                const SaveTo save = writer.prepare(sources.path());
                const auto action = [&] {
                    const SFailure failure = failureOf([&] { save(name.name); });
                    if (failure.kind == "nothing thrown")
                        return 0;
                    return isRefusal(writer, failure, name.name) ? 1 : 2;
                };
                if (output == "a socket") {
                    std::string received;
                    EXPECT_EQ(writer.isWritingDevices ? 0 : 1,
                              testsupport::runWithSocketDescriptor(name.descriptor, false, action, received));
                    EXPECT_EQ(std::string(testsupport::EARLIER_LINE) + saved + testsupport::LATER_LINE, received);
                    continue;
                }
                const int result = testsupport::runWithRedirectedDescriptor(log, name.descriptor, isAppended, action);
                EXPECT_EQ(writer.isWritingDevices ? 0 : 1, result);
                EXPECT_EQ((isAppended ? "an earlier run\n" : "") + std::string(testsupport::EARLIER_LINE) + saved +
                              testsupport::LATER_LINE,
                          readFile(log));
                EXPECT_EQ(std::vector<std::string>{"ci.log"}, logs.names());
            }
        }
    }
}
