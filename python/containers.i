// The containers that only scripts need: the byte array and the cursor over
// a string map.
//
// For the typemaps of other interface files, in the header code:
//
//   bool velm_ucharArrayBuffer(PyObject *obj, unsigned char **data, size_t *length)
//
// is true when obj is a ucharArray, or a byte pointer that the binding
// handed out together with its array (an array's cast, a batch record's data
// array), whose memory is still there; it then sets data and length (the
// bytes the callee may read and write). Otherwise it is false and leaves no
// Python error set. The memory stays valid while obj lives, so for the
// duration of a call taking obj as an argument.

%{
#include <cstddef>
#include <memory>
#include <stdexcept>

#include "core/stdmapiterator.h"

// Whatever keeps the memory of an array: its own storage, or the wrapped
// object that holds the bytes.
class VelmByteOwner {
public:
    virtual ~VelmByteOwner() {}
    virtual bool alive() const = 0;
};

class VelmOwnedBytes : public VelmByteOwner {
public:
    explicit VelmOwnedBytes(size_t count) : m_bytes(new unsigned char[count]()) {}
    unsigned char *data() const { return m_bytes.get(); }
    bool alive() const override { return true; }

private:
    std::unique_ptr<unsigned char[]> m_bytes;
};

// A reference to a wrapped object that something points into. A script may
// still delete the object through its delete_ function, or change the vector
// that the object is an element of; then it no longer has the native object
// it had, and whatever points into it reads nothing.
// Created and destroyed under the interpreter lock only.
class VelmWrappedOwner : public VelmByteOwner {
public:
    explicit VelmWrappedOwner(PyObject *wrapped)
        : m_this(SWIG_Python_GetSwigThis(wrapped)), m_ptr(0), m_owned(false)
    {
        if (m_this) {
            Py_INCREF(reinterpret_cast<PyObject *>(m_this));
            m_ptr = m_this->ptr;
            m_owned = m_this->own != 0;
        }
    }
    ~VelmWrappedOwner() override { Py_XDECREF(reinterpret_cast<PyObject *>(m_this)); }
    VelmWrappedOwner(const VelmWrappedOwner &) = delete;
    VelmWrappedOwner &operator=(const VelmWrappedOwner &) = delete;

    bool alive() const override
    {
        return m_this && m_ptr && m_this->ptr == m_ptr && (!m_owned || m_this->own) && velm_elementUsable(m_this);
    }

private:
    SwigPyObject *m_this;
    void *m_ptr;
    bool m_owned;
};

// A fixed number of bytes that knows its length; its copies share the bytes
// and whatever keeps them.
class ucharArray {
public:
    // Beyond what a 32-bit library could address; refused before anything
    // is allocated.
    static const size_t MAX_LENGTH = 0x7fffffff;

    explicit ucharArray(size_t count) : m_data(0), m_length(count)
    {
        if (count > MAX_LENGTH) {
            throw std::invalid_argument("ucharArray: a length of at most 2147483647 bytes expected");
        }
        std::shared_ptr<VelmOwnedBytes> bytes = std::make_shared<VelmOwnedBytes>(count);
        m_data = bytes->data();
        m_owner = bytes;
    }

    ucharArray(unsigned char *data, size_t length, const std::shared_ptr<VelmByteOwner> &owner)
        : m_data(data), m_length(length), m_owner(owner)
    {
    }

    bool alive() const { return m_owner && m_owner->alive(); }
    size_t length() const { return m_length; }

    unsigned char *data() const
    {
        if (!alive()) {
            throw std::invalid_argument("ucharArray: the object holding the bytes was deleted or moved");
        }
        return m_data;
    }

    unsigned char &at(size_t index) const
    {
        unsigned char *bytes = data();
        if (index >= m_length) {
            throw std::out_of_range("index out of range");
        }
        return bytes[index];
    }

private:
    unsigned char *m_data;
    size_t m_length;
    std::shared_ptr<VelmByteOwner> m_owner;
};

// The array of a byte pointer that the binding handed out: the first array
// in its chain of wrapped objects over the same memory.
SWIGINTERN ucharArray *velm_arrayOfPointer(SwigPyObject *pointer)
{
    for (PyObject *next = pointer->next; next && SwigPyObject_Check(next);
         next = reinterpret_cast<SwigPyObject *>(next)->next) {
        SwigPyObject *linked = reinterpret_cast<SwigPyObject *>(next);
        if (linked->ty == SWIGTYPE_p_ucharArray && linked->ptr && linked->own) {
            ucharArray *array = static_cast<ucharArray *>(linked->ptr);
            if (array->alive() && array->data() == pointer->ptr) {
                return array;
            }
        }
    }
    return 0;
}

// The ucharArray that obj is or stands for, if it is still usable.
SWIGINTERN ucharArray *velm_findArray(PyObject *obj)
{
    SwigPyObject *wrapped = obj == Py_None ? 0 : SWIG_Python_GetSwigThis(obj);
    if (!wrapped || !wrapped->ptr) {
        return 0;
    }
    ucharArray *array = 0;
    if (wrapped->ty == SWIGTYPE_p_ucharArray) {
        array = static_cast<ucharArray *>(wrapped->ptr);
    } else if (wrapped->ty == SWIGTYPE_p_unsigned_char) {
        array = velm_arrayOfPointer(wrapped);
    }
    return array && array->alive() ? array : 0;
}

// A byte pointer for scripts that carries the array it belongs to, so that
// ucharArray.frompointer can bound it. Null with a Python error set when
// nothing could be made.
SWIGINTERN PyObject *velm_pointerWithArray(const ucharArray &array)
{
    PyObject *pointer = SWIG_NewPointerObj(SWIG_as_voidptr(array.data()), SWIGTYPE_p_unsigned_char, 0);
    if (!pointer) {
        return 0;
    }
    PyObject *keeper = SwigPyObject_New(new ucharArray(array), SWIGTYPE_p_ucharArray, SWIG_POINTER_OWN);
    if (!keeper) {
        Py_DECREF(pointer);
        return 0;
    }
    reinterpret_cast<SwigPyObject *>(pointer)->next = keeper;
    return pointer;
}

SWIGINTERN bool velm_ucharArrayBuffer(PyObject *obj, unsigned char **data, size_t *length)
{
    ucharArray *array = velm_findArray(obj);
    if (!array) {
        return false;
    }
    *data = array->data();
    *length = array->length();
    return true;
}

// A data array of count bytes inside the wrapped object owner, as a byte
// pointer that keeps owner alive.
SWIGINTERN PyObject *velm_boundedBytePointer(unsigned char *data, size_t count, PyObject *owner)
{
    return velm_pointerWithArray(ucharArray(data, count, std::make_shared<VelmWrappedOwner>(owner)));
}
%}

