// A partition's code information: the index of an address in the IDE's
// instruction list, the instructions at an index or address, and the claim
// on the global-symbols object that keeps the list alive.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controllers/cpartitioncodeinfo.h"
#include "core/iexception.h"
#include "fakeinstructions.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

// Instructions of different sizes: 0x100 (4), 0x104 (2), 0x106 (8), 0x10e (8).
const std::vector<InstructionSpec> MIXED = {
    {0x100, 4, 0, 0, 0, "a"}, {0x104, 2, 0, 0, 0, "b"}, {0x106, 8, 0, 0, 0, "c"}, {0x10e, 8, 0, 0, 0, "d"}};

class CPartitionCodeInfoTest : public ::testing::Test {
protected:
    CPartitionCodeInfoSPtr codeInfo(const std::vector<InstructionSpec> &specs)
    {
        // The fake receives the address of m_releases, and the shared globals own it from here on.
        // The code information holds those globals, so the counter shows when the last claim on
        // them ends.
        return std::make_shared<CPartitionCodeInfo>(shareGlobals(new FakeGlobals(specs, &m_releases)));
    }

    // Starts at 0 for each test, because googletest makes a new fixture object per test, and
    // outlives the locals of the test body.
    int m_releases = 0;
};

TEST_F(CPartitionCodeInfoTest, indexForAddressFindsTheInstructionAtOrFirstAfterTheAddress)
{
    // The rule is a lower bound: the first index whose start is not below the address. So 0x105,
    // inside the instruction at 0x104, gives 2, the index of 0x106. From 0x110 to the end at 0x116
    // no start qualifies, and the count, 4, comes back.
    struct Case {
        uint64_t address;
        int index;
    } cases[] = {
        {0x100, 0},  // the first instruction
        {0x101, 1},  // inside the first: the next one
        {0x104, 1},  {0x105, 2}, {0x106, 2}, {0x10d, 3},
        {0x10e, 3},  // the last instruction
        {0x110, 4},  // inside the last: the count
        {0x116, 4},  // the last one's end: the count
    };
    CPartitionCodeInfoSPtr info = codeInfo(MIXED);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.index, info->getIndexForAddress(c.address));
    }
}

TEST_F(CPartitionCodeInfoTest, indexForAddressAgreesWithALinearSearchOverALongList)
{
    std::vector<InstructionSpec> specs;
    ADDRESS_64 address = 0x4000;
    for (int i = 0; i < 1000; ++i) {
        // Sizes run 2, 4, 6 in turn, so the starts are 0x4000, 0x4002, 0x4006, 0x400c and so on,
        // and no single size leads from address to index. After 1000 entries, address is the end
        // of the code, 0x4f9e.
        const BYTE size = static_cast<BYTE>(2 + 2 * (i % 3));
        specs.push_back({address, size, 0, 0, 0, ""});
        address += size;
    }
    CPartitionCodeInfoSPtr info = codeInfo(specs);
    size_t expected = 0;
    for (uint64_t probe = specs.front().address; probe <= address; ++probe) {
        // The probes only rise, so expected never has to go back. The bound is tested first
        // because expected reaches 1000 once the probe passes the last start, and specs[1000] must
        // not be read.
        while (expected < specs.size() && specs[expected].address < probe) {
            ++expected;
        }
        ASSERT_EQ(static_cast<int>(expected), info->getIndexForAddress(probe)) << probe;
    }
}

