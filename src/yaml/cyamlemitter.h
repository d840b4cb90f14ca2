// Writes YAML through the engine: every call becomes an engine event, and
// the two comments of every written value travel in its event.
#pragma once

#include <exception>
#include <ostream>

#include "yaml/engine/velm_yaml_engine.h"
#include "yaml/iemitter.h"
#include "yaml/istream.h"

namespace velm {

class CYAMLEmitter : public IEmitter {
public:
    // A collection nested deeper than CYAMLParser reads is refused with
    // IllegalStateException, for text that can not be read back.
    static const char *const MSG_NESTED_TOO_DEEP;

    // The caller keeps the stream alive for the emitter's life.
    explicit CYAMLEmitter(std::ostream &out);
    // An empty stream pointer raises IllegalArgumentException.
    explicit CYAMLEmitter(IStreamSPtr stream);
    ~CYAMLEmitter() override;
    CYAMLEmitter(const CYAMLEmitter &) = delete;
    CYAMLEmitter &operator=(const CYAMLEmitter &) = delete;

    using IEmitter::write;
    using IEmitter::writeMappingPair;

    void startStream(const std::string &text) override;
    void startStream() override;
    void endStream() override;
    void startDocument(bool isImplicit) override;
    void endDocument(bool isImplicit) override;
    std::string escapeSpecialChars(const std::string &text) const override;
    void flush() override;
    void mapStart(EYamlStyle style = EYAML_ANY_STYLE, bool isPairFormat = false) override;
    void writeMapEnd() override;
    void mapEnd() override;
    void sequenceStart(EYamlStyle style = EYAML_ANY_STYLE) override;
    void sequenceEnd() override;
    void writeSequenceEnd() override;
    void setEndComment(const std::string &commentLines) override;
    void writeString(const std::string &text) override;
    void writeText(const std::string &text) override;
    void write(const CYAMLMap &map) override;
    void write(const CYAMLSequence &sequence) override;
    void write(const CYAMLObject &object) override;
    void write(const CYAMLScalar &scalar) override;
    void writeSequenceStart(const CYAMLSequence &sequence) override;
    void writeMapStart(const CYAMLMap &map) override;
    void writeMappingPair(const std::string &key, bool value) override;
    void writeMappingPair(const std::string &key, double value) override;
    void writeMappingPair(const std::string &key, uint32_t value) override;
    void writeMappingPair(const std::string &key, uint64_t value) override;
    void writeMappingPair(const std::string &key, int64_t value) override;
    void writeMappingPair(const std::string &key, const std::string &value) override;
    void writeMappingPair(const std::string &key, const CYAMLObject &value) override;
    void writeMappingPair(const CYAMLObject &key, const CYAMLObject &value) override;

    // Copies the object's two comments into the event's comment buffers.
    static void setComments(yaml::yaml_event_t &event, const CYAMLObject &object);
    static int writeHandler(void *data, unsigned char *buffer, uint32_t size);
    // Raises SystemException MSG_OUTPUT_FAILED with errno when the output
    // stream refuses the bytes.
    int toOutput(const unsigned char *buffer, size_t size);

private:
    // Emits the filled event; a refusal raises IOException with the prefix
    // and the engine's problem text.
    void emit(yaml::yaml_event_t &event, const std::string &prefix);
    // Emits the end of a mapping or sequence with the pending end comment.
    void emitEnd(yaml::yaml_event_t &event);
    // A scalar of the text alone, as writeString writes it.
    void writePlainScalar(const std::string &text);
    // Rethrows a failure of the output that the engine could only report.
    void rethrowOutputFailure();
    std::string problem() const;

    yaml::yaml_emitter_t *m_emitter;
    std::ostream &m_out;
    IStreamSPtr m_stream;
    bool m_isStarted;
    // The next byte of output starts a line, so the indent text goes first.
    bool m_atLineStart;
    // Goes with the next mapping or sequence end.
    std::string m_endComment;
    std::exception_ptr m_outputFailure;
    // Collections open now.
    int m_depth;
};

typedef std::shared_ptr<CYAMLEmitter> CYAMLEmitterSPtr;

} // namespace velm
