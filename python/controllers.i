// Target controllers: run control and the CPU status, download and the
// download lists.
%{
#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cdownloadconfiguration.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "controllers/cpustatus.h"
#include "controllers/downloadlistmember.h"
%}

%shared_ptr(velm::CExecutionController)
%shared_ptr(velm::CBreakpointController)
%shared_ptr(velm::CDataController)
// The data controller hands out code stores (periphery.i).
%shared_ptr(velm::CCodeStore)
%shared_ptr(velm::CCodeStoreItem)
namespace velm {
class CCodeStore;
typedef std::shared_ptr<CCodeStore> CCodeStoreSPtr;
}
%ignore velm::CDataController::CodeCacheOp;
%shared_ptr(velm::CLoaderController)
// The controllers' base stays inside the library.
%warnfilter(401) velm::CExecutionController;
%warnfilter(401) velm::CLoaderController;
%warnfilter(401) velm::CBreakpointController;
%warnfilter(401) velm::CDataController;

// The record accessors are for the controllers that fill and send them.
%ignore velm::CPUStatus::record;
%ignore velm::CDownloadConfiguration::record;
%ignore velm::CDownloadConfiguration::getRecord;
%ignore velm::CExecutionController::timeoutFlags;
%ignore velm::CExecutionController::runControl;
// The bounded call serves the test bench's init steps.
%ignore velm::CExecutionController::call(const std::string &, const velm::StrVector &, int);

// Fixed texts of the classes stay inside the library.
%ignore velm::CPUStatus::MSG_NO_STOP_REASON;
%ignore velm::CExecutionController::MSG_METHOD_TIMEOUT;
%ignore velm::CExecutionController::MSG_STEP_TIMEOUT;
%ignore velm::CExecutionController::MSG_WAIT_STOPPED_TIMEOUT;
%ignore velm::CExecutionController::MSG_WAIT_RUNNING_TIMEOUT;
%ignore velm::CExecutionController::MSG_FUNCTION_NOT_REACHED;
%ignore velm::CExecutionController::MSG_SLOW_RUN_NOT_IMPLEMENTED;
%ignore velm::CExecutionController::MSG_SLOW_RUN_NOT_POSSIBLE;
%ignore velm::CExecutionController::MSG_CAN_NOT_RESET;
%ignore velm::CExecutionController::MSG_CAN_NOT_RESET_AND_RUN;
%ignore velm::CExecutionController::MSG_CAN_NOT_STOP;
%ignore velm::CExecutionController::MSG_CAN_NOT_GET_STATUS;
%ignore velm::CExecutionController::MSG_GET_ADDRESS_FAILED;
%ignore velm::CExecutionController::MSG_CALL_NOT_FINISHED;
%ignore velm::CExecutionController::MSG_CALL_TIMED_OUT;
%ignore velm::CExecutionController::CALL_RET_VAL_NAME;
%ignore velm::CExecutionController::CALL_PARAM_NAME_PREFIX;
%ignore velm::CExecutionController::CALL_NO_TYPE_INFO;
%ignore velm::CLoaderController::MSG_INVALID_LIST_TYPE;
%ignore velm::CLoaderController::MSG_DOWNLOAD_FAILED;
%ignore velm::CLoaderController::MSG_DOWNLOAD_NO_CODE_FAILED;
%ignore velm::CLoaderController::MSG_VERIFY_FAILED;
%ignore velm::CLoaderController::MSG_VERIFY_NOT_AVAILABLE;
%ignore velm::CLoaderController::MSG_INDEX_OUT_OF_RANGE;
%ignore velm::CLoaderController::MSG_TEXT_TOO_LONG;
%ignore velm::CLoaderController::TEXT_BUFFER_SIZE;
%ignore velm::CLoaderController::MAX_LIST_INDEX;
%ignore velm::CDownloadConfiguration::FLAG_FORMAT_MASK;
%ignore velm::CDownloadConfiguration::FLAG_USED_IN_FULL_DOWNLOAD;
%ignore velm::CDownloadConfiguration::FLAG_PROJECT_OUTPUT_FILE;
%ignore velm::CDownloadConfiguration::FLAG_MEMORY_AREA;
%ignore velm::CDownloadConfiguration::FLAG_IN_PROJECT_TARGET_DIR;
%ignore velm::CDownloadConfiguration::FLAG_CODE_OFFSET;
%ignore velm::CDownloadConfiguration::FLAG_SYMBOLS_OFFSET;
%ignore velm::CDownloadConfiguration::FLAG_TYPE_EQUAL_BY_NAME;

