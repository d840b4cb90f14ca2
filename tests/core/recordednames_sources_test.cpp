// Reads the sources as a reviewer would and fails on a line that makes an
// object in a recording (logNew, logAssign) under a name that the object
// does not hold through the connection's recorded names (claimObjectName,
// or a claim whose name() the line writes): a second live object could be
// recorded under the same name, and the lines of the first would replay on
// the second. Two kinds of line are shared by design: the controllers that
// the recording module's factories make (stateless, one as good as another)
// and the values recorded right before the one call that takes them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../sim/sourcescan.h"

namespace recordednames_sources_test {
namespace {

using velm::test::sourcescan::lineOf;
using velm::test::sourcescan::SourceFile;
using velm::test::sourcescan::sourcesBelow;
using velm::test::sourcescan::stripped;
using velm::test::sourcescan::Token;
using velm::test::sourcescan::tokens;

// The names of the recording module (examples/velmora_recording.py) whose
// methods make controllers.
const std::set<std::string> FACTORIES = {"vcFactory", "vc"};
// Values written just before the call that takes them: the option holder
// of an option request and the build options of the project controller.
const std::set<std::string> VALUES = {"optVal", "buildOptions"};
const std::set<std::string> MUTATORS = {"assign", "append", "swap", "clear", "replace", "insert", "erase",
                                        "push_back", "pop_back", "resize"};

// The text constants of a file: const char NAME[] = "value";
std::map<std::string, std::string> constantsOf(const std::string &text)
{
    std::map<std::string, std::string> constants;
    const std::regex constant("const char (\\w+)\\[\\] = \"([^\"]*)\";");
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
        constants[(*it)[1]] = (*it)[2];
    }
    return constants;
}

// Whether the code writes m_strObjectName other than through the claim.
bool writesObjectName(const std::vector<Token> &all)
{
    for (size_t k = 0; k + 2 < all.size(); ++k) {
        if (all[k].m_strText != "m_strObjectName") {
            continue;
        }
        const std::string &next = all[k + 1].m_strText;
        const bool isAssigned = next == "=" && all[k + 2].m_strText != "=";
        const bool isCompound = (next == "+" || next == "|") && all[k + 2].m_strText == "=";
        const bool isChanged = next == "." && MUTATORS.count(all[k + 2].m_strText) != 0;
        const bool isSwapped = k >= 2 && all[k - 1].m_strText == "(" && all[k - 2].m_strText == "swap";
        if (isAssigned || isCompound || isChanged || isSwapped) {
            return true;
        }
    }
    return false;
}

// The arguments of the call whose "(" is at open, each as its tokens.
std::vector<std::vector<Token>> argumentsAt(const std::vector<Token> &all, size_t open)
{
    std::vector<std::vector<Token>> arguments(1);
    int depth = 0;
    for (size_t k = open; k < all.size(); ++k) {
        const std::string &text = all[k].m_strText;
        depth += text == "(" ? 1 : text == ")" ? -1 : 0;
        if (depth == 0) {
            break;
        }
        if (k == open) {
            continue;
        }
        if (depth == 1 && text == ",") {
            arguments.emplace_back();
        } else {
            arguments.back().push_back(all[k]);
        }
    }
    return arguments;
}

std::string joined(const std::vector<Token> &argument)
{
    std::string text;
    for (const Token &token : argument) {
        text += token.m_strText;
    }
    return text;
}

// "file:line writer name" of every line that makes an object under a name
// it does not hold; text is the file as written, for its constants.
std::vector<std::string> unclaimedNames(const std::string &path, const std::string &text)
{
    const std::string code = stripped(text);
    const std::vector<Token> all = tokens(code);
    const std::map<std::string, std::string> constants = constantsOf(text);
    auto valueOf = [&constants](const std::vector<Token> &argument) {
        const auto found = argument.size() == 1 ? constants.find(argument[0].m_strText) : constants.end();
        return found != constants.end() ? found->second : std::string();
    };
    bool isClaimed = false;
    for (size_t k = 0; k + 1 < all.size(); ++k) {
        isClaimed = isClaimed || (all[k].m_strText == "claimObjectName" && all[k + 1].m_strText == "(");
    }
    const bool isObjectNameHeld = isClaimed && !writesObjectName(all);
    std::vector<std::string> found;
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        const std::string &writer = all[i].m_strText;
        const std::string &before = all[i - 1].m_strText;
        if ((writer != "logNew" && writer != "logAssign") || all[i + 1].m_strText != "(" ||
            (before != "->" && before != ".")) {
            continue;
        }
        const std::vector<std::vector<Token>> arguments = argumentsAt(all, i + 1);
        const std::string name = joined(arguments[0]);
        const bool isHeld = (name == "m_strObjectName" && isObjectNameHeld) ||
                            (arguments[0].size() >= 4 && name.size() > 7 &&
                             name.compare(name.size() - 7, 7, ".name()") == 0);
        const bool isByFactory = writer == "logAssign" && arguments.size() > 2 &&
                                 FACTORIES.count(valueOf(arguments[2])) != 0;
        const bool isValue = VALUES.count(valueOf(arguments[0])) != 0;
        if (!isHeld && !isByFactory && !isValue) {
            found.push_back(path + ":" + std::to_string(lineOf(code, all[i].m_offset)) + " " + writer + " " + name);
        }
    }
    return found;
}

