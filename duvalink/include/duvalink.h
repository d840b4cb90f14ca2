// The contract of the connection library Duvalink.dll: interface and class
// ids, the COM-style interfaces in their slot order, the records exchanged
// with the library, its flags and result codes, and the types of its exports.
// Both the SDK and the stand-in library include this one header.
//
// Interfaces are abstract classes whose virtual functions follow the slot
// order of the library; there is no calling convention to declare here.
// Records without pointers keep their documented size; records that hold
// pointers keep their field order with native pointers.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/wintypes.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID has the Windows layout");

typedef GUID IID;
typedef GUID CLSID;

inline bool operator==(const GUID &a, const GUID &b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT DUVALINK_S_MSG_FAIL = 0x00040000;
constexpr HRESULT DUVALINK_S_MSG_WARN = 0x00040009;
constexpr HRESULT DUVALINK_S_SIZE = 0x0004000B;
constexpr HRESULT DUVALINK_E_MSG_FAIL = 0x00040010;  // despite its name a success-class value
// Status codes of a document call; bits 8-15 of its result carry status bits.
constexpr HRESULT DUVALINK_S_STATUS_1 = 0x00040001;
constexpr HRESULT DUVALINK_S_STATUS_2 = 0x00040002;
constexpr HRESULT DUVALINK_S_STATUS_3 = 0x00040003;
constexpr HRESULT DUVALINK_S_STATUS_4 = 0x00040004;
constexpr HRESULT DUVALINK_S_STATUS_FLAGSMASK = 0x0000FF00;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DUVALINK_E_CONNECT_FAILED = static_cast<HRESULT>(0x80040000u);
constexpr HRESULT DUVALINK_E_VERSION_CONFLICT = static_cast<HRESULT>(0x80040001u);
constexpr HRESULT DUVALINK_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040002u);
constexpr HRESULT DUVALINK_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040003u);
constexpr HRESULT DUVALINK_E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80040004u);
constexpr HRESULT DUVALINK_E_CAN_NOT_ACCESS = static_cast<HRESULT>(0x80040005u);
constexpr HRESULT DUVALINK_E_BAD_ID = static_cast<HRESULT>(0x80040006u);
constexpr HRESULT DUVALINK_E_NOT_SIMPLE_TYPE = static_cast<HRESULT>(0x80040007u);
constexpr HRESULT DUVALINK_E_ERROR = static_cast<HRESULT>(0x80040008u);
constexpr HRESULT DUVALINK_E_NO_BREAKPOINT = static_cast<HRESULT>(0x80040009u);
constexpr HRESULT DUVALINK_E_NOT_AVAILABLE = static_cast<HRESULT>(0x8004000Au);
constexpr HRESULT DUVALINK_E_SIZE = static_cast<HRESULT>(0x8004000Bu);
constexpr HRESULT DUVALINK_E_ALREADY_EXISTS = static_cast<HRESULT>(0x8004000Cu);
constexpr HRESULT DUVALINK_E_TIMEOUT = static_cast<HRESULT>(0x8004000Du);
constexpr HRESULT DUVALINK_E_BUSY = static_cast<HRESULT>(0x8004000Fu);
constexpr HRESULT DUVALINK_E_ROUTING = static_cast<HRESULT>(0x80040011u);
constexpr HRESULT DUVALINK_E_UMI_FAIL = static_cast<HRESULT>(0x80050000u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_Duvalink = {0xB656A669, 0x522C, 0x480A, {0x92, 0xAE, 0x9B, 0xFB, 0x89, 0x99, 0x17, 0x29}};
inline constexpr IID IID_DuvalinkIDE = {0x57D785C2, 0x6E24, 0x4478, {0xB5, 0x42, 0x29, 0x0C, 0x84, 0x5E, 0xFB, 0x78}};
inline constexpr IID IID_DuvalinkDebug = {0xDF120538, 0x0B0C, 0x4DDA, {0xB4, 0x62, 0x17, 0x56, 0x4D, 0x4A, 0x06, 0x9B}};
inline constexpr IID IID_DuvalinkProfiler2 = {0x1A85132E, 0x6C7D, 0x4752, {0xB1, 0x0C, 0xC1, 0xBD, 0xBC, 0xF5, 0x7C, 0x60}};
inline constexpr IID IID_DuvalinkProject = {0x81F4CB25, 0xF1AD, 0x4BC6, {0x85, 0xC3, 0xE9, 0x4E, 0xEF, 0x32, 0xD5, 0x51}};
inline constexpr IID IID_DuvalinkDebug2 = {0xDF120538, 0x0B0C, 0x4DDA, {0xB4, 0x62, 0x27, 0x56, 0x4D, 0x4A, 0x06, 0x9B}};
inline constexpr IID IID_DuvalinkIDE2 = {0xE691F17A, 0x8860, 0x44A5, {0x9E, 0x42, 0xEE, 0xDD, 0x2F, 0x15, 0x76, 0x2A}};
inline constexpr IID IID_DuvalinkIDE3 = {0x1DD0D7B2, 0xEA20, 0x4F91, {0x84, 0x90, 0x0D, 0x8C, 0x69, 0x58, 0x99, 0x9B}};
inline constexpr IID IID_DuvalinkCoverage = {0xCB0AE30B, 0xE2D9, 0x483B, {0xB2, 0x65, 0xDF, 0x5F, 0x86, 0xCD, 0x06, 0x12}};
inline constexpr IID IID_DuvalinkTest = {0xEAD2BA24, 0x4132, 0x4074, {0xA4, 0x9F, 0xE1, 0xB8, 0x4E, 0xBD, 0xA8, 0x1D}};
inline constexpr IID IID_DuvalinkHIL = {0x16A10111, 0x804B, 0x4B66, {0x83, 0x66, 0x0E, 0x50, 0x22, 0xA6, 0x7C, 0x5F}};
inline constexpr IID IID_DuvalinkUMI = {0xAC7B37B2, 0x185D, 0x4E0E, {0x81, 0xFF, 0xC9, 0x20, 0xBB, 0x31, 0x9B, 0xCE}};
inline constexpr IID IID_DuvalinkAnalyzer = {0x8BA81EB0, 0xF665, 0x4BDE, {0x9F, 0xE2, 0xE3, 0xF9, 0x3C, 0x40, 0xF0, 0x85}};
inline constexpr IID IID_IBuffer = {0x1B8A7D3C, 0x0DB3, 0x4D9F, {0xB0, 0x87, 0xC7, 0x2B, 0x03, 0x91, 0x18, 0xAB}};
inline constexpr IID IID_IDescriptor = {0x3F0C2A51, 0x7D1E, 0x4B8A, {0x9C, 0x25, 0x61, 0xE4, 0x0B, 0x7A, 0x3D, 0x92}};
inline constexpr IID IID_IMenuStructure = {0x5A9E7C13, 0x2B64, 0x4F0D, {0x8E, 0x41, 0xC7, 0x19, 0x5D, 0x23, 0xA8, 0x6F}};
inline constexpr CLSID CLSID_Duvalink = {0xF5CFBDE3, 0x1FFD, 0x45AC, {0x8F, 0x30, 0xA5, 0xD9, 0xA1, 0xD3, 0x56, 0x37}};

namespace solvane {
inline constexpr IID IID_DuvalinkEclipse = {0xEAAE96BB, 0x0831, 0x4E51, {0xB6, 0x30, 0x24, 0x9A, 0x11, 0x10, 0xCA, 0xE8}};
}  // namespace solvane

// Called by the library when the connection to the IDE is lost, with the
// user pointer of SConnectParams; only from inside a call on the caller's
// thread.
typedef void (*DuvalinkNotifyFn)(void *user);

struct SInstanceRecord {
    const char *m_pszInstanceId;
    const char *m_pszWorkspace;
    WORD m_wTCPPort;
};

// Called once per IDE instance that Launch enumerates.
typedef void (*DuvalinkInstanceEnumFn)(void *user, const SInstanceRecord *instance);

// Zero-filled before use.
struct SLaunchParams {
    const char *m_pszHost;        // IP address or machine name; null: local machine
    const char *m_pszInstanceId;  // null: any
    const char *m_pszWorkspace;   // null: any
    const char *m_pszCmdLine;     // null: none
    WORD m_wUDPDiscoveryPort;
    WORD m_wTCPPort;              // filled by Launch, read by attach
    DuvalinkInstanceEnumFn m_pfnInstanceEnumerator;
    void *m_pEnumeratorUser;
    DWORD m_dwProcessId;          // filled by Launch, read by attach
    BYTE m_abyReserved[64];
};

// Zero-filled before each attach.
struct SConnectParams {
    DWORD m_dwLeading;            // the caller's word for attach over TCP, else 0
    DWORD m_dwClientVersion;
    DWORD m_dwServerVersion;      // filled by Attach
    DuvalinkNotifyFn m_pfnDisconnect;
    void *m_pUser;
    char m_szText[256];           // filled by the library
    DWORD m_dwUseProcessId;       // 1: attach to m_dwProcessId
    DWORD m_dwProcessId;
};

// Version packed as major 31-27, minor 26-22, build 21-12, revision 8-2.
struct SDuvalinkInfo {
    DWORD m_dwSize;
    DWORD m_dwVersion;
};
static_assert(sizeof(SDuvalinkInfo) == 8, "SDuvalinkInfo is 8 bytes");

// The information block of DuvalinkIDE3::GetInfo: the caller zeroes it and
// sets the wanted items in m_dwFlags; the IDE fills them and sets the bits
// of the items it filled.
struct SIDEInfo {
    static constexpr DWORD fiVersion = 0x1;
    static constexpr DWORD fiMainWindow = 0x2;
    static constexpr DWORD fiNumClients = 0x4;
    static constexpr DWORD fiCapabilities = 0x8;
    static constexpr DWORD fiPathMask = 0x30;
    static constexpr DWORD fiPathExeDir = 0x10;
    static constexpr DWORD fiPathWorkspaceFile = 0x20;
    static constexpr DWORD fiPathWorkspaceDir = 0x30;
    static constexpr DWORD fiCompatibility = 0x100;

    DWORD m_dwFlags;
    BYTE m_byMajor;
    BYTE m_byMinor;
    WORD m_wBuild;
    char m_szPath[512];
    DWORD m_dwMainWindow;
    DWORD m_dwNumClients;
    DWORD m_dwCapabilities;
    BYTE m_byCallerMajor;
    BYTE m_byCallerMinor;
    WORD m_wCallerBuild;
    DWORD m_dwAPICategories;
    DWORD m_dwCompatible;
};
static_assert(sizeof(SIDEInfo) == 544, "SIDEInfo is 544 bytes");
static_assert(offsetof(SIDEInfo, m_byMajor) == 4, "SIDEInfo layout");
static_assert(offsetof(SIDEInfo, m_wBuild) == 6, "SIDEInfo layout");
static_assert(offsetof(SIDEInfo, m_szPath) == 8, "SIDEInfo layout");
static_assert(offsetof(SIDEInfo, m_dwMainWindow) == 520, "SIDEInfo layout");
static_assert(offsetof(SIDEInfo, m_byCallerMajor) == 532, "SIDEInfo layout");
static_assert(offsetof(SIDEInfo, m_dwAPICategories) == 536, "SIDEInfo layout");
static_assert(offsetof(SIDEInfo, m_dwCompatible) == 540, "SIDEInfo layout");

// The 8-byte CPU status record of DuvalinkDebug::GetStatus.
struct SCPUStatus {
    BYTE m_byStatus;              // bits 0-2 execution state, bits 4-6 stop reason
    BYTE m_byExecArea;
    WORD m_wReserved;
    ADDRESS_64 m_execAddress;
};
static_assert(sizeof(SCPUStatus) == 8, "SCPUStatus is 8 bytes");

// The 32-byte information block of DuvalinkDebug2::GetInfo2.
struct SDebugInfo2 {
    DWORD m_dwSelector;           // 4 endianness, 8 memory access, 0x10 system memory areas
    BYTE m_abyReserved1[12];
    BYTE m_byDefaultEndian;
    BYTE m_byMemoryAccess;
    BYTE m_byMemAreaCodeVirtual;
    BYTE m_byMemAreaCodePhysical;
    BYTE m_byMemAreaDataVirtual;
    BYTE m_byMemAreaDataPhysical;
    BYTE m_byMemAreaSFR;
    BYTE m_abyReserved2[9];
};
static_assert(sizeof(SDebugInfo2) == 32, "SDebugInfo2 is 32 bytes");
static_assert(offsetof(SDebugInfo2, m_byDefaultEndian) == 16, "SDebugInfo2 layout");

// The 20-byte download configuration record of DuvalinkDebug2::Download.
struct SDownloadConfig {
    DWORD m_dwSize;               // always 20
    DWORD m_dwFlags;
    ADDRESS_64 m_codeOffset;
    ADDRESS_64 m_symbolsOffset;
    BYTE m_byMemArea;
    BYTE m_abyReserved[3];
};
static_assert(sizeof(SDownloadConfig) == 20, "SDownloadConfig is 20 bytes");

// The 12-byte record of DuvalinkDebug2::StackUsage.
struct SStackUsage {
    DWORD m_dwBase;
    DWORD m_dwSize;
    DWORD m_dwUsed;
};
static_assert(sizeof(SStackUsage) == 12, "SStackUsage is 12 bytes");

// The 20-byte window and process record of DuvalinkIDE::Application.
struct SApplicationInfo {
    int32_t m_nLeft;
    int32_t m_nTop;
    int32_t m_nRight;
    int32_t m_nBottom;
    DWORD m_dwProcessId;
};
static_assert(sizeof(SApplicationInfo) == 20, "SApplicationInfo is 20 bytes");

// The library's two-byte type descriptor.
struct SType {
    enum EType : BYTE {
        tUndefined = 0,
        tUnsigned = 1,
        tSigned = 2,
        tFloat = 3,
        tAddress = 4,
        tCompound = 255
    };
    BYTE m_byType;
    BYTE m_byBitSize;
};
static_assert(sizeof(SType) == 2, "SType is 2 bytes");

// The library's CPU record: family and variant.
struct CCPUInfo {
    enum ECPU : int {
        cpu_8051 = 1,
        cpu_HC11 = 3,
        cpu_68k = 7,
        cpu_166 = 11,
        cpu_HC12 = 12,
        cpu_HC08 = 14,
        cpu_SuperH = 16,
        cpu_ColdFire = 17,
        cpu_PowerPC = 18,
        cpu_CR16 = 21,
        cpu_ARM = 22,
        cpu_MIPS3000 = 23,
        cpu_CoolRISC = 24,
        cpu_V850 = 25,
        cpu_ARC = 27,
        cpu_78k = 28,
        cpu_XGATE = 31,
        cpu_TPU = 34,
        cpu_R8C = 35,
        cpu_STM8 = 36,
        cpu_TriCore = 37,
        cpu_PCP = 38,
        cpu_S12Z = 39,
        cpu_GTM = 40,
        cpu_RX = 41,
        cpu_SPT = 42,
        cpu_Num = 43,
        cpu_Generic = 65535
    };
    WORD m_wCPU;
    WORD m_wVariant;
};
static_assert(sizeof(CCPUInfo) == 4, "CCPUInfo is 4 bytes");

// A target address with its memory area and process.
struct CAddress {
    ADDRESS_64 m_aAddress;
    int16_t m_iArea;
    BYTE m_byProcess;
    BYTE m_byReserved;
};
static_assert(sizeof(CAddress) == 8, "CAddress is 8 bytes");

// The library's 64-bit value: an integer in its low-order bytes at the width
// it is stored with, every floating value as a double, or an address.
union alignas(8) SValue {
    enum : int { MAX_INT_BITS = 64, MAX_FLT_BITS = 64 };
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
    BYTE m_abyBytes[8];
};
static_assert(sizeof(SValue) == 8 && alignof(SValue) == 8, "SValue is 8 bytes aligned to 8");

// Records of DuvalinkDebug2::BatchAccess.
struct SBatchAccessHeader {
    enum EFlags : DWORD {
        flWantTimeStamp = 1,
        flAbortIfTooSlow = 2,
        flRealTime = 4,
        flStopResume = 8,
        baDomainDefault = 0,
        baDomainHost = 0x10,
        baDomainEmulator = 0x20,
        baDomainMask = 0xF0
    };
    DWORD m_dwFlags;
    DWORD m_dwNumItems;
    DWORD m_dwNumRuns;
    DWORD m_dwPadding;
    uint64_t m_qwStartAtTime;
    uint64_t m_qwRunInterval;
};
static_assert(sizeof(SBatchAccessHeader) == 32, "SBatchAccessHeader is 32 bytes");

struct SBatchAccessItem {
    enum : int { MAX_DATA_SIZE = 8 };
    enum EFlags : BYTE {
        flRead = 0,
        flWrite = 1,
        flTimeOffsetRel = 8,
        flAccessSizeAuto = 0,
        flAccessSize1MAU = 0x10,
        flAccessSize2MAU = 0x20,
        flAccessSize4MAU = 0x30,
        flAccessSize8MAU = 0x40,
        flAccessSizeMask = 0x70
    };
    BYTE m_byFlags;
    BYTE m_bySize;
    BYTE m_byMemArea;
    BYTE m_byReserved;
    ADDRESS_64 m_aAddress;
    BYTE m_abyData[MAX_DATA_SIZE];
    uint64_t m_qwTimeOffset;
};
static_assert(sizeof(SBatchAccessItem) == 24, "SBatchAccessItem is 24 bytes");
static_assert(offsetof(SBatchAccessItem, m_qwTimeOffset) == 16, "SBatchAccessItem layout");

struct SBatchAccessItemResult {
    enum EResult : BYTE { resOK = 0, resAccess = 1, resTimeout = 2 };
    BYTE m_byResult;
    BYTE m_abyData[SBatchAccessItem::MAX_DATA_SIZE];
    BYTE m_abyPadding[7];
    uint64_t m_qwTimeStamp;
};
static_assert(sizeof(SBatchAccessItemResult) == 24, "SBatchAccessItemResult is 24 bytes");
static_assert(offsetof(SBatchAccessItemResult, m_qwTimeStamp) == 16, "SBatchAccessItemResult layout");

// Slots 0 to 2 of every interface.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID &iid, void **ppObject) = 0;
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;

protected:
    ~IUnknown() = default;
};

