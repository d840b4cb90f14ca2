// The plug-in interface's symbol items: variables, functions and their call
// relations, as plain records that the builders fill from the program's
// debug information. Globals, stack frames and expression types hand them out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eclipse/objects.h"
#include "target/program.h"

namespace duvasim {
namespace eclipse {

class TypeObject final : public solvane::IType {
public:
    const char *TypeName() override { return m_strName.c_str(); }
    const solvane::SType2 *Type() override { return &m_type; }

    std::string m_strName;
    solvane::SType2 m_type{};
};

class VariableObject final : public solvane::IVariable {
public:
    const char *Name() override { return m_strName.c_str(); }
    const char *QualifiedName() override { return m_strQualifiedName.c_str(); }
    const char *TypeName() override { return m_strTypeName.c_str(); }
    DWORD NumBytes() override { return static_cast<DWORD>(m_aSize); }
    EType Type() override { return m_eType; }
    DWORD ArrayDimension() override { return m_dwArrayDimension; }
    WORD Module() override { return m_wModule; }
    const char *Scope() override { return m_strScope.c_str(); }
    int ArrayFirstElement() override { return 0; }
    BYTE MemArea() override { return m_byMemArea; }
    ADDRESS_64 Address() override { return m_aAddress; }
    ADDRESS_64 Size() override { return m_aSize; }
    // Null unless the builder attached the type.
    solvane::IType *GetIType() override { return m_type.get(); }

    std::string m_strName;
    std::string m_strQualifiedName;
    std::string m_strTypeName;
    std::string m_strScope;
    EType m_eType = tSimple;
    DWORD m_dwArrayDimension = 0;
    WORD m_wModule = 0;
    BYTE m_byMemArea = 0;
    ADDRESS_64 m_aAddress = 0;
    ADDRESS_64 m_aSize = 0;
    std::unique_ptr<TypeObject> m_type;
};

class CalleeObject final : public solvane::ICallee {
public:
    ADDRESS_64 CallSite() override { return m_aCallSite; }
    bool DirectCall() override { return m_isDirect; }
    ADDRESS_64 Callee() override { return m_aCallee; }

    ADDRESS_64 m_aCallSite = 0;
    bool m_isDirect = true;
    ADDRESS_64 m_aCallee = 0;
};

class CallerObject final : public solvane::ICaller {
public:
    ADDRESS_64 CallSite() override { return m_aCallSite; }

    ADDRESS_64 m_aCallSite = 0;
};

class FunctionObject final : public solvane::IFunction {
public:
    const char *Name() override { return m_strName.c_str(); }
    const char *Scope() override { return m_strScope.c_str(); }
    const char *ReturnTypeName() override { return m_strReturnType.c_str(); }
    WORD Module() override { return m_wModule; }
    solvane::IVariables *Parameters() override { return &m_parameters; }
    solvane::IVariables *Variables() override { return &m_variables; }
    const char *QualifiedName() override { return m_strQualifiedName.c_str(); }
    BYTE MemArea() override { return 0; }
    ADDRESS_64 Address() override { return m_aAddress; }
    ADDRESS_64 Size() override { return m_aSize; }
    const char *SignatureName() override { return m_strSignature.c_str(); }
    bool HasVarParams() override { return m_hasVarParams; }
    solvane::ICallees *Callees() override { return &m_callees; }
    solvane::ICallers *Callers() override { return &m_callers; }

    std::string m_strName;
    std::string m_strScope;
    std::string m_strReturnType;
    std::string m_strQualifiedName;
    std::string m_strSignature;
    WORD m_wModule = 0;
    ADDRESS_64 m_aAddress = 0;
    ADDRESS_64 m_aSize = 0;
    bool m_hasVarParams = false;
    List<solvane::IVariable, VariableObject> m_parameters;
    List<solvane::IVariable, VariableObject> m_variables;
    List<solvane::ICallee, CalleeObject> m_callees;
    List<solvane::ICaller, CallerObject> m_callers;
};

class ModuleObject final : public solvane::IModule {
public:
    const char *Name() override { return m_strName.c_str(); }
    const char *Path() override { return m_strPath.c_str(); }

    std::string m_strName;
    std::string m_strPath;
};

class TypedefObject final : public solvane::ITypedef {
public:
    const char *Name() override { return m_strName.c_str(); }
    const char *TypeName() override { return m_strTypeName.c_str(); }

    std::string m_strName;
    std::string m_strTypeName;
};

class MacroObject final : public solvane::IMacro {
public:
    const char *Name() override { return m_strName.c_str(); }
    const char *Value() override { return m_strValue.c_str(); }

    std::string m_strName;
    std::string m_strValue;
};

class PartitionObject final : public solvane::IPartition {
public:
    const char *Name() override { return m_strName.c_str(); }
    const char *Path() override { return m_strPath.c_str(); }

    std::string m_strName;
    std::string m_strPath;
};

// The call sites that call each function, by index of Program::m_functions;
// built once for a whole list instead of once per function.
class CallerIndex {
public:
    explicit CallerIndex(const target::Program &program);
    const std::vector<uint32_t> &sitesCalling(uint32_t function) const;

private:
    std::vector<std::vector<uint32_t>> m_sites;
};

// The kind of a program type as the plug-in interface names it.
solvane::IVariable::EType variableKind(const target::TypeInfo &type);
solvane::IVariable::EType variableKind(const target::Program &program, uint32_t type);

// The qualified name of a symbol of a module ("main.c#"name,,app.elf): the
// module's file name, the scope function with its parameter types when the
// symbol is one of its locals, and the partition's file name.
std::string qualifiedName(const target::Program &program, uint32_t module, const target::Function *scope,
                          const std::string &name);

// The parameter types of a function as its signature lists them: "int, char *".
std::string parameterTypes(const target::Program &program, const target::Function &function);

// The extended descriptor of a program type (the README gives the two
// words of each kind).
solvane::SType2 typeDescriptor(const target::Program &program, uint32_t type);
std::unique_ptr<TypeObject> makeType(const target::Program &program, uint32_t type);
// A bit-field member's type: t2BitField with its width, its bit offset in
// the storage unit and the unit's size.
std::unique_ptr<TypeObject> bitFieldType(const target::Member &member, const target::TypeInfo &type);

// A variable of the program: a global, or a parameter or local of the
// function named by scope (a static local finds its function itself).
std::unique_ptr<VariableObject> makeVariable(const target::Program &program, const target::Variable &variable,
                                             const std::string &scope);

// The function at an index of Program::m_functions with its parameters and
// locals; withCalls adds its callees (calls through pointers with
// DirectCall false and no callee) and callers.
std::unique_ptr<FunctionObject> makeFunction(const target::Program &program, uint32_t index, bool withCalls);
// The same with the callers taken from an index built for the program.
std::unique_ptr<FunctionObject> makeFunction(const target::Program &program, uint32_t index,
                                             const CallerIndex &callers);

}  // namespace eclipse
}  // namespace duvasim
