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

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../controllers/targetfixture.h"
#include "../sim/sourcescan.h"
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
namespace fs = std::filesystem;

// The variable stop is 0 at the start, so waitForStop and stubUntilStop loop until somebody writes
// it from outside. Both then return 7, which the rows check as rv. stubUntilStop calls stubbed on
// each pass, so a stub is hit again and again while the test waits. main ends up in spin, which
// has no exit: a running target stays running until it is stopped.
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

// The check is installed as a plain function without arguments, so it reaches the row's program
// through the pointer above. While that pointer is null the answer is no.
bool interruptOnceTheOtherRan()
{
    return interruptingProgram != nullptr && interruptingProgram->hasRun();
}

// What a row's wait works with.
struct SWaitWorld {
    // These are references to the fixture's own members, so a world must not outlive the test that
    // made it. The rows work on the one connection of the fixture, and the other thread uses that
    // same connection.
    TempFolder &folder;
    SimControl &sim;
    DWORD processId;
    ConnectionMgrSPtr &connection;
};

// Each test gets a target with the waiting program known to the simulator and on the primary
// download list.
class WaitDoorsTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_program = m_folder.write("waiting.c", WAITING_PROGRAM);
        // The simulator is given the same text that was written to the file, under the path that
        // the download list names next.
        m_sim.loadProgram(m_ide.processId, m_program, WAITING_PROGRAM);
        CLoaderController(m_connection).addToDownloadList(CLoaderController::DLIST_PRIMARY, m_program, false, "");
    }
    void TearDown() override
    {
        // The test clears both itself after each row. This covers a row left by an exception other
        // than IException, after which the check would still be installed and the pointer would
        // lead to a program lock that is gone.
        CInterruptCheck::install(nullptr);
        interruptingProgram = nullptr;
        TargetFixture::TearDown();
    }

    // The values are listed in the order of the struct's fields, as the initialisation goes by
    // position.
    SWaitWorld world() { return {m_folder, m_sim, m_ide.processId, m_connection}; }

    std::string m_program;
};

// One wait to try: how to start it beside another thread, how it must end, and which kind of wait
// must have let that thread run.
struct SWaitRow {
    const char *name;
    // Waits while the other thread of the program runs beside: how the wait
    // ended.
    std::function<std::string(SWaitWorld &, CProgramLock &)> wait;
    // Compared with the text that the wait returns, or with "raised: " and the description if it
    // raised an exception.
    std::string outcome;
    // What the wait let go of while the other thread ran.
    CInterruptCheck::EWaitKind kind;
    // A poll (CInterruptCheck::pollUntil), whose asks let the other thread
    // run as well, inside the library's wait, depending on when it came.
    bool isPoll = false;
};

// Turns the end of a wait into an outcome text. Only the interruption is caught here; another
// exception goes on to the test, which reports it as raised.
std::string interruptedOrReturned(const std::function<void()> &wait)
{
    try {
        wait();
    } catch (const InterruptedException &) {
        return "interrupted";
    }
    return "returned";
}

