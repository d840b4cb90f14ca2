// The analyzer results of a run: stop, save and export the recording, read
// coverage and profiler back and pair every expectation with its measurement.
#include "execution/ctestcase.h"

#include "analyzers/cprofilerexportconfig.h"
#include "analyzers/cprofilerformatbase.h"
#include "analyzers/ctraceexportconfig.h"
#include "analyzers/ctraceformatbase.h"
#include "analyzers/documentwait.h"
#include "core/iexception.h"
#include "execution/finalizecoverage.h"

namespace velm {

// Ends the recording of a run and turns it into results. finalizeAnalyzers stops sampling, waits
// for the upload, restores the slow-run mode, saves if asked and then exports or reads trace,
// coverage and profiler in turn. The coverage and profiler data go to readAnalyzerResults,
// addAnalyzerResults follows, and the document is closed only after that. The order matters,
// because the exports need a document that is loaded and still open. The export formats are built
// by two helper functions that throw on a format they do not know.
const char *const CTestCase::MSG_UNKNOWN_TRACE_FORMAT = "Unknown export format for trace file!";
const char *const CTestCase::MSG_UNKNOWN_PROFILER_FORMAT = "Unknown export format for profiler file!";
const char *const CTestCase::MSG_NO_IDE_CONTROLLER_FOR_PROFILER =
    "IDE controller is not initialized! Make sure options or profiler sections are defined in test case, and "
    "method createIDEController() has been called on this object!";
const char *const CTestCase::PROFILER_TEMPORARY_EXPORT = "profilerTemporaryExport.xml~";
const char *const CTestCase::PROFILER_PARTITION_NAME_OPTION = "ProfilerExport.Export.ExportPartitionName";

namespace {

const DWORD ANALYZER_POLLING_MS = 100;

// The switch has no default: a value outside the listed formats falls through to the throw, which
// reports its number.
CTraceFormatBaseSPtr traceFormat(CTestAnalyzerTrace::ETraceExportFormat format)
{
    switch (format) {
    case CTestAnalyzerTrace::EX_TrcAsText:
        return std::make_shared<CTraceTextExportFormat>();
    case CTestAnalyzerTrace::EX_TrcAsCSV:
        return std::make_shared<CTraceCSVExportFormat>();
    case CTestAnalyzerTrace::EX_TrcAsBinary:
        return std::make_shared<CTraceBinExportFormat>();
    case CTestAnalyzerTrace::EX_TrcAsXML: {
        // The items a test's trace export shows: where and what ran, and how.
        std::shared_ptr<CTraceXMLExportFormat> xml = std::make_shared<CTraceXMLExportFormat>();
        xml->setIndex(true)
            .setTime(true)
            .setAddress(true)
            .setMemArea(true)
            .setData(true)
            .setDasm(true)
            .setActivity(true)
            .setTraceSourceId(false)
            .setBusStatus(false)
            .setDasmData(false)
            .setDasmAddress(false)
            .setFunction(false)
            .setLabel(false)
            .setSourceLine(false)
            .setAUX(false)
            .setOCT(false)
            .setUseIndent(false);
        return xml;
    }
    }
    throw VELM_EXC(IllegalArgumentException, CTestCase::MSG_UNKNOWN_TRACE_FORMAT)
        .addData("format", static_cast<int>(format));
}

CProfilerFormatBaseSPtr profilerFormat(CTestAnalyzerProfiler::EProfilerExportFormat format)
{
    switch (format) {
    case CTestAnalyzerProfiler::EProfilerAsText:
        return std::make_shared<CProfilerTextExportFormat>();
    case CTestAnalyzerProfiler::EProfilerAsXML:
    // Both XML formats share this branch and differ in one flag: the timeline is binary only for
    // EProfilerAsXMLBinaryTimeline. The braces keep xml local, since a later case label may not
    // jump past its initialization.
    case CTestAnalyzerProfiler::EProfilerAsXMLBinaryTimeline: {
        std::shared_ptr<CProfilerXMLExportFormat> xml = std::make_shared<CProfilerXMLExportFormat>();
        xml->setTimelineBinary(format == CTestAnalyzerProfiler::EProfilerAsXMLBinaryTimeline).setUseIndent(false);
        return xml;
    }
    case CTestAnalyzerProfiler::EProfilerAsCSV: {
        std::shared_ptr<CProfilerCSVExportFormat> csv = std::make_shared<CProfilerCSVExportFormat>();
        csv->setDelimiter(",");
        return csv;
    }
    case CTestAnalyzerProfiler::EProfilerAsText1:
        return std::make_shared<CProfilerText1ExportFormat>();
    case CTestAnalyzerProfiler::EProfilerAsBTF:
        return std::make_shared<CProfilerBTFExportFormat>();
    }
    throw VELM_EXC(IllegalArgumentException, CTestCase::MSG_UNKNOWN_PROFILER_FORMAT)
        .addData("format", static_cast<int>(format));
}

}  // namespace

// Takes everything from the caller and hands it on. The velm:: prefix is needed: a plain
// finalizeCoverage would find the class's own methods first and, with this same argument list,
// call itself without end.
CCoverageData2SPtr CTestCase::finalizeCoverage(CCoverageController2SPtr &coverageCtrl,
                                               CTestAnalyzerCoverageSPtr coverage, const std::string &exportFileName,
                                               const StrVector &mergeList, bool isMeasureAllCode, bool isSaveAfterTest,
                                               const std::string &testId, const std::string &descriptionComment,
                                               const std::string &eolComment)
{
    return velm::finalizeCoverage(coverageCtrl, coverage, exportFileName, mergeList, isMeasureAllCode,
                                  isSaveAfterTest, testId, descriptionComment, eolComment);
}

void CTestCase::finalizeAnalyzers(CTestSpecificationSPtr testSpec, StrVector &mergeList)
{
    CTestAnalyzerSPtr analyzer = testSpec->getAnalyzer(true);
    const CTestAnalyzer::ERunMode runMode = analyzer->getRunMode();
    const bool isSaveAfterTest = analyzer->isSaveAfterTest() == E_TRUE;

    if (runMode != CTestAnalyzer::M_OFF && m_analyzerDoc) {
        m_analyzerDoc->stopSampling();
        // The function has returned: the time-out counted its run, not the
        // IDE's upload of the recording, which ends by itself or by Ctrl-C.
        waitForDocumentLoaded(*m_analyzerDoc, 0, ANALYZER_POLLING_MS);
        // Restored only after the upload has finished, and only if configureTraceCvrgProf got far
        // enough to record the earlier mode.
        if (m_isSlowRunChanged) {
            m_debugFacade->setSlowRun(m_slowRunBeforeTest);
        }
        // Saved after the wait, so that the recording is loaded before it is written.
        if (isSaveAfterTest) {
            m_analyzerDoc->save();
        }
    }

    finalizeTrace(m_traceCtrl, analyzer->getTrace(true));
    CCoverageData2SPtr coverageData = finalizeCoverage(m_coverageCtrl, analyzer->getCoverage(true), mergeList,
                                                       isSaveAfterTest);
    CProfilerData2SPtr profilerData = finalizeProfiler(m_profilerCtrl, analyzer->getProfiler(true));

    // Profiler data is null here when the profiler was inactive or had no controller. The flag is
    // true only for M_START.
    readAnalyzerResults(testSpec, runMode == CTestAnalyzer::M_START, coverageData, profilerData);
    addAnalyzerResults();

    // Comes last, since the exports and the profiler read above use the same document. A recording
    // that is to be kept must have been saved before this.
    if (analyzer->isCloseAfterTest() == E_TRUE && m_analyzerDoc) {
        m_analyzerDoc->closeDiscard();
    }
}

// An empty export name means that no trace file is wanted, and the method ends quietly. The test
// comes after the replacement of variables, so a name that becomes empty through it counts as
// empty too.
void CTestCase::finalizeTrace(CTraceControllerSPtr &traceCtrl, CTestAnalyzerTraceSPtr trace)
{
    if (!trace || trace->isActive() != E_TRUE || !traceCtrl) {
        return;
    }
    const std::string fileName = replaceAnalyzerFileVars(trace->getExportFileName());
    if (fileName.empty()) {
        return;
    }
    CTraceExportConfig config;
    config.setFileName(fileName).setFormatter(traceFormat(trace->getExportFormat()));
    traceCtrl->exportData(config);
}

// Collects what the longer overload leaves to its caller: the comments of the coverage section and
// the test id come from the analyzer that is the parent of coverage. Without such a parent these
// texts stay empty. Whether coverage is active or has a controller is not tested here; both are
// simply passed on.
CCoverageData2SPtr CTestCase::finalizeCoverage(CCoverageController2SPtr &coverageCtrl,
                                               CTestAnalyzerCoverageSPtr coverage, StrVector &mergeList,
                                               bool isSaveAfterTest)
{
    if (!coverage) {
        return CCoverageData2SPtr();
    }
    std::string description;
    std::string eolComment;
    std::string testId;
    CTestAnalyzerSPtr analyzer = CTestAnalyzer::cast(coverage->getParent());
    if (analyzer) {
        description = analyzer->getComment(CTestAnalyzer::E_SECTION_COVERAGE, CTestBase::KEY,
                                           CTestBase::NEW_LINE_COMMENT);
        eolComment = analyzer->getComment(CTestAnalyzer::E_SECTION_COVERAGE, CTestBase::KEY,
                                          CTestBase::END_OF_LINE_COMMENT);
        CTestSpecificationSPtr container = CTestSpecification::cast(analyzer->getContainerTestNode());
        if (container) {
            testId = container->getTestId();
        }
    }
    const std::string fileName = replaceAnalyzerFileVars(coverage->getExportFileName());
    return velm::finalizeCoverage(coverageCtrl, coverage, fileName, mergeList, false, isSaveAfterTest, testId,
                                  description, eolComment);
}

// Does two separate things: it writes the export file if a name is given, and it reads the
// measured data through a temporary export of its own. An empty export name therefore skips only
// the first part.
CProfilerData2SPtr CTestCase::finalizeProfiler(CProfilerController2SPtr &profilerCtrl,
                                               CTestAnalyzerProfilerSPtr profiler)
{
    if (!profiler || profiler->isActive() != E_TRUE || !profilerCtrl) {
        return CProfilerData2SPtr();
    }
    const std::string fileName = replaceAnalyzerFileVars(profiler->getExportFileName());
    if (!fileName.empty()) {
        CProfilerFormatBaseSPtr format = profilerFormat(profiler->getExportFormat());
        CProfilerExportConfig config;
        config.setFileName(fileName)
            .setAreaScope(CProfilerExportConfig::EAreaAll)
            .setAreaExportSections(true, true, true)
            .setSaveTimeline(profiler->isSaveHistory() == E_TRUE)
            .setExportActiveAreasOnly(profiler->isExportActiveAreasOnly() == E_TRUE)
            .setFormatter(format);
        profilerCtrl->exportData(config);
    }
    // Needed for changing the document option below, not for the export above, which has already
    // been made when this throws.
    if (!m_ideCtrl) {
        VELM_THROW(IllegalStateException, MSG_NO_IDE_CONTROLLER_FOR_PROFILER);
    }
    // The temporary export names every area with its download file, so that
    // the qualified names of the expectations find them.
    CDocumentOptionRestorer partitionName(*m_ideCtrl,
                                          profilerCtrl->getDocumentOptionURL(PROFILER_PARTITION_NAME_OPTION));
    CProfilerData2SPtr data = CProfilerData2::createInstance(profilerCtrl, PROFILER_TEMPORARY_EXPORT, false, "*",
                                                             "*", CProfilerExportConfig::EPNameAlways);
    // Put back only after the data has been read, because the temporary export depends on the
    // changed option for its qualified names.
    partitionName.restore();
    return data;
}

}  // namespace velm
