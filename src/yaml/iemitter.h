// The one abstract writer through which everything the system writes as YAML,
// XML, a table or CSV goes: a caller describes its data as a YAML-shaped
// event stream or hands over whole YAML object trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/cutil.h"

namespace velm {

class CYAMLObject;
class CYAMLScalar;
class CYAMLMap;
class CYAMLSequence;

class IEmitter {
public:
    // The requested style of a collection; only the YAML emitter gives it
    // effect. The engine numbers its styles the other way round.
    enum EYamlStyle : int {
        EYAML_ANY_STYLE = 0,
        EYAML_FLOW_STYLE = 1,
        EYAML_BLOCK_STYLE = 2
    };

    // The three documents of a CSV report, published for scripts.
    enum ECSVReportDocument : int {
        ETestReportConfig = 0,
        ETestReportStatistics = 1,
        ETestReport = 2
    };

    static constexpr int LINE_NUM_NOT_SET = -1;

    static const char *const MSG_KEY_WITHOUT_ENTRY;
    static const char *const MSG_UNKNOWN_TYPE;
    static const char *const MSG_NO_STREAM;
    static const char *const MSG_OUTPUT_FAILED;

    IEmitter();
    virtual ~IEmitter();

    virtual std::string getIndent() const;
    virtual void setIndent(const std::string &indent);
    virtual int getLineNumber() const;
    // Only the CSV emitter has rows; index -1 is the header.
    virtual void getRow(StrVector &row, int index) const;
    virtual void setLineNumber(int lineNumber);

    virtual void startStream(const std::string &text) = 0;
    virtual void startStream() = 0;
    virtual void endStream() = 0;
    virtual void startDocument(bool isImplicit) = 0;
    virtual void endDocument(bool isImplicit) = 0;
    virtual std::string escapeSpecialChars(const std::string &text) const = 0;
    virtual void flush() = 0;

    virtual void mapStart(EYamlStyle style = EYAML_ANY_STYLE, bool isPairFormat = false) = 0;
    virtual void writeMapEnd();
    virtual void mapEnd() = 0;
    virtual void sequenceStart(EYamlStyle style = EYAML_ANY_STYLE) = 0;
    virtual void sequenceEnd() = 0;
    virtual void writeSequenceEnd();
    // Comment lines written before the next end of a mapping or sequence,
    // below the collection's content; formats without comments drop them.
    virtual void setEndComment(const std::string &commentLines);

    virtual void writeString(const std::string &text) = 0;
    virtual void writeText(const std::string &text) = 0;

    // The value when its text is not empty, else the default text.
    virtual void writeScalar(const CYAMLScalar &value, const std::string &defaultText);
    virtual void write(const CYAMLMap &map);
    virtual void write(const CYAMLSequence &sequence);
    virtual void write(const CYAMLObject &object);
    virtual void write(const CYAMLScalar &scalar);
    virtual void writeMapOfScalars(const CYAMLMap &map);
    virtual void writeSequenceStart(const CYAMLSequence &sequence);
    virtual void writeMapStart(const CYAMLMap &map);

    virtual void writeMappingPair(const std::string &key, bool value) = 0;
    virtual void writeMappingPair(const std::string &key, double value) = 0;
    virtual void writeMappingPair(const std::string &key, uint32_t value) = 0;
    virtual void writeMappingPair(const std::string &key, uint64_t value) = 0;
    virtual void writeMappingPair(const std::string &key, int64_t value) = 0;
    virtual void writeMappingPair(const std::string &key, const std::string &value) = 0;
    virtual void writeMappingPair(const std::string &key, const CYAMLObject &value) = 0;
    virtual void writeMappingPair(const CYAMLObject &key, const CYAMLObject &value) = 0;

    // A string literal would otherwise pick the bool overload and write
    // "true" in place of the text. Derived classes bring it back into scope
    // with `using IEmitter::writeMappingPair;`.
    void writeMappingPair(const std::string &key, const char *value)
    {
        writeMappingPair(key, std::string(value));
    }

protected:
    // The text of CUtil::d2a(value) without building a stream each time:
    // six significant digits, the shorter of fixed and exponent form.
    static std::string numberText(double value);

    std::string m_strIndent;
    int32_t m_nLineNumber;
};

typedef std::shared_ptr<IEmitter> IEmitterSPtr;

}  // namespace velm
