// The extension module `_connect` and its proxy `velmora.connect`. Every
// subsystem's classes come in through one %include line at the end.
%module(package="velmora") connect

// None is a null object: in Python 3 nothing stops a script from passing it
// as the object of a method (connect.CIDEData.getLeft(None)), so every
// method and field accessor refuses it before the call. A destructor frees
// only what Python owns: it refuses None, an object already deleted and one
// that Python does not own (an interface of the connection library, a
// reference into a container), and otherwise marks the object deleted before
// the native one goes, so that no later call reaches freed memory; the
// native object of one that a running call uses goes when that call returns
// (every argument that is an object notes the call's arguments, inUse.note;
// see VelmArgumentsInUse below). Defined before the first class, the
// iterators of the containers, is declared.
//
// A method that may move or remove a container's elements, and any other
// function given a container to change, renews the container's state, so
// that an iterator made before refuses to read (RuntimeError) instead of
// reading freed memory; see VelmContainerStates below. `after` runs for an
// object that passed, before the call.
%{
#include <cstring>
%}
%define VELM_CHECK_SELF(Type, after)
%typemap(check) Type *self (VelmArgumentsInUse inUse), const Type *self (VelmArgumentsInUse inUse) %{
    inUse.note(swig_obj, nobjs);
    if (std::strncmp("$symname", "delete_", 7) == 0) {
        VELM_TAKE_FOR_DELETION("$symname", "$1_type", $1);
    } else if (!$1) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    } else {
        after
    }
%}
%enddef
VELM_CHECK_SELF(SWIGTYPE, %arg(velm_noteSelfChange("$symname", $1, swig_obj);))
%typemap(check) SWIGTYPE & (VelmArgumentsInUse inUse), SWIGTYPE * (VelmArgumentsInUse inUse) %{
    inUse.note(swig_obj, nobjs);
    velm_noteChange($1);
%}
%typemap(check) const SWIGTYPE & (VelmArgumentsInUse inUse), const SWIGTYPE * (VelmArgumentsInUse inUse) %{
    inUse.note(swig_obj, nobjs);
%}

// A record read in place as a field of another (VELM_FIELD_KEEPS_OUTER) is
// refused once a script deleted the record holding it; before the
// declaration of the field's type.
%define VELM_HELD_RECORD(Record)
VELM_CHECK_SELF(Record, %arg(if (!velm_holderAlive(swig_obj[0])) {
            velm_raiseHolderGone("$symname", $argnum, "$1_type");
            SWIG_fail;
        }))
%typemap(check) Record (VelmArgumentsInUse inUse), Record * (VelmArgumentsInUse inUse),
                Record & (VelmArgumentsInUse inUse), const Record * (VelmArgumentsInUse inUse),
                const Record & (VelmArgumentsInUse inUse) %{
    inUse.note(swig_obj, nobjs);
    if (!velm_holderAlive(swig_obj[$argnum - 1])) {
        velm_raiseHolderGone("$symname", $argnum, "$1_type");
        SWIG_fail;
    }
%}
%enddef
VELM_HELD_RECORD(SType)
VELM_HELD_RECORD(CAddress)

// <Class>_swiginit given an object that already has its native part and a
// second argument that is none appended nothing and then released the
// missing result; this one reports the failed append. The runtime's own
// version is renamed away and left unused.
%begin %{
#define SWIG_Python_InitShadowInstance velm_InitShadowInstanceUnchecked
%}
%header %{
#undef SWIG_Python_InitShadowInstance
SWIGINTERN PyObject *SWIG_Python_InitShadowInstance(PyObject *args)
{
    PyObject *obj[2];
    if (!SWIG_Python_UnpackTuple(args, "swiginit", 2, 2, obj)) {
        return NULL;
    }
    SwigPyObject *sthis = SWIG_Python_GetSwigThis(obj[0]);
    if (sthis) {
        PyObject *appended = SwigPyObject_append(reinterpret_cast<PyObject *>(sthis), obj[1]);
        if (!appended) {
            return NULL;
        }
        Py_DECREF(appended);
    } else if (SWIG_Python_SetSwigThis(obj[0], obj[1]) != 0) {
        return NULL;
    }
    return SWIG_Py_Void();
}
%}

// `it += n` and `it -= n` keep the iterator's ownership with its object (the
// result below is that same object): SWIG's own rule handed it to the result,
// so the object freed it when a call's result was dropped while the object
// was still in use.
%typemap(in, noblock=1) swig::SwigPyIterator *self (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor,
                          std::strcmp("$symname", "SwigPyIterator___iadd__") != 0 &&
                          std::strcmp("$symname", "SwigPyIterator___isub__") != 0 ? $disown : 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    $1 = reinterpret_cast< $ltype >(argp);
}

// An iterator whose container changed since it was made refuses every use
// but its deletion, as an argument too.
VELM_CHECK_SELF(swig::SwigPyIterator, %arg(if (!$1->containerUnchanged()) {
            velm_raiseContainerChanged("$symname", $argnum);
            SWIG_fail;
        }))
%typemap(check) const swig::SwigPyIterator & (VelmArgumentsInUse inUse) %{
    inUse.note(swig_obj, nobjs);
    if ($1 && !$1->containerUnchanged()) {
        velm_raiseContainerChanged("$symname", $argnum);
        SWIG_fail;
    }
%}

// Comparing or subtracting iterators of two different kinds raises
// ValueError "bad iterator type", as equal and distance do, instead of
// letting the exception end the process; subtracting positions of two
// containers of one kind raises ValueError, which the operator passes on.
namespace swig {
%catches(std::invalid_argument) SwigPyIterator::operator == (const SwigPyIterator& x) const;
%catches(std::invalid_argument) SwigPyIterator::operator != (const SwigPyIterator& x) const;
%catches(swig::foreign_position, std::invalid_argument) SwigPyIterator::operator - (const SwigPyIterator& x) const;
}
%typemap(throws) swig::foreign_position %{
    velm_raiseOperandError(PyExc_ValueError, $1.what());
    SWIG_fail;
%}

// An iterator's incr, decr, advance, += and -= return the iterator itself:
// scripts get back the very Python object, so that a step on a temporary
// iterator keeps it alive, and += no longer hands out a second owner of the
// iterator; copy, + and - make new iterators.
%typemap(out) swig::SwigPyIterator *, swig::SwigPyIterator & {
    if (static_cast<const void *>($1) == static_cast<const void *>(arg1)) {
        $result = swig_obj[0];
        Py_INCREF($result);
    } else {
        $result = SWIG_NewPointerObj(SWIG_as_voidptr($1), $descriptor, $owner);
    }
}

%include <stdint.i>
%include <std_string.i>
%include <std_except.i>

// Iterators of the containers know both ends of their container and keep it
// alive, so that stepping past an end or reading there raises StopIteration
// instead of reading outside the container; an iterator given to a container
// must be one of its own positions (not its end where an element is erased,
// and the end of an erased range not before its start). SWIG's own iterators from begin(), end(), find() and the like
// knew neither end.
%fragment("velm_ContainerStates", "header") %{
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// The state of each container that an iterator was made for, by the
// container's address (so that every wrapped object of one container shares
// it): a number that each change which may move or remove elements renews.
// An iterator notes the number when it is made and refuses once it differs
// or the container is gone. The number lives in a cell of its own that a
// loop's iterator holds, so that each step of the loop reads it without a
// lookup; a container that goes leaves 0 there, which no state is. Used
// under the interpreter's lock only.
class VelmContainerStates {
public:
    typedef std::shared_ptr<unsigned long long> Cell;

    static unsigned long long of(const void *container) { return *cell(container); }

    static Cell cell(const void *container)
    {
        std::unordered_map<const void *, Cell>::iterator found = states().find(container);
        if (found == states().end()) {
            found = states().emplace(container, std::make_shared<unsigned long long>(next())).first;
        }
        return found->second;
    }

    static bool unchanged(const void *container, unsigned long long state)
    {
        std::unordered_map<const void *, Cell>::const_iterator found = states().find(container);
        return found != states().end() && *found->second == state;
    }

    static void changed(const void *container)
    {
        if (states().empty()) {
            return;
        }
        std::unordered_map<const void *, Cell>::iterator found = states().find(container);
        if (found != states().end()) {
            *found->second = next();
        }
    }

    static void forget(const void *container)
    {
        // Most containers are freed without ever having been iterated: the
        // empty table answers without a lookup.
        if (states().empty()) {
            return;
        }
        std::unordered_map<const void *, Cell>::iterator found = states().find(container);
        if (found != states().end()) {
            *found->second = 0;
            states().erase(found);
        }
    }

private:
    static std::unordered_map<const void *, Cell> &states()
    {
        static std::unordered_map<const void *, Cell> containers;
        return containers;
    }

    static unsigned long long next()
    {
        static unsigned long long last = 0;
        return ++last;
    }
};

template <class T>
inline void velm_noteChange(T *)
{
}
template <class T, class A>
inline void velm_noteChange(std::vector<T, A> *container)
{
    VelmContainerStates::changed(container);
}
template <class K, class V, class C, class A>
inline void velm_noteChange(std::map<K, V, C, A> *container)
{
    VelmContainerStates::changed(container);
}

// Whether the container method called as function may move or remove
// elements: everything that changes the size or the storage. Assigning one
// element by its index or key leaves the iterators valid, as in Python.
inline bool velm_movesElements(const char *function, PyObject *const *arguments)
{
    static const char *const moving[] = {"append", "push_back", "pop", "pop_back", "insert", "erase",
                                         "clear", "assign", "resize", "reserve", "swap", "__delitem__",
                                         "__delslice__", "__setslice__"};
    const char *method = std::strchr(function, '_');
    if (method == 0) {
        return false;
    }
    ++method;
    if (std::strcmp(method, "__setitem__") == 0) {
        return PySlice_Check(arguments[1]) != 0;
    }
    for (const char *name : moving) {
        if (std::strcmp(method, name) == 0) {
            return true;
        }
    }
    return false;
}

template <class T>
inline void velm_noteSelfChange(const char *, T *, PyObject *const *)
{
}
template <class T, class A>
inline void velm_noteSelfChange(const char *function, std::vector<T, A> *container, PyObject *const *arguments)
{
    if (velm_movesElements(function, arguments)) {
        VelmContainerStates::changed(container);
    }
}
template <class K, class V, class C, class A>
inline void velm_noteSelfChange(const char *function, std::map<K, V, C, A> *container, PyObject *const *arguments)
{
    if (velm_movesElements(function, arguments)) {
        VelmContainerStates::changed(container);
    }
}

void velm_raiseContainerChanged(const char *function, int argument)
{
    PyErr_Format(PyExc_RuntimeError,
                 "in method '%s', argument %d: the iterator's container was changed or deleted after the iterator was made",
                 function, argument);
}

}  // namespace
%}

