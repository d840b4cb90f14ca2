/*
 * Drives CMulticoreConnectionMgr against a simulated three-core target: connecting the primary
 * core, launching further cores through it, caching controllers per core, disconnecting, and
 * refusing bad requests. Tests act through m_mgr, then compare the manager's state with the
 * journal of calls that reached the simulator. A primary connection has to exist before
 * connectCore() is accepted, and an empty core id stands for the primary core. Failure tests also
 * check what is left connected afterwards, since some refusals must change nothing while a failed
 * launch gives up the old connection.
 */
#include "controllers/cmulticoreconnectionmgr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/cpustatus.h"
#include "core/clogger.h"
#include "core/iexception.h"
#include "../support/otheruser.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::catchFrom;
using test::dataItem;
using test::fileText;
using test::ScopedEnv;
using test::SimControl;
using test::TempFolder;

const char PRIMARY[] = "main";

// A simulated target of three cores whose primary instance runs in a private
// simulator; the multi-core manager connects to it through the library's
// path, with DUVALINK_PATH unset.
class MulticoreTest : public ::testing::Test {
protected:
    // The instance already runs when a test connects, so connecting the primary core attaches to
    // it and instanceCount() stays 1. A count of 2 therefore means that a core was launched.
    void SetUp() override
    {
        m_strWorkspace = m_folder.path() + "/mc.xjrf";
        m_ide = m_sim.createInstance(m_strWorkspace.c_str(), "ide1");
        ASSERT_TRUE(m_sim.setCoreCount(m_ide.processId, 3));
    }

    // The flag chooses the recorded call: connectMRUEx when true, connectMRU when false. Calling
    // this again on a connected manager replaces the primary connection.
    ConnectionMgrSPtr connectPrimary(const StrVector &loggerParams = StrVector(), bool flag = true)
    {
        return m_mgr.connectPrimaryCore(loggerParams, m_strWorkspace, flag, "ide1", PRIMARY, m_sim.folder());
    }

    // The workspace a launched core gets, beside the primary one: mc.xjrf leads to mc-core1.xjrf
    // for core 1.
    std::string coreWorkspace(int core) const
    {
        return m_folder.path() + "/mc-core" + std::to_string(core) + ".xjrf";
    }

    // The journal's lines since the last call that start with one of the
    // prefixes.
    std::string sent(const std::vector<std::string> &prefixes)
    {
        std::istringstream journal(m_sim.journal());
        // The whole journal goes, including lines that match no prefix. A test that needs two
        // kinds of call, or their order, has to ask for both prefixes in one call.
        m_sim.clearJournal();
        std::string line;
        std::string lines;
        while (std::getline(journal, line)) {
            // A line is added once per matching prefix, so prefixes that overlap would duplicate
            // it.
            for (const std::string &prefix : prefixes) {
                if (line.compare(0, prefix.size(), prefix) == 0) {
                    lines += line + "\n";
                }
            }
        }
        return lines;
    }

    TempFolder m_folder;
    SimControl m_sim;
    // These three keep the surrounding environment from steering the connection to another
    // instance or library.
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    ScopedEnv m_noPath{"DUVALINK_PATH"};
    SimControl::InstanceIds m_ide{};
    std::string m_strWorkspace;
    // Declared last and so destroyed first, while the simulator, the folder and the environment
    // settings still exist.
    CMulticoreConnectionMgr m_mgr;
};

