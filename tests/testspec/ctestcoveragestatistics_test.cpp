// Expected coverage of one function.
#include <gtest/gtest.h>

#include <functional>

#include "testrecords.h"
#include "testspec/ctestcoveragestatistics.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace {

typedef CTestCoverageStatistics S;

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
    ASSERT_EQ(keys.size(), ids.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].first, ids[i]);
        EXPECT_EQ(keys[i].second, stat->getTagName(ids[i]));
        EXPECT_EQ(CTestObject::EYAMLScalar, stat->getSectionType(ids[i]));
    }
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
        EXPECT_EQ(0.0f, c.number(stat));
        EXPECT_EQ("", c.text(stat));
        c.set(stat, "75.5");
        EXPECT_EQ(75.5f, c.number(stat));
        EXPECT_EQ("75.5", c.text(stat));
        EXPECT_EQ("IllegalArgumentException", failureOf([&] { c.set(stat, "abc"); }).kind);
        EXPECT_EQ("75.5", c.text(stat));
        c.set(stat, "");
        EXPECT_EQ("", c.text(stat));
    }
}

TEST(CoverageStatistics, ExecutionCountAndRoundTrip)
{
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
    auto stat = parseStat("func: f\nmcDc: true\n");
    EXPECT_EQ("func: f\n", stat->toString());
}

TEST(CoverageStatistics, CastRefusesOtherClasses)
{
    SFailure cast = failureOf([] { S::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestCoverageStatistics.", cast.message);
    EXPECT_FALSE(S::cast(CTestBaseSPtr()));
}

} // namespace
