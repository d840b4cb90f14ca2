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
%nodefaultctor DuvalinkUMI;
%nodefaultdtor DuvalinkUMI;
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
%include "controllers/cdaqcontroller.h"
%template(DAQSampleVector) std::vector<velm::CDAQSample>;

// ---- script service, remote files and TLB ----

// ---- property trees and connection-API helpers ----
