// Reads the sources as a reviewer would and fails on a line that a function
// records without a recorded call (CLogger::Call) open before it: such a
// line stays as written when its call is refused, and the replay stops at
// it. The call is the function's own, or its caller's taken as a parameter.
// It fails as well on a destructor that makes a recorded call of its own
// object outside a recorded call of its own, which no outer call silences.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "../sim/sourcescan.h"

namespace clogger_calls_sources_test {
namespace {

using velm::test::sourcescan::SourceFile;
using velm::test::sourcescan::sourcesBelow;
using velm::test::sourcescan::stripped;
using velm::test::sourcescan::Token;
using velm::test::sourcescan::tokens;

// The recorder's operations that write a line that runs; comments and the
// header are no call's.
const std::set<std::string> LINE_WRITERS = {"log",      "logf",        "logfArgs",    "logNew",
                                            "logAssign", "logPrint",   "createVar",   "createSType",
                                            "createValue", "fillVectorBYTE"};

// Where the definition holding offset starts: the nearest line above that
// starts a definition in its first column, as the sources write them.
size_t definitionStart(const std::string &code, size_t offset)
{
    size_t lineStart = code.rfind('\n', offset);
    while (lineStart != std::string::npos) {
        const size_t begin = lineStart + 1;
        const size_t end = code.find('\n', begin);
        const std::string line = code.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const size_t parenthesis = line.find('(');
        const bool isNameStart =
            !line.empty() && (std::isalpha(static_cast<unsigned char>(line[0])) != 0 || line[0] == '_');
        const bool isHead = isNameStart && parenthesis != std::string::npos && line.rfind("namespace", 0) != 0 &&
                            line.rfind("class", 0) != 0 && line.rfind("struct", 0) != 0 &&
                            line.find('=') > parenthesis && line.back() != ';';
        if (isHead) {
            return begin;
        }
        if (lineStart == 0) {
            break;
        }
        lineStart = code.rfind('\n', lineStart - 1);
    }
    return 0;
}

// "file:line writer" of every line written with no recorded call before it
// in its definition.
std::vector<std::string> linesWithoutACall(const SourceFile &file)
{
    std::vector<std::string> found;
    const std::string &code = file.m_strCode;
    const std::vector<Token> all = tokens(code);
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        const Token &name = all[i];
        const std::string &before = all[i - 1].m_strText;
        if (!name.m_isName || LINE_WRITERS.count(name.m_strText) == 0 || all[i + 1].m_strText != "(" ||
            (before != "->" && before != ".")) {
            continue;
        }
        const size_t start = definitionStart(code, name.m_offset);
        bool isInCall = false;
        for (size_t k = 0; k + 2 < i && !isInCall; ++k) {
            isInCall = all[k].m_offset >= start && all[k].m_strText == "CLogger" && all[k + 1].m_strText == "::" &&
                       all[k + 2].m_strText == "Call";
        }
        if (!isInCall) {
            found.push_back(file.m_strPath + ":" + std::to_string(velm::test::sourcescan::lineOf(code, name.m_offset)) +
                            " " + name.m_strText);
        }
    }
    return found;
}

// The token after the one that closes the bracket opened at open, or the end.
size_t afterClosing(const std::vector<Token> &all, size_t open, const char *opening, const char *closing)
{
    int depth = 0;
    for (size_t k = open; k < all.size(); ++k) {
        depth += all[k].m_strText == opening ? 1 : all[k].m_strText == closing ? -1 : 0;
        if (depth == 0) {
            return k + 1;
        }
    }
    return all.size();
}

bool isRecorderCall(const std::vector<Token> &all, size_t k)
{
    return k + 2 < all.size() && all[k].m_strText == "CLogger" && all[k + 1].m_strText == "::" &&
           all[k + 2].m_strText == "Call";
}

// "file:line ~Class method" of every call that a destructor makes of a
// method of its own object that records (opens a recorded call), without a
// recorded call of its own open before it: the replay's object, when it
// goes, makes that call itself, so its line would replay it twice.
std::vector<std::string> recordingCallsOfDestructors(const SourceFile &file)
{
    const std::vector<Token> all = tokens(file.m_strCode);
    struct Body {
        std::string m_strClass;
        std::string m_strMethod;
        size_t m_first;
        size_t m_end;
    };
    std::vector<Body> bodies;
    for (size_t i = 0; i + 3 < all.size(); ++i) {
        if (!all[i].m_isName || all[i + 1].m_strText != "::" || (i > 0 && all[i - 1].m_strText == "::")) {
            continue;
        }
        const bool isDestructor = all[i + 2].m_strText == "~";
        const size_t name = isDestructor ? i + 3 : i + 2;
        if (name + 1 >= all.size() || !all[name].m_isName || all[name + 1].m_strText != "(") {
            continue;
        }
        size_t k = afterClosing(all, name + 1, "(", ")");
        while (k < all.size() && all[k].m_strText != "{" && all[k].m_strText != ";" && all[k].m_strText != "}") {
            ++k;
        }
        if (k < all.size() && all[k].m_strText == "{") {
            bodies.push_back({all[i].m_strText, (isDestructor ? "~" : "") + all[name].m_strText, k,
                              afterClosing(all, k, "{", "}")});
        }
    }
    std::vector<std::string> found;
    for (const Body &destructor : bodies) {
        if (destructor.m_strMethod != "~" + destructor.m_strClass) {
            continue;
        }
        std::set<std::string> recording;
        for (const Body &method : bodies) {
            for (size_t k = method.m_first; method.m_strClass == destructor.m_strClass && k < method.m_end; ++k) {
                if (isRecorderCall(all, k)) {
                    recording.insert(method.m_strMethod);
                }
            }
        }
        bool isInCall = false;
        for (size_t k = destructor.m_first; k + 1 < destructor.m_end; ++k) {
            isInCall = isInCall || isRecorderCall(all, k);
            const std::string &before = all[k - 1].m_strText;
            const bool isOwn = (before != "." && before != "->" && before != "::") ||
                               (before == "->" && all[k - 2].m_strText == "this");
            if (!isInCall && isOwn && recording.count(all[k].m_strText) != 0 && all[k + 1].m_strText == "(") {
                found.push_back(file.m_strPath + ":" +
                                std::to_string(velm::test::sourcescan::lineOf(file.m_strCode, all[k].m_offset)) +
                                " " + destructor.m_strMethod + " " + all[k].m_strText);
            }
        }
    }
    return found;
}

TEST(RecordedCallSources, TheScanTellsLinesOfARecordedCallFromOthers)
{
    struct Case {
        const char *name;
        const char *code;
        bool isWithoutCall;
    };
    const Case cases[] = {
        {"a line without a call", "void C::f()\n{\n    getLogger()->log(m_strObjectName, \"f\");\n}\n", true},
        {"a line before the call",
         "void C::f()\n{\n    m_logger->logf(o, m, \"s\", x);\n    const CLogger::Call recorded(m_logger);\n}\n", true},
        {"a call in the definition above",
         "void C::f()\n{\n    const CLogger::Call recorded(sharedLogger());\n}\n\n"
         "void C::g()\n{\n    logger.logNew(v, c, a);\n}\n",
         true},
        {"a call named in a comment only",
         "void C::f()\n{\n    // const CLogger::Call recorded(sharedLogger());\n"
         "    logger->createValue(v, t, b);\n}\n",
         true},
        {"the call first",
         "void C::f()\n{\n    const CLogger::Call recorded(sharedLogger());\n    if (isLogging()) {\n"
         "        getLogger()->logAssign(v, c, o, m, a);\n    }\n}\n",
         false},
        {"the caller's call as a parameter",
         "void C::record(const CLogger::Call &call, const char *method)\n{\n    call.logger()->log(o, method);\n}\n",
         false},
        {"a function of the same name that is no member", "double f(double x)\n{\n    return log(x);\n}\n", false},
        {"a comment of the recorder", "void C::f()\n{\n    getLogger()->logc(\"Dtor\");\n}\n", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> found = linesWithoutACall({"probe.cpp", stripped(row.code)});
        EXPECT_EQ(row.isWithoutCall, !found.empty()) << ::testing::PrintToString(found);
    }
}

TEST(RecordedCallSources, EveryRecordedLineIsWrittenInsideARecordedCall)
{
    const std::string root = VELM_SOURCE_DIR;
    std::vector<std::string> found;
    size_t linesSeen = 0;
    for (const SourceFile &file : sourcesBelow(root + "/src")) {
        if (file.m_strPath.rfind("core/clogger.", 0) == 0) {
            continue;
        }
        for (const Token &token : tokens(file.m_strCode)) {
            linesSeen += token.m_isName && LINE_WRITERS.count(token.m_strText) != 0 ? 1 : 0;
        }
        const std::vector<std::string> uses = linesWithoutACall(file);
        found.insert(found.end(), uses.begin(), uses.end());
    }
    // The scan reads the controllers' records: there are many.
    EXPECT_LT(200u, linesSeen);
    EXPECT_EQ(std::vector<std::string>(), found);
}

TEST(RecordedCallSources, TheDestructorScanFindsAnOwnRecordedCallOutsideARecordedCall)
{
    const std::string recorded = "void M::disconnect(int flags)\n{\n    const CLogger::Call recorded(m_logger);\n"
                                 "    m_logger->log(o, m, flags);\n}\n\nvoid M::detach()\n{\n}\n\n";
    struct Case {
        const char *name;
        std::string code;
        bool isFound;
    };
    const Case cases[] = {
        {"a recorded method called as the object goes", recorded + "M::~M()\n{\n    disconnect(0);\n}\n", true},
        {"through this", recorded + "M::~M()\n{\n    this->disconnect(0);\n}\n", true},
        {"its recorded call opened after it",
         recorded + "M::~M()\n{\n    disconnect(0);\n    const CLogger::Call recorded(m_logger);\n}\n", true},
        {"the destruction a recorded call",
         recorded + "M::~M()\n{\n    try {\n        const CLogger::Call recorded(m_logger);\n"
                    "        disconnect(0);\n    } catch (...) {\n    }\n}\n",
         false},
        {"a method that records nothing", recorded + "M::~M()\n{\n    detach();\n}\n", false},
        {"a recorded method of another object", recorded + "M::~M()\n{\n    m_other->disconnect(0);\n}\n", false},
        {"a recorded method of another class",
         "void N::disconnect()\n{\n    const CLogger::Call recorded(m_logger);\n}\n\n"
         "M::~M()\n{\n    disconnect();\n}\n",
         false},
        {"named in a comment only", recorded + "M::~M()\n{\n    // disconnect(0);\n}\n", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> found = recordingCallsOfDestructors({"probe.cpp", stripped(row.code)});
        EXPECT_EQ(row.isFound, !found.empty()) << ::testing::PrintToString(found);
    }
}

TEST(RecordedCallSources, NoDestructorRecordsACallOfItsOwnObject)
{
    const std::string root = VELM_SOURCE_DIR;
    std::vector<std::string> found;
    for (const SourceFile &file : sourcesBelow(root + "/src")) {
        const std::vector<std::string> uses = recordingCallsOfDestructors(file);
        found.insert(found.end(), uses.begin(), uses.end());
    }
    EXPECT_EQ(std::vector<std::string>(), found);
}

}  // namespace
}  // namespace clogger_calls_sources_test
