/*
 * Turns a resolved program tree into instructions and an initial data image for the simulated
 * target, with line, scope and call-site tables for a debugger. generate() drives one Generator:
 * globals get addresses first, functions are translated one after another, calls are patched, and
 * the data image comes last because it needs function addresses and constants collected on the
 * way. Statements call value() and addressOf(), which leave results in numbered register slots,
 * while jumps and calls are emitted with blank targets and filled in later. Errors found in the
 * source program are thrown as CompileError.
 */
#include "codegen.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace duvasim {
namespace target {

namespace {

// Expression values live in register slots: slot k is the pair r(2k), r(2k+1);
// a 32-bit value uses the even register. Six slots (r0..r11); r12 is a
// scratch register for addresses and constants used at once.
constexpr unsigned NUM_SLOTS = 6;
constexpr uint8_t SCRATCH = 12;

// Slot 2 is r4, with r5 holding the upper half of a 64-bit value. Slots run from 0 to 5: slot 6
// would land on r12, the scratch register.
uint8_t reg(unsigned slot)
{
    return static_cast<uint8_t>(2 * slot);
}

// How a value of a type sits in registers.
enum EClass { cNone, cS32, cU32, cS64, cU64, cF, cD, cAddr };

// Result of folding a static initializer. m_eKind says which field counts: m_dValue for kFloat,
// m_qwBits for the other two. An address keeps its own kind even though its bits are known,
// because it may be offset or stored whole but not cut down to a narrow integer.
struct Constant {
    enum EKind { kInt, kFloat, kAddress } m_eKind = kInt;
    uint64_t m_qwBits = 0;  // integer value, or the address for kAddress
    double m_dValue = 0;
};

// One object translates one Unit. It writes addresses and adjusted types back into the Unit's
// symbols and globals, so these are state shared by the layout, code and data steps and not mere
// input.
class Generator {
public:
    Generator(Unit &unit, Program &program) : m_unit(unit), m_types(unit.m_types), m_program(program) {}

    // The order of steps matters. Code embeds the addresses of globals, so layout comes first;
    // calls may refer to functions further on, so they are patched after the last function; the
    // data image comes last.
    void run()
    {
        layoutGlobals();
        m_dwCodeBase = m_program.m_layout.m_dwCodeBase;
        // Startup: call main, then stop.
        Symbol *main = nullptr;
        auto it = m_unit.m_externals.find("main");
        // A variable called main, or a function that is declared but not defined, counts as no
        // main at all.
        if (it != m_unit.m_externals.end() && it->second->m_eKind == Symbol::kFunction && it->second->m_bDefined) {
            main = it->second;
        }
        if (main == nullptr) {
            // Reported on the download file: no source lacks it more than another.
            throw CompileError{UINT32_MAX, 1, 1, undefinedReference("main")};
        }
        // Execution starts at the first instruction, a CALL of main followed by HALT, so the first
        // function begins two instructions after the code base. The address of main is still
        // unknown here and is patched below.
        m_program.m_dwEntry = m_dwCodeBase;
        emitCall(main);
        emit(opHALT);
        for (size_t i = 0; i < m_unit.m_functions.size(); ++i) {
            // A definition that another one of its name replaced has no code.
            if (m_unit.m_functions[i].m_bLinked) {
                function(m_unit.m_functions[i]);
            }
        }
        uint64_t codeBytes = static_cast<uint64_t>(m_code.size()) * INSTRUCTION_SIZE;
        // The exact size check. The one in emit() allows a small excess, so a program that is one
        // instruction too long is caught here.
        if (codeBytes > m_program.m_layout.m_dwCodeSize) {
            throw CompileError{0, 1, 1, "the program's code does not fit in the code area"};
        }
        // Must follow the loop over the functions, since function() is what gives a symbol its
        // address. An entry is either a CALL or an LI that loads a function's address; both carry
        // the address in m_dwImm.
        for (const auto &fixup : m_callFixups) {
            m_code[fixup.first].m_dwImm = fixup.second->m_dwAddress;
        }
        m_program.m_code.resize(static_cast<size_t>(codeBytes));
        for (size_t i = 0; i < m_code.size(); ++i) {
            encode(m_code[i], &m_program.m_code[i * INSTRUCTION_SIZE]);
        }
        // Static initializers may hold function addresses, and local initializers add blobs during
        // code generation, so neither the contents nor the size of the data is known earlier.
        buildData();
    }

private:
    Unit &m_unit;
    TypeTable &m_types;
    Program &m_program;
    std::vector<Instruction> m_code;
    uint32_t m_dwCodeBase = 0;
    // For a label of the current function, the index of the instruction it stands before, or -1
    // until bind() sets it.
    std::vector<int64_t> m_labels;
    std::vector<std::pair<size_t, size_t>> m_jumpFixups;  // instruction, label
    // Instruction and the function whose address it needs. Unlike the jump fixups, these are kept
    // across functions until run() patches them.
    std::vector<std::pair<size_t, const Symbol *>> m_callFixups;
    // Index into m_program.m_functions of a function that has been generated; resolveCallSites()
    // looks callees up here.
    std::map<const Symbol *, size_t> m_symbolFunction;
    // First address after the data allocated so far. blob() still moves it during code generation,
    // so it is final once the last function is done.
    uint32_t m_dwDataEnd = 0;
    // Address of a run of zero bytes at least as large as the largest local; localInit() copies
    // from it.
    uint32_t m_dwZeroBlock = 0;
    std::vector<std::pair<uint32_t, std::string>> m_blobs;  // constant bytes placed by code generation
    // Current function.
    const FunctionDef *m_pFunction = nullptr;
    // Points into m_program.m_functions, so that vector must not grow while a function's body is
    // being generated. function() appends its entry before taking the pointer.
    Function *m_pDebug = nullptr;
    size_t m_returnLabel = 0;
    // Innermost target last. Loops push on both stacks, but a switch pushes on this one alone, so
    // that a continue inside a switch reaches the loop around it.
    std::vector<size_t> m_breakLabels;
    std::vector<size_t> m_continueLabels;
    // Filled by the switch before its body is generated, so that a case statement finds the label
    // the comparisons already jump to.
    std::map<const Stmt *, size_t> m_caseLabels;
    std::map<std::string, size_t> m_namedLabels;  // of the current function
    // The bytes of arguments pushed for calls not yet made, whose own
    // arguments are still being computed.
    uint32_t m_dwPendingArguments = 0;

    [[noreturn]] void fail(const Expr &e, const std::string &message) const
    {
        throw CompileError{e.m_dwModule, e.m_dwLine, e.m_dwColumn, message};
    }

    // Address the next emitted instruction will have. With a code base of 0x1000 and three
    // instructions emitted it is 0x1000 + 3 * INSTRUCTION_SIZE.
    uint32_t pc() const { return m_dwCodeBase + static_cast<uint32_t>(m_code.size()) * INSTRUCTION_SIZE; }

    // Returns the index of the new instruction, which fixups keep in order to patch its immediate
    // later. An index stays valid when m_code grows, where a pointer would not.
    size_t emit(uint8_t op, uint8_t rd = 0, uint8_t ra = 0, uint8_t rb = 0, uint32_t imm = 0)
    {
        Instruction instruction;
        instruction.m_byOp = op;
        instruction.m_byRd = rd;
        instruction.m_byRa = ra;
        instruction.m_byRb = rb;
        instruction.m_dwImm = imm;
        m_code.push_back(instruction);
        if (m_code.size() > (m_program.m_layout.m_dwCodeSize / INSTRUCTION_SIZE) + 1) {
            throw CompileError{m_pFunction != nullptr ? m_pFunction->m_dwModule : 0,
                               m_pFunction != nullptr ? m_pFunction->m_dwLine : 1, 1,
                               "the program's code does not fit in the code area"};
        }
        return m_code.size() - 1;
    }

    size_t newLabel()
    {
        m_labels.push_back(-1);
        return m_labels.size() - 1;
    }
    // The label then stands for whatever is emitted next, so binding must happen exactly where the
    // target code begins.
    void bind(size_t label) { m_labels[label] = static_cast<int64_t>(m_code.size()); }
    void jump(uint8_t op, uint8_t ra, size_t label)
    {
        // The target stays 0 for now, even for a backward jump whose label is already bound;
        // resolveJumps() fills in both directions alike.
        m_jumpFixups.emplace_back(emit(op, 0, ra, 0, 0), label);
    }
    // Turns label indices into absolute addresses at the end of a function, when its labels are
    // bound. Clearing both lists makes label numbers start from 0 again, so nothing may hold on to
    // a label of the previous function.
    void resolveJumps()
    {
        for (const auto &fixup : m_jumpFixups) {
            m_code[fixup.first].m_dwImm = m_dwCodeBase + static_cast<uint32_t>(m_labels[fixup.second]) * INSTRUCTION_SIZE;
        }
        m_jumpFixups.clear();
        m_labels.clear();
    }

    void emitCall(const Symbol *symbol)
    {
        m_callFixups.emplace_back(emit(opCALL), symbol);
    }

    void loadImmediate(uint8_t rd, uint32_t value) { emit(opLI, rd, 0, 0, value); }
    // The low word goes into rd and the high word into rd + 1, the pair layout the 64-bit
    // operations use: 0x100000002 loads 2 into rd and 1 into rd + 1.
    void loadImmediate64(uint8_t rd, uint64_t value)
    {
        emit(opLI, rd, 0, 0, static_cast<uint32_t>(value));
        emit(opLI, static_cast<uint8_t>(rd + 1), 0, 0, static_cast<uint32_t>(value >> 32));
    }

    // ---- data layout -------------------------------------------------------

