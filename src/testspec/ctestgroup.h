// A group of the test cases of a test file that its filter selects, so that
// results, statistics and merged coverage can be reported per group. Groups
// form a tree under the test bench; the bench fills them with hidden owner
// groups, one per test case that lands in a group.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testspec/ctestanalyzercoverage.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestfilter.h"
#include "testspec/ctestfunction.h"
#include "testspec/ctestspecification.h"
#include "testspec/ctesttreenode.h"

namespace velm {

class CTestGroup;
typedef std::shared_ptr<CTestGroup> CTestGroupSPtr;
typedef std::vector<CTestGroupSPtr> TestGroupVector;

class CTestGroup : public CTestTreeNode {
public:
    enum ESectionCTestGroup : int {
        E_SECTION_GROUP_ID,
        E_SECTION_IS_EXECUTE,
        E_SECTION_DESCRIPTION,
        E_SECTION_FILTER,
        E_SECTION_MERGED_ANALYZER_FILE,
        E_SECTION_CLOSE_ANALYZER_FILE,
        E_SECTION_COVERAGE_EXPORT,
        E_SECTION_COVERAGE_ALL_CODE_IN_GROUP,
        E_SECTION_COVERAGE_TEST_CASES_ONLY,
        E_SECTION_GROUP_INIT_SCRIPT,
        E_SECTION_GROUP_END_SCRIPT,
        E_SECTION_CHILDREN
    };

    // Kinds of groups that tools create; kept for scripts.
    enum EGroupKind : int { ECore, EPartition, EModule, EFunction, ECustom };

    CTestGroup();
    explicit CTestGroup(const CTestBaseSPtr &parent);
    // An owner group: stands for exactly one test case in its group.
    CTestGroup(const CTestBaseSPtr &parent, const CTestSpecificationSPtr &ownedTestSpec);
    ~CTestGroup() override;

    static CTestGroupSPtr cast(const CTestBaseSPtr &testBase);

    // CTestBase
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    CTestTreeNodeSPtr getContainerTestNode() override;
    bool isMerged() const override { return false; }
    CTestBaseSPtr createTestBase(int section, size_t line) const override;

    // CTestTreeNode: the children are the child groups.
    int deleteChild(CTestTreeNodeSPtr child) override;
    CTestBaseListSPtr getChildren(bool isConst) override;
    void addChildAndSetParent(int index, CTestTreeNodeSPtr child) override;
    bool hasChildren() override;
    std::string getId() override;
    std::string getUILabel() override;
    bool isGroup() override { return true; }

    // ---- sections
    std::string getDescription() { return getTagValue(E_SECTION_DESCRIPTION); }
    CTestFilterSPtr getFilter(bool isConst);
    std::string getMergedAnalyzerFileName() { return getTagValue(E_SECTION_MERGED_ANALYZER_FILE); }
    // Unset counts as false.
    bool isCloseAfterTest() { return getBoolTagValue(E_SECTION_CLOSE_ANALYZER_FILE) == E_TRUE; }
    CTestAnalyzerCoverageSPtr getCoverageExportConfig(bool isConst);
    CTestCoverageStatisticsSPtr getCoverageStatForAllCodeInGroup(bool isConst);
    CTestCoverageStatisticsSPtr getCoverageStatForTestCasesOnly(bool isConst);
    CTestFunctionSPtr getScriptFunction(ESectionCTestGroup section, bool isConst);

    // Empty for a top-level group, whose parent is the bench.
    CTestGroupSPtr getParentGroup();

    // ---- test cases placed in the group (runtime state, never written)
    int getNoOfTestCasesInGroup() const { return static_cast<int>(m_testCasesInGroup.size()); }
    bool hasTestSpecs() const { return !m_testOwnerGroups.empty(); }
    void clearTestSpecs();
    bool isTestSpecOwner() const { return m_ownedTestSpec != nullptr; }
    CTestSpecificationSPtr getOwnedTestSpec() const { return m_ownedTestSpec; }
    size_t getTestOwnerGroupsSize() const { return m_testOwnerGroups.size(); }
    CTestGroupSPtr getTestOwnerGroup(size_t index) const;
    const TestGroupVector &getTestOwnerGroups() const { return m_testOwnerGroups; }
    bool isBelongsToFilterGroup() const { return m_isBelongsToFilterGroup; }
    void setBelongsToFilterGroup(bool isBelongs) { m_isBelongsToFilterGroup = isBelongs; }
    void addTestOwnerGroup(const CTestGroupSPtr &ownerGroup);
    void addTestCase(const CTestSpecificationSPtr &testSpec);
    bool containsTestCase(const CTestSpecificationSPtr &testSpec) const;
    // Test cases of this group and all below it, derived ones at every
    // depth, each counted once per group it was placed in.
    unsigned countTestCases();

private:
    void init();

    CTestSpecificationSPtr m_ownedTestSpec;
    TestGroupVector m_testOwnerGroups;
    bool m_isBelongsToFilterGroup;
    // By identity; not owning.
    std::set<const CTestSpecification *> m_testCasesInGroup;
    static const SClassTables &classTables();
};

} // namespace velm
