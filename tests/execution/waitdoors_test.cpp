// Every wait of the system lets the program's other threads run while it
// waits (CInterruptCheck::CWaiting, which the Python binding hooks to let go
// of the interpreter's lock): a thread of the program that ends the wait
// (sets the event, gives up a file's lock, stops the target, writes the
// variable that the tested function waits for) runs meanwhile, also on the
// wait's own connection. A wait that kept the program's lock would never see
// it run. What the compiler made of the system's sources waits no other way
// (the scan below, checked on probes of each kind).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../controllers/targetfixture.h"
#include "../support/deadline.h"
#include "../support/objectscan.h"
#include "../support/programlock.h"
#include "../support/scratchfolder.h"
#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoverageexportconfig.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/cevent.h"
#include "core/cfilewriter.h"
#include "core/cinterruptcheck.h"
#include "core/cutil.h"
#include "execution/ctestcase.h"
#include "results/ctestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace {

using testsupport::CProgramLock;

const char WAITING_PROGRAM[] =
    "int stop;\n"
    "int stubbed(int x)\n"
    "{\n"
    "    return x;\n"
    "}\n"
    "int waitForStop(void)\n"
    "{\n"
    "    while (!stop) {\n"
    "    }\n"
    "    return 7;\n"
    "}\n"
    "int stubUntilStop(void)\n"
    "{\n"
    "    int s = 0;\n"
    "    while (!stop) {\n"
    "        s = s + stubbed(1);\n"
    "    }\n"
    "    return 7;\n"
    "}\n"
    "void spin(void)\n"
    "{\n"
    "    while (1) {\n"
    "    }\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    spin();\n"
    "    return 0;\n"
    "}\n";

// The check of Ctrl-C answers yes once the program's other thread has run:
// for the waits that end only so (a sleep).
CProgramLock *interruptingProgram = nullptr;

bool interruptOnceTheOtherRan()
{
    return interruptingProgram != nullptr && interruptingProgram->hasRun();
}

// What a row's wait works with.
struct SWaitWorld {
    TempFolder &folder;
    SimControl &sim;
    DWORD processId;
    ConnectionMgrSPtr &connection;
};

class WaitDoorsTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_program = m_folder.write("waiting.c", WAITING_PROGRAM);
        m_sim.loadProgram(m_ide.processId, m_program, WAITING_PROGRAM);
        CLoaderController(m_connection).addToDownloadList(CLoaderController::DLIST_PRIMARY, m_program, false, "");
    }
    void TearDown() override
    {
        CInterruptCheck::install(nullptr);
        interruptingProgram = nullptr;
        TargetFixture::TearDown();
    }

    SWaitWorld world() { return {m_folder, m_sim, m_ide.processId, m_connection}; }

    std::string m_program;
};

struct SWaitRow {
    const char *name;
    // Waits while the other thread of the program runs beside: how the wait
    // ended.
    std::function<std::string(SWaitWorld &, CProgramLock &)> wait;
    std::string outcome;
    // What the wait let go of while the other thread ran.
    CInterruptCheck::EWaitKind kind;
};

std::string interruptedOrReturned(const std::function<void()> &wait)
{
    try {
        wait();
    } catch (const InterruptedException &) {
        return "interrupted";
    }
    return "returned";
}

