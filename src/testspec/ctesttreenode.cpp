/*
 * Implements what all tree nodes share: adding and removing children, counting them, finding the
 * parent and writing a node as text. Adding and removing use the section id that the caller
 * passes, while counting asks the derived class through getChildren. toUIString leaves out
 * m_childrenSection, which starts at -1 for derived classes to set.
 */
#include "testspec/ctesttreenode.h"

#include <sstream>

#include "core/iexception.h"
#include "yaml/cyamlemitter.h"

namespace velm {

CTestTreeNode::CTestTreeNode(const CTestBaseSPtr &parent, const SClassTables &tables)
    : CTestBase(parent, tables), m_childrenSection(-1)
{
}

CTestTreeNodeSPtr CTestTreeNode::getContainerTestNode()
{
    // shared_from_this needs a node already owned by a shared pointer, so this must not be called
    // from a constructor.
    return std::static_pointer_cast<CTestTreeNode>(shared_from_this());
}

CTestTreeNodeSPtr CTestTreeNode::cast(const CTestBaseSPtr &testBase)
{
    // A test bench roots the tree without being one of its nodes.
    if (!testBase || testBase->isTestBench())
        return CTestTreeNodeSPtr();
    CTestTreeNodeSPtr node = std::dynamic_pointer_cast<CTestTreeNode>(testBase);
    if (!node)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBaseSPtr to CTestTreeNodeSPtr.");
    return node;
}

void CTestTreeNode::addChild(int index, CTestTreeNodeSPtr child, int section, bool isSetParent)
{
    requireRecord(child, "child");
    // A list made here stays only once it took the child.
    const bool isHeld = isSectionSet(section);
    // This call can create the list, which is why isSectionSet has to be asked before it.
    CTestBaseListSPtr list = getTestBaseList(section, false);
    try {
        list->add(index, child);
    } catch (...) {
        if (!isHeld)
            removeValue(section);
        throw;
    }
    // The parent changes only after the list took the child, so a failed add leaves the child's
    // old parent in place.
    if (isSetParent)
        child->setParent(shared_from_this());
}

// Returns the position the child had before removal, or -1 for an empty pointer or a child not
// found. The child's own parent link is not touched here.
int CTestTreeNode::removeChild(CTestTreeNodeSPtr child, int section)
{
    if (!child)
        return -1;
    CTestBaseListSPtr list = getTestBaseList(section, true);
    int index = list->find(child);
    if (index >= 0)
        list->remove(index);
    return index;
}

CTestTreeNodeSPtr CTestTreeNode::getParentNode()
{
    // Unlike cast, this gives an empty pointer instead of an exception when the parent is no tree
    // node.
    return std::dynamic_pointer_cast<CTestTreeNode>(getParent());
}

int CTestTreeNode::getNoOfAllChildrenInHierarchy()
{
    CTestBaseListSPtr children = getChildren(true);
    // The node itself is not counted: two children, one of them with three leaves, give 2 + 3 = 5.
    int count = children->size();
    for (const CTestBaseSPtr &child : children->getElements()) {
        CTestTreeNodeSPtr node = cast(child);
        if (node)
            count += node->getNoOfAllChildrenInHierarchy();
    }
    return count;
}

void CTestTreeNode::serializeExcept(const IEmitterSPtr &emitter, int section)
{
    requireEmitter(emitter);
    writeSections(emitter, section);
}

std::string CTestTreeNode::toUIString()
{
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    // The enclosing map is opened and closed here, around the sections that serializeExcept
    // writes.
    emitter->mapStart(IEmitter::EYAML_BLOCK_STYLE, false);
    serializeExcept(emitter, m_childrenSection);
    emitter->mapEnd();
    emitter->endDocument(true);
    emitter->endStream();
    return out.str();
}

int64_t CTestTreeNode::hashCodeAsPtr() const
{
    // The number is the object's address, so it identifies a node only while that node lives; a
    // later object may get the same one.
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(this));
}

} // namespace velm
