// The measured profiler statistics of one area.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzers/cprofilerstatistics2.h"
#include "core/iexception.h"

using namespace velm;

namespace cprofilerstatistics2_test {
namespace {

typedef CProfilerStatistics2 S;

// Every time of block b, member m gets a value of its own: 1000 * (b + 1) + m.
S numbered()
{
    S stats;
    stats.setHandle(0x10000007);
    stats.setAreaName("main");
    stats.setParentAreaName("app");
    stats.setAreaValue(42);
    stats.setNumHits(9);
    for (int b = 0; b < S::NUM_TIME_TYPES; ++b) {
        S::STimeStats &t = stats.getTimeRef(static_cast<S::ETimeType>(b));
        // The bases are 1000 for net, 2000 for gross, 3000 for call, 4000 for period and 5000 for
        // outside times. A value thus tells where it came from: 2004 can only be the gross
        // maximum.
        const int64_t base = 1000 * (b + 1);
        // The list relies on the member order total, min, minStart, minEnd, max, maxStart, maxEnd,
        // average. The getter test uses the same order as offsets 0 to 7.
        t = {base + 0, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7};
    }
    // In order: average, minimum, maximum, time of the minimum, time of the maximum. The fractions
    // are exact in binary, so the tests may compare them with plain equality.
    stats.getValueStatsRef() = {1.5, -2.25, 8.75, 11, 12};
    return stats;
}

// Compares through the public getters and toString(). The text covers the eight times of each
// block, but it leaves out the handle, the parent area and the value statistics, so these need
// comparisons of their own.
void expectSame(const S &expected, const S &actual)
{
    EXPECT_EQ(expected.getHandle(), actual.getHandle());
    EXPECT_EQ(expected.getAreaName(), actual.getAreaName());
    EXPECT_EQ(expected.getParentAreaName(), actual.getParentAreaName());
    EXPECT_EQ(expected.getAreaValue(), actual.getAreaValue());
    EXPECT_EQ(expected.getNumHits(), actual.getNumHits());
    EXPECT_EQ(expected.toString(), actual.toString());
    for (int b = 0; b < S::NUM_TIME_TYPES; ++b) {
        const S::ETimeType type = static_cast<S::ETimeType>(b);
        EXPECT_EQ(expected.getMinStartTime(type), actual.getMinStartTime(type));
        EXPECT_EQ(expected.getMaxEndTime(type), actual.getMaxEndTime(type));
    }
    EXPECT_EQ(expected.getValueAverage(), actual.getValueAverage());
    EXPECT_EQ(expected.getValueMin(), actual.getValueMin());
    EXPECT_EQ(expected.getValueMax(), actual.getValueMax());
    EXPECT_EQ(expected.getValueTimeOfMin(), actual.getValueTimeOfMin());
    EXPECT_EQ(expected.getValueTimeOfMax(), actual.getValueTimeOfMax());
}

TEST(ProfilerStatistics2, DefaultsMarkEverythingNotMeasured)
{
    // Being const, the object also makes the loop below go through the read-only getTimeRef().
    const S stats;
    EXPECT_EQ(0u, stats.getHandle());
    EXPECT_EQ(0u, stats.getAreaId());
    EXPECT_EQ("", stats.getAreaName());
    EXPECT_EQ("", stats.getParentAreaName());
    EXPECT_EQ(0u, stats.getAreaValue());
    EXPECT_EQ(0u, stats.getNumHits());
    for (int b = 0; b < S::NUM_TIME_TYPES; ++b) {
        SCOPED_TRACE(b);
        const S::STimeStats &t = stats.getTimeRef(static_cast<S::ETimeType>(b));
        // A time of -1 means not measured, which keeps it apart from a measured 0. Handle, area
        // value and hit count start at 0 instead.
        for (int64_t value : {t.total, t.min, t.minStart, t.minEnd, t.max, t.maxStart, t.maxEnd,
                              t.average})
            EXPECT_EQ(-1, value);
    }
    EXPECT_EQ(-1.0, stats.getValueAverage());
    EXPECT_EQ(-1.0, stats.getValueMin());
    EXPECT_EQ(-1.0, stats.getValueMax());
    EXPECT_EQ(-1, stats.getValueTimeOfMin());
    EXPECT_EQ(-1, stats.getValueTimeOfMax());
}

TEST(ProfilerStatistics2, TimeRefSelectsTheBlockOfEachType)
{
    S stats = numbered();
    const struct {
        S::ETimeType type;
        // The first member of the block. The loop also checks the last one, the average, at total
        // + 7, so a block that begins or ends in the wrong place is noticed.
        int64_t total;
    } blocks[] = {{S::ENetTimes, 1000},     {S::EGrossTimes, 2000},   {S::ECallTimes, 3000},
                  {S::EPeriodTimes, 4000},  {S::EOutsideTimes, 5000}, {S::EInactiveTimes, 5000}};
    for (const auto &b : blocks) {
        SCOPED_TRACE(b.type);
        EXPECT_EQ(b.total, stats.getTimeRef(b.type).total);
        EXPECT_EQ(b.total + 7, stats.getTimeRef(b.type).average);
    }
    // Outside and inactive times are two names for one block, so a change through one is seen
    // through the other.
    EXPECT_EQ(&stats.getTimeRef(S::EOutsideTimes), &stats.getTimeRef(S::EInactiveTimes));
    // getTimeRef() gives access to the stored block, not to a copy: the getter returns 77
    // afterwards and no longer 3004.
    stats.getTimeRef(S::ECallTimes).max = 77;
    EXPECT_EQ(77, stats.getCallMaxTime());

    // The unknown marker and numbers on both sides of the valid range. Each must be refused before
    // it is used to pick a block.
    for (int bad : {static_cast<int>(S::EUnknown), 7, -1}) {
        SCOPED_TRACE(bad);
        try {
            stats.getTimeRef(static_cast<S::ETimeType>(bad));
            ADD_FAILURE() << "nothing thrown";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ("Invalid time type in profiler statistics!", e.getDescription());
            // Only the part with the offending number is looked for, so further data in the
            // exception doesn't disturb the test.
            EXPECT_NE(std::string::npos,
                      e.getData().find("__timeType__: " + std::to_string(bad)));
        }
        // The getters that take a type must refuse the same values, not just getTimeRef().
        EXPECT_THROW(stats.getTotalTime(static_cast<S::ETimeType>(bad)), IllegalArgumentException);
    }
}

TEST(ProfilerStatistics2, GettersReadTheirMemberOfTheirBlock)
{
    const S stats = numbered();
    // A std::function made from a member function pointer takes the object as its first argument,
    // which lets getters be kept in a table.
    typedef std::function<int64_t(const S &, S::ETimeType)> TypedGetter;
    // The number beside each getter is the member's offset within a block, as laid out by
    // numbered().
    const std::vector<std::pair<TypedGetter, int>> typed = {
        {&S::getTotalTime, 0},    {&S::getMinTime, 1}, {&S::getMinStartTime, 2},
        {&S::getMinEndTime, 3},   {&S::getMaxTime, 4}, {&S::getMaxStartTime, 5},
        {&S::getMaxEndTime, 6},   {&S::getAverageTime, 7}};
    for (int b = 0; b < S::NUM_TIME_TYPES; ++b)
        for (size_t g = 0; g < typed.size(); ++g) {
            SCOPED_TRACE(std::to_string(b) + "/" + std::to_string(g));
            // For example, b = 2 with getMaxTime and offset 4 gives 3004, the call maximum.
            EXPECT_EQ(1000 * (b + 1) + typed[g].second,
                      typed[g].first(stats, static_cast<S::ETimeType>(b)));
        }

    // The shortcuts have their block built into the name, so the expected number checks block and
    // member at once: 4007 is block 4000, member 7.
    typedef std::function<int64_t(const S &)> Shortcut;
    const struct {
        const char *name;
        Shortcut get;
        int64_t expected;
    } shortcuts[] = {
        {"NetTotal", &S::getNetTotalTime, 1000},       {"NetMin", &S::getNetMinTime, 1001},
        {"NetMax", &S::getNetMaxTime, 1004},           {"NetAverage", &S::getNetAverageTime, 1007},
        {"GrossTotal", &S::getGrossTotalTime, 2000},   {"GrossMin", &S::getGrossMinTime, 2001},
        {"GrossMax", &S::getGrossMaxTime, 2004},       {"GrossAverage", &S::getGrossAverageTime, 2007},
        {"CallTotal", &S::getCallTotalTime, 3000},     {"CallMin", &S::getCallMinTime, 3001},
        {"CallMax", &S::getCallMaxTime, 3004},         {"CallAverage", &S::getCallAverageTime, 3007},
        {"PeriodMin", &S::getPeriodMinTime, 4001},     {"PeriodMax", &S::getPeriodMaxTime, 4004},
        {"PeriodAverage", &S::getPeriodAverageTime, 4007},
        {"OutsideTotal", &S::getOutsideTotalTime, 5000}, {"OutsideMin", &S::getOutsideMinTime, 5001},
        {"OutsideMax", &S::getOutsideMaxTime, 5004},   {"OutsideAverage", &S::getOutsideAverageTime, 5007}};
    for (const auto &s : shortcuts) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.expected, s.get(stats));
    }
    // The area id is the handle that numbered() has set. It has no setter call of its own there.
    EXPECT_EQ(0x10000007u, stats.getAreaId());
    EXPECT_EQ(1.5, stats.getValueAverage());
    EXPECT_EQ(-2.25, stats.getValueMin());
    EXPECT_EQ(8.75, stats.getValueMax());
    EXPECT_EQ(11, stats.getValueTimeOfMin());
    EXPECT_EQ(12, stats.getValueTimeOfMax());
}

