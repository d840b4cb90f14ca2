/*
 * Drives the target through the connection library's RunControl and GetStatus and turns the result
 * codes into return values or exceptions. Runs and attach requests meet in _run, steps in step and
 * the polling waits in waitFor; timeoutFlags turns a time-out mode into flag bits, and runControl
 * decides how a waiting request is issued. runUntilFunction leaves the address it looked up in two
 * members, which its longest overload compares with the CPU status. call takes a path of its own:
 * it creates a test case, sets the arguments, runs it, polls for the end, reads the return value
 * and removes the test case again.
 */
#include "controllers/cexecutioncontroller.h"

#include <cstdio>

#include "controllers/caddresscontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/cinterruptcheck.h"
#include "core/clogger.h"
#include "core/cduvalinkclient.h"
#include "core/ctargetguard.h"
#include "core/ctextcrossing.h"
#include "duvalink.h"

namespace velm {

const char *const CExecutionController::MSG_METHOD_TIMEOUT = "Method exited with timeout!";
// Appended to METHOD_STEP, giving "velm::CExecutionController::step() exited with timeout!"; the
// leading parentheses belong to the method name.
const char *const CExecutionController::MSG_STEP_TIMEOUT = "() exited with timeout!";
const char *const CExecutionController::MSG_WAIT_STOPPED_TIMEOUT = "Timeout in waitUntilStopped()!";
const char *const CExecutionController::MSG_WAIT_RUNNING_TIMEOUT = "Timeout in waitWhileRunning()!";
const char *const CExecutionController::MSG_FUNCTION_NOT_REACHED =
    "Method runUntilFunction() did not reach the given function!";
const char *const CExecutionController::MSG_SLOW_RUN_NOT_IMPLEMENTED =
    "Slow run mode is not implemented on this target!";
const char *const CExecutionController::MSG_SLOW_RUN_NOT_POSSIBLE =
    "Changing of slow run mode is currently not possible.";
const char *const CExecutionController::MSG_CAN_NOT_RESET = "Can not reset.";
const char *const CExecutionController::MSG_CAN_NOT_RESET_AND_RUN = "Can not reset and run.";
const char *const CExecutionController::MSG_CAN_NOT_STOP = "Can not stop target.";
const char *const CExecutionController::MSG_CAN_NOT_GET_STATUS = "Can not get CPU status.";
const char *const CExecutionController::MSG_GET_ADDRESS_FAILED = "Call to GetAddress64() failed!";
const char *const CExecutionController::MSG_CALL_NOT_FINISHED = "Function call didn't finish normally!";
const char *const CExecutionController::MSG_CALL_TIMED_OUT = "Function call didn't return within its time-out!";
// The test case is created with this name for the return value, and call evaluates the same name
// after the run, so both uses must agree.
const char *const CExecutionController::CALL_RET_VAL_NAME = "velmora___test_ret_val";
// The argument's index, counted from 0, follows: the second argument is velmora___test_param_1.
// call builds the name once to create the parameter and once to set it.
const char *const CExecutionController::CALL_PARAM_NAME_PREFIX = "velmora___test_param_";
// Returned by call in place of a value when init reports no return value, so callers must tell
// this text from a real result.
const char *const CExecutionController::CALL_NO_TYPE_INFO = "no type information";

namespace {

const char OBJECT_NAME[] = "execCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CExecutionController";
// These names serve the log and the exceptions alike. The run methods hand theirs to _run, so that
// the methodName data of a failure tells which public method was called.
const char METHOD_RUN[] = "velm::CExecutionController::run";
const char METHOD_RUN_UNTIL_RETURN[] = "velm::CExecutionController::runUntilReturn";
const char METHOD_RUN_UNTIL_ADDRESS[] = "velm::CExecutionController::runUntilAddress";
const char METHOD_RUN_UNTIL_FUNCTION[] = "velm::CExecutionController::runUntilFunction";
const char METHOD_HOT_ATTACH[] = "velm::CExecutionController::hotAttach";
const char METHOD_HOT_DETACH[] = "velm::CExecutionController::hotDetach";
const char METHOD_RUN_PRIVATE[] = "velm::CExecutionController::_run";
const char METHOD_STEP[] = "velm::CExecutionController::step";
const char METHOD_RESET[] = "velm::CExecutionController::reset";
const char METHOD_RESET_AND_RUN[] = "velm::CExecutionController::resetAndRun";
const char METHOD_STOP[] = "velm::CExecutionController::stop";
const char METHOD_GOTO_ADDRESS[] = "velm::CExecutionController::gotoAddress";
const char METHOD_GOTO_FUNCTION[] = "velm::CExecutionController::gotoFunction";
const char METHOD_SET_SLOW_RUN[] = "velm::CExecutionController::setSlowRun";
const char METHOD_SET_POLLING[] = "velm::CExecutionController::setPollingEnabled";
const char METHOD_SET_TRISTATE[] = "velm::CExecutionController::setKestrinTristateStatus";
const char METHOD_SET_CONNECTION[] = "velm::CExecutionController::setKestrinTargetConnection";
const char METHOD_GET_STATUS[] = "velm::CExecutionController::getCPUStatus";
const char METHOD_WAIT_STOPPED[] = "velm::CExecutionController::waitUntilStopped";
const char METHOD_WAIT_RUNNING[] = "velm::CExecutionController::waitWhileRunning";

const int STATE_STOPPED = 1;
const int STATE_RUNNING = 2;

// Text form of a boolean for the data attached to exceptions.
std::string flag(bool value)
{
    return value ? "1" : "0";
}

}  // namespace

// The pointer is moved into the base class, so code added to this body must use m_connectionMgr
// and not the emptied parameter.
CExecutionController::CExecutionController(ConnectionMgrSPtr connectionMgr)
    : WrapperBase(std::move(connectionMgr)), m_byFunctionMemArea(0), m_functionAddress(0)
{
    m_strObjectName = OBJECT_NAME;
}

CExecutionController::~CExecutionController()
{
    if (CLogger *logger = getLogger()) {
        logger->logc(DTOR_COMMENT);
    }
}

// Issues a run request in one of two ways. Without rWaitForStop the library is called directly;
// with it, the call goes through CInterruptCheck::callThatWaits, because it can block until the
// target stops or the time-out ends.
HRESULT CExecutionController::runControl(DuvalinkDebug *debug, DWORD runCtrlFlags, BYTE memArea, ADDRESS_64 address)
{
    if ((runCtrlFlags & DuvalinkDebug::rWaitForStop) == 0) {
        return debug->RunControl(runCtrlFlags, memArea, address);
    }
    // The lambda captures the parameters by reference, so it must not be kept beyond this call.
    return CInterruptCheck::callThatWaits([&] { return debug->RunControl(runCtrlFlags, memArea, address); });
}

// Translates a mode into flag bits. TOUT_NONE gives 0, so the request does not wait at all; the
// other modes combine rWaitForStop with one limit, for example rWaitForStop | rWaitTimeout1s for
// TOUT_1s.
DWORD CExecutionController::timeoutFlags(int timeoutMode)
{
    switch (timeoutMode) {
    case TOUT_NONE:
        return 0;
    case TOUT_1s:
        return DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeout1s;
    case TOUT_100s:
        return DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeout100s;
    case TOUT_INF:
        return DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf;
    // A value outside the enumeration gets the 10 s limit as well, so it still waits for a bounded
    // time.
    case TOUT_10s:
    default:
        return DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeout10s;
    }
}

// Common end of the run and attach methods. It returns S_OK or DUVALINK_S_MSG_WARN, and
// DUVALINK_E_TIMEOUT if isThrow is false; any other code ends in an exception. It writes no log
// record, which is left to the callers.
int CExecutionController::_run(const char *methodName, DWORD runCtrlFlags, BYTE memArea, DWORD address,
                               bool isThrow, ETimeoutMode timeoutMode)
{
    const DWORD flags = runCtrlFlags | timeoutFlags(timeoutMode);
    const HRESULT result = runControl(_getDuvalinkDebug(), flags, memArea, address);
    // Tested before the general failure path, so that a time-out gets an exception type of its own
    // and can be turned off by isThrow.
    if (result == DUVALINK_E_TIMEOUT) {
        if (isThrow) {
            throw VELM_EXC(TimeoutException, MSG_METHOD_TIMEOUT)
                .addData("timeoutMode", std::to_string(static_cast<int>(timeoutMode)))
                .addData("methodName", methodName);
        }
        return DUVALINK_E_TIMEOUT;
    }
    // A warning counts as success here and reaches the caller as the result. step and resetAndRun
    // are stricter and throw for the same code.
    if (result == DUVALINK_S_MSG_WARN || result == S_OK) {
        return result;
    }
    StrStrMap params;
    params["methodName"] = methodName;
    // Must not return, since no value follows for the caller.
    throwException(result, "", &params, __FILE__, __LINE__, METHOD_RUN_PRIVATE);
}

int CExecutionController::run()
{
    // A named local, so it lives until the method returns; an unnamed temporary would be gone
    // before the next statement.
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_RUN, "i", 0);
    }
    return _run(METHOD_RUN, DuvalinkDebug::rRun, 0, 0, true, TOUT_NONE);
}

