/*
 * Checks that CDebugFacade passes its calls on to its address, breakpoint, data, execution and
 * loader controllers, and what it adds itself: fixed arguments, an "&" before plain symbol names,
 * and the steps of runUntilExpression. The fixture downloads a program in which main stores
 * square(3) in result, then compares the simulator's journal with the recorded script lines. The
 * recording grows over a whole test, so tests note its length before a call and look at what
 * follows. A result of 0 serves as proof that main didn't get past the call of square.
 */
#include "controllers/cdebugfacade.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "targetfixture.h"

namespace velm {
namespace {

using test::TargetFixture;
using test::dataItem;
typedef CExecutionController Exec;

// The fixture's program with a function that takes no parameter, for call.
const char ANSWER[] = "int answer(void)\n{\n    return 42;\n}\n";

// Holds a facade whose program is already downloaded, so tests can run it at once.
class DebugFacadeTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        // Recording starts before the facade exists, because the last test looks for the line
        // written when it is created.
        record();
        m_facade = std::make_shared<CDebugFacade>(m_connection);
        m_source = m_folder.write(test::PROGRAM_NAME, test::programWithMain((std::string(ANSWER) + "int main(void)\n{\n"
                                                                             "    result = square(3);\n"
                                                                             "    return 0;\n}\n")
                                                                                .c_str()));
        // download works on the list, so the source has to be added first.
        m_facade->getLoaderController().addToDownloadList(CLoaderController::DLIST_PRIMARY, m_source, true, "");
        ASSERT_EQ(0, m_facade->download());
    }

    // "@" stands for the address in decimal, "#" for it in hexadecimal.
    static std::string withAddress(std::string text, ADDRESS_64 address)
    {
        // For address 256, "@" becomes 256 and "#" becomes 100. The search goes on behind the
        // inserted digits. The buffer is large enough, as a 32-bit number has at most ten decimal
        // digits.
        for (size_t at = text.find_first_of("@#"); at != std::string::npos; at = text.find_first_of("@#", at)) {
            char digits[16];
            std::snprintf(digits, sizeof(digits), text[at] == '@' ? "%u" : "%X", static_cast<unsigned>(address));
            text.replace(at, 1, digits);
            at += std::strlen(digits);
        }
        return text;
    }

    // The recorded lines of the members, in order.
    std::vector<std::string> memberLines()
    {
        std::vector<std::string> lines;
        for (const std::string &line : recorded("")) {
            for (const char *name : {"addrCtrl", "breakpointCtrl", "dataCtrl", "execCtrl", "loaderCtrl"}) {
                // The dot is part of the comparison, so calls such as "addrCtrl.get..." match
                // while the creation line "addrCtrl = ..." does not.
                if (line.compare(0, std::strlen(name) + 1, std::string(name) + ".") == 0) {
                    lines.push_back(line);
                }
            }
        }
        return lines;
    }

    std::shared_ptr<CDebugFacade> m_facade;
    std::string m_source;
};

// One call with its effects at three places: the answer, the request in the simulator and the
// recorded lines. The addresses are placeholders because they are known only after the download.
struct FamilyCase {
    const char *family;
    std::function<std::string(CDebugFacade &)> call;  // what the call answers, as text
    std::string answer;                               // "@": square's address
    const char *operation;                            // its request in the journal
    std::string arguments;                            // the request's arguments, or their start
    std::vector<std::string> recorded;                // the members' recorded lines
};

