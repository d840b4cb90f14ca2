// The results of a run kept per tree node, the report statistics, and the
// results of the test groups with their per-function statistics. Group
// results follow the test results, whose base they share.
%{
#include "results/ctestgroupresult.h"
#include "results/ctestreportcontainer.h"
%}

%shared_ptr(velm::CTestGroupResult)
%shared_ptr(velm::CTestGrpFuncStat)
%shared_ptr(velm::CTestReportContainer)

// The running counters belong to the group result's computation.
%ignore velm::CTestGrpFuncStat::incPassed;
%ignore velm::CTestGrpFuncStat::incFailed;
%ignore velm::CTestGrpFuncStat::incError;
%ignore velm::CTestGrpFuncStat::getPassed;
%ignore velm::CTestGrpFuncStat::getFailed;
%ignore velm::CTestGrpFuncStat::getError;
%ignore velm::CTestGroupResult::setExceptionString;

%immutable velm::TAG_GROUP_ID;
%immutable velm::TAG_GROUP_DESCRIPTION;
%include "results/ctestgroupresult.h"
%include "results/ctestreportcontainer.h"
