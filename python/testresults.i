// Test results: the result of one run with its parts, the profiler and
// coverage checks, the maps and vector that carry them, and the measured
// profiler statistics of one area. Results are shared records: a part or a
// result kept in a vector stays valid after its owner is dropped.
%{
#include "analyzers/cprofilerstatistics2.h"
#include "results/clogresult.h"
#include "results/cprofilertestresult.h"
#include "results/cstackusageresult.h"
#include "results/ctestcoverageresult.h"
#include "results/ctestexprresult.h"
#include "results/ctestpointresult.h"
#include "results/ctestresultbase.h"
#include "results/ctestresult.h"
%}

// The runner marks a run that raised; scripts read the mark.
%ignore velm::CTestResult::setExceptionString;

// The measured statistics are a plain value for scripts; their blocks and
// the fill operations of the readers stay inside the library.
%ignore velm::CProfilerStatistics2::STimeStats;
%ignore velm::CProfilerStatistics2::SValueStats;
%ignore velm::CProfilerStatistics2::NUM_TIME_TYPES;
%ignore velm::CProfilerStatistics2::getTimeRef;
%ignore velm::CProfilerStatistics2::getValueStatsRef;
%ignore velm::CProfilerStatistics2::setHandle;
%ignore velm::CProfilerStatistics2::setAreaName;
%ignore velm::CProfilerStatistics2::setParentAreaName;
%ignore velm::CProfilerStatistics2::setAreaValue;
%ignore velm::CProfilerStatistics2::setNumHits;
%ignore velm::CProfilerStatistics2::operator=;
%include "analyzers/cprofilerstatistics2.h"

%shared_ptr(velm::CTestResultBase)
%shared_ptr(velm::CTestResult)
%shared_ptr(velm::CLogResult)
%shared_ptr(velm::CStackUsageResult)
%shared_ptr(velm::CTestExprResult)
%shared_ptr(velm::CTestPointResult)
%shared_ptr(velm::CTestCoverageResult)
%shared_ptr(velm::CProfilerTestResult)

// Parts are made by the result that holds them; library-side tables and
// helpers are no script names.
%ignore velm::CTestResult::createTestBase;
%ignore velm::CTestPointResult::createTestBase;
%ignore velm::CTestCoverageResult::createTestBase;
%ignore velm::CTestResult::EXPECTED_EXCEPTION_NOT_THROWN;
%ignore velm::CTestPointResult::s_execStatusNames;
%ignore velm::CStackUsageResult::NO_MAXIMUM;
%ignore velm::setPairFormatOfMap;

%include "results/clogresult.h"
%include "results/cstackusageresult.h"
%include "results/ctestexprresult.h"
%include "results/ctestpointresult.h"
%include "results/ctestcoverageresult.h"
%include "results/cprofilertestresult.h"
%include "results/ctestresultbase.h"
%include "results/ctestresult.h"

VELM_CONTAINER(StrCoverageTestResultsMap, std::map<std::string, std::shared_ptr<velm::CTestCoverageResult> >)
VELM_CONTAINER(StrProfilerTestResultsMap, std::map<std::string, std::shared_ptr<velm::CProfilerTestResult> >)
VELM_CONTAINER(TestResultsVector, std::vector<std::shared_ptr<velm::CTestResult> >)