// The rows run one after another on the same target, so the test puts the target back after each
// of them. A row takes what it needs from the world it is handed and captures nothing of the
// fixture, since the table is static and outlives a single test.
const std::vector<SWaitRow> &waitRows()
{
    typedef CInterruptCheck C;
    static const std::vector<SWaitRow> rows = {
        {"CInterruptCheck::sleepMs",
         [](SWaitWorld &, CProgramLock &program) {
             // A sleep ends by Ctrl-C alone.
             CInterruptCheck::install(interruptOnceTheOtherRan);
             // The other thread has nothing to do: that it got to run is what the installed check
             // waits for. The sleep is one hour (3600 * 1000 ms), longer than the test's deadline
             // of 600 s, so returning by itself is no way to finish in time.
             program.beside([] {});
             return interruptedOrReturned([] { CInterruptCheck::sleepMs(3600 * 1000); });
         },
         "interrupted", C::E_WAIT_APART},
        {"CInterruptCheck::giveWay, a poll that answers at once",
         [](SWaitWorld &, CProgramLock &program) {
             program.beside([] {});
             // A single giveWay need not be enough for the other thread to get its turn, so the
             // loop asks until it has run. If giveWay kept the lock, the loop would not end.
             while (!program.hasRun()) {
                 CInterruptCheck::giveWay();
             }
             return std::string("returned");
         },
         "returned", C::E_WAIT_A_MOMENT},
        {"CInterruptCheck::callThatWaits, a wait in the library",
         [](SWaitWorld &, CProgramLock &program) {
             // Started inside the library's wait: the check before it gives
             // way too, and a thread started earlier could run there.
             return std::to_string(CInterruptCheck::callThatWaits([&] {
                 program.beside([] {});
                 while (!program.hasRun()) {
                     // The standard library's sleep is used on purpose. CInterruptCheck::sleepMs
                     // would be a wait of its own inside callThatWaits, and the row is about the
                     // kind that callThatWaits reports. The 7 returned here must come out of
                     // callThatWaits unchanged.
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
                 return 7;
             }));
         },
         "7", C::E_WAIT_IN_THE_LIBRARY},
        {"CEvent::waitFor",
         [](SWaitWorld &, CProgramLock &program) {
             CEvent event(nullptr, false, false, nullptr);
             // The wait below has no limit, so setting the event from the other thread is what
             // ends it.
             program.beside([&] { event.set(); });
             return std::string(event.waitFor() ? "set" : "timed out");
         },
         "set", C::E_WAIT_APART},
        {"CEvent::waitFor of a named event, with a limit",
         [](SWaitWorld &, CProgramLock &program) {
             // The process id in the name keeps two runs of the tests on one machine from sharing
             // the event: process 1234 uses velm-waitdoors-1234.
             CEvent event(nullptr, true, false, ("velm-waitdoors-" + std::to_string(::getpid())).c_str());
             program.beside([&] { event.set(); });
             return std::string(event.waitFor(3600 * 1000) ? "set" : "timed out");
         },
         "set", C::E_WAIT_APART},
        {"CFileWriter::commit waiting for the file's lock",
         [](SWaitWorld &w, CProgramLock &program) {
             const std::string path = w.folder.write("locked.yaml", "old\n");
             // A flock belongs to the open file and not to the process, so this lock stands in the
             // way of the writer's own descriptor although both are in the same process. Reading
             // rights are enough to take it.
             const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
             // This outcome differs from the expected one, so a row that could not set up its lock
             // fails and does not pass without having waited.
             if (held < 0 || ::flock(held, LOCK_EX) != 0) {
                 return std::string("not locked");
             }
             CFileWriter writer(path, "Can not write: ");
             writer.write("new\n", 4);
             // Closing the one descriptor that holds the lock gives it up, and with that the
             // commit can go on.
             program.beside([held] { ::close(held); });
             const bool isCommitted = writer.commit();
             // Reading the file back shows that the commit really wrote it: the line must be "new"
             // and no longer "old".
             std::ifstream saved(path);
             std::string line;
             std::getline(saved, line);
             return (isCommitted ? "committed: " : "failed: ") + line;
         },
         "committed: new", C::E_WAIT_APART, true},
        {"CUtil::runSvn waiting for svn's answer",
         [](SWaitWorld &w, CProgramLock &program) {
             const std::string marker = w.folder.path() + "/answer";
             // A shell script plays svn: it looks every 10 ms for the marker file and answers once
             // that exists. It has to be made executable before it can be run.
             const std::string svn = w.folder.write(
                 "svn", "#!/bin/sh\nwhile [ ! -e '" + marker + "' ]; do sleep 0.01; done\necho answered\n");
             ::chmod(svn.c_str(), 0755);
             // The scratch folder comes first in PATH, so its svn is found before an installed
             // one. The rest of PATH stays, as the script itself needs sleep. The old value is
             // back when the row ends.
             ScopedEnv path("PATH", w.folder.path() + ":" + platform::getEnv("PATH"));
             // The temporary stream creates the marker and closes it at the end of the statement,
             // which ends the script's loop.
             program.beside([marker] { std::ofstream(marker) << "\n"; });
             return CUtil::runSvn("info", ".");
         },
         "answered\n", C::E_WAIT_APART},
        {"CExecutionController::waitUntilStopped",
         [](SWaitWorld &w, CProgramLock &program) {
             // The target spins in main and does not stop by itself, so the outcome "stopped"
             // depends on the other thread's stop. That call goes through the same controller and
             // connection that are busy waiting.
             CExecutionController exec(w.connection);
             exec.run();
             program.beside([&] { exec.stop(); });
             return std::string(exec.waitUntilStopped(0, 10, true) ? "stopped" : "timed out");
         },
         "stopped", C::E_WAIT_APART, true},
        {"CExecutionController::waitWhileRunning",
         [](SWaitWorld &w, CProgramLock &program) {
             // The same arrangement as in the row before, for the controller's other way to wait:
             // the target is started here and stopped by the other thread.
             CExecutionController exec(w.connection);
             exec.run();
             program.beside([&] { exec.stop(); });
             return std::string(exec.waitWhileRunning(0, 10, true) ? "stopped" : "timed out");
         },
         "stopped", C::E_WAIT_APART, true},
        {"CTestCaseController::waitUntilStopped",
         [](SWaitWorld &w, CProgramLock &program) {
             CTestCaseController test(w.connection, "waitForStop", "rv");
             test.init();
             test.run();
             // Writing the variable ends the loop of waitForStop while the target runs, so the
             // function ends normally and the state must be stateEnded, not that of a stopped
             // test.
             program.beside([&] { CDataController(w.connection).modify(DuvalinkDebug::fMonitor, "stop", "1"); });
             const bool isStopped = test.waitUntilStopped(0, 10);
             // The state has to be read while the test still exists, so this comes before destroy.
             const std::string state = CTestCaseController::testState2str(static_cast<DuvalinkTest::EState>(test.getStatus()));
             test.destroy();
             return std::string(isStopped ? "stopped: " : "timed out: ") + state;
         },
         "stopped: stateEnded", C::E_WAIT_APART, true},
        {"CAnalyzerDocController::waitUntilLoaded",
         [](SWaitWorld &w, CProgramLock &program) {
             CAnalyzerDocController doc(w.connection, CAnalyzerDocController::ANALYZER, "waits.trd", "w");
             // The document is made busy before the recording starts and stops, and the setting is
             // taken back before the wait begins. What the wait then ends on is the other thread's
             // abort, and it must report "loaded" and not a time-out.
             w.sim.setDocumentBusy(w.processId, 1000000);
             doc.start();
             doc.stop();
             w.sim.setDocumentBusy(w.processId, 0);
             program.beside([&] { doc.abort(); });
             return std::string(doc.waitUntilLoaded(0, 10) ? "loaded" : "timed out");
         },
         "loaded", C::E_WAIT_APART, true},
        {"CTestCase::runTest of a function that waits for a variable",
         [](SWaitWorld &w, CProgramLock &program) {
             CTestCase runner(w.connection);
             CTestSpecificationSPtr spec =
                 CTestSpecification::parseTestSpec("func: [waitForStop, [], rv]\nassert: {expressions: [rv == 7]}");
             StrVector results;
             // The other thread is set up before runTest, because runTest comes back only when the
             // tested function has ended. It gets its turn in one of the waits inside, and its
             // write lets the function return the 7 that the assertion checks.
             program.beside([&] { CDataController(w.connection).modify(DuvalinkDebug::fMonitor, "stop", "1"); });
             runner.runTest(spec, results);
             return std::string(runner.getTestResults()->isError() ? "failed" : "passed");
         },
         "passed", C::E_WAIT_A_MOMENT, true},
        {"CTestCase::runTest of a function that calls a stub until a variable is set",
         [](SWaitWorld &w, CProgramLock &program) {
             CTestCase runner(w.connection);
             // The stub gives its return value r no value, and the result does not depend on it:
             // stubUntilStop adds the values to s but returns 7. The loop reads stop again after
             // each call, so the write is seen although the target keeps halting at the stub.
             CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(
                 "func: [stubUntilStop, [], rv]\nassert: {expressions: [rv == 7]}\n"
                 "stubs:\n- stubbedFunc: stubbed\n  params: [x]\n  retValName: r\n");
             StrVector results;
             program.beside([&] { CDataController(w.connection).modify(DuvalinkDebug::fMonitor, "stop", "1"); });
             runner.runTest(spec, results);
             return std::string(runner.getTestResults()->isError() ? "failed" : "passed");
         },
         "passed", C::E_WAIT_A_MOMENT, true},
    };
    return rows;
}

// Runs each row against a fresh program lock, then compares how the wait ended, whether the other
// thread ran during it, and in which kind of wait. The checks are EXPECTs, so a failing row does
// not keep the later ones from running.
TEST_F(WaitDoorsTest, EveryWaitLetsTheProgramsOtherThreadsRun)
{
    // The limits of one hour in the rows are longer than these 600 seconds, so a wait that keeps
    // the lock meets the deadline before its own limit.
    testsupport::CDeadline deadline("the waits", std::chrono::seconds(600));
    for (const SWaitRow &row : waitRows()) {
        SCOPED_TRACE(row.name);
        std::string outcome;
        bool isDuringAWait = false;
        CInterruptCheck::EWaitKind kind = CInterruptCheck::E_WAIT_APART;
        {
            SWaitWorld here = world();
            // The lock lives for this one row. Before it goes at the end of the block, the check
            // and the pointer to it are cleared and its two answers are copied to the variables
            // outside.
            CProgramLock program;
            interruptingProgram = &program;
            try {
                outcome = row.wait(here, program);
            } catch (const IException &e) {
                // The text can match no expected outcome, so the row fails and shows the
                // description, and the remaining rows still run.
                outcome = "raised: " + e.getDescription();
            }
            CInterruptCheck::install(nullptr);
            interruptingProgram = nullptr;
            isDuringAWait = program.ranDuringAWait();
            kind = program.kindWhenRun();
        }
        EXPECT_EQ(row.outcome, outcome);
        EXPECT_TRUE(isDuringAWait) << "the other thread ran only after the wait";
        // For a poll the other thread may come during an ask or during a pause. The commit of
        // CFileWriter, for example, expects E_WAIT_APART but may also report
        // E_WAIT_IN_THE_LIBRARY. A row that is no poll must report its exact kind, as
        // callThatWaits does with E_WAIT_IN_THE_LIBRARY.
        if (!row.isPoll || kind != CInterruptCheck::E_WAIT_IN_THE_LIBRARY) {
            EXPECT_EQ(row.kind, kind);
        }
        // Puts the target back for the next row: it is stopped if it still runs, then reset, and
        // only then is the variable written. A stop left at 1 would let the next waitForStop
        // return at once, with nothing to wait for.
        CExecutionController exec(m_connection);
        if (!exec.getCPUStatus().isStopped()) {
            exec.stop();
        }
        exec.reset();
        CDataController(m_connection).modify(DuvalinkDebug::fMonitor, "stop", "0");
    }
}

namespace scan = testsupport::objectscan;

// The kinds of waits that the scan below finds.
const char KIND_SLEEP[] = "a sleep";
// The kinds are compared by their text, in the probes' expectations as well as in the allow-list,
// so the wording is part of the key.
const char KIND_BLOCK[] = "a call that blocks until something happens";
// A symbol does not show the arguments of its call, so a flock with LOCK_NB is reported as well,
// and the allow-list has to say why it does not block.
const char KIND_FILE_LOCK[] = "a file lock, which blocks without LOCK_NB";

// The kind of wait of a symbol as an object names it, or "". The C
// library's checking and 64-bit variants (__poll_chk, __nanosleep64) stand
// for the function itself.
std::string waitKindOf(const std::string &symbol)
{
    // The table holds the waits that have C names. A function that is not in it counts as no wait,
    // such as read or the locking of a mutex; the probes hold both to that.
    static const std::map<std::string, const char *> cFunctions = {
        {"nanosleep", KIND_SLEEP},       {"clock_nanosleep", KIND_SLEEP},   {"usleep", KIND_SLEEP},
        {"sleep", KIND_SLEEP},           {"pause", KIND_SLEEP},             {"sigsuspend", KIND_SLEEP},
        {"poll", KIND_BLOCK},            {"ppoll", KIND_BLOCK},             {"select", KIND_BLOCK},
        {"pselect", KIND_BLOCK},         {"epoll_wait", KIND_BLOCK},        {"epoll_pwait", KIND_BLOCK},
        {"pthread_cond_wait", KIND_BLOCK}, {"pthread_cond_timedwait", KIND_BLOCK},
        {"pthread_cond_clockwait", KIND_BLOCK}, {"sem_wait", KIND_BLOCK}, {"sem_timedwait", KIND_BLOCK},
        {"sem_clockwait", KIND_BLOCK},   {"waitpid", KIND_BLOCK},           {"wait", KIND_BLOCK},
        {"wait3", KIND_BLOCK},           {"wait4", KIND_BLOCK},             {"waitid", KIND_BLOCK},
        {"sigwait", KIND_BLOCK},         {"sigwaitinfo", KIND_BLOCK},       {"sigtimedwait", KIND_BLOCK},
        {"pthread_join", KIND_BLOCK},    {"flock", KIND_FILE_LOCK},         {"lockf", KIND_FILE_LOCK},
    };
    // Names that begin with _Z are mangled C++ names. They are compared in their readable form,
    // and are not looked up in the table of C functions.
    if (symbol.compare(0, 2, "_Z") == 0) {
        const std::string name = scan::demangled(symbol);
        // The comparison starts at the full qualified name and includes the opening parenthesis.
        // So Cpu::sleep(int) is no match, and neither is a longer name that merely begins like one
        // of these.
        for (const char *sleep : {"velm::platform::sleepMs(", "std::this_thread::__sleep_for("}) {
            if (name.compare(0, std::strlen(sleep), sleep) == 0) {
                return KIND_SLEEP;
            }
        }
        // The timed waits of a condition variable are missing here because they are templates in
        // the header: an object that uses them calls the pthread functions of the table above.
        for (const char *block : {"std::condition_variable::wait(", "std::thread::join("}) {
            if (name.compare(0, std::strlen(block), block) == 0) {
                return KIND_BLOCK;
            }
        }
        return std::string();
    }
    std::string core = symbol;
    if (core.compare(0, 2, "__") == 0 && scan::endsWith(core, "_chk")) {
        // Takes off two characters in front and four behind: __poll_chk has 10, so 10 - 6 = 4 are
        // kept, which gives poll.
        core = core.substr(2, core.size() - 6);
    } else if (core.compare(0, 2, "__") == 0 && scan::endsWith(core, "64")) {
        // Two characters go at each end: __nanosleep64 has 13, so 13 - 4 = 9 are kept, which gives
        // nanosleep.
        core = core.substr(2, core.size() - 4);
    }
    // The name as it stands is tried first and the shortened one second. For a plain name such as
    // poll both are the same.
    for (const std::string &name : {symbol, core}) {
        const auto found = cFunctions.find(name);
        if (found != cFunctions.end()) {
            return found->second;
        }
    }
    return std::string();
}

// Stands before the probes' code so that each one compiles by itself. The system's sleepMs is only
// declared, which is enough for an object to name it.
const char WAIT_PROBE_PREAMBLE[] = R"(#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
namespace velm { namespace platform { void sleepMs(unsigned int milliseconds); } }
)";

