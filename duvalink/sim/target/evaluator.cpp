/*
 * Evaluates C expressions against a running target. The text is lexed and parsed into a tree,
 * names are resolved during the parse by a callback into lookup, and eval then walks the tree over
 * live registers and memory; the result leaves as display text, a typed value or a verdict. What a
 * name means depends on where the CPU stands, on a selected frame or on an address given for a
 * check, so that place has to be settled before the parse. An entry point first calls prepare,
 * which ties the caches to the current program, and those that parse then open a Scratch that
 * takes back the types and symbols the expression added. Errors travel inside as exceptions and
 * become false plus a reason text at the entry points. Symbols for the program's definitions are
 * made once, shared by later expressions and dropped together by programChanged.
 */
#include "evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "ast.h"
#include "frames.h"
#include "lexer.h"
#include "parser.h"
#include "target.h"
#include "typename.h"
#include "types.h"

namespace duvasim {
namespace target {

namespace {

// Symbols of registers carry this storage; m_iFrameOffset holds the index.
constexpr uint8_t STORAGE_REGISTER = 0xFE;
// Indices that stand beside the general registers in Value::m_iRegister. rvalue and store test for
// these two before they hand the index to the CPU's register file, so neither may equal the index
// of a general register.
constexpr int REGISTER_PC = 16;
constexpr int REGISTER_PSW = 17;
// Bounds the recursion of eval, so that a deeply nested expression ends in a Failure instead of
// using up the host's stack.
constexpr int MAX_DEPTH = 256;
// Elements and members shown of an aggregate before "...".
constexpr uint32_t MAX_SHOWN = 32;

// Name, address and size in bytes. The size picks the unsigned type in globalSymbol: 1 gives
// unsigned char, 2 gives unsigned short, anything else unsigned int. These names are tried after
// the program's variables and the CPU registers, so a program variable of the same name hides the
// peripheral.
const std::vector<PeripheralRegister> PERIPHERALS = {
    {"TIMER_CTRL", 0x40000000, 4}, {"TIMER_COUNT", 0x40000004, 4}, {"TIMER_RELOAD", 0x40000008, 4},
    {"GPIO_DIR", 0x40000100, 4},   {"GPIO_OUT", 0x40000104, 4},    {"GPIO_IN", 0x40000108, 4},
    {"UART_DATA", 0x40000200, 1},  {"UART_STATUS", 0x40000201, 1}, {"UART_BAUD", 0x40000204, 2},
};

// The shortest text that reads back as the same value: of a float as a
// float, of a double as a double, so that a value written by the IDE and
// read back by a script is the value the target holds.
std::string floatText(double value, bool isFloat)
{
    char text[64];
    const int most = isFloat ? std::numeric_limits<float>::max_digits10 : std::numeric_limits<double>::max_digits10;
    // Tries one digit more each round and stops at the first text that reads back equal: 0.1f
    // already prints as "0.1" at precision 1. max_digits10 (9 for float, 17 for double) is enough
    // for any finite value. A NaN equals nothing, itself included, so the loop runs out and the
    // last text is used.
    for (int precision = 1; precision <= most; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, value);
        const bool isSame = isFloat ? std::strtof(text, nullptr) == static_cast<float>(value)
                                    : std::strtod(text, nullptr) == value;
        if (isSame) {
            break;
        }
    }
    return text;
}

std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// The low `bits` bits of a value, sign-extended when `isSigned`.
uint64_t truncateBits(uint64_t value, uint32_t bits, bool isSigned)
{
    // Needed before the mask is built: shifting a 64-bit value by 64 is undefined in C++.
    if (bits >= 64) {
        return value;
    }
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    value &= mask;
    // The top kept bit decides the sign. With 8 bits, 0xF0 has bit 7 set and becomes
    // 0xFFFFFFFFFFFFFFF0, which is -16 as int64_t; 0x70 stays 0x70. A signed call needs at least
    // one bit, since bits - 1 is a shift count.
    if (isSigned && (value >> (bits - 1)) != 0) {
        value |= ~mask;
    }
    return value;
}

// The same for a width in bytes. Integer results go through here, which keeps the rule that
// Value::m_qwInt holds a number already cut to its type's width and extended to 64 bits.
uint64_t truncateTo(uint64_t value, uint32_t bytes, bool isSigned)
{
    return truncateBits(value, bytes * 8, isSigned);
}

}  // namespace

const std::vector<PeripheralRegister> &peripheralRegisters()
{
    return PERIPHERALS;
}

// Matches the whole name with its case. The result points into the constant table and stays valid
// while the program runs; null means there is no such register.
const PeripheralRegister *findPeripheralRegister(const std::string &name)
{
    for (const PeripheralRegister &each : PERIPHERALS) {
        if (name == each.m_pszName) {
            return &each;
        }
    }
    return nullptr;
}

// Returns the index that STORAGE_REGISTER symbols carry, or -1 when the name is no register. The
// named registers are compared first, then the form r<number>.
int cpuRegisterIndex(const std::string &name)
{
    if (name == "pc") {
        return REGISTER_PC;
    }
    if (name == "psw") {
        return REGISTER_PSW;
    }
    if (name == "fp") {
        return static_cast<int>(REG_FP);
    }
    if (name == "sp") {
        return static_cast<int>(REG_SP);
    }
    if (name == "lr") {
        return static_cast<int>(REG_LR);
    }
    // Allows at most two digits, so the number built below stays under 100 and can not overflow.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'r') {
        return -1;
    }
    int index = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        // Rejects non-digits and a leading zero: "r0" and "r12" pass, "r01" does not, so a
        // register has a single numeric spelling. For "r12" the index grows from 1 to 12.
        if (name[i] < '0' || name[i] > '9' || (i == 1 && name[i] == '0' && name.size() > 2)) {
            return -1;
        }
        index = index * 10 + (name[i] - '0');
    }
    return index < static_cast<int>(NUM_REGISTERS) ? index : -1;
}

// The result of one evaluation step, in one of three forms: a register when m_iRegister is not
// negative, a place in memory when m_isLvalue is set, otherwise a plain value in m_qwInt or
// m_dValue, chosen by the type. Arrays, records and functions stay places even after rvalue; their
// contents are never copied in here.
struct Evaluator::Value {
    uint32_t m_dwType = tkInt;
    bool m_isLvalue = false;
    int m_iRegister = -1;
    uint32_t m_dwAddress = 0;
    uint64_t m_qwInt = 0;  // integers sign-extended, pointers
    double m_dValue = 0;   // float and double
    // A pointer into an array keeps the array (its type and address) so
    // that an element outside it is not written.
    uint32_t m_dwArrayType = 0;
    uint32_t m_dwArrayAddress = 0;
    // Set by the dereference when the element does not lie wholly inside the tracked array, and
    // passed on to its members. Reading such a place is allowed; store refuses it. An
    // m_dwArrayType of 0 means that no array is tracked.
    bool m_isOutsideArray = false;
    // A bit-field lvalue: its bits in the unit of its type's size at m_dwAddress.
    uint8_t m_byBitOffset = 0;
    // Zero means an ordinary value, not a bit-field; rvalue and store branch on this.
    uint8_t m_byBitSize = 0;
};

// Undoes what parsing and evaluating one expression added to the unit.
class Evaluator::Scratch {
public:
    // Open it after prepare, which may replace the unit this refers to, and before the parse, so
    // that the sizes noted here exclude the expression's own additions. A tree declared later in
    // the same block is destroyed first, while the types and symbols it refers to still exist.
    explicit Scratch(Unit &unit) : m_unit(unit), m_types(unit.m_types.size()), m_symbols(unit.m_symbols.size()) {}
    ~Scratch()
    {
        // Cuts both tables back to the noted sizes, also when a Failure unwinds the stack. Type
        // indices at or above the old size are invalid from here on, so a caller that returns a
        // type has to copy it or make it after this point.
        m_unit.m_types.truncate(m_types);
        m_unit.m_symbols.resize(m_symbols);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

private:
    Unit &m_unit;
    const size_t m_types;
    const size_t m_symbols;
};

// Each name with what the program defines under it, in the program's order:
// its variables (of every storage), functions and typedefs, its definitions
// at file scope, and the first enumerator; the modules by their name and by
// their path; and the symbols made of the program's definitions, one slot
// each, so that naming a definition again finds its symbol at once.
struct Evaluator::Names {
    // A variable or function defined at file scope, and its module.
    struct Definition {
        // One of the two pointers is set and the other is null; fileScopeSymbol looks at the
        // variable first.
        const Variable *m_pVariable;
        const Function *m_pFunction;
        uint32_t m_dwModule;
        bool m_isExternal;
    };

    // What one name can mean. The lists hold pointers into the program's own vectors, so the
    // program must stay alive and unchanged as long as the index is in use.
    struct Named {
        std::vector<const Variable *> m_variables;
        std::vector<const Function *> m_functions;
        std::vector<const Typedef *> m_typedefs;
        std::vector<Definition> m_definitions;
        const Enumerator *m_pEnumerator = nullptr;
        // Set once the name was found to be none of the other things it
        // could be: only its typedefs are left.
        bool m_isTypeOnly = false;
    };

