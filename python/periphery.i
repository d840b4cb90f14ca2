// The target's periphery: code stores and their images, device programming
// and the debug port's services.

// ---- code store ----
%{
#include "controllers/ccodestore.h"
#include "controllers/ccodestoreitem.h"

static_assert(E_OPEN == -2147221504 && E_FORMAT == -2147221503 && E_OVERLAPPING == -2147221502 &&
                  E_ADDRESSRANGE == -2147221501,
              "the code-cache results as scripts see them");
%}

%ignore velm::CCodeStore::MSG_CREATE_FAILED;
%ignore velm::CCodeStore::MSG_LOAD_FAILED;
%ignore velm::CCodeStore::MSG_INDEX_OUT_OF_RANGE;
%ignore velm::CCodeStore::DEFAULT_REPORT_LINE;
%ignore velm::CCodeStore::DEFAULT_DIF_REPORT_LINE;
%ignore velm::CCodeStore::adopt;
%ignore velm::CCodeStore::errorText;
// The cache object stays inside the store, which holds its reference.
%ignore velm::CCodeStore::getCodeCache;
%ignore velm::CCodeStoreItem::MSG_OUT_OF_RANGE;
%ignore velm::CCodeStoreItem::MSG_NO_ITEM;
%ignore velm::CCodeStoreItem::CCodeStoreItem(const SPConnectionMgr &, ICodeCache *, ICodeCacheItem *);

// The code-cache interface is named only; scripts reach it through stores.
%nodefaultctor ICodeCache;
%nodefaultdtor ICodeCache;
VELM_NOT_OWNED_BY_PYTHON(ICodeCache)
struct ICodeCache {
};

// The code cache's flags and results, at module level as the library names them.
enum ECodeCacheCopy { cfNoData = 0, cfData = 1 };
enum ECodeCacheDifType { dtEqual = 0, dtNotIn1 = 1, dtNotIn2 = 2, dtDif = 3 };
enum ECodeCacheDifFlags {
    dfReportEqual = 1, dfReportNotIn1 = 2, dfReportNotIn2 = 4, dfReportDif = 8, dfReportAllDif = 0xE, dfReportAll = 0xF
};
enum ECodeCacheSaveFlags { sfAddressSize4 = 2, sfAddressSize8 = 3, sfAddressMask = 3, sfData = 4 };
enum ECodeCacheFileFlags {
    lFormatAuto = 0, lFormatMotorolaS = 1, lFormatIntelHex = 2, lFormatBinary = 3, lFormatMask = 0xF,
    lAllowOverlap = 0x10, lSaveBytes10 = 0, lSaveBytes20 = 0x20, lSaveBytes40 = 0x40, lSaveBytes80 = 0x60,
    lSaveBytesMask = 0x60
};
enum ECodeCacheReportFlags { rfTypeNormal = 0, rfTypeDif = 1, rfTypeMask = 3, rfAppend = 4, rfAlign = 8 };
%constant int E_OPEN = -2147221504;
%constant int E_FORMAT = -2147221503;
%constant int E_OVERLAPPING = -2147221502;
%constant int E_ADDRESSRANGE = -2147221501;

%include "controllers/ccodestoreitem.h"
%include "controllers/ccodestore.h"

// ---- device programming and flash ----
%{
#include "controllers/cumicontroller.h"
%}

%shared_ptr(velm::CUMIController)
%warnfilter(401) velm::CUMIController;
%include "controllers/cumicontroller.h"

// The device-programming unit's operation words, as scripts combine them
// (DuvalinkUMI.wOpErase | DuvalinkUMI.wScopeDevice, DuvalinkUMI_HASH_SIZE).
// Its one operation takes a buffer whose size depends on the operation, so
// scripts use the UMI controller.
VELM_LIBRARY_INTERFACE(DuvalinkUMI)
class DuvalinkUMI {
public:
    enum EOperation {
        wOpWrite = 0x000, wOpRead = 0x100, wOpFlush = 0x200, wOpErase = 0x300, wOpVerify = 0x400,
        wOpBlankCheck = 0x500, wOpSecure = 0x600, wOpUnsecure = 0x700, wOpSecureCheck = 0x800,
        wOpReadHASH = 0x900, wOpReadPgmState = 0xA00, wOpGetLastError = 0xB00, wOpMask = 0xF00,
        wScopeDevice = 0x1000, wProgDevice = 0, wProgCache = 0x4000, wProgMask = 0x4000, wFileFormatAuto = 0,
        wFileFormatBin = 0x10000, wFileFormatS = 0x20000, wFileFormatHex = 0x30000, wFileFormatMask = 0xF0000
    };
    static const DWORD HASH_SIZE = 4;
};

