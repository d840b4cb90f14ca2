// Breakpoints across a download of another program: those set at an
// address go, those set at a function, a source line or a global are
// placed on the new program where it has them, and go where it has not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "controllers/cdebugfacade.h"
#include "targetfixture.h"

namespace velm {
namespace breakpointdownload_test {
namespace {

using test::TargetFixture;
typedef CExecutionController Exec;

const char FIRST[] =
    "int result;\n"                   //  1
    "int twice(int a)\n"              //  2
    "{\n"                             //  3
    "    return 2 * a;\n"             //  4
    "}\n"                             //  5
    "void bump(void)\n"               //  6
    "{\n"                             //  7
    "    result = result + 1;\n"      //  8
    "}\n"                             //  9
    "int main(void)\n"                // 10
    "{\n"                             // 11
    "    result = twice(4);\n"        // 12
    "    bump();\n"                   // 13
    "    return 0;\n"                 // 14
    "}\n";                            // 15

// The same file rebuilt: other functions first, so every address moved;
// line 4 holds no code, line 8 does.
const char SECOND[] =
    "int pad;\n"                                        //  1
    "int result;\n"                                     //  2
    "int helper(int x)\n"                               //  3
    "{\n"                                               //  4
    "    pad = x + 1;\n"                                //  5
    "    return pad;\n"                                 //  6
    "}\n"                                               //  7
    "int twice(int a)\n"                                //  8
    "{\n"                                               //  9
    "    return 2 * a + helper(a);\n"                   // 10
    "}\n"                                               // 11
    "int main(void) { result = twice(4); return 0; }\n";  // 12

class BreakpointDownloadTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_facade = std::make_shared<CDebugFacade>(m_connection);
        m_source = m_folder.write(test::PROGRAM_NAME, FIRST);
        m_facade->getLoaderController().addToDownloadList(CLoaderController::DLIST_PRIMARY, m_source, true, "");
    }

    // Overwrites the listed file in place, so the entry made in SetUp serves each later download,
    // and a line breakpoint keeps its file name while the code under it changes. Returns void
    // because ASSERT_EQ needs a function that does.
    void download(const char *program)
    {
        m_folder.write(test::PROGRAM_NAME, program);
        ASSERT_EQ(0, m_facade->download());
    }

    std::shared_ptr<CDebugFacade> m_facade;
    std::string m_source;
};

TEST_F(BreakpointDownloadTest, aDownloadLeavesNoBreakpointAtAnAddressOfTheProgramBefore)
{
    struct Case {
        const char *name;
        // Called only after FIRST is loaded, so lineAddress and addressOf give addresses of the
        // first program and not ones taken while the table is built.
        std::function<void(CDebugFacade &)> set;  // in the first program
        DWORD line;                               // where the second one stops; 0: at its end
    };
    const Case cases[] = {
        {"address", [this](CDebugFacade &f) { f.setBP(0, lineAddress(4)); }, 0},
        {"line the new program has", [](CDebugFacade &f) { f.setBP(8, test::PROGRAM_NAME); }, 8},
        {"line without code now", [](CDebugFacade &f) { f.setBP(4, test::PROGRAM_NAME); }, 0},
        {"function the new program has", [](CDebugFacade &f) { f.setBP("twice"); }, 10},
        {"function gone", [](CDebugFacade &f) { f.setBP("bump"); }, 0},
        {"count begun before", [](CDebugFacade &f) {
             // twice runs once in FIRST, so one of the two counted calls is used up before the
             // download. SECOND also calls it once: a count carried over would stop there, so
             // reaching the end shows that counting starts anew.
             f.setBP("twice", 2);
             f.run(Exec::TOUT_10s);
         }, 0},
        {"hardware at an address", [this](CDebugFacade &f) {
             // SECOND still writes result, but the watch was given as a bare address, so it must
             // not come back. The next case names the global and stops at the write in main.
             f.setHWBP(DuvalinkDebug::bHW_accWR, DuvalinkDebug::bHW_Size4, 0, 0, addressOf("result"), 0);
         }, 0},
        {"hardware at a global", [](CDebugFacade &f) { f.setHWBP(DuvalinkDebug::bHW_accWR, 0, 0, false, "result", 0); },
         12},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        download(FIRST);
        // The download of FIRST may have placed breakpoints of the case before again. Software and
        // hardware ones are cleared by separate calls, so that only this case's breakpoint meets
        // SECOND.
        m_facade->deleteAll();
        m_facade->deleteAllHWBP();
        each.set(*m_facade);
        download(SECOND);
        const ADDRESS_64 halt = pc() + 8;  // the startup code calls main, then halts
        m_facade->run(Exec::TOUT_10s);
        const CPUStatus status = m_facade->getCPUStatus();
        EXPECT_TRUE(status.isStopped());
        if (each.line == 0) {
            EXPECT_EQ(halt, status.getExecutionPoint());
            // The second program ran undisturbed: twice(4) is 2 * 4 plus helper(4), which is 5, so
            // 13. FIRST would leave 9, from 8 and one bump.
            EXPECT_EQ(13u, global("result"));
        } else {
            EXPECT_TRUE(status.isStopReasonBP());
            EXPECT_EQ(each.line, m_facade->getSourceLineAtAddress(status.getExecutionPoint()).getLineNumber());
        }
    }
}

TEST_F(BreakpointDownloadTest, breakpointsPlacedAgainKeepTheirStateAndOnePlaceHoldsOne)
{
    download(FIRST);
    const ADDRESS_64 before = lineAddress(8);
    ASSERT_EQ(0, m_facade->setBP(8, test::PROGRAM_NAME));
    ASSERT_EQ(0, m_facade->setEnabled(false, test::PROGRAM_NAME, 8));
    // Apart here, both on the first statement of the new twice.
    ASSERT_EQ(0, m_facade->setBP("twice"));
    ASSERT_EQ(0, m_facade->setBP(10, test::PROGRAM_NAME));
    download(SECOND);
    ASSERT_NE(before, lineAddress(8));
    EXPECT_EQ(1, m_facade->deleteBP(0, before));
    EXPECT_EQ(0, m_facade->deleteBP(0, lineAddress(10)));
    m_facade->run(Exec::TOUT_10s);
    EXPECT_EQ(13u, global("result"));
    EXPECT_EQ(0, m_facade->deleteBP(0, lineAddress(8)));
}

}  // namespace
}  // namespace breakpointdownload_test
}  // namespace velm
