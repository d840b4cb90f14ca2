// The test runner: runs one test specification on the target from end to end
// and leaves the outcome in a test result. Its steps are public, so that a
// script can perform the same sequence itself and call its own functions
// between them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoveragestatistic2.h"
#include "analyzers/cprofilercontroller2.h"
#include "analyzers/cprofilerdata2.h"
#include "analyzers/cprofilerstatistics2.h"
#include "analyzers/ctracecontroller.h"
#include "controllers/caddresscontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cdebugfacade.h"
#include "controllers/chilcontroller.h"
#include "controllers/cidecontroller.h"
#include "controllers/itestcasecontroller.h"
#include "core/connectionmgr.h"
#include "core/ctargetguard.h"
#include "core/cutil.h"
#include "execution/ctestfiltercontroller.h"
#include "execution/ctesthostvars.h"
#include "results/clogresult.h"
#include "results/ctestpointresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestanalyzercoverage.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "testspec/ctestanalyzertrace.h"
#include "testspec/ctestbase.h"
#include "testspec/ctestdryrun.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestlog.h"
#include "testspec/ctestminmax.h"
#include "testspec/ctestpersistentvars.h"
#include "testspec/ctestpoint.h"
#include "testspec/ctestspecification.h"
#include "testspec/cteststopcondition.h"

namespace velm {

// Script functions of a test (init and end functions, script stubs and
// test points). Nothing in the system installs one: scripts that use script
// functions perform the runner's steps themselves.
class ITestCaseCustomFunctions {
public:
    virtual ~ITestCaseCustomFunctions() = default;
    virtual void callInitFunction(const std::string &function, const StrVector &params) = 0;
    virtual void callEndFunction(const std::string &function, const StrVector &params) = 0;
    virtual void callStubFunction(CTestStubSPtr stub, StrVector &scriptParams) = 0;
    virtual void callTestPointFunction(CTestPointSPtr testPoint, StrVector &scriptParams,
                                       CTestPointResultSPtr result) = 0;
};

class CSystemTestController;

class CTestCase {
public:
    static const char *const MSG_NULL_HOST_VARS;
    static const char *const MSG_NO_INIT_FUNC_CALLBACK;
    static const char *const MSG_NO_END_FUNC_CALLBACK;
    static const char *const MSG_BEGIN_BP_WITHOUT_LOCATION;
    static const char *const MSG_INVALID_STOP_TYPE;
    static const char *const MSG_END_BP_WITHOUT_LOCATION;
    static const char *const MSG_INVALID_END_STOP_TYPE;
    static const char *const MSG_TEST_NOT_ENDED;
    static const char *const MSG_SEED_STACK_FAILED;
    static const char *const MSG_RESERVED_HOST_VAR_ASSIGNMENT;
    static const char *const MSG_EMPTY_VARIABLE_VALUE;
    static const char *const MSG_NOT_SYSTEM_TEST;
    static const char *const MSG_TEST_TIMED_OUT;
    // A stop or an end that is not the test's own: the target was reset or
    // given a program since the test's execution began ("targetChange"
    // names what the IDE reports), or the IDE's test case is another one
    // ("ideTestCase"), or the target came to the test's end other than by
    // its function's return ("runEnd" names how, as the IDE reports it).
    static const char *const MSG_TARGET_RESTARTED;
    static const char *const MSG_TEST_CASE_REPLACED;
    static const char *const MSG_END_NOT_RETURNED;
    // A call that starts, steps, re-initialises or ends a run, made from a
    // script's code that runs inside this runner's own wait (a signal
    // handler), is refused: it would replace or free what the waiting call
    // still uses. Reading the run's state and stopTest stay allowed.
    static const char *const MSG_RUN_IN_PROGRESS;
    // The exception text of the result that getTestResults gives while a
    // run has not ended.
    static const char *const MSG_RUN_NOT_ENDED;

    CTestCase(ConnectionMgrSPtr &connectionMgr, CTestHostVarsSPtr &hostVars);
    explicit CTestCase(ConnectionMgrSPtr &connectionMgr);

