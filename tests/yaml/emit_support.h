// Helpers of the emitter's tests and of the round-trip fuzz target: parse a
// text into owned events, move their comments onto scalars as the parser
// front end does, emit events back to text, and describe events by their
// content alone (styles and document markers are presentation the emitter
// may choose).
#ifndef VELM_YAML_TESTS_EMIT_SUPPORT_H
#define VELM_YAML_TESTS_EMIT_SUPPORT_H

#include "yaml/cyamlcommentmover.h"
#include "yaml/engine/velm_yaml_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace velm {
namespace yaml {
namespace emitsupport {

// The text runs from start up to but not including last. A record without text, whether start is
// null or the range is empty, gives the empty string.
inline std::string commentString(const yaml_comment_t &comment)
{
    if (!comment.start || comment.last <= comment.start)
        return std::string();
    return std::string(reinterpret_cast<const char *>(comment.start),
                       static_cast<size_t>(comment.last - comment.start));
}

// Replaces a comment record's text; the empty text empties it.
inline bool setComment(yaml_comment_t *comment, const std::string &text)
{
    // The old text goes first, so a failed allocation below leaves no old text behind either.
    yaml_comment_delete(comment);
    if (text.empty())
        return true;
    // One byte more than the text is asked for, to hold the terminator. For "# c" that is 4 bytes,
    // with last at start + 3 on the zero byte, so commentString does not count the terminator.
    if (!yaml_comment_initialize(comment, static_cast<uint32_t>(text.size() + 1)))
        return false;
    std::memcpy(comment->start, text.data(), text.size());
    comment->last = comment->start + text.size();
    *comment->last = 0;
    return true;
}

// The pointer borrows the string's own buffer, so the string must outlive its use and stay
// unchanged meanwhile.
inline const yaml_char_t *bytes(const std::string &text)
{
    return reinterpret_cast<const yaml_char_t *>(text.c_str());
}

// Events owned by the list and deleted with it.
class EventList {
public:
    EventList() = default;
    // Events hold raw pointers to their data. A copied list would delete the same data a second
    // time.
    EventList(const EventList &) = delete;
    EventList &operator=(const EventList &) = delete;
    ~EventList() { clear(); }

    void clear()
    {
        // Clearing the vector drops only the records, so the data behind each event has to be
        // released first.
        for (yaml_event_t &event : m_events)
            yaml_event_delete(&event);
        m_events.clear();
    }
    // Copies the record but not the data it points to. From here on the list owns that data, and
    // the caller must not delete its own record.
    void push(const yaml_event_t &event) { m_events.push_back(event); }
    // Write access lets moveCommentsToScalars exchange the whole vector; whoever changes it takes
    // on the ownership of the events.
    std::vector<yaml_event_t> &events() { return m_events; }
    const std::vector<yaml_event_t> &events() const { return m_events; }
    size_t size() const { return m_events.size(); }

private:
    std::vector<yaml_event_t> m_events;
};

// State of the read callback between calls. The text is borrowed and must outlive the parser's
// reads, position is the next byte to hand out, and chunkSize caps a single read so that input can
// arrive in small pieces.
struct MemoryReader {
    const std::string *text;
    size_t position;
    size_t chunkSize;
};

// Read callback for the parser. At the end of the text it reports zero bytes and still returns 1,
// since the end of input is not a read error.
inline int readChunk(void *data, unsigned char *buffer, uint32_t size, uint32_t *sizeRead)
{
    MemoryReader *reader = static_cast<MemoryReader *>(data);
    // The smallest of the three limits wins. A text of 10 bytes with chunkSize 4 and a larger
    // buffer is delivered as 4, 4, 2 and then 0 bytes. As count never exceeds size, the cast back
    // to 32 bits below loses nothing.
    size_t count = std::min({static_cast<size_t>(size), reader->chunkSize,
                             reader->text->size() - reader->position});
    if (count)
        std::memcpy(buffer, reader->text->data() + reader->position, count);
    reader->position += count;
    *sizeRead = static_cast<uint32_t>(count);
    return 1;
}

// Parses the whole text into events; false with the problem on a failure.
inline bool parseEvents(const std::string &text, EventList *out, std::string *problem = nullptr,
                        size_t chunkSize = 16384)
{
    // A chunk size of 0 is raised to 1, because a read of zero bytes would look like the end of
    // the text at once.
    MemoryReader reader{&text, 0, chunkSize ? chunkSize : 1};
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser))
        return false;
    yaml_parser_set_input(&parser, readChunk, &reader);
    bool ok = true;
    while (true) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            yaml_event_delete(&event);
            // The message is copied into the string before the parser is deleted. Events read
            // before the failure stay in the list, so a caller that gets false may still find some
            // there.
            if (problem)
                *problem = parser.problem ? parser.problem : "out of memory";
            ok = false;
            break;
        }
        // A parser with nothing more to give ends the loop without an error, and the empty record
        // is not added to the list.
        if (event.type == YAML_NO_EVENT) {
            yaml_event_delete(&event);
            break;
        }
        // The type is kept aside because push hands the event over to the list.
        yaml_event_type_t type = event.type;
        out->push(event);
        if (type == YAML_STREAM_END_EVENT)
            break;
    }
    yaml_parser_delete(&parser);
    return ok;
}

