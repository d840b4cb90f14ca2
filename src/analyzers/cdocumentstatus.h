// The status bits of a document status query.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velm {

class CDocumentStatus {
public:
    // Keeps bits 8 to 15, which CDocumentController::document() leaves out of its judgement. A
    // code of 0x0601 is stored as 0x0600: empty and dirty, but not serializing.
    explicit CDocumentStatus(DWORD code) : m_statusBits(code & 0xFF00u) {}

    DWORD getStatusBits() const { return m_statusBits; }
    bool isSerializing() const { return (m_statusBits & 0x100u) != 0; }
    bool isEmpty() const { return (m_statusBits & 0x200u) != 0; }
    bool isDirty() const { return (m_statusBits & 0x400u) != 0; }
    bool isCanStart() const { return (m_statusBits & 0x800u) != 0; }

    std::string toString() const;

private:
    DWORD m_statusBits;
};

}  // namespace velm
