// Last of the module: the read-only variables that no subsystem's file
// declares.

// The group indexes of CUtil's name patterns are class constants of the
// module and also numbers of cvar, where scripts written for cvar read them.
// Their cvar entries are written by hand: a wrapped variable of the same name
// would clash with the class constants.
%define VELM_CVAR_CLASS_NUMBER(NAME, VALUE)
%wrapper %{
SWIGINTERN PyObject *Swig_var_##NAME##_get(void) {
  return SWIG_From_int(static_cast< int >(VALUE));
}
SWIGINTERN int Swig_var_##NAME##_set(PyObject *) {
  SWIG_Error(SWIG_AttributeError, "Variable " #NAME " is read-only.");
  return 1;
}
%}
%init %{
  SWIG_addvarlink(globals, #NAME, Swig_var_##NAME##_get, Swig_var_##NAME##_set);
%}
%enddef
%fragment(SWIG_From_frag(int));
VELM_CVAR_CLASS_NUMBER(CUtil_MODULE_GRP_IDX, velm::CUtil::MODULE_GRP_IDX)
VELM_CVAR_CLASS_NUMBER(CUtil_SYM_NAME_GRP_IDX, velm::CUtil::SYM_NAME_GRP_IDX)
VELM_CVAR_CLASS_NUMBER(CUtil_SIGNATURE_GRP_IDX, velm::CUtil::SIGNATURE_GRP_IDX)
VELM_CVAR_CLASS_NUMBER(CUtil_DOWNLOAD_FILE_GRP_IDX, velm::CUtil::DOWNLOAD_FILE_GRP_IDX)

// The item numbers of an IDE descriptor's fields.
%{
namespace velm_binding {
const unsigned int sName = 1;
const unsigned int iBitsPerMAU = 1;
const unsigned int iStart = 2;
const unsigned int iEnd = 3;
}  // namespace velm_binding
%}

// Unsigned numbers come back as long under Python 2.7 too, whatever their size.
%typemap(varout) const unsigned int sName, const unsigned int iBitsPerMAU,
                 const unsigned int iStart, const unsigned int iEnd
    "$result = PyLong_FromUnsignedLong($1);"

%immutable;
namespace velm_binding {
extern const unsigned int sName;
extern const unsigned int iBitsPerMAU;
extern const unsigned int iStart;
extern const unsigned int iEnd;
}

// The connection library's interface identifiers, as pointers to its GUIDs
// (like the service ids): a script passes them to QueryInterface.
extern const GUID IID_DuvalinkProfiler2;
extern const GUID IID_DuvalinkProject;
extern const GUID IID_DuvalinkCoverage;
extern const GUID IID_DuvalinkTest;
extern const GUID IID_DuvalinkHIL;
extern const GUID IID_DuvalinkAnalyzer;
extern const GUID IID_DuvalinkUMI;
extern const GUID IID_IDescriptor;
namespace solvane {
extern const GUID IID_DuvalinkEclipse;
}
%mutable;