    // Walks the program once so that later look-ups need no scan. The slot vectors have the length
    // of the program's vectors and start out null; a null slot means that no symbol has been made
    // for that definition yet.
    explicit Names(const Program &program)
        : m_variableSymbols(program.m_globals.size()),
          m_functionSymbols(program.m_functions.size()),
          m_typedefSymbols(program.m_typedefs.size())
    {
        for (const Variable &variable : program.m_globals) {
            Named &named = m_named[variable.m_strName];
            named.m_variables.push_back(&variable);
            // Static locals go into m_variables but not into the definitions: an unqualified name
            // should not compete with them at file scope. External linkage is noted for stGlobal
            // alone, which later decides between modules.
            if (variable.m_eStorage == stGlobal || variable.m_eStorage == stStaticGlobal) {
                named.m_definitions.push_back(
                    Definition{&variable, nullptr, variable.m_dwModule, variable.m_eStorage == stGlobal});
            }
        }
        for (const Function &function : program.m_functions) {
            Named &named = m_named[function.m_strName];
            named.m_functions.push_back(&function);
            named.m_definitions.push_back(Definition{nullptr, &function, function.m_dwModule, !function.m_bStatic});
        }
        for (const Typedef &each : program.m_typedefs) {
            m_named[each.m_strName].m_typedefs.push_back(&each);
        }
        for (const TypeInfo &type : program.m_types) {
            for (const Enumerator &enumerator : type.m_enumerators) {
                Named &named = m_named[enumerator.m_strName];
                // Several enumerations may reuse a name in different files; the first in the
                // program's type order is kept.
                if (named.m_pEnumerator == nullptr) {
                    named.m_pEnumerator = &enumerator;
                }
            }
        }
        for (uint32_t module = 0; module < program.m_modules.size(); ++module) {
            // A wanted module name has '/' for '\\': a name holding '\\' is never it.
            const std::string &name = program.m_modules[module].m_strName;
            if (name.find('\\') == std::string::npos) {
                m_modules[name].push_back(module);
            }
            std::string path = program.m_modules[module].fullPath();
            std::replace(path.begin(), path.end(), '\\', '/');
            std::vector<uint32_t> &modules = m_modules[path];
            // A module whose full path equals its name was entered under the same key a moment
            // ago. Looking at the last entry keeps it from being listed twice.
            if (modules.empty() || modules.back() != module) {
                modules.push_back(module);
            }
        }
    }

    // Null when the program defines nothing under the name. The entry is returned for writing
    // because globalSymbol sets m_isTypeOnly on it.
    Named *find(const std::string &name)
    {
        const auto found = m_named.find(name);
        return found == m_named.end() ? nullptr : &found->second;
    }

    // The modules that a module-qualified name's module part names.
    const std::vector<uint32_t> *modulesNamed(std::string name) const
    {
        // The index holds forward slashes, so "src\a.c" and "src/a.c" find the same modules. The
        // name is taken by value because it is rewritten here.
        std::replace(name.begin(), name.end(), '\\', '/');
        const auto found = m_modules.find(name);
        return found == m_modules.end() ? nullptr : &found->second;
    }

