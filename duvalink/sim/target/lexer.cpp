/*
 * Turns C source text into tokens, one per call. next() skips blanks and comments, then hands over
 * a whole preprocessor line, an ordinary token or the end token. nextDirective() instead passes
 * over text that is not compiled. The methods share one cursor: m_pos moves forward, m_lineStart
 * and m_dwLine follow it for positions, and m_bLineStart tells whether a '#' would open a
 * directive. Errors leave as a thrown CompileError, except that a malformed number comes out as a
 * flagged token, which failNumber() can later turn into its error.
 */
#include "lexer.h"

#include <cstdlib>
#include <cstring>

namespace duvasim {
namespace target {

namespace {

const char *const KEYWORDS[] = {"auto",     "break",    "case",     "char",   "const",    "continue", "default",
                                "do",       "double",   "else",     "enum",   "extern",   "float",    "for",
                                "goto",     "if",       "inline",   "int",    "long",     "register", "restrict",
                                "return",   "short",    "signed",   "sizeof", "static",   "struct",   "switch",
                                "typedef",  "union",    "unsigned", "void",   "volatile", "while",    "_Bool",
                                "_Static_assert", "_Alignof"};

// Longest first, so that the first match is the longest.
const char *const PUNCTUATORS[] = {"...", "<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
                                   "&&",  "||",  "*=",  "/=", "%=", "+=", "-=", "&=", "^=", "|=", "[",  "]",
                                   "(",   ")",   "{",   "}",  ".",  "&",  "*",  "+",  "-",  "~",  "!",  "/",
                                   "%",   "<",   ">",   "^",  "|",  "?",  ":",  ";",  "=",  ",",  "##", "#"};

// Every identifier is looked up: a keyword's first letter rules out most
// before a whole comparison.
bool isKeyword(const std::string &word)
{
    for (const char *keyword : KEYWORDS) {
        if (keyword[0] == word[0] && word == keyword) {
            return true;
        }
    }
    return false;
}

// Plain ASCII ranges, independent of the locale. A byte of 0x80 or more starts no identifier, so
// outside literals and comments token() reports it as stray.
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

// Gives -1 for anything else, also for the '\0' that peek() returns past the end, so loops over
// hexDigit(peek()) stop there.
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

}  // namespace

std::string clipped(const std::string &text, size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    // text[end] is the first byte dropped; it exists because the text is longer than maxBytes.
    // UTF-8 continuation bytes look like 10xxxxxx. With maxBytes 4 and a two-byte character at
    // offsets 3 and 4, text[4] is such a byte, end goes back to 3, and the whole character is left
    // out.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;  // back to the first byte of the character cut
    }
    return text.substr(0, end) + "...";
}

Lexer::Lexer(const std::string &text, uint32_t module, uint32_t line, uint32_t column)
    : m_text(text), m_dwModule(module), m_dwLine(line), m_dwFirstColumn(column)
{
    // Moving m_lineStart along with m_pos keeps the mark out of the columns: the first character
    // after it is at column 1. A non-zero m_lineStart also means that column() no longer uses
    // m_dwFirstColumn.
    if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        m_pos = m_lineStart = 3;  // a UTF-8 byte-order mark, as editors on Windows write it
    }
}

// Passing false makes a '#' an ordinary punctuator even at the start of a line. The list is never
// empty: its last element is the end token.
std::vector<Token> Lexer::tokensOf(const std::string &text, uint32_t module, uint32_t line, uint32_t column)
{
    Lexer lexer(text, module, line, column);
    std::vector<Token> tokens;
    do {
        tokens.push_back(lexer.next(false));
    } while (tokens.back().m_eKind != tEnd);
    return tokens;
}

// Reports a number that token() let through with m_bBadNumber set. Its text is scanned again by
// calling number() directly, outside the catch in token(), so the specific message gets out. The
// general message below serves when number() accepts the text.
void Lexer::failNumber(const Token &tok)
{
    Lexer lexer(tok.m_strText, tok.m_dwModule, tok.m_dwLine, tok.m_dwColumn);
    Token strict;
    strict.m_dwLine = tok.m_dwLine;
    strict.m_dwColumn = tok.m_dwColumn;
    lexer.number(strict);
    lexer.fail(tok.m_dwLine, tok.m_dwColumn, "invalid number '" + clipped(tok.m_strText) + "'");
}