// The code cache: an image of target code as items, each a contiguous
// address range with its bytes, kept in address order. The library's
// factory Duvalink::CreateObject makes one with the ids below; its
// operations sit at fixed slots, the unused ones reserved.
inline constexpr CLSID CLSID_CodeCache = {0xBC7CDF5A, 0x59AA, 0x487A, {0xAD, 0x34, 0x90, 0x4E, 0xAE, 0x2B, 0x1D, 0x73}};
inline constexpr IID IID_ICodeCache = {0x33155704, 0x87F1, 0x4CC4, {0x95, 0xA6, 0x7E, 0xE8, 0x42, 0x36, 0xB4, 0x47}};

// Flags of the code cache's operations, at namespace level as scripts name them.
enum ECodeCacheCopy : DWORD { cfNoData = 0, cfData = 1 };
enum ECodeCacheDifType : DWORD { dtEqual = 0, dtNotIn1 = 1, dtNotIn2 = 2, dtDif = 3 };
// Kind k of a difference is selected by bit 1 << k.
enum ECodeCacheDifFlags : DWORD {
    dfReportEqual = 1,
    dfReportNotIn1 = 2,
    dfReportNotIn2 = 4,
    dfReportDif = 8,
    dfReportAllDif = 0xE,
    dfReportAll = 0xF
};
// The third argument of Save.
enum ECodeCacheSaveFlags : DWORD { sfAddressSize4 = 2, sfAddressSize8 = 3, sfAddressMask = 3, sfData = 4 };
enum ECodeCacheFileFlags : DWORD {
    lFormatAuto = 0,
    lFormatMotorolaS = 1,
    lFormatIntelHex = 2,
    lFormatBinary = 3,
    lFormatMask = 0xF,
    lAllowOverlap = 0x10,
    lSaveBytes10 = 0,
    lSaveBytes20 = 0x20,
    lSaveBytes40 = 0x40,
    lSaveBytes80 = 0x60,
    lSaveBytesMask = 0x60
};
enum ECodeCacheReportFlags : DWORD { rfTypeNormal = 0, rfTypeDif = 1, rfTypeMask = 3, rfAppend = 4, rfAlign = 8 };

// Results of Load, Save and Report; they share their values with other
// codes of the library and keep texts of their own.
constexpr HRESULT E_OPEN = static_cast<HRESULT>(0x80040000u);
constexpr HRESULT E_FORMAT = static_cast<HRESULT>(0x80040001u);
constexpr HRESULT E_OVERLAPPING = static_cast<HRESULT>(0x80040002u);
constexpr HRESULT E_ADDRESSRANGE = static_cast<HRESULT>(0x80040003u);

// One item of a code cache, owned by the cache. Its data pointer stays
// valid until ReleaseData, whatever happens to the cache meanwhile.
class ICodeCacheItem {
public:
    virtual DWORD GetAddress() = 0;
    virtual DWORD GetLastAddress() = 0;
    virtual DWORD GetSize() = 0;
    virtual const BYTE *GetData() = 0;
    virtual void ReleaseData(const BYTE *data) = 0;

protected:
    ~ICodeCacheItem() = default;
};

struct ICodeCache;

// The request of ICodeCache::Report. The 32-bit library's record is 44
// bytes; here the three pointers are native, the fields keep their order at
// natural alignment and m_dwSize carries sizeof(SCodeCacheReport).
struct SCodeCacheReport {
    DWORD m_dwSize;
    ICodeCache *m_pFirst;          // a difference report's two caches, else null
    ICodeCache *m_pSecond;
    DWORD m_dwReserved1;
    const char *m_pszFormat;       // the line, with %ADDR%, %SIZE%, %DATA%, %DATA1%, %DATA2%
    BYTE m_abyReserved2[16];
    BYTE m_byAddressDigits;        // hexadecimal digits of %ADDR%, 8
    BYTE m_bySizeDigits;           // hexadecimal digits of %SIZE%, 8
    WORD m_wReserved3;
    DWORD m_dwAlignment;           // with rfAlign no line crosses a multiple of it
};
static_assert(offsetof(SCodeCacheReport, m_pFirst) == 8, "SCodeCacheReport layout");
static_assert(offsetof(SCodeCacheReport, m_pSecond) == 16, "SCodeCacheReport layout");
static_assert(offsetof(SCodeCacheReport, m_dwReserved1) == 24, "SCodeCacheReport layout");
static_assert(offsetof(SCodeCacheReport, m_pszFormat) == 32, "SCodeCacheReport layout");
static_assert(offsetof(SCodeCacheReport, m_abyReserved2) == 40, "SCodeCacheReport layout");
static_assert(offsetof(SCodeCacheReport, m_byAddressDigits) == 56, "SCodeCacheReport layout");
static_assert(offsetof(SCodeCacheReport, m_bySizeDigits) == 57, "SCodeCacheReport layout");
static_assert(offsetof(SCodeCacheReport, m_wReserved3) == 58, "SCodeCacheReport layout");
static_assert(offsetof(SCodeCacheReport, m_dwAlignment) == 60, "SCodeCacheReport layout");
static_assert(sizeof(SCodeCacheReport) == 64, "SCodeCacheReport is 64 bytes here");

