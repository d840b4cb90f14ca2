// The profiler XML reader: the vocabulary, statistic names, contexts, the
// lazy time line (XML and binary), warnings, failures with their paths, and
// the reset of each AREA.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/cprofilerdata2.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace cprofilerdata2_xml_test {
namespace {

typedef CProfilerArea2 A;
typedef CProfilerStatistics2 S;
typedef CProfilerTimeEvent E;

// Starts with the quote that closes the reported name, so a message is built as "Unknown element:
// 'FOO" + CHECK. The two blanks after the exclamation mark belong to the warning text; the
// ParserException messages further down have one blank and are therefore written out whole.
const char *const CHECK = "'!  Check SDK and Corvane versions.";

std::string fixture(const std::string &name)
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/analyzers/profiler/" + name;
}

// A document with one variable 0x20000001 "counter" and one state 0x30000002
// "IDLE" of "mode", and the given sections.
std::string document(const std::string &statistics, const std::string &timeline = "",
                     const std::string &mapping = "")
{
    return "<?xml version=\"1.0\"?>\n<DATA>\n"
           "<MAPPING class=\"Data\">"
           "<AREA type=\"Data\"><HANDLE>0x20000001</HANDLE><NAME>counter</NAME></AREA>"
           "<AREA type=\"State\"><HANDLE>0x30000002</HANDLE><NAME>IDLE</NAME><VALUE>0</VALUE>"
           "<NAME.PARENT>mode</NAME.PARENT></AREA>" +
           mapping + "</MAPPING>\n<STATISTICS class=\"Data\">" + statistics + "</STATISTICS>\n" +
           (timeline.empty() ? std::string() : "<TIMELINE>" + timeline + "</TIMELINE>\n") + "</DATA>\n";
}

class ProfilerXmlReader : public ::testing::Test {
protected:
    // Every call writes the same path, so a later read in one test replaces the XML of the earlier
    // one. A binary time line has to be placed beside it as "export.xml.BIN" before this call,
    // because creating the instance already reads up to the first event.
    CProfilerData2SPtr read(const std::string &text, bool isBinaryTimeline = false)
    {
        const std::string file = m_scratch.file("export.xml");
        writeFile(file, text);
        return CProfilerData2::createInstance(file, isBinaryTimeline);
    }

    // What creating and walking the whole time line throws.
    IException readFailure(const std::string &text)
    {
        // Both steps are inside the try because a fault can surface in either: mapping, statistics
        // and the first event are read during creation, later events only while the iterator is
        // stepped.
        try {
            CProfilerData2SPtr data = read(text);
            CProfilerTimelineIteratorSPtr it = data->getTimelineIterator();
            while (it->hasNext())
                it->next();
        } catch (const IException &e) {
            // Returned by value as the base class, so the concrete exception type is lost here.
            // Tests that care about the type, such as IOException or ParserException, catch it
            // themselves.
            return e;
        }
        // ADD_FAILURE records the failure and carries on, which a function returning a value
        // needs. The placeholder below then also fails the caller's comparison of the description.
        ADD_FAILURE() << "nothing thrown";
        return IOException("none", __FILE__, __LINE__, "");
    }

    // Collects what the iterator still delivers, including the event that the first parse already
    // holds ready. Afterwards the document has been read to its end, so faults and warnings in its
    // tail have come up too.
    std::vector<E> timeline(const CProfilerData2SPtr &data)
    {
        std::vector<E> events;
        CProfilerTimelineIteratorSPtr it = data->getTimelineIterator();
        while (it->hasNext())
            events.push_back(it->next());
        return events;
    }

    // gtest builds a new fixture object for each test, so this folder object is not shared between
    // tests, while all reads within one test share it.
    CScratchFolder m_scratch;
};

