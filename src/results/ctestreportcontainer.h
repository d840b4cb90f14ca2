// All results of one run: one test result per test specification and one
// group result per test group, each kept for its tree node in the order in
// which it was put, and the counters over the test results that a report
// writes as its statistics.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cmulticoreconnectionmgr.h"
#include "execution/ctestfiltercontroller.h"
#include "execution/ctesthostvars.h"
#include "results/ctestgroupresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestgroup.h"
#include "testspec/ctesttreenode.h"
#include "yaml/iemitter.h"

namespace velm {

class CTestReportContainer;
typedef std::shared_ptr<CTestReportContainer> CTestReportContainerSPtr;

// Counts test results by kind of error; a result counts in every counter
// whose predicate holds.
class CTestReportStatistic {
public:
    CTestReportStatistic();

    // An empty result is not counted.
    void analyzeResult(const CTestResultSPtr &result);
    uint32_t getErrors() const { return m_exceptionErrors; }
    uint32_t getFailures() const { return m_failures; }
    uint32_t getNoOfTests() const { return m_noOfTests; }
    void serialize(const IEmitterSPtr &emitter) const;

private:
    uint32_t m_noOfTests;
    uint32_t m_exceptionErrors;
    uint32_t m_failures;
    uint32_t m_expressionErrors;
    uint32_t m_coverageErrors;
    uint32_t m_codeProfilerErrors;
    uint32_t m_dataProfilerErrors;
    uint32_t m_scriptErrors;
    uint32_t m_stubErrors;
    uint32_t m_testPointErrors;
    uint32_t m_stackUsageErrors;
};

class CTestReportContainer {
public:
    CTestReportContainer();

    // A group node's result goes to the group results, any other node's to
    // the test results; a result of the other class is kept as an empty
    // entry. A node put again replaces its result and moves to the end.
    void putTestResult(const CTestTreeNodeSPtr &node, const CTestResultBaseSPtr &result);
    // Empty when the node has no result.
    CTestResultSPtr getTestResult(const CTestTreeNodeSPtr &node) const;
    CTestGroupResultSPtr getGroupResult(const CTestTreeNodeSPtr &node) const;
    int getNoOfTestResults() const { return static_cast<int>(m_testResults.results.size()); }
    int getNoOfTestGroupResults() const { return static_cast<int>(m_groupResults.results.size()); }

    // Iteration in put order; putting or clearing results while iterating
    // is not supported. An entry kept empty comes back as an empty pointer.
    void resetTestResultIterator() { m_testResults.cursor = 0; }
    bool hasNextTestResult() const { return m_testResults.cursor < m_testResults.order.size(); }
    CTestResultSPtr nextTestResult();
    void resetGroupResultIterator() { m_groupResults.cursor = 0; }
    bool hasNextGroupResult() const { return m_groupResults.cursor < m_groupResults.order.size(); }
    CTestGroupResultSPtr nextGroupResult();

    // Builds and stores the results of the group and of every group below
    // it; a failure is recorded in the failing group's result.
    void createGroupResults(const CMulticoreConnectionMgrSPtr &mccMgr,
                            const CTestFilterControllerSPtr &filterCtrl,
                            const CTestHostVarsSPtr &hostVars, const CTestGroupSPtr &group);

    void clearResults();
    // Shares the other container's results; the cursors stay.
    void assign(const CTestReportContainerSPtr &other);
    std::string toString() const;

private:
    // The node is held, so that its identity cannot be taken by a new node
    // while its result is kept.
    typedef CTestTreeNodeSPtr NodeKey;

    template <class Result>
    struct Part {
        std::map<NodeKey, std::shared_ptr<Result>> results;
        std::vector<NodeKey> order;
        size_t cursor = 0;

        void put(const NodeKey &key, const std::shared_ptr<Result> &result);
        std::shared_ptr<Result> get(const NodeKey &key) const;
        std::shared_ptr<Result> next();
        void clear();
    };

    CTestGroupResultSPtr buildGroupResult(const CMulticoreConnectionMgrSPtr &mccMgr,
                                          const CTestFilterControllerSPtr &filterCtrl,
                                          const CTestHostVarsSPtr &hostVars,
                                          const CTestGroupSPtr &group,
                                          std::vector<CTestGroupResultSPtr> &chain);
    // Adds the results of the group's test cases, derived ones included, to
    // every result on the chain; true when one was added.
    bool addTestResults(const CTestGroupSPtr &ownerParent,
                        const std::vector<CTestGroupResultSPtr> &chain);

    Part<CTestResult> m_testResults;
    Part<CTestGroupResult> m_groupResults;
};

} // namespace velm
