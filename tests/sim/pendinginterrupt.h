// A Ctrl-C that arrived while this thread held SIGINT back, as a caller of
// the library does until the library's own handler stands in: the signal
// waits, and the test's own handler counts it once it is let through.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace velm {
namespace test {

class PendingInterrupt {
public:
    PendingInterrupt()
    {
        struct sigaction counting = {};
        counting.sa_handler = count;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGINT, &counting, &m_savedAction);
        s_taken = 0;
        sigset_t sigint;
        sigemptyset(&sigint);
        sigaddset(&sigint, SIGINT);
        pthread_sigmask(SIG_BLOCK, &sigint, &m_savedMask);
        pthread_kill(pthread_self(), SIGINT);
    }
    ~PendingInterrupt()
    {
        release();
        sigaction(SIGINT, &m_savedAction, nullptr);
    }
    PendingInterrupt(const PendingInterrupt &) = delete;
    PendingInterrupt &operator=(const PendingInterrupt &) = delete;

    // Lets SIGINT through; the number of them the test's handler took.
    int release()
    {
        pthread_sigmask(SIG_SETMASK, &m_savedMask, nullptr);
        return s_taken;
    }

private:
    static void count(int) { s_taken = s_taken + 1; }

    static inline volatile sig_atomic_t s_taken = 0;
    struct sigaction m_savedAction = {};
    sigset_t m_savedMask;
};

}  // namespace test
}  // namespace velm
