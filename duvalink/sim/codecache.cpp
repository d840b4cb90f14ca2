/*
 * Keeps code bytes as a list of address ranges and supports writing, cutting, reading and
 * comparing them. The list is sorted by address, and its items neither overlap nor touch; the
 * binary search and the single-item lookups rely on this, and insert() and exclude() preserve it.
 * An item's bytes may be shared with other holders, so they are copied before being changed in
 * place. End addresses are computed in 64 bits, since a range reaching the top of the 32-bit space
 * ends at 0x100000000.
 */
#include "codecache.h"

#include <algorithm>
#include <cstring>

namespace duvasim {

namespace {

// The first item that ends at or after address (so one that touches it counts).
template <class Items>
size_t firstReaching(const Items &items, uint64_t address)
{
    size_t low = 0;
    size_t high = items.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (items[middle].end() < address) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

}  // namespace

// Copy on write: bytes that someone else also holds are duplicated first, so the other holder
// keeps the old content. Every in-place change must go through here.
std::vector<BYTE> &CodeImage::writable(Item &item)
{
    if (item.m_bytes.use_count() > 1) {
        item.m_bytes = std::make_shared<std::vector<BYTE>>(*item.m_bytes);
    }
    return *item.m_bytes;
}

// New bytes replace old ones where they overlap, and any items the range overlaps or touches are
// joined into one.
void CodeImage::insert(DWORD address, const BYTE *data, uint64_t size)
{
    if (size == 0) {
        return;
    }
    const uint64_t end = static_cast<uint64_t>(address) + size;
    size_t first = firstReaching(m_items, address);
    // Appending to the last item is what loading a file mostly does.
    if (first == m_items.size() || m_items[first].m_dwAddress > end) {
        Item item;
        item.m_dwAddress = address;
        item.m_bytes = std::make_shared<std::vector<BYTE>>(data, data + size);
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(first), std::move(item));
        return;
    }
    // From first to last are the items that the new range overlaps or touches.
    size_t last = first;
    while (last + 1 < m_items.size() && m_items[last + 1].m_dwAddress <= end) {
        ++last;
    }
    Item &target = m_items[first];
    const DWORD start = std::min(target.m_dwAddress, address);
    const uint64_t stop = std::max(end, m_items[last].end());
    // The range lies inside one item, so its bytes are overwritten without changing its size.
    if (first == last && target.m_dwAddress <= address && target.end() >= end) {
        std::memcpy(writable(target).data() + (address - target.m_dwAddress), data, size);
        return;
    }
    // The range runs past the end of a single item. The overlapped tail is cut off and the new
    // data appended: 16 bytes at 0x108 into an item from 0x100 to 0x110 keep 8 bytes and give 24.
    // Growing the vector this way avoids rebuilding it for each block of a sequential load.
    if (first == last && target.m_dwAddress <= address) {
        std::vector<BYTE> &bytes = writable(target);
        bytes.resize(address - target.m_dwAddress);
        bytes.insert(bytes.end(), data, data + size);
        return;
    }
    // General case, for a range that starts before the item or bridges several. Items 0x100-0x110
    // and 0x120-0x130 with 16 bytes written at 0x110 become one of 0x30 bytes. Old bytes are
    // copied first and the new data last, so that the new data wins.
    auto merged = std::make_shared<std::vector<BYTE>>(stop - start);
    for (size_t i = first; i <= last; ++i) {
        const std::vector<BYTE> &bytes = *m_items[i].m_bytes;
        std::memcpy(merged->data() + (m_items[i].m_dwAddress - start), bytes.data(), bytes.size());
    }
    std::memcpy(merged->data() + (address - start), data, size);
    target.m_dwAddress = start;
    target.m_bytes = merged;
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(first + 1),
                  m_items.begin() + static_cast<std::ptrdiff_t>(last + 1));
}

bool CodeImage::overlaps(DWORD address, uint64_t size) const
{
    if (size == 0) {
        return false;
    }
    const size_t at = firstReaching(m_items, static_cast<uint64_t>(address) + 1);
    return at < m_items.size() && m_items[at].m_dwAddress < static_cast<uint64_t>(address) + size;
}