// The library's debug interfaces, with their constants (DuvalinkDebug_bSymbol,
// DuvalinkDebug_fSFR, ...) and the operations whose every parameter a script
// can pass. Those that take the type record take an SType2, which has room
// for what the Type2 flags ask the library to write.
namespace solvane {
struct SType2;
}
VELM_LIBRARY_INTERFACE(DuvalinkDebug)
VELM_LIBRARY_INTERFACE(DuvalinkDebug2)
class DuvalinkDebug {
public:
    enum ERunControlFlags {
        rNothing = 0, rReset = 1, rResetAndRun = 2, rDownload = 3, rStop = 4, rRun = 5, rStep = 6, rStepOver = 7,
        rStepInst = 8, rStepOverInst = 9, rStepHigh = 10, rStepOverHigh = 11, rRunUntil = 12, rRunUntilReturn = 13,
        rGoto = 14, rSnapshot = 15, rVerify = 16, rDownloadNoCode = 17, rAttach = 18, rDetach = 19,
        rSlowRunOff = 20, rSlowRunOn = 21, rRunMask = 0x3F, rWaitForStop = 0x80, rWaitTimeout10s = 0,
        rWaitTimeout1s = 0x400, rWaitTimeout100s = 0x800, rWaitTimeoutInf = 0xC00, rWaitTimeoutMask = 0xC00,
        rPollingOff = 0x100, rPollingOn = 0x200, rPollingMask = 0x300, rTristateOff = 0x1000, rTristateOn = 0x2000,
        rTristateMask = 0x3000, rTargetHWConnectOff = 0x4000, rTargetHWConnectOn = 0x8000,
        rTargetHWConnectMask = 0xC000
    };
    enum EStatusFlags { tCPU = 0, tMask = 0xF, rCurrent = 0, rRefresh = 0x10, rMask = 0xF0, sWantStopReason = 0x100 };
    enum ESourceFlags { sExact = 1, sAbsolutePath = 2, sReportSize = 4 };
    enum EBreakpointFlags {
        bAddress = 0, bSymbol = 1, bSource = 2, bAddrMask = 0x3, bHW = 0x8, bSet = 0, bClear = 0x10,
        bEnable = 0x20, bDisable = 0x30, bSetMask = 0xF0, bAll = 0x40, bReapply = 0x80, bHW_accAny = 0,
        bHW_accRD = 0x10000, bHW_accWR = 0x20000, bHW_accRW = 0x30000, bHW_accFetch = 0x40000,
        bHW_accMask = 0x70000, bHW_EntireObject = 0x80000, bHW_SizeDefault = 0, bHW_Size1 = 0x100000,
        bHW_Size2 = 0x200000, bHW_Size4 = 0x300000, bHW_Size8 = 0x400000, bHW_SizeMask = 0xF00000,
        bHW_DataLSB0 = 0x100, bHW_DataLSB1 = 0x200, bHW_DataLSB2 = 0x400, bHW_DataLSB3 = 0x800,
        bHW_DataLSB4 = 0x1000, bHW_DataLSB5 = 0x2000, bHW_DataLSB6 = 0x4000, bHW_DataLSB7 = 0x8000,
        bHW_DataMask = 0xFF00
    };
    enum EAccessFlags {
        fMonitor = 0, fRealTime = 1, fMemMask = 3, fCore = 0, fSFR = 4, fRegMask = 12, fCacheNever = 0,
        fCacheDefault = 16, fCacheStop = 32, fCacheCode = 48, fCacheMask = 48, fNoRefresh = 64,
        fAccessFlagsMask = 255
    };
    enum EEvaluate {
        efDefaultMemAreaDisplay = 0, efNoMemAreaDisplay = 0x1000100, efVagueFloatEqual = 0x200,
        efIgnorePointerAssignType = 0x400, efType2 = 0x10000, efAllowTernaryOperator = 0x20000,
        mfModifyToResult = 0x1000000
    };
    enum EEndian { endianLittle = 0, endianBig = 1 };
    enum EGetAddressFlags {
        gafExpression = 0, gafVariables = 0x1000, gafLabels = 0x2000, gafFunctions = 0x4000, gafType2 = 0x10000
    };
    enum ESymbolFlags {
        sVariables = 1, sLabels = 2, sFunctions = 4, sLines = 8, sConstants = 16, sSourceCode = 128,
        sScopeExact = 0, sScopeNarrow = 0x4000, sScopeWide = 0x8000
    };

