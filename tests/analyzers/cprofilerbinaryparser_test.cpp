// The binary time line of a profiler export: 16-byte records turned into
// time events against the mapped areas, read from generated files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyzers/cprofilerbinaryparser.h"
#include "analyzers/cprofilerdata2.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace cprofilerbinaryparser_test {
namespace {

typedef CProfilerArea2 A;

struct Record {
    uint32_t handle;
    uint32_t value;
    int64_t time;
};

std::string littleEndian(uint64_t number, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>(number >> (8 * i));
    return bytes;
}

std::string records(const std::vector<Record> &list)
{
    std::string bytes;
    for (const Record &r : list)
        bytes += littleEndian(r.handle, 4) + littleEndian(r.value, 4) + littleEndian(static_cast<uint64_t>(r.time), 8);
    return bytes;
}

uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const areaHandle_t MAIN = 0x00000010;
const areaHandle_t MAIN_LINE = 0x10000020;
const areaHandle_t COUNTER = 0x20000030;
const areaHandle_t VOLTAGE = 0x20000031;   // "F32" in "mVolt"
const areaHandle_t MODE_RUN = 0x30000041;  // a state
const areaHandle_t SIGNAL = 0x40000050;    // AUX, "F32" in "V"
const areaHandle_t SIGNAL_ON = 0x50000060; // AUX state, "f32": not a float

CProfilerArea2 area(areaHandle_t handle, const std::string &name, const std::string &type = "",
                    const std::string &unit = "")
{
    CProfilerArea2 result;
    result.setHandle(handle);
    result.setAreaName(name);
    result.setValueType(type);
    result.setValueUnit(unit);
    return result;
}

// The mapping the records are read against.
CProfilerData2SPtr mappedData()
{
    CProfilerData2SPtr data = CProfilerData2::createEmpty(true);
    data->addArea(A::EFunctions, area(MAIN, "main"));
    data->addArea(A::EFunctionLines, area(MAIN_LINE, ""));
    data->addArea(A::EVariables, area(COUNTER, "counter", "U32", "cnt"));
    data->addArea(A::EVariables, area(VOLTAGE, "voltage", "F32", "mVolt"));
    data->addArea(A::EStateVariables, area(MODE_RUN, "RUN"));
    data->addArea(A::EAUX, area(SIGNAL, "signal", "F32", "V"));
    data->addArea(A::EStateAUX, area(SIGNAL_ON, "ON", "f32", "V"));
    return data;
}

std::string eventText(const CProfilerTimeEvent &e)
{
    std::ostringstream text;
    text << e.getEventType() << " " << std::hex << e.getHandle() << std::dec << " " << e.getValue() << " "
         << e.getFloatValue() << " '" << e.getUnit() << "' " << e.getTime() << " " << e.getEventSource();
    return text.str();
}

// Every event that the file delivers through the parser, then "end", or
// the failure that ended it.
std::string readAll(const std::string &file, const CProfilerData2SPtr &data)
{
    CProfilerBinaryParser parser;
    if (!parser.open(file))
        return "not opened";
    parser.setData(data);
    std::string text;
    try {
        while (parser.parseNext())
            text += eventText(data->popTimeEvent()) + "; ";
        text += "end";
    } catch (const IException &e) {
        text += e.getDescription() + " " + e.getData();
    }
    return text;
}

TEST(ProfilerBinaryParser, GeneratedFiles)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string events;
    };
    const Case cases[] = {
        {"empty file", "", "end"},
        {"one record", records({{COUNTER, 7, 100}}), "1 20000030 7 0 '' 100 -1; end"},
        {"40 bytes: two records and a short one dropped",
         records({{COUNTER, 1, 10}, {COUNTER, 2, 20}, {COUNTER, 3, 30}}).substr(0, 40),
         "1 20000030 1 0 '' 10 -1; 1 20000030 2 0 '' 20 -1; end"},
        {"15 bytes", records({{COUNTER, 1, 10}}).substr(0, 15), "end"},
        {"event bits of a function",
         records({{MAIN | 0x03000000, 5, 1}, {MAIN | 0x02000000, 5, 2}, {MAIN | 0x01000000, 5, 3}, {MAIN, 5, 4}}),
         "4 10 0 0 '' 1 -1; 3 10 0 0 '' 2 -1; 2 10 0 0 '' 3 -1; 5 10 0 0 '' 4 -1; end"},
        {"event bits of a function line", records({{MAIN_LINE | 0x03000000, 0, 5}}), "4 10000020 0 0 '' 5 -1; end"},
        {"event bits of data areas are writes",
         records({{COUNTER | 0x03000000, 9, 6}, {MODE_RUN | 0x01000000, 2, 7}, {SIGNAL_ON | 0x02000000, 1, 8}}),
         "1 20000030 9 0 '' 6 -1; 1 30000041 2 0 '' 7 -1; 1 50000060 1 0 '' 8 -1; end"},
        {"F32 value", records({{VOLTAGE, floatBits(3.5f), 9}}), "1 20000031 0 3.5 'mVo' 9 -1; end"},
        {"F32 value of an AUX signal", records({{SIGNAL, floatBits(-0.25f), 10}}), "1 40000050 0 -0.25 'V' 10 -1; end"},
        {"value type compared exactly", records({{SIGNAL_ON, floatBits(1.0f), 11}}),
         "1 50000060 1065353216 0 '' 11 -1; end"},
        {"full-width numbers",
         records({{COUNTER, 0xffffffffu, -1}, {COUNTER, 0x80000000u, INT64_MAX}, {COUNTER, 0, INT64_MIN}}),
         "1 20000030 4294967295 0 '' -1 -1; 1 20000030 2147483648 0 '' 9223372036854775807 -1; "
         "1 20000030 0 0 '' -9223372036854775808 -1; end"},
        {"unmapped handle after a good record", records({{COUNTER, 1, 1}, {0x20000099, 1, 2}}),
         "1 20000030 1 0 '' 1 -1; Area with the specified ID does not exist! Check also area type!   __data__:\n"
         "    __ID__: 20000099\n    __handle part of ID__: 536871065\n    __value part of ID__: 536871065\n"},
        {"unmapped function is fine", records({{0x03000777, 0, 3}}), "4 777 0 0 '' 3 -1; end"},
        {"invalid class", records({{0x73000000, 0, 3}}),
         "Invalid are type in handle!   __data__:\n    __handle__: 1929379840\n"},
    };
    CScratchFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.file("export.xml.BIN");
        writeFile(file, c.bytes);
        EXPECT_EQ(c.events, readAll(file, mappedData()));
    }
}

