// The test specification and its sections, each a record of the test
// model, with the line description that a location resolves to and the
// measured coverage statistic. Like every record they are shared objects: a
// section or list element that a script keeps stays valid after the
// specification it came from is dropped. Each class has its own block so
// that classes can be added one by one.
%{
#include "controllers/clinedescription.h"
#include "testspec/ctestanalyzertrace.h"
#include "testspec/ctestassert.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestdryrun.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestfunction.h"
#include "testspec/ctesthil.h"
#include "testspec/ctestlocation.h"
#include "testspec/ctestlog.h"
#include "testspec/ctestminmax.h"
#include "testspec/ctestpersistentvars.h"
#include "testspec/ctestpoint.h"
#include "testspec/cteststackusage.h"
#include "testspec/cteststopcondition.h"
#include "testspec/ctestimports.h"
#include "testspec/cteststub.h"
#include "testspec/ctestuserstub.h"
#include "testspec/ctestdiagrams.h"
#include "analyzers/ccoveragestatistic2.h"
#include "testspec/ctestprofilertime.h"
#include "testspec/ctestprofilerstatistics.h"
#include "testspec/ctestanalyzercoverage.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestspecification.h"
%}

// A section's children are made by the record that reads them; a script
// adds them through the section's accessors or a list's add.
%ignore velm::CTestPoint::createTestBase;
%ignore velm::CTestStopCondition::createTestBase;
%ignore velm::CTestImportSources::createTestBase;
%ignore velm::CTestImports::createTestBase;
%ignore velm::CTestStub::createTestBase;
%ignore velm::CTestDiagrams::createTestBase;
%ignore velm::CTestProfilerStatistics::createTestBase;
%ignore velm::CTestAnalyzerCoverage::createTestBase;
%ignore velm::CTestAnalyzerProfiler::createTestBase;
%ignore velm::CTestAnalyzer::createTestBase;
%ignore velm::CTestSpecification::createTestBase;

// The resolved form of a location: what a script passes to the address
// controller.
%shared_ptr(velm::CLineDescription)
%include "controllers/clinedescription.h"

// Function under test
%shared_ptr(velm::CTestFunction)
%include "testspec/ctestfunction.h"

// Step of a stub or test point
%shared_ptr(velm::CTestEvalAssignStep)
%include "testspec/ctestevalassignstep.h"

// Hit limits
%shared_ptr(velm::CTestMinMax)
// The form that fills an empty pointer in place serves the library's readers.
%ignore velm::CTestMinMax::createInstance(CTestBaseSPtr &, const CTestBaseSPtr &) const;
%include "testspec/ctestminmax.h"

// Log
%shared_ptr(velm::CTestLog)
%include "testspec/ctestlog.h"

// Assertions
%shared_ptr(velm::CTestAssert)
%include "testspec/ctestassert.h"

// Location of a test point or breakpoint
%shared_ptr(velm::CTestLocation)
%include "testspec/ctestlocation.h"

// Stop condition
%shared_ptr(velm::CTestStopCondition)
%include "testspec/cteststopcondition.h"

// Test point
%shared_ptr(velm::CTestPoint)
%include "testspec/ctestpoint.h"

// HIL parameters
%shared_ptr(velm::CTestHIL)
%include "testspec/ctesthil.h"

// Stack usage limits
%shared_ptr(velm::CTestStackUsage)
%include "testspec/cteststackusage.h"

// Persistent variables
%shared_ptr(velm::CTestPersistentVars)
%include "testspec/ctestpersistentvars.h"

// Dry run
%shared_ptr(velm::CTestDryRun)
%include "testspec/ctestdryrun.h"

// Trace part of the analyzer settings
%shared_ptr(velm::CTestAnalyzerTrace)
%include "testspec/ctestanalyzertrace.h"

// Expected coverage of one function; it takes measured values as the
// shared-owned class below, so that class is declared shared-owned first.
%shared_ptr(velm::CCoverageStatistic2)
%shared_ptr(velm::CTestCoverageStatistics)
%include "testspec/ctestcoveragestatistics.h"

// Imports: which sections a derived test inherits from its base
%shared_ptr(velm::CTestImportSources)
%shared_ptr(velm::CTestImports)
%include "testspec/ctestimports.h"

// Stub
%shared_ptr(velm::CTestStub)
%ignore velm::CTestStub::createInstance(CTestBaseSPtr &, const CTestBaseSPtr &) const;
%include "testspec/cteststub.h"

// User stub
%shared_ptr(velm::CTestUserStub)
%include "testspec/ctestuserstub.h"

// Diagrams
%shared_ptr(velm::CTestDiagrams)
%shared_ptr(velm::CTestDiagramConfig)
%include "testspec/ctestdiagrams.h"

// Measured coverage of one area. Its asm and source-line records are script
// types of the analyzers (python/analyzers.i); nodes that carry source reach
// scripts as this class and answer its source operations.
%shared_ptr(velm::CCoverageStatistic2Asm)
%shared_ptr(velm::CCoverageSource)
%warnfilter(401) velm::CCoverageStatistic2;
%include "analyzers/ccoveragestatistic2.h"

// Expected profiler times and statistics of one area
%shared_ptr(velm::CTestProfilerTime)
%ignore velm::setMinMax;
%include "testspec/ctestprofilertime.h"
%shared_ptr(velm::CTestProfilerStatistics)
%include "testspec/ctestprofilerstatistics.h"

// Coverage part of the analyzer settings. Its merge filter is a test filter,
// registered with the filter's own module file; the shared-owner form must
// be known here already so that the filter reaches scripts as one.
%shared_ptr(velm::CTestFilter)
%shared_ptr(velm::CTestAnalyzerCoverage)
%include "testspec/ctestanalyzercoverage.h"

// Profiler part of the analyzer settings
%shared_ptr(velm::CTestAnalyzerProfiler)
%include "testspec/ctestanalyzerprofiler.h"

// Analyzer settings
%shared_ptr(velm::CTestAnalyzer)
%include "testspec/ctestanalyzer.h"

// Test specification. Where its comment lies in a source file is the
// file's business, and the cache of the merged form the library's.
%shared_ptr(velm::CTestSpecification)
%ignore velm::SFileLocation;
%ignore velm::CTestSpecification::SMergedFilterInfo;
%ignore velm::CTestSpecification::getFileLocation;
%ignore velm::CTestSpecification::setFileLocation;
%ignore velm::CTestSpecification::setCachedMergedTestSpec;
// isInheritSection with the rule true removes the specification's own value
// of the section first (see the header); the README says so for scripts.
%include "testspec/ctestspecification.h"
