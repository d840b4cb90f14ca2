/*
 * Keeps test and group results by test tree node, in the order they were put, and builds the group
 * results from the test results. createGroupResults walks the group tree through buildGroupResult,
 * which hands down the chain of open group results, outermost first. addTestResults adds each test
 * result of a group to the whole chain, so a group has the results of its subgroups before it is
 * finalized. The test results must therefore be stored before the group results are created. A
 * failure is recorded in the result of the group where it occurred, and the groups beside it are
 * still built. CTestReportStatistic counts errors by kind separately from this.
 */
#include "results/ctestreportcontainer.h"

#include <algorithm>

#include "analyzers/ccoveragecontroller2.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_NO_NODE[] = "A test result can not be stored without its test tree node!";
const char MSG_NO_CONTAINER[] = "Can not assign from an empty report container!";
const char MSG_NO_GROUP[] = "Can not create group results without a group!";
const char MSG_NO_ANALYZER_FILE[] = "Coverage in group is active, but analyzer file name is not specified!";
const char MSG_NO_CONNECTIONS[] = "Group coverage needs the connections of the cores!";
const char MSG_NO_HOST_VARS[] = "Group coverage needs host variables!";

// Both variables are set before the analyzer file name is expanded, so a name containing them can
// differ for each group and core.
const char HOST_VAR_GROUP_ID[] = "${_groupId}";
const char HOST_VAR_CORE_ID[] = "${_coreId}";
// A new recording in the document, as every group run starts one.
const char OPEN_MODE_NEW_RECORDING[] = "w";
const char TRIGGER_ENABLE_COVERAGE[] = "EnableCoverage";
const char TRIGGER_ENABLE_PROFILER[] = "EnableProfiler";
const char TEXT_TRUE[] = "TRUE";
const char TEXT_FALSE[] = "FALSE";
const int GROUP_TRIGGER = 0;

const char KEY_REPORT_STATISTIC[] = "reportStatistic";

// Joins both parts of an IException, which is why the handlers below catch that type before
// std::exception, where what() alone is taken.
std::string exceptionText(const IException &exc)
{
    return exc.getDescription() + "\n" + exc.getData();
}

// Removes the result from the end of the chain only when it is still there.
void popFromChain(std::vector<CTestGroupResultSPtr> &chain, const CTestGroupResultSPtr &result)
{
    if (!chain.empty() && chain.back() == result)
        chain.pop_back();
}

} // namespace

CTestReportStatistic::CTestReportStatistic()
    : m_noOfTests(0), m_exceptionErrors(0), m_failures(0), m_expressionErrors(0), m_coverageErrors(0),
      m_codeProfilerErrors(0), m_dataProfilerErrors(0), m_scriptErrors(0), m_stubErrors(0),
      m_testPointErrors(0), m_stackUsageErrors(0)
{
}

void CTestReportStatistic::analyzeResult(const CTestResultSPtr &result)
{
    // An empty result is not counted as a test.
    if (!result)
        return;
    ++m_noOfTests;
    if (result->isError()) {
        if (result->isException())
            ++m_exceptionErrors;
        else
            ++m_failures;
    }
    // The kinds are tested independently of each other and of the split above, so one result can
    // raise several counters. A result that is an error without an exception and has a stub and a
    // script error adds 1 to the failures, 1 to the stub errors and 1 to the script errors.
    if (result->isExpressionError())
        ++m_expressionErrors;
    if (result->isCodeCoverageError())
        ++m_coverageErrors;
    if (result->isProfilerCodeError())
        ++m_codeProfilerErrors;
    if (result->isProfilerDataError())
        ++m_dataProfilerErrors;
    if (result->isScriptError())
        ++m_scriptErrors;
    if (result->isStubError())
        ++m_stubErrors;
    if (result->isTestPointError())
        ++m_testPointErrors;
    if (result->isStackUsageError())
        ++m_stackUsageErrors;
}

