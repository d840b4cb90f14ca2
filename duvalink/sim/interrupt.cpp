#include "interrupt.h"

#include <pthread.h>

namespace duvasim {

const char MSG_INTERRUPTED[] = "Interrupted (Ctrl-C) before the end: nothing was changed.";

namespace {

// Set by the handler below while a long call runs.
volatile std::sig_atomic_t interruptArrived = 0;

extern "C" void noteInterrupt(int)
{
    interruptArrived = 1;
}

}  // namespace

InterruptRequest::InterruptRequest() : m_wasArrived(interruptArrived)
{
    // One call installs the handler and reads the program's: waits are
    // frequent, and an ignored SIGINT, which gets its disposition back at
    // once, is rare.
    struct sigaction own = {};
    own.sa_handler = noteInterrupt;
    own.sa_flags = SA_RESTART;
    sigemptyset(&own.sa_mask);
    interruptArrived = 0;
    if (sigaction(SIGINT, &own, &m_previous) == 0) {
        m_isInstalled = (m_previous.sa_flags & SA_SIGINFO) != 0 || m_previous.sa_handler != SIG_IGN;
        if (!m_isInstalled) {
            sigaction(SIGINT, &m_previous, nullptr);
        }
    }
    if (!m_isInstalled) {
        interruptArrived = m_wasArrived;
        return;
    }
    sigset_t sigint;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    sigset_t callers;
    m_wasBlocked = pthread_sigmask(SIG_UNBLOCK, &sigint, &callers) == 0 && sigismember(&callers, SIGINT) == 1;
}

InterruptRequest::~InterruptRequest()
{
    if (!m_isInstalled) {
        return;
    }
    if (m_wasBlocked) {
        sigset_t sigint;
        sigemptyset(&sigint);
        sigaddset(&sigint, SIGINT);
        pthread_sigmask(SIG_BLOCK, &sigint, nullptr);
    }
    sigaction(SIGINT, &m_previous, nullptr);
    const bool isArrived = interruptArrived != 0;
    interruptArrived = m_wasArrived;
    if (isArrived) {
        raise(SIGINT);
    }
}

const volatile std::sig_atomic_t *InterruptRequest::stopRequest() const
{
    return m_isInstalled ? &interruptArrived : nullptr;
}

bool InterruptRequest::isStopped() const
{
    return m_isInstalled && interruptArrived != 0;
}

}  // namespace duvasim
