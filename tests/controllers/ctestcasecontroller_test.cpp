/*
 * Checks the test case controller from two sides: the calls it sends to the test interface, read
 * from the simulator's journal, and the lines it writes for a replay, read back from the
 * recording. Failures are injected with failNext or provoked by wrong states, names and versions,
 * and the exception's type, description and data items are compared. Later tests use the execution
 * controller's call, which creates, runs and destroys a test case of its own. Recording has to
 * start before the operations whose lines are wanted, and the journal is cleared where a check
 * should cover just the calls that follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "controllers/cexecutioncontroller.h"
#include "controllers/csystemtestcontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "controllers/cteststubcontroller.h"
#include "targetfixture.h"
#include "../support/deadline.h"
#include "../support/exceptioncheck.h"
#include "../support/refusednotes.h"

namespace velm {
namespace test {
namespace {

using testsupport::raised;

// The two arrays are targets for the string and list assignments; square is the function under
// test.
const char TEST_PROGRAM[] =
    "char name[4];\n"
    "int list[3];\n"
    "int square(int x) { return x * x; }\n"
    "int main(void) { return square(2); }\n";

// Loads the small program for the tests; those that need other functions load their own program
// over it.
class TestCaseControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(TEST_PROGRAM);
    }

    // Every line of the recorded script from the first line with the prefix on.
    std::vector<std::string> script(const std::string &from)
    {
        std::vector<std::string> lines;
        std::ifstream file(m_folder.path() + "/rec.py");
        std::string line;
        bool isIn = false;
        while (std::getline(file, line)) {
            // Once a line has matched, the flag stays set, so the rest follows whatever it begins
            // with. An empty prefix matches the first line, and the whole script comes back
            // without its blank lines.
            isIn = isIn || line.compare(0, from.size(), from) == 0;
            if (isIn && !line.empty()) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

// Takes one test case through its operations and compares the recorded lines with the calls sent.
// The two differ on purpose: the value 3 given to createParameter goes to the library, while the
// recorded line holds just index and name.
TEST_F(TestCaseControllerTest, OperationsSendTheirCallsAndRecordTheScript)
{
    record();
    {
        // The block destroys the controller before the script is read, as the destructor's line is
        // the last one expected.
        CTestCaseController ctrl(m_connection, "square", "ret");
        ctrl.createParameter(0, "x", "3");
        ctrl.setDebugModeOn();
        ctrl.setTestBatchNS(true);
        EXPECT_TRUE(ctrl.init());
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateInitialized), ctrl.getStatus());
        // modify returns the assigned value as the target shows it, and the character 'a' is the
        // number 97.
        EXPECT_EQ("97", ctrl.modify("name[0]", "'a'"));
        ctrl.abort();
        ctrl.setTestBatchNS(false);
        ctrl.clean();
        ctrl.destroy();
    }
    const std::vector<std::string> expected = {
        "testCaseCtrl_square = velmora.connect.CTestCaseController(connectionMgr, \"square\", \"ret\")",
        "testCaseCtrl_square.createParameter(0, \"x\");",
        "testCaseCtrl_square.setDebugModeOn();",
        "testCaseCtrl_square.setTestBatchNS(1);",
        "testCaseCtrl_square.init();",
        "testCaseCtrl_square.getStatus(3);",
        "# status == 2",
        "testCaseCtrl_square.modify(\"name[0]\", \"'a'\");",
        "testCaseCtrl_square.abort();",
        "testCaseCtrl_square.setTestBatchNS(0);",
        // clean's replay destroys the test case itself.
        "testCaseCtrl_square.clean();",
        "testCaseCtrl_square.destroy();",
        "# Dtor: ~CTestCaseController",
    };
    EXPECT_EQ(expected, script("testCaseCtrl_square"));
    const std::vector<std::string> controls = calls("DuvalinkTest::Control");
    // First the code, then the handle, in the order of the calls: 6 for debug mode, 20 and 21 for
    // batch on and off, 1 for init and 4 for abort. getStatus, clean and destroy add nothing here.
    const std::vector<std::string> sentControls = {"6, 1", "20, 1", "1, 1", "4, 1", "21, 1"};
    EXPECT_EQ(sentControls, controls);
    EXPECT_EQ(std::vector<std::string>({"1, 0, \"x\", \"3\""}), calls("DuvalinkTest::CreateParameter"));
    EXPECT_EQ(std::vector<std::string>({"1, \"ret\""}), calls("DuvalinkTest::CreateReturnValue"));
    EXPECT_EQ(std::vector<std::string>({"1", "1"}), calls("DuvalinkTest::DestroyTestCase"));
}

// The library's error code picks the exception: 0 and 1 give IllegalStateException, 2 gives
// IllegalArgumentException and 3 IOException. An injected failure with a text acts as code 3, one
// with an empty text as code 0.
TEST_F(TestCaseControllerTest, FailureBecomesTheExceptionOfTheErrorCode)
{
    CTestCaseController ctrl(m_connection, "square", "ret");
    ctrl.init();

    // Code 1: the test case is initialised already.
    IllegalStateException transition = raised<IllegalStateException>([&] { ctrl.init(); });
    EXPECT_EQ("Method velm::CTestCaseController::init failed! ", transition.getDescription());
    EXPECT_EQ("1", dataItem(transition, "handle"));
    EXPECT_EQ("testCaseCtrl_square", dataItem(transition, "objId"));
    EXPECT_NE("<none>", dataItem(transition, "duvalinkError"));

    // Code 2: no test case under the handle.
    CTestCaseController stale(m_connection, 99);
    IllegalArgumentException unknown = raised<IllegalArgumentException>([&] { stale.abort(); });
    EXPECT_EQ("Method 'abort()' failed! ", unknown.getDescription());
    EXPECT_EQ("No test case has handle 99.", dataItem(unknown, "duvalinkError"));
    EXPECT_EQ("99", dataItem(unknown, "handle"));

    // Code 3: the library's own failure with its text.
    m_sim.failNext("DuvalinkTest::Control", E_FAIL, "target busy");
    IOException other = raised<IOException>([&] { ctrl.pause(); });
    EXPECT_EQ("Method 'pause()' failed! ", other.getDescription());
    EXPECT_EQ("target busy", dataItem(other, "duvalinkError"));

    // Code 0: a failure without an error code.
    m_sim.failNext("DuvalinkTest::Control", E_FAIL, "");
    IllegalStateException silent = raised<IllegalStateException>([&] { ctrl.setDebugModeOn(); });
    EXPECT_EQ(CTestCaseController::MSG_NO_ERROR_CODE, silent.getDescription());
    // The general message about the missing code takes the place of the description, so the text
    // that names the method moves to the data item info.
    EXPECT_EQ("Method 'velm::CTestCaseController::setDebugModeOn' failed! ", dataItem(silent, "info"));
    EXPECT_EQ("", dataItem(silent, "duvalinkError"));

    // GetLastError fails as well.
    m_sim.failNext("DuvalinkTest::Control", E_FAIL, "");
    // The query for the error fails after the control call has failed, so there is no library text
    // to hand on. The data item then says that the query itself failed.
    m_sim.failNext("DuvalinkTest::GetLastError", E_FAIL, "");
    IllegalStateException blind = raised<IllegalStateException>([&] { ctrl.run(); });
    EXPECT_EQ("GetLastError failed!", dataItem(blind, "duvalinkError"));
    EXPECT_EQ("Method 'run()' failed! ", dataItem(blind, "info"));
}

// C++ runs no destructor for an object whose constructor throws. The test case exists already when
// its return value is refused, so the constructor has to destroy it itself. The destroy call for
// handle 1 shows this, and so does the refused status query of a second controller for that
// handle.
TEST_F(TestCaseControllerTest, FailingReturnValueLeavesNoTestCaseBehind)
{
    m_sim.failNext("DuvalinkTest::CreateReturnValue", E_FAIL, "no room");
    IOException e = raised<IOException>([&] { CTestCaseController ctrl(m_connection, "square", "ret"); });
    EXPECT_EQ("Creation of variable for return value failed!", e.getDescription());
    EXPECT_EQ("no room", dataItem(e, "duvalinkError"));
    EXPECT_EQ(std::vector<std::string>({"1"}), calls("DuvalinkTest::DestroyTestCase"));
    CTestCaseController adopted(m_connection, 1);
    EXPECT_THROW(adopted.getStatus(), IllegalArgumentException);
}

// An empty name is refused before the library is called but after the line was recorded. The note
// with the reason and the line turned into a comment are therefore the last two lines of the
// script after a case.
TEST_F(TestCaseControllerTest, ArgumentChecksComeAfterTheRecordAndBeforeTheLibrary)
{
    record();
    CTestCaseController ctrl(m_connection, "square", "");
    // Removes the calls made for ctrl itself; otherwise the check that no test case was created
    // would find them.
    m_sim.clearJournal();
    struct Case {
        const char *m_pszName;
        std::function<void()> m_call;
        const char *m_pszMessage;
        const char *m_pszRecorded;
    };
    const Case cases[] = {
        {"empty function", [&] { CTestCaseController other(m_connection, "", "r"); },
         CTestCaseController::MSG_EMPTY_FUNCTION,
         "testCaseCtrl_ = velmora.connect.CTestCaseController(connectionMgr, \"\", \"r\")"},
        {"empty variable", [&] { ctrl.createVariable("", "int"); }, CTestCaseController::MSG_EMPTY_VARIABLE,
         "testCaseCtrl_square.createVariable(\"\", \"int\");"},
        {"empty type", [&] { ctrl.createVariable("v", ""); }, CTestCaseController::MSG_EMPTY_TYPE,
         "testCaseCtrl_square.createVariable(\"v\", \"\");"},
        {"empty persistent", [&] { ctrl.deletePersistentVariable(""); }, CTestCaseController::MSG_EMPTY_VARIABLE,
         "testCaseCtrl_square.deletePersistentVariable(\"\");"},
        {"empty user stub", [&] { ctrl.createUserStub("", "other"); },
         CTestCaseController::MSG_EMPTY_USER_STUB_FUNCTION, "testCaseCtrl_square.createUserStub(\"\", \"other\");"},
        {"empty stub", [&] { ctrl.createStub(""); }, CTestCaseController::MSG_EMPTY_STUBBED_FUNCTION,
         "testStub = testCaseCtrl_square.createStub(\"\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        IllegalArgumentException e = raised<IllegalArgumentException>(c.m_call);
        EXPECT_EQ(c.m_pszMessage, e.getDescription());
        // The refused call replays as no call.
        const std::vector<std::string> lines = testsupport::withRefusalDescriptions(script(""));
        // end() - 2 needs at least two lines. The fatal assertion ends the test before the
        // iterator could leave the vector.
        ASSERT_LE(2u, lines.size());
        EXPECT_EQ(std::vector<std::string>({testsupport::REFUSED_NOTE_LINE + c.m_pszMessage,
                                            std::string("# ") + c.m_pszRecorded}),
                  std::vector<std::string>(lines.end() - 2, lines.end()));
    }
    // When the type is missing, the exception still carries the variable's name, which tells the
    // caller which declaration was wrong.
    EXPECT_EQ("v", dataItem(raised<IllegalArgumentException>([&] { ctrl.createVariable("v", ""); }), "variable"));
    EXPECT_TRUE(calls("DuvalinkTest::CreateTestCase").empty());
    EXPECT_TRUE(calls("DuvalinkTest::CreateVariableEx").empty());
    EXPECT_TRUE(calls("DuvalinkTest::CreateStubEx").empty());
    m_sim.clearJournal();
    // An empty name for the return value is not refused: it goes to the library together with the
    // new handle.
    CTestCaseController quiet(m_connection, "square", "");
    EXPECT_EQ(std::vector<std::string>({std::to_string(quiet.getTestCaseHandle()) + ", \"\""}),
              calls("DuvalinkTest::CreateReturnValue"));
}

TEST_F(TestCaseControllerTest, AFunctionNameThatNoTargetHasStaysDataInTheRecording)
{
    // The name reaches the recording before the target refuses it: the line,
    // which becomes a comment, must not break the replay.
    record();
    // Characters that cannot stand in a variable name become underscores, so b.c#square turns into
    // b_c_square. The quoted argument keeps the real name, with quotes, line break and backslash
    // escaped, so the entry stays on one line.
    const struct {
        const char *m_pszFunction;
        const char *m_pszRecorded;
    } cases[] = {
        {"b.c#square", "testCaseCtrl_b_c_square = velmora.connect.CTestCaseController(connectionMgr, "
                       "\"b.c#square\", \"r\")"},
        {"a = open(\"M\", \"w\") #\nx\\",
         "testCaseCtrl_a___open__M____w_____x_ = velmora.connect.CTestCaseController(connectionMgr, "
         "\"a = open(\\\"M\\\", \\\"w\\\") #\\nx\\\\\", \"r\")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszFunction);
        try {
            // If the constructor did not throw, the line would stand in the script without its
            // comment mark and the search below would fail.
            CTestCaseController ctrl(m_connection, c.m_pszFunction, "r");
        } catch (IException &) {
        }
        const std::vector<std::string> lines = script("");
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "# " + std::string(c.m_pszRecorded)));
    }
}

// One operation with the lowest minor version and build that accept it. The major version is 9 for
// the whole table.
struct VersionGate {
    const char *m_pszName;
    BYTE m_byMinor;
    WORD m_wBuild;
    std::function<void(CTestCaseController &)> m_call;
};

TEST_F(TestCaseControllerTest, EachVersionGateRefusesAnOlderIDEOnly)
{
    const VersionGate gates[] = {
        {"user stub", 10, 77, [](CTestCaseController &c) { c.createUserStub("square", "main"); }},
        {"delete persistent", 10, 145, [](CTestCaseController &c) { c.deletePersistentVariable("p"); }},
        {"create variable", 12, 15, [](CTestCaseController &c) { c.createVariable("v", "int"); }},
        {"time-out", 12, 174, [](CTestCaseController &c) { c.setTestTimeout(10); }},
        {"stub with flags", 12, 231,
         [](CTestCaseController &c) { c.createStub(DuvalinkTest::sfeCustomBreakpoints, "square"); }},
    };
    for (const VersionGate &gate : gates) {
        // Tries the build just below the gate and then the gate itself. For the user stub these
        // are builds 76 and 77 of 9.10: the first has to raise the version conflict, the second
        // has to get through to the library.
        for (int below = 1; below >= 0; --below) {
            SCOPED_TRACE(std::string(gate.m_pszName) + (below != 0 ? " below" : " at"));
            m_sim.setIDEVersion(9, gate.m_byMinor, static_cast<WORD>(gate.m_wBuild - below));
            CTestCaseController ctrl(m_connection, "square", "r");
            // The constructor calls the library too, so the journal is emptied before the gated
            // call.
            m_sim.clearJournal();
            try {
                gate.m_call(ctrl);
            } catch (const VersionConflictException &) {
                // A conflict is right for the lower build only. continue then skips the checks
                // meant for a call that passed the gate.
                EXPECT_EQ(1, below);
                continue;
            } catch (const IException &) {
                // The simulator may refuse the call itself; the gate was passed.
            }
            EXPECT_EQ(0, below);
            // Without this check, a call that did nothing at all at the accepted build would pass
            // as well.
            EXPECT_NE(std::string::npos, std::string(m_sim.journal()).find("DuvalinkTest::"));
        }
    }
    // The constructor has a gate of its own at build 15 of 9.10, below those in the table, which
    // is why the controllers above could be created at the refused builds.
    m_sim.setIDEVersion(9, 10, 14);
    EXPECT_THROW(CTestCaseController(m_connection, "square", "r"), VersionConflictException);
    m_sim.setIDEVersion(9, 10, 15);
    EXPECT_NO_THROW(CTestCaseController(m_connection, "square", "r"));
}

// Build 230 lies one below the gate for stubs with flags. createStub without flags raises no
// conflict there but falls back to CreateStub, and CreateStubEx must not be tried.
TEST_F(TestCaseControllerTest, StubWithoutFlagsOnAnOlderIDEUsesTheOldOperation)
{
    m_sim.setIDEVersion(9, 12, 230);
    CTestCaseController ctrl(m_connection, "square", "r");
    m_sim.clearJournal();
    try {
        ctrl.createStub("square");
    } catch (const IException &) {
        // Whether the simulator has stubs does not matter here.
    }
    EXPECT_EQ(1u, calls("DuvalinkTest::CreateStub").size());
    EXPECT_TRUE(calls("DuvalinkTest::CreateStubEx").empty());
}

// A quoted text is written character by character with a closing 0, a braced list element by
// element with blanks trimmed: "ab" becomes 'a', 'b' and 0 in name[0] to name[2]. A lone quote or
// a lone opening brace counts as neither form and is passed on whole, as is the plain 5.
TEST_F(TestCaseControllerTest, ModifyAsStringAssignsElementByElement)
{
    struct Case {
        const char *m_pszValue;
        std::vector<std::string> m_sent;  // variable and value of each ModifyExpression
    };
    const Case cases[] = {
        {"\"ab\"", {"\"name[0]\", \"'a'\"", "\"name[1]\", \"'b'\"", "\"name[2]\", \"0\""}},
        {"\"\"", {"\"name[0]\", \"0\""}},
        {"{ 1, 2 , 3 }", {"\"list[0]\", \"1\"", "\"list[1]\", \"2\"", "\"list[2]\", \"3\""}},
        {"5", {"\"list\", \"5\""}},
        {"\"", {"\"list\", \"\"\""}},
        {"{", {"\"list\", \"{\""}},
        {"{}", {"\"list[0]\", \"\""}},
    };
    CTestCaseController ctrl(m_connection, "square", "r");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszValue);
        m_sim.clearJournal();
        // The table does not name the variable. It is told from the first expected call, where 5
        // is the length of the opening quote and the word name.
        const std::string variable = c.m_sent[0].compare(0, 5, "\"name") == 0 ? "name" : "list";
        try {
            ctrl.modifyAsString(variable, c.m_pszValue);
        } catch (const IException &) {
            // Texts that are no C value are refused by the evaluator.
        }
        std::vector<std::string> sent;
        for (const std::string &call : calls("DuvalinkTest::ModifyExpression")) {
            // An entry has five arguments: the variable is the second and the value the last. The
            // two in between are skipped, and the value is taken up to the end of the entry, so a
            // comma inside it does no harm.
            const size_t first = call.find(", ") + 2;
            const size_t variableEnd = call.find(", ", first);
            const size_t valueStart = call.find(", ", call.find(", ", variableEnd + 2) + 2) + 2;
            sent.push_back(call.substr(first, variableEnd - first) + ", " + call.substr(valueStart));
        }
        EXPECT_EQ(c.m_sent, sent);
    }
    ctrl.modifyAsString("name", "\"xy\"");
    // 120 and 121 are x and y, followed by the written 0. The test does not write name[3], which
    // still holds the 0 a C global starts with.
    EXPECT_EQ("{120, 121, 0, 0}", ctrl.evaluate("name"));
    ctrl.modifyAsString("list", "{7,8,9}");
    EXPECT_EQ("24", ctrl.evaluate("list[0] + list[1] + list[2]"));
}

// Covers the helpers that turn text into numbers and states into text, above all where the input
// is incomplete, too large or unknown.
TEST_F(TestCaseControllerTest, TextConversions)
{
    struct IntCase {
        const char *m_pszText;
        int64_t m_llValue;
    };
    // Hexadecimal is read after 0x and after a backslash with x. Reading stops at the first
    // character that does not fit, so 12abc gives 12, and a prefix without digits gives 0 and not
    // an exception.
    const IntCase numbers[] = {{"0x1F", 31}, {"\\x10", 16}, {"0x", 0}, {"12abc", 12}, {"-7", -7}};
    for (const IntCase &c : numbers) {
        SCOPED_TRACE(c.m_pszText);
        EXPECT_EQ(c.m_llValue, CTestCaseController::s2i64(c.m_pszText));
    }
    for (const char *text : {"abc", ""}) {
        SCOPED_TRACE(text);
        EXPECT_STREQ("invalid stoll argument",
                     raised<std::invalid_argument>([&] { CTestCaseController::s2i64(text); }).what());
    }
    // The text is one above the largest signed 64-bit number, 9223372036854775807.
    EXPECT_STREQ("stoll argument out of range",
                 raised<std::out_of_range>([] { CTestCaseController::s2i64("9223372036854775808"); }).what());

    struct StateCase {
        int m_nState;
        const char *m_pszText;
    };
    // Values outside the named states, such as 0, 14 and -1, come back as decimal text, so a state
    // without a name can still be shown in a message.
    const StateCase states[] = {{1, "stateOffline"}, {5, "stateStub"}, {13, "stateTimeOut"},
                                {0, "0"},            {14, "14"},       {-1, "-1"}};
    for (const StateCase &c : states) {
        SCOPED_TRACE(c.m_pszText);
        EXPECT_EQ(c.m_pszText, CTestCaseController::testState2str(static_cast<DuvalinkTest::EState>(c.m_nState)));
    }
    CTestCaseController ctrl(m_connection, 0);
    const StateCase stubStates[] = {{1, "stateStubNotActive"}, {2, "stateStubActive"}, {3, "3"}, {-1, "-1"}};
    for (const StateCase &c : stubStates) {
        SCOPED_TRACE(c.m_pszText);
        EXPECT_EQ(c.m_pszText, ctrl.stubState2str(static_cast<DuvalinkTest::EStubState>(c.m_nState)));
    }
    EXPECT_STREQ("__velm_param_", CTestCaseController::POSITION_PARAM_NAME_PREFIX);
}

// setTestBatch works through a short-lived controller for handle 0, which leaves its construction,
// one call and its destruction in the script. clearAllTests also removes test cases that still
// have a controller: ctrl lives on, but its handle is refused.
TEST_F(TestCaseControllerTest, StaticsSwitchTheBatchAndClearEveryTest)
{
    record();
    CTestCaseController::setTestBatch(m_connection, true);
    const std::vector<std::string> expected = {
        "testCaseCtrl_forHandle_0 = velmora.connect.CTestCaseController(connectionMgr, 0)",
        "testCaseCtrl_forHandle_0.setTestBatchNS(1);", "# Dtor: ~CTestCaseController"};
    EXPECT_EQ(expected, script("testCaseCtrl_forHandle_0"));
    EXPECT_EQ(std::vector<std::string>({"20, 0"}), calls("DuvalinkTest::Control"));

    CTestCaseController ctrl(m_connection, "square", "r");
    CTestCaseController::clearAllTests(m_connection);
    EXPECT_THROW(ctrl.getStatus(), IllegalArgumentException);
    m_sim.failNext("DuvalinkTest::Control", E_FAIL, "down");
    IOException e = raised<IOException>([&] { CTestCaseController::clearAllTests(m_connection); });
    EXPECT_EQ("Method 'clearAllTests()' failed! ", e.getDescription());
    // The operation belongs to no controller, so the error carries an empty object name in quotes
    // and handle 0.
    EXPECT_EQ("''", dataItem(e, "objId"));
    EXPECT_EQ("0", dataItem(e, "handle"));
}

// The pause between two reads would be 10000 ms. A test case that is not running has to be
// recognised at the first read, so one status call is expected and no pause.
TEST_F(TestCaseControllerTest, WaitReturnsAtOnceForAStoppedTestCase)
{
    CTestCaseController ctrl(m_connection, "square", "r");
    EXPECT_TRUE(ctrl.waitUntilStopped(1, 10000));
    EXPECT_EQ(1u, calls("DuvalinkTest::GetStatus").size());
}

// A stub controller made without a function has an empty name and handle 0, and a refused create
// has to leave it that way without calling the library.
TEST_F(TestCaseControllerTest, StubControllerEdgeCases)
{
    CTestStubController stub(m_connection);
    EXPECT_EQ("", stub.getStubName());
    EXPECT_EQ(0u, stub.getHandle());
    m_sim.clearJournal();
    EXPECT_THROW(stub.create(DuvalinkTest::sfeAutoBreakpoints, ""), IllegalArgumentException);
    EXPECT_EQ("", stub.getStubName());
    EXPECT_TRUE(calls("DuvalinkTest::CreateStubEx").empty());

    m_sim.failNext("DuvalinkTest::CreateStubParameter", E_FAIL, "no stub");
    IOException e = raised<IOException>([&] { stub.createParameter(0, "a"); });
    EXPECT_EQ("Test stub parameter creation failed!", e.getDescription());
    // The object id joins the names of stub and parameter. The stub has no name here, so the text
    // begins with the separator.
    EXPECT_EQ(" / a", dataItem(e, "objId"));
    EXPECT_EQ("0", dataItem(e, "handle"));

    // Recording starts this late so that the script holds the refused constructor and nothing of
    // the operations above.
    record();
    EXPECT_THROW(CTestStubController(m_connection, ""), IllegalArgumentException);
    const std::vector<std::string> expected = {
        "# Calls DuvalinkTest::CreateStub(handle, functionName)",
        testsupport::REFUSED_NOTE_LINE + std::string(CTestStubController::MSG_EMPTY_FUNCTION),
        "# testStub_ = velmora.connect.CTestStubController(connectionMgr, \"\")"};
    EXPECT_EQ(expected, testsupport::withRefusalDescriptions(script("# Calls")));
}

// The system test controller passes on to handle 0 what it does not do itself. Both controller
// types record their construction and, in reverse order, their destruction. An operation in
// between appears once, under the system test's name, so that a replay does not perform it twice.
TEST_F(TestCaseControllerTest, SystemTestControllerHandsOnToHandleZero)
{
    record();
    {
        CSystemTestController system(m_connection);
        EXPECT_EQ(0u, system.getTestCaseHandle());
        system.destroy();
        system.clean();
        try {
            system.cleanPersistentVars();
        } catch (const IException &) {
            // Only the records matter here.
        }
        m_sim.failNext("DuvalinkTest::Control(257", E_FAIL, "no system test");
        IOException e = raised<IOException>([&] { system.init(); });
        EXPECT_EQ("Method 'velm::CSystemTestController::init' failed!", e.getDescription());
        EXPECT_EQ("testCaseCtrl_forHandle_0", dataItem(e, "objId"));
        EXPECT_EQ("0", dataItem(e, "handle"));
    }
    const std::vector<std::string> expected = {
        "testCaseCtrl_forHandle_0 = velmora.connect.CTestCaseController(connectionMgr, 0)",
        "queltCtrl = velmora.connect.CSystemTestController(connectionMgr)",
        // What the system test hands on, its replay hands on itself.
        "queltCtrl.destroy();",
        "queltCtrl.clean();",
        "queltCtrl.cleanPersistentVars();",
        "# Refused when recorded: Method 'velm::CSystemTestController::init' failed!",
        "# queltCtrl.init();",
        "# Dtor: ~CQueltController",
        "# Dtor: ~CTestCaseController",
    };
    EXPECT_EQ(expected, testsupport::withRefusalDescriptions(script("testCaseCtrl_forHandle_0")));
    EXPECT_EQ(std::vector<std::string>({"0", "0"}), calls("DuvalinkTest::DestroyTestCase"));
    // cleanPersistentVars sends 102 and init 257. The refused init is listed as well, because a
    // failure is injected where the call arrives and the request has been made by then.
    EXPECT_EQ(std::vector<std::string>({"102, 0", "257, 0"}), calls("DuvalinkTest::Control"));
}

// When its run fails, call still has to destroy the test case it created, and the caller has to
// see the failure of the run and not one from cleaning up.
TEST_F(TestCaseControllerTest, CallCleansUpAfterAFailureAndKeepsIt)
{
    CExecutionController exec(m_connection);
    // The comma after 3 keeps other codes that merely begin with 3 from matching.
    m_sim.failNext("DuvalinkTest::Control(3,", E_FAIL, "no run");
    IOException e = raised<IOException>([&] { exec.call("square"); });
    EXPECT_EQ("Method 'run()' failed! ", e.getDescription());
    EXPECT_EQ("no run", dataItem(e, "duvalinkError"));
    EXPECT_EQ("<none>", dataItem(e, "cleanupError"));
    EXPECT_TRUE(calls("DuvalinkTest::CreateParameter").empty());
    EXPECT_EQ(std::vector<std::string>({"1", "1"}), calls("DuvalinkTest::DestroyTestCase"));
    EXPECT_EQ(std::vector<std::string>({"1, \"velmora___test_ret_val\""}), calls("DuvalinkTest::CreateReturnValue"));

    m_sim.failNext("DuvalinkTest::Control(3,", E_FAIL, "no run");
    m_sim.failNext("DuvalinkTest::DestroyTestCase", E_FAIL, "gone");
    IOException kept = raised<IOException>([&] { exec.call("square"); });
    EXPECT_EQ("Method 'run()' failed! ", kept.getDescription());
    EXPECT_EQ("Can't destroy test case!", dataItem(kept, "cleanupError"));

    // An empty function name is refused before a test case is created, so there is nothing to
    // clean up.
    m_sim.clearJournal();
    EXPECT_EQ(CTestCaseController::MSG_EMPTY_FUNCTION,
              raised<IllegalArgumentException>([&] { exec.call(""); }).getDescription());
    EXPECT_TRUE(calls("DuvalinkTest::CreateTestCase").empty());
}

// Parameters are numbered by position, starting with velmora___test_param_0, and are created with
// an empty value text. init has to follow the last of them; the arguments are assigned later,
// which is why the expected lines hold no values.
TEST_F(TestCaseControllerTest, CallCreatesEveryParameterBeforeInitAndAssignsThemAfter)
{
    load("int add3(int a, int b, int c) { return a + b + c; }\nint main(void) { return 0; }\n");
    CExecutionController exec(m_connection);
    const std::function<void()> forms[] = {
        [&] { exec.call("add3", "1"); },
        [&] { exec.call("add3", "1", "2"); },
        [&] { exec.call("add3", "1", "2", "3"); },
        [&] { exec.call("add3", StrVector{"1", "2", "3"}); },
    };
    // The number of values handed over by the form at the same position in forms; the two arrays
    // have to be changed together.
    const size_t counts[] = {1, 2, 3, 3};
    for (size_t form = 0; form < 4; ++form) {
        SCOPED_TRACE(form);
        m_sim.clearJournal();
        try {
            forms[form]();
        } catch (const IException &) {
            // Only the order of the calls matters here.
        }
        std::vector<std::string> order;
        std::istringstream journal(m_sim.journal());
        std::string line;
        while (std::getline(journal, line)) {
            if (line.compare(0, 29, "DuvalinkTest::CreateParameter") == 0) {
                // Starting at the first quote cuts off handle and index, so that name and value
                // text remain to be compared.
                order.push_back("create " + line.substr(line.find('"')));
            } else if (line.compare(0, 24, "DuvalinkTest::Control(1,") == 0) {
                order.push_back("init");
            }
        }
        std::vector<std::string> expected;
        for (size_t i = 0; i < counts[form]; ++i) {
            expected.push_back("create \"velmora___test_param_" + std::to_string(i) + "\", \"\")");
        }
        expected.push_back("init");
        EXPECT_EQ(expected, order);
    }
}

const char CALL_PROGRAM[] =
    "int level;\n"
    "int seven(void) { return 7; }\n"
    "int twice(int a) { return 2 * a; }\n"
    "long long sum(int a, long long b) { return a + b; }\n"
    "int add3(int a, int b, int c) { return a + b + c; }\n"
    "void bump(void) { level++; }\n"
    "int divide(int a, int b) { return a / b; }\n"
    "int main(void) { return 0; }\n"
    "int spin(int from)\n"
    "{\n"
    "    while (from >= 0) {\n"
    "        level = level + 1;\n"
    "    }\n"
    "    return level;\n"
    "}\n";
const int SPIN_LOOP_FIRST_LINE = 11;
const int SPIN_LOOP_LAST_LINE = 12;

// Goes through the forms of call. sum gives 1 + 4294967296 = 4294967297, which does not fit into
// 32 bits. The argument level + 3 is evaluated on the target and gives 3 while level is 0, so
// bump, which raises level, has to stay behind that case in the table.
TEST_F(TestCaseControllerTest, CallRunsTheFunctionAndReturnsItsValue)
{
    load(CALL_PROGRAM);
    CExecutionController exec(m_connection);
    struct Case {
        const char *m_pszName;
        std::function<std::string()> m_call;
        const char *m_pszResult;
    };
    const Case cases[] = {
        {"no parameter", [&] { return exec.call("seven"); }, "7"},
        {"one", [&] { return exec.call("twice", "21"); }, "42"},
        {"two", [&] { return exec.call("sum", "1", "0x100000000"); }, "4294967297"},
        {"three", [&] { return exec.call("add3", "1", "2", "level + 3"); }, "6"},
        {"vector", [&] { return exec.call("add3", StrVector{"4", "5", "6"}); }, "15"},
        {"void", [&] { return exec.call("bump"); }, "no type information"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        m_sim.clearJournal();
        EXPECT_EQ(c.m_pszResult, c.m_call());
        EXPECT_EQ(2u, calls("DuvalinkTest::DestroyTestCase").size());
    }
    // bump returns no value, and the text for that case alone would not prove that it ran. level
    // at 1 shows that it ran exactly once.
    EXPECT_EQ(1u, global("level"));
}

// A function that faults or meets a breakpoint has no value to return, so call throws with the
// state it found. The two calls used handles 1 and 2; a new controller for such a handle has its
// status query refused, which shows that the test case is gone.
TEST_F(TestCaseControllerTest, CallThatDoesNotEndRaisesItsStateAndLeavesNoTestCase)
{
    load(CALL_PROGRAM);
    CExecutionController exec(m_connection);
    IllegalStateException fault = raised<IllegalStateException>([&] { exec.call("divide", "1", "0"); });
    EXPECT_EQ(CExecutionController::MSG_CALL_NOT_FINISHED, fault.getDescription());
    EXPECT_EQ("stateException", dataItem(fault, "state"));
    EXPECT_EQ("divide", dataItem(fault, "function"));
    // The target's reason, with the place of the fault.
    const std::string reason = dataItem(fault, "targetException");
    // A position of 0 means that the reason begins with this text. The comparison ends at 0x, so
    // it does not depend on the address that follows.
    EXPECT_EQ(0u, reason.find("Target exception: division by zero, at 0x")) << reason;
    EXPECT_NE(std::string::npos, reason.find(" in divide (")) << reason;
    CTestCaseController first(m_connection, 1);
    EXPECT_THROW(first.getStatus(), IllegalArgumentException);

    DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
    // The breakpoint makes the call stop early without a fault, the second way in which a function
    // can fail to reach its end.
    ASSERT_EQ(S_OK, debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, "twice", 0));
    IllegalStateException stop = raised<IllegalStateException>([&] { exec.call("twice", "2"); });
    EXPECT_EQ("stateUnexpectedStop", dataItem(stop, "state"));
    CTestCaseController second(m_connection, 2);
    EXPECT_THROW(second.getStatus(), IllegalArgumentException);
}

// A bounded call whose function still runs after its time-out is stopped
// where it stands and says where that was; its test case goes and the CPU is
// given back. Without a time-out (0) the call waits for the function.
TEST_F(TestCaseControllerTest, ABoundedCallStopsAFunctionThatDoesNotReturnAndSaysWhere)
{
    load(CALL_PROGRAM);
    CExecutionController exec(m_connection);
    // Kept to check that the call puts the CPU back where it stood, although the function was
    // stopped in the middle of its loop.
    const ADDRESS_64 before = exec.getCPUStatus().getExecutionPoint();
    // A limit of 120 s for the test itself, in case the 200 ms given to the call have no effect.
    const testsupport::CDeadline deadline("a bounded call", std::chrono::seconds(120));
    TimeoutException e = raised<TimeoutException>([&] { exec.call("spin", StrVector{"0"}, 200); });
    EXPECT_EQ(CExecutionController::MSG_CALL_TIMED_OUT, e.getDescription());
    EXPECT_EQ("spin", dataItem(e, "function"));
    EXPECT_EQ("200 ms", dataItem(e, "timeout"));
    const std::string stoppedAt = dataItem(e, "stoppedAt");
    // The line number stands behind the last colon; searching from the end passes over colons
    // elsewhere in the text. stoi then reads the digits and ignores what follows them.
    const size_t line = stoppedAt.rfind(':');
    ASSERT_NE(std::string::npos, line) << stoppedAt;
    EXPECT_EQ(0u, stoppedAt.find("0x")) << stoppedAt;
    EXPECT_NE(std::string::npos, stoppedAt.find(" in spin (")) << stoppedAt;
    const int lineNumber = std::stoi(stoppedAt.substr(line + 1));
    // The stop can fall on the loop's condition or on its body, so both lines are accepted.
    EXPECT_GE(lineNumber, SPIN_LOOP_FIRST_LINE) << stoppedAt;
    EXPECT_LE(lineNumber, SPIN_LOOP_LAST_LINE) << stoppedAt;
    CTestCaseController callsTestCase(m_connection, 1);
    EXPECT_THROW(callsTestCase.getStatus(), IllegalArgumentException);
    EXPECT_TRUE(exec.getCPUStatus().isStopped());
    EXPECT_EQ(before, exec.getCPUStatus().getExecutionPoint());

    EXPECT_EQ("42", exec.call("twice", StrVector{"21"}, 0));
    EXPECT_EQ("42", exec.call("twice", StrVector{"21"}, 60000));
}

// Success codes other than S_OK are answers of their own. With DUVALINK_S_STATUS_1 the test case
// is initialised, but init returns false because there is no return value to read.
// DUVALINK_S_STATUS_2 is treated as a failure, and the test case stays offline.
TEST_F(TestCaseControllerTest, InitAnsweredWithoutTypeInformationIsNoFailure)
{
    load(CALL_PROGRAM);
    const std::string INIT = "DuvalinkTest::Control(1,";
    struct Case {
        const char *m_pszName;
        HRESULT m_hrAnswer;
        bool m_isInitialised;
        const char *m_pszFailure;
    };
    const Case cases[] = {
        {"0x40001: initialised, no return value to read", DUVALINK_S_STATUS_1, true, ""},
        {"another success code is a failure", DUVALINK_S_STATUS_2, false,
         CTestCaseController::MSG_NO_ERROR_CODE},
        {"0", S_OK, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        CTestCaseController ctrl(m_connection, "twice", "ret");
        ctrl.createParameter(0, "a", "21");
        if (c.m_hrAnswer != S_OK) {
            // failNext sets the answer to the next matching call, and here that answer is a
            // success code, so no error text goes with it.
            m_sim.failNext(INIT, c.m_hrAnswer);
        }
        if (*c.m_pszFailure == '\0') {
            // True is expected for S_OK alone. False means that the return value cannot be read,
            // not that init failed.
            EXPECT_EQ(c.m_hrAnswer == S_OK, ctrl.init());
        } else {
            IllegalStateException e = raised<IllegalStateException>([&] { ctrl.init(); });
            EXPECT_EQ(c.m_pszFailure, e.getDescription());
        }
        EXPECT_EQ(static_cast<DWORD>(c.m_isInitialised ? DuvalinkTest::stateInitialized : DuvalinkTest::stateOffline),
                  ctrl.getStatus());
        ctrl.destroy();
    }

    // The call runs the function and reads no return value.
    CExecutionController exec(m_connection);
    m_sim.clearJournal();
    m_sim.failNext(INIT, DUVALINK_S_STATUS_1);
    EXPECT_EQ("no type information", exec.call("twice", "21"));
    // The argument is still assigned after init, so twice runs with 21 even though its result will
    // not be read.
    EXPECT_EQ(std::vector<std::string>{"0x0, \"velmora___test_param_0\", ptr, 1024, \"21\""},
              calls("DuvalinkTest::ModifyExpression"));
    std::vector<std::string> controls;
    for (const std::string &arguments : calls("DuvalinkTest::Control")) {
        // Keeps the code in front of the comma and drops the handle.
        controls.push_back(arguments.substr(0, arguments.find(',')));
    }
    // The outer parentheses hold the braced list together; without them the preprocessor would
    // take its comma as one between macro arguments.
    EXPECT_EQ((std::vector<std::string>{"1", "3"}), controls) << "initialised and run";
    EXPECT_TRUE(calls("DuvalinkTest::EvaluateExpression").empty());
    EXPECT_EQ(2u, calls("DuvalinkTest::DestroyTestCase").size());
    // The injected answer served one call. The next one reads its return value again.
    EXPECT_EQ("42", exec.call("twice", "21"));
}

// The controller remembers the stubs it created and returns the same shared object when one of
// them is active. A second controller for the same handle has no such entry and throws, although
// the test case does stand in the stub.
TEST_F(TestCaseControllerTest, ActiveStubIsTheControllerThatCreatedIt)
{
    load("int sensor(int id);\nint reads(int id) { return sensor(id) + 1; }\n"
         "int sensor(int id) { return id; }\nint main(void) { return 0; }\n");
    CTestCaseController ctrl(m_connection, "reads", "ret");
    CTestStubControllerSPtr stub = ctrl.createStub("sensor");
    EXPECT_EQ("sensor", stub->getStubName());
    stub->createParameter(0, "sid");
    stub->createReturnValue("sret");
    EXPECT_EQ("", stub->getRetValName());
    ctrl.createParameter(0, "id", "3");
    ctrl.init();
    ctrl.run();
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), ctrl.getStatus());
    EXPECT_EQ(stub, ctrl.getActiveStub());
    EXPECT_EQ("3", ctrl.evaluate("sid"));

    // Another controller of the same test case did not create the stub.
    CTestCaseController other(m_connection, ctrl.getTestCaseHandle());
    IllegalStateException e = raised<IllegalStateException>([&] { other.getActiveStub(); });
    EXPECT_EQ(CTestCaseController::MSG_STUB_NOT_FOUND, e.getDescription());
    EXPECT_EQ(other.getObjectName(), dataItem(e, "instanceId"));

    // With 9 as the stub's value reads yields 9 + 1 = 10; the real sensor would lead to 3 + 1 = 4.
    ctrl.modify("sret", "9");
    ctrl.run();
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), ctrl.getStatus());
    EXPECT_EQ("10", ctrl.evaluate("ret"));
}

// Test-local variables go with their test case, while persistent ones stay until a deletion is
// committed. The first controller leaves total at 100 and destroys its test case; the second, with
// a new one, still finds total but no longer factor.
TEST_F(TestCaseControllerTest, TestLocalAndPersistentVariablesThroughTheController)
{
    load(CALL_PROGRAM);
    record();
    {
        CTestCaseController first(m_connection, "twice", "ret");
        first.createParameter(0, "a");
        first.createVariable("factor", "char[8]");
        first.createPersistentVariable("total", "long long");
        first.initPersistentVars();
        first.init();
        first.modify("factor[1]", "3");
        first.modify("total", "100");
        // The parameter was created without a value and takes it from this assignment: 3 + 100 =
        // 103, so twice returns 206.
        first.modify("a", "factor[1] + total", DuvalinkTest::efModifyParameter);
        first.run();
        EXPECT_EQ("206", first.evaluate("ret"));
        first.destroy();
    }
    CTestCaseController second(m_connection, "twice", "ret");
    EXPECT_EQ("100", second.evaluate("total"));
    IOException local = raised<IOException>([&] { second.evaluate("factor"); });
    EXPECT_EQ("Method 'evaluate()' failed for expression: 'factor'", local.getDescription());
    second.deletePersistentVariable("total");
    // Deleting marks the variable but does not remove it yet: its value can be read until
    // commitDeletedVars has run.
    EXPECT_EQ("100", second.evaluate("total"));
    second.commitDeletedVars();
    EXPECT_THROW(second.evaluate("total"), IOException);
    // Deleting what was deleted already is no failure.
    second.deletePersistentVariable("total");

    IOException unknown = raised<IOException>([&] { second.deletePersistentVariable("never"); });
    EXPECT_EQ("Test variable controller creation failed!", unknown.getDescription());
    EXPECT_EQ("never", dataItem(unknown, "objId"));
    EXPECT_EQ("0", dataItem(unknown, "handle"));
    EXPECT_EQ("No persistent variable is named 'never'.", dataItem(unknown, "duvalinkError"));
    IOException badType = raised<IOException>([&] { second.createVariable("x", "struct nosuch"); });
    EXPECT_EQ("Test variable controller creation failed!", badType.getDescription());
    EXPECT_EQ("x", dataItem(badType, "objId"));
    EXPECT_EQ("Invalid type 'struct nosuch': unknown type 'struct nosuch'.", dataItem(badType, "duvalinkError"));

    second.createPersistentVariable("a", "int");
    second.createPersistentVariable("b", "int");
    second.initPersistentVars();
    // No separate commit is needed here: the variables are gone as soon as cleanPersistentVars
    // returns.
    second.cleanPersistentVars();
    EXPECT_THROW(second.evaluate("a"), IOException);

    const std::vector<std::string> lines = script("testCaseCtrl_twice");
    // The lines are searched one by one, regardless of what stands between them. A persistent
    // variable is recorded as createVariable with 2 as its third argument, not under the name of
    // the method that was called.
    for (const char *line : {"testCaseCtrl_twice.createVariable(\"factor\", \"char[8]\");",
                             "testCaseCtrl_twice.createVariable(\"total\", \"long long\", 2);",
                             "testCaseCtrl_twice.initPersistentVars();",
                             "testCaseCtrl_twice.deletePersistentVariable(\"total\");",
                             "testCaseCtrl_twice.cleanPersistentVars();"}) {
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), std::string(line))) << line;
    }
    // commitDeletedVars was called above but leaves no line in the script.
    EXPECT_EQ(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
                  return line.find("commitDeletedVars") != std::string::npos;
              }));
    std::vector<std::string> kinds;
    for (const std::string &call : calls("DuvalinkTest::CreateVariableEx")) {
        // Joins the kind, which stands before the first comma, with name and type, which begin at
        // the first quote; the argument between them is dropped. Kind 1 is test-local and 2
        // persistent. The refused x is listed as well, since the library is the one that judges
        // its type.
        kinds.push_back(call.substr(0, call.find(',')) + call.substr(call.find(", \"")));
    }
    EXPECT_EQ(std::vector<std::string>({"1, \"factor\", \"char[8]\"", "2, \"total\", \"long long\"",
                                        "1, \"x\", \"struct nosuch\"", "2, \"a\", \"int\"", "2, \"b\", \"int\""}),
              kinds);
    EXPECT_EQ(std::vector<std::string>({"2, \"total\"", "2, \"total\"", "2, \"never\""}),
              calls("DuvalinkTest::DeleteVariableEx"));
}

// A string or list longer than its array fails at the first element
// outside it: nothing is written past the array, the elements before stay.
TEST_F(TestCaseControllerTest, ModifyAsStringStopsAtTheEndOfItsArray)
{
    CTestCaseController ctrl(m_connection, "square", "r");
    ctrl.createVariable("buf", "char[4]");
    // Made right after buf and set to a value no character of the test has, so that a write past
    // buf can show up here.
    ctrl.createVariable("guard", "int");
    ctrl.modify("guard", "-1");
    ctrl.modifyAsString("list", "{7, 8, 9}");
    struct Case {
        const char *m_pszVariable;
        const char *m_pszValue;
        const char *m_pszMessage;
        std::vector<std::pair<std::string, std::string>> m_after;  // expression and its value
    };
    // buf[4] would take the fifth character, e. The text wxyz fits, but its closing 0 falls on
    // name[4], and the fourth number falls on list[3]. The cases build on one another: the last
    // expects name as the second left it.
    const Case cases[] = {
        {"buf", "\"abcdef\"", "Method 'modify()' failed! Expression: 'buf[4] = 'e''.  Ignore_local_scope: false",
         {{"buf", "{97, 98, 99, 100}"}, {"guard", "-1"}}},
        {"name", "\"wxyz\"", "Method 'modify()' failed! Expression: 'name[4] = 0'.  Ignore_local_scope: false",
         {{"name", "{119, 120, 121, 122}"}, {"list", "{7, 8, 9}"}}},
        {"list", "{1, 2, 3, 4}", "Method 'modify()' failed! Expression: 'list[3] = 4'.  Ignore_local_scope: false",
         {{"list", "{1, 2, 3}"}, {"name", "{119, 120, 121, 122}"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszValue);
        IOException e = raised<IOException>([&] { ctrl.modifyAsString(c.m_pszVariable, c.m_pszValue); });
        EXPECT_EQ(c.m_pszMessage, e.getDescription());
        EXPECT_NE(std::string::npos, dataItem(e, "duvalinkError").find("lies outside the array"));
        for (const auto &after : c.m_after) {
            EXPECT_EQ(after.second, ctrl.evaluate(after.first)) << after.first;
        }
    }
    // The flags are handed on to the single element assignments. The first shows as true in the
    // message; the second makes the library refuse list[0], which is no parameter of square.
    IOException flagged = raised<IOException>([&] {
        ctrl.modifyAsString("list", "{5}", DuvalinkTest::efIgnoreLocalScope | DuvalinkTest::efModifyParameter);
    });
    EXPECT_EQ("Method 'modify()' failed! Expression: 'list[0] = 5'.  Ignore_local_scope: true",
              flagged.getDescription());
    EXPECT_EQ("'list[0]' is not a parameter of the test case.", dataItem(flagged, "duvalinkError"));
}

// The flag given to getStatus selects the answer: sfQueryTestCase gives the state, sfException a
// number other than 0 for the fault, and sfStub is refused because this test case has no stub.
TEST_F(TestCaseControllerTest, StatusFlagsAndDebugModeThroughTheController)
{
    load(CALL_PROGRAM);
    record();
    CTestCaseController ctrl(m_connection, "divide", "ret");
    ctrl.createParameter(0, "a", "7");
    ctrl.createParameter(1, "b", "0");
    ctrl.setDebugModeOn();
    ctrl.init();
    ctrl.run();
    EXPECT_TRUE(ctrl.waitUntilStopped(0, 1));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateException), ctrl.getStatus());
    const DWORD faultAt = ctrl.getStatus(DuvalinkTest::sfException);
    EXPECT_NE(0u, faultAt);
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateException), ctrl.getStatus(DuvalinkTest::sfQueryTestCase));
    // Debug mode keeps the failing function where it stopped.
    EXPECT_EQ("0", ctrl.evaluate("b"));
    // The suffix after the comma asks for hexadecimal, so the 7 in a reads 0x7.
    EXPECT_EQ("0x7", ctrl.evaluate("a,h"));
    // The two numbers differ by 0.000001, which this flag lets pass as equal.
    EXPECT_EQ("1", ctrl.evaluate("1.0 == 1.000001", DuvalinkTest::efVagueFloatEqual));
    IllegalArgumentException noStub = raised<IllegalArgumentException>([&] { ctrl.getStatus(DuvalinkTest::sfStub); });
    EXPECT_EQ("Method 'getStatus()' failed!", noStub.getDescription());
    // The script is taken from the flagged query onwards, so the line after it is the note with
    // the number that query returned.
    const std::vector<std::string> lines = script("testCaseCtrl_divide.getStatus(5);");
    ASSERT_LE(2u, lines.size());
    EXPECT_EQ("# status == " + std::to_string(faultAt), lines[1]);
    ctrl.destroy();
}

}  // namespace
}  // namespace test
}  // namespace velm