struct ICodeCache : public IUnknown {
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6() = 0;
    // Merges touching and overlapping bytes into one item; later bytes win.
    virtual void Insert(DWORD address, DWORD size, const BYTE *data) = 0;
    // Cuts the size bytes from address out.
    virtual void Exclude(DWORD address, DWORD size) = 0;
    // Copies the bytes held in the range into buffer and leaves the others;
    // the number of bytes copied.
    virtual DWORD GetBuffer(DWORD address, DWORD size, BYTE *buffer, DWORD reserved1, DWORD reserved2) = 0;
    virtual int GetNumItems() = 0;
    // The index of the item holding address; -1 when none does. With exact
    // 0 the next item above address counts too.
    virtual int FindItem(DWORD address, DWORD exact) = 0;
    // Null for an index outside 0 to GetNumItems() - 1.
    virtual ICodeCacheItem *GetItem(int index) = 0;
    virtual void Clear() = 0;
    virtual HRESULT Reserved14() = 0;
    // The number of bytes held.
    virtual DWORD GetTotal() = 0;
    // The first and the last address held; 0 when empty.
    virtual int GetRange(DWORD *low, DWORD *high) = 0;
    // Replaces the contents by the source's items; cfNoData gives zero bytes.
    virtual void Copy(DWORD flags, ICodeCache *source) = 0;
    virtual HRESULT Reserved18() = 0;
    // A new cache, holding one reference, with the ranges of the kinds the
    // flags select, the first cache's bytes where it has them.
    virtual ICodeCache *Dif(DWORD flags, ICodeCache *second) = 0;
    virtual HRESULT Reserved20() = 0;
    // lFormat* with lAllowOverlap; the third argument is a binary file's address.
    virtual HRESULT Load(DWORD flags, const char *fileName, DWORD address) = 0;
    // lFormat* with lSaveBytes*; the third argument holds the sf* flags.
    virtual HRESULT Save(DWORD flags, const char *fileName, DWORD saveFlags) = 0;
    virtual HRESULT Report(DWORD flags, const char *fileName, const SCodeCacheReport *report) = 0;

protected:
    ~ICodeCache() = default;
};

// The root interface.
class Duvalink : public IUnknown {
public:
    enum ELaunchFlags : DWORD {
        lfStartNever = 0,
        lfStartIfRequired = 1,
        lfStartAlways = 2,
        lfStartExisting = 3,
        lfStartEnumerate = 4,
        lfStartMask = 0xF,
        lfWaitDefault = 0,
        lfWait30ms = 0x10,
        lfWait100ms = 0x20,
        lfWait300ms = 0x30,
        lfWait1s = 0x40,
        lfWait3s = 0x50,
        lfWait10s = 0x60,
        lfWait30s = 0x70,
        lfWaitMask = 0x70,
        lfUseIPCDiscovery = 0x80,
        lfShowDefault = 0,
        lfShowMinimized = 0x100,
        lfShowMaximized = 0x200,
        lfShowHidden = 0x300,
        lfShowMask = 0x300,
        lfSLaunch = 0,
        lfSLaunch1_1_1 = 0x1000,
        lfSLaunchMask = 0x3000
    };

    enum EDetachFlags : DWORD {
        dfCloseServerIfLastClient = 1,
        dfCloseServerUnconditional = 2,
        dfCloseServerMask = 0xF,
        dfCloseAutoSaveDefault = 0,
        dfCloseAutoSaveAll = 0x10,
        dfCloseAutoSaveNone = 0x20,
        dfCloseAutoSaveMask = 0x30
    };

    virtual HRESULT Attach(const char *host, DWORD tcpPort, SConnectParams *params) = 0;
    virtual HRESULT Detach(DWORD flags) = 0;
    virtual HRESULT Launch(DWORD flags, SLaunchParams *params) = 0;
    virtual HRESULT GetLastMessage(DWORD reserved, char *buffer, DWORD size) = 0;
    virtual HRESULT CreateObject(DWORD reserved, const CLSID &clsid, const IID &iid, void **ppObject) = 0;

protected:
    ~Duvalink() = default;
};

class DuvalinkDebug : public IUnknown {
public:
    // The flag word of RunControl: the operation in the low six bits, the
    // wait, polling, tristate and hardware-connection fields or-ed in.
    enum ERunControlFlags : DWORD {
        rNothing = 0,
        rReset = 1,
        rResetAndRun = 2,
        rDownload = 3,
        rStop = 4,
        rRun = 5,
        rStep = 6,
        rStepOver = 7,
        rStepInst = 8,
        rStepOverInst = 9,
        rStepHigh = 10,
        rStepOverHigh = 11,
        rRunUntil = 12,
        rRunUntilReturn = 13,
        rGoto = 14,
        rSnapshot = 15,
        rVerify = 16,
        rDownloadNoCode = 17,
        rAttach = 18,
        rDetach = 19,
        rSlowRunOff = 20,
        rSlowRunOn = 21,
        rRunMask = 0x3F,
        rWaitForStop = 0x80,
        rWaitTimeout10s = 0,
        rWaitTimeout1s = 0x400,
        rWaitTimeout100s = 0x800,
        rWaitTimeoutInf = 0xC00,
        rWaitTimeoutMask = 0xC00,
        rPollingOff = 0x100,
        rPollingOn = 0x200,
        rPollingMask = 0x300,
        rTristateOff = 0x1000,
        rTristateOn = 0x2000,
        rTristateMask = 0x3000,
        rTargetHWConnectOff = 0x4000,
        rTargetHWConnectOn = 0x8000,
        rTargetHWConnectMask = 0xC000
    };

    // The flag word of GetStatus.
    enum EStatusFlags : DWORD {
        tCPU = 0,
        tMask = 0xF,
        rCurrent = 0,
        rRefresh = 0x10,
        rMask = 0xF0,
        sWantStopReason = 0x100
    };

    // Flags of GetAddress: what the name is looked up as; 0 takes it as
    // an expression whose lvalue gives the address.
    enum EGetAddressFlags : DWORD {
        gafExpression = 0,
        gafVariables = 0x1000,
        gafLabels = 0x2000,
        gafFunctions = 0x4000,
        // The type comes back as an SType followed by its SType2 (12 bytes).
        gafType2 = 0x10000
    };

    // Flags of GetSymbol: the kinds of symbol wanted, or-ed with a scope.
    enum ESymbolFlags : DWORD {
        sVariables = 1,
        sLabels = 2,
        sFunctions = 4,
        sLines = 8,
        sConstants = 16,
        sSourceCode = 128,
        sScopeExact = 0,
        sScopeNarrow = 0x4000,
        sScopeWide = 0x8000
    };

    // Flags of GetSourceAddress and GetAddressSource.
    enum ESourceFlags : DWORD { sExact = 1, sAbsolutePath = 2, sReportSize = 4 };

    // The flag word of SetBreakpoint and SetBreakpointCond.
    enum EBreakpointFlags : DWORD {
        bAddress = 0,
        bSymbol = 1,
        bSource = 2,
        bAddrMask = 0x3,
        bHW = 0x8,
        bSet = 0,
        bClear = 0x10,
        bEnable = 0x20,
        bDisable = 0x30,
        bSetMask = 0xF0,
        bAll = 0x40,
        bReapply = 0x80,
        bHW_accAny = 0,
        bHW_accRD = 0x10000,
        bHW_accWR = 0x20000,
        bHW_accRW = 0x30000,
        bHW_accFetch = 0x40000,
        bHW_accMask = 0x70000,
        bHW_EntireObject = 0x80000,
        bHW_SizeDefault = 0,
        bHW_Size1 = 0x100000,
        bHW_Size2 = 0x200000,
        bHW_Size4 = 0x300000,
        bHW_Size8 = 0x400000,
        bHW_SizeMask = 0xF00000,
        bHW_DataLSB0 = 0x100,
        bHW_DataLSB1 = 0x200,
        bHW_DataLSB2 = 0x400,
        bHW_DataLSB3 = 0x800,
        bHW_DataLSB4 = 0x1000,
        bHW_DataLSB5 = 0x2000,
        bHW_DataLSB6 = 0x4000,
        bHW_DataLSB7 = 0x8000,
        bHW_DataMask = 0xFF00
    };

    // Access flags of memory, value, register and expression operations.
    enum EAccessFlags : DWORD {
        fMonitor = 0,
        fRealTime = 1,
        fMemMask = 3,
        fCore = 0,
        fSFR = 4,
        fRegMask = 12,
        fCacheNever = 0,
        fCacheDefault = 16,
        fCacheStop = 32,
        fCacheCode = 48,
        fCacheMask = 48,
        fNoRefresh = 64,
        fAccessFlagsMask = 255
    };

    // Flags of Evaluate and Modify, or-ed with the access flags.
    enum EEvaluate : DWORD {
        efDefaultMemAreaDisplay = 0,
        efNoMemAreaDisplay = 0x1000100,
        efVagueFloatEqual = 0x200,
        efIgnorePointerAssignType = 0x400,
        efType2 = 0x10000,
        efAllowTernaryOperator = 0x20000,
        mfModifyToResult = 0x1000000
    };

    enum EEndian : int { endianLittle = 0, endianBig = 1 };

    virtual HRESULT GetInfo(CCPUInfo *cpuInfo) = 0;
    virtual HRESULT GetAddress(DWORD flags, const char *expression, BYTE *memArea, ADDRESS_64 *address,
                               DWORD *size, SType *type) = 0;
    virtual HRESULT GetSymbol(DWORD flags, BYTE memArea, ADDRESS_64 address, char *buffer, DWORD size) = 0;
    virtual HRESULT GetSourceAddress(DWORD flags, const char *fileName, DWORD line, ADDRESS_64 *addresses,
                                     DWORD *count) = 0;
    virtual HRESULT GetAddressSource(DWORD flags, ADDRESS_64 address, char *fileName, DWORD fileNameSize,
                                     DWORD *line) = 0;
    virtual HRESULT ReadMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs, BYTE *data,
                               BYTE bytesPerMAU, BYTE *accessStatus) = 0;
    virtual HRESULT WriteMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs,
                                const BYTE *data, BYTE bytesPerMAU, BYTE *accessStatus) = 0;
    virtual HRESULT ReadRegister(DWORD accessFlags, const char *name, SValue *value, SType *type) = 0;
    virtual HRESULT WriteRegister(DWORD accessFlags, const char *name, const SValue *value,
                                  const SType *type) = 0;
    virtual HRESULT ReadValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, SValue *value,
                              const SType *type) = 0;
    virtual HRESULT WriteValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, const SValue *value,
                               const SType *type) = 0;
    virtual HRESULT Evaluate(DWORD flags, const char *expression, char *result, DWORD resultSize, SValue *value,
                             SType *type) = 0;
    virtual HRESULT Modify(DWORD flags, const char *expression, char *text, DWORD textSize,
                           const SValue *value, const SType *type) = 0;
    virtual HRESULT GetStatus(DWORD flags, SCPUStatus *status) = 0;
    virtual HRESULT SetBreakpoint(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                                  DWORD lineOrValue) = 0;
    // With rWaitForStop the call waits for the stop, and SIGINT (Ctrl-C)
    // stops the CPU and ends the wait with S_OK: the wait installs its own
    // SIGINT handler (unless SIGINT is ignored), then unblocks SIGINT in the
    // calling thread. On return the caller's mask and handler come back, in
    // this order, and a SIGINT that arrived is raised again on the calling
    // thread. A caller may so block SIGINT before it last looks for one and
    // lose none.
    virtual HRESULT RunControl(DWORD flags, BYTE memArea, ADDRESS_64 address) = 0;

