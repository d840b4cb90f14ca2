/*
 * Writes scalars, anchors, tags, indicators and comments as UTF-8 into the emitter's buffer, and
 * converts them to the chosen output encoding when the buffer is flushed. The low-level helpers
 * reserve room before they store anything, so a full buffer flushes itself; whatever is still
 * buffered at the end needs a call to yaml_emitter_flush. The writers share the emitter's column,
 * whitespace and indention fields, from which the next one decides whether it needs a blank or a
 * line break. A comment runs to the end of its line, so comment_ends_line makes the next writer
 * start a new line first.
 */
#include "yaml/engine/emitter_internal.h"

namespace velm {
namespace yaml {

namespace {

const char WRITE_ERROR[] = "Write error";

// U+FFFD, written in place of comment bytes that are no readable character.
const yaml_char_t REPLACEMENT_CHARACTER[] = {0xEF, 0xBF, 0xBD};

// One decoded character of a text: its code point and its width in bytes.
// A byte that starts no well-formed character decodes as itself with width 1
// and valid cleared, so that no caller ever reads past the text.
struct Character {
    uint32_t value;
    uint32_t width;
    bool valid;
};

// Reads the first byte unchecked, so the caller must pass a pointer below end. The lead byte gives
// the width and the top bits, and each following byte adds six more: C2 85 gives 2, then (2 << 6)
// | 5 = 0x85.
Character decode(const yaml_char_t *pointer, const yaml_char_t *end)
{
    if (*pointer < 0x80)
        return {*pointer, 1, true};
    Character result = {*pointer, 1, false};
    uint32_t width = yaml_utf8_width(*pointer);
    // A character cut off by the end of the text counts as malformed, so the bytes beyond end are
    // not read.
    if (width == 0 || pointer + width > end)
        return result;
    uint32_t value = width == 1   ? *pointer
                     : width == 2 ? (*pointer & 0x1Fu)
                     : width == 3 ? (*pointer & 0x0Fu)
                                  : (*pointer & 0x07u);
    for (uint32_t k = 1; k < width; ++k) {
        if ((pointer[k] & 0xC0) != 0x80)
            return result;
        value = (value << 6) | (pointer[k] & 0x3Fu);
    }
    // Indexed by width, this is the lowest value that really needs that many bytes. It refuses
    // overlong forms: C0 80 would decode to 0, which is below 0x80.
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[width])
        return result;
    result.value = value;
    result.width = width;
    result.valid = true;
    return result;
}

// Gives at least 1, even for a malformed byte, so a loop that steps by it always advances.
uint32_t widthAt(const yaml_char_t *pointer, const yaml_char_t *end)
{
    return decode(pointer, end).width;
}

bool isSpace(const yaml_char_t *pointer, const yaml_char_t *end)
{
    return pointer < end && *pointer == ' ';
}

bool isBlank(const yaml_char_t *pointer, const yaml_char_t *end)
{
    return pointer < end && (*pointer == ' ' || *pointer == '\t');
}

// Recognises carriage return, line feed, U+0085, U+2028 and U+2029, the last three by their UTF-8
// bytes. A carriage return followed by a line feed counts as two breaks here, so a caller that
// wants them as one has to pair them itself.
bool isBreak(const yaml_char_t *pointer, const yaml_char_t *end)
{
    if (pointer >= end)
        return false;
    if (*pointer == '\r' || *pointer == '\n')
        return true;
    if (*pointer == 0xC2 && pointer + 1 < end && pointer[1] == 0x85)
        return true;
    return *pointer == 0xE2 && pointer + 2 < end && pointer[1] == 0x80 &&
           (pointer[2] == 0xA8 || pointer[2] == 0xA9);
}

bool isBlankzOrEnd(const yaml_char_t *pointer, const yaml_char_t *end)
{
    return pointer >= end || *pointer == 0 || isBlank(pointer, end) || isBreak(pointer, end);
}

bool isAlpha(yaml_char_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_' || c == '-';
}

bool isTagCharacter(yaml_char_t c)
{
    // The characters "%" and "!" are not in the list, so the tag writer escapes them as %25 and
    // %21.
    static const char extra[] = ";/?:@&=+$,.~*'()[]";
    if (isAlpha(c))
        return true;
    for (const char *p = extra; *p; ++p)
        if (c == static_cast<yaml_char_t>(*p))
            return true;
    return false;
}

// Makes room for the longest character or a carriage return and line feed.
int reserve(yaml_emitter_t *emitter)
{
    // Passes only with at least six free bytes; otherwise the buffer is flushed and the result of
    // the flush decides.
    return emitter->buffer.pointer + 5 < emitter->buffer.end || yaml_emitter_flush(emitter);
}

// Counts one column per byte, so it suits one-byte characters only. A longer character has to go
// through putBytes, which counts it as a single column.
int put(yaml_emitter_t *emitter, yaml_char_t c)
{
    if (!reserve(emitter))
        return 0;
    *(emitter->buffer.pointer++) = c;
    emitter->column++;
    return 1;
}

// Room is checked before the first byte is stored, so a character is never split between two
// flushes. The UTF-16 conversion in yaml_emitter_flush depends on that, because it decodes each
// buffer load on its own.
int putBytes(yaml_emitter_t *emitter, const yaml_char_t *bytes, uint32_t width)
{
    if (!reserve(emitter))
        return 0;
    for (uint32_t k = 0; k < width; ++k)
        *(emitter->buffer.pointer++) = bytes[k];
    emitter->column++;
    return 1;
}

// Copies a run of one-byte characters, each a column, as whole blocks of the
// buffer.
int putAsciiRun(yaml_emitter_t *emitter, const yaml_char_t *text, size_t count)
{
    while (count > 0) {
        if (!reserve(emitter))
            return 0;
        // Keeps the same five bytes of reserve as the test above. With 9 bytes free the room is 4,
        // so a run of 10 writes 4 now and leaves 6 for the next rounds.
        size_t room = static_cast<size_t>(emitter->buffer.end - emitter->buffer.pointer) - 5;
        size_t part = count < room ? count : room;
        std::memcpy(emitter->buffer.pointer, text, part);
        emitter->buffer.pointer += part;
        emitter->column += static_cast<uint32_t>(part);
        text += part;
        count -= part;
    }
    return 1;
}

// Copies the character at pointer and moves pointer past it.
int copyCharacter(yaml_emitter_t *emitter, const yaml_char_t *&pointer, const yaml_char_t *end)
{
    uint32_t width = widthAt(pointer, end);
    if (!putBytes(emitter, pointer, width))
        return 0;
    pointer += width;
    return 1;
}

// A break taken from the text: a line feed becomes the configured break, the
// others are copied as they are.
int copyBreak(yaml_emitter_t *emitter, const yaml_char_t *&pointer, const yaml_char_t *end)
{
    // yaml_emitter_write_break already resets the column and counts the line. The other breaks are
    // copied as ordinary characters, which adds a column, so the position has to be corrected
    // afterwards.
    if (*pointer == '\n') {
        if (!yaml_emitter_write_break(emitter))
            return 0;
        ++pointer;
        return 1;
    }
    if (!copyCharacter(emitter, pointer, end))
        return 0;
    emitter->column = 0;
    emitter->line++;
    return 1;
}

} // namespace

// Called before content is written, because text put after a comment on the same line would become
// part of the comment. Does nothing unless a comment was written last. With indent 2 and
// best_indent 2, block content continues at column 4 and flow content at column 2.
int yaml_emitter_leave_comment_line(yaml_emitter_t *emitter)
{
    if (!emitter->comment_ends_line)
        return 1;
    emitter->comment_ends_line = 0;
    if (!yaml_emitter_write_break(emitter))
        return 0;
    // Flow content keeps the flow indentation; block content goes one step
    // deeper than its collection so that it stays inside it.
    int column = emitter->indent < 0      ? 0
                 : emitter->flow_level > 0 ? emitter->indent
                                           : emitter->indent + emitter->best_indent;
    while (static_cast<int>(emitter->column) < column)
        if (!put(emitter, ' '))
            return 0;
    // The new line holds nothing but blanks, so the next writer needs neither a separating blank
    // nor another break.
    emitter->whitespace = 1;
    emitter->indention = 1;
    return 1;
}

namespace {

int putEscape(yaml_emitter_t *emitter, uint32_t value)
{
    if (!put(emitter, '\\'))
        return 0;
    char letter = 0;
    switch (value) {
    case 0x00: letter = '0'; break;
    case 0x07: letter = 'a'; break;
    case 0x08: letter = 'b'; break;
    case 0x09: letter = 't'; break;
    case 0x0A: letter = 'n'; break;
    case 0x0B: letter = 'v'; break;
    case 0x0C: letter = 'f'; break;
    case 0x0D: letter = 'r'; break;
    case 0x1B: letter = 'e'; break;
    case 0x22: letter = '"'; break;
    case 0x5C: letter = '\\'; break;
    case 0x85: letter = 'N'; break;
    case 0xA0: letter = '_'; break;
    case 0x2028: letter = 'L'; break;
    case 0x2029: letter = 'P'; break;
    default: break;
    }
    if (letter)
        return put(emitter, static_cast<yaml_char_t>(letter));
    int digits = 8;
    yaml_char_t kind = 'U';
    if (value <= 0xFF) {
        kind = 'x';
        digits = 2;
    } else if (value <= 0xFFFF) {
        kind = 'u';
        digits = 4;
    }
    if (!put(emitter, kind))
        return 0;
    // Takes the digits from the highest to the lowest. With four digits the shifts are 12, 8, 4
    // and 0, so leading zeros are written too.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        uint32_t digit = (value >> shift) & 0x0F;
        if (!put(emitter, static_cast<yaml_char_t>(digit < 10 ? '0' + digit : 'A' + digit - 10)))
            return 0;
    }
    return 1;
}

// Decides what a double-quoted scalar may hold unescaped. A line feed passes here although that
// writer must escape it, so the caller tests for breaks separately. A tab does not pass and comes
// out as \t; without the unicode setting nothing above 0x7E passes.
bool isPrintable(const yaml_emitter_t *emitter, uint32_t value)
{
    if (value == 0x0A || (value >= 0x20 && value <= 0x7E))
        return true;
    if (!emitter->unicode)
        return false;
    return ((value >= 0xA0 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD)) &&
           value != 0xFEFF;
}

// A comment line must start with blanks and "#", or the reader would take
// it for YAML content.
bool lineStartsComment(const yaml_char_t *pointer, const yaml_char_t *end)
{
    while (pointer < end && (*pointer == ' ' || *pointer == '\t'))
        ++pointer;
    // A line that is empty or holds only blanks passes as well, so that writeComment puts no "#"
    // on a blank line inside a comment.
    return pointer >= end || *pointer == '#' || isBreak(pointer, end);
}

} // namespace

