/*
 * Checks how the engine's scanner cuts text into tokens, where it places their marks, what it
 * reports on bad input and how it decodes each scalar style. Two tests take tokens straight from
 * the scanner's queue by peek and skip, with describe turning them into short strings; the others
 * look at the scanner through the events and errors that parseText returns. The later tests cover
 * the state the scanner keeps: working texts reused between scalars, the length limit of simple
 * keys and the cost of deep nesting.
 */
#include "event_notation.h"
#include "yaml/engine/engine_internal.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace velm::yaml;
using notation::ParseResult;
using notation::parseText;

namespace {

// CPU time used by the calling thread alone, in seconds: 2 s and 500000000 ns give 2.5. Only the
// difference of two calls is of use.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One string per token for comparison with the tables. A tag shows as '!', handle, '|' and suffix:
// !local has the handle "!" and gives "!!|local", !!str gives "!!!|str", and a verbatim tag has an
// empty handle, so !<tag:x> gives "!|tag:x".
std::string describe(const yaml_token_t &token)
{
    switch (token.type) {
    case YAML_STREAM_START_TOKEN: return "STREAM-START";
    case YAML_STREAM_END_TOKEN: return "STREAM-END";
    case YAML_VERSION_DIRECTIVE_TOKEN:
        return "VERSION " + std::to_string(token.data.version_directive.major) + "." +
               std::to_string(token.data.version_directive.minor);
    case YAML_TAG_DIRECTIVE_TOKEN:
        return "TAG-DIRECTIVE " + notation::text(token.data.tag_directive.handle) + " " +
               notation::text(token.data.tag_directive.prefix);
    case YAML_DOCUMENT_START_TOKEN: return "DOC-START";
    case YAML_DOCUMENT_END_TOKEN: return "DOC-END";
    case YAML_BLOCK_SEQUENCE_START_TOKEN: return "BSEQ";
    case YAML_BLOCK_MAPPING_START_TOKEN: return "BMAP";
    case YAML_BLOCK_END_TOKEN: return "END";
    case YAML_FLOW_SEQUENCE_START_TOKEN: return "[";
    case YAML_FLOW_SEQUENCE_END_TOKEN: return "]";
    case YAML_FLOW_MAPPING_START_TOKEN: return "{";
    case YAML_FLOW_MAPPING_END_TOKEN: return "}";
    case YAML_BLOCK_ENTRY_TOKEN: return "-";
    case YAML_FLOW_ENTRY_TOKEN: return ",";
    case YAML_KEY_TOKEN: return "KEY";
    case YAML_VALUE_TOKEN: return "VALUE";
    case YAML_ALIAS_TOKEN: return "*" + notation::text(token.data.alias.value);
    case YAML_ANCHOR_TOKEN: return "&" + notation::text(token.data.anchor.value);
    case YAML_TAG_TOKEN:
        return "!" + notation::text(token.data.tag.handle) + "|" +
               notation::text(token.data.tag.suffix);
    case YAML_SCALAR_TOKEN:
        // The style goes in as its enum number: in the tables 1 is plain, 2 single quoted and 3
        // double quoted. Renumbering the enum would change the expected strings. The text is taken
        // by length, so a NUL inside it does not cut it off.
        return "SCALAR" + std::to_string(token.data.scalar.style) + " " +
               notation::escapeText(token.data.scalar.value, token.data.scalar.length);
    // A token type not handled above shows up as a mismatch in the comparison.
    default: return "?";
    }
}

// The parser is kept beside the tokens so that the caller can still read its error. It is
// uninitialized until scanAll runs, and the caller has to delete it.
struct ScanResult {
    std::vector<std::string> tokens;
    bool ok = true;
    yaml_parser_t parser;
};

// Scans the whole input token by token through the scanner's queue.
void scanAll(const std::string &input, ScanResult &result)
{
    // The parser keeps a pointer to this local. After scanAll has returned, the caller may read
    // the error and delete the parser, but not scan any further with it.
    notation::MemoryInput memory{&input, 0, 16384};
    // A failure here leaves scanAll only; the calling test runs on.
    ASSERT_EQ(1, yaml_parser_initialize(&result.parser));
    yaml_parser_set_input(&result.parser, notation::readMemory, &memory);
    while (true) {
        yaml_token_t *token = yaml_parser_peek_token(&result.parser);
        // A null token means that the scan failed. The tokens read before it stay in the result.
        if (!token) {
            result.ok = false;
            break;
        }
        result.tokens.push_back(describe(*token));
        yaml_token_type_t type = token->type;
        // The peeked pointer leads into the scanner's queue, whose slot is given up by the skip.
        // The struct is therefore copied first, and the copy is then used to release the token's
        // strings, which the skip leaves to the caller.
        yaml_token_t owned = *token;
        yaml_parser_skip_token(&result.parser);
        yaml_token_delete(&owned);
        // Nothing follows the stream end, so peeking again is pointless. The type was saved above
        // because the token is deleted by now.
        if (type == YAML_STREAM_END_TOKEN)
            break;
    }
}

} // namespace

