// The binary time line of a profiler export: 16-byte records turned into
// time events against the mapped areas, read from generated files.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

// Two levels of reading are checked here: CProfilerBinaryParser alone, then CProfilerData2 with
// its iterators on top of it. The helpers build records byte by byte, and mappedData() gives the
// areas that their handles must resolve to. A parser is opened on a file and given a data object;
// each successful parseNext() then leaves one event in that object, to be popped by the caller.
// The later tests let the data object own the reader and check that decoding ahead stays
// invisible: failures, newly added areas and shared iterator positions take effect record by
// record.
typedef CProfilerArea2 A;

// One record before encoding: records() writes the fields in this order as 4, 4 and 8 bytes, 16 in
// all. The handle may carry event bits on top of the area's own handle, and value holds either a
// plain number or the bits of a float.
struct Record {
    uint32_t handle;
    uint32_t value;
    int64_t time;
};

// Takes the lowest byte first by shifting, so the result doesn't depend on the byte order of the
// host. For example 0x20000030 with width 4 gives the bytes 30 00 00 20. The width must not exceed
// 8, since a shift by 64 or more bits is undefined.
std::string littleEndian(uint64_t number, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>(number >> (8 * i));
    return bytes;
}

// Joins the encoded records without header or padding, so cutting the result with substr() at a
// number that 16 does not divide leaves a short record at the end. A negative time goes through
// uint64_t and keeps its two's complement bits: -1 becomes eight bytes of 0xff.
std::string records(const std::vector<Record> &list)
{
    std::string bytes;
    for (const Record &r : list)
        bytes += littleEndian(r.handle, 4) + littleEndian(r.value, 4) + littleEndian(static_cast<uint64_t>(r.time), 8);
    return bytes;
}

// Copies the bits instead of converting the number: 1.0f gives 0x3f800000, which is 1065353216,
// and not 1. memcpy is used because reading a float through a uint32_t pointer would break the
// aliasing rules.
uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The top four bits differ by kind of area, from 0 for functions to 5 for AUX states, in the order
// of these constants. Bits 24 and 25 stay clear here because the tests OR the event bits into
// them: MAIN | 0x03000000 must still be found as area 0x10.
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
    // The object starts without areas, so a handle resolves only if it is added below. Tests that
    // need an unmapped handle, such as 0x20000099, rely on that.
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

// Puts all fields of an event into one string, so that one comparison covers them: type, handle in
// hex, integer value, float value, quoted unit, time and source. std::dec must follow the handle,
// as std::hex would otherwise stay in force for the numbers after it. Floats appear with the
// stream's default of six significant digits.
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
    // The parser refers to the data object only weakly, so the caller's pointer has to live until
    // this returns. A temporary such as mappedData() in the call does, since it lasts to the end
    // of the full expression.
    CProfilerBinaryParser parser;
    if (!parser.open(file))
        return "not opened";
    parser.setData(data);
    // Declared outside the try block so that events delivered before a failure stay in the text;
    // the case with an unmapped handle after a good record expects both.
    std::string text;
    try {
        // Each event is popped before the next step, because a further parseNext() would put its
        // own event in the place of this one.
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
    // The expected texts fix the decoding rules. Event bits 3, 2, 1 and 0 of a function give the
    // types 4, 3, 2 and 5, and its value is dropped. Data areas give type 1 whatever their event
    // bits. Only the exact type "F32" fills the float value and the unit, which is cut to three
    // characters, "mVolt" to "mVo"; other types keep the raw integer and an empty unit. In the
    // failure texts 536871065 is 0x20000099 in decimal.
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

// The file is read in blocks: records on both sides of a block's end, the
// last full record and a short one after it.
TEST(ProfilerBinaryParser, RecordsAcrossBlocks)
{
    // Derived from the parser's own constants, so the cases below stay at the block's end if the
    // block size changes.
    const int recordsPerBlock = static_cast<int>(CProfilerBinaryParser::BLOCK_SIZE / CProfilerBinaryParser::RECORD_SIZE);
    struct SCase {
        const char *name;
        int records;
        // Bytes of an extra record appended after the full ones. It must stay below 16, or that
        // record would be complete and deliver an event that is not expected.
        size_t shortBytes;
    };
    const SCase cases[] = {
        {"one block exactly", recordsPerBlock, 0},
        {"one block and a short record", recordsPerBlock, 9},
        {"two blocks and one record", 2 * recordsPerBlock + 1, 0},
        {"two blocks and some, then a short record", 2 * recordsPerBlock + 3, 15},
    };
    CScratchFolder folder;
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Record> list;
        std::string expected;
        // The time equals the index, so a lost, repeated or misplaced record shows in the text.
        // The function test comes first and wins where both patterns match, as at i = 31, where 31
        // % 7 is 3 and 31 % 5 is 1.
        for (int i = 0; i < c.records; ++i) {
            // Every fifth a float, every seventh a function's entry.
            if (i % 7 == 3) {
                list.push_back({MAIN | 0x03000000, 0, i});
                expected += "4 10 0 0 '' " + std::to_string(i) + " -1; ";
            } else if (i % 5 == 1) {
                list.push_back({VOLTAGE, floatBits(static_cast<float>(i) / 4), i});
                // A stream is needed to match eventText(): for i = 1 it prints 0.25, while
                // std::to_string would give 0.250000.
                std::ostringstream value;
                value << static_cast<float>(i) / 4;
                expected += "1 20000031 0 " + value.str() + " 'mVo' " + std::to_string(i) + " -1; ";
            } else {
                // Three times the index keeps value and time apart, so that swapping the two would
                // be noticed beyond i = 0.
                list.push_back({COUNTER, static_cast<uint32_t>(i * 3), i});
                expected += "1 20000030 " + std::to_string(i * 3) + " 0 '' " + std::to_string(i) + " -1; ";
            }
        }
        const std::string file = folder.file("blocks.BIN");
        writeFile(file, records(list) + records({{COUNTER, 1, 1}}).substr(0, c.shortBytes));
        EXPECT_EQ(expected + "end", readAll(file, mappedData()));
    }
}

