/*
 * Keeps a group's configuration in typed sections and, beside them, the runtime placement of test
 * cases. Sub-records come from createTestBase, which picks the class by section id, and the typed
 * getters cast what the base hands back. Placement uses two containers filled by separate calls
 * and cleared together: a list of owner groups, which it keeps alive and counts by, and a set of
 * bare addresses that answers membership. Child groups and owner groups are separate trees;
 * countTestCases recurses through the first and walks the second with a stack.
 */
#include "testspec/ctestgroup.h"

#include <stdexcept>

#include "core/iexception.h"

namespace velm {

namespace {

// The plus goes between items only: "a" and "b" give "a+b", one item stays as it is, and an empty
// vector gives an empty text.
std::string joinWithPlus(const StrVector &items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += "+";
        text += items[i];
    }
    return text;
}

} // namespace

const CTestBase::SClassTables &CTestGroup::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        // Id, key and type stand in one row so that a section cannot get a key without a type. The
        // rows are matched by id, not by position, so their order here need not follow the enum.
        const struct {
            int section;
            const char *key;
            ETestObjType type;
        } sections[] = {
            {E_SECTION_GROUP_ID, "id", EYAMLScalar},
            {E_SECTION_IS_EXECUTE, "isExecute", EYAMLBool},
            {E_SECTION_DESCRIPTION, "desc", EYAMLScalar},
            {E_SECTION_FILTER, "filter", ETestBase},
            {E_SECTION_MERGED_ANALYZER_FILE, "mergedAnalyzerFile", EYAMLScalar},
            {E_SECTION_CLOSE_ANALYZER_FILE, "isCloseAfterTest", EYAMLBool},
            {E_SECTION_COVERAGE_EXPORT, "coverageExport", ETestBase},
            {E_SECTION_COVERAGE_ALL_CODE_IN_GROUP, "coverageAllCodeInGroup", ETestBase},
            {E_SECTION_COVERAGE_TEST_CASES_ONLY, "coverageTestCasesOnly", ETestBase},
            {E_SECTION_GROUP_INIT_SCRIPT, "initScriptFunc", ETestBase},
            {E_SECTION_GROUP_END_SCRIPT, "endScriptFunc", ETestBase},
            {E_SECTION_CHILDREN, "children", ETestBaseList},
        };
        for (const auto &section : sections) {
            tables.keys[section.section] = CYAMLScalar(section.key);
            tables.types[section.section] = section.type;
        }
    });
    return tables;
}

CTestGroup::CTestGroup() : CTestGroup(CTestBaseSPtr()) {}

CTestGroup::CTestGroup(const CTestBaseSPtr &parent)
    : CTestTreeNode(parent, classTables()),
      m_isBelongsToFilterGroup(true)
{
    init();
}

// The group shares ownership of the specification. An empty pointer makes it an ordinary group,
// since isTestSpecOwner and getUILabel go by this pointer alone.
CTestGroup::CTestGroup(const CTestBaseSPtr &parent, const CTestSpecificationSPtr &ownedTestSpec)
    : CTestTreeNode(parent, classTables()),
      m_ownedTestSpec(ownedTestSpec), m_isBelongsToFilterGroup(true)
{
    init();
}

CTestGroup::~CTestGroup() = default;

void CTestGroup::init()
{
    // An inherited member cannot be named in this class's initializer list, so it is set in the
    // constructor body. Both full constructors call this; the default one delegates to the first
    // and so gets it too.
    m_childrenSection = E_SECTION_CHILDREN;
}

CTestGroupSPtr CTestGroup::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestGroupSPtr();
    CTestGroupSPtr group = recordCast<CTestGroup>(testBase);
    if (!group)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBaseSPtr to CTestGroupSPtr.");
    return group;
}

CTestBaseSPtr CTestGroup::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestGroup>(parent);
}

CTestTreeNodeSPtr CTestGroup::getContainerTestNode()
{
    // No check is needed, as a group is a tree node by inheritance. The object must already be
    // held by a shared pointer, so this cannot be used from a constructor.
    return std::static_pointer_cast<CTestTreeNode>(shared_from_this());
}

CTestBaseSPtr CTestGroup::createTestBase(int section, size_t) const
{
    // The new record takes a parent it could modify, while this method is const, hence the cast.
    // The group itself is not changed here; storing the new record is left to the caller.
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_SECTION_FILTER:
        return std::make_shared<CTestFilter>(self);
    case E_SECTION_COVERAGE_EXPORT:
        return std::make_shared<CTestAnalyzerCoverage>(self);
    case E_SECTION_COVERAGE_ALL_CODE_IN_GROUP:
    case E_SECTION_COVERAGE_TEST_CASES_ONLY:
        return std::make_shared<CTestCoverageStatistics>(self);
    case E_SECTION_GROUP_INIT_SCRIPT:
    case E_SECTION_GROUP_END_SCRIPT:
        return std::make_shared<CTestFunction>(self);
    case E_SECTION_CHILDREN:
        return std::make_shared<CTestGroup>(self);
    default:
        // Scalar and boolean sections have no record class, so asking for one, such as the group
        // id, ends here. A new sub-record section needs a case above as well as its row in
        // classTables.
        throw VELM_EXC(IllegalStateException, "Can not create section in CTestGroup!")
            .addData("section", section);
    }
}

int CTestGroup::deleteChild(CTestTreeNodeSPtr child)
{
    return removeChild(child, E_SECTION_CHILDREN);
}

CTestBaseListSPtr CTestGroup::getChildren(bool isConst)
{
    return getTestBaseList(E_SECTION_CHILDREN, isConst);
}

