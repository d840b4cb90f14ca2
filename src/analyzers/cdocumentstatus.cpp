#include "analyzers/cdocumentstatus.h"

#include "core/iexception.h"

namespace velm {

std::string CDocumentStatus::toString() const
{
    VELM_THROW(FeatureNotImplementedException, "CDocumentStatus::toString is not built yet");
}

}  // namespace velm
