/*
 * Runs ConnectionMgr against a simulated Duvalink library and checks how it finds, starts,
 * attaches to and leaves IDE instances. SimControl creates the instances, makes chosen calls fail
 * and keeps a journal of the library calls, so a test can compare both what the manager returns
 * and what it asked the library for. Failing calls go through catchFrom(), which hands the
 * exception to a lambda that checks its exact type, description and data. Environment variables
 * steer the library search and some connects, so they are removed for each fixture test and set
 * again where a test needs them. The last tests let the manager record its own calls as a Python
 * script and follow who keeps the recorder alive.
 */
#include "core/connectionmgr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include "core/cduvalinkclient.h"
#include "core/iexception.h"
#include "duvalink.h"
#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"

namespace velm {
namespace {

using test::ScopedEnv;
using test::SimControl;
using testsupport::catchFrom;
using test::TempFolder;

// Both recording tests compare whole files, so this must match the start of a Python recording
// character for character, the comment behind the import included.
const char PYTHON_HEADER[] =
    "# -*- coding: utf-8 -*-\n"
    "from velmora_recording import *  # examples/velmora_recording.py, with its folder on PYTHONPATH\n";
// The tests use these workspaces as names to tell instances apart and do not create the files.
const char WORKSPACE_A[] = "/work/ws/a.xjrf";
const char WORKSPACE_B[] = "/work/ws/b.xjrf";
const char WORKSPACE_C[] = "/work/ws/c.xjrf";

// Reads in binary mode, so line ends are compared as they were written. A file that cannot be
// opened gives an empty text, which then shows up as a difference in the comparison.
std::string recordingText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// For journals and error data where part of the text varies or does not matter. Tests that know
// the whole text compare it with EXPECT_EQ, which also catches extra output.
bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A private simulator, and an environment that does not look like a script
// that the IDE started.
class ConnectionMgrTest : public ::testing::Test {
protected:
    // Passes the simulator's folder, so the manager does not need DUVALINK_PATH, which the fixture
    // removes. Nothing is connected yet.
    ConnectionMgrSPtr newManager() { return std::make_shared<ConnectionMgr>(m_sim.folder()); }

