// Reads the simulator's C and C++ sources as a reviewer would look for calls:
// comments and literals blanked out, calls of given names found with the
// function they stand in. The doors' tests use it to fail on a file access
// that bypasses the doors and on a reader or writer that has no row in
// their tables.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velm {
namespace test {
namespace sourcescan {

struct SourceFile {
    // Relative to the folder that was scanned, with '/'.
    std::string m_strPath;
    // The text with comments, string and character literals blanked out,
    // line breaks kept.
    std::string m_strCode;
};

// A quote between two digits separates digits of a number.
inline bool isDigitSeparator(const std::string &text, size_t at)
{
    return at > 0 && at + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at - 1])) &&
           std::isxdigit(static_cast<unsigned char>(text[at + 1]));
}

// Blanks out comments and literals (raw strings included).
inline std::string stripped(const std::string &text)
{
    std::string code = text;
    size_t i = 0;
    auto blank = [&code](size_t from, size_t to) {
        for (size_t k = from; k < to && k < code.size(); ++k) {
            if (code[k] != '\n') {
                code[k] = ' ';
            }
        }
    };
    while (i < code.size()) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const size_t end = text.find('\n', i);
            const size_t stop = end == std::string::npos ? text.size() : end;
            blank(i, stop);
            i = stop;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            const size_t open = text.find('(', i + 2);
            const std::string delimiter = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = text.find(delimiter, open);
            const size_t stop = end == std::string::npos ? text.size() : end + delimiter.size();
            blank(i + 1, stop);
            i = stop;
        } else if (c == '"' || (c == '\'' && !isDigitSeparator(text, i))) {
            size_t k = i + 1;
            while (k < text.size() && text[k] != c && text[k] != '\n') {
                k += text[k] == '\\' ? 2 : 1;
            }
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return code;
}

inline std::vector<SourceFile> sourcesBelow(const std::string &folder)
{
    std::vector<SourceFile> sources;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        const bool isSource = extension == ".c" || extension == ".cc" || extension == ".cpp" || extension == ".h" ||
                              extension == ".hpp";
        if (!entry.is_regular_file() || !isSource) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back({std::filesystem::relative(entry.path(), folder).generic_string(), stripped(text.str())});
    }
    std::sort(sources.begin(), sources.end(),
              [](const SourceFile &a, const SourceFile &b) { return a.m_strPath < b.m_strPath; });
    return sources;
}

struct Token {
    std::string m_strText;
    size_t m_offset;
    bool m_isName;
};

inline std::vector<Token> tokens(const std::string &code)
{
    std::vector<Token> result;
    size_t i = 0;
    while (i < code.size()) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isalpha(c) || c == '_') {
            size_t end = i;
            while (end < code.size() &&
                   (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_')) {
                ++end;
            }
            result.push_back({code.substr(i, end - i), i, true});
            i = end;
        } else if (std::isdigit(c)) {
            size_t end = i;
            while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '.' ||
                                         code[end] == '_' || code[end] == '\'')) {
                ++end;
            }
            result.push_back({code.substr(i, end - i), i, false});
            i = end;
        } else if (code.compare(i, 2, "::") == 0 || code.compare(i, 2, "->") == 0) {
            result.push_back({code.substr(i, 2), i, false});
            i += 2;
        } else {
            result.push_back({std::string(1, code[i]), i, false});
            ++i;
        }
    }
    return result;
}

// Words after which a name and its parenthesis are a call, not a
// declaration whose type the word ends.
inline bool isExpressionWord(const std::string &word)
{
    static const std::set<std::string> words = {"return", "else", "do",  "case", "throw", "co_return",
                                                "new",    "delete", "and", "or",   "not",   "sizeof"};
    return words.count(word) != 0;
}

struct Call {
    std::string m_strName;
    size_t m_line;
    // The function whose body holds the call: the name before the first
    // parenthesis of the nearest line above that starts a definition at
    // the line's start.
    std::string m_strFunction;
};

inline size_t lineOf(const std::string &code, size_t offset)
{
    return static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<long>(offset), '\n')) + 1;
}

