// The coverage step after a run or over a test group: merges the named files
// into the document, saves it when asked, reads the coverage back through a
// temporary XML export and writes the export the analyzer section names.
// It keeps no state of a runner, so group results call it directly.
#pragma once

#include <string>

#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "core/cutil.h"
#include "testspec/ctestanalyzercoverage.h"

namespace velm {

// The temporary export, written in the IDE's workspace folder after every
// test with coverage and never removed.
extern const char *const COVERAGE_TEMPORARY_EXPORT;
extern const char *const MSG_UNKNOWN_COVERAGE_FORMAT;

// Null when coverage is not active or there is no controller. With
// isMeasureAllCode the recording is analysed again over all downloaded code,
// counts kept.
CCoverageData2SPtr finalizeCoverage(CCoverageController2SPtr &coverageCtrl, CTestAnalyzerCoverageSPtr coverage,
                                    const std::string &exportFileName, const StrVector &mergeList,
                                    bool isMeasureAllCode, bool isSaveAfterTest, const std::string &testId,
                                    const std::string &descriptionComment, const std::string &eolComment);

}  // namespace velm