    HRESULT GetInfo(CCPUInfo *cpuInfo);
    HRESULT GetAddress(DWORD flags, const char *expression, BYTE *OUT_NUMBER, ADDRESS_64 *OUT_NUMBER,
                       DWORD *OUT_NUMBER, solvane::SType2 *type);
    HRESULT GetSymbol(DWORD flags, BYTE memArea, ADDRESS_64 address, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
    HRESULT GetAddressSource(DWORD flags, ADDRESS_64 address, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE,
                             DWORD *OUT_NUMBER);
    HRESULT ReadRegister(DWORD accessFlags, const char *name, SValue *value, SType *type);
    HRESULT WriteRegister(DWORD accessFlags, const char *name, const SValue *value, const SType *type);
    HRESULT ReadValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, SValue *value, const SType *type);
    HRESULT WriteValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, const SValue *value,
                       const SType *type);
    HRESULT Evaluate(DWORD flags, const char *expression, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE,
                     SValue *value, solvane::SType2 *type);
    HRESULT Modify(DWORD flags, const char *expression, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE,
                   const SValue *value, const solvane::SType2 *type);
    HRESULT SetBreakpoint(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name, DWORD lineOrValue);
};
// A run that waits for the stop waits inside the library: Ctrl-C at any
// moment of the call ends it with KeyboardInterrupt, as for the controllers.
%extend DuvalinkDebug {
    HRESULT RunControl(DWORD flags, BYTE memArea, ADDRESS_64 address)
    {
        return velm::CExecutionController::runControl($self, flags, memArea, address);
    }
}
class DuvalinkDebug2 : public DuvalinkDebug {
public:
    enum EDownloadFlags {
        dIndexMask = 0xFF, dActionMask = 0x700, daDownload = 0x100, daDLFromList = 0x200, daAddToList = 0x300,
        daGet = 0x400, daRemove = 0x500, daRemoveAll = 0x600, dListMask = 0x3000, dListMain = 0,
        dListTarget = 0x1000, dForceConvert = 0x4000, dRealTime = 0x10000, dAbsolutePath = 0x20000
    };

