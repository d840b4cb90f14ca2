/*
 * Turns the scanner's tokens into events, one event for each successful call of
 * yaml_parser_state_machine. The function picked by parser->state peeks at the head token, takes
 * what it needs, fills the event and sets the state for the next call. parser->states works like a
 * stack of return addresses: a caller pushes the state to resume in before parseNode, an alias or
 * scalar pops it at once, and a collection leaves it there until its end event. parser->marks
 * holds the start of each open collection for error messages. Texts move from token to event by
 * pointer, and the token's pointer is then set to null so that each text has one owner.
 */
#include "yaml/engine/engine_internal.h"

namespace velm {
namespace yaml {

namespace {

// Error contexts are stored on the parser by pointer and not copied, so they have to be texts that
// outlive it, as string literals do.
const char *const CTX_NODE = "while parsing a node";
const char *const CTX_BLOCK_NODE = "while parsing a block node";
const char *const CTX_FLOW_NODE = "while parsing a flow node";
const char *const CTX_BLOCK_COLLECTION = "while parsing a block collection";
const char *const CTX_BLOCK_MAPPING = "while parsing a block mapping";
const char *const CTX_FLOW_SEQUENCE = "while parsing a flow sequence";
const char *const CTX_FLOW_MAPPING = "while parsing a flow mapping";

// Returns 0 so that a caller can report and fail in one statement. The context fields are left as
// they were; setParserErrorContext is the variant that fills them. The problem text is kept by
// pointer.
int setParserError(yaml_parser_t *parser, const char *problem, yaml_mark_t problemMark)
{
    parser->error = YAML_PARSER_ERROR;
    parser->problem = problem;
    parser->problem_mark = problemMark;
    return 0;
}

// Like setParserError, but also names the construct being parsed and where it began, which for a
// collection is usually the mark popped from parser->marks.
int setParserErrorContext(yaml_parser_t *parser, const char *context, yaml_mark_t contextMark,
                          const char *problem, yaml_mark_t problemMark)
{
    parser->error = YAML_PARSER_ERROR;
    parser->context = context;
    parser->context_mark = contextMark;
    parser->problem = problem;
    parser->problem_mark = problemMark;
    return 0;
}

// Zeroes the whole event first, so a field the caller does not assign afterwards reads as null or
// 0, such as the anchor and tag of an empty scalar. It has to run before any data field is set,
// and it drops old pointers without freeing them, so the event must not own texts when it gets
// here.
void initEvent(yaml_event_t *event, yaml_event_type_t type, yaml_mark_t start, yaml_mark_t end)
{
    std::memset(static_cast<void *>(event), 0, sizeof(*event));
    event->type = type;
    event->start_mark = start;
    event->end_mark = end;
}

// Saves the state to resume in once the node about to be parsed is complete. Each push is matched
// by one popState: in parseNode for an alias or scalar, or in the function that emits the
// collection's end event.
int pushState(yaml_parser_t *parser, yaml_parser_state_t state)
{
    if (!yaml_stack_push(&parser->states, state))
        return yaml_parser_set_memory_error(parser);
    return 1;
}

// Remembers where a collection starts. Pushed on its first entry and popped at its end or when an
// error is reported. Indentless sequences and single-pair mappings inside a flow sequence push
// none, so they must not pop one either.
int pushMark(yaml_parser_t *parser, yaml_mark_t mark)
{
    if (!yaml_stack_push(&parser->marks, mark))
        return yaml_parser_set_memory_error(parser);
    return 1;
}

// The grammar keeps states and marks balanced; an empty stack here would be
// an engine fault, refused rather than read out of bounds.
int popState(yaml_parser_t *parser)
{
    if (yaml_stack_empty(&parser->states))
        return setParserError(parser, "did not find expected node content", parser->mark);
    parser->state = yaml_stack_pop(&parser->states);
    return 1;
}

// Unlike popState this cannot fail: with no mark left it falls back to the parser's current
// position, because the mark only serves messages.
yaml_mark_t popMark(yaml_parser_t *parser)
{
    if (yaml_stack_empty(&parser->marks))
        return parser->mark;
    return yaml_stack_pop(&parser->marks);
}

// Produces the scalar for a node that is left out, such as the value in "a:" or the entry after a
// bare "-". The event has zero width, with start and end both at mark. The value is a one-byte
// allocated text holding just the NUL, so it is owned like a scalar's text taken from a token. The
// parser state is not touched here: callers set or pop the next state themselves.
int processEmptyScalar(yaml_parser_t *parser, yaml_event_t *event, yaml_mark_t mark)
{
    yaml_char_t *value = static_cast<yaml_char_t *>(yaml_malloc(1));
    if (!value)
        return yaml_parser_set_memory_error(parser);
    value[0] = '\0';
    initEvent(event, YAML_SCALAR_EVENT, mark, mark);
    event->data.scalar.value = value;
    event->data.scalar.length = 0;
    event->data.scalar.plain_implicit = 1;
    event->data.scalar.quoted_implicit = 0;
    event->data.scalar.style = YAML_PLAIN_SCALAR_STYLE;
    return 1;
}

// Adds a handle and prefix to the directives that parseNode resolves tags with. The texts are
// copied because the originals go to the document start event, while these copies live until
// parseDocumentEnd. Only handles are compared: with allowDuplicates an existing handle keeps its
// prefix, otherwise the repeat is an error at mark.
int appendTagDirective(yaml_parser_t *parser, const yaml_tag_directive_t &value,
                       bool allowDuplicates, yaml_mark_t mark)
{
    for (yaml_tag_directive_t *directive = parser->tag_directives.start;
         directive != parser->tag_directives.top; directive++) {
        if (std::strcmp(reinterpret_cast<char *>(value.handle),
                        reinterpret_cast<char *>(directive->handle)) == 0) {
            // This is how a document can redefine a default handle: after "%TAG ! !app-" the
            // built-in "!" entry is skipped and "!app-" stays in force.
            if (allowDuplicates)
                return 1;
            return setParserError(parser, "found duplicate %TAG directive", mark);
        }
    }
    yaml_tag_directive_t copy;
    copy.handle = yaml_strdup(value.handle);
    copy.prefix = yaml_strdup(value.prefix);
    // The copies belong to the stack only after the push succeeds, so when any of the three steps
    // fails both are released here.
    if (!copy.handle || !copy.prefix || !yaml_stack_push(&parser->tag_directives, copy)) {
        yaml_free(copy.handle);
        yaml_free(copy.prefix);
        return yaml_parser_set_memory_error(parser);
    }
    return 1;
}

// Collects the directives destined for the document start event. The destructor frees the entries
// and their texts on every early return of processDirectives; a successful hand-over empties the
// list first, so that nothing is freed twice.
struct DirectiveList {
    yaml_tag_directive_t *start = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    ~DirectiveList()
    {
        for (size_t k = 0; k < count; k++) {
            yaml_free(start[k].handle);
            yaml_free(start[k].prefix);
        }
        yaml_free(start);
    }
    bool push(const yaml_tag_directive_t &directive)
    {
        if (count == capacity) {
            // Capacity goes from 0 to YAML_INITIAL_STACK_SIZE (16) entries, then doubles to 32, 64
            // and so on.
            size_t grown = capacity ? capacity * 2 : YAML_INITIAL_STACK_SIZE;
            void *storage = yaml_realloc(start, grown * sizeof(yaml_tag_directive_t));
            if (!storage)
                return false;
            start = static_cast<yaml_tag_directive_t *>(storage);
            capacity = grown;
        }
        start[count++] = directive;
        return true;
    }
};

// Consumes the run of %YAML and %TAG directives before a document, then registers the default "!"
// and "!!" handles. On success the caller owns the version and the directive array it asked for;
// passing null for versionOut or directivesStart discards that result. directivesEnd is written
// whenever directivesStart is given, so the two go together. On failure the out parameters are not
// written and everything collected here is freed.
int processDirectives(yaml_parser_t *parser, yaml_version_directive_t **versionOut,
                      yaml_tag_directive_t **directivesStart, yaml_tag_directive_t **directivesEnd)
{
    yaml_version_directive_t *version = nullptr;
    DirectiveList list;
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    while (token->type == YAML_VERSION_DIRECTIVE_TOKEN ||
           token->type == YAML_TAG_DIRECTIVE_TOKEN) {
        if (token->type == YAML_VERSION_DIRECTIVE_TOKEN) {
            // One %YAML directive per document: the second is refused even if it repeats the same
            // version.
            if (version) {
                yaml_free(version);
                return setParserError(parser, "found duplicate %YAML directive",
                                      token->start_mark);
            }
            // Only version 1.1 passes; "%YAML 1.2" ends the parse with an error.
            if (token->data.version_directive.major != 1 ||
                token->data.version_directive.minor != 1)
                return setParserError(parser, "found incompatible YAML document",
                                      token->start_mark);
            version = static_cast<yaml_version_directive_t *>(yaml_malloc(sizeof(*version)));
            if (!version)
                return yaml_parser_set_memory_error(parser);
            version->major = token->data.version_directive.major;
            version->minor = token->data.version_directive.minor;
        } else {
            yaml_tag_directive_t value = {token->data.tag_directive.handle,
                                          token->data.tag_directive.prefix};
            // The parser gets copies and the list gets the token's own texts. If either step
            // fails, the token still holds its pointers, because they are set to null only after
            // both have succeeded.
            if (!appendTagDirective(parser, value, false, token->start_mark)) {
                yaml_free(version);
                return 0;
            }
            if (!list.push(value)) {
                yaml_free(version);
                return yaml_parser_set_memory_error(parser);
            }
            // The directive's texts now belong to the list.
            token->data.tag_directive.handle = nullptr;
            token->data.tag_directive.prefix = nullptr;
        }
        // Skipping moves the queue on, and fetching more tokens may move or reallocate its
        // storage, so the token pointer has to be read again before the loop tests it.
        yaml_parser_skip_token(parser);
        token = yaml_parser_peek_token(parser);
        if (!token) {
            yaml_free(version);
            return 0;
        }
    }
    static const yaml_char_t primaryHandle[] = "!";
    static const yaml_char_t primaryPrefix[] = "!";
    static const yaml_char_t secondaryHandle[] = "!!";
    static const yaml_char_t secondaryPrefix[] = "tag:yaml.org,2002:";
    const yaml_tag_directive_t defaults[] = {
        {const_cast<yaml_char_t *>(primaryHandle), const_cast<yaml_char_t *>(primaryPrefix)},
        {const_cast<yaml_char_t *>(secondaryHandle), const_cast<yaml_char_t *>(secondaryPrefix)}};
    // Defaults come after the document's own directives and allow duplicates, so they fill in just
    // the handles the document did not define. They are not added to the list, so the event
    // reports only directives that were written out.
    for (const yaml_tag_directive_t &directive : defaults) {
        if (!appendTagDirective(parser, directive, true, token->start_mark)) {
            yaml_free(version);
            return 0;
        }
    }
    if (versionOut)
        *versionOut = version;
    else
        yaml_free(version);
    if (directivesStart) {
        // Hands the array to the caller as a start and one-past-the-end pair, then clears start
        // and count so the destructor finds nothing to free. With no directives both pointers are
        // null.
        if (list.count) {
            *directivesStart = list.start;
            *directivesEnd = list.start + list.count;
            list.start = nullptr;
            list.count = 0;
        } else {
            *directivesStart = *directivesEnd = nullptr;
        }
    }
    return 1;
}

// The first step of a parse. The next state is the implicit document start, so that the first
// document may begin without "---"; documents after it go through the explicit variant set by
// parseDocumentEnd.
int parseStreamStart(yaml_parser_t *parser, yaml_event_t *event)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type != YAML_STREAM_START_TOKEN)
        return setParserError(parser, "did not find expected <stream-start>", token->start_mark);
    parser->state = YAML_PARSE_IMPLICIT_DOCUMENT_START_STATE;
    initEvent(event, YAML_STREAM_START_EVENT, token->start_mark, token->end_mark);
    event->data.stream_start.encoding = token->data.stream_start.encoding;
    yaml_parser_skip_token(parser);
    return 1;
}

// Has three outcomes: a document opened without "---" (only when implicit is set), a document
// opened by optional directives and "---", or the end of the stream. For "a: 1", then "---", then
// "b: 2", the first document takes the first branch and the second document takes the second.
int parseDocumentStart(yaml_parser_t *parser, yaml_event_t *event, bool implicit)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (!implicit) {
        // Extra "..." lines between documents are passed over without producing events.
        while (token->type == YAML_DOCUMENT_END_TOKEN) {
            yaml_parser_skip_token(parser);
            token = yaml_parser_peek_token(parser);
            if (!token)
                return 0;
        }
    }
    // Anything but a directive, "---" or the stream's end is taken as the start of bare content.
    // The token is not consumed, since it belongs to the root node.
    if (implicit && token->type != YAML_VERSION_DIRECTIVE_TOKEN &&
        token->type != YAML_TAG_DIRECTIVE_TOKEN && token->type != YAML_DOCUMENT_START_TOKEN &&
        token->type != YAML_STREAM_END_TOKEN) {
        // No directive is waiting here, so this call only registers the default tag handles,
        // without which "!!str" could not be resolved in the document.
        if (!processDirectives(parser, nullptr, nullptr, nullptr))
            return 0;
        // The root node resumes here when it is complete, so its last pop leads to
        // parseDocumentEnd.
        if (!pushState(parser, YAML_PARSE_DOCUMENT_END_STATE))
            return 0;
        parser->state = YAML_PARSE_BLOCK_NODE_STATE;
        initEvent(event, YAML_DOCUMENT_START_EVENT, token->start_mark, token->start_mark);
        event->data.document_start.implicit = 1;
        return 1;
    }
    if (token->type != YAML_STREAM_END_TOKEN) {
        // Saved before the directives are consumed, so that the event spans from the first
        // directive to the end of "---".
        yaml_mark_t startMark = token->start_mark;
        yaml_version_directive_t *version = nullptr;
        yaml_tag_directive_t *directivesStart = nullptr;
        yaml_tag_directive_t *directivesEnd = nullptr;
        if (!processDirectives(parser, &version, &directivesStart, &directivesEnd))
            return 0;
        // Frees the directive results on the error paths below. It captures by reference and must
        // not run once the event has taken the pointers.
        auto release = [&]() {
            yaml_free(version);
            for (yaml_tag_directive_t *d = directivesStart; d != directivesEnd; d++) {
                yaml_free(d->handle);
                yaml_free(d->prefix);
            }
            yaml_free(directivesStart);
        };
        // The token from before processDirectives may have been consumed, so the head is fetched
        // again. Directives have to be followed by "---"; anything else is an error.
        token = yaml_parser_peek_token(parser);
        if (!token) {
            release();
            return 0;
        }
        if (token->type != YAML_DOCUMENT_START_TOKEN) {
            release();
            return setParserError(parser, "did not find expected <document start>",
                                  token->start_mark);
        }
        if (!pushState(parser, YAML_PARSE_DOCUMENT_END_STATE)) {
            release();
            return 0;
        }
        // An explicit document may be empty, so it goes through parseDocumentContent, which can
        // supply an empty root, and not straight to parseNode.
        parser->state = YAML_PARSE_DOCUMENT_CONTENT_STATE;
        initEvent(event, YAML_DOCUMENT_START_EVENT, startMark, token->end_mark);
        event->data.document_start.version_directive = version;
        event->data.document_start.tag_directives.start = directivesStart;
        event->data.document_start.tag_directives.end = directivesEnd;
        event->data.document_start.implicit = 0;
        yaml_parser_skip_token(parser);
        return 1;
    }
    // No state is pushed for the stream's end; from here on the state machine reaches its default
    // case.
    parser->state = YAML_PARSE_END_STATE;
    initEvent(event, YAML_STREAM_END_EVENT, token->start_mark, token->end_mark);
    yaml_parser_skip_token(parser);
    return 1;
}

