// One area of the older profiler: its name, the profiler's handle of it and
// its address.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velm {

class CAreaProperties {
public:
    CAreaProperties() : m_dwHandle(0), m_dwAddress(0) {}
    CAreaProperties(const std::string &areaName, DWORD handle, DWORD address)
        : m_strAreaName(areaName), m_dwHandle(handle), m_dwAddress(address)
    {
    }

    const std::string &getName() const { return m_strAreaName; }
    DWORD getHandle() const { return m_dwHandle; }
    DWORD getAddress() const { return m_dwAddress; }

    std::string toString() const;

private:
    std::string m_strAreaName;
    DWORD m_dwHandle;
    DWORD m_dwAddress;
};

}  // namespace velm