TEST_F(ProfilerXmlReader, MappedAreasCarryEveryElementOfTheVocabulary)
{
    CProfilerData2SPtr data = CProfilerData2::createInstance(fixture("vocabulary.xml"));
    struct SCase {
        areaHandle_t handle;
        A::EAreaType type;
        const char *name, *file, *parentName, *unit, *valueType;
        uint32_t value, line, parent;
        bool hasStates;
    };
    // The top hexadecimal digit of a handle goes with the area type: 0 for functions, 1 for lines,
    // 2 for variables, 3 for states, 4 for AUX and 5 for AUX states. Handles may be decimal in the
    // expectations as well: 17 is 0x11, the function right after 0x10.
    const SCase cases[] = {
        {0x10, A::EFunctions, "main", "main.c", "", "", "", 0, 0, 0, false},
        {17, A::EFunctions, "helper", "util.c", "", "", "", 0, 0, 0, false},
        // A line's VALUE is its line number.
        {0x10000020, A::EFunctionLines, "main", "main.c", "main", "", "", 0, 12, 0x10, false},
        {0x20000001, A::EVariables, "counter", "", "", "cnt", "U32", 0, 0, 0, false},
        {0x20000002, A::EVariables, "mode", "", "", "", "", 0, 0, 0, true},
        // An empty HANDLE.STATE leaves the state handle 0.
        {0x30000003, A::EStateVariables, "RUNNING", "", "mode", "", "", 2, 0, 0x20000002, false},
        {0x20000004, A::EVariables, "voltage", "", "", "mV", "F32", 0, 0, 0, false},
        {0x40000001, A::EAUX, "AUX0", "", "", "", "", 0, 0, 0, false},
        {0x50000002, A::EStateAUX, "HIGH", "", "AUX0", "", "", 1, 0, 0x40000001, false},
    };
    // Indexed directly by EAreaType, so it needs one slot per type. It counts the expected areas
    // of each type for the size check after the loop.
    size_t perType[6] = {};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        ++perType[c.type];
        // Must be an ASSERT: with the handle missing, at() on the next line would throw and hide
        // which area was lost.
        ASSERT_EQ(1u, data->getAreasMap(c.type).count(c.handle));
        const A area = data->getAreasMap(c.type).at(c.handle);
        EXPECT_EQ(c.handle, area.getHandle());
        EXPECT_EQ(c.name, area.getAreaName());
        EXPECT_EQ(c.file, area.getFileName());
        EXPECT_EQ(c.parentName, area.getParentAreaName());
        EXPECT_EQ(c.unit, area.getValueUnit());
        EXPECT_EQ(c.valueType, area.getValueType());
        EXPECT_EQ(c.value, area.getValue());
        EXPECT_EQ(c.line, area.getLineNumber());
        EXPECT_EQ(c.parent, area.getParentHandle());
        EXPECT_EQ(c.hasStates, area.hasStates());
    }
    // The loop above only proves that the expected areas exist. Comparing the sizes also catches
    // surplus ones, for example an area filed under two types: the table gives 2 functions, 3
    // variables and 1 of each other type.
    for (int type = A::EFunctions; type <= A::EStateAUX; ++type)
        EXPECT_EQ(perType[type], data->getAreasMap(static_cast<A::EAreaType>(type)).size()) << type;
    EXPECT_EQ("", data->getParserWarnings());
}

TEST_F(ProfilerXmlReader, StatisticsAreStoredPerTypeAndContext)
{
    CProfilerData2SPtr data = CProfilerData2::createInstance(fixture("vocabulary.xml"));

    // Statistics before the first CONTEXT belong to the empty context name.
    StrVector contexts;
    // A leftover entry shows that getContexts replaces the vector's content; if it only appended,
    // "stale" would still stand in front.
    contexts.push_back("stale");
    data->getContexts(contexts);
    EXPECT_EQ((StrVector{"", "Neutral", "Task1"}), contexts);
    EXPECT_EQ(900, data->getStatisticsForFunction(0x10, "").getNetTotalTime());
    EXPECT_FALSE(data->hasStatisticsForFunction(17, "Neutral"));
    EXPECT_EQ(300, data->getStatisticsForFunction(17, "Task1").getNetTotalTime());

    // Asked without a context, the lookup does not return the entry of the empty context: that one
    // has a net total of 900, as checked above, while this one has 1000.
    const S mainStat = data->getStatistics(0x10);
    EXPECT_EQ("main", mainStat.getAreaName());
    EXPECT_EQ(1u, mainStat.getNumHits());
    // Rows are the values of S::ETimeType, columns follow the order of the got array below. -1 is
    // what a member holds when the export did not give it. The first row is a single hit from 10
    // to 1010, so total, minimum, maximum and average are all 1000.
    const int64_t expected[5][8] = {
        {1000, 1000, 10, 1010, 1000, 10, 1010, 1000},
        {1600, -1, -1, -1, -1, -1, -1, -1},
        {1700, -1, -1, -1, -1, -1, -1, -1},
        {-1, 3, -1, -1, 4, -1, -1, 5},
        {20, -1, -1, -1, -1, -1, -1, -1},
    };
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        const S::STimeStats &t = mainStat.getTimeRef(static_cast<S::ETimeType>(type));
        const int64_t got[8] = {t.total, t.min, t.minStart, t.minEnd, t.max, t.maxStart, t.maxEnd, t.average};
        for (int member = 0; member < 8; ++member)
            EXPECT_EQ(expected[type][member], got[member]) << "member " << member;
    }
    EXPECT_EQ(4u, data->getStatisticsForFunction(0x10000020, "Neutral").getNumHits());
    // In a statistic the line number is the area value, whereas the mapped area of the same handle
    // reports 12 as its line number and 0 as its value.
    EXPECT_EQ(12u, data->getStatisticsForFunction(0x10000020, "Neutral").getAreaValue());

    const S counter = data->getStatistics(0x20000001);
    EXPECT_EQ(5u, counter.getNumHits());
    EXPECT_DOUBLE_EQ(2.5, counter.getValueAverage());
    EXPECT_DOUBLE_EQ(0.0, counter.getValueMin());
    EXPECT_DOUBLE_EQ(16.0, counter.getValueMax());
    EXPECT_EQ(100, counter.getValueTimeOfMin());
    // Only the time of the minimum is known for this variable; the time of the maximum stays at
    // the unset -1, as does the net time of a variable without time elements.
    EXPECT_EQ(-1, counter.getValueTimeOfMax());
    EXPECT_EQ(-1, counter.getNetTotalTime());

    // A state's statistic takes its variable's name from the mapping.
    const S running = data->getStatistics(0x30000003);
    EXPECT_EQ("mode", running.getParentAreaName());
    EXPECT_EQ(2u, running.getAreaValue());
    EXPECT_EQ(77, running.getNetTotalTime());
    EXPECT_EQ(0u, data->getStatistics(0x40000001).getNumHits());
}