// Returns 0 so that a caller can pass the failure on in one statement. The problem text is kept as
// a pointer, not copied, so it has to outlive the emitter's use of it.
int yaml_emitter_set_writer_error(yaml_emitter_t *emitter, const char *problem)
{
    emitter->error = YAML_WRITER_ERROR;
    emitter->problem = problem;
    return 0;
}

// An empty buffer succeeds at once, without needing a handler or an encoding. UTF-8 goes to the
// handler straight from the buffer, while UTF-16 is built in raw_buffer first. The buffer is
// emptied only after the handler has succeeded, so a failed write leaves its contents in place.
int yaml_emitter_flush(yaml_emitter_t *emitter)
{
    VELM_YAML_ASSERT(emitter);
    if (emitter->buffer.pointer == emitter->buffer.start)
        return 1;
    VELM_YAML_ASSERT(emitter->write_handler);
    VELM_YAML_ASSERT(emitter->encoding);

    yaml_char_t *start = emitter->buffer.start;
    yaml_char_t *last = emitter->buffer.pointer;
    if (emitter->encoding == YAML_UTF8_ENCODING) {
        if (!emitter->write_handler(emitter->write_handler_data, start,
                                    static_cast<uint32_t>(last - start)))
            return yaml_emitter_set_writer_error(emitter, WRITE_ERROR);
        emitter->buffer.pointer = emitter->buffer.last = start;
        return 1;
    }

    // Offsets of the low and high byte within a 16-bit unit. U+20AC is stored as AC 20 in little
    // endian and as 20 AC in big endian.
    const int low = emitter->encoding == YAML_UTF16LE_ENCODING ? 0 : 1;
    const int high = 1 - low;
    yaml_char_t *raw = emitter->raw_buffer.start;
    // The loop does not check the space in raw_buffer, which therefore has to hold twice as many
    // bytes as buffer: a one-byte character grows to two bytes, while longer ones do not grow.
    for (const yaml_char_t *pointer = start; pointer < last;) {
        Character c = decode(pointer, last);
        pointer += c.width;
        uint32_t value = c.valid ? c.value : 0xFFFD;
        if (value < 0x10000) {
            raw[high] = static_cast<yaml_char_t>(value >> 8);
            raw[low] = static_cast<yaml_char_t>(value & 0xFF);
            raw += 2;
        } else {
            // Values beyond 16 bits become a surrogate pair. U+1F600 leaves 0xF600, whose upper
            // ten bits give 0xD83D and whose lower ten bits give 0xDE00.
            value -= 0x10000;
            uint32_t first = 0xD800 + (value >> 10);
            uint32_t second = 0xDC00 + (value & 0x3FF);
            raw[high] = static_cast<yaml_char_t>(first >> 8);
            raw[low] = static_cast<yaml_char_t>(first & 0xFF);
            raw[high + 2] = static_cast<yaml_char_t>(second >> 8);
            raw[low + 2] = static_cast<yaml_char_t>(second & 0xFF);
            raw += 4;
        }
    }
    emitter->raw_buffer.last = raw;
    if (!emitter->write_handler(emitter->write_handler_data, emitter->raw_buffer.start,
                                static_cast<uint32_t>(raw - emitter->raw_buffer.start)))
        return yaml_emitter_set_writer_error(emitter, WRITE_ERROR);
    emitter->buffer.pointer = emitter->buffer.last = start;
    emitter->raw_buffer.pointer = emitter->raw_buffer.last = emitter->raw_buffer.start;
    return 1;
}