    std::unordered_map<std::string, Named> m_named;
    std::unordered_map<std::string, std::vector<uint32_t>> m_modules;
    std::vector<Symbol *> m_variableSymbols;  // by index of the program's globals
    std::vector<Symbol *> m_functionSymbols;
    std::vector<Symbol *> m_typedefSymbols;
};

Evaluator::Evaluator(Target &target) : m_target(target) {}

// Defined here because the Names that m_names owns is a complete type in this file.
Evaluator::~Evaluator() = default;

// Drops what was derived from the old program. The maps and the slots in m_names hold bare
// pointers to symbols owned by m_symbols, so they have to go together: clearing m_symbols alone
// would leave them dangling. The next prepare builds everything anew.
void Evaluator::programChanged()
{
    m_pProgram = nullptr;
    m_unit.reset();
    m_names.reset();
    m_globals.clear();
    m_locals.clear();
    m_symbols.clear();
}

// Zero until an expression or type has been prepared. Types resolved by declareType and
// argumentType stay in the table, since their indices are handed to the caller; those of other
// expressions are taken back by Scratch.
size_t Evaluator::typeCount() const
{
    return m_unit != nullptr ? m_unit->m_types.size() : 0;
}

// Adds the unit's own symbols to the cached ones that stand for program definitions, registers and
// test variables.
size_t Evaluator::symbolCount() const
{
    return m_unit != nullptr ? m_unit->m_symbols.size() + m_symbols.size() : 0;
}

// From here on names are resolved at codeAddress and locals are found from frameBase, in place of
// the CPU's PC and FP. Both belong to the same call; mixing frames would read locals at wrong
// places.
void Evaluator::selectFrame(uint32_t frameBase, uint32_t codeAddress)
{
    m_hasFrame = true;
    m_dwFrameBase = frameBase;
    m_dwFrameCode = codeAddress;
}

// The address given to check comes first, then the selected frame, then the live PC. lookup,
// frameSymbol and qualifiedSymbol ask here, so they agree on one place within a parse.
uint32_t Evaluator::scopeAddress() const
{
    if (m_hasScopeAddress) {
        return m_dwScopeAddress;
    }
    return m_hasFrame ? m_dwFrameCode : m_target.cpu().pc();
}

// Before its `enter` and at its closing `ret` FP belongs to the caller; the
// frame that `enter` makes (or `leave` dropped) starts 8 bytes below SP,
// below the saved LR and FP.
uint32_t Evaluator::frameBase() const
{
    if (m_hasFrame) {
        return m_dwFrameBase;
    }
    const Cpu &cpu = m_target.cpu();
    const uint32_t pc = cpu.pc();
    const Function *function = m_pProgram != nullptr ? m_pProgram->functionAt(pc) : nullptr;
    if (function != nullptr && isFrameless(*function, pc)) {
        // With SP at 0x20001000 this gives 0x20000FF8, the value FP has once `enter` has saved LR
        // and FP. Using the FP register here would show the caller's frame under this function's
        // names.
        return cpu.reg(REG_SP) - 8;
    }
    return cpu.reg(REG_FP);
}

// Never returns. Several switch cases and function ends have no return or break after a call to it
// and depend on that.
void Evaluator::fail(const std::string &text)
{
    throw Failure{text};
}

bool Evaluator::prepare(std::string &reason)
{
    const Program *program = m_target.program();
    if (program == nullptr) {
        reason = "No program is downloaded.";
        return false;
    }
    // The program is recognized by its address. One that changes while staying at the same address
    // needs a call of programChanged, or the old index and symbols stay in use.
    if (program != m_pProgram || m_unit == nullptr) {
        programChanged();
        m_pProgram = program;
        // Expressions add types of their own, so they work on a copy and the program's table stays
        // as it was loaded. The copy comes before the unit, which is built on it.
        m_types = program->m_types;
        m_unit.reset(new Unit(m_types));
        m_names.reset(new Names(*program));
    }
    return true;
}

namespace {

// The symbol a cache slot holds, made on the first look-up.
Symbol *newSymbol(std::vector<std::unique_ptr<Symbol>> &symbols, Symbol *&slot, const std::string &name,
                  Symbol::EKind kind, uint32_t type)
{
    // The symbols are held by unique_ptr, so they do not move when the vector grows and the slots
    // can keep plain pointers. On a filled slot the other arguments are ignored; callers set
    // address and storage just after the first creation.
    if (slot == nullptr) {
        symbols.push_back(std::make_unique<Symbol>());
        slot = symbols.back().get();
        slot->m_eKind = kind;
        slot->m_strName = name;
        slot->m_dwType = type;
        slot->m_bDefined = true;
    }
    return slot;
}

// A typedef name: the one of the module where the CPU stands, else the
// first file's.
const Typedef *chooseTypedef(const std::vector<const Typedef *> &typedefs, const Function *scope)
{
    // The first typedef is taken as a fallback, and one from the scope's module replaces it; with
    // several in that module the last one counts. An empty list gives null, as for a name that has
    // no typedef.
    const Typedef *found = nullptr;
    for (const Typedef *each : typedefs) {
        if (found == nullptr || (scope != nullptr && each->m_dwModule == scope->m_dwModule)) {
            found = each;
        }
    }
    return found;
}

}  // namespace

const Symbol *Evaluator::lookup(const std::string &name)
{
    const Program &program = *m_pProgram;
    const Function *scope = program.functionAt(scopeAddress());
    // No C identifier holds '#', so it marks a name qualified by its module: "main.c#count" splits
    // into "main.c" and "count". Just the first '#' splits; the rest, with a possible "##", is
    // taken apart by qualifiedSymbol.
    const size_t hash = name.find('#');
    if (hash != std::string::npos) {
        return qualifiedSymbol(name.substr(0, hash), name.substr(hash + 1));
    }
    // As in C, the parameters and locals of the function where the CPU
    // stands hide other names; a test's own variables come next. A test that
    // does not stand in its run sees its variables first: the frame then is
    // whatever the CPU held before the run.
    const Function *frame = m_rules.m_isIgnoreLocalScope ? nullptr : scope;
    // A null frame makes frameSymbol find nothing. globalSymbol still gets the scope itself, so
    // ignoring locals does not lose the preference for the module where the CPU stands.
    if (!m_isTestVariablesFirst) {
        if (const Symbol *local = frameSymbol(frame, name)) {
            return local;
        }
    }
    if (const Symbol *variable = testSymbol(name)) {
        return variable;
    }
    if (m_isTestVariablesFirst) {
        if (const Symbol *local = frameSymbol(frame, name)) {
            return local;
        }
    }
    // Reached when neither a local nor a test variable matched: file-scope names, registers,
    // peripherals, enumerators and typedefs follow.
    return globalSymbol(name, scope);
}

const Symbol *Evaluator::testSymbol(const std::string &name)
{
    if (m_pTestVariables == nullptr) {
        return nullptr;
    }
    // An entry is a type index with an address. An index beyond the current type table is treated
    // as if the variable did not exist, since it could not be read.
    auto variable = m_pTestVariables->find(name);
    if (variable == m_pTestVariables->end() || variable->second.first >= m_types.size()) {
        return nullptr;
    }
    // Type and address are part of the key, so a variable declared again elsewhere or with another
    // type gets a fresh symbol instead of the cached one. The "test:" prefix keeps these keys
    // apart from those of frameSymbol, which start with a number.
    const std::string key = "test:" + name + ":" + std::to_string(variable->second.first) + ":" +
                            std::to_string(variable->second.second);
    Symbol *&slot = m_locals[key];
    const bool isNew = slot == nullptr;
    Symbol *symbol = newSymbol(m_symbols, slot, name, Symbol::kVariable, variable->second.first);
    if (isNew) {
        // Marked as global so that eval uses the address as it stands and adds no frame base.
        symbol->m_byStorage = stGlobal;
        symbol->m_dwAddress = variable->second.second;
    }
    return symbol;
}

// Finds the local or parameter that a name denotes at the current scope address. It returns a
// description with an offset, not a place: eval adds the frame base later, so one cached symbol
// serves every call of the function.
const Symbol *Evaluator::frameSymbol(const Function *function, const std::string &name)
{
    if (function == nullptr) {
        return nullptr;
    }
    // Before `enter` the names are those the body starts with.
    const uint32_t pc = std::max(scopeAddress(), function->m_dwBody);
    const Variable *best = nullptr;
    // Among the locals alive at pc, the one with the smallest range is the innermost block's. If
    // an outer x spans 0x100 to 0x180 and an inner x 0x120 to 0x140, then at 0x130 both match and
    // the inner one wins with 0x20 against 0x80. The upper end is exclusive.
    for (const Variable &local : function->m_locals) {
        if (local.m_strName == name && pc >= local.m_dwScopeLow && pc < local.m_dwScopeHigh &&
            (best == nullptr || local.m_dwScopeHigh - local.m_dwScopeLow < best->m_dwScopeHigh - best->m_dwScopeLow)) {
            best = &local;
        }
    }
    // Parameters are looked at after the locals, so a local in scope hides a parameter of the same
    // name.
    if (best == nullptr) {
        for (const Variable &param : function->m_params) {
            if (param.m_strName == name) {
                best = &param;
            }
        }
    }
    if (best == nullptr) {
        return nullptr;
    }
    // A parameter copied to an aligned place is in the caller's slot until the body starts.
    const int32_t offset = best->m_eStorage == stParameter && scopeAddress() < function->m_dwBody
                               ? best->m_iSlotOffset
                               : best->m_iFrameOffset;
    // The same name can mean different variables in one function, and a parameter can have two
    // offsets, before the body and in it. Start of scope and offset in the key keep these apart;
    // without them a symbol made before `enter` would be used with the wrong offset in the body.
    const std::string key = std::to_string(function->m_dwLow) + ":" + name + ":" + std::to_string(best->m_dwScopeLow) +
                            ":" + std::to_string(offset);
    Symbol *&slot = m_locals[key];
    const bool isNew = slot == nullptr;
    Symbol *symbol = newSymbol(m_symbols, slot, name, Symbol::kVariable, best->m_dwType);
    if (isNew) {
        // Keeps the real storage class: locals and parameters are addressed through the frame
        // offset, a static local through its fixed address. Both are filled in and eval picks one
        // by this field.
        symbol->m_byStorage = best->m_eStorage;
        symbol->m_iFrameOffset = offset;
        symbol->m_dwAddress = best->m_dwAddress;
    }
    return symbol;
}

// Makes or finds the symbol of a definition. The pointer must point into the program's own vector,
// because its distance from the start is the slot number; a copy of a Variable would give a wrong
// index. When variable is null, function must not be.
const Symbol *Evaluator::fileScopeSymbol(const Variable *variable, const Function *function)
{
    const Program &program = *m_pProgram;
    if (variable != nullptr) {
        Symbol *&slot = m_names->m_variableSymbols[variable - program.m_globals.data()];
        const bool isNew = slot == nullptr;
        Symbol *symbol = newSymbol(m_symbols, slot, variable->m_strName, Symbol::kVariable, variable->m_dwType);
        if (isNew) {
            // Static variables are marked global as well: what matters to eval is that their
            // address is fixed and needs no frame.
            symbol->m_byStorage = stGlobal;
            symbol->m_dwAddress = variable->m_dwAddress;
        }
        return symbol;
    }
    Symbol *&slot = m_names->m_functionSymbols[function - program.m_functions.data()];
    const bool isNew = slot == nullptr;
    Symbol *symbol = newSymbol(m_symbols, slot, function->m_strName, Symbol::kFunction, function->m_dwType);
    if (isNew) {
        symbol->m_dwAddress = function->m_dwLow;
    }
    return symbol;
}

namespace {

bool isOneOf(const std::vector<uint32_t> &modules, uint32_t module)
{
    return std::find(modules.begin(), modules.end(), module) != modules.end();
}

}  // namespace

// Resolves the part after the module name. An unknown module is refused here with its own message,
// while an unknown name inside a known module gives null, like other failed look-ups.
const Symbol *Evaluator::qualifiedSymbol(const std::string &moduleName, const std::string &rest)
{
    const std::vector<uint32_t> *modules = m_names->modulesNamed(moduleName);
    if (modules == nullptr) {
        fail("The program has no module '" + moduleName + "'.");
    }
    // The symbols' qualified names put the function of a static local
    // between the module and the name: module#function(parameters)##name.
    const size_t scopeEnd = rest.find("##");
    // For "f(int)##n" the "##" is found at 6, so name becomes "n"; without "##" the whole rest is
    // the name.
    const std::string name = scopeEnd == std::string::npos ? rest : rest.substr(scopeEnd + 2);
    const Names::Named *named = m_names->find(name);
    if (named == nullptr) {
        return nullptr;
    }
    if (scopeEnd != std::string::npos) {
        // The function's name ends at the first parenthesis. The parameter list is not compared;
        // the module decides which function of that name is meant.
        const Names::Named *functions = m_names->find(rest.substr(0, rest.find('(')));
        if (functions == nullptr) {
            return nullptr;
        }
        for (const Function *function : functions->m_functions) {
            if (!isOneOf(*modules, function->m_dwModule)) {
                continue;
            }
            // Locals on the stack exist only while the scope address lies in this very function,
            // so they are tried just then. Static locals, searched next, have a fixed address and
            // can be named from anywhere.
            if (function->m_dwLow <= scopeAddress() && scopeAddress() < function->m_dwHigh) {
                if (const Symbol *local = frameSymbol(function, name)) {
                    return local;
                }
            }
            for (const Variable *variable : named->m_variables) {
                if (variable->m_eStorage == stStaticLocal && variable->m_dwModule == function->m_dwModule &&
                    function->m_dwLine <= variable->m_dwLine && variable->m_dwLine <= function->m_dwEndLine) {
                    return fileScopeSymbol(variable, nullptr);
                }
            }
        }
        return nullptr;
    }
    // A path can name one module and a bare file name several; the first definition in the
    // program's order that lies in any of them is taken.
    for (const Names::Definition &each : named->m_definitions) {
        if (isOneOf(*modules, each.m_dwModule)) {
            return fileScopeSymbol(each.m_pVariable, each.m_pFunction);
        }
    }
    return nullptr;
}

const Symbol *Evaluator::globalSymbol(const std::string &name, const Function *scope)
{
    const Program &program = *m_pProgram;
    // A name that several modules define is the one of the module where the
    // CPU stands, else the one with external linkage; never silently one of
    // the others.
    Names::Named *named = m_names->find(name);
    static const std::vector<Names::Definition> none;
    const std::vector<Names::Definition> &definitions = named == nullptr ? none : named->m_definitions;
    // A single definition is used wherever the CPU stands, even if it is static in another module.
    // The rules for choosing begin with two.
    const Names::Definition *chosen = definitions.size() == 1 ? &definitions[0] : nullptr;
    if (definitions.size() > 1) {
        const Names::Definition *external = nullptr;
        size_t externals = 0;
        for (const Names::Definition &each : definitions) {
            if (scope != nullptr && each.m_dwModule == scope->m_dwModule && chosen == nullptr) {
                chosen = &each;
            }
            if (each.m_isExternal) {
                external = &each;
                ++externals;
            }
        }
        // Take a static `state` in a.c and b.c and an external one in c.c. With the CPU in b.c the
        // loop picks b.c's; in d.c it picks none and the one external definition is used. With
        // just the two statics, or with two externals, nothing is chosen and the name is refused
        // below.
        if (chosen == nullptr && externals == 1) {
            chosen = external;
        }
        if (chosen == nullptr) {
            std::string modules;
            for (size_t i = 0; i < definitions.size(); ++i) {
                const uint32_t module = definitions[i].m_dwModule;
                // Joins the names as in "a.c, b.c and c.c". A module index out of range prints as
                // "?".
                modules += (i == 0 ? "" : i + 1 == definitions.size() ? " and " : ", ") +
                           (module < program.m_modules.size() ? program.m_modules[module].m_strName : "?");
            }
            const std::string first = definitions[0].m_dwModule < program.m_modules.size()
                                          ? program.m_modules[definitions[0].m_dwModule].m_strName
                                          : "?";
            fail("'" + name + "' is defined in the modules " + modules + ": name the module, as in \"" + first +
                 "#\"" + name + ".");
        }
    }
    if (chosen != nullptr) {
        return fileScopeSymbol(chosen->m_pVariable, chosen->m_pFunction);
    }
    // Typedefs depend on the module in scope, so they are chosen anew each time and not kept in
    // m_globals. The flag skips the searches below, which already failed once for this name.
    if (named != nullptr && named->m_isTypeOnly) {
        return typedefSymbol(named->m_typedefs, scope);
    }
    auto cached = m_globals.find(name);
    if (cached != m_globals.end()) {
        return cached->second;
    }
    Symbol *symbol = nullptr;
    // Creates the cache entry before it is known whether anything matches, because newSymbol fills
    // it through the reference. If no branch does, the entry is erased again; a null left behind
    // would be returned by the cache test above as a final answer.
    Symbol *&slot = m_globals[name];
    // Comes here only without a definition at file scope, so these are variables of other storage,
    // such as static locals. The first in the program's order is taken. Being tested before
    // registers and peripherals, a program's variable named "r1" or "sp" hides the register.
    if (named != nullptr && !named->m_variables.empty()) {
        const Variable *global = named->m_variables.front();
        symbol = newSymbol(m_symbols, slot, name, Symbol::kVariable, global->m_dwType);
        symbol->m_byStorage = stGlobal;
        symbol->m_dwAddress = global->m_dwAddress;
    } else if (const int index = cpuRegisterIndex(name); index >= 0) {
        // Registers read as unsigned int. A register has no address: its index travels in
        // m_iFrameOffset, and eval recognizes the storage value before it would treat that as an
        // offset.
        symbol = newSymbol(m_symbols, slot, name, Symbol::kVariable, tkUInt);
        symbol->m_byStorage = STORAGE_REGISTER;
        symbol->m_iFrameOffset = index;
    } else if (const PeripheralRegister *sfr = findPeripheralRegister(name)) {
        const uint32_t type = sfr->m_dwSize == 1 ? tkUChar : sfr->m_dwSize == 2 ? tkUShort : tkUInt;
        symbol = newSymbol(m_symbols, slot, name, Symbol::kVariable, type);
        symbol->m_byStorage = stGlobal;
        symbol->m_dwAddress = sfr->m_dwAddress;
    } else if (named != nullptr && named->m_pEnumerator != nullptr) {
        // An enumerator is a constant with no place in memory, so its value is stored in the
        // symbol.
        symbol = newSymbol(m_symbols, slot, name, Symbol::kEnumConstant, tkInt);
        symbol->m_llValue = named->m_pEnumerator->m_llValue;
    }
    if (symbol != nullptr) {
        return symbol;
    }
    // Leaves no null entry in the cache. A name the program does not know at all then ends here;
    // one that is known can only still be a typedef, which is remembered on it.
    m_globals.erase(name);
    if (named == nullptr) {
        return nullptr;
    }
    named->m_isTypeOnly = true;
    return typedefSymbol(named->m_typedefs, scope);
}

// Casts and sizeof take the program's type names, the standard headers'
// among them.
const Symbol *Evaluator::typedefSymbol(const std::vector<const Typedef *> &typedefs, const Function *scope)
{
    const Typedef *definition = chooseTypedef(typedefs, scope);
    if (definition == nullptr) {
        return nullptr;
    }
    // Each typedef definition has its own slot, so two modules that give one name to different
    // types do not share a symbol.
    Symbol *&slot = m_names->m_typedefSymbols[definition - m_pProgram->m_typedefs.data()];
    return newSymbol(m_symbols, slot, definition->m_strName, Symbol::kTypedef, definition->m_dwType);
}

std::unique_ptr<Expr> Evaluator::parse(const std::string &text)
{
    if (text.size() > MAX_TEXT) {
        fail("The expression is too long.");
    }
    // A look-up may refuse a name (Failure) in the middle of the parse.
    struct Parsed {
        Unit &m_unit;
        ~Parsed()
        {
            m_unit.m_globals.clear();
            m_unit.m_uses.clear();
        }
    };
    // Clears the unit's lists when the function is left, whether with a tree or by an exception,
    // so the next expression starts without the globals and uses of this one.
    const Parsed parsed{*m_unit};
    try {
        LexResult lexed = lex(text, 0);
        // The token list ends with a closing token, so one token alone means there was nothing to
        // parse.
        if (lexed.m_tokens.size() <= 1) {
            fail("The expression is empty.");
        }
        return parseExpression(*m_unit, lexed.m_tokens, [this](const std::string &name) { return lookup(name); });
    } catch (const CompileError &error) {
        // Turns a compile error into a Failure with its column, so callers that parse need to
        // handle one kind of refusal. Columns count in the text given here, after a display suffix
        // has been cut off.
        fail("Column " + std::to_string(error.m_dwColumn) + ": " + error.m_strMessage);
    }
}

// Reads a value of a type from the target's memory. Aggregates and functions are not read: they
// come back as places, and display, typed and store go on from the address.
Evaluator::Value Evaluator::load(uint32_t type, uint32_t address)
{
    const TypeInfo &info = m_types[type];
    Value v;
    v.m_dwType = type;
    v.m_dwAddress = address;
    switch (info.m_eKind) {
    case tkArray:
    case tkStruct:
    case tkUnion:
    case tkFunction:
        v.m_isLvalue = true;
        return v;
    case tkVoid:
        fail("A void value can not be read.");
    default:
        break;
    }
    uint8_t bytes[8] = {};
    const uint32_t size = std::min<uint32_t>(info.m_dwSize, 8);
    if (size == 0 || !m_target.memory().debugRead(address, size, bytes, nullptr)) {
        fail("Memory at " + hex32(address) + " can not be read.");
    }
    uint64_t raw = 0;
    // The target is little-endian: the bytes 34 12 become 0x1234. Putting them together by shifts
    // gives the same result on any host.
    for (uint32_t i = 0; i < size; ++i) {
        raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    if (info.m_eKind == tkFloat) {
        float f = 0;
        const uint32_t word = static_cast<uint32_t>(raw);
        // The four bytes are taken as a float's bit pattern. Widening to double is exact, so no
        // digits are lost in m_dValue.
        std::memcpy(&f, &word, 4);
        v.m_dValue = f;
    } else if (info.m_eKind == tkDouble) {
        std::memcpy(&v.m_dValue, &raw, 8);
    } else {
        TypeTable &types = m_unit->m_types;
        // A signed char holding 0xFF becomes -1 here, an unsigned one 255.
        v.m_qwInt = truncateTo(raw, size, types.isSigned(type));
    }
    return v;
}

// Turns any result into something that can be computed with: registers, bit-fields and scalars in
// memory are read now. A value that is already plain comes back unchanged, so calling this twice
// does no harm. Because reading happens here and not in eval, an expression that just names a
// place, as under &, touches no memory.
Evaluator::Value Evaluator::rvalue(const Value &v)
{
    if (v.m_iRegister >= 0) {
        Value r;
        r.m_dwType = tkUInt;
        const Cpu &cpu = m_target.cpu();
        r.m_qwInt = v.m_iRegister == REGISTER_PC    ? cpu.pc()
                    : v.m_iRegister == REGISTER_PSW ? cpu.psw()
                                                    : cpu.reg(static_cast<unsigned>(v.m_iRegister));
        return r;
    }
    if (!v.m_isLvalue) {
        return v;
    }
    if (v.m_byBitSize != 0) {
        Value r;
        r.m_dwType = v.m_dwType;
        // The field is shifted down and then cut to its width. With offset 3 and size 2, a unit of
        // 0x18 gives 3; a signed field reads that as -1, because its top bit is set.
        const uint64_t bits = readUnit(v) >> v.m_byBitOffset;
        r.m_qwInt = truncateBits(bits, v.m_byBitSize, m_unit->m_types.isSigned(v.m_dwType));
        return r;
    }
    const ETypeKind kind = m_types[v.m_dwType].m_eKind;
    if (kind == tkArray || kind == tkStruct || kind == tkUnion || kind == tkFunction) {
        return v;
    }
    // The loaded value starts without a tracked array. Bounds are known for addresses formed
    // inside the expression, not for a pointer read from memory.
    return load(v.m_dwType, v.m_dwAddress);
}

// Reads the bytes a bit-field occupies, little-endian. store computes its size with the same call
// of bitFieldBytes, so a write puts back exactly the bytes that were read here.
uint64_t Evaluator::readUnit(const Value &field)
{
    uint8_t bytes[8] = {};
    const uint32_t size =
        std::min<uint32_t>(bitFieldBytes(m_types[field.m_dwType].m_dwSize, field.m_byBitOffset, field.m_byBitSize), 8);
    if (!m_target.memory().debugRead(field.m_dwAddress, size, bytes, nullptr)) {
        fail("Memory at " + hex32(field.m_dwAddress) + " can not be read.");
    }
    uint64_t unit = 0;
    for (uint32_t i = 0; i < size; ++i) {
        unit |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return unit;
}

// Writes a converted value to a place. The caller has already brought it to the target's type;
// nothing is converted here beyond cutting it to size. The refusals come first, so a rejected
// target is left as it was.
void Evaluator::store(const Value &target, const Value &value)
{
    if (target.m_iRegister >= 0) {
        Cpu &cpu = m_target.cpu();
        const uint32_t word = static_cast<uint32_t>(value.m_qwInt);
        if (target.m_iRegister == REGISTER_PC) {
            // The PC is set through the target and not as a register, because the address may be
            // refused when no instruction starts there.
            if (!m_target.gotoAddress(word)) {
                fail("The PC can only hold the address of an instruction.");
            }
        } else if (target.m_iRegister == REGISTER_PSW) {
            cpu.setPSW(word);
        } else {
            cpu.setReg(static_cast<unsigned>(target.m_iRegister), word);
        }
        return;
    }
    if (!target.m_isLvalue) {
        fail("The expression can not be assigned to.");
    }
    if (target.m_isOutsideArray) {
        const TypeInfo &array = m_types[target.m_dwArrayType];
        const uint32_t elementSize = std::max<uint32_t>(m_types[array.m_dwTarget].m_dwSize, 1);
        const int64_t offset = static_cast<int64_t>(target.m_dwAddress) - target.m_dwArrayAddress;
        // Rounds toward minus infinity so that addresses below the array get negative indices.
        // With 4-byte elements, offset -4 gives -((4 + 3) / 4) = -1 and offset -7 gives -2; plain
        // division would turn -7 into -1. An element size of at least 1 avoids dividing by zero.
        const int64_t index = offset >= 0 ? offset / elementSize : -((-offset + elementSize - 1) / elementSize);
        fail("Element " + std::to_string(index) + " lies outside the array of type '" + m_unit->m_types.name(target.m_dwArrayType) +
             "' (" + std::to_string(array.m_dwCount) + " elements); nothing was written.");
    }
    const TypeInfo &info = m_types[target.m_dwType];
    if (info.m_eKind == tkStruct || info.m_eKind == tkUnion) {
        // The source is read completely before anything is written, so an unreadable source leaves
        // the target unchanged and overlapping records copy correctly. The value must be a place,
        // as its address is used and not m_qwInt.
        std::vector<uint8_t> bytes(info.m_dwSize);
        if (!m_target.memory().debugRead(value.m_dwAddress, info.m_dwSize, bytes.data(), nullptr) ||
            !m_target.memory().debugWrite(target.m_dwAddress, info.m_dwSize, bytes.data(), nullptr)) {
            fail("Memory at " + hex32(target.m_dwAddress) + " can not be written.");
        }
        return;
    }
    uint64_t raw = value.m_qwInt;
    if (target.m_byBitSize != 0) {
        // The other bits of the field's unit stay as they are.
        const uint64_t mask = ((uint64_t(1) << target.m_byBitSize) - 1) << target.m_byBitOffset;
        // With offset 3 and size 2 the mask is 0x18. Writing 1 into a unit of 0xFF gives 0xE7 |
        // 0x08 = 0xEF. Bits of the value beyond the field's width are masked off and can not reach
        // its neighbours.
        raw = (readUnit(target) & ~mask) | ((raw << target.m_byBitOffset) & mask);
    }
    if (info.m_eKind == tkFloat) {
        const float f = static_cast<float>(value.m_dValue);
        uint32_t word = 0;
        std::memcpy(&word, &f, 4);
        raw = word;
    } else if (info.m_eKind == tkDouble) {
        std::memcpy(&raw, &value.m_dValue, 8);
    }
    uint8_t bytes[8];
    const uint32_t size = std::min<uint32_t>(
        target.m_byBitSize != 0 ? bitFieldBytes(info.m_dwSize, target.m_byBitOffset, target.m_byBitSize)
                                : info.m_dwSize,
        8);
    for (uint32_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(raw >> (8 * i));
    }
    if (size == 0 || !m_target.memory().debugWrite(target.m_dwAddress, size, bytes, nullptr)) {
        fail("Memory at " + hex32(target.m_dwAddress) + " can not be written.");
    }
    // Tells the CPU which bytes changed, as an expression can also write into code. It comes after
    // the write, when memory holds the new bytes.
    m_target.cpu().codeChanged(target.m_dwAddress, size);
}

// Converts to a type by C's rules and returns a plain value, except for records, which stay
// places. The result is a fresh Value: a tracked array is not carried over, so a caller that needs
// it copies it back, as the cast does.
Evaluator::Value Evaluator::convert(const Value &from, uint32_t type)
{
    Value v = rvalue(from);
    TypeTable &types = m_unit->m_types;
    Value out;
    out.m_dwType = type;
    const bool fromFloat = types.isFloating(v.m_dwType);
    const ETypeKind kind = types.kind(type);
    if (kind == tkVoid) {
        return out;
    }
    // No arithmetic conversion exists for records and arrays. They pass when the types are
    // compatible and are merely relabelled.
    if (!types.isScalar(type)) {
        if (types.compatible(type, v.m_dwType)) {
            v.m_dwType = type;
            return v;
        }
        fail("Can not convert '" + types.name(v.m_dwType) + "' to '" + types.name(type) + "'.");
    }
    // An array or function may still become a pointer; its address is then the value. A record or
    // array converted to a number is refused.
    if (!types.isScalar(v.m_dwType) && !(kind == tkPointer && v.m_isLvalue)) {
        fail("Can not convert '" + types.name(v.m_dwType) + "' to '" + types.name(type) + "'.");
    }
    const uint64_t integer = types.isScalar(v.m_dwType) ? v.m_qwInt : v.m_dwAddress;
    const bool fromSigned = types.isScalar(v.m_dwType) && types.isSigned(v.m_dwType);
    if (kind == tkFloat || kind == tkDouble) {
        // A signed source goes through int64_t: -1 is stored as 0xFFFFFFFFFFFFFFFF and would
        // otherwise become about 1.8e19.
        const double d = fromFloat ? v.m_dValue
                                   : fromSigned ? static_cast<double>(static_cast<int64_t>(integer))
                                                : static_cast<double>(integer);
        out.m_dValue = kind == tkFloat ? roundToFloat(d) : d;
        return out;
    }
    if (kind == tkBool) {
        // Compares with zero before any truncation, so 0.5 becomes true and not 0.
        out.m_qwInt = fromFloat ? (v.m_dValue != 0) : (integer != 0);
        return out;
    }
    const uint32_t size = types[type].m_dwSize;
    const bool toSigned = kind != tkPointer && types.isSigned(type);
    if (fromFloat) {
        const double d = v.m_dValue;
        // The first value too large for the type: 2^31 for a 4-byte signed integer, 2^8 for an
        // unsigned char.
        const double limit = std::ldexp(1.0, static_cast<int>(size * 8) - (toSigned ? 1 : 0));
        // C++ leaves the cast of an unrepresentable double undefined, so NaN and values out of
        // range are sorted out first and give the smallest signed number or, for unsigned types,
        // 0. Fractions still count as in range: -2147483648.5 passes for int and is cut to
        // -2147483648. For 8 bytes, -limit - 1 rounds to -limit, but that value has the same
        // result on both paths.
        if (std::isnan(d) || d >= limit || d <= (toSigned ? -limit - 1 : -1.0)) {
            out.m_qwInt = toSigned ? truncateTo(uint64_t(1) << (size * 8 - 1), size, true) : 0;
        } else {
            out.m_qwInt = truncateTo(toSigned ? static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d),
                                     size, toSigned);
        }
        return out;
    }
    // The source already has 64 valid bits, so widening and narrowing are one step: int -1 becomes
    // 255 as unsigned char, and unsigned 0xFFFFFFFF becomes -1 as int.
    out.m_qwInt = truncateTo(integer, size, toSigned);
    return out;
}

// Computes in the operation's type, to which both operands are brought first. A comparison returns
// int whatever that type is; eBinary converts the result to the expression's type afterwards.
Evaluator::Value Evaluator::arithmetic(const std::string &op, uint32_t type, const Value &av, const Value &bv)
{
    TypeTable &types = m_unit->m_types;
    Value a = rvalue(av);
    Value b = rvalue(bv);
    Value out;
    out.m_dwType = type;
    const bool isCompare = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
    if (types.isFloating(type)) {
        const double x = types.isFloating(a.m_dwType) ? a.m_dValue : convert(a, type).m_dValue;
        const double y = types.isFloating(b.m_dwType) ? b.m_dValue : convert(b, type).m_dValue;
        if (isCompare) {
            out.m_dwType = tkInt;
            bool isEqual = x == y;
            // The tolerance grows with the larger operand but is never based on less than 1. With
            // a precision of 0.001, 2000 and 2001 are equal, since 1 <= 0.001 * 2001. A negative
            // precision switches this off. It affects == and != alone; the orderings compare
            // exactly.
            if (m_rules.m_dVagueFloatPrecision >= 0 && !isEqual && std::isfinite(x) && std::isfinite(y)) {
                const double scale = std::max(1.0, std::max(std::fabs(x), std::fabs(y)));
                isEqual = std::fabs(x - y) <= m_rules.m_dVagueFloatPrecision * scale;
            }
            out.m_qwInt = op == "==" ? isEqual : op == "!=" ? !isEqual : op == "<" ? x < y : op == "<=" ? x <= y
                                                                     : op == ">" ? x > y : x >= y;
            return out;
        }
        double r = 0;
        if (op == "+") {
            r = x + y;
        } else if (op == "-") {
            r = x - y;
        } else if (op == "*") {
            r = x * y;
        } else if (op == "/") {
            r = x / y;
        } else {
            fail("Invalid operator " + op + " for floating values.");
        }
        // Float operations are rounded after each step, so a chain of them gives float results and
        // not those of a longer double computation.
        out.m_dValue = types.kind(type) == tkFloat ? roundToFloat(r) : r;
        return out;
    }
    const uint32_t size = types.isPointer(type) ? 4 : types[type].m_dwSize;
    const bool isSigned = !types.isPointer(type) && types.isSigned(type);
    const unsigned bits = size * 8;
    const uint64_t x = truncateTo(a.m_qwInt, size, isSigned);
    // A shift count has a type of its own and is not brought to the left operand's type.
    const uint64_t y = op == "<<" || op == ">>" ? b.m_qwInt : truncateTo(b.m_qwInt, size, isSigned);
    const int64_t sx = static_cast<int64_t>(x);
    const int64_t sy = static_cast<int64_t>(y);
    uint64_t r = 0;
    if (isCompare) {
        out.m_dwType = tkInt;
        const bool less = isSigned ? sx < sy : x < y;
        const bool equal = x == y;
        out.m_qwInt = op == "==" ? equal : op == "!=" ? !equal : op == "<" ? less : op == "<=" ? (less || equal)
                                                        : op == ">" ? !(less || equal) : !less;
        return out;
    }
    if (op == "+") {
        r = x + y;
    } else if (op == "-") {
        r = x - y;
    } else if (op == "*") {
        r = x * y;
    } else if (op == "/" || op == "%") {
        if (truncateTo(y, size, false) == 0) {
            fail("Division by zero.");
        }
        if (isSigned) {
            // Only 64-bit operands can overflow the host's division, which would be undefined and
            // may trap. Narrower ones divide in 64 bits: for int, -2147483648 / -1 gives
            // 2147483648, which the final truncation turns back into -2147483648.
            const bool overflow = sy == -1 && sx == std::numeric_limits<int64_t>::min();
            r = op == "/" ? (overflow ? x : static_cast<uint64_t>(sx / sy)) : (overflow ? 0 : static_cast<uint64_t>(sx % sy));
        } else {
            const uint64_t ux = truncateTo(x, size, false);
            const uint64_t uy = truncateTo(y, size, false);
            r = op == "/" ? ux / uy : ux % uy;
        }
    } else if (op == "&") {
        r = x & y;
    } else if (op == "|") {
        r = x | y;
    } else if (op == "^") {
        r = x ^ y;
    } else if (op == "<<") {
        // Counts wrap at the type's width: for int, 1 << 33 shifts by 1 and gives 2. This also
        // keeps the host's shift within its defined range.
        r = x << (y % bits);
    } else if (op == ">>") {
        const unsigned count = static_cast<unsigned>(y % bits);
        // Signed values shift in copies of the sign, unsigned ones zeros: -8 >> 1 is -4.
        r = isSigned ? static_cast<uint64_t>(sx >> count) : truncateTo(x, size, false) >> count;
    } else {
        fail("Invalid operator " + op + ".");
    }
    // Overflow wraps as in a register of that size: for int, 0x7FFFFFFF + 1 becomes 0x80000000,
    // held as -2147483648.
    out.m_qwInt = truncateTo(r, size, isSigned);
    return out;
}

// Tests a floating value as it is, so 0.5 counts as true. Records and other non-scalars have no
// truth value and are refused.
bool Evaluator::truth(const Value &from)
{
    TypeTable &types = m_unit->m_types;
    const Value v = rvalue(from);
    if (types.isFloating(v.m_dwType)) {
        return v.m_dValue != 0;
    }
    if (!types.isScalar(v.m_dwType)) {
        fail("A scalar value is required.");
    }
    return v.m_qwInt != 0;
}

// Walks the tree and returns places where it can, so that &, member access and assignment get an
// address; a caller that needs the value applies rvalue. The parser has already settled types and
// symbols. Side effects happen during the walk, so a failure further on does not undo an earlier
// assignment.
Evaluator::Value Evaluator::eval(const Expr &e, int depth)
{
    if (depth > MAX_DEPTH) {
        fail("The expression is nested too deeply.");
    }
    TypeTable &types = m_unit->m_types;
    Value v;
    v.m_dwType = e.m_dwType;
    switch (e.m_eKind) {
    case eInt:
        // Brings a literal into the form the other steps expect: cut to its type's width and
        // sign-extended. The minimum size of 1 keeps the bit count above zero.
        v.m_qwInt = truncateTo(e.m_qwValue, types.isPointer(e.m_dwType) ? 4 : std::max<uint32_t>(types[e.m_dwType].m_dwSize, 1),
                               !types.isPointer(e.m_dwType) && types.isSigned(e.m_dwType));
        return v;
    case eFloat:
        v.m_dValue = e.m_dValue;
        return v;
    case eString:
        fail("String literals are not supported in expressions.");
    case eVar: {
        const Symbol &symbol = *e.m_pSymbol;
        if (symbol.m_byStorage == STORAGE_REGISTER) {
            v.m_iRegister = symbol.m_iFrameOffset;
            return v;
        }
        v.m_isLvalue = true;
        if (symbol.m_byStorage == stLocal || symbol.m_byStorage == stParameter) {
            // The frame base is fetched at each evaluation and not stored in the symbol, so one
            // symbol works for different calls and selected frames. A negative offset wraps
            // correctly: -8 is added as 0xFFFFFFF8 and moves the address down by 8.
            v.m_dwAddress = frameBase() + static_cast<uint32_t>(symbol.m_iFrameOffset);
        } else {
            v.m_dwAddress = symbol.m_dwAddress;
        }
        return v;
    }
    case eFunc:
        v.m_isLvalue = true;
        v.m_dwAddress = e.m_pSymbol->m_dwAddress;
        return v;
    case eAddr: {
        const Value a = eval(*e.m_a, depth + 1);
        if (a.m_iRegister >= 0) {
            fail("A register has no address.");
        }
        if (!a.m_isLvalue) {
            fail("The operand of & has no address.");
        }
        v.m_qwInt = a.m_dwAddress;
        // Taking the address of an array is where bounds tracking starts: its type and address
        // travel with the pointer from here. An array whose count is 0 has no known end and is not
        // tracked.
        if (a.m_isOutsideArray) {
            // A row outside its array: its elements are outside that array too.
            v.m_dwArrayType = a.m_dwArrayType;
            v.m_dwArrayAddress = a.m_dwArrayAddress;
        } else if (types.kind(e.m_a->m_dwType) == tkArray && types[e.m_a->m_dwType].m_dwCount != 0) {
            v.m_dwArrayType = e.m_a->m_dwType;
            v.m_dwArrayAddress = a.m_dwAddress;
        }
        return v;
    }
    case eDeref: {
        const Value a = rvalue(eval(*e.m_a, depth + 1));
        v.m_isLvalue = true;
        v.m_dwAddress = types.isScalar(a.m_dwType) ? static_cast<uint32_t>(a.m_qwInt) : a.m_dwAddress;
        // For int a[4] at 0x1000 the array takes 16 bytes. a[3] lies at offset 12, and 12 + 4 does
        // not exceed 16; a[4] gives 16 + 4 = 20 and is marked outside. An address below the array
        // is tested separately, because the unsigned difference would wrap. Marking does not fail
        // yet, as reading there is allowed.
        if (a.m_dwArrayType != 0) {
            const TypeInfo &array = types[a.m_dwArrayType];
            const uint64_t size = static_cast<uint64_t>(array.m_dwSize);
            const uint64_t offset = static_cast<uint64_t>(v.m_dwAddress) - a.m_dwArrayAddress;
            v.m_dwArrayType = a.m_dwArrayType;
            v.m_dwArrayAddress = a.m_dwArrayAddress;
            v.m_isOutsideArray = v.m_dwAddress < a.m_dwArrayAddress || offset + types[e.m_dwType].m_dwSize > size;
        }
        return v;
    }
    case eMember: {
        Value a = eval(*e.m_a, depth + 1);
        if (!a.m_isLvalue) {
            fail("The member's record has no address.");
        }
        v.m_isLvalue = true;
        // The node's value is the member's offset in bytes; a bit-field's position within its unit
        // comes along beside it.
        v.m_dwAddress = a.m_dwAddress + static_cast<uint32_t>(e.m_qwValue);
        v.m_byBitOffset = e.m_byBitOffset;
        v.m_byBitSize = e.m_byBitSize;
        // A member of an element outside its array is outside as well, so a[9].x is refused like
        // a[9]. Inside the array tracking ends here, and an array that is itself a member starts
        // its own when its address is taken.
        if (a.m_isOutsideArray) {
            v.m_dwArrayType = a.m_dwArrayType;
            v.m_dwArrayAddress = a.m_dwArrayAddress;
            v.m_isOutsideArray = true;
        }
        return v;
    }
    case eUnary: {
        const Value a = rvalue(eval(*e.m_a, depth + 1));
        if (e.m_strOp == "!") {
            v.m_dwType = tkInt;
            v.m_qwInt = truth(a) ? 0 : 1;
            return v;
        }
        const Value x = convert(a, e.m_dwType);
        if (types.isFloating(e.m_dwType)) {
            if (e.m_strOp != "-") {
                fail("Invalid operator " + e.m_strOp + " for floating values.");
            }
            v.m_dValue = -x.m_dValue;
            return v;
        }
        const uint32_t size = types[e.m_dwType].m_dwSize;
        const bool isSigned = types.isSigned(e.m_dwType);
        // Computed in 64 bits and then cut, so negating the smallest int wraps back to itself and
        // -1 of an unsigned int is 4294967295.
        v.m_qwInt = truncateTo(e.m_strOp == "-" ? 0 - x.m_qwInt : ~x.m_qwInt, size, isSigned);
        return v;
    }
    case eBinary: {
        const Value a = eval(*e.m_a, depth + 1);
        const Value b = eval(*e.m_b, depth + 1);
        Value r = arithmetic(e.m_strOp, e.m_dwOpType, a, b);
        if (r.m_dwType != e.m_dwType) {
            const uint32_t type = e.m_dwType;
            // Pointer results were computed in an integer type and are just relabelled; other
            // results, such as an int from a comparison, are converted properly.
            r = types.isPointer(type) ? Value(r) : convert(r, type);
            r.m_dwType = type;
        }
        if (types.isPointer(e.m_dwType) && (e.m_strOp == "+" || e.m_strOp == "-")) {
            // The pointer may stand on either side of the operator, as in 2 + p, so the operand
            // that carries an array is looked for. Without this copy the next dereference could
            // not tell whether it left the array.
            const Value &array = a.m_dwArrayType != 0 ? a : b;
            r.m_dwArrayType = array.m_dwArrayType;
            r.m_dwArrayAddress = array.m_dwArrayAddress;
        }
        return r;
    }
    case eLogAnd:
    case eLogOr: {
        v.m_dwType = tkInt;
        const bool left = truth(eval(*e.m_a, depth + 1));
        // The right side is not evaluated when the left one decides, so in `p && p->x` a null p
        // leads to no memory access and an assignment on the right does not happen.
        if (e.m_eKind == eLogAnd ? !left : left) {
            v.m_qwInt = left ? 1 : 0;
            return v;
        }
        v.m_qwInt = truth(eval(*e.m_b, depth + 1)) ? 1 : 0;
        return v;
    }
    case eAssign: {
        const Value target = eval(*e.m_a, depth + 1);
        const Value value = eval(*e.m_b, depth + 1);
        // A scalar is brought to the target's type before the write. A record passes unconverted,
        // since store copies it from its address.
        const Value converted = types.isScalar(e.m_a->m_dwType) ? convert(value, e.m_a->m_dwType) : value;
        store(target, converted);
        // The result is read back from the target, not taken from the value: a bit-field yields
        // the bits it kept, and a register what it holds now.
        return rvalue(target);
    }
    case eCompound:
    case eIncDec: {
        const Value target = eval(*e.m_a, depth + 1);
        // The old value is read before the step is evaluated and kept, since a postfix operator
        // returns it after the target has changed.
        const Value old = rvalue(target);
        const Value step = eval(*e.m_b, depth + 1);
        const std::string op = e.m_eKind == eIncDec ? (e.m_strOp == "++" ? "+" : "-") : e.m_strOp;
        // A pointer is stepped as an unsigned integer and gets its type back below. The step is
        // added as the tree gives it; no scaling by the element size takes place here.
        Value left = types.isPointer(old.m_dwType) ? old : convert(old, e.m_dwOpType);
        if (types.isPointer(old.m_dwType)) {
            left.m_dwType = tkUInt;
        }
        Value r = arithmetic(op, e.m_dwOpType, left, step);
        if (types.isPointer(e.m_a->m_dwType)) {
            r.m_dwType = e.m_a->m_dwType;
        } else {
            r = convert(r, e.m_a->m_dwType);
        }
        store(target, r);
        return e.m_eKind == eIncDec && !e.m_bPrefix ? old : rvalue(target);
    }
    case eCond: {
        const bool condition = truth(eval(*e.m_a, depth + 1));
        // Only the chosen branch is evaluated. Its value is then converted to the common type, so
        // `c ? 1 : 2.0` is a double either way.
        const Value r = rvalue(eval(condition ? *e.m_b : *e.m_c, depth + 1));
        return types.isScalar(e.m_dwType) ? convert(r, e.m_dwType) : r;
    }
    case eComma:
        eval(*e.m_a, depth + 1);
        return rvalue(eval(*e.m_b, depth + 1));
    case eCast: {
        const Value a = eval(*e.m_a, depth + 1);
        // An array or function cast to a pointer type yields its address without reading memory.
        if (types.isPointer(e.m_dwType) && !types.isScalar(a.m_dwType) && a.m_isLvalue) {
            v.m_qwInt = a.m_dwAddress;
            return v;
        }
        // Pointer arithmetic goes through an integer cast of the pointer.
        Value converted = convert(a, e.m_dwType);
        // convert returns a value without a tracked array, so it is copied across. Otherwise an
        // index would lose its bounds at the first cast and a write past the end would go through.
        converted.m_dwArrayType = a.m_dwArrayType;
        converted.m_dwArrayAddress = a.m_dwArrayAddress;
        return converted;
    }
    case eCall:
        fail("Function calls are not supported in expressions.");
    case eLiteral:
        fail("Compound literals are not supported in expressions.");
    }
    fail("Unsupported expression.");
}

// Builds the text recursively. Elements and members are passed down as places and read at their
// own level, so memory that can not be read anywhere inside fails the whole text. The hexadecimal
// choice applies to integers; floating values ignore it and addresses are hexadecimal in any case.
std::string Evaluator::display(const Value &from, bool isHex, int depth)
{
    TypeTable &types = m_unit->m_types;
    const Value v = rvalue(from);
    const TypeInfo &info = types[v.m_dwType];
    char text[64];
    switch (info.m_eKind) {
    case tkFloat:
    case tkDouble:
        return floatText(v.m_dValue, info.m_eKind == tkFloat);
    case tkPointer:
        return hex32(static_cast<uint32_t>(v.m_qwInt));
    case tkFunction:
        return hex32(v.m_dwAddress);
    case tkArray:
    case tkStruct:
    case tkUnion: {
        // Deeper aggregates are shortened, which limits the length of the text: five levels of
        // braces are opened and the sixth shows as "{...}".
        if (depth > 4) {
            return "{...}";
        }
        std::string out = "{";
        if (info.m_eKind == tkArray) {
            const uint32_t element = info.m_dwTarget;
            const uint32_t size = types[element].m_dwSize;
            for (uint32_t i = 0; i < info.m_dwCount; ++i) {
                if (i > 0) {
                    out += ", ";
                }
                // Tested after the separator, so a longer array ends in ", ..." after its 32nd
                // element and its remaining memory is not read.
                if (i == MAX_SHOWN) {
                    out += "...";
                    break;
                }
                Value item;
                item.m_dwType = element;
                item.m_isLvalue = true;
                item.m_dwAddress = v.m_dwAddress + i * size;
                out += display(item, isHex, depth + 1);
            }
        } else {
            for (size_t i = 0; i < info.m_members.size() && i < MAX_SHOWN; ++i) {
                if (i > 0) {
                    out += ", ";
                }
                Value item;
                item.m_dwType = info.m_members[i].m_dwType;
                item.m_isLvalue = true;
                item.m_dwAddress = v.m_dwAddress + info.m_members[i].m_dwOffset;
                item.m_byBitOffset = static_cast<uint8_t>(info.m_members[i].m_dwBitOffset);
                item.m_byBitSize = static_cast<uint8_t>(info.m_members[i].m_dwBitSize);
                // An anonymous member shows its members in braces, without a name.
                out += (info.m_members[i].m_bAnonymous ? std::string() : info.m_members[i].m_strName + "=") +
                       display(item, isHex, depth + 1);
            }
        }
        return out + "}";
    }
    case tkVoid:
        return "void";
    default:
        break;
    }
    const bool isSigned = types.isSigned(v.m_dwType);
    const uint32_t size = std::max<uint32_t>(info.m_dwSize, 1);
    if (isHex) {
        // Cuts off the sign extension, so -1 shows as 0xFF for a signed char and as 0xFFFFFFFF for
        // an int.
        std::snprintf(text, sizeof(text), "0x%llX",
                      static_cast<unsigned long long>(truncateTo(v.m_qwInt, size, false)));
    } else if (isSigned) {
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(v.m_qwInt));
    } else {
        std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(v.m_qwInt));
    }
    return text;
}