// Cuts the range out of the list. An item hit in the middle leaves two: removing 16 bytes at 0x110
// from 0x100-0x140 keeps 0x100-0x110 and 0x120-0x140. The remainders get vectors of their own, so
// other holders of the old bytes see no change.
void CodeImage::exclude(DWORD address, uint64_t size)
{
    if (size == 0) {
        return;
    }
    const uint64_t end = static_cast<uint64_t>(address) + size;
    std::vector<Item> kept;
    kept.reserve(m_items.size() + 1);
    for (Item &item : m_items) {
        if (item.end() <= address || item.m_dwAddress >= end) {
            kept.push_back(std::move(item));
            continue;
        }
        const std::vector<BYTE> &bytes = *item.m_bytes;
        if (item.m_dwAddress < address) {
            Item before;
            before.m_dwAddress = item.m_dwAddress;
            before.m_bytes = std::make_shared<std::vector<BYTE>>(bytes.begin(), bytes.begin() + (address - item.m_dwAddress));
            kept.push_back(std::move(before));
        }
        if (item.end() > end) {
            Item after;
            after.m_dwAddress = static_cast<DWORD>(end);
            after.m_bytes = std::make_shared<std::vector<BYTE>>(bytes.begin() + (end - item.m_dwAddress), bytes.end());
            kept.push_back(std::move(after));
        }
    }
    m_items.swap(kept);
}

// Places bytes at their offset from address and leaves the buffer untouched in gaps. The return
// value counts the bytes copied; a count below size does not tell where the gaps are, so callers
// should fill the buffer beforehand if that matters.
DWORD CodeImage::copyOut(DWORD address, DWORD size, BYTE *buffer) const
{
    const uint64_t end = static_cast<uint64_t>(address) + size;
    DWORD copied = 0;
    for (size_t i = firstReaching(m_items, static_cast<uint64_t>(address) + 1);
         i < m_items.size() && m_items[i].m_dwAddress < end; ++i) {
        const Item &item = m_items[i];
        const uint64_t from = std::max<uint64_t>(item.m_dwAddress, address);
        const uint64_t to = std::min(item.end(), end);
        std::memcpy(buffer + (from - address), item.m_bytes->data() + (from - item.m_dwAddress), to - from);
        copied += static_cast<DWORD>(to - from);
    }
    return copied;
}

uint64_t CodeImage::total() const
{
    uint64_t sum = 0;
    for (const Item &item : m_items) {
        sum += item.m_bytes->size();
    }
    return sum;
}

// Returns the index of the item containing the address. Without exact, an address in a gap gives
// the next item above it; -1 means there is none.
int CodeImage::find(DWORD address, bool exact) const
{
    const size_t at = firstReaching(m_items, static_cast<uint64_t>(address) + 1);
    if (at == m_items.size()) {
        return -1;
    }
    if (m_items[at].m_dwAddress <= address || !exact) {
        return static_cast<int>(at);
    }
    return -1;
}

// Succeeds only if one item holds the whole range. The pointer leads into the item's own storage,
// so a later change to the image can invalidate it.
const BYTE *CodeImage::bytesAt(DWORD address, uint64_t size) const
{
    const size_t at = firstReaching(m_items, static_cast<uint64_t>(address) + 1);
    if (at == m_items.size() || m_items[at].m_dwAddress > address || m_items[at].end() < address + size) {
        return nullptr;
    }
    return m_items[at].m_bytes->data() + (address - m_items[at].m_dwAddress);
}