// A fresh copy of an event, made through the engine's event constructors
// the way the system's emitter makes its events, comments included.
inline bool copyEvent(const yaml_event_t &source, yaml_event_t *target)
{
    // A zeroed record lets the alias case below fill in only its own fields and leaves both
    // comment records empty.
    std::memset(static_cast<void *>(target), 0, sizeof(*target));
    int ok = 0;
    switch (source.type) {
    case YAML_STREAM_START_EVENT:
        ok = yaml_stream_start_event_initialize(target, source.data.stream_start.encoding);
        break;
    case YAML_STREAM_END_EVENT:
        ok = yaml_stream_end_event_initialize(target);
        break;
    case YAML_DOCUMENT_START_EVENT:
        ok = yaml_document_start_event_initialize(
            target, source.data.document_start.version_directive,
            source.data.document_start.tag_directives.start,
            source.data.document_start.tag_directives.end, source.data.document_start.implicit);
        break;
    case YAML_DOCUMENT_END_EVENT:
        ok = yaml_document_end_event_initialize(target, source.data.document_end.implicit);
        break;
    case YAML_ALIAS_EVENT: {
        // Aliases have no constructor of their own.
        target->type = YAML_ALIAS_EVENT;
        // The extra byte takes the terminator along. The copy has memory of its own, so source and
        // target can be deleted independently.
        size_t length = std::strlen(reinterpret_cast<const char *>(source.data.alias.anchor));
        target->data.alias.anchor = static_cast<yaml_char_t *>(std::malloc(length + 1));
        if (target->data.alias.anchor)
            std::memcpy(target->data.alias.anchor, source.data.alias.anchor, length + 1);
        ok = target->data.alias.anchor != nullptr;
        break;
    }
    case YAML_SCALAR_EVENT:
        // The length is passed on explicitly, so a zero byte inside the value does not cut it
        // short.
        ok = yaml_scalar_event_initialize(
            target, source.data.scalar.anchor, source.data.scalar.tag, source.data.scalar.value,
            static_cast<int>(source.data.scalar.length), source.data.scalar.plain_implicit,
            source.data.scalar.quoted_implicit, source.data.scalar.style);
        break;
    case YAML_SEQUENCE_START_EVENT:
        ok = yaml_sequence_start_event_initialize(
            target, source.data.sequence_start.anchor, source.data.sequence_start.tag,
            source.data.sequence_start.implicit, source.data.sequence_start.style);
        break;
    case YAML_SEQUENCE_END_EVENT:
        ok = yaml_sequence_end_event_initialize(target);
        break;
    case YAML_MAPPING_START_EVENT:
        ok = yaml_mapping_start_event_initialize(
            target, source.data.mapping_start.anchor, source.data.mapping_start.tag,
            source.data.mapping_start.implicit, source.data.mapping_start.style);
        break;
    case YAML_MAPPING_END_EVENT:
        ok = yaml_mapping_end_event_initialize(target);
        break;
    default:
        // Nothing has been allocated for such a type, YAML_NO_EVENT among them, so there is
        // nothing to release.
        return false;
    }
    if (!ok)
        return false;
    // Only the comment texts are carried over, not the two counts that tell where each text is
    // split. If one of them fails, the half-built event is deleted here, because emitEvents does
    // not delete an event whose copy was refused.
    if (!setComment(&target->new_line_comment, commentString(source.new_line_comment)) ||
        !setComment(&target->end_of_line_comment, commentString(source.end_of_line_comment))) {
        yaml_event_delete(target);
        return false;
    }
    return true;
}

// Moves the comments onto scalars and aliases as the parser front end does,
// so that none is dropped.
inline void moveCommentsToScalars(EventList *list)
{
    CYAMLCommentMover mover;
    std::vector<yaml_event_t> moved;
    for (yaml_event_t &event : list->events()) {
        if (!mover.push(event))
            break;
        // A push may make no event ready, or several, so the mover is drained after each one to
        // keep the events in order.
        yaml_event_t ready;
        while (mover.pop(ready))
            moved.push_back(ready);
    }
    // The pushed records were emptied; the list keeps the moved events.
    list->events().swap(moved);
}