// Packs a result into the exchange form: a type code, a width in bits and 64 bits of payload.
// fromTyped reads the same layout for numbers and addresses, so the two have to change together.
TypedValue Evaluator::typed(const Value &from)
{
    TypeTable &types = m_unit->m_types;
    const Value v = rvalue(from);
    const TypeInfo &info = types[v.m_dwType];
    TypedValue out;
    if (types.isFloating(v.m_dwType)) {
        out.m_byType = TYPE_FLOAT;
        out.m_byBitSize = static_cast<uint8_t>(info.m_dwSize * 8);
        // The payload is the pattern of a double even for a float; the bit size of 32 is what says
        // that the value was a float.
        std::memcpy(&out.m_qwBits, &v.m_dValue, 8);
    } else if (types.isPointer(v.m_dwType) || info.m_eKind == tkFunction) {
        // A pointer value or a function's name is an address of area 0: the
        // area and process bytes above the 32-bit address stay zero.
        out.m_byType = TYPE_ADDRESS;
        out.m_byBitSize = 32;
        out.m_qwBits = types.isPointer(v.m_dwType) ? truncateTo(v.m_qwInt, 4, false) : v.m_dwAddress;
    } else if (types.isScalar(v.m_dwType)) {
        out.m_byType = types.isSigned(v.m_dwType) ? TYPE_SIGNED : TYPE_UNSIGNED;
        out.m_byBitSize = static_cast<uint8_t>(info.m_dwSize * 8);
        // The payload holds just the type's own bits: a short of -2 is stored as 0xFFFE with a bit
        // size of 16.
        out.m_qwBits = truncateTo(v.m_qwInt, info.m_dwSize, false);
    } else {
        out.m_byType = TYPE_COMPOUND;
        // The size field is one byte, so it stops at 255: a record of 8 bytes reports 64, one of
        // 40 bytes would need 320 and reports 255. The payload is the address, not the contents.
        out.m_byBitSize = static_cast<uint8_t>(std::min<uint32_t>(info.m_dwSize * 8, 255));
        out.m_qwBits = v.m_dwAddress;
    }
    return out;
}

