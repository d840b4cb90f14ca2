// The document call's success rule, opening a document by mode, and the
// file and session operations with what they send and record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzers/cdocumentcontroller.h"
#include "core/iexception.h"
#include "docfixture.h"
#include "../support/refusednotes.h"

using namespace velm;
using namespace velm::test;

namespace {

// The document call itself, for the table of answers.
class DocumentCall : public CDocumentController {
public:
    // No mode is passed, and such an object opens nothing: the first call a test sees is the one
    // it makes through document().
    DocumentCall(ConnectionMgrSPtr connection, const std::string &fileName)
        : CDocumentController(std::move(connection), fileName)
    {
    }
    using CDocumentController::document;
};

// Stands for the operation that called document(): its name ends up in the texts for refused
// status codes, while the data name document() itself.
const char CALLER[] = "velm::Caller::operation";

// Builds the data of a failed call with a.trd, no text and parameter 7, the arguments used in the
// loop over the table. The flags appear in decimal here, unlike in the texts sent() gives.
std::string dataOf(DWORD flags)
{
    return "  __data__:\n"
           "    __function__: velm::CDocumentController::document\n"
           "    __dwDocumentFlags__: " +
           std::to_string(flags) +
           "\n"
           "    __dwParameter__: 7\n"
           "    __pszFileName__: a.trd\n"
           "    __strParameter__: NULL\n";
}

class DocumentCallTest : public DocumentTest {};

// The table pins these rules: 0 and 0x500 succeed for the five actions listed. S_FALSE passes for
// status, stop and deactivate and fails for start and close. DUVALINK_S_STATUS_1 passes for status
// alone. The timeout, the unknown code and DUVALINK_S_STATUS_2 fail, and their exceptions carry
// data, where those for S_FALSE and DUVALINK_S_STATUS_1 carry none.
TEST_F(DocumentCallTest, TheResultCodeAndTheActionDecideSuccess)
{
    const DWORD STATUS = DuvalinkIDE::daStatus;
    // The extra bits of dtAnalyzer show that the action is recognised within a larger flag word.
    const DWORD STOP = DuvalinkIDE::daStop | DuvalinkIDE::dtAnalyzer;
    const DWORD DEACTIVATE = DuvalinkIDE::daDeactivate;
    const DWORD START = DuvalinkIDE::daStart;
    const DWORD CLOSE = DuvalinkIDE::ffClose;
    const std::string S_FALSE_TEXT = std::string("Document operation failed with status S_FALSE:") + CALLER;
    const std::string STATUS_1_TEXT = std::string("Document operation failed with DUVALINK_S_STATUS_1: ") + CALLER;
    const std::string TIMEOUT_TEXT = "DUVALINK_E_TIMEOUT: Timeout occurred. / ";
    const std::string UNKNOWN_TEXT = "Error code unknown to velmora.connect facade: 80001234 / ";
    // The literal is beyond the positive range of a 32-bit HRESULT, hence the cast from unsigned;
    // the error text shows the same bits as 80001234.
    const HRESULT UNKNOWN_CODE = static_cast<HRESULT>(0x80001234u);
    struct Case {
        HRESULT code;
        DWORD flags;
        std::string exceptionClass;  // empty: the call returns the code
        std::string description;
        bool hasData;
    };
    const std::string IO = className<IOException>();
    const std::string TIMEOUT = className<TimeoutException>();
    // The rows with 0x2000 and 0x0400 added decide like the bare code, so these bits play no part
    // in the decision. DUVALINK_S_STATUS_2 prints as 40002, without the failure bit, and is
    // refused nevertheless.
    const std::vector<Case> cases = {
        {0, STATUS, "", "", false},
        {0, STOP, "", "", false},
        {0, DEACTIVATE, "", "", false},
        {0, START, "", "", false},
        {0, CLOSE, "", "", false},
        {0x500, STATUS, "", "", false},
        {0x500, STOP, "", "", false},
        {0x500, DEACTIVATE, "", "", false},
        {0x500, START, "", "", false},
        {0x500, CLOSE, "", "", false},
        {S_FALSE, STATUS, "", "", false},
        {S_FALSE, STOP, "", "", false},
        {S_FALSE, DEACTIVATE, "", "", false},
        {S_FALSE, START, IO, S_FALSE_TEXT, false},
        {S_FALSE, CLOSE, IO, S_FALSE_TEXT, false},
        {S_FALSE | 0x2000, STOP, "", "", false},
        {S_FALSE | 0x2000, CLOSE, IO, S_FALSE_TEXT, false},
        {DUVALINK_S_STATUS_1, STATUS, "", "", false},
        {DUVALINK_S_STATUS_1, STOP, IO, STATUS_1_TEXT, false},
        {DUVALINK_S_STATUS_1, DEACTIVATE, IO, STATUS_1_TEXT, false},
        {DUVALINK_S_STATUS_1, START, IO, STATUS_1_TEXT, false},
        {DUVALINK_S_STATUS_1 | 0x0400, STATUS, "", "", false},
        {DUVALINK_S_STATUS_1 | 0x0400, START, IO, STATUS_1_TEXT, false},
        {DUVALINK_S_STATUS_2, STATUS, IO, "Error code unknown to velmora.connect facade: 40002 / ", true},
        {DUVALINK_E_TIMEOUT, STATUS, TIMEOUT, TIMEOUT_TEXT, true},
        {DUVALINK_E_TIMEOUT, STOP, TIMEOUT, TIMEOUT_TEXT, true},
        {DUVALINK_E_TIMEOUT, DEACTIVATE, TIMEOUT, TIMEOUT_TEXT, true},
        {DUVALINK_E_TIMEOUT, START, TIMEOUT, TIMEOUT_TEXT, true},
        {UNKNOWN_CODE, CLOSE, IO, UNKNOWN_TEXT, true},
    };
    DocumentCall call(m_connection, "a.trd");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code << ", flags 0x" << c.flags);
        answerNext(c.code);
        if (c.exceptionClass.empty()) {
            // A successful call returns the code unchanged: S_FALSE with 0x2000 comes back with
            // that bit and is not reduced to S_OK.
            EXPECT_EQ(c.code, call.document(CALLER, c.flags, "a.trd", nullptr, 7));
            continue;
        }
        try {
            call.document(CALLER, c.flags, "a.trd", nullptr, 7);
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            // typeid gives the class actually thrown, so a base class or a sibling of the expected
            // one fails.
            EXPECT_EQ(c.exceptionClass, typeid(e).name());
            EXPECT_EQ(c.description, e.getDescription());
            EXPECT_EQ(c.hasData ? dataOf(c.flags) : std::string(), e.getData());
            EXPECT_STREQ("velm::CDocumentController::document", e.getMethod());
        }
    }
}

