/*
 * Checks how CTestBench prepares a target before tests and restores it afterwards, running against
 * a simulated multi-core debugger. The fixture connects the primary core to a fresh simulator
 * instance and writes a small C program, which tests put on a core's download list and download. A
 * typical test builds a configuration from YAML, clears the simulator's journal, makes one
 * CTestBench call, then compares the journal's requests with an expected list and reads back
 * options, variables or the CPU status. The journal has to be cleared after the set-up and read
 * before the checks query the target, because set-up and checks leave requests of their own. The
 * interrupt mask that the bench saves outlives a single test, so one test runs in a child process
 * to see its starting value.
 */
#include "results/ctestbench.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/deadline.h"
#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/iexception.h"

namespace velm {
namespace ctestbench_target_test {
namespace {

using test::ScopedEnv;
using test::SimControl;
using test::TempFolder;
using testsupport::catchFrom;
using testsupport::dataItem;

const char PRIMARY[] = "main";
const char SECOND[] = "c1";
const char PROGRAM_FILE[] = "prep.c";

// main stops at its end; stopHere is where init runs stop; f is the target
// function of the init sequence.
const char PREP_PROGRAM[] =
    "int calls;\n"
    "int sum;\n"
    "int counter;\n"
    "void stopHere(void)\n"
    "{\n"
    "    calls = calls + 1;\n"
    "}\n"
    "void f(int a, int b)\n"
    "{\n"
    "    sum = a * 10 + b;\n"
    "}\n"
    "void spin(void)\n"
    "{\n"
    "    while (1) {\n"
    "        counter++;\n"
    "    }\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    stopHere();\n"
    "    return calls;\n"
    "}\n";

// A program that never stops after stopHere.
std::string endlessProgram()
{
    const std::string program = PREP_PROGRAM;
    // Cuts main just before its return and appends a call to spin, so stopHere still runs once and
    // then the CPU loops for good. The text searched for must match the line in PREP_PROGRAM
    // exactly, including its four spaces. If it were not found, the whole program would be kept
    // and the appended lines would land after main's closing brace.
    return program.substr(0, program.find("    return calls;")) + "    spin();\n    return 0;\n}\n";
}

// The position in this array is the bit number in the masks of the interrupt tests: bit 0 is Step
// and bit 4 is Run. So 0x11 means Step and Run, 0x04 means RunUntilReturn alone, and 0x1F means
// all five. Reordering the entries changes the meaning of every mask used below.
const char *const INTERRUPT_OPTIONS[] = {
    "/IDE/Debug.Debugging.DisableIRQ_Step",
    "/IDE/Debug.Debugging.DisableIRQ_StepOver",
    "/IDE/Debug.Debugging.DisableIRQ_RunUntilReturn",
    "/IDE/Debug.Debugging.DisableIRQ_RunUntil",
    "/IDE/Debug.Debugging.DisableIRQ_Run",
};

// Puts the text under an "env:" key and parses it as a whole test specification. The caller's
// lines therefore have to be indented by at least two spaces and end with a newline, or they would
// not belong to that key.
CTestEnvironmentConfigSPtr envOf(const std::string &envYaml)
{
    return CTestBench::parse("env:\n" + envYaml)->getTestEnvironmentConfig(true);
}

// Builds the option path from the core's zero-based index, not from its ID: index 2 gives
// "/KADRO/MC.Cores[2].Common.UseSWBPs". The option reads "1" for software breakpoints and "0" for
// hardware ones.
std::string breakpointsOptionOf(int coreIdx)
{
    return "/KADRO/MC.Cores[" + std::to_string(coreIdx) + "].Common.UseSWBPs";
}

// A simulated target of three cores; the primary core is connected, the
// others are connected by the tests that need them.
class TargetPrepTest : public ::testing::Test {
protected:
    // The core count is set before the connection is made, so that the IDE has three cores from
    // the start. The program is only written to disk here; a test may still replace m_strProgram
    // with another file before its first download.
    void SetUp() override
    {
        m_strWorkspace = m_folder.path() + "/prep.xjrf";
        m_ide = m_sim.createInstance(m_strWorkspace.c_str(), "ide1");
        ASSERT_TRUE(m_sim.setCoreCount(m_ide.processId, 3));
        m_mgr = std::make_shared<CMulticoreConnectionMgr>();
        m_mgr->connectPrimaryCore(StrVector(), m_strWorkspace, true, "ide1", PRIMARY, m_sim.folder());
        m_strProgram = m_folder.write(PROGRAM_FILE, PREP_PROGRAM);
    }

    void TearDown() override
    {
        // A run left going by a time-out must not outlive the test.
        for (const std::string &coreId : m_mgr->getConnectedCoreIDs()) {
            // An exception from one core is swallowed, so that the loop still reaches the other
            // cores and disconnectAll still runs.
            try {
                m_mgr->getCDebugFacade(coreId)->stop();
            } catch (const std::exception &) {
            }
        }
        m_mgr->disconnectAll();
    }

    CDebugFacadeSPtr debug(const std::string &coreId = PRIMARY) { return m_mgr->getCDebugFacade(coreId); }
    CIDEControllerSPtr ide(const std::string &coreId = PRIMARY) { return m_mgr->getCIDEController(coreId); }

    // Once per core: the file would be compiled twice into one program.
    void addToDownloadList(const std::string &coreId, const std::string &path)
    {
        // insert reports false in its second member when the core is already in the set, so
        // repeated calls for one core do nothing. The check looks at the core alone, not at the
        // path: a different path given later for the same core would be ignored. The set belongs
        // to the fixture object, which gtest creates anew for each test.
        if (!m_listedCores.insert(coreId).second) {
            return;
        }
        m_mgr->getCLoaderController(coreId)->addToDownloadList(CLoaderController::DLIST_PRIMARY, path, false, "");
    }

    // Downloads the program and leaves the CPU stopped at its start.
    void downloadProgram(const std::string &coreId = PRIMARY)
    {
        // May be called again within a test to start over: the list entry is added once, while the
        // download is repeated and puts the program's variables back to zero. The assertion works
        // here because the method returns void; when it fails it leaves this method and marks the
        // test as failed.
        addToDownloadList(coreId, m_strProgram);
        ASSERT_EQ(0, debug(coreId)->download());
    }

    std::string evaluated(const std::string &coreId, const std::string &expression)
    {
        return debug(coreId)->evaluate(DuvalinkDebug::fMonitor, expression).getResult();
    }

    ADDRESS_64 addressOf(const std::string &coreId, const std::string &function)
    {
        // Evaluates "&stopHere", for example, and converts the printed address. Base 0 lets stoul
        // take the number base from the prefix, so "0x1F" is read as hexadecimal and "31" as
        // decimal.
        return static_cast<ADDRESS_64>(
            std::stoul(debug(coreId)->evaluate(DuvalinkDebug::fMonitor, "&" + function).getResult(), nullptr, 0));
    }

    // Reads the five options back into one number: option i adds the value 1 << i when it is not
    // zero. With Step and Run switched on this gives 1 + 16 = 0x11.
    int64_t interruptMask(const std::string &coreId = PRIMARY)
    {
        int64_t mask = 0;
        for (size_t i = 0; i < sizeof(INTERRUPT_OPTIONS) / sizeof(INTERRUPT_OPTIONS[0]); ++i) {
            if (ide(coreId)->getOptionInt(INTERRUPT_OPTIONS[i]) != 0) {
                mask |= int64_t(1) << i;
            }
        }
        return mask;
    }

