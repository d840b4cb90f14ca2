// Walks the coverage statistics of one area type in a tree held in memory,
// depth first in document order, every node before its children.
#pragma once

#include <cstdint>
#include <vector>

#include "analyzers/ccoveragestatiterator.h"

namespace velm {

class CCoverageStatMemIterator : public CCoverageStatIterator {
public:
    // The walk includes root itself; an empty root gives nothing.
    CCoverageStatMemIterator(const CCoverageData2SPtr &data, CCoverageStatistic2::EAreaType areaType,
                             const CCoverageStatistic2SPtr &root);

    CCoverageStatistic2SPtr next() override;

private:
    void advance();
    void advanceToWanted();

    std::vector<CCoverageStatistic2SPtr> m_nodes;
    std::vector<int32_t> m_childIndices;
};

} // namespace velm
