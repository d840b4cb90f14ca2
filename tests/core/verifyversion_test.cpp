/*
 * Checks how connecting reacts when the IDE's version or workspace is not the one the script
 * expects. One fixture connects by process id, as a script started on its own; the other takes
 * process id and library folder from the environment. The version tests set the simulated IDE's
 * version and connect through a helper that returns the printed text and passes the exception
 * back. The workspace tests create an instance under one name and connect under another. A refusal
 * leaves the manager attached, so tests that connect repeatedly disconnect between cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/connectionmgr.h"
#include "core/cutil.h"
#include "core/iexception.h"
#include "duvalink.h"
#include "../support/simcontrol.h"

namespace velm {
namespace {

using test::ScopedEnv;
using test::SimControl;
using test::TempFolder;

// The text that follows the mode's prefix, for an IDE one build behind the SDK. Both versions are
// written out, so it has to change together with the SDK's version.
const char MISMATCH[] =
    "Corvane version and SDK version don't match!\n"
    "         Corvane ver.: 9.12.287\n"
    "         SDK     ver.: 9.12.288\n"
    "         In case of any problems, install the proper SDK before contacting\n";

// A script that the IDE did not start, connecting by process id.
class VerifyVersionTest : public ::testing::Test {
protected:
    // What connecting printed, and the exception it threw (null if none).
    std::string connect(ConnectionMgr::EVersionControl mode, std::shared_ptr<IException> &thrown)
    {
        // The manager's version control is given only to the constructor
        // that searches the library, which DUVALINK_PATH points at here.
        ScopedEnv path("DUVALINK_PATH", m_sim.folder());
        // Kept in a member because the tests ask isAttached() after this helper has returned, also
        // when connect() threw.
        m_manager = std::make_shared<ConnectionMgr>(mode);
        // Capturing starts after the constructor, so the returned text is what connect() alone
        // printed.
        testing::internal::CaptureStdout();
        try {
            m_manager->connect(m_ide.processId);
        } catch (const IException &e) {
            // The copy is a plain IException whatever class was thrown: the tests can read its
            // description, but the derived type is gone.
            thrown = std::make_shared<IException>(e);
        }
        // Placed after the try block so that it also runs when an exception was caught: googletest
        // allows one stdout capture at a time, and the next call starts another.
        return testing::internal::GetCapturedStdout();
    }

    // Must stay ahead of m_ide, whose initialiser uses it. Being first it is also destroyed last,
    // after the manager connected to its instance.
    SimControl m_sim;
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    ScopedEnv m_noPath{"DUVALINK_PATH"};
    SimControl::InstanceIds m_ide = m_sim.createInstance("/work/ws/verify.xjrf");
    ConnectionMgrSPtr m_manager;
};

// One mismatch, 9.12.287 against 9.12.288, goes through the three modes: ignoring is silent,
// warning prints the text, and error throws it without printing.
TEST_F(VerifyVersionTest, AVersionMismatchFollowsTheModeAndLeavesTheConnectionAttached)
{
    // MISMATCH has 9.12.288 written into it. With another SDK version the rows below could not
    // match, so the test stops here with the real cause.
    ASSERT_EQ("9.12.288.87429", getModuleVersion());
    struct Case {
        ConnectionMgr::EVersionControl m_mode;
        const char *m_pszPrinted;
        bool m_isThrown;
    } cases[] = {
        {ConnectionMgr::EVersionIgnore, "", false},
        {ConnectionMgr::EVersionWarning, "WARNING: ", false},
        {ConnectionMgr::EVersionError, "", true},
    };
    m_sim.setIDEVersion(9, 12, 287);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_mode);
        std::shared_ptr<IException> thrown;
        const std::string printed = connect(c.m_mode, thrown);
        EXPECT_TRUE(m_manager->isAttached());
        // An empty expectation means no output at all; a search for an empty prefix would succeed
        // on whatever was printed.
        if (*c.m_pszPrinted != '\0') {
            EXPECT_EQ(0u, printed.find(std::string(c.m_pszPrinted) + MISMATCH)) << printed;
            // 34 is the length of this closing line: 9 spaces, 24 characters of text and the
            // newline.
            EXPECT_EQ("         more info on this issue.\n", printed.substr(printed.size() - 34));
        } else {
            EXPECT_EQ("", printed);
        }
        ASSERT_EQ(c.m_isThrown, thrown != nullptr);
        if (thrown) {
            EXPECT_EQ(0u, thrown->getDescription().find(std::string("ERROR: ") + MISMATCH));
        }
        // Needed in the error row too, because the exception did not end the connection.
        m_manager->disconnect();
    }
}

// Calls the manager directly, since the fixture's connect() would reduce the exception to its base
// class and hide the type.
TEST_F(VerifyVersionTest, TheErrorModeThrowsAVersionConflict)
{
    m_sim.setIDEVersion(9, 12, 287);
    ScopedEnv path("DUVALINK_PATH", m_sim.folder());
    auto manager = std::make_shared<ConnectionMgr>(ConnectionMgr::EVersionError);
    try {
        manager->connect(m_ide.processId);
        // Reached only when connect() returns normally. An exception of another class passes the
        // handler below and fails the test through googletest.
        ADD_FAILURE() << "no exception";
    } catch (const VersionConflictException &e) {
        EXPECT_EQ(0u, e.getDescription().find("ERROR: Corvane version and SDK version don't match!\n"));
    }
    EXPECT_TRUE(manager->isAttached());
}

// The SDK is 9.12.288.87429 and the IDE reports 9.12.288. The error mode is used because it would
// throw if the fourth number counted.
TEST_F(VerifyVersionTest, TheSDKsRevisionIsNotCompared)
{
    m_sim.setIDEVersion(9, 12, 288);
    std::shared_ptr<IException> thrown;
    EXPECT_EQ("", connect(ConnectionMgr::EVersionError, thrown));
    EXPECT_EQ(nullptr, thrown);
}

TEST_F(VerifyVersionTest, AVersionThatCanNotBeReadIsPrintedAndTheConnectionStays)
{
    // The version query itself fails here. Even the error mode then prints the reason and goes on:
    // an unknown version does not count as a mismatch.
    m_sim.failNext("DuvalinkIDE3::GetInfo", DUVALINK_E_ERROR, "busy");
    std::shared_ptr<IException> thrown;
    const std::string printed = connect(ConnectionMgr::EVersionError, thrown);
    EXPECT_EQ(nullptr, thrown);
    EXPECT_EQ(0u, printed.find("Can not verify Corvane version or get name of workspace file: ")) << printed;
    EXPECT_NE(std::string::npos, printed.find("busy")) << printed;
    EXPECT_TRUE(m_manager->isAttached());
}

// A script that the IDE started: its process id and library folder come
// from the environment.
class StartedFromIDETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strWorkspace = m_folder.path() + "/ws/App.xjrf";
        m_ide = m_sim.createInstance(m_strWorkspace.c_str());
        // The process id is known only once the instance exists, so this variable is set here and
        // not by a member initialiser like the other two.
        m_pid = std::make_unique<ScopedEnv>("DUVALINK_SHAREDMEM_PID", std::to_string(m_ide.processId));
    }

    TempFolder m_folder;
    SimControl m_sim;
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    ScopedEnv m_path{"DUVALINK_PATH", m_sim.folder()};
    SimControl::InstanceIds m_ide{};
    std::string m_strWorkspace;
    std::unique_ptr<ScopedEnv> m_pid;
};

// With a workspace of ws/App.xjrf, the name "/WS/./app" is accepted: case is ignored, the dot
// folder is dropped and the missing extension is added. A different name throws in the warning
// mode but not in the ignore mode, and an empty name leaves nothing to compare.
TEST_F(StartedFromIDETest, TheGivenWorkspaceMustBeTheIDEs)
{
    struct Case {
        std::string m_strGiven;
        ConnectionMgr::EVersionControl m_mode;
        bool m_isUseServerEnvVars;
        bool m_isThrown;
    } cases[] = {
        {m_folder.path() + "/ws/App.xjrf", ConnectionMgr::EVersionWarning, true, false},
        {m_folder.path() + "/WS/./app", ConnectionMgr::EVersionWarning, true, false},
        {m_folder.path() + "/ws/other.xjrf", ConnectionMgr::EVersionWarning, true, true},
        {m_folder.path() + "/ws/other.xjrf", ConnectionMgr::EVersionIgnore, true, false},
        {"", ConnectionMgr::EVersionWarning, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_strGiven);
        auto manager = std::make_shared<ConnectionMgr>(c.m_mode);
        try {
            manager->connectMRU(c.m_strGiven, "", "", c.m_isUseServerEnvVars);
            // Runs only if connectMRU() returned, as the first line of the handler runs only if it
            // threw; together they check both outcomes.
            EXPECT_FALSE(c.m_isThrown);
        } catch (const IllegalStateException &e) {
            EXPECT_TRUE(c.m_isThrown);
            EXPECT_EQ(0u, e.getDescription().find("According to environment variables your application was started "
                                                  "from Corvane,\nand connecMRU() was called"));
            // Both paths are reported in lower case, so the folder's path is lowered before
            // comparing.
            EXPECT_NE(std::string::npos, e.getData().find("    ____givenWorkspaceFile__: " +
                                                          CUtil::toLower(m_folder.path()) + "/ws/other.xjrf\n"));
            EXPECT_NE(std::string::npos, e.getData().find("    __corvaneWorkspaceFile__: " +
                                                          CUtil::toLower(m_strWorkspace) + "\n"));
        }
        EXPECT_TRUE(manager->isAttached());
        manager->disconnect();
    }
}

// An IDE started with a workspace name as a script spells it (through the
// script's folder reached by a link, with ".." after a link, with a dot of
// its own) and a script that names it so, or by the file it stands for,
// meet: the check and the IDE name it by one rule.
TEST_F(StartedFromIDETest, EachSpellingThroughALinkNamesTheIDEsWorkspace)
{
    namespace fs = std::filesystem;
    const std::string real = m_folder.path() + "/real";
    const std::string link = m_folder.path() + "/link";
    fs::create_directories(real + "/deep/inner");
    // The target is relative to the link's own folder. So link/hop/.. is real/deep, and
    // "hop/../beside.xjrf" means deep/beside.xjrf; cancelling "hop/.." as text would wrongly give
    // beside.xjrf.
    fs::create_directory_symlink("deep/inner", real + "/hop");
    fs::create_directory_symlink(real, link);
    // A file with exactly the given name exists, and the workspace is still expected to be
    // fw-1.0.xjrf: ".0" is not taken for the extension.
    m_folder.write("real/fw-1.0", "the user's own file");
    const struct {
        std::string m_strGiven;
        std::string m_strFile;  // below real
    } cases[] = {
        {link + "/plain.xjrf", "plain.xjrf"},
        {link + "/noext", "noext.xjrf"},
        {link + "/hop/../beside.xjrf", "deep/beside.xjrf"},
        {link + "/fw-1.0", "fw-1.0.xjrf"},
        {link + "/board.rev2", "board.rev2.xjrf"},
        {link + "/Loud.XJRF", "Loud.XJRF"},
    };
    // Both ways of connecting by workspace name have to apply the same rule, so every spelling
    // goes through each.
    const std::function<void(ConnectionMgr &, const std::string &)> doors[] = {
        [](ConnectionMgr &manager, const std::string &name) { manager.connectMRU(name, "", "", true); },
        [](ConnectionMgr &manager, const std::string &name) { manager.connectMRUEx(name, false, "", "", true); },
    };
    for (const auto &c : cases) {
        const SimControl::InstanceIds ide = m_sim.createInstance(c.m_strGiven.c_str());
        // Replaces the process id from SetUp() for this round, so the manager meets the instance
        // created under this spelling.
        const ScopedEnv pid("DUVALINK_SHAREDMEM_PID", std::to_string(ide.processId));
        for (const std::string &name : {c.m_strGiven, real + "/" + c.m_strFile, link + "/" + c.m_strFile}) {
            for (const auto &connect : doors) {
                SCOPED_TRACE(c.m_strGiven + " as " + name);
                auto manager = std::make_shared<ConnectionMgr>(ConnectionMgr::EVersionWarning);
                try {
                    connect(*manager, name);
                } catch (const IException &e) {
                    ADD_FAILURE() << e.getDescription() << "\n" << e.getData();
                }
                EXPECT_TRUE(manager->isAttached());
                manager->disconnect();
            }
        }
    }
    // A link with the extension stands for the file it leads to, whatever
    // that file is called, as opening it would: not for that name with the
    // extension appended.
    m_folder.write("real/settings", "[CorvaneSimulatorWorkspace 1]\n");
    // The name already ends in the extension but leads to a file without one; following the link
    // must not turn "settings" into "settings.xjrf".
    fs::create_symlink("settings", real + "/cfg.xjrf");
    const SimControl::InstanceIds ide = m_sim.createInstance((link + "/cfg.xjrf").c_str());
    const ScopedEnv pid("DUVALINK_SHAREDMEM_PID", std::to_string(ide.processId));
    for (const std::string &name : {link + "/cfg.xjrf", real + "/cfg.xjrf"}) {
        for (const auto &connect : doors) {
            SCOPED_TRACE(name);
            auto manager = std::make_shared<ConnectionMgr>(ConnectionMgr::EVersionWarning);
            try {
                connect(*manager, name);
            } catch (const IException &e) {
                ADD_FAILURE() << e.getDescription() << "\n" << e.getData();
            }
            manager->disconnect();
        }
    }
}

TEST_F(StartedFromIDETest, AWorkspaceIsNotCheckedWhenTheScriptWasNotStartedByTheIDE)
{
    auto manager = std::make_shared<ConnectionMgr>(m_sim.folder());
    // The process id from SetUp() remains set. Without the library folder beside it the script
    // does not count as started by the IDE, so a foreign workspace name raises nothing.
    ScopedEnv noPath("DUVALINK_PATH");
    manager->connectMRU(m_folder.path() + "/ws/other.xjrf", "", "", true);
    EXPECT_TRUE(manager->isAttached());
}

}  // namespace
}  // namespace velm
