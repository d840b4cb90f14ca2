// The objects that option requests hand out: the data descriptor of an
// option (its items, types, texts and values at the time of the request)
// and the structure of the IDE's main menu. Each owns everything it hands
// out and lives until its last Release.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "duvalink.h"
#include "options.h"

namespace duvasim {

class OptionDescriptor final : public DataDescriptor::IDescriptor {
public:
    explicit OptionDescriptor(const OptionNode &node);
    OptionDescriptor(const OptionDescriptor &) = delete;
    OptionDescriptor &operator=(const OptionDescriptor &) = delete;

    HRESULT QueryInterface(const IID &iid, void **ppObject) override;
    DWORD AddRef() override { return ++m_dwRefCount; }
    DWORD Release() override;
    DataDescriptor::IItemDescriptors *VariableDescriptors() override;

    class Items;
    class Data;
    class Item;

private:
    ~OptionDescriptor();
    Item &describe(const OptionNode &node, DWORD index);
    Data &typeOf(const OptionNode &node);

    DWORD m_dwRefCount;
    std::deque<Item> m_items;
    std::deque<Data> m_data;
    std::deque<Items> m_lists;
    Items *m_pRoot;
};

class MenuStructure final : public velm::IMenuStructure {
public:
    explicit MenuStructure(bool isWorkspaceOpen);
    MenuStructure(const MenuStructure &) = delete;
    MenuStructure &operator=(const MenuStructure &) = delete;

    HRESULT QueryInterface(const IID &iid, void **ppObject) override;
    DWORD AddRef() override { return ++m_dwRefCount; }
    DWORD Release() override;
    velm::IMenuItems *Root() override;
    velm::IMenuItem *RootItem() override;

    class Item;
    class Items;

private:
    ~MenuStructure();
    Items &newList();
    Item &newItem(DWORD type, const std::string &name, DWORD command, DWORD state, Items *children);

    DWORD m_dwRefCount;
    std::deque<Item> m_items;
    std::deque<Items> m_lists;
    Item *m_pRoot;
};

}  // namespace duvasim