// Areas found once are remembered by handle; handles that share a place in
// that memory, an area changed while reading, and another data object each
// give their own values.
TEST(ProfilerBinaryParser, AreasFoundBeforeStayRight)
{
    // This is 0x20000070, which agrees with COUNTER in the low six bits, so the two would fall on
    // the same place in a table indexed by them.
    const areaHandle_t COUNTER_64_ON = COUNTER + 64;
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    // COUNTER comes before and after the handle that may displace it, so its second lookup must
    // not return the other area's type and unit. The sixth record is kept back until the area has
    // changed.
    writeFile(file, records({{VOLTAGE, floatBits(1.5f), 1}, {COUNTER, 7, 2}, {COUNTER_64_ON, floatBits(2.5f), 3},
                             {COUNTER, 8, 4}, {VOLTAGE, floatBits(3.5f), 5}, {COUNTER, floatBits(4.5f), 6}}));
    CProfilerData2SPtr data = mappedData();
    data->addArea(A::EVariables, area(COUNTER_64_ON, "other", "F32", "A"));
    CProfilerBinaryParser parser;
    ASSERT_TRUE(parser.open(file));
    parser.setData(data);
    std::string text;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(parser.parseNext());
        text += eventText(data->popTimeEvent()) + "; ";
    }
    EXPECT_EQ("1 20000031 0 1.5 'mVo' 1 -1; 1 20000030 7 0 '' 2 -1; 1 20000070 0 2.5 'A' 3 -1; "
              "1 20000030 8 0 '' 4 -1; 1 20000031 0 3.5 'mVo' 5 -1; ",
              text);
    // The counter becomes a float in the data object.
    data->addArea(A::EVariables, area(COUNTER, "counter", "F32", "Hz"));
    // The counter was already looked up as U32. The new type has to win over what was remembered,
    // otherwise 4.5f would come out as an integer without a unit.
    ASSERT_TRUE(parser.parseNext());
    EXPECT_EQ("1 20000030 0 4.5 'Hz' 6 -1", eventText(data->popTimeEvent()));

    // Another data object with other areas under the same handles.
    CProfilerData2SPtr other = CProfilerData2::createEmpty(true);
    // The types are swapped against the first object: the voltage is now an integer and the
    // counter a float. An area still remembered from the old object would therefore give a visibly
    // wrong event.
    other->addArea(A::EVariables, area(VOLTAGE, "voltage", "U32", ""));
    other->addArea(A::EVariables, area(COUNTER, "counter", "F32", "kg"));
    ASSERT_TRUE(parser.open(file));
    parser.setData(other);
    ASSERT_TRUE(parser.parseNext());
    // 1.5f has the bits 0x3fc00000, which is 1069547520 when read as U32.
    EXPECT_EQ("1 20000031 1069547520 0 '' 1 -1", eventText(other->popTimeEvent()));
    ASSERT_TRUE(parser.parseNext());
    // The stored integer 7 read as float bits is the denormal 7 * 2^-149, about 9.80909e-45.
    EXPECT_EQ("1 20000030 0 9.80909e-45 'kg' 2 -1", eventText(other->popTimeEvent()));
}

