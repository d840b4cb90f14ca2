// Plug-in data: composites, registers, SFRs and disassembly.
//
// A root object (expression type, disassembly block, SFR tree) handed to a
// script holds a reference of its own besides the one that release gives
// back; its proxy returns that reference when it goes, and every list and
// item read from a root keeps the root's proxy alive. A script that reads
// after release therefore reads live objects.

%nodefaultctor solvane::IExpressionType;
%nodefaultctor solvane::IDisassemblyBlock;
%nodefaultctor solvane::IDisassemblyLine;
%nodefaultdtor solvane::IDisassemblyLine;
%nodefaultctor solvane::ICPUSFR;
%nodefaultctor solvane::ISFR;
%nodefaultdtor solvane::ISFR;
%nodefaultctor solvane::ISFRValueMap;
%nodefaultdtor solvane::ISFRValueMap;

// A root's proxy owns a reference: _velm_held gives such a proxy, and the
// proxy's end gives the reference back.
%feature("ref") solvane::IExpressionType "$this->AddRef();"
%feature("unref") solvane::IExpressionType "$this->Release();"
%feature("ref") solvane::IDisassemblyBlock "$this->AddRef();"
%feature("unref") solvane::IDisassemblyBlock "$this->Release();"
%feature("ref") solvane::ICPUSFR "$this->AddRef();"
%feature("unref") solvane::ICPUSFR "$this->Release();"
%newobject solvane::IExpressionType::_velm_held;
%newobject solvane::IDisassemblyBlock::_velm_held;
%newobject solvane::ICPUSFR::_velm_held;
#ifndef VELM_SWIG_SOLVANE_IVECTOR
#define VELM_SWIG_SOLVANE_IVECTOR
%nodefaultctor solvane::IVector;
%nodefaultdtor solvane::IVector;
namespace solvane {
template <class T>
class IVector {
public:
    virtual int size() = 0;
    virtual T *at(int index) = 0;
};
}
#endif

namespace solvane {

struct SInfo {
    DWORD m_dwNumRegisters;
};

struct SRegisterInfo {
    char m_szRegName[16];
    SType m_Type;
};

class IVariable;

class IExpressionType {
public:
    virtual IVariable *Expression() = 0;
    virtual IVector<IVariable> *Children() = 0;
};

class IDisassemblyLine {
public:
    virtual ADDRESS_64 Address() = 0;
    virtual const char *OpCode() = 0;
    virtual const char *OpCodeArgs() = 0;
    virtual const char *FileName() = 0;
    virtual DWORD LineNumber() = 0;
    virtual const char *FunctionName() = 0;
    virtual ADDRESS_64 FunctionOffset() = 0;
    virtual bool IsBranch() = 0;
    virtual bool IsCall() = 0;
    virtual bool IsIndirect() = 0;
    virtual bool IsConditional() = 0;
    virtual BYTE Length() = 0;
    virtual ADDRESS_64 BranchTarget() = 0;
};
%template(IVectorDisassemblyLines) IVector<IDisassemblyLine>;

class IDisassemblyBlock {
public:
    virtual IVector<IDisassemblyLine> *Lines() = 0;
};

class ISFRValueMap {
public:
    virtual const char *String() = 0;
    virtual DWORD Value() = 0;
    virtual const char *Description() = 0;
};
%template(IVectorValueMap) IVector<ISFRValueMap>;

class ISFR;
%template(IVectorSFRs) IVector<ISFR>;

class ISFR {
public:
    enum EProperties { pRead = 1, pWrite = 2, pSubReg = 4, pFloat = 16 };
    virtual DWORD Handle() = 0;
    virtual bool HasValue() = 0;
    virtual const char *Name() = 0;
    virtual DWORD BitSize() = 0;
    virtual DWORD Properties() = 0;
    virtual IVector<ISFRValueMap> *ValueMaps() = 0;
    virtual IVector<ISFR> *SFRs() = 0;
    virtual const char *Description() = 0;
    virtual ADDRESS_64 Address() = 0;
    virtual DWORD BitOffset() = 0;
};

class ICPUSFR {
public:
    virtual const char *CPUName() = 0;
    virtual IVector<ISFR> *SFRs() = 0;
    virtual const char *Property(const char *name) = 0;
};

}  // namespace solvane

%extend solvane::IExpressionType {
    solvane::IExpressionType *_velm_held() { return $self; }
}
%extend solvane::IDisassemblyBlock {
    solvane::IDisassemblyBlock *_velm_held() { return $self; }
}
%extend solvane::ICPUSFR {
    solvane::ICPUSFR *_velm_held() { return $self; }
}

%pythoncode %{
def _velm_plugin_root(method):
    def held(self, *args):
        root = method(self, *args)
        if root is not None and hasattr(root, "_velm_held"):
            return root._velm_held()
        return root
    return held


def _velm_plugin_item(method):
    def kept(self, *args):
        item = method(self, *args)
        if item is not None:
            try:
                item._velm_owner = self
            except AttributeError:
                pass
        return item
    return kept


def _velm_plugin_release(method):
    def release(self, root):
        if root is None or getattr(root, "_velm_released", False):
            return None
        if isinstance(root, (IExpressionType, IDisassemblyBlock, ICPUSFR)):
            root._velm_released = True
        return method(self, root)
    return release


CDataController2.getExpressionType = _velm_plugin_root(CDataController2.getExpressionType)
CDataController2.getCPUSFRs = _velm_plugin_root(CDataController2.getCPUSFRs)
CDataController2.getDisassembly = _velm_plugin_root(CDataController2.getDisassembly)
CDataController2.release = _velm_plugin_release(CDataController2.release)
for _velm_class, _velm_names in ((IExpressionType, ("Expression", "Children")),
                                 (IDisassemblyBlock, ("Lines",)),
                                 (ICPUSFR, ("SFRs",)),
                                 (ISFR, ("ValueMaps", "SFRs")),
                                 (IVectorDisassemblyLines, ("at",)),
                                 (IVectorSFRs, ("at",)),
                                 (IVectorValueMap, ("at",))):
    for _velm_name in _velm_names:
        setattr(_velm_class, _velm_name, _velm_plugin_item(getattr(_velm_class, _velm_name)))
del _velm_class, _velm_names, _velm_name
%}
