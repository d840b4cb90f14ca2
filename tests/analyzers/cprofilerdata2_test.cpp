// The profiler's data model: handles and event kinds, the lookups of areas
// and statistics with their failures, the contexts, the event buffer, the
// time-line iterators on their shared buffer and the area iterator.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analyzers/cprofilerdata2.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

// The short alias also reaches the enumerators and the static helpers of the class, such as
// A::EFunctions and A::handle2AreaType, so the tables below stay readable.
typedef CProfilerArea2 A;
typedef CProfilerTimeEvent E;
// An ordered list rather than a map, because the expected text is compared character by character
// and the items must stand in the order in which the exception received them.
typedef std::vector<std::pair<std::string, std::string>> DataItems;

// The data items of an exception as IException writes them.
std::string dataText(const DataItems &items)
{
    // One item {"handle", "17"} becomes a header line followed by "    __handle__: 17".
    // Indentation and line ends count, since the result is matched as a whole against getData().
    std::string text = "  __data__:\n";
    for (const auto &item : items)
        text += "    __" + item.first + "__: " + item.second + "\n";
    return text;
}

// "description|data" of what call throws; "no exception" when it returns.
template <class Call>
std::string failureOf(Call call)
{
    // Only IException is turned into text. An exception of another type leaves this function and
    // fails the running test, so a wrong exception class can't pass as an expected failure.
    // Whatever the call returns is dropped.
    try {
        call();
    } catch (const IException &e) {
        return e.getDescription() + "|" + e.getData();
    }
    return "no exception";
}

// Builds the counterpart of failureOf() for an expected exception. Without items the text ends
// right after the bar, because an exception that carries no data is expected to give an empty data
// text and not a lone "__data__" header.
std::string failure(const std::string &message, const DataItems &items)
{
    return message + "|" + (items.empty() ? std::string() : dataText(items));
}

const char MSG_NAME_NOT_FOUND[] =
    "Area with the given name not found in recorded data! Make sure it is properly spelled and that it "
    "produces at least one event during recording (function is called or variable changes value).";
// Expected from both lookups that take a parent area, the one by value or line number and the one
// by state name, when the type is a plain function or variable type.
const char MSG_NO_VALUE_AREA_TYPE[] =
    "Illegal area type! Only EFunctionLines, EStateVariables, or EStateAUX have values!";

// The top hex digit of a handle carries the area type: 0 function, 1 function line, 2 variable, 3
// state of a variable, 4 AUX, 5 state of an AUX signal. A handle changed here must keep that
// digit, or the lookups by handle would search another type.
const areaHandle_t MAIN = 0x00000010;
const areaHandle_t CALC = 0x00000011;
const areaHandle_t CALC_TWIN = 0x00000012; // a second area named "calc"
const areaHandle_t MAIN_LINE_12 = 0x10000020; // line 12, value 7
const areaHandle_t MAIN_LINE_7 = 0x10000021;  // line 7, value 12
const areaHandle_t COUNTER = 0x20000030;
const areaHandle_t MODE = 0x20000031;
const areaHandle_t MODE_IDLE = 0x30000040; // value 0
const areaHandle_t MODE_RUN = 0x30000041;  // value 2
// Same name, parent and value as MODE_RUN but a higher handle, which makes lookups by value and by
// state name ambiguous and shows that the lower handle is chosen.
const areaHandle_t MODE_RUN_TWIN = 0x30000042;
const areaHandle_t SIGNAL = 0x40000050;
const areaHandle_t SIGNAL_HIGH = 0x50000060;

// Value comes before line number in the parameter list and both are uint32_t, so swapped arguments
// would compile without a warning. State areas pass only the value, line areas pass both.
A area(areaHandle_t handle, const std::string &name, const std::string &parent = "", uint32_t value = 0,
       uint32_t line = 0)
{
    A result;
    result.setHandle(handle);
    result.setAreaName(name);
    result.setParentAreaName(parent);
    result.setValue(value);
    result.setLineNumber(line);
    return result;
}

// Only handle and hits are set. The times keep the defaults of the class, and a later test relies
// on this when it expects -1 for the net total time.
CProfilerStatistics2 statistics(areaHandle_t handle, uint32_t hits)
{
    CProfilerStatistics2 result;
    result.setHandle(handle);
    result.setNumHits(hits);
    return result;
}

// main and calc (twice), two lines of main, a variable, a state variable
// with three states, an AUX signal with one state; statistics of main in
// the contexts "Neutral" (1 hit) and "Task1" (11 hits), of calc in "Task1"
// only, of one line, of the variable, of the state RUN and of the signal.
CProfilerData2SPtr filledData()
{
    CProfilerData2SPtr data = CProfilerData2::createEmpty();
    // The twin goes in before CALC, so insertion order and handle order differ. If CALC were added
    // first, the tests for "first handle wins" would also pass for a search in insertion order.
    data->addArea(A::EFunctions, area(CALC_TWIN, "calc"));
    data->addArea(A::EFunctions, area(MAIN, "main"));
    data->addArea(A::EFunctions, area(CALC, "calc"));
    data->addArea(A::EFunctionLines, area(MAIN_LINE_12, "", "main", 7, 12));
    data->addArea(A::EFunctionLines, area(MAIN_LINE_7, "", "main", 12, 7));
    data->addArea(A::EVariables, area(COUNTER, "counter"));
    A mode = area(MODE, "mode");
    // The link to the first state is what makes hasStates() true for an area. "counter" gets none
    // and stays a plain variable.
    mode.setStateHandle(MODE_IDLE);
    data->addArea(A::EVariables, mode);
    data->addArea(A::EStateVariables, area(MODE_IDLE, "IDLE", "mode", 0));
    data->addArea(A::EStateVariables, area(MODE_RUN_TWIN, "RUN", "mode", 2));
    data->addArea(A::EStateVariables, area(MODE_RUN, "RUN", "mode", 2));
    data->addArea(A::EAUX, area(SIGNAL, "signal"));
    data->addArea(A::EStateAUX, area(SIGNAL_HIGH, "HIGH", "signal", 1));

    // Each statistic in this fixture has its own number of hits, so a text such as "0x00000010/11"
    // tells which record a lookup returned, and in particular which context it came from.
    data->addStatistics(A::EFunctions, "Neutral", statistics(MAIN, 1));
    data->addStatistics(A::EFunctions, "Task1", statistics(MAIN, 11));
    data->addStatistics(A::EFunctions, "Task1", statistics(CALC, 12));
    data->addStatistics(A::EFunctionLines, "Neutral", statistics(MAIN_LINE_12, 3));
    // The context name plays no part for a variable: the tests later find this record through
    // getStatistics(COUNTER), which takes no context. Functions and function lines are the types
    // kept per context.
    data->addStatistics(A::EVariables, "ignored", statistics(COUNTER, 4));
    data->addStatistics(A::EStateVariables, "", statistics(MODE_RUN, 5));
    data->addStatistics(A::EAUX, "", statistics(SIGNAL, 6));
    data->addStatistics(A::EStateAUX, "", statistics(SIGNAL_HIGH, 7));
    return data;
}

