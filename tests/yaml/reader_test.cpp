/*
 * Checks how the engine turns input bytes into characters: detecting the encoding, decoding UTF-8
 * and UTF-16, refusing malformed or disallowed characters and passing on a failed read. Most tests
 * parse through notation::parseText, several of them with tiny read sizes so that characters are
 * cut apart between reads. Where the stream's encoding or a special read handler is needed, a
 * yaml_parser_t is driven directly. Whatever the input's encoding, the events are expected in
 * UTF-8.
 */
#include "event_notation.h"

#include <gtest/gtest.h>

using namespace velm::yaml;
using notation::ParseResult;
using notation::parseText;

namespace reader_test {
namespace {

// Writes each 16-bit unit as two bytes in the chosen order. A character beyond U+FFFF is already
// two units in the string: U+1F600 is D83D DE00 and becomes 3D D8 00 DE in little endian.
std::string utf16(const std::u16string &text, bool littleEndian, bool bom)
{
    std::string out;
    auto put = [&](char16_t unit) {
        unsigned char low = static_cast<unsigned char>(unit & 0xFF);
        unsigned char high = static_cast<unsigned char>(unit >> 8);
        out += static_cast<char>(littleEndian ? low : high);
        out += static_cast<char>(littleEndian ? high : low);
    };
    // The mark goes through the same byte order as the text, so it comes out as FF FE or FE FF,
    // which is how the reader tells the two apart.
    if (bom)
        put(0xFEFF);
    for (char16_t unit : text)
        put(unit);
    return out;
}

const std::vector<std::string> KEY_VALUE_EVENTS = {"+STR", "+DOC", "+MAP", "=VAL :key",
                                                   "=VAL :w\xC3\xA9rt \xF0\x9F\x98\x80",
                                                   "-MAP", "-DOC", "-STR"};

// Takes just the first event, since the stream start already carries the detected encoding. The
// checks are EXPECT because the fatal form cannot be used in a function that returns a value.
yaml_encoding_t streamEncoding(const std::string &input)
{
    notation::MemoryInput memory{&input, 0, 16384};
    yaml_parser_t parser;
    EXPECT_EQ(1, yaml_parser_initialize(&parser));
    yaml_parser_set_input(&parser, notation::readMemory, &memory);
    yaml_event_t event;
    EXPECT_EQ(1, yaml_parser_parse(&parser, &event));
    EXPECT_EQ(YAML_STREAM_START_EVENT, event.type);
    yaml_encoding_t encoding = event.data.stream_start.encoding;
    yaml_event_delete(&event);
    yaml_parser_delete(&parser);
    return encoding;
}

} // namespace

TEST(ReaderTest, DecodesEveryEncodingWithAndWithoutByteOrderMark)
{
    const std::string utf8 = "key: w\xC3\xA9rt \xF0\x9F\x98\x80\n";
    const std::u16string text = u"key: w\u00E9rt \U0001F600\n";
    struct Case {
        const char *name;
        std::string input;
        yaml_encoding_t encoding;
    } cases[] = {
        {"UTF-8", utf8, YAML_UTF8_ENCODING},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8, YAML_UTF8_ENCODING},
        {"UTF-16LE with BOM", utf16(text, true, true), YAML_UTF16LE_ENCODING},
        {"UTF-16BE with BOM", utf16(text, false, true), YAML_UTF16BE_ENCODING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reads of one and three bytes cut characters apart. With three, the UTF-8 text has the
        // lead byte F0 at offset 11 as the last of its chunk and the remaining 9F 98 80 in the
        // next.
        for (size_t chunk : {size_t(1), size_t(3), size_t(16384)}) {
            SCOPED_TRACE(chunk);
            ParseResult result = parseText(c.input, chunk);
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_EQ(KEY_VALUE_EVENTS, result.lines());
        }
        EXPECT_EQ(c.encoding, streamEncoding(c.input));
    }
}

// Without a mark the bytes count as UTF-8, where the zero half of each ASCII unit is a NUL. Little
// endian "a" is 61 00, so the NUL is at offset 1; big endian has it at offset 0.
TEST(ReaderTest, Utf16WithoutByteOrderMarkIsReadAsUtf8AndRefused)
{
    for (bool littleEndian : {true, false}) {
        ParseResult result = parseText(utf16(u"a: b\n", littleEndian, false));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(YAML_READER_ERROR, result.errorType);
        EXPECT_STREQ("Control characters are not allowed", result.problem);
        EXPECT_EQ(0, result.problemValue);
        EXPECT_EQ(littleEndian ? 1u : 0u, result.problemOffset);
    }
}

TEST(ReaderTest, ReportsEachDecodingErrorWithOffsetAndValue)
{
    struct Case {
        const char *name;
        std::string input;
        const char *problem;
        // Counted in bytes of the raw input, with the byte order mark included: in the odd-length
        // row two bytes of mark and two of 'a' put the incomplete character at 4.
        uint32_t offset;
        // The offending byte, unit or code point; -1 in the rows where a sequence is incomplete or
        // overlong.
        int32_t value;
    } cases[] = {
        {"continuation byte as lead", "ab\x80", "Invalid leading UTF-8 octet", 2, 0x80},
        {"five-byte lead", "a\xF8\x80\x80\x80\x80", "Invalid leading UTF-8 octet", 1, 0xF8},
        {"truncated at the end", "ab\xE2\x82", "Incomplete UTF-8 octet sequence", 2, -1},
        {"bad trailing byte", "a\xC3(", "Invalid trailing UTF-8 octet", 2, '('},
        {"overlong slash", "a\xC0\xAF", "Invalid length of a UTF-8 sequence", 1, -1},
        {"overlong three bytes", "\xE0\x80\xAF", "Invalid length of a UTF-8 sequence", 0, -1},
        {"surrogate in UTF-8", "a\xED\xA0\x80", "Invalid Unicode character", 1, 0xD800},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "Invalid Unicode character", 0, 0x110000},
        {"NUL byte", std::string("a\0b", 3), "Control characters are not allowed", 1, 0},
        {"escape control", "a\x1B", "Control characters are not allowed", 1, 0x1B},
        {"U+FFFE", "a\xEF\xBF\xBE", "Control characters are not allowed", 1, 0xFFFE},
        {"odd UTF-16 length", std::string("\xFF\xFE" "a\0b", 5), "Incomplete UTF-16 character",
         4, -1},
        {"lone low surrogate", std::string("\xFF\xFE" "a\0\x00\xDC", 6),
         "Unexpected low surrogate area", 4, 0xDC00},
        {"high surrogate at the end", std::string("\xFE\xFF\x00" "a\xD8\x00", 6),
         "Incomplete UTF-16 surrogate pair", 4, -1},
        {"high surrogate without low", std::string("\xFE\xFF\xD8\x00\x00" "a", 6),
         "Expected low surrogate area", 4, 'a'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both read sizes must give the same offset, so it has to count from the start of the
        // input and not from the current chunk.
        for (size_t chunk : {size_t(1), size_t(16384)}) {
            SCOPED_TRACE(chunk);
            ParseResult result = parseText(c.input, chunk);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(YAML_READER_ERROR, result.errorType);
            EXPECT_STREQ(c.problem, result.problem);
            EXPECT_EQ(c.offset, result.problemOffset);
            EXPECT_EQ(c.value, result.problemValue);
        }
    }
}

TEST(ReaderTest, AcceptsTabsAndTheWholeAllowedRange)
{
    // C2 85 is U+0085, a line break in YAML 1.1, so the second entry folds to "x y". The last two
    // entries are U+FFFD and U+10FFFF, the highest code point there is.
    ParseResult result = parseText("- \"a\tb\"\n- x\xC2\x85  y\n- \xEF\xBF\xBD\n- \xF4\x8F\xBF\xBF\n");
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<std::string> expected = {"+STR",          "+DOC",
                                         "+SEQ",          "=VAL \"a\\tb",
                                         "=VAL :x y",     "=VAL :\xEF\xBF\xBD",
                                         "=VAL :\xF4\x8F\xBF\xBF", "-SEQ",
                                         "-DOC",          "-STR"};
    EXPECT_EQ(expected, result.lines());
}

namespace {

// State behind readThenFail. failAfter has no default and must be set before the first read, to no
// more than the length of text, as the copy is bounded by it alone.
struct FailingInput {
    std::string text;
    size_t position = 0;
    size_t failAfter;
};

// Hands out at most four bytes per call and returns 0, a failure, once failAfter bytes are gone.
// With failAfter at 8 two reads succeed and the third fails.
int readThenFail(void *data, unsigned char *buffer, uint32_t size, uint32_t *sizeRead)
{
    FailingInput *input = static_cast<FailingInput *>(data);
    if (input->position >= input->failAfter)
        return 0;
    // The subtraction cannot wrap, because the check above has already returned when position
    // reached failAfter.
    size_t count = std::min<size_t>({size, input->failAfter - input->position, 4});
    std::memcpy(buffer, input->text.data() + input->position, count);
    input->position += count;
    *sizeRead = static_cast<uint32_t>(count);
    return 1;
}

} // namespace

// The eight bytes delivered are "key: val". Were the failure taken for the end of the input, this
// would parse as a complete mapping with a shortened value.
TEST(ReaderTest, ReadFailureIsAnInputErrorNotTheEndOfTheInput)
{
    FailingInput input;
    input.text = "key: value\nother: text\n";
    input.failAfter = 8;
    yaml_parser_t parser;
    ASSERT_EQ(1, yaml_parser_initialize(&parser));
    yaml_parser_set_input(&parser, readThenFail, &input);
    std::vector<yaml_event_type_t> types;
    int ok = 1;
    while (ok) {
        yaml_event_t event;
        ok = yaml_parser_parse(&parser, &event);
        yaml_event_type_t type = event.type;
        yaml_event_delete(&event);
        if (!ok || type == YAML_NO_EVENT || type == YAML_STREAM_END_EVENT)
            break;
        types.push_back(type);
    }
    // A stream end or an empty event would have left the loop with ok still 1, so 0 proves that a
    // call failed.
    EXPECT_EQ(0, ok);
    EXPECT_EQ(YAML_READER_ERROR, parser.error);
    EXPECT_STREQ("Input error", parser.problem);
    EXPECT_EQ(8u, parser.problem_offset);
    EXPECT_EQ(-1, parser.problem_value);
    for (yaml_event_type_t type : types)
        EXPECT_NE(YAML_STREAM_END_EVENT, type);

    yaml_event_t after;
    EXPECT_EQ(1, yaml_parser_parse(&parser, &after));
    EXPECT_EQ(YAML_NO_EVENT, after.type);
    yaml_event_delete(&after);
    yaml_parser_delete(&parser);
}

// The backquote is the ninth character, index 8, but lies at byte 12: each é takes two bytes and
// the euro sign three.
TEST(ReaderTest, MarksCountCharactersNotBytes)
{
    ParseResult result = parseText("\xC3\xA9\xC3\xA9: [\xE2\x82\xAC, `x]\n");
    ASSERT_FALSE(result.ok);
    EXPECT_STREQ("found character that cannot start any token", result.problem);
    EXPECT_EQ(0u, result.problemMark.line);
    EXPECT_EQ(8u, result.problemMark.column);
    EXPECT_EQ(8u, result.problemMark.index);
}

} // namespace reader_test
