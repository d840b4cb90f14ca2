// A test's end is its function's return onto the startup code's halt (for
// the system test, main's): a client that stops the target and moves the PC
// there, by any way a client moves it, or a return that comes there with
// the stack elsewhere (a return address overwritten in memory), aborts the
// run instead of ending it, and the test interface names what happened
// (GetInfo item infoRunEnd). A client's move inside the function, or a
// write of another register, leaves the test its own end. Clients move the
// PC only through the target's counted door (Target::gotoAddress): a scan
// of the simulator's sources fails on a move past it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"
#include "sourcescan.h"
#include "testinterfacefixture.h"

namespace velm {
namespace test {
namespace runend_test {
namespace {

// Line numbers matter: the return statements below are found by them.
const char PROGRAM[] =
    "int stop;\n"                                  // 1
    "int spin(void)\n"                             // 2
    "{\n"                                          // 3
    "    while (!stop) {\n"                        // 4
    "    }\n"                                      // 5
    "    return 1;\n"                              // 6
    "}\n"                                          // 7
    "int inner(void)\n"                            // 8
    "{\n"                                          // 9
    "    while (!stop) {\n"                        // 10
    "    }\n"                                      // 11
    "    return 2;\n"                              // 12
    "}\n"                                          // 13
    "int outer(void)\n"                            // 14
    "{\n"                                          // 15
    "    return inner() + 1;\n"                    // 16
    "}\n"                                          // 17
    "int main(void)\n"                             // 18
    "{\n"                                          // 19
    "    return outer();\n"                        // 20
    "}\n";                                         // 21
const DWORD LINE_SPIN_RETURN = 6;

const char OWN[] = "";
const char SET_BY_CLIENT[] = "A client set the PC to the end address 0x00010008 (_halt).";

class RunEndTest : public TestInterfaceFixture {
public:
    using TestInterfaceFixture::m_test;

    RunEndTest() : TestInterfaceFixture("/work/ws/runend.xjrf", PROGRAM) {}

    void SetUp() override
    {
        TestInterfaceFixture::SetUp();
        m_debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        ASSERT_NE(nullptr, m_debug);
        BYTE area = 0;
        DWORD size = 0;
        SType type = {0, 0};
        ASSERT_EQ(S_OK, m_debug->GetAddress(DuvalinkDebug::gafLabels, "_halt", &area, &m_halt, &size, &type));
        ASSERT_EQ(0x00010008u, m_halt);
    }
    void TearDown() override
    {
        if (m_debug != nullptr) {
            m_debug->Release();
        }
        TestInterfaceFixture::TearDown();
    }

    DWORD reg(const char *name)
    {
        SValue value;
        std::memset(&value, 0, sizeof(value));
        SType type = {SType::tUnsigned, 32};
        EXPECT_EQ(S_OK, m_debug->ReadRegister(0, name, &value, &type));
        return value.m_dwValue;
    }
    HRESULT setReg(const char *name, DWORD word)
    {
        SValue value;
        std::memset(&value, 0, sizeof(value));
        value.m_dwValue = word;
        const SType type = {SType::tUnsigned, 32};
        return m_debug->WriteRegister(0, name, &value, &type);
    }
    HRESULT evaluate(const std::string &expression)
    {
        char text[256] = "";
        SValue value;
        SType type = {0, 0};
        return m_debug->Evaluate(0, expression.c_str(), text, sizeof(text), &value, &type);
    }
    // The run's end as the test interface reports it: its number and text.
    std::string runEnd()
    {
        DWORD value = 7;
        char text[256] = "unwritten";
        EXPECT_EQ(S_OK, m_test->GetInfo(DuvalinkTest::infoRunEnd, &value, text, sizeof(text)));
        EXPECT_EQ(*text == '\0' ? 0u : 1u, value);
        return text;
    }