// Stores the mark in its UTF-8 form whatever the encoding is, and the flush converts it like any
// other character, for instance to FF FE in little endian. The column stays as it was, since the
// mark takes up no place on the line.
int yaml_emitter_write_bom(yaml_emitter_t *emitter)
{
    if (!reserve(emitter))
        return 0;
    *(emitter->buffer.pointer++) = 0xEF;
    *(emitter->buffer.pointer++) = 0xBB;
    *(emitter->buffer.pointer++) = 0xBF;
    return 1;
}

// Any setting other than CR or CRLN, including YAML_ANY_BREAK, gives a line feed. The whitespace
// and indention fields are left alone, so a caller that goes on to yaml_emitter_write_indent sets
// them as it needs.
int yaml_emitter_write_break(yaml_emitter_t *emitter)
{
    if (!reserve(emitter))
        return 0;
    switch (emitter->line_break) {
    case YAML_CR_BREAK:
        *(emitter->buffer.pointer++) = '\r';
        break;
    case YAML_CRLN_BREAK:
        *(emitter->buffer.pointer++) = '\r';
        *(emitter->buffer.pointer++) = '\n';
        break;
    default:
        *(emitter->buffer.pointer++) = '\n';
        break;
    }
    emitter->column = 0;
    emitter->line++;
    return 1;
}