int CExecutionController::run(ETimeoutMode timeoutMode, bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_RUN, "i", static_cast<int>(timeoutMode));
    }
    // isThrow takes effect in _run but is not part of the record written above.
    return _run(METHOD_RUN, DuvalinkDebug::rRun, 0, 0, isThrow, timeoutMode);
}

// Uses the same path as run, with rRunUntilReturn as the request. TOUT_NONE means that it comes
// back without waiting for the return to happen.
int CExecutionController::runUntilReturn()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_RUN_UNTIL_RETURN, "i", 0);
    }
    return _run(METHOD_RUN_UNTIL_RETURN, DuvalinkDebug::rRunUntilReturn, 0, 0, true, TOUT_NONE);
}

int CExecutionController::runUntilReturn(ETimeoutMode timeoutMode, bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_RUN_UNTIL_RETURN, "i", static_cast<int>(timeoutMode));
    }
    return _run(METHOD_RUN_UNTIL_RETURN, DuvalinkDebug::rRunUntilReturn, 0, 0, isThrow, timeoutMode);
}

int CExecutionController::runUntilAddress(BYTE memArea, ADDRESS_64 address)
{
    // No record here: the longer overload writes it, and a second one would list the same request
    // twice.
    return runUntilAddress(memArea, address, TOUT_NONE, true);
}

