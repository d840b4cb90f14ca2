/*
 * Checks breakpoint handling on two levels: the exact request that reaches the simulated IDE, and
 * the place where a loaded program then stops. Most tests walk a local table of cases. The request
 * tests read the simulator's journal, which must be cleared after any preparation and before the
 * call under test. The run tests drive the program with a second controller on the same connection
 * and start again from a reset, so that one case does not continue the run of the one before.
 * Failures are provoked in the simulator or by bad input, and the exception text is compared.
 */
#include "controllers/cbreakpointcontroller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cexecutioncontroller.h"
#include "core/cduvalinkclient.h"
#include "targetfixture.h"

namespace velm {
namespace cbreakpointcontroller_test {
namespace {

using test::TargetFixture;
typedef CBreakpointController BP;

class BreakpointControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the program is loaded and both
        // controllers are built on what it provides, among it m_connection.
        TargetFixture::SetUp();
        load();
        // Both controllers share one connection, so a breakpoint set through m_bp takes effect in
        // a run started through m_exec.
        m_bp = std::make_shared<CBreakpointController>(m_connection);
        m_exec = std::make_shared<CExecutionController>(m_connection);
    }

    // Runs from the reset and waits for the stop.
    void runToStop()
    {
        // The result of run() is dropped here. Callers learn the outcome from the CPU status or
        // from a program variable, and a test that needs the return code calls run() itself.
        m_exec->run(CExecutionController::TOUT_10s);
    }

