// Debug facade and multi-core connections.
%{
#include "controllers/cdebugfacade.h"
%}

%shared_ptr(velm::CDebugFacade)

// A controller the facade hands out shares the facade's owner: a script
// may keep it, and call it, after dropping the facade. Declared for the
// getter's name only, as the owner is the shared pointer of the call's
// first argument.
%define VELM_FACADE_MEMBER(Member, getter)
%typemap(out) velm::Member &getter {
    const std::shared_ptr<velm::CDebugFacade> owner = smartarg1 != 0 ? *smartarg1 : tempshared1;
    $result = SWIG_NewPointerObj(new std::shared_ptr<velm::Member>(owner, $1),
                                 $descriptor(std::shared_ptr<velm::Member> *), SWIG_POINTER_OWN);
}
%enddef
VELM_FACADE_MEMBER(CAddressController, getAddressController)
VELM_FACADE_MEMBER(CBreakpointController, getBreakpointController)
VELM_FACADE_MEMBER(CDataController, getDataController)
VELM_FACADE_MEMBER(CExecutionController, getExecutionController)
VELM_FACADE_MEMBER(CLoaderController, getLoaderController)

%include "controllers/cdebugfacade.h"

%typemap(out) velm::CAddressController &getAddressController;
%typemap(out) velm::CBreakpointController &getBreakpointController;
%typemap(out) velm::CDataController &getDataController;
%typemap(out) velm::CExecutionController &getExecutionController;
%typemap(out) velm::CLoaderController &getLoaderController;



// Multi-core connections: one connection and one set of cached controllers
// per core. Everything it hands out is shared, so a script keeps what it took
// after dropping the manager.
%{
#include "controllers/cmulticoreconnectionmgr.h"
%}

%shared_ptr(velm::CMulticoreConnectionMgr)
%shared_ptr(velm::CHILController)
// The HIL controller as far as the manager's declarations need it; its own
// section wraps it.
namespace velm {
class CHILController;
typedef std::shared_ptr<CHILController> CHILControllerSPtr;
}

// Fixed texts of the class stay inside the library.
%ignore velm::CMulticoreConnectionMgr::MSG_EMPTY_CORE_ID;
%ignore velm::CMulticoreConnectionMgr::MSG_NO_PRIMARY_CONNECTION;
%ignore velm::CMulticoreConnectionMgr::MSG_CORE_INDEX_0_RESERVED;
%ignore velm::CMulticoreConnectionMgr::MSG_PRIMARY_CORE_ID;
%ignore velm::CMulticoreConnectionMgr::MSG_NO_SUCH_CORE;
%ignore velm::CMulticoreConnectionMgr::LOG_HEADER;
%ignore velm::CMulticoreConnectionMgr::LOG_IGNORABLE_TIME_DIFF;

%include "controllers/cmulticoreconnectionmgr.h"

// Hardware-in-the-loop channels.
%{
#include "controllers/chilchannel.h"
#include "controllers/chilcontroller.h"

namespace {

// A channel description that a script owns: the IDE's channel objects live
// only as long as the information object that listed them, which a script
// could outlive.
class HILChannelCopy final : public IHILChannel {
public:
    explicit HILChannelCopy(IHILChannel &channel)
        : m_strName(textOf(channel.Name())), m_dwFlags(channel.Flags()), m_dwType(channel.Type()),
          m_dwIndex(channel.Index()), m_strUnit(textOf(channel.PropertyStr(psUnit))),
          m_strQualifiedName(textOf(channel.PropertyStr(psQualifiedName))),
          m_nDefault(channel.PropertyInt(piDefault)), m_dAMin(channel.PropertyFlt(pfAMin)),
          m_dAMax(channel.PropertyFlt(pfAMax))
    {
    }

    const char *Name() override { return m_strName.c_str(); }
    DWORD Flags() override { return m_dwFlags; }
    DWORD Type() override { return m_dwType; }
    DWORD Index() override { return m_dwIndex; }
    const char *PropertyStr(DWORD property) override
    {
        return property == psUnit ? m_strUnit.c_str() : property == psQualifiedName ? m_strQualifiedName.c_str() : 0;
    }
    int PropertyInt(DWORD property) override { return property == piDefault ? m_nDefault : 0; }
    double PropertyFlt(DWORD property) override
    {
        return property == pfAMin ? m_dAMin : property == pfAMax ? m_dAMax : 0.0;
    }

private:
    static std::string textOf(const char *text) { return text != 0 ? text : std::string(); }

    std::string m_strName;
    DWORD m_dwFlags;
    DWORD m_dwType;
    DWORD m_dwIndex;
    std::string m_strUnit;
    std::string m_strQualifiedName;
    int m_nDefault;
    double m_dAMin;
    double m_dAMax;
};

}  // namespace
%}