int CExecutionController::runUntilAddress(BYTE memArea, ADDRESS_64 address, ETimeoutMode timeoutMode,
                                          bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_RUN_UNTIL_ADDRESS, "uui", static_cast<DWORD>(memArea), address,
                     static_cast<int>(timeoutMode));
    }
    // Memory area and address matter for this request; the runs without a destination pass 0 for
    // both.
    return _run(METHOD_RUN_UNTIL_ADDRESS, DuvalinkDebug::rRunUntil, memArea, address, isThrow, timeoutMode);
}

int CExecutionController::runUntilFunction(const std::string &functionName)
{
    return runUntilFunction(functionName, TOUT_NONE, true);
}

// Resolves the function's name to an area and address and then runs as runUntilAddress does. The
// pair stays in the members after the call, where the overload with isThrowIfNotReached reads it.
int CExecutionController::runUntilFunction(const std::string &functionName, ETimeoutMode timeoutMode,
                                           bool isThrow)
{
    // Clears the pair of an earlier call before the lookup, so that the members do not start out
    // with another function's address.
    m_byFunctionMemArea = 0;
    m_functionAddress = 0;
    if (CLogger *logger = getLogger()) {
        logger->logc(m_strObjectName + METHOD_RUN_UNTIL_FUNCTION + "('" + functionName + "', " +
                     std::to_string(static_cast<int>(timeoutMode)) + ")");
    }
    DWORD size = 0;
    SType type = {0, 0};
    const HRESULT result =
        _getDuvalinkDebug()->GetAddress(DuvalinkDebug::gafFunctions, VELM_C_STRING(functionName, "functionName"),
                                        &m_byFunctionMemArea, &m_functionAddress, &size, &type);
    // Accepts S_OK alone, so nothing runs when the name cannot be resolved.
    if (result != S_OK) {
        StrStrMap params;
        params["funcToRunUntil"] = functionName;
        throwException(result, MSG_GET_ADDRESS_FAILED, &params, __FILE__, __LINE__, METHOD_RUN_UNTIL_FUNCTION);
    }
    // Writes its own record too, so the log shows the resolved address after the function's name.
    return runUntilAddress(m_byFunctionMemArea, m_functionAddress, timeoutMode, isThrow);
}

