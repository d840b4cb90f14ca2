/*
 * Builds the records that describe a program's variables, functions, types and calls to plug-in
 * clients. The public make functions settle the scope or the caller index and then pass to shared
 * builders, which copy names, sizes and addresses out of the debug information. Type, module and
 * partition references are indexes into the program's tables; each is checked before use, and one
 * out of range leaves a default value instead of failing. Qualified names are put together from a
 * prefix and suffix computed once per scope. Callers are found by turning the program's callee
 * lists around, so a caller index should be shared when many functions are built.
 */
#include "eclipse/symbols.h"

#include <algorithm>

namespace duvasim {
namespace eclipse {

// A static inside the function is initialised on first use, so the counter works even when called
// during the start-up of other static objects.
std::atomic<long> &liveRoots()
{
    static std::atomic<long> count{0};
    return count;
}

namespace {

// Lives for the whole run, since sitesCalling returns a reference to it.
const std::vector<uint32_t> NO_SITES;

// Declared ahead because the make functions call it before its definition at the end.
std::unique_ptr<FunctionObject> buildFunction(const target::Program &program, uint32_t index,
                                              const CallerIndex *callers);

// The parts of the qualified names of one module's symbols around the name,
// so that a function's many locals share one computation.
struct NameForm {
    std::string m_strPrefix;
    std::string m_strSuffix;