// Moves to the current indentation, with a new line only where the present one cannot be used. At
// column 0 with indention set and indent 2, it just puts two blanks. After a one-column indicator
// that kept indention set, one blank is enough, so nested content can start on the indicator's
// line. Content on the line, a column beyond the indent or a comment forces the break. A negative
// indent counts as 0.
int yaml_emitter_write_indent(yaml_emitter_t *emitter)
{
    int indent = emitter->indent >= 0 ? emitter->indent : 0;
    int column = static_cast<int>(emitter->column);
    if (emitter->comment_ends_line || !emitter->indention || column > indent ||
        (column == indent && !emitter->whitespace)) {
        if (!yaml_emitter_write_break(emitter))
            return 0;
    }
    emitter->comment_ends_line = 0;
    while (static_cast<int>(emitter->column) < indent)
        if (!put(emitter, ' '))
            return 0;
    emitter->whitespace = 1;
    emitter->indention = 1;
    return 1;
}

// Writes punctuation and records what it leaves behind. A blank is put first only if the caller
// asks for one and the text does not already stand after white space.
int yaml_emitter_write_indicator(yaml_emitter_t *emitter, const char *indicator,
                                 int need_whitespace, int is_whitespace, int is_indention)
{
    if (!yaml_emitter_leave_comment_line(emitter))
        return 0;
    if (need_whitespace && !emitter->whitespace)
        if (!put(emitter, ' '))
            return 0;
    const yaml_char_t *pointer = reinterpret_cast<const yaml_char_t *>(indicator);
    const yaml_char_t *end = pointer + std::strlen(indicator);
    while (pointer < end)
        if (!copyCharacter(emitter, pointer, end))
            return 0;
    emitter->whitespace = is_whitespace;
    // Stays set only while the line has held nothing but indentation and indicators that count as
    // such; one other indicator clears it until a new line begins.
    emitter->indention = emitter->indention && is_indention;
    emitter->open_ended = 0;
    return 1;
}

// Puts no blank in front, because the name must directly follow the "&" or "*" that
// yaml_emitter_process_anchor has just written.
int yaml_emitter_write_anchor(yaml_emitter_t *emitter, const yaml_char_t *value,
                              uint32_t length)
{
    if (!yaml_emitter_leave_comment_line(emitter))
        return 0;
    const yaml_char_t *end = value + length;
    while (value < end)
        if (!copyCharacter(emitter, value, end))
            return 0;
    emitter->whitespace = 0;
    emitter->indention = 0;
    return 1;
}

int yaml_emitter_write_tag_handle(yaml_emitter_t *emitter, const yaml_char_t *value,
                                  uint32_t length)
{
    if (!yaml_emitter_leave_comment_line(emitter))
        return 0;
    if (!emitter->whitespace)
        if (!put(emitter, ' '))
            return 0;
    const yaml_char_t *end = value + length;
    while (value < end)
        if (!copyCharacter(emitter, value, end))
            return 0;
    emitter->whitespace = 0;
    emitter->indention = 0;
    return 1;
}

// Characters that may not stand in a tag are written byte by byte as "%" and two hexadecimal
// digits, so U+00E9, stored as C3 A9, becomes %C3%A9.
int yaml_emitter_write_tag_content(yaml_emitter_t *emitter, const yaml_char_t *value,
                                   uint32_t length, int need_whitespace)
{
    if (!yaml_emitter_leave_comment_line(emitter))
        return 0;
    if (need_whitespace && !emitter->whitespace)
        if (!put(emitter, ' '))
            return 0;
    const yaml_char_t *end = value + length;
    while (value < end) {
        if (isTagCharacter(*value)) {
            if (!copyCharacter(emitter, value, end))
                return 0;
            continue;
        }
        uint32_t width = widthAt(value, end);
        for (uint32_t k = 0; k < width; ++k) {
            uint32_t byte = *(value++);
            yaml_char_t hi = static_cast<yaml_char_t>(byte >> 4);
            yaml_char_t lo = static_cast<yaml_char_t>(byte & 0x0F);
            if (!put(emitter, '%') ||
                !put(emitter, static_cast<yaml_char_t>(hi < 10 ? '0' + hi : 'A' + hi - 10)) ||
                !put(emitter, static_cast<yaml_char_t>(lo < 10 ? '0' + lo : 'A' + lo - 10)))
                return 0;
        }
    }
    emitter->whitespace = 0;
    emitter->indention = 0;
    return 1;
}