    void setInterruptMask(int64_t mask, const std::string &coreId = PRIMARY)
    {
        // Writes all five options, the cleared bits as well as the set ones, so the result does
        // not depend on what was there before. Mask 0x04 switches RunUntilReturn on and the other
        // four off.
        for (size_t i = 0; i < sizeof(INTERRUPT_OPTIONS) / sizeof(INTERRUPT_OPTIONS[0]); ++i) {
            ide(coreId)->setOption(INTERRUPT_OPTIONS[i], (mask & (int64_t(1) << i)) != 0);
        }
    }

    // The journal's requests whose operation is one of the given ones, each
    // as "Operation(arguments)".
    std::vector<std::string> requests(const std::vector<std::string> &operations)
    {
        std::istringstream journal(m_sim.journal());
        std::vector<std::string> found;
        std::string line;
        while (std::getline(journal, line)) {
            for (const std::string &operation : operations) {
                // Compares the start of the line including the opening parenthesis, so an
                // operation whose name merely begins with the given one does not match. Matching
                // lines keep the order in which the journal holds them, which the step comparisons
                // rely on.
                if (line.compare(0, operation.size() + 1, operation + "(") == 0) {
                    found.push_back(line);
                }
            }
        }
        return found;
    }

    // The requests of the kinds that prepare a target, by operation name.
    std::vector<std::string> preparationSteps()
    {
        std::vector<std::string> steps;
        for (const std::string &line : requests({"DuvalinkDebug::RunControl",
                                                 "DuvalinkDebug::SetBreakpoint", "DuvalinkTest::Control"})) {
            // Cuts a line at the first comma or closing parenthesis, whichever comes first. A line
            // that starts "DuvalinkDebug::RunControl(0x3, " becomes
            // "DuvalinkDebug::RunControl(0x3", which is the form of the constants below.
            steps.push_back(line.substr(0, line.find_first_of(",)")));
        }
        return steps;
    }

    // Members are destroyed in reverse order, so the fixture lets go of m_mgr before the simulator
    // and the folder holding the workspace and the program go away. Keep the manager declared
    // after them.
    TempFolder m_folder;
    SimControl m_sim;
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    ScopedEnv m_noPath{"DUVALINK_PATH"};
    SimControl::InstanceIds m_ide{};
    std::string m_strWorkspace;
    std::string m_strProgram;
    CMulticoreConnectionMgrSPtr m_mgr;
    std::set<std::string> m_listedCores;
};

// The journal's requests, cut after their first argument.
const char DOWNLOAD[] = "DuvalinkDebug::RunControl(0x3";
const char RESET[] = "DuvalinkDebug::RunControl(0x1";
const char RUN[] = "DuvalinkDebug::RunControl(0x5";
const char RUN_UNTIL[] = "DuvalinkDebug::RunControl(0xC";
// This text begins with the whole of RESET (0x1 against 0x11), so steps have to be compared as
// complete strings. A test for a common prefix would take a symbol load for a reset.
const char SYMBOLS_ONLY[] = "DuvalinkDebug::RunControl(0x11";
const char CLEAR_ALL[] = "DuvalinkDebug::SetBreakpoint(0x50";
// Deleting all breakpoints sends two requests, CLEAR_ALL first and this one second. The bench
// tolerates a failure of this one but not of the first, which is why the two have separate names.
const char CLEAR_ALL_HW[] = "DuvalinkDebug::SetBreakpoint(0x58";
// Expected as the first step when a test case's initialization has to touch the target while a
// test batch is on.
const char BATCH_END[] = "DuvalinkTest::Control(21";

const char MSG_INIT_TIMEOUT[] =
    "Target initialization failed! Target should stop after run on init either on function, address or "
    "breakpoint! Check the 'env' section in test specification or section Run | Configuration in Probanta!";
// Differs from MSG_INIT_TIMEOUT only in where it sends the user for the settings. The tests
// compare the complete text, so the two time-out paths cannot be mixed up unnoticed.
const char MSG_TC_INIT_TIMEOUT[] =
    "Target initialization failed! Target should stop after run on init either on function, address or "
    "breakpoint! Check the 'env' section in test specification or section 'Test Case Target Initialization' in "
    "Probanta project Properties!";

typedef std::vector<std::string> Steps;

// Goes through the four breakpoint types, each during and after initialization, and checks that a
// call writes either one option or none. Core index 2 is used so that a call that ignored its
// index and wrote to core 0 would show up.
TEST_F(TargetPrepTest, BreakpointModeByTypeAndInitFlagForCoreIndexTwo)
{
    typedef CTestEnvironmentConfig E;
    struct Case {
        E::EBreakpointsType type;
        bool isInit;
        const char *written;  // what the option reads afterwards; null: not written
    };
    // During initialization a fixed type writes its own value, and afterwards it writes nothing,
    // since the value is already in place. The combined type writes both times: "0" for hardware
    // breakpoints during initialization and "1" for software ones after it. Keeping the IDE's
    // setting writes in neither phase.
    const Case cases[] = {
        {E::EKeepCorvaneSetting, true, nullptr},      {E::EKeepCorvaneSetting, false, nullptr},
        {E::EUseHWBPs, true, "0"},                    {E::EUseHWBPs, false, nullptr},
        {E::EUseSWBPs, true, "1"},                    {E::EUseSWBPs, false, nullptr},
        {E::EUseHWBPsForInitThenSWBPs, true, "0"},    {E::EUseHWBPsForInitThenSWBPs, false, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.isInit ? " init" : " after init"));
        // Start from the value the case does not write, so that a write shows.
        const bool before = c.written == nullptr || std::string(c.written) == "0";
        for (int index = 0; index <= 2; ++index) {
            ide()->setOption(breakpointsOptionOf(index), before);
        }
        // The loop above sets options too, so the journal is cleared here to leave the requests of
        // the call under test. For the same reason the list is taken before any option is read
        // back.
        m_sim.clearJournal();
        CTestBench::configureBreakpointsMode(ide(), c.type, 2, c.isInit);
        const std::vector<std::string> written = requests({"DuvalinkIDE3::Option"});
        if (c.written == nullptr) {
            // gtest evaluates the streamed message only when the check fails, so front() is not
            // called on an empty vector.
            EXPECT_TRUE(written.empty()) << written.front();
            EXPECT_EQ(before ? "1" : "0", ide()->getOptionStr(breakpointsOptionOf(2)));
            continue;
        }
        ASSERT_EQ(1u, written.size());
        EXPECT_NE(std::string::npos, written[0].find("\"/KADRO/MC.Cores[2].Common.UseSWBPs\""));
        EXPECT_NE(std::string::npos,
                  written[0].find(std::string("in=\"") + (c.written == std::string("1") ? "TRUE" : "FALSE")));
        EXPECT_EQ(c.written, ide()->getOptionStr(breakpointsOptionOf(2)));
        // The neighbouring cores 0 and 1 must still hold the starting value: the call changes the
        // option of the core index it was given and no other.
        EXPECT_EQ(before ? "1" : "0", ide()->getOptionStr(breakpointsOptionOf(0)));
        EXPECT_EQ(before ? "1" : "0", ide()->getOptionStr(breakpointsOptionOf(1)));
    }
}

// Builds targets of one, two and three cores, each with its own workspace and instance. Through
// the IDE of every connected core it writes the option for each index from 0 up to the core count.
// The last index is one too many and must be refused, so with two cores the indices 0 and 1 work
// and index 2 is an unknown option.
TEST_F(TargetPrepTest, EveryCoresIDEHasTheOptionsOfEachCoreAndNoMore)
{
    for (DWORD count = 1; count <= 3; ++count) {
        const std::string workspace = m_folder.path() + "/cores" + std::to_string(count) + ".xjrf";
        const std::string instanceId = "cores" + std::to_string(count);
        const SimControl::InstanceIds ids = m_sim.createInstance(workspace.c_str(), instanceId.c_str());
        ASSERT_TRUE(m_sim.setCoreCount(ids.processId, count));
        CMulticoreConnectionMgr cores;
        cores.connectPrimaryCore(StrVector(), workspace, true, instanceId, PRIMARY, m_sim.folder());
        std::vector<std::string> coreIds = {PRIMARY};
        // The primary core is already connected as index 0, so the loop starts at 1 and gives the
        // others the IDs k1 and k2.
        for (DWORD core = 1; core < count; ++core) {
            coreIds.push_back("k" + std::to_string(core));
            cores.connectCore(static_cast<int>(core), coreIds.back());
        }
        for (const std::string &coreId : coreIds) {
            for (int index = 0; index <= static_cast<int>(count); ++index) {
                SCOPED_TRACE(std::to_string(count) + " cores, IDE of " + coreId + ", index " + std::to_string(index));
                // Kept as a function object because the same call is run directly for valid
                // indices and handed to catchFrom for the index past the end. It captures by
                // reference and is used only within this pass of the loop.
                const std::function<void()> write = [&] {
                    CTestBench::configureBreakpointsMode(cores.getCIDEController(coreId),
                                                         CTestEnvironmentConfig::EUseSWBPs, index, true);
                };
                if (index == static_cast<int>(count)) {
                    catchFrom(write, [&](const IException &e) {
                        EXPECT_NE(std::string::npos, e.toString().find("Unknown option: " + breakpointsOptionOf(index)))
                            << e.toString();
                    });
                    continue;
                }
                write();
                EXPECT_EQ("1", cores.getCIDEController(coreId)->getOptionStr(breakpointsOptionOf(index)));
            }
        }
        cores.disconnectAll();
    }
}

// Uses a target of exactly two cores, where index 1 is the last one that exists. A mode written
// with an index that is too high would be refused here, while the fixture's three-core target
// would accept it.
TEST_F(TargetPrepTest, ConnectToCoreSetsTheSecondCoresModeOnATwoCoreTarget)
{
    const std::string workspace = m_folder.path() + "/two.xjrf";
    const SimControl::InstanceIds ids = m_sim.createInstance(workspace.c_str(), "two");
    ASSERT_TRUE(m_sim.setCoreCount(ids.processId, 2));
    CMulticoreConnectionMgrSPtr cores = std::make_shared<CMulticoreConnectionMgr>();
    cores->connectPrimaryCore(StrVector(), workspace, true, "two", PRIMARY, m_sim.folder());
    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main, c1]\n  breakpointType: useHWBPsForInitThenSWBPs\n"
                                           "  initSequence:\n  - {coreId: c1, action: connectToCore}\n");
    // The sequence holds a single action, so it is taken directly at position 0 of the section's
    // list.
    CInitSequenceActionSPtr action = CInitSequenceAction::cast(
        env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, true)->get(0));
    CTestBench::executeInitAction(env, cores, action, 0, false, 1000);
    ASSERT_TRUE(cores->isConnected("c1"));
    // c1 is second in coreIds and so has index 1. Connecting counts as part of the initialization,
    // so the combined type writes "0", hardware breakpoints, and not yet the "1" that follows
    // after it.
    EXPECT_EQ("0", cores->getCIDEController("c1")->getOptionStr(breakpointsOptionOf(1)));
    cores->disconnectAll();
}