    // ---- the run (ctestcase.cpp) ----
    // The test time-out is in milliseconds; 0 or a negative value is none
    // given, and the specification's testTimeout holds then. It is handed to
    // the target-side test case, which counts the target's time, and the
    // runner itself ends a run whose wall-clock time from the start of the
    // test passes it (see runTest_exec_loopStart).
    void runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList, int testTimeout, bool isDebugMode,
                 const CTestFilterSPtr &filter, const CTestFilterControllerSPtr &filterController);
    void runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList, int testTimeout, bool isDebugMode,
                 const CTestFilterSPtr &filter);
    void runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList, bool isDebugMode,
                 const CTestFilterSPtr &filter);
    void runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList, bool isDebugMode);
    void runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList);
    void runTest(CTestSpecificationSPtr &testSpec, int testTimeout, bool isDebugMode, const CTestFilterSPtr &filter,
                 const CTestFilterControllerSPtr &filterController);
    void runTest(CTestSpecificationSPtr &testSpec, int testTimeout, bool isDebugMode, const CTestFilterSPtr &filter);

    void queltCpp(const std::string &yamlSpec, StrVector &resultsList, bool isDebugMode);
    void queltCpp(const std::string &yamlSpec, StrVector &resultsList);
    void queltCpp(const std::string &yamlSpec, bool isDebugMode);
    void queltCpp(const std::string &yamlSpec);

    // Steps, in the order runTest performs them.
    // A run works on its own copy of the specification, taken here as it
    // stands (CTestSpecification::copyForRun): what the run learns of its
    // target (test point addresses, locations) goes into the copy, which the
    // result holds, and an edit of testSpec during the run (another thread,
    // a signal handler) reaches the next run only. The steps and
    // setEnableStub / setEnableTestPoint given testSpec again work on the
    // copy. Deletes first the breakpoints that an earlier run in debug mode
    // left for inspection.
    bool runTest_init_target(CTestSpecificationSPtr &testSpec, bool isDebugMode, bool isBatchOn);
    void runUntilStopPoint(const CTestStopConditionSPtr &stopCondition, const std::string &testId);
    // A negative test time-out is none (0).
    void runTest_init_test(bool isConfigureAnalyzers, bool isMeasureStackAlways, int testTimeout);
    // Starts the test's time: the time-out given to runTest_init_test counts
    // from here. Notes the target's generation as the IDE reports it: the
    // test ends on its own only on that same target (see
    // runTest_exec_langSpecific and runTest_exec_end).
    void runTest_exec_begin();
    // The test's time-out counts the wall-clock time since
    // runTest_exec_begin until the function returns: the target's running
    // and the host's serving of each stop. Once it has passed, resuming
    // (isContinuing) raises TimeoutException (MSG_TEST_TIMED_OUT) instead.
    void runTest_exec_loopStart(CTestSpecificationSPtr &testSpec, bool isResumeCoverage, bool isContinuing);
    // Every pass of the run loop comes here, also when the target stops at
    // once in a stub or at a test point, so Ctrl-C raises
    // InterruptedException here. A wait for a test that still runs when its
    // time-out passes raises TimeoutException (MSG_TEST_TIMED_OUT).
    bool runTest_exec_waitForStop(CTestSpecificationSPtr &testSpec, int timeoutMs);
    // A stop is served only when it is the test's own: the target is the
    // one the test began on and the IDE's test case is the run's; otherwise
    // IllegalStateException (MSG_TARGET_RESTARTED, MSG_TEST_CASE_REPLACED,
    // MSG_END_NOT_RETURNED). A stop at a system test's end answers false,
    // also where a test point stands and is served there.
    bool runTest_exec_langSpecific();
    // The test ended on its own where, besides the end that the test case's
    // state or the system test's end condition tells, the target is the one
    // the test began on and the IDE's test case is the run's.
    void runTest_exec_end();
    void runTest_finalize(StrVector &resultsList, bool isDryRun, StrVector &mergeList);
    // Ends a script's run that failed: the result tells the failure of the
    // last call of the run that raised (as runTest's result would), or the
    // text of a failure without one of its own when none did (the script's
    // own code failed); it never reads as passed. A run that had ended keeps
    // its result.
    void handleException();

    void clearTest();
    // Changes the run: refused (MSG_RUN_IN_PROGRESS) during another call of
    // the runner, as its neighbours; a script's own run sets it between its
    // steps.
    void setTargetException(bool isTargetException);
    void logStatus(ITestCaseControllerSPtr testCtrl, CTestLogSPtr &log, int section, CLogResultSPtr &logResult);
    void deletePersistentVars(CTestPersistentVarsSPtr persistentVars);

    // Stop conditions of system tests.
    // Stops the run's test; also while another call of this runner runs
    // (from a signal handler or another thread), where the target guard
    // refuses other callers' run control.
    void stopTest();
    void setStopConditionForSysTest(const CTestSpecificationSPtr &testSpec);
    void setStopConditionBP(CTestStopConditionSPtr &stopCondition, const std::string &testId);
    void deleteStopConditionBP(CTestStopConditionSPtr &stopCondition, const std::string &testId);
    void checkStopConditionStop(CTestStopConditionSPtr &stopCondition);
    void checkStopConditionExpr(CTestStopConditionSPtr &stopCondition);
    bool isSystemTestStopOnBP();

    std::string replaceHostVariables(const std::string &text);

    // ---- analyzers of a run (ctestcase_analyzerconfig.cpp) ----
    static const char *const MSG_APPEND_MODE_NOT_ALLOWED;
    static const char *const MSG_NO_ANALYZER_DOCUMENT;
    static const char *const MSG_INVALID_OPEN_MODE;
    static const char *const MSG_NO_IDE_CONTROLLER;
    // The analyzer document did not load within the test's time-out before
    // the test began ("document" names it).
    static const char *const MSG_DOCUMENT_NOT_LOADED;

    // Prepares the IDE's analyzer for the run's specification and starts
    // (or resumes) recording; does nothing when isConfigure is false. A
    // document that records already goes on recording in append mode; in
    // the other modes its recording ends first, so that the test's starts
    // anew.
    void configureTraceCvrgProf(CTestSpecificationSPtr testSpec, bool isConfigure);
    // Waits until the coverage, profiler and trace documents that exist are
    // loaded (one that records counts as loaded); 0 waits without limit.
    void waitForAnalyzerToDownloadData(int timeoutMs = 0);

    // ---- analyzer results of a run (ctestcase_analyzerresults.cpp) ----
    static const char *const MSG_UNKNOWN_TRACE_FORMAT;
    static const char *const MSG_UNKNOWN_PROFILER_FORMAT;
    static const char *const MSG_NO_IDE_CONTROLLER_FOR_PROFILER;
    // Written in the IDE's workspace folder after every test with the
    // profiler, read back and never removed.
    static const char *const PROFILER_TEMPORARY_EXPORT;
    static const char *const PROFILER_PARTITION_NAME_OPTION;

    // Merges, exports and reads back the coverage of a document; group
    // results use it too. Forwards to velm::finalizeCoverage, which holds no
    // state of a runner.
    static CCoverageData2SPtr finalizeCoverage(CCoverageController2SPtr &coverageCtrl,
                                               CTestAnalyzerCoverageSPtr coverage, const std::string &exportFileName,
                                               const StrVector &mergeList, bool isMeasureAllCode, bool isSaveAfterTest,
                                               const std::string &testId, const std::string &descriptionComment,
                                               const std::string &eolComment);

    // ---- dry run (ctestcase_dryrun.cpp) ----
    // Writes what the run recorded back into targetSpec as its new
    // expectations; true when targetSpec changed.
    static bool applyDryRun(CTestSpecificationSPtr &targetSpec, CTestSpecificationSPtr &runSpec,
                            CTestResultSPtr &result);

    ITestCaseControllerSPtr getTestController() { return m_testCtrl; }
    CDebugFacadeSPtr getDebugFacade() { return m_debugFacade; }
    // The runner's table, shared with the script. Each call of the runner
    // (runTest, a step of a script's own run) expands host variables as they
    // stood when it began: a write to the table during the call (another
    // thread, a signal handler) reaches the next call only. What the run
    // writes (${_testId}, ${_funcUnderTest}, ${_rv}, the host variables of
    // the test's variables section) is in the table as well.
    CTestHostVarsSPtr getHostVars() { return m_hostVars; }
    // The result of the last run that has ended (null before the first). A
    // run ends when runTest returns or raises; one that a script performs
    // step by step when runTest_finalize returns, when handleException has
    // run, or when runTest_init_test finds a precondition error. Until then
    // what the run still writes is not handed out: each call gives a new
    // exception result (MSG_RUN_NOT_ENDED) whose specification names the
    // running test (its id and function) and is none of the run's.
    CTestResultSPtr getTestResults();
    CTestResultSPtr getTestResults(CTestSpecificationSPtr &) { return getTestResults(); }

    static std::string getVelmoraRetValName() { return "_velm_rv"; }

    // The run clock in milliseconds after a reading of the 32-bit tick
    // counter: a reading below the last one counts a wrap.
    int64_t runClockAt(DWORD tick);

    // ---- stubs and test points (ctestcase_stubs.cpp) ----
    static const char *const MSG_STUB_SPEC_NOT_FOUND;
    static const char *const MSG_NO_CUSTOM_FUNCTIONS_FOR_STUB;
    static const char *const MSG_STEP_INDEX_NOT_INTEGER;
    static const char *const MSG_STEP_INDEX_OUT_OF_RANGE;
    static const char *const MSG_INACTIVE_STUB;
    static const char *const MSG_TEST_POINT_ADDRESS_DEFINED;
    static const char *const MSG_TEST_POINT_WITHOUT_CODE;
    static const char *const MSG_TEST_POINT_FILE_NOT_IN_PROGRAM;
    static const char *const MSG_INACTIVE_TEST_POINT;
    static const char *const MSG_NO_HIT_RESULT;

    CTestStubSPtr callStubs(bool isCallScriptFunc, StrVector &scriptParams, CTestPointResultSPtr result);
    CTestPointSPtr execTestPointEvalAssign(ITestCaseControllerSPtr testCtrl, StrVector &scriptParams,
                                           CTestPointResultSPtr &result);
    void setEnableStub(CTestSpecificationSPtr &testSpec, const std::string &stubbedFuncName, bool isEnable);
    void setEnableTestPoint(CTestSpecificationSPtr &testSpec, const std::string &testPointId, bool isEnable);

