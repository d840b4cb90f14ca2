// The test bench as the record of a whole test file: its sections, casts,
// reading (old forms, version checks), writing (comments kept, failures
// leaving the earlier file) and warnings.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "../support/scratchfolder.h"
#include "../testspec/testrecords.h"
#include "core/cpath.h"
#include "core/cutil.h"
#include "results/ctestbench.h"
#include "yaml/cyamlemitter.h"

using namespace velm;
using velm::testrec::failureOf;
using velm::testsupport::CScratchFolder;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;
typedef CTestBench B;

namespace {

// Every section of a test file with comments on keys, values, list items,
// nested groups and derived test cases, with a comment opening the file.
const char *const WHOLE_FILE = "# the bench\n"
                               "env:\n"
                               "  version: 9.12.288\n"
                               "  coreIds: [core0, core1] # two cores\n"
                               "  initSequence:\n"
                               "  # first load it\n"
                               "  - action: download\n"
                               "  - action: reset\n"
                               "reportConfig:\n"
                               "  outFormat: xml\n"
                               "  testInfo:\n"
                               "    tester: Ana # who\n"
                               "testFilters:\n"
                               "- filterId: fast # quick ones\n"
                               "  coreId: core0\n"
                               "  partitions: [p1]\n"
                               "- filterId: slow\n"
                               "groups:\n"
                               "  id: root\n"
                               "  children:\n"
                               "  # the first group\n"
                               "  - id: g1\n"
                               "    desc: first group\n"
                               "    filter:\n"
                               "      coreId: core0\n"
                               "      partitions: [p1, p2]\n"
                               "    isCloseAfterTest: true\n"
                               "    children:\n"
                               "    - id: g11\n"
                               "# the tests\n"
                               "testCases:\n"
                               "  tests:\n"
                               "  - id: t1\n"
                               "    func: [f1]\n"
                               "  - id: t2 # second\n"
                               "    tests:\n"
                               "    - id: t21\n";

// A filter that can not be written: stands in for any failure in the
// middle of writing.
class CUnwritable : public CTestFilter {
public:
    using CTestFilter::CTestFilter;
    // The inherited constructor lets it be built with a parent like a real filter. It throws when
    // the writer reaches it, so the sections and filters that come before it have already gone to
    // the emitter by then.
    void serialize(const IEmitterSPtr &) override
    {
        VELM_THROW(IllegalStateException, "This record can not be written!");
    }
};

// Writes a bench to text in memory, so a test can compare the output without a file and without
// save() changing the bench's file name. The calls must nest as stream, document, content, and the
// text is taken only after both have been closed.
std::string written(const CTestBenchSPtr &bench)
{
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    bench->serialize(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    return out.str();
}

// Gives the ids of the direct children in their stored order; deeper test cases are not visited,
// so t21 under t2 does not appear. It reads with the const flag set, so looking does not add a
// children section to the node.
std::vector<std::string> childIds(const CTestTreeNodeSPtr &node)
{
    std::vector<std::string> ids;
    for (const CTestBaseSPtr &child : node->getChildren(true)->getElements())
        ids.push_back(CTestTreeNode::cast(child)->getId());
    return ids;
}

} // namespace

// Fixes the link between section number, YAML key and kind of value. A renumbered section or a
// renamed key would change how existing files are read, so it must fail here first.
TEST(TestBenchTest, SectionTable)
{
    const struct {
        int section;
        const char *key;
        CTestObject::ETestObjType type;
    } cases[] = {
        {B::E_SECTION_ENV_CONFIG, "env", CTestObject::ETestBase},
        {B::E_SECTION_REPORT_CONFIG, "reportConfig", CTestObject::ETestBase},
        {B::E_SECTION_FILTERS, "testFilters", CTestObject::ETestBaseList},
        {B::E_SECTION_GROUPS, "groups", CTestObject::ETestBase},
        {B::E_SECTION_TESTS, "tests", CTestObject::ETestBaseList},
        {B::E_SECTION_TEST_CASES, "testCases", CTestObject::ETestBase},
    };
    CTestBenchSPtr bench = std::make_shared<CTestBench>();
    IntVector ids;
    // Number 4 is absent from this list, while the deprecated list checked at the end holds just
    // the old tests section. A section belongs to one of the two lists, not to both.
    bench->getSectionIds(ids);
    // The deprecated section is read only.
    EXPECT_EQ(IntVector({0, 1, 2, 3, 5}), ids);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.key, bench->getTagName(c.section));
        EXPECT_EQ(c.type, bench->getSectionType(c.section));
    }
    IntVector deprecated;
    bench->getDeprecatedSectionIds(deprecated);
    EXPECT_EQ(IntVector({B::E_SECTION_TESTS}), deprecated);
}

