// The C subset's lexer: turns the text of one file into tokens, each with its
// file (module), line and column, and hands each preprocessor line over whole
// (preprocessor.h acts on them).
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

// A finding that does not stop the compile.
struct CompileWarning {
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
    std::string m_strMessage;
};

// Constructs nest at most this deep, in the parser and in #if alike: each
// level costs stack frames, so hostile input is refused before the stack
// runs out.
constexpr int MAX_NESTING = 400;

// A text of the source (a name, an #error text) as a message quotes it: a
// long one is cut after maxBytes bytes (never inside a UTF-8 character) and
// ends in "...".
constexpr size_t MAX_QUOTED_BYTES = 200;
std::string clipped(const std::string &text, size_t maxBytes = MAX_QUOTED_BYTES);

enum ETok : uint8_t {
    tEnd,
    tIdent,
    tInt,       // integer or character constant
    tFloat,
    tString,
    tPunct,     // m_strText holds the punctuator
    tKeyword,   // m_strText holds the keyword
    tDirective  // a preprocessor line: m_strText holds its text after the '#'
};

struct Token {
    ETok m_eKind = tEnd;
    bool m_bUnsigned = false;  // integer suffix u
    uint8_t m_byLong = 0;      // integer suffix: 1 l, 2 ll
    bool m_bDecimal = true;    // integer written in decimal (its type rules differ)
    bool m_bChar = false;      // a character constant (type int)
    bool m_bFloatSuffix = false;
    bool m_bSpaceBefore = false;  // blanks, a comment or a line end stand before it (for stringizing)
    bool m_bNoExpand = false;     // names a macro inside that macro's own expansion: never expanded
    bool m_bBadNumber = false;    // a preprocessing number that is no constant (0x): an error unless pasted into one
    uint8_t m_byPack = 0;         // the #pragma pack alignment where it was read (0: none), for the records it closes
    uint32_t m_dwModule = 0;   // the file the token was read from
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;
    uint64_t m_qwValue = 0;
    double m_dValue = 0;
    std::string m_strText;     // identifier, keyword, punctuator, the string's bytes, a directive's text,
                               // the spelling of a number or character constant

    // The parser asks this of nearly every token: the first character rules
    // out most before a whole comparison.
    bool is(const char *punct) const
    {
        return (m_eKind == tPunct || m_eKind == tKeyword) && !m_strText.empty() && m_strText[0] == punct[0] &&
               m_strText == punct;
    }
};

// Reads the tokens of one text in order. Throws CompileError (with the
// lexer's module) on a malformed token or an unterminated comment.
class Lexer {
public:
    // The text must outlive the lexer. Positions count from line and column
    // (a directive's text is read at the place it stands).
    Lexer(const std::string &text, uint32_t module, uint32_t line = 1, uint32_t column = 1);

    // The next token, tEnd at the end. With directives, a line whose first
    // token is '#' comes as one tDirective token at the '#': the rest of the
    // line, continuation lines joined and each comment a blank.
    Token next(bool directives = true);
    // Passes over the lines of a group that is not compiled, up to the next
    // directive (or tEnd). Its text is not read as tokens: only comments and
    // quotes are followed, so that neither hides or fakes a directive.
    Token nextDirective();

    // Every token of a text without preprocessor lines, ending with tEnd.
    static std::vector<Token> tokensOf(const std::string &text, uint32_t module, uint32_t line = 1,
                                       uint32_t column = 1);

    // Throws the CompileError of a number token with m_bBadNumber, at its place.
    [[noreturn]] static void failNumber(const Token &tok);

private:
    const std::string &m_text;
    uint32_t m_dwModule;
    size_t m_pos = 0;
    uint32_t m_dwLine;
    size_t m_lineStart = 0;
    uint32_t m_dwFirstColumn;  // the column of the text's first character
    bool m_bLineStart = true;

    uint32_t column() const;
    [[noreturn]] void fail(uint32_t line, uint32_t col, const std::string &message) const;
    char peek(size_t ahead = 0) const;
    void newline();
    bool atContinuation() const;
    void skipContinuation();
    void skipBlockComment();
    void skipSpace();
    Token directive();
    void skipQuoted();
    uint32_t escape(uint32_t line, uint32_t col);
    Token token();
    void number(Token &tok);
};

struct MacroDefinition {
    std::string m_strName;
    std::string m_strValue;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
};

struct LexResult {
    std::vector<Token> m_tokens;  // ends with one tEnd token
    std::vector<MacroDefinition> m_macros;
    std::vector<CompileWarning> m_warnings;
};

// A text on its own, preprocessor lines acted on (a lone expression, a type
// name): it can include no file. Throws CompileError.
LexResult lex(const std::string &text, uint32_t module);

}  // namespace target
}  // namespace duvasim