TEST_F(DocumentCallTest, AFailureNamesEveryArgumentInKeyOrderWithNULLForTheMissingTexts)
{
    DocumentCall call(m_connection, "");
    answerNext(E_FAIL);
    // Both numbers have the top bit set: 0xA1080000 must appear as 2701656064 and 0xFFFFFFFF as
    // 4294967295, not as negative values.
    Thrown e =
        thrownBy([&] { call.document(CALLER, 0xA1080000u, nullptr, "text", 0xFFFFFFFFu); });
    EXPECT_EQ("  __data__:\n"
              "    __function__: velm::CDocumentController::document\n"
              "    __dwDocumentFlags__: 2701656064\n"
              "    __dwParameter__: 4294967295\n"
              "    __pszFileName__: NULL\n"
              "    __strParameter__: text\n",
              e.data);
    EXPECT_EQ("DuvalinkIDE::Document(0xA1080000, NULL, \"text\", 4294967295)\n", sent());
}

class DocumentOpenTest : public DocumentTest {};

TEST_F(DocumentOpenTest, TheOpenModeChoosesTheCalls)
{
    struct Case {
        std::string fileName;
        std::string mode;
        std::string calls;
    };
    // The name decides as much as the mode. Mode w with a name makes three calls, 0xD, 0xC0000000
    // and 0xA0000000; mode a makes the first of them and stops there. Without a name both send 0x8
    // alone. Modes u and r send the same, 0x9 with a name and 0xA without.
    const std::vector<Case> cases = {
        {"a.trd", "u", "DuvalinkIDE::Document(0x9, \"a.trd\", NULL, 0)\n"},
        {"a.trd", "r", "DuvalinkIDE::Document(0x9, \"a.trd\", NULL, 0)\n"},
        {"", "u", "DuvalinkIDE::Document(0xA, \"\", NULL, 0)\n"},
        {"", "r", "DuvalinkIDE::Document(0xA, \"\", NULL, 0)\n"},
        {"a.trd", "w",
         "DuvalinkIDE::Document(0xD, \"a.trd\", NULL, 0)\n"
         "DuvalinkIDE::Document(0xC0000000, \"a.trd\", NULL, 0)\n"
         "DuvalinkIDE::Document(0xA0000000, \"a.trd\", NULL, 0)\n"},
        {"", "w", "DuvalinkIDE::Document(0x8, \"\", NULL, 0)\n"},
        {"a.trd", "a", "DuvalinkIDE::Document(0xD, \"a.trd\", NULL, 0)\n"},
        {"", "a", "DuvalinkIDE::Document(0x8, \"\", NULL, 0)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + c.mode + ", file '" + c.fileName + "'");
        answerNext(S_OK, 3);
        CDocumentController doc(m_connection, c.fileName, c.mode);
        EXPECT_EQ(c.calls, sent());
        EXPECT_EQ(std::string(c.fileName.empty() ? "docCtrl_" : "docCtrl_a_trd") + " = vcFactory.getDocumentCtrl(\"" +
                      c.fileName + "\", \"" + c.mode + "\")\n",
                  recorded());
        sent();
    }
}

TEST_F(DocumentOpenTest, AnUnknownModeIsRefusedAfterTheRecordAndBeforeAnyCall)
{
    // The match is exact: upper case, no text and two valid letters together are refused too.
    for (const std::string mode : {"c", "U", "", "uw", "x"}) {
        SCOPED_TRACE("mode '" + mode + "'");
        Thrown e = thrownBy([&] { CDocumentController doc(m_connection, "a.trd", mode); });
        EXPECT_EQ("Invalid open mode! Should be one of: 'u', 'w', or 'a'. It is: " + mode, e.description);
        EXPECT_EQ(className<IllegalArgumentException>(), e.className);
        EXPECT_EQ("", sent());
        // The refused opening replays as no call.
        EXPECT_EQ("# Refused when recorded: " + e.description +
                      "\n# docCtrl_a_trd = vcFactory.getDocumentCtrl(\"a.trd\", \"" + mode + "\")\n",
                  testsupport::withRefusalDescriptions(recorded()));
    }
}

TEST_F(DocumentOpenTest, ModeWStopsAtTheFirstFailingCallAndLeavesTheDocumentOpen)
{
    answerNext(S_OK);
    answerNext(E_FAIL);
    EXPECT_EQ(className<IOException>(),
              classThrownBy([&] { CDocumentController doc(m_connection, "a.trd", "w"); }));
    // The 0xA0000000 call is absent and no closing call follows, so the document opened by the
    // first call stays open.
    EXPECT_EQ("DuvalinkIDE::Document(0xD, \"a.trd\", NULL, 0)\n"
              "DuvalinkIDE::Document(0xC0000000, \"a.trd\", NULL, 0)\n",
              sent());
}

TEST_F(DocumentOpenTest, TheVariableNameIsThePartAfterTheLastBackslashWithUnderscores)
{
    struct Case {
        std::string fileName;
        std::string variable;
    };
    // A slash is no separator: C:\a/b\c/d.trd is cut after its last backslash, and c/d.trd becomes
    // c_d_trd. A name that ends in a backslash leaves nothing. The last row has a letter of two
    // bytes, which gives two underscores; with the one of the prefix and the one for the dot that
    // makes four in a row.
    const std::vector<Case> cases = {
        {"C:\\work\\my trace.trd", "docCtrl_my_trace_trd"},
        {"a.b-c", "docCtrl_a_b_c"},
        {"dir/sub/x.trd", "docCtrl_dir_sub_x_trd"},
        {"C:\\a/b\\c/d.trd", "docCtrl_c_d_trd"},
        {"trailing\\", "docCtrl_"},
        {"\xC3\xA4.trd", "docCtrl____trd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        answerNext(S_OK);
        CDocumentController doc(m_connection, c.fileName, "u");
        const std::string line = recorded();
        // The 3 covers " = ", so the variable name has to end where expected and not merely start
        // the same.
        EXPECT_EQ(c.variable + " = ", line.substr(0, c.variable.size() + 3));
        sent();
    }
}

TEST_F(DocumentOpenTest, TheOptionURLQuotesANameWithABlank)
{
    // The quotes go around the file name, not the whole URL, and a name without a blank gets none.
    EXPECT_EQ("/Document/a.trd", CDocumentController::getDocumentOptionURL("a.trd"));
    EXPECT_EQ("/Document/\"my trace.trd\"", CDocumentController::getDocumentOptionURL("my trace.trd"));
    EXPECT_EQ("/Document/dir/a.trd", CDocumentController::getDocumentOptionURL("dir/a.trd"));
    EXPECT_EQ("/Document/", CDocumentController::getDocumentOptionURL(""));
}

class DocumentOperationTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        answerNext(S_OK);
        m_doc = std::make_shared<CDocumentController>(m_connection, "C:\\w\\a.trd", "u");
        // Drops what the opening sent and recorded, so that tests compare their own operations
        // from an empty start.
        sent();
        recorded();
    }
    void TearDown() override
    {
        // Releasing the document must record nothing. The check also means that a test has to read
        // its record before it ends, as leftovers would fail here.
        m_doc.reset();
        EXPECT_EQ("", recorded());
    }

    CDocumentControllerSPtr m_doc;
};

