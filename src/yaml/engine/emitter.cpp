/*
 * Writes a stream of events as YAML text. yaml_emitter_emit queues each event and, once
 * needMoreEvents has enough lookahead, passes the queue's head to analyzeEvent, which records
 * anchor, tag and allowed scalar styles, and then to stateMachine, which runs the step for the
 * current state. A step that writes a node first pushes the state to return to; a scalar or alias
 * pops it at once, a collection at its end event. Indentation, flow level and one pending
 * end-of-line comment are shared by the steps. A failed step returns 0, and the recorded error
 * stops later output.
 */
#include "yaml/engine/emitter_internal.h"

namespace velm {
namespace yaml {

namespace {

const char EXPECTED_STREAM_START[] = "expected STREAM-START";
const char EXPECTED_DOCUMENT_START[] = "expected DOCUMENT-START or STREAM-END";
const char EXPECTED_DOCUMENT_END[] = "expected DOCUMENT-END";
const char EXPECTED_NOTHING[] = "expected nothing after STREAM-END";
const char EXPECTED_NODE[] = "expected SCALAR, SEQUENCE-START, MAPPING-START, or ALIAS";
const char NO_TAG_NOR_IMPLICIT[] = "neither tag nor implicit flags are specified";
const char INCOMPATIBLE_VERSION[] = "incompatible %YAML directive";
const char TAG_HANDLE_EMPTY[] = "tag handle must not be empty";
const char TAG_HANDLE_START[] = "tag handle must start with '!'";
const char TAG_HANDLE_END[] = "tag handle must end with '!'";
const char TAG_HANDLE_ALPHA[] = "tag handle must contain alphanumerical characters only";
const char TAG_PREFIX_EMPTY[] = "tag prefix must not be empty";
const char DUPLICATE_TAG_DIRECTIVE[] = "duplicate %TAG directive";
const char ANCHOR_EMPTY[] = "anchor value must not be empty";
const char ALIAS_EMPTY[] = "alias value must not be empty";
const char ANCHOR_ALPHA[] = "anchor value must contain alphanumerical characters only";
const char ALIAS_ALPHA[] = "alias value must contain alphanumerical characters only";
const char TAG_EMPTY[] = "tag value must not be empty";
const char UNKNOWN_SCALAR_STYLE[] = "unknown scalar style";
const char UNKNOWN_STATE[] = "unknown emitter state";

// Set as the tag handle of an untagged scalar that ends up quoted although it was marked implicit
// for plain style alone (see selectScalarStyle).
const yaml_char_t NON_SPECIFIC_TAG[] = "!";

struct DefaultTagDirective {
    const char *handle;
    const char *prefix;
};

// Known in every document without being declared. They are added after the document's own
// directives, so a document that declares "!" or "!!" itself keeps its own prefix.
const DefaultTagDirective DEFAULT_TAG_DIRECTIVES[] = {
    {"!", "!"},
    {"!!", "tag:yaml.org,2002:"},
};

// Returns 0 so that a step can record the error and fail in one statement. The message is stored
// as a pointer and not copied, so it must outlive the emitter; the constants above do.
int setEmitterError(yaml_emitter_t *emitter, const char *problem)
{
    emitter->error = YAML_EMITTER_ERROR;
    emitter->problem = problem;
    return 0;
}

// Has no message: the error code alone tells the caller, and a problem text set earlier is
// dropped.
int setMemoryError(yaml_emitter_t *emitter)
{
    emitter->error = YAML_MEMORY_ERROR;
    emitter->problem = nullptr;
    return 0;
}

uint32_t textLength(const yaml_char_t *text)
{
    return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char *>(text)));
}

// A comment without storage and one that was cleared both count as 0 bytes.
uint32_t commentLength(const yaml_comment_t &comment)
{
    return comment.start && comment.last > comment.start
               ? static_cast<uint32_t>(comment.last - comment.start)
               : 0;
}

// The characters accepted in anchors, aliases and between the "!" marks of a tag handle: ASCII
// letters, digits, "_" and "-".
bool isAlpha(yaml_char_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_' || c == '-';
}

// Knows the breaks of YAML 1.1: CR, LF, U+0085 (C2 85), U+2028 and U+2029 (E2 80 A8 and E2 80 A9).
// Each following byte is compared only after a check that it lies before the end.
bool isBreakAt(const yaml_char_t *pointer, const yaml_char_t *end)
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

// The end of the text counts as a blank, so an indicator in last place is treated as followed by
// whitespace: the ":" in "a:" forbids the plain style just as the one in "a: b" does.
bool isBlankzAt(const yaml_char_t *pointer, const yaml_char_t *end)
{
    return pointer >= end || *pointer == 0 || *pointer == ' ' || *pointer == '\t' ||
           isBreakAt(pointer, end);
}

// The pointer must lie before the end, since its byte is read. A bad lead byte or a cut-off
// sequence counts as one byte, so a loop that steps by this width makes progress and cannot jump
// past the end.
uint32_t widthAt(const yaml_char_t *pointer, const yaml_char_t *end)
{
    uint32_t width = yaml_utf8_width(*pointer);
    if (width == 0 || pointer + width > end)
        return 1;
    return width;
}

// Expects a width from widthAt. The lead byte gives its low bits and each further byte six more:
// C2 A0 gives 0x02, then 0x02 << 6 | 0x20 = 0xA0.
uint32_t codePointAt(const yaml_char_t *pointer, uint32_t width)
{
    if (width == 1)
        return *pointer;
    uint32_t value = width == 2 ? (*pointer & 0x1Fu) : width == 3 ? (*pointer & 0x0Fu) : (*pointer & 0x07u);
    for (uint32_t k = 1; k < width; ++k)
        value = (value << 6) | (pointer[k] & 0x3Fu);
    return value;
}

// The pending end-of-line comment of an earlier scalar, written where the
// current line ends.
int writePendingComment(yaml_emitter_t *emitter)
{
    uint32_t length = commentLength(emitter->end_of_line_comment);
    if (!length)
        return 1;
    if (!yaml_emitter_write_comment(emitter, emitter->end_of_line_comment.start, length, 0))
        return 0;
    // Cleared once written, or the next place where a line ends would write the same comment
    // again.
    yaml_comment_clear(&emitter->end_of_line_comment);
    return 1;
}

// A pending comment ended the line of an earlier scalar, so it goes before
// the comment lines that stood below that line.
int writeNewLineComment(yaml_emitter_t *emitter, yaml_event_t *event)
{
    // An event without comment lines leaves the pending comment where it is, since the current
    // line may still go on.
    uint32_t length = commentLength(event->new_line_comment);
    if (length && !writePendingComment(emitter))
        return 0;
    return yaml_emitter_write_comment(emitter, event->new_line_comment.start, length, 1);
}

// Only scalars and aliases are asked: they are the nodes whose end-of-line comment is placed by
// placeEndOfLineComment or written with a block scalar.
bool hasEndOfLineComment(const yaml_event_t *event)
{
    return (event->type == YAML_SCALAR_EVENT || event->type == YAML_ALIAS_EVENT) &&
           commentLength(event->end_of_line_comment) > 0;
}

// Handles are unique on the stack. With allowDuplicates an existing handle is kept and the call
// succeeds, which is how the defaults give way to a document's own directives; without it a
// repeated handle is an error.
int appendTagDirective(yaml_emitter_t *emitter, const yaml_char_t *handle,
                       const yaml_char_t *prefix, bool allowDuplicates)
{
    for (yaml_tag_directive_t *d = emitter->tag_directives.start; d != emitter->tag_directives.top;
         ++d) {
        if (std::strcmp(reinterpret_cast<const char *>(handle),
                        reinterpret_cast<const char *>(d->handle)) == 0) {
            if (allowDuplicates)
                return 1;
            return setEmitterError(emitter, DUPLICATE_TAG_DIRECTIVE);
        }
    }
    // The stack keeps copies of its own, because the event that brought the directive is deleted
    // before the document's nodes are written.
    yaml_tag_directive_t copy;
    copy.handle = yaml_strdup(handle);
    copy.prefix = yaml_strdup(prefix);
    if (!copy.handle || !copy.prefix || !yaml_stack_push(&emitter->tag_directives, copy)) {
        yaml_free(copy.handle);
        yaml_free(copy.prefix);
        return setMemoryError(emitter);
    }
    return 1;
}

// Used at the end of each document, since directives hold for one document, and when the emitter
// is deleted.
void dropTagDirectives(yaml_emitter_t *emitter)
{
    while (!yaml_stack_empty(&emitter->tag_directives)) {
        yaml_tag_directive_t directive = yaml_stack_pop(&emitter->tag_directives);
        yaml_free(directive.handle);
        yaml_free(directive.prefix);
    }
}

// The pushed state is the one that takes over when the node about to be written is complete. Gives
// 1, or 0 with the memory error set.
int pushState(yaml_emitter_t *emitter, yaml_emitter_state_t state)
{
    return yaml_stack_push(&emitter->states, state) || setMemoryError(emitter);
}

// The old indent is pushed in every case, also when the value stays the same, so that one
// popIndent undoes one call.
int increaseIndent(yaml_emitter_t *emitter, bool flow, bool indentless)
{
    if (!yaml_stack_push(&emitter->indents, emitter->indent))
        return setMemoryError(emitter);
    // Before the root the indent is -1. With a best_indent of 2, a block collection at the root
    // goes to 0 and the one inside it to 2; a flow collection or scalar at the root goes to 2. An
    // indentless sequence keeps its parent's value.
    if (emitter->indent < 0)
        emitter->indent = flow ? emitter->best_indent : 0;
    else if (!indentless)
        emitter->indent += emitter->best_indent;
    return 1;
}

// Indentation and state are popped only when something was pushed; a queue
// of refused events can never drive them below their bottom.
void popIndent(yaml_emitter_t *emitter)
{
    if (!yaml_stack_empty(&emitter->indents))
        emitter->indent = yaml_stack_pop(&emitter->indents);
}

// Makes the state pushed before the node current again; an empty stack is reported as an error.
int popState(yaml_emitter_t *emitter)
{
    if (yaml_stack_empty(&emitter->states))
        return setEmitterError(emitter, UNKNOWN_STATE);
    emitter->state = yaml_stack_pop(&emitter->states);
    return 1;
}

// Looks at the requested style. The style finally written may still turn into double quotes, but
// no other style turns into a block one.
bool isBlockScalar(const yaml_event_t *event)
{
    return event->type == YAML_SCALAR_EVENT &&
           (event->data.scalar.style == YAML_LITERAL_SCALAR_STYLE ||
            event->data.scalar.style == YAML_FOLDED_SCALAR_STYLE);
}

// The first queued event after the head that is not the end of a block
// collection; the tail when there is none yet. The ends in between write
// nothing.
yaml_event_t *followingOutput(yaml_emitter_t *emitter)
{
    yaml_event_t *event = emitter->events.head + 1;
    while (event < emitter->events.tail && (event->type == YAML_SEQUENCE_END_EVENT ||
                                            event->type == YAML_MAPPING_END_EVENT))
        ++event;
    return event;
}

// Tells whether the queue's head must wait. Scalars in other styles, aliases and end events are
// written at once; starts wait because the choice between block form and "[]" or "{}", and the
// placing of comments, depend on the events behind them.
bool needMoreEvents(yaml_emitter_t *emitter)
{
    if (yaml_queue_empty(&emitter->events))
        return true;
    // A literal or folded scalar waits for the events that close collections
    // after it and the first event that writes something, whose comment
    // lines it writes below itself.
    const yaml_event_t *head = emitter->events.head;
    if (isBlockScalar(head))
        return followingOutput(emitter) == emitter->events.tail;
    long accumulate = 0;
    switch (head->type) {
    case YAML_DOCUMENT_START_EVENT: accumulate = 1; break;
    case YAML_SEQUENCE_START_EVENT: accumulate = 2; break;
    case YAML_MAPPING_START_EVENT: accumulate = 3; break;
    default: return false;
    }
    // The head does not count itself: a sequence start is released when three events are queued, a
    // mapping start when four are.
    if (emitter->events.tail - emitter->events.head > accumulate)
        return false;
    // A structure that is already closed needs no further lookahead. For a sequence start followed
    // by its end the level goes 1, 0 and the head is released with two events, below the limit
    // above.
    int level = 0;
    for (yaml_event_t *event = emitter->events.head; event != emitter->events.tail; ++event) {
        switch (event->type) {
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_START_EVENT:
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT:
            ++level;
            break;
        case YAML_STREAM_END_EVENT:
        case YAML_DOCUMENT_END_EVENT:
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            --level;
            break;
        default:
            break;
        }
        if (!level)
            return false;
    }
    return true;
}

// Relies on needMoreEvents having held the start back until its next event was queued; with the
// start alone the answer is no.
bool checkEmptySequence(const yaml_emitter_t *emitter)
{
    return emitter->events.tail - emitter->events.head >= 2 &&
           emitter->events.head[0].type == YAML_SEQUENCE_START_EVENT &&
           emitter->events.head[1].type == YAML_SEQUENCE_END_EVENT;
}

bool checkEmptyMapping(const yaml_emitter_t *emitter)
{
    return emitter->events.tail - emitter->events.head >= 2 &&
           emitter->events.head[0].type == YAML_MAPPING_START_EVENT &&
           emitter->events.head[1].type == YAML_MAPPING_END_EVENT;
}

// A collection is never written as a simple key, not even an empty one: the
// reader refuses a flow collection followed by ":" ("mapping values are not
// allowed in this context"), so such a key is written after "?".
bool checkSimpleKey(const yaml_emitter_t *emitter)
{
    // Uses what analyzeEvent recorded for this same event, so the analysis must have run first.
    const yaml_event_t *event = emitter->events.head;
    uint32_t length = 0;
    switch (event->type) {
    case YAML_ALIAS_EVENT:
        length += emitter->anchor_data.anchor_length;
        break;
    case YAML_SCALAR_EVENT:
        if (emitter->scalar_data.multiline)
            return false;
        // The length is counted in bytes over everything that stands before the ":" apart from
        // separators and quotes: anchor, tag handle, tag suffix and value.
        length += emitter->anchor_data.anchor_length + emitter->tag_data.handle_length +
                  emitter->tag_data.suffix_length + emitter->scalar_data.length;
        break;
    default:
        return false;
    }
    return length <= YAML_MAX_SIMPLE_KEY_OUTPUT_LENGTH;
}

// Accepts a name made of isAlpha characters and gives anchors and aliases error texts of their
// own.
int analyzeAnchor(yaml_emitter_t *emitter, yaml_char_t *anchor, bool alias)
{
    uint32_t length = textLength(anchor);
    if (!length)
        return setEmitterError(emitter, alias ? ALIAS_EMPTY : ANCHOR_EMPTY);
    for (uint32_t k = 0; k < length; ++k)
        if (!isAlpha(anchor[k]))
            return setEmitterError(emitter, alias ? ALIAS_ALPHA : ANCHOR_ALPHA);
    // Points into the event's own text, which stays valid until the event is deleted after its
    // step.
    emitter->anchor_data.anchor = anchor;
    emitter->anchor_data.anchor_length = length;
    emitter->anchor_data.alias = alias;
    return 1;
}

// Splits a tag at the first directive whose prefix it starts with. With the prefix "!" the tag
// "!point" becomes the handle "!" and the suffix "point". The document's own directives lie first
// on the stack and are tried first.
int analyzeTag(yaml_emitter_t *emitter, yaml_char_t *tag)
{
    uint32_t length = textLength(tag);
    if (!length)
        return setEmitterError(emitter, TAG_EMPTY);
    for (yaml_tag_directive_t *d = emitter->tag_directives.start; d != emitter->tag_directives.top;
         ++d) {
        uint32_t prefixLength = textLength(d->prefix);
        // The prefix must be shorter than the tag, so a handle found here comes with a suffix that
        // is not empty.
        if (prefixLength < length && std::memcmp(d->prefix, tag, prefixLength) == 0) {
            emitter->tag_data.handle = d->handle;
            emitter->tag_data.handle_length = textLength(d->handle);
            emitter->tag_data.suffix = tag + prefixLength;
            emitter->tag_data.suffix_length = length - prefixLength;
            return 1;
        }
    }
    // No directive fits: the whole tag becomes the suffix and the handle stays null.
    emitter->tag_data.suffix = tag;
    emitter->tag_data.suffix_length = length;
    return 1;
}

// The character tests of the scalar analysis; for a text of ASCII bytes only
// every character is one byte and the multi-byte breaks cannot occur, which
// saves decoding each character.
template <bool Ascii>
struct TextOf {
    static uint32_t width(const yaml_char_t *pointer, const yaml_char_t *end)
    {
        return Ascii ? 1 : widthAt(pointer, end);
    }
    static bool isBreak(const yaml_char_t *pointer, const yaml_char_t *end)
    {
        if (!Ascii)
            return isBreakAt(pointer, end);
        return pointer < end && (*pointer == '\r' || *pointer == '\n');
    }
    static bool isBlankz(const yaml_char_t *pointer, const yaml_char_t *end)
    {
        if (!Ascii)
            return isBlankzAt(pointer, end);
        return pointer >= end || *pointer == 0 || *pointer == ' ' || *pointer == '\t' ||
               *pointer == '\r' || *pointer == '\n';
    }
};

// Collects the bits of all bytes and tests the high bit once at the end, which spares a branch for
// each byte. Control characters and zero bytes count as ASCII here; an empty text does too.
bool isAsciiText(const yaml_char_t *value, uint32_t length)
{
    yaml_char_t any = 0;
    for (uint32_t k = 0; k < length; ++k)
        any |= value[k];
    return (any & 0x80) == 0;
}

// Bytes that tell the analysis nothing inside a text: printable ASCII and no
// indicator wherever it stands (a space only when neither first nor last).
struct QuietBytes {
    bool quiet[256];
    // The loop starts at 0x20 because strchr would also find the terminating zero of its list.
    // Control characters and bytes from 0x7F up stay false, so they send a text to the full
    // analysis. Quotes, "&" or "*" are quiet, since they matter in first place only.
    QuietBytes() : quiet()
    {
        for (int c = 0x20; c <= 0x7E; ++c)
            quiet[c] = std::strchr(",?[]{}:#", c) == nullptr;
    }
};

// A text of quiet bytes whose first byte starts no indicator (nor "---" or
// "...") can be written in every style; the full analysis gives the same.
bool isQuietText(const yaml_char_t *value, uint32_t length)
{
    // Needs a length of at least 1, because the first and last bytes are read. "a b" is quiet; "a:
    // b" fails on the colon and "a " on its last byte. The table is built on the first call and
    // shared afterwards.
    static const QuietBytes bytes;
    yaml_char_t first = value[0];
    if (!((first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z') ||
          (first >= 'a' && first <= 'z')) ||
        value[length - 1] == ' ')
        return false;
    for (uint32_t k = 1; k < length; ++k)
        if (!bytes.quiet[value[k]])
            return false;
    return true;
}

// One pass over a text that is not empty collects what stands in it; the flags then strike out the
// styles that could not carry it. Double quotes have no flag because they can carry any text and
// are the last resort. "a: b" loses both plain styles and keeps single quotes.
template <bool Ascii>
void analyzeScalarText(yaml_emitter_t *emitter, yaml_char_t *value, uint32_t length)
{
    typedef TextOf<Ascii> Text;
    yaml_scalar_data_t &data = emitter->scalar_data;

    bool blockIndicators = false, flowIndicators = false, lineBreaks = false;
    bool specialCharacters = false;
    bool leadingSpace = false, leadingBreak = false, trailingSpace = false, trailingBreak = false;
    bool breakSpace = false, spaceBreak = false, previousSpace = false, previousBreak = false;

    const yaml_char_t *end = value + length;
    // At the start of a line these would read as a document marker, so the text may not be plain.
    if (length >= 3 && ((value[0] == '-' && value[1] == '-' && value[2] == '-') ||
                        (value[0] == '.' && value[1] == '.' && value[2] == '.'))) {
        blockIndicators = true;
        flowIndicators = true;
    }

    bool precededByWhitespace = true;
    const yaml_char_t *pointer = value;
    // Looks at the character after the current one; for a text of one character that is the end,
    // which counts as blank.
    bool followedByWhitespace = Text::isBlankz(pointer + Text::width(pointer, end), end);
    while (pointer < end) {
        uint32_t width = Text::width(pointer, end);
        yaml_char_t c = *pointer;
        bool first = pointer == value;
        bool last = pointer + width >= end;
        if (first) {
            // Characters that start another construct when they come first, such as an anchor, an
            // alias, a tag, a quote or a flow collection.
            switch (c) {
            case '#': case ',': case '[': case ']': case '{': case '}': case '&': case '*':
            case '!': case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
                flowIndicators = true;
                blockIndicators = true;
                break;
            // In block context these two matter only before whitespace, so ":a" may be plain there
            // but not inside a flow collection.
            case '?': case ':':
                flowIndicators = true;
                if (followedByWhitespace)
                    blockIndicators = true;
                break;
            // A dash is an item indicator only before whitespace: "-1" may be plain, "- 1" may
            // not.
            case '-':
                if (followedByWhitespace) {
                    flowIndicators = true;
                    blockIndicators = true;
                }
                break;
            default:
                break;
            }
        } else {
            // Inside the text fewer characters matter. "a:b" may be plain in block context but not
            // in flow, while "a: b" is plain in neither; "a#b" may be plain, and "a #b" would
            // start a comment.
            switch (c) {
            case ',': case '?': case '[': case ']': case '{': case '}':
                flowIndicators = true;
                break;
            case ':':
                flowIndicators = true;
                if (followedByWhitespace)
                    blockIndicators = true;
                break;
            case '#':
                if (precededByWhitespace) {
                    flowIndicators = true;
                    blockIndicators = true;
                }
                break;
            default:
                break;
            }
        }

        // Everything but line feed and printable ASCII is special unless the emitter may write
        // Unicode; then U+00A0 to U+FFFD is allowed too, without the surrogates and U+FEFF. A tab
        // or a carriage return is special in either case.
        uint32_t code = codePointAt(pointer, width);
        bool printableAscii = code == '\n' || (code >= 0x20 && code <= 0x7E);
        bool printableUnicode = emitter->unicode &&
                                ((code >= 0xA0 && code <= 0xD7FF) ||
                                 (code >= 0xE000 && code <= 0xFFFD)) &&
                                code != 0xFEFF;
        if (!printableAscii && !printableUnicode)
            specialCharacters = true;

        bool isBreak = Text::isBreak(pointer, end);
        if (isBreak)
            lineBreaks = true;

        // Remembers whether the previous character was a space or a break, to find the two joints
        // that folding would change: a space after a break ("a\n b") and a space before a break
        // ("a \nb").
        if (c == ' ') {
            if (first)
                leadingSpace = true;
            if (last)
                trailingSpace = true;
            if (previousBreak)
                breakSpace = true;
            previousSpace = true;
            previousBreak = false;
        } else if (isBreak) {
            if (first)
                leadingBreak = true;
            if (last)
                trailingBreak = true;
            if (previousSpace)
                spaceBreak = true;
            previousBreak = true;
            previousSpace = false;
        } else {
            previousSpace = false;
            previousBreak = false;
        }

        // Must be taken before the pointer moves on: it describes the current character, which the
        // next round sees as the one before it.
        precededByWhitespace = Text::isBlankz(pointer, end);
        pointer += width;
        // At the end there is no character left whose width could be read.
        if (pointer < end)
            followedByWhitespace = Text::isBlankz(pointer + Text::width(pointer, end), end);
    }

    data.multiline = lineBreaks;
    data.flow_plain_allowed = 1;
    data.block_plain_allowed = 1;
    data.single_quoted_allowed = 1;
    data.block_allowed = 1;
    // Whitespace at either end of a plain scalar is not part of its value and would be lost on
    // reading.
    if (leadingSpace || leadingBreak || trailingSpace || trailingBreak) {
        data.flow_plain_allowed = 0;
        data.block_plain_allowed = 0;
    }
    if (trailingSpace)
        data.block_allowed = 0;
    // A line that begins with a space keeps it in a block scalar, but plain and single-quoted text
    // drop it when lines are folded.
    if (breakSpace) {
        data.flow_plain_allowed = 0;
        data.block_plain_allowed = 0;
        data.single_quoted_allowed = 0;
    }
    // Escapes exist only in double quotes, so these texts are left with that style.
    if (spaceBreak || specialCharacters) {
        data.flow_plain_allowed = 0;
        data.block_plain_allowed = 0;
        data.single_quoted_allowed = 0;
        data.block_allowed = 0;
    }
    if (lineBreaks) {
        data.flow_plain_allowed = 0;
        data.block_plain_allowed = 0;
    }
    // The two plain flags stay apart because the context is known only in selectScalarStyle, which
    // tests the one that fits the current flow level.
    if (flowIndicators)
        data.flow_plain_allowed = 0;
    if (blockIndicators)
        data.block_plain_allowed = 0;
}

// The value pointer is borrowed from the event, so the record may be used only while that event is
// being written.
void analyzeScalar(yaml_emitter_t *emitter, yaml_char_t *value, uint32_t length)
{
    yaml_scalar_data_t &data = emitter->scalar_data;
    data.value = value;
    data.length = length;
    // An empty text can be plain in block context, where nothing at all stands for it, or single
    // quoted; in flow context and as a block scalar it is refused.
    if (!length) {
        data.multiline = 0;
        data.flow_plain_allowed = 0;
        data.block_plain_allowed = 1;
        data.single_quoted_allowed = 1;
        data.block_allowed = 0;
        return;
    }
    if (isQuietText(value, length)) {
        data.multiline = 0;
        data.flow_plain_allowed = 1;
        data.block_plain_allowed = 1;
        data.single_quoted_allowed = 1;
        data.block_allowed = 1;
    } else if (isAsciiText(value, length))
        analyzeScalarText<true>(emitter, value, length);
    else
        analyzeScalarText<false>(emitter, value, length);
}

// Collects what the step for this event needs and writes nothing. It must run directly before
// stateMachine, because there is one set of records for the event at the head.
int analyzeEvent(yaml_emitter_t *emitter, yaml_event_t *event)
{
    // Reset for every event, or an anchor or tag of the previous node would be written again on
    // this one.
    emitter->anchor_data = yaml_anchor_data_t();
    emitter->tag_data = yaml_tag_data_t();
    emitter->scalar_data = yaml_scalar_data_t();

    switch (event->type) {
    case YAML_ALIAS_EVENT:
        if (!event->data.alias.anchor)
            return setEmitterError(emitter, ALIAS_EMPTY);
        return analyzeAnchor(emitter, event->data.alias.anchor, true);
    case YAML_SCALAR_EVENT:
        if (event->data.scalar.anchor && !analyzeAnchor(emitter, event->data.scalar.anchor, false))
            return 0;
        // If either implicit flag is set the tag is not recorded, so it is not written.
        // Collections do the same with their single flag.
        if (event->data.scalar.tag && !event->data.scalar.plain_implicit &&
            !event->data.scalar.quoted_implicit && !analyzeTag(emitter, event->data.scalar.tag))
            return 0;
        if (!event->data.scalar.value)
            return setEmitterError(emitter, EXPECTED_NODE);
        analyzeScalar(emitter, event->data.scalar.value, event->data.scalar.length);
        return 1;
    case YAML_SEQUENCE_START_EVENT:
        if (event->data.sequence_start.anchor &&
            !analyzeAnchor(emitter, event->data.sequence_start.anchor, false))
            return 0;
        if (event->data.sequence_start.tag && !event->data.sequence_start.implicit &&
            !analyzeTag(emitter, event->data.sequence_start.tag))
            return 0;
        return 1;
    case YAML_MAPPING_START_EVENT:
        if (event->data.mapping_start.anchor &&
            !analyzeAnchor(emitter, event->data.mapping_start.anchor, false))
            return 0;
        if (event->data.mapping_start.tag && !event->data.mapping_start.implicit &&
            !analyzeTag(emitter, event->data.mapping_start.tag))
            return 0;
        return 1;
    default:
        return 1;
    }
}

// quoteEmpty: an empty value is quoted, so that its comment has something to
// follow (see emitNode).
int selectScalarStyle(yaml_emitter_t *emitter, yaml_event_t *event, bool quoteEmpty)
{
    yaml_scalar_style_t style = event->data.scalar.style;
    if (style < YAML_ANY_SCALAR_STYLE || style > YAML_FOLDED_SCALAR_STYLE)
        return setEmitterError(emitter, UNKNOWN_SCALAR_STYLE);
    // Without a tag at least one of the implicit flags must be set, or the output would not tell
    // how the value is to be resolved.
    bool noTag = !emitter->tag_data.handle && !emitter->tag_data.suffix;
    if (noTag && !event->data.scalar.plain_implicit && !event->data.scalar.quoted_implicit)
        return setEmitterError(emitter, NO_TAG_NOR_IMPLICIT);

    if (style == YAML_ANY_SCALAR_STYLE)
        style = YAML_PLAIN_SCALAR_STYLE;
    // A simple key has to stay on one line, and double quotes can write a break as an escape.
    if (emitter->simple_key_context && emitter->scalar_data.multiline)
        style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;

    // From here the style can only move on from plain to single quotes and from there to double
    // quotes, so the order of the tests matters. "a: b" stops at single quotes; "a\tb" is refused
    // there too and ends in double quotes.
    if (style == YAML_PLAIN_SCALAR_STYLE) {
        if ((emitter->flow_level && !emitter->scalar_data.flow_plain_allowed) ||
            (!emitter->flow_level && !emitter->scalar_data.block_plain_allowed))
            style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
        // An empty plain text leaves nothing to see, so where something must stand it is written
        // as a pair of quotes.
        if (!emitter->scalar_data.length &&
            (emitter->flow_level || emitter->simple_key_context || quoteEmpty))
            style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
        // The value is not to be resolved as plain text, so it may not look like plain text.
        if (noTag && !event->data.scalar.plain_implicit)
            style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
    }
    if (style == YAML_SINGLE_QUOTED_SCALAR_STYLE && !emitter->scalar_data.single_quoted_allowed)
        style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    // Block scalars need lines of their own, which neither a flow collection nor a simple key can
    // give them.
    if ((style == YAML_LITERAL_SCALAR_STYLE || style == YAML_FOLDED_SCALAR_STYLE) &&
        (!emitter->scalar_data.block_allowed || emitter->flow_level ||
         emitter->simple_key_context))
        style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;

    // The style has become a quoted or block one without permission to leave out the tag, so "!"
    // is written. This sets tag data, which is why the style must be chosen before
    // yaml_emitter_process_tag runs.
    if (noTag && !event->data.scalar.quoted_implicit && style != YAML_PLAIN_SCALAR_STYLE) {
        emitter->tag_data.handle = const_cast<yaml_char_t *>(NON_SPECIFIC_TAG);
        emitter->tag_data.handle_length = 1;
    }
    emitter->scalar_data.style = style;
    return 1;
}

// A literal or folded scalar writes the first line of its end-of-line
// comment on its header line.
int processScalar(yaml_emitter_t *emitter, const yaml_comment_t &comment)
{
    const yaml_scalar_data_t &data = emitter->scalar_data;
    // A simple key may not be folded over several lines, however long it is.
    int allowBreaks = !emitter->simple_key_context;
    switch (data.style) {
    case YAML_PLAIN_SCALAR_STYLE:
        return yaml_emitter_write_plain_scalar(emitter, data.value, data.length, allowBreaks);
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
        return yaml_emitter_write_single_quoted_scalar(emitter, data.value, data.length,
                                                       allowBreaks);
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
        return yaml_emitter_write_double_quoted_scalar(emitter, data.value, data.length,
                                                       allowBreaks);
    case YAML_LITERAL_SCALAR_STYLE:
        return yaml_emitter_write_literal_scalar(
            emitter, data.value, data.length, comment.start,
            yaml_emitter_header_comment_length(comment.start, commentLength(comment)));
    case YAML_FOLDED_SCALAR_STYLE:
        return yaml_emitter_write_folded_scalar(
            emitter, data.value, data.length, comment.start,
            yaml_emitter_header_comment_length(comment.start, commentLength(comment)));
    default:
        return setEmitterError(emitter, UNKNOWN_SCALAR_STYLE);
    }
}

int emitNode(yaml_emitter_t *emitter, yaml_event_t *event, bool root, bool sequence,
             bool mapping, bool simpleKey);

// The end-of-line comment of a scalar or alias: written now after a mapping
// value (a key's comment was written before a value that has one), else kept
// until the line ends (after a key's ":" and value, or a flow collection's
// end).
int placeEndOfLineComment(yaml_emitter_t *emitter, yaml_event_t *event)
{
    // This reads the state of the step still in progress, so it has to run before popState
    // replaces it.
    if (emitter->state == YAML_EMIT_BLOCK_MAPPING_SIMPLE_VALUE_STATE ||
        emitter->state == YAML_EMIT_BLOCK_MAPPING_VALUE_STATE)
        return yaml_emitter_write_comment(emitter, event->end_of_line_comment.start,
                                          commentLength(event->end_of_line_comment), 0);
    // There is one slot for a pending comment: the copy replaces what was in it, and an empty
    // source clears it.
    yaml_comment_copy(&emitter->end_of_line_comment, &event->end_of_line_comment);
    // yaml_comment_copy reports nothing when memory runs out, but then leaves the target empty; a
    // source with text beside an empty copy shows that.
    if (commentLength(event->end_of_line_comment) &&
        commentLength(emitter->end_of_line_comment) == 0)
        return setMemoryError(emitter);
    return 1;
}

// Writes one scalar: style first, then anchor and tag, then the text, then its comment. Indent and
// state are popped last, since the comment's place depends on the state and further lines depend
// on the indent.
int emitScalar(yaml_emitter_t *emitter, yaml_event_t *event, bool quoteEmpty)
{
    if (!selectScalarStyle(emitter, event, quoteEmpty))
        return 0;
    const bool block = emitter->scalar_data.style == YAML_LITERAL_SCALAR_STYLE ||
                       emitter->scalar_data.style == YAML_FOLDED_SCALAR_STYLE;
    if (!yaml_emitter_process_anchor(emitter) || !yaml_emitter_process_tag(emitter))
        return 0;
    // Raised as for a flow node, so that further lines of the scalar stand right of the parent: at
    // the root, where the indent is -1, they start at best_indent.
    if (!increaseIndent(emitter, true, false))
        return 0;
    if (!processScalar(emitter, event->end_of_line_comment))
        return 0;
    if (block) {
        // Nothing may follow a block scalar on its last line, and comment
        // lines after it must stand left of its content: a pending comment
        // (a key's is written before the scalar), the lines of its own
        // comment after the header's and the comment lines of the events up
        // to the next output are written below it now.
        const uint32_t length = commentLength(event->end_of_line_comment);
        // Splits the comment where processScalar split it: the first part is already on the header
        // line, and the bytes from this offset on go below the text.
        const uint32_t header =
            yaml_emitter_header_comment_length(event->end_of_line_comment.start, length);
        if (!yaml_emitter_write_comment_below_block_scalar(
                emitter, emitter->end_of_line_comment.start,
                commentLength(emitter->end_of_line_comment), 1) ||
            !yaml_emitter_write_comment_below_block_scalar(
                emitter, event->end_of_line_comment.start + header, length - header, 0))
            return 0;
        yaml_comment_clear(&emitter->end_of_line_comment);
        // The range includes the first event that writes something, whose lines stood directly
        // below the scalar. needMoreEvents has waited for it.
        yaml_event_t *last = followingOutput(emitter);
        for (yaml_event_t *next = emitter->events.head + 1;
             next < emitter->events.tail && next <= last; ++next) {
            if (!yaml_emitter_write_comment_below_block_scalar(
                    emitter, next->new_line_comment.start, commentLength(next->new_line_comment),
                    0))
                return 0;
            // Cleared so that the event does not write its lines a second time when it reaches the
            // head of the queue.
            yaml_comment_clear(&next->new_line_comment);
        }
    } else if (!placeEndOfLineComment(emitter, event)) {
        return 0;
    }
    popIndent(emitter);
    return popState(emitter);
}

// Writes a node in the place described by the flags. The caller has pushed the state that follows
// the node: scalars and aliases pop it before returning, while a collection start only sets its
// first-item state and leaves the pushed one for its end event.
int emitNode(yaml_emitter_t *emitter, yaml_event_t *event, bool root, bool sequence,
             bool mapping, bool simpleKey)
{
    // Kept in the emitter because later functions read it: the scalar style depends on the simple
    // key context, and a block sequence looks at the mapping context for its indent.
    emitter->root_context = root;
    emitter->sequence_context = sequence;
    emitter->mapping_context = mapping;
    emitter->simple_key_context = simpleKey;

    // A key's comment ends the key's line when the value is a block scalar
    // (whose last line nothing may follow) or brings an end-of-line comment
    // of its own: the value then starts the next line, so that each comment
    // stays on its own item's line, in order.
    if (emitter->state == YAML_EMIT_BLOCK_MAPPING_SIMPLE_VALUE_STATE &&
        (isBlockScalar(event) || hasEndOfLineComment(event)) && !writePendingComment(emitter))
        return 0;
    // An empty value writes nothing: when its own comment would then stand
    // alone on a line, or only after a document's "---" (where the reader
    // does not give it to the value), the value is quoted.
    const bool quoteEmpty = hasEndOfLineComment(event) && (emitter->comment_ends_line || root);

    // A node that starts on the line of a comment moves below it, indented
    // from its parent; a block collection without properties starts on a new
    // line anyway.
    bool writesOnLine = event->type == YAML_ALIAS_EVENT || event->type == YAML_SCALAR_EVENT ||
                        emitter->anchor_data.anchor || emitter->tag_data.handle ||
                        emitter->tag_data.suffix || emitter->flow_level ||
                        (event->type == YAML_SEQUENCE_START_EVENT &&
                         (event->data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE ||
                          checkEmptySequence(emitter))) ||
                        (event->type == YAML_MAPPING_START_EVENT &&
                         (event->data.mapping_start.style == YAML_FLOW_MAPPING_STYLE ||
                          checkEmptyMapping(emitter)));
    // An empty plain value in block context writes nothing: moving it below
    // the comment would leave a line of blanks.
    bool writesNothing = !quoteEmpty && event->type == YAML_SCALAR_EVENT &&
                         event->data.scalar.length == 0 &&
                         !emitter->anchor_data.anchor && !emitter->tag_data.handle &&
                         !emitter->tag_data.suffix && !emitter->flow_level && !simpleKey &&
                         event->data.scalar.plain_implicit &&
                         (event->data.scalar.style == YAML_ANY_SCALAR_STYLE ||
                          event->data.scalar.style == YAML_PLAIN_SCALAR_STYLE);
    // Done before the anchor and tag are written, so that they move below the comment together
    // with the node.
    if (writesOnLine && !writesNothing && !yaml_emitter_leave_comment_line(emitter))
        return 0;

    switch (event->type) {
    case YAML_ALIAS_EVENT:
        if (!yaml_emitter_process_anchor(emitter) || !placeEndOfLineComment(emitter, event))
            return 0;
        return popState(emitter);
    case YAML_SCALAR_EVENT:
        return emitScalar(emitter, event, quoteEmpty);
    case YAML_SEQUENCE_START_EVENT:
        if (!yaml_emitter_process_anchor(emitter) || !yaml_emitter_process_tag(emitter))
            return 0;
        // Inside a flow collection everything nested is flow as well, whatever style it asks for.
        // An empty sequence takes this way too, because block style has no item by which to show
        // it.
        emitter->state = (emitter->flow_level ||
                          event->data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE ||
                          checkEmptySequence(emitter))
                             ? YAML_EMIT_FLOW_SEQUENCE_FIRST_ITEM_STATE
                             : YAML_EMIT_BLOCK_SEQUENCE_FIRST_ITEM_STATE;
        return 1;
    case YAML_MAPPING_START_EVENT:
        if (!yaml_emitter_process_anchor(emitter) || !yaml_emitter_process_tag(emitter))
            return 0;
        emitter->state = (emitter->flow_level ||
                          event->data.mapping_start.style == YAML_FLOW_MAPPING_STYLE ||
                          checkEmptyMapping(emitter))
                             ? YAML_EMIT_FLOW_MAPPING_FIRST_KEY_STATE
                             : YAML_EMIT_BLOCK_MAPPING_FIRST_KEY_STATE;
        return 1;
    default:
        return setEmitterError(emitter, EXPECTED_NODE);
    }
}

// Settles the output settings, puts the position at its start and, for other encodings than UTF-8,
// writes a byte order mark before anything else.
int emitStreamStart(yaml_emitter_t *emitter, yaml_event_t *event)
{
    if (event->type != YAML_STREAM_START_EVENT)
        return setEmitterError(emitter, EXPECTED_STREAM_START);
    // An encoding already set on the emitter wins over that of the event, and UTF-8 is used when
    // neither names one.
    if (!emitter->encoding)
        emitter->encoding = event->data.stream_start.encoding;
    if (!emitter->encoding)
        emitter->encoding = YAML_UTF8_ENCODING;
    if (emitter->best_indent < 2 || emitter->best_indent > 9)
        emitter->best_indent = 2;
    // Runs after best_indent is settled, because the lower limit depends on it: with an indent of
    // 4 a width of 8 becomes 80 and a width of 9 is kept. A negative width means no limit.
    if (emitter->best_width >= 0 && emitter->best_width <= emitter->best_indent * 2)
        emitter->best_width = 80;
    if (emitter->best_width < 0)
        emitter->best_width = INT32_MAX;
    if (emitter->line_break < YAML_CR_BREAK || emitter->line_break > YAML_CRLN_BREAK)
        emitter->line_break = YAML_LN_BREAK;
    // -1 stands for being outside any node; increaseIndent turns it into the first real indent.
    emitter->indent = -1;
    emitter->line = 0;
    emitter->column = 0;
    emitter->whitespace = 1;
    emitter->indention = 1;
    if (emitter->encoding != YAML_UTF8_ENCODING && !yaml_emitter_write_bom(emitter))
        return 0;
    emitter->state = YAML_EMIT_FIRST_DOCUMENT_START_STATE;
    return writeNewLineComment(emitter, event);
}

// Checks one directive before it is stored, and tells a missing handle from a missing prefix.
int analyzeTagDirective(yaml_emitter_t *emitter, const yaml_tag_directive_t &directive)
{
    if (!directive.handle || !directive.prefix)
        return setEmitterError(emitter, directive.handle ? TAG_PREFIX_EMPTY : TAG_HANDLE_EMPTY);
    uint32_t length = textLength(directive.handle);
    if (!length)
        return setEmitterError(emitter, TAG_HANDLE_EMPTY);
    if (directive.handle[0] != '!')
        return setEmitterError(emitter, TAG_HANDLE_START);
    if (directive.handle[length - 1] != '!')
        return setEmitterError(emitter, TAG_HANDLE_END);
    // Tests what lies between the two marks: for "!e!" that is the "e", while for "!" and "!!"
    // there is nothing to test.
    for (uint32_t k = 1; k + 1 < length; ++k)
        if (!isAlpha(directive.handle[k]))
            return setEmitterError(emitter, TAG_HANDLE_ALPHA);
    if (!textLength(directive.prefix))
        return setEmitterError(emitter, TAG_PREFIX_EMPTY);
    return 1;
}

// Serves both events that can come between documents: the end of the stream, which finishes the
// output, or another document start.
int emitDocumentStart(yaml_emitter_t *emitter, yaml_event_t *event, bool first)
{
    if (event->type == YAML_STREAM_END_EVENT) {
        // While open_ended is set, the text before needs an explicit "..." to close it.
        if (emitter->open_ended) {
            if (!yaml_emitter_write_indicator(emitter, "...", 1, 0, 0) ||
                !yaml_emitter_write_indent(emitter))
                return 0;
        }
        // The output ends with a line break, also after a comment.
        if (emitter->comment_ends_line && !yaml_emitter_write_indent(emitter))
            return 0;
        if (!yaml_emitter_flush(emitter))
            return 0;
        emitter->state = YAML_EMIT_END_STATE;
        return 1;
    }
    if (event->type != YAML_DOCUMENT_START_EVENT)
        return setEmitterError(emitter, EXPECTED_DOCUMENT_START);

    const yaml_version_directive_t *version = event->data.document_start.version_directive;
    yaml_tag_directive_t *directivesStart = event->data.document_start.tag_directives.start;
    yaml_tag_directive_t *directivesEnd = event->data.document_start.tag_directives.end;
    if (!directivesStart || !directivesEnd)
        directivesStart = directivesEnd = nullptr;

    // An event without a version is accepted; one that names a version must say 1.1, the number
    // written below.
    if (version && (version->major != 1 || version->minor != 1))
        return setEmitterError(emitter, INCOMPATIBLE_VERSION);
    // All directives are checked and stored before any text of this document start is written, and
    // a handle given twice is refused.
    for (yaml_tag_directive_t *d = directivesStart; d < directivesEnd; ++d) {
        if (!analyzeTagDirective(emitter, *d) ||
            !appendTagDirective(emitter, d->handle, d->prefix, false))
            return 0;
    }
    // Comes after the document's own directives, with duplicates allowed, so a redefined handle
    // stays as the document set it.
    for (const DefaultTagDirective &d : DEFAULT_TAG_DIRECTIVES) {
        if (!appendTagDirective(emitter, reinterpret_cast<const yaml_char_t *>(d.handle),
                                reinterpret_cast<const yaml_char_t *>(d.prefix), true))
            return 0;
    }

    // The "---" may be left out only before the first document; later ones need it to part them
    // from the text before.
    bool implicit = event->data.document_start.implicit && first;
    // A directive line would otherwise be read as more of the open document.
    if ((version || directivesStart != directivesEnd) && emitter->open_ended) {
        if (!yaml_emitter_write_indicator(emitter, "...", 1, 0, 0) ||
            !yaml_emitter_write_indent(emitter))
            return 0;
    }
    // Directives must be followed by "---", so a version or a tag directive cancels the implicit
    // start.
    if (version) {
        implicit = false;
        if (!yaml_emitter_write_indicator(emitter, "%YAML", 1, 0, 0) ||
            !yaml_emitter_write_indicator(emitter, "1.1", 1, 0, 0) ||
            !yaml_emitter_write_indent(emitter))
            return 0;
    }
    for (yaml_tag_directive_t *d = directivesStart; d < directivesEnd; ++d) {
        implicit = false;
        if (!yaml_emitter_write_indicator(emitter, "%TAG", 1, 0, 0) ||
            !yaml_emitter_write_tag_handle(emitter, d->handle, textLength(d->handle)) ||
            !yaml_emitter_write_tag_content(emitter, d->prefix, textLength(d->prefix), 1) ||
            !yaml_emitter_write_indent(emitter))
            return 0;
    }
    if (!implicit) {
        if (!yaml_emitter_write_indent(emitter) ||
            !yaml_emitter_write_indicator(emitter, "---", 1, 0, 0))
            return 0;
    }
    emitter->state = YAML_EMIT_DOCUMENT_CONTENT_STATE;
    return 1;
}

// Closes the line, writes "..." if the end is explicit and flushes, so a finished document reaches
// the output without waiting for the next one.
int emitDocumentEnd(yaml_emitter_t *emitter, yaml_event_t *event)
{
    if (event->type != YAML_DOCUMENT_END_EVENT)
        return setEmitterError(emitter, EXPECTED_DOCUMENT_END);
    // The comment of a root scalar is written on its line before the
    // document closes.
    if (!writePendingComment(emitter))
        return 0;
    if (!yaml_emitter_write_indent(emitter))
        return 0;
    if (!event->data.document_end.implicit) {
        if (!yaml_emitter_write_indicator(emitter, "...", 1, 0, 0) ||
            !yaml_emitter_write_indent(emitter))
            return 0;
    }
    if (!yaml_emitter_flush(emitter))
        return 0;
    emitter->state = YAML_EMIT_DOCUMENT_START_STATE;
    // The next document starts without this one's directives and declares its own.
    dropTagDirectives(emitter);
    return 1;
}

// The comment of the item before and then the comment lines above this one
// (or above the closing bracket), in the order in which they stood. The
// first item's lines were written by the state machine.
int writeFlowItemComments(yaml_emitter_t *emitter, yaml_event_t *event, bool first)
{
    // Without comment lines, a closing bracket leaves the pending comment for the end of the line
    // after it, while a further item writes it now, behind the ",". With comment lines the pending
    // comment goes first in either case.
    if (first || commentLength(event->new_line_comment) == 0)
        return first || event->type == YAML_SEQUENCE_END_EVENT ||
               event->type == YAML_MAPPING_END_EVENT || writePendingComment(emitter);
    return writePendingComment(emitter) && writeNewLineComment(emitter, event);
}

// Handles one item or the end of the sequence; the first call also writes the opening bracket, so
// "[]" comes out of a single start and a single end event.
int emitFlowSequenceItem(yaml_emitter_t *emitter, yaml_event_t *event, bool first)
{
    if (first) {
        if (!yaml_emitter_write_indicator(emitter, "[", 1, 1, 0) ||
            !increaseIndent(emitter, true, false))
            return 0;
        // Raised before any item is written, since nested nodes and the choice of scalar style
        // read it.
        emitter->flow_level++;
    }
    if (event->type == YAML_SEQUENCE_END_EVENT) {
        if (!writeFlowItemComments(emitter, event, first))
            return 0;
        // Level and indent go back before the bracket is written, so a bracket on a new line lines
        // up with the parent.
        emitter->flow_level--;
        popIndent(emitter);
        if (!yaml_emitter_write_indicator(emitter, "]", 0, 0, 0) || !popState(emitter))
            return 0;
        // The comment of the last item ends the line of the outermost flow
        // collection.
        return emitter->flow_level > 0 || writePendingComment(emitter);
    }
    if (!first) {
        // The comma comes before the comment of the item in front of it, because a comma behind
        // that comment would be part of the comment.
        if (!yaml_emitter_write_indicator(emitter, ",", 0, 0, 0) ||
            !writeFlowItemComments(emitter, event, first))
            return 0;
    }
    // Breaks the line before an item once the column has passed the width, so a line may run over
    // by the item that crossed it.
    if (static_cast<int>(emitter->column) > emitter->best_width &&
        !yaml_emitter_write_indent(emitter))
        return 0;
    if (!pushState(emitter, YAML_EMIT_FLOW_SEQUENCE_ITEM_STATE))
        return 0;
    return emitNode(emitter, event, false, true, false, false);
}

// Works as emitFlowSequenceItem does, with a key in place of the item; the value gets a step of
// its own.
int emitFlowMappingKey(yaml_emitter_t *emitter, yaml_event_t *event, bool first)
{
    if (first) {
        if (!yaml_emitter_write_indicator(emitter, "{", 1, 1, 0) ||
            !increaseIndent(emitter, true, false))
            return 0;
        emitter->flow_level++;
    }
    if (event->type == YAML_MAPPING_END_EVENT) {
        if (!writeFlowItemComments(emitter, event, first))
            return 0;
        emitter->flow_level--;
        popIndent(emitter);
        if (!yaml_emitter_write_indicator(emitter, "}", 0, 0, 0) || !popState(emitter))
            return 0;
        return emitter->flow_level > 0 || writePendingComment(emitter);
    }
    if (!first) {
        if (!yaml_emitter_write_indicator(emitter, ",", 0, 0, 0) ||
            !writeFlowItemComments(emitter, event, first))
            return 0;
    }
    if (static_cast<int>(emitter->column) > emitter->best_width &&
        !yaml_emitter_write_indent(emitter))
        return 0;
    // A key followed by its comment cannot be simple: the comment ends the
    // line, and a simple key must share its line with the ":".
    if (checkSimpleKey(emitter) && !hasEndOfLineComment(event)) {
        if (!pushState(emitter, YAML_EMIT_FLOW_MAPPING_SIMPLE_VALUE_STATE))
            return 0;
        return emitNode(emitter, event, false, false, true, true);
    }
    // A key that is a collection, has several lines, is too long or carries a comment goes behind
    // a "?". The other value state then makes the next step write its ":" as an indicator standing
    // apart.
    if (!yaml_emitter_write_indicator(emitter, "?", 1, 0, 0) ||
        !pushState(emitter, YAML_EMIT_FLOW_MAPPING_VALUE_STATE))
        return 0;
    return emitNode(emitter, event, false, false, true, false);
}

// After a simple key the ":" follows at once. After a "?" key the key's comment is written first,
// and the ":" may move to a new line when the width is used up.
int emitFlowMappingValue(yaml_emitter_t *emitter, yaml_event_t *event, bool simple)
{
    if (simple) {
        if (!yaml_emitter_write_indicator(emitter, ":", 0, 0, 0))
            return 0;
        // The key's comment stood before the value's comment lines.
        if (commentLength(event->new_line_comment) > 0 && !writePendingComment(emitter))
            return 0;
        if (!writeNewLineComment(emitter, event))
            return 0;
    } else {
        if (!writePendingComment(emitter))
            return 0;
        if (static_cast<int>(emitter->column) > emitter->best_width &&
            !yaml_emitter_write_indent(emitter))
            return 0;
        if (!yaml_emitter_write_indicator(emitter, ":", 1, 0, 0))
            return 0;
    }
    // The next event is either another key or the end of the mapping, and that state handles both.
    if (!pushState(emitter, YAML_EMIT_FLOW_MAPPING_KEY_STATE))
        return 0;
    return emitNode(emitter, event, false, false, true, false);
}

int emitBlockSequenceItem(yaml_emitter_t *emitter, yaml_event_t *event, bool first)
{
    // A sequence that is a mapping's value and starts behind the ":" keeps the mapping's indent,
    // so its "-" stands directly below the key; elsewhere it is indented by one step.
    if (first && !increaseIndent(emitter, false,
                                 emitter->mapping_context && !emitter->indention))
        return 0;
    // A block collection has no closing mark: its end only restores the indent and the state.
    if (event->type == YAML_SEQUENCE_END_EVENT) {
        popIndent(emitter);
        return popState(emitter);
    }
    // The comment lines of the first scalar of a collection item stood
    // above the item's "-": written after it, they would move into the item.
    if (event->type == YAML_MAPPING_START_EVENT || event->type == YAML_SEQUENCE_START_EVENT) {
        // Steps over nested starts to reach the first scalar or alias: for "- - a" the lines above
        // "a" go before the first "-". It can see only events already queued, and any other event
        // ends the search.
        for (yaml_event_t *next = event + 1; next < emitter->events.tail; ++next) {
            if (next->type == YAML_MAPPING_START_EVENT || next->type == YAML_SEQUENCE_START_EVENT)
                continue;
            if (next->type == YAML_SCALAR_EVENT || next->type == YAML_ALIAS_EVENT) {
                // Right after a block scalar the line is already new.
                if (!yaml_emitter_write_comment(emitter, next->new_line_comment.start,
                                                commentLength(next->new_line_comment),
                                                emitter->column > 0 || emitter->line == 0))
                    return 0;
                // Emptied so that the scalar does not repeat these lines when its own turn comes.
                yaml_comment_clear(&next->new_line_comment);
            }
            break;
        }
    }
    if (!yaml_emitter_write_indent(emitter) ||
        !yaml_emitter_write_indicator(emitter, "-", 1, 0, 1) ||
        !pushState(emitter, YAML_EMIT_BLOCK_SEQUENCE_ITEM_STATE))
        return 0;
    return emitNode(emitter, event, false, true, false, false);
}

// Puts each key on a line of its own. A key that passes checkSimpleKey is followed by ":" on the
// same line; any other goes behind "?" and has its ":" on a line below.
int emitBlockMappingKey(yaml_emitter_t *emitter, yaml_event_t *event, bool first)
{
    if (first && !increaseIndent(emitter, false, false))
        return 0;
    if (event->type == YAML_MAPPING_END_EVENT) {
        popIndent(emitter);
        return popState(emitter);
    }
    if (!yaml_emitter_write_indent(emitter))
        return 0;
    if (checkSimpleKey(emitter)) {
        if (!pushState(emitter, YAML_EMIT_BLOCK_MAPPING_SIMPLE_VALUE_STATE))
            return 0;
        return emitNode(emitter, event, false, false, true, true);
    }
    if (!yaml_emitter_write_indicator(emitter, "?", 1, 0, 1) ||
        !pushState(emitter, YAML_EMIT_BLOCK_MAPPING_VALUE_STATE))
        return 0;
    return emitNode(emitter, event, false, false, true, false);
}

int emitBlockMappingValue(yaml_emitter_t *emitter, yaml_event_t *event, bool simple)
{
    if (simple) {
        if (!yaml_emitter_write_indicator(emitter, ":", 0, 0, 0))
            return 0;
        // The key's comment stood before the value's comment lines.
        if (commentLength(event->new_line_comment) > 0 && !writePendingComment(emitter))
            return 0;
        if (!writeNewLineComment(emitter, event))
            return 0;
    } else {
        // The comment of a complex key ends the key's line, before the ":".
        if (!writePendingComment(emitter) || !yaml_emitter_write_indent(emitter) ||
            !yaml_emitter_write_indicator(emitter, ":", 1, 0, 1))
            return 0;
    }
    // Pushed after the ":" and before the value, so that the end of the value, however deeply
    // nested, leads back to the next key.
    if (!pushState(emitter, YAML_EMIT_BLOCK_MAPPING_KEY_STATE))
        return 0;
    return emitNode(emitter, event, false, false, true, false);
}

// Runs one step for the event at the head: first its comment lines where they may stand in front,
// then the function for the state, then the pending comment where the step has ended a line.
int stateMachine(yaml_emitter_t *emitter, yaml_event_t *event)
{
    // Kept because the step changes emitter->state, while the switch after it needs the state in
    // which this event was handled.
    const yaml_emitter_state_t state = emitter->state;
    // After the ":" of a simple key the value's comment lines follow the
    // indicator, or they would part the key from its ":".
    // Between flow items the "," and the comment of the item before it come
    // first, so the item steps write the comment lines themselves.
    bool commentAfterIndicator = state == YAML_EMIT_STREAM_START_STATE ||
                                 state == YAML_EMIT_BLOCK_MAPPING_SIMPLE_VALUE_STATE ||
                                 state == YAML_EMIT_FLOW_MAPPING_SIMPLE_VALUE_STATE ||
                                 state == YAML_EMIT_FLOW_SEQUENCE_ITEM_STATE ||
                                 state == YAML_EMIT_FLOW_MAPPING_KEY_STATE;
    if (!commentAfterIndicator && state != YAML_EMIT_END_STATE &&
        !writeNewLineComment(emitter, event))
        return 0;

    int result = 0;
    switch (state) {
    case YAML_EMIT_STREAM_START_STATE:
        result = emitStreamStart(emitter, event);
        break;
    case YAML_EMIT_FIRST_DOCUMENT_START_STATE:
        result = emitDocumentStart(emitter, event, true);
        break;
    case YAML_EMIT_DOCUMENT_START_STATE:
        result = emitDocumentStart(emitter, event, false);
        break;
    case YAML_EMIT_DOCUMENT_CONTENT_STATE:
        // The root node returns to the document end state, so a second root node would be refused
        // there.
        result = pushState(emitter, YAML_EMIT_DOCUMENT_END_STATE) &&
                 emitNode(emitter, event, true, false, false, false);
        break;
    case YAML_EMIT_DOCUMENT_END_STATE:
        result = emitDocumentEnd(emitter, event);
        break;
    case YAML_EMIT_FLOW_SEQUENCE_FIRST_ITEM_STATE:
        result = emitFlowSequenceItem(emitter, event, true);
        break;
    case YAML_EMIT_FLOW_SEQUENCE_ITEM_STATE:
        result = emitFlowSequenceItem(emitter, event, false);
        break;
    case YAML_EMIT_FLOW_MAPPING_FIRST_KEY_STATE:
        result = emitFlowMappingKey(emitter, event, true);
        break;
    case YAML_EMIT_FLOW_MAPPING_KEY_STATE:
        result = emitFlowMappingKey(emitter, event, false);
        break;
    case YAML_EMIT_FLOW_MAPPING_SIMPLE_VALUE_STATE:
        result = emitFlowMappingValue(emitter, event, true);
        break;
    case YAML_EMIT_FLOW_MAPPING_VALUE_STATE:
        result = emitFlowMappingValue(emitter, event, false);
        break;
    case YAML_EMIT_BLOCK_SEQUENCE_FIRST_ITEM_STATE:
        result = emitBlockSequenceItem(emitter, event, true);
        break;
    case YAML_EMIT_BLOCK_SEQUENCE_ITEM_STATE:
        result = emitBlockSequenceItem(emitter, event, false);
        break;
    case YAML_EMIT_BLOCK_MAPPING_FIRST_KEY_STATE:
        result = emitBlockMappingKey(emitter, event, true);
        break;
    case YAML_EMIT_BLOCK_MAPPING_KEY_STATE:
        result = emitBlockMappingKey(emitter, event, false);
        break;
    case YAML_EMIT_BLOCK_MAPPING_SIMPLE_VALUE_STATE:
        result = emitBlockMappingValue(emitter, event, true);
        break;
    case YAML_EMIT_BLOCK_MAPPING_VALUE_STATE:
        result = emitBlockMappingValue(emitter, event, false);
        break;
    // After the stream end every event is an error, and its comment lines are not written either.
    case YAML_EMIT_END_STATE:
        return setEmitterError(emitter, EXPECTED_NOTHING);
    default:
        return setEmitterError(emitter, UNKNOWN_STATE);
    }
    if (!result)
        return 0;

    // After a block item or a mapping value nothing more belongs on the line, so the pending
    // comment ends it. If key "k" has a comment and its value is a block mapping, the start event
    // writes nothing and the comment lands behind "k:". Block key states are absent because the
    // ":" is still to come.
    switch (state) {
    case YAML_EMIT_FLOW_MAPPING_FIRST_KEY_STATE:
    case YAML_EMIT_BLOCK_SEQUENCE_FIRST_ITEM_STATE:
    case YAML_EMIT_BLOCK_SEQUENCE_ITEM_STATE:
    case YAML_EMIT_BLOCK_MAPPING_SIMPLE_VALUE_STATE:
    case YAML_EMIT_BLOCK_MAPPING_VALUE_STATE:
        // An empty collection stays on the key's line, and the key's comment
        // follows it there.
        if ((event->type == YAML_SEQUENCE_START_EVENT && checkEmptySequence(emitter)) ||
            (event->type == YAML_MAPPING_START_EVENT && checkEmptyMapping(emitter)))
            return 1;
        return writePendingComment(emitter);
    default:
        return 1;
    }
}

} // namespace

// Zeroes the record first so that yaml_emitter_delete can release a half-built emitter. Settings
// such as indent, width and encoding stay zero here and get their defaults at STREAM-START.
int yaml_emitter_initialize(yaml_emitter_t *emitter)
{
    VELM_YAML_ASSERT(emitter);
    std::memset(static_cast<void *>(emitter), 0, sizeof(*emitter));
    bool ok = true;
    emitter->buffer.start = static_cast<yaml_char_t *>(yaml_malloc(YAML_OUTPUT_BUFFER_SIZE));
    emitter->raw_buffer.start =
        static_cast<yaml_char_t *>(yaml_malloc(YAML_OUTPUT_RAW_BUFFER_SIZE));
    if (!emitter->buffer.start || !emitter->raw_buffer.start) {
        ok = false;
    } else {
        emitter->buffer.pointer = emitter->buffer.last = emitter->buffer.start;
        emitter->buffer.end = emitter->buffer.start + YAML_OUTPUT_BUFFER_SIZE;
        emitter->raw_buffer.pointer = emitter->raw_buffer.last = emitter->raw_buffer.start;
        emitter->raw_buffer.end = emitter->raw_buffer.start + YAML_OUTPUT_RAW_BUFFER_SIZE;
    }
    ok = ok && yaml_stack_initialize(&emitter->states, YAML_INITIAL_STACK_SIZE);
    ok = ok && yaml_queue_initialize(&emitter->events, YAML_INITIAL_QUEUE_SIZE);
    ok = ok && yaml_stack_initialize(&emitter->indents, YAML_INITIAL_STACK_SIZE);
    ok = ok && yaml_stack_initialize(&emitter->tag_directives, YAML_INITIAL_STACK_SIZE);
    ok = ok && yaml_comment_initialize(&emitter->end_of_line_comment, YAML_PENDING_COMMENT_SIZE);
    if (!ok) {
        // Deleting zeroes the emitter, so the error is set afterwards.
        yaml_emitter_delete(emitter);
        emitter->error = YAML_MEMORY_ERROR;
        return 0;
    }
    // yaml_comment_initialize allocates but does not terminate, so the empty text gets its zero
    // here.
    emitter->end_of_line_comment.start[0] = 0;
    return 1;
}

// Also frees events still queued, such as the one at which a step failed. Nothing is flushed, so
// output that has not been written by then is lost.
void yaml_emitter_delete(yaml_emitter_t *emitter)
{
    VELM_YAML_ASSERT(emitter);
    yaml_free(emitter->buffer.start);
    yaml_free(emitter->raw_buffer.start);
    yaml_stack_free(&emitter->states);
    if (emitter->events.start) {
        while (!yaml_queue_empty(&emitter->events)) {
            yaml_event_t event = yaml_queue_dequeue(&emitter->events);
            yaml_event_delete(&event);
        }
    }
    yaml_queue_free(&emitter->events);
    yaml_stack_free(&emitter->indents);
    if (emitter->tag_directives.start)
        dropTagDirectives(emitter);
    yaml_stack_free(&emitter->tag_directives);
    yaml_comment_delete(&emitter->end_of_line_comment);
    std::memset(static_cast<void *>(emitter), 0, sizeof(*emitter));
}

// The output can be set once for each initialization; a second call trips the assertion on
// write_handler. The data pointer is stored as given and stays the caller's.
void yaml_emitter_set_output(yaml_emitter_t *emitter, yaml_write_handler_t *handler, void *data)
{
    VELM_YAML_ASSERT(emitter);
    VELM_YAML_ASSERT(!emitter->write_handler);
    VELM_YAML_ASSERT(handler);
    emitter->write_handler = handler;
    emitter->write_handler_data = data;
}

// Takes the event over whether the call succeeds or not. A result of 1 does not mean that the
// event was written: it may wait for lookahead, and one call may write several waiting events.
int yaml_emitter_emit(yaml_emitter_t *emitter, yaml_event_t *event)
{
    VELM_YAML_ASSERT(emitter);
    VELM_YAML_ASSERT(event);
    // The event belongs to the emitter from here on; the caller's record is
    // emptied so that deleting it again frees nothing twice.
    static const yaml_event_t EMPTY_EVENT = yaml_event_t();
    yaml_event_t taken = *event;
    *event = EMPTY_EVENT;

    // After a failure nothing more is written: the output so far ends where
    // the failure stopped it.
    if (emitter->error) {
        yaml_event_delete(&taken);
        return 0;
    }
    if (!yaml_queue_enqueue(&emitter->events, taken)) {
        // The queue did not take the event, so it is freed here and not by yaml_emitter_delete.
        yaml_event_delete(&taken);
        return setMemoryError(emitter);
    }
    while (!needMoreEvents(emitter)) {
        if (!analyzeEvent(emitter, emitter->events.head))
            return 0;
        // On failure the event stays at the head of the queue and is freed with the emitter.
        if (!stateMachine(emitter, emitter->events.head))
            return 0;
        // Removed only after its step: the lookahead functions count from the head, and the
        // analysis data points into the event's texts.
        yaml_event_t done = yaml_queue_dequeue(&emitter->events);
        yaml_event_delete(&done);
    }
    return 1;
}

// Emits an untagged scalar with both implicit flags set, without a copy where that is possible.
// Returns 1 on success, 0 when the emitter fails and -1 when no event could be built from the
// text; in that last case emitter->error is left as it was.
int yaml_emitter_emit_plain_text(yaml_emitter_t *emitter, const yaml_char_t *value,
                                 uint32_t length, yaml_scalar_style_t style)
{
    VELM_YAML_ASSERT(emitter);
    VELM_YAML_ASSERT(value);
    // An ASCII text needs no check and stays the caller's while it is being
    // written; any other is checked and copied as by the event constructor.
    if (emitter->error || !isAsciiText(value, length)) {
        yaml_event_t event;
        if (!yaml_scalar_event_initialize(&event, nullptr, nullptr, value,
                                          static_cast<int>(length), 1, 1, style))
            return -1;
        return yaml_emitter_emit(emitter, &event);
    }
    // Copied from a blank record: clearing one in place costs more here.
    static const yaml_event_t BLANK_EVENT = yaml_event_t();
    yaml_event_t event = BLANK_EVENT;
    event.type = YAML_SCALAR_EVENT;
    event.data.scalar.value = const_cast<yaml_char_t *>(value);
    event.data.scalar.length = length;
    event.data.scalar.plain_implicit = 1;
    event.data.scalar.quoted_implicit = 1;
    event.data.scalar.style = style;
    // Nothing has to be freed on failure, because the record only borrows the caller's text.
    if (!yaml_queue_enqueue(&emitter->events, event))
        return setMemoryError(emitter);
    int ok = 1;
    while (ok && !needMoreEvents(emitter)) {
        ok = analyzeEvent(emitter, emitter->events.head) &&
             stateMachine(emitter, emitter->events.head);
        if (!ok)
            break;
        // The borrowed record is the last one queued; it owns nothing.
        bool borrowed = emitter->events.head + 1 == emitter->events.tail;
        yaml_event_t done = yaml_queue_dequeue(&emitter->events);
        // Earlier events own their texts and are deleted as usual; deleting the borrowed one would
        // free the caller's memory.
        if (!borrowed)
            yaml_event_delete(&done);
    }
    // A record still waiting (or left by a failure) must not keep the
    // caller's text past this call.
    if (!yaml_queue_empty(&emitter->events)) {
        // The new record was queued last, so if anything is left it is the one at the tail. After
        // a mapping start, for example, the first key still waits because four events are needed,
        // and gets its own copy here.
        yaml_event_t *waiting = emitter->events.tail - 1;
        yaml_char_t *copy = static_cast<yaml_char_t *>(yaml_malloc(length + 1));
        if (copy) {
            std::memcpy(copy, value, length);
            copy[length] = '\0';
        }
        waiting->data.scalar.value = copy;
        // The value is null by now, so the caller's text is out of the queue even when the copy
        // fails, and a later delete does not free it.
        if (!copy) {
            waiting->data.scalar.length = 0;
            return setMemoryError(emitter);
        }
    }
    return ok;
}

} // namespace yaml
} // namespace velm
