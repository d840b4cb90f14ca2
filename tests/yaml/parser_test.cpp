/*
 * Checks which events the YAML engine's parser gives for a text, and what it reports when the text
 * is wrong. The table tests run whole inputs through notation::parseText and compare event lines
 * or error fields. Tests that need the raw fields of an event drive a yaml_parser_t themselves,
 * mostly through the Parser wrapper, which keeps the text, the read position and the parser
 * together. There an event is taken, checked and deleted before its variable is filled again,
 * because the caller owns what the parser hands out.
 */
#include "event_notation.h"

#include <gtest/gtest.h>

using namespace velm::yaml;
using notation::ParseResult;
using notation::parseText;

namespace {

// Keeps a yaml_parser_t together with the input it reads, so that both live equally long. It
// cannot be copied: m_memory and m_parser hold addresses of members of this very object, and two
// destructors would delete the same parser state.
class Parser {
public:
    explicit Parser(const std::string &input) : m_strInput(input), m_memory{&m_strInput, 0, 16384}
    {
        // EXPECT and not ASSERT, since the fatal form returns from the function and does not
        // compile in a constructor.
        EXPECT_EQ(1, yaml_parser_initialize(&m_parser));
        yaml_parser_set_input(&m_parser, notation::readMemory, &m_memory);
    }
    ~Parser() { yaml_parser_delete(&m_parser); }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // The next event; the caller deletes it.
    int next(yaml_event_t &event) { return yaml_parser_parse(&m_parser, &event); }
    yaml_parser_t &parser() { return m_parser; }

private:
    // An own copy of the text. The tests pass literals, which become temporaries that die with the
    // declaration, while the parser reads only when next() is called.
    std::string m_strInput;
    notation::MemoryInput m_memory;
    yaml_parser_t m_parser;
};

} // namespace