    struct SEndCase {
        const char *m_pszName;
        // The function under test, or main for the system test.
        const char *m_pszFunction;
        // What another client does to the stopped target before it runs it again.
        std::function<void(RunEndTest &)> m_act;
        DWORD m_eState;
        // What the test interface reports of the run's end ("" when it was its own).
        std::string m_strRunEnd;
        // The test case's return value afterwards.
        const char *m_pszReturnValue;
    };

    // Runs the test (a test case of the function, or the system test for
    // main) into its loop, where another client stops the target, acts and
    // runs it again; answers the state that the test then reaches.
    DWORD runWith(const SEndCase &c, DWORD &handle)
    {
        const bool isSystem = std::string(c.m_pszFunction) == "main";
        EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rReset, 0, 0));
        handle = 0;
        if (isSystem) {
            EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestInit, 0));
            EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestRun, 0));
        } else {
            handle = create(c.m_pszFunction);
            EXPECT_EQ(S_OK, m_test->CreateReturnValue(handle, "rv"));
            EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
            EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
        }
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateRunning), state(handle));
        EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStop, 0, 0));
        c.m_act(*this);
        EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rRun, 0, 0));
        DWORD reached = state(handle);
        for (int polls = 0; reached == DuvalinkTest::stateRunning && polls < 100; ++polls) {
            reached = state(handle);
        }
        return reached;
    }

    DuvalinkDebug *m_debug = nullptr;
    ADDRESS_64 m_halt = 0;
};

TEST_F(RunEndTest, TheEndCountsOnlyAsTheFunctionsReturn)
{
    const auto toHalt = [](RunEndTest &t) {
        EXPECT_EQ(S_OK, t.setReg("r0", 100));
        EXPECT_EQ(S_OK, t.setReg("pc", t.m_halt));
    };
    const auto gotoHalt = [](RunEndTest &t) {
        EXPECT_EQ(S_OK, t.m_debug->RunControl(DuvalinkDebug::rGoto, 0, t.m_halt));
    };
    const auto assignHalt = [](RunEndTest &t) { EXPECT_EQ(S_OK, t.evaluate("pc = 0x10008")); };
    const auto modifyHalt = [](RunEndTest &t) {
        char text[64] = "";
        EXPECT_EQ(S_OK, t.m_test->ModifyExpression(0, "pc", text, sizeof(text), "0x10008"));
    };
    // SP as the function's return would leave it (above the frame's saved
    // FP and LR), the PC at the end: the PC's move still tells.
    const auto returnLike = [](RunEndTest &t) {
        EXPECT_EQ(S_OK, t.setReg("sp", t.reg("fp") + 8));
        EXPECT_EQ(S_OK, t.setReg("pc", t.m_halt));
    };
    // inner's saved return address, at FP + 4, made the end's: inner
    // returns there with its callers' frames still on the stack.
    const auto returnAddressInMemory = [](RunEndTest &t) {
        const std::string slot = "*(unsigned int *)" + std::to_string(t.reg("fp") + 4);
        EXPECT_EQ(S_OK, t.evaluate(slot + " = 0x10008"));
        EXPECT_EQ(S_OK, t.evaluate("stop = 1"));
    };
    // The function's own return statement, in its own frame.
    const auto pastTheLoop = [](RunEndTest &t) {
        ADDRESS_64 addresses[4] = {};
        DWORD count = 4;
        EXPECT_EQ(S_OK, t.m_debug->GetSourceAddress(0, "prog.c", LINE_SPIN_RETURN, addresses, &count));
        EXPECT_EQ(S_OK, t.setReg("pc", addresses[0]));
    };
    const auto r0AndStop = [](RunEndTest &t) {
        EXPECT_EQ(S_OK, t.setReg("r0", 100));
        EXPECT_EQ(S_OK, t.evaluate("stop = 1"));
    };
    const DWORD aborted = DuvalinkTest::stateAborted;
    const DWORD ended = DuvalinkTest::stateEnded;
    const std::string innerAtEnd = "The CPU came to the end address 0x00010008 (_halt) with SP ";
    const SEndCase cases[] = {
        {"r0 and the PC written as registers", "spin", toHalt, aborted, SET_BY_CLIENT, "0"},
        {"a goto", "spin", gotoHalt, aborted, SET_BY_CLIENT, "0"},
        {"an assignment in an expression", "spin", assignHalt, aborted, SET_BY_CLIENT, "0"},
        {"the test interface's assignment", "spin", modifyHalt, aborted, SET_BY_CLIENT, "0"},
        {"SP and the PC as a return leaves them", "spin", returnLike, aborted, SET_BY_CLIENT, "0"},
        {"a return address overwritten in memory", "outer", returnAddressInMemory, aborted, innerAtEnd, "0"},
        {"a move past the loop in the function", "spin", pastTheLoop, ended, OWN, "1"},
        {"r0 written, the loop left by itself", "spin", r0AndStop, ended, OWN, "1"},
        {"the system test: the PC written", "main", toHalt, aborted, SET_BY_CLIENT, ""},
        {"the system test: a goto", "main", gotoHalt, aborted, SET_BY_CLIENT, ""},
        {"the system test: a return address overwritten", "main", returnAddressInMemory, aborted, innerAtEnd, ""},
        {"the system test: main returns", "main", r0AndStop, ended, OWN, ""},
    };
    for (const SEndCase &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        DWORD handle = 0;
        EXPECT_EQ(c.m_eState, runWith(c, handle));
        const std::string reported = runEnd();
        EXPECT_EQ(c.m_strRunEnd, reported.substr(0, c.m_strRunEnd.size()));
        EXPECT_EQ(c.m_strRunEnd.empty(), reported.empty());
        if (handle != 0) {
            char text[64] = "";
            EXPECT_EQ(S_OK, m_test->EvaluateExpression(0, "rv", text, sizeof(text)));
            EXPECT_EQ(std::string(c.m_pszReturnValue), text);
            if (c.m_eState == aborted) {
                // It can not go on.
                EXPECT_NE(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
                EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::errorInvalidTransition), lastError().m_dwCode);
            }
            EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
            continue;
        }
        if (c.m_eState == aborted) {
            // The system test can not go on either, and a stop leaves it so.
            EXPECT_NE(S_OK, m_test->Control(DuvalinkTest::controlSystemTestRun, 0));
            EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestStop, 0));
            EXPECT_EQ(aborted, state(0));
        }
        EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestClean, 0));
        EXPECT_EQ("", runEnd());
    }
}

