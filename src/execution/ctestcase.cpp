/*
 * Runs a unit or system test on the target from its specification and keeps the result. runTest
 * does the whole sequence in one call; a script can instead make the steps itself:
 * runTest_init_target, runUntilStopPoint, runTest_init_test, runTest_exec_begin, the loop of
 * loopStart, waitForStop and langSpecific, then runTest_exec_end and runTest_finalize, with
 * handleException after a failure. The steps share the run's copy of the specification, its test
 * controller and its result, which initTarget sets up. A CRunCall holds the runner and its
 * connection's target during a step, and getTestResults gives the result out once endRun has
 * closed the run.
 */
#include "execution/ctestcase.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "controllers/csystemtestcontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "controllers/cteststubcontroller.h"
#include "core/cduvalinkclient.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "core/argumentcheck.h"
#include "platform/platform.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/cteststackusage.h"
#include "testspec/ctesthil.h"
#include "testspec/cteststub.h"
#include "testspec/ctestuserstub.h"
#include "testspec/ctypeadapters.h"
#include "results/cstackusageresult.h"

namespace velm {

const char *const CTestCase::MSG_NULL_HOST_VARS = "Parameter 'hostVars' may not be null!";
const char *const CTestCase::MSG_NO_INIT_FUNC_CALLBACK =
    "Custom functions object is not set. Can not call init function! See method setCallbackObject() in this class!";
const char *const CTestCase::MSG_NO_END_FUNC_CALLBACK =
    "Custom functions object is not set. Can not call end function! See method setCallbackObject() in this class!";
const char *const CTestCase::MSG_BEGIN_BP_WITHOUT_LOCATION =
    "Stop type in section 'Stop test' for system test is set to breakpoint, but 'Location' is empty!\n"
    "Please specify breakpoint location.";
const char *const CTestCase::MSG_INVALID_STOP_TYPE = "Invalid stop condition type!";
const char *const CTestCase::MSG_END_BP_WITHOUT_LOCATION =
    "Stopy type in section 'Stop test' for system test is set to breakpoint, but 'Location' is empty!\n"
    "Please specify location.";
const char *const CTestCase::MSG_INVALID_END_STOP_TYPE = "Invalid stop type for system test end condition!";
const char *const CTestCase::MSG_TEST_NOT_ENDED = "Test didn't end normally.";
const char *const CTestCase::MSG_SEED_STACK_FAILED =
    "Can not initialize stack area for stack usage measurement!\n"
    "Please check 'Is active' flag and addresses in stack usage configuration. (in Probanta see File | "
    "Properties | Stack Usage)";
const char *const CTestCase::MSG_RESERVED_HOST_VAR_ASSIGNMENT =
    "Assignments to reserved host variables is not allowed! Remove leading underscore to create user-defined "
    "host variable.";
const char *const CTestCase::MSG_EMPTY_VARIABLE_VALUE =
    "Value for variable assignment in section 'Variables' should not be empty!";
const char *const CTestCase::MSG_NOT_SYSTEM_TEST = "The current test is no system test!";
const char *const CTestCase::MSG_TEST_TIMED_OUT = "Test didn't end within its test time-out!";
const char *const CTestCase::MSG_RUN_IN_PROGRESS =
    "A test is running on this runner: a call that starts, steps or ends a run must wait until the running call "
    "returns!";
const char *const CTestCase::MSG_RUN_NOT_ENDED =
    "The test's run has not ended: its result is given once the run has ended.";

namespace {

const char OPTION_HEX_DISPLAY[] = "/IDE/Debug.Symbols.Format.Hex";
// The result's text for a failure that carries none of its own.
const char MSG_UNKNOWN_FAILURE[] = "The test run failed for an unknown reason!";
const char TARGET_EXCEPTION_EXPRESSION[] = "velmora_test_exception";
// The largest 32-bit value: the upper limit given to the stack result when the specification sets
// none and the measurement was merely asked for by isMeasureStackAlways.
const char NO_STACK_LIMIT[] = "0xffffFFFF";

const int UNIT_TEST_POLLING_MS = 50;
// Length of one wait in a system test. It is kept short because runTest_exec_waitForStop looks at
// the end condition before each wait, so this is also roughly how late a passed deadline or a true
// end expression is noticed.
const int SYSTEM_TEST_SLICE_MS = 100;
const int SYSTEM_TEST_POLLING_MS = 50;
const int BEGIN_BP_POLLING_MS = 100;
const int STOP_CPU_TIMEOUT_MS = 5000;
const int STOP_CPU_POLLING_MS = 100;

const DWORD EVAL_FLAGS = DuvalinkTest::efVagueFloatEqual;
// For the end expression of a system test, which checkStopConditionExpr evaluates while the
// program may still be running; the other evaluations through the test controller use EVAL_FLAGS.
const DWORD RT_EVAL_FLAGS = DuvalinkTest::efVagueFloatEqual | DuvalinkTest::efUseRealTimeAccess;

// The runner whose outermost call on this thread raises: set as that call's
// guard goes, taken at once by the call's noteFailedCall; forgotten as any
// call of a runner begins on the thread, so that a call that raised without
// noting (runTest ends its run itself) leaves nothing for another.
thread_local const CTestCase *t_failedRunner = nullptr;

// Runs one clean-up step of a failed run; its failure is noted instead of
// raised, so that the failure that caused the clean-up is the one reported.
void cleanupStep(StrVector &errors, const std::function<void()> &step)
{
    // An exception that does not derive from std::exception is not noted here and leaves the
    // clean-up.
    try {
        step();
    } catch (const std::exception &e) {
        errors.push_back(e.what());
    }
}

std::string joined(const StrVector &texts)
{
    // The errors "a" and "b" become "a", a newline and "b"; an empty list gives an empty text.
    std::string text;
    for (const std::string &item : texts) {
        text += (text.empty() ? "" : "\n") + item;
    }
    return text;
}

// A failed run's text in the form group results give theirs: the headline
// and the data items (where the target's own message stands), then the
// causes.
std::string failureText(const IException &failure)
{
    std::string text = failure.getDescription() + "\n" + failure.getData() + failure.getCause();
    // The newline after the headline stands even when data and cause are empty: "X" first becomes
    // "X" plus a newline and is cut back to "X" here.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

// The runner shares the caller's host variables instead of copying them. What a run sets through
// setRunHostVar is therefore seen by the caller, and a change the caller makes between two steps
// reaches the next step.
CTestCase::CTestCase(ConnectionMgrSPtr &connectionMgr, CTestHostVarsSPtr &hostVars)
    : m_hostVars(hostVars), m_connectionMgr(connectionMgr)
{
    if (!hostVars) {
        VELM_THROW(IllegalArgumentException, MSG_NULL_HOST_VARS);
    }
    createControllers();
}

// Without host variables from the caller the runner starts with an empty set of its own, so that
// m_hostVars is set in either constructor and later code need not test it.
CTestCase::CTestCase(ConnectionMgrSPtr &connectionMgr) : m_connectionMgr(connectionMgr)
{
    m_hostVars = std::make_shared<CTestHostVars>();
    createControllers();
}

void CTestCase::createControllers()
{
    m_debugFacade = std::make_shared<CDebugFacade>(m_connectionMgr);
    m_dataCtrl = std::make_shared<CDataController>(m_connectionMgr);
    m_ideCtrl = std::make_shared<CIDEController>(m_connectionMgr);
    m_addressCtrl = std::make_shared<CAddressController>(m_connectionMgr);
    // Read once per runner: logStatus picks its second number base from it, so a change of the
    // IDE's option after construction does not alter the log of this runner.
    m_isHexDisplay = m_ideCtrl->getOptionInt(OPTION_HEX_DISPLAY) != 0;
}

// Performs a whole run: set-up, the run to the begin condition, the stop and resume loop, the
// evaluation and the clean-up. On failure it cleans up, stores the failure's text in the result
// and raises the same exception again, so the caller needs no handleException. A test that its run
// flag or the filter excludes returns before a run is opened; resultsList and the result of the
// previous run then stay as they were.
void CTestCase::runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList, int testTimeout, bool isDebugMode,
                        const CTestFilterSPtr &filter, const CTestFilterControllerSPtr &filterController)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(testSpec);
    if (testSpec->getRunFlag() == E_FALSE) {
        return;
    }
    // A null filterController means that no filter is applied, even when a filter is given.
    if (filterController && !filterController->filterTestSpec(testSpec, true, filter)) {
        return;
    }

