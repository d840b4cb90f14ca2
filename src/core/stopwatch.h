// Elapsed milliseconds for the system's time-outs, on a monotonic clock so
// that a change of the wall clock cannot cut a wait short or stretch it.
#pragma once

#include <cstdint>

namespace velm {

class Stopwatch {
public:
    static const char *const MSG_ALREADY_STARTED;

    Stopwatch();
    virtual ~Stopwatch() = default;

    // Starts measuring from now; a running stopwatch cannot be started again.
    void start();
    // While running the accumulated time plus the time since start, else the
    // accumulated time.
    int64_t getElapsedMs() const;
    // Drops the accumulated time; the running state and start time stay.
    void reset();

private:
    // The clock in units of 100 ns, as the system's time values are kept.
    static int64_t now();

    bool m_isRunning;
    int64_t m_llAccumulated;
    int64_t m_llStartTime;
};

}  // namespace velm
