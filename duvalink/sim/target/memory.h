// The simulated target's memory: one flat 32-bit little-endian address space
// holding the code, data, stack, peripheral-register and flash regions, each
// with its size and access rights, and the peripheral and system spaces
// where firmware finds its devices on a real memory map: plain memory that
// reads zero until written, kept in pages made on the first write. The
// debugger sees it through memory areas 0 ("Virtual") and 4 ("Physical") of
// the ARM family's table; both show the same bytes. Everything else is
// unmapped and faults.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace duvasim {
namespace target {

enum ERights : uint8_t { RIGHT_READ = 1, RIGHT_WRITE = 2, RIGHT_EXECUTE = 4 };

// Why an access of the program failed.
enum EAccessFault : uint8_t {
    ACCESS_OK = 0,
    ACCESS_UNMAPPED,     // no region there
    ACCESS_RIGHTS,       // the region forbids it (a write to code, ...)
    ACCESS_STACK_OVERFLOW,  // below the stack, where a growing stack lands
    ACCESS_PAGES_FULL       // a write that needs a page past the paged spaces' bound
};

struct Region {
    const char *m_pszName;
    uint32_t m_base;
    uint32_t m_size;
    uint8_t m_byRights;
    std::vector<uint8_t> m_bytes;

    bool contains(uint32_t address, uint32_t length) const
    {
        return address - m_base < m_size && length <= m_size - (address - m_base);
    }
};

class Memory {
public:
    // Memory areas of the ARM family's table that show this space.
    static constexpr uint8_t AREA_VIRTUAL = 0;
    static constexpr uint8_t AREA_PHYSICAL = 4;

    static constexpr uint32_t CODE_BASE = 0x00010000;
    static constexpr uint32_t CODE_SIZE = 0x00100000;
    static constexpr uint32_t DATA_BASE = 0x20000000;
    static constexpr uint32_t DATA_SIZE = 0x00100000;
    static constexpr uint32_t STACK_BASE = 0x20F00000;
    static constexpr uint32_t STACK_SIZE = 0x00010000;
    static constexpr uint32_t STACK_TOP = STACK_BASE + STACK_SIZE;
    static constexpr uint32_t PERIPHERAL_BASE = 0x40000000;
    static constexpr uint32_t PERIPHERAL_SIZE = 0x00001000;
    // The serial port's transmit register: what the program writes there goes
    // to the UART sink, when one listens.
    static constexpr uint32_t UART_DATA = PERIPHERAL_BASE + 0x200;
    // Non-volatile memory in sectors: only device programming changes it, and
    // a download or a reset leaves it as it was.
    static constexpr uint32_t FLASH_BASE = 0x08000000;
    static constexpr uint32_t FLASH_SIZE = 0x00040000;
    static constexpr uint32_t FLASH_SECTOR_SIZE = 0x00001000;
    static constexpr uint32_t FLASH_SECTORS = FLASH_SIZE / FLASH_SECTOR_SIZE;
    static constexpr uint8_t FLASH_ERASED = 0xFF;
    // Accesses this far below the stack count as a stack overflow.
    static constexpr uint32_t STACK_GUARD = 0x00100000;
    // The paged spaces: the peripheral space past the fixed registers up to
    // 0x5FFFFFFF, and the system space of the core's own devices (its
    // timer at 0xE000E010, ...).
    static constexpr uint32_t PERIPHERAL_SPACE_BASE = PERIPHERAL_BASE + PERIPHERAL_SIZE;
    static constexpr uint32_t PERIPHERAL_SPACE_END = 0x60000000;
    static constexpr uint32_t SYSTEM_BASE = 0xE0000000;
    static constexpr uint32_t SYSTEM_SIZE = 0x00100000;
    static constexpr uint32_t PAGE_SIZE = 0x1000;
    // What the written pages may take together (4 MiB): a program that
    // writes more of these spaces faults instead of filling the host.
    static constexpr uint32_t MAX_PAGES = 1024;

    enum ERegion { REGION_CODE = 0, REGION_DATA, REGION_STACK, REGION_PERIPHERAL, REGION_FLASH, REGION_COUNT };

    // Per-unit status that the debugger's reads and writes report.
    static constexpr uint8_t STATUS_OK = 0;
    static constexpr uint8_t STATUS_FAILED = 1;

    Memory();

    // All bytes to zero (the paged spaces' pages dropped), except the flash,
    // which keeps its contents.
    void clear();
    // The fixed registers and the paged spaces to their reset value, zero,
    // as they read before any write; their pages are dropped.
    void clearDevices();

    // A protected sector keeps the debugger out: its bytes fail the
    // debugger's reads. The running program still reads them.
    bool isSectorProtected(uint32_t sector) const { return sector < FLASH_SECTORS && m_protected[sector]; }
    void protectSector(uint32_t sector, bool isProtected)
    {
        if (sector < FLASH_SECTORS) {
            m_protected[sector] = isProtected;
        }
    }
    bool isFlash(uint32_t address) const { return address - FLASH_BASE < FLASH_SIZE; }
    bool isProtected(uint32_t address) const
    {
        return isFlash(address) && m_protected[(address - FLASH_BASE) / FLASH_SECTOR_SIZE];
    }

    const Region &region(ERegion which) const { return m_regions[which]; }
    Region &region(ERegion which) { return m_regions[which]; }

    // True for the areas that show this space.
    static bool isArea(uint8_t area) { return area == AREA_VIRTUAL || area == AREA_PHYSICAL; }

