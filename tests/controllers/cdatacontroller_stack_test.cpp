/*
 * Runs a small recursive program on a simulated target and checks how the controllers list its
 * stack frames, evaluate variables in a chosen frame and measure stack use. The frame tests stop
 * in sum(0), where the stack holds three calls of sum above main, and compare what the controllers
 * answer with the lines and values that follow from the program text. The stack-usage tests
 * configure an area, seed it, run and then measure, and that order matters because the measurement
 * rests on what the run overwrote. Several tests also read the simulator's journal to see which
 * calls went out and with which arguments.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cdatacontroller2.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cidecontroller.h"
#include "targetfixture.h"

namespace velm {
namespace cdatacontroller_stack_test {
namespace {

using test::TargetFixture;
using test::dataItem;

const DuvalinkDebug::EAccessFlags MONITOR = DuvalinkDebug::fMonitor;
// The stack spans 0x10000 bytes. The top is exclusive, so a size is top minus base, and since the
// stack grows down, the bytes in use are top minus SP.
const DWORD STACK_BASE = 0x20F00000;
const DWORD STACK_TOP = 0x20F10000;

// Line numbers matter: tests stop on them and read them from the frames.
// The frame of sum is its 8 bytes of here, with no padding below that the
// run would leave unwritten, so its deepest word is the deepest use.
const char RECURSIVE_PROGRAM[] =
    "int reached;\n"                      //  1
    "int sum(int n)\n"                    //  2
    "{\n"                                 //  3
    "    long long here = n * 10;\n"      //  4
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

// For the innermost frame the line is where the CPU stands; for a caller it is the line of the
// call still in progress.
struct ExpectedFrame {
    const char *m_pszFunction;
    int m_line;
};

class StackTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // The base class goes first: the load and the controllers below work on the connection it
        // provides.
        TargetFixture::SetUp();
        load(RECURSIVE_PROGRAM);
        m_data = std::make_shared<CDataController>(m_connection);
        m_data2 = std::make_shared<CDataController2>(m_connection);
        m_exec = std::make_shared<CExecutionController>(m_connection);
        m_bp = std::make_shared<CBreakpointController>(m_connection);
    }

    // Stops in the deepest call, sum(0), at line 6.
    void stopInDeepestCall()
    {
        m_bp->setBP(6, test::PROGRAM_NAME);
        m_exec->run(CExecutionController::TOUT_10s);
        m_bp->deleteAll();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(lineAddress(6), pc());
    }

    void expectFrames(const StackFrameVector &frames, const std::vector<ExpectedFrame> &expected,
                      const std::string &fileName)
    {
        // The sizes must agree before the loop, which indexes expected by the position in frames.
        ASSERT_EQ(expected.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(expected[i].m_pszFunction, frames[i].getFunction().getName());
            EXPECT_EQ(expected[i].m_line, frames[i].getLineNumber());
            EXPECT_EQ(fileName, frames[i].getFileName());
            EXPECT_EQ(0, frames[i].getMemArea());
            EXPECT_EQ(0, frames[i].getPartition());
        }
    }

    // Evaluates in whichever frame is selected at the moment, so the result depends on an earlier
    // setStackFrameContext, step or run.
    std::string evaluated(const std::string &expression) { return m_data->evaluate(MONITOR, expression).getResult(); }

    std::string absolutePath() const { return m_folder.path() + "/" + test::PROGRAM_NAME; }

    std::shared_ptr<CDataController> m_data;
    std::shared_ptr<CDataController2> m_data2;
    std::shared_ptr<CExecutionController> m_exec;
    std::shared_ptr<CBreakpointController> m_bp;
};

TEST_F(StackTest, FramesThreeCallsDeepInARecursiveFunction)
{
    stopInDeepestCall();
    const std::vector<ExpectedFrame> all = {{"sum", 6}, {"sum", 9}, {"sum", 9}, {"main", 14}};
    struct Case {
        bool m_isActiveFrameOnly;
        bool m_isAbsPaths;
    };
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string("active only ") + (each.m_isActiveFrameOnly ? "1" : "0") + ", absolute " +
                     (each.m_isAbsPaths ? "1" : "0"));
        // The list starts with three entries, so the size check, 1 or 4, fails if getStackFrames
        // appends instead of replacing.
        StackFrameVector frames(3);
        m_data->getStackFrames(each.m_isActiveFrameOnly, each.m_isAbsPaths, frames);
        // With the active frame only, the range ends one past the first entry and leaves just
        // {"sum", 6}.
        const std::vector<ExpectedFrame> expected(all.begin(), each.m_isActiveFrameOnly ? all.begin() + 1 : all.end());
        expectFrames(frames, expected, each.m_isAbsPaths ? absolutePath() : std::string(test::PROGRAM_NAME));
    }

    StackFrameVector frames;
    m_data->getStackFrames(false, false, frames);
    ASSERT_EQ(4u, frames.size());
    EXPECT_EQ(static_cast<int64_t>(pc()), frames[0].getAddress());
    // Both callers of sum resume at the same place, after the call of line 9.
    EXPECT_EQ(frames[1].getAddress(), frames[2].getAddress());
    EXPECT_GT(frames[1].getAddress(), static_cast<int64_t>(lineAddress(9)));
    EXPECT_GT(frames[3].getAddress(), static_cast<int64_t>(lineAddress(14)));
    EXPECT_LT(frames[3].getAddress(), static_cast<int64_t>(lineAddress(15)));

    const CFunction sum = frames[0].getFunction();
    EXPECT_EQ("sum", sum.getName());
    EXPECT_EQ("\"prog.c#\"sum,,prog.c", sum.getQualifiedName());
    EXPECT_EQ("int", sum.getReturnType());
    ASSERT_EQ(1u, sum.getParameters().size());
    EXPECT_EQ("n", sum.getParameters()[0].getName());
    EXPECT_EQ("int", sum.getParameters()[0].getType());
    // The parameter n is not repeated among the locals.
    ASSERT_EQ(1u, sum.getLocalVars().size());
    EXPECT_EQ("here", sum.getLocalVars()[0].getName());
    // The 1 put in beforehand shows that the call clears the list it is given. The same check
    // below uses main, whose list also comes back empty.
    AddressVector callList = {1};
    sum.getCallsToFunction(callList);
    EXPECT_TRUE(callList.empty());
    callList = {1};
    frames[3].getFunction().getCallsFromFunction(callList);
    EXPECT_TRUE(callList.empty());

    const std::vector<std::string> sent = calls("DuvalinkEclipse::GetStackFrameInfo");
    ASSERT_FALSE(sent.empty());
    // Index 3 is the fourth request, which belongs to the case {true, true}, so both choices show
    // up together in the one flags argument.
    EXPECT_EQ("0x3", sent[3].substr(0, 3));
    EXPECT_EQ(0, m_sim.liveEclipseRoots());
}

TEST_F(StackTest, AStopInsideAPrologueFindsItsCallerThroughTheLinkRegister)
{
    const ADDRESS_64 sum = addressOf("sum");
    // This stops on the first instruction of sum(2), before the function has set up its frame, so
    // the caller can not yet be found from the stack contents of sum.
    m_exec->runUntilAddress(0, sum, CExecutionController::TOUT_10s);
    ASSERT_EQ(sum, pc());
    StackFrameVector frames;
    m_data->getStackFrames(false, false, frames);
    expectFrames(frames, {{"sum", 2}, {"main", 14}}, test::PROGRAM_NAME);
    EXPECT_EQ(static_cast<int64_t>(sum), frames[0].getAddress());
    // The parameter must be readable already here, before the prologue has run.
    EXPECT_EQ("2", evaluated("n"));

    // The next entry is one recursion deeper: its caller is sum itself.
    m_exec->stepInst();
    m_exec->runUntilAddress(0, sum, CExecutionController::TOUT_10s);
    m_data->getStackFrames(false, false, frames);
    expectFrames(frames, {{"sum", 2}, {"sum", 9}, {"main", 14}}, test::PROGRAM_NAME);
    EXPECT_EQ("1", evaluated("n"));
    m_data2->setStackFrameContext(0, 1);
    EXPECT_EQ("2", evaluated("n"));
    EXPECT_EQ("20", evaluated("here"));
}

TEST_F(StackTest, EvaluatesInAnOuterFrameUntilAStepResetsTheSelection)
{
    stopInDeepestCall();
    struct Case {
        DWORD m_context;
        const char *m_pszN;
        const char *m_pszHere;
    };
    // Frame k belongs to sum(k), so n is k and here is 10 * k. Going from 2 to 0 and back to 2
    // shows that the context counts from the CPU's frame, not from the previous selection.
    const Case cases[] = {{1, "1", "10"}, {2, "2", "20"}, {0, "0", "0"}, {2, "2", "20"}};
    for (const Case &each : cases) {
        SCOPED_TRACE("frame " + std::to_string(each.m_context));
        m_data2->setStackFrameContext(0, each.m_context);
        EXPECT_EQ(each.m_pszN, evaluated("n"));
        EXPECT_EQ(each.m_pszHere, evaluated("here"));
    }
    // An assignment in the selected frame writes that frame's variable.
    m_data->modify(MONITOR, "here", "25");
    m_data2->setStackFrameContext(0, 0);
    EXPECT_EQ("0", evaluated("here"));
    // Frame 3 is main, which has no n.
    m_data2->setStackFrameContext(0, 3);
    EXPECT_THROW(evaluated("n"), IException);

    // Frame 3 was selected, where n just failed; that n now reads 0 shows the step went back to
    // frame 0. The assigned 25 must survive the step.
    m_exec->stepInst();
    EXPECT_EQ("0", evaluated("n"));
    m_data2->setStackFrameContext(0, 2);
    EXPECT_EQ("25", evaluated("here"));
    // Running and resetting select the CPU's frame again.
    m_data2->setStackFrameContext(0, 2);
    // sum(0) returns into sum(1), which becomes the CPU's frame, so n is 1. Had the selection of
    // frame 2 stayed, the answer would not be 1.
    m_exec->runUntilReturn();
    EXPECT_EQ("1", evaluated("n"));
    m_data2->setStackFrameContext(0, 1);
    m_exec->reset();
    // After the reset the CPU is no longer inside sum, so no n is in scope.
    EXPECT_THROW(evaluated("n"), IException);
}

TEST_F(StackTest, AFrameBeyondTheStackIsRefused)
{
    stopInDeepestCall();
    try {
        // The stack has frames 0 to 3, so 4 is the first context out of range.
        m_data2->setStackFrameContext(0, 4);
        FAIL() << "no exception";
    } catch (const IOException &e) {
        EXPECT_NE(std::string(e.what()).find("Frame 4 does not exist: the stack has 4 frame(s)."), std::string::npos)
            << e.what();
        // The exception carries the refused arguments by name, besides the message.
        EXPECT_EQ("4", dataItem(e, "context"));
        EXPECT_EQ("0", dataItem(e, "flags"));
    }
    // A refused selection leaves evaluation in the CPU's frame, sum(0).
    EXPECT_EQ("0", evaluated("n"));
}

TEST_F(StackTest, AFailingFrameRequestLeavesTheListEmpty)
{
    stopInDeepestCall();
    m_sim.failNext("DuvalinkEclipse::GetStackFrameInfo", DUVALINK_E_ERROR);
    // The two entries put in beforehand must be gone after the failure, so a caller can not
    // mistake old frames for an answer.
    StackFrameVector frames(2);
    EXPECT_THROW(m_data->getStackFrames(false, true, frames), IException);
    EXPECT_TRUE(frames.empty());
}

TEST_F(StackTest, TheDeepestUseOfARunIsMeasured)
{
    // Seeded before the run, or in the deepest call: then only the free
    // stack below SP is seeded, and the frames above it stay intact.
    for (const bool isSeededInDeepestCall : {false, true}) {
        SCOPED_TRACE(isSeededInDeepestCall ? "seeded in the deepest call" : "seeded before the run");
        m_exec->reset();
        m_data->configureStackUsage("0x20F00000", "0x20F10000", 0x5A);
        // Cleared in each pass, after configuring, so that the count below covers one seeding and
        // one measurement.
        m_sim.clearJournal();
        if (!isSeededInDeepestCall) {
            m_data->seedStack();
        }
        m_bp->setBP(6, test::PROGRAM_NAME);
        m_exec->run(CExecutionController::TOUT_10s);
        // SP is read in sum(0), the deepest point of the program, and serves as the independent
        // figure that the measured use must match.
        const DWORD deepestSP = m_sim.readRegister(m_ide.processId, "sp");
        if (isSeededInDeepestCall) {
            m_data->seedStack();
        }
        m_bp->deleteAll();
        m_exec->run(CExecutionController::TOUT_10s);
        // main returns 20 + 10 + 0 = 30 in r0. In the second pass this also shows that seeding
        // under live frames did not overwrite their values of here.
        ASSERT_EQ("30", std::to_string(m_sim.readRegister(m_ide.processId, "r0")));

        const CStackUsage usage = m_data->getStackUsage();
        EXPECT_EQ(STACK_BASE, usage.getBase());
        EXPECT_EQ(STACK_TOP - STACK_BASE, usage.getSize());
        EXPECT_EQ(STACK_TOP - deepestSP, usage.getUsed());
        const std::vector<std::string> sent = calls("DuvalinkDebug2::StackUsage");
        ASSERT_EQ(2u, sent.size());
        // The journal keeps the order of the calls: the seeding comes first, then the measurement,
        // told apart by their first argument.
        EXPECT_EQ("2", sent[0].substr(0, 1));
        EXPECT_EQ("5", sent[1].substr(0, 1));
    }
}

TEST_F(StackTest, TheAreaMayBeGivenByExpressionsAndAppliesWithoutCommit)
{
    // Start and End are evaluated when the stack is seeded and measured.
    m_data->configureStackUsage(0x20F08000, 0x20F10000);
    CIDEController ide(m_connection);
    ide.setOption("/IDE/Debug.StackUsage.Start", std::string("0x20F00000 + 0x8000"));
    // The term (reached & 0) adds nothing to the value, 0x20F10000, but it names a variable of the
    // program, so the text has to be evaluated and not just parsed as a number.
    ide.setOption("/IDE/Debug.StackUsage.End", std::string("0x20F10000 - (reached & 0)"));
    m_data->seedStack();
    m_exec->run(CExecutionController::TOUT_10s);
    const CStackUsage usage = m_data->getStackUsage();
    EXPECT_EQ(0x20F08000u, usage.getBase());
    EXPECT_EQ(0x8000u, usage.getSize());
    EXPECT_GT(usage.getUsed(), 0u);
    EXPECT_LT(usage.getUsed(), 0x100u);
    // The journal was not cleared in this test, so this covers every option call so far: none may
    // be the commit, and yet the new area was used.
    for (const std::string &sent : calls("DuvalinkIDE3::Option")) {
        EXPECT_NE("0x400000F0", sent.substr(0, 10));
    }
}

// The evaluator answers addresses for pointers; they bound the area as well.
TEST_F(StackTest, TheAreaMayBeBoundedByAddresses)
{
    // The pointer difference is 0, so the end stays at 0x20F10000, but both bounds come back as
    // addresses and not as plain integers.
    m_data->configureStackUsage("(char *)0x20F08000", "(char *)0x20F10000 - (&reached - &reached)", 0xCC);
    m_data->seedStack();
    m_exec->run(CExecutionController::TOUT_10s);
    const CStackUsage usage = m_data->getStackUsage();
    EXPECT_EQ(0x20F08000u, usage.getBase());
    EXPECT_EQ(0x8000u, usage.getSize());
    EXPECT_GT(usage.getUsed(), 0u);
}

TEST_F(StackTest, OnlyTheTemporaryControllersRecordThemselves)
{
    stopInDeepestCall();
    record();
    // The address form records its bounds as lowercase hexadecimal text and its pattern as a
    // number.
    m_data->configureStackUsage(0x20F00000, 0x20F10000, 1);
    m_data->seedStack();
    m_data->getStackUsage();
    StackFrameVector frames;
    m_data->getStackFrames(true, false, frames);
    std::vector<std::string> lines = recorded("ideCtrl");
    const std::vector<std::string> comments = recorded("# Dtor");
    // The destructor lines come from a second search and are appended, so the comparison fixes the
    // order within each group but not between the two.
    lines.insert(lines.end(), comments.begin(), comments.end());
    EXPECT_EQ((std::vector<std::string>{"ideCtrl = vcFactory.getIdeCtrl()",
                                        "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Use\", \"1\");",
                                        "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Pattern\", 1);",
                                        "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Position\", \"End\");",
                                        "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Start\", \"0x20f00000\");",
                                        "ideCtrl.setOption(\"/IDE/Debug.StackUsage.End\", \"0x20f10000\");",
                                        "# Dtor: ~CIDEController", "# Dtor: ~CDataController2",
                                        "# Dtor: ~CDataController"}),
              lines);
}

TEST_F(StackTest, BadStackUsageSettingsAreRefusedClearly)
{
    struct Case {
        const char *m_pszStart;
        const char *m_pszEnd;
        const char *m_pszMessage;
    };
    // In order: two empty texts switch the feature off; a start 4 bytes below the stack's base; a
    // start above its end; a name that the program does not have.
    const Case cases[] = {
        {"", "", "the option /IDE/Debug.StackUsage.Use is off."},
        {"0x20EFFFFC", "0x20F10000", "is not a part of the stack 0x20F00000..0x20F10000."},
        {"0x20F08000", "0x20F04000", "The stack-usage area 0x20F08000..0x20F04000"},
        {"nosuchname", "0x20F10000", "The stack-usage start 'nosuchname' can not be evaluated"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszStart);
        // Configuring accepts all of these texts; the refusal comes only when seedStack uses them.
        m_data->configureStackUsage(each.m_pszStart, each.m_pszEnd, 0xCC);
        try {
            m_data->seedStack();
            FAIL() << "no exception";
        } catch (const IException &e) {
            // The message names the call that failed as well as the cause, and both parts are
            // checked.
            EXPECT_NE(std::string(e.what()).find("velm::CDataController::seedStack() call failed!"),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(each.m_pszMessage), std::string::npos) << e.what();
        }
    }
}

TEST_F(StackTest, ConfiguringWritesTheOptionsInOrderAndOnlyTheTextFormCommits)
{
    struct Case {
        const char *m_pszName;
        // A callable per case lets the table exercise both overloads, the one taking texts and the
        // one taking addresses.
        std::function<void(CDataController &)> m_configure;
        std::vector<std::string> m_sent;
    };
    const std::string use = "0xF1, \"\", \"/IDE/Debug.StackUsage.Use\", {in=\"";
    const std::string commit = "0x400000F0, \"\", \"/IDE/Debug.StackUsage\"";
    // Each entry is only the beginning of a journal line. Empty or zero bounds write just Use, as
    // 0, and leave the other options alone. Without a pattern argument the address form sends 204,
    // which is 0xCC. Only the two text cases end with the commit.
    const Case cases[] = {
        {"texts", [](CDataController &c) { c.configureStackUsage("&reached", "0x20F10000", 7); },
         {use + "1\"", "0xF2, \"\", \"/IDE/Debug.StackUsage.Pattern\", {in=NULL, int=7,",
          "0xF1, \"\", \"/IDE/Debug.StackUsage.Position\", {in=\"End\"",
          "0xF1, \"\", \"/IDE/Debug.StackUsage.Start\", {in=\"&reached\"",
          "0xF1, \"\", \"/IDE/Debug.StackUsage.End\", {in=\"0x20F10000\"", commit}},
        {"empty texts", [](CDataController &c) { c.configureStackUsage("", "", 7); }, {use + "0\"", commit}},
        {"addresses", [](CDataController &c) { c.configureStackUsage(0x2000, 0x2400); },
         {use + "1\"", "0xF2, \"\", \"/IDE/Debug.StackUsage.Pattern\", {in=NULL, int=204,",
          "0xF1, \"\", \"/IDE/Debug.StackUsage.Position\", {in=\"End\"",
          "0xF1, \"\", \"/IDE/Debug.StackUsage.Start\", {in=\"0x2000\"",
          "0xF1, \"\", \"/IDE/Debug.StackUsage.End\", {in=\"0x2400\""}},
        {"zero addresses", [](CDataController &c) { c.configureStackUsage(0, 0, 1); }, {use + "0\""}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszName);
        m_sim.clearJournal();
        each.m_configure(*m_data);
        const std::vector<std::string> sent = calls("DuvalinkIDE3::Option");
        // The exact count rules out extra option calls, such as a commit after the address form,
        // and keeps the index into m_sent in range.
        ASSERT_EQ(each.m_sent.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(each.m_sent[i], sent[i].substr(0, each.m_sent[i].size()));
        }
    }
}

TEST_F(StackTest, AServerWithoutStackUsageIsReportedAsNotImplemented)
{
    // The version is changed before the second connection is made, and the test uses its own
    // controller on that connection instead of the one from SetUp.
    m_sim.setServerVersion(0x11101);
    ConnectionMgrSPtr old = std::make_shared<ConnectionMgr>(m_sim.folder());
    old->connect(m_ide.processId);
    CDataController data(old);
    data.configureStackUsage("", "0x20F10000", 0xCC);
    // Cleared after configuring, which still has to work on this server.
    m_sim.clearJournal();
    EXPECT_THROW(data.seedStack(), FeatureNotImplementedException);
    EXPECT_THROW(data.getStackUsage(), FeatureNotImplementedException);
    // Both calls must be refused before anything is sent, so the journal holds no trace of the
    // unsupported call.
    EXPECT_EQ(std::string::npos, m_sim.journal().find("DuvalinkDebug2::StackUsage"));
}

}  // namespace
}  // namespace cdatacontroller_stack_test
}  // namespace velm
