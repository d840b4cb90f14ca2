// The analyzer section of a test and the merge answer of its parts.
#include <gtest/gtest.h>

#include <functional>

#include "testrecords.h"
#include "testspec/ctestanalyzer.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace ctestanalyzer_test {
namespace {

typedef CTestAnalyzer A;

// The analyzer is made with a null parent and handed to the parser, which fills that same object.
// Tests that need a parent, such as the merge test, build the analyzer directly instead.
CTestAnalyzerSPtr parseAnalyzer(const std::string &text)
{
    auto analyzer = std::make_shared<A>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(text, analyzer);
    return analyzer;
}

// Stands in for a test specification: it answers for the sections it
// merged.
class CMergingSpec : public CTestBase {
public:
    explicit CMergingSpec(int mergedSection)
        : CTestBase(CTestBaseSPtr(), classTables()), m_mergedSection(mergedSection)
    {
    }
    // The parent argument is ignored: the new instance is again a root, and only the merged
    // section number is carried over.
    CTestBaseSPtr createInstance(const CTestBaseSPtr &) const override
    {
        return std::make_shared<CMergingSpec>(m_mergedSection);
    }
    bool isTestSpecification() override { return true; }
    // True for exactly one section number, so a child that asks for a different section gets
    // false. That lets the merge test tell which number the analyzer and its parts pass in.
    bool isSectionMergedInParent(int section) const override { return section == m_mergedSection; }
    // Constantly true, whatever section was chosen. A child made under CMergingSpec(26) still has
    // to answer false, which shows that its answer does not simply come from the parent's own
    // isMerged().
    bool isMerged() const override { return true; }

private:
    // Static because it is called while the base class is being constructed, before any member of
    // this class exists. The function-local static is built on the first call and then shared by
    // every instance, so the returned reference stays valid after the constructor ends.
    static const SClassTables &classTables()
    {
        static const SClassTables tables = sectionTables({{0, "id", EYAMLScalar}});
        return tables;
    }

    int m_mergedSection;
};

TEST(Analyzer, KeysKindsDefaultsAndEnumTexts)
{
    struct SCase {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
        int defaultValue; // -1: none to check
    };
    // Row order matters: row i is compared with the i-th id that getSectionIds delivers. For the
    // enums the default is a position in the text list checked further down, so openMode's 1
    // stands for "w" and runMode's 0 for "off".
    const SCase cases[] = {{A::E_SECTION_RUN_MODE, "runMode", CTestObject::EYAMLEnum, 0},
                           {A::E_SECTION_DOC_FILE_NAME, "document", CTestObject::EYAMLScalar, 0},
                           {A::E_SECTION_OPEN_MODE, "openMode", CTestObject::EYAMLEnum, 1},
                           {A::E_SECTION_IS_SLOW_RUN, "isSlowRun", CTestObject::EYAMLBool, 0},
                           {A::E_SECTION_TRIGGER, "trigger", CTestObject::EYAMLScalar, 0},
                           {A::E_SECTION_IS_PREDEF_TRIGGER, "isPredefTrigger", CTestObject::EYAMLBool, 0},
                           {A::E_SECTION_IS_SAVE_AFTER_TEST, "isSaveAfterTest", CTestObject::EYAMLBool, 0},
                           {A::E_SECTION_IS_CLOSE_AFTER_TEST, "isCloseAfterTest", CTestObject::EYAMLBool, 0},
                           {A::E_SECTION_TRACE, "trace", CTestObject::ETestBase, -1},
                           {A::E_SECTION_COVERAGE, "coverage", CTestObject::ETestBase, -1},
                           {A::E_SECTION_PROFILER, "profiler", CTestObject::ETestBase, -1}};
    auto analyzer = std::make_shared<A>(CTestBaseSPtr());
    IntVector ids;
    analyzer->getSectionIds(ids);
    // An ASSERT rather than an EXPECT, because the loop runs over ids and indexes cases with the
    // same i. With a twelfth id it would read past the end of the table.
    ASSERT_EQ(11u, ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const SCase &c = cases[i];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.id, ids[i]);
        EXPECT_EQ(c.key, analyzer->getTagName(c.id));
        EXPECT_EQ(c.type, analyzer->getSectionType(c.id));
        if (c.defaultValue >= 0) {
            EXPECT_EQ(c.defaultValue, analyzer->getDefaultValue(c.id));
        }
    }
    // The same vector is passed to both getEnumValues calls without being cleared. The second
    // comparison expects exactly three texts, so the call has to replace the old content;
    // appending would give five.
    StrVector texts;
    analyzer->getEnumValues(A::E_SECTION_RUN_MODE, texts);
    EXPECT_EQ((StrVector{"off", "start"}), texts);
    analyzer->getEnumValues(A::E_SECTION_OPEN_MODE, texts);
    EXPECT_EQ((StrVector{"u", "w", "a"}), texts);
    IntVector deprecated;
    analyzer->getDeprecatedSectionIds(deprecated);
    EXPECT_TRUE(deprecated.empty());
}