std::string hex(uint32_t number)
{
    // The text needs 11 bytes: "0x", eight digits and the terminating zero. The padding to eight
    // digits keeps the type digit visible even when it is 0, as in "0x00000010".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", number);
    return text;
}

std::string yesNo(bool value)
{
    return value ? "true" : "false";
}

// The parameter is unsigned, so a negative number would print as a huge one: -1 would give
// 18446744073709551615. The callers here pass handles, sizes, hits and the positive times of the
// test time line.
std::string num(uint64_t number)
{
    return std::to_string(number);
}

TEST(ProfilerArea2, HandleBitsGiveTheAreaType)
{
    struct Case {
        uint32_t handle;
        int areaType; // -1: refused
    };
    // The rows sit at the edges of the type digit: 0x0fffffff is still a function and 0x1fffffff
    // still a line, while 0x20000000 is already a variable. Digits from 6 upwards name no type and
    // must be refused.
    const Case cases[] = {
        {0x00000000, A::EFunctions},      {0x0fffffff, A::EFunctions},     {0x10000001, A::EFunctionLines},
        {0x1fffffff, A::EFunctionLines},  {0x20000000, A::EVariables},     {0x2f000001, A::EVariables},
        {0x30000005, A::EStateVariables}, {0x40000001, A::EAUX},           {0x50000001, A::EStateAUX},
        {0x60000000, -1},                 {0x70000001, -1},                {0x80000000, -1},
        {0xf0000000, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.handle));
        if (c.areaType < 0) {
            // The exception reports the handle in decimal, so 0x60000000 is expected as
            // 1610612736.
            EXPECT_EQ(failure("Invalid are type in handle!", {{"handle", num(c.handle)}}),
                      failureOf([&] { A::handle2AreaType(c.handle); }));
            continue;
        }
        EXPECT_EQ(c.areaType, A::handle2AreaType(c.handle));
        // The area id equals the handle, and the value given beside it (77 here, 9 in the next
        // check) must not change the result.
        EXPECT_EQ(c.handle, A::handle2AreaId(c.handle, 77));
        EXPECT_EQ(c.handle, area(c.handle, "x", "", 9).getAreaId());
        EXPECT_EQ(c.areaType, area(c.handle, "x").getAreaType());
    }
}

TEST(ProfilerArea2, DefaultAndStateHandle)
{
    A plain;
    EXPECT_EQ(0u, plain.getHandle());
    EXPECT_EQ(0u, plain.getValue());
    EXPECT_EQ(0u, plain.getLineNumber());
    EXPECT_EQ(0u, plain.getParentHandle());
    // The five texts are joined so that one comparison covers them: the sum is empty only if each
    // part is empty.
    EXPECT_EQ("", plain.getAreaName() + plain.getFileName() + plain.getParentAreaName() + plain.getValueUnit() +
                      plain.getValueType());
    EXPECT_FALSE(plain.hasStates());
    // Without a state handle the id of the state area is 0. Because 0 is also a handle that
    // decodes as a function, hasStates() is the call that tells the two situations apart.
    EXPECT_EQ(0u, plain.getStateAreaId());

    A withStates = area(MODE, "mode");
    withStates.setStateHandle(MODE_IDLE);
    EXPECT_TRUE(withStates.hasStates());
    EXPECT_EQ(MODE_IDLE, withStates.getStateAreaId());
    // As with the area id, the value passed in doesn't alter the state handle that comes back.
    EXPECT_EQ(MODE_IDLE, withStates.getStateAreaId(5));
}

TEST(ProfilerTimeEvent, HandleBitsGiveTheEventKindAndAreCleared)
{
    struct Case {
        uint32_t raw;
        int eventType; // -1: refused
        uint32_t cleaned;
    };
    // For functions and lines the bits 24 and 25 hold the kind: 3 enter, 2 resume, 1 suspend, 0
    // exit. For the data types each combination means a write. Only these two bits are cleared, so
    // 0x13000020 becomes 0x10000020, while 0x0cffffff, which has the neighbouring bits set, stays
    // as it is.
    const Case cases[] = {
        {0x03000010, E::EEvEnter, 0x00000010},   {0x02000010, E::EEvResume, 0x00000010},
        {0x01000010, E::EEvSuspend, 0x00000010}, {0x00000010, E::EEvExit, 0x00000010},
        {0x13000020, E::EEvEnter, 0x10000020},   {0x10000020, E::EEvExit, 0x10000020},
        {0x23000030, E::EEvWrite, 0x20000030},   {0x20000030, E::EEvWrite, 0x20000030},
        {0x31000040, E::EEvWrite, 0x30000040},   {0x42000050, E::EEvWrite, 0x40000050},
        {0x53000060, E::EEvWrite, 0x50000060},   {0x0cffffff, E::EEvExit, 0x0cffffff},
        {0x63000070, -1, 0x63000070},            {0xe3000000, -1, 0xe3000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.raw));
        // handle2EventType() changes its argument, so it gets a copy and the table row stays
        // intact for the checks that follow.
        uint32_t handle = c.raw;
        if (c.eventType < 0) {
            EXPECT_EQ(failure("Invalid are type in handle!", {{"handle", num(c.raw)}}),
                      failureOf([&] { E::handle2EventType(handle); }));
        } else {
            EXPECT_EQ(c.eventType, E::handle2EventType(handle));
        }
        // Also runs for the refused rows, where raw and cleaned are equal: a handle of an invalid
        // type must come out of the exception unchanged. Comparing as hex makes a failure readable
        // in terms of bits.
        EXPECT_EQ(hex(c.cleaned), hex(handle));
    }
}