int parseDocumentContent(yaml_parser_t *parser, yaml_event_t *event);
int parseNode(yaml_parser_t *parser, yaml_event_t *event, bool block, bool indentlessSequence);

// Ends a document whether or not "..." is present. Without it the event is implicit, has zero
// width at the next token and leaves that token queued, for example the "---" of the next
// document.
int parseDocumentEnd(yaml_parser_t *parser, yaml_event_t *event)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    yaml_mark_t startMark = token->start_mark;
    yaml_mark_t endMark = token->start_mark;
    int implicit = 1;
    if (token->type == YAML_DOCUMENT_END_TOKEN) {
        endMark = token->end_mark;
        yaml_parser_skip_token(parser);
        implicit = 0;
    }
    // Tag directives apply to one document, so the copies are dropped here. The next document
    // starts with an empty stack and gets the defaults again from processDirectives.
    while (!yaml_stack_empty(&parser->tag_directives)) {
        yaml_tag_directive_t directive = yaml_stack_pop(&parser->tag_directives);
        yaml_free(directive.handle);
        yaml_free(directive.prefix);
    }
    parser->state = YAML_PARSE_DOCUMENT_START_STATE;
    initEvent(event, YAML_DOCUMENT_END_EVENT, startMark, endMark);
    event->data.document_end.implicit = implicit;
    return 1;
}

