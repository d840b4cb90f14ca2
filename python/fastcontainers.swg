// Loops, len and indexes of the module's containers in C. The proxy's own
// methods (__iter__ giving SWIG's iterator, __len__ and __getitem__ calling
// the module's functions) cost a Python call for each element a script
// reads; a container result would make a loop over a call's elements many
// times dearer than a tuple of them. When a container class is registered,
// its class gets C versions of these methods instead: __iter__ gives an
// iterator whose steps run in C, so that for loops, list() and tuple() read
// the elements as a tuple was made; __len__ (which list() and tuple() ask
// first) and __getitem__ of an index answer without a Python frame. Each
// takes only what it answers exactly as the method it replaces would (a live
// container object of the class, an int index within the vector) and hands
// everything else to that method, with its errors. The iterator refuses a
// container changed or deleted since, as the container's other iterators do.
%fragment("velm_FastContainers", "header", fragment="velm_ContainerStates", fragment="velm_ElementTies",
          fragment="StdTraits", fragment="velm_LongResults") %{
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <type_traits>

// Leaves the module's initialisation function with the error set.
#if PY_VERSION_HEX >= 0x03000000
#define VELM_FAIL_MODULE_INIT return NULL
#else
#define VELM_FAIL_MODULE_INIT return
#endif

namespace {

// One step after another over a container, each giving the next element as
// a new reference, or null at the end (or with the error of a conversion
// that failed). The container must be unchanged since the walk began.
class VelmContainerWalk {
public:
    explicit VelmContainerWalk(const VelmContainerStates::Cell &state) : m_state(state), m_begun(*state) {}
    virtual ~VelmContainerWalk() {}
    VelmContainerWalk(const VelmContainerWalk &) = delete;
    VelmContainerWalk &operator=(const VelmContainerWalk &) = delete;

    bool containerUnchanged() const { return *m_state == m_begun; }
    virtual PyObject *next() = 0;

private:
    const VelmContainerStates::Cell m_state;
    const unsigned long long m_begun;
};

// By index, so that a step never reads beyond the vector's current end.
// vector: the vector's wrapped part, which the loop keeps.
template <class Sequence>
class VelmSequenceWalk : public VelmContainerWalk {
public:
    VelmSequenceWalk(const Sequence &sequence, const VelmContainerStates::Cell &state, PyObject *vector)
        : VelmContainerWalk(state), m_sequence(sequence), m_vector(vector), m_index(0)
    {
    }

    PyObject *next() override
    {
        if (m_index >= m_sequence.size()) {
            return 0;
        }
        return velm_elementResult(static_cast<const typename Sequence::value_type &>(m_sequence[m_index++]),
                                  m_vector, &m_sequence);
    }

private:
    const Sequence &m_sequence;
    PyObject *const m_vector;
    size_t m_index;
};

// A map's loop gives its keys, as the map's __iter__ does. Adding a key
// leaves the positions valid; everything that removes one changes the state.
template <class Map>
class VelmKeyWalk : public VelmContainerWalk {
public:
    VelmKeyWalk(const Map &map, const VelmContainerStates::Cell &state)
        : VelmContainerWalk(state), m_position(map.begin()), m_end(map.end())
    {
    }

    PyObject *next() override
    {
        if (m_position == m_end) {
            return 0;
        }
        PyObject *key = swig::from(m_position->first);
        ++m_position;
        return key;
    }

private:
    typename Map::const_iterator m_position;
    const typename Map::const_iterator m_end;
};

template <class Container>
struct velm_IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct velm_IsMap<std::map<K, V, C, A> > : std::true_type {};

// What the C methods of one container class need of its native type.
struct VelmContainerProtocol {
    // The Python class's name, which registration checks.
    const char *name;
    swig_type_info *type;
    void (*destroy)(void *container);
    size_t (*size)(const void *container);
    // vector: the container's wrapped part, for the elements handed out.
    VelmContainerWalk *(*walk)(const void *container, const VelmContainerStates::Cell &state, PyObject *vector);
    // Null for a map: its keys are no indexes.
    PyObject *(*element)(const void *container, size_t index, PyObject *vector);
};

template <class Container>
void velm_destroyContainer(void *container)
{
    delete static_cast<Container *>(container);
}

template <class Container>
size_t velm_containerSize(const void *container)
{
    return static_cast<const Container *>(container)->size();
}

template <class Container>
VelmContainerWalk *velm_containerWalk(const void *container, const VelmContainerStates::Cell &state,
                                      PyObject *vector)
{
    const Container &native = *static_cast<const Container *>(container);
    if constexpr (velm_IsMap<Container>::value) {
        return new VelmKeyWalk<Container>(native, state);
    } else {
        return new VelmSequenceWalk<Container>(native, state, vector);
    }
}

template <class Sequence>
PyObject *velm_sequenceElement(const void *container, size_t index, PyObject *vector)
{
    return velm_indexedElementResult((*static_cast<const Sequence *>(container))[index], vector, container);
}

// A deque: the classes' C methods keep the addresses of its entries.
std::deque<VelmContainerProtocol> &velm_containerProtocols()
{
    static std::deque<VelmContainerProtocol> protocols;
    return protocols;
}

// Called for each container class when the module loads, before the proxy
// registers the classes; false (with ImportError set) when the class's type
// record is not found.
template <class Container>
bool velm_addContainerProtocol(const char *name)
{
    VelmContainerProtocol protocol;
    protocol.name = name;
    protocol.type = swig::type_info<Container>();
    protocol.destroy = velm_destroyContainer<Container>;
    protocol.size = velm_containerSize<Container>;
    protocol.walk = velm_containerWalk<Container>;
    protocol.element = 0;
    if constexpr (!velm_IsMap<Container>::value) {
        protocol.element = velm_sequenceElement<Container>;
    }
    if (protocol.type == 0) {
        PyErr_Format(PyExc_ImportError, "the container class %s has no type record", name);
        return false;
    }
    velm_containerProtocols().push_back(protocol);
    return true;
}

// The native container of obj when obj is a live container object of the
// protocol's class (its own type, not one converted into it); else null.
const void *velm_nativeContainer(PyObject *obj, const VelmContainerProtocol &protocol, SwigPyObject **wrapper)
{
    SwigPyObject *found = SWIG_Python_GetSwigThis(obj);
    if (found == 0 || found->ty != protocol.type || found->ptr == 0) {
        return 0;
    }
    *wrapper = found;
    return found->ptr;
}

// The iterator of a loop over a container.
struct VelmContainerIterator {
    PyObject_HEAD
    // The container's object and its native part, kept while the loop has
    // elements left; null once it reached the end.
    PyObject *container;
    PyObject *wrapper;
    const void *native;
    const VelmContainerProtocol *protocol;
    VelmContainerWalk *walk;
};

void velm_endContainerLoop(VelmContainerIterator *iterator)
{
    delete iterator->walk;
    iterator->walk = 0;
    Py_CLEAR(iterator->container);
    Py_CLEAR(iterator->wrapper);
}

PyObject *velm_containerIteratorNext(PyObject *object)
{
    VelmContainerIterator *iterator = reinterpret_cast<VelmContainerIterator *>(object);
    if (iterator->walk == 0) {
        return 0;
    }
    if (reinterpret_cast<SwigPyObject *>(iterator->wrapper)->ptr != iterator->native ||
        !iterator->walk->containerUnchanged()) {
        PyErr_Format(PyExc_RuntimeError,
                     "in the loop over a %s: the iterator's container was changed or deleted after the iterator was made",
                     iterator->protocol->name);
        return 0;
    }
    PyObject *element = iterator->walk->next();
    if (element == 0 && !PyErr_Occurred()) {
        velm_endContainerLoop(iterator);
    }
    return element;
}

int velm_containerIteratorTraverse(PyObject *object, visitproc visit, void *arg)
{
    VelmContainerIterator *iterator = reinterpret_cast<VelmContainerIterator *>(object);
    Py_VISIT(iterator->container);
    Py_VISIT(iterator->wrapper);
    return 0;
}

int velm_containerIteratorClear(PyObject *object)
{
    velm_endContainerLoop(reinterpret_cast<VelmContainerIterator *>(object));
    return 0;
}

void velm_containerIteratorDealloc(PyObject *object)
{
    PyObject_GC_UnTrack(object);
    velm_endContainerLoop(reinterpret_cast<VelmContainerIterator *>(object));
    PyObject_GC_Del(object);
}

PyTypeObject velm_containerIteratorType = {PyVarObject_HEAD_INIT(0, 0) "container_iterator"};

// When the module loads; false with the error set.
bool velm_readyContainerIteratorType()
{
    PyTypeObject &type = velm_containerIteratorType;
    type.tp_basicsize = sizeof(VelmContainerIterator);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    type.tp_dealloc = velm_containerIteratorDealloc;
    type.tp_traverse = velm_containerIteratorTraverse;
    type.tp_clear = velm_containerIteratorClear;
    type.tp_iter = PyObject_SelfIter;
    type.tp_iternext = velm_containerIteratorNext;
    return PyType_Ready(&type) == 0;
}

PyObject *velm_newContainerIterator(PyObject *container, SwigPyObject *wrapper, const void *native,
                                    const VelmContainerProtocol &protocol)
{
    VelmContainerIterator *iterator = PyObject_GC_New(VelmContainerIterator, &velm_containerIteratorType);
    if (iterator == 0) {
        return 0;
    }
    iterator->container = 0;
    iterator->wrapper = 0;
    iterator->native = native;
    iterator->protocol = &protocol;
    iterator->walk = 0;
    try {
        iterator->walk =
            protocol.walk(native, VelmContainerStates::cell(native), reinterpret_cast<PyObject *>(wrapper));
    } catch (const std::bad_alloc &) {
        Py_DECREF(reinterpret_cast<PyObject *>(iterator));
        return PyErr_NoMemory();
    }
    Py_INCREF(container);
    iterator->container = container;
    Py_INCREF(reinterpret_cast<PyObject *>(wrapper));
    iterator->wrapper = reinterpret_cast<PyObject *>(wrapper);
    PyObject_GC_Track(reinterpret_cast<PyObject *>(iterator));
    return reinterpret_cast<PyObject *>(iterator);
}

// A C method of a class: its container's protocol, and the method of the
// proxy that it stands in for.
struct VelmFastMethod {
    const VelmContainerProtocol *protocol;
    PyObject *replaced;
};

void velm_freeFastMethod(PyObject *capsule)
{
    VelmFastMethod *method = static_cast<VelmFastMethod *>(PyCapsule_GetPointer(capsule, 0));
    if (method != 0) {
        Py_XDECREF(method->replaced);
        delete method;
    }
}

const VelmFastMethod &velm_fastMethodOf(PyObject *capsule)
{
    return *static_cast<VelmFastMethod *>(PyCapsule_GetPointer(capsule, 0));
}

// The replaced method with the arguments as given, or with the object only.
PyObject *velm_callReplaced(const VelmFastMethod &method, PyObject *arguments)
{
    return PyObject_Call(method.replaced, arguments, 0);
}

PyObject *velm_callReplacedOn(const VelmFastMethod &method, PyObject *self)
{
    return PyObject_CallFunctionObjArgs(method.replaced, self, static_cast<PyObject *>(0));
}

PyObject *velm_fastIter(PyObject *capsule, PyObject *self)
{
    const VelmFastMethod &method = velm_fastMethodOf(capsule);
    SwigPyObject *wrapper = 0;
    const void *native = velm_nativeContainer(self, *method.protocol, &wrapper);
    if (native == 0) {
        return velm_callReplacedOn(method, self);
    }
    return velm_newContainerIterator(self, wrapper, native, *method.protocol);
}

PyObject *velm_fastLen(PyObject *capsule, PyObject *self)
{
    const VelmFastMethod &method = velm_fastMethodOf(capsule);
    SwigPyObject *wrapper = 0;
    const void *native = velm_nativeContainer(self, *method.protocol, &wrapper);
    if (native == 0) {
        return velm_callReplacedOn(method, self);
    }
    return SWIG_From_size_t(method.protocol->size(native));
}

// An index that the vector's __getitem__ takes as a number: an int exactly
// (no bool, no other class), within 64 bits.
bool velm_exactIndex(PyObject *index, long long *value)
{
#if PY_VERSION_HEX < 0x03000000
    if (PyInt_CheckExact(index)) {
        *value = PyInt_AS_LONG(index);
        return true;
    }
#endif
    if (!PyLong_CheckExact(index)) {
        return false;
    }
    int overflow = 0;
    *value = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (overflow != 0 || (*value == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// arguments: the vector and the index.
PyObject *velm_fastGetitem(PyObject *capsule, PyObject *arguments)
{
    const VelmFastMethod &method = velm_fastMethodOf(capsule);
    if (PyTuple_GET_SIZE(arguments) != 2) {
        return velm_callReplaced(method, arguments);
    }
    SwigPyObject *wrapper = 0;
    const void *native = velm_nativeContainer(PyTuple_GET_ITEM(arguments, 0), *method.protocol, &wrapper);
    long long index = 0;
    if (native == 0 || !velm_exactIndex(PyTuple_GET_ITEM(arguments, 1), &index)) {
        return velm_callReplaced(method, arguments);
    }
    const long long size = static_cast<long long>(method.protocol->size(native));
    if (index < -size || index >= size) {
        return velm_callReplaced(method, arguments);
    }
    return method.protocol->element(native, static_cast<size_t>(index < 0 ? index + size : index),
                                    reinterpret_cast<PyObject *>(wrapper));
}

// Frees an object of the class that Python releases (the class's
// destructor as SwigPyObject's deallocation calls it, for an object that
// owns its container), as the module's delete_ function does, without the
// conversion of its argument; anything else goes to delete_.
PyObject *velm_fastDestroy(PyObject *capsule, PyObject *object)
{
    const VelmFastMethod &method = velm_fastMethodOf(capsule);
    const VelmContainerProtocol &protocol = *method.protocol;
    SwigPyObject *wrapper = reinterpret_cast<SwigPyObject *>(object);
    if (!SwigPyObject_Check(object) || wrapper->ty != protocol.type || wrapper->ptr == 0 ||
        !(wrapper->own & SWIG_POINTER_OWN)) {
        return PyObject_CallFunctionObjArgs(method.replaced, object, static_cast<PyObject *>(0));
    }
    void *native = wrapper->ptr;
    switch (velm_takeOwnedForDeletion(wrapper)) {
    case VELM_DELETION_REFUSED:
        return 0;
    case VELM_DELETION_DEFERRED:
        return SWIG_Py_Void();
    case VELM_DELETION_NOW:
        break;
    }
    protocol.destroy(native);
    return SWIG_Py_Void();
}

PyMethodDef velm_fastIterDefinition = {"__iter__", velm_fastIter, METH_O, 0};
PyMethodDef velm_fastLenDefinition = {"__len__", velm_fastLen, METH_O, 0};
PyMethodDef velm_fastGetitemDefinition = {"__getitem__", velm_fastGetitem, METH_VARARGS, 0};
PyMethodDef velm_fastDestroyDefinition = {"__swig_destroy__", velm_fastDestroy, METH_O, 0};

bool velm_isFastMethod(PyObject *attribute)
{
#if PY_VERSION_HEX >= 0x03000000
    PyObject *function = PyInstanceMethod_Check(attribute) ? PyInstanceMethod_GET_FUNCTION(attribute) : 0;
#else
    PyObject *function = PyMethod_Check(attribute) ? PyMethod_GET_FUNCTION(attribute) : 0;
#endif
    if (function == 0 || !PyCFunction_Check(function)) {
        return false;
    }
    const PyCFunction code = PyCFunction_GET_FUNCTION(function);
    return code == velm_fastIter || code == velm_fastLen || code == velm_fastGetitem;
}

// The C function of definition standing in for replaced; null with the
// Python error set when it could not be made.
PyObject *velm_newFastFunction(PyMethodDef &definition, const VelmContainerProtocol &protocol, PyObject *replaced)
{
    VelmFastMethod *method = new (std::nothrow) VelmFastMethod();
    if (method == 0) {
        return PyErr_NoMemory();
    }
    method->protocol = &protocol;
    Py_INCREF(replaced);
    method->replaced = replaced;
    PyObject *capsule = PyCapsule_New(method, 0, velm_freeFastMethod);
    if (capsule == 0) {
        Py_DECREF(replaced);
        delete method;
        return 0;
    }
    PyObject *function = PyCFunction_New(&definition, capsule);
    Py_DECREF(capsule);
    return function;
}

// Puts the C method of definition into the class in place of the class's
// own method of that name; false with the Python error set when that
// failed, and the class keeps its own. A second registration of the class
// keeps the C method it has.
bool velm_installFastMethod(PyObject *klass, PyMethodDef &definition, const VelmContainerProtocol &protocol)
{
    PyObject *replaced = PyDict_GetItemString(reinterpret_cast<PyTypeObject *>(klass)->tp_dict, definition.ml_name);
    if (replaced == 0 || velm_isFastMethod(replaced)) {
        return true;
    }
    PyObject *function = velm_newFastFunction(definition, protocol, replaced);
    if (function == 0) {
        return false;
    }
#if PY_VERSION_HEX >= 0x03000000
    PyObject *bound = PyInstanceMethod_New(function);
#else
    PyObject *bound = PyMethod_New(function, 0, klass);
#endif
    Py_DECREF(function);
    if (bound == 0) {
        return false;
    }
    const int result = PyObject_SetAttrString(klass, definition.ml_name, bound);
    Py_DECREF(bound);
    return result == 0;
}

// The class's destructor as SWIG's deallocation finds it in the type
// record's data: velm_fastDestroy in place of delete_, once.
bool velm_installFastDestroy(SwigPyClientData &data, const VelmContainerProtocol &protocol)
{
    if (data.destroy == 0 || data.delargs || !PyCFunction_Check(data.destroy) ||
        PyCFunction_GET_FUNCTION(data.destroy) == velm_fastDestroy) {
        return true;
    }
    PyObject *function = velm_newFastFunction(velm_fastDestroyDefinition, protocol, data.destroy);
    if (function == 0) {
        return false;
    }
    Py_DECREF(data.destroy);
    data.destroy = function;
    return true;
}

// At registration of a container class: its C methods. Only for the proxy
// class of that name: the registration function takes any object.
void velm_installFastProtocol(const VelmContainerProtocol &protocol, SwigPyClientData &data)
{
    PyObject *klass = data.klass;
    if (klass == 0 || !PyType_Check(klass) ||
        !PyType_HasFeature(reinterpret_cast<PyTypeObject *>(klass), Py_TPFLAGS_HEAPTYPE) ||
        std::strcmp(reinterpret_cast<PyTypeObject *>(klass)->tp_name, protocol.name) != 0) {
        return;
    }
    // A class that could not take a method keeps its own methods, which do
    // the same more slowly.
    if (!velm_installFastDestroy(data, protocol) ||
        !velm_installFastMethod(klass, velm_fastIterDefinition, protocol) ||
        !velm_installFastMethod(klass, velm_fastLenDefinition, protocol) ||
        (protocol.element != 0 && !velm_installFastMethod(klass, velm_fastGetitemDefinition, protocol))) {
        PyErr_Clear();
    }
}

// The name of the attribute that holds an object's native part, interned
// (setting an attribute interns its name first), and the empty tuple: made
// when the module loads.
PyObject *velm_thisName = 0;
PyObject *velm_emptyTuple = 0;

bool velm_makeResultConstants()
{
#if PY_VERSION_HEX >= 0x03000000
    velm_thisName = PyUnicode_InternFromString("this");
#else
    velm_thisName = PyString_InternFromString("this");
#endif
    velm_emptyTuple = PyTuple_New(0);
    return velm_thisName != 0 && velm_emptyTuple != 0;
}

}  // namespace

// The object of the class registered for type around self, a new wrapped
// part whose reference it takes over (null with the Python error set): made
// as SWIG makes it (the class's object, its attribute this), but without the
// parts that a result pays for and needs not. SWIG's own way calls the
// class's __new__ through the interpreter, or under Python 3 makes an empty
// argument tuple and keyword dict for each object and marks the class
// changed after each one (so that the next lookup of any of its methods
// misses the interpreter's cache). A class whose objects are made or given
// attributes otherwise (a __new__ or __setattr__ of its own) gets SWIG's way.
SWIGINTERN PyObject *velm_proxyResult(PyObject *self, swig_type_info *type)
{
    SwigPyClientData *data = static_cast<SwigPyClientData *>(type->clientdata);
    PyTypeObject *klass = data != 0 && data->klass != 0 && PyType_Check(data->klass)
                              ? reinterpret_cast<PyTypeObject *>(data->klass)
                              : 0;
    if (klass == 0 || klass->tp_new != PyBaseObject_Type.tp_new || klass->tp_setattro != PyObject_GenericSetAttr) {
        if (data == 0) {
            return self;
        }
        PyObject *instance = SWIG_Python_NewShadowInstance(data, self);
        Py_DECREF(self);
        return instance;
    }
    PyObject *object = klass->tp_new(klass, velm_emptyTuple, 0);
    if (object != 0 && PyObject_GenericSetAttr(object, velm_thisName, self) != 0) {
        Py_CLEAR(object);
    }
    Py_DECREF(self);
    return object;
}

// A container that an operation returns, as a container object owning copy.
SWIGINTERN PyObject *velm_containerResult(void *copy, swig_type_info *type)
{
    PyObject *self = SwigPyObject_New(copy, type, SWIG_POINTER_OWN);
    return self != 0 ? velm_proxyResult(self, type) : 0;
}

template <class T>
struct velm_IsSharedOwner : std::false_type {};
template <class T>
struct velm_IsSharedOwner<std::shared_ptr<T> > : std::true_type {};

// A record, as opposed to a number, a text or a shared owner, which an
// element is given as a value; a map's entry is a pair of them.
template <class T>
struct velm_IsRecordElement
    : std::integral_constant<bool, std::is_class<T>::value && !std::is_same<T, std::string>::value &&
                                       !velm_IsSharedOwner<T>::value> {};
template <class A, class B>
struct velm_IsRecordElement<std::pair<A, B> > : std::false_type {};

// An element of the vector native, whose object (or its wrapped part) is
// vector, as every read of one gives it: a record as the element itself,
// tied to the vector (velm_ElementTies); the rest as SWIG converts it. Where
// the object is not known to hold that vector, a record comes as a copy.
template <class T>
inline PyObject *velm_elementResult(const T &element, [[maybe_unused]] PyObject *vector,
                                    [[maybe_unused]] const void *native)
{
    if constexpr (velm_IsRecordElement<T>::value) {
        SwigPyObject *holder = vector == 0                  ? 0
                               : SwigPyObject_Check(vector) ? reinterpret_cast<SwigPyObject *>(vector)
                                                            : SWIG_Python_GetSwigThis(vector);
        if (holder != 0 && holder->ptr != 0 && holder->ptr == native) {
            swig_type_info *type = swig::type_info<T>();
            PyObject *self = velm_newElement(const_cast<T *>(&element), type, holder);
            return self != 0 ? velm_proxyResult(self, type) : 0;
        }
    }
    return swig::from(element);
}

// An element read by index or at an end: an empty shared owner is None
// there (as SWIG converts a shared owner that a function returns), in a loop
// an object as SWIG's iterators give it.
template <class T>
inline PyObject *velm_indexedElementResult(const T &element, PyObject *vector, const void *native)
{
    if constexpr (velm_IsSharedOwner<T>::value) {
        if (!element) {
            return SWIG_Py_Void();
        }
    }
    return velm_elementResult(element, vector, native);
}

namespace {

// A small vector of numbers that an operation returns (readMemory's bytes)
// goes back to the script in an object of an earlier result that nobody
// holds any more, when there is one: making and freeing a container object
// (the proxy, its wrapped part, the native vector) costs a small call several
// times what a tuple of its numbers cost. The objects of the last few small
// results stay alive for that, each no bigger than SMALL_CAPACITY elements;
// one is taken again only when nothing but this cache refers to it or to its
// wrapped part, it still owns its live vector, nothing was appended to the
// wrapped part, it is of its class still, it has no weak reference and no
// attribute but its native part. Its loops (none can be running) count it
// as changed.
template <class Container>
class VelmSmallResults {
public:
    static const size_t SMALL_CAPACITY = 1024;
    static const size_t SLOTS = 4;

    // The result object for value; null with the Python error set.
    static PyObject *result(Container &&value, swig_type_info *type)
    {
        if (value.capacity() > SMALL_CAPACITY) {
            return velm_containerResult(new Container(std::move(value)), type);
        }
        PyObject **slots = cache();
        for (size_t index = 0; index < SLOTS; ++index) {
            SwigPyObject *wrapper = slots[index] != 0 ? freeWrapper(slots[index], type) : 0;
            if (wrapper != 0) {
                *static_cast<Container *>(wrapper->ptr) = std::move(value);
                VelmContainerStates::changed(wrapper->ptr);
                Py_INCREF(slots[index]);
                return slots[index];
            }
        }
        PyObject *object = velm_containerResult(new Container(std::move(value)), type);
        if (object == 0 || Py_TYPE(object)->tp_setattro != PyObject_GenericSetAttr) {
            return object;
        }
        // The oldest slot gives way.
        PyObject *oldest = slots[SLOTS - 1];
        for (size_t index = SLOTS - 1; index > 0; --index) {
            slots[index] = slots[index - 1];
        }
        Py_INCREF(object);
        slots[0] = object;
        Py_XDECREF(oldest);
        return object;
    }

private:
    static PyObject **cache()
    {
        static PyObject *objects[SLOTS] = {};
        return objects;
    }

    // The object's attribute dictionary as a new reference, or null (no
    // error set).
    static PyObject *attributes(PyObject *object)
    {
#if PY_VERSION_HEX >= 0x03000000
        PyObject *dict = PyObject_GenericGetDict(object, 0);
        if (dict == 0) {
            PyErr_Clear();
        }
        return dict;
#else
        PyObject **place = _PyObject_GetDictPtr(object);
        PyObject *dict = place != 0 ? *place : 0;
        Py_XINCREF(dict);
        return dict;
#endif
    }

    // The wrapped part of object when the object may be taken again, else
    // null. The attribute is read from the dictionary, where
    // velm_containerResult stored it, so that no Python code runs.
    static SwigPyObject *freeWrapper(PyObject *object, swig_type_info *type)
    {
        const SwigPyClientData *data = static_cast<const SwigPyClientData *>(type->clientdata);
        PyTypeObject *klass = Py_TYPE(object);
        if (Py_REFCNT(object) != 1 || data == 0 || reinterpret_cast<PyObject *>(klass) != data->klass) {
            return 0;
        }
        if (klass->tp_weaklistoffset > 0 &&
            *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(object) + klass->tp_weaklistoffset) != 0) {
            return 0;
        }
        PyObject *dict = attributes(object);
        if (dict == 0) {
            return 0;
        }
        PyObject *found = PyDict_Size(dict) == 1 ? PyDict_GetItem(dict, velm_thisName) : 0;
        Py_DECREF(dict);
        if (found == 0 || Py_TYPE(found) != SwigPyObject_type()) {
            return 0;
        }
        SwigPyObject *wrapper = reinterpret_cast<SwigPyObject *>(found);
        const bool isFree = Py_REFCNT(found) == 1 && wrapper->ty == type && wrapper->ptr != 0 &&
                            wrapper->own == SWIG_POINTER_OWN && wrapper->next == 0;
        return isFree ? wrapper : 0;
    }
};

template <class Container>
PyObject *velm_movedContainerResult(Container &&value, swig_type_info *type)
{
    return velm_containerResult(new Container(std::move(value)), type);
}

template <class T, class A>
PyObject *velm_movedContainerResult(std::vector<T, A> &&value, swig_type_info *type)
{
    if constexpr (std::is_arithmetic<T>::value) {
        return VelmSmallResults<std::vector<T, A> >::result(std::move(value), type);
    } else {
        return velm_containerResult(new std::vector<T, A>(std::move(value)), type);
    }
}

}  // namespace

// Every class's registration stores its proxy class in the type record
// through this.
SWIGRUNTIME void velm_TypeNewClientData(swig_type_info *type, void *clientdata)
{
    SWIG_TypeNewClientData(type, clientdata);
    if (clientdata == 0) {
        return;
    }
    for (const VelmContainerProtocol &protocol : velm_containerProtocols()) {
        if (protocol.type == type) {
            velm_installFastProtocol(protocol, *static_cast<SwigPyClientData *>(clientdata));
        }
    }
}
#define SWIG_TypeNewClientData velm_TypeNewClientData
%}

%fragment("velm_FastContainers");
%init %{
    if (!velm_readyContainerIteratorType() || !velm_makeResultConstants() || !velm_readyElementTies()) {
        VELM_FAIL_MODULE_INIT;
    }
%}

// For VELM_CONTAINER and the containers declared by hand: the class Name
// gets its C methods when it is registered.
%define VELM_FAST_CONTAINER(Name, Container...)
%fragment("velm_FastContainers");
%init %{
    if (!velm_addContainerProtocol< Container >("Name")) {
        VELM_FAIL_MODULE_INIT;
    }
%}
%enddef
