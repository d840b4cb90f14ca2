/*
 * Turns the bytes delivered by the parser's read handler into checked UTF-8 characters in
 * parser->buffer. yaml_parser_update_buffer drives the work: on first use it finds the encoding
 * from a byte order mark, then it refills the raw buffer, decodes one character at a time and
 * appends it as UTF-8, whatever the input encoding was. The raw buffer holds undecoded bytes, and
 * parser->unread counts the decoded characters not yet consumed. Each failure is recorded in the
 * parser together with a byte offset, and 0 is passed up.
 */
#include "yaml/engine/engine_internal.h"

namespace velm {
namespace yaml {

namespace {

// The parser keeps these texts by pointer in parser->problem, so they must outlive the call that
// reports them.
const char *const INPUT_ERROR = "Input error";
const char *const INVALID_LEADING_OCTET = "Invalid leading UTF-8 octet";
const char *const INCOMPLETE_UTF8 = "Incomplete UTF-8 octet sequence";
const char *const INVALID_TRAILING_OCTET = "Invalid trailing UTF-8 octet";
const char *const INVALID_UTF8_LENGTH = "Invalid length of a UTF-8 sequence";
const char *const INVALID_UNICODE = "Invalid Unicode character";
const char *const INCOMPLETE_UTF16 = "Incomplete UTF-16 character";
const char *const UNEXPECTED_LOW_SURROGATE = "Unexpected low surrogate area";
const char *const INCOMPLETE_SURROGATE_PAIR = "Incomplete UTF-16 surrogate pair";
const char *const EXPECTED_LOW_SURROGATE = "Expected low surrogate area";
const char *const CONTROL_CHARACTERS = "Control characters are not allowed";

// Returns 0 so that a caller can record the error and fail in one statement. The value is the
// offending octet or code, or -1 where there is none to show.
int setReaderError(yaml_parser_t *parser, const char *problem, uint32_t offset, int32_t value)
{
    parser->error = YAML_READER_ERROR;
    parser->problem = problem;
    parser->problem_offset = offset;
    parser->problem_value = value;
    return 0;
}

// Moves the unread raw bytes to the front and asks the handler for more.
int updateRawBuffer(yaml_parser_t *parser)
{
    yaml_buffer_t &raw = parser->raw_buffer;
    // Nothing has been consumed and there is no free room, so a read could not add anything.
    if (raw.start == raw.pointer && raw.last == raw.end)
        return 1;
    if (parser->eof)
        return 1;
    if (raw.start < raw.pointer && raw.pointer < raw.last)
        std::memmove(raw.start, raw.pointer, static_cast<size_t>(raw.last - raw.pointer));
    // The end moves down by the number of consumed bytes, and this must happen before pointer is
    // reset. With pointer at 6 and last at 8, two bytes were moved to the front and last becomes
    // 2.
    raw.last -= raw.pointer - raw.start;
    raw.pointer = raw.start;
    uint32_t sizeRead = 0;
    if (!parser->read_handler(parser->read_handler_data, raw.last,
                              static_cast<uint32_t>(raw.end - raw.last), &sizeRead))
        return setReaderError(parser, INPUT_ERROR, parser->offset, -1);
    // A count larger than the room offered is refused before last moves, so last never passes end.
    if (sizeRead > static_cast<uint32_t>(raw.end - raw.last))
        return setReaderError(parser, INPUT_ERROR, parser->offset, -1);
    raw.last += sizeRead;
    // A successful read of zero bytes is how the handler signals the end of input.
    if (!sizeRead)
        parser->eof = 1;
    return 1;
}

int determineEncoding(yaml_parser_t *parser)
{
    yaml_buffer_t &raw = parser->raw_buffer;
    // Three bytes are enough for the longest mark tested below. Shorter input leaves the loop
    // through eof, which is why each test checks held first.
    while (!parser->eof && raw.last - raw.pointer < 3) {
        if (!updateRawBuffer(parser))
            return 0;
    }
    size_t held = static_cast<size_t>(raw.last - raw.pointer);
    if (held >= 2 && raw.pointer[0] == 0xFF && raw.pointer[1] == 0xFE) {
        parser->encoding = YAML_UTF16LE_ENCODING;
        raw.pointer += 2;
        parser->offset += 2;
    } else if (held >= 2 && raw.pointer[0] == 0xFE && raw.pointer[1] == 0xFF) {
        parser->encoding = YAML_UTF16BE_ENCODING;
        raw.pointer += 2;
        parser->offset += 2;
    } else if (held >= 3 && raw.pointer[0] == 0xEF && raw.pointer[1] == 0xBB &&
               raw.pointer[2] == 0xBF) {
        parser->encoding = YAML_UTF8_ENCODING;
        raw.pointer += 3;
        parser->offset += 3;
    } else {
        // Without a mark nothing is consumed and the input is read as UTF-8.
        parser->encoding = YAML_UTF8_ENCODING;
    }
    return 1;
}

// Writes one to four bytes at buffer.last, which must have that much room. U+00E9 gives 0xC0 + 3
// and 0x80 + 0x29, that is C3 A9.
void appendUtf8(yaml_buffer_t &buffer, uint32_t value)
{
    if (value <= 0x7F) {
        *(buffer.last++) = static_cast<yaml_char_t>(value);
    } else if (value <= 0x7FF) {
        *(buffer.last++) = static_cast<yaml_char_t>(0xC0 + (value >> 6));
        *(buffer.last++) = static_cast<yaml_char_t>(0x80 + (value & 0x3F));
    } else if (value <= 0xFFFF) {
        *(buffer.last++) = static_cast<yaml_char_t>(0xE0 + (value >> 12));
        *(buffer.last++) = static_cast<yaml_char_t>(0x80 + ((value >> 6) & 0x3F));
        *(buffer.last++) = static_cast<yaml_char_t>(0x80 + (value & 0x3F));
    } else {
        *(buffer.last++) = static_cast<yaml_char_t>(0xF0 + (value >> 18));
        *(buffer.last++) = static_cast<yaml_char_t>(0x80 + ((value >> 12) & 0x3F));
        *(buffer.last++) = static_cast<yaml_char_t>(0x80 + ((value >> 6) & 0x3F));
        *(buffer.last++) = static_cast<yaml_char_t>(0x80 + (value & 0x3F));
    }
}

// Decodes one UTF-8 character at the raw pointer. Returns 1 with width set,
// 1 with width 0 when the character is not complete yet, or 0 on an error.
int decodeUtf8(yaml_parser_t *parser, uint32_t &value, uint32_t &width)
{
    // The first byte is read before held is looked at, so the caller must have at least one raw
    // byte.
    const yaml_char_t *p = parser->raw_buffer.pointer;
    size_t held = static_cast<size_t>(parser->raw_buffer.last - p);
    unsigned char octet = p[0];
    width = (octet & 0x80) == 0x00   ? 1
            : (octet & 0xE0) == 0xC0 ? 2
            : (octet & 0xF0) == 0xE0 ? 3
            : (octet & 0xF8) == 0xF0 ? 4
                                     : 0;
    if (!width)
        return setReaderError(parser, INVALID_LEADING_OCTET, parser->offset, octet);
    if (width > held) {
        // A truncated character is checked as far as it goes before waiting.
        for (size_t k = 1; k < held; k++) {
            if ((p[k] & 0xC0) != 0x80)
                return setReaderError(parser, INVALID_TRAILING_OCTET,
                                      parser->offset + static_cast<uint32_t>(k), p[k]);
        }
        if (parser->eof)
            return setReaderError(parser, INCOMPLETE_UTF8, parser->offset, -1);
        width = 0;
        return 1;
    }
    // The lead byte gives its low bits and each trailing byte adds six more. For E2 82 AC the
    // value goes 0x02, 0x82, 0x20AC.
    value = (octet & 0x80) == 0x00   ? octet & 0x7F
            : (octet & 0xE0) == 0xC0 ? octet & 0x1F
            : (octet & 0xF0) == 0xE0 ? octet & 0x0F
                                     : octet & 0x07;
    for (uint32_t k = 1; k < width; k++) {
        octet = p[k];
        if ((octet & 0xC0) != 0x80)
            return setReaderError(parser, INVALID_TRAILING_OCTET, parser->offset + k, octet);
        value = (value << 6) + (octet & 0x3F);
    }
    // Refuses characters written with more bytes than they need: C0 80 would decode to 0 with
    // width 2.
    if (!((width == 1) || (width == 2 && value >= 0x80) || (width == 3 && value >= 0x800) ||
          (width == 4 && value >= 0x10000)))
        return setReaderError(parser, INVALID_UTF8_LENGTH, parser->offset, -1);
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return setReaderError(parser, INVALID_UNICODE, parser->offset,
                              static_cast<int32_t>(value));
    return 1;
}

int decodeUtf16(yaml_parser_t *parser, uint32_t &value, uint32_t &width)
{
    const yaml_char_t *p = parser->raw_buffer.pointer;
    size_t held = static_cast<size_t>(parser->raw_buffer.last - p);
    // Position of the less significant byte in each two-byte unit: first for little endian, second
    // for big endian.
    int low = parser->encoding == YAML_UTF16LE_ENCODING ? 0 : 1;
    int high = 1 - low;
    width = 0;
    if (held < 2) {
        if (parser->eof)
            return setReaderError(parser, INCOMPLETE_UTF16, parser->offset, -1);
        return 1;
    }
    value = p[low] + (static_cast<uint32_t>(p[high]) << 8);
    if ((value & 0xFC00) == 0xDC00)
        return setReaderError(parser, UNEXPECTED_LOW_SURROGATE, parser->offset,
                              static_cast<int32_t>(value));
    if ((value & 0xFC00) == 0xD800) {
        if (held < 4) {
            if (parser->eof)
                return setReaderError(parser, INCOMPLETE_SURROGATE_PAIR, parser->offset, -1);
            return 1;
        }
        uint32_t value2 = p[low + 2] + (static_cast<uint32_t>(p[high + 2]) << 8);
        if ((value2 & 0xFC00) != 0xDC00)
            return setReaderError(parser, EXPECTED_LOW_SURROGATE, parser->offset + 2,
                                  static_cast<int32_t>(value2));
        // Each surrogate carries ten bits. D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        value = 0x10000 + ((value & 0x3FF) << 10) + (value2 & 0x3FF);
        width = 4;
    } else {
        width = 2;
    }
    return 1;
}

} // namespace

// Makes at least length characters unread, or as many as the input still has. Once the input has
// been fully decoded it returns 1 even if fewer are left, so success alone does not promise length
// characters.
int yaml_parser_update_buffer(yaml_parser_t *parser, uint32_t length)
{
    VELM_YAML_ASSERT(parser->read_handler);
    if (parser->error)
        return 0;
    if (parser->eof && parser->raw_buffer.pointer == parser->raw_buffer.last)
        return 1;
    if (parser->unread >= length)
        return 1;
    if (!parser->encoding && !determineEncoding(parser))
        return 0;

    yaml_buffer_t &buffer = parser->buffer;
    // Moves the unread tail to the front to regain the room of consumed text. Pointers into the
    // buffer taken before this call may therefore no longer point at the same character.
    if (buffer.start < buffer.pointer && buffer.pointer < buffer.last) {
        size_t size = static_cast<size_t>(buffer.last - buffer.pointer);
        std::memmove(buffer.start, buffer.pointer, size);
        buffer.pointer = buffer.start;
        buffer.last = buffer.start + size;
    } else if (buffer.pointer == buffer.last) {
        buffer.pointer = buffer.last = buffer.start;
    }

    bool first = true;
    while (parser->unread < length) {
        // Raw bytes left from an earlier call, or from finding the encoding, are decoded before
        // more are read. Later passes must read, since the inner loop stopped for lack of bytes.
        if (!first || parser->raw_buffer.pointer == parser->raw_buffer.last) {
            if (!updateRawBuffer(parser))
                return 0;
        }
        first = false;
        while (parser->raw_buffer.pointer != parser->raw_buffer.last) {
            uint32_t value = 0;
            uint32_t width = 0;
            int ok = parser->encoding == YAML_UTF8_ENCODING ? decodeUtf8(parser, value, width)
                                                            : decodeUtf16(parser, value, width);
            if (!ok)
                return 0;
            if (!width)
                break;
            if (!yaml_is_allowed_character(value))
                return setReaderError(parser, CONTROL_CHARACTERS, parser->offset,
                                      static_cast<int32_t>(value));
            // Both advance only once the character has been accepted, so a reported offset counts
            // from the start of the refused one.
            parser->raw_buffer.pointer += width;
            parser->offset += width;
            appendUtf8(buffer, value);
            // Counts characters, not bytes: a three-byte character adds one.
            parser->unread++;
        }
        if (parser->eof) {
            *(buffer.last++) = '\0';
            // The closing NUL counts as a character too. It is what the scanner sees as the end of
            // the stream, and the early return on eof with no raw bytes keeps it from being added
            // twice.
            parser->unread++;
            return 1;
        }
    }
    return 1;
}

} // namespace yaml
} // namespace velm
