/*
 * Builds the symbol lists and the partition list of the program loaded in a target. getGlobals
 * picks one partition, fill makes the lists that the flags ask for, and sort orders them
 * afterwards. Functions build their details on first use, so the globals object and its functions
 * share ownership of the program. addCatalogueSymbol records extra functions and types per target
 * in a static map, and the next getGlobals on the same program merges them into its lists.
 */
#include "eclipse/globals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "eclipse/instructions.h"
#include "eclipse/symbols.h"
#include "session.h"

namespace duvasim {
namespace eclipse {

namespace {

typedef solvane::DuvalinkEclipse Eclipse;

const char MSG_NO_PARTITION[] = "The application has no partition %u.";

// Symbols added through the control export to one target's program; they
// are dropped when that program is replaced.
struct Additions {
    struct AddedFunction {
        std::string m_strScope;
        std::string m_strName;
    };
    struct AddedType {
        std::string m_strName;
        solvane::SType2 m_type{};
    };

    // Names the program the additions belong to without keeping it alive. An expired pointer marks
    // the entry as stale, and addCatalogueSymbol then drops it.
    std::weak_ptr<const target::Program> m_program;
    std::vector<AddedFunction> m_functions;
    std::vector<AddedType> m_types;
};

// The key is only the target's address and is not used to reach the target. An entry counts only
// while its m_program is still the target's program, so the address alone proves nothing.
std::map<const target::Target *, Additions> &additions()
{
    static std::map<const target::Target *, Additions> byTarget;
    return byTarget;
}

const Additions *additionsOf(const target::Target &target, const std::shared_ptr<const target::Program> &program)
{
    auto found = additions().find(&target);
    // Additions made to an earlier program are passed over here, not erased; the next
    // addCatalogueSymbol clears or replaces them.
    if (found == additions().end() || found->second.m_program.lock() != program) {
        return nullptr;
    }
    return &found->second;
}

class NoInstructions final : public solvane::IInstructions {
public:
    // Stands in for the instruction list when there is none, so that callers of Instructions() get
    // an empty list and not a null pointer.
    int size() override { return 0; }
    solvane::SInstruction *at(int) override { return nullptr; }
};

// A function of the list whose parameters, locals and call lists are made
// when first asked for: a list of names then costs only the names.
class LazyFunction final : public solvane::IFunction {
public:
    // Copies just the name and address, which is what listing and sorting need. The shared program
    // and caller index let the rest be built later, even after the target has loaded another
    // program.
    LazyFunction(const std::shared_ptr<const target::Program> &program,
                 const std::shared_ptr<const CallerIndex> &callers, uint32_t index)
        : m_program(program), m_callers(callers), m_dwIndex(index)
    {
        const target::Function &function = program->m_functions[index];
        m_strName = function.m_strName;
        m_aAddress = function.m_dwLow;
    }
    // Wraps a function that is already complete, as the added ones are. It has no program or
    // index, which is fine because built() finds m_built set and never looks at them.
    explicit LazyFunction(std::unique_ptr<FunctionObject> built) : m_built(std::move(built))
    {
        m_strName = m_built->m_strName;
        m_strScope = m_built->m_strScope;
        m_aAddress = m_built->m_aAddress;
    }

    const char *Name() override { return m_strName.c_str(); }
    const char *Scope() override { return m_strScope.c_str(); }
    const char *ReturnTypeName() override { return built().ReturnTypeName(); }
    WORD Module() override { return m_wModule; }
    solvane::IVariables *Parameters() override { return built().Parameters(); }
    solvane::IVariables *Variables() override { return built().Variables(); }
    const char *QualifiedName() override { return built().QualifiedName(); }
    BYTE MemArea() override { return 0; }
    ADDRESS_64 Address() override { return m_aAddress; }
    ADDRESS_64 Size() override { return built().Size(); }
    const char *SignatureName() override { return built().SignatureName(); }
    bool HasVarParams() override { return built().HasVarParams(); }
    solvane::ICallees *Callees() override { return built().Callees(); }
    solvane::ICallers *Callers() override { return built().Callers(); }

