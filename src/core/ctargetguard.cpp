#include "core/ctargetguard.h"

#include "core/cinterruptcheck.h"
#include "core/iexception.h"

namespace velm {

const char *const CTargetGuard::MSG_TEST_RUNNING =
    "A test is running on this connection: a call that downloads, resets or runs the target, or that makes, "
    "drives or ends a test case, must wait until the test has ended!";

namespace {

// The guard and owner of the COwnCall innermost on this thread.
thread_local const CTargetGuard *ownCallGuard = nullptr;
thread_local const void *ownCallOwner = nullptr;

}  // namespace

void CTargetGuard::beginRun(const void *owner, const char *runningCall)
{
    const int checks = CInterruptCheck::runningChecks();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_owner != nullptr && m_owner != owner) {
        refuse(qualifiedMethodName(runningCall));
    }
    take(owner, checks, runningCall);
}

void CTargetGuard::take(const void *owner, int checks, const char *runningCall)
{
    m_owner = owner;
    m_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_checks.store(checks, std::memory_order_relaxed);
    m_runningCall = runningCall;
    // Publishes the holder's thread and checks with it.
    m_isHeld.store(true, std::memory_order_release);
}

void CTargetGuard::endRun(const void *owner)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_owner != owner) {
        return;
    }
    m_owner = nullptr;
    m_runningCall = nullptr;
    m_isHeld.store(false, std::memory_order_release);
}

void CTargetGuard::requireChangeAllowed(const char *operation) const
{
    if (!m_isHeld.load(std::memory_order_acquire)) {
        return;
    }
    const int checks = CInterruptCheck::runningChecks();
    // A thread writes only its own id there, before it sets m_isHeld, and
    // clears m_isHeld itself when its hold ends: seeing this thread there
    // while the guard is held, the call is the holder's. Every run control
    // and test-case call of a run or a function call comes here.
    if (m_thread.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
        checks <= m_checks.load(std::memory_order_relaxed)) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_owner != nullptr && !isHoldersCall(checks)) {
        refuse(operation);
    }
}

bool CTargetGuard::isHoldersCall(int checks) const
{
    const bool isRunsThread = std::this_thread::get_id() == m_thread.load(std::memory_order_relaxed) &&
                              checks <= m_checks.load(std::memory_order_relaxed);
    const bool isOwnCall = ownCallGuard == this && ownCallOwner == m_owner;
    return isRunsThread || isOwnCall;
}

void CTargetGuard::refuse(const char *operation) const
{
    VELM_THROW(IllegalStateException, MSG_TEST_RUNNING)
        .addData("operation", operation)
        .addData("runningCall", qualifiedMethodName(m_runningCall));
}

CTargetGuard::CHold::CHold(CTargetGuard &guard, const char *runningCall) : m_guard(&guard)
{
    const int checks = CInterruptCheck::runningChecks();
    std::lock_guard<std::mutex> lock(guard.m_lock);
    if (guard.m_owner != nullptr) {
        if (!guard.isHoldersCall(checks)) {
            guard.refuse(qualifiedMethodName(runningCall));
        }
        m_guard = nullptr;
        return;
    }
    guard.take(this, checks, runningCall);
}

CTargetGuard::CHold::~CHold()
{
    if (m_guard != nullptr) {
        m_guard->endRun(this);
    }
}

CTargetGuard::COwnCall::COwnCall(const CTargetGuard &guard, const void *owner)
    : m_outerGuard(ownCallGuard), m_outerOwner(ownCallOwner)
{
    ownCallGuard = &guard;
    ownCallOwner = owner;
}

CTargetGuard::COwnCall::~COwnCall()
{
    ownCallGuard = m_outerGuard;
    ownCallOwner = m_outerOwner;
}

}  // namespace velm
