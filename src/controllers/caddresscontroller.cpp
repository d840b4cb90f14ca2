/*
 * Asks the IDE's debug interface for addresses, symbols and source lines, and records the calls in
 * the logger. The lookups share one pattern: write the log line, call the interface, treat S_FALSE
 * as "nothing found", and pass any other result but S_OK to throwException with the arguments. The
 * function, variable, label and expression getters all go through getSymbolInfo with logging
 * paused, so its own line does not appear beside theirs. Not finding a name raises an exception
 * there, while the lookups by address or source line return an empty result.
 */
#include "controllers/caddresscontroller.h"

#include <cstring>
#include <vector>

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/memareas.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "addrCtrl";
// The recorded line that makes the object is that of a debug facade,
// whose address controller it is.
const char FACADE_CLASS[] = "CDebugFacade";
const char FACTORY_NAME[] = "vcFactory";
const char FACTORY_METHOD[] = "getDebugFacade";
const char DTOR_COMMENT[] = "Dtor: ~CAddressController";
// These names serve twice: as the method in the recorded line and as the place given with an
// exception.
const char METHOD_GET_SYMBOL_INFO[] = "velm::CAddressController::getSymbolInfo";
const char METHOD_GET_FUNCTION_ADDRESS[] = "velm::CAddressController::getFunctionAddress";
const char METHOD_GET_VARIABLE_ADDRESS[] = "velm::CAddressController::getVariableAddress";
const char METHOD_GET_LABEL_ADDRESS[] = "velm::CAddressController::getLabelAddress";
const char METHOD_GET_EXPRESSION_ADDRESS[] = "velm::CAddressController::getExpressionAddress";
const char METHOD_GET_ANY_SYMBOL[] = "velm::CAddressController::getAnySymbolAtAddress";
const char METHOD_GET_ADDRESS_OF_SOURCE_LINE[] = "velm::CAddressController::getAddressOfSourceLine";
const char METHOD_GET_SOURCE_LINE_AT_ADDRESS[] = "velm::CAddressController::getSourceLineAtAddress";
const char METHOD_GET_CODE_AREA[] = "velm::CAddressController::getCodeArea";

std::string boolText(bool value)
{
    return value ? "1" : "0";
}