TEST(ProfilerTimeEvent, EventLetters)
{
    const std::pair<char, E::EEventType> letters[] = {
        {'E', E::EEvEnter}, {'R', E::EEvResume}, {'S', E::EEvSuspend}, {'W', E::EEvWrite}, {'X', E::EEvExit}};
    for (const auto &letter : letters) {
        SCOPED_TRACE(letter.first);
        E event;
        event.setEventType(letter.first);
        EXPECT_EQ(letter.second, event.getEventType());
    }
    // Besides a wrong case and an unknown letter the list has a zero byte and a byte above 127.
    // The last one is negative where char is signed, yet the exception must report it as 233,
    // hence the cast to unsigned char in the expected text.
    for (char bad : {'e', 'Q', ' ', '\0', '\xe9'}) {
        SCOPED_TRACE(static_cast<int>(bad));
        E event;
        // Gives the event a known type first, so that the last check can show that a refused
        // letter leaves the earlier type in place.
        event.setEventType('W');
        EXPECT_EQ(failure("Invalid char for profiler event type!",
                          {{"eventType", num(static_cast<unsigned char>(bad))}}),
                  failureOf([&] { event.setEventType(bad); }));
        EXPECT_EQ(E::EEvWrite, event.getEventType());
    }
}

TEST(ProfilerTimeEvent, DefaultsUnitAndText)
{
    E event;
    EXPECT_EQ(0u, event.getHandle());
    EXPECT_EQ(E::EEvAny, event.getEventType());
    EXPECT_EQ(0u, event.getValue());
    EXPECT_EQ(0.0, event.getFloatValue());
    EXPECT_EQ("", event.getUnit());
    EXPECT_EQ(0, event.getTime());
    EXPECT_EQ(-1, event.getEventSource());
    // The type of a fresh event prints as 0, the number of EEvAny, and the source as -1. The text
    // has no line end after its last field.
    EXPECT_EQ("CProfilerTimeEvent:\n  handle: 0\n  eventType: 0\n  value: 0\n  valueUnit: \n"
              "  floatValue: 0\n  time: 0\n  eventSource: -1",
              event.toString());

    // A unit keeps at most three characters: "volts" is stored as "vol" and a text of 100
    // characters as "uuu". The empty unit follows a filled one, which shows that the old
    // characters are gone after the call.
    const std::pair<std::string, std::string> units[] = {
        {"mV", "mV"}, {"rpm", "rpm"}, {"volts", "vol"}, {"", ""}, {std::string(100, 'u'), "uuu"}};
    for (const auto &unit : units) {
        SCOPED_TRACE(unit.first);
        event.setUnit(unit.first);
        EXPECT_EQ(unit.second, event.getUnit());
    }

    event.setHandle(COUNTER);
    event.setEventType('W');
    // The numbers lie outside the signed 32-bit range, the value above it and the time below it,
    // so a narrower type anywhere on the way to the text would show up.
    event.setValue(4000000000u);
    event.setFloatValue(3.14159);
    event.setUnit("mV");
    event.setTime(-9000000000LL);
    event.setEventSource(3);
    EXPECT_EQ(COUNTER, event.getAreaId());
    EXPECT_EQ("CProfilerTimeEvent:\n  handle: 536870960\n  eventType: 1\n  value: 4000000000\n  valueUnit: mV\n"
              "  floatValue: 3.14\n  time: -9000000000\n  eventSource: 3",
              event.toString());
    // The float value prints with three significant digits. 3.14159 gave 3.14 above, and 1234.5 no
    // longer fits into three digits before the point, so it switches to 1.23e+03.
    event.setFloatValue(1234.5);
    EXPECT_NE(std::string::npos, event.toString().find("\n  floatValue: 1.23e+03\n"));
}

// Each lookup as text: an area by its handle in hex, a statistic by its
// handle and hits, a bool, or what it throws.
struct Lookup {
    // Goes into the trace of a failing check and is the only thing that identifies the row there,
    // so each row needs a name of its own.
    const char *name;
    // Takes the data as a const reference, so a row can't fill or change the object that the other
    // rows use.
    std::function<std::string(const CProfilerData2 &)> call;
    std::string expected;
};

std::string areaText(const A &found)
{
    return hex(found.getHandle());
}

std::string statText(const CProfilerStatistics2 &found)
{
    return hex(found.getHandle()) + "/" + num(found.getNumHits());
}

