// The coverage part of the analyzer settings.
#include <gtest/gtest.h>

#include <functional>

#include "testrecords.h"
#include "testspec/ctestanalyzercoverage.h"
#include "testspec/ctestfilter.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace {

typedef CTestAnalyzerCoverage C;

// Uses the constructor without arguments, so the part stands alone without an analyzer above it.
// The caller gets the same object that the parser filled.
CTestAnalyzerCoverageSPtr parseCoverage(const std::string &text)
{
    auto coverage = std::make_shared<C>();
    CYAMLUtil::parseTestBase(text, coverage);
    return coverage;
}

// Gives the function names in list order, which is what the swap test compares. The list is
// fetched in const mode, so calling this on a part without statistics returns an empty vector and
// does not create the section.
StrVector functionsOf(C &coverage)
{
    StrVector names;
    CTestBaseListSPtr statistics = coverage.getStatisticsList(true);
    for (int i = 0; i < statistics->size(); ++i)
        names.push_back(coverage.getStatistics(i)->getFunctionName());
    return names;
}

TEST(AnalyzerCoverage, KeysKindsDefaultsAndEnumTexts)
{
    struct SCase {
        const char *key;
        CTestObject::ETestObjType type;
    };
    // The position of a row is its section id: the loop uses id both as the index into this table
    // and as the argument to the coverage part. A new section has to be inserted at its id, not
    // just appended.
    const SCase cases[] = {{"isActive", CTestObject::EYAMLBool},
                           {"isMeasureAllFunctions", CTestObject::EYAMLBool},
                           {"isIgnoreNonReachableCode", CTestObject::EYAMLBool},
                           {"mergeScope", CTestObject::EYAMLEnum},
                           {"mergeFilter", CTestObject::ETestBase},
                           {"exportFormat", CTestObject::EYAMLEnum},
                           {"formatVariant", CTestObject::EYAMLScalar},
                           {"exportFile", CTestObject::EYAMLScalar},
                           {"isAssemblerInfo", CTestObject::EYAMLBool},
                           {"isLaunchViewer", CTestObject::EYAMLBool},
                           {"isExportModuleLines", CTestObject::EYAMLBool},
                           {"isExportSources", CTestObject::EYAMLBool},
                           {"isExportFunctionLines", CTestObject::EYAMLBool},
                           {"isExportAsm", CTestObject::EYAMLBool},
                           {"isExportRanges", CTestObject::EYAMLBool},
                           {"exportFunctionsFilter", CTestObject::EYAMLScalar},
                           {"exportModulesFilter", CTestObject::EYAMLScalar},
                           {"statistics", CTestObject::ETestBaseList}};
    auto coverage = std::make_shared<C>();
    IntVector ids;
    coverage->getSectionIds(ids);
    // Stops the test if the number of sections differs, since the loop below reads exactly 18
    // entries from ids.
    ASSERT_EQ(18u, ids.size());
    for (int id = 0; id < 18; ++id) {
        SCOPED_TRACE(cases[id].key);
        EXPECT_EQ(id, ids[id]);
        EXPECT_EQ(cases[id].key, coverage->getTagName(id));
        EXPECT_EQ(cases[id].type, coverage->getSectionType(id));
        if (cases[id].type == CTestObject::EYAMLBool) {
            EXPECT_EQ(0, coverage->getDefaultValue(id));
        }
    }
    EXPECT_EQ(C::EX_CCAsXML, coverage->getDefaultValue(C::E_SECTION_EXPORT_FORMAT));
    EXPECT_EQ(C::ENone, coverage->getDefaultValue(C::E_SECTION_MERGE_SCOPE));
    StrVector texts;
    // The vector is reused for the merge scope without clearing, so this also relies on
    // getEnumValues replacing the six format texts with the four scope texts.
    coverage->getEnumValues(C::E_SECTION_EXPORT_FORMAT, texts);
    EXPECT_EQ((StrVector{"HTML", "Text", "CSV", "XML", "Review (HTML)", "Review (Text)"}), texts);
    coverage->getEnumValues(C::E_SECTION_MERGE_SCOPE, texts);
    EXPECT_EQ((StrVector{"none", "siblingsOnly", "siblingsAndParent", "all"}), texts);
}

