/*
 * Walks trees of YAML objects and turns them into the start, scalar and end events that a concrete
 * emitter implements. The object overload of write dispatches on the node's type, and the map and
 * sequence overloads call it again for each child, so nesting is handled by recursion. Scalars end
 * up in writeString. Bad entries are found during the walk, so an exception can leave a collection
 * started but not ended.
 */
#include "yaml/iemitter.h"

#include <charconv>
#include <cmath>

#include "core/iexception.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlobject.h"
#include "yaml/cyamlscalar.h"
#include "yaml/cyamlsequence.h"

namespace velm {

const char *const IEmitter::MSG_KEY_WITHOUT_ENTRY = "Internal error - key without entry in map!";
const char *const IEmitter::MSG_UNKNOWN_TYPE = "Unknown type of YAML object: ";
const char *const IEmitter::MSG_NO_STREAM = "Can not create emitter without stream!";
const char *const IEmitter::MSG_OUTPUT_FAILED = "Can not write emitter data to file!";

namespace {

const char *const GET_ROW_METHOD = "velm::IEmitter::getRow";
const char *const MSG_EMPTY_VALUE = "Internal error - empty value in YAML collection!";

// The value stored under a key of the key order; the key order and the
// entries must agree.
const CYAMLObject &entryValue(const CYAMLMap &map, const std::string &key)
{
    // Checked before the lookup, so a key listed without an entry is reported by name.
    if (!map.contains(key)) {
        throw VELM_EXC(IllegalStateException, IEmitter::MSG_KEY_WITHOUT_ENTRY).addData("key", key);
    }
    // This pointer ends with the call, so the returned reference relies on the map still holding
    // the entry.
    const CYAMLObjectSPtr value = map.getValueRef(key);
    if (!value) {
        throw VELM_EXC(IllegalStateException, MSG_EMPTY_VALUE).addData("key", key);
    }
    return *value;
}

}  // namespace

std::string IEmitter::numberText(double value)
{
    // Infinities and NaN take their text from CUtil::d2a.
    if (!std::isfinite(value)) {
        return CUtil::d2a(value);
    }
    // A stream's default form is printf's %g with six digits, which
    // to_chars writes without locale.
    char text[32];
    // With six digits, 0.5 gives "0.5", 100000 gives "100000" and 1234567 gives "1.23457e+06".
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    if (end.ec != std::errc()) {
        return CUtil::d2a(value);
    }
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(text, end.ptr);
}

IEmitter::IEmitter()
    : m_nLineNumber(LINE_NUM_NOT_SET)
{
}

IEmitter::~IEmitter() = default;

std::string IEmitter::getIndent() const
{
    return m_strIndent;
}

void IEmitter::setIndent(const std::string &indent)
{
    m_strIndent = indent;
}

int IEmitter::getLineNumber() const
{
    return m_nLineNumber;
}

void IEmitter::getRow(StrVector &, int) const
{
    // The std::string is needed because two C strings cannot be joined with +.
    throw VELM_EXC(FeatureNotImplementedException,
                   std::string("Method '") + GET_ROW_METHOD + "' is not implemented for this emitter!");
}

void IEmitter::setLineNumber(int lineNumber)
{
    m_nLineNumber = lineNumber;
}

void IEmitter::writeMapEnd()
{
    mapEnd();
}

void IEmitter::writeSequenceEnd()
{
    sequenceEnd();
}

void IEmitter::setEndComment(const std::string &) {}

void IEmitter::writeScalar(const CYAMLScalar &value, const std::string &defaultText)
{
    if (!value.getValue().empty()) {
        write(value);
    } else {
        writeString(defaultText);
    }
}

void IEmitter::write(const CYAMLMap &map)
{
    mapStart(static_cast<EYamlStyle>(map.getStyle()), map.isPairFormat());
    for (const std::string &key : map.getKeys()) {
        const CYAMLObject &value = entryValue(map, key);
        // Key and value go out through the same kind of calls, so only their order tells them
        // apart.
        write(map.getKeyRef(key));
        write(value);
    }
    mapEnd();
}

void IEmitter::write(const CYAMLSequence &sequence)
{
    // Requests no particular style; writeSequenceStart passes on the sequence's own.
    sequenceStart(EYAML_ANY_STYLE);
    const int count = sequence.size();
    for (int i = 0; i < count; ++i) {
        const CYAMLObjectSPtr element = sequence.getObj(i);
        if (!element) {
            throw VELM_EXC(IllegalStateException, MSG_EMPTY_VALUE).addData("index", i);
        }
        write(*element);
    }
    sequenceEnd();
}

void IEmitter::write(const CYAMLObject &object)
{
    switch (object.getType()) {
    case CTestObject::EYAMLScalar:
        write(object.getScalar());
        break;
    // Both are written as the text from getValue, without going through a scalar object.
    case CTestObject::EYAMLBool:
    case CTestObject::EYAMLEnum:
        writeString(object.getValue());
        break;
    case CTestObject::EYAMLSeqence:
        write(object.getSequence());
        break;
    case CTestObject::EYAMLMap:
        write(object.getMap());
        break;
    default:
        VELM_THROW(IllegalStateException, MSG_UNKNOWN_TYPE + std::to_string(static_cast<int>(object.getType())));
    }
}

void IEmitter::write(const CYAMLScalar &scalar)
{
    writeString(scalar.getValue());
}

// Skips the type dispatch and takes each value through getScalar, so it is meant for maps without
// nested collections. Start and end go through writeMapStart and writeMapEnd, so overrides of
// those take effect here, unlike in write for a map.
void IEmitter::writeMapOfScalars(const CYAMLMap &map)
{
    writeMapStart(map);
    for (const std::string &key : map.getKeys()) {
        const CYAMLObject &value = entryValue(map, key);
        write(map.getKeyRef(key));
        write(value.getScalar());
    }
    writeMapEnd();
}

void IEmitter::writeSequenceStart(const CYAMLSequence &sequence)
{
    sequenceStart(static_cast<EYamlStyle>(sequence.getStyle()));
}

void IEmitter::writeMapStart(const CYAMLMap &map)
{
    mapStart(static_cast<EYamlStyle>(map.getStyle()), map.isPairFormat());
}

}  // namespace velm
