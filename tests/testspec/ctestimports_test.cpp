// The imports section: its two tables, the entries per section, the rule
// reads for merge and for writing, and the conversion of old analyzer
// entries.
#include <gtest/gtest.h>

#include "mergingparent.h"
#include "testrecords.h"
#include "testspec/ctestimports.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace {

// These ids must agree with the id and key pairs in KeysAreTheTestSpecificationSections. TRACE
// also marks a border there: ids below it are listed as current, while 33 to 36 are listed as
// deprecated.
const int STUBS = 20;
const int ANALYZER = 27;
const int TRACE = 33;
const int COVERAGE = 34;
const int PROFILER = 35;

// Goes through a shared pointer because an imports record can only create its entries when it has
// a shared owner; the "no shared owner" case in CastsAndCreation shows the failure. A parse error
// leaves as an exception, so a caller that gets a record back has a completely parsed one.
CTestImportsSPtr parseImports(const std::string &text)
{
    auto imports = std::make_shared<CTestImports>();
    CYAMLUtil::parseTestBase(text, imports);
    return imports;
}

TEST(CTestImportsTest, KeysAreTheTestSpecificationSections)
{
    // Keep the rows in ascending id order: the ids below TRACE are collected in row order and
    // compared as a vector with what getSectionIds returns.
    struct {
        int id;
        const char *key;
    } const entries[] = {
        {0, "id"},           {1, "scope"},          {5, "desc"},
        {6, "tags"},         {7, "options"},        {8, "persistVars"},
        {9, "locals"},       {10, "init"},          {11, "beginStopCondition"},
        {12, "endStopCondition"}, {13, "func"},     {14, "testTimeout"},
        {15, "coreId"},      {16, "initTargetFunc"}, {17, "initFunc"},
        {18, "endFunc"},     {19, "restoreTargetFunc"}, {20, "stubs"},
        {21, "userStubs"},   {22, "testPoints"},    {23, "preCondition"},
        {24, "assert"},      {25, "stackUsage"},    {26, "log"},
        {27, "analyzer"},    {28, "hil"},           {29, "dryRun"},
        {30, "diagrams"},    {32, "params"},        {33, "trace"},
        {34, "coverage"},    {35, "profiler"},      {36, "expect"},
    };
    auto imports = std::make_shared<CTestImports>();
    IntVector current;
    for (const auto &e : entries) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(e.key, imports->getTagName(e.id));
        EXPECT_EQ(CTestObject::ETestBase, imports->getSectionType(e.id));
        EXPECT_EQ(e.id, imports->getSectionId(e.key));
        // The cast throws for a record of another class and returns null for null, so this line
        // proves both that an entry was created and that it has the right class.
        EXPECT_TRUE(CTestImportSources::cast(imports->createTestBase(e.id, 0)));
        // The old ids still resolve by key and can still create an entry, as the checks above show
        // for every row. They are just absent from getSectionIds.
        if (e.id < TRACE)
            current.push_back(e.id);
    }
    IntVector ids;
    imports->getSectionIds(ids);
    EXPECT_EQ(current, ids);
    IntVector deprecated;
    imports->getDeprecatedSectionIds(deprecated);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ((IntVector{33, 34, 35, 36}), deprecated);
    // Base id, run flag, imports and derived tests are never inherited.
    for (int id : {2, 3, 4, 31, 37})
        EXPECT_FALSE(imports->containsSection(id)) << id;
    // failureOf runs the action and hands back the exception as kind, message and data, so that
    // each part can be compared by itself.
    EXPECT_EQ("Section ID not found. Invalid section name: testScope",
              failureOf([&] { imports->getSectionId("testScope"); }).message);
}