void CTestGroup::addChildAndSetParent(int index, CTestTreeNodeSPtr child)
{
    addChild(index, child, E_SECTION_CHILDREN, true);
}

bool CTestGroup::hasChildren()
{
    return !getChildren(true)->isEmpty();
}

std::string CTestGroup::getId()
{
    return getTagValue(E_SECTION_GROUP_ID);
}

std::string CTestGroup::getUILabel()
{
    // An owner group is shown as the test case it stands for, without the count and filter
    // summary.
    if (m_ownedTestSpec)
        return m_ownedTestSpec->getUILabel();
    unsigned count = countTestCases();
    std::string id = getId();
    CTestFilterSPtr filter = getFilter(true);
    StrVector partitions, modules, functions;
    filter->getPartitions(partitions);
    filter->getModules(modules);
    filter->getIncludedFunctions(functions);
    // With id "G1", three test cases, core "core0", no partitions, modules a.c and b.c and no
    // functions, this gives "G1 : (3) core0//a.c+b.c/". Empty parts keep their slash, so each part
    // stays at its place.
    return (id.empty() ? "/" : id) + " : (" + std::to_string(count) + ") " +
           filter->getCoreId() + "/" + joinWithPlus(partitions) + "/" + joinWithPlus(modules) +
           "/" + joinWithPlus(functions);
}

CTestFilterSPtr CTestGroup::getFilter(bool isConst)
{
    return CTestFilter::cast(getTestBase(E_SECTION_FILTER, isConst));
}

CTestAnalyzerCoverageSPtr CTestGroup::getCoverageExportConfig(bool isConst)
{
    return CTestAnalyzerCoverage::cast(getTestBase(E_SECTION_COVERAGE_EXPORT, isConst));
}

CTestCoverageStatisticsSPtr CTestGroup::getCoverageStatForAllCodeInGroup(bool isConst)
{
    return CTestCoverageStatistics::cast(
        getTestBase(E_SECTION_COVERAGE_ALL_CODE_IN_GROUP, isConst));
}

CTestCoverageStatisticsSPtr CTestGroup::getCoverageStatForTestCasesOnly(bool isConst)
{
    return CTestCoverageStatistics::cast(getTestBase(E_SECTION_COVERAGE_TEST_CASES_ONLY, isConst));
}

CTestFunctionSPtr CTestGroup::getScriptFunction(ESectionCTestGroup section, bool isConst)
{
    return CTestFunction::cast(getTestBase(section, isConst));
}

CTestGroupSPtr CTestGroup::getParentGroup()
{
    // Not done with cast(), which throws for a record of another class: here a parent that is no
    // group is a normal case and gives an empty pointer.
    return std::dynamic_pointer_cast<CTestGroup>(getParent());
}

void CTestGroup::clearTestSpecs()
{
    // Both containers have to go together. The set holds bare addresses, which could outlive their
    // specifications once the owner groups that share ownership of them are released.
    m_testOwnerGroups.clear();
    m_testCasesInGroup.clear();
}

CTestGroupSPtr CTestGroup::getTestOwnerGroup(size_t index) const
{
    // The index equal to the size is already refused. The exception is the standard library's, so
    // handlers for the program's own exception types need not match it.
    if (index >= m_testOwnerGroups.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return m_testOwnerGroups[index];
}

void CTestGroup::addTestOwnerGroup(const CTestGroupSPtr &ownerGroup)
{
    // Counting and reporting walk the owner groups without checking each.
    if (!ownerGroup)
        VELM_THROW(IllegalArgumentException, "Can not add an empty test owner group.").addData("groupId", getId());
    m_testOwnerGroups.push_back(ownerGroup);
}

void CTestGroup::addTestCase(const CTestSpecificationSPtr &testSpec)
{
    if (!testSpec)
        VELM_THROW(IllegalArgumentException, "Can not add an empty test case to a group.").addData("groupId", getId());
    // Adding the same specification again changes nothing, so getNoOfTestCasesInGroup counts
    // distinct objects, whereas the owner list would keep a repeated entry. Only the address is
    // stored: someone else must keep the specification alive.
    m_testCasesInGroup.insert(testSpec.get());
}

bool CTestGroup::containsTestCase(const CTestSpecificationSPtr &testSpec) const
{
    // An empty pointer answers false, because addTestCase never lets a null address into the set.
    // Specifications with equal content but different addresses count as different.
    return m_testCasesInGroup.count(testSpec.get()) != 0;
}

unsigned CTestGroup::countTestCases()
{
    unsigned count = 0;
    CTestBaseListSPtr children = getChildren(true);
    for (const CTestBaseSPtr &child : children->getElements())
        count += cast(child)->countTestCases();
    // Owner groups of derived test cases at every depth, without recursion
    // into the children of an owner group (it has none).
    std::vector<const CTestGroup *> pending;
    for (const CTestGroupSPtr &owner : m_testOwnerGroups)
        pending.push_back(owner.get());
    // Each pop counts one owner and pushes the owners derived from it. With owners A and B, where
    // A has A1 and A1 has A2, the order is B, A, A1, A2 and the count is 4. Bare pointers suffice,
    // as the owner lists hold the groups during the walk. The links must not form a cycle, or the
    // loop would not end.
    while (!pending.empty()) {
        const CTestGroup *owner = pending.back();
        pending.pop_back();
        ++count;
        for (const CTestGroupSPtr &derived : owner->m_testOwnerGroups)
            pending.push_back(derived.get());
    }
    return count;
}

} // namespace velm