// Some tokens have no text of their own. BMAP and KEY come before a scalar that proves to be a key
// only when its ':' is read. In "k:\n- a\n" the dash stands at the mapping's own column, so no
// BSEQ appears and a single END closes the mapping. The lone "d" of the last row passes as a
// scalar without KEY; objecting to it is left to the parser.
TEST(ScannerTest, ProducesTheTokensOfEachConstruct)
{
    struct Case {
        const char *input;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {"STREAM-START", "STREAM-END"}},
        {"a: b\nc: d\n",
         {"STREAM-START", "BMAP", "KEY", "SCALAR1 a", "VALUE", "SCALAR1 b", "KEY", "SCALAR1 c",
          "VALUE", "SCALAR1 d", "END", "STREAM-END"}},
        {"- a\n- - b\n",
         {"STREAM-START", "BSEQ", "-", "SCALAR1 a", "-", "BSEQ", "-", "SCALAR1 b", "END", "END",
          "STREAM-END"}},
        {"k:\n- a\n",
         {"STREAM-START", "BMAP", "KEY", "SCALAR1 k", "VALUE", "-", "SCALAR1 a", "END",
          "STREAM-END"}},
        {"? a\n: b\n",
         {"STREAM-START", "BMAP", "KEY", "SCALAR1 a", "VALUE", "SCALAR1 b", "END", "STREAM-END"}},
        {"{a: [b, c], d}",
         {"STREAM-START", "{", "KEY", "SCALAR1 a", "VALUE", "[", "SCALAR1 b", ",", "SCALAR1 c",
          "]", ",", "SCALAR1 d", "}", "STREAM-END"}},
        {"%YAML 1.1\n%TAG !e! tag:example.com,2000:\n--- !e!x &a *b\n...\n",
         {"STREAM-START", "VERSION 1.1", "TAG-DIRECTIVE !e! tag:example.com,2000:", "DOC-START",
          "!!e!|x", "&a", "*b", "DOC-END", "STREAM-END"}},
        {"- !<tag:x> a\n- ! b\n- !local c\n- !!str d\n",
         {"STREAM-START", "BSEQ", "-", "!|tag:x", "SCALAR1 a", "-", "!|!", "SCALAR1 b", "-",
          "!!|local", "SCALAR1 c", "-", "!!!|str", "SCALAR1 d", "END", "STREAM-END"}},
        {"- !a%21b c\n", {"STREAM-START", "BSEQ", "-", "!!|a!b", "SCALAR1 c", "END",
                          "STREAM-END"}},
        {"'k': \"v\"\n",
         {"STREAM-START", "BMAP", "KEY", "SCALAR2 k", "VALUE", "SCALAR3 v", "END",
          "STREAM-END"}},
        {"a: b\nd # c\n",
         {"STREAM-START", "BMAP", "KEY", "SCALAR1 a", "VALUE", "SCALAR1 b", "SCALAR1 d", "END",
          "STREAM-END"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        ScanResult result;
        scanAll(c.input, result);
        EXPECT_TRUE(result.ok) << notation::errorText(result.parser);
        EXPECT_EQ(c.tokens, result.tokens);
        yaml_parser_delete(&result.parser);
    }
}

// In "key:  'v'" the key covers columns 0 to 3, the ':' 3 to 4, and the quoted scalar 6 to 9 with
// its quotes included. The end column is the one behind the last character.
TEST(ScannerTest, TokenMarksSpanTheirText)
{
    std::string input = "key:  'v'\n";
    notation::MemoryInput memory{&input, 0, 16384};
    yaml_parser_t parser;
    ASSERT_EQ(1, yaml_parser_initialize(&parser));
    yaml_parser_set_input(&parser, notation::readMemory, &memory);
    struct Expected {
        yaml_token_type_t type;
        uint32_t startColumn;
        uint32_t endColumn;
    } expected[] = {{YAML_STREAM_START_TOKEN, 0, 0}, {YAML_BLOCK_MAPPING_START_TOKEN, 0, 0},
                    {YAML_KEY_TOKEN, 0, 0},          {YAML_SCALAR_TOKEN, 0, 3},
                    {YAML_VALUE_TOKEN, 3, 4},        {YAML_SCALAR_TOKEN, 6, 9}};
    for (const Expected &e : expected) {
        // The very first peek after the stream start must look ahead to the ':', since the mapping
        // start it returns exists only because of it.
        yaml_token_t *token = yaml_parser_peek_token(&parser);
        ASSERT_NE(nullptr, token);
        EXPECT_EQ(e.type, token->type);
        EXPECT_EQ(e.startColumn, token->start_mark.column);
        EXPECT_EQ(e.endColumn, token->end_mark.column);
        yaml_token_t owned = *token;
        yaml_parser_skip_token(&parser);
        yaml_token_delete(&owned);
    }
    yaml_parser_delete(&parser);
}

TEST(ScannerTest, ReportsEachErrorWithProblemContextAndMarks)
{
    // A key of 1100 characters, beyond the limit of 1024. The line "x: 1" before it matters: it
    // opens a mapping at column 0, so a key is required there, and the scanner reports the missing
    // ':' instead of just dropping the candidate.
    std::string longKey = "x: 1\n" + std::string(1100, 'a') + ": b\n";
    struct Case {
        std::string input;
        // Compared letter for letter, so rewording a message in the engine needs the same change
        // here.
        const char *problem;
        const char *context;
        uint32_t problemLine, problemColumn;
        uint32_t contextLine, contextColumn;
    } cases[] = {
        {"a:\n\t- b\n", "found character that cannot start any token",
         "while scanning for the next token", 1, 0, 1, 0},
        {"'a' - b\n", "block sequence entries are not allowed in this context", nullptr, 0, 4, 0,
         4},
        {"'a' ? b\n", "mapping keys are not allowed in this context", nullptr, 0, 4, 0, 4},
        {"a: b: c\n", "mapping values are not allowed in this context", nullptr, 0, 4, 0, 4},
        {"[a]: b\n", "mapping values are not allowed in this context", nullptr, 0, 3, 0, 3},
        {"a: 1\nb\nc: 2\n", "could not find expected ':'", "while scanning a simple key", 2, 0, 1,
         0},
        {longKey, "could not find expected ':'", "while scanning a simple key", 1, 1100, 1, 0},
        {"% \n", "could not find expected directive name", "while scanning a directive", 0, 1, 0,
         0},
        {"%YAML! 1.1\n", "found unexpected non-alphabetical character",
         "while scanning a directive", 0, 5, 0, 0},
        {"%FOO bar\n", "found uknown directive name", "while scanning a directive", 0, 4, 0, 0},
        {"%YAML x\n", "did not find expected version number", "while scanning a %YAML directive",
         0, 6, 0, 0},
        {"%YAML 1-1\n", "did not find expected digit or '.' character",
         "while scanning a %YAML directive", 0, 7, 0, 0},
        {"%YAML 1.1234567890\n", "found extremely long version number",
         "while scanning a %YAML directive", 0, 17, 0, 0},
        {"%YAML 1.1 x\n", "did not find expected comment or line break",
         "while scanning a directive", 0, 10, 0, 0},
        {"%TAG x !\n", "did not find expected '!'", "while scanning a tag directive", 0, 5, 0, 0},
        {"%TAG !x pre\n", "did not find expected '!'", "while parsing a tag directive", 0, 7, 0,
         0},
        {"%TAG !x!pre\n", "did not find expected whitespace", "while scanning a %TAG directive", 0,
         8, 0, 0},
        {"%TAG !x! \n", "did not find expected tag URI", "while parsing a %TAG directive", 0, 9, 0,
         0},
        {"& a\n", "did not find expected alphabetic or numeric character",
         "while scanning an anchor", 0, 1, 0, 0},
        {"*a.b\n", "did not find expected alphabetic or numeric character",
         "while scanning an alias", 0, 2, 0, 0},
        {"!<abc x\n", "did not find the expected '>'", "while scanning a tag", 0, 5, 0, 0},
        {"!<> a\n", "did not find expected tag URI", "while parsing a tag", 0, 2, 0, 0},
        {"!a!b<x> c\n", "did not find expected whitespace or line break", "while scanning a tag",
         0, 4, 0, 0},
        {"!%ZZ a\n", "did not find URI escaped octet", "while parsing a tag", 0, 1, 0, 0},
        {"!%FF a\n", "found an incorrect leading UTF-8 octet", "while parsing a tag", 0, 1, 0, 0},
        {"!%C3%28 a\n", "found an incorrect trailing UTF-8 octet", "while parsing a tag", 0, 4, 0,
         0},
        {"!%00 a\n", "found an incorrect trailing UTF-8 octet", "while parsing a tag", 0, 4, 0, 0},
        {"|0\n", "found an indentation indicator equal to 0", "while scanning a block scalar", 0,
         1, 0, 0},
        {"|x\n", "did not find expected comment or line break", "while scanning a block scalar", 0,
         1, 0, 0},
        {"- |\n \tx\n", "found a tab character where an indentation space is expected",
         "while scanning a block scalar", 1, 1, 0, 2},
        {"\"a\\qb\"\n", "found unknown escape character", "while parsing a quoted scalar", 0, 2, 0,
         0},
        {"\"\\x4G\"\n", "did not find expected hexdecimal number",
         "while parsing a quoted scalar", 0, 3, 0, 0},
        {"\"\\uD800\"\n", "found invalid Unicode character escape code",
         "while parsing a quoted scalar", 0, 3, 0, 0},
        {"\"\\U00110000\"\n", "found invalid Unicode character escape code",
         "while parsing a quoted scalar", 0, 3, 0, 0},
        {"'abc", "found unexpected end of stream", "while scanning a quoted scalar", 0, 4, 0, 0},
        {"'a\n---\n'\n", "found unexpected document indicator", "while scanning a quoted scalar",
         1, 0, 0, 0},
        {"[a:b]\n", "found unexpected ':'", "while scanning a plain scalar", 0, 2, 0, 1},
        {"key: a\n\tb\n", "found a tab character that violates indentation",
         "while scanning a plain scalar", 1, 0, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        // Goes through the event parser and not through scanAll, which also shows that an error of
        // the scanner arrives there with its type, texts and marks unchanged.
        ParseResult result = parseText(c.input);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(YAML_SCANNER_ERROR, result.errorType);
        EXPECT_STREQ(c.problem, result.problem);
        EXPECT_STREQ(c.context, result.context);
        EXPECT_EQ(c.problemLine, result.problemMark.line);
        EXPECT_EQ(c.problemColumn, result.problemMark.column);
        if (c.context) {
            EXPECT_EQ(c.contextLine, result.contextMark.line);
            EXPECT_EQ(c.contextColumn, result.contextMark.column);
        }
    }
}

// The values show the folding rules: a single line break becomes a space, and of several in a row
// one is dropped, so "a\n  b\n\n  c  \n" reads as "a b\nc", its trailing blanks gone. In block
// scalars the indicator decides the end: "|-" drops the final breaks, "|+" keeps them all, and a
// plain "|" leaves one.
TEST(ScannerTest, ReadsEachScalarStyleWithEscapesAndFolding)
{
    struct Case {
        const char *name;
        std::string input;
        // The decoded text. The row with all the escapes is left empty in the table and filled in
        // afterwards by its index 3, so a row inserted before it means adjusting that index.
        std::string value;
        // The mark that the notation puts before the text: ':' for plain, otherwise the character
        // that opens the scalar.
        const char *style;
    } cases[] = {
        {"plain folds lines", "a\n  b\n\n  c  \n", "a b\nc", ":"},
        {"plain keeps inner blanks", "a  b\t c\n", "a  b\t c", ":"},
        {"single quote doubling and folding", "'it''s\n  folded\n\n\n  x '\n",
         "it's folded\n\nx ", "'"},
        {"double escapes",
         "\"\\0\\a\\b\\t\\\t\\n\\v\\f\\r\\e\\ \\\"\\'\\\\\\/\"\n", "", "\""},
        {"double named escapes", "\"\\N\\_\\L\\P\"\n",
         "\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9", "\""},
        {"double hex escapes", "\"\\x41\\u00e9\\U0001F600\"\n",
         "A\xC3\xA9\xF0\x9F\x98\x80", "\""},
        {"double escaped line break", "\"a\\\n   b\"\n", "ab", "\""},
        {"double folding keeps trailing blanks of escapes", "\"a \n  b\n\n  c\"\n", "a b\nc",
         "\""},
        {"literal", "|\n a\n  b\n\n c\n", "a\n b\n\nc\n", "|"},
        {"literal strip", "|-\n a\n\n", "a", "|"},
        {"literal keep", "|+\n a\n\n", "a\n\n", "|"},
        {"literal indentation indicator", "|2\n   a\n  b\n", " a\nb\n", "|"},
        {"literal with CRLF", "|\r\n a\r\n b\r\n", "a\nb\n", "|"},
        {"literal header comment", "| # not kept\n a\n", "a\n", "|"},
        {"folded", ">\n a\n b\n\n c\n", "a b\nc\n", ">"},
        {"folded keeps more-indented lines", ">\n a\n   b\n c\n", "a\n  b\nc\n", ">"},
        {"folded strip with indicator", ">1-\n  a\n b\n", " a\nb", ">"},
    };
    // The escape case holds a NUL, so its value is written out byte by byte.
    cases[3].value = std::string("\0\a\b\t\t\n\v\f\r\x1B \"'\\", 14);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParseResult result = parseText(c.input);
        // This row is parsed twice. The whole text must fail on its last escape, the slash; then
        // just these two characters are cut out and the rest has to decode to the expected bytes.
        if (std::string(c.name) == "double escapes") {
            EXPECT_FALSE(result.ok) << "\\/ is not an escape of YAML 1.1";
            EXPECT_STREQ("found unknown escape character", result.problem);
            std::string withoutSlash = c.input;
            withoutSlash.erase(withoutSlash.find("\\/"), 2);
            result = parseText(withoutSlash);
        }
        ASSERT_TRUE(result.ok) << result.error;
        // Stream start, document start, scalar, document end and stream end, which puts the scalar
        // at index 2.
        ASSERT_EQ(5u, result.events.size());
        // The expected text takes the same escaping as the event line, and is passed with its size
        // so that the NUL at its front does not end it.
        std::string expected = std::string("=VAL ") + c.style +
                               notation::escapeText(
                                   reinterpret_cast<const yaml_char_t *>(c.value.data()),
                                   c.value.size());
        EXPECT_EQ(expected, result.events[2].line);
    }
}

// The scanner keeps its working texts from one token to the next: a scalar
// read after a longer one (of any style, filling every working text) must
// come out as from a fresh parser, also after one too long to be kept.
TEST(ScannerTest, ScalarsReadAfterLongerOnesCarryNothingOver)
{
    // A text read first, to leave the scanner's working texts long and full. Each one has to be
    // complete in itself and end with a line break, so that the "---" added behind it starts at
    // column 0.
    struct Before {
        const char *name;
        std::string text;
    };
    // The runs of three blanks matter as much as the length, as blanks inside a scalar are
    // gathered apart from its letters.
    const std::string words = "long   words   " + std::string(300, 'z');
    const Before befores[] = {
        {"nothing", ""},
        {"folded plain", words + "\n  across \t \n\n\n  lines " + words + "\n"},
        {"double quoted", "\"" + words + "\\t\\x41 \n\n  " + words + " \"\n"},
        {"literal", "|+\n  " + words + "\n\n  " + words + "\n\n"},
        {"tagged and anchored", "%TAG !e! tag:example.com,2000:" + std::string(200, 'p') +
                                    "/\n--- !e!" + std::string(100, 't') + " &" +
                                    std::string(100, 'a') + " x\n"},
        {"too long to keep", words + std::string(70000, 'q') + "\n  " + words + "\n"},
    };
    struct Case {
        const char *name;
        const char *input;
    } cases[] = {
        {"short plain", "a\n"},
        {"plain folds lines", "a\n  b\n\n  c  \n"},
        {"single quote folding", "'it''s\n  folded\n\n\n  x '\n"},
        {"double folding", "\"a \n  b\n\n  c\"\n"},
        {"double escaped line break", "\"a\\\n   b\"\n"},
        {"literal keep", "|+\n a\n\n"},
        {"folded keeps more-indented lines", ">\n a\n   b\n c\n"},
        {"anchor and tag", "!x &b y\n"},
    };
    for (const Before &before : befores) {
        SCOPED_TRACE(before.name);
        // The preceding text parsed by itself gives the events that must reappear unchanged at the
        // front of the joined run.
        const ParseResult alone = parseText(before.text);
        ASSERT_TRUE(alone.ok) << alone.error;
        // Stream start and end, and the events of the document before.
        const size_t count = alone.events.size() > 2 ? alone.events.size() - 2 : 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // The marker makes the case a document of its own behind any preceding text. The fresh
            // parse gets it too, so that both document start lines agree.
            const std::string document = std::string("---\n") + c.input;
            const ParseResult fresh = parseText(document);
            ASSERT_TRUE(fresh.ok) << fresh.error;
            const ParseResult after = parseText(before.text + document);
            ASSERT_TRUE(after.ok) << after.error;
            // The joined run has one stream start and one stream end, which are counted with the
            // fresh parse. A preceding document with one scalar has 5 events alone, so count is 3,
            // and with 5 fresh ones the joined run must have 8.
            ASSERT_EQ(count + fresh.events.size(), after.events.size());
            // Both loops leave out the first and last event, the stream's own. In the joined list
            // the preceding document begins at index 1 and the case's document at count + 1.
            for (size_t k = 1; k + 1 < alone.events.size(); ++k)
                EXPECT_EQ(alone.events[k].line, after.events[k].line);
            for (size_t k = 1; k + 1 < fresh.events.size(); ++k)
                EXPECT_EQ(fresh.events[k].line, after.events[count + k].line);
        }
    }
}

