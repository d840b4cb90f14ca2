/*
 * Renders an area as text, one field per line, with handle and address in decimal.
 */
#include "analyzers/careaproperties.h"

#include <sstream>

namespace velm {

std::string CAreaProperties::toString() const
{
    std::ostringstream out;
    out << "CAreaProperties:"
        << "\n  areaName: " << m_strAreaName
        << "\n  handle: " << m_dwHandle
        << "\n  address: " << m_dwAddress;
    return out.str();
}

}  // namespace velm