// The text the IDE wrote into a buffer: up to its terminator, or the whole
// buffer when the text filled it.
std::string bufferText(const std::vector<char> &buffer)
{
    // strnlen stops at the buffer's size; building the string from the pointer alone would read
    // past a buffer that has no terminator.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace

const char *const CAddressController::TEST_POINT_ID_PREFIX = "TID: ";
// Prefix and suffix enclose the name asked for, as in "Symbol 'main' not found!".
const char *const CAddressController::MSG_SYMBOL_NOT_FOUND_PREFIX = "Symbol '";
const char *const CAddressController::MSG_SYMBOL_NOT_FOUND_SUFFIX = "' not found!";
const char *const CAddressController::MSG_GET_SYMBOL_INFO_FAILED = "Command getSymbolInfo() failed!";

// The reading state starts with null pointers and zero counts, meaning that no source is open. The
// object name is set before logAssign, which records it as the variable being assigned.
CAddressController::CAddressController(ConnectionMgrSPtr connectionMgr)
    : WrapperBase(std::move(connectionMgr)), m_srcPendingStart(0), m_srcBuffer(nullptr), m_srcReadPos(nullptr),
      m_srcBytesLeft(0), m_srcLinesRead(0)
{
    const CLogger::Call recorded(sharedLogger());
    m_strObjectName = OBJECT_NAME;
    if (CLogger *logger = getLogger()) {
        logger->logAssign(m_strObjectName, FACADE_CLASS, FACTORY_NAME, FACTORY_METHOD, "");
    }
}

CAddressController::~CAddressController()
{
    if (CLogger *logger = getLogger()) {
        logger->logc(DTOR_COMMENT);
    }
}

// Every name lookup of this class ends here. The address getters rely on the exception for an
// unknown name and do not check the result themselves.
CSymbolInfo CAddressController::getSymbolInfo(DWORD flags, const std::string &lValueExpression)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GET_SYMBOL_INFO, "Ds", flags, lValueExpression);
        // The flag texts are put together only while logging is on, which spares the string
        // building otherwise.
        if (logger->isLoggingOn()) {
            logger->logc(CUtil::u2hex(flags) + " = " + CLogger::vcDebugAccessFlags2str(static_cast<int>(flags)) +
                         " | " + CLogger::vcDebugAddressFlags2str(static_cast<int>(flags)) + " | ...");
        }
    }
    BYTE memArea = 0;
    ADDRESS_64 address = 0;
    DWORD size = 0;
    SType type = {0, 0};
    const HRESULT result = _getDuvalinkDebug()->GetAddress(flags, VELM_C_STRING(lValueExpression, "lValueExpression"),
                                                           &memArea, &address, &size, &type);
    // S_FALSE is a success code of COM, so a test with SUCCEEDED would take it for a hit. It is
    // handled before the general check because an unknown name is the caller's error and gets its
    // own exception type.
    if (result == S_FALSE) {
        throw IllegalArgumentException(MSG_SYMBOL_NOT_FOUND_PREFIX + lValueExpression + MSG_SYMBOL_NOT_FOUND_SUFFIX,
                                       __FILE__, __LINE__, METHOD_GET_SYMBOL_INFO)
            .addData("error", MSG_GET_SYMBOL_INFO_FAILED)
            .addData("stdErr", resultCode2str(S_FALSE));
    }
    if (result != S_OK) {
        // The inputs travel with the exception under their parameter names, so that the failing
        // call can be told from the error alone.
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        params["lValueExpression"] = lValueExpression;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_SYMBOL_INFO);
    }
    return CSymbolInfo(memArea, address, size, type);
}

// Unlike the other address getters, this one also records what was found, so it does not use
// addressOf.
CMemAddress CAddressController::getFunctionAddress(const std::string &functionName)
{
    const CLogger::Call recorded(sharedLogger());
    CLogger *logger = getLogger();
    if (logger != nullptr && logger->isLoggingOn()) {
        logger->log(m_strObjectName, METHOD_GET_FUNCTION_ADDRESS, functionName);
    }
    // The lambda limits the pause to the lookup: it ends when the lambda returns, or when
    // getSymbolInfo throws. With the pause in the method's own scope, the symInfo lines below
    // would fall within it.
    const CSymbolInfo info = [&] {
        CLogger::Pause pause(logger);
        return getSymbolInfo(DuvalinkDebug::gafFunctions, functionName);
    }();
    if (logger != nullptr && logger->isLoggingOn()) {
        const SType type = info.getMType();
        logger->logc("symInfo.memArea = " + std::to_string(info.getMemArea()));
        logger->logc("symInfo.address = " + std::to_string(info.getAddress()));
        logger->logc("symInfo.sizeMAUs = " + std::to_string(info.getSizeMAUs()));
        logger->logc("symInfo.type.bitSize = " + std::to_string(type.m_byBitSize));
        logger->logc("symInfo.type.type = " + CLogger::vcSTypeType2str(type.m_byType));
    }
    return CMemAddress(info.getMemArea(), info.getAddress());
}

namespace {

// The address getters other than getFunctionAddress: one recorded line,
// the inner lookup unrecorded.
CMemAddress addressOf(CAddressController &controller, const CLogger::Call &call, const std::string &objectName,
                      const char *method, DWORD flags, const std::string &name)
{
    // The logger is taken from the Call that the getter holds, which outlives this function
    // because the getter waits for its return.
    CLogger *logger = call.logger();
    if (logger != nullptr && logger->isLoggingOn()) {
        logger->log(objectName, method, name);
    }
    // Starts after the getter's own line has been written, since that line must be recorded. It
    // may last until the return, as nothing more is logged here.
    CLogger::Pause pause(logger);
    const CSymbolInfo info = controller.getSymbolInfo(flags, name);
    return CMemAddress(info.getMemArea(), info.getAddress());
}

}  // namespace

