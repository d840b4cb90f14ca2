// One object per connection for everyday debugging: it owns an address, a
// breakpoint, a data, an execution and a loader controller on the same
// connection and offers their most used operations under one name. The
// facade records nothing itself: each member records its own calls under
// its own name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controllers/caddresscontroller.h"
#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "core/connectionmgr.h"

namespace velm {

// The operations below forward their arguments unchanged to one controller, so checks and
// exceptions come from there. Only the execution part fixes values of its own: a run with a
// time-out mode passes isThrow as true, the two waits pass it as false, and reset passes
// TOUT_NONE. runUntilExpression is the one operation that joins two controllers: the data
// controller evaluates the expression and the execution controller runs to the result.
class CDebugFacade {
public:
    // Gives the mode type a name in this class. The enumerators stay in the scope of
    // CExecutionController, which is why the defaults below spell out
    // CExecutionController::TOUT_10s.
    typedef CExecutionController::ETimeoutMode ETimeoutMode;

    // Hands the same connection manager to all five controllers, so a breakpoint set through one
    // and a run started through another act on the same connection. It is explicit, so a
    // connection manager does not turn into a facade by an implicit conversion.
    explicit CDebugFacade(ConnectionMgrSPtr connectionMgr);
    // Virtual, so that a derived facade can be deleted through a pointer to this class.
    virtual ~CDebugFacade();
    // Copying is off, and with it the implicit move, so a reference from a getter keeps pointing
    // into the one object it came from. Share a facade through CDebugFacadeSPtr instead.
    CDebugFacade(const CDebugFacade &) = delete;
    CDebugFacade &operator=(const CDebugFacade &) = delete;

    // The members live as long as the facade.
    CAddressController &getAddressController() { return m_addressCtrl; }
    // A call through this reference and a call through the facade reach the same controller
    // object, so the two ways can be mixed freely.
    CBreakpointController &getBreakpointController() { return m_breakpointCtrl; }
    CDataController &getDataController() { return m_dataCtrl; }
    // Needed for what the facade leaves out: hotAttach, hotDetach, resetAndRun, function calls
    // with arguments, and runs that return a time-out as a result instead of throwing it.
    CExecutionController &getExecutionController() { return m_executionCtrl; }
    CLoaderController &getLoaderController() { return m_loaderCtrl; }

    // A plain symbol name (main, s.member, "mod.c"#func) with a leading '&';
    // any other expression (a number, *p, a + 1, an empty one gives "&")
    // comes back unchanged.
    static std::string adjustAddressExpression(const std::string &expression);

    // Addresses and symbols.
    AddressVector getAddressOfSourceLine(const std::string &fileName, int line, bool isReportSize = false)
    {
        return m_addressCtrl.getAddressOfSourceLine(fileName, line, isReportSize);
    }
    int getCodeArea(bool isPhysical) { return m_addressCtrl.getCodeArea(isPhysical); }
    // The expression goes on as written. adjustAddressExpression is applied by runUntilExpression,
    // not here, so a caller who wants the leading '&' adds it first.
    CMemAddress getExpressionAddress(const std::string &expression)
    {
        return m_addressCtrl.getExpressionAddress(expression);
    }
    CMemAddress getFunctionAddress(const std::string &functionName)
    {
        return m_addressCtrl.getFunctionAddress(functionName);
    }
    CMemAddress getLabelAddress(const std::string &labelName) { return m_addressCtrl.getLabelAddress(labelName); }
    CMemAddress getVariableAddress(const std::string &variableName)
    {
        return m_addressCtrl.getVariableAddress(variableName);
    }
    // Leaves the choice of isExact and isAbsolutePath to the address controller's own overload;
    // the next method lets the caller set both.
    CLineLocation getSourceLineAtAddress(ADDRESS_64 address) { return m_addressCtrl.getSourceLineAtAddress(address); }
    CLineLocation getSourceLineAtAddress(ADDRESS_64 address, bool isExact, bool isAbsolutePath)
    {
        return m_addressCtrl.getSourceLineAtAddress(address, isExact, isAbsolutePath);
    }
    // The scope travels as an argument of its own and is not merged into symbolType here; leaving
    // it out asks for sScopeExact.
    std::string getSymbolAtAddress(DuvalinkDebug::ESymbolFlags symbolType, BYTE memArea, ADDRESS_64 address,
                                   DuvalinkDebug::ESymbolFlags scope = DuvalinkDebug::sScopeExact)
    {
        return m_addressCtrl.getSymbolAtAddress(symbolType, memArea, address, scope);
    }
    CSymbolInfo getSymbolInfo(DWORD flags, const std::string &lValueExpression)
    {
        return m_addressCtrl.getSymbolInfo(flags, lValueExpression);
    }

