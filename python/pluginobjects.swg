// Objects that the IDE hands out to scripts, in Python. A root object (the
// plug-in interface's globals, configuration, stack frames, expression type,
// disassembly and SFRs; an option's data descriptor; a menu structure) comes
// with the script's claim, which CDataController2.release or
// CIDEController.release ends; its proxy holds a reference of its own, given
// back when the last proxy that needs the root goes. Lists and items live
// inside their root: the proxy of each keeps the proxy it came from alive,
// and so the root. A script that reads a list or an item after release, or
// releases twice, reads valid objects. Included by each file that declares
// such objects, before the headers that return them.
//   VELM_PLUGIN_ROOT(solvane::IGlobals)  a root type, before the header that
//                                        returns it and releases it (as the
//                                        parameter named object)
//   VELM_PLUGIN_ITEM(solvane::IVariable) a list or item type, before the
//                                        declarations that return it
%{
namespace {

const char VELM_ROOT_CAPSULE[] = "velmora.pluginRoot";
const char VELM_OWNER_ATTRIBUTE[] = "_velm_owner";
const char VELM_RELEASED_ATTRIBUTE[] = "_velm_released";

void velm_releaseRoot(PyObject *capsule)
{
    IUnknown *root = static_cast<IUnknown *>(PyCapsule_GetPointer(capsule, VELM_ROOT_CAPSULE));
    if (root != 0) {
        root->Release();
    }
}

// The proxy keeps owner alive as long as it lives; false when it can not.
bool velm_keepAlive(PyObject *proxy, PyObject *owner)
{
    if (proxy == 0 || proxy == Py_None || owner == 0) {
        return true;
    }
    if (PyObject_SetAttrString(proxy, VELM_OWNER_ATTRIBUTE, owner) != 0) {
        PyErr_Clear();
        return false;
    }
    return true;
}

PyObject *velm_newItem(void *item, swig_type_info *type, PyObject *owner)
{
    PyObject *proxy = SWIG_NewPointerObj(item, type, 0);
    velm_keepAlive(proxy, owner);
    return proxy;
}

PyObject *velm_newRoot(IUnknown *root, void *pointer, swig_type_info *type)
{
    if (root == 0) {
        Py_RETURN_NONE;
    }
    PyObject *proxy = SWIG_NewPointerObj(pointer, type, 0);
    if (proxy == 0) {
        return 0;
    }
    root->AddRef();
    PyObject *capsule = PyCapsule_New(root, VELM_ROOT_CAPSULE, velm_releaseRoot);
    if (capsule == 0) {
        root->Release();
        Py_DECREF(proxy);
        return 0;
    }
    // A proxy that can hold nothing keeps the reference for good: a leak
    // rather than a freed root under a live proxy.
    if (velm_keepAlive(proxy, capsule)) {
        Py_DECREF(capsule);
    }
    return proxy;
}

// True the first time a root's proxy is released: only then is there a
// claim of the script's to end.
bool velm_takeScriptClaim(PyObject *proxy)
{
    PyObject *released = PyObject_GetAttrString(proxy, VELM_RELEASED_ATTRIBUTE);
    if (released != 0) {
        Py_DECREF(released);
        return false;
    }
    PyErr_Clear();
    if (PyObject_SetAttrString(proxy, VELM_RELEASED_ATTRIBUTE, Py_True) != 0) {
        PyErr_Clear();
        return false;
    }
    return true;
}

}  // namespace
%}

%define VELM_PLUGIN_ROOT(Type)
%nodefaultctor Type;
%nodefaultdtor Type;
%typemap(out) Type * {
    $result = velm_newRoot($1, SWIG_as_voidptr($1), $descriptor(Type *));
    if ($result == 0) {
        SWIG_fail;
    }
}
%typemap(in) Type *object (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor(Type *), 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "'");
    }
    $1 = reinterpret_cast<$ltype>(argp);
    if ($1 != 0 && !velm_takeScriptClaim($input)) {
        $1 = 0;
    }
}
%enddef

%define VELM_PLUGIN_ITEM(Type)
%nodefaultctor Type;
%nodefaultdtor Type;
%typemap(out) Type * {
    $result = velm_newItem(SWIG_as_voidptr($1), $descriptor(Type *), swig_obj[0]);
}
%typemap(out) const Type * {
    $result = velm_newItem(SWIG_as_voidptr($1), $descriptor(Type *), swig_obj[0]);
}
%enddef
