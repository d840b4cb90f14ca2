/*
 * Turns calls and whole object trees into engine events and passes the bytes the engine produces
 * to an output stream. Most events go through emit(), which also counts open collections; plain
 * scalars take a shorter engine call without an event record. The engine returns its bytes through
 * writeHandler() and toOutput(), and an exception raised there is parked in m_outputFailure until
 * the engine has returned, then thrown again. startStream() has to come first, since it connects
 * the output, followed by document start, content, document end and stream end.
 */
#include "yaml/cyamlemitter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/iexception.h"
#include "yaml/cyamlbool.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlparser.h"
#include "yaml/cyamlscalar.h"
#include "yaml/cyamlsequence.h"
#include "yaml/engine/emitter_internal.h"

namespace velm {

using namespace yaml;

namespace {

// Runs in the constructor's initializer list, so a missing stream is reported before the reference
// m_out is bound.
std::ostream &streamOf(const IStreamSPtr &stream)
{
    if (!stream)
        VELM_THROW(IllegalArgumentException, IEmitter::MSG_NO_STREAM);
    return stream->getOutputStream();
}

// The caller owns the result and has to release it in two steps, as the destructor does: first the
// engine's contents, then the record itself.
yaml_emitter_t *newEngineEmitter()
{
    yaml_emitter_t *emitter = new yaml_emitter_t;
    if (!yaml_emitter_initialize(emitter)) {
        delete emitter;
        VELM_THROW(IllegalStateException, "Can not initialize the YAML emitter!");
    }
    return emitter;
}

bool fillComment(yaml_comment_t &comment, const std::string &text)
{
    // The engine reads a comment without storage as an empty one.
    if (text.empty()) {
        std::memset(&comment, 0, sizeof(comment));
        return true;
    }
    // The size includes the closing zero, which is copied along with the text; last points at that
    // zero, so it does not count as comment text.
    if (!yaml_comment_initialize(&comment, static_cast<uint32_t>(text.size() + 1)))
        return false;
    if (!text.empty())
        std::memcpy(comment.start, text.c_str(), text.size() + 1);
    comment.last = comment.start + text.size();
    return true;
}

} // namespace

CYAMLEmitter::CYAMLEmitter(std::ostream &out)
    : m_emitter(newEngineEmitter()), m_out(out), m_isStarted(false), m_atLineStart(true),
      m_depth(0)
{
}

CYAMLEmitter::CYAMLEmitter(IStreamSPtr stream)
    : m_emitter(nullptr), m_out(streamOf(stream)), m_stream(stream), m_isStarted(false),
      m_atLineStart(true), m_depth(0)
{
    // Created last, because streamOf() can throw: the destructor does not run for a half-built
    // object, and an engine emitter made earlier would leak.
    m_emitter = newEngineEmitter();
}

CYAMLEmitter::~CYAMLEmitter()
{
    yaml_emitter_delete(m_emitter);
    delete m_emitter;
}

std::string CYAMLEmitter::problem() const
{
    // The engine may fail without leaving a text, and a std::string must not be built from a null
    // pointer.
    return m_emitter->problem ? m_emitter->problem : "NULL";
}

void CYAMLEmitter::rethrowOutputFailure()
{
    if (m_outputFailure) {
        // The member is cleared before the throw, so a later, unrelated engine error does not
        // raise this old failure again.
        std::exception_ptr failure = m_outputFailure;
        m_outputFailure = nullptr;
        std::rethrow_exception(failure);
    }
}

const char *const CYAMLEmitter::MSG_NESTED_TOO_DEEP =
    "YAML collections are nested deeper than a reader accepts!";

void CYAMLEmitter::emit(yaml_event_t &event, const std::string &prefix)
{
    // What is written is read back by the parser, which refuses collections
    // nested past its limit: such text is refused here, before it is
    // written, and not when it no longer loads.
    if (event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT) {
        // With a limit of N, the start that finds N collections open is refused. The engine has
        // not received the event yet, so it is deleted here.
        if (m_depth >= CYAMLParser::MAX_NESTING_DEPTH) {
            yaml_event_delete(&event);
            throw VELM_EXC(IllegalStateException, MSG_NESTED_TOO_DEEP)
                .addData("nestingLimit", CYAMLParser::MAX_NESTING_DEPTH);
        }
        ++m_depth;
    } else if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) {
        --m_depth;
    }
    if (!yaml_emitter_emit(m_emitter, &event)) {
        // A parked output exception is the real cause and comes first; the engine's own problem
        // text is used when there is none.
        rethrowOutputFailure();
        VELM_THROW(IOException, prefix + problem());
    }
}

