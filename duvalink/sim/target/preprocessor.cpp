#include "preprocessor.h"

#include <algorithm>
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
// Macro expansions nest at most this deep.
constexpr int MAX_EXPANSION_DEPTH = 64;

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
    ConditionExpression(const std::vector<Token> &tokens, const std::string &directive, const Token &line)
        : m_tokens(tokens), m_strDirective(directive), m_line(line)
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
    size_t m_pos = 0;
    int m_depth = 0;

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
            a = apply(op, a, b, at, evaluated);
        }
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
        if (accept("-")) {
            const Value a = unary(evaluated);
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
        enter(text, normalizedPath(path), folderOf(path), module);
        while (!m_files.empty()) {
            File &file = *m_files.back();
            Token tok = isActive() ? file.m_lexer.next() : file.m_lexer.nextDirective();
            if (tok.m_eKind == tEnd) {
                leave(tok);
            } else if (tok.m_eKind == tDirective) {
                directive(tok);
            } else {
                noteContent(file);
                ++m_lexed;
                expand(tok, m_result.m_tokens, 0);
            }
        }
        m_result.m_tokens.push_back(m_end);
        return std::move(m_result);
    }

private:
    struct Macro {
        std::vector<Token> m_body;
        bool m_bFunctionLike = false;  // kept, never expanded: a use of one is refused
        bool m_bActive = false;        // being expanded: not expanded inside itself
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

    IncludeHost *m_pHost;
    std::vector<std::unique_ptr<File>> m_files;
    std::map<std::string, std::string> m_texts;  // headers read, by path
    std::vector<Condition> m_conditions;
    std::map<std::string, Macro> m_macros;
    std::set<std::string> m_once;                   // files with #pragma once, and the built-in headers
    std::map<std::string, std::string> m_guards;    // file to the macro of its include guard
    LexResult m_result;
    Token m_end;
    Token m_functionLikeName;  // the function-like macro's name just passed, or tEnd
    size_t m_lexed = 0;
    size_t m_inclusions = 0;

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
            m_macros.erase(macroName(line, words, "#undef"));
        } else if (name == "include") {
            include(line, words);
        } else if (name == "error") {
            fail(line, trimmed("#error " + clipped(trimmed(words.m_strRest))));
        } else if (name == "warning") {
            warn(line, trimmed("#warning " + clipped(trimmed(words.m_strRest))));
        } else if (name == "pragma") {
            if (trimmed(words.m_strRest) == "once") {
                m_once.insert(file.m_strPath);
            }
        } else if (name == "line") {
            // Positions stay those of the file, where the tests in its comments are.
        } else if (!name.empty() || !trimmed(words.m_strRest).empty()) {
            fail(line, "invalid preprocessing directive #" + clipped(name.empty() ? trimmed(words.m_strRest) : name));
        }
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

    void define(const Token &line, const Words &words)
    {
        const std::string name = macroName(line, words, "#define");
        const size_t nameEnd = words.m_strRest.find(name) + name.size();
        Macro macro;
        macro.m_bFunctionLike = nameEnd < words.m_strRest.size() && words.m_strRest[nameEnd] == '(';
        const std::string value = trimmed(words.m_strRest.substr(nameEnd));
        if (!macro.m_bFunctionLike) {
            macro.m_body = Lexer::tokensOf(words.m_strRest.substr(nameEnd), line.m_dwModule, line.m_dwLine,
                                           words.m_dwRestColumn + static_cast<uint32_t>(nameEnd));
            macro.m_body.pop_back();
        }
        m_macros[name] = std::move(macro);
        m_result.m_macros.push_back(MacroDefinition{name, value, line.m_dwModule, line.m_dwLine});
    }

    bool evaluate(const Token &line, const Words &words, const std::string &directive)
    {
        const std::vector<Token> tokens = tokensOf(line, words);
        // The directive's own tokens count as read, so that only macros make
        // an expansion too large.
        m_lexed += tokens.size();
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
        std::vector<Token> expanded;
        const Token outerName = m_functionLikeName;
        m_functionLikeName = Token();
        for (const Token &tok : replaced) {
            expand(tok, expanded, 0);
        }
        expanded.push_back(tokens.back());
        m_functionLikeName = outerName;
        return ConditionExpression(expanded, directive, line).evaluate();
    }

    // ---- #include -------------------------------------------------------------

    void include(const Token &line, const Words &words)
    {
        const std::string &rest = words.m_strRest;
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

    // The folders a quoted header is looked for in: the including file's,
    // the include folders in order, then the program's; each path once.
    std::vector<std::string> candidates(const std::string &name) const
    {
        if (isAbsolute(name)) {
            return {normalizedPath(name)};
        }
        std::vector<std::string> folders{m_files.back()->m_strFolder};
        const std::vector<std::string> includeFolders = m_pHost->includeFolders();
        folders.insert(folders.end(), includeFolders.begin(), includeFolders.end());
        folders.push_back(m_pHost->programFolder());
        // A list may name thousands of folders: each path is checked against
        // those seen in constant time, so that the search stays linear.
        std::vector<std::string> paths;
        std::unordered_set<std::string> seen;
        for (const std::string &folder : folders) {
            std::string path = normalizedPath(folder + name);
            if (seen.insert(path).second) {
                paths.push_back(std::move(path));
            }
        }
        return paths;
    }

    std::string lookedIn(const std::string &name) const
    {
        std::string text;
        for (const std::string &path : candidates(name)) {
            text += (text.empty() ? " (looked for " : " and ") + ("'" + clipped(path) + "'");
        }
        return text + ")";
    }

    // Includes a quoted header found on disk; false when there is none, with
    // the first file found that can not be read in problem.
    bool includeFile(const Token &line, const std::string &name, std::string &problem)
    {
        for (const std::string &path : candidates(name)) {
            auto known = m_texts.find(path);
            if (known == m_texts.end()) {
                std::string text;
                std::string why;
                if (!m_pHost->read(path, text, why)) {
                    if (problem.empty() && !why.empty()) {
                        problem = "can not read the header '" + clipped(path) + "': " + why;
                    }
                    continue;
                }
                known = m_texts.emplace(path, std::move(text)).first;
            }
            const auto guard = m_guards.find(path);
            if (m_once.count(path) == 0 && (guard == m_guards.end() || m_macros.count(guard->second) == 0)) {
                const std::string folder = folderOf(path);
                push(line, known->second, path, folder, m_pHost->moduleOf(folder, path.substr(folder.size()), false));
            }
            return true;
        }
        return false;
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

    // Object-like macros are expanded where they are used, every token of an
    // expansion placed at the use; a macro is not expanded inside its own
    // expansion.
    void expand(const Token &tok, std::vector<Token> &out, int depth)
    {
        if (m_functionLikeName.m_eKind != tEnd && tok.is("(")) {
            fail(m_functionLikeName,
                 "use of function-like macro '" + clipped(m_functionLikeName.m_strText) + "' is not supported");
        }
        m_functionLikeName = Token();
        // Expansions that grow without bound (each macro using the next
        // twice) are refused rather than exhausting memory.
        if (out.size() > 4 * m_lexed + 1000000) {
            fail(tok, "macro expansion too large");
        }
        if (tok.m_eKind == tIdent || tok.m_eKind == tKeyword) {
            auto it = m_macros.find(tok.m_strText);
            if (it != m_macros.end() && it->second.m_bFunctionLike) {
                m_functionLikeName = tok;
            } else if (it != m_macros.end() && !it->second.m_bActive && depth < MAX_EXPANSION_DEPTH) {
                it->second.m_bActive = true;
                const std::vector<Token> body = it->second.m_body;
                for (Token part : body) {
                    part.m_dwModule = tok.m_dwModule;
                    part.m_dwLine = tok.m_dwLine;
                    part.m_dwColumn = tok.m_dwColumn;
                    expand(part, out, depth + 1);
                }
                m_macros[tok.m_strText].m_bActive = false;
                return;
            }
        }
        out.push_back(tok);
    }
};

}  // namespace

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