TEST_F(DocumentOperationTest, EachOperationSendsItsFlagWordAndRecordsItsLine)
{
    // name is more than a label: it is compared with the operation named in the S_FALSE text, so
    // it must be the method's exact name. sent holds the arguments between the parentheses.
    struct Case {
        std::string name;
        std::function<void(CDocumentController &)> call;
        std::string sent;
        std::string recorded;
    };
    const std::string F = "\"C:\\w\\a.trd\"";
    // Some rows differ in their last two arguments: reset passes drConfigSelected as parameter 32,
    // the marker and focus calls send an empty text and not NULL, and saveCopy puts its target
    // into the text argument.
    const std::vector<Case> cases = {
        {"start", [](CDocumentController &d) { d.start(); }, "0x10000000, " + F + ", NULL, 0", "start()"},
        {"start1", [](CDocumentController &d) { d.start1(); }, "0xB0000000, " + F + ", NULL, 0", "start1()"},
        {"stop", [](CDocumentController &d) { d.stop(); }, "0x20000000, " + F + ", NULL, 0", "stop()"},
        {"resume", [](CDocumentController &d) { d.resume(); }, "0x40000000, " + F + ", NULL, 0", "resume()"},
        {"reset", [](CDocumentController &d) { d.reset(DuvalinkIDE::drConfigSelected); },
         "0xA0000000, " + F + ", NULL, 32", "reset(32)"},
        {"close", [](CDocumentController &d) { d.close(); }, "0x1, " + F + ", NULL, 0", "close()"},
        {"closeDiscard", [](CDocumentController &d) { d.closeDiscard(); }, "0xB, " + F + ", NULL, 0",
         "closeDiscard()"},
        {"closeAll", [](CDocumentController &d) { d.closeAll(); }, "0x2, " + F + ", NULL, 0", "closeAll()"},
        {"save", [](CDocumentController &d) { d.save(); }, "0x3, " + F + ", NULL, 0", "save()"},
        {"saveCopy", [](CDocumentController &d) { d.saveCopy("c.trd"); }, "0xE, " + F + ", \"c.trd\", 0",
         "saveCopy(\"c.trd\")"},
        {"saveAsPrompt", [](CDocumentController &d) { d.saveAsPrompt(); }, "0x5, " + F + ", NULL, 0",
         "saveAsPrompt()"},
        {"setMarker", [](CDocumentController &d) { d.setMarker(12); }, "0x10000, " + F + ", \"\", 12",
         "setMarker(12)"},
        {"clearMarker", [](CDocumentController &d) { d.clearMarker(); }, "0x20000, " + F + ", \"\", 0",
         "clearMarker()"},
        {"setFocus", [](CDocumentController &d) { d.setFocus(3); }, "0x40000, " + F + ", \"\", 3", "setFocus(3)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerNext(S_OK);
        c.call(*m_doc);
        EXPECT_EQ("DuvalinkIDE::Document(" + c.sent + ")\n", sent());
        EXPECT_EQ("docCtrl_a_trd." + c.recorded + ";\n", recorded());
        // A failing call is recorded all the same, as a comment after its
        // refusal, and its name is the operation's own.
        answerNext(E_FAIL);
        Thrown e = thrownBy([&] { c.call(*m_doc); });
        EXPECT_NE(std::string::npos, e.data.find("__function__: velm::CDocumentController::document\n"));
        EXPECT_EQ("# Refused when recorded: " + e.description + "\n# docCtrl_a_trd." + c.recorded + ";\n",
                  testsupport::withRefusalDescriptions(recorded()));
        sent();
        // Third round, after success and failure: S_FALSE passes for stop alone among these
        // operations.
        answerNext(S_FALSE);
        if (c.name == "stop") {
            c.call(*m_doc);
        } else {
            e = thrownBy([&] { c.call(*m_doc); });
            EXPECT_EQ("Document operation failed with status S_FALSE:velm::CDocumentController::" + c.name,
                      e.description);
        }
        // Empties both logs, so the next row starts from nothing and the check in TearDown holds.
        sent();
        recorded();
    }
}

TEST_F(DocumentOperationTest, SaveAsRenamesTheDocumentOnlyWhenItSucceeds)
{
    // A failed save leaves the name as it was: the close that follows still sends C:\w\a.trd.
    answerNext(E_FAIL);
    EXPECT_EQ(className<IOException>(), classThrownBy([&] { m_doc->saveAs("b.trd"); }));
    EXPECT_EQ("DuvalinkIDE::Document(0x4, \"C:\\w\\a.trd\", \"b.trd\", 0)\n", sent());
    EXPECT_EQ("# Refused when recorded: E_FAIL: velmora.connect call failed. / \n"
              "# docCtrl_a_trd.saveAs(\"b.trd\", 0);\n",
              testsupport::withRefusalDescriptions(recorded()));
    answerNext(S_OK);
    m_doc->close();
    EXPECT_EQ("DuvalinkIDE::Document(0x1, \"C:\\w\\a.trd\", NULL, 0)\n", sent());
    recorded();
    answerNext(S_OK, 2);

    // The second argument true turns the flag word from 0x4 into 0xC and is recorded as 1.
    m_doc->saveAs("b.trd", true);
    m_doc->close();
    EXPECT_EQ("DuvalinkIDE::Document(0xC, \"C:\\w\\a.trd\", \"b.trd\", 0)\n"
              "DuvalinkIDE::Document(0x1, \"b.trd\", NULL, 0)\n",
              sent());
    // The variable keeps the name it got at the opening, although the document is b.trd now, so
    // the recorded lines go on naming one and the same variable.
    EXPECT_EQ("docCtrl_a_trd.saveAs(\"b.trd\", 1);\ndocCtrl_a_trd.close();\n", recorded());
}

TEST_F(DocumentOperationTest, GetDuvalinkIDEGivesTheConnectionsInterfaceWithoutACall)
{
    DuvalinkIDE *ide = m_doc->getDuvalinkIDE();
    ASSERT_NE(nullptr, ide);
    EXPECT_EQ("", sent());
    // Calls the interface directly, past the controller: sent() sees the call, but no script line
    // is recorded, as the check for an empty record in TearDown confirms.
    EXPECT_EQ(S_OK, ide->Document(DuvalinkIDE::ffCloseAll, nullptr, nullptr, 0));
    EXPECT_EQ("DuvalinkIDE::Document(0x2, NULL, NULL, 0)\n", sent());
}

}  // namespace
