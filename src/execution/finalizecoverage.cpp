/*
 * Completes a coverage measurement after recording has ended and hands back its results.
 * finalizeCoverage drives one controller through a fixed sequence: merge, optional save, optional
 * second analysis over all code, reading the data through a temporary export, and finally the
 * export the user asked for. The steps share that controller's document, so the analysis and both
 * exports are each followed by a wait for it to load. CDocumentOptionRestorer keeps the option
 * changed for the second analysis from staying changed, even when a step throws.
 */
#include "execution/finalizecoverage.h"

#include "analyzers/documentwait.h"
#include "core/iexception.h"

namespace velm {

const char *const COVERAGE_TEMPORARY_EXPORT = "coverageTemporaryExport.xml~";
const char *const MSG_UNKNOWN_COVERAGE_FORMAT = "Unknown export format for coverage files!";
const char *const COVERAGE_ACCUMULATE_RESULTS_OPTION = "Coverage.AccumulateResults";

namespace {

const DWORD POLLING_MS = 100;

// The review formats get the same formatter as their plain counterparts. A value that matches no
// case leaves the switch and is reported, with its number, by the exception.
CCoverageFormatBaseSPtr coverageFormat(CTestAnalyzerCoverage::ECoverageExportFormat format)
{
    switch (format) {
    case CTestAnalyzerCoverage::EX_CCAsHTML:
    case CTestAnalyzerCoverage::EX_CCAsReviewHTML:
        return std::make_shared<CCoverageHTMLExportFormat>();
    case CTestAnalyzerCoverage::EX_CCAsText:
    case CTestAnalyzerCoverage::EX_CCAsReviewText:
        return std::make_shared<CCoverageTextExportFormat>();
    case CTestAnalyzerCoverage::EX_CCAsCSV:
        return std::make_shared<CCoverageCSVExportFormat>();
    case CTestAnalyzerCoverage::EX_CCAsXML:
        return std::make_shared<CCoverageXMLExportFormat>();
    }
    throw VELM_EXC(IllegalArgumentException, MSG_UNKNOWN_COVERAGE_FORMAT).addData("format", static_cast<int>(format));
}

// A comment's text without its first character (the comment mark).
std::string withoutMark(const std::string &comment)
{
    const std::string trimmed = CUtil::trim(comment);
    // Calling substr(1) on an empty string would throw std::out_of_range. A mark on its own is
    // fine: it gives an empty text.
    if (trimmed.empty()) {
        return trimmed;
    }
    return CUtil::trim(trimmed.substr(1));
}

// The recording is over (the test ended, or the group merges finished
// ones): nothing bounds the wait but Ctrl-C, which each poll feels.
void waitForLoaded(CAnalyzerDocController &document)
{
    waitForDocumentLoaded(document, 0, POLLING_MS);
}

// A tristate has to become a plain bool for the export settings: anything other than E_TRUE counts
// as off.
bool isSet(ETristate value)
{
    return value == E_TRUE;
}

// Analyses the recording once more over all downloaded code; the counts of
// the first analysis are kept by the accumulate option.
void analyseAllCode(CCoverageController2 &coverageCtrl)
{
    coverageCtrl.setScope(coverageCtrl.getActiveTriggerIndex(), CCoverageController2::EScopeAllDownloadedCode);
    // Must be created before the option is set, because its constructor reads the value to put
    // back later.
    CDocumentOptionRestorer accumulate(coverageCtrl.getIDEController(),
                                       coverageCtrl.getDocumentOptionURL(COVERAGE_ACCUMULATE_RESULTS_OPTION));
    coverageCtrl.getIDEController().setOption(coverageCtrl.getDocumentOptionURL(COVERAGE_ACCUMULATE_RESULTS_OPTION),
                                              std::string("TRUE"));
    coverageCtrl.start1();
    waitForLoaded(coverageCtrl);
    // Restored only after the wait, so the option holds for the whole analysis. The explicit call
    // lets a failed write reach the caller, whereas the destructor would swallow it.
    accumulate.restore();
}

void exportCoverage(CCoverageController2 &coverageCtrl, CTestAnalyzerCoverage &coverage,
                    const std::string &exportFileName, const std::string &testId,
                    const std::string &descriptionComment, const std::string &eolComment)
{
    CCoverageExportConfig config;
    config.setFileName(exportFileName);
    config.setFormatter(coverageFormat(coverage.getExportFormat()))
        .setExportModules(true)
        .setExportFunctions(true);
    const std::string variant = coverage.getExportFormatVariant();
    config.setFormatVariant(variant.empty() ? "default" : variant)
        .setExportModuleLines(isSet(coverage.isExportModuleLines()))
        .setExportFunctionLines(isSet(coverage.isExportFunctionLines()))
        .setExportSources(isSet(coverage.isExportSources()))
        .setExportAsm(isSet(coverage.isExportAsm()))
        .setExportRanges(isSet(coverage.isExportRanges()))
        .setLaunchViewer(isSet(coverage.isLaunchViewer()))
        .setModulesFilter(coverage.getExportModulesFilter())
        .setFunctionsFilter(coverage.getExportFunctionsFilter())
        .setTestId(testId)
        .setDescription(coverageExportDescription(descriptionComment))
        .setComment(coverageExportComment(eolComment));
    coverageCtrl.exportData(config);
    waitForLoaded(coverageCtrl);
}

}  // namespace

std::string coverageExportComment(const std::string &eolComment)
{
    return withoutMark(eolComment);
}

std::string coverageExportDescription(const std::string &newLineComment)
{
    std::string description;
    // Blank lines are dropped, but a line holding just the mark stays as an empty line: "# a", "",
    // "#", "# b" gives "a\n\nb\n".
    for (const std::string &line : CUtil::split(newLineComment, '\n')) {
        if (!CUtil::trim(line).empty()) {
            description += withoutMark(line) + "\n";
        }
    }
    return description;
}

CCoverageData2SPtr finalizeCoverage(CCoverageController2SPtr &coverageCtrl, CTestAnalyzerCoverageSPtr coverage,
                                    const std::string &exportFileName, const StrVector &mergeList,
                                    bool isMeasureAllCode, bool isSaveAfterTest, const std::string &testId,
                                    const std::string &descriptionComment, const std::string &eolComment)
{
    // Without an active coverage configuration or a controller nothing is touched and the result
    // is a null pointer, which callers must expect.
    if (!coverage || coverage->isActive() != E_TRUE || !coverageCtrl) {
        return CCoverageData2SPtr();
    }
    coverageCtrl->merge(mergeList);
    // Saved after the merge but before the all-code analysis, so the save comes too early to
    // include that second pass.
    if (isSaveAfterTest) {
        coverageCtrl->save();
    }
    if (isMeasureAllCode) {
        analyseAllCode(*coverageCtrl);
    }

    // Created after the optional second analysis, so that the data reflects it.
    CCoverageData2SPtr data = CCoverageData2::createInstance(coverageCtrl, COVERAGE_TEMPORARY_EXPORT, true);
    data->closeParser();
    waitForLoaded(*coverageCtrl);

    // An empty name skips only the user's export; the data is returned either way.
    if (!exportFileName.empty()) {
        exportCoverage(*coverageCtrl, *coverage, exportFileName, testId, descriptionComment, eolComment);
    }
    return data;
}

CDocumentOptionRestorer::CDocumentOptionRestorer(CIDEController &ideController, const std::string &url)
    : m_ideController(ideController), m_strUrl(url), m_strValue(ideController.getOptionStr(url))
{
}

CDocumentOptionRestorer::~CDocumentOptionRestorer()
{
    if (m_isRestored) {
        return;
    }
    // An exception leaving a destructor would end the program, so a failed write is dropped here.
    try {
        m_ideController.setOption(m_strUrl, m_strValue);
    } catch (const std::exception &) {
    }
}

void CDocumentOptionRestorer::restore()
{
    // Set before the write: if setOption throws, the destructor does not try a second time.
    m_isRestored = true;
    m_ideController.setOption(m_strUrl, m_strValue);
}

}  // namespace velm
