// The target-side test case, its stubs and the system test, over the
// library's test interface DuvalinkTest, whose constants scripts use
// (DuvalinkTest.stateEnded, DuvalinkTest.sfeCustomBreakpoints, ...).
%{
#include "controllers/csystemtestcontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "controllers/cteststubcontroller.h"
#include "controllers/itestcasecontroller.h"
%}

%shared_ptr(velm::ITestCaseController)
%shared_ptr(velm::CTestCaseController)
%shared_ptr(velm::CTestStubController)
%shared_ptr(velm::CSystemTestController)
// The controllers' base stays inside the library.
%warnfilter(401) velm::CTestCaseController;
%warnfilter(401) velm::CTestStubController;
%warnfilter(401) velm::CSystemTestController;

// Scripts reach the interface itself with QueryInterface(cvar.IID_DuvalinkTest)
// on one that a controller hands out, and call every operation; an
// out-number fills element 0 of a VectorDWORD, a text buffer a ucharArray.
VELM_LIBRARY_INTERFACE(DuvalinkTest)
class DuvalinkTest {
public:
    enum EControl {
        controlReset = 0, controlTestCaseInit = 1, controlTestCaseClean = 2, controlTestCaseRun = 3,
        controlTestCaseAbort = 4, controlTestCasePause = 5, controlTestCaseSetDebugMode = 6,
        controlTestBatchBegin = 20, controlTestBatchEnd = 21, controlPersistentVariablesInit = 101,
        controlPersistentVariablesClean = 102, controlPersistentVariablesApply = 103, controlSystemTest = 256,
        controlSystemTestInit = 257, controlSystemTestClean = 258, controlSystemTestRun = 259,
        controlSystemTestStop = 260
    };
    enum EStatusFlags { sfQueryTestCase = 1, sfQueryStub = 2, sfTestCase = 3, sfStub = 4, sfException = 5 };
    enum EState {
        stateOffline = 1, stateInitialized = 2, stateRunning = 3, stateEnded = 4, stateStub = 5,
        stateUnexpectedStop = 6, stateAborted = 7, statePaused = 8, statePersistentReady = 9,
        stateSystemTest = 10, stateStop = 11, stateException = 12, stateTimeOut = 13
    };
    enum EStubState { stateStubNotActive = 1, stateStubActive = 2 };
    enum EExpressionFlags { efVagueFloatEqual = 1, efIgnoreLocalScope = 2, efUseRealTimeAccess = 4, efModifyParameter = 8 };
    enum ECreateVariableEx { cveRegularVariable = 1, cvePersistentVariable = 2 };
    enum EDeleteVariableEx { dveRegularVariable = 1, dvePersistentVariable = 2 };
    enum EStubFlags { sfeAutoBreakpoints = 0, sfeCustomBreakpoints = 1 };
    enum EError { errorOK = 0, errorInvalidTransition = 1, errorInvalidTestCase = 2 };