TEST_F(MulticoreTest, ConnectPrimaryCoreConnectsTheWorkspaceAndRecordsAsAsked)
{
    // One way of calling connectPrimaryCore(): the logger parameters are empty, the file alone, or
    // the file and an object name.
    struct Case {
        const char *name;
        bool isRecorded;
        const char *objectName;  // null: the parameters hold only the file
        bool flag;
        // A printf format whose one %s takes the workspace; null where nothing is recorded.
        const char *recordedConnect;
    };
    const Case cases[] = {
        {"no recording, connectMRUEx", false, nullptr, true, nullptr},
        {"no recording, connectMRU", false, nullptr, false, nullptr},
        {"recorded, connectMRUEx", true, "mcMgr", true, "connectionMgr.connectMRUEx(\"%s\", \"\");\n"},
        {"recorded, connectMRU", true, "mcMgr", false, "connectionMgr.connectMRU(\"%s\", \"\", \"\");\n"},
        {"recorded without an object name", true, nullptr, true, "connectionMgr.connectMRUEx(\"%s\", \"\");\n"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The row's name is part of the file name, so each row records into a script of its own.
        const std::string script = m_folder.path() + "/" + row.name + ".py";
        StrVector loggerParams;
        if (row.isRecorded) {
            loggerParams.push_back(script);
            if (row.objectName != nullptr) {
                loggerParams.push_back(row.objectName);
            }
        }
        // Drops the lines of the previous row, whose connection this one replaces; the launch
        // check below expects exactly one line.
        m_sim.clearJournal();
        ConnectionMgrSPtr primary = connectPrimary(loggerParams, row.flag);

        ASSERT_TRUE(primary);
        EXPECT_TRUE(primary->isAttached());
        // The empty id and the primary id have to lead to the same manager, not to two equal ones.
        EXPECT_EQ(primary, m_mgr.getConnectionMgr(""));
        EXPECT_EQ(primary, m_mgr.getConnectionMgr(PRIMARY));
        EXPECT_EQ(StrVector{PRIMARY}, m_mgr.getConnectedCoreIDs());
        EXPECT_TRUE(m_mgr.isConnected(""));
        EXPECT_EQ(m_sim.folder(), primary->getLibraryPath());
        // Asked for the workspace only, whatever the flag: never the instance id.
        EXPECT_EQ("Duvalink::Launch(0x1081, {host=NULL, id=NULL, workspace=\"" + m_strWorkspace +
                      "\", cmdLine=NULL, udp=0, tcp=0, pid=0, enumerator=NULL})\n",
                  sent({"Duvalink::Launch("}));

        if (!row.isRecorded) {
            EXPECT_FALSE(primary->getLogger());
            // The remaining checks need a logger and a script, which these rows do not have.
            continue;
        }
        ASSERT_TRUE(primary->getLogger());
        // The object name becomes the manager's id, but the recorded line says connectionMgr
        // whatever the name.
        EXPECT_EQ(row.objectName != nullptr ? row.objectName : "", primary->getId());
        char connectLine[512];
        std::snprintf(connectLine, sizeof(connectLine), row.recordedConnect, m_strWorkspace.c_str());
        EXPECT_EQ(std::string(CLogger::PYTHON_CODING_LINE) + "\n" + CLogger::PYTHON_PRELUDE_LINE + "\n#!python\n\n" +
                      connectLine,
                  fileText(script));

        // Gaps above a tenth of a second are replayed.
        // Shared with the clock: the recorder outlives this iteration.
        auto nowMs = std::make_shared<uint64_t>(5000);
        CLoggerSPtr logger = primary->getLogger();
        logger->setClock([nowMs]() { return *nowMs; });
        // Has to follow setClock(), so that the start time is taken from the fake clock and the
        // waits count from 5000.
        logger->resetStartTime();
        logger->log("x", "first");
        *nowMs += 90;
        logger->log("x", "close");
        *nowMs += 150;
        logger->log("x", "late");
        const std::string text = fileText(script);
        // The 90 ms gap leaves no wait and the 150 ms gap does. The wait names the time since the
        // start, 90 + 150 = 240 ms or 0.24 s, not the length of the gap.
        EXPECT_EQ("x.first();\nx.close();\nwaitUntil(0.24);\nx.late();\n", text.substr(text.find("x.first")));
    }
}

TEST_F(MulticoreTest, AFailedPrimaryConnectionLeavesNothingConnected)
{
    // Without a connection to lose, the checks after the failure would pass even if nothing had
    // been let go.
    ConnectionMgrSPtr first = connectPrimary();
    m_sim.failNext("Duvalink::Launch", E_FAIL, "no licence");
    catchFrom([&] { connectPrimary(); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ("Can not connect to velmora.connect!", e.getDescription());
              });
    // The old connection is not brought back when the new one fails: its manager is detached and
    // its id is gone from the list.
    EXPECT_FALSE(first->isAttached());
    EXPECT_TRUE(m_mgr.getConnectedCoreIDs().empty());
    EXPECT_FALSE(m_mgr.isConnected(""));

    // Without a path the library is searched for, and not found here.
    catchFrom([&] { m_mgr.connectPrimaryCore(StrVector(), m_strWorkspace, true, "", PRIMARY); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ("Can not start Corvane or connect to it!", e.getDescription());
              });
    EXPECT_TRUE(m_mgr.getConnectedCoreIDs().empty());
}

TEST_F(MulticoreTest, ConnectCoreRefusals)
{
    // A request that connectCore() must refuse, together with the state it is made in.
    struct Case {
        const char *name;
        bool isPrimaryConnected;
        int coreIndex;
        const char *coreId;
        const char *message;
    };
    // The first row has two faults, an empty id and no primary connection, and so fixes the order
    // of the checks: the id is looked at first.
    const Case cases[] = {
        {"empty id, nothing connected", false, 1, "", CMulticoreConnectionMgr::MSG_EMPTY_CORE_ID},
        {"empty id", true, 1, "", CMulticoreConnectionMgr::MSG_EMPTY_CORE_ID},
        {"no primary core", false, 1, "c1", CMulticoreConnectionMgr::MSG_NO_PRIMARY_CONNECTION},
        {"index 0", true, 0, "c1", CMulticoreConnectionMgr::MSG_CORE_INDEX_0_RESERVED},
        {"the primary core's id", true, 1, PRIMARY, CMulticoreConnectionMgr::MSG_PRIMARY_CORE_ID},
    };
    // The rows compare the messages with the constants themselves, so the wording of these two is
    // pinned separately.
    EXPECT_EQ(std::string("Can not connect to core if primary connection is not established! Call method "
                          "'connectPrimaryCore()' first!"),
              CMulticoreConnectionMgr::MSG_NO_PRIMARY_CONNECTION);
    EXPECT_EQ(std::string("Core index 0 is reserved for primary core, which is already connected! Call method "
                          "'connectPrimaryCore()' to change primary connection!"),
              CMulticoreConnectionMgr::MSG_CORE_INDEX_0_RESERVED);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each row sets up its own state, whatever the row before it left connected.
        if (row.isPrimaryConnected) {
            connectPrimary();
        } else {
            m_mgr.disconnectAll();
        }
        const StrVector before = m_mgr.getConnectedCoreIDs();
        catchFrom([&] { m_mgr.connectCore(row.coreIndex, row.coreId); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(IllegalStateException), typeid(e));
                      EXPECT_EQ(row.message, e.getDescription());
                      // Both arguments travel in the exception's data as they were passed, even
                      // the empty id.
                      EXPECT_EQ(std::to_string(row.coreIndex), dataItem(e, "coreIndex"));
                      EXPECT_EQ(row.coreId, dataItem(e, "coreId"));
                  });
        // A refusal leaves the list of cores as it was, and the count below shows that no core was
        // launched.
        EXPECT_EQ(before, m_mgr.getConnectedCoreIDs());
        EXPECT_EQ(row.isPrimaryConnected, m_mgr.isConnected(""));
        EXPECT_EQ(1, m_sim.instanceCount());
    }
}