int yaml_emitter_write_plain_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                    uint32_t length, int allow_breaks)
{
    // An empty value writes nothing, not even its separating blank: a blank
    // at the end of the line would join the blanks of a comment after it,
    // and a line of its own would hold nothing but blanks.
    if (length > 0 && !yaml_emitter_leave_comment_line(emitter))
        return 0;
    if (length > 0 && !emitter->whitespace)
        if (!put(emitter, ' '))
            return 0;
    bool spaces = false;
    bool breaks = false;
    const yaml_char_t *pointer = value;
    const yaml_char_t *end = value + length;
    while (pointer < end) {
        // A space is turned into a line break only past best_width and only when it stands alone,
        // since the reader folds a break into a single space and drops the blanks around it. A
        // longer run of spaces is copied unchanged. The width is tested at spaces only, so a long
        // word can run past it.
        if (isSpace(pointer, end)) {
            if (allow_breaks && !spaces &&
                static_cast<int>(emitter->column) > emitter->best_width &&
                !isSpace(pointer + 1, end)) {
                if (!yaml_emitter_write_indent(emitter))
                    return 0;
                ++pointer;
            } else if (!copyCharacter(emitter, pointer, end)) {
                return 0;
            }
            spaces = true;
        } else if (isBreak(pointer, end)) {
            // A single break would read back as a space, so the first line feed of a run is
            // written twice: "a\nb" gets two breaks and "a\n\nb" gets three.
            if (!breaks && *pointer == '\n')
                if (!yaml_emitter_write_break(emitter))
                    return 0;
            if (!copyBreak(emitter, pointer, end))
                return 0;
            // Tells yaml_emitter_write_indent that the line is still fresh, so that it pads this
            // line for the next text.
            emitter->indention = 1;
            breaks = true;
        } else {
            if (breaks)
                if (!yaml_emitter_write_indent(emitter))
                    return 0;
            // The ASCII characters up to the next blank or break go as one
            // run; any other character is copied on its own.
            const yaml_char_t *run = pointer;
            // Breaks longer than one byte start at 0x80 or above, so they end the run too and are
            // handled by the break branch in the next round.
            while (run < end && *run < 0x80 && *run != ' ' && *run != '\r' && *run != '\n')
                ++run;
            if (run > pointer) {
                if (!putAsciiRun(emitter, pointer, static_cast<size_t>(run - pointer)))
                    return 0;
                pointer = run;
            } else if (!copyCharacter(emitter, pointer, end)) {
                return 0;
            }
            emitter->indention = 0;
            spaces = false;
            breaks = false;
        }
    }
    emitter->whitespace = 0;
    emitter->indention = 0;
    // Remains set until a later indicator or block scalar header clears it.
    if (emitter->root_context)
        emitter->open_ended = 1;
    return 1;
}

// Folds like the plain writer, and puts the quotes through yaml_emitter_write_indicator, which
// also takes care of a preceding comment and the blank before the opening quote.
int yaml_emitter_write_single_quoted_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                            uint32_t length, int allow_breaks)
{
    if (!yaml_emitter_write_indicator(emitter, "'", 1, 0, 0))
        return 0;
    bool spaces = false;
    bool breaks = false;
    const yaml_char_t *pointer = value;
    const yaml_char_t *end = value + length;
    while (pointer < end) {
        if (isSpace(pointer, end)) {
            // The first and last characters are never folded: a break right next to a quote would
            // leave a line with nothing but the quote on it.
            if (allow_breaks && !spaces &&
                static_cast<int>(emitter->column) > emitter->best_width && pointer != value &&
                pointer != end - 1 && !isSpace(pointer + 1, end)) {
                if (!yaml_emitter_write_indent(emitter))
                    return 0;
                ++pointer;
            } else if (!copyCharacter(emitter, pointer, end)) {
                return 0;
            }
            spaces = true;
        } else if (isBreak(pointer, end)) {
            // Line feeds are doubled for the same reason as in a plain scalar: the reader folds a
            // lone break into a space.
            if (!breaks && *pointer == '\n')
                if (!yaml_emitter_write_break(emitter))
                    return 0;
            if (!copyBreak(emitter, pointer, end))
                return 0;
            emitter->indention = 1;
            breaks = true;
        } else {
            if (breaks)
                if (!yaml_emitter_write_indent(emitter))
                    return 0;
            // A quote inside the text is written twice, its only escape in this style: it's
            // becomes 'it''s'.
            if (*pointer == '\'')
                if (!put(emitter, '\''))
                    return 0;
            if (!copyCharacter(emitter, pointer, end))
                return 0;
            emitter->indention = 0;
            spaces = false;
            breaks = false;
        }
    }
    // A closing quote on a line of its own needs the indentation like any
    // other continuation line.
    if (breaks)
        if (!yaml_emitter_write_indent(emitter))
            return 0;
    return yaml_emitter_write_indicator(emitter, "'", 0, 0, 0);
}

