/*
 * Keeps the bytes of the simulated address space and serves reads and writes that fall outside the
 * header's inline load and store. Fixed regions hold their bytes in full, while the paged spaces
 * live in a map of pages filled on demand, with the fixed registers standing in as the first
 * peripheral page. Program accesses must fit whole into one place and either succeed or change
 * nothing. Debugger accesses are instead cut into runs at each border, and every run reports its
 * own success. The paged helpers expect a range that the caller has already found with isPaged or
 * placeAt.
 */
#include "memory.h"

#include <algorithm>
#include <cstdio>

namespace duvasim {
namespace target {

// The entries stand in the order of ERegion, since the enumerators index this array directly. The
// byte vectors start empty and get their size in the body.
Memory::Memory()
    : m_regions{
          {"code", CODE_BASE, CODE_SIZE, RIGHT_READ | RIGHT_EXECUTE, {}},
          {"data", DATA_BASE, DATA_SIZE, RIGHT_READ | RIGHT_WRITE, {}},
          {"stack", STACK_BASE, STACK_SIZE, RIGHT_READ | RIGHT_WRITE, {}},
          {"peripheral", PERIPHERAL_BASE, PERIPHERAL_SIZE, RIGHT_READ | RIGHT_WRITE, {}},
          {"flash", FLASH_BASE, FLASH_SIZE, RIGHT_READ, {}},
      }
{
    for (Region &each : m_regions) {
        each.m_bytes.assign(each.m_size, 0);
    }
    std::fill(m_regions[REGION_FLASH].m_bytes.begin(), m_regions[REGION_FLASH].m_bytes.end(), FLASH_ERASED);
}

// Sector protection flags and the UART sink stay as they are, just like the flash contents.
// Dropping the pages also gives the whole MAX_PAGES budget back.
void Memory::clear()
{
    for (Region &each : m_regions) {
        if (&each != &m_regions[REGION_FLASH]) {
            std::fill(each.m_bytes.begin(), each.m_bytes.end(), 0);
        }
    }
    m_pages.clear();
}

void Memory::clearDevices()
{
    Region &registers = m_regions[REGION_PERIPHERAL];
    std::fill(registers.m_bytes.begin(), registers.m_bytes.end(), 0);
    m_pages.clear();
}

// The regions are searched once per run of bytes, not per byte, so that
// large reads stay near a memory copy.
namespace {

// Finds the region at the address and sets available to the bytes left in it. With none there,
// available is the distance to the nearest region above, or 0xFFFFFFFF when none lies above:
// 0x20100000, just past data, gives 0x00E00000 up to the stack.
template <class RegionT>
RegionT *regionAt(RegionT *regions, size_t count, uint32_t address, uint32_t &available)
{
    RegionT *found = nullptr;
    uint32_t gap = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        RegionT &each = regions[i];
        // One unsigned comparison tests both ends: an address below the base wraps to a huge
        // difference. For 0x0000FFFF against code at 0x00010000 it is 0xFFFFFFFF, far above the
        // size.
        if (address - each.m_base < each.m_size) {
            available = each.m_size - (address - each.m_base);
            return &each;
        }
        if (each.m_base > address && each.m_base - address < gap) {
            gap = each.m_base - address;
        }
    }
    available = gap;
    return found;
}

// The paged space that holds the address: true, with the bytes left in it.
bool pagedSpaceAt(uint32_t address, uint32_t &available)
{
    if (address - Memory::PERIPHERAL_SPACE_BASE < Memory::PERIPHERAL_SPACE_END - Memory::PERIPHERAL_SPACE_BASE) {
        available = Memory::PERIPHERAL_SPACE_END - address;
        return true;
    }
    if (address - Memory::SYSTEM_BASE < Memory::SYSTEM_SIZE) {
        available = Memory::SYSTEM_BASE + Memory::SYSTEM_SIZE - address;
        return true;
    }
    return false;
}

// What the debugger meets at an address: a region, a paged space (isPaged)
// or nothing, and how many bytes of it follow (0 up to the end of the
// address space).
template <class RegionT>
RegionT *placeAt(RegionT *regions, uint32_t address, uint32_t &available, bool &isPaged)
{
    RegionT *found = regionAt(regions, Memory::REGION_COUNT, address, available);
    isPaged = false;
    if (found != nullptr) {
        return found;
    }
    uint32_t left = 0;
    if (pagedSpaceAt(address, left)) {
        isPaged = true;
        available = left;
        return nullptr;
    }
    // regionAt knows regions alone, so the gap must also stop where a paged space begins. From
    // 0x60000000 it shrinks from 0xFFFFFFFF to 0x80000000, the distance to the system space;
    // otherwise a run would pass over that space as unmapped.
    for (uint32_t start : {Memory::PERIPHERAL_SPACE_BASE, Memory::SYSTEM_BASE}) {
        if (start > address && start - address < available) {
            available = start - address;
        }
    }
    return nullptr;
}

static_assert(Memory::MAX_PAGES * Memory::PAGE_SIZE == 4u << 20, "the fault's text names 4 MiB");
// The fixed registers are the first page of the peripheral space.
static_assert(Memory::PERIPHERAL_SIZE == Memory::PAGE_SIZE && Memory::PERIPHERAL_BASE % Memory::PAGE_SIZE == 0,
              "the fixed registers fill one page");

uint32_t pageOf(uint32_t address)
{
    // The mask works because PAGE_SIZE is a power of two: 0x40001234 gives 0x40001000.
    return address & ~(Memory::PAGE_SIZE - 1);
}

}  // namespace

const uint8_t *Memory::pageAt(uint32_t address) const
{
    const uint32_t first = pageOf(address);
    // The fixed registers are stored in their region and must never get a map page too, or the
    // same address would have two contents.
    if (first == PERIPHERAL_BASE) {
        return m_regions[REGION_PERIPHERAL].m_bytes.data();
    }
    const auto found = m_pages.find(first);
    return found != m_pages.end() ? found->second.data() : nullptr;
}

uint8_t *Memory::writablePageAt(uint32_t address)
{
    const uint32_t first = pageOf(address);
    if (first == PERIPHERAL_BASE) {
        return m_regions[REGION_PERIPHERAL].m_bytes.data();
    }
    auto found = m_pages.find(first);
    if (found != m_pages.end()) {
        return found->second.data();
    }
    // The bound is tested only when a page has to be made, so pages that exist stay writable when
    // the map is full.
    if (m_pages.size() >= MAX_PAGES) {
        return nullptr;
    }
    return m_pages.emplace(first, std::vector<uint8_t>(PAGE_SIZE, 0)).first->second.data();
}

uint32_t Memory::missingPages(uint32_t address, uint32_t size) const
{
    uint32_t missing = 0;
    if (size == 0) {
        return 0;
    }
    // Taking the last byte, not the end, keeps a range that stops on a page border from counting
    // the next page. Four bytes at 0x40000FFE touch pages 0x40000000 and 0x40001000, and only the
    // second can be missing.
    const uint32_t last = pageOf(address + (size - 1));
    for (uint32_t first = pageOf(address);; first += PAGE_SIZE) {
        missing += first != PERIPHERAL_BASE && m_pages.count(first) == 0 ? 1 : 0;
        if (first == last) {
            break;
        }
    }
    return missing;
}

void Memory::readPaged(uint32_t address, uint32_t count, uint8_t *data) const
{
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = address + done;
        // A run ends at the page border or at the end of the request, whichever comes first, as
        // neighbouring pages are not adjacent in host memory.
        const uint32_t run = std::min(count - done, PAGE_SIZE - (at - pageOf(at)));
        const uint8_t *page = pageAt(at);
        if (page != nullptr) {
            std::memcpy(data + done, page + (at - pageOf(at)), run);
        } else {
            std::memset(data + done, 0, run);
        }
        done += run;
    }
}

