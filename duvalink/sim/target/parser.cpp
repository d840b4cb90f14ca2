/*
 * Reads the tokens of one source file by recursive descent and fills a shared Unit with symbols,
 * types, globals and function bodies. Names are resolved, operands converted and constants folded
 * while reading, so no later pass repeats the type checks. The parse methods share one token
 * position, a stack of scopes and the state of the function being read, and the first error ends
 * the parse as a thrown CompileError. parseModule runs once for a file and closes by ranking that
 * file's definitions against those already in the Unit; linkDefinitions then works on what those
 * calls left. parseExpression uses the same grammar for one expression whose names the caller
 * resolves.
 */
#include "parser.h"

#include <algorithm>
#include <cstdio>

namespace duvasim {
namespace target {

namespace {

// Objects may be at most 16 MiB; a size of exactly 0x1000000 still passes, since the checks
// compare with greater than. They are made on 64-bit products and sums before a 32-bit size is
// stored, so an oversized type cannot wrap to a small one.
constexpr uint64_t MAX_OBJECT_SIZE = 0x1000000;

// Filled by declSpecifiers once for a declaration and then shared by its declarators: in static
// int a, *b; both see m_bStatic and the type int. The token pointers point into the parser's token
// list and serve as positions for messages.
struct DeclSpec {
    bool m_bTypedef = false;
    bool m_bExtern = false;
    bool m_bStatic = false;
    bool m_bInline = false;
    bool m_bAny = false;
    bool m_bRecordBody = false;        // an untagged struct or union defined here: an anonymous member
    uint32_t m_dwType = tkInt;
    const Token *m_pPacked = nullptr;  // __attribute__((packed)) among them
    const Token *m_pWeak = nullptr;    // __attribute__((weak)) among them
    // aligned and section among them, which belong to what is declared.
    const Token *m_pAligned = nullptr;
    uint32_t m_dwAligned = 0;
    const Token *m_pSection = nullptr;
};

// The attributes of one place: the token of each taken, or null; an aligned
// attribute's alignment (the largest of several).
struct Attributes {
    const Token *m_pPacked = nullptr;
    const Token *m_pWeak = nullptr;
    const Token *m_pAligned = nullptr;
    uint32_t m_dwAligned = 0;
    const Token *m_pSection = nullptr;
};

// What gcc -m32 aligns to for aligned without an alignment.
constexpr uint32_t BIGGEST_ALIGNMENT = 16;
// The largest alignment an ELF object of gcc takes.
constexpr uint64_t MAX_ALIGNMENT = 0x10000000;

// The attribute words reach the parser as plain identifiers, so callers must test for them before
// they treat an identifier as a name or a typedef.
bool isAttributeWord(const Token &tok)
{
    return tok.m_eKind == tIdent && (tok.m_strText == "__attribute__" || tok.m_strText == "__attribute");
}

// The names of gcc's inline assembly; asm itself is no keyword of C99.
bool isAsmWord(const Token &tok)
{
    return tok.m_eKind == tIdent && (tok.m_strText == "__asm__" || tok.m_strText == "__asm" || tok.m_strText == "asm");
}

// How a text of the source shows in a message: control characters escaped.
std::string shownText(const std::string &text)
{
    // The cast to unsigned char matters: where char is signed, a byte of UTF-8 text would be
    // negative, count as less than 32 and turn into a blank. As it stands, such bytes are copied
    // unchanged.
    std::string shown;
    for (const char c : clipped(text)) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (static_cast<unsigned char>(c) < 32) {
            shown += ' ';
        } else {
            shown += c;
        }
    }
    return shown;
}

// The closing half of the messages that asmRefusal builds, so that a refusal also says what is
// accepted.
const char ASM_TAKEN[] = "the simulated CPU runs only asm(\"nop\") and the empty barrier asm(\"\" ::: \"memory\")";

// The outcome of reading one declarator: its name, its full type and its position. An abstract
// declarator leaves the name empty and holds the position where a name would have stood.
struct Declarator {
    std::string m_strName;
    uint32_t m_dwType = 0;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
    bool m_bHasParams = false;
    // Filled only from the parameter list that directly follows the name. For int (*f(int a))(int
    // b) that is a, the parameter of f; b belongs to the type f returns and is not kept. The three
    // parameter vectors grow together and share their indexes.
    std::vector<std::string> m_paramNames;
    // Line and column of each parameter, used when a definition must complain about a missing name
    // or an incomplete type.
    std::vector<std::pair<uint32_t, uint32_t>> m_paramPositions;
    // The parameters as their list declared them, so that the sizes of
    // variable-length arrays after them can name them.
    std::vector<Symbol *> m_paramSymbols;
};

// One nesting level of names. Variables, functions, typedefs and enumerators share m_names, while
// the tags of structs, unions and enums have a map of their own, so struct list list; is no clash.
struct Scope {
    std::map<std::string, Symbol *> m_names;
    std::map<std::string, uint32_t> m_tags;
};

// Serves one token list, then is thrown away. The list must end with a tEnd token: next() stops at
// the last token, and the loops here leave on tEnd or on an error, so without it they would turn
// forever.
class Parser {
public:
    // The number of uses already in the Unit is noted here, before anything is read, because
    // linkFile marks only the uses from that index on as this file's own.
    Parser(Unit &unit, const std::vector<Token> &tokens)
        : m_unit(unit), m_types(unit.m_types), m_tokens(tokens), m_firstUse(unit.m_uses.size())
    {
    }

    // The scope pushed here is the file scope and stays at the bottom of the stack; other methods
    // test m_scopes.size() == 1 to tell file scope from block scope. linkFile must come last,
    // since a later declaration can still change how an earlier definition links.
    void translationUnit()
    {
        m_scopes.emplace_back();
        while (cur().m_eKind != tEnd) {
            externalDeclaration();
        }
        linkFile();
    }

    // Setting m_lookup is what marks the parser as reading a lone expression. Tests of it
    // throughout the class refuse tags, compound literals and variable-length arrays there and
    // keep uses from being recorded.
    ExprPtr loneExpression(const std::function<const Symbol *(const std::string &)> &lookup)
    {
        // Only the address of the caller's function is kept, so it must stay alive until the
        // expression has been read.
        m_lookup = &lookup;
        m_scopes.emplace_back();
        ExprPtr e = expression();
        // Trailing tokens are an error: for x + 1 y the expression ends before y, which would
        // otherwise be dropped without a word.
        if (cur().m_eKind != tEnd) {
            fail(cur(), "unexpected " + describe(cur()) + " after the expression");
        }
        return e;
    }

private:
    Unit &m_unit;
    TypeTable &m_types;
    // Held by reference. Tokens are referred to by address in many places, such as m_gotos and the
    // attribute pointers, so the vector must not change while the parser lives.
    const std::vector<Token> &m_tokens;
    size_t m_pos = 0;
    // Innermost scope last. A function's parameters and its body share one entry, and a parameter
    // list has its own while it is read.
    std::vector<Scope> m_scopes;
    // Null at file scope and also in a lone expression; m_lookup tells the two apart. Function
    // definitions do not nest, so no element is added to m_functions while this points into it.
    FunctionDef *m_pFunction = nullptr;
    // Bytes of the frame given out so far in the function being read. It only grows until the next
    // function starts, so locals of separate blocks do not share room.
    int32_t m_iFrameSize = 0;
    // Raised by DepthGuard for recursion and by ChainGuard for long operator chains; both count
    // against the one limit MAX_NESTING.
    int m_iDepth = 0;
    int m_iLoops = 0;
    int m_iSwitches = 0;
    // This and the next two are parallel stacks with one entry for an open switch: the promoted
    // type of its value, the case values seen, and whether a default was seen.
    std::vector<uint32_t> m_switchTypes;
    std::vector<std::vector<uint64_t>> m_switchCases;
    std::vector<bool> m_switchDefault;
    std::set<std::string> m_labels;        // of the function being read
    // Checked against m_labels only when the whole body is read, because a goto may jump forward
    // to a label not yet met.
    std::vector<const Token *> m_gotos;    // the names its gotos jump to
    // Null while a file is parsed. In a lone expression it is asked for names that the parser's
    // own scopes do not hold.
    const std::function<const Symbol *(const std::string &)> *m_lookup = nullptr;
    // Index into the Unit's m_functions, stored with each recorded use so that linkDefinitions can
    // follow which function uses which.
    int32_t m_iFunctionIndex = -1;         // of the function being read
    size_t m_firstUse = 0;                 // the first use this file records
    // A counter and not a flag, because quiet operands nest, as in sizeof(0 && x). Warnings sent
    // through warn() are dropped while it is above zero; errors are not affected.
    int m_iQuiet = 0;                      // inside operands never evaluated: no warnings of their values

    // How the file-scope declarations of this file link each name (C99:
    // a function all of whose declarations here are inline and not extern
    // has an inline definition here, no external one), and the
    // definitions of names of external linkage made here.
    struct FileLinkage {
        bool m_bExternal = false;
        bool m_bInline = false;
        bool m_bWeak = false;
        // Set by a declaration such as int x; with neither extern nor an initializer. linkFile
        // hands the non-weak ones on as strong tentative definitions.
        bool m_bTentative = false;
    };
    // Looking up with [] creates an entry with all flags false, which reads as not external, not
    // inline, not weak. linkFile uses find() for uses so that it does not add entries.
    std::map<Symbol *, FileLinkage> m_linkage;
    struct Definition {
        Symbol *m_pSymbol;
        bool m_bFunction;
        // Indexes m_functions or m_globals of the Unit, depending on m_bFunction.
        int32_t m_iIndex;
        uint32_t m_dwModule;
        uint32_t m_dwLine;
        uint32_t m_dwColumn;
    };
    // In source order. The list is only weighed in linkFile, when the file's declarations have all
    // been seen.
    std::vector<Definition> m_definitions;
    // Lets a second definition in the same file fail at once, while a definition left by another
    // file is kept as a rival until linkFile decides.
    std::set<const Symbol *> m_definedHere;

    // Variable-length arrays: the local that holds each type's size in
    // bytes; the computations of those sizes that the declarator or type
    // name being read asks for (and whether a parameter list asked); locals
    // made before their function's frame; the stack slots of the arrays in
    // scope, innermost last, and how many were in scope where each loop or
    // switch began, at each label and goto.
    std::map<uint32_t, Symbol *> m_vlaSizes;
    // Used like a stack: a caller notes the size before it reads a declarator or type name, and
    // afterwards takes or drops what was added. An entry left behind would be run with some later
    // declaration.
    std::vector<std::pair<ExprPtr, bool>> m_vlaSetup;
    // Filled while a parameter list at file scope is read, when there is no frame yet.
    // functionDefinition gives these locals their slots; after a mere declaration they are
    // dropped.
    std::vector<Symbol *> m_pendingHidden;
    // Above zero inside a parameter list. That is where [*] is allowed, and size computations
    // queued there are marked as belonging to a prototype.
    int m_iPrototypeDepth = 0;
    // Only the difference between two readings counts: externalDeclaration compares it before and
    // after a declarator to see whether a function being defined used [*].
    size_t m_starArrays = 0;
    // Holds, for each variable-length array in scope, the hidden local with the stack pointer
    // saved for it. Setting SP back from one entry releases that array and those after it.
    std::vector<Symbol *> m_vlaChain;
    // Kept apart from m_continueDepths because a switch catches break but not continue.
    std::vector<size_t> m_breakDepths;
    std::vector<size_t> m_continueDepths;
    std::vector<size_t> m_switchDepths;
    // A goto with a copy of the arrays in scope where it stands; checkJumps compares that with the
    // chain at its label. The statement is owned by the tree and keeps its address when the
    // pointer owning it is moved.
    struct Jump {
        Stmt *m_pStmt;
        const Token *m_pName;
        std::vector<Symbol *> m_chain;
    };
    std::vector<Jump> m_jumps;
    std::map<std::string, std::vector<Symbol *>> m_labelChains;

    // ---- tokens ----------------------------------------------------------

    const Token &cur() const { return m_tokens[m_pos]; }
    // The file being read: a header's declarations belong to the header.
    uint32_t module() const { return cur().m_dwModule; }
    // Clamped to the last token, so looking ahead near the end of the list yields tEnd instead of
    // reading past the vector.
    const Token &ahead(size_t n) const { return m_tokens[std::min(m_pos + n, m_tokens.size() - 1)]; }
    // Stays on the last token when called there. The type table is told the position of each token
    // moved to.
    void next()
    {
        if (m_pos + 1 < m_tokens.size()) {
            ++m_pos;
        }
        m_types.setPosition(module(), m_tokens[m_pos].m_dwLine, m_tokens[m_pos].m_dwColumn);
    }
    // Consumes the token only on a match, so callers can chain alternatives. It works for keywords
    // too, as in accept("else").
    bool accept(const char *punct)
    {
        if (cur().is(punct)) {
            next();
            return true;
        }
        return false;
    }

    static std::string describe(const Token &tok)
    {
        switch (tok.m_eKind) {
        case tEnd: return "end of input";
        case tIdent: return "identifier '" + tok.m_strText + "'";
        case tInt: case tFloat: return "numeric constant";
        case tString: return "string constant";
        default: return "'" + tok.m_strText + "'";
        }
    }

    // For positions that are only a line and a column; the module is taken from the current token.
    // The overloads below use the module stored with the token, declarator or expression. None of
    // them returns, which is why some methods that end in fail() have no return after it.
    [[noreturn]] void fail(uint32_t line, uint32_t column, const std::string &message) const
    {
        throw CompileError{module(), line, column, message};
    }
    [[noreturn]] void fail(const Token &tok, const std::string &message) const
    {
        throw CompileError{tok.m_dwModule, tok.m_dwLine, tok.m_dwColumn, message};
    }
    [[noreturn]] void fail(const Declarator &d, const std::string &message) const
    {
        throw CompileError{d.m_dwModule, d.m_dwLine, d.m_dwColumn, message};
    }
    [[noreturn]] void fail(const Expr &e, const std::string &message) const
    {
        throw CompileError{e.m_dwModule, e.m_dwLine, e.m_dwColumn, message};
    }

    // Names the token found instead of the expected one and reports at that token, not at the one
    // before it.
    void expect(const char *punct)
    {
        if (!accept(punct)) {
            fail(cur(), std::string("expected '") + punct + "' before " + describe(cur()));
        }
    }

    // Limits how deep the recursive methods go, so that source with thousands of opening
    // parentheses ends in an error message and not in an exhausted call stack. If the constructor
    // throws, the destructor does not run and the count stays raised, but the parse is over by
    // then.
    struct DepthGuard {
        Parser &m_parser;
        explicit DepthGuard(Parser &parser, const Token &tok) : m_parser(parser)
        {
            if (++m_parser.m_iDepth > MAX_NESTING) {
                m_parser.fail(tok, "nesting too deep");
            }
        }
        ~DepthGuard() { --m_parser.m_iDepth; }
    };

    // ---- scopes ------------------------------------------------------------

    Symbol *lookup(const std::string &name) const
    {
        // Searched from the innermost scope outwards, so an inner declaration hides an outer one
        // of the same name. The caller's lookup of a lone expression is not asked here; symbolOf
        // does that.
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
            auto found = it->m_names.find(name);
            if (found != it->m_names.end()) {
                return found->second;
            }
        }
        return nullptr;
    }

    // A name that names nothing where a type may stand: a type whose header
    // was not included, more often than not.
    bool isUnknownTypeName(const Token &tok) const
    {
        // Both places are asked, since in a lone expression a name known only to the caller is a
        // known name.
        return tok.m_eKind == tIdent && lookup(tok.m_strText) == nullptr &&
               (m_lookup == nullptr || (*m_lookup)(tok.m_strText) == nullptr);
    }

    // A name's symbol in the scopes being parsed, else (a lone expression)
    // in the caller's scope.
    const Symbol *symbolOf(const std::string &name) const
    {
        const Symbol *symbol = lookup(name);
        if (symbol == nullptr && m_lookup != nullptr) {
            symbol = (*m_lookup)(name);
        }
        return symbol;
    }

    bool isTypedefName(const Token &tok) const
    {
        if (tok.m_eKind != tIdent) {
            return false;
        }
        // The innermost meaning decides: after typedef int T; a local int T; makes T a variable,
        // and T * 2 is then read as an expression.
        const Symbol *symbol = symbolOf(tok.m_strText);
        return symbol != nullptr && symbol->m_eKind == Symbol::kTypedef;
    }

    bool startsType(const Token &tok) const
    {
        // An attribute may open a declaration, as in __attribute__((weak)) int f(void);, so its
        // word counts as the start of one.
        if (isAttributeWord(tok)) {
            return true;
        }
        // Storage classes are in the list because this decides whether a declaration begins.
        // startsTypeName takes out typedef, extern and static for places such as casts.
        static const char *const words[] = {"void",   "char",     "short",  "int",      "long",   "float",
                                            "double", "signed",   "unsigned", "_Bool",  "struct", "union",
                                            "enum",   "const",    "volatile", "typedef", "extern", "static",
                                            "auto",   "register", "inline", "restrict"};
        if (tok.m_eKind == tKeyword) {
            for (const char *word : words) {
                if (tok.is(word)) {
                    return true;
                }
            }
            return false;
        }
        return isTypedefName(tok);
    }

    // ---- declarations --------------------------------------------------------

    // A member's specifiers may pack the members they declare; elsewhere
    // packed is ignored, as gcc ignores it.
    bool declSpecifiers(DeclSpec &spec, bool allowStorage, bool isMember = false)
    {
        // The words may come in any order, as in long unsigned int long, so the loop only counts
        // them and the type is worked out afterwards. nOther counts specifiers that are a whole
        // type alone: void, float, double, _Bool, a record, an enum or a typedef name.
        int nSigned = 0, nUnsigned = 0, nShort = 0, nLong = 0, nInt = 0, nChar = 0, nOther = 0;
        uint32_t otherType = 0;
        // Errors about the combination of words point at the first one. The reference stays good
        // while the position moves on, since the token list does not change.
        const Token &first = cur();
        bool any = false;
        while (true) {
            const Token &tok = cur();
            if (isAttributeWord(tok)) {
                const Attributes taken = attributes();
                // Whether packed is kept depends on the place: a member's specifiers pass it on to
                // the members, anywhere else it earns the ignored warning.
                if (taken.m_pPacked != nullptr && !isMember) {
                    ignoredPacked(taken.m_pPacked);
                } else if (taken.m_pPacked != nullptr) {
                    spec.m_pPacked = taken.m_pPacked;
                }
                // Places that allow no storage class (type names, parameters, members) declare
                // nothing the linker sees, so weak has no object there.
                if (taken.m_pWeak != nullptr && !allowStorage) {
                    ignoredWeak(taken.m_pWeak);
                } else if (taken.m_pWeak != nullptr) {
                    spec.m_pWeak = taken.m_pWeak;
                }
                if (!allowStorage && !isMember) {
                    ignoredAligned(taken.m_pAligned);
                    ignoredSection(taken.m_pSection);
                } else {
                    if (taken.m_pAligned != nullptr) {
                        spec.m_pAligned = taken.m_pAligned;
                        // Several aligned attributes add up to the strictest: aligned(4) in one
                        // list and aligned(16) in the next give 16.
                        spec.m_dwAligned = std::max(spec.m_dwAligned, taken.m_dwAligned);
                    }
                    if (taken.m_pSection != nullptr) {
                        spec.m_pSection = taken.m_pSection;
                    }
                }
                continue;
            }
            if (tok.m_eKind == tKeyword) {
                const std::string &w = tok.m_strText;
                // These words show that a declaration stands here but leave no mark in the
                // specifiers or the type.
                if (w == "const" || w == "volatile" || w == "restrict" || w == "auto" || w == "register") {
                    next();
                } else if (w == "inline") {
                    spec.m_bInline = true;
                    next();
                } else if (w == "typedef" || w == "extern" || w == "static") {
                    if (!allowStorage) {
                        fail(tok, "storage class specified for a type name or parameter");
                    }
                    // One storage class at most, so the three flags exclude each other and the
                    // assignments below may set all of them from the single word.
                    if (spec.m_bTypedef || spec.m_bExtern || spec.m_bStatic) {
                        fail(tok, "multiple storage classes in declaration specifiers");
                    }
                    spec.m_bTypedef = w == "typedef";
                    spec.m_bExtern = w == "extern";
                    spec.m_bStatic = w == "static";
                    next();
                } else if (w == "signed") {
                    ++nSigned;
                    next();
                } else if (w == "unsigned") {
                    ++nUnsigned;
                    next();
                } else if (w == "short") {
                    ++nShort;
                    next();
                } else if (w == "long") {
                    ++nLong;
                    next();
                } else if (w == "int") {
                    ++nInt;
                    next();
                } else if (w == "char") {
                    ++nChar;
                    next();
                } else if (w == "void" || w == "float" || w == "double" || w == "_Bool") {
                    ++nOther;
                    otherType = w == "void" ? tkVoid : w == "float" ? tkFloat : w == "double" ? tkDouble : tkBool;
                    next();
                } else if (w == "struct" || w == "union") {
                    ++nOther;
                    bool hasBody = false;
                    otherType = recordSpecifier(hasBody);
                    // Only a record with its body here and no tag can be an anonymous member:
                    // struct { int x; }; adds x to the enclosing record, struct S { int x; }; does
                    // not.
                    spec.m_bRecordBody = hasBody && m_types[otherType].m_strTag.empty();
                } else if (w == "enum") {
                    ++nOther;
                    otherType = enumSpecifier();
                } else {
                    // A keyword that is no specifier ends the loop and is left for the caller.
                    break;
                }
                any = true;
                continue;
            }
            // A typedef name is a type only while no other type was given. In T T; the first T is
            // the type; at the second nOther is 1, so it is left to be the declared name.
            if (tok.m_eKind == tIdent && isTypedefName(tok) && !any) {
                ++nOther;
                otherType = symbolOf(tok.m_strText)->m_dwType;
                next();
                any = true;
                continue;
            }
            // The same after words that are no type, such as const or static: the flag is already
            // set but the counts are all zero, so in const T x; T is still the type.
            if (tok.m_eKind == tIdent && isTypedefName(tok) &&
                nSigned + nUnsigned + nShort + nLong + nInt + nChar + nOther == 0) {
                ++nOther;
                otherType = symbolOf(tok.m_strText)->m_dwType;
                next();
                continue;
            }
            // Two names in a row, or a name and a star, where a type is due point to a missing
            // typedef. Reporting it here names the word itself, where the caller could only
            // complain about the syntax.
            if (nSigned + nUnsigned + nShort + nLong + nInt + nChar + nOther == 0 && isUnknownTypeName(tok) &&
                (ahead(1).m_eKind == tIdent || ahead(1).is("*"))) {
                fail(tok, "unknown type name '" + tok.m_strText + "'");
            }
            break;
        }
        spec.m_bAny = any;
        // Nothing but attributes has been consumed in this case, and the caller words the error to
        // suit its place.
        if (!any) {
            return false;
        }
        int basic = nSigned + nUnsigned + nShort + nLong + nInt + nChar;
        // Tested before the general check, which would otherwise call long double a mix of data
        // types. basic == nLong holds when long is the only word beside double.
        if (nOther == 1 && otherType == tkDouble && nLong > 0 && basic == nLong) {
            fail(first, "long double is not supported");
        }
        // Example: unsigned long long int gives nUnsigned 1, nLong 2 and nInt 1, passes this test
        // and becomes tkULongLong below. short long and signed unsigned stop here.
        if (nOther > 1 || (nOther == 1 && basic > 0) || (nSigned && nUnsigned) || nSigned > 1 || nUnsigned > 1 ||
            nShort > 1 || nInt > 1 || nChar > 1 || nLong > 2 || (nShort && (nLong || nChar)) || (nChar && nLong)) {
            fail(first, "two or more data types in declaration specifiers");
        }
        if (nOther == 1) {
            spec.m_dwType = otherType;
        } else if (nChar) {
            // Plain char is a kind of its own, separate from signed char, so all three must be
            // told apart.
            spec.m_dwType = nUnsigned ? tkUChar : nSigned ? tkSChar : tkChar;
        } else if (nShort) {
            spec.m_dwType = nUnsigned ? tkUShort : tkShort;
        } else if (nLong == 2) {
            spec.m_dwType = nUnsigned ? tkULongLong : tkLongLong;
        } else if (nLong == 1) {
            spec.m_dwType = nUnsigned ? tkULong : tkLong;
        } else if (basic > 0) {
            // unsigned alone arrives here with basic equal to 1 and means unsigned int.
            spec.m_dwType = nUnsigned ? tkUInt : tkInt;
        } else {
            // Reached when there were only qualifiers or storage classes, as in static x;. C99 has
            // no implicit int.
            fail(first, "type specifier missing in declaration");
        }
        return true;
    }

    // __attribute__((...)) lists, as many as stand here: packed (or
    // __packed__), weak (or __weak__), aligned (or __aligned__, with an
    // alignment or without) and section (or __section__) are taken where gcc
    // takes them, any other attribute is refused naming it.
    Attributes attributes()
    {
        // The result holds pointers to the tokens of the attribute names, so that callers can warn
        // or fail at the exact word.
        Attributes taken;
        while (isAttributeWord(cur())) {
            next();
            expect("(");
            expect("(");
            // An empty list, (()), is accepted: the loop does not run and the two closing
            // parentheses follow.
            while (!cur().is(")")) {
                const Token &name = cur();
                // Keywords are let through as names, because const is a known attribute name; it
                // then reaches the message that says the attribute is not supported.
                if (name.m_eKind != tIdent && name.m_eKind != tKeyword) {
                    fail(name, "expected an attribute name before " + describe(name));
                }
                const std::string &word = name.m_strText;
                if (word == "aligned" || word == "__aligned__") {
                    next();
                    taken.m_pAligned = &name;
                    taken.m_dwAligned = std::max(taken.m_dwAligned, alignment(name));
                } else if (word == "section" || word == "__section__") {
                    next();
                    section(name);
                    taken.m_pSection = &name;
                } else {
                    const bool isPacked = word == "packed" || word == "__packed__";
                    if (!isPacked && word != "weak" && word != "__weak__") {
                        fail(name, "attribute '" + clipped(word) + "' is not supported");
                    }
                    next();
                    // packed and weak take no arguments, so a parenthesis after the word is an
                    // error and not a value to skip.
                    if (cur().is("(")) {
                        fail(cur(), std::string("wrong number of arguments specified for '") +
                                        (isPacked ? "packed" : "weak") + "' attribute");
                    }
                    (isPacked ? taken.m_pPacked : taken.m_pWeak) = &name;
                }
                if (!accept(",")) {
                    break;
                }
            }
            expect(")");
            expect(")");
        }
        return taken;
    }

