// The analyzer configuration of a run: document, controllers, trigger, areas,
// slow run and the start of recording.
#include "execution/ctestcase.h"

#include <set>

#include "analyzers/documentwait.h"
#include "core/cpath.h"
#include "controllers/ctestcasecontroller.h"
#include "core/iexception.h"
#include "core/argumentcheck.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestprofilerstatistics.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

// Prepares the analyzer for a test run and holds the waits and the stop after a failure that go
// with it. configureTraceCvrgProf opens the analyzer document first, attaches the trace, coverage
// and profiler controllers to it, picks the trigger, fills in the measured areas and finally
// starts or resumes recording. The steps share m_analyzerDoc, which is created only in run mode
// M_START, so a null pointer means that there is nothing to record. Document names pass through
// replaceAnalyzerFileVars before use, so that the controllers reach the same document.
const char TRIGGER_ENABLE_COVERAGE[] = "EnableCoverage";
const char TRIGGER_ENABLE_PROFILER[] = "EnableProfiler";
const char START_WHEN_CPU_STARTS[] = "Trigger.Global.StartWhenCPUStarts";
const char DISCARD_EXEC_IN_UNKNOWN_CONTEXT[] = "Profiler.DiscardExecInUnknownContext";
const char TEXT_TRUE[] = "TRUE";
const char TEXT_FALSE[] = "FALSE";
// The controllers attach to the document that the document step opened.
const char OPEN_AS_IS[] = "u";
const DWORD DOCUMENT_POLLING_MS = 100;
const DWORD ANALYZER_DATA_POLLING_MS = 50;

// Trace has no flag of its own here: with both flags false the result is ETraceOnly, whether or
// not the trace section is active.
CAnalyzerDocController::EAnalysisType analysisType(bool isCoverage, bool isProfiler)
{
    if (isCoverage && isProfiler) {
        return CAnalyzerDocController::EBoth;
    }
    if (isCoverage) {
        return CAnalyzerDocController::ECoverage;
    }
    return isProfiler ? CAnalyzerDocController::EProfiler : CAnalyzerDocController::ETraceOnly;
}

}  // namespace

const char *const CTestCase::MSG_APPEND_MODE_NOT_ALLOWED =
    "Invalid analyzer configuration!\nIf trace or profiler are active, then analyzer can not run in append mode!\n"
    "Please set analyzer open mode section to 'Write'.";
const char *const CTestCase::MSG_NO_ANALYZER_DOCUMENT =
    "At least one of trace, coverage, or profiler is active, but document name is not specified for analyzer! "
    "Please specify one in 'Analyzer' section.";
const char *const CTestCase::MSG_INVALID_OPEN_MODE = "Invalid analyzer doc open mode!";
const char *const CTestCase::MSG_NO_IDE_CONTROLLER =
    "IDE controller == NULL! Initialize it by calling method createIDEController()!";
const char *const CTestCase::MSG_DOCUMENT_NOT_LOADED =
    "The analyzer document did not load within the test's time-out: the test did not start!";

