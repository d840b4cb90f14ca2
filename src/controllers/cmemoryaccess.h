// The target's memory-access capabilities: read and write, each also in
// real time.
#pragma once

#include "platform/wintypes.h"

namespace velm {

class CMemoryAccess {
public:
    explicit CMemoryAccess(BYTE access) : m_byAccess(access) {}

    bool canRead() const { return (m_byAccess & 1) != 0; }
    bool canWrite() const { return (m_byAccess & 2) != 0; }
    bool canReadInRealtime() const { return (m_byAccess & 4) != 0; }
    bool canWriteInRealtime() const { return (m_byAccess & 8) != 0; }

private:
    BYTE m_byAccess;
};

}  // namespace velm