TEST(ScannerTest, ScalarLengthCountsEmbeddedNul)
{
    std::string input = "\"a\\0b\"\n";
    notation::MemoryInput memory{&input, 0, 16384};
    yaml_parser_t parser;
    ASSERT_EQ(1, yaml_parser_initialize(&parser));
    yaml_parser_set_input(&parser, notation::readMemory, &memory);
    yaml_event_t event;
    // The first two events are deleted at once; the third, the scalar, is kept for the checks and
    // deleted after them.
    for (int k = 0; k < 3; k++) {
        ASSERT_EQ(1, yaml_parser_parse(&parser, &event));
        if (k < 2)
            yaml_event_delete(&event);
    }
    ASSERT_EQ(YAML_SCALAR_EVENT, event.type);
    EXPECT_EQ(3u, event.data.scalar.length);
    // Compares four bytes, one more than the length: the scalar's text is followed by a
    // terminating NUL that the length does not count.
    EXPECT_EQ(0, std::memcmp("a\0b", event.data.scalar.value, 4));
    yaml_event_delete(&event);
    yaml_parser_delete(&parser);
}

// A key may have 1024 characters before its ':'; one more and it no longer counts as a key.
TEST(ScannerTest, SimpleKeyLimits)
{
    std::string atLimit = std::string(1024, 'k') + ": v\n";
    ParseResult result = parseText(atLimit);
    ASSERT_TRUE(result.ok) << result.error;
    // Index 3 is the key, behind the stream, document and mapping starts.
    EXPECT_EQ("=VAL :" + std::string(1024, 'k'), result.events[3].line);

    // No mapping is open yet, so nothing requires a key at column 0. The overlong candidate is
    // dropped silently and the error comes from the ':' that is left without one, unlike the long
    // key in the error table.
    ParseResult beyond = parseText(std::string(1025, 'k') + ": v\n");
    EXPECT_FALSE(beyond.ok);
    EXPECT_STREQ("mapping values are not allowed in this context", beyond.problem);
}

