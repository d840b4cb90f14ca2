// Comments of test files through load and save of test specifications: the
// comment of a key whose value is empty, the comment lines that end a file
// or a document of several, and the order of comments in flow collections.
#include <gtest/gtest.h>

#include "../support/scratchfolder.h"
#include "testspec/ctestspecification.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;
typedef CTestSpecification S;

namespace {

struct Case {
    const char *name;
    const char *input;
    // The saved text; the input itself when null.
    const char *output;
};

// Blank lines survive only where a comment line follows them. In the long case the blank line
// between "# header" and "id" goes, the two above "# the tags" stay, and a line holding only
// spaces comes back empty. In the last case no comment follows, so both blank lines are dropped.
const Case CASES[] = {
    {"comment after an empty list", "id: a\nstubs: []   # none yet\n", nullptr},
    {"comment after an empty sequence", "id: a\ntags: []  # none\n", nullptr},
    {"comment after an empty map", "id: a\noptions: {}  # none\n", nullptr},
    {"comment after an empty record", "id: a\nassert: {}  # nothing yet\n", nullptr},
    {"comment after an empty scalar", "id: a\ncoreId:  # later\n", nullptr},
    {"comment line above an empty list", "id: a\n# none yet\nstubs: []\ntests:\n- id: b\n", nullptr},
    {"empty value of a derived test", "tests:\n- id: d\n  stubs: []  # inherited\n", nullptr},
    {"comment lines in a flow sequence keep their order", "tags: [a,  # one\n  # two\n  b]\n",
     nullptr},
    {"comment lines at the end of the file", "id: a\ntests:\n- id: b # last\n# end\n  # more\n",
     nullptr},
    {"blank lines above comment lines", "# header\n\nid: a\n\n\n# the tags\ntags: [x]\ntests:\n\n"
     "# first\n- id: b\n  init:\n\n    # counter\n    c: 1\n  \n  # second\n\n  # more\n"
     "  coreId: c\n\n# end\n", "# header\nid: a\n\n\n# the tags\ntags: [x]\ntests:\n\n"
     "# first\n- id: b\n  init:\n\n    # counter\n    c: 1\n\n  # second\n\n  # more\n"
     "  coreId: c\n\n# end\n"},
    {"blank lines without a comment below them", "id: a\n\ncoreId: c\n\n", "id: a\ncoreId: c\n"},
};

TEST(CommentsRoundTripTest, SavedTextKeepsEveryComment)
{
    CScratchFolder folder;
    const std::string path = folder.file("spec.yaml");
    // All cases share one path, so writeFile() has to replace what the previous case saved.
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        const std::string expected = c.output ? c.output : c.input;
        writeFile(path, c.input);
        // Source and target are the same file, so the text read back can only come from the save.
        S::load(path)->save(path);
        EXPECT_EQ(expected, readFile(path));
        // Saved again unchanged, nothing moves.
        S::load(path)->save(path);
        EXPECT_EQ(expected, readFile(path));
        // The same text has to result without a file, from parsing the string and printing it.
        EXPECT_EQ(expected, S::parseTestSpec(c.input)->toString());
    }
}

TEST(CommentsRoundTripTest, CommentLinesAtTheEndStayWhenTheLastTestIsDeleted)
{
    // The two closing comment lines belong to the whole specification, not to the test "two" above
    // them, even though one of them is indented. The comment "# second" belongs to that test and
    // goes away with it.
    CTestSpecificationSPtr spec = S::parseTestSpec("id: base\ntests:\n- id: one\n"
                                                   "- id: two  # second\n"
                                                   "  desc: |\n    text\n"
                                                   "# end of file\n  # really\n");
    spec->deleteDerivedTestSpec(1);
    EXPECT_EQ("id: base\ntests:\n- id: one\n# end of file\n  # really\n", spec->toString());
    // Index 0 is the only test left after the first deletion. With the list empty, the "tests" key
    // is no longer written, but the closing comment lines still are.
    spec->deleteDerivedTestSpec(0);
    EXPECT_EQ("id: base\n# end of file\n  # really\n", spec->toString());
}

TEST(CommentsRoundTripTest, EachDocumentOfAFileKeepsTheCommentLinesAfterIt)
{
    CScratchFolder folder;
    const std::string path = folder.file("many.yaml");
    const std::string first = "id: one\ntags: [x]\n# after one\n";
    const std::string second = "id: two # second\n# after two\n";
    // The separator line belongs to neither string, so each document can be compared with a saved
    // copy on its own.
    writeFile(path, first + "---\n" + second);
    const std::string copy = folder.file("copy.yaml");
    // Without an offset only the first document is read, and the copy ends with its comment lines,
    // without a separator.
    S::load(path)->save(copy);
    EXPECT_EQ(first, readFile(copy));
    // The second argument is the position in the file where reading starts. The first document has
    // 30 characters, so reading starts at the "---" line, which is skipped and does not show up in
    // the copy.
    S::load(path, first.size())->save(copy);
    EXPECT_EQ(second, readFile(copy));
    // Appending writes the documents back as they were.
    S::load(path)->save(copy);
    // The save before this one replaced the copy with the first document. Passing true adds to the
    // file instead of replacing it and writes the "---" line in between.
    S::load(path, first.size())->save(copy, true);
    EXPECT_EQ(first + "---\n" + second, readFile(copy));
}

