// Writes the YAML-shaped event stream of the emitter interface as XML, in one
// pass: keys of maps become elements, items of sequences "item" elements,
// scalars element content. A key that is no XML name is written in the pair
// form, so that every key gives well-formed XML.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "yaml/iemitter.h"
#include "yaml/istream.h"
#include "yaml/semitterstackentry.h"

namespace velm {

class CXMLEmitter : public IEmitter {
public:
    static const char *const XML_DECLARATION;
    static const char *const MSG_MAP_AS_KEY;
    static const char *const MSG_MAP_END_EMPTY_STACK;
    static const char *const MSG_MAP_END_VALUE_EXPECTED;
    static const char *const MSG_SEQ_END_EMPTY_STACK;
    static const char *const MSG_SEQ_END_WITHOUT_START;
    static const char *const MSG_INVALID_POSITION;

    // Raises for an empty stream: there is nothing to write into.
    explicit CXMLEmitter(IStreamSPtr stream);

    // An element of the caller's own around other output, one level deeper.
    void startTag(const std::string &tag);
    void endTag(const std::string &tag);
    void writeIndent();

    void startStream(const std::string &text) override;
    void startStream() override;
    void endStream() override;
    void startDocument(bool isImplicit) override;
    void endDocument(bool isImplicit) override;
    // The markup characters as entities, a carriage return as a character
    // reference (so that it is read back), and characters that XML 1.0 does
    // not allow (and bytes that are not UTF-8) as U+FFFD.
    std::string escapeSpecialChars(const std::string &text) const override;
    void flush() override;

    void mapStart(EYamlStyle style = EYAML_ANY_STYLE, bool isPairFormat = false) override;
    void mapEnd() override;
    void sequenceStart(EYamlStyle style = EYAML_ANY_STYLE) override;
    void sequenceEnd() override;

    void writeString(const std::string &text) override;
    // Raw text: no escaping, no indentation, no line feed.
    void writeText(const std::string &text) override;

    using IEmitter::writeMappingPair;
    void writeMappingPair(const std::string &key, bool value) override;
    void writeMappingPair(const std::string &key, double value) override;
    void writeMappingPair(const std::string &key, uint32_t value) override;
    void writeMappingPair(const std::string &key, uint64_t value) override;
    void writeMappingPair(const std::string &key, int64_t value) override;
    void writeMappingPair(const std::string &key, const std::string &value) override;
    void writeMappingPair(const std::string &key, const CYAMLObject &value) override;
    void writeMappingPair(const CYAMLObject &key, const CYAMLObject &value) override;

private:
    // One complete element at the current level; the value is escaped
    // first where isEscapeValue says so.
    void writeElement(const std::string &key, const std::string &value, bool isEscapeValue);
    // The end of the element of the key whose value was a collection.
    void appendKeyElementEnd(const SEmitterStackEntry &keyEntry);
    void appendIndent();
    static void appendEscaped(std::string &out, const std::string &text);
    // Writes the text composed for one call in one piece: the standard
    // stream's per-call work would otherwise cost more than the text.
    void put();
    void checkOutput();

    std::vector<SEmitterStackEntry> m_tagStack;
    IStreamSPtr m_stream;
    std::ostream &m_outputStream;
    int32_t m_nLevel;
    std::string m_strIndentUnit;
    // The unit repeated for the deepest level so far.
    std::string m_strLevelIndent;
    std::string m_text;
};

typedef std::shared_ptr<CXMLEmitter> CXMLEmitterSPtr;

}  // namespace velm
