// The target of one connection while a test runs on it. The test runner
// holds the guard for its run; every operation of the connection library
// that would change what the target runs (a download, a reset, run control,
// making, driving or ending a test case) asks it first, in the client's
// forwarders, and is refused unless the run itself makes it. So nothing from
// outside a run (a script's signal handler that runs inside the run's waits,
// another thread, a second runner) can end, replace or restart its test.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace velm {

class CTargetGuard {
public:
    static const char *const MSG_TEST_RUNNING;

    CTargetGuard() = default;
    CTargetGuard(const CTargetGuard &) = delete;
    CTargetGuard &operator=(const CTargetGuard &) = delete;

    // Begins the run of owner on the calling thread; runningCall is the
    // __PRETTY_FUNCTION__ of the owner's call that begins it, named in the
    // refusals. Throws the refusal, naming runningCall as the operation,
    // while another owner's run holds the guard.
    void beginRun(const void *owner, const char *runningCall);
    void endRun(const void *owner);

    // Throws IllegalStateException (MSG_TEST_RUNNING, with the data items
    // "operation" and "runningCall") while a run holds the guard and the
    // caller is not that run. The run's own calls are those on the thread
    // that began it, made outside the checks for Ctrl-C that may run a
    // script's code inside the run's waits, and those within a COwnCall.
    void requireChangeAllowed(const char *operation) const;

    // Holds the guard, while it lives, for a call that makes, drives and
    // ends a test case of its own outside a runner (a function call on the
    // target), as a run holds it: a run or such a call from anywhere else is
    // refused (as by beginRun, naming runningCall as the operation), and so
    // is every change of the target from outside the call. Made by a run's
    // or such a call's own (see requireChangeAllowed), it takes nothing: the
    // guard is held for it already.
    class CHold {
    public:
        CHold(CTargetGuard &guard, const char *runningCall);
        ~CHold();
        CHold(const CHold &) = delete;
        CHold &operator=(const CHold &) = delete;

    private:
        // Null when it took nothing.
        CTargetGuard *m_guard;
    };

    // A call that the running owner makes from elsewhere (stopping its
    // test from a signal handler or another thread) while it lives on this
    // thread; it grants nothing to another owner.
    class COwnCall {
    public:
        COwnCall(const CTargetGuard &guard, const void *owner);
        ~COwnCall();
        COwnCall(const COwnCall &) = delete;
        COwnCall &operator=(const COwnCall &) = delete;

    private:
        const CTargetGuard *m_outerGuard;
        const void *m_outerOwner;
    };

private:
    [[noreturn]] void refuse(const char *operation) const;
    // Whether the caller is the holder itself; checks are the caller's
    // running checks. Under m_lock, with the guard held.
    bool isHoldersCall(int checks) const;
    // Under m_lock.
    void take(const void *owner, int checks, const char *runningCall);

    // Set while a run holds the guard, so that the calls made outside runs
    // pass without the lock; the holder's thread and checks are written
    // before it, so that the holder's own calls pass without the lock too.
    std::atomic<bool> m_isHeld{false};
    mutable std::mutex m_lock;
    const void *m_owner = nullptr;
    std::atomic<std::thread::id> m_thread{std::thread::id()};
    std::atomic<int> m_checks{0};
    const char *m_runningCall = nullptr;
};

}  // namespace velm
