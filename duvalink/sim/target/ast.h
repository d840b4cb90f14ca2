// The typed syntax tree that the parser builds and code generation walks.
// Every expression carries its C type (an index into the type table), with
// implicit conversions made explicit as casts, array and function decay made
// explicit as address-of, and indexing and pointer arithmetic lowered to
// byte arithmetic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace duvasim {
namespace target {

struct Symbol {
    enum EKind : uint8_t { kVariable, kFunction, kTypedef, kEnumConstant };
    EKind m_eKind = kVariable;
    std::string m_strName;
    uint32_t m_dwType = 0;
    uint8_t m_byStorage = 0;     // EStorage for variables
    bool m_bDefined = false;     // function with body, variable with storage here
    bool m_bExtern = false;
    bool m_bUsed = false;        // named in an expression (for the unused-variable warning)
    bool m_bVla = false;         // a variable-length array: its frame slot holds the array's address
    int64_t m_llValue = 0;       // enum constant
    int32_t m_iFrameOffset = 0;  // locals and parameters
    int32_t m_iSlotOffset = 0;   // parameters: the caller's slot (see Variable)
    uint32_t m_dwAddress = 0;    // globals, after layout; functions, after code generation
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
    int32_t m_iGlobal = -1;      // index of the global's storage record
    int32_t m_iFunction = -1;    // index of the function's definition
    uint32_t m_dwAlign = 0;      // variables: the alignment an aligned attribute asks (0: the type's)
};

enum EExpr : uint8_t {
    eInt,       // m_qwValue
    eFloat,     // m_dValue
    eString,    // m_iString: index of the literal's storage
    eVar,       // m_pSymbol, an lvalue
    eFunc,      // m_pSymbol, a function designator
    eAddr,      // &a, also array and function decay
    eDeref,     // *a, an lvalue
    eMember,    // a.(m_qwValue = byte offset); lvalue when a is
    eUnary,     // m_strOp: - ~ !
    eBinary,    // m_strOp, operands already in m_dwOpType (shifts: b in its own type)
    eLogAnd,
    eLogOr,
    eAssign,
    eCompound,  // a m_strOp= b computed in m_dwOpType
    eIncDec,    // m_strOp "++" or "--", m_bPrefix, b is the step in m_dwOpType
    eCond,
    eComma,
    eCast,      // a converted to m_dwType
    eCall,      // a: callee (function designator or pointer), m_args; struct result at m_iFrameOffset
    eLiteral    // compound literal: m_pSymbol (its unnamed local) set from m_literal, an lvalue
};

struct Initializer;

struct Expr {
    EExpr m_eKind = eInt;
    bool m_bLvalue = false;
    bool m_bPrefix = false;
    // A constant folded from what is no integer constant expression for gcc
    // (a shift by its width or more): an array of that size is a
    // variable-length one.
    bool m_bFolded = false;
    uint32_t m_dwType = 0;
    uint32_t m_dwOpType = 0;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
    uint64_t m_qwValue = 0;
    uint8_t m_byBitOffset = 0;   // eMember of a bit-field: its bits in the unit at m_qwValue
    uint8_t m_byBitSize = 0;     // 0 for any other member
    double m_dValue = 0;
    int32_t m_iString = -1;
    int32_t m_iFrameOffset = 0;
    const Symbol *m_pSymbol = nullptr;
    std::string m_strOp;
    std::unique_ptr<Expr> m_a;
    std::unique_ptr<Expr> m_b;
    std::unique_ptr<Expr> m_c;
    std::vector<std::unique_ptr<Expr>> m_args;
    std::shared_ptr<const Initializer> m_literal;
};
using ExprPtr = std::unique_ptr<Expr>;

// One scalar (or string) of an initializer, at a byte offset of the object.
struct InitItem {
    uint32_t m_dwOffset = 0;
    uint32_t m_dwType = 0;       // the element's type; the value is converted to it
    ExprPtr m_value;             // null for a string copied into a char array
    std::string m_strBytes;      // the string's bytes (cut or padded to the array)
    uint32_t m_dwBitOffset = 0;  // a bit-field's bits in the unit at m_dwOffset
    uint32_t m_dwBitSize = 0;    // 0 for anything else
};

struct Initializer {
    bool m_bAggregate = false;   // braced or string: the rest of the object is zero
    std::vector<InitItem> m_items;
};

enum EStmt : uint8_t {
    sExpr, sDecl, sBlock, sIf, sWhile, sDo, sFor, sSwitch, sCase, sDefault, sBreak, sContinue, sReturn, sEmpty,
    sLabel,  // m_strLabel: m_body
    sGoto,   // m_strLabel
    sVla,    // a declaration of variable-length array types: m_expr computes their sizes; for an array
             // (m_pSymbol) SP is kept in m_pStackSlot, and m_step (the size) bytes are taken from the stack
    sAsm     // inline assembly: m_qwCase nops; m_strLabel, why it is refused, when it is
};

struct Stmt {
    EStmt m_eKind = sEmpty;
    uint32_t m_dwModule = 0;      // the file of its lines (a block's closing brace too)
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
    ExprPtr m_expr;               // expression, condition, switch value, return value
    ExprPtr m_step;               // for: third clause
    std::unique_ptr<Stmt> m_init; // for: first clause
    std::unique_ptr<Stmt> m_body; // loops, if-then, switch, case/default
    std::unique_ptr<Stmt> m_else;
    std::vector<std::unique_ptr<Stmt>> m_children;  // block
    Symbol *m_pSymbol = nullptr;  // declaration of a local
    Initializer m_init2;          // the local's initializer
    uint64_t m_qwCase = 0;        // case value, converted to the switch's type
    std::vector<Symbol *> m_locals;  // block: the locals it declares, for their scopes
    uint32_t m_dwEndLine = 0;     // block: the line of the closing brace
    std::string m_strLabel;       // label, goto
    // Variable-length arrays left: SP is set back from this slot at a block's
    // end, before a break, continue or goto jumps out of their scope.
    Symbol *m_pStackSlot = nullptr;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct FunctionDef {
    Symbol *m_pSymbol = nullptr;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwEndLine = 0;
    bool m_bStatic = false;
    bool m_bStructReturn = false;  // the result's address comes as a hidden first argument
    std::vector<Symbol *> m_params;
    std::vector<Symbol *> m_locals;
    // The callers' slots of parameters copied to aligned places, as va_start names them.
    std::vector<std::unique_ptr<Symbol>> m_slots;
    uint32_t m_dwFrameSize = 0;
    StmtPtr m_body;
    // How it is linked: a definition another one replaced (a weak one, an
    // inline definition) is not, and one of its name is.
    bool m_bLinked = true;
    bool m_bInlineOnly = false;    // a C99 inline definition: never code of its own
    bool m_bStaticInline = false;  // emitted only where something emitted uses it, as gcc does
    // The first inline assembly of the body that the target does not run:
    // refused when the function is emitted.
    std::string m_strAsmRefusal;
    uint32_t m_dwAsmModule = 0;
    uint32_t m_dwAsmLine = 0;
    uint32_t m_dwAsmColumn = 0;
};

// Storage of a global, a file or local static, or a string literal.
struct GlobalDef {
    Symbol *m_pSymbol = nullptr;  // null for string literals
    uint32_t m_dwType = 0;
    uint32_t m_dwModule = 0;
    std::string m_strName;
    Initializer m_init;
    bool m_bHasInit = false;
    uint32_t m_dwAddress = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
};

}  // namespace target
}  // namespace duvasim
