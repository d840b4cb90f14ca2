/*
 * Checks the bytes a libyaml emitter writes: encodings, blocks given to the write handler, handler
 * failures, scalar styles and comment texts. Tests build a list of events, send it through
 * emitInto, which collects the blocks in a Sink, or through emitDocument or StringEmitter, and
 * compare the result with exact text. Several parse that text again to show that values and
 * comments survive. An event belongs to the emitter once it is passed to yaml_emitter_emit, so a
 * list serves for one run.
 */
#include "emit_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velm {
namespace yaml {
namespace {

using namespace emitsupport;

// Collects each block the writer hands over, and can refuse them.
struct Sink {
    std::vector<std::string> blocks;
    bool refuse = false;
};

// Returning 1 reports success, and 0 makes the emitter stop with a write error. The bytes are
// copied with their size, since the emitter reuses its buffer and UTF-16 text contains zero bytes.
int sinkHandler(void *data, unsigned char *buffer, uint32_t size)
{
    Sink *sink = static_cast<Sink *>(data);
    if (sink->refuse)
        return 0;
    sink->blocks.emplace_back(reinterpret_cast<const char *>(buffer), size);
    return 1;
}

std::string joined(const Sink &sink)
{
    std::string out;
    for (const std::string &block : sink.blocks)
        out += block;
    return out;
}

// Emits the node events as one document with the given encoding.
bool emitInto(Sink *sink, yaml_encoding_t encoding, std::vector<yaml_event_t> nodes,
              std::string *problem = nullptr)
{
    yaml_emitter_t emitter;
    yaml_emitter_initialize(&emitter);
    yaml_emitter_set_output(&emitter, sinkHandler, sink);
    std::vector<yaml_event_t> events{streamStart(encoding), documentStart()};
    events.insert(events.end(), nodes.begin(), nodes.end());
    events.push_back(documentEnd());
    events.push_back(streamEnd());
    bool ok = true;
    // yaml_emitter_emit takes over an event even when it fails, so the failing one is not deleted
    // here. The events after it never reach the emitter and have to be freed by this loop.
    for (yaml_event_t &event : events) {
        if (ok)
            ok = yaml_emitter_emit(&emitter, &event) == 1;
        else
            yaml_event_delete(&event);
    }
    // Has to be read before yaml_emitter_delete, which clears the emitter.
    if (problem)
        *problem = emitter.problem ? emitter.problem : "";
    if (!ok) {
        EXPECT_EQ(YAML_WRITER_ERROR, emitter.error);
    }
    yaml_emitter_delete(&emitter);
    return ok;
}

// Splits each unit into two bytes: 0x00E9 gives E9 00 in little-endian order and 00 E9 in
// big-endian. Callers supply the byte order mark and both halves of a surrogate pair themselves.
std::string utf16(const std::u16string &units, bool littleEndian)
{
    std::string out;
    for (char16_t unit : units) {
        char high = static_cast<char>(unit >> 8);
        char low = static_cast<char>(unit & 0xFF);
        out += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return out;
}

TEST(WriterEncoding, Utf8OutputHasNoByteOrderMark)
{
    Sink sink;
    ASSERT_TRUE(emitInto(&sink, YAML_UTF8_ENCODING,
                         {withComments(mappingStart(), ""),
                          withComments(scalar("k"), "# caf\xC3\xA9\n"), scalar("v"),
                          mappingEnd()}));
    EXPECT_EQ("# caf\xC3\xA9\nk: v\n", joined(sink));
}

TEST(WriterEncoding, Utf16OutputStartsWithByteOrderMarkInEitherByteOrder)
{
    struct Case {
        yaml_encoding_t encoding;
        bool littleEndian;
    } cases[] = {{YAML_UTF16LE_ENCODING, true}, {YAML_UTF16BE_ENCODING, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        Sink sink;
        // The comment keeps its characters as they are: U+00E9 and U+1F600,
        // which needs a surrogate pair.
        ASSERT_TRUE(emitInto(&sink, c.encoding,
                             {mappingStart(), withComments(scalar("k"), "# \xC3\xA9\xF0\x9F\x98\x80\n"),
                              scalar("v"), mappingEnd()}));
        std::u16string expected = u"\uFEFF# \u00E9";
        expected += char16_t(0xD83D);
        expected += char16_t(0xDE00);
        expected += u"\nk: v\n";
        EXPECT_EQ(utf16(expected, c.littleEndian), joined(sink));

        EventList reread;
        ASSERT_TRUE(parseEvents(joined(sink), &reread));
        moveCommentsToScalars(&reread);
        std::vector<ScalarComments> comments = scalarComments(reread);
        ASSERT_EQ(2u, comments.size());
        EXPECT_EQ("# \xC3\xA9\xF0\x9F\x98\x80\n", comments[0].newLine);
    }
}

TEST(WriterEncoding, LongOutputIsHandedOverInBlocksOfWholeCharacters)
{
    std::vector<yaml_event_t> nodes{sequenceStart()};
    std::string expected;
    // The items make 60,780 characters, over 121,000 bytes in UTF-16, so the emitter has to empty
    // its buffer several times. The euro sign takes three bytes in UTF-8 but two in UTF-16.
    for (int k = 0; k < 3000; ++k) {
        std::string item = "item " + std::to_string(k);
        nodes.push_back(withComments(scalar(item), "", "  # \xE2\x82\xAC" + std::to_string(k) + "\n"));
        expected += "- " + item + "  # \xE2\x82\xAC" + std::to_string(k) + "\n";
    }
    nodes.push_back(sequenceEnd());

    Sink sink;
    ASSERT_TRUE(emitInto(&sink, YAML_UTF16BE_ENCODING, nodes));
    ASSERT_GT(sink.blocks.size(), 2u);
    std::string units = joined(sink);
    ASSERT_EQ(0u, units.size() % 2);
    std::string decoded;
    // Blocks are decoded one at a time instead of from the joined text, so a character cut between
    // two blocks would show up as an odd size.
    for (const std::string &block : sink.blocks) {
        ASSERT_EQ(0u, block.size() % 2);
        for (size_t k = 0; k < block.size(); k += 2) {
            unsigned value = (static_cast<unsigned char>(block[k]) << 8) |
                             static_cast<unsigned char>(block[k + 1]);
            ASSERT_FALSE(value >= 0xD800 && value <= 0xDFFF);
            if (value < 0x80) {
                decoded += static_cast<char>(value);
            } else if (value == 0x20AC) {
                decoded += "\xE2\x82\xAC";
            } else {
                // The byte order mark is the one other unit accepted; it is left out of decoded
                // because expected has none.
                ASSERT_EQ(0xFEFFu, value);
            }
        }
    }
    EXPECT_EQ(expected, decoded);
}

TEST(WriterErrors, FailingHandlerIsAWriteError)
{
    Sink sink;
    sink.refuse = true;
    std::string problem;
    // emitInto itself checks for YAML_WRITER_ERROR; the message and the untouched sink are checked
    // here.
    EXPECT_FALSE(emitInto(&sink, YAML_UTF8_ENCODING, {scalar("a")}, &problem));
    EXPECT_EQ("Write error", problem);
    EXPECT_TRUE(sink.blocks.empty());
}

TEST(WriterErrors, FlushWithNothingBufferedSucceedsWithoutCallingTheHandler)
{
    Sink sink;
    // With refuse set, a call of the handler would make the flush fail, so the result 1 shows that
    // there was none.
    sink.refuse = true;
    yaml_emitter_t emitter;
    yaml_emitter_initialize(&emitter);
    yaml_emitter_set_output(&emitter, sinkHandler, &sink);
    EXPECT_EQ(1, yaml_emitter_flush(&emitter));
    yaml_emitter_delete(&emitter);
}

int throwingHandler(void *, unsigned char *, uint32_t)
{
    throw std::runtime_error("disk full");
}

TEST(WriterErrors, ExceptionOfTheHandlerPassesThroughAndNothingLeaks)
{
    yaml_emitter_t emitter;
    yaml_emitter_initialize(&emitter);
    yaml_emitter_set_output(&emitter, throwingHandler, nullptr);
    std::vector<yaml_event_t> events{streamStart(), documentStart(), mappingStart(),
                                     withComments(scalar("k"), "# c\n"), scalar("v"),
                                     mappingEnd()};
    // These events succeed although the handler throws, because their short text stays in the
    // emitter's buffer until the document end writes it out.
    for (yaml_event_t &event : events)
        ASSERT_EQ(1, yaml_emitter_emit(&emitter, &event));
    // Handed over to the emitter by the call below, even though that call ends in an exception, so
    // the test must not delete it.
    yaml_event_t end = documentEnd();
    try {
        yaml_emitter_emit(&emitter, &end);
        ADD_FAILURE() << "the handler's exception did not pass";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("disk full", e.what());
    }
    // The event being written stays queued and is freed with the emitter.
    EXPECT_EQ(1, emitter.events.tail - emitter.events.head);
    yaml_emitter_delete(&emitter);
}

// The style is a request: the emitter picks another one when the value does not fit. The value is
// a std::string because one case contains a zero byte.
struct StyleCase {
    const char *name;
    std::string value;
    yaml_scalar_style_t style;
    const char *text;
};

// Plain falls back to single quotes, or to double quotes where single ones cannot hold the value.
// After |, a minus stands for no final break, no sign for one and a plus for more. The 2 in |2
// fixes the indentation, so of the three spaces before x two are indentation and one is content. A
// single break between folded or single-quoted lines reads as a space, so n breaks are written as
// n + 1. The length 18 keeps the escapes value from ending at its zero byte.
const StyleCase STYLE_CASES[] = {
    {"plain stays plain", "abc", YAML_ANY_SCALAR_STYLE, "- abc\n"},
    {"non-ASCII is double-quoted", "caf\xC3\xA9", YAML_PLAIN_SCALAR_STYLE, "- \"caf\\xE9\"\n"},
    {"tab is double-quoted", "a\tb", YAML_ANY_SCALAR_STYLE, "- \"a\\tb\"\n"},
    {"leading space is single-quoted", " lead", YAML_PLAIN_SCALAR_STYLE, "- ' lead'\n"},
    {"line break in plain becomes single-quoted with an empty line", "a\nb",
     YAML_PLAIN_SCALAR_STYLE, "- 'a\n\n  b'\n"},
    {"space before a break is double-quoted", "a \nb", YAML_PLAIN_SCALAR_STYLE,
     "- \"a \\nb\"\n"},
    {"quote doubled in single quotes", "it's", YAML_SINGLE_QUOTED_SCALAR_STYLE, "- 'it''s'\n"},
    {"indicator at the start", "- x", YAML_PLAIN_SCALAR_STYLE, "- '- x'\n"},
    {"comment start inside", "a #b", YAML_PLAIN_SCALAR_STYLE, "- 'a #b'\n"},
    {"document marker", "--- x", YAML_PLAIN_SCALAR_STYLE, "- '--- x'\n"},
    {"colon followed by blank", "a: b", YAML_PLAIN_SCALAR_STYLE, "- 'a: b'\n"},
    {"flow indicators allowed in block plain", "a[1],b", YAML_PLAIN_SCALAR_STYLE, "- a[1],b\n"},
    {"escapes", std::string("t\tn\0e\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\x85\"\\", 18),
     YAML_DOUBLE_QUOTED_SCALAR_STYLE, "- \"t\\tn\\0e\\xE9\\u20AC\\U0001F600\\N\\\"\\\\\"\n"},
    {"byte order mark and separators escaped", "\xEF\xBB\xBF\xE2\x80\xA8\xE2\x80\xA9\x1B",
     YAML_DOUBLE_QUOTED_SCALAR_STYLE, "- \"\\uFEFF\\L\\P\\e\"\n"},
    {"literal with leading space gets the indentation hint", " x\n", YAML_LITERAL_SCALAR_STYLE,
     "- |2\n   x\n"},
    {"literal without final break strips", "x", YAML_LITERAL_SCALAR_STYLE, "- |-\n  x\n"},
    {"literal with two final breaks keeps", "x\n\n", YAML_LITERAL_SCALAR_STYLE, "- |+\n  x\n\n...\n"},
    {"literal with one final break clips", "a\nb\n", YAML_LITERAL_SCALAR_STYLE,
     "- |\n  a\n  b\n"},
    {"literal with trailing space is double-quoted", "a \n", YAML_LITERAL_SCALAR_STYLE,
     "- \"a \\n\"\n"},
    {"folded keeps its breaks by doubling them", "one two\nthree\n\nfour\n",
     YAML_FOLDED_SCALAR_STYLE, "- >\n  one two\n\n  three\n\n\n  four\n"},
    {"empty value is plain in block", "", YAML_ANY_SCALAR_STYLE, "-\n"},
};

TEST(WriterScalars, EachStyleWithItsEscapes)
{
    for (const StyleCase &c : STYLE_CASES) {
        SCOPED_TRACE(c.name);
        std::string problem;
        EXPECT_EQ(c.text, emitDocument({sequenceStart(), scalar(c.value, c.style), sequenceEnd()},
                                       &problem));
        EXPECT_EQ("", problem);

        // What was written reads back as the same value.
        EventList reread;
        ASSERT_TRUE(parseEvents(c.text, &reread));
        // Stream, document and sequence each put a start and an end around the scalar: 3 + 1 + 3 =
        // 7, with the scalar at index 3.
        ASSERT_EQ(7u, reread.size());
        const yaml_event_t &event = reread.events()[3];
        EXPECT_EQ(c.value, std::string(reinterpret_cast<const char *>(event.data.scalar.value),
                                       event.data.scalar.length));
    }
}

TEST(WriterScalars, LongValuesFoldAtTheFirstSpaceAfterTheWidth)
{
    std::string words;
    for (int k = 0; k < 30; ++k)
        words += "word" + std::to_string(k) + " ";
    words += "end";
    // After "k: " word11 ends at column 76 and word12 at 83, so the space behind word12 is the
    // first one past the width of 80 and becomes the break. An opening quote or the folded block's
    // indentation shifts this by one column, which moves none of the breaks.
    const std::string lines = "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 "
                              "word11 word12\n  word13 word14 word15 word16 word17 word18 word19 "
                              "word20 word21 word22 word23 word24\n  word25 word26 word27 word28 "
                              "word29 end";
    struct Case {
        yaml_scalar_style_t style;
        std::string text;
    } cases[] = {
        {YAML_PLAIN_SCALAR_STYLE, "k: " + lines + "\n"},
        {YAML_SINGLE_QUOTED_SCALAR_STYLE, "k: '" + lines + "'\n"},
        {YAML_DOUBLE_QUOTED_SCALAR_STYLE, "k: \"" + lines + "\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(c.text, emitDocument({mappingStart(), scalar("k"), scalar(words, c.style),
                                        mappingEnd()}));
    }
    EXPECT_EQ("k: >\n  " + lines + "\n",
              emitDocument({mappingStart(), scalar("k"), scalar(words + "\n", YAML_FOLDED_SCALAR_STYLE),
                            mappingEnd()}));
}

TEST(WriterScalars, SimpleKeysAreNeverFolded)
{
    std::string words;
    for (int k = 0; k < 18; ++k)
        words += "word" + std::to_string(k) + " ";
    words += "end";
    // The key has 10 * 6 + 8 * 7 + 3 = 119 bytes: past the width of 80, where a value would fold,
    // and within the 128 that libyaml allows for a simple key.
    ASSERT_LE(words.size(), 128u);
    ASSERT_GT(words.size(), 80u);
    EXPECT_EQ(words + ": v\n", emitDocument({mappingStart(), scalar(words), scalar("v"), mappingEnd()}));
}

TEST(WriterScalars, DoubleQuotedFoldKeepsADoubleSpaceWithABackslash)
{
    // The dash, blank and quote take 3 columns, so the first space is at column 82 and turns into
    // the line break. The second would then be lost as indentation, hence the backslash before it.
    // On reading, the break gives one space and the escape the other.
    std::string value = std::string(79, 'a') + "  b";
    EXPECT_EQ("- \"" + std::string(79, 'a') + "\n  \\ b\"\n",
              emitDocument({sequenceStart(), scalar(value, YAML_DOUBLE_QUOTED_SCALAR_STYLE),
                            sequenceEnd()}));
    EventList reread;
    ASSERT_TRUE(parseEvents("- \"" + std::string(79, 'a') + "\n  \\ b\"\n", &reread));
    EXPECT_EQ("=VAL " + value, content(reread.events()[3]));
}

TEST(WriterComments, TwoCommentLinesWithTheConfiguredBreak)
{
    struct Case {
        yaml_break_t lineBreak;
        const char *text;
    } cases[] = {
        {YAML_LN_BREAK, "# one\n  # two\n- a\n"},
        {YAML_CRLN_BREAK, "# one\r\n  # two\r\n- a\r\n"},
        {YAML_CR_BREAK, "# one\r  # two\r- a\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lineBreak);
        StringEmitter emitter;
        // Has to be set before emitAll writes the first line. The comment text uses \n throughout,
        // and the emitter turns each one into the configured break.
        emitter.emitter().line_break = c.lineBreak;
        ASSERT_TRUE(emitter.emitAll({streamStart(), documentStart(), sequenceStart(),
                                     withComments(scalar("a"), "# one\n  # two\n"), sequenceEnd(),
                                     documentEnd(), streamEnd()}));
        EXPECT_EQ(c.text, emitter.text());
    }
}

TEST(WriterComments, TextsFromScriptsCannotBreakTheYaml)
{
    // newLine goes on the key and endOfLine on the value. The emitter supplies what is missing: a
    // number sign before z: 1, a blank before #x, since v#x would be one scalar, and a final line
    // feed. An invalid byte or the control character becomes U+FFFD, which is EF BF BD in UTF-8,
    // and the lone C3 does not swallow the line feed after it.
    struct Case {
        const char *name;
        std::string newLine;
        std::string endOfLine;
        const char *text;
    } cases[] = {
        {"end-of-line text without number sign", "", "note\n", "k: v # note\n"},
        {"end-of-line text without blank before the number sign", "", "#x\n", "k: v #x\n"},
        {"text without final line feed keeps its last character", "# ab", "  # cd",
         "# ab\nk: v  # cd\n"},
        {"new-line text with a YAML line", "# ok\nz: 1\n", "", "# ok\n# z: 1\nk: v\n"},
        {"bytes that are no character are replaced", "# a\xFF\n", "  # \xC3\n",
         "# a\xEF\xBF\xBD\nk: v  # \xEF\xBF\xBD\n"},
        {"control character is replaced", std::string("# a\x01\n"), "",
         "# a\xEF\xBF\xBD\nk: v\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = emitDocument({mappingStart(), withComments(scalar("k"), c.newLine),
                                         withComments(scalar("v"), "", c.endOfLine),
                                         mappingEnd()});
        EXPECT_EQ(c.text, text);
        EventList reread;
        std::string problem;
        ASSERT_TRUE(parseEvents(text, &reread, &problem)) << problem;
        // Exactly one pair may come back; if z: 1 had stayed YAML, two more scalars would appear.
        EXPECT_EQ((std::vector<std::string>{"+STR", "+DOC", "+MAP", "=VAL k", "=VAL v", "-MAP",
                                            "-DOC", "-STR"}),
                  contents(reread));
    }
}

} // namespace
} // namespace yaml
} // namespace velm