// The rows share one target and run in order. The execution row shows that a function name is
// resolved first: both the request and the recorded line hold the address of square, not its name.
TEST_F(DebugFacadeTest, eachFamilyReachesItsMemberAndRecordsUnderTheMembersName)
{
    const ADDRESS_64 square = addressOf("square");
    const FamilyCase cases[] = {
        {"address", [](CDebugFacade &f) { return std::to_string(f.getFunctionAddress("square").getAddress()); },
         "@", "DuvalinkDebug::GetAddress", "0x4000, \"square\"", {"addrCtrl.getFunctionAddress(\"square\");"}},
        {"breakpoint", [](CDebugFacade &f) { return std::to_string(f.setBP("square")); }, "0",
         "DuvalinkDebug2::SetBreakpointCond", "0x1, 0, 0x0, \"square\", 0, 0, \"\"",
         {"breakpointCtrl.setBP(\"square\", 0, \"\");"}},
        {"data", [](CDebugFacade &f) { return f.evaluate(DuvalinkDebug::fMonitor, "counter + 5").getResult(); }, "5",
         "DuvalinkDebug::Evaluate", "0x0, \"counter + 5\"",
         {"dataCtrl.evaluate(DuvalinkDebug.fMonitor, DuvalinkDebug.efDefaultMemAreaDisplay, \"counter + 5\");"}},
        {"execution", [](CDebugFacade &f) { return std::to_string(f.runUntilFunction("square", Exec::TOUT_10s)); },
         "0", "DuvalinkDebug::RunControl", "0x8C, 0, 0x#",
         {"execCtrl.runUntilAddress(0, @, 2);"}},
        {"loader", [](CDebugFacade &f) { return std::to_string(f.download()); }, "0", "DuvalinkDebug::RunControl",
         "0x3, 0, 0x0", {"loaderCtrl.download();"}},
        {"call", [](CDebugFacade &f) { return f.call("answer"); }, "42", "DuvalinkTest::CreateTestCase",
         "ptr, \"answer\"", {}},
    };
    for (const FamilyCase &each : cases) {
        SCOPED_TRACE(each.family);
        // Earlier lines stay in the recording, so their number is noted here and that many are cut
        // off after the call.
        const size_t linesBefore = memberLines().size();
        m_sim.clearJournal();
        EXPECT_EQ(withAddress(each.answer, square), each.call(*m_facade));
        const std::vector<std::string> sent = calls(each.operation);
        // Exactly one request of this kind: a facade that asked twice would fail.
        ASSERT_EQ(1u, sent.size());
        const std::string arguments = withAddress(each.arguments, square);
        // Compares just the start, since a request may have more arguments than the row lists.
        EXPECT_EQ(arguments, sent[0].substr(0, arguments.size())) << sent[0];
        std::vector<std::string> lines = memberLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(linesBefore));
        std::vector<std::string> expected;
        for (const std::string &line : each.recorded) {
            expected.push_back(withAddress(line, square));
        }
        // An empty list is a check too: call must leave no line under a member's name.
        EXPECT_EQ(expected, lines);
    }
}

TEST_F(DebugFacadeTest, resetPassesNoTimeOut)
{
    m_sim.clearJournal();
    // The failure is planned on purpose: the time-out mode is visible in the data of the
    // exception.
    m_sim.failNext("DuvalinkDebug::RunControl", DUVALINK_E_ERROR, "no reset");
    try {
        m_facade->reset();
        FAIL() << "no exception";
    } catch (IException &e) {
        // The description joins three parts with " / ": the text of the error code, the text
        // planned above and the controller's own message.
        EXPECT_EQ("DUVALINK_E_ERROR: Error occurred while performing the requested operation. / no reset / " +
                      std::string(Exec::MSG_CAN_NOT_RESET),
                  e.getDescription());
        EXPECT_EQ("0", dataItem(e, "timeoutMode"));
    }
    EXPECT_EQ((std::vector<std::string>{"0x1, 0, 0x0"}), calls("DuvalinkDebug::RunControl"));
}

