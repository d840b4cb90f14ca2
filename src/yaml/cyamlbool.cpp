/*
 * Keeps a parsed flag beside the scalar's text, so that comparing needs no parsing; text that
 * str2Bool does not know raises instead of counting as false.
 */
#include "yaml/cyamlbool.h"

#include "core/iexception.h"

namespace velm {

CYAMLBool::CYAMLBool() : m_boolValue(false)
{
    setObjType(EYAMLBool);
}

CYAMLBool::CYAMLBool(bool value) : CYAMLScalar(value ? "true" : "false"), m_boolValue(value)
{
    setObjType(EYAMLBool);
}

// The flag is parsed from getValue(), which works because the base class is built from the event
// first.
CYAMLBool::CYAMLBool(const yaml::yaml_event_t &scalarEvent)
    : CYAMLScalar(EYAMLBool, scalarEvent), m_boolValue(str2Bool(getValue()))
{
}

CTestObjectSPtr CYAMLBool::copy() const
{
    return std::make_shared<CYAMLBool>(*this);
}

void CYAMLBool::assign(const CYAMLObject &source)
{
    if (&source == this)
        return;
    assignScalar(source);
    m_boolValue = source.getBool().m_boolValue;
}

void CYAMLBool::setValue(const std::string &value)
{
    // Parsed before the base is changed: for "maybe" str2Bool throws while text and flag are as
    // they were. Empty text gives false without parsing.
    bool parsed = value.empty() ? false : str2Bool(value);
    CYAMLScalar::setValue(value);
    m_boolValue = parsed;
}

bool CYAMLBool::equalsData(const CYAMLObject &other) const
{
    return m_boolValue == other.getBool().m_boolValue && equalsBase(other);
}

bool CYAMLBool::str2Bool(const std::string &text)
{
    if (text == "true" || text == "1" || text == "yes")
        return true;
    if (text == "false" || text == "0" || text == "no")
        return false;
    VELM_THROW(IllegalArgumentException,
               "Invalid value of bool item. Should be one of 'true', 'false', 'yes', 'no', "
               "'1', or '0', but it is: " +
                   text);
}

} // namespace velm
