// The connection library's interfaces and records that no controller's file
// registers, with their constants and operations.
%{
#include <vector>

namespace {

// The interfaces that QueryInterface can hand to a script, by their ids.
template <class Interface>
IUnknown *velm_asUnknown(void *object)
{
    return static_cast<Interface *>(object);
}

struct VelmInterfaceClass {
    const IID *m_pIID;
    swig_type_info **m_ppType;
    IUnknown *(*m_pfnAsUnknown)(void *object);
};

const VelmInterfaceClass VELM_INTERFACE_CLASSES[] = {
    {&IID_Duvalink, &SWIGTYPE_p_Duvalink, velm_asUnknown<Duvalink>},
    {&IID_DuvalinkIDE, &SWIGTYPE_p_DuvalinkIDE, velm_asUnknown<DuvalinkIDE>},
    {&IID_DuvalinkIDE2, &SWIGTYPE_p_DuvalinkIDE2, velm_asUnknown<DuvalinkIDE2>},
    {&IID_DuvalinkIDE3, &SWIGTYPE_p_DuvalinkIDE3, velm_asUnknown<DuvalinkIDE3>},
    {&IID_DuvalinkDebug, &SWIGTYPE_p_DuvalinkDebug, velm_asUnknown<DuvalinkDebug>},
    {&IID_DuvalinkDebug2, &SWIGTYPE_p_DuvalinkDebug2, velm_asUnknown<DuvalinkDebug2>},
    {&IID_DuvalinkProfiler2, &SWIGTYPE_p_DuvalinkProfiler2, velm_asUnknown<DuvalinkProfiler2>},
    {&IID_DuvalinkProject, &SWIGTYPE_p_DuvalinkProject, velm_asUnknown<DuvalinkProject>},
    {&IID_DuvalinkCoverage, &SWIGTYPE_p_DuvalinkCoverage, velm_asUnknown<DuvalinkCoverage>},
    {&IID_DuvalinkTest, &SWIGTYPE_p_DuvalinkTest, velm_asUnknown<DuvalinkTest>},
    {&IID_DuvalinkHIL, &SWIGTYPE_p_DuvalinkHIL, velm_asUnknown<DuvalinkHIL>},
    {&IID_DuvalinkUMI, &SWIGTYPE_p_DuvalinkUMI, velm_asUnknown<DuvalinkUMI>},
    {&solvane::IID_DuvalinkEclipse, &SWIGTYPE_p_solvane__DuvalinkEclipse, velm_asUnknown<solvane::DuvalinkEclipse>},
};

// The id is checked before the library is asked, so that the reference the
// library hands out always finds a proxy to hold it.
PyObject *velm_queryInterface(IUnknown *self, const GUID &iid)
{
    const VelmInterfaceClass *found = 0;
    for (const VelmInterfaceClass &each : VELM_INTERFACE_CLASSES) {
        if (*each.m_pIID == iid) {
            found = &each;
            break;
        }
    }
    if (found == 0) {
        VELM_THROW(IllegalArgumentException, VELM_MSG_UNKNOWN_INTERFACE);
    }
    void *object = 0;
    const HRESULT result = self->QueryInterface(iid, &object);
    if (result != S_OK || object == 0) {
        throw VELM_EXC(IOException, VELM_MSG_NO_INTERFACE).addData("result", std::to_string(result));
    }
    IUnknown *unknown = found->m_pfnAsUnknown(object);
    PyObject *proxy = velm_newRoot(unknown, object, *found->m_ppType);
    unknown->Release();
    return proxy;
}

}  // namespace
%}

