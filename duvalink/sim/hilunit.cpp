/*
 * Keeps the channel table of a HIL unit and hands out reference-counted snapshots of it.
 * setChannels numbers the channels and stores them, find turns a path into the table position from
 * which the channel's address follows, and newInfo copies the table into an HILInfoObject. The
 * unit owns these objects in m_infos; the Release that brings a count to 0 calls back into
 * dropInfo, which destroys the object. Later changes to the table do not reach snapshots already
 * given out.
 */
#include "hilunit.h"

#include <algorithm>
#include <utility>

#include "librarylock.h"

namespace duvasim {

namespace {

class ChannelObject final : public IHILChannel {
public:
    // Holds a copy, so the texts returned by Name and PropertyStr last as long as the information
    // object they belong to.
    explicit ChannelObject(const HILChannel &channel) : m_channel(channel) {}

    const char *Name() override { return m_channel.m_strName.c_str(); }
    DWORD Flags() override { return m_channel.m_dwFlags; }
    DWORD Type() override { return m_channel.m_dwType; }
    DWORD Index() override { return m_channel.m_dwIndex; }
    const char *PropertyStr(DWORD property) override
    {
        switch (property) {
        case psUnit:
            return m_channel.m_strUnit.c_str();
        case psQualifiedName:
            return m_channel.m_strQualifiedName.c_str();
        default:
            return nullptr;
        }
    }
    // The value a channel starts with: 0 for every channel of the simulator.
    int PropertyInt(DWORD) override { return 0; }
    double PropertyFlt(DWORD property) override
    {
        switch (property) {
        case pfAMin:
            return m_channel.m_dAMin;
        case pfAMax:
            return m_channel.m_dAMax;
        default:
            return 0.0;
        }
    }

private:
    HILChannel m_channel;
};

class ChannelList final : public IHILChannels {
public:
    DWORD size() override { return static_cast<DWORD>(m_channels.size()); }
    IHILChannel *at(DWORD index) override { return index < m_channels.size() ? &m_channels[index] : nullptr; }

    std::vector<ChannelObject> m_channels;
};

HILChannel channel(DWORD type, const char *name, const char *unit, double low, double high)
{
    HILChannel each;
    each.m_dwType = type;
    each.m_strName = name;
    // Indexed directly by the channel type, so the order must follow the type constants and a type
    // beyond the four groups must not be passed. The DIN entry with the name DIN0 becomes
    // HIL.DIN.DIN0.
    static const char *const GROUPS[] = {"DIN", "DOUT", "AIN", "AOUT"};
    each.m_strQualifiedName = std::string("HIL.") + GROUPS[type] + "." + name;
    each.m_strUnit = unit;
    each.m_dAMin = low;
    each.m_dAMax = high;
    return each;
}

}  // namespace

class HILInfoObject final : public IHILInfo {
public:
    HILInfoObject(HILUnit &unit, const std::vector<HILChannel> &channels) : m_unit(unit)
    {
        // The list is filled only here. ChannelList::at gives out pointers into the vector, and
        // growing it later would leave them dangling.
        m_list.m_channels.reserve(channels.size());
        for (const HILChannel &each : channels) {
            m_list.m_channels.emplace_back(each);
        }
    }

    HRESULT QueryInterface(const IID &iid, void **ppObject) override
    {
        const LibraryLock lock;
        if (ppObject == nullptr) {
            return E_INVALIDARG;
        }
        if (iid != IID_IUnknown) {
            *ppObject = nullptr;
            return E_NOINTERFACE;
        }
        *ppObject = static_cast<IUnknown *>(this);
        // Takes LibraryLock again while this method holds it, so the lock must allow the same
        // thread to enter twice.
        AddRef();
        return S_OK;
    }
    DWORD AddRef() override
    {
        const LibraryLock lock;
        return ++m_dwRefCount;
    }
    DWORD Release() override
    {
        const LibraryLock lock;
        // The count is copied because dropInfo destroys this object, after which no member may be
        // touched. The lock is a local and outlives it.
        const DWORD count = --m_dwRefCount;
        if (count == 0) {
            m_unit.dropInfo(this);
        }
        return count;
    }
    IHILChannels *Channels() override
    {
        const LibraryLock lock;
        return &m_list;
    }

private:
    HILUnit &m_unit;
    DWORD m_dwRefCount = 1;
    ChannelList m_list;
};

HILUnit::HILUnit()
{
    setChannels(defaultChannels());
}

// Defined here, where HILInfoObject is complete, because the unique_ptrs in m_infos need its
// destructor.
HILUnit::~HILUnit() = default;

std::vector<HILChannel> HILUnit::defaultChannels()
{
    return {
        channel(IHILChannel::mc_cit_DIN, "DIN0", "", 0.0, 0.0),
        channel(IHILChannel::mc_cit_DIN, "DIN1", "", 0.0, 0.0),
        channel(IHILChannel::mc_cit_DOUT, "DOUT0", "", 0.0, 0.0),
        channel(IHILChannel::mc_cit_DOUT, "DOUT1", "", 0.0, 0.0),
        channel(IHILChannel::mc_cit_AIN, "AIN0", "V", 0.0, 5.0),
        channel(IHILChannel::mc_cit_AOUT, "AOUT0", "V", 0.0, 10.0),
    };
}

void HILUnit::remove()
{
    // Information objects already handed out stay alive in m_infos until they are released.
    m_isPresent = false;
    m_channels.clear();
}

void HILUnit::setChannels(std::vector<HILChannel> channels)
{
    DWORD counts[4] = {0, 0, 0, 0};
    for (HILChannel &each : channels) {
        // Counts per type, with the mask keeping the subscript inside the array. The default table
        // gets 0, 1 for DIN, 0, 1 for DOUT, and 0 for AIN0 and AOUT0.
        each.m_dwIndex = counts[each.m_dwType & 3]++;
        if (each.m_strQualifiedName.empty()) {
            each.m_strQualifiedName = each.m_strName;
        }
    }
    m_channels = std::move(channels);
    m_isPresent = true;
}

int HILUnit::find(const std::string &path) const
{
    // Two passes, so that a qualified name anywhere in the table wins over an equal plain name
    // earlier in it. Among duplicates the first entry is found.
    for (size_t i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i].m_strQualifiedName == path) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i].m_strName == path) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

IHILInfo *HILUnit::newInfo()
{
    // The object starts with a count of 1, which belongs to the caller. Growth of m_infos moves
    // the owning pointers and not the objects, so the returned address stays valid.
    m_infos.push_back(std::make_unique<HILInfoObject>(*this, m_channels));
    return m_infos.back().get();
}

void HILUnit::dropInfo(const HILInfoObject *info)
{
    auto found = std::find_if(m_infos.begin(), m_infos.end(),
                              [info](const std::unique_ptr<HILInfoObject> &each) { return each.get() == info; });
    if (found != m_infos.end()) {
        m_infos.erase(found);
    }
}

}  // namespace duvasim