// An element of a vector of records that a script reads (by index, front,
// back, a loop or an iterator) is the vector's own element, as an item of a
// list is: a write to one of its fields writes the vector's element. Its
// wrapped part does not own it, and the next wrapped object of its chain is
// a keeper of a tie to the vector, which keeps the vector alive and notes
// the vector's state when the element was taken. Once the vector changed so
// that its elements may have moved (as its iterators count changes) or was
// deleted, every conversion of the element refuses it with RuntimeError
// (velm_ConvertPtrAndOwn), where it would reach freed memory. Elements are
// handed out by velm_elementResult (fastcontainers.swg). Used under the
// interpreter's lock only.
%fragment("velm_ElementTies", "header", fragment="velm_ContainerStates") %{
#include <new>
#include <type_traits>

namespace {

class VelmElementTie {
public:
    // vector: the wrapped part of the vector, which holds it.
    explicit VelmElementTie(SwigPyObject *vector)
        : m_vector(vector), m_native(vector->ptr), m_state(VelmContainerStates::cell(vector->ptr)),
          m_taken(*m_state)
    {
        Py_INCREF(reinterpret_cast<PyObject *>(m_vector));
    }
    ~VelmElementTie() { Py_DECREF(reinterpret_cast<PyObject *>(m_vector)); }
    VelmElementTie(const VelmElementTie &) = delete;
    VelmElementTie &operator=(const VelmElementTie &) = delete;

    bool isUsable() const { return m_vector->ptr == m_native && *m_state == m_taken; }

private:
    SwigPyObject *const m_vector;
    const void *const m_native;
    const VelmContainerStates::Cell m_state;
    const unsigned long long m_taken;
};

// The keeper's destructor, as SWIG's deallocation of an owning wrapped part
// calls it.
PyObject *velm_freeElementTie(PyObject *, PyObject *keeper)
{
    SwigPyObject *wrapper = reinterpret_cast<SwigPyObject *>(keeper);
    delete static_cast<VelmElementTie *>(wrapper->ptr);
    wrapper->ptr = 0;
    return SWIG_Py_Void();
}

PyMethodDef velm_freeElementTieDefinition = {"velm_freeElementTie", velm_freeElementTie, METH_O, 0};

// The keeper's type: in no table of types, so that no conversion takes a
// keeper for anything.
SwigPyClientData velm_elementTieData = {};
swig_type_info velm_elementTieType = {"_p_VelmElementTie", "VelmElementTie *", 0, 0, &velm_elementTieData, 0};

// When the module loads; false with the error set.
bool velm_readyElementTies()
{
    if (velm_elementTieData.destroy == 0) {
        velm_elementTieData.destroy = PyCFunction_New(&velm_freeElementTieDefinition, 0);
    }
    return velm_elementTieData.destroy != 0;
}

// The tie of the element whose wrapped part is wrapper; null for any other.
const VelmElementTie *velm_elementTie(SwigPyObject *wrapper)
{
    PyObject *next = wrapper->next;
    if (next == 0 || wrapper->own != 0 || !SwigPyObject_Check(next)) {
        return 0;
    }
    const SwigPyObject *keeper = reinterpret_cast<const SwigPyObject *>(next);
    return keeper->ty == &velm_elementTieType ? static_cast<const VelmElementTie *>(keeper->ptr) : 0;
}

// False for an element whose vector changed or went since it was taken.
bool velm_elementUsable(SwigPyObject *wrapper)
{
    const VelmElementTie *tie = velm_elementTie(wrapper);
    return tie == 0 || tie->isUsable();
}

// An element tied to the vector whose wrapped part is vector, as a new
// wrapped part not yet in a proxy; null with the Python error set.
PyObject *velm_newElement(void *element, swig_type_info *type, SwigPyObject *vector)
{
    VelmElementTie *tie = 0;
    try {
        tie = new VelmElementTie(vector);
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
    PyObject *keeper = SwigPyObject_New(tie, &velm_elementTieType, SWIG_POINTER_OWN);
    if (keeper == 0) {
        delete tie;
        return 0;
    }
    PyObject *self = SwigPyObject_New(element, type, 0);
    if (self == 0) {
        Py_DECREF(keeper);
        return 0;
    }
    reinterpret_cast<SwigPyObject *>(self)->next = keeper;
    return self;
}

}  // namespace

// The result of a conversion that refused an element; the wrappers raise it
// as RuntimeError naming the reason (SWIG_Error below).
#define VELM_ELEMENT_MOVED (-100)

// Every conversion of a wrapped object, the containers' conversions of
// Python sequences among them, goes through velm_ConvertPtrAndOwn (defined
// below), which refuses such an element.
namespace {
int velm_ConvertPtrAndOwn(PyObject *obj, void **ptr, swig_type_info *type, int flags, int *own);
// The type that the last conversion asking for an address wanted, when it
// refused an element; 0 when it took its object. SWIG's conversion of a
// sequence's element tells only the element's type as its failure, right
// after that conversion, which velm_raiseError turns into the element's
// reason there. A type record lives as long as the module; the interpreter's
// lock is held from the conversion to that failure, as no Python code runs
// between them.
const swig_type_info *velm_refusedElementType = 0;
}
// Every conversion failure is raised by velm_raiseError (defined with the
// module's exceptions), SWIG's conversions of containers' elements among
// them: they are expanded below, so the door is set before them.
SWIGINTERN void velm_raiseError(int code, const char *message);
#undef SWIG_Error
#define SWIG_Error(code, msg) velm_raiseError(code, msg)
#undef SWIG_ConvertPtr
#define SWIG_ConvertPtr(obj, pptr, type, flags) velm_ConvertPtrAndOwn(obj, pptr, type, flags, 0)
#undef SWIG_ConvertPtrAndOwn
#define SWIG_ConvertPtrAndOwn(obj, pptr, type, flags, own) velm_ConvertPtrAndOwn(obj, pptr, type, flags, own)

// Elements of loops, and by index or at an end; defined with the
// containers' fast methods. Inline, as a loop's step over numbers and texts
// is no more than their conversion.
template <class T>
inline PyObject *velm_elementResult(const T &element, PyObject *vector, const void *native);
template <class T>
inline PyObject *velm_indexedElementResult(const T &element, PyObject *vector, const void *native);
%}

// SWIG's iterator base, which in addition notes the state of the container
// it was made for (the wrapped object given as seq). Defined before SWIG's
// own, which it replaces.
%fragment("SwigPyIterator", "header", fragment="<stddef.h>", fragment="velm_ContainerStates",
          fragment="velm_ElementTies") {
namespace swig {
  struct stop_iteration {
  };

  struct SwigPyIterator {
  private:
    SwigPtr_PyObject _seq;
    SwigPtr_PyObject m_containerThis;
    void *m_container;
    unsigned long long m_containerState;

    static PyObject *thisOf(PyObject *seq)
    {
      return seq ? reinterpret_cast<PyObject *>(SWIG_Python_GetSwigThis(seq)) : 0;
    }

  protected:
    SwigPyIterator(PyObject *seq) : _seq(seq), m_containerThis(thisOf(seq)), m_container(0), m_containerState(0)
    {
      const SwigPyObject *container = reinterpret_cast<const SwigPyObject *>(static_cast<PyObject *>(m_containerThis));
      if (container) {
        m_container = container->ptr;
        m_containerState = VelmContainerStates::of(m_container);
      }
    }

  public:
    virtual ~SwigPyIterator() {}

    // False once the container was deleted or changed in a way that may
    // have moved or removed its elements.
    bool containerUnchanged() const
    {
      const SwigPyObject *container = reinterpret_cast<const SwigPyObject *>(static_cast<PyObject *>(m_containerThis));
      return !container || (container->ptr == m_container && VelmContainerStates::unchanged(m_container, m_containerState));
    }

    // Whether x was made for the same container as this iterator.
    bool sameContainer(const SwigPyIterator &x) const
    {
      return m_container == x.m_container;
    }

  protected:
    // The container's wrapped part (null when none was given) and its
    // native address, for the elements the iterator hands out.
    PyObject *containerThis() const { return m_containerThis; }
    const void *containerAddress() const { return m_container; }

  public:

    virtual PyObject *value() const = 0;
    virtual SwigPyIterator *incr(size_t n = 1) = 0;

    virtual SwigPyIterator *decr(size_t /*n*/ = 1)
    {
      throw stop_iteration();
    }

    virtual ptrdiff_t distance(const SwigPyIterator &/*x*/) const
    {
      throw std::invalid_argument("operation not supported");
    }

    virtual bool equal (const SwigPyIterator &/*x*/) const
    {
      throw std::invalid_argument("operation not supported");
    }

    virtual SwigPyIterator *copy() const = 0;

    PyObject *next()
    {
      PyObject *obj = value();
      incr();
      return obj;
    }

    PyObject *__next__()
    {
      return next();
    }

    PyObject *previous()
    {
      decr();
      return value();
    }

    // Any number of steps, the lowest too: its magnitude is taken unsigned.
    SwigPyIterator *advance(ptrdiff_t n)
    {
      return n > 0 ? incr(static_cast<size_t>(n)) : decr(0 - static_cast<size_t>(n));
    }

    SwigPyIterator *retreat(ptrdiff_t n)
    {
      return n > 0 ? decr(static_cast<size_t>(n)) : incr(0 - static_cast<size_t>(n));
    }

    bool operator == (const SwigPyIterator& x) const
    {
      return equal(x);
    }

    bool operator != (const SwigPyIterator& x) const
    {
      return ! operator==(x);
    }

    SwigPyIterator& operator += (ptrdiff_t n)
    {
      return *advance(n);
    }

    SwigPyIterator& operator -= (ptrdiff_t n)
    {
      return *retreat(n);
    }

    SwigPyIterator* operator + (ptrdiff_t n) const
    {
      std::unique_ptr<SwigPyIterator> moved(copy());
      moved->advance(n);
      return moved.release();
    }

    SwigPyIterator* operator - (ptrdiff_t n) const
    {
      std::unique_ptr<SwigPyIterator> moved(copy());
      moved->retreat(n);
      return moved.release();
    }

    ptrdiff_t operator - (const SwigPyIterator& x) const
    {
      return x.distance(*this);
    }

    static swig_type_info* descriptor() {
      static int init = 0;
      static swig_type_info* desc = 0;
      if (!init) {
        desc = SWIG_TypeQuery("swig::SwigPyIterator *");
        init = 1;
      }
      return desc;
    }
  };
}
}

// SWIG's typed iterators, which in addition know both ends of their range:
// distance and equal take only positions of the same container, and a
// distance between positions that step forward only walks from each towards
// the end, never past it. SWIG's own walked from the first position until it
// met the second: past the end, without end, when the second came before it
// or belonged to another container; and it subtracted addresses of two
// vectors' elements. Only iterators closed by both ends are made.
%fragment("SwigPyIterator_T", "header", fragment="<stddef.h>", fragment="SwigPyIterator", fragment="StdTraits",
          fragment="StdIteratorTraits") {
namespace swig {
  // Two positions of different containers; an operator raises it as
  // ValueError instead of answering NotImplemented.
  struct foreign_position : std::invalid_argument {
    foreign_position() : std::invalid_argument("the iterators belong to different containers") {}
  };

  template <class Position>
  ptrdiff_t velm_positionDistance(const Position &from, const Position &to, const Position &, std::random_access_iterator_tag)
  {
    return to - from;
  }

  // Steps from from to to without passing last; false when last came first.
  template <class Position>
  bool velm_stepsTo(Position from, const Position &to, const Position &last, ptrdiff_t &steps)
  {
    for (steps = 0; !(from == to); ++from, ++steps) {
      if (from == last) {
        return false;
      }
    }
    return true;
  }

  template <class Position>
  ptrdiff_t velm_positionDistance(const Position &from, const Position &to, const Position &last, std::input_iterator_tag)
  {
    ptrdiff_t steps = 0;
    if (velm_stepsTo(from, to, last, steps)) {
      return steps;
    }
    if (velm_stepsTo(to, from, last, steps)) {
      return -steps;
    }
    throw foreign_position();
  }

  template<typename OutIterator>
  class SwigPyIterator_T : public SwigPyIterator
  {
  public:
    typedef OutIterator out_iterator;
    typedef typename std::iterator_traits<out_iterator>::value_type value_type;
    typedef SwigPyIterator_T<out_iterator> self_type;

    SwigPyIterator_T(out_iterator curr, out_iterator first, out_iterator last, PyObject *seq)
      : SwigPyIterator(seq), current(curr), begin(first), end(last)
    {
    }

    const out_iterator& get_current() const
    {
      return current;
    }

    bool equal(const SwigPyIterator &iter) const
    {
      const self_type *iters = dynamic_cast<const self_type *>(&iter);
      if (!iters) {
        throw std::invalid_argument("bad iterator type");
      }
      return sameContainer(iter) && current == iters->get_current();
    }

    ptrdiff_t distance(const SwigPyIterator &iter) const
    {
      const self_type *iters = dynamic_cast<const self_type *>(&iter);
      if (!iters) {
        throw std::invalid_argument("bad iterator type");
      }
      if (!sameContainer(iter)) {
        throw foreign_position();
      }
      return velm_positionDistance(current, iters->get_current(), end,
                                   typename std::iterator_traits<out_iterator>::iterator_category());
    }

  protected:
    out_iterator current;
    out_iterator begin;
    out_iterator end;
  };

  template <class ValueType>
  struct from_oper
  {
    typedef const ValueType& argument_type;
    typedef PyObject *result_type;
    result_type operator()(argument_type v) const
    {
      return swig::from(v);
    }
  };

  template<typename OutIterator,
           typename ValueType = typename std::iterator_traits<OutIterator>::value_type,
           typename FromOper = from_oper<ValueType> >
  class SwigPyForwardIteratorClosed_T : public SwigPyIterator_T<OutIterator>
  {
  public:
    FromOper from;
    typedef OutIterator out_iterator;
    typedef ValueType value_type;
    typedef SwigPyIterator_T<out_iterator> base;
    typedef SwigPyForwardIteratorClosed_T<OutIterator, ValueType, FromOper> self_type;

    SwigPyForwardIteratorClosed_T(out_iterator curr, out_iterator first, out_iterator last, PyObject *seq)
      : SwigPyIterator_T<OutIterator>(curr, first, last, seq)
    {
    }

    PyObject *value() const
    {
      if (base::current == base::end) {
        throw stop_iteration();
      }
      // An element of a vector as its other reads give it; a map's key,
      // value or entry as SWIG gives them.
      if constexpr (std::is_same<FromOper, from_oper<ValueType> >::value) {
        return velm_elementResult(static_cast<const value_type&>(*(base::current)), this->containerThis(),
                                  this->containerAddress());
      } else {
        return from(static_cast<const value_type&>(*(base::current)));
      }
    }

    SwigPyIterator *copy() const
    {
      return new self_type(*this);
    }

    SwigPyIterator *incr(size_t n = 1)
    {
      while (n--) {
        if (base::current == base::end) {
          throw stop_iteration();
        }
        ++base::current;
      }
      return this;
    }
  };

  template<typename OutIterator,
           typename ValueType = typename std::iterator_traits<OutIterator>::value_type,
           typename FromOper = from_oper<ValueType> >
  class SwigPyIteratorClosed_T : public SwigPyForwardIteratorClosed_T<OutIterator, ValueType, FromOper>
  {
  public:
    FromOper from;
    typedef OutIterator out_iterator;
    typedef ValueType value_type;
    typedef SwigPyIterator_T<out_iterator> base;
    typedef SwigPyForwardIteratorClosed_T<OutIterator, ValueType, FromOper> base0;
    typedef SwigPyIteratorClosed_T<OutIterator, ValueType, FromOper> self_type;

    SwigPyIteratorClosed_T(out_iterator curr, out_iterator first, out_iterator last, PyObject *seq)
      : SwigPyForwardIteratorClosed_T<OutIterator, ValueType, FromOper>(curr, first, last, seq)
    {
    }

    // A copy steps back as well (SWIG's copied the forward part only, so
    // that it - n and a copy's decr stopped at once).
    SwigPyIterator *copy() const
    {
      return new self_type(*this);
    }

    SwigPyIterator *decr(size_t n = 1)
    {
      while (n--) {
        if (base::current == base::begin) {
          throw stop_iteration();
        }
        --base::current;
      }
      return this;
    }
  };

  template<typename OutIter>
  inline SwigPyIterator*
  make_output_forward_iterator(const OutIter& current, const OutIter& begin, const OutIter& end, PyObject *seq = 0)
  {
    return new SwigPyForwardIteratorClosed_T<OutIter>(current, begin, end, seq);
  }

  template<typename OutIter>
  inline SwigPyIterator*
  make_output_iterator(const OutIter& current, const OutIter& begin, const OutIter& end, PyObject *seq = 0)
  {
    return new SwigPyIteratorClosed_T<OutIter>(current, begin, end, seq);
  }
}
}
%include <pycontainer.swg>
%fragment("velm_iterator_within", "header") %{
namespace {
// Whether position is one of first..last (last included); it may belong to
// another container of the same type.
template <class Position, class Iterator>
bool velm_iterator_within(const Position &position, Iterator first, const Iterator &last)
{
    for (;; ++first) {
        if (first == position) {
            return true;
        }
        if (first == last) {
            return false;
        }
    }
}
}  // namespace
%}
%define VELM_ITERATOR_ARGUMENT(Iterator, First, Last)
%typemap(in, fragment="SwigPySequence_Cont", fragment="velm_iterator_within")
    Iterator (swig::SwigPyIterator *iter = 0, int res) {
    res = SWIG_ConvertPtr($input, %as_voidptrptr(&iter), swig::SwigPyIterator::descriptor(), 0);
    swig::SwigPyIterator_T<$type > *iter_t = SWIG_IsOK(res) && iter ? dynamic_cast<swig::SwigPyIterator_T<$type > *>(iter) : 0;
    if (!iter_t) {
        %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
    }
    if (!iter_t->containerUnchanged()) {
        velm_raiseContainerChanged("$symname", $argnum);
        SWIG_fail;
    }
    $1 = iter_t->get_current();
    // A container that was deleted has nothing to look at; its own check
    // refuses it after the conversions.
    const $type &position = $1;
    if (arg1 && (!velm_iterator_within(position, $type(arg1->First()), $type(arg1->Last())) ||
                 (std::strstr("$symname", "_erase") && $argnum == 2 && position == $type(arg1->Last())) ||
                 ($argnum == 3 && !velm_iterator_within(position, static_cast< const $type & >(arg2), $type(arg1->Last()))))) {
        SWIG_exception_fail(SWIG_ValueError, "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "': not a position of this container");
    }
}
%enddef
#undef %swig_sequence_iterator_with_making_function
%define %swig_sequence_iterator_with_making_function(Make_output_iterator, Sequence...)
  class iterator;
  class reverse_iterator;
  class const_iterator;
  class const_reverse_iterator;

  %typemap(out, noblock=1, fragment="SwigPySequence_Cont") iterator, const_iterator {
    $result = SWIG_NewPointerObj(Make_output_iterator(%static_cast($1, const $type &), $type(arg1->begin()), $type(arg1->end()), swig_obj[0]),
                                 swig::SwigPyIterator::descriptor(), SWIG_POINTER_OWN);
  }
  %typemap(out, noblock=1, fragment="SwigPySequence_Cont") reverse_iterator, const_reverse_iterator {
    $result = SWIG_NewPointerObj(Make_output_iterator(%static_cast($1, const $type &), $type(arg1->rbegin()), $type(arg1->rend()), swig_obj[0]),
                                 swig::SwigPyIterator::descriptor(), SWIG_POINTER_OWN);
  }
  %typemap(out, noblock=1, fragment="SwigPySequence_Cont") std::pair<iterator, iterator>, std::pair<const_iterator, const_iterator> {
    $result = PyTuple_New(2);
    PyTuple_SetItem($result, 0, SWIG_NewPointerObj(Make_output_iterator(%static_cast($1, const $type &).first, arg1->begin(), arg1->end(), swig_obj[0]),
                                                   swig::SwigPyIterator::descriptor(), SWIG_POINTER_OWN));
    PyTuple_SetItem($result, 1, SWIG_NewPointerObj(Make_output_iterator(%static_cast($1, const $type &).second, arg1->begin(), arg1->end(), swig_obj[0]),
                                                   swig::SwigPyIterator::descriptor(), SWIG_POINTER_OWN));
  }
  %fragment("SwigPyPairBoolOutputIterator", "header", fragment=SWIG_From_frag(bool), fragment="SwigPySequence_Cont") {}
  %typemap(out, noblock=1, fragment="SwigPyPairBoolOutputIterator") std::pair<iterator, bool>, std::pair<const_iterator, bool> {
    $result = PyTuple_New(2);
    PyTuple_SetItem($result, 0, SWIG_NewPointerObj(Make_output_iterator(%static_cast($1, const $type &).first, arg1->begin(), arg1->end(), swig_obj[0]),
                                                   swig::SwigPyIterator::descriptor(), SWIG_POINTER_OWN));
    PyTuple_SetItem($result, 1, SWIG_From(bool)(%static_cast($1, const $type &).second));
  }

  VELM_ITERATOR_ARGUMENT(iterator, begin, end)
  VELM_ITERATOR_ARGUMENT(const_iterator, begin, end)
  VELM_ITERATOR_ARGUMENT(reverse_iterator, rbegin, rend)
  VELM_ITERATOR_ARGUMENT(const_reverse_iterator, rbegin, rend)

  %typecheck(%checkcode(ITERATOR), noblock=1, fragment="SwigPySequence_Cont")
    iterator, reverse_iterator, const_iterator, const_reverse_iterator {
    swig::SwigPyIterator *iter = 0;
    int res = SWIG_ConvertPtr($input, %as_voidptrptr(&iter), swig::SwigPyIterator::descriptor(), 0);
    $1 = (SWIG_IsOK(res) && iter && (dynamic_cast<swig::SwigPyIterator_T<$type > *>(iter) != 0));
  }

  %fragment("SwigPySequence_Cont");

  %newobject iterator(PyObject **PYTHON_SELF);
  %extend {
    swig::SwigPyIterator* iterator(PyObject **PYTHON_SELF) {
      return Make_output_iterator(self->begin(), self->begin(), self->end(), *PYTHON_SELF);
    }
  %pythoncode %{def __iter__(self):
    return self.iterator()%}
  }
%enddef

%include <std_vector.i>
%include <std_map.i>

// Indexes and slices of the vectors as Python's lists take them. SWIG's
// index check negated the index, which overflows for the lowest 64-bit
// number; its slice bounds took a start at or past the end as the vector's
// start; and it read a slice with PySlice_GetIndices, which refuses numbers
// beyond the native range with a Python error that the call then ignored
// (SystemError), and leaves the indexes unset for a slice of other types.
// Here a slice's numbers are checked before the call, with Python's own
// errors, then clamped as lists clamp them; the index and slice bounds
// functions are specialised for the vectors' difference type, before any
// wrapper uses them.
%fragment("velm_SequenceIndexes", "header", fragment="SwigPySequence_Base") %{
#include <algorithm>

namespace swig {
template <>
inline size_t check_index<ptrdiff_t>(ptrdiff_t i, size_t size, bool insert)
{
    if (i < 0) {
        const size_t fromEnd = static_cast<size_t>(-(i + 1)) + 1;
        if (fromEnd <= size) {
            return size - fromEnd;
        }
    } else if (static_cast<size_t>(i) < size || (insert && static_cast<size_t>(i) == size)) {
        return static_cast<size_t>(i);
    }
    throw std::out_of_range("index out of range");
}

// i and j are bounds as Python adjusts them, or as a script passed them to
// __getslice__ and the like; a negative bound is the start (for a negative
// step: before the first element).
template <>
inline void slice_adjust<ptrdiff_t>(ptrdiff_t i, ptrdiff_t j, Py_ssize_t step, size_t size, ptrdiff_t &ii,
                                    ptrdiff_t &jj, bool)
{
    const ptrdiff_t length = static_cast<ptrdiff_t>(size);
    if (step == 0) {
        throw std::invalid_argument("slice step cannot be zero");
    } else if (step > 0) {
        ii = std::min(std::max<ptrdiff_t>(i, 0), length);
        jj = std::min(std::max<ptrdiff_t>(j, 0), length);
        jj = std::max(ii, jj);
    } else {
        ii = std::min(std::max<ptrdiff_t>(i, -1), length - 1);
        jj = std::min(std::max<ptrdiff_t>(j, -1), length - 1);
        ii = std::max(ii, jj);
    }
}

// Deleting a slice moves each element after its start once, so that an
// extended slice takes linear time; SWIG's own erased the slice's elements
// one by one, moving all later ones each time. Chosen over SWIG's for the
// containers' difference type.
template <class Sequence>
inline void delslice(Sequence *self, ptrdiff_t i, ptrdiff_t j, Py_ssize_t step)
{
    ptrdiff_t ii = 0;
    ptrdiff_t jj = 0;
    swig::slice_adjust(i, j, step, self->size(), ii, jj, true);
    // The slice's positions in ascending order: first, then every stride-th,
    // count of them.
    const size_t stride = step > 0 ? static_cast<size_t>(step) : 0 - static_cast<size_t>(step);
    const size_t span = static_cast<size_t>(step > 0 ? jj - ii : ii - jj);
    const size_t count = (span + stride - 1) / stride;
    if (count == 0) {
        return;
    }
    const size_t first = step > 0 ? static_cast<size_t>(ii) : static_cast<size_t>(ii) - (count - 1) * stride;
    typename Sequence::iterator kept = self->begin();
    std::advance(kept, first);
    if (stride == 1) {
        typename Sequence::iterator last = kept;
        std::advance(last, count);
        self->erase(kept, last);
        return;
    }
    // From the first deleted element on: the elements to keep move forward
    // over the deleted ones, and the tail left over is erased at once.
    typename Sequence::iterator source = kept;
    size_t position = first;
    size_t nextDeleted = first;
    size_t deletedLeft = count;
    for (; source != self->end(); ++source, ++position) {
        if (deletedLeft != 0 && position == nextDeleted) {
            --deletedLeft;
            nextDeleted += stride;
        } else {
            *kept = std::move(*source);
            ++kept;
        }
    }
    self->erase(kept, self->end());
}
}  // namespace swig

#if PY_VERSION_HEX >= 0x03020000
typedef PyObject velm_SliceArgument;
#else
typedef PySliceObject velm_SliceArgument;
#endif

// The bounds of a slice that the check below passed, clamped to the vector.
SWIGINTERN int velm_sliceBounds(velm_SliceArgument *slice, Py_ssize_t length, Py_ssize_t *start, Py_ssize_t *stop,
                                Py_ssize_t *step)
{
    Py_ssize_t count = 0;
    if (PySlice_GetIndicesEx(slice, length, start, stop, step, &count) < 0) {
        PyErr_Clear();
        throw std::invalid_argument("slice indices must be integers or None or have an __index__ method");
    }
    // A step longer than the vector takes one element at most, as the
    // vector's length does; the slice functions' arithmetic with it stays
    // within range.
    const Py_ssize_t longest = std::max<Py_ssize_t>(length, 1);
    *step = std::max(std::min(*step, longest), -longest);
    return 0;
}
#define PySlice_GetIndices velm_sliceBounds
%}
%fragment("velm_SequenceIndexes");

// The allocator of a container is std::allocator, which has no state: one
// process-wide object of its type stands for every container's, so that the
// object handed out needs no destructor and nothing is left unfreed (SWIG's
// own gave Python a copy it could not free).
%typemap(out) SWIGTYPE get_allocator {
    (void)$1;
    static $1_ltype velm_sharedAllocator;
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(&velm_sharedAllocator), $&1_descriptor, 0);
}

%typemap(check) PySliceObject *slice {
    Py_ssize_t start = 0, stop = 0, step = 0, count = 0;
    if (PySlice_GetIndicesEx(SWIGPY_SLICE_ARG($1), 0, &start, &stop, &step, &count) < 0) {
        SWIG_fail;
    }
}

%import "platform/wintypes.h"

%{
#include <unordered_set>

namespace {

// A deleted object keeps its Python wrapper with a null address. Converting
// it gives a null pointer, as None does; the standard conversion would run
// the type's cast on that null address first. An object's wrapped part is
// looked up once (an attribute lookup for a proxy, a good part of a small
// call's cost); only objects that have none, which an implicit conversion
// may still take, go to the standard conversion.
int velm_ConvertPtrAndOwn(PyObject *obj, void **ptr, swig_type_info *type, int flags, int *own)
{
    // Ownership is taken by the destructor's check alone, which must still
    // see whether Python owned the object.
    flags &= ~SWIG_POINTER_DISOWN;
    if (ptr != 0) {
        velm_refusedElementType = 0;
    }
    if (obj == 0 || obj == Py_None) {
        return SWIG_Python_ConvertPtrAndOwn(obj, ptr, type, flags, own);
    }
    SwigPyObject *wrapper = SWIG_Python_GetSwigThis(obj);
    if (wrapper == 0) {
        return SWIG_Python_ConvertPtrAndOwn(obj, ptr, type, flags, own);
    }
    // An element whose vector changed since it was taken: the checks of an
    // overload (which ask for no pointer) still take it, so that the
    // variant it was meant for is the one that refuses it.
    if (wrapper->next != 0 && ptr != 0 && !velm_elementUsable(wrapper)) {
        velm_refusedElementType = type;
        return VELM_ELEMENT_MOVED;
    }
    if (own) {
        *own = 0;
    }
    if (wrapper->ptr == 0) {
        if (!SWIG_TypeCheckStruct(wrapper->ty, type)) {
            return SWIG_ERROR;
        }
        if (flags & SWIG_POINTER_NO_NULL) {
            return SWIG_NullReferenceError;
        }
        if (ptr) {
            *ptr = 0;
        }
        return SWIG_OK;
    }
    // As the standard conversion walks the chain of wrapped parts.
    for (; wrapper != 0; wrapper = reinterpret_cast<SwigPyObject *>(wrapper->next)) {
        if (type == 0 || wrapper->ty == type) {
            if (ptr) {
                *ptr = wrapper->ptr;
            }
            break;
        }
        swig_cast_info *cast = SWIG_TypeCheck(wrapper->ty->name, type);
        if (cast != 0) {
            if (ptr) {
                int newMemory = 0;
                *ptr = SWIG_TypeCast(cast, wrapper->ptr, &newMemory);
                if (newMemory == SWIG_CAST_NEW_MEMORY && own) {
                    *own |= SWIG_CAST_NEW_MEMORY;
                }
            }
            break;
        }
    }
    if (wrapper == 0) {
        return SWIG_Python_ConvertPtrAndOwn(obj, ptr, type, flags, own);
    }
    if (own) {
        *own |= wrapper->own;
    }
    if (flags & SWIG_POINTER_CLEAR) {
        wrapper->ptr = 0;
    }
    return SWIG_OK;
}

// Stands for the argument count of an overloaded variant in the wrappers of
// functions that are not overloaded, whose arguments are an array.
struct velm_ArrayOfArguments {};
[[maybe_unused]] const velm_ArrayOfArguments nobjs = velm_ArrayOfArguments();

// The arguments of the wrapped calls running on this thread, innermost
// first. A call may run Python code before it returns: a wait runs the
// interpreter's signal handlers between its polls, and a call that lets go
// of the interpreter's lock lets other threads run. That code may delete an
// object that the call still uses (a handler that deletes the runner, or its
// specification, on Ctrl-C). So before Python code can run inside calls,
// they are pinned: delete_ of an object that an argument of a pinned call
// wraps makes its Python object deleted at once, but the native object is
// freed only when the last pinned call using it returns. Every argument that
// is an object declares one of these; the first notes the call's arguments.
// Pinning only marks the calls: their arguments are looked at when a script
// deletes an object, which is rare, so that a call that waits pays for a few
// stores. Used under the interpreter's lock only; the records of one thread
// nest as its calls do.
class VelmArgumentsInUse {
public:
    VelmArgumentsInUse()
        : m_objects(0), m_count(0), m_outer(0), m_calls(0), m_isPinned(false), m_nextPinned(0), m_previousPinned(0)
    {
    }
    ~VelmArgumentsInUse()
    {
        if (m_calls != 0) {
            *m_calls = m_outer;
            if (m_isPinned) {
                unpin();
            }
        }
    }
    VelmArgumentsInUse(const VelmArgumentsInUse &) = delete;
    VelmArgumentsInUse &operator=(const VelmArgumentsInUse &) = delete;

    template <size_t N>
    void note(PyObject *(&objects)[N], const velm_ArrayOfArguments &)
    {
        note(objects, static_cast<Py_ssize_t>(N));
    }

    void note(PyObject **objects, Py_ssize_t count)
    {
        if (m_calls != 0) {
            return;
        }
        // The thread's list is looked up once per call: its place is kept
        // for the destructor.
        VelmArgumentsInUse **calls = innermost();
        // Another argument of the same call noted them already.
        if (*calls != 0 && (*calls)->m_objects == objects) {
            return;
        }
        m_objects = objects;
        m_count = count;
        m_outer = *calls;
        m_calls = calls;
        *calls = this;
    }

    // Pins every call running on this thread; before Python code may run
    // inside them.
    static void pinRunningCalls()
    {
        for (VelmArgumentsInUse *call = *innermost(); call != 0 && !call->m_isPinned; call = call->m_outer) {
            call->pin();
        }
    }

    // Whether a pinned call, on any thread, uses the native object at the
    // address, or wrapper, the wrapped object of it that is being deleted.
    static bool isPinned(const void *address, const SwigPyObject *wrapper)
    {
        for (const VelmArgumentsInUse *call = firstPinned(); call != 0; call = call->m_nextPinned) {
            if (call->uses(address, wrapper)) {
                return true;
            }
        }
        return false;
    }

    // Keeps keeper, an owning wrapped object of the pinned address, until
    // no pinned call uses the address, nor deleted, the wrapped object that
    // the script deleted and whose address is gone from it; then releasing
    // it frees the object.
    static void keepUntilUnpinned(const void *address, PyObject *keeper, const SwigPyObject *deleted)
    {
        keepers().push_back(Keeper{address, keeper, deleted});
    }

private:
    struct Keeper {
        const void *address;
        PyObject *keeper;
        const SwigPyObject *deleted;
    };

    static VelmArgumentsInUse **innermost()
    {
        static thread_local VelmArgumentsInUse *calls = 0;
        return &calls;
    }

    // The pinned calls of every thread.
    static VelmArgumentsInUse *&firstPinned()
    {
        static VelmArgumentsInUse *first = 0;
        return first;
    }

    static std::vector<Keeper> &keepers()
    {
        static std::vector<Keeper> kept;
        return kept;
    }

    // Whether argument is a wrapped object of the address that the script
    // deleted while a pinned call used it.
    static bool isDeletedOf(const SwigPyObject *argument, const void *address)
    {
        for (const Keeper &each : keepers()) {
            if (each.deleted == argument && each.address == address) {
                return true;
            }
        }
        return false;
    }

    // The wrapped object of an argument: its proxy's or itself. Numbers,
    // texts and the interpreter's other built-in objects are passed over
    // without an attribute lookup.
    static SwigPyObject *wrappedObject(PyObject *argument)
    {
        if (argument == 0 || SwigPyObject_Check(argument)) {
            return reinterpret_cast<SwigPyObject *>(argument);
        }
        if (!PyType_HasFeature(Py_TYPE(argument), Py_TPFLAGS_HEAPTYPE)) {
            return 0;
        }
        PyObject *type = 0, *value = 0, *traceback = 0;
        PyErr_Fetch(&type, &value, &traceback);
        SwigPyObject *wrapper = SWIG_Python_GetSwigThis(argument);
        PyErr_Restore(type, value, traceback);
        return wrapper;
    }

    bool uses(const void *address, const SwigPyObject *wrapper) const
    {
        for (Py_ssize_t index = 0; index < m_count; ++index) {
            const SwigPyObject *argument = wrappedObject(m_objects[index]);
            if (argument == 0) {
                continue;
            }
            if (argument->ptr == address || argument == wrapper ||
                (argument->ptr == 0 && !keepers().empty() && isDeletedOf(argument, address))) {
                return true;
            }
        }
        return false;
    }

    void pin()
    {
        m_isPinned = true;
        m_nextPinned = firstPinned();
        if (m_nextPinned != 0) {
            m_nextPinned->m_previousPinned = this;
        }
        firstPinned() = this;
    }

    void unpin()
    {
        if (m_previousPinned != 0) {
            m_previousPinned->m_nextPinned = m_nextPinned;
        } else {
            firstPinned() = m_nextPinned;
        }
        if (m_nextPinned != 0) {
            m_nextPinned->m_previousPinned = m_previousPinned;
        }
        if (keepers().empty()) {
            return;
        }
        std::vector<PyObject *> released;
        std::vector<Keeper> &kept = keepers();
        for (size_t index = 0; index < kept.size();) {
            if (isPinned(kept[index].address, 0)) {
                ++index;
                continue;
            }
            released.push_back(kept[index].keeper);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(index));
        }
        // Last, as freeing an object may run further calls.
        for (PyObject *keeper : released) {
            Py_DECREF(keeper);
        }
    }

    PyObject **m_objects;
    Py_ssize_t m_count;
    VelmArgumentsInUse *m_outer;
    // The thread's list once noted there, else null.
    VelmArgumentsInUse **m_calls;
    bool m_isPinned;
    // Neighbours in the list of pinned calls.
    VelmArgumentsInUse *m_nextPinned;
    VelmArgumentsInUse *m_previousPinned;
};

enum VelmDeletion { VELM_DELETION_REFUSED, VELM_DELETION_NOW, VELM_DELETION_DEFERRED };

// The part of velm_takeForDeletion below for a wrapped object known to own
// its native object: whether it is freed now or when the running calls that
// use it return; the object no longer owns it either way.
VelmDeletion velm_takeOwnedForDeletion(SwigPyObject *wrapper)
{
    VelmDeletion deletion = VELM_DELETION_NOW;
    if (VelmArgumentsInUse::isPinned(wrapper->ptr, wrapper)) {
        // An owning wrapped object of its own frees it through this function
        // when it is released.
        PyObject *keeper = SwigPyObject_New(wrapper->ptr, wrapper->ty, SWIG_POINTER_OWN);
        if (keeper == 0) {
            return VELM_DELETION_REFUSED;
        }
        VelmArgumentsInUse::keepUntilUnpinned(wrapper->ptr, keeper, wrapper);
        deletion = VELM_DELETION_DEFERRED;
    }
    VelmContainerStates::forget(wrapper->ptr);
    wrapper->own = 0;
    wrapper->ptr = 0;
    return deletion;
}

// The wrapped part of obj, whose native object is still there, for
// function; null with the Python error set otherwise.
SwigPyObject *velm_livingWrapper(PyObject *obj, const char *function, const char *type)
{
    if (obj == Py_None) {
        PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument 1 of type '%s'", function, type);
        return 0;
    }
    SwigPyObject *wrapper = SWIG_Python_GetSwigThis(obj);
    if (wrapper == 0) {
        PyErr_Format(PyExc_TypeError, "in method '%s', argument 1 of type '%s'", function, type);
        return 0;
    }
    if (wrapper->ptr == 0) {
        PyErr_Format(PyExc_ValueError, "in method '%s': the object was already deleted", function);
        return 0;
    }
    return wrapper;
}

// Called by every delete_ function before it frees anything: whether the
// object is Python's to free, which it then no longer is, and whether it is
// freed now or, as a running call still uses it, when that call returns.
VelmDeletion velm_takeForDeletion(PyObject *obj, const char *function, const char *type)
{
    SwigPyObject *wrapper = velm_livingWrapper(obj, function, type);
    if (wrapper == 0) {
        return VELM_DELETION_REFUSED;
    }
    if (!(wrapper->own & SWIG_POINTER_OWN)) {
        PyErr_Format(PyExc_ValueError, "in method '%s': the object is not owned by Python and is not freed", function);
        return VELM_DELETION_REFUSED;
    }
    return velm_takeOwnedForDeletion(wrapper);
}

// Ownership that a script takes: a wrapped part's own(True) and acquire(),
// and a proxy's thisown = True, which calls own. A wrapped part that owns
// its object frees it when it goes; so Python takes back only what it owned
// and a script disowned since (own(False), disown(), thisown = False), which
// nothing freed meanwhile, as no call takes an object's ownership from
// Python. Everything else is another owner's memory: an element inside a
// vector, a field inside a record, an interface or list item of the
// connection library, an object a call hands out by reference, a byte
// pointer into an array. Freeing it would free memory inside its owner, so
// it is refused as its delete_ is. Under the interpreter's lock only.
class VelmDisowned {
public:
    static void note(const SwigPyObject *wrapper) { wrappers().insert(wrapper); }
    static bool take(const SwigPyObject *wrapper) { return wrappers().erase(wrapper) != 0; }
    // A wrapped part that goes; another may come at its address later.
    static void forget(const SwigPyObject *wrapper)
    {
        if (!wrappers().empty()) {
            wrappers().erase(wrapper);
        }
    }

private:
    static std::unordered_set<const SwigPyObject *> &wrappers()
    {
        static std::unordered_set<const SwigPyObject *> disowned;
        return disowned;
    }
};

// The door of every way a script takes ownership: false with ValueError
// set when the object is not Python's to own.
bool velm_takeOwnership(PyObject *self, const char *function)
{
    SwigPyObject *wrapper = reinterpret_cast<SwigPyObject *>(self);
    if (wrapper->own == SWIG_POINTER_OWN) {
        return true;
    }
    if (velm_livingWrapper(self, function, "SwigPyObject") == 0) {
        return false;
    }
    if (!VelmDisowned::take(wrapper)) {
        PyErr_Format(PyExc_ValueError, "in method '%s': the object is not owned by Python and cannot be acquired",
                     function);
        return false;
    }
    wrapper->own = SWIG_POINTER_OWN;
    return true;
}

void velm_giveUpOwnership(PyObject *self)
{
    SwigPyObject *wrapper = reinterpret_cast<SwigPyObject *>(self);
    if (wrapper->own == SWIG_POINTER_OWN && wrapper->ptr != 0) {
        VelmDisowned::note(wrapper);
    }
    wrapper->own = 0;
}

// The wrapped part's methods in place of the runtime's, which took any
// object.
PyObject *velm_wrapperDisown(PyObject *self, PyObject *)
{
    velm_giveUpOwnership(self);
    return SWIG_Py_Void();
}

PyObject *velm_wrapperAcquire(PyObject *self, PyObject *)
{
    return velm_takeOwnership(self, "acquire") ? SWIG_Py_Void() : 0;
}

// own() tells whether Python owns the object; own(value) sets it and tells
// whether it did before.
PyObject *velm_wrapperOwn(PyObject *self, PyObject *arguments)
{
    PyObject *value = 0;
    if (!PyArg_UnpackTuple(arguments, "own", 0, 1, &value)) {
        return 0;
    }
    const bool owned = reinterpret_cast<SwigPyObject *>(self)->own == SWIG_POINTER_OWN;
    if (value != 0) {
        const int wanted = PyObject_IsTrue(value);
        if (wanted < 0) {
            return 0;
        }
        if (!wanted) {
            velm_giveUpOwnership(self);
        } else if (!velm_takeOwnership(self, "own")) {
            return 0;
        }
    }
    return PyBool_FromLong(owned);
}

PyMethodDef velm_wrapperOwnershipMethods[] = {
    {"disown", velm_wrapperDisown, METH_NOARGS, "releases ownership of the pointer"},
    {"acquire", velm_wrapperAcquire, METH_NOARGS, "acquires ownership of the pointer"},
    {"own", velm_wrapperOwn, METH_VARARGS, "returns/sets ownership of the pointer"},
};

void velm_deallocWrapper(PyObject *self)
{
    VelmDisowned::forget(reinterpret_cast<SwigPyObject *>(self));
    SwigPyObject_dealloc(self);
}

// When the module loads; false with the error set.
bool velm_readyOwnershipDoor()
{
    PyTypeObject *type = SwigPyObject_type();
    if (type == 0 || type->tp_dict == 0) {
        return false;
    }
    for (PyMethodDef &method : velm_wrapperOwnershipMethods) {
        PyObject *descriptor = PyDescr_NewMethod(type, &method);
        if (descriptor == 0) {
            return false;
        }
        const int failed = PyDict_SetItemString(type->tp_dict, method.ml_name, descriptor);
        Py_DECREF(descriptor);
        if (failed != 0) {
            return false;
        }
    }
    type->tp_dealloc = velm_deallocWrapper;
    PyType_Modified(type);
    return true;
}

// Told when a script deletes an object that a running call uses, whose
// native part goes only once that call returned: a class on whose objects
// calls wait has an overload that ends those waits now.
template <typename T>
inline void velm_deletedInUse(T *)
{
}

// The start of a delete_ function: fails when the object is not Python's to
// free, and returns None at once when its deletion waits for a running call
// (after telling the object, velm_deletedInUse).
#define VELM_TAKE_FOR_DELETION(function, type, object)                                                          \
    switch (velm_takeForDeletion(swig_obj[0], function, type)) {                                               \
    case VELM_DELETION_REFUSED:                                                                                 \
        SWIG_fail;                                                                                              \
    case VELM_DELETION_DEFERRED:                                                                                \
        velm_deletedInUse(object);                                                                              \
        return SWIG_Py_Void();                                                                                  \
    case VELM_DELETION_NOW:                                                                                     \
        break;                                                                                                  \
    }

// Whether the record that obj was read from as a field (and the record that
// one was read from, and so on) is still there; true for anything else.
bool velm_holderAlive(PyObject *obj)
{
    SwigPyObject *wrapper = obj == 0 || obj == Py_None ? 0 : SWIG_Python_GetSwigThis(obj);
    if (wrapper == 0 || wrapper->own) {
        return true;
    }
    PyObject *holder = PyObject_GetAttrString(obj, "_velm_outer");
    if (holder == 0) {
        PyErr_Clear();
        return true;
    }
    const SwigPyObject *holderWrapper = SWIG_Python_GetSwigThis(holder);
    const bool alive = holderWrapper != 0 && holderWrapper->ptr != 0 && velm_holderAlive(holder);
    Py_DECREF(holder);
    return alive;
}

void velm_raiseHolderGone(const char *function, int argument, const char *type)
{
    PyErr_Format(PyExc_RuntimeError, "in method '%s', argument %d of type '%s': the record holding it was deleted",
                 function, argument, type);
}

// Set by an operator that raised an error of its own, for its operand
// refusal below; under the interpreter's lock only.
bool velm_operandErrorRaised = false;

void velm_raiseOperandError(PyObject *kind, const char *text)
{
    PyErr_SetString(kind, text);
    velm_operandErrorRaised = true;
}

// An operator answers NotImplemented for an operand it does not take, so
// that Python asks the other operand; an iterator whose container changed
// (RuntimeError), and what an operator raised as its own error, stay errors.
SWIGINTERN PyObject *velm_operandNotTaken()
{
    const bool ownError = velm_operandErrorRaised;
    velm_operandErrorRaised = false;
    if (PyErr_Occurred() && (ownError || PyErr_ExceptionMatches(PyExc_RuntimeError))) {
        return 0;
    }
    PyErr_Clear();
    Py_INCREF(Py_NotImplemented);
    return Py_NotImplemented;
}

}  // namespace
%}