TEST(ProfilerBinaryParser, FilesThatCanNotBeRead)
{
    CScratchFolder folder;
    CProfilerBinaryParser parser;
    EXPECT_FALSE(parser.open(folder.file("missing.BIN")));
    EXPECT_FALSE(parser.parseNext());

    // A folder opens but can not be read.
    CProfilerData2SPtr data = mappedData();
    ASSERT_TRUE(parser.open(folder.path()));
    parser.setData(data);
    try {
        parser.parseNext();
        ADD_FAILURE() << "no exception";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't read binary profiler time-line!", e.getDescription());
    }
}

TEST(ProfilerBinaryParser, ReopeningStartsAgainAndClosingEnds)
{
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    writeFile(file, records({{COUNTER, 1, 10}, {COUNTER, 2, 20}}));
    CProfilerData2SPtr data = mappedData();
    CProfilerBinaryParser parser;
    ASSERT_TRUE(parser.open(file));
    parser.setData(data);
    ASSERT_TRUE(parser.parseNext());
    ASSERT_TRUE(parser.parseNext());
    EXPECT_FALSE(parser.parseNext());
    ASSERT_TRUE(parser.open(file));
    ASSERT_TRUE(parser.parseNext());
    EXPECT_EQ(10, data->popTimeEvent().getTime());
    parser.close();
    EXPECT_FALSE(parser.parseNext());
    EXPECT_FALSE(data->isTimeEventAvailable());
}

TEST(ProfilerBinaryParser, RefersToItsDataObjectWeakly)
{
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    writeFile(file, records({{COUNTER, 1, 10}, {COUNTER, 2, 20}}));

    // The data object's own reader does not keep its owner alive.
    CProfilerData2SPtr data = mappedData();
    ASSERT_TRUE(data->openBinaryTimeline(file));
    std::weak_ptr<CProfilerData2> watch = data;
    data.reset();
    EXPECT_TRUE(watch.expired());

    // A reader whose data object is gone refuses to go on.
    data = mappedData();
    CProfilerBinaryParser parser;
    ASSERT_TRUE(parser.open(file));
    parser.setData(data);
    ASSERT_TRUE(parser.parseNext());
    data.reset();
    try {
        parser.parseNext();
        ADD_FAILURE() << "no exception";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("The binary profiler time-line has no data object to fill!", e.getDescription());
    }
}

TEST(ProfilerBinaryParser, TheDataObjectReadsItsTimelineThroughIt)
{
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    writeFile(file, records({{MAIN | 0x03000000, 0, 1}, {VOLTAGE, floatBits(1.5f), 2}, {MAIN, 0, 3}}) + "tail");
    CProfilerData2SPtr data = mappedData();
    ASSERT_TRUE(data->openBinaryTimeline(file));
    CProfilerTimelineIteratorSPtr it = data->getTimelineIterator(CProfilerTimeEvent::EEvWrite, VOLTAGE);
    ASSERT_TRUE(it->hasNext());
    const CProfilerTimeEvent voltage = it->next();
    EXPECT_EQ(1.5, voltage.getFloatValue());
    EXPECT_EQ("mVo", voltage.getUnit());
    EXPECT_FALSE(it->hasNext());
    EXPECT_FALSE(data->parseNextTimeEvent());
}

} // namespace
} // namespace cprofilerbinaryparser_test
