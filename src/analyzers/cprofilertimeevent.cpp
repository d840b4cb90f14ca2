/*
 * Turns raw event codes into the event types of a time line and prints an event. A code comes
 * either as two bits inside an area handle or as a single letter, and both paths end in the same
 * EEventType values.
 */
#include "analyzers/cprofilertimeevent.h"

#include <cstring>
#include <sstream>

#include "analyzers/cprofilerarea2.h"
#include "core/iexception.h"

namespace velm {

namespace {

const uint32_t EVENT_KIND_SHIFT = 24;
// Covers bits 24 and 25, which is 0x03000000.
const uint32_t EVENT_KIND_MASK = 3u << EVENT_KIND_SHIFT;

} // namespace

areaHandle_t CProfilerTimeEvent::getAreaId() const
{
    return CProfilerArea2::handle2AreaId(m_handle, 0);
}

CProfilerTimeEvent::EEventType CProfilerTimeEvent::handle2EventType(areaHandle_t &handle)
{
    const CProfilerArea2::EAreaType areaType = CProfilerArea2::handle2AreaType(handle);
    const uint32_t kind = (handle & EVENT_KIND_MASK) >> EVENT_KIND_SHIFT;
    // Done after the kind is read and before the early return, so the caller's handle loses these
    // bits for data areas too.
    handle &= ~EVENT_KIND_MASK;
    if (areaType != CProfilerArea2::EFunctions && areaType != CProfilerArea2::EFunctionLines)
        return EEvWrite;
    // Indexed by the two kind bits, so the index is 0 to 3: a function handle with both bits set
    // gives EEvEnter, one with both clear gives EEvExit.
    static const EEventType codeEvents[] = {EEvExit, EEvSuspend, EEvResume, EEvEnter};
    return codeEvents[kind];
}

void CProfilerTimeEvent::setEventType(char eventType)
{
    switch (eventType) {
    case 'E':
        m_eventType = EEvEnter;
        break;
    case 'R':
        m_eventType = EEvResume;
        break;
    case 'S':
        m_eventType = EEvSuspend;
        break;
    case 'W':
        m_eventType = EEvWrite;
        break;
    case 'X':
        m_eventType = EEvExit;
        break;
    default:
        // The event type keeps its old value here. The cast through unsigned char reports a byte
        // such as 0xE9 as 233, not as a negative number.
        throw VELM_EXC(IllegalArgumentException, "Invalid char for profiler event type!")
            .addData("eventType", static_cast<int>(static_cast<unsigned char>(eventType)));
    }
}

void CProfilerTimeEvent::setUnit(const std::string &unit)
{
    // The field holds MAX_UNIT_LENGTH characters and its terminator; the
    // rest of a longer unit is dropped.
    const size_t length = unit.size() < MAX_UNIT_LENGTH ? unit.size() : MAX_UNIT_LENGTH;
    // A unit of four characters such as "Volt" is kept as "Vol". Characters of an older unit may
    // stay behind the new terminator, where getUnit does not read.
    std::memcpy(m_unit, unit.data(), length);
    m_unit[length] = '\0';
}

std::string CProfilerTimeEvent::toString() const
{
    std::ostringstream out;
    // Three significant digits, not three decimals: 1234.5 prints as 1.23e+03. Only the float
    // value is affected.
    out.precision(3);
    out << "CProfilerTimeEvent:" << "\n  handle: " << m_handle << "\n  eventType: " << static_cast<int>(m_eventType)
        << "\n  value: " << m_value << "\n  valueUnit: " << m_unit << "\n  floatValue: " << m_floatValue
        << "\n  time: " << m_time << "\n  eventSource: " << m_eventSource;
    return out.str();
}

} // namespace velm
