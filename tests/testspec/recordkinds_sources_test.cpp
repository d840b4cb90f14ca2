// Reads the sources of src/ and fails on a way to fill a record or a record
// list around the door that every filling passes (CTestBase::admit), which
// refuses a record of another kind than the section takes and a record or
// list that would close a loop:
//   - in the framework's own file, a statement that fills a list's element
//     vector (m_elements) or a record's section values (m_values) follows a
//     call of admit in its function, in a block that holds the statement
//     or in a loop that such a block holds, unless the list below names it
//     with its reason;
//   - everywhere else, the element vector that getElements hands out is
//     only read: walked by a range-for of const or copied elements, bound
//     to a const reference or copied, or asked for its size.
// An entry of the list that matches nothing fails too.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../sim/sourcescan.h"

namespace recordkinds_sources_test {
namespace {

namespace fs = std::filesystem;
namespace scan = velm::test::sourcescan;

const char FRAMEWORK[] = "src/testspec/ctestbase.cpp";

struct Allowed {
    const char *function; // "Class::name"
    const char *fragment; // of the statement, blanks ignored
    const char *reason;
};

const Allowed ALLOWED[] = {
    {"CTestBase::getYAMLObj", "m_values[section]=created;", "a YAML value, which is no record"},
    {"CTestBase::getTestBase", "m_values[section]=created;",
     "the record that createTestBase makes for the section, which is the section's kind"},
    {"CTestBase::getTestBaseList", "m_values[section]=created;",
     "an empty list made for the section, which took the section's kind"},
    {"CTestBase::getSectionValue", "m_values[section]=created;",
     "the value made for the section by its kind, as the three above"},
    {"CTestBase::setSectionValue", "m_values[section]=value;",
     "a YAML value of the section's own kind (checked before), which is no record"},
};

const char *const FILLING_CALLS[] = {"push_back", "emplace_back", "emplace", "insert", "assign",
                                     "swap",      "resize",       "append"};

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string withoutBlanks(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

size_t statementStart(const std::string &code, size_t at)
{
    const size_t boundary = code.find_last_of(";{}", at);
    return boundary == std::string::npos ? 0 : boundary + 1;
}

std::string statementAt(const std::string &code, size_t at)
{
    const size_t start = statementStart(code, at);
    const size_t end = code.find_first_of(";{", at);
    return code.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

size_t skipBlanks(const std::string &code, size_t at)
{
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])))
        ++at;
    return at;
}

// An assignment's '=' at at (not ==, !=, <=, >=).
bool isAssignment(const std::string &code, size_t at)
{
    return at < code.size() && code[at] == '=' && (at + 1 >= code.size() || code[at + 1] != '=') &&
           (at == 0 || std::string("=!<>").find(code[at - 1]) == std::string::npos);
}

// The offsets of the word in the code, as a whole word.
std::vector<size_t> wordsIn(const std::string &code, const std::string &word)
{
    std::vector<size_t> found;
    for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
        const bool before = at == 0 || !isWordChar(code[at - 1]);
        const bool after = at + word.size() >= code.size() || !isWordChar(code[at + word.size()]);
        if (before && after)
            found.push_back(at);
    }
    return found;
}

// Whether the member at at is filled by its statement.
bool isFilled(const std::string &code, size_t at, const std::string &member)
{
    const size_t start = statementStart(code, at);
    if (code.substr(start, at - start).find("swap(") != std::string::npos)
        return true;
    size_t next = skipBlanks(code, at + member.size());
    if (next < code.size() && code[next] == '[') {
        int depth = 0;
        for (; next < code.size(); ++next) {
            if (code[next] == '[')
                ++depth;
            else if (code[next] == ']' && --depth == 0)
                break;
        }
        return isAssignment(code, skipBlanks(code, next + 1));
    }
    if (isAssignment(code, next))
        return true;
    if (next < code.size() && code[next] == '.') {
        const size_t name = skipBlanks(code, next + 1);
        for (const char *call : FILLING_CALLS) {
            const std::string text(call);
            if (code.compare(name, text.size(), text) == 0 &&
                (name + text.size() >= code.size() || !isWordChar(code[name + text.size()])))
                return true;
        }
    }
    return false;
}

