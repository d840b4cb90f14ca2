// The IDE's expression evaluator: parses a C expression with the compiler's
// front end and evaluates it against the debug information and the target's
// memory and registers, in the scope of where the CPU stands: globals, the
// parameters and locals of the current function, CPU registers (r0..r15,
// fp, sp, lr, pc, psw) and the peripheral registers by name; the program's
// typedef names in casts and sizeof; names qualified by their module, as
// "b.c#"counter or "b.c"#counter. Assignments write the target. The suffixes ",d" and ",h" choose decimal or
// hexadecimal display of the result.
//
// Never throws for bad input: every failure is false with a reason.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program.h"

namespace duvasim {
namespace target {

class Target;
struct Unit;
struct Symbol;
struct Expr;

// A peripheral register of the target: name, address, width in bytes.
struct PeripheralRegister {
    const char *m_pszName;
    uint32_t m_dwAddress;
    uint32_t m_dwSize;
};
const std::vector<PeripheralRegister> &peripheralRegisters();
const PeripheralRegister *findPeripheralRegister(const std::string &name);

// A CPU register by name (r0..r15, fp, sp, lr, pc, psw): its index, with
// pc as 16 and psw as 17; -1 when there is no such register.
int cpuRegisterIndex(const std::string &name);

// A value as the connection library describes it: the type code (1
// unsigned, 2 signed, 3 float, 4 address, 255 compound), the bit size and
// the 64 raw bits (integers in the low-order bytes, floating values as a
// double, an address as the library's address record: the 32-bit address,
// then memory area 0).
struct TypedValue {
    uint8_t m_byType = 0;
    uint8_t m_byBitSize = 0;
    uint64_t m_qwBits = 0;
};

// The type and place of an expression, as the IDE's expression types show
// it: copies of its type and of its members' types (an expression may
// declare the type it casts to), the address of an lvalue, and whether it
// starts from a parameter or local of the current function.
struct ExpressionShape {
    TypeInfo m_type;
    std::vector<TypeInfo> m_memberTypes;
    bool m_hasAddress = false;
    uint32_t m_dwAddress = 0;
    bool m_isLocal = false;
};

class Evaluator {
public:
    static constexpr uint8_t TYPE_UNSIGNED = 1;
    static constexpr uint8_t TYPE_SIGNED = 2;
    static constexpr uint8_t TYPE_FLOAT = 3;
    static constexpr uint8_t TYPE_ADDRESS = 4;
    static constexpr uint8_t TYPE_COMPOUND = 255;

    // Longest expression text accepted, and how deep expressions may nest.
    static constexpr size_t MAX_TEXT = 4096;

    explicit Evaluator(Target &target);
    ~Evaluator();
    Evaluator(const Evaluator &) = delete;
    Evaluator &operator=(const Evaluator &) = delete;

    // The value and its display text; on failure the reason in text.
    bool evaluate(const std::string &expression, TypedValue &value, std::string &text);
    // Assigns the value of a C expression; the new value's text in text.
    bool modify(const std::string &expression, const std::string &valueText, std::string &text);
    // Assigns a typed value.
    bool modify(const std::string &expression, const TypedValue &value, std::string &text);
    // A breakpoint condition: true when it evaluates to non-zero.
    bool isTrue(const std::string &expression, bool &result, std::string &reason);
    // Parses a breakpoint condition in the scope of the breakpoint's
    // address, evaluating nothing; false with the parser's reason.
    bool check(const std::string &expression, uint32_t address, std::string &reason);

    // The shape of an expression without side effects; it reads only what
    // the expression's address needs.
    bool describe(const std::string &expression, ExpressionShape &shape, std::string &reason);

    // Forgets the symbols of the program evaluated last (a new download).
    void programChanged();

    // Evaluates in a frame of the call stack instead of the CPU's: names in
    // scope at codeAddress, parameters and locals from frameBase. Breakpoint
    // conditions (isTrue) keep the CPU's frame. The target selects the CPU's
    // frame again when it runs, steps, resets or loads.
    void selectFrame(uint32_t frameBase, uint32_t codeAddress);
    void selectCpuFrame() { m_hasFrame = false; }
    bool hasSelectedFrame() const { return m_hasFrame; }
    uint32_t selectedFrameBase() const { return m_dwFrameBase; }
    uint32_t selectedFrameCode() const { return m_dwFrameCode; }

    // Variables of a test case: name to the program's type index and the
    // address of their storage. Null for none; the map must outlive its use.
    // Names resolve to them before the globals and after the parameters and
    // locals of the function where the CPU stands, as in C; with isFirst
    // before those too: a test that does not stand in its own run must not
    // see whatever frame the CPU holds.
    typedef std::map<std::string, std::pair<uint32_t, uint32_t>> TestVariables;
    void setTestVariables(const TestVariables *variables, bool isFirst = false)
    {
        m_pTestVariables = variables;
        m_isTestVariablesFirst = isFirst;
    }