void CYAMLEmitter::setComments(yaml_event_t &event, const CYAMLObject &object)
{
    // The event must be filled already, since the comments are put on top of it. It still belongs
    // to this class, so a failure deletes it before raising.
    if (!fillComment(event.new_line_comment, object.getNewLineComment()) ||
        !fillComment(event.end_of_line_comment, object.getEndOfLineComment())) {
        yaml_event_delete(&event);
        VELM_THROW(IllegalStateException, "Out of memory for the comments of a YAML event!");
    }
}

int CYAMLEmitter::writeHandler(void *data, unsigned char *buffer, uint32_t size)
{
    // The engine hands back the pointer given to yaml_emitter_set_output(), which is this emitter.
    // A result of 0 tells the engine that the write failed.
    CYAMLEmitter *self = static_cast<CYAMLEmitter *>(data);
    try {
        return self->toOutput(buffer, size);
    } catch (...) {
        // The engine must not be unwound; the operation rethrows.
        self->m_outputFailure = std::current_exception();
        return 0;
    }
}

int CYAMLEmitter::toOutput(const unsigned char *buffer, size_t size)
{
    const char *text = reinterpret_cast<const char *>(buffer);
    const char *end = text + size;
    // Counts the line feeds in the engine's bytes; text given to startStream() goes to the stream
    // directly and is not counted.
    if (m_nLineNumber != LINE_NUM_NOT_SET)
        m_nLineNumber += static_cast<int32_t>(std::count(text, end, '\n'));
    // A stream that failed without asking the system reports no code.
    errno = 0;
    if (m_strIndent.empty()) {
        m_out.write(text, static_cast<std::streamsize>(size));
    } else {
        // The indent goes in front of each line where the line really
        // starts, however the engine cuts its output into blocks.
        while (text < end && m_out) {
            // An empty line stays empty: blanks there would be text that
            // nobody wrote.
            if (m_atLineStart && *text != '\n')
                m_out << m_strIndent;
            // Each round writes up to and including one line feed. With an indent of two blanks,
            // the blocks "a: 1\nb" and ": 2\n" come out as "  a: 1\n  b: 2\n": the first block
            // ends inside a line, so m_atLineStart is false and the second gets no indent.
            const char *feed = static_cast<const char *>(std::memchr(text, '\n', end - text));
            const char *stop = feed ? feed + 1 : end;
            m_out.write(text, stop - text);
            m_atLineStart = feed != nullptr;
            text = stop;
        }
    }
    if (!m_out)
        VELM_THROW(SystemException, MSG_OUTPUT_FAILED, static_cast<DWORD>(errno));
    return 1;
}

void CYAMLEmitter::startStream(const std::string &text)
{
    // Tested here as well as in the overload below, because the text would otherwise reach the
    // output before the second start is refused.
    if (m_isStarted)
        VELM_THROW(IllegalStateException, "A YAML emitter writes one stream only!");
    errno = 0;
    m_out << text;
    if (!m_out)
        VELM_THROW(SystemException, MSG_OUTPUT_FAILED, static_cast<DWORD>(errno));
    startStream();
}

