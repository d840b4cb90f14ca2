#include "execution/finalizecoverage.h"

#include "core/iexception.h"

namespace velm {

const char *const COVERAGE_TEMPORARY_EXPORT = "coverageTemporaryExport.xml~";
const char *const MSG_UNKNOWN_COVERAGE_FORMAT = "Unknown export format for coverage files!";

CCoverageData2SPtr finalizeCoverage(CCoverageController2SPtr &, CTestAnalyzerCoverageSPtr, const std::string &,
                                    const StrVector &, bool, bool, const std::string &, const std::string &,
                                    const std::string &)
{
    return CCoverageData2SPtr();
}

}  // namespace velm
