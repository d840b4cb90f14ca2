// A small tree of named text properties, as the connection library hands
// out, for the tests of CPropertyWrapper and for the binding's test module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "duvalink.h"

namespace velm {
namespace test {

class TestProperty : public IProperty {
public:
    // A node without children list until the first child or withList().
    TestProperty(const std::string &key, const std::string &value) : m_strKey(key), m_strValue(value) {}

    TestProperty &add(const std::string &key, const std::string &value)
    {
        m_hasList = true;
        m_list.m_children.push_back(std::make_unique<TestProperty>(key, value));
        return *m_list.m_children.back();
    }
    // A children list that holds nothing.
    TestProperty &withList()
    {
        m_hasList = true;
        return *this;
    }

    const char *Key() override { return m_strKey.c_str(); }
    const char *Value() override { return m_strValue.c_str(); }
    IPropertyList *Properties() override { return m_hasList ? &m_list : nullptr; }

private:
    struct Children : IPropertyList {
        unsigned size() override { return static_cast<unsigned>(m_children.size()); }
        IProperty *at(unsigned index) override { return index < m_children.size() ? m_children[index].get() : nullptr; }

        std::vector<std::unique_ptr<TestProperty>> m_children;
    };

    std::string m_strKey;
    std::string m_strValue;
    bool m_hasList = false;
    Children m_list;
};

// Target = "" with the children, in order:
//   CPU = "core0" (children: Family = "PowerPC", Cores = "2"),
//   Clock = "80000000" (no children list),
//   CPU = "core1" (a second child with the same key),
//   Empty = "" (a children list that holds nothing),
//   cpu = "lower case".
inline std::unique_ptr<TestProperty> makePropertyTree()
{
    auto root = std::make_unique<TestProperty>("Target", "");
    TestProperty &cpu = root->add("CPU", "core0");
    cpu.add("Family", "PowerPC");
    cpu.add("Cores", "2");
    root->add("Clock", "80000000");
    root->add("CPU", "core1");
    root->add("Empty", "").withList();
    root->add("cpu", "lower case");
    return root;
}

}  // namespace test
}  // namespace velm