    // Declared first and so destroyed last: the environment is restored while the simulator still
    // exists.
    SimControl m_sim;
    // A ScopedEnv with a name alone removes the variable, while one with a value sets it. If this
    // one stayed set from outside, connectMRU() without arguments could attach to the IDE it
    // names.
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    ScopedEnv m_noPath{"DUVALINK_PATH"};
};

TEST_F(ConnectionMgrTest, DefaultConstructorsFindTheLibraryThroughDuvalinkPath)
{
    // Sets the variable that the fixture removed, for the rest of this test. The constructors
    // below read it, so it has to come before them.
    ScopedEnv path("DUVALINK_PATH", m_sim.folder());
    ConnectionMgr byDefault;
    EXPECT_EQ(m_sim.dllPath(), byDefault.getLibraryPath());
    EXPECT_EQ(ConnectionMgr::EVersionWarning, byDefault.getVersionControl());
    EXPECT_FALSE(byDefault.isConnected());

    ConnectionMgr strict(ConnectionMgr::EVersionError);
    EXPECT_EQ(m_sim.dllPath(), strict.getLibraryPath());
    EXPECT_EQ(ConnectionMgr::EVersionError, strict.getVersionControl());

    auto ide = m_sim.createInstance(WORKSPACE_A);
    // Attaching to a running instance shows that the path found by the search leads to a library
    // that works, and not just to a name.
    strict.connect(ide.processId);
    EXPECT_TRUE(strict.isConnected());
}

TEST_F(ConnectionMgrTest, DefaultConstructorThrowsWhenTheLibraryIsNotFound)
{
    // The folder exists but holds no library. The error must name the full file path that was
    // tried, with errno 2, which means that the file was not found.
    TempFolder empty;
    ScopedEnv path("DUVALINK_PATH", empty.path());
    catchFrom([] { ConnectionMgr manager; },
              [&](const IException &e) {
                  // typeid compares the exact class, so an exception derived from IOException
                  // would not pass.
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ("Can not start Corvane or connect to it!", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __duvalinkDesc__: E:4 " + empty.path() +
                                "/Duvalink.dll file not found: errno:2\n\n",
                            e.getData());
              });
}

TEST_F(ConnectionMgrTest, AMissingVersionLogAddsTheHintToRunCorvaneManually)
{
    TempFolder appData;
    // An empty folder stands in for the application data, so the version log cannot be found there
    // whatever is installed on the machine. DUVALINK_PATH is already removed by the fixture, which
    // is what makes the constructor look for the log.
    ScopedEnv velmoraAppData("VELMORA_APPDATA", appData.path());
    // EVersionIgnore does not spare the search: the constructor still has to find the library and
    // throws when it cannot.
    catchFrom([] { ConnectionMgr manager(ConnectionMgr::EVersionIgnore); },
              [](const IException &e) {
                  EXPECT_TRUE(contains(e.getData(), "E:2 ")) << e.getData();
                  EXPECT_TRUE(contains(e.getData(), "ProfileDir_GetMRUPath.Version Log Not Found")) << e.getData();
                  EXPECT_TRUE(contains(e.getData(), "When file CorvaneVersionLog.log is missing, run Corvane manually "
                                                    "in the same user account as it is started by script."))
                      << e.getData();
              });
}

TEST_F(ConnectionMgrTest, WithoutDuvalinkPathTheErrorNamesWhatWasSearchedAndTheVariable)
{
    TempFolder appData;
    ScopedEnv velmoraAppData("VELMORA_APPDATA", appData.path());
    catchFrom([] { ConnectionMgr manager; },
              [](const IException &e) {
                  EXPECT_EQ("Can not start Corvane or connect to it!", e.getDescription());
                  // The "(not set)" depends on the fixture's m_noPath. A variable that is set but
                  // leads to an empty folder gives the other message, with the file that was
                  // tried.
                  EXPECT_TRUE(contains(e.getData(), "__searched__: DUVALINK_PATH (not set), "))
                      << e.getData();
                  // The file that was read, not the IDE's Windows form of its name.
                  EXPECT_TRUE(contains(e.getData(), "/Brenmor/Corvane/CorvaneVersionLog.log\n")) << e.getData();
                  EXPECT_TRUE(contains(e.getData(),
                                       "__hint__: Set DUVALINK_PATH to the folder holding Duvalink.dll, "
                                       "or pass that folder to ConnectionMgr.\n"))
                      << e.getData();
              });
}

TEST_F(ConnectionMgrTest, ALibraryPathIsStoredWithoutSearchOrCheck)
{
    // loads tells whether the first use of the library succeeds; the constructor itself must
    // accept each of these paths.
    struct Case {
        std::string path;
        bool loads;
    };
    // The folder with and without a trailing slash and the full file name all have to lead to the
    // same library file. The last path does not exist.
    const Case cases[] = {
        {m_sim.folder(), true},
        {m_sim.folder() + "/", true},
        {m_sim.dllPath(), true},
        {"/no/such/folder", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.path);
        auto manager = std::make_shared<ConnectionMgr>(row.path);
        EXPECT_EQ(row.path, manager->getLibraryPath());
        EXPECT_EQ(ConnectionMgr::EVersionWarning, manager->getVersionControl());
        if (row.loads) {
            VectorCorvaneInstanceInfo none;
            // The library is loaded on first use, and an enumeration is a use that leaves the
            // manager unconnected. Without it there would be no loaded path to compare.
            manager->enumerateCorvaneInstances("", CConnectionConfig(), none);
            EXPECT_STREQ(m_sim.dllPath().c_str(), manager->getClient()->getDllPath());
        } else {
            // The wrong path comes to light here and not in the constructor. The process id does
            // not matter, because loading fails before it is used.
            catchFrom([&] { manager->connect(1234); },
                      [&](const IException &e) {
                          EXPECT_EQ(typeid(IOException), typeid(e));
                          // Just the start is compared, since the text after "E:6 " is the
                          // loader's own message.
                          const std::string start = "6: Can not load duvalink DLL from path: '" + row.path + "'E:6 ";
                          EXPECT_EQ(start, e.getDescription().substr(0, start.size()));
                      });
        }
    }
}

TEST_F(ConnectionMgrTest, AManagerBuiltAroundAClientSharesItAndLeavesItAttached)
{
    auto ide = m_sim.createInstance(WORKSPACE_A);
    auto owner = newManager();
    owner->connect(ide.processId);
    // The address of the client object travels as a plain number, the form in which the second
    // manager takes it.
    const uint64_t address = reinterpret_cast<uintptr_t>(owner->getClient());
    {
        // The cast selects the constructor that takes an address. Such a manager has no library
        // path and does no version check, because the client it joins has been set up by its
        // owner.
        ConnectionMgr shared(static_cast<unsigned long long>(address));
        EXPECT_EQ(owner->getClient(), shared.getClient());
        EXPECT_EQ(ConnectionMgr::EVersionIgnore, shared.getVersionControl());
        EXPECT_EQ("", shared.getLibraryPath());
        EXPECT_TRUE(shared.isAttached());
    }
    // The second manager has been destroyed by now. It must not detach or close anything, because
    // the connection belongs to the owner.
    EXPECT_TRUE(owner->isAttached());
    EXPECT_TRUE(m_sim.hasInstance(ide.processId));
}

TEST_F(ConnectionMgrTest, OnlyAddressesOfLiveClientsOfThisModuleAreAccepted)
{
    auto owner = newManager();
    const uint64_t address = reinterpret_cast<uintptr_t>(owner->getClient());
    int notAClient = 0;
    // Numbers that must be refused: null, the address of something else, the client's address cut
    // to 32 bits, the same with a high bit set, and one 8 bytes further on. The constructor has to
    // decide by looking the number up and not by reading the memory behind it.
    const uint64_t refused[] = {
        0,
        reinterpret_cast<uintptr_t>(&notAClient),
        address & 0xFFFFFFFFu,
        address | (1ull << 62),
        address + 8,
    };
    for (uint64_t value : refused) {
        // The cut address equals the real one when the client happens to lie below 4 GB, and it
        // would then rightly be accepted.
        if (value == address) {
            continue;
        }
        SCOPED_TRACE(value);
        catchFrom([&] { ConnectionMgr manager(static_cast<unsigned long long>(value)); },
                  [](const IException &e) {
                      EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                      EXPECT_EQ("The address does not belong to a Duvalink client created by this module!",
                                e.getDescription());
                  });
    }
    // The same number is refused once its client is gone, so a stale address cannot bring back a
    // destroyed object.
    owner.reset();
    catchFrom([&] { ConnectionMgr manager(static_cast<unsigned long long>(address)); },
              [](const IException &e) { EXPECT_EQ(typeid(IllegalArgumentException), typeid(e)); });
}

TEST_F(ConnectionMgrTest, ASharedClientOutlivesItsOwner)
{
    auto ide = m_sim.createInstance(WORKSPACE_A);
    auto owner = newManager();
    owner->connect(ide.processId);
    // Has to be built while the owner is alive, because just the address of a live client is
    // accepted.
    auto shared = std::make_shared<ConnectionMgr>(
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner->getClient())));
    // The owner's end detaches and unloads the library, but the client object stays as long as the
    // second manager holds it. Its methods must answer without a library: no path, no message and
    // not attached.
    owner.reset();
    EXPECT_FALSE(shared->isAttached());
    EXPECT_EQ(nullptr, shared->getClient()->getDllPath());
    EXPECT_EQ("", shared->getLastErrorMsg());
}

