// The text writer's primitives, shared by the event emitter (emitter.cpp) and
// the writer (writer.cpp). Each returns 1, or 0 when the output could not be
// flushed (the emitter's error fields say why).
#ifndef VELM_YAML_EMITTER_INTERNAL_H
#define VELM_YAML_EMITTER_INTERNAL_H

#include "yaml/engine/engine_internal.h"

namespace velm {
namespace yaml {

// Longest key, in bytes of anchor, tag and value, that is written as a simple key.
const uint32_t YAML_MAX_SIMPLE_KEY_OUTPUT_LENGTH = 128;

int yaml_emitter_set_writer_error(yaml_emitter_t *emitter, const char *problem);

int yaml_emitter_write_bom(yaml_emitter_t *emitter);
int yaml_emitter_write_break(yaml_emitter_t *emitter);
int yaml_emitter_write_indent(yaml_emitter_t *emitter);
int yaml_emitter_write_indicator(yaml_emitter_t *emitter, const char *indicator,
                                 int need_whitespace, int is_whitespace, int is_indention);
int yaml_emitter_write_anchor(yaml_emitter_t *emitter, const yaml_char_t *value,
                              uint32_t length);
int yaml_emitter_write_tag_handle(yaml_emitter_t *emitter, const yaml_char_t *value,
                                  uint32_t length);
int yaml_emitter_write_tag_content(yaml_emitter_t *emitter, const yaml_char_t *value,
                                   uint32_t length, int need_whitespace);
int yaml_emitter_write_plain_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                    uint32_t length, int allow_breaks);
int yaml_emitter_write_single_quoted_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                            uint32_t length, int allow_breaks);
int yaml_emitter_write_double_quoted_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                            uint32_t length, int allow_breaks);
int yaml_emitter_write_block_scalar_hints(yaml_emitter_t *emitter, const yaml_char_t *value,
                                          uint32_t length);
// The literal and folded writers write the comment (one line, without its
// line break; none when its length is 0) on the header line, after the
// indicators.
int yaml_emitter_write_literal_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                      uint32_t length, const yaml_char_t *comment,
                                      uint32_t comment_length);
int yaml_emitter_write_folded_scalar(yaml_emitter_t *emitter, const yaml_char_t *value,
                                     uint32_t length, const yaml_char_t *comment,
                                     uint32_t comment_length);
// The length in bytes of a comment text's first line, without its break:
// the part of a block scalar's end-of-line comment that stood on its header
// line. 0 when the text starts with a break (its lines stood below).
uint32_t yaml_emitter_header_comment_length(const yaml_char_t *text, uint32_t length);
// Emits a scalar that is plain and quoted implicit, without anchor, tag and
// comments, as yaml_scalar_event_initialize and yaml_emitter_emit would, but
// without copying an ASCII text that is written at once. Returns 1, 0 when
// the emitter failed, or -1 when the text was refused.
int yaml_emitter_emit_plain_text(yaml_emitter_t *emitter, const yaml_char_t *value,
                                 uint32_t length,
                                 yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE);

int yaml_emitter_process_anchor(yaml_emitter_t *emitter);
int yaml_emitter_process_tag(yaml_emitter_t *emitter);

// Writes a comment text (lines ending in line feeds) without its final line
// feed, after a line break when leading_break is set. Afterwards the comment
// ends the line: the next output starts a new line.
int yaml_emitter_write_comment(yaml_emitter_t *emitter, const yaml_char_t *text,
                               uint32_t length, int leading_break);

// Writes a comment text on the lines right below a literal or folded scalar,
// every line left of the scalar's content, which would take a comment line
// indented as far as itself, or an empty line before it, as its own. Comment
// lines keep as much of their indentation as that allows; the blanks before
// an end-of-line comment's first line were its gap on the line and go.
int yaml_emitter_write_comment_below_block_scalar(yaml_emitter_t *emitter,
                                                  const yaml_char_t *text, uint32_t length,
                                                  int end_of_line);

// When a comment ends the current line, starts a new one indented for the
// content that follows.
int yaml_emitter_leave_comment_line(yaml_emitter_t *emitter);

// Width in bytes of the UTF-8 character starting with the given lead byte; 0
// for a byte that starts no character.
inline uint32_t yaml_utf8_width(yaml_char_t lead)
{
    if ((lead & 0x80) == 0x00)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

} // namespace yaml
} // namespace velm

#endif
