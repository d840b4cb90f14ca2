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
    m_thread = std::this_thread::get_id();
    m_checks = checks;
    m_runningCall = runningCall;
    m_isHeld.store(true);
}

void CTargetGuard::endRun(const void *owner)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_owner != owner) {
        return;
    }
    m_owner = nullptr;
    m_runningCall = nullptr;
    m_isHeld.store(false);
}

void CTargetGuard::requireChangeAllowed(const char *operation) const
{
    if (!m_isHeld.load()) {
        return;
    }
    const int checks = CInterruptCheck::runningChecks();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_owner != nullptr && !isHoldersCall(checks)) {
        refuse(operation);
    }
}

bool CTargetGuard::isHoldersCall(int checks) const
{
    const bool isRunsThread = std::this_thread::get_id() == m_thread && checks <= m_checks;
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