TEST(ProfilerStatistics2, CopyAndAssignmentTakeEveryField)
{
    const S original = numbered();
    const S copied(original);
    expectSame(original, copied);
    // Starts with the defaults, so a field left out of the assignment would keep its 0, -1 or
    // empty text and differ from the original.
    S assigned;
    assigned = original;
    expectSame(original, assigned);
    // A copy is a value of its own.
    S changed(original);
    changed.getTimeRef(S::ENetTimes).min = 5;
    changed.getValueStatsRef().max = 0.5;
    EXPECT_EQ(1001, original.getNetMinTime());
    EXPECT_EQ(8.75, original.getValueMax());
}

TEST(ProfilerStatistics2, TextNamesEveryTimeOfEveryBlock)
{
    S stats = numbered();
    // Puts a time that was not measured among the others, to show that it is printed as -1 and not
    // left out.
    stats.getTimeRef(S::EPeriodTimes).total = -1;
    std::string blocks;
    // In the order of the time types, because the loop uses the type's number as the index.
    const char *names[] = {"netTimes", "grossTimes", "callTimes", "periodTimes", "outsideTimes"};
    for (int b = 0; b < S::NUM_TIME_TYPES; ++b) {
        const int base = 1000 * (b + 1);
        // Block 3 holds the period times, whose total was set to -1 above. Everything else follows
        // the numbering, so its minimum is 4001.
        blocks += std::string("\n  ") + names[b] + ": " +
                  "\n    total: " + (b == 3 ? std::string("-1") : std::to_string(base)) +
                  "\n    min: " + std::to_string(base + 1) +
                  "\n    minStart: " + std::to_string(base + 2) +
                  "\n    minEnd: " + std::to_string(base + 3) +
                  "\n    max: " + std::to_string(base + 4) +
                  "\n    maxStart: " + std::to_string(base + 5) +
                  "\n    maxEnd: " + std::to_string(base + 6) +
                  "\n    average: " + std::to_string(base + 7);
    }
    EXPECT_EQ("CProfilerStatistic2:\n  areaName: main\n  value: 42\n  numHits: 9" + blocks,
              stats.toString());
}

} // namespace
} // namespace cprofilerstatistics2_test