TEST(ProfilerData2, LookupsAndTheirFailures)
{
    // One past the last type: EStateAUX has the number 5, as the expected texts below show. The
    // cast is needed to get a number outside the enumeration past the compiler.
    const A::EAreaType badType = static_cast<A::EAreaType>(6);
    const A::EAreaType negativeType = static_cast<A::EAreaType>(-1);
    // Shared by the rows that ask for the function "nothing". Statistics looked up by name must
    // first find the area, so a missing name fails with the message of the area lookup.
    const std::string noName = failure(MSG_NAME_NOT_FOUND, {{"areaType", "0"}, {"areaName", "nothing"}});
    // Each row pairs a lookup with its result or with the full text of its exception. A missing
    // handle is reported twice over: 0x2000abcd appears in hex without a prefix as "2000abcd" and
    // in decimal as 536914893.
    const Lookup lookups[] = {
        {"area by handle", [](const CProfilerData2 &d) { return areaText(d.getArea(MODE_RUN)); }, hex(MODE_RUN)},
        {"area by handle of each type",
         [](const CProfilerData2 &d) {
             std::string text;
             // One handle from each of the six area types, which shows that the type digit leads
             // the lookup to the right map in each case.
             for (areaHandle_t h : {MAIN, MAIN_LINE_7, COUNTER, MODE_IDLE, SIGNAL, SIGNAL_HIGH})
                 text += areaText(d.getArea(h)) + " ";
             return text;
         },
         "0x00000010 0x10000021 0x20000030 0x30000040 0x40000050 0x50000060 "},
        {"area by missing handle", [](const CProfilerData2 &d) { return areaText(d.getArea(0x2000abcd)); },
         failure("Area with the specified ID does not exist! Check also area type!",
                 {{"ID", "2000abcd"}, {"handle part of ID", "536914893"}, {"value part of ID", "536914893"}})},
        {"area by handle of a missing type",
         [](const CProfilerData2 &d) { return areaText(d.getArea(0x60000001)); },
         failure("Invalid are type in handle!", {{"handle", "1610612737"}})},
        {"area by name, first handle wins",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EFunctions, "calc")); }, hex(CALC)},
        {"area by name is case-sensitive",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EFunctions, "Main")); },
         failure(MSG_NAME_NOT_FOUND, {{"areaType", "0"}, {"areaName", "Main"}})},
        {"area by name of another type",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EVariables, "main")); },
         failure(MSG_NAME_NOT_FOUND, {{"areaType", "2"}, {"areaName", "main"}})},
        {"area by name, invalid type",
         [=](const CProfilerData2 &d) { return areaText(d.getArea(badType, "main")); },
         failure("Invalid profiler area type!", {{"areaType", "6"}})},
        {"area by name, negative type",
         [=](const CProfilerData2 &d) { return areaText(d.getArea(negativeType, "main")); },
         failure("Invalid profiler area type!", {{"areaType", "-1"}})},
        {"line by line number",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EFunctionLines, "main", 12)); },
         hex(MAIN_LINE_12)},
        {"state by value, first handle wins",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EStateVariables, "mode", 2)); }, hex(MODE_RUN)},
        {"AUX state by value",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EStateAUX, "signal", 1)); }, hex(SIGNAL_HIGH)},
        {"value form refuses other types",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EVariables, "mode", 2)); },
         failure(MSG_NO_VALUE_AREA_TYPE, {{"areaType", "2"}, {"parentAreaName", "mode"}, {"valueOrLineNumber", "2"}})},
        {"value form, no match",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EStateVariables, "mode", 9)); },
         failure("Area with the given name and value not found!",
                 {{"areaType", "3"}, {"areaName", "mode"}, {"valueOrLineNumber", "9"}})},
        {"value form, wrong parent",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EFunctionLines, "calc", 12)); },
         failure("Area with the given name and value not found!",
                 {{"areaType", "1"}, {"areaName", "calc"}, {"valueOrLineNumber", "12"}})},
        {"state by state name, first handle wins",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EStateVariables, "mode", std::string("RUN"))); },
         hex(MODE_RUN)},
        {"state-name form refuses other types",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EFunctions, "mode", std::string("RUN"))); },
         failure(MSG_NO_VALUE_AREA_TYPE, {{"areaType", "0"}, {"parentAreaName", "mode"}, {"stateAreaName", "RUN"}})},
        {"state-name form, no match",
         [](const CProfilerData2 &d) { return areaText(d.getArea(A::EStateAUX, "mode", std::string("RUN"))); },
         failure("Area with the given name and value not found!",
                 {{"areaType", "5"}, {"areaName", "mode"}, {"stateAreaName", "RUN"}})},
        {"hasArea", [](const CProfilerData2 &d) {
             // Names are searched within one type only. "main" exists, but as a function, so
             // asking for it among the variables gives false and no exception.
             return yesNo(d.hasArea(A::EVariables, "counter")) + yesNo(d.hasArea(A::EVariables, "main")) +
                    yesNo(d.hasArea(A::EStateAUX, "HIGH"));
         },
         "truefalsetrue"},
        {"hasArea, invalid type", [=](const CProfilerData2 &d) { return yesNo(d.hasArea(badType, "main")); },
         failure("Invalid profiler area type!", {{"areaType", "6"}})},
        {"statistics by handle, neutral context for functions",
         [](const CProfilerData2 &d) { return statText(d.getStatistics(MAIN)); }, "0x00000010/1"},
        {"statistics by handle of each other type",
         [](const CProfilerData2 &d) {
             std::string text;
             // Functions are left out because the row before covers them. The line is found
             // through its "Neutral" entry, the others although they were added under "ignored" or
             // an empty context.
             for (areaHandle_t h : {MAIN_LINE_12, COUNTER, MODE_RUN, SIGNAL, SIGNAL_HIGH})
                 text += statText(d.getStatistics(h)) + " ";
             return text;
         },
         "0x10000020/3 0x20000030/4 0x30000041/5 0x40000050/6 0x50000060/7 "},
        {"statistics by handle, only in another context",
         [](const CProfilerData2 &d) { return statText(d.getStatistics(CALC)); },
         failure("Profiler statistics not found for handle!", {{"handle", "17"}})},
        {"statistics by name", [](const CProfilerData2 &d) { return statText(d.getStatistics(A::EVariables, "counter")); },
         "0x20000030/4"},
        {"statistics by missing name",
         [](const CProfilerData2 &d) { return statText(d.getStatistics(A::EFunctions, "nothing")); }, noName},
        {"statistics by name of an area without any",
         [](const CProfilerData2 &d) { return statText(d.getStatistics(A::EVariables, "mode")); },
         failure("Profiler statistics not found for handle!", {{"handle", num(MODE)}})},
        {"statistics by value",
         [](const CProfilerData2 &d) { return statText(d.getStatistics(A::EStateVariables, "mode", 2)); },
         "0x30000041/5"},
        {"statistics by line number",
         [](const CProfilerData2 &d) { return statText(d.getStatistics(A::EFunctionLines, "main", 12)); },
         "0x10000020/3"},
        {"statistics by value without any",
         [](const CProfilerData2 &d) { return statText(d.getStatistics(A::EStateVariables, "mode", 0)); },
         failure("Profiler statistics not found for handle!", {{"handle", num(MODE_IDLE)}})},
        {"function statistics by handle and context",
         [](const CProfilerData2 &d) {
             return statText(d.getStatisticsForFunction(MAIN, "Task1")) + " " +
                    statText(d.getStatisticsForFunction(CALC, "Task1"));
         },
         "0x00000010/11 0x00000011/12"},
        {"function statistics by handle, missing context",
         [](const CProfilerData2 &d) { return statText(d.getStatisticsForFunction(MAIN, "Task2")); },
         failure("Profiler function statistics not found for handle and context!",
                 {{"handle", "16"}, {"contextName", "Task2"}})},
        {"function statistics by handle of a variable",
         [](const CProfilerData2 &d) { return statText(d.getStatisticsForFunction(COUNTER, "Neutral")); },
         failure("Invalid profiler area type for funstion statistics map!", {{"areaType", "2"}})},
        {"function statistics by name",
         [](const CProfilerData2 &d) { return statText(d.getStatisticsForFunction(A::EFunctions, "calc", "Task1")); },
         "0x00000011/12"},
        {"function statistics by name, missing in the context",
         [](const CProfilerData2 &d) {
             // The area "calc" exists, so the name lookup succeeds and the failure comes from the
             // context: its 12 hits are stored under "Task1" only. That is why the message differs
             // from the one for a missing name.
             return statText(d.getStatisticsForFunction(A::EFunctions, "calc", "Neutral"));
         },
         failure("Profiler function statistics not found for name!",
                 {{"areaType", "0"}, {"areaName", "calc"}, {"contextName", "Neutral"}})},
        {"function statistics by missing name",
         [](const CProfilerData2 &d) { return statText(d.getStatisticsForFunction(A::EFunctions, "nothing", "T")); },
         noName},
        {"function statistics by name of a variable",
         [](const CProfilerData2 &d) {
             return statText(d.getStatisticsForFunction(A::EVariables, "counter", "Neutral"));
         },
         failure("Invalid profiler area type for funstion statistics map!", {{"areaType", "2"}})},
        {"hasStatisticsForArea by handle",
         [](const CProfilerData2 &d) {
             // Without a context the question is about "Neutral", so CALC gives false in spite of
             // its entry in "Task1". MODE exists without statistics and the last handle doesn't
             // exist at all. Both give false, and neither throws.
             return yesNo(d.hasStatisticsForArea(MAIN)) + yesNo(d.hasStatisticsForArea(CALC)) +
                    yesNo(d.hasStatisticsForArea(COUNTER)) + yesNo(d.hasStatisticsForArea(MODE)) +
                    yesNo(d.hasStatisticsForArea(0x2000abcd));
         },
         "truefalsetruefalsefalse"},
        {"hasStatisticsForArea by name",
         [](const CProfilerData2 &d) {
             // A name that doesn't exist simply gives false here. hasStatisticsForFunction()
             // throws for the same mistake, as a row further down shows, so the two can't be
             // exchanged without thought.
             return yesNo(d.hasStatisticsForArea(A::EVariables, "counter")) +
                    yesNo(d.hasStatisticsForArea(A::EVariables, "nothing")) +
                    yesNo(d.hasStatisticsForArea(A::EFunctions, "calc")) +
                    yesNo(d.hasStatisticsForArea(A::EFunctions, "main"));
         },
         "truefalsefalsetrue"},
        {"hasStatisticsForFunction by handle",
         [](const CProfilerData2 &d) {
             // The third call passes a function line: lines are kept per context just like
             // functions, so the question is allowed for them, whereas a state is refused in the
             // next row.
             return yesNo(d.hasStatisticsForFunction(CALC, "Task1")) +
                    yesNo(d.hasStatisticsForFunction(CALC, "Neutral")) +
                    yesNo(d.hasStatisticsForFunction(MAIN_LINE_12, "Neutral"));
         },
         "truefalsetrue"},
        {"hasStatisticsForFunction by handle of a state",
         [](const CProfilerData2 &d) { return yesNo(d.hasStatisticsForFunction(MODE_RUN, "Neutral")); },
         failure("Invalid profiler area type for funstion statistics map!", {{"areaType", "3"}})},
        {"hasStatisticsForFunction by name",
         [](const CProfilerData2 &d) {
             return yesNo(d.hasStatisticsForFunction(A::EFunctions, "main", "Task1")) +
                    yesNo(d.hasStatisticsForFunction(A::EFunctions, "calc", "Neutral"));
         },
         "truefalse"},
        {"hasStatisticsForFunction by missing name throws",
         [](const CProfilerData2 &d) { return yesNo(d.hasStatisticsForFunction(A::EFunctions, "nothing", "Neutral")); },
         noName},
        {"hasStatisticsForStateArea",
         [](const CProfilerData2 &d) {
             return yesNo(d.hasStatisticsForStateArea(A::EStateVariables, "mode", 2)) +
                    yesNo(d.hasStatisticsForStateArea(A::EStateVariables, "mode", 0)) +
                    yesNo(d.hasStatisticsForStateArea(A::EStateVariables, "mode", 9)) +
                    yesNo(d.hasStatisticsForStateArea(A::EFunctionLines, "main", 12)) +
                    yesNo(d.hasStatisticsForStateArea(A::EFunctionLines, "main", 7)) +
                    yesNo(d.hasStatisticsForStateArea(A::EStateAUX, "signal", 1));
         },
         "truefalsefalsetruefalsetrue"},
        {"hasStatisticsForStateArea, invalid type",
         [=](const CProfilerData2 &d) { return yesNo(d.hasStatisticsForStateArea(badType, "mode", 2)); },
         failure("Invalid profiler area type!", {{"areaType", "6"}})},
        {"statistics maps",
         [](const CProfilerData2 &d) {
             std::string text;
             for (int t = A::EFunctions; t <= A::EStateAUX; ++t)
                 text += num(d.getStatisticsMap(static_cast<A::EAreaType>(t)).size());
             // In "Task1" there are two functions, main and calc, and no lines. An unknown context
             // gives an empty map rather than an exception, which completes the text "200".
             return text + " " + num(d.getStatisticsMap(A::EFunctions, "Task1").size()) +
                    num(d.getStatisticsMap(A::EFunctionLines, "Task1").size()) +
                    num(d.getStatisticsMap(A::EFunctions, "missing").size());
         },
         "111111 200"},
        {"statistics map, invalid type",
         [=](const CProfilerData2 &d) { return num(d.getStatisticsMap(badType).size()); },
         failure("Invalid profiler area type for statistics!", {{"areaType", "6"}})},
        {"statistics map of a context, data type",
         [](const CProfilerData2 &d) { return num(d.getStatisticsMap(A::EAUX, "Neutral").size()); },
         failure("Invalid profiler area type for funstion statistics map!", {{"areaType", "4"}})},
        {"area maps",
         [](const CProfilerData2 &d) {
             std::string text;
             // The digits follow the order of the types: three functions, two lines, two
             // variables, three states, one AUX signal and one state of it. An area added to
             // filledData() changes this text.
             for (int t = A::EFunctions; t <= A::EStateAUX; ++t)
                 text += num(d.getAreasMap(static_cast<A::EAreaType>(t)).size());
             return text;
         },
         "322311"},
        {"area map, invalid type", [=](const CProfilerData2 &d) { return num(d.getAreasMap(badType).size()); },
         failure("Invalid profiler area type!", {{"areaType", "6"}})},
    };
    // One object serves all rows. This works because lookups leave no trace in the data, which a
    // separate test below checks for missing contexts.
    const CProfilerData2SPtr data = filledData();
    for (const Lookup &lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        std::string actual;
        // Written out instead of calling failureOf(), which drops the returned text. Here a row
        // may expect either a result or an exception, and both end up in the same variable.
        try {
            actual = lookup.call(*data);
        } catch (const IException &e) {
            actual = e.getDescription() + "|" + e.getData();
        }
        EXPECT_EQ(lookup.expected, actual);
    }
}