// The way back, for values handed in by a caller. Integers become int or a 64-bit type and are
// narrowed later by convert. Compound values have no case here and are refused.
Evaluator::Value Evaluator::fromTyped(const TypedValue &value)
{
    Value v;
    const unsigned bits = value.m_byBitSize;
    switch (value.m_byType) {
    case TYPE_FLOAT:
        v.m_dwType = bits <= 32 ? tkFloat : tkDouble;
        std::memcpy(&v.m_dValue, &value.m_qwBits, 8);
        return v;
    case TYPE_SIGNED:
    case TYPE_UNSIGNED: {
        const bool isSigned = value.m_byType == TYPE_SIGNED;
        if (bits == 0 || bits > 64) {
            fail("Invalid bit size " + std::to_string(bits) + " of the value.");
        }
        v.m_dwType = bits <= 32 ? (isSigned ? tkInt : tkUInt) : (isSigned ? tkLongLong : tkULongLong);
        uint64_t raw = value.m_qwBits;
        if (bits < 64) {
            const uint64_t mask = (uint64_t(1) << bits) - 1;
            // Bits above the stated width are ignored and rebuilt from the sign: 0xFFFE with 16
            // bits is -2 when signed and 65534 when unsigned.
            raw &= mask;
            if (isSigned && (raw >> (bits - 1)) != 0) {
                raw |= ~mask;
            }
        }
        v.m_qwInt = raw;
        return v;
    }
    case TYPE_ADDRESS: {
        // The library's address record: 32-bit address, 16-bit memory area.
        const unsigned area = static_cast<unsigned>((value.m_qwBits >> 32) & 0xFFFF);
        // The range is tested before the cast to one byte, which would otherwise let area 0x101
        // pass as area 1.
        if (area > 0xFF || !Memory::isArea(static_cast<uint8_t>(area))) {
            fail("Addresses of memory area " + std::to_string(area) + " can not be assigned.");
        }
        v.m_dwType = tkUInt;
        v.m_qwInt = value.m_qwBits & 0xFFFFFFFFu;
        return v;
    }
    default:
        fail("Values of type code " + std::to_string(value.m_byType) + " can not be assigned.");
    }
}