    uint32_t allocate(uint32_t size, uint32_t align, uint32_t line, uint32_t column, uint32_t module)
    {
        // An alignment of 0 means no demand and would otherwise divide by zero below.
        align = std::max<uint32_t>(align, 1);
        // Rounds up to the next multiple: with the data ending at 0x1005 and an alignment of 4,
        // (0x1005 + 3) / 4 * 4 gives 0x1008. The sum is done in 64 bits so that a huge object near
        // the top of the address space cannot wrap round and pass the limit check.
        uint64_t address = (static_cast<uint64_t>(m_dwDataEnd) + align - 1) / align * align;
        uint64_t end = address + size;
        const Layout &layout = m_program.m_layout;
        if (end > static_cast<uint64_t>(layout.m_dwDataBase) + layout.m_dwDataSize) {
            throw CompileError{module, line, column, "the program's data does not fit in the data area"};
        }
        m_dwDataEnd = static_cast<uint32_t>(end);
        return static_cast<uint32_t>(address);
    }

    // Gives each global its address and copies it into the symbol, where addressOf() and address()
    // read it while code and data are produced.
    void layoutGlobals()
    {
        m_dwDataEnd = m_program.m_layout.m_dwDataBase;
        for (GlobalDef &global : m_unit.m_globals) {
            uint32_t type = global.m_pSymbol != nullptr ? global.m_pSymbol->m_dwType : global.m_dwType;
            global.m_dwType = type;
            if (m_types.kind(type) == tkArray && m_types[type].m_dwCount == 0 && global.m_pSymbol != nullptr) {
                // A tentative array of unknown size has one element.
                type = m_types.arrayOf(m_types[type].m_dwTarget, 1);
                global.m_dwType = type;
                global.m_pSymbol->m_dwType = type;
            }
            if (!m_types.isComplete(type)) {
                throw CompileError{global.m_dwModule, global.m_dwLine, global.m_dwColumn,
                                   "storage size of '" + global.m_strName + "' isn't known"};
            }
            // The symbol may ask for more than its type does; the stricter of the two wins.
            const uint32_t align = std::max(m_types[type].m_dwAlign,
                                            global.m_pSymbol != nullptr ? global.m_pSymbol->m_dwAlign : 0u);
            global.m_dwAddress = allocate(m_types[type].m_dwSize, align, global.m_dwLine,
                                          global.m_dwColumn, global.m_dwModule);
            if (global.m_pSymbol != nullptr) {
                global.m_pSymbol->m_dwAddress = global.m_dwAddress;
            }
        }
        // One block of zeros that local aggregates are cleared from.
        uint32_t largest = 0;
        for (const FunctionDef &function : m_unit.m_functions) {
            for (const Symbol *local : function.m_locals) {
                largest = std::max(largest, m_types[local->m_dwType].m_dwSize);
            }
        }
        // At least 8 bytes, so the block exists even when no function has locals. It is sized by
        // the largest local, because a cleared aggregate copies its full size from here.
        m_dwZeroBlock = allocate(std::max<uint32_t>(largest, 8), 8, 1, 1, 0);
    }

    // Reserves the space at once, because its address goes into the code being emitted, but keeps
    // the bytes until buildData() has an image to copy them to. It takes the error position from
    // m_pFunction, so it may be called only while a function is generated.
    uint32_t blob(const std::string &bytes)
    {
        uint32_t address = allocate(static_cast<uint32_t>(bytes.size()), 4, m_pFunction->m_dwLine, 1,
                                    m_pFunction->m_dwModule);
        m_blobs.emplace_back(address, bytes);
        return address;
    }

    // ---- constants for static initializers --------------------------------

    Constant constant(const Expr &e)
    {
        Constant c;
        // Folds what a static initializer may contain. A case that cannot be folded leaves the
        // switch by break and ends in the error at the bottom; the others return.
        switch (e.m_eKind) {
        case eInt:
            c.m_qwBits = e.m_qwValue;
            return c;
        case eFloat:
            c.m_eKind = Constant::kFloat;
            c.m_dValue = e.m_dValue;
            return c;
        case eAddr:
            return address(*e.m_a);
        case eCast: {
            // A cast to void has no value to store, so it is refused like a non-constant.
            if (e.m_dwType == tkVoid) {
                break;
            }
            Constant v = constant(*e.m_a);
            return castConstant(v, e.m_a->m_dwType, e.m_dwType, e);
        }
        case eBinary: {
            Constant a = constant(*e.m_a);
            Constant b = constant(*e.m_b);
            const std::string &op = e.m_strOp;
            // At least one side is an address here, so testing that b is an integer is enough to
            // know that a is the address. An integer plus an address, in that order, and the
            // difference of two addresses are refused.
            if (a.m_eKind == Constant::kAddress || b.m_eKind == Constant::kAddress) {
                if (op == "+" && b.m_eKind == Constant::kInt) {
                    // The offset is added as it stands, so it has to be in bytes already.
                    // Truncation to 32 bits makes negative offsets work: 0x1000 plus
                    // 0xFFFFFFFFFFFFFFFC gives 0xFFC.
                    a.m_qwBits = static_cast<uint32_t>(a.m_qwBits + b.m_qwBits);
                    return a;
                }
                if (op == "-" && a.m_eKind == Constant::kAddress && b.m_eKind == Constant::kInt) {
                    a.m_qwBits = static_cast<uint32_t>(a.m_qwBits - b.m_qwBits);
                    return a;
                }
                break;
            }
            if (a.m_eKind == Constant::kFloat) {
                // The type the operation is carried out in decides the rounding: 16777216 + 1 is
                // 16777216 as float but 16777217 as double.
                bool single = e.m_dwOpType == tkFloat;
                double x = a.m_dValue;
                double y = b.m_dValue;
                double r = 0;
                bool compare = false;
                if (op == "+") r = single ? static_cast<float>(roundToFloat(x)) + static_cast<float>(roundToFloat(y)) : x + y;
                else if (op == "-") r = single ? static_cast<float>(roundToFloat(x)) - static_cast<float>(roundToFloat(y)) : x - y;
                else if (op == "*") r = single ? static_cast<float>(roundToFloat(x)) * static_cast<float>(roundToFloat(y)) : x * y;
                else if (op == "/") r = single ? static_cast<float>(roundToFloat(x)) / static_cast<float>(roundToFloat(y)) : x / y;
                else {
                    compare = true;
                    if (op == "<") r = x < y;
                    else if (op == ">") r = x > y;
                    else if (op == "<=") r = x <= y;
                    else if (op == ">=") r = x >= y;
                    else if (op == "==") r = x == y;
                    else r = x != y;
                }
                // A comparison of floating values yields the integer 0 or 1, so its result must
                // not carry the kFloat kind.
                if (compare) {
                    c.m_qwBits = r != 0;
                    return c;
                }
                c.m_eKind = Constant::kFloat;
                c.m_dValue = single ? roundToFloat(r) : r;
                return c;
            }
            break;
        }
        case eUnary: {
            Constant a = constant(*e.m_a);
            if (a.m_eKind == Constant::kFloat) {
                if (e.m_strOp == "-") {
                    a.m_dValue = -a.m_dValue;
                    return a;
                }
                if (e.m_strOp == "!") {
                    c.m_qwBits = a.m_dValue == 0;
                    return c;
                }
            }
            if (a.m_eKind == Constant::kAddress && e.m_strOp == "!") {
                // The address of an object counts as non-null, so its negation is 0.
                c.m_qwBits = 0;
                return c;
            }
            break;
        }
        case eCond: {
            Constant test = constant(*e.m_a);
            bool truth = test.m_eKind == Constant::kFloat ? test.m_dValue != 0 : test.m_qwBits != 0;
            // Only the chosen arm is folded, so the other one need not be constant.
            return constant(truth ? *e.m_b : *e.m_c);
        }
        case eLogAnd: case eLogOr: {
            Constant a = constant(*e.m_a);
            bool x = a.m_eKind == Constant::kFloat ? a.m_dValue != 0 : a.m_qwBits != 0;
            // The left side decides alone when it is false for && or true for ||; the right side
            // is then not folded and may be something that is not constant. The result is 0 for &&
            // and 1 for ||.
            if (e.m_eKind == eLogAnd ? !x : x) {
                c.m_qwBits = e.m_eKind == eLogOr;
                return c;
            }
            Constant b = constant(*e.m_b);
            c.m_qwBits = b.m_eKind == Constant::kFloat ? b.m_dValue != 0 : b.m_qwBits != 0;
            return c;
        }
        default:
            break;
        }
        throw CompileError{e.m_dwModule, e.m_dwLine, e.m_dwColumn, "initializer element is not constant"};
    }

    Constant address(const Expr &e)
    {
        Constant c;
        c.m_eKind = Constant::kAddress;
        switch (e.m_eKind) {
        case eVar:
            // Only objects with static storage have an address before the program runs; a local
            // lives relative to the frame pointer and falls through to the error.
            if (e.m_pSymbol->m_byStorage == stGlobal || e.m_pSymbol->m_byStorage == stStaticGlobal ||
                e.m_pSymbol->m_byStorage == stStaticLocal) {
                c.m_qwBits = e.m_pSymbol->m_dwAddress;
                return c;
            }
            break;
        case eFunc:
            c.m_qwBits = e.m_pSymbol->m_dwAddress;
            return c;
        case eString:
        case eLiteral:
            // m_iString is an index into m_unit.m_globals. A negative one marks a literal without
            // static storage, which has no constant address.
            if (e.m_iString < 0) {
                break;
            }
            c.m_qwBits = m_unit.m_globals[e.m_iString].m_dwAddress;
            return c;
        case eMember: {
            Constant base = address(*e.m_a);
            // Recursion handles nested members: for s.a.b the offsets of a and b are added in turn
            // to the address of s.
            base.m_qwBits = static_cast<uint32_t>(base.m_qwBits + e.m_qwValue);
            return base;
        }
        case eDeref: {
            // Taking the address of a dereference cancels out and leaves the pointer's value. A
            // plain integer becomes an address too, so &((T *)0)->m, with m at offset 8, folds
            // from 0 to 8.
            Constant pointer = constant(*e.m_a);
            if (pointer.m_eKind != Constant::kFloat) {
                pointer.m_eKind = Constant::kAddress;
                return pointer;
            }
            break;
        }
        default:
            break;
        }
        throw CompileError{e.m_dwModule, e.m_dwLine, e.m_dwColumn, "initializer element is not constant"};
    }

