#include "results/ctestbench.h"

#include "core/iexception.h"

namespace velm {

namespace {

[[noreturn]] void notYet()
{
    throw VELM_EXC(FeatureNotImplementedException, "Test groups are not available yet!");
}

} // namespace

void CTestBench::assignTestCasesToGroups(const CTestFilterControllerSPtr &) { notYet(); }
void CTestBench::refreshSymbolsAndGroupsIfEmpty(const CMulticoreConnectionMgrSPtr &,
                                                const CTestEnvironmentConfigSPtr &)
{
    notYet();
}
void CTestBench::calculateGroupResults(const CMulticoreConnectionMgrSPtr &, const CTestEnvironmentConfigSPtr &)
{
    notYet();
}
void CTestBench::addUserInfoToReportConfig(const CTestReportConfigSPtr &, const std::string &,
                                           const std::string &, const std::string &, const std::string &)
{
    notYet();
}
bool CTestBench::isTestWithScripts(const CTestSpecificationSPtr &) { notYet(); }
CTestSpecificationSPtr CTestBench::getCvrgFilterCandidates(const CTestSpecificationSPtr &) { notYet(); }

} // namespace velm