// ---- JTAG and on-chip-debug port ----
// The scan and line records and their constants, at module level as the
// library names them (connect.JTAG_flIgnoreTDI, connect.SScan_IN()); the
// service ids are read-only GUID pointers (connect.cvar.SERVICE_Scan).
namespace DebugService_JTAG {
enum EScanFlags {
    JTAG_SCAN_IR = 0, JTAG_SCAN_DR = 1, JTAG_SCAN_MASK = 1, JTAG_EXIT_RTI = 0, JTAG_EXIT_SDRS = 2, JTAG_EXIT_P = 4,
    JTAG_EXIT_MASK = 6, JTAG_flRTI_IR = 0, JTAG_flRTI_DR = 1, JTAG_flSDRS_IR = 2, JTAG_flSDRS_DR = 3,
    JTAG_flP_IR = 4, JTAG_flP_DR = 5, JTAG_flInvertOrder = 8, JTAG_flShortTDO_TDI = 16, JTAG_flPAUSE_EXIT2 = 32,
    JTAG_flOverridePrePostFix = 256, JTAG_flIgnoreTDI = 512, JTAG_flIgnoreTDO = 1024,
    JTAG_flTestLogicReset_RTI = 2048
};
enum EResetFlags { JTAG_flResetByTRSTPin = 1, JTAG_flResetByTMS_RTI = 2 };
enum ELines { lOCD_TRISTATE = 9, lJTAG_TCK = 10, lJTAG_TRST = 11, lJTAG_TMS = 12, lJTAG_TDI = 13, lJTAG_TDO = 14 };

struct SScan_IN {
    DWORD m_dwFlags;
    DWORD m_dwScanFlags;
    DWORD m_dwNumBits;
    WORD m_wIRPrefix;
    WORD m_wIRPostfix;
    WORD m_wDRPrefix;
    WORD m_wDRPostfix;
};
struct SScan_OUT {
    DWORD m_dwResult;
};
struct SLine_IN {
    DWORD m_dwFlags;
    DWORD m_dwLine;
    DWORD m_dwState;
};
struct SLine_OUT {
    DWORD m_dwState;
};

%immutable;
extern const GUID SERVICE_Line;
extern const GUID SERVICE_Scan;
%mutable;
}

// ---- data acquisition ----
%{
#include "controllers/cdaqcontroller.h"
%}

// Held by plain pointer: a script owns the controller it made.
%warnfilter(401) velm::CDAQController;
%ignore velm::CDAQController::MSG_ADD_FAILED;
%ignore velm::CDAQController::MSG_GET_DATA_VALUE_FAILED;
%ignore velm::CDAQController::MSG_READ_FAILED;
%ignore velm::CDAQController::MAX_SAMPLES;
// A sample read from a vector is a copy that outlives the vector.
VELM_VALUE_RECORD(velm::CDAQSample)
%include "controllers/cdaqcontroller.h"
VELM_VALUE_RECORD(velm::CDAQSample)
VELM_CONTAINER(DAQSampleVector, std::vector<velm::CDAQSample>)

// ---- script service, remote files and TLB ----
%{
#include "controllers/cmpc5xxxcontroller.h"
#include "controllers/cremotefilecontroller.h"
#include "controllers/ctulvscript.h"
%}

%shared_ptr(velm::CRemoteFileController)
%shared_ptr(velm::CMPC5xxxController)

VELM_SHARED_SELF_REFUSING_NONE(velm::CRemoteFileController)
VELM_SHARED_SELF_REFUSING_NONE(velm::CMPC5xxxController)
%warnfilter(401) velm::CRemoteFileController;
%warnfilter(401) velm::CMPC5xxxController;
%warnfilter(401) velm::CTULVScript;

