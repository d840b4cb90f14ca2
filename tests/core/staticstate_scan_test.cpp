// Reads the sources of src/ and fails on state of the process that a thread
// could write while another reads it: a variable of static storage (a
// class's static member, a static of a function, a variable of a
// namespace) that is not const. The library is used from several threads
// at once (one runner per connection), so a table is built in its
// initialiser, once, whichever thread comes first: a record class's tables
// come from CTestBase::makeTables into a const static of a function, never
// from the first constructor filling a static member. What may change
// after it is made is listed below with what keeps it safe; an entry that
// matches nothing any more fails too.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../sim/sourcescan.h"

namespace staticstate_scan_test {
namespace {

using velm::test::sourcescan::SourceFile;
using velm::test::sourcescan::Token;

struct Allowed {
    const char *file;  // below src/
    const char *name;
    const char *reason;
};

const Allowed ALLOWED[] = {
    {"core/cevent.cpp", "registry", "the registry takes its own lock in every method"},
    {"core/cboundedregex.cpp", "cache", "the cache takes its own lock in every method"},
    {"core/cfilewriter.cpp", "known", "the list takes its own lock in every method"},
    {"core/iexception.cpp", "names", "a pointer set once in its initialiser; its set is used under lock"},
    {"core/wrapperbase.cpp", "texts", "used under its lock only"},
    {"core/connectionmgr.cpp", "clients", "used under its lock only"},
    {"core/cinterruptcheck.cpp", "waitingThreads", "slots of atomics, each claimed by one thread at a time"},
    {"core/cutil_checksums.cpp", "g_qwLastUidClock", "used under g_uidLock only"},
    {"core/cutil_checksums.cpp", "g_qwUidCounter", "used under g_uidLock only"},
    {"results/ctestbench.h", "s_savedInterruptMask",
     "set and read by the group run of one test bench, which the README gives one thread"},
    {"testspec/ctestenvironmentconfig.h", "s_staticVersion", "used under its lock only"},
    {"testspec/ctestbase.cpp", "kinds", "used under its guard only; an entry is never removed, so a reference to it stays valid"},
};

// A variable of static storage that may be written after it is made.
struct Found {
    std::string file;
    std::string name;
    size_t line;
};

bool contains(const std::vector<Token> &statement, const std::set<std::string> &words)
{
    for (const Token &token : statement)
        if (words.count(token.m_strText) != 0)
            return true;
    return false;
}

// What keeps a variable of static storage from being written after it is
// made, or from being shared between threads.
bool isSafeByType(const std::vector<Token> &statement)
{
    static const std::set<std::string> words = {"const",         "constexpr",       "thread_local",
                                                "mutex",         "recursive_mutex", "once_flag",
                                                "atomic",        "atomic_flag",     "condition_variable",
                                                "shared_mutex",  "sig_atomic_t"};
    return contains(statement, words);
}

// The variable's name: the last name before the initialiser or the end.
std::string declaredName(const std::vector<Token> &statement)
{
    std::string name;
    int depth = 0;
    for (const Token &token : statement) {
        const std::string &text = token.m_strText;
        if (depth == 0 && (text == "=" || text == "{" || text == "["))
            break;
        if (text == "<" || text == "(")
            ++depth;
        else if ((text == ">" || text == ")") && depth > 0)
            --depth;
        else if (depth == 0 && token.m_isName)
            name = text;
    }
    return name;
}

// Whether the statement declares a function (a parenthesis before any
// initialiser, at the top level of its template arguments).
bool isFunction(const std::vector<Token> &statement)
{
    int angle = 0;
    std::string before;
    for (const Token &token : statement) {
        const std::string &text = token.m_strText;
        const bool isOperator = before == "operator";
        before = text;
        if (isOperator)
            continue;
        if (text == "=" && angle == 0)
            return false;
        if (text == "<")
            ++angle;
        else if (text == ">" && angle > 0)
            --angle;
        else if (text == "(" && angle == 0)
            return true;
    }
    return false;
}

bool startsWithOneOf(const std::vector<Token> &statement, const std::set<std::string> &words)
{
    return !statement.empty() && words.count(statement.front().m_strText) != 0;
}

// Every writable variable of static storage in one file's code (comments
// and literals blanked out).
std::vector<Found> writableStatics(const std::string &file, const std::string &code)
{
    enum EScope { E_NAMESPACE, E_CLASS, E_BODY };
    std::vector<Found> found;
    std::vector<EScope> scopes = {E_NAMESPACE};
    // The qualifiers of the statement that opened each scope: after a class
    // body, its declarators (typedef struct {...} T; const struct {...}
    // ROWS[] = ...;) are judged with them.
    std::vector<std::vector<Token>> openers = {{}};
    std::vector<Token> statement;
    const std::set<std::string> notVariables = {"using", "typedef", "friend", "namespace", "template", "extern",
                                                "static_assert", "class", "struct", "union", "enum", "return",
                                                "public", "private", "protected", "#"};
    auto judge = [&](const std::vector<Token> &tokens) {
        std::vector<Token> words = tokens;
        // An access label ends where its colon is.
        while (words.size() >= 2 &&
               (words[0].m_strText == "public" || words[0].m_strText == "private" ||
                words[0].m_strText == "protected") &&
               words[1].m_strText == ":")
            words.erase(words.begin(), words.begin() + 2);
        if (words.empty())
            return;
        const bool isStatic = contains(words, {"static"});
        const EScope scope = scopes.back();
        if (scope == E_BODY && !startsWithOneOf(words, {"static"}))
            return;
        if (scope == E_CLASS && !isStatic)
            return;
        if (scope == E_NAMESPACE && startsWithOneOf(words, notVariables))
            return;
        if (isFunction(words) || isSafeByType(words))
            return;
        // A static member's definition outside its class: its declaration
        // is judged in the class.
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (scope == E_NAMESPACE && words[i].m_strText == "::" && words[i + 1].m_strText.rfind("s_", 0) == 0)
                return;
        const std::string name = declaredName(words);
        if (name.empty())
            return;
        found.push_back({file, name, velm::test::sourcescan::lineOf(code, words.front().m_offset)});
    };
    // Preprocessor lines are no statements.
    std::string text = code;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        size_t first = text.find_first_not_of(" \t", at);
        if (first < stop && text[first] == '#') {
            size_t last = stop;
            while (last > at && last < text.size() && text[last - 1] == '\\') {
                const size_t next = text.find('\n', last + 1);
                last = next == std::string::npos ? text.size() : next;
            }
            for (size_t k = first; k < last; ++k)
                if (text[k] != '\n')
                    text[k] = ' ';
            at = last;
            continue;
        }
        at = stop + 1;
    }
    for (const Token &token : velm::test::sourcescan::tokens(text)) {
        const std::string &t = token.m_strText;
        if (t == ";") {
            judge(statement);
            statement.clear();
        } else if (t == "{") {
            EScope opened = E_BODY;
            if (scopes.back() != E_BODY && contains(statement, {"namespace"}) && !contains(statement, {"="}))
                opened = E_NAMESPACE;
            else if (scopes.back() != E_BODY && contains(statement, {"class", "struct", "union"}) &&
                     !contains(statement, {"=", "("}))
                opened = E_CLASS;
            else if (contains(statement, {"enum"}) && !contains(statement, {"("}))
                opened = E_BODY;
            else if (!statement.empty() && !isFunction(statement))
                judge(statement);
            else if (scopes.back() == E_BODY && startsWithOneOf(statement, {"static"}))
                judge(statement);
            std::vector<Token> qualifiers;
            for (const Token &word : statement)
                if (word.m_strText == "typedef" || word.m_strText == "const" || word.m_strText == "constexpr" ||
                    word.m_strText == "static" || word.m_strText == "thread_local")
                    qualifiers.push_back(word);
            scopes.push_back(opened);
            const bool isType = opened == E_CLASS || contains(statement, {"enum"});
            openers.push_back(isType ? qualifiers : std::vector<Token>());
            statement.clear();
        } else if (t == "}") {
            statement.clear();
            if (scopes.size() > 1) {
                statement = openers.back();
                scopes.pop_back();
                openers.pop_back();
            }
        } else {
            statement.push_back(token);
        }
    }
    return found;
}

std::string describe(const std::vector<Found> &found)
{
    std::string text;
    for (const Found &each : found)
        text += each.file + ":" + std::to_string(each.line) + ": " + each.name + "\n";
    return text;
}

std::vector<Found> writableStaticsOf(const std::string &file, const std::string &text)
{
    return writableStatics(file, velm::test::sourcescan::stripped(text));
}

TEST(StaticStateScan, finds_every_shape_of_writable_static_state_and_passes_tables_built_once)
{
    struct Row {
        const char *what;
        const char *text;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"a class's tables filled by its first constructor",
         "class CProbe : public CTestBase {\n"
         "public:\n"
         "    CProbe() : CTestBase(parent, s_keys, s_types)\n"
         "    {\n"
         "        if (!s_keys.empty())\n"
         "            return;\n"
         "        s_keys[0] = CYAMLScalar(\"id\");\n"
         "    }\n"
         "private:\n"
         "    static KeyMap s_keys;\n"
         "    static inline TypeMap s_types;\n"
         "};\n"
         "CTestBase::KeyMap CProbe::s_keys;\n",
         {"s_keys", "s_types"}},
        {"a function's table filled on its first call",
         "const Map &names()\n{\n    static std::map<int, std::string> names;\n"
         "    if (names.empty())\n        names[1] = \"one\";\n    return names;\n}\n",
         {"names"}},
        {"a variable of a namespace",
         "namespace velm {\nnamespace {\nCTestBase::IdSet s_none;\nstd::vector<int> g_list{1, 2};\n}\n}\n",
         {"s_none", "g_list"}},
        {"a counter of a function", "int next()\n{\n    static unsigned int s_count = 0;\n    return ++s_count;\n}\n",
         {"s_count"}},
        {"tables built once in a const static of a function",
         "const CTestBase::SClassTables &CProbe::classTables()\n{\n"
         "    static const SClassTables tables = makeTables([](SClassTables &tables) {\n"
         "        tables.keys[0] = CYAMLScalar(\"id\");\n    });\n    return tables;\n}\n"
         "class CProbe : public CTestBase {\n    static const SClassTables &classTables();\n"
         "    static const char *const s_names[];\n    static constexpr int MAX = 3;\n};\n",
         {}},
        {"constants, locks and a thread's own state",
         "namespace {\nconst char MSG[] = \"text\";\nconst std::vector<int> LIMITS = {1, 2};\n"
         "std::atomic<long> g_live{0};\nstd::mutex g_lock;\nthread_local int t_depth = 0;\n"
         "enum EKind { E_ONE, E_TWO };\nstruct SRow {\n    int a;\n};\nint function(int a);\n"
         "typedef std::map<int, int> Map;\nusing Names = std::set<std::string>;\n}\n"
         "void f()\n{\n    static std::once_flag once;\n    static const std::set<int> SET = {1};\n"
         "    int local = 0;\n    std::map<int, int> map;\n}\n",
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> names;
        for (const Found &each : writableStaticsOf("probe.cpp", row.text))
            names.push_back(each.name);
        EXPECT_EQ(row.names, names);
    }
}

TEST(StaticStateScan, src_holds_no_writable_static_state_outside_the_list)
{
    const std::string root = std::string(VELM_SOURCE_DIR) + "/src";
    std::vector<Found> unlisted;
    std::set<std::string> used;
    for (const SourceFile &source : velm::test::sourcescan::sourcesBelow(root)) {
        for (const Found &each : writableStatics(source.m_strPath, source.m_strCode)) {
            bool isListed = false;
            for (const Allowed &allowed : ALLOWED) {
                if (each.file == allowed.file && each.name == allowed.name) {
                    isListed = true;
                    used.insert(std::string(allowed.file) + ":" + allowed.name);
                }
            }
            if (!isListed)
                unlisted.push_back(each);
        }
    }
    EXPECT_EQ("", describe(unlisted)) << "state of the process that a thread may write while another reads it";
    for (const Allowed &allowed : ALLOWED)
        EXPECT_EQ(1u, used.count(std::string(allowed.file) + ":" + allowed.name))
            << allowed.file << ": " << allowed.name << " is listed but not found";
}

}  // namespace
}  // namespace staticstate_scan_test