// Every comment line of a parsed text, without its leading blanks, in the
// order of the text: in each event the end-of-line comment of earlier lines,
// the comment lines before it, the end-of-line comment of its own lines and
// the comment lines read after its first line.
inline std::vector<std::string> commentTexts(const EventList &list)
{
    std::vector<std::string> out;
    // Cuts a text at its line breaks and keeps the lines that hold more than blanks. From "# a\n\n
    // # b" it takes "# a", skips the empty line and takes "# b" without its two blanks.
    auto addLines = [&out](const std::string &text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            // The search may run past the end of a blank line into the next one, or find nothing
            // at all. Both give a value not below end, so the line is skipped.
            size_t first = text.find_first_not_of(" \t", start);
            if (first < end)
                out.push_back(text.substr(first, end - first));
            start = end + 1;
        }
    };
    for (const yaml_event_t &event : list.events()) {
        std::string endOfLine = commentString(event.end_of_line_comment);
        std::string newLine = commentString(event.new_line_comment);
        // Both splits are byte offsets into the comment texts, not line counts. They are capped at
        // the text's size because substr throws when it is asked to start beyond the end.
        size_t split = std::min<size_t>(event.end_of_line_comment_before, endOfLine.size());
        size_t lines = std::min<size_t>(event.new_line_comment_before, newLine.size());
        addLines(endOfLine.substr(0, split));
        addLines(newLine.substr(0, lines));
        addLines(endOfLine.substr(split));
        addLines(newLine.substr(lines));
    }
    return out;
}

// The result starts out as a failure, so an emitter that could not be initialized is reported
// without further steps. After a refused event, text still holds whatever had been handed out by
// then.
struct EmitResult {
    bool ok = false;
    std::string text;
    yaml_error_type_t error = YAML_NO_ERROR;
    std::string problem;
};

// Write callback for the emitter. The data pointer is the std::string given to
// yaml_emitter_set_output, which must stay at its address as long as the emitter may write.
inline int appendOutput(void *data, unsigned char *buffer, uint32_t size)
{
    static_cast<std::string *>(data)->append(reinterpret_cast<const char *>(buffer), size);
    return 1;
}

// Emits copies of the events and flushes; the list itself is not consumed.
inline EmitResult emitEvents(const EventList &list)
{
    EmitResult result;
    yaml_emitter_t emitter;
    if (!yaml_emitter_initialize(&emitter))
        return result;
    yaml_emitter_set_output(&emitter, appendOutput, &result.text);
    result.ok = true;
    // The emitter takes over what it is given, so each event is copied first. That lets one list
    // be emitted repeatedly or compared with the result afterwards.
    for (const yaml_event_t &source : list.events()) {
        yaml_event_t event;
        // The order matters: an event that could not be copied never reaches the emitter.
        if (!copyEvent(source, &event) || !yaml_emitter_emit(&emitter, &event)) {
            result.ok = false;
            break;
        }
    }
    // Output may still sit in the emitter's buffer, and only the flush brings it into result.text.
    // After a refusal the flush is skipped, so text may then lack the last bytes written.
    if (result.ok && !yaml_emitter_flush(&emitter))
        result.ok = false;
    // Error and problem are read before the emitter that holds them is deleted.
    result.error = emitter.error;
    result.problem = emitter.problem ? emitter.problem : "";
    yaml_emitter_delete(&emitter);
    return result;
}