TEST_F(TargetPrepTest, AnUnknownBreakpointModeIsRefused)
{
    m_sim.clearJournal();
    // The value 4 is none of the four types tested above; the cast is needed to pass it at all.
    // The refusal must come before any option request is sent, which the empty list at the end
    // checks.
    const CTestEnvironmentConfig::EBreakpointsType unknown = static_cast<CTestEnvironmentConfig::EBreakpointsType>(4);
    catchFrom([&] { CTestBench::configureBreakpointsMode(ide(), unknown, 0, true); },
              [](const IException &e) {
                  EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
                  EXPECT_EQ("Invalid breakpoints type!", e.getDescription());
                  EXPECT_EQ("4", dataItem(e, "breakpointsType"));
              });
    EXPECT_TRUE(requests({"DuvalinkIDE3::Option"}).empty());
}

// The primary core's init sequence with the run action's parameters.
std::string initSequence(const std::string &runParams)
{
    // runParams is pasted right behind "action: run" inside the braces. It is therefore either
    // empty, for a free run, or begins with a comma, as in ", params: [stopHere]".
    return "  initSequence:\n"
           "  - {coreId: main, action: download}\n"
           "  - {coreId: main, action: reset}\n"
           "  - {coreId: main, action: run" +
           runParams +
           "}\n"
           "  - {coreId: main, action: delAllBreakpoints}\n";
}

// Runs the same sequence in three ways and compares the requests, the program's state and the
// breakpoint modes. The mode is written twice in every case, even when initBeforeRun is false and
// no step of the sequence is executed.
TEST_F(TargetPrepTest, InitTargetForTestRunsTheInitSequenceOnlyWhenAsked)
{
    struct Case {
        const char *name;
        bool isInitBeforeRun;
        const char *runParams;
        Steps steps;
        const char *calls;      // stopHere's count afterwards
        bool isAtStopFunction;  // the CPU stopped on stopHere
    };
    // A run to stopHere stops at its entry, before the counter is raised, so calls is still "0". A
    // free run passes through stopHere once and stops at the end of main, which leaves "1".
    const Case cases[] = {
        {"not asked", false, ", params: [stopHere]", {}, "0", false},
        {"to the stop function", true, ", params: [stopHere]",
         {DOWNLOAD, RESET, RUN_UNTIL, CLEAR_ALL, CLEAR_ALL_HW}, "0", true},
        {"free run", true, "", {DOWNLOAD, RESET, RUN, CLEAR_ALL, CLEAR_ALL_HW}, "1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new download for every case sets calls back to 0, so the counts in the table do not
        // depend on the case before.
        downloadProgram();
        CTestEnvironmentConfigSPtr env =
            envOf(std::string("  coreIds: [main]\n  breakpointType: useHWBPsForInitThenSWBPs\n  initBeforeRun: ") +
                  (c.isInitBeforeRun ? "true\n" : "false\n") + initSequence(c.runParams));
        m_sim.clearJournal();
        CTestBench::initTargetForTest(env, debug(), ide(), 5000);
        // Taken before the checks, because reading an option back at the end of the loop body uses
        // the IDE's options as well. The list must hold exactly the two writes made by the call.
        const std::vector<std::string> modes = requests({"DuvalinkIDE3::Option"});
        EXPECT_EQ(c.steps, preparationSteps());
        EXPECT_EQ(c.calls, evaluated(PRIMARY, "calls"));
        if (c.isAtStopFunction) {
            EXPECT_EQ(addressOf(PRIMARY, "stopHere"), debug()->getCPUStatus().getExecutionPoint());
        }
        // Hardware breakpoints while the target is prepared, software ones after.
        ASSERT_EQ(2u, modes.size());
        EXPECT_NE(std::string::npos, modes[0].find("\"/KADRO/MC.Cores[0].Common.UseSWBPs\", {in=\"FALSE\""));
        EXPECT_NE(std::string::npos, modes[1].find("\"/KADRO/MC.Cores[0].Common.UseSWBPs\", {in=\"TRUE\""));
        EXPECT_EQ("1", ide()->getOptionStr(breakpointsOptionOf(0)));
    }
}

TEST_F(TargetPrepTest, AnInitRunThatDoesNotStopTimesOut)
{
    // The file is replaced before the first download. With the endless program, a run without a
    // stop function can end only through the 300 ms time-out.
    m_strProgram = m_folder.write(PROGRAM_FILE, endlessProgram());
    downloadProgram();
    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main]\n  initBeforeRun: true\n"
                                           "  initSequence:\n  - {coreId: main, action: run}\n");
    catchFrom([&] { CTestBench::initTargetForTest(env, debug(), ide(), 300); },
              [](const IException &e) {
                  EXPECT_NE(nullptr, dynamic_cast<const TimeoutException *>(&e));
                  EXPECT_EQ(MSG_INIT_TIMEOUT, e.getDescription());
                  EXPECT_EQ("300", dataItem(e, "timeout"));
              });
    // The time-out is reported without halting the CPU, so the program is still spinning here.
    // TearDown stops it.
    EXPECT_TRUE(debug()->getCPUStatus().isRunning());
}

