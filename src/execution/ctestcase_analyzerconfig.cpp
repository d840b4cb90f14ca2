// The analyzer configuration of a run: document, controllers, trigger, areas,
// slow run and the start of recording.
#include "execution/ctestcase.h"

#include "core/iexception.h"
#include "yaml/cyamlutil.h"

namespace velm {

const char *const CTestCase::MSG_APPEND_MODE_NOT_ALLOWED =
    "Invalid analyzer configuration!\nIf trace or profiler are active, then analyzer can not run in append mode!\n"
    "Please set analyzer open mode section to 'Write'.";
const char *const CTestCase::MSG_NO_ANALYZER_DOCUMENT =
    "At least one of trace, coverage, or profiler is active, but document name is not specified for analyzer! "
    "Please specify one in 'Analyzer' section.";
const char *const CTestCase::MSG_INVALID_OPEN_MODE = "Invalid analyzer doc open mode!";
const char *const CTestCase::MSG_NO_IDE_CONTROLLER =
    "IDE controller == NULL! Initialize it by calling method createIDEController()!";

void CTestCase::configureTraceCvrgProf(CTestSpecificationSPtr, bool) {}

void CTestCase::waitForAnalyzerToDownloadData(int) {}

std::string CTestCase::getOpenMode(CTestAnalyzerSPtr)
{
    return std::string();
}

std::string CTestCase::getDefaultDownloadFile()
{
    return std::string();
}

CAnalyzerDocControllerSPtr CTestCase::createAnalyzerDocController(CTestAnalyzerSPtr)
{
    return CAnalyzerDocControllerSPtr();
}

CTraceControllerSPtr CTestCase::createTraceController(CTestAnalyzerSPtr, CTestAnalyzerTraceSPtr)
{
    return CTraceControllerSPtr();
}

CCoverageController2SPtr CTestCase::createCoverageController(CTestAnalyzerSPtr, CTestAnalyzerCoverageSPtr)
{
    return CCoverageController2SPtr();
}

CProfilerController2SPtr CTestCase::createProfilerController(CTestAnalyzerSPtr, CTestAnalyzerProfilerSPtr)
{
    return CProfilerController2SPtr();
}

void CTestCase::configureCoverage(CCoverageController2SPtr, CTestAnalyzerCoverageSPtr, int) {}

void CTestCase::configureProfiler(CProfilerController2SPtr, CTestAnalyzerProfilerSPtr, int) {}

void CTestCase::stopAnalyzerAfterFailure() {}

// The test id and function as the analyzer-file factory makes them safe for
// file names: a test id with a '/' must not place a file outside its folder.
std::string CTestCase::replaceAnalyzerFileVars(const std::string &fileName)
{
    CTestHostVars vars(m_hostVars);
    vars.setValue(CTestHostVars::RESERVED_TEST_ID, CYAMLUtil::replaceInvalidChars(m_testSpec->getTestId()));
    vars.setValue(CTestHostVars::RESERVED_FUNC_UNDER_TEST,
                  CYAMLUtil::replaceInvalidChars(m_testSpec->getFunctionUnderTest(true)->getName()));
    return vars.replaceHostVars(fileName);
}

}  // namespace velm