// Compares the full event list of each layout. A node that the text leaves out still yields an
// event, an empty plain scalar: "key:\n" gives "=VAL :key" and then "=VAL :". Flow collections
// carry [] or {}, and a document start or end carries --- or ... only where the text writes it.
TEST(ParserTest, ProducesTheEventsOfEachLayout)
{
    struct Case {
        const char *name;
        const char *input;
        std::vector<std::string> events;
    } cases[] = {
        {"empty input", "", {"+STR", "-STR"}},
        {"only a comment", "# nothing\n", {"+STR", "-STR"}},
        {"key without value", "key:\n",
         {"+STR", "+DOC", "+MAP", "=VAL :key", "=VAL :", "-MAP", "-DOC", "-STR"}},
        {"indentless sequence", "a:\n- 1\n- 2\nb: 3\n",
         {"+STR", "+DOC", "+MAP", "=VAL :a", "+SEQ", "=VAL :1", "=VAL :2", "-SEQ", "=VAL :b",
          "=VAL :3", "-MAP", "-DOC", "-STR"}},
        {"empty sequence entries", "-\n- - \n",
         {"+STR", "+DOC", "+SEQ", "=VAL :", "+SEQ", "=VAL :", "-SEQ", "-SEQ", "-DOC", "-STR"}},
        {"explicit keys", "? a\n? b\n: c\n",
         {"+STR", "+DOC", "+MAP", "=VAL :a", "=VAL :", "=VAL :b", "=VAL :c", "-MAP", "-DOC",
          "-STR"}},
        {"flow sequence with lone question mark", "[ ? ]\n",
         {"+STR", "+DOC", "+SEQ []", "+MAP {}", "=VAL :", "=VAL :", "-MAP", "-SEQ", "-DOC",
          "-STR"}},
        {"flow sequence pair with empty key", "[ ? : x ]\n",
         {"+STR", "+DOC", "+SEQ []", "+MAP {}", "=VAL :", "=VAL :x", "-MAP", "-SEQ", "-DOC",
          "-STR"}},
        {"flow sequence single pair", "[a: b, c]\n",
         {"+STR", "+DOC", "+SEQ []", "+MAP {}", "=VAL :a", "=VAL :b", "-MAP", "=VAL :c", "-SEQ",
          "-DOC", "-STR"}},
        {"flow mapping entries without values", "{a, b: , c: d}\n",
         {"+STR", "+DOC", "+MAP {}", "=VAL :a", "=VAL :", "=VAL :b", "=VAL :", "=VAL :c",
          "=VAL :d", "-MAP", "-DOC", "-STR"}},
        {"anchors, aliases and tags", "- &a !!str x\n- *a\n- !local &b\n- ! y\n",
         {"+STR", "+DOC", "+SEQ", "=VAL &a <tag:yaml.org,2002:str> :x", "=ALI *a",
          "=VAL &b <!local> :", "=VAL <!> :y", "-SEQ", "-DOC", "-STR"}},
        {"tagged collections", "--- !!map\n? !!seq [ ]\n: &m { }\n",
         {"+STR", "+DOC ---", "+MAP <tag:yaml.org,2002:map>", "+SEQ [] <tag:yaml.org,2002:seq>",
          "-SEQ", "+MAP {} &m", "-MAP", "-MAP", "-DOC", "-STR"}},
        {"verbatim tag", "!<tag:x,2000:y> z\n",
         {"+STR", "+DOC", "=VAL <tag:x,2000:y> :z", "-DOC", "-STR"}},
        {"several documents", "a\n--- b\n...\n--- c\n",
         {"+STR", "+DOC", "=VAL :a", "-DOC", "+DOC ---", "=VAL :b", "-DOC ...", "+DOC ---",
          "=VAL :c", "-DOC", "-STR"}},
        {"empty explicit document", "---\n...\n",
         {"+STR", "+DOC ---", "=VAL :", "-DOC ...", "-STR"}},
        {"directives", "%YAML 1.1\n%TAG !e! tag:e.com,2000:\n--- !e!x y\n",
         {"+STR", "+DOC ---", "=VAL <tag:e.com,2000:x> :y", "-DOC", "-STR"}},
        {"TAG directive replaces !! for its document only",
         "%TAG !! tag:e.com,2000:\n--- !!x a\n--- !!x b\n",
         {"+STR", "+DOC ---", "=VAL <tag:e.com,2000:x> :a", "-DOC", "+DOC ---",
          "=VAL <tag:yaml.org,2002:x> :b", "-DOC", "-STR"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParseResult result = parseText(c.input);
        // ASSERT leaves the whole test, so the rows after a text that fails to parse are not
        // tried; a mere difference in the events lets the loop go on.
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(c.events, result.lines());
    }
}

// Lines and columns count from 0. In "{a: b c: d}" the words "b c" form one plain scalar, so the
// problem mark is on the second ':' at column 7, not on the 'c' at 6, while the context mark is on
// the '{' at column 0 where the mapping began.
TEST(ParserTest, ReportsEachErrorWithProblemContextAndMarks)
{
    struct Case {
        const char *input;
        const char *problem;
        const char *context;
        uint32_t problemLine, problemColumn;
        uint32_t contextLine, contextColumn;
    } cases[] = {
        {"%YAML 1.1\na\n", "did not find expected <document start>", nullptr, 1, 0, 0, 0},
        {"%YAML 1.1\n%YAML 1.1\n---\n", "found duplicate %YAML directive", nullptr, 1, 0, 0, 0},
        {"%YAML 1.2\n---\n", "found incompatible YAML document", nullptr, 0, 0, 0, 0},
        {"%TAG !a! x:\n%TAG !a! y:\n---\n", "found duplicate %TAG directive", nullptr, 1, 0, 0, 0},
        {"- !u!x a\n", "found undefined tag handle", "while parsing a node", 0, 2, 0, 2},
        {"- &a !u!x a\n", "found undefined tag handle", "while parsing a node", 0, 5, 0, 2},
        {"a: b\nc # comment\n", "did not find expected key", "while parsing a block mapping", 1, 0,
         0, 0},
        {"a: 1\n- b\n", "did not find expected key", "while parsing a block mapping", 1, 0, 0, 0},
        {"- a\n? b\n", "did not find expected '-' indicator", "while parsing a block collection",
         1, 0, 0, 0},
        {"[a, 'b' c]\n", "did not find expected ',' or ']'", "while parsing a flow sequence", 0, 8,
         0, 0},
        {"{a: b c: d}\n", "did not find expected ',' or '}'", "while parsing a flow mapping", 0, 7,
         0, 0},
        {"[a, }]\n", "did not find expected node content", "while parsing a flow node", 0, 4, 0,
         4},
        {"key: ]\n", "did not find expected node content", "while parsing a block node", 0, 5, 0,
         5},
        // Text at the block's column right after a quoted scalar that ran back
        // to column 0: a key is required there but cannot start.
        {"- a: 'x\n' b\n", "did not find expected key", "while parsing a block mapping", 1, 2, 0,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        ParseResult result = parseText(c.input);
        EXPECT_FALSE(result.ok);
        // The type tells which layer refused the text: errors of the scanner and the reader carry
        // other codes and have their own tests.
        EXPECT_EQ(YAML_PARSER_ERROR, result.errorType) << result.error;
        EXPECT_STREQ(c.problem, result.problem);
        // EXPECT_STREQ takes two null pointers as equal, so a row with a null context also
        // requires that none was set.
        EXPECT_STREQ(c.context, result.context);
        EXPECT_EQ(c.problemLine, result.problemMark.line);
        EXPECT_EQ(c.problemColumn, result.problemMark.column);
        if (c.context) {
            EXPECT_EQ(c.contextLine, result.contextMark.line);
            EXPECT_EQ(c.contextColumn, result.contextMark.column);
        }
    }
}

// Without a tag, a plain scalar sets the plain flag and a quoted or block scalar the quoted one.
// The lone "!" sets the plain flag whatever the style, so "! 'a'" gives 1, 0. A full tag such as
// !!str sets neither.
TEST(ParserTest, ImplicitFlagsFollowStyleAndTag)
{
    struct Case {
        const char *input;
        int plainImplicit;
        int quotedImplicit;
    } cases[] = {
        {"a\n", 1, 0},        {"'a'\n", 0, 1}, {"! a\n", 1, 0},
        {"!!str a\n", 0, 0},  {"! 'a'\n", 1, 0}, {"|\n a\n", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        Parser parser(c.input);
        yaml_event_t event;
        // Skips the stream start and the document start; the scalar is the third event.
        for (int k = 0; k < 2; k++) {
            ASSERT_EQ(1, parser.next(event));
            yaml_event_delete(&event);
        }
        ASSERT_EQ(1, parser.next(event));
        // The fields under data.scalar mean something only for a scalar event, hence the fatal
        // check before they are read.
        ASSERT_EQ(YAML_SCALAR_EVENT, event.type);
        EXPECT_EQ(c.plainImplicit, event.data.scalar.plain_implicit);
        EXPECT_EQ(c.quotedImplicit, event.data.scalar.quoted_implicit);
        yaml_event_delete(&event);
    }
}

TEST(ParserTest, DocumentStartCarriesItsDirectives)
{
    Parser parser("%YAML 1.1\n%TAG !e! tag:e.com,2000:\n--- a\n");
    yaml_event_t event;
    ASSERT_EQ(1, parser.next(event));
    yaml_event_delete(&event);
    ASSERT_EQ(1, parser.next(event));
    ASSERT_EQ(YAML_DOCUMENT_START_EVENT, event.type);
    EXPECT_EQ(0, event.data.document_start.implicit);
    ASSERT_NE(nullptr, event.data.document_start.version_directive);
    EXPECT_EQ(1, event.data.document_start.version_directive->major);
    EXPECT_EQ(1, event.data.document_start.version_directive->minor);
    // The pointer difference is the number of directives. Just the one from the text is listed;
    // the "!!" handle, which resolves without a directive, does not appear.
    ASSERT_EQ(1, event.data.document_start.tag_directives.end -
                     event.data.document_start.tag_directives.start);
    EXPECT_EQ("!e!", notation::text(event.data.document_start.tag_directives.start->handle));
    EXPECT_EQ("tag:e.com,2000:",
              notation::text(event.data.document_start.tag_directives.start->prefix));
    EXPECT_EQ(0u, event.start_mark.line);
    EXPECT_EQ(2u, event.end_mark.line);
    EXPECT_EQ(3u, event.end_mark.column);
    yaml_event_delete(&event);
}

// Columns for "key: &a value": the mapping start has no width, the key covers 0 to 3, and the
// value's event begins at its anchor in column 5, not at the word in column 8, and ends behind the
// last letter at 13.
TEST(ParserTest, EventMarksPointIntoTheText)
{
    Parser parser("key: &a value\n");
    struct Expected {
        yaml_event_type_t type;
        uint32_t startColumn, endColumn;
    } expected[] = {{YAML_STREAM_START_EVENT, 0, 0}, {YAML_DOCUMENT_START_EVENT, 0, 0},
                    {YAML_MAPPING_START_EVENT, 0, 0}, {YAML_SCALAR_EVENT, 0, 3},
                    {YAML_SCALAR_EVENT, 5, 13}};
    for (const Expected &e : expected) {
        yaml_event_t event;
        ASSERT_EQ(1, parser.next(event));
        EXPECT_EQ(e.type, event.type);
        EXPECT_EQ(e.startColumn, event.start_mark.column);
        EXPECT_EQ(e.endColumn, event.end_mark.column);
        yaml_event_delete(&event);
    }
}

TEST(ParserTest, AfterStreamEndOrErrorEveryCallGivesAnEmptyEvent)
{
    // The first text runs to the stream end, the second leaves its flow sequence open and so ends
    // in an error.
    for (const char *input : {"a\n", "[a\n"}) {
        SCOPED_TRACE(input);
        Parser parser(input);
        yaml_event_t event;
        int ok = 1;
        yaml_event_type_t type = YAML_NO_EVENT;
        do {
            ok = parser.next(event);
            // Taken before the delete, after which the event's fields are no longer to be used.
            type = event.type;
            yaml_event_delete(&event);
        } while (ok && type != YAML_STREAM_END_EVENT);
        for (int k = 0; k < 2; k++) {
            // The call reports success although nothing is left, so a loop that watches the return
            // value alone would not stop; it has to test for YAML_NO_EVENT as well.
            EXPECT_EQ(1, parser.next(event));
            EXPECT_EQ(YAML_NO_EVENT, event.type);
            // The same variable held earlier events, so null comment pointers show that the call
            // resets the event instead of leaving old fields in it.
            EXPECT_EQ(nullptr, event.new_line_comment.start);
            EXPECT_EQ(nullptr, event.end_of_line_comment.start);
            yaml_event_delete(&event);
        }
    }
}

// Uses one parser struct for two inputs in turn, with a delete between them, and expects the
// second run to show nothing of the first.
TEST(ParserTest, DeletedParserCanBeInitializedAgain)
{
    std::string first = "a: [1, 2]\n";
    std::string second = "- x\n";
    yaml_parser_t parser;
    for (const std::string *input : {&first, &second}) {
        // Declared inside the loop but outliving the parser's use of it, since the delete comes
        // before the end of the round.
        notation::MemoryInput memory{input, 0, 16384};
        ASSERT_EQ(1, yaml_parser_initialize(&parser));
        yaml_parser_set_input(&parser, notation::readMemory, &memory);
        std::vector<std::string> lines;
        yaml_event_t event;
        while (yaml_parser_parse(&parser, &event) && event.type != YAML_NO_EVENT) {
            lines.push_back(notation::eventToNotation(event));
            yaml_event_delete(&event);
        }
        // The event that ended the loop is still the caller's to delete.
        yaml_event_delete(&event);
        EXPECT_EQ(notation::parseText(*input).lines(), lines);
        yaml_parser_delete(&parser);
        // The struct itself stays readable after the delete, and its pointers are null, not left
        // pointing at released memory.
        EXPECT_EQ(nullptr, parser.buffer.start);
        EXPECT_EQ(nullptr, parser.read_handler);
    }
}