// Parses the root of a document opened by "---". If the next token already belongs to the
// document's end or to another document, as in "---" followed by "...", the root is an empty
// scalar. The state pushed by parseDocumentStart is then popped here, because parseNode does not
// run.
int parseDocumentContent(yaml_parser_t *parser, yaml_event_t *event)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type == YAML_VERSION_DIRECTIVE_TOKEN || token->type == YAML_TAG_DIRECTIVE_TOKEN ||
        token->type == YAML_DOCUMENT_START_TOKEN || token->type == YAML_DOCUMENT_END_TOKEN ||
        token->type == YAML_STREAM_END_TOKEN) {
        if (!popState(parser))
            return 0;
        return processEmptyScalar(parser, event, token->start_mark);
    }
    return parseNode(parser, event, true, false);
}

// Parses one node: optional anchor and tag, then an alias, a scalar or the start of a collection.
// block permits block collections, and indentlessSequence permits a "-" sequence that has no start
// token of its own. The caller must have pushed the state to resume in: alias and scalar events
// pop it, while collection starts set the state of their first entry and leave the pushed one for
// their end. On failure the texts taken from tokens are freed.
int parseNode(yaml_parser_t *parser, yaml_event_t *event, bool block, bool indentlessSequence)
{
    // These are declared up front because the error label frees them, and C++ does not let a goto
    // jump past an initialised variable in the same scope.
    yaml_char_t *anchor = nullptr;
    yaml_char_t *tagHandle = nullptr;
    yaml_char_t *tagSuffix = nullptr;
    yaml_char_t *tag = nullptr;
    yaml_mark_t startMark, endMark, tagMark;
    int implicit;

    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    // An alias is complete by itself and is checked before any properties are read. The state is
    // popped first, so a failure leaves the anchor text with the token.
    if (token->type == YAML_ALIAS_TOKEN) {
        if (!popState(parser))
            return 0;
        initEvent(event, YAML_ALIAS_EVENT, token->start_mark, token->end_mark);
        event->data.alias.anchor = token->data.alias.value;
        token->data.alias.value = nullptr;
        yaml_parser_skip_token(parser);
        return 1;
    }

    startMark = endMark = tagMark = token->start_mark;
    // Anchor and tag may come in either order, each at most once, so two passes are enough: "&a !t
    // x" and "!t &a x" both work. The loop stops at the first token that is neither or that
    // repeats a property.
    for (int property = 0; property < 2; property++) {
        if (token->type == YAML_ANCHOR_TOKEN && !anchor) {
            anchor = token->data.anchor.value;
            token->data.anchor.value = nullptr;
            if (!property)
                startMark = token->start_mark;
            endMark = token->end_mark;
        } else if (token->type == YAML_TAG_TOKEN && !tagHandle && !tagSuffix) {
            tagHandle = token->data.tag.handle;
            tagSuffix = token->data.tag.suffix;
            token->data.tag.handle = token->data.tag.suffix = nullptr;
            if (!property)
                startMark = token->start_mark;
            tagMark = token->start_mark;
            endMark = token->end_mark;
        } else {
            break;
        }
        yaml_parser_skip_token(parser);
        token = yaml_parser_peek_token(parser);
        if (!token)
            goto error;
    }

    if (tagSuffix) {
        // An empty handle means that the suffix is already the full tag. The buffer is taken over
        // as it is, and both source pointers are cleared so that the error path cannot free it a
        // second time.
        if (!*tagHandle) {
            tag = tagSuffix;
            yaml_free(tagHandle);
            tagHandle = tagSuffix = nullptr;
        } else {
            for (yaml_tag_directive_t *directive = parser->tag_directives.start;
                 directive != parser->tag_directives.top; directive++) {
                if (std::strcmp(reinterpret_cast<char *>(directive->handle),
                                reinterpret_cast<char *>(tagHandle)) == 0) {
                    size_t prefixLength = std::strlen(reinterpret_cast<char *>(directive->prefix));
                    size_t suffixLength = std::strlen(reinterpret_cast<char *>(tagSuffix));
                    // The full tag is the prefix followed by the suffix. For "!!str" under the
                    // default directives, 18 prefix bytes, 3 suffix bytes and the NUL make 22
                    // bytes.
                    tag = static_cast<yaml_char_t *>(yaml_malloc(prefixLength + suffixLength + 1));
                    if (!tag) {
                        yaml_parser_set_memory_error(parser);
                        goto error;
                    }
                    std::memcpy(tag, directive->prefix, prefixLength);
                    std::memcpy(tag + prefixLength, tagSuffix, suffixLength);
                    tag[prefixLength + suffixLength] = '\0';
                    yaml_free(tagHandle);
                    yaml_free(tagSuffix);
                    tagHandle = tagSuffix = nullptr;
                    break;
                }
            }
            // Still null after the search means that no directive declares the handle, as with
            // "!e!x" when there is no "%TAG !e!" line. The message points at the tag, its context
            // at the start of the node.
            if (!tag) {
                setParserErrorContext(parser, CTX_NODE, startMark, "found undefined tag handle",
                                      tagMark);
                goto error;
            }
        }
    }

    // A collection without a tag, or with an empty one, is implicit. Scalars use their own pair of
    // flags below, except an empty scalar that has only properties.
    implicit = (!tag || !*tag);
    // Handles a sequence whose dashes stand at the same indentation as the parent mapping's keys,
    // such as "a:" followed by "- 1" in the same column. There is no start token, so the "-" stays
    // queued as the first entry for parseIndentlessSequenceEntry.
    if (indentlessSequence && token->type == YAML_BLOCK_ENTRY_TOKEN) {
        endMark = token->end_mark;
        parser->state = YAML_PARSE_INDENTLESS_SEQUENCE_ENTRY_STATE;
        initEvent(event, YAML_SEQUENCE_START_EVENT, startMark, endMark);
        event->data.sequence_start.anchor = anchor;
        event->data.sequence_start.tag = tag;
        event->data.sequence_start.implicit = implicit;
        event->data.sequence_start.style = YAML_BLOCK_SEQUENCE_STYLE;
        return 1;
    }
    if (token->type == YAML_SCALAR_TOKEN) {
        int plainImplicit = 0;
        int quotedImplicit = 0;
        endMark = token->end_mark;
        // The flags tell in which style the tag may be left out. Untagged plain x gives plain 1
        // and quoted 0; untagged "x" in quotes gives 0 and 1. The tag "!" gives 1 and 0 in any
        // style, and other tags give 0 and 0.
        if ((token->data.scalar.style == YAML_PLAIN_SCALAR_STYLE && !tag) ||
            (tag && std::strcmp(reinterpret_cast<char *>(tag), "!") == 0))
            plainImplicit = 1;
        else if (!tag)
            quotedImplicit = 1;
        // Popping before the event is filled keeps ownership simple: if it fails, the label frees
        // anchor and tag, and the value is still the token's.
        if (!popState(parser))
            goto error;
        initEvent(event, YAML_SCALAR_EVENT, startMark, endMark);
        event->data.scalar.anchor = anchor;
        event->data.scalar.tag = tag;
        event->data.scalar.value = token->data.scalar.value;
        event->data.scalar.length = token->data.scalar.length;
        event->data.scalar.plain_implicit = plainImplicit;
        event->data.scalar.quoted_implicit = quotedImplicit;
        event->data.scalar.style = token->data.scalar.style;
        // The event now owns the value, so the token must give it up before it is skipped.
        token->data.scalar.value = nullptr;
        yaml_parser_skip_token(parser);
        return 1;
    }
    // A flow collection may appear anywhere, a block collection only where block is set, so a
    // block sequence start inside "[...]" falls through to the error below. The start token is
    // left in the queue: the first-entry step records its mark and then skips it.
    if (token->type == YAML_FLOW_SEQUENCE_START_TOKEN ||
        (block && token->type == YAML_BLOCK_SEQUENCE_START_TOKEN)) {
        bool flow = token->type == YAML_FLOW_SEQUENCE_START_TOKEN;
        endMark = token->end_mark;
        parser->state = flow ? YAML_PARSE_FLOW_SEQUENCE_FIRST_ENTRY_STATE
                             : YAML_PARSE_BLOCK_SEQUENCE_FIRST_ENTRY_STATE;
        initEvent(event, YAML_SEQUENCE_START_EVENT, startMark, endMark);
        event->data.sequence_start.anchor = anchor;
        event->data.sequence_start.tag = tag;
        event->data.sequence_start.implicit = implicit;
        event->data.sequence_start.style =
            flow ? YAML_FLOW_SEQUENCE_STYLE : YAML_BLOCK_SEQUENCE_STYLE;
        return 1;
    }
    // Same arrangement as for sequences: the state is set directly, and the enclosing state stays
    // on the stack until parseBlockMappingKey or parseFlowMappingKey sees the end.
    if (token->type == YAML_FLOW_MAPPING_START_TOKEN ||
        (block && token->type == YAML_BLOCK_MAPPING_START_TOKEN)) {
        bool flow = token->type == YAML_FLOW_MAPPING_START_TOKEN;
        endMark = token->end_mark;
        parser->state = flow ? YAML_PARSE_FLOW_MAPPING_FIRST_KEY_STATE
                             : YAML_PARSE_BLOCK_MAPPING_FIRST_KEY_STATE;
        initEvent(event, YAML_MAPPING_START_EVENT, startMark, endMark);
        event->data.mapping_start.anchor = anchor;
        event->data.mapping_start.tag = tag;
        event->data.mapping_start.implicit = implicit;
        event->data.mapping_start.style = flow ? YAML_FLOW_MAPPING_STYLE : YAML_BLOCK_MAPPING_STYLE;
        return 1;
    }
    // A node made of properties alone, as in "a: &x", is an empty scalar carrying them. It is
    // built here and not by processEmptyScalar because it spans the properties and needs the
    // anchor and tag. With only an anchor it is plain implicit; with a non-empty tag it is not.
    if (anchor || tag) {
        yaml_char_t *value = static_cast<yaml_char_t *>(yaml_malloc(1));
        if (!value) {
            yaml_parser_set_memory_error(parser);
            goto error;
        }
        value[0] = '\0';
        if (!popState(parser)) {
            yaml_free(value);
            goto error;
        }
        initEvent(event, YAML_SCALAR_EVENT, startMark, endMark);
        event->data.scalar.anchor = anchor;
        event->data.scalar.tag = tag;
        event->data.scalar.value = value;
        event->data.scalar.length = 0;
        event->data.scalar.plain_implicit = implicit;
        event->data.scalar.quoted_implicit = 0;
        event->data.scalar.style = YAML_PLAIN_SCALAR_STYLE;
        return 1;
    }
    setParserErrorContext(parser, block ? CTX_BLOCK_NODE : CTX_FLOW_NODE, startMark,
                          "did not find expected node content", token->start_mark);
// The fall-through above and every goto end here. Each pointer is either still owned by this
// function or null, because it is cleared when its text is passed on or joined into the tag.
error:
    yaml_free(anchor);
    yaml_free(tagHandle);
    yaml_free(tagSuffix);
    yaml_free(tag);
    return 0;
}