TEST(Analyzer, FreshAnalyzerReadsDefaultsAndWritesNothing)
{
    auto analyzer = std::make_shared<A>(CTestBaseSPtr());
    EXPECT_EQ(A::M_OFF, analyzer->getRunMode());
    EXPECT_EQ(A::EWrite, analyzer->getOpenMode());
    EXPECT_EQ("", analyzer->getDocumentFileName());
    EXPECT_EQ("", analyzer->getTriggerName());
    // The flag getters have one signature, so they can be kept as callables that take the
    // analyzer. They must report E_DEFAULT and not E_FALSE, although getDefaultValue gives 0 for
    // these sections: an unset flag stays distinguishable from one set to false.
    const std::vector<std::function<ETristate(A &)>> flags = {
        &A::isSlowRun, &A::isPredefinedTrigger, &A::isSaveAfterTest, &A::isCloseAfterTest};
    for (const auto &flag : flags)
        EXPECT_EQ(E_DEFAULT, flag(*analyzer));
    // Checked after all the getters have run, so it also proves that reading a default does not
    // store it in the record.
    EXPECT_TRUE(analyzer->isEmpty());
}

TEST(Analyzer, ValuesAreWrittenAndReadBack)
{
    struct SFlag {
        std::function<void(A &, ETristate)> set;
        std::function<ETristate(A &)> get;
        const char *key;
    };
    const SFlag flags[] = {{&A::setSlowRun, &A::isSlowRun, "isSlowRun"},
                           {&A::setPredefinedTrigger, &A::isPredefinedTrigger, "isPredefTrigger"},
                           {&A::setSaveAfterTest, &A::isSaveAfterTest, "isSaveAfterTest"},
                           {&A::setCloseAfterTest, &A::isCloseAfterTest, "isCloseAfterTest"}};
    for (const SFlag &f : flags) {
        SCOPED_TRACE(f.key);
        // Each flag gets a fresh analyzer because toString() is compared as a whole; a flag left
        // over from the previous round would add a second line.
        auto analyzer = std::make_shared<A>(CTestBaseSPtr());
        f.set(*analyzer, E_TRUE);
        EXPECT_EQ(E_TRUE, f.get(*analyzer));
        EXPECT_EQ(std::string(f.key) + ": true\n", analyzer->toString());
        f.set(*analyzer, E_FALSE);
        EXPECT_EQ(E_FALSE, f.get(*analyzer));
        // E_DEFAULT acts as removal: after true and then false were stored, setting it leaves the
        // analyzer empty again instead of keeping an entry with a default value.
        f.set(*analyzer, E_DEFAULT);
        EXPECT_EQ(E_DEFAULT, f.get(*analyzer));
        EXPECT_TRUE(analyzer->isEmpty());
    }

    auto analyzer = std::make_shared<A>(CTestBaseSPtr());
    analyzer->setRunMode(A::M_START);
    analyzer->setDocumentFileName("test.trd");
    analyzer->setOpenMode(A::EAppend);
    analyzer->setTriggerName("trg1");
    // The whole text is compared, which pins the enum spellings as well: M_START is written as
    // "start" and EAppend as "a". The same string is then parsed, so writing and reading are held
    // to one format.
    const std::string text = "runMode: start\ndocument: test.trd\nopenMode: a\ntrigger: trg1\n";
    EXPECT_EQ(text, analyzer->toString());
    auto back = parseAnalyzer(text);
    EXPECT_EQ(A::M_START, back->getRunMode());
    EXPECT_EQ(A::EAppend, back->getOpenMode());
    EXPECT_EQ("trg1", back->getTriggerName());
    EXPECT_EQ(A::EUpdate, parseAnalyzer("openMode: u\n")->getOpenMode());
}