// Checks the class and the parent of the record made for every section, the deprecated one
// included, since the reader still needs records for old files.
TEST(TestBenchTest, CreateTestBaseMakesEachSectionsRecord)
{
    CTestBenchSPtr bench = std::make_shared<CTestBench>();
    const struct {
        int section;
        const char *className;
        // False for both test specification sections: their records are made without a parent,
        // while the other four records point back to the bench.
        bool isBenchParent;
    } cases[] = {
        {B::E_SECTION_ENV_CONFIG, "velm::CTestEnvironmentConfig", true},
        {B::E_SECTION_REPORT_CONFIG, "velm::CTestReportConfig", true},
        {B::E_SECTION_FILTERS, "velm::CTestFilter", true},
        {B::E_SECTION_GROUPS, "velm::CTestGroup", true},
        {B::E_SECTION_TESTS, "velm::CTestSpecification", false},
        {B::E_SECTION_TEST_CASES, "velm::CTestSpecification", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        CTestBaseSPtr made = bench->createTestBase(c.section);
        ASSERT_TRUE(made);
        EXPECT_EQ(c.className, made->getClassName());
        EXPECT_EQ(c.isBenchParent ? bench : CTestBaseSPtr(), made->getParent());
    }
    // 6 is one past the last section and -1 one before the first, so both edges of the range are
    // refused.
    for (int section : {6, -1}) {
        SCOPED_TRACE(section);
        // The second argument, 3, must not show up in the error: its data holds the section number
        // alone.
        testrec::SFailure failure = failureOf([&] { bench->createTestBase(section, 3); });
        EXPECT_EQ("IllegalStateException", failure.kind);
        EXPECT_EQ("Can not create section in CTestBench!", failure.message);
        EXPECT_EQ(std::vector<std::string>{"section=" + std::to_string(section)}, failure.data);
    }
}

// A null record casts to null without an error; a record of another class throws and is described
// in the error data.
TEST(TestBenchTest, Cast)
{
    CTestBenchSPtr bench = std::make_shared<CTestBench>();
    EXPECT_EQ(bench, B::cast(bench));
    EXPECT_FALSE(B::cast(CTestBaseSPtr()));
    CTestBaseSPtr group = CTestGroup::cast(bench->getGroup(false));
    // The id gives the group some content, because the error carries the record's own YAML text.
    // Here that is "id: g", which makes the data item "testBase=id: g".
    group->setTagValue(CTestGroup::E_SECTION_GROUP_ID, "g");
    testrec::SFailure failure = failureOf([&] { B::cast(group); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestBench!", failure.message);
    ASSERT_EQ(1u, failure.data.size());
    EXPECT_EQ("testBase=id: g", failure.data[0]);
    // createInstance is handed the group as parent, but the new bench must still have none, as a
    // bench is the top of its tree.
    EXPECT_EQ("velm::CTestBench", bench->createInstance(group)->getClassName());
    EXPECT_FALSE(bench->createInstance(group)->getParent());
}

// The flag of the section getters decides whether a missing section is added to the bench: true
// only reads, false creates the section and keeps it.
TEST(TestBenchTest, SectionGettersAndConstReads)
{
    CTestBenchSPtr bench = B::parse(WHOLE_FILE);
    EXPECT_EQ("9.12.288", bench->getTestEnvironmentConfig(true)->getVersion());
    EXPECT_EQ(CTestReportConfig::FMT_XML, bench->getTestReportConfig(true)->getOutputFormat());
    EXPECT_EQ(2, bench->getTestFilters(true)->size());
    EXPECT_EQ("root", bench->getGroup(true)->getId());
    EXPECT_EQ(std::vector<std::string>({"t1", "t2"}), childIds(bench->getTestSpecification(true)));

    // Empty text is valid input and gives a bench with no section set, the deprecated one
    // included.
    CTestBenchSPtr empty = B::parse("");
    for (int section = B::E_SECTION_ENV_CONFIG; section <= B::E_SECTION_TEST_CASES; ++section)
        EXPECT_FALSE(empty->isSectionSet(section)) << section;
    // The results are dropped on purpose. Only the side effect matters: a const read of a missing
    // section must not mark it as set, or merely looking at a bench would change what is saved.
    empty->getTestEnvironmentConfig(true);
    empty->getGroup(true);
    EXPECT_FALSE(empty->isSectionSet(B::E_SECTION_ENV_CONFIG));
    EXPECT_FALSE(empty->isSectionSet(B::E_SECTION_GROUPS));
    // After the creating read the const read returns the very same object, as the shared pointers
    // are compared and not the contents.
    CTestSpecificationSPtr root = empty->getTestSpecification(false);
    ASSERT_TRUE(root);
    EXPECT_EQ(root, empty->getTestSpecification(true));

    CTestSpecificationSPtr replaced = CTestSpecification::parseTestSpec("tests: [{id: x}]");
    // The bench keeps the given object itself, replacing the root created above, so later changes
    // made through the caller's pointer reach the bench.
    empty->setTestSpecification(replaced);
    EXPECT_EQ(replaced, empty->getTestSpecification(true));
}

TEST(TestBenchTest, GetTestFilterMatchesTheIdExactly)
{
    // The id "a" occurs twice with different cores, which shows that the first match in file order
    // wins: the expected core is c1, not c2.
    CTestBenchSPtr bench = B::parse("testFilters: [{filterId: a, coreId: c1}, {filterId: b}, "
                                    "{filterId: a, coreId: c2}]");
    const struct {
        const char *id;
        // A null pointer means no filter may be found. An empty string means the filter exists but
        // has no core, as with "b". "A" must not find "a", so the search respects case.
        const char *coreId;
    } cases[] = {{"a", "c1"}, {"b", ""}, {"A", nullptr}, {"", nullptr}, {"c", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        CTestFilterSPtr filter = bench->getTestFilter(c.id);
        if (c.coreId == nullptr) {
            EXPECT_FALSE(filter);
        } else {
            ASSERT_TRUE(filter);
            EXPECT_EQ(c.coreId, filter->getCoreId());
        }
    }
    // An empty id on a bench without filters finds nothing and raises no error.
    EXPECT_FALSE(B::parse("")->getTestFilter(""));
}

TEST(TestBenchTest, FileNameAndLocationAreKeptAsGiven)
{
    CTestBenchSPtr bench = std::make_shared<CTestBench>();
    SFileLocation fresh;
    // A value other than the default is put in first, to prove that getFileLocation overwrites
    // what the caller passed, even when the bench was never given a location.
    fresh.m_startLine = 7;
    bench->getFileLocation(fresh);
    EXPECT_EQ(-1, fresh.m_startLine);
    EXPECT_EQ(-1, fresh.m_endLine);
    EXPECT_EQ(0u, fresh.m_indent);
    EXPECT_EQ(2u, fresh.m_textIndent);
    EXPECT_EQ('\n', fresh.m_separator);
    EXPECT_TRUE(fresh.m_isEndOnOwnLine);
    EXPECT_FALSE(fresh.m_isSaved);

    // Each field gets a value that differs from its default checked above, so a field that is not
    // stored or not returned shows up as a mismatch.
    SFileLocation location;
    location.m_startLine = 12;
    location.m_endLine = 20;
    location.m_indent = 4;
    location.m_textIndent = 3;
    location.m_separator = ' ';
    location.m_isEndOnOwnLine = false;
    location.m_isSaved = true;
    bench->setFileLocation(location);
    SFileLocation back;
    bench->getFileLocation(back);
    EXPECT_EQ(12, back.m_startLine);
    EXPECT_EQ(20, back.m_endLine);
    EXPECT_EQ(4u, back.m_indent);
    EXPECT_EQ(3u, back.m_textIndent);
    EXPECT_EQ(' ', back.m_separator);
    EXPECT_FALSE(back.m_isEndOnOwnLine);
    EXPECT_TRUE(back.m_isSaved);

    EXPECT_EQ("", bench->getFileName());
    bench->setFileName("dir/a.yaml");
    EXPECT_EQ("dir/a.yaml", bench->getFileName());
    // A bench parsed from text has no file behind it, so its name stays empty until it is set or
    // the bench is saved.
    EXPECT_EQ("", B::parse("env: {version: 9.12.288}")->getFileName());

    // The model's folder is the canonical folder of the file.
    const struct {
        std::string fileName;
        std::string folder;
    } folders[] = {
        {"/tmp/none/../bench.yaml", "/tmp"},
        {"bench.yaml", CPath::getCurrentDir()},
    };
    // The ".." step is resolved, so /tmp/none/../bench.yaml gives /tmp, and a bare file name is
    // taken relative to the current directory. The folder follows the name each time it changes.
    for (const auto &c : folders) {
        SCOPED_TRACE(c.fileName);
        bench->setFileName(c.fileName);
        EXPECT_EQ(c.folder, bench->getModelDirectory());
    }
}

TEST(TestBenchTest, TheBenchIsAlwaysWrittenAsABlockMapping)
{
    // The input is in flow style and flow style is asked for again on the next line. The getter
    // must report block style all the same, and the outer braces must be gone from the output.
    CTestBenchSPtr bench = B::parse("{reportConfig: {outFormat: csv}}");
    bench->setMainMapStyle(IEmitter::EYAML_FLOW_STYLE);
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, bench->getMainMapStyle());
    // Only the bench's own mapping; the sections keep the style they were
    // read in.
    EXPECT_EQ("reportConfig: {outFormat: csv}\n", written(bench));
}

// Old files keep test cases in a top-level tests list. Reading moves them under the root test
// specification, so other code has one place to look and saving turns the file into the new form.
TEST(TestBenchTest, OldTestsMoveUnderTheRootTestSpecification)
{
    CTestBenchSPtr bench = B::parse("tests:\n- id: a # first\n- id: b\n  tests: [{id: c}]\n");
    CTestSpecificationSPtr root = bench->getTestSpecification(true);
    EXPECT_EQ(std::vector<std::string>({"a", "b"}), childIds(root));
    // Moving a test case must also change its parent; otherwise walking up from a moved test would
    // not reach the root that now holds it.
    for (const CTestBaseSPtr &child : root->getChildren(true)->getElements())
        EXPECT_EQ(root, child->getParent());
    // The old list has to end up empty, or the tests would be held twice and the bench would
    // contain both forms, which parsingEnd refuses.
    EXPECT_TRUE(bench->getTestBaseList(B::E_SECTION_TESTS, true)->isEmpty());
    EXPECT_EQ("testCases:\n  tests:\n  - id: a # first\n  - id: b\n    tests:\n    - id: c\n",
              written(bench));

    // The reader reports the refusal as its own error.
    testrec::SFailure both =
        failureOf([] { B::parse("tests: [{id: a}]\ntestCases: {tests: [{id: b}]}\n"); });
    EXPECT_EQ("ParserException", both.kind);
    EXPECT_EQ("Illegal state", both.message);
    // The same conflict is built by hand: the new form is parsed, a record is put into the old
    // list, and parsingEnd is called directly. This shows the original error, which the reader
    // above replaces with a ParserException.
    CTestBenchSPtr direct = B::parse("testCases: {tests: [{id: b}]}\n");
    direct->getTestBaseList(B::E_SECTION_TESTS, false)->add(-1, std::make_shared<CTestSpecification>());
    testrec::SFailure directFailure = failureOf([&] { direct->parsingEnd(); });
    EXPECT_EQ("IllegalStateException", directFailure.kind);
    EXPECT_EQ("YSPEC test specification contains both old (tests) and new (testCases) tags for "
              "test specifications. Please use only the new one.",
              directFailure.message);
}

// Loading and saving without changes must give back the same bytes, comments and flow or block
// styles included. Any difference would appear as noise in a user's version control.
TEST(TestBenchTest, UnchangedRoundTripKeepsEverySectionAndComment)
{
    CScratchFolder folder;
    const std::string path = folder.file("bench.yaml");
    writeFile(path, WHOLE_FILE);
    CTestBenchSPtr bench = B::load(path);
    EXPECT_EQ(path, bench->getFileName());
    const std::string copy = folder.file("copy.yaml");
    bench->save(copy);
    EXPECT_EQ(WHOLE_FILE, readFile(copy));
    // A successful save moves the bench to the new path, so a later request for its file name
    // gives the copy and not the file it was loaded from.
    EXPECT_EQ(copy, bench->getFileName());
    // Line counting does not change what is written.
    bench->save(copy, false, true);
    EXPECT_EQ(WHOLE_FILE, readFile(copy));
}

// Covers the four basic edits: changing a value, adding a key to a filter, adding a key to a
// nested group, and removing a list item. The file is saved over the one it was read from.
TEST(TestBenchTest, ChangesAreSavedWithTheCommentsKept)
{
    CScratchFolder folder;
    const std::string path = folder.file("bench.yaml");
    writeFile(path, WHOLE_FILE);
    CTestBenchSPtr bench = B::load(path);
    bench->getTestFilter("fast")->setTagValue(CTestFilter::E_SECTION_FILTER_ID, "quick");
    bench->getTestFilter("slow")->setTagValue(CTestFilter::E_SECTION_CORE_ID, "core1");
    // Goes down to g11, the first child of the first group g1. Both steps use the writable
    // getters, since the record found is changed next.
    CTestGroupSPtr g11 = CTestGroup::cast(
        CTestGroup::cast(bench->getGroup(false)->getChildren(false)->get(0))
            ->getChildren(false)->get(0));
    g11->setTagValue(CTestGroup::E_SECTION_DESCRIPTION, "inner");
    CTestSpecificationSPtr root = bench->getTestSpecification(false);
    root->getChildren(false)->remove(0);
    bench->save(path);

    // The expected text is made by editing the original string, so everything outside the four
    // edits must survive unchanged, such as the comment "# quick ones" behind the renamed filter
    // id.
    std::string expected = WHOLE_FILE;
    const struct {
        const char *from;
        const char *to;
    } edits[] = {
        {"filterId: fast # quick ones", "filterId: quick # quick ones"},
        {"- filterId: slow\n", "- filterId: slow\n  coreId: core1\n"},
        {"    - id: g11\n", "    - id: g11\n      desc: inner\n"},
        {"  - id: t1\n    func: [f1]\n", ""},
    };
    for (const auto &edit : edits) {
        size_t at = expected.find(edit.from);
        // Stops if an edit no longer matches, for example after a change to WHOLE_FILE; replacing
        // at npos would throw instead of naming the edit.
        ASSERT_NE(std::string::npos, at) << edit.from;
        expected.replace(at, std::string(edit.from).size(), edit.to);
    }
    EXPECT_EQ(expected, readFile(path));
    // Reading the saved file and writing it again must give the same text, so the changed parts
    // are as stable as those that were never touched.
    EXPECT_EQ(expected, written(B::load(path)));
}

// One file can hold several benches one after another. A load without an offset reads just the
// first, and a later one needs the byte position where it begins.
TEST(TestBenchTest, AppendedBenchIsReadBackFromItsOffset)
{
    CScratchFolder folder;
    const std::string path = folder.file("two.yaml");
    B::parse("env: {version: 9.12.288}\ntestCases: {tests: [{id: one}]}\n")->save(path);
    // The size must be taken between the two saves: the end of the first bench is the start of the
    // appended one.
    const size_t offset = readFile(path).size();
    B::parse("testCases: {tests: [{id: two}]}\n")->save(path, true);
    EXPECT_EQ(std::vector<std::string>{"one"}, childIds(B::load(path)->getTestSpecification(true)));
    EXPECT_EQ(std::vector<std::string>{"two"},
              childIds(B::load(path, offset)->getTestSpecification(true)));
}

// A failure in the middle of writing must have no effect at all, both when replacing the file and
// when appending to it.
TEST(TestBenchTest, AFailedSaveLeavesTheEarlierFile)
{
    CScratchFolder folder;
    const std::string path = folder.file("kept.yaml");
    writeFile(path, WHOLE_FILE);
    for (bool isAppend : {false, true}) {
        SCOPED_TRACE(isAppend);
        CTestBenchSPtr bench = B::parse("testFilters: [{filterId: a}]\n");
        bench->getTestFilters(false)->add(-1, std::make_shared<CUnwritable>(bench));
        // A name unlike the target path shows that a failed save does not take over the new name.
        bench->setFileName("before.yaml");
        testrec::SFailure failure = failureOf([&] { bench->save(path, isAppend); });
        EXPECT_EQ("IllegalStateException", failure.kind);
        EXPECT_EQ("This record can not be written!", failure.message);
        EXPECT_EQ(WHOLE_FILE, readFile(path));
        // The folder must hold the earlier file and nothing else, so no partly written helper file
        // may stay behind.
        EXPECT_EQ(std::vector<std::string>{"kept.yaml"}, folder.names());
        EXPECT_EQ("before.yaml", bench->getFileName());
    }
}

TEST(TestBenchTest, SaveIntoAMissingFolderFails)
{
    CScratchFolder folder;
    // The folder "none" is never created, so opening the target fails in both modes; save does not
    // make missing folders.
    const std::string path = folder.file("none/bench.yaml");
    for (bool isAppend : {false, true}) {
        SCOPED_TRACE(isAppend);
        testrec::SFailure failure = failureOf([&] { B::parse("")->save(path, isAppend); });
        EXPECT_EQ("SystemException", failure.kind);
        EXPECT_EQ("Can not open file for writing!", failure.message);
        ASSERT_FALSE(failure.data.empty());
        // Only the last data item is compared, which leaves room for details placed before the
        // file name.
        EXPECT_EQ("file=" + path, failure.data.back());
    }
}

// When parsing fails, the file's version decides which error is reported. With no version or an
// older one the parser's own error comes through; with a newer one the user is told to update.
TEST(TestBenchTest, LoadFailures)
{
    CScratchFolder folder;
    // A newer file: the reader may not know what the file holds.
    const std::string newer = "99.1.1";
    const struct {
        const char *name;
        std::string text;
        const char *kind;
        std::string message;
        // An empty message or key list means that this part is not checked. The two
        // ParserException rows therefore fix the kind of error alone.
        std::vector<std::string> dataKeys;
    } cases[] = {
        {"missing", "", "IOException", "Can not open file with test specification!", {}},
        {"no version", "env: {coreIds: [a]}\nbogus: 1\n", "ParserException", "", {}},
        {"older file", "env: {version: 9.1.1}\nbogus: 1\n", "ParserException", "", {}},
        {"newer file", "env: {version: " + newer + "}\nbogus: 1\n", "IllegalStateException",
         "There were parsing errors, but your version of Probanta is older than the one used to "
         "create the file. Please update your Probanta first.",
         {"fileVersion", "probantaVersion", "exception"}},
        {"bad version", "env: {version: a.b}\nbogus: 1\n", "IllegalStateException",
         "There were parsing errors, and then unexpected exception ocurred.",
         {"originalException", "secondException"}},
        {"root with data", "testCases: {id: r, tests: [{id: a}]}\n", "IllegalArgumentException",
         "Root test case must not contain other data than derived test cases! Most likely yspec "
         "file has been edited manually.",
         {"fileName"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".yaml");
        // The "missing" case leaves its file out on purpose, so that opening it fails.
        if (std::string(c.name) != "missing")
            writeFile(path, c.text);
        testrec::SFailure failure = failureOf([&] { B::load(path); });
        EXPECT_EQ(c.kind, failure.kind);
        if (!c.message.empty()) {
            EXPECT_EQ(c.message, failure.message);
        }
        if (!c.dataKeys.empty()) {
            // Reduces each "key=value" item to the part before the first equals sign. An item with
            // a line break in that part belongs to an error message carried inside this one and is
            // skipped.
            std::vector<std::string> keys;
            // Items nested in a carried message are not the error's own.
            for (const std::string &item : failure.data)
                if (item.substr(0, item.find('=')).find('\n') == std::string::npos)
                    keys.push_back(item.substr(0, item.find('=')));
            EXPECT_EQ(c.dataKeys, keys);
        }
    }
    // The version error names both versions and carries the first error.
    const std::string path = folder.file("newer file.yaml");
    testrec::SFailure failure = failureOf([&] { B::load(path); });
    // Must be an ASSERT, because the lines below index the first three items.
    ASSERT_LE(3u, failure.data.size());
    EXPECT_EQ("fileVersion=" + newer, failure.data[0]);
    EXPECT_EQ("probantaVersion=" + getModuleVersion(), failure.data[1]);
    // Position 0 means the item starts with "exception=", whatever text follows it.
    EXPECT_EQ(0u, failure.data[2].find("exception="));
    try {
        B::load(path);
    } catch (const IException &e) {
        // The parser's first complaint must still be found in the full error text, or the user
        // would learn about the version but not about the section that failed.
        EXPECT_NE(std::string::npos, e.getData().find("Invalid section name: bogus"));
    }
}

// Quotes in parameters are restored only for files of old versions: a file
// without an environment section is read as a current one, whatever file
// was read before it.
TEST(TestBenchTest, EachFileStartsWithoutTheVersionOfTheFileBefore)
{
    // YAML takes the quotes of 'x' away while reading, so both files deliver a plain x. For
    // version 9.10.1 the quotes are put back and the parameter is expected as 'x' with them; the
    // file without a version keeps x.
    const std::string oldFile = "env: {version: 9.10.1}\ntestCases: {tests: [{id: a, func: [f, ['x']]}]}\n";
    const std::string plainFile = "testCases: {tests: [{id: b, func: [f, ['x']]}]}\n";
    const struct {
        const char *name;
        std::function<CTestBenchSPtr(const std::string &)> read;
    } readers[] = {
        {"parse", [](const std::string &text) { return B::parse(text); }},
        {"load",
         [](const std::string &text) {
             CScratchFolder folder;
             writeFile(folder.file("b.yaml"), text);
             return B::load(folder.file("b.yaml"));
         }},
    };
    auto firstParam = [](const CTestBenchSPtr &bench) {
        StrVector params;
        CTestSpecification::cast(bench->getTestSpecification(true)->getChildren(true)->get(0))
            ->getPositionParams(params);
        // at() throws when there is no parameter, so a wrong read fails the test instead of
        // reading past the end.
        return params.at(0);
    };
    for (const auto &reader : readers) {
        SCOPED_TRACE(reader.name);
        // The order matters: the old file is read first so that its version is in place, and the
        // plain file must then clear it. The other way round would prove nothing.
        EXPECT_EQ("'x'", firstParam(reader.read(oldFile)));
        EXPECT_EQ("9.10.1", CTestEnvironmentConfig::getStaticVersion());
        EXPECT_EQ("x", firstParam(reader.read(plainFile)));
        EXPECT_EQ("", CTestEnvironmentConfig::getStaticVersion());
    }
    // A test specification read on its own converts by the version read
    // last.
    B::parse(oldFile);
    StrVector params;
    CTestSpecification::parseTestSpec("func: [f, ['x']]\n")->getPositionParams(params);
    EXPECT_EQ(StrVector{"'x'"}, params);
    // The version is static and would outlive this test. Reading a bench without an environment
    // section clears it, so later tests in the same process do not get their quotes restored.
    B::parse("");
}

// A warning found in any test case is followed by the file's version and the current one. A bench
// without problems gives an empty string.
TEST(TestBenchTest, Warnings)
{
    EXPECT_EQ("", B::parse(WHOLE_FILE)->getWarnings());
    EXPECT_EQ("", B::parse("")->getWarnings());
    const char *const tail = "  Current version: 9.12.288\n"
                             "  Tests may not execute as expected!\n"
                             "  IF YOU SAVE THE TEST SPECIFICATIONS, SOME INFORMATION MAY BE LOST!";
    const std::string warning =
        "Invalid profiler export format in input file: 'Binary', replaced with XML export.";
    const struct {
        const char *yaml;
        // In the second case the file has no environment section, so nothing stands behind
        // "version: ". Its bad profiler format sits in a derived test case, which shows that
        // nested records are searched too.
        std::string expected;
    } cases[] = {
        {"env: {version: 9.12.200}\ntestCases:\n  tests:\n  - id: a\n    profiler: {exportFormat: Binary}\n",
         warning + "  Test spec was saved with version: 9.12.200\n" + tail},
        {"testCases:\n  tests:\n  - id: a\n    tests:\n    - id: b\n      profiler: {exportFormat: Binary}\n",
         warning + "  Test spec was saved with version: \n" + tail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        EXPECT_EQ(c.expected, B::parse(c.yaml)->getWarnings());
    }
}
