// The limits of one kind of profiler time, and the limit sequences.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/ctestprofilertime.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace ctestprofilertime_test {
namespace {

// Checks the limits stored for one kind of profiler time. setMinMax is tested first on bare
// sequences, because the index and trimming rules it enforces are the ones setTime and getTime
// show on a whole record. A separate table covers a2d, which turns a limit text with an optional
// unit into nanoseconds, and the messages it gives for text it refuses.
typedef CTestProfilerTime T;

// Flattens a sequence to plain strings so that a whole result can be compared in one expectation.
StrVector textsOf(const CYAMLSequence &sequence)
{
    StrVector texts;
    sequence.getStrVector(texts);
    return texts;
}

TEST(ProfilerTime, KeysAndKinds)
{
    const std::vector<std::pair<int, const char *>> keys = {
        {T::E_SECTION_MIN_TIME, "min"},         {T::E_SECTION_MIN_START_TIME, "minStart"},
        {T::E_SECTION_MIN_END_TIME, "minEnd"},  {T::E_SECTION_MAX_TIME, "max"},
        {T::E_SECTION_MAX_START_TIME, "maxStart"}, {T::E_SECTION_MAX_END_TIME, "maxEnd"},
        {T::E_SECTION_TOTAL_TIME, "total"},     {T::E_SECTION_AVERAGE_TIME, "average"}};
    auto time = std::make_shared<T>();
    IntVector ids;
    time->getSectionIds(ids);
    // Fatal on purpose: the loop below uses one index for both lists.
    ASSERT_EQ(keys.size(), ids.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].second);
        EXPECT_EQ(keys[i].first, ids[i]);
        EXPECT_EQ(keys[i].second, time->getTagName(ids[i]));
        EXPECT_EQ(CTestObject::EYAMLSeqence, time->getSectionType(ids[i]));
    }
}

TEST(ProfilerTime, SetMinMaxKeepsTheSequenceNormalised)
{
    struct SCase {
        StrVector before;
        const char *value;
        int index;
        StrVector after;
    };
    // The result holds at most two items and no trailing empty ones. Clearing index 0 of 1, 7
    // leaves an empty placeholder, so that 7 stays the upper limit; clearing index 1 instead
    // shortens the list to 1. In the last row, 2 replaces 1, the third item is cut off, and the
    // empty second item then goes as well, leaving just 2.
    const SCase cases[] = {
        {{}, "5", 0, {"5"}},
        {{}, "", 0, {}},
        {{}, "5", 1, {"", "5"}},
        {{}, "", 1, {}},
        {{"1"}, "7", 1, {"1", "7"}},
        {{"1"}, "", 1, {"1"}},
        {{"1", "7"}, "", 1, {"1"}},
        {{"1", "7"}, "2", 0, {"2", "7"}},
        {{"1", "7"}, "", 0, {"", "7"}},
        {{"", "5"}, "", 1, {}},
        {{"1"}, "", 0, {}},
        {{"1", "", "3"}, "2", 0, {"2"}},
    };
    for (const SCase &c : cases) {
        CYAMLSequence sequence;
        for (const std::string &text : c.before)
            sequence.add(CYAMLScalar(text));
        SCOPED_TRACE(sequence.getValue() + " <- " + c.value + " at " + std::to_string(c.index));
        setMinMax(sequence, c.value, c.index);
        EXPECT_EQ(c.after, textsOf(sequence));
    }
    CYAMLSequence sequence;
    sequence.add(CYAMLScalar("1"));
    // Index 2 is refused even though the sequence could grow, and the existing item must survive
    // the failed call.
    SFailure bad = failureOf([&] { setMinMax(sequence, "9", 2); });
    EXPECT_EQ("IllegalArgumentException", bad.kind);
    EXPECT_EQ("Invalid index for profiler min/max sequence!", bad.message);
    EXPECT_EQ((std::vector<std::string>{"index=2"}), bad.data);
    EXPECT_EQ((StrVector{"1"}), textsOf(sequence));
}

