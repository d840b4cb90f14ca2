// The status bits and return code of an analyzer status query.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velm {

// Splits one code into flags and a return code: 0x401 gives the flag bits 0x400 and the return
// code 1, so it reads as loading, active and busy.
class CAnalyzerStatus {
public:
    // The masks are complements, so flag bits never disturb the comparisons of the return code.
    explicit CAnalyzerStatus(DWORD code) : m_statusBits(code & 0xFF00u), m_returnCode(code & 0xFFFF00FFu) {}

    DWORD getReturnCode() const { return m_returnCode; }
    DWORD getStatusBits() const { return m_statusBits; }
    bool isActive() const { return m_returnCode == 1; }
    // Any non-zero return code counts as busy, so an active analyzer is busy too.
    bool isBusy() const { return m_returnCode != 0; }
    bool isErrorInBuffer() const { return (m_statusBits & 0x100u) != 0; }
    bool isBufferOverrun() const { return (m_statusBits & 0x200u) != 0; }
    bool isLoading() const { return (m_statusBits & 0x400u) != 0; }
    bool isRecordingError() const { return (m_statusBits & 0x800u) != 0; }
    bool isWaiting() const { return (m_statusBits & 0x1000u) != 0; }
    bool isDocumentEmpty() const { return (m_statusBits & 0x2000u) != 0; }
    bool isOpening() const { return (m_statusBits & 0x4000u) != 0; }
    bool isError() const { return isErrorInBuffer() || isBufferOverrun() || isRecordingError(); }

    std::string toString() const;

private:
    DWORD m_statusBits;
    DWORD m_returnCode;
};

}  // namespace velm