// Handles one "- item" of a block sequence, or its end. first is set on the step right after the
// sequence start event, when the start token is still queued: its position goes on the marks stack
// for error contexts, and the token is skipped.
int parseBlockSequenceEntry(yaml_parser_t *parser, yaml_event_t *event, bool first)
{
    yaml_token_t *token;
    if (first) {
        token = yaml_parser_peek_token(parser);
        if (!token || !pushMark(parser, token->start_mark))
            return 0;
        yaml_parser_skip_token(parser);
    }
    token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type == YAML_BLOCK_ENTRY_TOKEN) {
        // Copied before the skip, since an omitted item is placed right after its dash.
        yaml_mark_t mark = token->end_mark;
        yaml_parser_skip_token(parser);
        token = yaml_parser_peek_token(parser);
        if (!token)
            return 0;
        // Another "-" or the block's end right after a dash means that the item was left out: "-"
        // followed by "- a" yields an empty scalar and then a. Otherwise this same step is pushed,
        // so the sequence continues after the item.
        if (token->type != YAML_BLOCK_ENTRY_TOKEN && token->type != YAML_BLOCK_END_TOKEN) {
            if (!pushState(parser, YAML_PARSE_BLOCK_SEQUENCE_ENTRY_STATE))
                return 0;
            return parseNode(parser, event, true, false);
        }
        // No node is parsed, so nothing would pop a pushed state; the state is set directly
        // instead.
        parser->state = YAML_PARSE_BLOCK_SEQUENCE_ENTRY_STATE;
        return processEmptyScalar(parser, event, mark);
    }
    if (token->type == YAML_BLOCK_END_TOKEN) {
        // Returns to whatever enclosed the sequence, then drops the mark pushed on its first
        // entry, which keeps both stacks balanced.
        if (!popState(parser))
            return 0;
        popMark(parser);
        initEvent(event, YAML_SEQUENCE_END_EVENT, token->start_mark, token->end_mark);
        yaml_parser_skip_token(parser);
        return 1;
    }
    return setParserErrorContext(parser, CTX_BLOCK_COLLECTION, popMark(parser),
                                 "did not find expected '-' indicator", token->start_mark);
}

