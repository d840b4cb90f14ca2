// Null-tolerant access to one node of a tree of named text properties that
// the connection library owns: every query of a null node, a node without
// children or a child beyond the list answers null, 0 or an invalid wrapper.
#pragma once

#include "duvalink.h"

class CPropertyWrapper {
public:
    explicit CPropertyWrapper(velm::IProperty *node);

    bool IsValid() const;
    const char *Key() const;
    const char *Value() const;
    unsigned NumProperties() const;
    CPropertyWrapper Property(unsigned index) const;
    // The first child, in list order, whose key equals key byte for byte.
    CPropertyWrapper Find(const char *key) const;
    // The value of that child.
    const char *PropertyValue(const char *key) const;

private:
    velm::IPropertyList *children() const;

    velm::IProperty *m_pNode;
};
