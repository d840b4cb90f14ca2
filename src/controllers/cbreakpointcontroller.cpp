/*
 * Sets, deletes, enables and reapplies breakpoints by sending requests to the IDE's debugger. The
 * public methods share one path: record and log the call, combine flag bits that name the action
 * and the kind of target, and hand them to send or, for breakpoints with a condition, to sendCond.
 * Both pass the result to verifyRetVal, which turns it into 0, 1 or an exception. The class keeps
 * no list of breakpoints here, so a breakpoint is addressed again by the same symbol, file and
 * line, or address.
 */
#include "controllers/cbreakpointcontroller.h"

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/cutil.h"
#include "duvalink.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "breakpointCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CBreakpointController";
const char METHOD_SET_BP[] = "velm::CBreakpointController::setBP";
const char METHOD_DELETE_BP[] = "velm::CBreakpointController::deleteBP";
const char METHOD_SET_ENABLED[] = "velm::CBreakpointController::setEnabled";
const char METHOD_SET_HW_BP[] = "velm::CBreakpointController::setHWBP";
const char METHOD_DELETE_HW_BP[] = "velm::CBreakpointController::deleteHWBP";
const char METHOD_SET_HW_ENABLED[] = "velm::CBreakpointController::setHWEnabled";
const char METHOD_DELETE_ALL[] = "velm::CBreakpointController::deleteAll";
const char METHOD_DELETE_ALL_HW[] = "velm::CBreakpointController::deleteAllHWBP";
const char METHOD_REAPPLY_ALL[] = "velm::CBreakpointController::reapplyAll";
const char METHOD_SET_ENABLED_ALL[] = "velm::CBreakpointController::setEnabledAll";
const char METHOD_SET_HW_ENABLED_ALL[] = "velm::CBreakpointController::setHWEnabledAll";
const char METHOD_VERIFY[] = "velm::CBreakpointController::verifyRetVal";

// The action field of an enabling request.
DWORD enableAction(bool isEnabled)
{
    // True gives 0 + 2 = 2, shifted to 0x20; false gives 1 + 2 = 3, shifted to 0x30. The result is
    // meant to be combined with the bits for the kind of target.
    return static_cast<DWORD>((!isEnabled) + 2) << 4;
}

}  // namespace

CBreakpointController::CBreakpointController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    // Passed to the logger as the object on which each call is made.
    m_strObjectName = OBJECT_NAME;
}

CBreakpointController::~CBreakpointController()
{
    // There may be no logger, so each use in this class tests the pointer first.
    if (CLogger *logger = getLogger()) {
        logger->logc(DTOR_COMMENT);
    }
}

// Common way out for the requests without a condition. lineOrValue carries the line of a source
// breakpoint or the value of a hardware one, and fields that a kind does not use are passed as 0
// or null. The description only serves error reports.
int CBreakpointController::send(DWORD flags, int memArea, ADDRESS_64 address, const char *name, DWORD lineOrValue,
                                const std::string &description, bool isDebug2)
{
    // Only the two setHWBP methods ask for the second interface; the call made on it is the same
    // SetBreakpoint.
    DuvalinkDebug *debug = isDebug2 ? static_cast<DuvalinkDebug *>(_getDuvalinkDebug2()) : _getDuvalinkDebug();
    // The memory area is cut to one byte, so 0x101 would arrive as 1.
    const HRESULT result = debug->SetBreakpoint(flags, static_cast<BYTE>(memArea), address, name, lineOrValue);
    return verifyRetVal(result, description);
}

// Used by the three setBP overloads. It goes through the second interface, on which
// SetBreakpointCond is called.
int CBreakpointController::sendCond(DWORD flags, int memArea, ADDRESS_64 address, const char *name, DWORD line,
                                    int conditionCount, const std::string &conditionExpression,
                                    const std::string &description)
{
    // The count becomes unsigned here, so a negative one would arrive as a very large number: -1
    // turns into 4294967295.
    const HRESULT result = _getDuvalinkDebug2()->SetBreakpointCond(
        flags, static_cast<BYTE>(memArea), address, name, line, static_cast<DWORD>(conditionCount),
        VELM_C_STRING(conditionExpression, "conditionExpression"));
    return verifyRetVal(result, description);
}

int CBreakpointController::setBP(const std::string &functionName, int conditionCount,
                                 const std::string &conditionExpression)
{
    // Kept as a named object so that it lives until the method returns and spans both the logging
    // and the request. An unnamed temporary would be gone at the end of this line.
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        // The format has one letter for each argument, in order: here s for the name, i for the
        // count, s for the condition. Letters and arguments must be changed together.
        logger->logf(m_strObjectName, METHOD_SET_BP, "sis", functionName, conditionCount, conditionExpression);
    }
    // A symbol is found by its name alone, so area, address and line are 0.
    return sendCond(DuvalinkDebug::bSymbol, 0, 0, VELM_C_STRING(functionName, "functionName"), 0, conditionCount,
                    conditionExpression, "Function: " + functionName);
}

