// Reads the sources of src/ and fails on a text handed to the connection
// library or the system as a C string without passing the crossing
// (VELM_C_STRING, VELM_C_PATH), which refuses a NUL that would end the text
// early. Found are:
//   - every c_str() of a text, unless the statement only formats or parses
//     it (printf-like calls, strtod) and calls nothing that takes it on;
//   - the buffer of a text taken without c_str() (data(), &text[0],
//     &text.front(), &*text.begin()) in a statement that calls an interface
//     method of the connection library that takes a text or a system
//     function that does, or that keeps it as a C string. A text is what
//     its declaration (in the file, or for a member in the file's header)
//     says is a std::string or std::string_view; a name declared nowhere
//     in sight counts as a text.
// What is allowed besides is listed below, each with its reason; an entry
// that matches nothing any more fails too, so the list stays as short as
// the sources let it be. Below duvalink/, where the simulator hands its own
// texts to the client as C strings and parses texts in place, only a
// hand-over to the system counts, and only its doors (sim/files/) may make
// one. A copy of a text into a
// buffer handed on later is out of a scan's sight; those copies take the
// crossing's result instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/objectscan.h"

namespace fs = std::filesystem;

namespace textcrossing_sources_test {
namespace {

const char FILE_DOORS[] =
    "a file operation of a reader or writer: the file doors take these over and refuse a NUL in the name";

struct Allowed {
    const char *file;      // below the source folder
    const char *fragment;  // of the statement, blanks ignored; empty: the whole file
    const char *reason;
};

const Allowed ALLOWED[] = {
    // The doors themselves.
    {"src/core/ctextcrossing.cpp", "", "the crossing itself"},
    {"src/platform/platform.cpp", "std::getenv(name.c_str())",
     "below the exception family: platform::holdsNul refuses the name first"},
    {"src/platform/platform.cpp", "::setenv(name.c_str(),value.c_str(),1)",
     "below the exception family: platform::holdsNul refuses both texts first"},
    {"src/platform/platform.cpp", "::unsetenv(name.c_str())",
     "below the exception family: platform::holdsNul refuses the name first"},
    {"src/platform/dynamiclibrary.cpp", "dlopen(toNativePath(path).c_str()",
     "below the exception family: platform::holdsNul refuses the path first"},
    // Texts that do not cross.
    {"src/core/iexception.cpp", "returnm_strMessage.c_str()", "the exception's own message"},
    {"src/core/iexception.cpp", "names->insert(qualifiedName(prettyFunction)).first->c_str()",
     "a method name kept for the process"},
    {"src/core/wrapperbase.cpp", "texts.insert(text).first->c_str()",
     "a throw site's file or method name kept for the process"},
    {"src/core/cduvalinkclient.cpp", "constchar*begin=text.c_str()", "parses a number in place"},
    {"src/controllers/ctestcasecontroller.cpp", "constchar*digits=text.c_str()", "parses a number in place"},
    {"src/controllers/cvaluetype.cpp", "constchar*start=text.c_str()", "parses a number in place"},
    {"src/execution/ctestcase_eval.cpp", "constchar*begin=value.c_str()", "parses a number in place"},
    {"src/testspec/ctestprofilertime.cpp", "returnend==text.c_str()+text.size()",
     "checks that a number was parsed to the end"},
    {"src/controllers/cdatacontroller2_plugindata.cpp", "boundedText(info.m_szRegName",
     "a text of the library's own record, read up to its NUL"},
    {"src/yaml/cyamlobject.cpp", "reinterpret_cast<constyaml::yaml_char_t*>(t.c_str())",
     "an anchor or tag for the YAML engine in this process"},
    {"src/yaml/cyamlscalar.cpp", "reinterpret_cast<constyaml::yaml_char_t*>(value.c_str())",
     "the YAML engine takes the text with its length"},
    {"src/yaml/cyamlemitter.cpp", "std::memcpy(comment.start,text.c_str(),text.size()+1)",
     "a comment for the YAML engine, copied with its length"},
    {"src/yaml/cyamlemitter.cpp", "reinterpret_cast<constyaml_char_t*>(text.c_str())",
     "the YAML engine takes the text with its length"},
    {"src/yaml/cyamlemitter.cpp", "reinterpret_cast<constyaml_char_t*>(value.c_str())",
     "the YAML engine takes the text with its length"},
    {"src/yaml/cyamltestcontenthandler.cpp", "const_cast<char*>(it->second.c_str())",
     "the YAML engine's event takes the text with its length"},
    {"src/platform/otherwriters.h", "::getxattr(link.c_str()",
     "the process's own link to a descriptor it holds, a name made of digits"},
    // Files of the readers and writers.
    {"src/core/cfilereader.cpp", "", FILE_DOORS},
    {"src/core/cfilewriter.cpp", "", FILE_DOORS},
};

// Calls that only format or parse a text; a statement that calls nothing
// else may take c_str().
const char *const FORMATTING[] = {"snprintf", "printf", "fprintf", "logf", "print", "strtod"};

// System calls that take a text as a C string, besides every function of
// the file doors' scan (systemCalls()).
const char *const SYSTEM_CALLS[] = {
    "open",     "openat",   "fopen",      "freopen",   "stat",     "lstat",     "access",  "faccessat",
    "remove",   "unlink",   "unlinkat",   "rename",    "renameat", "renameat2", "mkdir",   "mkdirat",
    "rmdir",    "chdir",    "chmod",      "chown",     "opendir",  "realpath",  "readlink", "truncate",
    "symlink",  "link",     "utime",      "utimensat", "dlopen",   "getenv",    "setenv",  "unsetenv",
    "putenv",   "execv",    "execvp",     "execve",    "system",   "popen",     "posix_spawn", "posix_spawnp",
    "mkstemp",  "mkdtemp",  "parseFirst", "parse",
};

const std::set<std::string> &systemCalls()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> all = velm::testsupport::objectscan::cFunctionNames();
        all.insert(std::begin(SYSTEM_CALLS), std::end(SYSTEM_CALLS));
        return all;
    }();
    return names;
}

