// The older profiler's statistics of one area: its handle and value, the
// total, longest and shortest time spent in it and the number of hits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace velm {

class CProfilerController;

class CProfilerStatistic {
public:
    CProfilerStatistic() : CProfilerStatistic(0, 0, 0, 0, 0, 0) {}

    DWORD getHandle() const { return m_dwHandle; }
    DWORD getValue() const { return m_dwValue; }
    int64_t getTotalTime() const { return m_llTotalTime; }
    int64_t getMaxTime() const { return m_llMaxTime; }
    int64_t getMinTime() const { return m_llMinTime; }
    DWORD getNumHits() const { return m_dwNumHits; }

    std::string toString() const;

protected:
    // Only the profiler fills one; scripts get it empty.
    friend class CProfilerController;
    CProfilerStatistic(DWORD handle, DWORD value, int64_t totalTime, int64_t maxTime, int64_t minTime,
                       DWORD numHits)
        : m_dwHandle(handle), m_dwValue(value), m_llTotalTime(totalTime), m_llMaxTime(maxTime),
          m_llMinTime(minTime), m_dwNumHits(numHits)
    {
    }

private:
    DWORD m_dwHandle;
    DWORD m_dwValue;
    int64_t m_llTotalTime;
    int64_t m_llMaxTime;
    int64_t m_llMinTime;
    DWORD m_dwNumHits;
};

typedef std::vector<CProfilerStatistic> ProfilerStatisticVector;

}  // namespace velm