    // Breakpoints.
    int deleteAll() { return m_breakpointCtrl.deleteAll(); }
    int deleteAllHWBP() { return m_breakpointCtrl.deleteAllHWBP(); }
    int reapplyAll() { return m_breakpointCtrl.reapplyAll(); }
    int setEnabledAll(bool isEnabled) { return m_breakpointCtrl.setEnabledAll(isEnabled); }
    int setHWEnabledAll(bool isEnabled) { return m_breakpointCtrl.setHWEnabledAll(isEnabled); }
    int deleteBP(const std::string &functionName) { return m_breakpointCtrl.deleteBP(functionName); }
    // File name first, then line, while setBP takes the line first. The order matters:
    // setBP("main.c", 12) compiles as well, but takes "main.c" as a function name and 12 as
    // conditionCount.
    int deleteBP(const std::string &fileName, int line) { return m_breakpointCtrl.deleteBP(fileName, line); }
    int deleteBP(int memArea, ADDRESS_64 address) { return m_breakpointCtrl.deleteBP(memArea, address); }
    int deleteHWBP(const std::string &symbol) { return m_breakpointCtrl.deleteHWBP(symbol); }
    int deleteHWBP(int memArea, ADDRESS_64 address) { return m_breakpointCtrl.deleteHWBP(memArea, address); }
    int setBP(const std::string &functionName, int conditionCount = 0, const std::string &conditionExpression = "")
    {
        return m_breakpointCtrl.setBP(functionName, conditionCount, conditionExpression);
    }
    int setBP(int line, const std::string &fileName, int conditionCount = 0,
              const std::string &conditionExpression = "")
    {
        return m_breakpointCtrl.setBP(line, fileName, conditionCount, conditionExpression);
    }
    int setBP(int memArea, ADDRESS_64 address, int conditionCount = 0, const std::string &conditionExpression = "")
    {
        return m_breakpointCtrl.setBP(memArea, address, conditionCount, conditionExpression);
    }
    // The new state comes first in all three forms, and the arguments after it choose the
    // breakpoint: a name alone is a function, a name with a number is a file and line, and two
    // numbers are a memory area and address.
    int setEnabled(bool isEnabled, const std::string &functionName)
    {
        return m_breakpointCtrl.setEnabled(isEnabled, functionName);
    }
    int setEnabled(bool isEnabled, const std::string &fileName, int line)
    {
        return m_breakpointCtrl.setEnabled(isEnabled, fileName, line);
    }
    int setEnabled(bool isEnabled, int memArea, ADDRESS_64 address)
    {
        return m_breakpointCtrl.setEnabled(isEnabled, memArea, address);
    }
    // Both forms take six arguments, and a bool and an int convert to each other, so the fifth
    // argument decides: text selects the symbol form, a number the address form.
    int setHWBP(DWORD flags1, DWORD flags2, DWORD flags3, bool isEntireObject, const std::string &symbol,
                DWORD value)
    {
        return m_breakpointCtrl.setHWBP(flags1, flags2, flags3, isEntireObject, symbol, value);
    }
    int setHWBP(DWORD flags1, DWORD flags2, DWORD flags3, int memArea, ADDRESS_64 address, DWORD value)
    {
        return m_breakpointCtrl.setHWBP(flags1, flags2, flags3, memArea, address, value);
    }
    int setHWEnabled(bool isEnabled, const std::string &symbol) { return m_breakpointCtrl.setHWEnabled(isEnabled, symbol); }
    int setHWEnabled(bool isEnabled, int memArea, ADDRESS_64 address)
    {
        return m_breakpointCtrl.setHWEnabled(isEnabled, memArea, address);
    }