// Breaks in the value are escaped, so a real line break in the output is always a fold made here
// for the width. That is why this loop needs no tracking of breaks.
int yaml_emitter_write_double_quoted_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                            uint32_t length, int allow_breaks)
{
    if (!yaml_emitter_write_indicator(emitter, "\"", 1, 0, 0))
        return 0;
    bool spaces = false;
    const yaml_char_t *pointer = value;
    const yaml_char_t *end = value + length;
    while (pointer < end) {
        Character c = decode(pointer, end);
        uint32_t v = c.valid ? c.value : 0xFFFD;
        // The break test is needed besides isPrintable, which lets a line feed through and, with
        // unicode set, U+2028 and U+2029 as well.
        bool escape = !isPrintable(emitter, v) || (!emitter->unicode && v > 0x7F) ||
                      v == 0xFEFF || isBreak(pointer, end) || v == '"' || v == '\\';
        if (escape) {
            if (!putEscape(emitter, v))
                return 0;
            pointer += c.width;
            spaces = false;
        } else if (v == ' ') {
            if (allow_breaks && !spaces &&
                static_cast<int>(emitter->column) > emitter->best_width && pointer != value &&
                pointer != end - 1) {
                if (!yaml_emitter_write_indent(emitter))
                    return 0;
                if (isSpace(pointer + 1, end))
                    if (!put(emitter, '\\'))
                        return 0;
                ++pointer;
            } else if (!copyCharacter(emitter, pointer, end)) {
                return 0;
            }
            spaces = true;
        } else {
            if (!copyCharacter(emitter, pointer, end))
                return 0;
            spaces = false;
        }
    }
    return yaml_emitter_write_indicator(emitter, "\"", 0, 0, 0);
}

namespace {

int writeComment(yaml_emitter_t *emitter, const yaml_char_t *text, uint32_t length,
                 bool leadingBreak, bool belowBlockScalar, bool endOfLine);

// A comment on a block scalar's header line; the scalar's content starts on
// the next line all the same.
int writeHeaderComment(yaml_emitter_t *emitter, const yaml_char_t *comment, uint32_t length)
{
    // A null or empty comment is allowed, and the header line then ends right after the
    // indicators.
    if (!comment || length == 0)
        return 1;
    if (!writeComment(emitter, comment, length, false, false, false))
        return 0;
    // The caller writes the line break itself. Were the flag left set, the first
    // yaml_emitter_write_indent would break again and add an empty line to the scalar's content.
    emitter->comment_ends_line = 0;
    return 1;
}

} // namespace

// Measures the part of a comment that fits on a block scalar's header line, up to but without its
// first break: "# a\n# b\n" gives 3, and a text that starts with a break gives 0.
uint32_t yaml_emitter_header_comment_length(const yaml_char_t *text, uint32_t length)
{
    const yaml_char_t *end = text + length;
    const yaml_char_t *pointer = text;
    while (pointer < end && !isBreak(pointer, end))
        pointer += widthAt(pointer, end);
    return static_cast<uint32_t>(pointer - text);
}

// Writes what follows "|" or ">": an indentation digit where needed, then the sign for the final
// breaks. With best_indent 2, " a" gives "2-", "a\n" gives nothing and "a\n\n" gives "+".
int yaml_emitter_write_block_scalar_hints(yaml_emitter_t *emitter, const yaml_char_t *value,
                                          uint32_t length)
{
    const yaml_char_t *end = value + length;
    // The reader finds the indentation from the first line of content, which misleads it when that
    // line starts with a space or is empty, so the width is stated. It is written as one digit, so
    // best_indent must lie between 1 and 9.
    if (isSpace(value, end) || isBreak(value, end)) {
        char hint[2] = {static_cast<char>('0' + emitter->best_indent), 0};
        if (!yaml_emitter_write_indicator(emitter, hint, 0, 0, 0))
            return 0;
    }
    emitter->open_ended = 0;

    // No sign means that exactly one final break is kept. "-" marks a value without a final break,
    // and "+" one that ends in several or consists of a single break.
    const char *chomp = nullptr;
    bool keep = false;
    if (length == 0) {
        chomp = "-";
    } else {
        const yaml_char_t *last = end - 1;
        // Steps back over continuation bytes to the start of the last character, because U+0085,
        // U+2028 and U+2029 take several bytes.
        while (last > value && (*last & 0xC0) == 0x80)
            --last;
        if (!isBreak(last, end)) {
            chomp = "-";
        } else if (last == value) {
            chomp = "+";
            keep = true;
        } else {
            const yaml_char_t *previous = last - 1;
            while (previous > value && (*previous & 0xC0) == 0x80)
                --previous;
            if (isBreak(previous, end)) {
                chomp = "+";
                keep = true;
            }
        }
    }
    if (chomp && !yaml_emitter_write_indicator(emitter, chomp, 0, 0, 0))
        return 0;
    // Has to come after the sign is written, since yaml_emitter_write_indicator clears the field.
    if (keep)
        emitter->open_ended = 1;
    return 1;
}