private:
    // ---- run state (ctestcase.cpp) ----
    // Held by every call that starts, steps, re-initialises, changes or ends
    // a run while it lasts. A run in progress belongs to the runner: such a call
    // (MSG_RUN_IN_PROGRESS) is refused from another thread, and from inside
    // the wait of the run on its own thread, while the runner's own nested
    // calls pass. The outermost one holds the target guard of the
    // connection for the runner. Takes the caller's __PRETTY_FUNCTION__.
    class CRunCall {
    public:
        CRunCall(CTestCase &runner, const char *prettyFunction);
        ~CRunCall();
        CRunCall(const CRunCall &) = delete;
        CRunCall &operator=(const CRunCall &) = delete;

    private:
        CTestCase &m_runner;
        // The exceptions in flight when it began: a destructor that sees
        // more runs as the call raises.
        int m_uncaught;
    };
    // Every call that holds a CRunCall ends in this when it raises: called
    // in the handler of the call's function-try-block, it notes the failure
    // of the outermost call of the runner while a script's own run is open,
    // so that handleException gives it in the result. A refusal of the call
    // and a failure of a nested call, which its caller may handle, are none
    // of the run's.
    void noteFailedCall();
    // The table that the caller's expansion reads: the run's copy for the
    // run's own calls, the runner's table for anyone else (a signal handler
    // inside the run's wait, another thread, a script between its steps).
    const CTestHostVarsSPtr &hostVarsInUse();
    // A host variable that the run sets: in its copy, and as the copy holds
    // it in the runner's table.
    void setRunHostVar(const std::string &name, const std::string &value);
    // The target guard of the runner's connection.
    CTargetGuard &targetGuard();
    void setLocals();
    void initStackUsageMeasurement();
    void callInitFunction();
    void callEndFunction();
    int64_t runClock();
    void finalize(ITestCaseControllerSPtr testCtrl, CTestSpecificationSPtr testSpec, StrVector &resultsList,
                  bool isDryRun, StrVector &mergeList);
    void createControllers();
    // runTest_init_target with the run's copy of given made.
    bool initTarget(const CTestSpecificationSPtr &runSpec, const CTestSpecificationSPtr &given, bool isDebugMode,
                    bool isBatchOn);
    // The specification a step works on: the run's copy for the one the
    // run was given, any other as it is.
    const CTestSpecificationSPtr &runSpecFor(const CTestSpecificationSPtr &testSpec) const;
    void finishRun(StrVector &resultsList, bool isDryRun, StrVector &mergeList);
    // The step operations need the run that runTest_init_target made. Takes
    // the caller's __PRETTY_FUNCTION__: the method's name is made only for
    // the refusal, as the check runs at every stop.
    void requireRun(const char *prettyFunction) const;
    // How far runTest got: what a failure leaves to clean up.
    enum ERunPhase : int { E_NOT_STARTED, E_ON_TARGET, E_RUN_OVER };
    // The clean-up of a failed run; the failure (null when it is no
    // IException) receives the clean-up's own failures as "cleanupError".
    // Before the target was touched there is nothing to clean up, after the
    // run's own steps only the batch is left to switch off.
    void cleanUpFailedRun(IException *failure, const CTestPersistentVarsSPtr &persistentVars, bool isBatchOn,
                          ERunPhase phase);
    // Makes the run's result tell the failure, so that a run that raised is
    // never read as passed.
    void recordFailure(const CTestSpecificationSPtr &testSpec, const std::string &text);
    // handleException's steps; with errors given, each step's failure is
    // collected there and the remaining steps still run.
    void handleFailure(StrVector *errors);
    // Deletes the breakpoints of the run's test points, of the stubs a
    // script enabled and of the stop conditions that are still set, and
    // forgets them.
    void deleteRunBreakpoints();
    bool isStackMeasured();
    static std::string positionParamName(size_t index);
    // Raises the test's time-out once its wall-clock time has passed.
    void throwIfTimedOut();
    [[noreturn]] void throwTimedOut();
    // How long a unit test's wait for a stop may last: the caller's limit,
    // cut to what is left of the test's time-out.
    int waitLimit(int timeoutMs);
    std::string sourceLocation(CTestStopConditionSPtr &stopCondition, const std::string &testId, int &line);
    CSystemTestController &systemTestController();
    void checkEndStopBreakpoint();
    // Sets a breakpoint of a stop condition and keeps it, so that every
    // clean-up (deleteRunBreakpoints) deletes it when the run's own steps
    // did not.
    void setStopConditionBreakpoint(const std::string &file, int line, int conditionCount,
                                    const std::string &conditionExpr);
    void deleteStopConditionBreakpoint(const std::string &file, int line);
    // The test interface's information item (DuvalinkTest::GetInfo).
    DWORD readTestInfo(DuvalinkTest::EInfo item, std::string &text);
    // Throws unless the target is the one the test's execution began on,
    // the IDE's test case is the run's and no end but its function's return
    // was reached; state is the test case's, for the message.
    void requireOwnTarget(DWORD state);

    // Notes the run's beginning, and its end: from then on getTestResults
    // gives the run's result.
    void openRun(const CTestSpecificationSPtr &runSpec);
    void endRun();

    // What getTestResults gives, guarded by m_resultLock: whether a run is
    // open, the id and function of its test, and the result of the last run
    // that ended. The lock is never held while waiting for anything else.
    std::mutex m_resultLock;
    bool m_isRunOpen = false;
    std::string m_runTestId;
    std::string m_runFunction;
    CTestResultSPtr m_endedResult;
    // runTest is in progress: its own end ends the run.
    bool m_isWholeRun = false;

    // The calls of CRunCall in progress, the thread of the first of them,
    // the checks for Ctrl-C that ran on it when it began, and its
    // __PRETTY_FUNCTION__; guarded by m_runCallLock, as a call from another
    // thread reads them.
    std::mutex m_runCallLock;
    int m_runCalls = 0;
    std::thread::id m_runCallThread;
    int m_runCallChecks = 0;
    const char *m_runCallFunction = nullptr;

    CTestHostVarsSPtr m_hostVars;
    // The copy of m_hostVars that the outermost call in progress took as it
    // began; written only by that call's thread while no call is in
    // progress.
    CTestHostVarsSPtr m_runHostVars;
    // The failure of the last call of the open run that raised (see
    // noteFailedCall); cleared as a run begins.
    bool m_isCallFailed = false;
    std::string m_callFailure;
    // The run's copy, and the specification the run was given.
    CTestSpecificationSPtr m_testSpec;
    CTestSpecificationSPtr m_givenTestSpec;
    ITestCaseCustomFunctions *m_customFunctions = nullptr;
    ITestCaseControllerSPtr m_testCtrl;
    CTestResultSPtr m_testResult;
    ConnectionMgrSPtr m_connectionMgr;
    CDebugFacadeSPtr m_debugFacade;
    CDataControllerSPtr m_dataCtrl;
    CIDEControllerSPtr m_ideCtrl;
    CAddressControllerSPtr m_addressCtrl;
    CHILControllerSPtr m_hilCtrl;
    CAnalyzerDocControllerSPtr m_analyzerDoc;

    std::string m_retValName;
    bool m_isTestInitialized = false;
    bool m_isTargetException = false;
    bool m_isMeasureStackAlways = false;
    DWORD m_stackUsageBeforeTest = 0;
    DWORD m_stackUsageAfterInit = 0;
    bool m_isDebugMode = false;
    bool m_isUnitTest = true;
    bool m_isHexDisplay = false;
    int64_t m_sysTestDeadline = 0;
    // The test time-out of the current run in milliseconds (0: none) and the
    // run clock's value at which it passes (0: none).
    int m_testTimeout = 0;
    int64_t m_testDeadline = 0;
    CTestStopConditionSPtr m_endStopCondition;
    std::string m_endStopBPFile;
    int m_endStopBPLine = 0;
    bool m_isEndConditionReached = false;
    // The breakpoints of stop conditions that are set, by source file and line.
    std::vector<std::pair<std::string, int>> m_stopConditionBreakpoints;
    // The target's generation when the test's execution began, and the
    // library's change count (DuvalinkTest::infoChanges) when the target was
    // last found the run's own: while the count stays, so do the target,
    // the IDE's test case and the run's end, and a stop needs no more.
    bool m_isTargetGenerationKnown = false;
    DWORD m_targetGeneration = 0;
    bool m_isChangeCountKnown = false;
    DWORD m_changeCount = 0;
    uint64_t m_clockWraps = 0;
    uint32_t m_clockLastTick = 0;
    std::string m_defaultDownloadFile;
    bool m_isSlowRunChanged = false;
    bool m_slowRunBeforeTest = false;

    // ---- analyzers of a run (ctestcase_analyzerconfig.cpp) ----
    static std::string getOpenMode(CTestAnalyzerSPtr analyzer);
    std::string getDefaultDownloadFile();
    CAnalyzerDocControllerSPtr createAnalyzerDocController(CTestAnalyzerSPtr analyzer);
    CTraceControllerSPtr createTraceController(CTestAnalyzerSPtr analyzer, CTestAnalyzerTraceSPtr trace);
    CCoverageController2SPtr createCoverageController(CTestAnalyzerSPtr analyzer, CTestAnalyzerCoverageSPtr coverage);
    CProfilerController2SPtr createProfilerController(CTestAnalyzerSPtr analyzer, CTestAnalyzerProfilerSPtr profiler);
    void configureCoverage(CCoverageController2SPtr coverageCtrl, CTestAnalyzerCoverageSPtr coverage, int triggerIdx);
    void configureProfiler(CProfilerController2SPtr profilerCtrl, CTestAnalyzerProfilerSPtr profiler, int triggerIdx);
    // handleException's analyzer steps: stops the document (a failure ends
    // the stops, never the clean-up).
    void stopAnalyzerAfterFailure();
    // After each stop: waits for the documents whose recording stopped with
    // the CPU to load their data, until they did or Ctrl-C; the test's
    // time-out does not cut this wait (nor the one after the test), as it
    // bounds the function's run, not the IDE's upload of its recording.
    void waitForAnalyzersAfterStop();
    // The configuration's wait until the document is loaded
    // (waitForDocumentLoaded). Before the test's time starts the time-out
    // bounds the wait on its own (MSG_DOCUMENT_NOT_LOADED); once it started
    // (a script configuring during its run) the wait counts against it, and
    // its passing raises the time-out, naming the document. Without a
    // time-out it waits until Ctrl-C.
    void waitUntilDocumentLoaded(CAnalyzerDocController &document, DWORD pollingMs);
    // Analyzer file names expanded with the test id and function made safe
    // for file names, so that they cannot leave the folder they name.
    std::string replaceAnalyzerFileVars(const std::string &fileName);

    CTraceControllerSPtr m_traceCtrl;
    CCoverageController2SPtr m_coverageCtrl;
    CProfilerController2SPtr m_profilerCtrl;
    // The file of the analyzer document that the objects above address.
    std::string m_analyzerDocFile;

    // ---- analyzer results of a run (ctestcase_analyzerresults.cpp) ----
    // finalize's analyzer steps, from stopping the recording to closing the
    // document.
    void finalizeAnalyzers(CTestSpecificationSPtr testSpec, StrVector &mergeList);
    void finalizeTrace(CTraceControllerSPtr &traceCtrl, CTestAnalyzerTraceSPtr trace);
    CCoverageData2SPtr finalizeCoverage(CCoverageController2SPtr &coverageCtrl, CTestAnalyzerCoverageSPtr coverage,
                                        StrVector &mergeList, bool isSaveAfterTest);
    CProfilerData2SPtr finalizeProfiler(CProfilerController2SPtr &profilerCtrl, CTestAnalyzerProfilerSPtr profiler);

    // ---- measured analyzer values (ctestcase_measured.cpp) ----
    void readAnalyzerResults(CTestSpecificationSPtr testSpec, bool isRecording, CCoverageData2SPtr coverageData,
                             CProfilerData2SPtr profilerData);
    void readCoverageResults(CCoverageData2SPtr coverageData, bool isRecording, CTestAnalyzerCoverageSPtr coverage,
                             std::map<std::string, CCoverageStatistic2SPtr> &results);
    void readProfilerCodeResults(CProfilerData2SPtr profilerData, bool isRecording,
                                 CTestAnalyzerProfilerSPtr profiler,
                                 std::map<std::string, CProfilerStatistics2> &results);
    void readProfilerDataResults(CProfilerData2SPtr profilerData, bool isRecording,
                                 CTestAnalyzerProfilerSPtr profiler,
                                 std::map<std::string, CProfilerStatistics2> &results);
    uint64_t getStateAreaValue(CProfilerData2SPtr profilerData, CTestProfilerStatisticsSPtr area);
    void addAnalyzerResults();
    void addDiagramFileNames(CTestSpecificationSPtr testSpec);

    std::map<std::string, CCoverageStatistic2SPtr> m_coverageResults;
    std::map<std::string, CProfilerStatistics2> m_profilerCodeResults;
    std::map<std::string, CProfilerStatistics2> m_profilerDataResults;

    // ---- stubs and test points (ctestcase_stubs.cpp) ----
    int processSteps(ITestCaseControllerSPtr testCtrl, CTestBaseListSPtr steps, const std::string &key,
                     std::map<std::string, int> &stepPositions, StrVector &scriptParams,
                     CTestPointResultSPtr &result, DWORD modifyFlags);
    void setStepAssignments(ITestCaseControllerSPtr testCtrl, CTestEvalAssignStepSPtr step, DWORD modifyFlags);
    int calcNextStepIdx(CTestBaseListSPtr steps, int stepIdx);
    void createTestPoints(ITestCaseControllerSPtr testCtrl, CTestSpecificationSPtr testSpec);
    void createTestPoint(CTestPointSPtr testPoint);
    // Where a test point's location lies in the program: the source file
    // and line (an empty file for one set at an address), every address of
    // the line, the first of them and its code area, and the location's
    // text as the run records it.
    struct STestPointPlace {
        std::string m_file;
        int m_line = 0;
        AddressVector m_addresses;
        ADDRESS_64 m_address = 0;
        int m_codeArea = 0;
        std::string m_runtimeLocation;
    };
    // Found once per program downloaded: the search reads the source and
    // asks the IDE for the program's modules, and its answer changes only
    // with the program (DuvalinkTest::infoDownloads).
    const STestPointPlace &testPointPlace(const CTestPointSPtr &testPoint);
    STestPointPlace findTestPointPlace(const CTestPointSPtr &testPoint);
    // Forgets the places found when another program was downloaded since.
    void checkTestPointPlaces();
    // A number of the test interface's information, or false when the
    // library gives none.
    bool readTestNumber(DuvalinkTest::EInfo item, DWORD &value);
    bool execTestPoints(ITestCaseControllerSPtr testCtrl);
    void evaluateStubAndTestPointHits();
    // owner names the stub or test point in a failure: "stubs, f".
    void evaluateHitLimits(const std::string &id, const std::string &owner, CTestMinMaxSPtr hitLimits,
                           CTestBaseListSPtr results, int hitCount);
    // A limit that is no number names its place: "stubs, f, hitLimits, max".
    int hitLimit(const std::string &owner, const CTestMinMaxSPtr &hitLimits, int section) const;
    void addHitLimitsError(CTestPointResultSPtr result, int minHits, int maxHits, int hits);

    // What the results keep of the hits of one stub or test point. A hit
    // without end would fill the memory and the report: the results keep the
    // first hits, the last one, and failed ones in between up to a bound;
    // the others are counted, and the result's comment tells how many.
    struct SKeptHits {
        int m_kept = 0;
        int m_keptFailed = 0;
        int64_t m_notKept = 0;
        // The last hit after the first ones: kept, failed or not, until the
        // next hit comes.
        CTestPointResultSPtr m_pending;
    };
    // Called before a hit's result is added to results.
    void keepHitResult(std::map<std::string, SKeptHits> &keptHits, const std::string &id,
                       const CTestBaseListSPtr &results, const CTestPointResultSPtr &result);
    // Writes the note on the hits not kept into the result's comment once
    // the run is over (ended or failed), not at each hit.
    void noteHitsNotKept();

    CTestBaseListSPtr m_stubs;
    CTestBaseListSPtr m_testPoints;
    std::map<std::string, CTestPointSPtr> m_testPointBreakpoints;
    // The places found, by test point ID and location, for the program of
    // the download count m_placesDownloads (none while it is not known).
    std::map<std::string, STestPointPlace> m_testPointPlaces;
    bool m_isPlacesDownloadsKnown = false;
    DWORD m_placesDownloads = 0;
    // Functions whose stub breakpoint setEnableStub set and that are still set.
    std::set<std::string> m_stubBreakpoints;
    // The test points of the run that setEnableTestPoint switched, by ID:
    // createTestPoints leaves their breakpoints as the switch left them.
    std::set<std::string> m_switchedTestPoints;
    std::map<std::string, int> m_stubHits;
    std::map<std::string, int> m_stubStepPositions;
    std::map<std::string, int> m_testPointStepPositions;
    std::map<std::string, int> m_testPointConditionCounts;
    std::map<ADDRESS_64, int> m_testPointHits;
    // By stubbed function and by test point ID; cleared with each new result.
    std::map<std::string, SKeptHits> m_keptStubHits;
    std::map<std::string, SKeptHits> m_keptTestPointHits;
    // The last note on hits not kept that the result's comment ends with.
    std::string m_hitsNote;

    // ---- expressions and assertions (ctestcase_eval.cpp) ----
    // section names where the expressions stand in the test (for failures).
    // record's sequence section holds the expressions, for their lines.
    CTestBaseListSPtr evaluateExpressions(ITestCaseControllerSPtr testCtrl, const StrVector &expressions,
                                          StrVector &errors, bool isDetail, const std::string &section,
                                          const CTestBaseSPtr &record, int recordSection);
    void evaluateExpression(ITestCaseControllerSPtr testCtrl, const std::string &written, CTestBaseListSPtr &results,
                            StrVector &errors, bool isDetail);
    // Runs an evaluation of one expression of the test; a failure gets the
    // data items "testSection" (where the expression stands: the section,
    // the place in it) and "expression" (as written), one after the other.
    static void evaluateIn(const std::string &section, const std::string &expression,
                           const std::function<void()> &evaluation);
    // Names the expression in a failure of its evaluation, as evaluateIn
    // does: for a caller that makes the section's text only on a failure.
    static void nameEvaluation(IException &e, const std::string &section, const std::string &expression);
    // "func, parameter 2", with the line of the test file it was read from
    // when known.
    std::string parameterSection(size_t index) const;
    // "stubs, f, step 1" or "testPoints, tp, step 1" (steps counted from 1).
    static std::string stepSection(const CTestEvalAssignStepSPtr &step);
    // The place followed by ", line N": the test file's line of what it
    // names, when that is known (a record read from a file, not one a script
    // made, nor one read from a C comment, whose lines are not the file's).
    std::string placeAt(const std::string &place, uint32_t line) const;
    // The line of a record's section read from a file: a scalar's, an
    // element's of a sequence, a key's value of a map (else the key's);
    // 0 when unknown.
    static uint32_t sectionLine(const CTestBaseSPtr &record, int section);
    static uint32_t elementLine(const CTestBaseSPtr &record, int section, size_t index);
    static uint32_t valueLine(const CTestBaseSPtr &record, int section, const std::string &key);
    // A value in double quotes or braces is written element by element
    // into an array; when writing it failed, the data item "hint" says so,
    // since the target's own message names only the element.
    static void addValueFormHint(IException &e, const std::string &value);
    // The name of a function of the downloaded program that a misspelt name
    // most likely meant, or nothing when none is near enough.
    std::string nearFunctionName(const std::string &name);
    // Whether the downloaded program's functions are known and none has
    // that name.
    bool isFunctionMissing(const std::string &name);
    // The number of parameters of the program's function of that name; -1
    // when the program's functions are unknown or none has that name.
    int parameterCount(const std::string &name);
    // When the test gives the function more parameters than it takes, the
    // data item "hint" says how many each: the target names only the
    // parameter it refused, counted from 0.
    void addParameterCountHint(IException &e, const std::string &function, size_t given);
    // Every function of the downloaded program.
    FunctionVector programFunctions();
    int evalIdentifiers(ITestCaseControllerSPtr testCtrl, const std::string &expression, StrStrMap &values,
                        StrVector &names, const StrVector &formats);
    int evalBinaryOperands(ITestCaseControllerSPtr testCtrl, const std::string &expression, StrStrMap &values,
                           StrVector &names, const StrVector &formats, int formatIdx);
    static std::string replaceNonAsciiChars(const std::string &value);
    void evaluatePreconditions(ITestCaseControllerSPtr testCtrl);
    StrVector evaluateAssertions(ITestCaseControllerSPtr testCtrl);
    void evaluateDryRunAssignments(ITestCaseControllerSPtr testCtrl, CTestDryRunSPtr dryRun);
    // Whether an expression's value reads as a non-zero number, fractions
    // included; a value that is no number throws NumberFormatException.
    static bool isExpressionTrue(const std::string &expression, const std::string &value);
    // Evaluates one part for the listing; one the target cannot evaluate is
    // left out and leaves its format to the next.
    void addSubexpression(ITestCaseControllerSPtr testCtrl, const std::string &subexpression, StrStrMap &values,
                          StrVector &names, const StrVector &formats, size_t &formatIdx);

    // Tests drive the evaluation with controllers of their own, and the
    // analyzer steps one by one.
    friend class CTestCaseEvalAccess;
    friend class CTestCaseAnalyzerAccess;
};

typedef std::shared_ptr<CTestCase> CTestCaseSPtr;

}  // namespace velm