    HRESULT GetLastError(DWORD reserved, DWORD *OUT_NUMBER, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
    HRESULT CreateTestCase(DWORD *OUT_NUMBER, const char *functionName);
    HRESULT DestroyTestCase(DWORD handle);
    HRESULT CreateParameter(DWORD handle, DWORD index, const char *name, const char *value);
    HRESULT CreateReturnValue(DWORD handle, const char *name);
    HRESULT CreateVariable(DWORD *OUT_NUMBER, const char *name, const char *type);
    HRESULT DestroyVariable(DWORD handle);
    HRESULT CreateStub(DWORD *OUT_NUMBER, const char *functionName);
    HRESULT DestroyStub(DWORD stubHandle);
    HRESULT CreateStubParameter(DWORD stubHandle, DWORD index, const char *name);
    HRESULT CreateStubReturnValue(DWORD stubHandle, const char *name);
    HRESULT EvaluateExpression(DWORD flags, const char *expression, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
    HRESULT ModifyExpression(DWORD flags, const char *variable, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE,
                             const char *value);
    HRESULT Control(DWORD code, DWORD handle);
    HRESULT GetStatus(DWORD flags, DWORD handle, DWORD *OUT_NUMBER);
    HRESULT CreateRealtimeStub(DWORD *OUT_NUMBER, const char *text);
    HRESULT CreateUserStub(DWORD *OUT_NUMBER, const char *stubbedFunction, const char *replacement);
    HRESULT GetInfo(DWORD what, DWORD *OUT_NUMBER, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
    HRESULT CreateVariableEx(DWORD kind, DWORD *OUT_NUMBER, const char *name, const char *type);
    HRESULT DeleteVariableEx(DWORD kind, const char *name);
    HRESULT SetTestCaseTimeOut(DWORD timeOut);
    HRESULT CreateStubEx(DWORD flags, const char *functionName, DWORD *OUT_NUMBER);
};

%immutable velm::CTestCaseController::POSITION_PARAM_NAME_PREFIX;
// Takes the library's interface, which scripts never hold.
%ignore velm::CTestCaseController::verifyRetVal;
%ignore velm::CTestCaseController::MSG_EMPTY_FUNCTION;
%ignore velm::CTestCaseController::MSG_EMPTY_STUBBED_FUNCTION;
%ignore velm::CTestCaseController::MSG_EMPTY_USER_STUB_FUNCTION;
%ignore velm::CTestCaseController::MSG_EMPTY_VARIABLE;
%ignore velm::CTestCaseController::MSG_EMPTY_TYPE;
%ignore velm::CTestCaseController::MSG_NO_ERROR_CODE;
%ignore velm::CTestCaseController::MSG_GET_LAST_ERROR_FAILED;
%ignore velm::CTestCaseController::MSG_STUB_NOT_FOUND;
%ignore velm::CTestStubController::MSG_EMPTY_FUNCTION;
%ignore velm::CTestStubController::MSG_EMPTY_STUBBED_FUNCTION;
%ignore velm::CTestStubController::MSG_CREATION_FAILED;

%include "controllers/itestcasecontroller.h"
%include "controllers/ctestcasecontroller.h"
%include "controllers/cteststubcontroller.h"
%include "controllers/csystemtestcontroller.h"

// ---- host variables, the globals container and the test filter controller ----
%{
#include "execution/ctestfiltercontroller.h"
#include "execution/ctestglobalscontainer.h"
#include "execution/ctesthostvars.h"
%}

// The globals container reads through the multi-core connection, whose
// wrapper comes later in the module; its shared-pointer typemaps must stand
// before the container's.
%shared_ptr(velm::CMulticoreConnectionMgr)
namespace velm {
class CMulticoreConnectionMgr;
typedef std::shared_ptr<CMulticoreConnectionMgr> CMulticoreConnectionMgrSPtr;
}
%shared_ptr(velm::CTestHostVars)
%shared_ptr(velm::CTestGlobalsContainer)
%shared_ptr(velm::CTestFilterController)
// The per-core records and the catalogue stay inside the library.
%ignore velm::CTestGlobalsContainer::SPartition;
%ignore velm::CTestGlobalsContainer::SCoreData;
%ignore velm::CTestGlobalsContainer::MSG_NO_CORE_DATA;
%ignore velm::CTestGlobalsContainer::MSG_NULL_CONNECTION_MGR;
%ignore velm::CTestFilterController::CoreInfo;
%ignore velm::CTestFilterController::MSG_NO_SYMBOL_INFO;
%ignore velm::CTestFilterController::MSG_SCRIPT_FILTER;
%ignore velm::CTestFilterController::MSG_FUNC_STORAGE_EMPTY;
%ignore velm::CTestFilterController::DEFAULT_PARTITION;
%ignore velm::CTestFilterController::UNKNOWN_MODULE;
VELM_CONTAINER(TestFilterVector, std::vector<velm::CTestFilterSPtr>)

// The return value's reference belongs to the runner; messages and bounds
// stay inside the library.
%ignore velm::CTestHostVars::RESERVED_RET_VAL;
%ignore velm::CTestHostVars::MAX_REPLACEMENTS;
%ignore velm::CTestHostVars::MAX_EXPANDED_LENGTH;
%ignore velm::CTestHostVars::MSG_INVALID_NAME;
%ignore velm::CTestHostVars::MSG_NAME_STARTS_WITH_DIGIT;
%ignore velm::CTestHostVars::MSG_NAME_NOT_ALPHANUMERIC;
%ignore velm::CTestHostVars::MSG_UNINITIALIZED;
%ignore velm::CTestHostVars::MSG_NOT_TERMINATED;
%ignore velm::CTestHostVars::MSG_EXPANSION_DOES_NOT_END;
%ignore velm::CTestHostVars::MSG_NO_USER_NAME;
%ignore velm::CTestHostVars::MSG_UNKNOWN_DIAGRAM_TYPE;

// The reserved names are read-only variables of cvar.
%immutable;
%include "execution/ctesthostvars.h"
%mutable;
%include "execution/ctestglobalscontainer.h"
%include "execution/ctestfiltercontroller.h"


// ---- the test runner ----
%{
#include "execution/ctestcase.h"
%}

%shared_ptr(velm::CTestCase)
// The runner hands out its debug facade, whose wrapper comes later in the
// module; its shared-pointer typemaps must stand before the runner's.
%shared_ptr(velm::CDebugFacade)
namespace velm {
class CDebugFacade;
typedef std::shared_ptr<CDebugFacade> CDebugFacadeSPtr;
}
// So do the coverage document and its data, which the coverage step of a
// group takes and gives.
%shared_ptr(velm::CDocumentController)
%shared_ptr(velm::CAnalyzerDocController)
%shared_ptr(velm::CCoverageController2)
%shared_ptr(velm::CCoverageData2)
namespace velm {
class CCoverageController2;
typedef std::shared_ptr<CCoverageController2> CCoverageController2SPtr;
class CCoverageData2;
typedef std::shared_ptr<CCoverageData2> CCoverageData2SPtr;
}
// Nothing installs script functions into a runner (see the class).
%ignore velm::ITestCaseCustomFunctions;
%ignore velm::CTestCase::runClockAt;
%ignore velm::CTestCase::MSG_NULL_HOST_VARS;
%ignore velm::CTestCase::MSG_NO_INIT_FUNC_CALLBACK;
%ignore velm::CTestCase::MSG_NO_END_FUNC_CALLBACK;
%ignore velm::CTestCase::MSG_BEGIN_BP_WITHOUT_LOCATION;
%ignore velm::CTestCase::MSG_INVALID_STOP_TYPE;
%ignore velm::CTestCase::MSG_END_BP_WITHOUT_LOCATION;
%ignore velm::CTestCase::MSG_INVALID_END_STOP_TYPE;
%ignore velm::CTestCase::MSG_TEST_NOT_ENDED;
%ignore velm::CTestCase::MSG_SEED_STACK_FAILED;
%ignore velm::CTestCase::MSG_RESERVED_HOST_VAR_ASSIGNMENT;
%ignore velm::CTestCase::MSG_EMPTY_VARIABLE_VALUE;
%ignore velm::CTestCase::MSG_NOT_SYSTEM_TEST;
%ignore velm::CTestCase::MSG_TEST_TIMED_OUT;
%ignore velm::CTestCase::MSG_RUN_IN_PROGRESS;
%ignore velm::CTestCase::MSG_RUN_NOT_ENDED;
%ignore velm::CTestCase::MSG_TARGET_RESTARTED;
%ignore velm::CTestCase::MSG_TEST_CASE_REPLACED;
%ignore velm::CTestCase::MSG_END_NOT_RETURNED;

%ignore velm::CTestCase::MSG_APPEND_MODE_NOT_ALLOWED;
%ignore velm::CTestCase::MSG_NO_ANALYZER_DOCUMENT;
%ignore velm::CTestCase::MSG_INVALID_OPEN_MODE;
%ignore velm::CTestCase::MSG_NO_IDE_CONTROLLER;
%ignore velm::CTestCase::MSG_DOCUMENT_NOT_LOADED;
%ignore velm::CTestCase::MSG_UNKNOWN_TRACE_FORMAT;
%ignore velm::CTestCase::MSG_NO_IDE_CONTROLLER_FOR_PROFILER;
%ignore velm::CTestCase::MSG_UNKNOWN_PROFILER_FORMAT;
%ignore velm::CTestCase::PROFILER_TEMPORARY_EXPORT;
%ignore velm::CTestCase::PROFILER_PARTITION_NAME_OPTION;
%ignore velm::CTestCase::MSG_STUB_SPEC_NOT_FOUND;
%ignore velm::CTestCase::MSG_NO_CUSTOM_FUNCTIONS_FOR_STUB;
%ignore velm::CTestCase::MSG_STEP_INDEX_NOT_INTEGER;
%ignore velm::CTestCase::MSG_STEP_INDEX_OUT_OF_RANGE;
%ignore velm::CTestCase::MSG_INACTIVE_STUB;
%ignore velm::CTestCase::MSG_TEST_POINT_ADDRESS_DEFINED;
%ignore velm::CTestCase::MSG_TEST_POINT_WITHOUT_CODE;
%ignore velm::CTestCase::MSG_TEST_POINT_FILE_NOT_IN_PROGRAM;
%ignore velm::CTestCase::MSG_INACTIVE_TEST_POINT;
%ignore velm::CTestCase::MSG_NO_HIT_RESULT;

%include "execution/ctestcase.h"