Token Lexer::next(bool directives)
{
    // Comments, line ends and continuations move m_pos as blanks do, so each of them counts as
    // space before the token.
    const size_t before = m_pos;
    skipSpace();
    if (m_pos >= m_text.size()) {
        Token end;
        end.m_dwModule = m_dwModule;
        end.m_dwLine = m_dwLine;
        end.m_dwColumn = column();
        return end;
    }
    if (m_bLineStart && directives && m_text[m_pos] == '#') {
        return directive();
    }
    // Cleared before the token is read, so that a later '#' on the same line is a punctuator. The
    // directive branch above leaves the flag set, because a directive takes up its whole line.
    m_bLineStart = false;
    const bool isSpaced = m_pos > before;
    Token tok = token();
    tok.m_bSpaceBefore = isSpaced;
    return tok;
}

// Returns at the next '#' that starts a line, or at the end of the text. What lies between is not
// made into tokens, so a stray character or a bad escape there is no error; an unterminated block
// comment still is.
Token Lexer::nextDirective()
{
    while (true) {
        skipSpace();
        if (m_pos >= m_text.size() || (m_bLineStart && m_text[m_pos] == '#')) {
            return next();
        }
        // The rest of a line that is not compiled.
        m_bLineStart = false;
        // The line end itself is left for skipSpace() above, which sets m_bLineStart. The flag is
        // tested here too because the skipSpace() call for a comment can run on past the line end,
        // and the new line must then be checked for a '#'.
        while (m_pos < m_text.size() && m_text[m_pos] != '\n' && !m_bLineStart) {
            const char c = m_text[m_pos];
            if (atContinuation()) {
                skipContinuation();
            } else if (c == '"' || c == '\'') {
                // Without this a comment marker inside a literal would swallow the lines after it.
                // A lone apostrophe does no harm, as skipQuoted() stops at the line end.
                skipQuoted();
            } else if (c == '/' && (peek(1) == '*' || peek(1) == '/')) {
                skipSpace();
            } else {
                ++m_pos;
            }
        }
    }
}

uint32_t Lexer::column() const
{
    // Counted in bytes from 1. A text given with first column 10 has its byte at offset 4 in
    // column 14; once a line has ended, say with m_lineStart 20, offset 25 is column 6.
    return static_cast<uint32_t>(m_pos - m_lineStart) + (m_lineStart == 0 ? m_dwFirstColumn : 1);
}

// Does not return. Callers rely on this: escape() and token() end in a call to it without a return
// value.
void Lexer::fail(uint32_t line, uint32_t col, const std::string &message) const
{
    throw CompileError{m_dwModule, line, col, message};
}

char Lexer::peek(size_t ahead) const
{
    // A NUL byte in the text looks the same as the end, so loops that wait for a closing quote
    // also compare m_pos with the size.
    return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
}

// Call it with m_pos already past the '\n', or the columns of the new line are off. It leaves
// m_bLineStart alone, since a line end in a comment or a continuation does not make a following
// '#' a directive.
void Lexer::newline()
{
    ++m_dwLine;
    m_lineStart = m_pos;
}

bool Lexer::atContinuation() const
{
    return peek() == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'));
}

void Lexer::skipContinuation()
{
    // Three bytes for backslash, CR, LF and two for backslash, LF; call it only when
    // atContinuation() holds.
    m_pos += peek(1) == '\r' ? 3 : 2;
    newline();
}

void Lexer::skipBlockComment()
{
    // Kept from the opening marker, because an unterminated comment is noticed only at the end of
    // the text.
    const uint32_t line = m_dwLine;
    const uint32_t col = column();
    m_pos += 2;
    while (true) {
        if (m_pos >= m_text.size()) {
            fail(line, col, "unterminated comment");
        }
        if (m_text[m_pos] == '*' && peek(1) == '/') {
            m_pos += 2;
            return;
        }
        ++m_pos;
        if (m_text[m_pos - 1] == '\n') {
            newline();
        }
    }
}

// Blanks, line ends and comments; a line end outside a comment starts a line.
void Lexer::skipSpace()
{
    while (m_pos < m_text.size()) {
        char c = m_text[m_pos];
        if (c == '\n') {
            ++m_pos;
            newline();
            m_bLineStart = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++m_pos;
        } else if (atContinuation()) {
            skipContinuation();
        } else if (c == '/' && peek(1) == '/') {
            // Stops in front of the '\n', so that the next turn of the outer loop counts the line
            // and sets m_bLineStart.
            while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                ++m_pos;
            }
        } else if (c == '/' && peek(1) == '*') {
            skipBlockComment();
        } else {
            break;
        }
    }
}

