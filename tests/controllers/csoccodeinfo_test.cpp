// Loading the instruction lists of partitions through the data controller,
// and the life of the code information, its iterators and instructions when
// the loader lets go of the global-symbols objects: after release, after a
// reload, after a failing reload and after the loader's end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controllers/cdatacontroller2.h"
#include "controllers/cinstructioniter.h"
#include "controllers/csoccodeinfo.h"
#include "core/iexception.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

class CSOCCodeInfoTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture and load() come first, as the controller is built on
        // m_connection. The journal is cleared last, so calls() leaves out the setup and a test
        // can expect exactly one GetGlobals request.
        TargetFixture::SetUp();
        load();
        m_dataCtrl = std::make_shared<CDataController2>(m_connection);
        m_sim.clearJournal();
    }

    // main's address and size in MAUs.
    std::pair<ADDRESS_64, DWORD> mainRange()
    {
        BYTE area = 0;
        ADDRESS_64 address = 0;
        DWORD size = 0;
        SType type = {0, 0};
        // EXPECT_EQ does not stop the helper: when the lookup fails, the test is marked as failed
        // and the caller goes on with whatever address and size hold.
        EXPECT_EQ(S_OK, m_connection->getClient()->getDuvalinkDebug()->GetAddress(0, "main", &area, &address,
                                                                                 &size, &type));
        return {address, size};
    }

    CInstructionIter mainIter(CPartitionCodeInfoSPtr codeInfo)
    {
        const auto range = mainRange();
        return CInstructionIter(std::move(codeInfo), range.first, range.second);
    }

    CDataController2SPtr m_dataCtrl;
};

TEST_F(CSOCCodeInfoTest, theEmptyNameLoadsTheDefaultPartition)
{
    CSOCCodeInfo soc;
    CPartitionCodeInfoSPtr codeInfo = soc.loadCodeInfo(m_dataCtrl, "");
    const std::vector<std::string> requests = calls("DuvalinkEclipse::GetGlobals");
    ASSERT_EQ(1u, requests.size());
    // A find result of 0 means that the request starts with this text. The first argument tells
    // the two ways of loading apart: 0x100080 here, 0x80 for a partition given by name.
    EXPECT_EQ(0u, requests[0].find("0x100080, 0, ")) << requests[0];
    EXPECT_EQ(codeInfo, soc.getCodeInfo(""));

    CInstructionIter iter = mainIter(codeInfo);
    std::vector<std::string> texts;
    bool callsSquare = false;
    while (iter.hasNext()) {
        const CInstruction instruction = iter.next();
        texts.push_back(instruction.getOpCode());
        // isCall is tested before getJumpTarget, so only calls are asked for a target, and after
        // the first match neither is asked again.
        callsSquare = callsSquare || (instruction.isCall() && instruction.getJumpTarget() == addressOf("square"));
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(0u, texts.front().find("enter "));
    EXPECT_EQ("ret", texts.back());
    EXPECT_TRUE(callsSquare);
}

TEST_F(CSOCCodeInfoTest, aNamedPartitionIsAskedForByItsIndex)
{
    CSOCCodeInfo soc;
    CPartitionCodeInfoSPtr codeInfo = soc.loadCodeInfo(m_dataCtrl, PROGRAM_NAME);
    const std::vector<std::string> requests = calls("DuvalinkEclipse::GetGlobals");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0u, requests[0].find("0x80, 0, ")) << requests[0];
    EXPECT_EQ(codeInfo, soc.getCodeInfo(PROGRAM_NAME));
    EXPECT_EQ(0, codeInfo->getIndexForAddress(codeInfo->getInstructionAtIndex(0).getAddress()));
}

TEST_F(CSOCCodeInfoTest, unknownPartitionsAndNamesNotLoadedAreRefused)
{
    CSOCCodeInfo soc;
    try {
        soc.loadCodeInfo(m_dataCtrl, "PROG.C");
        FAIL() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Unknown partition!", e.getDescription());
        EXPECT_EQ("PROG.C", dataItem(e, "partition"));
    }
    // The name is refused before a request goes out: the journal has no GetGlobals call, and there
    // is no object to give back.
    EXPECT_TRUE(calls("DuvalinkEclipse::GetGlobals").empty());
    EXPECT_EQ(0, m_sim.liveEclipseRoots());
    try {
        soc.getCodeInfo("");
        FAIL() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Code info for the given partition is not loaded!", e.getDescription());
        EXPECT_EQ("", dataItem(e, "partitionName"));
    }
}

