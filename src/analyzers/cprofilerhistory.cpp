#include "analyzers/cprofilerhistory.h"

#include <sstream>

namespace velm {

std::string CProfilerHistory::toString() const
{
    std::ostringstream out;
    out << "CProfilerHistory:"
        << "\n  handle: " << getHandle()
        << "\n  hitTime: " << getHitTime()
        << "\n  value: " << getValue()
        << "\n  isActive: " << isActive()
        << "\n  isInactive: " << isInactive();
    return out.str();
}

}  // namespace velm