TEST_F(ConnectionMgrTest, ConnectMRUFindsOrStartsAnInstanceByWorkspace)
{
    auto ide = m_sim.createInstance(WORKSPACE_A, "ide1");
    auto found = newManager();
    // An instance with this workspace is running, so it is attached to and the count stays at 1.
    found->connectMRU(WORKSPACE_A, "", "", false);
    EXPECT_TRUE(found->isAttached());
    EXPECT_EQ(1, m_sim.instanceCount());
    EXPECT_TRUE(contains(m_sim.journal(), "pid=" + std::to_string(ide.processId)));

    auto started = newManager();
    // No instance has workspace B, so one is started and the count goes to 2.
    started->connectMRU(WORKSPACE_B, "", "", false);
    EXPECT_TRUE(started->isAttached());
    EXPECT_EQ(2, m_sim.instanceCount());

    // Cleared so that the checks below see the refused call alone; the journal holds earlier
    // launches and attaches.
    m_sim.clearJournal();
    // The check for an existing connection must come before any library call. Otherwise a third
    // IDE could be started for a connect that fails anyway.
    catchFrom([&] { started->connectMRU(WORKSPACE_C); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalStateException), typeid(e));
                  EXPECT_EQ("Duvalink client is already connected! Disconnect first!", e.getDescription());
              });
    EXPECT_FALSE(contains(m_sim.journal(), "Duvalink::Launch"));
    EXPECT_FALSE(contains(m_sim.journal(), "Duvalink::Attach"));
    EXPECT_EQ(2, m_sim.instanceCount());
}

TEST_F(ConnectionMgrTest, ConnectMRUExPassesAnEmptyInstanceIdUnlessIgnored)
{
    m_sim.createInstance(WORKSPACE_A, "ide1");
    // instancesAfter is a running total over the rows, because the IDEs stay when a row's manager
    // is destroyed. The rows therefore depend on their order.
    struct Case {
        bool ignoreInstanceId;
        const char *instanceId;
        int instancesAfter;
        const char *launchId;
    };
    // Ignoring the id passes NULL, so "other" does no harm and ide1 is found by its workspace. An
    // empty id that is not ignored is passed as an empty string, which does not match ide1, so the
    // last row starts a second instance.
    const Case cases[] = {
        {true, "other", 1, "id=NULL"},
        {false, "ide1", 1, "id=\"ide1\""},
        {false, "", 2, "id=\"\""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.launchId);
        m_sim.clearJournal();
        auto manager = newManager();
        manager->connectMRUEx(WORKSPACE_A, row.ignoreInstanceId, row.instanceId, "", false);
        EXPECT_TRUE(manager->isAttached());
        EXPECT_EQ(row.instancesAfter, m_sim.instanceCount());
        EXPECT_TRUE(contains(m_sim.journal(), row.launchId)) << m_sim.journal();
    }
}

TEST_F(ConnectionMgrTest, ConnectMRUWithServerVariablesAttachesToTheIDEThatStartedTheScript)
{
    // A second instance that must not be chosen. With the starter alone, picking just any running
    // IDE would pass too.
    m_sim.createInstance(WORKSPACE_A);
    auto starter = m_sim.createInstance(WORKSPACE_B);
    // Names the process to attach to. connectMRU() without arguments then goes straight to that
    // process, and the journal shows an attach but no launch.
    ScopedEnv pid("DUVALINK_SHAREDMEM_PID", std::to_string(starter.processId));
    auto manager = newManager();
    manager->connectMRU();
    EXPECT_TRUE(manager->isAttached());
    EXPECT_FALSE(contains(m_sim.journal(), "Duvalink::Launch"));
    EXPECT_TRUE(contains(m_sim.journal(), "pid=" + std::to_string(starter.processId)));
}

TEST_F(ConnectionMgrTest, AFailedConnectMRUReportsWhatWasAskedAndUnloads)
{
    // Makes the next launch fail, so the manager reports what it was asked for. The empty instance
    // id appears as NULL in the data.
    m_sim.failNext("Duvalink::Launch", E_FAIL, "no licence");
    auto manager = newManager();
    catchFrom([&] { manager->connectMRU(WORKSPACE_A, "", "10.0.0.7", false); },
              [&](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ("Can not connect to velmora.connect!", e.getDescription());
                  // The items in the order the failure names them.
                  EXPECT_EQ(std::string("  __data__:\n    __workspacePath__: ") + WORKSPACE_A +
                                "\n    __corvaneId__: NULL\n    __hostIpAddress__: 10.0.0.7\n"
                                "    __errorMessage__: E:10 Can not launch Corvane: ID:NULL Workspace:" +
                                WORKSPACE_A + " Host:10.0.0.7 PID:0 TCP:0\n\n",
                            e.getData());
              });
    // After the failure the manager is not connected and has unloaded the library, so no half-open
    // state is left for the next attempt.
    EXPECT_FALSE(manager->isConnected());
    EXPECT_EQ(nullptr, manager->getClient()->getDllPath());
}

TEST_F(ConnectionMgrTest, ConnectByProcessId)
{
    auto ide = m_sim.createInstance(WORKSPACE_A);
    auto manager = newManager();
    // The cast makes the argument a process id. 0 is refused as a bad argument, with a different
    // exception type than an id that no process has.
    catchFrom([&] { manager->connect(static_cast<DWORD>(0)); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                  EXPECT_EQ("Invalid parameter. corvaneProcessId should not be 0!", e.getDescription());
              });
    // The instance created above is the only one, so its id plus 1000 belongs to nobody. The error
    // names the id that was asked for.
    catchFrom([&] { manager->connect(ide.processId + 1000); },
              [&](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ("Can not connect to Corvane!", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __error__: No Corvane process with PID " +
                                std::to_string(ide.processId + 1000) + ".\n",
                            e.getData());
              });
    EXPECT_FALSE(manager->isConnected());

    // The same manager connects after two failures, so a failed attempt must leave it as it was
    // before.
    manager->connect(ide.processId);
    EXPECT_TRUE(manager->isAttached());
    catchFrom([&] { manager->connect(ide.processId); },
              [](const IException &e) { EXPECT_EQ(typeid(IllegalStateException), typeid(e)); });
}