// Works in two passes over the same runs: the first counts the pages to be made, the second
// copies. Refusing between them is what keeps a failed write from leaving part of its bytes
// behind.
bool Memory::writePaged(uint32_t address, uint32_t count, const uint8_t *data)
{
    // Zeros need no page where none is: it reads zero already.
    uint32_t needed = 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t at = address + done;
        const uint32_t run = std::min(count - done, PAGE_SIZE - (at - pageOf(at)));
        if (pageAt(at) == nullptr && std::any_of(data + done, data + done + run, [](uint8_t b) { return b != 0; })) {
            ++needed;
        }
        done += run;
    }
    if (m_pages.size() + needed > MAX_PAGES) {
        return false;
    }
    for (uint32_t done = 0; done < count;) {
        const uint32_t at = address + done;
        const uint32_t run = std::min(count - done, PAGE_SIZE - (at - pageOf(at)));
        const bool isZero = std::all_of(data + done, data + done + run, [](uint8_t b) { return b == 0; });
        // An existing page takes zeros too, since they may overwrite older values. The count above
        // guarantees room for each page made here.
        uint8_t *page = pageAt(at) != nullptr || !isZero ? writablePageAt(at) : nullptr;
        if (page != nullptr) {
            std::memcpy(page + (at - pageOf(at)), data + done, run);
        }
        done += run;
    }
    return true;
}