// Entries of a sequence written at its parent mapping's indentation. It has no start or end token,
// so no mark is pushed, and any token other than "-" ends it.
int parseIndentlessSequenceEntry(yaml_parser_t *parser, yaml_event_t *event)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type == YAML_BLOCK_ENTRY_TOKEN) {
        yaml_mark_t mark = token->end_mark;
        yaml_parser_skip_token(parser);
        token = yaml_parser_peek_token(parser);
        if (!token)
            return 0;
        // Besides "-" and the block's end, the parent's next key or value indicator also shows
        // that the item is missing, because the parent mapping continues at the same level.
        if (token->type != YAML_BLOCK_ENTRY_TOKEN && token->type != YAML_KEY_TOKEN &&
            token->type != YAML_VALUE_TOKEN && token->type != YAML_BLOCK_END_TOKEN) {
            if (!pushState(parser, YAML_PARSE_INDENTLESS_SEQUENCE_ENTRY_STATE))
                return 0;
            return parseNode(parser, event, true, false);
        }
        parser->state = YAML_PARSE_INDENTLESS_SEQUENCE_ENTRY_STATE;
        return processEmptyScalar(parser, event, mark);
    }
    if (!popState(parser))
        return 0;
    // The token that ended the sequence belongs to the parent mapping. It stays queued, and the
    // event has zero width at its start.
    initEvent(event, YAML_SEQUENCE_END_EVENT, token->start_mark, token->start_mark);
    return 1;
}