%include "ownership.swg"

%include "exceptions.swg"
%include "conversions.swg"
%include "paths.swg"

// An argument that a conversion refused as an element whose vector changed
// raises RuntimeError naming the reason, and so does a list or tuple that
// holds such an element, naming the element's place as well; every other
// error as SWIG raises it.
%{
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

const char VELM_MOVED[] = "the element's vector was changed or deleted after the element was taken";
const char VELM_SEQUENCE_PLACE[] = "in sequence element ";

// Whether the pending error is an element's refusal that SWIG's conversion of
// a sequence passed on, which it then clears; place: the element's index in
// the outermost sequence, or -1.
bool velm_takeRefusedElement(long &place)
{
    place = -1;
    if (!PyErr_ExceptionMatches(PyExc_RuntimeError)) {
        return false;
    }
    PyObject *kind = 0;
    PyObject *value = 0;
    PyObject *trace = 0;
    PyErr_Fetch(&kind, &value, &trace);
    PyObject *text = value != 0 ? PyObject_Str(value) : 0;
    const char *said = text != 0 ? SWIG_Python_str_AsChar(text) : 0;
    const bool isRefusal = said != 0 && std::strncmp(said, VELM_MOVED, sizeof(VELM_MOVED) - 1) == 0;
    if (isRefusal) {
        // Each sequence that holds the element adds its place, the
        // innermost first.
        for (const char *at = std::strstr(said, VELM_SEQUENCE_PLACE); at != 0;
             at = std::strstr(at + 1, VELM_SEQUENCE_PLACE)) {
            place = std::strtol(at + sizeof(VELM_SEQUENCE_PLACE) - 1, 0, 10);
        }
    }
    Py_XDECREF(text);
    if (isRefusal) {
        Py_XDECREF(kind);
        Py_XDECREF(value);
        Py_XDECREF(trace);
    } else {
        PyErr_Restore(kind, value, trace);
    }
    return isRefusal;
}

}  // namespace