TEST_F(ProfilerXmlReader, EachStatisticsElementStartsWithoutContext)
{
    // The first STATISTICS element sets the context Task1 and the second names none. If the
    // context survived the end of the first element, function 2 would be filed under Task1 and the
    // lookup with the empty name would miss it.
    const std::string text =
        "<DATA><MAPPING class=\"Functions\"><AREA type=\"Function\"><HANDLE>1</HANDLE><NAME>f</NAME></AREA>"
        "<AREA><HANDLE>2</HANDLE><NAME>g</NAME></AREA></MAPPING>"
        "<STATISTICS class=\"Functions\"><CONTEXT>Task1</CONTEXT><AREA><HANDLE>1</HANDLE><COUNT>1</COUNT></AREA>"
        "</STATISTICS><STATISTICS class=\"Functions\"><AREA><HANDLE>2</HANDLE><COUNT>2</COUNT></AREA></STATISTICS>"
        "</DATA>";
    CProfilerData2SPtr data = read(text);
    StrVector contexts;
    data->getContexts(contexts);
    // Task1 comes first in the document, yet the empty name is expected first, so the list does
    // not follow the order of appearance.
    EXPECT_EQ((StrVector{"", "Task1"}), contexts);
    EXPECT_EQ(2u, data->getStatisticsForFunction(2, "").getNumHits());
    // An AREA without a type keeps the type of the area before it.
    EXPECT_EQ("g", data->getAreasMap(A::EFunctions).at(2).getAreaName());
}

TEST_F(ProfilerXmlReader, TheTimeLineIsReadOneEventAtATime)
{
    CProfilerData2SPtr data = CProfilerData2::createInstance(fixture("vocabulary.xml"));
    // The first parse stops after the first event.
    ASSERT_TRUE(data->isTimeEventAvailable());
    // Peeking does not consume: the event at time 10 is also the first one that the walk below
    // delivers.
    EXPECT_EQ(10, data->peekTimeEvent().getTime());

    const std::vector<E> events = timeline(data);
    struct SCase {
        areaHandle_t handle;
        E::EEventType type;
        uint32_t value;
        double floatValue;
        const char *unit;
        int64_t time;
        int32_t source;
    };
    // A write carries its number either as an integer or as a floating-point value, and the other
    // one stays 0: 3.5 leaves the integer value at 0, and 16 leaves the float at 0.0. A source of
    // -1 stands for an event that names none.
    const SCase cases[] = {
        {0x10, E::EEvEnter, 0, 0.0, "", 10, -1},
        // A source keeps the low 32 bits.
        {0x20000001, E::EEvWrite, 16, 0.0, "", 20, 1},
        {0x20000004, E::EEvWrite, 0, 3.5, "mV", 30, -1},
        // A unit is cut to three characters.
        {0x20000004, E::EEvWrite, 0, -0.25, "mVo", 35, -1},
        {0x20000001, E::EEvWrite, 0, 0.0, "", 40, -1},
        // The letter is taken between blanks and line ends.
        {0x10, E::EEvExit, 0, 0.0, "", 1010, -2},
    };
    // An ASSERT because the loop indexes the table by event number; surplus events would read past
    // its end.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        const SCase &c = cases[i];
        EXPECT_EQ(c.handle, events[i].getHandle());
        EXPECT_EQ(c.type, events[i].getEventType());
        EXPECT_EQ(c.value, events[i].getValue());
        EXPECT_DOUBLE_EQ(c.floatValue, events[i].getFloatValue());
        EXPECT_EQ(c.unit, events[i].getUnit());
        EXPECT_EQ(c.time, events[i].getTime());
        EXPECT_EQ(c.source, events[i].getEventSource());
    }
    EXPECT_FALSE(data->parseNextTimeEvent());
}