// The name is looked up with gafVariables alone, so this getter differs from the label and
// expression getters only in the flag and the recorded method name.
CMemAddress CAddressController::getVariableAddress(const std::string &variableName)
{
    const CLogger::Call recorded(sharedLogger());
    return addressOf(*this, recorded, m_strObjectName, METHOD_GET_VARIABLE_ADDRESS, DuvalinkDebug::gafVariables,
                     variableName);
}

CMemAddress CAddressController::getLabelAddress(const std::string &labelName)
{
    const CLogger::Call recorded(sharedLogger());
    return addressOf(*this, recorded, m_strObjectName, METHOD_GET_LABEL_ADDRESS, DuvalinkDebug::gafLabels,
                     labelName);
}

// An expression that the IDE cannot resolve raises the same message as a missing name, with the
// whole expression between the quotes.
CMemAddress CAddressController::getExpressionAddress(const std::string &expression)
{
    const CLogger::Call recorded(sharedLogger());
    return addressOf(*this, recorded, m_strObjectName, METHOD_GET_EXPRESSION_ADDRESS,
                     DuvalinkDebug::gafExpression, expression);
}

// An address without a matching symbol is an ordinary answer here, so S_FALSE gives an empty
// string and no exception. getFunctionNames depends on that for its fallbacks.
std::string CAddressController::getAnySymbolAtAddress(DWORD symbolTypes, BYTE memArea, ADDRESS_64 address,
                                                      DuvalinkDebug::ESymbolFlags scope)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GET_ANY_SYMBOL, "EiD", symbolTypes, &CLogger::vcDebugSymbolFlags2str,
                     static_cast<int>(memArea), address);
    }
    // Filled with zeros, so the text reads as empty if nothing is written to it. The size given to
    // GetSymbol must stay the size allocated here.
    std::vector<char> buffer(SYMBOL_BUFFER_SIZE, '\0');
    // The kinds and the scope share one flag word, hence the bitwise or.
    const HRESULT result =
        _getDuvalinkDebug()->GetSymbol(symbolTypes | scope, memArea, address, buffer.data(), SYMBOL_BUFFER_SIZE);
    if (result == S_FALSE) {
        return std::string();
    }
    if (result != S_OK) {
        StrStrMap params;
        params["symbolTypes"] = std::to_string(symbolTypes);
        params["memArea"] = std::to_string(memArea);
        params["address"] = std::to_string(address);
        params["scope"] = std::to_string(static_cast<DWORD>(scope));
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_ANY_SYMBOL);
    }
    return bufferText(buffer);
}

// Adds no log line of its own; the call is recorded under the name of getAnySymbolAtAddress.
std::string CAddressController::getSymbolAtAddress(DuvalinkDebug::ESymbolFlags symbolType, BYTE memArea,
                                                   ADDRESS_64 address, DuvalinkDebug::ESymbolFlags scope)
{
    return getAnySymbolAtAddress(symbolType, memArea, address, scope);
}

// Both vectors are emptied first and then grow together, so names[i] and types[i] belong to
// addresses[i], repeated addresses included. Each address costs one or two lookups, each with its
// own log line. If one throws, the entries made so far remain.
void CAddressController::getFunctionNames(const AddressVector &addresses, StrVector &names, IntVector &types)
{
    names.clear();
    types.clear();
    names.reserve(addresses.size());
    types.reserve(addresses.size());
    for (ADDRESS_64 address : addresses) {
        std::string name = getAnySymbolAtAddress(DuvalinkDebug::sFunctions, 0, address, DuvalinkDebug::sScopeNarrow);
        int kind = DuvalinkDebug::sFunctions;
        // The label is asked for only when no function was found, so a function wins where both
        // exist.
        if (name.empty()) {
            name = getAnySymbolAtAddress(DuvalinkDebug::sLabels, 0, address, DuvalinkDebug::sScopeNarrow);
            kind = DuvalinkDebug::sLabels;
        }
        // Neither lookup gave a name, so the address itself stands in and every entry has some
        // text. sConstants marks it as a number rather than a symbol.
        if (name.empty()) {
            name = "0x" + CUtil::ul2hex(address);
            kind = DuvalinkDebug::sConstants;
        }
        names.push_back(name);
        types.push_back(kind);
    }
}