// A preprocessor line up to its end: a line end inside a comment does not
// end it, one after the comment does.
Token Lexer::directive()
{
    Token tok;
    tok.m_eKind = tDirective;
    tok.m_dwModule = m_dwModule;
    tok.m_dwLine = m_dwLine;
    tok.m_dwColumn = column();
    ++m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
        char c = m_text[m_pos];
        if (atContinuation()) {
            skipContinuation();
            tok.m_strText += ' ';
        } else if (c == '/' && peek(1) == '*') {
            skipBlockComment();
            tok.m_strText += ' ';
        } else if (c == '/' && peek(1) == '/') {
            while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                ++m_pos;
            }
        } else if (c == '"' || c == '\'') {
            // Copied with its quotes and escapes unchanged; nothing is decoded here.
            const size_t start = m_pos;
            skipQuoted();
            tok.m_strText += m_text.substr(start, m_pos - start);
        } else {
            tok.m_strText += c;
            ++m_pos;
        }
    }
    m_bLineStart = true;
    return tok;
}

// A string or character literal as it stands, up to its closing quote or the
// line's end: in a directive's text a comment marker inside it is no comment.
void Lexer::skipQuoted()
{
    const char quote = m_text[m_pos++];
    while (m_pos < m_text.size() && m_text[m_pos] != '\n' && m_text[m_pos] != quote) {
        // A backslash takes the next character with it, so an escaped quote does not close the
        // literal. A line end is not taken along, which keeps the scan within the line.
        if (m_text[m_pos] == '\\' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] != '\n') {
            ++m_pos;
        }
        ++m_pos;
    }
    if (m_pos < m_text.size() && m_text[m_pos] == quote) {
        ++m_pos;
    }
}

// Returns a value from 0 to 255 and leaves m_pos behind the escape. The position passed in is that
// of the literal, which is where errors are reported. At the end of the text peek() gives '\0',
// which ends up as an unknown escape.
uint32_t Lexer::escape(uint32_t line, uint32_t col)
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
        // Takes as many hex digits as follow: \x41 is 65, but \x414 is 1044 and is refused.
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
            // At most two more digits: \101 is 1 * 64 + 0 * 8 + 1 = 65, and in \1012 the '2' is a
            // character of its own. \777 would be 511 and is refused.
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

