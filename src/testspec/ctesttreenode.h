// A record with children kept in one of its list sections: the common base
// of test specifications and test groups, over which tree views, reports
// and scripts walk either kind of tree.
#pragma once

#include <cstdint>
#include <string>

#include "testspec/ctestbase.h"

namespace velm {

class CTestTreeNode : public CTestBase {
public:
    virtual int deleteChild(CTestTreeNodeSPtr child) = 0;
    virtual CTestBaseListSPtr getChildren(bool isConst) = 0;
    virtual void addChildAndSetParent(int index, CTestTreeNodeSPtr child) = 0;
    virtual bool hasChildren() = 0;
    virtual std::string getId() = 0;
    virtual std::string getUILabel() = 0;
    virtual bool isGroup() = 0;

    CTestTreeNodeSPtr getContainerTestNode() override;

    // An empty pointer for an empty one and for a test bench; any other
    // record that is not a tree node raises IllegalArgumentException.
    static CTestTreeNodeSPtr cast(const CTestBaseSPtr &testBase);

    // Refuses the node itself and its ancestors as a child: either would
    // close a loop that every later walk of the tree follows without end.
    void addChild(int index, CTestTreeNodeSPtr child, int section, bool isSetParent);
    int removeChild(CTestTreeNodeSPtr child, int section);
    CTestTreeNodeSPtr getParentNode();
    int getNoOfAllChildrenInHierarchy();
    std::string toUIString();
    void serializeExcept(const IEmitterSPtr &emitter, int section);
    bool compare(const CTestTreeNodeSPtr &other) const { return other.get() == this; }
    int64_t hashCodeAsPtr() const;

protected:
    CTestTreeNode(const CTestBaseSPtr &parent, const SClassTables &tables);

    int m_childrenSection;
};

} // namespace velm
