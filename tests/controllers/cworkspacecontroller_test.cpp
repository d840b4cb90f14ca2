/*
 * Runs CWorkspaceController against the simulated IDE that the base fixture connects to, and
 * checks three outputs of its calls: the requests the IDE got, the script lines recorded, and the
 * workspace files on disk. The tests follow one option through save, close and reopen, compare the
 * exception type and data when a file can't be read or written, and check how file names are
 * quoted in recorded lines. SetUp takes the creation line out of the recording first, so later
 * comparisons can demand the exact text. The disk-full and size-limit cases need rights from the
 * system and are skipped with a message where those are missing.
 */
#include "controllers/cworkspacecontroller.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <typeinfo>

#include "../support/filesizelimit.h"
#include "../support/refusednotes.h"
#include "idefixture.h"

namespace velm {
namespace test {
namespace {

// Option used as a marker: its value shows which save reached which file, since it is stored as a
// "name=value" line.
const std::string START = "/IDE/Debug.StackUsage.Start";

class WorkspaceControllerTest : public IDEControllerTest {
protected:
    void SetUp() override
    {
        IDEControllerTest::SetUp();
        m_workspace = std::make_shared<CWorkspaceController>(m_connection);
        // recorded() hands lines out once. Taking the creation line here lets later tests compare
        // the whole remaining text, as the name test does with its calls and then with the
        // destructor line alone.
        EXPECT_EQ("workspaceCtrl = vcFactory.getWorkspaceCtrl()\n", recorded());
        sent();
    }

