// Symbol records and the plug-in interface's catalogue objects; the data
// controller extended with the plug-in interface.
%{
#include "controllers/cdatacontroller2.h"
#include "controllers/cfunction.h"
#include "controllers/cmodule.h"
#include "controllers/cstackframe.h"
#include "controllers/cstackusage.h"
#include "controllers/ctype.h"
#include "controllers/ctypedef.h"
#include "controllers/cvariable.h"
%}

%include "pluginobjects.swg"

VELM_PLUGIN_ROOT(solvane::IGlobals)
VELM_PLUGIN_ROOT(solvane::IConfiguration)
VELM_PLUGIN_ROOT(solvane::IStackFrameInfo)
VELM_PLUGIN_ROOT(solvane::IExpressionType)
VELM_PLUGIN_ROOT(solvane::IDisassemblyBlock)
VELM_PLUGIN_ROOT(solvane::ICPUSFR)

VELM_PLUGIN_ITEM(solvane::IVariable)
VELM_PLUGIN_ITEM(solvane::IFunction)
VELM_PLUGIN_ITEM(solvane::ICallee)
VELM_PLUGIN_ITEM(solvane::ICaller)
VELM_PLUGIN_ITEM(solvane::IModule)
VELM_PLUGIN_ITEM(solvane::IType)
VELM_PLUGIN_ITEM(solvane::ITypedef)
VELM_PLUGIN_ITEM(solvane::IMacro)
VELM_PLUGIN_ITEM(solvane::IPartition)
// The descriptor inside a type item; scripts make their own with SType2().
%typemap(out) const solvane::SType2 * {
    $result = velm_newItem(SWIG_as_voidptr($1), $descriptor(solvane::SType2 *), swig_obj[0]);
}
VELM_PLUGIN_ITEM(solvane::IVector<solvane::IVariable>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::IFunction>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::ICallee>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::ICaller>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::IModule>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::IType>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::ITypedef>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::IMacro>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::IPartition>)

// The plug-in interface's catalogue objects as scripts read them: texts,
// numbers and the lists inside a root. Scripts use DuvalinkEclipse's
// constants with CDataController2 (DuvalinkEclipse_gvfFunctions, ...); the
// interface's operations that hand out roots stay with the controller.
VELM_LIBRARY_INTERFACE_NAMED(solvane::DuvalinkEclipse, DuvalinkEclipse)
namespace solvane {

struct SInfo;
struct SRegisterInfo;

class DuvalinkEclipse {
public:
    enum EGlobalsFlags {
        gvfVariables = 1, gvfLabels = 2, gvfModules = 4, gvfFunctions = 8, gvfTypes = 0x10, gvfTypedefs = 0x20,
        gvfMacros = 0x40, gvfInstructions = 0x80, gvfMask = 0xFFF, gvfSortAddress = 0x10000,
        gvfSortName = 0x20000, gvfSortMask = 0xF0000, gvfPartitionSpecify = 0, gvfPartitionDefault = 0x100000,
        gvfPartitionCurrent = 0x200000, gvfPartitionMask = 0x300000
    };
    enum EDisassemblyFlags { dfSymNone = 0, dfSymSymbols = 1, dfSymSymbolsAndValues = 2, dfSymMask = 3 };
    enum EStackFrameFlags { sfiActiveFrameOnly = 1, sfiAbsolutePath = 2 };
    enum ECPUSFRFlags { gcsSFRs = 1, gcsGPRs = 2, gcsAreas = 4 };
    enum ESFRValueFlags { svRead = 1, svWrite = 2, svWriteThenRead = 3, svNoRefresh = 0x10, svErrorInfo = 0x20 };
    enum ERemoteFileOperation { rfoExists = 1, rfoDelete = 2, rfoRead = 3, rfoWrite = 4, rfoOpMask = 15 };