TEST_F(ConnectionMgrTest, ConnectByPort)
{
    auto ide = m_sim.createInstance(WORKSPACE_A);
    auto manager = newManager();
    // No instance listens on this port, since there is one simulated IDE and it has another port.
    const int wrongPort = ide.tcpPort + 7;
    // An empty address is passed on as NULL, which is how it appears in the message and in the
    // data. Error 13 is the failure to attach, unlike error 10 for a failed launch.
    catchFrom([&] { manager->connect("", wrongPort); },
              [&](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ("Can not connect to Corvane over TCP/IP!", e.getDescription());
                  const std::string port = std::to_string(wrongPort);
                  EXPECT_EQ("  __data__:\n    __errorCode__: 13\n"
                            "    __errorMsg__: E:13 Can not attach to Corvane: IP:NULL TCP:" + port +
                                ", Result:80040000:Corvane is not reachable at NULL:" + port +
                                ".\n\n    __address__: NULL\n    __tcpPort__: " + port + "\n",
                            e.getData());
              });
    EXPECT_FALSE(manager->isConnected());

    manager->connect("localhost", ide.tcpPort);
    EXPECT_TRUE(manager->isAttached());
    catchFrom([&] { manager->connect("localhost", ide.tcpPort); },
              [](const IException &e) {
                  EXPECT_EQ("Duvalink client is already connected! Disconnect first!", e.getDescription());
              });
}

TEST_F(ConnectionMgrTest, ConnectByConfigurationFillsTheConfigAndAttaches)
{
    auto ide = m_sim.createInstance(WORKSPACE_B, "ide2");
    CConnectionConfig config;
    // The setters return the configuration, so they can be chained. Both values end up in the
    // launch flags that the journal check compares below.
    config.workspace(WORKSPACE_B).visibility(Duvalink::lfShowHidden).waitTime(Duvalink::lfWait10s);
    auto manager = newManager();
    manager->connect(config);
    EXPECT_TRUE(manager->isAttached());
    // The configuration is passed by reference and filled in: after the connect it holds the
    // process id and port of the instance that was found, which was running already, so the count
    // stays at 1.
    EXPECT_EQ(ide.processId, config.getProcessId());
    EXPECT_EQ(ide.tcpPort, config.getTCPPort());
    EXPECT_EQ(1, m_sim.instanceCount());
    // start if required | wait 10 s | IPC discovery | hidden | launch block 1.1.1
    EXPECT_TRUE(contains(m_sim.journal(), "Duvalink::Launch(0x13E1")) << m_sim.journal();
}

TEST_F(ConnectionMgrTest, LaunchFailuresOfTheFinders)
{
    struct Case {
        const char *name;
        HRESULT code;
        // The finders return a port and connect() returns nothing, so its row wraps the call and
        // returns 0 to fit the common signature.
        std::function<int(ConnectionMgr &, CConnectionConfig &)> call;
        const char *description;
    };
    // The text depends on the error code and on the call. E_FAIL gives a different sentence for
    // finding and for starting, while DUVALINK_E_ERROR and DUVALINK_E_BAD_ID have a sentence of
    // their own.
    const Case cases[] = {
        {"findOrStart", E_FAIL, [](ConnectionMgr &m, CConnectionConfig &c) { return m.findOrStartInstance(c); },
         "Corvane instance not found and could not be started! "},
        {"startNew", E_FAIL, [](ConnectionMgr &m, CConnectionConfig &c) { return m.startNewInstance(c); },
         "Corvane instance could not be started! "},
        {"connect", DUVALINK_E_NOT_AVAILABLE,
         [](ConnectionMgr &m, CConnectionConfig &c) {
             m.connect(c);
             return 0;
         },
         "Corvane instance not found and could not be started! "},
        {"discovery", DUVALINK_E_ERROR,
         [](ConnectionMgr &m, CConnectionConfig &c) { return m.findExistingInstance("10.1.1.1", c); },
         "Discovery could not be initiated! "},
        {"enumerator", DUVALINK_E_BAD_ID,
         [](ConnectionMgr &m, CConnectionConfig &c) { return m.startNewInstance(c); },
         "Enumeration was requested, but m_pfnInstanceEnumerator is NULL! "},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        auto manager = newManager();
        CConnectionConfig config;
        config.workspace(WORKSPACE_A).instanceId("x");
        // Armed just before the call, with a new manager for each row, so the failure meets the
        // launch made by that row.
        m_sim.failNext("Duvalink::Launch", row.code, "refused");
        catchFrom([&] { row.call(*manager, config); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      const std::string description = e.getDescription();
                      const std::string start = row.description;
                      // An ASSERT inside the lambda leaves the lambda only, so the checks after
                      // catchFrom() still run.
                      ASSERT_GT(description.size(), start.size()) << description;
                      EXPECT_EQ(start, description.substr(0, start.size()));
                      // After the fixed sentence a number must follow. Just its presence is
                      // checked, so the exact wording behind the sentence stays free.
                      EXPECT_NE(std::string::npos, description.find_first_of("0123456789", start.size()));
                      EXPECT_TRUE(contains(e.getData(), "    __connectionConfig__: " + config.toString() + "\n"));
                  });
        EXPECT_FALSE(manager->isConnected());
        // A failed launch must not leave an instance behind.
        EXPECT_EQ(0, m_sim.instanceCount());
    }
}