TEST(ProfilerBinaryParser, FilesThatCanNotBeRead)
{
    CScratchFolder folder;
    CProfilerBinaryParser parser;
    EXPECT_FALSE(parser.open(folder.file("missing.BIN")));
    // After a failed open there is nothing to read, so the step returns false; it does not throw,
    // although no data object was set either.
    EXPECT_FALSE(parser.parseNext());

    // Only a regular file is read: a folder holds no records, and a pipe
    // without a writer would block the open.
    const std::string pipe = folder.file("pipe.BIN");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    // On Linux a folder can be opened for reading like a file, so a successful open call alone
    // does not tell the two apart.
    for (const std::string &name : {folder.path(), pipe}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parser.open(name));
        EXPECT_FALSE(parser.parseNext());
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
    // Opening again needs no second setData(): the parser keeps its data object and starts at the
    // first record.
    ASSERT_TRUE(parser.open(file));
    ASSERT_TRUE(parser.parseNext());
    EXPECT_EQ(10, data->popTimeEvent().getTime());
    parser.close();
    EXPECT_FALSE(parser.parseNext());
    // Three events were delivered but only one was popped. Nothing is left because the data object
    // buffers a single event, which each step replaces; a queue would still hold two here.
    EXPECT_FALSE(data->isTimeEventAvailable());
}

TEST(ProfilerBinaryParser, RefersToItsDataObjectWeakly)
{
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    writeFile(file, records({{COUNTER, 1, 10}, {COUNTER, 2, 20}}));

    // The data object's own reader does not keep its owner alive.
    CProfilerData2SPtr data = mappedData();
    // The data object now owns a reader that refers back to it. If that reference were a strong
    // one, the two would keep each other alive and the weak pointer below would not expire.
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
    // One record is still unread at this point, so the next step can't simply report the end of
    // the file; it has to notice the missing object.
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
    // Four stray bytes follow the third record; they are too few for a record and must end the
    // time line without an error.
    writeFile(file, records({{MAIN | 0x03000000, 0, 1}, {VOLTAGE, floatBits(1.5f), 2}, {MAIN, 0, 3}}) + "tail");
    CProfilerData2SPtr data = mappedData();
    ASSERT_TRUE(data->openBinaryTimeline(file));
    CProfilerTimelineIteratorSPtr it = data->getTimelineIterator(CProfilerTimeEvent::EEvWrite, VOLTAGE);
    ASSERT_TRUE(it->hasNext());
    const CProfilerTimeEvent voltage = it->next();
    EXPECT_EQ(1.5, voltage.getFloatValue());
    EXPECT_EQ("mVo", voltage.getUnit());
    // Looking for another voltage write passes over the last function record and consumes it,
    // which is why parseNextTimeEvent() finds nothing afterwards.
    EXPECT_FALSE(it->hasNext());
    EXPECT_FALSE(data->parseNextTimeEvent());
}

// The data object decodes its binary time line a block ahead of its
// iterators; what they see is as if each record were read when reached.

const int RECORDS_PER_READ = static_cast<int>(CProfilerBinaryParser::BLOCK_SIZE / CProfilerBinaryParser::RECORD_SIZE);

// Writes of the counter at the times 0 to count - 1, with the given records
// put in place of some.
std::string countingTimeline(int count, const std::vector<std::pair<int, Record>> &replaced = {})
{
    std::vector<Record> list;
    for (int i = 0; i < count; ++i)
        list.push_back({COUNTER, static_cast<uint32_t>(i), i});
    for (const auto &r : replaced)
        list[r.first] = r.second;
    return records(list);
}

// The times handed out, "!" and the failure's text where one stopped a
// step, until the time line ends.
std::string timesWithFailures(const CProfilerTimelineIteratorSPtr &it)
{
    std::string text;
    for (int failures = 0; failures < 3;) {
        try {
            if (!it->hasNext())
                break;
            text += std::to_string(it->next().getTime()) + " ";
        } catch (const IException &e) {
            text += "! " + e.getDescription() + " ";
            ++failures;
        }
    }
    return text;
}

// The end is exclusive and an empty range gives an empty string, which the case with the failure
// at record 0 needs for its first part.
std::string timeRange(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += std::to_string(i) + " ";
    return text;
}