SWIGINTERN void velm_raiseError(int code, const char *message)
{
    const swig_type_info *const refused = velm_refusedElementType;
    velm_refusedElementType = 0;
    if (code == VELM_ELEMENT_MOVED) {
        PyErr_Format(PyExc_RuntimeError, "%s: %s", message, VELM_MOVED);
        return;
    }
    if (PyErr_Occurred() == 0) {
        // SWIG's conversion of a sequence's element names only the element's
        // type, right after the conversion that refused it; the sequence
        // adds the element's place to the reason raised here.
        if (refused != 0 && code == SWIG_TypeError && message != 0) {
            bool isRefusedType = false;
            try {
                // As SWIG finds the type of an element's conversion.
                isRefusedType = SWIG_TypeQuery((std::string(message) + " *").c_str()) == refused;
            } catch (const std::bad_alloc &) {
                PyErr_NoMemory();
                return;
            }
            if (isRefusedType) {
                PyErr_SetString(PyExc_RuntimeError, VELM_MOVED);
                return;
            }
        }
    } else {
        long place = -1;
        if (velm_takeRefusedElement(place)) {
            if (place < 0) {
                PyErr_Format(PyExc_RuntimeError, "%s: %s", message, VELM_MOVED);
            } else {
                PyErr_Format(PyExc_RuntimeError, "%s: %s%ld: %s", message, VELM_SEQUENCE_PLACE, place, VELM_MOVED);
            }
            return;
        }
    }
    SWIG_Python_SetErrorMsg(SWIG_ErrorType(code), message);
}
%}