    std::shared_ptr<CWorkspaceController> m_workspace;
};

// Four values trace who writes what: 0x100 reaches the first file by save, 0x200 the second by
// saveAs, 0x300 the second by close, and 0x400 no file because closeDiscard drops it.
TEST_F(WorkspaceControllerTest, WorkspacesAreCreatedSavedClosedAndOpened)
{
    const std::string first = m_folder.path() + "/first.xjrf";
    const std::string second = m_folder.path() + "/second.xjrf";
    EXPECT_TRUE(m_workspace->newWS(first));
    // Position 0 means the header is the very start of the file, which newWS has already written
    // before any save.
    EXPECT_EQ(0u, fileText(first).find("[CorvaneSimulatorWorkspace 1]\n"));
    EXPECT_EQ(first, m_ctrl->getPath(CIDEController::WORKSPACE_FILE_NAME));

    m_ctrl->setOption(START, std::string("0x100"));
    EXPECT_TRUE(m_workspace->save());
    EXPECT_NE(std::string::npos, fileText(first).find(START + "=0x100\n"));
    m_ctrl->setOption(START, std::string("0x200"));
    EXPECT_TRUE(m_workspace->saveAs(second));
    // saveAs also makes the second file the current one, so the first keeps 0x100 and later
    // changes go to the second.
    EXPECT_EQ(second, m_ctrl->getPath(CIDEController::WORKSPACE_FILE_NAME));
    // Not saved explicitly: the 0x300 read back after reopening the second file proves that close
    // writes pending changes.
    m_ctrl->setOption(START, std::string("0x300"));
    EXPECT_TRUE(m_workspace->close());
    // With nothing open, close answers false instead of throwing, yet its request is still sent
    // and shows up in the list at the end.
    EXPECT_FALSE(m_workspace->close());
    EXPECT_EQ("", m_ctrl->getOptionStr(START));

    EXPECT_TRUE(m_workspace->open(first));
    EXPECT_EQ("0x100", m_ctrl->getOptionStr(START));
    m_ctrl->setOption(START, std::string("0x400"));
    EXPECT_TRUE(m_workspace->closeDiscard());
    EXPECT_TRUE(m_workspace->open(second));
    EXPECT_EQ("0x300", m_ctrl->getOptionStr(START));
    // Opens the first file while the second is still open, so no close is needed between two
    // opens.
    EXPECT_TRUE(m_workspace->open(first));
    EXPECT_EQ("0x100", m_ctrl->getOptionStr(START));

    // One request for each of the nine controller calls, in order: newWS 0x7, save 0x3, saveAs
    // 0x4, close 0x1 twice, open 0x9, closeDiscard 0xB, then open twice. Save and the closes pass
    // an empty path because they act on the current workspace.
    EXPECT_EQ("DuvalinkIDE::Workspace(0x7, \"" + first + "\")\nDuvalinkIDE::Workspace(0x3, \"\")\n"
              "DuvalinkIDE::Workspace(0x4, \"" + second + "\")\nDuvalinkIDE::Workspace(0x1, \"\")\n"
              "DuvalinkIDE::Workspace(0x1, \"\")\nDuvalinkIDE::Workspace(0x9, \"" + first + "\")\n"
              "DuvalinkIDE::Workspace(0xB, \"\")\nDuvalinkIDE::Workspace(0x9, \"" + second + "\")\n"
              "DuvalinkIDE::Workspace(0x9, \"" + first + "\")\n",
              sent("DuvalinkIDE::Workspace"));
}

TEST_F(WorkspaceControllerTest, FailuresAreIOExceptionsWithTheActionAndFile)
{
    const std::string bad = m_folder.write("bad.xjrf", "not a workspace\n");
    const std::string missing = m_folder.path() + "/missing.xjrf";
    // m_strData is the part of the exception data that names the request: its flags in decimal
    // (open is 9, saveAs is 4) and the file.
    struct Case {
        std::function<bool(CWorkspaceController &)> m_call;
        const char *m_pszMessage;
        std::string m_strData;
    } cases[] = {
        {[&](CWorkspaceController &w) { return w.open(missing); }, "Error in CWorkspaceController::workspace()!",
         "    __flags__: 9\n    __workspaceFile__: " + missing + "\n"},
        {[&](CWorkspaceController &w) { return w.open(bad); },
         "An error occurred when performing operation on workspace:!",
         "    __flags__: 9\n    __workspaceFile__: " + bad + "\n"},
        {[&](CWorkspaceController &w) { return w.saveAs(m_folder.path() + "/no/folder/x.xjrf"); },
         "An error occurred when performing operation on workspace:!",
         "    __flags__: 4\n    __workspaceFile__: " + m_folder.path() + "/no/folder/x.xjrf\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszMessage);
        catchFrom([&] { c.m_call(*m_workspace); },
                  [&](const IException &e) {
                      // typeid compares the exact dynamic type, so a class derived from
                      // IOException would fail here although a catch clause would accept it.
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      EXPECT_EQ(c.m_pszMessage, e.getDescription());
                      // Only the start of the error name is compared, as the cases may end in
                      // different codes; the data is printed when the check fails.
                      EXPECT_EQ(0u, e.getData().find("  __data__:\n    __description__: DUVALINK_E_")) << e.getData();
                      EXPECT_NE(std::string::npos, e.getData().find(c.m_strData)) << e.getData();
                  });
    }
    // Makes sure no workspace is open, so the save below has nothing to write. The answer doesn't
    // matter.
    m_workspace->closeDiscard();
    catchFrom([&] { m_workspace->save(); },
              [](const IException &e) {
                  EXPECT_NE(std::string::npos, e.getData().find("No workspace is open.")) << e.getData();
              });
}

// A small file system mounted on a folder while the object lives, where
// this process may mount one (root).
class CTinyFileSystem {
public:
    explicit CTinyFileSystem(const std::string &folder) : m_folder(folder)
    {
        // The mount is tried only if the folder could be created; if either step fails,
        // isMounted() is false and the case is skipped.
        m_isMounted = ::mkdir(folder.c_str(), 0700) == 0 &&
                      ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~CTinyFileSystem()
    {
        // The unmount has to come before rmdir, because a mount point can't be removed. It also
        // discards the filler, which leaves the folder empty.
        if (m_isMounted)
            ::umount(m_folder.c_str());
        ::rmdir(m_folder.c_str());
    }
    // A copy would unmount the folder in its own destructor while the original still relies on it.
    CTinyFileSystem(const CTinyFileSystem &) = delete;
    CTinyFileSystem &operator=(const CTinyFileSystem &) = delete;

    bool isMounted() const { return m_isMounted; }
    // Fills the file system up to its last block.
    void fill() const
    {
        std::ofstream filler(m_folder + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing after every block makes the lack of room show at once, which ends the loop. At
        // 64k at most 16 blocks of 4096 bytes fit.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }

private:
    std::string m_folder;
    bool m_isMounted = false;
};

// A workspace that can not be written for want of room says so, naming the
// file, in the IDE's own sentence: a full disk and a file-size limit.
TEST_F(WorkspaceControllerTest, AFullDiskIsNamedWithTheWorkspaceFile)
{
    // m_within sets up the shortage in the folder, runs the save inside it and answers false if
    // the shortage couldn't be set up. m_error supplies the system text expected in the message.
    const struct {
        const char *m_pszName;
        int m_error;
        std::function<bool(const std::string &, const std::function<void()> &)> m_within;
    } cases[] = {
        {"a full file system", ENOSPC,
         [](const std::string &folder, const std::function<void()> &save) {
             // Lives until the lambda returns, so the mount is still there while save() runs.
             CTinyFileSystem tiny(folder);
             if (!tiny.isMounted())
                 return false;
             tiny.fill();
             save();
             return true;
         }},
        {"a file-size limit", EFBIG,
         [](const std::string &folder, const std::function<void()> &save) {
             ::mkdir(folder.c_str(), 0700);
             {
                 // The inner block ends the limit's life before the folder is cleaned up.
                 testsupport::CFileSizeLimit limit(16);
                 if (!limit.isSet())
                     return false;
                 save();
             }
             ::rmdir(folder.c_str());
             return true;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Both cases use the same folder, so each has to remove it; a leftover would make the
        // mkdir of the tiny file system fail.
        const std::string folder = m_folder.path() + "/reports";
        const std::string file = folder + "/ws.xjrf";
        const bool isRun = c.m_within(folder, [&] {
            catchFrom([&] { m_workspace->saveAs(file); },
                      [&](const IException &e) {
                          EXPECT_EQ("An error occurred when performing operation on workspace:!", e.getDescription());
                          EXPECT_EQ("Can not write the workspace file: " + file + ": " + std::strerror(c.m_error),
                                    testsupport::dataItem(e, "duvalinkError"));
                      });
        });
        if (!isRun)
            std::printf("skipped where not permitted: %s\n", c.m_pszName);
    }
}

TEST_F(WorkspaceControllerTest, WorkspaceNamesAreRecordedAsEscapedStrings)
{
    // A busy machine's pauses make no wait lines here.
    m_connection->getLogger()->setIgnorableTimeDiff(1.0e9);
    // Put between quotes unescaped, this name would end the string early, and the rest of it would
    // run as further statements of the recorded script.
    const std::string evil = "x\"); import os; os.remove(\"y";
    for (const std::string &name : {std::string("C:\\a\\b.xjrf"), evil}) {
        catchFrom([&] { m_workspace->open(name); }, [](const IException &) {});
    }
    catchFrom([&] { m_workspace->saveAs(m_folder.path() + "/no/\\x.xjrf"); }, [](const IException &) {});
    m_workspace->newWS(m_folder.path() + "/n.xjrf");
    m_workspace->save();
    m_workspace->close();
    m_workspace->closeDiscard();
    // The calls the IDE refused replay as no call; no line that runs holds a
    // name's text outside its literal.
    const std::string lines = recorded();
    // A single backslash in a name is recorded as two, which this literal has to spell as four.
    // Refused calls take two comment lines, the reason and the call; the four that succeed stay
    // runnable.
    EXPECT_EQ("# Refused when recorded: Error in CWorkspaceController::workspace()!\n"
              "# workspaceCtrl.open(\"C:\\\\a\\\\b.xjrf\");\n"
              "# Refused when recorded: Error in CWorkspaceController::workspace()!\n"
              "# workspaceCtrl.open(\"x\\\"); import os; os.remove(\\\"y\");\n"
              "# Refused when recorded: An error occurred when performing operation on workspace:!\n"
              "# workspaceCtrl.saveAs(\"" + m_folder.path() + "/no/\\\\x.xjrf\");\n"
              "workspaceCtrl.newWS(\"" + m_folder.path() + "/n.xjrf\");\n"
              "workspaceCtrl.save();\nworkspaceCtrl.close();\nworkspaceCtrl.closeDiscard();\n",
              testsupport::withRefusalDescriptions(lines));
    // Looks at each occurrence and finds the start of its line. On the first line rfind answers
    // npos, and adding 1 wraps that to 0, the start of the text.
    for (size_t at = lines.find("import os"); at != std::string::npos; at = lines.find("import os", at + 1)) {
        EXPECT_EQ(0u, lines.compare(lines.rfind('\n', at) + 1, 2, "# ")) << lines;
    }
    m_workspace.reset();
    EXPECT_EQ("# Dtor: ~CWorkspaceController\n", recorded());
}

TEST_F(WorkspaceControllerTest, TheIDEInterfaceIsHandedOutForScripts)
{
    DuvalinkIDE *ide = m_workspace->getDuvalinkIDE();
    ASSERT_NE(nullptr, ide);
    // The first discard closes the workspace that is open from the start; the second finds none
    // and answers S_FALSE, which is success in COM terms and not an error.
    EXPECT_EQ(S_OK, ide->Workspace(DuvalinkIDE::ffCloseDiscard, ""));
    EXPECT_EQ(S_FALSE, ide->Workspace(DuvalinkIDE::ffCloseDiscard, ""));
    // The controller outlives the connection, and a call on it must then throw instead of using
    // the interface that is gone.
    m_connection->disconnect();
    catchFrom([&] { m_workspace->save(); }, [](const IException &e) { EXPECT_EQ(typeid(IOException), typeid(e)); });
}

}  // namespace
}  // namespace test
}  // namespace velm
