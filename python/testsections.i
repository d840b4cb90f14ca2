// The sections of a test specification, each a record of the test model.
// Like every record they are shared objects: a section or list element that
// a script keeps stays valid after the specification it came from is
// dropped. Each class has its own block so that classes can be added one by
// one.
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
%}

// A section's children are made by the record that reads them; a script
// adds them through the section's accessors or a list's add.
%ignore velm::CTestPoint::createTestBase;
%ignore velm::CTestStopCondition::createTestBase;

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

// Expected coverage of one function
%shared_ptr(velm::CTestCoverageStatistics)
%include "testspec/ctestcoveragestatistics.h"
