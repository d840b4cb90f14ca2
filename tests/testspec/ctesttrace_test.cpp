// The old top-level trace, coverage and profiler sections: their tables,
// the open-mode check and the tidying of what old files wrote.
#include <gtest/gtest.h>

#include "mergingparent.h"
#include "testrecords.h"
#include "testspec/ctestcoverage.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestprofiler.h"
#include "testspec/ctestprofilerstatistics.h"
#include "testspec/ctesttrace.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace ctesttrace_test {
namespace {

// Holds the trace, coverage and profiler records to literal tables and literal YAML. Records are
// made either directly with a null parent, to look at the section tables, casts and creation, or
// through parse, to see what loading accepts, rewrites or refuses. The coverage and profiler
// expectations are built on the trace rows, so a change to the shared sections shows up in all
// three classes. Loading differs between them: coverage rewrites old values as it reads, while
// trace and profiler give a resume run mode back as written.
typedef CTestTrace T;
typedef CTestCoverage C;
typedef CTestProfiler P;

// Builds a record without a parent and lets the YAML reader fill it in place. An exception from
// reading passes straight through, which the tests of refused input depend on.
template <class Record>
std::shared_ptr<Record> parse(const std::string &text)
{
    auto record = std::make_shared<Record>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(text, record);
    return record;
}

// One expected row of a section table. Its position in the vector is part of the expectation,
// because rows are matched with the section ids by index.
struct SKey {
    int id;
    const char *key;
    CTestObject::ETestObjType type;
    // Compared only for types that do not order after EYAMLBool; in other rows the 0 is a filler.
    int defaultValue;
};

// The order must be that of getSectionIds. Rows added here also move the coverage and profiler
// rows, since both tables start as copies of this one.
const std::vector<SKey> TRACE_KEYS = {
    {T::SECTION_RUN_MODE, "runMode", CTestObject::EYAMLEnum, 0},
    {T::SECTION_DOCUMENT, "document", CTestObject::EYAMLScalar, 0},
    {T::SECTION_OPEN_MODE, "openMode", CTestObject::EYAMLScalar, 0},
    {T::SECTION_TRIGGER, "trigger", CTestObject::EYAMLScalar, 0},
    {T::SECTION_IS_SLOW_RUN, "isSlowRun", CTestObject::EYAMLBool, 0},
    {T::SECTION_IS_SAVE_AFTER_TEST, "isSaveAfterTest", CTestObject::EYAMLBool, 0},
    {T::SECTION_IS_CLOSE_AFTER_TEST, "isCloseAfterTest", CTestObject::EYAMLBool, 0},
    {T::SECTION_EXPORT_FORMAT, "exportFormat", CTestObject::EYAMLEnum, -1},
    {T::SECTION_EXPORT_FILE, "exportFile", CTestObject::EYAMLScalar, 0},
};

TEST(CTestTraceTest, TablesOfTheThreeClasses)
{
    // The nine trace rows come first and the fourteen rows of coverage follow, so 23 ids are
    // expected, with the inherited sections in front.
    std::vector<SKey> coverageKeys = TRACE_KEYS;
    coverageKeys.insert(coverageKeys.end(),
                        {{C::SECTION_IS_ASSEMBLER_INFO, "isAssemblerInfo", CTestObject::EYAMLBool, 0},
                         {C::SECTION_FORMAT_VARIANT, "formatVariant", CTestObject::EYAMLScalar, 0},
                         {C::SECTION_IS_LAUNCH_VIEWER, "isLaunchViewer", CTestObject::EYAMLBool, 0},
                         {C::SECTION_IS_EXPORT_MODULE_LINES, "isExportModuleLines", CTestObject::EYAMLBool, 0},
                         {C::SECTION_IS_EXPORT_SOURCES, "isExportSources", CTestObject::EYAMLBool, 0},
                         {C::SECTION_IS_EXPORT_FUNCTION_LINES, "isExportFunctionLines", CTestObject::EYAMLBool, 0},
                         {C::SECTION_IS_EXPORT_ASM, "isExportAsm", CTestObject::EYAMLBool, 0},
                         {C::SECTION_IS_EXPORT_RANGES, "isExportRanges", CTestObject::EYAMLBool, 0},
                         {C::SECTION_EXPORT_FUNCTIONS_FILTER, "exportFunctionsFilter", CTestObject::EYAMLScalar, 0},
                         {C::SECTION_EXPORT_MODULES_FILTER, "exportModulesFilter", CTestObject::EYAMLScalar, 0},
                         {C::SECTION_STATISTICS, "statistics", CTestObject::ETestBaseList, 0},
                         {C::SECTION_RANGESET, "rangeset", CTestObject::EYAMLScalar, 0},
                         {C::SECTION_IS_DECISION_COVERAGE, "isDecisionCoverage", CTestObject::EYAMLBool, 0},
                         {C::SECTION_BITMAP_FILE, "bitmapFile", CTestObject::EYAMLScalar, 0}});
    std::vector<SKey> profilerKeys = TRACE_KEYS;
    // Five rows after the nine shared ones make 14. The active-only flag is the one boolean row
    // with default 1, so a profiler section that leaves it out must still report it as on.
    profilerKeys.insert(profilerKeys.end(),
                        {{P::SECTION_IS_PROFILE_AUX, "isProfileAUX", CTestObject::EYAMLBool, 0},
                         {P::SECTION_IS_SAVE_HISTORY, "isSaveHistory", CTestObject::EYAMLBool, 0},
                         {P::SECTION_IS_EXPORT_ACTIVE_ONLY, "isExportActiveOnly", CTestObject::EYAMLBool, 1},
                         {P::SECTION_CODE_AREAS, "codeAreas", CTestObject::ETestBaseList, 0},
                         {P::SECTION_DATA_AREAS, "dataAreas", CTestObject::ETestBaseList, 0}});
    struct {
        const char *name;
        // Held by the base pointer, so one loop can question all three classes through the common
        // interface.
        CTestBaseSPtr record;
        std::vector<SKey> keys;
        // Order matters here too: the whole list is compared. The same format stands at different
        // places in different classes, for example XML is fourth for trace and second for
        // profiler.
        std::vector<std::string> exportFormats;
        const char *defaultExportFormat;
    } const cases[] = {
        {"trace", std::make_shared<CTestTrace>(CTestBaseSPtr()), TRACE_KEYS,
         {"Text", "CSV", "Binary", "XML"}, "XML"},
        {"coverage", std::make_shared<CTestCoverage>(CTestBaseSPtr()), coverageKeys,
         {"HTML", "Text", "CSV", "XML", "Review (HTML)", "Review (Text)", "XML2"}, "XML"},
        {"profiler", std::make_shared<CTestProfiler>(CTestBaseSPtr()), profilerKeys,
         {"Text", "XML", "CSV", "Text1", "Binary"}, "CSV"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IntVector ids;
        c.record->getSectionIds(ids);
        // This has to be an assertion that stops the test: the loop below indexes the expected
        // rows by the size of ids, and a longer ids would read past their end.
        ASSERT_EQ(c.keys.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            const SKey &k = c.keys[i];
            SCOPED_TRACE(k.key);
            EXPECT_EQ(k.id, ids[i]);
            EXPECT_EQ(k.key, c.record->getTagName(k.id));
            EXPECT_EQ(k.type, c.record->getSectionType(k.id));
            // Defaults are asked for only where the type test lets them through, so the list
            // sections are not queried for one.
            if (k.type <= CTestObject::EYAMLBool) {
                EXPECT_EQ(k.defaultValue, c.record->getDefaultValue(k.id));
            }
        }
        // Coverage must come back empty as well, although its load still rewrites old keys such as
        // rangeset; that tidying is not announced through this list.
        IntVector deprecated;
        c.record->getDeprecatedSectionIds(deprecated);
        EXPECT_TRUE(deprecated.empty());

        // The vector is used for two calls on purpose. The second comparison is exact, so
        // getEnumValues has to replace the contents: appending would leave the three run modes in
        // front of the formats.
        StrVector names;
        EXPECT_EQ("off", c.record->getEnumValues(T::SECTION_RUN_MODE, names));
        EXPECT_EQ((StrVector{"off", "start", "resume"}), names);
        EXPECT_EQ(c.defaultExportFormat, c.record->getEnumValues(T::SECTION_EXPORT_FORMAT, names));
        EXPECT_EQ(c.exportFormats, names);
        // No format was set on the record, so the tag value is the default, and turning it back
        // into text must give the name that getEnumValues returned.
        EXPECT_EQ(c.defaultExportFormat,
                  c.record->enum2Str(T::SECTION_EXPORT_FORMAT,
                                     c.record->getEnumTagValue(T::SECTION_EXPORT_FORMAT)));
    }
}

TEST(CTestTraceTest, OpenModeCheck)
{
    // The empty string counts as a valid mode, next to the single letters.
    for (const char *accepted : {"", "u", "r", "w", "a"})
        EXPECT_NO_THROW(CTestTrace::verifyOpenMode(accepted)) << accepted;
    // The match is exact: upper case, two letters together and surrounding blanks are each turned
    // down, and nothing is trimmed first.
    for (const char *refused : {"x", "U", "wa", " u", "a "}) {
        SCOPED_TRACE(refused);
        SFailure failure = failureOf([&] { CTestTrace::verifyOpenMode(refused); });
        EXPECT_EQ("ParserException", failure.kind);
        EXPECT_EQ("Invalid open mode for analyzer document. Should be 'u', 'w', or 'a'.", failure.message);
        // The offending text is reported unchanged, so " u" appears as "openMode= u" with its
        // blank.
        EXPECT_EQ((std::vector<std::string>{std::string("openMode=") + refused}), failure.data);
    }
}

TEST(CTestTraceTest, BadOpenModeFailsTheLoadOfEachSection)
{
    // The function wrapper gives three different template instances one type, so they can share a
    // loop. The parsed record is dropped, as only the outcome of the load counts.
    const std::function<void(const std::string &)> loaders[] = {
        [](const std::string &t) { parse<CTestTrace>(t); },
        [](const std::string &t) { parse<CTestCoverage>(t); },
        [](const std::string &t) { parse<CTestProfiler>(t); },
    };
    for (const auto &load : loaders) {
        // A valid mode is loaded first, so that the failure below can be put down to the value and
        // not to the key.
        EXPECT_NO_THROW(load("openMode: r\n"));
        // Caught by hand because the text has to be examined as well as the type. ADD_FAILURE
        // covers the case where the load goes through, which would otherwise pass unnoticed.
        try {
            load("document: d.trd\nopenMode: x\n");
            ADD_FAILURE() << "no exception";
        } catch (const ParserException &e) {
            EXPECT_NE(std::string::npos, e.toString().find("Invalid open mode for analyzer document."));
        }
    }
}

TEST(CTestCoverageTest, OldValuesAreTidiedWhenRead)
{
    // Each text is paired with what toString must give after loading. A rangeset moves to trigger
    // only if no trigger is present: with "trigger: t" and "rangeset: r1" the result keeps t and
    // r1 is lost. A resume run mode becomes start plus open mode a, even over an explicit w.
    struct {
        const char *name;
        const char *text;
        const char *tidied;
    } const cases[] = {
        {"rangeset becomes trigger", "document: c.trd\nrangeset: r1\n", "document: c.trd\ntrigger: r1\n"},
        {"with its comments", "document: c.trd\n# the range\nrangeset: r1  # first\n",
         "document: c.trd\n# the range\ntrigger: r1  # first\n"},
        {"trigger kept", "trigger: t\nrangeset: r1\n", "trigger: t\n"},
        {"XML2 is XML", "exportFormat: XML2\n", "exportFormat: XML\n"},
        {"other formats kept", "exportFormat: Review (HTML)\n", "exportFormat: Review (HTML)\n"},
        {"dropped keys", "isDecisionCoverage: true\nbitmapFile: b.bmp\nexportFile: e.xml\n",
         "exportFile: e.xml\n"},
        {"resume is start with append", "runMode: resume\n", "runMode: start\nopenMode: a\n"},
        {"resume overrides the open mode", "runMode: resume\nopenMode: w\n", "runMode: start\nopenMode: a\n"},
        {"start kept", "runMode: start\nopenMode: w\n", "runMode: start\nopenMode: w\n"},
        {"statistics", "statistics:\n- func: f\n  code: 100\n", "statistics:\n- func: f\n  code: 100\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestCoverageSPtr coverage = parse<CTestCoverage>(c.text);
        EXPECT_EQ(c.tidied, coverage->toString());
        // Tidied text must come through a second load unchanged; otherwise a file would alter each
        // time it is read and written.
        EXPECT_EQ(c.tidied, parse<CTestCoverage>(c.tidied)->toString());
    }
    // The comments stand where a trigger read from a file keeps them.
    CTestCoverageSPtr moved = parse<CTestCoverage>("document: c.trd\n# the range\nrangeset: r1  # first\n");
    EXPECT_EQ("# the range\n", moved->getComment(T::SECTION_TRIGGER, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // The two blanks before the comment sign belong to the stored comment, which is how the text
    // is written back with its spacing.
    EXPECT_EQ("  # first\n", moved->getComment(T::SECTION_TRIGGER, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT));

    CTestCoverageSPtr coverage = parse<CTestCoverage>("statistics:\n- func: f\n");
    // The list is fetched for reading only, and its entry must be a statistics record whose parent
    // is the coverage it was read into.
    CTestBaseSPtr statistic = coverage->getTestBaseList(C::SECTION_STATISTICS, true)->get(0);
    EXPECT_EQ("f", CTestCoverageStatistics::cast(statistic)->getFunctionName());
    EXPECT_EQ(coverage, statistic->getParent());
}

// The counterpart of the coverage cases: the same input must not turn into start with append here.
TEST(CTestTraceTest, ResumeIsLeftToTheConversionInTraceAndProfiler)
{
    EXPECT_EQ("runMode: resume\n", parse<CTestTrace>("runMode: resume\n")->toString());
    EXPECT_EQ("runMode: resume\n", parse<CTestProfiler>("runMode: resume\n")->toString());
}

TEST(CTestProfilerTest, AreasByType)
{
    const std::string text = "isExportActiveOnly: false\ncodeAreas:\n- name: f\n  hits: [1, 2]\n"
                             "dataAreas:\n- name: v\n  value: 3\n";
    CTestProfilerSPtr profiler = parse<CTestProfiler>(text);
    EXPECT_EQ(text, profiler->toString());
    CTestBaseListSPtr code = profiler->getAreas(P::AREA_CODE, true);
    ASSERT_EQ(1, code->size());
    EXPECT_EQ("f", CTestProfilerStatistics::cast(code->get(0))->getAreaName());
    EXPECT_EQ(profiler, code->get(0)->getParent());
    CTestBaseListSPtr data = profiler->getAreas(P::AREA_DATA, true);
    ASSERT_EQ(1, data->size());
    EXPECT_EQ("3", CTestProfilerStatistics::cast(data->get(0))->getAreaValue());

    // Fetching an unset list with true must not create the section, while false makes it exist.
    // Only the data areas are fetched with false, so the code areas must still be unset at the
    // end.
    auto fresh = std::make_shared<CTestProfiler>(CTestBaseSPtr());
    fresh->getAreas(P::AREA_CODE, true);
    EXPECT_FALSE(fresh->isSectionSet(P::SECTION_CODE_AREAS));
    fresh->getAreas(P::AREA_DATA, false);
    EXPECT_TRUE(fresh->isSectionSet(P::SECTION_DATA_AREAS));
    EXPECT_FALSE(fresh->isSectionSet(P::SECTION_CODE_AREAS));

    // An unknown type is refused even when false would permit creating a list, and the value is
    // reported in the data.
    for (int bad : {2, -1}) {
        SFailure failure = failureOf([&] { fresh->getAreas(bad, false); });
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ("Invalid profiler area type given as parameter!", failure.message);
        EXPECT_EQ((std::vector<std::string>{"areaType=" + std::to_string(bad)}), failure.data);
    }
}

TEST(CTestTraceTest, CastsAndCreation)
{
    CTestBaseSPtr none;
    auto trace = std::make_shared<CTestTrace>(none);
    auto coverage = std::make_shared<CTestCoverage>(none);
    auto profiler = std::make_shared<CTestProfiler>(none);
    // The section numbers in the data follow the table order counted from 0: trigger is the fourth
    // trace row, hence 3, and the first profiler row comes after nine trace rows, hence 9.
    struct {
        const char *name;
        std::function<void()> action;
        const char *kind;
        const char *message;
        std::vector<std::string> data;
    } const cases[] = {
        {"trace cast", [] { CTestTrace::cast(std::make_shared<CTestCoverageStatistics>()); },
         "IllegalArgumentException", "Can not cast CTestBase to CTestTrace.", {}},
        {"coverage cast", [&] { CTestCoverage::cast(profiler); }, "IllegalArgumentException",
         "Can not cast CTestBase to CTestCoverage.", {}},
        {"profiler cast", [&] { CTestProfiler::cast(trace); }, "IllegalArgumentException",
         "Can not cast CTestBase to CTestProfiler.", {}},
        {"coverage section", [&] { coverage->createTestBase(T::SECTION_TRIGGER, 0); }, "IllegalStateException",
         "Can not create section in velm::CTestCoverage::createTestBase!", {"section=3"}},
        {"profiler section", [&] { profiler->createTestBase(P::SECTION_IS_PROFILE_AUX, 0); },
         "IllegalStateException", "Can not create section in velm::CTestProfiler::createTestBase!",
         {"section=9"}},
        {"trace has no sub-records", [&] { trace->createTestBase(0, 0); }, "IllegalStateException",
         "Method 'createTestBase()' should be implemented in the derived class!", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SFailure failure = failureOf(c.action);
        EXPECT_EQ(c.kind, failure.kind);
        EXPECT_EQ(c.message, failure.message);
        // An empty list means the data is not checked for that case, not that it has to be empty.
        if (!c.data.empty()) {
            EXPECT_EQ(c.data, failure.data);
        }
    }
    // A null pointer is no cast error: it gives null back, unlike a record of the wrong class.
    EXPECT_FALSE(CTestTrace::cast(none));
    EXPECT_FALSE(CTestCoverage::cast(none));
    EXPECT_FALSE(CTestProfiler::cast(none));
    // Coverage derives from trace, so this cast must succeed.
    EXPECT_TRUE(CTestTrace::cast(coverage));

    EXPECT_TRUE(CTestCoverageStatistics::cast(coverage->createTestBase(C::SECTION_STATISTICS, 4)));
    for (int section : {P::SECTION_CODE_AREAS, P::SECTION_DATA_AREAS}) {
        CTestBaseSPtr area = profiler->createTestBase(section, 4);
        EXPECT_TRUE(CTestProfilerStatistics::cast(area));
        EXPECT_EQ(profiler, area->getParent());
    }
    // A coverage would also pass as a trace, so the second half is needed to show that
    // createInstance made a plain trace.
    EXPECT_TRUE(std::dynamic_pointer_cast<CTestTrace>(trace->createInstance(profiler)) &&
                !std::dynamic_pointer_cast<CTestCoverage>(trace->createInstance(profiler)));
    // The argument of createInstance becomes the parent of the new record; the record it is called
    // on only decides the class.
    EXPECT_EQ(profiler, CTestCoverage::cast(coverage->createInstance(profiler))->getParent());
    EXPECT_EQ(trace, CTestProfiler::cast(profiler->createInstance(trace))->getParent());
}

TEST(CTestTraceTest, MergedAsTheAnalyzerOfTheSpecification)
{
    struct {
        const char *name;
        std::set<int> merged;
        bool isSpecification;
        bool expected;
    } const cases[] = {
        {"analyzer taken from the base", {27}, true, true},
        {"old sections themselves are never merged", {33, 34, 35}, true, false},
        {"parent not a specification", {27}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One parent serves all three classes within a case, so they must agree. Only a
        // specification that lists 27 gives true; listing 33, 34 and 35 instead, or not being a
        // specification, gives false.
        auto spec = std::make_shared<CMergingParent>(c.merged, c.isSpecification);
        EXPECT_EQ(c.expected, std::make_shared<CTestTrace>(spec)->isMerged());
        EXPECT_EQ(c.expected, std::make_shared<CTestCoverage>(spec)->isMerged());
        EXPECT_EQ(c.expected, std::make_shared<CTestProfiler>(spec)->isMerged());
    }
}

} // namespace
} // namespace ctesttrace_test
