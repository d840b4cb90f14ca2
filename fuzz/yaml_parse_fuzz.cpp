// Feeds arbitrary bytes to the parser, in chunks whose size the first byte
// chooses so that refills fall anywhere, and checks what the engine promises
// about every event it hands out.
#include "yaml/engine/velm_yaml_engine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace velm::yaml;

namespace {

struct Input {
    const uint8_t *data;
    size_t size;
    size_t position;
    size_t chunk;
};

int readInput(void *data, unsigned char *buffer, uint32_t size, uint32_t *sizeRead)
{
    Input *input = static_cast<Input *>(data);
    size_t count = input->size - input->position;
    if (count > size)
        count = size;
    if (count > input->chunk)
        count = input->chunk;
    std::memcpy(buffer, input->data + input->position, count);
    input->position += count;
    *sizeRead = static_cast<uint32_t>(count);
    return 1;
}

// A comment text is lines ending in a line feed, each an optional run of
// blanks, "#" and text, or empty. An empty line stands for a blank line above
// a comment line: only among the comment lines before an event, and never
// last.
void checkComment(const yaml_comment_t &comment, bool endOfLine)
{
    if (!comment.start || comment.last <= comment.start)
        return;
    const yaml_char_t *p = comment.start;
    while (p < comment.last) {
        if (*p == '\n') {
            if (endOfLine || p + 1 == comment.last)
                std::abort();
            p++;
            continue;
        }
        while (p < comment.last && *p == ' ')
            p++;
        if (p == comment.last || *p != '#')
            std::abort();
        while (p < comment.last && *p != '\n')
            p++;
        if (p == comment.last)
            std::abort();
        p++;
    }
}

void checkText(const yaml_char_t *text, bool required)
{
    if (!text) {
        if (required)
            std::abort();
        return;
    }
    if (!yaml_check_utf8(text, static_cast<uint32_t>(std::strlen(reinterpret_cast<const char *>(text)))))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Input input{data + 1, size - 1, 0, static_cast<size_t>(data[0] % 64) + 1};
    if (data[0] >= 192)
        input.chunk = 16384;
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser))
        return 0;
    yaml_parser_set_input(&parser, readInput, &input);
    int depth = 0;
    while (true) {
        yaml_event_t event;
        int ok = yaml_parser_parse(&parser, &event);
        checkComment(event.new_line_comment, false);
        checkComment(event.end_of_line_comment, true);
        yaml_event_type_t type = event.type;
        switch (type) {
        case YAML_SCALAR_EVENT:
            checkText(event.data.scalar.value, true);
            checkText(event.data.scalar.anchor, false);
            checkText(event.data.scalar.tag, false);
            if (event.data.scalar.value[event.data.scalar.length] != '\0')
                std::abort();
            break;
        case YAML_ALIAS_EVENT:
            checkText(event.data.alias.anchor, true);
            break;
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT:
            depth++;
            break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            if (--depth < 0)
                std::abort();
            break;
        default:
            break;
        }
        yaml_event_delete(&event);
        if (!ok) {
            if (parser.error == YAML_NO_ERROR)
                std::abort();
            break;
        }
        if (type == YAML_STREAM_END_EVENT) {
            if (depth != 0)
                std::abort();
            break;
        }
        if (type == YAML_NO_EVENT)
            break;
    }
    yaml_parser_delete(&parser);
    return 0;
}