TEST(Analyzer, EnumSettersRefuseConstRecordsAndUnknownValues)
{
    auto analyzer = std::make_shared<A>(CTestBaseSPtr());
    // There are two run modes, so 2 is the first value past the end, while -1 below lies before
    // the first open mode. The casts are needed to get such values past the compiler.
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { analyzer->setRunMode(static_cast<A::ERunMode>(2)); }).kind);
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { analyzer->setOpenMode(static_cast<A::EOpenMode>(-1)); }).kind);
    // Both refused calls must leave nothing behind, so the value has to be checked before it is
    // stored.
    EXPECT_TRUE(analyzer->isEmpty());

    // From here on the values are valid ones, so only the const state can cause the failure, and
    // it is reported as a different exception kind. The getters afterwards still return the
    // defaults, because neither call stored anything.
    analyzer->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { analyzer->setRunMode(A::M_START); }).kind);
    EXPECT_EQ("IllegalStateException", failureOf([&] { analyzer->setOpenMode(A::EUpdate); }).kind);
    EXPECT_EQ(A::M_OFF, analyzer->getRunMode());
    EXPECT_EQ(A::EWrite, analyzer->getOpenMode());
}

TEST(Analyzer, PartsAreMadeOnDemand)
{
    struct SPart {
        const char *key;
        std::function<CTestBaseSPtr(A &, bool)> get;
    };
    // The lambdas bring the three getters to one signature returning the base pointer. The bool
    // selects the mode: true only looks, false creates the part if it is not there yet.
    const SPart parts[] = {{"trace", [](A &a, bool c) -> CTestBaseSPtr { return a.getTrace(c); }},
                           {"coverage", [](A &a, bool c) -> CTestBaseSPtr { return a.getCoverage(c); }},
                           {"profiler", [](A &a, bool c) -> CTestBaseSPtr { return a.getProfiler(c); }}};
    for (const SPart &p : parts) {
        SCOPED_TRACE(p.key);
        auto analyzer = std::make_shared<A>(CTestBaseSPtr());
        const int section = analyzer->getSectionId(p.key);
        // A const read of a part that is not set gives an empty object, not null, and leaves the
        // section unset. Callers can therefore read through it without changing what the analyzer
        // writes.
        CTestBaseSPtr constPart = p.get(*analyzer, true);
        ASSERT_TRUE(constPart);
        EXPECT_TRUE(constPart->isEmpty());
        EXPECT_FALSE(analyzer->isSectionSet(section));

        // The non-const read attaches the part at once: the section counts as set although nothing
        // has been written into the part, and the analyzer becomes its parent. A later const read
        // must then return this same object, which the pointer comparison checks.
        CTestBaseSPtr part = p.get(*analyzer, false);
        EXPECT_TRUE(analyzer->isSectionSet(section));
        EXPECT_EQ(analyzer, part->getParent());
        EXPECT_EQ(part, p.get(*analyzer, true));
    }
}

TEST(Analyzer, PartsAreReadWithTheirParent)
{
    // The keys are in the order of the section ids and indented as the writer does it, because the
    // last check expects toString() to give back exactly this text.
    const std::string text = "runMode: start\n"
                             "trace:\n"
                             "  isActive: true\n"
                             "coverage:\n"
                             "  exportFormat: HTML\n"
                             "  statistics:\n"
                             "  - func: main\n"
                             "    code: 100\n"
                             "profiler:\n"
                             "  codeAreas:\n"
                             "  - name: main\n";
    auto analyzer = parseAnalyzer(text);
    EXPECT_EQ(E_TRUE, analyzer->getTrace(true)->isActive());
    CTestAnalyzerCoverageSPtr coverage = analyzer->getCoverage(true);
    EXPECT_EQ(CTestAnalyzerCoverage::EX_CCAsHTML, coverage->getExportFormat());
    // Parents are checked at two levels: the statistics entry points to the coverage part, and the
    // coverage part points to the analyzer. Parsing must link nested records to the object that
    // really holds them, not to the root.
    EXPECT_EQ(coverage, coverage->getStatistics(0)->getParent());
    EXPECT_EQ(analyzer, coverage->getParent());
    CTestAnalyzerProfilerSPtr profiler = analyzer->getProfiler(true);
    EXPECT_EQ(profiler, profiler->getArea(CTestAnalyzerProfiler::CODE_AREA, 0)->getParent());
    EXPECT_EQ(text, analyzer->toString());
}