TEST(ProfilerData2, StatisticsOfAFunctionAreTheNeutralOnesBesideOtherContexts)
{
    const CProfilerData2SPtr data = filledData();
    EXPECT_EQ(1u, data->getStatistics(A::EFunctions, "main").getNumHits());
    EXPECT_EQ(11u, data->getStatisticsForFunction(A::EFunctions, "main", "Task1").getNumHits());
    // Absent times stay -1 in the copy handed out.
    EXPECT_EQ(-1, data->getStatistics(MAIN).getNetTotalTime());
}

TEST(ProfilerData2, LookupsOfMissingContextsDoNotCreateThem)
{
    CProfilerData2SPtr data = CProfilerData2::createEmpty();
    data->addArea(A::EFunctions, area(CALC, "calc"));
    data->addStatistics(A::EFunctions, "Task1", statistics(CALC, 2));
    // A context known only from function lines. It must not turn up in the list of contexts at the
    // end, which is built from the functions.
    data->addStatistics(A::EFunctionLines, "Task9", statistics(MAIN_LINE_12, 2));

    // Each query that follows names a different context, or "Neutral", none of which exists for
    // functions. If a lookup inserted an empty map, as operator[] of std::map does, the name would
    // appear in the final list.
    EXPECT_FALSE(data->hasStatisticsForArea(CALC));
    EXPECT_FALSE(data->hasStatisticsForFunction(CALC, "Task2"));
    EXPECT_FALSE(data->hasStatisticsForFunction(A::EFunctions, "calc", "Task3"));
    EXPECT_EQ(0u, data->getStatisticsMap(A::EFunctions, "Task4").size());
    EXPECT_EQ(0u, data->getStatisticsMap(A::EFunctions).size());
    EXPECT_NE("no exception", failureOf([&] { data->getStatistics(CALC); }));
    EXPECT_NE("no exception", failureOf([&] { data->getStatisticsForFunction(CALC, "Task5"); }));

    // Starts with an entry so that the comparison below also proves that getContexts() replaces
    // the contents of the vector and doesn't append to them.
    StrVector contexts = {"left over"};
    data->getContexts(contexts);
    EXPECT_EQ(StrVector({"Task1"}), contexts);
}