protected:
    ~DuvalinkDebug() = default;
};

class DuvalinkDebug2 : public DuvalinkDebug {
public:
    // The flag word of Download: entry index, action, list and options.
    enum EDownloadFlags : DWORD {
        dIndexMask = 0xFF,
        dActionMask = 0x700,
        daDownload = 0x100,
        daDLFromList = 0x200,
        daAddToList = 0x300,
        daGet = 0x400,
        daRemove = 0x500,
        daRemoveAll = 0x600,
        dListMask = 0x3000,
        dListMain = 0,
        dListTarget = 0x1000,
        dForceConvert = 0x4000,
        dRealTime = 0x10000,
        dAbsolutePath = 0x20000
    };

    virtual HRESULT GetInfo2(DWORD size, SDebugInfo2 *info) = 0;
    virtual HRESULT BatchAccess(DWORD accessFlags, const SBatchAccessHeader *header,
                                const SBatchAccessItem *items, SBatchAccessItemResult *results) = 0;
    virtual HRESULT WriteRunWaitRead(DWORD arg1, DWORD arg2, DWORD arg3, DWORD arg4) = 0;
    // A download (as also RunControl's downloads, CodeCacheOp's and the
    // project's builds) reads and compiles its files: SIGINT ends it as it
    // ends RunControl's wait, with its handler, mask and raising again.
    virtual HRESULT Download(DWORD flags, char *fileName, DWORD fileNameSize, SDownloadConfig *config,
                             char *options, DWORD optionsSize) = 0;
    // operation 1 launches a further core (index not counting the primary
    // core), 2 reads a core's workspace, 3 launches a core indexed with the
    // primary core as 0; the workspace comes back as text in the buffer
    virtual HRESULT Core(DWORD operation, DWORD index, char *buffer, DWORD size) = 0;
    virtual HRESULT SetBreakpointCond(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                                      DWORD lineOrValue, DWORD conditionCount, const char *condition) = 0;
    virtual HRESULT CodeCacheOp(DWORD operation, ICodeCache *cache, DWORD memArea, DWORD param,
                                const char *fileName, const char *secondFileName) = 0;
    virtual HRESULT StackUsage(DWORD operation, SStackUsage *usage) = 0;

protected:
    ~DuvalinkDebug2() = default;
};

// One option request of DuvalinkIDE3::Option: the value going in or coming
// out and the caller's output buffer. The IDE writes at most
// m_dwStringOutSize bytes into m_pszStringOut.
struct SOptionValue {
    DWORD m_dwSize;               // sizeof(SOptionValue)
    char m_cPathSeparator;        // 0: '.'
    char m_cValueSeparator;       // 0: ':'
    char m_cOptionSeparator;      // 0: a line feed
    BYTE m_bySideEffects;
    const char *m_pszStringIn;
    char *m_pszStringOut;
    DWORD m_dwStringOutSize;
    DWORD m_dwInteger;
    double m_dFloat;
    void *m_pResult;              // interface handed out by descriptor and menu requests
};
static_assert(offsetof(SOptionValue, m_cPathSeparator) == 4, "SOptionValue layout");
static_assert(offsetof(SOptionValue, m_pszStringIn) == 8, "SOptionValue layout");

class DuvalinkIDE : public IUnknown {
public:
    // Application: the window field, the message-box hook and the open interface.
    enum EApplicationFlags : DWORD {
        afWindowActivate = 1,
        afWindowMinimize = 2,
        afWindowRestore = 3,
        afWindowMaximize = 4,
        afWindowMove = 5,
        afWindowMask = 0xF,
        afHookMsgBoxSet = 0x10,
        afHookMsgBoxClr = 0x20,
        afHookMsgBoxGet = 0x30,
        afHookMsgBoxAll = 0x40,
        afHookMsgBoxAllClr = 0x50,
        afHookMsgBoxMask = 0x70,
        afKADRO_Disconnect = 0x100,
        afKADRO_Mask = 0xF00
    };

    // Document and Workspace: the file-action field.
    enum EFileFlags : DWORD {
        ffClose = 1,
        ffCloseAll = 2,
        ffSave = 3,
        ffSaveAs = 4,
        ffSaveAsPrompt = 5,
        ffSaveAll = 6,
        ffNew = 7,
        ffNewPrompt = 8,
        ffOpen = 9,
        ffOpenPrompt = 10,
        ffCloseDiscard = 11,
        ffSaveAsOverwrite = 12,
        ffOpenOrNew = 13,
        ffSaveCopyAsOverwrite = 14,
        ffIsOpen = 15,
        ffActionMask = 0xF,
        ffCreateObjectOnly = 0x10
    };

    // Document: the fields of the flag word beyond the file action.
    enum EDocumentFlags : DWORD {
        dmMarkSet = 0x10000,
        dmMarkClear = 0x20000,
        dmMarkPos = 0x30000,
        dmMarkMask = 0x30000,
        dfFocus = 0x40000,
        dfSpecialWindow = 0x80000,
        dtText = 0,
        dtAnalyzer = 0x1000000,
        dtCodeCoverage = 0x2000000,
        dtDataCoverage = 0x3000000,
        dtMask = 0xF000000,
        dwTerminal = 0x1000000,
        dwDisassembly = 0x2000000,
        dwBreakpoints = 0x3000000,
        daStart = 0x10000000,
        daStop = 0x20000000,
        daStatus = 0x30000000,
        daResume = 0x40000000,
        daSelect = 0x50000000,
        daExport = 0x60000000,
        daExportV = 0x70000000,
        daSetExportFormat = 0x80000000,
        daDeactivate = 0x90000000,
        daReset = 0xA0000000,
        daStart1 = 0xB0000000,
        daAbort = 0xC0000000,
        daDirty = 0xD0000000,
        daMask = 0xF0000000
    };

    // OR-ed into the flag word of an export.
    enum EDocumentExportParameter : DWORD {
        deFormatMask = 0xFF,
        deScopeAll = 0,
        deScopeSelection = 0x100,
        deScopeMask = 0xF00
    };

    // The numeric parameter of daReset.
    enum EDocumentResetParameter : DWORD {
        drContent = 1,
        drItem = 2,
        drConfigAll = 0x10,
        drConfigSelected = 0x20,
        drConfigPresetInit = 0x30,
        drConfigPresetApply = 0x40,
        drConfigMask = 0xF0,
        drItemMask = 0xFF000000
    };

    // The numeric parameter of daStatus.
    enum EDocumentStatusParameter : DWORD {
        dsReturnFlags = 1,
        dsDomainDefault = 0,
        dsDomainSession = 2,
        dsDomainDocument = 4,
        dsDomainMask = 0xE
    };

    // The numeric parameter of daStop.
    enum EAnalyzerStopParameter : DWORD {
        asStopSamplingOrAnalyzingAndWait = 0,
        asSampling = 1,
        asUploading = 2,
        asAnalyzing = 3,
        asSerializing = 4,
        asStopActionMask = 0xF
    };

    // Status bits of a status query, default domain.
    enum EAnalyzerStatusFlags : DWORD {
        sfaErrorsInBuffer = 0x100,
        sfaBufferOverrun = 0x200,
        sfaLoading = 0x400,
        sfaRecordingError = 0x800,
        sfaWaiting = 0x1000,
        sfaEmpty = 0x2000,
        sfaOpening = 0x4000
    };

    // Status bits of a status query, session domain.
    enum ESessionStatusFlags : DWORD {
        sfasRecorderIdle = 0,
        sfasRecorderWaiting = 0x100,
        sfasRecorderSampling = 0x200,
        sfasRecorderMask = 0x300,
        sfasLoading = 0x400,
        sfasAnalyzing = 0x800,
        sfasOverrun = 0x4000,
        sfasError = 0x8000
    };

    // Status bits of a status query, document domain.
    enum EDocumentStatusFlags : DWORD {
        sfadSerializing = 0x100,
        sfadNoData = 0x200,
        sfadIsDirty = 0x400,
        sfadCanStart = 0x800
    };

    virtual HRESULT Application(DWORD flags, SApplicationInfo *info) = 0;
    virtual HRESULT Document(DWORD flags, const char *fileName, const char *text, DWORD number) = 0;
    virtual HRESULT Workspace(DWORD flags, const char *fileName) = 0;

protected:
    ~DuvalinkIDE() = default;
};

// Each IDE interface extends the one before it, so that a DuvalinkIDE3
// pointer reaches every slot of DuvalinkIDE and DuvalinkIDE2.
class DuvalinkIDE2 : public DuvalinkIDE {
public:
    // The top four bits of a service's flags name its domain.
    enum EServiceFlags : DWORD {
        sfiDebug = 0x10000000,
        sfiIDE = 0x30000000
    };

    virtual HRESULT Service(DWORD flags, const GUID &service, DWORD inputSize, const void *input,
                            DWORD outputSize, void *output, DWORD *returnedSize) = 0;

protected:
    ~DuvalinkIDE2() = default;
};

class DuvalinkIDE3 : public DuvalinkIDE2 {
public:
    // The option request's flag word.
    enum EOptionFlags : DWORD {
        ofString = 1,
        ofInteger = 2,
        ofFloat = 3,
        ofOptionsMap = 0xE,
        ofTypeMask = 0xF,
        ofURL = 0xF0,
        ofDestMask = 0xF0,
        ofMenuStructure = 0x400000,
        ofDynamicAdd = 0x1000000,
        ofDynamicRemove = 0x2000000,
        ofDynamicSize = 0x3000000,
        ofDynamicMask = 0x3000000,
        ofService = 0x4000000,
        ofDataDescriptor = 0x20000000,
        ofCommit = 0x40000000,
        ofRead = 0x80000000
    };

    virtual HRESULT GetInfo(DWORD size, SIDEInfo *info) = 0;
    virtual HRESULT Option(DWORD flags, const char *path, const char *name, SOptionValue *value) = 0;
    virtual HRESULT Service1(DWORD flags, const GUID &service, DWORD input1Size, const void *input1,
                             DWORD input2Size, const void *input2, DWORD output1Size, void *output1,
                             DWORD output2Size, void *output2, DWORD *returnedSize) = 0;

protected:
    ~DuvalinkIDE3() = default;
};

// One hit of a profiled area as the older profiler reports it: the area's
// handle, the area's value at the hit and the time of the hit.
struct SProfilerHistory {
    DWORD m_dwHandle;
    DWORD m_dwValue;
    QWORD m_qwTime;
};
static_assert(sizeof(SProfilerHistory) == 16, "SProfilerHistory is 16 bytes");
static_assert(offsetof(SProfilerHistory, m_qwTime) == 8, "SProfilerHistory layout");

// The code address at which the older profiler starts recording.
struct SProfilerStartingPoint {
    BYTE m_byMemArea;
    BYTE m_abyReserved[3];
    ADDRESS_64 m_aAddress;
};
static_assert(sizeof(SProfilerStartingPoint) == 8, "SProfilerStartingPoint is 8 bytes");
static_assert(offsetof(SProfilerStartingPoint, m_aAddress) == 4, "SProfilerStartingPoint layout");

