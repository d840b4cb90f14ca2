#include "analyzers/cprofilerstatistic.h"

#include <sstream>

namespace velm {

std::string CProfilerStatistic::toString() const
{
    std::ostringstream out;
    out << "CProfilerStatistic:"
        << "\n  handle: " << m_dwHandle
        << "\n  numHits: " << m_dwNumHits
        << "\n  value: " << m_dwValue
        << "\n  maxTime: " << m_llMaxTime
        << "\n  minTime: " << m_llMinTime
        << "\n  totalTime: " << m_llTotalTime;
    return out.str();
}

}  // namespace velm