TEST(ProfilerTimelineBlocks, AFailingRecordFailsWhenReachedAndReadingGoesOn)
{
    const std::string unmapped = "! Area with the specified ID does not exist! Check also area type! ";
    const std::string badClass = "! Invalid are type in handle! ";
    const int count = RECORDS_PER_READ + 40;
    struct SCase {
        int at;
        uint32_t handle;
        // A reference to one of the two texts above, which therefore must be declared before the
        // cases and outlive them.
        const std::string &failure;
    };
    // First, last and inside a block of decoded events, and on both sides
    // of the end of the bytes read at a time.
    const SCase cases[] = {{0, 0x20000099, unmapped},
                           {1, 0x73000000, badClass},
                           {700, 0x20000099, unmapped},
                           {RECORDS_PER_READ - 1, 0xe0000010, badClass},
                           {RECORDS_PER_READ, 0x20000099, unmapped},
                           {count - 1, 0x20000099, unmapped}};
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.at);
        writeFile(file, countingTimeline(count, {{c.at, {c.handle, 1, c.at}}}));
        CProfilerData2SPtr data = mappedData();
        ASSERT_TRUE(data->openBinaryTimeline(file));
        // The bad record may be decoded long before it is reached. Its failure must still appear
        // exactly between its neighbours, once, and cost no other record.
        EXPECT_EQ(timeRange(0, c.at) + c.failure + timeRange(c.at + 1, count),
                  timesWithFailures(data->getTimelineIterator()));
    }
}

TEST(ProfilerTimelineBlocks, AreasAddedWhileReadingCountForRecordsNotReached)
{
    const areaHandle_t LATE = 0x20000077;
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    // Record 300 has a handle without an area when the file is opened. Decoding it ahead must not
    // settle that as a failure, because the area is added before the iterator gets there.
    writeFile(file, countingTimeline(RECORDS_PER_READ + 8, {{300, {LATE, floatBits(2.5f), 300}}}));
    CProfilerData2SPtr data = mappedData();
    ASSERT_TRUE(data->openBinaryTimeline(file));
    CProfilerTimelineIteratorSPtr it = data->getTimelineIterator();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(i, it->next().getTime());
    // This buffers the event with time 10 while the counter is still U32, and so sets the line
    // between old and new decoding: 10 stays an integer, 11 becomes 11 * 2^-149, about
    // 1.54143e-44.
    ASSERT_TRUE(it->hasNext());
    // The counter turns float: the buffered write keeps its value, the later
    // ones are read as floats; the area unknown so far is found.
    data->addArea(A::EVariables, area(COUNTER, "counter", "F32", "Hz"));
    data->addArea(A::EVariables, area(LATE, "late", "F32", "V"));
    EXPECT_EQ("1 20000030 10 0 '' 10 -1", eventText(it->next()));
    EXPECT_EQ("1 20000030 0 1.54143e-44 'Hz' 11 -1", eventText(it->next()));
    const std::string expected = "1 20000030 0 4.18988e-43 'Hz' 299 -1; 1 20000077 0 2.5 'V' 300 -1; ";
    std::string text;
    while (it->hasNext()) {
        const CProfilerTimeEvent event = it->next();
        if (event.getTime() == 299 || event.getTime() == 300)
            text += eventText(event) + "; ";
        // The record with this time is the last in the file, beyond the first read, so the marker
        // proves that reading went on to the end.
        if (event.getTime() == RECORDS_PER_READ + 7)
            text += "last";
    }
    EXPECT_EQ(expected + "last", text);
}

// Iterators share one position: each takes the next event that matches it
// and passes over the rest for all of them.
TEST(ProfilerTimelineBlocks, IteratorsInterleavedAcrossBlocks)
{
    const int count = 2 * RECORDS_PER_READ + 5;
    std::vector<Record> list;
    // Enters stand at the multiples of 3 with two writes after each: 0 is an enter, 1 and 2 are
    // writes, 3 is an enter again.
    for (int i = 0; i < count; ++i)
        list.push_back(i % 3 == 0 ? Record{MAIN | 0x03000000, 0, i} : Record{COUNTER, 1, i});
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    writeFile(file, records(list));
    CProfilerData2SPtr data = mappedData();
    ASSERT_TRUE(data->openBinaryTimeline(file));
    CProfilerTimelineIteratorSPtr writes = data->getTimelineIterator(CProfilerTimeEvent::EEvWrite);
    CProfilerTimelineIteratorSPtr enters = data->getTimelineIterator(CProfilerTimeEvent::EEvEnter);
    // Turns of an enter, then the two writes after it; every fourth turn
    // the writes' hasNext comes first and passes over the next enter.
    std::string expected;
    std::string got;
    int expectedNext = 0;
    while (enters->hasNext()) {
        got += std::to_string(enters->next().getTime()) + " ";
        expected += std::to_string(expectedNext) + " ";
        // The bound matters at the end of the file, where the last enter may have fewer than two
        // writes after it.
        for (int w = 1; w <= 2 && expectedNext + w < count; ++w) {
            ASSERT_TRUE(writes->hasNext());
            got += std::to_string(writes->next().getTime()) + " ";
            expected += std::to_string(expectedNext + w) + " ";
        }
        expectedNext += 3;
        // After the enters 0, 3, 6 and 9 expectedNext is 12. Here writes->hasNext() passes over
        // the enter at 12 and buffers 13, so the turn gives "w13 14 " and the enters go on at 15.
        // The second condition makes sure that both writes exist.
        if (expectedNext / 3 % 4 == 0 && expectedNext + 2 < count) {
            ASSERT_TRUE(writes->hasNext());
            expectedNext += 1;
            got += "w" + std::to_string(writes->next().getTime()) + " ";
            expected += "w" + std::to_string(expectedNext) + " ";
            got += std::to_string(writes->next().getTime()) + " ";
            expected += std::to_string(expectedNext + 1) + " ";
            expectedNext += 2;
        }
    }
    EXPECT_EQ(expected, got);
    EXPECT_FALSE(writes->hasNext());
}