TEST_F(ConnectionMgrTest, FindersReturnPortsAndFindExistingReturnsMinusOneWhenNothingRuns)
{
    auto manager = newManager();
    CConnectionConfig config;
    config.workspace(WORKSPACE_A);
    // Finding nothing is an ordinary result, reported as -1 and not by an exception, and the
    // configuration keeps its process id of 0.
    EXPECT_EQ(-1, manager->findExistingInstance("", config));
    EXPECT_EQ(0u, config.getProcessId());

    const int started = manager->startNewInstance(config);
    EXPECT_GT(started, 0);
    // The port comes back twice, as the result and in the configuration, and both must agree.
    EXPECT_EQ(started, config.getTCPPort());
    const DWORD firstPid = config.getProcessId();
    EXPECT_TRUE(m_sim.hasInstance(firstPid));

    // A new configuration with just the workspace, so the port and process id it gets must come
    // from the search and not from the start above.
    CConnectionConfig again;
    again.workspace(WORKSPACE_A);
    EXPECT_EQ(started, manager->findExistingInstance("", again));
    // An instance is running, so this call finds it and starts none; the count below stays at 1.
    EXPECT_EQ(started, manager->findOrStartInstance(again));
    EXPECT_EQ(firstPid, again.getProcessId());
    EXPECT_EQ(1, m_sim.instanceCount());

    // Starts a second IDE although one with the same workspace is running and the configuration
    // already holds the first one's data. The new instance has to get a port of its own.
    const int second = manager->startNewInstance(again);
    EXPECT_NE(started, second);
    EXPECT_EQ(2, m_sim.instanceCount());
}

TEST_F(ConnectionMgrTest, EnumerationAppendsEveryRunningInstance)
{
    auto a = m_sim.createInstance(WORKSPACE_A, "ide1");
    auto b = m_sim.createInstance(WORKSPACE_B, "ide2");
    auto c = m_sim.createInstance(WORKSPACE_C, "");
    auto manager = newManager();
    VectorCorvaneInstanceInfo instances;
    // An entry that is there before the call must survive: the enumeration appends and does not
    // clear the vector. With three instances that makes four entries.
    instances.push_back(CorvaneInstanceInfo("kept", "0", 1));
    manager->enumerateCorvaneInstances("", CConnectionConfig(), instances);
    ASSERT_EQ(4u, instances.size());
    EXPECT_EQ("kept", instances[0].getWorkspace());
    struct Expected {
        const char *workspace;
        const char *id;
        int port;
    };
    const Expected expected[] = {{WORKSPACE_A, "ide1", a.tcpPort}, {WORKSPACE_B, "ide2", b.tcpPort},
                                 {WORKSPACE_C, "", c.tcpPort}};
    // The instances follow the kept entry in the order they were created, hence the offset of 1.
    // The third has an empty id, which must come back empty.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].workspace, instances[i + 1].getWorkspace());
        EXPECT_EQ(expected[i].id, instances[i + 1].getInstanceId());
        EXPECT_EQ(expected[i].port, instances[i + 1].getTcpPort());
    }
    EXPECT_FALSE(manager->isConnected());

    VectorCorvaneInstanceInfo onlyB;
    CConnectionConfig config;
    // The workspace narrows the result to one instance. The visibility is set just to show that it
    // does not reach the flags, since an enumeration starts no IDE that could be shown or hidden.
    config.workspace(WORKSPACE_B).waitTime(Duvalink::lfWait1s).visibility(Duvalink::lfShowHidden);
    m_sim.clearJournal();
    manager->enumerateCorvaneInstances("", config, onlyB);
    ASSERT_EQ(1u, onlyB.size());
    EXPECT_EQ("ide2", onlyB[0].getInstanceId());
    // enumerate | wait 1 s | IPC discovery; no visibility, no launch-block version
    EXPECT_TRUE(contains(m_sim.journal(), "Duvalink::Launch(0xC4,")) << m_sim.journal();
}

TEST_F(ConnectionMgrTest, TheLaunchBlockCarriesTheConfigurationAndTheAddress)
{
    CConnectionConfig config;
    // Sets each text field that the launch block passes on, so a field that was left out or
    // swapped would change the journal line.
    config.workspace(WORKSPACE_A).instanceId("ide1").cmdLineParams("-nosplash -data x").udpDiscoveryPort(5001);
    struct Case {
        const char *name;
        std::function<void(ConnectionMgr &)> call;
        const char *line;
    };
    // The host is NULL when no address is given, and the text otherwise. The enumeration has flags
    // 0x84 without the launch-block bit 0x1000 and is the one call that passes a callback, shown
    // as ptr.
    const Case cases[] = {
        {"find without address", [&](ConnectionMgr &m) { m.findExistingInstance("", config); },
         "Duvalink::Launch(0x1083, {host=NULL, id=\"ide1\", workspace=\"/work/ws/a.xjrf\", "
         "cmdLine=\"-nosplash -data x\", udp=5001, tcp=0, pid=0, enumerator=NULL})\n"},
        {"find on a host", [&](ConnectionMgr &m) { m.findExistingInstance("10.0.0.7", config); },
         "Duvalink::Launch(0x1083, {host=\"10.0.0.7\", id=\"ide1\", workspace=\"/work/ws/a.xjrf\", "
         "cmdLine=\"-nosplash -data x\", udp=5001, tcp=0, pid=0, enumerator=NULL})\n"},
        {"enumerate",
         [&](ConnectionMgr &m) {
             VectorCorvaneInstanceInfo instances;
             m.enumerateCorvaneInstances("", config, instances);
         },
         "Duvalink::Launch(0x84, {host=NULL, id=\"ide1\", workspace=\"/work/ws/a.xjrf\", "
         "cmdLine=\"-nosplash -data x\", udp=5001, tcp=0, pid=0, enumerator=ptr})\n"},
    };
    auto manager = newManager();
    // Loads the library before the journal is cleared. Otherwise the first row would also contain
    // what the loading itself writes.
    manager->loadDll();
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        m_sim.clearJournal();
        row.call(*manager);
        // Compares the whole journal, so each call must make exactly one library call and no
        // other.
        EXPECT_EQ(row.line, m_sim.journal());
    }
}