void CYAMLEmitter::startStream()
{
    if (m_isStarted)
        VELM_THROW(IllegalStateException, "A YAML emitter writes one stream only!");
    // Set before the event is emitted, so a start that failed can not be tried again on the same
    // emitter.
    m_isStarted = true;
    // The engine keeps this pointer for its later writes, so the emitter must stay at its address;
    // it can not be copied.
    yaml_emitter_set_output(m_emitter, writeHandler, this);
    yaml_event_t event;
    if (!yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING))
        VELM_THROW(IOException, "Emitter start stream error: " + problem());
    emit(event, "Emitter start stream error: ");
}

void CYAMLEmitter::endStream()
{
    yaml_event_t event;
    yaml_stream_end_event_initialize(&event);
    emit(event, "Emitter end stream error: ");
}

void CYAMLEmitter::startDocument(bool isImplicit)
{
    yaml_event_t event;
    yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, isImplicit);
    emit(event, "Emitter start document error: ");
}

void CYAMLEmitter::endDocument(bool isImplicit)
{
    yaml_event_t event;
    yaml_document_end_event_initialize(&event, isImplicit);
    emit(event, "Emitter end document error: ");
}

std::string CYAMLEmitter::escapeSpecialChars(const std::string &text) const
{
    return text;
}

void CYAMLEmitter::flush()
{
    // The engine gathers output in a buffer, so a failure of the stream may show up here and not
    // in the call that wrote the value. The output stream itself is not flushed.
    if (!yaml_emitter_flush(m_emitter)) {
        rethrowOutputFailure();
        VELM_THROW(IOException, "Can't flush YAML data to file!");
    }
}

void CYAMLEmitter::mapStart(EYamlStyle style, bool)
{
    // The start of a map without anchor, tag and comments, as a CYAMLMap
    // of the style would give it.
    yaml_event_t event;
    // A style other than flow or block leaves the choice to the engine. The pair format flag has
    // no effect here.
    yaml_mapping_start_event_initialize(&event, nullptr, nullptr, false,
                                        style == EYAML_FLOW_STYLE    ? YAML_FLOW_MAPPING_STYLE
                                        : style == EYAML_BLOCK_STYLE ? YAML_BLOCK_MAPPING_STYLE
                                                                     : YAML_ANY_MAPPING_STYLE);
    emit(event, "YAML emitter error: ");
}

void CYAMLEmitter::setEndComment(const std::string &commentLines)
{
    // Replaces a comment that still waits. It stays until emitEnd() takes it, so it has to be set
    // after inner collections closed through mapEnd() or sequenceEnd().
    m_endComment = commentLines;
}

void CYAMLEmitter::emitEnd(yaml_event_t &event)
{
    std::string comment;
    // Taken out of the member first, so the comment goes with one end event and does not come back
    // on the next one, even if emitting fails.
    comment.swap(m_endComment);
    if (!comment.empty() && !fillComment(event.new_line_comment, comment)) {
        yaml_event_delete(&event);
        VELM_THROW(IllegalStateException, "Out of memory for the comments of a YAML event!");
    }
    emit(event, "YAML emitter error: ");
}

void CYAMLEmitter::writeMapEnd()
{
    yaml_event_t event;
    yaml_mapping_end_event_initialize(&event);
    emitEnd(event);
}

void CYAMLEmitter::mapEnd()
{
    writeMapEnd();
}

void CYAMLEmitter::sequenceStart(EYamlStyle style)
{
    yaml_event_t event;
    yaml_sequence_start_event_initialize(&event, nullptr, nullptr, false,
                                         style == EYAML_FLOW_STYLE    ? YAML_FLOW_SEQUENCE_STYLE
                                         : style == EYAML_BLOCK_STYLE ? YAML_BLOCK_SEQUENCE_STYLE
                                                                      : YAML_ANY_SEQUENCE_STYLE);
    emit(event, "YAML emitter error: ");
}

void CYAMLEmitter::sequenceEnd()
{
    writeSequenceEnd();
}

void CYAMLEmitter::writeSequenceEnd()
{
    yaml_event_t event;
    yaml_sequence_end_event_initialize(&event);
    emitEnd(event);
}