// Adds a check of where the target stopped. Use a mode that waits: with TOUT_NONE the run request
// returns at once, and the position is read straight after it.
int CExecutionController::runUntilFunction(const std::string &functionName, ETimeoutMode timeoutMode,
                                           bool isThrow, bool isThrowIfNotReached)
{
    const int result = runUntilFunction(functionName, timeoutMode, isThrow);
    // A time-out returned as a code or a warning goes straight to the caller, without a look at
    // the position.
    if (result != 0) {
        return result;
    }
    CPUStatus status = getCPUStatus(true);
    // Address and area must both match, as the same number can exist in two areas: a function at
    // 0x8000 in area 1 is not reached by a stop at 0x8000 in area 2.
    if (status.getExecutionPoint() == m_functionAddress && status.getExecutionArea() == m_byFunctionMemArea) {
        return 0;
    }
    // Tells a stop elsewhere from a time-out: this code means that the run ended, but not at the
    // function.
    if (!isThrowIfNotReached) {
        return DUVALINK_S_MSG_FAIL;
    }
    throw VELM_EXC(IOException, MSG_FUNCTION_NOT_REACHED).addData("functionName", functionName);
}

void CExecutionController::gotoAddress(BYTE memArea, ADDRESS_64 address)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GOTO_ADDRESS, "uu", static_cast<DWORD>(memArea), address);
    }
    // Goes to the library directly, without runControl, since the request carries no wait flag.
    const HRESULT result = _getDuvalinkDebug()->RunControl(DuvalinkDebug::rGoto, memArea, address);
    if (result != S_OK) {
        StrStrMap params;
        // The area is promoted to int here, so area 3 is reported as the text "3" and not as a
        // character.
        params["memArea"] = std::to_string(memArea);
        params["address"] = std::to_string(address);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GOTO_ADDRESS);
    }
}

void CExecutionController::gotoFunction(const std::string &functionName)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GOTO_FUNCTION, "s", functionName);
    }
    // The lookup uses locals, so the address remembered by runUntilFunction stays as it was.
    BYTE memArea = 0;
    ADDRESS_64 address = 0;
    DWORD size = 0;
    SType type = {0, 0};
    const HRESULT result = _getDuvalinkDebug()->GetAddress(
        DuvalinkDebug::gafFunctions, VELM_C_STRING(functionName, "functionName"), &memArea, &address, &size, &type);
    if (result != S_OK) {
        StrStrMap params;
        params["functionName"] = functionName;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GOTO_FUNCTION);
    }
    // Does the actual move and writes a record with the resolved address.
    gotoAddress(memArea, address);
}

void CExecutionController::reset(ETimeoutMode timeoutMode)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_RESET);
    }
    // Sent without a wait flag; any code but S_OK is thrown with the message for a failed reset.
    const HRESULT result = _getDuvalinkDebug()->RunControl(DuvalinkDebug::rReset, 0, 0);
    if (result != S_OK) {
        StrStrMap params;
        params["timeoutMode"] = std::to_string(static_cast<int>(timeoutMode));
        throwException(result, MSG_CAN_NOT_RESET, &params, __FILE__, __LINE__, METHOD_RESET);
    }
}

int CExecutionController::resetAndRun()
{
    return resetAndRun(TOUT_NONE);
}

// Returns DUVALINK_E_TIMEOUT as a result instead of throwing it, and has no isThrow to change
// that. A caller that waits must check the result.
int CExecutionController::resetAndRun(ETimeoutMode timeoutMode)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_RESET_AND_RUN, "i", static_cast<int>(timeoutMode));
    }
    // The time-out bits are added to one combined request, so reset and start are not two separate
    // calls.
    const DWORD flags = DuvalinkDebug::rResetAndRun | timeoutFlags(timeoutMode);
    const HRESULT result = runControl(_getDuvalinkDebug(), flags, 0, 0);
    if (result == DUVALINK_E_TIMEOUT || result == S_OK) {
        return result;
    }
    StrStrMap params;
    params["timeoutMode"] = std::to_string(static_cast<int>(timeoutMode));
    throwException(result, MSG_CAN_NOT_RESET_AND_RUN, &params, __FILE__, __LINE__, METHOD_RESET_AND_RUN);
}