// Handles the key half of a block mapping entry, or the mapping's end. After a key the state is
// always the value step, even if the key is empty, so keys and values come out in pairs. first
// works as in parseBlockSequenceEntry.
int parseBlockMappingKey(yaml_parser_t *parser, yaml_event_t *event, bool first)
{
    yaml_token_t *token;
    if (first) {
        token = yaml_parser_peek_token(parser);
        if (!token || !pushMark(parser, token->start_mark))
            return 0;
        yaml_parser_skip_token(parser);
    }
    token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type == YAML_KEY_TOKEN) {
        yaml_mark_t mark = token->end_mark;
        yaml_parser_skip_token(parser);
        token = yaml_parser_peek_token(parser);
        if (!token)
            return 0;
        // A following key, value indicator or block end means that the key itself is missing, as
        // in ": v", or "?" with nothing after it. The empty key is then placed right after the key
        // token.
        if (token->type != YAML_KEY_TOKEN && token->type != YAML_VALUE_TOKEN &&
            token->type != YAML_BLOCK_END_TOKEN) {
            if (!pushState(parser, YAML_PARSE_BLOCK_MAPPING_VALUE_STATE))
                return 0;
            return parseNode(parser, event, true, true);
        }
        parser->state = YAML_PARSE_BLOCK_MAPPING_VALUE_STATE;
        return processEmptyScalar(parser, event, mark);
    }
    if (token->type == YAML_BLOCK_END_TOKEN) {
        if (!popState(parser))
            return 0;
        popMark(parser);
        initEvent(event, YAML_MAPPING_END_EVENT, token->start_mark, token->end_mark);
        yaml_parser_skip_token(parser);
        return 1;
    }
    return setParserErrorContext(parser, CTX_BLOCK_MAPPING, popMark(parser),
                                 "did not find expected key", token->start_mark);
}

// Emits the value that belongs to the key just parsed, and returns to the key step. Every path
// yields a node or an empty scalar, which keeps the pairs complete.
int parseBlockMappingValue(yaml_parser_t *parser, yaml_event_t *event)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type == YAML_VALUE_TOKEN) {
        yaml_mark_t mark = token->end_mark;
        yaml_parser_skip_token(parser);
        token = yaml_parser_peek_token(parser);
        if (!token)
            return 0;
        // With "a:" followed by "b: 1", the token after the value indicator is the next key, so a
        // gets an empty scalar placed just after its colon. An indentless sequence is allowed as a
        // value, which is why the last argument of parseNode is true.
        if (token->type != YAML_KEY_TOKEN && token->type != YAML_VALUE_TOKEN &&
            token->type != YAML_BLOCK_END_TOKEN) {
            if (!pushState(parser, YAML_PARSE_BLOCK_MAPPING_KEY_STATE))
                return 0;
            return parseNode(parser, event, true, true);
        }
        parser->state = YAML_PARSE_BLOCK_MAPPING_KEY_STATE;
        return processEmptyScalar(parser, event, mark);
    }
    // The key had no value indicator at all, as in "? a" on its own. The empty value sits at the
    // next token, which is left for the key step.
    parser->state = YAML_PARSE_BLOCK_MAPPING_KEY_STATE;
    return processEmptyScalar(parser, event, token->start_mark);
}

