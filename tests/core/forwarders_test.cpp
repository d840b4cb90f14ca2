// The forwarders that stand in for the root and debug interfaces while the
// client is attached: server-version gating, and what the debug-2 pointer
// does after a lost connection and after unloading.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "../support/simcontrol.h"
#include "core/cduvalinkclienteclipse.h"

using velm::test::ScopedEnv;
using velm::test::SimControl;

namespace {

// One path serves as the workspace asked for in connectMRU, the one given to createInstance, and
// the text the Core query must hand back in the last test.
const char WS_A[] = "C:\\ws\\a.xjrf";

// One row of the gate table. The tests run m_call against a client and judge the answer from the
// name and the version alone, so a new gated operation needs a row here and no new test code.
struct Operation {
    // Has to match the journal's spelling exactly: it is the key given to failNext and, with "("
    // added, the text searched for in the journal. The prefix "DuvalinkDebug2::" also selects the
    // rows for the lost-connection test.
    const char *m_pszName;
    // Lowest server version that gets the call, compared with the low 24 bits of the server's
    // version.
    DWORD m_dwRequired;
    // Fetches the interface pointer from the client at call time, so the same row works on
    // whatever the getter returns in that state, forwarder or not.
    std::function<HRESULT(CDuvalinkClient &)> m_call;
};

// Every gated operation; pointers the operation would fill are null, as the
// gate or a planned failure answers before anything is filled.
const Operation OPERATIONS[] = {
    {"Duvalink::Attach", 0x11000,
     [](CDuvalinkClient &client) {
         SConnectParams params = SConnectParams();
         return client.getDuvalink()->Attach("localhost", 5800, &params);
     }},
    {"Duvalink::Detach", 0x11000, [](CDuvalinkClient &client) { return client.getDuvalink()->Detach(0); }},
    {"Duvalink::GetLastMessage", 0x11000,
     [](CDuvalinkClient &client) {
         char buffer[64] = "";
         return client.getDuvalink()->GetLastMessage(0, buffer, sizeof(buffer));
     }},
    {"Duvalink::Launch", 0x11000,
     [](CDuvalinkClient &client) {
         SLaunchParams params = SLaunchParams();
         return client.getDuvalink()->Launch(Duvalink::lfStartExisting, &params);
     }},
    {"Duvalink::CreateObject", 0x11101,
     [](CDuvalinkClient &client) {
         void *object = nullptr;
         return client.getDuvalink()->CreateObject(0, CLSID_Duvalink, IID_IBuffer, &object);
     }},
    {"DuvalinkDebug::GetInfo", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug()->GetInfo(nullptr); }},
    {"DuvalinkDebug::GetAddress", 0x11000,
     [](CDuvalinkClient &client) {
         return client.getDuvalinkDebug()->GetAddress(0, "main", nullptr, nullptr, nullptr, nullptr);
     }},
    {"DuvalinkDebug::GetSymbol", 0x11000,
     [](CDuvalinkClient &client) {
         char buffer[16] = "";
         return client.getDuvalinkDebug()->GetSymbol(0, 0, 0x100, buffer, sizeof(buffer));
     }},
    {"DuvalinkDebug::GetSourceAddress", 0x11000,
     [](CDuvalinkClient &client) {
         return client.getDuvalinkDebug()->GetSourceAddress(0, "a.c", 3, nullptr, nullptr);
     }},
    {"DuvalinkDebug::GetAddressSource", 0x11000,
     [](CDuvalinkClient &client) {
         char file[16] = "";
         return client.getDuvalinkDebug()->GetAddressSource(0, 0x100, file, sizeof(file), nullptr);
     }},
    {"DuvalinkDebug::ReadMemory", 0x11000,
     [](CDuvalinkClient &client) {
         BYTE data[4] = {};
         BYTE access[4] = {};
         return client.getDuvalinkDebug()->ReadMemory(0, 0, 0x100, 4, data, 1, access);
     }},
    {"DuvalinkDebug::WriteMemory", 0x11000,
     [](CDuvalinkClient &client) {
         const BYTE data[4] = {1, 2, 3, 4};
         return client.getDuvalinkDebug()->WriteMemory(0, 0, 0x100, 4, data, 1, nullptr);
     }},
    {"DuvalinkDebug::ReadRegister", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug()->ReadRegister(0, "R0", nullptr, nullptr); }},
    {"DuvalinkDebug::WriteRegister", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug()->WriteRegister(0, "R0", nullptr, nullptr); }},
    {"DuvalinkDebug::ReadValue", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug()->ReadValue(0, 0, 0x100, nullptr, nullptr); }},
    {"DuvalinkDebug::WriteValue", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug()->WriteValue(0, 0, 0x100, nullptr, nullptr); }},
    {"DuvalinkDebug::Evaluate", 0x11000,
     [](CDuvalinkClient &client) {
         char result[16] = "";
         return client.getDuvalinkDebug()->Evaluate(0, "x", result, sizeof(result), nullptr, nullptr);
     }},
    {"DuvalinkDebug::Modify", 0x11000,
     [](CDuvalinkClient &client) {
         char text[16] = "1";
         return client.getDuvalinkDebug()->Modify(0, "x", text, sizeof(text), nullptr, nullptr);
     }},
    {"DuvalinkDebug::GetStatus", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug()->GetStatus(0, nullptr); }},
    {"DuvalinkDebug::SetBreakpoint", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug()->SetBreakpoint(0, 0, 0x100, nullptr, 0); }},
    {"DuvalinkDebug::RunControl", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug()->RunControl(0, 0, 0); }},
    {"DuvalinkDebug2::GetInfo2", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug2()->GetInfo2(0, nullptr); }},
    {"DuvalinkDebug2::BatchAccess", 0x11000,
     [](CDuvalinkClient &client) {
         return client.getDuvalinkDebug2()->BatchAccess(0, nullptr, nullptr, nullptr);
     }},
    {"DuvalinkDebug2::WriteRunWaitRead", 0x11000,
     [](CDuvalinkClient &client) { return client.getDuvalinkDebug2()->WriteRunWaitRead(1, 2, 3, 4); }},
    {"DuvalinkDebug2::Download", 0x11000,
     [](CDuvalinkClient &client) {
         char file[16] = "a.elf";
         return client.getDuvalinkDebug2()->Download(0, file, sizeof(file), nullptr, nullptr, 0);
     }},
    {"DuvalinkDebug2::SetBreakpointCond", 0x11000,
     [](CDuvalinkClient &client) {
         return client.getDuvalinkDebug2()->SetBreakpointCond(0, 0, 0x100, nullptr, 0, 1, "x > 1");
     }},
    {"DuvalinkDebug2::Core", 0x11000,
     [](CDuvalinkClient &client) {
         char buffer[4100] = "";
         return client.getDuvalinkDebug2()->Core(2, 0, buffer, sizeof(buffer));
     }},
    {"DuvalinkDebug2::CodeCacheOp", 0x11101,
     [](CDuvalinkClient &client) {
         return client.getDuvalinkDebug2()->CodeCacheOp(0x400, nullptr, 0, 0, "a.elf", nullptr);
     }},
    {"DuvalinkDebug2::StackUsage", 0x11102,
     [](CDuvalinkClient &client) {
         SStackUsage usage = SStackUsage();
         return client.getDuvalinkDebug2()->StackUsage(5, &usage);
     }},
};

