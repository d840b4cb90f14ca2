/*
 * Keeps a scalar's text and its index in a table of names in step: setting a text looks its index
 * up with str2Enum, and setting an index writes the table's name as the text.
 */
#include "yaml/cyamlenum.h"

#include <cstring>

#include "core/iexception.h"

namespace velm {

CYAMLEnum::CYAMLEnum(int index, const char *const *table)
    : m_table(table), m_index(index), m_defaultIndex(index)
{
    setObjType(EYAMLEnum);
}

CYAMLEnum::CYAMLEnum(const yaml::yaml_event_t &scalarEvent, const char *const *table,
                     int defaultIndex)
    : CYAMLScalar(EYAMLEnum, scalarEvent), m_table(table), m_index(defaultIndex),
      m_defaultIndex(defaultIndex)
{
    m_index = str2Enum(getValue());
}

CTestObjectSPtr CYAMLEnum::copy() const
{
    return std::make_shared<CYAMLEnum>(*this);
}

void CYAMLEnum::assign(const CYAMLObject &source)
{
    if (&source == this)
        return;
    assignScalar(source);
    const CYAMLEnum &other = source.getEnum();
    m_index = other.m_index;
    m_table = other.m_table;
}

void CYAMLEnum::setValue(const std::string &value)
{
    CYAMLScalar::setValue(value);
    // Empty text selects the default index without a look-up, so it needs no name of its own in
    // the table.
    m_index = value.empty() ? m_defaultIndex : str2Enum(value);
}

bool CYAMLEnum::equalsData(const CYAMLObject &other) const
{
    return m_index == other.getEnum().m_index && equalsBase(other);
}

void CYAMLEnum::setEnumValue(int index)
{
    int size = 0;
    // A null table counts as size 0, so every index raises, before text or index has changed.
    while (m_table && m_table[size])
        ++size;
    if (index < 0 || index >= size) {
        throw VELM_EXC(IndexOutOfBoundsException, "Enum index out of range!")
            .addData("index", index)
            .addData("tableSize", size);
    }
    // The base setter skips the look-up: were a name twice in the table, str2Enum would give the
    // first of the two instead of this index.
    CYAMLScalar::setValue(m_table[index]);
    m_index = index;
}

int CYAMLEnum::str2Enum(const std::string &text) const
{
    if (!m_table)
        VELM_THROW(IllegalArgumentException, "String constants are not set for enum!");
    for (int k = 0; m_table[k]; ++k)
        if (text == m_table[k])
            return k;
    std::string names;
    for (int k = 0; m_table[k]; ++k)
        names += (k == 0 ? "" : ", ") + std::string(m_table[k]);
    throw VELM_EXC(IllegalArgumentException, "Invalid string value for enum : '" + text + "'")
        .addData("expected", "one of " + names);
}

} // namespace velm
