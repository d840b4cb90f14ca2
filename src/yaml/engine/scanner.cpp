/*
 * Splits the decoded character buffer into YAML tokens and queues them for a caller that peeks and
 * skips one at a time. A peek leads through yaml_parser_fetch_more_tokens to fetchNextToken, which
 * passes over blanks, breaks and comments, closes finished blocks and picks a fetch function from
 * the next characters. A key without '?' shows itself only at its ':', so candidates wait in
 * simple_keys, and the tokens that open the key are then inserted ahead of ones already queued.
 * Characters must be loaded with cacheOk before they are examined. A failing step records its
 * error in the parser and returns 0.
 */
#include "yaml/engine/engine_internal.h"

namespace velm {
namespace yaml {

namespace {

const char *const CTX_NEXT_TOKEN = "while scanning for the next token";
const char *const CTX_SIMPLE_KEY = "while scanning a simple key";
const char *const CTX_DIRECTIVE = "while scanning a directive";
const char *const CTX_YAML_DIRECTIVE = "while scanning a %YAML directive";
const char *const CTX_TAG_DIRECTIVE = "while scanning a %TAG directive";
const char *const CTX_ANCHOR = "while scanning an anchor";
const char *const CTX_ALIAS = "while scanning an alias";
const char *const CTX_TAG = "while scanning a tag";
const char *const CTX_SCAN_TAG_DIRECTIVE = "while scanning a tag directive";
const char *const CTX_PARSE_TAG_DIRECTIVE = "while parsing a tag directive";
const char *const CTX_PARSE_TAG = "while parsing a tag";
const char *const CTX_PARSE_PERCENT_TAG_DIRECTIVE = "while parsing a %TAG directive";
const char *const CTX_BLOCK_SCALAR = "while scanning a block scalar";
const char *const CTX_PARSE_QUOTED = "while parsing a quoted scalar";
const char *const CTX_SCAN_QUOTED = "while scanning a quoted scalar";
const char *const CTX_PLAIN = "while scanning a plain scalar";

inline bool isAlpha(const yaml_char_t *p, size_t k = 0)
{
    yaml_char_t c = p[k];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_' || c == '-';
}
inline bool isDigit(const yaml_char_t *p, size_t k = 0)
{
    return p[k] >= '0' && p[k] <= '9';
}
inline bool isHex(const yaml_char_t *p, size_t k = 0)
{
    yaml_char_t c = p[k];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The character must already have passed isHex, because whatever is not a letter from A to F is
// treated as a decimal digit. 'B' gives 11.
inline uint32_t asHex(const yaml_char_t *p, size_t k = 0)
{
    yaml_char_t c = p[k];
    return c >= 'A' && c <= 'F' ? c - 'A' + 10u : c >= 'a' && c <= 'f' ? c - 'a' + 10u : c - '0';
}
inline bool isZ(const yaml_char_t *p, size_t k = 0)
{
    return p[k] == '\0';
}
inline bool isBom(const yaml_char_t *p)
{
    return p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}
inline bool isSpace(const yaml_char_t *p, size_t k = 0)
{
    return p[k] == ' ';
}
inline bool isTab(const yaml_char_t *p, size_t k = 0)
{
    return p[k] == '\t';
}
inline bool isBlank(const yaml_char_t *p, size_t k = 0)
{
    return p[k] == ' ' || p[k] == '\t';
}
// Besides CR and LF this accepts NEL (C2 85) and the line and paragraph separators (E2 80 A8 and
// E2 80 A9). Later bytes are read only when the earlier ones match, so a test at the closing NUL
// does not look past it.
inline bool isBreak(const yaml_char_t *p, size_t k = 0)
{
    return p[k] == '\r' || p[k] == '\n' || (p[k] == 0xC2 && p[k + 1] == 0x85) ||
           (p[k] == 0xE2 && p[k + 1] == 0x80 && (p[k + 2] == 0xA8 || p[k + 2] == 0xA9));
}
inline bool isCrlf(const yaml_char_t *p)
{
    return p[0] == '\r' && p[1] == '\n';
}
// The reader ends the input with a NUL, so end of stream counts as the end of a line here.
inline bool isBreakZ(const yaml_char_t *p, size_t k = 0)
{
    return isBreak(p, k) || isZ(p, k);
}
inline bool isBlankZ(const yaml_char_t *p, size_t k = 0)
{
    return isBlank(p, k) || isBreakZ(p, k);
}
// Takes the lead byte of a character. The reader has already checked the encoding, so whatever is
// not a lead of one, two or three bytes must start a four-byte character.
inline uint32_t widthOf(yaml_char_t c)
{
    return (c & 0x80) == 0x00 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
}

// Character offset k ahead of the pointer, for look-ahead over one-byte
// characters only; callers check ASCII indicators, so this is the byte.
inline yaml_char_t at(const yaml_parser_t *parser, size_t k = 0)
{
    return parser->buffer.pointer[k];
}

// Keeps the two facts captureComment needs about the current line: whether something other than
// blanks was passed, and how many blanks directly precede the current position.
inline void trackCharacter(yaml_parser_t *parser, yaml_char_t c)
{
    if (c == ' ' || c == '\t') {
        parser->blanks_before++;
    } else {
        parser->blanks_before = 0;
        parser->line_has_content = 1;
    }
}

// Moves over one character that is not a line break. Index, column and unread go by characters
// while the pointer goes by bytes: passing C3 A9 adds 1 to the column and 2 to the pointer.
inline void skip(yaml_parser_t *parser)
{
    trackCharacter(parser, parser->buffer.pointer[0]);
    parser->mark.index++;
    parser->mark.column++;
    parser->unread--;
    parser->buffer.pointer += widthOf(parser->buffer.pointer[0]);
}

inline void endLine(yaml_parser_t *parser)
{
    parser->mark.column = 0;
    parser->mark.line++;
    parser->line_has_content = 0;
    parser->blanks_before = 0;
}

// Moves over one line break and does nothing elsewhere. Two characters should be cached first, or
// a CR at the end of the loaded text could not be seen as half of a CR LF pair.
inline void skipLine(yaml_parser_t *parser)
{
    // This pair has to be tested first: isBreak also accepts the lone CR, and the LF would then
    // count as a second line.
    if (isCrlf(parser->buffer.pointer)) {
        parser->mark.index += 2;
        parser->unread -= 2;
        parser->buffer.pointer += 2;
        endLine(parser);
    } else if (isBreak(parser->buffer.pointer)) {
        parser->mark.index++;
        parser->unread--;
        parser->buffer.pointer += widthOf(parser->buffer.pointer[0]);
        endLine(parser);
    }
}

// Grows the string until the wanted bytes fit with at least one byte to spare, since the loop goes
// on while pointer + bytes reaches end. On failure the memory error is already set.
inline int ensureRoom(yaml_parser_t *parser, yaml_string_t *string, size_t bytes)
{
    while (string->pointer + bytes >= string->end) {
        if (!yaml_string_extend(&string->start, &string->pointer, &string->end))
            return yaml_parser_set_memory_error(parser);
    }
    return 1;
}

// Adds a byte without consuming input, for text that differs from its source, such as the space
// that replaces a folded line break.
inline int append(yaml_parser_t *parser, yaml_string_t *string, yaml_char_t c)
{
    if (!ensureRoom(parser, string, 1))
        return 0;
    *(string->pointer++) = c;
    return 1;
}

// Copies one whole character, up to four bytes, and consumes it. The position changes as in skip,
// so it must not be used for line breaks, which need readLine to advance the line.
inline int read(yaml_parser_t *parser, yaml_string_t *string)
{
    uint32_t width = widthOf(parser->buffer.pointer[0]);
    if (!ensureRoom(parser, string, width))
        return 0;
    // Has to come before the copy, which moves the pointer past the character.
    trackCharacter(parser, parser->buffer.pointer[0]);
    for (uint32_t k = 0; k < width; k++)
        *(string->pointer++) = *(parser->buffer.pointer++);
    parser->mark.index++;
    parser->mark.column++;
    parser->unread--;
    return 1;
}

// Copies a line break into string: a line feed for carriage return, line
// feed, both, and NEL; line and paragraph separators as they are.
inline int readLine(yaml_parser_t *parser, yaml_string_t *string)
{
    // Three bytes cover the longest break that is copied unchanged.
    if (!ensureRoom(parser, string, 3))
        return 0;
    const yaml_char_t *p = parser->buffer.pointer;
    if (isCrlf(p)) {
        *(string->pointer++) = '\n';
        parser->buffer.pointer += 2;
        parser->mark.index += 2;
        parser->unread -= 2;
    } else if (p[0] == '\r' || p[0] == '\n') {
        *(string->pointer++) = '\n';
        parser->buffer.pointer += 1;
        parser->mark.index++;
        parser->unread--;
    } else if (p[0] == 0xC2 && p[1] == 0x85) {
        *(string->pointer++) = '\n';
        parser->buffer.pointer += 2;
        parser->mark.index++;
        parser->unread--;
    } else if (p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
        for (int k = 0; k < 3; k++)
            *(string->pointer++) = *(parser->buffer.pointer++);
        parser->mark.index++;
        parser->unread--;
    } else {
        // Not at a break: nothing is copied and it still succeeds. A block scalar whose last line
        // ends with the stream relies on this.
        return 1;
    }
    endLine(parser);
    return 1;
}

// Appends b to a. Callers that go on using b clear it themselves afterwards.
inline int join(yaml_parser_t *parser, yaml_string_t *a, yaml_string_t *b)
{
    if (!yaml_string_join(&a->start, &a->pointer, &a->end, &b->start, &b->pointer, &b->end))
        return yaml_parser_set_memory_error(parser);
    return 1;
}

// Asks for length characters, not bytes, from the current position. Near the end of input it may
// succeed with fewer, so look-ahead must stop at the NUL. A refill may shift the buffer's content,
// so a pointer into it has to be taken again after this call.
inline bool cacheOk(yaml_parser_t *parser, uint32_t length)
{
    return parser->unread >= length || yaml_parser_update_buffer(parser, length);
}

// Records where the construct began (contextMark) and where scanning stopped (the current mark).
// Returns 0 so that callers can return the call itself.
int setScannerError(yaml_parser_t *parser, const char *context, yaml_mark_t contextMark,
                    const char *problem)
{
    parser->error = YAML_SCANNER_ERROR;
    parser->context = context;
    parser->context_mark = contextMark;
    parser->problem = problem;
    parser->problem_mark = parser->mark;
    return 0;
}

// Working texts of one token. They are the parser's kept buffers (zeroed
// up to where they were written, as a new text is), or new ones while those
// are taken; handed back or freed on every path out.
class Strings {
public:
    // A buffer grown beyond this is freed instead of kept, so that one long
    // scalar does not hold its size for the rest of the parse.
    static const size_t KEPT_LIMIT = 64 * 1024;

    // Takes count texts, at most four as m_strings has that many slots. Check ok() before using
    // them; on failure the parser's memory error is already set.
    explicit Strings(yaml_parser_t *parser, size_t count)
        : m_parser(parser), m_nCount(count), m_bKept(!parser->scratch_in_use)
    {
        if (m_bKept)
            parser->scratch_in_use = 1;
        for (size_t k = 0; k < m_nCount; k++) {
            m_strings[k] = yaml_string_t{nullptr, nullptr, nullptr};
            if (m_bKept && parser->scratch[k].start) {
                yaml_buffer_t &kept = parser->scratch[k];
                m_strings[k] = yaml_string_t{kept.start, kept.end, kept.start};
                // The parser's slot is emptied while the buffer is on loan, so the buffer has a
                // single owner until the destructor gives it back.
                kept = yaml_buffer_t{nullptr, nullptr, nullptr, nullptr};
            } else if (!yaml_string_init(&m_strings[k])) {
                // The loop goes on after a failure, so each of the count slots has been set up by
                // the time the destructor walks over them.
                m_bOk = false;
            }
        }
        if (!m_bOk)
            yaml_parser_set_memory_error(parser);
    }
    ~Strings()
    {
        for (size_t k = 0; k < m_nCount; k++) {
            yaml_string_t &s = m_strings[k];
            // Three cases are freed rather than kept: texts that did not come under the parser's
            // scratch flag, slots without a buffer, and buffers above the limit. A buffer of 70000
            // bytes goes, one of exactly 65536 stays.
            if (!m_bKept || !s.start ||
                static_cast<size_t>(s.end - s.start) > KEPT_LIMIT) {
                yaml_string_free(&s);
                continue;
            }
            // Bytes past the pointer were never written since the last
            // clear, so zeroing up to it leaves the buffer as new.
            std::memset(s.start, 0, static_cast<size_t>(s.pointer - s.start));
            m_parser->scratch[k] = yaml_buffer_t{s.start, s.end, s.start, s.start};
        }
        // Only the holder that set the flag clears it; one that found it set leaves it alone.
        if (m_bKept)
            m_parser->scratch_in_use = 0;
    }
    Strings(const Strings &) = delete;
    Strings &operator=(const Strings &) = delete;
    bool ok() const { return m_bOk; }
    yaml_string_t *operator[](size_t k) { return &m_strings[k]; }
    // Hands a NUL-terminated copy of the text of string k over to the
    // caller, exactly as long as the text.
    yaml_char_t *release(yaml_parser_t *parser, size_t k, uint32_t *length = nullptr)
    {
        yaml_string_t *s = &m_strings[k];
        const size_t size = static_cast<size_t>(s->pointer - s->start);
        // One byte more than the text, for the closing NUL, so even an empty text gets a block of
        // its own.
        yaml_char_t *text = static_cast<yaml_char_t *>(yaml_malloc(size + 1));
        if (!text) {
            yaml_parser_set_memory_error(parser);
            return nullptr;
        }
        if (size)
            std::memcpy(text, s->start, size);
        text[size] = '\0';
        // The length leaves out the closing NUL. It is needed because a double-quoted scalar may
        // hold a NUL itself: "a\0b" has length 3, where strlen would give 1.
        if (length)
            *length = static_cast<uint32_t>(size);
        return text;
    }

private:
    yaml_parser_t *m_parser;
    yaml_string_t m_strings[4];
    size_t m_nCount;
    bool m_bKept;
    bool m_bOk = true;
};

// Takes over the token and the texts it owns. If the queue cannot grow, the token is deleted here,
// so callers must not free its texts after a failure.
int enqueueToken(yaml_parser_t *parser, const yaml_token_t &token)
{
    if (!yaml_queue_enqueue(&parser->tokens, token)) {
        yaml_token_t copy = token;
        yaml_token_delete(&copy);
        return yaml_parser_set_memory_error(parser);
    }
    return 1;
}

// The whole token is zeroed first, so that data fields a caller leaves unset read as zero or null.
yaml_token_t makeToken(yaml_token_type_t type, yaml_mark_t start, yaml_mark_t end)
{
    yaml_token_t token;
    std::memset(static_cast<void *>(&token), 0, sizeof(token));
    token.type = type;
    token.start_mark = start;
    token.end_mark = end;
    return token;
}

// Drops key candidates that can no longer be followed by their ':', because scanning has moved to
// a later line or too far along the same one. A required candidate that expires is an error. Slots
// below simple_keys_floor hold no possible key, so the walk starts there; the floor rises past
// dead slots but stays at or below the top slot.
int staleSimpleKeys(yaml_parser_t *parser)
{
    for (yaml_simple_key_t *key = parser->simple_keys.start + parser->simple_keys_floor;
         key < parser->simple_keys.top; key++) {
        if (key->possible && (key->mark.line < parser->mark.line ||
                              key->mark.index + YAML_MAX_SIMPLE_KEY_LENGTH < parser->mark.index)) {
            if (key->required)
                return setScannerError(parser, CTX_SIMPLE_KEY, key->mark,
                                       "could not find expected ':'");
            key->possible = 0;
        }
    }
    // Keys are saved in the top slot only, so a slot below the top that
    // holds no possible key stays so until it is the top again.
    while (parser->simple_keys.start + parser->simple_keys_floor + 1 < parser->simple_keys.top &&
           !parser->simple_keys.start[parser->simple_keys_floor].possible)
        parser->simple_keys_floor++;
    return 1;
}

// Gives up the candidate of the current flow level. The stack must not be empty, which holds once
// fetchStreamStart has pushed the first slot.
int removeSimpleKey(yaml_parser_t *parser)
{
    yaml_simple_key_t *key = parser->simple_keys.top - 1;
    if (key->possible && key->required)
        return setScannerError(parser, CTX_SIMPLE_KEY, key->mark, "could not find expected ':'");
    key->possible = 0;
    return 1;
}

// Notes that the token about to be scanned may turn out to be a key. Call it before that token is
// queued and before its first character is consumed, because both the token number and the mark
// are taken from the current state.
int saveSimpleKey(yaml_parser_t *parser)
{
    // In block context, text standing exactly at the column of the open collection has to be a
    // key, so losing this candidate later is an error.
    int required = (!parser->flow_level &&
                    parser->indent == static_cast<int32_t>(parser->mark.column));
    // A key that is required but not allowed (text right after a quoted
    // scalar that spanned lines back to the block's column) is not saved;
    // the parser then reports the missing key as an error.
    if (parser->simple_key_allowed) {
        yaml_simple_key_t key;
        key.possible = 1;
        key.required = required;
        // Token numbers count from the start of the stream, so they stay valid while the queue's
        // head moves. With 5 tokens handed out and 2 queued, the next token is number 7.
        key.token_number =
            parser->tokens_parsed + static_cast<uint32_t>(parser->tokens.tail - parser->tokens.head);
        key.mark = parser->mark;
        // The previous candidate goes through the normal removal, so a required one is reported
        // instead of being silently overwritten.
        if (!removeSimpleKey(parser))
            return 0;
        *(parser->simple_keys.top - 1) = key;
    }
    return 1;
}

// Each flow collection gets a key slot of its own, so that candidates inside it leave the one
// outside untouched. The stack therefore has one slot more than flow_level.
int increaseFlowLevel(yaml_parser_t *parser)
{
    yaml_simple_key_t empty;
    std::memset(static_cast<void *>(&empty), 0, sizeof(empty));
    if (!yaml_stack_push(&parser->simple_keys, empty))
        return yaml_parser_set_memory_error(parser);
    parser->flow_level++;
    return 1;
}

void decreaseFlowLevel(yaml_parser_t *parser)
{
    // A closing bracket with no open flow collection leaves the stack as it is, which keeps the
    // bottom slot in place.
    if (parser->flow_level) {
        parser->flow_level--;
        yaml_stack_pop(&parser->simple_keys);
        // The floor must not point past the remaining slots. With floor 2 and two slots left after
        // the pop, it drops to 1.
        uint32_t slots = static_cast<uint32_t>(parser->simple_keys.top - parser->simple_keys.start);
        if (slots && parser->simple_keys_floor >= slots)
            parser->simple_keys_floor = slots - 1;
    }
    // A closed flow collection never becomes a simple key, so the scanner
    // need not read on past its closing bracket looking for a ':'.
    if (!yaml_stack_empty(&parser->simple_keys))
        (parser->simple_keys.top - 1)->possible = 0;
}

// Opens a block collection when column lies deeper than the current indent, and does nothing in
// flow context. A number of -1 appends the start token; otherwise the token is inserted in front
// of the queued token with that stream-wide number.
int rollIndent(yaml_parser_t *parser, int32_t column, int64_t number, yaml_token_type_t type,
               yaml_mark_t mark)
{
    if (parser->flow_level)
        return 1;
    if (parser->indent < column) {
        // The outer indent is saved so that unrollIndent can return to it.
        if (!yaml_stack_push(&parser->indents, parser->indent))
            return yaml_parser_set_memory_error(parser);
        parser->indent = column;
        yaml_token_t token = makeToken(type, mark, mark);
        if (number == -1) {
            if (!enqueueToken(parser, token))
                return 0;
        } else {
            // Turns the stream-wide number into a position in the queue: token 7 with 5 already
            // handed out goes in at position 2.
            if (!yaml_queue_insert(&parser->tokens,
                                   static_cast<size_t>(number - parser->tokens_parsed), token))
                return yaml_parser_set_memory_error(parser);
        }
    }
    return 1;
}

// Closes the block collections deeper than column, with one BLOCK-END token for each. From indent
// 4 inside indent 2, column 2 closes one level and leaves the collection at 2 open. Column -1
// closes them down to the stream level, and flow context ignores indentation.
int unrollIndent(yaml_parser_t *parser, int32_t column)
{
    if (parser->flow_level)
        return 1;
    while (parser->indent > column) {
        if (!enqueueToken(parser, makeToken(YAML_BLOCK_END_TOKEN, parser->mark, parser->mark)))
            return 0;
        parser->indent = yaml_stack_pop(&parser->indents);
    }
    return 1;
}

// yaml_string_extend is given start, pointer and end but not last, so last is carried over as an
// offset from start in case the buffer moves.
int growComment(yaml_parser_t *parser, yaml_comment_t *comment)
{
    size_t last = static_cast<size_t>(comment->last - comment->start);
    if (!yaml_string_extend(&comment->start, &comment->pointer, &comment->end))
        return yaml_parser_set_memory_error(parser);
    comment->last = comment->start + last;
    return 1;
}

// A comment goes to the end-of-line buffer when something other than blanks
// was scanned before it on its line, else to the new-line buffer; it keeps
// the blanks that preceded it.
int captureComment(yaml_parser_t *parser)
{
    // The buffer is chosen once at the start, because skipping the '#' below sets line_has_content
    // and would change the answer.
    yaml_comment_t *comment =
        parser->line_has_content ? &parser->end_of_line_comment : &parser->new_line_comment;
    // The mark keeps the line and column of the comment, but its index is replaced with the byte
    // offset at which this comment starts in its buffer. The offset is taken before the blank
    // lines and blanks are written, so it covers them too.
    yaml_mark_t where = parser->mark;
    where.index = static_cast<uint32_t>(comment->pointer - comment->start);
    if (!yaml_stack_push(parser->line_has_content ? &parser->end_of_line_comment_marks
                                                  : &parser->new_line_comment_marks,
                         where))
        return yaml_parser_set_memory_error(parser);
    const uint32_t blankLines = parser->line_has_content ? 0 : parser->blank_lines;
    // Cleared once taken, so that the same blank lines are not written again before the next
    // comment.
    parser->blank_lines = 0;
    for (uint32_t k = 0; k < blankLines; k++) {
        // Keeps room for this byte and for the NUL that closes the text.
        if (comment->pointer + 2 >= comment->end && !growComment(parser, comment))
            return 0;
        *(comment->pointer++) = '\n';
    }
    // Tabs are counted in blanks_before as well, and each comes out as a single space.
    for (uint32_t k = 0; k < parser->blanks_before; k++) {
        if (comment->pointer + 2 >= comment->end && !growComment(parser, comment))
            return 0;
        *(comment->pointer++) = ' ';
    }
    while (true) {
        if (!cacheOk(parser, 1))
            return 0;
        if (isBreakZ(parser->buffer.pointer))
            break;
        // A character may take four bytes, and the closing NUL needs one more.
        if (comment->pointer + 5 >= comment->end && !growComment(parser, comment))
            return 0;
        uint32_t width = widthOf(parser->buffer.pointer[0]);
        for (uint32_t k = 0; k < width; k++)
            comment->pointer[k] = parser->buffer.pointer[k];
        comment->pointer += width;
        // Comes after the copy because it moves the buffer pointer that the copy reads from.
        skip(parser);
    }
    if (comment->pointer + 2 >= comment->end && !growComment(parser, comment))
        return 0;
    *(comment->pointer++) = '\n';
    *comment->pointer = '\0';
    // The pointer stays on the NUL, so the next comment overwrites it and the texts run on, each
    // ended by a line feed. The line break in the input is left for the caller to consume.
    comment->last = comment->pointer;
    return 1;
}

// Moves to the first character of the next token, collecting comments and counting blank lines on
// the way. Reaching the end of the stream also counts as success, and fetchNextToken then sees the
// NUL.
int scanToNextToken(yaml_parser_t *parser)
{
    while (true) {
        if (!cacheOk(parser, 1))
            return 0;
        if (parser->mark.column == 0 && isBom(parser->buffer.pointer)) {
            skip(parser);
            // A byte order mark is not content: without this reset, a comment right after it would
            // be taken for an end-of-line comment.
            parser->line_has_content = 0;
            parser->blanks_before = 0;
        }
        if (!cacheOk(parser, 1))
            return 0;
        // A tab separates tokens only in flow context or where no simple key may start. Elsewhere
        // it could stand for indentation, so it is left in place and fetchNextToken refuses it as
        // the start of a token.
        while (at(parser) == ' ' ||
               ((parser->flow_level || !parser->simple_key_allowed) && at(parser) == '\t')) {
            skip(parser);
            if (!cacheOk(parser, 1))
                return 0;
        }
        if (at(parser) == '#' && !captureComment(parser))
            return 0;
        if (isBreak(parser->buffer.pointer)) {
            if (!cacheOk(parser, 2))
                return 0;
            // Lines holding only blanks count. A comment line does not, because skipping its '#'
            // has set line_has_content.
            if (!parser->line_has_content)
                parser->blank_lines++;
            skipLine(parser);
            // A new line in block context may begin a key. In flow context only the brackets,
            // commas and other indicators decide that.
            if (!parser->flow_level)
                parser->simple_key_allowed = 1;
        } else {
            break;
        }
    }
    // Blank lines that lead up to a token rather than a comment are forgotten.
    parser->blank_lines = 0;
    return 1;
}

// Prepares the state the other fetch functions depend on: an indent of -1, so that even column 0
// is deeper and can open a collection, and the bottom key slot. It consumes no characters.
int fetchStreamStart(yaml_parser_t *parser)
{
    yaml_simple_key_t empty;
    std::memset(static_cast<void *>(&empty), 0, sizeof(empty));
    parser->indent = -1;
    if (!yaml_stack_push(&parser->simple_keys, empty))
        return yaml_parser_set_memory_error(parser);
    parser->simple_key_allowed = 1;
    parser->stream_start_produced = 1;
    yaml_token_t token = makeToken(YAML_STREAM_START_TOKEN, parser->mark, parser->mark);
    token.data.stream_start.encoding = parser->encoding;
    return enqueueToken(parser, token);
}

// Closes the open blocks and queues STREAM-END. The NUL is not consumed.
int fetchStreamEnd(yaml_parser_t *parser)
{
    // When the last line has no break, the end mark is moved to the start of the following line as
    // if it had one.
    if (parser->mark.column != 0) {
        parser->mark.column = 0;
        parser->mark.line++;
    }
    if (!unrollIndent(parser, -1) || !removeSimpleKey(parser))
        return 0;
    parser->simple_key_allowed = 0;
    return enqueueToken(parser, makeToken(YAML_STREAM_END_TOKEN, parser->mark, parser->mark));
}

// Reads the name after '%' and hands a copy to the caller, who must free it. The name is set only
// after the checks have passed.
int scanDirectiveName(yaml_parser_t *parser, yaml_mark_t startMark, yaml_char_t **name)
{
    Strings strings(parser, 1);
    if (!strings.ok() || !cacheOk(parser, 1))
        return 0;
    while (isAlpha(parser->buffer.pointer)) {
        if (!read(parser, strings[0]) || !cacheOk(parser, 1))
            return 0;
    }
    if (strings[0]->start == strings[0]->pointer)
        return setScannerError(parser, CTX_DIRECTIVE, startMark,
                               "could not find expected directive name");
    // The name must end at a blank, a line break or the end of the stream, so "%YAML:" is refused.
    if (!isBlankZ(parser->buffer.pointer))
        return setScannerError(parser, CTX_DIRECTIVE, startMark,
                               "found unexpected non-alphabetical character");
    *name = strings.release(parser, 0);
    return *name != nullptr;
}

int scanVersionNumber(yaml_parser_t *parser, yaml_mark_t startMark, int32_t *number)
{
    int32_t value = 0;
    size_t length = 0;
    if (!cacheOk(parser, 1))
        return 0;
    while (isDigit(parser->buffer.pointer)) {
        // Nine digits at most, so the largest value is 999999999 and fits in int32_t. The tenth
        // digit is refused before it is multiplied in, and leading zeros count as digits.
        if (++length > 9)
            return setScannerError(parser, CTX_YAML_DIRECTIVE, startMark,
                                   "found extremely long version number");
        value = value * 10 + (at(parser) - '0');
        skip(parser);
        if (!cacheOk(parser, 1))
            return 0;
    }
    if (!length)
        return setScannerError(parser, CTX_YAML_DIRECTIVE, startMark,
                               "did not find expected version number");
    *number = value;
    return 1;
}

// Reads the two numbers of a version, so "1.2" gives major 1 and minor 2. What follows the second
// number is checked by fetchDirective.
int scanVersionDirectiveValue(yaml_parser_t *parser, yaml_mark_t startMark, int32_t *major,
                              int32_t *minor)
{
    if (!cacheOk(parser, 1))
        return 0;
    while (isBlank(parser->buffer.pointer)) {
        skip(parser);
        if (!cacheOk(parser, 1))
            return 0;
    }
    if (!scanVersionNumber(parser, startMark, major))
        return 0;
    if (at(parser) != '.')
        return setScannerError(parser, CTX_YAML_DIRECTIVE, startMark,
                               "did not find expected digit or '.' character");
    skip(parser);
    return scanVersionNumber(parser, startMark, minor);
}

// Declared ahead because %TAG directives use the same scanners as tags. The directive flag selects
// the error texts and, for handles, a stricter rule on the closing '!'.
int scanTagHandle(yaml_parser_t *parser, bool directive, yaml_mark_t startMark,
                  yaml_char_t **handle);
int scanTagUri(yaml_parser_t *parser, bool directive, const yaml_char_t *head,
               yaml_mark_t startMark, yaml_char_t **uri);

// Reads a handle and a prefix separated by blanks. On success the caller owns both texts; on
// failure the outputs are not touched.
int scanTagDirectiveValue(yaml_parser_t *parser, yaml_mark_t startMark, yaml_char_t **handle,
                          yaml_char_t **prefix)
{
    // Held locally until both parts and the character after them are accepted.
    yaml_char_t *handleValue = nullptr;
    yaml_char_t *prefixValue = nullptr;
    if (!cacheOk(parser, 1))
        return 0;
    while (isBlank(parser->buffer.pointer)) {
        skip(parser);
        if (!cacheOk(parser, 1))
            return 0;
    }
    if (!scanTagHandle(parser, true, startMark, &handleValue))
        return 0;
    if (!cacheOk(parser, 1))
        goto error;
    if (!isBlank(parser->buffer.pointer)) {
        setScannerError(parser, CTX_TAG_DIRECTIVE, startMark, "did not find expected whitespace");
        goto error;
    }
    while (isBlank(parser->buffer.pointer)) {
        skip(parser);
        if (!cacheOk(parser, 1))
            goto error;
    }
    if (!scanTagUri(parser, true, nullptr, startMark, &prefixValue))
        goto error;
    if (!cacheOk(parser, 1))
        goto error;
    if (!isBlankZ(parser->buffer.pointer)) {
        setScannerError(parser, CTX_TAG_DIRECTIVE, startMark,
                        "did not find expected whitespace or line break");
        goto error;
    }
    *handle = handleValue;
    *prefix = prefixValue;
    return 1;
// Reached from failures after the handle was scanned, when this function still owns the texts. The
// error itself has been set by then.
error:
    yaml_free(handleValue);
    yaml_free(prefixValue);
    return 0;
}

// Scans one directive line including its line break. A directive stands outside the document
// content, so open blocks are closed first, and a required key still waiting for its ':' is an
// error.
int fetchDirective(yaml_parser_t *parser)
{
    if (!unrollIndent(parser, -1) || !removeSimpleKey(parser))
        return 0;
    parser->simple_key_allowed = 0;

    yaml_mark_t startMark = parser->mark;
    skip(parser);
    yaml_char_t *name = nullptr;
    if (!scanDirectiveName(parser, startMark, &name))
        return 0;
    yaml_token_t token;
    bool isYaml = std::strcmp(reinterpret_cast<char *>(name), "YAML") == 0;
    bool isTag = std::strcmp(reinterpret_cast<char *>(name), "TAG") == 0;
    // Both comparisons are done by now, so the name can go before the paths that may fail.
    yaml_free(name);
    if (isYaml) {
        int32_t major = 0;
        int32_t minor = 0;
        if (!scanVersionDirectiveValue(parser, startMark, &major, &minor))
            return 0;
        token = makeToken(YAML_VERSION_DIRECTIVE_TOKEN, startMark, parser->mark);
        token.data.version_directive.major = major;
        token.data.version_directive.minor = minor;
    } else if (isTag) {
        yaml_char_t *handle = nullptr;
        yaml_char_t *prefix = nullptr;
        if (!scanTagDirectiveValue(parser, startMark, &handle, &prefix))
            return 0;
        token = makeToken(YAML_TAG_DIRECTIVE_TOKEN, startMark, parser->mark);
        token.data.tag_directive.handle = handle;
        token.data.tag_directive.prefix = prefix;
    } else {
        return setScannerError(parser, CTX_DIRECTIVE, startMark, "found uknown directive name");
    }

    // The rest of the line: blanks and a comment, which is kept like any
    // other end-of-line comment.
    bool ok = cacheOk(parser, 1);
    // From here the token may own a handle and a prefix. Failures are therefore gathered in ok and
    // do not return at once, so that the token is deleted in one place.
    while (ok && isBlank(parser->buffer.pointer)) {
        skip(parser);
        ok = cacheOk(parser, 1);
    }
    if (ok && at(parser) == '#')
        ok = captureComment(parser) != 0;
    if (ok && !isBreakZ(parser->buffer.pointer)) {
        setScannerError(parser, CTX_DIRECTIVE, startMark,
                        "did not find expected comment or line break");
        ok = false;
    }
    if (ok && isBreak(parser->buffer.pointer)) {
        // Two characters are loaded so that CR LF is consumed as one break.
        ok = cacheOk(parser, 2);
        if (ok)
            skipLine(parser);
    }
    if (!ok) {
        yaml_token_delete(&token);
        return 0;
    }
    return enqueueToken(parser, token);
}

// Handles "---" and "...". fetchNextToken has already matched the three characters, so they are
// passed over without a check. A key may not follow on the same line; the next line break allows
// one again.
int fetchDocumentIndicator(yaml_parser_t *parser, yaml_token_type_t type)
{
    if (!unrollIndent(parser, -1) || !removeSimpleKey(parser))
        return 0;
    parser->simple_key_allowed = 0;
    yaml_mark_t startMark = parser->mark;
    skip(parser);
    skip(parser);
    skip(parser);
    return enqueueToken(parser, makeToken(type, startMark, parser->mark));
}

// The opening bracket is saved as a key candidate in the outer level's slot before the new level
// pushes its own. The other order would put the candidate into the slot meant for the first entry.
int fetchFlowCollectionStart(yaml_parser_t *parser, yaml_token_type_t type)
{
    if (!saveSimpleKey(parser) || !increaseFlowLevel(parser))
        return 0;
    // The first entry of the collection may be a key, as a has to be in {a: b}.
    parser->simple_key_allowed = 1;
    yaml_mark_t startMark = parser->mark;
    skip(parser);
    return enqueueToken(parser, makeToken(type, startMark, parser->mark));
}

// The candidate inside the collection is given up first, while its slot is still on top; then the
// level is closed.
int fetchFlowCollectionEnd(yaml_parser_t *parser, yaml_token_type_t type)
{
    if (!removeSimpleKey(parser))
        return 0;
    decreaseFlowLevel(parser);
    parser->simple_key_allowed = 0;
    yaml_mark_t startMark = parser->mark;
    skip(parser);
    return enqueueToken(parser, makeToken(type, startMark, parser->mark));
}

// A comma ends the entry before it, so that entry's candidate is dropped and the next entry may
// start with a key.
int fetchFlowEntry(yaml_parser_t *parser)
{
    if (!removeSimpleKey(parser))
        return 0;
    parser->simple_key_allowed = 1;
    yaml_mark_t startMark = parser->mark;
    skip(parser);
    return enqueueToken(parser, makeToken(YAML_FLOW_ENTRY_TOKEN, startMark, parser->mark));
}

// In block context the dash may open a sequence; in flow context the token is queued without that
// check and the consumer of the tokens has to judge it.
int fetchBlockEntry(yaml_parser_t *parser)
{
    if (!parser->flow_level) {
        // Refuses a dash where no new entry can start, as in "a: - b", where the value's ':' has
        // switched keys off.
        if (!parser->simple_key_allowed)
            return setScannerError(parser, nullptr, parser->mark,
                                   "block sequence entries are not allowed in this context");
        // Only a dash deeper than the current indent opens a sequence. One at the same column adds
        // an entry token alone, both for the next entry of a sequence and for a dash placed
        // directly under a parent mapping's key.
        if (!rollIndent(parser, static_cast<int32_t>(parser->mark.column), -1,
                        YAML_BLOCK_SEQUENCE_START_TOKEN, parser->mark))
            return 0;
    }
    if (!removeSimpleKey(parser))
        return 0;
    // The entry itself may begin with a key, as in "- a: b".
    parser->simple_key_allowed = 1;
    yaml_mark_t startMark = parser->mark;
    skip(parser);
    return enqueueToken(parser, makeToken(YAML_BLOCK_ENTRY_TOKEN, startMark, parser->mark));
}

// Handles the explicit '?' form. The key is announced by its own character, so the tokens go to
// the end of the queue with no need to insert them earlier.
int fetchKey(yaml_parser_t *parser)
{
    if (!parser->flow_level) {
        if (!parser->simple_key_allowed)
            return setScannerError(parser, nullptr, parser->mark,
                                   "mapping keys are not allowed in this context");
        if (!rollIndent(parser, static_cast<int32_t>(parser->mark.column), -1,
                        YAML_BLOCK_MAPPING_START_TOKEN, parser->mark))
            return 0;
    }
    if (!removeSimpleKey(parser))
        return 0;
    // After '?' a block key may hold a mapping of its own, so a simple key is allowed there but
    // not in flow context.
    parser->simple_key_allowed = !parser->flow_level;
    yaml_mark_t startMark = parser->mark;
    skip(parser);
    return enqueueToken(parser, makeToken(YAML_KEY_TOKEN, startMark, parser->mark));
}

// Handles ':' in two cases: the top slot holds a candidate, which now proves to be a key, or there
// is none and the value follows an explicit or empty key.
int fetchValue(yaml_parser_t *parser)
{
    yaml_simple_key_t *key = parser->simple_keys.top - 1;
    if (key->possible) {
        yaml_token_t token = makeToken(YAML_KEY_TOKEN, key->mark, key->mark);
        // Both insertions use the same position, so the later one ends up in front. For "a: b" the
        // queue goes from SCALAR to KEY SCALAR and then to BLOCK-MAPPING-START KEY SCALAR, before
        // VALUE is appended.
        if (!yaml_queue_insert(&parser->tokens,
                               static_cast<size_t>(key->token_number - parser->tokens_parsed),
                               token))
            return yaml_parser_set_memory_error(parser);
        if (!rollIndent(parser, static_cast<int32_t>(key->mark.column), key->token_number,
                        YAML_BLOCK_MAPPING_START_TOKEN, key->mark))
            return 0;
        key->possible = 0;
        // The value on the same line cannot be a simple key in turn. In "a: b: c" the second ':'
        // finds neither a candidate nor permission and is refused.
        parser->simple_key_allowed = 0;
    } else {
        // No candidate: in block context the ':' must stand where a key could start, and it may
        // open a mapping at its own column.
        if (!parser->flow_level) {
            if (!parser->simple_key_allowed)
                return setScannerError(parser, nullptr, parser->mark,
                                       "mapping values are not allowed in this context");
            if (!rollIndent(parser, static_cast<int32_t>(parser->mark.column), -1,
                            YAML_BLOCK_MAPPING_START_TOKEN, parser->mark))
                return 0;
        }
        parser->simple_key_allowed = !parser->flow_level;
    }
    yaml_mark_t startMark = parser->mark;
    skip(parser);
    return enqueueToken(parser, makeToken(YAML_VALUE_TOKEN, startMark, parser->mark));
}

// Scans "&name" and "*name", which differ only in the token type and the error context. The
// candidate is saved first because an anchor may begin a key: in "&x key: v" the KEY token goes in
// front of the anchor.
int fetchAnchor(yaml_parser_t *parser, yaml_token_type_t type)
{
    if (!saveSimpleKey(parser))
        return 0;
    parser->simple_key_allowed = 0;
    Strings strings(parser, 1);
    if (!strings.ok())
        return 0;
    yaml_mark_t startMark = parser->mark;
    skip(parser);
    if (!cacheOk(parser, 1))
        return 0;
    size_t length = 0;
    while (isAlpha(parser->buffer.pointer)) {
        if (!read(parser, strings[0]) || !cacheOk(parser, 1))
            return 0;
        length++;
    }
    yaml_char_t c = at(parser);
    // The name must not be empty and has to end at a blank, a break, the end of the stream or one
    // of the listed indicators. "*x," in a flow sequence therefore ends before the comma.
    if (!length || !(isBlankZ(parser->buffer.pointer) || c == '?' || c == ':' || c == ',' ||
                     c == ']' || c == '}' || c == '%' || c == '@' || c == '`'))
        return setScannerError(parser, type == YAML_ANCHOR_TOKEN ? CTX_ANCHOR : CTX_ALIAS,
                               startMark, "did not find expected alphabetic or numeric character");
    yaml_token_t token = makeToken(type, startMark, parser->mark);
    yaml_char_t *value = strings.release(parser, 0);
    // The memory error was set by release, so there is nothing to add here.
    if (!value)
        return 0;
    if (type == YAML_ANCHOR_TOKEN)
        token.data.anchor.value = value;
    else
        token.data.alias.value = value;
    return enqueueToken(parser, token);
}

// Reads "!", "!!" or "!name!". For a tag, "!name" without the closing mark is returned as well,
// and fetchTag then treats it as the start of the suffix. The caller owns the returned text.
int scanTagHandle(yaml_parser_t *parser, bool directive, yaml_mark_t startMark,
                  yaml_char_t **handle)
{
    Strings strings(parser, 1);
    if (!strings.ok() || !cacheOk(parser, 1))
        return 0;
    if (at(parser) != '!')
        return setScannerError(parser, directive ? CTX_SCAN_TAG_DIRECTIVE : CTX_TAG, startMark,
                               "did not find expected '!'");
    if (!read(parser, strings[0]) || !cacheOk(parser, 1))
        return 0;
    while (isAlpha(parser->buffer.pointer)) {
        if (!read(parser, strings[0]) || !cacheOk(parser, 1))
            return 0;
    }
    // The closing '!' is part of the handle, and its presence is how fetchTag tells a handle from
    // the start of a suffix.
    if (at(parser) == '!') {
        if (!read(parser, strings[0]))
            return 0;
    } else if (directive && !(strings[0]->pointer - strings[0]->start == 1)) {
        return setScannerError(parser, CTX_PARSE_TAG_DIRECTIVE, startMark,
                               "did not find expected '!'");
    }
    *handle = strings.release(parser, 0);
    return *handle != nullptr;
}

// Commas and square brackets are included, so a tag in a flow sequence takes a comma that directly
// follows it as its own text. '%' is accepted only as a start; scanTagUri hands it to
// scanUriEscapes.
bool isUriCharacter(yaml_char_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_' || c == '-' || c == ';' || c == '/' || c == '?' || c == ':' || c == '@' ||
           c == '&' || c == '=' || c == '+' || c == '$' || c == ',' || c == '.' || c == '!' ||
           c == '~' || c == '*' || c == '\'' || c == '(' || c == ')' || c == '[' || c == ']' ||
           c == '%';
}

// Decodes the %XX octets of exactly one UTF-8 character, with the first octet deciding how many
// follow. For %C3%A9 the width is 2 and the value goes from 3 to (3 << 6) + 0x29 = 0xE9, while the
// bytes C3 and A9 are appended as they are.
int scanUriEscapes(yaml_parser_t *parser, bool directive, yaml_mark_t startMark,
                   yaml_string_t *string)
{
    const char *context = directive ? CTX_PARSE_PERCENT_TAG_DIRECTIVE : CTX_PARSE_TAG;
    uint32_t width = 0;
    uint32_t value = 0;
    uint32_t total = 0;
    do {
        // An escape takes three characters, and the next turn of the loop needs three more.
        if (!cacheOk(parser, 3))
            return 0;
        if (!(at(parser) == '%' && isHex(parser->buffer.pointer, 1) &&
              isHex(parser->buffer.pointer, 2)))
            return setScannerError(parser, context, startMark, "did not find URI escaped octet");
        yaml_char_t octet =
            static_cast<yaml_char_t>((asHex(parser->buffer.pointer, 1) << 4) +
                                     asHex(parser->buffer.pointer, 2));
        if (!width) {
            width = (octet & 0x80) == 0x00   ? 1
                    : (octet & 0xE0) == 0xC0 ? 2
                    : (octet & 0xF0) == 0xE0 ? 3
                    : (octet & 0xF8) == 0xF0 ? 4
                                             : 0;
            if (!width)
                return setScannerError(parser, context, startMark,
                                       "found an incorrect leading UTF-8 octet");
            // width counts down in the loop, so the full length is kept apart for the overlong
            // checks at the end.
            total = width;
            value = octet & (width == 1 ? 0x7F : width == 2 ? 0x1F : width == 3 ? 0x0F : 0x07);
        } else {
            if ((octet & 0xC0) != 0x80)
                return setScannerError(parser, context, startMark,
                                       "found an incorrect trailing UTF-8 octet");
            value = (value << 6) + (octet & 0x3F);
        }
        // Bytes are added before the whole character has been checked. On an error the caller
        // drops the complete text, so no partial character gets out.
        if (!append(parser, string, octet))
            return 0;
        skip(parser);
        skip(parser);
        skip(parser);
    } while (--width);
    // The escaped bytes become text of the tag: refuse what could not be read
    // back (a NUL, overlong forms, surrogates, values beyond U+10FFFF).
    if (value == 0 || (total == 2 && value < 0x80) || (total == 3 && value < 0x800) ||
        (total == 4 && value < 0x10000) || (value >= 0xD800 && value <= 0xDFFF) ||
        value > 0x10FFFF)
        return setScannerError(parser, context, startMark,
                               "found an incorrect trailing UTF-8 octet");
    return 1;
}

// Reads a tag's URI text. A head is text that scanTagHandle took for a handle but which belongs to
// the suffix; it is copied without its leading '!'. Head "!foo" followed by "/bar" gives
// "foo/bar".
int scanTagUri(yaml_parser_t *parser, bool directive, const yaml_char_t *head,
               yaml_mark_t startMark, yaml_char_t **uri)
{
    Strings strings(parser, 1);
    if (!strings.ok())
        return 0;
    // Starts from the full length of the head, so a lone "!" counts as 1 and may have an empty
    // suffix. Without a head, at least one URI character is required.
    size_t length = head ? std::strlen(reinterpret_cast<const char *>(head)) : 0;
    if (length > 1) {
        if (!ensureRoom(parser, strings[0], length))
            return 0;
        // The text is still empty at this point, so the copy can go to its start.
        std::memcpy(strings[0]->start, head + 1, length - 1);
        strings[0]->pointer += length - 1;
    }
    if (!cacheOk(parser, 1))
        return 0;
    while (isUriCharacter(at(parser))) {
        if (at(parser) == '%') {
            if (!scanUriEscapes(parser, directive, startMark, strings[0]))
                return 0;
        } else if (!read(parser, strings[0])) {
            return 0;
        }
        // Counts characters, with an escaped character as one, but is only used to tell whether
        // something was found.
        length++;
        if (!cacheOk(parser, 1))
            return 0;
    }
    if (!length)
        return setScannerError(parser, directive ? CTX_PARSE_PERCENT_TAG_DIRECTIVE : CTX_PARSE_TAG,
                               startMark, "did not find expected tag URI");
    *uri = strings.release(parser, 0);
    return *uri != nullptr;
}

// Splits a tag into handle and suffix. "!<uri>" gives an empty handle and the URI, "!!str" gives
// "!!" and "str", "!foo" gives "!" and "foo", and a lone "!" gives an empty handle and "!". The
// token takes over both texts.
int fetchTag(yaml_parser_t *parser)
{
    if (!saveSimpleKey(parser))
        return 0;
    parser->simple_key_allowed = 0;
    yaml_char_t *handle = nullptr;
    yaml_char_t *suffix = nullptr;
    yaml_mark_t startMark = parser->mark;
    // Nothing is owned yet, so this failure may return directly. Two characters are needed to
    // recognise "!<".
    if (!cacheOk(parser, 2))
        return 0;
    if (at(parser, 1) == '<') {
        handle = static_cast<yaml_char_t *>(yaml_malloc(1));
        if (!handle)
            return yaml_parser_set_memory_error(parser);
        handle[0] = '\0';
        skip(parser);
        skip(parser);
        if (!scanTagUri(parser, false, nullptr, startMark, &suffix))
            goto error;
        if (!cacheOk(parser, 1))
            goto error;
        if (at(parser) != '>') {
            setScannerError(parser, CTX_TAG, startMark, "did not find the expected '>'");
            goto error;
        }
        skip(parser);
    } else {
        if (!scanTagHandle(parser, false, startMark, &handle))
            goto error;
        size_t handleLength = std::strlen(reinterpret_cast<char *>(handle));
        // A real handle is longer than one character and closed by '!'. Anything else is the
        // beginning of a suffix under the primary handle.
        if (handle[0] == '!' && handleLength > 1 && handle[handleLength - 1] == '!') {
            if (!scanTagUri(parser, false, nullptr, startMark, &suffix))
                goto error;
        } else {
            if (!scanTagUri(parser, false, handle, startMark, &suffix))
                goto error;
            // The scanned text has been copied into the suffix, so it is replaced by the handle
            // "!".
            yaml_free(handle);
            handle = static_cast<yaml_char_t *>(yaml_malloc(2));
            if (!handle) {
                yaml_parser_set_memory_error(parser);
                goto error;
            }
            handle[0] = '!';
            handle[1] = '\0';
            // A lone "!" is the non-specific tag: no handle, suffix "!".
            if (suffix[0] == '\0') {
                yaml_char_t *swap = handle;
                handle = suffix;
                suffix = swap;
            }
        }
    }
    if (!cacheOk(parser, 1))
        goto error;
    // A tag must be set off from what follows, so "!foo}" is refused even inside a flow mapping.
    if (!isBlankZ(parser->buffer.pointer)) {
        setScannerError(parser, CTX_TAG, startMark,
                        "did not find expected whitespace or line break");
        goto error;
    }
    {
        yaml_token_t token = makeToken(YAML_TAG_TOKEN, startMark, parser->mark);
        token.data.tag.handle = handle;
        token.data.tag.suffix = suffix;
        // enqueueToken owns both texts from here, even when it fails, so this path must not go to
        // the error label.
        return enqueueToken(parser, token);
    }
error:
    yaml_free(handle);
    yaml_free(suffix);
    return 0;
}

// Passes over indentation and empty lines up to the next line with content, collecting the breaks.
// An *indent of 0 means it is still unknown and is to be worked out from these lines. endMark
// stops after the last break consumed, so the indentation of the next line lies outside the
// scalar.
int scanBlockScalarBreaks(yaml_parser_t *parser, int32_t *indent, yaml_string_t *breaks,
                          yaml_mark_t startMark, yaml_mark_t *endMark)
{
    int32_t maxIndent = 0;
    *endMark = parser->mark;
    while (true) {
        if (!cacheOk(parser, 1))
            return 0;
        // With a known indent the spaces beyond it are left in place, since they belong to the
        // text. With an unknown one the whole run is consumed to measure it.
        while ((!*indent || static_cast<int32_t>(parser->mark.column) < *indent) &&
               isSpace(parser->buffer.pointer)) {
            skip(parser);
            if (!cacheOk(parser, 1))
                return 0;
        }
        if (static_cast<int32_t>(parser->mark.column) > maxIndent)
            maxIndent = static_cast<int32_t>(parser->mark.column);
        // A tab inside the indentation is refused, as its width in columns is not defined here.
        // After the indent it is ordinary text.
        if ((!*indent || static_cast<int32_t>(parser->mark.column) < *indent) &&
            isTab(parser->buffer.pointer))
            return setScannerError(parser, CTX_BLOCK_SCALAR, startMark,
                                   "found a tab character where an indentation space is expected");
        if (!isBreak(parser->buffer.pointer))
            break;
        if (!cacheOk(parser, 2) || !readLine(parser, breaks))
            return 0;
        *endMark = parser->mark;
    }
    // The deepest column reached becomes the indent, but never less than one more than the
    // parent's and never less than 1. Under a parent at 2, text at column 0 yields an indent of 3,
    // which the text does not match, so the scalar is empty.
    if (!*indent) {
        *indent = maxIndent;
        if (*indent < parser->indent + 1)
            *indent = parser->indent + 1;
        if (*indent < 1)
            *indent = 1;
    }
    return 1;
}

// Scans a '|' or '>' scalar: its header line, then one content line per turn of the main loop.
// Breaks are held back in LEADING_BREAK (the one ending the previous line) and TRAILING_BREAKS
// (those of empty lines after it), since their fate depends on the next line or on the chomping.
int fetchBlockScalar(yaml_parser_t *parser, bool literal)
{
    if (!removeSimpleKey(parser))
        return 0;
    // The scalar ends at the start of a line, where a key may follow.
    parser->simple_key_allowed = 1;

    enum { VALUE, LEADING_BREAK, TRAILING_BREAKS };
    Strings strings(parser, 3);
    if (!strings.ok())
        return 0;
    yaml_mark_t startMark = parser->mark;
    yaml_mark_t endMark;
    // 0 keeps the final line break only, 1 (from '+') keeps the trailing empty lines as well, and
    // -1 (from '-') drops both.
    int chomping = 0;
    int32_t increment = 0;
    int32_t indent = 0;
    bool leadingBlank = false;
    bool trailingBlank = false;

    skip(parser);
    if (!cacheOk(parser, 1))
        return 0;
    // The chomping sign and the indentation digit may come in either order: "|+2" and "|2+" mean
    // the same.
    if (at(parser) == '+' || at(parser) == '-') {
        chomping = at(parser) == '+' ? 1 : -1;
        skip(parser);
        if (!cacheOk(parser, 1))
            return 0;
        if (isDigit(parser->buffer.pointer)) {
            if (at(parser) == '0')
                return setScannerError(parser, CTX_BLOCK_SCALAR, startMark,
                                       "found an indentation indicator equal to 0");
            increment = at(parser) - '0';
            skip(parser);
        }
    } else if (isDigit(parser->buffer.pointer)) {
        if (at(parser) == '0')
            return setScannerError(parser, CTX_BLOCK_SCALAR, startMark,
                                   "found an indentation indicator equal to 0");
        increment = at(parser) - '0';
        skip(parser);
        if (!cacheOk(parser, 1))
            return 0;
        if (at(parser) == '+' || at(parser) == '-') {
            chomping = at(parser) == '+' ? 1 : -1;
            skip(parser);
        }
    }
    if (!cacheOk(parser, 1))
        return 0;
    while (isBlank(parser->buffer.pointer)) {
        skip(parser);
        if (!cacheOk(parser, 1))
            return 0;
    }
    // The header's comment is kept like any other end-of-line comment.
    if (at(parser) == '#' && !captureComment(parser))
        return 0;
    if (!isBreakZ(parser->buffer.pointer))
        return setScannerError(parser, CTX_BLOCK_SCALAR, startMark,
                               "did not find expected comment or line break");
    if (isBreak(parser->buffer.pointer)) {
        if (!cacheOk(parser, 2))
            return 0;
        skipLine(parser);
    }
    endMark = parser->mark;
    if (increment)
        indent = parser->indent >= 0 ? parser->indent + increment : increment;
    if (!scanBlockScalarBreaks(parser, &indent, strings[TRAILING_BREAKS], startMark, &endMark))
        return 0;
    if (!cacheOk(parser, 1))
        return 0;
    // A line belongs to the scalar only if its indentation was consumed up to exactly indent. A
    // shallower line or the end of the stream stops the loop.
    while (static_cast<int32_t>(parser->mark.column) == indent && !isZ(parser->buffer.pointer)) {
        trailingBlank = isBlank(parser->buffer.pointer);
        // A break is folded only between two lines that both start with a non-blank, and only if
        // it was stored as a line feed. The first byte is tested without a length check, which
        // works because an empty text starts with a zero byte.
        if (!literal && *strings[LEADING_BREAK]->start == '\n' && !leadingBlank &&
            !trailingBlank) {
            // A single break becomes a space. With empty lines between, the first break vanishes
            // and the others are joined below, so "a", an empty line and "b" fold to "a\nb".
            if (strings[TRAILING_BREAKS]->start == strings[TRAILING_BREAKS]->pointer &&
                !append(parser, strings[VALUE], ' '))
                return 0;
            yaml_string_clear(strings[LEADING_BREAK]);
        } else {
            if (!join(parser, strings[VALUE], strings[LEADING_BREAK]))
                return 0;
            yaml_string_clear(strings[LEADING_BREAK]);
        }
        if (!join(parser, strings[VALUE], strings[TRAILING_BREAKS]))
            return 0;
        yaml_string_clear(strings[TRAILING_BREAKS]);
        // Remembered for the next turn, where this line is the previous one.
        leadingBlank = isBlank(parser->buffer.pointer);
        while (!isBreakZ(parser->buffer.pointer)) {
            if (!read(parser, strings[VALUE]) || !cacheOk(parser, 1))
                return 0;
        }
        // At the end of the stream readLine copies nothing, so LEADING_BREAK stays empty and no
        // final break is made up.
        if (!cacheOk(parser, 2) || !readLine(parser, strings[LEADING_BREAK]))
            return 0;
        if (!scanBlockScalarBreaks(parser, &indent, strings[TRAILING_BREAKS], startMark,
                                   &endMark))
            return 0;
    }
    // For "text" with two empty lines after it, stripping gives "text", the default "text\n" and
    // keeping "text\n\n\n".
    if (chomping != -1 && !join(parser, strings[VALUE], strings[LEADING_BREAK]))
        return 0;
    if (chomping == 1 && !join(parser, strings[VALUE], strings[TRAILING_BREAKS]))
        return 0;

    yaml_token_t token = makeToken(YAML_SCALAR_TOKEN, startMark, endMark);
    uint32_t length = 0;
    token.data.scalar.value = strings.release(parser, VALUE, &length);
    if (!token.data.scalar.value)
        return 0;
    token.data.scalar.length = length;
    token.data.scalar.style = literal ? YAML_LITERAL_SCALAR_STYLE : YAML_FOLDED_SCALAR_STYLE;
    return enqueueToken(parser, token);
}

// Needs four characters cached, three for the marker and one after it. "----" or an indented "---"
// is ordinary text. The scalar scanners use it to notice that a new document begins inside a
// scalar.
bool isDocumentIndicator(const yaml_parser_t *parser)
{
    const yaml_char_t *p = parser->buffer.pointer;
    return parser->mark.column == 0 &&
           ((p[0] == '-' && p[1] == '-' && p[2] == '-') ||
            (p[0] == '.' && p[1] == '.' && p[2] == '.')) &&
           isBlankZ(p, 3);
}

// Encodes one code point into a growing string. U+00E9 takes the two-byte branch and becomes C3
// A9.
int appendUtf8(yaml_parser_t *parser, yaml_string_t *string, uint32_t value)
{
    if (!ensureRoom(parser, string, 4))
        return 0;
    // A reference, so that writing through out moves the string's own pointer.
    yaml_char_t *&out = string->pointer;
    if (value <= 0x7F) {
        *(out++) = static_cast<yaml_char_t>(value);
    } else if (value <= 0x7FF) {
        *(out++) = static_cast<yaml_char_t>(0xC0 + (value >> 6));
        *(out++) = static_cast<yaml_char_t>(0x80 + (value & 0x3F));
    } else if (value <= 0xFFFF) {
        *(out++) = static_cast<yaml_char_t>(0xE0 + (value >> 12));
        *(out++) = static_cast<yaml_char_t>(0x80 + ((value >> 6) & 0x3F));
        *(out++) = static_cast<yaml_char_t>(0x80 + (value & 0x3F));
    } else {
        *(out++) = static_cast<yaml_char_t>(0xF0 + (value >> 18));
        *(out++) = static_cast<yaml_char_t>(0x80 + ((value >> 12) & 0x3F));
        *(out++) = static_cast<yaml_char_t>(0x80 + ((value >> 6) & 0x3F));
        *(out++) = static_cast<yaml_char_t>(0x80 + (value & 0x3F));
    }
    return 1;
}

// Called with the pointer on the backslash and the character after it loaded. Named escapes give
// their value directly, while x, u and U set how many hex digits follow. A zero escape stores a
// NUL byte, so the token's length has to be used for the text.
int scanEscape(yaml_parser_t *parser, yaml_mark_t startMark, yaml_string_t *string)
{
    uint32_t codeLength = 0;
    uint32_t value = 0;
    switch (at(parser, 1)) {
    case '0': value = 0; break;
    case 'a': value = 7; break;
    case 'b': value = 8; break;
    case 't':
    case '\t': value = 9; break;
    case 'n': value = 10; break;
    case 'v': value = 11; break;
    case 'f': value = 12; break;
    case 'r': value = 13; break;
    case 'e': value = 27; break;
    case ' ': value = ' '; break;
    case '"': value = '"'; break;
    case '\'': value = '\''; break;
    case '\\': value = '\\'; break;
    case 'N': value = 0x85; break;
    case '_': value = 0xA0; break;
    case 'L': value = 0x2028; break;
    case 'P': value = 0x2029; break;
    case 'x': codeLength = 2; break;
    case 'u': codeLength = 4; break;
    case 'U': codeLength = 8; break;
    default:
        return setScannerError(parser, CTX_PARSE_QUOTED, startMark,
                               "found unknown escape character");
    }
    skip(parser);
    skip(parser);
    if (codeLength) {
        // The digits come after the two characters just passed over, so they are loaded
        // separately.
        if (!cacheOk(parser, codeLength))
            return 0;
        for (uint32_t k = 0; k < codeLength; k++) {
            if (!isHex(parser->buffer.pointer, k))
                return setScannerError(parser, CTX_PARSE_QUOTED, startMark,
                                       "did not find expected hexdecimal number");
            // Each digit adds four bits: \x41 gives 4 and then 65. Eight digits fill the 32 bits
            // exactly, so nothing is lost before the range check.
            value = (value << 4) + asHex(parser->buffer.pointer, k);
        }
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return setScannerError(parser, CTX_PARSE_QUOTED, startMark,
                                   "found invalid Unicode character escape code");
        // The digits are consumed only after the check, so an error is marked at the first of
        // them.
        for (uint32_t k = 0; k < codeLength; k++)
            skip(parser);
    }
    return appendUtf8(parser, string, value);
}

// Scans a quoted scalar. Each turn of the outer loop reads a run of non-blank text and then the
// blanks and breaks after it, which are joined to the value as they are or folded. LEADING_BREAK,
// TRAILING_BREAKS and WHITESPACES hold them until it is known which.
int fetchFlowScalar(yaml_parser_t *parser, bool single)
{
    if (!saveSimpleKey(parser))
        return 0;
    parser->simple_key_allowed = 0;

    enum { VALUE, LEADING_BREAK, TRAILING_BREAKS, WHITESPACES };
    Strings strings(parser, 4);
    if (!strings.ok())
        return 0;
    yaml_mark_t startMark = parser->mark;
    const yaml_char_t quote = single ? '\'' : '"';
    skip(parser);
    while (true) {
        // Four characters let the document indicator test see the marker and the character behind
        // it.
        if (!cacheOk(parser, 4))
            return 0;
        if (isDocumentIndicator(parser))
            return setScannerError(parser, CTX_SCAN_QUOTED, startMark,
                                   "found unexpected document indicator");
        if (isZ(parser->buffer.pointer))
            return setScannerError(parser, CTX_SCAN_QUOTED, startMark,
                                   "found unexpected end of stream");
        bool leadingBlanks = false;
        while (!isBlankZ(parser->buffer.pointer)) {
            // Must be tested before the closing quote, or the first half of a doubled quote would
            // end the scalar.
            if (single && at(parser) == '\'' && at(parser, 1) == '\'') {
                if (!append(parser, strings[VALUE], '\''))
                    return 0;
                skip(parser);
                skip(parser);
            } else if (at(parser) == quote) {
                break;
            } else if (!single && at(parser) == '\\' && isBreak(parser->buffer.pointer, 1)) {
                // A backslash and a CR LF pair make three characters.
                if (!cacheOk(parser, 3))
                    return 0;
                skip(parser);
                skipLine(parser);
                // An escaped break counts as a line change but leaves LEADING_BREAK empty, so no
                // space is put in and the blanks that start the next line are dropped. "ab\"
                // followed by "  cd" on the next line gives "abcd".
                leadingBlanks = true;
                break;
            } else if (!single && at(parser) == '\\') {
                if (!scanEscape(parser, startMark, strings[VALUE]))
                    return 0;
            } else if (!read(parser, strings[VALUE])) {
                return 0;
            }
            if (!cacheOk(parser, 2))
                return 0;
        }
        if (!cacheOk(parser, 1))
            return 0;
        if (at(parser) == quote)
            break;
        while (isBlank(parser->buffer.pointer) || isBreak(parser->buffer.pointer)) {
            if (isBlank(parser->buffer.pointer)) {
                // Blanks before a break are held in WHITESPACES, as they count only if the text
                // goes on in the same line. Blanks after a break are indentation and are passed
                // over.
                if (!leadingBlanks) {
                    if (!read(parser, strings[WHITESPACES]))
                        return 0;
                } else {
                    skip(parser);
                }
            } else {
                if (!cacheOk(parser, 2))
                    return 0;
                if (!leadingBlanks) {
                    // The line ended, so the blanks collected before the break are trailing ones
                    // and are thrown away.
                    yaml_string_clear(strings[WHITESPACES]);
                    if (!readLine(parser, strings[LEADING_BREAK]))
                        return 0;
                    leadingBlanks = true;
                } else if (!readLine(parser, strings[TRAILING_BREAKS])) {
                    return 0;
                }
            }
            if (!cacheOk(parser, 1))
                return 0;
        }
        if (leadingBlanks) {
            // One line feed folds to a space, and with further breaks only those further ones are
            // kept: "a", an empty line and "b" give "a\nb". A line or paragraph separator, or the
            // empty text left by an escaped break, is joined unchanged.
            if (*strings[LEADING_BREAK]->start == '\n') {
                if (strings[TRAILING_BREAKS]->start == strings[TRAILING_BREAKS]->pointer) {
                    if (!append(parser, strings[VALUE], ' '))
                        return 0;
                } else if (!join(parser, strings[VALUE], strings[TRAILING_BREAKS])) {
                    return 0;
                }
            } else if (!join(parser, strings[VALUE], strings[LEADING_BREAK]) ||
                       !join(parser, strings[VALUE], strings[TRAILING_BREAKS])) {
                return 0;
            }
            yaml_string_clear(strings[LEADING_BREAK]);
            yaml_string_clear(strings[TRAILING_BREAKS]);
        } else {
            // No break was met, so blanks within a line are kept exactly.
            if (!join(parser, strings[VALUE], strings[WHITESPACES]))
                return 0;
            yaml_string_clear(strings[WHITESPACES]);
        }
    }
    // Passes over the closing quote, so the token's end mark lies behind it.
    skip(parser);
    yaml_token_t token = makeToken(YAML_SCALAR_TOKEN, startMark, parser->mark);
    uint32_t length = 0;
    token.data.scalar.value = strings.release(parser, VALUE, &length);
    if (!token.data.scalar.value)
        return 0;
    token.data.scalar.length = length;
    token.data.scalar.style = single ? YAML_SINGLE_QUOTED_SCALAR_STYLE
                                     : YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    return enqueueToken(parser, token);
}

// Scans an unquoted scalar, possibly over several lines. Blanks and breaks are held back and
// joined only when more text follows, so trailing ones never enter the value, and endMark stays
// behind the last text character.
int fetchPlainScalar(yaml_parser_t *parser)
{
    if (!saveSimpleKey(parser))
        return 0;
    parser->simple_key_allowed = 0;

    enum { VALUE, LEADING_BREAK, TRAILING_BREAKS, WHITESPACES };
    Strings strings(parser, 4);
    if (!strings.ok())
        return 0;
    yaml_mark_t startMark = parser->mark;
    yaml_mark_t endMark = parser->mark;
    // The least column a continuation line needs in block context: one more than that of the open
    // collection.
    int32_t indent = parser->indent + 1;
    bool leadingBlanks = false;
    while (true) {
        if (!cacheOk(parser, 4))
            return 0;
        if (isDocumentIndicator(parser))
            break;
        // A '#' gets here only after a blank or a break, because one inside a word is read by the
        // inner loop. "a#b" is one scalar while "a #b" ends after "a".
        if (at(parser) == '#') {
            // Followed by a comment, the scalar can no longer be a key.
            (parser->simple_keys.top - 1)->possible = 0;
            break;
        }
        while (!isBlankZ(parser->buffer.pointer)) {
            yaml_char_t c = at(parser);
            // In flow context a ':' glued to the next character is refused, so "[a:b]" is an error
            // while "{a: b}" ends the scalar at the ':'.
            if (parser->flow_level && c == ':' && !isBlankZ(parser->buffer.pointer, 1))
                return setScannerError(parser, CTX_PLAIN, startMark, "found unexpected ':'");
            if ((c == ':' && isBlankZ(parser->buffer.pointer, 1)) ||
                (parser->flow_level && (c == ',' || c == ':' || c == '?' || c == '[' ||
                                        c == ']' || c == '{' || c == '}')))
                break;
            // More text follows, so the pending blanks or breaks now become part of the value.
            // Breaks fold as in quoted scalars: one gives a space, several give all but the first.
            if (leadingBlanks ||
                strings[WHITESPACES]->start != strings[WHITESPACES]->pointer) {
                if (leadingBlanks) {
                    if (*strings[LEADING_BREAK]->start == '\n') {
                        if (strings[TRAILING_BREAKS]->start ==
                            strings[TRAILING_BREAKS]->pointer) {
                            if (!append(parser, strings[VALUE], ' '))
                                return 0;
                        } else if (!join(parser, strings[VALUE], strings[TRAILING_BREAKS])) {
                            return 0;
                        }
                    } else if (!join(parser, strings[VALUE], strings[LEADING_BREAK]) ||
                               !join(parser, strings[VALUE], strings[TRAILING_BREAKS])) {
                        return 0;
                    }
                    yaml_string_clear(strings[LEADING_BREAK]);
                    yaml_string_clear(strings[TRAILING_BREAKS]);
                    leadingBlanks = false;
                } else {
                    if (!join(parser, strings[VALUE], strings[WHITESPACES]))
                        return 0;
                    yaml_string_clear(strings[WHITESPACES]);
                }
            }
            if (!read(parser, strings[VALUE]))
                return 0;
            endMark = parser->mark;
            if (!cacheOk(parser, 2))
                return 0;
        }
        // The run stopped at an indicator or at the end of the stream, not at a blank or break, so
        // the scalar is complete.
        if (!(isBlank(parser->buffer.pointer) || isBreak(parser->buffer.pointer)))
            break;
        if (!cacheOk(parser, 1))
            return 0;
        while (isBlank(parser->buffer.pointer) || isBreak(parser->buffer.pointer)) {
            if (isBlank(parser->buffer.pointer)) {
                // A tab on a continuation line before the required column would act as indentation
                // and is refused.
                if (leadingBlanks && static_cast<int32_t>(parser->mark.column) < indent &&
                    isTab(parser->buffer.pointer))
                    return setScannerError(parser, CTX_PLAIN, startMark,
                                           "found a tab character that violates indentation");
                if (!leadingBlanks) {
                    if (!read(parser, strings[WHITESPACES]))
                        return 0;
                } else {
                    skip(parser);
                }
            } else {
                if (!cacheOk(parser, 2))
                    return 0;
                if (!leadingBlanks) {
                    yaml_string_clear(strings[WHITESPACES]);
                    if (!readLine(parser, strings[LEADING_BREAK]))
                        return 0;
                    leadingBlanks = true;
                } else if (!readLine(parser, strings[TRAILING_BREAKS])) {
                    return 0;
                }
            }
            if (!cacheOk(parser, 1))
                return 0;
        }
        // A line that starts too far to the left belongs to an outer collection. In flow context
        // indentation does not end a scalar.
        if (!parser->flow_level && static_cast<int32_t>(parser->mark.column) < indent)
            break;
    }
    yaml_token_t token = makeToken(YAML_SCALAR_TOKEN, startMark, endMark);
    uint32_t length = 0;
    token.data.scalar.value = strings.release(parser, VALUE, &length);
    if (!token.data.scalar.value)
        return 0;
    token.data.scalar.length = length;
    token.data.scalar.style = YAML_PLAIN_SCALAR_STYLE;
    // Still set only when scanning crossed a line break and found no more text. The position is
    // then on a later line, where a key may start. The breaks after the first stand for empty
    // lines, and they are handed to blank_lines so that a following comment keeps them.
    if (leadingBlanks) {
        parser->simple_key_allowed = 1;
        // The lines after the scalar's own were read looking for more of it.
        for (const yaml_char_t *k = strings[TRAILING_BREAKS]->start;
             k < strings[TRAILING_BREAKS]->pointer; ++k)
            parser->blank_lines += *k == '\n';
    }
    return enqueueToken(parser, token);
}

// Characters with a meaning of their own at the start of a token. fetchNextToken still lets '-',
// and in block context '?' and ':', begin a plain scalar when no blank follows.
bool isIndicator(yaml_char_t c)
{
    return c == '-' || c == '?' || c == ':' || c == ',' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '#' || c == '&' || c == '*' || c == '!' || c == '|' || c == '>' ||
           c == '\'' || c == '"' || c == '%' || c == '@' || c == '`';
}

// Scans one construct and queues its tokens. The order of the tests matters: document markers come
// before the block entry and plain scalars, since all of these can start with '-'.
int fetchNextToken(yaml_parser_t *parser)
{
    // The first call also makes the reader determine the encoding, which the STREAM-START token
    // reports.
    if (!cacheOk(parser, 1))
        return 0;
    if (!parser->stream_start_produced)
        return fetchStreamStart(parser);
    // Candidates are checked against the new position before the blocks are closed, so a required
    // key left without ':' is reported before BLOCK-END tokens are queued for it.
    if (!scanToNextToken(parser) || !staleSimpleKeys(parser) ||
        !unrollIndent(parser, static_cast<int32_t>(parser->mark.column)))
        return 0;
    if (!cacheOk(parser, 4))
        return 0;
    // Taken only after cacheOk, since loading more characters may move the buffer's content.
    const yaml_char_t *p = parser->buffer.pointer;
    yaml_char_t c = p[0];
    if (isZ(p))
        return fetchStreamEnd(parser);
    if (parser->mark.column == 0 && c == '%')
        return fetchDirective(parser);
    if (parser->mark.column == 0 && c == '-' && p[1] == '-' && p[2] == '-' && isBlankZ(p, 3))
        return fetchDocumentIndicator(parser, YAML_DOCUMENT_START_TOKEN);
    if (parser->mark.column == 0 && c == '.' && p[1] == '.' && p[2] == '.' && isBlankZ(p, 3))
        return fetchDocumentIndicator(parser, YAML_DOCUMENT_END_TOKEN);
    if (c == '[')
        return fetchFlowCollectionStart(parser, YAML_FLOW_SEQUENCE_START_TOKEN);
    if (c == '{')
        return fetchFlowCollectionStart(parser, YAML_FLOW_MAPPING_START_TOKEN);
    if (c == ']')
        return fetchFlowCollectionEnd(parser, YAML_FLOW_SEQUENCE_END_TOKEN);
    if (c == '}')
        return fetchFlowCollectionEnd(parser, YAML_FLOW_MAPPING_END_TOKEN);
    if (c == ',')
        return fetchFlowEntry(parser);
    // A dash counts as an entry only with a blank, break or end behind it; "-1" falls through to
    // the plain scalar.
    if (c == '-' && isBlankZ(p, 1))
        return fetchBlockEntry(parser);
    if (c == '?' && (parser->flow_level || isBlankZ(p, 1)))
        return fetchKey(parser);
    if (c == ':' && (parser->flow_level || isBlankZ(p, 1)))
        return fetchValue(parser);
    if (c == '*')
        return fetchAnchor(parser, YAML_ALIAS_TOKEN);
    if (c == '&')
        return fetchAnchor(parser, YAML_ANCHOR_TOKEN);
    if (c == '!')
        return fetchTag(parser);
    if (c == '|' && !parser->flow_level)
        return fetchBlockScalar(parser, true);
    if (c == '>' && !parser->flow_level)
        return fetchBlockScalar(parser, false);
    if (c == '\'')
        return fetchFlowScalar(parser, true);
    if (c == '"')
        return fetchFlowScalar(parser, false);
    // Blanks and indicators cannot start a plain scalar, apart from '-', '?' and ':' with text
    // directly behind them, as in "-1" or, in block context, ":x". What remains is an error, for
    // example a tab in indentation, '@', or '|' inside a flow collection.
    if (!(isBlankZ(p) || isIndicator(c)) || (c == '-' && !isBlank(p, 1)) ||
        (!parser->flow_level && (c == '?' || c == ':') && !isBlankZ(p, 1)))
        return fetchPlainScalar(parser);
    return setScannerError(parser, CTX_NEXT_TOKEN, parser->mark,
                           "found character that cannot start any token");
}

} // namespace

// Reads ahead until the token at the head of the queue is final. While that token may still be the
// start of a simple key, a KEY token might have to be inserted before it, so it cannot be handed
// out yet. For "a: b" the scalar "a" waits until the ':' has been seen.
int yaml_parser_fetch_more_tokens(yaml_parser_t *parser)
{
    while (true) {
        bool needMore = false;
        if (yaml_queue_empty(&parser->tokens)) {
            needMore = true;
        } else {
            // Expiring old candidates first lets the loop stop as soon as the head can no longer
            // become a key.
            if (!staleSimpleKeys(parser))
                return 0;
            for (yaml_simple_key_t *key = parser->simple_keys.start + parser->simple_keys_floor;
                 key < parser->simple_keys.top; key++) {
                // tokens_parsed is the number of the token at the head, so an equal number means
                // the head itself is still undecided.
                if (key->possible && key->token_number == parser->tokens_parsed) {
                    needMore = true;
                    break;
                }
            }
        }
        if (!needMore)
            break;
        if (!fetchNextToken(parser))
            return 0;
    }
    parser->token_available = 1;
    return 1;
}

// Returns the next token without consuming it, or null after an error. Repeated calls give the
// same token until yaml_parser_skip_token is called. The pointer refers to the queue's own slot,
// not to a copy.
yaml_token_t *yaml_parser_peek_token(yaml_parser_t *parser)
{
    if (parser->error)
        return nullptr;
    if (!parser->token_available && !yaml_parser_fetch_more_tokens(parser))
        return nullptr;
    if (yaml_queue_empty(&parser->tokens))
        return nullptr;
    return parser->tokens.head;
}

// Consumes the token last peeked at; the queue must not be empty. The token's texts are not freed
// here, so whoever peeked at it has to take care of them.
void yaml_parser_skip_token(yaml_parser_t *parser)
{
    // Makes the next peek check again whether the new head could still become a key.
    parser->token_available = 0;
    // Advances together with the head, which keeps the stored token numbers of key candidates in
    // step with queue positions.
    parser->tokens_parsed++;
    // Read before the head moves on, while it still refers to the token being consumed.
    parser->stream_end_produced = parser->tokens.head->type == YAML_STREAM_END_TOKEN;
    parser->tokens.head++;
}

} // namespace yaml
} // namespace velm
