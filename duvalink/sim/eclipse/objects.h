// Building blocks of the plug-in interface's objects. A root object is
// reference-counted and owns its lists and items, which live until the last
// Release; a process-wide count of live roots lets tests see leaks.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "duvalink.h"

namespace duvasim {
namespace eclipse {

// Roots alive in this process.
std::atomic<long> &liveRoots();

template <class Interface>
class RootObject : public Interface {
public:
    RootObject() { ++liveRoots(); }
    RootObject(const RootObject &) = delete;
    RootObject &operator=(const RootObject &) = delete;
    virtual ~RootObject() { --liveRoots(); }

    HRESULT QueryInterface(const IID &iid, void **ppObject) override
    {
        if (ppObject == nullptr) {
            return E_INVALIDARG;
        }
        if (iid == IID_IUnknown) {
            AddRef();
            *ppObject = this;
            return S_OK;
        }
        *ppObject = nullptr;
        return E_NOINTERFACE;
    }
    DWORD AddRef() override { return ++m_dwRefs; }
    DWORD Release() override
    {
        const DWORD left = --m_dwRefs;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<DWORD> m_dwRefs{1};
};

// A list of items that it owns; Item implements Interface.
template <class Interface, class Item>
class List final : public solvane::IVector<Interface> {
public:
    int size() override { return static_cast<int>(m_items.size()); }
    Interface *at(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < m_items.size() ? m_items[index].get() : nullptr;
    }

    Item &add(std::unique_ptr<Item> item)
    {
        m_items.push_back(std::move(item));
        return *m_items.back();
    }
    void reserve(size_t count) { m_items.reserve(count); }
    std::vector<std::unique_ptr<Item>> &items() { return m_items; }

private:
    std::vector<std::unique_ptr<Item>> m_items;
};

}  // namespace eclipse
}  // namespace duvasim
