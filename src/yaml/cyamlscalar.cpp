/*
 * Holds one YAML text value and carries it between the engine's events and the object model. The
 * default constructor sets the starting state and the others put a text, number or event on top of
 * it. Reading an event fills in the text, flags, style and source position, and initStartEvent
 * hands all but the position back to the engine. Both assignment operators go through the virtual
 * assign to assignScalar.
 */
#include "yaml/cyamlscalar.h"

#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

CYAMLScalar::CYAMLScalar()
    : CYAMLObject(EYAMLScalar), m_plainImplicit(true), m_quotedImplicit(true),
      m_style(yaml::YAML_ANY_SCALAR_STYLE), m_sourceLine(0), m_sourceColumn(0)
{
}

CYAMLScalar::CYAMLScalar(const std::string &value) : CYAMLScalar()
{
    m_value = value;
}

// A null pointer gives the same empty scalar as the default constructor.
CYAMLScalar::CYAMLScalar(const char *value) : CYAMLScalar()
{
    if (value)
        m_value = value;
}

CYAMLScalar::CYAMLScalar(uint32_t value) : CYAMLScalar(std::to_string(value)) {}

CYAMLScalar::CYAMLScalar(double value) : CYAMLScalar(CUtil::d2a(value)) {}

CYAMLScalar::CYAMLScalar(int64_t value) : CYAMLScalar(std::to_string(value)) {}

CYAMLScalar::CYAMLScalar(uint64_t value) : CYAMLScalar(std::to_string(value)) {}

CYAMLScalar::CYAMLScalar(const yaml::yaml_event_t &scalarEvent) : CYAMLScalar()
{
    initFromEvent(scalarEvent);
}

CYAMLScalar::CYAMLScalar(ETestObjType type, const yaml::yaml_event_t &scalarEvent)
    : CYAMLScalar()
{
    initFromEvent(scalarEvent);
    // The delegated constructor has already set EYAMLScalar, so the derived kind has to be set
    // after it.
    setObjType(type);
}

CYAMLScalar::CYAMLScalar(const CYAMLScalar &other)
    : CYAMLObject(other), m_value(other.m_value), m_plainImplicit(other.m_plainImplicit),
      m_quotedImplicit(other.m_quotedImplicit), m_style(other.m_style),
      m_sourceLine(other.m_sourceLine), m_sourceColumn(other.m_sourceColumn)
{
}

void CYAMLScalar::initFromEvent(const yaml::yaml_event_t &event)
{
    takeEventTexts(event.data.scalar.anchor, event.data.scalar.tag, event);
    // All of it: a NUL written as an escape stays in the text, where every
    // crossing into a C string refuses it, instead of ending it unseen.
    if (event.data.scalar.value)
        m_value.assign(reinterpret_cast<const char *>(event.data.scalar.value), event.data.scalar.length);
    m_plainImplicit = int2bool(event.data.scalar.plain_implicit);
    m_quotedImplicit = int2bool(event.data.scalar.quoted_implicit);
    m_style = event.data.scalar.style;
    m_sourceLine = static_cast<uint32_t>(event.start_mark.line + 1);
    m_sourceColumn = static_cast<uint32_t>(event.start_mark.column);
}

CTestObjectSPtr CYAMLScalar::copy() const
{
    return std::make_shared<CYAMLScalar>(*this);
}

CYAMLObject &CYAMLScalar::operator=(const CYAMLObject &source)
{
    assign(source);
    return *this;
}

CYAMLScalar &CYAMLScalar::operator=(const CYAMLScalar &source)
{
    assign(source);
    return *this;
}

void CYAMLScalar::assign(const CYAMLObject &source)
{
    assignScalar(source);
}

void CYAMLScalar::assignScalar(const CYAMLObject &source)
{
    if (&source == this)
        return;
    // The source is resolved to a scalar before any member is written, so if getScalar throws,
    // this object is unchanged.
    const CYAMLScalar &scalar = source.getScalar();
    assignBase(scalar);
    m_plainImplicit = scalar.m_plainImplicit;
    m_quotedImplicit = scalar.m_quotedImplicit;
    m_style = scalar.m_style;
    m_value = scalar.m_value;
    m_sourceLine = scalar.m_sourceLine;
    m_sourceColumn = scalar.m_sourceColumn;
}

// The new text did not come from the parsed source, so the position is cleared and both flags
// return to their defaults. The style is kept: a double quoted scalar stays double quoted.
void CYAMLScalar::setValue(const std::string &value)
{
    checkConst();
    m_value = value;
    m_plainImplicit = true;
    m_quotedImplicit = true;
    m_sourceLine = 0;
    m_sourceColumn = 0;
}

void CYAMLScalar::setImplicit(bool plainImplicit, bool quotedImplicit)
{
    m_plainImplicit = plainImplicit;
    m_quotedImplicit = quotedImplicit;
}

// Style, implicit flags and source position are not compared here, so a different way of quoting
// does not by itself make two scalars unequal.
bool CYAMLScalar::equalsData(const CYAMLObject &other) const
{
    const CYAMLScalar &scalar = other.getScalar();
    return m_value == scalar.m_value && equalsBase(other);
}

void CYAMLScalar::initStartEvent(yaml::yaml_event_t &event)
{
    const std::string &value = m_value;
    // The length is passed explicitly, so a NUL inside the text does not cut it short. A zero
    // result counts as failure and is thrown with the values that were handed over.
    if (!yaml::yaml_scalar_event_initialize(
            &event, anchorOrNull(), tagOrNull(),
            reinterpret_cast<const yaml::yaml_char_t *>(value.c_str()),
            static_cast<int>(value.size()), m_plainImplicit, m_quotedImplicit, m_style)) {
        const std::string anchor = getAnchor();
        const std::string tag = getTag();
        throw VELM_EXC(IOException, "CYAMLScalar::initStartEvent failed!")
            .addData("anchor", anchor.empty() ? "NULL" : anchor)
            .addData("tag", tag.empty() ? "NULL" : tag)
            .addData("value", value)
            .addData("plainImpicit", static_cast<int>(m_plainImplicit))
            .addData("quoedImplicit", static_cast<int>(m_quotedImplicit))
            .addData("style", static_cast<int>(m_style));
    }
}

// Numbers are ordered as text too: "10" comes before "9", because '1' is less than '9'.
bool operator<(const CYAMLScalar &a, const CYAMLScalar &b)
{
    return a.valueRef() < b.valueRef();
}

} // namespace velm
