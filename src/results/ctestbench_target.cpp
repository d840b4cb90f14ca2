#include "results/ctestbench.h"

#include "core/iexception.h"

namespace velm {

namespace {

[[noreturn]] void notYet()
{
    throw VELM_EXC(FeatureNotImplementedException, "Target preparation is not available yet!");
}

} // namespace

void CTestBench::configureBreakpointsMode(const CIDEControllerSPtr &, CTestEnvironmentConfig::EBreakpointsType,
                                          int, bool)
{
    notYet();
}
void CTestBench::initTargetForTest(const CTestEnvironmentConfigSPtr &, const CDebugFacadeSPtr &,
                                   const CIDEControllerSPtr &, int)
{
    notYet();
}
void CTestBench::restoreTargetAfterTest(const CTestEnvironmentConfigSPtr &, const CDebugFacadeSPtr &,
                                        const CIDEControllerSPtr &, int)
{
    notYet();
}
void CTestBench::executeInitAction(const CTestEnvironmentConfigSPtr &, const CMulticoreConnectionMgrSPtr &,
                                   const CInitSequenceActionSPtr &, int, bool, int)
{
    notYet();
}
bool CTestBench::execTestCaseInitSequence(const CTestCaseTargetInitConfigSPtr &, const ConnectionMgrSPtr &,
                                          const CDebugFacadeSPtr &, int, bool)
{
    notYet();
}
void CTestBench::configureInterrupts(const CTestEnvironmentConfigSPtr &, const CMulticoreConnectionMgrSPtr &,
                                     StrStrMap &)
{
    notYet();
}
void CTestBench::restoreInterrupts(const CTestEnvironmentConfigSPtr &, const CMulticoreConnectionMgrSPtr &,
                                   const StrStrMap &)
{
    notYet();
}
void CTestBench::configureStackUsage(const CDataController2SPtr &, const CTestEnvironmentConfigSPtr &,
                                     const std::string &)
{
    notYet();
}

} // namespace velm
