// Turns engine events into the one-line notation of the YAML test suite
// ("+STR", "+DOC ---", "+MAP {} &a <tag>", "=VAL :text", ...), and parses a
// text held in memory into such lines. Shared by the engine's tests, its
// round-trip tests and the yaml-events tool.
#ifndef VELM_YAML_TESTS_EVENT_NOTATION_H
#define VELM_YAML_TESTS_EVENT_NOTATION_H

#include "yaml/engine/velm_yaml_engine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace velm {
namespace yaml {
namespace notation {

// Keeps an event on one line whatever its text holds. The length decides where the text ends, so a
// zero byte inside it becomes a backslash and a 0 instead of cutting the text short. Backslashes
// are doubled, otherwise a real line break and a backslash followed by an n would look the same.
inline std::string escapeText(const yaml_char_t *text, size_t length)
{
    std::string out;
    for (size_t k = 0; k < length; k++) {
        char c = static_cast<char>(text[k]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\b': out += "\\b"; break;
        case '\0': out += "\\0"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Reads up to the terminating zero and turns null into an empty string, so callers that must tell
// a null value from an empty one have to test the pointer first, as properties() does.
inline std::string text(const yaml_char_t *value)
{
    return value ? std::string(reinterpret_cast<const char *>(value)) : std::string();
}

// Each part brings its own leading space, so the result can be appended directly to "+MAP" or
// "=VAL" and adds nothing when both pointers are null. The anchor comes before the tag: a and t
// give " &a <t>".
inline std::string properties(const yaml_char_t *anchor, const yaml_char_t *tag)
{
    std::string out;
    if (anchor)
        out += " &" + text(anchor);
    if (tag)
        out += " <" + text(tag) + ">";
    return out;
}

// The suite's line for one event; empty for YAML_NO_EVENT.
inline std::string eventToNotation(const yaml_event_t &event)
{
    switch (event.type) {
    case YAML_STREAM_START_EVENT:
        return "+STR";
    case YAML_STREAM_END_EVENT:
        return "-STR";
    case YAML_DOCUMENT_START_EVENT:
        return event.data.document_start.implicit ? "+DOC" : "+DOC ---";
    case YAML_DOCUMENT_END_EVENT:
        return event.data.document_end.implicit ? "-DOC" : "-DOC ...";
    case YAML_ALIAS_EVENT:
        return "=ALI *" + text(event.data.alias.anchor);
    case YAML_SCALAR_EVENT: {
        // Plain scalars keep the colon, and so does a style that the switch doesn't list.
        const char *style = ":";
        switch (event.data.scalar.style) {
        case YAML_SINGLE_QUOTED_SCALAR_STYLE: style = "'"; break;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE: style = "\""; break;
        case YAML_LITERAL_SCALAR_STYLE: style = "|"; break;
        case YAML_FOLDED_SCALAR_STYLE: style = ">"; break;
        default: break;
        }
        // The style mark only opens the text and is never closed: a double-quoted x with anchor a
        // gives =VAL &a "x.
        return "=VAL" + properties(event.data.scalar.anchor, event.data.scalar.tag) + " " + style +
               escapeText(event.data.scalar.value, event.data.scalar.length);
    }
    case YAML_SEQUENCE_START_EVENT:
        return std::string("+SEQ") +
               (event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE ? " []" : "") +
               properties(event.data.sequence_start.anchor, event.data.sequence_start.tag);
    case YAML_SEQUENCE_END_EVENT:
        return "-SEQ";
    case YAML_MAPPING_START_EVENT:
        return std::string("+MAP") +
               (event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE ? " {}" : "") +
               properties(event.data.mapping_start.anchor, event.data.mapping_start.tag);
    case YAML_MAPPING_END_EVENT:
        return "-MAP";
    default:
        return std::string();
    }
}

// Copies the bytes from start up to but not including last. A null start or an empty range gives
// an empty string, which parseText takes to mean that there is no comment.
inline std::string commentText(const yaml_comment_t &comment)
{
    if (!comment.start || comment.last <= comment.start)
        return std::string();
    return std::string(reinterpret_cast<const char *>(comment.start),
                       static_cast<size_t>(comment.last - comment.start));
}

// The parser's error as one text: problem, position, and context if any.
inline std::string errorText(const yaml_parser_t &parser)
{
    // A parser that reports no problem text is taken to have run out of memory.
    std::string out = parser.problem ? parser.problem : "out of memory";
    switch (parser.error) {
    case YAML_READER_ERROR:
        out += " at offset " + std::to_string(parser.problem_offset) + " (value " +
               std::to_string(parser.problem_value) + ")";
        break;
    case YAML_SCANNER_ERROR:
    case YAML_PARSER_ERROR:
        out += " at line " + std::to_string(parser.problem_mark.line + 1) + " column " +
               std::to_string(parser.problem_mark.column + 1);
        if (parser.context)
            out += ", " + std::string(parser.context) + " at line " +
                   std::to_string(parser.context_mark.line + 1) + " column " +
                   std::to_string(parser.context_mark.column + 1);
        break;
    default:
        break;
    }
    return out;
}

// Feeds a text to the parser in chunks of at most chunkSize bytes, so that
// tests can force refills anywhere.
struct MemoryInput {
    // Borrowed, so the string must outlive the parsing and stay unchanged during it.
    const std::string *text;
    // Bytes handed out so far. It must not pass the size of the text, or the subtraction in
    // readMemory would wrap around.
    size_t position;
    // Must be at least 1, because a read of zero bytes tells the parser that the input has ended.
    size_t chunkSize;
};

// Read callback for the parser, with a MemoryInput as its data. It hands out the smallest of the
// room offered, the chunk size and the bytes left: ten bytes in chunks of four go out as 4, 4, 2
// and then 0, the end of input. It returns 1 each time because reading from memory has no way to
// fail.
inline int readMemory(void *data, unsigned char *buffer, uint32_t size, uint32_t *sizeRead)
{
    MemoryInput *input = static_cast<MemoryInput *>(data);
    size_t count = std::min({static_cast<size_t>(size), input->chunkSize,
                             input->text->size() - input->position});
    if (count)
        std::memcpy(buffer, input->text->data() + input->position, count);
    input->position += count;
    *sizeRead = static_cast<uint32_t>(count);
    return 1;
}

// Holds an event as strings of its own, so it stays valid after the engine's event is deleted.
struct ParsedEvent {
    std::string line;
    std::string newLineComment;
    std::string endOfLineComment;
};

// ok becomes true only when the stream end event has been seen. After an error, events still holds
// what was parsed before it, and the parser's error fields are kept next to the finished text so
// that tests can check them one by one.
struct ParseResult {
    bool ok = false;
    std::vector<ParsedEvent> events;
    std::string error;
    yaml_error_type_t errorType = YAML_NO_ERROR;
    const char *problem = nullptr;
    const char *context = nullptr;
    yaml_mark_t problemMark{0, 0, 0};
    yaml_mark_t contextMark{0, 0, 0};
    uint32_t problemOffset = 0;
    int32_t problemValue = 0;

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const ParsedEvent &event : events)
            out.push_back(event.line);
        return out;
    }
};

// Parses the whole text; stops at the first error or after the stream end.
inline ParseResult parseText(const std::string &input, size_t chunkSize = 16384)
{
    ParseResult result;
    // A chunk size of 0 would look like empty input, so it is raised to 1.
    MemoryInput memory{&input, 0, chunkSize ? chunkSize : 1};
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        result.error = "out of memory";
        return result;
    }
    yaml_parser_set_input(&parser, readMemory, &memory);
    while (true) {
        yaml_event_t event;
        int ok = yaml_parser_parse(&parser, &event);
        // Copies all that is needed out of the event before it is deleted. This happens before ok
        // is looked at, so it relies on yaml_parser_parse leaving a readable event on failure too.
        ParsedEvent parsed{eventToNotation(event), commentText(event.new_line_comment),
                           commentText(event.end_of_line_comment)};
        yaml_event_type_t type = event.type;
        yaml_event_delete(&event);
        if (!ok) {
            // A failed call can still carry comments; they are kept as an entry of their own, so
            // that comments ahead of the error aren't lost.
            if (!parsed.newLineComment.empty() || !parsed.endOfLineComment.empty())
                result.events.push_back(parsed);
            result.errorType = parser.error;
            result.problem = parser.problem;
            result.context = parser.context;
            result.problemMark = parser.problem_mark;
            result.contextMark = parser.context_mark;
            result.problemOffset = parser.problem_offset;
            result.problemValue = parser.problem_value;
            result.error = errorText(parser);
            break;
        }
        // A successful call without an event ends the loop with ok still false and no error text.
        if (type == YAML_NO_EVENT)
            break;
        result.events.push_back(parsed);
        if (type == YAML_STREAM_END_EVENT) {
            result.ok = true;
            break;
        }
    }
    // The loop is left only by break, so the parser is deleted once on each path, and after
    // errorText has read from it.
    yaml_parser_delete(&parser);
    return result;
}

} // namespace notation
} // namespace yaml
} // namespace velm

#endif
