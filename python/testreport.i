// Report configuration and test filters of a test file, with the
// stylesheet names that scripts read as read-only variables.
%{
#include "testspec/ctestfilter.h"
#include "testspec/ctestreportconfig.h"
%}

%shared_ptr(velm::CTestFilter)
%shared_ptr(velm::CTestReportConfig)

%include "testspec/ctestfilter.h"
%include "testspec/ctestreportconfig.h"