TEST(ProfilerTime, TimesReadAndWrittenByIndex)
{
    auto time = std::make_shared<T>();
    // Reading an unset limit must not create its section.
    EXPECT_EQ("", time->getTime(T::E_SECTION_MAX_TIME, 0));
    EXPECT_FALSE(time->isSectionSet(T::E_SECTION_MAX_TIME));
    time->setTime(T::E_SECTION_MAX_TIME, "10us", 1);
    EXPECT_EQ("", time->getTime(T::E_SECTION_MAX_TIME, 0));
    EXPECT_EQ("10us", time->getTime(T::E_SECTION_MAX_TIME, 1));
    for (int index : {2, 5, -1})
        EXPECT_EQ("", time->getTime(T::E_SECTION_MAX_TIME, index));
    // The lower limit is an empty placeholder here. It has to survive writing and parsing, or 10us
    // would come back at index 0 and turn from an upper into a lower limit.
    const std::string text = time->toString();
    auto back = std::make_shared<T>();
    CYAMLUtil::parseTestBase(text, back);
    EXPECT_EQ("", back->getTime(T::E_SECTION_MAX_TIME, 0));
    EXPECT_EQ("10us", back->getTime(T::E_SECTION_MAX_TIME, 1));
    EXPECT_EQ(text, back->toString());

    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { time->setTime(T::E_SECTION_MIN_TIME, "1", 2); }).kind);
    // The index is refused before a sequence is created, so the section remains unset.
    EXPECT_FALSE(time->isSectionSet(T::E_SECTION_MIN_TIME));
    time->setConst(true);
    EXPECT_EQ("IllegalStateException",
              failureOf([&] { time->setTime(T::E_SECTION_MAX_TIME, "1", 0); }).kind);
    EXPECT_EQ("", time->getTime(T::E_SECTION_MAX_TIME, 0));
}

TEST(ProfilerTime, TimeTextsInNanoseconds)
{
    // Without a unit the number is taken as nanoseconds. Underscores are only digit separators:
    // 1_5ms is 15 ms, that is 15e6 ns, not 1.5 ms. Exponents work together with units, so 1e3us is
    // 1000 times 1000 ns, or 1e6.
    const std::vector<std::pair<const char *, double>> cases = {
        {"10us", 10000.0},     {"2.5ms", 2500000.0}, {"1_000_000", 1000000.0},
        {"5 s", 5e9},          {"7ns", 7.0},         {" 12 ", 12.0},
        {"-3us", -3000.0},     {"1_5ms", 15e6},      {"+4ms", 4e6},
        {"\t8 ns\r\n", 8.0},   {"0.5s", 5e8},        {"1e3us", 1e6},
        {"1_000 us", 1e6},     {"-2_5", -25.0},      {"3", 3.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_DOUBLE_EQ(c.second, T::a2d(c.first));
    }
    const char *const invalidTime =
        "Invalid time value! Use a number with an optional unit ns, us, ms or s.";
    // The messages tell the stage that failed: blank input is caught first, while "ms" becomes
    // empty only once its unit is removed. Units are case sensitive and just one is taken off, so
    // "5 MS" and "4msms" fail. Texts such as nan, inf and 0x10, which strtod would accept, are
    // refused too.
    const std::vector<std::pair<const char *, const char *>> failures = {
        {"   ", "Can not convert empty string to integer!"},
        {"", "Can not convert empty string to integer!"},
        {"_5", "Can not convert string starting with underscore to integer!"},
        {"_5ms", "Can not convert string starting with underscore to integer!"},
        {"+_5", "Can not convert string number starting with underscore to integer!"},
        {"-_5", "Can not convert string number starting with underscore to integer!"},
        {"abc", "Conversion from string to double failed!"},
        {"ms", "Conversion from string to double failed, because the string is empty!"},
        {"5 MS", invalidTime},
        {"10 sec", invalidTime},
        {"1 min", invalidTime},
        {"5Ms", invalidTime},
        {"1.5x", invalidTime},
        {"2 h", invalidTime},
        {"3 u s", invalidTime},
        {"4msms", invalidTime},
        {"nan", invalidTime},
        {"inf", invalidTime},
        {"0x10", invalidTime}};
    for (const auto &f : failures) {
        SCOPED_TRACE(f.first);
        SFailure failure = failureOf([&] { T::a2d(f.first); });
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ(f.second, failure.message);
        // This compares pointers, not text. It works because the table rows hold the very pointer
        // invalidTime; a row with its own copy of the message would skip the data check.
        if (f.second == invalidTime) {
            EXPECT_EQ((std::vector<std::string>{std::string("value=") + f.first}), failure.data);
        }
    }
}

TEST(ProfilerTime, CastRefusesOtherClasses)
{
    SFailure cast = failureOf([] { T::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestProfilerTime.", cast.message);
    EXPECT_FALSE(T::cast(CTestBaseSPtr()));
}

} // namespace
} // namespace ctestprofilertime_test