    // Applies a conversion to a folded value. `from` matters only for integers turned into
    // floating values, where its signedness decides how the 64 stored bits are read.
    Constant castConstant(Constant v, uint32_t from, uint32_t to, const Expr &e)
    {
        Constant c;
        if (v.m_eKind == Constant::kAddress) {
            // An address passes unchanged into a pointer or an integer of four bytes or more. A
            // smaller integer would need part of an address and is refused, except for bool, which
            // is 1.
            if ((m_types.isInteger(to) || m_types.isPointer(to)) && m_types[to].m_dwSize >= 4 && to != tkBool) {
                return v;
            }
            if (to == tkBool) {
                c.m_qwBits = 1;
                return c;
            }
            throw CompileError{e.m_dwModule, e.m_dwLine, e.m_dwColumn, "initializer element is not constant"};
        }
        if (m_types.isFloating(to)) {
            c.m_eKind = Constant::kFloat;
            double value = v.m_eKind == Constant::kFloat ? v.m_dValue
                           : m_types.isSigned(from) ? static_cast<double>(static_cast<int64_t>(v.m_qwBits))
                                                    : static_cast<double>(v.m_qwBits);
            // Converts straight from the integer to float, because going through double could
            // round twice. For 2^60 + 2^36 + 1, double drops the final 1, which leaves an exact
            // tie that falls back to 2^60, while the direct conversion rounds up to 2^60 + 2^37.
            if (v.m_eKind == Constant::kInt && to == tkFloat) {
                value = m_types.isSigned(from) ? static_cast<double>(static_cast<float>(static_cast<int64_t>(v.m_qwBits)))
                                               : static_cast<double>(static_cast<float>(v.m_qwBits));
            }
            c.m_dValue = to == tkFloat ? roundToFloat(value) : value;
            return c;
        }
        if (v.m_eKind == Constant::kFloat) {
            if (to == tkBool) {
                c.m_qwBits = v.m_dValue != 0;
                return c;
            }
            c.m_qwBits = floatToInteger(v.m_dValue, to);
            return c;
        }
        // Integer to integer: the bits are cut to the new type and extended again, so 0x1FF cast
        // to unsigned char becomes 0xFF.
        c.m_qwBits = normalize(v.m_qwBits, to);
        return c;
    }

    // The target's conversion of a floating value to an integer type.
    uint64_t floatToInteger(double value, uint32_t to) const
    {
        bool isSigned = m_types.isSigned(to);
        bool wide = m_types.is64(to);
        // NaN is the one value that differs from itself. A signed target gets its minimum value
        // and an unsigned one gets 0.
        if (value != value) {
            return isSigned ? normalize(wide ? 0x8000000000000000ull : 0x80000000ull, to) : 0;
        }
        if (isSigned) {
            double low = wide ? -9223372036854775808.0 : -2147483648.0;
            double high = wide ? 9223372036854775808.0 : 2147483648.0;
            // The range is tested before the cast, because converting an out-of-range double is
            // undefined in C++. The upper bound is exclusive, since 2^31 and 2^63 are exact
            // doubles one above the largest integer. Types narrower than int use the 32-bit range
            // and are cut by normalize(), so 300.0 as signed char gives 44.
            if (!(value >= low && value < high)) {
                return normalize(wide ? 0x8000000000000000ull : 0x80000000ull, to);
            }
            return normalize(static_cast<uint64_t>(static_cast<int64_t>(value)), to);
        }
        double high = wide ? 18446744073709551616.0 : 4294967296.0;
        // Values between -1 and 0 truncate to 0 and are in range, so the lower bound is -1 and
        // excluded.
        if (!(value > -1.0 && value < high)) {
            return 0;
        }
        return normalize(static_cast<uint64_t>(value), to);
    }