// With isConfigure false the call does nothing, and testSpec may then be null, since it is checked
// only afterwards. Otherwise an IDE controller must exist, because getDefaultDownloadFile throws
// without one, even in a run mode that opens no document.
void CTestCase::configureTraceCvrgProf(CTestSpecificationSPtr testSpec, bool isConfigure)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    if (!isConfigure) {
        return;
    }
    VELM_REQUIRE_ARGUMENT(testSpec);
    CTestAnalyzerSPtr analyzer = testSpec->getAnalyzer(true);
    CTestAnalyzerTraceSPtr trace = analyzer->getTrace(true);
    CTestAnalyzerCoverageSPtr coverage = analyzer->getCoverage(true);
    CTestAnalyzerProfilerSPtr profiler = analyzer->getProfiler(true);

    const bool isCoverage = coverage->isActive() == E_TRUE;
    const bool isProfiler = profiler->isActive() == E_TRUE;
    // Tested before any document is opened. With coverage off, an active trace or profiler is
    // enough to refuse append mode; with coverage on, append passes.
    if ((isProfiler || trace->isActive() == E_TRUE) && analyzer->getOpenMode() == CTestAnalyzer::EAppend &&
        !isCoverage) {
        VELM_THROW(IllegalArgumentException, MSG_APPEND_MODE_NOT_ALLOWED);
    }

    // The document step comes first: it opens the document in the configured mode and switches
    // coverage and profiler off. The coverage and profiler steps then switch their own option on,
    // so running them earlier would lose it.
    createAnalyzerDocController(analyzer);
    createTraceController(analyzer, trace);
    createCoverageController(analyzer, coverage);
    createProfilerController(analyzer, profiler);

    const bool isPredefTrigger = analyzer->isPredefinedTrigger() == E_TRUE;
    // Stays -1 outside M_START. That value reaches no controller, because the coverage and
    // profiler controllers are then null and both configure methods return early.
    int triggerIdx = -1;
    if (analyzer->getRunMode() == CTestAnalyzer::M_START && m_analyzerDoc) {
        const std::string triggerName = analyzer->getTriggerName();
        if (!triggerName.empty()) {
            triggerIdx = m_analyzerDoc->getTriggerIndex(triggerName, false);
            if (triggerIdx < 0) {
                triggerIdx = m_analyzerDoc->createTrigger(triggerName);
            }
            m_analyzerDoc->select(triggerIdx);
        } else {
            triggerIdx = m_analyzerDoc->getActiveTriggerIndex();
        }
        // A predefined trigger keeps its own analysis type and, further down, also its coverage
        // and profiler settings.
        if (!isPredefTrigger) {
            m_analyzerDoc->setAnalysisType(triggerIdx, analysisType(isCoverage, isProfiler));
        }
    }

    // Cut at a '\' or a '/', as the profiler's area names qualify their
    // download file.
    std::string folder;
    std::string baseName;
    std::string extension;
    CPath::splitPath(getDefaultDownloadFile(), folder, m_defaultDownloadFile, baseName, extension);

    if (!isPredefTrigger) {
        configureCoverage(m_coverageCtrl, coverage, triggerIdx);
        configureProfiler(m_profilerCtrl, profiler, triggerIdx);
    }

    if (m_analyzerDoc) {
        const bool isSlowRunAsked = analyzer->isSlowRun() == E_TRUE;
        // S_FALSE from setSlowRun is taken to mean that the mode was already as asked. The earlier
        // mode follows from that: asking for true and getting S_FALSE gives true, any other result
        // gives false. finalizeAnalyzers puts the value back once the recording has been loaded.
        const bool wasAsked = m_debugFacade->setSlowRun(isSlowRunAsked) == S_FALSE;
        m_isSlowRunChanged = true;
        m_slowRunBeforeTest = wasAsked ? isSlowRunAsked : !isSlowRunAsked;
        // The IDE refuses to start or resume a recording that goes on.
        const bool isRecording = m_analyzerDoc->isActive();
        // Append continues the existing recording and leaves one that is already running alone.
        // The other modes begin afresh, so a running recording is stopped and loaded before start
        // is called.
        if (analyzer->getOpenMode() == CTestAnalyzer::EAppend) {
            if (!isRecording) {
                m_analyzerDoc->resume();
            }
        } else {
            if (isRecording) {
                m_analyzerDoc->stopSampling();
                waitUntilDocumentLoaded(*m_analyzerDoc, DOCUMENT_POLLING_MS);
            }
            m_analyzerDoc->start();
        }
    }
} catch (...) {
    // The handler belongs to the whole function body, so call has already been destroyed when
    // noteFailedCall runs. The exception then goes on to the caller.
    noteFailedCall();
    throw;
}