TEST_F(CPartitionCodeInfoTest, addressesOutsideTheCodeAndAnEmptyListRaiseIOException)
{
    // The start and end items are the decimal start addresses of the first and last instruction:
    // 0x100 is 256, 0x10e is 270. The end item is not the upper limit, as 0x116 is still accepted
    // and 0x117 is the first address refused. 0x100000000 needs 33 bits; cut to 32, it would show
    // up as 0 in the address item.
    struct Case {
        std::vector<InstructionSpec> specs;
        uint64_t address;
        const char *message;
        const char *start;
        const char *end;
    } cases[] = {
        {MIXED, 0xff, "Address is out of range!", "256", "270"},
        {MIXED, 0x117, "Address is out of range!", "256", "270"},
        {MIXED, 0x100000000ull, "Address is out of range!", "256", "270"},
        {{}, 0x100, "There are no instructions loaded!", "<none>", "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        CPartitionCodeInfoSPtr info = codeInfo(c.specs);
        try {
            info->getIndexForAddress(c.address);
            ADD_FAILURE() << "no exception";
        } catch (const IOException &e) {
            EXPECT_EQ(c.message, e.getDescription());
            EXPECT_EQ(c.start, dataItem(e, "start"));
            EXPECT_EQ(c.end, dataItem(e, "end"));
            if (std::string(c.start) != "<none>") {
                EXPECT_EQ(std::to_string(c.address), dataItem(e, "address"));
            }
        }
    }
}

TEST_F(CPartitionCodeInfoTest, instructionsAtIndexAndAddress)
{
    CPartitionCodeInfoSPtr info = codeInfo(MIXED);
    EXPECT_EQ(4, info->getInstructionCount());
    EXPECT_EQ(0, codeInfo({})->getInstructionCount());
    EXPECT_EQ("c", info->getInstructionAtIndex(2).getOpCode());
    EXPECT_EQ(0x10eu, info->getInstructionAtIndex(3).getAddress());
    EXPECT_EQ("b", info->getInstructionAtAddress(0x104).getOpCode());
    EXPECT_EQ("c", info->getInstructionAtAddress(0x105).getOpCode());
}

TEST_F(CPartitionCodeInfoTest, noInstructionBeyondTheListRaisesIndexOutOfBounds)
{
    // An index equal to the count is refused here, although getIndexForAddress returns it: 0x110
    // becomes index 4 and then fails just as index 4 does. The low 32 bits of 1ll << 40 are zero,
    // so an index narrowed to int before the check would pass as 0.
    struct Case {
        const char *what;
        int64_t index;
        uint64_t address;  // 0: by index
    } cases[] = {{"index -1", -1, 0}, {"index count", 4, 0}, {"far index", 1ll << 40, 0},
                 {"address inside the last", 0, 0x110}, {"the last one's end", 0, 0x116}};
    CPartitionCodeInfoSPtr info = codeInfo(MIXED);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.address != 0) {
                info->getInstructionAtAddress(c.address);
            } else {
                info->getInstructionAtIndex(c.index);
            }
            ADD_FAILURE() << "no exception";
        } catch (const IndexOutOfBoundsException &e) {
            EXPECT_EQ("Instruction index is out of range!", e.getDescription());
            EXPECT_EQ("4", dataItem(e, "count"));
        }
    }
}

TEST_F(CPartitionCodeInfoTest, sourceQueriesAreNotImplemented)
{
    CPartitionCodeInfoSPtr info = codeInfo(MIXED);
    StrVector names;
    struct Case {
        const char *method;
        // The lambdas hold info and names by reference, which works because both outlive the loop.
        std::function<void()> call;
    } cases[] = {
        {"velm::CPartitionCodeInfo::getFunction", [&] { info->getFunction(0x100); }},
        {"velm::CPartitionCodeInfo::getFile", [&] { info->getFile(0x100); }},
        {"velm::CPartitionCodeInfo::getLine", [&] { info->getLine(0x100); }},
        {"velm::CPartitionCodeInfo::getSrcCode", [&] { info->getSrcCode(0x100); }},
        {"velm::CPartitionCodeInfo::getCalledFunctions", [&] { info->getCalledFunctions("main", 1, names); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const FeatureNotImplementedException &e) {
            EXPECT_EQ("TODO", e.getDescription());
            // The std::string makes this a comparison of text; two char pointers would be compared
            // by address.
            EXPECT_EQ(std::string(c.method), e.getMethod());
        }
    }
}

TEST_F(CPartitionCodeInfoTest, instructionsKeepTheGlobalsAliveAfterTheCodeInfoIsGone)
{
    CPartitionCodeInfoSPtr info = codeInfo(MIXED);
    {
        const CInstruction last = info->getInstructionAtIndex(3);
        // After this, last alone keeps the list, and copy then joins it. The counter must stay 0
        // until both leave the block and then be exactly 1, so two instructions must not lead to
        // two releases.
        info.reset();
        const CInstruction copy = last;
        EXPECT_EQ(0, m_releases);
        EXPECT_EQ("d", copy.getOpCode());
        EXPECT_EQ(0x10eu, last.getAddress());
    }
    EXPECT_EQ(1, m_releases);
}

}  // namespace
}  // namespace test
}  // namespace velm
