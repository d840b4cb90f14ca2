/*
 * Walks the tree with an explicit stack instead of recursion. m_nodes holds the path from the root
 * to the current node, and m_childIndices, which must stay the same length, the next child to
 * visit for each.
 */
#include "analyzers/ccoveragestatmemiterator.h"

namespace velm {

CCoverageStatMemIterator::CCoverageStatMemIterator(const CCoverageData2SPtr &data,
                                                   CCoverageStatistic2::EAreaType areaType,
                                                   const CCoverageStatistic2SPtr &root)
    : CCoverageStatIterator(data, areaType)
{
    if (!root)
        return;
    m_nodes.push_back(root);
    m_childIndices.push_back(0);
    m_current = root;
    if (!isWanted(m_current))
        advanceToWanted();
}

void CCoverageStatMemIterator::advance()
{
    while (!m_nodes.empty()) {
        const CCoverageStatistic2SPtr &top = m_nodes.back();
        // Counted up before the descent, so coming back to this node takes the next child. A root
        // with leaves A and B gives root, A, B, then the end.
        const int32_t index = m_childIndices.back()++;
        if (index < top->getNumChildren()) {
            CCoverageStatistic2SPtr child = top->getChild(index);
            // top refers into m_nodes and may dangle after this push, so it must not be used from
            // here on.
            m_nodes.push_back(child);
            m_childIndices.push_back(0);
            m_current = child;
            return;
        }
        m_nodes.pop_back();
        m_childIndices.pop_back();
    }
    m_current.reset();
}

void CCoverageStatMemIterator::advanceToWanted()
{
    do {
        advance();
    } while (m_current && !isWanted(m_current));
}

CCoverageStatistic2SPtr CCoverageStatMemIterator::next()
{
    CCoverageStatistic2SPtr result = m_current;
    if (m_current)
        advanceToWanted();
    return result;
}

} // namespace velm
