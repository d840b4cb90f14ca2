/*
 * Formats the profiler's information record as text, one labelled line for each value.
 */
#include "analyzers/cprofilercapabilities.h"

#include <sstream>

namespace velm {

std::string CProfilerCapabilities::toString() const
{
    std::ostringstream out;
    // The width is cast because a stream prints a BYTE as a character. The yes-or-no values appear
    // as 1 or 0, as boolalpha is not set.
    out << "CProfilerCapabilities:"
        << "\n  numExecAreas: " << m_info.m_dwNumExecAreas
        << "\n  numDataAreas: " << m_info.m_dwNumDataAreas
        << "\n  singleDataWidth: " << static_cast<int>(m_info.m_bySingleDataWidth)
        << "\n  isAvailable: " << isAvailable()
        << "\n  canUseStartingPoint: " << canUseStartingPoint()
        << "\n  canProfileExec: " << canProfileExec()
        << "\n  canProfileFuncLines: " << canProfileFuncLines()
        << "\n  canProfileData: " << canProfileData()
        << "\n  isSingleData: " << isSingleData()
        << "\n  isSingleDataAddress: " << isSingleDataAddress()
        << "\n  isSingleDataSize: " << isSingleDataSize();
    return out.str();
}

}  // namespace velm