TEST(ProfilerData2, ContextsInKeyOrder)
{
    CProfilerData2SPtr data = CProfilerData2::createEmpty();
    StrVector contexts = {"x"};
    data->getContexts(contexts);
    EXPECT_TRUE(contexts.empty());
    // Added out of order, with an empty name among them. The empty name counts as a context like
    // the others and sorts to the front.
    for (const char *name : {"Neutral", "Task1", "", "Idle"})
        data->addStatistics(A::EFunctions, name, statistics(MAIN, 1));
    data->addStatistics(A::EFunctionLines, "LinesOnly", statistics(MAIN_LINE_12, 1));
    data->getContexts(contexts);
    EXPECT_EQ(StrVector({"", "Idle", "Neutral", "Task1"}), contexts);
}

TEST(ProfilerData2, FillOperationsReplaceAndRefuseBadTypes)
{
    CProfilerData2SPtr data = CProfilerData2::createEmpty();
    data->addArea(A::EVariables, area(COUNTER, "counter"));
    // The same handle a second time overwrites the first entry, so COUNTER now has one name,
    // "renamed". The statistics below follow the same rule: the hits become 2 and are not summed
    // to 3.
    data->addArea(A::EVariables, area(COUNTER, "renamed"));
    EXPECT_EQ("renamed", data->getArea(COUNTER).getAreaName());
    data->addStatistics(A::EVariables, "", statistics(COUNTER, 1));
    data->addStatistics(A::EVariables, "", statistics(COUNTER, 2));
    EXPECT_EQ(2u, data->getStatistics(COUNTER).getNumHits());

    const A::EAreaType badType = static_cast<A::EAreaType>(7);
    EXPECT_EQ(failure("Invalid profiler area type!", {{"areaType", "7"}}),
              failureOf([&] { data->addArea(badType, area(COUNTER, "x")); }));
    EXPECT_EQ(failure("Invalid profiler area type for statistics!", {{"areaType", "7"}}),
              failureOf([&] { data->addStatistics(badType, "", statistics(COUNTER, 3)); }));
    // The refused call carried 3 hits for the same handle. Still finding 2 shows that it threw
    // before anything was stored.
    EXPECT_EQ(2u, data->getStatistics(COUNTER).getNumHits());
}

