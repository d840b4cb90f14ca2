#include "preprocessor.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

namespace duvasim {
namespace target {

namespace {

// A source whose headers include each other without end (each twice, with
// no include guard) is refused after this many inclusions.
constexpr size_t MAX_INCLUSIONS = 10000;

// Where the macros the compiler defines itself come from.
const char BUILT_IN[] = "built in";

// Expansions may make up to this many bytes of text more than a few times
// the text read.
constexpr size_t MAX_EXTRA_BYTES = 64 * 1024 * 1024;

bool isIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r\f\v");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t\r\f\v");
    return text.substr(first, last - first + 1);
}

bool isAbsolute(const std::string &path)
{
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() > 2 && path[1] == ':' && (path[2] == '/' || path[2] == '\\'));
}

// A relative name of parts that are neither empty, "." nor "..", with no
// backslash: joined to a folder it takes out none of the folder's parts.
bool isPlainName(const std::string &name)
{
    if (name.empty() || isAbsolute(name) || name.find('\\') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(name.find('/', start), name.size());
        const size_t length = end - start;
        if (length == 0 || (length == 1 && name[start] == '.') ||
            (length == 2 && name[start] == '.' && name[start + 1] == '.')) {
            return false;
        }
        if (end == name.size()) {
            return true;
        }
        start = end + 1;
    }
}

// The text normalizedPath(folder + name) begins with for every plain name:
// the name glues on as the placeholder does, and no part of it is one that
// normalizing takes out.
std::string normalizedFolderPrefix(const std::string &folder)
{
    std::string prefix = normalizedPath(folder + "x");
    prefix.pop_back();
    return prefix;
}