// Upper-case digits without prefix or padding, as the gate's error text prints versions: 0x11101
// gives "11101". A 32-bit value needs at most 8 digits and the terminator, which fits the 16
// bytes.
std::string hex(DWORD value)
{
    char text[16];
    // The cast gives %X the unsigned int it expects, whichever integer type DWORD is.
    std::snprintf(text, sizeof(text), "%X", static_cast<unsigned>(value));
    return text;
}

// Gives each test its own simulator and the helper that attaches a client to it. The client itself
// stays local to the test, so it is destroyed before the simulator and the environment guard.
class ForwarderTest : public ::testing::Test {
protected:
    // Attaches a client to a new instance of a server of that version.
    void attach(CDuvalinkClient &client, DWORD serverVersion)
    {
        // Set ahead of connectMRU, so that the client meets a server that already has this
        // version.
        m_sim.setServerVersion(serverVersion);
        ASSERT_TRUE(client.connectMRU(0, WS_A, nullptr, nullptr, m_sim.folder().c_str()));
        // Drops what attaching recorded, so that a test can compare the whole journal with the
        // calls it made itself.
        m_sim.clearJournal();
    }

    // Declared before m_sim, so it is constructed first and destroyed last and covers the
    // simulator's whole life.
    ScopedEnv m_noPath{"DUVALINK_PATH"};
    SimControl m_sim;
};