%{
#include <pthread.h>
#include <time.h>

#include <new>

#include "core/cinterruptcheck.h"

namespace {

// Calls of the module from the script's threads take turns in the system,
// which is not made for threads: a call holds the turn while it runs, and
// gives it up only where it waits (CInterruptCheck::CWaiting) or may run the
// script's signal handlers, so that the calls of other threads run between
// the polls of its waits. The turn is never waited for while holding the
// interpreter's lock, so that neither waits for the other for ever; the
// arguments of the calls running on the thread are pinned before the
// interpreter's lock goes, as other threads may then delete their objects.
class VelmTurn {
public:
    VelmTurn()
    {
        if (depth()++ == 0) {
            ++calls();
            take();
        }
    }
    ~VelmTurn()
    {
        if (--depth() == 0) {
            pthread_mutex_unlock(&turn);
        }
    }
    VelmTurn(const VelmTurn &) = delete;
    VelmTurn &operator=(const VelmTurn &) = delete;

    // Gives the turn up, however deep the calls of this thread nest, and
    // tells what takes it back.
    static int giveUp()
    {
        const int held = depth();
        if (held > 0) {
            depth() = 0;
            pthread_mutex_unlock(&turn);
        }
        return held;
    }
    // Takes back what giveUp gave up, without the interpreter's lock.
    static void takeBackUnlocked(int held)
    {
        if (held > 0) {
            lock();
            depth() = held;
        }
    }
    // Takes back what giveUp gave up, holding the interpreter's lock.
    static void takeBack(int held)
    {
        if (held > 0) {
            take();
            depth() = held;
        }
    }

    // A child made by fork has only the thread that forked, which held no
    // turn there (it ran Python, not a call): a turn that another thread
    // held is no one's there. Allocates nothing, as a child of a process
    // with threads may not.
    static void renewInChild()
    {
        pthread_mutex_init(&turn, 0);
        __atomic_store_n(&waiting, 0, __ATOMIC_RELAXED);
    }

    // Whether a thread waits for the turn now.
    static bool isWaitedFor() { return __atomic_load_n(&waiting, __ATOMIC_RELAXED) > 0; }

    // The outermost calls of the module this thread made so far: a wait's
    // moments tell its call from the ones before (velm_isMomentDue).
    static unsigned long &calls()
    {
        static thread_local unsigned long made = 0;
        return made;
    }

private:
    static void take();

    static void lock()
    {
        if (pthread_mutex_trylock(&turn) != 0) {
            __atomic_add_fetch(&waiting, 1, __ATOMIC_RELAXED);
            pthread_mutex_lock(&turn);
            __atomic_sub_fetch(&waiting, 1, __ATOMIC_RELAXED);
        }
    }

    static int &depth()
    {
        static thread_local int calls = 0;
        return calls;
    }

    static pthread_mutex_t turn;
    static int waiting;
};

pthread_mutex_t VelmTurn::turn = PTHREAD_MUTEX_INITIALIZER;
int VelmTurn::waiting = 0;

// How many calls on this thread let go of the interpreter's lock below.
thread_local int velm_lockReleasedDepth = 0;

// The moments that a wait gives the script's other threads (giveWay) cost
// nothing while those sleep or block: one is given only where another thread
// may want in. A thread that waits for the turn is known, and gets one at
// once. One that waits for the interpreter's lock is not (neither Python
// tells), so a wait that holds the lock gives it up for a moment only once it
// has held it for a while. Python 2.7's lock goes to whichever thread asks
// first, and Python 3's to a waiting thread once it waited its switch
// interval, a wait that the release of the lock by a poll starts anew; a
// thread whose release woke another asks again at once and mostly gets it
// first, so the moment naps until another thread holds the lock (up to four
// naps under Python 2.7, as before; one under Python 3). A moment that let
// another thread in is followed by one at the next chance (that thread may
// want in again soon); one that found nobody doubles the time to the next,
// up to 10 ms (Python 3: up to its switch interval), so that a sleeping
// thread costs a long wait a nap every so often and a short one nothing.
const unsigned long VELM_MOMENT_GAP_MIN_US = 100;
const unsigned long VELM_MOMENT_GAP_MAX_US = 10000;

struct VelmMoments {
    // The call whose wait the moments belong to (VelmTurn::calls).
    unsigned long call;
    // When the call's first moment or the last moment given came.
    unsigned long long sinceUs;
    // The time that passes before the next moment.
    unsigned long gapUs;
};
thread_local VelmMoments velm_moments = {0, 0, 0};

unsigned long long velm_nowUs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000000u +
           static_cast<unsigned long long>(now.tv_nsec) / 1000u;
}

// Whether a thread holds the interpreter's lock, asked by one that let go of
// it: up to Python 3.11 the thread that holds it is the interpreter's current
// one, which both tell. Python 3.12 keeps a current one for each thread and
// tells nothing: there every moment counts as one that found nobody.
bool velm_isTheLockHeld()
{
#if PY_MAJOR_VERSION < 3
    return __atomic_load_n(&_PyThreadState_Current, __ATOMIC_ACQUIRE) != 0;
#elif PY_VERSION_HEX < 0x030C0000
    return _PyThreadState_UncheckedGet() != 0;
#else
    return false;
#endif
}

unsigned long velm_momentGapMaxUs()
{
#if PY_MAJOR_VERSION >= 3 && PY_VERSION_HEX < 0x030D0000
    return std::min(VELM_MOMENT_GAP_MAX_US, std::max(_PyEval_GetSwitchInterval(), VELM_MOMENT_GAP_MIN_US));
#else
    return VELM_MOMENT_GAP_MAX_US;
#endif
}

// Whether a moment given now may let another thread in that wants it.
bool velm_isMomentDue()
{
    if (VelmTurn::isWaitedFor()) {
        return true;
    }
    VelmMoments &moments = velm_moments;
    const unsigned long long now = velm_nowUs();
    if (moments.call != VelmTurn::calls()) {
        moments.call = VelmTurn::calls();
        moments.sinceUs = now;
        return false;
    }
    return now - moments.sinceUs >= moments.gapUs;
}

// The moment given, the lock still let go of.
void velm_letAnotherThreadIn()
{
    const struct timespec nap = {0, 50000};
#if PY_MAJOR_VERSION < 3
    const int most = 4;
#else
    const int most = 1;
#endif
    bool isLetIn = false;
    for (int naps = 0; naps < most && !isLetIn; ++naps) {
        nanosleep(&nap, 0);
        isLetIn = velm_isTheLockHeld();
    }
    VelmMoments &moments = velm_moments;
    moments.gapUs = isLetIn ? 0 : std::min(std::max(2 * moments.gapUs, VELM_MOMENT_GAP_MIN_US), velm_momentGapMaxUs());
    moments.sinceUs = velm_nowUs();
}

// Lets other Python threads run while the calling thread waits: a wait that
// touches nothing of the system gives up the turn as well, so that their
// calls run meanwhile; the lock is back before any handler touches the
// interpreter again.
class InterpreterLockReleased {
public:
    explicit InterpreterLockReleased(bool isTurnGivenUp, bool isMoment = false)
        : m_turns((VelmArgumentsInUse::pinRunningCalls(), isTurnGivenUp ? VelmTurn::giveUp() : 0)),
          m_isMoment(isMoment),
          m_state(PyEval_SaveThread()), m_outer(innermost)
    {
        ++velm_lockReleasedDepth;
        innermost = this;
    }
    ~InterpreterLockReleased()
    {
        innermost = m_outer;
        --velm_lockReleasedDepth;
        VelmTurn::takeBackUnlocked(m_turns);
        if (m_isMoment) {
            velm_letAnotherThreadIn();
        }
        PyEval_RestoreThread(m_state);
    }
    InterpreterLockReleased(const InterpreterLockReleased &) = delete;
    InterpreterLockReleased &operator=(const InterpreterLockReleased &) = delete;

    // Runs the interpreter's pending signal handlers from inside the wait
    // of this thread that let go of the lock, holding it meanwhile: their
    // error (KeyboardInterrupt) stays pending for the call's wrapper. The
    // turn stays given up: the handlers' calls take it as any call does.
    static bool checkSignalsInTheWait()
    {
        InterpreterLockReleased &wait = *innermost;
        PyEval_RestoreThread(wait.m_state);
        --velm_lockReleasedDepth;
        innermost = wait.m_outer;
        bool isRaised = false;
        if (PyErr_Occurred() == 0) {
            VelmArgumentsInUse::pinRunningCalls();
            isRaised = PyErr_CheckSignals() != 0;
        }
        innermost = &wait;
        ++velm_lockReleasedDepth;
        wait.m_state = PyEval_SaveThread();
        return isRaised;
    }

    // The innermost wait of this thread that let go of the lock.
    static thread_local InterpreterLockReleased *innermost;

private:
    const int m_turns;
    const bool m_isMoment;
    PyThreadState *m_state;
    InterpreterLockReleased *const m_outer;
};

thread_local InterpreterLockReleased *InterpreterLockReleased::innermost = 0;

void VelmTurn::take()
{
    if (pthread_mutex_trylock(&turn) != 0) {
        const InterpreterLockReleased released(false);
        lock();
    }
}

// Whether this thread holds the interpreter's lock, so that it may touch
// Python. Native code only runs inside a wrapped call, which holds the lock
// unless it released it above; the interpreter's own answer is asked as well
// where it has one (Python 2.7 has none; there a thread that Python does not
// know never holds it).
bool velm_holdsInterpreterLock()
{
    if (velm_lockReleasedDepth > 0) {
        return false;
    }
#if PY_VERSION_HEX >= 0x03040000
    return PyGILState_Check() != 0;
#else
    return PyGILState_GetThisThreadState() != 0;
#endif
}

// Whether this thread is the interpreter's only one. No other thread of the
// interpreter can begin while this one holds the lock; a thread that C code
// makes may ask for the lock meanwhile, and then waits for it.
bool velm_runsAlone()
{
#if PY_VERSION_HEX >= 0x03090000
    PyInterpreterState *const interpreter = PyThreadState_GetInterpreter(PyThreadState_Get());
#else
    PyInterpreterState *const interpreter = PyThreadState_Get()->interp;
#endif
    return PyThreadState_Next(PyInterpreterState_ThreadHead(interpreter)) == 0;
}

// The notes of the waits of this thread that let go of the lock. Waits nest,
// so their notes come and go as on a stack, which holds them without
// allocation but in deep nests.
const int VELM_NOTES_KEPT = 8;
struct VelmNotes {
    alignas(InterpreterLockReleased) unsigned char places[VELM_NOTES_KEPT][sizeof(InterpreterLockReleased)];
    int used;
};
thread_local VelmNotes velm_notes;

// The system's waits (CInterruptCheck::CWaiting) let go of the interpreter's
// lock, and those apart from the library of the turn as well. A moment
// given to the other threads gives up nothing when there are none: the
// checks around it run the handlers all the same, holding the lock.
// Without memory for its note the wait keeps what it holds: a wait may begin
// while an exception unwinds (a destructor's).
void *velm_letGo(velm::CInterruptCheck::EWaitKind kind)
{
    if (!velm_holdsInterpreterLock()) {
        return 0;
    }
    if (kind == velm::CInterruptCheck::E_WAIT_A_MOMENT && (velm_runsAlone() || !velm_isMomentDue())) {
        return 0;
    }
    const bool isTurnGivenUp = kind != velm::CInterruptCheck::E_WAIT_IN_THE_LIBRARY;
    const bool isMoment = kind == velm::CInterruptCheck::E_WAIT_A_MOMENT;
    VelmNotes &notes = velm_notes;
    if (notes.used < VELM_NOTES_KEPT) {
        return new (notes.places[notes.used++]) InterpreterLockReleased(isTurnGivenUp, isMoment);
    }
    return new (std::nothrow) InterpreterLockReleased(isTurnGivenUp, isMoment);
}

void velm_takeBack(void *token)
{
    InterpreterLockReleased *const note = static_cast<InterpreterLockReleased *>(token);
    VelmNotes &notes = velm_notes;
    if (notes.used > 0 && token == notes.places[notes.used - 1]) {
        note->~InterpreterLockReleased();
        --notes.used;
        return;
    }
    delete note;
}

const velm::CInterruptCheck::SWaitHooks velm_waitHooks = {velm_letGo, velm_takeBack};

// The check between the polls of the system's waits: runs the interpreter's
// pending signal handlers, so that Ctrl-C ends a wait, however the signal
// came (from another process, from a thread of the script, or as Python's
// own flag that _thread.interrupt_main sets). Their error
// (KeyboardInterrupt) stays pending and is what the wrapper raises. Once an
// error is pending the check answers no, so that the clean-up after the
// interrupted wait can wait for the target in turn; handlers never run with
// an error set. Python runs signal handlers on the main thread only: a call
// on another thread ends by the system's InterruptedException once a SIGINT
// came (the main thread's handler still gets it), and only once, so that
// its clean-up can wait as well. A wait that let go of the lock takes it
// back for the handlers; a check outside a wait gives up the turn while
// they run, as they may wait for another thread's call.
bool velm_pythonSignalRaised()
{
    if (!velm::CInterruptCheck::isOnTheFirstThread()) {
        return velm::CInterruptCheck::takeSigintOfCall();
    }
    if (velm_lockReleasedDepth > 0) {
        return InterpreterLockReleased::checkSignalsInTheWait();
    }
    if (!velm_holdsInterpreterLock() || PyErr_Occurred() != 0) {
        return false;
    }
    VelmArgumentsInUse::pinRunningCalls();
    const int turns = VelmTurn::giveUp();
    const bool isRaised = PyErr_CheckSignals() != 0;
    VelmTurn::takeBack(turns);
    return isRaised;
}

// The interpreter's signal function (signal.signal) is the way a script sets
// SIGINT's disposition; it replaces the system's SIGINT handler
// (CInterruptCheck::watchSigint). Each of its calls tells the system to look
// again before the next wait, so that a call of the binding need not: the
// look costs a system call. The function's entry in the signal module's own
// table is taken over, so that references that a script took before this
// module loaded (from signal import signal) are seen as well. Where the
// entry has another form than the one known here, every call of the binding
// makes the next wait look, as before. Code outside the interpreter that sets
// the disposition itself (a C extension's sigaction) is not seen: the
// system's handler is back in place after the script's next signal.signal.
typedef PyObject *(*VelmFastFunction)(PyObject *, PyObject *const *, Py_ssize_t);
PyCFunction velm_signalFunction = 0;

PyObject *velm_signalTold(PyObject *self, PyObject *arguments)
{
    PyObject *const result = velm_signalFunction(self, arguments);
    velm::CInterruptCheck::sigintMayBeSet();
    return result;
}

#ifdef METH_FASTCALL
PyObject *velm_fastSignalTold(PyObject *self, PyObject *const *arguments, Py_ssize_t count)
{
    PyObject *const result = reinterpret_cast<VelmFastFunction>(velm_signalFunction)(self, arguments, count);
    velm::CInterruptCheck::sigintMayBeSet();
    return result;
}
#endif

void velm_learnSigintSettings()
{
#if PY_VERSION_HEX >= 0x03000000
    const char *const moduleName = "_signal";
#else
    const char *const moduleName = "signal";
#endif
    PyObject *module = PyDict_GetItemString(PyImport_GetModuleDict(), moduleName);
    if (module == 0) {
        return;
    }
    PyObject *function = PyObject_GetAttrString(module, "signal");
    if (function == 0) {
        PyErr_Clear();
        return;
    }
    if (PyCFunction_Check(function)) {
        PyMethodDef *const entry = reinterpret_cast<PyCFunctionObject *>(function)->m_ml;
        const int form = entry->ml_flags & ~METH_COEXIST;
        PyCFunction told = 0;
        if (form == METH_VARARGS) {
            told = velm_signalTold;
        }
#ifdef METH_FASTCALL
        if (form == METH_FASTCALL) {
            told = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(velm_fastSignalTold));
        }
#endif
        if (told != 0 && entry->ml_meth != told) {
            velm_signalFunction = entry->ml_meth;
            entry->ml_meth = told;
        }
        if (told != 0) {
            velm::CInterruptCheck::tellSigintSettings(true);
        }
    }
    Py_DECREF(function);
}

}  // namespace
%}

