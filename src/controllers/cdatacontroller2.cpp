/*
 * Forwards each query to the IDE's plug-in interface, fetched anew through _getDuvalinkEclipse,
 * and turns the HRESULT into a result or an exception. The getters that return an interface
 * pointer pass the address of a local pointer, check the result and hand the raw pointer to the
 * caller, who must end its use with the matching release overload. On failure the arguments are
 * collected as text and go to throwException with the result and the method's name. Nothing is
 * cached between calls.
 */
#include "controllers/cdatacontroller2.h"

#include "core/clogger.h"
#include "core/ctextcrossing.h"

namespace velm {

namespace {

const char DTOR_COMMENT[] = "Dtor: ~CDataController2";
const char METHOD_GET_EXPRESSION_TYPE[] = "velm::CDataController2::getExpressionType";
const char METHOD_GET_CPU_SFRS[] = "velm::CDataController2::getCPUSFRs";
const char METHOD_GET_CONFIGURATION[] = "velm::CDataController2::getConfiguration";
const char METHOD_GET_DISASSEMBLY[] = "velm::CDataController2::getDisassembly";
const char METHOD_GET_GLOBALS[] = "velm::CDataController2::getGlobals";
const char METHOD_GET_STACK_FRAME_INFO[] = "velm::CDataController2::getStackFrameInfo";
const char METHOD_SET_STACK_FRAME_CONTEXT[] = "velm::CDataController2::setStackFrameContext";
const char METHOD_GET_TARGET_INFO[] = "velm::CDataController2::getTargetInfo";
// Sent with any failing result of either getDisassembly overload, so it is a hint to the user and
// not a diagnosis; the HRESULT passed beside it tells the actual failure.
const char MSG_CODE_NOT_LOADED[] = "Please make sure that Corvane has the code loaded.";

// Accepts null, so error paths can call it whether or not the plug-in filled in the pointer. The
// pointer comes by value and the caller's copy is not cleared: a second call with it would drop a
// second reference.
template <class T>
void releaseObject(T *object)
{
    if (object != nullptr) {
        object->Release();
    }
}

}  // namespace

CDataController2::CDataController2(ConnectionMgrSPtr connectionMgr) : CDataController(std::move(connectionMgr)) {}

CDataController2::~CDataController2()
{
    // The logger can be null, in which case destruction goes unlogged.
    if (CLogger *logger = getLogger()) {
        logger->logc(DTOR_COMMENT);
    }
}

// The caller must test for null before use: an expression without a type is a normal outcome here,
// not an exception.
solvane::IExpressionType *CDataController2::getExpressionType(DWORD flags, const std::string &expression)
{
    solvane::IExpressionType *type = nullptr;
    const HRESULT result =
        _getDuvalinkEclipse()->GetExpressionType(flags, VELM_C_STRING(expression, "expression"), &type);
    // Has to come before the S_OK test: S_FALSE is 1, a COM success code that still differs from
    // S_OK, so the next check would throw for it.
    if (result == S_FALSE) {
        return nullptr;
    }
    if (result != S_OK) {
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        params["expression"] = expression;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_EXPRESSION_TYPE);
    }
    return type;
}

solvane::ICPUSFR *CDataController2::getCPUSFRs(DWORD flags)
{
    solvane::ICPUSFR *sfrs = nullptr;
    const HRESULT result = _getDuvalinkEclipse()->GetCPUSFR(flags, &sfrs);
    if (result == S_FALSE) {
        return nullptr;
    }
    if (result != S_OK) {
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_CPU_SFRS);
    }
    return sfrs;
}

// Unlike getExpressionType and getCPUSFRs, S_FALSE has no special meaning here and ends in the
// exception like any other result but S_OK.
solvane::IConfiguration *CDataController2::getConfiguration(DWORD flags)
{
    solvane::IConfiguration *configuration = nullptr;
    const HRESULT result = _getDuvalinkEclipse()->GetConfiguration(flags, &configuration);
    if (result != S_OK) {
        // The caller never receives the pointer on this path, so a reference handed out despite
        // the failure has to be dropped here, before throwException leaves the method.
        releaseObject(configuration);
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_CONFIGURATION);
    }
    return configuration;
}

solvane::IDisassemblyBlock *CDataController2::getDisassembly(DWORD flags, const std::string &fileName,
                                                             int lineNumber, int numLines)
{
    solvane::IDisassemblyBlock *block = nullptr;
    const HRESULT result = _getDuvalinkEclipse()->GetDisassemblySrc(flags, VELM_C_STRING(fileName, "fileName"),
                                                                    lineNumber, numLines, &block);
    if (result != S_OK) {
        releaseObject(block);
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        params["fileName"] = fileName;
        params["lineNumber"] = std::to_string(lineNumber);
        params["numLines"] = std::to_string(numLines);
        throwException(result, MSG_CODE_NOT_LOADED, &params, __FILE__, __LINE__, METHOD_GET_DISASSEMBLY);
    }
    return block;
}

