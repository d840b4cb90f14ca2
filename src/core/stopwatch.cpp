/*
 * Measures time by keeping the clock reading of start() and subtracting it from a fresh one on
 * each query, so asking does not disturb the measurement. Readings stay in 100 ns ticks until
 * getElapsedMs() converts them.
 */
#include "core/stopwatch.h"

#include <chrono>

#include "core/iexception.h"

namespace velm {

const char *const Stopwatch::MSG_ALREADY_STARTED = "Time measurement already started.";

namespace {
constexpr int64_t TICKS_PER_MS = 10000;
}

Stopwatch::Stopwatch() : m_isRunning(false), m_llAccumulated(0), m_llStartTime(0) {}

int64_t Stopwatch::now()
{
    using namespace std::chrono;
    typedef duration<int64_t, std::ratio<1, 10000000>> Ticks;
    return duration_cast<Ticks>(steady_clock::now().time_since_epoch()).count();
}

void Stopwatch::start()
{
    if (m_isRunning) {
        VELM_THROW(IllegalStateException, MSG_ALREADY_STARTED);
    }
    m_llStartTime = now();
    m_isRunning = true;
}

int64_t Stopwatch::getElapsedMs() const
{
    int64_t elapsed = m_llAccumulated;
    if (m_isRunning) {
        elapsed += now() - m_llStartTime;
    }
    // Integer division drops the remainder: 19999 ticks give 1 ms.
    return elapsed / TICKS_PER_MS;
}

void Stopwatch::reset()
{
    m_llAccumulated = 0;
}

}  // namespace velm
