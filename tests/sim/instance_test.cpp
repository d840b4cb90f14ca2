// The simulated IDE instances: launch modes, enumeration, attach, detach,
// the information query and the core operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simroot.h"

using velm::test::SimControl;
using velm::test::SimRoot;

namespace {

const char WS_A[] = "C:\\ws\\a.xjrf";
const char WS_B[] = "C:\\ws\\b.xjrf";
const char REMOTE_HOST[] = "10.0.0.7";

// Three instances: A and B local, R remote with A's workspace and id.
class InstanceTest : public ::testing::Test {
protected:
    // The order of creation fixes the ids: A gets process 4100 and port 5800, B 4104 and 5801, R
    // 4108 and 5802. A null host and an empty host both make a local instance.
    void SetUp() override
    {
        m_a = m_sim.createInstance(WS_A, "one", nullptr);
        m_b = m_sim.createInstance(WS_B, "two", "");
        m_r = m_sim.createInstance(WS_A, "one", REMOTE_HOST);
        m_sim.clearJournal();
    }

    SimControl m_sim;
    SimControl::InstanceIds m_a{};
    SimControl::InstanceIds m_b{};
    SimControl::InstanceIds m_r{};
};

// Owns copies of the texts, so the results do not depend on how long the record given to the
// callback lives.
struct Found {
    std::string m_strWorkspace;
    std::string m_strInstanceId;
    WORD m_wPort;
};

// The user pointer must be the address of a std::vector<Found>, as set in m_pEnumeratorUser; the
// cast cannot check it.
void collect(void *user, const SInstanceRecord *record)
{
    static_cast<std::vector<Found> *>(user)->push_back(
        Found{record->m_pszWorkspace, record->m_pszInstanceId, record->m_wTCPPort});
}

std::string lastMessage(SimRoot &root, HRESULT *kind = nullptr)
{
    // Starts as "x", so a call that wrote nothing could not pass for an empty message.
    char buffer[256] = "x";
    const HRESULT result = root->GetLastMessage(0, buffer, sizeof(buffer));
    if (kind != nullptr) {
        *kind = result;
    }
    return buffer;
}

// Process ids go up by 4 and ports by 1 for each instance. Other tests spell these numbers out, so
// a change to the sequence breaks them too.
TEST_F(InstanceTest, SyntheticIdsAreDeterministic)
{
    EXPECT_EQ(4100u, m_a.processId);
    EXPECT_EQ(5800, m_a.tcpPort);
    EXPECT_EQ(4104u, m_b.processId);
    EXPECT_EQ(5801, m_b.tcpPort);
    m_sim.reset();
    EXPECT_EQ(0, m_sim.instanceCount());
    // A reset also restarts the numbering, not just the list of instances.
    EXPECT_EQ(4100u, m_sim.createInstance("x.xjrf").processId);
}

TEST_F(InstanceTest, LaunchFindsOrStartsByStartMode)
{
    // Values from 0 up are indexes into known[] below; the negative ones mark a newly started
    // instance and no instance at all.
    enum { A = 0, B = 1, R = 2, NEW = -1, NONE = -2 };
    struct Case {
        const char *m_pszName;
        DWORD m_dwFlags;
        const char *m_pszHost;
        const char *m_pszId;
        const char *m_pszWorkspace;
        HRESULT m_hrExpected;
        int m_nExpected;
        int m_nInstances;
    } cases[] = {
        {"if required finds in other case and separators", 0x1081, nullptr, nullptr, "c:/WS/A.XJRF", S_OK, A, 3},
        {"if required starts a missing workspace", 0x1081, nullptr, nullptr, "C:\\ws\\new.xjrf", S_OK, NEW, 4},
        {"always starts although one runs", Duvalink::lfStartAlways, nullptr, nullptr, WS_A, S_OK, NEW, 4},
        {"never finds nothing", Duvalink::lfStartNever, nullptr, nullptr, "C:\\ws\\new.xjrf", E_FAIL, NONE, 3},
        {"existing by instance id", Duvalink::lfStartExisting, nullptr, "two", nullptr, S_OK, B, 3},
        {"existing on a remote host", Duvalink::lfStartExisting, REMOTE_HOST, nullptr, WS_A, S_OK, R, 3},
        {"localhost is the local machine", Duvalink::lfStartExisting, "localhost", "one", nullptr, S_OK, A, 3},
        {"an empty id matches only instances without id", Duvalink::lfStartExisting, nullptr, "", nullptr, E_FAIL,
         NONE, 3},
        {"nothing given finds the first local one", Duvalink::lfStartIfRequired, nullptr, nullptr, nullptr, S_OK, A,
         3},
        {"unknown start mode", 5, nullptr, nullptr, nullptr, E_INVALIDARG, NONE, 3},
    };
    // Each case builds its own simulator, because a launch may add an instance and later cases
    // expect to start with three. The fixture's instances play no part here.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        SimControl sim;
        const SimControl::InstanceIds known[] = {sim.createInstance(WS_A, "one", nullptr),
                                                 sim.createInstance(WS_B, "two", nullptr),
                                                 sim.createInstance(WS_A, "one", REMOTE_HOST)};
        SimRoot root(sim);
        SLaunchParams params = SLaunchParams();
        // A null host means the local machine and a null id puts no limit on the id, whereas an
        // empty id asks for instances without one.
        params.m_pszHost = c.m_pszHost;
        params.m_pszInstanceId = c.m_pszId;
        params.m_pszWorkspace = c.m_pszWorkspace;
        EXPECT_EQ(c.m_hrExpected, root->Launch(c.m_dwFlags, &params));
        // The count tells a found instance from a started one: 3 stays 3 when one matched or the
        // launch failed, and becomes 4 when one was started.
        EXPECT_EQ(c.m_nInstances, sim.instanceCount());
        if (c.m_nExpected >= 0) {
            // Checking the ids shows which instance was picked, which matters because A and R
            // share a workspace and an id.
            EXPECT_EQ(known[c.m_nExpected].processId, params.m_dwProcessId);
            EXPECT_EQ(known[c.m_nExpected].tcpPort, params.m_wTCPPort);
        } else if (c.m_nExpected == NEW) {
            // The new instance is the fourth: 4100 + 3 * 4 = 4112 and 5800 + 3 = 5803.
            EXPECT_EQ(4112u, params.m_dwProcessId);
            EXPECT_EQ(5803, params.m_wTCPPort);
            EXPECT_TRUE(sim.hasInstance(4112));
        } else {
            // A launch without a result leaves both ids at 0, so a caller cannot take an old value
            // for an instance.
            EXPECT_EQ(0u, params.m_dwProcessId);
            EXPECT_EQ(0, params.m_wTCPPort);
        }
    }
}

