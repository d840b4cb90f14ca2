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
    struct Use {
        const Symbol *m_pSymbol;
        uint32_t m_dwModule;
        uint32_t m_dwLine;
        uint32_t m_dwColumn;
    };
    std::vector<Use> m_uses;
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

// Parses a C expression alone. `lookup` gives the symbol of a name in the
// caller's scope (or null), a typedef name's too; a name qualified by its
// module ("b.c#"counter, "b.c"#counter) comes to it as b.c#counter. The
// unit supplies the types. Throws CompileError
// (module 0) for a malformed expression.
ExprPtr parseExpression(Unit &unit, const std::vector<Token> &tokens,
                        const std::function<const Symbol *(const std::string &)> &lookup);

}  // namespace target
}  // namespace duvasim