// Copies the value line by line without folding at any width. Only lines with text are indented;
// empty lines are written as bare breaks. The comment may be null; a given one goes on the header
// line.
int yaml_emitter_write_literal_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                      uint32_t length, const yaml_char_t *comment,
                                      uint32_t comment_length)
{
    if (!yaml_emitter_write_indicator(emitter, "|", 1, 0, 0))
        return 0;
    if (!yaml_emitter_write_block_scalar_hints(emitter, value, length))
        return 0;
    if (!writeHeaderComment(emitter, comment, comment_length) ||
        !yaml_emitter_write_break(emitter))
        return 0;
    // Describes the fresh line below the header, so that the first yaml_emitter_write_indent pads
    // it instead of starting another.
    emitter->indention = 1;
    emitter->whitespace = 1;
    bool breaks = true;
    const yaml_char_t *pointer = value;
    const yaml_char_t *end = value + length;
    while (pointer < end) {
        if (isBreak(pointer, end)) {
            if (!copyBreak(emitter, pointer, end))
                return 0;
            emitter->indention = 1;
            breaks = true;
        } else {
            if (breaks)
                if (!yaml_emitter_write_indent(emitter))
                    return 0;
            if (!copyCharacter(emitter, pointer, end))
                return 0;
            emitter->indention = 0;
            breaks = false;
        }
    }
    return 1;
}

// Works like the literal writer, but breaks long lines at single spaces and doubles line feeds
// between ordinary lines to make up for the reader's folding.
int yaml_emitter_write_folded_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                     uint32_t length, const yaml_char_t *comment,
                                     uint32_t comment_length)
{
    if (!yaml_emitter_write_indicator(emitter, ">", 1, 0, 0))
        return 0;
    if (!yaml_emitter_write_block_scalar_hints(emitter, value, length))
        return 0;
    if (!writeHeaderComment(emitter, comment, comment_length) ||
        !yaml_emitter_write_break(emitter))
        return 0;
    emitter->indention = 1;
    emitter->whitespace = 1;
    bool breaks = true;
    bool leadingSpaces = true;
    const yaml_char_t *pointer = value;
    const yaml_char_t *end = value + length;
    while (pointer < end) {
        if (isBreak(pointer, end)) {
            // Looks past the whole run of breaks to the next text. Between two ordinary lines one
            // extra break is needed, so "a\nb" gets two. Before a line that starts with a blank,
            // or at the end of the value, the reader keeps breaks as they are and an extra one
            // would add an empty line.
            if (!breaks && !leadingSpaces && *pointer == '\n') {
                const yaml_char_t *next = pointer;
                while (isBreak(next, end))
                    next += widthAt(next, end);
                if (!isBlankzOrEnd(next, end))
                    if (!yaml_emitter_write_break(emitter))
                        return 0;
            }
            if (!copyBreak(emitter, pointer, end))
                return 0;
            emitter->indention = 1;
            breaks = true;
        } else {
            if (breaks) {
                if (!yaml_emitter_write_indent(emitter))
                    return 0;
                // Judged once per line of the value, at its first character, and kept until the
                // next break.
                leadingSpaces = isBlank(pointer, end);
            }
            // A line that starts with a blank is kept as it is by the reader,
            // so it must not be folded either.
            if (!breaks && !leadingSpaces && isSpace(pointer, end) && !isSpace(pointer + 1, end) &&
                static_cast<int>(emitter->column) > emitter->best_width) {
                if (!yaml_emitter_write_indent(emitter))
                    return 0;
                // The break just written reads back as this space, so the space itself is left
                // out.
                ++pointer;
            } else if (!copyCharacter(emitter, pointer, end)) {
                return 0;
            }
            emitter->indention = 0;
            breaks = false;
        }
    }
    return 1;
}

int yaml_emitter_process_anchor(yaml_emitter_t *emitter)
{
    if (!emitter->anchor_data.anchor)
        return 1;
    if (!yaml_emitter_write_indicator(emitter, emitter->anchor_data.alias ? "*" : "&", 1, 0, 0))
        return 0;
    return yaml_emitter_write_anchor(emitter, emitter->anchor_data.anchor,
                                     emitter->anchor_data.anchor_length);
}

// A tag with a handle is written as handle and suffix with nothing between them, such as "!!" and
// "str". Without a handle the suffix is put between "!<" and ">". If both are null, nothing is
// written.
int yaml_emitter_process_tag(yaml_emitter_t *emitter)
{
    const yaml_tag_data_t &tag = emitter->tag_data;
    if (!tag.handle && !tag.suffix)
        return 1;
    if (tag.handle) {
        if (!yaml_emitter_write_tag_handle(emitter, tag.handle, tag.handle_length))
            return 0;
        if (tag.suffix && !yaml_emitter_write_tag_content(emitter, tag.suffix, tag.suffix_length, 0))
            return 0;
        return 1;
    }
    return yaml_emitter_write_indicator(emitter, "!<", 1, 0, 0) &&
           yaml_emitter_write_tag_content(emitter, tag.suffix, tag.suffix_length, 0) &&
           yaml_emitter_write_indicator(emitter, ">", 0, 0, 0);
}

