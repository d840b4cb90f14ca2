/*
 * Stores a mapping in two containers that must agree: m_entries finds an entry by its key text,
 * and m_keyOrder keeps the order that getValue and getValues follow. Methods that add, rename or
 * remove a key change both, while replace touches only the entry, as the key text stays the same.
 * Values are held by shared pointer: copy and assign clone them, but put, replace and
 * assignContent share them. A look-up of a missing key answers with an exception, a null pointer,
 * false or -1, depending on the method.
 */
#include "yaml/cyamlmap.h"

#include <algorithm>

#include "core/iexception.h"
#include "yaml/cyamlutil.h"

namespace velm {

// The other constructors delegate here, so they start from an empty map with pair format on and
// change only what differs.
CYAMLMap::CYAMLMap()
    : CYAMLObject(EYAMLMap), m_isImplicit(false), m_isPairFormat(true),
      m_style(yaml::YAML_ANY_MAPPING_STYLE)
{
}

CYAMLMap::CYAMLMap(const yaml::yaml_event_t &event) : CYAMLMap()
{
    takeEventTexts(event.data.mapping_start.anchor, event.data.mapping_start.tag, event);
    // int2bool raises on a flag other than 0 or 1, and the construction then fails.
    m_isImplicit = int2bool(event.data.mapping_start.implicit);
    m_style = event.data.mapping_start.style;
}

CYAMLMap::CYAMLMap(const char *anchor, const char *tag, bool isImplicit,
                   yaml::yaml_mapping_style_t style)
    : CYAMLMap()
{
    setAnchorAndTag(anchor, tag);
    m_isImplicit = isImplicit;
    m_isPairFormat = false;
    m_style = style;
}

CYAMLMap::CYAMLMap(const CYAMLMap &other) : CYAMLMap()
{
    assign(other);
}

CYAMLMap::~CYAMLMap()
{
    // A map of scalars (most maps) goes as it is. A deep release may have
    // taken values out.
    bool holdsCollections = false;
    for (const auto &entry : m_entries) {
        const CYAMLObjectSPtr &value = entry.second.value;
        holdsCollections = holdsCollections || (value && value->getType() >= EYAMLSeqence);
    }
    if (!holdsCollections)
        return;
    // Left to themselves, nested maps would destroy their values from within their own
    // destructors, and the call depth would grow with the nesting. Moving the pointers out first
    // leaves m_entries with nothing but null values to destroy.
    std::vector<CYAMLObjectSPtr> values;
    values.reserve(m_entries.size());
    for (auto &entry : m_entries)
        values.push_back(std::move(entry.second.value));
    releaseDeep(values);
}

CTestObjectSPtr CYAMLMap::copy() const
{
    std::shared_ptr<CYAMLMap> result = std::make_shared<CYAMLMap>();
    result->assign(*this);
    return result;
}

CYAMLObject &CYAMLMap::operator=(const CYAMLObject &source)
{
    assign(source);
    return *this;
}

CYAMLMap &CYAMLMap::operator=(const CYAMLMap &source)
{
    assign(source);
    return *this;
}

void CYAMLMap::assign(const CYAMLObject &source)
{
    if (&source == this)
        return;
    checkConst();
    assignBase(source);
    const CYAMLMap &other = source.getMap();
    m_isImplicit = other.m_isImplicit;
    m_isPairFormat = other.m_isPairFormat;
    m_style = other.m_style;
    // The clones are gathered in a local map and swapped in at the end, so a value that can not be
    // cloned leaves the old entries and key order in place.
    EntryMap entries;
    for (const EntryMap::value_type &entry : other.m_entries) {
        CYAMLObjectSPtr value;
        if (entry.second.value) {
            value = std::dynamic_pointer_cast<CYAMLObject>(entry.second.value->copy());
            if (!value) {
                throw VELM_EXC(IllegalStateException,
                               "dynamic_pointer_cast failed when cloning CYAMLMap values!")
                    .addData("value", entry.second.value->toString());
            }
        }
        // The source is walked in sorted order, so each new entry belongs at the end and the hint
        // spares a search.
        entries.emplace_hint(entries.end(), entry.first, SEntry{entry.second.key, value});
    }
    m_entries.swap(entries);
    m_keyOrder = other.m_keyOrder;
}

std::string CYAMLMap::getValue() const
{
    std::string text;
    // Keys b and a, added in that order with values 1 and 2, give "b: 1, a: 2". A nested map's
    // text goes in without brackets, so the result is for display and can not be split up again
    // reliably.
    for (const std::string &key : m_keyOrder) {
        EntryMap::const_iterator it = m_entries.find(key);
        if (it == m_entries.end())
            VELM_THROW(IllegalStateException, "Internal error - key from vector not found in map!");
        if (!text.empty())
            text += ", ";
        const CYAMLObject &value = *it->second.value;
        text += key + ": " +
                (value.getType() == EYAMLScalar ? value.getScalar().getValue() : value.getValue());
    }
    return text;
}

void CYAMLMap::setValue(const std::string &)
{
    VELM_THROW(IllegalStateException, "Setting string value on map is not valid!");
}

bool CYAMLMap::equalsData(const CYAMLObject &other) const
{
    if (!equalsBase(other))
        return false;
    const CYAMLMap &map = other.getMap();
    if (map.m_entries.size() != m_entries.size())
        return false;
    // Both maps are sorted by key text and have the same size, so one parallel walk pairs the
    // entries without look-ups.
    EntryMap::const_iterator a = m_entries.begin();
    EntryMap::const_iterator b = map.m_entries.begin();
    for (; a != m_entries.end(); ++a, ++b) {
        if (!a->second.key.equalsData(b->second.key) ||
            !a->second.value->equalsData(*b->second.value))
            return false;
    }
    // Order counts: {a: 1, b: 2} and {b: 2, a: 1} hold equal entries but are not equal maps.
    return m_keyOrder == map.m_keyOrder;
}

void CYAMLMap::initStartEvent(yaml::yaml_event_t &event)
{
    yaml::yaml_mapping_start_event_initialize(&event, anchorOrNull(), tagOrNull(), m_isImplicit,
                                              m_style);
}

int CYAMLMap::getStyle() const
{
    return engineToEmitterStyle(m_style);
}

void CYAMLMap::setStyle(int emitterStyle)
{
    checkConst();
    m_style = static_cast<yaml::yaml_mapping_style_t>(emitterToEngineStyle(emitterStyle));
}

bool CYAMLMap::contains(const std::string &key) const
{
    return m_entries.find(key) != m_entries.end();
}

std::string CYAMLMap::getValue(const std::string &key) const
{
    EntryMap::const_iterator it = m_entries.find(key);
    if (it == m_entries.end() || !it->second.value)
        VELM_THROW(IllegalArgumentException, "Key not found: " + key);
    // getScalar raises when the value is a nested map; this method gives the text of scalars only.
    return it->second.value->getScalar().getValue();
}

CYAMLObjectSPtr CYAMLMap::getValueOrNull(const std::string &key) const
{
    EntryMap::const_iterator it = m_entries.find(key);
    // The pointer is the stored one, so a change made through it shows in the map.
    return it == m_entries.end() ? CYAMLObjectSPtr() : it->second.value;
}

CYAMLObjectSPtr CYAMLMap::getValueRef(const std::string &key) const
{
    EntryMap::const_iterator it = m_entries.find(key);
    if (it == m_entries.end())
        VELM_THROW(IllegalArgumentException, "Mapping key not found: " + key);
    return it->second.value;
}

// Callers may change the key's comments through the reference, but not its text: neither the
// look-up key in m_entries nor m_keyOrder would follow. renameKey changes all three.
CYAMLScalar &CYAMLMap::getKeyRef(const std::string &key)
{
    EntryMap::iterator it = m_entries.find(key);
    if (it == m_entries.end())
        VELM_THROW(IllegalArgumentException, "Mapping key not found: " + key);
    return it->second.key;
}

const CYAMLScalar &CYAMLMap::getKeyRef(const std::string &key) const
{
    return const_cast<CYAMLMap *>(this)->getKeyRef(key);
}

int CYAMLMap::getKeyIndex(const std::string &key) const
{
    StrVector::const_iterator it = std::find(m_keyOrder.begin(), m_keyOrder.end(), key);
    return it == m_keyOrder.end() ? -1 : static_cast<int>(it - m_keyOrder.begin());
}

void CYAMLMap::getValues(StrVector &values) const
{
    values.clear();
    for (const std::string &key : m_keyOrder)
        values.push_back(getValueRef(key)->getScalar().getValue());
}

void CYAMLMap::getStrStrMap(StrStrMap &out) const
{
    // Unlike getValues, this does not clear the output first: entries are added to what is there
    // and overwrite equal keys. A refused value raises after the entries sorted before it have
    // been written.
    for (const EntryMap::value_type &entry : m_entries) {
        if (!entry.second.value || entry.second.value->getType() != EYAMLScalar)
            VELM_THROW(IllegalArgumentException,
                       "Not all values are scalars! Key of non-scalar value: " + entry.first);
        out[entry.first] = entry.second.value->getValue();
    }
}

void CYAMLMap::put(const CYAMLScalar &key, const CYAMLObjectSPtr &value)
{
    checkConst();
    if (!value)
        VELM_THROW(IllegalArgumentException, "Can not put an empty value into a map!");
    const std::string &text = key.valueRef();
    // One look-up: an existing entry is found and left as it was.
    std::pair<EntryMap::iterator, bool> placed = m_entries.emplace(text, SEntry{key, value});
    if (!placed.second) {
        throw VELM_EXC(IllegalArgumentException,
                       "Map item with this key is already defined. Duplicates are not allowed!")
            .addData("key", text);
    }
    // Reached for a new key only, so a refused duplicate is not listed twice.
    m_keyOrder.push_back(text);
}

void CYAMLMap::replace(const CYAMLScalar &key, const CYAMLObjectSPtr &value)
{
    checkConst();
    if (!value)
        VELM_THROW(IllegalArgumentException, "Can not put an empty value into a map!");
    EntryMap::iterator it = m_entries.find(key.valueRef());
    if (it == m_entries.end()) {
        throw VELM_EXC(IllegalArgumentException, "Map item with this key does not exist.")
            .addData("key", key.valueRef());
    }
    // The stored key scalar is replaced too, not just the value. The key text is equal, so the
    // entry keeps its place in m_keyOrder.
    it->second = SEntry{key, value};
}

void CYAMLMap::renameKey(const CYAMLScalar &oldKey, const CYAMLScalar &newKey)
{
    checkConst();
    const std::string &oldText = oldKey.valueRef();
    const std::string &newText = newKey.valueRef();
    // Also refuses a rename to the same text. All checks come before the first change, so a
    // refused rename leaves the map as it was.
    if (contains(newText)) {
        throw VELM_EXC(IllegalArgumentException,
                       "Can not rename mapping key, because pair with the new key already "
                       "exists!")
            .addData("oldKey", oldText)
            .addData("newKey", newText);
    }
    EntryMap::iterator it = m_entries.find(oldText);
    if (it == m_entries.end()) {
        throw VELM_EXC(IllegalArgumentException, "Map item with this key does not exist.")
            .addData("key", oldText);
    }
    StrVector::iterator position = std::find(m_keyOrder.begin(), m_keyOrder.end(), oldText);
    if (position == m_keyOrder.end()) {
        throw VELM_EXC(IllegalStateException,
                       "Illegal state - key exists in mapping but not in vector!")
            .addData("oldKey", oldText);
    }
    *position = newText;
    // A std::map key can not be changed in place, so the entry is erased and added again under the
    // new text. The pointer is copied first, or the erase could destroy the value.
    CYAMLObjectSPtr value = it->second.value;
    m_entries.erase(it);
    m_entries.emplace(newText, SEntry{newKey, value});
}

// Searches precedingKeys from the end for the nearest key that is present and inserts right after
// it, or at the front when none is. With the order [a, c] and preceding keys [a, b], b is not
// found, a is at 0, so x goes in at 1 and the order becomes [a, x, c]. The key must not be listed
// in m_keyOrder yet.
void CYAMLMap::placeKey(const std::string &key, const StrVector &precedingKeys)
{
    for (StrVector::const_reverse_iterator preceding = precedingKeys.rbegin();
         preceding != precedingKeys.rend(); ++preceding) {
        StrVector::iterator it = std::find(m_keyOrder.begin(), m_keyOrder.end(), *preceding);
        if (it != m_keyOrder.end()) {
            m_keyOrder.insert(it + 1, key);
            return;
        }
    }
    m_keyOrder.insert(m_keyOrder.begin(), key);
}

bool CYAMLMap::insertKey(const std::string &key, const StrVector &precedingKeys)
{
    checkConst();
    if (contains(key))
        return false;
    // The new entry gets a default scalar and not a null pointer, because getValue and equalsData
    // dereference values without a test.
    m_entries.emplace(key, SEntry{CYAMLScalar(key), std::make_shared<CYAMLScalar>()});
    placeKey(key, precedingKeys);
    return true;
}

bool CYAMLMap::moveKey(const std::string &key, const StrVector &precedingKeys)
{
    checkConst();
    if (!contains(key))
        return false;
    // Erased first, or placeKey would list the key twice. The search finds it, since contains has
    // just seen the entry and both containers hold the same keys.
    m_keyOrder.erase(std::find(m_keyOrder.begin(), m_keyOrder.end(), key));
    placeKey(key, precedingKeys);
    return true;
}

bool CYAMLMap::removeEntry(const std::string &key)
{
    StrVector::iterator position = std::find(m_keyOrder.begin(), m_keyOrder.end(), key);
    if (position != m_keyOrder.end())
        m_keyOrder.erase(position);
    // The result tells whether the key was there; an absent key changes nothing.
    return m_entries.erase(key) > 0;
}

void CYAMLMap::removeAll()
{
    m_entries.clear();
    m_keyOrder.clear();
}

void CYAMLMap::setValue(const std::string &key, const std::string &value)
{
    checkConst();
    EntryMap::iterator it = m_entries.find(key);
    if (it != m_entries.end()) {
        // The value object is changed in place, so others that share it see the new text. On a
        // nested map this call raises.
        it->second.value->setValue(value);
        return;
    }
    m_keyOrder.push_back(key);
    m_entries.emplace(key, SEntry{CYAMLScalar(key), std::make_shared<CYAMLScalar>(value)});
}

void CYAMLMap::assignContent(const CYAMLMap &source)
{
    checkConst();
    if (&source == this)
        return;
    // Copies pointers, not values: both maps then share their value objects. Anchor, tag,
    // comments, flags and style of this map stay as they are, which is the other difference from
    // assign.
    m_entries = source.m_entries;
    m_keyOrder = source.m_keyOrder;
}

void CYAMLMap::setPairFormat(bool isPairFormat)
{
    checkConst();
    m_isPairFormat = isPairFormat;
}

} // namespace velm