// What happens to the loader after code information was taken from it.
struct LifeCase {
    const char *what;
    // soc is a reference to the pointer, so the destruction step can set the caller's pointer to
    // null.
    std::function<void(CSOCCodeInfo *&soc, CDataController2SPtr &dataCtrl, SimControl &sim)> step;
    // True where the loader must still hand out the object from before the step, as after a
    // failing reload. With false, the test does not check this point.
    bool earlierStaysLoaded;
};

TEST_F(CSOCCodeInfoTest, codeInfoIteratorsAndInstructionsOutliveTheLoadersClaim)
{
    const LifeCase cases[] = {
        {"release", [](CSOCCodeInfo *&soc, CDataController2SPtr &, SimControl &) { soc->release(); }, false},
        {"reload",
         [](CSOCCodeInfo *&soc, CDataController2SPtr &dataCtrl, SimControl &) { soc->loadCodeInfo(dataCtrl, ""); },
         false},
        {"failing reload",
         [](CSOCCodeInfo *&soc, CDataController2SPtr &dataCtrl, SimControl &sim) {
             sim.failNext("DuvalinkEclipse::GetGlobals", E_FAIL);
             EXPECT_ANY_THROW(soc->loadCodeInfo(dataCtrl, ""));
         },
         true},
        {"destruction",
         [](CSOCCodeInfo *&soc, CDataController2SPtr &, SimControl &) {
             delete soc;
             // Null makes the check below skip the loader and turns the final delete into a no-op.
             soc = nullptr;
         },
         false},
    };
    const ADDRESS_64 main = mainRange().first;
    for (const LifeCase &c : cases) {
        SCOPED_TRACE(c.what);
        CSOCCodeInfo *soc = new CSOCCodeInfo();
        {
            // The block ends the life of codeInfo, iter and first before the loader is deleted, so
            // no holder is left when the count must be 0.
            CPartitionCodeInfoSPtr codeInfo = soc->loadCodeInfo(m_dataCtrl, "");
            CInstructionIter iter = mainIter(codeInfo);
            const CInstruction first = iter.next();
            const std::string firstText = first.getOpCode();

            c.step(soc, m_dataCtrl, m_sim);

            if (soc != nullptr && c.earlierStaysLoaded) {
                EXPECT_EQ(codeInfo, soc->getCodeInfo(""));
            }
            EXPECT_EQ(main, first.getAddress());
            EXPECT_EQ(firstText, first.getOpCode());
            EXPECT_EQ(firstText, codeInfo->getInstructionAtAddress(main).getOpCode());
            EXPECT_TRUE(iter.hasNext());
            // The instruction at main is 8 bytes long and was already taken as first, so the next
            // one is at main + 8. branch then takes the iterator back to main, which shows that it
            // can still move both ways after the step.
            EXPECT_EQ(main + 8, iter.next().getAddress());
            iter.branch(static_cast<int64_t>(main));
            EXPECT_EQ(firstText, iter.peek().getOpCode());
            EXPECT_LE(1, m_sim.liveEclipseRoots());
        }
        delete soc;
        // Each object was given back, and only once.
        EXPECT_EQ(0, m_sim.liveEclipseRoots());
    }
}

TEST_F(CSOCCodeInfoTest, releaseGivesBackOnlyWhatNoCodeInfoHolds)
{
    CSOCCodeInfo soc;
    soc.loadCodeInfo(m_dataCtrl, "");
    EXPECT_EQ(1, m_sim.liveEclipseRoots());
    soc.release();
    EXPECT_EQ(0, m_sim.liveEclipseRoots());
    EXPECT_THROW(soc.getCodeInfo(""), IllegalArgumentException);

    // A released loader can load again. This time kept shares the claim, so release leaves the
    // count at 1 and kept.reset() brings it to 0. The first load's result was dropped at once, so
    // there release alone was enough.
    CPartitionCodeInfoSPtr kept = soc.loadCodeInfo(m_dataCtrl, "");
    soc.release();
    EXPECT_EQ(1, m_sim.liveEclipseRoots());
    kept.reset();
    EXPECT_EQ(0, m_sim.liveEclipseRoots());
}

}  // namespace
}  // namespace test
}  // namespace velm