// Needs m_pos on a character that skipSpace() does not pass over. Numbers are tried before
// punctuators, so that .5 is a constant and not a '.' followed by 5.
Token Lexer::token()
{
    Token tok;
    tok.m_dwModule = m_dwModule;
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
        // Only a quote directly after the prefix counts. Without this check L'a' would come out as
        // the identifier L and a plain character constant.
        if ((peek() == '\'' || peek() == '"') && (word == "L" || word == "u" || word == "U" || word == "u8")) {
            fail(tok.m_dwLine, tok.m_dwColumn,
                 peek() == '\'' ? "wide and Unicode character constants (" + word + "'...') are not supported"
                                : "wide and Unicode string literals (" + word + "\"...\") are not supported");
        }
        tok.m_eKind = isKeyword(tok.m_strText) ? tKeyword : tIdent;
        return tok;
    }
    if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
        const size_t start = m_pos;
        try {
            number(tok);
        } catch (const CompileError &) {
            // A preprocessing number all the same: '##' may paste it into a
            // constant (0x ## 1F), so it is refused only where it is used.
            tok.m_eKind = tInt;
            tok.m_bBadNumber = true;
            // Complete even after a failure, because number() moves m_pos past the whole number
            // before its first check.
            tok.m_strText = m_text.substr(start, m_pos - start);
        }
        return tok;
    }
    if (c == '\'') {
        const size_t start = m_pos;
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
            // Each further character shifts the earlier ones up by 8 bits: 'ab' is 0x61 * 256 +
            // 0x62 = 24930. Beyond four characters the first ones drop out of the 32 bits. With a
            // single character the sign extension below makes '\xFF' equal to -1.
            value = (value << 8) | ch;
            ++chars;
        }
        ++m_pos;
        tok.m_eKind = tInt;
        tok.m_bChar = true;
        tok.m_strText = m_text.substr(start, m_pos - start);
        // A single character has the value of a char (signed here) converted to int.
        tok.m_qwValue = chars == 1 ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(value)))
                                   : static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
        return tok;
    }
    if (c == '"') {
        ++m_pos;
        // Unlike a character constant, a string keeps its decoded bytes without the quotes, and \0
        // may put a zero byte among them. Neighbouring literals come out as separate tokens.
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
    // Depends on the order of the table: at ">>=" the three-character entry is met before ">>" and
    // ">". Two dots alone match only ".", and so give two tokens.
    for (const char *punct : PUNCTUATORS) {
        if (punct[0] != c) {
            continue;
        }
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

// Takes the longest run that can belong to a number, then classifies and checks it, so "12ab" is
// one bad number and not a number and a name.
void Lexer::number(Token &tok)
{
    size_t start = m_pos;
    // A preprocessing number: digits, letters, dots and signed exponents
    // (p and P the binary exponents of hexadecimal ones).
    const bool isHexNumber = m_text[start] == '0' && (peek(1) == 'x' || peek(1) == 'X');
    while (m_pos < m_text.size()) {
        char c = m_text[m_pos];
        const char before = m_pos > start ? m_text[m_pos - 1] : '\0';
        // A sign belongs to the number only after an exponent letter: 1e+5 is one number, 1+5
        // stops after the 1. In hexadecimal 'e' is a digit, so 0xE+1 stops before the '+'.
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
    tok.m_strText = text;
    bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // gcc's binary constants, 0b1010: typed as octal and hexadecimal ones are.
    const bool binary = text.size() > 1 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B');
    if (hex && text.find_first_of(".pP") != std::string::npos) {
        fail(tok.m_dwLine, tok.m_dwColumn, "hexadecimal floating constants are not supported");
    }
    bool isFloat = !hex && !binary && (text.find('.') != std::string::npos || text.find('e') != std::string::npos ||
                                       text.find('E') != std::string::npos);
    // Throws through fail(), so the code after each use can take the checked condition as met.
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
        // Counts the digits on both sides of the dot, so "1." and ".5" pass while a number without
        // mantissa digits does not.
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
        // Something is left over, such as the ".3" of 1.2.3 or an unknown suffix.
        if (p != digits.size()) {
            bad();
        }
        tok.m_eKind = tFloat;
        tok.m_dValue = std::strtod(digits.c_str(), nullptr);
        return;
    }
    size_t p = hex || binary ? 2 : 0;
    // A leading 0 means octal, also for a plain 0, whose value is the same but which is then not
    // marked decimal.
    int base = hex ? 16 : binary ? 2 : (text[0] == '0' ? 8 : 10);
    uint64_t value = 0;
    bool overflow = false;
    size_t digits = 0;
    while (p < text.size()) {
        int d = hexDigit(text[p]);
        // The rest is treated as a suffix. In 089 the octal digits end before the 8, and "89" is
        // refused as a suffix below.
        if (d < 0 || d >= base) {
            break;
        }
        // Tested before multiplying, as the product would wrap unnoticed. For 18446744073709551615
        // the last step compares 1844674407370955161 with (UINT64_MAX - 5) / 10, which is equal
        // and fits; a final 6 lowers the limit by one and overflows. The flag stays set, since a
        // wrapped value can look small again.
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
    if (binary && digits == 0) {
        fail(tok.m_dwLine, tok.m_dwColumn, "invalid suffix \"" + clipped(text.substr(1)) + "\" on integer constant");
    }
    if (binary && p < text.size() && text[p] >= '2' && text[p] <= '9') {
        fail(tok.m_dwLine, tok.m_dwColumn, std::string("invalid digit \"") + text[p] + "\" in binary constant");
    }
    std::string suffix = text.substr(p);
    // Lower case leaves fewer spellings to compare: 10UL and 10ul both match "ul".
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
    // Reported after the suffix, so a number that is both too large and badly suffixed gets the
    // suffix error.
    if (overflow) {
        fail(tok.m_dwLine, tok.m_dwColumn, "integer constant is too large for its type");
    }
    tok.m_eKind = tInt;
    // The base matters for the type: in C an unsuffixed decimal constant does not become unsigned
    // int, while 0xFFFFFFFF does where int has 32 bits. The type itself is not chosen here.
    tok.m_bDecimal = base == 10;
    tok.m_qwValue = value;
}

}  // namespace target
}  // namespace duvasim