TEST(CTestImportSourcesTest, SectionsAndDefaults)
{
    auto sources = std::make_shared<CTestImportSources>();
    EXPECT_EQ("inherit", sources->getTagName(CTestImportSources::E_SECTION_IS_INHERIT));
    EXPECT_EQ(CTestObject::EYAMLBool, sources->getSectionType(CTestImportSources::E_SECTION_IS_INHERIT));
    EXPECT_EQ(0, sources->getDefaultValue(CTestImportSources::E_SECTION_IS_INHERIT));
    EXPECT_EQ("ids", sources->getTagName(CTestImportSources::E_SECTION_TEST_IDS));
    EXPECT_EQ(CTestObject::EYAMLSeqence, sources->getSectionType(CTestImportSources::E_SECTION_TEST_IDS));
    IntVector ids;
    sources->getSectionIds(ids);
    EXPECT_EQ((IntVector{0, 1}), ids);
    // Unstated is a state of its own. It must not be read as E_FALSE, because a rule that was
    // never written differs from one that switches inheritance off.
    EXPECT_EQ(E_DEFAULT, sources->isInheritance());

    struct {
        ETristate value;
        const char *text;
    } const values[] = {{E_TRUE, "inherit: true\n"}, {E_FALSE, "inherit: false\n"}, {E_DEFAULT, "{}\n"}};
    // All rows use the same record, so their order matters: the last one has to remove the value
    // left by the E_FALSE row, giving "{}" and not a leftover key.
    for (const auto &v : values) {
        sources->setInheritance(v.value);
        EXPECT_EQ(v.value, sources->isInheritance());
        EXPECT_EQ(v.text, sources->toString());
    }
    // The value 5 lies outside the three states, and the cast gets it past the compiler. The
    // setter has to check the range itself at run time.
    SFailure bad = failureOf([&] { sources->setInheritance(static_cast<ETristate>(5)); });
    EXPECT_EQ("Unknown enum value for section of type bool!", bad.message);
    // This has to come after the writing checks, since from here on even a valid value is refused.
    sources->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { sources->setInheritance(E_TRUE); }).kind);
}

TEST(CTestImportsTest, RulesReadFromAFile)
{
    // The text puts stubs, id 20, ahead of func, id 13, so the written form at the end comes out
    // reordered, with "# rules" still standing above stubs.
    auto imports = parseImports("# rules\nstubs:\n  inherit: false  # own stubs only\n"
                                "func:\n  ids:\n  - base-1\n  - base/2\n");
    EXPECT_EQ(E_FALSE, imports->getSectionSources(STUBS, true)->isInheritance());
    // Only the ids stated: the rule is unstated.
    CTestImportSourcesSPtr func = imports->getSectionSources(13, true);
    EXPECT_EQ(E_DEFAULT, func->isInheritance());
    StrVector testIds;
    func->getImportedTestIds(true).getStrVector(testIds);
    EXPECT_EQ((StrVector{"base-1", "base/2"}), testIds);
    // None of these ids is in the text. A const read still returns an entry, with its rule
    // unstated, so a caller need not check first whether the section is present.
    for (int id : {0, 1, 21, 22, ANALYZER, 30, 32})
        EXPECT_EQ(E_DEFAULT, imports->getSectionSources(id, true)->isInheritance()) << id;
    // Entries in id order, comments where they were.
    EXPECT_EQ("func:\n  ids:\n  - base-1\n  - base/2\n# rules\nstubs:\n  inherit: false  # own stubs only\n",
              imports->toString());
}

TEST(CTestImportsTest, TestScopeIsNotAKeyOfImports)
{
    auto imports = std::make_shared<CTestImports>();
    // The message is searched for inside the full exception text instead of being compared as a
    // whole, so whatever the parser adds around it does not matter.
    try {
        CYAMLUtil::parseTestBase("testScope:\n  inherit: false\n", imports);
        ADD_FAILURE() << "no exception";
    } catch (const IException &e) {
        EXPECT_NE(std::string::npos,
                  e.toString().find("Section ID not found. Invalid section name: testScope"));
    }
    EXPECT_EQ(E_FALSE, parseImports("scope:\n  inherit: false\n")->getSectionSources(1, true)->isInheritance());
}