// Lets each of the two clear requests fail in turn. When the hardware clear fails, the call goes
// on as if nothing had happened. When the general clear fails, the exception reaches the caller
// and the hardware clear is no longer sent. A failed request still appears in the journal, so both
// expected lists include it.
TEST_F(TargetPrepTest, AFailingHardwareBreakpointClearIsSwallowedAndOthersAreNot)
{
    downloadProgram();
    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main]\n  initBeforeRun: true\n"
                                           "  initSequence:\n  - {coreId: main, action: delAllBreakpoints}\n");
    m_sim.clearJournal();
    m_sim.failNext(CLEAR_ALL_HW, DUVALINK_E_ERROR, "No hardware breakpoints on this target.");
    EXPECT_NO_THROW(CTestBench::initTargetForTest(env, debug(), ide(), 1000));
    EXPECT_EQ((Steps{CLEAR_ALL, CLEAR_ALL_HW}), preparationSteps());

    m_sim.clearJournal();
    m_sim.failNext(CLEAR_ALL, DUVALINK_E_ERROR, "Breakpoints are locked.");
    EXPECT_THROW(CTestBench::initTargetForTest(env, debug(), ide(), 1000), IException);
    EXPECT_EQ((Steps{CLEAR_ALL}), preparationSteps());
}

// Follows one mask through initialization and restore. With disabling on, 0x11 is saved and
// becomes 0x1F, the test then sets 0x04, and the restore brings back 0x11. With disabling off,
// 0x11 stays during the tests and the later 0x04 is left alone by the restore.
TEST_F(TargetPrepTest, InterruptsDisabledForTheTestsAreRestoredAfterThem)
{
    struct Case {
        bool isDisable;
        int64_t during;
    };
    const Case cases[] = {{true, 0x1F}, {false, 0x11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isDisable);
        CTestEnvironmentConfigSPtr env =
            envOf(std::string("  coreIds: [main]\n  disableInterrupts: ") + (c.isDisable ? "true\n" : "false\n"));
        setInterruptMask(0x11);
        CTestBench::initTargetForTest(env, debug(), ide(), 1000);
        EXPECT_EQ(c.during, interruptMask());
        // A value that is neither the saved mask nor the all-disabled one, so that it shows
        // whether the restore wrote anything.
        setInterruptMask(0x04);
        CTestBench::restoreTargetAfterTest(env, debug(), ide(), 1000);
        EXPECT_EQ(c.isDisable ? 0x11 : 0x04, interruptMask());
    }
}

TEST_F(TargetPrepTest, ARestoreWithoutADisablingInitWritesTheMaskSavedLast)
{
    // Whatever an earlier test saved, an init with all interrupts enabled
    // saves the mask 0; an init that does not disable them keeps it.
    CTestEnvironmentConfigSPtr disabling = envOf("  coreIds: [main]\n  disableInterrupts: true\n");
    CTestEnvironmentConfigSPtr keeping = envOf("  coreIds: [main]\n  disableInterrupts: false\n");
    setInterruptMask(0);
    CTestBench::initTargetForTest(disabling, debug(), ide(), 1000);
    setInterruptMask(0x11);
    CTestBench::initTargetForTest(keeping, debug(), ide(), 1000);
    EXPECT_EQ(0x11, interruptMask());
    // The saved mask belongs to neither configuration object. The restore writes the 0 saved by
    // the disabling initialization, not the 0x11 that was in force when the second one ran.
    CTestBench::restoreTargetAfterTest(disabling, debug(), ide(), 1000);
    EXPECT_EQ(0, interruptMask());
}

// Both settings start with values that differ from the configured ones: Hex off against on, and
// HexPrefix against HexNoPrefix. The configured values must show up when the override flag is
// true, and the starting values must survive when it is false.
TEST_F(TargetPrepTest, EvaluatorSettingsReplaceTheIDEsOnlyWhenTheyOverrideThem)
{
    const char *const cases[] = {"false", "true"};
    for (const char *isOverride : cases) {
        SCOPED_TRACE(isOverride);
        ide()->setOption("/IDE/Debug.Symbols.Format.Hex", false);
        ide()->setOption("/IDE/Debug.Symbols.Format.AddressDisplay", "HexPrefix");
        CTestEnvironmentConfigSPtr env =
            envOf(std::string("  coreIds: [main]\n  evaluatorConfig:\n    isOverrideCorvaneSettings: ") + isOverride +
                  "\n    isHex: true\n    addressDisplay: HexNoPrefix\n");
        CTestBench::initTargetForTest(env, debug(), ide(), 1000);
        const bool isApplied = std::string(isOverride) == "true";
        EXPECT_EQ(isApplied ? "1" : "0", ide()->getOptionStr("/IDE/Debug.Symbols.Format.Hex"));
        EXPECT_EQ(isApplied ? "HexNoPrefix" : "HexPrefix",
                  ide()->getOptionStr("/IDE/Debug.Symbols.Format.AddressDisplay"));
    }
}