void CYAMLEmitter::writeString(const std::string &text)
{
    writePlainScalar(text);
}

void CYAMLEmitter::writePlainScalar(const std::string &text)
{
    // What a CYAMLScalar of the text without anchor, tag and comments
    // would give the engine.
    int done = yaml_emitter_emit_plain_text(
        m_emitter, reinterpret_cast<const yaml_char_t *>(text.c_str()),
        static_cast<uint32_t>(text.size()));
    // The result has three cases: below zero the engine refused the text, zero means that emitting
    // failed, and above zero the scalar is done.
    if (done < 0)
        throw VELM_EXC(IOException, "CYAMLScalar::initStartEvent failed!").addData("value", text);
    if (!done) {
        rethrowOutputFailure();
        throw VELM_EXC(IOException, "YAML emitter error!")
            .addData("error", problem())
            .addData("scalar", text);
    }
}

void CYAMLEmitter::writeText(const std::string &)
{
    VELM_THROW(NoSuchMethodException, "This method is not (yet) supported for YAML format!");
}

void CYAMLEmitter::writeMapStart(const CYAMLMap &map)
{
    yaml_event_t event;
    // Fields that initStartEvent() does not set stay zero. It is not a const method, hence the
    // cast on the map.
    std::memset(&event, 0, sizeof(event));
    // This opens the mapping and no more: the caller writes the pairs and closes it with mapEnd()
    // or writeMapEnd().
    const_cast<CYAMLMap &>(map).initStartEvent(event);
    setComments(event, map);
    emit(event, "YAML emitter error: ");
}

void CYAMLEmitter::writeSequenceStart(const CYAMLSequence &sequence)
{
    yaml_event_t event;
    std::memset(&event, 0, sizeof(event));
    const_cast<CYAMLSequence &>(sequence).initStartEvent(event);
    setComments(event, sequence);
    emit(event, "YAML emitter error: ");
}

void CYAMLEmitter::write(const CYAMLMap &map)
{
    yaml_event_t event;
    std::memset(&event, 0, sizeof(event));
    const_cast<CYAMLMap &>(map).initStartEvent(event);
    setComments(event, map);
    emit(event, "YAML m_emitter error: ");
    // Pairs follow the order of getKeys(), while the entries are looked up by key, so the two must
    // agree. A key without an entry raises after the start was emitted and leaves the mapping
    // open.
    for (const std::string &key : map.getKeys()) {
        CYAMLMap::EntryMap::const_iterator entry = map.getEntries().find(key);
        if (entry == map.getEntries().end())
            throw VELM_EXC(IllegalStateException, MSG_KEY_WITHOUT_ENTRY).addData("key", key);
        write(entry->second.key);
        // The cast selects the overload that looks at the value's type, which leads back here for
        // a nested map. The stored pointer must not be null.
        write(static_cast<const CYAMLObject &>(*entry->second.value));
    }
    yaml_mapping_end_event_initialize(&event);
    // Goes through emit() and not emitEnd(), so a comment set with setEndComment() is not used up
    // by a complete map written inside the collection it is meant for.
    emit(event, "YAML emitter error: ");
}

void CYAMLEmitter::write(const CYAMLSequence &sequence)
{
    yaml_event_t event;
    std::memset(&event, 0, sizeof(event));
    const_cast<CYAMLSequence &>(sequence).initStartEvent(event);
    setComments(event, sequence);
    emit(event, "YAML emitter error in sequence: ");
    // Nested collections recurse, and the depth test in emit() bounds this, because each level
    // emits its start before it goes down to its elements.
    for (const CYAMLObjectSPtr &element : sequence.getElements())
        write(static_cast<const CYAMLObject &>(*element));
    yaml_sequence_end_event_initialize(&event);
    emit(event, "YAML emitter error: ");
}