TEST(ProfilerData2, EventBuffer)
{
    CProfilerData2SPtr data = CProfilerData2::createEmpty();
    EXPECT_FALSE(data->isTimeEventAvailable());
    EXPECT_EQ(failure("No time event available!", {}), failureOf([&] { data->peekTimeEvent(); }));
    EXPECT_EQ(failure("No time event available!", {}), failureOf([&] { data->popTimeEvent(); }));

    // The buffer has room for one event. The second push replaces the first event, so time 2 comes
    // out and time 1 is lost. Peeking leaves the event in place, and popping empties the buffer.
    E first;
    first.setTime(1);
    E second;
    second.setTime(2);
    data->pushTimeEvent(first);
    data->pushTimeEvent(second);
    EXPECT_EQ(2, data->peekTimeEvent().getTime());
    EXPECT_TRUE(data->isTimeEventAvailable());
    EXPECT_EQ(2, data->popTimeEvent().getTime());
    EXPECT_FALSE(data->isTimeEventAvailable());
    EXPECT_NE("no exception", failureOf([&] { data->popTimeEvent(); }));
}

TEST(ProfilerAreaIterator, WalksOneMapInHandleOrder)
{
    // The data object is a temporary that nobody else holds, so the walk works only because the
    // iterator keeps a shared pointer to it.
    CProfilerAreaIteratorSPtr it = filledData()->getAreaIterator(A::EFunctions);
    std::vector<std::string> names;
    while (it->hasNext())
        names.push_back(hex(it->next().getHandle()));
    // The handles come out as 0x10, 0x11, 0x12, although the areas were added as 0x12, 0x10, 0x11.
    EXPECT_EQ(std::vector<std::string>({hex(MAIN), hex(CALC), hex(CALC_TWIN)}), names);
    const std::string atEnd = failure(
        "Iterator of profiler areas points out of bounds! Did you call hasNext() before this call?", {});
    EXPECT_EQ(atEnd, failureOf([&] { it->next(); }));

    CProfilerData2SPtr empty = CProfilerData2::createEmpty();
    CProfilerAreaIterator direct(empty, A::EStateAUX);
    EXPECT_FALSE(direct.hasNext());
    EXPECT_EQ(atEnd, failureOf([&] { direct.next(); }));
    EXPECT_EQ(failure("Invalid profiler area type!", {{"areaType", "6"}}),
              failureOf([&] { empty->getAreaIterator(static_cast<A::EAreaType>(6)); }));
    // Without a data object the constructor must throw. Only the fact that it throws is checked,
    // so the wording of the message may change.
    EXPECT_NE("no exception", failureOf([] { CProfilerAreaIterator(CProfilerData2SPtr(), A::EFunctions); }));
}

// A binary time line, record by record: raw handle, value, time.
struct Record {
    // Holds the handle as it stands in the file, with the event kind still in the bits 24 and 25.
    uint32_t handle;
    uint32_t value;
    int64_t time;
};

std::string binaryTimeline(const std::vector<Record> &records)
{
    std::string bytes;
    for (const Record &r : records) {
        // The lowest byte is written first, so 0x03000010 becomes the bytes 10 00 00 03. Shifting
        // instead of copying memory gives the same file on a host of either byte order. A record
        // takes 4 + 4 + 8 = 16 bytes without padding.
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(r.handle >> (8 * i));
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(r.value >> (8 * i));
        // The time is made unsigned before the shift, so that the shift brings in zero bits for a
        // negative time as well.
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>(static_cast<uint64_t>(r.time) >> (8 * i));
    }
    return bytes;
}

// Both kind bits set. Combined with MAIN it gives 0x03000010, while a bare function handle, with
// both bits clear, stands for an exit.
const uint32_t ENTER = 0x03000000;

// main enters, counter 1, calc enters, counter 2 (twice), calc exits,
// counter 1, main exits, at the times 10 to 80.
class ProfilerTimelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = m_folder.file("export.xml.BIN");
        // The write at 70 carries the enter bits on purpose: for a variable they must still decode
        // as a write of COUNTER. The two writes of 2 at 40 and 50 show that a repeated value isn't
        // dropped.
        writeFile(m_file, binaryTimeline({{MAIN | ENTER, 0, 10},
                                          {COUNTER, 1, 20},
                                          {CALC | ENTER, 0, 30},
                                          {COUNTER, 2, 40},
                                          {COUNTER, 2, 50},
                                          {CALC, 0, 60},
                                          {COUNTER | ENTER, 1, 70},
                                          {MAIN, 0, 80}}));
        m_data = filledData();
        // A fatal failure here makes googletest skip the test body, so no test runs on a time line
        // that didn't open.
        ASSERT_TRUE(m_data->openBinaryTimeline(m_file));
    }

    // The times of the events that it hands out, and checks that it then
    // refuses to hand out more.
    static std::string times(const CProfilerTimelineIteratorSPtr &it)
    {
        std::string text;
        // Uses the iterator up, and with it the shared time line behind it, so a second call on
        // the same data gives an empty text. The check after the loop is non-fatal because fatal
        // googletest checks need a function that returns void.
        while (it->hasNext())
            text += num(it->next().getTime()) + " ";
        EXPECT_EQ(failure("No more profiler time events available!", {}), failureOf([&] { it->next(); }));
        return text;
    }

    // Members are destroyed in reverse order. Being declared first, the folder outlives m_data,
    // which has opened a file inside it.
    CScratchFolder m_folder;
    std::string m_file;
    CProfilerData2SPtr m_data;
};

