// What the older profiler can do, from its information record.
#pragma once

#include <string>

#include "duvalink.h"

namespace velm {

class CProfilerController;

class CProfilerCapabilities {
public:
    CProfilerCapabilities() : m_info() {}

    DWORD getNumExecAreas() const { return m_info.m_dwNumExecAreas; }
    DWORD getNumDataAreas() const { return m_info.m_dwNumDataAreas; }
    BYTE getSingleDataWidth() const { return m_info.m_bySingleDataWidth; }
    bool isAvailable() const { return hasFlag(DuvalinkProfiler::pcAvailable); }
    bool canUseStartingPoint() const { return hasFlag(DuvalinkProfiler::pcStartingPoint); }
    bool canProfileExec() const { return hasFlag(DuvalinkProfiler::pcExecution); }
    // Function lines come with execution profiling; there is no flag of their own.
    bool canProfileFuncLines() const { return canProfileExec(); }
    bool canProfileData() const { return hasFlag(DuvalinkProfiler::pcData); }
    bool isSingleData() const { return hasFlag(DuvalinkProfiler::pcSingleData); }
    bool isSingleDataAddress() const { return hasFlag(DuvalinkProfiler::pcSingleDataAddress); }
    bool isSingleDataSize() const { return hasFlag(DuvalinkProfiler::pcSingleDataSize); }

    std::string toString() const;

protected:
    // Only the profiler fills one; scripts get it empty.
    friend class CProfilerController;
    explicit CProfilerCapabilities(const SProfilerInfo &info) : m_info(info) {}

private:
    bool hasFlag(DWORD flag) const { return (m_info.m_dwFlags & flag) != 0; }

    SProfilerInfo m_info;
};

}  // namespace velm
