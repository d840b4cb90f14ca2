/*
 * Creates and destroys the records that parser and emitter pass around: byte strings, comments,
 * tokens, events and the parser itself. Event constructors that take texts check and copy them
 * first and fill the event afterwards, so a refused call returns 0 with the event unchanged;
 * yaml_event_delete later frees the copies. A parser is initialized, given its input once, asked
 * for events one at a time and deleted; each event gets copies of the comments read, so the parser
 * can reuse its own comment buffers. Deleted records are zeroed or nulled, so a second delete
 * finds null pointers.
 */
#include "yaml/engine/engine_internal.h"

#include <cstdio>

namespace velm {
namespace yaml {

// Ends the process after printing the condition, so control does not come back to the caller.
void yaml_assertion_failed(const char *file, int line, const char *condition)
{
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, condition);
    std::abort();
}

// A request for 0 bytes is raised to 1, because malloc(0) may return null and the callers here
// read null as out of memory.
void *yaml_malloc(size_t size)
{
    return std::malloc(size ? size : 1);
}

// Acts as an allocation when ptr is null. Size 0 becomes 1, since realloc with size 0 may free the
// block and return null. On failure the old block stays valid and still belongs to the caller.
void *yaml_realloc(void *ptr, size_t size)
{
    return ptr ? std::realloc(ptr, size ? size : 1) : std::malloc(size ? size : 1);
}

void yaml_free(void *ptr)
{
    if (ptr)
        std::free(ptr);
}

// Null comes back both for a null text and for failed memory, so a caller that must tell the two
// apart tests the text first, as copyText does.
yaml_char_t *yaml_strdup(const yaml_char_t *text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(reinterpret_cast<const char *>(text));
    yaml_char_t *copy = static_cast<yaml_char_t *>(yaml_malloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Doubles a buffer, or makes it 1 byte when it was empty, and moves the three pointers to the new
// block: 16 bytes with the write position at 10 become 32 with the position still at 10. On
// failure the pointers are unchanged and the old buffer is still the caller's to free.
int yaml_string_extend(yaml_char_t **start, yaml_char_t **pointer, yaml_char_t **end)
{
    size_t size = static_cast<size_t>(*end - *start);
    size_t newSize = size ? size * 2 : 1;
    yaml_char_t *grown = static_cast<yaml_char_t *>(yaml_realloc(*start, newSize));
    if (!grown)
        return 0;
    // The added part is cleared so that the bytes behind the write position stay zero, as
    // yaml_string_init leaves them, and the text stays terminated.
    std::memset(grown + size, 0, newSize - size);
    *pointer = grown + (*pointer - *start);
    *end = grown + newSize;
    *start = grown;
    return 1;
}

// Appends the written part of b, from its start to its pointer, to a; b itself is not changed.
int yaml_string_join(yaml_char_t **a_start, yaml_char_t **a_pointer, yaml_char_t **a_end,
                     yaml_char_t **b_start, yaml_char_t **b_pointer, yaml_char_t **)
{
    size_t count = static_cast<size_t>(*b_pointer - *b_start);
    if (!count)
        return 1;
    // The test is <= so that a byte is left for the terminating zero: with 4 free bytes and 4 to
    // add, the buffer still grows. One doubling may be too little for a long b, hence the loop.
    while (static_cast<size_t>(*a_end - *a_pointer) <= count) {
        if (!yaml_string_extend(a_start, a_pointer, a_end))
            return 0;
    }
    std::memcpy(*a_pointer, *b_start, count);
    *a_pointer += count;
    return 1;
}

// On failure all three pointers are null, so yaml_string_free may still be called on the string.
int yaml_string_init(yaml_string_t *string)
{
    string->start = static_cast<yaml_char_t *>(yaml_malloc(YAML_INITIAL_STRING_SIZE));
    if (!string->start) {
        string->pointer = string->end = nullptr;
        return 0;
    }
    string->pointer = string->start;
    string->end = string->start + YAML_INITIAL_STRING_SIZE;
    std::memset(string->start, 0, YAML_INITIAL_STRING_SIZE);
    return 1;
}

void yaml_string_free(yaml_string_t *string)
{
    yaml_free(string->start);
    string->start = string->pointer = string->end = nullptr;
}

// Empties the string but keeps its storage. The whole buffer is zeroed and not just its first
// byte, because yaml_string_join adds bytes without writing a terminator.
void yaml_string_clear(yaml_string_t *string)
{
    string->pointer = string->start;
    std::memset(string->start, 0, static_cast<size_t>(string->end - string->start));
}

// Returns 1 for well-formed UTF-8, also for length 0, and 0 at the first bad sequence. Each round
// takes the width from the lead byte, decodes the sequence and then checks the value against that
// width. Surrogates pass here; isWritableText refuses them.
int yaml_check_utf8(const yaml_char_t *text, uint32_t length)
{
    const yaml_char_t *pointer = text;
    const yaml_char_t *end = text + length;
    while (pointer < end) {
        unsigned char octet = pointer[0];
        // The high bits of the lead byte give the width. A stray continuation byte such as 0x80,
        // or a byte from 0xF8 up, gives 0 and is refused.
        uint32_t width = (octet & 0x80) == 0x00   ? 1
                         : (octet & 0xE0) == 0xC0 ? 2
                         : (octet & 0xF0) == 0xE0 ? 3
                         : (octet & 0xF8) == 0xF0 ? 4
                                                  : 0;
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // text is refused without reading past it.
        if (!width || static_cast<uint32_t>(end - pointer) < width)
            return 0;
        uint32_t value = (octet & 0x80) == 0x00   ? octet & 0x7F
                         : (octet & 0xE0) == 0xC0 ? octet & 0x1F
                         : (octet & 0xF0) == 0xE0 ? octet & 0x0F
                                                  : octet & 0x07;
        // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and then
        // 0x20AC.
        for (uint32_t k = 1; k < width; k++) {
            octet = pointer[k];
            if ((octet & 0xC0) != 0x80)
                return 0;
            value = (value << 6) + (octet & 0x3F);
        }
        // Refuses overlong forms, which use more bytes than the value needs: C0 80 decodes to 0,
        // below the 0x80 that a width of 2 requires.
        if (!((width == 1) || (width == 2 && value >= 0x80) || (width == 3 && value >= 0x800) ||
              (width == 4 && value >= 0x10000)))
            return 0;
        pointer += width;
    }
    return 1;
}

namespace {

// The texts of an event must read back: well-formed UTF-8 without surrogate
// code points or values beyond U+10FFFF, which the reader refuses.
bool isWritableText(const yaml_char_t *text, uint32_t length)
{
    if (!yaml_check_utf8(text, length))
        return false;
    // A plain byte scan is enough after the check above: continuation bytes end at 0xBF, so 0xED,
    // 0xF4 and higher can stand only as lead bytes. ED A0 80 would be the surrogate U+D800, and F4
    // 90 80 80 would be U+110000.
    for (uint32_t k = 0; k < length; k++) {
        yaml_char_t octet = text[k];
        if (octet == 0xED && k + 1 < length && text[k + 1] >= 0xA0)
            return false;
        if (octet == 0xF4 && k + 1 < length && text[k + 1] >= 0x90)
            return false;
        if (octet >= 0xF5)
            return false;
    }
    return true;
}

uint32_t textLength(const yaml_char_t *text)
{
    return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char *>(text)));
}

// Copies an optional text after checking it; ok is cleared on refusal.
yaml_char_t *copyText(const yaml_char_t *text, bool &ok)
{
    // A null text is no error and leaves ok as it was. After an earlier refusal nothing more is
    // copied, so callers can chain calls and test ok once at the end.
    if (!ok || !text)
        return nullptr;
    if (!isWritableText(text, textLength(text))) {
        ok = false;
        return nullptr;
    }
    yaml_char_t *copy = yaml_strdup(text);
    if (!copy)
        ok = false;
    return copy;
}

// The bytes of a comment whose lines stood before the given line (comment
// lines: before or on it), and forgets the lines' marks.
uint32_t splitComment(const yaml_comment_t &comment, yaml_stack_t<yaml_mark_t> *marks,
                      uint32_t line, bool onItsLineToo)
{
    uint32_t before = comment.start ? static_cast<uint32_t>(comment.last - comment.start) : 0;
    for (yaml_mark_t *mark = marks->start; mark != marks->top; ++mark) {
        if (onItsLineToo ? mark->line > line : mark->line >= line) {
            before = mark->index;
            break;
        }
    }
    // The marks belong to the comment just split; left in place, they would be matched against the
    // next event's comment.
    marks->top = marks->start;
    return before;
}

void zeroEvent(yaml_event_t *event)
{
    std::memset(static_cast<void *>(event), 0, sizeof(*event));
}

} // namespace

// Returns 0 so that a failing function can set the error and return in one statement.
int yaml_parser_set_memory_error(yaml_parser_t *parser)
{
    parser->error = YAML_MEMORY_ERROR;
    return 0;
}

// The record is zeroed first so that yaml_parser_delete can run on a half-built parser. A failed
// allocation does not stop the others from being tried; whatever was obtained is released together
// at the end.
int yaml_parser_initialize(yaml_parser_t *parser)
{
    VELM_YAML_ASSERT(parser);
    std::memset(static_cast<void *>(parser), 0, sizeof(*parser));
    bool ok = true;
    parser->raw_buffer.start = static_cast<yaml_char_t *>(yaml_malloc(YAML_INPUT_RAW_BUFFER_SIZE));
    if (parser->raw_buffer.start) {
        parser->raw_buffer.pointer = parser->raw_buffer.last = parser->raw_buffer.start;
        parser->raw_buffer.end = parser->raw_buffer.start + YAML_INPUT_RAW_BUFFER_SIZE;
    } else {
        ok = false;
    }
    parser->buffer.start = static_cast<yaml_char_t *>(yaml_malloc(YAML_INPUT_BUFFER_SIZE));
    if (parser->buffer.start) {
        parser->buffer.pointer = parser->buffer.last = parser->buffer.start;
        parser->buffer.end = parser->buffer.start + YAML_INPUT_BUFFER_SIZE;
    } else {
        ok = false;
    }
    // The initializer stands left of && so that it runs even when ok is already false.
    ok = yaml_queue_initialize(&parser->tokens, YAML_INITIAL_QUEUE_SIZE) && ok;
    ok = yaml_stack_initialize(&parser->indents, YAML_INITIAL_STACK_SIZE) && ok;
    ok = yaml_stack_initialize(&parser->simple_keys, YAML_INITIAL_STACK_SIZE) && ok;
    ok = yaml_stack_initialize(&parser->states, YAML_INITIAL_STACK_SIZE) && ok;
    ok = yaml_stack_initialize(&parser->marks, YAML_INITIAL_STACK_SIZE) && ok;
    ok = yaml_stack_initialize(&parser->tag_directives, YAML_INITIAL_STACK_SIZE) && ok;
    ok = yaml_stack_initialize(&parser->end_of_line_comment_marks, YAML_INITIAL_STACK_SIZE) && ok;
    ok = yaml_stack_initialize(&parser->new_line_comment_marks, YAML_INITIAL_STACK_SIZE) && ok;
    struct {
        yaml_comment_t *comment;
        uint32_t size;
    } comments[] = {{&parser->new_line_comment, YAML_NEW_LINE_COMMENT_SIZE},
                    {&parser->end_of_line_comment, YAML_END_OF_LINE_COMMENT_SIZE}};
    for (auto &entry : comments) {
        entry.comment->start = static_cast<yaml_char_t *>(yaml_malloc(entry.size));
        if (!entry.comment->start) {
            ok = false;
            continue;
        }
        entry.comment->start[0] = '\0';
        entry.comment->pointer = entry.comment->last = entry.comment->start;
        entry.comment->end = entry.comment->start + entry.size;
    }
    if (!ok) {
        // Deleting zeroes the whole parser, so the error has to be set after it or it would be
        // lost.
        yaml_parser_delete(parser);
        parser->error = YAML_MEMORY_ERROR;
        return 0;
    }
    return 1;
}

// Queued tokens and stacked directives own texts of their own, so they are taken out and freed one
// by one before their containers go. The final zeroing also drops the input handler, so the parser
// must be initialized again before further use.
void yaml_parser_delete(yaml_parser_t *parser)
{
    VELM_YAML_ASSERT(parser);
    yaml_free(parser->raw_buffer.start);
    yaml_free(parser->buffer.start);
    if (parser->tokens.start) {
        while (!yaml_queue_empty(&parser->tokens)) {
            yaml_token_t token = yaml_queue_dequeue(&parser->tokens);
            yaml_token_delete(&token);
        }
    }
    yaml_queue_free(&parser->tokens);
    yaml_stack_free(&parser->indents);
    yaml_stack_free(&parser->simple_keys);
    yaml_stack_free(&parser->states);
    yaml_stack_free(&parser->marks);
    if (parser->tag_directives.start) {
        while (!yaml_stack_empty(&parser->tag_directives)) {
            yaml_tag_directive_t directive = yaml_stack_pop(&parser->tag_directives);
            yaml_free(directive.handle);
            yaml_free(directive.prefix);
        }
    }
    yaml_stack_free(&parser->tag_directives);
    yaml_stack_free(&parser->end_of_line_comment_marks);
    yaml_stack_free(&parser->new_line_comment_marks);
    yaml_free(parser->new_line_comment.start);
    yaml_free(parser->end_of_line_comment.start);
    for (yaml_buffer_t &scratch : parser->scratch)
        yaml_free(scratch.start);
    std::memset(static_cast<void *>(parser), 0, sizeof(*parser));
}

// The input can be set once for each initialization: a second call trips the assertion on
// read_handler. The data pointer is stored as given and is not freed by yaml_parser_delete.
void yaml_parser_set_input(yaml_parser_t *parser, yaml_read_handler_t *handler, void *data)
{
    VELM_YAML_ASSERT(parser);
    VELM_YAML_ASSERT(!parser->read_handler);
    VELM_YAML_ASSERT(handler);
    parser->read_handler = handler;
    parser->read_handler_data = data;
}

// Runs the state machine for one event and then hands it the comments gathered on the way. After
// the stream end or an error it returns 1 with a zeroed event, so a caller must look at the event
// type or at parser->error and not at the result alone.
int yaml_parser_parse(yaml_parser_t *parser, yaml_event_t *event)
{
    VELM_YAML_ASSERT(parser);
    VELM_YAML_ASSERT(event);
    zeroEvent(event);
    if (parser->stream_end_produced || parser->error || parser->state == YAML_PARSE_END_STATE)
        return 1;
    int result = yaml_parser_state_machine(parser, event);
    // This comes after the state machine, which sets the start mark used for the split, and before
    // the clears below, since splitComment still measures the parser's own comments. It also runs
    // when the state machine failed, so even then the event may hold memory to delete.
    yaml_comment_copy(&event->new_line_comment, &parser->new_line_comment);
    yaml_comment_copy(&event->end_of_line_comment, &parser->end_of_line_comment);
    // The lines are in input order: those above the event's first line come
    // first.
    event->end_of_line_comment_before = splitComment(
        parser->end_of_line_comment, &parser->end_of_line_comment_marks, event->start_mark.line,
        false);
    event->new_line_comment_before = splitComment(
        parser->new_line_comment, &parser->new_line_comment_marks, event->start_mark.line, true);
    yaml_comment_clear(&parser->new_line_comment);
    yaml_comment_clear(&parser->end_of_line_comment);
    return result;
}

// Frees the texts that go with the token's type; other types own none and fall to the default.
void yaml_token_delete(yaml_token_t *token)
{
    VELM_YAML_ASSERT(token);
    switch (token->type) {
    case YAML_TAG_DIRECTIVE_TOKEN:
        yaml_free(token->data.tag_directive.handle);
        yaml_free(token->data.tag_directive.prefix);
        break;
    case YAML_ALIAS_TOKEN:
        yaml_free(token->data.alias.value);
        break;
    case YAML_ANCHOR_TOKEN:
        yaml_free(token->data.anchor.value);
        break;
    case YAML_TAG_TOKEN:
        yaml_free(token->data.tag.handle);
        yaml_free(token->data.tag.suffix);
        break;
    case YAML_SCALAR_TOKEN:
        yaml_free(token->data.scalar.value);
        break;
    default:
        break;
    }
    std::memset(static_cast<void *>(token), 0, sizeof(*token));
}

void yaml_event_delete(yaml_event_t *event)
{
    VELM_YAML_ASSERT(event);
    switch (event->type) {
    case YAML_DOCUMENT_START_EVENT:
        yaml_free(event->data.document_start.version_directive);
        // Without directives both pointers are null, so the loop ends before it starts.
        for (yaml_tag_directive_t *directive = event->data.document_start.tag_directives.start;
             directive != event->data.document_start.tag_directives.end; directive++) {
            yaml_free(directive->handle);
            yaml_free(directive->prefix);
        }
        yaml_free(event->data.document_start.tag_directives.start);
        break;
    case YAML_ALIAS_EVENT:
        yaml_free(event->data.alias.anchor);
        break;
    case YAML_SCALAR_EVENT:
        yaml_free(event->data.scalar.anchor);
        yaml_free(event->data.scalar.tag);
        yaml_free(event->data.scalar.value);
        break;
    case YAML_SEQUENCE_START_EVENT:
        yaml_free(event->data.sequence_start.anchor);
        yaml_free(event->data.sequence_start.tag);
        break;
    case YAML_MAPPING_START_EVENT:
        yaml_free(event->data.mapping_start.anchor);
        yaml_free(event->data.mapping_start.tag);
        break;
    default:
        break;
    }
    // Freed outside the switch because yaml_parser_parse can attach comments to an event of any
    // type.
    yaml_comment_delete(&event->new_line_comment);
    yaml_comment_delete(&event->end_of_line_comment);
    zeroEvent(event);
}

// Overwrites the event without freeing what it held, so an event that still owns texts must be
// deleted first. The same holds for the other event constructors.
int yaml_stream_start_event_initialize(yaml_event_t *event, yaml_encoding_t encoding)
{
    VELM_YAML_ASSERT(event);
    zeroEvent(event);
    event->type = YAML_STREAM_START_EVENT;
    event->data.stream_start.encoding = encoding;
    return 1;
}

int yaml_stream_end_event_initialize(yaml_event_t *event)
{
    VELM_YAML_ASSERT(event);
    zeroEvent(event);
    event->type = YAML_STREAM_END_EVENT;
    return 1;
}

// The two directive pointers must both be set or be equal; two nulls give a count of 0 and leave
// the event's directives null.
int yaml_document_start_event_initialize(yaml_event_t *event,
                                         yaml_version_directive_t *version_directive,
                                         yaml_tag_directive_t *tag_directives_start,
                                         yaml_tag_directive_t *tag_directives_end, int implicit)
{
    VELM_YAML_ASSERT(event);
    VELM_YAML_ASSERT((tag_directives_start && tag_directives_end) ||
                     (tag_directives_start == tag_directives_end));
    yaml_version_directive_t *version = nullptr;
    yaml_tag_directive_t *directives = nullptr;
    size_t count = static_cast<size_t>(tag_directives_end - tag_directives_start);
    size_t copied = 0;
    bool ok = true;
    if (version_directive) {
        version = static_cast<yaml_version_directive_t *>(yaml_malloc(sizeof(*version)));
        if (version)
            *version = *version_directive;
        else
            ok = false;
    }
    if (ok && count) {
        directives =
            static_cast<yaml_tag_directive_t *>(yaml_malloc(count * sizeof(yaml_tag_directive_t)));
        if (!directives)
            ok = false;
        for (yaml_tag_directive_t *directive = tag_directives_start;
             ok && directive != tag_directives_end; directive++) {
            VELM_YAML_ASSERT(directive->handle);
            VELM_YAML_ASSERT(directive->prefix);
            yaml_tag_directive_t copy = {nullptr, nullptr};
            copy.handle = copyText(directive->handle, ok);
            copy.prefix = copyText(directive->prefix, ok);
            // This pair is not in the array yet, so the cleanup below would miss it; copied counts
            // just the finished pairs.
            if (!ok) {
                yaml_free(copy.handle);
                yaml_free(copy.prefix);
                break;
            }
            directives[copied++] = copy;
        }
    }
    if (!ok) {
        yaml_free(version);
        // When the array itself could not be allocated, copied is still 0 and the null pointer is
        // not touched.
        for (size_t k = 0; k < copied; k++) {
            yaml_free(directives[k].handle);
            yaml_free(directives[k].prefix);
        }
        yaml_free(directives);
        return 0;
    }
    zeroEvent(event);
    event->type = YAML_DOCUMENT_START_EVENT;
    event->data.document_start.version_directive = version;
    event->data.document_start.tag_directives.start = directives;
    event->data.document_start.tag_directives.end = directives ? directives + count : nullptr;
    event->data.document_start.implicit = implicit;
    return 1;
}

int yaml_document_end_event_initialize(yaml_event_t *event, int implicit)
{
    VELM_YAML_ASSERT(event);
    zeroEvent(event);
    event->type = YAML_DOCUMENT_END_EVENT;
    event->data.document_end.implicit = implicit;
    return 1;
}

// A negative length means a zero-terminated value: -1 with "abc" gives 3. With an explicit length
// the value may hold zero bytes and needs no terminator; the copy gets one either way. Anchor and
// tag may be null, the value may not.
int yaml_scalar_event_initialize(yaml_event_t *event, const yaml_char_t *anchor,
                                 const yaml_char_t *tag, const yaml_char_t *value, int length,
                                 int plain_implicit, int quoted_implicit, yaml_scalar_style_t style)
{
    VELM_YAML_ASSERT(event);
    VELM_YAML_ASSERT(value);
    bool ok = true;
    yaml_char_t *anchorCopy = copyText(anchor, ok);
    yaml_char_t *tagCopy = copyText(tag, ok);
    uint32_t valueLength = length < 0 ? textLength(value) : static_cast<uint32_t>(length);
    yaml_char_t *valueCopy = nullptr;
    if (ok && !isWritableText(value, valueLength))
        ok = false;
    if (ok) {
        valueCopy = static_cast<yaml_char_t *>(yaml_malloc(static_cast<size_t>(valueLength) + 1));
        if (valueCopy) {
            std::memcpy(valueCopy, value, valueLength);
            valueCopy[valueLength] = '\0';
        } else {
            ok = false;
        }
    }
    // Copies that were not made are null here, which yaml_free accepts.
    if (!ok) {
        yaml_free(anchorCopy);
        yaml_free(tagCopy);
        yaml_free(valueCopy);
        return 0;
    }
    zeroEvent(event);
    event->type = YAML_SCALAR_EVENT;
    event->data.scalar.anchor = anchorCopy;
    event->data.scalar.tag = tagCopy;
    event->data.scalar.value = valueCopy;
    event->data.scalar.length = valueLength;
    event->data.scalar.plain_implicit = plain_implicit;
    event->data.scalar.quoted_implicit = quoted_implicit;
    event->data.scalar.style = style;
    return 1;
}

namespace {

// Copies a collection start's anchor and tag; on failure neither is kept.
bool copyAnchorAndTag(const yaml_char_t *anchor, const yaml_char_t *tag,
                      yaml_char_t *&anchorCopy, yaml_char_t *&tagCopy)
{
    bool ok = true;
    anchorCopy = copyText(anchor, ok);
    tagCopy = copyText(tag, ok);
    if (!ok) {
        yaml_free(anchorCopy);
        yaml_free(tagCopy);
        anchorCopy = tagCopy = nullptr;
    }
    return ok;
}

}  // namespace

int yaml_sequence_start_event_initialize(yaml_event_t *event, const yaml_char_t *anchor,
                                         const yaml_char_t *tag, int implicit,
                                         yaml_sequence_style_t style)
{
    VELM_YAML_ASSERT(event);
    yaml_char_t *anchorCopy = nullptr;
    yaml_char_t *tagCopy = nullptr;
    if (!copyAnchorAndTag(anchor, tag, anchorCopy, tagCopy))
        return 0;
    zeroEvent(event);
    event->type = YAML_SEQUENCE_START_EVENT;
    event->data.sequence_start.anchor = anchorCopy;
    event->data.sequence_start.tag = tagCopy;
    event->data.sequence_start.implicit = implicit;
    event->data.sequence_start.style = style;
    return 1;
}

int yaml_sequence_end_event_initialize(yaml_event_t *event)
{
    VELM_YAML_ASSERT(event);
    zeroEvent(event);
    event->type = YAML_SEQUENCE_END_EVENT;
    return 1;
}

int yaml_mapping_start_event_initialize(yaml_event_t *event, const yaml_char_t *anchor,
                                        const yaml_char_t *tag, int implicit,
                                        yaml_mapping_style_t style)
{
    VELM_YAML_ASSERT(event);
    yaml_char_t *anchorCopy = nullptr;
    yaml_char_t *tagCopy = nullptr;
    if (!copyAnchorAndTag(anchor, tag, anchorCopy, tagCopy))
        return 0;
    zeroEvent(event);
    event->type = YAML_MAPPING_START_EVENT;
    event->data.mapping_start.anchor = anchorCopy;
    event->data.mapping_start.tag = tagCopy;
    event->data.mapping_start.implicit = implicit;
    event->data.mapping_start.style = style;
    return 1;
}

int yaml_mapping_end_event_initialize(yaml_event_t *event)
{
    VELM_YAML_ASSERT(event);
    zeroEvent(event);
    event->type = YAML_MAPPING_END_EVENT;
    return 1;
}

// Allocates one byte more than size, for the terminator that yaml_comment_get_text and
// yaml_comment_copy write at last. The new storage is not terminated yet. Size 0 succeeds without
// storage and leaves the other pointers as they were.
int yaml_comment_initialize(yaml_comment_t *comment, uint32_t size)
{
    VELM_YAML_ASSERT(comment);
    if (size == 0) {
        comment->start = nullptr;
        return 1;
    }
    comment->start = static_cast<yaml_char_t *>(yaml_malloc(static_cast<size_t>(size) + 1));
    if (!comment->start)
        return 0;
    comment->pointer = comment->last = comment->start;
    comment->size = size;
    comment->end = comment->start + size + 1;
    return 1;
}

// Terminates the text in place; the returned pointer still belongs to the comment. An empty
// comment gives null and not an empty string.
yaml_char_t *yaml_comment_get_text(yaml_comment_t *comment)
{
    VELM_YAML_ASSERT(comment);
    if (comment->start && comment->last > comment->start) {
        *comment->last = '\0';
        return comment->start;
    }
    return nullptr;
}

// Keeps the storage for the next comment; without storage the pointers simply become null.
void yaml_comment_clear(yaml_comment_t *comment)
{
    VELM_YAML_ASSERT(comment);
    comment->pointer = comment->last = comment->start;
    if (comment->start)
        comment->start[0] = '\0';
}

// Makes target an independent copy and reuses its storage when that is large enough; an empty
// source empties the target. There is no result to report failed memory, so a caller that must
// know compares the lengths afterwards, as placeEndOfLineComment in the emitter does.
void yaml_comment_copy(yaml_comment_t *target, yaml_comment_t *source)
{
    VELM_YAML_ASSERT(target);
    VELM_YAML_ASSERT(source);
    if (!(source->start && source->last > source->start)) {
        yaml_comment_clear(target);
        return;
    }
    *source->last = '\0';
    uint32_t length = static_cast<uint32_t>(source->last - source->start);
    // The room must cover the terminator too: for a text of 5 bytes a target of size 5 is replaced
    // by one of size 6.
    if (target->start && target->size < length + 1) {
        yaml_free(target->start);
        target->start = target->end = target->pointer = target->last = nullptr;
        target->size = 0;
    }
    if (!target->start) {
        target->pointer = target->last = target->end = nullptr;
        target->size = 0;
        // Without storage the target stays empty; nothing else can be lost.
        if (!yaml_comment_initialize(target, length + 1) || !target->start) {
            target->start = target->end = target->pointer = target->last = nullptr;
            target->size = 0;
            return;
        }
    }
    std::memcpy(target->start, source->start, static_cast<size_t>(length) + 1);
    target->last = target->start + length;
    target->pointer = target->last;
}

// Leaves a null record that can be deleted again or used as the target of a later copy.
int yaml_comment_delete(yaml_comment_t *comment)
{
    VELM_YAML_ASSERT(comment);
    yaml_free(comment->start);
    comment->start = comment->end = comment->pointer = comment->last = nullptr;
    comment->size = 0;
    return 1;
}

} // namespace yaml
} // namespace velm