TEST_F(ProfilerXmlReader, NumbersAreReadInEveryFormOfTheExport)
{
    struct SCase {
        const char *handle;
        const char *value;
        const char *time;
        areaHandle_t expectedHandle;
        uint32_t expectedValue;
        int64_t expectedTime;
        bool isRefused;
    };
    // Handles and values are unsigned 32-bit numbers, decimal or hexadecimal with 0x, in upper or
    // lower case. The limit is on the number, not on the digits: 4294967295 passes and 4294967296
    // is refused, while a 17 with many leading zeros is fine. Times are signed 64-bit and decimal
    // only, so "+7" and "-5" pass, but "0x10" and 9223372036854775808, one above INT64_MAX, do
    // not. The event accepts the handle 0xABCDEF01, although its top digit is no known area type.
    const SCase cases[] = {
        {"17", "4294967295", "0", 17, 4294967295u, 0, false},
        {"0x11", "0xFFFFFFFF", "-5", 17, 4294967295u, -5, false},
        {"0xAbCdEf01", "0x0000000010", "+7", 0xABCDEF01u, 16, 7, false},
        {"000000000000000000017", "1", "9223372036854775807", 17, 1, INT64_MAX, false},
        {"4294967296", "0", "0", 0, 0, 0, true},
        {"0x100000000", "0", "0", 0, 0, 0, true},
        {"0xG", "0", "0", 0, 0, 0, true},
        {"1", "-1", "0", 0, 0, 0, true},
        {"1", "0", "9223372036854775808", 0, 0, 0, true},
        {"1", "0", "0x10", 0, 0, 0, true},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::string(c.handle) + " " + c.value + " " + c.time);
        const std::string event = std::string("<T><HANDLE>") + c.handle + "</HANDLE><EVENT>W</EVENT><VALUE>" +
                                  c.value + "</VALUE><TIME>" + c.time + "</TIME></T>";
        if (c.isRefused) {
            // For a refused number the expected fields of the row are unused; it is enough that
            // the one event fails the reader.
            EXPECT_EQ("XML Parser error!", readFailure(document("", event)).getDescription());
            continue;
        }
        const std::vector<E> events = timeline(read(document("", event)));
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(c.expectedHandle, events[0].getHandle());
        EXPECT_EQ(c.expectedValue, events[0].getValue());
        EXPECT_EQ(c.expectedTime, events[0].getTime());
    }
}

// Every field of a statistic, the value block included.
std::string dump(const S &stat)
{
    // std::to_string prints a double with six decimals, so 1.25 becomes "1.250000". Two statistics
    // whose values differ by less than that would look equal here.
    return stat.toString() + "\nvalues: " + std::to_string(stat.getValueAverage()) + " " +
           std::to_string(stat.getValueMin()) + " " + std::to_string(stat.getValueMax()) + " " +
           std::to_string(stat.getValueTimeOfMin()) + " " + std::to_string(stat.getValueTimeOfMax());
}

