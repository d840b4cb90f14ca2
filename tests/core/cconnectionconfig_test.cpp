/*
 * Checks two plain value types: the settings for finding or starting an IDE, and the description
 * of a found instance. The settings are filled by chained setters and read back through getters
 * and toString(), which prints only part of them.
 */
#include <gtest/gtest.h>

#include "core/cconnectionconfig.h"
#include "core/corvaneinstanceinfo.h"

using velm::CConnectionConfig;

TEST(CConnectionConfig, DefaultPrintsEmptyTextsZerosAndIpcDiscoveryOn)
{
    CConnectionConfig config;
    EXPECT_EQ("{workspace: '', udpDiscoveryPort: 0, instanceId: '', cmdLineParams: '', waitTime: 0, "
              "UseIPCDiscovery: 1, visibility: 0}",
              config.toString());
    // The process id and the TCP port do not appear in the printed text, so their defaults are
    // checked through the getters.
    EXPECT_EQ(0u, config.getProcessId());
    EXPECT_EQ(0u, config.getTCPPort());
}

// Each setter hands back the object it changed, so one chain fills config itself. The options
// print as decimal numbers: 0x60 appears as 96 and 0x300 as 768.
TEST(CConnectionConfig, ChainedSettersFillEveryFieldAndPrintTheSearchOnes)
{
    CConnectionConfig config;
    config.workspace("C:\\ws\\app.xjrf")
        .udpDiscoveryPort(5313)
        .instanceId("id7")
        .cmdLineParams("/hidden /x")
        .waitTime(Duvalink::lfWait10s)
        .useIPCDiscovery(false)
        .visibility(Duvalink::lfShowHidden)
        .processId(4242)
        .processTCPPort(5555);
    EXPECT_EQ("C:\\ws\\app.xjrf", config.getWorkspace());
    EXPECT_EQ(5313u, config.getUdpDiscoveryPort());
    EXPECT_EQ("id7", config.getInstanceId());
    EXPECT_EQ("/hidden /x", config.getCmdLineParams());
    EXPECT_EQ(0x60u, config.getWaitTime());
    EXPECT_FALSE(config.isUseIPCDiscovery());
    EXPECT_EQ(0x300u, config.getVisibility());
    EXPECT_EQ(4242u, config.getProcessId());
    EXPECT_EQ(5555, config.getTCPPort());
    EXPECT_EQ("{workspace: 'C:\\ws\\app.xjrf', udpDiscoveryPort: 5313, instanceId: 'id7', "
              "cmdLineParams: '/hidden /x', waitTime: 96, UseIPCDiscovery: 0, visibility: 768}",
              config.toString());
}

// Changing the copy, its text as well as its number, must not reach the original.
TEST(CConnectionConfig, CopiesAreIndependentValues)
{
    CConnectionConfig first;
    first.workspace("a").processId(1);
    CConnectionConfig second = first;
    second.workspace("b").processId(2);
    EXPECT_EQ("a", first.getWorkspace());
    EXPECT_EQ(1u, first.getProcessId());
    EXPECT_EQ("b", second.getWorkspace());
}

TEST(CorvaneInstanceInfo, HoldsWhatTheLibraryReported)
{
    velm::CorvaneInstanceInfo empty;
    EXPECT_EQ("", empty.getWorkspace());
    EXPECT_EQ("", empty.getInstanceId());
    EXPECT_EQ(0, empty.getTcpPort());

    velm::VectorCorvaneInstanceInfo instances;
    instances.emplace_back("D:\\w.xjrf", "i1", 5313);
    EXPECT_EQ("D:\\w.xjrf", instances[0].getWorkspace());
    EXPECT_EQ("i1", instances[0].getInstanceId());
    EXPECT_EQ(5313, instances[0].getTcpPort());
}