    // The run's own test, also for a failure before the target is touched.
    CTestSpecificationSPtr runSpec = testSpec->copyForRun();
    CTestPersistentVarsSPtr persistentVars = runSpec->getPersistentVars(true);
    // The run's result is given out once this call returns, whichever way:
    // a failure makes it the exception result first.
    struct SRunEnd {
        CTestCase &runner;
        ~SRunEnd()
        {
            runner.m_isWholeRun = false;
            runner.endRun();
        }
    } runEnd{*this};
    // While this is set, runTest_init_test leaves the run open at a failed precondition and
    // noteFailedCall keeps no text: both are done by this method. SRunEnd clears it on each way
    // out.
    m_isWholeRun = true;
    ERunPhase phase = E_NOT_STARTED;
    bool isBatchOn = false;
    try {
        // The caller's time-out wins over the specification's: 500 stays 500 whatever the test
        // says, while 0 takes the test's value. A negative value in the test becomes 0, which
        // means no limit.
        if (testTimeout <= 0) {
            testTimeout = std::max(runSpec->getTestTimeout(), 0);
        }
        // Set before initTarget and not after it, because a failure halfway through the set-up may
        // already have changed the target and needs the full clean-up.
        phase = E_ON_TARGET;
        isBatchOn = initTarget(runSpec, testSpec, isDebugMode, false);
        // Must come before runTest_init_test: the preconditions, variables and stubs of a system
        // test are handled at the place where the begin condition stopped the program.
        runUntilStopPoint(runSpec->getBeginStopCondition(true), runSpec->getTestId());
        runTest_init_test(true, false, testTimeout);

        // A failed precondition is a result and not an exception: the test is not started,
        // resultsList is left alone, and the steps after this block still run.
        if (!m_testResult->isPreConditionError()) {
            callInitFunction();
            runTest_exec_begin();
            bool isContinue = false;
            bool isFirstPass = true;
            do {
                // The first pass starts the test with both flags false. A later pass asks for a
                // resume of the coverage recording and passes isContinue, which is true there, so
                // that the time-out is checked before the program goes on.
                runTest_exec_loopStart(runSpec, !isFirstPass, isContinue);
                isFirstPass = false;
                // For a system test one call of the step waits for a slice and may answer false;
                // it is repeated until the target has stopped, with the end condition looked at
                // again in each call.
                CInterruptCheck::pollUntil([&] { return runTest_exec_waitForStop(runSpec, 0); }, 0, 0, 0,
                                           CInterruptCheck::E_ASK_RUNS_THE_PROGRAM);
                isContinue = runTest_exec_langSpecific();
            } while (isContinue);
            runTest_exec_end();
            callEndFunction();
            StrVector mergeList;
            finishRun(resultsList, false, mergeList);
        }

        // The test is finished and its controller destroyed, so a failure from here on must not
        // stop the CPU or delete the persistent variables a second time; cleanUpFailedRun then
        // does no more than switch the batch mode off, if it is still on.
        phase = E_RUN_OVER;
        deletePersistentVars(persistentVars);
        if (isBatchOn) {
            // Not tried again should it fail.
            isBatchOn = false;
            m_testCtrl->setTestBatchNS(false);
        }
        // Ctrl-C during the steps that wait for nothing (the finalisation,
        // the clean-up) is felt here, so that a run that the user
        // interrupted never returns as passed with the interrupt reaching
        // the script only after it.
        CInterruptCheck::giveWay();
    } catch (IException &e) {
        // The clean-up comes before recordFailure because it may add "cleanupError" to this
        // exception, and failureText reads the exception's data. The exception is caught by
        // reference, so the rethrown one carries the addition too.
        cleanUpFailedRun(&e, persistentVars, isBatchOn, phase);
        recordFailure(runSpec, failureText(e));
        throw;
    } catch (const std::exception &e) {
        cleanUpFailedRun(nullptr, persistentVars, isBatchOn, phase);
        recordFailure(runSpec, e.what());
        throw;
    } catch (...) {
        cleanUpFailedRun(nullptr, persistentVars, isBatchOn, phase);
        recordFailure(runSpec, MSG_UNKNOWN_FAILURE);
        throw;
    }
} catch (...) {
    noteFailedCall();
    throw;
}

void CTestCase::runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList, int testTimeout, bool isDebugMode,
                        const CTestFilterSPtr &filter)
{
    runTest(testSpec, resultsList, testTimeout, isDebugMode, filter, std::make_shared<CTestFilterController>());
}

// The time-out of 0 makes runTest use the one in the specification; the overloads below that take
// no time-out do the same.
void CTestCase::runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList, bool isDebugMode,
                        const CTestFilterSPtr &filter)
{
    runTest(testSpec, resultsList, 0, isDebugMode, filter, std::make_shared<CTestFilterController>());
}

void CTestCase::runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList, bool isDebugMode)
{
    runTest(testSpec, resultsList, 0, isDebugMode, CTestFilterSPtr(), std::make_shared<CTestFilterController>());
}

void CTestCase::runTest(CTestSpecificationSPtr &testSpec, StrVector &resultsList)
{
    runTest(testSpec, resultsList, 0, false, CTestFilterSPtr(), std::make_shared<CTestFilterController>());
}

// The list of assertion results is dropped here. A caller that needs the outcome reads it with
// getTestResults after the call.
void CTestCase::runTest(CTestSpecificationSPtr &testSpec, int testTimeout, bool isDebugMode,
                        const CTestFilterSPtr &filter, const CTestFilterControllerSPtr &filterController)
{
    StrVector resultsList;
    runTest(testSpec, resultsList, testTimeout, isDebugMode, filter, filterController);
}

void CTestCase::runTest(CTestSpecificationSPtr &testSpec, int testTimeout, bool isDebugMode,
                        const CTestFilterSPtr &filter)
{
    StrVector resultsList;
    runTest(testSpec, resultsList, testTimeout, isDebugMode, filter, std::make_shared<CTestFilterController>());
}

// Parses the specification and runs it as runTest does. Parsing comes first, so an exception from
// it opens no run and leaves the result of the previous run in place.
void CTestCase::queltCpp(const std::string &yamlSpec, StrVector &resultsList, bool isDebugMode)
{
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(yamlSpec);
    runTest(testSpec, resultsList, 0, isDebugMode, CTestFilterSPtr(), std::make_shared<CTestFilterController>());
}

void CTestCase::queltCpp(const std::string &yamlSpec, StrVector &resultsList)
{
    queltCpp(yamlSpec, resultsList, false);
}

void CTestCase::queltCpp(const std::string &yamlSpec, bool isDebugMode)
{
    StrVector resultsList;
    queltCpp(yamlSpec, resultsList, isDebugMode);
}

void CTestCase::queltCpp(const std::string &yamlSpec)
{
    StrVector resultsList;
    queltCpp(yamlSpec, resultsList, false);
}

// Undoes as much of a failed run as its phase calls for: nothing before the target was touched,
// variables, CPU, analyzer and breakpoints while the test was on the target, and just the batch
// mode once the run was over. The steps go through cleanupStep, so one that fails does not keep
// the next from being tried.
void CTestCase::cleanUpFailedRun(IException *failure, const CTestPersistentVarsSPtr &persistentVars, bool isBatchOn,
                                 ERunPhase phase)
{
    if (phase == E_NOT_STARTED) {
        return;
    }
    StrVector errors;
    if (phase == E_ON_TARGET) {
        cleanupStep(errors, [&] { deletePersistentVars(persistentVars); });
        handleFailure(&errors);
    }
    // m_testCtrl is null when initTarget failed before it had made a controller.
    if (isBatchOn && m_testCtrl) {
        cleanupStep(errors, [&] { m_testCtrl->setTestBatchNS(false); });
    }
    // Clean-up errors travel as a data item of the run's own failure. For a failure that is no
    // IException the caller passes null, and they are not reported.
    if (failure != nullptr && !errors.empty()) {
        failure->addData("cleanupError", joined(errors));
    }
}

// Turns the run's result into an exception result. An empty text is replaced, so that the result
// has a reason in it in any case.
void CTestCase::recordFailure(const CTestSpecificationSPtr &testSpec, const std::string &text)
{
    // The specification is compared by pointer. Each run works on a fresh copy, so a difference
    // means that m_testResult still belongs to an earlier run, which failed to be replaced because
    // this one broke off before initTarget made its own; that earlier result must not be
    // overwritten.
    if (!m_testResult || m_testResult->getTestSpecification() != testSpec) {
        m_testResult = std::make_shared<CTestResult>(testSpec);
    } else {
        noteHitsNotKept();
    }
    m_testResult->setExceptionString(text.empty() ? std::string(MSG_UNKNOWN_FAILURE) : text);
}

// Enters one public call of the runner. The outermost call takes the connection's target and a
// snapshot of the host variables; calls nested in it on the same thread just raise the count. A
// call from another thread, or one made with more interrupt checks running than at the outermost
// call, is refused with IllegalStateException. When the constructor throws, the destructor does
// not run, so a refused call neither lowers the count nor marks the runner as failed.
CTestCase::CRunCall::CRunCall(CTestCase &runner, const char *prettyFunction)
    : m_runner(runner), m_uncaught(std::uncaught_exceptions())
{
    t_failedRunner = nullptr;
    const int checks = CInterruptCheck::runningChecks();
    const std::thread::id thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(runner.m_runCallLock);
    if (runner.m_runCalls > 0 && (thread != runner.m_runCallThread || checks > runner.m_runCallChecks)) {
        throw IllegalStateException(MSG_RUN_IN_PROGRESS, __FILE__, __LINE__, qualifiedMethodName(prettyFunction))
            .addData("runningCall", qualifiedMethodName(runner.m_runCallFunction));
    }
    if (runner.m_runCalls == 0) {
        // The call expands the host variables as they stand now: a write
        // from elsewhere while it runs must not reach its verdict. Copied
        // before anything is taken, as the copy may fail.
        CTestHostVarsSPtr hostVars = std::make_shared<CTestHostVars>(runner.m_hostVars);
        // The run holds its connection's target as well; another runner's
        // run is refused here.
        runner.targetGuard().beginRun(&runner, prettyFunction);
        // Nothing is stored in the runner until beginRun has accepted the run: a refusal leaves
        // the count at 0 and these fields as they were.
        runner.m_runHostVars = std::move(hostVars);
        runner.m_runCallThread = thread;
        runner.m_runCallChecks = checks;
        runner.m_runCallFunction = prettyFunction;
    }
    runner.m_runCalls++;
}