// The array methods take the array itself only, not a byte pointer that
// stands for one: a pointer's array must live as long as the pointer.
// delete_ frees an array only once, and only one that Python owns, by the
// destructors' common check.
%typemap(in) ucharArray *self (SwigPyObject *wrapped = 0) {
    wrapped = $input == Py_None ? 0 : SWIG_Python_GetSwigThis($input);
    if ($input == Py_None) {
        $1 = 0;
    } else if (!wrapped || wrapped->ty != $descriptor(ucharArray *)) {
        SWIG_exception_fail(SWIG_TypeError, "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    } else {
        $1 = static_cast<ucharArray *>(wrapped->ptr);
    }
}

// frompointer takes the pointer together with the array the binding handed
// it out with, if any.
%typemap(in) (unsigned char *pointer, const ucharArray *known) (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor(unsigned char *), 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    $1 = static_cast<unsigned char *>(argp);
    $2 = $1 ? velm_findArray($input) : 0;
}

%typemap(out) unsigned char *ucharArray::cast {
    $result = $1 ? velm_pointerWithArray(*arg1) : SWIG_Py_Void();
    if (!$result) {
        SWIG_fail;
    }
}

%catches(std::invalid_argument) ucharArray::ucharArray;
%catches(std::out_of_range, std::invalid_argument) ucharArray::__getitem__;
%catches(std::out_of_range, std::invalid_argument) ucharArray::__setitem__;
%catches(std::invalid_argument) ucharArray::cast;
%catches(std::invalid_argument) ucharArray::frompointer;
%newobject ucharArray::frompointer;

class ucharArray {
public:
    ucharArray(size_t nelements);
    ~ucharArray();
    %extend {
        unsigned char __getitem__(size_t index) { return $self->at(index); }
        void __setitem__(size_t index, unsigned char value) { $self->at(index) = value; }
        unsigned char *cast() { return $self->data(); }
        static ucharArray *frompointer(unsigned char *pointer, const ucharArray *known)
        {
            if (!known) {
                throw std::invalid_argument("ucharArray.frompointer: the length of the memory behind the pointer is not known");
            }
            return new ucharArray(*known);
        }
    }
};

// StrStrMapIterator: a cursor over a StrStrMap that keeps the map's wrapped
// object alive; a map deleted through delete_StrStrMap meanwhile is refused.
%{
SWIGINTERN bool velm_cursorMapAlive(const velm::StdMapIterator<std::string, std::string> &cursor)
{
    const VelmWrappedOwner *map = static_cast<const VelmWrappedOwner *>(cursor.owner().get());
    return map && map->alive();
}
%}

// Only a wrapped map: one that the binding converted from a dict would die
// with the call.
%typemap(in) (const velm::StrStrMap &map, PyObject *mapObject) (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor(velm::StrStrMap *), 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    if (!argp) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    $1 = static_cast<$1_ltype>(argp);
    $2 = $input;
}

%typemap(check) velm::StdMapIterator<std::string, std::string> *self (VelmArgumentsInUse inUse) %{
    inUse.note(swig_obj, nobjs);
    if (std::strncmp("$symname", "delete_", 7) == 0) {
        VELM_TAKE_FOR_DELETION("$symname", "$1_type", $1);
    } else {
        if (!$1) {
            SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
        }
        if (!velm_cursorMapAlive(*$1)) {
            SWIG_exception_fail(SWIG_ValueError, "in method '" "$symname" "': the map of the iterator was deleted");
        }
    }
%}

namespace velm {
template <class K, class V>
class StdMapIterator {
public:
    ~StdMapIterator();
    bool isValid() const;
    void inc();
    const K &key() const;
    const V &value() const;
};
}
%extend velm::StdMapIterator<std::string, std::string> {
    StdMapIterator(const velm::StrStrMap &map, PyObject *mapObject)
    {
        return new velm::StdMapIterator<std::string, std::string>(map, std::make_shared<VelmWrappedOwner>(mapObject));
    }
}
%template(StrStrMapIterator) velm::StdMapIterator<std::string, std::string>;

// VectorDWORD: a vector of DWORD under its own name with the whole vector
// protocol of its own, that still passes where a std::vector<DWORD> is taken
// (DWORD and ADDRESS_64 are one type here, and AddressVector wraps that
// vector already). It also takes a list of numbers when made.
%{
#include <vector>

class VectorDWORD : public std::vector<DWORD> {
public:
    VectorDWORD() {}
    explicit VectorDWORD(size_type size) : std::vector<DWORD>(size) {}
    VectorDWORD(size_type size, const DWORD &value) : std::vector<DWORD>(size, value) {}
    VectorDWORD(const std::vector<DWORD> &values) : std::vector<DWORD>(values) {}
    template <class Iterator>
    VectorDWORD(Iterator first, Iterator last) : std::vector<DWORD>(first, last) {}
};

// Its iterators learn its changes as those of the vector it is.
inline void velm_noteChange(VectorDWORD *container)
{
    velm_noteChange(static_cast<std::vector<DWORD> *>(container));
}
inline void velm_noteSelfChange(const char *function, VectorDWORD *container, PyObject *const *arguments)
{
    velm_noteSelfChange(function, static_cast<std::vector<DWORD> *>(container), arguments);
}
%}

%fragment(SWIG_Traits_frag(VectorDWORD), "header", fragment="StdVectorTraits") {
namespace swig {
template <>
struct traits<VectorDWORD> {
    typedef pointer_category category;
    static const char *type_name() { return "VectorDWORD"; }
};
}
}

VELM_VECTOR_END_NEEDS_AN_ELEMENT(VectorDWORD, front)
VELM_VECTOR_END_NEEDS_AN_ELEMENT(VectorDWORD, back)
VELM_VECTOR_END_NEEDS_AN_ELEMENT(VectorDWORD, pop_back)
class VectorDWORD : public std::vector<DWORD> {
public:
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef DWORD value_type;
    typedef value_type *pointer;
    typedef const value_type *const_pointer;
    typedef value_type &reference;
    typedef const value_type &const_reference;
    typedef std::allocator<DWORD> allocator_type;

    %fragment(SWIG_Traits_frag(VectorDWORD));
    %swig_vector_methods(VectorDWORD);
    %std_vector_methods(VectorDWORD);
    VectorDWORD(const std::vector<DWORD> &values);
};
VELM_FAST_CONTAINER(VectorDWORD, VectorDWORD)
