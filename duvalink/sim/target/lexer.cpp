#include "lexer.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace duvasim {
namespace target {

namespace {

const char *const KEYWORDS[] = {"auto",     "break",    "case",     "char",   "const",    "continue", "default",
                                "do",       "double",   "else",     "enum",   "extern",   "float",    "for",
                                "goto",     "if",       "inline",   "int",    "long",     "register", "restrict",
                                "return",   "short",    "signed",   "sizeof", "static",   "struct",   "switch",
                                "typedef",  "union",    "unsigned", "void",   "volatile", "while",    "_Bool"};

// Longest first, so that the first match is the longest.
const char *const PUNCTUATORS[] = {"...", "<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
                                   "&&",  "||",  "*=",  "/=", "%=", "+=", "-=", "&=", "^=", "|=", "[",  "]",
                                   "(",   ")",   "{",   "}",  ".",  "&",  "*",  "+",  "-",  "~",  "!",  "/",
                                   "%",   "<",   ">",   "^",  "|",  "?",  ":",  ";",  "=",  ",",  "#"};

struct Directive {
    MacroDefinition m_macro;
    bool m_bUndef = false;
    bool m_bFunctionLike = false;  // '(' right after the name: kept, never expanded
};

bool isKeyword(const std::string &word)
{
    for (const char *keyword : KEYWORDS) {
        if (word == keyword) {
            return true;
        }
    }
    return false;
}

bool isIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || isDigit(c);
}

int hexDigit(char c)
{
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

class Lexer {
public:
    Lexer(const std::string &text, uint32_t module) : m_text(text), m_dwModule(module) {}

    // Tokens of the whole text, or of one macro value (no preprocessor lines).
    std::vector<Token> run(std::vector<Directive> *macros)
    {
        std::vector<Token> tokens;
        bool lineStart = true;
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            m_pos = m_lineStart = 3;  // a UTF-8 byte-order mark, as editors on Windows write it
        }
        while (true) {
            skipSpace(lineStart);
            if (m_pos >= m_text.size()) {
                break;
            }
            if (lineStart && m_text[m_pos] == '#' && macros != nullptr) {
                directive(*macros);
                lineStart = true;
                continue;
            }
            lineStart = false;
            tokens.push_back(token());
        }
        Token end;
        end.m_dwLine = m_dwLine;
        end.m_dwColumn = column();
        tokens.push_back(end);
        return tokens;
    }

private:
    const std::string &m_text;
    uint32_t m_dwModule;
    size_t m_pos = 0;
    uint32_t m_dwLine = 1;
    size_t m_lineStart = 0;

    uint32_t column() const { return static_cast<uint32_t>(m_pos - m_lineStart + 1); }

    [[noreturn]] void fail(uint32_t line, uint32_t col, const std::string &message) const
    {
        throw CompileError{m_dwModule, line, col, message};
    }

    char peek(size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }

    void newline()
    {
        ++m_dwLine;
        m_lineStart = m_pos;
    }

    void skipSpace(bool &lineStart)
    {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '\n') {
                ++m_pos;
                newline();
                lineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
                m_pos += peek(1) == '\r' ? 3 : 2;
                newline();
            } else if (c == '/' && peek(1) == '/') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                    ++m_pos;
                }
            } else if (c == '/' && peek(1) == '*') {
                uint32_t line = m_dwLine;
                uint32_t col = column();
                m_pos += 2;
                while (true) {
                    if (m_pos >= m_text.size()) {
                        fail(line, col, "unterminated comment");
                    }
                    if (m_text[m_pos] == '*' && peek(1) == '/') {
                        m_pos += 2;
                        break;
                    }
                    if (m_text[m_pos] == '\n') {
                        ++m_pos;
                        newline();
                    } else {
                        ++m_pos;
                    }
                }
            } else {
                break;
            }
        }
    }

    // A preprocessor line: #define NAME value is kept, everything else
    // (#include, #if, #pragma, ...) is skipped to the end of its line.
    void directive(std::vector<Directive> &macros)
    {
        uint32_t line = m_dwLine;
        ++m_pos;
        std::string body;
        // The directive's text up to the line end, joined at backslash-newline, comments dropped.
        while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
            char c = m_text[m_pos];
            if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
                m_pos += peek(1) == '\r' ? 3 : 2;
                newline();
                body += ' ';
            } else if (c == '/' && peek(1) == '*') {
                bool dummy = false;
                skipSpace(dummy);
                body += ' ';
            } else if (c == '/' && peek(1) == '/') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                    ++m_pos;
                }
            } else {
                body += c;
                ++m_pos;
            }
        }
        size_t p = 0;
        auto skipBlank = [&] {
            while (p < body.size() && (body[p] == ' ' || body[p] == '\t' || body[p] == '\r')) {
                ++p;
            }
        };
        skipBlank();
        size_t nameStart = p;
        while (p < body.size() && isIdentChar(body[p])) {
            ++p;
        }
        std::string name = body.substr(nameStart, p - nameStart);
        if (name != "define" && name != "undef") {
            return;
        }
        skipBlank();
        size_t macroStart = p;
        while (p < body.size() && isIdentChar(body[p])) {
            ++p;
        }
        std::string macroName = body.substr(macroStart, p - macroStart);
        if (macroName.empty() || !isIdentStart(macroName[0])) {
            return;  // not a macro we could keep; a real preprocessor would complain, ignored here
        }
        if (name == "undef") {
            Directive undefine;
            undefine.m_macro.m_strName = macroName;
            undefine.m_macro.m_dwLine = line;
            undefine.m_bUndef = true;
            macros.push_back(undefine);
            return;
        }
        bool functionLike = p < body.size() && body[p] == '(';
        std::string value = body.substr(p);
        size_t first = value.find_first_not_of(" \t\r");
        size_t last = value.find_last_not_of(" \t\r");
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        macros.push_back(Directive{MacroDefinition{macroName, value, line}, false, functionLike});
    }

    uint32_t escape(uint32_t line, uint32_t col)
    {
        // at the backslash
        ++m_pos;
        char c = peek();
        ++m_pos;
        switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'a': return '\a';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'v': return '\v';
        case '\\': return '\\';
        case '\'': return '\'';
        case '"': return '"';
        case '?': return '?';
        case 'x': {
            uint32_t value = 0;
            int digits = 0;
            while (hexDigit(peek()) >= 0) {
                value = (value << 4) | static_cast<uint32_t>(hexDigit(peek()));
                value &= 0xFFFFFFFFu;
                ++m_pos;
                ++digits;
            }
            if (digits == 0) {
                fail(line, col, "\\x used with no following hex digits");
            }
            if (value > 0xFF) {
                fail(line, col, "hex escape sequence out of range");
            }
            return value;
        }
        default:
            if (c >= '0' && c <= '7') {
                uint32_t value = static_cast<uint32_t>(c - '0');
                for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i) {
                    value = value * 8 + static_cast<uint32_t>(peek() - '0');
                    ++m_pos;
                }
                if (value > 0xFF) {
                    fail(line, col, "octal escape sequence out of range");
                }
                return value;
            }
            fail(line, col, std::string("unknown escape sequence"));
        }
    }

    Token token()
    {
        Token tok;
        tok.m_dwLine = m_dwLine;
        tok.m_dwColumn = column();
        char c = m_text[m_pos];
        if (isIdentStart(c)) {
            size_t start = m_pos;
            while (m_pos < m_text.size() && isIdentChar(m_text[m_pos])) {
                ++m_pos;
            }
            tok.m_strText = m_text.substr(start, m_pos - start);
            const std::string &word = tok.m_strText;
            if ((word == "L" || word == "u" || word == "U" || word == "u8") && (peek() == '\'' || peek() == '"')) {
                fail(tok.m_dwLine, tok.m_dwColumn,
                     peek() == '\'' ? "wide and Unicode character constants (" + word + "'...') are not supported"
                                    : "wide and Unicode string literals (" + word + "\"...\") are not supported");
            }
            tok.m_eKind = isKeyword(tok.m_strText) ? tKeyword : tIdent;
            return tok;
        }
        if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
            number(tok);
            return tok;
        }
        if (c == '\'') {
            ++m_pos;
            if (peek() == '\'') {
                fail(tok.m_dwLine, tok.m_dwColumn, "empty character constant");
            }
            uint32_t value = 0;
            int chars = 0;
            while (peek() != '\'') {
                if (m_pos >= m_text.size() || peek() == '\n') {
                    fail(tok.m_dwLine, tok.m_dwColumn, "missing terminating ' character");
                }
                uint32_t ch = peek() == '\\' ? escape(tok.m_dwLine, tok.m_dwColumn)
                                             : static_cast<uint8_t>(m_text[m_pos++]);
                value = (value << 8) | ch;
                ++chars;
            }
            ++m_pos;
            tok.m_eKind = tInt;
            tok.m_bChar = true;
            // A single character has the value of a char (signed here) converted to int.
            tok.m_qwValue = chars == 1 ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(value)))
                                       : static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
            return tok;
        }
        if (c == '"') {
            ++m_pos;
            tok.m_eKind = tString;
            while (peek() != '"') {
                if (m_pos >= m_text.size() || peek() == '\n') {
                    fail(tok.m_dwLine, tok.m_dwColumn, "missing terminating \" character");
                }
                if (peek() == '\\') {
                    tok.m_strText += static_cast<char>(escape(tok.m_dwLine, tok.m_dwColumn));
                } else {
                    tok.m_strText += m_text[m_pos++];
                }
            }
            ++m_pos;
            return tok;
        }
        for (const char *punct : PUNCTUATORS) {
            size_t length = std::strlen(punct);
            if (m_text.compare(m_pos, length, punct) == 0) {
                m_pos += length;
                tok.m_eKind = tPunct;
                tok.m_strText = punct;
                return tok;
            }
        }
        std::string shown = (c >= 32 && c < 127) ? std::string("'") + c + "'" : std::string("byte ") +
                                                                                  std::to_string(static_cast<uint8_t>(c));
        fail(tok.m_dwLine, tok.m_dwColumn, "stray " + shown + " in program");
    }

    void number(Token &tok)
    {
        size_t start = m_pos;
        // A preprocessing number: digits, letters, dots and signed exponents
        // (p and P the binary exponents of hexadecimal ones).
        const bool isHexNumber = m_text[start] == '0' && (peek(1) == 'x' || peek(1) == 'X');
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            const char before = m_pos > start ? m_text[m_pos - 1] : '\0';
            if ((c == '+' || c == '-') &&
                (isHexNumber ? (before == 'p' || before == 'P') : (before == 'e' || before == 'E'))) {
                ++m_pos;
            } else if (isIdentChar(c) || c == '.') {
                ++m_pos;
            } else {
                break;
            }
        }
        std::string text = m_text.substr(start, m_pos - start);
        bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        if (hex && text.find_first_of(".pP") != std::string::npos) {
            fail(tok.m_dwLine, tok.m_dwColumn, "hexadecimal floating constants are not supported");
        }
        bool isFloat = !hex && (text.find('.') != std::string::npos || text.find('e') != std::string::npos ||
                                text.find('E') != std::string::npos);
        auto bad = [&] { fail(tok.m_dwLine, tok.m_dwColumn, "invalid number '" + text + "'"); };
        if (isFloat) {
            std::string digits = text;
            if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F')) {
                tok.m_bFloatSuffix = true;
                digits.pop_back();
            } else if (!digits.empty() && (digits.back() == 'l' || digits.back() == 'L')) {
                digits.pop_back();
            }
            // Validate: digits, one dot, optional exponent with digits.
            size_t p = 0;
            size_t mantissa = 0;
            while (p < digits.size() && isDigit(digits[p])) {
                ++p;
                ++mantissa;
            }
            if (p < digits.size() && digits[p] == '.') {
                ++p;
                while (p < digits.size() && isDigit(digits[p])) {
                    ++p;
                    ++mantissa;
                }
            }
            if (mantissa == 0) {
                bad();
            }
            if (p < digits.size() && (digits[p] == 'e' || digits[p] == 'E')) {
                ++p;
                if (p < digits.size() && (digits[p] == '+' || digits[p] == '-')) {
                    ++p;
                }
                size_t exponent = 0;
                while (p < digits.size() && isDigit(digits[p])) {
                    ++p;
                    ++exponent;
                }
                if (exponent == 0) {
                    bad();
                }
            }
            if (p != digits.size()) {
                bad();
            }
            tok.m_eKind = tFloat;
            tok.m_dValue = std::strtod(digits.c_str(), nullptr);
            return;
        }
        size_t p = hex ? 2 : 0;
        int base = hex ? 16 : (text[0] == '0' ? 8 : 10);
        uint64_t value = 0;
        bool overflow = false;
        size_t digits = 0;
        while (p < text.size()) {
            int d = hexDigit(text[p]);
            if (d < 0 || d >= base) {
                break;
            }
            if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
                overflow = true;
            }
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            ++p;
            ++digits;
        }
        if (hex && digits == 0) {
            bad();
        }
        std::string suffix = text.substr(p);
        for (char &ch : suffix) {
            ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        }
        if (suffix == "u") {
            tok.m_bUnsigned = true;
        } else if (suffix == "l") {
            tok.m_byLong = 1;
        } else if (suffix == "ul" || suffix == "lu") {
            tok.m_bUnsigned = true;
            tok.m_byLong = 1;
        } else if (suffix == "ll") {
            tok.m_byLong = 2;
        } else if (suffix == "ull" || suffix == "llu") {
            tok.m_bUnsigned = true;
            tok.m_byLong = 2;
        } else if (!suffix.empty()) {
            bad();
        }
        if (overflow) {
            fail(tok.m_dwLine, tok.m_dwColumn, "integer constant is too large for its type");
        }
        tok.m_eKind = tInt;
        tok.m_bDecimal = base == 10;
        tok.m_qwValue = value;
    }
};

}  // namespace