TEST_F(InstanceTest, LaunchThatFindsNothingLeavesAMessage)
{
    SimRoot root(m_sim);
    SLaunchParams params = SLaunchParams();
    params.m_pszWorkspace = "C:\\ws\\none.xjrf";
    // The failure has to be fetched from the same root object that launched, which is why
    // lastMessage gets this one.
    ASSERT_EQ(E_FAIL, root->Launch(Duvalink::lfStartExisting, &params));
    HRESULT kind = S_OK;
    EXPECT_EQ("No running Corvane instance matches ID:NULL Workspace:C:\\ws\\none.xjrf Host:NULL.",
              lastMessage(root, &kind));
    // The result of fetching the message is itself a success code that says what kind of message
    // it was.
    EXPECT_EQ(DUVALINK_S_MSG_FAIL, kind);
}

TEST_F(InstanceTest, EnumerationReportsEachMatchingInstanceOnce)
{
    struct Case {
        const char *m_pszName;
        const char *m_pszHost;
        const char *m_pszWorkspace;
        std::vector<std::string> m_expectedIds;
        std::vector<WORD> m_expectedPorts;
    } cases[] = {
        {"all local instances in creation order", nullptr, nullptr, {"one", "two"}, {5800, 5801}},
        {"by workspace", nullptr, "c:\\ws\\b.xjrf", {"two"}, {5801}},
        {"on a remote host", REMOTE_HOST, nullptr, {"one"}, {5802}},
        {"nothing on an unknown host", "10.9.9.9", nullptr, {}, {}},
    };
    // The cases can share the fixture's simulator, since enumerating changes nothing there.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        SimRoot root(m_sim);
        std::vector<Found> found;
        SLaunchParams params = SLaunchParams();
        params.m_pszHost = c.m_pszHost;
        params.m_pszWorkspace = c.m_pszWorkspace;
        params.m_pfnInstanceEnumerator = collect;
        // The callback runs inside Launch, so found is complete when the call returns and must
        // live until then.
        params.m_pEnumeratorUser = &found;
        ASSERT_EQ(S_OK, root->Launch(Duvalink::lfStartEnumerate | Duvalink::lfUseIPCDiscovery, &params));
        // An assertion, because the loop below indexes the expected lists by the number found. For
        // an unknown host both are empty and the call still succeeds.
        ASSERT_EQ(c.m_expectedIds.size(), found.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(c.m_expectedIds[i], found[i].m_strInstanceId);
            EXPECT_EQ(c.m_expectedPorts[i], found[i].m_wPort);
        }
        // Three instances exist although a local search reports two: R belongs to its remote host,
        // and no case may start another.
        EXPECT_EQ(3, m_sim.instanceCount());
    }
}