    // The alignment of an aligned attribute: its constant, a positive power
    // of two, or gcc's largest without one.
    uint32_t alignment(const Token &name)
    {
        if (!accept("(")) {
            return BIGGEST_ALIGNMENT;
        }
        // Reading the constant may queue size computations, for instance from a sizeof. Only its
        // value is wanted, so whatever was queued since is dropped.
        const size_t setup = m_vlaSetup.size();
        const ExprPtr e = conditional();
        m_vlaSetup.resize(setup);
        if (cur().is(",")) {
            fail(cur(), "wrong number of arguments specified for 'aligned' attribute");
        }
        expect(")");
        if (!isIntegerConstant(*e)) {
            fail(name, "requested alignment is not an integer constant");
        }
        const int64_t value = constantInteger(*e);
        // The value is held as a 64-bit pattern, so how it is printed must follow the signedness
        // of the type; otherwise a large unsigned value would show as negative.
        const std::string shown = m_types.isSigned(e->m_dwType) ? std::to_string(value)
                                                                 : std::to_string(static_cast<uint64_t>(value));
        // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8.
        // Zero and negative values are ruled out first, because 0 would pass the bit test.
        if (value <= 0 || (static_cast<uint64_t>(value) & (static_cast<uint64_t>(value) - 1)) != 0) {
            fail(name, "requested alignment '" + shown + "' is not a positive power of 2");
        }
        if (static_cast<uint64_t>(value) > MAX_ALIGNMENT) {
            fail(name, "requested alignment '" + shown + "' exceeds object file maximum " +
                           std::to_string(MAX_ALIGNMENT));
        }
        return static_cast<uint32_t>(value);
    }

    // A section attribute's one argument, a string: the simulator places
    // every object in its own layout, so the name is only checked.
    void section(const Token &name)
    {
        // Covers both the word without parentheses and an empty pair of them. Otherwise the
        // opening parenthesis has been consumed when the string is checked.
        if (!accept("(") || cur().is(")")) {
            fail(name, "wrong number of arguments specified for 'section' attribute");
        }
        if (cur().m_eKind != tString) {
            fail(name, "section attribute argument not a string constant");
        }
        stringLiteral();
        if (!cur().is(")")) {
            fail(cur(), "wrong number of arguments specified for 'section' attribute");
        }
        next();
    }

    // The attributes of a place where none is taken.
    void ignoredAttributes(const Attributes &taken)
    {
        // Each call below does nothing for a null pointer, so only attributes that are really
        // there give a warning.
        ignoredPacked(taken.m_pPacked);
        ignoredWeak(taken.m_pWeak);
        ignoredAligned(taken.m_pAligned);
        ignoredSection(taken.m_pSection);
    }

    // Adds its warning directly and not through warn(), so it also appears within operands that
    // are not evaluated. The other ignored functions do the same.
    void ignoredAligned(const Token *aligned)
    {
        if (aligned != nullptr) {
            m_unit.m_warnings.push_back(CompileWarning{aligned->m_dwModule, aligned->m_dwLine, aligned->m_dwColumn,
                                                       "'aligned' attribute ignored"});
        }
    }

    void ignoredSection(const Token *section)
    {
        if (section != nullptr) {
            m_unit.m_warnings.push_back(CompileWarning{section->m_dwModule, section->m_dwLine, section->m_dwColumn,
                                                       "'section' attribute does not apply to types"});
        }
    }

    // A section is an object's or a function's, never a type's, a member's
    // or a parameter's.
    void refuseSection(const Token *section, const std::string &name) const
    {
        if (section != nullptr) {
            fail(*section, "section attribute not allowed for '" + name + "'");
        }
    }

    void ignoredPacked(const Token *packed)
    {
        if (packed != nullptr) {
            m_unit.m_warnings.push_back(
                CompileWarning{packed->m_dwModule, packed->m_dwLine, packed->m_dwColumn, "'packed' attribute ignored"});
        }
    }

    void ignoredWeak(const Token *weak)
    {
        if (weak != nullptr) {
            m_unit.m_warnings.push_back(
                CompileWarning{weak->m_dwModule, weak->m_dwLine, weak->m_dwColumn, "'weak' attribute ignored"});
        }
    }

    // A struct or union specifier; hasBody tells whether it gave the members.
    uint32_t recordSpecifier(bool &hasBody)
    {
        // Entered with the current token on struct or union. hasBody is only ever set to true
        // here, so the caller must start it at false.
        const Token &keyword = cur();
        ETypeKind kind = keyword.m_strText == "struct" ? tkStruct : tkUnion;
        next();
        const Attributes before = attributes();
        ignoredWeak(before.m_pWeak);
        ignoredSection(before.m_pSection);
        const Token *packed = before.m_pPacked;
        std::string tag;
        if (cur().m_eKind == tIdent) {
            tag = cur().m_strText;
            next();
        } else if (!cur().is("{")) {
            fail(cur(), "expected '{' before " + describe(cur()));
        }
        uint32_t type = 0;
        bool found = false;
        if (!tag.empty()) {
            // What follows the tag decides its meaning. With { or ; the statement declares the tag
            // in this scope; otherwise it refers to the nearest visible one.
            bool defining = cur().is("{");
            bool declaringOnly = cur().is(";");
            for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
                auto tagIt = it->m_tags.find(tag);
                if (tagIt != it->m_tags.end()) {
                    // A block may say struct S; to get a type of its own even though an outer S
                    // exists. Stopping without a match leads to a new type below.
                    if ((defining || declaringOnly) && it != m_scopes.rbegin()) {
                        break;  // a new type of the same tag in this scope
                    }
                    type = tagIt->second;
                    found = true;
                    break;
                }
            }
            if (found && m_types.kind(type) != kind) {
                fail(keyword, "'" + tag + "' defined as wrong kind of tag");
            }
        }
        // Without this, an unknown tag would silently create an empty new type, and the expression
        // would fail later with a misleading message about incompleteness.
        if (!found && !tag.empty() && m_lookup != nullptr && !cur().is("{")) {
            fail(keyword, std::string(kind == tkStruct ? "struct" : "union") +
                              " tags are not visible in a lone expression: '" + keyword.m_strText + " " + tag + "'");
        }
        if (!found) {
            // The tag is entered before the body is read, so that the members can point to the
            // type itself: struct Node { struct Node *next; }.
            type = m_types.newTagged(kind, tag);
            if (!tag.empty()) {
                m_scopes.back().m_tags[tag] = type;
            }
        }
        if (!accept("{")) {
            ignoredPacked(packed);
            ignoredAligned(before.m_pAligned);
            return type;
        }
        hasBody = true;
        // Tested once the brace shows that this is a definition; completing a type declared
        // earlier is fine, giving it members twice is not.
        if (m_types.isComplete(type)) {
            fail(keyword, "redefinition of '" + m_types.name(type) + "'");
        }
        std::vector<Member> members;
        // Its two vectors run in step with members: whoever adds a member must also add one entry
        // to m_packedMembers and one to m_alignedMembers, or the attributes would shift to other
        // members.
        Packing packing;
        while (!cur().is("}")) {
            if (isStaticAssertion(cur())) {
                staticAssertion();
                continue;
            }
            DeclSpec spec;
            const Token &start = cur();
            if (!declSpecifiers(spec, false, true)) {
                fail(start, "expected specifier-qualifier-list before " + describe(start));
            }
            if (cur().is(";")) {
                // An untagged struct or union without a name: its members
                // are the record's (C11, and gcc in C99). Anything else
                // declares no member, as gcc warns.
                if (spec.m_bRecordBody) {
                    // The 0 is a placeholder offset; members get their places when the whole
                    // record is handed to m_types.complete.
                    Member anonymous{std::string(), spec.m_dwType, 0};
                    anonymous.m_bAnonymous = true;
                    // The names of an anonymous member are used as if they belonged to the outer
                    // record, so they must not clash with the ones already there.
                    checkDuplicateMembers(members, m_types[spec.m_dwType].m_members, start);
                    refuseSection(spec.m_pSection, std::string());
                    members.push_back(anonymous);
                    packing.m_packedMembers.push_back(spec.m_pPacked != nullptr);
                    packing.m_alignedMembers.push_back(spec.m_dwAligned);
                } else {
                    m_unit.m_warnings.push_back(CompileWarning{cur().m_dwModule, cur().m_dwLine, cur().m_dwColumn,
                                                               "declaration does not declare anything"});
                }
                next();
                continue;
            }
            do {
                Declarator d;
                // int : 3; has no declarator at all, so one is made up with the colon as its
                // position and an empty name.
                if (cur().is(":")) {
                    d.m_dwType = spec.m_dwType;  // an unnamed bit-field
                    d.m_dwModule = cur().m_dwModule;
                    d.m_dwLine = cur().m_dwLine;
                    d.m_dwColumn = cur().m_dwColumn;
                } else {
                    d = declarator(spec.m_dwType, false);
                }
                const Attributes memberAttributes = attributes();
                ignoredWeak(memberAttributes.m_pWeak);
                // A section can be written after the declarator or among the specifiers; both
                // places are refused with the name of the member.
                refuseSection(memberAttributes.m_pSection, d.m_strName);
                refuseSection(spec.m_pSection, d.m_strName);
                const Token *packedMember = memberAttributes.m_pPacked;
                if (accept(":")) {
                    checkDuplicateMember(members, d);
                    members.push_back(bitField(d));
                    const Attributes fieldAttributes = attributes();
                    ignoredWeak(fieldAttributes.m_pWeak);
                    refuseSection(fieldAttributes.m_pSection, d.m_strName);
                    // gcc starts an aligned bit-field's unit at its alignment;
                    // that layout is not simulated.
                    for (const Token *aligned :
                         {spec.m_pAligned, memberAttributes.m_pAligned, fieldAttributes.m_pAligned}) {
                        if (aligned != nullptr) {
                            fail(*aligned, "attribute 'aligned' on a bit-field is not supported");
                        }
                    }
                    // Packed can stand in three places for a bit-field: among the specifiers,
                    // before the colon and after the width. One is enough.
                    packing.m_packedMembers.push_back(spec.m_pPacked != nullptr || packedMember != nullptr ||
                                                      fieldAttributes.m_pPacked != nullptr);
                    packing.m_alignedMembers.push_back(0);
                    // In a do-while loop continue goes to the condition, so a comma after the
                    // width leads to the next declarator of the same declaration.
                    continue;
                }
                // The type alone tells; the two messages differ because at file scope no
                // variable-length type is possible, while in a function only its use in a record
                // is.
                if (m_types.isVariablyModified(d.m_dwType)) {
                    fail(d, m_pFunction == nullptr
                                ? "variably modified '" + d.m_strName + "' at file scope"
                                : "a variable-length array in a struct or union is not supported: '" + d.m_strName + "'");
                }
                // A count of 0 here means empty brackets, since suffixes() has already refused a
                // length of zero.
                if (m_types.kind(d.m_dwType) == tkArray && m_types[d.m_dwType].m_dwCount == 0) {
                    fail(d, "flexible array members are not supported");
                }
                if (!m_types.isComplete(d.m_dwType) || m_types.kind(d.m_dwType) == tkFunction) {
                    fail(d, "field '" + d.m_strName + "' has incomplete type");
                }
                checkDuplicateMember(members, d);
                members.push_back(Member{d.m_strName, d.m_dwType, 0});
                packing.m_packedMembers.push_back(spec.m_pPacked != nullptr || packedMember != nullptr);
                packing.m_alignedMembers.push_back(std::max(spec.m_dwAligned, memberAttributes.m_dwAligned));
            } while (accept(","));
            expect(";");
        }
        // #pragma pack as it stands at the closing brace, as gcc lays out
        // the record there; packed written after the brace packs it too.
        packing.m_dwMaxAlign = cur().m_byPack;
        // The closing brace is consumed only now, because its token carries the packing value read
        // just above.
        next();
        const Attributes after = attributes();
        ignoredWeak(after.m_pWeak);
        ignoredSection(after.m_pSection);
        packing.m_isPacked = packed != nullptr || after.m_pPacked != nullptr;
        packing.m_dwAligned = std::max(before.m_dwAligned, after.m_dwAligned);
        // Unnamed bit-fields do not count: a record that holds nothing else has no member a
        // program could name.
        if (std::none_of(members.begin(), members.end(),
                         [](const Member &m) { return !m.m_strName.empty() || m.m_bAnonymous; })) {
            fail(keyword, std::string(kind == tkStruct ? "struct" : "union") + " has no members");
        }
        uint64_t total = 0;
        for (const Member &member : members) {
            // Eight bytes are added for each member on top of its size, in 64 bits. Two members of
            // 0x800000 bytes give 0x1000010, which is over the limit and refused before the layout
            // is computed.
            total += m_types[member.m_dwType].m_dwSize + 8;
        }
        if (total > MAX_OBJECT_SIZE) {
            fail(keyword, "type is too large");
        }
        m_types.complete(type, std::move(members), packing);
        return type;
    }

    void checkDuplicateMember(const std::vector<Member> &members, const Declarator &d) const
    {
        // Unnamed bit-fields have an empty name and may occur any number of times.
        if (!d.m_strName.empty() && hasMemberNamed(members, d.m_strName)) {
            fail(d, "duplicate member '" + d.m_strName + "'");
        }
    }

    // The members of an anonymous member against those before it.
    void checkDuplicateMembers(const std::vector<Member> &members, const std::vector<Member> &added,
                               const Token &at) const
    {
        // Goes down through nested anonymous members, as their names rise to the outer record too.
        for (const Member &member : added) {
            if (member.m_bAnonymous) {
                checkDuplicateMembers(members, m_types[member.m_dwType].m_members, at);
            } else if (hasMemberNamed(members, member.m_strName)) {
                fail(at, "duplicate member '" + member.m_strName + "'");
            }
        }
    }

    // Whether a name is a member, also one of an anonymous member.
    bool hasMemberNamed(const std::vector<Member> &members, const std::string &name) const
    {
        // Looks into anonymous members, so that struct { int a; union { int b; }; int b; } is seen
        // as naming b twice.
        for (const Member &member : members) {
            if (member.m_bAnonymous ? hasMemberNamed(m_types[member.m_dwType].m_members, name)
                                    : member.m_strName == name) {
                return true;
            }
        }
        return false;
    }

    // A member by name, through anonymous members: its offset from the
    // record's start. The path of members taken is in `path` (the
    // anonymous ones first).
    const Member *findMember(uint32_t record, const std::string &name, uint32_t &offset,
                             std::vector<uint32_t> *path = nullptr) const
    {
        // Direct members are searched first, then the anonymous ones by recursion. In struct { int
        // a; union { int b; char c; }; } looking for c gives path 1, 1 and offset 4: the union
        // lies at 4 and c at 0 inside it.
        const std::vector<Member> &members = m_types[record].m_members;
        for (uint32_t i = 0; i < members.size(); ++i) {
            const Member &member = members[i];
            if (!member.m_bAnonymous && member.m_strName == name) {
                offset = member.m_dwOffset;
                if (path != nullptr) {
                    path->push_back(i);
                }
                return &member;
            }
        }
        for (uint32_t i = 0; i < members.size(); ++i) {
            const Member &member = members[i];
            if (!member.m_bAnonymous) {
                continue;
            }
            uint32_t inner = 0;
            // The path length is noted before descending, so that a search without success in one
            // anonymous member can be undone before the next is tried.
            const size_t depth = path != nullptr ? path->size() : 0;
            if (path != nullptr) {
                path->push_back(i);
            }
            if (const Member *found = findMember(member.m_dwType, name, inner, path)) {
                // The offset found inside is relative to the anonymous member; adding that
                // member's own offset makes it relative to the record.
                offset = member.m_dwOffset + inner;
                return found;
            }
            if (path != nullptr) {
                path->resize(depth);
            }
        }
        return nullptr;
    }

    // The width after "name :"; an unnamed bit-field comes with an empty name.
    Member bitField(const Declarator &d)
    {
        const std::string shown = d.m_strName.empty() ? std::string("<anonymous>") : d.m_strName;
        uint32_t type = d.m_dwType;
        if (!m_types.isInteger(type)) {
            fail(d, "bit-field '" + shown + "' has invalid type");
        }
        // Plain, unsigned and _Bool fields of at most 32 bits are what the rest of the class
        // handles; enum and 64-bit ones are turned away with their own message.
        if (m_types.kind(type) == tkEnum || m_types.is64(type)) {
            fail(d, "bit-fields of type '" + m_types.name(type) + "' are not supported: '" + shown + "'");
        }
        ExprPtr width = conditional();
        // conditional() has already folded constant operators, so a width such as 4 * 2 is a plain
        // constant here.
        if (width->m_eKind != eInt || !m_types.isInteger(width->m_dwType)) {
            fail(*width, "bit-field '" + shown + "' width not an integer constant");
        }
        // An unsigned width too large for int64_t is cut to its maximum. It then fails as too
        // wide, and not as negative.
        int64_t bits = m_types.isSigned(width->m_dwType) ? static_cast<int64_t>(width->m_qwValue)
                                                        : static_cast<int64_t>(std::min<uint64_t>(width->m_qwValue, INT64_MAX));
        if (bits < 0) {
            fail(*width, "negative width in bit-field '" + shown + "'");
        }
        // Zero is meaningful only without a name, as int : 0;.
        if (bits == 0 && !d.m_strName.empty()) {
            fail(*width, "zero width for bit-field '" + shown + "'");
        }
        // A _Bool field has one bit at most; others have the bits of their type, so int x : 33;
        // fails since 33 is more than 8 * 4.
        if (bits > (type == tkBool ? 1 : 8 * static_cast<int64_t>(m_types[type].m_dwSize))) {
            fail(*width, "width of '" + shown + "' exceeds its type");
        }
        Member member{d.m_strName, type, 0};
        // A named member with a nonzero m_dwBitSize is what later code recognises as a bit-field;
        // ordinary members leave it at 0.
        member.m_dwBitSize = static_cast<uint32_t>(bits);
        return member;
    }