// The init actions of one core, in order, each with what it leaves.
TEST_F(TargetPrepTest, InitActionsActOnTheirOwnCore)
{
    // An empty core ID in an action means the primary core, so the first row names it that way
    // while the checks use its real ID. The sums follow from f, which computes a * 10 + b: 1 and 2
    // give 12, 3 and 4 give 34.
    struct Core {
        const char *coreId;  // as the actions name it
        const char *connectedAs;
        const char *args;
        const char *sum;
    };
    const Core cores[] = {{"", PRIMARY, "1, 2", "12"}, {SECOND, SECOND, "3, 4", "34"}};
    m_mgr->connectCore(1, SECOND);
    for (const Core &core : cores) {
        SCOPED_TRACE(core.connectedAs);
        // The download action loads what is on the core's list, so the file has to be listed
        // before the sequence starts.
        addToDownloadList(core.connectedAs, m_strProgram);
        const std::string id = std::string("{coreId: '") + core.coreId + "', action: ";
        // The order of the actions carries the checks. The first run stops at stopHere, the second
        // has an empty parameter and runs on freely from there to the end of main, and the reset
        // then returns to the start. The ID is quoted in the YAML so that the empty one is still a
        // valid value.
        CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main, c1]\n  initSequence:\n"
                                               "  - " + id + "download}\n"
                                               "  - " + id + "run, params: [stopHere]}\n"
                                               "  - " + id + "run, params: ['']}\n"
                                               "  - " + id + "reset}\n"
                                               "  - " + id + "delAllBreakpoints}\n"
                                               "  - " + id + "callTargetFunction, params: [f, " + core.args + "]}\n"
                                               "  - " + id + "loadSymbolsOnly}\n"
                                               "  - " + id + "waitUntilStopped}\n");
        CTestBaseListSPtr actions = env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, true);
        ASSERT_EQ(8, actions->size());
        ADDRESS_64 entry = 0;
        m_sim.clearJournal();
        for (int k = 0; k < actions->size(); ++k) {
            CInitSequenceActionSPtr action = CInitSequenceAction::cast(actions->get(k));
            SCOPED_TRACE(action->getActionName());
            CTestBench::executeInitAction(env, m_mgr, action, k, true, 5000);
            // Steps and polling are read from the journal before getCPUStatus is called, because
            // that call asks for the status itself and would make every action look as if it had
            // polled.
            const Steps steps = preparationSteps();
            const bool isPolled = !requests({"DuvalinkDebug::GetStatus"}).empty();
            const CPUStatus status = debug(core.connectedAs)->getCPUStatus();
            switch (action->getAction()) {
            case CInitSequenceAction::EIADownload:
                EXPECT_EQ(Steps{DOWNLOAD}, steps);
                // The execution point after the download is remembered and compared after the
                // reset, which must bring the CPU back to the same address.
                entry = status.getExecutionPoint();
                break;
            case CInitSequenceAction::EIARun:
                // Position 1 is the run to stopHere and position 2 the free run. An empty function
                // name counts as none, so the second one sends RUN instead of RUN_UNTIL. The
                // counter reads "1" then, since the CPU went on through stopHere's body.
                if (k == 1) {
                    EXPECT_EQ(Steps{RUN_UNTIL}, steps);
                    EXPECT_TRUE(status.isStopped());
                    EXPECT_EQ(addressOf(core.connectedAs, "stopHere"), status.getExecutionPoint());
                } else {
                    EXPECT_EQ(Steps{RUN}, steps);
                    EXPECT_TRUE(status.isStopped());
                    EXPECT_EQ("1", evaluated(core.connectedAs, "calls"));
                }
                break;
            case CInitSequenceAction::EIAReset:
                EXPECT_EQ(Steps{RESET}, steps);
                EXPECT_EQ(entry, status.getExecutionPoint());
                break;
            case CInitSequenceAction::EIADeleteAllBreakpoints:
                EXPECT_EQ((Steps{CLEAR_ALL, CLEAR_ALL_HW}), steps);
                break;
            case CInitSequenceAction::EIACallTargetFunction:
                EXPECT_EQ(core.sum, evaluated(core.connectedAs, "sum"));
                break;
            case CInitSequenceAction::EIALoadSymbolsOnly:
                EXPECT_EQ(Steps{SYMBOLS_ONLY}, steps);
                break;
            // Reached by waitUntilStopped, which sends no preparing request and only polls the
            // status until the CPU stands still.
            default:
                EXPECT_TRUE(steps.empty());
                EXPECT_TRUE(isPolled);
                break;
            }
            // The checks above evaluate expressions and query the status, so their requests are
            // removed before the next action runs.
            m_sim.clearJournal();
        }
    }
    // Each core ran its own call only.
    EXPECT_EQ("12", evaluated(PRIMARY, "sum"));
    EXPECT_EQ("34", evaluated(SECOND, "sum"));
}

// Sets the option for index 2 to software breakpoints in the IDE of c2 and in that of the primary
// core, then lets the action connect c2 again. The mode must be written through the IDE of the
// newly connected core, so c2 reads "0" afterwards while the primary core's IDE still reads "1".
TEST_F(TargetPrepTest, ConnectToCoreConnectsItAndSetsItsBreakpointMode)
{
    m_mgr->connectCore(2, "c2");
    ide("c2")->setOption(breakpointsOptionOf(2), true);
    m_mgr->disconnect("c2");
    ide()->setOption(breakpointsOptionOf(2), true);

    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main, c1, c2]\n  breakpointType: useHWBreakpoints\n"
                                           "  initSequence:\n  - {coreId: c2, action: connectToCore}\n");
    CInitSequenceActionSPtr action = CInitSequenceAction::cast(
        env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, true)->get(0));
    CTestBench::executeInitAction(env, m_mgr, action, 0, false, 1000);
    EXPECT_TRUE(m_mgr->isConnected("c2"));
    EXPECT_EQ("0", ide("c2")->getOptionStr(breakpointsOptionOf(2)));
    EXPECT_EQ("1", ide()->getOptionStr(breakpointsOptionOf(2)));
}

// Every case names c9, which is not among the coreIds, and must end before anything reaches the
// target. The call without a function name is refused for the missing name, not for the unknown
// core. A script function is left to the caller, so the bench refuses it even though its
// parameters are complete.
TEST_F(TargetPrepTest, InitActionsRefusedWithTheActionAndItsCore)
{
    struct Case {
        const char *action;
        const char *actionName;
        const char *message;
    };
    const Case cases[] = {
        {"{coreId: c9, action: connectToCore}", "connectToCore",
         "Unknown 'coreID' in init sequence! Make sure the ID is set in dialog 'File | Properties | Multicore'."},
        {"{coreId: c9, action: callTargetFunction}", "callTargetFunction",
         "Missing target function name in init sequence!"},
        {"{coreId: c9, action: callScriptFunction, params: [scriptInit]}", "callScriptFunction",
         "Init action EIACallScriptFunction must be executed by the caller!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actionName);
        CTestEnvironmentConfigSPtr env =
            envOf(std::string("  coreIds: [main, c1]\n  initSequence:\n  - ") + c.action + "\n");
        CInitSequenceActionSPtr action = CInitSequenceAction::cast(
            env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, true)->get(0));
        m_sim.clearJournal();
        // The index 7 does not match the action's place in the list, which is 0. It is passed only
        // to show that the number given by the caller is the one reported.
        catchFrom([&] { CTestBench::executeInitAction(env, m_mgr, action, 7, true, 1000); },
                  [&](const IException &e) {
                      EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
                      EXPECT_EQ(c.message, e.getDescription());
                      EXPECT_EQ(c.actionName, dataItem(e, "actionName"));
                      EXPECT_EQ("7", dataItem(e, "actionIdx"));
                      EXPECT_EQ("c9", dataItem(e, "coreId"));
                      const std::string data = e.getData();
                      // The order of the data entries is part of the expectation: action name,
                      // then index, then core ID.
                      EXPECT_LT(data.find("__actionName__"), data.find("__actionIdx__"));
                      EXPECT_LT(data.find("__actionIdx__"), data.find("__coreId__"));
                  });
        EXPECT_EQ(Steps{}, preparationSteps());
        EXPECT_FALSE(m_mgr->isConnected("c9"));
    }
}

// Set-up functions that do not return: one waits for the UART's ready bit,
// which no device sets; one writes where no memory is. Lines counted from 1.
const char SETUP_FUNCTIONS[] =
    "void waitReady(void)\n"                                           // +1
    "{\n"                                                              // +2
    "    while ((*(volatile unsigned char *)0x40000201 & 0x20) == 0) {\n" // +3
    "    }\n"                                                          // +4
    "}\n"                                                              // +5
    "void poke(int value)\n"                                           // +6
    "{\n"                                                              // +7
    "    *(int *)0x30000000 = value;\n"                                // +8
    "}\n";                                                             // +9
const int WAIT_READY_LOOP_LINE = 3;
const int POKE_LINE = 8;