    // Brings a value to the form folding relies on: signed types are sign-extended to 64 bits and
    // unsigned ones zero-extended. 0xFF becomes 0xFFFFFFFFFFFFFFFF as char and stays 0xFF as
    // unsigned char. Types of 64 bits keep their bits, through the default case.
    uint64_t normalize(uint64_t value, uint32_t type) const
    {
        switch (m_types.kind(type)) {
        case tkBool: return value != 0;
        case tkChar: case tkSChar: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(value)));
        case tkUChar: return static_cast<uint8_t>(value);
        case tkShort: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(value)));
        case tkUShort: return static_cast<uint16_t>(value);
        case tkInt: case tkLong: case tkEnum:
            return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
        case tkUInt: case tkULong: case tkPointer: return static_cast<uint32_t>(value);
        default: return value;
        }
    }

    // Writes the low `size` bytes of value, least significant first, and stops at the end of the
    // image.
    static void put(std::vector<uint8_t> &image, uint32_t offset, uint64_t value, uint32_t size)
    {
        for (uint32_t i = 0; i < size && offset + i < image.size(); ++i) {
            image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }

    void buildData()
    {
        uint32_t base = m_program.m_layout.m_dwDataBase;
        std::vector<uint8_t> &image = m_program.m_data;
        // The image starts out as zeros, which is the value of globals without an initializer and
        // of the gaps between items and objects.
        image.assign(m_dwDataEnd - base, 0);
        for (const GlobalDef &global : m_unit.m_globals) {
            if (!global.m_bHasInit) {
                continue;
            }
            for (const InitItem &item : global.m_init.m_items) {
                uint32_t offset = global.m_dwAddress - base + item.m_dwOffset;
                // An item without an expression carries raw bytes, such as the text of a string,
                // that are copied as they are.
                if (!item.m_value) {
                    std::memcpy(&image[offset], item.m_strBytes.data(), item.m_strBytes.size());
                    continue;
                }
                if (m_types.isRecord(item.m_dwType)) {
                    throw CompileError{item.m_value->m_dwModule, item.m_value->m_dwLine, item.m_value->m_dwColumn,
                                       "initializer element is not constant"};
                }
                Constant c = constant(*item.m_value);
                uint32_t size = m_types[item.m_dwType].m_dwSize;
                if (c.m_eKind == Constant::kFloat) {
                    if (item.m_dwType == tkFloat) {
                        float f = static_cast<float>(roundToFloat(c.m_dValue));
                        uint32_t bits = 0;
                        std::memcpy(&bits, &f, 4);
                        put(image, offset, bits, 4);
                    } else {
                        uint64_t bits = 0;
                        std::memcpy(&bits, &c.m_dValue, 8);
                        put(image, offset, bits, 8);
                    }
                } else if (item.m_dwBitSize != 0) {
                    // The number of bytes the field touches, which can be one more than its unit
                    // when a packed field runs over the end.
                    const uint32_t bytes = bitFieldBytes(size, item.m_dwBitOffset, item.m_dwBitSize);
                    uint64_t unit = 0;
                    for (uint32_t i = bytes; i-- > 0;) {
                        unit = (unit << 8) | image[offset + i];
                    }
                    // Fields share their bytes with neighbours that may have been written already,
                    // so just this field's bits are replaced. For 3 bits at offset 5 the mask is 7
                    // << 5 = 0xE0, and a value of 5 is placed as 0xA0.
                    const uint64_t mask = ((1ull << item.m_dwBitSize) - 1) << item.m_dwBitOffset;
                    unit = (unit & ~mask) | ((c.m_qwBits << item.m_dwBitOffset) & mask);
                    put(image, offset, unit, bytes);
                } else {
                    put(image, offset, c.m_qwBits, size);
                }
            }
        }
        // Blobs lie inside the image, because blob() advanced m_dwDataEnd before the image was
        // sized.
        for (const auto &blobEntry : m_blobs) {
            std::memcpy(&image[blobEntry.first - base], blobEntry.second.data(), blobEntry.second.size());
        }
    }

    // ---- functions -----------------------------------------------------------

    void lineRow(uint32_t module, uint32_t line)
    {
        std::vector<LineEntry> &lines = m_program.m_lines;
        uint32_t address = pc();
        // The previous row produced no instruction, so it is overwritten; otherwise two rows would
        // claim the same address.
        if (!lines.empty() && lines.back().m_dwAddress == address) {
            lines.back().m_dwModule = module;
            lines.back().m_dwLine = line;
            return;
        }
        // Further code of the same line needs no new row. The comparison with m_dwLow makes a
        // function start a row of its own even when the one before it ended on the same line.
        if (!lines.empty() && lines.back().m_dwLine == line && lines.back().m_dwModule == module &&
            lines.back().m_dwAddress >= m_pDebug->m_dwLow) {
            return;
        }
        lines.push_back(LineEntry{address, module, line, true});
    }

    Variable variable(const Symbol &symbol)
    {
        Variable v;
        v.m_strName = symbol.m_strName;
        // A variable-length array's slot holds its address: the debugger
        // sees a pointer to its first element.
        v.m_dwType = symbol.m_bVla ? m_types.pointerTo(m_types[symbol.m_dwType].m_dwTarget) : symbol.m_dwType;
        v.m_eStorage = static_cast<EStorage>(symbol.m_byStorage);
        v.m_dwAddress = symbol.m_dwAddress;
        v.m_iFrameOffset = symbol.m_iFrameOffset;
        v.m_iSlotOffset = symbol.m_iSlotOffset;
        v.m_dwModule = symbol.m_dwModule;
        v.m_dwLine = symbol.m_dwLine;
        return v;
    }

    // Emits prologue, body and a single epilogue, and fills the debug entry as it goes. m_pDebug
    // has to be set before the first lineRow(), which reads the function's low address through it.
    void function(const FunctionDef &fn)
    {
        m_pFunction = &fn;
        m_program.m_functions.emplace_back();
        m_pDebug = &m_program.m_functions.back();
        Function &debug = *m_pDebug;
        debug.m_strName = fn.m_pSymbol->m_strName;
        debug.m_dwType = fn.m_pSymbol->m_dwType;
        debug.m_dwReturnType = m_types[fn.m_pSymbol->m_dwType].m_dwTarget;
        debug.m_bStatic = fn.m_bStatic;
        debug.m_dwModule = fn.m_dwModule;
        debug.m_dwLine = fn.m_dwLine;
        debug.m_dwEndLine = fn.m_dwEndLine;
        debug.m_dwLow = pc();
        // Frames keep SP at a multiple of 8, as every call does, so that a
        // local double or long long lies at an address aligned to 8.
        debug.m_dwFrameSize = (fn.m_dwFrameSize + 7) / 8 * 8;
        m_symbolFunction[fn.m_pSymbol] = m_program.m_functions.size() - 1;
        // Calls to this function, including those already emitted, get this address when run()
        // patches m_callFixups.
        fn.m_pSymbol->m_dwAddress = debug.m_dwLow;
        lineRow(fn.m_dwModule, fn.m_dwLine);
        emit(opENTER, 0, 0, 0, debug.m_dwFrameSize);
        for (const Symbol *param : fn.m_params) {
            // A parameter with two different offsets arrives in the caller's argument slot but is
            // used at its frame offset. Its eight bytes are moved through r0 and r1 before the
            // body runs, since the rest of the code addresses parameters by m_iFrameOffset.
            if (param->m_iSlotOffset != param->m_iFrameOffset) {
                emit(opLD64, 0, REG_FP, 0, static_cast<uint32_t>(param->m_iSlotOffset));
                emit(opST64, 0, REG_FP, 0, static_cast<uint32_t>(param->m_iFrameOffset));
            }
        }
        // First address after the prologue, when parameters are in their final places.
        debug.m_dwBody = pc();
        // One exit for the whole function: return statements jump here, and falling off the end of
        // the body arrives here as well.
        m_returnLabel = newLabel();
        statement(*fn.m_body);
        bind(m_returnLabel);
        lineRow(fn.m_dwModule, fn.m_dwEndLine);
        emit(opLEAVE);
        emit(opRET);
        resolveJumps();
        // The names map to label numbers that resolveJumps() has just discarded, and the next
        // function may use the same names.
        m_namedLabels.clear();
        Function &done = m_program.m_functions.back();
        done.m_dwHigh = pc();
        for (const Symbol *param : fn.m_params) {
            Variable v = variable(*param);
            v.m_dwScopeLow = done.m_dwLow;
            v.m_dwScopeHigh = done.m_dwHigh;
            done.m_params.push_back(v);
        }
        m_pFunction = nullptr;
    }

    // ---- statements ----------------------------------------------------------

    void statement(const Stmt &s)
    {
        // Expression statements and conditions are evaluated from slot 0, because no register
        // value is carried from one statement to the next. The exception is the comparison chain
        // of a switch, which is over before the body begins.
        switch (s.m_eKind) {
        case sBlock: {
            uint32_t low = pc();
            for (const StmtPtr &child : s.m_children) {
                statement(*child);
            }
            restoreStack(s);
            scope(s.m_locals, low, pc());
            return;
        }
        case sVla:
            lineRow(s.m_dwModule, s.m_dwLine);
            if (s.m_expr) {
                // The result is dropped; the expression is run for its effect before the array is
                // set up.
                value(*s.m_expr, 0);
            }
            if (s.m_pSymbol != nullptr) {
                // SP is kept, and the size rounded up to 8 is taken from the stack.
                emit(opST32, REG_SP, REG_FP, 0, static_cast<uint32_t>(s.m_pStackSlot->m_iFrameOffset));
                value(*s.m_step, 0);
                // Adding 7 and clearing the low three bits rounds up to a multiple of 8: a size of
                // 13 becomes 20 and then 16. SP stays aligned for later calls this way.
                emit(opADDI, reg(0), reg(0), 0, 7);
                loadImmediate(SCRATCH, ~7u);
                emit(opAND, reg(0), reg(0), SCRATCH);
                emit(opSUB, REG_SP, REG_SP, reg(0));
                // After the subtraction SP is the lowest address of the array. It is stored in the
                // symbol's frame slot, from which addressOf() and value() load it.
                emit(opST32, REG_SP, REG_FP, 0, static_cast<uint32_t>(s.m_pSymbol->m_iFrameOffset));
            }
            return;
        case sAsm:
            // Assembly the target does not run is refused, or its function left out.
            lineRow(s.m_dwModule, s.m_dwLine);
            // Here m_qwCase is the number of NOPs to emit and not a case value.
            for (uint64_t i = 0; i < s.m_qwCase; ++i) {
                emit(opNOP);
            }
            return;
        case sEmpty:
            return;
        case sExpr:
            lineRow(s.m_dwModule, s.m_dwLine);
            value(*s.m_expr, 0);
            return;
        case sDecl:
            lineRow(s.m_dwModule, s.m_dwLine);
            localInit(*s.m_pSymbol, s.m_init2);
            return;
        case sIf: {
            lineRow(s.m_dwModule, s.m_dwLine);
            size_t elseLabel = newLabel();
            branchIfFalse(*s.m_expr, elseLabel);
            statement(*s.m_body);
            if (s.m_else) {
                size_t end = newLabel();
                jump(opJMP, 0, end);
                bind(elseLabel);
                statement(*s.m_else);
                bind(end);
            } else {
                bind(elseLabel);
            }
            return;
        }
        case sWhile: {
            size_t top = newLabel();
            size_t end = newLabel();
            bind(top);
            lineRow(s.m_dwModule, s.m_dwLine);
            // The condition is tested at the top, so continue can share that label.
            branchIfFalse(*s.m_expr, end);
            loopBody(*s.m_body, end, top);
            jump(opJMP, 0, top);
            bind(end);
            return;
        }
        case sDo: {
            size_t top = newLabel();
            size_t next = newLabel();
            size_t end = newLabel();
            bind(top);
            loopBody(*s.m_body, end, next);
            // A continue in a do loop has to reach the condition, not the start of the body, and
            // so it gets a label of its own. The test is attributed to the line where the loop
            // ends.
            bind(next);
            lineRow(s.m_dwModule, s.m_dwEndLine);
            value(*s.m_expr, 0);
            truth(s.m_expr->m_dwType, 0);
            jump(opBNZ, reg(0), top);
            bind(end);
            return;
        }
        case sFor: {
            lineRow(s.m_dwModule, s.m_dwLine);
            uint32_t low = pc();
            for (const StmtPtr &child : s.m_init->m_children) {
                statement(*child);
            }
            size_t top = newLabel();
            size_t next = newLabel();
            size_t end = newLabel();
            bind(top);
            if (s.m_expr) {
                lineRow(s.m_dwModule, s.m_dwLine);
                branchIfFalse(*s.m_expr, end);
            }
            // Continue goes to `next` so that the step still runs; break goes to `end` and skips
            // both the step and the test.
            loopBody(*s.m_body, end, next);
            bind(next);
            if (s.m_step) {
                lineRow(s.m_dwModule, s.m_dwLine);
                value(*s.m_step, 0);
            }
            jump(opJMP, 0, top);
            bind(end);
            // Placed after the end label, so it runs whether the loop ended by its condition or by
            // a break.
            restoreStack(*s.m_init);
            scope(s.m_init->m_locals, low, pc());  // names of the first clause live through the loop
            return;
        }
        case sSwitch: {
            lineRow(s.m_dwModule, s.m_dwLine);
            value(*s.m_expr, 0);
            std::vector<const Stmt *> cases;
            // Labels are needed before the body exists, because the comparisons come first and
            // jump forward into it.
            collectCases(*s.m_body, cases);
            size_t end = newLabel();
            // Without a default label, a value that matches no case goes straight past the body.
            size_t defaultLabel = end;
            bool wide = m_types.is64(s.m_expr->m_dwType);
            for (const Stmt *c : cases) {
                size_t label = newLabel();
                m_caseLabels[c] = label;
                if (c->m_eKind == sDefault) {
                    defaultLabel = label;
                    // Default is not tested in its place in the list. The jump to it comes after
                    // the last comparison, so a default written first does not hide the cases
                    // after it.
                    continue;
                }
                if (wide) {
                    loadImmediate64(reg(1), c->m_qwCase);
                    // The switch value stays in slot 0 throughout the chain; slot 1 takes the case
                    // value and slot 2 the outcome.
                    emit(opCMP64, reg(2), reg(0), reg(1), ccEQ);
                } else {
                    loadImmediate(reg(1), static_cast<uint32_t>(c->m_qwCase));
                    emit(opCMP, reg(2), reg(0), reg(1), ccEQ);
                }
                jump(opBNZ, reg(2), label);
            }
            jump(opJMP, 0, defaultLabel);
            m_breakLabels.push_back(end);
            statement(*s.m_body);
            m_breakLabels.pop_back();
            bind(end);
            return;
        }
        case sCase:
        case sDefault:
            bind(m_caseLabels.at(&s));
            statement(*s.m_body);
            return;
        case sBreak:
            lineRow(s.m_dwModule, s.m_dwLine);
            // The jump leaves blocks without running their own restoreStack() code, so SP is put
            // back here first.
            restoreStack(s);
            jump(opJMP, 0, m_breakLabels.back());
            return;
        case sContinue:
            lineRow(s.m_dwModule, s.m_dwLine);
            restoreStack(s);
            jump(opJMP, 0, m_continueLabels.back());
            return;
        case sLabel:
            bind(namedLabel(s.m_strLabel));
            statement(*s.m_body);
            return;
        case sGoto:
            lineRow(s.m_dwModule, s.m_dwLine);
            restoreStack(s);
            jump(opJMP, 0, namedLabel(s.m_strLabel));
            return;
        case sReturn:
            lineRow(s.m_dwModule, s.m_dwLine);
            if (s.m_expr) {
                value(*s.m_expr, 0);
                if (m_pFunction->m_bStructReturn) {
                    uint32_t size = m_types[s.m_expr->m_dwType].m_dwSize;
                    // A struct is returned through a hidden first argument, which call() pushes
                    // last and which is found at FP + 8. The value is copied there, and r0 then
                    // holds that address, as it does for other struct values.
                    emit(opLD32, reg(1), REG_FP, 0, 8);
                    emit(opCOPY, reg(1), reg(0), 0, size);
                    emit(opMOV, reg(0), reg(1));
                }
            }
            jump(opJMP, 0, m_returnLabel);
            return;
        }
    }

    // Leaving variable-length arrays: SP as it was before the first of them.
    void restoreStack(const Stmt &s)
    {
        // A null slot means that nothing has to be undone, and no code is emitted.
        if (s.m_pStackSlot != nullptr) {
            emit(opLD32, REG_SP, REG_FP, 0, static_cast<uint32_t>(s.m_pStackSlot->m_iFrameOffset));
        }
    }

    // The label of a name in the current function; a goto may come first.
    size_t namedLabel(const std::string &name)
    {
        // Whichever comes first, the goto or the label, creates the entry; the label statement
        // binds it, and resolveJumps() fixes the earlier jumps.
        auto it = m_namedLabels.find(name);
        if (it == m_namedLabels.end()) {
            it = m_namedLabels.emplace(name, newLabel()).first;
        }
        return it->second;
    }

    // Adds debug entries for locals, visible from `low` up to `high`. It is called after the
    // block's code has been emitted, when the end address is known.
    void scope(const std::vector<Symbol *> &locals, uint32_t low, uint32_t high)
    {
        for (const Symbol *local : locals) {
            Variable v = variable(*local);
            v.m_dwScopeLow = low;
            v.m_dwScopeHigh = high;
            m_pDebug->m_locals.push_back(v);
        }
    }

    // Makes the two labels the targets of break and continue for the body only; popping them
    // brings back those of the enclosing loop.
    void loopBody(const Stmt &body, size_t breakLabel, size_t continueLabel)
    {
        m_breakLabels.push_back(breakLabel);
        m_continueLabels.push_back(continueLabel);
        statement(body);
        m_breakLabels.pop_back();
        m_continueLabels.pop_back();
    }

    void collectCases(const Stmt &s, std::vector<const Stmt *> &cases)
    {
        // The cases of an inner switch belong to that switch, which collects them when its own
        // statement is generated.
        if (s.m_eKind == sSwitch) {
            return;
        }
        if (s.m_eKind == sCase || s.m_eKind == sDefault) {
            cases.push_back(&s);
        }
        // Cases may sit inside loops, ifs and blocks within the switch body, so each kind of child
        // statement is searched.
        if (s.m_init) collectCases(*s.m_init, cases);
        if (s.m_body) collectCases(*s.m_body, cases);
        if (s.m_else) collectCases(*s.m_else, cases);
        for (const StmtPtr &child : s.m_children) {
            collectCases(*child, cases);
        }
    }

    // Fills a local in the frame at run time. It works in slots 0 to 2 without saving them, so a
    // caller with live slots must wrap it in isolated(), as addressOf() does for literals.
    void localInit(const Symbol &symbol, const Initializer &init)
    {
        int32_t offset = symbol.m_iFrameOffset;
        if (init.m_bAggregate) {
            // Clears the whole aggregate first, padding and elements without an initializer
            // included. Bit-fields depend on this too, because writing one reads its unit back.
            emit(opADDI, reg(0), REG_FP, 0, static_cast<uint32_t>(offset));
            loadImmediate(reg(1), m_dwZeroBlock);
            emit(opCOPY, reg(0), reg(1), 0, m_types[symbol.m_dwType].m_dwSize);
        }
        for (const InitItem &item : init.m_items) {
            uint32_t at = static_cast<uint32_t>(offset) + item.m_dwOffset;
            if (!item.m_value) {
                // Raw bytes such as string text are placed in the data area and copied into the
                // frame from there.
                uint32_t source = blob(item.m_strBytes);
                emit(opADDI, reg(0), REG_FP, 0, at);
                loadImmediate(reg(1), source);
                emit(opCOPY, reg(0), reg(1), 0, static_cast<uint32_t>(item.m_strBytes.size()));
                continue;
            }
            // The skip is limited to aggregates: a plain scalar set to 0 was not cleared above and
            // needs its store.
            if (init.m_bAggregate && item.m_value->m_eKind == eInt && item.m_value->m_qwValue == 0) {
                continue;  // already zero
            }
            value(*item.m_value, 0);
            if (item.m_dwBitSize != 0) {
                insertField(item.m_dwType, reg(0), REG_FP, at, item.m_dwBitOffset, item.m_dwBitSize, reg(1), reg(2));
            } else {
                store(item.m_dwType, reg(0), REG_FP, at);
            }
        }
    }

    // Evaluates in slot 0 and falls through when the condition holds.
    void branchIfFalse(const Expr &condition, size_t label)
    {
        value(condition, 0);
        truth(condition.m_dwType, 0);
        jump(opBZ, reg(0), label);
    }

    // ---- expressions -----------------------------------------------------------

    EClass classOf(uint32_t type) const
    {
        // Small integers and bool count as signed 32-bit because registers hold them already
        // extended, and an unsigned char fits in an int. Structs, unions and arrays fall to the
        // default and are represented by their address.
        switch (m_types.kind(type)) {
        case tkVoid: case tkFunction: return cNone;
        case tkBool: case tkChar: case tkSChar: case tkUChar: case tkShort: case tkUShort: case tkInt: case tkLong:
        case tkEnum:
            return cS32;
        case tkUInt: case tkULong: case tkPointer: return cU32;
        case tkLongLong: return cS64;
        case tkULongLong: return cU64;
        case tkFloat: return cF;
        case tkDouble: return cD;
        default: return cAddr;
        }
    }

    // Narrow integers are sign- or zero-extended as they are read, so a register holds a proper
    // 32-bit value. rd may equal base, which the callers use to replace an address by what it
    // points to.
    void load(uint32_t type, uint8_t rd, uint8_t base, uint32_t offset)
    {
        switch (m_types.kind(type)) {
        case tkBool: case tkUChar: emit(opLD8U, rd, base, 0, offset); return;
        case tkChar: case tkSChar: emit(opLD8S, rd, base, 0, offset); return;
        case tkShort: emit(opLD16S, rd, base, 0, offset); return;
        case tkUShort: emit(opLD16U, rd, base, 0, offset); return;
        case tkLongLong: case tkULongLong: case tkDouble: emit(opLD64, rd, base, 0, offset); return;
        // The value of a struct, union, array or function is its address, so nothing is read from
        // memory.
        case tkStruct: case tkUnion: case tkArray: case tkFunction: emit(opADDI, rd, base, 0, offset); return;
        case tkVoid: return;
        default: emit(opLD32, rd, base, 0, offset); return;
        }
    }

    // Picks the instruction by size alone, so float and int share ST32, and double and long long
    // share ST64. For a struct, rs holds the address of the source.
    void store(uint32_t type, uint8_t rs, uint8_t base, uint32_t offset)
    {
        if (m_types.isRecord(type)) {
            // base may itself be the scratch register, since it is read before being overwritten,
            // but rs must not be.
            emit(opADDI, SCRATCH, base, 0, offset);
            emit(opCOPY, SCRATCH, rs, 0, m_types[type].m_dwSize);
            return;
        }
        switch (m_types[type].m_dwSize) {
        case 1: emit(opST8, rs, base, 0, offset); return;
        case 2: emit(opST16, rs, base, 0, offset); return;
        case 8: emit(opST64, rs, base, 0, offset); return;
        default: emit(opST32, rs, base, 0, offset); return;
        }
    }

    // ---- bit-fields: a unit of the field's type size holds its bits ----------
    // (a field of a packed record may run on into the byte after the unit)

    void loadUnit(uint32_t bytes, uint8_t rd, uint8_t base, uint32_t offset)
    {
        switch (bytes) {
        case 1: emit(opLD8U, rd, base, 0, offset); return;
        case 2: emit(opLD16U, rd, base, 0, offset); return;
        default: emit(opLD32, rd, base, 0, offset); return;
        }
    }

    void storeUnit(uint32_t bytes, uint8_t rs, uint8_t base, uint32_t offset)
    {
        switch (bytes) {
        case 1: emit(opST8, rs, base, 0, offset); return;
        case 2: emit(opST16, rs, base, 0, offset); return;
        default: emit(opST32, rs, base, 0, offset); return;
        }
    }

    // Sign- or zero-extends the low `bits` bits of r as a field of `type` is read.
    void extendField(uint32_t type, uint8_t r, uint32_t bits)
    {
        // A 32-bit field fills the register already, and a shift count of 0 would do nothing.
        if (bits >= 32) {
            return;
        }
        // Shifting left moves the field's top bit to bit 31, and the shift back copies it down or
        // fills with zeros. For a 5-bit field holding 10110 both shifts are by 27: signed it reads
        // as -10, unsigned as 22. Whatever stood above the field is lost, so callers need not mask
        // it.
        loadImmediate(SCRATCH, 32 - bits);
        emit(opSHL, r, r, SCRATCH);
        emit(m_types.isSigned(type) ? opSHRS : opSHRU, r, r, SCRATCH);
    }

    // Leaves in r the value of the field of the unit at [base + offset];
    // r + 1 is changed, base may be r.
    void readField(uint32_t type, uint8_t r, uint8_t base, uint32_t offset, uint32_t bitOffset, uint32_t bits)
    {
        const uint32_t unit = m_types[type].m_dwSize;
        if (bitFieldBytes(unit, bitOffset, bits) > unit) {
            const uint8_t high = static_cast<uint8_t>(r + 1);
            // The field runs into the next byte, which is read first because base may be r and
            // loading the unit would destroy the address. With a 4-byte unit, offset 30 and 5
            // bits, the next byte is shifted left by 2 and joins the 2 bits left after shifting
            // the unit right by 30.
            emit(opLD8U, high, base, 0, offset + unit);
            loadImmediate(SCRATCH, 8 * unit - bitOffset);
            emit(opSHL, high, high, SCRATCH);
            loadUnit(unit, r, base, offset);
            loadImmediate(SCRATCH, bitOffset);
            emit(opSHRU, r, r, SCRATCH);
            emit(opOR, r, r, high);
            // Also removes the bits of the following byte that belong to other fields.
            extendField(type, r, bits);
            return;
        }
        loadUnit(unit, r, base, offset);
        if (bitOffset != 0) {
            loadImmediate(SCRATCH, bitOffset);
            emit(opSHRU, r, r, SCRATCH);
        }
        extendField(type, r, bits);
    }

    // Writes the low bits of `value` into bits of the unit of `bytes` at
    // [base + offset]; `tmpA` and `tmpB` are changed, `value` (which may be
    // tmpB) only when it is tmpB.
    void insertBits(uint32_t bytes, uint8_t value, uint8_t base, uint32_t offset, uint32_t bitOffset, uint32_t bits,
                    uint8_t tmpA, uint8_t tmpB)
    {
        // A shift by 32 is undefined in C++, so a full-width field gets its mask spelled out. For
        // 3 bits the mask is 7.
        const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        loadUnit(bytes, tmpA, base, offset);
        loadImmediate(SCRATCH, ~(mask << bitOffset));
        // The field's old bits are cleared while its neighbours in the unit are kept; the new bits
        // are masked before the OR so that an oversized value cannot spill into them.
        emit(opAND, tmpA, tmpA, SCRATCH);
        loadImmediate(SCRATCH, mask);
        // `value` is read and tmpB written by the same instruction, which is why they may be one
        // register. tmpA was overwritten earlier, so `value` must not be tmpA.
        emit(opAND, tmpB, value, SCRATCH);
        if (bitOffset != 0) {
            loadImmediate(SCRATCH, bitOffset);
            emit(opSHL, tmpB, tmpB, SCRATCH);
        }
        emit(opOR, tmpA, tmpA, tmpB);
        storeUnit(bytes, tmpA, base, offset);
    }

    // Writes the low bits of `value` into the field of the unit at [base +
    // offset]; `tmpA` and `tmpB` are changed, `value` is not.
    void insertField(uint32_t type, uint8_t value, uint8_t base, uint32_t offset, uint32_t bitOffset, uint32_t bits,
                     uint8_t tmpA, uint8_t tmpB)
    {
        const uint32_t unit = m_types[type].m_dwSize;
        if (bitFieldBytes(unit, bitOffset, bits) > unit) {
            // Bits that still fit in the unit; the rest go to the bottom of the next byte. With a
            // 4-byte unit, offset 30 and 5 bits, that is 2 bits here and 3 there.
            const uint32_t low = 8 * unit - bitOffset;
            insertBits(unit, value, base, offset, bitOffset, low, tmpA, tmpB);
            loadImmediate(SCRATCH, low);
            // Drops the bits already stored. The shifted copy goes into tmpB, which leaves `value`
            // intact for a caller that still uses it as the result.
            emit(opSHRU, tmpB, value, SCRATCH);
            insertBits(1, tmpB, base, offset + unit, 0, bits - low, tmpA, tmpB);
            return;
        }
        insertBits(unit, value, base, offset, bitOffset, bits, tmpA, tmpB);
    }

    // A leaf can be computed within its own slot and the scratch register, so it is allowed even
    // in the last slot.
    static bool isLeaf(const Expr &e)
    {
        return e.m_eKind == eInt || e.m_eKind == eFloat || e.m_eKind == eVar || e.m_eKind == eString ||
               e.m_eKind == eFunc || (e.m_eKind == eAddr && (e.m_a->m_eKind == eVar || e.m_a->m_eKind == eString ||
                                                            e.m_a->m_eKind == eFunc));
    }

    // A compound assignment or increment uses four neighbouring slots: address, old value, new
    // value and right operand. It therefore fits at slot 2, where it ends in slot 5, but not at
    // slot 3.
    static unsigned slotsNeeded(const Expr &e)
    {
        switch (e.m_eKind) {
        case eCompound: case eIncDec: return 4;
        default: return isLeaf(e) ? 1 : 2;
        }
    }

    // Runs `generate` at slot 0 with the slots below k saved on the stack, and
    // moves its result to slot k.
    template <typename F>
    void isolated(unsigned k, F generate)
    {
        // Two registers of 4 bytes per slot make 8k bytes, so saving them does not disturb the
        // alignment call() works out.
        for (unsigned r = 0; r < 2 * k; ++r) {
            emit(opPUSH, 0, static_cast<uint8_t>(r));
        }
        generate(0u);
        if (k > 0) {
            // Done before the pops, which restore the registers below slot k and leave slot k
            // alone.
            emit(opMOV64, reg(k), reg(0));
        }
        // Pops run in the reverse order of the pushes.
        for (unsigned r = 2 * k; r-- > 0;) {
            emit(opPOP, static_cast<uint8_t>(r));
        }
    }

    // Sets register r(2k) to a value that is non-zero exactly when the value of
    // `type` in slot k is true.
    void truth(uint32_t type, unsigned k)
    {
        uint8_t r = reg(k);
        switch (classOf(type)) {
        case cS64: case cU64:
            // Either half may hold the set bits: 0x100000000 has a low word of 0 and is still
            // true.
            emit(opOR, r, r, static_cast<uint8_t>(r + 1));
            return;
        case cF:
            // Dropping the sign bit makes -0.0 false like 0.0, while the remaining bits of other
            // values, NaN included, are not all zero.
            loadImmediate(SCRATCH, 0x7FFFFFFF);
            emit(opAND, r, r, SCRATCH);
            return;
        case cD:
            loadImmediate(SCRATCH, 0x7FFFFFFF);
            // The sign of a double is in the upper word, so that word is masked in the scratch
            // register and then combined with the lower one.
            emit(opAND, SCRATCH, static_cast<uint8_t>(r + 1), SCRATCH);
            emit(opOR, r, r, SCRATCH);
            return;
        default:
            return;
        }
    }

    // Brings a 32-bit register back to the range of a char or short type after arithmetic; wider
    // types need nothing.
    void narrow(uint32_t type, uint8_t r)
    {
        switch (m_types.kind(type)) {
        case tkChar: case tkSChar: emit(opSEXT8, r, r); return;
        case tkUChar: emit(opZEXT8, r, r); return;
        case tkShort: emit(opSEXT16, r, r); return;
        case tkUShort: emit(opZEXT16, r, r); return;
        default: return;
        }
    }

    // Converts the value in slot k in place. Pairs of types that share a representation, such as
    // int and unsigned or the two 64-bit integers, emit nothing.
    void convert(unsigned k, uint32_t from, uint32_t to)
    {
        if (from == to || to == tkVoid) {
            return;
        }
        uint8_t r = reg(k);
        EClass source = classOf(from);
        if (to == tkBool) {
            // Bool tests for non-zero and does not cut bits off: 256 and 0.5 both become 1, where
            // narrowing to a byte would give 0. truth() uses the scratch register, so the 0 is
            // loaded after it.
            truth(from, k);
            loadImmediate(SCRATCH, 0);
            emit(opCMP, r, r, SCRATCH, ccNE);
            return;
        }
        EClass target = classOf(to);
        switch (target) {
        case cS32: case cU32:
            switch (source) {
            case cF: emit(target == cU32 ? opF2U : opF2I, r, r); break;
            case cD: emit(target == cU32 ? opD2U : opD2I, r, r); break;
            default: break;
            }
            // A 64-bit source needs no instruction before this, since its low word is already in
            // the even register. A long long of 0x1FF converted to char is thus sign-extended from
            // 0xFF to -1.
            narrow(to, r);
            return;
        case cS64: case cU64:
            switch (source) {
            case cS32: emit(opSEXT64, r, r); return;
            case cU32: emit(opZEXT64, r, r); return;
            case cF: emit(target == cU64 ? opF2Q : opF2L, r, r); return;
            case cD: emit(target == cU64 ? opD2Q : opD2L, r, r); return;
            default: return;
            }
        case cF:
            switch (source) {
            case cS32: emit(opI2F, r, r); return;
            case cU32: emit(opU2F, r, r); return;
            case cS64: emit(opL2F, r, r); return;
            case cU64: emit(opQ2F, r, r); return;
            case cD: emit(opD2F, r, r); return;
            default: return;
            }
        case cD:
            switch (source) {
            case cS32: emit(opI2D, r, r); return;
            case cU32: emit(opU2D, r, r); return;
            case cS64: emit(opL2D, r, r); return;
            case cU64: emit(opQ2D, r, r); return;
            case cF: emit(opF2D, r, r); return;
            default: return;
            }
        default:
            return;
        }
    }

    // The address of an lvalue (or of a struct value) into r(2k).
    void addressOf(const Expr &e, unsigned k)
    {
        // True for the last slot. An address that takes more than one step may need a second slot,
        // which does not exist there, so it is computed at slot 0 instead.
        if (k + 1 > NUM_SLOTS - 1 && !isLeaf(e)) {
            isolated(k, [&](unsigned s) { addressOf(e, s); });
            return;
        }
        uint8_t r = reg(k);
        switch (e.m_eKind) {
        case eVar: {
            const Symbol &symbol = *e.m_pSymbol;
            // The frame slot of a variable-length array holds the array's address, so it is loaded
            // and not computed from FP.
            if (symbol.m_bVla) {
                emit(opLD32, r, REG_FP, 0, static_cast<uint32_t>(symbol.m_iFrameOffset));
            } else if (symbol.m_byStorage == stLocal || symbol.m_byStorage == stParameter) {
                emit(opADDI, r, REG_FP, 0, static_cast<uint32_t>(symbol.m_iFrameOffset));
            } else {
                loadImmediate(r, symbol.m_dwAddress);
            }
            return;
        }
        case eString:
            loadImmediate(r, m_unit.m_globals[e.m_iString].m_dwAddress);
            return;
        case eFunc:
            // The function may not have been generated yet, so the LI is patched together with the
            // calls.
            m_callFixups.emplace_back(emit(opLI, r), e.m_pSymbol);
            return;
        case eDeref:
            value(*e.m_a, k);
            return;
        case eLiteral:
            if (e.m_iString >= 0) {
                loadImmediate(r, m_unit.m_globals[e.m_iString].m_dwAddress);
                return;
            }
            // Its initializer runs where the literal stands, every time.
            isolated(k, [&](unsigned) {
                localInit(*e.m_pSymbol, *e.m_literal);
                emit(opADDI, reg(0), REG_FP, 0, static_cast<uint32_t>(e.m_pSymbol->m_iFrameOffset));
            });
            return;
        case eMember:
            // A member of a struct that is not an lvalue, such as a call's result, is reached
            // through the struct's value, which is also its address.
            if (e.m_a->m_bLvalue) {
                addressOf(*e.m_a, k);
            } else {
                value(*e.m_a, k);
            }
            if (e.m_qwValue != 0) {
                // For a bit-field this is the address of the unit that holds it, and callers then
                // use offset 0.
                emit(opADDI, r, r, 0, static_cast<uint32_t>(e.m_qwValue));
            }
            return;
        default:
            // A struct value: its address.
            value(e, k);
            return;
        }
    }

    // Leaves the value of e in slot k and keeps the slots below k; the slots above k and the
    // scratch register may be changed. Callers rely on this to hold a left operand in slot k while
    // the right one is computed at k + 1.
    void value(const Expr &e, unsigned k)
    {
        // When the slots run out, the work is redone from slot 0 with the lower ones on the stack.
        // At slot 0 even the largest demand of four slots fits, so this does not repeat for the
        // same expression.
        if (k + slotsNeeded(e) > NUM_SLOTS && !isLeaf(e)) {
            isolated(k, [&](unsigned s) { value(e, s); });
            return;
        }
        uint8_t r = reg(k);
        switch (e.m_eKind) {
        case eInt:
            if (m_types.is64(e.m_dwType)) {
                loadImmediate64(r, e.m_qwValue);
            } else {
                loadImmediate(r, static_cast<uint32_t>(e.m_qwValue));
            }
            return;
        case eFloat:
            if (e.m_dwType == tkFloat) {
                float f = static_cast<float>(roundToFloat(e.m_dValue));
                uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                loadImmediate(r, bits);
            } else {
                uint64_t bits = 0;
                std::memcpy(&bits, &e.m_dValue, 8);
                loadImmediate64(r, bits);
            }
            return;
        case eString: case eFunc: case eAddr:
            addressOf(e.m_eKind == eAddr ? *e.m_a : e, k);
            return;
        case eVar: {
            const Symbol &symbol = *e.m_pSymbol;
            if (symbol.m_bVla) {
                emit(opLD32, r, REG_FP, 0, static_cast<uint32_t>(symbol.m_iFrameOffset));
            } else if (symbol.m_byStorage == stLocal || symbol.m_byStorage == stParameter) {
                load(e.m_dwType, r, REG_FP, static_cast<uint32_t>(symbol.m_iFrameOffset));
            } else {
                loadImmediate(SCRATCH, symbol.m_dwAddress);
                load(e.m_dwType, r, SCRATCH, 0);
            }
            return;
        }
        case eDeref:
            value(*e.m_a, k);
            // A dereferenced function pointer is still the function's address, so there is nothing
            // to load.
            if (m_types.kind(e.m_dwType) != tkFunction) {
                load(e.m_dwType, r, r, 0);
            }
            return;
        case eMember:
            addressOf(*e.m_a, k);
            if (e.m_byBitSize != 0) {
                readField(e.m_dwType, r, r, static_cast<uint32_t>(e.m_qwValue), e.m_byBitOffset, e.m_byBitSize);
                return;
            }
            load(e.m_dwType, r, r, static_cast<uint32_t>(e.m_qwValue));
            return;
        case eUnary:
            value(*e.m_a, k);
            if (e.m_strOp == "!") {
                truth(e.m_a->m_dwType, k);
                // Comparing with 0 gives exactly 0 or 1, which truth() alone does not promise.
                loadImmediate(SCRATCH, 0);
                emit(opCMP, r, r, SCRATCH, ccEQ);
                return;
            }
            switch (classOf(e.m_dwType)) {
            case cS64: case cU64: emit(e.m_strOp == "-" ? opNEG64 : opNOT64, r, r); return;
            case cF: emit(opFNEG, r, r); return;
            case cD: emit(opDNEG, r, r); return;
            default: emit(e.m_strOp == "-" ? opNEG : opNOT, r, r); return;
            }
        case eBinary:
            value(*e.m_a, k);
            value(*e.m_b, k + 1);
            arithmetic(e.m_strOp, e.m_dwOpType, r, r, reg(k + 1), e);
            return;
        case eLogAnd: case eLogOr: {
            size_t shortCut = newLabel();
            size_t end = newLabel();
            bool isAnd = e.m_eKind == eLogAnd;
            value(*e.m_a, k);
            truth(e.m_a->m_dwType, k);
            // Both operands jump to the same place once the outcome is settled: false for &&, true
            // for ||. Falling through both tests means the opposite result, and either way r ends
            // up as 0 or 1.
            jump(isAnd ? opBZ : opBNZ, r, shortCut);
            value(*e.m_b, k);
            truth(e.m_b->m_dwType, k);
            jump(isAnd ? opBZ : opBNZ, r, shortCut);
            loadImmediate(r, isAnd ? 1 : 0);
            jump(opJMP, 0, end);
            bind(shortCut);
            loadImmediate(r, isAnd ? 0 : 1);
            bind(end);
            return;
        }
        case eAssign: {
            const Expr &target = *e.m_a;
            // A plain variable needs no slot for its address, and the value stays in r as the
            // result. Structs go the general way, where r has to end up holding an address.
            if (target.m_eKind == eVar && !m_types.isRecord(e.m_dwType)) {
                value(*e.m_b, k);
                const Symbol &symbol = *target.m_pSymbol;
                if (symbol.m_byStorage == stLocal || symbol.m_byStorage == stParameter) {
                    store(e.m_dwType, r, REG_FP, static_cast<uint32_t>(symbol.m_iFrameOffset));
                } else {
                    loadImmediate(SCRATCH, symbol.m_dwAddress);
                    store(e.m_dwType, r, SCRATCH, 0);
                }
                return;
            }
            addressOf(target, k);
            value(*e.m_b, k + 1);
            if (target.m_byBitSize != 0) {
                // The assignment's value is the field's after the store.
                insertField(e.m_dwType, reg(k + 1), r, 0, target.m_byBitOffset, target.m_byBitSize,
                            static_cast<uint8_t>(r + 1), static_cast<uint8_t>(reg(k + 1) + 1));
                emit(opMOV, r, reg(k + 1));
                // Storing 7 in a signed 3-bit field yields -1, because the result is read back
                // from the field's width and not from the value assigned.
                extendField(e.m_dwType, r, target.m_byBitSize);
                return;
            }
            if (m_types.isRecord(e.m_dwType)) {
                // r still holds the address of the target, which is what a struct value is
                // expected to be.
                emit(opCOPY, r, reg(k + 1), 0, m_types[e.m_dwType].m_dwSize);
                return;
            }
            store(e.m_dwType, reg(k + 1), r, 0);
            emit(opMOV64, r, reg(k + 1));
            return;
        }
        case eCompound: case eIncDec: {
            uint32_t type = e.m_dwType;
            // The address is computed once and kept in slot k for both the read and the write, so
            // side effects in the target expression happen once.
            addressOf(*e.m_a, k);
            const Expr &target = *e.m_a;
            uint8_t old = reg(k + 1);
            uint8_t updated = reg(k + 2);
            if (target.m_byBitSize != 0) {
                readField(type, old, r, 0, target.m_byBitOffset, target.m_byBitSize);
            } else {
                load(type, old, r, 0);
            }
            // The old value stays in slot k + 1 for a postfix operator, and the copy is converted
            // to the type of the operation.
            emit(opMOV64, updated, old);
            convert(k + 2, type, e.m_dwOpType);
            // An increment takes the same path, with its step as the right operand.
            value(*e.m_b, k + 3);
            std::string op = e.m_strOp;
            if (e.m_eKind == eIncDec) {
                op = op == "++" ? "+" : "-";
            }
            arithmetic(op, e.m_dwOpType, updated, updated, reg(k + 3), e);
            // Wraps the result to the target's type before the store: a char of 127 incremented as
            // int gives 128, which becomes -128 here.
            convert(k + 2, e.m_dwOpType, type);
            if (target.m_byBitSize != 0) {
                insertField(type, updated, r, 0, target.m_byBitOffset, target.m_byBitSize, reg(k + 3),
                            static_cast<uint8_t>(reg(k + 3) + 1));
                // The value of the expression is what the field can hold, which may be less than
                // what was computed.
                extendField(type, updated, target.m_byBitSize);
            } else {
                store(type, updated, r, 0);
            }
            emit(opMOV64, r, e.m_eKind == eIncDec && !e.m_bPrefix ? old : updated);
            return;
        }
        case eCond: {
            size_t otherwise = newLabel();
            size_t end = newLabel();
            value(*e.m_a, k);
            truth(e.m_a->m_dwType, k);
            jump(opBZ, r, otherwise);
            // Both arms write to slot k, so the code after the end label finds the result there
            // whichever ran.
            value(*e.m_b, k);
            jump(opJMP, 0, end);
            bind(otherwise);
            value(*e.m_c, k);
            bind(end);
            return;
        }
        case eComma:
            value(*e.m_a, k);
            value(*e.m_b, k);
            return;
        case eCast:
            value(*e.m_a, k);
            convert(k, e.m_a->m_dwType, e.m_dwType);
            return;
        case eCall:
            call(e, k);
            return;
        case eLiteral:
            addressOf(e, k);
            load(e.m_dwType, r, r, 0);
            return;
        }
    }

    // Emits the instruction for op on operands that already share `type`. Pointer offsets are not
    // scaled here, so they must arrive in bytes.
    void arithmetic(const std::string &op, uint32_t type, uint8_t rd, uint8_t ra, uint8_t rb, const Expr &e)
    {
        EClass c = classOf(type);
        bool isSigned = c == cS32 || c == cS64;
        bool compare = op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=";
        if (compare) {
            // Unsigned types and pointers need the unsigned conditions: 0xFFFFFFFF < 1 is true as
            // int but false as unsigned. Floating types use the signed names, with the opcode
            // below telling the machine how to read the operands.
            uint32_t cond = op == "==" ? ccEQ : op == "!=" ? ccNE
                          : op == "<" ? (isSigned || c == cF || c == cD ? ccLTS : ccLTU)
                          : op == "<=" ? (isSigned || c == cF || c == cD ? ccLES : ccLEU)
                          : op == ">" ? (isSigned || c == cF || c == cD ? ccGTS : ccGTU)
                                      : (isSigned || c == cF || c == cD ? ccGES : ccGEU);
            uint8_t opcode = c == cS64 || c == cU64 ? opCMP64 : c == cF ? opFCMP : c == cD ? opDCMP : opCMP;
            emit(opcode, rd, ra, rb, cond);
            return;
        }
        uint8_t opcode = opINVALID;
        if (c == cF || c == cD) {
            bool d = c == cD;
            if (op == "+") opcode = d ? opDADD : opFADD;
            else if (op == "-") opcode = d ? opDSUB : opFSUB;
            else if (op == "*") opcode = d ? opDMUL : opFMUL;
            else if (op == "/") opcode = d ? opDDIV : opFDIV;
        } else if (c == cS64 || c == cU64) {
            if (op == "+") opcode = opADD64;
            else if (op == "-") opcode = opSUB64;
            else if (op == "*") opcode = opMUL64;
            else if (op == "/") opcode = isSigned ? opDIVS64 : opDIVU64;
            else if (op == "%") opcode = isSigned ? opREMS64 : opREMU64;
            else if (op == "&") opcode = opAND64;
            else if (op == "|") opcode = opOR64;
            else if (op == "^") opcode = opXOR64;
            else if (op == "<<") opcode = opSHL64;
            else if (op == ">>") opcode = isSigned ? opSHRS64 : opSHRU64;
        } else {
            if (op == "+") opcode = opADD;
            else if (op == "-") opcode = opSUB;
            else if (op == "*") opcode = opMUL;
            else if (op == "/") opcode = isSigned ? opDIVS : opDIVU;
            else if (op == "%") opcode = isSigned ? opREMS : opREMU;
            else if (op == "&") opcode = opAND;
            else if (op == "|") opcode = opOR;
            else if (op == "^") opcode = opXOR;
            else if (op == "<<") opcode = opSHL;
            else if (op == ">>") opcode = isSigned ? opSHRS : opSHRU;
        }
        // Reached by an operator without an instruction for the class, such as % or << on a
        // double.
        if (opcode == opINVALID) {
            fail(e, "invalid operands to binary " + op);
        }
        emit(opcode, rd, ra, rb);
    }

    // The stack bytes an argument of `type` takes: 4-byte slots.
    uint32_t argumentSlot(uint32_t type) const
    {
        if (m_types.isRecord(type)) {
            // A struct of 5 bytes takes 8.
            return (m_types[type].m_dwSize + 3) / 4 * 4;
        }
        return m_types.is64(type) ? 8 : 4;
    }

    void call(const Expr &e, unsigned k)
    {
        // Whatever the outer expression holds in the slots below k would be lost in the callee, so
        // it waits on the stack. These pushes are a multiple of 8 bytes and need no part in the
        // alignment below.
        for (unsigned r = 0; r < 2 * k; ++r) {
            emit(opPUSH, 0, static_cast<uint8_t>(r));
        }
        // SP is a multiple of 8 at the call, as gcc -m32 keeps it (at 16),
        // so the callee's frame is too: room above the arguments makes it so.
        const uint32_t pendingBefore = m_dwPendingArguments;
        uint32_t pushed = m_types.isRecord(e.m_dwType) ? 4 : 0;
        for (const ExprPtr &argument : e.m_args) {
            pushed += argumentSlot(argument->m_dwType);
        }
        // Counts bytes already pushed for outer calls too. For f(1) the sum is 4, so 4 more are
        // reserved. In f(g(2), 1) the 1 is pushed first, and the 4 bytes pending plus the 4 for g
        // make 8, so g needs no room.
        const uint32_t room = (m_dwPendingArguments + pushed) % 8;
        if (room != 0) {
            emit(opADDI, REG_SP, REG_SP, 0, static_cast<uint32_t>(-static_cast<int32_t>(room)));
            pushed += room;
            m_dwPendingArguments += room;
        }
        // Pushed from last to first, so the first argument ends up at the lowest address. The
        // values go to the stack one by one, which is why slot 0 can be reused for the next.
        for (size_t i = e.m_args.size(); i-- > 0;) {
            const Expr &argument = *e.m_args[i];
            value(argument, 0);
            uint32_t type = argument.m_dwType;
            if (m_types.isRecord(type)) {
                uint32_t size = argumentSlot(type);
                emit(opADDI, REG_SP, REG_SP, 0, static_cast<uint32_t>(-static_cast<int32_t>(size)));
                // Space is reserved in whole 4-byte slots, but the copy covers just the struct's
                // real size.
                emit(opCOPY, REG_SP, reg(0), 0, m_types[type].m_dwSize);
            } else if (m_types.is64(type)) {
                // The upper word goes first so that the lower one lands at the lower address, as
                // the pair is laid out in memory.
                emit(opPUSH, 0, 1);
                emit(opPUSH, 0, 0);
            } else {
                emit(opPUSH, 0, 0);
            }
            m_dwPendingArguments += argumentSlot(type);
        }
        if (m_types.isRecord(e.m_dwType)) {
            // A struct result is written into a place in the caller's own frame, whose address is
            // pushed last and so comes before the ordinary arguments.
            emit(opADDI, reg(0), REG_FP, 0, static_cast<uint32_t>(e.m_iFrameOffset));
            emit(opPUSH, 0, reg(0));
        }
        m_dwPendingArguments = pendingBefore;
        const Expr &callee = *e.m_a;
        // A function named directly gets a CALL patched later. Other callees are computed into r0,
        // and their call site is marked as having no known callee.
        if (callee.m_eKind == eAddr && callee.m_a->m_eKind == eFunc) {
            const Symbol *symbol = callee.m_a->m_pSymbol;
            uint32_t site = pc();
            emitCall(symbol);
            CallSite callSite;
            callSite.m_dwAddress = site;
            m_pDebug->m_callees.push_back(callSite);
            // Indices are kept and not pointers, because both vectors may grow before
            // resolveCallSites() runs.
            m_calls.emplace_back(m_program.m_functions.size() - 1, m_pDebug->m_callees.size() - 1);
            m_callTargets.push_back(symbol);
        } else {
            value(callee, 0);
            CallSite callSite;
            callSite.m_dwAddress = pc();
            callSite.m_dwCallee = CallSite::NO_CALLEE;
            m_pDebug->m_callees.push_back(callSite);
            emit(opCALLR, 0, reg(0));
        }
        // The caller removes the arguments, together with the alignment room and the address for a
        // struct result.
        if (pushed != 0) {
            emit(opADDI, REG_SP, REG_SP, 0, pushed);
        }
        // The result arrives in r0 and r1 and has to be moved out before the pops overwrite them.
        if (k > 0) {
            emit(opMOV64, reg(k), reg(0));
        }
        for (unsigned r = 2 * k; r-- > 0;) {
            emit(opPOP, static_cast<uint8_t>(r));
        }
    }

public:
    std::vector<std::pair<size_t, size_t>> m_calls;  // function index, call-site index
    // Runs parallel to m_calls: entry i is the function called at call site i.
    std::vector<const Symbol *> m_callTargets;

    // Must run after run(), because a function can be called before it has been generated and
    // given an index.
    void resolveCallSites()
    {
        for (size_t i = 0; i < m_calls.size(); ++i) {
            auto it = m_symbolFunction.find(m_callTargets[i]);
            m_program.m_functions[m_calls[i].first].m_callees[m_calls[i].second].m_dwCallee =
                it != m_symbolFunction.end() ? static_cast<uint32_t>(it->second) : 0;
        }
    }
};

}  // namespace

// Fills `program` from `unit`. The layout in program.m_layout has to be set beforehand, as the
// base addresses and size limits are read from it.
void generate(Unit &unit, Program &program)
{
    Generator generator(unit, program);
    generator.run();
    generator.resolveCallSites();
}

std::string undefinedReference(const std::string &name)
{
    return "undefined reference to '" + name + "': no downloaded source defines it";
}

}  // namespace target
}  // namespace duvasim