    // Works like recordSpecifier for tags, but enumerators are entered as ordinary names of the
    // current scope. An enum without a body may come back incomplete.
    uint32_t enumSpecifier()
    {
        const Token &keyword = cur();
        next();
        refusePackedEnum(enumAttributes());
        std::string tag;
        if (cur().m_eKind == tIdent) {
            tag = cur().m_strText;
            next();
        } else if (!cur().is("{")) {
            fail(cur(), "expected '{' before " + describe(cur()));
        }
        uint32_t type = 0;
        bool found = false;
        if (!tag.empty()) {
            for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
                auto tagIt = it->m_tags.find(tag);
                if (tagIt != it->m_tags.end()) {
                    // A definition in an inner scope makes a new enum even if an outer one has the
                    // tag; any other mention refers to the outer one.
                    if (cur().is("{") && it != m_scopes.rbegin()) {
                        break;
                    }
                    type = tagIt->second;
                    found = true;
                    break;
                }
            }
            if (found && m_types.kind(type) != tkEnum) {
                fail(keyword, "'" + tag + "' defined as wrong kind of tag");
            }
        }
        // A lone expression has no access to the tags of the program, so an unknown one is refused
        // instead of being declared anew.
        if (!found && !tag.empty() && m_lookup != nullptr && !cur().is("{")) {
            fail(keyword, "enum tags are not visible in a lone expression: 'enum " + tag + "'");
        }
        if (!found) {
            type = m_types.newTagged(tkEnum, tag);
            if (!tag.empty()) {
                m_scopes.back().m_tags[tag] = type;
            }
        }
        if (!accept("{")) {
            return type;
        }
        if (m_types.isComplete(type)) {
            fail(keyword, "redefinition of 'enum " + tag + "'");
        }
        // Kept in 64 bits so that counting past the range of int shows. After an enumerator of
        // 2147483647 the next implicit value is 2147483648 and fails the range test; without a
        // next one there is no error.
        int64_t value = 0;
        std::vector<Enumerator> enumerators;
        do {
            // Tested at the top of the loop, which is what permits a comma after the last
            // enumerator.
            if (cur().is("}")) {
                break;
            }
            const Token &name = cur();
            if (name.m_eKind != tIdent) {
                fail(name, "expected identifier before " + describe(name));
            }
            next();
            if (accept("=")) {
                ExprPtr e = conditional();
                if (e->m_eKind != eInt || !m_types.isInteger(e->m_dwType)) {
                    fail(name, "enumerator value for '" + name.m_strText + "' is not an integer constant");
                }
                value = constantInteger(*e);
            }
            if (value < INT32_MIN || value > INT32_MAX) {
                fail(name, "enumerator value for '" + name.m_strText + "' is not an integer constant of type int");
            }
            // The name is declared after its value was read, so in A = A + 1 the right-hand A is
            // the one of an outer scope.
            Symbol *symbol = declareName(name, Symbol::kEnumConstant);
            symbol->m_dwType = tkInt;
            symbol->m_llValue = value;
            enumerators.push_back(Enumerator{name.m_strText, value});
            ++value;
        } while (accept(","));
        expect("}");
        refusePackedEnum(enumAttributes());
        // Fetched only now, because the value expressions may have added types to the table in the
        // meantime.
        TypeInfo &info = m_types.at(type);
        info.m_enumerators = std::move(enumerators);
        info.m_bComplete = true;
        return type;
    }

    const Token *enumAttributes()
    {
        const Attributes taken = attributes();
        ignoredWeak(taken.m_pWeak);
        ignoredSection(taken.m_pSection);
        if (taken.m_pAligned != nullptr) {
            fail(*taken.m_pAligned, "attribute 'aligned' on an enum is not supported");
        }
        return taken.m_pPacked;
    }

    // gcc gives a packed enum the smallest type that holds its values;
    // enums here are int.
    void refusePackedEnum(const Token *packed) const
    {
        if (packed != nullptr) {
            fail(*packed, "packed enums are not supported");
        }
    }

    // Enters a name in the innermost scope. Only a clash within that scope is an error; the same
    // name further out is merely hidden. Callers that hold no token make one up with the name and
    // position.
    Symbol *declareName(const Token &name, Symbol::EKind kind)
    {
        auto &names = m_scopes.back().m_names;
        auto it = names.find(name.m_strText);
        if (it != names.end()) {
            fail(name, "redeclaration of '" + name.m_strText + "'");
        }
        Symbol *symbol = m_unit.newSymbol();
        symbol->m_eKind = kind;
        symbol->m_strName = name.m_strText;
        symbol->m_dwModule = name.m_dwModule;
        symbol->m_dwLine = name.m_dwLine;
        symbol->m_dwColumn = name.m_dwColumn;
        names[name.m_strText] = symbol;
        return symbol;
    }

    // A declarator; abstract ones (no name) are allowed when `abstractOk`.
    // A parameter's may begin its arrays with static and qualifiers.
    Declarator declarator(uint32_t base, bool abstractOk, bool isParameter = false)
    {
        // Declarators recurse through their parentheses, so the depth is limited here as well.
        DepthGuard guard(*this, cur());
        Declarator result;
        uint32_t type = base;
        // Each star wraps the type built so far. Qualifiers after a star are skipped and leave no
        // trace in the pointer type.
        while (accept("*")) {
            type = m_types.pointerTo(type);
            while (cur().is("const") || cur().is("volatile") || cur().is("restrict") || isAttributeWord(cur())) {
                if (isAttributeWord(cur())) {
                    ignoredAttributes(attributes());
                } else {
                    next();
                }
            }
        }
        // A parenthesised inner declarator: its suffixes bind after ours.
        if (cur().is("(") && (ahead(1).is("*") || ahead(1).is("(") || ahead(1).is("[") ||
                              (ahead(1).m_eKind == tIdent && !isTypedefName(ahead(1))))) {
            // A parenthesis opens an inner declarator only if a star, another parenthesis, a
            // bracket or a name that is no typedef follows. In int (T) with T a typedef it is the
            // parameter list of an unnamed function.
            next();
            // What stands after the closing parenthesis applies to the base type first, so the
            // inner part is skipped, the suffixes are read, and then the position returns here.
            // For int (*p)[3] the suffix gives int[3], and the inner *p makes p a pointer to that.
            size_t inner = m_pos;
            int depth = 1;
            while (depth > 0) {
                // Without this test an unclosed parenthesis would loop forever, as next() does not
                // move past the last token.
                if (cur().m_eKind == tEnd) {
                    fail(cur(), "expected ')' before end of input");
                }
                if (cur().is("(")) {
                    ++depth;
                } else if (cur().is(")")) {
                    --depth;
                }
                next();
            }
            // Receives the parameter names of the outer suffixes and is then dropped, so the
            // result keeps only the names that the inner declarator reads.
            Declarator outer;
            type = suffixes(type, outer);
            size_t after = m_pos;
            // Goes back to the start of the inner part, now that the type it applies to is known.
            // The suffixes outside are not read a second time.
            m_pos = inner;
            result = declarator(type, abstractOk, isParameter);
            expect(")");
            // The expect above ended just before those suffixes; this jumps over them, as they are
            // already part of the type.
            m_pos = after;
            return result;
        }
        if (cur().m_eKind == tIdent) {
            result.m_strName = cur().m_strText;
            result.m_dwModule = cur().m_dwModule;
            result.m_dwLine = cur().m_dwLine;
            result.m_dwColumn = cur().m_dwColumn;
            next();
        } else {
            // Members, variables and functions need a name; parameters and type names come with
            // abstractOk and may go on without one.
            if (!abstractOk) {
                fail(cur(), "expected identifier or '(' before " + describe(cur()));
            }
            result.m_dwModule = cur().m_dwModule;
            result.m_dwLine = cur().m_dwLine;
            result.m_dwColumn = cur().m_dwColumn;
        }
        result.m_dwType = suffixes(type, result, isParameter);
        return result;
    }

    // Array and function suffixes, applied right to left. The first array
    // of a parameter's declarator may hold static and qualifiers (it is a
    // pointer); a prototype's arrays may be of unspecified length ([*]); an
    // array whose length is no constant, or whose elements are such arrays,
    // is a variable-length array.
    uint32_t suffixes(uint32_t base, Declarator &d, bool isParameter = false)
    {
        // One pair of brackets or parentheses after the name. They are collected first because the
        // type has to be built from the last one back to the first.
        struct Suffix {
            bool m_bArray;
            uint32_t m_dwCount;
            std::vector<uint32_t> m_params;
            bool m_bVariadic;
            const Token *m_pTok;
            ExprPtr m_length;             // a length known at run time
            bool m_bUnspecified = false;  // [*]
        };
        std::vector<Suffix> list;
        while (true) {
            const Token &tok = cur();
            if (accept("[")) {
                Suffix array{true, 0, {}, false, &tok, nullptr};
                bool isStatic = false;
                while (cur().is("static") || cur().is("const") || cur().is("volatile") || cur().is("restrict")) {
                    // list.empty() limits this to the first brackets: in a parameter int a[static
                    // 3][4] only the outermost array turns into a pointer.
                    if (!isParameter || !list.empty()) {
                        fail(tok, "static or type qualifiers in non-parameter array declarator");
                    }
                    isStatic = isStatic || cur().is("static");
                    next();
                }
                // The next token must be looked at as well, because [*p] is a length read through
                // a pointer.
                if (cur().is("*") && ahead(1).is("]")) {
                    if (m_iPrototypeDepth == 0) {
                        fail(tok, "'[*]' not allowed in other than function prototype scope");
                    }
                    next();
                    array.m_bUnspecified = true;
                    ++m_starArrays;
                } else if (!cur().is("]")) {
                    // Any assignment expression can be a length, not just a constant one, since
                    // variable-length arrays share this path.
                    ExprPtr e = rvalue(assignment());
                    if (!m_types.isInteger(e->m_dwType)) {
                        fail(*e, "size of array has non-integer type");
                    }
                    // A constant that came from an out-of-range shift carries m_bFolded and is no
                    // constant expression. int a[(1 << 32) + 4] therefore goes to the other branch
                    // and gets a run-time length.
                    if (e->m_eKind == eInt && !e->m_bFolded) {
                        int64_t n = constantInteger(*e);
                        if (n <= 0) {
                            fail(*e, n == 0 ? "zero-size array" : "size of array is negative");
                        }
                        // Bounds the count before it is cut to 32 bits. The size in bytes is
                        // checked later, when the element type is known.
                        if (n > 0x10000000) {
                            fail(*e, "size of array is too large");
                        }
                        array.m_dwCount = static_cast<uint32_t>(n);
                    } else {
                        array.m_length = std::move(e);
                    }
                } else if (isStatic) {
                    fail(cur(), "'static' may not be used without an array size");
                }
                expect("]");
                list.push_back(std::move(array));
            } else if (accept("(")) {
                Suffix s{false, 0, {}, false, &tok, nullptr};
                // Only the first list after the name belongs to the declared function itself, so
                // only its names are recorded.
                bool record = !d.m_bHasParams && list.empty();
                // A scope of its own keeps parameter names out of the surrounding scope.
                // functionDefinition enters the recorded symbols again for the body.
                m_scopes.emplace_back();  // parameter names and tags
                ++m_iPrototypeDepth;
                // (void) alone means no parameters. Empty parentheses lead to the same empty list.
                if (cur().is("void") && ahead(1).is(")")) {
                    next();
                } else if (!cur().is(")")) {
                    do {
                        // Nothing may follow the dots, so the list ends here and the closing
                        // parenthesis is expected next.
                        if (accept("...")) {
                            s.m_bVariadic = true;
                            break;
                        }
                        DeclSpec spec;
                        const Token &start = cur();
                        if (!declSpecifiers(spec, false)) {
                            fail(start, "expected declaration specifiers or '...' before " + describe(start));
                        }
                        Declarator p = declarator(spec.m_dwType, true, true);
                        ignoredAttributes(attributes());
                        uint32_t pt = p.m_dwType;
                        // Parameters of array or function type become pointers here, so the
                        // function type holds what is really passed: int a[3][4] arrives as a
                        // pointer to int[4].
                        if (m_types.kind(pt) == tkArray) {
                            pt = m_types.pointerTo(m_types[pt].m_dwTarget);
                        } else if (m_types.kind(pt) == tkFunction) {
                            pt = m_types.pointerTo(pt);
                        }
                        if (pt == tkVoid) {
                            fail(start, "parameter has incomplete type 'void'");
                        }
                        s.m_params.push_back(pt);
                        // Named here, so that the lengths of the arrays after it can use it.
                        Symbol *param = nullptr;
                        // A repeated name gets no second symbol; a null is recorded in its place.
                        // If the function is defined, declareName then reports the redeclaration.
                        if (!p.m_strName.empty() && m_scopes.back().m_names.count(p.m_strName) == 0) {
                            param = m_unit.newSymbol();
                            param->m_strName = p.m_strName;
                            param->m_dwType = pt;
                            param->m_byStorage = stParameter;
                            param->m_dwModule = p.m_dwModule;
                            param->m_dwLine = p.m_dwLine;
                            param->m_dwColumn = p.m_dwColumn;
                            m_scopes.back().m_names[p.m_strName] = param;
                        }
                        // All three vectors grow for each parameter, unnamed ones included, so
                        // that their indexes match the parameter numbers.
                        if (record) {
                            d.m_paramNames.push_back(p.m_strName);
                            d.m_paramPositions.emplace_back(p.m_dwLine, p.m_dwColumn);
                            d.m_paramSymbols.push_back(param);
                        }
                    } while (accept(","));
                }
                --m_iPrototypeDepth;
                m_scopes.pop_back();
                expect(")");
                if (record) {
                    d.m_bHasParams = true;
                }
                list.push_back(std::move(s));
            } else {
                break;
            }
        }
        uint32_t type = base;
        // From the last suffix to the first: for int a[2][3] the [3] applies first and gives
        // int[3], then [2] makes an array of two of those.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->m_bArray) {
                if (m_types.kind(type) == tkFunction) {
                    fail(*it->m_pTok, "declaration as array of functions");
                }
                if (!m_types.isComplete(type)) {
                    fail(*it->m_pTok, "array type has incomplete element type");
                }
                // An array is variable if its own length is, or if its elements are: in int
                // a[3][n] the outer length is constant but the size is not. Empty brackets are
                // left to the ordinary path.
                if (it->m_length != nullptr || it->m_bUnspecified || (m_types.isVariable(type) && it->m_dwCount != 0)) {
                    type = variableArray(type, std::move(it->m_length), it->m_dwCount, *it->m_pTok);
                    continue;
                }
                // The product is computed in 64 bits. With at most 0x1000000 bytes for an element
                // and 0x10000000 elements it stays far below overflow.
                if (static_cast<uint64_t>(m_types[type].m_dwSize) * it->m_dwCount > MAX_OBJECT_SIZE) {
                    fail(*it->m_pTok, "size of array is too large");
                }
                type = m_types.arrayOf(type, it->m_dwCount);
            } else {
                if (m_types.kind(type) == tkFunction) {
                    fail(*it->m_pTok, "function returning a function");
                }
                if (m_types.kind(type) == tkArray) {
                    fail(*it->m_pTok, "function returning an array");
                }
                type = m_types.functionOf(type, it->m_params, it->m_bVariadic);
            }
        }
        return type;
    }

    // ---- variable-length arrays ----------------------------------------------

    // A local the compiler keeps for itself (a size, a stack pointer): in
    // the frame of the function being read, or of the one whose parameters
    // are being read.
    Symbol *hiddenLocal(const Token &at)
    {
        // A lone expression has no frame to put such a local in.
        if (m_pFunction == nullptr && m_lookup != nullptr) {
            fail(at, "variable-length arrays are not supported in a lone expression");
        }
        Symbol *symbol = m_unit.newSymbol();
        symbol->m_dwType = tkUInt;
        symbol->m_byStorage = stLocal;
        symbol->m_bUsed = true;
        symbol->m_dwModule = at.m_dwModule;
        symbol->m_dwLine = at.m_dwLine;
        symbol->m_dwColumn = at.m_dwColumn;
        // Inside a function the slot is given at once. While the parameters of a function are read
        // there is no frame yet, so the symbol waits in m_pendingHidden.
        if (m_pFunction != nullptr) {
            symbol->m_iFrameOffset = -frameSlot(tkUInt, at);
        } else {
            m_pendingHidden.push_back(symbol);
        }
        return symbol;
    }

    // Builds an access to a local the compiler made itself, so no use is recorded for it.
    ExprPtr variable(const Symbol *symbol, const Token &at)
    {
        ExprPtr e = make(eVar, symbol->m_dwType, at);
        e->m_pSymbol = symbol;
        e->m_bLvalue = true;
        return e;
    }

    // A variable-length array type of `element`, with the computation of
    // its size in bytes from its length (a constant one for an array of
    // such arrays); a length of [*] is computed by no one.
    uint32_t variableArray(uint32_t element, ExprPtr length, uint32_t count, const Token &at)
    {
        const uint32_t type = m_types.variableArrayOf(element);
        // Both missing means [*]: the type exists for checks, but it has no entry in m_vlaSizes
        // and its size cannot be asked for.
        if (length == nullptr && count == 0) {
            return type;
        }
        // The elements themselves have an unknown size, as in [3][*], so nothing can be multiplied
        // and this type gets no size either.
        if (m_types.isVariable(element) && m_vlaSizes.count(element) == 0) {
            return type;
        }
        if (length == nullptr) {
            length = intConst(count, tkUInt, at);
        }
        // The size lives in a local computed once, so changing n after int a[n] does not change
        // sizeof a.
        Symbol *size = hiddenLocal(at);
        m_vlaSizes[type] = size;
        // Number of elements times element size, in unsigned 32-bit arithmetic. For int a[n][3]
        // this is n * 12. For int a[2][n] the inner type was built first and its local holds n *
        // 4, so the outer one is 2 times that local.
        ExprPtr bytes = make(eBinary, tkUInt, at);
        bytes->m_strOp = "*";
        bytes->m_dwOpType = tkUInt;
        bytes->m_a = convert(std::move(length), tkUInt);
        bytes->m_b = sizeOf(element, at);
        ExprPtr assign = make(eAssign, tkUInt, at);
        assign->m_a = variable(size, at);
        assign->m_b = std::move(bytes);
        // Queued and not run here. The flag notes whether a parameter list asked, because the
        // sizes of a mere prototype must not be computed.
        m_vlaSetup.emplace_back(std::move(assign), m_iPrototypeDepth > 0);
        return type;
    }

    // The size of a type as an expression: a constant, or for a
    // variable-length array the local its declaration computed.
    ExprPtr sizeOf(uint32_t type, const Token &at)
    {
        if (!m_types.isVariable(type)) {
            return intConst(m_types[type].m_dwSize, tkUInt, at);
        }
        const auto size = m_vlaSizes.find(type);
        // The type came from [*], which has no size to read.
        if (size == m_vlaSizes.end()) {
            fail(at, "invalid application of 'sizeof' to incomplete type '" + m_types.name(type) + "'");
        }
        return variable(size->second, at);
    }

    // The size computations asked for since `from` (those of parameter
    // lists only with `withPrototypes`), as one expression, or null.
    ExprPtr takeSetup(size_t from, bool withPrototypes, const Token &at)
    {
        // Joins the queued assignments with comma operators in the order they were made. The order
        // matters, since the size of an array reads the size of its element type computed before
        // it.
        ExprPtr chain;
        for (size_t i = from; i < m_vlaSetup.size(); ++i) {
            // An entry skipped here is still removed by the resize below, so a prototype's sizes
            // do not turn up in a later statement.
            if (m_vlaSetup[i].second && !withPrototypes) {
                continue;
            }
            if (chain == nullptr) {
                chain = std::move(m_vlaSetup[i].first);
                continue;
            }
            ExprPtr comma = make(eComma, tkUInt, at);
            comma->m_a = std::move(chain);
            comma->m_b = std::move(m_vlaSetup[i].first);
            chain = std::move(comma);
        }
        // The minimum keeps the resize from growing the vector again if it is already shorter than
        // the mark.
        m_vlaSetup.resize(std::min(from, m_vlaSetup.size()));
        return chain;
    }

    // An expression run before `e`, whose value it keeps.
    ExprPtr after(ExprPtr setup, ExprPtr e, const Token &at)
    {
        if (setup == nullptr) {
            return e;
        }
        // A comma expression runs the setup first and has the type and value of its right-hand
        // side.
        ExprPtr comma = make(eComma, e->m_dwType, at);
        comma->m_a = std::move(setup);
        comma->m_b = std::move(e);
        return comma;
    }

    uint32_t typeName()
    {
        DeclSpec spec;
        const Token &start = cur();
        if (!declSpecifiers(spec, false)) {
            fail(start, "expected a type name before " + describe(start));
        }
        Declarator d = declarator(spec.m_dwType, true);
        // declarator() accepts a name even where none is needed, so one in a type name is refused
        // afterwards.
        if (!d.m_strName.empty()) {
            fail(d, "unexpected name '" + d.m_strName + "' in a type name");
        }
        return d.m_dwType;
    }

    // Reads one declaration or function definition at file scope. Loose semicolons, static
    // assertions and assembly are taken first, since they have no declaration specifiers.
    void externalDeclaration()
    {
        const Token &start = cur();
        if (accept(";")) {
            return;
        }
        if (isStaticAssertion(start)) {
            staticAssertion();
            return;
        }
        if (isAsmWord(start) && ahead(1).is("(")) {
            fileScopeAsm();
            return;
        }
        DeclSpec spec;
        if (!declSpecifiers(spec, true)) {
            // An identifier that starts no type is almost surely a misspelt or undeclared type, so
            // the message says so.
            if (start.m_eKind == tIdent) {
                fail(start, "unknown type name '" + start.m_strText + "'");
            }
            fail(start, "expected declaration before " + describe(start));
        }
        if (accept(";")) {
            ignoredWeak(spec.m_pWeak);
            return;  // a tag declaration alone
        }
        bool first = true;
        do {
            // Counted from before the declarator, so that only a [*] written in this one can
            // refuse its definition.
            const size_t stars = m_starArrays;
            Declarator d = declarator(spec.m_dwType, false);
            const Attributes taken = declaratorEnd();
            ignoredPacked(taken.m_pPacked);
            // An attribute after the declarator is preferred as the position for messages;
            // otherwise the one among the specifiers, which covers all declarators of the line.
            const Token *weak = taken.m_pWeak != nullptr ? taken.m_pWeak : spec.m_pWeak;
            if (spec.m_bTypedef) {
                ignoredWeak(weak);
                if (m_types.isVariablyModified(d.m_dwType)) {
                    fail(d, "variably modified '" + d.m_strName + "' at file scope");
                }
                // Must come before declareTypedef, because it replaces the type that will be
                // named.
                typedefAttributes(d, spec, taken);
                declareTypedef(d);
            } else if (m_types.kind(d.m_dwType) == tkFunction) {
                refusePrivateWeak(d, spec, weak);
                Symbol *symbol = declareFunction(d, spec);
                noteLinkage(symbol, spec, weak, true);
                // Only the first declarator can start a function body, so int a, f(void) { } falls
                // through to the expected semicolon.
                if (first && cur().is("{")) {
                    if (m_starArrays != stars) {
                        fail(d, "'[*]' not allowed in other than function prototype scope");
                    }
                    // The definition takes the queued parameter sizes itself and ends at its
                    // brace, so this returns without the clean-up and the semicolon.
                    functionDefinition(symbol, d, spec);
                    return;
                }
            } else {
                if (m_types.isVariablyModified(d.m_dwType)) {
                    fail(d, "variably modified '" + d.m_strName + "' at file scope");
                }
                refusePrivateWeak(d, spec, weak);
                // declareGlobal also reads the initializer; the alignment is raised on the symbol
                // it returns.
                alignSymbol(declareGlobal(d, spec, weak), spec, taken);
            }
            // What a declaration's parameter lists computed is never run.
            m_vlaSetup.clear();
            // Slots were promised only to a definition; for a declaration the waiting locals are
            // forgotten together with the computations.
            m_pendingHidden.clear();
            first = false;
        } while (accept(","));
        expect(";");
    }

    static bool isStaticAssertion(const Token &tok)
    {
        return tok.m_eKind == tKeyword && tok.is("_Static_assert");
    }

    // _Static_assert ( constant [ , string-literal ] ) ; as gcc takes it in
    // every mode, where a declaration may stand (and among a record's
    // members): a true one declares nothing, a false one is an error at the
    // keyword with its text.
    void staticAssertion()
    {
        const Token &keyword = cur();
        next();
        expect("(");
        // The condition is used for its value only, so size computations it queues are thrown
        // away.
        const size_t setup = m_vlaSetup.size();
        const ExprPtr e = conditional();
        m_vlaSetup.resize(setup);
        bool hasText = false;
        std::string text;
        if (accept(",")) {
            if (cur().m_eKind != tString) {
                fail(cur(), "expected string literal before " + describe(cur()));
            }
            text = stringLiteral();
            hasText = true;
        }
        expect(")");
        if (!m_types.isInteger(e->m_dwType)) {
            fail(*e, "expression in static assertion is not an integer");
        }
        if (!isIntegerConstant(*e)) {
            fail(*e, "expression in static assertion is not constant");
        }
        // Any nonzero value is true. The error points at the keyword, while a condition that is no
        // constant is reported at the expression.
        if (e->m_qwValue == 0) {
            fail(keyword, hasText ? "static assertion failed: \"" + quotedText(clipped(text)) + "\""
                                  : std::string("static assertion failed"));
        }
        expect(";");
    }

    // A string's bytes as gcc writes them between quotes: a quote, a
    // backslash and an apostrophe escaped, control characters in octal;
    // bytes from 0x80 on (UTF-8 text) as they are.
    static std::string quotedText(const std::string &bytes)
    {
        std::string quoted;
        for (char c : bytes) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\' || c == '\'') {
                quoted += '\\';
                quoted += c;
            } else if (byte < 0x20 || byte == 0x7F) {
                // A backslash, three octal digits and the ending zero take five bytes of the
                // eight; a newline comes out as \012.
                char octal[8];
                std::snprintf(octal, sizeof(octal), "\\%03o", byte);
                quoted += octal;
            } else {
                quoted += c;
            }
        }
        return quoted;
    }

    // After a declarator: its attributes. gcc's asm label, which names the
    // symbol for the assembler, is refused.
    Attributes declaratorEnd()
    {
        // The parenthesis is part of the test, so a bare word asm elsewhere is not taken for a
        // label.
        if (isAsmWord(cur()) && ahead(1).is("(")) {
            fail(cur(), "inline assembly naming a declaration's symbol (asm(\"name\") after a declarator) is not supported");
        }
        return attributes();
    }

    // A weak symbol is one the linker may replace: only one of external linkage.
    void refusePrivateWeak(const Declarator &d, const DeclSpec &spec, const Token *weak) const
    {
        if (weak != nullptr && spec.m_bStatic) {
            fail(d, "weak declaration of '" + d.m_strName + "' must be public");
        }
    }

    // What a file-scope declaration of a name of external linkage says of
    // its linking in this file.
    void noteLinkage(Symbol *symbol, const DeclSpec &spec, const Token *weak, bool isFunction)
    {
        // The flags only ever gain, so the order of the declarations in a file does not matter.
        FileLinkage &linkage = m_linkage[symbol];
        if (isFunction) {
            // One declaration without inline, or with extern, is enough to make the definition
            // external: inline int f(void) { ... } followed by extern int f(void); defines f for
            // other files too.
            linkage.m_bExternal = linkage.m_bExternal || !spec.m_bInline || spec.m_bExtern;
            linkage.m_bInline = linkage.m_bInline || spec.m_bInline;
        }
        // A static symbol is not visible to the linker, so weak does not apply to it. The Unit's
        // set collects the weak names across files.
        if (weak != nullptr && symbol->m_byStorage != stStaticGlobal) {
            linkage.m_bWeak = true;
            m_unit.m_weak.insert(symbol);
        }
    }

    // Basic inline assembly at file scope: only what puts no code there.
    void fileScopeAsm()
    {
        const Token &tok = cur();
        std::string text;
        const bool hasOperands = asmOperands(text);
        expect(";");
        const std::string refusal = asmRefusal(text, hasOperands);
        if (!refusal.empty()) {
            fail(tok, refusal);
        }
    }

    // gcc's asm [qualifiers] ( template [: outputs [: inputs [: clobbers [:
    // labels]]]] ) up to its ')': the template, and whether operands (not
    // clobbers) are given.
    bool asmOperands(std::string &text)
    {
        // Starts on the asm word itself, and leaves the position behind the closing parenthesis;
        // the semicolon is the caller's.
        next();
        while (cur().is("volatile") || cur().is("inline") || cur().is("goto")) {
            next();
        }
        expect("(");
        if (cur().m_eKind != tString) {
            fail(cur(), "expected string literal before " + describe(cur()));
        }
        text = stringLiteral();
        bool hasOperands = false;
        // The four sections are counted by their colons, and the loop stops at the first one
        // missing. In asm("" ::: "memory") sections 1 and 2 are empty and 3 holds the clobber, so
        // hasOperands stays false.
        for (int section = 1; section <= 4 && accept(":"); ++section) {
            if (section == 3) {
                // Clobbers: what the assembly changes besides its operands.
                while (cur().m_eKind == tString) {
                    stringLiteral();
                    if (!accept(",")) {
                        break;
                    }
                }
                // Goes on with the next section; clobbers are read to get past them and do not
                // count as operands.
                continue;
            }
            while (!cur().is(":") && !cur().is(")")) {
                hasOperands = true;
                if (section == 4) {
                    next();  // a label of asm goto
                } else {
                    if (accept("[")) {
                        // Skips the symbolic name of an operand, as in [out] "=r"(x), whatever
                        // token it is.
                        next();
                        expect("]");
                    }
                    if (cur().m_eKind != tString) {
                        fail(cur(), "expected string literal before " + describe(cur()));
                    }
                    stringLiteral();
                    expect("(");
                    // The operand is parsed to find where it ends and its tree is dropped, because
                    // assembly with operands is refused anyway.
                    expression();
                    expect(")");
                }
                if (!accept(",")) {
                    break;
                }
            }
        }
        expect(")");
        return hasOperands;
    }

    // Empty when the target runs a template: lines of nop only (an empty
    // one is a barrier, which this compiler, moving no memory access,
    // keeps anyway); else why it is refused.
    static std::string asmRefusal(const std::string &text, bool hasOperands)
    {
        if (hasOperands) {
            return std::string("inline assembly with operands is not supported: ") + ASM_TAKEN;
        }
        // Zero is a good answer here: an empty template has no nops and is accepted as a barrier.
        if (asmNops(text) < 0) {
            return "inline assembly \"" + shownText(text) + "\" is not supported: " + ASM_TAKEN;
        }
        return std::string();
    }

    // The nops of a template, -1 when it holds anything else.
    static int64_t asmNops(const std::string &text)
    {
        // Pieces end at a newline or a semicolon. "nop; NOP\n" splits into nop, NOP and an empty
        // rest, and yields 2.
        int64_t nops = 0;
        size_t start = 0;
        // Equality is included so that an empty template, or an empty rest after a trailing
        // separator, still gets one pass.
        while (start <= text.size()) {
            size_t end = text.find_first_of("\n;", start);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(start, end - start);
            const size_t first = line.find_first_not_of(" \t\r");
            // A piece of blanks only becomes empty; taking substr from npos would throw.
            line = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
            for (char &c : line) {
                // Only the letters A to Z are lowered, by arithmetic, so the result does not
                // depend on the locale.
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            if (line == "nop") {
                ++nops;
            } else if (!line.empty()) {
                return -1;
            }
            start = end + 1;
        }
        return nops;
    }

    // Assembly that is not supported raises no error at this point. Whether it matters depends on
    // whether the function is emitted at all, which linkDefinitions finds out.
    StmtPtr asmStatement()
    {
        const Token &tok = cur();
        std::string text;
        const bool hasOperands = asmOperands(text);
        expect(";");
        StmtPtr s = newStmt(sAsm, tok);
        // In an assembly statement m_strLabel holds the reason for refusal, or is empty when the
        // statement can run; m_qwCase then holds the number of nops.
        s->m_strLabel = asmRefusal(text, hasOperands);
        if (s->m_strLabel.empty()) {
            s->m_qwCase = static_cast<uint64_t>(asmNops(text));
        } else if (m_pFunction->m_strAsmRefusal.empty()) {
            m_pFunction->m_strAsmRefusal = s->m_strLabel;
            m_pFunction->m_dwAsmModule = tok.m_dwModule;
            m_pFunction->m_dwAsmLine = tok.m_dwLine;
            m_pFunction->m_dwAsmColumn = tok.m_dwColumn;
        }
        return s;
    }

    // Whether an asm word begins inline assembly here (asm, no keyword of
    // C99, may name something of the program).
    bool startsAsm(const Token &tok) const
    {
        // Only the plain spelling asm can be a name of the program, so a declaration hides it; the
        // spellings with underscores mean assembly regardless.
        if (!isAsmWord(tok) || (tok.m_strText == "asm" && lookup(tok.m_strText) != nullptr)) {
            return false;
        }
        // Looks at the token after the current one, so tok must be the current token.
        const Token &after = ahead(1);
        return after.is("(") || after.is("volatile") || after.is("inline") || after.is("goto");
    }

    // A typedef's aligned attribute gives the type it names its alignment
    // (lower or higher, as gcc does); it has no section.
    void typedefAttributes(Declarator &d, const DeclSpec &spec, const Attributes &taken)
    {
        // The position is taken from whichever place has the attribute, the specifiers first.
        refuseSection(spec.m_pSection != nullptr ? spec.m_pSection : taken.m_pSection, d.m_strName);
        const Token *aligned = taken.m_pAligned != nullptr ? taken.m_pAligned : spec.m_pAligned;
        if (aligned == nullptr) {
            return;
        }
        // A function type has no alignment to change, so this is a warning and not an error.
        if (m_types.kind(d.m_dwType) == tkFunction) {
            ignoredAligned(aligned);
            return;
        }
        if (!m_types.isComplete(d.m_dwType) || m_types.isVariable(d.m_dwType)) {
            fail(*aligned, "attribute 'aligned' on a typedef of an incomplete or variable-length type is not "
                           "supported: '" + d.m_strName + "'");
        }
        // Changes the type in the declarator, so the typedef declared from it afterwards names the
        // aligned type.
        d.m_dwType = m_types.alignedAs(d.m_dwType, std::max(spec.m_dwAligned, taken.m_dwAligned));
    }

    // An object's aligned attributes, wherever they stand, raise its own
    // alignment (never below its type's); its section is taken, the
    // simulator placing every object in its own layout.
    void alignSymbol(Symbol *symbol, const DeclSpec &spec, const Attributes &taken)
    {
        // The symbol's own value takes part, so an alignment given by an earlier declaration is
        // not lowered by a later one.
        symbol->m_dwAlign = std::max({symbol->m_dwAlign, spec.m_dwAligned, taken.m_dwAligned});
    }

    // Typedefs are entered in the current scope like other names, but repeating one with the same
    // type is allowed, as headers often do.
    void declareTypedef(const Declarator &d)
    {
        Token name;
        name.m_strText = d.m_strName;
        name.m_dwModule = d.m_dwModule;
        name.m_dwLine = d.m_dwLine;
        name.m_dwColumn = d.m_dwColumn;
        auto &names = m_scopes.back().m_names;
        auto it = names.find(d.m_strName);
        // Only the same type passes. A different one goes on to declareName, which reports the
        // redeclaration.
        if (it != names.end() && it->second->m_eKind == Symbol::kTypedef && it->second->m_dwType == d.m_dwType) {
            return;  // a repeated identical typedef is allowed
        }
        Symbol *symbol = declareName(name, Symbol::kTypedef);
        symbol->m_dwType = d.m_dwType;
        TypeInfo &named = m_types.at(d.m_dwType);
        const bool isTagged = named.m_eKind == tkStruct || named.m_eKind == tkUnion || named.m_eKind == tkEnum;
        // An untagged record or enum takes the first typedef name given to it: in typedef struct {
        // int x; } P, Q; the type is known as P.
        if (isTagged && named.m_strTag.empty() && named.m_strTypedefName.empty()) {
            named.m_strTypedefName = d.m_strName;
        }
        // The Unit's list takes file-scope typedefs only; those inside functions vanish with their
        // scope.
        if (m_scopes.size() == 1) {
            m_unit.addTypedef(Typedef{d.m_strName, d.m_dwType, d.m_dwModule});
        }
    }

    // Links a file-scope name with external linkage across the source files.
    Symbol *external(const Declarator &d, Symbol::EKind kind, bool isStatic)
    {
        // The file's own scope is asked first and the Unit's externals second. A name found here
        // has been declared in this file, whether static or not.
        auto &names = m_scopes.back().m_names;
        auto local = names.find(d.m_strName);
        if (local != names.end()) {
            Symbol *symbol = local->second;
            if (symbol->m_eKind != kind || !m_types.compatible(symbol->m_dwType, d.m_dwType)) {
                fail(d, "conflicting types for '" + d.m_strName + "'");
            }
            // Completes an array declared without its length: after extern int a[]; a later int
            // a[10]; gives the shared symbol the sized type.
            if (m_types.kind(d.m_dwType) == tkArray && m_types[d.m_dwType].m_dwCount != 0) {
                symbol->m_dwType = d.m_dwType;
            }
            return symbol;
        }
        Symbol *symbol = nullptr;
        // Static names skip the Unit's map, so each file gets a symbol of its own and two files
        // can both have a static count.
        if (!isStatic) {
            auto it = m_unit.m_externals.find(d.m_strName);
            if (it != m_unit.m_externals.end()) {
                symbol = it->second;
                if (symbol->m_eKind != kind || !m_types.compatible(symbol->m_dwType, d.m_dwType)) {
                    fail(d, "conflicting types for '" + d.m_strName + "'");
                }
                if (m_types.kind(d.m_dwType) == tkArray && m_types[d.m_dwType].m_dwCount != 0) {
                    symbol->m_dwType = d.m_dwType;
                }
            }
        }
        if (symbol == nullptr) {
            symbol = m_unit.newSymbol();
            symbol->m_eKind = kind;
            symbol->m_strName = d.m_strName;
            symbol->m_dwType = d.m_dwType;
            symbol->m_dwModule = d.m_dwModule;
            symbol->m_dwLine = d.m_dwLine;
            symbol->m_dwColumn = d.m_dwColumn;
            symbol->m_byStorage = isStatic ? stStaticGlobal : stGlobal;
            if (!isStatic) {
                m_unit.m_externals[d.m_strName] = symbol;
            }
        }
        // Also entered for a symbol that came from another file, so that this file can now see the
        // name.
        names[d.m_strName] = symbol;
        return symbol;
    }

    Symbol *declareFunction(const Declarator &d, const DeclSpec &spec)
    {
        uint32_t result = m_types[d.m_dwType].m_dwTarget;
        if (m_types.kind(result) == tkArray || m_types.kind(result) == tkFunction) {
            fail(d, "function cannot return this type");
        }
        // Scope size above one means the declaration stands inside a function.
        if (m_scopes.size() > 1) {
            // A block-scope function declaration names the file-scope function.
            Symbol *symbol = nullptr;
            auto it = m_unit.m_externals.find(d.m_strName);
            if (it != m_unit.m_externals.end()) {
                symbol = it->second;
                if (symbol->m_eKind != Symbol::kFunction || !m_types.compatible(symbol->m_dwType, d.m_dwType)) {
                    fail(d, "conflicting types for '" + d.m_strName + "'");
                }
            } else {
                symbol = m_unit.newSymbol();
                symbol->m_eKind = Symbol::kFunction;
                symbol->m_strName = d.m_strName;
                symbol->m_dwType = d.m_dwType;
                symbol->m_dwModule = d.m_dwModule;
                symbol->m_dwLine = d.m_dwLine;
                symbol->m_dwColumn = d.m_dwColumn;
                m_unit.m_externals[d.m_strName] = symbol;
            }
            // The symbol is shared through m_externals, but the name is visible only until this
            // block ends.
            m_scopes.back().m_names[d.m_strName] = symbol;
            return symbol;
        }
        return external(d, Symbol::kFunction, spec.m_bStatic);
    }

    // Handles a variable at file scope with its initializer, if there is one. An entry in
    // m_globals is its storage, and the symbol's m_iGlobal is the index of the entry linked to it.
    Symbol *declareGlobal(const Declarator &d, const DeclSpec &spec, const Token *weak)
    {
        if (d.m_dwType == tkVoid) {
            fail(d, "variable '" + d.m_strName + "' declared void");
        }
        // The name is declared before the initializer is read, so an object can take its own
        // address: void *p = &p;.
        Symbol *symbol = external(d, Symbol::kVariable, spec.m_bStatic);
        bool hasInit = cur().is("=");
        if (hasInit && spec.m_bExtern && m_scopes.size() > 1) {
            fail(cur(), "'" + d.m_strName + "' has both 'extern' and initializer");
        }
        const bool isExternal = symbol->m_byStorage == stGlobal;
        if (isExternal) {
            noteLinkage(symbol, spec, weak, false);
            // Without extern and without a value the declaration only suggests a definition, and
            // one with a value may follow here or in another file.
            if (!spec.m_bExtern && !hasInit) {
                m_linkage[symbol].m_bTentative = true;
            }
        }
        // extern int x; reserves no storage, but extern int x = 1; at file scope is a definition.
        if (!spec.m_bExtern || hasInit) {
            // Storage is made once for a symbol. Repeated tentative declarations, even in other
            // files, share the entry.
            if (symbol->m_iGlobal < 0) {
                symbol->m_iGlobal = static_cast<int32_t>(m_unit.m_globals.size());
                GlobalDef global;
                global.m_pSymbol = symbol;
                global.m_dwModule = d.m_dwModule;
                global.m_strName = d.m_strName;
                global.m_dwLine = d.m_dwLine;
                global.m_dwColumn = d.m_dwColumn;
                m_unit.m_globals.push_back(std::move(global));
            }
            symbol->m_bDefined = true;
        }
        if (hasInit) {
            next();
            int32_t index = symbol->m_iGlobal;
            // The entry already has a value. In the same file, or for a static, that is a plain
            // redefinition; otherwise the new value goes into an entry of its own.
            if (m_unit.m_globals[index].m_bHasInit) {
                if (!isExternal || m_definedHere.count(symbol) != 0) {
                    fail(d, "redefinition of '" + d.m_strName + "'");
                }
                // Another file's definition: which one is linked is known
                // once this file is read (one may be weak).
                index = static_cast<int32_t>(m_unit.m_globals.size());
                GlobalDef global;
                global.m_pSymbol = symbol;
                global.m_dwModule = d.m_dwModule;
                global.m_strName = d.m_strName;
                global.m_dwLine = d.m_dwLine;
                global.m_dwColumn = d.m_dwColumn;
                m_unit.m_globals.push_back(std::move(global));
            }
            // A copy, because initializer() changes it when the array length comes from the
            // values: int a[] = {1, 2, 3}; turns it into int[3], which is then stored back.
            uint32_t type = symbol->m_dwType;
            Initializer init = initializer(type);
            symbol->m_dwType = type;
            // Looked up again by index: reading the initializer can append string literals and
            // compound literals to m_globals, so an earlier reference might no longer be valid.
            GlobalDef &again = m_unit.m_globals[index];
            again.m_init = std::move(init);
            again.m_bHasInit = true;
            if (isExternal) {
                m_definedHere.insert(symbol);
                m_definitions.push_back(Definition{symbol, false, index, d.m_dwModule, d.m_dwLine, d.m_dwColumn});
            }
        }
        return symbol;
    }

    void functionDefinition(Symbol *symbol, const Declarator &d, const DeclSpec &spec)
    {
        const bool isStatic = spec.m_bStatic || symbol->m_byStorage == stStaticGlobal;
        // Another file may define it too: which definition is linked is
        // known once this file is read (one may be weak or inline).
        if (symbol->m_iFunction >= 0 && (isStatic || m_definedHere.count(symbol) != 0)) {
            // Static functions belong to one file, so for them any second body is an error; for
            // external ones only a second body in this file is.
            fail(d, "redefinition of '" + d.m_strName + "'");
        }
        // This refers into the type table. The parameter types are copied from it below, before
        // the body can add new types.
        const TypeInfo &ft = m_types[d.m_dwType];
        uint32_t result = ft.m_dwTarget;
        if (result != tkVoid && !m_types.isComplete(result)) {
            fail(d, "return type is an incomplete type");
        }
        symbol->m_bDefined = true;
        const int32_t index = static_cast<int32_t>(m_unit.m_functions.size());
        // The first definition of all is linked for the moment; linkFile may point the symbol at a
        // stronger one. It is set before the body is read.
        if (symbol->m_iFunction < 0) {
            symbol->m_iFunction = index;
        }
        if (!isStatic) {
            m_definedHere.insert(symbol);
            m_definitions.push_back(Definition{symbol, true, index, d.m_dwModule, d.m_dwLine, d.m_dwColumn});
        }
        m_unit.m_functions.emplace_back();
        FunctionDef &fn = m_unit.m_functions.back();
        fn.m_pSymbol = symbol;
        fn.m_dwModule = d.m_dwModule;
        fn.m_dwLine = d.m_dwLine;
        fn.m_bStatic = isStatic;
        // The inline may stand on this definition or on an earlier declaration, which m_linkage
        // remembers. Functions marked here are emitted only if something emitted uses them.
        fn.m_bStaticInline = isStatic && (spec.m_bInline || m_linkage[symbol].m_bInline);
        fn.m_bStructReturn = m_types.isRecord(result);
        m_iFunctionIndex = index;
        // From here on the frame belongs to this function; frameSlot and hiddenLocal depend on the
        // three members set here.
        m_pFunction = &fn;
        m_iFrameSize = 0;
        Token at;
        at.m_dwModule = d.m_dwModule;
        at.m_dwLine = d.m_dwLine;
        at.m_dwColumn = d.m_dwColumn;
        // The sizes of variable-length arrays that the parameters' types
        // hold are computed on entry, in locals of this frame.
        for (Symbol *hidden : m_pendingHidden) {
            hidden->m_iFrameOffset = -frameSlot(tkUInt, at);
        }
        m_pendingHidden.clear();
        // Takes everything queued, prototypes included, because this list is the function's own
        // and its sizes are needed. The statement that runs them is put in front of the body at
        // the end.
        ExprPtr setup = takeSetup(0, true, at);
        // What follows is state of one function only. Entries left by the previous function would
        // make jumps compare against arrays that no longer exist.
        m_vlaChain.clear();
        m_breakDepths.clear();
        m_continueDepths.clear();
        m_switchDepths.clear();
        m_jumps.clear();
        m_labelChains.clear();
        // Parameters and the outermost block share this scope, as block(false) opens none. A local
        // in that block can therefore not reuse the name of a parameter.
        m_scopes.emplace_back();
        // As usual on i386, the first argument lies at FP + 8, above the saved FP and the return
        // address. A function that returns a record finds the hidden address of the result there,
        // which moves its arguments to 12.
        int32_t offset = fn.m_bStructReturn ? 12 : 8;
        std::vector<uint32_t> params = ft.m_params;
        for (size_t i = 0; i < params.size(); ++i) {
            // A prototype may leave names out, a definition may not.
            if (i >= d.m_paramNames.size() || d.m_paramNames[i].empty()) {
                auto pos = i < d.m_paramPositions.size() ? d.m_paramPositions[i] : std::make_pair(d.m_dwLine, d.m_dwColumn);
                fail(pos.first, pos.second, "parameter name omitted");
            }
            // Also allowed in a prototype and not in a definition, which needs the size to find
            // the next argument.
            if (!m_types.isComplete(params[i])) {
                fail(d.m_paramPositions[i].first, d.m_paramPositions[i].second,
                     "parameter " + std::to_string(i + 1) + " ('" + d.m_paramNames[i] + "') has incomplete type");
            }
            Token name;
            name.m_strText = d.m_paramNames[i];
            name.m_dwModule = module();
            name.m_dwLine = d.m_paramPositions[i].first;
            name.m_dwColumn = d.m_paramPositions[i].second;
            // The symbol its list declared, which the lengths of arrays after it name.
            Symbol *param = i < d.m_paramSymbols.size() ? d.m_paramSymbols[i] : nullptr;
            // The recorded symbol is reused, because length expressions already point at it: in
            // f(int n, int a[][n]) the queued size reads that very n. A null entry stands for a
            // repeated name, which declareName refuses.
            if (param == nullptr || m_scopes.back().m_names.count(name.m_strText) != 0) {
                param = declareName(name, Symbol::kVariable);
            } else {
                m_scopes.back().m_names[name.m_strText] = param;
            }
            param->m_dwType = params[i];
            param->m_byStorage = stParameter;
            param->m_iFrameOffset = offset;
            param->m_iSlotOffset = offset;
            // In f(int a, long long b) the slot of b is at 12, no multiple of 8. m_iFrameOffset
            // then becomes a place in the frame, while m_iSlotOffset stays 12 and tells where the
            // caller put the value.
            if (m_types.is64(params[i]) && offset % 8 != 0) {
                // FP is a multiple of 8: gcc -m32 aligns such a parameter to 8 as any
                // variable of its type, in a copy made at entry.
                param->m_iFrameOffset = -frameSlot(params[i], name);
            }
            // Arguments take whole 4-byte words: a char moves the offset by 4 and a struct of 5
            // bytes by 8.
            offset += static_cast<int32_t>((m_types[params[i]].m_dwSize + 3) / 4 * 4);
            fn.m_params.push_back(param);
        }
        m_labels.clear();
        m_gotos.clear();
        StmtPtr body = block(false);
        // Possible only now, since a label may come after the goto that names it.
        for (const Token *name : m_gotos) {
            if (m_labels.count(name->m_strText) == 0) {
                fail(*name, "label '" + name->m_strText + "' used but not defined");
            }
        }
        checkJumps();
        // The sizes go in front of the other statements of the body, so that sizeof and pointer
        // arithmetic on the parameters find them computed.
        if (setup != nullptr) {
            StmtPtr sizes = newStmt(sExpr, at);
            sizes->m_expr = std::move(setup);
            body->m_children.insert(body->m_children.begin(), std::move(sizes));
        }
        // Fetched by index instead of through the reference taken before the body was read.
        FunctionDef &done = m_unit.m_functions[static_cast<size_t>(index)];
        done.m_body = std::move(body);
        done.m_dwEndLine = done.m_body->m_dwEndLine;
        // Final only at this point, since locals, hidden locals, compound literals and results of
        // record calls have all drawn from it.
        done.m_dwFrameSize = static_cast<uint32_t>(m_iFrameSize);
        // m_bUsed is set when primary() meets the name. Locals the compiler made for compound
        // literals carry it from the start and give no warning.
        for (const Symbol *local : done.m_locals) {
            if (!local->m_bUsed) {
                m_unit.m_warnings.push_back(CompileWarning{local->m_dwModule, local->m_dwLine, local->m_dwColumn,
                                                           "unused variable '" + local->m_strName + "'"});
            }
        }
        m_scopes.pop_back();
        m_pFunction = nullptr;
        m_iFunctionIndex = -1;
    }

    // A goto may leave the scope of variable-length arrays (SP is set back
    // to where the first of them was taken), never enter one.
    void checkJumps()
    {
        // Both chains list the arrays in scope, outermost first. A jump is fine if the label's
        // chain is the beginning of the chain at the goto.
        for (const Jump &jump : m_jumps) {
            const std::vector<Symbol *> &target = m_labelChains[jump.m_pName->m_strText];
            // Fails when the label sits deeper, or within another array's scope: from no arrays to
            // a label with one in scope, that array would never have been taken from the stack.
            if (target.size() > jump.m_chain.size() || !std::equal(target.begin(), target.end(), jump.m_chain.begin())) {
                fail(*jump.m_pStmt, "jump into scope of identifier with variably modified type");
            }
            if (jump.m_chain.size() > target.size()) {
                // The first array the jump leaves: from arrays a and b to a label where only a is
                // in scope, SP comes back from the slot of b.
                jump.m_pStmt->m_pStackSlot = jump.m_chain[target.size()];
            }
        }
    }

    [[noreturn]] void fail(const Stmt &s, const std::string &message) const
    {
        throw CompileError{s.m_dwModule, s.m_dwLine, s.m_dwColumn, message};
    }

    // The end of a file: the definitions it made of names of external
    // linkage are weighed against other files' (a strong one over a weak
    // one, both over inline definitions); two strong ones are a
    // redefinition.
    void linkFile()
    {
        // Runs through the definitions in source order. A symbol keeps one entry in m_linked with
        // the winner so far, over all files read until now.
        for (const Definition &definition : m_definitions) {
            Symbol *symbol = definition.m_pSymbol;
            const FileLinkage &linkage = m_linkage[symbol];
            // The comparison below needs the enumerators to rise from inline only to weak to
            // strong. A function whose declarations here are all inline without extern ranks
            // lowest.
            const Unit::EStrength strength = definition.m_bFunction && !linkage.m_bExternal ? Unit::lsInlineOnly
                                             : linkage.m_bWeak                             ? Unit::lsWeak
                                                                                           : Unit::lsStrong;
            if (definition.m_bFunction) {
                m_unit.m_functions[static_cast<size_t>(definition.m_iIndex)].m_bInlineOnly = strength == Unit::lsInlineOnly;
            }
            const auto linked = m_unit.m_linked.find(symbol);
            // The first file that defines the name links it without a contest.
            if (linked == m_unit.m_linked.end()) {
                m_unit.m_linked.emplace(symbol, Unit::Linked{definition.m_iIndex, strength});
                linkTo(symbol, definition.m_bFunction, definition.m_iIndex);
                continue;
            }
            if (strength == Unit::lsStrong && linked->second.m_eStrength == Unit::lsStrong) {
                throw CompileError{definition.m_dwModule, definition.m_dwLine, definition.m_dwColumn,
                                   "redefinition of '" + symbol->m_strName + "'"};
            }
            // Example: a weak handler in the first file and a strong one in the second. The strong
            // one ranks higher, so the first is unlinked and the symbol points to the new index.
            if (strength > linked->second.m_eStrength) {
                unlink(symbol, definition.m_bFunction, linked->second.m_iIndex);
                linked->second = Unit::Linked{definition.m_iIndex, strength};
                linkTo(symbol, definition.m_bFunction, definition.m_iIndex);
            } else {
                // An equal or weaker newcomer loses, so of two weak definitions the one read first
                // stays.
                unlink(symbol, definition.m_bFunction, definition.m_iIndex);
            }
        }
        // Runs over all symbols the file noted, not just the defined ones. linkDefinitions uses
        // the result to let int x; win over a weak int x = 5; elsewhere.
        for (const auto &entry : m_linkage) {
            if (entry.second.m_bTentative && !entry.second.m_bWeak) {
                m_unit.m_strongTentative.insert(entry.first);
            }
        }
        // A use in a file where the name is weak does not need a definition.
        for (size_t i = m_firstUse; i < m_unit.m_uses.size(); ++i) {
            Unit::Use &use = m_unit.m_uses[i];
            // The const_cast only makes the pointer fit the key type of the map; nothing is
            // written through it.
            const auto linkage = m_linkage.find(const_cast<Symbol *>(use.m_pSymbol));
            use.m_bWeak = linkage != m_linkage.end() && linkage->second.m_bWeak;
        }
    }

    void linkTo(Symbol *symbol, bool isFunction, int32_t index)
    {
        (isFunction ? symbol->m_iFunction : symbol->m_iGlobal) = index;
    }

    // A definition that another one replaces: a function is not linked, a
    // global's storage keeps no name.
    void unlink(Symbol *symbol, bool isFunction, int32_t index)
    {
        // The body stays in m_functions and is only marked, so the indexes held elsewhere remain
        // right.
        if (isFunction) {
            m_unit.m_functions[static_cast<size_t>(index)].m_bLinked = false;
            return;
        }
        // The entry keeps its place for the same reason. The type is copied before the symbol is
        // cut off, as the entry then has no other way to tell it.
        GlobalDef &global = m_unit.m_globals[static_cast<size_t>(index)];
        global.m_dwType = symbol->m_dwType;
        global.m_pSymbol = nullptr;
    }

    // ---- initializers ------------------------------------------------------

    // Parses an initializer for an object of `type` (an array of unknown size
    // gets its size here).
    Initializer initializer(uint32_t &type)
    {
        // Initializers become a flat list of items, each with an offset, a type and either an
        // expression or bytes. Nested braces leave no trace other than the offsets.
        Initializer init;
        if (m_types.isRecord(type) || m_types.kind(type) == tkArray) {
            init.m_bAggregate = true;
            if (!m_types.isComplete(type) && m_types.kind(type) != tkArray) {
                fail(cur(), "variable has initializer but incomplete type");
            }
            // Braces, or a string for an array of characters, are filled piece by piece; other
            // records go on to the expression form below.
            if (cur().is("{") || (cur().m_eKind == tString && isCharArray(type))) {
                const Token &start = cur();
                uint32_t size = aggregate(type, 0, init, true);
                // The length was left open, so the number of elements used becomes the length. The
                // caller sees it through the type reference and has to store it in its symbol.
                if (m_types.kind(type) == tkArray && m_types[type].m_dwCount == 0) {
                    if (static_cast<uint64_t>(m_types[m_types[type].m_dwTarget].m_dwSize) * size > MAX_OBJECT_SIZE) {
                        fail(start, "size of array is too large");
                    }
                    type = m_types.arrayOf(m_types[type].m_dwTarget, size);
                }
                return init;
            }
            // A struct initialised by an expression of its type.
            if (m_types.isRecord(type)) {
                // A record copied whole, as in struct P a = b;. It is a single item and not an
                // aggregate.
                ExprPtr e = assignment();
                init.m_bAggregate = false;
                init.m_items.push_back(InitItem{0, type, convertForAssign(std::move(e), type, "initialization"), {}});
                return init;
            }
            fail(cur(), "invalid initializer");
        }
        if (accept("{")) {
            // A scalar in braces.
            ExprPtr e = assignment();
            // A comma before the closing brace is allowed here too: int x = {5,};.
            accept(",");
            expect("}");
            init.m_items.push_back(InitItem{0, type, convertForAssign(std::move(e), type, "initialization"), {}});
            return init;
        }
        ExprPtr e = assignment();
        init.m_items.push_back(InitItem{0, type, convertForAssign(std::move(e), type, "initialization"), {}});
        return init;
    }

    // Any of the three character types will do, since a string may initialise each of them.
    bool isCharArray(uint32_t type) const
    {
        if (m_types.kind(type) != tkArray) {
            return false;
        }
        ETypeKind element = m_types.kind(m_types[type].m_dwTarget);
        return element == tkChar || element == tkSChar || element == tkUChar;
    }

    // Fills an aggregate at `offset`. With `braced` the list starts at the
    // current '{'; otherwise elements are taken from the enclosing list (brace
    // elision). Returns the number of array elements used (for unknown sizes).
    // With `designated` the first element is named by the rest of a
    // designator list (".a.b = 1": ".b = 1" in a); the elements after it follow
    // it in this object.
    uint32_t aggregate(uint32_t type, uint32_t offset, Initializer &init, bool braced, bool designated = false)
    {
        // Aggregates nest by recursion, through braces and through members with elided braces.
        DepthGuard guard(*this, cur());
        if (cur().m_eKind == tString && isCharArray(type)) {
            return stringInit(type, offset, init);
        }
        // A string in braces of its own, as in char s[] = {"abc"};, initialises the whole array
        // and not its first element.
        if (braced && cur().is("{") && isCharArray(type) && ahead(1).m_eKind == tString) {
            next();
            uint32_t n = stringInit(type, offset, init);
            accept(",");
            expect("}");
            return n;
        }
        bool ownBraces = braced && accept("{");
        // Used only to set up the values below. In the loop the table is asked anew, because the
        // elements may add types to it.
        const TypeInfo &info = m_types[type];
        bool isArray = info.m_eKind == tkArray;
        uint32_t count = isArray ? info.m_dwCount : static_cast<uint32_t>(info.m_members.size());
        bool unknownSize = isArray && count == 0;
        // index is the next element to fill, and used is one past the highest one filled. {[5] =
        // 1, [2] = 2} leaves index at 3 and used at 6, so an open array gets six elements.
        uint32_t index = 0;
        uint32_t used = 0;
        bool firstElement = true;
        while (true) {
            // Reached at once for empty braces and after a trailing comma.
            if (ownBraces && cur().is("}")) {
                break;
            }
            // Without braces of its own the object has to notice when it is full, when the list
            // ends, or when a designator begins, because a designator there speaks of the
            // enclosing object.
            if (!ownBraces && !firstElement) {
                // Elided braces: stop at the end of the enclosing list or of this object.
                if (cur().is("}") || (!unknownSize && index >= count) || cur().is(".") || cur().is("[")) {
                    break;
                }
            }
            // Designators are read in an object's own braces, or once at the start when this call
            // continues a designator begun outside.
            if ((ownBraces || (designated && firstElement)) && (cur().is(".") || cur().is("["))) {
                // A designator.
                if (accept(".")) {
                    if (isArray) {
                        fail(cur(), "field name not in record or union initializer");
                    }
                    const Token &name = cur();
                    if (name.m_eKind != tIdent) {
                        fail(name, "expected identifier before " + describe(name));
                    }
                    std::vector<uint32_t> path;
                    uint32_t memberOffset = 0;
                    if (findMember(type, name.m_strText, memberOffset, &path) == nullptr) {
                        fail(name, "unknown field '" + name.m_strText + "' specified in initializer");
                    }
                    // The first step of the path is the member of this record. If more steps
                    // follow, it is an anonymous member and the name lies inside it.
                    index = path.front();
                    if (path.size() > 1) {
                        --m_pos;  // a member of an anonymous member: ".x" designates inside it
                    } else {
                        next();
                    }
                } else {
                    const Token &open = cur();
                    next();
                    if (!isArray) {
                        fail(open, "array index in non-array initializer");
                    }
                    ExprPtr e = conditional();
                    int64_t n = constantInteger(*e);
                    // With an open length there is no upper bound from the type, only the general
                    // one, which keeps the index within 32 bits.
                    if (n < 0 || (!unknownSize && static_cast<uint64_t>(n) >= count) || n > 0x10000000) {
                        fail(*e, "array index in initializer exceeds array bounds");
                    }
                    index = static_cast<uint32_t>(n);
                    expect("]");
                }
                // The designator goes on, as in .pos.y = 3. The rest is read by a call for the
                // inner object, with its offset worked out from this one.
                if (cur().is(".") || cur().is("[")) {
                    uint32_t subType = isArray ? m_types[type].m_dwTarget : m_types[type].m_members[index].m_dwType;
                    uint32_t subOffset = offset + (isArray ? index * m_types[subType].m_dwSize
                                                           : m_types[type].m_members[index].m_dwOffset);
                    if (!m_types.isRecord(subType) && m_types.kind(subType) != tkArray) {
                        fail(cur(), cur().is("[") ? "array index in non-array initializer"
                                                  : "field name not in record or union initializer");
                    }
                    // Elements that follow without a designator also belong to the inner object;
                    // that call hands back the comma it cannot use.
                    aggregate(subType, subOffset, init, false, true);
                    firstElement = false;
                    ++index;
                    used = std::max(used, index);
                    if (!accept(",")) {
                        break;
                    }
                    continue;
                }
                expect("=");
            } else if (!unknownSize && index >= count) {
                // With braces nothing else could take the extra value, so it is an error. Without
                // them the value belongs to the next member of the enclosing object.
                if (ownBraces) {
                    fail(cur(), "excess elements in " + std::string(isArray ? "array" : m_types.kind(type) == tkUnion ? "union" : "struct") + " initializer");
                }
                break;
            }
            uint32_t elementType = isArray ? m_types[type].m_dwTarget : m_types[type].m_members[index].m_dwType;
            uint32_t elementOffset = offset + (isArray ? index * m_types[elementType].m_dwSize
                                                       : m_types[type].m_members[index].m_dwOffset);
            size_t firstItem = init.m_items.size();
            element(elementType, elementOffset, init);
            // A bit-field is a scalar, so element() added one item for it; that item also needs
            // the position and width inside its unit.
            if (!isArray && m_types[type].m_members[index].m_dwBitSize != 0 && init.m_items.size() > firstItem) {
                init.m_items.back().m_dwBitOffset = m_types[type].m_members[index].m_dwBitOffset;
                init.m_items.back().m_dwBitSize = m_types[type].m_members[index].m_dwBitSize;
            }
            firstElement = false;
            ++index;
            used = std::max(used, index);
            // A union is filled by a single member, so with elided braces it stops after one and
            // leaves the rest to the enclosing list.
            if (m_types.kind(type) == tkUnion && !ownBraces) {
                break;
            }
            if (!accept(",")) {
                break;
            }
            // {1, 2} fails for a union, but another designator may follow and name a member again.
            if (m_types.kind(type) == tkUnion && ownBraces && !cur().is("}") && !cur().is(".")) {
                fail(cur(), "excess elements in union initializer");
            }
        }
        if (ownBraces) {
            // Without braces this call may have read a comma to see whether it needs more, and
            // must give it back. For struct { int a[2]; int b; } s = {1, 2, 3}; the array takes 1
            // and 2 and the comma, finds itself full and steps back, so the outer list reads the
            // comma and gives 3 to b.
            expect("}");
        } else if (!firstElement && m_pos > 0 && m_tokens[m_pos - 1].is(",") && !cur().is("}") &&
                   !cur().is(".") && !cur().is("[")) {
            // The comma after the elided aggregate belongs to the enclosing list.
            --m_pos;
        } else if (!firstElement && m_pos > 0 && m_tokens[m_pos - 1].is(",") && (cur().is("}") || cur().is(".") || cur().is("["))) {
            --m_pos;
        }
        return used;
    }

    // Adds the items for one element at a known offset. Records and arrays may come with braces,
    // as a string or with the braces left out; scalars take one expression.
    void element(uint32_t type, uint32_t offset, Initializer &init)
    {
        if (m_types.isRecord(type) || m_types.kind(type) == tkArray) {
            if (cur().is("{") || (cur().m_eKind == tString && isCharArray(type))) {
                aggregate(type, offset, init, true);
                return;
            }
            if (m_types.isRecord(type)) {
                // Either an expression of the struct type or elided braces.
                size_t save = m_pos;
                // Which of the two it is shows only in the type of the expression, so one is read
                // on trial.
                ExprPtr e = assignment();
                if (m_types.isRecord(e->m_dwType) && m_types.compatible(e->m_dwType, type)) {
                    init.m_items.push_back(InitItem{offset, type, std::move(e), {}});
                    return;
                }
                // The value was no such record, so reading starts over and the value goes to the
                // first member: in {1, 2} for an array of points, 1 is the x of the first point.
                m_pos = save;
            }
            // Arrays arrive here directly, as no expression can initialise a whole array.
            aggregate(type, offset, init, false);
            return;
        }
        if (accept("{")) {
            ExprPtr e = assignment();
            accept(",");
            expect("}");
            init.m_items.push_back(InitItem{offset, type, convertForAssign(std::move(e), type, "initialization"), {}});
            return;
        }
        ExprPtr e = assignment();
        init.m_items.push_back(InitItem{offset, type, convertForAssign(std::move(e), type, "initialization"), {}});
    }

    // Stores the string as one item of bytes with a null expression, and returns how many elements
    // it covers.
    uint32_t stringInit(uint32_t type, uint32_t offset, Initializer &init)
    {
        const Token &tok = cur();
        std::string bytes = stringLiteral();
        uint32_t count = m_types[type].m_dwCount;
        if (count == 0) {
            // The extra one is the terminating zero: char s[] = "abc" has four elements.
            count = static_cast<uint32_t>(bytes.size() + 1);
        } else if (bytes.size() > count) {
            // Only more bytes than elements are too many. char s[3] = "abc" is legal in C and
            // holds no terminating zero.
            fail(tok, "initializer-string for array of chars is too long");
        }
        std::string stored = bytes;
        // Fills the rest of the array with zeros, including the terminator if there is room for
        // it.
        stored.resize(count, '\0');
        init.m_items.push_back(InitItem{offset, type, nullptr, stored});
        return count;
    }

    // Adjacent literals join into one: "ab" "cd" gives abcd. The terminating zero is not included;
    // callers add it. Not being on a string yields an empty result.
    std::string stringLiteral()
    {
        std::string bytes;
        while (cur().m_eKind == tString) {
            bytes += cur().m_strText;
            next();
        }
        return bytes;
    }

    // ---- statements ----------------------------------------------------------

    StmtPtr newStmt(EStmt kind, const Token &tok)
    {
        StmtPtr s(new Stmt);
        s->m_eKind = kind;
        s->m_dwModule = tok.m_dwModule;
        s->m_dwLine = tok.m_dwLine;
        s->m_dwColumn = tok.m_dwColumn;
        return s;
    }

    // functionDefinition passes false, so that the body shares the scope of the parameters.
    StmtPtr block(bool newScope = true)
    {
        const Token &open = cur();
        expect("{");
        StmtPtr s = newStmt(sBlock, open);
        if (newScope) {
            m_scopes.emplace_back();
        }
        // Arrays already in scope belong to outer blocks; only those added after this mark are
        // released at the closing brace.
        const size_t arrays = m_vlaChain.size();
        while (!cur().is("}")) {
            // The end of input has to be caught here, because the position does not move past it
            // and the loop would not end.
            if (cur().m_eKind == tEnd) {
                fail(cur(), "expected '}' at end of input");
            }
            if (isStaticAssertion(cur())) {
                staticAssertion();
            } else if (startsType(cur()) && !(cur().m_eKind == tIdent && ahead(1).is(":"))) {
                // A typedef name before a colon is a label and was sorted out by the condition, so
                // statement() handles it.
                localDeclaration(*s);
            } else {
                s->m_children.push_back(statement());
            }
        }
        // Done before the scope is popped and before the brace is passed, whose line becomes the
        // end of the block.
        leaveArrays(*s, arrays);
        s->m_dwEndLine = cur().m_dwLine;
        next();
        if (newScope) {
            m_scopes.pop_back();
        }
        return s;
    }

    // The end of a scope that held variable-length arrays: SP goes back to
    // where the first of them was taken.
    void leaveArrays(Stmt &scope, size_t arrays)
    {
        // The slot of the first array added in the scope holds SP from before it was taken, so one
        // restore frees it and the ones after it.
        if (m_vlaChain.size() > arrays) {
            scope.m_pStackSlot = m_vlaChain[arrays];
            m_vlaChain.resize(arrays);
        }
    }

    // Adds the locals and the statements that initialise them to the block. Each kind of
    // declaration ends its turn with continue, which in a do-while loop goes on to the test for a
    // comma.
    void localDeclaration(Stmt &blockStmt)
    {
        const Token &start = cur();
        DeclSpec spec;
        declSpecifiers(spec, true);
        if (accept(";")) {
            ignoredWeak(spec.m_pWeak);
            return;
        }
        do {
            // Marks where this declarator's size computations begin, so that each declarator runs
            // its own, in order.
            const size_t setupFrom = m_vlaSetup.size();
            Declarator d = declarator(spec.m_dwType, false);
            const Attributes taken = declaratorEnd();
            ignoredPacked(taken.m_pPacked);
            const Token *weak = taken.m_pWeak != nullptr ? taken.m_pWeak : spec.m_pWeak;
            if (spec.m_bTypedef) {
                ignoredWeak(weak);
                typedefAttributes(d, spec, taken);
                declareTypedef(d);
                // The sizes are fixed where the typedef stands: after typedef int T[n]; a change
                // of n does not affect a later T.
                sizesOfTypes(blockStmt, setupFrom, d);
                continue;
            }
            if (m_types.kind(d.m_dwType) == tkFunction) {
                refusePrivateWeak(d, spec, weak);
                Symbol *function = declareFunction(d, spec);
                if (weak != nullptr) {
                    // Weakness is noted on the shared symbol, so it holds for the whole file
                    // although the declaration is local to a block.
                    m_linkage[function].m_bWeak = true;
                    m_unit.m_weak.insert(function);
                }
                takeSetup(setupFrom, true, start);  // a prototype's sizes are never computed
                continue;
            }
            if (spec.m_bExtern) {
                if (cur().is("=")) {
                    fail(cur(), "'" + d.m_strName + "' has both 'extern' and initializer");
                }
                // An external object is laid out once for the program and cannot depend on a value
                // in this function.
                if (m_types.isVariablyModified(d.m_dwType)) {
                    fail(d, "object with variably modified type must have no linkage");
                }
                Symbol *symbol = nullptr;
                auto it = m_unit.m_externals.find(d.m_strName);
                if (it != m_unit.m_externals.end()) {
                    symbol = it->second;
                    if (symbol->m_eKind != Symbol::kVariable || !m_types.compatible(symbol->m_dwType, d.m_dwType)) {
                        fail(d, "conflicting types for '" + d.m_strName + "'");
                    }
                } else {
                    symbol = m_unit.newSymbol();
                    symbol->m_strName = d.m_strName;
                    symbol->m_dwType = d.m_dwType;
                    symbol->m_dwModule = d.m_dwModule;
                    symbol->m_dwLine = d.m_dwLine;
                    symbol->m_dwColumn = d.m_dwColumn;
                    m_unit.m_externals[d.m_strName] = symbol;
                }
                if (weak != nullptr) {
                    m_linkage[symbol].m_bWeak = true;
                    m_unit.m_weak.insert(symbol);
                }
                // The block sees the program-wide symbol under this name; no slot in the frame is
                // made for it.
                m_scopes.back().m_names[d.m_strName] = symbol;
                alignSymbol(symbol, spec, taken);
                continue;
            }
            if (weak != nullptr) {
                fail(d, "weak declaration of '" + d.m_strName + "' must be public");
            }
            if (!spec.m_bStatic) {
                // Static locals have storage like globals and may be placed in a section. Other
                // locals live in the frame, which has none.
                for (const Token *section : {spec.m_pSection, taken.m_pSection}) {
                    if (section != nullptr) {
                        fail(d, "section attribute cannot be specified for local variables");
                    }
                }
            }
            if (d.m_dwType == tkVoid) {
                fail(d, "variable '" + d.m_strName + "' declared void");
            }
            Token name;
            name.m_strText = d.m_strName;
            name.m_dwModule = d.m_dwModule;
            name.m_dwLine = d.m_dwLine;
            name.m_dwColumn = d.m_dwColumn;
            const bool isVariable = m_types.isVariable(d.m_dwType);
            // Storage of a static is reserved before the program runs, when no run-time length is
            // known.
            if (isVariable && spec.m_bStatic) {
                fail(d, "storage size of '" + d.m_strName + "' isn't constant");
            }
            if (isVariable && cur().is("=")) {
                fail(cur(), "variable-sized object may not be initialized");
            }
            // Declared before the initializer is read, so the name already means the new object
            // there: in int x = sizeof x; it is the inner x.
            Symbol *symbol = declareName(name, Symbol::kVariable);
            symbol->m_dwType = d.m_dwType;
            alignSymbol(symbol, spec, taken);
            if (isVariable) {
                // Ordinary locals get a fixed place in the frame; this one has to be taken from
                // the stack when the declaration is reached.
                variableArrayObject(blockStmt, setupFrom, d, symbol);
                continue;
            }
            // An ordinary object may still name such types, for instance int (*p)[n], whose
            // element size must be known before p is stepped.
            sizesOfTypes(blockStmt, setupFrom, d);
            // A static local is a global with a name visible only here. Its initializer goes into
            // that entry, and no statement is added to the block.
            if (spec.m_bStatic) {
                symbol->m_byStorage = stStaticLocal;
                symbol->m_bDefined = true;
                symbol->m_iGlobal = static_cast<int32_t>(m_unit.m_globals.size());
                GlobalDef global;
                global.m_pSymbol = symbol;
                global.m_dwModule = d.m_dwModule;
                global.m_strName = d.m_strName;
                global.m_dwLine = d.m_dwLine;
                global.m_dwColumn = d.m_dwColumn;
                m_unit.m_globals.push_back(std::move(global));
                if (accept("=")) {
                    uint32_t type = symbol->m_dwType;
                    Initializer init = initializer(type);
                    symbol->m_dwType = type;
                    // Indexed again after the initializer was read, since literals in it append
                    // entries to m_globals.
                    m_unit.m_globals[symbol->m_iGlobal].m_init = std::move(init);
                    m_unit.m_globals[symbol->m_iGlobal].m_bHasInit = true;
                }
                // Asked only after the initializer, which may have supplied the missing length.
                if (!m_types.isComplete(symbol->m_dwType)) {
                    fail(d, "storage size of '" + d.m_strName + "' isn't known");
                }
                continue;
            }
            symbol->m_byStorage = stLocal;
            StmtPtr decl = newStmt(sDecl, start);
            decl->m_dwModule = d.m_dwModule;
            decl->m_dwLine = d.m_dwLine;
            decl->m_dwColumn = d.m_dwColumn;
            decl->m_pSymbol = symbol;
            bool hasInit = false;
            if (accept("=")) {
                uint32_t type = symbol->m_dwType;
                decl->m_init2 = initializer(type);
                symbol->m_dwType = type;
                hasInit = true;
            }
            if (!m_types.isComplete(symbol->m_dwType)) {
                fail(d, "storage size of '" + d.m_strName + "' isn't known");
            }
            // The slot is taken after the initializer too, when the size is final. Compound
            // literals within it have received theirs by then.
            symbol->m_iFrameOffset = -frameSlot(symbol->m_dwType, name, symbol->m_dwAlign);
            // The function's list drives the warnings for unused locals; the block's list tells
            // which locals belong to this scope.
            m_pFunction->m_locals.push_back(symbol);
            blockStmt.m_locals.push_back(symbol);
            // A local without an initializer needs no statement and only occupies its slot.
            if (hasInit) {
                blockStmt.m_children.push_back(std::move(decl));
            }
        } while (accept(","));
        expect(";");
    }

    // Where a declarator named variable-length array types (a typedef, a
    // pointer to such an array): their sizes are computed there.
    void sizesOfTypes(Stmt &blockStmt, size_t setupFrom, const Declarator &d)
    {
        Token at;
        at.m_dwModule = d.m_dwModule;
        at.m_dwLine = d.m_dwLine;
        at.m_dwColumn = d.m_dwColumn;
        // false leaves out what parameter lists asked for: a pointer to a function with an int
        // a[n] parameter computes nothing here.
        ExprPtr setup = takeSetup(setupFrom, false, at);
        if (setup != nullptr) {
            StmtPtr sizes = newStmt(sVla, at);
            sizes->m_expr = std::move(setup);
            blockStmt.m_children.push_back(std::move(sizes));
        }
    }

    // A variable-length array: its sizes are computed, SP is kept, and the
    // array is taken from the stack, its address in its frame slot, until
    // its scope ends.
    void variableArrayObject(Stmt &blockStmt, size_t setupFrom, const Declarator &d, Symbol *symbol)
    {
        Token at;
        at.m_dwModule = d.m_dwModule;
        at.m_dwLine = d.m_dwLine;
        at.m_dwColumn = d.m_dwColumn;
        // One statement carries the whole job: m_expr computes the sizes, m_step is the size to
        // take from the stack, and m_pStackSlot names the local that keeps the old SP.
        StmtPtr array = newStmt(sVla, at);
        array->m_expr = takeSetup(setupFrom, false, at);
        array->m_step = sizeOf(symbol->m_dwType, at);
        array->m_pSymbol = symbol;
        array->m_pStackSlot = hiddenLocal(at);
        symbol->m_byStorage = stLocal;
        symbol->m_bVla = true;
        // The slot holds the array's address, four bytes, and not its elements; m_bVla marks the
        // difference.
        symbol->m_iFrameOffset = -frameSlot(tkUInt, at);
        m_pFunction->m_locals.push_back(symbol);
        blockStmt.m_locals.push_back(symbol);
        blockStmt.m_children.push_back(std::move(array));
        // Pushed once the declaration is complete, so that jumps and labels after it count the
        // array as in scope.
        m_vlaChain.push_back(blockStmt.m_children.back()->m_pStackSlot);
    }

    // Reads one statement, dispatching on its first token. Keywords come first, then labels and
    // assembly, and whatever is left must be an expression.
    StmtPtr statement()
    {
        const Token &tok = cur();
        DepthGuard guard(*this, tok);
        if (tok.is("{")) {
            return block();
        }
        if (accept(";")) {
            return newStmt(sEmpty, tok);
        }
        if (tok.m_eKind == tKeyword) {
            const std::string &w = tok.m_strText;
            if (w == "if") {
                next();
                StmtPtr s = newStmt(sIf, tok);
                expect("(");
                s->m_expr = condition(expression());
                expect(")");
                s->m_body = statement();
                if (accept("else")) {
                    // An else goes to the nearest open if, because the inner statement() call has
                    // had the first chance to take it.
                    s->m_else = statement();
                }
                return s;
            }
            if (w == "while") {
                next();
                StmtPtr s = newStmt(sWhile, tok);
                expect("(");
                s->m_expr = condition(expression());
                expect(")");
                s->m_body = loopBody();
                return s;
            }
            if (w == "do") {
                next();
                StmtPtr s = newStmt(sDo, tok);
                s->m_body = loopBody();
                if (!cur().is("while")) {
                    fail(cur(), "expected 'while' before " + describe(cur()));
                }
                s->m_dwEndLine = cur().m_dwLine;  // the condition's code belongs to this line
                next();
                expect("(");
                s->m_expr = condition(expression());
                expect(")");
                expect(";");
                return s;
            }
            if (w == "for") {
                next();
                StmtPtr s = newStmt(sFor, tok);
                expect("(");
                // Names declared in the first clause are visible in the condition, the step and
                // the body, and end with the loop.
                m_scopes.emplace_back();
                const size_t arrays = m_vlaChain.size();
                // The first clause is always wrapped in a block, which gives its declarations a
                // place for their locals and a slot to restore SP.
                StmtPtr initBlock = newStmt(sBlock, tok);
                if (isStaticAssertion(cur())) {
                    staticAssertion();
                } else if (startsType(cur())) {
                    localDeclaration(*initBlock);
                } else if (!accept(";")) {
                    StmtPtr e = newStmt(sExpr, cur());
                    e->m_expr = expression();
                    initBlock->m_children.push_back(std::move(e));
                    expect(";");
                }
                s->m_init = std::move(initBlock);
                // A missing condition leaves m_expr null, and a missing step leaves m_step null.
                if (!cur().is(";")) {
                    s->m_expr = condition(expression());
                }
                expect(";");
                if (!cur().is(")")) {
                    s->m_step = expression();
                }
                expect(")");
                // Read while the arrays of the first clause are in scope, so break and continue
                // release only arrays declared inside the body.
                s->m_body = loopBody();
                // Arrays of the first clause are left where the loop ends.
                leaveArrays(*s->m_init, arrays);
                m_scopes.pop_back();
                return s;
            }
            if (w == "switch") {
                next();
                StmtPtr s = newStmt(sSwitch, tok);
                expect("(");
                ExprPtr e = rvalue(expression());
                if (!m_types.isInteger(e->m_dwType)) {
                    fail(*e, "switch quantity not an integer");
                }
                // Case values are compared in this promoted type, so a switch over a char works
                // with int values.
                uint32_t type = m_types.promoted(e->m_dwType);
                s->m_expr = convert(std::move(e), type);
                expect(")");
                m_switchTypes.push_back(type);
                m_switchCases.emplace_back();
                m_switchDefault.push_back(false);
                ++m_iSwitches;
                // break is recorded and continue is not, because continue inside a switch belongs
                // to the loop around it.
                m_breakDepths.push_back(m_vlaChain.size());
                m_switchDepths.push_back(m_vlaChain.size());
                s->m_body = statement();
                m_breakDepths.pop_back();
                m_switchDepths.pop_back();
                --m_iSwitches;
                m_switchTypes.pop_back();
                m_switchCases.pop_back();
                m_switchDefault.pop_back();
                return s;
            }
            if (w == "case") {
                next();
                if (m_switchTypes.empty()) {
                    fail(tok, "case label not within a switch statement");
                }
                StmtPtr s = newStmt(sCase, tok);
                refuseJumpIntoArrays(tok);
                // Read as a conditional expression, which also takes care that the colon after the
                // value is not consumed.
                ExprPtr e = conditional();
                if (e->m_eKind != eInt || !m_types.isInteger(e->m_dwType)) {
                    fail(tok, "case label does not reduce to an integer constant");
                }
                int64_t value = constantInteger(*e);
                // Brought to the type of the switch, so that equal values have equal patterns: for
                // an unsigned int switch, case -1 becomes 0xFFFFFFFF and clashes with case
                // 4294967295.
                uint64_t converted = normalize(static_cast<uint64_t>(value), m_switchTypes.back());
                for (uint64_t existing : m_switchCases.back()) {
                    if (existing == converted) {
                        fail(tok, "duplicate case value");
                    }
                }
                m_switchCases.back().push_back(converted);
                s->m_qwCase = converted;
                expect(":");
                s->m_body = labelled();
                return s;
            }
            if (w == "default") {
                next();
                if (m_switchTypes.empty()) {
                    fail(tok, "'default' label not within a switch statement");
                }
                if (m_switchDefault.back()) {
                    fail(tok, "multiple default labels in one switch");
                }
                m_switchDefault.back() = true;
                refuseJumpIntoArrays(tok);
                StmtPtr s = newStmt(sDefault, tok);
                expect(":");
                s->m_body = labelled();
                return s;
            }
            if (w == "break") {
                next();
                if (m_iLoops == 0 && m_iSwitches == 0) {
                    fail(tok, "break statement not within loop or switch");
                }
                expect(";");
                StmtPtr s = newStmt(sBreak, tok);
                // Tells the statement which saved SP to restore if arrays were declared between
                // the loop or switch and this point.
                leaveArraysTo(*s, m_breakDepths.back());
                return s;
            }
            if (w == "continue") {
                next();
                if (m_iLoops == 0) {
                    fail(tok, "continue statement not within a loop");
                }
                expect(";");
                StmtPtr s = newStmt(sContinue, tok);
                leaveArraysTo(*s, m_continueDepths.back());
                return s;
            }
            if (w == "return") {
                next();
                StmtPtr s = newStmt(sReturn, tok);
                uint32_t result = m_types[m_pFunction->m_pSymbol->m_dwType].m_dwTarget;
                if (!cur().is(";")) {
                    ExprPtr e = expression();
                    if (result == tkVoid) {
                        // return f(); is accepted in a void function as long as f itself gives
                        // void.
                        if (e->m_dwType != tkVoid) {
                            fail(tok, "'return' with a value, in function returning void");
                        }
                        s->m_expr = std::move(e);
                    } else {
                        s->m_expr = convertForAssign(std::move(e), result, "return");
                    }
                } else if (result != tkVoid) {
                    fail(tok, "'return' with no value, in function returning non-void");
                }
                expect(";");
                return s;
            }
            if (w == "goto") {
                next();
                const Token &name = cur();
                if (name.m_eKind != tIdent) {
                    fail(name, "expected identifier before " + describe(name));
                }
                next();
                expect(";");
                StmtPtr s = newStmt(sGoto, tok);
                s->m_strLabel = name.m_strText;
                m_gotos.push_back(&name);
                // The chain is copied as it stands now; blocks that close later shorten the
                // original.
                m_jumps.push_back(Jump{s.get(), &name, m_vlaChain});
                return s;
            }
        }
        // Tested before expressions, since both begin with an identifier and only the colon tells
        // them apart.
        if (tok.m_eKind == tIdent && ahead(1).is(":")) {
            next();
            next();
            // insert() reports whether the name was new, so a label can occur once in a function.
            // Blocks make no difference to labels.
            if (!m_labels.insert(tok.m_strText).second) {
                fail(tok, "duplicate label '" + tok.m_strText + "'");
            }
            // What checkJumps later compares with the chain of each goto to this label.
            m_labelChains[tok.m_strText] = m_vlaChain;
            StmtPtr s = newStmt(sLabel, tok);
            s->m_strLabel = tok.m_strText;
            // A label may end a block or stand before a declaration, as in C23.
            const bool labelsStatement =
                !cur().is("}") && !(startsType(cur()) && !ahead(1).is(":")) && !isStaticAssertion(cur());
            s->m_body = labelsStatement ? statement() : newStmt(sEmpty, cur());
            return s;
        }
        if (startsAsm(tok)) {
            return asmStatement();
        }
        // Two identifiers in a row form no expression, so the first was surely meant as a type.
        if (isUnknownTypeName(tok) && ahead(1).m_eKind == tIdent) {
            fail(tok, "unknown type name '" + tok.m_strText + "'");
        }
        StmtPtr s = newStmt(sExpr, tok);
        s->m_expr = expression();
        expect(";");
        return s;
    }

    // What a case or default label labels: a static assertion after it is
    // read as a declaration of the block, as gcc takes it there.
    StmtPtr labelled()
    {
        return isStaticAssertion(cur()) ? newStmt(sEmpty, cur()) : statement();
    }

    // Shared by while, do and for. The depths pushed here are those outside the body, which is
    // where both break and continue have to return the stack.
    StmtPtr loopBody()
    {
        ++m_iLoops;
        m_breakDepths.push_back(m_vlaChain.size());
        m_continueDepths.push_back(m_vlaChain.size());
        StmtPtr body = statement();
        m_breakDepths.pop_back();
        m_continueDepths.pop_back();
        --m_iLoops;
        return body;
    }

    // A jump out of the scope of variable-length arrays declared since
    // `arrays` of them were in scope sets SP back first.
    void leaveArraysTo(Stmt &jump, size_t arrays)
    {
        // Unlike leaveArrays this keeps the chain as it is, because the code after the jump is
        // still in the scope of those arrays.
        if (m_vlaChain.size() > arrays) {
            jump.m_pStackSlot = m_vlaChain[arrays];
        }
    }

    void refuseJumpIntoArrays(const Token &label) const
    {
        // A case label after int a[n]; in the same switch body could be reached without the array
        // ever having been taken from the stack.
        if (m_vlaChain.size() > m_switchDepths.back()) {
            fail(label, "switch jumps into scope of identifier with variably modified type");
        }
    }

    ExprPtr condition(ExprPtr e)
    {
        // The conversion comes first, so that arrays and functions count as pointers and pass the
        // scalar test.
        e = rvalue(std::move(e));
        if (!m_types.isScalar(e->m_dwType)) {
            fail(*e, "used " + std::string(m_types.isRecord(e->m_dwType) ? "struct" : "void") +
                         " type value where scalar is required");
        }
        return e;
    }

    // ---- expressions ---------------------------------------------------------

    ExprPtr make(EExpr kind, uint32_t type, const Expr &at)
    {
        ExprPtr e(new Expr);
        e->m_eKind = kind;
        e->m_dwType = type;
        e->m_dwModule = at.m_dwModule;
        e->m_dwLine = at.m_dwLine;
        e->m_dwColumn = at.m_dwColumn;
        return e;
    }
    ExprPtr make(EExpr kind, uint32_t type, const Token &at)
    {
        ExprPtr e(new Expr);
        e->m_eKind = kind;
        e->m_dwType = type;
        e->m_dwModule = at.m_dwModule;
        e->m_dwLine = at.m_dwLine;
        e->m_dwColumn = at.m_dwColumn;
        return e;
    }

    // Integer constants are built here so that the stored value is in the normal form of its type;
    // comparing and folding rely on that.
    ExprPtr intConst(uint64_t value, uint32_t type, const Expr &at)
    {
        ExprPtr e = make(eInt, type, at);
        e->m_qwValue = normalize(value, type);
        return e;
    }

    ExprPtr intConst(uint64_t value, uint32_t type, const Token &at)
    {
        ExprPtr e = make(eInt, type, at);
        e->m_qwValue = normalize(value, type);
        return e;
    }

    // The value of an integer of a type, as its 64-bit pattern.
    uint64_t normalize(uint64_t value, uint32_t type) const
    {
        // Signed types are sign-extended to 64 bits and unsigned ones zero-extended. 0xFFFFFFFF is
        // all ones as an int but 0x00000000FFFFFFFF as an unsigned int; 300 as an unsigned char
        // becomes 44.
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

    static bool isBitField(const Expr &e) { return e.m_eKind == eMember && e.m_byBitSize != 0; }

    // The type a value of `e` is promoted to: an unsigned bit-field narrower
    // than int holds only values of int, so it is promoted to int.
    uint32_t promotedOf(const Expr &e) const
    {
        // A signed field narrower than int has an int type anyway, so this answer suits both
        // kinds.
        if (isBitField(e) && e.m_byBitSize < 32) {
            return tkInt;
        }
        return m_types.promoted(e.m_dwType);
    }

    // Array and function designators become pointers; a bit-field's value is
    // of its promoted type.
    ExprPtr rvalue(ExprPtr e)
    {
        // For example an unsigned field of 3 bits holds 0 to 7, so in f - 8 the subtraction must
        // be a signed one and can give -1.
        if (isBitField(*e) && e->m_byBitSize < 32 && !m_types.isSigned(e->m_dwType)) {
            return convert(std::move(e), tkInt);
        }
        ETypeKind kind = m_types.kind(e->m_dwType);
        // The new node is the address of the array but has the type pointer to element, so no
        // value has to be loaded. sizeof and & do without this call and see the array itself.
        if (kind == tkArray) {
            ExprPtr a = make(eAddr, m_types.pointerTo(m_types[e->m_dwType].m_dwTarget), *e);
            a->m_a = std::move(e);
            return a;
        }
        if (kind == tkFunction) {
            ExprPtr a = make(eAddr, m_types.pointerTo(e->m_dwType), *e);
            a->m_a = std::move(e);
            return a;
        }
        return e;
    }

    // Returns the expression itself if the type already fits. Integer constants are converted on
    // the spot, so a cast does not hide them from later folding.
    ExprPtr convert(ExprPtr e, uint32_t type)
    {
        if (e->m_dwType == type) {
            return e;
        }
        if (e->m_eKind == eInt && m_types.isInteger(type) && m_types.isInteger(e->m_dwType)) {
            // The mark of an out-of-range shift survives the conversion; otherwise a cast would
            // turn it into a true constant.
            return folded(intConst(e->m_qwValue, type, *e), e->m_bFolded);
        }
        ExprPtr c = make(eCast, type, *e);
        c->m_a = std::move(e);
        return c;
    }

    bool isNullPointerConstant(const Expr &e) const
    {
        const Expr *p = &e;
        // Looks through a single cast to void *, because converting a constant to a pointer leaves
        // a cast node: both 0 and (void *)0 qualify.
        if (p->m_eKind == eCast && p->m_dwType == m_types.pointerTo(tkVoid) && p->m_a) {
            p = p->m_a.get();
        }
        return p->m_eKind == eInt && m_types.isInteger(p->m_dwType) && p->m_qwValue == 0;
    }

    // Used for assignment, initialization, arguments and return. Pointers and integers convert
    // into each other here, and so do pointers of different types, without a message.
    ExprPtr convertForAssign(ExprPtr e, uint32_t type, const char *what)
    {
        e = rvalue(std::move(e));
        uint32_t from = e->m_dwType;
        if (m_types.isArithmetic(type) && m_types.isArithmetic(from)) {
            return convert(std::move(e), type);
        }
        if (m_types.isPointer(type)) {
            if (m_types.isPointer(from) || isNullPointerConstant(*e) || m_types.isInteger(from)) {
                return convert(std::move(e), type);
            }
        }
        // A pointer becomes true or false by comparing with null and must not be cut to its lowest
        // bits, so it is a conversion to _Bool and not to a plain integer.
        if (type == tkBool && m_types.isPointer(from)) {
            return convert(std::move(e), type);
        }
        if (m_types.isRecord(type) && m_types.compatible(from, type)) {
            return e;
        }
        if (m_types.isInteger(type) && m_types.isPointer(from)) {
            return convert(std::move(e), type);
        }
        // Only "return" changes the wording; the other texts passed in what share one message.
        fail(*e, std::string("incompatible types when ") +
                     (std::string(what) == "return" ? "returning type '" : "assigning to type '") +
                     m_types.name(type) + "' from type '" + m_types.name(from) + "'");
    }

    // Each operator of a chain deepens the tree as nesting does.
    struct ChainGuard {
        // A chain such as a + b + c is read in a loop without recursion, but its tree leans one
        // level deeper with each operator. Counting them keeps the depth of the tree bounded for
        // code that walks it recursively.
        Parser &m_parser;
        int m_iAdded = 0;
        explicit ChainGuard(Parser &parser) : m_parser(parser) {}
        void add(const Token &tok)
        {
            ++m_iAdded;
            if (++m_parser.m_iDepth > MAX_NESTING) {
                m_parser.fail(tok, "expression too complex");
            }
        }
        // Returns exactly what this chain added, so separate expressions do not use up each
        // other's allowance.
        ~ChainGuard() { m_parser.m_iDepth -= m_iAdded; }
    };

    ExprPtr expression()
    {
        ExprPtr e = assignment();
        ChainGuard chain(*this);
        while (cur().is(",")) {
            const Token &tok = cur();
            chain.add(tok);
            next();
            ExprPtr right = rvalue(assignment());
            ExprPtr c = make(eComma, right->m_dwType, tok);
            // The left side is evaluated for its effects only; the result takes the type of the
            // right side.
            c->m_a = rvalue(std::move(e));
            c->m_b = std::move(right);
            e = std::move(c);
        }
        return e;
    }

    void requireModifiable(const Expr &e, const Token &op)
    {
        // The text of the operator token selects the wording, so this serves both the assignments
        // and ++ and --.
        if (!e.m_bLvalue) {
            fail(op, "lvalue required as " + std::string(op.m_strText == "++"   ? "increment operand"
                                                          : op.m_strText == "--" ? "decrement operand"
                                                                                 : "left operand of assignment"));
        }
        if (m_types.kind(e.m_dwType) == tkArray) {
            fail(op, "assignment to expression with array type");
        }
    }

    // The left side is read as a conditional expression and only then tested for being assignable.
    // The right side recurses, so a = b = c groups as a = (b = c).
    ExprPtr assignment()
    {
        DepthGuard guard(*this, cur());
        ExprPtr left = conditional();
        const Token &tok = cur();
        static const char *const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "^=", "|="};
        for (const char *op : ops) {
            if (!tok.is(op)) {
                continue;
            }
            next();
            requireModifiable(*left, tok);
            ExprPtr right = rvalue(assignment());
            uint32_t type = left->m_dwType;
            if (tok.m_strText == "=") {
                // The left side is kept as an lvalue and is not passed through rvalue, as it names
                // the place to store to.
                ExprPtr e = make(eAssign, type, tok);
                e->m_b = convertForAssign(std::move(right), type, "assignment");
                e->m_a = std::move(left);
                return fieldResult(std::move(e));
            }
            // Cuts off the equals sign: <<= becomes <<.
            std::string binary = tok.m_strText.substr(0, tok.m_strText.size() - 1);
            ExprPtr e = make(eCompound, type, tok);
            e->m_strOp = binary;
            // For p += 3 with an int pointer the constant is scaled to 12 here, and the addition
            // is then one of plain addresses.
            if (m_types.isPointer(type) && (binary == "+" || binary == "-")) {
                if (!m_types.isInteger(right->m_dwType)) {
                    fail(tok, "invalid operands to binary " + binary);
                }
                e->m_dwOpType = tkUInt;
                e->m_b = scaled(std::move(right), m_types[type].m_dwTarget, tok);
            } else {
                uint32_t leftType = promotedOf(*left);
                uint32_t opType = binaryType(binary, leftType, right->m_dwType, tok);
                bool shift = binary == "<<" || binary == ">>";
                // A shift is done in the promoted type of the left side whatever the type of the
                // count; other operators use the common type of both sides.
                e->m_dwOpType = shift ? leftType : opType;
                uint32_t rightType = shift ? m_types.promoted(right->m_dwType) : opType;
                e->m_b = convert(std::move(right), rightType);
                if (shift) {
                    // Called only for its warning. The result is not needed, because a compound
                    // assignment is not folded.
                    shiftCount(binary, *e->m_b, leftType, tok);
                }
            }
            e->m_a = std::move(left);
            return fieldResult(std::move(e));
        }
        return left;
    }

    // Checks operands of an arithmetic binary operator and gives the type the
    // operation is computed in.
    uint32_t binaryType(const std::string &op, uint32_t a, uint32_t b, const Token &tok)
    {
        // These six work on integers only; the rest also accept floating types.
        bool integerOnly = op == "%" || op == "<<" || op == ">>" || op == "&" || op == "|" || op == "^";
        bool ok = integerOnly ? (m_types.isInteger(a) && m_types.isInteger(b))
                              : (m_types.isArithmetic(a) && m_types.isArithmetic(b));
        if (!ok) {
            fail(tok, "invalid operands to binary " + op + " (have '" + m_types.name(a) + "' and '" +
                          m_types.name(b) + "')");
        }
        return m_types.commonType(a, b);
    }

    // An integer offset times the size of the pointed-to type, as an int.
    ExprPtr scaled(ExprPtr index, uint32_t target, const Token &tok)
    {
        if (!m_types.isComplete(target) && m_types.kind(target) != tkVoid) {
            fail(tok, "arithmetic on pointer to an incomplete type");
        }
        // Arithmetic on void * and on function pointers moves by one byte, as gcc allows.
        uint32_t size = m_types.kind(target) == tkVoid ? 1 : m_types[target].m_dwSize;
        if (m_types.kind(target) == tkFunction) {
            size = 1;
        }
        // Offsets are signed 32-bit values, so p + -1 moves backwards.
        ExprPtr i = convert(rvalue(std::move(index)), tkInt);
        // The element size is only known at run time, so the multiplication has to be part of the
        // tree even if the index is a constant.
        if (m_types.isVariable(target)) {
            ExprPtr m = make(eBinary, tkInt, *i);
            m->m_strOp = "*";
            m->m_dwOpType = tkInt;
            m->m_b = convert(sizeOf(target, tok), tkInt);
            m->m_a = std::move(i);
            return m;
        }
        if (size == 1) {
            return i;
        }
        // Folded at once: index 3 into an array of int becomes 12. Addresses of constant elements
        // remain recognisable as constants this way.
        if (i->m_eKind == eInt) {
            return intConst(i->m_qwValue * size, tkInt, *i);
        }
        ExprPtr m = make(eBinary, tkInt, *i);
        m->m_strOp = "*";
        m->m_dwOpType = tkInt;
        m->m_b = intConst(size, tkInt, *i);
        m->m_a = std::move(i);
        return m;
    }

    // Reads a conditional expression, and is also the entry for constants, where a comma or an
    // assignment has no place.
    ExprPtr conditional()
    {
        ExprPtr c = logicalOr();
        if (!cur().is("?")) {
            return c;
        }
        const Token &tok = cur();
        next();
        c = condition(std::move(c));
        // The operand a constant condition leaves out gives no warnings.
        const int leftOut = isIntegerConstant(*c) ? (c->m_qwValue != 0 ? 2 : 1) : 0;
        // 1 means the first operand is the one left out, 2 the second. In x = 1 ? 2 : 1 << 40 the
        // shift is never evaluated, so leftOut is 2 and its warning is kept back.
        m_iQuiet += leftOut == 1;
        ExprPtr a = rvalue(expression());
        m_iQuiet -= leftOut == 1;
        expect(":");
        m_iQuiet += leftOut == 2;
        ExprPtr b = rvalue(conditional());
        m_iQuiet -= leftOut == 2;
        uint32_t ta = a->m_dwType;
        uint32_t tb = b->m_dwType;
        uint32_t type = 0;
        // Both sides are brought to one type regardless of which is chosen: 1 ? -1 : 0u is
        // unsigned and gives 4294967295.
        if (m_types.isArithmetic(ta) && m_types.isArithmetic(tb)) {
            type = m_types.commonType(ta, tb);
        } else if (ta == tb || (m_types.isRecord(ta) && m_types.compatible(ta, tb))) {
            type = ta;
        } else if (m_types.isPointer(ta) && isNullPointerConstant(*b)) {
            type = ta;
        } else if (m_types.isPointer(tb) && isNullPointerConstant(*a)) {
            type = tb;
        } else if (m_types.isPointer(ta) && m_types.isPointer(tb)) {
            // If one side is void * it sets the type of the result; otherwise the first side does.
            type = m_types[ta].m_dwTarget == tkVoid ? ta : m_types[tb].m_dwTarget == tkVoid ? tb : ta;
        } else {
            fail(tok, "type mismatch in conditional expression");
        }
        ExprPtr e = make(eCond, type, tok);
        e->m_a = std::move(c);
        e->m_b = type == tkVoid ? std::move(a) : convert(std::move(a), type);
        e->m_c = type == tkVoid ? std::move(b) : convert(std::move(b), type);
        // Makes the whole a constant only if the operand left out is built from constants too: 1 ?
        // 2 : 1 / 0 is 2, while 1 ? 2 : f() stays an expression.
        if (m_types.isInteger(type) && isIntegerConstant(*e->m_a)) {
            const Expr &chosen = e->m_a->m_qwValue != 0 ? *e->m_b : *e->m_c;
            const Expr &other = e->m_a->m_qwValue != 0 ? *e->m_c : *e->m_b;
            if (chosen.m_eKind == eInt && isConstantForm(other)) {
                return folded(intConst(chosen.m_qwValue, type, *e), chosen.m_bFolded || e->m_a->m_bFolded);
            }
        }
        return e;
    }

    // Folded constants pass here as well; places that need a strict constant expression have to
    // look at m_bFolded besides.
    bool isIntegerConstant(const Expr &e) const { return e.m_eKind == eInt && m_types.isInteger(e.m_dwType); }

    // An operand that the constant operators ?:, && and || leave out need
    // not be folded (1 / 0), but must be made of constants as C's integer
    // constant expressions are.
    bool isConstantForm(const Expr &e) const
    {
        // Checks the shape of the tree alone and computes nothing. Variables, calls, assignments
        // and addresses make it false.
        switch (e.m_eKind) {
        case eInt:
        case eFloat:
            return true;
        case eUnary:
        case eCast:
            return isConstantForm(*e.m_a);
        case eBinary:
        case eLogAnd:
        case eLogOr:
            return isConstantForm(*e.m_a) && isConstantForm(*e.m_b);
        case eCond:
            return isConstantForm(*e.m_a) && isConstantForm(*e.m_b) && isConstantForm(*e.m_c);
        default:
            return false;
        }
    }

    // && and || of constants are constants: an integer constant expression
    // may hold them (array sizes, enumerators, case labels).
    ExprPtr foldLogical(ExprPtr e)
    {
        const bool isAnd = e->m_eKind == eLogAnd;
        if (!isIntegerConstant(*e->m_a)) {
            return e;
        }
        const bool left = e->m_a->m_qwValue != 0;
        // Holds when the left side settles the result, 0 for && and nonzero for ||. The right side
        // is then not needed, but it must have constant form.
        if (left != isAnd && isConstantForm(*e->m_b)) {
            return folded(intConst(left ? 1 : 0, tkInt, *e), e->m_a->m_bFolded);
        }
        // The left side did not settle it, so the right side alone gives the result, reduced to 0
        // or 1.
        if (isIntegerConstant(*e->m_b)) {
            return folded(intConst(e->m_b->m_qwValue != 0 ? 1 : 0, tkInt, *e), e->m_a->m_bFolded || e->m_b->m_bFolded);
        }
        return e;
    }

    ExprPtr logicalOr()
    {
        ExprPtr e = logicalAnd();
        ChainGuard chain(*this);
        while (cur().is("||")) {
            const Token &tok = cur();
            chain.add(tok);
            next();
            // After a true constant the right side is not evaluated, so 1 || (1 << 40) gives no
            // warning about the shift.
            const bool isLeftOut = isIntegerConstant(*e) && e->m_qwValue != 0;
            m_iQuiet += isLeftOut;
            ExprPtr r = condition(logicalAnd());
            m_iQuiet -= isLeftOut;
            ExprPtr n = make(eLogOr, tkInt, tok);
            n->m_a = condition(std::move(e));
            n->m_b = std::move(r);
            e = foldLogical(std::move(n));
        }
        return e;
    }

    ExprPtr logicalAnd()
    {
        ExprPtr e = binaryLevel(0);
        ChainGuard chain(*this);
        while (cur().is("&&")) {
            const Token &tok = cur();
            chain.add(tok);
            next();
            // The mirror image of ||: a left side that is constant zero leaves the right one
            // unevaluated.
            const bool isLeftOut = isIntegerConstant(*e) && e->m_qwValue == 0;
            m_iQuiet += isLeftOut;
            ExprPtr r = condition(binaryLevel(0));
            m_iQuiet -= isLeftOut;
            ExprPtr n = make(eLogAnd, tkInt, tok);
            n->m_a = condition(std::move(e));
            n->m_b = std::move(r);
            e = foldLogical(std::move(n));
        }
        return e;
    }

    // Binary operators from | (level 0) to * / % (level 7).
    ExprPtr binaryLevel(int level)
    {
        // From the loosest to the tightest operators. A level reads its operands from the next
        // one, so a + b * c finds the product first, and its loop groups to the left: 10 - 4 - 3
        // is (10 - 4) - 3.
        static const std::vector<std::vector<const char *>> levels = {
            {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        // Past the last level the operands are casts and unary expressions.
        if (level == static_cast<int>(levels.size())) {
            return castExpression();
        }
        ExprPtr e = binaryLevel(level + 1);
        ChainGuard chain(*this);
        while (true) {
            const Token &tok = cur();
            bool matched = false;
            for (const char *op : levels[level]) {
                if (tok.is(op) && tok.m_eKind == tPunct) {
                    matched = true;
                }
            }
            if (!matched) {
                return e;
            }
            chain.add(tok);
            next();
            ExprPtr r = binaryLevel(level + 1);
            // Both sides are turned into values here, as binary() expects arrays and functions to
            // be pointers already.
            e = binary(tok, rvalue(std::move(e)), rvalue(std::move(r)));
        }
    }

    ExprPtr binary(const Token &tok, ExprPtr a, ExprPtr b)
    {
        // The operator is taken from the text of the token. Callers such as postfix() and
        // variadicBuiltin() pass a made-up token to get pointer arithmetic.
        const std::string &op = tok.m_strText;
        uint32_t ta = a->m_dwType;
        uint32_t tb = b->m_dwType;
        bool pa = m_types.isPointer(ta);
        bool pb = m_types.isPointer(tb);
        if (op == "+" && (pa || pb)) {
            if (pa && pb) {
                fail(tok, "invalid operands to binary + (have '" + m_types.name(ta) + "' and '" + m_types.name(tb) + "')");
            }
            // Puts the pointer first, so that 2 + p and p + 2 build the same tree.
            if (pb) {
                std::swap(a, b);
                std::swap(ta, tb);
            }
            if (!m_types.isInteger(tb)) {
                fail(tok, "invalid operands to binary +");
            }
            ExprPtr e = make(eBinary, ta, tok);
            e->m_strOp = "+";
            // The addition is done on 32-bit addresses, while the node itself has the pointer
            // type.
            e->m_dwOpType = tkUInt;
            e->m_b = scaled(std::move(b), m_types[ta].m_dwTarget, tok);
            e->m_a = convert(std::move(a), tkUInt);
            e->m_a->m_dwType = tkUInt;
            return e;
        }
        if (op == "-" && pa) {
            if (pb) {
                uint32_t target = m_types[ta].m_dwTarget;
                if (!m_types.compatible(target, m_types[tb].m_dwTarget)) {
                    fail(tok, "invalid operands to binary - (have '" + m_types.name(ta) + "' and '" + m_types.name(tb) + "')");
                }
                const bool isVariable = m_types.isVariable(target);
                uint32_t size = m_types.kind(target) == tkVoid ? 1 : m_types[target].m_dwSize;
                if (size == 0 && !isVariable) {
                    fail(tok, "arithmetic on pointer to an incomplete type");
                }
                // The distance in bytes as a signed number, divided below by the element size: int
                // pointers at 0x1010 and 0x1008 differ by 8 bytes, which makes 2.
                ExprPtr diff = make(eBinary, tkInt, tok);
                diff->m_strOp = "-";
                diff->m_dwOpType = tkInt;
                diff->m_a = convert(std::move(a), tkInt);
                diff->m_b = convert(std::move(b), tkInt);
                // For one-byte elements the byte distance already is the answer.
                if (size == 1 && !isVariable) {
                    return diff;
                }
                ExprPtr e = make(eBinary, tkInt, tok);
                e->m_strOp = "/";
                e->m_dwOpType = tkInt;
                e->m_a = std::move(diff);
                e->m_b = isVariable ? convert(sizeOf(target, tok), tkInt) : intConst(size, tkInt, tok);
                return e;
            }
            if (!m_types.isInteger(tb)) {
                fail(tok, "invalid operands to binary -");
            }
            ExprPtr e = make(eBinary, ta, tok);
            e->m_strOp = "-";
            e->m_dwOpType = tkUInt;
            e->m_b = scaled(std::move(b), m_types[ta].m_dwTarget, tok);
            e->m_a = convert(std::move(a), tkUInt);
            return e;
        }
        bool compare = op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=";
        if (compare && (pa || pb)) {
            bool equality = op == "==" || op == "!=";
            // Two pointers may always be compared, and a null constant for equality. The next test
            // also admits a pointer with any integer.
            bool ok = (pa && pb) || (equality && ((pa && isNullPointerConstant(*b)) || (pb && isNullPointerConstant(*a))));
            if (!ok && !((pa && m_types.isInteger(tb)) || (pb && m_types.isInteger(ta)))) {
                fail(tok, "invalid operands to binary " + op);
            }
            ExprPtr e = make(eBinary, tkInt, tok);
            e->m_strOp = op;
            // Addresses compare as unsigned, so one above 0x7FFFFFFF is greater than one below it.
            e->m_dwOpType = tkUInt;
            e->m_a = convert(std::move(a), tkUInt);
            e->m_b = convert(std::move(b), tkUInt);
            return e;
        }
        uint32_t opType = binaryType(op, ta, tb, tok);
        // The result of a comparison is an int, but the comparing is done in the common type: -1 <
        // 1u is computed unsigned and gives 0.
        ExprPtr e = make(eBinary, compare ? static_cast<uint32_t>(tkInt) : opType, tok);
        e->m_strOp = op;
        if (op == "<<" || op == ">>") {
            // Each operand is promoted alone, so 1 << 2ull stays an int.
            uint32_t left = m_types.promoted(ta);
            e->m_dwType = left;
            e->m_dwOpType = left;
            e->m_a = convert(std::move(a), left);
            e->m_b = convert(std::move(b), m_types.promoted(tb));
            return shift(std::move(e), tok);
        }
        e->m_dwOpType = opType;
        e->m_a = convert(std::move(a), opType);
        e->m_b = convert(std::move(b), opType);
        return fold(std::move(e));
    }

    // A warning that the operands never evaluated do not give.
    void warn(const Token &at, const std::string &message)
    {
        if (m_iQuiet == 0) {
            m_unit.m_warnings.push_back(CompileWarning{at.m_dwModule, at.m_dwLine, at.m_dwColumn, message});
        }
    }

    // What shiftCount() found out about a count; a count that is no constant is treated as in
    // range.
    enum ECount { cntInRange, cntNegative, cntTooWide };

    // A constant shift count out of range, warned of as gcc does.
    ECount shiftCount(const std::string &op, const Expr &count, uint32_t type, const Token &at)
    {
        if (count.m_eKind != eInt) {
            return cntInRange;
        }
        const std::string side = op == "<<" ? "left" : "right";
        // The sign is tested first. As a 64-bit pattern -1 is a huge number and would otherwise be
        // reported as too wide.
        if (m_types.isSigned(count.m_dwType) && static_cast<int64_t>(count.m_qwValue) < 0) {
            warn(at, side + " shift count is negative");
            return cntNegative;
        }
        // The width comes from the shifted type: 40 is too wide for an int but fine for a long
        // long.
        if (count.m_qwValue >= (m_types.is64(type) ? 64u : 32u)) {
            warn(at, side + " shift count >= width of type");
            return cntTooWide;
        }
        return cntInRange;
    }

    // A shift by a constant count out of range: a constant shifted by its
    // width or more is 0 (-1 for a negative one shifted right), as gcc
    // folds it; by a negative count it is left to the target, and so is no
    // constant of a constant expression (gcc refuses it there).
    ExprPtr shift(ExprPtr e, const Token &tok)
    {
        const ECount count = shiftCount(e->m_strOp, *e->m_b, e->m_dwOpType, tok);
        if (count == cntNegative) {
            return e;
        }
        if (count == cntTooWide) {
            if (e->m_a->m_eKind != eInt) {
                // A variable shifted by too much is not folded, and the node is returned with its
                // operands as they are.
                return e;
            }
            const bool isNegative = m_types.isSigned(e->m_dwOpType) && static_cast<int64_t>(e->m_a->m_qwValue) < 0;
            // 1 << 32 becomes 0 and -1 >> 40 becomes -1. The mark set here is what keeps
            // suffixes() from using such a value as a constant array length.
            return folded(intConst(e->m_strOp == ">>" && isNegative ? ~0ull : 0, e->m_dwType, *e), true);
        }
        return fold(std::move(e));
    }

    // Folds integer operations on constants, so that constant expressions
    // (array sizes, case labels) are plain constants.
    ExprPtr fold(ExprPtr e)
    {
        // Returns the node untouched unless both operands are integer constants, so callers can
        // pass any binary node.
        if (e->m_eKind != eBinary || e->m_a->m_eKind != eInt || e->m_b->m_eKind != eInt ||
            !m_types.isInteger(e->m_dwOpType)) {
            return e;
        }
        uint64_t result = 0;
        // Foremost a division by zero: the node stays and is evaluated when the program runs.
        if (!foldInteger(e->m_strOp, e->m_dwOpType, e->m_a->m_qwValue, e->m_b->m_qwValue, result)) {
            return e;
        }
        // The result is derived from a marked constant if either operand was one, so the mark is
        // handed on.
        return folded(intConst(result, e->m_dwType, *e), e->m_a->m_bFolded || e->m_b->m_bFolded);
    }

    static ExprPtr folded(ExprPtr e, bool isFolded)
    {
        e->m_bFolded = isFolded;
        return e;
    }

    // Computes in 64 bits on operands in normal form. The upper half of the result may be wrong
    // for a 32-bit type; intConst() brings it back to normal form afterwards.
    bool foldInteger(const std::string &op, uint32_t type, uint64_t x, uint64_t y, uint64_t &result) const
    {
        bool isSigned = m_types.isSigned(type);
        bool wide = m_types.is64(type);
        int64_t sx = static_cast<int64_t>(x);
        int64_t sy = static_cast<int64_t>(y);
        unsigned width = wide ? 64 : 32;
        if (op == "+") result = x + y;
        else if (op == "-") result = x - y;
        else if (op == "*") result = x * y;
        else if (op == "/" || op == "%") {
            if (normalize(y, type) == 0) {
                return false;  // left for the target, which faults
            }
            if (isSigned) {
                int64_t a = wide ? sx : static_cast<int32_t>(sx);
                int64_t b = wide ? sy : static_cast<int32_t>(sy);
                // The smallest integer divided by -1 would overflow in the host's own division.
                // Negating as unsigned wraps instead: -2147483648 / -1 gives the same value again
                // after normalising, and the remainder is 0.
                if (b == -1) {
                    result = op == "/" ? 0 - static_cast<uint64_t>(a) : 0;
                } else {
                    result = static_cast<uint64_t>(op == "/" ? a / b : a % b);
                }
            } else {
                // The operands are cut to their type first, because an unsigned quotient depends
                // on the upper bits.
                uint64_t a = wide ? x : static_cast<uint32_t>(x);
                uint64_t b = wide ? y : static_cast<uint32_t>(y);
                result = op == "/" ? a / b : a % b;
            }
        } else if (op == "<<") result = x << (y % width);
        else if (op == ">>") {
            // The count is reduced to the width, so the host never shifts by its full width or
            // more.
            unsigned n = static_cast<unsigned>(y % width);
            if (isSigned) {
                int64_t a = wide ? sx : static_cast<int32_t>(sx);
                // Shifts a negative number right while keeping its sign, without shifting a
                // negative value on the host: for -8 >> 1, ~(-8) is 7, 7 >> 1 is 3 and ~3 is -4.
                result = static_cast<uint64_t>(a < 0 ? ~(~a >> n) : a >> n);
            } else {
                result = (wide ? x : static_cast<uint32_t>(x)) >> n;
            }
        } else if (op == "&") result = x & y;
        else if (op == "|") result = x | y;
        else if (op == "^") result = x ^ y;
        else {
            // The signed comparison can use 64 bits for both widths, since narrow values are
            // sign-extended.
            bool less = isSigned ? sx < sy : (wide ? x < y : static_cast<uint32_t>(x) < static_cast<uint32_t>(y));
            bool equal = normalize(x, type) == normalize(y, type);
            if (op == "==") result = equal;
            else if (op == "!=") result = !equal;
            else if (op == "<") result = less;
            else if (op == ">=") result = !less;
            else if (op == ">") result = !less && !equal;
            else if (op == "<=") result = less || equal;
            else return false;
        }
        return true;
    }

    // Fails at the expression if it is no constant. The stored pattern is returned as a signed
    // number.
    int64_t constantInteger(const Expr &e)
    {
        if (e.m_eKind != eInt || !m_types.isInteger(e.m_dwType)) {
            fail(e, "expression is not an integer constant");
        }
        return static_cast<int64_t>(e.m_qwValue);
    }

    ExprPtr castExpression()
    {
        DepthGuard guard(*this, cur());
        // A parenthesis starts a cast only if a type name follows; otherwise it belongs to a
        // parenthesised expression read by primary().
        if (cur().is("(") && startsTypeName(ahead(1))) {
            const Token &tok = cur();
            next();
            const size_t setupFrom = m_vlaSetup.size();
            uint32_t type = typeName();
            expect(")");
            if (cur().is("{")) {
                if (m_types.isVariable(type)) {
                    fail(tok, "compound literal has variable size");
                }
                // A compound literal is an operand and not a cast, so suffixes may follow it:
                // (int[]){1, 2}[0].
                return postfix(compoundLiteral(type, tok));
            }
            // The type in the cast named a variable-length array, so its sizes have to be computed
            // first, even if the operand uses none of them.
            if (m_vlaSetup.size() > setupFrom) {
                ExprPtr setup = takeSetup(setupFrom, false, tok);
                ExprPtr e = castTo(type, rvalue(castExpression()), tok);
                return after(std::move(setup), std::move(e), tok);
            }
            return castTo(type, rvalue(castExpression()), tok);
        }
        return unary();
    }

    ExprPtr castTo(uint32_t type, ExprPtr e, const Token &tok)
    {
        // Anything may be cast to void, records included, and the value is dropped.
        if (type == tkVoid) {
            ExprPtr c = make(eCast, tkVoid, tok);
            c->m_a = std::move(e);
            return c;
        }
        // Pointers and floating numbers do not convert into each other; records do not convert at
        // all.
        if (!m_types.isScalar(type) || !m_types.isScalar(e->m_dwType) ||
            (m_types.isFloating(type) && m_types.isPointer(e->m_dwType)) ||
            (m_types.isPointer(type) && m_types.isFloating(e->m_dwType))) {
            fail(tok, "conversion to non-scalar type requested");
        }
        ExprPtr c = convert(std::move(e), type);
        uint64_t address = 0;
        // convert() left a cast of a pointer to an integer. If the pointer consists of constants,
        // the cast can be replaced by a number.
        if (c->m_eKind == eCast && m_types.isInteger(type) && m_types.isPointer(c->m_a->m_dwType) &&
            constantAddress(*c->m_a, address)) {
            // An address made of constants alone (offsetof's
            // &((type *)0)->member) is an integer constant, as gcc folds it.
            c = intConst(address, type, tok);
        }
        // A converted constant takes the position of the cast, so later messages about it point at
        // the start of the expression.
        if (c->m_eKind == eInt) {
            c->m_dwModule = tok.m_dwModule;
            c->m_dwLine = tok.m_dwLine;
            c->m_dwColumn = tok.m_dwColumn;
        }
        return c;
    }

    // The value of a pointer made of constants alone: a constant address,
    // the address of a member of what it points at, an element of it.
    bool constantAddress(const Expr &e, uint64_t &value) const
    {
        switch (e.m_eKind) {
        case eInt:
            value = e.m_qwValue;
            return true;
        case eCast:
            // Only casts to pointers and to types of four bytes are followed, as they keep all
            // bits of an address.
            return (m_types.isPointer(e.m_dwType) || m_types[e.m_dwType].m_dwSize == 4) &&
                   (m_types.isPointer(e.m_a->m_dwType) || m_types.isInteger(e.m_a->m_dwType)) &&
                   constantAddress(*e.m_a, value);
        case eAddr:
            return constantLvalue(*e.m_a, value);
        case eBinary: {
            uint64_t a = 0;
            uint64_t b = 0;
            // Pointer arithmetic is recognised by its unsigned 32-bit operation type; its offset
            // has already been scaled to bytes.
            if ((e.m_strOp != "+" && e.m_strOp != "-") || e.m_dwOpType != tkUInt || !constantAddress(*e.m_a, a) ||
                !constantAddress(*e.m_b, b)) {
                return false;
            }
            // Wraps at 32 bits, as the address on the target would.
            value = static_cast<uint32_t>(e.m_strOp == "+" ? a + b : a - b);
            return true;
        }
        default:
            return false;
        }
    }

    bool constantLvalue(const Expr &e, uint64_t &value) const
    {
        // The address of *p is p itself, so no memory is read.
        if (e.m_eKind == eDeref) {
            return constantAddress(*e.m_a, value);
        }
        // A bit-field has no address of its own. For others the member's offset, kept in
        // m_qwValue, is added to the address of the record.
        if (e.m_eKind == eMember && e.m_byBitSize == 0 && constantLvalue(*e.m_a, value)) {
            value = static_cast<uint32_t>(value + e.m_qwValue);
            return true;
        }
        return false;
    }

    // "(type){ ... }": an unnamed object, static at file scope, else a local
    // of the function that its expression initializes each time it runs.
    ExprPtr compoundLiteral(uint32_t type, const Token &tok)
    {
        // An array without a length passes, since the initializer supplies it: (int[]){1, 2, 3}.
        if (m_types.kind(type) == tkFunction || type == tkVoid ||
            (!m_types.isComplete(type) && m_types.kind(type) != tkArray)) {
            fail(tok, "compound literal has incomplete or function type '" + m_types.name(type) + "'");
        }
        if (m_pFunction == nullptr && m_lookup != nullptr) {
            fail(tok, "compound literals are not supported in a lone expression");
        }
        // Read before the object is made, because it can complete the type and may itself append
        // entries to m_globals.
        Initializer init = initializer(type);
        ExprPtr e = make(eLiteral, type, tok);
        e->m_bLvalue = true;
        // At file scope the object becomes a nameless global. m_iString then holds its index, in
        // the same field that string literals use.
        if (m_pFunction == nullptr) {
            GlobalDef global;
            global.m_dwType = type;
            global.m_dwModule = tok.m_dwModule;
            global.m_bHasInit = true;
            global.m_init = std::move(init);
            global.m_dwLine = tok.m_dwLine;
            global.m_dwColumn = tok.m_dwColumn;
            e->m_iString = static_cast<int32_t>(m_unit.m_globals.size());
            m_unit.m_globals.push_back(std::move(global));
            return e;
        }
        Symbol *symbol = m_unit.newSymbol();
        symbol->m_dwType = type;
        symbol->m_byStorage = stLocal;
        // Marked as used so that this nameless local does not turn up among the unused variables.
        symbol->m_bUsed = true;
        symbol->m_dwModule = tok.m_dwModule;
        symbol->m_dwLine = tok.m_dwLine;
        symbol->m_dwColumn = tok.m_dwColumn;
        symbol->m_iFrameOffset = -frameSlot(type, tok);
        m_pFunction->m_locals.push_back(symbol);
        e->m_pSymbol = symbol;
        e->m_literal = std::make_shared<const Initializer>(std::move(init));
        return e;
    }

    // Room for a local of `type` in the frame, aligned to at least `minAlign`
    // as well: its offset below FP.
    int32_t frameSlot(uint32_t type, const Token &at, uint32_t minAlign = 0)
    {
        // Adds the size and rounds up to the alignment: with 4 bytes taken, 8 bytes aligned to 8
        // give (4 + 8 + 7) / 8 * 8 = 16, so the object lies from FP - 16 to FP - 9.
        const TypeInfo &info = m_types[type];
        // Never less than 4, so a char takes a whole word of the frame.
        uint32_t align = std::max<uint32_t>({info.m_dwAlign, 4, minAlign});
        int64_t frame = (static_cast<int64_t>(m_iFrameSize) + info.m_dwSize + align - 1) / align * align;
        // Checked in 64 bits before the sum is stored in the 32-bit frame size.
        if (frame > 0x1000000) {
            fail(at, "the locals of this function are too large");
        }
        m_iFrameSize = static_cast<int32_t>(frame);
        return m_iFrameSize;
    }

    bool startsTypeName(const Token &tok) const
    {
        // Within parentheses or after sizeof a storage class cannot start a type, so it is left
        // for the expression rules to refuse.
        return startsType(tok) && !tok.is("typedef") && !tok.is("extern") && !tok.is("static");
    }

    // Reads the prefix operators, sizeof and _Alignof, and hands everything else to postfix(). The
    // token reference stays valid while the operand is read.
    ExprPtr unary()
    {
        const Token &tok = cur();
        DepthGuard guard(*this, tok);
        if (tok.m_eKind == tPunct) {
            const std::string &op = tok.m_strText;
            if (op == "++" || op == "--") {
                next();
                ExprPtr e = unary();
                return incDec(std::move(e), tok, true);
            }
            if (op == "&") {
                next();
                ExprPtr e = castExpression();
                // A function is no lvalue, but its address can be taken. f and &f end up as the
                // same pointer.
                if (e->m_eKind == eFunc) {
                    ExprPtr a = make(eAddr, m_types.pointerTo(e->m_dwType), tok);
                    a->m_a = std::move(e);
                    return a;
                }
                if (!e->m_bLvalue) {
                    fail(tok, "lvalue required as unary '&' operand");
                }
                // A field can begin in the middle of a byte, which no pointer can express.
                if (isBitField(*e)) {
                    fail(tok, "cannot take address of bit-field");
                }
                ExprPtr a = make(eAddr, m_types.pointerTo(e->m_dwType), tok);
                a->m_a = std::move(e);
                return a;
            }
            if (op == "*") {
                next();
                ExprPtr e = rvalue(castExpression());
                return dereference(std::move(e), tok);
            }
            if (op == "+" || op == "-" || op == "~" || op == "!") {
                next();
                ExprPtr e = rvalue(castExpression());
                uint32_t type = e->m_dwType;
                if (op == "!") {
                    if (!m_types.isScalar(type)) {
                        fail(tok, "wrong type argument to unary exclamation mark");
                    }
                    // A constant gives 0 or 1 at once, so !0 can serve as an array length.
                    if (e->m_eKind == eInt) {
                        return folded(intConst(e->m_qwValue == 0, tkInt, tok), e->m_bFolded);
                    }
                    ExprPtr n = make(eUnary, tkInt, tok);
                    n->m_strOp = "!";
                    n->m_dwOpType = type;
                    n->m_a = std::move(e);
                    return n;
                }
                if (op == "~" ? !m_types.isInteger(type) : !m_types.isArithmetic(type)) {
                    fail(tok, std::string("wrong type argument to ") +
                                  (op == "~" ? "bit-complement" : op == "-" ? "unary minus" : "unary plus"));
                }
                // The operand is promoted before the operator applies: ~ on an unsigned char of 0
                // gives the int -1 and not 255.
                uint32_t promoted = m_types.promoted(type);
                e = convert(std::move(e), promoted);
                if (op == "+") {
                    return e;
                }
                if (e->m_eKind == eInt) {
                    return folded(intConst(op == "-" ? 0 - e->m_qwValue : ~e->m_qwValue, promoted, tok), e->m_bFolded);
                }
                if (e->m_eKind == eFloat && op == "-") {
                    // Floating constants are negated in place; other arithmetic on them is left in
                    // the tree.
                    e->m_dValue = -e->m_dValue;
                    return e;
                }
                ExprPtr n = make(eUnary, promoted, tok);
                n->m_strOp = op;
                n->m_dwOpType = promoted;
                n->m_a = std::move(e);
                return n;
            }
        }
        if (tok.is("_Alignof")) {
            // C11's: the alignment the type has as a member of a record
            // (gcc -m32 gives double and long long 4 here).
            next();
            expect("(");
            if (!startsTypeName(cur())) {
                fail(cur(), "expected a type name in '_Alignof' before " + describe(cur()));
            }
            const size_t setupFrom = m_vlaSetup.size();
            const uint32_t type = typeName();
            m_vlaSetup.resize(setupFrom);  // a length's value does not change the alignment
            expect(")");
            // Tested separately from completeness, so that a function type gets a message of its
            // own.
            if (m_types.kind(type) == tkFunction) {
                fail(tok, "invalid application of '_Alignof' to a function type");
            }
            if (!m_types.isComplete(type)) {
                fail(tok, "invalid application of '_Alignof' to incomplete type '" + m_types.name(type) + "'");
            }
            return intConst(m_types.memberAlignment(type), tkUInt, tok);
        }
        if (tok.is("sizeof")) {
            next();
            uint32_t type = 0;
            const size_t setupFrom = m_vlaSetup.size();
            if (cur().is("(") && startsTypeName(ahead(1))) {
                next();
                type = typeName();
                expect(")");
            } else {
                // Its operand is not evaluated: gcc warns of none of its values.
                ++m_iQuiet;
                // The operand does not go through rvalue(), so an array keeps its type and sizeof
                // gives the size of all its elements.
                ExprPtr e = unary();
                --m_iQuiet;
                if (isBitField(*e)) {
                    fail(tok, "'sizeof' applied to a bit-field");
                }
                type = e->m_dwType;
            }
            if (m_types.kind(type) == tkFunction) {
                fail(tok, "invalid application of 'sizeof' to a function type");
            }
            // Catches void, open arrays and records that have only been declared.
            if (!m_types.isComplete(type)) {
                fail(tok, "invalid application of 'sizeof' to incomplete type '" + m_types.name(type) + "'");
            }
            if (m_types.isVariable(type)) {
                // A type name's sizes are computed where it stands.
                ExprPtr size = sizeOf(type, tok);
                return after(takeSetup(setupFrom, false, tok), std::move(size), tok);
            }
            return intConst(m_types[type].m_dwSize, tkUInt, tok);
        }
        return postfix(primary());
    }

    ExprPtr dereference(ExprPtr e, const Token &tok)
    {
        if (!m_types.isPointer(e->m_dwType)) {
            fail(tok, "invalid type argument of unary '*' (have '" + m_types.name(e->m_dwType) + "')");
        }
        uint32_t target = m_types[e->m_dwType].m_dwTarget;
        if (m_types.kind(target) == tkFunction) {
            // *f of a function pointer designates the function again.
            ExprPtr d = make(eDeref, target, tok);
            // No lvalue is marked here. Used as a value it turns back into a pointer, so (**f)()
            // calls the same function as f().
            d->m_a = std::move(e);
            return d;
        }
        if (target == tkVoid) {
            fail(tok, "dereferencing 'void *' pointer");
        }
        ExprPtr d = make(eDeref, target, tok);
        // The result names an object, so it can be assigned to, have its address taken or be
        // selected from.
        d->m_bLvalue = true;
        d->m_a = std::move(e);
        return d;
    }

    // Serves the prefix and the postfix forms; m_bPrefix tells which value the expression has.
    ExprPtr incDec(ExprPtr e, const Token &tok, bool prefix)
    {
        requireModifiable(*e, tok);
        uint32_t type = e->m_dwType;
        if (!m_types.isScalar(type)) {
            fail(tok, std::string("wrong type argument to ") + (tok.m_strText == "++" ? "increment" : "decrement"));
        }
        ExprPtr n = make(eIncDec, type, tok);
        n->m_strOp = tok.m_strText;
        n->m_bPrefix = prefix;
        if (m_types.isPointer(type)) {
            uint32_t target = m_types[type].m_dwTarget;
            if (!m_types.isComplete(target)) {
                fail(tok, "increment of pointer to an incomplete type");
            }
            n->m_dwOpType = tkUInt;
            // The step of a pointer is the size of its target, read from the hidden local if that
            // is a variable-length array.
            n->m_b = sizeOf(target, tok);
        } else {
            // The step is computed at least in int, so for a char c, c++ adds in int and the
            // result returns to the type of c.
            uint32_t opType = m_types.commonType(type, tkInt);
            n->m_dwOpType = opType;
            if (m_types.isFloating(opType)) {
                n->m_b = make(eFloat, opType, tok);
                n->m_b->m_dValue = 1.0;
            } else {
                n->m_b = intConst(1, opType, tok);
            }
        }
        n->m_a = std::move(e);
        return fieldResult(std::move(n));
    }

    // An assignment to an unsigned bit-field narrower than int gives an int,
    // as a read of the field does.
    ExprPtr fieldResult(ExprPtr e)
    {
        const Expr &target = *e->m_a;
        // The same test as in rvalue(), so that (s.f = 3) and s.f have the same type in an
        // expression.
        if (isBitField(target) && target.m_byBitSize < 32 && !m_types.isSigned(target.m_dwType)) {
            return convert(std::move(e), tkInt);
        }
        return e;
    }

    // Applies the suffixes in a loop, each to the result of the one before: a.b[2]() selects, then
    // indexes, then calls.
    ExprPtr postfix(ExprPtr e)
    {
        ChainGuard chain(*this);
        while (true) {
            const Token &tok = cur();
            chain.add(tok);
            if (accept("[")) {
                ExprPtr index = rvalue(expression());
                expect("]");
                ExprPtr base = rvalue(std::move(e));
                // C lets the two sides trade places, so 2[a] is the same as a[2].
                if (!m_types.isPointer(base->m_dwType) && m_types.isPointer(index->m_dwType)) {
                    std::swap(base, index);
                }
                if (!m_types.isPointer(base->m_dwType) || !m_types.isInteger(index->m_dwType)) {
                    fail(tok, "subscripted value is neither array nor pointer");
                }
                // a[i] is defined as *(a + i), so a plus token with the bracket's position is made
                // up and the work is left to binary() and dereference().
                Token plus = tok;
                plus.m_strText = "+";
                ExprPtr sum = binary(plus, std::move(base), std::move(index));
                e = dereference(std::move(sum), tok);
            } else if (accept("(")) {
                e = call(std::move(e), tok);
            } else if (tok.is(".") || tok.is("->")) {
                next();
                if (tok.is("->")) {
                    e = rvalue(std::move(e));
                    if (!m_types.isPointer(e->m_dwType) || !m_types.isRecord(m_types[e->m_dwType].m_dwTarget)) {
                        fail(tok, "invalid type argument of '->' (have '" + m_types.name(e->m_dwType) + "')");
                    }
                    // p->x is read as (*p).x: after this step both forms share the code below.
                    e = dereference(std::move(e), tok);
                }
                if (!m_types.isRecord(e->m_dwType)) {
                    fail(tok, "request for member in something not a structure or union");
                }
                if (!m_types.isComplete(e->m_dwType)) {
                    fail(tok, "invalid use of incomplete type '" + m_types.name(e->m_dwType) + "'");
                }
                const Token &name = cur();
                if (name.m_eKind != tIdent) {
                    fail(name, "expected identifier before " + describe(name));
                }
                next();
                uint32_t offset = 0;
                // Also finds members inside anonymous ones; the offset is then counted from the
                // start of the outer record, so one node is enough.
                const Member *member = findMember(e->m_dwType, name.m_strText, offset);
                if (member == nullptr) {
                    fail(name, "'" + m_types.shownName(e->m_dwType) + "' has no member named '" + name.m_strText + "'");
                }
                ExprPtr m = make(eMember, member->m_dwType, tok);
                // For a member node m_qwValue is the byte offset. The bit values stay 0 for
                // ordinary members.
                m->m_qwValue = offset;
                m->m_byBitOffset = static_cast<uint8_t>(member->m_dwBitOffset);
                m->m_byBitSize = static_cast<uint8_t>(member->m_dwBitSize);
                // A member can be assigned to only if its record can: the result of a call, as in
                // f().x, is just a value.
                m->m_bLvalue = e->m_bLvalue;
                m->m_a = std::move(e);
                e = std::move(m);
            } else if (tok.is("++") || tok.is("--")) {
                next();
                e = incDec(std::move(e), tok, false);
            } else {
                return e;
            }
        }
    }

    ExprPtr call(ExprPtr callee, const Token &tok)
    {
        // Functions and pointers to them are called alike, because a function name has become a
        // pointer here.
        callee = rvalue(std::move(callee));
        uint32_t ptr = callee->m_dwType;
        if (!m_types.isPointer(ptr) || m_types.kind(m_types[ptr].m_dwTarget) != tkFunction) {
            fail(tok, "called object is not a function or function pointer");
        }
        const TypeInfo &ft = m_types[m_types[ptr].m_dwTarget];
        // Copied out of the type table before the arguments are read, as these may add types and a
        // reference could be left dangling.
        std::vector<uint32_t> params = ft.m_params;
        bool variadic = ft.m_bVariadic;
        uint32_t result = ft.m_dwTarget;
        // Only a direct call has a name to show. Through a pointer the messages go without one.
        std::string name = callee->m_eKind == eAddr && callee->m_a->m_eKind == eFunc ? callee->m_a->m_pSymbol->m_strName
                                                                                     : std::string();
        std::vector<ExprPtr> args;
        if (!cur().is(")")) {
            do {
                // Arguments are read as assignments, not as full expressions, since a comma
                // separates them.
                args.push_back(rvalue(assignment()));
            } while (accept(","));
        }
        expect(")");
        if (args.size() < params.size()) {
            fail(tok, "too few arguments to function" + (name.empty() ? std::string() : " '" + name + "'"));
        }
        if (args.size() > params.size() && !variadic) {
            fail(tok, "too many arguments to function" + (name.empty() ? std::string() : " '" + name + "'"));
        }
        ExprPtr e = make(eCall, result, tok);
        for (size_t i = 0; i < args.size(); ++i) {
            if (i < params.size()) {
                e->m_args.push_back(convertForAssign(std::move(args[i]), params[i], "argument"));
            } else {
                uint32_t type = args[i]->m_dwType;
                // Arguments in the variable part have no declared type, so float is passed as
                // double and small integers as int. va_arg counts on it.
                if (type == tkFloat) {
                    type = tkDouble;
                } else if (m_types.isInteger(type)) {
                    type = m_types.promoted(type);
                }
                e->m_args.push_back(convert(std::move(args[i]), type));
            }
        }
        if (m_types.isRecord(result)) {
            if (!m_types.isComplete(result)) {
                fail(tok, "calling a function with incomplete return type");
            }
            if (m_pFunction == nullptr) {
                fail(tok, "a call is not allowed here");
            }
            const TypeInfo &info = m_types[result];
            uint32_t align = std::max<uint32_t>(info.m_dwAlign, 4);
            // The caller provides the room for a returned record. Each call gets its own piece of
            // the frame, so the results of two calls in one expression do not overwrite each
            // other.
            m_iFrameSize = static_cast<int32_t>((m_iFrameSize + info.m_dwSize + align - 1) / align * align);
            e->m_iFrameOffset = -m_iFrameSize;
        }
        // Outside a function this would be part of a static initializer, which cannot call
        // anything; a lone expression can.
        if (m_pFunction == nullptr && m_lookup == nullptr) {
            fail(tok, "initializer element is not constant");
        }
        e->m_a = std::move(callee);
        return e;
    }

    ExprPtr primary()
    {
        const Token &tok = cur();
        switch (tok.m_eKind) {
        case tInt: {
            next();
            // The type follows from the value, the base and the suffix of the constant.
            return intConst(tok.m_qwValue, integerConstantType(tok), tok);
        }
        case tFloat: {
            next();
            ExprPtr e = make(eFloat, tok.m_bFloatSuffix ? tkFloat : tkDouble, tok);
            // With the suffix f the value is cut to float precision now, so folding and comparing
            // see what the target would hold.
            e->m_dValue = tok.m_bFloatSuffix ? roundToFloat(tok.m_dValue) : tok.m_dValue;
            return e;
        }
        case tString: {
            // Only a lone expression knows names with a module in quotes; in a source file a
            // string is just a string.
            if (m_lookup != nullptr && isQualifiedName()) {
                return qualifiedName();
            }
            return stringObject(stringLiteral(), tok);
        }
        case tIdent: {
            // The name of the function around, as if declared at its start
            // with the name as its initializer.
            if (tok.m_strText == "__func__" && m_pFunction != nullptr && lookup(tok.m_strText) == nullptr) {
                next();
                return stringObject(m_pFunction->m_pSymbol->m_strName, tok);
            }
            next();
            // The 13 characters are the length of the prefix. The part after it selects the
            // builtin, and without a parenthesis the word is an ordinary name.
            if (tok.m_strText.compare(0, 13, "__builtin_va_") == 0 && cur().is("(")) {
                return variadicBuiltin(tok);
            }
            Symbol *declared = lookup(tok.m_strText);
            if (declared != nullptr) {
                // What keeps a local out of the warnings for unused variables. Symbols that come
                // from the caller's lookup are not touched.
                declared->m_bUsed = true;
            }
            const Symbol *symbol = declared;
            if (symbol == nullptr && m_lookup != nullptr) {
                symbol = (*m_lookup)(tok.m_strText);
            }
            if (symbol == nullptr) {
                // With a parenthesis the name was meant as a function, and the message changes
                // accordingly.
                if (cur().is("(")) {
                    fail(tok, "implicit declaration of function '" + tok.m_strText + "'");
                }
                fail(tok, "'" + tok.m_strText + "' undeclared");
            }
            switch (symbol->m_eKind) {
            // Enumerators turn into plain constants here, so they can appear in array lengths and
            // case labels.
            case Symbol::kEnumConstant: return intConst(static_cast<uint64_t>(symbol->m_llValue), tkInt, tok);
            case Symbol::kTypedef: fail(tok, "expected expression before '" + tok.m_strText + "'");
            case Symbol::kFunction: {
                ExprPtr e = make(eFunc, symbol->m_dwType, tok);
                e->m_pSymbol = symbol;
                noteUse(symbol, tok);
                return e;
            }
            default: {
                ExprPtr e = make(eVar, symbol->m_dwType, tok);
                e->m_pSymbol = symbol;
                e->m_bLvalue = true;
                noteUse(symbol, tok);
                return e;
            }
            }
        }
        default:
            break;
        }
        if (accept("(")) {
            // Parentheses make no node. (x) is still an lvalue and (a) = 1 works.
            ExprPtr e = expression();
            expect(")");
            return e;
        }
        fail(tok, "expected expression before " + describe(tok));
    }

    // The array of char of a string literal, its bytes given without the
    // terminating zero.
    ExprPtr stringObject(std::string bytes, const Token &tok)
    {
        // The length counts the zero that is appended below, so sizeof "abc" is 4.
        uint32_t type = m_types.arrayOf(tkChar, static_cast<uint32_t>(bytes.size() + 1));
        GlobalDef global;
        global.m_dwType = type;
        global.m_dwModule = tok.m_dwModule;
        global.m_bHasInit = true;
        global.m_init.m_bAggregate = true;
        bytes.push_back('\0');
        global.m_init.m_items.push_back(InitItem{0, type, nullptr, bytes});
        global.m_dwLine = tok.m_dwLine;
        global.m_dwColumn = tok.m_dwColumn;
        ExprPtr e = make(eString, type, tok);
        // The index is read before the push, so it is that of the new entry. Each literal gets an
        // entry of its own, even if an equal one exists.
        e->m_iString = static_cast<int32_t>(m_unit.m_globals.size());
        e->m_bLvalue = true;
        m_unit.m_globals.push_back(std::move(global));
        return e;
    }

    // <stdarg.h>: a va_list points at the next variadic argument's slot on
    // the stack, where the caller pushed it (4 bytes, 8 for 64-bit values, a
    // struct's size rounded up to 4). The builtins read and advance it.
    ExprPtr variadicBuiltin(const Token &tok)
    {
        // Restores the standard name for messages and for the comparisons below: the text after
        // the prefix is start, arg, end or copy.
        const std::string what = "va_" + tok.m_strText.substr(13);
        const uint32_t vaList = m_types.pointerTo(tkChar);
        // The operand must be an lvalue of type char *, which is what a va_list is here; va_start,
        // va_arg and va_copy store to their first one.
        auto vaListOperand = [&](const char *which) {
            ExprPtr ap = assignment();
            if (!ap->m_bLvalue || ap->m_dwType != vaList) {
                fail(*ap, std::string(which) + " argument to '" + what + "' not of type 'va_list'");
            }
            return ap;
        };
        // The statements among these builtins have no value, so their result is cast to void.
        auto asVoid = [&](ExprPtr e) {
            ExprPtr c = make(eCast, tkVoid, tok);
            c->m_a = std::move(e);
            return c;
        };
        auto assign = [&](ExprPtr to, ExprPtr from) {
            ExprPtr e = make(eAssign, vaList, tok);
            e->m_a = std::move(to);
            e->m_b = std::move(from);
            return asVoid(std::move(e));
        };
        // Tokens made up for binary(). Since the pointers are to char, the offsets handed over are
        // plain bytes.
        Token plus = tok;
        plus.m_eKind = tPunct;
        plus.m_strText = "+";
        Token minus = plus;
        minus.m_strText = "-";
        expect("(");
        if (what == "va_start") {
            // Only a function with dots in its own type has further arguments to walk through.
            if (m_pFunction == nullptr || !m_types[m_pFunction->m_pSymbol->m_dwType].m_bVariadic) {
                fail(tok, "'va_start' used in function with fixed arguments");
            }
            if (m_pFunction->m_params.empty()) {
                fail(tok, "'va_start' needs a named parameter before '...'");
            }
            ExprPtr ap = vaListOperand("first");
            expect(",");
            rvalue(assignment());  // the last named parameter, as C asks; the frame tells where it is
            expect(")");
            Symbol *last = m_pFunction->m_params.back();
            // The parameter was copied to an aligned place in the frame. A second symbol for it,
            // owned by the function, points to the original slot, because the variable arguments
            // lie behind that one.
            if (last->m_iSlotOffset != last->m_iFrameOffset) {
                // The arguments follow the caller's slot, not the aligned copy.
                m_pFunction->m_slots.push_back(std::make_unique<Symbol>(*last));
                last = m_pFunction->m_slots.back().get();
                last->m_iFrameOffset = last->m_iSlotOffset;
            }
            ExprPtr var = make(eVar, last->m_dwType, tok);
            var->m_pSymbol = last;
            var->m_bLvalue = true;
            ExprPtr address = make(eAddr, m_types.pointerTo(last->m_dwType), tok);
            address->m_a = std::move(var);
            // The size of the last parameter in whole words, and so the distance to the first
            // variable argument: an int at FP + 8 puts it at FP + 12, a double there at FP + 16.
            uint32_t slot = (m_types[last->m_dwType].m_dwSize + 3) / 4 * 4;
            return assign(std::move(ap), binary(plus, convert(std::move(address), vaList), intConst(slot, tkInt, tok)));
        }
        if (what == "va_arg") {
            ExprPtr ap = vaListOperand("first");
            expect(",");
            const Token &typeTok = cur();
            uint32_t type = typeName();
            expect(")");
            if (type == tkVoid || m_types.kind(type) == tkFunction || m_types.kind(type) == tkArray ||
                !m_types.isComplete(type)) {
                fail(typeTok, "invalid type '" + m_types.name(type) + "' for 'va_arg'");
            }
            // The caller has passed small types in promoted form, so reading a char or a float
            // could not match what lies on the stack. It is refused with the type to use instead.
            uint32_t passed = type == tkFloat ? static_cast<uint32_t>(tkDouble)
                              : m_types.isInteger(type) ? m_types.promoted(type) : type;
            if (passed != type) {
                fail(typeTok, "'" + m_types.name(type) + "' is promoted to '" + m_types.name(passed) +
                                  "' when passed through '...': read it with va_arg(ap, " + m_types.name(passed) + ")");
            }
            uint32_t slot = (m_types[type].m_dwSize + 3) / 4 * 4;
            // One expression both moves the list and finds the argument. With ap at 0x100 and an
            // int, ap += 4 gives 0x104, and taking 4 off again gives 0x100, where the argument
            // lies.
            ExprPtr advance = make(eCompound, vaList, tok);
            advance->m_strOp = "+";
            advance->m_dwOpType = tkUInt;
            advance->m_a = std::move(ap);
            advance->m_b = intConst(slot, tkInt, tok);
            ExprPtr at = binary(minus, std::move(advance), intConst(slot, tkInt, tok));
            ExprPtr e = dereference(convert(std::move(at), m_types.pointerTo(type)), tok);
            // dereference() marks an object, but the result of va_arg is a value only.
            e->m_bLvalue = false;
            return e;
        }
        if (what == "va_end") {
            ExprPtr ap = vaListOperand("first");
            expect(")");
            return asVoid(rvalue(std::move(ap)));
        }
        if (what == "va_copy") {
            ExprPtr to = vaListOperand("first");
            expect(",");
            ExprPtr from = vaListOperand("second");
            expect(")");
            return assign(std::move(to), rvalue(std::move(from)));
        }
        // A name with the prefix but none of the four endings is treated like any undeclared
        // function.
        fail(tok, "implicit declaration of function '" + tok.m_strText + "'");
    }

    // A name qualified by its module, as the IDE writes one: "b.c#"counter
    // or "b.c"#counter (the quotes hold the module and, for a function's
    // static, the function: "b.c#tick(int)##"count).
    bool isQualifiedName() const
    {
        const Token &tok = cur();
        // The # can be the last character inside the quotes or a token of its own after them; both
        // forms need an identifier next.
        const bool isClosed = !tok.m_strText.empty() && tok.m_strText.back() == '#';
        return tok.m_eKind == tString && !tok.m_strText.empty() &&
               ((isClosed && ahead(1).m_eKind == tIdent) ||
                (!isClosed && ahead(1).is("#") && ahead(2).m_eKind == tIdent));
    }

    ExprPtr qualifiedName()
    {
        const Token &tok = cur();
        std::string name = tok.m_strText;
        next();
        // Adds the missing # and passes its token, so that both forms look up the same name:
        // "b.c"#counter and "b.c#"counter give b.c#counter.
        if (name.back() != '#') {
            name += '#';
            next();
        }
        const Token &ident = cur();
        name += ident.m_strText;
        next();
        // m_lookup is not null here, as primary() tests it before it comes to this method.
        const Symbol *symbol = (*m_lookup)(name);
        if (symbol == nullptr) {
            fail(tok, "'" + name + "' undeclared");
        }
        ExprPtr e = make(symbol->m_eKind == Symbol::kFunction ? eFunc : eVar, symbol->m_dwType, tok);
        e->m_pSymbol = symbol;
        e->m_bLvalue = symbol->m_eKind != Symbol::kFunction;
        return e;
    }

    // Every use of a function (an inline or weak definition may not be
    // the one linked, a static inline one is emitted where it is used), of
    // a global not defined yet.
    void noteUse(const Symbol *symbol, const Token &tok)
    {
        // Looking at an expression must not make a function count as used by the program.
        if (m_lookup != nullptr) {
            return;
        }
        if (symbol->m_eKind == Symbol::kFunction || (!symbol->m_bDefined && symbol->m_byStorage == stGlobal)) {
            // A use outside any function is stored with user -1, which linkDefinitions takes as a
            // use that always counts. The last value is filled in by linkFile.
            m_unit.m_uses.push_back(Unit::Use{symbol, tok.m_dwModule, tok.m_dwLine, tok.m_dwColumn,
                                              m_pFunction != nullptr ? m_iFunctionIndex : -1, false});
        }
    }

    uint32_t integerConstantType(const Token &tok) const
    {
        // A character constant has type int in C, not char.
        if (tok.m_bChar) {
            return tkInt;
        }
        uint64_t v = tok.m_qwValue;
        bool fitsInt = v <= 0x7FFFFFFFull;
        bool fitsUInt = v <= 0xFFFFFFFFull;
        bool fitsLL = v <= 0x7FFFFFFFFFFFFFFFull;
        bool octHex = !tok.m_bDecimal;
        // With the suffix u only unsigned types come into question, from the one the suffix asks
        // for upwards.
        if (tok.m_bUnsigned) {
            if (tok.m_byLong == 0 && fitsUInt) return tkUInt;
            if (tok.m_byLong <= 1 && fitsUInt) return tkULong;
            return tkULongLong;
        }
        if (tok.m_byLong == 0) {
            if (fitsInt) return tkInt;
            // Hexadecimal and octal constants may become unsigned, decimal ones go to the next
            // larger signed type: 0x80000000 is an unsigned int, 2147483648 a long long.
            if (octHex && fitsUInt) return tkUInt;
        }
        if (tok.m_byLong <= 1) {
            if (fitsInt) return tkLong;
            if (octHex && fitsUInt) return tkULong;
        }
        // Left for values beyond 32 bits, decimal ones beyond int, and the suffix ll. Only what
        // exceeds the signed 64-bit range ends up unsigned.
        if (fitsLL) return tkLongLong;
        return tkULongLong;
    }
};

}  // namespace

// Called for one file after the other with the same Unit, which carries the external names from
// file to file. The order matters in one case: of two weak definitions the one read first is
// linked.
void parseModule(Unit &unit, const std::vector<Token> &tokens)
{
    Parser parser(unit, tokens);
    parser.translationUnit();
}

// Runs on the finished Unit, when no further file will be parsed. It settles the linked
// definitions first, then finds the functions that are emitted, and last reports or leaves out
// functions with assembly the target cannot run.
void linkDefinitions(Unit &unit)
{
    for (auto &entry : unit.m_linked) {
        Symbol *symbol = entry.first;
        const Unit::Linked &linked = entry.second;
        if (symbol->m_eKind == Symbol::kFunction && linked.m_eStrength == Unit::lsInlineOnly) {
            // C99: an inline definition is no external definition; gcc -O0
            // calls the external one, which must be somewhere.
            unit.m_functions[static_cast<size_t>(linked.m_iIndex)].m_bLinked = false;
            // The symbol goes back to being undefined, so that calls need a definition from
            // somewhere else; the set remembers why it has none.
            symbol->m_bDefined = false;
            symbol->m_iFunction = -1;
            unit.m_inlineOnly.insert(symbol);
        } else if (symbol->m_eKind == Symbol::kVariable && linked.m_eStrength == Unit::lsWeak &&
                   unit.m_strongTentative.count(symbol) != 0) {
            // A strong definition without initializer wins over a weak one with it.
            GlobalDef &global = unit.m_globals[static_cast<size_t>(linked.m_iIndex)];
            // The storage stays and only its value goes: with int x; in one file and a weak int x
            // = 5; in another, x does not start as 5.
            global.m_init = Initializer();
            global.m_bHasInit = false;
        }
    }
    // The functions gcc emits: every one but inline definitions and static
    // inline functions that nothing emitted uses.
    const size_t count = unit.m_functions.size();
    // A function enters the work list at the moment it is marked here, so each is handled once and
    // the search ends even when functions call each other in a circle.
    std::vector<bool> isEmitted(count, false);
    std::vector<size_t> work;
    for (size_t i = 0; i < count; ++i) {
        const FunctionDef &function = unit.m_functions[i];
        if (!function.m_bInlineOnly && !function.m_bStaticInline) {
            isEmitted[i] = true;
            work.push_back(i);
        }
    }
    // For the index of a function, the functions it mentions itself, and not those that mention
    // it.
    std::vector<std::vector<const Symbol *>> usedBy(count);
    auto emit = [&](const Symbol *used) {
        // Read after linking, so it is the definition that won; it is negative for a function
        // defined nowhere.
        const int32_t index = used->m_iFunction;
        if (index >= 0 && !isEmitted[static_cast<size_t>(index)] &&
            !unit.m_functions[static_cast<size_t>(index)].m_bInlineOnly) {
            isEmitted[static_cast<size_t>(index)] = true;
            work.push_back(static_cast<size_t>(index));
        }
    };
    for (const Unit::Use &use : unit.m_uses) {
        if (use.m_pSymbol->m_eKind != Symbol::kFunction) {
            continue;
        }
        // Initializers at file scope are always part of the program, so a function named there is
        // emitted straight away.
        if (use.m_iUser < 0) {
            emit(use.m_pSymbol);
        } else {
            usedBy[static_cast<size_t>(use.m_iUser)].push_back(use.m_pSymbol);
        }
    }
    // Follows the uses from the emitted functions onwards. A static inline function reached only
    // from another unused one stays unmarked.
    while (!work.empty()) {
        const size_t user = work.back();
        work.pop_back();
        for (const Symbol *used : usedBy[user]) {
            emit(used);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const FunctionDef &function = unit.m_functions[i];
        // This is where a refusal noted by asmStatement() becomes an error, at the position of the
        // assembly and not of the function.
        if (isEmitted[i] && !function.m_strAsmRefusal.empty()) {
            throw CompileError{function.m_dwAsmModule, function.m_dwAsmLine, function.m_dwAsmColumn,
                               function.m_strAsmRefusal};
        }
    }
    // A function gcc never emits and whose assembly it could not assemble
    // is left out of the program, as gcc leaves it out, and so is what
    // else of the kind uses it.
    std::vector<bool> isLeftOut(count, false);
    // Repeated until a round changes nothing, because leaving out one function can force out
    // another with a lower index. Marks are only ever set, so it comes to an end.
    for (bool isChanged = true; isChanged;) {
        isChanged = false;
        for (size_t i = 0; i < count; ++i) {
            if (isEmitted[i] || isLeftOut[i]) {
                continue;
            }
            // Either the function has such assembly itself, or it uses a function that is already
            // left out and could no longer be called.
            bool isLeaving = !unit.m_functions[i].m_strAsmRefusal.empty();
            for (const Symbol *used : usedBy[i]) {
                isLeaving = isLeaving || (used->m_iFunction >= 0 && isLeftOut[static_cast<size_t>(used->m_iFunction)]);
            }
            if (isLeaving) {
                isLeftOut[i] = true;
                unit.m_functions[i].m_bLinked = false;
                isChanged = true;
            }
        }
    }
}

ExprPtr parseExpression(Unit &unit, const std::vector<Token> &tokens,
                        const std::function<const Symbol *(const std::string &)> &lookup)
{
    // The parser lives only for this call. Types and string literals that the expression creates
    // are added to the Unit and stay there.
    Parser parser(unit, tokens);
    return parser.loneExpression(lookup);
}

}  // namespace target
}  // namespace duvasim