    std::string of(const std::string &name) const { return m_strPrefix + name + m_strSuffix; }
};

// For module main.c in partition app.elf, a global x becomes "main.c#"x,,app.elf and a local x of
// f(int) becomes "main.c#f(int)##"x,,app.elf. An unknown module leaves both parts empty, so the
// bare name remains; an unknown or unnamed partition drops the suffix alone.
NameForm nameForm(const target::Program &program, uint32_t module, const target::Function *scope)
{
    NameForm form;
    if (module >= program.m_modules.size()) {
        return form;
    }
    const target::Module &source = program.m_modules[module];
    form.m_strPrefix = "\"" + source.m_strName + "#";
    if (scope != nullptr) {
        form.m_strPrefix += scope->m_strName + "(" + parameterTypes(program, *scope) + ")##";
    }
    form.m_strPrefix += "\"";
    if (source.m_dwPartition < program.m_partitions.size() &&
        !program.m_partitions[source.m_dwPartition].m_strName.empty()) {
        form.m_strSuffix = ",," + program.m_partitions[source.m_dwPartition].m_strName;
    }
    return form;
}

// The function whose body declares a static local: the one of its module
// whose lines hold the declaration.
const target::Function *functionOfStatic(const target::Program &program, const target::Variable &variable)
{
    for (const target::Function &function : program.m_functions) {
        if (function.m_dwModule == variable.m_dwModule && function.m_dwLine <= variable.m_dwLine &&
            variable.m_dwLine <= function.m_dwEndLine) {
            return &function;
        }
    }
    return nullptr;
}

// The scope text and the name form are passed separately and must describe the same function. The
// IType is not attached here, so GetIType() stays null.
std::unique_ptr<VariableObject> buildVariable(const target::Program &program, const target::Variable &variable,
                                              const std::string &scope, const NameForm &form)
{
    auto object = std::make_unique<VariableObject>();
    object->m_strName = variable.m_strName;
    object->m_strQualifiedName = form.of(variable.m_strName);
    object->m_strScope = scope;
    object->m_wModule = static_cast<WORD>(variable.m_dwModule);
    object->m_eType = variableKind(program, variable.m_dwType);
    // With an unknown type the variable keeps an empty type name and size 0, and variableKind has
    // already made it a simple one.
    if (variable.m_dwType < program.m_types.size()) {
        const target::TypeInfo &type = program.m_types[variable.m_dwType];
        object->m_strTypeName = type.m_strName;
        object->m_aSize = type.m_dwSize;
        if (type.m_eKind == target::tkArray) {
            object->m_dwArrayDimension = type.m_dwCount;
        }
    }
    // Locals and parameters have no fixed address, as their place depends on the frame, so theirs
    // stays 0. Static locals do have one and keep it.
    if (variable.m_eStorage != target::stLocal && variable.m_eStorage != target::stParameter) {
        object->m_aAddress = variable.m_dwAddress;
    }
    return object;
}

BYTE scalarKind(const target::TypeInfo &type)
{
    switch (type.m_eKind) {
    case target::tkVoid:
        return SType::tUndefined;
    case target::tkBool:
    case target::tkUChar:
    case target::tkUShort:
    case target::tkUInt:
    case target::tkULong:
    case target::tkULongLong:
        return SType::tUnsigned;
    case target::tkFloat:
    case target::tkDouble:
        return SType::tFloat;
    case target::tkPointer:
    case target::tkFunction:
        return SType::tAddress;
    case target::tkArray:
    case target::tkStruct:
    case target::tkUnion:
        return SType::tCompound;
    // Takes every kind not listed above, enumerations among them, so a new unsigned kind must be
    // added to the list or it will be reported as signed.
    default:
        return SType::tSigned;
    }
}

}  // namespace

// One pass over all call sites. If function 0 calls function 2 at two addresses and function 1
// calls it at a third, entry 2 holds the three addresses in that order; repeated calls from one
// function are all kept.
CallerIndex::CallerIndex(const target::Program &program) : m_sites(program.m_functions.size())
{
    for (const target::Function &caller : program.m_functions) {
        for (const target::CallSite &site : caller.m_callees) {
            // Drops sites whose callee is not a function of the program, which also keeps the
            // write within the vector.
            if (site.m_dwCallee < m_sites.size()) {
                m_sites[site.m_dwCallee].push_back(site.m_dwAddress);
            }
        }
    }
}

const std::vector<uint32_t> &CallerIndex::sitesCalling(uint32_t function) const
{
    // Both alternatives are const vectors that outlive the call, so the reference is bound to no
    // temporary. One into m_sites is valid as long as the index object.
    return function < m_sites.size() ? m_sites[function] : NO_SITES;
}

solvane::IVariable::EType variableKind(const target::TypeInfo &type)
{
    switch (type.m_eKind) {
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

solvane::IVariable::EType variableKind(const target::Program &program, uint32_t type)
{
    // An unknown type counts as simple, in line with the default of VariableObject.
    return type < program.m_types.size() ? variableKind(program.m_types[type]) : solvane::IVariable::tSimple;
}

std::string parameterTypes(const target::Program &program, const target::Function &function)
{
    std::string text;
    for (const target::Variable &parameter : function.m_params) {
        if (!text.empty()) {
            text += ", ";
        }
        text += parameter.m_dwType < program.m_types.size() ? program.m_types[parameter.m_dwType].m_strName : "";
    }
    return text;
}

std::string qualifiedName(const target::Program &program, uint32_t module, const target::Function *scope,
                          const std::string &name)
{
    return nameForm(program, module, scope).of(name);
}

// The meaning of m_dw1 and m_dw2 depends on m_byType2, so the two words must be read together with
// it. An index out of range gives a descriptor of all zeros.
solvane::SType2 typeDescriptor(const target::Program &program, uint32_t index)
{
    solvane::SType2 descriptor{};
    if (index >= program.m_types.size()) {
        return descriptor;
    }
    const target::TypeInfo &type = program.m_types[index];
    descriptor.m_byType = scalarKind(type);
    // Pointers and enumerations count as scalars here, so a 4-byte pointer has 32 bits. A function
    // shares the address kind with pointers but has no width of its own, hence the separate
    // exclusion.
    const bool isScalar = descriptor.m_byType != SType::tCompound && type.m_eKind != target::tkVoid &&
                          type.m_eKind != target::tkFunction;
    descriptor.m_byBitSize = isScalar ? static_cast<BYTE>(type.m_dwSize * 8) : 0;
    // A pointer or array may refer to a type that is not in the table; its size is then 0.
    const auto sizeOf = [&program](uint32_t other) {
        return other < program.m_types.size() ? program.m_types[other].m_dwSize : 0;
    };
    switch (type.m_eKind) {
    case target::tkEnum:
        descriptor.m_byType2 = solvane::SType2::t2Enum;
        // An enumeration of three names stored in 4 bytes gives 3 and 4.
        descriptor.m_dw1 = static_cast<DWORD>(type.m_enumerators.size());
        descriptor.m_dw2 = type.m_dwSize;
        break;
    case target::tkStruct:
    case target::tkUnion:
        descriptor.m_byType2 = type.m_eKind == target::tkStruct ? solvane::SType2::t2Struct : solvane::SType2::t2Union;
        descriptor.m_dw1 = static_cast<DWORD>(type.m_members.size());
        descriptor.m_dw2 = type.m_dwSize;
        break;
    case target::tkPointer:
        descriptor.m_byType2 = solvane::SType2::t2Pointer;
        // The size of what is pointed at comes first, then that of the pointer itself.
        descriptor.m_dw1 = sizeOf(type.m_dwTarget);
        descriptor.m_dw2 = type.m_dwSize;
        break;
    case target::tkArray:
        descriptor.m_byType2 = solvane::SType2::t2Array;
        // The number of elements and the size of one: ten 4-byte integers give 10 and 4, not the
        // total of 40.
        descriptor.m_dw1 = type.m_dwCount;
        descriptor.m_dw2 = sizeOf(type.m_dwTarget);
        break;
    case target::tkFunction:
        descriptor.m_byType2 = solvane::SType2::t2Function;
        descriptor.m_dw1 = static_cast<DWORD>(type.m_params.size());
        descriptor.m_dw2 = type.m_bVariadic ? 1 : 0;
        break;
    default:
        descriptor.m_byType2 = solvane::SType2::t2Regular;
        // m_dw2 keeps the 0 from the initialisation.
        descriptor.m_dw1 = type.m_dwSize;
        break;
    }
    return descriptor;
}

std::unique_ptr<TypeObject> makeType(const target::Program &program, uint32_t type)
{
    auto object = std::make_unique<TypeObject>();
    if (type < program.m_types.size()) {
        object->m_strName = program.m_types[type].m_strName;
    }
    object->m_type = typeDescriptor(program, type);
    return object;
}

std::unique_ptr<TypeObject> bitFieldType(const target::Member &member, const target::TypeInfo &type)
{
    auto object = std::make_unique<TypeObject>();
    object->m_strName = type.m_strName;
    object->m_type.m_byType = scalarKind(type);
    // The width comes from the member and not from the type: a 3-bit field at bit offset 5 in a
    // 4-byte unit gives 3 here, then 5 and 4 in the two words.
    object->m_type.m_byBitSize = static_cast<BYTE>(member.m_dwBitSize);
    object->m_type.m_byType2 = solvane::SType2::t2BitField;
    object->m_type.m_dw1 = member.m_dwBitOffset;
    object->m_type.m_dw2 = type.m_dwSize;
    return object;
}

std::unique_ptr<VariableObject> makeVariable(const target::Program &program, const target::Variable &variable,
                                             const std::string &scope)
{
    const target::Function *function = nullptr;
    std::string scopeName = scope;
    // A given scope takes precedence over the search by lines. If no function has that name, the
    // scope text is kept, but the qualified name is formed as for a global.
    if (!scope.empty()) {
        function = program.findFunction(scope);
    } else if (variable.m_eStorage == target::stStaticLocal) {
        function = functionOfStatic(program, variable);
        if (function != nullptr) {
            scopeName = function->m_strName;
        }
    }
    return buildVariable(program, variable, scopeName, nameForm(program, variable.m_dwModule, function));
}

std::unique_ptr<FunctionObject> makeFunction(const target::Program &program, uint32_t index, bool withCalls)
{
    if (!withCalls) {
        return buildFunction(program, index, nullptr);
    }
    // Goes through the whole program for the sake of one function; a loop over functions should
    // build one index and use the other overload. The index may be local because buildFunction
    // copies the addresses out of it.
    const CallerIndex callers(program);
    return buildFunction(program, index, &callers);
}

std::unique_ptr<FunctionObject> makeFunction(const target::Program &program, uint32_t index,
                                             const CallerIndex &callers)
{
    return buildFunction(program, index, &callers);
}

namespace {

// Without callers, the function has no call lists at all.
std::unique_ptr<FunctionObject> buildFunction(const target::Program &program, uint32_t index,
                                              const CallerIndex *callers)
{
    auto object = std::make_unique<FunctionObject>();
    if (index >= program.m_functions.size()) {
        // An unknown index gives an empty object and not a null pointer, so callers can use the
        // result without a test.
        return object;
    }
    const target::Function &function = program.m_functions[index];
    const NameForm form = nameForm(program, function.m_dwModule, nullptr);
    // Parameters and locals carry the function in their qualified names, while the function's own
    // name carries just the module.
    const NameForm localForm = nameForm(program, function.m_dwModule, &function);
    object->m_strName = function.m_strName;
    object->m_strQualifiedName = form.of(function.m_strName);
    object->m_strSignature = function.m_strName + "(" + parameterTypes(program, function) + ")";
    object->m_wModule = static_cast<WORD>(function.m_dwModule);
    object->m_aAddress = function.m_dwLow;
    // The upper bound is taken as exclusive: a function from 0x100 to 0x140 has size 0x40.
    object->m_aSize = function.m_dwHigh - function.m_dwLow;
    if (function.m_dwReturnType < program.m_types.size()) {
        object->m_strReturnType = program.m_types[function.m_dwReturnType].m_strName;
    }
    if (function.m_dwType < program.m_types.size()) {
        object->m_hasVarParams = program.m_types[function.m_dwType].m_bVariadic;
    }
    object->m_parameters.reserve(function.m_params.size());
    for (const target::Variable &parameter : function.m_params) {
        // The scope is known here, so static locals in the list below need no search by line
        // either.
        object->m_parameters.add(buildVariable(program, parameter, function.m_strName, localForm));
    }
    object->m_variables.reserve(function.m_locals.size());
    for (const target::Variable &local : function.m_locals) {
        object->m_variables.add(buildVariable(program, local, function.m_strName, localForm));
    }
    if (callers == nullptr) {
        return object;
    }
    object->m_callees.reserve(function.m_callees.size());
    for (const target::CallSite &site : function.m_callees) {
        auto callee = std::make_unique<CalleeObject>();
        callee->m_aCallSite = site.m_dwAddress;
        // Decided by the marker alone, not by the lookup that follows. A call through a pointer is
        // not direct and its callee address stays 0.
        callee->m_isDirect = site.m_dwCallee != target::CallSite::NO_CALLEE;
        if (site.m_dwCallee < program.m_functions.size()) {
            callee->m_aCallee = program.m_functions[site.m_dwCallee].m_dwLow;
        }
        object->m_callees.add(std::move(callee));
    }
    // Uses the same index as the function table, so the caller index must have been built from
    // this program.
    for (uint32_t site : callers->sitesCalling(index)) {
        auto entry = std::make_unique<CallerObject>();
        entry->m_aCallSite = site;
        object->m_callers.add(std::move(entry));
    }
    return object;
}

}  // namespace

}  // namespace eclipse
}  // namespace duvasim