    HRESULT WriteRunWaitRead(DWORD arg1, DWORD arg2, DWORD arg3, DWORD arg4);
    HRESULT Core(DWORD operation, DWORD index, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
    HRESULT SetBreakpointCond(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name, DWORD lineOrValue,
                              DWORD conditionCount, const char *condition);
};

// The library's records, as scripts build and read them.
struct SType {
    enum EType { tUndefined = 0, tUnsigned = 1, tSigned = 2, tFloat = 3, tAddress = 4, tCompound = 255 };
    BYTE m_byType;
    BYTE m_byBitSize;
};
struct CAddress {
    ADDRESS_64 m_aAddress;
    int16_t m_iArea;
    BYTE m_byProcess;
    BYTE m_byReserved;
};
VELM_FIELD_KEEPS_OUTER(CAddress, m_aAddress)
VELM_RECORD_FIELD_REFUSES_NONE(CAddress)
union SValue {
    enum { MAX_INT_BITS = 64, MAX_FLT_BITS = 64 };
    int8_t m_cValue;
    uint8_t m_byValue;
    int16_t m_sValue;
    uint16_t m_wValue;
    int32_t m_iValue;
    uint32_t m_dwValue;
    int64_t m_llValue;
    uint64_t m_qwValue;
    double m_dValue;
    CAddress m_aAddress;
};
struct CCPUInfo {
    enum ECPU {
        cpu_8051 = 1, cpu_HC11 = 3, cpu_68k = 7, cpu_166 = 11, cpu_HC12 = 12, cpu_HC08 = 14, cpu_SuperH = 16,
        cpu_ColdFire = 17, cpu_PowerPC = 18, cpu_CR16 = 21, cpu_ARM = 22, cpu_MIPS3000 = 23, cpu_CoolRISC = 24,
        cpu_V850 = 25, cpu_ARC = 27, cpu_78k = 28, cpu_XGATE = 31, cpu_TPU = 34, cpu_R8C = 35, cpu_STM8 = 36,
        cpu_TriCore = 37, cpu_PCP = 38, cpu_S12Z = 39, cpu_GTM = 40, cpu_RX = 41, cpu_SPT = 42, cpu_Num = 43,
        cpu_Generic = 65535
    };
    WORD m_wCPU;
    WORD m_wVariant;
};
struct SBatchAccessHeader {
    enum EFlags {
        flWantTimeStamp = 1, flAbortIfTooSlow = 2, flRealTime = 4, flStopResume = 8, baDomainDefault = 0,
        baDomainHost = 0x10, baDomainEmulator = 0x20, baDomainMask = 0xF0
    };
    DWORD m_dwFlags;
    DWORD m_dwNumItems;
    DWORD m_dwNumRuns;
    uint64_t m_qwStartAtTime;
    uint64_t m_qwRunInterval;
};
struct SBatchAccessItem {
    enum { MAX_DATA_SIZE = 8 };
    enum EFlags {
        flRead = 0, flWrite = 1, flTimeOffsetRel = 8, flAccessSizeAuto = 0, flAccessSize1MAU = 0x10,
        flAccessSize2MAU = 0x20, flAccessSize4MAU = 0x30, flAccessSize8MAU = 0x40, flAccessSizeMask = 0x70
    };
    BYTE m_byFlags;
    BYTE m_bySize;
    BYTE m_byMemArea;
    BYTE m_byReserved;
    ADDRESS_64 m_aAddress;
    BYTE m_abyData[8];
    uint64_t m_qwTimeOffset;
};
struct SBatchAccessItemResult {
    enum EResult { resOK = 0, resAccess = 1, resTimeout = 2 };
    BYTE m_byResult;
    BYTE m_abyData[8];
    uint64_t m_qwTimeStamp;
};
// Zero-filled when a script makes one.
%extend SBatchAccessHeader { SBatchAccessHeader() { SBatchAccessHeader *h = new SBatchAccessHeader(); std::memset(h, 0, sizeof(*h)); return h; } }
%extend SBatchAccessItem { SBatchAccessItem() { SBatchAccessItem *i = new SBatchAccessItem(); std::memset(i, 0, sizeof(*i)); return i; } }
%extend SBatchAccessItemResult { SBatchAccessItemResult() { SBatchAccessItemResult *r = new SBatchAccessItemResult(); std::memset(r, 0, sizeof(*r)); return r; } }
%extend SValue { SValue() { SValue *v = new SValue(); std::memset(v, 0, sizeof(*v)); return v; } }

// A value's records come back as copies, so that they outlive a temporary value.
VELM_VALUE_RECORD(SType)
VELM_VALUE_RECORD(SValue)
VELM_VALUE_RECORD(SBatchAccessItem)
VELM_VALUE_RECORD(SBatchAccessItemResult)
VELM_CONTAINER(VectorBYTE, std::vector<BYTE>)
VELM_CONTAINER(VectorBatchAccessItem, std::vector<SBatchAccessItem>)
VELM_CONTAINER(VectorBatchAccessResult, std::vector<SBatchAccessItemResult>)

// Only the data controller makes the memory-area record.
%ignore velm::CSystemMemoryAreas::CSystemMemoryAreas;
%ignore velm::CDataController::TEXT_BUFFER_SIZE;

// The controller keeps the list it read last; scripts get their own copy,
// so that a list kept by a script outlives the controller and the next read.
%typemap(out) velm::CLoaderController::DownloadListVector & {
    $result = SWIG_NewPointerObj(new std::vector<velm::DownloadListMember>(*$1),
                                 $descriptor(std::vector<velm::DownloadListMember> *), SWIG_POINTER_OWN);
}

// A setter returns the configuration it was called on, so that calls chain:
// scripts get back the very object they called, which keeps a temporary
// alive through the chain.
%typemap(out) velm::CDownloadConfiguration & {
    (void)$1;
    $result = swig_obj[0];
    Py_INCREF($result);
}

%include "controllers/cpustatus.h"
%include "controllers/cexecutioncontroller.h"
%include "controllers/downloadlistmember.h"
VELM_VALUE_RECORD(velm::DownloadListMember)
VELM_CONTAINER(DownloadListVector, std::vector<velm::DownloadListMember>)
%include "controllers/cdownloadconfiguration.h"
%include "controllers/cloadercontroller.h"
%include "controllers/cvaluetype.h"
%include "controllers/cmemoryaccess.h"
%include "controllers/csystemmemoryareas.h"
%include "controllers/cbreakpointcontroller.h"
// The symbol records' vectors that the data controller fills, known here so
// that its operations take the vectors that python/symbols.i wraps.
namespace velm {
class CVariable;
class CFunction;
class CModule;
class CType;
class CTypedef;
class CStackFrame;
class CStackUsage;
typedef std::vector<CVariable> VariableVector;
typedef std::vector<CFunction> FunctionVector;
typedef std::vector<CModule> ModuleVector;
typedef std::vector<CType> TypeVector;
typedef std::vector<CTypedef> TypedefVector;
typedef std::vector<CStackFrame> StackFrameVector;
}
%include "controllers/cdatacontroller.h"