// With isThrow false the member would answer DUVALINK_E_TIMEOUT instead.
TEST_F(DebugFacadeTest, runRequestsWithATimeOutModeAlwaysThrowOnATimeOut)
{
    const ADDRESS_64 square = addressOf("square");
    struct Case {
        const char *name;
        std::function<int(CDebugFacade &)> call;
        const char *flags;
    };
    // The low digit is the kind of run: 5 for run, C for run to an address, D for run until
    // return. 0x80 is present when a time-out mode is given, and the mode adds 0x400 for 1 s,
    // nothing for 10 s, 0x800 for 100 s and 0xC00 for no end. So run with 1 s is 0x5 + 0x80 +
    // 0x400 = 0x485.
    const Case cases[] = {
        {"run", [](CDebugFacade &f) { return f.run(Exec::TOUT_1s); }, "0x485"},
        {"runUntilAddress", [&](CDebugFacade &f) { return f.runUntilAddress(0, square, Exec::TOUT_10s); }, "0x8C"},
        {"runUntilFunction", [](CDebugFacade &f) { return f.runUntilFunction("square", Exec::TOUT_100s); }, "0x88C"},
        {"runUntilReturn", [](CDebugFacade &f) { return f.runUntilReturn(Exec::TOUT_INF); }, "0xC8D"},
        {"runUntilExpression", [](CDebugFacade &f) { return f.runUntilExpression("square", Exec::TOUT_1s); },
         "0x48C"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_sim.clearJournal();
        m_sim.failNext("DuvalinkDebug::RunControl", DUVALINK_E_TIMEOUT, "late");
        try {
            each.call(*m_facade);
            ADD_FAILURE() << "no exception";
        } catch (TimeoutException &e) {
            EXPECT_EQ(std::string(Exec::MSG_METHOD_TIMEOUT), e.getDescription());
        }
        const std::vector<std::string> sent = calls("DuvalinkDebug::RunControl");
        // The function and expression rows need other requests to find the address, but may start
        // the target just once.
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(0u, sent[0].find(std::string(each.flags) + ", 0, ")) << sent[0];
    }
}

TEST_F(DebugFacadeTest, waitsAnswerFalseOnATimeOutAndKeepTheirDefaults)
{
    // A program that never ends, so the short waits below are sure to time out.
    load(test::programWithMain(test::ENDLESS_MAIN));
    m_facade->run();
    EXPECT_FALSE(m_facade->waitUntilStopped(30, 5));
    EXPECT_FALSE(m_facade->waitWhileRunning(30, 5));
    EXPECT_TRUE(m_facade->getCPUStatus().isRunning());
    m_facade->stop();
    // The program is stopped by now, so the waits succeed; they are called with arguments left out
    // to show the defaults in the recorded lines.
    EXPECT_TRUE(m_facade->waitUntilStopped());
    EXPECT_TRUE(m_facade->waitWhileRunning(1000));
    const std::vector<std::string> lines = recorded("execCtrl.wait");
    // Left-out arguments are recorded with their values: 0 as the time-out and 100 as the
    // interval.
    EXPECT_EQ((std::vector<std::string>{"execCtrl.waitUntilStopped(30, 5);", "execCtrl.waitWhileRunning(30, 5);",
                                        "execCtrl.waitUntilStopped(0, 100);", "execCtrl.waitWhileRunning(1000, 100);"}),
              lines);
}

TEST_F(DebugFacadeTest, statusAsksForTheStopReasonAndStepsWaitTenSeconds)
{
    // Halts at main first, so that the steps below start inside the program.
    ASSERT_EQ(0, m_facade->runUntilFunction("main", Exec::TOUT_10s));
    m_sim.clearJournal();
    m_facade->getCPUStatus();
    m_facade->getCPUStatus(false);
    // Asking for the stop reason adds 0x100 to the flags, and it is the default.
    EXPECT_EQ((std::vector<std::string>{"0x110, ptr", "0x10, ptr"}), calls("DuvalinkDebug::GetStatus"));
    m_sim.clearJournal();
    m_facade->stepOverHigh();
    m_facade->stepHigh();
    m_facade->stepOverInst();
    m_facade->stepInst();
    // 0x80 without further mode bits is the 10 s time-out, as in runUntilFunction; the last digit
    // tells the four steps apart.
    EXPECT_EQ((std::vector<std::string>{"0x8B, 0, 0x0", "0x8A, 0, 0x0", "0x89, 0, 0x0", "0x88, 0, 0x0"}),
              calls("DuvalinkDebug::RunControl"));
}

// Works on strings alone, so no target is needed. An "&" is added to names, including those with a
// dot, a quoted module, "::" or a format after a comma. A leading digit, an operator, a blank or a
// bracket leaves the text as it is.
TEST(DebugFacadeAdjustTest, plainSymbolNamesBecomeAddressExpressions)
{
    struct Case {
        const char *expression;
        const char *adjusted;
    };
    const Case cases[] = {
        {"main", "&main"},
        {"_start", "&_start"},
        {"my_var.field", "&my_var.field"},
        {"\"mathx.c\"#factorial", "&\"mathx.c\"#factorial"},
        {"ns::f2", "&ns::f2"},
        {"counter,h", "&counter,h"},
        {"", "&"},
        {"0x1000", "0x1000"},
        {"2x", "2x"},
        {"*ptr", "*ptr"},
        {"&main", "&main"},
        {"a+1", "a+1"},
        {"my var", "my var"},
        {"table[1]", "table[1]"},
        {"f()", "f()"},
        {"s->x", "s->x"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"t\xC3\xA9", "t\xC3\xA9"},
    };
    // Edge cases: the empty text becomes "&", and a non-ASCII byte anywhere, even after a plain
    // first letter, keeps a name unchanged.
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        EXPECT_EQ(each.adjusted, CDebugFacade::adjustAddressExpression(each.expression));
    }
}