// Each kind of wait in the shapes that the compiler may give it, and calls
// that look alike but wait for nothing.
const std::vector<scan::SProbe> &waitProbes()
{
    // Each probe has a name for the trace, its code, and the kind that must be found; nullptr
    // means that nothing may be reported. The pointer to poll is there because the object names
    // the function although the probe does not call it. The last four are the look-alikes: a
    // mutex, a clock, a member function that happens to be called sleep, and a read of a
    // descriptor.
    static const std::vector<scan::SProbe> all = {
        {"the system's own sleep", "void probe(unsigned int ms) { velm::platform::sleepMs(ms); }", KIND_SLEEP},
        {"std::this_thread::sleep_for",
         "void probe() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }", KIND_SLEEP},
        {"usleep", "int probe() { return usleep(1000); }", KIND_SLEEP},
        {"nanosleep", "int probe(const timespec *t) { return nanosleep(t, nullptr); }", KIND_SLEEP},
        {"sigsuspend", "int probe(const sigset_t *s) { return sigsuspend(s); }", KIND_SLEEP},
        {"poll", "int probe(pollfd *fds) { return ::poll(fds, 1, -1); }", KIND_BLOCK},
        {"select", "int probe(int n, fd_set *r) { return select(n, r, nullptr, nullptr, nullptr); }", KIND_BLOCK},
        {"a condition's timed wait",
         "int probe(pthread_cond_t *c, pthread_mutex_t *m, const timespec *t) { return pthread_cond_timedwait(c, m, "
         "t); }",
         KIND_BLOCK},
        {"std::condition_variable::wait_for",
         "bool probe(std::condition_variable &c, std::unique_lock<std::mutex> &l) { return c.wait_for(l, "
         "std::chrono::seconds(1)) == std::cv_status::timeout; }",
         KIND_BLOCK},
        {"std::condition_variable::wait",
         "void probe(std::condition_variable &c, std::unique_lock<std::mutex> &l) { c.wait(l); }", KIND_BLOCK},
        {"sem_wait", "int probe(sem_t *s) { return sem_wait(s); }", KIND_BLOCK},
        {"waitpid", "int probe(pid_t p) { int status = 0; return waitpid(p, &status, 0); }", KIND_BLOCK},
        {"flock", "int probe(int fd) { return flock(fd, LOCK_EX); }", KIND_FILE_LOCK},
        {"a wait through a pointer to it",
         "using Wait = int (*)(pollfd *, nfds_t, int);\nWait probe() { return &::poll; }", KIND_BLOCK},
        {"a lambda", "void probe(pid_t p) { auto reap = [&] { waitpid(p, nullptr, 0); }; reap(); }", KIND_BLOCK},
        {"a mutex, held for a moment", "void probe(std::mutex &m) { std::lock_guard<std::mutex> g(m); }", nullptr},
        {"a read of the clock", "long probe() { return std::chrono::steady_clock::now().time_since_epoch().count(); }",
         nullptr},
        {"a member named sleep", "struct Cpu { void sleep(int ms); };\nvoid probe(Cpu &c) { c.sleep(5); }", nullptr},
        {"a read of a descriptor", "long probe(int fd, char *b) { return read(fd, b, 1); }", nullptr},
    };
    return all;
}

