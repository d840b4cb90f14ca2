// The expected profiler values of one area.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/ctestprofilerstatistics.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace ctestprofilerstatistics_test {
namespace {

// Checks the expected profiler values of one area: how its name is qualified, how its value is
// classified, and how hit limits and time records are stored. Hits are kept in a sequence
// addressed by index 0 or 1, while each kind of time is a sub-record created on first writable
// access. Parsing ends with a conversion that moves the older flat minTime, maxTime and totalTime
// into netTime, and the last tests cover that move and its refusal when both forms are present.
// Failures are captured by failureOf, which gives their kind, message and data for comparison.
typedef CTestProfilerStatistics P;

// Parses the text into a new area under an optional parent. The conversion of old time keys has
// already run when the area is returned, so callers see the converted form.
CTestProfilerStatisticsSPtr parseArea(const std::string &text, const CTestBaseSPtr &parent = {})
{
    auto area = std::make_shared<P>(parent);
    CYAMLUtil::parseTestBase(text, area);
    return area;
}

TEST(ProfilerStatistics, KeysKindsAndDeprecatedIds)
{
    struct SCase {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    };
    const SCase cases[] = {{P::E_SECTION_AREA_NAME, "name", CTestObject::EYAMLScalar},
                           {P::E_SECTION_AREA_VALUE, "value", CTestObject::EYAMLScalar},
                           {P::E_SECTION_NET_TIME, "netTime", CTestObject::ETestBase},
                           {P::E_SECTION_GROSS_TIME, "grossTime", CTestObject::ETestBase},
                           {P::E_SECTION_CALL_TIME, "callTime", CTestObject::ETestBase},
                           {P::E_SECTION_PERIOD_TIME, "periodTime", CTestObject::ETestBase},
                           {P::E_SECTION_OUTSIDE_TIME, "outsideTime", CTestObject::ETestBase},
                           {P::E_SECTION_HITS, "hits", CTestObject::EYAMLSeqence},
                           {P::E_SECTION_MIN_AREA_TIME, "minTime", CTestObject::EYAMLSeqence},
                           {P::E_SECTION_MAX_AREA_TIME, "maxTime", CTestObject::EYAMLSeqence},
                           {P::E_SECTION_TOTAL_AREA_TIME, "totalTime", CTestObject::EYAMLSeqence}};
    auto area = std::make_shared<P>();
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.key, area->getTagName(c.id));
        EXPECT_EQ(c.type, area->getSectionType(c.id));
    }
    IntVector ids;
    area->getSectionIds(ids);
    // The three flat time sections, 8 to 10, are left out of the regular ids and reported only as
    // deprecated. The numbers are fixed here, so inserting a section in the middle of the
    // enumeration fails this test.
    EXPECT_EQ((IntVector{0, 1, 2, 3, 4, 5, 6, 7}), ids);
    IntVector deprecated;
    area->getDeprecatedSectionIds(deprecated);
    EXPECT_EQ((IntVector{8, 9, 10}), deprecated);
}

TEST(ProfilerStatistics, QualifiedAreaNames)
{
    struct SCase {
        const char *name;
        const char *value;
        const char *file;
        const char *qualified;
        const char *forStateVar;
    };
    // The file is appended after two commas unless the name already contains them: main with
    // app.elf gives main,,app.elf, but main,,boot.elf keeps its own file. A single comma does not
    // count as qualified, so "," becomes ",,,a.elf". For state variables the value follows after a
    // percent sign, blanks included, as in "% RUN"; a value of blanks only adds nothing.
    const SCase cases[] = {
        {"main", "", "app.elf", "main,,app.elf", "main,,app.elf"},
        {"main,,boot.elf", "", "app.elf", "main,,boot.elf", "main,,boot.elf"},
        {"main", "", "", "main,,", "main,,"},
        {"main", "3", "app.elf", "main,,app.elf", "main,,app.elf%3"},
        {"main", "  ", "app.elf", "main,,app.elf", "main,,app.elf"},
        {"state", " RUN", "a.elf", "state,,a.elf", "state,,a.elf% RUN"},
        {",", "", "a.elf", ",,,a.elf", ",,,a.elf"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.value + "|" + c.file);
        auto area = std::make_shared<P>();
        area->setAreaName(c.name);
        area->setAreaValue(c.value);
        EXPECT_EQ(c.qualified, area->getQualifiedAreaName(c.file));
        EXPECT_EQ(c.forStateVar, area->getQualifiedAreaNameForStateVar(c.file));
    }
}