// A text without its comments, string literals and character literals,
// which become blanks, so that only code is searched and lines keep their
// places.
std::string codeOnly(const std::string &text)
{
    std::string code = text;
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < code.size(); ++k)
            if (code[k] != '\n')
                code[k] = ' ';
    };
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            const size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (text.compare(i, 2, "R\"") == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
            const size_t open = text.find('(', i);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = text.find(close, open);
            const size_t stop = end == std::string::npos ? text.size() : end + close.size();
            blank(i, stop);
            i = stop;
        } else if (text[i] == '"' || (text[i] == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
            const char quote = text[i];
            size_t k = i + 1;
            while (k < text.size() && text[k] != quote && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            blank(i, k + 1);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return code;
}

std::string withoutBlanks(const std::string &text)
{
    std::string result;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            result += c;
    return result;
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// True when the code calls name: the name as a whole word before '('.
bool calls(const std::string &code, const std::string &name)
{
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at > 0 && isNameChar(code[at - 1])) || end >= code.size())
            continue;
        size_t next = end;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])))
            ++next;
        if (next < code.size() && code[next] == '(')
            return true;
    }
    return false;
}

// The interface methods of the connection library that take a text.
std::set<std::string> libraryMethodsTakingText(const std::string &header)
{
    std::set<std::string> names;
    const std::string code = codeOnly(header);
    for (size_t at = code.find("virtual"); at != std::string::npos; at = code.find("virtual", at + 1)) {
        const size_t open = code.find('(', at);
        const size_t close = code.find(')', open);
        if (open == std::string::npos || close == std::string::npos)
            break;
        size_t nameEnd = open;
        while (nameEnd > at && std::isspace(static_cast<unsigned char>(code[nameEnd - 1])))
            --nameEnd;
        size_t nameStart = nameEnd;
        while (nameStart > at && isNameChar(code[nameStart - 1]))
            --nameStart;
        if (code.substr(open, close - open).find("char") != std::string::npos)
            names.insert(code.substr(nameStart, nameEnd - nameStart));
    }
    return names;
}

enum class Type { TEXT, OTHER, UNKNOWN };

