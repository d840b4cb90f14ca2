/*
 * Keeps one statistic of lookahead: m_current is already parsed and of the wanted type, or empty
 * at the end. next() hands it out and parses on to the following match, so hasNext() only looks at
 * a pointer. The position of the walk lies in the data object, so anything else that calls
 * parseNextStat() on it takes statistics away from this walk.
 */
#include "analyzers/ccoveragestatiterator.h"

#include "analyzers/ccoveragedata2.h"

namespace velm {

CCoverageStatIterator::CCoverageStatIterator(const CCoverageData2SPtr &data,
                                             CCoverageStatistic2::EAreaType areaType,
                                             const CCoverageStatistic2SPtr &first)
    : m_data(data), m_areaType(areaType), m_current(first)
{
    skipUnwanted();
}

CCoverageStatIterator::CCoverageStatIterator(const CCoverageData2SPtr &data,
                                             CCoverageStatistic2::EAreaType areaType)
    : m_data(data), m_areaType(areaType)
{
}

CCoverageStatIterator::~CCoverageStatIterator() = default;

bool CCoverageStatIterator::isWanted(const CCoverageStatistic2SPtr &stat) const
{
    return m_areaType == CCoverageStatistic2::EAnyArea || stat->getAreaType() == m_areaType;
}

void CCoverageStatIterator::skipUnwanted()
{
    // Tests before it parses, so a first statistic that already matches is kept. Without a data
    // object the walk ends at a mismatch.
    while (m_current && !isWanted(m_current))
        m_current = m_data ? m_data->parseNextStat() : CCoverageStatistic2SPtr();
}

CCoverageStatistic2SPtr CCoverageStatIterator::next()
{
    CCoverageStatistic2SPtr result = m_current;
    if (m_current) {
        m_current = m_data ? m_data->parseNextStat() : CCoverageStatistic2SPtr();
        skipUnwanted();
    }
    return result;
}

} // namespace velm
