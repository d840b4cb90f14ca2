// The status bits of an analyzer session status query.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velm {

// Keeps only bits 8 to 15 of the code: 0x8601 is stored as 0x8600, which reads as sampling,
// uploading and an error in the trace stream.
class CAnalyzerSessionStatus {
public:
    explicit CAnalyzerSessionStatus(DWORD code) : m_statusBits(code & 0xFF00u) {}

    DWORD getStatusBits() const { return m_statusBits; }
    // Idle means neither waiting nor sampling; with bits 0x400 the recorder is idle although
    // isUploading() is true.
    bool isRecorderIdle() const { return (m_statusBits & 0x300u) == 0; }
    bool isRecorderWaiting() const { return (m_statusBits & 0x100u) != 0; }
    bool isRecorderSampling() const { return (m_statusBits & 0x200u) != 0; }
    bool isUploading() const { return (m_statusBits & 0x400u) != 0; }
    bool isAnalyzing() const { return (m_statusBits & 0x800u) != 0; }
    bool isBufferOverrun() const { return (m_statusBits & 0x4000u) != 0; }
    bool isErrorInTraceStream() const { return (m_statusBits & 0x8000u) != 0; }
    bool isError() const { return isErrorInTraceStream() || isBufferOverrun(); }

    std::string toString() const;

private:
    DWORD m_statusBits;
};

}  // namespace velm
