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

const char WS_A[] = "C:\\ws\\a.xjrf";

struct Operation {
    const char *m_pszName;
    DWORD m_dwRequired;
    std::function<HRESULT(CDuvalinkClient &)> m_call;
};

const Operation OPERATIONS[] = {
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
    {"DuvalinkDebug::ReadMemory", 0x11000,
     [](CDuvalinkClient &client) {
         BYTE data[4] = {};
         BYTE access[4] = {};
         return client.getDuvalinkDebug()->ReadMemory(0, 0, 0x100, 4, data, 1, access);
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

std::string hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%X", static_cast<unsigned>(value));
    return text;
}

class ForwarderTest : public ::testing::Test {
protected:
    // Attaches a client to a new instance of a server of that version.
    void attach(CDuvalinkClient &client, DWORD serverVersion)
    {
        m_sim.setServerVersion(serverVersion);
        ASSERT_TRUE(client.connectMRU(0, WS_A, nullptr, nullptr, m_sim.folder().c_str()));
        m_sim.clearJournal();
    }

    ScopedEnv m_noPath{"DUVALINK_PATH"};
    SimControl m_sim;
};

}  // namespace

TEST_F(ForwarderTest, EachOperationReachesOnlyAServerRecentEnough)
{
    const DWORD versions[] = {0x10FFF, 0x11000, 0x11100, 0x11101, 0x11102, 0x7F011100};
    for (DWORD version : versions) {
        for (const Operation &operation : OPERATIONS) {
            SCOPED_TRACE(std::string(operation.m_pszName) + " on server " + hex(version));
            SimControl sim;
            sim.setServerVersion(version);
            CDuvalinkClientEclipse client;
            ASSERT_TRUE(client.connectMRU(0, WS_A, nullptr, nullptr, sim.folder().c_str()));
            sim.clearJournal();
            // A reached operation answers the planned code, which nothing else gives.
            sim.failNext(operation.m_pszName, DUVALINK_E_TIMEOUT);

            const bool isRecentEnough = (version & 0xFFFFFF) >= operation.m_dwRequired;
            const HRESULT result = operation.m_call(client);
            int code = -1;
            const std::string error = client.getLastError(&code);
            const bool isInJournal = sim.journal().find(std::string(operation.m_pszName) + "(") != std::string::npos;
            if (isRecentEnough) {
                EXPECT_EQ(DUVALINK_E_TIMEOUT, result);
                EXPECT_TRUE(isInJournal);
                EXPECT_EQ(0, code);
            } else {
                EXPECT_EQ(E_NOTIMPL, result);
                EXPECT_FALSE(isInJournal);
                EXPECT_EQ(14, code);
                EXPECT_EQ("E:14 Function not implemented in velmora.connect server version " +
                              hex(version & 0xFFFFFF) + ". Required version: " + hex(operation.m_dwRequired) + "\n",
                          error);
            }
        }
    }
}

TEST_F(ForwarderTest, ComServiceSlotsPassStraightThrough)
{
    CDuvalinkClientEclipse client;
    attach(client, 0x10000);
    Duvalink *root = client.getDuvalink();
    void *ide = nullptr;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_DuvalinkIDE3, &ide));
    EXPECT_EQ(static_cast<void *>(client.getDuvalinkIDE3()), ide);
    static_cast<DuvalinkIDE3 *>(ide)->Release();
    const DWORD count = client.getDuvalinkDebug2()->AddRef();
    EXPECT_EQ(count - 1, client.getDuvalinkDebug2()->Release());
    int code = -1;
    client.getLastError(&code);
    EXPECT_EQ(0, code);
}

TEST_F(ForwarderTest, WhileAttachedRootAndDebugPointersLeadToTheForwarders)
{
    CDuvalinkClientEclipse client;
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
    EXPECT_EQ(static_cast<DuvalinkDebug *>(client.getDuvalinkDebug2()), client.getDuvalinkDebug());
    EXPECT_NE(realDebug, client.getDuvalinkDebug());

    client.detach(0, false);
    EXPECT_EQ(realRoot, client.getDuvalink());
    EXPECT_EQ(static_cast<DuvalinkDebug *>(realDebug2), client.getDuvalinkDebug());
    EXPECT_NE(realDebug2, client.getDuvalinkDebug2());
}

TEST_F(ForwarderTest, AfterALostConnectionTheDebug2PointerAnswersNotImplemented)
{
    CDuvalinkClientEclipse client;
    attach(client, 0x11102);
    m_sim.loseConnection();
    ASSERT_FALSE(client.isConnected(true));
    ASSERT_NE(nullptr, client.getDuvalinkDebug2());
    client.setError(0, "");
    m_sim.clearJournal();

    for (const Operation &operation : OPERATIONS) {
        if (std::string(operation.m_pszName).find("DuvalinkDebug2::") != 0) {
            continue;
        }
        SCOPED_TRACE(operation.m_pszName);
        EXPECT_EQ(E_NOTIMPL, operation.m_call(client));
    }
    BYTE data[4] = {};
    EXPECT_EQ(E_NOTIMPL, client.getDuvalinkDebug2()->ReadMemory(0, 0, 0x100, 4, data, 1, nullptr));
    EXPECT_EQ("", m_sim.journal());
    int code = -1;
    client.getLastError(&code);
    EXPECT_EQ(0, code);

    // The debug pointer went back to the library, which answers itself.
    EXPECT_EQ(DUVALINK_E_NOT_CONNECTED, client.getDuvalinkDebug()->ReadMemory(0, 0, 0x100, 4, data, 1, nullptr));
    EXPECT_EQ("DuvalinkDebug::ReadMemory(0x0, 0, 0x100, 4, ptr, 1, NULL)\n", m_sim.journal());
}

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
    char message[8] = "";
    EXPECT_EQ(DUVALINK_S_MSG_WARN, client.getDuvalink()->GetLastMessage(0, message, sizeof(message)));
    EXPECT_STREQ("Breakpo", message);

    char workspace[4100] = "";
    EXPECT_EQ(S_OK, client.getDuvalinkDebug2()->Core(2, 0, workspace, sizeof(workspace)));
    EXPECT_STREQ(WS_A, workspace);
    EXPECT_EQ("Duvalink::GetLastMessage(0, ptr, 8)\nDuvalinkDebug2::Core(2, 0, ptr, 4100)\n", m_sim.journal());
}