// A new run starts with its own end again, and a move of the PC before the
// run began is not the run's.
TEST_F(RunEndTest, EachRunJudgesItsOwnEnd)
{
    const SEndCase forged = {"forged", "spin", [](RunEndTest &t) { EXPECT_EQ(S_OK, t.setReg("pc", t.m_halt)); },
                             DuvalinkTest::stateAborted, SET_BY_CLIENT, "0"};
    DWORD handle = 0;
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateAborted), runWith(forged, handle));
    EXPECT_EQ(SET_BY_CLIENT, runEnd());
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseClean, handle));
    EXPECT_EQ("", runEnd());
    EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rGoto, 0, m_halt));
    EXPECT_EQ(S_OK, evaluate("stop = 1"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
    EXPECT_EQ("", runEnd());
}

// The runner's own stop of a system test (its end condition's time) may
// come before any status read saw where the CPU went: what the CPU came to
// at the end address stays the run's.
TEST_F(RunEndTest, ASystemTestsStopKeepsWhatItsEndAddressTold)
{
    const auto toHalt = [](RunEndTest &t) { EXPECT_EQ(S_OK, t.setReg("pc", t.m_halt)); };
    const struct {
        const char *m_pszName;
        std::function<void(RunEndTest &)> m_act;
        // Whether a call of the debug interface ran the CPU before the stop.
        bool m_isRun;
        DWORD m_eState;
        std::string m_strRunEnd;
    } cases[] = {
        {"the PC moved onto the end", toHalt, true, DuvalinkTest::stateAborted, SET_BY_CLIENT},
        {"the PC moved onto the end, stopped before the CPU ran", toHalt, false, DuvalinkTest::stateAborted,
         SET_BY_CLIENT},
        {"main returned", [](RunEndTest &t) { EXPECT_EQ(S_OK, t.evaluate("stop = 1")); }, true,
         DuvalinkTest::stateEnded, OWN},
        {"the CPU stopped in main's loop", [](RunEndTest &) {}, true, DuvalinkTest::stateStop, OWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rReset, 0, 0));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestInit, 0));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestRun, 0));
        EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStop, 0, 0));
        c.m_act(*this);
        EXPECT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rRun, 0, 0));
        if (c.m_isRun) {
            // Another call of the debug interface runs the CPU's next slice.
            SCPUStatus status;
            std::memset(&status, 0, sizeof(status));
            EXPECT_EQ(S_OK, m_debug->GetStatus(0, &status));
        }
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestStop, 0));
        EXPECT_EQ(c.m_eState, state(0));
        EXPECT_EQ(c.m_strRunEnd, runEnd());
        EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlSystemTestClean, 0));
    }
}