EAccessFault Memory::loadPaged(uint32_t address, unsigned size, uint32_t &value) const
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    readPaged(address, size, bytes);
    // The top byte is widened to unsigned before its shift, because shifting it as an int could
    // reach the sign bit.
    value = static_cast<uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) | static_cast<uint32_t>(bytes[3]) << 24;
    return ACCESS_OK;
}

EAccessFault Memory::storePaged(uint32_t address, unsigned size, uint32_t value)
{
    // Split little-endian, then written as bytes so that a store may cross pages: 0x11223344 at
    // 0x40000FFE puts 44 33 into the fixed registers and 22 11 at 0x40001000.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return writePaged(address, size, bytes) ? ACCESS_OK : ACCESS_PAGES_FULL;
}

// Changes nothing, so a caller can check a target before it commits. Missing pages are counted
// whatever the values to be stored.
EAccessFault Memory::probeStore(uint32_t address, uint32_t size) const
{
    const Region *found = find(address, size);
    if (found == nullptr && isPaged(address, size)) {
        return m_pages.size() + missingPages(address, size) <= MAX_PAGES ? ACCESS_OK : ACCESS_PAGES_FULL;
    }
    if (found == nullptr || (found->m_byRights & RIGHT_WRITE) == 0) {
        return fault(found, address);
    }
    return ACCESS_OK;
}

EAccessFault Memory::copy(uint32_t to, uint32_t from, uint32_t size, uint32_t &faultAddress, bool &isWrite)
{
    const Region *source = find(from, size);
    // The source passes as a readable region or as a paged range. It is checked before the target,
    // so its fault is the one reported when both sides are bad.
    if (!(source != nullptr && (source->m_byRights & RIGHT_READ) != 0) && !(source == nullptr && isPaged(from, size))) {
        faultAddress = from;
        isWrite = false;
        return fault(source, from);
    }
    const EAccessFault room = probeStore(to, size);
    if (room != ACCESS_OK) {
        faultAddress = to;
        isWrite = true;
        return room;
    }
    // The bytes go through a buffer, so overlapping ranges copy correctly and either side may be a
    // region or paged.
    std::vector<uint8_t> bytes(size);
    if (source != nullptr) {
        std::memcpy(bytes.data(), &source->m_bytes[from - source->m_base], size);
    } else {
        readPaged(from, size, bytes.data());
    }
    Region *target = find(to, size);
    if (target != nullptr) {
        std::memcpy(&target->m_bytes[to - target->m_base], bytes.data(), size);
    } else {
        // The result needs no check: probeStore has already found room for every missing page, and
        // nothing has been written since.
        writePaged(to, size, bytes.data());
    }
    return ACCESS_OK;
}