// The last call to leave gives the target back. In the methods with a function try block the call
// object is destroyed before the handler starts, so the mark set here is ready when the handler
// calls noteFailedCall.
CTestCase::CRunCall::~CRunCall()
{
    std::lock_guard<std::mutex> lock(m_runner.m_runCallLock);
    if (--m_runner.m_runCalls == 0) {
        m_runner.targetGuard().endRun(&m_runner);
        // Compared with the count at construction, not with 0: a call that is made while another
        // exception is already unwinding has 1 at both ends and is not taken for a failed one.
        if (std::uncaught_exceptions() > m_uncaught) {
            t_failedRunner = &m_runner;
        }
    }
}

// Keeps the text of the failure that ended a step, for handleException to put into the result. It
// must be called from a catch handler, as it raises the current exception again to learn its type.
// For a nested call the mark is not set, so just the outermost call's handler gets past the first
// check.
void CTestCase::noteFailedCall()
{
    if (t_failedRunner != this) {
        return;
    }
    t_failedRunner = nullptr;
    // Only the failure is to be told: nothing here may replace it.
    try {
        {
            std::lock_guard<std::mutex> lock(m_resultLock);
            // Without an open run there is no result for the text to go into, and within runTest
            // the failure is recorded by runTest itself.
            if (!m_isRunOpen || m_isWholeRun) {
                return;
            }
        }
        std::string text;
        try {
            // Raises the exception in hand once more to sort it by type; the handlers below take
            // it, and the caller's own rethrow is not affected.
            throw;
        } catch (IException &e) {
            text = failureText(e);
        } catch (const std::exception &e) {
            text = e.what();
        } catch (...) {
        }
        m_callFailure = text.empty() ? std::string(MSG_UNKNOWN_FAILURE) : text;
        m_isCallFailed = true;
    } catch (...) {
    }
}

// Gives the snapshot to the thread and check depth of the running call, and the shared set to
// anybody else. Between two steps no call is running, so the shared set is used, and the next step
// takes a new snapshot of it.
const CTestHostVarsSPtr &CTestCase::hostVarsInUse()
{
    const int checks = CInterruptCheck::runningChecks();
    const std::thread::id thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_runCallLock);
    const bool isRunsOwnCall = m_runCalls > 0 && thread == m_runCallThread && checks <= m_runCallChecks;
    return isRunsOwnCall && m_runHostVars ? m_runHostVars : m_hostVars;
}

// Sets a host variable for the running call and for the time after it. Written just to the
// snapshot, a value such as the test's ID would be lost for the script's next step, which copies
// m_hostVars again.
void CTestCase::setRunHostVar(const std::string &name, const std::string &value)
{
    const CTestHostVarsSPtr &inUse = hostVarsInUse();
    inUse->setValue(name, value);
    // Outside a running call both pointers are the same object and the value is already stored.
    // Otherwise the value read back from the snapshot is handed over through setExpandedValue, so
    // the shared set does not work it out again from its own, possibly different, variables.
    if (inUse != m_hostVars) {
        m_hostVars->setExpandedValue(name, inUse->getValue(name));
    }
}

// The guard belongs to the connection's client and not to the runner, which is how two runners on
// one connection are kept from running at the same time.
CTargetGuard &CTestCase::targetGuard()
{
    return m_connectionMgr->getClient()->getTargetGuard();
}

// Refuses a step that is called before initTarget has made the controller, the specification and
// the result, since the steps use these pointers without further tests.
void CTestCase::requireRun(const char *prettyFunction) const
{
    if (!m_testCtrl || !m_testSpec || !m_testResult) {
        throw IllegalStateException("No test is initialised: call runTest_init_target first!", __FILE__, __LINE__,
                                    qualifiedMethodName(prettyFunction));
    }
}

CTestResultSPtr CTestCase::getTestResults()
{
    std::lock_guard<std::mutex> lock(m_resultLock);
    if (!m_isRunOpen) {
        return m_endedResult;
    }
    // A new one each time: nothing a reader does to it reaches the run or
    // another reader.
    CTestSpecificationSPtr running = std::make_shared<CTestSpecification>();
    running->setTestId(m_runTestId);
    running->getFunctionUnderTest(false)->setName(m_runFunction);
    return std::make_shared<CTestResult>(running, MSG_RUN_NOT_ENDED);
}

// Marks the run as open and keeps its ID and function name for getTestResults, which therefore
// need not touch the specification of a run in progress.
void CTestCase::openRun(const CTestSpecificationSPtr &runSpec)
{
    std::string testId = runSpec->getTestId();
    std::string function = runSpec->getFunctionUnderTest(true)->getName();
    std::lock_guard<std::mutex> lock(m_resultLock);
    m_isRunOpen = true;
    // The strings were built before the lock was taken, and a swap does not fail: a reader sees
    // either the old state or the new one, not a mixture.
    m_runTestId.swap(testId);
    m_runFunction.swap(function);
}

// Closes the run and publishes m_testResult. The result has to be complete by now, including the
// text of a failure, because readers get it from this moment on.
void CTestCase::endRun()
{
    {
        std::lock_guard<std::mutex> lock(m_resultLock);
        m_isRunOpen = false;
        m_endedResult = m_testResult;
    }
    // The run's own count of hits and steps goes with it, so that the next
    // run does not pay for dropping a long one's.
    m_stubHits.clear();
    m_testPointHits.clear();
    m_testPointConditionCounts.clear();
    m_stubStepPositions.clear();
    m_testPointStepPositions.clear();
    m_keptStubHits.clear();
    m_keptTestPointHits.clear();
}

// First step of a run made by a script. The answer says whether the batch mode is on, and the
// script hands it in again as isBatchOn for its next test. For two unit tests and a system test in
// a row the values go false to true (switched on), true to true (left on) and true to false
// (switched off).
bool CTestCase::runTest_init_target(CTestSpecificationSPtr &testSpec, bool isDebugMode, bool isBatchOn)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(testSpec);
    return initTarget(testSpec->copyForRun(), testSpec, isDebugMode, isBatchOn);
} catch (...) {
    noteFailedCall();
    throw;
}

// A script passes the specification it gave to runTest_init_target, while the run works on a copy
// of it. This maps the one to the other; a different specification, or null, comes back as it is.
const CTestSpecificationSPtr &CTestCase::runSpecFor(const CTestSpecificationSPtr &testSpec) const
{
    return testSpec && testSpec == m_givenTestSpec ? m_testSpec : testSpec;
}

// Resets the state of the previous run and makes the controller for the new one:
// CTestCaseController for a unit test, CSystemTestController otherwise. testSpec is the run's copy
// and given the caller's object, kept so that runSpecFor can recognise it. The return value is
// true when the batch mode is on and has to be switched off by somebody later.
bool CTestCase::initTarget(const CTestSpecificationSPtr &testSpec, const CTestSpecificationSPtr &given,
                           bool isDebugMode, bool isBatchOn)
{
    openRun(testSpec);
    m_isCallFailed = false;
    m_callFailure.clear();
    m_testSpec = testSpec;
    m_givenTestSpec = given;
    m_isDebugMode = isDebugMode;
    // A new result tied to this copy; recordFailure relies on that link to tell this run's result
    // from an older one.
    m_testResult = std::make_shared<CTestResult>(testSpec);
    m_isTargetException = false;
    m_isTestInitialized = false;
    m_isTargetGenerationKnown = false;
    m_isChangeCountKnown = false;
    // 0 stands for no limit, so a wait before runTest_exec_begin is not measured against the
    // deadline of the previous run.
    m_testTimeout = 0;
    m_testDeadline = 0;
    m_stubStepPositions.clear();
    m_testPointStepPositions.clear();
    m_keptStubHits.clear();
    m_keptTestPointHits.clear();
    m_hitsNote.clear();
    m_switchedTestPoints.clear();

    CTestFunctionSPtr function = testSpec->getFunctionUnderTest(true);
    setRunHostVar(CTestHostVars::RESERVED_TEST_ID, testSpec->getTestId());
    setRunHostVar(CTestHostVars::RESERVED_FUNC_UNDER_TEST, function->getName());

    m_isUnitTest = testSpec->getTestScope() == CTestSpecification::E_UNIT_TEST;
    // Dropped before the new controller is made. Should that fail, the clean-up finds null and
    // does not destroy the previous test's controller again.
    m_testCtrl.reset();
    m_endStopCondition.reset();
    // A run in debug mode that failed left its breakpoints for inspection;
    // kept further, they would stop every later test that passes them.
    deleteRunBreakpoints();

    if (m_isUnitTest) {
        m_retValName = function->getRetValueName();
        if (m_retValName.empty()) {
            m_retValName = getVelmoraRetValName();
        }
        const std::string name = function->getName();
        try {
            m_testCtrl = std::make_shared<CTestCaseController>(m_connectionMgr, name, m_retValName);
        } catch (IException &e) {
            // Only a name the program lacks is the test's mistake; a
            // failure of the target itself stands without the place.
            if (isFunctionMissing(name)) {
                const std::string nearName = nearFunctionName(name);
                if (!nearName.empty())
                    e.addData("nearName", nearName);
                e.addData("testSection", placeAt("func", sectionLine(function, CTestFunction::E_SECTION_FUNC_NAME)))
                    .addData("expression", name);
            }
            throw;
        }
        // Switched on when it was not on before. The true returned below tells the caller that it
        // is on, in both cases.
        if (!isBatchOn) {
            m_testCtrl->setTestBatchNS(true);
        }
        return true;
    }

    m_testCtrl = std::make_shared<CSystemTestController>(m_connectionMgr);
    m_endStopCondition = testSpec->getEndStopCondition(true);
    // A system test runs without the batch mode, so one left on by an earlier unit test is ended
    // here.
    if (isBatchOn) {
        m_testCtrl->setTestBatchNS(false);
    }
    return false;
}