AddressVector CAddressController::getAddressOfSourceLine(const std::string &fileName, int line, bool isReportSize)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GET_ADDRESS_OF_SOURCE_LINE, "si", fileName, line);
    }
    const DWORD flags = isReportSize ? static_cast<DWORD>(DuvalinkDebug::sReportSize) : 0;
    ADDRESS_64 addresses[MAX_LINE_ADDRESSES] = {};
    // Goes in as the room in the array and is read afterwards as the number of addresses.
    DWORD count = MAX_LINE_ADDRESSES;
    const HRESULT result = _getDuvalinkDebug()->GetSourceAddress(flags, VELM_C_STRING(fileName, "fileName"),
                                                                 static_cast<DWORD>(line), addresses, &count);
    if (result == S_FALSE) {
        return AddressVector();
    }
    if (result != S_OK) {
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        params["line"] = std::to_string(line);
        params["fileName"] = fileName;
        // The first address is reported only if the count says there is one, otherwise 0.
        params["address[0]"] = std::to_string(count > 0 ? addresses[0] : 0);
        params["count"] = std::to_string(count);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_ADDRESS_OF_SOURCE_LINE);
    }
    // With sReportSize the count may exceed the array: read only what it holds.
    const DWORD found = count < MAX_LINE_ADDRESSES ? count : MAX_LINE_ADDRESSES;
    // A count of 3 gives three addresses; a count of 130 gives the 100 that the array holds.
    return AddressVector(addresses, addresses + found);
}

CLineLocation CAddressController::getSourceLineAtAddress(ADDRESS_64 address, bool isExact, bool isAbsolutePath)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        if (logger->isLoggingOn()) {
            logger->log(m_strObjectName, METHOD_GET_SOURCE_LINE_AT_ADDRESS, address);
        }
    }
    // The two options are independent bits; with neither set the flags are 0.
    DWORD flags = isExact ? static_cast<DWORD>(DuvalinkDebug::sExact) : 0;
    if (isAbsolutePath) {
        flags |= DuvalinkDebug::sAbsolutePath;
    }
    std::vector<char> fileName(FILE_NAME_BUFFER_SIZE, '\0');
    DWORD line = 0;
    const HRESULT result =
        _getDuvalinkDebug()->GetAddressSource(flags, address, fileName.data(), FILE_NAME_BUFFER_SIZE, &line);
    if (result == S_FALSE) {
        return CLineLocation(std::string(), 0);
    }
    if (result != S_OK) {
        StrStrMap params;
        params["isAbsolutePath"] = boolText(isAbsolutePath);
        params["isExact"] = boolText(isExact);
        params["address"] = std::to_string(address);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_SOURCE_LINE_AT_ADDRESS);
    }
    return CLineLocation(bufferText(fileName), line);
}

// Asks with both options off, so neither an exact match nor an absolute path is requested.
CLineLocation CAddressController::getSourceLineAtAddress(ADDRESS_64 address)
{
    return getSourceLineAtAddress(address, false, false);
}

int CAddressController::getCodeArea(bool isPhysical)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GET_CODE_AREA, "i", isPhysical ? 1 : 0);
    }
    CCPUInfo info;
    // Cleared before the call, so that a field GetInfo leaves alone reads as 0 and not as whatever
    // was on the stack.
    std::memset(&info, 0, sizeof(info));
    _getDuvalinkDebug()->GetInfo(&info);
    // The choice of area is left to getCodeAreaIndex, which gets the whole CPU record and the
    // physical flag.
    return getCodeAreaIndex(info, isPhysical);
}

std::string CAddressController::getTestPointIdPrefix()
{
    return TEST_POINT_ID_PREFIX;
}

}  // namespace velm
