// The plug-in interface's symbol items: variables, functions and their call
// relations, as plain records that the builders fill from the program's
// debug information. Globals, stack frames and expression types hand them out.
#pragma once

#include <memory>
#include <string>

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

// The kind of a program type as the plug-in interface names it.
solvane::IVariable::EType variableKind(const target::Program &program, uint32_t type);

// A variable of the program: a global, or a parameter or local of the
// function named by scope.
std::unique_ptr<VariableObject> makeVariable(const target::Program &program, const target::Variable &variable,
                                             const std::string &scope);

// The function at an index of Program::m_functions with its parameters and
// locals; withCalls adds its callees and callers.
std::unique_ptr<FunctionObject> makeFunction(const target::Program &program, uint32_t index, bool withCalls);

}  // namespace eclipse
}  // namespace duvasim
