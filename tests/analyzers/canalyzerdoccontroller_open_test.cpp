// Opening an analyzer document: the flag words of each open mode, document
// type and objectOnly, the creation records, and what is refused before any
// document call.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/cterminaldoccontroller.h"
#include "core/iexception.h"
#include "docfixture.h"
#include "../support/refusednotes.h"

using namespace velm;
using namespace velm::test;

namespace canalyzerdoccontroller_open_test {
namespace {

// Checks what constructing a document controller sends to the IDE and what it writes to the
// recorded script. A test queues the IDE's replies with answerNext, constructs the controller,
// then compares sent(), the document calls made, and recorded(), the script lines. Both return
// only what was added since they were last read, so each round of a loop sees just its own lines.
// Replies must be queued before the constructor runs, because opening happens inside it. Failures
// are caught by thrownBy, which hands back the exception's class, description and data.
typedef CAnalyzerDocController A;

// Builds the journal line expected for a document call whose third argument is NULL. For example,
// 0xC0000000 and t.trd give DuvalinkIDE::Document(0xC0000000, "t.trd", NULL, 0) and a line break.
// The name is inserted without escaping, so it suits only plain names.
std::string documentLine(DWORD flags, const std::string &fileName, DWORD number = 0)
{
    // A 32-bit value needs at most 11 characters here: the prefix 0x, eight digits and the
    // terminating zero.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%X", flags);
    return std::string("DuvalinkIDE::Document(") + hex + ", \"" + fileName + "\", NULL, " + std::to_string(number) +
           ")\n";
}

class AnalyzerOpenTest : public DocumentTest {};

// Runs 3 types, 2 values of objectOnly and 9 mode and file name pairs, 54 openings in all. The
// expected flag words are put together from their parts for each combination.
TEST_F(AnalyzerOpenTest, TheModeTypeAndObjectOnlyMakeTheFlagWords)
{
    struct Type {
        A::EDocumentType type;
        DWORD typeBits;
        std::string creation;
    };
    // ANALYZER and PROFILER have the same type bits, so only the recorded creation line tells
    // these two apart.
    const std::vector<Type> types = {
        {A::ANALYZER, 0x1000000, " = vc.CAnalyzerDocCtrl(cmgr, velmora.connect.CAnalyzerDocController.ANALYZER, "},
        {A::CODE_COVERAGE, 0x2000000, " = vc.CCoverageController(cmgr, "},
        {A::PROFILER, 0x1000000, " = vc.CProfilerController2(cmgr, "},
    };
    struct Call {
        DWORD flags;
        // Decides in this test only whether the type bits are added. The objectOnly bit follows
        // the separate check of the top four bits below.
        bool takesTypeAndObject;
        DWORD number;
    };
    struct Mode {
        std::string mode;
        std::string fileName;
        std::vector<Call> calls;
    };
    // Mode w with a file name is the only row with several calls: the open, then 0xC0000000, then
    // 0xA0000000 with number 1. Without a file name it is a single call, the same as for mode a.
    const std::vector<Mode> modes = {
        {"r", "t.trd", {{0x9, false, 0}}},
        {"u", "t.trd", {{0x9, false, 0}}},
        {"r", "", {{0xA, false, 0}}},
        {"u", "", {{0xA, false, 0}}},
        {"w", "t.trd", {{0xD, true, 0}, {0xC0000000, false, 0}, {0xA0000000, false, 1}}},
        {"w", "", {{0x8, true, 0}}},
        {"a", "t.trd", {{0xD, true, 0}}},
        {"a", "", {{0x8, true, 0}}},
        {"c", "t.trd", {{0xF, true, 0}}},
    };
    for (const Type &type : types) {
        for (const bool objectOnly : {false, true}) {
            for (const Mode &mode : modes) {
                SCOPED_TRACE(testing::Message() << "type " << type.type << ", objectOnly " << objectOnly << ", mode "
                                                << mode.mode << ", file '" << mode.fileName << "'");
                std::string expected;
                for (const Call &call : mode.calls) {
                    DWORD flags = call.flags;
                    if (call.takesTypeAndObject) {
                        flags |= type.typeBits;
                    }
                    // Calls with one of the top four bits set, such as 0xC0000000, stay unchanged.
                    // The others get 0x10, even the ones without type bits: mode r with a file
                    // name goes from 0x9 to 0x19.
                    if (objectOnly && (call.flags & 0xF0000000u) == 0) {
                        flags |= 0x10;
                    }
                    expected += documentLine(flags, mode.fileName, call.number);
                }
                // One S_OK for each expected call. A surplus or missing reply would shift the
                // answers of the next combination.
                answerNext(S_OK, static_cast<int>(mode.calls.size()));
                {
                    // The controller lives only in this block, so its two destructor lines are
                    // already in the script when recorded() is read below.
                    A doc(m_connection, type.type, mode.fileName, mode.mode, objectOnly);
                    EXPECT_EQ(expected, sent());
                }
                // The variable name is a prefix plus the file name with its dot turned into an
                // underscore. An empty file name leaves the bare prefix.
                const std::string variable = mode.fileName.empty() ? "analyzer_docCtrl_" : "analyzer_docCtrl_t_trd";
                // The expected script does not depend on objectOnly: the creation line carries the
                // file name and the mode, but not that argument.
                EXPECT_EQ("ideCtrl = vcFactory.getIdeCtrl()\n" + variable + type.creation + "\"" + mode.fileName +
                              "\", \"" + mode.mode +
                              "\")\n"
                              "# Dtor: ~CAnalyzerDocController\n"
                              "# Dtor: ~CIDEController\n",
                          recorded());
            }
        }
    }
}

// Spells the flag words out as literals, independent of the arithmetic above: 0xD + 0x10 +
// 0x1000000 = 0x100001D. The two following calls carry neither the type nor the objectOnly bit.
TEST_F(AnalyzerOpenTest, TheExampleOfModeWWithObjectOnly)
{
    answerNext(S_OK, 3);
    A doc(m_connection, A::ANALYZER, "t.trd", "w", true);
    EXPECT_EQ("DuvalinkIDE::Document(0x100001D, \"t.trd\", NULL, 0)\n"
              "DuvalinkIDE::Document(0xC0000000, \"t.trd\", NULL, 0)\n"
              "DuvalinkIDE::Document(0xA0000000, \"t.trd\", NULL, 1)\n",
              sent());
}

TEST_F(AnalyzerOpenTest, ModeCFailsOnADocumentThatIsNotOpen)
{
    // S_FALSE is a success code in COM terms, so a test with FAILED() alone would let it pass. The
    // constructor must still throw.
    answerNext(S_FALSE);
    const Thrown e = thrownBy([&] { A doc(m_connection, A::CODE_COVERAGE, "t.trd", "c"); });
    EXPECT_EQ(className<IOException>(), e.className);
    EXPECT_EQ("Document operation failed with status S_FALSE:velm::CAnalyzerDocController::CAnalyzerDocController",
              e.description);
    EXPECT_EQ("DuvalinkIDE::Document(0x200000F, \"t.trd\", NULL, 0)\n", sent());
}

// Fails the first, second and third call in turn. The journal must end with the failing call.
TEST_F(AnalyzerOpenTest, ModeWMakesNoFurtherCallAfterAFailingOne)
{
    struct Case {
        std::vector<HRESULT> answers;
        std::string calls;
    };
    const std::vector<Case> cases = {
        {{E_FAIL}, documentLine(0x100000D, "t.trd")},
        {{S_OK, E_FAIL}, documentLine(0x100000D, "t.trd") + documentLine(0xC0000000, "t.trd")},
        {{S_OK, S_OK, E_FAIL},
         documentLine(0x100000D, "t.trd") + documentLine(0xC0000000, "t.trd") + documentLine(0xA0000000, "t.trd", 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers.size());
        // Replies are used in the order queued, so the failure goes last, after the S_OK of each
        // earlier call.
        for (const HRESULT answer : c.answers) {
            answerNext(answer);
        }
        EXPECT_EQ(className<IOException>(), thrownBy([&] { A doc(m_connection, A::ANALYZER, "t.trd", "w"); }).className);
        EXPECT_EQ(c.calls, sent());
    }
}

// The type is checked before the mode: type 3 with mode x reports the type. Modes are case
// sensitive, so W is refused, and mode c also needs a file name.
TEST_F(AnalyzerOpenTest, AnUnknownTypeOrModeIsRefusedBeforeAnyDocumentCall)
{
    struct Case {
        int type;
        std::string fileName;
        std::string mode;
        std::string exceptionClass;
        std::string description;
        // A bad type is refused before the creation line is recorded. A bad mode, or a missing
        // file name, is refused after it.
        bool recordsCreation;
    };
    const std::string ILLEGAL = className<IllegalArgumentException>();
    const std::string MODES = "Invalid open mode! Should be one of: 'c', 'u', 'w', or 'a'. It is: ";
    const std::vector<Case> cases = {
        {3, "t.trd", "w", className<IOException>(), "Invalid value for document type: 3", false},
        {-1, "t.trd", "u", className<IOException>(), "Invalid value for document type: -1", false},
        {3, "t.trd", "x", className<IOException>(), "Invalid value for document type: 3", false},
        {A::ANALYZER, "t.trd", "x", ILLEGAL, MODES + "x", true},
        {A::PROFILER, "t.trd", "W", ILLEGAL, MODES + "W", true},
        {A::CODE_COVERAGE, "t.trd", "", ILLEGAL, MODES, true},
        {A::ANALYZER, "", "c", ILLEGAL, "Connection to document must specify file name", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", mode '" << c.mode << "'");
        const Thrown e = thrownBy(
            [&] { A doc(m_connection, static_cast<A::EDocumentType>(c.type), c.fileName, c.mode); });
        EXPECT_EQ(c.exceptionClass, e.className);
        EXPECT_EQ(c.description, e.description);
        EXPECT_EQ("", sent());
        // Kept in a variable because reading the script empties it, and two checks need the same
        // text.
        const std::string lines = recorded();
        EXPECT_EQ(0u, lines.find("ideCtrl = vcFactory.getIdeCtrl()\n"));
        EXPECT_EQ(c.recordsCreation, lines.find("analyzer_docCtrl_") != std::string::npos) << lines;
    }
}

// The base constructor sends 0xD without type bits, and its third call ends with number 0, where
// the analyzer controller sends 1.
TEST_F(AnalyzerOpenTest, TheDocumentControllersOwnConstructorSetsNoTypeOrObjectBits)
{
    answerNext(S_OK, 3);
    CDocumentController doc(m_connection, "t.trd", "w");
    EXPECT_EQ(documentLine(0xD, "t.trd") + documentLine(0xC0000000, "t.trd") + documentLine(0xA0000000, "t.trd"),
              sent());
}

class TerminalTest : public DocumentTest {};

TEST_F(TerminalTest, EachCallSendsTheTerminalsFlagWordAndRecordsItsLine)
{
    // Six replies: one for the open in the constructor and one for each of the five calls. The
    // destructor sends nothing.
    answerNext(S_OK, 6);
    auto terminal = std::make_shared<CTerminalDocController>(m_connection);
    terminal->start();
    terminal->stop();
    terminal->reset();
    terminal->saveAs("uart.txt");
    terminal->close();
    // This resets the shared pointer and so destroys the controller, unlike terminal->reset()
    // above, which sends a call to the IDE. It must run before the script is read, because the
    // destructor line is expected there.
    terminal.reset();
    EXPECT_EQ("DuvalinkIDE::Document(0x1080009, NULL, NULL, 0)\n"
              "DuvalinkIDE::Document(0x11080000, \"\", NULL, 0)\n"
              "DuvalinkIDE::Document(0x21080000, \"\", NULL, 0)\n"
              "DuvalinkIDE::Document(0xA1080000, \"\", NULL, 0)\n"
              "DuvalinkIDE::Document(0x1080004, \"\", \"uart.txt\", 0)\n"
              "DuvalinkIDE::Document(0x1080001, \"\", NULL, 0)\n",
              sent());
    EXPECT_EQ("terminalDocCtrl = vcFactory.getTerminalDocCtrl()\n"
              "terminalDocCtrl.start();\n"
              "terminalDocCtrl.stop();\n"
              "terminalDocCtrl.reset();\n"
              "terminalDocCtrl.saveAs(\"uart.txt\");\n"
              "terminalDocCtrl.close();\n"
              "# Dtor: ~CTerminalDocController\n",
              recorded());
}

// The terminal passes no file name, so the exception data shows NULL for it. The creation line
// stays in the script only as a comment, and no destructor line follows because the constructor
// never finished.
TEST_F(TerminalTest, AFailedOpenNamesNoFileAndMakesNoObject)
{
    answerNext(E_FAIL);
    const Thrown e = thrownBy([&] { CTerminalDocController terminal(m_connection); });
    EXPECT_EQ(className<IOException>(), e.className);
    EXPECT_NE(std::string::npos, e.data.find("    __pszFileName__: NULL\n    __strParameter__: NULL\n")) << e.data;
    EXPECT_EQ("# Refused when recorded: " + e.description + "\n# terminalDocCtrl = vcFactory.getTerminalDocCtrl()\n",
              testsupport::withRefusalDescriptions(recorded()));
}

// A file name and mode are recorded as string literals of the recording's
// language, escaped like every other recorded text: a quote, a backslash or
// a line break in a name can neither end the literal nor the line.
TEST_F(AnalyzerOpenTest, TheCreationLinesEscapeTheNameAndTheModeForEachLanguage)
{
    // Mixes a quote, a backslash, a line break, the control byte 0x01 and a two-byte UTF-8
    // character. The UTF-8 bytes must come through unchanged, while the control byte becomes \x01
    // in Python and the octal \001 in Java, which has no \x escape.
    const std::string name = "a\"b\\c\nd\x01\xC3\xA9.trd";
    // The literals, then the end of a statement in the language.
    struct SLanguage {
        CLogger::LogFileLanguage language;
        std::string literal;
    };
    const SLanguage languages[] = {
        {CLogger::PYTHON, "\"a\\\"b\\\\c\\nd\\x01\xC3\xA9.trd\", \"u\\\"\")\n"},
        {CLogger::JAVA, "\"a\\\"b\\\\c\\nd\\001\xC3\xA9.trd\", \"u\\\"\");\n"},
    };
    struct SForm {
        std::function<void()> create;
        std::string creation;
    };
    const SForm forms[] = {
        {[&] { CDocumentController(m_connection, name, "u\""); }, " = vcFactory.getDocumentCtrl("},
        {[&] { A(m_connection, A::ANALYZER, name, "u\""); },
         " = vc.CAnalyzerDocCtrl(cmgr, velmora.connect.CAnalyzerDocController.ANALYZER, "},
        {[&] { A(m_connection, A::CODE_COVERAGE, name, "u\""); }, " = vc.CCoverageController(cmgr, "},
        {[&] { A(m_connection, A::PROFILER, name, "u\""); }, " = vc.CProfilerController2(cmgr, "},
    };
    for (const SLanguage &language : languages) {
        const std::string script = m_folder.path() + "/recorded." + std::to_string(language.language);
        m_connection->initLogger("test", script, language.language);
        // The new script may already hold text from initLogger, so the comparison starts after it.
        size_t recordedSize = readFile(script).size();
        for (const SForm &form : forms) {
            SCOPED_TRACE(std::to_string(language.language) + form.creation);
            // The mode u" is not a valid one, so the exception is expected and dropped here. The
            // creation line is written before the refusal and can still be checked.
            thrownBy(form.create);
            const std::string text = readFile(script);
            const std::string fresh = text.substr(recordedSize);
            // Moves the mark to the end of the file, so that the next form is compared only with
            // its own lines.
            recordedSize = text.size();
            EXPECT_NE(std::string::npos, fresh.find(form.creation + language.literal)) << fresh;
        }
    }
}

}  // namespace
}  // namespace canalyzerdoccontroller_open_test