void CExecutionController::stop()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_STOP);
    }
    // Success means that the library accepted the request. The CPU status is not read here;
    // waitUntilStopped does that.
    const HRESULT result = _getDuvalinkDebug()->RunControl(DuvalinkDebug::rStop, 0, 0);
    if (result != S_OK) {
        throwException(result, MSG_CAN_NOT_STOP, nullptr, __FILE__, __LINE__, METHOD_STOP);
    }
}

// Common end of the four step methods, which differ only in runCtrlFlags. It returns 0 for S_OK,
// or DUVALINK_E_TIMEOUT if isThrow is false; other codes are thrown.
int CExecutionController::step(DWORD runCtrlFlags, ETimeoutMode timeoutMode, bool isThrow)
{
    const DWORD flags = runCtrlFlags | timeoutFlags(timeoutMode);
    const HRESULT result = runControl(_getDuvalinkDebug(), flags, 0, 0);
    if (result == DUVALINK_E_TIMEOUT) {
        // The message names step and not the public method, so the log record tells which kind of
        // step was asked for.
        if (isThrow) {
            throw VELM_EXC(TimeoutException, std::string(METHOD_STEP) + MSG_STEP_TIMEOUT)
                .addData("timeoutMode", std::to_string(static_cast<int>(timeoutMode)));
        }
        return DUVALINK_E_TIMEOUT;
    }
    if (result == S_OK) {
        return 0;
    }
    StrStrMap params;
    // Holds the step kind alone, without the time-out bits added above, so the number matches the
    // flag the public method passed.
    params["runCtrlFlags"] = std::to_string(runCtrlFlags);
    params["timeoutMode"] = std::to_string(static_cast<int>(timeoutMode));
    throwException(result, "", &params, __FILE__, __LINE__, METHOD_STEP);
}

// Writes the record and leaves the time-out and result handling to step; the three methods after
// it are built alike.
int CExecutionController::stepHigh(ETimeoutMode timeoutMode, bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, VELM_FUNC);
    }
    return step(DuvalinkDebug::rStepHigh, timeoutMode, isThrow);
}

int CExecutionController::stepInst(ETimeoutMode timeoutMode, bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, VELM_FUNC);
    }
    return step(DuvalinkDebug::rStepInst, timeoutMode, isThrow);
}

int CExecutionController::stepOverHigh(ETimeoutMode timeoutMode, bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, VELM_FUNC);
    }
    return step(DuvalinkDebug::rStepOverHigh, timeoutMode, isThrow);
}

int CExecutionController::stepOverInst(ETimeoutMode timeoutMode, bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, VELM_FUNC);
    }
    return step(DuvalinkDebug::rStepOverInst, timeoutMode, isThrow);
}

// Shares _run for its result handling. The method name passed on serves the data of an exception;
// no record is written on this path.
int CExecutionController::hotAttach()
{
    return _run(METHOD_HOT_ATTACH, DuvalinkDebug::rAttach, 0, 0, true, TOUT_NONE);
}

int CExecutionController::hotDetach()
{
    return _run(METHOD_HOT_DETACH, DuvalinkDebug::rDetach, 0, 0, true, TOUT_NONE);
}

// Returns S_OK or S_FALSE and throws for the rest. A target without the mode and a moment at which
// it cannot be changed get separate exceptions, so a caller can give up on the first and try again
// on the second.
int CExecutionController::setSlowRun(bool isSlowRun)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_SLOW_RUN, "b", isSlowRun);
    }
    // Relies on the request for "on" being the number right after rSlowRunOff: false adds 0, true
    // adds 1.
    const HRESULT result =
        _getDuvalinkDebug()->RunControl(DuvalinkDebug::rSlowRunOff + (isSlowRun ? 1 : 0), 0, 0);
    if (result == S_OK || result == S_FALSE) {
        return result;
    }
    if (result == E_NOTIMPL) {
        throw VELM_EXC(FeatureNotImplementedException, MSG_SLOW_RUN_NOT_IMPLEMENTED)
            .addData("errorCode", resultCode2str(result));
    }
    if (result == DUVALINK_E_NOT_AVAILABLE) {
        throw VELM_EXC(IOException, MSG_SLOW_RUN_NOT_POSSIBLE)
            .addData("isSlowRun", flag(isSlowRun))
            .addData("errorCode", resultCode2str(result));
    }
    StrStrMap params;
    params["isSlowRun"] = flag(isSlowRun);
    throwException(result, "", &params, __FILE__, __LINE__, METHOD_SET_SLOW_RUN);
}