// The service records as scripts fill and read them; their layout is the
// contract header's. A string longer than its field is refused.
namespace TULVService {
struct STULV_IN {
    enum EFunction {
        fInit, fDone, fAPISleep, fAPIMessageBoxYesNo, fAPIMessageBox, fAPISetOutput, fAPISetOutput1,
        fAPIAppendOutput, fAPIGotoLC, fAPIInputNumber, fAPIPrintString, fAPIPrintStringLC, fAPIPrintInteger,
        fAPIPrintIntegerLC, fAPIPrintF1, fAPIPrintF1LC, fAPIPrintF2, fAPIPrintF3, fAPIPrintB, fAPIClearDisplay,
        fAPIBeep, fAPILoadProject, fAPILoadProject1, fAPISaveProject, fAPIExit, fAPIPassParameter,
        fAPICreateProcess, fAPISetRegisterDump, fAPIDownload, fAPIVerifyDownload, fAPIDownloadFile,
        fAPIDownloadFile1, fAPIReset, fAPIRun, fAPIStop, fAPIGoto, fAPIGoto1, fAPIStepInto, fAPIStepOver,
        fAPISetBreakpoint, fAPIClearBreakpoint, fAPIClearBreakpoints, fAPIReapplyBreakpoints, fAPIReadMemory,
        fAPIReadMemory1, fAPIReadMemory2, fAPIWriteMemory, fAPIWriteMemory1, fAPIWriteMemory2, fAPIReadInt,
        fAPIWriteInt, fAPIFillMemory, fAPICopyMemory, fAPIEvaluate, fAPIEvaluate1, fAPIEvaluate2, fAPIModify,
        fAPIModify1, fAPIBeginTrace, fAPIWriteTrace, fAPIWriteTrace1, fAPISaveTrace, fAPIBeginProfiler,
        fAPISaveProfiler, fAPISaveExecutionCoverage, fAPISaveAccessCoverage, fAPIWaitStatus, fAPIWaitStatus1,
        fAPIFLASHProgramFile, fAPIFLASHProgramFile1, fAPIProjectSetTarget, fAPIProjectMake,
        fAPIProjectIsUpToDate, fAPIProjectImport, fAPICompareFiles, fAPIOpenMemoryDumpFile, fAPIWriteMemoryDump,
        fAPIReadMemoryDump, fAPITerminalConnect,
        fAPI_HBRENMOR_First = 128, fAPI_HBRENMOR_SetTraceOperation = 128, fAPI_HBRENMOR_SetTraceTrigger = 129,
        fAPI_HBRENMOR_WriteID = 130, fAPI_HBRENMOR_SetMapping = 131, fAPI_HBRENMOR_SetClock = 132,
        fAPI_HBRENMOR_SetAccessBP = 133, fAPI_HBRENMOR_ClearAccessBP = 134, fAPI_HBRENMOR_SetAccessBP1 = 135,
        fAPI_HBRENMOR_SetParameter = 136, fAPI_HBRENMOR_WriteID2 = 137, fAPI_HBRENMOR_Last = 191
    };
    BYTE m_byFunction;
    char m_szString1[256];
    char m_szString2[256];
    char m_szString3[256];
    char m_szString4[256];
    int32_t m_lInt1;
    int32_t m_lInt2;
    int32_t m_lInt3;
    int32_t m_lInt4;
    int32_t m_lInt5;
    int32_t m_lInt6;
    int32_t m_lInt7;
    int32_t m_lInt8;
};
struct STULV_OUT {
    int32_t m_lRetVal;
    %immutable;
    char m_szPrint[4096];
    %mutable;
};
%immutable;
const GUID SERVICE_TULV;
%mutable;
}

namespace DebugService_MPC55xx {
struct STLBEntry {
    DWORD m_dwMAS1;
    DWORD m_dwMAS2;
    DWORD m_dwMAS3;
    DWORD m_dwMAS4;
    DWORD m_dwMAS6;
};
}

%include "controllers/ctulvscript.h"
%include "controllers/cremotefilecontroller.h"
// The TLB's memory area is a module constant, as the other areas are.
%ignore velm::maTLBPowerPC;
%constant int maTLBPowerPC = velm::maTLBPowerPC;
%include "controllers/cmpc5xxxcontroller.h"

// ---- property trees and connection-API helpers ----
%{
#include "core/cpropertywrapper.h"
#include "core/duvalinkhelpers.h"
%}

// The library's property nodes are named only; scripts read them through
// CPropertyWrapper, which copies by value.
namespace velm {
class IProperty;
}
%ignore velm::jtagByteCount;
%include "core/cpropertywrapper.h"
%include "core/duvalinkhelpers.h"