    // The module's index within the partition, not within the program; fill sets it after
    // construction, and it stays 0 for added functions.
    WORD m_wModule = 0;

private:
    FunctionObject &built()
    {
        if (m_built == nullptr) {
            // Runs once per function. The result is kept for the life of this object, so later
            // calls answer from the same FunctionObject and the lists it hands out stay in place.
            m_built = makeFunction(*m_program, m_dwIndex, *m_callers);
        }
        return *m_built;
    }

    std::shared_ptr<const target::Program> m_program;
    std::shared_ptr<const CallerIndex> m_callers;
    uint32_t m_dwIndex = 0;
    std::unique_ptr<FunctionObject> m_built;
    std::string m_strName;
    std::string m_strScope;
    ADDRESS_64 m_aAddress = 0;
};

class GlobalsObject final : public RootObject<solvane::IGlobals> {
public:
    solvane::IVariables *Variables() override { return &m_variables; }
    solvane::IVariables *Labels() override { return &m_labels; }
    solvane::IModules *Modules() override { return &m_modules; }
    solvane::IFunctions *Functions() override { return &m_functions; }
    solvane::ITypes *Types() override { return &m_types; }
    solvane::ITypedefs *Typedefs() override { return &m_typedefs; }
    solvane::IMacros *Macros() override { return &m_macros; }
    solvane::IInstructions *Instructions() override
    {
        // m_instructions is set only when getGlobals was asked for instructions and a partition
        // was found.
        return m_instructions != nullptr ? m_instructions.get() : &m_noInstructions;
    }

    // The lists and items may refer to the program (the instructions do).
    std::shared_ptr<const target::Program> m_program;
    // The lists are declared after m_program, so they are destroyed before this object lets go of
    // the program they may refer to.
    List<solvane::IVariable, VariableObject> m_variables;
    List<solvane::IVariable, VariableObject> m_labels;
    List<solvane::IModule, ModuleObject> m_modules;
    List<solvane::IFunction, LazyFunction> m_functions;
    List<solvane::IType, TypeObject> m_types;
    List<solvane::ITypedef, TypedefObject> m_typedefs;
    List<solvane::IMacro, MacroObject> m_macros;
    std::shared_ptr<solvane::IInstructions> m_instructions;
    NoInstructions m_noInstructions;
};

class ConfigurationObject final : public RootObject<solvane::IConfiguration> {
public:
    solvane::IPartitions *Partitions() override { return &m_partitions; }