TEST(ProfilerStatistics, AreaValueSetAndNumber)
{
    struct SCase {
        const char *value;
        bool isSet;
        bool isNumber;
    };
    // Blank text counts as not set, although getAreaValue() still returns it unchanged. Leading
    // blanks and a sign are accepted in a number, so " 12" and "+7" are numeric, whereas "x1" is
    // set but not a number.
    const SCase cases[] = {{"", false, false},      {" \t\n ", false, false}, {" 12", true, true},
                           {"-1", true, true},       {"+7", true, true},        {"STATE_A", true, false},
                           {"x1", true, false}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.value);
        auto area = std::make_shared<P>();
        area->setAreaValue(c.value);
        EXPECT_EQ(c.isSet, area->isAreaValueSet());
        EXPECT_EQ(c.isNumber, area->isAreaValueNumber());
        EXPECT_EQ(c.value, area->getAreaValue());
    }
    auto area = std::make_shared<P>();
    area->setAreaValue("3");
    // Clearing has to empty the section itself, not only make the value read as blank.
    area->clearAreaValue();
    EXPECT_FALSE(area->isAreaValueSet());
    EXPECT_TRUE(area->isSectionEmpty(P::E_SECTION_AREA_VALUE));
}

TEST(ProfilerStatistics, HitLimits)
{
    auto area = std::make_shared<P>();
    // Setting only index 1 fills index 0 with an empty placeholder, so the stored pair is "", "5".
    area->setHits("5", 1);
    EXPECT_EQ("", area->getHits(0));
    EXPECT_EQ("5", area->getHits(1));
    // Emptying the only real limit must also drop the placeholder, which leaves the whole section
    // empty.
    area->setHits("", 1);
    EXPECT_EQ("", area->getHits(0));
    EXPECT_TRUE(area->isSectionEmpty(P::E_SECTION_HITS));
    area->setHits("2", 0);
    EXPECT_EQ("2", area->getHits(0));
    // Reading is lenient where writing is strict: an index outside the sequence, even a negative
    // one, reads as an empty string.
    for (int index : {5, -1})
        EXPECT_EQ("", area->getHits(index));

    SFailure bad = failureOf([&] { area->setHits("9", 2); });
    EXPECT_EQ("Invalid index for profiler min/max sequence!", bad.message);
    EXPECT_EQ((std::vector<std::string>{"index=2"}), bad.data);
    EXPECT_EQ("2", area->getHits(0));
    EXPECT_EQ("", area->getHits(1));
    // On an area without hits, a refused index must not leave an empty hits section behind, so the
    // index has to be checked before the sequence is created.
    auto fresh = std::make_shared<P>();
    failureOf([&] { fresh->setHits("9", 2); });
    EXPECT_FALSE(fresh->isSectionSet(P::E_SECTION_HITS));

    area->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { area->setHits("3", 0); }).kind);
    EXPECT_EQ("2", area->getHits(0));
}

TEST(ProfilerStatistics, TimeRecordsAreMadeOnDemand)
{
    auto area = std::make_shared<P>();
    // Const access still returns a usable record when the section is unset, but does not attach it
    // to the area, so reading never changes what is written out.
    CTestProfilerTimeSPtr constTime = area->getTime(P::E_SECTION_GROSS_TIME, true);
    ASSERT_TRUE(constTime);
    EXPECT_FALSE(area->isSectionSet(P::E_SECTION_GROSS_TIME));

    // Writable access creates the record, links it to the area as parent and stores it. Later
    // const access must return this same object, not a copy.
    CTestProfilerTimeSPtr gross = area->getTime(P::E_SECTION_GROSS_TIME, false);
    EXPECT_EQ(area, gross->getParent());
    gross->setTime(CTestProfilerTime::E_SECTION_AVERAGE_TIME, "3ms", 0);
    EXPECT_EQ(gross, area->getTime(P::E_SECTION_GROSS_TIME, true));
    EXPECT_EQ("grossTime:\n  average:\n  - 3ms\n", area->toString());

    // Hits is a sequence, not a time record, so asking for it as a time is an argument error.
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { area->getTime(P::E_SECTION_HITS, false); }).kind);
    SFailure create = failureOf([&] { area->createTestBase(P::E_SECTION_HITS, 0); });
    EXPECT_EQ("IllegalStateException", create.kind);
    EXPECT_NE(std::string::npos, create.message.find("CTestProfilerStatistics"));
    // The data names the refused section by its number; hits is 7 in the id list.
    EXPECT_EQ((std::vector<std::string>{"section=7"}), create.data);
}