namespace {

// The flag word of the three switches: the boolean plus one, shifted.
DWORD switchFlags(bool value, int shift)
{
    // Off and on each get a bit of their own, so neither is sent as 0. A shift of 8 gives 0x100
    // for false and 0x200 for true; a shift of 12 gives 0x1000 and 0x2000.
    return static_cast<DWORD>((value ? 2 : 1) << shift);
}

}  // namespace

void CExecutionController::setPollingEnabled(bool isEnabled)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_POLLING, "b", isEnabled);
    }
    // 0x200 switches polling on, 0x100 switches it off.
    const HRESULT result = _getDuvalinkDebug()->RunControl(switchFlags(isEnabled, 8), 0, 0);
    if (result != S_OK) {
        StrStrMap params;
        params["isEnabled"] = flag(isEnabled);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_SET_POLLING);
    }
}

void CExecutionController::setKestrinTristateStatus(bool isTristate)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_TRISTATE, "b", isTristate);
    }
    // Shift 12 keeps this switch clear of the polling bits: true sends 0x2000, false 0x1000.
    const HRESULT result = _getDuvalinkDebug()->RunControl(switchFlags(isTristate, 12), 0, 0);
    if (result != S_OK) {
        StrStrMap params;
        params["isTristate"] = flag(isTristate);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_SET_TRISTATE);
    }
}

void CExecutionController::setKestrinTargetConnection(bool isConnected)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_CONNECTION, "b", isConnected);
    }
    // True sends 0x8000, false 0x4000, the pair above the tristate switch.
    const HRESULT result = _getDuvalinkDebug()->RunControl(switchFlags(isConnected, 14), 0, 0);
    if (result != S_OK) {
        StrStrMap params;
        params["isConnected"] = flag(isConnected);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_SET_CONNECTION);
    }
}

// Reads the status afresh on each call, as rRefresh is always part of the request, and returns it
// by value as a snapshot that does not follow the target.
CPUStatus CExecutionController::getCPUStatus(bool wantStopReason)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GET_STATUS, "b", wantStopReason);
    }
    // The object and the request below get the same wantStopReason, so the status knows whether a
    // reason was asked for.
    CPUStatus status(wantStopReason);
    const DWORD flags =
        DuvalinkDebug::rRefresh | (wantStopReason ? static_cast<DWORD>(DuvalinkDebug::sWantStopReason) : 0);
    const HRESULT result = _getDuvalinkDebug()->GetStatus(flags, status.record());
    if (result != S_OK) {
        StrStrMap params;
        params["wantStopReason"] = flag(wantStopReason);
        throwException(result, MSG_CAN_NOT_GET_STATUS, &params, __FILE__, __LINE__, METHOD_GET_STATUS);
    }
    return status;
}

// Shared body of the two waits. It polls getCPUStatus until the condition holds or pollUntil gives
// up, then returns the outcome or throws, as isThrow says.
bool CExecutionController::waitFor(bool isUntilStopped, int timeoutMs, DWORD pollingIntervalMs, bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    const char *method = isUntilStopped ? METHOD_WAIT_STOPPED : METHOD_WAIT_RUNNING;
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, method, "iu", timeoutMs, pollingIntervalMs);
    }
    const bool isReached = CInterruptCheck::pollUntil(
        [&] {
            // The stop reason is left out, since the condition needs the run state alone.
            const CPUStatus status = getCPUStatus(false);
            // The conditions are not opposites: a status that is neither stopped nor running ends
            // waitWhileRunning, while waitUntilStopped goes on.
            return isUntilStopped ? status.isStopped() : !status.isRunning();
        },
        timeoutMs, pollingIntervalMs);
    if (isReached || !isThrow) {
        return isReached;
    }
    // Built by hand with the chosen method name, so that the exception names the public wait the
    // caller used and not this helper.
    throw TimeoutException(isUntilStopped ? MSG_WAIT_STOPPED_TIMEOUT : MSG_WAIT_RUNNING_TIMEOUT, __FILE__, __LINE__,
                           method)
        .addData("timeoutMs", std::to_string(timeoutMs))
        .addData("pollingIntervalMs", std::to_string(pollingIntervalMs))
        .addData("isThrow", flag(isThrow));
}