// Puts the test on the target in a fixed order: options, preconditions, stack seeding, persistent
// variables, locals and parameters, stubs, test points, then the controller's init, and after it
// the values, analyzers, HIL parameters and the log of the state before the run. What creates
// something comes before init; what assigns a value comes after it.
void CTestCase::runTest_init_test(bool isConfigureAnalyzers, bool isMeasureStackAlways, int testTimeout)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    requireRun(__PRETTY_FUNCTION__);
    CTestSpecificationSPtr &testSpec = m_testSpec;
    StrVector optionKeys;
    StrVector optionValues;
    testSpec->getOptionKeys(optionKeys);
    testSpec->getOptionValues(optionValues);
    for (size_t i = 0; i < optionKeys.size() && i < optionValues.size(); i++) {
        m_ideCtrl->setOption(optionKeys[i], replaceHostVariables(optionValues[i]));
    }

    evaluatePreconditions(m_testCtrl);
    // The run ends here without an exception. Nothing has been created on the controller yet, and
    // the caller has to look at isPreConditionError before it goes on to the run.
    if (m_testResult->isPreConditionError()) {
        // The run's answer: a script that performs the steps goes on to
        // their end without running the test.
        if (!m_isWholeRun) {
            endRun();
        }
        return;
    }

    m_isSlowRunChanged = false;
    m_isMeasureStackAlways = isMeasureStackAlways;
    initStackUsageMeasurement();
    // Base value of the stack report. It is read after the seeding and before anything of the test
    // is created, so that the cost of the set-up can be told apart from that of the test.
    m_stackUsageBeforeTest = isStackMeasured() ? m_dataCtrl->getStackUsage().getUsed() : 0;

    m_testTimeout = std::max(testTimeout, 0);
    m_testCtrl->setTestTimeout(m_testTimeout);

    CTestPersistentVarsSPtr persistentVars = testSpec->getPersistentVars(true);
    // Declared on the target before the locals and stubs. For an error, evaluateIn gets the place
    // in the specification, for example "persistVars, decl, " followed by the variable's name.
    CMapAdapter declarations(persistentVars, CTestPersistentVars::E_SECTION_DECL, true);
    StrVector names;
    declarations.getKeys(names);
    for (const std::string &name : names) {
        const std::string type = declarations.getValue(name);
        evaluateIn(placeAt("persistVars, decl, " + name,
                           valueLine(persistentVars, CTestPersistentVars::E_SECTION_DECL, name)),
                   type, [&] { m_testCtrl->createPersistentVariable(name, type); });
    }
    if (!names.empty()) {
        m_testCtrl->initPersistentVars();
    }

    StrVector params;
    testSpec->getPositionParams(params);
    std::shared_ptr<CTestCaseController> unitCtrl = std::dynamic_pointer_cast<CTestCaseController>(m_testCtrl);
    if (m_isUnitTest && unitCtrl) {
        // Locals are created with their values before setLocals runs, so a host variable that the
        // init section assigns does not yet have its new value in them. Parameters get their final
        // value later and do see it.
        StrStrMap locals;
        testSpec->getLocalVariables(locals);
        for (const auto &local : locals) {
            evaluateIn(placeAt("locals, " + local.first,
                               valueLine(testSpec, CTestSpecification::E_SECTION_LOCALS, local.first)),
                       local.second, [&] {
                           unitCtrl->createVariable(local.first, replaceHostVariables(local.second),
                                                    DuvalinkTest::cveRegularVariable);
                       });
        }
        for (size_t i = 0; i < params.size(); i++) {
            // Each parameter is created here from its raw text, under the name that
            // positionParamName gives, and assigned under the same name after init. The two loops
            // must keep using the same index and name.
            evaluateIn(parameterSection(i), params[i], [&] {
                try {
                    unitCtrl->createParameter(static_cast<DWORD>(i), positionParamName(i), params[i]);
                } catch (IException &e) {
                    addParameterCountHint(e, testSpec->getFunctionUnderTest(true)->getName(), params.size());
                    throw;
                }
            });
        }
    }

    // The counts start at 0 even when the same script ran a test with the same stubs before.
    m_stubHits.clear();
    CTestBaseListSPtr stubs = testSpec->getStubs(true);
    for (const CTestBaseSPtr &element : stubs->getElements()) {
        CTestStubSPtr stub = CTestStub::cast(element);
        // An inactive stub, or one without a function name, is left out without an error.
        if (!stub->isActive() || stub->getFunctionName().empty()) {
            continue;
        }
        const std::string function = stub->getFunctionName();
        evaluateIn(placeAt("stubs", sectionLine(stub, CTestStub::E_SECTION_STUBBED_FUNC)), function, [&] {
            CTestStubControllerSPtr stubCtrl;
            try {
                stubCtrl = m_testCtrl->createStub(stub->isCustomActivation() ? DuvalinkTest::sfeCustomBreakpoints
                                                                             : DuvalinkTest::sfeAutoBreakpoints,
                                                  function);
            } catch (IException &e) {
                const std::string nearName = nearFunctionName(function);
                if (!nearName.empty())
                    e.addData("nearName", nearName);
                throw;
            }
            stubCtrl->createReturnValue(stub->getRetValName());
            StrVector paramNames;
            stub->getParamNames(paramNames);
            // The position in the list is the parameter's index in the stubbed function, counted
            // from 0. When one can not be created, the number of names is passed on for the hint
            // about the parameter count.
            for (size_t i = 0; i < paramNames.size(); i++) {
                try {
                    stubCtrl->createParameter(static_cast<DWORD>(i), paramNames[i]);
                } catch (IException &e) {
                    addParameterCountHint(e, function, paramNames.size());
                    throw;
                }
            }
        });
    }

    CTestBaseListSPtr userStubs = testSpec->getUserStubs(true);
    for (const CTestBaseSPtr &element : userStubs->getElements()) {
        CTestUserStubSPtr userStub = CTestUserStub::cast(element);
        // Unlike a plain yes or no, the flag may have further values: anything other than E_FALSE
        // makes the user stub active.
        if (userStub->isActive() != E_FALSE) {
            const std::string function = userStub->getFunctionName();
            evaluateIn(placeAt("userStubs", sectionLine(userStub, CTestUserStub::E_SECTION_STUBBED_FUNC_NAME)),
                       function,
                       [&] { m_testCtrl->createUserStub(function, userStub->getReplacementFuncName()); });
        }
    }

    createTestPoints(m_testCtrl, testSpec);

    // The answer is kept because runTest_exec_end reads the function's return value just for a
    // test that was initialised.
    m_isTestInitialized = m_testCtrl->init();

    // Has to stand between init and the parameters: a host variable assigned in the init section
    // can then be used in the parameters and in the HIL values below.
    setLocals();

    if (m_isUnitTest) {
        for (size_t i = 0; i < params.size(); i++) {
            evaluateIn(parameterSection(i), params[i], [&] {
                // Here the host variables are expanded, while an error still names params[i] as it
                // is written in the specification.
                m_testCtrl->modify(positionParamName(i), replaceHostVariables(params[i]),
                                   DuvalinkTest::efModifyParameter);
            });
        }
    }

    if (m_isDebugMode) {
        m_testCtrl->setDebugModeOn();
    }

    configureTraceCvrgProf(m_testSpec, isConfigureAnalyzers);

    CTestHILSPtr hil = testSpec->getHIL(true);
    if (!hil->isEmpty()) {
        // Made at the first test that has HIL parameters and kept for later tests of this runner.
        if (!m_hilCtrl) {
            m_hilCtrl = std::make_shared<CHILController>(m_connectionMgr);
        }
        StrVector keys;
        StrVector values;
        hil->getHILParamKeys(keys);
        hil->getHILParamValues(values);
        for (size_t i = 0; i < keys.size() && i < values.size(); i++) {
            // The controller takes a single text for name and value: key "k" with value "5" is
            // written as "k:5". Should the two lists differ in length, the surplus is ignored.
            evaluateIn(placeAt("hil, params, " + keys[i], valueLine(hil, CTestHIL::E_SECTION_HIL_PARAMS, keys[i])), values[i],
                       [&] { m_hilCtrl->write(keys[i] + ":" + replaceHostVariables(values[i]), 0, 0); });
        }
    }

    CLogResultSPtr logResult = m_testResult->getLogResult(false);
    CTestLogSPtr log = testSpec->getLog(true);
    logStatus(m_testCtrl, log, CTestLog::E_SECTION_BEFORE, logResult);

    // Second reading for the stack report, taken last so that the whole set-up counts as set-up
    // and not as the test's own use.
    m_stackUsageAfterInit = isStackMeasured() ? m_dataCtrl->getStackUsage().getUsed() : 0;
} catch (...) {
    noteFailedCall();
    throw;
}