// The places in src/ that may wait outside CInterruptCheck's sleepMs, by
// source and kind, and why each is safe.
struct SWaitAllowed {
    // The path is relative to the source folder and begins with src/, which is the form that the
    // test makes of a finding's path before it compares.
    const char *source;
    const char *kind;
    const char *why;
};

const std::vector<SWaitAllowed> &waitsAllowed()
{
    // An entry covers every wait of its kind in its source, not a single call. Whoever adds
    // another one to a listed file gets no failure and has to see that the reason given here holds
    // for it too. A source with several kinds has an entry for each, as cevent.cpp has three.
    static const std::vector<SWaitAllowed> all = {
        {"src/core/cinterruptcheck.cpp", KIND_SLEEP, "the door's own sleep, inside its CWaiting"},
        {"src/platform/platform.cpp", KIND_SLEEP, "the sleep that the door calls"},
        {"src/core/cevent.cpp", KIND_BLOCK, "the event's wait, inside the CWaiting of CEvent::waitFor"},
        {"src/core/cevent.cpp", KIND_SLEEP,
         "an opener waits at most 5 s for another process to finish making the event, under the lock of "
         "the process's registry of events, which the program's other threads may wait for holding what a "
         "CWaiting would give up"},
        {"src/core/cevent.cpp", KIND_FILE_LOCK,
         "the shared lock of the event's object, which another process holds exclusively only while it "
         "decides whether it is the last holder"},
        {"src/core/cfilewriter.cpp", KIND_BLOCK,
         "the poll for room in a socket of the process's own that may not wait, inside a CWaiting, at most "
         "50 ms between checks for Ctrl-C"},
        {"src/core/cfilewriter.cpp", KIND_FILE_LOCK,
         "taken with LOCK_NB, its wait polling through CInterruptCheck::sleepMs, or given up"},
        {"src/core/cprocess.cpp", KIND_BLOCK,
         "the poll of a child's output inside its CWaiting, and a collection of a child that ended (WNOHANG)"},
        {"src/core/cutil_checksums.cpp", KIND_BLOCK, "svn collected once it ended or was killed, inside a CWaiting"},
    };
    return all;
}

