// A wait for an event ends when what it waits on goes away: the rows of
// tests/fixtures/eventwaits/rows.txt, which the Python binding's test runs
// as well (python/tests/test_event_wait_ends.py).
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/cevent.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "../support/rowtable.h"

namespace velm {
namespace eventwaitrows {

// A wait that no row ends is interrupted after this long.
const int GUARD_S = 60;

struct Row {
    int line;
    std::string what;
    std::string from;
    std::string event;
    std::string limit;
    std::string ends;
};

std::vector<Row> readRows()
{
    std::vector<Row> rows;
    for (const test::STableRow &row : test::readRowTable("tests/fixtures/eventwaits/rows.txt", 5)) {
        const std::vector<std::string> &fields = row.fields;
        rows.push_back({row.line, fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return rows;
}

// Whether the thread of this process sleeps in the kernel now.
bool isThreadAsleep(pid_t threadId)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && line.compare(end, 3, ") S") == 0;
}

// The installed check: on the waiting thread it runs a handler's action the
// first time, and asks to end the wait once the guard's time has passed.
std::mutex actionMutex;
std::function<void()> handlerAction;
std::atomic<bool> isGuardPassed{false};

bool rowCheck()
{
    std::function<void()> action;
    {
        const std::lock_guard<std::mutex> lock(actionMutex);
        action.swap(handlerAction);
    }
    if (action) {
        action();
    }
    return isGuardPassed.load();
}

// How the row's wait ended, in the table's words.
std::string runRow(const Row &row)
{
    const bool isNamed = row.event == "named";
    const std::string name = "velm.test.waitends." + std::to_string(row.line) + "." + std::to_string(getpid());
    std::unique_ptr<CEvent> event(new CEvent(nullptr, false, false, isNamed ? name.c_str() : nullptr));
    std::unique_ptr<CEvent> other;
    std::unique_ptr<CEvent> setter;
    std::function<void()> action;
    if (row.what == "close") {
        action = [&] { event->close(); };
    } else if (row.what == "delete") {
        action = [&] { event.reset(); };
    } else if (row.what == "close another") {
        other.reset(new CEvent(nullptr, false, false, name.c_str()));
        setter.reset(new CEvent(nullptr, false, false, name.c_str()));
        action = [&] {
            other->close();
            setter->set();
        };
    } else {
        return "an unknown action: " + row.what;
    }
    const DWORD limit = row.limit == "none" ? CEvent::INFINITE_WAIT : static_cast<DWORD>(std::stoul(row.limit));

    isGuardPassed = false;
    std::atomic<bool> isDone{false};
    std::atomic<pid_t> waiterId{static_cast<pid_t>(syscall(SYS_gettid))};
    std::thread actor;
    if (row.from == "a handler") {
        const std::lock_guard<std::mutex> lock(actionMutex);
        handlerAction = action;
    } else if (row.from == "another thread") {
        actor = std::thread([&] {
            // Asleep in the wait, however busy the machine: nothing else
            // puts the waiting thread to sleep.
            while (!isDone && !isThreadAsleep(waiterId)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!isDone) {
                action();
            }
        });
    } else {
        return "an unknown place: " + row.from;
    }
    std::thread guard([&] {
        const auto limitAt = std::chrono::steady_clock::now() + std::chrono::seconds(GUARD_S);
        while (!isDone && std::chrono::steady_clock::now() < limitAt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        isGuardPassed = true;
    });

    CEvent *const waited = event.get();
    std::string outcome;
    try {
        outcome = waited->waitFor(limit) ? "signalled" : "timed out";
    } catch (const IllegalStateException &e) {
        const std::string expected = std::string("Event closed during the wait: ") + (isNamed ? name : "NULL");
        outcome = e.getDescription() == expected ? "closed" : "closed with the text " + e.getDescription();
    } catch (const InterruptedException &) {
        outcome = "interrupted";
    } catch (const IException &e) {
        outcome = e.getDescription();
    }
    isDone = true;
    if (actor.joinable()) {
        actor.join();
    }
    guard.join();
    const std::lock_guard<std::mutex> lock(actionMutex);
    handlerAction = nullptr;
    return outcome;
}

TEST(CEventWaitEnds, AWaitEndsWhenItsEventGoesAway)
{
    CInterruptCheck::install(rowCheck);
    for (const Row &row : readRows()) {
        SCOPED_TRACE("rows.txt:" + std::to_string(row.line) + ": " + row.what + " from " + row.from + ", " +
                     row.event + ", limit " + row.limit);
        EXPECT_EQ(row.ends, runRow(row));
    }
    CInterruptCheck::install(nullptr);
}

}  // namespace eventwaitrows
}  // namespace velm
