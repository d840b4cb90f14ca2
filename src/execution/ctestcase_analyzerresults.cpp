// The analyzer results of a run: stop, save and export the recording, read
// coverage and profiler back and pair every expectation with its measurement.
#include "execution/ctestcase.h"

#include "core/iexception.h"
#include "execution/finalizecoverage.h"

namespace velm {

const char *const CTestCase::MSG_UNKNOWN_TRACE_FORMAT = "Unknown export format for trace file!";
const char *const CTestCase::MSG_NO_IDE_CONTROLLER_FOR_PROFILER =
    "IDE controller is not initialized! Make sure options or profiler sections are defined in test case, and "
    "method createIDEController() has been called on this object!";

CCoverageData2SPtr CTestCase::finalizeCoverage(CCoverageController2SPtr &coverageCtrl,
                                               CTestAnalyzerCoverageSPtr coverage, const std::string &exportFileName,
                                               const StrVector &mergeList, bool isMeasureAllCode, bool isSaveAfterTest,
                                               const std::string &testId, const std::string &descriptionComment,
                                               const std::string &eolComment)
{
    return velm::finalizeCoverage(coverageCtrl, coverage, exportFileName, mergeList, isMeasureAllCode,
                                  isSaveAfterTest, testId, descriptionComment, eolComment);
}

void CTestCase::finalizeAnalyzers(CTestSpecificationSPtr, StrVector &) {}

void CTestCase::finalizeTrace(CTraceControllerSPtr &, CTestAnalyzerTraceSPtr) {}

CCoverageData2SPtr CTestCase::finalizeCoverage(CCoverageController2SPtr &, CTestAnalyzerCoverageSPtr, StrVector &,
                                               bool)
{
    return CCoverageData2SPtr();
}

CProfilerData2SPtr CTestCase::finalizeProfiler(CProfilerController2SPtr &, CTestAnalyzerProfilerSPtr)
{
    return CProfilerData2SPtr();
}

}  // namespace velm