TEST_F(ProfilerTimelineTest, FilterModes)
{
    struct Case {
        const char *name;
        std::function<CProfilerTimelineIteratorSPtr(CProfilerData2 &)> make;
        std::string times;
    };
    // Type, handle and value narrow the result step by step: writes to counter give 20 40 50 70,
    // and with the value 2 only 40 50. A value of 0 is a real condition and no wildcard, so
    // counter with 0 gives nothing, while main with 0 gives its enter and its exit.
    const Case cases[] = {
        {"everything", [](CProfilerData2 &d) { return d.getTimelineIterator(); }, "10 20 30 40 50 60 70 80 "},
        {"any type", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvAny); }, "10 20 30 40 50 60 70 80 "},
        {"writes", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvWrite); }, "20 40 50 70 "},
        {"enters", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvEnter); }, "10 30 "},
        {"exits", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvExit); }, "60 80 "},
        {"suspends", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvSuspend); }, ""},
        {"exits of calc", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvExit, CALC); }, "60 "},
        {"any event of calc", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvAny, CALC); }, "30 60 "},
        {"writes of counter", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvWrite, COUNTER); },
         "20 40 50 70 "},
        {"writes of 2 to counter",
         [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvWrite, COUNTER, 2); }, "40 50 "},
        {"writes of 1 to counter",
         [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvWrite, COUNTER, 1); }, "20 70 "},
        {"any event of counter with 0", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvAny, COUNTER, 0); },
         ""},
        {"value 0 of main", [](CProfilerData2 &d) { return d.getTimelineIterator(E::EEvAny, MAIN, 0); }, "10 80 "},
        {"direct construction, type and handle",
         [](CProfilerData2 &d) {
             // The value 5 matches no event of main, whose enter at 10 has the value 0. The event
             // still comes out, because the filter mode compares only type and handle.
             // shared_from_this() needs an object that is already owned by a shared pointer, as it
             // is here.
             return std::make_shared<CProfilerTimelineIterator>(d.shared_from_this(), E::EEvEnter, MAIN, 5,
                                                                CProfilerTimelineIterator::EFilterTypeHandle);
         },
         "10 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens the time line anew, because the case before has read its own to the end
        // and there is no rewinding.
        CProfilerData2SPtr data = filledData();
        ASSERT_TRUE(data->openBinaryTimeline(m_file));
        EXPECT_EQ(c.times, times(c.make(*data)));
    }
}

TEST_F(ProfilerTimelineTest, IteratorsShareTheBufferAndThePosition)
{
    CProfilerTimelineIteratorSPtr writes = m_data->getTimelineIterator(E::EEvWrite);
    CProfilerTimelineIteratorSPtr enters = m_data->getTimelineIterator(E::EEvEnter);
    // Calls next() without hasNext() first, so next() has to look for a matching event itself. It
    // reads past the enter at 10 to reach the write at 20.
    EXPECT_EQ(20, writes->next().getTime());
    EXPECT_EQ(40, writes->next().getTime());
    // The enter of calc at 30 was skipped by the writes and is gone.
    EXPECT_EQ("", times(enters));
    // The search for an enter read on to the end of the file, so the writes at 50 and 70 are gone
    // for the other iterator too.
    EXPECT_FALSE(writes->hasNext());

    CProfilerData2SPtr data = filledData();
    ASSERT_TRUE(data->openBinaryTimeline(m_file));
    writes = data->getTimelineIterator(E::EEvWrite);
    enters = data->getTimelineIterator(E::EEvEnter);
    // Asking twice must not move on. The first call reads the enter at 10 and leaves it in the
    // buffer of the data object, and the second finds it there, which the peek below confirms.
    EXPECT_TRUE(enters->hasNext());
    EXPECT_TRUE(enters->hasNext());
    EXPECT_EQ(10, data->peekTimeEvent().getTime());
    // The buffered enter is not a write: the writes discard it.
    EXPECT_EQ(20, writes->next().getTime());
    // The reading position now stands behind 20, so the next enter is that of calc at 30. After it
    // the writes still find 40, 50 and 70, and pass over the exits at 60 and 80.
    EXPECT_EQ(30, enters->next().getTime());
    EXPECT_EQ("40 50 70 ", times(writes));
    EXPECT_EQ("", times(data->getTimelineIterator()));
}

TEST_F(ProfilerTimelineTest, IteratorsKeepTheDataObjectAlive)
{
    CProfilerTimelineIteratorSPtr all = m_data->getTimelineIterator();
    CProfilerAreaIteratorSPtr areas = m_data->getAreaIterator(A::EVariables);
    // Observes the object without owning it, so expired() tells exactly when the last owner has
    // let go.
    std::weak_ptr<CProfilerData2> watch = m_data;
    m_data.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ("10 20 30 40 50 60 70 80 ", times(all));
    EXPECT_EQ(COUNTER, areas->next().getHandle());
    // Both iterators own the data object, even though they have nothing in common otherwise. It is
    // released only when the second one is gone.
    all.reset();
    areas.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(ProfilerTimelineIterator, EmptyTimelines)
{
    CScratchFolder folder;
    CProfilerData2SPtr data = filledData();
    // No time line has been opened on this object yet. The iterator can be made all the same and
    // simply has nothing to hand out.
    EXPECT_FALSE(data->getTimelineIterator()->hasNext());

    // A missing file is reported through the return value and not by an exception. The iterator
    // made afterwards behaves like one on an empty time line.
    EXPECT_FALSE(data->openBinaryTimeline(folder.file("missing.BIN")));
    CProfilerTimelineIteratorSPtr it = data->getTimelineIterator(E::EEvAny);
    EXPECT_FALSE(it->hasNext());
    EXPECT_EQ(failure("No more profiler time events available!", {}), failureOf([&] { it->next(); }));

    writeFile(folder.file("empty.BIN"), "");
    // An existing file of zero bytes opens successfully, in contrast to the missing one, and has
    // no events. The caller can tell the two apart only by this return value.
    ASSERT_TRUE(data->openBinaryTimeline(folder.file("empty.BIN")));
    EXPECT_FALSE(data->getTimelineIterator()->hasNext());

    EXPECT_NE("no exception", failureOf([] {
                  CProfilerTimelineIterator(CProfilerData2SPtr(), E::EEvAny, 0, 0,
                                            CProfilerTimelineIterator::EFilterType);
              }));
}

} // namespace
