// Plays the Python binding's part in the system's waits: the program's
// threads run one at a time under one lock (the interpreter's), which the
// test's thread holds while it calls the system, and the waits let go of it
// (CInterruptCheck::installWaitHooks). Another thread of the program, which
// needs the lock to run, so runs while a wait of the test's thread waits:
// it ends the wait (sets the event, gives up a file's lock, stops the
// target) as a script's thread would. A wait that keeps the lock would never
// see it run: the thread then gives up on the lock after a long while and
// acts without it, so that the wait ends and the test fails instead of
// hanging.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "core/cinterruptcheck.h"

namespace velm {
namespace testsupport {

class CProgramLock {
public:
    // Far beyond the time that a thread takes to get the lock of a wait that
    // lets go of it: only a wait that never does runs into it.
    static constexpr std::chrono::seconds GIVE_UP_AFTER{60};

    CProgramLock()
    {
        m_lock.lock();
        current() = this;
        CInterruptCheck::installWaitHooks(&HOOKS);
    }
    ~CProgramLock()
    {
        ranDuringAWait();
        CInterruptCheck::installWaitHooks(nullptr);
        current() = nullptr;
        m_lock.unlock();
    }
    CProgramLock(const CProgramLock &) = delete;
    CProgramLock &operator=(const CProgramLock &) = delete;

    // Starts the other thread: once it has the program's lock it runs
    // action and gives the lock back. One at a time.
    void beside(std::function<void()> action)
    {
        ranDuringAWait();
        m_isOver = false;
        m_hasRun = false;
        m_isDuringAWait = false;
        m_other = std::thread([this, action] {
            m_isWanted = true;
            const bool isLocked = m_lock.try_lock_for(GIVE_UP_AFTER);
            m_isWanted = false;
            m_isDuringAWait = isLocked && !m_isOver;
            m_kindWhenRun = m_kind.load();
            action();
            m_hasRun = true;
            if (isLocked) {
                m_lock.unlock();
            }
        });
    }

    // Whether the other thread's action has run.
    bool hasRun() const { return m_hasRun; }

    // Ends the other thread, which gets the lock now if it did not yet:
    // whether its action ran while a wait of the test's thread let go of
    // the lock.
    bool ranDuringAWait()
    {
        if (m_other.joinable()) {
            m_isOver = true;
            m_lock.unlock();
            m_other.join();
            m_lock.lock();
        }
        return m_isDuringAWait;
    }

    // What the wait that the other thread ran in let go of.
    CInterruptCheck::EWaitKind kindWhenRun() const { return m_kindWhenRun; }

private:
    static CProgramLock *&current()
    {
        static CProgramLock *lock = nullptr;
        return lock;
    }

    // Waits nest as the binding's do: only the outermost lets go. As the
    // interpreter's lock does, the lock goes to a thread that waits for it
    // before the waiting thread takes it back.
    static void *letGo(CInterruptCheck::EWaitKind kind)
    {
        CProgramLock &program = *current();
        if (program.m_isLetGo) {
            return nullptr;
        }
        program.m_isLetGo = true;
        program.m_kind = kind;
        program.m_lock.unlock();
        return &program;
    }
    static void takeBack(void *token)
    {
        CProgramLock &program = *static_cast<CProgramLock *>(token);
        while (program.m_isWanted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        program.m_lock.lock();
        program.m_isLetGo = false;
    }

    static constexpr CInterruptCheck::SWaitHooks HOOKS = {letGo, takeBack};

    std::timed_mutex m_lock;
    // Whether the test's thread let go of the lock; its own.
    bool m_isLetGo = false;
    std::atomic<CInterruptCheck::EWaitKind> m_kind{CInterruptCheck::E_WAIT_APART};
    std::thread m_other;
    std::atomic<bool> m_isWanted{false};
    std::atomic<bool> m_isOver{false};
    std::atomic<bool> m_hasRun{false};
    std::atomic<bool> m_isDuringAWait{false};
    std::atomic<CInterruptCheck::EWaitKind> m_kindWhenRun{CInterruptCheck::E_WAIT_APART};
};

}  // namespace testsupport
}  // namespace velm