TEST(ProfilerTimelineBlocks, FiltersThatMatchNothingForBlocks)
{
    const int count = 3 * RECORDS_PER_READ + 9;
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    // The two matches lie in the third block and at the very end, so whole blocks without a match
    // must not be taken for the end of the time line. The negative times can't be confused with
    // the counting ones.
    writeFile(file, countingTimeline(count, {{2 * RECORDS_PER_READ + 1, {VOLTAGE, floatBits(1.0f), -5}},
                                             {count - 1, {VOLTAGE, floatBits(2.0f), -6}}}));
    struct SCase {
        CProfilerTimeEvent::EEventType type;
        areaHandle_t handle;
        std::string times;
    };
    // The other two filters fail for different reasons: SIGNAL is mapped but has no records, while
    // COUNTER has records that are all writes and never enters.
    const SCase cases[] = {{CProfilerTimeEvent::EEvWrite, VOLTAGE, "-5 -6 "},
                           {CProfilerTimeEvent::EEvWrite, SIGNAL, ""},
                           {CProfilerTimeEvent::EEvEnter, COUNTER, ""}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.times);
        CProfilerData2SPtr data = mappedData();
        ASSERT_TRUE(data->openBinaryTimeline(file));
        CProfilerTimelineIteratorSPtr it = data->getTimelineIterator(c.type, c.handle);
        std::string times;
        while (it->hasNext())
            times += std::to_string(it->next().getTime()) + " ";
        EXPECT_EQ(c.times, times);
        EXPECT_THROW(it->next(), IllegalStateException);
        // The search consumed every record for all iterators, so even a new one without a filter
        // finds nothing.
        EXPECT_FALSE(data->getTimelineIterator()->hasNext());
    }
}

// Only what hasNext found is buffered: events decoded ahead are not.
TEST(ProfilerTimelineBlocks, TheBufferHoldsWhatHasNextFound)
{
    CScratchFolder folder;
    const std::string file = folder.file("t.BIN");
    writeFile(file, countingTimeline(6));
    CProfilerData2SPtr data = mappedData();
    ASSERT_TRUE(data->openBinaryTimeline(file));
    CProfilerTimelineIteratorSPtr it = data->getTimelineIterator();
    // next() works without hasNext() before it, and takes its event out of the buffer again.
    EXPECT_EQ(0, it->next().getTime());
    EXPECT_FALSE(data->isTimeEventAvailable());
    EXPECT_THROW(data->peekTimeEvent(), IllegalStateException);
    EXPECT_THROW(data->popTimeEvent(), IllegalStateException);
    ASSERT_TRUE(it->hasNext());
    // Peeking leaves the event in place, so the pop after it returns the same one.
    EXPECT_EQ(1, data->peekTimeEvent().getTime());
    EXPECT_EQ(1, data->popTimeEvent().getTime());
    EXPECT_FALSE(data->isTimeEventAvailable());
    // The next step buffers the next record's event.
    EXPECT_TRUE(data->parseNextTimeEvent());
    EXPECT_EQ(2, data->popTimeEvent().getTime());
    // Closed, only the buffered event is left.
    ASSERT_TRUE(it->hasNext());
    // Records 4 and 5 are still unread. Closing drops them even if they were already decoded,
    // while the event 3 that hasNext() buffered can still be taken.
    data->closeParser();
    EXPECT_EQ(3, it->next().getTime());
    EXPECT_FALSE(it->hasNext());
}

} // namespace
} // namespace cprofilerbinaryparser_test