TEST_F(ProfilerXmlReader, StatisticNamesSelectTheirBlockAndMember)
{
    struct SCase {
        const char *element;
        const char *text;
        // What the element changes in a fresh statistic; nothing when null.
        std::function<void(S &)> change;
        bool isWarned;
    };
    // Each row puts a single element into an otherwise bare statistic. 8589934597 is 2^33 + 5, so
    // a reader that cut times to 32 bits would store 5. 0xFFFFFFFFFF is 2^40 - 1: the value block
    // takes hexadecimal numbers beyond 32 bits, unlike the VALUE of an event. Empty text for
    // D.VALUE.MAX counts as 0.
    const SCase cases[] = {
        {"T.NET", "100", [](S &s) { s.getTimeRef(S::ENetTimes).total = 100; }, false},
        {"T.NET.MIN", "5", [](S &s) { s.getTimeRef(S::ENetTimes).min = 5; }, false},
        {"T.NET.MIN.START", "6", [](S &s) { s.getTimeRef(S::ENetTimes).minStart = 6; }, false},
        {"T.NET.MIN.END", "7", [](S &s) { s.getTimeRef(S::ENetTimes).minEnd = 7; }, false},
        {"T.NET.MAX", "8", [](S &s) { s.getTimeRef(S::ENetTimes).max = 8; }, false},
        {"T.NET.MAX.START", "9", [](S &s) { s.getTimeRef(S::ENetTimes).maxStart = 9; }, false},
        {"T.NET.MAX.END", "10", [](S &s) { s.getTimeRef(S::ENetTimes).maxEnd = 10; }, false},
        {"T.NET.AVG", "11", [](S &s) { s.getTimeRef(S::ENetTimes).average = 11; }, false},
        {"T.GROSS", "-3", [](S &s) { s.getTimeRef(S::EGrossTimes).total = -3; }, false},
        {"T.GROSS.MAX.END", "12", [](S &s) { s.getTimeRef(S::EGrossTimes).maxEnd = 12; }, false},
        {"T.CALL", "13", [](S &s) { s.getTimeRef(S::ECallTimes).total = 13; }, false},
        {"T.CALL.MIN.START", "14", [](S &s) { s.getTimeRef(S::ECallTimes).minStart = 14; }, false},
        {"T.PERIOD.MAX", "40", [](S &s) { s.getTimeRef(S::EPeriodTimes).max = 40; }, false},
        {"T.PERIOD.AVG", "41", [](S &s) { s.getTimeRef(S::EPeriodTimes).average = 41; }, false},
        {"T.OUTSIDE", "15", [](S &s) { s.getTimeRef(S::EOutsideTimes).total = 15; }, false},
        {"T.OUTSIDE.MIN.END", "16", [](S &s) { s.getTimeRef(S::EOutsideTimes).minEnd = 16; }, false},
        {"T.NET", "8589934597", [](S &s) { s.getTimeRef(S::ENetTimes).total = 8589934597LL; }, false},
        // A known kind whose member is unknown is ignored quietly; the period
        // kind has no total.
        {"T.PERIOD.", "42", nullptr, false},
        {"T.NET.FOO", "43", nullptr, false},
        {"T.PERIOD", "44", nullptr, true},
        {"T.FOO", "45", nullptr, true},
        {"D.VALUE.AVG", "1.25", [](S &s) { s.getValueStatsRef().average = 1.25; }, false},
        {"D.VALUE.MIN", "0xFFFFFFFFFF", [](S &s) { s.getValueStatsRef().min = 1099511627775.0; }, false},
        {"D.VALUE.MAX", "", [](S &s) { s.getValueStatsRef().max = 0.0; }, false},
        {"D.VALUE.MIN.AT", "70", [](S &s) { s.getValueStatsRef().timeOfMin = 70; }, false},
        {"D.VALUE.MAX.AT", "71", [](S &s) { s.getValueStatsRef().timeOfMax = 71; }, false},
        {"D.VALUE", "46", nullptr, true},
        {"X.VALUE.MAX.AT", "47", nullptr, true},
        {"NET", "48", nullptr, true},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.element);
        const std::string element = std::string("<") + c.element + ">" + c.text + "</" + c.element + ">";
        CProfilerData2SPtr data = read(document("<AREA><HANDLE>0x20000001</HANDLE>" + element + "</AREA>"));
        // Starts from the state the reader gives an area that has only a HANDLE, then applies the
        // one change of the row.
        S expected;
        expected.setHandle(0x20000001);
        if (c.change)
            c.change(expected);
        // Comparing whole dumps checks two things at once: the element reached its member, and no
        // other member was touched. For rows without a change it shows that the unknown element
        // left the statistic as it was.
        EXPECT_EQ(dump(expected), dump(data->getStatistics(0x20000001)));
        // The line is 4 because document() puts the statistics there. The known names must leave
        // no warning at all, so the empty string is compared too.
        EXPECT_EQ(c.isWarned ? std::string("Warning: Unknown statistics tag: '") + c.element + CHECK + " / Line: 4\n" : "",
                  data->getParserWarnings());
    }
}

TEST_F(ProfilerXmlReader, EachAreaStartsWithEveryFieldReset)
{
    // The first area fills every optional field and the second has only a handle, so whatever
    // leaks from one AREA to the next shows up in the second. HANDLE.STATE makes hasStates() true
    // for the first, which is why it is checked as false below.
    const std::string mapping =
        "<AREA type=\"Data\"><HANDLE>0x20000010</HANDLE><NAME>speed</NAME><FILE>a.c</FILE>"
        "<VALUE>3</VALUE><HANDLE.PARENT>5</HANDLE.PARENT><HANDLE.STATE>0x30000000</HANDLE.STATE>"
        "<NAME.PARENT>car</NAME.PARENT><VALUE.TYPE>F32</VALUE.TYPE><VALUE.UNIT>m/s</VALUE.UNIT></AREA>"
        "<AREA type=\"Data\"><HANDLE>0x20000011</HANDLE></AREA>";
    // The state's statistic takes a parent name; the variable's after it must not.
    const std::string statistics =
        "<AREA><HANDLE>0x30000002</HANDLE><NAME>IDLE</NAME><COUNT>1</COUNT><T.NET>5</T.NET></AREA>"
        "<AREA><HANDLE>0x20000001</HANDLE><COUNT>2</COUNT></AREA>";
    CProfilerData2SPtr data = read(document(statistics, "", mapping));
    const A first = data->getArea(0x20000010);
    EXPECT_EQ("m/s", first.getValueUnit());
    EXPECT_EQ("car", first.getParentAreaName());
    const A second = data->getArea(0x20000011);
    EXPECT_EQ("", second.getAreaName());
    EXPECT_EQ("", second.getFileName());
    EXPECT_EQ(0u, second.getValue());
    EXPECT_EQ(0u, second.getParentHandle());
    EXPECT_FALSE(second.hasStates());
    EXPECT_EQ("", second.getParentAreaName());
    EXPECT_EQ("", second.getValueType());
    EXPECT_EQ("", second.getValueUnit());

    EXPECT_EQ("mode", data->getStatistics(0x30000002).getParentAreaName());
    const S counter = data->getStatistics(0x20000001);
    EXPECT_EQ("", counter.getParentAreaName());
    // The mapping does call this variable "counter", but the statistic has no NAME element of its
    // own, and the name is not filled in from the mapping. A name here could only be the "IDLE"
    // left over from the state before it.
    EXPECT_EQ("", counter.getAreaName());
    // Would be 5 if the T.NET of the preceding state were still in place.
    EXPECT_EQ(-1, counter.getNetTotalTime());
    EXPECT_EQ(2u, counter.getNumHits());
}