// Source and kind must both match, so a file that is allowed a sleep is not thereby allowed a
// blocking call.
bool isWaitAllowed(const std::string &source, const std::string &kind)
{
    for (const SWaitAllowed &entry : waitsAllowed()) {
        if (source == entry.source && kind == entry.kind) {
            return true;
        }
    }
    return false;
}

// The scan reports each kind of wait in each probe as the libraries'
// compiler resolved it, unoptimised and with the C library's checking
// variants too; and none in a look-alike.
TEST(WaitScanTest, TheObjectScanReportsEveryKindOfWait)
{
    testsupport::CDeadline deadline("the probes' compilation", std::chrono::seconds(600));
    testsupport::CScratchFolder folder;
    const scan::SSetup setup = scan::setupOf(VELM_OBJECT_SCAN);
    // The result is indexed first by compilation variant and then by probe, in the order of
    // waitProbes().
    const auto found = scan::probeKinds(setup, folder.path(), WAIT_PROBE_PREAMBLE, waitProbes(), waitKindOf);
    for (size_t v = 0; v < found.size(); ++v) {
        for (size_t k = 0; k < waitProbes().size(); ++k) {
            SCOPED_TRACE(std::string(waitProbes()[k].m_pszWhat) + ", variant " + std::to_string(v));
            // Stays empty for a look-alike. Whole sets are compared, so a kind reported in
            // addition to the right one fails as well as a missing one.
            std::set<std::string> expected;
            if (waitProbes()[k].m_pszKind != nullptr) {
                expected.insert(waitProbes()[k].m_pszKind);
            }
            EXPECT_EQ(expected, found[v][k]);
        }
    }
}

