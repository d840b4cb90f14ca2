#include "eclipse/symbols.h"

namespace duvasim {
namespace eclipse {

std::atomic<long> &liveRoots()
{
    static std::atomic<long> count{0};
    return count;
}

solvane::IVariable::EType variableKind(const target::Program &program, uint32_t type)
{
    if (type >= program.m_types.size()) {
        return solvane::IVariable::tSimple;
    }
    switch (program.m_types[type].m_eKind) {
    case target::tkPointer:
        return solvane::IVariable::tPointer;
    case target::tkArray:
        return solvane::IVariable::tArray;
    case target::tkStruct:
        return solvane::IVariable::tStruct;
    case target::tkUnion:
        return solvane::IVariable::tUnion;
    case target::tkFunction:
        return solvane::IVariable::tFunction;
    default:
        return solvane::IVariable::tSimple;
    }
}

std::unique_ptr<VariableObject> makeVariable(const target::Program &program, const target::Variable &variable,
                                             const std::string &scope)
{
    auto object = std::make_unique<VariableObject>();
    object->m_strName = variable.m_strName;
    object->m_strQualifiedName = variable.m_strName;
    object->m_strScope = scope;
    object->m_wModule = static_cast<WORD>(variable.m_dwModule);
    object->m_eType = variableKind(program, variable.m_dwType);
    if (variable.m_dwType < program.m_types.size()) {
        const target::TypeInfo &type = program.m_types[variable.m_dwType];
        object->m_strTypeName = type.m_strName;
        object->m_aSize = type.m_dwSize;
        if (type.m_eKind == target::tkArray) {
            object->m_dwArrayDimension = type.m_dwCount;
        }
    }
    if (variable.m_eStorage != target::stLocal && variable.m_eStorage != target::stParameter) {
        object->m_aAddress = variable.m_dwAddress;
    }
    return object;
}

std::unique_ptr<FunctionObject> makeFunction(const target::Program &program, uint32_t index, bool withCalls)
{
    auto object = std::make_unique<FunctionObject>();
    if (index >= program.m_functions.size()) {
        return object;
    }
    const target::Function &function = program.m_functions[index];
    object->m_strName = function.m_strName;
    object->m_strQualifiedName = function.m_strName;
    object->m_wModule = static_cast<WORD>(function.m_dwModule);
    object->m_aAddress = function.m_dwLow;
    object->m_aSize = function.m_dwHigh - function.m_dwLow;
    if (function.m_dwReturnType < program.m_types.size()) {
        object->m_strReturnType = program.m_types[function.m_dwReturnType].m_strName;
    }
    if (function.m_dwType < program.m_types.size()) {
        object->m_hasVarParams = program.m_types[function.m_dwType].m_bVariadic;
    }
    for (const target::Variable &parameter : function.m_params) {
        object->m_parameters.add(makeVariable(program, parameter, function.m_strName));
    }
    for (const target::Variable &local : function.m_locals) {
        object->m_variables.add(makeVariable(program, local, function.m_strName));
    }
    if (withCalls) {
        for (const target::CallSite &site : function.m_callees) {
            auto callee = std::make_unique<CalleeObject>();
            callee->m_aCallSite = site.m_dwAddress;
            if (site.m_dwCallee < program.m_functions.size()) {
                callee->m_aCallee = program.m_functions[site.m_dwCallee].m_dwLow;
            }
            object->m_callees.add(std::move(callee));
        }
        for (const target::Function &caller : program.m_functions) {
            for (const target::CallSite &site : caller.m_callees) {
                if (site.m_dwCallee == index) {
                    auto entry = std::make_unique<CallerObject>();
                    entry->m_aCallSite = site.m_dwAddress;
                    object->m_callers.add(std::move(entry));
                }
            }
        }
    }
    return object;
}

}  // namespace eclipse
}  // namespace duvasim