// Index 0 gives the prefix followed by "0", index 12 the prefix followed by "12". Creation and
// assignment both go through here, so the names agree.
std::string CTestCase::positionParamName(size_t index)
{
    return std::string(CTestCaseController::POSITION_PARAM_NAME_PREFIX) + std::to_string(index);
}

// The three stack readings and the final report depend on the same condition; if they differed,
// the report would subtract readings that were not taken in this run.
bool CTestCase::isStackMeasured()
{
    return !m_testSpec->getStackUsage(true)->isEmpty() || m_isMeasureStackAlways;
}

void CTestCase::initStackUsageMeasurement()
{
    if (!isStackMeasured()) {
        return;
    }
    try {
        m_dataCtrl->seedStack();
    } catch (const IOException &e) {
        // The original exception is passed along as the cause, so the hint about the configuration
        // does not hide what went wrong. Exceptions of other types go through unchanged.
        throw IOException(MSG_SEED_STACK_FAILED, e, __FILE__, __LINE__, "velm::CTestCase::initStackUsageMeasurement");
    }
}

// Carries out the init section in the order of its lines: a key that begins with "${" assigns a
// host variable, another key a variable on the target. The value is expanded within the loop, so a
// line may use a host variable that an earlier line assigned.
void CTestCase::setLocals()
{
    StrVector keys;
    StrVector values;
    m_testSpec->getInitKeys(keys);
    m_testSpec->getInitValues(values);
    for (size_t i = 0; i < keys.size() && i < values.size(); i++) {
        const std::string &key = keys[i];
        const std::string initPlace = placeAt("init, " + key, valueLine(m_testSpec, CTestSpecification::E_SECTION_INIT, key));
        std::string value = replaceHostVariables(values[i]);
        if (key.size() > 2 && key.compare(0, 2, "${") == 0) {
            // "${}" has three characters and no name, and "${_x}" has the leading underscore of a
            // reserved name; both are refused. "${n}" passes.
            if (key.size() <= 3 || key[2] == '_') {
                VELM_THROW(IllegalArgumentException, MSG_RESERVED_HOST_VAR_ASSIGNMENT).addData("hostVar", key);
            }
            std::string hostVarValue;
            // A text in single quotes is taken as it stands, the empty one
            // too; three characters in quotes are a character constant,
            // which the target evaluates.
            if ((value.size() > 3 || value == "''") && value.front() == '\'' && value.back() == '\'') {
                // 'abc' with its quotes has five characters and gives abc; '' gives the empty
                // text. 'a' has three and goes to the branch below instead.
                hostVarValue = value.substr(1, value.size() - 2);
            } else {
                std::string expression = value;
                // Without a format of its own the expression is asked for in decimal, so that the
                // host variable does not depend on the IDE's hex display. "n+1" becomes "(n+1),d",
                // the brackets keeping the format on the whole expression; "n,h" has a comma
                // before its last character and stays as it is.
                if (!expression.empty() && !(expression.size() >= 2 && expression[expression.size() - 2] == ',')) {
                    expression = "(" + expression + "),d";
                }
                evaluateIn(initPlace, values[i],
                           [&] { hostVarValue = m_testCtrl->evaluate(expression, EVAL_FLAGS); });
            }
            setRunHostVar(key, hostVarValue);
            continue;
        }
        if (value.empty()) {
            VELM_THROW(IllegalArgumentException, MSG_EMPTY_VARIABLE_VALUE).addData("variable", key);
        }
        evaluateIn(initPlace, values[i], [&] {
            try {
                // The key is expanded as well, so "arr[${i}]" assigns the element that the host
                // variable i names at this moment.
                m_testCtrl->modifyAsString(replaceHostVariables(key), value, 0);
            } catch (IException &e) {
                addValueFormHint(e, value);
                throw;
            }
        });
    }
}

// Deletes what the specification lists, or all persistent variables when it says so. A null
// argument does nothing. It may be called without a run, which is why it does not use requireRun.
void CTestCase::deletePersistentVars(CTestPersistentVarsSPtr persistentVars)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    if (!persistentVars) {
        return;
    }
    ITestCaseControllerSPtr testCtrl = m_testCtrl;
    if (!testCtrl) {
        // Before the first test there is no controller, so one is made for this call alone and not
        // kept in m_testCtrl.
        testCtrl = std::make_shared<CTestCaseController>(m_connectionMgr, 0);
    }
    if (persistentVars->isDeleteAll()) {
        testCtrl->cleanPersistentVars();
        return;
    }
    CSequenceAdapter names(persistentVars, CTestPersistentVars::E_SECTION_DELETE, true);
    for (int i = 0; i < names.size(); i++) {
        testCtrl->deletePersistentVariable(names.getValue(i));
    }
    // The deletions are committed together after the loop; with an empty list there is nothing to
    // commit.
    if (names.size() > 0) {
        testCtrl->commitDeletedVars();
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Hands the name and parameters of the init function to the script's callback object. The
// parameters go out as they stand in the specification. In runTest this happens before
// runTest_exec_begin sets the deadline, so the time spent here does not count against the test's
// time-out.
void CTestCase::callInitFunction()
{
    CTestFunctionSPtr function = m_testSpec->getInitFunction(true);
    if (function->getName().empty()) {
        return;
    }
    if (m_customFunctions == nullptr) {
        VELM_THROW(IllegalStateException, MSG_NO_INIT_FUNC_CALLBACK);
    }
    StrVector params;
    function->getPositionParams(params);
    m_customFunctions->callInitFunction(function->getName(), params);
}

// Counterpart of callInitFunction; runTest calls it after runTest_exec_end has judged the test and
// before the results are evaluated, so it does not run for a test that failed to end.
void CTestCase::callEndFunction()
{
    CTestFunctionSPtr function = m_testSpec->getEndFunction(true);
    if (function->getName().empty()) {
        return;
    }
    if (m_customFunctions == nullptr) {
        VELM_THROW(IllegalStateException, MSG_NO_END_FUNC_CALLBACK);
    }
    StrVector params;
    function->getPositionParams(params);
    m_customFunctions->callEndFunction(function->getName(), params);
}

// Last step of a script's run. endRun is reached just when finishRun succeeded; after a failure
// the run stays open, so that noteFailedCall can keep the text and handleException can close the
// run with it.
void CTestCase::runTest_finalize(StrVector &resultsList, bool isDryRun, StrVector &mergeList)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    requireRun(__PRETTY_FUNCTION__);
    finishRun(resultsList, isDryRun, mergeList);
    endRun();
} catch (...) {
    noteFailedCall();
    throw;
}

// Logs the state after the test, evaluates the results and then destroys the test. The destruction
// comes last because the log and the assertions are evaluated through the same controller.
void CTestCase::finishRun(StrVector &resultsList, bool isDryRun, StrVector &mergeList)
{
    CLogResultSPtr logResult = m_testResult->getLogResult(false);
    CTestLogSPtr log = m_testSpec->getLog(true);
    logStatus(m_testCtrl, log, CTestLog::E_SECTION_AFTER, logResult);
    finalize(m_testCtrl, m_testSpec, resultsList, isDryRun, mergeList);
    m_testCtrl->destroy();
}

// The run's breakpoints go before the evaluation, and the dry-run assignments are made before the
// assertions are evaluated. resultsList is replaced by the assertions' results, not added to.
void CTestCase::finalize(ITestCaseControllerSPtr testCtrl, CTestSpecificationSPtr testSpec, StrVector &resultsList,
                         bool isDryRun, StrVector &mergeList)
{
    finalizeAnalyzers(testSpec, mergeList);
    deleteRunBreakpoints();
    addDiagramFileNames(testSpec);
    if (isDryRun) {
        evaluateDryRunAssignments(testCtrl, testSpec->getDryRun(true));
    }
    resultsList = evaluateAssertions(testCtrl);
    evaluateStubAndTestPointHits();
}

// To be called by a script after one of its steps raised. It closes an open run with the failure's
// text and then cleans up the target. Without an open run just the clean-up is done.
void CTestCase::handleException()
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    noteHitsNotKept();
    bool isRunOpen = false;
    {
        std::lock_guard<std::mutex> lock(m_resultLock);
        isRunOpen = m_isRunOpen;
    }
    // The failed run of a script's steps ends here, also should a clean-up
    // step fail, and its result tells the failure.
    if (isRunOpen) {
        if (m_testResult && m_testSpec) {
            // m_callFailure was kept by noteFailedCall. If no step of the runner failed, for
            // example because the script itself raised, the text is empty and recordFailure puts
            // in the one for an unknown reason.
            recordFailure(m_testSpec, m_isCallFailed ? m_callFailure : std::string());
        }
        endRun();
    }
    handleFailure(nullptr);
} catch (...) {
    noteFailedCall();
    throw;
}

