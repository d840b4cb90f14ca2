#include "analyzers/canalyzerstatus.h"

#include "core/iexception.h"

namespace velm {

std::string CAnalyzerStatus::toString() const
{
    VELM_THROW(FeatureNotImplementedException, "CAnalyzerStatus::toString is not built yet");
}

}  // namespace velm
