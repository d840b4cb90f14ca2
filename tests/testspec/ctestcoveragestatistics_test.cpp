// Expected coverage of one function.
#include <gtest/gtest.h>

#include <functional>

#include "analyzers/ccoveragestatistic2.h"
#include "testrecords.h"
#include "testspec/ctestcoveragestatistics.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace ctestcoveragestatistics_test {
namespace {

// Checks the record of coverage expected for one function. Percentages are kept as the text that
// was given and turned into numbers when read, so spelling and comments survive a round trip. The
// tests go through the keys, the setters with their two getters, the parsing and writing of YAML,
// and the filling of the record from measured counts.
typedef CTestCoverageStatistics S;

// Parsing does not check the numbers: "code: abc" gets through here, and the failure comes only
// when the getter converts the text.
CTestCoverageStatisticsSPtr parseStat(const std::string &text)
{
    auto stat = std::make_shared<S>();
    CYAMLUtil::parseTestBase(text, stat);
    return stat;
}

TEST(CoverageStatistics, KeysKindsAndDeprecatedMcDc)
{
    const std::vector<std::pair<int, const char *>> keys = {
        {S::E_SECTION_FUNC_NAME, "func"},           {S::E_SECTION_BYTES_EXECUTED, "code"},
        {S::E_SECTION_SOURCE_LINES_EXECUTED, "sourceLines"}, {S::E_SECTION_BRANCH_EXECUTED, "branches"},
        {S::E_SECTION_BRANCH_TAKEN, "taken"},       {S::E_SECTION_BRANCH_NOT_TAKEN, "notTaken"},
        {S::E_SECTION_BRANCH_BOTH, "both"},         {S::E_SECTION_EXECUTION_COUNT, "execCount"}};
    auto stat = std::make_shared<S>();
    IntVector ids;
    stat->getSectionIds(ids);
    // The sizes must match before the loop, which reads ids at every position of keys.
    ASSERT_EQ(keys.size(), ids.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].first, ids[i]);
        EXPECT_EQ(keys[i].second, stat->getTagName(ids[i]));
        EXPECT_EQ(CTestObject::EYAMLScalar, stat->getSectionType(ids[i]));
    }
    // The deprecated section is not among the ids from getSectionIds, but it keeps its key and
    // type, so text that still holds it can be parsed.
    IntVector deprecated;
    stat->getDeprecatedSectionIds(deprecated);
    EXPECT_EQ((IntVector{S::E_SECTION_MC_DC}), deprecated);
    EXPECT_EQ("mcDc", stat->getTagName(S::E_SECTION_MC_DC));
    EXPECT_EQ(CTestObject::EYAMLBool, stat->getSectionType(S::E_SECTION_MC_DC));
}

TEST(CoverageStatistics, PercentagesKeepTextAndReadAsNumbers)
{
    struct SCase {
        std::function<void(S &, const std::string &)> set;
        std::function<float(S &)> number;
        std::function<std::string(S &)> text;
    };
    // Each row joins the setter, the number getter and the text getter of one percentage, so that
    // all six pass through the same steps.
    const std::vector<SCase> cases = {
        {&S::setCodeExecuted, &S::getBytesExecuted, &S::getBytesExecutedText},
        {&S::setSourceLinesExecuted, &S::getSourceLinesExecuted, &S::getSourceLinesExecutedText},
        {&S::setBranchExecuted, &S::getBranchExecuted, &S::getBranchExecutedText},
        {&S::setBranchTaken, &S::getBranchTaken, &S::getBranchTakenText},
        {&S::setBranchNotTaken, &S::getBranchNotTaken, &S::getBranchNotTakenText},
        {&S::setBranchBoth, &S::getBranchBoth, &S::getBranchBothText},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const SCase &c = cases[i];
        S stat;
        // A value never set reads as 0 but has empty text, so only the text tells it from a stored
        // zero.
        EXPECT_EQ(0.0f, c.number(stat));
        EXPECT_EQ("", c.text(stat));
        c.set(stat, "75.5");
        EXPECT_EQ(75.5f, c.number(stat));
        EXPECT_EQ("75.5", c.text(stat));
        // Unlike the parser, the setter checks the text first and throws before storing, so 75.5
        // is still there afterwards.
        EXPECT_EQ("IllegalArgumentException", failureOf([&] { c.set(stat, "abc"); }).kind);
        EXPECT_EQ("75.5", c.text(stat));
        // Empty text is not refused as a bad number; it clears the value.
        c.set(stat, "");
        EXPECT_EQ("", c.text(stat));
    }
}

