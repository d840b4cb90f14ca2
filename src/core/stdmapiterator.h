#pragma once

// A cursor over a std::map for callers without C++ iterators (scripts): it
// starts on the first entry, moves forward with inc() and reads the current
// entry with key() and value().

#include <map>
#include <memory>
#include <string>

#include "core/iexception.h"

namespace velm {

template <class K, class V>
class StdMapIterator {
public:
    typedef std::map<K, V> Map;

    // The map must outlive the cursor unless owner keeps it alive; the
    // cursor holds a share of owner until it dies.
    explicit StdMapIterator(const Map &map, std::shared_ptr<const void> owner = std::shared_ptr<const void>())
        : m_map(&map), m_owner(std::move(owner)), m_valid(!map.empty())
    {
        if (m_valid) {
            m_key = map.begin()->first;
        }
    }

    bool isValid() const { return position() != m_map->end(); }

    // Moves to the next entry; at the end it stays there.
    void inc()
    {
        typename Map::const_iterator it = position();
        if (it != m_map->end() && ++it != m_map->end()) {
            m_key = it->first;
        } else {
            m_valid = false;
        }
    }

    const K &key() const { return current("key")->first; }
    const V &value() const { return current("value")->second; }

    const std::shared_ptr<const void> &owner() const { return m_owner; }

private:
    // The cursor keeps the current key, not a map iterator, so that an entry
    // erased between two calls cannot leave it on a freed node: it then sits
    // on the entry after the erased one.
    typename Map::const_iterator position() const
    {
        return m_valid ? m_map->lower_bound(m_key) : m_map->end();
    }

    typename Map::const_iterator current(const char *what) const
    {
        typename Map::const_iterator it = position();
        if (it == m_map->end()) {
            VELM_THROW(IndexOutOfBoundsException, "The map iterator is at the end, it has no current entry!")
                .addData("read", what)
                .addData("size", static_cast<uint64_t>(m_map->size()));
        }
        return it;
    }

    const Map *m_map;
    std::shared_ptr<const void> m_owner;
    bool m_valid;
    K m_key;
};

}  // namespace velm