TEST_F(ConnectionMgrTest, IsCoreLaunchedLooksForTheCoresWorkspaceWithoutStartingIt)
{
    auto ide = m_sim.createInstance("/work/ws/multi.xjrf");
    // An instance has to have a second core before its index can be asked for. ASSERT stops the
    // test here, since the rest would only repeat the failure.
    ASSERT_TRUE(m_sim.setCoreCount(ide.processId, 2));
    auto manager = newManager();
    manager->connect(ide.processId);
    m_sim.clearJournal();
    // Two steps: the connected IDE is asked for the core's workspace, then an instance with that
    // workspace is searched. The flags 0x10D3 are the 0x1083 of a plain find plus 0x50 for the
    // wait of 3 s. Nothing is started, so the answer is false and the count stays at 1.
    EXPECT_FALSE(manager->isCoreLaunched(1));
    // find existing | wait 3 s | IPC discovery | launch block 1.1.1
    EXPECT_EQ("DuvalinkDebug2::Core(2, 1, ptr, 4100)\n"
              "Duvalink::Launch(0x10D3, {host=NULL, id=NULL, workspace=\"/work/ws/multi-core1.xjrf\", cmdLine=NULL, "
              "udp=0, tcp=0, pid=0, enumerator=NULL})\n",
              m_sim.journal());
    EXPECT_EQ(1, m_sim.instanceCount());
}

TEST_F(ConnectionMgrTest, EnumerationFailures)
{
    struct Case {
        HRESULT code;
        const char *description;
    };
    // The same codes as for the finders, but without a trailing number, so the description is
    // compared in full. E_FAIL has a text of its own here.
    const Case cases[] = {
        {DUVALINK_E_ERROR, "Discovery could not be initiated!"},
        {DUVALINK_E_BAD_ID, "Enumeration was requested, but m_pfnInstanceEnumerator is NULL!"},
        {E_FAIL, "Enumeration failed!"},
    };
    auto manager = newManager();
    for (const Case &row : cases) {
        SCOPED_TRACE(row.description);
        // Each row arms one failure and the call uses it up, so a single manager can serve all
        // rows.
        m_sim.failNext("Duvalink::Launch", row.code, "");
        VectorCorvaneInstanceInfo instances;
        catchFrom([&] { manager->enumerateCorvaneInstances("host1", CConnectionConfig(), instances); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      EXPECT_EQ(row.description, e.getDescription());
                      // The data holds the address as it was passed and the configuration as text,
                      // which is compared with a default one.
                      EXPECT_EQ("  __data__:\n    __address__: host1\n    __connectionConfig__: " +
                                    CConnectionConfig().toString() + "\n",
                                e.getData());
                  });
    }
}