TEST(ProfilerStatistics, OldFlatTimesMoveIntoNetTime)
{
    // The net time record does not exist in this text, so the conversion has to create it and
    // rename minTime to min and totalTime to total. Comments must travel with their keys.
    auto area = parseArea("name: f\n"
                          "# lowest\n"
                          "minTime: [1, 2]  # ns\n"
                          "totalTime: [0, 9]\n");
    // The moved keys are indented under netTime, but the comment line above min keeps its original
    // column.
    EXPECT_EQ("name: f\n"
              "netTime:\n"
              "# lowest\n"
              "  min: [1, 2]  # ns\n"
              "  total: [0, 9]\n",
              area->toString());
    CTestProfilerTimeSPtr net = area->getTime(P::E_SECTION_NET_TIME, true);
    EXPECT_EQ("2", net->getTime(CTestProfilerTime::E_SECTION_MIN_TIME, 1));
    EXPECT_EQ("", net->getTime(CTestProfilerTime::E_SECTION_MAX_TIME, 0));
    // The old sections must be empty after the move; otherwise the same limits would be held
    // twice.
    EXPECT_TRUE(area->isSectionEmpty(P::E_SECTION_MIN_AREA_TIME));
    EXPECT_TRUE(area->isSectionEmpty(P::E_SECTION_TOTAL_AREA_TIME));

    // Without old keys no empty netTime may appear.
    EXPECT_EQ("name: g\n", parseArea("name: g\n")->toString());
}

TEST(ProfilerStatistics, OldAndNewTimesTogetherAreRefused)
{
    const std::string text = "totalTime: [1]\nnetTime:\n  max: [5]\n";
    struct SCase {
        const char *what;
        CTestBaseSPtr parent;
        const char *testSpec;
    };
    // The message data names the enclosing test: T1 when the area hangs under that node, and "/"
    // when it has no parent.
    const SCase cases[] = {{"no container", CTestBaseSPtr(), "/"},
                           {"in a test", CNode::make("T1"), "T1"}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Through the parser the refusal surfaces as a ParserException, so the original exception
        // has to be checked by a direct call.
        SFailure failure = failureOf([&] { parseArea(text, c.parent); });
        EXPECT_EQ("ParserException", failure.kind);
        auto area = std::make_shared<P>(c.parent);
        CYAMLUtil::parseTestBase("netTime:\n  max: [5]\n", area);
        // The old value is added after a valid parse, so that the mixture exists only when
        // parsingEnd() is called by hand and its exception arrives unwrapped.
        area->getYAMLObj(P::E_SECTION_TOTAL_AREA_TIME, false)->getSequence().add(CYAMLScalar("1"));
        SFailure direct = failureOf([&] { area->parsingEnd(); });
        EXPECT_EQ("IllegalStateException", direct.kind);
        EXPECT_EQ("It is not allowed to mix deprecated profiler statistics items (minTime, "
                  "maxTime, or totalTime) with new items (netTime). Please remove one of the "
                  "items from test specification.",
                  direct.message);
        EXPECT_EQ((std::vector<std::string>{std::string("testSpec=") + c.testSpec}), direct.data);
    }
}

TEST(ProfilerStatistics, CastRefusesOtherClasses)
{
    SFailure cast = failureOf([] { P::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestProfilerStatistic.", cast.message);
    // A null pointer is not a wrong class: it passes through the cast as null.
    EXPECT_FALSE(P::cast(CTestBaseSPtr()));
}

} // namespace
} // namespace ctestprofilerstatistics_test
