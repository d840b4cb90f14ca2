// The C subset's lexer with its preprocessor lines: turns one source text into
// tokens, keeps `#define NAME value` as macros (object-like ones are expanded
// where used), ignores every other preprocessor line and keeps line numbers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace duvasim {
namespace target {

// A fault in the source: where and what. The compiler turns it into a
// diagnostic.
struct CompileError {
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
    std::string m_strMessage;
};

enum ETok : uint8_t {
    tEnd,
    tIdent,
    tInt,     // integer or character constant
    tFloat,
    tString,
    tPunct,   // m_strText holds the punctuator
    tKeyword  // m_strText holds the keyword
};

struct Token {
    ETok m_eKind = tEnd;
    bool m_bUnsigned = false;  // integer suffix u
    uint8_t m_byLong = 0;      // integer suffix: 1 l, 2 ll
    bool m_bDecimal = true;    // integer written in decimal (its type rules differ)
    bool m_bChar = false;      // a character constant (type int)
    bool m_bFloatSuffix = false;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
    uint64_t m_qwValue = 0;
    double m_dValue = 0;
    std::string m_strText;     // identifier, keyword, punctuator, or the string's bytes

    bool is(const char *punct) const { return (m_eKind == tPunct || m_eKind == tKeyword) && m_strText == punct; }
};

struct MacroDefinition {
    std::string m_strName;
    std::string m_strValue;
    uint32_t m_dwLine = 0;
};

struct LexResult {
    std::vector<Token> m_tokens;  // ends with one tEnd token
    std::vector<MacroDefinition> m_macros;
};

// Throws CompileError (with m_dwModule = module) on a malformed token.
LexResult lex(const std::string &text, uint32_t module);

}  // namespace target
}  // namespace duvasim