// Walks both images in step and reports runs in ascending order as equal, different, or present in
// one image only. Addresses that neither holds are not reported, and such a gap also keeps the
// runs on its two sides apart.
void CodeImage::forEachRun(const CodeImage &first, const CodeImage &second, DWORD address, uint64_t size,
                           const RunFn &run)
{
    const std::vector<Item> &items1 = first.m_items;
    const std::vector<Item> &items2 = second.m_items;
    const uint64_t end = static_cast<uint64_t>(address) + size;
    size_t i1 = firstReaching(items1, static_cast<uint64_t>(address) + 1);
    size_t i2 = firstReaching(items2, static_cast<uint64_t>(address) + 1);
    // Runs are held back one step so that neighbours of one kind join.
    DWORD pendingKind = 0;
    uint64_t pendingStart = 0;
    uint64_t pendingEnd = 0;
    bool isPending = false;
    auto emit = [&](DWORD kind, uint64_t from, uint64_t to) {
        if (isPending && pendingKind == kind && pendingEnd == from) {
            pendingEnd = to;
            return;
        }
        if (isPending) {
            run(pendingKind, static_cast<DWORD>(pendingStart), pendingEnd - pendingStart);
        }
        pendingKind = kind;
        pendingStart = from;
        pendingEnd = to;
        isPending = true;
    };
    const uint64_t NONE = UINT64_MAX;
    uint64_t at = address;
    while (at < end) {
        while (i1 < items1.size() && items1[i1].end() <= at) {
            ++i1;
        }
        while (i2 < items2.size() && items2[i2].end() <= at) {
            ++i2;
        }
        const bool in1 = i1 < items1.size() && items1[i1].m_dwAddress <= at;
        const bool in2 = i2 < items2.size() && items2[i2].m_dwAddress <= at;
        const uint64_t bound1 = in1 ? items1[i1].end() : (i1 < items1.size() ? items1[i1].m_dwAddress : NONE);
        const uint64_t bound2 = in2 ? items2[i2].end() : (i2 < items2.size() ? items2[i2].m_dwAddress : NONE);
        // The nearest boundary of either image, so nothing starts or ends between at and stop. The
        // loops above have dropped items ending at or before at, which makes stop larger than at
        // and keeps the walk advancing.
        const uint64_t stop = std::min(std::min(bound1, bound2), end);
        if (in1 && in2) {
            const BYTE *p1 = items1[i1].m_bytes->data() + (at - items1[i1].m_dwAddress);
            const BYTE *p2 = items2[i2].m_bytes->data() + (at - items2[i2].m_dwAddress);
            const uint64_t count = stop - at;
            uint64_t k = 0;
            while (k < count) {
                const bool isEqual = p1[k] == p2[k];
                uint64_t n = k + 1;
                if (isEqual) {
                    // Equal stretches are the common case: skip them in blocks.
                    while (n + 64 <= count && std::memcmp(p1 + n, p2 + n, 64) == 0) {
                        n += 64;
                    }
                }
                // Finishes byte by byte. With 200 bytes and the first difference at offset 130,
                // the blocks carry n from 1 to 129 and this loop takes it to 130.
                while (n < count && (p1[n] == p2[n]) == isEqual) {
                    ++n;
                }
                emit(isEqual ? dtEqual : dtDif, at + k, at + n);
                k = n;
            }
        } else if (in1) {
            emit(dtNotIn2, at, stop);
        } else if (in2) {
            emit(dtNotIn1, at, stop);
        }
        at = stop;
    }
    // The last run is still held back when the walk ends.
    if (isPending) {
        run(pendingKind, static_cast<DWORD>(pendingStart), pendingEnd - pendingStart);
    }
}

// Builds an image from the runs whose kind has its bit set in flags. Bytes come from the first
// image, except where only the second has any; for differing runs that means the first image's
// version.
CodeImage CodeImage::difference(const CodeImage &first, const CodeImage &second, DWORD flags)
{
    CodeImage result;
    // With no items at all, low and high would keep their start values and high - low would wrap.
    if (first.empty() && second.empty()) {
        return result;
    }
    DWORD low = 0xFFFFFFFFu;
    uint64_t high = 0;
    for (const CodeImage *image : {&first, &second}) {
        if (!image->empty()) {
            low = std::min(low, image->m_items.front().m_dwAddress);
            high = std::max(high, image->m_items.back().end());
        }
    }
    forEachRun(first, second, low, high - low, [&](DWORD kind, DWORD runAddress, uint64_t runSize) {
        if ((flags & (1u << kind)) == 0) {
            return;
        }
        const CodeImage &source = kind == dtNotIn1 ? second : first;
        // The run lies within a single item of the source because items never touch, which is what
        // bytesAt() needs to return a pointer.
        result.insert(runAddress, source.bytesAt(runAddress, runSize), runSize);
    });
    return result;
}

}  // namespace duvasim