// Goes on past bytes it cannot reach, so one call returns all that is readable; the others come
// back as zero. Region rights are not consulted, and status may be null.
bool Memory::debugRead(uint32_t address, uint32_t count, uint8_t *data, uint8_t *status) const
{
    bool isComplete = true;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = address + done;
        uint32_t available = 0;
        bool isPagedHere = false;
        const Region *found = placeAt(m_regions, at, available, isPagedHere);
        uint32_t run = std::min(count - done, available == 0 ? 1 : available);
        // A sum of exactly 0 ends at the top of the address space and is fine. Beyond that the run
        // is cut: 0x20 bytes at 0xFFFFFFF0 become 0x10, and the next run starts at address 0.
        if (at + run < at && at + run != 0) {
            run = 0u - at;  // up to the end of the address space
        }
        if (isPagedHere) {
            readPaged(at, run, data + done);
            if (status != nullptr) {
                std::memset(status + done, STATUS_OK, run);
            }
            done += run;
            continue;
        }
        if (found == &m_regions[REGION_FLASH]) {
            // Protection changes from sector to sector, so each flash byte is judged alone.
            for (uint32_t i = 0; i < run; ++i) {
                const bool isDenied = isProtected(at + i);
                data[done + i] = isDenied ? 0 : found->m_bytes[at + i - found->m_base];
                if (status != nullptr) {
                    status[done + i] = isDenied ? STATUS_FAILED : STATUS_OK;
                }
                isComplete = isComplete && !isDenied;
            }
            done += run;
            continue;
        }
        if (found != nullptr) {
            std::memcpy(data + done, &found->m_bytes[at - found->m_base], run);
        } else {
            std::memset(data + done, 0, run);
            isComplete = false;
        }
        if (status != nullptr) {
            std::memset(status + done, found != nullptr ? STATUS_OK : STATUS_FAILED, run);
        }
        done += run;
    }
    return isComplete;
}

// Writes what it can and marks the rest failed, without undoing earlier runs. Rights are ignored,
// which lets the debugger change code, and bytes written to UART_DATA do not reach the sink.
bool Memory::debugWrite(uint32_t address, uint32_t count, const uint8_t *data, uint8_t *status)
{
    bool isComplete = true;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = address + done;
        uint32_t available = 0;
        bool isPagedHere = false;
        Region *found = placeAt(m_regions, at, available, isPagedHere);
        uint32_t run = std::min(count - done, available == 0 ? 1 : available);
        if (at + run < at && at + run != 0) {
            run = 0u - at;
        }
        if (isPagedHere) {
            // Page by page, so that the bound fails only the bytes past it.
            run = std::min(run, PAGE_SIZE - (at - pageOf(at)));
            const bool isWritten = writePaged(at, run, data + done);
            isComplete = isComplete && isWritten;
            if (status != nullptr) {
                std::memset(status + done, isWritten ? STATUS_OK : STATUS_FAILED, run);
            }
            done += run;
            continue;
        }
        // Only programming changes flash.
        if (found == &m_regions[REGION_FLASH]) {
            // Treating flash as unmapped from here on makes the run fail while its length still
            // covers the flash bytes.
            found = nullptr;
        }
        if (found != nullptr) {
            std::memcpy(&found->m_bytes[at - found->m_base], data + done, run);
        } else {
            isComplete = false;
        }
        if (status != nullptr) {
            std::memset(status + done, found != nullptr ? STATUS_OK : STATUS_FAILED, run);
        }
        done += run;
    }
    return isComplete;
}

// Rights are not checked, so the code region can be filled although the program may not write it.
// Paged addresses are refused, as find looks at regions only; an empty load succeeds at any
// address.
bool Memory::loadBytes(uint32_t address, const uint8_t *data, uint32_t count)
{
    if (count == 0) {
        return true;
    }
    Region *found = find(address, count);
    if (found == nullptr) {
        return false;
    }
    std::memcpy(&found->m_bytes[address - found->m_base], data, count);
    return true;
}

// isWrite only matters for unmapped and rights faults; the other texts are the same for reads and
// writes.
std::string Memory::describe(EAccessFault fault, bool isWrite, uint32_t address)
{
    const char *what = "access";
    switch (fault) {
    case ACCESS_UNMAPPED:
        what = isWrite ? "write to unmapped memory" : "read of unmapped memory";
        break;
    case ACCESS_RIGHTS:
        what = isWrite ? "write to read-only memory" : "read of protected memory";
        break;
    case ACCESS_STACK_OVERFLOW:
        what = "stack overflow";
        break;
    case ACCESS_PAGES_FULL:
        what = "write past the 4 MiB of peripheral and system memory that the simulator keeps";
        break;
    case ACCESS_OK:
        break;
    }
    char text[128];
    std::snprintf(text, sizeof(text), "%s at 0x%08X", what, address);
    return text;
}

}  // namespace target
}  // namespace duvasim