%shared_ptr(velm::CHILChannel)
%warnfilter(401) velm::CHILController;
%ignore velm::CHILController::MSG_NOT_AVAILABLE;
%ignore velm::CHILController::MSG_NO_PARAMETERS;
%ignore velm::CHILController::MSG_NO_CHANNEL_OBJECT;
%ignore velm::CHILController::MSG_SIZE;
%ignore velm::CHILController::MSG_ZERO_BUFFER;
%ignore velm::CHILChannel::FLAG_AVAILABLE;

// The connection library's HIL interface with its constants, and its channel
// objects, as scripts see them. Channel objects reach a script only as its
// own copies.
VELM_LIBRARY_INTERFACE(DuvalinkHIL)
class DuvalinkHIL {
public:
    static const char cValueSeparator = ':';
    static const char cPathValuePairSeparator = '\n';
    static const char cPathSeparator = '.';
    enum EActionFlags { afNone = 0, afActionString = 1 };
    enum EAction { aSnapshot = 0, aCommit = 1 };

    HRESULT Read(DWORD reserved1, DWORD reserved2, const char *paths, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
    HRESULT Write(DWORD reserved1, DWORD reserved2, const char *values);
    HRESULT Action(DWORD flags, DWORD action, const char *text);
};

%nodefaultctor IHILInfo;
%nodefaultdtor IHILInfo;
VELM_NOT_OWNED_BY_PYTHON(IHILInfo)
class IHILInfo {
};

%nodefaultctor IHILChannel;
class IHILChannel {
public:
    static const DWORD mc_fl_Available = 0x80000000;
    enum EChannelType { mc_cit_DIN = 0, mc_cit_DOUT = 1, mc_cit_AIN = 2, mc_cit_AOUT = 3 };
    enum EPropertyStr { psUnit = 0, psQualifiedName = 1 };
    enum EPropertyInt { piDefault = 0 };
    enum EPropertyFlt { pfAMin = 0, pfAMax = 1 };