void CTestReportStatistic::serialize(const IEmitterSPtr &emitter) const
{
    CTestBase::requireEmitter(emitter);
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    emitter->writeString(KEY_REPORT_STATISTIC);
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    // The sum of all errors uses just the two exclusive counters. Adding the kinds as well would
    // count a test repeatedly: 2 exceptions and 3 failures give 5, however many kinds the 3
    // failures show.
    const std::pair<const char *, uint32_t> pairs[] = {
        {"noOfTests", m_noOfTests},
        {"allErrors", m_exceptionErrors + m_failures},
        {"exceptionErrors", m_exceptionErrors},
        {"failures", m_failures},
        {"expressionErrors", m_expressionErrors},
        {"coverageErrors", m_coverageErrors},
        {"codeProfilerErrors", m_codeProfilerErrors},
        {"dataProfilerErrors", m_dataProfilerErrors},
        {"scriptErrors", m_scriptErrors},
        {"stubErrors", m_stubErrors},
        {"testPointErrors", m_testPointErrors},
        {"stackUsageErrors", m_stackUsageErrors},
    };
    for (const auto &pair : pairs)
        emitter->writeMappingPair(pair.first, static_cast<uint64_t>(pair.second));
    emitter->mapEnd();
    emitter->mapEnd();
}

template <class Result>
void CTestReportContainer::Part<Result>::put(const NodeKey &key, const std::shared_ptr<Result> &result)
{
    // The map and the order list hold the same keys, each once. Putting a known key again replaces
    // its result and moves it to the end: A, B, C becomes B, C, A after A is put again. Without
    // the erase, A would be iterated twice.
    auto existing = results.find(key);
    if (existing != results.end()) {
        order.erase(std::find(order.begin(), order.end(), key));
        existing->second = result;
    } else {
        results.emplace(key, result);
    }
    order.push_back(key);
}

template <class Result>
std::shared_ptr<Result> CTestReportContainer::Part<Result>::get(const NodeKey &key) const
{
    // A missing key and a key stored with an empty result both give an empty pointer.
    auto found = results.find(key);
    return found == results.end() ? std::shared_ptr<Result>() : found->second;
}

template <class Result>
std::shared_ptr<Result> CTestReportContainer::Part<Result>::next()
{
    // The cursor moves on with each call and goes back to the start only in clear(), so a caller
    // has to know how many results to fetch; one call too many throws.
    if (cursor >= order.size())
        VELM_THROW(IllegalStateException, "There are no more results to iterate!")
            .addData("cursor", static_cast<uint64_t>(cursor));
    return get(order[cursor++]);
}

template <class Result>
void CTestReportContainer::Part<Result>::clear()
{
    results.clear();
    order.clear();
    cursor = 0;
}

CTestReportContainer::CTestReportContainer() = default;

void CTestReportContainer::putTestResult(const CTestTreeNodeSPtr &node, const CTestResultBaseSPtr &result)
{
    if (!node)
        VELM_THROW(IllegalArgumentException, MSG_NO_NODE);
    // The node decides which part takes the result. A result whose class does not fit the node is
    // stored as an empty pointer: the key exists and is iterated, but a lookup finds nothing.
    if (node->isGroup())
        m_groupResults.put(node, std::dynamic_pointer_cast<CTestGroupResult>(result));
    else
        m_testResults.put(node, std::dynamic_pointer_cast<CTestResult>(result));
}

CTestResultSPtr CTestReportContainer::getTestResult(const CTestTreeNodeSPtr &node) const
{
    return m_testResults.get(node);
}

CTestGroupResultSPtr CTestReportContainer::getGroupResult(const CTestTreeNodeSPtr &node) const
{
    return m_groupResults.get(node);
}

CTestResultSPtr CTestReportContainer::nextTestResult() { return m_testResults.next(); }
CTestGroupResultSPtr CTestReportContainer::nextGroupResult() { return m_groupResults.next(); }