// Waits for the documents one after another, each with the full timeoutMs. With coverage, profiler
// and trace all present, a timeoutMs of 1000 can therefore add up to about 3000 ms.
void CTestCase::waitForAnalyzerToDownloadData(int timeoutMs)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    const CAnalyzerDocControllerSPtr documents[] = {m_coverageCtrl, m_profilerCtrl, m_traceCtrl};
    for (const CAnalyzerDocControllerSPtr &document : documents) {
        if (document) {
            waitForDocumentLoaded(*document, timeoutMs, ANALYZER_DATA_POLLING_MS);
        }
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Waits for the same documents as waitForAnalyzerToDownloadData, but with 0, which sets no time
// limit: the upload is left to finish after a stop.
void CTestCase::waitForAnalyzersAfterStop()
{
    const CAnalyzerDocControllerSPtr documents[] = {m_coverageCtrl, m_profilerCtrl, m_traceCtrl};
    for (const CAnalyzerDocControllerSPtr &document : documents) {
        if (document) {
            waitForDocumentLoaded(*document, 0, ANALYZER_DATA_POLLING_MS);
        }
    }
}

// Turns a failed wait into a TimeoutException. Two cases are told apart by m_testDeadline: above
// zero the test is already being timed, and the exception carries its status; otherwise the test
// has not started, the limit was the whole m_testTimeout, and the message says that the document
// held it up.
void CTestCase::waitUntilDocumentLoaded(CAnalyzerDocController &document, DWORD pollingMs)
{
    // Without a test case of a run there is no test whose time-out counts.
    const int limit = !m_testCtrl ? 0 : m_testDeadline > 0 ? waitLimit(0) : m_testTimeout;
    if (waitForDocumentLoaded(document, limit, pollingMs)) {
        return;
    }
    if (m_testDeadline > 0) {
        const DWORD state = m_testCtrl->getStatus();
        throw VELM_EXC(TimeoutException, MSG_TEST_TIMED_OUT)
            .addData("testTimeout", std::to_string(m_testTimeout) + " ms")
            .addData("testStatus", CTestCaseController::testState2str(static_cast<DuvalinkTest::EState>(state)))
            .addData("document", m_analyzerDocFile);
    }
    throw VELM_EXC(TimeoutException, MSG_DOCUMENT_NOT_LOADED)
        .addData("document", m_analyzerDocFile)
        .addData("testTimeout", std::to_string(m_testTimeout) + " ms");
}

std::string CTestCase::getOpenMode(CTestAnalyzerSPtr analyzer)
{
    if (analyzer->getDocumentFileName().empty()) {
        VELM_THROW(IllegalArgumentException, MSG_NO_ANALYZER_DOCUMENT);
    }
    const int openMode = analyzer->getOpenMode();
    switch (openMode) {
    case CTestAnalyzer::EUpdate:
        return "u";
    case CTestAnalyzer::EWrite:
        return "w";
    case CTestAnalyzer::EAppend:
        return "a";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_OPEN_MODE).addData("openMode", openMode);
}

std::string CTestCase::getDefaultDownloadFile()
{
    if (!m_ideCtrl) {
        VELM_THROW(IllegalStateException, MSG_NO_IDE_CONTROLLER);
    }
    return m_ideCtrl->getDefaultDownloadFile();
}

// Drops the previous document before anything can fail, so that a throw from getOpenMode leaves
// m_analyzerDoc null rather than pointing at an old one. The new controller is stored before the
// wait for loading, which lets stopAnalyzerAfterFailure reach it when that wait throws.
CAnalyzerDocControllerSPtr CTestCase::createAnalyzerDocController(CTestAnalyzerSPtr analyzer)
{
    m_analyzerDoc.reset();
    m_analyzerDocFile.clear();
    if (analyzer->getRunMode() != CTestAnalyzer::M_START) {
        return CAnalyzerDocControllerSPtr();
    }
    const std::string openMode = getOpenMode(analyzer);
    const std::string fileName = replaceAnalyzerFileVars(analyzer->getDocumentFileName());
    // Set before the wait below, because waitUntilDocumentLoaded names this file in its
    // exceptions.
    m_analyzerDocFile = fileName;
    m_analyzerDoc = std::make_shared<CAnalyzerDocController>(m_connectionMgr, CAnalyzerDocController::ANALYZER,
                                                             fileName, openMode, false);
    waitUntilDocumentLoaded(*m_analyzerDoc, DOCUMENT_POLLING_MS);
    // Clearing both gives a known start: a section that is inactive now would otherwise keep
    // whatever the document had stored.
    m_analyzerDoc->setTriggerOption(0, TRIGGER_ENABLE_COVERAGE, TEXT_FALSE);
    m_analyzerDoc->setTriggerOption(0, TRIGGER_ENABLE_PROFILER, TEXT_FALSE);
    // Recording starts with the explicit start of the configuration, not
    // with whatever runs the CPU first.
    m_analyzerDoc->getIDEController().setOption(m_analyzerDoc->getDocumentOptionURL(START_WHEN_CPU_STARTS), false);
    return m_analyzerDoc;
}

// Yields null when the run mode is not M_START or trace is inactive, and finalizeTrace relies on
// that. The old controller is released first, so none is carried over from an earlier run.
CTraceControllerSPtr CTestCase::createTraceController(CTestAnalyzerSPtr analyzer, CTestAnalyzerTraceSPtr trace)
{
    m_traceCtrl.reset();
    if (analyzer->getRunMode() == CTestAnalyzer::M_START && trace->isActive() == E_TRUE) {
        m_traceCtrl = std::make_shared<CTraceController>(
            m_connectionMgr, replaceAnalyzerFileVars(analyzer->getDocumentFileName()), OPEN_AS_IS);
    }
    return m_traceCtrl;
}

CCoverageController2SPtr CTestCase::createCoverageController(CTestAnalyzerSPtr analyzer,
                                                             CTestAnalyzerCoverageSPtr coverage)
{
    m_coverageCtrl.reset();
    if (analyzer->getRunMode() == CTestAnalyzer::M_START && coverage->isActive() == E_TRUE) {
        m_coverageCtrl = std::make_shared<CCoverageController2>(
            m_connectionMgr, replaceAnalyzerFileVars(analyzer->getDocumentFileName()), OPEN_AS_IS);
        m_coverageCtrl->setTriggerOption(0, TRIGGER_ENABLE_COVERAGE, TEXT_TRUE);
    }
    return m_coverageCtrl;
}

CProfilerController2SPtr CTestCase::createProfilerController(CTestAnalyzerSPtr analyzer,
                                                             CTestAnalyzerProfilerSPtr profiler)
{
    m_profilerCtrl.reset();
    if (analyzer->getRunMode() == CTestAnalyzer::M_START && profiler->isActive() == E_TRUE) {
        m_profilerCtrl = std::make_shared<CProfilerController2>(
            m_connectionMgr, replaceAnalyzerFileVars(analyzer->getDocumentFileName()), OPEN_AS_IS);
        // Index 0 is the index that the document step cleared; the trigger for the run is chosen
        // only later.
        m_profilerCtrl->setTriggerOption(0, TRIGGER_ENABLE_PROFILER, TEXT_TRUE);
    }
    return m_profilerCtrl;
}

// Measuring all functions and measuring a list exclude each other. In the first case old areas are
// removed, the scope covers all downloaded code and the statistics list is not read; in the second
// the scope is custom and each listed function becomes an area.
void CTestCase::configureCoverage(CCoverageController2SPtr coverageCtrl, CTestAnalyzerCoverageSPtr coverage,
                                  int triggerIdx)
{
    if (coverage->isActive() != E_TRUE || !coverageCtrl) {
        return;
    }
    coverageCtrl->setIgnoreUnreachableCode(coverage->isIgnoreNonReachableCode() == E_TRUE);
    if (coverage->isMeasureAllFunctions() == E_TRUE) {
        coverageCtrl->removeAllAreas(triggerIdx);
        coverageCtrl->setScope(triggerIdx, CCoverageController2::EScopeAllDownloadedCode);
        return;
    }
    coverageCtrl->setScope(triggerIdx, CCoverageController2::EScopeCustom);
    coverageCtrl->setProvideAssemblerInfo(triggerIdx, coverage->isProvideAssemblerInfo() == E_TRUE);
    CTestBaseListSPtr statistics = coverage->getStatisticsList(true);
    for (const CTestBaseSPtr &element : statistics->getElements()) {
        coverageCtrl->addArea(triggerIdx, CCoverageController2::EAreaFunction,
                              CTestCoverageStatistics::cast(element)->getFunctionName());
    }
}

// Rebuilds the trigger's areas from the specification: functions and variables are removed first,
// so that entries of an earlier configuration are not measured along with the new ones.
void CTestCase::configureProfiler(CProfilerController2SPtr profilerCtrl, CTestAnalyzerProfilerSPtr profiler,
                                  int triggerIdx)
{
    if (profiler->isActive() != E_TRUE || !profilerCtrl) {
        return;
    }
    profilerCtrl->removeAllFunctions(triggerIdx);
    profilerCtrl->removeAllVariables(triggerIdx);

    const bool isMeasureAll = profiler->isMeasureAllFunctions() == E_TRUE;
    CTestBaseListSPtr codeAreas = profiler->getCodeAreas(true);
    if (!isMeasureAll) {
        for (const CTestBaseSPtr &element : codeAreas->getElements()) {
            profilerCtrl->addFunction(triggerIdx, CTestProfilerStatistics::cast(element)->getAreaName(), false);
        }
    }

    CTestBaseListSPtr dataAreas = profiler->getDataAreas(true);
    // The first entry of a name decides how it is watched. Two areas for one variable with the
    // values 1 and 2 lead to a single addVariable call with EDATState.
    std::set<std::string> added;
    for (const CTestBaseSPtr &element : dataAreas->getElements()) {
        CTestProfilerStatisticsSPtr area = CTestProfilerStatistics::cast(element);
        const std::string name = area->getAreaName();
        // Areas for several values of one state variable watch it once.
        if (!added.insert(name).second) {
            continue;
        }
        profilerCtrl->addVariable(triggerIdx, name,
                                  area->isAreaValueSet() ? CProfilerController2::EDATState
                                                         : CProfilerController2::EDATRegular);
    }

    // Code profiling is on when areas are listed or all functions are measured, data profiling
    // only when data areas exist. Measuring all functions with both lists empty gives true for
    // code and false for data.
    profilerCtrl->setProfilingSections(triggerIdx, codeAreas->size() > 0 || isMeasureAll, dataAreas->size() > 0,
                                       true, profiler->isProfileAUX() == E_TRUE);
    profilerCtrl->setTriggerOption(triggerIdx, DISCARD_EXEC_IN_UNKNOWN_CONTEXT, static_cast<DWORD>(0));
}

// Used when a run has already failed, so an IException is swallowed here. Other exception types
// still get through, and without a document nothing happens.
void CTestCase::stopAnalyzerAfterFailure()
{
    if (!m_analyzerDoc) {
        return;
    }
    try {
        m_analyzerDoc->stopSampling();
        m_analyzerDoc->stopUploading();
        m_analyzerDoc->stopAnalyzing();
    } catch (const IException &) {
        // The run's own failure is what the caller must see; a document that
        // can not be stopped is stopped no further.
    }
}

// The test id and function as the analyzer-file factory makes them safe for
// file names: a test id with a '/' must not place a file outside its folder.
std::string CTestCase::replaceAnalyzerFileVars(const std::string &fileName)
{
    // Without a run the reserved variables hold what was set last.
    if (!m_testSpec) {
        return replaceHostVariables(fileName);
    }
    // The reserved values are set on this local object, built from the variables in use, and serve
    // this one replacement.
    CTestHostVars vars(hostVarsInUse());
    vars.setValue(CTestHostVars::RESERVED_TEST_ID, CYAMLUtil::replaceInvalidChars(m_testSpec->getTestId()));
    vars.setValue(CTestHostVars::RESERVED_FUNC_UNDER_TEST,
                  CYAMLUtil::replaceInvalidChars(m_testSpec->getFunctionUnderTest(true)->getName()));
    return vars.replaceHostVars(fileName);
}

}  // namespace velm
