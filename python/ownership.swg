// Shared owners for the objects of shared classes that operations hand out
// by pointer or reference. Included by connect.i before the first class and
// by the binding's test modules that declare shared classes of their own.

// An object of a shared class that an operation hands out by pointer or
// reference comes back as a shared owner that keeps it alive: its own owner
// where it has one (shared_from_this), else the owner of the object the
// method was called on, inside which it lives. Only an object with neither
// (reached through a plain object or a static function) comes with a deleter
// that does nothing. A new object goes to its first owner, Python. Every
// %shared_ptr class gets this result conversion.
%{
#include <memory>

namespace {

// Stand-ins for the locals that hold the first argument's shared owner in a
// method of a shared class; a wrapper without them sees these instead.
struct velm_NoSharedArgument {};
[[maybe_unused]] velm_NoSharedArgument smartarg1, tempshared1;

template <class S>
std::shared_ptr<const void> velm_selfOwner(const std::shared_ptr<S> *smart, const std::shared_ptr<S> &temp)
{
    return smart != 0 ? std::shared_ptr<const void>(*smart) : std::shared_ptr<const void>(temp);
}
template <class S>
std::shared_ptr<const void> velm_selfOwner(const velm_NoSharedArgument &, const std::shared_ptr<S> &)
{
    return std::shared_ptr<const void>();
}
inline std::shared_ptr<const void> velm_selfOwner(const velm_NoSharedArgument &, const velm_NoSharedArgument &)
{
    return std::shared_ptr<const void>();
}

template <class T>
auto velm_ownerFromThis(T *object, int) -> decltype(object->weak_from_this(), std::shared_ptr<T>())
{
    const auto owner = object->weak_from_this().lock();
    return owner ? std::shared_ptr<T>(owner, object) : std::shared_ptr<T>();
}
template <class T>
std::shared_ptr<T> velm_ownerFromThis(T *, long)
{
    return std::shared_ptr<T>();
}

template <class T>
PyObject *velm_sharedResult(T *object, int newObject, const std::shared_ptr<const void> &selfOwner,
                            swig_type_info *type)
{
    if (object == 0) {
        return SWIG_Py_Void();
    }
    if (newObject) {
        return SWIG_NewPointerObj(new std::shared_ptr<T>(object), type, newObject | SWIG_POINTER_OWN);
    }
    std::shared_ptr<T> owner = velm_ownerFromThis(object, 0);
    if (!owner && selfOwner) {
        owner = std::shared_ptr<T>(selfOwner, object);
    }
    if (!owner) {
        owner = std::shared_ptr<T>(object, [](T *) {});
    }
    return SWIG_NewPointerObj(new std::shared_ptr<T>(owner), type, SWIG_POINTER_OWN);
}

}  // namespace
%}

%include <std_shared_ptr.i>
#undef %shared_ptr
%define %shared_ptr(TYPE...)
%feature("smartptr", noblock=1) TYPE { std::shared_ptr< TYPE > }
SWIG_SHARED_PTR_TYPEMAPS(, TYPE)
SWIG_SHARED_PTR_TYPEMAPS(const, TYPE)
%typemap(out) TYPE *, TYPE &, const TYPE *, const TYPE & {
    $result = velm_sharedResult<TYPE >(const_cast< TYPE * >($1), $owner, velm_selfOwner(smartarg1, tempshared1),
                                       $descriptor(std::shared_ptr< TYPE > *));
}
%enddef
