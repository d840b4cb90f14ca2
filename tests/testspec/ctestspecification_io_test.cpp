// Reading and writing test specifications: the checks at the end of
// reading, load and save with their comments, appended documents, saves
// that fail, and the collected warnings.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "../support/scratchfolder.h"
#include "testrecords.h"
#include "testspec/ctestspecification.h"
#include "testspec/cteststub.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using velm::testrec::failureOf;
using velm::testsupport::CScratchFolder;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;
// Takes specifications from YAML text to objects and back, in memory with parseTestSpec and
// toString, and on disk with load and save inside a scratch folder. Texts are compared in full, so
// lost comments, changed order or changed style show up. Checks run in parsingEnd; the reader
// wraps what they throw in a ParserException, so some tests also call parsingEnd directly to see
// the original exception and its data. Several disk tests list the folder afterwards, because a
// save must leave no other files behind.
typedef CTestSpecification S;

namespace {

// Comments before and after keys, values, sequence and map items, nested
// records, list elements and derived test cases, with a comment opening
// the file.
const char *const COMMENTED = "# the test of f\n"
                              "id: base # the ID\n"
                              "desc: |-\n"
                              "  first line\n"
                              "  second line\n"
                              "# marks\n"
                              "tags:\n"
                              "- fast # quick\n"
                              "# the other\n"
                              "- nightly\n"
                              "init:\n"
                              "  # the counter\n"
                              "  counter: 0 # starts at zero\n"
                              "  flag: 1\n"
                              "func:\n"
                              "  # the name\n"
                              "  func: f\n"
                              "  params:\n"
                              "  - 1 # one\n"
                              "  - 2\n"
                              "  retVal: rv\n"
                              "# the stubs\n"
                              "stubs:\n"
                              "# first stub\n"
                              "- stubbedFunc: g # replaced\n"
                              "  retValName: grv\n"
                              "assert:\n"
                              "  expressions:\n"
                              "  # must hold\n"
                              "  - rv == 3\n"
                              "tests:\n"
                              "# derived one\n"
                              "- id: d1 # first derived\n"
                              "  init:\n"
                              "    counter: 5\n"
                              "- id: d2\n"
                              "  # its own parameters\n"
                              "  func: [f, [7]]\n";

TEST(SpecificationIOTest, CommentsEverywhereSurviveAnUnchangedRoundTrip)
{
    CScratchFolder folder;
    const std::string path = folder.file("commented.yaml");
    writeFile(path, COMMENTED);
    CTestSpecificationSPtr spec = S::load(path);
    EXPECT_EQ("base", spec->getTestId());
    EXPECT_EQ(2, spec->getNoOfDerivedSpecs());
    // Saves over the file just read, so its content has to be complete in memory by now.
    spec->save(path);
    EXPECT_EQ(COMMENTED, readFile(path));
    // The same round trip without a file, so a failure can be traced either to the text handling
    // or to the file handling.
    EXPECT_EQ(COMMENTED, S::parseTestSpec(COMMENTED)->toString());
    // The saved file is the only one in the folder; nothing used during saving may remain.
    EXPECT_EQ((std::vector<std::string>{"commented.yaml"}), folder.names());
}

TEST(SpecificationIOTest, ChangedValueIsSavedWithTheCommentsKept)
{
    CScratchFolder folder;
    const std::string path = folder.file("commented.yaml");
    writeFile(path, COMMENTED);
    CTestSpecificationSPtr spec = S::load(path);
    // Changes only the counter of d1; the counter of the base, with its own comments, must stay at
    // 0.
    spec->getDerivedTestSpec(0)->setTagValue(S::E_SECTION_INIT, "counter", "6");
    spec->save(path);
    std::string expected = COMMENTED;
    // The search text is 14 characters long: four spaces, "counter:", a space and the digit. It
    // occurs once, since the base counter is 0, so the replacement hits d1.
    expected.replace(expected.find("    counter: 5"), 14, "    counter: 6");
    EXPECT_EQ(expected, readFile(path));
}

TEST(SpecificationIOTest, AppendedDocumentsAreReadBackOneByOne)
{
    CScratchFolder folder;
    const std::string path = folder.file("many.yaml");
    const char *const texts[] = {"id: one\ncoreId: c1\n", "id: two\ntests:\n- id: two.a\n",
                                 "id: three\n"};
    // Holds the file size before each save, which is where the document written next begins: 0, 19
    // and 50. The last two point at the "---" line that appending puts in front.
    std::vector<size_t> offsets;
    for (const char *text : texts) {
        offsets.push_back(readFile(path).size());
        // The offset has already been pushed, so the size is 1 for the first text, which is saved
        // normally, and larger for the later ones, which are appended.
        S::parseTestSpec(text)->save(path, offsets.size() > 1);
    }
    // The separator stands only between documents; the first has none in front.
    EXPECT_EQ("id: one\ncoreId: c1\n"
              "---\nid: two\ntests:\n- id: two.a\n"
              "---\nid: three\n",
              readFile(path));
    for (size_t k = 0; k < offsets.size(); ++k) {
        SCOPED_TRACE(k);
        // Reading starts at the offset and ends with that one document, so neither the separator
        // nor the following documents show up in the text.
        CTestSpecificationSPtr read = S::load(path, offsets[k]);
        EXPECT_EQ(texts[k], read->toString());
    }
    // Appending to a file that does not exist yet makes it.
    const std::string fresh = folder.file("fresh.yaml");
    S::parseTestSpec(texts[2])->save(fresh, true);
    EXPECT_EQ("three", S::load(fresh)->getTestId());
}

// A record that can not be written: stands in for any failure in the
// middle of writing.
class CUnwritable : public CTestStub {
public:
    using CTestStub::CTestStub;
    // Throws once the emitter reaches this record. In the test below that is after the ID and the
    // first stub, so the failure comes when part of the text has already been produced.
    void serialize(const IEmitterSPtr &) override
    {
        VELM_THROW(IllegalStateException, "This record can not be written!");
    }
};

TEST(SpecificationIOTest, AFailedSaveLeavesTheEarlierFile)
{
    CScratchFolder folder;
    const std::string path = folder.file("kept.yaml");
    writeFile(path, COMMENTED);
    // Both ways of saving have to keep the old content: appending must not leave half a document
    // at the end.
    for (bool isAppend : {false, true}) {
        SCOPED_TRACE(isAppend);
        CTestSpecificationSPtr spec = S::parseTestSpec("id: new\nstubs: [{stubbedFunc: a}]\n");
        // Index -1 puts it after the good stub "a". Deriving from CTestStub makes it an element
        // the stub list accepts.
        spec->getStubs(false)->add(-1, std::make_shared<CUnwritable>(spec));
        testrec::SFailure failure = failureOf([&] { spec->save(path, isAppend); });
        EXPECT_EQ("IllegalStateException", failure.kind);
        EXPECT_EQ("This record can not be written!", failure.message);
        EXPECT_EQ(COMMENTED, readFile(path));
        // A failed save has to clean up after itself as well; only the old file may be left.
        EXPECT_EQ((std::vector<std::string>{"kept.yaml"}), folder.names());
    }
}

TEST(SpecificationIOTest, SaveIntoAMissingFolderFails)
{
    CScratchFolder folder;
    // The folder "missing" is never made, so the file can not be opened in either mode.
    const std::string path = folder.file("missing/spec.yaml");
    for (bool isAppend : {false, true}) {
        testrec::SFailure failure = failureOf([&] { S::parseTestSpec("id: a")->save(path, isAppend); });
        EXPECT_EQ("SystemException", failure.kind);
        EXPECT_EQ("Can not open file to save test specification!", failure.message);
        // Calling back on an empty vector is undefined, so the test has to stop here if there is
        // no data.
        ASSERT_FALSE(failure.data.empty());
        EXPECT_EQ("file=" + path, failure.data.back());
    }
    // The save did not create the missing folder on its way.
    EXPECT_TRUE(folder.names().empty());
}

TEST(SpecificationIOTest, SaveKeepsTheFileMode)
{
    CScratchFolder folder;
    const std::string path = folder.file("mode.yaml");
    writeFile(path, "id: old\n");
    // 0640 differs from the common default 0644, so a save that replaced the file without carrying
    // over its mode would be noticed.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    S::parseTestSpec("id: new")->save(path);
    struct stat after;
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
    // st_mode also holds the file type; the mask keeps only the permission bits with the set-ID
    // and sticky bits.
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ("id: new\n", readFile(path));
}

TEST(SpecificationIOTest, LoadFailures)
{
    CScratchFolder folder;
    // A file that can not be opened gives the IOException itself, not wrapped in a
    // ParserException, since reading has not begun.
    testrec::SFailure missing = failureOf([&] { S::load(folder.file("none.yaml")); });
    EXPECT_EQ("IOException", missing.kind);
    EXPECT_EQ("Can not open file with test specification!", missing.message);

    const std::string path = folder.file("bad.yaml");
    // This is valid YAML, but the space is not allowed in an ID, so the failure comes from the
    // check at the end of reading.
    writeFile(path, "id: a b\n");
    testrec::SFailure bad = failureOf([&] { S::load(path); });
    EXPECT_EQ("ParserException", bad.kind);
    EXPECT_EQ("Illegal argument", bad.message);
}

TEST(SpecificationIOTest, CharacterChecksOfIdsAndTags)
{
    const char *const ID = "Test ID may not contain spaces and some symbols.";
    const char *const BASE = "Test base ID may not contain spaces and some symbols.";
    const char *const TAGS = "Test tags may not contain spaces and some symbols.";
    // Letters, digits, '-', '_', '.' and '/' occur in the accepted values. The check works byte by
    // byte: for the two-byte UTF-8 character only its first byte is reported as forbidden.
    struct {
        int section;
        const char *value; // written double-quoted; tags: one tag
        const char *description; // nullptr: accepted
        const char *forbidden;
    } const cases[] = {
        {S::E_SECTION_ID, "a-b_c.d/9", nullptr, nullptr},
        {S::E_SECTION_ID, "", nullptr, nullptr},
        {S::E_SECTION_BASE_ID, "X.1", nullptr, nullptr},
        {S::E_SECTION_TAGS, "t-1", nullptr, nullptr},
        {S::E_SECTION_ID, "a b", ID, "' '"},
        {S::E_SECTION_ID, "a:b", ID, "':'"},
        {S::E_SECTION_ID, "\xc3\xa4", ID, "'\xc3'"},
        {S::E_SECTION_BASE_ID, "x,y", BASE, "','"},
        {S::E_SECTION_TAGS, "two words", TAGS, "' '"},
        {S::E_SECTION_TAGS, "x#", TAGS, "'#'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        CTestSpecificationSPtr spec = std::make_shared<S>();
        // The key is asked from the specification by section, so the same loop serves ID, base ID
        // and tags.
        const std::string key = spec->getTagName(c.section);
        // Without the quotes YAML could take ':', ',' or '#' as its own syntax, and the value
        // would not reach the check unchanged.
        const std::string quoted = std::string("\"") + c.value + "\"";
        // The bad tag comes after a good one, so the check has to look beyond the first element.
        const std::string yaml = c.section == S::E_SECTION_TAGS
                                     ? key + ": [ok, " + quoted + "]\n"
                                     : key + ": " + quoted + "\n";
        testrec::SFailure failure = failureOf([&] { S::parseTestSpec(yaml); });
        if (c.description == nullptr) {
            EXPECT_EQ("nothing thrown", failure.kind);
            continue;
        }
        // The reader wraps the check's exception.
        EXPECT_EQ("ParserException", failure.kind);
        EXPECT_EQ("Illegal argument", failure.message);

        // Set through the API nothing is checked; parsingEnd raises the
        // check's own exception.
        if (c.section == S::E_SECTION_TAGS)
            spec->setTags(StrVector{"ok", c.value});
        else
            spec->setTagValue(c.section, c.value);
        testrec::SFailure direct = failureOf([&] { spec->parsingEnd(); });
        EXPECT_EQ("IllegalArgumentException", direct.kind);
        // The data names the whole refused value and the first forbidden character in single
        // quotes: "x,y" gives ','.
        EXPECT_EQ((std::vector<std::string>{std::string("description=") + c.description,
                                            std::string("invalidString=") + c.value,
                                            std::string("forbiddenChar=") + c.forbidden}),
                  direct.data);
    }
}

TEST(SpecificationIOTest, DescriptionIsWrittenAsALiteralBlock)
{
    CTestSpecificationSPtr spec = S::parseTestSpec("desc: one line\n");
    // Even a single line becomes a block, so a description read in plain style is not written back
    // in the form it had.
    EXPECT_EQ("desc: |-\n  one line\n", spec->toString());
    // Every specification read has a stored, possibly empty, description.
    CTestSpecificationSPtr without = S::parseTestSpec("id: x\n");
    EXPECT_TRUE(without->isSectionSet(S::E_SECTION_DESC));
    EXPECT_EQ("id: x\n", without->toString());
}

TEST(SpecificationIOTest, OldParametersMoveIntoTheFunction)
{
    // The old top-level parameters take the form the function already has: a "params" key in a
    // mapping, a second item in a sequence, and a new mapping if there was no function. Flow or
    // block style and the comments on the values are kept.
    struct {
        const char *yaml;
        const char *written;
    } const cases[] = {
        {"func: {func: f}\nparams: [a, b]\n", "func: {func: f, params: [a, b]}\n"},
        {"func: [f]\nparams: [a]\n", "func: [f, [a]]\n"},
        {"params: [x]\n", "func: {params: [x]}\n"},
        {"func:\n  func: f\nparams:\n- a # first\n- b\n",
         "func:\n  func: f\n  params:\n  - a # first\n  - b\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        CTestSpecificationSPtr spec = S::parseTestSpec(c.yaml);
        EXPECT_EQ(c.written, spec->toString());
        // The old section must be empty after the move, or the parameters would be written twice.
        EXPECT_TRUE(spec->isSectionEmpty(S::E_SECTION_PARAMS_PRIVATE));
    }
}

TEST(SpecificationIOTest, OldParametersBesideNewOnesAreRefused)
{
    const char *const yaml = "id: t7\nfunc: [f, [1]]\nparams: [2]\n";
    testrec::SFailure failure = failureOf([&] { S::parseTestSpec(yaml); });
    EXPECT_EQ("ParserException", failure.kind);
    // The outer message only names the kind of failure; the precise reason is checked below by
    // calling parsingEnd directly.
    EXPECT_EQ("IO error", failure.message);

    CTestSpecificationSPtr spec = std::make_shared<S>();
    spec->setTestId("t7");
    spec->getFunctionUnderTest(false)->setName("f");
    spec->getFunctionUnderTest(false)->setPositionParameters({"1"});
    // Index -1 appends to the old list. Together with the position parameter "1" this builds the
    // same conflict as the YAML text above.
    spec->setTagValue(S::E_SECTION_PARAMS_PRIVATE, -1, "2");
    testrec::SFailure direct = failureOf([&] { spec->parsingEnd(); });
    EXPECT_EQ("IOException", direct.kind);
    EXPECT_EQ("Parameters may not be assigned in both the 'func' section and 'params' section.",
              direct.message);
    EXPECT_EQ((std::vector<std::string>{"func=f", "testSpec=t7"}), direct.data);
    StrVector params;
    // The refusal must not merge anything: the function still has its own "1", and "2" was not
    // added.
    spec->getPositionParams(params);
    EXPECT_EQ((StrVector{"1"}), params);
}

TEST(SpecificationIOTest, KeyCommentsOfOldParametersJoinThoseOfTheFunction)
{
    // Two comments are joined with a line break and one space, and the result ends with a line
    // break. A comment that stands alone also gets the final line break; with none on either side,
    // none is made.
    struct {
        const char *func;
        const char *params;
        const char *joined;
    } const cases[] = {
        {"# A", "# B", "# A\n # B\n"},
        {"", "# B", "# B\n"},
        {"# A", "", "# A\n"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.func) + "|" + c.params);
        for (S::CommentType type : {S::NEW_LINE_COMMENT, S::END_OF_LINE_COMMENT}) {
            CTestSpecificationSPtr spec = std::make_shared<S>();
            // Gives parsingEnd an old parameter to move, and with it the key comments.
            spec->setTagValue(S::E_SECTION_PARAMS_PRIVATE, -1, "1");
            spec->setComment(S::E_SECTION_FUNC, S::KEY, type, c.func);
            spec->setComment(S::E_SECTION_PARAMS_PRIVATE, S::KEY, type, c.params);
            spec->parsingEnd();
            EXPECT_EQ(c.joined, spec->getComment(S::E_SECTION_FUNC, S::KEY, type));
        }
    }
}

TEST(SpecificationIOTest, OldSectionsAreReadAndWrittenAfterTheDerivedTests)
{
    // The reader tests the old analyzer sections with the record's own
    // emptiness test, which does not refuse them. Beside an analyzer
    // section they are not converted, so they are written back.
    CTestSpecificationSPtr spec = S::parseTestSpec("analyzer: {isSlowRun: true}\n"
                                                   "trace: {runMode: start}\n"
                                                   "tests:\n"
                                                   "- id: x\n"
                                                   "id: t\n");
    // Sections are written in a fixed order, not in that of the input: the ID was last in the text
    // and comes first here, while the old trace section follows the derived tests.
    EXPECT_EQ("id: t\n"
              "analyzer: {isSlowRun: true}\n"
              "tests:\n"
              "- id: x\n"
              "trace: {runMode: start}\n",
              spec->toString());
    EXPECT_THROW(spec->isSectionEmpty(S::E_SECTION_TRACE), IllegalArgumentException);
    // A repeated old key is refused like any other.
    testrec::SFailure failure = failureOf(
        [] { S::parseTestSpec("coverage: {runMode: start}\ncoverage: {runMode: off}\n"); });
    // The second "coverage" key raises an illegal state inside the reader, which arrives wrapped
    // like the other failures during parsing.
    EXPECT_EQ("ParserException", failure.kind);
    EXPECT_EQ("Illegal state", failure.message);
}

TEST(SpecificationIOTest, WarningsAndValidationOfTheWholeTree)
{
    CTestSpecificationSPtr spec = S::parseTestSpec("id: a\ntests:\n- id: b\n- id: c\n");
    EXPECT_EQ("", spec->getWarnings());
    EXPECT_EQ("", spec->validate());

    // Test points without log and steps warn; the texts are joined directly,
    // the specification's own first, then its derived ones, depth first.
    const std::string warning =
        "Warning: Test point has none of log, expected or assignments sections defined.";
    // p1 and p2 belong to the root, p3 to a specification two levels down, and p4 to the second
    // derived one. Only p4 has a log section, so three warnings are expected, not four.
    CTestSpecificationSPtr points = S::parseTestSpec("testPoints: [{tpId: p1}, {tpId: p2}]\n"
                                                     "tests:\n"
                                                     "- tests:\n"
                                                     "  - testPoints: [{tpId: p3}]\n"
                                                     "- testPoints:\n"
                                                     "  - tpId: p4\n"
                                                     "    log: {before: [x]}\n");
    EXPECT_EQ(warning + warning + warning, points->validate());
    // Validation starts at the specification it is called on: this one has no test points itself
    // and reports only p3 below it.
    EXPECT_EQ(warning, points->getDerivedTestSpec(0)->validate());
    EXPECT_EQ("", points->getDerivedTestSpec(1)->validate());
}

TEST(SpecificationIOTest, SerializeWithoutDerivedLeavesTheMappingOpen)
{
    CTestSpecificationSPtr spec = S::parseTestSpec("id: a\ncoreId: c\ntests:\n- id: b\n");
    for (int line : {IEmitter::LINE_NUM_NOT_SET, 12}) {
        SCOPED_TRACE(line);
        spec->getFileLocation().m_startLine = 3;
        std::ostringstream out;
        IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
        emitter->setLineNumber(line);
        emitter->startStream();
        emitter->startDocument(true);
        // Writes the keys but does not close the mapping, so a caller can add more keys. The
        // caller must therefore call mapEnd itself before ending the document, as done below.
        spec->serializeWithoutDerived(emitter);
        EXPECT_EQ(line == IEmitter::LINE_NUM_NOT_SET ? 3 : 12, spec->getSourceLineNumber());
        emitter->mapEnd();
        emitter->endDocument(true);
        emitter->endStream();
        // The "tests" key is left out altogether, not written as an empty list.
        EXPECT_EQ("id: a\ncoreId: c\n", out.str());
    }
}

} // namespace