inline std::string functionAround(const std::string &code, size_t offset)
{
    size_t lineStart = code.rfind('\n', offset);
    while (lineStart != std::string::npos) {
        const size_t begin = lineStart + 1;
        const size_t end = code.find('\n', begin);
        const std::string line = code.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const size_t parenthesis = line.find('(');
        const bool isHead = !line.empty() && (std::isalpha(static_cast<unsigned char>(line[0])) || line[0] == '_') &&
                            parenthesis != std::string::npos && line.rfind("namespace", 0) != 0 &&
                            line.rfind("class", 0) != 0 && line.rfind("struct", 0) != 0 &&
                            line.find('=') > parenthesis && line.back() != ';';
        if (isHead) {
            size_t nameEnd = parenthesis;
            while (nameEnd > 0 && line[nameEnd - 1] == ' ') {
                --nameEnd;
            }
            size_t nameBegin = nameEnd;
            while (nameBegin > 0 &&
                   (std::isalnum(static_cast<unsigned char>(line[nameBegin - 1])) || line[nameBegin - 1] == '_')) {
                --nameBegin;
            }
            return line.substr(nameBegin, nameEnd - nameBegin);
        }
        if (lineStart == 0) {
            break;
        }
        lineStart = code.rfind('\n', lineStart - 1);
    }
    return std::string();
}

// The arguments of the call whose parenthesis opens at token index open, at
// their top level.
inline size_t argumentCount(const std::vector<Token> &all, size_t open)
{
    int depth = 0;
    size_t count = 0;
    bool isEmpty = true;
    for (size_t k = open; k < all.size(); ++k) {
        const std::string &t = all[k].m_strText;
        if (t == "(" || t == "[" || t == "{") {
            ++depth;
        } else if (t == ")" || t == "]" || t == "}") {
            if (--depth == 0) {
                return isEmpty ? 0 : count + 1;
            }
        } else if (depth == 1 && t == ",") {
            ++count;
        } else if (depth == 1) {
            isEmpty = false;
        }
    }
    return count;
}

// Calls of the system's functions of these names: a name followed by its
// parenthesis, unqualified or qualified by std or the global scope; not a
// member's (after '.' or '->'), not a declaration or definition of the
// code's own function of that name (after its type, or qualified by its
// class) and not a call of such a function of the same file; std::remove
// with more than one argument is the algorithm.
inline std::vector<Call> systemCalls(const std::string &code, const std::set<std::string> &names)
{
    const std::vector<Token> all = tokens(code);
    std::set<std::string> own;
    auto isCallAt = [&all](size_t i) { return i + 1 < all.size() && all[i + 1].m_strText == "("; };
    auto isOwnAt = [&all](size_t i) {
        if (i == 0) {
            return false;
        }
        const Token &before = all[i - 1];
        if (before.m_isName) {
            return !isExpressionWord(before.m_strText);
        }
        return before.m_strText == "::" && i >= 2 && all[i - 2].m_isName && all[i - 2].m_strText != "std" &&
               !isExpressionWord(all[i - 2].m_strText);
    };
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].m_isName && names.count(all[i].m_strText) != 0 && isCallAt(i) && isOwnAt(i)) {
            own.insert(all[i].m_strText);
        }
    }
    std::vector<Call> calls;
    for (size_t i = 0; i < all.size(); ++i) {
        const Token &token = all[i];
        if (!token.m_isName || names.count(token.m_strText) == 0 || !isCallAt(i) || isOwnAt(i)) {
            continue;
        }
        const std::string before = i > 0 ? all[i - 1].m_strText : std::string();
        if (before == "." || before == "->") {
            continue;
        }
        if (before != "::" && own.count(token.m_strText) != 0) {
            continue;
        }
        if (token.m_strText == "remove" && argumentCount(all, i + 1) > 1) {
            continue;
        }
        calls.push_back({token.m_strText, lineOf(code, token.m_offset), functionAround(code, token.m_offset)});
    }
    return calls;
}

// Every use of these names that is not a member's and not a declaration of
// one of them: calls through any qualification, and types named anywhere.
inline std::vector<Call> uses(const std::string &code, const std::set<std::string> &names)
{
    const std::vector<Token> all = tokens(code);
    std::vector<Call> found;
    for (size_t i = 0; i < all.size(); ++i) {
        const Token &token = all[i];
        if (!token.m_isName || names.count(token.m_strText) == 0) {
            continue;
        }
        const std::string before = i > 0 ? all[i - 1].m_strText : std::string();
        const bool isDeclaration = i > 0 && all[i - 1].m_isName && !isExpressionWord(before) &&
                                   i + 1 < all.size() && all[i + 1].m_strText == "(";
        if (before == "." || before == "->" || isDeclaration) {
            continue;
        }
        found.push_back({token.m_strText, lineOf(code, token.m_offset), functionAround(code, token.m_offset)});
    }
    return found;
}

}  // namespace sourcescan
}  // namespace test
}  // namespace velm