// The older profiler's information record: capability flags, the numbers of
// execution and data areas and the width of single-data profiling.
struct SProfilerInfo {
    DWORD m_dwFlags;
    DWORD m_dwNumExecAreas;
    DWORD m_dwNumDataAreas;
    BYTE m_bySingleDataWidth;
    BYTE m_abyReserved[3];
};
static_assert(sizeof(SProfilerInfo) == 16, "SProfilerInfo is 16 bytes");
static_assert(offsetof(SProfilerInfo, m_bySingleDataWidth) == 12, "SProfilerInfo layout");

// The older profiler interface. The SDK names its types only: the legacy
// profiler controller that would call it can never be built.
class DuvalinkProfiler : public IUnknown {
public:
    // Bits of SProfilerInfo::m_dwFlags; bit 3 is not used.
    enum ECapabilityFlags : DWORD {
        pcAvailable = 0x1,
        pcStartingPoint = 0x2,
        pcExecution = 0x4,
        pcData = 0x10,
        pcSingleData = 0x20,
        pcSingleDataAddress = 0x40,
        pcSingleDataSize = 0x80
    };
    // What a configuration profiles and where the recording starts.
    enum EConfigFlags : DWORD {
        cfExecution = 0x1,
        cfData = 0x2,
        cfAreasMask = 0x3,
        cfStartImmediately = 0x0,
        cfStartAtAddress = 0x10,
        cfStartAtSymbol = 0x20,
        cfStartAtStartingPoint = 0x30,
        cfStartMask = 0x30
    };
    // How a status query answers.
    enum EGetStatusFlags : DWORD {
        gsDefault = 0x0,
        gsUpload = 0x1,
        gsAnalyze = 0x2
    };

protected:
    ~DuvalinkProfiler() = default;
};

class DuvalinkProfiler2 : public DuvalinkProfiler {
protected:
    ~DuvalinkProfiler2() = default;
};

// The build status that DuvalinkProject::GetStatus fills (12 bytes).
struct SProjectStatus {
    enum EState : DWORD {
        stateIdle = 0,
        stateIdleWError = 1,
        stateConfigError = 2,
        stateActive = 3
    };

    DWORD m_dwState;
    DWORD m_dwNumErrors;
    DWORD m_dwNumWarnings;
};
static_assert(sizeof(SProjectStatus) == 12, "SProjectStatus is 12 bytes");
static_assert(offsetof(SProjectStatus, m_dwNumErrors) == 4, "errors at 4");
static_assert(offsetof(SProjectStatus, m_dwNumWarnings) == 8, "warnings at 8");

// The build manager of the IDE's open project. Operation answers 0 when done;
// a build finishes inside the call, and GetStatus tells how it went.
class DuvalinkProject : public IUnknown {
public:
    // The flag word of Operation.
    enum EOperationFlags : DWORD {
        ofCustom = 1,
        ofCompile = 2,
        ofLink = 3,
        ofMake = 4,
        ofBuild = 5,
        ofDependencies = 6,
        ofIsUpToDate = 7,
        ofSetTarget = 8,
        ofExport = 9,
        ofImport = 10,
        ofStop = 15,
        ofOperationMask = 0xF,
        ofSuppressPostLinkActions = 0x10
    };

    // The flag word of Option: the action, the entry index of ofaEnum and
    // the form of paths.
    enum EOptionFlags : DWORD {
        ofaGet = 0x10000,
        ofaEnum = 0x20000,
        ofaSet = 0x30000,
        ofaAdd = 0x40000,
        ofaRmv = 0x50000,
        ofaMov = 0x60000,
        ofaMask = 0xF0000,
        ofaRelativePaths = 0x100000,
        ofaEnumIndexMask = 0xFFFF
    };

    virtual HRESULT Operation(DWORD flags, const char *param1, const char *param2) = 0;
    virtual HRESULT GetStatus(DWORD flags, SProjectStatus *status) = 0;
    // The buffer carries the value in (set, add, move) or out (get, enum).
    virtual HRESULT Option(DWORD flags, const char *scope, const char *option, char *buffer,
                           DWORD bufferSize) = 0;
    virtual HRESULT GetInfo(DWORD size, void *info) = 0;

protected:
    ~DuvalinkProject() = default;
};

class DuvalinkCoverage : public IUnknown {
protected:
    ~DuvalinkCoverage() = default;
};

// The IDE's test interface: target-side test cases for one function, their
// variables and stubs, persistent variables and the system test (handle 0).
// Every operation answers 0 on success; GetLastError then tells why another
// answer failed.
class DuvalinkTest : public IUnknown {
public:
    // First argument of Control.
    enum EControl : DWORD {
        controlReset = 0,
        controlTestCaseInit = 1,
        controlTestCaseClean = 2,
        controlTestCaseRun = 3,
        controlTestCaseAbort = 4,
        controlTestCasePause = 5,
        controlTestCaseSetDebugMode = 6,
        controlTestBatchBegin = 20,
        controlTestBatchEnd = 21,
        controlPersistentVariablesInit = 101,
        controlPersistentVariablesClean = 102,
        controlPersistentVariablesApply = 103,
        controlSystemTest = 256,
        controlSystemTestInit = 257,
        controlSystemTestClean = 258,
        controlSystemTestRun = 259,
        controlSystemTestStop = 260
    };

    // First argument of GetStatus.
    enum EStatusFlags : DWORD {
        sfQueryTestCase = 1,
        sfQueryStub = 2,
        sfTestCase = 3,
        sfStub = 4,
        sfException = 5
    };

    enum EState : DWORD {
        stateOffline = 1,
        stateInitialized = 2,
        stateRunning = 3,
        stateEnded = 4,
        stateStub = 5,
        stateUnexpectedStop = 6,
        stateAborted = 7,
        statePaused = 8,
        statePersistentReady = 9,
        stateSystemTest = 10,
        stateStop = 11,
        stateException = 12,
        stateTimeOut = 13
    };

    enum EStubState : DWORD {
        stateStubNotActive = 1,
        stateStubActive = 2
    };

    // A bit set, first argument of EvaluateExpression and ModifyExpression.
    enum EExpressionFlags : DWORD {
        efVagueFloatEqual = 1,
        efIgnoreLocalScope = 2,
        efUseRealTimeAccess = 4,
        efModifyParameter = 8
    };

    // First argument of GetInfo: what it reports in its number and its text.
    enum EInfo : DWORD {
        // The test case used last: its handle (0 for none), its function.
        infoTestCase = 1,
        // The test variables that names resolve to first: their count and
        // their list "name: type; ...".
        infoVariables = 2,
        // The persistent variables: their count and their list.
        infoPersistentVariables = 3,
        // The target's generation: how often the target was reset or given
        // a program since the IDE started; the text names the last of them,
        // "reset" or "download" (empty before the first).
        infoTargetGeneration = 4,
        // How the last run of the test case used last (the system test's
        // when there is none) came to its end address: 0 by its function's
        // return, or while it has not come there; 1 when it came there
        // otherwise (a client set the PC there, or SP is not where the
        // return leaves it), the text naming what happened.
        infoRunEnd = 5,
        // A number that differs from an earlier answer of this item
        // whenever infoTestCase, infoTargetGeneration or infoRunEnd would
        // now answer another number than at that earlier answer: one query
        // tells that none of the three changed.
        infoChanges = 6,
        // How often a program was given to the target since the IDE
        // started (resets do not count): what was found in the program
        // stays valid while this stays.
        infoDownloads = 7
    };

    enum ECreateVariableEx : DWORD {
        cveRegularVariable = 1,
        cvePersistentVariable = 2
    };

    enum EDeleteVariableEx : DWORD {
        dveRegularVariable = 1,
        dvePersistentVariable = 2
    };

    enum EStubFlags : DWORD {
        sfeAutoBreakpoints = 0,
        sfeCustomBreakpoints = 1
    };

    // Codes of GetLastError; higher ones name the library's other failures.
    enum EError : DWORD {
        errorOK = 0,
        errorInvalidTransition = 1,
        errorInvalidTestCase = 2
    };

    virtual HRESULT GetLastError(DWORD reserved, DWORD *errorCode, char *buffer, DWORD size) = 0;
    virtual HRESULT CreateTestCase(DWORD *handle, const char *functionName) = 0;
    virtual HRESULT DestroyTestCase(DWORD handle) = 0;
    virtual HRESULT CreateParameter(DWORD handle, DWORD index, const char *name, const char *value) = 0;
    virtual HRESULT CreateReturnValue(DWORD handle, const char *name) = 0;
    virtual HRESULT CreateVariable(DWORD *handle, const char *name, const char *type) = 0;
    virtual HRESULT DestroyVariable(DWORD handle) = 0;
    virtual HRESULT CreateStub(DWORD *stubHandle, const char *functionName) = 0;
    virtual HRESULT DestroyStub(DWORD stubHandle) = 0;
    virtual HRESULT CreateStubParameter(DWORD stubHandle, DWORD index, const char *name) = 0;
    virtual HRESULT CreateStubReturnValue(DWORD stubHandle, const char *name) = 0;
    virtual HRESULT EvaluateExpression(DWORD flags, const char *expression, char *result, DWORD size) = 0;
    virtual HRESULT ModifyExpression(DWORD flags, const char *variable, char *result, DWORD size,
                                     const char *value) = 0;
    virtual HRESULT Control(DWORD code, DWORD handle) = 0;
    virtual HRESULT GetStatus(DWORD flags, DWORD handle, DWORD *value) = 0;
    virtual HRESULT CreateRealtimeStub(DWORD *handle, const char *text) = 0;
    virtual HRESULT CreateUserStub(DWORD *handle, const char *stubbedFunction, const char *replacement) = 0;
    virtual HRESULT GetInfo(DWORD what, DWORD *value, char *buffer, DWORD size) = 0;
    virtual HRESULT CreateVariableEx(DWORD kind, DWORD *handle, const char *name, const char *type) = 0;
    virtual HRESULT DeleteVariableEx(DWORD kind, const char *name) = 0;
    virtual HRESULT SetTestCaseTimeOut(DWORD timeOut) = 0;
    virtual HRESULT CreateStubEx(DWORD flags, const char *functionName, DWORD *stubHandle) = 0;

protected:
    ~DuvalinkTest() = default;
};

// One channel of the hardware-in-the-loop unit, owned by the information
// object that listed it.
class IHILChannel {
public:
    enum EFlags : DWORD { mc_fl_Available = 0x80000000 };
    enum EChannelType : DWORD { mc_cit_DIN = 0, mc_cit_DOUT = 1, mc_cit_AIN = 2, mc_cit_AOUT = 3 };
    enum EPropertyStr : DWORD { psUnit = 0, psQualifiedName = 1 };
    enum EPropertyInt : DWORD { piDefault = 0 };
    enum EPropertyFlt : DWORD { pfAMin = 0, pfAMax = 1 };

    virtual const char *Name() = 0;
    virtual DWORD Flags() = 0;
    virtual DWORD Type() = 0;
    virtual DWORD Index() = 0;
    // Null for an unknown property.
    virtual const char *PropertyStr(DWORD property) = 0;
    virtual int PropertyInt(DWORD property) = 0;
    virtual double PropertyFlt(DWORD property) = 0;

protected:
    ~IHILChannel() = default;
};