// The comment after the key of a literal or folded description and the one
// after its header stay on their lines, in their order, with the key.
TEST(CommentsRoundTripTest, DescriptionCommentsStayWithTheirKey)
{
    // A description is saved in literal style. A folded one changes its header from ">" to "|" and
    // its lines are joined, so "folded" and "text" become "folded text". The chomping sign is
    // kept, and an indentation digit is written before it, turning "|-2" into "|2-". With the
    // digit 2, a line indented by five spaces starts with three spaces that are part of the text.
    const Case cases[] = {
        {"literal", "id: t1\ndesc: # c1\n  | # c2\n  text of the description\nfunc: [f, [1], rv]\n",
         nullptr},
        {"folded", "id: t1\ndesc: # c1\n  > # c2\n  folded\n  text\nfunc: [f, [1], rv]\n",
         "id: t1\ndesc: # c1\n  | # c2\n  folded text\nfunc: [f, [1], rv]\n"},
        {"keep", "id: t1\ndesc: # c1\n  |+ # c2\n  two\n\nfunc: [f, [1], rv]\n", nullptr},
        {"strip", "id: t1\ndesc: # c1\n  >- # c2\n  text\nfunc: [f, [1], rv]\n",
         "id: t1\ndesc: # c1\n  |- # c2\n  text\nfunc: [f, [1], rv]\n"},
        {"indentation indicator", "id: t1\ndesc: # c1\n  |2- # c2\n     indented\nfunc: [f]\n",
         nullptr},
        {"indentation indicator after the chomping", "id: t1\ndesc: # c1\n  |-2 # c2\n     x\n",
         "id: t1\ndesc: # c1\n  |2- # c2\n     x\n"},
        {"only the header's comment", "id: t1\ndesc: |- # c2\n  text\nfunc: [f]\n", nullptr},
        {"last key of a derived test", "tests:\n- id: d\n  desc: # c1\n    | # c2\n    text\n",
         nullptr},
    };
    CScratchFolder folder;
    const std::string path = folder.file("spec.yaml");
    // Joins the four comments of the description in a fixed order with "|" between them. A comment
    // that moved from the key to the value, or from its own line to the end of one, therefore
    // gives a different string.
    auto commentsOf = [](CTestSpecificationSPtr spec) {
        // The last case has its description in a derived test, so that test is looked at instead.
        // The pointer is passed by value, which lets it be redirected here.
        if (spec->getNoOfDerivedSpecs() > 0)
            spec = spec->getDerivedTestSpec(0);
        return spec->getComment(S::E_SECTION_DESC, S::KEY, S::NEW_LINE_COMMENT) + "|" +
               spec->getComment(S::E_SECTION_DESC, S::KEY, S::END_OF_LINE_COMMENT) + "|" +
               spec->getComment(S::E_SECTION_DESC, S::VALUE, S::NEW_LINE_COMMENT) + "|" +
               spec->getComment(S::E_SECTION_DESC, S::VALUE, S::END_OF_LINE_COMMENT);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = c.output ? c.output : c.input;
        writeFile(path, c.input);
        // Must be read before the save, which overwrites the file.
        const std::string comments = commentsOf(S::load(path));
        S::load(path)->save(path);
        EXPECT_EQ(expected, readFile(path));
        // Read back, each comment is where it was; saved again, nothing moves.
        EXPECT_EQ(comments, commentsOf(S::load(path)));
        S::load(path)->save(path);
        EXPECT_EQ(expected, readFile(path));
    }
}

TEST(CommentsRoundTripTest, CommentOfAnEmptyBoolMovesAboveTheNextKeyOrBelowTheLast)
{
    // An empty bool or enum does not read back, so its key is not written.
    CTestSpecificationSPtr spec = std::make_shared<S>();
    // The run key gets comments but no value. They still have to appear in the text, although
    // there is no line of their key to carry them.
    spec->setTestId("a");
    spec->setComment(S::E_SECTION_RUN, S::KEY, S::NEW_LINE_COMMENT, "# decided later\n");
    spec->setComment(S::E_SECTION_RUN, S::KEY, S::END_OF_LINE_COMMENT, "  # by the bench\n");
    EXPECT_EQ("id: a\n# decided later\n  # by the bench\n", spec->toString());
    // Now a written key follows, and both comments land above it. The end-of-line comment becomes
    // a line of its own and keeps its two leading spaces.
    spec->setTagValue(S::E_SECTION_CORE_ID, "c");
    const std::string text = spec->toString();
    EXPECT_EQ("id: a\n# decided later\n  # by the bench\ncoreId: c\n", text);
    // After parsing, the comments belong to the key they were written above, and the text stays
    // the same from then on.
    EXPECT_EQ(text, S::parseTestSpec(text)->toString());
}

TEST(CommentsRoundTripTest, ExampleTestFileKeepsItsBlankLines)
{
    CScratchFolder folder;
    const std::string path = folder.file("example.yaml");
    const std::string example =
        readFile(std::string(VELM_SOURCE_DIR) + "/examples/target/example_tests.yaml");
    S::parseTestSpec(example)->save(path);
    const std::string saved = readFile(path);
    // Counts empty lines. The search goes on one character after each hit, so hits may overlap:
    // three line breaks in a row count as two empty lines.
    auto emptyLines = [](const std::string &text) {
        size_t count = 0;
        for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 1))
            ++count;
        return count;
    };
    // Fixes the number for the example itself, so that the next comparison cannot pass with zero
    // on both sides. It has to be adapted when empty lines are added to or removed from the
    // example.
    EXPECT_EQ(4u, emptyLines(example));
    EXPECT_EQ(emptyLines(example), emptyLines(saved)) << saved;
    // The example is written in the forms a save writes, so it comes back
    // byte for byte.
    EXPECT_EQ(example, saved);
    // Loading from the file must give the same result as parsing the string did above.
    S::load(path)->save(path);
    EXPECT_EQ(saved, readFile(path));
}

} // namespace
