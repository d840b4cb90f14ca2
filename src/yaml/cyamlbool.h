// A scalar that also holds a truth value.
#pragma once

#include "yaml/cyamlscalar.h"

namespace velm {

class CYAMLBool : public CYAMLScalar {
public:
    CYAMLBool();
    explicit CYAMLBool(bool value);
    explicit CYAMLBool(const yaml::yaml_event_t &scalarEvent);
    CYAMLBool(const CYAMLBool &other) = default;

    using CYAMLScalar::assign;
    using CYAMLScalar::operator=;
    CTestObjectSPtr copy() const override;
    void assign(const CYAMLObject &source) override;
    CYAMLBool &getBool() override { return *this; }
    const CYAMLBool &getBool() const override { return *this; }
    void setValue(const std::string &value) override;
    bool equalsData(const CYAMLObject &other) const override;

    bool getBoolValue() const { return m_boolValue; }
    // "true", "1", "yes" and "false", "0", "no", exactly; anything else raises.
    static bool str2Bool(const std::string &text);

private:
    bool m_boolValue;
};

} // namespace velm