// A move of the PC past the counted door, in one source's code: "name at
// line n".
std::vector<std::string> pcMovesPastTheDoor(const std::string &code)
{
    static const std::set<std::string> MOVES = {"branchTo", "setPC", "restoreContext"};
    const std::vector<sourcescan::Token> all = sourcescan::tokens(code);
    std::vector<std::string> found;
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        const std::string &access = all[i - 1].m_strText;
        if (MOVES.count(all[i].m_strText) != 0 && all[i + 1].m_strText == "(" && (access == "." || access == "->")) {
            found.push_back(all[i].m_strText + " at line " + std::to_string(sourcescan::lineOf(code, all[i].m_offset)));
        }
    }
    return found;
}

TEST(RunEndScanTest, TheScanFindsEveryMoveAndNoLookAlike)
{
    const struct {
        const char *m_pszName;
        const char *m_pszCode;
        std::vector<std::string> m_found;
    } cases[] = {
        {"a branch of a target", "target.branchTo(address);", {"branchTo at line 1"}},
        {"the CPU's PC", "\ntarget.cpu().setPC(pc);", {"setPC at line 2"}},
        {"a context through a pointer", "m_target->restoreContext(saved);", {"restoreContext at line 1"}},
        {"the counted door", "target.gotoAddress(address); m_target.gotoAddress(a);", {}},
        {"a declaration", "bool branchTo(uint32_t address);\nvoid setPC(uint32_t pc) { m_dwPC = pc; }", {}},
        {"names in comments and texts", "// target.branchTo(a);\nconst char *t = \"cpu.setPC(1)\";", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_found, pcMovesPastTheDoor(sourcescan::stripped(c.m_pszCode)));
    }
}

TEST(RunEndScanTest, EveryClientsMoveOfThePcPassesTheDoor)
{
    const std::vector<sourcescan::SourceFile> sources = sourcescan::sourcesBelow(VELM_SOURCE_DIR "/duvalink/sim");
    ASSERT_FALSE(sources.empty());
    // The target and its CPU, and the test interface's own transfers of
    // control (a test's call, a stub's return, giving the CPU back).
    const std::set<std::string> owners = {"target/target.cpp", "target/cpu.cpp", "testfacet.cpp",
                                          "test/userstubs.cpp"};
    size_t owned = 0;
    for (const sourcescan::SourceFile &source : sources) {
        if (owners.count(source.m_strPath) != 0) {
            ++owned;
            continue;
        }
        SCOPED_TRACE(source.m_strPath);
        EXPECT_EQ(std::vector<std::string>(), pcMovesPastTheDoor(source.m_strCode));
    }
    EXPECT_EQ(owners.size(), owned);
}

}  // namespace
}  // namespace runend_test
}  // namespace test
}  // namespace velm
