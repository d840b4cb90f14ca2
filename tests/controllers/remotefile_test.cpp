/*
 * Checks the copying of files between the script's machine and the IDE's host, where two temporary
 * folders play the two sides. Each test sends, fetches, asks for or removes files through one
 * controller, then looks at the folders directly and at the simulator's journal, which tells what
 * the IDE was really asked. Failures are checked by their exact type, text and data items, and by
 * what they leave behind: no request sent, no partial file, the earlier file unchanged. The
 * fixture clears the journal after its set-up, so counts of requests start at the test's own
 * calls.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/cremotefilecontroller.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::catchFrom;
using test::dataItem;
using test::fileText;
using test::TargetFixture;
using test::TempFolder;

// The journal entry that every remote file request goes through, whichever method made it; the
// first argument tells them apart.
const char OPERATION[] = "DuvalinkEclipse::RemoteFileOperation";

// Every byte value, line ends of both kinds and a zero inside.
std::string binaryContents()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes + "\r\n\n\0end" + bytes;
}

// The names in a folder, hidden ones included.
std::vector<std::string> namesIn(const std::string &folder)
{
    // The order of a directory_iterator is unspecified, so the names are sorted to be comparable.
    // The entries "." and ".." are not among them.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Limits the size of files this process writes; writes beyond fail with
// EFBIG instead of raising a signal.
class FileSizeLimit {
public:
    // The limit holds for the whole process, not just for the file under test. Keep the object's
    // scope as small as the call that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default this signal ends the process, and the test run with it. It has to be ignored
        // before the limit is set.
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Only the soft limit is lowered. The hard one stays, because a process without privileges
        // could not raise it again and the destructor would fail to restore the old state.
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the constructor in reverse: the limit is lifted first, so the default signal action
    // is not back while the small limit still holds.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

class RemoteFileTest : public TargetFixture {
protected:
    // The order matters: the base set-up provides the IDE and the connection, the host folder is
    // set before any file request, and recording begins before the controller is made.
    void SetUp() override
    {
        TargetFixture::SetUp();
        // Fatal, since a test body is not run after a fatal failure in SetUp; without the folder
        // its host paths would mean nothing.
        ASSERT_TRUE(m_sim.setHostFolder(m_ide.processId, m_host.path()));
        record();
        m_files = std::make_shared<CRemoteFileController>(m_connection);
        m_sim.clearJournal();
    }

    std::string local(const std::string &name) const { return m_folder.path() + "/" + name; }
    std::string host(const std::string &name) const { return m_host.path() + "/" + name; }

    // Kept apart from m_folder, so a file written on the wrong side is noticed.
    TempFolder m_host;
    CRemoteFileControllerSPtr m_files;
};

TEST_F(RemoteFileTest, AFileCopiedThereAndBackIsTheSameByteForByte)
{
    const std::string contents = binaryContents();
    m_folder.write("out.bin", contents);
    // A neighbour in the same folder. The listing after the write must show just these two names,
    // so the write may neither touch it nor leave a helper file.
    m_host.write("sub/keep.txt", "");
    m_host.write("sub/copy.bin", "an older, longer file that the write replaces whole");
    // The backslash is sent as given, as the first journal entry below shows, and the file still
    // lands in the folder sub.
    m_files->writeToRemote(local("out.bin"), "sub\\copy.bin");
    EXPECT_EQ(contents, fileText(host("sub/copy.bin")));
    EXPECT_EQ((std::vector<std::string>{"copy.bin", "keep.txt"}), namesIn(host("sub")));
    EXPECT_TRUE(m_files->exists("sub/copy.bin"));
    m_files->readFromRemote("sub/copy.bin", local("back.bin"));
    EXPECT_EQ(contents, fileText(local("back.bin")));
    EXPECT_TRUE(m_files->remove("sub/copy.bin"));
    EXPECT_FALSE(m_files->exists("sub/copy.bin"));
    // Removing a file that is already gone answers false and does not throw.
    EXPECT_FALSE(m_files->remove("sub/copy.bin"));
    const std::vector<std::string> asked = calls(OPERATION);
    // Six requests for write, exists, read, remove, exists and remove: one per call. Fatal because
    // the entries are indexed next.
    ASSERT_EQ(6u, asked.size());
    // Read against the order of the calls, the first argument is 4 for write, 1 for exists, 3 for
    // read and 2 for remove. The last pointer is NULL for exists and remove, which carry no
    // contents.
    EXPECT_EQ("4, \"sub\\copy.bin\", ptr, ptr, ptr", asked[0]);
    EXPECT_EQ("1, \"sub/copy.bin\", ptr, ptr, NULL", asked[1]);
    EXPECT_EQ("3, \"sub/copy.bin\", ptr, ptr, ptr", asked[2]);
    EXPECT_EQ("2, \"sub/copy.bin\", ptr, ptr, NULL", asked[3]);
    // No method is recorded, only the destructor's comment.
    m_files.reset();
    EXPECT_TRUE(recorded("remoteFileCtrl").empty());
    EXPECT_EQ(1u, recorded("# Dtor: ~CRemoteFileController").size());
}

TEST_F(RemoteFileTest, EmptyFilesTravelAndFoldersAreNoFiles)
{
    // Zero bytes is a valid size both ways: the target must exist and be empty, not keep its
    // earlier contents.
    m_host.write("empty.txt", "");
    const std::string target = m_folder.write("was-full.txt", "earlier contents");
    m_files->readFromRemote("empty.txt", target);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ("", fileText(target));
    m_folder.write("nothing.txt", "");
    m_host.write("full.txt", "to be emptied");
    m_files->writeToRemote(local("nothing.txt"), "full.txt");
    EXPECT_EQ("", fileText(host("full.txt")));

    std::filesystem::create_directory(host("folder"));
    // For exists and remove a folder counts as no file, so both answer false and the folder stays.
    // Only the write throws, as it can not do what was asked.
    EXPECT_FALSE(m_files->exists("folder"));
    EXPECT_FALSE(m_files->remove("folder"));
    EXPECT_TRUE(std::filesystem::is_directory(host("folder")));
    EXPECT_THROW(m_files->writeToRemote(local("nothing.txt"), "folder"), IOException);
    EXPECT_TRUE(std::filesystem::is_directory(host("folder")));
}

TEST_F(RemoteFileTest, FailuresCarryTheirMessagesAndDataItems)
{
    const std::string missingLocal = local("missing.bin");
    const std::string noFolder = local("no/such/folder/file.bin");
    m_host.write("there.txt", "x");
    // Only a regular file is sent: a folder has no contents of its own, a
    // device's never end, and a pipe without a writer would block the open.
    const std::string localFolder = local("folder");
    std::filesystem::create_directory(localFolder);
    const std::string pipe = local("pipe");
    // Fatal, because without the pipe its case below would meet a missing file and another errno.
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    struct Case {
        const char *m_pszName;
        std::function<void()> m_call;
        std::string m_strDescription;
        std::string m_strFileName;
        std::string m_strErrno;
        const char *m_pszMethod;
    } const cases[] = {
        {"a missing local file is not sent", [&] { m_files->writeToRemote(missingLocal, "copy.bin"); },
         "Cannot open local file for reading in velm::CRemoteFileController::writeToRemote().", missingLocal,
         std::to_string(ENOENT), "velm::CRemoteFileController::writeToRemote"},
        {"a local folder is no file to send", [&] { m_files->writeToRemote(localFolder, "copy.bin"); },
         "Cannot open local file for reading in velm::CRemoteFileController::writeToRemote().", localFolder,
         std::to_string(EISDIR), "velm::CRemoteFileController::writeToRemote"},
        {"a pipe without a writer", [&] { m_files->writeToRemote(pipe, "copy.bin"); },
         "Cannot open local file for reading in velm::CRemoteFileController::writeToRemote().", pipe,
         std::to_string(EINVAL), "velm::CRemoteFileController::writeToRemote"},
        {"a device whose contents never end", [&] { m_files->writeToRemote("/dev/zero", "copy.bin"); },
         "Cannot open local file for reading in velm::CRemoteFileController::writeToRemote().", "/dev/zero",
         std::to_string(EINVAL), "velm::CRemoteFileController::writeToRemote"},
        {"a local folder is no file to write", [&] { m_files->readFromRemote("there.txt", localFolder); },
         "Cannot open local file for writing in velm::CRemoteFileController::readFromRemote().", localFolder,
         std::to_string(EISDIR), "velm::CRemoteFileController::readFromRemote"},
        {"a local folder that does not exist", [&] { m_files->readFromRemote("there.txt", noFolder); },
         "Cannot open local file for writing in velm::CRemoteFileController::readFromRemote().", noFolder,
         std::to_string(ENOENT), "velm::CRemoteFileController::readFromRemote"},
        {"a missing remote file", [&] { m_files->readFromRemote("missing.txt", local("x")); },
         std::string("velm::CRemoteFileController::readFromRemote failed.\n") +
             WrapperBase::TXT_DUVALINK_E_FILE_NOT_FOUND + " / The file 'missing.txt' does not exist on the IDE's host.",
         "<none>", "<none>", "velm::CRemoteFileController::readFromRemote"},
        {"a path out of the host folder", [&] { m_files->exists("../x.txt"); },
         std::string("velm::CRemoteFileController::exists failed.\n") + WrapperBase::TXT_E_INVALIDARG +
             " / The path '../x.txt' leaves the host folder.",
         "<none>", "<none>", "velm::CRemoteFileController::exists"},
        {"no folder to delete in", [&] { m_files->remove("/etc/hostname"); },
         std::string("velm::CRemoteFileController::remove failed.\n") + WrapperBase::TXT_E_INVALIDARG +
             " / The path '/etc/hostname' leaves the host folder.",
         "<none>", "<none>", "velm::CRemoteFileController::remove"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        m_sim.clearJournal();
        catchFrom(c.m_call, [&c](const IException &e) {
            // Compares the dynamic type, so a class derived from IOException would fail here
            // although a catch for IOException would take it.
            EXPECT_EQ(typeid(IOException), typeid(e));
            EXPECT_EQ(c.m_strDescription, e.getDescription());
            EXPECT_EQ(c.m_strFileName, dataItem(e, "fileName"));
            EXPECT_EQ(c.m_strErrno, dataItem(e, "errno"));
            EXPECT_STREQ(c.m_pszMethod, e.getMethod());
            EXPECT_NE(std::string::npos, std::string(e.getFile()).find("cremotefilecontroller"));
        });
    }
    // The local file is checked before the IDE is asked: the journal stays empty and no empty copy
    // appears on the host.
    m_sim.clearJournal();
    EXPECT_THROW(m_files->writeToRemote(missingLocal, "copy.bin"), IOException);
    EXPECT_TRUE(calls(OPERATION).empty());
    EXPECT_FALSE(std::filesystem::exists(host("copy.bin")));
}

// The library's buffer holds at most 4 GiB - 1 bytes; a sparse file just
// past that costs no disk space.
TEST_F(RemoteFileTest, AFileTooLargeForTheBufferIsRefusedBeforeAnythingIsReadOrSent)
{
    // 4294967295, the largest 32-bit size. The two sizes tried are 4294967296 and 4294967312,
    // which cut to 32 bits would be 0 and 16; a check made after such a cut would take them for
    // small files.
    const uint64_t maxSize = 0xFFFFFFFFull;
    for (uint64_t size : {maxSize + 1, maxSize + 17}) {
        SCOPED_TRACE(size);
        const std::string huge = m_folder.write("huge.bin", "");
        // Grows the empty file without writing data. The write above empties it again for the
        // second size.
        std::filesystem::resize_file(huge, size);
        m_sim.clearJournal();
        catchFrom([&] { m_files->writeToRemote(huge, "huge.bin"); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      EXPECT_EQ("Local file is too large to be sent to the IDE's host in "
                                "velm::CRemoteFileController::writeToRemote().",
                                e.getDescription());
                      EXPECT_EQ(huge, dataItem(e, "fileName"));
                      // The full size is reported, so a size that was cut to 32 bits on its way
                      // into the exception is noticed too.
                      EXPECT_EQ(std::to_string(size), dataItem(e, "fileSize"));
                      EXPECT_EQ(std::to_string(maxSize), dataItem(e, "maxSize"));
                  });
        EXPECT_TRUE(calls(OPERATION).empty());
        EXPECT_FALSE(std::filesystem::exists(host("huge.bin")));
    }
}

TEST_F(RemoteFileTest, AReadThatFailsHalfWayKeepsTheEarlierLocalFile)
{
    // 65536 bytes against a limit of 1000, so the local write can begin but not finish.
    const std::string contents(64 * 1024, 'n');
    m_host.write("big.txt", contents);
    const std::string target = m_folder.write("kept.txt", "the earlier local file");
    // Taken before the failure and compared after it, so a half-written helper file left in the
    // folder fails the test.
    const std::vector<std::string> before = namesIn(m_folder.path());
    {
        // The block lifts the limit again before the checks and the second read.
        FileSizeLimit limit(1000);
        catchFrom([&] { m_files->readFromRemote("big.txt", target); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      EXPECT_EQ("Write to local file failed in function velm::CRemoteFileController::readFromRemote",
                                e.getDescription());
                      EXPECT_EQ(target, dataItem(e, "fileName"));
                      // The size of the whole file, 65536, not what was left to write when it
                      // failed.
                      EXPECT_EQ(std::to_string(contents.size()), dataItem(e, "bytesToWrite"));
                  });
    }
    EXPECT_EQ("the earlier local file", fileText(target));
    EXPECT_EQ(before, namesIn(m_folder.path()));
    // The same call on the same controller succeeds once the limit is gone, so the failure leaves
    // nothing that stands in the way of a retry.
    m_files->readFromRemote("big.txt", target);
    EXPECT_EQ(contents, fileText(target));
}

}  // namespace
}  // namespace velm
