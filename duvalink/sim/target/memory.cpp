#include "memory.h"

#include <algorithm>
#include <cstdio>

namespace duvasim {
namespace target {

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

void Memory::clear()
{
    for (Region &each : m_regions) {
        if (&each != &m_regions[REGION_FLASH]) {
            std::fill(each.m_bytes.begin(), each.m_bytes.end(), 0);
        }
    }
}

// The regions are searched once per run of bytes, not per byte, so that
// large reads stay near a memory copy.
namespace {

template <class RegionT>
RegionT *regionAt(RegionT *regions, size_t count, uint32_t address, uint32_t &available)
{
    RegionT *found = nullptr;
    uint32_t gap = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        RegionT &each = regions[i];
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

}  // namespace

bool Memory::debugRead(uint32_t address, uint32_t count, uint8_t *data, uint8_t *status) const
{
    bool isComplete = true;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = address + done;
        uint32_t available = 0;
        const Region *found = regionAt(m_regions, REGION_COUNT, at, available);
        uint32_t run = std::min(count - done, available == 0 ? 1 : available);
        if (at + run < at && at + run != 0) {
            run = 0u - at;  // up to the end of the address space
        }
        if (found == &m_regions[REGION_FLASH]) {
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

bool Memory::debugWrite(uint32_t address, uint32_t count, const uint8_t *data, uint8_t *status)
{
    bool isComplete = true;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = address + done;
        uint32_t available = 0;
        Region *found = regionAt(m_regions, REGION_COUNT, at, available);
        uint32_t run = std::min(count - done, available == 0 ? 1 : available);
        if (at + run < at && at + run != 0) {
            run = 0u - at;
        }
        // Only programming changes flash.
        if (found == &m_regions[REGION_FLASH]) {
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
    case ACCESS_OK:
        break;
    }
    char text[96];
    std::snprintf(text, sizeof(text), "%s at 0x%08X", what, address);
    return text;
}

}  // namespace target
}  // namespace duvasim