TEST_F(MulticoreTest, ConnectCoreLaunchesTheCoreAndReplacesAConnectedOne)
{
    ConnectionMgrSPtr primary = connectPrimary();
    m_sim.clearJournal();
    ConnectionMgrSPtr core1 = m_mgr.connectCore(1, "c1");
    ASSERT_TRUE(core1);
    EXPECT_NE(primary, core1);
    EXPECT_TRUE(core1->isAttached());
    EXPECT_EQ(core1, m_mgr.getConnectionMgr("c1"));
    EXPECT_EQ(2, m_sim.instanceCount());
    // Launched through the primary core by the primary-indexed operation;
    // connected by workspace without the server's variables.
    EXPECT_EQ("DuvalinkDebug2::Core(3, 1, ptr, 4100)\n"
              "Duvalink::Launch(0x1081, {host=NULL, id=NULL, workspace=\"" +
                  coreWorkspace(1) + "\", cmdLine=NULL, udp=0, tcp=0, pid=0, enumerator=NULL})\n",
              sent({"DuvalinkDebug2::Core(", "Duvalink::Launch(", "Duvalink::Detach("}));
    // Keeping this pointer holds the old controller in memory. Otherwise a new one could be given
    // the same address and the comparison below would mean nothing.
    CExecutionControllerSPtr oldController = m_mgr.getCExecutionController("c1");

    // The same id with another core index: the id decides what is replaced, not the index.
    ConnectionMgrSPtr core2 = m_mgr.connectCore(2, "c1");
    EXPECT_NE(core1, core2);
    EXPECT_FALSE(core1->isAttached());
    EXPECT_TRUE(core2->isAttached());
    EXPECT_EQ(core2, m_mgr.getConnectionMgr("c1"));
    // The list is not in order of connection: c1 comes before main, which was connected first.
    EXPECT_EQ((StrVector{"c1", PRIMARY}), m_mgr.getConnectedCoreIDs());
    // The order matters here: the old core is detached before the new one is launched.
    EXPECT_EQ("Duvalink::Detach(0x0)\n"
              "DuvalinkDebug2::Core(3, 2, ptr, 4100)\n"
              "Duvalink::Launch(0x1081, {host=NULL, id=NULL, workspace=\"" +
                  coreWorkspace(2) + "\", cmdLine=NULL, udp=0, tcp=0, pid=0, enumerator=NULL})\n",
              sent({"DuvalinkDebug2::Core(", "Duvalink::Launch(", "Duvalink::Detach("}));
    // The replaced core's controllers went with it.
    CExecutionControllerSPtr newController = m_mgr.getCExecutionController("c1");
    EXPECT_NE(oldController, newController);
    // Replacing a core must leave the primary connection alone, as cores are launched through it.
    EXPECT_TRUE(primary->isAttached());
}

