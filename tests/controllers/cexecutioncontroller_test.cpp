/*
 * Drives a CExecutionController against a simulated target and checks what it sends, what it
 * records and how it reports stops, timeouts and failures. Most tests load a small C program,
 * issue requests through m_exec, then read back the status, registers, globals or the journal of
 * library calls. The simulated CPU advances only inside calls, so even a status read can move a
 * running program, and the order of reads matters. A CPU left running by a timeout is stopped
 * before the next reset or load. Expected source lines and results are tied to the text of the
 * loaded programs.
 */
#include "controllers/cexecutioncontroller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/cduvalinkclient.h"
#include "core/stopwatch.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::TargetFixture;
typedef CExecutionController Exec;

class ExecutionControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the controller is built from m_connection, which
        // belongs to the base class.
        TargetFixture::SetUp();
        m_exec = std::make_shared<CExecutionController>(m_connection);
    }

    // The source line of the execution point.
    DWORD line()
    {
        char file[256] = "";
        DWORD number = 0;
        DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
        // Anything but S_OK, S_FALSE included, gives 0, which matches no real source line, so a
        // failed lookup shows up as a wrong line in the caller's comparison. The status read lets
        // a running CPU advance, so the result is steady only while the target is stopped.
        if (debug->GetAddressSource(0, m_exec->getCPUStatus().getExecutionPoint(), file, sizeof(file), &number) !=
            S_OK) {
            return 0;
        }
        return number;
    }

    std::shared_ptr<CExecutionController> m_exec;
};

// One request with its two expected traces: the arguments that reach RunControl and the script
// lines written by the recorder. An empty recorded list means that the request must leave no line.
struct RequestCase {
    const char *name;
    std::function<void(Exec &, ADDRESS_64 mainAddress)> call;
    const char *runControl;            // the request's arguments in the journal, or null; "#": main
    std::vector<std::string> recorded; // its recorded lines; "@" stands for main's address
};

// "#" stands for the address in hexadecimal.
std::string withAddress(std::string text, ADDRESS_64 address)
{
    // Only the first mark is replaced, by upper-case digits without a prefix, as the table already
    // writes "0x". With main at 0x80A0, "0xE, 0, 0x#" becomes "0xE, 0, 0x80A0". The cast keeps the
    // low 32 bits, so at most eight digits and the terminator go into the buffer.
    const size_t at = text.find('#');
    if (at != std::string::npos) {
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%X", static_cast<unsigned>(address));
        text.replace(at, 1, digits);
    }
    return text;
}