// While the module loads, SWIG looks for the type table of SWIG modules
// loaded before through PyCapsule_Import, which imports the module that holds
// it. Under Python 3 that import runs the import system's Python code, which
// runs pending signal handlers, and a failed import (KeyboardInterrupt for a
// Ctrl-C while the module loads) is replaced by an ImportError that SWIG
// clears: the Ctrl-C would be lost for good. The module that holds the table
// is made by SWIG itself, never imported from a file, so it is looked up
// where modules are kept, and no Python code runs: a pending signal is
// handled after the module has loaded.
%{
namespace {

swig_module_info *velm_swigModuleOfEarlierModules()
{
    PyObject *holder = PyDict_GetItemString(PyImport_GetModuleDict(), "swig_runtime_data" SWIG_RUNTIME_VERSION);
    if (holder == 0) {
        return 0;
    }
    PyObject *capsule = PyObject_GetAttrString(holder, SWIGPY_CAPSULE_ATTR_NAME);
    if (capsule == 0) {
        PyErr_Clear();
        return 0;
    }
    void *table = PyCapsule_GetPointer(capsule, SWIGPY_CAPSULE_NAME);
    Py_DECREF(capsule);
    if (table == 0) {
        PyErr_Clear();
    }
    return static_cast<swig_module_info *>(table);
}

}  // namespace

#undef SWIG_GetModule
#define SWIG_GetModule(clientdata) velm_swigModuleOfEarlierModules()
%}