TEST(AnalyzerCoverage, UnsetReadsAndEnumTextsInYaml)
{
    auto coverage = std::make_shared<C>();
    EXPECT_EQ(C::EX_CCAsXML, coverage->getExportFormat());
    EXPECT_EQ(C::ENone, coverage->getMergeScope());
    EXPECT_EQ(E_DEFAULT, coverage->isIgnoreNonReachableCode());
    EXPECT_EQ("", coverage->getExportFormatVariant());

    // This text contains a space and parentheses and is still expected without quotes in the YAML
    // output.
    coverage->setExportFormat(C::EX_CCAsReviewHTML);
    EXPECT_EQ("exportFormat: Review (HTML)\n", coverage->toString());
    struct SCase {
        const char *text;
        C::EMergeScope scope;
    };
    // The first row matters although ENone is also what an unset scope reads as: the text "none"
    // must be accepted as an enum value when it is written out explicitly.
    const SCase scopes[] = {{"none", C::ENone},
                            {"siblingsOnly", C::ESiblingsOnly},
                            {"siblingsAndParent", C::ESiblingsAndParent},
                            {"all", C::EAll}};
    for (const SCase &s : scopes) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(s.scope, parseCoverage(std::string("mergeScope: ") + s.text + "\n")->getMergeScope());
    }
    auto read = parseCoverage("isIgnoreNonReachableCode: true\nexportFormat: Text\n");
    EXPECT_EQ(E_TRUE, read->isIgnoreNonReachableCode());
    EXPECT_EQ(C::EX_CCAsText, read->getExportFormat());
}

TEST(AnalyzerCoverage, FlagsAndTextsAreKept)
{
    struct SFlag {
        const char *key;
        std::function<void(C &, ETristate)> set;
        std::function<ETristate(C &)> get;
    };
    // The key is what appears in YAML and does not always match the method names: isAssemblerInfo
    // is written by setAssemblyInfo and read by isProvideAssemblerInfo. Each row ties the three
    // together, so a setter that wrote to a neighbouring section would show up in the text.
    const SFlag flags[] = {
        {"isActive", &C::setActive, &C::isActive},
        {"isMeasureAllFunctions", &C::setMeasureAllFunctions, &C::isMeasureAllFunctions},
        {"isAssemblerInfo", &C::setAssemblyInfo, &C::isProvideAssemblerInfo},
        {"isLaunchViewer", &C::setLaunchViewer, &C::isLaunchViewer},
        {"isExportModuleLines", &C::setExportModuleLines, &C::isExportModuleLines},
        {"isExportSources", &C::setExportSources, &C::isExportSources},
        {"isExportFunctionLines", &C::setExportFunctionLines, &C::isExportFunctionLines},
        {"isExportAsm", &C::setExportAsm, &C::isExportAsm},
        {"isExportRanges", &C::setExportRanges, &C::isExportRanges}};
    for (const SFlag &f : flags) {
        SCOPED_TRACE(f.key);
        auto coverage = std::make_shared<C>();
        EXPECT_EQ(E_DEFAULT, f.get(*coverage));
        // False is used on purpose as the hard case: it equals the section's default value of 0,
        // yet an explicit false must be kept and written out. Dropping it as redundant would make
        // it read back as E_DEFAULT.
        f.set(*coverage, E_FALSE);
        EXPECT_EQ(E_FALSE, f.get(*coverage));
        EXPECT_EQ(std::string(f.key) + ": false\n", coverage->toString());
    }
    struct SText {
        const char *key;
        std::function<void(C &, const std::string &)> set;
        std::function<std::string(C &)> get;
    };
    const SText texts[] = {
        {"formatVariant", &C::setExportFormatVariant, &C::getExportFormatVariant},
        {"exportFile", &C::setExportFileName, &C::getExportFileName},
        {"exportFunctionsFilter", &C::setExportFunctionsFilter, &C::getExportFunctionsFilter},
        {"exportModulesFilter", &C::setExportModulesFilter, &C::getExportModulesFilter}};
    for (const SText &t : texts) {
        SCOPED_TRACE(t.key);
        auto coverage = std::make_shared<C>();
        // The star stands inside the text, not at its start, where YAML would take it for an
        // alias. The value can therefore be written as a plain scalar, and the expected output has
        // no quotes.
        t.set(*coverage, "cov*.x");
        EXPECT_EQ("cov*.x", t.get(*coverage));
        EXPECT_EQ(std::string(t.key) + ": cov*.x\n", coverage->toString());
    }
}