TEST(ScannerTest, DeeplyNestedFlowCollectionsStayLinear)
{
    // Each open level keeps a simple-key slot; checking all of them on every
    // token made this input take minutes.
    const size_t depth = 200000;
    // "x: y" directly inside a flow sequence forms a mapping with a single pair, which adds four
    // events at the innermost level.
    std::string input = std::string(depth, '[') + "x: y" + std::string(depth, ']') + "\n";
    // The thread's CPU time, which other work on a busy machine does not
    // stretch: a few seconds here, minutes for the quadratic scan.
    const double started = threadCpuSeconds();
    ParseResult result = parseText(input);
    const double seconds = threadCpuSeconds() - started;
    // Also shows that this depth is accepted, with no limit on nesting reached.
    ASSERT_TRUE(result.ok) << result.error;
    // Two events per level and eight besides: the starts and ends of stream and document, and the
    // four of the inner pair. At this depth that makes 400008.
    ASSERT_EQ(2 * depth + 8, result.events.size());
    // Indexes 0 and 1 are the stream and document starts, so the sequence starts take 2 to depth +
    // 1, and this one is the innermost. The pair follows it, then the first of the closing events.
    EXPECT_EQ("+SEQ []", result.events[depth + 1].line);
    EXPECT_EQ("+MAP {}", result.events[depth + 2].line);
    EXPECT_EQ("=VAL :x", result.events[depth + 3].line);
    EXPECT_EQ("=VAL :y", result.events[depth + 4].line);
    EXPECT_EQ("-MAP", result.events[depth + 5].line);
    EXPECT_EQ("-SEQ", result.events[depth + 6].line);
    EXPECT_LT(seconds, 60.0);
}
