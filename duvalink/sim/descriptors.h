// The objects that option requests hand out: the data descriptor of an
// option (its items, types, texts and values at the time of the request)
// and the structure of the IDE's main menu. Each owns everything it hands
// out and lives until its last Release.
#pragma once

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "duvalink.h"
#include "librarylock.h"
#include "options.h"

namespace duvasim {

// Descriptors and menu structures not yet freed by their last Release.
std::atomic<long> &liveOptionObjects();

class OptionDescriptor final : public DataDescriptor::IDescriptor {
public:
    explicit OptionDescriptor(const OptionNode &node);
    OptionDescriptor(const OptionDescriptor &) = delete;
    OptionDescriptor &operator=(const OptionDescriptor &) = delete;

    HRESULT QueryInterface(const IID &iid, void **ppObject) override;
    DWORD AddRef() override
    {
        const LibraryLock lock;
        return ++m_dwRefCount;
    }
    DWORD Release() override;
    DataDescriptor::IItemDescriptors *VariableDescriptors() override;

    class Items;
    class Data;
    class Item;
    class EnumMap;
    class EnumMaps;

private:
    ~OptionDescriptor();
    Item &describe(const OptionNode &node, DWORD index);
    Data &typeOf(const OptionNode &node);
    EnumMaps *boolValues();

    DWORD m_dwRefCount;
    std::deque<Item> m_items;
    std::deque<Data> m_data;
    std::deque<Items> m_lists;
    std::deque<EnumMap> m_enumMaps;
    std::deque<EnumMaps> m_enumLists;
    Items *m_pRoot;
    EnumMaps *m_pBoolValues;
};

class MenuStructure final : public velm::IMenuStructure {
public:
    explicit MenuStructure(bool isWorkspaceOpen);
    MenuStructure(const MenuStructure &) = delete;
    MenuStructure &operator=(const MenuStructure &) = delete;

    HRESULT QueryInterface(const IID &iid, void **ppObject) override;
    DWORD AddRef() override
    {
        const LibraryLock lock;
        return ++m_dwRefCount;
    }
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