// What the compiler made of every source below src/ waits only through
// CInterruptCheck (sleepMs, giveWay, callThatWaits) or where the allow-list
// says why; each entry of the list is used.
TEST(WaitScanTest, NoObjectWaitsAroundTheDoor)
{
    const scan::SSetup setup = scan::setupOf(VELM_OBJECT_SCAN);
    // With no objects to look at, the loop below would find no forbidden wait, and that would say
    // nothing about the sources.
    ASSERT_FALSE(setup.m_objects.empty());
    // A set, because one source may have several findings of the same kind. They count as one use,
    // so the check at the end can ask for exactly 1.
    std::set<std::pair<std::string, std::string>> used;
    for (const scan::SFinding &finding : scan::findingsOf(setup, waitKindOf)) {
        // Cuts the source folder off the path, so that what is left reads like
        // src/core/cevent.cpp, as in the allow-list.
        const std::string source = fs::path(finding.m_strSource).lexically_relative(VELM_SOURCE_DIR).string();
        if (isWaitAllowed(source, finding.m_strKind)) {
            used.insert({source, finding.m_strKind});
        } else {
            // The test goes on after a failure, so one run lists all such waits, each with its
            // symbol and the place it is called from.
            ADD_FAILURE() << source << ": " << finding.m_strKind << ": " << finding.m_strSymbol << " in "
                          << finding.m_strFrom;
        }
    }
    // The check in the other direction: an entry whose wait has gone from the source fails here,
    // so the list does not keep permissions that nobody needs.
    for (const SWaitAllowed &entry : waitsAllowed()) {
        EXPECT_EQ(1u, used.count({entry.source, entry.kind}))
            << entry.source << " is allowed " << entry.kind << " but has none";
    }
}

