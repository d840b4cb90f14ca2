#include "analyzers/canalyzersessionstatus.h"

#include "core/iexception.h"

namespace velm {

std::string CAnalyzerSessionStatus::toString() const
{
    VELM_THROW(FeatureNotImplementedException, "CAnalyzerSessionStatus::toString is not built yet");
}

}  // namespace velm
