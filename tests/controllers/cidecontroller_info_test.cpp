/*
 * Drives a CIDEController against a simulated IDE and checks the information, path, window,
 * message box, document and interrupt calls. A test calls m_ctrl, then compares two traces: sent()
 * gives the requests that reached m_sim, and recorded() gives the script lines written for the
 * calls. Reading a trace also empties it, so the order of calls and reads matters, and a bare
 * sent() or recorded() clears the way for the next check. Failures are planned in m_sim first and
 * then examined through catchFrom. Tests that need another IDE instance move the shared
 * m_connection to it and keep using the same m_ctrl.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>

#include "controllers/cidecontroller.h"
#include "core/cpath.h"
#include "idefixture.h"

namespace velm {
namespace test {
namespace cidecontroller_info_test {
namespace {

// FILES is a list whose entries are addressed by index, as in FILES + "[2].Path". DEFAULT_FILE
// holds such an index as text, so the two options have to be read together.
const std::string FILES = "/IDE/Debug.DownloadFiles.File";
const std::string DEFAULT_FILE = "/IDE/Debug.DownloadFiles.DefaultFile";

TEST_F(IDEControllerTest, VersionCapabilitiesClientsAndCompatibilityComeFromTheInformationBlock)
{
    m_sim.setIDEVersion(9, 13, 5);
    EXPECT_EQ("9.13.5", m_ctrl->getCorvaneVersion().toString());
    EXPECT_EQ("DuvalinkIDE3::GetInfo(544, 0x1)\n", sent("DuvalinkIDE3::GetInfo"));
    EXPECT_EQ("ideCtrl.getCorvaneVersion();\n", recorded());

    // 0x5 is binary 0101: the first and third bits are set, so debug and profiler are available
    // while trace and coverage are not.
    ASSERT_TRUE(m_sim.setCapabilities(m_ide.processId, 0x5));
    const CIDECapabilities capabilities = m_ctrl->getCapabilities();
    EXPECT_TRUE(capabilities.isDebugAvailable());
    EXPECT_FALSE(capabilities.isTraceAvailable());
    EXPECT_TRUE(capabilities.isProfilerAvailable());
    EXPECT_FALSE(capabilities.isCoverageAvailable());
    EXPECT_EQ(0x5u, m_ctrl->getCorvaneCapabilities());
    // Two equal lines are expected because each of the two getters asks the IDE again; neither
    // reuses the answer the other one got.
    EXPECT_EQ("DuvalinkIDE3::GetInfo(544, 0x8)\nDuvalinkIDE3::GetInfo(544, 0x8)\n", sent("DuvalinkIDE3::GetInfo"));

    EXPECT_EQ(1, m_ctrl->getNumClients());
    // A second connection to the same process raises the count from 1 to 2, so the number comes
    // from the IDE side and not from this controller.
    auto second = std::make_shared<ConnectionMgr>(m_sim.folder());
    second->connect(m_ide.processId);
    EXPECT_EQ(2, m_ctrl->getNumClients());

    // Empties the log, so that the next check sees just the request made by isAPICompatible.
    sent("DuvalinkIDE3::GetInfo");
    EXPECT_TRUE(m_ctrl->isAPICompatible(CIDEController::EAnalyzerAPI));
    EXPECT_EQ("DuvalinkIDE3::GetInfo(544, 0x100)\n", sent("DuvalinkIDE3::GetInfo"));
    // At 9.12.287 the debug API is reported as incompatible; the high last number does not help.
    m_sim.setIDEVersion(9, 12, 287);
    EXPECT_FALSE(m_ctrl->isAPICompatible(CIDEController::EDebugAPI));

    m_sim.failNext("DuvalinkIDE3::GetInfo", DUVALINK_E_ERROR);
    catchFrom([&] { m_ctrl->getCorvaneVersion(); },
              [](const IException &e) {
                  // typeid looks at the dynamic type, so an exception of a class derived from
                  // IOException would fail here.
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_NE(std::string::npos,
                            std::string(e.what()).find("velm::CIDEController::getCorvaneVersion() failed!"));
              });
}

TEST_F(IDEControllerTest, GetPathAsksForTheKindAndAcceptsOnlyThatKind)
{
    // Pairs a path type with the flag it must send. The flag 0x30 contains the bits of both 0x10
    // and 0x20, so testing single bits cannot tell the three kinds apart; the whole value has to
    // be compared.
    struct Case {
        CIDEController::EPathType m_type;
        const char *m_pszSent;
        std::string m_strPath;
    } cases[] = {
        {CIDEController::CORVANE_EXE_DIR, "0x10", "/opt/brenmor/corvane/bin"},
        {CIDEController::WORKSPACE_DIR, "0x30", "/work/ws"},
        {CIDEController::WORKSPACE_FILE_NAME, "0x20", WORKSPACE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszSent);
        EXPECT_EQ(c.m_strPath, m_ctrl->getPath(c.m_type));
        EXPECT_EQ(std::string("DuvalinkIDE3::GetInfo(544, ") + c.m_pszSent + ")\n", sent("DuvalinkIDE3::GetInfo"));
        // The script line carries the number of the enumerator. It is taken from the row, so this
        // check does not pin the numbering itself.
        EXPECT_EQ("ideCtrl.getPath(" + std::to_string(c.m_type) + ");\n", recorded());
    }
    // An answer of another kind is refused even where it shares a bit with
    // the kind asked for, and the current folder stays.
    const std::string folderBefore = CPath::getCurrentDir();
    // Each row names the kind the IDE pretends to answer with, the call to make and the message
    // expected. getPath and cdToCorvaneWorkspaceDir word the same refusal differently, so the
    // message depends on the call and not on the wrong kind.
    struct Refused {
        const char *m_pszName;
        DWORD m_dwAnswered;
        std::function<void()> m_call;
        const char *m_pszMessage;
    } refused[] = {
        {"workspace folder answered as executable folder", 0x10,
         [&] { m_ctrl->getPath(CIDEController::WORKSPACE_DIR); },
         "F. getPath() failed. Please make sure the workspace is opened!"},
        {"workspace folder answered as workspace file", 0x20, [&] { m_ctrl->getPath(CIDEController::WORKSPACE_DIR); },
         "F. getPath() failed. Please make sure the workspace is opened!"},
        {"executable folder answered as workspace folder", 0x30,
         [&] { m_ctrl->getPath(CIDEController::CORVANE_EXE_DIR); },
         "F. getPath() failed. Please make sure the workspace is opened!"},
        {"cd answered with the executable folder", 0x10, [&] { m_ctrl->cdToCorvaneWorkspaceDir(); },
         "F. getPath() is not implemented for this version of Corvane!"},
        {"cd answered with the workspace file", 0x20, [&] { m_ctrl->cdToCorvaneWorkspaceDir(); },
         "F. getPath() is not implemented for this version of Corvane!"},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.m_pszName);
        // The wrong answer is planned anew for each row, just before the call that has to meet it.
        m_sim.answerNextPathAs(c.m_dwAnswered);
        catchFrom(c.m_call, [&](const IException &e) {
            EXPECT_EQ(typeid(IOException), typeid(e));
            EXPECT_EQ(c.m_pszMessage, e.getDescription());
        });
        EXPECT_EQ(folderBefore, CPath::getCurrentDir());
    }
    // Clears the requests of the refused rows; otherwise the empty log expected below would prove
    // nothing.
    sent("DuvalinkIDE3::GetInfo");
    // The cast builds a path type outside the three used above. It must fail as a bad argument,
    // with the number kept in the exception data, before a request goes out.
    catchFrom([&] { m_ctrl->getPath(static_cast<CIDEController::EPathType>(5)); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                  EXPECT_EQ("Invalid path type!", e.getDescription());
                  EXPECT_NE(std::string::npos, e.getData().find("    __pathType__: 5\n"));
              });
    EXPECT_EQ("", sent("DuvalinkIDE3::GetInfo"));
    // The call is recorded even though its argument was refused. A search is used instead of a
    // full comparison because the record was last emptied in the first loop.
    EXPECT_NE(std::string::npos, recorded().find("ideCtrl.getPath(5);\n"));
}

TEST_F(IDEControllerTest, APathThatFillsItsFieldIsReadToTheFieldsEnd)
{
    // The slash and 511 letters make 512 characters. A name that fills its field leaves no room
    // for a terminating zero, so the reader must stop at the field's size.
    const std::string longName = "/" + std::string(511, 'w');
    auto ide = m_sim.createInstance(longName.c_str());
    // The controller is not rebuilt: its requests follow m_connection to whichever instance that
    // is connected to.
    m_connection->disconnect();
    m_connection->connect(ide.processId);
    EXPECT_EQ(longName, m_ctrl->getPath(CIDEController::WORKSPACE_FILE_NAME));
}

TEST_F(IDEControllerTest, WithoutAWorkspaceTheWorkspacePathsFail)
{
    auto bare = m_sim.createInstance("");
    m_connection->disconnect();
    m_connection->connect(bare.processId);
    catchFrom([&] { m_ctrl->getPath(CIDEController::WORKSPACE_FILE_NAME); },
              [](const IException &e) { EXPECT_EQ(typeid(IOException), typeid(e)); });
    // Changing the folder fails with its own text, not with the one getPath uses for a workspace
    // that is not open.
    catchFrom([&] { m_ctrl->cdToCorvaneWorkspaceDir(); },
              [](const IException &e) {
                  EXPECT_EQ("F. getPath() is not implemented for this version of Corvane!", e.getDescription());
              });
}

TEST_F(IDEControllerTest, CdToTheWorkspaceFolderReturnsTheFolderBefore)
{
    // A real file is written because the test really changes into its folder, which therefore has
    // to exist.
    const std::string workspace = m_folder.write("ws/cd.xjrf", "");
    auto ide = m_sim.createInstance(workspace.c_str());
    m_connection->disconnect();
    m_connection->connect(ide.processId);
    const std::string before = CPath::getCurrentDir();
    EXPECT_EQ(before, m_ctrl->cdToCorvaneWorkspaceDir());
    const std::string now = CPath::getCurrentDir();
    // The current folder belongs to the whole process. It is put back before the check, so that
    // later tests start where this one did even if the comparison fails.
    CPath::cd(before);
    // canonical resolves symbolic links, since the system may report the current folder by its
    // resolved name while the temporary folder was reached through a link.
    EXPECT_EQ(std::filesystem::canonical(m_folder.path() + "/ws").string(), now);
}

TEST_F(IDEControllerTest, WindowOperationsSendTheirActionAndReturnTheWindow)
{
    // The rows share one window and depend on their order. The move row leaves the window at 10,
    // 20, 300, 400, and the getPID row, which sends 0x0 and changes nothing, must read those same
    // edges back.
    struct Case {
        const char *m_pszName;
        std::function<CIDEData(CIDEController &)> m_call;
        const char *m_pszFlags;
        CIDEData m_expected;
    } cases[] = {
        {"activate", [](CIDEController &c) { return c.activate(); }, "0x1", CIDEData(40, 30, 1320, 830, 0)},
        {"maximize", [](CIDEController &c) { return c.maximize(); }, "0x4", CIDEData(0, 0, 1920, 1080, 0)},
        {"minimize", [](CIDEController &c) { return c.minimize(); }, "0x2", CIDEData(40, 30, 1320, 830, 0)},
        {"restore", [](CIDEController &c) { return c.restore(); }, "0x3", CIDEData(40, 30, 1320, 830, 0)},
        {"move", [](CIDEController &c) { return c.move(10, 20, 300, 400); }, "0x5", CIDEData(10, 20, 300, 400, 0)},
        {"getPID", [](CIDEController &c) { return c.getPID(); }, "0x0", CIDEData(10, 20, 300, 400, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        const CIDEData window = c.m_call(*m_ctrl);
        EXPECT_EQ(c.m_expected.getLeft(), window.getLeft());
        EXPECT_EQ(c.m_expected.getTop(), window.getTop());
        EXPECT_EQ(c.m_expected.getRight(), window.getRight());
        EXPECT_EQ(c.m_expected.getBottom(), window.getBottom());
        // The process id is compared with the connected instance; the 0 at the end of the expected
        // CIDEData is a filler that is not looked at.
        EXPECT_EQ(m_ide.processId, window.getPID());
        EXPECT_EQ(std::string("DuvalinkIDE::Application(") + c.m_pszFlags + ", ptr)\n", sent("DuvalinkIDE::Application"));
    }
    // The record is read once after the loop, so it holds the lines of all six calls in the order
    // of the rows.
    EXPECT_EQ("ideCtrl.activate();\nideCtrl.maximize();\nideCtrl.minimize();\nideCtrl.restore();\n"
              "ideCtrl.move(10, 20, 300, 400);\nideCtrl.getPID();\n",
              recorded());
    // The failure is reported under application(), the common path of the window calls, and not
    // under activate().
    m_sim.failNext("DuvalinkIDE::Application", DUVALINK_E_ERROR);
    catchFrom([&] { m_ctrl->activate(); },
              [](const IException &e) {
                  EXPECT_NE(std::string::npos, std::string(e.what()).find("velm::CIDEController::application() failed!"));
              });
}

TEST_F(IDEControllerTest, TheMessageBoxHookFollowsItsMode)
{
    m_ctrl->setMsgBoxHookMode(CIDEController::HOOK_ALL);
    EXPECT_TRUE(m_ctrl->isMsgBoxHookOn());
    // Drops the requests made so far, so that the pair 0x20 and 0x50 below belongs to HOOK_NONE
    // alone.
    sent("DuvalinkIDE::Application");
    m_ctrl->setMsgBoxHookMode(CIDEController::HOOK_NONE);
    EXPECT_EQ("DuvalinkIDE::Application(0x20, ptr)\nDuvalinkIDE::Application(0x50, ptr)\n",
              sent("DuvalinkIDE::Application"));
    EXPECT_FALSE(m_ctrl->isMsgBoxHookOn());
    m_ctrl->setMsgBoxHook(true);
    EXPECT_TRUE(m_ctrl->isMsgBoxHookOn());
    m_ctrl->setMsgBoxHook(false);
    EXPECT_FALSE(m_ctrl->isMsgBoxHookOn());
    m_ctrl->kadroDisconnect();
    // The log also holds the requests of the hook calls since the last read, so the 0x100 line is
    // searched for.
    EXPECT_NE(std::string::npos, sent("DuvalinkIDE::Application").find("DuvalinkIDE::Application(0x100, ptr)\n"));
    // Modes and switches are recorded as numbers: HOOK_ALL as 2, HOOK_NONE as 0, true as 1 and
    // false as 0.
    EXPECT_EQ("ideCtrl.setMsgBoxHookMode(2);\nideCtrl.isMsgBoxHookOn();\nideCtrl.setMsgBoxHookMode(0);\n"
              "ideCtrl.isMsgBoxHookOn();\nideCtrl.setMsgBoxHook(1);\nideCtrl.isMsgBoxHookOn();\n"
              "ideCtrl.setMsgBoxHook(0);\nideCtrl.isMsgBoxHookOn();\nideCtrl.kadroDisconnect();\n",
              recorded());
    // The mode cannot be read back; the exception points callers to isMsgBoxHookOn, which tells on
    // from off but not which mode was set.
    catchFrom([&] { m_ctrl->getMsgBoxHookMode(); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(FeatureNotImplementedException), typeid(e));
                  EXPECT_EQ("Not yet implemented - call method isMsgBoxHookOn() instead!", e.getDescription());
              });
}

TEST_F(IDEControllerTest, BringingTheIDEToTopAsksForItsWindow)
{
    m_ctrl->bringCorvaneToTop();
    EXPECT_EQ("DuvalinkIDE3::GetInfo(544, 0x2)\n", sent("DuvalinkIDE3::GetInfo"));
    m_ctrl->minimize();
    m_ctrl->bringCorvaneToTop();
    EXPECT_EQ(CIDEData(40, 30, 1320, 830, 0).getRight(), m_ctrl->getPID().getRight());
    // Only the second bringCorvaneToTop sends an activation, 0x1, because the window was minimized
    // by then. The first one left no Application request; the closing 0x0 comes from getPID.
    EXPECT_EQ("DuvalinkIDE::Application(0x2, ptr)\nDuvalinkIDE::Application(0x1, ptr)\n"
              "DuvalinkIDE::Application(0x0, ptr)\n",
              sent("DuvalinkIDE::Application"));
}

TEST_F(IDEControllerTest, DocumentsAndViewsAreClosedSavedAndRefreshed)
{
    m_ctrl->closeAllDocuments();
    m_ctrl->saveAllDocuments();
    EXPECT_EQ("DuvalinkIDE::Document(0x2, NULL, NULL, 0)\nDuvalinkIDE::Document(0x6, NULL, NULL, 0)\n",
              sent("DuvalinkIDE::Document"));
    EXPECT_EQ("ideCtrl.closeAllDocuments();\nideCtrl.saveAllDocuments();\n", recorded());
    m_ctrl->refreshUI();
    EXPECT_EQ("DuvalinkDebug::RunControl(0xF, 0, 0x0)\n", sent("DuvalinkDebug::RunControl"));
    // The record was emptied just above, so an empty one shows that refreshUI writes no script
    // line, unlike the two document calls.
    EXPECT_EQ("", recorded());
    m_sim.failNext("DuvalinkDebug::RunControl", DUVALINK_E_ERROR);
    catchFrom([&] { m_ctrl->refreshUI(); },
              [](const IException &e) {
                  EXPECT_NE(std::string::npos, std::string(e.what()).find("velm::CIDEController::refreshUI() failed!"));
              });
}

TEST_F(IDEControllerTest, TheDefaultDownloadFileComesFromItsIndex)
{
    // addDynamicOptionUrl returns the URL of the entry it adds, and ".Path" selects a field in it.
    // The three turns create the entries 0, 1 and 2.
    for (const char *path : {"a.c", "b.c", "c.c"}) {
        m_ctrl->setOption(m_ctrl->addDynamicOptionUrl(FILES) + ".Path", std::string(path));
    }
    // Three files exist at this point, yet none is the default until the index option is set, and
    // that is reported as a missing file.
    catchFrom([&] { m_ctrl->getDefaultDownloadFile(); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(FileNotFoundException), typeid(e));
                  EXPECT_EQ("Can not get default download file, because there is no download file with symbols.",
                            e.getDescription());
              });
    m_ctrl->setOption_u32(DEFAULT_FILE, 2);
    recorded();
    EXPECT_EQ("c.c", m_ctrl->getDefaultDownloadFile());
    // Two reads are recorded: first the index as text, then the path of that entry. Index 2 gives
    // the third file because entries count from zero.
    EXPECT_EQ("ideCtrl.getOptionStr(\"" + DEFAULT_FILE + "\");\nideCtrl.getOptionStr(\"" + FILES + "[2].Path\");\n",
              recorded());
}

TEST_F(IDEControllerTest, ADefaultDownloadFileThatIsNoWholeNumberIsRefused)
{
    for (const char *path : {"a.c", "b.c", "c.c"}) {
        m_ctrl->setOption(m_ctrl->addDynamicOptionUrl(FILES) + ".Path", std::string(path));
    }
    // The number is parsed with stoi, which itself rejects "abc" and, as too large for an int,
    // "99999999999". For "2abc" it stops after the 2 without complaint, so the leftover text needs
    // a check of its own and has a different reason.
    struct Case {
        const char *m_pszText;
        const char *m_pszReason;
    } cases[] = {
        {"abc", "stoi"},
        {"2abc", "text after the number"},
        {"2 ", "text after the number"},
        {"", "stoi"},
        {"99999999999", "stoi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszText);
        ASSERT_TRUE(m_sim.setRawOption(m_ide.processId, DEFAULT_FILE, c.m_pszText));
        // Makes sure the raw text arrived unchanged, since the refusal below is meant to come from
        // parsing exactly this text.
        ASSERT_EQ(c.m_pszText, m_ctrl->getOptionStr(DEFAULT_FILE));
        sent();
        catchFrom([&] { m_ctrl->getDefaultDownloadFile(); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(NumberFormatException), typeid(e));
                      EXPECT_EQ("Invalid index of the default download file!", e.getDescription());
                      EXPECT_NE(std::string::npos, e.getData().find(std::string("    __value__: ") + c.m_pszText))
                          << e.getData();
                      EXPECT_NE(std::string::npos, e.getData().find(std::string("    __reason__: ") + c.m_pszReason))
                          << e.getData();
                  });
        // Only the index was read: no file of a guessed number.
        EXPECT_EQ(std::string::npos, sent().find(FILES + "[")) << c.m_pszText;
    }
    // Leading blanks are skipped by stoi, so " 1" is accepted as index 1, whereas the trailing
    // blank in "2 " is refused.
    ASSERT_TRUE(m_sim.setRawOption(m_ide.processId, DEFAULT_FILE, " 1"));
    EXPECT_EQ("b.c", m_ctrl->getDefaultDownloadFile());
    EXPECT_FALSE(m_sim.setRawOption(m_ide.processId, "/IDE/Debug.NoSuchOption", "x"));
}

TEST_F(IDEControllerTest, InterruptsAreDisabledBitByBitAndThePreviousBitsReturned)
{
    // The order of the names is the order of the bits: Step is 0x1, StepOver 0x2, RunUntilReturn
    // 0x4, RunUntil 0x8 and Run 0x10. Both arrays of values below follow it.
    const char *names[] = {"Step", "StepOver", "RunUntilReturn", "RunUntil", "Run"};
    const char *before[] = {"0", "1", "0", "0", "1"};
    for (int i = 0; i < 5; ++i) {
        m_ctrl->setOption(std::string("/IDE/Debug.Debugging.DisableIRQ_") + names[i], std::string(before[i]));
    }
    // StepOver and Run were on, so the previous bits are 0x2 + 0x10 = 0x12. The new value 0x5
    // turns on Step and RunUntilReturn and must turn the other three off.
    EXPECT_EQ(0x12, m_ctrl->setInterruptsDisable(0x5));
    const char *after[] = {"1", "0", "1", "0", "0"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(after[i], m_ctrl->getOptionStr(std::string("/IDE/Debug.Debugging.DisableIRQ_") + names[i])) << names[i];
    }
    // Without an argument all five are disabled; the returned 0x5 is what the call before had set.
    EXPECT_EQ(0x5, m_ctrl->setInterruptsDisable());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ("1", m_ctrl->getOptionStr(std::string("/IDE/Debug.Debugging.DisableIRQ_") + names[i])) << names[i];
    }
}

}  // namespace
}  // namespace cidecontroller_info_test
}  // namespace test
}  // namespace velm