bool CExecutionController::waitUntilStopped(int timeoutMs, DWORD pollingIntervalMs, bool isThrow)
{
    return waitFor(true, timeoutMs, pollingIntervalMs, isThrow);
}

bool CExecutionController::waitWhileRunning(int timeoutMs, DWORD pollingIntervalMs, bool isThrow)
{
    return waitFor(false, timeoutMs, pollingIntervalMs, isThrow);
}

// Opens the library's interface to callers directly. What they do through it bypasses the log
// records and the result checks of this class.
DuvalinkDebug2 *CExecutionController::getDuvalinkDebug()
{
    return _getDuvalinkDebug2();
}

namespace {

// Interval between two status reads while call waits for its function, shorter than the facade's
// default of 100 ms.
const DWORD CALL_POLLING_MS = 50;
// Evaluated in a test case that ended in a target exception: its text.
const char TARGET_EXCEPTION_EXPRESSION[] = "velmora_test_exception";

// Cleans and destroys the call's test case; the failure's text, or empty.
std::string cleanUpCall(ITestCaseController &testCase)
{
    // Turns a failure into text instead of letting it out, because the callers are already
    // handling an exception that must not be replaced by this one.
    try {
        testCase.clean();
        testCase.destroy();
    } catch (const IException &e) {
        return e.getDescription();
    } catch (const std::exception &e) {
        return e.what();
    }
    return std::string();
}

// Stops a call's function that still runs where it stands; one that ended
// between the last status read and the pause keeps its end.
void pauseRunningCall(CTestCaseController &testCase)
{
    try {
        testCase.pause();
    } catch (const IException &) {
        // The failed pause matters only if the function is still running. Any other state means
        // that it came to an end by itself, and call goes on to judge that state.
        if (testCase.getStatus() == DuvalinkTest::stateRunning) {
            throw;
        }
    }
}

}  // namespace

// Builds the place for a time-out report in up to three parts, for example "0x08001234 in work
// (work.c:42)". The address is always there; function and line follow if they can be found.
std::string CExecutionController::executionPointText()
{
    const CPUStatus status = getCPUStatus(false);
    const ADDRESS_64 address = status.getExecutionPoint();
    // Room enough for the longest case: "0x", 16 hex digits and the terminating zero are 19
    // characters. Short addresses are padded to 8 digits, so 0x1234 reads 0x00001234.
    char text[24];
    std::snprintf(text, sizeof(text), "0x%08llX", static_cast<unsigned long long>(address));
    std::string where = text;
    // The address alone tells the place where the IDE knows no more.
    try {
        // A short-lived controller on the same connection. An exception from either lookup ends
        // the block, and what was collected so far is kept.
        CAddressController addresses(m_connectionMgr);
        const std::string function = addresses.getAnySymbolAtAddress(
            DuvalinkDebug::sFunctions, status.getExecutionArea(), address, DuvalinkDebug::sScopeNarrow);
        if (!function.empty()) {
            where += " in " + function;
        }
        // Asked for even if no function was found, so a line can follow the address directly.
        const CLineLocation line = addresses.getSourceLineAtAddress(address, false, false);
        if (!line.getFileName().empty()) {
            where += " (" + line.getFileName() + ":" + std::to_string(line.getLineNumber()) + ")";
        }
    } catch (const IException &) {
    }
    return where;
}

// The shorter forms collect their arguments into a vector and end in the last overload, which does
// the work; this one passes an empty vector for a function without arguments.
std::string CExecutionController::call(const std::string &functionName)
{
    return call(functionName, StrVector());
}

std::string CExecutionController::call(const std::string &functionName, const std::string &param1)
{
    return call(functionName, StrVector{param1});
}

std::string CExecutionController::call(const std::string &functionName, const std::string &param1,
                                       const std::string &param2)
{
    return call(functionName, StrVector{param1, param2});
}

std::string CExecutionController::call(const std::string &functionName, const std::string &param1,
                                       const std::string &param2, const std::string &param3)
{
    return call(functionName, StrVector{param1, param2, param3});
}

std::string CExecutionController::call(const std::string &functionName, const StrVector &params)
{
    // Passes 0 as the time-out to the wait inside the full overload.
    return call(functionName, params, 0);
}

