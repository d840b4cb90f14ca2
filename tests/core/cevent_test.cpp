/*
 * Checks CEvent first within one process, then between processes, and last when a SIGINT ends a
 * wait. The tests between processes fork children through Child, whose two pipes let the parent
 * choose when a child starts and learn how far it got. Children are mostly forked before the
 * parent makes its event, so that they open the name themselves rather than inherit a copy. What
 * cannot be asked of CEvent is read from the system: /proc tells whether a waiter sleeps, and
 * /dev/shm whether the event's object is still there. Two hooks steer a child to a precise point:
 * a replaced pthread_cond_broadcast ends it there, and an installed interrupt check holds it
 * inside a wait.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "core/cevent.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"

using velm::CEvent;

namespace {

// Whether the thread of this process sleeps in the kernel now.
bool isAsleep(pid_t threadId)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The thread's name stands in parentheses and may hold a ')' itself, so the last one is
    // sought: for "12 (a) b) S 1" the three characters from there are ") S". A thread that is gone
    // gives an empty line, no ')' and so false.
    const size_t end = line.rfind(')');
    return end != std::string::npos && line.compare(end, 3, ") S") == 0;
}

// Named events are shared by every process of the user: a name of this
// process alone keeps tests that run at once apart.
std::string eventName(const std::string &what)
{
    // The pid is read at the call. A forked child that called this would get another name than its
    // parent, which is why the children use a string built before the fork.
    return "velm.test." + what + "." + std::to_string(getpid());
}

}  // namespace

// The second constructor asks for the opposite of the first in both flags, so the checks below can
// tell whose settings won.
TEST(CEvent, SameNameSharesOneEvent)
{
    CEvent first(nullptr, true, false, eventName("shared").c_str());
    CEvent second(nullptr, false, true, eventName("shared").c_str());
    EXPECT_FALSE(first.alreadyExists());
    EXPECT_TRUE(second.alreadyExists());
    EXPECT_EQ(first.getHandle(), second.getHandle());
    // The second keeps the first's manual reset and unsignalled state.
    EXPECT_FALSE(second.waitFor(0));
    second.set();
    // Two waits succeed after one set, which only manual reset allows; auto reset, as the second
    // asked for, would fail the second wait.
    EXPECT_TRUE(first.waitFor(0));
    EXPECT_TRUE(first.waitFor(0));
}

TEST(CEvent, NameIsFreeAgainOnceEveryHolderClosed)
{
    {
        // Signalled here and unsignalled in the next opening: had the old state lived on, the last
        // wait of the test would succeed.
        CEvent event(nullptr, true, true, eventName("gone").c_str());
    }
    CEvent again(nullptr, true, false, eventName("gone").c_str());
    EXPECT_FALSE(again.alreadyExists());
    EXPECT_FALSE(again.waitFor(0));
}

TEST(CEvent, UnnamedEventsAreNeverShared)
{
    CEvent first(nullptr, true, true, nullptr);
    CEvent second(nullptr, true, false, nullptr);
    EXPECT_FALSE(second.alreadyExists());
    EXPECT_NE(first.getHandle(), second.getHandle());
    EXPECT_FALSE(second.waitFor(0));
}

// After one set, the first wait succeeds in both modes and the second tells them apart: still true
// for manual reset, false for auto reset because the first wait took the signal. The last three
// lines show that reset takes back a set nobody has waited for.
TEST(CEvent, ManualResetStaysSignalledAutoResetDoesNot)
{
    struct Case {
        bool isManual;
        bool isSignalledAfterWait;
    } cases[] = {{true, true}, {false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isManual);
        CEvent event(nullptr, c.isManual, false, nullptr);
        EXPECT_FALSE(event.waitFor(0));
        event.set();
        EXPECT_TRUE(event.waitFor(0));
        EXPECT_EQ(c.isSignalledAfterWait, event.waitFor(0));
        event.set();
        event.reset();
        EXPECT_FALSE(event.waitFor(0));
    }
}

TEST(CEvent, TimeoutElapsesWithoutSignal)
{
    CEvent event(nullptr, false, false, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.waitFor(50));
    // Only a lower bound is checked, since a busy machine may return from the wait much later than
    // 50 ms. The start is taken before the wait, so the measured time cannot come out shorter than
    // the wait itself.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(CEvent, SetFromAnotherThreadWakesAWaiter)
{
    CEvent event(nullptr, false, false, eventName("thread").c_str());
    std::thread setter([]() {
        CEvent other(nullptr, false, false, eventName("thread").c_str());
        // The pause makes it likely that the main thread waits already, but the result does not
        // hang on it: the event keeps an early set until a wait takes it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        other.set();
    });
    EXPECT_TRUE(event.waitFor());
    setter.join();
}

// A pulse with no waiter must leave no trace. A pulse with two waiters must release both under
// manual reset and one under auto reset, and again leave nothing for a later wait.
TEST(CEvent, PulseReleasesWaitersAndLeavesTheEventUnsignalled)
{
    for (bool isManual : {true, false}) {
        SCOPED_TRACE(isManual);
        CEvent event(nullptr, isManual, false, nullptr);
        event.pulse();
        EXPECT_FALSE(event.waitFor(0));

        std::atomic<int> started{0};
        std::atomic<int> released{0};
        std::atomic<pid_t> threadIds[2] = {{0}, {0}};
        std::thread waiters[2];
        for (int i = 0; i < 2; ++i) {
            waiters[i] = std::thread([&, i]() {
                // The id is stored before the count goes up, so once started reads 2 both ids are
                // valid for the look into /proc.
                threadIds[i] = static_cast<pid_t>(syscall(SYS_gettid));
                ++started;
                // The limit lets the test end under auto reset, where one of the two waiters is
                // not released: it times out after 3 s, does not count itself, and can be joined.
                if (event.waitFor(3000)) {
                    ++released;
                }
            });
        }
        while (started.load() < 2) {
            std::this_thread::yield();
        }
        // Both asleep in the wait they announced, however busy the machine:
        // nothing else puts them to sleep. The limit only keeps a thread that
        // never sleeps from hanging the test.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(isAsleep(threadIds[0]) && isAsleep(threadIds[1])) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        event.pulse();
        for (std::thread &waiter : waiters) {
            waiter.join();
        }
        // Read after both joins, so the count is final.
        EXPECT_EQ(isManual ? 2 : 1, released.load());
        EXPECT_FALSE(event.waitFor(0));
    }
}

TEST(CEvent, ClosedEventRefusesUseAndSecondClose)
{
    const std::string name = eventName("closed");
    // Made signalled with manual reset, so a wait that still looked at the state after close would
    // return true instead of throwing.
    CEvent event(nullptr, true, true, name.c_str());
    event.close();
    EXPECT_EQ(nullptr, event.getHandle());
    struct Case {
        const char *name;
        // Lambdas without captures turn into plain function pointers, which lets one table hold
        // the four calls. Note that pulse is expected to report the same text as set.
        void (*call)(CEvent &);
        std::string message;
    } cases[] = {
        {"set", [](CEvent &e) { e.set(); }, "Can not set event: " + name},
        {"pulse", [](CEvent &e) { e.pulse(); }, "Can not set event: " + name},
        {"reset", [](CEvent &e) { e.reset(); }, "Can not reset event: " + name},
        {"waitFor", [](CEvent &e) { e.waitFor(0); }, "Wait failed for event " + name},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call(event);
            // FAIL leaves the whole test at once, so after a call that does not throw the
            // remaining cases are not run.
            FAIL() << "no exception";
        } catch (const velm::SystemException &e) {
            EXPECT_EQ(c.message, e.getDescription());
        }
    }
    try {
        event.close();
        FAIL() << "no exception";
    } catch (const velm::IllegalStateException &e) {
        EXPECT_EQ("Event already closed: " + name, e.getDescription());
    }
}

TEST(CEvent, DestroyingAClosedEventPrintsNothing)
{
    // The capture starts before the event exists and is read after the inner block, so it covers
    // the constructor, close and the destructor that meets an already closed event.
    testing::internal::CaptureStdout();
    {
        CEvent event(nullptr, true, false, nullptr);
        event.close();
    }
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(CEvent, UnnamedEventReportsNullInMessages)
{
    CEvent event(nullptr, true, false, nullptr);
    event.close();
    try {
        event.close();
        FAIL() << "no exception";
    } catch (const velm::IllegalStateException &e) {
        EXPECT_EQ("Event already closed: NULL", e.getDescription());
    }
}

// Named events shared with other processes of the user, and waits that
// Ctrl-C ends.


namespace {

// A child that never ends is killed after this: a guard only.
const int GUARD_S = 30;

// Set in a child to let it die inside its next broadcast, which set makes
// while it holds the event's lock.
bool isDyingInBroadcast = false;

}  // namespace

// Every broadcast of this program comes here first.
extern "C" int pthread_cond_broadcast(pthread_cond_t *cond)
{
    // _exit runs no destructors and unlocks nothing, so the process ends exactly as it stood
    // inside set. The flag is a plain bool: it is set in the child's own memory after the fork and
    // does not reach the parent.
    if (isDyingInBroadcast) {
        _exit(0);
    }
    using Broadcast = int (*)(pthread_cond_t *);
    // RTLD_NEXT skips this definition and finds the library's, without which the call would come
    // back here forever. The version is named because glibc can carry two functions of this name
    // for different condition variable layouts, and a lookup without a version may give the older
    // one.
    static const Broadcast real =
        reinterpret_cast<Broadcast>(dlvsym(RTLD_NEXT, "pthread_cond_broadcast", "GLIBC_2.3.2"));
    return real(cond);
}

namespace {

// A child process running body, which gives its exit status. It may start
// only once the parent writes a byte to go (startWhenTold), and writes a byte
// to its parent's report pipe for each report it makes.
class Child {
public:
    // Both pipes must exist before the fork so that each side inherits them; each side then closes
    // the ends it does not use. Once the parent has closed its copy of the writing end of the
    // reports, a child that ended shows up as end of file instead of leaving the parent waiting.
    explicit Child(std::function<int(Child &)> body)
    {
        if (pipe(m_go) != 0 || pipe(m_reports) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            ::close(m_go[1]);
            ::close(m_reports[0]);
            int status = 99;
            try {
                // Events that are local to body are closed normally when it returns, before the
                // _exit below. An exception must not leave this block, or the child would unwind
                // into the parent's test and run on as a second copy of the test program; it
                // becomes status 98.
                status = body(*this);
            } catch (...) {
                status = 98;
            }
            // Skips exit handlers, static destructors and the flush of output buffers copied from
            // the parent, which would otherwise be printed twice. Objects of the parent that the
            // child inherited are not destroyed either.
            _exit(status);
        }
        ::close(m_go[0]);
        ::close(m_reports[1]);
    }
    ~Child()
    {
        // Covers tests that leave early through a failed ASSERT, so that no child outlives its
        // test. A reaped child is left alone, because its pid may belong to another process by
        // then, and a pid of -1 must not reach kill, where it means every process that may be
        // signalled.
        if (m_pid > 0 && !m_isReaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        ::close(m_go[1]);
        ::close(m_reports[0]);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // In the child.
    void startWhenTold()
    {
        char byte;
        // Blocks until the byte comes. A result of 0 means that nobody holds the writing end any
        // more, so the start can never be told and the child gives up with 97.
        if (read(m_go[0], &byte, 1) != 1) {
            _exit(97);
        }
    }
    void report()
    {
        const char byte = 'r';
        if (write(m_reports[1], &byte, 1) != 1) {
            _exit(96);
        }
    }

    // In the parent.
    void tellToStart()
    {
        const char byte = 'g';
        // The pipe keeps the byte, so it does not matter whether the child already reads. The
        // ASSERT returns from this method only; the test itself goes on.
        ASSERT_EQ(1, write(m_go[1], &byte, 1));
    }
    // Whether a report came within the time.
    bool awaitReport(int timeoutMs)
    {
        pollfd reports = {m_reports[0], POLLIN, 0};
        // A child that ended makes poll return as well: reports written before its end are read
        // first, and after them read gives 0 and the answer is false. So reports can still be
        // counted after exitStatus, even with a time of 0.
        if (poll(&reports, 1, timeoutMs) != 1) {
            return false;
        }
        char byte;
        return read(m_reports[0], &byte, 1) == 1;
    }
    // The child's exit status; -1 when it had to be killed.
    int exitStatus()
    {
        // Looks every 5 ms instead of blocking, so that a hanging child costs at most about
        // GUARD_S seconds. A child ended by a signal gives -1 too. This reaps the child, so it may
        // be called once, and not after killWith.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(GUARD_S);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                m_isReaped = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_isReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Kills the child with the signal; the signal that ended it, -1 when it
    // had ended before.
    int killWith(int signal)
    {
        kill(m_pid, signal);
        int status = 0;
        // A child that had exited already keeps its own status until it is reaped, so the late
        // signal changes nothing and the result is -1. Tests compare the result with the signal
        // they sent to be sure that the child was still running.
        waitpid(m_pid, &status, 0);
        m_isReaped = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    // Whether the child sleeps in the kernel now.
    bool isAsleep() const
    {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t end = line.rfind(')');
        return end != std::string::npos && line.compare(end, 3, ") S") == 0;
    }
    bool awaitAsleep()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(GUARD_S);
        while (!isAsleep()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    // Stays -1 until the fork has succeeded.
    pid_t m_pid = -1;
    // Set by exitStatus and killWith once waitpid has given the status; from then on the pid no
    // longer names this child.
    bool m_isReaped = false;
    // Parent to child; as in every pipe, index 0 is read and index 1 is written.
    int m_go[2] = {-1, -1};
    // Child to parent, one byte for each report.
    int m_reports[2] = {-1, -1};
};

std::set<std::string> sharedObjects()
{
    std::set<std::string> names;
    DIR *folder = opendir("/dev/shm");
    // Without the folder the set is empty, so sharedObjectOf finds nothing and returns an empty
    // path, which its callers refuse with an ASSERT.
    if (folder == nullptr) {
        return names;
    }
    while (dirent *entry = readdir(folder)) {
        names.insert(entry->d_name);
    }
    closedir(folder);
    return names;
}

// The file of the shared object that the event of the name makes. Other
// processes of the user (tests that run at once) make objects meanwhile:
// only one that ends in the name is this one.
std::string sharedObjectOf(const std::string &name)
{
    const std::set<std::string> before = sharedObjects();
    // The event lives until this function returns, so its object is there for the second listing
    // but normally gone when the caller gets the path. The path stays useful because opening the
    // same name again uses the same file.
    CEvent event(nullptr, true, false, name.c_str());
    const std::string ending = "-" + name;
    for (const std::string &each : sharedObjects()) {
        // The size test comes first because it keeps each.size() - ending.size() from wrapping
        // below zero for short names. For the name "n", an object called "x-n" matches and "n"
        // does not.
        if (before.count(each) == 0 && each.size() > ending.size() &&
            each.compare(each.size() - ending.size(), ending.size(), ending) == 0) {
            return "/dev/shm/" + each;
        }
    }
    return "";
}

bool exists(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

long long msSince(std::chrono::steady_clock::time_point start)
{
    // Parts of a millisecond are cut off: 1.9 ms gives 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(CEventShared, AProcessThatOpensTheNameAndSetsItWakesTheWaiterOfAnother)
{
    const std::string name = eventName("wake");
    Child child([&](Child &self) {
        self.startWhenTold();
        CEvent event(nullptr, false, false, name.c_str());
        const bool isExisting = event.alreadyExists();
        // Gives the parent time to fall asleep in its wait, so that the set has to wake it. If the
        // parent is late, the event keeps the signal and the test still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        event.set();
        return isExisting ? 0 : 1;
    });
    CEvent event(nullptr, false, false, name.c_str());
    EXPECT_FALSE(event.alreadyExists());
    child.tellToStart();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(event.waitFor(GUARD_S * 1000));
    EXPECT_LT(msSince(start), GUARD_S * 1000);
    EXPECT_EQ(0, child.exitStatus()) << "the second process saw alreadyExists false";
    // Auto reset: the wake took the signal.
    EXPECT_FALSE(event.waitFor(0));
}

TEST(CEventShared, ASetOfAnAutoResetEventWakesOneWaitingProcess)
{
    const std::string name = eventName("auto");
    // Children made before the parent's event open the name themselves.
    auto waiter = [&](Child &self) {
        self.startWhenTold();
        CEvent own(nullptr, false, false, name.c_str());
        // Returning without a report tells a wait that ran out of time from one that was woken.
        if (!own.waitFor(GUARD_S * 1000)) {
            return 1;
        }
        self.report();
        return 0;
    };
    Child first(waiter);
    Child second(waiter);
    CEvent event(nullptr, false, false, name.c_str());
    first.tellToStart();
    second.tellToStart();
    // May come before either child has opened the name. The parent holds the event, so the signal
    // stays there until the first wait takes it.
    event.set();
    bool isFirstWoken = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(GUARD_S);
    // Asks the two children in turn, 5 ms each, until one has reported. A report is used up by
    // reading it, so isFirstWoken must record at that moment which child it was; false after the
    // loop means the second.
    while (!(isFirstWoken = first.awaitReport(5)) && !second.awaitReport(5)) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no waiter woke";
    }
    Child &woken = isFirstWoken ? first : second;
    Child &other = isFirstWoken ? second : first;
    EXPECT_EQ(0, woken.exitStatus());
    // An absence can only be watched for a while: the other child gets 200 ms to report wrongly.
    // The set further down then shows that it was still waiting and not dead.
    EXPECT_FALSE(other.awaitReport(200)) << "one set woke both";
    EXPECT_FALSE(event.waitFor(0)) << "the waker left the event signalled";
    event.set();
    EXPECT_TRUE(other.awaitReport(GUARD_S * 1000));
    EXPECT_EQ(0, other.exitStatus());
}

TEST(CEventShared, APulseReleasesTheProcessesWaitingThenAndNoLaterOne)
{
    struct Case {
        bool isManual;
        int released;
    } cases[] = {{true, 2}, {false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isManual);
        const std::string name = eventName(c.isManual ? "pulse.manual" : "pulse.auto");
        auto waiter = [&](Child &self) {
            self.startWhenTold();
            CEvent own(nullptr, c.isManual, false, name.c_str());
            // A child that is not released times out after 3 s and still returns 0, so the exit
            // status says nothing about the release; the report does.
            if (own.waitFor(3000)) {
                self.report();
            }
            return 0;
        };
        Child first(waiter);
        Child second(waiter);
        CEvent event(nullptr, c.isManual, false, name.c_str());
        first.tellToStart();
        second.tellToStart();
        // Asleep in the wait: nothing else puts them to sleep once told.
        ASSERT_TRUE(first.awaitAsleep());
        ASSERT_TRUE(second.awaitAsleep());
        event.pulse();
        EXPECT_EQ(0, first.exitStatus());
        EXPECT_EQ(0, second.exitStatus());
        // Both children have ended, so their pipes hold all they will ever hold and a time of 0 is
        // enough. Manual reset gives 1 + 1 = 2, auto reset 1 + 0 = 1.
        const int released = (first.awaitReport(0) ? 1 : 0) + (second.awaitReport(0) ? 1 : 0);
        EXPECT_EQ(c.released, released);
        EXPECT_FALSE(event.waitFor(0));
    }
}

TEST(CEventShared, TheObjectIsTheUsersAloneAndGoesWithItsLastHolder)
{
    const std::string name = eventName("private");
    const std::string path = sharedObjectOf(name);
    ASSERT_NE("", path);
    EXPECT_NE(std::string::npos, path.find("-" + std::to_string(geteuid()) + "-")) << path;
    EXPECT_FALSE(exists(path)) << "left behind by its only holder";

    Child holder([&](Child &self) {
        CEvent event(nullptr, true, false, name.c_str());
        // Reported only after the event is open, so the parent's opening that follows must find it
        // existing. The child then holds it until told to go on.
        self.report();
        self.startWhenTold();
        return 0;
    });
    ASSERT_TRUE(holder.awaitReport(GUARD_S * 1000));
    {
        CEvent event(nullptr, true, false, name.c_str());
        EXPECT_TRUE(event.alreadyExists());
        struct stat status = {};
        ASSERT_EQ(0, stat(path.c_str(), &status));
        // The mask drops the file type and keeps the permission bits: 0100600 & 07777 is 0600.
        EXPECT_EQ(0600u, status.st_mode & 07777);
        EXPECT_EQ(geteuid(), status.st_uid);
    }
    EXPECT_TRUE(exists(path)) << "removed while another process holds it";
    holder.tellToStart();
    EXPECT_EQ(0, holder.exitStatus());
    EXPECT_FALSE(exists(path));
}

TEST(CEventShared, AnObjectOfAnotherUserOrOpenToOthersIsRefused)
{
    const std::string name = eventName("planted");
    const std::string path = sharedObjectOf(name);
    ASSERT_NE("", path);
    struct Case {
        const char *what;
        uid_t owner;
        mode_t mode;
    } cases[] = {
        {"another user's", 65534, 0600},
        {"open to the group", geteuid(), 0660},
        {"open to everyone", geteuid(), 0606},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != geteuid() && geteuid() != 0) {
            continue;  // only root plants a file of another user
        }
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_LE(0, fd);
        // Given a size, so that it is not the empty object of a maker that has not finished, for
        // which a later test expects EAGAIN instead of EACCES.
        ASSERT_EQ(0, ftruncate(fd, 4096));
        // fchmod is not subject to the umask. With a umask of 022, asking open for 0660 would make
        // 0640 and the case would test another mode.
        ASSERT_EQ(0, fchmod(fd, c.mode));
        ASSERT_EQ(0, fchown(fd, c.owner, static_cast<gid_t>(-1)));
        ::close(fd);
        try {
            CEvent event(nullptr, true, false, name.c_str());
            ADD_FAILURE() << "no exception";
        } catch (const velm::SystemException &e) {
            EXPECT_EQ("Can not create event: " + name, e.getDescription());
            EXPECT_EQ(static_cast<DWORD>(EACCES), e.getErrorCode());
        }
        EXPECT_TRUE(exists(path)) << "the planted object is not the system's to remove";
        // The next case creates the same path with O_EXCL, which fails while the file exists.
        unlink(path.c_str());
    }
}

TEST(CEventShared, AHolderThatDiedHoldingTheLockLeavesAnEventThatWorks)
{
    const std::string name = eventName("dead");
    Child dying([&](Child &self) {
        self.startWhenTold();
        CEvent own(nullptr, true, false, name.c_str());
        // Set only once the event is open, so that it is the broadcast of set that ends the
        // process. The status 0 comes from the _exit in the replaced function; 1 would mean that
        // set came back without a broadcast.
        isDyingInBroadcast = true;
        own.set();
        return 1;
    });
    Child opener([&](Child &self) {
        self.startWhenTold();
        CEvent own(nullptr, true, false, name.c_str());
        // The event is manual reset and still signalled from the setter's set, so the parent's
        // last wait can only fail if this reset, made in another process, took effect.
        own.reset();
        return own.alreadyExists() ? 0 : 1;
    });
    const std::string path = sharedObjectOf(name);
    ASSERT_NE("", path);
    {
        CEvent event(nullptr, true, false, name.c_str());
        dying.tellToStart();
        EXPECT_EQ(0, dying.exitStatus());
        // The dead holder's set got as far as the broadcast.
        EXPECT_TRUE(event.waitFor(GUARD_S * 1000));
        event.reset();
        EXPECT_FALSE(event.waitFor(0));
        std::thread setter([&]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            event.set();
        });
        // Proves that a wait sleeps and is woken again after the death, not only that the state
        // can be read.
        EXPECT_TRUE(event.waitFor(GUARD_S * 1000));
        setter.join();
        // A new process still opens it and changes it.
        opener.tellToStart();
        EXPECT_EQ(0, opener.exitStatus());
        EXPECT_FALSE(event.waitFor(0));
    }
    // The dead holder no longer counts: its object went with the last
    // living one.
    EXPECT_FALSE(exists(path));
    unlink(path.c_str());
}

namespace {

// Set in a child: the interrupt check, which a wait asks while it counts
// its thread as a waiter, reports there and lets the child be killed in
// its wait.
Child *childToStopInItsWait = nullptr;

bool reportAndStayInTheWait()
{
    // The pointer is set only in a child's memory. Elsewhere it is null and the answer false lets
    // the wait go on.
    if (childToStopInItsWait != nullptr) {
        childToStopInItsWait->report();
        // pause returns after a handled signal, so it is repeated: the child must leave this place
        // only by dying.
        for (;;) {
            pause();
        }
    }
    return false;
}

// A child that opens the event of the name and waits for it until it is
// killed, after it reported from inside its wait.
std::function<int(Child &)> killedInItsWait(const std::string &name, bool isManual, bool isSignalled)
{
    // Captures copies, because the function is called after killedInItsWait has returned.
    return [name, isManual, isSignalled](Child &self) {
        self.startWhenTold();
        CEvent own(nullptr, isManual, isSignalled, name.c_str());
        // An event made signalled would let the wait return at once, so the signal is taken away
        // first.
        own.reset();
        // Must stand before install, so that the first check made by the wait already finds the
        // child to report through.
        childToStopInItsWait = &self;
        velm::CInterruptCheck::install(reportAndStayInTheWait);
        own.waitFor(CEvent::INFINITE_WAIT);
        return 1;
    };
}

}  // namespace

TEST(CEventShared, AWaiterKilledInItsWaitIsNoLongerReleasedByAPulse)
{
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string name = eventName("killed.waiter");
        Child waiter(killedInItsWait(name, false, false));
        CEvent event(nullptr, false, false, name.c_str());
        waiter.tellToStart();
        ASSERT_TRUE(waiter.awaitReport(GUARD_S * 1000));
        // The check reports from inside the wait and stays there, so the child dies while it is
        // still counted as a waiter.
        ASSERT_EQ(signal, waiter.killWith(signal));
        // Nobody waits now: the pulse releases no one, and a later wait
        // does not take it.
        event.pulse();
        EXPECT_FALSE(event.waitFor(0)) << "the pulse released a wait that began after it";
        // A living waiter is still released, once.
        std::atomic<int> released{0};
        std::thread living([&]() {
            if (event.waitFor(GUARD_S * 1000)) {
                ++released;
            }
        });
        // One pulse might come before the thread waits and be lost, so pulses are repeated until
        // one is felt. Those sent after the release must leave no signal, which the last line
        // checks.
        while (released.load() == 0) {
            event.pulse();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        living.join();
        EXPECT_EQ(1, released.load());
        EXPECT_FALSE(event.waitFor(0));
    }
}

TEST(CEventShared, AnObjectLeftByProcessesThatEndedIsRemovedByTheNextOpener)
{
    struct Case {
        // A signal of 0 stands for no kill: the child ends itself through _exit.
        const char *what;
        // Ends the child, which holds the event and waits in startWhenTold or
        // in its wait.
        int signal;
        bool isInItsWait;
    } cases[] = {
        {"SIGTERM while it holds the event", SIGTERM, false},
        {"SIGKILL inside its wait", SIGKILL, true},
        {"_exit without closing", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = eventName("left");
        const std::string path = sharedObjectOf(name);
        ASSERT_NE("", path);
        const std::function<int(Child &)> holding = [&](Child &self) {
            // Manual reset and signalled, the opposite of what the next opener asks for, so any
            // state carried over from the dead holder would show in the waits below.
            CEvent own(nullptr, true, true, name.c_str());
            if (c.signal == 0) {
                _exit(0);
            }
            self.report();
            self.startWhenTold();
            return 1;
        };
        // killedInItsWait waits to be told before it opens the event, while holding opens it at
        // once; hence tellToStart for the first kind only.
        Child holder(c.isInItsWait ? killedInItsWait(name, true, true) : holding);
        if (c.isInItsWait) {
            holder.tellToStart();
        }
        if (c.signal != 0) {
            ASSERT_TRUE(holder.awaitReport(GUARD_S * 1000));
            ASSERT_EQ(c.signal, holder.killWith(c.signal));
        } else {
            ASSERT_EQ(0, holder.exitStatus());
        }
        ASSERT_TRUE(exists(path)) << "the ended holder left nothing to remove";
        {
            CEvent event(nullptr, false, false, name.c_str());
            EXPECT_FALSE(event.alreadyExists());
            // A new event: auto reset, unsignalled.
            EXPECT_FALSE(event.waitFor(0));
            event.set();
            EXPECT_TRUE(event.waitFor(0));
            EXPECT_FALSE(event.waitFor(0));
        }
        EXPECT_FALSE(exists(path));
        unlink(path.c_str());
    }
}

TEST(CEventShared, AChildMadeByForkThatClosesItsCopyLeavesTheEventOfItsParent)
{
    const std::string name = eventName("forked");
    const std::string path = sharedObjectOf(name);
    ASSERT_NE("", path);
    // Held by a pointer so that it can be destroyed at a chosen moment. event.reset() in this test
    // is therefore the pointer's and destroys the event; it does not clear its signal.
    std::unique_ptr<CEvent> event(new CEvent(nullptr, true, false, name.c_str()));
    Child child([&](Child &) {
        // Its own opening shares the event; closing it and the copy of the
        // parent's object gives up nothing of the parent's.
        CEvent own(nullptr, true, false, name.c_str());
        const bool isExisting = own.alreadyExists();
        own.close();
        // Runs the destructor on the copy that fork made in the child. The parent's checks after
        // the child's end show that this neither removes the object nor ends the parent's hold on
        // it.
        event.reset();
        return isExisting ? 0 : 1;
    });
    EXPECT_EQ(0, child.exitStatus()) << "the child did not find its parent's event";
    EXPECT_TRUE(exists(path));
    {
        CEvent again(nullptr, true, false, name.c_str());
        EXPECT_TRUE(again.alreadyExists());
    }

    // The child's own opening holds the event after the parent closed it.
    Child holder([&](Child &self) {
        CEvent own(nullptr, true, false, name.c_str());
        self.report();
        self.startWhenTold();
        return own.alreadyExists() ? 0 : 1;
    });
    ASSERT_TRUE(holder.awaitReport(GUARD_S * 1000));
    event.reset();
    {
        CEvent again(nullptr, true, false, name.c_str());
        EXPECT_TRUE(again.alreadyExists()) << "the parent's close removed the event its child holds";
        // The event named again is still open here, so the object must outlast the holder's end
        // and go only when this block closes the last opening.
        holder.tellToStart();
        EXPECT_EQ(0, holder.exitStatus());
    }
    EXPECT_FALSE(exists(path));
}

TEST(CEventShared, AnUnfinishedObjectIsWaitedForOnlyWhileItsMakerMayFinishIt)
{
    struct Case {
        const char *what;
        bool isMakerAlive;
    } cases[] = {
        {"a maker that died: removed and made anew", false},
        {"a maker that lives and does not finish: refused", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = eventName("unfinished");
        const std::string path = sharedObjectOf(name);
        ASSERT_NE("", path);
        // Made as a maker makes it, and left empty.
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_LE(0, fd);
        Child maker([&](Child &self) {
            // A flock belongs to the open file, which parent and child share after the fork, and
            // lasts until the last descriptor for it is closed. The parent closes its own right
            // after the fork, so the lock then lives exactly as long as the child.
            if (flock(fd, LOCK_SH) != 0) {
                return 1;
            }
            self.report();
            self.startWhenTold();
            return 0;
        });
        ::close(fd);
        if (c.isMakerAlive) {
            // The report comes after the flock, so the lock is surely held when the parent opens
            // the name.
            ASSERT_TRUE(maker.awaitReport(GUARD_S * 1000));
        } else {
            ASSERT_EQ(SIGKILL, maker.killWith(SIGKILL));
        }
        const auto start = std::chrono::steady_clock::now();
        try {
            CEvent event(nullptr, true, false, name.c_str());
            EXPECT_FALSE(c.isMakerAlive) << "no exception";
            EXPECT_FALSE(event.alreadyExists());
            event.set();
            EXPECT_TRUE(event.waitFor(0));
        } catch (const velm::SystemException &e) {
            EXPECT_TRUE(c.isMakerAlive) << e.what();
            EXPECT_EQ("Can not create event: " + name, e.getDescription());
            EXPECT_EQ(static_cast<DWORD>(EAGAIN), e.getErrorCode());
        }
        EXPECT_LT(msSince(start), GUARD_S * 1000);
        // A refused object is left in place, since its maker lives. One made anew went again when
        // the event closed at the end of the try block.
        EXPECT_EQ(c.isMakerAlive, exists(path));
        if (c.isMakerAlive) {
            maker.tellToStart();
            EXPECT_EQ(0, maker.exitStatus());
        }
        unlink(path.c_str());
    }
}

namespace {

std::atomic<bool> isSigintSeen{false};

void noteSigint(int)
{
    // Only stores a flag, as a signal handler may do little else; sigintCheck passes it on to the
    // wait.
    isSigintSeen = true;
}

bool sigintCheck()
{
    return isSigintSeen.load();
}

}  // namespace

TEST(CEventShared, SigintEndsAWaitWithOrWithoutALimit)
{
    struct sigaction noting = {};
    // The other fields are zero, so SA_RESTART is not set and system calls that a signal
    // interrupts are not all resumed silently.
    noting.sa_handler = noteSigint;
    sigemptyset(&noting.sa_mask);
    struct sigaction saved = {};
    sigaction(SIGINT, &noting, &saved);
    velm::CInterruptCheck::install(sigintCheck);
    struct Case {
        const char *what;
        DWORD timeoutMs;
        const char *name;
    } cases[] = {
        {"no limit", CEvent::INFINITE_WAIT, nullptr},
        {"a long limit", 120000, nullptr},
        {"a named event", CEvent::INFINITE_WAIT, "sigint"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Left true from the case before, it would end the next wait before its signal is sent.
        isSigintSeen = false;
        const std::string name = c.name != nullptr ? eventName(c.name) : "";
        CEvent event(nullptr, false, false, c.name != nullptr ? name.c_str() : nullptr);
        std::atomic<bool> isDone{false};
        // The guard ends a wait that does not feel the signal, as a set.
        std::thread sender([&]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Sent to the process, so the kernel may run the handler on any thread that does not
            // block the signal, not necessarily the waiting one. The wait has to learn of it
            // through the installed check.
            kill(getpid(), SIGINT);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(GUARD_S);
            while (!isDone && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Also reached after a proper interrupt, when isDone ends the loop. The auto reset
            // event is then left signalled, and the pulse after the join has to clear that as
            // well.
            event.set();
        });
        const auto start = std::chrono::steady_clock::now();
        bool isInterrupted = false;
        try {
            event.waitFor(c.timeoutMs);
        } catch (const velm::InterruptedException &e) {
            isInterrupted = true;
            EXPECT_EQ(std::string("Interrupted by the user."), e.getDescription());
        }
        const long long took = msSince(start);
        // Set before the join, or the sender would stay in its loop until the limit of GUARD_S
        // seconds.
        isDone = true;
        sender.join();
        EXPECT_TRUE(isInterrupted) << "ended after " << took << " ms without the interrupt";
        EXPECT_LT(took, GUARD_S * 1000);
        // The interrupted waiter left: a pulse now releases nobody.
        event.pulse();
        // isSigintSeen is still true here, yet a wait with a time of 0 is expected to return false
        // and not to throw.
        EXPECT_FALSE(event.waitFor(0));
    }
    // The check is one for the whole process, so it and the old handler are put back before other
    // tests run.
    velm::CInterruptCheck::install(nullptr);
    sigaction(SIGINT, &saved, nullptr);
}
