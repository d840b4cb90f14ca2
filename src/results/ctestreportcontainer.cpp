#include "results/ctestreportcontainer.h"

#include "core/iexception.h"

namespace velm {

namespace {

[[noreturn]] void notYet()
{
    throw VELM_EXC(FeatureNotImplementedException, "Report containers are not available yet!");
}

} // namespace

CTestReportStatistic::CTestReportStatistic()
    : m_noOfTests(0), m_exceptionErrors(0), m_failures(0), m_expressionErrors(0), m_coverageErrors(0),
      m_codeProfilerErrors(0), m_dataProfilerErrors(0), m_scriptErrors(0), m_stubErrors(0),
      m_testPointErrors(0), m_stackUsageErrors(0)
{
}

void CTestReportStatistic::analyzeResult(const CTestResultSPtr &) { notYet(); }
void CTestReportStatistic::serialize(const IEmitterSPtr &) const { notYet(); }

template <class Result>
void CTestReportContainer::Part<Result>::put(const NodeKey &, const std::shared_ptr<Result> &)
{
    notYet();
}

template <class Result>
std::shared_ptr<Result> CTestReportContainer::Part<Result>::get(const NodeKey &) const
{
    return std::shared_ptr<Result>();
}

template <class Result>
std::shared_ptr<Result> CTestReportContainer::Part<Result>::next()
{
    notYet();
}

template <class Result>
void CTestReportContainer::Part<Result>::clear()
{
    results.clear();
    order.clear();
    cursor = 0;
}

CTestReportContainer::CTestReportContainer() = default;

void CTestReportContainer::putTestResult(const CTestTreeNodeSPtr &, const CTestResultBaseSPtr &) { notYet(); }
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

void CTestReportContainer::createGroupResults(const CMulticoreConnectionMgrSPtr &,
                                              const CTestFilterControllerSPtr &,
                                              const CTestHostVarsSPtr &, const CTestGroupSPtr &)
{
    notYet();
}

void CTestReportContainer::clearResults()
{
    m_testResults.clear();
    m_groupResults.clear();
}

void CTestReportContainer::assign(const CTestReportContainerSPtr &) { notYet(); }
std::string CTestReportContainer::toString() const { notYet(); }

CTestGroupResultSPtr CTestReportContainer::buildGroupResult(const CMulticoreConnectionMgrSPtr &,
                                                            const CTestFilterControllerSPtr &,
                                                            const CTestHostVarsSPtr &,
                                                            const CTestGroupSPtr &,
                                                            std::vector<CTestGroupResultSPtr> &)
{
    notYet();
}

void CTestReportContainer::addTestResults(const CTestGroupSPtr &, const std::vector<CTestGroupResultSPtr> &)
{
    notYet();
}

} // namespace velm
