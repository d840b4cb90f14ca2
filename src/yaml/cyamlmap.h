// A YAML mapping with unique scalar keys that remembers the order in which
// its keys were added.
#pragma once

#include <map>
#include <string>

#include "core/cutil.h"
#include "yaml/cyamlscalar.h"

namespace velm {

// Each key is held twice, as the look-up key in m_entries and as a text in m_keyOrder. Both must
// hold the same keys, though not in the same order.
class CYAMLMap : public CYAMLObject {
public:
    // One entry: the key as it was given (comments, anchor, style) and the
    // shared value.
    struct SEntry {
        // Its text equals the key under which the entry is stored.
        CYAMLScalar key;
        // put and replace refuse null; releaseDeep leaves null behind shortly before the map
        // itself goes.
        CYAMLObjectSPtr value;
    };
    // Entries ordered byte-wise by key text.
    typedef std::map<std::string, SEntry> EntryMap;

    CYAMLMap();
    explicit CYAMLMap(const yaml::yaml_event_t &mappingStartEvent);
    CYAMLMap(const char *anchor, const char *tag, bool isImplicit,
             yaml::yaml_mapping_style_t style);
    // Deep, as assign.
    CYAMLMap(const CYAMLMap &other);
    ~CYAMLMap() override;

    using CYAMLObject::assign;
    using CYAMLObject::getValue;
    using CYAMLObject::setValue;
    CTestObjectSPtr copy() const override;
    bool isEmpty() const override { return m_entries.empty(); }
    CYAMLObject &operator=(const CYAMLObject &source) override;
    void assign(const CYAMLObject &source) override;
    std::string getValue() const override;
    CYAMLMap &getMap() override { return *this; }
    const CYAMLMap &getMap() const override { return *this; }
    void setValue(const std::string &value) override;
    bool equalsData(const CYAMLObject &other) const override;
    void initStartEvent(yaml::yaml_event_t &event) override;
    virtual int getStyle() const;
    virtual int size() const { return static_cast<int>(m_entries.size()); }
    // Needed for map to map assignment: the implicit operator would copy the pointers and so share
    // the values, where assign clones them.
    CYAMLMap &operator=(const CYAMLMap &source);

    void setStyle(int emitterStyle);
    yaml::yaml_mapping_style_t getEngineStyle() const { return m_style; }
    bool isImplicit() const { return m_isImplicit; }
    // Sorted by key text; getKeys gives the order of the mapping.
    const EntryMap &getEntries() const { return m_entries; }

    bool contains(const std::string &key) const;
    std::string getValue(const std::string &key) const;
    CYAMLObjectSPtr getValueOrNull(const std::string &key) const;
    CYAMLObjectSPtr getValueRef(const std::string &key) const;
    CYAMLScalar &getKeyRef(const std::string &key);
    const CYAMLScalar &getKeyRef(const std::string &key) const;
    int getKeyIndex(const std::string &key) const;
    // Refers to the live list: adding, moving or removing a key while iterating over it
    // invalidates the iteration. The overload below fills a copy.
    const StrVector &getKeys() const { return m_keyOrder; }
    void getKeys(StrVector &keys) const { keys = m_keyOrder; }
    void getValues(StrVector &values) const;
    void getStrStrMap(StrStrMap &out) const;
    void put(const CYAMLScalar &key, const CYAMLObjectSPtr &value);
    void replace(const CYAMLScalar &key, const CYAMLObjectSPtr &value);
    void renameKey(const CYAMLScalar &oldKey, const CYAMLScalar &newKey);
    // Returns false and changes nothing when the key exists already; moveKey does so when it does
    // not exist.
    bool insertKey(const std::string &key, const StrVector &precedingKeys);
    bool moveKey(const std::string &key, const StrVector &precedingKeys);
    bool removeEntry(const std::string &key);
    void removeAll();
    void setValue(const std::string &key, const std::string &value);
    void assignContent(const CYAMLMap &source);
    void setPairFormat(bool isPairFormat);
    bool isPairFormat() const { return m_isPairFormat; }

private:
    // CYAMLObject::releaseDeep moves the values straight out of m_entries.
    friend class CYAMLObject;

    void placeKey(const std::string &key, const StrVector &precedingKeys);

    bool m_isImplicit;
    // On by default; the constructor that takes anchor, tag and style turns it off.
    bool m_isPairFormat;
    yaml::yaml_mapping_style_t m_style;
    EntryMap m_entries;
    StrVector m_keyOrder;
};

} // namespace velm