// What the nearest declaration of name in code before position (or, with
// position npos, anywhere in code) gives it: std::string or
// std::string_view, something else, or no declaration in sight.
Type declaredType(const std::string &code, const std::string &name, size_t position)
{
    if (name.empty() || code.empty())
        return Type::UNKNOWN;
    for (size_t at = code.rfind(name, position == std::string::npos ? position : position - 1);
         at != std::string::npos && at > 0; at = code.rfind(name, at - 1)) {
        const size_t end = at + name.size();
        if (isNameChar(code[at - 1]) || (end < code.size() && isNameChar(code[end])))
            continue;
        size_t k = at;
        while (k > 0 && (std::isspace(static_cast<unsigned char>(code[k - 1])) || code[k - 1] == '&' ||
                         code[k - 1] == '*'))
            --k;
        size_t typeStart = k;
        while (typeStart > 0 && (isNameChar(code[typeStart - 1]) || code[typeStart - 1] == ':' ||
                                 code[typeStart - 1] == '>' || code[typeStart - 1] == '<'))
            --typeStart;
        const std::string type = withoutBlanks(code.substr(typeStart, k - typeStart));
        if (type.empty() || type == "return" || !(isNameChar(type.back()) || type.back() == '>'))
            continue;
        if (type == "auto" || type == "const" || type == "constauto")
            return Type::UNKNOWN;
        if (type == "std::string" || type == "string" || type == "std::string_view" || type == "string_view" ||
            type.compare(0, 18, "std::basic_string<") == 0 || type.compare(0, 23, "std::basic_string_view<") == 0)
            return Type::TEXT;
        return Type::OTHER;
    }
    return Type::UNKNOWN;
}

// The type of name used at position: from its declaration in code, or in
// header for a member; a member named m_str... is a text.
Type typeOf(const std::string &code, const std::string &header, const std::string &name, size_t position)
{
    if (name.compare(0, 5, "m_str") == 0)
        return Type::TEXT;
    const Type inCode = declaredType(code, name, position);
    return inCode != Type::UNKNOWN ? inCode : declaredType(header, name, std::string::npos);
}

struct Finding {
    std::string file;
    int line;
    std::string statement;  // without blanks
};

// The statement around position: from the end of the one before (';',
// '{' or '}') to its own end.
std::string statementAt(const std::string &code, size_t position)
{
    const size_t before = code.find_last_of(";{}", position);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    const size_t after = code.find_first_of(";{}", position);
    return code.substr(start, (after == std::string::npos ? code.size() : after) - start);
}

// Where a text's buffer is taken without c_str(): the position of what
// takes it and the name of the text.
struct Buffer {
    size_t position;
    std::string name;
};

// The name that ends just before position, blanks skipped.
std::string nameBefore(const std::string &code, size_t position, size_t *start = nullptr)
{
    size_t end = position;
    while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1])))
        --end;
    size_t begin = end;
    while (begin > 0 && isNameChar(code[begin - 1]))
        --begin;
    if (start != nullptr)
        *start = begin;
    return code.substr(begin, end - begin);
}

// The character before position, blanks skipped; '\0' at the start.
char charBefore(const std::string &code, size_t position)
{
    while (position > 0 && std::isspace(static_cast<unsigned char>(code[position - 1])))
        --position;
    return position == 0 ? '\0' : code[position - 1];
}

// Each text.data(), text->data(), &text[0], &text.front() and
// &*text.begin() of the code.
std::vector<Buffer> buffersIn(const std::string &code)
{
    std::vector<Buffer> found;
    auto member = [&](size_t at, size_t *nameStart) {
        // ".name()" or "->name()" at position at: the name of the object;
        // "()" for what a call gave, whose type is out of sight.
        const size_t dot = at >= 1 && code[at - 1] == '.' ? at - 1
                           : at >= 2 && code.compare(at - 2, 2, "->") == 0 ? at - 2
                                                                          : std::string::npos;
        if (dot == std::string::npos)
            return std::string();
        const std::string name = nameBefore(code, dot, nameStart);
        return name.empty() && charBefore(code, dot) == ')' ? std::string("()") : name;
    };
    for (const char *call : {"data()", "front()", "begin()"}) {
        for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
            size_t start = 0;
            const std::string name = member(at, &start);
            if (name.empty())
                continue;
            const char before = charBefore(code, start);
            const bool isTaken = std::strcmp(call, "data()") == 0 ||
                                 (std::strcmp(call, "front()") == 0 && before == '&') ||
                                 (std::strcmp(call, "begin()") == 0 && before == '*' &&
                                  charBefore(code, code.rfind('*', start)) == '&');
            if (isTaken)
                found.push_back({at, name});
        }
    }
    for (size_t at = code.find('['); at != std::string::npos; at = code.find('[', at + 1)) {
        size_t close = at + 1;
        while (close < code.size() && std::isspace(static_cast<unsigned char>(code[close])))
            ++close;
        if (close >= code.size() || code[close] != '0')
            continue;
        ++close;
        while (close < code.size() && std::isspace(static_cast<unsigned char>(code[close])))
            ++close;
        size_t start = 0;
        const std::string name = nameBefore(code, at, &start);
        if (close < code.size() && code[close] == ']' && !name.empty() && charBefore(code, start) == '&')
            found.push_back({at, name});
    }
    return found;
}

