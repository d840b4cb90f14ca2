// Parse, move the comments onto scalars as the parser front end does, emit,
// parse again: the second parse must give the same events, the comment lines
// of the output must be those of the input, in the same order, and each
// must stay with its item. The same holds for a second round.
#include "emit_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace velm::yaml;
using namespace velm::yaml::emitsupport;

namespace {

[[noreturn]] void fail(const char *what, const std::string &input, const std::string &output)
{
    std::fprintf(stderr, "round trip failed: %s\n--- input\n%s\n--- output\n%s\n---\n", what,
                 input.c_str(), output.c_str());
    std::abort();
}

// The output as UTF-8: a stream read as UTF-16 is written as UTF-16 again.
std::string utf8Of(const std::string &output)
{
    if (output.size() < 2)
        return output;
    bool little = static_cast<unsigned char>(output[0]) == 0xFF &&
                  static_cast<unsigned char>(output[1]) == 0xFE;
    bool big = static_cast<unsigned char>(output[0]) == 0xFE &&
               static_cast<unsigned char>(output[1]) == 0xFF;
    if (!little && !big)
        return output;
    std::string text;
    for (size_t k = 2; k + 1 < output.size(); k += 2) {
        unsigned first = static_cast<unsigned char>(output[k + (little ? 1 : 0)]);
        unsigned second = static_cast<unsigned char>(output[k + (little ? 0 : 1)]);
        uint32_t value = (first << 8) | second;
        if (value >= 0xD800 && value <= 0xDBFF && k + 3 < output.size()) {
            unsigned high = static_cast<unsigned char>(output[k + 2 + (little ? 1 : 0)]);
            unsigned low = static_cast<unsigned char>(output[k + 2 + (little ? 0 : 1)]);
            value = 0x10000 + ((value - 0xD800) << 10) + (((high << 8) | low) - 0xDC00);
            k += 2;
        }
        if (value < 0x80) {
            text += static_cast<char>(value);
        } else if (value < 0x800) {
            text += static_cast<char>(0xC0 | (value >> 6));
            text += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            text += static_cast<char>(0xE0 | (value >> 12));
            text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (value >> 18));
            text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return text;
}

// The comment lines that each mapping entry (a scalar key with its scalar
// value) or other scalar keeps, in order, without blanks and empty lines:
// whether a comment stands above the item, after its key, after its value or
// below it is layout, but it must stay with its item.
std::vector<std::pair<std::string, std::vector<std::string>>> attachedComments(const EventList &list)
{
    struct Level {
        bool mapping;
        bool atKey;
        long keyItem;
    };
    std::vector<Level> levels;
    std::vector<std::pair<std::string, std::vector<std::string>>> items;
    for (const yaml_event_t &event : list.events()) {
        const bool scalar = event.type == YAML_SCALAR_EVENT || event.type == YAML_ALIAS_EVENT;
        if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) {
            if (!levels.empty())
                levels.pop_back();
            continue;
        }
        if (!scalar && event.type != YAML_SEQUENCE_START_EVENT &&
            event.type != YAML_MAPPING_START_EVENT)
            continue;
        long item = -1;
        if (!levels.empty() && levels.back().mapping) {
            Level &level = levels.back();
            if (level.atKey) {
                level.keyItem = scalar ? static_cast<long>(items.size()) : -1;
                if (scalar)
                    items.emplace_back(content(event), std::vector<std::string>());
            }
            item = level.keyItem;
            level.atKey = !level.atKey;
        }
        if (scalar && item < 0) {
            item = static_cast<long>(items.size());
            items.emplace_back(content(event), std::vector<std::string>());
        }
        if (item >= 0) {
            std::istringstream text(commentString(event.new_line_comment) +
                                    commentString(event.end_of_line_comment));
            for (std::string line; std::getline(text, line);) {
                size_t first = line.find_first_not_of(" \t");
                if (first != std::string::npos)
                    items[static_cast<size_t>(item)].second.push_back(line.substr(first));
            }
        }
        if (event.type == YAML_SEQUENCE_START_EVENT)
            levels.push_back({false, false, -1});
        else if (event.type == YAML_MAPPING_START_EVENT)
            levels.push_back({true, true, -1});
    }
    return items;
}

std::vector<std::string> commentLines(const std::string &text)
{
    EventList events;
    if (!parseEvents(text, &events))
        return {"<text does not parse>"};
    return commentTexts(events);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);

    EventList first;
    if (!parseEvents(input, &first))
        return 0;
    const std::vector<std::string> inputComments = commentTexts(first);
    // Only scalars keep comments: a text without any has nowhere to put
    // them.
    bool hasScalar = false;
    // A flow collection with comments is written in block style, which may
    // give a comment to another item.
    bool hasFlow = false;
    for (const yaml_event_t &event : first.events()) {
        hasScalar = hasScalar || event.type == YAML_SCALAR_EVENT || event.type == YAML_ALIAS_EVENT;
        hasFlow = hasFlow ||
                  (event.type == YAML_SEQUENCE_START_EVENT &&
                   event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE) ||
                  (event.type == YAML_MAPPING_START_EVENT &&
                   event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
    }
    moveCommentsToScalars(&first);
    // An item has one end-of-line place: the later lines of an end-of-line
    // comment of several (read from a node whose properties and text stood
    // on different lines, each with a comment) are written below the item,
    // where they belong to what follows. Lines below the last item are not
    // such lines.
    bool hasEndOfLineLines = false;
    for (const ScalarComments &scalar : scalarComments(first)) {
        const std::string &text = scalar.endOfLine;
        hasEndOfLineLines = hasEndOfLineLines ||
                            (!text.empty() && text[0] != '\n' &&
                             text.find('\n') + 1 < text.size());
    }

    EmitResult once = emitEvents(first);
    if (!once.ok)
        fail(("emitter refused parsed events: " + once.problem).c_str(), input, once.text);

    EventList second;
    std::string problem;
    if (!parseEvents(once.text, &second, &problem))
        fail(("emitted text does not parse: " + problem).c_str(), input, once.text);
    if (contents(first) != contents(second))
        fail("events differ", input, once.text);
    // A text read as UTF-16 is written as UTF-16; its comments compare as
    // UTF-8.
    if (hasScalar && commentLines(utf8Of(once.text)) != inputComments)
        fail("the comments of the output are not those of the input", input, once.text);
    moveCommentsToScalars(&second);
    // Read back, every comment belongs to the item it was read with.
    if (!hasFlow && !hasEndOfLineLines && attachedComments(first) != attachedComments(second))
        fail("a comment moved to another item", input, once.text);

    EmitResult twice = emitEvents(second);
    if (!twice.ok)
        fail("second emit failed", input, once.text);
    EventList third;
    if (!parseEvents(twice.text, &third))
        fail("second text does not parse", input, twice.text);
    if (contents(first) != contents(third))
        fail("events differ in the second round", input, twice.text);
    if (hasScalar && commentLines(utf8Of(twice.text)) != inputComments)
        fail("the second round trip changed the comments", input, twice.text);
    return 0;
}