TEST_F(ProfilerXmlReader, AnExportWithoutTimeLineIsReadWhole)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        // No ".BIN" file beside it: the binary time line is empty, no failure.
        CProfilerData2SPtr data = read(document("<AREA><HANDLE>0x20000001</HANDLE><COUNT>2</COUNT></AREA>"), binary);
        EXPECT_EQ(2u, data->getStatistics(0x20000001).getNumHits());
        EXPECT_FALSE(data->isTimeEventAvailable());
        EXPECT_FALSE(data->parseNextTimeEvent());
        CProfilerTimelineIteratorSPtr it = data->getTimelineIterator();
        EXPECT_FALSE(it->hasNext());
        // Calling next() past the end is an error of the caller and is reported by an exception,
        // not by a default event.
        EXPECT_THROW(it->next(), IllegalStateException);
    }
}

// Builds one 16-byte record: handle in bytes 0 to 3, value in 4 to 7, time in 8 to 15, in the byte
// order of the host. Copying field by field avoids depending on the layout of a struct. A record
// has no event type; the reader delivers it as a write.
void appendRecord(std::string &bytes, uint32_t handle, uint32_t value, int64_t time)
{
    char record[16];
    std::memcpy(record, &handle, 4);
    std::memcpy(record + 4, &value, 4);
    std::memcpy(record + 8, &time, 8);
    // The length is passed explicitly because the record contains zero bytes, at which a plain
    // C-string append would stop.
    bytes.append(record, sizeof(record));
}

TEST_F(ProfilerXmlReader, ABinaryTimeLineReplacesTheXmlOne)
{
    // The XML's own event must not slip in before the binary file's.
    const std::string xmlEvent = "<T><HANDLE>0x20000001</HANDLE><EVENT>W</EVENT><VALUE>99</VALUE><TIME>1</TIME></T>";
    std::string bytes;
    appendRecord(bytes, 0x20000001, 7, 100);
    appendRecord(bytes, 0x20000001, 8, 200);
    // createInstance gets only the XML path, so the binary file is found by its name: the full XML
    // file name with ".BIN" added.
    writeFile(m_scratch.file("export.xml.BIN"), bytes);
    CProfilerData2SPtr data = read(document("", xmlEvent), true);
    const std::vector<E> events = timeline(data);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(7u, events[0].getValue());
    EXPECT_EQ(100, events[0].getTime());
    EXPECT_EQ(8u, events[1].getValue());
    EXPECT_EQ(E::EEvWrite, events[1].getEventType());

    // Closed, the binary time line delivers nothing more.
    CProfilerData2SPtr closed = read(document("", xmlEvent), true);
    // Closing ends the delivery of events but keeps what was already read: the mapped variable is
    // still there afterwards. The state IDLE does not count among the variables, hence the 1.
    closed->closeParser();
    EXPECT_FALSE(closed->parseNextTimeEvent());
    EXPECT_EQ(0u, closed->getAreasMap(A::EFunctions).size());
    EXPECT_EQ(1u, closed->getAreasMap(A::EVariables).size());
}

