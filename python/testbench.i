// The test bench, the record of a whole test file, and its test groups.
// Both are shared records: a group or a section a script keeps stays valid
// after the bench is dropped.
%{
#include "testspec/ctestgroup.h"
#include "results/ctestbench.h"
%}

%shared_ptr(velm::CTestGroup)
%shared_ptr(velm::CTestBench)

// The comment location of a source file is the source-file reader's own
// business; the owner-group vector is reached by index.
%ignore velm::CTestBench::getFileLocation;
%ignore velm::CTestBench::setFileLocation;
%ignore velm::CTestGroup::getTestOwnerGroups;

%include "testspec/ctestgroup.h"
%include "results/ctestbench.h"
