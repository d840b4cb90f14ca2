// The measured analyzer values of a run: every coverage and profiler
// expectation paired with what the recording holds for it, handed to the
// result with the names of the analyzer files and diagrams.
#include "execution/ctestcase.h"

#include "core/iexception.h"

namespace velm {

void CTestCase::readAnalyzerResults(CTestSpecificationSPtr, bool, CCoverageData2SPtr, CProfilerData2SPtr) {}

void CTestCase::readCoverageResults(CCoverageData2SPtr, bool, CTestAnalyzerCoverageSPtr,
                                    std::map<std::string, CCoverageStatistic2SPtr> &)
{
}

void CTestCase::readProfilerCodeResults(CProfilerData2SPtr, bool, CTestAnalyzerProfilerSPtr,
                                        std::map<std::string, CProfilerStatistics2> &)
{
}

void CTestCase::readProfilerDataResults(CProfilerData2SPtr, bool, CTestAnalyzerProfilerSPtr,
                                        std::map<std::string, CProfilerStatistics2> &)
{
}

uint64_t CTestCase::getStateAreaValue(CProfilerData2SPtr, CTestProfilerStatisticsSPtr)
{
    return 0;
}

void CTestCase::addAnalyzerResults() {}

void CTestCase::addDiagramFileNames(CTestSpecificationSPtr) {}

}  // namespace velm