%init %{
    velm::CInterruptCheck::install(velm_pythonSignalRaised);
    velm::CInterruptCheck::installWaitHooks(&velm_waitHooks);
    pthread_atfork(0, 0, VelmTurn::renewInChild);
    velm_learnSigintSettings();
    if (!velm_readyOwnershipDoor()) {
        VELM_FAIL_MODULE_INIT;
    }
%}

// Every call takes its turn in the system (VelmTurn).
%exception {
    VELM_TRANSLATE_EXCEPTIONS(const VelmTurn velm_turn;)
}

// A class whose objects Python never owns (interfaces of the connection
// library, lists and items of the IDE) still gets its delete_ function, so
// that every class has one; the destructor's typemap refuses objects that
// Python does not own, so the empty body below never frees anything.
%define VELM_NOT_OWNED_BY_PYTHON(Class)
%extend Class {
    ~Class() {}
}
%enddef

// A method that returns its own object gives back the very Python object it
// was called on: a chained setter on a temporary then keeps its owner alive
// instead of handing out a pointer into freed memory. Declared before the
// class's header and cleared after it, as arg1 is the object only there.
%define VELM_RETURNS_SELF_BEGIN(Class)
%typemap(out) Class & {
    if ($1 == arg1) {
        $result = swig_obj[0];
        Py_INCREF($result);
    } else {
        $result = SWIG_NewPointerObj(SWIG_as_voidptr($1), $1_descriptor, 0);
    }
}
%enddef
%define VELM_RETURNS_SELF_END(Class)
%typemap(out) Class &;
%enddef

