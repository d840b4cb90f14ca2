// The YAML 1.1 event engine that keeps comments: a parser that turns text into
// events and an emitter that turns events back into text. Every event carries
// the comment lines that stood before it and the comment that ended its line.
// The engine throws nothing: an operation returns 1 on success and 0 on
// failure, and the object's error fields say why.
#ifndef VELM_YAML_ENGINE_H
#define VELM_YAML_ENGINE_H

#include <cstddef>
#include <cstdint>

namespace velm {
namespace yaml {

typedef unsigned char yaml_char_t;

typedef enum yaml_encoding_e {
    YAML_ANY_ENCODING = 0,
    YAML_UTF8_ENCODING = 1,
    YAML_UTF16LE_ENCODING = 2,
    YAML_UTF16BE_ENCODING = 3
} yaml_encoding_t;

typedef enum yaml_break_e {
    YAML_ANY_BREAK = 0,
    YAML_CR_BREAK = 1,
    YAML_LN_BREAK = 2,
    YAML_CRLN_BREAK = 3
} yaml_break_t;

typedef enum yaml_error_type_e {
    YAML_NO_ERROR = 0,
    YAML_MEMORY_ERROR = 1,
    YAML_READER_ERROR = 2,
    YAML_SCANNER_ERROR = 3,
    YAML_PARSER_ERROR = 4,
    YAML_COMPOSER_ERROR = 5,
    YAML_WRITER_ERROR = 6,
    YAML_EMITTER_ERROR = 7
} yaml_error_type_t;

typedef enum yaml_scalar_style_e {
    YAML_ANY_SCALAR_STYLE = 0,
    YAML_PLAIN_SCALAR_STYLE = 1,
    YAML_SINGLE_QUOTED_SCALAR_STYLE = 2,
    YAML_DOUBLE_QUOTED_SCALAR_STYLE = 3,
    YAML_LITERAL_SCALAR_STYLE = 4,
    YAML_FOLDED_SCALAR_STYLE = 5
} yaml_scalar_style_t;

typedef enum yaml_sequence_style_e {
    YAML_ANY_SEQUENCE_STYLE = 0,
    YAML_BLOCK_SEQUENCE_STYLE = 1,
    YAML_FLOW_SEQUENCE_STYLE = 2
} yaml_sequence_style_t;

typedef enum yaml_mapping_style_e {
    YAML_ANY_MAPPING_STYLE = 0,
    YAML_BLOCK_MAPPING_STYLE = 1,
    YAML_FLOW_MAPPING_STYLE = 2
} yaml_mapping_style_t;

typedef enum yaml_token_type_e {
    YAML_NO_TOKEN = 0,
    YAML_STREAM_START_TOKEN = 1,
    YAML_STREAM_END_TOKEN = 2,
    YAML_VERSION_DIRECTIVE_TOKEN = 3,
    YAML_TAG_DIRECTIVE_TOKEN = 4,
    YAML_DOCUMENT_START_TOKEN = 5,
    YAML_DOCUMENT_END_TOKEN = 6,
    YAML_BLOCK_SEQUENCE_START_TOKEN = 7,
    YAML_BLOCK_MAPPING_START_TOKEN = 8,
    YAML_BLOCK_END_TOKEN = 9,
    YAML_FLOW_SEQUENCE_START_TOKEN = 10,
    YAML_FLOW_SEQUENCE_END_TOKEN = 11,
    YAML_FLOW_MAPPING_START_TOKEN = 12,
    YAML_FLOW_MAPPING_END_TOKEN = 13,
    YAML_BLOCK_ENTRY_TOKEN = 14,
    YAML_FLOW_ENTRY_TOKEN = 15,
    YAML_KEY_TOKEN = 16,
    YAML_VALUE_TOKEN = 17,
    YAML_ALIAS_TOKEN = 18,
    YAML_ANCHOR_TOKEN = 19,
    YAML_TAG_TOKEN = 20,
    YAML_SCALAR_TOKEN = 21
} yaml_token_type_t;

typedef enum yaml_event_type_e {
    YAML_NO_EVENT = 0,
    YAML_STREAM_START_EVENT = 1,
    YAML_STREAM_END_EVENT = 2,
    YAML_DOCUMENT_START_EVENT = 3,
    YAML_DOCUMENT_END_EVENT = 4,
    YAML_ALIAS_EVENT = 5,
    YAML_SCALAR_EVENT = 6,
    YAML_SEQUENCE_START_EVENT = 7,
    YAML_SEQUENCE_END_EVENT = 8,
    YAML_MAPPING_START_EVENT = 9,
    YAML_MAPPING_END_EVENT = 10
} yaml_event_type_t;

typedef enum yaml_parser_state_e {
    YAML_PARSE_STREAM_START_STATE = 0,
    YAML_PARSE_IMPLICIT_DOCUMENT_START_STATE = 1,
    YAML_PARSE_DOCUMENT_START_STATE = 2,
    YAML_PARSE_DOCUMENT_CONTENT_STATE = 3,
    YAML_PARSE_DOCUMENT_END_STATE = 4,
    YAML_PARSE_BLOCK_NODE_STATE = 5,
    YAML_PARSE_BLOCK_NODE_OR_INDENTLESS_SEQUENCE_STATE = 6,
    YAML_PARSE_FLOW_NODE_STATE = 7,
    YAML_PARSE_BLOCK_SEQUENCE_FIRST_ENTRY_STATE = 8,
    YAML_PARSE_BLOCK_SEQUENCE_ENTRY_STATE = 9,
    YAML_PARSE_INDENTLESS_SEQUENCE_ENTRY_STATE = 10,
    YAML_PARSE_BLOCK_MAPPING_FIRST_KEY_STATE = 11,
    YAML_PARSE_BLOCK_MAPPING_KEY_STATE = 12,
    YAML_PARSE_BLOCK_MAPPING_VALUE_STATE = 13,
    YAML_PARSE_FLOW_SEQUENCE_FIRST_ENTRY_STATE = 14,
    YAML_PARSE_FLOW_SEQUENCE_ENTRY_STATE = 15,
    YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_KEY_STATE = 16,
    YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_VALUE_STATE = 17,
    YAML_PARSE_FLOW_SEQUENCE_ENTRY_MAPPING_END_STATE = 18,
    YAML_PARSE_FLOW_MAPPING_FIRST_KEY_STATE = 19,
    YAML_PARSE_FLOW_MAPPING_KEY_STATE = 20,
    YAML_PARSE_FLOW_MAPPING_VALUE_STATE = 21,
    YAML_PARSE_FLOW_MAPPING_EMPTY_VALUE_STATE = 22,
    YAML_PARSE_END_STATE = 23
} yaml_parser_state_t;

typedef enum yaml_emitter_state_e {
    YAML_EMIT_STREAM_START_STATE = 0,
    YAML_EMIT_FIRST_DOCUMENT_START_STATE = 1,
    YAML_EMIT_DOCUMENT_START_STATE = 2,
    YAML_EMIT_DOCUMENT_CONTENT_STATE = 3,
    YAML_EMIT_DOCUMENT_END_STATE = 4,
    YAML_EMIT_FLOW_SEQUENCE_FIRST_ITEM_STATE = 5,
    YAML_EMIT_FLOW_SEQUENCE_ITEM_STATE = 6,
    YAML_EMIT_FLOW_MAPPING_FIRST_KEY_STATE = 7,
    YAML_EMIT_FLOW_MAPPING_KEY_STATE = 8,
    YAML_EMIT_FLOW_MAPPING_SIMPLE_VALUE_STATE = 9,
    YAML_EMIT_FLOW_MAPPING_VALUE_STATE = 10,
    YAML_EMIT_BLOCK_SEQUENCE_FIRST_ITEM_STATE = 11,
    YAML_EMIT_BLOCK_SEQUENCE_ITEM_STATE = 12,
    YAML_EMIT_BLOCK_MAPPING_FIRST_KEY_STATE = 13,
    YAML_EMIT_BLOCK_MAPPING_KEY_STATE = 14,
    YAML_EMIT_BLOCK_MAPPING_SIMPLE_VALUE_STATE = 15,
    YAML_EMIT_BLOCK_MAPPING_VALUE_STATE = 16,
    YAML_EMIT_END_STATE = 17
} yaml_emitter_state_t;

// A position in the input; index and column count characters, not bytes.
typedef struct yaml_mark_s {
    uint32_t index;
    uint32_t line;
    uint32_t column;
} yaml_mark_t;

typedef struct yaml_version_directive_s {
    int32_t major;
    int32_t minor;
} yaml_version_directive_t;

typedef struct yaml_tag_directive_s {
    yaml_char_t *handle;
    yaml_char_t *prefix;
} yaml_tag_directive_t;

// A growable NUL-terminated comment text: zero or more lines, each ending in a
// line feed; a line is an optional run of blanks, "#" and the comment's
// characters, or empty. The parser writes an empty line only for a blank line
// that stood directly above a comment line of an event's new-line comment, so
// an empty line is always followed by another line, and an end-of-line
// comment has none. An end-of-line comment given to the emitter that starts
// with a line feed has nothing for its item's own line: its lines follow
// below the item. The text is the bytes from start up to last; the record is
// empty when last is not beyond start.
typedef struct yaml_comment_s {
    yaml_char_t *start;
    yaml_char_t *end;
    yaml_char_t *pointer;
    yaml_char_t *last;
    uint32_t size;
} yaml_comment_t;

typedef struct yaml_token_s {
    yaml_token_type_t type;
    union {
        struct {
            yaml_encoding_t encoding;
        } stream_start;
        struct {
            yaml_char_t *value;
        } alias;
        struct {
            yaml_char_t *value;
        } anchor;
        struct {
            yaml_char_t *handle;
            yaml_char_t *suffix;
        } tag;
        struct {
            yaml_char_t *value;
            uint32_t length;
            yaml_scalar_style_t style;
        } scalar;
        struct {
            int32_t major;
            int32_t minor;
        } version_directive;
        struct {
            yaml_char_t *handle;
            yaml_char_t *prefix;
        } tag_directive;
    } data;
    yaml_mark_t start_mark;
    yaml_mark_t end_mark;
} yaml_token_t;

typedef struct yaml_event_s {
    yaml_event_type_t type;
    union {
        struct {
            yaml_encoding_t encoding;
        } stream_start;
        struct {
            yaml_version_directive_t *version_directive;
            struct {
                yaml_tag_directive_t *start;
                yaml_tag_directive_t *end;
            } tag_directives;
            int32_t implicit;
        } document_start;
        struct {
            int32_t implicit;
        } document_end;
        struct {
            yaml_char_t *anchor;
        } alias;
        struct {
            yaml_char_t *anchor;
            yaml_char_t *tag;
            yaml_char_t *value;
            uint32_t length;
            int32_t plain_implicit;
            int32_t quoted_implicit;
            yaml_scalar_style_t style;
        } scalar;
        struct {
            yaml_char_t *anchor;
            yaml_char_t *tag;
            int32_t implicit;
            yaml_sequence_style_t style;
        } sequence_start;
        struct {
            yaml_char_t *anchor;
            yaml_char_t *tag;
            int32_t implicit;
            yaml_mapping_style_t style;
        } mapping_start;
    } data;
    yaml_mark_t start_mark;
    yaml_mark_t end_mark;
    yaml_comment_t new_line_comment;
    yaml_comment_t end_of_line_comment;
    // How many bytes at the front of the end-of-line comment stood on lines
    // before the event's first line (they end the line of earlier content);
    // the rest followed the event's own text on its lines.
    uint32_t end_of_line_comment_before;
    // The same for the comment lines: those that stood after the event's
    // first line come from looking ahead past the event's own text.
    uint32_t new_line_comment_before;
} yaml_event_t;

typedef struct yaml_simple_key_s {
    int32_t possible;
    int32_t required;
    uint32_t token_number;
    yaml_mark_t mark;
} yaml_simple_key_t;

// A byte buffer: pointer is the read or write position, last the end of the
// valid bytes.
typedef struct yaml_buffer_s {
    yaml_char_t *start;
    yaml_char_t *end;
    yaml_char_t *pointer;
    yaml_char_t *last;
} yaml_buffer_t;

// Stacks and queues of plain records; they start at 16 entries and double.
template <typename T>
struct yaml_stack_t {
    T *start;
    T *end;
    T *top;
};

template <typename T>
struct yaml_queue_t {
    T *start;
    T *end;
    T *head;
    T *tail;
};

// Stores up to size bytes at buffer and their count at size_read (0 at the
// end of the input); returns 1, or 0 on a read failure ("Input error").
typedef int yaml_read_handler_t(void *data, unsigned char *buffer, uint32_t size,
                                uint32_t *size_read);

// Writes all size bytes; returns 1, or 0 on failure ("Write error").
typedef int yaml_write_handler_t(void *data, unsigned char *buffer, uint32_t size);

typedef struct yaml_parser_s {
    yaml_error_type_t error;
    const char *problem;
    uint32_t problem_offset;
    int32_t problem_value;
    yaml_mark_t problem_mark;
    const char *context;
    yaml_mark_t context_mark;

    yaml_read_handler_t *read_handler;
    void *read_handler_data;
    int32_t eof;
    yaml_buffer_t buffer;
    uint32_t unread;
    yaml_buffer_t raw_buffer;
    yaml_encoding_t encoding;
    uint32_t offset;
    yaml_mark_t mark;

    int32_t stream_start_produced;
    int32_t stream_end_produced;
    int32_t flow_level;
    yaml_queue_t<yaml_token_t> tokens;
    uint32_t tokens_parsed;
    int32_t token_available;
    yaml_stack_t<int32_t> indents;
    int32_t indent;
    int32_t simple_key_allowed;
    yaml_stack_t<yaml_simple_key_t> simple_keys;
    // Every slot below this one holds no possible key, so the checks run on
    // every token skip them: deeply nested flow collections stay linear.
    uint32_t simple_keys_floor;
    // Whether anything but blanks was scanned on the current line, and how
    // many blanks directly precede the current position on it: a comment is
    // classified and indented from these, never by looking back into the
    // decoded buffer, which a refill may have cut.
    int32_t line_has_content;
    uint32_t blanks_before;
    // Empty lines scanned since the last token or comment: they go into the
    // comment lines that follow them, so that a blank line above a comment
    // is written back.
    uint32_t blank_lines;

    yaml_stack_t<yaml_parser_state_t> states;
    yaml_parser_state_t state;
    yaml_stack_t<yaml_mark_t> marks;
    yaml_stack_t<yaml_tag_directive_t> tag_directives;

    yaml_comment_t new_line_comment;
    yaml_comment_t end_of_line_comment;
    // Where each line of the end-of-line comment starts (index: byte offset
    // in the comment) and on which input line it stood.
    yaml_stack_t<yaml_mark_t> end_of_line_comment_marks;
    yaml_stack_t<yaml_mark_t> new_line_comment_marks;
    // The scanner's working texts, kept from token to token so that a
    // scalar costs one block (its value) instead of one per working text;
    // in_use while a token holds them.
    yaml_buffer_t scratch[4];
    int32_t scratch_in_use;
} yaml_parser_t;

typedef struct yaml_anchor_data_s {
    yaml_char_t *anchor;
    uint32_t anchor_length;
    int32_t alias;
} yaml_anchor_data_t;

typedef struct yaml_tag_data_s {
    yaml_char_t *handle;
    uint32_t handle_length;
    yaml_char_t *suffix;
    uint32_t suffix_length;
} yaml_tag_data_t;

typedef struct yaml_scalar_data_s {
    yaml_char_t *value;
    uint32_t length;
    int32_t multiline;
    int32_t flow_plain_allowed;
    int32_t block_plain_allowed;
    int32_t single_quoted_allowed;
    int32_t block_allowed;
    yaml_scalar_style_t style;
} yaml_scalar_data_t;

typedef struct yaml_emitter_s {
    yaml_error_type_t error;
    const char *problem;

    yaml_write_handler_t *write_handler;
    void *write_handler_data;
    yaml_buffer_t buffer;
    yaml_buffer_t raw_buffer;
    yaml_encoding_t encoding;

    int32_t canonical;
    int32_t best_indent;
    int32_t best_width;
    int32_t unicode;
    yaml_break_t line_break;

    yaml_stack_t<yaml_emitter_state_t> states;
    yaml_emitter_state_t state;
    yaml_queue_t<yaml_event_t> events;
    yaml_stack_t<int32_t> indents;
    yaml_stack_t<yaml_tag_directive_t> tag_directives;
    int32_t indent;
    int32_t flow_level;
    int32_t root_context;
    int32_t sequence_context;
    int32_t mapping_context;
    int32_t simple_key_context;
    uint32_t line;
    uint32_t column;
    int32_t whitespace;
    int32_t indention;
    int32_t open_ended;

    yaml_anchor_data_t anchor_data;
    yaml_tag_data_t tag_data;
    yaml_scalar_data_t scalar_data;

    yaml_comment_t end_of_line_comment;
    // A comment was written last on the current line, so nothing more may
    // follow on it.
    int32_t comment_ends_line;
} yaml_emitter_t;

// Parser.
int yaml_parser_initialize(yaml_parser_t *parser);
void yaml_parser_delete(yaml_parser_t *parser);
void yaml_parser_set_input(yaml_parser_t *parser, yaml_read_handler_t *handler, void *data);
int yaml_parser_parse(yaml_parser_t *parser, yaml_event_t *event);

// Emitter.
int yaml_emitter_initialize(yaml_emitter_t *emitter);
void yaml_emitter_delete(yaml_emitter_t *emitter);
void yaml_emitter_set_output(yaml_emitter_t *emitter, yaml_write_handler_t *handler,
                             void *data);
int yaml_emitter_emit(yaml_emitter_t *emitter, yaml_event_t *event);
int yaml_emitter_flush(yaml_emitter_t *emitter);

// Events and tokens. Each constructor checks its texts (well-formed UTF-8
// without surrogates or values beyond U+10FFFF, which the reader could not
// read back), copies them, zeroes the event and fills it;
// it returns 0 and leaves the event untouched when a text is refused or
// memory runs out.
int yaml_stream_start_event_initialize(yaml_event_t *event, yaml_encoding_t encoding);
int yaml_stream_end_event_initialize(yaml_event_t *event);
int yaml_document_start_event_initialize(yaml_event_t *event,
                                         yaml_version_directive_t *version_directive,
                                         yaml_tag_directive_t *tag_directives_start,
                                         yaml_tag_directive_t *tag_directives_end,
                                         int implicit);
int yaml_document_end_event_initialize(yaml_event_t *event, int implicit);
int yaml_scalar_event_initialize(yaml_event_t *event, const yaml_char_t *anchor,
                                 const yaml_char_t *tag, const yaml_char_t *value, int length,
                                 int plain_implicit, int quoted_implicit,
                                 yaml_scalar_style_t style);
int yaml_sequence_start_event_initialize(yaml_event_t *event, const yaml_char_t *anchor,
                                         const yaml_char_t *tag, int implicit,
                                         yaml_sequence_style_t style);
int yaml_sequence_end_event_initialize(yaml_event_t *event);
int yaml_mapping_start_event_initialize(yaml_event_t *event, const yaml_char_t *anchor,
                                        const yaml_char_t *tag, int implicit,
                                        yaml_mapping_style_t style);
int yaml_mapping_end_event_initialize(yaml_event_t *event);
void yaml_event_delete(yaml_event_t *event);
void yaml_token_delete(yaml_token_t *token);

// Comments.
int yaml_comment_initialize(yaml_comment_t *comment, uint32_t size);
yaml_char_t *yaml_comment_get_text(yaml_comment_t *comment);
void yaml_comment_clear(yaml_comment_t *comment);
void yaml_comment_copy(yaml_comment_t *target, yaml_comment_t *source);
int yaml_comment_delete(yaml_comment_t *comment);

// 1 when the bytes are well-formed UTF-8 (no overlong forms); surrogates and
// values above U+10FFFF are not refused here.
int yaml_check_utf8(const yaml_char_t *text, uint32_t length);

} // namespace yaml
} // namespace velm

#endif