// An instance started with a workspace opens it as an IDE does: a relative
// name from its current folder, the extension added to a name that does not
// end with it (a dot of the name's own is no extension), links resolved and
// ".." taken after a link as the kernel takes it; it answers that name, and
// a launch that names it either way finds it.
TEST(InstanceWorkspaceTest, AWorkspaceIsOpenedByItsAbsoluteNameWithItsExtension)
{
    velm::test::TempFolder folder;
    // The scratch folder may itself lie behind a link. The expected names are built on its
    // resolved path, since the instance answers with links resolved.
    const std::string here = std::filesystem::canonical(folder.path()).string();
    // Restores the current folder when the test leaves, also through a failed assertion. The
    // folder is process-wide, so other tests would otherwise run in the wrong place. Being
    // declared after the scratch folder, this object is destroyed first and steps out before that
    // folder's own clean-up.
    struct CurrentFolder {
        explicit CurrentFolder(const std::string &folder) { std::filesystem::current_path(folder); }
        ~CurrentFolder() { std::filesystem::current_path(m_saved); }
        // This initializer runs before the constructor's body, so it keeps the folder from before
        // the change.
        const std::filesystem::path m_saved = std::filesystem::current_path();
    } current(here);
    std::filesystem::create_directories(here + "/real/deep/inner");
    // The target is relative to the link's own folder, so hop leads to real/deep/inner.
    std::filesystem::create_directory_symlink("deep/inner", here + "/real/hop");
    // For "link/hop/../beside.xjrf", link leads to real and hop to real/deep/inner, and ".." then
    // goes up to real/deep. Striking out "hop/.." as text would give real/beside.xjrf instead.
    std::filesystem::create_directory_symlink(here + "/real", here + "/link");
    const struct {
        std::string m_strGiven;
        std::string m_strOpened;
    } cases[] = {
        {"rel.xjrf", here + "/rel.xjrf"},
        {"noext", here + "/noext.xjrf"},
        {here + "/absnoext", here + "/absnoext.xjrf"},
        {"sub/../dotted.xjrf", here + "/dotted.xjrf"},
        {"./sub/inner", here + "/sub/inner.xjrf"},
        {here + "/other.ext", here + "/other.ext.xjrf"},
        {"board.rev2", here + "/board.rev2.xjrf"},
        {here + "/Loud.XJRF", here + "/Loud.XJRF"},
        {here + "/link/linked", here + "/real/linked.xjrf"},
        {"link/hop/../beside.xjrf", here + "/real/deep/beside.xjrf"},
        {here + "/link/fw-1.0", here + "/real/fw-1.0.xjrf"},
        {"C:\\ws\\win.xjrf", "C:\\ws\\win.xjrf"},
    };
    // The names need not exist as files, and "sub" is not even a folder here; its ".." is still
    // taken away. The Windows name passes through unchanged and is not treated as relative.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_strGiven);
        SimControl sim;
        SimRoot root(sim);
        SLaunchParams params = SLaunchParams();
        params.m_pszWorkspace = c.m_strGiven.c_str();
        // Nothing runs in the new simulator, so this launch has to start an instance.
        ASSERT_EQ(S_OK, root->Launch(Duvalink::lfStartIfRequired, &params));
        const DWORD started = params.m_dwProcessId;
        std::vector<Found> found;
        SLaunchParams all = SLaunchParams();
        all.m_pfnInstanceEnumerator = collect;
        all.m_pEnumeratorUser = &found;
        // The opened name is read back through an enumeration without host or workspace, which
        // reports the single local instance.
        ASSERT_EQ(S_OK, root->Launch(Duvalink::lfStartEnumerate, &all));
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(c.m_strOpened, found[0].m_strWorkspace);
        // Both spellings must lead to the instance already running. If the given name were
        // compared as it stands, "noext" would miss the instance that answers with its full name.
        for (const std::string &name : {c.m_strGiven, c.m_strOpened}) {
            SLaunchParams again = SLaunchParams();
            again.m_pszWorkspace = name.c_str();
            EXPECT_EQ(S_OK, root->Launch(Duvalink::lfStartExisting, &again)) << name;
            EXPECT_EQ(started, again.m_dwProcessId) << name;
        }
        // The two further launches must not have started a second instance.
        EXPECT_EQ(1, sim.instanceCount());
    }
}

