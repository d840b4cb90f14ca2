/*
 * Renders an analyzer status as multi-line text, flags first and the two raw numbers last.
 */
#include "analyzers/canalyzerstatus.h"

#include <sstream>

namespace velm {

std::string CAnalyzerStatus::toString() const
{
    std::ostringstream out;
    // Waiting, empty and opening have no line here and show only within statusBits, in decimal.
    out << "CAnalyzerStatus:"
        << "\n  isLoading: " << isLoading()
        << "\n  isActive: " << isActive()
        << "\n  isBusy: " << isBusy()
        << "\n  isErrorInBuffer: " << isErrorInBuffer()
        << "\n  isBufferOverrun: " << isBufferOverrun()
        << "\n  isRecordingError: " << isRecordingError()
        << "\n  returnCode: " << m_returnCode
        << "\n  statusBits: " << m_statusBits;
    return out.str();
}

}  // namespace velm