void CTestReportContainer::createGroupResults(const CMulticoreConnectionMgrSPtr &mccMgr,
                                              const CTestFilterControllerSPtr &filterCtrl,
                                              const CTestHostVarsSPtr &hostVars, const CTestGroupSPtr &group)
{
    if (!group)
        VELM_THROW(IllegalArgumentException, MSG_NO_GROUP);
    std::vector<CTestGroupResultSPtr> chain;
    try {
        buildGroupResult(mccMgr, filterCtrl, hostVars, group, chain);
    } catch (std::exception &exc) {
        // Reached by what escapes the handlers inside buildGroupResult, such as a failure while a
        // result is stored. The group then still gets an entry, holding just the exception text.
        m_groupResults.put(group, std::make_shared<CTestGroupResult>(group, exc.what()));
    }
}

CTestGroupResultSPtr CTestReportContainer::buildGroupResult(const CMulticoreConnectionMgrSPtr &mccMgr,
                                                            const CTestFilterControllerSPtr &filterCtrl,
                                                            const CTestHostVarsSPtr &hostVars,
                                                            const CTestGroupSPtr &group,
                                                            std::vector<CTestGroupResultSPtr> &chain)
{
    auto result = std::make_shared<CTestGroupResult>(group);
    // From here on the result also receives the test results of the subgroups, until it is popped.
    chain.push_back(result);

    CCoverageController2SPtr coverageDoc;
    std::string analyzerFileName;
    bool isResultAdded = false;
    // A failure can come before or after the regular pop below. In the second case the end of the
    // chain is already the parent, which popFromChain leaves in place because it compares the
    // pointers first.
    auto recordFailure = [&](const std::string &text) {
        result->setExceptionString(text);
        popFromChain(chain, result);
    };
    try {
        if (group->getCoverageExportConfig(true)->isActive() == E_TRUE) {
            // Connections and host variables are demanded only with an active coverage export; a
            // group without one is built even when both are empty.
            if (!mccMgr)
                VELM_THROW(IllegalArgumentException, MSG_NO_CONNECTIONS).addData("groupId", group->getId());
            if (!hostVars)
                VELM_THROW(IllegalArgumentException, MSG_NO_HOST_VARS).addData("groupId", group->getId());
            const std::string coreId = group->getFilter(true)->getCoreId();
            ConnectionMgrSPtr connection = mccMgr->getConnectionMgr(coreId);
            hostVars->setValue(HOST_VAR_GROUP_ID, group->getId());
            hostVars->setValue(HOST_VAR_CORE_ID, coreId);
            analyzerFileName = hostVars->replaceHostVars(group->getMergedAnalyzerFileName());
            if (analyzerFileName.empty()) {
                // Opening a document without a name would ask the user in the
                // IDE; the group is reported without coverage instead.
                result->setExceptionString(MSG_NO_ANALYZER_FILE);
            } else {
                coverageDoc = std::make_shared<CCoverageController2>(connection, analyzerFileName,
                                                                     OPEN_MODE_NEW_RECORDING);
                // The scope and the trigger options are set before any results are collected:
                // coverage is switched on and the profiler off, both on the same trigger.
                coverageDoc->setScope(GROUP_TRIGGER, CCoverageController2::EScopeAllDownloadedCode);
                coverageDoc->setTriggerOption(GROUP_TRIGGER, TRIGGER_ENABLE_COVERAGE, TEXT_TRUE);
                coverageDoc->setTriggerOption(GROUP_TRIGGER, TRIGGER_ENABLE_PROFILER, TEXT_FALSE);
            }
        }

        // The group's own tests come before its subgroups. Each subgroup then repeats this with a
        // chain that is one longer, so a test two levels below the top group is added to three
        // results.
        isResultAdded = addTestResults(group, chain);

        CTestBaseListSPtr children = group->getChildren(true);
        for (const CTestBaseSPtr &child : children->getElements()) {
            CTestGroupSPtr childGroup = CTestGroup::cast(child);
            if (!childGroup)
                continue;
            // A failing subgroup returns a result with its exception text instead of throwing, so
            // the loop goes on with the next one.
            CTestGroupResultSPtr childResult = buildGroupResult(mccMgr, filterCtrl, hostVars, childGroup, chain);
            if (childResult->isError())
                result->setChildGroupError(true);
        }

        // By now the subgroups have added everything they have, so the result can leave the chain
        // and be computed. The coverage document is still open at this point, since
        // finalizeResults works with it.
        popFromChain(chain, result);
        result->finalizeResults(filterCtrl, group, hostVars, coverageDoc, analyzerFileName);
    } catch (IException &exc) {
        recordFailure(exceptionText(exc));
    } catch (std::exception &exc) {
        recordFailure(exc.what());
    }

    // Runs after a recorded failure too, so a document that was created is saved in either case.
    if (coverageDoc) {
        // A document that can not be saved or closed is this group's failure,
        // not its parent's, and does not stop the groups after it.
        try {
            coverageDoc->save();
            if (group->isCloseAfterTest())
                coverageDoc->close();
        } catch (IException &exc) {
            result->setExceptionString(exceptionText(exc));
        } catch (std::exception &exc) {
            result->setExceptionString(exc.what());
        }
    }

    // A group without tests of its own is stored when its subgroups supplied some, and a failed
    // group is stored even without results. Subgroups are stored before their parent, because this
    // follows the recursion. The result is returned in any case, since the parent asks it for
    // errors.
    if (isResultAdded || result->hasResults() || result->isException())
        m_groupResults.put(group, result);
    return result;
}