namespace {

// Splits a display suffix ",d" or ",h" off the text; without one isHex
// keeps what it held.
std::string withoutSuffix(const std::string &text, bool &isHex)
{
    // Looks at the last two characters that are no blanks. "x , h" has 'h' after ',' and gives "x
    // " with isHex set; "x" alone is returned as it is. It follows that `a,d` shows a in decimal
    // and is not evaluated as a comma expression.
    size_t end = text.find_last_not_of(" \t");
    if (end == std::string::npos || end < 1) {
        return text;
    }
    const char last = text[end];
    size_t comma = text.find_last_not_of(" \t", end - 1);
    if ((last == 'd' || last == 'h') && comma != std::string::npos && text[comma] == ',') {
        isHex = last == 'h';
        return text.substr(0, comma);
    }
    return text;
}

}  // namespace

// On success text holds the displayed value, on failure the reason. The typed value is set before
// the text is made, so it counts only when true is returned.
bool Evaluator::evaluate(const std::string &expression, TypedValue &value, std::string &text)
{
    try {
        if (!prepare(text)) {
            return false;
        }
        // Comes after prepare, which may have built a new unit, and lives until the value has been
        // turned into text: types the expression made are still looked up by typed and display.
        const Scratch scratch(*m_unit);
        bool isHex = m_rules.m_isHex;
        const std::string body = withoutSuffix(expression, isHex);
        const ExprPtr e = parse(body);
        const Value v = eval(*e, 0);
        value = typed(v);
        text = display(v, isHex, 0);
        return true;
    } catch (const Failure &failure) {
        text = failure.m_strText;
    } catch (const std::exception &e) {
        text = std::string("Evaluation failed: ") + e.what();
    }
    return false;
}