// A callTargetFunction step whose function never returns is stopped where it
// stands once the bench's test time-out passed (or, without one, the time-out
// given to the step), and one whose function faults ends with the target's
// reason; both name the step, its function and where the target stood, leave
// no test case behind and give the CPU back, so that the next step runs.
TEST_F(TargetPrepTest, ACallStepThatDoesNotReturnEndsNamingTheStepTheFunctionAndThePlace)
{
    const std::string program = PREP_PROGRAM;
    // PREP_PROGRAM ends with a newline, so the number of newlines is also its number of lines, and
    // the first appended line is programLines + 1.
    const int programLines = static_cast<int>(std::count(program.begin(), program.end(), '\n'));
    m_strProgram = m_folder.write(PROGRAM_FILE, program + SETUP_FUNCTIONS);
    downloadProgram();
    const ADDRESS_64 entry = debug()->getCPUStatus().getExecutionPoint();
    struct Case {
        const char *name;
        const char *env;
        int stepTimeout;
        const char *call;
        const char *timeout;  // of a call stopped by it, else empty
    };
    // In the first row the configured 300 ms must win over the 60000 ms given to the step. In the
    // second nothing is configured and the step's own 300 ms applies. In the third both are 60000
    // ms, so the error must come from the fault and not from waiting. An empty timeout text
    // selects the checks for a fault.
    const Case cases[] = {
        {"endless, the bench's time-out", "  testTimeout: 300\n", 60000, "waitReady", "300 ms"},
        {"endless, the step's time-out", "", 300, "waitReady", "300 ms"},
        {"faulting", "  testTimeout: 60000\n", 60000, "poke, 7", ""},
    };
    const testsupport::CDeadline deadline("a callTargetFunction step", std::chrono::seconds(120));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTestEnvironmentConfigSPtr env = envOf(std::string("  coreIds: [main]\n") + c.env +
                                               "  initSequence:\n"
                                               "  - {coreId: main, action: callTargetFunction, params: [" +
                                               c.call + "]}\n"
                                               "  - {coreId: main, action: callTargetFunction, params: [f, 5, 6]}\n");
        CTestBaseListSPtr actions = env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, true);
        catchFrom([&] {
            CTestBench::executeInitAction(env, m_mgr, CInitSequenceAction::cast(actions->get(0)), 3, true,
                                          c.stepTimeout);
        },
                  [&](const IException &e) {
                      EXPECT_EQ("callTargetFunction", dataItem(e, "actionName"));
                      EXPECT_EQ("3", dataItem(e, "actionIdx"));
                      EXPECT_EQ("main", dataItem(e, "coreId"));
                      if (*c.timeout != '\0') {
                          EXPECT_NE(nullptr, dynamic_cast<const TimeoutException *>(&e));
                          EXPECT_EQ(CExecutionController::MSG_CALL_TIMED_OUT, e.getDescription());
                          EXPECT_EQ("waitReady", dataItem(e, "function"));
                          EXPECT_EQ(c.timeout, dataItem(e, "timeout"));
                          const std::string stoppedAt = dataItem(e, "stoppedAt");
                          // "0x" and 8 digits, then the place as the IDE names it.
                          EXPECT_EQ(0u, stoppedAt.find("0x")) << stoppedAt;
                          // The first ten characters are the address, so the comparison starts
                          // with the blank after it. The place is named with the program's full
                          // path here, whereas the text of a target exception below carries the
                          // bare file name.
                          EXPECT_EQ(" in waitReady (" + m_strProgram + ":" +
                                        std::to_string(programLines + WAIT_READY_LOOP_LINE) + ")",
                                    stoppedAt.substr(10));
                      } else {
                          EXPECT_NE(nullptr, dynamic_cast<const IllegalStateException *>(&e));
                          EXPECT_EQ(CExecutionController::MSG_CALL_NOT_FINISHED, e.getDescription());
                          EXPECT_EQ("stateException", dataItem(e, "state"));
                          EXPECT_EQ("poke", dataItem(e, "function"));
                          const std::string reason = dataItem(e, "targetException");
                          // The text ends in the address of the faulting instruction, which
                          // depends on the compiled code. It is therefore matched up to "at 0x",
                          // and the place is searched for separately.
                          EXPECT_EQ(0u, reason.find("Target exception: write to unmapped memory at 0x30000000, at 0x"))
                              << reason;
                          const std::string place =
                              " in poke (" + std::string(PROGRAM_FILE) + ":" + std::to_string(programLines + POKE_LINE) + ").";
                          EXPECT_NE(std::string::npos, reason.find(place)) << reason;
                      }
                  });
        // The call's test case is gone and the CPU stands where it stood.
        CTestCaseController callsTestCase(m_mgr->getConnectionMgr(PRIMARY), 1);
        EXPECT_THROW(callsTestCase.getStatus(), IllegalArgumentException);
        const CPUStatus status = debug()->getCPUStatus();
        EXPECT_TRUE(status.isStopped());
        EXPECT_EQ(entry, status.getExecutionPoint());
        // Shows that the CPU can be used again: f(5, 6) has to run to its end and store 5 * 10 + 6
        // = 56.
        CTestBench::executeInitAction(env, m_mgr, CInitSequenceAction::cast(actions->get(1)), 4, true,
                                      c.stepTimeout);
        EXPECT_EQ("56", evaluated(PRIMARY, "sum"));
        // Clears the result, so that the 56 expected in the next case cannot be left over from
        // this one.
        debug()->modify(DuvalinkDebug::fMonitor, "sum", "0");
    }
}

// Covers the same tolerance as for a whole initialization, this time for a single action. The
// action names no core and so acts on the primary one.
TEST_F(TargetPrepTest, AFailingHardwareBreakpointClearOfAnInitActionIsSwallowed)
{
    downloadProgram();
    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main]\n  initSequence:\n  - {action: delAllBreakpoints}\n");
    CInitSequenceActionSPtr action = CInitSequenceAction::cast(
        env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, true)->get(0));
    m_sim.clearJournal();
    m_sim.failNext(CLEAR_ALL_HW, DUVALINK_E_ERROR, "No hardware breakpoints on this target.");
    EXPECT_NO_THROW(CTestBench::executeInitAction(env, m_mgr, action, 0, true, 1000));
    EXPECT_EQ((Steps{CLEAR_ALL, CLEAR_ALL_HW}), preparationSteps());
}

// An initialization that touches the target must first end a running batch, and the return value
// tells the caller whether the batch is still on. With nothing to do, the state passed in comes
// back unchanged and no request is sent. With everything asked for, the order is batch end,
// download, reset, run.
TEST_F(TargetPrepTest, TestCaseInitSwitchesTheBatchOffOnlyWhenItTouchesTheTarget)
{
    struct Case {
        const char *name;
        const char *config;
        bool isBatchOn;
        Steps steps;
        bool isBatchOnAfter;
    };
    const Case cases[] = {
        {"nothing, batch on", "{}", true, {}, true},
        {"nothing, batch off", "{}", false, {}, false},
        {"download, batch on", "{downloadOnTCInit: true}", true, {BATCH_END, DOWNLOAD}, false},
        {"reset, batch off", "{resetOnTCInit: true}", false, {RESET}, false},
        {"run, batch on", "{runOnTCInit: true, stopFunctionOnTCInit: stopHere}", true, {BATCH_END, RUN_UNTIL}, false},
        {"all, batch on", "{downloadOnTCInit: true, resetOnTCInit: true, runOnTCInit: true}", true,
         {BATCH_END, DOWNLOAD, RESET, RUN}, false},
    };
    downloadProgram();
    ConnectionMgrSPtr connection = m_mgr->getConnectionMgr(PRIMARY);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the CPU back to the program's start, as an earlier case may have left it at
        // stopHere or at the end of main.
        debug()->reset();
        CTestCaseTargetInitConfigSPtr config =
            envOf(std::string("  coreIds: [main]\n  testCaseTargetInit: ") + c.config + "\n")
                ->getTestCaseTargetInitConfig(true);
        // Switches the batch on for real, to match the flag passed to the call. This happens
        // before the journal is cleared, since it is a request of the same kind as BATCH_END.
        if (c.isBatchOn) {
            CTestCaseController::setTestBatch(connection, true);
        }
        m_sim.clearJournal();
        EXPECT_EQ(c.isBatchOnAfter,
                  CTestBench::execTestCaseInitSequence(config, connection, debug(), 5000, c.isBatchOn));
        EXPECT_EQ(c.steps, preparationSteps());
        // Picks the case by the first three letters of its name, so renaming it would silently
        // drop this check.
        if (std::string(c.name).compare(0, 3, "run") == 0) {
            EXPECT_EQ(addressOf(PRIMARY, "stopHere"), debug()->getCPUStatus().getExecutionPoint());
        }
        // Ends a batch that the call left on, so that the next case begins without one.
        if (c.isBatchOnAfter) {
            CTestCaseController::setTestBatch(connection, false);
        }
    }
}

