// The C subset's parser and semantic checks: builds the typed tree of each
// source file, with the program-wide symbols shared between files. Also
// parses a lone C expression for the IDE's expression evaluator.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ast.h"
#include "lexer.h"
#include "types.h"

namespace duvasim {
namespace target {

// What all source files of a download share: the type table, the external
// symbols that link them, and every function, global and string.
struct Unit {
    explicit Unit(std::vector<TypeInfo> &types) : m_types(types) {}

    TypeTable m_types;
    std::deque<Symbol> m_symbols;  // stable addresses
    std::map<std::string, Symbol *> m_externals;
    std::vector<FunctionDef> m_functions;
    std::vector<GlobalDef> m_globals;
    std::vector<Typedef> m_typedefs;  // each name once per file: a header's once for all files including it
    // Uses of functions and variables not yet defined, checked once all files are read.
    // Every use of a function (and of a variable not defined when used),
    // with the function it stands in (-1 outside functions).
    struct Use {
        const Symbol *m_pSymbol;
        uint32_t m_dwModule;
        uint32_t m_dwLine;
        uint32_t m_dwColumn;
        int32_t m_iUser;
        bool m_bWeak;  // the name is weak in the file of the use: it may stay undefined
    };
    std::vector<Use> m_uses;
    // The definition that each name of external linkage defined in several
    // files is linked with so far (a function's or a global's index), by
    // strength: a strong definition replaces a weak one, either an inline
    // definition; two strong ones are a redefinition.
    enum EStrength : uint8_t { lsInlineOnly, lsWeak, lsStrong };
    struct Linked {
        int32_t m_iIndex;
        EStrength m_eStrength;
    };
    std::map<Symbol *, Linked> m_linked;
    std::set<const Symbol *> m_weak;              // declared weak in some file: may stay undefined (address 0)
    std::set<const Symbol *> m_strongTentative;   // a variable some file defines without initializer, not weak
    std::set<const Symbol *> m_inlineOnly;        // functions with inline definitions only: not defined
    // Warnings in the order found; those of a function once its body is read.
    std::vector<CompileWarning> m_warnings;

    Symbol *newSymbol() { return &m_symbols.emplace_back(); }
    void addTypedef(const Typedef &definition)
    {
        if (m_typedefNames.insert(std::make_pair(definition.m_dwModule, definition.m_strName)).second) {
            m_typedefs.push_back(definition);
        }
    }

private:
    std::set<std::pair<uint32_t, std::string>> m_typedefNames;
};

// Parses the tokens of one source file (with its headers) into the unit.
// Throws CompileError.
void parseModule(Unit &unit, const std::vector<Token> &tokens);

// Once every file is read: the definitions that are linked, as gcc's linker
// links them (a strong one over weak ones, none for inline definitions
// alone); the functions emitted refuse the inline assembly they hold.
// Throws CompileError.
void linkDefinitions(Unit &unit);

// Parses a C expression alone. `lookup` gives the symbol of a name in the
// caller's scope (or null), a typedef name's too; a name qualified by its
// module ("b.c#"counter, "b.c"#counter) comes to it as b.c#counter. The
// unit supplies the types. Throws CompileError
// (module 0) for a malformed expression.
ExprPtr parseExpression(Unit &unit, const std::vector<Token> &tokens,
                        const std::function<const Symbol *(const std::string &)> &lookup);

}  // namespace target
}  // namespace duvasim