// Handles one entry of "[...]", or its end. Entries after the first need a "," before them. Since
// the closing bracket is tested again after the comma, "[a, ]" is a sequence of one item, while
// "[,]" fails in parseNode because a comma is not node content.
int parseFlowSequenceEntry(yaml_parser_t *parser, yaml_event_t *event, bool first)
{
    yaml_token_t *token;
    if (first) {
        token = yaml_parser_peek_token(parser);
        if (!token || !pushMark(parser, token->start_mark))
            return 0;
        yaml_parser_skip_token(parser);
    }
    token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type != YAML_FLOW_SEQUENCE_END_TOKEN) {
        if (!first) {
            if (token->type == YAML_FLOW_ENTRY_TOKEN) {
                yaml_parser_skip_token(parser);
                token = yaml_parser_peek_token(parser);
                if (!token)
                    return 0;
            } else {
                return setParserErrorContext(parser, CTX_FLOW_SEQUENCE, popMark(parser),
                                             "did not find expected ',' or ']'",
                                             token->start_mark);
            }
        }
        // A key inside a sequence, as in "[a: b]", opens a mapping that holds just this pair. The
        // key token is consumed here, and the three EntryMapping steps follow by setting the state
        // directly. Its events are mapping start, a, b, mapping end, and then the sequence goes
        // on.
        if (token->type == YAML_KEY_TOKEN) {
            parser->state = YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_KEY_STATE;
            initEvent(event, YAML_MAPPING_START_EVENT, token->start_mark, token->end_mark);
            event->data.mapping_start.implicit = 1;
            event->data.mapping_start.style = YAML_FLOW_MAPPING_STYLE;
            yaml_parser_skip_token(parser);
            return 1;
        }
        // False only for a trailing comma, which then runs on into the sequence's end below.
        if (token->type != YAML_FLOW_SEQUENCE_END_TOKEN) {
            if (!pushState(parser, YAML_PARSE_FLOW_SEQUENCE_ENTRY_STATE))
                return 0;
            return parseNode(parser, event, false, false);
        }
    }
    if (!popState(parser))
        return 0;
    popMark(parser);
    initEvent(event, YAML_SEQUENCE_END_EVENT, token->start_mark, token->end_mark);
    yaml_parser_skip_token(parser);
    return 1;
}

// Key of a single-pair mapping. If ":", "," or "]" follows at once, the key is empty and that
// token is left for the value step.
int parseFlowSequenceEntryMappingKey(yaml_parser_t *parser, yaml_event_t *event)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type != YAML_VALUE_TOKEN && token->type != YAML_FLOW_ENTRY_TOKEN &&
        token->type != YAML_FLOW_SEQUENCE_END_TOKEN) {
        if (!pushState(parser, YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_VALUE_STATE))
            return 0;
        return parseNode(parser, event, false, false);
    }
    parser->state = YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_VALUE_STATE;
    return processEmptyScalar(parser, event, token->start_mark);
}

// Value of a single-pair mapping. It is empty both when the ":" is missing, as in "[? a]", and
// when nothing follows it, as in "[a: ]". Either way the mapping end step comes next.
int parseFlowSequenceEntryMappingValue(yaml_parser_t *parser, yaml_event_t *event)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type == YAML_VALUE_TOKEN) {
        yaml_parser_skip_token(parser);
        token = yaml_parser_peek_token(parser);
        if (!token)
            return 0;
        if (token->type != YAML_FLOW_ENTRY_TOKEN && token->type != YAML_FLOW_SEQUENCE_END_TOKEN) {
            if (!pushState(parser, YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_END_STATE))
                return 0;
            return parseNode(parser, event, false, false);
        }
    }
    parser->state = YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_END_STATE;
    return processEmptyScalar(parser, event, token->start_mark);
}

// Closes a single-pair mapping without consuming a token: the "," or "]" that follows belongs to
// the sequence, whose entry step checks it. No state is popped, because none was pushed for this
// mapping.
int parseFlowSequenceEntryMappingEnd(yaml_parser_t *parser, yaml_event_t *event)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    parser->state = YAML_PARSE_FLOW_SEQUENCE_ENTRY_STATE;
    initEvent(event, YAML_MAPPING_END_EVENT, token->start_mark, token->start_mark);
    return 1;
}

// Handles a key of "{...}", or the mapping's end. Commas are treated as in parseFlowSequenceEntry,
// so "{a: 1, }" has one pair. A node with a key token continues in the value step, and one
// without, like a in "{a, b: 1}", in the empty value step.
int parseFlowMappingKey(yaml_parser_t *parser, yaml_event_t *event, bool first)
{
    yaml_token_t *token;
    if (first) {
        token = yaml_parser_peek_token(parser);
        if (!token || !pushMark(parser, token->start_mark))
            return 0;
        yaml_parser_skip_token(parser);
    }
    token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (token->type != YAML_FLOW_MAPPING_END_TOKEN) {
        if (!first) {
            if (token->type == YAML_FLOW_ENTRY_TOKEN) {
                yaml_parser_skip_token(parser);
                token = yaml_parser_peek_token(parser);
                if (!token)
                    return 0;
            } else {
                return setParserErrorContext(parser, CTX_FLOW_MAPPING, popMark(parser),
                                             "did not find expected ',' or '}'",
                                             token->start_mark);
            }
        }
        if (token->type == YAML_KEY_TOKEN) {
            yaml_parser_skip_token(parser);
            token = yaml_parser_peek_token(parser);
            if (!token)
                return 0;
            // A key indicator with no node behind it gives an empty key, and the token that showed
            // this stays queued for the value step.
            if (token->type != YAML_VALUE_TOKEN && token->type != YAML_FLOW_ENTRY_TOKEN &&
                token->type != YAML_FLOW_MAPPING_END_TOKEN) {
                if (!pushState(parser, YAML_PARSE_FLOW_MAPPING_VALUE_STATE))
                    return 0;
                return parseNode(parser, event, false, false);
            }
            parser->state = YAML_PARSE_FLOW_MAPPING_VALUE_STATE;
            return processEmptyScalar(parser, event, token->start_mark);
        }
        if (token->type != YAML_FLOW_MAPPING_END_TOKEN) {
            // Without a key token there can be no value, so the step pushed here is the one that
            // supplies an empty scalar without looking for ":".
            if (!pushState(parser, YAML_PARSE_FLOW_MAPPING_EMPTY_VALUE_STATE))
                return 0;
            return parseNode(parser, event, false, false);
        }
    }
    if (!popState(parser))
        return 0;
    popMark(parser);
    initEvent(event, YAML_MAPPING_END_EVENT, token->start_mark, token->end_mark);
    yaml_parser_skip_token(parser);
    return 1;
}

