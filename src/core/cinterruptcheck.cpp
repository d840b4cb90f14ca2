#include "core/cinterruptcheck.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>

#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

const char *const CInterruptCheck::MSG_INTERRUPTED = "Interrupted by the user.";

namespace {

// Short enough that Ctrl-C ends a wait well within 0.2 s.
const DWORD SLICE_MS = 20;

std::atomic<CInterruptCheck::Check> installedCheck{nullptr};
thread_local int checksRunning = 0;

class CheckRunning {
public:
    CheckRunning() { ++checksRunning; }
    ~CheckRunning() { --checksRunning; }
    CheckRunning(const CheckRunning &) = delete;
    CheckRunning &operator=(const CheckRunning &) = delete;
};

bool isInterrupted(CInterruptCheck::Check check)
{
    CheckRunning running;
    return check();
}

// Whether a SigintHeld of this thread blocked SIGINT (the thread did not
// block it itself).
thread_local bool isSigintHeldHere = false;

sigset_t sigintOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

// A SIGINT that waits behind the hold reaches the program's handler now:
// unblocking delivers it before the call returns.
void letHeldSigintThrough()
{
    sigset_t pending;
    if (!isSigintHeldHere || sigpending(&pending) != 0 || sigismember(&pending, SIGINT) != 1) {
        return;
    }
    const sigset_t sigint = sigintOnly();
    pthread_sigmask(SIG_UNBLOCK, &sigint, nullptr);
    pthread_sigmask(SIG_BLOCK, &sigint, nullptr);
}

}  // namespace

CInterruptCheck::SigintHeld::SigintHeld() : m_wasBlocked(false)
{
    const sigset_t sigint = sigintOnly();
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &sigint, &previous) != 0) {
        m_wasBlocked = true;  // nothing to give back
        return;
    }
    m_wasBlocked = sigismember(&previous, SIGINT) == 1;
    if (!m_wasBlocked) {
        isSigintHeldHere = true;
    }
}

CInterruptCheck::SigintHeld::~SigintHeld()
{
    if (m_wasBlocked) {
        return;
    }
    isSigintHeldHere = false;
    const sigset_t sigint = sigintOnly();
    pthread_sigmask(SIG_UNBLOCK, &sigint, nullptr);
}

void CInterruptCheck::install(Check check)
{
    installedCheck.store(check);
}

void CInterruptCheck::throwIfInterrupted()
{
    letHeldSigintThrough();
    Check check = installedCheck.load();
    if (check != nullptr && isInterrupted(check)) {
        VELM_THROW(InterruptedException, MSG_INTERRUPTED);
    }
}

int CInterruptCheck::runningChecks()
{
    return checksRunning;
}

void CInterruptCheck::sleepMs(DWORD milliseconds)
{
    do {
        throwIfInterrupted();
        const DWORD slice = std::min(milliseconds, SLICE_MS);
        platform::sleepMs(slice);
        milliseconds -= slice;
    } while (milliseconds > 0);
    throwIfInterrupted();
}

}  // namespace velm