// The library's result codes, at module level as the library names them, so
// that scripts compare the interfaces' answers with them (signed, as the
// answers are).
%constant HRESULT S_OK = S_OK;
%constant HRESULT S_FALSE = S_FALSE;
%constant HRESULT DUVALINK_S_MSG_FAIL = DUVALINK_S_MSG_FAIL;
%constant HRESULT DUVALINK_S_MSG_WARN = DUVALINK_S_MSG_WARN;
%constant HRESULT DUVALINK_S_SIZE = DUVALINK_S_SIZE;
%constant HRESULT DUVALINK_E_MSG_FAIL = DUVALINK_E_MSG_FAIL;
%constant HRESULT DUVALINK_S_STATUS_1 = DUVALINK_S_STATUS_1;
%constant HRESULT DUVALINK_S_STATUS_2 = DUVALINK_S_STATUS_2;
%constant HRESULT DUVALINK_S_STATUS_3 = DUVALINK_S_STATUS_3;
%constant HRESULT DUVALINK_S_STATUS_4 = DUVALINK_S_STATUS_4;
%constant HRESULT DUVALINK_S_STATUS_FLAGSMASK = DUVALINK_S_STATUS_FLAGSMASK;
%constant HRESULT E_FAIL = E_FAIL;
%constant HRESULT DUVALINK_E_CONNECT_FAILED = DUVALINK_E_CONNECT_FAILED;
%constant HRESULT DUVALINK_E_VERSION_CONFLICT = DUVALINK_E_VERSION_CONFLICT;
%constant HRESULT DUVALINK_E_ALREADY_CONNECTED = DUVALINK_E_ALREADY_CONNECTED;
%constant HRESULT DUVALINK_E_NOT_CONNECTED = DUVALINK_E_NOT_CONNECTED;
%constant HRESULT DUVALINK_E_FILE_NOT_FOUND = DUVALINK_E_FILE_NOT_FOUND;
%constant HRESULT DUVALINK_E_CAN_NOT_ACCESS = DUVALINK_E_CAN_NOT_ACCESS;
%constant HRESULT DUVALINK_E_BAD_ID = DUVALINK_E_BAD_ID;
%constant HRESULT DUVALINK_E_NOT_SIMPLE_TYPE = DUVALINK_E_NOT_SIMPLE_TYPE;
%constant HRESULT DUVALINK_E_ERROR = DUVALINK_E_ERROR;
%constant HRESULT DUVALINK_E_NO_BREAKPOINT = DUVALINK_E_NO_BREAKPOINT;
%constant HRESULT DUVALINK_E_NOT_AVAILABLE = DUVALINK_E_NOT_AVAILABLE;
%constant HRESULT DUVALINK_E_SIZE = DUVALINK_E_SIZE;
%constant HRESULT DUVALINK_E_ALREADY_EXISTS = DUVALINK_E_ALREADY_EXISTS;
%constant HRESULT DUVALINK_E_TIMEOUT = DUVALINK_E_TIMEOUT;
%constant HRESULT DUVALINK_E_BUSY = DUVALINK_E_BUSY;
%constant HRESULT DUVALINK_E_ROUTING = DUVALINK_E_ROUTING;
%constant HRESULT DUVALINK_E_UMI_FAIL = DUVALINK_E_UMI_FAIL;

// The root interface, with its launch and detach flags.
VELM_LIBRARY_INTERFACE(Duvalink)
class Duvalink {
public:
    enum ELaunchFlags {
        lfStartNever = 0, lfStartIfRequired = 1, lfStartAlways = 2, lfStartExisting = 3, lfStartEnumerate = 4,
        lfStartMask = 0xF, lfWaitDefault = 0, lfWait30ms = 0x10, lfWait100ms = 0x20, lfWait300ms = 0x30,
        lfWait1s = 0x40, lfWait3s = 0x50, lfWait10s = 0x60, lfWait30s = 0x70, lfWaitMask = 0x70,
        lfUseIPCDiscovery = 0x80, lfShowDefault = 0, lfShowMinimized = 0x100, lfShowMaximized = 0x200,
        lfShowHidden = 0x300, lfShowMask = 0x300, lfSLaunch = 0, lfSLaunch1_1_1 = 0x1000, lfSLaunchMask = 0x3000
    };
    enum EDetachFlags {
        dfCloseServerIfLastClient = 1, dfCloseServerUnconditional = 2, dfCloseServerMask = 0xF,
        dfCloseAutoSaveDefault = 0, dfCloseAutoSaveAll = 0x10, dfCloseAutoSaveNone = 0x20, dfCloseAutoSaveMask = 0x30
    };

    HRESULT Detach(DWORD flags);
    HRESULT GetLastMessage(DWORD reserved, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
};

// The later IDE interfaces: services and options. Their operations take
// records with pointers or raw memory, which scripts reach through the IDE
// controller.
VELM_LIBRARY_INTERFACE(DuvalinkIDE2)
class DuvalinkIDE2 : public DuvalinkIDE {
public:
    enum EServiceFlags { sfiDebug = 0x10000000, sfiIDE = 0x30000000 };
};

VELM_LIBRARY_INTERFACE(DuvalinkIDE3)
class DuvalinkIDE3 : public DuvalinkIDE2 {
public:
    // Unsigned, as the top bits are used.
    static const DWORD ofString = 1;
    static const DWORD ofInteger = 2;
    static const DWORD ofFloat = 3;
    static const DWORD ofOptionsMap = 0xE;
    static const DWORD ofTypeMask = 0xF;
    static const DWORD ofURL = 0xF0;
    static const DWORD ofDestMask = 0xF0;
    static const DWORD ofMenuStructure = 0x400000;
    static const DWORD ofDynamicAdd = 0x1000000;
    static const DWORD ofDynamicRemove = 0x2000000;
    static const DWORD ofDynamicSize = 0x3000000;
    static const DWORD ofDynamicMask = 0x3000000;
    static const DWORD ofService = 0x4000000;
    static const DWORD ofDataDescriptor = 0x20000000;
    static const DWORD ofCommit = 0x40000000;
    static const DWORD ofRead = 0x80000000;
};

// Coverage: the interface and its range record have no operations or fields
// of their own yet; scripts can hold them and keep ranges in a vector.
VELM_LIBRARY_INTERFACE(DuvalinkCoverage)
class DuvalinkCoverage {
};

// Records that the library names but no operation fills yet: empty shells.
%inline %{
struct SProcessID {
};
struct CMMUInfo {
};
struct SCoverageRange {
};
struct SStartingPoint {
};
struct SProfilerEncode {
};
%}
VELM_VALUE_RECORD(SCoverageRange)
VELM_CONTAINER(CoverageRangeVector, std::vector<SCoverageRange>)