TEST_F(DebugFacadeTest, runUntilExpressionStopsAtTheFunction)
{
    const ADDRESS_64 square = addressOf("square");
    const size_t linesBefore = memberLines().size();
    m_sim.clearJournal();
    EXPECT_EQ(0, m_facade->runUntilExpression("square"));
    // Without a time-out mode the run request returns before the function is reached, so the test
    // has to wait for the stop.
    EXPECT_TRUE(m_facade->waitUntilStopped(10000, 1));
    const CPUStatus status = m_facade->getCPUStatus();
    EXPECT_TRUE(status.isStopReasonBP());
    EXPECT_EQ(square, status.getExecutionPoint());
    // Still 0, as the program halts on entry to square, before main can store what it returns.
    EXPECT_EQ(0u, global("result"));
    ASSERT_EQ(1u, calls("DuvalinkDebug::Evaluate").size());
    EXPECT_EQ(0u, calls("DuvalinkDebug::Evaluate")[0].find("0x0, \"&square\""));
    // 0xC lacks the 0x80 of the requests with a time-out mode.
    EXPECT_EQ((std::vector<std::string>{withAddress("0xC, 0, 0x#", square)}), calls("DuvalinkDebug::RunControl"));
    std::vector<std::string> lines = memberLines();
    // Guards the iterators below. The wait adds lines of its own, so only the first two after the
    // call are compared.
    ASSERT_LE(linesBefore + 2, lines.size());
    EXPECT_EQ((std::vector<std::string>{
                  "dataCtrl.evaluate(DuvalinkDebug.fMonitor, DuvalinkDebug.efDefaultMemAreaDisplay, \"&square\");",
                  withAddress("execCtrl.runUntilAddress(0, @, 0);", square)}),
              std::vector<std::string>(lines.begin() + static_cast<long>(linesBefore),
                                       lines.begin() + static_cast<long>(linesBefore) + 2));

    // An expression that already is an address runs there as well.
    m_facade->reset();
    // "&main" is passed on unchanged. With a time-out mode the call returns when the address is
    // reached, so no wait follows.
    ASSERT_EQ(0, m_facade->runUntilExpression("&main", Exec::TOUT_10s));
    EXPECT_EQ(addressOf("main"), m_facade->getCPUStatus().getExecutionPoint());
    ASSERT_EQ(0, m_facade->runUntilExpression("square", Exec::TOUT_10s));
    EXPECT_EQ(square, m_facade->getCPUStatus().getExecutionPoint());
}

// The kind of value decides, not the number: "(unsigned)&main" has the value of a valid address
// but is an integer, and is refused before anything runs.
TEST_F(DebugFacadeTest, runUntilExpressionThatIsNoAddressRunsNothing)
{
    for (const char *expression : {"counter + 1", "(unsigned)&main", "*&counter"}) {
        SCOPED_TRACE(expression);
        m_sim.clearJournal();
        try {
            m_facade->runUntilExpression(expression, Exec::TOUT_10s);
            ADD_FAILURE() << "no exception";
        } catch (IOException &e) {
            EXPECT_EQ(0u, e.getDescription().find("Data value is not address - check the expression!"))
                << e.getDescription();
        }
        // The expression was evaluated once and the failure came from its result, with no run
        // request sent.
        EXPECT_EQ(1u, calls("DuvalinkDebug::Evaluate").size());
        EXPECT_TRUE(calls("DuvalinkDebug::RunControl").empty());
    }
    EXPECT_EQ(0u, global("result"));
}

// "&counter" is an address, so it passes the check that refuses plain values. The target turns it
// down because there is no instruction at a variable.
TEST_F(DebugFacadeTest, runUntilExpressionToADataAddressIsRefusedByTheRunRequest)
{
    const ADDRESS_64 counter = addressOf("counter");
    m_sim.clearJournal();
    try {
        m_facade->runUntilExpression("counter", Exec::TOUT_10s);
        FAIL() << "no exception";
    } catch (IException &e) {
        char message[80];
        std::snprintf(message, sizeof(message), "Address 0x%08X of memory area 0 holds no instruction.",
                      static_cast<unsigned>(counter));
        EXPECT_NE(std::string::npos, e.getDescription().find(message)) << e.getDescription();
    }
    // The run request did go out, unlike for an expression that is no address.
    EXPECT_EQ((std::vector<std::string>{withAddress("0x8C, 0, 0x#", counter)}), calls("DuvalinkDebug::RunControl"));
    EXPECT_EQ(0u, global("result"));
}

TEST_F(DebugFacadeTest, membersAreMadeInOrderAndDestroyedInTheReverseOrder)
{
    // Destroys the facade here, so that the destructor lines are in the recording before it is
    // read.
    m_facade.reset();
    const std::vector<std::string> created = recorded("addrCtrl = ");
    EXPECT_EQ((std::vector<std::string>{"addrCtrl = vcFactory.getDebugFacade()"}), created);
    // C++ destroys members in the reverse order of their declaration, so moving a controller
    // within the facade changes this list.
    EXPECT_EQ((std::vector<std::string>{"# Dtor: ~CLoaderController", "# Dtor: ~CExecutionController",
                                        "# Dtor: ~CDataController", "# Dtor: ~CBreakpointController",
                                        "# Dtor: ~CAddressController"}),
              recorded("# Dtor:"));
}

}  // namespace
}  // namespace velm