class IHILChannels {
public:
    virtual DWORD size() = 0;
    // Null for an index outside 0 to size() - 1.
    virtual IHILChannel *at(DWORD index) = 0;

protected:
    ~IHILChannels() = default;
};

// What DuvalinkHIL::GetInfo hands out: the unit's channels as they were at
// the request, until the object's last Release.
class IHILInfo : public IUnknown {
public:
    virtual IHILChannels *Channels() = 0;

protected:
    ~IHILInfo() = default;
};

// The request of DuvalinkHIL::GetInfo. The caller zeroes it and sets the
// objects it wants in m_dwFlags; the IDE fills them and clears the bits of
// the objects it did not fill. 12 bytes in the 32-bit library; here the
// pointers are native, so the size passed is sizeof(SHILInfo).
struct SHILInfo {
    enum EFlags : DWORD { hiDescriptor = 1, hiChannels = 4 };

    DWORD m_dwFlags;
    IHILInfo *m_pDescriptor;
    IHILInfo *m_pChannels;
};
static_assert(offsetof(SHILInfo, m_dwFlags) == 0, "SHILInfo layout");
static_assert(offsetof(SHILInfo, m_pDescriptor) == sizeof(void *), "SHILInfo layout");
static_assert(offsetof(SHILInfo, m_pChannels) == 2 * sizeof(void *), "SHILInfo layout");
static_assert(sizeof(SHILInfo) == 3 * sizeof(void *), "SHILInfo holds a word and two pointers");

// The hardware-in-the-loop unit of the debug hardware. Values are texts of
// "path:value" pairs, one pair per line, with "." between the parts of a
// path.
class DuvalinkHIL : public IUnknown {
public:
    static constexpr char cValueSeparator = ':';
    static constexpr char cPathValuePairSeparator = '\n';
    static constexpr char cPathSeparator = '.';

    // The flags and the action of Action.
    enum EActionFlags : DWORD { afNone = 0, afActionString = 1 };
    enum EAction : DWORD { aSnapshot = 0, aCommit = 1 };

    // size is sizeof(SHILInfo). DUVALINK_E_NOT_AVAILABLE when the IDE has
    // no HIL module.
    virtual HRESULT GetInfo(DWORD size, SHILInfo *info) = 0;
    // Answers the values of the paths (one per line) as "path:value" lines;
    // DUVALINK_E_SIZE when they do not fit the buffer.
    virtual HRESULT Read(DWORD reserved1, DWORD reserved2, const char *paths, char *buffer, DWORD size) = 0;
    virtual HRESULT Write(DWORD reserved1, DWORD reserved2, const char *values) = 0;
    // With afActionString the action is named by text instead of action.
    virtual HRESULT Action(DWORD flags, DWORD action, const char *text) = 0;

protected:
    ~DuvalinkHIL() = default;
};

// The IDE's device-programming unit. Every request is one Operation whose
// first argument, the operation word, names what to do and how; the second
// selects the device.
class DuvalinkUMI : public IUnknown {
public:
    enum EOperation : DWORD {
        wOpWrite = 0x000,
        wOpRead = 0x100,
        wOpFlush = 0x200,
        wOpErase = 0x300,
        wOpVerify = 0x400,
        wOpBlankCheck = 0x500,
        wOpSecure = 0x600,
        wOpUnsecure = 0x700,
        wOpSecureCheck = 0x800,
        wOpReadHASH = 0x900,
        wOpReadPgmState = 0xA00,
        wOpGetLastError = 0xB00,
        wOpMask = 0xF00,
        // The whole device instead of the range of the two addresses.
        wScopeDevice = 0x1000,
        wProgDevice = 0,
        wProgCache = 0x4000,
        wProgMask = 0x4000,
        // The format of a file to write.
        wFileFormatAuto = 0,
        wFileFormatBin = 0x10000,
        wFileFormatS = 0x20000,
        wFileFormatHex = 0x30000,
        wFileFormatMask = 0xF0000
    };
    // Bytes of a hash that wOpReadHASH writes.
    static constexpr DWORD HASH_SIZE = 4;

    // DUVALINK_E_UMI_FAIL when the unit fails; wOpGetLastError then gives
    // its text.
    virtual HRESULT Operation(DWORD operation, DWORD device, DWORD address1, DWORD address2, BYTE *buffer,
                              const char *fileName) = 0;

protected:
    ~DuvalinkUMI() = default;
};

class DuvalinkAnalyzer : public IUnknown {
protected:
    ~DuvalinkAnalyzer() = default;
};

// What the IDE hands out for an option's data-descriptor request: the
// option's items with their types, as read-only objects owned by the
// descriptor, which the caller gives back through its Release.
namespace DataDescriptor {

class IDataDescriptor;
class IItemDescriptor;
class IEnumMap;

class IItemDescriptors {
public:
    virtual DWORD size() = 0;
    virtual IItemDescriptor *at(DWORD index) = 0;

protected:
    ~IItemDescriptors() = default;
};

class IEnumMaps {
public:
    virtual DWORD size() = 0;
    virtual IEnumMap *at(DWORD index) = 0;

protected:
    ~IEnumMaps() = default;
};

class IEnumMap {
public:
    virtual int Value() = 0;
    virtual const char *Name() = 0;
    virtual const char *Info() = 0;
    virtual DWORD Options() = 0;

protected:
    ~IEnumMap() = default;
};

class IDataDescriptor {
public:
    enum EType : DWORD { tGroup = 0, tBool = 1, tInteger = 2, tFloat = 3, tString = 4, tList = 5 };

    virtual DWORD Type() = 0;
    virtual DWORD Size() = 0;
    // Members of a group, null otherwise.
    virtual IItemDescriptors *Struct() = 0;
    // Named values, null when the option has none.
    virtual IEnumMaps *Enum() = 0;
    // The item of a list, null otherwise.
    virtual IDataDescriptor *Container() = 0;

protected:
    ~IDataDescriptor() = default;
};

class IItemDescriptor {
public:
    virtual const char *Name() = 0;
    virtual IDataDescriptor *DataDescriptor() = 0;
    // The number of items of a list, 1 for anything else.
    virtual DWORD Dimension() = 0;
    virtual DWORD ArrayIndex() = 0;
    virtual const char *Info() = 0;
    virtual DWORD Options() = 0;
    virtual DWORD EnumOptions() = 0;
    virtual DWORD Offset() = 0;
    // The value as text; empty for groups and lists.
    virtual const char *Data() = 0;

protected:
    ~IItemDescriptor() = default;
};

class IDescriptor : public IUnknown {
public:
    virtual IItemDescriptors *VariableDescriptors() = 0;

protected:
    ~IDescriptor() = default;
};

}  // namespace DataDescriptor

// What the IDE hands out for a menu-structure request, given back through
// its Release.
namespace velm {

class IMenuItems;

class IMenuItem {
public:
    enum EType : DWORD { tItem = 0, tMenu = 1, tSeparator = 2 };
    enum EState : DWORD { stateEnabled = 1, stateChecked = 2, stateDialogBox = 4 };

    virtual DWORD Type() = 0;
    virtual const char *Name() = 0;
    virtual DWORD Command() = 0;
    virtual DWORD State() = 0;
    // The items of a menu, null for an item or a separator.
    virtual IMenuItems *MenuItems() = 0;

protected:
    ~IMenuItem() = default;
};

class IMenuItems {
public:
    virtual DWORD size() = 0;
    virtual IMenuItem *at(DWORD index) = 0;

protected:
    ~IMenuItems() = default;
};

class IPropertyList;

// A node of a tree of named text properties; the library owns the nodes.
class IProperty {
public:
    virtual const char *Key() = 0;
    virtual const char *Value() = 0;
    // Null when the node has no children.
    virtual IPropertyList *Properties() = 0;

protected:
    ~IProperty() = default;
};

class IPropertyList {
public:
    virtual unsigned size() = 0;
    virtual IProperty *at(unsigned index) = 0;

protected:
    ~IPropertyList() = default;
};

class IMenuStructure : public IUnknown {
public:
    virtual IMenuItems *Root() = 0;
    virtual IMenuItem *RootItem() = 0;

protected:
    ~IMenuStructure() = default;
};

}  // namespace velm

// A reference-counted byte buffer that the library resizes and fills.
class IBuffer : public IUnknown {
public:
    virtual void Resize(unsigned size) = 0;
    virtual unsigned Size() = 0;
    virtual BYTE *Data() = 0;

protected:
    ~IBuffer() = default;
};

// The IDE-plugin interface: what the IDE knows of the loaded program.
// Root objects (globals, configuration, stack frames, expression types,
// disassembly, SFRs) are reference-counted and given back through their
// Release; the lists and items inside a root live until then.
namespace solvane {

// A read-only list inside a root object.
template <class T>
class IVector {
public:
    virtual int size() = 0;
    // Null for an index outside 0 to size() - 1.
    virtual T *at(int index) = 0;

protected:
    ~IVector() = default;
};

// The library's extended 12-byte type descriptor: the SType fields, then
// the kind of type and two words whose meaning depends on that kind.
struct SType2 : SType {
    enum EType2 : BYTE {
        t2Regular = 0,
        t2BitField = 1,
        t2Enum = 2,
        t2Struct = 3,
        t2Union = 4,
        t2Class = 5,
        t2Pointer = 6,
        t2Reference = 7,
        t2Array = 8,
        t2Function = 9
    };
    BYTE m_byType2;
    BYTE m_byReserved;
    DWORD m_dw1;
    DWORD m_dw2;
};
static_assert(sizeof(SType2) == 12, "SType2 is 12 bytes");

struct SInfo {
    DWORD m_dwNumRegisters;
};

struct SRegisterInfo {
    char m_szRegName[16];
    SType m_Type;
};

// One decoded instruction, owned by the instruction list of a globals object.
struct SInstruction {
    enum EFlags : WORD {
        flFlowSequential = 0,
        flFlowDirectJump = 1,
        flFlowIndirectJump = 2,
        flFlowMask = 3,
        flConditional = 4,
        flCall = 8,
        flRelative = 0x10,
        flWrite = 0x20,
        flRead = 0x40
    };

    virtual const char *OpCode() = 0;

    ADDRESS_64 m_aAddress;
    ADDRESS_64 m_aJumpTarget;
    WORD m_wFlags;
    BYTE m_byInstrSize;
    BYTE m_byMemAccessSize;

protected:
    ~SInstruction() = default;
};

class IType;
class IVariable;
class IFunction;
class ICallee;
class ICaller;
class IModule;
class ITypedef;
class IMacro;
class IPartition;
class IStackFrame;
class IDisassemblyLine;
class ISFR;
class ISFRValueMap;

typedef IVector<IVariable> IVariables;
typedef IVector<IFunction> IFunctions;
typedef IVector<ICallee> ICallees;
typedef IVector<ICaller> ICallers;
typedef IVector<IModule> IModules;
typedef IVector<IType> ITypes;
typedef IVector<ITypedef> ITypedefs;
typedef IVector<IMacro> IMacros;
typedef IVector<IPartition> IPartitions;
typedef IVector<IStackFrame> IStackFrames;
typedef IVector<IDisassemblyLine> IDisassemblyLines;
typedef IVector<ISFR> ISFRs;
typedef IVector<ISFRValueMap> ISFRValueMaps;
typedef IVector<SInstruction> IInstructions;

class IVariable {
public:
    enum EType : DWORD {
        tSimple = 0,
        tPointer = 1,
        tReference = 2,
        tArray = 3,
        tStruct = 4,
        tUnion = 5,
        tClass = 6,
        tFunction = 7
    };

