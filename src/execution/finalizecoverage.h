// The coverage step after a run or over a test group: merges the named files
// into the document, saves it when asked, reads the coverage back through a
// temporary XML export and writes the export the analyzer section names.
// It keeps no state of a runner, so group results call it directly.
#pragma once

#include <string>

#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "controllers/cidecontroller.h"
#include "core/cutil.h"
#include "testspec/ctestanalyzercoverage.h"

namespace velm {

// The temporary export, written in the IDE's workspace folder after every
// test with coverage and never removed.
extern const char *const COVERAGE_TEMPORARY_EXPORT;
extern const char *const MSG_UNKNOWN_COVERAGE_FORMAT;
// The document option the all-code path switches on for its second analysis.
extern const char *const COVERAGE_ACCUMULATE_RESULTS_OPTION;

// Null when coverage is not active or there is no controller. With
// isMeasureAllCode the recording is analysed again over all downloaded code,
// counts kept. Each wait for the document lasts until it is loaded, or
// Ctrl-C.
CCoverageData2SPtr finalizeCoverage(CCoverageController2SPtr &coverageCtrl, CTestAnalyzerCoverageSPtr coverage,
                                    const std::string &exportFileName, const StrVector &mergeList,
                                    bool isMeasureAllCode, bool isSaveAfterTest, const std::string &testId,
                                    const std::string &descriptionComment, const std::string &eolComment);

// The export's comment text from a key's end-of-line comment ("# text"):
// trimmed, without its comment mark.
std::string coverageExportComment(const std::string &eolComment);
// The export's description from a key's new-line comment: each line without
// its comment mark, trimmed and ended by "\n".
std::string coverageExportDescription(const std::string &newLineComment);

// Remembers an IDE option that an export changes and writes it back, so
// that the user's document keeps its setting also when the export fails.
class CDocumentOptionRestorer {
public:
    CDocumentOptionRestorer(CIDEController &ideController, const std::string &url);
    // Restores unless restore() ran; a failure here is dropped, as the
    // failure that unwinds past it is the one to report.
    ~CDocumentOptionRestorer();
    CDocumentOptionRestorer(const CDocumentOptionRestorer &) = delete;
    CDocumentOptionRestorer &operator=(const CDocumentOptionRestorer &) = delete;

    // Writes the remembered text back; its failure passes on.
    void restore();

private:
    CIDEController &m_ideController;
    std::string m_strUrl;
    std::string m_strValue;
    bool m_isRestored = false;
};

}  // namespace velm
