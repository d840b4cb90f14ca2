// The controllers' polling waits end through the installed interrupt check
// (Ctrl-C in a script) long before their own limit.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "controllers/cprojectcontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/cinterruptcheck.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

// Answers true from the fifth call on: the wait has polled a few times.
const int INTERRUPT_AT_CALL = 5;
int checkCalls = 0;

bool interruptAfterAFewPolls()
{
    return ++checkCalls >= INTERRUPT_AT_CALL;
}

// Far above the time the check needs, so that a wait that ignores the check
// fails by its own limit instead of hanging.
const int WAIT_LIMIT_MS = 5000;
const DWORD POLLING_MS = 10;

class InterruptedWaitTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(programWithMain(ENDLESS_MAIN));
        checkCalls = 0;
    }
    void TearDown() override { CInterruptCheck::install(nullptr); }
};

struct WaitCase {
    const char *name;
    // Starts what the wait waits for and waits.
    std::function<void(ConnectionMgrSPtr &)> wait;
};

TEST_F(InterruptedWaitTest, WaitsEndThroughTheCheck)
{
    const WaitCase cases[] = {
        {"CExecutionController::waitUntilStopped",
         [](ConnectionMgrSPtr &connection) {
             CExecutionController exec(connection);
             exec.run();
             exec.waitUntilStopped(WAIT_LIMIT_MS, POLLING_MS, true);
         }},
        {"CExecutionController::waitWhileRunning",
         [](ConnectionMgrSPtr &connection) {
             CExecutionController exec(connection);
             exec.run();
             exec.waitWhileRunning(WAIT_LIMIT_MS, POLLING_MS, true);
         }},
        {"CTestCaseController::waitUntilStopped",
         [](ConnectionMgrSPtr &connection) {
             CTestCaseController test(connection, "spin", "rv");
             test.init();
             test.run();
             try {
                 test.waitUntilStopped(WAIT_LIMIT_MS, POLLING_MS);
             } catch (const InterruptedException &) {
                 test.abort();
                 test.destroy();
                 throw;
             }
         }},
    };
    for (const WaitCase &each : cases) {
        SCOPED_TRACE(each.name);
        checkCalls = 0;
        CInterruptCheck::install(interruptAfterAFewPolls);
        const auto start = std::chrono::steady_clock::now();
        try {
            each.wait(m_connection);
            ADD_FAILURE() << "the wait ended without an exception";
        } catch (const InterruptedException &e) {
            EXPECT_EQ(std::string("Interrupted by the user."), e.getDescription());
        } catch (const IException &e) {
            ADD_FAILURE() << "the wait ended by: " << e.getDescription();
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(INTERRUPT_AT_CALL, checkCalls);
        // Ended by the interrupt, not by the wait's own limit.
        EXPECT_LT(elapsed, WAIT_LIMIT_MS);
        CInterruptCheck::install(nullptr);
        CExecutionController exec(m_connection);
        if (!exec.getCPUStatus().isStopped()) {
            exec.stop();
        }
        exec.reset();
    }
}

int interruptedChecks = 0;
int interruptedAtCheck = 0;

bool interruptedFromACheckOn()
{
    return ++interruptedChecks >= interruptedAtCheck;
}

// Makes the call with the interrupt check asking for the interruption from
// the given check on; whether the call ended with it.
bool isInterruptedFromCheck(int check, const std::function<void()> &call)
{
    interruptedChecks = 0;
    interruptedAtCheck = check;
    CInterruptCheck::install(interruptedFromACheckOn);
    bool isInterrupted = false;
    try {
        call();
    } catch (const InterruptedException &) {
        isInterrupted = true;
    }
    CInterruptCheck::install(nullptr);
    return isInterrupted;
}

// The IDE ends its wait for the stop when the user interrupts it; the call
// then fails with the interruption once the library call has returned. An
// interruption seen before the call ends it before the library waits.
TEST_F(InterruptedWaitTest, RunsThatWaitForTheStopCheckBeforeAndAfterTheCall)
{
    // A simulated second passes in a few thousand instructions, so that the
    // runs of the endless program end by their time-out at once.
    m_sim.setClock(m_ide.processId, 10000);
    struct RunCase {
        const char *name;
        std::function<void(CExecutionController &)> run;
        bool isWaiting;
    };
    const RunCase cases[] = {
        {"run(TOUT_1s)", [](CExecutionController &exec) { exec.run(CExecutionController::TOUT_1s, false); }, true},
        {"runUntilAddress(TOUT_10s)",
         [this](CExecutionController &exec) {
             exec.runUntilAddress(0, addressOf("spin"), CExecutionController::TOUT_10s, true);
         },
         true},
        {"stepInst(TOUT_10s)", [](CExecutionController &exec) { exec.stepInst(CExecutionController::TOUT_10s, true); },
         true},
        {"resetAndRun(TOUT_1s)", [](CExecutionController &exec) { exec.resetAndRun(CExecutionController::TOUT_1s); },
         true},
        // Without a time-out mode nothing waits, so there is nothing to end.
        {"run()", [](CExecutionController &exec) { exec.run(); }, false},
    };
    CExecutionController exec(m_connection);
    for (const RunCase &each : cases) {
        // (the check that asks first, whether the library is called)
        for (const std::pair<int, bool> &at : {std::make_pair(1, false), std::make_pair(2, true)}) {
            SCOPED_TRACE(std::string(each.name) + ", interrupted at check " + std::to_string(at.first));
            exec.reset();
            m_sim.clearJournal();
            EXPECT_EQ(each.isWaiting, isInterruptedFromCheck(at.first, [&] { each.run(exec); }));
            EXPECT_EQ(each.isWaiting ? at.first : 0, interruptedChecks);
            EXPECT_EQ(!each.isWaiting || at.second ? 1u : 0u, calls("DuvalinkDebug::RunControl").size());
            if (!exec.getCPUStatus().isStopped()) {
                exec.stop();
            }
        }
    }
}

// A download reads and compiles its files, which may take long: the library
// takes Ctrl-C meanwhile, as during a wait, so every call that has it read
// and compile checks before and after the library's call in the same way.
TEST_F(InterruptedWaitTest, CallsThatCompileADownloadCheckBeforeAndAfterTheCall)
{
    const std::string file = m_folder.write("quick.c", "int main(void) { return 0; }\n");
    CLoaderController loader(m_connection);
    loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, file, false, "");
    CDataController data(m_connection);
    CProjectController project(m_connection);
    struct CompileCase {
        const char *name;
        const char *operation;  // the library's call
        std::function<void()> call;
    };
    const CompileCase cases[] = {
        {"download", "DuvalinkDebug::RunControl", [&] { loader.download(); }},
        {"downloadWithoutCode", "DuvalinkDebug::RunControl", [&] { loader.downloadWithoutCode(); }},
        {"targetDownload", "DuvalinkDebug2::Download",
         [&] { loader.targetDownload(CDownloadConfiguration::ftELF, file); }},
        {"downloadFromList by name", "DuvalinkDebug2::Download",
         [&] { loader.downloadFromList(CLoaderController::DLIST_PRIMARY, file, false); }},
        {"downloadFromList by index", "DuvalinkDebug2::Download",
         [&] { loader.downloadFromList(CLoaderController::DLIST_PRIMARY, 1, false); }},
        {"csGetDownloaded", "DuvalinkDebug2::CodeCacheOp", [&] { data.csGetDownloaded(0, file, true); }},
        {"csVerifyDownloaded", "DuvalinkDebug2::CodeCacheOp", [&] { data.csVerifyDownloaded(0, file); }},
        {"build", "DuvalinkProject::Operation", [&] { project.build(false); }},
        {"make", "DuvalinkProject::Operation", [&] { project.make(false); }},
        {"compile", "DuvalinkProject::Operation", [&] { project.compile("quick.c"); }},
    };
    for (const CompileCase &each : cases) {
        for (const std::pair<int, size_t> &at : {std::make_pair(1, size_t(0)), std::make_pair(2, size_t(1))}) {
            SCOPED_TRACE(std::string(each.name) + ", interrupted at check " + std::to_string(at.first));
            m_sim.clearJournal();
            EXPECT_TRUE(isInterruptedFromCheck(at.first, each.call));
            EXPECT_EQ(at.first, interruptedChecks);
            EXPECT_EQ(at.second, calls(each.operation).size());
        }
    }
}

