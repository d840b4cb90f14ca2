// A test file that does not load names the line and column of what it
// refuses: an unknown key, a key given twice, a value of the wrong kind, a
// refused test ID, base ID or tag; read from a string and from a file, with
// LF and CR LF line ends.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/iexception.h"
#include "testspec/ctestspecification.h"
#include "../support/scratchfolder.h"

namespace velm {
namespace {

using testsupport::CScratchFolder;

// One refused YAML text with the place and the cause that its error must give. The same row serves
// for a string, an LF file and a CR LF file, so the place must not depend on the source.
struct SLineCase {
    const char *name;
    const char *yaml;
    // The position as the messages show it: line from 1, column from 0.
    int line;
    int column;
    // What the cause's message starts with.
    const char *cause;
};

// An unknown or repeated key is reported at the key, and a refused scalar where its value starts,
// quote included: in "tags: [smoke, 'a:b']" that is column 14. A list or mapping given for a whole
// section is reported at the section's key, but a list nested in a list at its own bracket: in
// "func: [f, [a, [b]], rv]" the list of parameters is fine and [b] at column 14 is refused. An
// empty cause leaves the description open.
const SLineCase CASES[] = {
    {"unknown key at the top", "id: t1\nasserts:\n  expressions: [x == 1]\nfunc: [f]\n", 2, 0,
     "Section ID not found. Invalid section name: asserts"},
    {"unknown key in a section", "id: t1\nassert:\n  expression: [x == 1]\nfunc: [f]\n", 3, 2,
     "Section ID not found. Invalid section name: expression"},
    {"unknown key of the last test", "tests:\n- id: t1\n  func: [f]\n- id: t2\n  func: [g]\n  testTimout: 5\n",
     6, 2, "Section ID not found. Invalid section name: testTimout"},
    {"unknown key whose value is a block", "id: t1\nstubz:\n- stubbedFunc: g\n", 2, 0,
     "Section ID not found. Invalid section name: stubz"},
    {"test ID with a blank", "tests:\n- id: t1\n- id: t 2\n  func: [f]\n  assert:\n    expressions: [x]\n", 3, 6,
     "Only subset of all characters is allowed"},
    {"test ID of the last test", "tests:\n- id: t1\n  func: [f]\n- func: [g]\n  id: 't:2'\n", 5, 6,
     "Only subset of all characters is allowed"},
    {"base ID", "id: t1\nbaseId: 'a b'\nfunc: [f]\n", 2, 8, "Only subset of all characters is allowed"},
    {"second tag of a block list", "id: t1\ntags:\n- smoke\n- two words\nfunc: [f]\n", 4, 2,
     "Only subset of all characters is allowed"},
    {"tag of a flow list", "id: t1\ntags: [smoke, 'a:b']\nfunc: [f]\n", 2, 14,
     "Only subset of all characters is allowed"},
    {"section given twice", "id: t1\nassert:\n  expressions: [a]\nassert:\n  expressions: [b]\n", 4, 0,
     "Section is already defined in test case!"},
    {"mapping for a scalar section", "id:\n  x: 1\nfunc: [f]\n", 1, 0, "Mapping not allowed after tag: id"},
    {"bad bool value", "id: t1\nrun: maybe\n", 2, 5, ""},
    {"list for a record section", "id: t1\nassert: [rv == 1]\nfunc: [f]\n", 2, 0,
     "Sequence not allowed in section: assert"},
    {"block list for a record section", "id: t1\npersistVars:\n- seed\nfunc: [f]\n", 2, 0,
     "Sequence not allowed in section: persistVars"},
    {"mapping for a list, then the test's end", "tests:\n- id: t1\n  func: [f]\n  stubs: {stubbedFunc: f}\n",
     4, 2, "Mapping end not allowed CTestBase list!"},
    {"mapping for a list, then a key", "id: t1\nstubs:\n  stubbedFunc: f\nfunc: [g]\n", 2, 0,
     "Mapping scalar not allowed CTestBase list!"},
    {"list for an expression", "id: t1\nassert:\n  expressions: [a == 1, [rv, 1]]\n", 3, 24,
     "Nested sequence not allowed in section: expressions"},
    {"empty list for an expression", "id: t1\nassert:\n  expressions:\n  - []\n", 4, 4,
     "Nested sequence not allowed in section: expressions"},
    {"list for a tag", "id: t1\ntags:\n- smoke\n- [a]\n", 4, 2, "Nested sequence not allowed in section: tags"},
    {"list for a parameter", "id: t1\nfunc: [f, [a, [b]], rv]\n", 2, 14,
     "Nested sequence not allowed in section: params"},
    {"list for a logged expression", "id: t1\nlog:\n  before:\n  - [a]\n", 4, 4,
     "Nested sequence not allowed in section: before"},
    {"time-out that is no number", "tests:\n- id: t1\n  testTimeout: abc\n  func: [f]\n", 3, 15,
     "Integer expected: abc"},
};

// The "[Line: N  Col: C]" the parser puts into its message.
std::string positionOf(const ParserException &e)
{
    std::smatch match;
    // The match refers to the characters of the searched string, so the data are kept in a local
    // variable that lives until the groups are read.
    const std::string data = e.getData();
    // The first position in the data counts: "[Line: 2  Col: 0]" becomes "2:0". Without a position
    // the answer is a text that equals no expected place, so the comparison fails and shows it.
    if (!std::regex_search(data, match, std::regex(R"(\[Line: (\d+)  Col: (\d+)\])")))
        return "<none>";
    return match[1].str() + ":" + match[2].str();
}

// The text must have plain LF line ends, as a CR LF in it would get a second CR. The added CR
// stands behind everything else on its line, so the expected lines and columns stay valid.
std::string withCrLf(const std::string &text)
{
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

class ParseErrorLinesTest : public ::testing::Test {
protected:
    // Runs one load and compares the place and the cause of its error. Only a ParserException is
    // caught; an exception of another type leaves the method and fails the test, so an unwrapped
    // error of a validator does not pass.
    void expectPosition(const SLineCase &c, const std::function<void()> &load)
    {
        try {
            load();
            // This failure does not end the test, so the remaining cases are still tried.
            ADD_FAILURE() << "loaded";
        } catch (const ParserException &e) {
            EXPECT_EQ(std::to_string(c.line) + ":" + std::to_string(c.column), positionOf(e)) << e.what();
            // Finding the text at position 0 makes this a comparison of the beginning: the rest of
            // the description and the data after it may differ.
            EXPECT_EQ(0u, e.getCause().find("  __desc__: " + std::string(c.cause))) << e.getCause();
        }
    }
    // GoogleTest builds a new fixture object per test, so tests do not share this folder. The
    // cases of one test do, and write the same two file names again, which needs each write to
    // replace the former content.
    CScratchFolder m_folder;
};

TEST_F(ParseErrorLinesTest, TheRefusedKeyOrTextIsNamedWhereItStands)
{
    for (const SLineCase &c : CASES) {
        SCOPED_TRACE(c.name);
        expectPosition(c, [&] { CTestSpecification::parseTestSpec(c.yaml); });
        const std::string file = m_folder.file("lf.yaml");
        testsupport::writeFile(file, c.yaml);
        expectPosition(c, [&] { CTestSpecification::load(file); });
        const std::string crlfFile = m_folder.file("crlf.yaml");
        testsupport::writeFile(crlfFile, withCrLf(c.yaml));
        expectPosition(c, [&] { CTestSpecification::load(crlfFile); });
    }
}

TEST_F(ParseErrorLinesTest, AValueOfTheWrongFormNamesItsSectionAndTheFormItTakes)
{
    // Each item is written as "name: value" and is looked for in the cause as a data entry. The
    // index counts the elements from 0, so the list in [a, b, [c]] has index 2.
    const struct {
        const char *yaml;
        std::vector<std::string> data;
    } cases[] = {
        {"persistVars: [seed]\n", {"expected: a mapping with the keys decl, delete, isDeleteAll"}},
        {"assert: [rv == 1]\n", {"expected: a mapping with the keys isExpectException, expressions"}},
        {"stubs: {stubbedFunc: f}\n", {"section: stubs", "expected: a sequence of mappings, one per element"}},
        {"assert: {expressions: [[rv, 1]]}\n",
         {"section: expressions", "expected: a sequence of scalars", "index: 0"}},
        {"tags: [a, b, [c]]\n", {"section: tags", "expected: a sequence of scalars", "index: 2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        try {
            CTestSpecification::parseTestSpec(c.yaml);
            ADD_FAILURE() << "loaded";
        } catch (const ParserException &e) {
            for (const std::string &item : c.data) {
                // The first ": " parts name and value: "index: 2" becomes "__index__: 2" with a
                // line end. The line end closes the value, so an index of 21 would not match. An
                // item without ": " would make substr throw.
                const size_t colon = item.find(": ");
                const std::string wanted = "__" + item.substr(0, colon) + "__" + item.substr(colon) + "\n";
                EXPECT_NE(std::string::npos, e.getCause().find(wanted)) << e.getCause();
            }
        }
    }
}

TEST_F(ParseErrorLinesTest, AStringShowsTheCaretUnderTheRefusedKey)
{
    try {
        CTestSpecification::parseTestSpec("id: t1\nasserts:\n  expressions: [x]\n");
        ADD_FAILURE() << "loaded";
    } catch (const ParserException &e) {
        // The group takes the blanks before the key, and the back-reference demands the same
        // number before the caret, so the test holds whatever indentation the message uses.
        const std::string data = e.getData();
        // The caret stands under the key's first letter, on the line after it.
        EXPECT_TRUE(std::regex_search(data, std::regex(R"(\n( *)asserts:\n\1\^\n *Error: Section ID not found)")))
            << data;
    }
}

TEST_F(ParseErrorLinesTest, AnUnknownKeyIsShownWithTheKeysOfItsRecord)
{
    // The unknown keys stand at different depths, so the list of valid keys has to come from the
    // record that holds the key and not from the outermost one.
    struct SCase {
        const char *yaml;
        // A key of the record that holds the unknown one.
        const char *validKey;
    } cases[] = {
        {"id: t1\nasserts:\n  expressions: [x == 1]\n", "assert"},
        {"id: t1\nassert:\n  expression: [x == 1]\n", "expressions"},
        {"tests:\n- id: t1\n  testTimout: 5\n", "testTimeout"},
        {"id: t1\nstubs:\n- stubbedFunc: g\n  asserts: [x]\n", "stubbedFunc"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.yaml);
        try {
            CTestSpecification::parseTestSpec(c.yaml);
            ADD_FAILURE() << "loaded";
        } catch (const ParserException &e) {
            std::smatch keys;
            const std::string cause = e.getCause();
            // Without a match there is no group to read below, so this ends the test. The point
            // does not match a line end, which keeps the group to the one line with the keys.
            ASSERT_TRUE(std::regex_search(cause, keys, std::regex("__expected__: a mapping with the keys (.*)\n")))
                << cause;
            // The list is wrapped in separators so that only whole keys match: "id, assert"
            // becomes ", id, assert," and holds ", assert,". A list with only "asserts" would not,
            // and the first and last keys need no special case.
            EXPECT_NE(std::string::npos, (", " + keys[1].str() + ",").find(", " + std::string(c.validKey) + ","))
                << keys[1];
        }
    }
}

TEST_F(ParseErrorLinesTest, ATestIDThatIsSetThroughTheAPIKeepsNoPlace)
{
    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec("id: t1\n");
    // Shows that a parsed ID does carry its line; without this the last check would prove nothing.
    EXPECT_EQ(1u, spec->getYAMLObj(CTestSpecification::E_SECTION_ID, true)->getScalar().getSourceLine());
    // The setter takes the blank without complaint; the ID is refused only when parsingEnd checks
    // the record.
    spec->setTestId("t 2");
    try {
        spec->parsingEnd();
        ADD_FAILURE() << "accepted";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ(std::string::npos, e.getData().find("__startLine__")) << e.getData();
    }
}

} // namespace
} // namespace velm