// Runs the full table against each version and expects one of two outcomes. A call that passes the
// gate returns the server's planned code, shows in the journal and leaves the client's error at 0.
// A refused call returns E_NOTIMPL, leaves no journal entry and sets error 14.
TEST_F(ForwarderTest, EachOperationReachesOnlyAServerRecentEnough)
{
    // Each gate, a version below and at it; the top byte is not part of it.
    const DWORD versions[] = {0x10FFF, 0x11000, 0x11100, 0x11101, 0x11102, 0x7F011100};
    // 0x10FFF is refused by all rows. 0x7F011100 counts as 0x11100, so it passes the 0x11000 rows
    // but not CreateObject or CodeCacheOp at 0x11101, nor StackUsage at 0x11102; unmasked, it
    // would pass them all.
    for (DWORD version : versions) {
        SimControl sim;
        sim.setServerVersion(version);
        CDuvalinkClientEclipse client;
        ASSERT_TRUE(client.connectMRU(0, WS_A, nullptr, nullptr, sim.folder().c_str()));
        for (const Operation &operation : OPERATIONS) {
            SCOPED_TRACE(std::string(operation.m_pszName) + " on server " + hex(version));
            // Journal and client error are both reset for each operation, so that neither an
            // earlier entry nor an earlier refusal can decide this one's result.
            sim.clearJournal();
            client.setError(0, "");
            const bool isRecentEnough = (version & 0xFFFFFF) >= operation.m_dwRequired;
            // A reached operation answers the planned code, which nothing else
            // gives; so the client stays attached through Attach and Detach.
            if (isRecentEnough) {
                sim.failNext(operation.m_pszName, DUVALINK_E_TIMEOUT);
            }

            const HRESULT result = operation.m_call(client);
            // -1 is neither of the codes expected below, so a getLastError that leaves the
            // variable alone fails in both branches.
            int code = -1;
            const std::string error = client.getLastError(&code);
            // The "(" ends the name, so that GetInfo is not found in GetInfo2, nor SetBreakpoint
            // in SetBreakpointCond.
            const bool isInJournal = sim.journal().find(std::string(operation.m_pszName) + "(") != std::string::npos;
            if (isRecentEnough) {
                EXPECT_EQ(DUVALINK_E_TIMEOUT, result);
                EXPECT_TRUE(isInJournal);
                // The server's failure goes back as the result and is not recorded as an error of
                // the client; the gate is what sets one.
                EXPECT_EQ(0, code);
            } else {
                EXPECT_EQ(E_NOTIMPL, result);
                EXPECT_FALSE(isInJournal);
                EXPECT_EQ(14, code);
                // The version appears without its top byte: CreateObject on 0x7F011100 reports
                // server version 11100 and required version 11101.
                EXPECT_EQ("E:14 Function not implemented in velmora.connect server version " +
                              hex(version & 0xFFFFFF) + ". Required version: " + hex(operation.m_dwRequired) + "\n",
                          error);
            }
        }
    }
}

// Server version 0x10000 lies below each gate in the table, so a gated slot would return E_NOTIMPL
// and leave error 14. The three COM slots have to work regardless, and the error has to stay 0.
TEST_F(ForwarderTest, ComServiceSlotsPassStraightThrough)
{
    CDuvalinkClientEclipse client;
    attach(client, 0x10000);
    Duvalink *root = client.getDuvalink();
    void *ide = nullptr;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_DuvalinkIDE3, &ide));
    EXPECT_EQ(static_cast<void *>(client.getDuvalinkIDE3()), ide);
    // Gives back the reference that a successful QueryInterface adds.
    static_cast<DuvalinkIDE3 *>(ide)->Release();
    // AddRef returns the raised count and Release the lowered one, so the two must differ by one,
    // for example 3 and then 2. A forwarder answering with a fixed number would fail.
    const DWORD count = client.getDuvalinkDebug2()->AddRef();
    EXPECT_EQ(count - 1, client.getDuvalinkDebug2()->Release());
    int code = -1;
    client.getLastError(&code);
    EXPECT_EQ(0, code);
}

TEST_F(ForwarderTest, WhileAttachedRootAndDebugPointersLeadToTheForwarders)
{
    CDuvalinkClientEclipse client;
    // Loading without attaching exposes the library's own pointers. They have to be fetched now,
    // as the getters return other ones once the client is attached.
    ASSERT_TRUE(client.load(m_sim.folder().c_str()));
    Duvalink *realRoot = client.getDuvalink();
    DuvalinkDebug *realDebug = client.getDuvalinkDebug();
    DuvalinkDebug2 *realDebug2 = client.getDuvalinkDebug2();
    const SimControl::InstanceIds ide = m_sim.createInstance(WS_A);
    SLaunchParams target = SLaunchParams();
    target.m_dwProcessId = ide.processId;
    ASSERT_TRUE(client.attach(&target, nullptr, nullptr));

    EXPECT_NE(realRoot, client.getDuvalink());
    EXPECT_NE(realDebug2, client.getDuvalinkDebug2());
    // While attached, the debug getter returns the debug-2 forwarder seen as its base interface,
    // so one object serves both. The cast makes the two pointer types comparable.
    EXPECT_EQ(static_cast<DuvalinkDebug *>(client.getDuvalinkDebug2()), client.getDuvalinkDebug());
    EXPECT_NE(realDebug, client.getDuvalinkDebug());

    // With false the library stays loaded, so the root and debug getters lead to its real objects
    // again. The debug-2 getter does not go back: it still differs from the real pointer.
    client.detach(0, false);
    EXPECT_EQ(realRoot, client.getDuvalink());
    EXPECT_EQ(static_cast<DuvalinkDebug *>(realDebug2), client.getDuvalinkDebug());
    EXPECT_NE(realDebug2, client.getDuvalinkDebug2());
}