// A loop that pauses by itself polls around CInterruptCheck::pollUntil,
// the one way the system polls: the pauses of a wait (sleepMs, giveWay)
// are found in the sources as a reader finds them, inside a loop's braces
// or as its only statement.
const char *const PAUSES[] = {"sleepMs", "giveWay"};

// The cast is needed because isalnum is undefined for negative values, which a plain char may
// have.
bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whether the code just before offset ends a loop's head: "do", or the
// parenthesis of "while" or "for".
bool endsALoopHead(const std::string &code, size_t offset)
{
    // The offset itself is not looked at: the search begins at the character before it and first
    // skips white space, so a brace on a line of its own is handled like one behind the
    // parenthesis.
    size_t end = offset;
    while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1]))) {
        --end;
    }
    // "do" must be a word of its own. In "undo {" the letter before it rules it out, and end == 2
    // is the case where the code begins with it and there is nothing before to look at.
    if (end >= 2 && code.compare(end - 2, 2, "do") == 0 && (end == 2 || !isNameCharacter(code[end - 3]))) {
        return true;
    }
    if (end == 0 || code[end - 1] != ')') {
        return false;
    }
    // Walks back to the parenthesis that opens the head. For "while (!isDone(x))" the depth goes
    // to 1 and 2 at the two closing ones, back to 1 at the one of isDone, and to 0 at the one of
    // while, where the search stops.
    int depth = 0;
    size_t open = end;
    while (open > 0) {
        --open;
        if (code[open] == ')') {
            ++depth;
        } else if (code[open] == '(' && --depth == 0) {
            break;
        }
    }
    // The code began before the matching parenthesis was found, so there is no head to judge.
    if (depth != 0) {
        return false;
    }
    // The word in front of the parenthesis decides. An "if" or the name of a function in its
    // definition gives false here.
    size_t wordEnd = open;
    while (wordEnd > 0 && std::isspace(static_cast<unsigned char>(code[wordEnd - 1]))) {
        --wordEnd;
    }
    size_t wordBegin = wordEnd;
    while (wordBegin > 0 && isNameCharacter(code[wordBegin - 1])) {
        --wordBegin;
    }
    const std::string word = code.substr(wordBegin, wordEnd - wordBegin);
    return word == "while" || word == "for";
}

// The offsets of the calls of a pause that code makes inside a loop
// (comments and literals blanked out).
std::vector<size_t> pausesInLoops(const std::string &code)
{
    // One pass over the code, with the offsets of the braces still open kept as a stack. The text
    // must have its comments and literals blanked, because a brace inside them would be counted
    // like any other.
    std::vector<size_t> found;
    std::vector<size_t> openBraces;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '{') {
            openBraces.push_back(i);
            continue;
        }
        if (code[i] == '}') {
            // A closing brace without an opening one is passed over, as pop_back on an empty
            // vector is undefined.
            if (!openBraces.empty()) {
                openBraces.pop_back();
            }
            continue;
        }
        // Names are read from their first character only, so the tail of a longer name is not
        // taken for a name of its own.
        if (!isNameCharacter(code[i]) || (i > 0 && isNameCharacter(code[i - 1]))) {
            continue;
        }
        size_t end = i;
        while (end < code.size() && isNameCharacter(code[end])) {
            ++end;
        }
        const std::string name = code.substr(i, end - i);
        size_t next = end;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) {
            ++next;
        }
        // The whole name is compared, and a parenthesis must follow, with or without space before
        // it. A mention of giveWay without a call is not counted.
        const bool isPause = std::find(std::begin(PAUSES), std::end(PAUSES), name) != std::end(PAUSES);
        if (isPause && next < code.size() && code[next] == '(') {
            // The call as a statement begins at its qualified name.
            size_t begin = i;
            // Goes back over the qualifier or the object: for velm::CInterruptCheck::giveWay it
            // ends at velm. What stands before that point tells whether the call is the only
            // statement of a loop without braces.
            while (begin > 0 && (isNameCharacter(code[begin - 1]) || code[begin - 1] == ':' ||
                                 code[begin - 1] == '.' || code[begin - 1] == '>' || code[begin - 1] == '-')) {
                --begin;
            }
            // The platform's own sleep is the object scan's concern.
            if (code.compare(begin, i - begin, "platform::") == 0) {
                i = end - 1;
                continue;
            }
            bool isInALoop = endsALoopHead(code, begin);
            // Every open brace is asked, not just the innermost. In "for (;;) { if (a(b(c))) {
            // giveWay(); } }" the inner brace belongs to the if, but the outer one follows a
            // loop's head. The braces of a finished loop are off the stack by then, so a pause
            // after it does not count.
            for (size_t brace : openBraces) {
                isInALoop = isInALoop || endsALoopHead(code, brace);
            }
            if (isInALoop) {
                found.push_back(i);
            }
        }
        // Continues behind the name, since the loop's own ++i makes the last step.
        i = end - 1;
    }
    return found;
}