// Calls a target function and returns its value as text. The arguments are expressions in text
// form, given in the order of the parameters. Every failure after the test case is created passes
// through the handlers at the end, so that the test case is cleaned up before the exception
// leaves.
std::string CExecutionController::call(const std::string &functionName, const StrVector &params, int timeoutMs)
{
    // The call's test case is the IDE's one test case until the call ends:
    // a run or another call from elsewhere would replace it under the
    // running function.
    const CTargetGuard::CHold hold(m_pClient->getTargetGuard(), __PRETTY_FUNCTION__);
    // Declared after the hold, so it is released first: locals are destroyed in reverse order, and
    // the guard is still held while the test case goes away.
    CTestCaseControllerSPtr testCase = std::make_shared<CTestCaseController>(m_connectionMgr, functionName,
                                                                             CALL_RET_VAL_NAME);
    try {
        // Parameters must be declared before init, while their values are set after it; hence two
        // loops over the same list.
        for (size_t i = 0; i < params.size(); ++i) {
            try {
                testCase->createParameter(static_cast<DWORD>(i), CALL_PARAM_NAME_PREFIX + std::to_string(i), "");
            } catch (IException &e) {
                // The IDE names the first argument the function has no
                // parameter for; the call's own count goes with it.
                e.addData("function", functionName).addData("arguments", std::to_string(params.size()));
                throw;
            }
        }
        ITestCaseController &test = *testCase;
        // Decides at the end whether there is a return value to evaluate.
        const bool hasReturnValue = test.init();
        for (size_t i = 0; i < params.size(); ++i) {
            // Uses the name given at creation, so index 0 sets velmora___test_param_0 to the first
            // argument.
            test.modify(CALL_PARAM_NAME_PREFIX + std::to_string(i), params[i], 0);
        }
        test.run();
        // False means that the time is over. The function is then paused where it stands, so that
        // its position can be read for the report.
        if (!test.waitUntilStopped(timeoutMs, CALL_POLLING_MS)) {
            pauseRunningCall(*testCase);
            // Only a function that really was paused counts as timed out. One that ended just
            // before the pause falls through to the normal check, and its result is still
            // returned.
            if (testCase->getStatus() == DuvalinkTest::statePaused) {
                throw VELM_EXC(TimeoutException, MSG_CALL_TIMED_OUT)
                    .addData("function", functionName)
                    .addData("timeout", std::to_string(timeoutMs) + " ms")
                    .addData("stoppedAt", executionPointText());
            }
        }
        // Read again here, because the state may have changed between the wait and the pause.
        const DWORD state = test.getStatus();
        if (state != DuvalinkTest::stateEnded) {
            // Kept in a variable and not thrown at once, so that the target's own reason can be
            // added first.
            IllegalStateException failure =
                VELM_EXC(IllegalStateException, MSG_CALL_NOT_FINISHED)
                    .addData("state", CTestCaseController::testState2str(static_cast<DuvalinkTest::EState>(state)))
                    .addData("function", functionName);
            if (state == DuvalinkTest::stateException) {
                // The target's reason (the fault, its address and place),
                // when the IDE tells it.
                try {
                    // An extra only: if the evaluation fails, the failure is thrown without it.
                    failure.addData("targetException", test.evaluate(TARGET_EXCEPTION_EXPRESSION, 1));
                } catch (const IException &) {
                }
            }
            throw failure;
        }
        // Must come before clean and destroy, as the value is evaluated in the test case. The text
        // is copied out and outlives it.
        const std::string result = hasReturnValue ? test.evaluate(CALL_RET_VAL_NAME, 1) : CALL_NO_TYPE_INFO;
        // An exception from here on is handled like one from the run: the caller gets the failure,
        // not the result.
        test.clean();
        test.destroy();
        return result;
    } catch (IException &e) {
        // The failure that ended the call is the one to report; a clean-up
        // that fails as well travels with it.
        const std::string cleanupError = cleanUpCall(*testCase);
        // Added only when the clean-up failed, so the presence of this entry says that the test
        // case may still be there.
        if (!cleanupError.empty()) {
            e.addData("cleanupError", cleanupError);
        }
        // Rethrows the original object with its real type and, since it was caught by reference,
        // with the added data.
        throw;
    } catch (const std::exception &) {
        // An exception of this kind has no data to extend, so the clean-up's text is dropped and
        // the first failure goes on unchanged.
        cleanUpCall(*testCase);
        throw;
    }
}

}  // namespace velm