solvane::IDisassemblyBlock *CDataController2::getDisassembly(DWORD flags, BYTE memArea, ADDRESS_64 startAddress,
                                                             ADDRESS_64 numMAUs)
{
    solvane::IDisassemblyBlock *block = nullptr;
    const HRESULT result = _getDuvalinkEclipse()->GetDisassemblyAdr(flags, memArea, startAddress, numMAUs, &block);
    if (result != S_OK) {
        releaseObject(block);
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        // A BYTE is promoted to int by to_string, so area 65 is reported as "65" and not as the
        // character A. Addresses appear in decimal too: 0x1000 becomes "4096".
        params["memArea"] = std::to_string(memArea);
        params["startAddress"] = std::to_string(startAddress);
        params["numMAUs"] = std::to_string(numMAUs);
        throwException(result, MSG_CODE_NOT_LOADED, &params, __FILE__, __LINE__, METHOD_GET_DISASSEMBLY);
    }
    return block;
}

// The partition is unsigned here, so the base class's PARTITION_DEFAULT (-1) would reach the
// plug-in as 0xFFFFFFFF.
solvane::IGlobals *CDataController2::getGlobals(DWORD flags, DWORD partition)
{
    solvane::IGlobals *globals = nullptr;
    const HRESULT result = _getDuvalinkEclipse()->GetGlobals(flags, partition, &globals);
    if (result != S_OK) {
        releaseObject(globals);
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        params["dwPartition"] = std::to_string(partition);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_GLOBALS);
    }
    return globals;
}

solvane::IStackFrameInfo *CDataController2::getStackFrameInfo(bool isActiveFrameOnly, bool isAbsPaths)
{
    // The two options are independent bits: both false gives 0, isAbsPaths alone gives just
    // sfiAbsolutePath, and both true gives the two flags combined.
    DWORD flags = isActiveFrameOnly ? static_cast<DWORD>(solvane::DuvalinkEclipse::sfiActiveFrameOnly) : 0;
    if (isAbsPaths) {
        flags |= solvane::DuvalinkEclipse::sfiAbsolutePath;
    }
    solvane::IStackFrameInfo *info = nullptr;
    const HRESULT result = _getDuvalinkEclipse()->GetStackFrameInfo(flags, &info);
    if (result != S_OK) {
        releaseObject(info);
        StrStrMap params;
        params["isActiveFrameOnly"] = isActiveFrameOnly ? "1" : "0";
        params["isAbsPaths"] = isAbsPaths ? "1" : "0";
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_STACK_FRAME_INFO);
    }
    return info;
}

// Returns nothing to release; success shows only in the absence of an exception.
void CDataController2::setStackFrameContext(DWORD flags, DWORD context)
{
    const HRESULT result = _getDuvalinkEclipse()->SetStackFrameContext(flags, context);
    if (result != S_OK) {
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        params["context"] = std::to_string(context);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_SET_STACK_FRAME_CONTEXT);
    }
}

solvane::SInfo CDataController2::getTargetInfo()
{
    // Clears the whole structure, so fields that GetInfo leaves untouched read as zero. It is
    // returned by value and needs no release.
    solvane::SInfo info{0};
    const HRESULT result = _getDuvalinkEclipse()->GetInfo(0, &info);
    if (result != S_OK) {
        throwException(result, std::string("Method '") + METHOD_GET_TARGET_INFO + "' failed!", nullptr, __FILE__,
                       __LINE__, METHOD_GET_TARGET_INFO);
    }
    return info;
}

// The release overloads are picked by the pointer's static type, one per interface the getters
// return. Each accepts null, so the null results of getExpressionType and getCPUSFRs can be passed
// back unchecked.
void CDataController2::release(solvane::IStackFrameInfo *object)
{
    releaseObject(object);
}

void CDataController2::release(solvane::IExpressionType *object)
{
    releaseObject(object);
}

void CDataController2::release(solvane::IDisassemblyBlock *object)
{
    releaseObject(object);
}

void CDataController2::release(solvane::IGlobals *object)
{
    releaseObject(object);
}

void CDataController2::release(solvane::IConfiguration *object)
{
    releaseObject(object);
}

void CDataController2::release(solvane::ICPUSFR *object)
{
    releaseObject(object);
}

}  // namespace velm