TEST_F(ConnectionMgrTest, DisconnectDetachesUnloadsAndMayCloseTheIDE)
{
    struct Case {
        // ideRemains tells whether the instance must still exist after the disconnect, and
        // detachFlags is the call that the journal must show.
        const char *name;
        std::function<void(ConnectionMgr &)> disconnect;
        const char *detachFlags;
        bool ideRemains;
    };
    // The two-argument form combines its flags by OR: 0x1 for closing with the last client and
    // 0x20 for no saving give 0x21. This manager is the last client, so the IDE closes.
    const Case cases[] = {
        {"keep", [](ConnectionMgr &m) { m.disconnect(); }, "Duvalink::Detach(0x0)", true},
        {"close", [](ConnectionMgr &m) { m.disconnect(Duvalink::dfCloseServerUnconditional); },
         "Duvalink::Detach(0x2)", false},
        {"ored",
         [](ConnectionMgr &m) { m.disconnect(Duvalink::dfCloseServerIfLastClient, Duvalink::dfCloseAutoSaveNone); },
         "Duvalink::Detach(0x21)", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A new instance for each row, because two of the three rows close theirs.
        auto ide = m_sim.createInstance(WORKSPACE_A);
        auto manager = newManager();
        manager->connect(ide.processId);
        m_sim.clearJournal();
        row.disconnect(*manager);
        EXPECT_TRUE(contains(m_sim.journal(), row.detachFlags)) << m_sim.journal();
        EXPECT_FALSE(manager->isConnected());
        // The library is unloaded by the disconnect and not just when the manager is destroyed.
        EXPECT_EQ(nullptr, manager->getClient()->getDllPath());
        EXPECT_EQ(row.ideRemains, m_sim.hasInstance(ide.processId));
        if (row.ideRemains) {
            // The same manager can load the library again and attach to the IDE it left. The
            // disconnect below closes that IDE, so the next row starts with none.
            manager->connect(ide.processId);
            EXPECT_TRUE(manager->isAttached());
            manager->disconnect(Duvalink::dfCloseServerUnconditional);
        }
        // A disconnect without a connection must do nothing and not throw.
        manager->disconnect();
        EXPECT_FALSE(manager->isConnected());
    }
}

TEST_F(ConnectionMgrTest, AnIDEOutlivesTheUnloadOfTheLibraryUntilReset)
{
    // No control call binds the simulator before the manager loads it, so
    // only the library's own residency keeps the instance across the unload.
    auto manager = newManager();
    // No instance exists, so one is started. The disconnect after it passes no closing flag, which
    // leaves the IDE running while the library goes.
    manager->connectMRU(WORKSPACE_A, "", "", false);
    manager->disconnect();
    EXPECT_EQ(nullptr, manager->getClient()->getDllPath());

    CConnectionConfig config;
    config.workspace(WORKSPACE_A);
    // Loads the library anew, and the instance from before the unload must still be found.
    const int port = manager->findExistingInstance("", config);
    EXPECT_NE(-1, port);
    manager->connect(config);
    EXPECT_TRUE(manager->isAttached());
    EXPECT_EQ(port, config.getTCPPort());
    manager->disconnect();
    EXPECT_EQ(1, m_sim.instanceCount());

    // Ends the instances. The same search, with a configuration that already holds the old port
    // and process id, must then give -1 again.
    m_sim.reset();
    EXPECT_EQ(0, m_sim.instanceCount());
    EXPECT_EQ(-1, manager->findExistingInstance("", config));
}

TEST_F(ConnectionMgrTest, DestroyingAnOwningManagerDetaches)
{
    auto ide = m_sim.createInstance(WORKSPACE_A);
    auto manager = newManager();
    manager->connect(ide.processId);
    m_sim.clearJournal();
    // The last reference goes, so the destructor runs here. It must detach by itself, with flags 0
    // so that the IDE stays open for others.
    manager.reset();
    EXPECT_TRUE(contains(m_sim.journal(), "Duvalink::Detach(0x0)")) << m_sim.journal();
    EXPECT_TRUE(m_sim.hasInstance(ide.processId));
}

TEST_F(ConnectionMgrTest, IsConnectedKeepsTheFlagWhileIsAttachedAsksTheIDE)
{
    auto ide = m_sim.createInstance(WORKSPACE_A);
    auto manager = newManager();
    manager->connect(ide.processId);
    // Must leave the manager attached, in contrast to disconnect().
    manager->inProcessDisconnect();
    EXPECT_TRUE(manager->isAttached());

    m_sim.loseConnection(ide.processId);
    // The order of these three checks matters. isConnected() gives the stored flag, which does not
    // yet know of the loss; isAttached() asks the IDE and clears the flag; the second
    // isConnected() then sees the change.
    EXPECT_TRUE(manager->isConnected());
    EXPECT_FALSE(manager->isAttached());
    EXPECT_FALSE(manager->isConnected());

    // After a lost connection, a disconnect brings the manager into a state from which it can
    // connect again. Without it the client might still count as connected.
    manager->disconnect();
    manager->connect(ide.processId);
    EXPECT_TRUE(manager->isAttached());
}

// Uses no fixture, because the method is static and needs neither a library nor a simulator.
TEST(ConnectionMgrStatic, IsStartedFromCorvaneTellsWhetherDuvalinkPathExists)
{
    {
        ScopedEnv unset("DUVALINK_PATH");
        EXPECT_FALSE(ConnectionMgr::isStartedFromCorvane());
    }
    {
        // An empty value still counts as set: just the presence of the variable is tested. The
        // path in the last block need not exist either.
        ScopedEnv empty("DUVALINK_PATH", "");
        EXPECT_TRUE(ConnectionMgr::isStartedFromCorvane());
    }
    {
        ScopedEnv folder("DUVALINK_PATH", "C:\\Corvane\\");
        EXPECT_TRUE(ConnectionMgr::isStartedFromCorvane());
    }
}

TEST_F(ConnectionMgrTest, TheIDEsLastMessageAndWarning)
{
    auto ide = m_sim.createInstance(WORKSPACE_A);
    auto manager = newManager();
    // Without a connection there is nobody to ask, and both calls must answer without throwing.
    EXPECT_EQ("", manager->getLastErrorMsg());
    EXPECT_FALSE(manager->isWarning());
    manager->connect(ide.processId);

    // The kind of message decides isWarning(), not its text: the same call with the failure code
    // below gives false.
    m_sim.setLastMessage(DUVALINK_S_MSG_WARN, "slow download");
    EXPECT_EQ("slow download", manager->getLastErrorMsg());
    EXPECT_TRUE(manager->isWarning());
    m_sim.setLastMessage(DUVALINK_S_MSG_FAIL, "no target");
    EXPECT_EQ("no target", manager->getLastErrorMsg());
    EXPECT_FALSE(manager->isWarning());
    m_sim.setLastMessage(DUVALINK_S_MSG_FAIL, "");
    EXPECT_EQ("", manager->getLastErrorMsg());
}

TEST_F(ConnectionMgrTest, TheLibraryVersionIsUnpacked)
{
    auto manager = newManager();
    // The version comes from the loaded library, and asking for it does not load one, so the call
    // throws before loadDll().
    catchFrom([&] { manager->getDuvalinkDllVersion(); },
              [](const IException &e) { EXPECT_EQ("Can not get version info!", e.getDescription()); });
    manager->loadDll();
    EXPECT_EQ("9.12.288.0", manager->getDuvalinkDllVersion().toString());

    // major bits 27-31, minor 22-26, build 12-21, revision 2-8; the rest unused
    const struct {
        // The library's version as one packed 32-bit number, and the text expected after it is
        // split up.
        DWORD packed;
        const char *version;
    } cases[] = {
        {(9u << 27) | (12u << 22) | (288u << 12) | (5u << 2), "9.12.288.5"},
        {0x7Fu << 2, "0.0.0.127"},
        {0xFFFFFFFFu, "31.31.1023.127"},
        {(1u << 27) | (1u << 22) | (1u << 12) | (7u << 9) | 3u, "1.1.1.0"},
    };
    // Full fields show the widths: 5 bits give 31, 10 bits give 1023 and 7 bits give 127. The last
    // row sets just the unused bits 0, 1 and 9 to 11 beside its three numbers, and the revision
    // must stay 0.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.version);
        m_sim.setLibraryVersion(row.packed);
        // A new manager for each row, which loads the library after the version has been set.
        auto loaded = newManager();
        loaded->loadDll();
        EXPECT_EQ(row.version, loaded->getDuvalinkDllVersion().toString());
    }
}