TEST_F(ForwarderTest, AfterALostConnectionTheDebug2PointerAnswersNotImplemented)
{
    CDuvalinkClientEclipse client;
    // 0x11102 satisfies the highest gate in the table, so an E_NOTIMPL below can't come from the
    // version check.
    attach(client, 0x11102);
    m_sim.loseConnection();
    ASSERT_FALSE(client.isConnected(true));
    // The loop calls through this pointer, so a null has to stop the test here. Null is the state
    // after an unload, not after a lost connection.
    ASSERT_NE(nullptr, client.getDuvalinkDebug2());
    client.setError(0, "");
    m_sim.clearJournal();

    for (const Operation &operation : OPERATIONS) {
        // find returns 0 just for names that start with the prefix; a later match or npos is not 0
        // and skips the row.
        if (std::string(operation.m_pszName).find("DuvalinkDebug2::") != 0) {
            continue;
        }
        SCOPED_TRACE(operation.m_pszName);
        EXPECT_EQ(E_NOTIMPL, operation.m_call(client));
    }
    BYTE data[4] = {};
    // ReadMemory belongs to the plain debug interface, yet through the debug-2 pointer it is
    // refused as well. The empty journal and the error of 0 then show that these refusals reach no
    // library and, unlike the version gate, record nothing.
    EXPECT_EQ(E_NOTIMPL, client.getDuvalinkDebug2()->ReadMemory(0, 0, 0x100, 4, data, 1, nullptr));
    EXPECT_EQ("", m_sim.journal());
    int code = -1;
    client.getLastError(&code);
    EXPECT_EQ(0, code);

    // The debug pointer went back to the library, which answers itself.
    EXPECT_EQ(DUVALINK_E_NOT_CONNECTED, client.getDuvalinkDebug()->ReadMemory(0, 0, 0x100, 4, data, 1, nullptr));
    // Comparing the whole journal proves that this was the one call to arrive since it was
    // cleared. A non-null pointer is logged as ptr, so the text doesn't depend on addresses.
    EXPECT_EQ("DuvalinkDebug::ReadMemory(0x0, 0, 0x100, 4, ptr, 1, NULL)\n", m_sim.journal());
}

// The counterpart of the plain detach: with true as the second argument all three getters return
// null, the debug-2 one included.
TEST_F(ForwarderTest, AfterDetachingWithUnloadTheDebug2PointerIsNull)
{
    CDuvalinkClientEclipse client;
    attach(client, 0x11102);
    client.detach(0, true);
    EXPECT_EQ(nullptr, client.getDuvalinkDebug2());
    EXPECT_EQ(nullptr, client.getDuvalinkDebug());
    EXPECT_EQ(nullptr, client.getDuvalink());
}

TEST_F(ForwarderTest, ForwardedCallsCarryTheirArgumentsAndResultsUnchanged)
{
    CDuvalinkClientEclipse client;
    attach(client, 0x11102);
    m_sim.setLastMessage(DUVALINK_S_MSG_WARN, "Breakpoint moved");
    // Eight bytes hold seven characters and the terminator, so "Breakpoint moved" must come back
    // as "Breakpo". This shows that the caller's buffer size arrives unchanged.
    char message[8] = "";
    // The warning code must come through as it is and not be reduced to S_OK.
    EXPECT_EQ(DUVALINK_S_MSG_WARN, client.getDuvalink()->GetLastMessage(0, message, sizeof(message)));
    EXPECT_STREQ("Breakpo", message);

    char workspace[4100] = "";
    EXPECT_EQ(S_OK, client.getDuvalinkDebug2()->Core(2, 0, workspace, sizeof(workspace)));
    EXPECT_STREQ(WS_A, workspace);
    // The sizes logged are those of the two buffers, 8 and 4100, and the entries stand in call
    // order.
    EXPECT_EQ("Duvalink::GetLastMessage(0, ptr, 8)\nDuvalinkDebug2::Core(2, 0, ptr, 4100)\n", m_sim.journal());
}

}  // namespace