// Makes a value readable on one line without merging different values. A line break becomes
// backslash and n, while a backslash followed by n in the value gets its backslash doubled. The
// given length decides the end, so a zero byte inside shows up too.
inline std::string escaped(const yaml_char_t *text, size_t length)
{
    std::string out;
    for (size_t k = 0; k < length; ++k) {
        char c = static_cast<char>(text[k]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Each part brings its own leading blank, so absent parts leave no gap. Anchor a1 with tag t:x
// gives " &a1 <t:x>", and neither gives the empty string.
inline std::string properties(const yaml_char_t *anchor, const yaml_char_t *tag)
{
    std::string out;
    if (anchor)
        out += " &" + std::string(reinterpret_cast<const char *>(anchor));
    // "!" only asks for no resolution; a quoted scalar written for a plain
    // one carries it.
    if (tag && std::strcmp(reinterpret_cast<const char *>(tag), "!") != 0)
        out += " <" + std::string(reinterpret_cast<const char *>(tag)) + ">";
    return out;
}

// The event's content without its presentation.
inline std::string content(const yaml_event_t &event)
{
    // Explicit and implicit documents, and block and flow collections, give the same text on
    // purpose. A plain or quoted scalar v with anchor a1 is "=VAL &a1 v" in both cases.
    switch (event.type) {
    case YAML_STREAM_START_EVENT: return "+STR";
    case YAML_STREAM_END_EVENT: return "-STR";
    case YAML_DOCUMENT_START_EVENT: return "+DOC";
    case YAML_DOCUMENT_END_EVENT: return "-DOC";
    case YAML_ALIAS_EVENT:
        return "=ALI *" + std::string(reinterpret_cast<const char *>(event.data.alias.anchor));
    case YAML_SCALAR_EVENT:
        return "=VAL" + properties(event.data.scalar.anchor, event.data.scalar.tag) + " " +
               escaped(event.data.scalar.value, event.data.scalar.length);
    case YAML_SEQUENCE_START_EVENT:
        return "+SEQ" + properties(event.data.sequence_start.anchor, event.data.sequence_start.tag);
    case YAML_SEQUENCE_END_EVENT: return "-SEQ";
    case YAML_MAPPING_START_EVENT:
        return "+MAP" + properties(event.data.mapping_start.anchor, event.data.mapping_start.tag);
    case YAML_MAPPING_END_EVENT: return "-MAP";
    default: return "?";
    }
}

// One string per event in stream order, so two lists can be compared as vectors and a difference
// shows at its position.
inline std::vector<std::string> contents(const EventList &list)
{
    std::vector<std::string> out;
    for (const yaml_event_t &event : list.events())
        out.push_back(content(event));
    return out;
}

// Each scalar's content with its two comments, after the comments were moved.
struct ScalarComments {
    // Holds the text made by content(), so an alias appears here as well, in the form "=ALI *a1".
    std::string scalar;
    std::string newLine;
    std::string endOfLine;
    bool operator==(const ScalarComments &other) const
    {
        return scalar == other.scalar && newLine == other.newLine &&
               endOfLine == other.endOfLine;
    }
};

// Looks only at scalars and aliases. Comments still attached to other events would be missed,
// which is why moveCommentsToScalars has to run first.
inline std::vector<ScalarComments> scalarComments(const EventList &list)
{
    std::vector<ScalarComments> out;
    for (const yaml_event_t &event : list.events())
        if (event.type == YAML_SCALAR_EVENT || event.type == YAML_ALIAS_EVENT)
            out.push_back({content(event), commentString(event.new_line_comment),
                           commentString(event.end_of_line_comment)});
    return out;
}

// Event makers for tests that build their streams by hand. Each returns a
// filled event that the caller hands to the emitter.
inline yaml_event_t streamStart(yaml_encoding_t encoding = YAML_UTF8_ENCODING)
{
    yaml_event_t event;
    yaml_stream_start_event_initialize(&event, encoding);
    return event;
}

inline yaml_event_t streamEnd()
{
    yaml_event_t event;
    yaml_stream_end_event_initialize(&event);
    return event;
}

inline yaml_event_t documentStart(bool implicit = true)
{
    yaml_event_t event;
    // The null arguments mean no version directive and an empty range of tag directives.
    yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, implicit);
    return event;
}

inline yaml_event_t documentEnd(bool implicit = true)
{
    yaml_event_t event;
    yaml_document_end_event_initialize(&event, implicit);
    return event;
}

// By default both implicit flags are set, so no tag is needed and a given one is not written. A
// test that wants its tag in the output passes false for both flags.
inline yaml_event_t scalar(const std::string &value,
                           yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE,
                           const char *tag = nullptr, const char *anchor = nullptr,
                           bool plainImplicit = true, bool quotedImplicit = true)
{
    yaml_event_t event;
    yaml_scalar_event_initialize(&event, reinterpret_cast<const yaml_char_t *>(anchor),
                                 reinterpret_cast<const yaml_char_t *>(tag), bytes(value),
                                 static_cast<int>(value.size()), plainImplicit, quotedImplicit,
                                 style);
    return event;
}

// A given tag is meant to be written only when implicit is false; the default suits untagged
// sequences.
inline yaml_event_t sequenceStart(yaml_sequence_style_t style = YAML_BLOCK_SEQUENCE_STYLE,
                                  const char *tag = nullptr, const char *anchor = nullptr,
                                  bool implicit = true)
{
    yaml_event_t event;
    yaml_sequence_start_event_initialize(&event, reinterpret_cast<const yaml_char_t *>(anchor),
                                         reinterpret_cast<const yaml_char_t *>(tag), implicit,
                                         style);
    return event;
}

inline yaml_event_t sequenceEnd()
{
    yaml_event_t event;
    yaml_sequence_end_event_initialize(&event);
    return event;
}

// Takes its arguments in the order of sequenceStart, so a tagged mapping likewise needs implicit
// set to false.
inline yaml_event_t mappingStart(yaml_mapping_style_t style = YAML_BLOCK_MAPPING_STYLE,
                                 const char *tag = nullptr, const char *anchor = nullptr,
                                 bool implicit = true)
{
    yaml_event_t event;
    yaml_mapping_start_event_initialize(&event, reinterpret_cast<const yaml_char_t *>(anchor),
                                        reinterpret_cast<const yaml_char_t *>(tag), implicit,
                                        style);
    return event;
}

inline yaml_event_t mappingEnd()
{
    yaml_event_t event;
    yaml_mapping_end_event_initialize(&event);
    return event;
}

// Built by hand as in copyEvent. The zeroing matters here, since it leaves the comment records
// empty for withComments to replace.
inline yaml_event_t alias(const std::string &name)
{
    yaml_event_t event;
    std::memset(static_cast<void *>(&event), 0, sizeof(event));
    event.type = YAML_ALIAS_EVENT;
    event.data.alias.anchor = static_cast<yaml_char_t *>(std::malloc(name.size() + 1));
    std::memcpy(event.data.alias.anchor, name.c_str(), name.size() + 1);
    return event;
}

// Comments are given with their number sign and line break, as in "# c\n". The event comes in by
// value but shares its data with the caller's record, so only the returned event may be used
// afterwards.
inline yaml_event_t withComments(yaml_event_t event, const std::string &newLine,
                                 const std::string &endOfLine = std::string())
{
    setComment(&event.new_line_comment, newLine);
    setComment(&event.end_of_line_comment, endOfLine);
    return event;
}

// An emitter writing into a string, for tests that drive it event by event.
class StringEmitter {
public:
    StringEmitter()
    {
        yaml_emitter_initialize(&m_emitter);
        yaml_emitter_set_output(&m_emitter, appendOutput, &m_text);
    }
    // The emitter keeps the address of this object's m_text. A copy would go on writing into the
    // original and delete the same emitter data again.
    StringEmitter(const StringEmitter &) = delete;
    StringEmitter &operator=(const StringEmitter &) = delete;
    ~StringEmitter() { yaml_emitter_delete(&m_emitter); }

    // The record is a copy, so the emitter empties that copy and not the caller's. The caller must
    // neither delete nor emit its own record afterwards.
    bool emit(yaml_event_t event) { return yaml_emitter_emit(&m_emitter, &event) == 1; }
    // Emits all events; stops at the first refused one.
    bool emitAll(std::vector<yaml_event_t> events)
    {
        bool ok = true;
        // Once an event is refused, the later ones are deleted here, as no emitter will take them
        // over. The refused event itself is left to the emitter.
        for (yaml_event_t &event : events) {
            if (ok)
                ok = yaml_emitter_emit(&m_emitter, &event) == 1;
            else
                yaml_event_delete(&event);
        }
        return ok;
    }
    bool flush() { return yaml_emitter_flush(&m_emitter) == 1; }
    // Gives tests access to the error code and to the queue of events held back.
    yaml_emitter_t &emitter() { return m_emitter; }
    std::string problem() const { return m_emitter.problem ? m_emitter.problem : ""; }
    // Holds only what has reached the callback. After a complete stream that is everything; in the
    // middle of a stream, flush() comes first.
    const std::string &text() const { return m_text; }

private:
    yaml_emitter_t m_emitter;
    std::string m_text;
};

// The text of one document of the given node events, emitted in a stream.
inline std::string emitDocument(std::vector<yaml_event_t> nodes, std::string *problem = nullptr)
{
    // The records are only gathered here. Their data passes through emitAll to the emitter, so the
    // caller must not reuse its node events.
    std::vector<yaml_event_t> events;
    events.push_back(streamStart());
    events.push_back(documentStart());
    for (const yaml_event_t &node : nodes)
        events.push_back(node);
    events.push_back(documentEnd());
    events.push_back(streamEnd());
    StringEmitter emitter;
    bool ok = emitter.emitAll(events);
    // On success the problem is set to the empty string, so an old message cannot linger. The text
    // is returned after a failure too, and a caller that cares has to look at the problem.
    if (problem)
        *problem = ok ? std::string() : emitter.problem();
    return emitter.text();
}

} // namespace emitsupport
} // namespace yaml
} // namespace velm

#endif