LexResult lex(const std::string &text, uint32_t module)
{
    LexResult result;
    std::vector<Directive> directives;
    std::vector<Token> raw = Lexer(text, module).run(&directives);
    for (const Directive &directive : directives) {
        if (!directive.m_bUndef) {
            result.m_macros.push_back(directive.m_macro);
        }
    }
    if (directives.empty()) {
        result.m_tokens = std::move(raw);
        return result;
    }
    // Object-like macros are expanded in the lines after their definition; a
    // macro is not expanded inside its own expansion.
    struct Defined {
        std::vector<Token> m_body;
        bool m_bActive = false;
    };
    std::map<std::string, Defined> defined;
    // Function-like macros are kept, not expanded: a use of one is refused
    // rather than read as a call of an undeclared function.
    std::set<std::string> functionLike;
    size_t next = 0;
    auto apply = [&](uint32_t line) {
        while (next < directives.size() && directives[next].m_macro.m_dwLine < line) {
            const Directive &directive = directives[next++];
            const MacroDefinition &macro = directive.m_macro;
            defined.erase(macro.m_strName);
            functionLike.erase(macro.m_strName);
            if (directive.m_bFunctionLike) {
                functionLike.insert(macro.m_strName);
            }
            if (directive.m_bUndef || directive.m_bFunctionLike) {
                continue;
            }
            std::vector<Token> body;
            try {
                body = Lexer(macro.m_strValue, module).run(nullptr);
            } catch (CompileError &error) {
                error.m_dwLine = macro.m_dwLine;
                error.m_dwColumn = 1;
                throw;
            }
            body.pop_back();
            defined[macro.m_strName] = Defined{std::move(body), false};
        }
    };
    // Expansions that grow without bound (each macro using the next twice)
    // are refused rather than exhausting memory.
    const size_t maxTokens = 4 * raw.size() + 1000000;
    Token macroName;  // the function-like macro's name just emitted, or tEnd
    std::function<void(const Token &, std::vector<Token> &, int)> expand;
    expand = [&](const Token &tok, std::vector<Token> &out, int depth) {
        if (macroName.m_eKind == tIdent && tok.is("(")) {
            throw CompileError{module, macroName.m_dwLine, macroName.m_dwColumn,
                               "use of function-like macro '" + macroName.m_strText + "' is not supported"};
        }
        macroName = tok.m_eKind == tIdent && functionLike.count(tok.m_strText) != 0 ? tok : Token();
        if (out.size() > maxTokens) {
            throw CompileError{module, tok.m_dwLine, tok.m_dwColumn, "macro expansion too large"};
        }
        if (tok.m_eKind == tIdent) {
            auto it = defined.find(tok.m_strText);
            if (it != defined.end() && !it->second.m_bActive && depth < 64) {
                it->second.m_bActive = true;
                std::vector<Token> body = it->second.m_body;
                for (Token part : body) {
                    part.m_dwLine = tok.m_dwLine;
                    part.m_dwColumn = tok.m_dwColumn;
                    expand(part, out, depth + 1);
                }
                defined[tok.m_strText].m_bActive = false;
                return;
            }
        }
        out.push_back(tok);
    };
    result.m_tokens.reserve(raw.size());
    for (const Token &tok : raw) {
        if (tok.m_eKind == tEnd) {
            result.m_tokens.push_back(tok);
            break;
        }
        apply(tok.m_dwLine);
        expand(tok, result.m_tokens, 0);
    }
    return result;
}

}  // namespace target
}  // namespace duvasim