TEST(Analyzer, MergedAsTheSpecificationSaysForItsAnalyzerSection)
{
    struct SCase {
        const char *what;
        CTestBaseSPtr parent;
        bool merged;
    };
    // The analyzer is merged only if its parent is a specification that names section 27 as
    // merged. With 26 the same kind of parent gives false, and a null parent or a record of
    // another class must also give false rather than fail.
    const SCase cases[] = {{"no parent", CTestBaseSPtr(), false},
                           {"merged section 27", std::make_shared<CMergingSpec>(27), true},
                           {"another merged section", std::make_shared<CMergingSpec>(26), false},
                           {"parent of another class", std::make_shared<CRecord>(), false}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto analyzer = std::make_shared<A>(c.parent);
        EXPECT_EQ(c.merged, analyzer->isMerged());
    }
    // Each part asks its own direct parent, for the analyzer's section.
    for (int mergedSection : {27, 26}) {
        auto spec = std::make_shared<CMergingSpec>(mergedSection);
        // The parts are put directly under the specification, with no analyzer between them. They
        // still answer true for 27 and false for 26, the same numbers that decide for the analyzer
        // itself.
        const std::vector<CTestBaseSPtr> parts = {std::make_shared<CTestAnalyzerTrace>(spec),
                                                  std::make_shared<CTestAnalyzerCoverage>(spec),
                                                  std::make_shared<CTestAnalyzerProfiler>(spec)};
        for (const CTestBaseSPtr &part : parts) {
            SCOPED_TRACE(part->getClassName() + " " + std::to_string(mergedSection));
            EXPECT_EQ(mergedSection == 27, part->isMerged());
        }
    }
    // Here the parts hang below the analyzer, so the parent they ask is the analyzer and not the
    // specification. All three answer false although the analyzer was made with a specification
    // that merges section 27.
    auto analyzer = std::make_shared<A>(std::make_shared<CMergingSpec>(27));
    EXPECT_FALSE(analyzer->getTrace(false)->isMerged());
    EXPECT_FALSE(analyzer->getCoverage(false)->isMerged());
    EXPECT_FALSE(analyzer->getProfiler(false)->isMerged());
}

TEST(Analyzer, CreateTestBaseAndCastRefuse)
{
    auto analyzer = std::make_shared<A>(CTestBaseSPtr());
    // The trigger is a scalar, so there is no record to create for it. The exception carries the
    // section id as data: trigger is the fifth row of the key table, counted from 0, hence
    // "section=4".
    SFailure create = failureOf([&] { analyzer->createTestBase(A::E_SECTION_TRIGGER, 0); });
    EXPECT_EQ("IllegalStateException", create.kind);
    EXPECT_EQ("Can not create section in velm::CTestAnalyzer::createTestBase!", create.message);
    EXPECT_EQ((std::vector<std::string>{"section=4"}), create.data);

    // A record of another class makes cast throw, whereas a null pointer is passed through as
    // null. Code that calls cast must therefore still check the result for null.
    SFailure cast = failureOf([] { A::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestAnalyzer.", cast.message);
    EXPECT_FALSE(A::cast(CTestBaseSPtr()));
    // createInstance returns the base pointer type; the successful cast shows that the object
    // behind it is really an analyzer.
    CTestBaseSPtr copy = analyzer->createInstance(CTestBaseSPtr());
    EXPECT_TRUE(A::cast(copy));
}

} // namespace
} // namespace ctestanalyzer_test
