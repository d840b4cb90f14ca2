/*
 * Builds two kinds of reference-counted object trees for the IDE: one describes an option node
 * with its nested types and values, the other the main menu. Each constructor builds the whole
 * tree at once, copying the texts, and the accessors then only read it. The nodes sit in deques of
 * the owning object and point to each other with plain pointers, which stay valid because
 * appending to a deque doesn't move its elements. Nodes have no count of their own, so a caller
 * must keep a reference to the owner while using them.
 */
#include "descriptors.h"
#include "librarylock.h"

namespace duvasim {

// Raised in both constructors and lowered in both destructors, so it counts objects, not
// references. The local static is initialized on first use, whichever source file asks first.
std::atomic<long> &liveOptionObjects()
{
    static std::atomic<long> count(0);
    return count;
}

class OptionDescriptor::EnumMap final : public DataDescriptor::IEnumMap {
public:
    EnumMap(int value, const char *name, const char *info) : m_iValue(value), m_strName(name), m_strInfo(info) {}

    int Value() override { return m_iValue; }
    const char *Name() override { return m_strName.c_str(); }
    const char *Info() override { return m_strInfo.c_str(); }
    DWORD Options() override { return 0; }

    int m_iValue;
    std::string m_strName;
    std::string m_strInfo;
};

class OptionDescriptor::EnumMaps final : public DataDescriptor::IEnumMaps {
public:
    DWORD size() override { return static_cast<DWORD>(m_maps.size()); }
    // An index past the end gives null, not an error; the other lists here do the same.
    DataDescriptor::IEnumMap *at(DWORD index) override { return index < m_maps.size() ? m_maps[index] : nullptr; }
    std::vector<OptionDescriptor::EnumMap *> m_maps;
};

class OptionDescriptor::Items final : public DataDescriptor::IItemDescriptors {
public:
    DWORD size() override { return static_cast<DWORD>(m_items.size()); }
    // Defined after Item, because turning an Item pointer into its interface pointer needs the
    // complete class.
    DataDescriptor::IItemDescriptor *at(DWORD index) override;
    std::vector<OptionDescriptor::Item *> m_items;
};

// The type of an item. At most one of the three pointers is set: m_pStruct for a group,
// m_pContainer for a list, m_pEnum for a bool value; they stay null for the other types.
class OptionDescriptor::Data final : public DataDescriptor::IDataDescriptor {
public:
    DWORD Type() override { return m_dwType; }
    DWORD Size() override { return m_dwSize; }
    DataDescriptor::IItemDescriptors *Struct() override { return m_pStruct; }
    DataDescriptor::IEnumMaps *Enum() override { return m_pEnum; }
    DataDescriptor::IDataDescriptor *Container() override { return m_pContainer; }

    DWORD m_dwType = tGroup;
    // Depends on the type: the number of members of a group, the number of elements of a list, or
    // the length of a value's text without its terminator.
    DWORD m_dwSize = 0;
    Items *m_pStruct = nullptr;
    Data *m_pContainer = nullptr;
    EnumMaps *m_pEnum = nullptr;
};

class OptionDescriptor::Item final : public DataDescriptor::IItemDescriptor {
public:
    const char *Name() override { return m_strName.c_str(); }
    DataDescriptor::IDataDescriptor *DataDescriptor() override { return m_pData; }
    DWORD Dimension() override { return m_dwDimension; }
    DWORD ArrayIndex() override { return 0; }
    const char *Info() override { return m_strInfo.c_str(); }
    DWORD Options() override { return 0; }
    DWORD EnumOptions() override { return 0; }
    DWORD Offset() override { return m_dwOffset; }
    const char *Data() override { return m_strValue.c_str(); }