TEST(AnalyzerCoverage, ExportFormatSetterRefusesConstAndUnknown)
{
    auto coverage = std::make_shared<C>();
    // Six format texts exist, so 6 is the first number without one. The later const check uses a
    // valid format, which separates the two refusals, and the part must still be empty after both.
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { coverage->setExportFormat(static_cast<C::ECoverageExportFormat>(6)); }).kind);
    coverage->setConst(true);
    EXPECT_EQ("IllegalStateException",
              failureOf([&] { coverage->setExportFormat(C::EX_CCAsCSV); }).kind);
    EXPECT_TRUE(coverage->isEmpty());
}

TEST(AnalyzerCoverage, MergeFilterIsAFilterOfThisPart)
{
    auto coverage = parseCoverage("mergeScope: all\nmergeFilter:\n  filterId: f1\n");
    CTestFilterSPtr filter = coverage->getMergeFilter(true);
    ASSERT_TRUE(filter);
    EXPECT_EQ("f1", filter->getFilterId());
    EXPECT_EQ(coverage, filter->getParent());

    auto fresh = std::make_shared<C>();
    // Looking at the filter in const mode yields an empty filter and leaves the section unset, so
    // asking for it does not change the written text.
    EXPECT_TRUE(fresh->getMergeFilter(true)->isEmpty());
    EXPECT_FALSE(fresh->isSectionSet(C::E_SECTION_MERGE_FILTER));
    // The filter returned in non-const mode belongs to the part, so a value set on it appears in
    // the part's own output without any further call to store it.
    fresh->getMergeFilter(false)->setFilterId("f2");
    EXPECT_EQ("mergeFilter:\n  filterId: f2\n", fresh->toString());
}

TEST(AnalyzerCoverage, StatisticsByIndexAndName)
{
    auto empty = std::make_shared<C>();
    // The two lookups treat a missing entry differently: a search by name answers -1, an access by
    // index throws with the index and the list size as data. Neither may create the statistics
    // section as a side effect, which is checked last.
    EXPECT_EQ(-1, empty->findStatistic("main"));
    SFailure none = failureOf([&] { empty->getStatistics(0); });
    EXPECT_EQ("IllegalArgumentException", none.kind);
    EXPECT_EQ("Invalid index for coverage statistics!", none.message);
    EXPECT_EQ((std::vector<std::string>{"idx=0", "statSize=0"}), none.data);
    EXPECT_FALSE(empty->isSectionSet(C::E_SECTION_STATISTICS));

    // The name "main" occurs twice, at 0 and 2, and the search must return the first. "Main" is a
    // separate entry at 1, so case counts, and "mai" finds nothing, so a prefix is not enough.
    auto coverage = parseCoverage("statistics:\n- func: main\n- func: Main\n- func: main\n");
    EXPECT_EQ(0, coverage->findStatistic("main"));
    EXPECT_EQ(1, coverage->findStatistic("Main"));
    EXPECT_EQ(-1, coverage->findStatistic("mai"));
    EXPECT_EQ("Main", coverage->getStatistics(1)->getFunctionName());
    // With three entries, 3 is the first index past the end. A -1 is refused here too: unlike
    // swapStatistics, getStatistics does not count negative indexes from the end.
    for (int index : {3, -1}) {
        SCOPED_TRACE(index);
        SFailure bad = failureOf([&] { coverage->getStatistics(index); });
        EXPECT_EQ((std::vector<std::string>{"idx=" + std::to_string(index), "statSize=3"}), bad.data);
    }
}

