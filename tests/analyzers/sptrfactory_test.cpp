// The shared-pointer factory: a new manager owned by its shared pointer and
// able to hand out more, plain pointers read out of shared ones, and null
// for empty pointers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analyzers/ccoveragedata2.h"
#include "analyzers/cprofilerdata2.h"
#include "analyzers/sptrfactory.h"
#include "core/connectionmgr.h"
#include "../support/simcontrol.h"

using namespace velm;
using namespace velm::test;

namespace {

// Checks who owns the objects behind the factory's pointers, for a connection manager and for the
// coverage and profiler readers, by comparing addresses and use counts. The manager test runs
// against a simulator instance, while the readers are loaded from fixture files such as those this
// function locates.
std::string coverageFixture(const std::string &name)
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/analyzers/coverage/" + name;
}

TEST(SPtrFactoryTest, ANewManagerIsOwnedByItsPointerAndHandsOutSharedPointersToItself)
{
    TempFolder folder;
    SimControl sim;
    ScopedEnv path("DUVALINK_PATH", sim.folder());
    ScopedEnv noPid("DUVALINK_SHAREDMEM_PID");
    ScopedEnv noPort("DUVALINK_TCP_PORT");
    const SimControl::InstanceIds ide = sim.createInstance((folder.path() + "/ws.xjrf").c_str());

    SPtrFactory factory;
    ConnectionMgrSPtr manager = factory.newConnectionMgr();
    ASSERT_TRUE(manager != nullptr);
    EXPECT_EQ(1, manager.use_count());
    EXPECT_EQ(sim.dllPath(), manager->getLibraryPath());

    ConnectionMgr *plain = factory.getConnectionMgr(manager);
    EXPECT_EQ(manager.get(), plain);
    // Still 1: reading out the plain pointer takes no share in the ownership.
    EXPECT_EQ(1, manager.use_count());
    ConnectionMgrSPtr again = plain->shared_from_this();
    EXPECT_EQ(manager, again);
    EXPECT_EQ(2, manager.use_count());

    // The plain pointer lives as long as any shared pointer does.
    manager.reset();
    // "again" is now the sole owner, and connecting through the plain pointer shows that the
    // object is still alive.
    plain->connect(ide.processId);
    EXPECT_TRUE(plain->isConnected());
    plain->disconnect();
    // A weak pointer does not keep the manager alive, so its expiry after the last reset proves
    // that nobody else held a share.
    std::weak_ptr<ConnectionMgr> watch = again;
    again.reset();
    EXPECT_TRUE(watch.expired());

    // Both temporaries live until the comparison is done, so the second manager cannot reuse the
    // first one's address.
    EXPECT_NE(factory.newConnectionMgr(), factory.newConnectionMgr());
}

TEST(SPtrFactoryTest, EmptyPointersGiveNull)
{
    SPtrFactory factory;
    ConnectionMgrSPtr manager;
    CCoverageData2SPtr coverage;
    CProfilerData2SPtr profiler;
    EXPECT_EQ(nullptr, factory.getConnectionMgr(manager));
    // These two are static and need no factory object, unlike getConnectionMgr above, which is
    // called on one.
    EXPECT_EQ(nullptr, SPtrFactory::cCoverageData2(coverage));
    EXPECT_EQ(nullptr, SPtrFactory::cProfilerData2(profiler));
}

TEST(SPtrFactoryTest, AReadersPlainPointerIsTheObjectItsPointerHolds)
{
    CCoverageData2SPtr coverage = CCoverageData2::createInstance(coverageFixture("tree.xml"), true);
    CCoverageData2 *plain = SPtrFactory::cCoverageData2(coverage);
    EXPECT_EQ(coverage.get(), plain);
    EXPECT_EQ(coverage, plain->shared_from_this());
    // The pointer from shared_from_this was a temporary and is gone again, so the count is back to
    // 1.
    EXPECT_EQ(1, coverage.use_count());

    CProfilerData2SPtr profiler =
        CProfilerData2::createInstance(std::string(VELM_SOURCE_DIR) + "/tests/fixtures/analyzers/profiler/vocabulary.xml");
    CProfilerData2 *plainProfiler = SPtrFactory::cProfilerData2(profiler);
    EXPECT_EQ(profiler.get(), plainProfiler);
    EXPECT_TRUE(plainProfiler->hasArea(CProfilerArea2::EFunctions, "main"));
    EXPECT_EQ(profiler, plainProfiler->shared_from_this());
}

}  // namespace