TEST_F(MulticoreTest, ControllersAreCachedPerCore)
{
    // Erases the controller's type so that getters of different classes fit in one table. Equality
    // still compares addresses, which is what shows caching.
    typedef std::function<std::shared_ptr<void>(const std::string &)> Getter;
    struct Case {
        const char *name;
        Getter get;
    };
    const Case cases[] = {
        {"facade", [this](const std::string &id) { return std::shared_ptr<void>(m_mgr.getCDebugFacade(id)); }},
        {"IDE", [this](const std::string &id) { return std::shared_ptr<void>(m_mgr.getCIDEController(id)); }},
        {"execution",
         [this](const std::string &id) { return std::shared_ptr<void>(m_mgr.getCExecutionController(id)); }},
        {"loader", [this](const std::string &id) { return std::shared_ptr<void>(m_mgr.getCLoaderController(id)); }},
        {"data 2", [this](const std::string &id) { return std::shared_ptr<void>(m_mgr.getCDataController2(id)); }},
        {"data 2, second name",
         [this](const std::string &id) { return std::shared_ptr<void>(m_mgr.getCDataEController2(id)); }},
    };
    connectPrimary();
    m_mgr.connectCore(1, "c1");
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Asked for by the empty id first and by name afterwards: both have to hit the same cached
        // object, while c1 gets one of its own.
        const std::shared_ptr<void> primary = row.get("");
        ASSERT_TRUE(primary);
        EXPECT_EQ(primary, row.get(""));
        EXPECT_EQ(primary, row.get(PRIMARY));
        const std::shared_ptr<void> core1 = row.get("c1");
        ASSERT_TRUE(core1);
        EXPECT_NE(primary, core1);
        EXPECT_EQ(core1, row.get("c1"));
    }
    // The loop looks at each getter alone; this shows that the two names share one controller
    // rather than caching one each.
    EXPECT_EQ(m_mgr.getCDataController2("c1"), m_mgr.getCDataEController2("c1"));
}

TEST_F(MulticoreTest, AnUnknownCoreIsRefused)
{
    // A call for a core that is not connected, with the two ids its exception has to carry.
    struct Case {
        const char *name;
        std::function<void()> call;
        // The id as the connection lookup received it. For the facade and the HIL controller it is
        // already the primary id, although the caller passed an empty one or none;
        // getConnectionMgr("") reports the empty id.
        const char *coreId;
        // The id after an empty one has been replaced by the primary id.
        const char *effectiveId;
    };
    const Case cases[] = {
        {"IDE controller", [this] { m_mgr.getCIDEController("nosuch"); }, "nosuch", "nosuch"},
        {"facade of the primary core", [this] { m_mgr.getCDebugFacade(""); }, PRIMARY, PRIMARY},
        {"primary connection", [this] { m_mgr.getConnectionMgr(""); }, "", PRIMARY},
        {"connection", [this] { m_mgr.getConnectionMgr("c2"); }, "c2", "c2"},
        {"HIL controller", [this] { m_mgr.getCHILController(); }, "main", "main"},
    };
    // Disconnected with its id kept as the primary id.
    connectPrimary();
    // Empties the list of cores, so even the primary id is unknown to the getters.
    m_mgr.disconnectAll();
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        catchFrom(row.call, [&](const IException &e) {
            EXPECT_EQ(typeid(IllegalStateException), typeid(e));
            EXPECT_EQ("Connection to the core with the given index does not exist!", e.getDescription());
            EXPECT_EQ(row.coreId, dataItem(e, "coreId"));
            EXPECT_EQ(row.effectiveId, dataItem(e, "effectiveCoreId"));
        });
    }
    // Asking whether an unknown core is connected answers false and does not throw, unlike the
    // getters above.
    EXPECT_FALSE(m_mgr.isConnected("nosuch"));
}

