// Reads the sources as a reviewer would and fails on a flag helper's text
// (the recorder's static texts of a number, std::string CLogger::f(int)) that
// reaches a recorded line without CLogger::lineValue: a helper's text for a
// value without a name is no expression, so the line would not replay. A
// helper's text may stand in a comment (logc) or go through lineValue;
// logf's letter E takes the helper itself and passes the place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../sim/sourcescan.h"

namespace clogger_flagtext_sources_test {
namespace {

using velm::test::sourcescan::SourceFile;
using velm::test::sourcescan::sourcesBelow;
using velm::test::sourcescan::stripped;

// Calls a helper's text may be an argument of, at any depth.
const std::set<std::string> SAFE_CALLS = {"logc", "lineValue"};

std::set<std::string> flagHelpers(const std::string &header)
{
    // Every text the recorder makes of a number, whatever its name.
    static const std::regex declaration(R"(static\s+std::string\s+(\w+)\s*\(\s*int\b)");
    std::set<std::string> names;
    for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The name that ends just before offset, blanks skipped.
std::string nameBefore(const std::string &code, size_t offset)
{
    size_t end = offset;
    while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1])) != 0) {
        --end;
    }
    size_t start = end;
    while (start > 0 && isNameChar(code[start - 1])) {
        --start;
    }
    return code.substr(start, end - start);
}

// A declaration or definition: the name follows its type, maybe qualified
// by the class.
bool isDeclared(const std::string &code, size_t at)
{
    size_t before = at;
    static const std::string qualifier = "CLogger::";
    if (before >= qualifier.size() && code.compare(before - qualifier.size(), qualifier.size(), qualifier) == 0) {
        before -= qualifier.size();
    }
    return nameBefore(code, before) == "string";
}

// Whether the call at offset is an argument of a safe call, looking out
// through the open parentheses of its statement.
bool isInSafeCall(const std::string &code, size_t at)
{
    int depth = 0;
    for (size_t i = at; i > 0; --i) {
        const char c = code[i - 1];
        if (c == ')' || c == ']') {
            ++depth;
        } else if (c == '(' || c == '[') {
            if (depth > 0) {
                --depth;
            } else if (c == '(' && SAFE_CALLS.count(nameBefore(code, i - 1)) != 0) {
                return true;
            }
        } else if (depth == 0 && (c == ';' || c == '{' || c == '}')) {
            return false;
        }
    }
    return false;
}

// "file:line helper" of every call of a helper whose text may reach a line.
std::vector<std::string> unsafeUses(const SourceFile &file, const std::set<std::string> &helpers)
{
    std::vector<std::string> found;
    const std::string &code = file.m_strCode;
    for (const std::string &helper : helpers) {
        for (size_t at = code.find(helper); at != std::string::npos; at = code.find(helper, at + 1)) {
            const size_t after = at + helper.size();
            if ((at > 0 && isNameChar(code[at - 1])) || (after < code.size() && isNameChar(code[after]))) {
                continue;
            }
            size_t next = after;
            while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])) != 0) {
                ++next;
            }
            if (next >= code.size() || code[next] != '(' || isDeclared(code, at) || isInSafeCall(code, at)) {
                continue;
            }
            const size_t line = static_cast<size_t>(std::count(code.begin(), code.begin() + at, '\n')) + 1;
            found.push_back(file.m_strPath + ":" + std::to_string(line) + " " + helper);
        }
    }
    return found;
}

const std::set<std::string> FIXTURE_HELPERS = {"vcDebugSymbolFlags2str", "vcSTypeType2str"};

TEST(RecordedFlagTextSources, TheScanTellsLinesFromCommentsAndThePlace)
{
    struct Case {
        const char *name;
        const char *code;
        bool isUnsafe;
    };
    const Case cases[] = {
        {"text as a logf argument",
         "void f() { logger->logf(o, m, \"viD\", CLogger::vcDebugSymbolFlags2str(flags), area, address); }", true},
        {"text kept for a line later",
         "void f() { const std::string text = CLogger::vcDebugSymbolFlags2str(flags); logger->log(text); }", true},
        {"text in a raw line", "void f() { logger->log(o + \"(\" + vcSTypeType2str(t) + \")\"); }", true},
        {"text in a line after a comment", "void f() { logger->logc(\"x\"); logger->log(vcSTypeType2str(t)); }", true},
        {"text in a comment",
         "void f() { logger->logc(u2hex(f) + \" = \" + CLogger::vcDebugSymbolFlags2str(f) + \" | ...\"); }", false},
        {"text through the place",
         "void f() { const SLineValue kind = lineValue(t, vcSTypeType2str(t)); }", false},
        {"the helper handed to the letter E",
         "void f() { logger->logf(o, m, \"EiD\", flags, &CLogger::vcDebugSymbolFlags2str, area, address); }", false},
        {"a definition", "std::string CLogger::vcSTypeType2str(int type)\n{\n}\n", false},
        {"a declaration", "class CLogger { static std::string vcSTypeType2str(int type); };", false},
        {"a name in a literal", "void f() { logger->log(\"vcSTypeType2str(5)\"); }", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> found = unsafeUses({"fixture.cpp", stripped(row.code)}, FIXTURE_HELPERS);
        EXPECT_EQ(row.isUnsafe, !found.empty()) << ::testing::PrintToString(found);
    }
}

TEST(RecordedFlagTextSources, NoHelperTextReachesALineWithoutThePlace)
{
    const std::string root = VELM_SOURCE_DIR;
    const std::vector<SourceFile> headers = sourcesBelow(root + "/src/core");
    std::set<std::string> helpers;
    for (const SourceFile &file : headers) {
        if (file.m_strPath == "clogger.h") {
            helpers = flagHelpers(file.m_strCode);
        }
    }
    // The scan finds the helpers it guards, each of the recorder's.
    for (const char *helper : {"vcDebugAccessFlags2str", "vcDebugAddressFlags2str", "vcDebugEvaluateFlags2str",
                               "vcDebugSymbolFlags2str", "vcSTypeType2str"}) {
        EXPECT_EQ(1u, helpers.count(helper)) << helper;
    }
    std::vector<std::string> found;
    for (const char *folder : {"/src", "/python"}) {
        for (const SourceFile &file : sourcesBelow(root + folder)) {
            const std::string path = std::string(folder).substr(1) + "/" + file.m_strPath;
            const std::vector<std::string> uses = unsafeUses({path, file.m_strCode}, helpers);
            found.insert(found.end(), uses.begin(), uses.end());
        }
    }
    EXPECT_EQ(std::vector<std::string>(), found);
}

}  // namespace
}  // namespace clogger_flagtext_sources_test