// The line comes before the file name here, while deleteBP and setEnabled take the file name
// first.
int CBreakpointController::setBP(int line, const std::string &fileName, int conditionCount,
                                 const std::string &conditionExpression)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_BP, "isis", line, fileName, conditionCount, conditionExpression);
    }
    return sendCond(DuvalinkDebug::bSource, 0, 0, VELM_C_STRING(fileName, "fileName"), static_cast<DWORD>(line),
                    conditionCount, conditionExpression,
                    "Line breakpoint: " + fileName + ", line = " + std::to_string(line));
}

int CBreakpointController::setBP(int memArea, ADDRESS_64 address, int conditionCount,
                                 const std::string &conditionExpression)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_BP, "iuis", memArea, address, conditionCount, conditionExpression);
    }
    // The address identifies the target, so no name is passed and the line is 0.
    return sendCond(DuvalinkDebug::bAddress, memArea, address, nullptr, 0, conditionCount, conditionExpression,
                    "Mem area: " + CUtil::i2hex(memArea) + ",  address: " + CUtil::ul2hex(address));
}

// Uses the same symbol bit as setBP, plus the clear bit. If there is no such breakpoint, the
// method returns 1 and does not throw.
int CBreakpointController::deleteBP(const std::string &functionName)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_DELETE_BP, "s", functionName);
    }
    return send(DuvalinkDebug::bClear | DuvalinkDebug::bSymbol, 0, 0, VELM_C_STRING(functionName, "functionName"), 0,
                "delete function breakpoint: " + functionName);
}

int CBreakpointController::deleteBP(const std::string &fileName, int line)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_DELETE_BP, "si", fileName, line);
    }
    // File name and line are sent as setBP sends them, since together they are what identifies the
    // breakpoint.
    return send(DuvalinkDebug::bClear | DuvalinkDebug::bSource, 0, 0, VELM_C_STRING(fileName, "fileName"),
                static_cast<DWORD>(line), "delete line breakpoint: " + fileName + ", line = " + std::to_string(line));
}

int CBreakpointController::deleteBP(int memArea, ADDRESS_64 address)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_DELETE_BP, "iu", memArea, address);
    }
    // Area and address together name the target, so both must be the ones given to setBP.
    return send(DuvalinkDebug::bClear | DuvalinkDebug::bAddress, memArea, address, nullptr, 0,
                "delete address BP: memArea = " + std::to_string(memArea) + ",  address = " + CUtil::u2hex(address));
}

// Switches an existing breakpoint on or off without touching its condition, as the request carries
// none. The return value is 1 if the debugger knows no such breakpoint.
int CBreakpointController::setEnabled(bool isEnabled, const std::string &functionName)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_ENABLED, "bs", isEnabled, functionName);
    }
    return send(enableAction(isEnabled) | DuvalinkDebug::bSymbol, 0, 0, VELM_C_STRING(functionName, "functionName"), 0,
                "setEnabled(), symbol breakpoint: " + functionName);
}

int CBreakpointController::setEnabled(bool isEnabled, const std::string &fileName, int line)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_ENABLED, "bsi", isEnabled, fileName, line);
    }
    // The action bits and the source bit share one flag word, and the line travels in the field
    // that hardware breakpoints use for their value.
    return send(enableAction(isEnabled) | DuvalinkDebug::bSource, 0, 0, VELM_C_STRING(fileName, "fileName"),
                static_cast<DWORD>(line), "Line breakpoint: " + fileName + ", line = " + std::to_string(line));
}

int CBreakpointController::setEnabled(bool isEnabled, int memArea, ADDRESS_64 address)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_ENABLED, "biu", isEnabled, memArea, address);
    }
    return send(enableAction(isEnabled) | DuvalinkDebug::bAddress, memArea, address, nullptr, 0,
                "setEnabled(), address: " + std::to_string(address));
}

// The three flag words are logged one by one but merged into a single word for the request, so it
// does not matter which of them carries a given bit.
int CBreakpointController::setHWBP(DWORD flags1, DWORD flags2, DWORD flags3, int memArea, ADDRESS_64 address,
                                   DWORD value)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_HW_BP, "DDDiuD", flags1, flags2, flags3, memArea, address, value);
    }
    // The value takes the place of the line number, and the last argument selects the second
    // interface.
    return send(flags1 | flags2 | flags3 | DuvalinkDebug::bHW, memArea, address, nullptr, value,
                "Error in 'setHWBP', address: " + std::to_string(address), true);
}