bool Evaluator::modify(const std::string &expression, const std::string &valueText, std::string &text)
{
    try {
        if (!prepare(text)) {
            return false;
        }
        const Scratch scratch(*m_unit);
        bool isHex = m_rules.m_isHex;
        const ExprPtr target = parse(withoutSuffix(expression, isHex));
        // Both texts are parsed before either is evaluated, so a mistake in the value is reported
        // with nothing changed. A display suffix is taken from the target expression alone; the
        // value text is parsed as it stands.
        const ExprPtr source = parse(valueText);
        const Value place = eval(*target, 0);
        TypeTable &types = m_unit->m_types;
        if (!place.m_isLvalue && place.m_iRegister < 0) {
            fail("The expression can not be assigned to.");
        }
        // Scalars and records can be written; arrays and functions are places too, but have no
        // assignment in C.
        if (!types.isScalar(place.m_dwType) && !types.isRecord(place.m_dwType)) {
            fail("The expression can not be assigned to: it has type '" + types.name(place.m_dwType) + "'.");
        }
        const Value value = eval(*source, 0);
        // store copies as many bytes as the target's type has, so a record of another type must
        // not get that far.
        if (types.isRecord(place.m_dwType) && !types.compatible(place.m_dwType, value.m_dwType)) {
            fail("The types do not fit: a value of type '" + types.name(value.m_dwType) +
                 "' can not be assigned to '" + types.name(place.m_dwType) + "'.");
        }
        store(place, types.isScalar(place.m_dwType) ? convert(value, place.m_dwType) : value);
        // Shows the place and not the value given, so the text is what the target holds after the
        // write: 300 written to an unsigned char shows as 44.
        text = display(place, isHex, 0);
        return true;
    } catch (const Failure &failure) {
        text = failure.m_strText;
    } catch (const std::exception &e) {
        text = std::string("Modification failed: ") + e.what();
    }
    return false;
}

