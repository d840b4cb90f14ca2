// The data descriptors of IDE options and the IDE's menu structures, as the
// IDE controller hands them out (getOptionDataDescriptor, getMenuStructure;
// the roots are declared in ide.i). Scripts read them; they never make, free
// or give back the lists and items, which live inside their root.
%{
#include "duvalink.h"
%}

VELM_PLUGIN_ITEM(DataDescriptor::IItemDescriptors)
VELM_PLUGIN_ITEM(DataDescriptor::IItemDescriptor)
VELM_PLUGIN_ITEM(DataDescriptor::IDataDescriptor)
VELM_PLUGIN_ITEM(DataDescriptor::IEnumMaps)
VELM_PLUGIN_ITEM(DataDescriptor::IEnumMap)
VELM_PLUGIN_ITEM(velm::IMenuItems)
VELM_PLUGIN_ITEM(velm::IMenuItem)

%rename(IVectorItemDescriptors) DataDescriptor::IItemDescriptors;
%rename(IVectorEnumMaps) DataDescriptor::IEnumMaps;
%rename(IVectorMenuItems) velm::IMenuItems;

// The lists answer None for an index outside 0 to size() - 1 (at below)
// instead of trusting the IDE's list with it.

namespace DataDescriptor {

class IDataDescriptor;
class IItemDescriptor;

class IEnumMap {
public:
    int Value();
    const char *Name();
    const char *Info();
    DWORD Options();
};

class IEnumMaps {
public:
    DWORD size();
};
%extend IEnumMaps {
    IEnumMap *at(DWORD index) { return index < $self->size() ? $self->at(index) : 0; }
}

class IItemDescriptors {
public:
    DWORD size();
};
%extend IItemDescriptors {
    IItemDescriptor *at(DWORD index) { return index < $self->size() ? $self->at(index) : 0; }
}

class IDataDescriptor {
public:
    enum EType { tGroup = 0, tBool = 1, tInteger = 2, tFloat = 3, tString = 4, tList = 5 };
    DWORD Type();
    DWORD Size();
    IItemDescriptors *Struct();
    IEnumMaps *Enum();
    IDataDescriptor *Container();
};

class IItemDescriptor {
public:
    const char *Name();
    IDataDescriptor *DataDescriptor();
    DWORD Dimension();
    DWORD ArrayIndex();
    const char *Info();
    DWORD Options();
    DWORD EnumOptions();
    DWORD Offset();
    const char *Data();
};

class IDescriptor {
public:
    IItemDescriptors *VariableDescriptors();
};

VELM_NOT_OWNED_BY_PYTHON(IEnumMap)
VELM_NOT_OWNED_BY_PYTHON(IEnumMaps)
VELM_NOT_OWNED_BY_PYTHON(IItemDescriptors)
VELM_NOT_OWNED_BY_PYTHON(IDataDescriptor)
VELM_NOT_OWNED_BY_PYTHON(IItemDescriptor)
VELM_NOT_OWNED_BY_PYTHON(IDescriptor)

}  // namespace DataDescriptor

namespace velm {

class IMenuItems;

class IMenuItem {
public:
    enum EType { tItem = 0, tMenu = 1, tSeparator = 2 };
    enum EState { stateEnabled = 1, stateChecked = 2, stateDialogBox = 4 };
    DWORD Type();
    const char *Name();
    DWORD Command();
    DWORD State();
    IMenuItems *MenuItems();
};

class IMenuItems {
public:
    DWORD size();
};
%extend IMenuItems {
    IMenuItem *at(DWORD index) { return index < $self->size() ? $self->at(index) : 0; }
}

class IMenuStructure {
public:
    IMenuItems *Root();
    IMenuItem *RootItem();
};

VELM_NOT_OWNED_BY_PYTHON(IMenuItem)
VELM_NOT_OWNED_BY_PYTHON(IMenuItems)
VELM_NOT_OWNED_BY_PYTHON(IMenuStructure)

}  // namespace velm

// The plug-in interface's catalogue objects and records (symbols.i, stack.i,
// plugindata.i, instructions.i) live inside their roots as well.
namespace solvane {

VELM_NOT_OWNED_BY_PYTHON(IVariable)
VELM_NOT_OWNED_BY_PYTHON(IFunction)
VELM_NOT_OWNED_BY_PYTHON(ICallee)
VELM_NOT_OWNED_BY_PYTHON(ICaller)
VELM_NOT_OWNED_BY_PYTHON(IModule)
VELM_NOT_OWNED_BY_PYTHON(IType)
VELM_NOT_OWNED_BY_PYTHON(ITypedef)
VELM_NOT_OWNED_BY_PYTHON(IMacro)
VELM_NOT_OWNED_BY_PYTHON(IPartition)
VELM_NOT_OWNED_BY_PYTHON(IGlobals)
VELM_NOT_OWNED_BY_PYTHON(IConfiguration)
VELM_NOT_OWNED_BY_PYTHON(IStackFrame)
VELM_NOT_OWNED_BY_PYTHON(IStackFrameInfo)
VELM_NOT_OWNED_BY_PYTHON(IExpressionType)
VELM_NOT_OWNED_BY_PYTHON(IDisassemblyLine)
VELM_NOT_OWNED_BY_PYTHON(IDisassemblyBlock)
VELM_NOT_OWNED_BY_PYTHON(ISFRValueMap)
VELM_NOT_OWNED_BY_PYTHON(ISFR)
VELM_NOT_OWNED_BY_PYTHON(ICPUSFR)
VELM_NOT_OWNED_BY_PYTHON(SInstruction)

}  // namespace solvane