void CYAMLEmitter::write(const CYAMLObject &object)
{
    switch (object.getType()) {
    case CTestObject::EYAMLScalar:
    case CTestObject::EYAMLEnum:
        write(object.getScalar());
        break;
    case CTestObject::EYAMLBool:
        // A truth value is written from its scalar text, with its style, anchor, tag and comments,
        // and not from getBoolValue().
        write(static_cast<const CYAMLScalar &>(object.getBool()));
        break;
    case CTestObject::EYAMLSeqence:
        write(object.getSequence());
        break;
    case CTestObject::EYAMLMap:
        write(object.getMap());
        break;
    default:
        VELM_THROW(IllegalStateException, "Unknown YAML object type: ",
                   static_cast<int>(object.getType()));
    }
}

void CYAMLEmitter::write(const CYAMLScalar &scalar)
{
    // The common bare scalar goes without an event record of its own; a
    // refused text takes the path below, which reports it in full.
    if (scalar.isPlainImplicit() && scalar.isQuotedImplicit() && !scalar.hasComment() &&
        scalar.getAnchor().empty() && scalar.getTag().empty()) {
        // The short call has no room for an anchor, a tag or comments, so the scalar must have
        // none of them.
        const std::string &value = scalar.valueRef();
        int done = yaml_emitter_emit_plain_text(
            m_emitter, reinterpret_cast<const yaml_char_t *>(value.c_str()),
            static_cast<uint32_t>(value.size()), scalar.getStyle());
        if (done > 0)
            return;
        // Zero ends here, as emitting itself failed. A result below zero falls through, and the
        // full event is built from the same scalar.
        if (done == 0) {
            rethrowOutputFailure();
            throw VELM_EXC(IOException, "YAML emitter error!")
                .addData("error", problem())
                .addData("scalar", value);
        }
    }
    yaml_event_t event;
    std::memset(&event, 0, sizeof(event));
    const_cast<CYAMLScalar &>(scalar).initStartEvent(event);
    setComments(event, scalar);
    // The engine is called directly and not through emit(): a scalar does not change the depth,
    // and the exception can carry its text.
    if (!yaml_emitter_emit(m_emitter, &event)) {
        rethrowOutputFailure();
        throw VELM_EXC(IOException, "YAML emitter error!")
            .addData("error", problem())
            .addData("scalar", scalar.getValue());
    }
}

// The texts are those of CYAMLBool and of CYAMLScalar's number
// constructors.
void CYAMLEmitter::writeMappingPair(const std::string &key, bool value)
{
    // A pair is two scalars in a row with nothing to mark it, so a mapping must be open and
    // waiting for a key.
    writePlainScalar(key);
    writePlainScalar(value ? "true" : "false");
}

void CYAMLEmitter::writeMappingPair(const std::string &key, double value)
{
    writePlainScalar(key);
    writePlainScalar(numberText(value));
}

void CYAMLEmitter::writeMappingPair(const std::string &key, uint32_t value)
{
    writePlainScalar(key);
    writePlainScalar(std::to_string(value));
}

void CYAMLEmitter::writeMappingPair(const std::string &key, uint64_t value)
{
    writePlainScalar(key);
    writePlainScalar(std::to_string(value));
}

void CYAMLEmitter::writeMappingPair(const std::string &key, int64_t value)
{
    writePlainScalar(key);
    writePlainScalar(std::to_string(value));
}

void CYAMLEmitter::writeMappingPair(const std::string &key, const std::string &value)
{
    writePlainScalar(key);
    // The text alone is passed on, with no sign of its type: the string "5" and the number 5 reach
    // the engine as the same scalar.
    writePlainScalar(value);
}

void CYAMLEmitter::writeMappingPair(const std::string &key, const CYAMLObject &value)
{
    // Tested before the key is written. An empty value drops the whole pair; a key already emitted
    // would take the next key as its value.
    if (value.isEmpty())
        return;
    writePlainScalar(key);
    write(value);
}

void CYAMLEmitter::writeMappingPair(const CYAMLObject &key, const CYAMLObject &value)
{
    if (value.isEmpty())
        return;
    // Unlike a key given as text, a key object keeps its own style and comments.
    write(key);
    write(value);
}

} // namespace velm
