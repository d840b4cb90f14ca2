// One event of a profiler time line: an entry, exit, suspension or
// resumption of a code area, or a write to a data or AUX area.
#pragma once

#include <cstdint>
#include <string>

#include "analyzers/cprofilerstatistics2.h"

namespace velm {

class CProfilerTimeEvent {
public:
    enum EEventType : int {
        EEvAny = 0, // a filter only
        EEvWrite = 1,
        EEvSuspend = 2,
        EEvResume = 3,
        EEvEnter = 4,
        EEvExit = 5
    };

    // Longest unit kept; a longer one is cut.
    static const size_t MAX_UNIT_LENGTH = 3;

    CProfilerTimeEvent()
        : m_handle(0), m_eventType(EEvAny), m_value(0), m_unit(), m_floatValue(0.0), m_time(0), m_eventSource(-1)
    {
    }

    areaHandle_t getHandle() const { return m_handle; }
    EEventType getEventType() const { return m_eventType; }
    uint32_t getValue() const { return m_value; }
    double getFloatValue() const { return m_floatValue; }
    std::string getUnit() const { return m_unit; }
    int64_t getTime() const { return m_time; }
    int32_t getEventSource() const { return m_eventSource; }
    areaHandle_t getAreaId() const;

    // The event type of a raw handle of the time line; clears the event-kind
    // bits 25 and 24 of the handle.
    static EEventType handle2EventType(areaHandle_t &handle);
    // 'E', 'R', 'S', 'W' or 'X'.
    void setEventType(char eventType);
    std::string toString() const;

    // The readers' side.
    void setHandle(areaHandle_t handle) { m_handle = handle; }
    void setEventType(EEventType eventType) { m_eventType = eventType; }
    void setValue(uint32_t value) { m_value = value; }
    void setFloatValue(double value) { m_floatValue = value; }
    void setUnit(const std::string &unit);
    void setTime(int64_t time) { m_time = time; }
    void setEventSource(int32_t source) { m_eventSource = source; }

private:
    friend class CProfilerBinaryParser;

    // Ordered so that no padding falls between the fields: the binary
    // reader writes thousands of events at a time.
    areaHandle_t m_handle;
    EEventType m_eventType;
    uint32_t m_value;
    char m_unit[MAX_UNIT_LENGTH + 1];
    double m_floatValue;
    int64_t m_time;
    int32_t m_eventSource;
};

}  // namespace velm
