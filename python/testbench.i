// The test bench, the record of a whole test file, and its test groups.
// Both are shared records: a group or a section a script keeps stays valid
// after the bench is dropped.
%{
#include "testspec/ctestgroup.h"
#include "results/ctestbench.h"
%}

%shared_ptr(velm::CTestGroup)
%shared_ptr(velm::CTestBench)

// The bench hands out its report container and filter controller and
// prepares the target through controllers whose wrappers come later in the
// module; their shared-pointer typemaps must stand before the bench's.
%shared_ptr(velm::CTestReportContainer)
%shared_ptr(velm::CTestFilterController)
%shared_ptr(velm::CMulticoreConnectionMgr)
%shared_ptr(velm::CDebugFacade)
%shared_ptr(velm::CDataController2)
namespace velm {
class CTestReportContainer;
typedef std::shared_ptr<CTestReportContainer> CTestReportContainerSPtr;
class CTestFilterController;
typedef std::shared_ptr<CTestFilterController> CTestFilterControllerSPtr;
class CMulticoreConnectionMgr;
typedef std::shared_ptr<CMulticoreConnectionMgr> CMulticoreConnectionMgrSPtr;
class CDebugFacade;
typedef std::shared_ptr<CDebugFacade> CDebugFacadeSPtr;
class CDataController2;
typedef std::shared_ptr<CDataController2> CDataController2SPtr;
}

// The comment location of a source file is the source-file reader's own
// business; the owner-group vector is reached by index.
%ignore velm::CTestBench::getFileLocation;
%ignore velm::CTestBench::setFileLocation;
%ignore velm::CTestGroup::getTestOwnerGroups;
// The bench's named texts are the library's own; scripts have none of them.
%ignore velm::CTestBench::FILE_KIND_CSV;
%ignore velm::CTestBench::FILE_KIND_XLS;
%ignore velm::CTestBench::FILE_KIND_XLSX;
%ignore velm::CTestBench::FILE_KIND_XML;
%ignore velm::CTestBench::FILE_KIND_YAML;
%ignore velm::CTestBench::BREAKPOINTS_OPTION;
%ignore velm::CTestBench::CORE_INDEX_PLACEHOLDER;
%ignore velm::CTestBench::USER_INFO_CV_WORKSPACE_PATH;
%ignore velm::CTestBench::USER_INFO_DATE;
%ignore velm::CTestBench::USER_INFO_TIME;
%ignore velm::CTestBench::USER_INFO_TESTER;
%ignore velm::CTestBench::USER_INFO_HARDWARE;
%ignore velm::CTestBench::USER_INFO_SOFTWARE;
%ignore velm::CTestBench::USER_INFO_DESCRIPTION;
%ignore velm::CTestBench::USER_INFO_TEST_SPEC_FILE;
%ignore velm::CTestBench::USER_INFO_OPEN_BROWSER;
%ignore velm::CTestBench::NAMESPACE_URI;

%include "testspec/ctestgroup.h"
%include "results/ctestbench.h"