TEST_F(TargetPrepTest, ATestCaseInitRunThatDoesNotStopTimesOut)
{
    m_strProgram = m_folder.write(PROGRAM_FILE, endlessProgram());
    downloadProgram();
    // No stop function is given, so the run is a free one and the endless program cannot finish it
    // within the 300 ms passed below.
    CTestCaseTargetInitConfigSPtr config =
        envOf("  coreIds: [main]\n  testCaseTargetInit: {runOnTCInit: true}\n")->getTestCaseTargetInitConfig(true);
    ConnectionMgrSPtr connection = m_mgr->getConnectionMgr(PRIMARY);
    catchFrom([&] { CTestBench::execTestCaseInitSequence(config, connection, debug(), 300, false); },
              [](const IException &e) {
                  EXPECT_NE(nullptr, dynamic_cast<const TimeoutException *>(&e));
                  EXPECT_EQ(MSG_TC_INIT_TIMEOUT, e.getDescription());
                  EXPECT_EQ("300", dataItem(e, "timeout"));
              });
}

TEST_F(TargetPrepTest, InterruptsOfEveryCoreAreSavedAndRestored)
{
    m_mgr->connectCore(1, SECOND);
    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main, c1]\n");
    setInterruptMask(0x11);
    setInterruptMask(0x02, SECOND);
    // The map starts with an entry for a core that does not exist. The comparison after the call
    // is exact, so old entries must be gone and not merely joined by the new ones.
    StrStrMap saved = {{"stale", "5"}};
    CTestBench::configureInterrupts(env, m_mgr, saved);
    // Masks are stored under the core ID as decimal text: 0x11 becomes "17" and 0x02 becomes "2".
    EXPECT_EQ((StrStrMap{{PRIMARY, "17"}, {SECOND, "2"}}), saved);
    EXPECT_EQ(0x1F, interruptMask());
    EXPECT_EQ(0x1F, interruptMask(SECOND));

    CTestBench::restoreInterrupts(env, m_mgr, saved);
    EXPECT_EQ(0x11, interruptMask());
    EXPECT_EQ(0x02, interruptMask(SECOND));
}

TEST_F(TargetPrepTest, RestoringInterruptsOfACoreWithoutASavedMaskIsRefused)
{
    m_mgr->connectCore(1, SECOND);
    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main, c1]\n");
    setInterruptMask(0x1F);
    setInterruptMask(0x1F, SECOND);
    // The map has a mask for main but none for c1. The missing entry ends up as an empty string,
    // which the conversion to a number refuses, hence the wording of the message.
    catchFrom([&] { CTestBench::restoreInterrupts(env, m_mgr, StrStrMap{{PRIMARY, "3"}}); },
              [](const IException &e) {
                  EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
                  EXPECT_EQ("Conversion from string to 'int64_t' failed, because the string is empty!",
                            e.getDescription());
              });
    // The cores are handled one after another, so main already has its mask 3 when c1 is refused,
    // and c1 keeps 0x1F. A failed restore can thus leave part of the cores restored.
    EXPECT_EQ(0x03, interruptMask());
    EXPECT_EQ(0x1F, interruptMask(SECOND));
}

TEST_F(TargetPrepTest, StackUsageTakesTheLastEntryOfTheCore)
{
    // Two entries apply to the primary core, one by name and one by leaving the ID out, and the
    // later one is expected to win. The empty entry at the end must not count as the last one, or
    // the primary core would lose its settings. Blanks around an address are trimmed, and an
    // address may be a symbol name.
    const char stackOptions[] =
        "  coreIds: [main, c1]\n"
        "  stackUsageOptions:\n"
        "  - {coreId: main, isActive: true, baseAddr: ' 0x2000 ', endAddr: 0x2100, pattern: 0x55}\n"
        "  - {isActive: true, baseAddr: stackBase, endAddr: stackEnd, pattern: 170}\n"
        "  - {coreId: c1, isActive: true, baseAddr: 0x3000, endAddr: 0x3100, pattern: 0x11}\n"
        "  - {}\n";
    struct Case {
        const char *name;
        const char *options;
        const char *coreId;
        const char *use;
        const char *start;
        const char *end;
        const char *pattern;
    };
    // Patterns read back in decimal: 0x11 is 17, 0x55 is 85 and 0xCC is 204. An inactive last
    // entry switches the measurement off but still writes its addresses. A core without an entry
    // leaves all four options as they were, which shows as "before" and 204.
    const Case cases[] = {
        {"primary by name, last entry wins", stackOptions, "main", "1", "stackBase", "stackEnd", "170"},
        {"primary by empty id", stackOptions, "", "1", "stackBase", "stackEnd", "170"},
        {"other core, trimmed", stackOptions, " c1 ", "1", "0x3000", "0x3100", "17"},
        {"inactive last entry switches off",
         "  coreIds: [main]\n  stackUsageOptions:\n"
         "  - {isActive: true, baseAddr: 0x2000, endAddr: 0x2100, pattern: 0x55}\n"
         "  - {coreId: main, isActive: false, baseAddr: 0x2000, endAddr: 0x2100}\n",
         "main", "0", "0x2000", "0x2100", "85"},
        {"no entry of the core", stackOptions, "c2", "0", "before", "before", "204"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CIDEControllerSPtr options = ide();
        // Gives the four options known starting values in every case, so that a value left from
        // the case before cannot pass for one written now.
        options->setOption("/IDE/Debug.StackUsage.Use", false);
        options->setOption("/IDE/Debug.StackUsage.Start", "before");
        options->setOption("/IDE/Debug.StackUsage.End", "before");
        options->setOption("/IDE/Debug.StackUsage.Pattern", static_cast<DWORD>(0xCC));
        CTestBench::configureStackUsage(m_mgr->getCDataController2(PRIMARY), envOf(c.options), c.coreId);
        EXPECT_EQ(c.use, options->getOptionStr("/IDE/Debug.StackUsage.Use"));
        EXPECT_EQ(c.start, options->getOptionStr("/IDE/Debug.StackUsage.Start"));
        EXPECT_EQ(c.end, options->getOptionStr("/IDE/Debug.StackUsage.End"));
        EXPECT_EQ(c.pattern, options->getOptionStr("/IDE/Debug.StackUsage.Pattern"));
    }
}

// 0x1AA is 426 and does not fit into the range up to 255; cut to one byte it would pass as 0xAA.
// The refusal must come before the measurement is switched on, so Use still reads "0" although the
// entry is active.
TEST_F(TargetPrepTest, AStackPatternWiderThanAByteIsRefused)
{
    ide()->setOption("/IDE/Debug.StackUsage.Use", false);
    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main]\n  stackUsageOptions:\n"
                                           "  - {isActive: true, baseAddr: 0x2000, endAddr: 0x2100, pattern: 0x1AA}\n");
    catchFrom([&] { CTestBench::configureStackUsage(m_mgr->getCDataController2(PRIMARY), env, ""); },
              [](const IException &e) {
                  EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
                  EXPECT_EQ("Stack usage pattern must be a value from 0 to 255!", e.getDescription());
                  EXPECT_EQ("426", dataItem(e, "pattern"));
              });
    EXPECT_EQ("0", ide()->getOptionStr("/IDE/Debug.StackUsage.Use"));
}