    std::string m_strName;
    std::string m_strInfo;
    std::string m_strValue;
    // Needs the qualified name, since the method Data() hides the class Data inside Item.
    OptionDescriptor::Data *m_pData = nullptr;
    DWORD m_dwDimension = 1;
    DWORD m_dwOffset = 0;
};

DataDescriptor::IItemDescriptor *OptionDescriptor::Items::at(DWORD index)
{
    return index < m_items.size() ? m_items[index] : nullptr;
}

namespace {

// The kind decides first; m_type counts only for a plain value. TEXT leaves the switch and shares
// the final return with any value outside the listed cases.
DWORD typeCode(const OptionNode &node)
{
    if (node.m_kind == OptionNode::GROUP) {
        return DataDescriptor::IDataDescriptor::tGroup;
    }
    if (node.m_kind == OptionNode::LIST) {
        return DataDescriptor::IDataDescriptor::tList;
    }
    switch (node.m_type) {
    case OptionType::BOOL:
        return DataDescriptor::IDataDescriptor::tBool;
    case OptionType::INTEGER:
        return DataDescriptor::IDataDescriptor::tInteger;
    case OptionType::FLOAT:
        return DataDescriptor::IDataDescriptor::tFloat;
    case OptionType::TEXT:
        break;
    }
    return DataDescriptor::IDataDescriptor::tString;
}

}  // namespace

// The count starts at 1, so the creator already holds a reference and must release it. The node is
// wrapped in a list of one item, which is what VariableDescriptors returns.
OptionDescriptor::OptionDescriptor(const OptionNode &node) : m_dwRefCount(1), m_pBoolValues(nullptr)
{
    ++liveOptionObjects();
    m_lists.emplace_back();
    m_pRoot = &m_lists.back();
    m_pRoot->m_items.push_back(&describe(node, 0));
}

OptionDescriptor::~OptionDescriptor()
{
    --liveOptionObjects();
}

// A bool option names its two values with the texts it takes.
OptionDescriptor::EnumMaps *OptionDescriptor::boolValues()
{
    // Built on the first bool option and then shared by the others in this descriptor. The two
    // maps just appended are the last two of the deque, at indexes 0 and 1.
    if (m_pBoolValues == nullptr) {
        m_enumMaps.emplace_back(0, "FALSE", "Off");
        m_enumMaps.emplace_back(1, "TRUE", "On");
        m_enumLists.emplace_back();
        m_pBoolValues = &m_enumLists.back();
        m_pBoolValues->m_maps = {&m_enumMaps[m_enumMaps.size() - 2], &m_enumMaps.back()};
    }
    return m_pBoolValues;
}

// Recurses through describe for group members and through itself for list elements. The references
// data and members are held across those calls, which append to the same deques; a vector in their
// place could leave them dangling.
OptionDescriptor::Data &OptionDescriptor::typeOf(const OptionNode &node)
{
    m_data.emplace_back();
    Data &data = m_data.back();
    data.m_dwType = typeCode(node);
    if (node.m_kind == OptionNode::GROUP) {
        m_lists.emplace_back();
        Items &members = m_lists.back();
        for (size_t i = 0; i < node.m_children.size(); ++i) {
            members.m_items.push_back(&describe(node.m_children[i], static_cast<DWORD>(i)));
        }
        data.m_pStruct = &members;
        data.m_dwSize = static_cast<DWORD>(node.m_children.size());
    } else if (node.m_kind == OptionNode::LIST) {
        // The element type comes from the template, not from the children, so an empty list still
        // has one. The template must hold at least one node, as front() requires. A list of three
        // children gets size 3, but their own values are not described.
        data.m_pContainer = &typeOf(node.m_itemTemplate.front());
        data.m_dwSize = static_cast<DWORD>(node.m_children.size());
    } else {
        data.m_dwSize = static_cast<DWORD>(node.m_strValue.size());
        if (node.m_type == OptionType::BOOL) {
            data.m_pEnum = boolValues();
        }
    }
    return data;
}

// The index becomes the item's offset, which is its position among the group's members and not a
// byte offset: the third member gets 2. Groups and lists get an empty value text, and only a list
// has a dimension other than 1, which is 0 when it is empty.
OptionDescriptor::Item &OptionDescriptor::describe(const OptionNode &node, DWORD index)
{
    m_items.emplace_back();
    Item &item = m_items.back();
    item.m_strName = node.m_strName;
    item.m_strInfo = node.m_strInfo;
    item.m_strValue = node.m_kind == OptionNode::VALUE ? node.m_strValue : std::string();
    item.m_dwDimension = node.m_kind == OptionNode::LIST ? static_cast<DWORD>(node.m_children.size()) : 1;
    item.m_dwOffset = index;
    item.m_pData = &typeOf(node);
    return item;
}

// Success hands the caller a new reference; an unknown interface sets the pointer to null. AddRef
// takes the library lock again while it is held here, so the lock must allow nesting on one
// thread.
HRESULT OptionDescriptor::QueryInterface(const IID &iid, void **ppObject)
{
    const LibraryLock lock;
    if (ppObject == nullptr) {
        return E_INVALIDARG;
    }
    if (iid == IID_IUnknown || iid == IID_IDescriptor) {
        *ppObject = static_cast<DataDescriptor::IDescriptor *>(this);
        AddRef();
        return S_OK;
    }
    *ppObject = nullptr;
    return E_NOINTERFACE;
}

DWORD OptionDescriptor::Release()
{
    const LibraryLock lock;
    // The count is copied to a local because the object may be gone by the return. The lock is a
    // local too, so it is still held while the destructor runs.
    const DWORD count = --m_dwRefCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

// Adds no reference: the list belongs to the descriptor and goes with its last Release.
DataDescriptor::IItemDescriptors *OptionDescriptor::VariableDescriptors()
{
    const LibraryLock lock;
    return m_pRoot;
}

class MenuStructure::Items final : public velm::IMenuItems {
public:
    DWORD size() override { return static_cast<DWORD>(m_items.size()); }
    velm::IMenuItem *at(DWORD index) override;
    std::vector<MenuStructure::Item *> m_items;
};

class MenuStructure::Item final : public velm::IMenuItem {
public:
    DWORD Type() override { return m_dwType; }
    const char *Name() override { return m_strName.c_str(); }
    DWORD Command() override { return m_dwCommand; }
    DWORD State() override { return m_dwState; }
    velm::IMenuItems *MenuItems() override { return m_pChildren; }

    DWORD m_dwType = tItem;
    std::string m_strName;
    DWORD m_dwCommand = 0;
    DWORD m_dwState = 0;
    Items *m_pChildren = nullptr;
};

velm::IMenuItem *MenuStructure::Items::at(DWORD index)
{
    return index < m_items.size() ? m_items[index] : nullptr;
}

// The reference stays valid while further lists are added, so the constructor can fill a list now
// and link it into a menu later.
MenuStructure::Items &MenuStructure::newList()
{
    m_lists.emplace_back();
    return m_lists.back();
}

MenuStructure::Item &MenuStructure::newItem(DWORD type, const std::string &name, DWORD command, DWORD state,
                                            Items *children)
{
    m_items.emplace_back();
    Item &item = m_items.back();
    item.m_dwType = type;
    item.m_strName = name;
    item.m_dwCommand = command;
    item.m_dwState = state;
    item.m_pChildren = children;
    return item;
}

// The IDE's main menu: File and Debug; the workspace commands that need an
// open workspace are disabled without one.
MenuStructure::MenuStructure(bool isWorkspaceOpen) : m_dwRefCount(1)
{
    ++liveOptionObjects();
    const DWORD enabled = velm::IMenuItem::stateEnabled;
    const DWORD dialog = enabled | velm::IMenuItem::stateDialogBox;
    // Without a workspace the state is 0, so Save Workspace and Close Workspace lack the enabled
    // bit; Open and New keep theirs.
    const DWORD withWorkspace = isWorkspaceOpen ? enabled : 0;
    Items &file = newList();
    // The braces evaluate the newItem calls from left to right, and the order of the pointers is
    // the order in the menu. Separators and submenus use command 0; the other commands are
    // distinct numbers.
    file.m_items = {&newItem(velm::IMenuItem::tItem, "New Workspace...", 101, dialog, nullptr),
                    &newItem(velm::IMenuItem::tItem, "Open Workspace...", 102, dialog, nullptr),
                    &newItem(velm::IMenuItem::tItem, "Save Workspace", 103, withWorkspace, nullptr),
                    &newItem(velm::IMenuItem::tSeparator, "", 0, 0, nullptr),
                    &newItem(velm::IMenuItem::tItem, "Close Workspace", 104, withWorkspace, nullptr)};
    Items &debug = newList();
    debug.m_items = {&newItem(velm::IMenuItem::tItem, "Run", 201, enabled, nullptr),
                     &newItem(velm::IMenuItem::tItem, "Stop", 202, enabled, nullptr),
                     &newItem(velm::IMenuItem::tItem, "Reset", 203, enabled, nullptr),
                     &newItem(velm::IMenuItem::tSeparator, "", 0, 0, nullptr),
                     &newItem(velm::IMenuItem::tItem, "Options...", 204, dialog, nullptr)};
    Items &menus = newList();
    menus.m_items = {&newItem(velm::IMenuItem::tMenu, "File", 0, enabled, &file),
                     &newItem(velm::IMenuItem::tMenu, "Debug", 0, enabled, &debug)};
    // A nameless top item holds the menu bar, so the tree has a single root: Root returns its
    // children, File and Debug, and RootItem the item itself.
    m_pRoot = &newItem(velm::IMenuItem::tMenu, "", 0, enabled, &menus);
}

MenuStructure::~MenuStructure()
{
    --liveOptionObjects();
}

HRESULT MenuStructure::QueryInterface(const IID &iid, void **ppObject)
{
    const LibraryLock lock;
    if (ppObject == nullptr) {
        return E_INVALIDARG;
    }
    if (iid == IID_IUnknown || iid == IID_IMenuStructure) {
        *ppObject = static_cast<velm::IMenuStructure *>(this);
        AddRef();
        return S_OK;
    }
    *ppObject = nullptr;
    return E_NOINTERFACE;
}

// Deletes the object at zero, and with it the items and lists that Root and RootItem gave out
// without a reference.
DWORD MenuStructure::Release()
{
    const LibraryLock lock;
    const DWORD count = --m_dwRefCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

velm::IMenuItems *MenuStructure::Root()
{
    const LibraryLock lock;
    return m_pRoot->m_pChildren;
}

velm::IMenuItem *MenuStructure::RootItem()
{
    const LibraryLock lock;
    return m_pRoot;
}

}  // namespace duvasim