TEST_F(MulticoreTest, DisconnectDetachesOneCoreAndKeepsItsId)
{
    ConnectionMgrSPtr primary = connectPrimary();
    ConnectionMgrSPtr core1 = m_mgr.connectCore(1, "c1");
    // Puts a controller into the cache for disconnect() to drop. Without it, the refusal further
    // down would say nothing about a cached one.
    CExecutionControllerSPtr execution = m_mgr.getCExecutionController("c1");
    m_sim.clearJournal();

    m_mgr.disconnect("c1", Duvalink::dfCloseAutoSaveNone, Duvalink::dfCloseServerIfLastClient);
    // Both flags arrive merged into the single value 0x21.
    EXPECT_EQ("Duvalink::Detach(0x21)\n", sent({"Duvalink::Detach("}));
    EXPECT_FALSE(m_mgr.isConnected("c1"));
    EXPECT_FALSE(core1->isAttached());
    EXPECT_EQ((StrVector{"c1", PRIMARY}), m_mgr.getConnectedCoreIDs());
    // The manager is still handed out although it is detached, so a result from getConnectionMgr()
    // does not prove a connection; isConnected() does.
    EXPECT_EQ(core1, m_mgr.getConnectionMgr("c1"));
    EXPECT_TRUE(m_mgr.isConnected(""));
    // Its controllers were dropped; new ones can not be built on a detached
    // connection.
    catchFrom([&] { m_mgr.getCExecutionController("c1"); },
              [](const IException &e) { EXPECT_EQ(typeid(IOException), typeid(e)); });

    // A detached core is not detached again.
    m_mgr.disconnect("c1");
    EXPECT_EQ("", sent({"Duvalink::Detach("}));
    // An empty id disconnects the primary core, and its id stays in the list like that of c1.
    m_mgr.disconnect("");
    EXPECT_FALSE(primary->isAttached());
    EXPECT_EQ((StrVector{"c1", PRIMARY}), m_mgr.getConnectedCoreIDs());
}

TEST_F(MulticoreTest, DisconnectAllKeepsTheHILController)
{
    ConnectionMgrSPtr primary = connectPrimary();
    ConnectionMgrSPtr core1 = m_mgr.connectCore(1, "c1");
    CHILControllerSPtr hil = m_mgr.getCHILController();
    ASSERT_TRUE(hil);
    // The HIL controller belongs to the multi-core manager as a whole: it is asked for without a
    // core id and built once.
    EXPECT_EQ(hil, m_mgr.getCHILController());
    EXPECT_NE(nullptr, hil->_getDuvalinkHIL());
    // Held until the end, so that the facade built after reconnecting can not reuse its address
    // and look like the same one.
    CDebugFacadeSPtr facade = m_mgr.getCDebugFacade("");
    m_sim.clearJournal();

    m_mgr.disconnectAll();
    // One line for each of the two cores, both with the default flags.
    EXPECT_EQ("Duvalink::Detach(0x0)\nDuvalink::Detach(0x0)\n", sent({"Duvalink::Detach("}));
    EXPECT_FALSE(primary->isAttached());
    EXPECT_FALSE(core1->isAttached());
    // Here the ids are forgotten as well, whereas disconnect() on a single core keeps its id.
    EXPECT_TRUE(m_mgr.getConnectedCoreIDs().empty());
    EXPECT_EQ(hil, m_mgr.getCHILController());
    // Its connection is gone, and it says so.
    catchFrom([&] { hil->_getDuvalinkHIL(); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ(WrapperBase::MSG_NO_HIL, e.getDescription());
              });

    // A new primary connection keeps it too, while the controllers are new.
    connectPrimary();
    EXPECT_EQ(hil, m_mgr.getCHILController());
    EXPECT_NE(facade, m_mgr.getCDebugFacade(""));
    // The kept controller stays tied to the connection it was built on, so reconnecting does not
    // revive it. The message is the same as before.
    catchFrom([&] { hil->_getDuvalinkHIL(); },
              [](const IException &e) { EXPECT_EQ(WrapperBase::MSG_NO_HIL, e.getDescription()); });
}

