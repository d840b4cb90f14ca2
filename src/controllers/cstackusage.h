// The measured stack: base, size and the part used. Laid out as the
// library's 12-byte stack-usage record, which the IDE fills in place.
#pragma once

#include "duvalink.h"

namespace velm {

class CStackUsage {
public:
    CStackUsage() = default;
    explicit CStackUsage(const SStackUsage &usage) : m_usage(usage) {}

    DWORD getBase() const { return m_usage.m_dwBase; }
    DWORD getSize() const { return m_usage.m_dwSize; }
    DWORD getUsed() const { return m_usage.m_dwUsed; }

    SStackUsage *record() { return &m_usage; }

private:
    SStackUsage m_usage{0, 0, 0};
};

}  // namespace velm