    // Data: values, expressions, memory and registers.
    CValueType evaluate(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression)
    {
        return m_dataCtrl.evaluate(accessFlags, expression);
    }
    CValueType evaluate(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                        const std::string &expression)
    {
        return m_dataCtrl.evaluate(accessFlags, evaluateFlags, expression);
    }
    // The type of value picks the overload. Text is passed on as text and a CValueType as it is;
    // no conversion between the two happens here.
    std::string modify(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression,
                       const CValueType &value)
    {
        return m_dataCtrl.modify(accessFlags, expression, value);
    }
    std::string modify(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression,
                       const std::string &value)
    {
        return m_dataCtrl.modify(accessFlags, expression, value);
    }
    std::string modify(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                       const std::string &expression, const CValueType &value)
    {
        return m_dataCtrl.modify(accessFlags, evaluateFlags, expression, value);
    }
    std::string modify(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                       const std::string &expression, const std::string &value)
    {
        return m_dataCtrl.modify(accessFlags, evaluateFlags, expression, value);
    }
    // numMAUs counts MAUs and not bytes: 16 MAUs with a bytesPerMAU of 4 are 64 bytes.
    // getMemoryAreaBytesPerMAU supplies the factor for an area.
    std::vector<BYTE> readMemory(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 address,
                                 ADDRESS_64 numMAUs, BYTE bytesPerMAU)
    {
        return m_dataCtrl.readMemory(accessFlags, memArea, address, numMAUs, bytesPerMAU);
    }
    // The buffer is taken by non-const reference and passed on without a copy, so the caller needs
    // a named vector; a temporary does not bind to it.
    std::vector<BYTE> writeMemory(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 address,
                                  ADDRESS_64 numMAUs, BYTE bytesPerMAU, std::vector<BYTE> &buff)
    {
        return m_dataCtrl.writeMemory(accessFlags, memArea, address, numMAUs, bytesPerMAU, buff);
    }
    CValueType readRegister(DuvalinkDebug::EAccessFlags accessFlags, const std::string &registerName)
    {
        return m_dataCtrl.readRegister(accessFlags, registerName);
    }
    // There is no result to look at, so only an exception from the data controller can tell of a
    // failed write.
    void writeRegister(DuvalinkDebug::EAccessFlags accessFlags, const std::string &registerName,
                       const CValueType &value)
    {
        m_dataCtrl.writeRegister(accessFlags, registerName, value);
    }
    CValueType readValue(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 address, const SType &type)
    {
        return m_dataCtrl.readValue(accessFlags, memArea, address, type);
    }
    void writeValue(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 address,
                    const CValueType &value)
    {
        m_dataCtrl.writeValue(accessFlags, memArea, address, value);
    }
    // The number of arguments, five against four, selects this overload. isNoRefresh stands before
    // memArea, and since bool and BYTE convert to each other, swapping the two still compiles.
    void writeValue(DuvalinkDebug::EAccessFlags accessFlags, bool isNoRefresh, BYTE memArea, ADDRESS_64 address,
                    const CValueType &value)
    {
        m_dataCtrl.writeValue(accessFlags, isNoRefresh, memArea, address, value);
    }
    CCPUInfo getCPUInfo() { return m_dataCtrl.getCPUInfo(); }
    int getMemoryAreaBytesPerMAU(int memArea) { return m_dataCtrl.getMemoryAreaBytesPerMAU(memArea); }