// The folder of a path with its trailing separator, empty when it has none.
std::string folderOf(const std::string &path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string describe(const Token &tok)
{
    switch (tok.m_eKind) {
    case tEnd: return "end of line";
    case tInt: case tFloat: return "numeric constant";
    case tString: return "string constant";
    default: return "'" + clipped(tok.m_strText) + "'";
    }
}

// The value of an integer constant expression of #if: every signed type acts
// as a 64-bit signed one, every unsigned type as a 64-bit unsigned one.
struct Value {
    uint64_t m_qwBits = 0;
    bool m_bUnsigned = false;

    bool isTrue() const { return m_qwBits != 0; }
    bool isNegative() const { return !m_bUnsigned && static_cast<int64_t>(m_qwBits) < 0; }
};

Value signedValue(int64_t value)
{
    return Value{static_cast<uint64_t>(value), false};
}

// Reads and evaluates the expression of a #if or #elif after defined and the
// macros are done; names left are 0. Operands that are not evaluated (behind
// && || ?: whose result is already known) may divide by zero.
class ConditionExpression {
public:
    ConditionExpression(const std::vector<Token> &tokens, const std::string &directive, const Token &line,
                        std::vector<CompileWarning> &warnings)
        : m_tokens(tokens), m_strDirective(directive), m_line(line), m_warnings(warnings)
    {
    }

    bool evaluate()
    {
        if (cur().m_eKind == tEnd) {
            fail(m_line, m_strDirective + " with no expression");
        }
        const Value value = conditional(true);
        if (cur().m_eKind != tEnd) {
            fail(cur(), cur().m_eKind == tPunct ? "'" + cur().m_strText + "' is not valid in " + m_strDirective
                                                : "missing binary operator before " + describe(cur()));
        }
        return value.isTrue();
    }

private:
    const std::vector<Token> &m_tokens;
    std::string m_strDirective;
    const Token &m_line;
    std::vector<CompileWarning> &m_warnings;
    size_t m_pos = 0;
    int m_depth = 0;

    // A signed result that 64 bits do not hold, as gcc warns of it; only
    // where the operand is evaluated.
    void overflowed(const Token &at, bool evaluated) const
    {
        if (evaluated) {
            m_warnings.push_back(CompileWarning{at.m_dwModule, at.m_dwLine, at.m_dwColumn,
                                                "integer overflow in preprocessor expression"});
        }
    }

    // Parentheses, ?: and unary operators recurse: as deep as the parser
    // allows, and refused the same way beyond.
    struct DepthGuard {
        ConditionExpression &m_expression;
        DepthGuard(ConditionExpression &expression, const Token &at) : m_expression(expression)
        {
            if (++m_expression.m_depth > MAX_NESTING) {
                m_expression.fail(at, "nesting too deep");
            }
        }
        ~DepthGuard() { --m_expression.m_depth; }
    };

    const Token &cur() const { return m_tokens[m_pos]; }
    bool accept(const char *punct)
    {
        if (cur().m_eKind == tPunct && cur().m_strText == punct) {
            ++m_pos;
            return true;
        }
        return false;
    }
    [[noreturn]] void fail(const Token &at, const std::string &message) const
    {
        throw CompileError{at.m_dwModule, at.m_dwLine, at.m_dwColumn, message};
    }

    static Value common(const Value &a, const Value &b, uint64_t bits)
    {
        return Value{bits, a.m_bUnsigned || b.m_bUnsigned};
    }

    Value conditional(bool evaluated)
    {
        DepthGuard guard(*this, cur());
        const Value test = logicalOr(evaluated);
        if (!accept("?")) {
            return test;
        }
        const Value yes = conditional(evaluated && test.isTrue());
        if (!accept(":")) {
            fail(cur(), "expected ':' in " + m_strDirective + " before " + describe(cur()));
        }
        const Value no = conditional(evaluated && !test.isTrue());
        return common(yes, no, test.isTrue() ? yes.m_qwBits : no.m_qwBits);
    }

    Value logicalOr(bool evaluated)
    {
        Value a = logicalAnd(evaluated);
        while (accept("||")) {
            const Value b = logicalAnd(evaluated && !a.isTrue());
            a = signedValue(a.isTrue() || b.isTrue());
        }
        return a;
    }

    Value logicalAnd(bool evaluated)
    {
        Value a = binary(0, evaluated);
        while (accept("&&")) {
            const Value b = binary(0, evaluated && a.isTrue());
            a = signedValue(a.isTrue() && b.isTrue());
        }
        return a;
    }

    // The binary operators by precedence, loosest first.
    Value binary(size_t level, bool evaluated)
    {
        static const std::vector<std::vector<const char *>> LEVELS = {
            {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == LEVELS.size()) {
            return unary(evaluated);
        }
        Value a = binary(level + 1, evaluated);
        while (true) {
            const char *op = nullptr;
            for (const char *candidate : LEVELS[level]) {
                if (cur().m_eKind == tPunct && cur().m_strText == candidate) {
                    op = candidate;
                }
            }
            if (op == nullptr) {
                return a;
            }
            const Token &at = cur();
            ++m_pos;
            const Value b = binary(level + 1, evaluated);
            if (!a.m_bUnsigned && !b.m_bUnsigned && overflows(op, a, b)) {
                overflowed(at, evaluated);
            }
            a = apply(op, a, b, at, evaluated);
        }
    }

    // Whether a signed operation leaves the range of 64 bits.
    static bool overflows(const std::string &op, const Value &a, const Value &b)
    {
        const int64_t x = static_cast<int64_t>(a.m_qwBits);
        const int64_t y = static_cast<int64_t>(b.m_qwBits);
        int64_t result = 0;
        if (op == "+") return __builtin_add_overflow(x, y, &result);
        if (op == "-") return __builtin_sub_overflow(x, y, &result);
        if (op == "*") return __builtin_mul_overflow(x, y, &result);
        if (op == "/") return x == INT64_MIN && y == -1;
        if (op == "<<" && y >= 0) {
            if (y >= 64) {
                return x != 0;
            }
            const int64_t shifted = static_cast<int64_t>(static_cast<uint64_t>(x) << y);
            return (shifted >> y) != x;
        }
        return false;
    }

    Value apply(const std::string &op, const Value &a, const Value &b, const Token &at, bool evaluated) const
    {
        const bool isUnsigned = a.m_bUnsigned || b.m_bUnsigned;
        const uint64_t x = a.m_qwBits;
        const uint64_t y = b.m_qwBits;
        const int64_t sx = static_cast<int64_t>(x);
        const int64_t sy = static_cast<int64_t>(y);
        if (op == "|") return common(a, b, x | y);
        if (op == "^") return common(a, b, x ^ y);
        if (op == "&") return common(a, b, x & y);
        if (op == "==") return signedValue(x == y);
        if (op == "!=") return signedValue(x != y);
        if (op == "<") return signedValue(isUnsigned ? x < y : sx < sy);
        if (op == ">") return signedValue(isUnsigned ? x > y : sx > sy);
        if (op == "<=") return signedValue(isUnsigned ? x <= y : sx <= sy);
        if (op == ">=") return signedValue(isUnsigned ? x >= y : sx >= sy);
        if (op == "+") return common(a, b, x + y);
        if (op == "-") return common(a, b, x - y);
        if (op == "*") return common(a, b, x * y);
        if (op == "<<" || op == ">>") {
            // The left operand's type; a negative count shifts the other way.
            bool left = op == "<<";
            uint64_t count = y;
            if (b.isNegative()) {
                left = !left;
                count = 0 - y;
            }
            if (left) {
                return Value{count >= 64 ? 0 : x << count, a.m_bUnsigned};
            }
            if (a.m_bUnsigned) {
                return Value{count >= 64 ? 0 : x >> count, true};
            }
            return Value{static_cast<uint64_t>(count >= 64 ? (sx < 0 ? -1 : 0) : sx >> count), false};
        }
        // / and %
        if (y == 0) {
            if (evaluated) {
                fail(at, "division by zero in " + m_strDirective);
            }
            return common(a, b, 0);
        }
        if (isUnsigned) {
            return common(a, b, op == "/" ? x / y : x % y);
        }
        if (sy == -1) {
            return common(a, b, op == "/" ? 0 - x : 0);  // no overflow trap for the smallest value
        }
        return common(a, b, static_cast<uint64_t>(op == "/" ? sx / sy : sx % sy));
    }

    Value unary(bool evaluated)
    {
        DepthGuard guard(*this, cur());
        if (accept("+")) {
            return unary(evaluated);
        }
        const Token &sign = cur();
        if (accept("-")) {
            const Value a = unary(evaluated);
            if (!a.m_bUnsigned && a.m_qwBits == static_cast<uint64_t>(INT64_MIN)) {
                overflowed(sign, evaluated);
            }
            return Value{0 - a.m_qwBits, a.m_bUnsigned};
        }
        if (accept("~")) {
            const Value a = unary(evaluated);
            return Value{~a.m_qwBits, a.m_bUnsigned};
        }
        if (accept("!")) {
            return signedValue(!unary(evaluated).isTrue());
        }
        const Token &tok = cur();
        if (accept("(")) {
            const Value inner = conditional(evaluated);
            if (!accept(")")) {
                fail(cur(), "missing ')' in " + m_strDirective + " before " + describe(cur()));
            }
            return inner;
        }
        switch (tok.m_eKind) {
        case tInt:
            if (tok.m_bBadNumber) {
                Lexer::failNumber(tok);
            }
            ++m_pos;
            // A constant too large for the signed type is unsigned.
            return Value{tok.m_qwValue, tok.m_bUnsigned || (!tok.m_bChar && tok.m_qwValue > INT64_MAX)};
        case tIdent:
        case tKeyword:
            ++m_pos;
            return signedValue(0);
        case tFloat:
            fail(tok, "floating constant in " + m_strDirective);
        case tString:
            fail(tok, "string constant in " + m_strDirective);
        default:
            fail(tok, "expected a value in " + m_strDirective + " before " + describe(tok));
        }
    }
};

class Preprocessor {
public:
    explicit Preprocessor(IncludeHost *host) : m_pHost(host) {}

    LexResult run(const std::string &text, const std::string &path, uint32_t module)
    {
        // A lone expression of the IDE sees no macros at all.
        if (m_pHost != nullptr) {
            predefine();
            for (const std::string &entry : m_pHost->defines()) {
                defineOfBuild(entry, module);
            }
        }
        enter(text, normalizedPath(path), folderOf(path), module);
        while (!m_files.empty()) {
            File &file = *m_files.back();
            Token tok;
            if (m_bPending) {
                tok = std::move(m_pending);
                m_bPending = false;
            } else {
                tok = isActive() ? file.m_lexer.next() : file.m_lexer.nextDirective();
            }
            if (tok.m_eKind == tEnd) {
                leave(tok);
            } else if (tok.m_eKind == tDirective) {
                directive(tok);
            } else {
                noteContent(file);
                noteRead(tok);
                expandAll(tok, m_result.m_tokens, true);
            }
        }
        m_result.m_tokens.push_back(m_end);
        return std::move(m_result);
    }

private:
    // The macros whose value the preprocessor gives at each use.
    enum EDynamic { dNone, dFile, dLine };

    struct Macro {
        std::vector<Token> m_body;
        std::vector<std::string> m_params;  // a function-like macro's, __VA_ARGS__ last when variadic
        bool m_bFunctionLike = false;
        bool m_bVariadic = false;
        bool m_bActive = false;  // being expanded: not expanded inside itself
        EDynamic m_eDynamic = dNone;
        std::string m_strOrigin;  // where it was defined, for the warning of a redefinition
    };

    // The tokens of a macro's expansion still to be rescanned; the macro is
    // active until they are all read.
    struct Context {
        std::vector<Token> m_tokens;
        size_t m_pos = 0;
        std::string m_strMacro;  // empty for a list expanded on its own
        size_t m_bytes = 0;      // of its tokens' texts when pushed: tokens read are moved out
    };

    // One #if, #ifdef or #ifndef with its #elif and #else groups.
    struct Condition {
        bool m_bActive = false;       // the current group is compiled
        bool m_bTaken = false;        // a group of this conditional was chosen
        bool m_bElse = false;         // #else was seen
        bool m_bOuterActive = false;  // the group around it is compiled
        Token m_at;                   // the opening directive, for an unterminated one
        std::string m_strName;
    };

    // Whether a file is wrapped in an include guard: #ifndef NAME as its first
    // directive, nothing outside the conditional but comments and blanks.
    enum EGuard { gStart, gInside, gClosed, gNone };

    struct File {
        File(const std::string &text, const std::string &path, const std::string &folder, uint32_t module,
             size_t conditions)
            : m_lexer(text, module), m_strPath(path), m_strFolder(folder), m_conditionBase(conditions)
        {
        }
        Lexer m_lexer;
        std::string m_strPath;    // the key of include guards and #pragma once
        std::string m_strFolder;  // quoted headers are looked for here first
        size_t m_conditionBase;   // the conditions open when the file began
        EGuard m_eGuard = gStart;
        std::string m_strGuard;
        size_t m_guardCondition = 0;
    };

    // The include folders' normalized prefixes in order, each once, and the
    // program folder's.
    struct SearchFolders {
        std::vector<std::string> m_prefixes;
        std::unordered_set<std::string> m_known;
        std::string m_program;
    };

    IncludeHost *m_pHost;
    std::vector<std::unique_ptr<File>> m_files;
    std::map<std::string, std::string> m_texts;  // headers read, by path
    std::unique_ptr<SearchFolders> m_pSearch;     // made at the first header searched for
    std::vector<Condition> m_conditions;
    std::map<std::string, Macro> m_macros;
    std::set<std::string> m_once;                   // files with #pragma once, and the built-in headers
    std::map<std::string, std::string> m_guards;    // file to the macro of its include guard
    LexResult m_result;
    Token m_end;
    std::vector<Context> m_contexts;
    Token m_pending;  // read from the file after a function-like macro's name, and not a '('
    bool m_bPending = false;
    // What expansions make and hold is bounded against what was read, in
    // tokens and in the bytes of their texts (a long string or name copied
    // over and over costs memory as many tokens do).
    size_t m_work = 0;        // tokens made by expansions
    size_t m_held = 0;        // tokens held by expansions and arguments being read
    size_t m_workBytes = 0;
    size_t m_heldBytes = 0;
    int m_argumentDepth = 0;  // lists expanded on their own inside each other
    size_t m_lexed = 0;
    size_t m_lexedBytes = 0;
    size_t m_inclusions = 0;
    // #pragma pack: the alignment in force (0: none) and those pushed.
    uint8_t m_byPack = 0;
    std::vector<uint8_t> m_packs;

    bool isActive() const { return m_conditions.empty() || m_conditions.back().m_bActive; }

    [[noreturn]] static void fail(const Token &at, const std::string &message)
    {
        throw CompileError{at.m_dwModule, at.m_dwLine, at.m_dwColumn, message};
    }

    void warn(const Token &at, const std::string &message)
    {
        m_result.m_warnings.push_back(CompileWarning{at.m_dwModule, at.m_dwLine, at.m_dwColumn, message});
    }

    void enter(const std::string &text, const std::string &path, const std::string &folder, uint32_t module)
    {
        m_files.push_back(std::make_unique<File>(text, path, folder, module, m_conditions.size()));
    }

    void leave(const Token &end)
    {
        File &file = *m_files.back();
        if (m_conditions.size() > file.m_conditionBase) {
            const Condition &open = m_conditions[file.m_conditionBase];
            fail(open.m_at, "unterminated #" + open.m_strName);
        }
        if (file.m_eGuard == gClosed) {
            m_guards[file.m_strPath] = file.m_strGuard;
        }
        m_files.pop_back();
        if (m_files.empty()) {
            m_end = end;
        }
    }

    void noteRead(const Token &tok)
    {
        ++m_lexed;
        m_lexedBytes += tok.m_strText.size();
    }

    void noteContent(File &file)
    {
        if (file.m_eGuard == gStart || file.m_eGuard == gClosed) {
            file.m_eGuard = gNone;
        }
    }

    // ---- directives ----------------------------------------------------------

    // A directive's words: its name and the text after it, with the column
    // where that text starts.
    struct Words {
        std::string m_strName;
        std::string m_strRest;
        uint32_t m_dwRestColumn = 0;
    };

    static std::string firstWord(const std::string &text)
    {
        size_t p = 0;
        while (p < text.size() && isBlank(text[p])) {
            ++p;
        }
        const size_t start = p;
        while (p < text.size() && isIdentChar(text[p])) {
            ++p;
        }
        return text.substr(start, p - start);
    }

    static Words wordsOf(const Token &line)
    {
        const std::string &text = line.m_strText;
        size_t p = 0;
        while (p < text.size() && isBlank(text[p])) {
            ++p;
        }
        const size_t start = p;
        while (p < text.size() && isIdentChar(text[p])) {
            ++p;
        }
        Words words;
        words.m_strName = text.substr(start, p - start);
        words.m_strRest = text.substr(p);
        words.m_dwRestColumn = line.m_dwColumn + 1 + static_cast<uint32_t>(p);
        return words;
    }

    std::vector<Token> tokensOf(const Token &line, const Words &words) const
    {
        return Lexer::tokensOf(words.m_strRest, line.m_dwModule, line.m_dwLine, words.m_dwRestColumn);
    }

    void directive(const Token &line)
    {
        File &file = *m_files.back();
        const Words words = wordsOf(line);
        const std::string &name = words.m_strName;
        if (file.m_eGuard == gClosed || (file.m_eGuard == gStart && name != "ifndef")) {
            file.m_eGuard = gNone;
        }
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            open(line, words);
        } else if (name == "elif" || name == "else") {
            otherGroup(line, words);
        } else if (name == "endif") {
            close(line, words);
        } else if (!isActive()) {
            return;  // a group that is not compiled: only its conditionals count
        } else if (name == "define") {
            define(line, words);
        } else if (name == "undef") {
            undefine(line, words);
        } else if (name == "include") {
            include(line, words);
        } else if (name == "error") {
            fail(line, trimmed("#error " + clipped(trimmed(words.m_strRest))));
        } else if (name == "warning") {
            warn(line, trimmed("#warning " + clipped(trimmed(words.m_strRest))));
        } else if (name == "pragma") {
            pragma(line, words);
        } else if (name == "line") {
            // Positions stay those of the file, where the tests in its comments are.
        } else if (!name.empty() || !trimmed(words.m_strRest).empty()) {
            fail(line, "invalid preprocessing directive #" + clipped(name.empty() ? trimmed(words.m_strRest) : name));
        }
    }

    void pragma(const Token &line, const Words &words)
    {
        if (trimmed(words.m_strRest) == "once") {
            m_once.insert(m_files.back()->m_strPath);
        } else if (firstWord(words.m_strRest) == "pack") {
            // Only pack changes what is compiled; other pragmas may hold
            // anything and are not read.
            pack(tokensOf(line, words));
        }
    }

    // _Pragma("text") where it stands after expansion: acts as #pragma text.
    // Its operand is expanded first, as gcc does (_Pragma(STR(x))).
    void pragmaOperator(const Token &name, size_t base, bool isFileRead)
    {
        const std::string message = "_Pragma takes a parenthesized string literal";
        if (!nextIsParenthesis(base, isFileRead)) {
            fail(name, message);
        }
        std::vector<Token> operand;
        for (int depth = 0;;) {
            Token tok = argumentToken(name, base, isFileRead);
            if (tok.m_eKind == tEnd) {
                fail(name, message);
            }
            depth += tok.is("(") ? 1 : tok.is(")") ? -1 : 0;
            if (depth < 0) {
                break;
            }
            operand.push_back(std::move(tok));
        }
        const std::vector<Token> expanded = expandedList(std::move(operand), name);
        if (expanded.size() != 1 || expanded.front().m_eKind != tString) {
            fail(name, message);
        }
        const Token &text = expanded.front();
        Token line = name;
        line.m_eKind = tDirective;
        line.m_strText = "pragma " + text.m_strText;
        if (line.m_strText.find_first_of("\r\n") != std::string::npos) {
            return;  // a pragma of several lines: none this compiler reads
        }
        pragma(line, wordsOf(line));
    }

    // #undef; the macros the compiler defines go with gcc's warning.
    void undefine(const Token &line, const Words &words)
    {
        const std::string name = macroName(line, words, "#undef");
        const auto it = m_macros.find(name);
        if (it != m_macros.end() && it->second.m_strOrigin == BUILT_IN) {
            warn(tokensOf(line, words).front(), "undefining \"" + clipped(name) + "\"");
        }
        m_macros.erase(name);
    }

    // Two definitions of a macro are the same when their parameters and
    // their bodies are spelled alike, blanks between tokens where the other
    // has them.
    static bool isSameDefinition(const Macro &a, const Macro &b)
    {
        if (a.m_bFunctionLike != b.m_bFunctionLike || a.m_params != b.m_params || a.m_bVariadic != b.m_bVariadic ||
            a.m_eDynamic != b.m_eDynamic || a.m_body.size() != b.m_body.size()) {
            return false;
        }
        for (size_t i = 0; i < a.m_body.size(); ++i) {
            const Token &x = a.m_body[i];
            const Token &y = b.m_body[i];
            if (x.m_eKind != y.m_eKind || x.m_strText != y.m_strText || (i > 0 && x.m_bSpaceBefore != y.m_bSpaceBefore)) {
                return false;
            }
        }
        return true;
    }

    // The macro name a directive names: an identifier.
    std::string macroName(const Token &line, const Words &words, const std::string &directive) const
    {
        const std::vector<Token> tokens = tokensOf(line, words);
        const Token &name = tokens.front();
        if (name.m_eKind == tEnd) {
            fail(line, "no macro name given in " + directive + " directive");
        }
        if (name.m_eKind != tIdent && name.m_eKind != tKeyword) {
            fail(name, "macro names must be identifiers");
        }
        if (name.m_strText == "defined") {
            fail(name, "'defined' cannot be used as a macro name");
        }
        return name.m_strText;
    }

    void open(const Token &line, const Words &words)
    {
        File &file = *m_files.back();
        Condition condition;
        condition.m_at = line;
        condition.m_strName = words.m_strName;
        condition.m_bOuterActive = isActive();
        if (condition.m_bOuterActive) {
            if (words.m_strName == "if") {
                condition.m_bActive = evaluate(line, words, "#if");
            } else {
                const std::string name = macroName(line, words, "#" + words.m_strName);
                condition.m_bActive = (m_macros.count(name) != 0) == (words.m_strName == "ifdef");
                if (file.m_eGuard == gStart) {
                    file.m_eGuard = gInside;
                    file.m_strGuard = name;
                    file.m_guardCondition = m_conditions.size();
                }
            }
        }
        condition.m_bTaken = condition.m_bActive;
        m_conditions.push_back(condition);
    }

    Condition &innermost(const Token &line, const std::string &name)
    {
        if (m_conditions.size() <= m_files.back()->m_conditionBase) {
            fail(line, "#" + name + " without #if");
        }
        return m_conditions.back();
    }

    void otherGroup(const Token &line, const Words &words)
    {
        File &file = *m_files.back();
        Condition &condition = innermost(line, words.m_strName);
        if (condition.m_bElse) {
            fail(line, "#" + words.m_strName + " after #else");
        }
        if (file.m_eGuard == gInside && file.m_guardCondition + 1 == m_conditions.size()) {
            file.m_eGuard = gNone;
        }
        if (words.m_strName == "else") {
            condition.m_bElse = true;
            condition.m_bActive = condition.m_bOuterActive && !condition.m_bTaken;
        } else {
            // A later #elif is not evaluated once a group was chosen.
            condition.m_bActive = false;
            if (condition.m_bOuterActive && !condition.m_bTaken) {
                condition.m_bActive = evaluate(line, words, "#elif");
            }
        }
        condition.m_bTaken = condition.m_bTaken || condition.m_bActive;
    }

    void close(const Token &line, const Words &words)
    {
        File &file = *m_files.back();
        innermost(line, words.m_strName);
        m_conditions.pop_back();
        if (file.m_eGuard == gInside && file.m_guardCondition == m_conditions.size()) {
            file.m_eGuard = gClosed;
        }
    }

    void define(const Token &line, const Words &words, bool isListed = true, const std::string &origin = std::string())
    {
        const std::string name = macroName(line, words, "#define");
        const size_t nameEnd = words.m_strRest.find(name) + name.size();
        Macro macro;
        macro.m_bFunctionLike = nameEnd < words.m_strRest.size() && words.m_strRest[nameEnd] == '(';
        const std::string value = trimmed(words.m_strRest.substr(nameEnd));
        macro.m_body = Lexer::tokensOf(words.m_strRest.substr(nameEnd), line.m_dwModule, line.m_dwLine,
                                       words.m_dwRestColumn + static_cast<uint32_t>(nameEnd));
        macro.m_body.pop_back();
        if (macro.m_bFunctionLike) {
            parameters(line, name, macro);
        }
        if (!macro.m_body.empty() && (macro.m_body.front().is("##") || macro.m_body.back().is("##"))) {
            fail(macro.m_body.front().is("##") ? macro.m_body.front() : macro.m_body.back(),
                 "'##' cannot appear at either end of a macro expansion");
        }
        macro.m_strOrigin = origin.empty() ? "at " + m_files.back()->m_strPath + ":" + std::to_string(line.m_dwLine)
                                           : origin;
        const auto previous = m_macros.find(name);
        if (previous != m_macros.end() && (previous->second.m_eDynamic != dNone || !isSameDefinition(previous->second, macro))) {
            // A build's define has no line of its own: its warning is at the source's start.
            warn(isListed ? tokensOf(line, words).front() : line,
                 "\"" + clipped(name) + "\" redefined (the previous definition is " + previous->second.m_strOrigin + ")");
        }
        m_macros[name] = std::move(macro);
        if (isListed) {
            m_result.m_macros.push_back(MacroDefinition{name, value, line.m_dwModule, line.m_dwLine});
        }
    }

    // A define of the build (NAME, NAME=VALUE, F(a)=VALUE) as a compiler's
    // -D takes it: #define NAME 1, #define NAME VALUE. It stands on no line
    // of the source, so it is not listed with the source's macros; a fault
    // is the source's, at its start, and names the define.
    void defineOfBuild(const std::string &entry, uint32_t module)
    {
        Token line;
        line.m_eKind = tDirective;
        line.m_dwModule = module;
        line.m_dwLine = 1;
        line.m_dwColumn = 1;
        try {
            if (entry.find_first_of("\r\n") != std::string::npos) {
                fail(line, "a define can not hold a line break");
            }
            const size_t equals = entry.find('=');
            line.m_strText = "define " + (equals == std::string::npos ? entry + " 1"
                                                                      : entry.substr(0, equals) + " " +
                                                                            entry.substr(equals + 1));
            // Its text is read as the source's: its tokens count as read.
            for (const Token &tok : Lexer::tokensOf(line.m_strText, module)) {
                noteRead(tok);
            }
            define(line, wordsOf(line), false, "the build's define '" + clipped(entry) + "'");
        } catch (const CompileError &error) {
            fail(line, "the build's define '" + clipped(entry) + "': " + error.m_strMessage);
        }
    }

    // #pragma pack as gcc takes it: (n), (), (push), (push, n), (pop), the
    // alignment 0, 1, 2, 4, 8 or 16 (0 and () for none). The forms gcc
    // ignores are ignored with its warning; named entries of the stack
    // ((push, name), (pop, name)) are refused.
    void pack(const std::vector<Token> &tokens)
    {
        const Token &word = tokens.front();
        auto at = [&](size_t k) -> const Token & { return tokens[std::min(k, tokens.size() - 1)]; };
        size_t i = 1;
        if (!at(i).is("(")) {
            warn(word, "missing '(' after '#pragma pack' - ignored");
            return;
        }
        ++i;
        enum EAction { aSet, aPush, aPop } action = aSet;
        const Token *value = nullptr;
        const Token &first = at(i);
        if (first.m_eKind == tIdent || first.m_eKind == tKeyword) {
            if (first.m_strText != "push" && first.m_strText != "pop") {
                warn(first, "unknown action '" + clipped(first.m_strText) + "' for '#pragma pack' - ignored");
                return;
            }
            action = first.m_strText == "push" ? aPush : aPop;
            ++i;
            const Token &operand = at(i + 1);
            if (at(i).is(",") && (operand.m_eKind == tIdent || operand.m_eKind == tKeyword)) {
                fail(operand, "#pragma pack(" + first.m_strText + ", " + clipped(operand.m_strText) +
                                  "): named entries of #pragma pack are not supported");
            }
            if (action == aPush && at(i).is(",") && operand.m_eKind == tInt) {
                value = &operand;
                i += 2;
            }
        } else if (first.m_eKind == tInt) {
            value = &first;
            ++i;
        }
        if (!at(i).is(")")) {
            warn(word, action == aPush  ? "malformed '#pragma pack(push[, id][, <n>])' - ignored"
                       : action == aPop ? "malformed '#pragma pack(pop[, id])' - ignored"
                                        : "malformed '#pragma pack' - ignored");
            return;
        }
        uint8_t alignment = 0;
        if (value != nullptr) {
            const uint64_t n = value->m_qwValue;
            if (value->m_bBadNumber || value->m_bChar || (n != 0 && n != 1 && n != 2 && n != 4 && n != 8 && n != 16)) {
                warn(word, "alignment must be a small power of two, not " + clipped(value->m_strText));
                return;
            }
            alignment = static_cast<uint8_t>(n);
        }
        if (at(i + 1).m_eKind != tEnd) {
            warn(at(i + 1), "junk at end of '#pragma pack'");
        }
        if (action == aPop) {
            if (m_packs.empty()) {
                warn(word, "#pragma pack (pop) encountered without matching #pragma pack (push)");
                return;
            }
            m_byPack = m_packs.back();
            m_packs.pop_back();
            return;
        }
        if (action == aPush) {
            m_packs.push_back(m_byPack);
        }
        if (value != nullptr || action == aSet) {
            m_byPack = alignment;
        }
    }

    bool evaluate(const Token &line, const Words &words, const std::string &directive)
    {
        const std::vector<Token> tokens = tokensOf(line, words);
        // The directive's own tokens count as read, so that only macros make
        // an expansion too large.
        for (const Token &tok : tokens) {
            noteRead(tok);
        }
        // defined NAME and defined ( NAME ) first: their names are not expanded.
        std::vector<Token> replaced;
        for (size_t i = 0; tokens[i].m_eKind != tEnd; ++i) {
            if (tokens[i].m_eKind != tIdent || tokens[i].m_strText != "defined") {
                replaced.push_back(tokens[i]);
                continue;
            }
            const bool isParenthesized = tokens[i + 1].is("(");
            const Token &name = tokens[i + 1 + (isParenthesized ? 1 : 0)];
            if (name.m_eKind != tIdent && name.m_eKind != tKeyword) {
                fail(name, "macro name missing after 'defined' in " + directive);
            }
            Token value = tokens[i];
            value.m_eKind = tInt;
            value.m_qwValue = m_macros.count(name.m_strText) != 0 ? 1 : 0;
            replaced.push_back(value);
            i += isParenthesized ? 2 : 1;
            if (isParenthesized) {
                if (!tokens[i + 1].is(")")) {
                    fail(tokens[i + 1], "missing ')' after 'defined' in " + directive);
                }
                ++i;
            }
        }
        std::vector<Token> expanded = expandedList(std::move(replaced), line);
        expanded.push_back(tokens.back());
        return ConditionExpression(expanded, directive, line, m_result.m_warnings).evaluate();
    }

    // ---- #include -------------------------------------------------------------

    void include(const Token &line, const Words &words)
    {
        const std::string rest = includeName(line, words);
        size_t p = 0;
        while (p < rest.size() && isBlank(rest[p])) {
            ++p;
        }
        const char open = p < rest.size() ? rest[p] : '\0';
        if (open != '"' && open != '<') {
            fail(line, "#include expects \"FILENAME\" or <FILENAME>");
        }
        const char closing = open == '"' ? '"' : '>';
        const size_t end = rest.find(closing, p + 1);
        if (end == std::string::npos) {
            fail(line, std::string("missing terminating ") + closing + " character");
        }
        const std::string name = rest.substr(p + 1, end - p - 1);
        if (name.empty()) {
            fail(line, "empty filename in #include");
        }
        if (!trimmed(rest.substr(end + 1)).empty()) {
            warn(line, "extra tokens at end of #include directive");
        }
        if (m_pHost == nullptr) {
            fail(line, "#include is not possible here");
        }
        std::string problem;
        if (open == '"' && includeFile(line, name, problem)) {
            return;
        }
        const char *builtin = builtinHeader(name);
        if (builtin == nullptr && !problem.empty()) {
            fail(line, problem);
        }
        if (builtin == nullptr) {
            fail(line, open == '"' ? "'" + clipped(name) + "' file not found" + lookedIn(name)
                                   : "<" + clipped(name) + "> is not a header of the simulated target: it provides " +
                                         builtinHeaderNames());
        }
        const std::string key = "<" + name + ">";
        if (m_once.insert(key).second) {
            const std::string &text = m_texts.emplace(key, builtin).first->second;
            push(line, text, key, std::string(), m_pHost->moduleOf(std::string(), name, true));
        }
    }

    // The text of #include after its name: "name" or <name> as written, or
    // what the macros there expand to.
    std::string includeName(const Token &line, const Words &words)
    {
        const std::string text = trimmed(words.m_strRest);
        if (text.empty() || text[0] == '"' || text[0] == '<') {
            return words.m_strRest;
        }
        std::vector<Token> tokens = tokensOf(line, words);
        tokens.pop_back();
        for (const Token &tok : tokens) {
            noteRead(tok);
        }
        const std::vector<Token> expanded = expandedList(std::move(tokens), line);
        std::string name;
        for (size_t i = 0; i < expanded.size(); ++i) {
            name += (i > 0 && expanded[i].m_bSpaceBefore ? " " : "") + spelling(expanded[i]);
        }
        return name;
    }

    // Goes through the places of a quoted header in order until visit
    // returns true: the including file's folder, the include folders, then
    // the program's; each path once. A list may name millions of folders:
    // each path is checked against those seen in constant time, the walk
    // ends at the first header found, and every step feels the stop request.
    template <typename Visit>
    bool forEachPlace(const std::string &name, Visit visit)
    {
        if (isAbsolute(name)) {
            return visit(normalizedPath(name));
        }
        if (isPlainName(name)) {
            return forEachPlaceOfPlainName(name, visit);
        }
        const std::string including = m_files.back()->m_strFolder;
        const std::string program = m_pHost->programFolder();
        const size_t folders = m_pHost->includeFolderCount();
        std::unordered_set<std::string> seenFolders;
        std::unordered_set<std::string> seen;
        for (size_t i = 0; i < folders + 2; ++i) {
            m_pHost->checkStop();
            const std::string &folder = i == 0 ? including : i <= folders ? m_pHost->includeFolder(i - 1) : program;
            if (!seenFolders.insert(folder).second) {
                continue;
            }
            std::string path = normalizedPath(folder + name);
            if (seen.insert(path).second && visit(path)) {
                return true;
            }
        }
        return false;
    }

    // The same walk for a name without "." or ".." parts, the usual one: the
    // path of each place is the folder's normalized prefix and the name, so
    // the include folders are normalized and told apart once per source
    // rather than once for every header.
    template <typename Visit>
    bool forEachPlaceOfPlainName(const std::string &name, Visit visit)
    {
        const std::string including = normalizedFolderPrefix(m_files.back()->m_strFolder);
        std::string path;
        const auto place = [&](const std::string &prefix) {
            path.assign(prefix).append(name);
            return visit(path);
        };
        m_pHost->checkStop();
        if (place(including)) {
            return true;
        }
        const SearchFolders &search = searchFolders();
        for (const std::string &prefix : search.m_prefixes) {
            m_pHost->checkStop();
            if (prefix != including && place(prefix)) {
                return true;
            }
        }
        m_pHost->checkStop();
        return search.m_program != including && search.m_known.count(search.m_program) == 0 &&
               place(search.m_program);
    }

    // The include folders' prefixes, learnt at the first search that passes
    // the including file's folder.
    const SearchFolders &searchFolders()
    {
        if (!m_pSearch) {
            auto search = std::make_unique<SearchFolders>();
            const size_t folders = m_pHost->includeFolderCount();
            for (size_t i = 0; i < folders; ++i) {
                m_pHost->checkStop();
                std::string prefix = normalizedFolderPrefix(m_pHost->includeFolder(i));
                if (search->m_known.insert(prefix).second) {
                    search->m_prefixes.push_back(std::move(prefix));
                }
            }
            search->m_program = normalizedFolderPrefix(m_pHost->programFolder());
            m_pSearch = std::move(search);
        }
        return *m_pSearch;
    }

    // Where a header was looked for, for the message that it was not found:
    // the message is cut to a readable length, so the list ends after a few
    // thousand bytes.
    std::string lookedIn(const std::string &name)
    {
        std::string text;
        const bool isCut = forEachPlace(name, [&](const std::string &path) {
            text += (text.empty() ? " (looked for " : " and ") + ("'" + clipped(path) + "'");
            return text.size() > 20 * MAX_QUOTED_BYTES;
        });
        return text + (isCut ? " ...)" : ")");
    }

    // Includes a quoted header found on disk; false when there is none, with
    // the first file found that can not be read in problem.
    bool includeFile(const Token &line, const std::string &name, std::string &problem)
    {
        return forEachPlace(name, [&](const std::string &path) {
            auto known = m_texts.find(path);
            if (known == m_texts.end()) {
                std::string text;
                std::string why;
                if (!m_pHost->read(path, text, why)) {
                    if (problem.empty() && !why.empty()) {
                        problem = "can not read the header '" + clipped(path) + "': " + why;
                    }
                    return false;
                }
                known = m_texts.emplace(path, std::move(text)).first;
            }
            const auto guard = m_guards.find(path);
            if (m_once.count(path) == 0 && (guard == m_guards.end() || m_macros.count(guard->second) == 0)) {
                const std::string folder = folderOf(path);
                push(line, known->second, path, folder, m_pHost->moduleOf(folder, path.substr(folder.size()), false));
            }
            return true;
        });
    }

    void push(const Token &line, const std::string &text, const std::string &path, const std::string &folder,
              uint32_t module)
    {
        if (m_files.size() > MAX_INCLUDE_DEPTH) {
            std::string message = "#include nested more than " + std::to_string(MAX_INCLUDE_DEPTH) + " levels deep";
            for (const auto &file : m_files) {
                if (file->m_strPath == path) {
                    message += " ('" + clipped(path) + "' includes itself without an include guard)";
                    break;
                }
            }
            fail(line, message);
        }
        if (++m_inclusions > MAX_INCLUSIONS) {
            fail(line, "more than " + std::to_string(MAX_INCLUSIONS) +
                           " headers included: do headers without an include guard include each other?");
        }
        enter(text, path, folder, module);
    }

    // ---- macros -----------------------------------------------------------------

    // The macros every source starts with.
    void predefine()
    {
        const std::pair<const char *, const char *> values[] = {
            {"__STDC__", "1"}, {"__STDC_VERSION__", "199901L"}, {"__STDC_HOSTED__", "0"}};
        for (const auto &value : values) {
            Macro macro;
            macro.m_body = Lexer::tokensOf(value.second, 0);
            macro.m_body.pop_back();
            macro.m_strOrigin = BUILT_IN;
            m_macros[value.first] = std::move(macro);
        }
        m_macros["__FILE__"].m_eDynamic = dFile;
        m_macros["__LINE__"].m_eDynamic = dLine;
        m_macros["__FILE__"].m_strOrigin = BUILT_IN;
        m_macros["__LINE__"].m_strOrigin = BUILT_IN;
    }

    // The parameters of a function-like macro, read from the front of its
    // body (the '(' first) and taken off it.
    void parameters(const Token &line, const std::string &name, Macro &macro) const
    {
        const std::vector<Token> &body = macro.m_body;
        size_t i = 1;
        auto at = [&](size_t k) -> const Token & { return k < body.size() ? body[k] : line; };
        if (at(i).is(")")) {
            ++i;
        } else {
            while (true) {
                const Token &param = at(i);
                if (param.is("...")) {
                    macro.m_params.push_back("__VA_ARGS__");
                    macro.m_bVariadic = true;
                    ++i;
                } else if (param.m_eKind == tIdent || param.m_eKind == tKeyword) {
                    if (param.m_strText == "__VA_ARGS__") {
                        fail(param, "__VA_ARGS__ can only appear in the expansion of a variadic macro");
                    }
                    if (std::find(macro.m_params.begin(), macro.m_params.end(), param.m_strText) !=
                        macro.m_params.end()) {
                        fail(param, "duplicate macro parameter '" + clipped(param.m_strText) + "'");
                    }
                    macro.m_params.push_back(param.m_strText);
                    ++i;
                } else {
                    fail(i < body.size() ? param : line,
                         "expected parameter name in the parameters of macro '" + clipped(name) + "'");
                }
                if (at(i).is(")")) {
                    ++i;
                    break;
                }
                if (macro.m_bVariadic || !at(i).is(",")) {
                    fail(i < body.size() ? at(i) : line,
                         "expected ',' or ')' in the parameters of macro '" + clipped(name) + "'");
                }
                ++i;
            }
        }
        macro.m_body.erase(macro.m_body.begin(), macro.m_body.begin() + static_cast<std::ptrdiff_t>(i));
        for (size_t k = 0; k < body.size(); ++k) {
            if (body[k].m_eKind == tIdent && body[k].m_strText == "__VA_ARGS__" && !macro.m_bVariadic) {
                fail(body[k], "__VA_ARGS__ can only appear in the expansion of a variadic macro");
            }
            if (body[k].is("#") && parameterIndex(macro, k + 1 < body.size() ? &body[k + 1] : nullptr) < 0) {
                fail(body[k], "'#' is not followed by a macro parameter");
            }
        }
    }

    static int parameterIndex(const Macro &macro, const Token *tok)
    {
        if (tok == nullptr || (tok->m_eKind != tIdent && tok->m_eKind != tKeyword)) {
            return -1;
        }
        for (size_t i = 0; i < macro.m_params.size(); ++i) {
            if (macro.m_params[i] == tok->m_strText) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    static size_t bytesOf(const std::vector<Token> &tokens)
    {
        size_t bytes = 0;
        for (const Token &tok : tokens) {
            bytes += tok.m_strText.size();
        }
        return bytes;
    }

    // Expansions that grow without bound (each macro using the next twice,
    // arguments holding uses nested without end, a long text copied over and
    // over) are refused rather than exhausting time or memory: what they
    // make and what they hold at once are bounded by what was read, in
    // tokens and in bytes. Long expansions feel the stop request.
    void countWork(const Token &at, size_t tokens, size_t bytes, bool isHeld)
    {
        m_work += tokens;
        m_workBytes += bytes;
        if (isHeld) {
            m_held += tokens;
            m_heldBytes += bytes;
        }
        if (m_work > 8 * m_lexed + 1000000 || m_held > 2 * m_lexed + 500000 ||
            m_workBytes > 8 * m_lexedBytes + MAX_EXTRA_BYTES || m_heldBytes > 2 * m_lexedBytes + MAX_EXTRA_BYTES / 2) {
            fail(at, "macro expansion too large");
        }
        if (m_pHost != nullptr) {
            m_pHost->checkStop();
        }
    }

    void countWork(const Token &at, const std::vector<Token> &tokens, bool isHeld)
    {
        countWork(at, tokens.size(), bytesOf(tokens), isHeld);
    }

    // An argument is held from its reading until its use is substituted.
    void releaseArgument(const std::vector<Token> &tokens)
    {
        m_held -= tokens.size();
        m_heldBytes -= bytesOf(tokens);
    }

    void pushContext(std::vector<Token> tokens, const std::string &macro, const Token &at)
    {
        const size_t bytes = bytesOf(tokens);
        countWork(at, tokens.size(), bytes, true);
        if (!macro.empty()) {
            m_macros[macro].m_bActive = true;
        }
        m_contexts.push_back(Context{std::move(tokens), 0, macro, bytes});
    }

    void popContext()
    {
        if (!m_contexts.back().m_strMacro.empty()) {
            const auto it = m_macros.find(m_contexts.back().m_strMacro);
            if (it != m_macros.end()) {
                it->second.m_bActive = false;
            }
        }
        m_held -= m_contexts.back().m_tokens.size();
        m_heldBytes -= m_contexts.back().m_bytes;
        m_contexts.pop_back();
    }

    // Expands a token of the file (isFileRead) with what its expansions read
    // after it, into out: every token of an expansion is placed at the use,
    // and a macro is not expanded inside its own expansion.
    void expandAll(const Token &first, std::vector<Token> &out, bool isFileRead)
    {
        const size_t base = m_contexts.size();
        expandOne(first, out, base, isFileRead);
        drain(out, base, isFileRead);
    }

    // Rescans the expansions above base to their end.
    void drain(std::vector<Token> &out, size_t base, bool isFileRead)
    {
        while (m_contexts.size() > base) {
            Context &context = m_contexts.back();
            if (context.m_pos == context.m_tokens.size()) {
                popContext();
                continue;
            }
            const Token tok = std::move(context.m_tokens[context.m_pos++]);
            expandOne(tok, out, base, isFileRead);
        }
    }

    // The tokens of a list fully expanded on their own: a macro argument, the
    // expression of #if, the name of #include.
    std::vector<Token> expandedList(std::vector<Token> tokens, const Token &at)
    {
        if (++m_argumentDepth > MAX_NESTING) {
            fail(at, "nesting too deep");
        }
        std::vector<Token> out;
        const size_t base = m_contexts.size();
        const size_t bytes = bytesOf(tokens);
        countWork(at, tokens.size(), bytes, true);
        m_contexts.push_back(Context{std::move(tokens), 0, std::string(), bytes});
        drain(out, base, false);
        --m_argumentDepth;
        return out;
    }

    // A token that an expansion gives, with the #pragma pack in force as it
    // is given; gcc's other spellings of keywords (__inline__, __volatile)
    // are the keywords.
    void put(std::vector<Token> &out, const Token &tok) const
    {
        out.push_back(tok);
        out.back().m_byPack = m_byPack;
        if (tok.m_eKind == tIdent) {
            static const std::map<std::string, std::string> SPELLINGS = {
                {"__inline", "inline"},     {"__inline__", "inline"},     {"__volatile", "volatile"},
                {"__volatile__", "volatile"}, {"__const", "const"},       {"__const__", "const"},
                {"__restrict", "restrict"}, {"__restrict__", "restrict"}, {"__signed", "signed"},
                {"__signed__", "signed"}};
            const auto keyword = SPELLINGS.find(tok.m_strText);
            if (keyword != SPELLINGS.end()) {
                out.back().m_eKind = tKeyword;
                out.back().m_strText = keyword->second;
            }
        }
    }

    void expandOne(const Token &tok, std::vector<Token> &out, size_t base, bool isFileRead)
    {
        if (out.size() > 4 * m_lexed + 1000000) {
            fail(tok, "macro expansion too large");
        }
        if ((tok.m_eKind != tIdent && tok.m_eKind != tKeyword) || tok.m_bNoExpand) {
            if (tok.m_bBadNumber && isFileRead) {
                Lexer::failNumber(tok);
            }
            put(out, tok);
            return;
        }
        const auto it = m_macros.find(tok.m_strText);
        if (it == m_macros.end()) {
            if (tok.m_strText == "_Pragma") {
                pragmaOperator(tok, base, isFileRead);
                return;
            }
            put(out, tok);
            return;
        }
        Macro &macro = it->second;
        if (macro.m_bActive) {
            put(out, tok);
            out.back().m_bNoExpand = true;
            return;
        }
        if (macro.m_eDynamic != dNone) {
            Token value = tok;
            if (macro.m_eDynamic == dLine) {
                value.m_eKind = tInt;
                value.m_qwValue = tok.m_dwLine;
                value.m_strText = std::to_string(tok.m_dwLine);
            } else {
                value.m_eKind = tString;
                value.m_strText = m_files.empty() ? std::string() : m_files.back()->m_strPath;
            }
            put(out, value);
            return;
        }
        if (!macro.m_bFunctionLike) {
            pushContext(placed(macro.m_body, tok), tok.m_strText, tok);
            return;
        }
        if (!nextIsParenthesis(base, isFileRead)) {
            put(out, tok);
            return;
        }
        // A directive among the arguments may change or end the macro: its
        // form is taken before they are read, and checked after.
        const size_t params = macro.m_params.size();
        const bool isVariadic = macro.m_bVariadic;
        bool isVariadicGiven = false;
        const std::vector<std::vector<Token>> args =
            arguments(tok, params, isVariadic, base, isFileRead, isVariadicGiven);
        const auto invoked = m_macros.find(tok.m_strText);
        if (invoked == m_macros.end() || !invoked->second.m_bFunctionLike ||
            invoked->second.m_params.size() != params || invoked->second.m_bVariadic != isVariadic) {
            fail(tok, "macro '" + clipped(tok.m_strText) + "' redefined inside its own arguments");
        }
        pushContext(substituted(invoked->second, args, isVariadicGiven, tok), tok.m_strText, tok);
        for (const std::vector<Token> &arg : args) {
            releaseArgument(arg);
        }
    }

    static std::vector<Token> placed(const std::vector<Token> &body, const Token &at)
    {
        std::vector<Token> tokens = body;
        for (Token &part : tokens) {
            part.m_dwModule = at.m_dwModule;
            part.m_dwLine = at.m_dwLine;
            part.m_dwColumn = at.m_dwColumn;
        }
        if (!tokens.empty()) {
            tokens.front().m_bSpaceBefore = at.m_bSpaceBefore;
        }
        return tokens;
    }

    // Whether a '(' follows a function-like macro's name, in the expansions
    // being read (above base) or, when they are read to their end, in the
    // file. The '(' is taken; any other token stays to be read.
    bool nextIsParenthesis(size_t base, bool isFileRead)
    {
        for (size_t i = m_contexts.size(); i > base; --i) {
            const Context &context = m_contexts[i - 1];
            if (context.m_pos < context.m_tokens.size()) {
                if (!context.m_tokens[context.m_pos].is("(")) {
                    return false;
                }
                while (m_contexts.size() > i) {
                    popContext();
                }
                ++m_contexts.back().m_pos;
                return true;
            }
        }
        if (!isFileRead || m_files.empty()) {
            return false;
        }
        if (!m_bPending) {
            m_pending = m_files.back()->m_lexer.next();
            m_bPending = true;
        }
        if (!m_pending.is("(")) {
            return false;
        }
        m_bPending = false;
        noteContent(*m_files.back());
        noteRead(m_pending);
        return true;
    }

    // The next token of a macro's arguments: from the expansions being read,
    // then from the file, whose directives act as they stand; tEnd at the
    // end of both.
    Token argumentToken(const Token &name, size_t base, bool isFileRead)
    {
        while (m_contexts.size() > base) {
            Context &context = m_contexts.back();
            if (context.m_pos < context.m_tokens.size()) {
                return context.m_tokens[context.m_pos++];
            }
            popContext();
        }
        if (!isFileRead) {
            return Token();
        }
        while (true) {
            File &file = *m_files.back();
            Token tok = isActive() ? file.m_lexer.next() : file.m_lexer.nextDirective();
            if (tok.m_eKind != tDirective) {
                if (tok.m_eKind != tEnd) {
                    noteContent(file);
                    noteRead(tok);
                }
                return tok;
            }
            if (wordsOf(tok).m_strName == "include") {
                fail(tok, "#include inside the arguments of macro '" + clipped(name.m_strText) + "'");
            }
            directive(tok);
        }
    }

    // The arguments of a use, after its '(' up to the matching ')': one per
    // parameter, the variadic one holding the rest with their commas.
    std::vector<std::vector<Token>> arguments(const Token &name, size_t wanted, bool isVariadic, size_t base,
                                              bool isFileRead, bool &isVariadicGiven)
    {
        std::vector<std::vector<Token>> args(1);
        int depth = 0;
        while (true) {
            Token tok = argumentToken(name, base, isFileRead);
            if (tok.m_eKind == tEnd) {
                fail(name, "unterminated argument list invoking macro '" + clipped(name.m_strText) + "'");
            }
            if (tok.is(")") && depth == 0) {
                break;
            }
            if (tok.is("(")) {
                ++depth;
            } else if (tok.is(")")) {
                --depth;
            }
            if (tok.is(",") && depth == 0 && !(isVariadic && args.size() == wanted)) {
                args.emplace_back();
                continue;
            }
            countWork(name, 1, tok.m_strText.size(), true);
            args.back().push_back(std::move(tok));
        }
        const size_t given = args.size();
        if (given == 1 && wanted == 0 && args[0].empty()) {
            args.clear();
        } else if (given + 1 == wanted && isVariadic) {
            args.emplace_back();  // no variadic argument at all
        } else if (given < wanted) {
            fail(name, "macro '" + clipped(name.m_strText) + "' requires " + std::to_string(wanted) +
                           " arguments, but only " + std::to_string(given) + " given");
        } else if (given > wanted) {
            fail(name, "macro '" + clipped(name.m_strText) + "' passed " + std::to_string(given) +
                           " arguments, but takes just " + std::to_string(wanted));
        }
        isVariadicGiven = given == wanted;
        return args;
    }

    // A macro's body with its parameters replaced: by the argument's
    // spelling after '#', by the argument as written beside '##', else by the
    // argument fully expanded; then the '##' pastes done.
    std::vector<Token> substituted(const Macro &macro, const std::vector<std::vector<Token>> &args, bool isVariadicGiven,
                                   const Token &at)
    {
        const std::vector<Token> &body = macro.m_body;
        std::vector<std::unique_ptr<std::vector<Token>>> expandedArgs(args.size());
        std::vector<Token> result;
        bool isPasting = false;      // the operand next is pasted onto the token before
        bool isLastEmpty = false;    // the operand before was an empty argument
        for (size_t i = 0; i < body.size(); ++i) {
            const Token &tok = body[i];
            if (tok.is("##")) {
                isPasting = true;
                continue;
            }
            std::vector<Token> operand;
            const int param = parameterIndex(macro, &tok);
            if (tok.is("#")) {
                operand.push_back(stringized(args[static_cast<size_t>(parameterIndex(macro, &body[i + 1]))], at));
                ++i;
            } else if (param < 0) {
                operand.push_back(tok);
            } else if (isPasting || (i + 1 < body.size() && body[i + 1].is("##"))) {
                operand = args[static_cast<size_t>(param)];
                if (isPasting && macro.m_bVariadic && static_cast<size_t>(param) + 1 == args.size() &&
                    !result.empty() && result.back().is(",")) {
                    // gcc's ", ## __VA_ARGS__": the comma goes when the
                    // variadic argument is left out, else nothing is pasted.
                    if (operand.empty() && !isVariadicGiven) {
                        result.pop_back();
                    }
                    isPasting = false;
                }
            } else {
                auto &expanded = expandedArgs[static_cast<size_t>(param)];
                if (!expanded) {
                    expanded = std::make_unique<std::vector<Token>>(expandedList(args[static_cast<size_t>(param)], at));
                }
                operand = *expanded;
            }
            if (!operand.empty()) {
                operand.front().m_bSpaceBefore = tok.m_bSpaceBefore;
            }
            size_t from = 0;
            if (isPasting) {
                if (!operand.empty()) {
                    if (result.empty() || isLastEmpty) {
                        result.push_back(operand.front());
                    } else {
                        result.back() = pasted(result.back(), operand.front(), at);
                    }
                    from = 1;
                }
                isPasting = false;
            }
            isLastEmpty = operand.empty();
            countWork(at, operand, false);
            for (size_t k = from; k < operand.size(); ++k) {
                result.push_back(std::move(operand[k]));
            }
        }
        return placed(result, at);
    }

    // How a token is written, for '#' and '##'.
    static std::string spelling(const Token &tok)
    {
        if (tok.m_eKind != tString) {
            return tok.m_strText;
        }
        static const char ESCAPES[] = "\a\b\f\n\r\t\v";
        static const char LETTERS[] = "abfnrtv";
        std::string text = "\"";
        for (const char c : tok.m_strText) {
            const char *escape = c == '\0' ? nullptr : std::strchr(ESCAPES, c);
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (escape != nullptr) {
                text += '\\';
                text += LETTERS[escape - ESCAPES];
            } else if (static_cast<unsigned char>(c) < 32 || c == 127) {
                const unsigned value = static_cast<unsigned char>(c);
                text += '\\';
                text += static_cast<char>('0' + (value >> 6));
                text += static_cast<char>('0' + ((value >> 3) & 7));
                text += static_cast<char>('0' + (value & 7));
            } else {
                text += c;
            }
        }
        return text + "\"";
    }

    // '#': the argument as a string constant whose bytes are its tokens as
    // written, with one blank where the source had any.
    static Token stringized(const std::vector<Token> &arg, const Token &at)
    {
        Token result = at;
        result.m_eKind = tString;
        result.m_bNoExpand = false;
        result.m_strText.clear();
        for (size_t i = 0; i < arg.size(); ++i) {
            if (i > 0 && arg[i].m_bSpaceBefore) {
                result.m_strText += ' ';
            }
            result.m_strText += spelling(arg[i]);
        }
        return result;
    }

    // '##': the token the two spellings make together; more or less than
    // one token is an error.
    static Token pasted(const Token &left, const Token &right, const Token &at)
    {
        const std::string text = spelling(left) + spelling(right);
        std::vector<Token> tokens;
        try {
            tokens = Lexer::tokensOf(text, at.m_dwModule, at.m_dwLine, at.m_dwColumn);
        } catch (const CompileError &) {
            tokens.clear();
        }
        if (tokens.size() != 2 || tokens[0].m_bSpaceBefore || text.empty()) {
            fail(at, "pasting '" + clipped(spelling(left)) + "' and '" + clipped(spelling(right)) +
                         "' does not give a valid preprocessing token");
        }
        tokens[0].m_bSpaceBefore = left.m_bSpaceBefore;
        return tokens[0];
    }
};

}  // namespace

const std::string &IncludeHost::includeFolder(size_t) const
{
    static const std::string none;
    return none;
}

std::string normalizedPath(const std::string &path)
{
    std::string slashed(path);
    for (char &c : slashed) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Keeps the root ("/", "C:/", "//") and any ".." that climbs above the
    // start of a relative path.
    size_t rootEnd = 0;
    if (slashed.size() > 2 && slashed[1] == ':' && slashed[2] == '/') {
        rootEnd = 3;
    }
    while (rootEnd < slashed.size() && slashed[rootEnd] == '/') {
        ++rootEnd;
    }
    std::vector<std::string> parts;
    size_t start = rootEnd;
    while (start <= slashed.size()) {
        size_t end = slashed.find('/', start);
        if (end == std::string::npos) {
            end = slashed.size();
        }
        const std::string part = slashed.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (rootEnd == 0) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = slashed.substr(0, rootEnd);
    for (size_t i = 0; i < parts.size(); ++i) {
        result += (i == 0 ? "" : "/") + parts[i];
    }
    return result;
}

LexResult preprocess(const std::string &text, const std::string &path, uint32_t module, IncludeHost *host)
{
    return Preprocessor(host).run(text, path, module);
}

LexResult lex(const std::string &text, uint32_t module)
{
    return preprocess(text, std::string(), module, nullptr);
}

}  // namespace target
}  // namespace duvasim
