// Runs, stops, steps and resets the target CPU, runs it until an address, a
// function or the return of the current function, moves the execution
// point, switches slow run, polling, tristate and the hardware connection,
// reads the CPU status and waits until the CPU stops. Every request goes
// through DuvalinkDebug::RunControl.
#pragma once

#include <memory>
#include <string>

#include "controllers/cpustatus.h"
#include "core/cutil.h"
#include "core/wrapperbase.h"
#include "platform/wintypes.h"

namespace velm {

class CExecutionController : public WrapperBase {
public:
    // How long a request waits inside the library for the CPU to stop.
    enum ETimeoutMode : int { TOUT_NONE = 0, TOUT_1s = 1, TOUT_10s = 2, TOUT_100s = 3, TOUT_INF = 4 };

    static const char *const MSG_METHOD_TIMEOUT;
    static const char *const MSG_STEP_TIMEOUT;
    static const char *const MSG_WAIT_STOPPED_TIMEOUT;
    static const char *const MSG_WAIT_RUNNING_TIMEOUT;
    static const char *const MSG_FUNCTION_NOT_REACHED;
    static const char *const MSG_SLOW_RUN_NOT_IMPLEMENTED;
    static const char *const MSG_SLOW_RUN_NOT_POSSIBLE;
    static const char *const MSG_CAN_NOT_RESET;
    static const char *const MSG_CAN_NOT_RESET_AND_RUN;
    static const char *const MSG_CAN_NOT_STOP;
    static const char *const MSG_CAN_NOT_GET_STATUS;
    static const char *const MSG_GET_ADDRESS_FAILED;
    // A call whose function did not end normally ("state"; "function"; a
    // target exception's text as "targetException").
    static const char *const MSG_CALL_NOT_FINISHED;
    // A call whose function did not return within its time-out ("function",
    // "timeout", and "stoppedAt": the address, function and source line
    // where the target stood when it was stopped).
    static const char *const MSG_CALL_TIMED_OUT;
    static const char *const CALL_RET_VAL_NAME;
    static const char *const CALL_PARAM_NAME_PREFIX;
    static const char *const CALL_NO_TYPE_INFO;

    explicit CExecutionController(ConnectionMgrSPtr connectionMgr);
    virtual ~CExecutionController();

    int run();
    int run(ETimeoutMode timeoutMode, bool isThrow = true);
    int runUntilReturn();
    int runUntilReturn(ETimeoutMode timeoutMode, bool isThrow = true);
    int runUntilAddress(BYTE memArea, ADDRESS_64 address);
    int runUntilAddress(BYTE memArea, ADDRESS_64 address, ETimeoutMode timeoutMode, bool isThrow = true);
    int runUntilFunction(const std::string &functionName);
    int runUntilFunction(const std::string &functionName, ETimeoutMode timeoutMode, bool isThrow = true);
    // Also checks that the CPU stopped at the function's start.
    int runUntilFunction(const std::string &functionName, ETimeoutMode timeoutMode, bool isThrow,
                         bool isThrowIfNotReached);

    void gotoAddress(BYTE memArea, ADDRESS_64 address);
    void gotoFunction(const std::string &functionName);

    // The mode is not sent: a reset never waits.
    void reset(ETimeoutMode timeoutMode = TOUT_NONE);
    int resetAndRun();
    int resetAndRun(ETimeoutMode timeoutMode);
    void stop();

    int stepHigh(ETimeoutMode timeoutMode = TOUT_10s, bool isThrow = true);
    int stepInst(ETimeoutMode timeoutMode = TOUT_10s, bool isThrow = true);
    int stepOverHigh(ETimeoutMode timeoutMode = TOUT_10s, bool isThrow = true);
    int stepOverInst(ETimeoutMode timeoutMode = TOUT_10s, bool isThrow = true);

    int hotAttach();
    int hotDetach();
    // 0, or 1 when the library answers S_FALSE.
    int setSlowRun(bool isSlowRun);
    void setPollingEnabled(bool isEnabled);
    void setKestrinTargetConnection(bool isConnected);
    void setKestrinTristateStatus(bool isTristate);

    CPUStatus getCPUStatus(bool wantStopReason = true);

    // Poll the status; a timeoutMs of 0 or less waits without limit.
    bool waitUntilStopped(int timeoutMs = 0, DWORD pollingIntervalMs = 100, bool isThrow = false);
    bool waitWhileRunning(int timeoutMs, DWORD pollingIntervalMs = 100, bool isThrow = false);

    DuvalinkDebug2 *getDuvalinkDebug();

    // Runs a function of the target once through a temporary test case and
    // returns its return value as the IDE writes it; parameters are texts
    // that the IDE assigns. Waits until the function returns, or Ctrl-C.
    // Holds the connection's target guard as a test run does: while the
    // function runs, a run or a call from elsewhere on the connection (a
    // signal handler, another thread, another runner) is refused, as is
    // every change of the target from outside the call.
    std::string call(const std::string &functionName);
    std::string call(const std::string &functionName, const std::string &param1);
    std::string call(const std::string &functionName, const std::string &param1, const std::string &param2);
    std::string call(const std::string &functionName, const std::string &param1, const std::string &param2,
                     const std::string &param3);
    std::string call(const std::string &functionName, const StrVector &params);
    // The same, bounded: a function still running after timeoutMs (0 or
    // less: no limit) is stopped where it stands, its test case removed,
    // and the call fails with TimeoutException MSG_CALL_TIMED_OUT.
    std::string call(const std::string &functionName, const StrVector &params, int timeoutMs);

    // The wait flags that a mode adds to the run-control flag word.
    static DWORD timeoutFlags(int timeoutMode);

    // RunControl of debug. The IDE stops the CPU when the user interrupts
    // its wait for the stop (Ctrl-C); the call then fails with the
    // interruption rather than passing as an ordinary stop or time-out, also
    // when Ctrl-C came just before the wait began.
    static HRESULT runControl(DuvalinkDebug *debug, DWORD runCtrlFlags, BYTE memArea, ADDRESS_64 address);

private:
    int _run(const char *methodName, DWORD runCtrlFlags, BYTE memArea, DWORD address, bool isThrow,
             ETimeoutMode timeoutMode);
    int step(DWORD runCtrlFlags, ETimeoutMode timeoutMode, bool isThrow);
    bool waitFor(bool isUntilStopped, int timeoutMs, DWORD pollingIntervalMs, bool isThrow);
    // Where the CPU stands: its address, and the function and source line
    // there as far as the IDE knows them.
    std::string executionPointText();

    BYTE m_byFunctionMemArea;
    ADDRESS_64 m_functionAddress;
};

typedef std::shared_ptr<CExecutionController> CExecutionControllerSPtr;

}  // namespace velm