    // How a caller's flags change evaluation until they are set again:
    // floating == and != hold when the values differ by at most the
    // precision (scaled by the larger magnitude above 1; negative: exact),
    // names may skip the frame where the CPU stands, and values without a
    // suffix may show in hexadecimal.
    struct Rules {
        double m_dVagueFloatPrecision = -1;
        bool m_isIgnoreLocalScope = false;
        bool m_isHex = false;
    };
    void setRules(const Rules &rules) { m_rules = rules; }

    // A type of the program by its C name ("char [16]", "struct pair *", a
    // typedef name) for a test variable: its index, size and alignment. A
    // pointer or array type the program never used is built and stays
    // until the next download. False with the reason.
    bool declareType(const std::string &typeName, uint32_t &type, TypeInfo &info, std::string &reason);
    // The C spelling of a type of the evaluator's table ("?" outside it).
    std::string typeName(uint32_t type) const;
    // A type of the evaluator's table (a program's or one declareType or
    // argumentType built); false outside it.
    bool typeInfo(uint32_t type, TypeInfo &info) const;
    // The type a call passes the value of an expression as after a variadic
    // function's named parameters: an array or a function decays to a
    // pointer, float is passed as double, the smaller integer types as int,
    // a struct or union whole.
    // A pointer type the program never used is built and stays as those of
    // declareType do. The expression is parsed, not evaluated. False with
    // the reason.
    bool argumentType(const std::string &expression, uint32_t &type, std::string &reason);

    // Entries of the evaluator's type table and of its parse unit's symbols.
    // A lone expression leaves both as it found them: the types and names
    // it declares (int (*)[7], enum { A }) go with it.
    size_t typeCount() const;
    size_t symbolCount() const;

    struct Value;

private:
    struct Failure {
        std::string m_strText;
    };
    class Scratch;
    struct Names;

    std::unique_ptr<Expr> parse(const std::string &text);
    // The symbol of a name in the current scope, or null. A name qualified
    // by its module comes as module#name (module#function(...)##name for a
    // function's static); a bare name that several modules define is
    // refused unless the current function's module is one of them.
    const Symbol *lookup(const std::string &name);
    const Symbol *testSymbol(const std::string &name);
    const Symbol *frameSymbol(const Function *function, const std::string &name);
    const Symbol *globalSymbol(const std::string &name, const Function *scope);
    const Symbol *qualifiedSymbol(const std::string &moduleName, const std::string &rest);
    // Exactly one of the two is not null.
    const Symbol *fileScopeSymbol(const Variable *variable, const Function *function);
    // The typedef of a name among its typedefs, in the scope's module
    // first; null when there is none.
    const Symbol *typedefSymbol(const std::vector<const Typedef *> &typedefs, const Function *scope);
    // The address whose scope names resolve in: the PC, or the address
    // check() gives.
    uint32_t scopeAddress() const;
    // Where the current function's parameters and locals are addressed from.
    uint32_t frameBase() const;
    bool prepare(std::string &reason);

    Value eval(const Expr &e, int depth);
    Value load(uint32_t type, uint32_t address);
    Value rvalue(const Value &v);
    // The bytes of a bit-field's storage unit.
    uint64_t readUnit(const Value &field);
    void store(const Value &target, const Value &value);
    Value convert(const Value &v, uint32_t type);
    Value arithmetic(const std::string &op, uint32_t type, const Value &a, const Value &b);
    bool truth(const Value &v);
    std::string display(const Value &v, bool isHex, int depth);
    TypedValue typed(const Value &v);
    Value fromTyped(const TypedValue &value);
    [[noreturn]] void fail(const std::string &text);

    Target &m_target;
    const Program *m_pProgram = nullptr;
    std::vector<TypeInfo> m_types;
    std::unique_ptr<Unit> m_unit;
    // What each name of the program names, made once per download so that
    // a look-up costs the same in a program of any size.
    std::unique_ptr<Names> m_names;
    // The symbols of names looked up, kept across expressions.
    std::vector<std::unique_ptr<Symbol>> m_symbols;
    std::map<std::string, Symbol *> m_globals;
    std::map<std::string, Symbol *> m_locals;
    const TestVariables *m_pTestVariables = nullptr;
    bool m_isTestVariablesFirst = false;
    Rules m_rules;
    bool m_hasScopeAddress = false;
    uint32_t m_dwScopeAddress = 0;
    bool m_hasFrame = false;
    uint32_t m_dwFrameBase = 0;
    uint32_t m_dwFrameCode = 0;
};

}  // namespace target
}  // namespace duvasim