// The same for a value that is already typed. It takes scalars only, since fromTyped can not build
// a record; the expression may carry no display suffix and the text is decimal.
bool Evaluator::modify(const std::string &expression, const TypedValue &value, std::string &text)
{
    try {
        if (!prepare(text)) {
            return false;
        }
        const Scratch scratch(*m_unit);
        const ExprPtr target = parse(expression);
        const Value place = eval(*target, 0);
        TypeTable &types = m_unit->m_types;
        if ((!place.m_isLvalue && place.m_iRegister < 0) || !types.isScalar(place.m_dwType)) {
            fail("The expression can not be assigned to.");
        }
        store(place, convert(fromTyped(value), place.m_dwType));
        text = display(place, false, 0);
        return true;
    } catch (const Failure &failure) {
        text = failure.m_strText;
    } catch (const std::exception &e) {
        text = std::string("Modification failed: ") + e.what();
    }
    return false;
}

// Resolves a type name for a new variable. There is no Scratch here: the index is returned and
// must stay valid after the call. type and info are already written when a type is refused, so
// they count only when true is returned.
bool Evaluator::declareType(const std::string &typeName, uint32_t &type, TypeInfo &info, std::string &reason)
{
    try {
        if (!prepare(reason)) {
            return false;
        }
        type = resolveTypeName(m_unit->m_types, *m_pProgram, typeName);
        info = m_types[type];
        // Memory has to be set aside for the variable, so a type without a known size, such as an
        // incomplete record, is refused.
        if (info.m_eKind == tkVoid || info.m_eKind == tkFunction || !info.m_bComplete || info.m_dwSize == 0) {
            fail("A variable can not have type '" + m_unit->m_types.name(type) + "'.");
        }
        return true;
    } catch (const CompileError &error) {
        reason = "Invalid type '" + typeName + "': " + error.m_strMessage + ".";
    } catch (const Failure &failure) {
        reason = failure.m_strText;
    } catch (const std::exception &e) {
        reason = std::string("Type resolution failed: ") + e.what();
    }
    return false;
}

// Gives "?" for an index the current table does not have, for instance one kept from before the
// program changed.
std::string Evaluator::typeName(uint32_t type) const
{
    return m_unit != nullptr && type < m_types.size() ? m_unit->m_types.name(type) : "?";
}

bool Evaluator::typeInfo(uint32_t type, TypeInfo &info) const
{
    if (m_unit == nullptr || type >= m_types.size()) {
        return false;
    }
    info = m_types[type];
    return true;
}

// Finds the type in which an expression would be passed to a function without a prototype: float
// goes as double, small integers as int, arrays and functions as pointers. The expression is
// parsed but not evaluated, so the target is not touched.
bool Evaluator::argumentType(const std::string &expression, uint32_t &type, std::string &reason)
{
    try {
        if (!prepare(reason)) {
            return false;
        }
        bool isPointer = false;
        uint32_t pointee = tkVoid;
        {
            // Noted before the parse: a type with an index from here on was made by the expression
            // and vanishes when the block ends.
            const size_t known = m_unit->m_types.size();
            const Scratch scratch(*m_unit);
            const ExprPtr e = parse(expression);
            const TypeTable &types = m_unit->m_types;
            const uint32_t t = e->m_dwType;
            switch (types.kind(t)) {
            case tkFloat:
            case tkDouble:
                type = tkDouble;
                break;
            case tkLongLong:
            case tkULongLong:
            case tkUInt:
                type = types.kind(t);
                break;
            case tkULong:
                type = tkUInt;
                break;
            case tkArray:
            case tkPointer:
                isPointer = true;
                pointee = types[t].m_dwTarget;
                break;
            case tkFunction:
                isPointer = true;
                pointee = t;
                break;
            case tkStruct:
            case tkUnion:
                // A record goes whole, as a call passes it.
                type = t < known ? t : static_cast<uint32_t>(tkInt);
                break;
            default:
                type = tkInt;
                break;
            }
            // A type the expression made itself (a cast's) goes with it.
            if (pointee >= known) {
                pointee = tkVoid;
            }
        }
        // Made after the block on purpose of order: a pointer type created while the Scratch was
        // open would be cut off with the expression's types, and the returned index would point at
        // nothing.
        if (isPointer) {
            type = m_unit->m_types.pointerTo(pointee);
        }
        return true;
    } catch (const CompileError &error) {
        reason = error.m_strMessage;
    } catch (const Failure &failure) {
        reason = failure.m_strText;
    } catch (const std::exception &e) {
        reason = std::string("Evaluation failed: ") + e.what();
    }
    return false;
}

// Judges a condition where the CPU stands. A frame selected for viewing is switched off meanwhile,
// so names and locals follow the live PC and FP; the guard restores it on every way out.
bool Evaluator::isTrue(const std::string &expression, bool &result, std::string &reason)
{
    struct CpuFrame {
        Evaluator &m_evaluator;
        const bool m_hadFrame;
        explicit CpuFrame(Evaluator &evaluator) : m_evaluator(evaluator), m_hadFrame(evaluator.m_hasFrame)
        {
            m_evaluator.m_hasFrame = false;
        }
        ~CpuFrame() { m_evaluator.m_hasFrame = m_hadFrame; }
    };
    const CpuFrame cpuFrame(*this);
    try {
        if (!prepare(reason)) {
            return false;
        }
        const Scratch scratch(*m_unit);
        const ExprPtr e = parse(expression);
        result = truth(eval(*e, 0));
        return true;
    } catch (const Failure &failure) {
        reason = failure.m_strText;
    } catch (const std::exception &e) {
        reason = std::string("Evaluation failed: ") + e.what();
    }
    return false;
}

// Tests whether an expression would be valid at an address the CPU need not have reached. It
// parses and stops there, so no register or memory is read and nothing is written. The guard makes
// the address take precedence over a selected frame and over the PC.
bool Evaluator::check(const std::string &expression, uint32_t address, std::string &reason)
{
    struct ScopeAt {
        Evaluator &m_evaluator;
        ScopeAt(Evaluator &evaluator, uint32_t address) : m_evaluator(evaluator)
        {
            m_evaluator.m_hasScopeAddress = true;
            m_evaluator.m_dwScopeAddress = address;
        }
        ~ScopeAt() { m_evaluator.m_hasScopeAddress = false; }
    };
    try {
        if (!prepare(reason)) {
            return false;
        }
        const Scratch scratch(*m_unit);
        const ScopeAt scope(*this, address);
        parse(expression);
        return true;
    } catch (const Failure &failure) {
        reason = failure.m_strText;
    } catch (const std::exception &e) {
        reason = std::string("Evaluation failed: ") + e.what();
    }
    return false;
}

namespace {

// Searches the whole tree, including parts that evaluation might skip, such as the right side of
// && or a branch of ?:. A call counts as well, since what it does is not known here.
bool hasSideEffects(const Expr &e)
{
    if (e.m_eKind == eAssign || e.m_eKind == eCompound || e.m_eKind == eIncDec || e.m_eKind == eCall) {
        return true;
    }
    for (const Expr *child : {e.m_a.get(), e.m_b.get(), e.m_c.get()}) {
        if (child != nullptr && hasSideEffects(*child)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reports type, address and storage of an expression. It evaluates it, as the address may depend
// on pointers in memory, and for that reason refuses anything that assigns.
bool Evaluator::describe(const std::string &expression, ExpressionShape &shape, std::string &reason)
{
    try {
        if (!prepare(reason)) {
            return false;
        }
        const Scratch scratch(*m_unit);
        const ExprPtr e = parse(expression);
        // A type query must not change the target.
        if (hasSideEffects(*e)) {
            fail("The expression has side effects.");
        }
        const Value v = eval(*e, 0);
        const TypeTable &types = m_unit->m_types;
        shape = ExpressionShape();
        // Types are copied into the result, not named by index, because Scratch removes those the
        // expression made. m_memberTypes runs parallel to the type's members.
        shape.m_type = types[v.m_dwType];
        for (const Member &member : shape.m_type.m_members) {
            shape.m_memberTypes.push_back(types[member.m_dwType]);
        }
        shape.m_hasAddress = v.m_isLvalue && v.m_iRegister < 0;
        shape.m_dwAddress = shape.m_hasAddress ? v.m_dwAddress : 0;
        const Expr *root = e.get();
        // Follows the leftmost operand down to the variable the expression starts from: `p->x` and
        // `a[2]` lead to p and a. If that is a local or parameter, the result holds for the
        // current frame only, even when a local pointer leads to global memory. A static local has
        // a fixed address and does not count.
        while (root->m_eKind != eVar && root->m_a != nullptr) {
            root = root->m_a.get();
        }
        shape.m_isLocal = root->m_eKind == eVar && root->m_pSymbol != nullptr &&
                          (root->m_pSymbol->m_byStorage == stLocal || root->m_pSymbol->m_byStorage == stParameter);
        return true;
    } catch (const Failure &failure) {
        reason = failure.m_strText;
    } catch (const std::exception &e) {
        reason = std::string("Evaluation failed: ") + e.what();
    }
    return false;
}

}  // namespace target
}  // namespace duvasim