    // Execution. The run requests with a time-out mode always throw on a
    // time-out; the waits never do.
    std::string call(const std::string &functionName) { return m_executionCtrl.call(functionName); }
    // Passing false leaves the stop reason out of the request, as the waits do on each poll.
    CPUStatus getCPUStatus(bool wantStopReason = true) { return m_executionCtrl.getCPUStatus(wantStopReason); }
    void gotoAddress(BYTE memArea, ADDRESS_64 address) { m_executionCtrl.gotoAddress(memArea, address); }
    void gotoFunction(const std::string &functionName) { m_executionCtrl.gotoFunction(functionName); }
    void reset() { m_executionCtrl.reset(CExecutionController::TOUT_NONE); }
    // Returns without waiting for a stop, because TOUT_NONE adds no wait flag to the request.
    // Follow it with waitUntilStopped when the next step needs a halted target.
    int run() { return m_executionCtrl.run(); }
    // With the time-out thrown, the result left to the caller is S_OK or DUVALINK_S_MSG_WARN;
    // other codes end in an exception too.
    int run(ETimeoutMode timeoutMode) { return m_executionCtrl.run(timeoutMode, true); }
    int runUntilAddress(BYTE memArea, ADDRESS_64 address) { return m_executionCtrl.runUntilAddress(memArea, address); }
    int runUntilAddress(BYTE memArea, ADDRESS_64 address, ETimeoutMode timeoutMode)
    {
        return m_executionCtrl.runUntilAddress(memArea, address, timeoutMode, true);
    }
    // The result does not tell whether the function was reached. The execution controller has an
    // overload with isThrowIfNotReached that compares the stop position with the function's
    // address.
    int runUntilFunction(const std::string &functionName) { return m_executionCtrl.runUntilFunction(functionName); }
    int runUntilFunction(const std::string &functionName, ETimeoutMode timeoutMode)
    {
        return m_executionCtrl.runUntilFunction(functionName, timeoutMode, true);
    }
    int runUntilReturn() { return m_executionCtrl.runUntilReturn(); }
    int runUntilReturn(ETimeoutMode timeoutMode) { return m_executionCtrl.runUntilReturn(timeoutMode, true); }
    // Runs until the address the expression evaluates to (after
    // adjustAddressExpression); an expression that is no address throws
    // before anything runs.
    int runUntilExpression(const std::string &expression, ETimeoutMode timeoutMode = CExecutionController::TOUT_NONE);
    // Unlike the runs, a step waits by default, with the 10 s limit. Pass isThrow as false to get
    // DUVALINK_E_TIMEOUT back as the result of a step that takes longer.
    int stepHigh(ETimeoutMode timeoutMode = CExecutionController::TOUT_10s, bool isThrow = true)
    {
        return m_executionCtrl.stepHigh(timeoutMode, isThrow);
    }
    int stepInst(ETimeoutMode timeoutMode = CExecutionController::TOUT_10s, bool isThrow = true)
    {
        return m_executionCtrl.stepInst(timeoutMode, isThrow);
    }
    int stepOverHigh(ETimeoutMode timeoutMode = CExecutionController::TOUT_10s, bool isThrow = true)
    {
        return m_executionCtrl.stepOverHigh(timeoutMode, isThrow);
    }
    int stepOverInst(ETimeoutMode timeoutMode = CExecutionController::TOUT_10s, bool isThrow = true)
    {
        return m_executionCtrl.stepOverInst(timeoutMode, isThrow);
    }
    void setPollingEnabled(bool isEnabled) { m_executionCtrl.setPollingEnabled(isEnabled); }
    // S_OK and S_FALSE both come back as results; other codes are thrown.
    int setSlowRun(bool isSlowRun) { return m_executionCtrl.setSlowRun(isSlowRun); }
    void stop() { m_executionCtrl.stop(); }
    // Returns false when the target has not stopped in time, so the result has to be checked. The
    // missing throw covers the time-out alone: getCPUStatus, which does the polling, still throws
    // when a status read fails.
    bool waitUntilStopped(int timeoutMs = 0, DWORD pollingIntervalMs = 100)
    {
        return m_executionCtrl.waitUntilStopped(timeoutMs, pollingIntervalMs, false);
    }
    // Ends as soon as the status is no longer running, which is a weaker condition than
    // waitUntilStopped's: a status that is neither running nor stopped ends this wait but not the
    // other. The time-out has no default here.
    bool waitWhileRunning(int timeoutMs, DWORD pollingIntervalMs = 100)
    {
        return m_executionCtrl.waitWhileRunning(timeoutMs, pollingIntervalMs, false);
    }

    // Loading.
    int download() { return m_loaderCtrl.download(); }

private:
    // Built in this order and destroyed in the reverse one.
    CAddressController m_addressCtrl;
    // Held by value, so the getters can return references that need no null check.
    CBreakpointController m_breakpointCtrl;
    CDataController m_dataCtrl;
    CExecutionController m_executionCtrl;
    CLoaderController m_loaderCtrl;
};

typedef std::shared_ptr<CDebugFacade> CDebugFacadeSPtr;

}  // namespace velm
