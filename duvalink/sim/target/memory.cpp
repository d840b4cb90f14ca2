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
      }
{
    for (Region &each : m_regions) {
        each.m_bytes.assign(each.m_size, 0);
    }
}

void Memory::clear()
{
    for (Region &each : m_regions) {
        std::fill(each.m_bytes.begin(), each.m_bytes.end(), 0);
    }
}

bool Memory::debugRead(uint32_t address, uint32_t count, uint8_t *data, uint8_t *status) const
{
    bool isComplete = true;
    for (uint32_t i = 0; i < count; ++i) {
        const Region *found = find(address + i, 1);
        if (found != nullptr) {
            data[i] = found->m_bytes[address + i - found->m_base];
        } else {
            data[i] = 0;
            isComplete = false;
        }
        if (status != nullptr) {
            status[i] = found != nullptr ? STATUS_OK : STATUS_FAILED;
        }
    }
    return isComplete;
}

bool Memory::debugWrite(uint32_t address, uint32_t count, const uint8_t *data, uint8_t *status)
{
    bool isComplete = true;
    for (uint32_t i = 0; i < count; ++i) {
        Region *found = find(address + i, 1);
        if (found != nullptr) {
            found->m_bytes[address + i - found->m_base] = data[i];
        } else {
            isComplete = false;
        }
        if (status != nullptr) {
            status[i] = found != nullptr ? STATUS_OK : STATUS_FAILED;
        }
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