TEST_F(ProfilerXmlReader, WarningsNameWhatTheReaderDoesNotKnow)
{
    struct SCase {
        const char *name;
        std::string text;
        std::string warning;
    };
    const SCase cases[] = {
        {"element", "<?xml version=\"1.0\"?>\n<DATA>\n<FOO/></DATA>", std::string("Unknown element: 'FOO") + CHECK + " / Line: 3"},
        {"element in statistics", document("\n<BAR/>"), std::string("Unknown element: 'BAR") + CHECK + " / Line: 5"},
        {"attribute", "<DATA>\n<MAPPING kind=\"x\" class=\"Data\"/></DATA>",
         std::string("Unknown attribute: 'kind") + CHECK + " / Line: 2"},
        {"class", "<DATA>\n<STATISTICS class=\"Tasks\"/></DATA>", std::string("Unknown class: 'Tasks") + CHECK + " / Line: 2"},
        {"area attribute", "<DATA><MAPPING class=\"Data\">\n<AREA id=\"1\" type=\"Data\"><HANDLE>0x20000001</HANDLE></AREA></MAPPING></DATA>",
         std::string("Unknown area attribute: 'id") + CHECK + " / Line: 2"},
        {"area type", "<DATA><MAPPING class=\"Data\">\n<AREA type=\"Task\"><HANDLE>0x20000001</HANDLE></AREA></MAPPING></DATA>",
         std::string("Unknown area type: 'Task") + CHECK + " / Line: 2"},
        {"area tag", "<DATA><MAPPING class=\"Data\"><AREA type=\"Data\">\n<COLOR>red</COLOR></AREA></MAPPING></DATA>",
         std::string("Unknown area tag: 'COLOR") + CHECK + " / Line: 2"},
        {"time-line tag", document("", "\n<T><HANDLE>0x20000001</HANDLE><EVENT>W</EVENT><WHO>me</WHO><TIME>3</TIME></T>"),
         std::string("Unknown time-line tag: 'WHO") + CHECK + " / Line: 6"},
        {"statistics tag", document("<AREA><HANDLE>0x20000001</HANDLE>\n<HITS>3</HITS></AREA>"),
         std::string("Unknown statistics tag: 'HITS") + CHECK + " / Line: 5"},
        {"root alone", "<REPORT>text</REPORT>", ""},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CProfilerData2SPtr data = read(c.text);
        // The time line is read lazily, so the document has to be walked to its end before the
        // warnings are complete. The exact comparison below then also fails on a second,
        // unexpected warning.
        timeline(data);
        EXPECT_EQ(c.warning.empty() ? "" : "Warning: " + c.warning + "\n", data->getParserWarnings());
        data->closeParser();
        // Unlike the area maps, the warnings can no longer be asked for once the parser is closed,
        // so a caller has to fetch them before closeParser().
        try {
            data->getParserWarnings();
            ADD_FAILURE() << "nothing thrown";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ("Parser has already been closed!", e.getDescription());
        }
    }
}

TEST_F(ProfilerXmlReader, DataOrStateOutsideTheirClassesIsAParserException)
{
    struct SCase {
        const char *mappingClass;
        const char *type;
        const char *message;
    };
    // The number in the message is the reader's value for the class: 1 for Functions and 0 for a
    // name it does not know. An unknown class alone is only worth a warning; the exception comes
    // when a State area is met inside it.
    const SCase cases[] = {
        {"Functions", "Data", "Unexpected MAPPING class 1 for area type 'Data'! Check SDK and Corvane versions."},
        {"Functions", "State", "Unexpected MAPPING class 1 for area type 'State'! Check SDK and Corvane versions."},
        {"Other", "State", "Unexpected MAPPING class 0 for area type 'State'! Check SDK and Corvane versions."},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.message);
        const std::string text = std::string("<DATA>\n<MAPPING class=\"") + c.mappingClass + "\">\n\n<AREA type=\"" +
                                 c.type + "\"/></MAPPING></DATA>";
        try {
            read(text);
            ADD_FAILURE() << "nothing thrown";
        } catch (const ParserException &e) {
            // This exception reaches the caller as it is, with its own description and only a line
            // number; it is not wrapped into "XML Parser error!" with path and text as the
            // failures in the next test are.
            EXPECT_EQ(c.message, e.getDescription());
            EXPECT_EQ("  __data__:\n    __Line__: 4\n", e.getData());
        }
    }
}

TEST_F(ProfilerXmlReader, AFailingElementEndNamesItsPathAndText)
{
    struct SCase {
        const char *name;
        std::string text;
        const char *path;
        const char *elementText;
        const char *cause;
    };
    // A failure belongs to the element whose end was being handled, but the text is the last one
    // read. The unmapped state thus fails at the end of AREA with the text "4" of its VALUE child.
    // Event text is reported untrimmed, blanks included. The letter outside ASCII is two bytes in
    // UTF-8 and so counts as two characters. Unknown elements take part in the path while they are
    // open and leave it when they close, as the last two rows show.
    const SCase cases[] = {
        {"state statistic without mapping", document("<AREA><HANDLE>0x30000009</HANDLE><VALUE>4</VALUE></AREA>"),
         "/DATA/STATISTICS/AREA", "4", "Area with the specified ID does not exist! Check also area type!"},
        {"two event letters", document("", "<T><HANDLE>0x10</HANDLE><EVENT> XY </EVENT></T>"),
         "/DATA/TIMELINE/T/EVENT", " XY ", "Event type may be only one character long!"},
        {"unknown event letter", document("", "<T><EVENT>Q</EVENT></T>"), "/DATA/TIMELINE/T/EVENT", "Q",
         "Invalid char for profiler event type!"},
        {"bad time", document("<AREA><HANDLE>0x20000001</HANDLE><T.NET>1O</T.NET></AREA>"),
         "/DATA/STATISTICS/AREA/T.NET", "1O", ""},
        {"handle too large", document("", "<T><HANDLE>0x100000000</HANDLE></T>"), "/DATA/TIMELINE/T/HANDLE",
         "0x100000000", ""},
        {"invalid class bits", document("<AREA><HANDLE>0x60000000</HANDLE></AREA>"), "/DATA/STATISTICS/AREA", "0x60000000",
         "Invalid are type in handle!"},
        {"a letter outside ASCII", document("", "<T><HANDLE>0x10</HANDLE><EVENT>\xc3\xa9</EVENT></T>"),
         "/DATA/TIMELINE/T/EVENT", "\xc3\xa9", "Event type may be only one character long!"},
        {"an unknown element on the path", document("", "<T><WHO><HANDLE>0x100000000</HANDLE></WHO></T>"),
         "/DATA/TIMELINE/T/WHO/HANDLE", "0x100000000", ""},
        {"a known name where an unknown one was", document("", "<T><WHO/><HANDLE>0x100000000</HANDLE></T>"),
         "/DATA/TIMELINE/T/HANDLE", "0x100000000", ""},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = m_scratch.file("export.xml");
        const IException e = readFailure(c.text);
        EXPECT_EQ("XML Parser error!", e.getDescription());
        // The document's statistics stand on line 4, its time line on line 5.
        const std::string line = std::string(c.path).find("/TIMELINE/") == std::string::npos ? "4" : "5";
        // A result of 0 means the data begins with this text. It stops before the column number,
        // so the exact column is left open.
        EXPECT_EQ(0u, e.getData().find("  __data__:\n    __file__: " + file + "\n    __publicId__: \n    __line__: " +
                                       line + "\n    __column__: "))
            << e.getData();
        EXPECT_NE(std::string::npos,
                  e.getData().find(std::string("\n    __path__: ") + c.path + "\n    __elementText__: " + c.elementText + "\n"))
            << e.getData();
        // Searching for an empty string finds it at position 0, so rows with an empty cause leave
        // the cause open.
        EXPECT_NE(std::string::npos, e.getCause().find(c.cause));
    }
}