TEST(RecordedNameSources, TheScanTellsAHeldNameFromOthers)
{
    const std::string claimed = "C::C(ConnectionMgrSPtr c) : WrapperBase(c)\n{\n    claimObjectName(NAME);\n";
    struct Case {
        const char *name;
        std::string text;
        bool isFound;
    };
    const Case cases[] = {
        {"a name claimed", claimed + "    logger->logNew(m_strObjectName, CLASS, ARGS);\n}\n", false},
        {"a name assigned", "C::C()\n{\n    m_strObjectName = NAME;\n    logger->logNew(m_strObjectName, C, A);\n}\n",
         true},
        {"a claimed name assigned again",
         claimed + "    m_strObjectName = OTHER;\n    logger->logNew(m_strObjectName, C, A);\n}\n", true},
        {"a claimed name appended to", claimed + "    m_strObjectName += \"_x\";\n    logger->logNew(m_strObjectName, C, A);\n}\n",
         true},
        {"a claimed name changed in place",
         claimed + "    m_strObjectName.append(\"_x\");\n    logger->logNew(m_strObjectName, C, A);\n}\n", true},
        {"a claimed name swapped",
         claimed + "    std::swap(m_strObjectName, other);\n    logger->logNew(m_strObjectName, C, A);\n}\n", true},
        {"a claimed name compared", claimed + "    if (m_strObjectName == x)\n        logger->logNew(m_strObjectName, C, A);\n}\n",
         false},
        {"a name of its own", "void C::f()\n{\n    logger->logAssign(stubName, C, m_strObjectName, M, A);\n}\n", true},
        {"a held claim's name", "void C::f()\n{\n    logger->logAssign(stubName.name(), C, m_strObjectName, M, A);\n}\n",
         false},
        {"a name made by a factory",
         "const char FACTORY_NAME[] = \"vcFactory\";\nC::C()\n{\n    m_strObjectName = NAME;\n"
         "    logger->logAssign(m_strObjectName, C, FACTORY_NAME, M, \"\");\n}\n",
         false},
        {"a name made by another object",
         "const char MAKER[] = \"ideCtrl\";\nC::C()\n{\n    m_strObjectName = NAME;\n"
         "    logger->logAssign(m_strObjectName, C, MAKER, M, \"\");\n}\n",
         true},
        {"a value made for the next call",
         "const char OPT_VAL_VARIABLE[] = \"optVal\";\nvoid C::f()\n{\n    logger->logNew(OPT_VAL_VARIABLE, C, A);\n}\n",
         false},
        {"another constant name",
         "const char STUB_VARIABLE[] = \"testStub\";\nvoid C::f()\n{\n    logger->logNew(STUB_VARIABLE, C, A);\n}\n",
         true},
        {"a line named in a comment only", "void C::f()\n{\n    // logger->logNew(name, C, A);\n}\n", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> found = unclaimedNames("probe.cpp", row.text);
        EXPECT_EQ(row.isFound, !found.empty()) << ::testing::PrintToString(found);
    }
}

TEST(RecordedNameSources, EveryObjectARecordingMakesHoldsItsName)
{
    const std::string root = std::string(VELM_SOURCE_DIR) + "/src";
    std::vector<std::string> found;
    size_t linesSeen = 0;
    for (const SourceFile &file : sourcesBelow(root)) {
        if (file.m_strPath.rfind("core/clogger.", 0) == 0) {
            continue;
        }
        std::ifstream in(root + "/" + file.m_strPath);
        std::ostringstream text;
        text << in.rdbuf();
        for (const Token &token : tokens(file.m_strCode)) {
            linesSeen += token.m_strText == "logNew" || token.m_strText == "logAssign" ? 1 : 0;
        }
        const std::vector<std::string> unclaimed = unclaimedNames(file.m_strPath, text.str());
        found.insert(found.end(), unclaimed.begin(), unclaimed.end());
    }
    // The scan reads the lines that make test cases, stubs, system tests and
    // the factories' controllers.
    EXPECT_LT(15u, linesSeen);
    EXPECT_EQ(std::vector<std::string>(), found);
}

}  // namespace
}  // namespace recordednames_sources_test