// Stops the CPU and the analyzer, restores the slow-run setting and removes the test. With a list
// the steps are all tried and their errors collected; with null the first error is raised and the
// rest is skipped.
void CTestCase::handleFailure(StrVector *errors)
{
    auto step = [errors](const std::function<void()> &action) {
        if (errors != nullptr) {
            cleanupStep(*errors, action);
        } else {
            action();
        }
    };

    step([this] {
        // Comes first, so that the following steps find the program stopped. After the stop it
        // waits up to 5000 ms and looks every 100 ms.
        CPUStatus status = m_debugFacade->getCPUStatus(true);
        if (!status.isStopped()) {
            m_debugFacade->stop();
            m_debugFacade->waitWhileRunning(STOP_CPU_TIMEOUT_MS, STOP_CPU_POLLING_MS);
        }
    });
    step([this] { stopAnalyzerAfterFailure(); });
    if (m_isSlowRunChanged) {
        step([this] { m_debugFacade->setSlowRun(m_slowRunBeforeTest); });
    }
    // In debug mode the test and its breakpoints stay on the target to be looked at; initTarget of
    // the next run deletes these breakpoints.
    if (!m_isDebugMode) {
        if (m_testCtrl) {
            step([this] { m_testCtrl->destroy(); });
        }
        step([this] { deleteRunBreakpoints(); });
    }
}

// Removes the test and the run's breakpoints on request, in debug mode too, which handleFailure
// does not do. It does not close an open run.
void CTestCase::clearTest()
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    if (m_testCtrl) {
        m_testCtrl->destroy();
    }
    deleteRunBreakpoints();
} catch (...) {
    noteFailedCall();
    throw;
}

void CTestCase::deleteRunBreakpoints()
{
    // Forgotten one by one as deleted, so that after a failure the rest is
    // still known to the next clean-up.
    if (!m_testPointBreakpoints.empty()) {
        // Asked for once and just when there is a breakpoint to delete, as it costs a call to the
        // IDE.
        const int codeArea = m_debugFacade->getCodeArea(false);
        while (!m_testPointBreakpoints.empty()) {
            const auto breakpoint = m_testPointBreakpoints.begin();
            m_debugFacade->deleteBP(codeArea, static_cast<ADDRESS_64>(CUtil::aOrHex2l(breakpoint->first)));
            m_testPointBreakpoints.erase(breakpoint);
        }
    }
    while (!m_stubBreakpoints.empty()) {
        const auto function = m_stubBreakpoints.begin();
        m_debugFacade->deleteBP(*function);
        m_stubBreakpoints.erase(function);
    }
    while (!m_stopConditionBreakpoints.empty()) {
        // A copy and not a reference: deleteStopConditionBreakpoint erases this very entry before
        // it uses the file name.
        const std::pair<std::string, int> breakpoint = m_stopConditionBreakpoints.back();
        deleteStopConditionBreakpoint(breakpoint.first, breakpoint.second);
    }
}

// Lets a script state that the target raised an exception. runTest_exec_end then reads the
// exception's text and leaves out the return value.
void CTestCase::setTargetException(bool isTargetException)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    m_isTargetException = isTargetException;
} catch (...) {
    noteFailedCall();
    throw;
}

// Evaluates each log expression of one section and adds it to the result: section 0 is the log
// before the test, another value the one after it. A null log adds nothing.
void CTestCase::logStatus(ITestCaseControllerSPtr testCtrl, CTestLogSPtr &log, int section, CLogResultSPtr &logResult)
{
    VELM_REQUIRE_ARGUMENT(testCtrl);
    VELM_REQUIRE_ARGUMENT(logResult);
    if (!log) {
        return;
    }
    CSequenceAdapter expressions =
        log->getExpressions(section == 0 ? CTestLog::E_SECTION_BEFORE : CTestLog::E_SECTION_AFTER, true);
    // The second base complements the one the IDE shows. With the hex display off, "x" is
    // evaluated as "x" and as "x,h", and the log holds the first value followed by the second in
    // brackets.
    const std::string otherBase = m_isHexDisplay ? ",d" : ",h";
    for (int i = 0; i < expressions.size(); i++) {
        const std::string expression = replaceHostVariables(expressions.getValue(i));
        std::string value;
        std::string otherValue;
        const int logSection = section == 0 ? CTestLog::E_SECTION_BEFORE : CTestLog::E_SECTION_AFTER;
        // The place in an error counts expressions from 1 for the reader, while elementLine takes
        // the index from 0.
        evaluateIn(placeAt(std::string(section == 0 ? "log, before" : "log, after") + ", expression " +
                               std::to_string(i + 1),
                           elementLine(log, logSection, static_cast<size_t>(i))),
                   expressions.getValue(i), [&] {
                       value = testCtrl->evaluate(expression, EVAL_FLAGS);
                       otherValue = testCtrl->evaluate(expression + otherBase, EVAL_FLAGS);
                   });
        logResult->add(expression, CUtil::toAscii(value + " (" + otherValue + ")"),
                       section != 0 ? CLogResult::E_SECTION_AFTER_ASSIGN : CLogResult::E_SECTION_BEFORE_ASSIGN);
    }
}

std::string CTestCase::replaceHostVariables(const std::string &text)
{
    return hostVarsInUse()->replaceHostVars(text);
}

int64_t CTestCase::runClock()
{
    return runClockAt(platform::getTickCount());
}

int64_t CTestCase::runClockAt(DWORD tick)
{
    if (tick < m_clockLastTick) {
        m_clockWraps++;
    }
    m_clockLastTick = tick;
    return static_cast<int64_t>((m_clockWraps << 32) + tick);
}

// Looks up the line description of the condition's breakpoint for this test. The file is returned
// and the line goes into the out parameter.
std::string CTestCase::sourceLocation(CTestStopConditionSPtr &stopCondition, const std::string &testId, int &line)
{
    CLineLocation location =
        m_addressCtrl->getSourceLocation(stopCondition->getBreakpointLocation(true)->getLineDescription(), testId);
    line = static_cast<int>(location.getLineNumber());
    return location.getFileName();
}

// Brings a system test to its starting place. It does nothing for a unit test, nor for a null or
// empty condition. The time-out in the condition is a time to let the program run before the
// condition counts, and not a limit for the wait.
void CTestCase::runUntilStopPoint(const CTestStopConditionSPtr &beginCondition, const std::string &testId)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    if (m_isUnitTest || !beginCondition || beginCondition->isEmpty()) {
        return;
    }
    CTestStopConditionSPtr stopCondition = beginCondition;
    const int timeout = stopCondition->getTimeout();
    switch (stopCondition->getStopType()) {
    case CTestStopCondition::E_BREAKPOINT: {
        if (stopCondition->getBreakpointLocation(true)->isEmpty()) {
            VELM_THROW(IllegalArgumentException, MSG_BEGIN_BP_WITHOUT_LOCATION)
                .addData("stopCondition", stopCondition->toString());
        }
        // With 300 the program runs for 300 ms before the breakpoint is set, so earlier passes of
        // that line do not stop it. With 0 the breakpoint is set first and the program started
        // after it, so that the first pass is caught.
        if (timeout > 0) {
            m_debugFacade->run();
            CInterruptCheck::sleepMs(static_cast<DWORD>(timeout));
        }
        int line = 0;
        const std::string file = sourceLocation(stopCondition, testId, line);
        setStopConditionBreakpoint(file, line, stopCondition->getConditionCount(),
                                   replaceHostVariables(stopCondition->getConditionExpr()));
        if (timeout == 0) {
            m_debugFacade->run();
        }
        m_debugFacade->waitUntilStopped(0, BEGIN_BP_POLLING_MS);
        // Removed as soon as it has served, or it could stop the test itself later on.
        deleteStopConditionBreakpoint(file, line);
        break;
    }
    case CTestStopCondition::E_STOP:
        m_debugFacade->run();
        CInterruptCheck::sleepMs(static_cast<DWORD>(timeout > 0 ? timeout : 0));
        m_debugFacade->stop();
        break;
    case CTestStopCondition::E_RT_EXPRESSION: {
        const std::string expression = stopCondition->getRtExpression();
        auto isTrue = [&] {
            return isExpressionTrue(
                expression,
                m_debugFacade->evaluate(DuvalinkDebug::fRealTime, DuvalinkDebug::efVagueFloatEqual, expression)
                    .getResult());
        };
        // With no time to wait and the expression already true the program is not started at all.
        // Otherwise it runs, for the given time first, and the expression is then polled in real
        // time until it holds.
        if (!(timeout == 0 && isTrue())) {
            m_debugFacade->run();
            if (timeout > 0) {
                CInterruptCheck::sleepMs(static_cast<DWORD>(timeout));
            }
            CInterruptCheck::pollUntil(isTrue, 0, 0);
        }
        m_debugFacade->stop();
        break;
    }
    case CTestStopCondition::E_NO_RUN:
        break;
    default:
        VELM_THROW(IllegalArgumentException, MSG_INVALID_STOP_TYPE)
            .addData("stopConditionType", static_cast<int>(stopCondition->getStopType()));
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Starts the clock of the test and records the target's generation, then prepares the end
// condition. It has to come after runTest_init_test, which sets m_testTimeout.
void CTestCase::runTest_exec_begin()
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    requireRun(__PRETTY_FUNCTION__);
    // With the clock at 10000 and a time-out of 2000 ms the deadline is 12000; without a time-out
    // it is 0, which the checks take as no limit.
    m_testDeadline = m_testTimeout > 0 ? runClock() + m_testTimeout : 0;
    std::string lastChange;
    m_targetGeneration = readTestInfo(DuvalinkTest::infoTargetGeneration, lastChange);
    m_isTargetGenerationKnown = true;
    m_isChangeCountKnown = false;
    m_isEndConditionReached = false;
    m_stubs = m_testSpec->getStubs(true);
    m_testPoints = m_testSpec->getTestPoints(true);
    setStopConditionForSysTest(m_testSpec);
} catch (...) {
    noteFailedCall();
    throw;
}