int CBreakpointController::setHWBP(DWORD flags1, DWORD flags2, DWORD flags3, bool isEntireObject,
                                   const std::string &symbol, DWORD value)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_HW_BP, "DDDbsD", flags1, flags2, flags3, isEntireObject, symbol,
                     value);
    }
    // The symbol bit tells the debugger to go by name, and the entire-object bit is added only on
    // request; the address overload has no such choice.
    const DWORD flags = flags1 | flags2 | flags3 | DuvalinkDebug::bHW | DuvalinkDebug::bSymbol |
                        (isEntireObject ? static_cast<DWORD>(DuvalinkDebug::bHW_EntireObject) : 0);
    return send(flags, 0, 0, VELM_C_STRING(symbol, "symbol"), value, "Error in 'setHWBP', symbol: " + symbol, true);
}

int CBreakpointController::deleteHWBP(const std::string &symbol)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_DELETE_HW_BP, "s", symbol);
    }
    // The hardware bit is all that sets this request's flags apart from those of deleteBP for a
    // function. Without it, the call would ask for the other kind of breakpoint to be deleted.
    return send(DuvalinkDebug::bClear | DuvalinkDebug::bHW | DuvalinkDebug::bSymbol, 0, 0,
                VELM_C_STRING(symbol, "symbol"), 0, "Delete HW symbol breakpoint: " + symbol);
}

int CBreakpointController::deleteHWBP(int memArea, ADDRESS_64 address)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_DELETE_HW_BP, "iu", memArea, address);
    }
    return send(DuvalinkDebug::bClear | DuvalinkDebug::bHW | DuvalinkDebug::bAddress, memArea, address, nullptr, 0,
                "Delete address HW BP: memArea = " + std::to_string(memArea) + ",  address = " +
                    std::to_string(address));
}

int CBreakpointController::setHWEnabled(bool isEnabled, const std::string &symbol)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_HW_ENABLED, "bs", isEnabled, symbol);
    }
    // Has the same form as setEnabled for a symbol, with the hardware bit added.
    return send(enableAction(isEnabled) | DuvalinkDebug::bHW | DuvalinkDebug::bSymbol, 0, 0,
                VELM_C_STRING(symbol, "symbol"), 0, "setHWEnabled(), symbol breakpoint: " + symbol);
}

int CBreakpointController::setHWEnabled(bool isEnabled, int memArea, ADDRESS_64 address)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_HW_ENABLED, "biu", isEnabled, memArea, address);
    }
    return send(enableAction(isEnabled) | DuvalinkDebug::bHW | DuvalinkDebug::bAddress, memArea, address, nullptr,
                0, "setHWEnabled(), address: " + std::to_string(address));
}

int CBreakpointController::deleteAll()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_DELETE_ALL);
    }
    // The all bit replaces the kind of target, so there is no name or address to send. Hardware
    // breakpoints have their own request in deleteAllHWBP.
    return send(DuvalinkDebug::bClear | DuvalinkDebug::bAll, 0, 0, nullptr, 0, "");
}

int CBreakpointController::deleteAllHWBP()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_DELETE_ALL_HW);
    }
    return send(DuvalinkDebug::bClear | DuvalinkDebug::bHW | DuvalinkDebug::bAll, 0, 0, nullptr, 0, "");
}

int CBreakpointController::reapplyAll()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_REAPPLY_ALL);
    }
    // Carries the reapply bit in place of the clear bit; otherwise it is the request of deleteAll.
    return send(DuvalinkDebug::bReapply | DuvalinkDebug::bAll, 0, 0, nullptr, 0, "");
}

int CBreakpointController::setEnabledAll(bool isEnabled)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_ENABLED_ALL, "b", isEnabled);
    }
    // Example: true sends 0x20 together with the all bit, false sends 0x30 with it.
    return send(enableAction(isEnabled) | DuvalinkDebug::bAll, 0, 0, nullptr, 0, "");
}

int CBreakpointController::setHWEnabledAll(bool isEnabled)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_SET_HW_ENABLED_ALL, "b", isEnabled);
    }
    return send(enableAction(isEnabled) | DuvalinkDebug::bHW | DuvalinkDebug::bAll, 0, 0, nullptr, 0, "");
}

// Gives 0 for success and 1 when there was no breakpoint to act on; other results end in an
// exception. Callers that need the breakpoint to exist must therefore check for 1.
int CBreakpointController::verifyRetVal(HRESULT result, const std::string &description)
{
    switch (result) {
    case S_OK:
        return 0;
    case S_FALSE:
    case DUVALINK_E_NO_BREAKPOINT:
        return 1;
    case DUVALINK_E_BAD_ID:
        VELM_THROW(IOException, "The address does not evaluate to a location (DUVALINK_E_BAD_ID)." + getLastServerMsg());
    case DUVALINK_E_ERROR:
        // The description names the target for the reader; the requests for all breakpoints pass
        // an empty one, which leaves a blank line in the message.
        VELM_THROW(IOException, "Breakpoint could not be set (DUVALINK_E_ERROR).\n" + description + "\n" +
                                    getLastServerMsg());
    default: {
        StrStrMap params;
        params["description"] = description;
        // Has to throw: no return follows the switch, and running off the end of a method that
        // returns an int is undefined.
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_VERIFY);
    }
    }
}

}  // namespace velm