    virtual const char *Name() = 0;
    virtual const char *QualifiedName() = 0;
    virtual const char *TypeName() = 0;
    virtual DWORD NumBytes() = 0;
    virtual EType Type() = 0;
    // Elements of an array, 0 for anything else.
    virtual DWORD ArrayDimension() = 0;
    virtual WORD Module() = 0;
    virtual const char *Scope() = 0;
    virtual int ArrayFirstElement() = 0;
    virtual BYTE MemArea() = 0;
    virtual ADDRESS_64 Address() = 0;
    virtual ADDRESS_64 Size() = 0;
    virtual IType *GetIType() = 0;

protected:
    ~IVariable() = default;
};

class IFunction {
public:
    virtual const char *Name() = 0;
    virtual const char *Scope() = 0;
    virtual const char *ReturnTypeName() = 0;
    virtual WORD Module() = 0;
    virtual IVariables *Parameters() = 0;
    virtual IVariables *Variables() = 0;
    virtual const char *QualifiedName() = 0;
    virtual BYTE MemArea() = 0;
    virtual ADDRESS_64 Address() = 0;
    virtual ADDRESS_64 Size() = 0;
    virtual const char *SignatureName() = 0;
    virtual bool HasVarParams() = 0;
    virtual ICallees *Callees() = 0;
    virtual ICallers *Callers() = 0;

protected:
    ~IFunction() = default;
};

class ICallee {
public:
    virtual ADDRESS_64 CallSite() = 0;
    // False for a call through a pointer, whose callee is unknown.
    virtual bool DirectCall() = 0;
    virtual ADDRESS_64 Callee() = 0;

protected:
    ~ICallee() = default;
};

class ICaller {
public:
    virtual ADDRESS_64 CallSite() = 0;

protected:
    ~ICaller() = default;
};

class IModule {
public:
    virtual const char *Name() = 0;
    // Ends with a path separator.
    virtual const char *Path() = 0;

protected:
    ~IModule() = default;
};

class IType {
public:
    virtual const char *TypeName() = 0;
    virtual const SType2 *Type() = 0;

protected:
    ~IType() = default;
};

class ITypedef {
public:
    virtual const char *Name() = 0;
    virtual const char *TypeName() = 0;

protected:
    ~ITypedef() = default;
};

class IMacro {
public:
    virtual const char *Name() = 0;
    virtual const char *Value() = 0;

protected:
    ~IMacro() = default;
};

class IPartition {
public:
    virtual const char *Name() = 0;
    virtual const char *Path() = 0;

protected:
    ~IPartition() = default;
};

class IGlobals : public IUnknown {
public:
    virtual IVariables *Variables() = 0;
    virtual IVariables *Labels() = 0;
    virtual IModules *Modules() = 0;
    virtual IFunctions *Functions() = 0;
    virtual ITypes *Types() = 0;
    virtual ITypedefs *Typedefs() = 0;
    virtual IMacros *Macros() = 0;
    virtual IInstructions *Instructions() = 0;

protected:
    ~IGlobals() = default;
};

class IConfiguration : public IUnknown {
public:
    virtual IPartitions *Partitions() = 0;

protected:
    ~IConfiguration() = default;
};

class IStackFrame {
public:
    virtual DWORD Address() = 0;
    virtual BYTE MemoryArea() = 0;
    virtual const char *FileName() = 0;
    virtual DWORD LineNumber() = 0;
    virtual const char *FunctionName() = 0;
    virtual IVariables *Variables() = 0;
    virtual IVariables *Arguments() = 0;
    // Null when the frame's code belongs to no known function.
    virtual IFunction *Function() = 0;
    virtual int Partition() = 0;

protected:
    ~IStackFrame() = default;
};

class IStackFrameInfo : public IUnknown {
public:
    // Innermost frame first.
    virtual IStackFrames *StackFrames() = 0;

protected:
    ~IStackFrameInfo() = default;
};

class IExpressionType : public IUnknown {
public:
    virtual IVariable *Expression() = 0;
    // The members of a structure or union, empty for anything else.
    virtual IVariables *Children() = 0;

protected:
    ~IExpressionType() = default;
};

class IDisassemblyLine {
public:
    virtual ADDRESS_64 Address() = 0;
    virtual const char *OpCode() = 0;
    virtual const char *OpCodeArgs() = 0;
    virtual const char *FileName() = 0;
    virtual DWORD LineNumber() = 0;
    virtual const char *FunctionName() = 0;
    virtual ADDRESS_64 FunctionOffset() = 0;
    virtual bool IsBranch() = 0;
    virtual bool IsCall() = 0;
    virtual bool IsIndirect() = 0;
    virtual bool IsConditional() = 0;
    virtual BYTE Length() = 0;
    virtual ADDRESS_64 BranchTarget() = 0;

protected:
    ~IDisassemblyLine() = default;
};

class IDisassemblyBlock : public IUnknown {
public:
    virtual IDisassemblyLines *Lines() = 0;

protected:
    ~IDisassemblyBlock() = default;
};

class ISFRValueMap {
public:
    virtual const char *String() = 0;
    virtual DWORD Value() = 0;
    virtual const char *Description() = 0;

protected:
    ~ISFRValueMap() = default;
};

class ISFR {
public:
    enum EProperties : DWORD { pRead = 1, pWrite = 2, pSubReg = 4, pFloat = 16 };

    // What SFRValue takes; 0 for a group without a value of its own.
    virtual DWORD Handle() = 0;
    virtual bool HasValue() = 0;
    virtual const char *Name() = 0;
    virtual DWORD BitSize() = 0;
    virtual DWORD Properties() = 0;
    virtual ISFRValueMaps *ValueMaps() = 0;
    virtual ISFRs *SFRs() = 0;
    virtual const char *Description() = 0;
    virtual ADDRESS_64 Address() = 0;
    virtual DWORD BitOffset() = 0;

protected:
    ~ISFR() = default;
};

class ICPUSFR : public IUnknown {
public:
    virtual const char *CPUName() = 0;
    virtual ISFRs *SFRs() = 0;
    // A named property of the CPU's register description; empty when unknown.
    virtual const char *Property(const char *name) = 0;

protected:
    ~ICPUSFR() = default;
};

class DuvalinkEclipse : public IUnknown {
public:
    // Contents and partition of GetGlobals.
    enum EGlobalsFlags : DWORD {
        gvfVariables = 1,
        gvfLabels = 2,
        gvfModules = 4,
        gvfFunctions = 8,
        gvfTypes = 0x10,
        gvfTypedefs = 0x20,
        gvfMacros = 0x40,
        gvfInstructions = 0x80,
        gvfMask = 0xFFF,
        gvfSortAddress = 0x10000,
        gvfSortName = 0x20000,
        gvfSortMask = 0xF0000,
        gvfPartitionSpecify = 0,
        gvfPartitionDefault = 0x100000,
        gvfPartitionCurrent = 0x200000,
        gvfPartitionMask = 0x300000
    };
    // Symbols shown in disassembly.
    enum EDisassemblyFlags : DWORD {
        dfSymNone = 0,
        dfSymSymbols = 1,
        dfSymSymbolsAndValues = 2,
        dfSymMask = 3
    };
    enum EStackFrameFlags : DWORD { sfiActiveFrameOnly = 1, sfiAbsolutePath = 2 };
    enum ECPUSFRFlags : DWORD { gcsSFRs = 1, gcsGPRs = 2, gcsAreas = 4 };
    enum ESFRValueFlags : DWORD {
        svRead = 1,
        svWrite = 2,
        svWriteThenRead = 3,
        svNoRefresh = 0x10,
        svErrorInfo = 0x20
    };
    enum ERemoteFileOperation : DWORD {
        rfoExists = 1,
        rfoDelete = 2,
        rfoRead = 3,
        rfoWrite = 4,
        rfoOpMask = 15
    };

    // S_FALSE and a null object when the expression has no type.
    virtual HRESULT GetExpressionType(DWORD flags, const char *expression, IExpressionType **type) = 0;
    virtual HRESULT GetCPUSFR(DWORD flags, ICPUSFR **sfrs) = 0;
    // The form that IDE 9.9 offers: no error text.
    virtual HRESULT SFRValue(DWORD flags, DWORD handle, SValue *value) = 0;
    virtual HRESULT SFRValue(DWORD flags, DWORD handle, SValue *value, char *errorText, DWORD errorTextSize) = 0;
    virtual HRESULT GetConfiguration(DWORD flags, IConfiguration **configuration) = 0;
    virtual HRESULT GetDisassemblySrc(DWORD flags, const char *fileName, int lineNumber, int numLines,
                                      IDisassemblyBlock **block) = 0;
    virtual HRESULT GetDisassemblyAdr(DWORD flags, BYTE memArea, ADDRESS_64 startAddress, ADDRESS_64 numMAUs,
                                      IDisassemblyBlock **block) = 0;
    virtual HRESULT GetGlobals(DWORD flags, DWORD partition, IGlobals **globals) = 0;
    virtual HRESULT GetRegisterInfo(DWORD flags, int registerIndex, SRegisterInfo *info) = 0;
    virtual HRESULT GetStackFrameInfo(DWORD flags, IStackFrameInfo **info) = 0;
    // Selects the frame, by its index in the stack-frame list, in which
    // expressions are evaluated until the target runs again.
    virtual HRESULT SetStackFrameContext(DWORD flags, DWORD context) = 0;
    virtual HRESULT GetInfo(DWORD flags, SInfo *info) = 0;
    // Works on a file as the IDE's host sees it; rfoRead fills the buffer,
    // rfoWrite writes its content.
    virtual HRESULT RemoteFileOperation(DWORD operation, const char *path, DWORD *param1, DWORD *param2,
                                        IBuffer *buffer) = 0;

protected:
    ~DuvalinkEclipse() = default;
};

}  // namespace solvane

constexpr const char DUVALINK_DLL_NAME[] = "Duvalink.dll";
constexpr const char DUVALINK_CREATE_OBJECT_EXPORT[] = "Duvalink_CreateObject";
constexpr const char DUVALINK_GET_INFO_EXPORT[] = "Duvalink_GetInfo";

// Required: creates the root object of the class id.
typedef HRESULT (*PFN_Duvalink_CreateObject)(const CLSID *clsid, void **ppObject);
// Optional: describes the library.
typedef HRESULT (*PFN_Duvalink_GetInfo)(SDuvalinkInfo *info);

// The debug port's flash service (DuvalinkIDE2::Service in the debug domain
// sfiDebug): erases, secures or unsecures the whole flash (argument -1) or
// one sector (argument n >= 0).
namespace DebugService_Flash {

inline constexpr GUID SERVICE_Flash = {0xFFB97EA4, 0x2832, 0x405A, {0x9D, 0x1D, 0x82, 0x34, 0xBD, 0x73, 0x01, 0xB3}};

enum EOperation : DWORD { opErase = 1, opSecure = 2, opUnsecure = 3 };

struct SFlash_IN {
    DWORD m_dwOperation;
    int32_t m_iArgument;
};
static_assert(sizeof(SFlash_IN) == 8, "SFlash_IN has the documented size");
static_assert(offsetof(SFlash_IN, m_iArgument) == 4, "SFlash_IN layout");

// m_bResult is nonzero when the operation succeeded.
struct SFlash_OUT {
    DWORD m_bResult;
};
static_assert(sizeof(SFlash_OUT) == 4, "SFlash_OUT has the documented size");

}  // namespace DebugService_Flash

