/*
 * Each query tests the pointer it depends on and hands a null on, so lookups can be chained and
 * only the last result tested. A wrapper keeps just the node's address, so it must not be used
 * after that node is gone.
 */
#include "core/cpropertywrapper.h"

#include <cstring>

CPropertyWrapper::CPropertyWrapper(velm::IProperty *node) : m_pNode(node) {}

bool CPropertyWrapper::IsValid() const
{
    return m_pNode != nullptr;
}

const char *CPropertyWrapper::Key() const
{
    return m_pNode != nullptr ? m_pNode->Key() : nullptr;
}

const char *CPropertyWrapper::Value() const
{
    return m_pNode != nullptr ? m_pNode->Value() : nullptr;
}

velm::IPropertyList *CPropertyWrapper::children() const
{
    return m_pNode != nullptr ? m_pNode->Properties() : nullptr;
}

unsigned CPropertyWrapper::NumProperties() const
{
    velm::IPropertyList *list = children();
    return list != nullptr ? list->size() : 0;
}

CPropertyWrapper CPropertyWrapper::Property(unsigned index) const
{
    velm::IPropertyList *list = children();
    // With 3 children, index 2 is the last one and 3 gives an invalid wrapper.
    if (list == nullptr || index >= list->size()) {
        return CPropertyWrapper(nullptr);
    }
    return CPropertyWrapper(list->at(index));
}

CPropertyWrapper CPropertyWrapper::Find(const char *key) const
{
    velm::IPropertyList *list = children();
    if (list == nullptr || key == nullptr) {
        return CPropertyWrapper(nullptr);
    }
    const unsigned count = list->size();
    for (unsigned index = 0; index < count; ++index) {
        velm::IProperty *child = list->at(index);
        // A null child or key is passed over, as strcmp must not get a null pointer.
        const char *childKey = child != nullptr ? child->Key() : nullptr;
        if (childKey != nullptr && std::strcmp(childKey, key) == 0) {
            return CPropertyWrapper(child);
        }
    }
    return CPropertyWrapper(nullptr);
}

const char *CPropertyWrapper::PropertyValue(const char *key) const
{
    // Null does not prove that the child is missing, since its own value is passed on unchanged;
    // Find(key).IsValid() tells.
    return Find(key).Value();
}
