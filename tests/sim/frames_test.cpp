/*
 * Tests walking the call stack of a simulated target and evaluating expressions in a chosen frame,
 * and also which server versions offer StackUsage. The fixture compiles one small recursive
 * program and loads it. A test runs it to an address, lets walkFrames rebuild the chain of callers
 * from the program and the CPU's state, and may then point the evaluator at one of the frames.
 */
#include "target/frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/simcontrol.h"
#include "simroot.h"
#include "target/evaluator.h"
#include "target/program.h"
#include "target/target.h"

namespace duvasim {
namespace target {
namespace frames_test {
namespace {

const char PROGRAM[] =
    "int reached;\n"                      //  1
    "int sum(int n)\n"                    //  2
    "{\n"                                 //  3
    "    int here = n * 10;\n"            //  4
    "    if (n == 0) {\n"                 //  5
    "        reached = here + 1;\n"       //  6
    "        return here;\n"              //  7
    "    }\n"                             //  8
    "    return sum(n - 1) + here;\n"     //  9
    "}\n"                                 // 10
    "\n"                                  // 11
    "int main(void)\n"                    // 12
    "{\n"                                 // 13
    "    int total = sum(2);\n"           // 14
    "    return total;\n"                 // 15
    "}\n";                                // 16

class FramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = "f.c";
        partitions[0].m_sources.push_back(SourceText{"f.c", PROGRAM});
        m_program = compile(partitions).m_program;
        ASSERT_NE(nullptr, m_program);
        m_target.load(m_program);
        m_sum = m_program->findFunction("sum");
    }

    // The limit of 100000 ends the run when the address is never reached. A failed assertion
    // leaves only this helper, not the test that called it.
    void runTo(uint32_t address)
    {
        CodeBreakpoint stop;
        stop.m_dwAddress = address;
        m_target.setBreakpoint(stop);
        m_target.start(Target::MODE_FREE);
        m_target.runUntilStopped(100000);
        m_target.clearBreakpoint(address, false);
        ASSERT_EQ(address, m_target.pc());
    }

    // "function:line" of each frame, innermost first.
    std::vector<std::string> described()
    {
        std::vector<std::string> texts;
        for (const Frame &frame : walkFrames(*m_program, m_target.cpu())) {
            const LineEntry *row = m_program->lineAt(frame.m_dwCodeAddress);
            texts.push_back((frame.m_pFunction != nullptr ? frame.m_pFunction->m_strName : "?") + ":" +
                            (row != nullptr ? std::to_string(row->m_dwLine) : "-"));
        }
        return texts;
    }

    std::string text(const std::string &expression)
    {
        TypedValue value;
        std::string out;
        m_target.evaluator().evaluate(expression, value, out);
        return out;
    }

    std::shared_ptr<const Program> m_program;
    Target m_target;
    const Function *m_sum = nullptr;
};

TEST_F(FramesTest, AtTheEntryOnlyTheStartupCodeIsThere)
{
    EXPECT_EQ(std::vector<std::string>({"?:-"}), described());
}

TEST_F(FramesTest, AtTheClosingReturnTheCallerIsFoundThroughTheLinkRegister)
{
    // The first return of sum is the deepest call's.
    runTo(m_sum->m_dwHigh - INSTRUCTION_SIZE);
    ASSERT_TRUE(isFrameless(*m_sum, m_target.pc()));
    EXPECT_EQ(std::vector<std::string>({"sum:10", "sum:9", "sum:9", "main:14"}), described());
    EXPECT_EQ("0", text("n"));
    const std::vector<Frame> frames = walkFrames(*m_program, m_target.cpu());
    m_target.evaluator().selectFrame(frames[1].m_dwFrameBase, frames[1].m_dwCodeAddress);
    EXPECT_EQ("1", text("n"));
}

TEST_F(FramesTest, ABrokenFrameChainEndsTheWalk)
{
    runTo(m_program->addressesOfLine(0, 6).front());
    ASSERT_EQ(4u, described().size());
    // The frame of sum(1) names a caller's FP below its own.
    const uint32_t outer = walkFrames(*m_program, m_target.cpu())[1].m_dwFrameBase;
    // A caller's frame must lie higher than its callee's. The word at the frame base of sum(1) now
    // points 64 bytes lower, so the walk stops after that frame and loses sum(2) and main.
    ASSERT_EQ(ACCESS_OK, m_target.memory().store(outer, 4, outer - 64));
    EXPECT_EQ(std::vector<std::string>({"sum:6", "sum:9"}), described());
}

TEST_F(FramesTest, BreakpointConditionsKeepTheCpusFrame)
{
    runTo(m_program->addressesOfLine(0, 6).front());
    const std::vector<Frame> frames = walkFrames(*m_program, m_target.cpu());
    m_target.evaluator().selectFrame(frames[2].m_dwFrameBase, frames[2].m_dwCodeAddress);
    ASSERT_EQ("2", text("n"));
    // Frame 2 is sum(2), where n == 0 is false. The condition has to be judged in the CPU's frame,
    // sum(0), and the selected frame must be back in place afterwards.
    bool isTrue = false;
    std::string reason;
    ASSERT_TRUE(m_target.evaluator().isTrue("n == 0", isTrue, reason)) << reason;
    EXPECT_TRUE(isTrue);
    EXPECT_EQ("2", text("n"));
}

TEST(StackUsageGateTest, AServerOlderThanTheOperationAnswersNotImplemented)
{
    struct Case {
        // The top byte does not count towards the version: 0x7F011101 is treated like 0x11101 and
        // is too old, although as a plain number it exceeds 0x11102.
        DWORD m_dwServerVersion;
        HRESULT m_hrExpected;
    };
    // Without a program a server that has the operation refuses to measure.
    const Case cases[] = {{0x11101, E_NOTIMPL}, {0x7F011101, E_NOTIMPL}, {0x11102, DUVALINK_E_NOT_AVAILABLE}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_dwServerVersion);
        velm::test::SimControl sim;
        sim.setServerVersion(each.m_dwServerVersion);
        velm::test::SimRoot root(sim);
        ASSERT_EQ(S_OK, root.attachToProcess(sim.createInstance("/tmp/gate.xjrf").processId));
        DuvalinkDebug2 *debug2 = root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
        ASSERT_NE(nullptr, debug2);
        sim.clearJournal();
        SStackUsage usage = SStackUsage();
        EXPECT_EQ(each.m_hrExpected, debug2->StackUsage(5, &usage));
        EXPECT_EQ("DuvalinkDebug2::StackUsage(5, ptr)\n", sim.journal());
        debug2->Release();
    }
}

}  // namespace
}  // namespace frames_test
}  // namespace target
}  // namespace duvasim