TEST(CoverageStatistics, ExecutionCountAndRoundTrip)
{
    // "90.0" must not become "90", and the comment after main must stay, because the output is
    // compared with this text character by character.
    const std::string text = "func: main  # entry\ncode: 100\nsourceLines: 90.0\nexecCount: 3\n";
    auto stat = parseStat(text);
    EXPECT_EQ(3, stat->getExecutionCount());
    EXPECT_EQ("90.0", stat->getSourceLinesExecutedText());
    EXPECT_EQ(text, stat->toString());
    EXPECT_EQ(0, std::make_shared<S>()->getExecutionCount());
    EXPECT_EQ("IllegalArgumentException",
              failureOf([] { parseStat("execCount: many\n")->getExecutionCount(); }).kind);
    EXPECT_EQ("IllegalArgumentException",
              failureOf([] { parseStat("code: abc\n")->getBytesExecuted(); }).kind);
}

TEST(CoverageStatistics, McDcFromOldFilesIsDropped)
{
    // The old key is accepted on input and left out when the record is written.
    auto stat = parseStat("func: f\nmcDc: true\n");
    EXPECT_EQ("func: f\n", stat->toString());
}

TEST(CoverageStatistics, MeasuredValuesAsPercentages)
{
    // Bytes and lines hold the total and then the executed count; conditions hold the total, only
    // true, only false, and both. In "partial", 1 of 8 bytes is 12.5, 2 of 3 lines is 66.6667, and
    // branches are (2 + 1 + 3) / 8 = 75. A total of 0 gives -1 instead of a division by zero. In
    // "large counts" the sum of the conditions exceeds 32 bits, yet gives 200, which is not capped
    // at 100. The execution count is passed on as it is, even when it is -1.
    struct SCase {
        const char *what;
        int32_t bytes[2], lines[2], conditions[4], executions; // all first
        const char *text;
    };
    const SCase cases[] = {
        {"partial", {8, 1}, {3, 2}, {8, 2, 1, 3}, 4,
         "func: f\ncode: 12.5\nsourceLines: 66.6667\nbranches: 75\ntaken: 25\nnotTaken: 12.5\n"
         "both: 37.5\nexecCount: 4\n"},
        {"nothing counted", {0, 0}, {0, 0}, {0, 0, 0, 0}, 0,
         "func: f\ncode: -1\nsourceLines: -1\nbranches: -1\ntaken: -1\nnotTaken: -1\nboth: -1\n"
         "execCount: 0\n"},
        {"full", {4, 4}, {1, 1}, {2, 0, 0, 2}, 7,
         "func: f\ncode: 100\nsourceLines: 100\nbranches: 100\ntaken: 0\nnotTaken: 0\nboth: 100\n"
         "execCount: 7\n"},
        {"large counts", {INT32_MAX, INT32_MAX}, {3, 1}, {INT32_MAX, INT32_MAX, INT32_MAX, 0}, -1,
         "func: f\ncode: 100\nsourceLines: 33.3333\nbranches: 200\ntaken: 100\nnotTaken: 100\n"
         "both: 0\nexecCount: -1\n"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.what);
        CCoverageStatistic2 measured(CCoverageStatistic2::EFunction);
        measured.setAreaName("f");
        measured.setBytesAll(c.bytes[0]);
        measured.setBytesExecuted(c.bytes[1]);
        measured.setLinesAll(c.lines[0]);
        measured.setLinesExecuted(c.lines[1]);
        measured.setConditionsAll(c.conditions[0]);
        measured.setConditionsTrue(c.conditions[1]);
        measured.setConditionsFalse(c.conditions[2]);
        measured.setConditionsBoth(c.conditions[3]);
        measured.setExecutionCount(c.executions);
        // The record starts with other values, so the comparison also shows that the measured ones
        // replace them.
        auto stat = parseStat("func: old\ncode: 1\n");
        stat->setMeasuredValues(measured);
        EXPECT_EQ(c.text, stat->toString());
    }
    auto stat = std::make_shared<S>();
    // A const record refuses measured values just as it would a single setter.
    stat->setConst(true);
    EXPECT_EQ("IllegalStateException",
              failureOf([&] { stat->setMeasuredValues(CCoverageStatistic2(CCoverageStatistic2::EFunction)); })
                  .kind);
}

TEST(CoverageStatistics, CastRefusesOtherClasses)
{
    SFailure cast = failureOf([] { S::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestCoverageStatistics.", cast.message);
    EXPECT_FALSE(S::cast(CTestBaseSPtr()));
}

} // namespace
} // namespace ctestcoveragestatistics_test