TEST_F(ExecutionControllerTest, eachRequestSendsItsFlagWordAndRecordsItsLine)
{
    // The timeout mode is added to the request's own flag word: 1s adds 0x480, 10s adds 0x80, 100s
    // adds 0x880 and TOUT_INF adds 0xC80, so run's 0x5 becomes 0x485 for 1s. The unknown mode 7
    // gets the same bits as 10s but is recorded as 7. The step requests wait by default:
    // stepInst() sends 0x88, while stepOverHigh(TOUT_NONE) sends a bare 0xB. reset() sends 0x1
    // even when given TOUT_INF.
    const RequestCase cases[] = {
        {"run", [](Exec &e, ADDRESS_64) { e.run(); }, "0x5, 0, 0x0", {"execCtrl.run(0);"}},
        {"run 1s", [](Exec &e, ADDRESS_64) { e.run(Exec::TOUT_1s); }, "0x485, 0, 0x0", {"execCtrl.run(1);"}},
        {"run 10s", [](Exec &e, ADDRESS_64) { e.run(Exec::TOUT_10s, false); }, "0x85, 0, 0x0", {"execCtrl.run(2);"}},
        {"run 100s", [](Exec &e, ADDRESS_64) { e.run(Exec::TOUT_100s); }, "0x885, 0, 0x0", {"execCtrl.run(3);"}},
        {"run inf", [](Exec &e, ADDRESS_64) { e.run(Exec::TOUT_INF); }, "0xC85, 0, 0x0", {"execCtrl.run(4);"}},
        {"run mode 7", [](Exec &e, ADDRESS_64) { e.run(static_cast<Exec::ETimeoutMode>(7)); }, "0x85, 0, 0x0",
         {"execCtrl.run(7);"}},
        {"runUntilReturn", [](Exec &e, ADDRESS_64) { e.runUntilReturn(); }, "0xD, 0, 0x0",
         {"execCtrl.runUntilReturn(0);"}},
        {"runUntilReturn 1s", [](Exec &e, ADDRESS_64) { e.runUntilReturn(Exec::TOUT_1s, false); }, "0x48D, 0, 0x0",
         {"execCtrl.runUntilReturn(1);"}},
        {"runUntilAddress", [](Exec &e, ADDRESS_64 main) { e.runUntilAddress(0, main); }, "0xC, 0, 0x#",
         {"execCtrl.runUntilAddress(0, @, 0);"}},
        {"runUntilAddress 10s", [](Exec &e, ADDRESS_64 main) { e.runUntilAddress(4, main, Exec::TOUT_10s); },
         "0x8C, 4, 0x#", {"execCtrl.runUntilAddress(4, @, 2);"}},
        {"runUntilFunction", [](Exec &e, ADDRESS_64) { e.runUntilFunction("main", Exec::TOUT_1s); },
         "0x48C, 0, 0x#",
         {"# execCtrlvelm::CExecutionController::runUntilFunction('main', 1)", "execCtrl.runUntilAddress(0, @, 1);"}},
        {"gotoAddress", [](Exec &e, ADDRESS_64 main) { e.gotoAddress(0, main); }, "0xE, 0, 0x#",
         {"execCtrl.gotoAddress(0, @);"}},
        {"gotoFunction", [](Exec &e, ADDRESS_64) { e.gotoFunction("main"); }, "0xE, 0, 0x#",
         {"execCtrl.gotoFunction(\"main\");"}},
        {"reset", [](Exec &e, ADDRESS_64) { e.reset(Exec::TOUT_INF); }, "0x1, 0, 0x0", {"execCtrl.reset();"}},
        {"resetAndRun", [](Exec &e, ADDRESS_64) { e.resetAndRun(); }, "0x2, 0, 0x0", {"execCtrl.resetAndRun(0);"}},
        {"resetAndRun inf", [](Exec &e, ADDRESS_64) { e.resetAndRun(Exec::TOUT_INF); }, "0xC82, 0, 0x0",
         {"execCtrl.resetAndRun(4);"}},
        {"stop", [](Exec &e, ADDRESS_64) { e.stop(); }, "0x4, 0, 0x0", {"execCtrl.stop();"}},
        {"stepInst", [](Exec &e, ADDRESS_64) { e.stepInst(); }, "0x88, 0, 0x0", {"execCtrl.stepInst();"}},
        {"stepOverInst", [](Exec &e, ADDRESS_64) { e.stepOverInst(Exec::TOUT_1s); }, "0x489, 0, 0x0",
         {"execCtrl.stepOverInst();"}},
        {"stepHigh", [](Exec &e, ADDRESS_64) { e.stepHigh(); }, "0x8A, 0, 0x0", {"execCtrl.stepHigh();"}},
        {"stepOverHigh", [](Exec &e, ADDRESS_64) { e.stepOverHigh(Exec::TOUT_NONE); }, "0xB, 0, 0x0",
         {"execCtrl.stepOverHigh();"}},
        {"hotAttach", [](Exec &e, ADDRESS_64) { e.hotAttach(); }, "0x12, 0, 0x0", {}},
        {"hotDetach", [](Exec &e, ADDRESS_64) { e.hotDetach(); }, "0x13, 0, 0x0", {}},
        {"slow run on", [](Exec &e, ADDRESS_64) { e.setSlowRun(true); }, "0x15, 0, 0x0", {"execCtrl.setSlowRun(1);"}},
        {"slow run off", [](Exec &e, ADDRESS_64) { e.setSlowRun(false); }, "0x14, 0, 0x0",
         {"execCtrl.setSlowRun(0);"}},
        {"polling off", [](Exec &e, ADDRESS_64) { e.setPollingEnabled(false); }, "0x100, 0, 0x0",
         {"execCtrl.setPollingEnabled(0);"}},
        {"polling on", [](Exec &e, ADDRESS_64) { e.setPollingEnabled(true); }, "0x200, 0, 0x0",
         {"execCtrl.setPollingEnabled(1);"}},
        {"tristate on", [](Exec &e, ADDRESS_64) { e.setKestrinTristateStatus(true); }, "0x2000, 0, 0x0",
         {"execCtrl.setKestrinTristateStatus(1);"}},
        {"tristate off", [](Exec &e, ADDRESS_64) { e.setKestrinTristateStatus(false); }, "0x1000, 0, 0x0",
         {"execCtrl.setKestrinTristateStatus(0);"}},
        {"disconnect", [](Exec &e, ADDRESS_64) { e.setKestrinTargetConnection(false); }, "0x4000, 0, 0x0",
         {"execCtrl.setKestrinTargetConnection(0);"}},
        {"connect", [](Exec &e, ADDRESS_64) { e.setKestrinTargetConnection(true); }, "0x8000, 0, 0x0",
         {"execCtrl.setKestrinTargetConnection(1);"}},
        {"status", [](Exec &e, ADDRESS_64) { e.getCPUStatus(); }, nullptr, {"execCtrl.getCPUStatus(1);"}},
    };
    load();
    // Looked up once and reused after every reload, so the expectations rely on each load placing
    // main at the same address.
    const ADDRESS_64 main = addressOf("main");
    // Recording spans all cases, so the expected lines are collected in table order and compared
    // once after the loop.
    record();
    std::vector<std::string> expected;
    for (const RequestCase &each : cases) {
        SCOPED_TRACE(each.name);
        // Each case starts from a newly loaded program. Clearing the journal after the load keeps
        // the load's own library calls out of the count below.
        load();
        m_sim.clearJournal();
        each.call(*m_exec, main);
        const std::vector<std::string> sent = calls("DuvalinkDebug::RunControl");
        if (each.runControl != nullptr) {
            // This has to be an ASSERT, since sent[0] is read next and an empty list has no such
            // element.
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ(withAddress(each.runControl, main), sent[0]);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        // Taken by value because replace() edits the line. The address is decimal here, unlike in
        // the journal: 0x80A0 turns "execCtrl.gotoAddress(0, @);" into "execCtrl.gotoAddress(0,
        // 32928);". The mark differs from '#' because a recorded line may itself begin with that
        // character.
        for (std::string line : each.recorded) {
            const size_t at = line.find('@');
            expected.push_back(at == std::string::npos ? line : line.replace(at, 1, std::to_string(main)));
        }
    }
    std::vector<std::string> lines;
    for (const std::string &line : recorded("")) {
        // Keeps the controller's lines and its commented ones, and drops whatever else was
        // recorded, for example during the loads. A line shorter than the prefix simply does not
        // match.
        if (line.compare(0, 8, "execCtrl") == 0 || line.compare(0, 10, "# execCtrl") == 0) {
            lines.push_back(line);
        }
    }
    // Comparing whole lists also checks the order and catches extra lines, such as one from
    // hotAttach or hotDetach, which must record nothing.
    EXPECT_EQ(expected, lines);
}

TEST_F(ExecutionControllerTest, statusReadsSendRefreshAndTheStopReasonFlag)
{
    load();
    m_sim.clearJournal();
    m_exec->getCPUStatus(true);
    m_exec->getCPUStatus(false);
    // The argument switches only the 0x100 bit; 0x10 is sent either way.
    EXPECT_EQ((std::vector<std::string>{"0x110, ptr", "0x10, ptr"}), calls("DuvalinkDebug::GetStatus"));
}

TEST_F(ExecutionControllerTest, runToTheEndExecutesTheProgram)
{
    load();
    EXPECT_EQ(0, m_exec->run(Exec::TOUT_10s));
    // The loop adds the squares of 0, 1 and 2, which makes 5.
    EXPECT_EQ(0u + 1 + 4, global("result"));
    CPUStatus status = m_exec->getCPUStatus();
    EXPECT_TRUE(status.isStopped());
    // Reaching the end of the program is reported as a breakpoint stop, so this reason alone does
    // not tell the end from a stop address.
    EXPECT_TRUE(status.isStopReasonBP());
    EXPECT_GT(m_sim.instructionCount(m_ide.processId), 20u);
}

TEST_F(ExecutionControllerTest, runUntilFunctionStopsAtItsStart)
{
    load();
    EXPECT_EQ(0, m_exec->runUntilFunction("square", Exec::TOUT_10s, true, true));
    CPUStatus status = m_exec->getCPUStatus();
    EXPECT_TRUE(status.isStopReasonBP());
    EXPECT_EQ(addressOf("square"), status.getExecutionPoint());
    EXPECT_EQ(0, status.getExecutionArea());
    // The stop comes before the first instruction of square, so nothing has been added to the
    // total yet.
    EXPECT_EQ(0u, global("result"));
    // The next run leaves the stop address behind and stops there again on the next call.
    EXPECT_EQ(0, m_exec->runUntilFunction("square", Exec::TOUT_10s, true, true));
    // The second stop is in the call with 1, after square(0) has added 0, so the total cannot yet
    // show that the program moved on. The third stop, in the call with 2, shows it: square(1) has
    // made the total 1.
    EXPECT_EQ(0u + 0, global("result"));
    EXPECT_EQ(0, m_exec->runUntilFunction("square", Exec::TOUT_10s, true, true));
    EXPECT_EQ(0u + 1, global("result"));
}

TEST_F(ExecutionControllerTest, runUntilFunctionThatIsNotReached)
{
    load(test::programWithMain("int main(void)\n{\n    return 0;\n}\n"));
    // With the last argument false, a program that ends before reaching the function gives a
    // return code; with true, the same outcome throws. The program has run to its end by then,
    // hence the second load.
    EXPECT_EQ(DUVALINK_S_MSG_FAIL, m_exec->runUntilFunction("square", Exec::TOUT_10s, true, false));
    load(test::programWithMain("int main(void)\n{\n    return 0;\n}\n"));
    try {
        m_exec->runUntilFunction("square", Exec::TOUT_10s, true, true);
        FAIL() << "no exception";
    } catch (IOException &e) {
        EXPECT_EQ(std::string(Exec::MSG_FUNCTION_NOT_REACHED), e.getDescription());
        EXPECT_EQ("square", test::dataItem(e, "functionName"));
    }
}

TEST_F(ExecutionControllerTest, unknownFunctionThrowsBeforeAnyRequest)
{
    load();
    m_sim.clearJournal();
    // The IDE finds nothing (S_FALSE), which selects IOException.
    const std::function<void()> requests[] = {[&] { m_exec->runUntilFunction("nosuch"); },
                                              [&] { m_exec->gotoFunction("nosuch"); }};
    // ADD_FAILURE lets the loop go on, so the second request is tried even when the first does not
    // throw.
    for (const auto &request : requests) {
        try {
            request();
            ADD_FAILURE() << "no exception";
        } catch (IOException &e) {
            // Position 0 means that the description starts with this text; whatever follows it is
            // left open.
            EXPECT_EQ(0u, e.getDescription().find("Operation failed with error code S_FALSE.")) << e.getDescription();
        }
    }
    // The name is resolved first, so a failed lookup must not have moved the target at all.
    EXPECT_TRUE(calls("DuvalinkDebug::RunControl").empty());
}

TEST_F(ExecutionControllerTest, gotoMovesTheExecutionPoint)
{
    load();
    m_exec->gotoFunction("square");
    EXPECT_EQ(addressOf("square"), m_exec->getCPUStatus().getExecutionPoint());
    EXPECT_THROW(m_exec->gotoAddress(0, addressOf("square") + 3), IOException);
    // The refused goto must leave the execution point where the earlier, successful one put it.
    EXPECT_EQ(addressOf("square"), pc());
}

struct StepCase {
    const char *name;
    // Both step methods share this signature, so one loop can run either of them.
    int (Exec::*step)(Exec::ETimeoutMode, bool);
    std::vector<DWORD> lines;  // after each step, starting at main
};

TEST_F(ExecutionControllerTest, stepsBySourceLine)
{
    const StepCase cases[] = {
        {"over", &Exec::stepOverHigh, {25, 26, 27, 26, 27, 26, 27, 26, 29, 30}},
        {"into", &Exec::stepHigh, {25, 26, 27, 7, 8, 26, 27, 7, 8}},
    };
    for (const StepCase &each : cases) {
        SCOPED_TRACE(each.name);
        load();
        m_exec->runUntilFunction("main", Exec::TOUT_10s);
        std::vector<DWORD> lines;
        for (size_t i = 0; i < each.lines.size(); ++i) {
            // The controller is dereferenced first because std::shared_ptr has no operator for
            // member pointers.
            EXPECT_EQ(0, ((*m_exec).*(each.step))(Exec::TOUT_10s, true));
            EXPECT_TRUE(m_exec->getCPUStatus().isStopReasonStep());
            lines.push_back(line());
        }
        EXPECT_EQ(each.lines, lines);
    }
}

TEST_F(ExecutionControllerTest, stepsByInstruction)
{
    load();
    m_exec->runUntilFunction("main", Exec::TOUT_10s);
    const ADDRESS_64 callSquare = lineAddress(27);
    m_exec->runUntilAddress(0, callSquare, Exec::TOUT_10s);
    // Into the call: the instruction step follows it, the step over runs it.
    ADDRESS_64 at = pc();
    // The last statement of the body makes at equal to pc() again, so the condition holds on each
    // pass and the loop is left through the break at square's first instruction or through a
    // failed ASSERT.
    while (at == pc() || pc() < addressOf("square") || pc() >= addressOf("divide")) {
        m_exec->stepInst();
        ASSERT_TRUE(m_exec->getCPUStatus().isStopReasonStep());
        // Bounds the walk, so that stepping which misses square and runs far beyond the code fails
        // the test.
        ASSERT_LT(pc(), addressOf("spin") + 0x1000);
        if (pc() == addressOf("square")) {
            break;
        }
        at = pc();
    }
    EXPECT_EQ(addressOf("square"), pc());
    m_exec->runUntilReturn(Exec::TOUT_10s);
    EXPECT_TRUE(m_exec->getCPUStatus().isStopReasonStep());
    EXPECT_EQ(27u, line());

    load();
    m_exec->runUntilAddress(0, callSquare, Exec::TOUT_10s);
    const DWORD sp = m_sim.readRegister(m_ide.processId, "sp");
    DWORD steps = 0;
    // The limit of 40 ends the loop if the steps never leave the line.
    while (line() == 27 && steps < 40) {
        m_exec->stepOverInst();
        // An address below main would mean that the step had stopped inside another function
        // placed before it.
        ASSERT_GE(pc(), addressOf("main"));
        ++steps;
    }
    // Once the whole line has run, call included, the stack pointer must be back at its value from
    // the start of the line.
    EXPECT_EQ(sp, m_sim.readRegister(m_ide.processId, "sp"));
    EXPECT_EQ(0u + 0, global("result"));
}

const char RECURSIVE[] =
    "int fact(int n)\n"               //  1
    "{\n"                             //  2
    "    if (n <= 1)\n"               //  3
    "        return 1;\n"             //  4
    "    return n * fact(n - 1);\n"   //  5
    "}\n"                             //  6
    "int main(void)\n"                //  7
    "{\n"                             //  8
    "    return fact(3);\n"           //  9
    "}\n";                            // 10

TEST_F(ExecutionControllerTest, recursionIsSteppedFrameByFrame)
{
    // Each frame's closing line is a line of its own, though the number is the same.
    load(RECURSIVE);
    m_exec->runUntilAddress(0, lineAddress(6), Exec::TOUT_10s);
    const DWORD innermost = m_sim.readRegister(m_ide.processId, "fp");
    std::vector<DWORD> lines;
    std::vector<DWORD> frames;
    for (int i = 0; i < 3; ++i) {
        m_exec->stepHigh();
        lines.push_back(line());
        frames.push_back(m_sim.readRegister(m_ide.processId, "fp"));
    }
    EXPECT_EQ((std::vector<DWORD>{6, 6, 10}), lines);
    EXPECT_GT(frames[0], innermost);
    EXPECT_GT(frames[1], frames[0]);

    // Stepping over the recursive call returns to the frame that made it.
    load(RECURSIVE);
    m_exec->runUntilAddress(0, lineAddress(5), Exec::TOUT_10s);
    const DWORD frame = m_sim.readRegister(m_ide.processId, "fp");
    int steps = 0;
    while (line() == 5 && steps < 50) {
        m_exec->stepOverInst();
        // The nested calls run through the same code addresses, so only an unchanged fp proves
        // that a step ended in the frame where it began.
        EXPECT_EQ(frame, m_sim.readRegister(m_ide.processId, "fp"));
        ++steps;
    }
    EXPECT_EQ(6u, line());
    // The result register holds 3 * 2 * 1 at the closing line.
    EXPECT_EQ(6u, m_sim.readRegister(m_ide.processId, "r0"));
}

struct TimeoutCase {
    Exec::ETimeoutMode mode;
    uint64_t cycles;  // at a clock of 1000 Hz
};

TEST_F(ExecutionControllerTest, waitingRequestsTimeOutAfterTheirSimulatedTime)
{
    // At 1000 Hz, one second is 1000 cycles, and the simulator counts one instruction per cycle:
    // 10 s must therefore run exactly 10000 instructions.
    const TimeoutCase cases[] = {{Exec::TOUT_1s, 1000}, {Exec::TOUT_10s, 10000}, {Exec::TOUT_100s, 100000}};
    for (const TimeoutCase &each : cases) {
        SCOPED_TRACE(each.mode);
        load(test::programWithMain(test::ENDLESS_MAIN));
        m_sim.setClock(m_ide.processId, 1000);
        const uint64_t before = m_sim.instructionCount(m_ide.processId);
        EXPECT_EQ(DUVALINK_E_TIMEOUT, m_exec->run(each.mode, false));
        // Read before the status below, since that call would run a further slice and spoil the
        // exact count.
        EXPECT_EQ(each.cycles, m_sim.instructionCount(m_ide.processId) - before);
        // A timeout ends only the wait. The program keeps running and needs an explicit stop.
        EXPECT_TRUE(m_exec->getCPUStatus().isRunning());
        m_exec->stop();
    }
}

TEST_F(ExecutionControllerTest, timeOutsReturnOrThrowAsAsked)
{
    load(test::programWithMain(test::ENDLESS_MAIN));
    m_sim.setClock(m_ide.processId, 1000);
    try {
        m_exec->run(Exec::TOUT_1s, true);
        FAIL() << "no exception";
    } catch (TimeoutException &e) {
        EXPECT_EQ(std::string(Exec::MSG_METHOD_TIMEOUT), e.getDescription());
        // The exception carries the numeric mode, the same 1 that run(Exec::TOUT_1s) records.
        EXPECT_EQ("1", test::dataItem(e, "timeoutMode"));
        EXPECT_EQ("velm::CExecutionController::run", test::dataItem(e, "methodName"));
    }
    // The timed-out run is still active, so it is stopped before the reset takes the program back
    // to its start.
    m_exec->stop();
    m_exec->reset();
    m_exec->runUntilFunction("spin", Exec::TOUT_10s);
    m_exec->stepOverHigh(Exec::TOUT_10s);  // onto the loop
    m_exec->stepOverHigh(Exec::TOUT_10s);
    EXPECT_EQ(DUVALINK_E_TIMEOUT, m_exec->runUntilReturn(Exec::TOUT_1s, false));
    m_exec->stop();
    // Without a wait, 0 says that the request was accepted, not that main was reached.
    EXPECT_EQ(0, m_exec->runUntilFunction("main", Exec::TOUT_NONE));
    m_exec->stop();
    m_exec->reset();
    m_exec->runUntilFunction("main", Exec::TOUT_10s);
    m_exec->stepOverHigh(Exec::TOUT_10s);
    EXPECT_EQ(DUVALINK_E_TIMEOUT, m_exec->stepOverHigh(Exec::TOUT_1s, false));
    m_exec->stop();
    m_exec->reset();
    m_exec->runUntilFunction("main", Exec::TOUT_10s);
    m_exec->stepOverHigh(Exec::TOUT_10s);
    try {
        m_exec->stepOverHigh(Exec::TOUT_1s, true);
        FAIL() << "no exception";
    } catch (TimeoutException &e) {
        // The text names step(), not the stepOverHigh() that was called.
        EXPECT_EQ("velm::CExecutionController::step() exited with timeout!", e.getDescription());
        EXPECT_EQ("1", test::dataItem(e, "timeoutMode"));
    }
    m_exec->stop();
    // Called without a second argument, resetAndRun returns the timeout code instead of throwing.
    EXPECT_EQ(DUVALINK_E_TIMEOUT, m_exec->resetAndRun(Exec::TOUT_1s));
    m_exec->stop();
}

TEST_F(ExecutionControllerTest, requestWithoutWaitReturnsWhileTheCpuRuns)
{
    load(test::programWithMain(test::ENDLESS_MAIN));
    const uint64_t before = m_sim.instructionCount(m_ide.processId);
    EXPECT_EQ(0, m_exec->run());
    // The request itself executes nothing; the program first advances in the calls that follow.
    EXPECT_EQ(before, m_sim.instructionCount(m_ide.processId));
    // Each later call runs a slice before it answers.
    EXPECT_TRUE(m_exec->getCPUStatus().isRunning());
    const DWORD counter = global("counter");
    EXPECT_GT(m_exec->getCPUStatus(false).getExecutionPoint(), 0u);
    EXPECT_GT(global("counter"), counter);
    m_exec->stop();
    CPUStatus status = m_exec->getCPUStatus();
    EXPECT_TRUE(status.isStopped());
    EXPECT_TRUE(status.isStopReasonExplicit());
}

TEST_F(ExecutionControllerTest, eachCallRunsOneSliceAndSlowRunMakesItSmaller)
{
    load(test::programWithMain(test::ENDLESS_MAIN));
    m_exec->run();
    uint64_t before = m_sim.instructionCount(m_ide.processId);
    m_exec->getCPUStatus();
    EXPECT_EQ(1000000u, m_sim.instructionCount(m_ide.processId) - before);
    // The speed can be changed only while the CPU is stopped, so the stop has to precede
    // setSlowRun.
    m_exec->stop();
    m_exec->setSlowRun(true);
    m_exec->run();
    before = m_sim.instructionCount(m_ide.processId);
    m_exec->getCPUStatus();
    EXPECT_EQ(1000u, m_sim.instructionCount(m_ide.processId) - before);
    m_exec->stop();
}

TEST_F(ExecutionControllerTest, infiniteWaitReturnsWhenTheProgramEnds)
{
    load();
    EXPECT_EQ(0, m_exec->run(Exec::TOUT_INF));
    EXPECT_EQ(5u, global("result"));
}

TEST_F(ExecutionControllerTest, scriptSideWaits)
{
    load(test::programWithMain(test::ENDLESS_MAIN));
    m_exec->run();
    Stopwatch stopwatch;
    stopwatch.start();
    // The arguments are the timeout and the polling interval in milliseconds, then whether to
    // throw. This timeout is elapsed time on the stopwatch, not the simulated clock that limits
    // run().
    EXPECT_FALSE(m_exec->waitUntilStopped(300, 50, false));
    EXPECT_GE(stopwatch.getElapsedMs(), 300);
    try {
        m_exec->waitWhileRunning(100, 20, true);
        FAIL() << "no exception";
    } catch (TimeoutException &e) {
        EXPECT_EQ(std::string(Exec::MSG_WAIT_RUNNING_TIMEOUT), e.getDescription());
        EXPECT_EQ("100", test::dataItem(e, "timeoutMs"));
        EXPECT_EQ("20", test::dataItem(e, "pollingIntervalMs"));
        EXPECT_EQ("1", test::dataItem(e, "isThrow"));
    }
    EXPECT_THROW(m_exec->waitUntilStopped(100, 20, true), TimeoutException);
    m_exec->stop();
    EXPECT_TRUE(m_exec->waitUntilStopped());
    EXPECT_TRUE(m_exec->waitWhileRunning(100));

    load();
    m_exec->run();
    // run() has executed nothing yet, so a true result means that a timeout of 0 still lets the
    // wait poll, and it is the polling that carries the program to its end.
    EXPECT_TRUE(m_exec->waitUntilStopped(0, 1));
    EXPECT_EQ(5u, global("result"));
}

TEST_F(ExecutionControllerTest, targetExceptionStopsWithHardwareReasonAndMessage)
{
    load(test::programWithMain(test::FAULTING_MAIN));
    // run() hands a target fault back as a warning code, while stepOverHigh() and resetAndRun()
    // below throw WarningException for the same fault.
    EXPECT_EQ(DUVALINK_S_MSG_WARN, m_exec->run(Exec::TOUT_10s));
    CPUStatus status = m_exec->getCPUStatus();
    EXPECT_TRUE(status.isStopReasonHW());
    EXPECT_GE(status.getExecutionPoint(), addressOf("divide"));
    EXPECT_LT(status.getExecutionPoint(), addressOf("spin"));
    EXPECT_EQ(12u, line());
    // A step into the fault throws the warning with the IDE's message.
    load(test::programWithMain(test::FAULTING_MAIN));
    m_exec->runUntilAddress(0, lineAddress(12), Exec::TOUT_10s);
    try {
        m_exec->stepOverHigh();
        FAIL() << "no exception";
    } catch (WarningException &e) {
        EXPECT_NE(std::string::npos, e.getDescription().find("Target exception: division by zero, at 0x"))
            << e.getDescription();
        EXPECT_NE(std::string::npos, e.getDescription().find("in divide (prog.c:12)")) << e.getDescription();
    }
    load(test::programWithMain(test::FAULTING_MAIN));
    EXPECT_THROW(m_exec->resetAndRun(Exec::TOUT_10s), WarningException);
}

TEST_F(ExecutionControllerTest, requestsTheTargetRefuses)
{
    // No program has been loaded at this point, and the request is refused with an exception.
    EXPECT_THROW(m_exec->run(), IOException);
    load(test::programWithMain(test::ENDLESS_MAIN));
    m_exec->setKestrinTristateStatus(true);
    EXPECT_THROW(m_exec->run(), IOException);
    m_exec->setKestrinTristateStatus(false);
    m_exec->setKestrinTargetConnection(false);
    EXPECT_THROW(m_exec->stepInst(), IOException);
    m_exec->setKestrinTargetConnection(true);
    EXPECT_EQ(0, m_exec->setSlowRun(true));
    // 1 reports that slow run was already on; 0 reports a change.
    EXPECT_EQ(1, m_exec->setSlowRun(true));
    m_exec->run();
    try {
        m_exec->setSlowRun(false);
        FAIL() << "no exception";
    } catch (IOException &e) {
        EXPECT_EQ(std::string(Exec::MSG_SLOW_RUN_NOT_POSSIBLE), e.getDescription());
        EXPECT_EQ("0", test::dataItem(e, "isSlowRun"));
    }
    EXPECT_THROW(m_exec->stepInst(), IOException);
    m_exec->stop();
    // The 0 shows that the refused call above left slow run on: had it been switched off, this
    // would return 1.
    EXPECT_EQ(0, m_exec->setSlowRun(false));
}

TEST_F(ExecutionControllerTest, failuresOfTheLibraryThrowWithTheirMessage)
{
    load();
    // The injected result applies to the next RunControl call only, so it is set again before each
    // request. For the same warning code run() returns and stepInst() throws.
    m_sim.failNext("DuvalinkDebug::RunControl", DUVALINK_S_MSG_WARN, "careful");
    EXPECT_EQ(DUVALINK_S_MSG_WARN, m_exec->run());
    m_sim.failNext("DuvalinkDebug::RunControl", DUVALINK_S_MSG_WARN, "careful");
    EXPECT_THROW(m_exec->stepInst(), WarningException);
    m_sim.failNext("DuvalinkDebug::RunControl", E_NOTIMPL, "");
    EXPECT_THROW(m_exec->setSlowRun(true), FeatureNotImplementedException);
    m_sim.failNext("DuvalinkDebug::RunControl", E_FAIL, "nope");
    try {
        m_exec->reset();
        FAIL() << "no exception";
    } catch (IOException &e) {
        // The library's message comes first and the controller's own text is joined to it by a
        // slash.
        EXPECT_NE(std::string::npos, e.getDescription().find("nope / Can not reset.")) << e.getDescription();
    }
    m_sim.failNext("DuvalinkDebug::GetStatus", E_FAIL, "");
    EXPECT_THROW(m_exec->getCPUStatus(), IOException);
}

}  // namespace
}  // namespace velm