TEST(CTestImportsTest, OldAnalyzerEntriesBecomeTheAnalyzerEntry)
{
    // The first old entry that is not empty wins, by id and not by place in the text: trace, then
    // coverage, then profiler. In the second row profiler (35, true) comes first in the text, yet
    // coverage (34, false) supplies the value. An analyzer entry already present beats all of
    // them, and its value is not mixed with theirs.
    struct {
        const char *name;
        const char *text;
        const char *converted;
    } const cases[] = {
        {"trace first", "trace:\n  inherit: false\nprofiler:\n  inherit: true\n",
         "analyzer:\n  inherit: false\n"},
        {"coverage before profiler", "profiler:\n  inherit: true\ncoverage:\n  inherit: false\n",
         "analyzer:\n  inherit: false\n"},
        {"empty old entries skipped", "trace: {}\nprofiler:\n  inherit: true\n",
         "analyzer:\n  inherit: true\n"},
        {"analyzer kept", "analyzer:\n  inherit: true\ntrace:\n  inherit: false\n",
         "analyzer:\n  inherit: true\n"},
        {"comment goes along", "stubs:\n  inherit: true\n# old\ncoverage:\n  ids:\n  - t1\n",
         "stubs:\n  inherit: true\n# old\nanalyzer:\n  ids:\n  - t1\n"},
        {"expect untouched", "expect:\n  inherit: false\n", "expect:\n  inherit: false\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestImportsSPtr imports = parseImports(c.text);
        EXPECT_EQ(c.converted, imports->toString());
        // The old entries that lost must go too, not just the one taken over: in the first row
        // trace supplies the value and profiler is dropped.
        for (int old : {TRACE, COVERAGE, PROFILER})
            EXPECT_FALSE(imports->isSectionSet(old)) << old;
        // A converted entry must belong to the imports record under its new id. In the "expect
        // untouched" row the text has no analyzer entry, and the object given by the const read
        // must still name the imports record as its parent.
        CTestBaseSPtr analyzer = imports->getTestBase(ANALYZER, true);
        EXPECT_EQ(imports, analyzer->getParent());
        // A fresh record read from the converted text is equal to it.
        EXPECT_TRUE(parseImports(c.converted)->equalsData(imports));
    }
}

TEST(CTestImportsTest, SectionSourcesReadForMergeOrForWriting)
{
    auto imports = std::make_shared<CTestImports>();
    // A const read of an unset section builds an entry for the caller without storing it, so
    // reading rules during a merge does not change the record.
    CTestImportSourcesSPtr constEntry = imports->getSectionSources(STUBS, true);
    EXPECT_EQ(E_DEFAULT, constEntry->isInheritance());
    EXPECT_FALSE(imports->isSectionSet(STUBS));
    // Each const read of an unset section gives a new object, so do not compare such entries by
    // pointer or expect two reads to share state.
    EXPECT_NE(constEntry, imports->getSectionSources(STUBS, true));
    // Writing into an entry that is not stored would be lost: refused.
    EXPECT_EQ("IllegalStateException", failureOf([&] { constEntry->setInheritance(E_FALSE); }).kind);

    // A read for writing stores the entry at once, before any value is set. From then on both
    // kinds of read return that same object.
    CTestImportSourcesSPtr entry = imports->getSectionSources(STUBS, false);
    EXPECT_TRUE(imports->isSectionSet(STUBS));
    EXPECT_EQ(imports, entry->getParent());
    EXPECT_EQ(entry, imports->getSectionSources(STUBS, false));
    EXPECT_EQ(entry, imports->getSectionSources(STUBS, true));
    // A stored entry without values is not written. isSectionSet can therefore be true while the
    // text is still "{}".
    EXPECT_EQ("{}\n", imports->toString());
    // The entry is the stored object itself, so the change shows in the text of the imports record
    // without setting it back.
    entry->setInheritance(E_FALSE);
    EXPECT_EQ("stubs:\n  inherit: false\n", imports->toString());

    // Ids without a key: a const read is lenient, a read for writing refuses.
    for (int id : {2, 3, 4, 31, 40, -1}) {
        SCOPED_TRACE(id);
        CTestImportSourcesSPtr lenient = imports->getSectionSources(id, true);
        EXPECT_EQ(E_DEFAULT, lenient->isInheritance());
        EXPECT_EQ("IllegalStateException", failureOf([&] { lenient->setInheritance(E_TRUE); }).kind);
        SFailure refused = failureOf([&] { imports->getSectionSources(id, false); });
        EXPECT_EQ("IllegalArgumentException", refused.kind);
        EXPECT_EQ("Section has no entry in imports: " + std::to_string(id), refused.message);
    }
    // Neither the lenient reads nor the refused ones may leave a trace: the record still holds
    // just the stubs entry written before the loop.
    EXPECT_EQ("stubs:\n  inherit: false\n", imports->toString());
}

TEST(CTestImportsTest, StoredEntryOfAnotherClassIsRefused)
{
    auto imports = std::make_shared<CTestImports>();
    // The class is checked before the value is stored, so a refused call leaves the section unset.
    // Without this check a later getSectionSources would meet an object that is not a
    // CTestImportSources.
    EXPECT_EQ(CTestBase::MSG_SECTION_OTHER_KIND,
              failureOf([&] { imports->setSectionValue(STUBS, std::make_shared<CTestImports>()); }).message);
    EXPECT_FALSE(imports->isSectionSet(STUBS));
}

TEST(CTestImportSourcesTest, ImportedTestIdsAdapter)
{
    auto sources = std::make_shared<CTestImportSources>();
    // With no list stored, the const adapter reads as an empty list and does not create the
    // section.
    CSequenceAdapter constIds = sources->getImportedTestIds(true);
    EXPECT_EQ(0, constIds.size());
    EXPECT_FALSE(sources->isSectionSet(CTestImportSources::E_SECTION_TEST_IDS));
    // Adding through the const adapter must throw, because there is no stored list behind it that
    // could keep the id.
    EXPECT_EQ("IllegalStateException", failureOf([&] { constIds.add(-1, "lost"); }).kind);

    CSequenceAdapter ids = sources->getImportedTestIds(false);
    // Position -1 appends: t1 and t2 come out in the order they were added.
    ids.add(-1, "t1");
    ids.add(-1, "t2");
    EXPECT_EQ("ids:\n- t1\n- t2\n", sources->toString());
    EXPECT_EQ(2, sources->getImportedTestIds(true).size());
}

TEST(CTestImportsTest, CastsAndCreation)
{
    // In the last row the record lives on the stack. createTestBase needs a shared pointer to its
    // own record as the parent of the new entry, and without a shared owner that ends in
    // std::bad_weak_ptr. Always create these records with make_shared.
    struct {
        const char *name;
        std::function<void()> action;
        const char *kind;
        const char *message;
        std::vector<std::string> data;
    } const cases[] = {
        {"imports cast", [] { CTestImports::cast(std::make_shared<CTestImportSources>()); },
         "IllegalArgumentException", "Can not cast CTestBaseSPtr to CTestImportsSPtr.", {}},
        {"sources cast", [] { CTestImportSources::cast(std::make_shared<CTestImports>()); },
         "IllegalArgumentException", "Can not cast CTestBase to CTestImportSectionSPtr.", {}},
        {"sources sub-record", [] { std::make_shared<CTestImportSources>()->createTestBase(1, 0); },
         "IllegalStateException", "Can not create section with given ID in CTestImportSources!",
         {"section=1"}},
        {"no shared owner", [] { CTestImports imports; imports.createTestBase(STUBS, 0); },
         "std: bad_weak_ptr", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SFailure failure = failureOf(c.action);
        EXPECT_EQ(c.kind, failure.kind);
        EXPECT_EQ(c.message, failure.message);
        EXPECT_EQ(c.data, failure.data);
    }
    // Null is not an error for the casts: it comes back as null, and only an object of another
    // class throws. Callers must test the result before using it.
    EXPECT_FALSE(CTestImports::cast(CTestBaseSPtr()));
    EXPECT_FALSE(CTestImportSources::cast(CTestBaseSPtr()));
    // Section 0, the inherit flag, gives null, whereas section 1, the id list, throws in the table
    // above. Neither can hold a sub-record, but they report it differently.
    EXPECT_FALSE(std::make_shared<CTestImportSources>()->createTestBase(0, 0));

    auto parent = std::make_shared<CTestImports>();
    // createInstance makes a record of the same class as the object it is called on and gives it
    // the parent passed in. The entry further down therefore yields a CTestImportSources, not a
    // CTestImports.
    CTestBaseSPtr fresh = parent->createInstance(parent);
    EXPECT_TRUE(CTestImports::cast(fresh));
    EXPECT_EQ(parent, fresh->getParent());
    CTestBaseSPtr entry = parent->createTestBase(7, 12);
    EXPECT_EQ(parent, entry->getParent());
    EXPECT_TRUE(CTestImportSources::cast(entry->createInstance(parent)));
}

TEST(CTestImportsTest, MergedOnlyAsTheImportsOfAMergingSpecification)
{
    // Both conditions are needed: the parent must be a specification, and it must report section
    // 4, its imports, as merged. Other merged sections such as 20 and 27 do not count, even though
    // the same numbers are also ids inside imports.
    struct {
        const char *name;
        std::set<int> merged;
        bool isSpecification;
        bool expected;
    } const cases[] = {
        {"imports taken from the base", {4}, true, true},
        {"other sections taken", {20, 27}, true, false},
        {"parent not a specification", {4}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto spec = std::make_shared<CMergingParent>(c.merged, c.isSpecification);
        auto imports = std::make_shared<CTestImports>(spec);
        EXPECT_EQ(c.expected, imports->isMerged());
        // An import entry placed directly under the specification follows the same rule as the
        // imports record, so the direct parent decides the answer.
        auto entryOfSpec = std::make_shared<CTestImportSources>(spec);
        EXPECT_EQ(c.expected, entryOfSpec->isMerged());
        // An entry held by the imports record never is.
        EXPECT_FALSE(imports->getSectionSources(STUBS, false)->isMerged());
    }
    // Without a parent there is nothing to ask, and the answer is false, not an exception.
    EXPECT_FALSE(std::make_shared<CTestImports>()->isMerged());
}

} // namespace
