// One trace sample: its text form new and full, its presence flags, AUX
// channels and the bus index checked against the values it carries.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analyzers/ctracedata.h"
#include "analyzers/ctracetimeevent.h"
#include "core/iexception.h"
#include "tracebinfixture.h"
#include "../support/scratchfolder.h"

using namespace velm;
using namespace velm::test;

namespace ctracetimeevent_test {

typedef CTraceBinExportFormat F;

// A sample with every item, read from a generated binary export.
CTraceTimeEvent fullSample(const testsupport::CScratchFolder &folder)
{
    CTraceBytes bytes;
    bytes.u16(0x3FF).u64(12).u16(3).u64(100).u8(0x1F).u64(0x180000010ULL).u16(0xAB).u32(0xC0FFEE);
    bytes.u8(1).u8(2).u8(3).u8(4);
    bytes.u8(1).u8(16).u8(0xA).u8(0xB);
    bytes.u8(2).u8(1).u8(0x03).u8(1).u8(32).u8(0xCC).f32(2.5f);
    testsupport::writeFile(folder.file("full.bin"), bytes.str());
    CTraceBinExportFormatSPtr format = std::make_shared<CTraceBinExportFormat>();
    format->setHeader(false);
    return CTraceData::createInstance(folder.file("full.bin"), format)->getTimelineIterator().next();
}

TEST(TraceTimeEvent, ANewRecord)
{
    const CTraceTimeEvent sample;
    EXPECT_EQ("CTraceTimeEvent:\n  sampleIdx.subsampleIdx: 0.0\n  time: 0\n  traceSourceId: 0\n"
              "  address[0]: /\n  memArea[0]: /\n  data[0]: /\n  busStatus[0]: /\n  dasm: /\n  function: /\n"
              "  label: /\n  srcLine: /\n  busActivity: /",
              sample.toString());
    for (int bit = 1; bit <= 0x200; bit <<= 1)
        EXPECT_FALSE(sample.isTraceItem(static_cast<F::EPresenceFlags>(bit))) << bit;
    ByteVector busStatus(3, 7);
    sample.getBusStatus(busStatus);
    EXPECT_TRUE(busStatus.empty());
    DWordVector onChipData(2, 9);
    sample.getOnChipData(onChipData);
    EXPECT_TRUE(onChipData.empty());
    StrVector channels{"left over"};
    sample.getAuxChannels(channels);
    EXPECT_TRUE(channels.empty());
}

TEST(TraceTimeEvent, AFullRecord)
{
    testsupport::CScratchFolder folder;
    const CTraceTimeEvent sample = fullSample(folder);
    EXPECT_EQ("CTraceTimeEvent:\n  sampleIdx.subsampleIdx: 12.3\n  time: 100\n  traceSourceId: 31\n"
              "  address[0]: 80000010\n  memArea[0]: ab\n  data[0]: c0ffee\n  busStatus[0]: 1\n  dasm: /\n"
              "  function: /\n  label: /\n  srcLine: /\n  busActivity: /\n  onChipData:\n    a b \n"
              "  auxData:\n        XAO12: 2.5    XDI3: 1",
              sample.toString());
    for (int bit = 1; bit <= 0x200; bit <<= 1)
        EXPECT_TRUE(sample.isTraceItem(static_cast<F::EPresenceFlags>(bit))) << bit;
    ByteVector busStatus;
    sample.getBusStatus(busStatus);
    EXPECT_EQ(ByteVector({1, 2, 3, 4}), busStatus);
    DWordVector onChipData;
    sample.getOnChipData(onChipData);
    EXPECT_EQ(DWordVector({0xA, 0xB}), onChipData);
}

TEST(TraceTimeEvent, AUXValues)
{
    CTraceTimeEvent sample;
    sample.setAuxData("XDI3", 1.0f);
    sample.setAuxData("XAI0", 2.5f);
    sample.setAuxData("XDI3", 0.0f);
    EXPECT_TRUE(sample.isTraceItem(F::EAUXItem));
    EXPECT_FALSE(sample.isTraceItem(F::EDataItem));
    StrVector channels{"left over"};
    sample.getAuxChannels(channels);
    EXPECT_EQ(StrVector({"XAI0", "XDI3"}), channels);
    EXPECT_EQ(2.5f, sample.getAuxData("XAI0"));
    EXPECT_EQ(0.0f, sample.getAuxData("XDI3"));
    try {
        sample.getAuxData("XAO1");
        ADD_FAILURE() << "nothing thrown";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("There is no AUX value for the requested channel!", e.getDescription());
        EXPECT_EQ("channelName=XAO1", dataItems(e));
        EXPECT_STREQ("velm::CTraceTimeEvent::getAuxData", e.getMethod());
    }
}

TEST(TraceTimeEvent, ABusIndexBeyondTheValuesIsRefused)
{
    testsupport::CScratchFolder folder;
    const CTraceTimeEvent full = fullSample(folder);
    const CTraceTimeEvent empty;
    EXPECT_EQ(0x80000010u, full.getAddress(0));
    EXPECT_EQ(0xABu, full.getMemArea(0));
    EXPECT_EQ(0xC0FFEEu, full.getData(0));
    struct SCase {
        const char *name;
        std::function<void()> call;
        const char *items;
    };
    const SCase cases[] = {
        {"address of bus 1", [&] { full.getAddress(1); }, "busIndex=1 numOfValues=1"},
        {"address of bus -1", [&] { full.getAddress(-1); }, "busIndex=-1 numOfValues=1"},
        {"memory area of bus 1", [&] { full.getMemArea(1); }, "busIndex=1 numOfValues=1"},
        {"data of bus 1", [&] { full.getData(1); }, "busIndex=1 numOfValues=1"},
        {"address of a new record", [&] { empty.getAddress(0); }, "busIndex=0 numOfValues=0"},
        {"memory area of a new record", [&] { empty.getMemArea(0); }, "busIndex=0 numOfValues=0"},
        {"data of a new record", [&] { empty.getData(0); }, "busIndex=0 numOfValues=0"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const IndexOutOfBoundsException &e) {
            EXPECT_EQ("Bus index out of range for this trace sample!", e.getDescription());
            EXPECT_EQ(c.items, dataItems(e));
        }
    }
}

} // namespace ctracetimeevent_test