// The definition around at: the offset of its head, the nearest line above
// that starts a definition at the line's start, and its "Class::name".
std::pair<size_t, std::string> definitionAround(const std::string &code, size_t at)
{
    size_t end = code.rfind('\n', at);
    while (end != std::string::npos && end > 0) {
        const size_t begin = code.rfind('\n', end - 1) == std::string::npos ? 0 : code.rfind('\n', end - 1) + 1;
        const std::string line = code.substr(begin, end - begin);
        const size_t paren = line.find('(');
        const bool isHead = !line.empty() && (std::isalpha(static_cast<unsigned char>(line[0])) || line[0] == '_') &&
                            paren != std::string::npos && line.rfind("namespace", 0) != 0 &&
                            line.rfind("class", 0) != 0 && line.rfind("struct", 0) != 0 &&
                            line.find('=') > paren && line.back() != ';';
        if (isHead) {
            size_t nameEnd = paren;
            while (nameEnd > 0 && line[nameEnd - 1] == ' ')
                --nameEnd;
            size_t nameStart = nameEnd;
            while (nameStart > 0 && (isWordChar(line[nameStart - 1]) || line[nameStart - 1] == ':'))
                --nameStart;
            return {begin, line.substr(nameStart, nameEnd - nameStart)};
        }
        end = begin == 0 ? std::string::npos : begin - 1;
    }
    return {0, std::string()};
}

// The blocks open at the offset, from the head on: their braces' offsets.
std::vector<size_t> blocksAt(const std::string &code, size_t head, size_t at)
{
    std::vector<size_t> open;
    for (size_t k = head; k < at; ++k) {
        if (code[k] == '{')
            open.push_back(k);
        else if (code[k] == '}' && !open.empty())
            open.pop_back();
    }
    return open;
}

bool isLoopBlock(const std::string &code, size_t brace)
{
    const size_t start = statementStart(code, brace - 1);
    const std::string head = withoutBlanks(code.substr(start, brace - start));
    return head.compare(0, 4, "for(") == 0 || head.compare(0, 6, "while(") == 0;
}

// Whether a call of the door comes before the fill at at in a block that
// holds the fill, or in a loop that such a block holds (a loop over the
// records filled in): a door in another branch is none.
bool followsDoor(const std::string &code, size_t head, size_t at)
{
    const std::vector<size_t> fill = blocksAt(code, head, at);
    for (size_t call : wordsIn(code.substr(head, at - head), "admit")) {
        call += head;
        if (code[skipBlanks(code, call + 5)] != '(')
            continue;
        const std::vector<size_t> door = blocksAt(code, head, call);
        size_t common = 0;
        while (common < door.size() && common < fill.size() && door[common] == fill[common])
            ++common;
        bool isHolding = true;
        for (size_t k = common; k < door.size(); ++k)
            isHolding = isHolding && isLoopBlock(code, door[k]);
        if (isHolding)
            return true;
    }
    return false;
}

std::string lineText(const std::string &file, const std::string &code, size_t at)
{
    return file + ":" + std::to_string(scan::lineOf(code, at));
}

// The framework's own fillings that do not follow the door.
void scanFramework(const std::string &file, const std::string &code, std::vector<std::string> &found,
                   std::set<std::string> *allowedUsed)
{
    for (const char *member : {"m_elements", "m_values"}) {
        for (size_t at : wordsIn(code, member)) {
            if (!isFilled(code, at, member))
                continue;
            const auto definition = definitionAround(code, at);
            if (followsDoor(code, definition.first, at))
                continue;
            const std::string statement = withoutBlanks(statementAt(code, at));
            bool isAllowed = false;
            for (const Allowed &allowed : ALLOWED) {
                if (definition.second == allowed.function && statement.find(allowed.fragment) != std::string::npos) {
                    isAllowed = true;
                    if (allowedUsed != nullptr)
                        allowedUsed->insert(std::string(allowed.function) + " " + allowed.fragment);
                }
            }
            if (!isAllowed)
                found.push_back(lineText(file, code, at) + ": " + definition.second + " fills " + member +
                                " before the door: " + statement);
        }
    }
}

bool isReadOnlyDeclaration(const std::string &declaration)
{
    return !wordsIn(declaration, "const").empty() || declaration.find('&') == std::string::npos;
}