TEST_F(MulticoreTest, TwoCoresRunTheirOwnProgramsToTheirOwnBreakpoints)
{
    // A core with its own program and breakpoint. File names and lines differ between the cores,
    // so a stop reported for the wrong core would be noticed.
    struct Core {
        const char *id;
        int index;
        const char *file;
        const char *source;
        // Counted from 1 in the source text, so inserting a line above the marked statement moves
        // it.
        int breakpointLine;
    };
    const Core cores[] = {
        {PRIMARY, 0, "alpha.c",
         "int a;\n"
         "void alpha(void)\n"
         "{\n"
         "    a = a + 1;\n"  // 4
         "}\n"
         "int main(void)\n"
         "{\n"
         "    alpha();\n"
         "    return a;\n"
         "}\n",
         4},
        {"c2", 2, "beta.c",
         "int b;\n"
         "int beta(int x)\n"
         "{\n"
         "    return x * 2;\n"
         "}\n"
         "int main(void)\n"
         "{\n"
         "    b = 3;\n"
         "    b = beta(b);\n"  // 9
         "    return b;\n"
         "}\n",
         9},
    };
    // Has to come before the loop, since connectCore() needs the primary connection.
    connectPrimary();
    for (const Core &core : cores) {
        SCOPED_TRACE(core.id);
        // Index 0 is the primary core, connected above; connectCore() refuses it.
        if (core.index != 0) {
            m_mgr.connectCore(core.index, core.id);
        }
        // The same path goes to the download list and to the breakpoint, so both mean the same
        // source file.
        const std::string path = m_folder.write(core.file, core.source);
        CLoaderControllerSPtr loader = m_mgr.getCLoaderController(core.id);
        loader->addToDownloadList(CLoaderController::DLIST_PRIMARY, path, false, "");
        EXPECT_EQ(0, loader->download());
        EXPECT_EQ(0, m_mgr.getCDebugFacade(core.id)->getBreakpointController().setBP(core.breakpointLine, path));
    }
    // Loading, running and checking are separate passes: both cores are armed before the first one
    // runs, and the first is checked after the second has run. A core that disturbed the other
    // would show.
    for (const Core &core : cores) {
        SCOPED_TRACE(core.id);
        EXPECT_EQ(0, m_mgr.getCDebugFacade(core.id)->getExecutionController().run(CExecutionController::TOUT_10s));
    }
    for (const Core &core : cores) {
        SCOPED_TRACE(core.id);
        CDebugFacadeSPtr facade = m_mgr.getCDebugFacade(core.id);
        const CPUStatus status = m_mgr.getCExecutionController(core.id)->getCPUStatus();
        EXPECT_TRUE(status.isStopped());
        EXPECT_TRUE(status.isStopReasonBP());
        // Maps the stop address back to a source line, so the check covers the symbols of the
        // core's own program as well as the breakpoint.
        const CLineLocation where = facade->getAddressController().getSourceLineAtAddress(status.getExecutionPoint());
        // Compares the file name without its folder. With no slash in it, rfind() gives npos, npos
        // + 1 wraps to 0, and the whole name is compared.
        EXPECT_EQ(core.file, where.getFileName().substr(where.getFileName().rfind('/') + 1));
        EXPECT_EQ(static_cast<DWORD>(core.breakpointLine), where.getLineNumber());
    }
}

TEST_F(MulticoreTest, CoresConnectThroughThePrimaryCoresLibrary)
{
    // DUVALINK_PATH is unset (see the fixture): a core manager that searched
    // for the library would find none.
    ConnectionMgrSPtr primary = connectPrimary();
    ConnectionMgrSPtr core1 = m_mgr.connectCore(1, "c1");
    EXPECT_TRUE(core1->isAttached());
    // Attached alone would not show which library was used; the paths have to agree.
    EXPECT_EQ(primary->getLibraryPath(), core1->getLibraryPath());
    EXPECT_TRUE(m_mgr.isConnected("c1"));
}

