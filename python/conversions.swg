// How numbers, texts and overload failures cross the boundary where SWIG's
// own conversions differ from what scripts of the module expect.

%{
#include <climits>
#include <cstdint>
#include <type_traits>
#include <utility>
%}

// Python 2 has two integer kinds, and scripts tell them apart: results of
// the types below are `long` there, as are container sizes; `int`, enums
// and `signed char` stay `int`. The SWIG functions are defined first (the
// fragments below), then every later use, in the containers' traits, the
// wrappers and the constants, goes to these instead.
%fragment("velm_LongResults", "header",
          fragment="SWIG_From_short", fragment="SWIG_From_unsigned_SS_short",
          fragment="SWIG_From_unsigned_SS_char", fragment="SWIG_From_unsigned_SS_int",
          fragment="SWIG_From_long", fragment="SWIG_From_unsigned_SS_long",
          fragment="SWIG_From_long_SS_long", fragment="SWIG_From_unsigned_SS_long_SS_long",
          fragment="SWIG_From_size_t", fragment="SWIG_From_ptrdiff_t", fragment="SWIG_From_signed_SS_char") %{
#if PY_VERSION_HEX < 0x03000000
SWIGINTERNINLINE PyObject *velm_FromSignedAsLong(long long value)
{
    return PyLong_FromLongLong(value);
}
SWIGINTERNINLINE PyObject *velm_FromUnsignedAsLong(unsigned long long value)
{
    return PyLong_FromUnsignedLongLong(value);
}
#undef SWIG_From_long
#define SWIG_From_short velm_FromSignedAsLong
#define SWIG_From_long velm_FromSignedAsLong
#define SWIG_From_long_SS_long velm_FromSignedAsLong
#define SWIG_From_ptrdiff_t velm_FromSignedAsLong
#define SWIG_From_unsigned_SS_char velm_FromUnsignedAsLong
#define SWIG_From_unsigned_SS_short velm_FromUnsignedAsLong
#define SWIG_From_unsigned_SS_int velm_FromUnsignedAsLong
#define SWIG_From_unsigned_SS_long velm_FromUnsignedAsLong
#define SWIG_From_unsigned_SS_long_SS_long velm_FromUnsignedAsLong
#define SWIG_From_size_t velm_FromUnsignedAsLong
#endif
%}
%fragment("velm_LongResults");

// Enumerators are installed through the constant code of int. Those of an
// enum declared on an unsigned 16- or 32-bit type are unsigned numbers
// (`long` under Python 2, and 0x80000000 stays positive); the rest, and
// plain int constants, are `int`. Only a fixed underlying type allows
// list-initialisation from it, which tells the declared type from the one
// the compiler picks for a plain enum.
%fragment("velm_FromIntConstant", "header", fragment="SWIG_From_int") %{
template <typename Enum, typename = void>
struct velm_HasFixedUnderlyingType : std::false_type {};
template <typename Enum>
struct velm_HasFixedUnderlyingType<
    Enum, decltype(void(Enum{std::declval<typename std::underlying_type<Enum>::type>()}))> : std::true_type {};

template <typename Value>
SWIGINTERNINLINE PyObject *velm_FromIntConstant(Value value)
{
    if constexpr (std::is_enum<Value>::value) {
        typedef typename std::underlying_type<Value>::type Underlying;
        if constexpr (velm_HasFixedUnderlyingType<Value>::value && std::is_unsigned<Underlying>::value &&
                      sizeof(Underlying) >= 2) {
            return PyLong_FromUnsignedLong(static_cast<unsigned long>(value));
        }
    }
    return SWIG_From_int(static_cast<int>(value));
}
%}
%typemap(constcode, noblock=1, fragment="velm_FromIntConstant") int {
    %set_constant("$symname", velm_FromIntConstant($value));
}

// An enum parameter takes any int, as the operations answer a value outside
// the enumeration themselves. That needs an enum that can hold every int:
// one with a fixed underlying type of the size of int (of a plain enum only
// the values of its enumerators' bits are valid). A new enum parameter of a
// plain enum fails the build here.
%fragment("velm_EnumFromInt", "header", fragment="velm_FromIntConstant") %{
template <typename Enum>
SWIGINTERNINLINE Enum velm_EnumFromInt(int value)
{
    static_assert(velm_HasFixedUnderlyingType<Enum>::value &&
                      sizeof(typename std::underlying_type<Enum>::type) == sizeof(int),
                  "an enum parameter needs a fixed underlying type of the size of int");
    return static_cast<Enum>(value);
}
%}