struct SLoopProbe {
    const char *what;
    const char *code;
    // The number of pauses to be found: 1 for the loops, 0 for code that pauses once, uses the
    // platform's sleep or goes through pollUntil.
    size_t pausesInLoops;
};

// The loop scan finds a pause in each shape of loop, and none in code that
// pauses once or polls through the door.
TEST(WaitScanTest, TheLoopScanFindsEveryPauseInALoop)
{
    // The shapes cover braces, a nested condition, a loop without braces and a lambda in a loop's
    // body. The comment example depends on the text being stripped first; unstripped, its loop
    // would be found.
    const SLoopProbe probes[] = {
        {"a while loop", "void f() {\n    while (!isDone()) {\n        CInterruptCheck::sleepMs(10);\n    }\n}\n", 1},
        {"a do loop", "void f() {\n    do {\n        velm::CInterruptCheck::giveWay();\n    } while (!isDone());\n}\n", 1},
        {"a for loop, nested in a condition",
         "void f() {\n    for (;;) {\n        if (a(b(c))) {\n            giveWay();\n        }\n    }\n}\n", 1},
        {"a loop's only statement", "void f() {\n    while (!isDone(x))\n        CInterruptCheck::giveWay();\n}\n", 1},
        {"a range loop's lambda",
         "void f() {\n    for (auto &x : all) {\n        auto pause = [&] { CInterruptCheck::sleepMs(x); };\n"
         "        pause();\n    }\n}\n",
         1},
        {"one sleep", "void f(int t) {\n    if (t > 0) {\n        CInterruptCheck::sleepMs(t);\n    }\n}\n", 0},
        {"a sleep after a loop", "void f() {\n    for (int i = 0; i < n; ++i) {\n    }\n    giveWay();\n}\n", 0},
        {"the platform's sleep", "void f() {\n    while (!isMade()) {\n        platform::sleepMs(1);\n    }\n}\n", 0},
        {"a poll through the door",
         "void f() {\n    CInterruptCheck::pollUntil([&] { return isDone(); }, 0, 10);\n}\n", 0},
        {"a loop in a comment", "void f() {\n    // while (x) { giveWay(); }\n    do_something();\n}\n", 0},
    };
    for (const SLoopProbe &probe : probes) {
        SCOPED_TRACE(probe.what);
        EXPECT_EQ(probe.pausesInLoops, pausesInLoops(sourcescan::stripped(probe.code)).size());
    }
}

// Every source of src/ polls through CInterruptCheck::pollUntil: no loop
// pauses outside the door's own file and the platform's sleep.
TEST(WaitScanTest, NoLoopPollsAroundTheDoor)
{
    // These paths are relative to src/, unlike those of the allow-list above, because the sources
    // are collected below that folder.
    const std::set<std::string> doors = {"core/cinterruptcheck.cpp", "core/cinterruptcheck.h", "platform/platform.cpp",
                                         "platform/platform.h"};
    const std::vector<sourcescan::SourceFile> sources = sourcescan::sourcesBelow(std::string(VELM_SOURCE_DIR) + "/src");
    // An empty collection would let the test pass without having looked at a single source.
    ASSERT_FALSE(sources.empty());
    for (const sourcescan::SourceFile &source : sources) {
        if (doors.count(source.m_strPath) != 0) {
            continue;
        }
        for (size_t offset : pausesInLoops(source.m_strCode)) {
            // The offset is that of the pause's name in the source's code. The line and the
            // surrounding function are worked out from the same text, so the message points to the
            // call itself.
            ADD_FAILURE() << "src/" << source.m_strPath << ":" << sourcescan::lineOf(source.m_strCode, offset)
                          << ": a loop pauses in " << sourcescan::functionAround(source.m_strCode, offset)
                          << " around CInterruptCheck::pollUntil";
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