    std::shared_ptr<CBreakpointController> m_bp;
    std::shared_ptr<CExecutionController> m_exec;
};

struct RequestCase {
    const char *name;
    std::function<int(BP &)> call;
    const char *operation;  // journal name of the request
    const char *arguments;  // its arguments
    const char *recorded;   // the recorded line
};

TEST_F(BreakpointControllerTest, eachFormAndActionSendsItsRequestAndRecordsItself)
{
    // The first argument is a sum that can be read off the rows: 1 for a function or symbol, 2 for
    // a line, 8 for hardware, 0x10 to delete, 0x20 to enable, 0x30 to disable, 0x40 for the forms
    // that act on everything. Deleting hardware at a symbol is 0x10 + 8 + 1 = 0x19, and enabling
    // all hardware is 0x40 + 0x20 + 8 = 0x68. In the setHWBP row, 0x10000 and 0x300000 are joined
    // by 0x80000 for the true argument and by 9, which gives 0x390009.
    const RequestCase cases[] = {
        {"function", [](BP &b) { return b.setBP("square"); }, "DuvalinkDebug2::SetBreakpointCond",
         "0x1, 0, 0x0, \"square\", 0, 0, \"\"", "breakpointCtrl.setBP(\"square\", 0, \"\");"},
        {"function with condition", [](BP &b) { return b.setBP("square", 2, "x > 0"); },
         "DuvalinkDebug2::SetBreakpointCond", "0x1, 0, 0x0, \"square\", 0, 2, \"x > 0\"",
         "breakpointCtrl.setBP(\"square\", 2, \"x > 0\");"},
        {"line", [](BP &b) { return b.setBP(7, "prog.c", 0, ""); }, "DuvalinkDebug2::SetBreakpointCond",
         "0x2, 0, 0x0, \"prog.c\", 7, 0, \"\"", "breakpointCtrl.setBP(7, \"prog.c\", 0, \"\");"},
        {"delete function", [](BP &b) { return b.deleteBP("square"); }, "DuvalinkDebug::SetBreakpoint",
         "0x11, 0, 0x0, \"square\", 0", "breakpointCtrl.deleteBP(\"square\");"},
        {"delete line", [](BP &b) { return b.deleteBP("prog.c", 7); }, "DuvalinkDebug::SetBreakpoint",
         "0x12, 0, 0x0, \"prog.c\", 7", "breakpointCtrl.deleteBP(\"prog.c\", 7);"},
        {"disable function", [](BP &b) { return b.setEnabled(false, "square"); }, "DuvalinkDebug::SetBreakpoint",
         "0x31, 0, 0x0, \"square\", 0", "breakpointCtrl.setEnabled(0, \"square\");"},
        {"enable line", [](BP &b) { return b.setEnabled(true, "prog.c", 7); }, "DuvalinkDebug::SetBreakpoint",
         "0x22, 0, 0x0, \"prog.c\", 7", "breakpointCtrl.setEnabled(1, \"prog.c\", 7);"},
        {"hardware at symbol", [](BP &b) { return b.setHWBP(0x10000, 0x300000, 0, true, "counter", 5); },
         "DuvalinkDebug::SetBreakpoint", "0x390009, 0, 0x0, \"counter\", 5",
         "breakpointCtrl.setHWBP(65536, 3145728, 0, 1, \"counter\", 5);"},
        {"delete hardware symbol", [](BP &b) { return b.deleteHWBP("counter"); }, "DuvalinkDebug::SetBreakpoint",
         "0x19, 0, 0x0, \"counter\", 0", "breakpointCtrl.deleteHWBP(\"counter\");"},
        {"disable hardware symbol", [](BP &b) { return b.setHWEnabled(false, "counter"); },
         "DuvalinkDebug::SetBreakpoint", "0x39, 0, 0x0, \"counter\", 0", "breakpointCtrl.setHWEnabled(0, \"counter\");"},
        {"delete all", [](BP &b) { return b.deleteAll(); }, "DuvalinkDebug::SetBreakpoint", "0x50, 0, 0x0, NULL, 0",
         "breakpointCtrl.deleteAll();"},
        {"delete all hardware", [](BP &b) { return b.deleteAllHWBP(); }, "DuvalinkDebug::SetBreakpoint",
         "0x58, 0, 0x0, NULL, 0", "breakpointCtrl.deleteAllHWBP();"},
        {"reapply", [](BP &b) { return b.reapplyAll(); }, "DuvalinkDebug::SetBreakpoint", "0xC0, 0, 0x0, NULL, 0",
         "breakpointCtrl.reapplyAll();"},
        {"disable all", [](BP &b) { return b.setEnabledAll(false); }, "DuvalinkDebug::SetBreakpoint",
         "0x70, 0, 0x0, NULL, 0", "breakpointCtrl.setEnabledAll(0);"},
        {"enable all hardware", [](BP &b) { return b.setHWEnabledAll(true); }, "DuvalinkDebug::SetBreakpoint",
         "0x68, 0, 0x0, NULL, 0", "breakpointCtrl.setHWEnabledAll(1);"},
    };
    record();
    for (const RequestCase &each : cases) {
        SCOPED_TRACE(each.name);
        m_bp->setBP("square");
        m_bp->setHWBP(0, 0, 0, false, "counter", 0);
        // The preparation sends the same kinds of request as the rows. Without clearing here, the
        // check for exactly one journal entry would fail.
        m_sim.clearJournal();
        EXPECT_EQ(0, each.call(*m_bp));
        const std::vector<std::string> sent = calls(each.operation);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(each.arguments, sent[0]);
        // The recording is not cleared between rows and holds the preparing calls too, so the line
        // of the call under test is the last one. Recorded numbers are decimal and booleans are 0
        // or 1: 0x10000 appears as 65536 and true as 1.
        const std::vector<std::string> lines = recorded("breakpointCtrl.");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(each.recorded, lines.back());
    }
}

TEST_F(BreakpointControllerTest, addressFormsSendTheAreaAndAddress)
{
    const ADDRESS_64 square = lineAddress(7);
    struct Case {
        const char *name;
        std::function<int(BP &)> call;
        const char *operation;
        std::string arguments;
    };
    // The text has to match the journal's form, upper-case digits without leading zeros. Ten
    // characters and the terminator are the longest result, so 16 bytes are enough.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%X", static_cast<unsigned>(square));
    // The order of the rows matters. The first row sets the breakpoint that the next two disable
    // and delete, and the hardware row does the same for the two after it; in another order those
    // calls would find nothing and return 1. An address form adds nothing to the request flags, so
    // deleting is plain 0x10 and deleting hardware is 0x18. The area, 0 or 4, travels as the
    // second argument.
    const Case cases[] = {
        {"set", [&](BP &b) { return b.setBP(0, square, 3, "x == 2"); }, "DuvalinkDebug2::SetBreakpointCond",
         std::string("0x0, 0, ") + hex + ", NULL, 0, 3, \"x == 2\""},
        {"disable", [&](BP &b) { return b.setEnabled(false, 0, square); }, "DuvalinkDebug::SetBreakpoint",
         std::string("0x30, 0, ") + hex + ", NULL, 0"},
        {"delete", [&](BP &b) { return b.deleteBP(0, square); }, "DuvalinkDebug::SetBreakpoint",
         std::string("0x10, 0, ") + hex + ", NULL, 0"},
        {"hardware", [&](BP &b) { return b.setHWBP(0x40000, 0, 0, 4, square, 0); }, "DuvalinkDebug::SetBreakpoint",
         std::string("0x40008, 4, ") + hex + ", NULL, 0"},
        {"hardware enable", [&](BP &b) { return b.setHWEnabled(true, 4, square); }, "DuvalinkDebug::SetBreakpoint",
         std::string("0x28, 4, ") + hex + ", NULL, 0"},
        {"hardware delete", [&](BP &b) { return b.deleteHWBP(4, square); }, "DuvalinkDebug::SetBreakpoint",
         std::string("0x18, 4, ") + hex + ", NULL, 0"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_sim.clearJournal();
        EXPECT_EQ(0, each.call(*m_bp));
        const std::vector<std::string> sent = calls(each.operation);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(each.arguments, sent[0]);
    }
}

TEST_F(BreakpointControllerTest, resultCodesFollowTheirRules)
{
    struct Case {
        const char *name;
        HRESULT code;
        int returned;                 // when nothing is thrown
        const char *text;             // start of the exception's text, or null
    };
    // Three outcomes come from the result code: success returns 0, S_FALSE and the code for no
    // breakpoint return 1, and the other failures throw. A null text marks the rows that must
    // return.
    const Case cases[] = {
        {"success", S_OK, 0, nullptr},
        {"S_FALSE", S_FALSE, 1, nullptr},
        {"no breakpoint", DUVALINK_E_NO_BREAKPOINT, 1, nullptr},
        {"bad id", DUVALINK_E_BAD_ID, 0, "The address does not evaluate to a location (DUVALINK_E_BAD_ID).IDE says"},
        {"refused", DUVALINK_E_ERROR, 0, "Breakpoint could not be set (DUVALINK_E_ERROR).\nFunction: square\nIDE says"},
        {"other", E_FAIL, 0, "E_FAIL"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // The failure is armed for the next call of this one operation, so it has to be set again
        // for each row.
        m_sim.failNext("DuvalinkDebug2::SetBreakpointCond", each.code, "IDE says");
        if (each.text == nullptr) {
            EXPECT_EQ(each.returned, m_bp->setBP("square"));
            continue;
        }
        try {
            m_bp->setBP("square");
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            // A position of 0 means that the description starts with the expected text; what
            // follows it is left open.
            EXPECT_EQ(0u, e.getDescription().find(each.text)) << e.getDescription();
        }
    }
}

TEST_F(BreakpointControllerTest, descriptionsOfAddressFormsAreHexadecimalOrDecimal)
{
    struct Case {
        const char *name;
        std::function<int(BP &)> call;
        const char *description;
    };
    // The radix differs by method. 0x1000 and 0x2000 are written in hexadecimal as 1000 and 2000
    // by setBP and deleteBP, while deleteHWBP writes 0x2000 in decimal as 8192.
    const Case cases[] = {
        {"set", [](BP &b) { return b.setBP(0, static_cast<ADDRESS_64>(0x1000)); }, "Mem area: 0,  address: 1000"},
        {"delete", [](BP &b) { return b.deleteBP(1, static_cast<ADDRESS_64>(0x2000)); }, "delete address BP: memArea = 1,  address = 2000"},
        {"hardware delete", [](BP &b) { return b.deleteHWBP(1, static_cast<ADDRESS_64>(0x2000)); },
         "Delete address HW BP: memArea = 1,  address = 8192"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // Setting goes through a different request than deleting, so the failure has to be armed
        // on the one that the row will send.
        m_sim.failNext(std::string(each.name) == "set" ? "DuvalinkDebug2::SetBreakpointCond"
                                                       : "DuvalinkDebug::SetBreakpoint",
                       DUVALINK_E_ERROR, "");
        try {
            each.call(*m_bp);
            ADD_FAILURE() << "no exception";
        } catch (const IOException &e) {
            // The line breaks on both sides require the description to be a whole line of the
            // message, not a part of a longer one.
            EXPECT_NE(std::string::npos, e.getDescription().find(std::string("\n") + each.description + "\n"))
                << e.getDescription();
        }
    }
}

TEST_F(BreakpointControllerTest, unknownPlacesAndMissingBreakpoints)
{
    EXPECT_THROW(m_bp->setBP("nosuch"), IOException);
    EXPECT_THROW(m_bp->setBP(99, "prog.c"), IOException);
    EXPECT_THROW(m_bp->setBP(0, static_cast<ADDRESS_64>(0x20000000)), IOException);  // data, not code
    // A missing breakpoint is reported by the return value 1, not by an exception. The first of
    // these calls also shows that the refused attempts above left nothing on square.
    EXPECT_EQ(1, m_bp->deleteBP("square"));
    EXPECT_EQ(1, m_bp->setEnabled(true, "prog.c", 7));
    EXPECT_EQ(1, m_bp->deleteHWBP("counter"));
}

TEST_F(BreakpointControllerTest, runningProgramStopsOnBreakpointsOfEachForm)
{
    struct Case {
        const char *name;
        std::function<void(BP &)> set;
        DWORD line;  // where the CPU stops
    };
    const Case cases[] = {
        {"function", [](BP &b) { b.setBP("square"); }, 7},
        {"line", [](BP &b) { b.setBP(27, "prog.c"); }, 27},
        {"address", [this](BP &b) { b.setBP(0, lineAddress(29)); }, 29},
        {"hardware", [this](BP &b) { b.setHWBP(DuvalinkDebug::bHW_accFetch, 0, 0, 0, lineAddress(29), 0); }, 29},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // The program must start again and both kinds of breakpoint must go before the next one is
        // set. They are removed by separate requests, and a leftover could stop the run at the
        // wrong line.
        m_exec->reset();
        m_bp->deleteAll();
        m_bp->deleteAllHWBP();
        each.set(*m_bp);
        runToStop();
        const CPUStatus status = m_exec->getCPUStatus();
        EXPECT_TRUE(status.isStopReasonBP());
        EXPECT_EQ(lineAddress(each.line), status.getExecutionPoint());
    }
}

TEST_F(BreakpointControllerTest, countsAndConditionsDecideWhichHitStops)
{
    // The sum tells the calls apart: it is 0 before the first and second call and 0 + 1 = 1 before
    // the third. Both conditions, x == 2 and result > 0, first hold at the third call, hence the 1
    // in their rows.
    struct Case {
        const char *name;
        int count;
        const char *condition;
        DWORD result;  // the global result at the stop: squares summed before this call
    };
    // main adds square(0), square(1), square(2); result holds the sum before each call.
    const Case cases[] = {
        {"every hit", 0, "", 0},
        {"second hit", 2, "", 0},
        {"third hit", 3, "", 1},
        {"condition on the parameter", 0, "x == 2", 1},
        {"condition on a global", 0, "result > 0", 1},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_exec->reset();
        m_bp->deleteAll();
        m_bp->setBP("square", each.count, each.condition);
        runToStop();
        EXPECT_TRUE(m_exec->getCPUStatus().isStopReasonBP());
        EXPECT_EQ(each.result, global("result"));
    }
}

TEST_F(BreakpointControllerTest, conditionsThatDoNotParseAreRefusedWhenSet)
{
    struct Case {
        const char *name;
        std::function<int(BP &)> set;
        const char *text;
    };
    const std::string refused = "Breakpoint could not be set (DUVALINK_E_ERROR).\n";
    const Case cases[] = {
        {"incomplete", [](BP &b) { return b.setBP("square", 0, "x +"); },
         "Function: square\nThe breakpoint condition 'x +' is not valid: Column 4: expected expression before end of input"},
        {"unknown name", [](BP &b) { return b.setBP("square", 2, "nosuch > 1"); },
         "Function: square\nThe breakpoint condition 'nosuch > 1' is not valid: Column 1: 'nosuch' undeclared"},
        {"local of another function", [](BP &b) { return b.setBP(7, "prog.c", 0, "i == 2"); },
         "Line breakpoint: prog.c, line = 7\nThe breakpoint condition 'i == 2' is not valid: Column 1: 'i' undeclared"},
        {"at an address", [this](BP &b) { return b.setBP(0, lineAddress(7), 0, "x = = 1"); },
         "The breakpoint condition 'x = = 1' is not valid: Column 5: expected expression before '='"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        try {
            each.set(*m_bp);
            ADD_FAILURE() << "no exception";
        } catch (const IOException &e) {
            EXPECT_EQ(0u, e.getDescription().find(refused)) << e.getDescription();
            EXPECT_NE(std::string::npos, e.getDescription().find(each.text)) << e.getDescription();
        }
    }
    // With no breakpoint left behind, the program runs to its end and the sum is 0 + 1 + 4 = 5.
    runToStop();
    EXPECT_EQ(5u, global("result"));  // none of them was set
}

TEST_F(BreakpointControllerTest, conditionThatFailsAtAHitStopsAndSaysWhy)
{
    // At the first hit x is 0, so the division fails. The program must stop there with a warning
    // instead of treating the condition as false.
    m_bp->setBP("square", 0, "10 / x > 1");
    EXPECT_EQ(DUVALINK_S_MSG_WARN, m_exec->run(CExecutionController::TOUT_10s));
    EXPECT_TRUE(m_exec->getCPUStatus().isStopReasonBP());
    EXPECT_EQ(lineAddress(7), m_exec->getCPUStatus().getExecutionPoint());
    // The buffer starts out zeroed, so it is a valid empty string even if no message is written.
    char message[512] = {};
    EXPECT_EQ(DUVALINK_S_MSG_WARN, m_connection->getClient()->getDuvalink()->GetLastMessage(0, message, sizeof(message)));
    const std::string text = message;
    EXPECT_EQ(0u, text.find("Breakpoint condition '10 / x > 1' at 0x")) << text;
    EXPECT_NE(std::string::npos, text.find(" in square (prog.c:7) could not be evaluated: Division by zero.")) << text;
    // x is 1 at the next hit: the condition holds and the stop is a plain one.
    EXPECT_EQ(0, m_exec->run(CExecutionController::TOUT_10s));
    // At this second stop only square(0) has been added, so the sum is still 0.
    EXPECT_EQ(0u, global("result"));
}

TEST_F(BreakpointControllerTest, disabledBreakpointsDoNotStopAndReenabledOnesDo)
{
    m_bp->setBP("square");
    m_bp->setEnabled(false, "square");
    runToStop();
    EXPECT_EQ(5u, global("result"));  // ran to the end
    m_exec->reset();
    // The breakpoint was disabled by name and is enabled again through the form for all of them.
    // It has to survive the reset in between to stop this run.
    m_bp->setEnabledAll(true);
    runToStop();
    EXPECT_EQ(lineAddress(7), m_exec->getCPUStatus().getExecutionPoint());
}

TEST_F(BreakpointControllerTest, dataBreakpointsStopOnTheirAccess)
{
    struct Case {
        const char *name;
        DWORD access;
        DWORD data;   // value-compare byte mask
        DWORD value;
        DWORD result; // result after the stop
    };
    // The values written to result are 0, 0, 1 and 5. A stop on any write comes at the first,
    // which leaves 0; with the comparison against 5 the earlier writes pass and the stop comes
    // after the last one, when the variable already reads 5.
    const Case cases[] = {
        {"any write", DuvalinkDebug::bHW_accWR, 0, 0, 0},
        {"write of a value", DuvalinkDebug::bHW_accWR, DuvalinkDebug::bHW_DataLSB0, 5, 5},
        {"read", DuvalinkDebug::bHW_accRD, 0, 0, 0},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_exec->reset();
        m_bp->deleteAllHWBP();
        m_bp->setHWBP(each.access, DuvalinkDebug::bHW_Size4, each.data, false, "result", each.value);
        runToStop();
        EXPECT_TRUE(m_exec->getCPUStatus().isStopReasonBP());
        EXPECT_EQ(each.result, global("result"));
    }
    m_exec->reset();
    // The read breakpoint of the last row is still set. Disabling it by its symbol has to let the
    // program reach the end, where the sum is 5.
    m_bp->setHWEnabled(false, "result");
    runToStop();
    EXPECT_EQ(5u, global("result"));
}

}  // namespace
}  // namespace cbreakpointcontroller_test
}  // namespace velm