TEST_F(ProfilerXmlReader, ParserFailuresAreIOExceptions)
{
    try {
        CProfilerData2::createInstance(m_scratch.file("missing.xml"));
        ADD_FAILURE() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't open XML file or parsing error!", e.getDescription());
        EXPECT_EQ("  __data__:\n    __fileName__: " + m_scratch.file("missing.xml") + "\n", e.getData());
    }
    // MAPPING is still open when DATA is closed, so the text is not well-formed and creation
    // itself fails. The data then names the file; only the start of the error is compared, because
    // the rest is the XML parser's own wording.
    const IException first = readFailure("<DATA><MAPPING class=\"Data\"></DATA>");
    EXPECT_EQ("Can't parse profiler XML document!", first.getDescription());
    EXPECT_EQ(0u, first.getData().find("  __data__:\n    __fileName__: " + m_scratch.file("export.xml") +
                                       "\n    __error__: Fatal error: "));

    // A fault after the first event: the step that meets it fails, the
    // events before it were delivered.
    const std::string event = "<T><HANDLE>0x20000001</HANDLE><EVENT>W</EVENT><TIME>1</TIME></T>";
    // The text before the first event is 300 characters long and each event has 64, so the first
    // ends at 364. Cutting at 400 leaves 36 characters of the second, up to "<EVENT", and what is
    // appended makes that tag malformed. If document() changes in length, the cut must still fall
    // inside the second event, or the first one is lost or the fault moves.
    CProfilerData2SPtr data = read(document("", event + event).substr(0, 400) + "<T></X>");
    CProfilerTimelineIteratorSPtr it = data->getTimelineIterator();
    ASSERT_TRUE(it->hasNext());
    EXPECT_EQ(1, it->next().getTime());
    try {
        it->hasNext();
        ADD_FAILURE() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't parse profiler XML document!", e.getDescription());
        // A fault met while stepping carries no file name in its data, unlike one met during
        // creation.
        EXPECT_EQ(0u, e.getData().find("  __data__:\n    __error__: Fatal error: "));
    }
    // After the failure the time line counts as ended: asking again returns false and does not
    // throw a second time.
    EXPECT_FALSE(it->hasNext());
}

TEST_F(ProfilerXmlReader, ADroppedDataObjectIsFreedWithItsFiles)
{
    const std::string event = "<T><HANDLE>0x20000001</HANDLE><EVENT>W</EVENT><TIME>1</TIME></T>";
    std::string bytes;
    appendRecord(bytes, 0x20000001, 7, 100);
    writeFile(m_scratch.file("export.xml.BIN"), bytes);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        CProfilerData2SPtr data = read(document("", event + event), binary);
        // The iterator is a temporary and is gone at the end of this statement, so data is again
        // the only owner held by the test. In the XML case the parser is left in the middle of the
        // document, with a second event still unread.
        ASSERT_TRUE(data->getTimelineIterator()->hasNext());
        // A weak pointer watches without owning. If the object and its parser held each other by
        // shared pointers, dropping data would leave the object alive and expired() would be
        // false.
        std::weak_ptr<CProfilerData2> watch = data;
        data.reset();
        EXPECT_TRUE(watch.expired());
    }
}

} // namespace
} // namespace cprofilerdata2_xml_test
