// A call of a target function while the debugger stands in another one:
// whether the call ends normally or not, the CPU is given back as it stood,
// so the debugging session goes on where it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cdatacontroller2.h"
#include "controllers/cdebugfacade.h"
#include "controllers/ctestcasecontroller.h"
#include "controllers/cstackframe.h"
#include "targetfixture.h"

namespace velm {
namespace callcontext_test {
namespace {

using test::TargetFixture;
typedef CExecutionController Exec;

const char SUMDOWN[] =
    "int total;\n"                          //  1
    "int twice(int a)\n"                    //  2
    "{\n"                                   //  3
    "    return a > 100 ? 0 : 2 * a;\n"     //  4
    "}\n"                                   //  5
    "int divide(int a, int b)\n"            //  6
    "{\n"                                   //  7
    "    return a / b;\n"                   //  8
    "}\n"                                   //  9
    "int sumdown(int n)\n"                  // 10
    "{\n"                                   // 11
    "    int sum = 0;\n"                    // 12
    "    while (n > 0) {\n"                 // 13
    "        sum = sum + n;\n"              // 14
    "        n = n - 1;\n"                  // 15
    "    }\n"                               // 16
    "    return sum;\n"                     // 17
    "}\n"                                   // 18
    "int main(void)\n"                      // 19
    "{\n"                                   // 20
    "    total = sumdown(3);\n"             // 21
    "    total = total + sumdown(2);\n"     // 22
    "    return 0;\n"                       // 23
    "}\n"                                   // 24
    "int spins;\n"                          // 25
    "void spin(void)\n"                     // 26
    "{\n"                                   // 27
    "    while (1) {\n"                     // 28
    "        spins = spins + 1;\n"          // 29
    "    }\n"                               // 30
    "}\n";                                  // 31

// Compared as a whole before and after a call, so a register left out of this list could change
// unnoticed.
const char *const REGISTERS[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12",
                                 "fp", "sp", "lr", "pc", "psw"};

class CallContextTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(SUMDOWN);
        m_facade = std::make_shared<CDebugFacade>(m_connection);
    }

    // Reads the registers through m_sim and not through the facade, which keeps the check
    // independent of the controllers being tested.
    std::map<std::string, DWORD> registers()
    {
        std::map<std::string, DWORD> values;
        for (const char *name : REGISTERS) {
            values[name] = m_sim.readRegister(m_ide.processId, name);
        }
        return values;
    }

    // Evaluates in the selected stack frame, so a local of another frame raises ParserException.
    int local(const std::string &name) { return m_facade->evaluate(DuvalinkDebug::fMonitor, name).getInt(); }

    // Gives a frame as line@address, which lets a single vector comparison reveal a changed depth,
    // line or return position.
    std::vector<std::string> frames()
    {
        StackFrameVector stack;
        m_facade->getDataController().getStackFrames(false, false, stack);
        std::vector<std::string> shown;
        for (const CStackFrame &frame : stack) {
            shown.push_back(std::to_string(frame.getLineNumber()) + "@" + std::to_string(frame.getAddress()));
        }
        return shown;
    }

    std::shared_ptr<CDebugFacade> m_facade;
};

// The calls end in four ways: by returning, by a division by zero, at a breakpoint and by an
// abort. Afterwards registers, frames, status and locals must be as before, and the program must
// run on correctly.
TEST_F(CallContextTest, theDebuggingSessionGoesOnAfterACallHoweverItEnds)
{
    struct Case {
        const char *name;
        int stopLine;  // a breakpoint in the called function, or 0
        std::function<void(Exec &)> call;
    };
    const Case cases[] = {
        {"normal end", 0, [](Exec &e) { EXPECT_EQ("42", e.call("twice", "21")); }},
        {"target exception", 0, [](Exec &e) { EXPECT_THROW(e.call("divide", "7", "0"), IllegalStateException); }},
        {"breakpoint in the callee", 4, [](Exec &e) { EXPECT_THROW(e.call("twice", "5"), IllegalStateException); }},
        {"aborted", 0, [this](Exec &) {
             // Uses a test case controller because spin loops forever: run() has to come back
             // while it is still looping, so that abort() can end it.
             CTestCaseController endless(m_connection, "spin", "ret");
             endless.init();
             endless.run();
             endless.abort();
             endless.destroy();
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // Starts the program afresh and drops the breakpoints of the previous case, as the checks
        // below rely on the first pass of the loop.
        m_facade->reset();
        m_facade->deleteAll();
        m_facade->setBP(14, test::PROGRAM_NAME);
        m_facade->run(Exec::TOUT_10s);
        m_facade->stepOverHigh();
        ASSERT_EQ(lineAddress(15), pc());
        ASSERT_EQ(3, local("sum"));
        const std::map<std::string, DWORD> before = registers();
        const std::vector<std::string> stackBefore = frames();
        ASSERT_EQ(2u, stackBefore.size());
        // Set only now, after the session has reached its stopping point, so it can affect nothing
        // but the call.
        if (each.stopLine != 0) {
            m_facade->setBP(each.stopLine, test::PROGRAM_NAME);
        }

        each.call(m_facade->getExecutionController());

        EXPECT_EQ(before, registers());
        EXPECT_EQ(stackBefore, frames());
        const CPUStatus status = m_facade->getCPUStatus();
        EXPECT_TRUE(status.isStopped());
        EXPECT_TRUE(status.isStopReasonStep());
        EXPECT_EQ(3, local("sum"));
        EXPECT_EQ(3, local("n"));
        // Executes n = n - 1 in the interrupted function, taking n from 3 to 2, which proves that
        // it can really continue.
        m_facade->stepOverHigh();
        EXPECT_EQ(2, local("n"));
        m_facade->deleteAll();
        ASSERT_EQ(0, m_facade->runUntilExpression("sumdown", Exec::TOUT_10s));
        EXPECT_EQ(addressOf("sumdown"), pc());
        EXPECT_EQ(6u, global("total"));
    }
}

// The called function needs a context of its own, but the user's choice of frame has to survive
// it.
TEST_F(CallContextTest, theFrameSelectedForExpressionsStaysSelected)
{
    m_facade->setBP(15, test::PROGRAM_NAME);
    m_facade->run(Exec::TOUT_10s);
    CDataController2 frames(m_connection);
    frames.setStackFrameContext(0, 1);  // main's frame, where sum is unknown
    EXPECT_THROW(local("sum"), ParserException);
    EXPECT_EQ("42", m_facade->getExecutionController().call("twice", "21"));
    // Finding sum here would mean that the call had moved the selection back to the innermost
    // frame.
    EXPECT_THROW(local("sum"), ParserException);
    frames.setStackFrameContext(0, 0);
    EXPECT_EQ(3, local("sum"));
}

}  // namespace
}  // namespace callcontext_test
}  // namespace velm