    List<solvane::IPartition, PartitionObject> m_partitions;
};

// The partition that holds the code at the PC; the first one while the PC
// is in no function (the startup code, or nothing loaded).
uint32_t currentPartition(const target::Target &target, const target::Program &program)
{
    const target::Function *function = program.functionAt(target.pc());
    // A function whose module index is out of range is treated like no function, and partition 0
    // is taken.
    if (function == nullptr || function->m_dwModule >= program.m_modules.size()) {
        return 0;
    }
    return program.m_modules[function->m_dwModule].m_dwPartition;
}

bool inPartition(const target::Program &program, uint32_t module, uint32_t partition)
{
    // A module index outside the program belongs to no partition, so a symbol that carries one is
    // left out of the lists that use this test.
    return module < program.m_modules.size() && program.m_modules[module].m_dwPartition == partition;
}

// The startup code belongs to the download file of main, which it calls.
uint32_t startupPartition(const target::Program &program)
{
    // Without a main, or with a main whose module is unknown, the startup code counts as part of
    // partition 0.
    const target::Function *main = program.findFunction("main");
    return main != nullptr && main->m_dwModule < program.m_modules.size()
               ? program.m_modules[main->m_dwModule].m_dwPartition
               : 0;
}

std::unique_ptr<VariableObject> makeLabel(const char *name, uint32_t address)
{
    auto label = std::make_unique<VariableObject>();
    label->m_strName = name;
    label->m_strQualifiedName = name;
    label->m_aAddress = address;
    return label;
}

template <class Interface, class Item, class Less>
void sortList(List<Interface, Item> &list, Less less)
{
    // The stable sort keeps items that compare equal in the order fill added them. Only the owning
    // pointers move; the objects keep their addresses.
    std::stable_sort(list.items().begin(), list.items().end(),
                     [&less](const std::unique_ptr<Item> &a, const std::unique_ptr<Item> &b) { return less(*a, *b); });
}

template <class Item>
bool byName(Item &a, Item &b)
{
    // Compares bytes, so case matters: "Zeta" comes before "alpha".
    return std::strcmp(a.Name(), b.Name()) < 0;
}

template <class Item>
bool byAddress(Item &a, Item &b)
{
    return a.Address() < b.Address();
}

// The caller must have checked that partition is a valid index, since it is used here without a
// test. Each list whose flag is not set stays empty. added may be null when nothing was added to
// this program.
void fill(GlobalsObject &globals, const std::shared_ptr<const target::Program> &shared, const Additions *added,
          DWORD flags, uint32_t partition)
{
    const target::Program &program = *shared;
    // Indices of the partition's modules in its Modules list.
    std::vector<int> moduleIndex(program.m_modules.size(), -1);
    const std::vector<uint32_t> &modules = program.m_partitions[partition].m_modules;
    for (size_t i = 0; i < modules.size(); ++i) {
        if (modules[i] < moduleIndex.size()) {
            moduleIndex[modules[i]] = static_cast<int>(i);
        }
    }
    // Turns a program-wide module index into one counted within the partition. If the partition
    // holds modules 3 and 5, then 3 gives 0 and 5 gives 1; any other module gives 0, so callers
    // test inPartition first.
    const auto localModule = [&moduleIndex](uint32_t module) {
        return static_cast<WORD>(module < moduleIndex.size() && moduleIndex[module] >= 0 ? moduleIndex[module] : 0);
    };

    if ((flags & Eclipse::gvfVariables) != 0) {
        for (const target::Variable &variable : program.m_globals) {
            if (inPartition(program, variable.m_dwModule, partition)) {
                auto object = makeVariable(program, variable, std::string());
                object->m_wModule = localModule(variable.m_dwModule);
                globals.m_variables.add(std::move(object));
            }
        }
    }
    // The labels mark the startup code, which lies in one partition only; for the others the list
    // stays empty even when labels are asked for.
    if ((flags & Eclipse::gvfLabels) != 0 && startupPartition(program) == partition) {
        globals.m_labels.add(makeLabel("_start", program.m_dwEntry));
        // The halt label is the instruction right after the entry: with INSTRUCTION_SIZE of 4 and
        // an entry at 0x100 it would be 0x104.
        globals.m_labels.add(makeLabel("_halt", program.m_dwEntry + target::INSTRUCTION_SIZE));
    }
    if ((flags & Eclipse::gvfModules) != 0) {
        for (uint32_t module : modules) {
            auto object = std::make_unique<ModuleObject>();
            object->m_strPath = program.m_modules[module].m_strPath;
            object->m_strName = program.m_modules[module].m_strName;
            globals.m_modules.add(std::move(object));
        }
    }
    if ((flags & Eclipse::gvfFunctions) != 0) {
        // Made once from the whole program and shared by all functions of the list, so that no
        // function has to make its own index when its details are built.
        const auto callers = std::make_shared<const CallerIndex>(program);
        for (uint32_t index = 0; index < program.m_functions.size(); ++index) {
            const target::Function &function = program.m_functions[index];
            if (inPartition(program, function.m_dwModule, partition)) {
                auto object = std::make_unique<LazyFunction>(shared, callers, index);
                object->m_wModule = localModule(function.m_dwModule);
                globals.m_functions.add(std::move(object));
            }
        }
        // Added functions carry no module that could place them in a partition, so they are shown
        // in the first one only, behind the program's own functions until the list is sorted.
        if (added != nullptr && partition == 0) {
            for (const Additions::AddedFunction &function : added->m_functions) {
                auto object = std::make_unique<FunctionObject>();
                object->m_strName = function.m_strName;
                object->m_strScope = function.m_strScope;
                // Scope "Motor" and name "run" give "Motor::run" and the signature "Motor::run()";
                // without a scope the name stands alone.
                const std::string name =
                    function.m_strScope.empty() ? function.m_strName : function.m_strScope + "::" + function.m_strName;
                // The first module of the partition serves for the qualified name, as an added
                // function has none of its own; UINT32_MAX is passed when the partition has no
                // modules.
                object->m_strQualifiedName = qualifiedName(program, modules.empty() ? UINT32_MAX : modules[0],
                                                           nullptr, name);
                object->m_strSignature = name + "()";
                object->m_strReturnType = "void";
                globals.m_functions.add(std::make_unique<LazyFunction>(std::move(object)));
            }
        }
    }
    // Types are not tied to a partition: the full list, with the added types at its end, comes
    // whichever partition was selected.
    if ((flags & Eclipse::gvfTypes) != 0) {
        globals.m_types.reserve(program.m_types.size());
        for (uint32_t type = 0; type < program.m_types.size(); ++type) {
            globals.m_types.add(makeType(program, type));
        }
        if (added != nullptr) {
            for (const Additions::AddedType &type : added->m_types) {
                auto object = std::make_unique<TypeObject>();
                object->m_strName = type.m_strName;
                object->m_type = type.m_type;
                globals.m_types.add(std::move(object));
            }
        }
    }
    if ((flags & Eclipse::gvfTypedefs) != 0) {
        for (const target::Typedef &definition : program.m_typedefs) {
            if (inPartition(program, definition.m_dwModule, partition)) {
                auto object = std::make_unique<TypedefObject>();
                object->m_strName = definition.m_strName;
                // A typedef whose type index is out of range is still listed, but without its
                // type's name being set.
                if (definition.m_dwType < program.m_types.size()) {
                    object->m_strTypeName = program.m_types[definition.m_dwType].m_strName;
                }
                globals.m_typedefs.add(std::move(object));
            }
        }
    }
    if ((flags & Eclipse::gvfMacros) != 0) {
        for (const target::Macro &macro : program.m_macros) {
            if (inPartition(program, macro.m_dwModule, partition)) {
                auto object = std::make_unique<MacroObject>();
                object->m_strName = macro.m_strName;
                object->m_strValue = macro.m_strValue;
                globals.m_macros.add(std::move(object));
            }
        }
    }
}

// Must run after fill, so that added symbols are sorted in with the program's own.
void sort(GlobalsObject &globals, DWORD flags)
{
    // Address order wins when both sort flags are set. It touches only the lists whose items are
    // compared by address; modules, types, typedefs and macros then stay in the order fill made.
    // With neither flag, every list does.
    if ((flags & Eclipse::gvfSortAddress) != 0) {
        sortList(globals.m_variables, byAddress<VariableObject>);
        sortList(globals.m_labels, byAddress<VariableObject>);
        sortList(globals.m_functions, byAddress<LazyFunction>);
    } else if ((flags & Eclipse::gvfSortName) != 0) {
        sortList(globals.m_variables, byName<VariableObject>);
        sortList(globals.m_labels, byName<VariableObject>);
        sortList(globals.m_modules, byName<ModuleObject>);
        sortList(globals.m_functions, byName<LazyFunction>);
        sortList(globals.m_types, [](TypeObject &a, TypeObject &b) { return a.m_strName < b.m_strName; });
        sortList(globals.m_typedefs, byName<TypedefObject>);
        sortList(globals.m_macros, byName<MacroObject>);
    }
}

}  // namespace

HRESULT getGlobals(Session &session, DWORD flags, DWORD partition, solvane::IGlobals **globals)
{
    if (globals == nullptr) {
        return Session::fail(E_INVALIDARG, "The globals object's pointer is null.");
    }
    *globals = nullptr;
    const target::Target &target = session.attachedInstance()->target();
    // Held as a shared pointer so that the same program is used throughout the call and can be
    // handed on to the objects made from it.
    const std::shared_ptr<const target::Program> program = target.sharedProgram();
    const DWORD partitionFlags = flags & Eclipse::gvfPartitionMask;
    uint32_t selected = partition;
    // The partition argument counts only with gvfPartitionSpecify. The default choice takes
    // partition 0, and any other value of the masked bits takes the partition at the PC.
    if (partitionFlags == Eclipse::gvfPartitionDefault) {
        selected = 0;
    } else if (partitionFlags != Eclipse::gvfPartitionSpecify) {
        selected = program != nullptr ? currentPartition(target, *program) : 0;
    }
    const bool hasPartition = program != nullptr && selected < program->m_partitions.size();
    // With no program loaded, only an explicitly specified partition is an error; the other
    // choices succeed with empty lists. With a program, an index past its partitions fails: for
    // two partitions, 0 and 1 pass and 2 does not.
    if (!hasPartition && (partitionFlags == Eclipse::gvfPartitionSpecify || program != nullptr)) {
        char message[96];
        std::snprintf(message, sizeof(message), MSG_NO_PARTITION, selected);
        return Session::fail(E_INVALIDARG, message);
    }
    // The unique_ptr owns the object while it is being filled; release then hands it to the caller
    // through the out pointer, which stays null on the failure paths above.
    auto object = std::make_unique<GlobalsObject>();
    if (hasPartition) {
        object->m_program = program;
        fill(*object, program, additionsOf(target, program), flags, selected);
        sort(*object, flags);
        if ((flags & Eclipse::gvfInstructions) != 0) {
            object->m_instructions = makeInstructions(program, selected);
        }
    }
    *globals = object.release();
    return S_OK;
}

HRESULT getConfiguration(Session &session, DWORD, solvane::IConfiguration **configuration)
{
    if (configuration == nullptr) {
        return Session::fail(E_INVALIDARG, "The configuration object's pointer is null.");
    }
    const target::Program *program = session.attachedInstance()->target().program();
    auto object = std::make_unique<ConfigurationObject>();
    // Without a program the call still succeeds, with an empty partition list. The flags argument
    // is not used.
    if (program != nullptr) {
        for (const target::Partition &partition : program->m_partitions) {
            auto item = std::make_unique<PartitionObject>();
            item->m_strName = partition.m_strName;
            item->m_strPath = partition.m_strPath;
            object->m_partitions.add(std::move(item));
        }
    }
    *configuration = object.release();
    return S_OK;
}

// Returns false, changing nothing, when no program is loaded, the name is null, a type comes
// without its description or the kind is neither function nor type. Names are not checked for
// duplicates, so adding one twice lists it twice.
bool addCatalogueSymbol(Instance &instance, DWORD kind, const char *scope, const char *name,
                        const solvane::SType2 *type)
{
    const target::Target &target = instance.target();
    const std::shared_ptr<const target::Program> program = target.sharedProgram();
    // A type may have an empty name (as anonymous types have); a function may not.
    if (program == nullptr || name == nullptr || (kind == csFunction && *name == '\0') ||
        (kind == csType && type == nullptr) || (kind != csFunction && kind != csType)) {
        return false;
    }
    // Clears the entries of all targets whose program is gone, so that the static map does not
    // grow with each one. erase returns the next position, as the erased iterator can no longer be
    // advanced.
    for (auto it = additions().begin(); it != additions().end();) {
        it = it->second.m_program.expired() ? additions().erase(it) : std::next(it);
    }
    Additions &added = additions()[&target];
    // True for a new entry and for one left from a replaced program that something else still
    // holds. Both start empty and are then bound to the current program.
    if (added.m_program.lock() != program) {
        added = Additions();
        added.m_program = program;
    }
    if (kind == csFunction) {
        // A null scope is stored as an empty one, which fill shows as a function without a scope
        // prefix.
        added.m_functions.push_back(Additions::AddedFunction{scope != nullptr ? scope : "", name});
    } else {
        added.m_types.push_back(Additions::AddedType{name, *type});
    }
    return true;
}

}  // namespace eclipse
}  // namespace duvasim