class Scanner {
public:
    // With the library's methods that take a text, the scan of src/; without
    // them, the scan of the library's stand-in, for which only a hand-over
    // to the system counts.
    explicit Scanner(std::set<std::string> libraryMethods, bool isStandIn = false)
        : m_libraryMethods(std::move(libraryMethods)), m_isStandIn(isStandIn)
    {
    }

    // What the source of file holds that no crossing covers; the allow-list
    // is the caller's. header: the file's header, where its members are
    // declared.
    std::vector<Finding> scan(const std::string &file, const std::string &source,
                              const std::string &header = std::string()) const
    {
        std::vector<Finding> found;
        const std::string code = codeOnly(source);
        const std::string headerCode = codeOnly(header);
        std::set<size_t> seen;
        auto add = [&](size_t position) {
            const size_t before = code.find_last_of(";{}", position);
            if (!seen.insert(before).second)
                return;
            const int line = static_cast<int>(std::count(code.begin(), code.begin() + position, '\n')) + 1;
            found.push_back(Finding{file, line, withoutBlanks(statementAt(code, position))});
        };
        for (size_t at = code.find("c_str()"); at != std::string::npos; at = code.find("c_str()", at + 1)) {
            if (!isMemberCall(code, at))
                continue;
            const std::string statement = statementAt(code, at);
            if (m_isStandIn ? isCrossing(statement) : !isOnlyFormatting(statement))
                add(at);
        }
        for (const Buffer &buffer : buffersIn(code)) {
            if (typeOf(code, headerCode, buffer.name, buffer.position) == Type::OTHER)
                continue;
            const std::string statement = statementAt(code, buffer.position);
            if (isCrossing(statement) || (!m_isStandIn && isKeptAsCString(statement)))
                add(buffer.position);
        }
        return found;
    }

private:
    // True for ".name()" and "->name()" at position.
    static bool isMemberCall(const std::string &code, size_t position)
    {
        return (position >= 1 && code[position - 1] == '.') ||
               (position >= 2 && code.compare(position - 2, 2, "->") == 0);
    }

    // True when the statement keeps a pointer into a text as a C string.
    static bool isKeptAsCString(const std::string &statement)
    {
        const std::string text = withoutBlanks(statement);
        for (size_t at = text.find("char*"); at != std::string::npos; at = text.find("char*", at + 1)) {
            size_t end = at + 5;
            while (end < text.size() && isNameChar(text[end]))
                ++end;
            if (end > at + 5 && end < text.size() && (text[end] == '=' || text[end] == '(' || text[end] == '{'))
                return true;
        }
        return false;
    }

    bool isCrossing(const std::string &statement) const
    {
        for (const std::string &method : m_libraryMethods)
            if (calls(statement, method))
                return true;
        for (const std::string &call : systemCalls())
            if (calls(statement, call))
                return true;
        return !m_isStandIn && statement.find(".m_psz") != std::string::npos;
    }

    bool isOnlyFormatting(const std::string &statement) const
    {
        if (isCrossing(statement))
            return false;
        for (const char *call : FORMATTING)
            if (calls(statement, call))
                return true;
        return false;
    }