    HRESULT SFRValue(DWORD flags, DWORD handle, SValue *value);
    HRESULT SFRValue(DWORD flags, DWORD handle, SValue *value, char *TEXT_BUFFER, DWORD TEXT_BUFFER_SIZE);
    HRESULT GetRegisterInfo(DWORD flags, int registerIndex, SRegisterInfo *info);
    HRESULT SetStackFrameContext(DWORD flags, DWORD context);
    HRESULT GetInfo(DWORD flags, SInfo *info);
};

template <class T>
class IVector {
public:
    int size();
    // None for an index outside 0 to size() - 1.
    T *at(int index);
};
VELM_NOT_OWNED_BY_PYTHON(IVector)

class IType;
class IVariable;
class IFunction;
class ICallee;
class ICaller;
class IModule;
class ITypedef;
class IMacro;
class IPartition;
typedef IVector<IVariable> IVariables;
typedef IVector<IFunction> IFunctions;
typedef IVector<ICallee> ICallees;
typedef IVector<ICaller> ICallers;
typedef IVector<IModule> IModules;
typedef IVector<IType> ITypes;
typedef IVector<ITypedef> ITypedefs;
typedef IVector<IMacro> IMacros;
typedef IVector<IPartition> IPartitions;

struct SType2 : SType {
    enum EType2 {
        t2Regular = 0, t2BitField = 1, t2Enum = 2, t2Struct = 3, t2Union = 4, t2Class = 5, t2Pointer = 6,
        t2Reference = 7, t2Array = 8, t2Function = 9
    };
    BYTE m_byType2;
    BYTE m_byReserved;
    DWORD m_dw1;
    DWORD m_dw2;
};

class IVariable {
public:
    enum EType { tSimple = 0, tPointer = 1, tReference = 2, tArray = 3, tStruct = 4, tUnion = 5, tClass = 6, tFunction = 7 };
    const char *Name();
    const char *QualifiedName();
    const char *TypeName();
    DWORD NumBytes();
    EType Type();
    DWORD ArrayDimension();
    WORD Module();
    const char *Scope();
    int ArrayFirstElement();
    BYTE MemArea();
    ADDRESS_64 Address();
    ADDRESS_64 Size();
    IType *GetIType();
};

class IFunction {
public:
    const char *Name();
    const char *Scope();
    const char *ReturnTypeName();
    WORD Module();
    IVariables *Parameters();
    IVariables *Variables();
    const char *QualifiedName();
    BYTE MemArea();
    ADDRESS_64 Address();
    ADDRESS_64 Size();
    const char *SignatureName();
    bool HasVarParams();
    ICallees *Callees();
    ICallers *Callers();
};

class ICallee {
public:
    ADDRESS_64 CallSite();
    bool DirectCall();
    ADDRESS_64 Callee();
};

class ICaller {
public:
    ADDRESS_64 CallSite();
};

class IModule {
public:
    const char *Name();
    const char *Path();
};

class IType {
public:
    const char *TypeName();
    const SType2 *Type();
};

class ITypedef {
public:
    const char *Name();
    const char *TypeName();
};

class IMacro {
public:
    const char *Name();
    const char *Value();
};

class IPartition {
public:
    const char *Name();
    const char *Path();
};

class IGlobals {
public:
    IVariables *Variables();
    IVariables *Labels();
    IModules *Modules();
    IFunctions *Functions();
    ITypes *Types();
    ITypedefs *Typedefs();
    IMacros *Macros();
};

class IConfiguration {
public:
    IPartitions *Partitions();
};

%template(IVectorVariables) IVector<IVariable>;
%template(IVectorFunctions) IVector<IFunction>;
%template(IVectorCallees) IVector<ICallee>;
%template(IVectorModules) IVector<IModule>;
%template(IVectorTypes) IVector<IType>;
%template(IVectorTypedefs) IVector<ITypedef>;
%template(IVectorPartitions) IVector<IPartition>;

}  // namespace solvane

// Zero-filled when a script makes one.
%extend solvane::SType2 { SType2() { solvane::SType2 *t = new solvane::SType2(); std::memset(t, 0, sizeof(*t)); return t; } }

%shared_ptr(velm::CDataController2)
%shared_ptr(velm::CDataComposite)

// The record pointer is for the controller that hands it to the IDE.
%ignore velm::CStackUsage::record;
%ignore velm::CStackUsage::CStackUsage(const SStackUsage &);
// The builder's access to the children.
%ignore velm::CDataComposite::children;

VELM_CONTAINER(AddressVector, std::vector<ADDRESS_64>)

%include "controllers/cvariable.h"
VELM_VALUE_RECORD(velm::CVariable)
VELM_CONTAINER(VariableVector, std::vector<velm::CVariable>)
%include "controllers/cfunction.h"
VELM_VALUE_RECORD(velm::CFunction)
VELM_CONTAINER(FunctionVector, std::vector<velm::CFunction>)
%include "controllers/cstackframe.h"
VELM_VALUE_RECORD(velm::CStackFrame)
VELM_CONTAINER(StackFrameVector, std::vector<velm::CStackFrame>)
%include "controllers/cmodule.h"
VELM_VALUE_RECORD(velm::CModule)
VELM_CONTAINER(ModuleVector, std::vector<velm::CModule>)
%include "controllers/ctype.h"
VELM_VALUE_RECORD(velm::CType)
VELM_CONTAINER(TypeVector, std::vector<velm::CType>)
%include "controllers/ctypedef.h"
VELM_VALUE_RECORD(velm::CTypedef)
VELM_CONTAINER(TypedefVector, std::vector<velm::CTypedef>)
%include "controllers/cstackusage.h"
%include "controllers/cregisterinfo.h"
%include "controllers/sdisassemblyline.h"
%include "controllers/cdatacomposite.h"
VELM_CONTAINER(VectorDataComposite, std::vector<velm::CDataCompositeSPtr>)
%include "controllers/cdatacontroller2.h"