volatile std::sig_atomic_t sigintsSeen = 0;

extern "C" void countSigint(int)
{
    sigintsSeen = sigintsSeen + 1;
}

// The last check before the library's wait passed; SIGINT comes right
// after it, before the wait has its own handler, to the thread that
// deliverSigint sends it to.
int checksBeforeSigint = 0;
void (*deliverSigint)() = nullptr;

bool sigintAfterTheFirstCheck()
{
    if (++checksBeforeSigint == 1) {
        deliverSigint();
        return false;
    }
    return sigintsSeen > 0;
}

// A second thread of the process that takes signals, as a script's
// watchdog thread does; the kernel may give it a SIGINT meant for the
// process.
class SecondThread {
public:
    SecondThread()
        : m_thread([this] {
              while (!m_isDone.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  ++m_wakeups;
              }
          })
    {
    }
    ~SecondThread()
    {
        m_isDone.store(true);
        m_thread.join();
    }
    SecondThread(const SecondThread &) = delete;
    SecondThread &operator=(const SecondThread &) = delete;

    pthread_t handle() { return m_thread.native_handle(); }

    // Sends SIGINT to the thread and returns once the thread has been back in
    // its own code, where a pending signal is taken: however busy the machine,
    // the signal is then in the system's hands, not waiting for the thread to
    // be scheduled while the wait's time-out runs out.
    void sendSigint()
    {
        const unsigned before = m_wakeups.load();
        pthread_kill(handle(), SIGINT);
        while (m_wakeups.load() < before + 2) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<bool> m_isDone{false};
    std::atomic<unsigned> m_wakeups{0};
    std::thread m_thread;
};

SecondThread *secondThread = nullptr;

// That SIGINT still stops the CPU in the library's wait and ends the call
// with the interruption, whichever thread got it. Missed, the wait would end
// by its time-out only (without one, never).
TEST_F(InterruptedWaitTest, SigintJustBeforeTheWaitStopsTheCpu)
{
    SecondThread second;
    secondThread = &second;
    m_sim.setClock(m_ide.processId, 10000);
    struct sigaction counting = {};
    counting.sa_handler = countSigint;
    sigemptyset(&counting.sa_mask);
    struct sigaction saved = {};
    sigaction(SIGINT, &counting, &saved);
    // As a program that sets SIGINT's handler itself tells the system.
    CInterruptCheck::watchSigint();
    struct RunCase {
        const char *name;
        // Brings the CPU where the run starts.
        std::function<void(CExecutionController &)> prepare;
        std::function<void(CExecutionController &)> run;
    };
    const auto fromReset = [](CExecutionController &) {};
    const RunCase cases[] = {
        {"run(TOUT_1s)", fromReset,
         [](CExecutionController &exec) { exec.run(CExecutionController::TOUT_1s, true); }},
        {"resetAndRun(TOUT_1s)", fromReset,
         [](CExecutionController &exec) { exec.resetAndRun(CExecutionController::TOUT_1s); }},
        // The first step reaches the line that calls spin, which never
        // returns.
        {"stepOverHigh(TOUT_1s)",
         [this](CExecutionController &exec) {
             exec.runUntilAddress(0, addressOf("main"), CExecutionController::TOUT_1s, true);
             exec.stepOverHigh(CExecutionController::TOUT_1s, true);
         },
         [](CExecutionController &exec) { exec.stepOverHigh(CExecutionController::TOUT_1s, true); }},
    };
    struct Receiver {
        const char *name;
        void (*deliver)();
    };
    const Receiver receivers[] = {
        {"to the calling thread", [] { raise(SIGINT); }},
        {"to a second thread", [] { secondThread->sendSigint(); }},
    };
    CExecutionController exec(m_connection);
    for (const Receiver &receiver : receivers) {
        for (const RunCase &each : cases) {
            SCOPED_TRACE(std::string(each.name) + " " + receiver.name);
            deliverSigint = receiver.deliver;
            exec.reset();
            each.prepare(exec);
            sigintsSeen = 0;
            checksBeforeSigint = 0;
            CInterruptCheck::install(sigintAfterTheFirstCheck);
            bool isInterrupted = false;
            try {
                each.run(exec);
            } catch (const InterruptedException &) {
                isInterrupted = true;
            }
            CInterruptCheck::install(nullptr);
            EXPECT_TRUE(isInterrupted);
            EXPECT_EQ(1, sigintsSeen);
            const CPUStatus status = exec.getCPUStatus();
            EXPECT_TRUE(status.isStopped() && status.isStopReasonExplicit());
            if (!status.isStopped()) {
                exec.stop();
            }
        }
    }
    sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
}  // namespace test
}  // namespace velm