// Arms the end condition of a system test. m_sysTestDeadline holds the state: above 0 is the time
// from which the condition counts, 0 means that it counts at once, and -1 that the breakpoint has
// been set.
void CTestCase::setStopConditionForSysTest(const CTestSpecificationSPtr &testSpec)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(testSpec);
    if (m_isUnitTest) {
        return;
    }
    const CTestSpecificationSPtr &runSpec = runSpecFor(testSpec);
    CTestStopConditionSPtr stopCondition = runSpec->getEndStopCondition(true);
    if (!stopCondition || stopCondition->isEmpty()) {
        return;
    }
    m_sysTestDeadline = 0;
    const int timeout = stopCondition->getTimeout();
    switch (stopCondition->getStopType()) {
    case CTestStopCondition::E_BREAKPOINT:
        if (stopCondition->getBreakpointLocation(true)->isEmpty()) {
            VELM_THROW(IllegalArgumentException, MSG_END_BP_WITHOUT_LOCATION)
                .addData("stopCondition", stopCondition->toString());
        }
        if (timeout > 0) {
            m_sysTestDeadline = runClock() + timeout;
        } else {
            // Without a delay the breakpoint has to be there before the program starts, or a pass
            // right after the start would be missed.
            setStopConditionBP(stopCondition, runSpec->getTestId());
        }
        break;
    case CTestStopCondition::E_STOP:
        m_sysTestDeadline = runClock() + timeout;
        break;
    case CTestStopCondition::E_RT_EXPRESSION:
        if (timeout > 0) {
            m_sysTestDeadline = runClock() + timeout;
        }
        break;
    case CTestStopCondition::E_NO_RUN:
        break;
    default:
        VELM_THROW(IllegalArgumentException, MSG_INVALID_STOP_TYPE)
            .addData("stopConditionType", static_cast<int>(stopCondition->getStopType()));
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Sets the end breakpoint once its delay is over. The wait loop calls it again and again, so it
// has to do nothing when it is too early or already done.
void CTestCase::setStopConditionBP(CTestStopConditionSPtr &stopCondition, const std::string &testId)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(stopCondition);
    // With a delay of 500 ms from clock 10000 the deadline is 10500: a call at 10400 returns, one
    // at 10500 sets the breakpoint, and later calls find -1 and return.
    if (m_sysTestDeadline < 0 || (m_sysTestDeadline > 0 && runClock() < m_sysTestDeadline)) {
        return;
    }
    m_endStopBPFile = sourceLocation(stopCondition, testId, m_endStopBPLine);
    setStopConditionBreakpoint(m_endStopBPFile, m_endStopBPLine, stopCondition->getConditionCount(),
                               replaceHostVariables(stopCondition->getConditionExpr()));
    m_sysTestDeadline = -1;
} catch (...) {
    noteFailedCall();
    throw;
}

// Noted after setBP has succeeded, so that deleteRunBreakpoints finds the breakpoints that exist,
// also when the run breaks off before its own deletion.
void CTestCase::setStopConditionBreakpoint(const std::string &file, int line, int conditionCount,
                                           const std::string &conditionExpr)
{
    m_debugFacade->setBP(line, file, conditionCount, conditionExpr);
    m_stopConditionBreakpoints.emplace_back(file, line);
}

void CTestCase::deleteStopConditionBreakpoint(const std::string &file, int line)
{
    // Forgotten first: one that can not be deleted must not fail every
    // later clean-up.
    for (auto breakpoint = m_stopConditionBreakpoints.begin(); breakpoint != m_stopConditionBreakpoints.end();) {
        // Drops all entries for this file and line, as the same place may have been noted more
        // than once.
        const bool isThis = breakpoint->first == file && breakpoint->second == line;
        breakpoint = isThis ? m_stopConditionBreakpoints.erase(breakpoint) : breakpoint + 1;
    }
    m_debugFacade->deleteBP(file, line);
}

void CTestCase::deleteStopConditionBP(CTestStopConditionSPtr &stopCondition, const std::string &testId)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(stopCondition);
    int line = 0;
    const std::string file = sourceLocation(stopCondition, testId, line);
    deleteStopConditionBreakpoint(file, line);
} catch (...) {
    noteFailedCall();
    throw;
}

// Gives the controller as a system test's and refuses a unit test. It also throws when there is no
// controller yet, because the cast of a null pointer gives null.
CSystemTestController &CTestCase::systemTestController()
{
    CSystemTestController *systemTest = dynamic_cast<CSystemTestController *>(m_testCtrl.get());
    if (systemTest == nullptr) {
        VELM_THROW(IllegalStateException, MSG_NOT_SYSTEM_TEST);
    }
    return *systemTest;
}

// Stops the program when the set running time is over; a time of 0 stops it at the first check.
// The flag lets runTest_exec_end accept a test that was stopped and did not end by itself.
void CTestCase::checkStopConditionStop(CTestStopConditionSPtr &)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    CSystemTestController &systemTest = systemTestController();
    if (runClock() >= m_sysTestDeadline) {
        systemTest.stop();
        m_isEndConditionReached = true;
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Looks at the expression once its delay, if there is one, has passed, and stops the program when
// it holds. A value that is true for a moment between two looks is not noticed.
void CTestCase::checkStopConditionExpr(CTestStopConditionSPtr &stopCondition)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(stopCondition);
    CSystemTestController &systemTest = systemTestController();
    if (m_sysTestDeadline > 0 && runClock() < m_sysTestDeadline) {
        return;
    }
    const std::string expression = stopCondition->getRtExpression();
    if (isExpressionTrue(expression, systemTest.evaluate(expression, RT_EVAL_FLAGS))) {
        systemTest.stop();
        m_isEndConditionReached = true;
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Starts the program or lets it go on after a stop that the run served. isContinuing tells the two
// apart: for a start the time-out is not checked, and the end condition "no run" is honoured.
void CTestCase::runTest_exec_loopStart(CTestSpecificationSPtr &testSpec, bool isResumeCoverage, bool isContinuing)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(testSpec);
    requireRun(__PRETTY_FUNCTION__);
    // A recording that went on across the stop needs no resume: the IDE
    // refuses to resume an active one.
    if (isResumeCoverage && m_coverageCtrl && !m_coverageCtrl->isActive()) {
        m_coverageCtrl->resume();
    }
    // A system test whose end condition is "no run" is not started; it is judged where the program
    // stands now, and langSpecific then reports the end condition as reached.
    if (!isContinuing && runSpecFor(testSpec)->getTestScope() == CTestSpecification::E_SYSTEM_TEST &&
        m_endStopCondition &&
        m_endStopCondition->getStopType() == CTestStopCondition::E_NO_RUN) {
        return;
    }
    // A test stopped in a stub or at a test point is not resumed once its
    // time-out has passed; one that ended by itself never comes here, so
    // that the target's own verdict stands.
    if (isContinuing) {
        throwIfTimedOut();
    }
    m_testCtrl->run();
} catch (...) {
    noteFailedCall();
    throw;
}

// Waits for the target to stop and tells whether it did. A unit test waits up to timeoutMs,
// shortened by the test's deadline. A system test ignores timeoutMs and waits one slice, so the
// caller has to repeat the call. When the test's time-out has passed without a stop,
// TimeoutException is raised.
bool CTestCase::runTest_exec_waitForStop(CTestSpecificationSPtr &testSpec, int timeoutMs)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(testSpec);
    requireRun(__PRETTY_FUNCTION__);
    // A stop in a stub or at a test point answers at once, so the waits
    // below may never sleep: the run's loop must feel Ctrl-C and give way to
    // the script's other threads here.
    CInterruptCheck::giveWay();
    if (m_isUnitTest) {
        const bool isStopped = m_testCtrl->waitUntilStopped(waitLimit(timeoutMs), UNIT_TEST_POLLING_MS);
        // The deadline is looked at after the wait and just without a stop: a test that stopped in
        // time is not failed because the check comes late.
        if (!isStopped) {
            throwIfTimedOut();
        }
        return isStopped;
    }
    if (m_endStopCondition) {
        switch (m_endStopCondition->getStopType()) {
        case CTestStopCondition::E_BREAKPOINT:
            // Passed on at each round; the breakpoint is set in the first round after its delay.
            setStopConditionBP(m_endStopCondition, runSpecFor(testSpec)->getTestId());
            break;
        case CTestStopCondition::E_STOP:
            checkStopConditionStop(m_endStopCondition);
            break;
        case CTestStopCondition::E_RT_EXPRESSION:
            checkStopConditionExpr(m_endStopCondition);
            break;
        case CTestStopCondition::E_NO_RUN:
            break;
        default:
            VELM_THROW(IllegalArgumentException, MSG_INVALID_END_STOP_TYPE)
                .addData("testID", runSpecFor(testSpec)->getTestId());
        }
    }
    const bool isStopped = m_testCtrl->waitUntilStopped(SYSTEM_TEST_SLICE_MS, SYSTEM_TEST_POLLING_MS);
    if (!isStopped) {
        throwIfTimedOut();
    }
    return isStopped;
} catch (...) {
    noteFailedCall();
    throw;
}

