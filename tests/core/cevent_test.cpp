#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/cevent.h"
#include "core/iexception.h"

using velm::CEvent;

namespace {

// Whether the thread of this process sleeps in the kernel now.
bool isAsleep(pid_t threadId)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && line.compare(end, 3, ") S") == 0;
}

}  // namespace

TEST(CEvent, SameNameSharesOneEvent)
{
    CEvent first(nullptr, true, false, "velm.test.shared");
    CEvent second(nullptr, false, true, "velm.test.shared");
    EXPECT_FALSE(first.alreadyExists());
    EXPECT_TRUE(second.alreadyExists());
    EXPECT_EQ(first.getHandle(), second.getHandle());
    // The second keeps the first's manual reset and unsignalled state.
    EXPECT_FALSE(second.waitFor(0));
    second.set();
    EXPECT_TRUE(first.waitFor(0));
    EXPECT_TRUE(first.waitFor(0));
}

TEST(CEvent, NameIsFreeAgainOnceEveryHolderClosed)
{
    {
        CEvent event(nullptr, true, true, "velm.test.gone");
    }
    CEvent again(nullptr, true, false, "velm.test.gone");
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
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(CEvent, SetFromAnotherThreadWakesAWaiter)
{
    CEvent event(nullptr, false, false, "velm.test.thread");
    std::thread setter([]() {
        CEvent other(nullptr, false, false, "velm.test.thread");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        other.set();
    });
    EXPECT_TRUE(event.waitFor());
    setter.join();
}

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
                threadIds[i] = static_cast<pid_t>(syscall(SYS_gettid));
                ++started;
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
        EXPECT_EQ(isManual ? 2 : 1, released.load());
        EXPECT_FALSE(event.waitFor(0));
    }
}

TEST(CEvent, ClosedEventRefusesUseAndSecondClose)
{
    CEvent event(nullptr, true, true, "velm.test.closed");
    event.close();
    EXPECT_EQ(nullptr, event.getHandle());
    struct Case {
        const char *name;
        void (*call)(CEvent &);
        const char *message;
    } cases[] = {
        {"set", [](CEvent &e) { e.set(); }, "Can not set event: velm.test.closed"},
        {"pulse", [](CEvent &e) { e.pulse(); }, "Can not set event: velm.test.closed"},
        {"reset", [](CEvent &e) { e.reset(); }, "Can not reset event: velm.test.closed"},
        {"waitFor", [](CEvent &e) { e.waitFor(0); }, "Wait failed for event velm.test.closed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call(event);
            FAIL() << "no exception";
        } catch (const velm::SystemException &e) {
            EXPECT_EQ(c.message, e.getDescription());
        }
    }
    try {
        event.close();
        FAIL() << "no exception";
    } catch (const velm::IllegalStateException &e) {
        EXPECT_EQ("Event already closed: velm.test.closed", e.getDescription());
    }
}

TEST(CEvent, DestroyingAClosedEventPrintsNothing)
{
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
