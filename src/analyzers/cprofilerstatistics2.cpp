/*
 * Fills, copies and prints the statistics of one area. The constructor sets every time block to
 * -1, writers then overwrite the blocks through getTimeRef, and toString prints them in the order
 * of ETimeType.
 */
#include "analyzers/cprofilerstatistics2.h"

#include <sstream>

#include "core/iexception.h"

namespace velm {

namespace {

// One -1 for each of the eight fields of STimeStats, by position. A field added to the struct but
// not here would start at 0, which reads as a measured time.
const CProfilerStatistics2::STimeStats NOT_MEASURED_TIMES = {-1, -1, -1, -1, -1, -1, -1, -1};

void writeBlock(std::ostringstream &out, const CProfilerStatistics2::STimeStats &times)
{
    out << "\n    total: " << times.total << "\n    min: " << times.min
        << "\n    minStart: " << times.minStart << "\n    minEnd: " << times.minEnd
        << "\n    max: " << times.max << "\n    maxStart: " << times.maxStart
        << "\n    maxEnd: " << times.maxEnd << "\n    average: " << times.average;
}

} // namespace

CProfilerStatistics2::CProfilerStatistics2()
    : m_handle(0), m_areaValue(0), m_numHits(0), m_values{-1.0, -1.0, -1.0, -1, -1}
{
    for (STimeStats &block : m_times)
        block = NOT_MEASURED_TIMES;
}

CProfilerStatistics2::CProfilerStatistics2(const CProfilerStatistics2 &other) = default;

CProfilerStatistics2 &CProfilerStatistics2::operator=(const CProfilerStatistics2 &other) = default;

CProfilerStatistics2::STimeStats &CProfilerStatistics2::getTimeRef(ETimeType timeType)
{
    // The const reference picks the const overload, so the range check stands in one place.
    // Casting const away is allowed because this overload runs only on a non-const object.
    const CProfilerStatistics2 &self = *this;
    return const_cast<STimeStats &>(self.getTimeRef(timeType));
}

const CProfilerStatistics2::STimeStats &CProfilerStatistics2::getTimeRef(ETimeType timeType) const
{
    const int index = static_cast<int>(timeType);
    // EUnknown is 5 and fails the upper bound; a negative number cast to the enum fails the lower
    // one.
    if (index < 0 || index >= NUM_TIME_TYPES)
        throw VELM_EXC(IllegalArgumentException, "Invalid time type in profiler statistics!")
            .addData("timeType", index);
    return m_times[index];
}

std::string CProfilerStatistics2::toString() const
{
    std::ostringstream out;
    out << "CProfilerStatistic2:" << "\n  areaName: " << m_areaName << "\n  value: " << m_areaValue
        << "\n  numHits: " << m_numHits;
    // Indexed in step with m_times, so the names must keep the order of ETimeType.
    static const char *const blockNames[NUM_TIME_TYPES] = {"netTimes", "grossTimes", "callTimes",
                                                           "periodTimes", "outsideTimes"};
    for (int i = 0; i < NUM_TIME_TYPES; ++i) {
        out << "\n  " << blockNames[i] << ": ";
        writeBlock(out, m_times[i]);
    }
    return out.str();
}

} // namespace velm