TEST(AnalyzerCoverage, SwapStatistics)
{
    struct SCase {
        int first;
        int second;
        StrVector after;
    };
    // Negative positions count from the end, so with three entries -1 means 3 - 1 = 2 and -3 means
    // 0. The row {-2, -1} thus swaps positions 1 and 2 and turns a, b, c into a, c, b. Equal
    // positions must leave the order alone.
    const SCase cases[] = {{0, 2, {"c", "b", "a"}},
                           {2, 0, {"c", "b", "a"}},
                           {1, 1, {"a", "b", "c"}},
                           {0, 1, {"b", "a", "c"}},
                           {-1, 0, {"c", "b", "a"}},
                           {-2, -1, {"a", "c", "b"}},
                           {-3, 1, {"b", "a", "c"}}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "<->" + std::to_string(c.second));
        auto coverage = parseCoverage("statistics:\n- func: a\n- func: b\n- func: c\n");
        coverage->swapStatistics(c.first, c.second);
        EXPECT_EQ(c.after, functionsOf(*coverage));
    }
    auto coverage = parseCoverage("statistics:\n- func: a\n- func: b\n");
    // With two entries position 2 does not exist. The first position is valid, so the unchanged
    // order afterwards shows that nothing is moved before both positions have been checked.
    EXPECT_EQ("IllegalArgumentException", failureOf([&] { coverage->swapStatistics(0, 2); }).kind);
    EXPECT_EQ((StrVector{"a", "b"}), functionsOf(*coverage));
    coverage->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { coverage->swapStatistics(0, 1); }).kind);
    EXPECT_EQ((StrVector{"a", "b"}), functionsOf(*coverage));
}

TEST(AnalyzerCoverage, AssignStatisticsCopiesWithThisParent)
{
    // The comment line stands above the key and is therefore stored as the new-line comment of the
    // statistics key. It has to travel with the list when the list is assigned.
    auto source = parseCoverage("# expected\nstatistics:\n- func: a\n  code: 80\n");
    auto target = parseCoverage("statistics:\n- func: old\n");
    // The target already holds an entry named "old". Equal texts afterwards mean that the old list
    // was replaced rather than extended, and that the comment was taken over.
    target->assignStatistics(source);
    EXPECT_EQ(source->toString(), target->toString());
    EXPECT_EQ("# expected\n", target->getComment(C::E_SECTION_STATISTICS, CTestBase::KEY,
                                                 CTestBase::NEW_LINE_COMMENT));
    // The entries must be copies. They need the target as their parent, while the source keeps its
    // own objects, so renaming the copied entry to "b" must leave "a" in the source.
    CTestCoverageStatisticsSPtr copied = target->getStatistics(0);
    EXPECT_NE(source->getStatistics(0), copied);
    EXPECT_EQ(target, copied->getParent());
    copied->setFunctionName("b");
    EXPECT_EQ("a", source->getStatistics(0)->getFunctionName());

    // Assigning from a part without statistics removes the section from the target; it does not
    // leave the old entries or an empty list behind.
    target->assignStatistics(std::make_shared<C>());
    EXPECT_FALSE(target->isSectionSet(C::E_SECTION_STATISTICS));
    target->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { target->assignStatistics(source); }).kind);
}

TEST(AnalyzerCoverage, CreateTestBaseAndCastRefuse)
{
    auto coverage = std::make_shared<C>();
    // For the list section createTestBase makes one entry, not the list itself, as the cast in the
    // next check shows. The new entry already has this part as its parent.
    EXPECT_EQ(coverage, coverage->createTestBase(C::E_SECTION_STATISTICS, 0)->getParent());
    EXPECT_TRUE(CTestCoverageStatistics::cast(coverage->createTestBase(C::E_SECTION_STATISTICS, 0)));
    EXPECT_TRUE(CTestFilter::cast(coverage->createTestBase(C::E_SECTION_MERGE_FILTER, 0)));
    // The export file is a scalar section with id 7, so no record can be made for it and the id is
    // reported in the exception data.
    SFailure create = failureOf([&] { coverage->createTestBase(C::E_SECTION_EXPORT_FILE, 0); });
    EXPECT_EQ("IllegalStateException", create.kind);
    EXPECT_EQ("Can not create section in velm::CTestAnalyzerCoverage::createTestBase!", create.message);
    EXPECT_EQ((std::vector<std::string>{"section=7"}), create.data);

    SFailure cast = failureOf([] { C::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestAnalyzerCoverage.", cast.message);
    EXPECT_FALSE(C::cast(CTestBaseSPtr()));
}

} // namespace
