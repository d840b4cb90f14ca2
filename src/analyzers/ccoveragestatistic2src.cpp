/*
 * Collects the source lines of a statistic in the order they are added. Empty pointers are refused
 * on entry, so an index that passes the range check gives a usable line.
 */
#include "analyzers/ccoveragestatistic2src.h"

#include "core/iexception.h"

namespace velm {

CCoverageStatistic2Src::CCoverageStatistic2Src(EAreaType areaType)
    : CCoverageStatistic2(areaType), m_lineNumber(0)
{
}

CCoverageSourceSPtr CCoverageStatistic2Src::getSourceLineInfo(int index) const
{
    // A negative index must be caught before the cast to size_t, which would turn it into a huge
    // subscript.
    if (index < 0 || index >= getNumSourceLines())
        throw VELM_EXC(IndexOutOfBoundsException, "invalid vector<T> subscript")
            .addData("index", index)
            .addData("size", getNumSourceLines());
    return m_sourceLines[static_cast<size_t>(index)];
}

void CCoverageStatistic2Src::addSourceLineInfo(const CCoverageSourceSPtr &sourceLine)
{
    if (!sourceLine)
        VELM_THROW(IllegalArgumentException, "Source line to add is missing!");
    m_sourceLines.push_back(sourceLine);
}

} // namespace velm