    // Accesses of the running program: little-endian, of 1, 2 or 4 bytes at
    // any alignment, within one region that grants the right. The value is
    // left alone on a fault.
    EAccessFault load(uint32_t address, unsigned size, uint32_t &value) const
    {
        const Region *found = find(address, size);
        if (found == nullptr && isPaged(address, size)) {
            return loadPaged(address, size, value);
        }
        if (found == nullptr || (found->m_byRights & RIGHT_READ) == 0) {
            return fault(found, address);
        }
        const uint8_t *p = &found->m_bytes[address - found->m_base];
        switch (size) {
        case 1:
            value = p[0];
            break;
        case 2:
            value = static_cast<uint32_t>(p[0] | (p[1] << 8));
            break;
        default:
            value = static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | static_cast<uint32_t>(p[3]) << 24;
            break;
        }
        return ACCESS_OK;
    }

    EAccessFault store(uint32_t address, unsigned size, uint32_t value)
    {
        Region *found = find(address, size);
        if (found == nullptr && isPaged(address, size)) {
            return storePaged(address, size, value);
        }
        if (found == nullptr || (found->m_byRights & RIGHT_WRITE) == 0) {
            return fault(found, address);
        }
        uint8_t *p = &found->m_bytes[address - found->m_base];
        if (address == UART_DATA && m_uartSink != nullptr) {
            m_uartSink->push_back(static_cast<char>(value));
        }
        switch (size) {
        case 1:
            p[0] = static_cast<uint8_t>(value);
            break;
        case 2:
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            break;
        default:
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            p[3] = static_cast<uint8_t>(value >> 24);
            break;
        }
        return ACCESS_OK;
    }

    // The debugger's access: byte by byte, every mapped byte in any region
    // (code included; flash only for reading, protected flash not at all);
    // status gets one entry per byte. True when all bytes were reached.
    bool debugRead(uint32_t address, uint32_t count, uint8_t *data, uint8_t *status) const;
    bool debugWrite(uint32_t address, uint32_t count, const uint8_t *data, uint8_t *status);

    // Bytes for loading a program: false when the range is not inside one region.
    bool loadBytes(uint32_t address, const uint8_t *data, uint32_t count);

    // True when [address, address + length) lies inside one paged space,
    // the peripheral space counted from the fixed registers on: their region
    // is the page at its start, so that an access across 0x40001000 is one
    // access, as across two pages. An access inside the region alone is the
    // region's (find).
    static bool isPaged(uint32_t address, uint32_t length)
    {
        return (address - PERIPHERAL_BASE < PERIPHERAL_SPACE_END - PERIPHERAL_BASE &&
                length <= PERIPHERAL_SPACE_END - address) ||
               (address - SYSTEM_BASE < SYSTEM_SIZE && length <= SYSTEM_BASE + SYSTEM_SIZE - address);
    }
    // Whether the program could store size bytes there now: a region that
    // grants the write, or a paged space with room for the pages it needs.
    EAccessFault probeStore(uint32_t address, uint32_t size) const;
    // The program's block copy (of a struct) where a side lies in a paged
    // space: both sides checked before a byte is written; on a fault, the
    // address and whether it was the write.
    EAccessFault copy(uint32_t to, uint32_t from, uint32_t size, uint32_t &faultAddress, bool &isWrite);
    // The pages the paged spaces hold now.
    size_t pageCount() const { return m_pages.size(); }

    const Region *find(uint32_t address, uint32_t length) const
    {
        for (const Region &candidate : m_regions) {
            if (candidate.contains(address, length)) {
                return &candidate;
            }
        }
        return nullptr;
    }
    Region *find(uint32_t address, uint32_t length)
    {
        return const_cast<Region *>(static_cast<const Memory *>(this)->find(address, length));
    }

    // Why an access at the address failed, the region found there (or null).
    static EAccessFault fault(const Region *found, uint32_t address)
    {
        if (found == nullptr) {
            return address < STACK_BASE && STACK_BASE - address <= STACK_GUARD ? ACCESS_STACK_OVERFLOW
                                                                              : ACCESS_UNMAPPED;
        }
        return ACCESS_RIGHTS;
    }

    // Where the bytes the program writes to UART_DATA go (null: nowhere).
    void setUartSink(std::shared_ptr<std::string> sink) { m_uartSink = std::move(sink); }

    // The text of a fault, e.g. "write to code at 0x00010000".
    static std::string describe(EAccessFault fault, bool isWrite, uint32_t address);

private:
    EAccessFault loadPaged(uint32_t address, unsigned size, uint32_t &value) const;
    EAccessFault storePaged(uint32_t address, unsigned size, uint32_t value);
    // The page that holds the address (the fixed registers' region for
    // theirs); null when none was written there yet (it reads zero).
    const uint8_t *pageAt(uint32_t address) const;
    // The page, made when missing; null when the bound allows no more.
    uint8_t *writablePageAt(uint32_t address);
    // Pages that [address, address + size) needs and that do not exist yet.
    uint32_t missingPages(uint32_t address, uint32_t size) const;
    void readPaged(uint32_t address, uint32_t count, uint8_t *data) const;
    // False, writing nothing, when the pages it needs pass the bound.
    bool writePaged(uint32_t address, uint32_t count, const uint8_t *data);

    Region m_regions[REGION_COUNT];
    // The paged spaces' pages by their first address.
    std::unordered_map<uint32_t, std::vector<uint8_t>> m_pages;
    std::vector<bool> m_protected = std::vector<bool>(FLASH_SECTORS, false);
    std::shared_ptr<std::string> m_uartSink;
};

}  // namespace target
}  // namespace duvasim