TEST_F(InstanceTest, EnumerationWithoutCallbackAnswersBadId)
{
    SimRoot root(m_sim);
    // The zeroed block leaves the enumerator null, and the launch must refuse that instead of
    // calling it.
    SLaunchParams params = SLaunchParams();
    EXPECT_EQ(DUVALINK_E_BAD_ID, root->Launch(Duvalink::lfStartEnumerate, &params));
}

TEST_F(InstanceTest, AttachByProcessIdReportsTheServerVersion)
{
    // Set before attaching, because the version is reported as part of the attach.
    m_sim.setServerVersion(0x11101);
    SimRoot root(m_sim);
    ASSERT_EQ(S_OK, root.attachToProcess(m_b.processId));
    EXPECT_EQ(0x11101u, root.lastConnectParams().m_dwServerVersion);
    EXPECT_STREQ("Corvane 9.12.288, PID 4104, TCP 5801", root.lastConnectParams().m_szText);
    // A root object holds one connection at a time, so a second attach fails even when it names a
    // different instance.
    EXPECT_EQ(DUVALINK_E_ALREADY_CONNECTED, root.attachToProcess(m_a.processId));
}

// With the first number set to 1 the process id decides and the port is ignored; with 0 the host
// and port do. Port 5800 exists but belongs to a local instance, so asking for it on another host
// fails.
TEST_F(InstanceTest, AttachRefusesUnknownTargets)
{
    struct Case {
        const char *m_pszName;
        DWORD m_dwUsePid;
        DWORD m_dwPid;
        const char *m_pszHost;
        DWORD m_dwPort;
        HRESULT m_hrExpected;
        const char *m_pszText;
    } cases[] = {
        {"unknown process id", 1, 999, nullptr, 0, DUVALINK_E_CONNECT_FAILED, "No Corvane process with PID 999."},
        {"unknown port", 0, 0, nullptr, 6000, DUVALINK_E_CONNECT_FAILED, "Corvane is not reachable at NULL:6000."},
        {"a local port on another host", 0, 0, "10.0.0.8", 5800, DUVALINK_E_CONNECT_FAILED,
         "Corvane is not reachable at 10.0.0.8:5800."},
        {"a local port", 0, 0, nullptr, 5801, S_OK, "Corvane 9.12.288, PID 4104, TCP 5801"},
        {"a local port by name", 0, 0, "127.0.0.1", 5800, S_OK, "Corvane 9.12.288, PID 4100, TCP 5800"},
        {"the remote port", 0, 0, REMOTE_HOST, 5802, S_OK, "Corvane 9.12.288, PID 4108, TCP 5802"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Each case takes a new root, since one that a former case attached would be refused as
        // already connected.
        SimRoot root(m_sim);
        SConnectParams params = SConnectParams();
        params.m_dwUseProcessId = c.m_dwUsePid;
        params.m_dwProcessId = c.m_dwPid;
        EXPECT_EQ(c.m_hrExpected, root->Attach(c.m_pszHost, c.m_dwPort, &params));
        // The text is filled on failure too, with the reason in place of the server's description.
        EXPECT_STREQ(c.m_pszText, params.m_szText);
        if (FAILED(c.m_hrExpected)) {
            // The same reason can also be fetched afterwards as the last message.
            EXPECT_EQ(c.m_pszText, lastMessage(root));
        }
    }
}

TEST_F(InstanceTest, DetachClosesTheServerWhenAsked)
{
    struct Case {
        const char *m_pszName;
        DWORD m_dwFlags;
        bool m_isOtherClient;
        bool m_isInstanceKept;
    } cases[] = {
        {"plain detach", 0, false, true},
        {"if last client, with another client", Duvalink::dfCloseServerIfLastClient, true, true},
        {"if last client, alone", Duvalink::dfCloseServerIfLastClient, false, false},
        {"auto-save bits do not matter", Duvalink::dfCloseServerIfLastClient | Duvalink::dfCloseAutoSaveNone, false,
         false},
        {"unconditional, with another client", Duvalink::dfCloseServerUnconditional, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        SimControl sim;
        const DWORD pid = sim.createInstance(WS_A).processId;
        // Both roots exist in every case, but other counts as a client only once it is attached.
        SimRoot root(sim);
        SimRoot other(sim);
        ASSERT_EQ(S_OK, root.attachToProcess(pid));
        if (c.m_isOtherClient) {
            ASSERT_EQ(S_OK, other.attachToProcess(pid));
        }
        EXPECT_EQ(S_OK, root->Detach(c.m_dwFlags));
        // With one client left, the conditional flag closes the instance; with two, it detaches
        // like a call without flags. The unconditional flag closes it under the other client.
        EXPECT_EQ(c.m_isInstanceKept, sim.hasInstance(pid));
        // Whatever became of the instance, this root is no longer connected.
        EXPECT_EQ(DUVALINK_E_NOT_CONNECTED, root->Detach(0));
    }
}

// The news of a closed instance is not pushed to its other clients. The next call of such a client
// fails with a routing error and runs its callback once, and from then on the client counts as not
// connected.
TEST_F(InstanceTest, ClientsOfAClosedInstanceLearnItAtTheirNextCall)
{
    SimRoot closer(m_sim);
    SimRoot other(m_sim);
    int notified = 0;
    ASSERT_EQ(S_OK, closer.attachToProcess(m_a.processId));
    // The lambda captures nothing, so it converts to a plain function pointer and gets its counter
    // through the user pointer.
    ASSERT_EQ(S_OK, other.attachToProcess(m_a.processId, [](void *user) { ++*static_cast<int *>(user); }, &notified));
    ASSERT_EQ(S_OK, closer->Detach(Duvalink::dfCloseServerUnconditional));
    // The instance is already closed here, yet the callback waits until other makes a call.
    EXPECT_EQ(0, notified);
    EXPECT_EQ(DUVALINK_E_ROUTING, other->Detach(0));
    EXPECT_EQ(1, notified);
    EXPECT_EQ(DUVALINK_E_NOT_CONNECTED, other->Detach(0));
    // Still 1: a later call on the dropped connection does not notify again.
    EXPECT_EQ(1, notified);
}

// The flags hold the request before the call and what was filled after it. With no workspace open,
// the request for its file still succeeds and the cleared flag is the one sign that nothing came
// back.
TEST_F(InstanceTest, InformationQueryFillsWhatWasAsked)
{
    struct Case {
        const char *m_pszName;
        const char *m_pszWorkspace;
        DWORD m_dwAsked;
        DWORD m_dwFilled;
        const char *m_pszPath;
    } cases[] = {
        {"version", WS_A, SIDEInfo::fiVersion, SIDEInfo::fiVersion, ""},
        {"workspace file", WS_A, SIDEInfo::fiVersion | SIDEInfo::fiPathWorkspaceFile,
         SIDEInfo::fiVersion | SIDEInfo::fiPathWorkspaceFile, WS_A},
        {"workspace folder", WS_A, SIDEInfo::fiPathWorkspaceDir, SIDEInfo::fiPathWorkspaceDir, "C:\\ws"},
        {"executable folder", WS_A, SIDEInfo::fiPathExeDir, SIDEInfo::fiPathExeDir, "/opt/brenmor/corvane/bin"},
        {"no workspace open", "", SIDEInfo::fiPathWorkspaceFile, 0, ""},
        {"number of clients", WS_A, SIDEInfo::fiNumClients, SIDEInfo::fiNumClients, ""},
        {"main window and capabilities", WS_A, SIDEInfo::fiMainWindow | SIDEInfo::fiCapabilities,
         SIDEInfo::fiMainWindow | SIDEInfo::fiCapabilities, ""},
    };
    // Differs from the 9.12.288 that the attach tests see, so the check below shows that the
    // answer follows the setting.
    m_sim.setIDEVersion(9, 13, 301);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        SimRoot root(m_sim);
        // A new instance for each case keeps the number of clients at 1, namely this root.
        const DWORD pid = m_sim.createInstance(c.m_pszWorkspace).processId;
        ASSERT_EQ(S_OK, root.attachToProcess(pid));
        DuvalinkIDE3 *ide3 = root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, ide3);
        SIDEInfo info = SIDEInfo();
        info.m_dwFlags = c.m_dwAsked;
        EXPECT_EQ(S_OK, ide3->GetInfo(sizeof(info), &info));
        EXPECT_EQ(c.m_dwFilled, info.m_dwFlags);
        EXPECT_STREQ(c.m_pszPath, info.m_szPath);
        // The fields are checked only where the answer claims to have filled them; the comparison
        // of the flags above makes sure that the claim itself is right.
        if ((c.m_dwFilled & SIDEInfo::fiVersion) != 0) {
            EXPECT_EQ(9, info.m_byMajor);
            EXPECT_EQ(13, info.m_byMinor);
            EXPECT_EQ(301, info.m_wBuild);
        }
        if ((c.m_dwFilled & SIDEInfo::fiNumClients) != 0) {
            EXPECT_EQ(1u, info.m_dwNumClients);
        }
        if ((c.m_dwFilled & SIDEInfo::fiMainWindow) != 0) {
            // The window number is made from the process id, so it differs from instance to
            // instance.
            EXPECT_EQ(0x10000u + pid, info.m_dwMainWindow);
            EXPECT_EQ(0xFu, info.m_dwCapabilities);
        }
        ide3->Release();
    }
}

