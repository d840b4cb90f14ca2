// A scalar that also holds an index into a borrowed, null-closed table of
// names.
#pragma once

#include "yaml/cyamlscalar.h"

namespace velm {

class CYAMLEnum : public CYAMLScalar {
public:
    CYAMLEnum(int index, const char *const *table);
    CYAMLEnum(const yaml::yaml_event_t &scalarEvent, const char *const *table, int defaultIndex);
    CYAMLEnum(const CYAMLEnum &other) = default;

    using CYAMLScalar::assign;
    using CYAMLScalar::operator=;
    CTestObjectSPtr copy() const override;
    void assign(const CYAMLObject &source) override;
    CYAMLEnum &getEnum() override { return *this; }
    const CYAMLEnum &getEnum() const override { return *this; }
    void setValue(const std::string &value) override;
    bool equalsData(const CYAMLObject &other) const override;

    int getEnumValue() const { return m_index; }
    int getDefaultIndex() const { return m_defaultIndex; }
    const char *const *getTable() const { return m_table; }
    // The text becomes the table's name at the index; an index outside the
    // table raises.
    void setEnumValue(int index);
    int str2Enum(const std::string &text) const;

private:
    const char *const *m_table;
    int m_index;
    int m_defaultIndex;
};

} // namespace velm