namespace {

// Shared by the three kinds of comment: after content, on a block scalar's header, and below a
// block scalar. leadingBreak asks for a new line if the current one is in use. belowBlockScalar
// does so too and also limits the indentation, and endOfLine says that the first line began as an
// end-of-line comment.
int writeComment(yaml_emitter_t *emitter, const yaml_char_t *text, uint32_t length,
                 bool leadingBreak, bool belowBlockScalar, bool endOfLine)
{
    if (!text || length == 0)
        return 1;
    // Only a final line feed is dropped: a text from a script that lacks it
    // keeps its last character.
    const yaml_char_t *end = text + length;
    if (end[-1] == '\n')
        --end;
    // A text that starts with a line break has no comment on the current
    // line: its comment lines follow below it. Below a block scalar the
    // comment starts on a line of its own anyway.
    const yaml_char_t *pointer = text;
    // Skips the leading break, taking a carriage return and line feed as one, since the comment
    // gets a line of its own below and would otherwise have an empty line above it.
    if (belowBlockScalar && isBreak(pointer, end)) {
        const bool carriageReturn = *pointer == '\r';
        pointer += widthAt(pointer, end);
        if (carriageReturn && pointer < end && *pointer == '\n')
            ++pointer;
    }
    if (belowBlockScalar && pointer >= end)
        return 1;
    // A comment already ends the line: this one takes a line of its own, or
    // the two would read back as one.
    if (belowBlockScalar ? emitter->column > 0
                         : (leadingBreak || emitter->comment_ends_line) && emitter->column > 0) {
        // The break written here already ends the commented line, so the request for one is
        // withdrawn.
        emitter->comment_ends_line = 0;
        if (!yaml_emitter_write_break(emitter))
            return 0;
    }
    // "#" only opens a comment after white space; anything else would join
    // the text before it.
    if (emitter->column > 0 && !emitter->whitespace && !emitter->comment_ends_line &&
        !isBlank(pointer, end) && !isBreak(pointer, end))
        if (!put(emitter, ' '))
            return 0;
    // A comment line below a block scalar keeps its indentation as long as
    // it stays left of the scalar's content, which it would otherwise join.
    const int keptBlanks = emitter->indent > 0 ? emitter->indent - 1 : 0;
    bool lineStart = true;
    bool firstLine = true;
    while (pointer < end) {
        if (lineStart && belowBlockScalar) {
            // The blanks before an end-of-line comment were the gap after the content, not
            // indentation, so its first line starts at column 0.
            const int kept = firstLine && endOfLine ? 0 : keptBlanks;
            int blanks = 0;
            while (isBlank(pointer, end)) {
                // Surplus blanks are read but not written. With indent 4, keptBlanks is 3, so a
                // line with six blanks starts with three. A tab counts as one blank and comes out
                // as a space.
                if (blanks++ < kept && !put(emitter, ' '))
                    return 0;
                ++pointer;
            }
        }
        if (lineStart && !lineStartsComment(pointer, end)) {
            // Keeps the line's own blanks and puts the missing mark after them, so "  note"
            // becomes "  # note".
            while (isBlank(pointer, end))
                if (!copyCharacter(emitter, pointer, end))
                    return 0;
            if (!put(emitter, '#') || !put(emitter, ' '))
                return 0;
        }
        lineStart = false;
        if (isBreak(pointer, end)) {
            if (!copyBreak(emitter, pointer, end))
                return 0;
            // No indentation is added after a break: each further line brings its own blanks,
            // which are limited only below a block scalar.
            lineStart = true;
            firstLine = false;
            continue;
        }
        Character c = decode(pointer, end);
        // A malformed byte has width 1, so each one is replaced separately. A well-formed
        // character that the reader would not accept is replaced as a whole.
        if (c.valid && yaml_is_allowed_character(c.value)) {
            if (!putBytes(emitter, pointer, c.width))
                return 0;
        } else if (!putBytes(emitter, REPLACEMENT_CHARACTER, sizeof(REPLACEMENT_CHARACTER))) {
            return 0;
        }
        pointer += c.width;
    }
    // The final line feed was dropped above, so the line is still open. The next writer ends it
    // through yaml_emitter_leave_comment_line or yaml_emitter_write_indent.
    emitter->comment_ends_line = 1;
    return 1;
}

} // namespace

int yaml_emitter_write_comment(yaml_emitter_t *emitter, const yaml_char_t *text,
                               uint32_t length, int leading_break)
{
    return writeComment(emitter, text, length, leading_break != 0, false, false);
}

// Meant for the position after a block scalar's content, where a comment line indented as far as
// the content would be read as part of the scalar. A nonzero end_of_line drops the leading blanks
// of the first line.
int yaml_emitter_write_comment_below_block_scalar(yaml_emitter_t *emitter,
                                                  const yaml_char_t *text, uint32_t length,
                                                  int end_of_line)
{
    return writeComment(emitter, text, length, false, true, end_of_line != 0);
}

} // namespace yaml
} // namespace velm
