/*
 * Renders a session status as multi-line text, one flag per line and the raw bits last.
 */
#include "analyzers/canalyzersessionstatus.h"

#include <sstream>

namespace velm {

std::string CAnalyzerSessionStatus::toString() const
{
    std::ostringstream out;
    // Flags print as 0 or 1 and the bits in decimal, so 0x8600 ends the text as 34304.
    out << "CAnalyzerSessionStatus:"
        << "\n  isRecorderIdle: " << isRecorderIdle()
        << "\n  isRecorderWaiting: " << isRecorderWaiting()
        << "\n  isRecorderSampling: " << isRecorderSampling()
        << "\n  isUploading: " << isUploading()
        << "\n  isAnalyzing: " << isAnalyzing()
        << "\n  isErrorInTraceStream: " << isErrorInTraceStream()
        << "\n  isBufferOverrun: " << isBufferOverrun()
        << "\n  statusBits: " << m_statusBits;
    return out.str();
}

}  // namespace velm