    std::set<std::string> m_libraryMethods;
    bool m_isStandIn;
};

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Scanner scannerOfTheLibrary()
{
    return Scanner(libraryMethodsTakingText(readText(fs::path(VELM_SOURCE_DIR) / "duvalink/include/duvalink.h")));
}

// The header that declares the members of a source's class: the source's
// name with .h, or its name up to the first '_' with .h ("ctestcase_eval.cpp"
// is a part of ctestcase.h's class). Empty for a header or without one.
std::string headerOf(const fs::path &source)
{
    if (source.extension() == ".h")
        return std::string();
    const std::string stem = source.stem().string();
    for (const std::string &name : {stem, stem.substr(0, stem.find('_'))}) {
        const fs::path header = source.parent_path() / (name + ".h");
        if (fs::is_regular_file(header))
            return readText(header);
    }
    return std::string();
}

bool isAllowed(const Allowed &entry, const Finding &finding)
{
    return finding.file == entry.file &&
           (entry.fragment[0] == '\0' || finding.statement.find(entry.fragment) != std::string::npos);
}

TEST(TextCrossingSources, EveryTextReachesTheLibraryAndTheSystemThroughTheCrossing)
{
    const Scanner scanner = scannerOfTheLibrary();
    const fs::path root(VELM_SOURCE_DIR);
    std::vector<Finding> findings;
    for (const auto &entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".c"))
            continue;
        const std::string file = fs::relative(entry.path(), root).generic_string();
        for (const Finding &finding : scanner.scan(file, readText(entry.path()), headerOf(entry.path())))
            findings.push_back(finding);
    }
    ASSERT_FALSE(findings.empty()) << "the scan found nothing at all: is it reading the sources?";

    std::vector<bool> isUsed(sizeof(ALLOWED) / sizeof(ALLOWED[0]), false);
    for (const Finding &finding : findings) {
        bool isCovered = false;
        for (size_t i = 0; i < isUsed.size(); ++i) {
            if (isAllowed(ALLOWED[i], finding)) {
                isUsed[i] = true;
                isCovered = true;
            }
        }
        EXPECT_TRUE(isCovered) << finding.file << ":" << finding.line
                               << ": a text crosses as a C string without VELM_C_STRING or VELM_C_PATH: "
                               << finding.statement;
    }
    for (size_t i = 0; i < isUsed.size(); ++i) {
        EXPECT_TRUE(isUsed[i]) << "the allowed '" << ALLOWED[i].fragment << "' of " << ALLOWED[i].file
                               << " matches nothing any more: remove it from the list";
    }
}

// The simulator hands its texts to the system only through its doors.
TEST(TextCrossingSources, TheSimulatorHandsNoTextToTheSystemOutsideItsDoors)
{
    const Scanner scanner({}, true);
    const fs::path root(VELM_SOURCE_DIR);
    size_t scanned = 0;
    for (const auto &entry : fs::recursive_directory_iterator(root / "duvalink")) {
        const std::string extension = entry.path().extension().string();
        const std::string file = fs::relative(entry.path(), root).generic_string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".c") ||
            file.compare(0, 19, "duvalink/sim/files/") == 0)
            continue;
        ++scanned;
        for (const Finding &finding : scanner.scan(file, readText(entry.path()), headerOf(entry.path())))
            ADD_FAILURE() << finding.file << ":" << finding.line
                          << ": a text goes to the system outside the simulator's doors: " << finding.statement;
    }
    EXPECT_NE(0u, scanned);
}