    const char *Name();
    DWORD Flags();
    DWORD Type();
    DWORD Index();
    // None for an unknown property.
    const char *PropertyStr(DWORD property);
    int PropertyInt(DWORD property);
    double PropertyFlt(DWORD property);
};
%extend IHILChannel {
    ~IHILChannel() { delete static_cast<HILChannelCopy *>($self); }
}

// getDescriptors gives a list of copies of the descriptor object's channels.
%ignore velm::CHILController::getDescriptors;
%rename(getDescriptors) velm::CHILController::descriptorCopies;
%extend velm::CHILController {
    PyObject *descriptorCopies()
    {
        IHILChannels *channels = $self->getDescriptors();
        std::vector<std::unique_ptr<HILChannelCopy> > copies;
        const DWORD count = channels != 0 ? channels->size() : 0;
        for (DWORD index = 0; index < count; ++index) {
            if (IHILChannel *channel = channels->at(index)) {
                copies.push_back(std::unique_ptr<HILChannelCopy>(new HILChannelCopy(*channel)));
            }
        }
        PyObject *list = PyList_New(0);
        swig_type_info *type = SWIG_TypeQuery("IHILChannel *");
        for (size_t i = 0; list != 0 && i < copies.size(); ++i) {
            PyObject *item = SWIG_NewPointerObj(static_cast<IHILChannel *>(copies[i].get()), type, SWIG_POINTER_OWN);
            if (item == 0) {
                Py_CLEAR(list);
                break;
            }
            copies[i].release();
            if (PyList_Append(list, item) != 0) {
                Py_CLEAR(list);
            }
            Py_DECREF(item);
        }
        return list;
    }
}

%include "controllers/chilchannel.h"
VELM_CONTAINER(HILChannelVector, std::vector<velm::SPHILChannel>)
%include "controllers/chilcontroller.h"



// Project and build.
%{
#include "controllers/cbuildoptions.h"
#include "controllers/cbuildstatus.h"
#include "controllers/cprojectcontroller.h"
%}

%warnfilter(401) velm::CBuildOptions;
%warnfilter(401) velm::CProjectController;

// The IDE's project interface that the project controller hands out, with
// its flags and the operations whose every parameter a script can pass.
VELM_LIBRARY_INTERFACE(DuvalinkProject)
class DuvalinkProject {
public:
    enum EOperationFlags {
        ofCustom = 1, ofCompile = 2, ofLink = 3, ofMake = 4, ofBuild = 5, ofDependencies = 6, ofIsUpToDate = 7,
        ofSetTarget = 8, ofExport = 9, ofImport = 10, ofStop = 15, ofOperationMask = 0xF,
        ofSuppressPostLinkActions = 0x10
    };
    enum EOptionFlags {
        ofaGet = 0x10000, ofaEnum = 0x20000, ofaSet = 0x30000, ofaAdd = 0x40000, ofaRmv = 0x50000,
        ofaMov = 0x60000, ofaMask = 0xF0000, ofaRelativePaths = 0x100000, ofaEnumIndexMask = 0xFFFF
    };

    HRESULT Operation(DWORD flags, const char *param1, const char *param2);
    // The buffer carries the value in (set, add, move) or out (get, enum).
    HRESULT Option(DWORD flags, const char *scope, const char *option, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
};

%ignore velm::CBuildOptions::CBuildOptions;
%ignore velm::CBuildOptions::throwException;
%ignore velm::CBuildOptions::MSG_INDEX_OUT_OF_BOUNDS;
%ignore velm::CBuildOptions::MSG_INDEX_OUT_OF_RANGE;
%ignore velm::CBuildOptions::TXT_BAD_ID;
%ignore velm::CBuildOptions::TXT_FILE_NOT_FOUND;
%ignore velm::CBuildOptions::TXT_NOT_AVAILABLE;
%ignore velm::CBuildOptions::TXT_ERROR;
%ignore velm::CBuildOptions::TXT_FAILED;
%ignore velm::CProjectController::MSG_VALUE_TOO_LONG;
%ignore velm::CProjectController::MSG_INDEX_OUT_OF_BOUNDS;
%nodefaultctor velm::CBuildOptions;
%nodefaultctor velm::CBuildStatus;

// The build options live inside their controller: the proxy that options()
// gives keeps the controller's proxy alive, so a script may drop the
// controller and go on with the options; once a script deleted the
// controller, they are refused (RuntimeError), as a record read in place is.
%typemap(out) velm::CBuildOptions & {
    $result = SWIG_NewPointerObj(SWIG_as_voidptr($1), $1_descriptor, 0);
    if ($result != 0 && PyObject_SetAttrString($result, "_velm_outer", swig_obj[0]) != 0) {
        Py_DECREF($result);
        SWIG_fail;
    }
}

// Every method of the build options takes texts, which would refuse None
// before the object's check: the object is checked as it converts.
%typemap(in) velm::CBuildOptions *self (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $1_descriptor, 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    if (!argp && std::strncmp("$symname", "delete_", 7) != 0) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    if (argp && !velm_holderAlive($input)) {
        velm_raiseHolderGone("$symname", $argnum, "$1_type");
        SWIG_fail;
    }
    $1 = reinterpret_cast<$1_ltype>(argp);
}

%apply unsigned int { DWORD };
%include "controllers/cbuildstatus.h"
%include "controllers/cbuildoptions.h"
%include "controllers/cprojectcontroller.h"
%typemap(out) velm::CBuildOptions &;

