// The value of an expression as a tree: the expression's variable, its
// value when it was read, and the members and elements as children.
#pragma once

#include <memory>
#include <vector>

#include "controllers/cvaluetype.h"
#include "controllers/cvariable.h"

namespace velm {

class CDataComposite;
typedef std::shared_ptr<CDataComposite> CDataCompositeSPtr;
typedef std::vector<CDataCompositeSPtr> VectorDataComposite;

class CDataComposite {
public:
    explicit CDataComposite(const CVariable &variable);
    CDataComposite(const CVariable &variable, const CValueType &value);

    CVariable getVariable() const { return m_variable; }
    // IllegalStateException when the composite was built without evaluation.
    CValueType getValue() const;
    bool isValueSet() const { return m_isValueSet; }
    void getChildren(VectorDataComposite &children) const { children = m_children; }

    // For the builder.
    VectorDataComposite &children() { return m_children; }

private:
    CVariable m_variable;
    CValueType m_value;
    VectorDataComposite m_children;
    bool m_isValueSet;
};

}  // namespace velm