%typemap(in, noblock=1, fragment=SWIG_AsVal_frag(int), fragment="velm_EnumFromInt") enum SWIGTYPE (int val, int ecode = 0) {
    ecode = SWIG_AsVal(int)($input, &val);
    if (!SWIG_IsOK(ecode)) {
        %argument_fail(ecode, "$type", $symname, $argnum);
    }
    $1 = velm_EnumFromInt< $1_ltype >(val);
}

// `long` and `unsigned long` are 64 bits here but 32 bits in the API the
// scripts are written for: their parameters take the 32-bit range, in the
// conversion and in the overload checks alike.
%fragment("velm_AsVal_long32", "header", fragment=SWIG_AsVal_frag(long), fragment=SWIG_AsVal_frag(unsigned long)) %{
SWIGINTERN int velm_AsVal_long32(PyObject *obj, long *val)
{
    long number = 0;
    const int res = SWIG_AsVal_long(obj, &number);
    if (!SWIG_IsOK(res)) {
        return res;
    }
    if (number < INT32_MIN || number > INT32_MAX) {
        return SWIG_OverflowError;
    }
    if (val) {
        *val = number;
    }
    return res;
}
SWIGINTERN int velm_AsVal_unsigned_long32(PyObject *obj, unsigned long *val)
{
    unsigned long number = 0;
    const int res = SWIG_AsVal_unsigned_SS_long(obj, &number);
    if (!SWIG_IsOK(res)) {
        return res;
    }
    if (number > UINT32_MAX) {
        return SWIG_OverflowError;
    }
    if (val) {
        *val = number;
    }
    return res;
}
%}
%value_in_typemap(velm_AsVal_long32, "velm_AsVal_long32", long);
%value_in_typemap(velm_AsVal_unsigned_long32, "velm_AsVal_long32", unsigned long);
%value_varin_typemap(velm_AsVal_long32, "velm_AsVal_long32", long);
%value_varin_typemap(velm_AsVal_unsigned_long32, "velm_AsVal_long32", unsigned long);
%value_typecheck_typemap(SWIG_TYPECHECK_INT32, velm_AsVal_long32, "velm_AsVal_long32", long);
%value_typecheck_typemap(SWIG_TYPECHECK_UINT32, velm_AsVal_unsigned_long32, "velm_AsVal_long32", unsigned long);

// An overloaded function tries its variants in the order of their
// declarations; SWIG ranks them by type instead, unsigned before signed and
// narrow before wide. Where the system declares integer variants side by
// side, the signed 64-bit one comes first (CIDEController::setOption,
// CValueType), so it is ranked before every other integer type: an integer
// then takes it as the declaration order gives. An integer still takes an
// integer variant before a floating-point one declared earlier
// (IEmitter::writeMappingPair), which would round it to six digits.
// 18: after bool (15), before the narrowest integer (20).
%value_typecheck_typemap(18, SWIG_AsVal(long long), SWIG_AsVal_frag(long long), long long);

// A Python float is a double: where float and double variants both take a
// number (CValueType), the double one is tried first, as the same call with
// a double in C++ chooses it, so that the value keeps its precision (SWIG
// ranks float before double, and 0.1 became 0.10000000149011612). Still
// after every integer type (70), so that an integer keeps taking an integer
// variant first. 75: between those and float (80).
%value_typecheck_typemap(75, SWIG_AsVal(double), SWIG_AsVal_frag(double), double);

// When no variant of an overloaded function takes the arguments, the script
// gets NotImplementedError with the list of prototypes, also where the
// argument count was wrong for every variant.
%fragment("velm_OverloadMismatch", "header") %{
SWIGINTERN void velm_RaiseOverloadMismatch(const char *message)
{
    PyErr_SetString(PyExc_NotImplementedError, message);
}
#define SWIG_Python_RaiseOrModifyTypeError velm_RaiseOverloadMismatch
%}
%fragment("velm_OverloadMismatch");

