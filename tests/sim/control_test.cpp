// The control exports: journal, planned failures, the IDE's message, reset
// and connection loss.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "simroot.h"

using velm::test::SimControl;
using velm::test::SimRoot;

namespace {

// The C++ literal doubles each backslash. The path itself has single ones, and the journal prints
// them that way.
const char WS[] = "C:\\ws\\a.xjrf";

// Counts the callbacks of one attachment and keeps the user pointer it was called with, so a test
// can tell that its own pointer came back.
struct Notification {
    int m_nCalls = 0;
    void *m_pSeen = nullptr;
};

// The callback given to attachToProcess. The user pointer must be a Notification that outlives the
// connection, because it is written through without a check.
void notify(void *user)
{
    Notification *notification = static_cast<Notification *>(user);
    ++notification->m_nCalls;
    notification->m_pSeen = user;
}

}  // namespace

// Only calls made through the root's interface are expected in the journal. createInstance leaves
// no line. The order is that of the calls, and numbers appear in hex or decimal depending on the
// argument.
TEST(SimControlTest, JournalHoldsEachCallWithItsArguments)
{
    SimControl sim;
    const DWORD pid = sim.createInstance(WS, "one").processId;
    SimRoot root(sim);
    SLaunchParams params = SLaunchParams();
    params.m_pszWorkspace = WS;
    ASSERT_EQ(S_OK, root->Launch(0x1081, &params));
    ASSERT_EQ(S_OK, root.attachToProcess(pid));
    ASSERT_EQ(S_OK, root->Detach(0x21));

    // Process ids are deterministic: the first instance of a fresh SimControl is 4100, so the text
    // can hold the number instead of pid.
    EXPECT_EQ("Duvalink::Launch(0x1081, {host=NULL, id=NULL, workspace=\"C:\\ws\\a.xjrf\", cmdLine=NULL, udp=0, "
              "tcp=0, pid=0, enumerator=NULL})\n"
              "Duvalink::Attach(NULL, 0, {leading=0x0, client=0x11102, usePid=1, pid=4100})\n"
              "Duvalink::Detach(0x21)\n",
              sim.journal());
    sim.clearJournal();
    EXPECT_EQ("", sim.journal());
}

// The failure is planned for Attach, so the Launch made in between passes and leaves the plan in
// place. The first Attach uses it up and the second one succeeds.
TEST(SimControlTest, PlannedFailureHitsOnlyTheNextCallOfThatOperation)
{
    SimControl sim;
    const DWORD pid = sim.createInstance(WS).processId;
    sim.failNext("Duvalink::Attach", DUVALINK_E_VERSION_CONFLICT, "Server too old for you");
    SimRoot root(sim);
    SLaunchParams params = SLaunchParams();
    EXPECT_EQ(S_OK, root->Launch(Duvalink::lfStartIfRequired, &params));

    EXPECT_EQ(DUVALINK_E_VERSION_CONFLICT, root.attachToProcess(pid));
    // The planned text arrives in two places, the connection parameters of the failed Attach and
    // the held message that GetLastMessage returns.
    EXPECT_STREQ("Server too old for you", root.lastConnectParams().m_szText);
    char buffer[64] = "";
    EXPECT_EQ(DUVALINK_S_MSG_FAIL, root->GetLastMessage(0, buffer, sizeof(buffer)));
    EXPECT_STREQ("Server too old for you", buffer);

    EXPECT_EQ(S_OK, root.attachToProcess(pid));
}

// The plan is matched against the beginning of the journal line, so it can depend on arguments as
// well as on the operation. Here it reaches up to the closing quote of the workspace.
TEST(SimControlTest, PlannedFailureNamedByTheStartOfItsJournalLineHitsOnlySuchACall)
{
    SimControl sim;
    sim.createInstance(WS);
    sim.failNext("Duvalink::Launch(0x1081, {host=NULL, id=NULL, workspace=\"C:\\ws\\b.xjrf\"", E_FAIL, "not b");
    SimRoot root(sim);
    const struct {
        const char *m_pszWorkspace;
        HRESULT m_hrExpected;
    } launches[] = {
        {"C:\\ws\\a.xjrf", S_OK},
        {"C:\\ws\\b.xjrf", E_FAIL},
        {"C:\\ws\\b.xjrf", S_OK},
    };
    // The order of the launches matters. The one of a.xjrf must not use up the plan, the first of
    // b.xjrf meets it, and the second shows that it is gone.
    for (const auto &launch : launches) {
        SCOPED_TRACE(launch.m_pszWorkspace);
        SLaunchParams params = SLaunchParams();
        params.m_pszWorkspace = launch.m_pszWorkspace;
        EXPECT_EQ(launch.m_hrExpected, root->Launch(0x1081, &params));
    }
}