// Waiting shows in the journal as status requests. Reset and run must poll the status when the
// wait flag is set and must send no status request when it is not.
TEST_F(TargetPrepTest, InitActionsWaitAfterResetAndRunOnlyWhenAsked)
{
    struct Case {
        const char *action;
        bool isWait;
    };
    const Case cases[] = {
        {"{action: reset}", true},
        {"{action: reset}", false},
        {"{action: run, params: [stopHere]}", true},
        {"{action: run, params: [stopHere]}", false},
    };
    downloadProgram();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.isWait ? " waiting" : " not waiting"));
        debug()->reset();
        CTestEnvironmentConfigSPtr env =
            envOf(std::string("  coreIds: [main]\n  initSequence:\n  - ") + c.action + "\n");
        CInitSequenceActionSPtr action = CInitSequenceAction::cast(
            env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, true)->get(0));
        m_sim.clearJournal();
        CTestBench::executeInitAction(env, m_mgr, action, 0, c.isWait, 5000);
        EXPECT_EQ(c.isWait, !requests({"DuvalinkDebug::GetStatus"}).empty());
        // A run that was not waited for may still be going, so the CPU is stopped before the next
        // case resets it. This comes after the journal has been read.
        debug()->stop();
    }
}

// Passes an empty pointer for one argument at a time and expects the error to name that argument.
// The configurations ask for real work, such as an init sequence and a reset, so that the objects
// are needed; a test case initialization with nothing to do would have no use for the debug
// object.
TEST_F(TargetPrepTest, AnEmptyArgumentIsRefusedByName)
{
    CTestEnvironmentConfigSPtr env = envOf("  coreIds: [main]\n  initBeforeRun: true\n  disableInterrupts: true\n"
                                           "  initSequence:\n  - {coreId: main, action: download}\n"
                                           "  stackUsageOptions:\n  - {isActive: true, baseAddr: 1, endAddr: 2}\n");
    CInitSequenceActionSPtr action = CInitSequenceAction::cast(
        env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, true)->get(0));
    CTestCaseTargetInitConfigSPtr resetting =
        envOf("  testCaseTargetInit: {resetOnTCInit: true}\n")->getTestCaseTargetInitConfig(true);
    ConnectionMgrSPtr connection = m_mgr->getConnectionMgr(PRIMARY);
    StrStrMap masks = {{PRIMARY, "3"}};
    struct Case {
        const char *argument;
        std::function<void()> call;
    };
    // The calls are stored as lambdas that capture by reference and run in the loop below, so the
    // objects prepared above must stay alive and unchanged until then.
    const Case cases[] = {
        {"ideCtrl", [&] { CTestBench::configureBreakpointsMode(nullptr, CTestEnvironmentConfig::EUseSWBPs, 0, true); }},
        {"envConfig", [&] { CTestBench::initTargetForTest(nullptr, debug(), ide(), 1000); }},
        {"debug", [&] { CTestBench::initTargetForTest(env, nullptr, ide(), 1000); }},
        {"ideCtrl", [&] { CTestBench::restoreTargetAfterTest(env, debug(), nullptr, 1000); }},
        {"action", [&] { CTestBench::executeInitAction(env, m_mgr, nullptr, 0, true, 1000); }},
        {"envConfig", [&] { CTestBench::executeInitAction(nullptr, m_mgr, action, 0, true, 1000); }},
        {"mccMgr", [&] { CTestBench::executeInitAction(env, nullptr, action, 0, true, 1000); }},
        {"tcInitConfig", [&] { CTestBench::execTestCaseInitSequence(nullptr, connection, debug(), 1000, false); }},
        {"debug", [&] { CTestBench::execTestCaseInitSequence(resetting, connection, nullptr, 1000, false); }},
        {"mccMgr", [&] { CTestBench::configureInterrupts(env, nullptr, masks); }},
        {"envConfig", [&] { CTestBench::restoreInterrupts(nullptr, m_mgr, masks); }},
        {"dataCtrl", [&] { CTestBench::configureStackUsage(nullptr, env, ""); }},
        {"envConfig", [&] { CTestBench::configureStackUsage(m_mgr->getCDataController2(PRIMARY), nullptr, ""); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        catchFrom(c.call, [&](const IException &e) {
            EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
            EXPECT_EQ("An object is required, but the pointer is empty!", e.getDescription());
            EXPECT_EQ(c.argument, dataItem(e, "argument"));
        });
    }
    // configureInterrupts replaces the map it is given, so this makes sure that a refused call has
    // not emptied or altered it.
    EXPECT_EQ((StrStrMap{{PRIMARY, "3"}}), masks);
}

// Spawns this test program for one test and returns its exit status; what
// it writes goes to outputFile.
int runInFreshProcess(const std::string &test, const std::string &outputFile)
{
    // On Linux /proc/self/exe leads to the running executable, so no path has to be known. The
    // flag for disabled tests is needed because the test started this way carries the DISABLED_
    // prefix, which keeps it out of normal runs.
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"};
    std::vector<char *> argv;
    // posix_spawn wants an array of writable C strings with a null pointer at its end. The
    // pointers refer to the strings in args, which must not be changed or destroyed before the
    // spawn.
    for (std::string &arg : args) {
        argv.push_back(&arg[0]);
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order counts: descriptor 1 is opened on the file first, and descriptor 2 is then made a
    // copy of it. Swapped, the error output would go to the parent's standard output.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. The result -1 lies outside the range 0 to 255
    // of exit statuses, so a failed start cannot be taken for a test result.
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // A child ended by a signal has no exit status, so a crash is also reported as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Run only by the test below, in a process of its own: the saved mask is
// still the one the process started with.
TEST_F(TargetPrepTest, DISABLED_ARestoreBeforeAnyInitWritesZero)
{
    // Sets a mask other than 0 first, so that the 0 written by the restore can be seen. No
    // initialization has run in this process, so the restore uses the starting value of the saved
    // mask.
    setInterruptMask(0x11);
    CTestBench::restoreTargetAfterTest(envOf("  coreIds: [main]\n  disableInterrupts: true\n"), debug(), ide(), 1000);
    EXPECT_EQ(0, interruptMask());
}

TEST(TargetPrepProcessTest, ARestoreBeforeAnyInitWritesZero)
{
    TempFolder folder;
    const std::string output = folder.path() + "/child.txt";
    // The filter has to repeat the name of the fixture and the test exactly, including the
    // DISABLED_ prefix.
    const int status = runInFreshProcess("TargetPrepTest.DISABLED_ARestoreBeforeAnyInitWritesZero", output);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(0, status) << text.str();
    // The exit status alone would not be enough: by default gtest also returns 0 when the filter
    // matches no test. The summary line proves that one test really ran and passed, and the
    // child's output is shown if it did not.
    EXPECT_NE(std::string::npos, text.str().find("[  PASSED  ] 1 test.")) << text.str();
}

}  // namespace
}  // namespace ctestbench_target_test
}  // namespace velm
