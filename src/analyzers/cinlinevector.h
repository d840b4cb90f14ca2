// A vector of plain values that keeps its first N in the object itself, so
// that a trace sample of the usual sizes is copied without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace velm {

template <class T, size_t N>
class CInlineVector {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only: they are copied bytewise");

public:
    typedef T value_type;
    typedef const T *const_iterator;

    CInlineVector() : m_size(0), m_capacity(N) {}
    CInlineVector(const CInlineVector &other) : m_size(0), m_capacity(N) { assign(other); }
    CInlineVector &operator=(const CInlineVector &other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + m_size; }
    const T &operator[](size_t i) const { return data()[i]; }
    T &operator[](size_t i) { return data()[i]; }

    // Keeps the room it has.
    void clear() { m_size = 0; }
    void push_back(const T &value)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        data()[m_size++] = value;
    }
    // Makes the vector n values longer and gives the first new one, for the
    // caller to write them.
    T *extend(size_t n)
    {
        if (m_capacity - m_size < n)
            grow(m_size + n);
        T *added = data() + m_size;
        m_size += static_cast<uint32_t>(n);
        return added;
    }
    // A new value at position, the ones from there moved up.
    void insert(size_t position, const T &value)
    {
        extend(1);
        T *values = data();
        std::memmove(values + position + 1, values + position, (m_size - 1 - position) * sizeof(T));
        values[position] = value;
    }

private:
    T *data() { return m_heap ? m_heap.get() : m_inline; }
    const T *data() const { return m_heap ? m_heap.get() : m_inline; }

    void assign(const CInlineVector &other)
    {
        // Both hold room for N at least: copying all N at once, a copy of
        // a known size, is quicker than copying the exact count.
        if (other.m_size <= N) {
            std::memcpy(data(), other.data(), N * sizeof(T));
            m_size = other.m_size;
        } else {
            m_size = 0;
            std::memcpy(extend(other.m_size), other.data(), other.m_size * sizeof(T));
        }
    }

    void grow(size_t needed)
    {
        size_t capacity = 2 * m_capacity;
        if (capacity < needed)
            capacity = needed;
        std::unique_ptr<T[]> heap = std::make_unique<T[]>(capacity);
        std::memcpy(heap.get(), data(), m_size * sizeof(T));
        m_heap = std::move(heap);
        m_capacity = static_cast<uint32_t>(capacity);
    }

    // Counts of 32 bits keep the vector small; a sample holds far fewer values.
    uint32_t m_size;
    uint32_t m_capacity;
    std::unique_ptr<T[]> m_heap;
    T m_inline[N];
};

} // namespace velm
