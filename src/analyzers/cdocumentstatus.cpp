#include "analyzers/cdocumentstatus.h"

#include <sstream>

namespace velm {

// isCanStart is left out of the text.
std::string CDocumentStatus::toString() const
{
    std::ostringstream out;
    out << "CDocumentStatus:"
        << "\n  isSerializing: " << isSerializing()
        << "\n  isEmpty: " << isEmpty()
        << "\n  isDirty: " << isDirty()
        << "\n  statusBits: " << m_statusBits;
    return out.str();
}

}  // namespace velm