// A Python text reaches a C-string parameter (the connection library's
// interfaces take them, a few functions of the system too) or a record's
// text field only whole: one holding a NUL raises ValueError
// (IllegalArgumentException) naming the function and the parameter, where
// SWIG's own conversion would end the text at the NUL and the call would
// act on its first part. Texts that become std::string keep their NULs and
// meet the same refusal where the system hands them on.
%fragment("velm_IsCStringWithoutNul", "header") %{
#include <cstring>
#include "core/ctextcrossing.h"

SWIGINTERN bool velm_isCStringWithoutNul(const char *text, size_t size, const char *function, int position,
                                         const char *parameter)
{
    if (text == 0 || std::memchr(text, '\0', size) == 0) {
        return true;
    }
    velm::IllegalArgumentException refused =
        VELM_EXC(IllegalArgumentException, velm::CTextCrossing::MSG_NUL_IN_TEXT);
    refused.addData("function", function)
        .addData("parameter", parameter)
        .addData("position", position)
        .addData("text", velm::CTextCrossing::visible(std::string(text, size)));
    setPythonError(refused);
    return false;
}
%}

%typemap(in, noblock=1, fragment="SWIG_AsCharPtrAndSize", fragment="velm_IsCStringWithoutNul")
    char * (int res, char *buf = 0, size_t size = 0, int alloc = 0),
    const char * (int res, char *buf = 0, size_t size = 0, int alloc = 0) {
    res = SWIG_AsCharPtrAndSize($input, &buf, &size, &alloc);
    if (!SWIG_IsOK(res)) {
        %argument_fail(res, "$type", $symname, $argnum);
    }
    // The text is freed on the way out (freearg), also by SWIG_fail.
    if (!velm_isCStringWithoutNul(buf, size > 0 ? size - 1 : 0, "$symname", $argnum, "$1_name")) SWIG_fail;
    $1 = %reinterpret_cast(buf, $1_ltype);
}
%typemap(freearg, noblock=1, match="in") char *, const char * {
    if (alloc$argnum == SWIG_NEWOBJ) %delete_array(buf$argnum);
}
%typemap(in, noblock=1, fragment="SWIG_AsCharArray", fragment="velm_IsCStringWithoutNul")
    char [ANY] (char temp[$1_dim0], int res, char *text = 0, size_t size = 0, int alloc = 0) {
    res = SWIG_AsCharPtrAndSize($input, &text, &size, &alloc);
    if (SWIG_IsOK(res)) {
        const bool isWhole = velm_isCStringWithoutNul(text, size > 0 ? size - 1 : 0, "$symname", $argnum, "$1_name");
        if (alloc == SWIG_NEWOBJ) %delete_array(text);
        if (!isWhole) SWIG_fail;
    }
    res = SWIG_AsCharArray($input, temp, $1_dim0);
    if (!SWIG_IsOK(res)) {
        %argument_fail(res, "$type", $symname, $argnum);
    }
    $1 = %reinterpret_cast(temp, $1_ltype);
}

// A text the operation gives back through a reference (the outputs of
// CTestSpecification::getMergedFilterInfo and CUtil::parseQualifiedFuncName)
// has no Python form: a str cannot change, and the module has no text
// object. Such a parameter takes a StrVector, as the operations that fill a
// list take one: the call leaves the vector holding exactly the text it gave
// back, also when it raised after setting it (as the operation's own caller
// would see it). A call refused before it ran leaves the vector as it was.
%typemap(in, noblock=1) std::string & (std::string text, void *argp = 0, int res = 0,
                                       std::vector<std::string> *receiver = 0, bool isCalled = false) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor(std::vector<std::string> *), 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'"
                            ": a StrVector expected, which receives the text");
    }
    if (!argp) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    receiver = static_cast<std::vector<std::string> *>(argp);
    $1 = &text;
}
// The call runs once every argument converted and passed its check; the
// checks of the arguments after a text output (they come last) never refuse.
%typemap(check, noblock=1) std::string & (VelmArgumentsInUse inUse) {
    inUse.note(swig_obj, nobjs);
    isCalled$argnum = true;
}
%typemap(freearg, noblock=1) std::string & {
    if (isCalled$argnum) {
        receiver$argnum->assign(1, text$argnum);
        velm_noteChange(receiver$argnum);
    }
}
// A constant text is no output: the check of every constant reference,
// which SWIG would otherwise take from the one above.
%typemap(check) const std::string & (VelmArgumentsInUse inUse) %{
    inUse.note(swig_obj, nobjs);
%}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) std::string & {
    $1 = SWIG_CheckState(SWIG_ConvertPtr($input, 0, $descriptor(std::vector<std::string> *), SWIG_POINTER_NO_NULL));
}
