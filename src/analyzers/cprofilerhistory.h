// One hit of a profiled area as the older profiler recorded it.
#pragma once

#include <string>
#include <vector>

#include "duvalink.h"

namespace velm {

class CProfilerHistory {
public:
    CProfilerHistory() : m_history() {}
    explicit CProfilerHistory(const SProfilerHistory &history) : m_history(history) {}

    const SProfilerHistory &getSProfilerHistory() const { return m_history; }
    DWORD getHandle() const { return m_history.m_dwHandle; }
    DWORD getValue() const { return m_history.m_dwValue; }
    uint64_t getHitTime() const { return m_history.m_qwTime; }
    // The profiler writes 1 or 3 for a hit that enters the area.
    bool isActive() const { return m_history.m_dwValue == 1 || m_history.m_dwValue == 3; }
    bool isInactive() const { return !isActive(); }

    std::string toString() const;

private:
    SProfilerHistory m_history;
};

typedef std::vector<CProfilerHistory> ProfilerHistoryVector;

}  // namespace velm