TEST_F(MulticoreTest, AScriptStartedByTheIDEConnectsItsCoresByWorkspace)
{
    // Overrides the fixture's unset variable until the end of this test, pointing at the instance
    // that SetUp created.
    ScopedEnv startedBy("DUVALINK_SHAREDMEM_PID", std::to_string(m_ide.processId));
    ConnectionMgrSPtr primary = connectPrimary();
    m_sim.clearJournal();
    ConnectionMgrSPtr core1 = m_mgr.connectCore(1, "c1");
    EXPECT_TRUE(core1->isAttached());
    // A core that had followed the variable would have ended up at the primary's instance.
    EXPECT_EQ(2, m_sim.instanceCount());
    const std::string journal = sent({"Duvalink::Launch(", "Duvalink::Attach("});
    EXPECT_NE(std::string::npos, journal.find("workspace=\"" + coreWorkspace(1) + "\"")) << journal;
    // Streaming the journal prints the actual calls when a search fails.
    EXPECT_EQ(std::string::npos, journal.find("pid=" + std::to_string(m_ide.processId))) << journal;
}

// A recording that can not be opened is refused before the cores are let go:
// they stay connected, through the same managers, and the exception names
// the file.
TEST_F(MulticoreTest, ARefusedRecordingLeavesTheCoresConnected)
{
    // A recording file that can not be opened, each for a different reason.
    struct Case {
        const char *name;
        std::string recording;
        std::string shownAs;  // as the exception names the file
        bool isOtherUserNeeded;
    };
    const std::string shared = m_folder.path() + "/shared";
    const std::string folder = m_folder.path() + "/folder";
    // Serves twice: as a recording that is a folder, and as the place the planted link points
    // into.
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    // The NUL is added as a string of length 1, because a literal with \0 in it would end there
    // when converted. The exception is expected to show it as a backslash and a zero.
    const std::string withNul = m_folder.path() + "/rec" + std::string(1, '\0') + ".py";
    const Case cases[] = {
        {"a NUL in the name", withNul, m_folder.path() + "/rec\\0.py", false},
        {"a folder", folder, folder, false},
        {"a link another user planted", shared + "/rec.py", shared + "/rec.py", true},
    };
    // Planting the link needs the means to act as another user; where they are missing, that row
    // is skipped and the others still run.
    const bool isOtherUser = testsupport::canActAsAnotherUser();
    if (isOtherUser) {
        ASSERT_TRUE(testsupport::makeSharedFolder(shared));
        // The target victim does not exist, so following the link for writing would create it; the
        // check after the loop looks for that.
        ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "rec.py", "../folder/victim"));
    }
    // Recorded under the id "first", so that a refused attempt with "second" can be seen not to
    // have renamed the manager.
    ConnectionMgrSPtr primary = connectPrimary({m_folder.path() + "/first.py", "first"});
    ConnectionMgrSPtr core1 = m_mgr.connectCore(1, "c1");
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        if (row.isOtherUserNeeded && !isOtherUser) {
            continue;
        }
        m_sim.clearJournal();
        catchFrom([&] { connectPrimary({row.recording, "second"}); },
                  [&](const IException &e) {
                      // The file may be named in the description or in the data; either will do.
                      const std::string told = e.getDescription() + e.getData();
                      EXPECT_NE(std::string::npos, told.find(row.shownAs)) << told;
                  });
        // Nothing may reach the target: a detach followed by a fresh connection would also leave
        // the cores attached, but would show here.
        EXPECT_EQ("", sent({"Duvalink::Detach(", "Duvalink::Launch(", "Duvalink::Attach("}));
        EXPECT_TRUE(primary->isAttached());
        EXPECT_TRUE(core1->isAttached());
        EXPECT_EQ(primary, m_mgr.getConnectionMgr(PRIMARY));
        EXPECT_EQ(core1, m_mgr.getConnectionMgr("c1"));
        EXPECT_EQ((StrVector{"c1", PRIMARY}), m_mgr.getConnectedCoreIDs());
        EXPECT_EQ("first", primary->getId());
    }
    // Opening the file for reading fails as long as nothing was written through the link.
    EXPECT_FALSE(std::ifstream(folder + "/victim").good());
    if (isOtherUser) {
        // Done under the same condition as the set-up, since the folder is made only in that case.
        testsupport::removeSharedFolder(shared, "rec.py");
    }
}

}  // namespace
}  // namespace velm
