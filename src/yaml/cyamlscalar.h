// A YAML scalar: its text, its two implicit flags and the engine's style.
#pragma once

#include <cstdint>
#include <string>

#include "yaml/cyamlobject.h"

namespace velm {

class CYAMLScalar : public CYAMLObject {
public:
    CYAMLScalar();
    explicit CYAMLScalar(const std::string &value);
    explicit CYAMLScalar(const char *value);
    explicit CYAMLScalar(uint32_t value);
    explicit CYAMLScalar(double value);
    explicit CYAMLScalar(int64_t value);
    explicit CYAMLScalar(uint64_t value);
    explicit CYAMLScalar(const yaml::yaml_event_t &scalarEvent);
    CYAMLScalar(const CYAMLScalar &other);

    using CYAMLObject::assign;
    CTestObjectSPtr copy() const override;
    bool isEmpty() const override { return m_value.empty(); }
    CYAMLObject &operator=(const CYAMLObject &source) override;
    void assign(const CYAMLObject &source) override;
    std::string getValue() const override { return m_value; }
    CYAMLScalar &getScalar() override { return *this; }
    const CYAMLScalar &getScalar() const override { return *this; }
    void setValue(const std::string &value) override;
    bool equalsData(const CYAMLObject &other) const override;
    void initStartEvent(yaml::yaml_event_t &event) override;
    virtual CYAMLScalar &operator=(const CYAMLScalar &source);

    // The text without a copy; what getValue returns.
    const std::string &valueRef() const { return m_value; }
    void setStyle(yaml::yaml_scalar_style_t style) { m_style = style; }
    yaml::yaml_scalar_style_t getStyle() const { return m_style; }
    void setImplicit(bool plainImplicit, bool quotedImplicit);
    bool isPlainImplicit() const { return m_plainImplicit; }
    bool isQuotedImplicit() const { return m_quotedImplicit; }
    bool isSingleQuoted() const { return m_style == yaml::YAML_SINGLE_QUOTED_SCALAR_STYLE; }
    bool isDoubleQuoted() const { return m_style == yaml::YAML_DOUBLE_QUOTED_SCALAR_STYLE; }

    // Where the text was read: the 1-based line and 0-based column of the
    // scalar's start in the YAML text it was parsed from; line 0 when it was
    // not read or its text was set since. Errors about the text name it.
    // Not part of the value: neither compared nor written.
    uint32_t getSourceLine() const { return m_sourceLine; }
    uint32_t getSourceColumn() const { return m_sourceColumn; }
    // Takes where another scalar was read, for a text moved here from it
    // (an old form converted on load), so that errors still name its line.
    void takeSourcePosition(const CYAMLScalar &from)
    {
        m_sourceLine = from.m_sourceLine;
        m_sourceColumn = from.m_sourceColumn;
    }

protected:
    CYAMLScalar(ETestObjType type, const yaml::yaml_event_t &scalarEvent);
    // The scalar step of an assignment, for the bool and the enum.
    void assignScalar(const CYAMLObject &source);

private:
    void initFromEvent(const yaml::yaml_event_t &event);

    std::string m_value;
    bool m_plainImplicit;
    bool m_quotedImplicit;
    yaml::yaml_scalar_style_t m_style;
    uint32_t m_sourceLine;
    uint32_t m_sourceColumn;
};

// Byte-wise order of the value texts; the key order of maps.
bool operator<(const CYAMLScalar &a, const CYAMLScalar &b);

} // namespace velm
