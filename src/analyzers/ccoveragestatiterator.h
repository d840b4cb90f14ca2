// Walks the coverage statistics of one area type straight from the parser of
// a streaming data object, one statistic per step.
#pragma once

#include <memory>

#include "analyzers/ccoveragestatistic2.h"

namespace velm {

class CCoverageData2;
typedef std::shared_ptr<CCoverageData2> CCoverageData2SPtr;
class CCoverageStatIterator;
typedef std::shared_ptr<CCoverageStatIterator> CCoverageStatIteratorSPtr;

class CCoverageStatIterator {
public:
    // Starts at first, or at the next statistic of areaType after it;
    // EAnyArea takes every statistic.
    CCoverageStatIterator(const CCoverageData2SPtr &data, CCoverageStatistic2::EAreaType areaType,
                          const CCoverageStatistic2SPtr &first);
    virtual ~CCoverageStatIterator();

    bool hasNext() const { return static_cast<bool>(m_current); }
    // The current statistic, then advances; empty at the end.
    virtual CCoverageStatistic2SPtr next();

protected:
    // For iterators that find their statistics elsewhere.
    CCoverageStatIterator(const CCoverageData2SPtr &data, CCoverageStatistic2::EAreaType areaType);
    bool isWanted(const CCoverageStatistic2SPtr &stat) const;

    CCoverageData2SPtr m_data;
    CCoverageStatistic2::EAreaType m_areaType;
    CCoverageStatistic2SPtr m_current;

private:
    void skipUnwanted();
};

} // namespace velm