// Value of a flow mapping pair. empty is set when the key came without a key token: the value is
// then an empty scalar at the next token, which is not consumed. Otherwise it is read after the
// ":" if there is one. All paths continue with the key step, which expects "," or "}".
int parseFlowMappingValue(yaml_parser_t *parser, yaml_event_t *event, bool empty)
{
    yaml_token_t *token = yaml_parser_peek_token(parser);
    if (!token)
        return 0;
    if (empty) {
        parser->state = YAML_PARSE_FLOW_MAPPING_KEY_STATE;
        return processEmptyScalar(parser, event, token->start_mark);
    }
    if (token->type == YAML_VALUE_TOKEN) {
        yaml_parser_skip_token(parser);
        token = yaml_parser_peek_token(parser);
        if (!token)
            return 0;
        if (token->type != YAML_FLOW_ENTRY_TOKEN && token->type != YAML_FLOW_MAPPING_END_TOKEN) {
            if (!pushState(parser, YAML_PARSE_FLOW_MAPPING_KEY_STATE))
                return 0;
            return parseNode(parser, event, false, false);
        }
    }
    parser->state = YAML_PARSE_FLOW_MAPPING_KEY_STATE;
    return processEmptyScalar(parser, event, token->start_mark);
}

} // namespace

// Runs the step for the current state. Returns 1 with the event filled, or 0 with the error
// recorded on the parser. The first-entry states differ from their plain counterparts only in the
// flag that makes the step record and skip the start token.
int yaml_parser_state_machine(yaml_parser_t *parser, yaml_event_t *event)
{
    switch (parser->state) {
    case YAML_PARSE_STREAM_START_STATE:
        return parseStreamStart(parser, event);
    case YAML_PARSE_IMPLICIT_DOCUMENT_START_STATE:
        return parseDocumentStart(parser, event, true);
    case YAML_PARSE_DOCUMENT_START_STATE:
        return parseDocumentStart(parser, event, false);
    case YAML_PARSE_DOCUMENT_CONTENT_STATE:
        return parseDocumentContent(parser, event);
    case YAML_PARSE_DOCUMENT_END_STATE:
        return parseDocumentEnd(parser, event);
    case YAML_PARSE_BLOCK_NODE_STATE:
        return parseNode(parser, event, true, false);
    case YAML_PARSE_BLOCK_NODE_OR_INDENTLESS_SEQUENCE_STATE:
        return parseNode(parser, event, true, true);
    case YAML_PARSE_FLOW_NODE_STATE:
        return parseNode(parser, event, false, false);
    case YAML_PARSE_BLOCK_SEQUENCE_FIRST_ENTRY_STATE:
        return parseBlockSequenceEntry(parser, event, true);
    case YAML_PARSE_BLOCK_SEQUENCE_ENTRY_STATE:
        return parseBlockSequenceEntry(parser, event, false);
    case YAML_PARSE_INDENTLESS_SEQUENCE_ENTRY_STATE:
        return parseIndentlessSequenceEntry(parser, event);
    case YAML_PARSE_BLOCK_MAPPING_FIRST_KEY_STATE:
        return parseBlockMappingKey(parser, event, true);
    case YAML_PARSE_BLOCK_MAPPING_KEY_STATE:
        return parseBlockMappingKey(parser, event, false);
    case YAML_PARSE_BLOCK_MAPPING_VALUE_STATE:
        return parseBlockMappingValue(parser, event);
    case YAML_PARSE_FLOW_SEQUENCE_FIRST_ENTRY_STATE:
        return parseFlowSequenceEntry(parser, event, true);
    case YAML_PARSE_FLOW_SEQUENCE_ENTRY_STATE:
        return parseFlowSequenceEntry(parser, event, false);
    case YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_KEY_STATE:
        return parseFlowSequenceEntryMappingKey(parser, event);
    case YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_VALUE_STATE:
        return parseFlowSequenceEntryMappingValue(parser, event);
    case YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_END_STATE:
        return parseFlowSequenceEntryMappingEnd(parser, event);
    case YAML_PARSE_FLOW_MAPPING_FIRST_KEY_STATE:
        return parseFlowMappingKey(parser, event, true);
    case YAML_PARSE_FLOW_MAPPING_KEY_STATE:
        return parseFlowMappingKey(parser, event, false);
    case YAML_PARSE_FLOW_MAPPING_VALUE_STATE:
        return parseFlowMappingValue(parser, event, false);
    case YAML_PARSE_FLOW_MAPPING_EMPTY_VALUE_STATE:
        return parseFlowMappingValue(parser, event, true);
    // Reached once the stream end event has been produced: the call succeeds, but the event is
    // left as the caller passed it.
    default:
        return 1;
    }
}

} // namespace yaml
} // namespace velm