// The element vector of a list written through getElements.
void scanElsewhere(const std::string &file, const std::string &code, std::vector<std::string> &found)
{
    for (size_t at : wordsIn(code, "getElements")) {
        const bool isMember = (at >= 1 && code[at - 1] == '.') || (at >= 2 && code.compare(at - 2, 2, "->") == 0);
        size_t after = skipBlanks(code, at + 11);
        if (!isMember || code.compare(after, 1, "(") != 0)
            continue;
        after = skipBlanks(code, skipBlanks(code, after + 1) + 1);
        const std::string rest = withoutBlanks(code.substr(after, 12));
        if (rest.compare(0, 7, ".size()") == 0 || rest.compare(0, 8, ".empty()") == 0)
            continue;
        const size_t start = statementStart(code, at);
        const std::string prefix = code.substr(start, at - start);
        const std::string head = withoutBlanks(prefix);
        bool isRead = false;
        if (head.compare(0, 4, "for(") == 0 && code.compare(after, 1, ")") == 0) {
            const size_t open = prefix.find('(');
            size_t colon = prefix.find(':', open);
            while (colon != std::string::npos && prefix.compare(colon, 2, "::") == 0)
                colon = prefix.find(':', colon + 2);
            isRead = colon != std::string::npos && isReadOnlyDeclaration(prefix.substr(open + 1, colon - open - 1));
        } else if (code.compare(after, 1, ";") == 0) {
            for (size_t k = 0; k < prefix.size(); ++k) {
                if (isAssignment(prefix, k)) {
                    isRead = isReadOnlyDeclaration(prefix.substr(0, k));
                    break;
                }
            }
        }
        if (!isRead)
            found.push_back(lineText(file, code, at) + ": writes through getElements: " +
                            withoutBlanks(statementAt(code, at)));
    }
}

// The ways around the door in the sources given (file name, text).
std::vector<std::string> violations(const std::map<std::string, std::string> &files,
                                    std::set<std::string> *allowedUsed = nullptr)
{
    std::vector<std::string> found;
    for (const auto &file : files) {
        const std::string code = scan::stripped(file.second);
        if (file.first == FRAMEWORK)
            scanFramework(file.first, code, found, allowedUsed);
        else
            scanElsewhere(file.first, code, found);
    }
    return found;
}

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(RecordKindsSources, EveryFillingPassesTheDoor)
{
    std::map<std::string, std::string> files;
    const fs::path root(VELM_SOURCE_DIR);
    for (const auto &entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
            files[fs::relative(entry.path(), root).generic_string()] = readText(entry.path());
    }
    ASSERT_EQ(1u, files.count(FRAMEWORK));
    std::set<std::string> allowedUsed;
    const std::vector<std::string> found = violations(files, &allowedUsed);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
    for (const Allowed &allowed : ALLOWED)
        EXPECT_EQ(1u, allowedUsed.count(std::string(allowed.function) + " " + allowed.fragment))
            << "matches nothing: " << allowed.function << " " << allowed.fragment;
}

