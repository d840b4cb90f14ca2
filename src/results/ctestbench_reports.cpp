#include "results/ctestbench.h"

#include "core/iexception.h"

namespace velm {

namespace {

[[noreturn]] void notYet()
{
    throw VELM_EXC(FeatureNotImplementedException, "Test reports are not available yet!");
}

} // namespace

void CTestBench::saveTestResults(const CTestReportContainerSPtr &, const CTestReportConfigSPtr &) { notYet(); }
void CTestBench::saveXML(const CTestReportContainerSPtr &, const CTestReportConfigSPtr &) { notYet(); }
void CTestBench::saveYAML(const CTestReportContainerSPtr &, const CTestReportConfigSPtr &) { notYet(); }
void CTestBench::saveCSV(const CTestReportContainerSPtr &, const CTestReportConfigSPtr &) { notYet(); }
void CTestBench::createDirIfNotExists(std::string) { notYet(); }
void CTestBench::copyFileToEmitter(const std::string &, const IEmitterSPtr &, int) { notYet(); }

} // namespace velm