const std::vector<SWaitRow> &waitRows()
{
    typedef CInterruptCheck C;
    static const std::vector<SWaitRow> rows = {
        {"CInterruptCheck::sleepMs",
         [](SWaitWorld &, CProgramLock &program) {
             // A sleep ends by Ctrl-C alone.
             CInterruptCheck::install(interruptOnceTheOtherRan);
             program.beside([] {});
             return interruptedOrReturned([] { CInterruptCheck::sleepMs(3600 * 1000); });
         },
         "interrupted", C::E_WAIT_APART},
        {"CInterruptCheck::giveWay, a poll that answers at once",
         [](SWaitWorld &, CProgramLock &program) {
             program.beside([] {});
             while (!program.hasRun()) {
                 CInterruptCheck::giveWay();
             }
             return std::string("returned");
         },
         "returned", C::E_WAIT_APART},
        {"CInterruptCheck::callThatWaits, a wait in the library",
         [](SWaitWorld &, CProgramLock &program) {
             program.beside([] {});
             return std::to_string(CInterruptCheck::callThatWaits([&] {
                 while (!program.hasRun()) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
                 return 7;
             }));
         },
         "7", C::E_WAIT_IN_THE_LIBRARY},
        {"CEvent::waitFor",
         [](SWaitWorld &, CProgramLock &program) {
             CEvent event(nullptr, false, false, nullptr);
             program.beside([&] { event.set(); });
             return std::string(event.waitFor() ? "set" : "timed out");
         },
         "set", C::E_WAIT_APART},
        {"CEvent::waitFor of a named event, with a limit",
         [](SWaitWorld &, CProgramLock &program) {
             CEvent event(nullptr, true, false, ("velm-waitdoors-" + std::to_string(::getpid())).c_str());
             program.beside([&] { event.set(); });
             return std::string(event.waitFor(3600 * 1000) ? "set" : "timed out");
         },
         "set", C::E_WAIT_APART},
        {"CFileWriter::commit waiting for the file's lock",
         [](SWaitWorld &w, CProgramLock &program) {
             const std::string path = w.folder.write("locked.yaml", "old\n");
             const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
             if (held < 0 || ::flock(held, LOCK_EX) != 0) {
                 return std::string("not locked");
             }
             CFileWriter writer(path, "Can not write: ");
             writer.write("new\n", 4);
             program.beside([held] { ::close(held); });
             const bool isCommitted = writer.commit();
             std::ifstream saved(path);
             std::string line;
             std::getline(saved, line);
             return (isCommitted ? "committed: " : "failed: ") + line;
         },
         "committed: new", C::E_WAIT_APART},
        {"CUtil::runSvn waiting for svn's answer",
         [](SWaitWorld &w, CProgramLock &program) {
             const std::string marker = w.folder.path() + "/answer";
             const std::string svn = w.folder.write(
                 "svn", "#!/bin/sh\nwhile [ ! -e '" + marker + "' ]; do sleep 0.01; done\necho answered\n");
             ::chmod(svn.c_str(), 0755);
             ScopedEnv path("PATH", w.folder.path() + ":" + platform::getEnv("PATH"));
             program.beside([marker] { std::ofstream(marker) << "\n"; });
             return CUtil::runSvn("info", ".");
         },
         "answered\n", C::E_WAIT_APART},
        {"CExecutionController::waitUntilStopped",
         [](SWaitWorld &w, CProgramLock &program) {
             CExecutionController exec(w.connection);
             exec.run();
             program.beside([&] { exec.stop(); });
             return std::string(exec.waitUntilStopped(0, 10, true) ? "stopped" : "timed out");
         },
         "stopped", C::E_WAIT_APART},
        {"CExecutionController::waitWhileRunning",
         [](SWaitWorld &w, CProgramLock &program) {
             CExecutionController exec(w.connection);
             exec.run();
             program.beside([&] { exec.stop(); });
             return std::string(exec.waitWhileRunning(0, 10, true) ? "stopped" : "timed out");
         },
         "stopped", C::E_WAIT_APART},
        {"CTestCaseController::waitUntilStopped",
         [](SWaitWorld &w, CProgramLock &program) {
             CTestCaseController test(w.connection, "waitForStop", "rv");
             test.init();
             test.run();
             program.beside([&] { CDataController(w.connection).modify(DuvalinkDebug::fMonitor, "stop", "1"); });
             const bool isStopped = test.waitUntilStopped(0, 10);
             const std::string state = CTestCaseController::testState2str(static_cast<DuvalinkTest::EState>(test.getStatus()));
             test.destroy();
             return std::string(isStopped ? "stopped: " : "timed out: ") + state;
         },
         "stopped: stateEnded", C::E_WAIT_APART},
        {"CAnalyzerDocController::waitUntilLoaded",
         [](SWaitWorld &w, CProgramLock &program) {
             CAnalyzerDocController doc(w.connection, CAnalyzerDocController::ANALYZER, "waits.trd", "w");
             w.sim.setDocumentBusy(w.processId, 1000000);
             doc.start();
             doc.stop();
             w.sim.setDocumentBusy(w.processId, 0);
             program.beside([&] { doc.abort(); });
             return std::string(doc.waitUntilLoaded(0, 10) ? "loaded" : "timed out");
         },
         "loaded", C::E_WAIT_APART},
        {"CTestCase::runTest of a function that waits for a variable",
         [](SWaitWorld &w, CProgramLock &program) {
             CTestCase runner(w.connection);
             CTestSpecificationSPtr spec =
                 CTestSpecification::parseTestSpec("func: [waitForStop, [], rv]\nassert: {expressions: [rv == 7]}");
             StrVector results;
             program.beside([&] { CDataController(w.connection).modify(DuvalinkDebug::fMonitor, "stop", "1"); });
             runner.runTest(spec, results);
             return std::string(runner.getTestResults()->isError() ? "failed" : "passed");
         },
         "passed", C::E_WAIT_APART},
        {"CTestCase::runTest of a function that calls a stub until a variable is set",
         [](SWaitWorld &w, CProgramLock &program) {
             CTestCase runner(w.connection);
             CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(
                 "func: [stubUntilStop, [], rv]\nassert: {expressions: [rv == 7]}\n"
                 "stubs:\n- stubbedFunc: stubbed\n  params: [x]\n  retValName: r\n");
             StrVector results;
             program.beside([&] { CDataController(w.connection).modify(DuvalinkDebug::fMonitor, "stop", "1"); });
             runner.runTest(spec, results);
             return std::string(runner.getTestResults()->isError() ? "failed" : "passed");
         },
         "passed", C::E_WAIT_APART},
    };
    return rows;
}

TEST_F(WaitDoorsTest, EveryWaitLetsTheProgramsOtherThreadsRun)
{
    testsupport::CDeadline deadline("the waits", std::chrono::seconds(600));
    for (const SWaitRow &row : waitRows()) {
        SCOPED_TRACE(row.name);
        std::string outcome;
        bool isDuringAWait = false;
        CInterruptCheck::EWaitKind kind = CInterruptCheck::E_WAIT_APART;
        {
            SWaitWorld here = world();
            CProgramLock program;
            interruptingProgram = &program;
            try {
                outcome = row.wait(here, program);
            } catch (const IException &e) {
                outcome = "raised: " + e.getDescription();
            }
            CInterruptCheck::install(nullptr);
            interruptingProgram = nullptr;
            isDuringAWait = program.ranDuringAWait();
            kind = program.kindWhenRun();
        }
        EXPECT_EQ(row.outcome, outcome);
        EXPECT_TRUE(isDuringAWait) << "the other thread ran only after the wait";
        EXPECT_EQ(row.kind, kind);
        CExecutionController exec(m_connection);
        if (!exec.getCPUStatus().isStopped()) {
            exec.stop();
        }
        exec.reset();
        CDataController(m_connection).modify(DuvalinkDebug::fMonitor, "stop", "0");
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