// The scan itself, on a probe of each way around and of the ways that read.
TEST(RecordKindsSources, TheScanFindsEveryWayAround)
{
    const char *const fillings[] = {
        "void CTestBaseList::push(CTestBaseSPtr e)\n{\n    m_elements.push_back(e);\n}\n",
        "void CTestBaseList::push(CTestBaseSPtr e)\n{\n    m_elements.insert(m_elements.begin(), e);\n}\n",
        "void CTestBaseList::take(CTestBaseListSPtr other)\n{\n    m_elements = other->m_elements;\n}\n",
        "void CTestBaseList::give(CTestBaseListSPtr other)\n{\n    other->m_elements.emplace_back(nullptr);\n}\n",
        "void CTestBaseList::take(TestBaseVector &v)\n{\n    std::swap(m_elements, v);\n}\n",
        "void CTestBaseList::put(int k, CTestBaseSPtr e)\n{\n    m_elements[k] = e;\n}\n",
        "void CTestBase::put(int s, CTestObjectSPtr v)\n{\n    m_values[s] = v;\n}\n",
        "void CTestBase::put(CSectionValues &v)\n{\n    v.swap(m_values);\n}\n",
        "void CTestBase::put(int s, CTestObjectSPtr v)\n{\n    m_values.append(s, v);\n}\n",
        "void CTestBase::put(int s, CTestObjectSPtr v)\n{\n    m_values[s] = v;\n    admit(this, *this, "
        "&kindOf(s), v);\n}\n",
        "void CTestBase::getYAMLObj(int s, CTestObjectSPtr v)\n{\n    m_values[s] = v;\n}\n",
        // A door in another branch is none.
        "void CTestBase::put(int s, CTestObjectSPtr v)\n{\n    if (s) {\n        admit(this, *this, &kindOf(s), v);\n"
        "        m_values[s] = v;\n    } else {\n        m_values[s] = v;\n    }\n}\n",
        "void CTestBase::put(int s, CTestObjectSPtr v)\n{\n    if (s) {\n        admit(this, *this, &kindOf(s), v);\n"
        "    }\n    m_values[s] = v;\n}\n",
    };
    for (const char *probe : fillings) {
        SCOPED_TRACE(probe);
        const std::vector<std::string> found = violations({{FRAMEWORK, probe}});
        ASSERT_EQ(1u, found.size()) << ::testing::PrintToString(found);
        EXPECT_NE(std::string::npos, found[0].find("before the door")) << found[0];
    }
    const char *const doorFirst[] = {
        "void CTestBaseList::push(CTestBaseSPtr e)\n{\n    CTestBase::admit(this, *e, m_kind, e);\n"
        "    m_elements.push_back(e);\n}\n",
        "void CTestBase::put(int s, CTestObjectSPtr v)\n{\n    admit (this, *this, &kindOf(s), v);\n"
        "    if (v) {\n        m_values[s] = v;\n    }\n}\n",
        // A loop over the records filled in.
        "void CTestBaseList::take(CTestBaseListSPtr other)\n{\n    for (const CTestBaseSPtr &e : other->m_elements) {\n"
        "        CTestBase::admit(this, *e, m_kind, e);\n    }\n    m_elements = other->m_elements;\n}\n",
        // Reads and removals fill nothing; a door in a text or comment is none.
        "bool CTestBase::has(int s, CTestObjectSPtr v)\n{\n    // admit(x)\n    log(\"admit(\");\n"
        "    m_elements.erase(m_elements.begin());\n    m_values.erase(s);\n"
        "    return m_values[s] == v && m_elements.size() != 0;\n}\n",
    };
    for (const char *probe : doorFirst) {
        SCOPED_TRACE(probe);
        EXPECT_EQ(std::vector<std::string>(), violations({{FRAMEWORK, probe}}));
    }
    EXPECT_EQ(1u, violations({{FRAMEWORK, "void CTestBase::put(int s)\n{\n    // admit(x)\n"
                                          "    m_values[s] = nullptr;\n}\n"}})
                      .size());

    const char *const writes[] = {
        "void f(CTestBaseListSPtr list, CTestBaseSPtr e)\n{\n    list->getElements().push_back(e);\n}\n",
        "void f(CTestBaseListSPtr list)\n{\n    TestBaseVector &v = list->getElements();\n}\n",
        "void f(CTestBaseListSPtr list)\n{\n    auto &v =\n        list->getElements();\n}\n",
        "void f(CTestBaseListSPtr list, CTestBaseSPtr e)\n{\n    for (CTestBaseSPtr &x : list->getElements())\n"
        "        x = e;\n}\n",
        "void f(CTestBaseListSPtr list, CTestBaseSPtr e)\n{\n    std::swap(list->getElements()[0], e);\n}\n",
        "void f(CTestBaseList &list, CTestBaseSPtr e)\n{\n    list.getElements()[0] = e;\n}\n",
        "void f(CTestBaseListSPtr list)\n{\n    fill(list->getElements());\n}\n",
        "TestBaseVector &f(CTestBaseListSPtr list)\n{\n    return list->getElements();\n}\n",
    };
    for (const char *probe : writes) {
        SCOPED_TRACE(probe);
        const std::vector<std::string> found = violations({{"src/results/probe.cpp", probe}});
        ASSERT_EQ(1u, found.size()) << ::testing::PrintToString(found);
        EXPECT_NE(std::string::npos, found[0].find("writes through getElements")) << found[0];
    }
    const char *const reads =
        "int f(CTestBaseListSPtr list, const CTestBase &r)\n{\n"
        "    for (const CTestBaseSPtr &x : list->getElements())\n        use(x);\n"
        "    for (CTestBaseSPtr x : r.getList()->getElements())\n        use(x);\n"
        "    const TestBaseVector &v = list->getElements();\n"
        "    const CYAMLObjectVector &w =\n        r.getSequence().getElements();\n"
        "    TestBaseVector copied = list->getElements();\n"
        "    if (list->getElements().empty())\n        return 0;\n"
        "    return static_cast<int>(list->getElements().size());\n}\n"
        "class CList {\n    TestBaseVector &getElements() { return m_elements; }\n};\n";
    EXPECT_EQ(std::vector<std::string>(), violations({{"src/results/probe.cpp", reads}}));
}

} // namespace recordkinds_sources_test
