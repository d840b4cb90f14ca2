// Debug facade and multi-core connections.



// Hardware-in-the-loop channels.



// Project and build.
%{
#include "controllers/cbuildoptions.h"
#include "controllers/cbuildstatus.h"
#include "controllers/cprojectcontroller.h"
%}

%warnfilter(401) velm::CBuildOptions;
%warnfilter(401) velm::CProjectController;

// The IDE's project interface that the project controller hands out, with
// its flags. Scripts only hold it: a call through it could outlive the
// connection.
%nodefaultctor DuvalinkProject;
%nodefaultdtor DuvalinkProject;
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
// controller and go on with the options.
%typemap(out) velm::CBuildOptions & {
    $result = SWIG_NewPointerObj(SWIG_as_voidptr($1), $1_descriptor, 0);
    if (!velm_keepAlive($result, swig_obj[0])) {
        Py_DECREF($result);
        PyErr_SetString(PyExc_RuntimeError, "the build options can not keep their controller");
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
    $1 = reinterpret_cast<$1_ltype>(argp);
}

%apply unsigned int { DWORD };
%include "controllers/cbuildstatus.h"
%include "controllers/cbuildoptions.h"
VELM_BOOL_OVERLOADS_TAKE_ONLY_BOOLS_BEGIN
%include "controllers/cprojectcontroller.h"
VELM_BOOL_OVERLOADS_TAKE_ONLY_BOOLS_END
%typemap(out) velm::CBuildOptions &;