// A planned failure replaces the held message even when it brings no text of its own. Otherwise a
// client would read "old" as the reason for the new error.
TEST(SimControlTest, PlannedFailureWithoutMessageClearsTheHeldOne)
{
    SimControl sim;
    sim.setLastMessage(DUVALINK_S_MSG_WARN, "old");
    sim.failNext("Duvalink::Launch", E_FAIL);
    SimRoot root(sim);
    SLaunchParams params = SLaunchParams();
    EXPECT_EQ(E_FAIL, root->Launch(Duvalink::lfStartIfRequired, &params));
    // Starts non-empty, so the empty text checked below must have been written by the call.
    char buffer[16] = "x";
    EXPECT_EQ(S_OK, root->GetLastMessage(0, buffer, sizeof(buffer)));
    EXPECT_STREQ("", buffer);
}

TEST(SimControlTest, HeldMessageComesBackWithItsKind)
{
    // The size of 6 leaves room for five characters and the terminator, hence "Flash". An empty
    // text counts as no message, so the kind set with it is not returned and the answer is S_OK.
    struct Case {
        const char *m_pszName;
        HRESULT m_hrKind;
        std::string m_strText;
        DWORD m_dwBufferSize;
        HRESULT m_hrExpected;
        const char *m_pszExpected;
    } cases[] = {
        {"failure", DUVALINK_S_MSG_FAIL, "Target not responding", 64, DUVALINK_S_MSG_FAIL, "Target not responding"},
        {"warning", DUVALINK_S_MSG_WARN, "Flash is locked", 64, DUVALINK_S_MSG_WARN, "Flash is locked"},
        {"truncated to the buffer", DUVALINK_S_MSG_WARN, "Flash is locked", 6, DUVALINK_S_MSG_WARN, "Flash"},
        {"cleared", DUVALINK_S_MSG_FAIL, "", 64, S_OK, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        SimControl sim;
        sim.setLastMessage(c.m_hrKind, c.m_strText);
        SimRoot root(sim);
        char buffer[64];
        // Filled with 'x' so that a missing terminator shows up as a wrong text. Zeroed memory
        // would hide it.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(c.m_hrExpected, root->GetLastMessage(0, buffer, c.m_dwBufferSize));
        EXPECT_STREQ(c.m_pszExpected, buffer);
    }
}

// Losing a connection calls nobody back at once. The client's next call returns the routing error
// and runs the callback during that call, and after this the client simply counts as not
// connected.
TEST(SimControlTest, LostConnectionIsReportedInsideTheNextCallOnly)
{
    SimControl sim;
    const DWORD pid = sim.createInstance(WS).processId;
    const DWORD otherPid = sim.createInstance("C:\\ws\\b.xjrf").processId;
    SimRoot root(sim);
    SimRoot bystander(sim);
    Notification notification;
    Notification bystanderNotification;
    ASSERT_EQ(S_OK, root.attachToProcess(pid, notify, &notification));
    ASSERT_EQ(S_OK, bystander.attachToProcess(otherPid, notify, &bystanderNotification));

    sim.loseConnection(pid);
    EXPECT_EQ(0, notification.m_nCalls);

    SLaunchParams params = SLaunchParams();
    EXPECT_EQ(DUVALINK_E_ROUTING, root->Launch(Duvalink::lfStartExisting, &params));
    EXPECT_EQ(1, notification.m_nCalls);
    EXPECT_EQ(&notification, notification.m_pSeen);
    // Only the connection is gone. The instance lives on, which is why the same pid can be
    // attached again at the end.
    EXPECT_TRUE(sim.hasInstance(pid));

    // Launch needs no connection and works again, while Detach does and is refused. Neither of
    // them repeats the notification.
    EXPECT_EQ(S_OK, root->Launch(Duvalink::lfStartExisting, &params));
    EXPECT_EQ(DUVALINK_E_NOT_CONNECTED, root->Detach(0));
    EXPECT_EQ(1, notification.m_nCalls);

    EXPECT_EQ(S_OK, bystander->Detach(0));
    EXPECT_EQ(0, bystanderNotification.m_nCalls);
    EXPECT_EQ(S_OK, root.attachToProcess(pid, notify, &notification));
}

// For an attached client a reset looks like a lost connection: the next call gives the routing
// error and one notification. Versions, plans, instances and the journal all go back to their
// initial state.
TEST(SimControlTest, ResetDropsEverythingAndCutsAttachedClients)
{
    SimControl sim;
    const DWORD pid = sim.createInstance(WS).processId;
    SimRoot root(sim);
    Notification notification;
    ASSERT_EQ(S_OK, root.attachToProcess(pid, notify, &notification));
    sim.setIDEVersion(1, 2, 3);
    sim.setServerVersion(0x11000);
    sim.failNext("Duvalink::Launch", E_FAIL, "planned");

    sim.reset();
    EXPECT_EQ(0, sim.instanceCount());
    EXPECT_EQ("", sim.journal());
    EXPECT_EQ(DUVALINK_E_ROUTING, root->Detach(0));
    EXPECT_EQ(1, notification.m_nCalls);

    SLaunchParams params = SLaunchParams();
    // This succeeds only because the reset also dropped the failure planned for Launch.
    ASSERT_EQ(S_OK, root->Launch(Duvalink::lfStartIfRequired, &params));
    ASSERT_EQ(S_OK, root.attachToProcess(params.m_dwProcessId));
    // Both values are the defaults, not the versions set above. The numbering of processes starts
    // over too, so the new instance is 4100 again.
    EXPECT_EQ(0x11102u, root.lastConnectParams().m_dwServerVersion);
    EXPECT_STREQ("Corvane 9.12.288, PID 4100, TCP 5800", root.lastConnectParams().m_szText);
}

// An operation that is not implemented still writes its journal line, with the flags of Document
// combined into one number.
TEST(SimControlTest, OperationsNotSimulatedYetAnswerNotImplemented)
{
    SimControl sim;
    SimRoot root(sim);
    ASSERT_EQ(S_OK, root.attachToProcess(sim.createInstance(WS).processId));
    DuvalinkDebug2 *debug2 = root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
    DuvalinkIDE *ide = root.query<DuvalinkIDE>(IID_DuvalinkIDE);
    ASSERT_NE(nullptr, debug2);
    ASSERT_NE(nullptr, ide);
    sim.clearJournal();
    EXPECT_EQ(E_NOTIMPL, debug2->WriteRunWaitRead(0, 0, 0, 0));
    EXPECT_EQ(E_NOTIMPL, ide->Document(DuvalinkIDE::ffOpen | DuvalinkIDE::dfSpecialWindow | DuvalinkIDE::dwDisassembly,
                                       nullptr, nullptr, 0));
    // A non-null start value proves that the failing call sets the output pointer to null.
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_NOTIMPL, root->CreateObject(0, CLSID_Duvalink, IID_IBuffer, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ("DuvalinkDebug2::WriteRunWaitRead(0x0, 0x0, 0x0, 0x0)\n"
              "DuvalinkIDE::Document(0x2080009, NULL, NULL, 0)\n"
              "Duvalink::CreateObject(0, ptr)\n",
              sim.journal());
    debug2->Release();
    ide->Release();
}

// The interfaces share one reference count, and asking any of them for IID_Duvalink must lead back
// to the root's own pointer.
TEST(SimControlTest, EveryInterfaceOfTheTableIsGivenAndKeepsTheObject)
{
    const IID *ids[] = {&IID_Duvalink, &IID_DuvalinkIDE, &IID_DuvalinkDebug, &IID_DuvalinkProfiler2,
                        &IID_DuvalinkProject, &IID_DuvalinkDebug2, &IID_DuvalinkIDE2, &IID_DuvalinkIDE3,
                        &IID_DuvalinkCoverage, &IID_DuvalinkTest, &IID_DuvalinkHIL, &IID_DuvalinkUMI,
                        &IID_DuvalinkAnalyzer, &solvane::IID_DuvalinkEclipse};
    SimControl sim;
    SimRoot root(sim);
    for (const IID *id : ids) {
        IUnknown *object = root.query<IUnknown>(*id);
        ASSERT_NE(nullptr, object);
        void *again = nullptr;
        EXPECT_EQ(S_OK, object->QueryInterface(IID_Duvalink, &again));
        EXPECT_EQ(static_cast<void *>(root.get()), again);
        // The root holds one reference, the query adds a second, QueryInterface a third and AddRef
        // makes four. The releases below bring it back to one, so the same numbers hold for the
        // next interface.
        EXPECT_EQ(4u, object->AddRef());
        EXPECT_EQ(3u, object->Release());
        root->Release();
        object->Release();
    }
    void *none = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_NOINTERFACE, root->QueryInterface(IID_IBuffer, &none));
    EXPECT_EQ(nullptr, none);
}