// The scan over small sources: what it must find and what it must leave.
TEST(TextCrossingSources, TheScanFindsARawCrossingAndLeavesTheRest)
{
    const Scanner scanner = scannerOfTheLibrary();
    const struct {
        const char *source;
        bool isFound;
    } cases[] = {
        {"void f(const std::string &e) { debug->Evaluate(flags, e.c_str(), buffer, 10, 0, 0); }", true},
        {"void f(const std::string &e) {\n debug->Evaluate(flags,\n  e.data(), buffer, 10, 0, 0); }", true},
        {"void f(const std::string &e) { debug->Evaluate(flags, VELM_C_STRING(e, \"e\"), b, 10, 0, 0); }", false},
        {"void f(const std::string &name) { int fd = ::open(name.data(), O_RDONLY); }", true},
        {"void f(const std::string &name) { FILE *f = std::fopen(name.c_str(), \"r\"); }", true},
        {"void f(const std::string &t) { const char *kept = t.c_str(); }", true},
        {"void f(const std::string &t) { record.m_pszFormat = t.c_str(); }", true},
        {"void f(const std::string &t) { std::snprintf(b, 9, \"%s\", t.c_str()); }", false},
        {"void f(const std::string &t) { std::snprintf(b, 9, \"%s\", t.c_str()) && ::unlink(t.c_str()); }", true},
        {"void f(const std::string &t) { stream.write(t.data(), t.size()); }", false},
        {"void f(std::vector<char> &v) { debug->GetSymbol(0, 0, 0, v.data(), 10); }", false},
        {"// debug->Evaluate(flags, e.c_str(), buffer)\nvoid f() { g(\"x.c_str()\"); }", false},
        {"void f() { m_file.open(m_strName.data()); }", true},
        {"void f(const std::string &cmd) { FILE *p = popen(&cmd[0], \"r\"); }", true},
        {"void f(std::string cmd) { std::system(cmd.data()); }", true},
        {"void f(const std::string &name) { void *h = dlopen(name.data(), RTLD_NOW); }", true},
        {"void f(const std::string &name) { int fd = shm_open(&name.front(), O_RDWR, 0600); }", true},
        {"void f(const std::string &name) { ::execlp(&*name.begin(), \"x\", nullptr); }", true},
        {"void f(std::string_view name) { ::unlinkat(fd, name.data(), 0); }", true},
        {"void f(const Names &names) { ::mkdirat(fd, names.folder.data(), 0700); }", true},
        {"void f(const std::string &t) { const char *kept = t.data(); }", true},
        {"void f(const std::string &t) { const char *kept(&t[0]); }", true},
        {"void f(std::vector<char> &v) { ::unlink(&v[0]); }", false},
        {"void f(const std::string &t) { ::write(fd, t.data(), t.size()); }", false},
        {"void f(const std::string &t) { std::memcpy(b, &t[0], t.size()); }", false},
        {"void f(const std::string &t) { auto first = t.begin(); char c = t.front(); }", false},
        {"void f(const Folder &folder) { ::rmdir(folder.name().data()); }", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.isFound, !scanner.scan("x.cpp", c.source).empty());
    }
    // A member's type is read from the class's header.
    const char *const source = "void C::f() { ::unlink(m_folder.data()); }";
    EXPECT_EQ(1u, scanner.scan("x.cpp", source, "class C { std::string m_folder; };").size());
    EXPECT_EQ(0u, scanner.scan("x.cpp", source, "class C { std::vector<char> m_folder; };").size());
    const std::set<std::string> methods = libraryMethodsTakingText(
        readText(fs::path(VELM_SOURCE_DIR) / "duvalink/include/duvalink.h"));
    for (const char *method : {"Evaluate", "Document", "Option", "Operation", "RemoteFileOperation", "Attach"})
        EXPECT_EQ(1u, methods.count(method)) << method;
    EXPECT_EQ(0u, methods.count("ReadMemory"));
}

// Below duvalink/ a text handed to the client is no crossing; one handed to
// the system is.
TEST(TextCrossingSources, TheSimulatorsScanFindsOnlyHandOversToTheSystem)
{
    const Scanner scanner({}, true);
    const struct {
        const char *source;
        bool isFound;
    } cases[] = {
        {"void f(const std::string &n) { int fd = ::open(n.c_str(), O_RDONLY); }", true},
        {"void f(const std::string &n) { ::unlink(n.data()); }", true},
        {"void f(const std::string &n) { FILE *p = popen(&n[0], \"r\"); }", true},
        {"const char *Name() override { return m_strName.c_str(); }", false},
        {"void f(const std::string &t) { std::snprintf(buffer, size, \"%s\", t.c_str()); }", false},
        {"void f(const std::string &t) { record.m_pszName = t.c_str(); }", false},
        {"bool f(const std::string &t) { const char *begin = t.data(); return isHex(begin, begin + t.size()); }",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.isFound, !scanner.scan("x.cpp", c.source).empty());
    }
}

}  // namespace
}  // namespace textcrossing_sources_test
