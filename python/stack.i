// Stack frames and stack usage: the plug-in interface's call-stack objects.
// A list or item read from the call-stack object keeps that object alive.
%{
#include "duvalink.h"
%}

%pythoncode %{
def _velm_keep_root(item, root):
    """Ties a list or item of a plug-in object to the object that owns it."""
    if item is not None and root is not None:
        try:
            item._velm_root = root
        except AttributeError:
            pass
    return item
%}

#ifndef VELM_SWIG_SOLVANE_IVECTOR
#define VELM_SWIG_SOLVANE_IVECTOR
namespace solvane {
%nodefaultctor IVector;
%nodefaultdtor IVector;
template <class T>
class IVector {
public:
    virtual int size() = 0;
    // None for an index outside the list.
    virtual T *at(int index) = 0;
};
}  // namespace solvane
#endif

%feature("pythonappend") solvane::IStackFrameInfo::StackFrames %{ _velm_keep_root(val, self) %}
%feature("pythonappend") solvane::IVector<solvane::IStackFrame>::at %{
    _velm_keep_root(val, getattr(self, "_velm_root", None))
%}
%feature("pythonappend") solvane::IStackFrame::Variables %{ _velm_keep_root(val, getattr(self, "_velm_root", None)) %}
%feature("pythonappend") solvane::IStackFrame::Arguments %{ _velm_keep_root(val, getattr(self, "_velm_root", None)) %}
%feature("pythonappend") solvane::IStackFrame::Function %{ _velm_keep_root(val, getattr(self, "_velm_root", None)) %}

namespace solvane {
class IVariable;
class IFunction;

%nodefaultctor IStackFrame;
%nodefaultdtor IStackFrame;
class IStackFrame {
public:
    virtual DWORD Address() = 0;
    virtual BYTE MemoryArea() = 0;
    virtual const char *FileName() = 0;
    virtual DWORD LineNumber() = 0;
    virtual const char *FunctionName() = 0;
    virtual solvane::IVector<solvane::IVariable> *Variables() = 0;
    virtual solvane::IVector<solvane::IVariable> *Arguments() = 0;
    virtual IFunction *Function() = 0;
    virtual int Partition() = 0;
};

%template(IVectorStackFrames) IVector<IStackFrame>;

%nodefaultctor IStackFrameInfo;
class IStackFrameInfo {
public:
    // Innermost frame first.
    virtual solvane::IVector<solvane::IStackFrame> *StackFrames() = 0;
};
}  // namespace solvane

// Collecting the wrapper gives back its own reference, and the IDE's one
// when the script did not release the object.
%extend solvane::IStackFrameInfo {
    ~IStackFrameInfo()
    {
        velm_python::endStackFrameInfoClaim($self);
        $self->Release();
    }
}
