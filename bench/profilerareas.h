// Profiler code areas that the result benchmarks write: each expects one hit
// and at most 10 ms net time, and measured three hits with fixed times.
#pragma once

#include <memory>
#include <string>

#include "results/cprofilertestresult.h"
#include "testspec/ctestprofilerstatistics.h"

namespace velm {

inline void addBenchProfilerAreas(StrProfilerTestResultsMap &areas, int set, int count)
{
    for (int a = 0; a < count; ++a) {
        const std::string name = "area_" + std::to_string(set) + "_" + std::to_string(a);
        auto expected = std::make_shared<CTestProfilerStatistics>();
        expected->setAreaName(name);
        expected->getTime(CTestProfilerStatistics::E_SECTION_NET_TIME, false)
            ->setTime(CTestProfilerTime::E_SECTION_MAX_TIME, "10ms", 1);
        expected->setHits("1", 0);
        CProfilerStatistics2 measured;
        measured.setNumHits(3);
        for (int b = 0; b < CProfilerStatistics2::NUM_TIME_TYPES; ++b)
            measured.getTimeRef(static_cast<CProfilerStatistics2::ETimeType>(b)) = {
                9000, 1000, 10, 1010, 5000, 20, 5020, 3000};
        areas[name] = std::make_shared<CProfilerTestResult>(expected, measured, true);
    }
}

} // namespace velm
