// The connection library's interfaces as scripts hold and call them. Defined
// before the subsystems' files, whose controllers hand the interfaces out.
//
// A proxy of an interface holds a reference of the library's own object
// (AddRef, given back with Release when the proxy goes), so that the object
// stays valid after a disconnect and after its connection is gone: its
// calls then fail with the library's "not connected" code instead of
// reading freed memory. Python never owns one, so delete_ refuses it.
//   VELM_LIBRARY_INTERFACE(DuvalinkTest)  before the declaration of an
//                                         interface: no constructor, its
//                                         delete_, and QueryInterface(iid)
//                                         giving the interface of iid as its
//                                         own proxy
//
// Parameters that a script can not pass as Python values take registered
// containers, filled in place; the declarations name them so:
//   DWORD *OUT_NUMBER, ADDRESS_64 *OUT_NUMBER   a VectorDWORD of at least one
//                                               element; element 0 goes in
//                                               and comes back
//   BYTE *OUT_NUMBER                            the same with a VectorBYTE
//   char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE   a ucharArray and the size
//                                               given to the library, which
//                                               must not exceed the array
%{
#include "core/iexception.h"
#include "duvalink.h"

namespace {

const char VELM_MSG_UNKNOWN_INTERFACE[] = "No class of the module is known for this interface id!";
const char VELM_MSG_NO_INTERFACE[] = "The connection library does not offer the interface!";

PyObject *velm_queryInterface(IUnknown *self, const GUID &iid);

}  // namespace
%}

// What a controller hands out may be a forwarder that lives in the
// connection's client; the proxy holds the library's own object instead,
// asked for by the interface's id, so that it outlives the client too.
%define VELM_INTERFACE_HANDED_OUT(Type, iid)
%typemap(out) Type * {
    try {
        $result = $1 != 0 ? velm_queryInterface($1, iid) : SWIG_Py_Void();
    } catch (velm::IException &e) {
        setPythonError(e);
        SWIG_fail;
    }
    if ($result == 0) {
        SWIG_fail;
    }
}
%enddef

VELM_INTERFACE_HANDED_OUT(Duvalink, IID_Duvalink)
VELM_INTERFACE_HANDED_OUT(DuvalinkIDE, IID_DuvalinkIDE)
VELM_INTERFACE_HANDED_OUT(DuvalinkIDE2, IID_DuvalinkIDE2)
VELM_INTERFACE_HANDED_OUT(DuvalinkIDE3, IID_DuvalinkIDE3)
VELM_INTERFACE_HANDED_OUT(DuvalinkDebug, IID_DuvalinkDebug)
VELM_INTERFACE_HANDED_OUT(DuvalinkDebug2, IID_DuvalinkDebug2)
// The older profiler has no id of its own: its proxy is the later one's.
VELM_INTERFACE_HANDED_OUT(DuvalinkProfiler, IID_DuvalinkProfiler2)
VELM_INTERFACE_HANDED_OUT(DuvalinkProfiler2, IID_DuvalinkProfiler2)
VELM_INTERFACE_HANDED_OUT(DuvalinkProject, IID_DuvalinkProject)
VELM_INTERFACE_HANDED_OUT(DuvalinkCoverage, IID_DuvalinkCoverage)
VELM_INTERFACE_HANDED_OUT(DuvalinkTest, IID_DuvalinkTest)
VELM_INTERFACE_HANDED_OUT(DuvalinkHIL, IID_DuvalinkHIL)
VELM_INTERFACE_HANDED_OUT(DuvalinkUMI, IID_DuvalinkUMI)
VELM_INTERFACE_HANDED_OUT(solvane::DuvalinkEclipse, solvane::IID_DuvalinkEclipse)

// None as the object is refused as soon as it is converted, before the
// other arguments, which mostly refuse None themselves. A class in a
// namespace gives its qualified name and its own name (the destructor's,
// as VELM_NOT_OWNED_BY_PYTHON makes it).
%define VELM_LIBRARY_INTERFACE_NAMED(Class, Name)
%nodefaultctor Class;
%nodefaultdtor Class;
%typemap(in) Class *self (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $1_descriptor, $disown | 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    $1 = reinterpret_cast<$ltype>(argp);
    if (!$1 && std::strncmp("$symname", "delete_", 7) != 0) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
}
%extend Class {
    ~Name() {}
    PyObject *QueryInterface(const GUID &iid) { return velm_queryInterface($self, iid); }
}
%enddef
%define VELM_LIBRARY_INTERFACE(Class)
VELM_LIBRARY_INTERFACE_NAMED(Class, Class)
%enddef

%define VELM_OUT_NUMBER(Type, Container, ContainerName)
%typemap(in) Type *OUT_NUMBER (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor(Container *), 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" ContainerName " &'");
    }
    if (argp == 0) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" ContainerName " &'");
    }
    Container *values = reinterpret_cast<Container *>(argp);
    if (values->empty()) {
        SWIG_exception_fail(SWIG_ValueError, "in method '" "$symname" "', argument " "$argnum" ": the " ContainerName " for the out-number is empty");
    }
    $1 = reinterpret_cast<$ltype>(&values->front());
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) Type *OUT_NUMBER {
    void *argp = 0;
    $1 = SWIG_IsOK(SWIG_ConvertPtr($input, &argp, $descriptor(Container *), SWIG_POINTER_NO_NULL)) ? 1 : 0;
}
%enddef

VELM_OUT_NUMBER(DWORD, VectorDWORD, "VectorDWORD")
VELM_OUT_NUMBER(ADDRESS_64, VectorDWORD, "VectorDWORD")
VELM_OUT_NUMBER(BYTE, std::vector< BYTE >, "VectorBYTE")

%typemap(in) char *TEXT_BUFFER (unsigned char *data = 0, size_t length = 0) {
    if ($input == Py_None) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type 'ucharArray *'");
    }
    if (!velm_ucharArrayBuffer($input, &data, &length)) {
        SWIG_exception_fail(SWIG_TypeError, "in method '" "$symname" "', argument " "$argnum" " of type 'ucharArray *'");
    }
    $1 = reinterpret_cast<char *>(data);
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) char *TEXT_BUFFER {
    unsigned char *data = 0;
    size_t length = 0;
    $1 = $input != Py_None && velm_ucharArrayBuffer($input, &data, &length) ? 1 : 0;
}
// Follows its buffer at once, so the buffer is the argument before it.
%typemap(in, fragment=SWIG_AsVal_frag(unsigned int)) DWORD TEXT_BUFFER_SIZE (int res = 0, unsigned char *data = 0, size_t length = 0) {
    res = SWIG_AsVal_unsigned_SS_int($input, &$1);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "DWORD" "'");
    }
    if (!velm_ucharArrayBuffer(swig_obj[$argnum - 2], &data, &length) || $1 > length) {
        SWIG_exception_fail(SWIG_ValueError, "in method '" "$symname" "', argument " "$argnum" ": the size is larger than the ucharArray before it");
    }
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_UINT32, fragment=SWIG_AsVal_frag(unsigned int)) DWORD TEXT_BUFFER_SIZE {
    $1 = SWIG_IsOK(SWIG_AsVal_unsigned_SS_int($input, 0)) ? 1 : 0;
}
