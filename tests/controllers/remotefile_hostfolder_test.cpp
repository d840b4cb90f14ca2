// Files on the IDE's host without any set-up: each IDE keeps them in its
// workspace's folder, or in the current folder when its workspace has none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "controllers/cremotefilecontroller.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace remotefile_hostfolder_test {
namespace {

using test::fileText;
using test::SimControl;
using test::TargetFixture;
using test::TempFolder;

// The current folder moved for the lifetime of the object.
class CurrentFolder {
public:
    // A failed change is reported without leaving the constructor, as the fatal assertions of
    // GoogleTest can not be used in one. The object is then complete, and its destructor still
    // runs.
    explicit CurrentFolder(const std::string &folder)
    {
        // When getcwd fails, for example on a path longer than the buffer, the root folder is what
        // the destructor goes back to.
        char buffer[4096];
        m_strOld = ::getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "/";
        if (::chdir(folder.c_str()) != 0) {
            ADD_FAILURE() << "can not change to " << folder;
        }
    }
    // Running in a destructor, this also restores the folder when a test ends early. The current
    // folder belongs to the whole process, so later tests depend on it.
    ~CurrentFolder()
    {
        if (::chdir(m_strOld.c_str()) != 0) {
            ADD_FAILURE() << "can not change back to " << m_strOld;
        }
    }
    // A copy would change the folder back a second time, and the first time too early.
    CurrentFolder(const CurrentFolder &) = delete;
    CurrentFolder &operator=(const CurrentFolder &) = delete;

private:
    std::string m_strOld;
};

class HostFolderTest : public TargetFixture {
protected:
    // A controller on a new IDE instance with that workspace.
    CRemoteFileControllerSPtr filesOf(const std::string &workspace, const std::string &instanceId)
    {
        const SimControl::InstanceIds ide = m_sim.createInstance(workspace.c_str(), instanceId.c_str());
        // A manager of its own, connected by process id, so that the files go to the new instance
        // and not to the fixture's. Each call replaces the one in m_other.
        m_other = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_other->connect(ide.processId);
        return std::make_shared<CRemoteFileController>(m_other);
    }

    ConnectionMgrSPtr m_other;
    TempFolder m_local;
    TempFolder m_current;
};

TEST_F(HostFolderTest, aFreshInstanceKeepsHostFilesInItsWorkspaceFolder)
{
    // The length is given because the text has a zero inside: 4 + 1 + 4 + 2 = 11 bytes. Without it
    // the string would end after "host".
    const std::string local = m_local.write("out.bin", std::string("host\0file\r\n", 11));
    CRemoteFileController files(m_connection);
    files.writeToRemote(local, "copy.bin");
    EXPECT_EQ(fileText(local), fileText(m_folder.path() + "/copy.bin"));
    // A full path that lies in the workspace's folder names the same file as the relative one.
    EXPECT_TRUE(files.exists(m_folder.path() + "/copy.bin"));
    files.readFromRemote("copy.bin", m_local.path() + "/back.bin");
    EXPECT_EQ(fileText(local), fileText(m_local.path() + "/back.bin"));
    EXPECT_TRUE(files.remove("copy.bin"));
    EXPECT_FALSE(files.exists("copy.bin"));
}

TEST_F(HostFolderTest, aWorkspaceWithoutFolderKeepsThemInTheCurrentFolder)
{
    const std::string local = m_local.write("out.bin", "from the script's machine");
    // Must stay in scope for the whole loop, as the expected place of the files is the current
    // folder.
    const CurrentFolder here(m_current.path());
    // Neither names a folder on this host: the first is a bare file name, the second a Windows
    // path.
    const char *const workspaces[] = {"relative.xjrf", "C:\\work\\ws.xjrf"};
    int count = 0;
    for (const char *workspace : workspaces) {
        SCOPED_TRACE(workspace);
        CRemoteFileControllerSPtr files = filesOf(workspace, "ide-" + std::to_string(++count));
        files->writeToRemote(local, "copy.bin");
        EXPECT_EQ(fileText(local), fileText(m_current.path() + "/copy.bin"));
        // Removed so that the next workspace can not pass on the copy left by this one.
        EXPECT_TRUE(files->remove("copy.bin"));
    }
}

TEST_F(HostFolderTest, aWorkspaceFolderThatDoesNotExistIsNamed)
{
    const std::string local = m_local.write("out.bin", "x");
    // Only a path; the folder is never created.
    const std::string missing = m_folder.path() + "/gone";
    CRemoteFileControllerSPtr files = filesOf(missing + "/ws.xjrf", "ide-gone");
    test::catchFrom([&] { files->writeToRemote(local, "copy.bin"); }, [&](const IException &e) {
        EXPECT_NE(nullptr, dynamic_cast<const IOException *>(&e));
        EXPECT_NE(std::string::npos, e.getDescription().find("The IDE's host folder '" + missing + "' does not exist."))
            << e.getDescription();
    });
}

}  // namespace
}  // namespace remotefile_hostfolder_test
}  // namespace velm
