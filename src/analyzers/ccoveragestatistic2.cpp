/*
 * Keeps the counters of one area and links areas into a tree. A parent owns its children through
 * shared pointers, while a child refers back weakly, so the links form no ownership cycle.
 * addChild keeps the tree free of loops, and both its own walk to the root and the destructor's
 * work list build on that. The path, line number and source line accessors throw here, so a class
 * whose nodes carry these attributes has to override them.
 */
#include "analyzers/ccoveragestatistic2.h"

#include "core/iexception.h"

namespace velm {

namespace {

// The bounds error text of the node lists, as the element access of the
// platform's library words it.
const char *const SUBSCRIPT_ERROR = "invalid vector<T> subscript";

// Counters are 32-bit like the export's; a sum past the range wraps
// instead of being undefined.
int32_t wrappingSum(int32_t a, int32_t b)
{
    // Unsigned addition wraps modulo 2^32, so 2147483647 + 1 comes out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

// All counters start at zero, so a new statistic can serve as the start of a sum made with
// addStatItems.
CCoverageStatistic2::CCoverageStatistic2(EAreaType areaType)
    : m_areaType(areaType), m_linesAll(0), m_linesExecuted(0), m_bytesAll(0), m_bytesExecuted(0),
      m_conditionsAll(0), m_conditionsTrue(0), m_conditionsFalse(0), m_conditionsBoth(0),
      m_executionCount(0), m_itemsCount(0), m_callCount(0), m_executedCallCount(0)
{
}

// An export may nest areas as deep as its writer likes; a release of one
// level per call would run out of stack. The children that nothing else
// holds give up their own children before they go, so each goes as a leaf.
CCoverageStatistic2::~CCoverageStatistic2()
{
    std::vector<CCoverageStatistic2SPtr> pending;
    // The swap leaves this node without children, so the member's own destruction has nothing left
    // to release.
    pending.swap(m_children);
    while (!pending.empty()) {
        // Moved, not copied: a copy left in the list would raise the count, and the test below
        // would never see 1.
        CCoverageStatistic2SPtr node = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means that this pointer is the last owner. A node that is also held
        // elsewhere keeps its subtree and only loses this reference. In a chain A, B, C where A
        // dies, B hands C to the list and goes childless, then C follows in the next round.
        if (node.use_count() == 1) {
            for (CCoverageStatistic2SPtr &child : node->m_children)
                pending.push_back(std::move(child));
            // The moved pointers are null by now; with the list emptied, the node's own destructor
            // finds nothing to walk.
            node->m_children.clear();
        }
    }
}

std::string CCoverageStatistic2::areaType2Str(EAreaType areaType)
{
    // There is no default label: a number outside the enum, such as one cast from an int, leaves
    // the switch and becomes "unknown".
    switch (areaType) {
    case EAnyArea:
        return "AnyArea";
    case EImages:
        return "images";
    case EImage:
        return "image";
    case EFolder:
        return "folder";
    case EModule:
        return "module";
    case EFunction:
        return "function";
    case ESrcLine:
        return "source line";
    case EAsm:
        return "asm";
    case ERange:
        return "range";
    case ERanges:
        return "ranges";
    }
    return "unknown";
}

CCoverageStatistic2SPtr CCoverageStatistic2::getChild(int index) const
{
    // An index equal to the size is refused too, so an empty node refuses every index. The
    // exception carries both numbers.
    if (index < 0 || index >= getNumChildren())
        throw VELM_EXC(IndexOutOfBoundsException, SUBSCRIPT_ERROR)
            .addData("index", index)
            .addData("size", getNumChildren());
    return m_children[static_cast<size_t>(index)];
}

CCoverageStatistic2AsmSPtr CCoverageStatistic2::getAsmLine(int index) const
{
    // The same bounds rule as in getChild, applied to the asm lines.
    if (index < 0 || index >= getNumAsmLines())
        throw VELM_EXC(IndexOutOfBoundsException, SUBSCRIPT_ERROR)
            .addData("index", index)
            .addData("size", getNumAsmLines());
    return m_asmLines[static_cast<size_t>(index)];
}

int32_t CCoverageStatistic2::getConditionsExecuted() const
{
    // The three outcome counters are added as they stand: 2 true, 1 false and 4 both give 7. Each
    // step wraps on overflow.
    return wrappingSum(wrappingSum(m_conditionsTrue, m_conditionsFalse), m_conditionsBoth);
}

void CCoverageStatistic2::addStatItems(const CCoverageStatistic2SPtr &other)
{
    if (!other)
        VELM_THROW(IllegalArgumentException, "Coverage statistic to add is missing!");
    // Read every counter first: the other may be this very statistic.
    const int32_t added[] = {other->m_linesAll,         other->m_linesExecuted,
                             other->m_bytesAll,         other->m_bytesExecuted,
                             other->m_conditionsAll,    other->m_conditionsTrue,
                             other->m_conditionsFalse,  other->m_conditionsBoth,
                             other->m_executionCount,   other->m_itemsCount,
                             other->m_callCount,        other->m_executedCallCount};
    // The order must match that of the values above, because the loop pairs them by position. A
    // new counter has to go into both arrays at the same place. Adding a statistic to itself
    // doubles each counter.
    int32_t *const counters[] = {&m_linesAll,        &m_linesExecuted,   &m_bytesAll,
                                 &m_bytesExecuted,   &m_conditionsAll,   &m_conditionsTrue,
                                 &m_conditionsFalse, &m_conditionsBoth,  &m_executionCount,
                                 &m_itemsCount,      &m_callCount,       &m_executedCallCount};
    for (size_t i = 0; i < sizeof(added) / sizeof(added[0]); ++i)
        *counters[i] = wrappingSum(*counters[i], added[i]);
}

void CCoverageStatistic2::addChild(const CCoverageStatistic2SPtr &child)
{
    if (!child)
        VELM_THROW(IllegalArgumentException, "Coverage statistic to add as child is missing!");
    // The lock yields null for an object on the stack and also inside a constructor, where no
    // shared pointer owns the object yet.
    CCoverageStatistic2SPtr self = weak_from_this().lock();
    if (!self)
        VELM_THROW(IllegalStateException,
                   "A coverage statistic must be held by a shared pointer to get children!");
    // The node itself or one of its ancestors as a child would make the tree
    // a loop that every walk follows without end.
    for (CCoverageStatistic2SPtr node = self; node; node = node->getParent()) {
        // The walk goes from this node up to the root and compares identity, not content. Its cost
        // grows with the depth of this node, not with the size of the child's subtree.
        if (node == child)
            VELM_THROW(IllegalArgumentException,
                       "A coverage statistic can not be a child of itself or of its descendants!");
    }
    // Both links are set only after the checks, so a refused child leaves the two nodes as they
    // were.
    child->m_parent = self;
    m_children.push_back(child);
}

void CCoverageStatistic2::addAsmLine(const CCoverageStatistic2AsmSPtr &asmLine)
{
    if (!asmLine)
        VELM_THROW(IllegalArgumentException, "Asm line to add is missing!");
    m_asmLines.push_back(asmLine);
}

// This and the accessors below are the fallback for nodes without the attribute. They throw
// instead of returning an empty value, and attach the area type as its enum number.
std::string CCoverageStatistic2::getTextOrAbsPath() const
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'abs path' attribute!")
        .addData("areaType", static_cast<int>(m_areaType));
}

std::string CCoverageStatistic2::getRelPath() const
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'rel path' attribute!")
        .addData("areaType", static_cast<int>(m_areaType));
}

int CCoverageStatistic2::getLineNumber() const
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'line number' attribute!")
        .addData("areaType", static_cast<int>(m_areaType));
}

int CCoverageStatistic2::getNumSourceLines() const
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'num source lines' attribute!")
        .addData("areaType", static_cast<int>(m_areaType));
}

CCoverageSourceSPtr CCoverageStatistic2::getSourceLineInfo(int) const
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'source line' attribute!")
        .addData("areaType", static_cast<int>(m_areaType));
}

// The setters refuse in the same way and drop the value, so a caller must know the kind of node
// before it writes.
void CCoverageStatistic2::setTextOrAbsPath(const std::string &)
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'text' or 'abs path' attribute to set!")
        .addData("areaType", static_cast<int>(m_areaType));
}

void CCoverageStatistic2::setRelPath(const std::string &)
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'rel path' attribute to set!")
        .addData("areaType", static_cast<int>(m_areaType));
}

void CCoverageStatistic2::setLineNumber(int)
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'line number' attribute to set!")
        .addData("areaType", static_cast<int>(m_areaType));
}

void CCoverageStatistic2::addSourceLineInfo(const CCoverageSourceSPtr &)
{
    throw VELM_EXC(IllegalStateException,
                   "Coverage statistic for this area type has no 'source line ' attribute to set!")
        .addData("areaType", static_cast<int>(m_areaType));
}

} // namespace velm