// The debug port's JTAG services (DuvalinkIDE3::Service1 in the debug
// domain): a raw scan of the chain, the on-chip-debug registers, and single
// JTAG lines (DuvalinkIDE2::Service), the OCD port's tristate being line 9.
namespace DebugService_JTAG {

inline constexpr GUID SERVICE_Scan = {0x84FB4BE5, 0x92E8, 0x4C70, {0xAC, 0x5B, 0x96, 0x2C, 0xCF, 0xE7, 0x7C, 0xA5}};
inline constexpr GUID SERVICE_OCD = {0x121DC76D, 0x88D8, 0x4AD0, {0xA5, 0x86, 0x6A, 0x6A, 0xC1, 0x00, 0xFD, 0x1B}};
inline constexpr GUID SERVICE_Line = {0x551642EE, 0x5F12, 0x464C, {0xBA, 0xB8, 0x88, 0x9F, 0x85, 0x71, 0xB0, 0xCC}};

// Values of SScan_IN::m_dwScanFlags.
enum EScanFlags : DWORD {
    JTAG_SCAN_IR = 0,
    JTAG_SCAN_DR = 1,
    JTAG_SCAN_MASK = 1,
    JTAG_EXIT_RTI = 0,
    JTAG_EXIT_SDRS = 2,
    JTAG_EXIT_P = 4,
    JTAG_EXIT_MASK = 6,
    JTAG_flRTI_IR = 0,
    JTAG_flRTI_DR = 1,
    JTAG_flSDRS_IR = 2,
    JTAG_flSDRS_DR = 3,
    JTAG_flP_IR = 4,
    JTAG_flP_DR = 5,
    JTAG_flInvertOrder = 8,
    JTAG_flShortTDO_TDI = 16,
    JTAG_flPAUSE_EXIT2 = 32,
    JTAG_flOverridePrePostFix = 256,
    // No TDI data follows the head.
    JTAG_flIgnoreTDI = 512,
    // No TDO data is wanted back.
    JTAG_flIgnoreTDO = 1024,
    JTAG_flTestLogicReset_RTI = 2048
};

enum EResetFlags : DWORD { JTAG_flResetByTRSTPin = 1, JTAG_flResetByTMS_RTI = 2 };

enum ELines : DWORD {
    lOCD_TRISTATE = 9,
    lJTAG_TCK = 10,
    lJTAG_TRST = 11,
    lJTAG_TMS = 12,
    lJTAG_TDI = 13,
    lJTAG_TDO = 14
};

// The head of a scan; the TDI bytes travel as the second input, the TDO
// bytes come back as the second output.
struct SScan_IN {
    DWORD m_dwFlags;
    DWORD m_dwScanFlags;
    DWORD m_dwNumBits;
    WORD m_wIRPrefix;
    WORD m_wIRPostfix;
    WORD m_wDRPrefix;
    WORD m_wDRPostfix;
};
static_assert(sizeof(SScan_IN) == 20, "SScan_IN has the documented size");
static_assert(offsetof(SScan_IN, m_wDRPostfix) == 18, "SScan_IN layout");

struct SScan_OUT {
    DWORD m_dwResult;
};
static_assert(sizeof(SScan_OUT) == 4, "SScan_OUT has the documented size");

struct SLine_IN {
    DWORD m_dwFlags;
    DWORD m_dwLine;
    DWORD m_dwState;
};
static_assert(sizeof(SLine_IN) == 12, "SLine_IN has the documented size");

struct SLine_OUT {
    DWORD m_dwState;
};
static_assert(sizeof(SLine_OUT) == 4, "SLine_OUT has the documented size");

// The head of an OCD register access; (m_dwNumBits + 7) / 8 data bytes go
// with it, as the second input of a write or the second output of a read.
enum EOCDAccess : DWORD { ocdRead = 1, ocdWrite = 2 };

struct SOCD_IN {
    DWORD m_dwFlags;
    DWORD m_dwAccess;
    DWORD m_dwRegister;
    DWORD m_dwNumBits;
};
static_assert(sizeof(SOCD_IN) == 16, "SOCD_IN has the documented size");
static_assert(offsetof(SOCD_IN, m_dwNumBits) == 12, "SOCD_IN layout");

struct SOCD_OUT {
    DWORD m_dwResult;
};
static_assert(sizeof(SOCD_OUT) == 4, "SOCD_OUT has the documented size");

}  // namespace DebugService_JTAG

// The debug hardware's data-acquisition unit (DuvalinkIDE3::Service1 in the
// debug domain): one command record in, one answer record out, and for the
// read command the samples as the second output.
namespace DebugService_DAQ {

inline constexpr GUID SERVICE_DAQ = {0x5D027E7D, 0x1F4A, 0x47B9, {0xAA, 0x88, 0x2C, 0x45, 0x9D, 0xF3, 0x51, 0x9D}};

enum ECommand : BYTE {
    cmdEnableGlobal = 0,
    cmdDisableGlobal = 1,
    cmdInfo = 2,
    cmdStatus = 3,
    cmdRead = 4,
    cmdReset = 5,
    cmdEnableCore = 6,
    cmdDisableCore = 7,
    cmdAdd = 8
};

// Item kinds, in the high nibble of an item's flags; the sampling period is
// the low nibble.
enum EItemKind : BYTE { kindMemory = 0, kindDigital = 1, kindAnalog = 2, kindAnalogMode = 3 };

struct SDAQ_IN {
    BYTE m_byCommand;
    BYTE m_abyReserved1[3];
    BYTE m_byFlags;
    BYTE m_bySize;
    BYTE m_byMemArea;
    BYTE m_byReserved2;
    DWORD m_dwAddress;
    DWORD m_dwMaxSamples;
};
static_assert(sizeof(SDAQ_IN) == 16, "SDAQ_IN has the documented size");
static_assert(offsetof(SDAQ_IN, m_dwMaxSamples) == 12, "SDAQ_IN layout");

struct SDAQ_Info {
    WORD m_wMaxItems;
    WORD m_wNumItems;
    DWORD m_dwBufSize;
    DWORD m_dwTick_ns;
    BYTE m_byCoreID;
    BYTE m_byMaxItemSize;
    BYTE m_abyReserved[2];
};
static_assert(sizeof(SDAQ_Info) == 16, "SDAQ_Info has the documented size");

// Each flag is true only when it is 1.
struct SDAQ_Status {
    QWORD m_qwTime;
    DWORD m_dwLastLoopTime;
    DWORD m_dwNumSamplesAvailable;
    DWORD m_dwNumLoops;
    DWORD m_dwOverflow;
    DWORD m_dwGlobalEnable;
    DWORD m_dwCoreEnable;
};
static_assert(sizeof(SDAQ_Status) == 32, "SDAQ_Status has the documented size");

struct SDAQ_OUT {
    DWORD m_dwReserved1;
    SDAQ_Info m_Info;
    DWORD m_dwReserved2;
    SDAQ_Status m_Status;
    WORD m_wItemIndex;
    BYTE m_byItemCore;
    BYTE m_byReverseBytes;
    DWORD m_dwNumSamples;
};
static_assert(sizeof(SDAQ_OUT) == 64, "SDAQ_OUT has the documented size");
static_assert(offsetof(SDAQ_OUT, m_Info) == 4 && offsetof(SDAQ_OUT, m_Status) == 24 &&
                  offsetof(SDAQ_OUT, m_wItemIndex) == 56 && offsetof(SDAQ_OUT, m_dwNumSamples) == 60,
              "SDAQ_OUT layout");

struct SDAQ_Sample {
    WORD m_wIndex;
    BYTE m_byCore;
    BYTE m_byLength;
    BYTE m_abyData[12];
    QWORD m_qwTime;
};
static_assert(sizeof(SDAQ_Sample) == 24, "SDAQ_Sample has the documented size");
static_assert(offsetof(SDAQ_Sample, m_qwTime) == 16, "SDAQ_Sample layout");

}  // namespace DebugService_DAQ

// The IDE's TULV script service (DuvalinkIDE2::Service in the IDE domain
// sfiIDE): one function of the service per call.
namespace TULVService {

inline constexpr GUID SERVICE_TULV = {0x7F9EF709, 0x3257, 0x444B, {0x8B, 0x30, 0xF4, 0xD7, 0xEB, 0x6F, 0xE0, 0xD1}};

struct STULV_IN {
    enum EFunction : BYTE {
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
        fAPI_HBRENMOR_First = 128,
        fAPI_HBRENMOR_SetTraceOperation = 128,
        fAPI_HBRENMOR_SetTraceTrigger = 129,
        fAPI_HBRENMOR_WriteID = 130,
        fAPI_HBRENMOR_SetMapping = 131,
        fAPI_HBRENMOR_SetClock = 132,
        fAPI_HBRENMOR_SetAccessBP = 133,
        fAPI_HBRENMOR_ClearAccessBP = 134,
        fAPI_HBRENMOR_SetAccessBP1 = 135,
        fAPI_HBRENMOR_SetParameter = 136,
        fAPI_HBRENMOR_WriteID2 = 137,
        fAPI_HBRENMOR_Last = 191
    };

    BYTE m_byFunction;
    char m_szString1[256];
    char m_szString2[256];
    char m_szString3[256];
    char m_szString4[256];
    BYTE m_abyReserved[3];
    int32_t m_lInt1;
    int32_t m_lInt2;
    int32_t m_lInt3;
    int32_t m_lInt4;
    int32_t m_lInt5;
    int32_t m_lInt6;
    int32_t m_lInt7;
    int32_t m_lInt8;
};
static_assert(sizeof(STULV_IN) == 1060, "STULV_IN has the documented size");
static_assert(offsetof(STULV_IN, m_szString4) == 769 && offsetof(STULV_IN, m_lInt1) == 1028, "STULV_IN layout");
static_assert(STULV_IN::fAPITerminalConnect == 78, "the function numbers run from 0 to 78");

struct STULV_OUT {
    int32_t m_lRetVal;
    char m_szPrint[4096];
};
static_assert(sizeof(STULV_OUT) == 4100, "STULV_OUT has the documented size");

}  // namespace TULVService

// The MPC55xx debug service (DuvalinkIDE3::Service1 in the debug domain):
// the MMU's TLB entries, read all at once or written one by one.
namespace DebugService_MPC55xx {

inline constexpr GUID SERVICE_MPC55xx = {0x67B43622, 0x0AE2, 0x4E39, {0xAF, 0xF2, 0x02, 0xF5, 0xD9, 0xB8, 0x02, 0xF1}};

enum EOperation : DWORD { opReadTLB = 1, opWriteTLB = 2 };

// The MMU assist registers of one TLB entry.
struct STLBEntry {
    DWORD m_dwMAS1;
    DWORD m_dwMAS2;
    DWORD m_dwMAS3;
    DWORD m_dwMAS4;
    DWORD m_dwMAS6;
};
static_assert(sizeof(STLBEntry) == 20, "STLBEntry has the documented size");

constexpr DWORD NUM_TLB_ENTRIES = 256;

struct STLB_IN {
    DWORD m_dwOperation;
    DWORD m_dwIndex;
    STLBEntry m_Entry;
};
static_assert(sizeof(STLB_IN) == 28, "STLB_IN has the documented size");

struct STLB_OUT {
    BYTE m_abyHeader[32];
    STLBEntry m_aEntries[NUM_TLB_ENTRIES];
};
static_assert(sizeof(STLB_OUT) == 5152, "STLB_OUT has the documented size");
static_assert(offsetof(STLB_OUT, m_aEntries) == 32, "STLB_OUT layout");

}  // namespace DebugService_MPC55xx
