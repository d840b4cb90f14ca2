// Files that the simulated IDE reads and writes for a script, through the
// SDK's controllers, where the name is no file to read or write: a link, a
// FIFO or a file that another user planted in a shared folder, a FIFO of
// one's own, a device, a folder, a file larger than the IDE holds. The IDE
// refuses each at once with a message that says why, and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "controllers/ccodestore.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cidecontroller.h"
#include "controllers/cremotefilecontroller.h"
#include "controllers/cworkspacecontroller.h"
#include "targetfixture.h"
#include "../support/fifoguard.h"
#include "../support/otheruser.h"
#include "../support/scratchfolder.h"

namespace velm {
namespace test {
namespace idefiles {
namespace {

using testsupport::catchFrom;
using testsupport::FifoGuard;
using testsupport::readFile;

// A call that waits on a FIFO holds the test this long before it is let go.
const auto FIFO_WAIT = std::chrono::seconds(10);
// What the IDE holds of a workspace, and of an image file or a file on its host.
const uint64_t WORKSPACE_BOUND = 16 * 1024 * 1024;
const uint64_t DATA_BOUND = 256 * 1024 * 1024;

mode_t modeOf(const std::string &path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// A file of the given size that takes no space.
std::string sparseFile(const std::string &path, uint64_t size)
{
    testsupport::writeFile(path, "");
    EXPECT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(size)));
    return path;
}

// The exception a call throws, with its data, as one text; empty when none.
std::string thrownBy(const std::function<void()> &call)
{
    std::string text;
    catchFrom(call, [&text](const IException &e) {
        EXPECT_EQ(typeid(IOException), typeid(e));
        text = e.getDescription() + "\n" + e.getData();
    });
    return text;
}

class IDEFilesTest : public TargetFixture {
protected:
    std::string file(const std::string &name) const { return m_folder.path() + "/" + name; }
};

// The report appended to a link that another user planted in a shared
// folder is refused, so that root's private file behind it stays as it was.
TEST_F(IDEFilesTest, AnAppendedCodeStoreReportDoesNotFollowAPlantedLink)
{
    if (!testsupport::canActAsAnotherUser()) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    const std::string privateFolder = file("private");
    const std::string victim = privateFolder + "/victim";
    const std::string shared = file("shared");
    ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
    testsupport::writeFile(victim, "root's own");
    ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
    ASSERT_TRUE(testsupport::makeSharedFolder(shared));
    ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "report.txt", "../private/victim"));
    CCodeStore first(m_connection);
    first.insert(0x100, {1, 2});
    CCodeStore second(m_connection);
    second.insert(0x100, {1, 3});
    CCodeStoreSPtr dif = CDataController(m_connection)
                             .csDif(std::shared_ptr<CCodeStore>(&first, [](CCodeStore *) {}),
                                    std::shared_ptr<CCodeStore>(&second, [](CCodeStore *) {}));
    const std::string link = shared + "/report.txt";
    EXPECT_FALSE(first.report(link, true, "", 0));
    EXPECT_FALSE(dif->reportDif(link, true, "", 0, first, second));
    EXPECT_EQ("root's own", readFile(victim));
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    testsupport::removeSharedFolder(shared, "report.txt");
}

// A code store loads a regular file of an image's size only: a file past
// the bound is refused by its size before anything is read, a FIFO without
// waiting for its writer.
TEST_F(IDEFilesTest, ACodeStoreLoadsOnlyARegularFileWithinTheBound)
{
    const std::string fifo = file("image.fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const struct {
        const char *m_pszName;
        std::string m_strPath;
    } cases[] = {
        {"a file past the bound", sparseFile(file("huge.bin"), DATA_BOUND + 1)},
        {"a FIFO without a writer", fifo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        CCodeStore store(m_connection);
        FifoGuard guard(fifo, FIFO_WAIT);
        EXPECT_EQ("Can not load file!\n", thrownBy([&] { store.load(lFormatBinary, c.m_strPath, 0); })
                                              .substr(0, sizeof("Can not load file!")));
        EXPECT_FALSE(guard.done()) << "the load waited for a writer";
        EXPECT_EQ(0, store.numItems());
    }
}

// A workspace is opened only from a regular file of a workspace's size; the
// IDE says why it refuses any other, and keeps the workspace it has.
TEST_F(IDEFilesTest, AWorkspaceOpensOnlyFromARegularFileAndSaysWhyNot)
{
    CWorkspaceController workspace(m_connection);
    const std::string kept = file("kept.xjrf");
    ASSERT_TRUE(workspace.saveAs(kept));
    const std::string fifo = file("fifo.xjrf");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, ::symlink("/dev/zero", file("zero.xjrf").c_str()));
    ASSERT_EQ(0, ::mkdir(file("folder.xjrf").c_str(), 0700));
    const struct {
        const char *m_pszName;
        std::string m_strPath;
        std::string m_strWhy;
    } cases[] = {
        {"a FIFO without a writer", fifo, "(it is not a regular file)"},
        {"a link to a device", file("zero.xjrf"), "(it is not a regular file)"},
        {"a folder", file("folder.xjrf"), "(it is a folder)"},
        {"a file past the bound", sparseFile(file("huge.xjrf"), WORKSPACE_BOUND + 1), "(it is larger than 16 MiB)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        FifoGuard guard(fifo, FIFO_WAIT);
        const std::string thrown = thrownBy([&] { workspace.open(c.m_strPath); });
        EXPECT_FALSE(guard.done()) << "the open waited for a writer";
        EXPECT_NE(std::string::npos, thrown.find("Can not read the workspace file: " + c.m_strPath + " " + c.m_strWhy))
            << thrown;
        EXPECT_EQ(kept, CIDEController(m_connection).getPath(CIDEController::WORKSPACE_FILE_NAME));
    }
}

// A workspace is saved into no FIFO: not one's own, which would wait for a
// reader, and not one that another user planted in a shared folder, which
// would hand the workspace to that user.
TEST_F(IDEFilesTest, AWorkspaceIsNotSavedIntoAFifo)
{
    CWorkspaceController workspace(m_connection);
    const std::string own = file("own.fifo");
    ASSERT_EQ(0, ::mkfifo(own.c_str(), 0600));
    std::vector<std::string> fifos = {own};
    const std::string shared = file("shared");
    if (testsupport::canActAsAnotherUser()) {
        ASSERT_TRUE(testsupport::makeSharedFolder(shared));
        ASSERT_TRUE(testsupport::plantFifoAsNobody(shared, "results.xjrf"));
        fifos.push_back(shared + "/results.xjrf");
    }
    for (const std::string &fifo : fifos) {
        SCOPED_TRACE(fifo);
        FifoGuard guard(fifo, FIFO_WAIT);
        EXPECT_NE("", thrownBy([&] { workspace.saveAs(fifo); }));
        EXPECT_FALSE(guard.done()) << "the save waited for a reader";
        EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    }
    if (testsupport::canActAsAnotherUser()) {
        testsupport::removeSharedFolder(shared, "results.xjrf");
    }
}

// A file on the IDE's host is read only when it is a regular file within
// the bound; a FIFO there is not waited on.
TEST_F(IDEFilesTest, AFileOnTheHostIsReadOnlyWhenItIsARegularFileWithinTheBound)
{
    TempFolder host;
    ASSERT_TRUE(m_sim.setHostFolder(m_ide.processId, host.path()));
    const std::string fifo = host.path() + "/pipe";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    sparseFile(host.path() + "/huge.bin", DATA_BOUND + 1);
    CRemoteFileController files(m_connection);
    const struct {
        const char *m_pszName;
        const char *m_pszRemote;
        std::string m_strWhy;
    } cases[] = {
        {"a FIFO without a writer", "pipe", "The file 'pipe' does not exist on the IDE's host."},
        {"a file past the bound", "huge.bin",
         "The file 'huge.bin' can not be read on the IDE's host: it is larger than 256 MiB."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        FifoGuard guard(fifo, FIFO_WAIT);
        const std::string thrown = thrownBy([&] { files.readFromRemote(c.m_pszRemote, file("copy.bin")); });
        EXPECT_FALSE(guard.done()) << "the read waited for a writer";
        EXPECT_NE(std::string::npos, thrown.find(c.m_strWhy)) << thrown;
    }
}

}  // namespace
}  // namespace idefiles
}  // namespace test
}  // namespace velm