void CTestCase::throwIfTimedOut()
{
    if (m_testDeadline <= 0 || runClock() < m_testDeadline) {
        return;
    }
    throwTimedOut();
}

// The state is read before the exception is built, so that the message shows what the target was
// doing at the time-out.
void CTestCase::throwTimedOut()
{
    const DWORD state = m_testCtrl->getStatus();
    VELM_THROW(TimeoutException, MSG_TEST_TIMED_OUT)
        .addData("testTimeout", std::to_string(m_testTimeout) + " ms")
        .addData("testStatus", CTestCaseController::testState2str(static_cast<DuvalinkTest::EState>(state)));
}

// Cuts a wait so that it ends with the test's deadline. With 100 ms left, a timeoutMs of 0 gives
// 100, 50 stays 50 and 300 becomes 100. A deadline that has passed gives 1 and not 0, because 0 is
// how callers ask for a wait without a limit of their own.
int CTestCase::waitLimit(int timeoutMs)
{
    if (m_testDeadline <= 0) {
        return timeoutMs;
    }
    const int64_t left = std::max<int64_t>(m_testDeadline - runClock(), 1);
    return static_cast<int>(timeoutMs > 0 ? std::min<int64_t>(timeoutMs, left) : left);
}

// Serves the stop that the wait reported and tells whether the test goes on: true after a stub, or
// after a test point that lets it continue, and false when the test is over. The caller then
// resumes with runTest_exec_loopStart or goes to runTest_exec_end.
bool CTestCase::runTest_exec_langSpecific()
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    requireRun(__PRETTY_FUNCTION__);
    const DWORD state = m_testCtrl->getStatus();
    // A stop that the run serves (its stubs, its test points) must be the
    // test's own; an end is judged once, by runTest_exec_end.
    if (state == DuvalinkTest::stateStub || state == DuvalinkTest::stateUnexpectedStop) {
        requireOwnTarget(state);
    }
    // Comes before a stub or a test point is served, as that work may start the program again.
    waitForAnalyzersAfterStop();
    switch (state) {
    case DuvalinkTest::stateStub: {
        StrVector scriptParams;
        callStubs(true, scriptParams, std::make_shared<CTestPointResult>());
        return true;
    }
    case DuvalinkTest::stateUnexpectedStop: {
        // Where the CPU stopped is read before a test point's steps move it.
        if (!m_isUnitTest && m_endStopCondition) {
            if (m_endStopCondition->getStopType() == CTestStopCondition::E_NO_RUN) {
                m_isEndConditionReached = true;
            } else if (m_endStopCondition->getStopType() == CTestStopCondition::E_BREAKPOINT) {
                checkEndStopBreakpoint();
            }
        }
        // A test point standing at the end does its work there, and the
        // end, once reached, ends the test.
        const bool isContinue = execTestPoints(m_testCtrl);
        return isContinue && !m_isEndConditionReached;
    }
    case DuvalinkTest::stateException:
        // The flag makes runTest_exec_end fetch the exception's text. The test counts as ended, so
        // no failure is raised for it here.
        m_isTargetException = true;
        return false;
    default:
        // Without an end condition the first stop is the end, also where
        // the system test never ran (it stands where its begin condition
        // left it) or was stopped.
        if (!m_isUnitTest && m_endStopCondition &&
            m_endStopCondition->getStopType() == CTestStopCondition::E_NO_RUN) {
            m_isEndConditionReached = true;
        }
        return false;
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Tells the end breakpoint from a test point's or a user's: the CPU must have stopped at a
// breakpoint, and the execution point must be the first address of the end condition's source
// line.
void CTestCase::checkEndStopBreakpoint()
{
    CPUStatus status = m_debugFacade->getCPUStatus(true);
    if (!status.isStopped() || !status.isStopReasonBP()) {
        return;
    }
    AddressVector addresses = m_debugFacade->getAddressOfSourceLine(m_endStopBPFile, m_endStopBPLine, false);
    if (!addresses.empty() && addresses[0] == status.getExecutionPoint()) {
        m_isEndConditionReached = true;
    }
}

// Answers whether a system test stands at its end, and sets the end flag as a side effect. For the
// end conditions by time and by expression it answers false, as those are noted when the program
// is stopped.
bool CTestCase::isSystemTestStopOnBP()
{
    if (m_isUnitTest || !m_endStopCondition) {
        return false;
    }
    switch (m_endStopCondition->getStopType()) {
    case CTestStopCondition::E_NO_RUN:
        m_isEndConditionReached = true;
        return true;
    case CTestStopCondition::E_BREAKPOINT:
        checkEndStopBreakpoint();
        return m_isEndConditionReached;
    default:
        return false;
    }
}

// Judges a finished test and stores what has to be read while the test still exists: the target's
// exception, the return value and the stack use. It throws when the test neither ended by itself
// nor reached its end condition.
void CTestCase::runTest_exec_end()
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    requireRun(__PRETTY_FUNCTION__);
    noteHitsNotKept();
    m_testResult->setTargetException(m_isTargetException);
    if (m_isTargetException) {
        m_testResult->setTargetExceptionStr(m_testCtrl->evaluate(TARGET_EXCEPTION_EXPRESSION, EVAL_FLAGS));
    }
    // Read before the end breakpoint is deleted, so that the checks below judge the state in which
    // the test stopped.
    const DWORD state = m_testCtrl->getStatus();
    if (!m_isUnitTest && m_endStopCondition &&
        m_endStopCondition->getStopType() == CTestStopCondition::E_BREAKPOINT) {
        // Deleted before the checks that may throw, so that a test which did not end properly does
        // not leave its breakpoint behind.
        deleteStopConditionBP(m_endStopCondition, m_testSpec->getTestId());
    }
    requireOwnTarget(state);
    if (!m_isEndConditionReached && state != DuvalinkTest::stateEnded && state != DuvalinkTest::stateException) {
        VELM_THROW(IllegalStateException, MSG_TEST_NOT_ENDED)
            .addData("testStatus", CTestCaseController::testState2str(
                                       static_cast<DuvalinkTest::EState>(m_testCtrl->getStatus())));
    }
    // A test that was not initialised or broke off with an exception has no return value to read;
    // the host variable then keeps what it had.
    if (m_isUnitTest && m_isTestInitialized && !m_isTargetException) {
        setRunHostVar(CTestHostVars::RESERVED_RET_VAL, m_testCtrl->evaluate(m_retValName, EVAL_FLAGS));
    }

    CTestStackUsageSPtr stackUsage = m_testSpec->getStackUsage(true);
    if (!stackUsage->isEmpty() || m_isMeasureStackAlways) {
        const DWORD usedNow = m_dataCtrl->getStackUsage().getUsed();
        const std::string maxLimit =
            stackUsage->isEmpty() ? std::string(NO_STACK_LIMIT) : replaceHostVariables(stackUsage->getMaxUsedSize());
        const std::string minLimit = replaceHostVariables(stackUsage->getMinUsedSize());
        CStackUsageResultSPtr result = std::make_shared<CStackUsageResult>();
        // The readings are running totals, so the shares are differences. With 100 before the
        // test, 140 after the set-up and 400 now, the result holds 100 in use before, 40 for the
        // set-up and 260 for the test.
        result->setValues(CUtil::aOrHex2u(minLimit), CUtil::aOrHex2u(maxLimit), m_stackUsageBeforeTest,
                          m_stackUsageAfterInit - m_stackUsageBeforeTest, usedNow - m_stackUsageAfterInit);
        m_testResult->setStackUsageResult(result);
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Stops the program of a running test, also from another thread. It takes no CRunCall, since that
// would refuse the call while a step is waiting; the waiting step then sees the stop and returns.
void CTestCase::stopTest()
{
    // The run's own call, from wherever it is made: it stops the run's test.
    const CTargetGuard::COwnCall ownCall(targetGuard(), this);
    if (m_isUnitTest) {
        m_debugFacade->stop();
    } else {
        systemTestController().stop();
    }
}

}  // namespace velm
