/*
 * Starts an asm line as executed, with type and number zero.
 */
#include "analyzers/ccoveragestatistic2asm.h"

namespace velm {

CCoverageStatistic2Asm::CCoverageStatistic2Asm()
    : m_coverageMarker(CCoverageSource::EAreaExecuted), m_lineType(0), m_lineNumber(0)
{
}

} // namespace velm