TEST_F(ConnectionMgrTest, CoresAreLaunchedThroughThePrimaryCore)
{
    auto ide = m_sim.createInstance("/work/ws/multi.xjrf");
    ASSERT_TRUE(m_sim.setCoreCount(ide.processId, 3));
    auto manager = newManager();
    manager->connect(ide.processId);

    // Index 0 is the primary core here, which is the connected IDE itself and so counts as
    // launched.
    EXPECT_TRUE(manager->isCoreLaunched(0));
    EXPECT_FALSE(manager->isCoreLaunched(1));
    // Without the second argument the index leaves out the primary core, so 0 means core 1. With
    // true the primary core is index 0, and 2 means core 2. Mixing the two up would launch the
    // wrong core.
    EXPECT_EQ("/work/ws/multi-core1.xjrf", manager->launchCore(0));
    EXPECT_TRUE(manager->isCoreLaunched(1));
    EXPECT_EQ("/work/ws/multi-core2.xjrf", manager->launchCore(2, true));
    EXPECT_TRUE(manager->isCoreLaunched(2));
    // The primary IDE and one instance for each of the two launched cores.
    EXPECT_EQ(3, m_sim.instanceCount());

    // The target has cores 0 to 2. The data repeats the index and how it was counted, since 5
    // would mean another core without the second argument.
    catchFrom([&] { manager->launchCore(5, true); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ("Can not launch another core.", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __error__: E_INVALIDARG: Invalid parameter. / Core 5 does not exist: "
                            "the target has 3 core(s).\n    __idx__: 5\n    __isPrimaryCoreIndexed__: 1\n",
                            e.getData());
              });
    catchFrom([&] { manager->isCoreLaunched(9); },
              [](const IException &e) {
                  EXPECT_EQ("Can not get core info.", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __error__: E_INVALIDARG: Invalid parameter. / Core 9 does not exist: "
                            "the target has 3 core(s).\n    __idx__: 9\n",
                            e.getData());
              });

    manager->disconnect();
    // Disconnecting drops the debug interface, so core calls must fail with a state error and not
    // use the old pointer.
    catchFrom([&] { manager->launchCore(0); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalStateException), typeid(e));
                  EXPECT_EQ("There is no DuvalinkDebug2 interface - pointer is NULL. It was probably unlinked during "
                            "disconnect. Instantiate a new object.",
                            e.getDescription());
              });
}

TEST_F(ConnectionMgrTest, TheManagerRecordsItsCallsAsAScript)
{
    TempFolder folder;
    const std::string script = folder.path() + "/session.py";
    m_sim.createInstance(WORKSPACE_A, "ide1");
    {
        auto manager = newManager();
        // The recorder is set up before the first connect, so the script starts with it. The name
        // given here comes back from getId(), but the recorded lines use connectionMgr.
        manager->initLogger("mgr", script, CLogger::PYTHON);
        EXPECT_EQ("mgr", manager->getId());
        ASSERT_NE(nullptr, manager->getLogger());
        // Given in seconds, so no pause in this test can reach it. Otherwise a slow run could put
        // wait lines into the script and break the comparison.
        manager->getLogger()->setIgnorableTimeDiff(1e9);

        manager->connectMRU(WORKSPACE_A, "ide1", "", false);
        // Flag 32 alone says nothing about closing the server, so the IDE stays and can be
        // connected again below. Each disconnect also records a print line.
        manager->disconnect(Duvalink::dfCloseAutoSaveNone);
        CConnectionConfig config;
        config.workspace(WORKSPACE_A);
        EXPECT_EQ(-1, manager->findExistingInstance("10.0.0.1", config));
        // Appears in the script as two calls, findOrStartInstance() and then connect(), and the
        // configuration itself is not written into either.
        manager->connect(config);
        EXPECT_TRUE(manager->isCoreLaunched(0));
        manager->disconnect();
        // The instance id is ignored, so the recorded line has just the workspace and the host.
        // The manager is still connected when the block ends, and its destructor records a comment
        // but no disconnect line.
        manager->connectMRUEx(WORKSPACE_A, true, "ide1", "host", false);
    }
    EXPECT_EQ(std::string(PYTHON_HEADER) + "connectionMgr.connectMRU(\"" + WORKSPACE_A + "\", \"ide1\", \"\");\n"
                  "connectionMgr.disconnect(32);\n"
                  "print(\"Logged script disconnected!\")   # see ConnectionMgr::disconnect()\n"
                  "connectionMgr.findExistingInstance(\"10.0.0.1\");\n"
                  "connectionMgr.findOrStartInstance();\n"
                  "connectionMgr.connect();\n"
                  "connectionMgr.isCoreLaunched(0);\n"
                  "connectionMgr.disconnect(0);\n"
                  "print(\"Logged script disconnected!\")   # see ConnectionMgr::disconnect()\n"
                  "connectionMgr.connectMRUEx(\"" + WORKSPACE_A + "\", \"host\");\n"
                  "# Dtor: ~ConnectionMgr\n",
              recordingText(script));
}

TEST_F(ConnectionMgrTest, AHeldRecorderOutlivesItsReplacementAndTheManager)
{
    TempFolder folder;
    const std::string first = folder.path() + "/first.py";
    const std::string second = folder.path() + "/second.py";
    // Declared outside the block, so the two recorders are still held after the manager has been
    // destroyed.
    CLoggerSPtr heldFirst;
    CLoggerSPtr heldSecond;
    {
        auto manager = newManager();
        manager->initLogger("mgr", first, CLogger::PYTHON);
        heldFirst = manager->getLogger();
        // Replaces the manager's recorder while the first one is still held. From here on the
        // manager writes to the second file.
        manager->initLogger("mgr", second, CLogger::PYTHON);
        heldSecond = manager->getLogger();
        EXPECT_NE(heldFirst, heldSecond);
    }
    // Both recorders must still work: one was replaced and the other has lost its manager.
    heldFirst->logc("first after replace");
    heldSecond->logc("second after destruction");
    // Both are released before the files are read, so the recordings are complete.
    heldFirst.reset();
    heldSecond.reset();
    // The first file has no destructor line, because that recorder no longer belonged to the
    // manager when it ended. In the second, the destructor line comes before the text written
    // afterwards.
    EXPECT_EQ(std::string(PYTHON_HEADER) + "# first after replace\n", recordingText(first));
    EXPECT_EQ(std::string(PYTHON_HEADER) + "# Dtor: ~ConnectionMgr\n"
              "# second after destruction\n",
              recordingText(second));
}

}  // namespace
}  // namespace velm
