// Ctrl-C (SIGINT) during the library's long calls: a synchronous wait for
// the stop, and a download's (or build's) reading and compiling of its
// sources. For the time of such a call SIGINT is the user's Stop button, as
// in a real IDE: the call looks at the stop request between its steps and
// ends. The program's own disposition comes back on every return, and a
// SIGINT that arrived is raised again after that, so that the program's
// handler sees it too. Nested calls each keep the one outside them informed
// the same way; an ignored SIGINT stays ignored. Once the handler is in
// place SIGINT is let through in the calling thread: a caller holds it back
// until then, so that none falls between its last look and the call. The
// caller's mask comes back before the handler, so that a SIGINT raised
// again waits behind it when the caller holds it back.
#pragma once

#include <signal.h>

#include <csignal>

namespace duvasim {

class InterruptRequest {
public:
    InterruptRequest();
    ~InterruptRequest();
    InterruptRequest(const InterruptRequest &) = delete;
    InterruptRequest &operator=(const InterruptRequest &) = delete;

    // Null when SIGINT is ignored: nothing can arrive.
    const volatile std::sig_atomic_t *stopRequest() const;
    // Whether SIGINT arrived since the call began.
    bool isStopped() const;
    // Whether SIGINT had arrived in a call around this one before it began.
    bool isStoppedAround() const { return m_wasArrived != 0; }

private:
    struct sigaction m_previous = {};
    const std::sig_atomic_t m_wasArrived;
    bool m_isInstalled = false;
    bool m_wasBlocked = false;
};

// The IDE's message of a long call that Ctrl-C ended before it changed
// anything.
extern const char MSG_INTERRUPTED[];

}  // namespace duvasim
