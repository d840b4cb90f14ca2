/*
 * Sorts the derived test cases into the group tree by the groups' filters, and builds on that tree
 * to create group results. refreshSymbolsAndGroupsIfEmpty fills the bench's filter controller with
 * symbols and then calls assignTestCasesToGroups, which empties the tree and offers each derived
 * test case to the top-level groups. calculateGroupResults walks the same top-level groups and
 * puts its results into the bench's report container, so the groups have to be assigned before it
 * runs. The static functions at the end use none of this state: they work on the report
 * configuration or test specification passed in.
 */
#include "results/ctestbench.h"

#include <vector>

#include "core/argumentcheck.h"
#include "core/cutil.h"
#include "core/iexception.h"
#include "execution/ctestglobalscontainer.h"
#include "execution/ctesthostvars.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestanalyzercoverage.h"
#include "testspec/cteststub.h"
#include "yaml/cyamlmap.h"

namespace velm {

namespace {

const char *const MSG_UNKNOWN_MERGE_SCOPE = "Unknown values for 'mergeScope!";

// The group and every group above it, the root group included.
std::vector<CTestGroupSPtr> groupAndAncestors(const CTestGroupSPtr &group)
{
    // The chain runs from the group itself up to the root group. placeTestCase uses it twice: to
    // judge derived test cases and to record accepted ones at every level.
    std::vector<CTestGroupSPtr> chain;
    for (CTestGroupSPtr current = group; current; current = current->getParentGroup()) {
        chain.push_back(current);
    }
    return chain;
}

void clearGroupTree(const CTestGroupSPtr &group)
{
    // The group is cleared before its children are fetched, so the recursion covers the children
    // that remain after clearTestSpecs.
    group->clearTestSpecs();
    CTestBaseListSPtr children = group->getChildren(true);
    const TestBaseVector &elements = children->getElements();
    for (auto child = elements.rbegin(); child != elements.rend(); ++child) {
        clearGroupTree(CTestGroup::cast(*child));
    }
}

// Places the test case in the group as a new node under parentNode, and
// its derived test cases below that node.
void placeTestCase(const CTestFilterControllerSPtr &filterCtrl, const CTestSpecificationSPtr &testSpec,
                   const CTestGroupSPtr &group, const CTestGroupSPtr &parentNode)
{
    CTestGroupSPtr node = std::make_shared<CTestGroup>(parentNode, testSpec);
    const std::vector<CTestGroupSPtr> ancestors = groupAndAncestors(group);
    // With parentNode equal to group, the test case comes straight from offerTestCase, which has
    // already passed it through the filters from the top-level group down to this one. Its node
    // keeps the flag the constructor gave it.
    if (parentNode != group) {
        // A derived test case belongs only when every filter up to the root
        // group's selects it on its own.
        bool isBelongs = true;
        for (const CTestGroupSPtr &ancestor : ancestors) {
            if (!filterCtrl->filterTestSpec(testSpec, false, ancestor->getFilter(true))) {
                isBelongs = false;
                break;
            }
        }
        node->setBelongsToFilterGroup(isBelongs);
    }
    // The node is added even when the test case does not belong, so that its own derived test
    // cases still have a place to hang. Only belonging ones are recorded in the group and its
    // ancestors.
    parentNode->addTestOwnerGroup(node);
    if (node->isBelongsToFilterGroup()) {
        for (const CTestGroupSPtr &ancestor : ancestors) {
            ancestor->addTestCase(testSpec);
        }
    }
    const int derivedCount = testSpec->getNoOfDerivedSpecs();
    for (int idx = 0; idx < derivedCount; ++idx) {
        // The group stays the same while the node changes, so each descendant is judged by the
        // same chain of filters. A rejected test case does not stop its derived ones from being
        // accepted.
        placeTestCase(filterCtrl, testSpec->getDerivedTestSpec(idx), group, node);
    }
}

// Whether the group (or one of its children) accepted the test case.
bool offerTestCase(const CTestFilterControllerSPtr &filterCtrl, const CTestSpecificationSPtr &testSpec,
                   const CTestGroupSPtr &group)
{
    // A rejection here ends the search for the whole subtree: child groups are not asked, so a
    // child can only narrow what its parent selects.
    if (!filterCtrl->filterTestSpec(testSpec, false, group->getFilter(true))) {
        return false;
    }
    bool isAcceptedByChild = false;
    CTestBaseListSPtr children = group->getChildren(true);
    for (const CTestBaseSPtr &child : children->getElements()) {
        // Every child is asked, so that a test case lands in each of them
        // that selects it.
        if (offerTestCase(filterCtrl, testSpec, CTestGroup::cast(child))) {
            isAcceptedByChild = true;
        }
    }
    // The group takes the test case itself only when no child did. The containsTestCase check
    // avoids a second node: if A has the derived A1, offering A places both, and A1 is offered
    // again later on its own.
    if (!isAcceptedByChild && !group->containsTestCase(testSpec)) {
        placeTestCase(filterCtrl, testSpec, group, group);
    }
    return true;
}

// Offers the derived test cases of the specification, each before its own
// derived ones, to the top-level groups.
void offerDerivedTestCases(const CTestFilterControllerSPtr &filterCtrl, const CTestSpecificationSPtr &testSpec,
                           const TestBaseVector &topLevelGroups)
{
    const int derivedCount = testSpec->getNoOfDerivedSpecs();
    for (int idx = 0; idx < derivedCount; ++idx) {
        CTestSpecificationSPtr derived = testSpec->getDerivedTestSpec(idx);
        for (const CTestBaseSPtr &group : topLevelGroups) {
            offerTestCase(filterCtrl, derived, CTestGroup::cast(group));
        }
        // The descent goes on whether or not a group accepted the derived test case, because its
        // descendants may match filters that it does not.
        offerDerivedTestCases(filterCtrl, derived, topLevelGroups);
    }
}

// Each derived test case of the specification, from the last to the first,
// followed by its own descendants.
void appendDescendants(const CTestSpecificationSPtr &testSpec, const CTestSpecificationSPtr &candidates)
{
    // For derived test cases A and B, where B has B1, the order added is B, B1, A.
    for (int idx = testSpec->getNoOfDerivedSpecs() - 1; idx >= 0; --idx) {
        CTestSpecificationSPtr derived = testSpec->getDerivedTestSpec(idx);
        candidates->addDerivedTestSpec(-1, derived);
        appendDescendants(derived, candidates);
    }
}

// The test cases before the given one under its parent, nearest first, each
// after its own descendants.
void appendPrecedingSiblings(const CTestSpecificationSPtr &testSpec, const CTestSpecificationSPtr &candidates)
{
    CTestSpecificationSPtr parent = testSpec->getParentTestSpecification();
    if (!parent) {
        return;
    }
    // For the third of S0, S1, S2 the search starts at index 1 and adds S1's descendants, S1, S0's
    // descendants, S0. A first test case has index 0, so the loop is not entered.
    for (int idx = parent->findDerivedTestSpec(testSpec) - 1; idx >= 0; --idx) {
        CTestSpecificationSPtr sibling = parent->getDerivedTestSpec(idx);
        appendDescendants(sibling, candidates);
        candidates->addDerivedTestSpec(-1, sibling);
    }
}

} // namespace

void CTestBench::assignTestCasesToGroups(const CTestFilterControllerSPtr &filterCtrl)
{
    if (!filterCtrl) {
        return;
    }
    CTestGroupSPtr rootGroup = getGroup(true);
    // Clearing first lets the assignment be repeated without nodes of an earlier run staying
    // behind.
    clearGroupTree(rootGroup);
    // A copy: the walk must not depend on the list staying as it is.
    const TestBaseVector topLevelGroups = rootGroup->getChildren(true)->getElements();
    offerDerivedTestCases(filterCtrl, getTestSpecification(true), topLevelGroups);
}

void CTestBench::refreshSymbolsAndGroupsIfEmpty(const CMulticoreConnectionMgrSPtr &mccMgr,
                                                const CTestEnvironmentConfigSPtr &envConfig)
{
    // This return comes before the argument check, so a null mccMgr is accepted once symbols are
    // present. The groups are not assigned again either; after a change of filters or test cases,
    // call assignTestCasesToGroups directly.
    if (!m_filterController->isEmpty()) {
        return;
    }
    VELM_REQUIRE_ARGUMENT(mccMgr);
    CTestGlobalsContainerSPtr globals = std::make_shared<CTestGlobalsContainer>();
    globals->refresh(mccMgr, false);
    m_filterController->refreshSymbols(envConfig ? envConfig : getTestEnvironmentConfig(true), globals);
    // What a test case was judged by before came from another catalogue.
    getTestSpecification(true)->clearMergedFilterInfo(true);
    assignTestCasesToGroups(m_filterController);
}

void CTestBench::calculateGroupResults(const CMulticoreConnectionMgrSPtr &mccMgr,
                                       const CTestEnvironmentConfigSPtr &envConfig)
{
    CTestHostVarsSPtr hostVars = std::make_shared<CTestHostVars>();
    // A copy: building results must not depend on the list staying as it is.
    const TestBaseVector topLevelGroups = getGroup(true)->getChildren(true)->getElements();
    for (const CTestBaseSPtr &element : topLevelGroups) {
        CTestGroupSPtr group = CTestGroup::cast(element);
        // The one hostVars object serves all groups in turn, so the group's variables must be set
        // before its results are created. Unlike in refreshSymbolsAndGroupsIfEmpty, an empty
        // envConfig is passed on as it is.
        hostVars->initTestGroupVars(group, envConfig);
        m_reportContainer->createGroupResults(mccMgr, m_filterController, hostVars, group);
    }
}

void CTestBench::addUserInfoToReportConfig(const CTestReportConfigSPtr &reportConfig,
                                           const std::string &testFileName, const std::string &workspacePath,
                                           const std::string &workspaceFile,
                                           const std::string &defaultDownloadFile)
{
    VELM_REQUIRE_ARGUMENT(reportConfig);
    reportConfig->setProbantaVersion(getModuleVersion());
    reportConfig->setYspecFileName(testFileName);
    reportConfig->addUserInfo(USER_INFO_CV_WORKSPACE_PATH, workspacePath);

    CTestHostVars hostVars;
    hostVars.initEnvVars();
    hostVars.initCommonHostVars();
    hostVars.initTestReportHostVars(workspacePath, workspaceFile, defaultDownloadFile);

    CYAMLObjectSPtr userInfo = reportConfig->getYAMLObj(CTestReportConfig::E_SECTION_TEST_INFO, true);
    // The keys are copied because the loop writes back to the configuration's user info. The
    // workspace path was added above, so it is among them and is expanded too.
    const StrVector keys = userInfo->getMap().getKeys();
    for (const std::string &key : keys) {
        const std::string value = userInfo->getMap().getValue(key);
        // Asking the version-control tool takes time; only where it is used.
        if (value.find(CTestHostVars::RESERVED_SVN_REVISION) != std::string::npos) {
            hostVars.initSvnRevisionHostVar(testFileName);
        }
        reportConfig->addUserInfo(key, hostVars.replaceHostVars(value));
    }
    reportConfig->setFileName(hostVars.replaceHostVars(reportConfig->getFileName()));
}

bool CTestBench::isTestWithScripts(const CTestSpecificationSPtr &testSpec)
{
    VELM_REQUIRE_ARGUMENT(testSpec);
    // Only this specification is examined, not its derived ones. The names are read without a null
    // check, so each getter has to return an object even where no function is set.
    const CTestFunctionSPtr scriptFunctions[] = {
        testSpec->getInitTargetFunction(true), testSpec->getInitFunction(true), testSpec->getEndFunction(true),
        testSpec->getRestoreTargetFunction(true)};
    for (const CTestFunctionSPtr &function : scriptFunctions) {
        if (!function->getName().empty()) {
            return true;
        }
    }
    CTestBaseListSPtr stubs = testSpec->getStubs(true);
    for (const CTestBaseSPtr &element : stubs->getElements()) {
        if (!CTestStub::cast(element)->getScriptFunctionName().empty()) {
            return true;
        }
    }
    return false;
}

CTestSpecificationSPtr CTestBench::getCvrgFilterCandidates(const CTestSpecificationSPtr &testSpec)
{
    VELM_REQUIRE_ARGUMENT(testSpec);
    const int mergeScope = testSpec->getAnalyzer(true)->getCoverage(true)->getMergeScope();
    CTestSpecificationSPtr parent = testSpec->getParentTestSpecification();
    CTestSpecificationSPtr candidates = std::make_shared<CTestSpecification>();

    // All scopes start from the parent, not from the given test case, whose own siblings are never
    // added by this walk. If T lies under P2, and P0, P1, P2 under R, ESiblingsOnly yields P1 and
    // P0 with their descendants, and ESiblingsAndParent adds R after them. Without a parent the
    // known scopes give an empty container.
    switch (mergeScope) {
    case CTestAnalyzerCoverage::ENone:
        break;
    case CTestAnalyzerCoverage::ESiblingsOnly:
        if (parent) {
            appendPrecedingSiblings(parent, candidates);
        }
        break;
    case CTestAnalyzerCoverage::ESiblingsAndParent:
        if (parent) {
            appendPrecedingSiblings(parent, candidates);
            CTestSpecificationSPtr grandParent = parent->getParentTestSpecification();
            if (grandParent) {
                candidates->addDerivedTestSpec(-1, grandParent);
            }
        }
        break;
    case CTestAnalyzerCoverage::EAll:
        // Climbs to the root, adding each ancestor above the parent before that ancestor's
        // preceding siblings. With A and B under R, P0 and P1 under B, and T under P1, the order
        // is P0, B, A, R.
        for (CTestSpecificationSPtr current = parent; current;) {
            appendPrecedingSiblings(current, candidates);
            current = current->getParentTestSpecification();
            if (current) {
                candidates->addDerivedTestSpec(-1, current);
            }
        }
        break;
    // The scope is held as a plain int, so a value outside the enumeration can arrive here. The
    // testId reported is the parent's, or empty when there is no parent.
    default:
        throw VELM_EXC(IllegalArgumentException, MSG_UNKNOWN_MERGE_SCOPE)
            .addData("mergeScope", mergeScope)
            .addData("testId", parent ? parent->getTestId() : std::string());
    }
    return candidates;
}

} // namespace velm