// The interface can be queried before the root is attached and the same pointer works afterwards.
// The size must cover the whole block, so 100 bytes are refused, and so is a null block.
TEST_F(InstanceTest, InformationQueryNeedsAnAttachedIDEAndTheWholeBlock)
{
    SimRoot root(m_sim);
    DuvalinkIDE3 *ide3 = root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
    ASSERT_NE(nullptr, ide3);
    SIDEInfo info = SIDEInfo();
    info.m_dwFlags = SIDEInfo::fiVersion;
    EXPECT_EQ(DUVALINK_E_NOT_CONNECTED, ide3->GetInfo(sizeof(info), &info));
    ASSERT_EQ(S_OK, root.attachToProcess(m_a.processId));
    EXPECT_EQ(E_INVALIDARG, ide3->GetInfo(100, &info));
    EXPECT_EQ(E_INVALIDARG, ide3->GetInfo(sizeof(info), nullptr));
    ide3->Release();
}

TEST_F(InstanceTest, CoreOperationsNameAndLaunchTheCoresWorkspaces)
{
    // Gives the target one primary and two further cores, which sets the limits that the cases
    // below run into.
    ASSERT_TRUE(m_sim.setCoreCount(m_a.processId, 3));
    SimRoot root(m_sim);
    ASSERT_EQ(S_OK, root.attachToProcess(m_a.processId));
    DuvalinkDebug2 *debug2 = root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
    ASSERT_NE(nullptr, debug2);

    // Operations 1 and 3 both launch but count differently: index 0 of operation 1 is the first
    // further core, which operation 3 calls index 1. With three cores, index 2 is therefore too
    // high for the one and still valid for the other.
    struct Case {
        const char *m_pszName;
        DWORD m_dwOperation;
        DWORD m_dwIndex;
        HRESULT m_hrExpected;
        const char *m_pszWorkspace;
        int m_nInstances;
    } cases[] = {
        {"info of the primary core", 2, 0, S_OK, WS_A, 3},
        {"info of a core that does not run", 2, 2, S_OK, "C:\\ws\\a-core2.xjrf", 3},
        {"launch counts the further cores from 0", 1, 0, S_OK, "C:\\ws\\a-core1.xjrf", 4},
        {"launching a running core starts nothing", 3, 1, S_OK, "C:\\ws\\a-core1.xjrf", 4},
        {"launch indexed with the primary core", 3, 2, S_OK, "C:\\ws\\a-core2.xjrf", 5},
        {"a core beyond the target's", 3, 3, E_INVALIDARG, "", 5},
        {"a further core beyond the target's", 1, 2, E_INVALIDARG, "", 5},
        {"an unknown operation", 7, 0, E_INVALIDARG, "", 5},
    };
    // The cases share one simulator and build on each other. Core 1 is started by the third, found
    // running by the fourth, and core 2 brings the count from 4 to 5. Changing their order changes
    // the expected counts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Starts empty, so a refused operation must leave it untouched or empty.
        char buffer[4100] = "";
        EXPECT_EQ(c.m_hrExpected, debug2->Core(c.m_dwOperation, c.m_dwIndex, buffer, sizeof(buffer)));
        EXPECT_STREQ(c.m_pszWorkspace, buffer);
        EXPECT_EQ(c.m_nInstances, m_sim.instanceCount());
    }

    SimRoot core1(m_sim);
    SLaunchParams params = SLaunchParams();
    params.m_pszWorkspace = "C:\\ws\\a-core1.xjrf";
    // A launched core is an instance like the others, so a second root finds it by the workspace
    // name that Core answered.
    EXPECT_EQ(S_OK, core1->Launch(Duvalink::lfStartExisting, &params));

    // Eight bytes hold seven characters and the terminator. The longer name is cut to "C:\ws\a",
    // terminated, and reported as plain success, so a caller can't tell from the result that it
    // was cut.
    char small[8];
    EXPECT_EQ(S_OK, debug2->Core(2, 0, small, sizeof(small)));
    EXPECT_STREQ("C:\\ws\\a", small);
    debug2->Release();
}

}  // namespace
