// One trace sample: its text form new and full, its presence flags, AUX
// channels and the bus index checked against the values it carries.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analyzers/ctracedata.h"
#include "analyzers/ctracetimeevent.h"
#include "core/iexception.h"
#include "tracebinfixture.h"
#include "../support/scratchfolder.h"

using namespace velm;
using namespace velm::test;

namespace ctracetimeevent_test {

// Checks trace samples made in three ways: default constructed, filled through setAuxData, and
// read from small binary exports the tests write themselves. In an export the presence flags come
// first and decide which values follow, so the bytes written must match the flags. What comes back
// is compared through the getters, the text form and copies of the sample. The format has to be
// set to match the written header, or its absence, before the data is opened.
typedef CTraceBinExportFormat F;

// A sample with every item, read from a generated binary export.
CTraceTimeEvent fullSample(const testsupport::CScratchFolder &folder)
{
    CTraceBytes bytes;
    // The flags 0x3FF set all ten presence bits, so every item follows: index 12, subindex 3, time
    // 100, source 31, address, memory area and data. The address needs 33 bits, and only its low
    // 32, 0x80000010, come back.
    bytes.u16(0x3FF).u64(12).u16(3).u64(100).u8(0x1F).u64(0x180000010ULL).u16(0xAB).u32(0xC0FFEE);
    bytes.u8(1).u8(2).u8(3).u8(4);
    // The 16 is a width in bits, so two on-chip bytes follow; the sample returns each as its own
    // DWORD.
    bytes.u8(1).u8(16).u8(0xA).u8(0xB);
    // Two AUX channels, each a width, a channel byte and a value. Width 1 takes one byte, giving
    // XDI3 = 1; width 32 takes a float, giving XAO12 = 2.5, where the low four bits of 0xCC are
    // the 12.
    bytes.u8(2).u8(1).u8(0x03).u8(1).u8(32).u8(0xCC).f32(2.5f);
    testsupport::writeFile(folder.file("full.bin"), bytes.str());
    CTraceBinExportFormatSPtr format = std::make_shared<CTraceBinExportFormat>();
    // The bytes start directly with a sample, so the reader must not expect a header.
    format->setHeader(false);
    return CTraceData::createInstance(folder.file("full.bin"), format)->getTimelineIterator().next();
}

TEST(TraceTimeEvent, ANewRecord)
{
    // Without values the numbers print as 0, the other items as a slash, and the on-chip and AUX
    // sections are left out.
    const CTraceTimeEvent sample;
    EXPECT_EQ("CTraceTimeEvent:\n  sampleIdx.subsampleIdx: 0.0\n  time: 0\n  traceSourceId: 0\n"
              "  address[0]: /\n  memArea[0]: /\n  data[0]: /\n  busStatus[0]: /\n  dasm: /\n  function: /\n"
              "  label: /\n  srcLine: /\n  busActivity: /",
              sample.toString());
    for (int bit = 1; bit <= 0x200; bit <<= 1)
        EXPECT_FALSE(sample.isTraceItem(static_cast<F::EPresenceFlags>(bit))) << bit;
    // The vectors start with content because a getter for an absent item has to empty its output,
    // not leave old values in it.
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
    // The second value replaces the first, and a 0 still counts as a value, so XDI3 stays listed.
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

TEST(TraceTimeEvent, AUXNamesOfAnyLengthKeepTheirOrder)
{
    // Names up to 16 characters are kept in place, longer ones apart; the
    // channels still come in the order of their names.
    const std::string sixteen = "XAO1234567890123";
    const std::string seventeen = "XAO12345678901234";
    // The length is passed because a plain C string would end at the zero byte and give just X.
    const std::string withZero("X\0", 2);
    struct SCase {
        const char *name;
        std::vector<std::pair<std::string, float>> values;
        StrVector channels;
        const char *auxText;
    };
    // Names compare byte by byte, unsigned: 0xE4 sorts after z, though as a signed char it would
    // be negative. A prefix comes before the longer name, so 16 characters precede 17, and both
    // precede XAO2 because they have 1 where it has 2.
    const SCase cases[] = {
        {"short names set out of order", {{"XDI3", 1}, {"XAI0", 2}, {"XAO12", 3}}, {"XAI0", "XAO12", "XDI3"},
         "XAI0: 2    XAO12: 3    XDI3: 1"},
        {"a name set again keeps one place", {{"XDI3", 1}, {"XAI0", 2}, {"XDI3", 4}}, {"XAI0", "XDI3"},
         "XAI0: 2    XDI3: 4"},
        {"16 and 17 characters", {{seventeen, 5}, {"XAO2", 6}, {sixteen, 7}, {"XAO1", 8}},
         {"XAO1", sixteen, seventeen, "XAO2"}, "XAO1: 8    XAO1234567890123: 7    XAO12345678901234: 5    XAO2: 6"},
        {"a long name set again", {{seventeen, 5}, {seventeen, 9}}, {seventeen}, "XAO12345678901234: 9"},
        {"a prefix sorts first", {{"XAO12", 1}, {"XAO1", 2}, {"XA", 3}}, {"XA", "XAO1", "XAO12"},
         "XA: 3    XAO1: 2    XAO12: 1"},
        {"a name ending in a zero byte", {{withZero, 1}, {"X", 2}}, {"X", withZero}, nullptr},
        {"bytes above 127 sort last", {{"X\xE4", 1}, {"Xz", 2}}, {"Xz", "X\xE4"}, nullptr},
        {"more channels than kept in place", {{"XD5", 5}, {"XD4", 4}, {"XD3", 3}, {"XD2", 2}, {"XD1", 1}, {"XD0", 0}},
         {"XD0", "XD1", "XD2", "XD3", "XD4", "XD5"}, "XD0: 0    XD1: 1    XD2: 2    XD3: 3    XD4: 4    XD5: 5"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTraceTimeEvent sample;
        for (const auto &value : c.values)
            sample.setAuxData(value.first, value.second);
        // A copy holds the same.
        const CTraceTimeEvent copy = sample;
        // The cast gives both pointers one type, which the braced list needs for its element type
        // to be deduced.
        for (const CTraceTimeEvent *each : {static_cast<const CTraceTimeEvent *>(&sample), &copy}) {
            StrVector channels;
            each->getAuxChannels(channels);
            EXPECT_EQ(c.channels, channels);
            // The map keeps the last value of a name set twice, such as 4 for XDI3 in the second
            // case.
            std::map<std::string, float> expected;
            for (const auto &value : c.values)
                expected[value.first] = value.second;
            for (const auto &value : expected)
                EXPECT_EQ(value.second, each->getAuxData(value.first)) << value.first;
            if (c.auxText != nullptr) {
                const std::string text = each->toString();
                EXPECT_EQ(std::string("\n  auxData:\n        ") + c.auxText, text.substr(text.find("\n  auxData:")));
            }
        }
        // These unset names resemble the long ones: one differs from the 17 characters only in its
        // last, the other is their first 15. A lookup comparing only part of a name would wrongly
        // find a value.
        EXPECT_THROW(sample.getAuxData("XAO1234567890123x"), IllegalArgumentException);
        EXPECT_THROW(sample.getAuxData("XAO123456789012"), IllegalArgumentException);
    }
}

// A sample is copied whole, also where it holds more than it keeps in
// place, and over a sample that held more or less.
TEST(TraceTimeEvent, CopiesOfSamplesOfEverySize)
{
    testsupport::CScratchFolder folder;
    CTraceBytes bytes;
    bytes.header2(5, 0x157, 4, 5);
    const auto bigSample = [&bytes](unsigned seed) {
        bytes.u16(0x5F).u64(seed);
        for (unsigned bus = 0; bus < 5; ++bus)
            bytes.u64(seed + bus);
        for (unsigned bus = 0; bus < 5; ++bus)
            bytes.u16(seed + 10 + bus);
        for (unsigned bus = 0; bus < 5; ++bus)
            bytes.u32(seed + 20 + bus);
        for (unsigned i = 0; i < 25; ++i)
            bytes.u8((seed + i) & 0xFF);
        // 80 bits are the ten bytes that follow, starting at three times the seed: 3 for seed 1,
        // and 150, shown as 96, for seed 50.
        bytes.u8(2).u8(80);
        for (unsigned i = 0; i < 10; ++i)
            bytes.u8((seed * 3 + i) & 0xFF);
        bytes.u8(0);
    };
    bigSample(1);
    // Flag bit 0 alone means data, so this sample is five data words and nothing else.
    bytes.u16(0x01).u32(0xAA).u32(0xBB).u32(0xCC).u32(0xDD).u32(0xEE);
    bigSample(50);
    testsupport::writeFile(folder.file("sizes.bin"), bytes.str());
    CTraceBinExportFormatSPtr format = std::make_shared<CTraceBinExportFormat>();
    format->setHeader(true).setHeaderVersion(F::EHeaderVer2);
    CTraceTimelineIterator samples = CTraceData::createInstance(folder.file("sizes.bin"), format)->getTimelineIterator();
    // Time and memory areas are in decimal, the rest in hex: with seed 1 the first area is 1 + 10
    // = 11 and the first data word 1 + 20 = 21, shown as 15.
    const std::string big1 = "#5f t=1 a=1,2,3,4,5 m=11,12,13,14,15 d=15,16,17,18,19 "
                             "bs=1.2.3.4.5.6.7.8.9.a.b.c.d.e.f.10.11.12.13.14.15.16.17.18.19. ocd=";
    const std::string ocd1 = "3.4.5.6.7.8.9.a.b.c.";
    const std::string big50 = "#5f t=50 a=32,33,34,35,36 m=60,61,62,63,64 d=46,47,48,49,4a "
                              "bs=32.33.34.35.36.37.38.39.3a.3b.3c.3d.3e.3f.40.41.42.43.44.45.46.47.48.49.4a. ocd=";
    const std::string ocd50 = "96.97.98.99.9a.9b.9c.9d.9e.9f.";
    const std::string expected[] = {big1 + ocd1, "#1 d=aa,bb,cc,dd,ee", big50 + ocd50};
    // Assigned big, small, then big again, so the small sample must not keep leftovers of the one
    // before it.
    CTraceTimeEvent held;
    std::vector<CTraceTimeEvent> kept;
    for (const std::string &line : expected) {
        ASSERT_TRUE(samples.hasNext());
        held = samples.next();
        kept.push_back(held);
        EXPECT_EQ(line, sampleLine(held));
    }
    EXPECT_FALSE(samples.hasNext());
    // Checked again after held was overwritten and the vector grew; a copy sharing storage with
    // held would now show a later sample.
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(expected[i], sampleLine(kept[i])) << i;
}

// The full sample has one value per item, so 0 is its only valid index; the new one has none, so
// even 0 is refused.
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