bool CTestReportContainer::addTestResults(const CTestGroupSPtr &ownerParent,
                                          const std::vector<CTestGroupResultSPtr> &chain)
{
    bool isAdded = false;
    // Depth first in order, without recursion: derived test cases may nest
    // deeper than the stack allows.
    std::vector<CTestGroupSPtr> pending(ownerParent->getTestOwnerGroups().rbegin(),
                                        ownerParent->getTestOwnerGroups().rend());
    // Groups are pushed in reverse because the last one is taken first. With owners A and B, where
    // A has the derived A1 and A2, the list goes from B, A to B, A2, A1, and the visiting order is
    // A, A1, A2, B.
    while (!pending.empty()) {
        CTestGroupSPtr owner = pending.back();
        pending.pop_back();
        CTestSpecificationSPtr testSpec = owner->getOwnedTestSpec();
        if (owner->isBelongsToFilterGroup() && testSpec) {
            // An entry kept empty (a result of the other class) is skipped.
            CTestResultSPtr testResult = m_testResults.get(testSpec);
            if (testResult) {
                for (const CTestGroupResultSPtr &groupResult : chain)
                    groupResult->addTestResult(testSpec, testResult);
                isAdded = true;
            }
        }
        // Derived groups are followed even when their owner is outside the filter or has no
        // result, as they may have results themselves.
        const TestGroupVector &derived = owner->getTestOwnerGroups();
        pending.insert(pending.end(), derived.rbegin(), derived.rend());
    }
    return isAdded;
}

void CTestReportContainer::clearResults()
{
    m_testResults.clear();
    m_groupResults.clear();
}

void CTestReportContainer::assign(const CTestReportContainerSPtr &other)
{
    if (!other)
        VELM_THROW(IllegalArgumentException, MSG_NO_CONTAINER);
    // Assigning a container to itself changes nothing.
    if (other.get() == this)
        return;
    // The pointers are copied, not the results, so both containers refer to the same result
    // objects afterwards. Map and order are taken together to keep their keys in step, and the
    // cursors of this container stay where they are.
    m_testResults.results = other->m_testResults.results;
    m_testResults.order = other->m_testResults.order;
    m_groupResults.results = other->m_groupResults.results;
    m_groupResults.order = other->m_groupResults.order;
}

std::string CTestReportContainer::toString() const
{
    std::string text = "CTestReportContainer:\n  CTestGroupResult:\n";
    // Walks the map and not the order list, so the text need not follow the order in which results
    // were put. Entries kept empty are left out.
    for (const auto &entry : m_groupResults.results)
        if (entry.second)
            text += entry.second->toString();
    text += "  CTestCaseResult:\n";
    for (const auto &entry : m_testResults.results)
        if (entry.second)
            text += entry.second->toString();
    return text;
}

} // namespace velm