// A record field of a record is read in place; the field's proxy keeps the
// outer record's proxy alive, so that it never reads a record that is gone.
// Before the declaration of the outer record.
%define VELM_FIELD_KEEPS_OUTER(FieldType, field)
%typemap(out) FieldType *field {
    $result = SWIG_NewPointerObj(SWIG_as_voidptr($1), $descriptor, 0);
    if ($result != 0 && PyObject_SetAttrString($result, "_velm_outer", swig_obj[0]) != 0) {
        Py_DECREF($result);
        SWIG_fail;
    }
}
%enddef

// A constant reference to a value record that an operation hands out gives
// an owned copy, which outlives the object it was read from. Elements of the
// vectors are the vectors' own (VELM_CONTAINER).
%define VELM_VALUE_RECORD(Record)
%typemap(out) const Record & {
    $result = SWIG_NewPointerObj(new Record(*$1), $descriptor(Record *), SWIG_POINTER_OWN);
}
%enddef

%include "fastcontainers.swg"

// A container of the module, made a script type by %template. One that an
// operation returns by value or by constant reference reaches scripts as
// that container object owning a copy, so that size() works on it and it
// passes wherever the container is taken, also by reference (SWIG's own
// conversion makes a tuple). The copy is a container like one the script made
// (velm_containerResult in fastcontainers.swg); a small vector of numbers
// returned by value may come in the object of an earlier such result that
// nothing refers to any more (VelmSmallResults there). An element read by
// index or at an end is what the container's loops and iterators give
// (velm_elementResult): a record is the container's own, tied to it.
%define VELM_CONTAINER(Name, Container...)
%typemap(out, noblock=1) Container::value_type const & __getitem__, Container::value_type const & front,
                         Container::value_type const & back {
    $result = velm_indexedElementResult(*$1, swig_obj[0], arg1);
}
%template(Name) Container;
VELM_FAST_CONTAINER(Name, Container)
%typemap(out, noblock=1) Container {
    $result = velm_movedContainerResult(std::move($1), $descriptor(Container *));
}
%typemap(out, noblock=1) const Container & {
    $result = velm_containerResult(new Container(*$1), $descriptor(Container *));
}
%enddef

// A parameter that converts None into a null pointer although the operation
// dereferences it: a typemap pattern, such as `velm::areaHandle_t &handle`.
%define VELM_REFUSES_NONE(PATTERN)
%typemap(check) PATTERN (VelmArgumentsInUse inUse) %{
    inUse.note(swig_obj, nobjs);
    if (!$1) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
%}
%enddef

// A field of a plain record that holds another record by value: the setter
// copies from the given object, so None would be read through a null pointer.
%define VELM_RECORD_FIELD_REFUSES_NONE(Record)
%typemap(memberin) Record %{
    if (!$input) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument 2 of type '" "$1_type" "'");
    }
    $1 = *$input;
%}
%enddef

// Reading or removing the end of an empty vector is undefined in C++; a
// script gets the IndexError that Python's own lists give.
%define VELM_VECTOR_END_NEEDS_AN_ELEMENT(Vector, method)
%exception Vector::method {
    if (arg1->empty()) {
        SWIG_exception_fail(SWIG_IndexError, "index out of range");
    }
    $action
}
%enddef
VELM_VECTOR_END_NEEDS_AN_ELEMENT(std::vector, front)
VELM_VECTOR_END_NEEDS_AN_ELEMENT(std::vector, back)
VELM_VECTOR_END_NEEDS_AN_ELEMENT(std::vector, pop_back)

// A character parameter takes a string of exactly one character or a number
// within -128..127. The standard conversion also took the empty string (and
// None) as the character 0, so that an overload meant for texts lost out.
%fragment("velm_AsVal_char", "header", fragment=SWIG_AsVal_frag(long)) %{
SWIGINTERN int velm_AsVal_char(PyObject *obj, char *val)
{
#if PY_VERSION_HEX >= 0x03000000
    if (PyUnicode_Check(obj)) {
        Py_ssize_t length = 0;
        const char *text = PyUnicode_AsUTF8AndSize(obj, &length);
        if (text == 0) {
            PyErr_Clear();
            return SWIG_TypeError;
        }
#else
    if (PyString_Check(obj)) {
        const Py_ssize_t length = PyString_GET_SIZE(obj);
        const char *text = PyString_AS_STRING(obj);
#endif
        if (length != 1) {
            return SWIG_TypeError;
        }
        if (val) {
            *val = text[0];
        }
        return SWIG_OK;
    }
    long number = 0;
    const int res = SWIG_AsVal_long(obj, &number);
    if (!SWIG_IsOK(res)) {
        return res;
    }
    if (number < -128 || number > 127) {
        return SWIG_OverflowError;
    }
    if (val) {
        *val = static_cast<char>(number);
    }
    return SWIG_OK;
}
%}
%typemap(in, fragment="velm_AsVal_char") char (int res) {
    res = velm_AsVal_char($input, &$1);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "'");
    }
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_CHAR, fragment="velm_AsVal_char") char {
    $1 = SWIG_IsOK(velm_AsVal_char($input, 0)) ? 1 : 0;
}

// A bool parameter takes True and False, and the numbers 0 and 1, which is
// how a recorded script writes a bool; other numbers are refused.
%fragment("velm_AsVal_bool", "header") %{
SWIGINTERN int velm_AsVal_bool(PyObject *obj, bool *val)
{
    if (PyBool_Check(obj)) {
        if (val) {
            *val = obj == Py_True;
        }
        return SWIG_OK;
    }
    long number = -1;
#if PY_VERSION_HEX < 0x03000000
    if (PyInt_Check(obj)) {
        number = PyInt_AsLong(obj);
    } else
#endif
    if (PyLong_Check(obj)) {
        int overflow = 0;
        number = PyLong_AsLongAndOverflow(obj, &overflow);
        if (number == -1 && PyErr_Occurred()) {
            PyErr_Clear();
        }
    } else {
        return SWIG_TypeError;
    }
    if (number != 0 && number != 1) {
        return SWIG_TypeError;
    }
    if (val) {
        *val = number == 1;
    }
    return SWIG_OK;
}
%}
%typemap(in, fragment="velm_AsVal_bool") bool (int res) {
    res = velm_AsVal_bool($input, &$1);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "'");
    }
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_BOOL, fragment="velm_AsVal_bool") bool {
    $1 = SWIG_IsOK(velm_AsVal_bool($input, 0)) ? 1 : 0;
}

// For classes held by shared pointer whose every method takes an argument
// that refuses None: None as the object is refused as soon as it is
// converted, before the others (destructors still accept it).
%define VELM_SHARED_SELF_REFUSING_NONE(TYPE)
%typemap(in) TYPE *self (void *argp = 0, int res = 0, std::shared_ptr< TYPE > tempshared,
                          std::shared_ptr< TYPE > *smartarg = 0) {
    int newmem = 0;
    res = SWIG_ConvertPtrAndOwn($input, &argp, $descriptor(std::shared_ptr< TYPE > *), 0, &newmem);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
    if (newmem & SWIG_CAST_NEW_MEMORY) {
        tempshared = *reinterpret_cast< std::shared_ptr< TYPE > * >(argp);
        delete reinterpret_cast< std::shared_ptr< TYPE > * >(argp);
        $1 = tempshared.get();
    } else {
        smartarg = reinterpret_cast< std::shared_ptr< TYPE > * >(argp);
        $1 = smartarg ? smartarg->get() : 0;
    }
    if (!$1 && std::strncmp("$symname", "delete_", 7) != 0) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'");
    }
}
%enddef

// Where a bool and a number are overloads of the same parameter, only True
// and False choose the bool: 0 and 1 stay numbers there. Named by the
// parameter, so that the other bools of the headers around which it stands
// (overloaded or not) still take 0 and 1.
%define VELM_BOOL_BESIDE_NUMBERS_BEGIN(Parameter)
%typemap(typecheck, precedence=SWIG_TYPECHECK_BOOL) bool Parameter {
    $1 = PyBool_Check($input) ? 1 : 0;
}
%enddef
%define VELM_BOOL_BESIDE_NUMBERS_END(Parameter)
%typemap(typecheck) bool Parameter;
%enddef

%include "interfaces.swg"
%include "core.i"
%include "connection.i"
%include "ide.i"
%include "controllers.i"
%include "yaml.i"
%include "testspec.i"
%include "testsections.i"
%include "testenvironment.i"
%include "testreport.i"
%include "testbench.i"
%include "sourcecodefile.i"
%include "testresults.i"
%include "execution.i"
%include "groupresults.i"
%include "symbols.i"
%include "stack.i"
%include "lookups.i"
%include "plugindata.i"
%include "instructions.i"
%include "facade.i"
%include "analyzers.i"
%include "periphery.i"
%include "containers.i"
%include "duvalink.i"
%include "descriptors.i"
%include "binding.i"

