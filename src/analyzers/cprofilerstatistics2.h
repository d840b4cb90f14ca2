// The measured profiler statistics of one area in one context: hit count,
// five blocks of times and the statistics of the area's values. A plain
// value, copied out to callers; -1 marks what the export did not give.
#pragma once

#include <cstdint>
#include <string>

namespace velm {

typedef uint32_t areaHandle_t;

// Getters read two ways: those taking an ETimeType pass through the range check of getTimeRef,
// those with the type in their name index m_times directly.
class CProfilerStatistics2 {
public:
    // The values 0 to 4 are indexes into m_times, so renumbering them moves the blocks and also
    // breaks the match with the names toString prints.
    enum ETimeType : int {
        ENetTimes = 0,
        EGrossTimes = 1,
        ECallTimes = 2,
        EPeriodTimes = 3,
        EOutsideTimes = 4,
        // Shares block 4 with EOutsideTimes: a write through one name is read back through the
        // other, and a switch cannot have a case for both.
        EInactiveTimes = 4, // a second name of the outside times
        // Equal to NUM_TIME_TYPES, hence the first value getTimeRef refuses with
        // IllegalArgumentException.
        EUnknown = 5
    };

    // Filled by position from NOT_MEASURED_TIMES, so a change to the fields must be matched there.
    struct STimeStats {
        int64_t total;
        int64_t min;
        int64_t minStart;
        int64_t minEnd;
        int64_t max;
        int64_t maxStart;
        int64_t maxEnd;
        int64_t average;
    };

    // The constructor initialises this by position, three doubles and then two integers, so the
    // order of the fields matters.
    struct SValueStats {
        double average;
        double min;
        double max;
        int64_t timeOfMin;
        int64_t timeOfMax;
    };

    // Counts the distinct blocks, not the enumerator names: EInactiveTimes adds no sixth block.
    static constexpr int NUM_TIME_TYPES = 5;

    CProfilerStatistics2();
    CProfilerStatistics2(const CProfilerStatistics2 &other);
    CProfilerStatistics2 &operator=(const CProfilerStatistics2 &other);

    areaHandle_t getHandle() const { return m_handle; }
    // The area id of a handle is the handle itself.
    areaHandle_t getAreaId() const { return m_handle; }
    // Returns a reference to the member, so a later setAreaName changes what the caller sees; copy
    // it to keep the old name.
    const std::string &getAreaName() const { return m_areaName; }
    const std::string &getParentAreaName() const { return m_parentAreaName; }
    uint32_t getAreaValue() const { return m_areaValue; }
    uint32_t getNumHits() const { return m_numHits; }

    // The block of one time type, writable; any other type is refused.
    STimeStats &getTimeRef(ETimeType timeType);
    // Holds the actual range check; the writable overload calls this one.
    const STimeStats &getTimeRef(ETimeType timeType) const;

    // This getter and the seven after it throw for EUnknown, and give -1 while the block has not
    // been written.
    int64_t getTotalTime(ETimeType timeType) const { return getTimeRef(timeType).total; }
    int64_t getMinTime(ETimeType timeType) const { return getTimeRef(timeType).min; }
    int64_t getMinStartTime(ETimeType timeType) const { return getTimeRef(timeType).minStart; }
    int64_t getMinEndTime(ETimeType timeType) const { return getTimeRef(timeType).minEnd; }
    int64_t getMaxTime(ETimeType timeType) const { return getTimeRef(timeType).max; }
    int64_t getMaxStartTime(ETimeType timeType) const { return getTimeRef(timeType).maxStart; }
    int64_t getMaxEndTime(ETimeType timeType) const { return getTimeRef(timeType).maxEnd; }
    int64_t getAverageTime(ETimeType timeType) const { return getTimeRef(timeType).average; }

    // From here on the index is a constant within the array, so these getters need no check and
    // cannot throw.
    int64_t getNetTotalTime() const { return m_times[ENetTimes].total; }
    int64_t getNetMinTime() const { return m_times[ENetTimes].min; }
    int64_t getNetMaxTime() const { return m_times[ENetTimes].max; }
    int64_t getNetAverageTime() const { return m_times[ENetTimes].average; }
    int64_t getGrossTotalTime() const { return m_times[EGrossTimes].total; }
    int64_t getGrossMinTime() const { return m_times[EGrossTimes].min; }
    int64_t getGrossMaxTime() const { return m_times[EGrossTimes].max; }
    int64_t getGrossAverageTime() const { return m_times[EGrossTimes].average; }
    int64_t getCallTotalTime() const { return m_times[ECallTimes].total; }
    int64_t getCallMinTime() const { return m_times[ECallTimes].min; }
    int64_t getCallMaxTime() const { return m_times[ECallTimes].max; }
    int64_t getCallAverageTime() const { return m_times[ECallTimes].average; }
    // The period block has no shortcut for its total; getTotalTime(EPeriodTimes) reads that field.
    int64_t getPeriodMinTime() const { return m_times[EPeriodTimes].min; }
    int64_t getPeriodMaxTime() const { return m_times[EPeriodTimes].max; }
    int64_t getPeriodAverageTime() const { return m_times[EPeriodTimes].average; }
    int64_t getOutsideTotalTime() const { return m_times[EOutsideTimes].total; }
    int64_t getOutsideMinTime() const { return m_times[EOutsideTimes].min; }
    int64_t getOutsideMaxTime() const { return m_times[EOutsideTimes].max; }
    int64_t getOutsideAverageTime() const { return m_times[EOutsideTimes].average; }

    double getValueAverage() const { return m_values.average; }
    double getValueMin() const { return m_values.min; }
    double getValueMax() const { return m_values.max; }
    int64_t getValueTimeOfMin() const { return m_values.timeOfMin; }
    int64_t getValueTimeOfMax() const { return m_values.timeOfMax; }

    // The writing side, for the profiler readers and for results built by
    // hand; times are written through getTimeRef.
    void setHandle(areaHandle_t handle) { m_handle = handle; }
    void setAreaName(const std::string &name) { m_areaName = name; }
    void setParentAreaName(const std::string &name) { m_parentAreaName = name; }
    void setAreaValue(uint32_t value) { m_areaValue = value; }
    void setNumHits(uint32_t hits) { m_numHits = hits; }
    // Gives direct access to the member: writes show at once in the getValue getters, and the
    // reference lasts only as long as this object.
    SValueStats &getValueStatsRef() { return m_values; }

    std::string toString() const;

private:
    areaHandle_t m_handle;
    std::string m_areaName;
    std::string m_parentAreaName;
    uint32_t m_areaValue;
    // Starts at 0, not -1, since it is unsigned; 0 therefore stands both for no hits and for a
    // count never set.
    uint32_t m_numHits;
    // One block for each index of ETimeType; the constructor sets them in a loop, as the array is
    // not in its initialiser list.
    STimeStats m_times[NUM_TIME_TYPES];
    SValueStats m_values;
};

} // namespace velm
