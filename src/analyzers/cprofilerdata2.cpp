/*
 * Stores the areas and statistics of a profiler recording, answers lookups in them by handle, by
 * name or by parent and value, and hands out the time line event by event. A lookup by name scans
 * the area map of one type for a handle, and the handle then finds the statistics. Functions and
 * function lines keep statistics per context, the other types one map each. Time line iterators
 * move one shared position through m_events and call parseNextTimeEvent when it runs out.
 * peekTimeEvent and popTimeEvent need an event marked as buffered, as hasNext and pushTimeEvent
 * do.
 */
#include "analyzers/cprofilerdata2.h"

#include <cstdio>

#include "analyzers/saxparsecontext.h"
#include "core/iexception.h"

namespace velm {

// The context that getStatisticsMap uses for functions and function lines when the caller names
// none.
const char *const CProfilerData2::NEUTRAL_CONTEXT = "Neutral";

namespace {

const char *const MSG_INVALID_AREA_TYPE = "Invalid profiler area type!";
const char *const MSG_INVALID_STATISTICS_TYPE = "Invalid profiler area type for statistics!";
const char *const MSG_INVALID_FUNCTION_STATISTICS_TYPE =
    "Invalid profiler area type for funstion statistics map!";
const char *const MSG_NO_AREA_WITH_ID = "Area with the specified ID does not exist! Check also area type!";
const char *const MSG_NO_AREA_WITH_NAME =
    "Area with the given name not found in recorded data! Make sure it is properly spelled and that it "
    "produces at least one event during recording (function is called or variable changes value).";
// Names the types that isValueType accepts; a change to one needs the same change to the other.
const char *const MSG_NO_VALUE_AREA_TYPE =
    "Illegal area type! Only EFunctionLines, EStateVariables, or EStateAUX have values!";
const char *const MSG_NO_AREA_WITH_VALUE = "Area with the given name and value not found!";
const char *const MSG_NO_STATISTICS = "Profiler statistics not found for handle!";
const char *const MSG_NO_FUNCTION_STATISTICS = "Profiler function statistics not found for handle and context!";
const char *const MSG_NO_FUNCTION_STATISTICS_FOR_NAME = "Profiler function statistics not found for name!";
const char *const MSG_NO_TIME_EVENT = "No time event available!";
const char *const MSG_NO_MORE_TIME_EVENTS = "No more profiler time events available!";
const char *const MSG_AREA_ITERATOR_AT_END =
    "Iterator of profiler areas points out of bounds! Did you call hasNext() before this call?";
const char *const MSG_NO_DATA = "The profiler data object is null!";

// Lookups of missing contexts answer with this map rather than inserting
// the context, so that getContexts lists recorded contexts only.
const ProfilerStatisticsMap NO_STATISTICS;

// Decides where statistics live: per context for these two types, in m_statistics for the other
// known ones.
bool isCodeType(CProfilerArea2::EAreaType areaType)
{
    return areaType == CProfilerArea2::EFunctions || areaType == CProfilerArea2::EFunctionLines;
}

bool isValueType(CProfilerArea2::EAreaType areaType)
{
    return areaType == CProfilerArea2::EFunctionLines || areaType == CProfilerArea2::EStateVariables ||
           areaType == CProfilerArea2::EStateAUX;
}

// Guards the array indexing below: m_areas ends at EStateAUX, and an enum cast from an int can
// carry a value outside the range. Callers check before they index.
bool isKnownType(CProfilerArea2::EAreaType areaType)
{
    return static_cast<int>(areaType) >= CProfilerArea2::EFunctions &&
           static_cast<int>(areaType) <= CProfilerArea2::EStateAUX;
}

// Function lines are told apart by their line number, states by their value.
bool hasValue(CProfilerArea2::EAreaType areaType, const CProfilerArea2 &area, uint32_t valueOrLineNumber)
{
    const uint32_t own = areaType == CProfilerArea2::EFunctionLines ? area.getLineNumber() : area.getValue();
    return own == valueOrLineNumber;
}

std::string lowerHex(uint32_t number)
{
    // Eight digits hold the largest uint32_t, ffffffff, and the ninth char is for the terminator.
    char text[9];
    std::snprintf(text, sizeof text, "%x", number);
    return text;
}

// Null means nothing recorded, so the get functions can throw and the has functions can answer
// false from the same lookup. The pointer leads into the map passed in.
const CProfilerStatistics2 *findStatistics(const ProfilerStatisticsMap &statistics, areaHandle_t handle)
{
    ProfilerStatisticsMap::const_iterator found = statistics.find(handle);
    return found == statistics.end() ? nullptr : &found->second;
}

} // namespace

// Next and end are equal, so the buffer is empty, and NO_EVENT matches no position: no event is
// available until one is pushed or decoded.
CProfilerData2::CProfilerData2(bool isBinaryTimeline)
    : m_isMoreTimeEvents(false),
      m_isBinaryTimeline(isBinaryTimeline),
      m_nextEvent(0),
      m_endEvent(0),
      m_bufferedEvent(NO_EVENT),
      m_areasVersion(0)
{
}

// Defined here because the header only declares CSAXParseContext, and the unique_ptr to it needs
// the complete type to delete it.
CProfilerData2::~CProfilerData2() = default;

// Uses new because std::make_shared can not reach the private constructor. The object has to be
// owned by a shared_ptr, since openBinaryTimeline and the iterator getters call shared_from_this.
CProfilerData2SPtr CProfilerData2::createEmpty(bool isBinaryTimeline)
{
    return CProfilerData2SPtr(new CProfilerData2(isBinaryTimeline));
}

// An event already buffered stays available after the switch; only those decoded behind it are
// dropped. They are not put back, because the reader is about to leave their file.
bool CProfilerData2::openBinaryTimeline(const std::string &fileName)
{
    m_isBinaryTimeline = true;
    // What was decoded ahead belongs to the file read before.
    dropEventsAhead(false);
    m_isMoreTimeEvents = m_binaryParser.open(fileName);
    m_binaryParser.setData(shared_from_this());
    return m_isMoreTimeEvents;
}

// The reference is to the live map, so areas added later show up in it, and it is valid only as
// long as the data object.
const ProfilerAreasHandleMap &CProfilerData2::getAreasMap(CProfilerArea2::EAreaType areaType) const
{
    if (!isKnownType(areaType))
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_AREA_TYPE).addData("areaType", static_cast<int>(areaType));
    return m_areas[areaType];
}

// The area type is taken from the handle itself, so a handle whose type is out of range fails in
// getAreasMap with the invalid type message, not with the one for a missing ID.
CProfilerArea2 CProfilerData2::getArea(areaHandle_t handle) const
{
    const ProfilerAreasHandleMap &areas = getAreasMap(CProfilerArea2::handle2AreaType(handle));
    ProfilerAreasHandleMap::const_iterator found = areas.find(handle);
    if (found == areas.end())
        throw VELM_EXC(IllegalArgumentException, MSG_NO_AREA_WITH_ID)
            .addData("ID", lowerHex(handle))
            .addData("handle part of ID", handle)
            .addData("value part of ID", handle);
    return found->second;
}

// A linear scan in handle order: when several areas share a name, the one with the lowest handle
// is returned.
CProfilerArea2 CProfilerData2::getArea(CProfilerArea2::EAreaType areaType, const std::string &areaName) const
{
    for (const auto &entry : getAreasMap(areaType))
        if (entry.second.getAreaName() == areaName)
            return entry.second;
    throw VELM_EXC(IllegalArgumentException, MSG_NO_AREA_WITH_NAME)
        .addData("areaType", static_cast<int>(areaType))
        .addData("areaName", areaName);
}

CProfilerArea2 CProfilerData2::getArea(CProfilerArea2::EAreaType areaType, const std::string &parentAreaName,
                                       uint32_t valueOrLineNumber) const
{
    if (!isValueType(areaType))
        throw VELM_EXC(IllegalArgumentException, MSG_NO_VALUE_AREA_TYPE)
            .addData("areaType", static_cast<int>(areaType))
            .addData("parentAreaName", parentAreaName)
            .addData("valueOrLineNumber", valueOrLineNumber);
    for (const auto &entry : getAreasMap(areaType))
        if (entry.second.getParentAreaName() == parentAreaName && hasValue(areaType, entry.second, valueOrLineNumber))
            return entry.second;
    throw VELM_EXC(IllegalArgumentException, MSG_NO_AREA_WITH_VALUE)
        .addData("areaType", static_cast<int>(areaType))
        .addData("areaName", parentAreaName)
        .addData("valueOrLineNumber", valueOrLineNumber);
}

// Finds a state by its own name under the parent, for callers that know the name but not the
// number.
CProfilerArea2 CProfilerData2::getArea(CProfilerArea2::EAreaType areaType, const std::string &parentAreaName,
                                       const std::string &stateAreaName) const
{
    if (!isValueType(areaType))
        throw VELM_EXC(IllegalArgumentException, MSG_NO_VALUE_AREA_TYPE)
            .addData("areaType", static_cast<int>(areaType))
            .addData("parentAreaName", parentAreaName)
            .addData("stateAreaName", stateAreaName);
    for (const auto &entry : getAreasMap(areaType))
        if (entry.second.getParentAreaName() == parentAreaName && entry.second.getAreaName() == stateAreaName)
            return entry.second;
    throw VELM_EXC(IllegalArgumentException, MSG_NO_AREA_WITH_VALUE)
        .addData("areaType", static_cast<int>(areaType))
        .addData("areaName", parentAreaName)
        .addData("stateAreaName", stateAreaName);
}

// A missing name gives false, but an invalid area type still throws, from getAreasMap.
bool CProfilerData2::hasArea(CProfilerArea2::EAreaType areaType, const std::string &areaName) const
{
    for (const auto &entry : getAreasMap(areaType))
        if (entry.second.getAreaName() == areaName)
            return true;
    return false;
}

const ProfilerStatisticsMap &CProfilerData2::getStatisticsMap(CProfilerArea2::EAreaType areaType) const
{
    if (!isKnownType(areaType))
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_STATISTICS_TYPE)
            .addData("areaType", static_cast<int>(areaType));
    if (isCodeType(areaType))
        return getStatisticsMap(areaType, NEUTRAL_CONTEXT);
    // EVariables has index 0. The subtraction stays in range because unknown types and both code
    // types have been dealt with above.
    return m_statistics[areaType - CProfilerArea2::EVariables];
}

// An unknown context is not an error here: the answer is an empty map, and a lookup in it then
// fails like that of any handle without statistics.
const ProfilerStatisticsMap &CProfilerData2::getStatisticsMap(CProfilerArea2::EAreaType areaType,
                                                              const std::string &contextName) const
{
    if (!isCodeType(areaType))
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_FUNCTION_STATISTICS_TYPE)
            .addData("areaType", static_cast<int>(areaType));
    const ProfilerFuncStatMap &contexts =
        areaType == CProfilerArea2::EFunctions ? m_functionContexts : m_lineContexts;
    ProfilerFuncStatMap::const_iterator found = contexts.find(contextName);
    // Both arms are const objects that outlive the call, so the returned reference never points to
    // a temporary.
    return found == contexts.end() ? NO_STATISTICS : found->second;
}

// For functions and function lines this looks in the neutral context only; statistics recorded
// just under another context need getStatisticsForFunction.
CProfilerStatistics2 CProfilerData2::getStatistics(areaHandle_t handle) const
{
    const CProfilerStatistics2 *statistics =
        findStatistics(getStatisticsMap(CProfilerArea2::handle2AreaType(handle)), handle);
    if (statistics == nullptr)
        throw VELM_EXC(IllegalArgumentException, MSG_NO_STATISTICS).addData("handle", handle);
    return *statistics;
}

CProfilerStatistics2 CProfilerData2::getStatistics(CProfilerArea2::EAreaType areaType,
                                                   const std::string &areaName) const
{
    return getStatistics(getArea(areaType, areaName).getHandle());
}

CProfilerStatistics2 CProfilerData2::getStatistics(CProfilerArea2::EAreaType areaType,
                                                   const std::string &parentAreaName,
                                                   uint32_t valueOrLineNumber) const
{
    return getStatistics(getArea(areaType, parentAreaName, valueOrLineNumber).getHandle());
}

// Handles of data or AUX types throw in getStatisticsMap, as their statistics have no context.
CProfilerStatistics2 CProfilerData2::getStatisticsForFunction(areaHandle_t handle,
                                                              const std::string &contextName) const
{
    const CProfilerStatistics2 *statistics =
        findStatistics(getStatisticsMap(CProfilerArea2::handle2AreaType(handle), contextName), handle);
    if (statistics == nullptr)
        throw VELM_EXC(IllegalArgumentException, MSG_NO_FUNCTION_STATISTICS)
            .addData("handle", handle)
            .addData("contextName", contextName);
    return *statistics;
}

// Fails in two ways: getArea throws when the name is unknown, and the check below when the area
// exists but has no statistics in this context.
CProfilerStatistics2 CProfilerData2::getStatisticsForFunction(CProfilerArea2::EAreaType areaType,
                                                              const std::string &areaName,
                                                              const std::string &contextName) const
{
    const areaHandle_t handle = getArea(areaType, areaName).getHandle();
    const CProfilerStatistics2 *statistics = findStatistics(getStatisticsMap(areaType, contextName), handle);
    if (statistics == nullptr)
        throw VELM_EXC(IllegalArgumentException, MSG_NO_FUNCTION_STATISTICS_FOR_NAME)
            .addData("areaType", static_cast<int>(areaType))
            .addData("areaName", areaName)
            .addData("contextName", contextName);
    return *statistics;
}

bool CProfilerData2::hasStatisticsForArea(areaHandle_t handle) const
{
    return findStatistics(getStatisticsMap(CProfilerArea2::handle2AreaType(handle)), handle) != nullptr;
}

// Unlike getStatistics, an unknown name gives false rather than an exception. With duplicate names
// only the first area in handle order is asked.
bool CProfilerData2::hasStatisticsForArea(CProfilerArea2::EAreaType areaType, const std::string &areaName) const
{
    for (const auto &entry : getAreasMap(areaType))
        if (entry.second.getAreaName() == areaName)
            return hasStatisticsForArea(entry.second.getHandle());
    return false;
}

bool CProfilerData2::hasStatisticsForFunction(areaHandle_t handle, const std::string &contextName) const
{
    return findStatistics(getStatisticsMap(CProfilerArea2::handle2AreaType(handle), contextName), handle) != nullptr;
}

// False means the area has no statistics in the context; an unknown area name throws from getArea,
// so check with hasArea first when the name may be missing.
bool CProfilerData2::hasStatisticsForFunction(CProfilerArea2::EAreaType areaType, const std::string &areaName,
                                              const std::string &contextName) const
{
    const areaHandle_t handle = getArea(areaType, areaName).getHandle();
    return findStatistics(getStatisticsMap(areaType, contextName), handle) != nullptr;
}

// The first area that matches decides, and no match gives false. Types without values are not
// refused as in getArea; function lines are looked up in the neutral context.
bool CProfilerData2::hasStatisticsForStateArea(CProfilerArea2::EAreaType areaType,
                                               const std::string &parentAreaName,
                                               uint32_t valueOrLineNumber) const
{
    for (const auto &entry : getAreasMap(areaType))
        if (entry.second.getParentAreaName() == parentAreaName && hasValue(areaType, entry.second, valueOrLineNumber))
            return findStatistics(getStatisticsMap(areaType), entry.second.getHandle()) != nullptr;
    return false;
}

// The names come from the function statistics, so a context that has statistics for function lines
// alone is not listed.
void CProfilerData2::getContexts(StrVector &contexts) const
{
    contexts.clear();
    for (const auto &entry : m_functionContexts)
        contexts.push_back(entry.first);
}

CProfilerAreaIteratorSPtr CProfilerData2::getAreaIterator(CProfilerArea2::EAreaType areaType)
{
    return std::make_shared<CProfilerAreaIterator>(shared_from_this(), areaType);
}

CProfilerTimelineIteratorSPtr CProfilerData2::getTimelineIterator()
{
    return getTimelineIterator(CProfilerTimeEvent::EEvAny);
}

// The two zeros are placeholders: with EFilterType the iterator compares neither handle nor value.
// A new iterator goes on from the shared position, not from the start of the time line.
CProfilerTimelineIteratorSPtr CProfilerData2::getTimelineIterator(CProfilerTimeEvent::EEventType eventType)
{
    return std::make_shared<CProfilerTimelineIterator>(shared_from_this(), eventType, 0, 0,
                                                       CProfilerTimelineIterator::EFilterType);
}

CProfilerTimelineIteratorSPtr CProfilerData2::getTimelineIterator(CProfilerTimeEvent::EEventType eventType,
                                                                  areaHandle_t areaHandle)
{
    return std::make_shared<CProfilerTimelineIterator>(shared_from_this(), eventType, areaHandle, 0,
                                                       CProfilerTimelineIterator::EFilterTypeHandle);
}

CProfilerTimelineIteratorSPtr CProfilerData2::getTimelineIterator(CProfilerTimeEvent::EEventType eventType,
                                                                  areaHandle_t areaHandle, uint32_t value)
{
    return std::make_shared<CProfilerTimelineIterator>(shared_from_this(), eventType, areaHandle, value,
                                                       CProfilerTimelineIterator::EFilterTypeHandleValue);
}

// The reference points into the event buffer, which pushTimeEvent overwrites, so copy the event if
// it is needed for longer.
const CProfilerTimeEvent &CProfilerData2::peekTimeEvent() const
{
    if (!isTimeEventAvailable())
        throw VELM_EXC(IllegalStateException, MSG_NO_TIME_EVENT);
    return m_events[m_nextEvent];
}

CProfilerTimeEvent CProfilerData2::popTimeEvent()
{
    if (!isTimeEventAvailable())
        throw VELM_EXC(IllegalStateException, MSG_NO_TIME_EVENT);
    // m_bufferedEvent stays behind, so nothing is available until hasNext marks the next event.
    // With next and buffered at 4 and end at 9, next becomes 5 and a second pop throws, although
    // four decoded events are left.
    return m_events[m_nextEvent++];
}

// The type is checked first, so a refused call leaves buffer and maps as they were. An area with a
// handle already present replaces the old one.
void CProfilerData2::addArea(CProfilerArea2::EAreaType areaType, const CProfilerArea2 &area)
{
    if (!isKnownType(areaType))
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_AREA_TYPE).addData("areaType", static_cast<int>(areaType));
    // Events decoded ahead are decoded again against the new area, as
    // they would have been had they not been read yet.
    dropEventsAhead(true);
    m_areas[areaType][area.getHandle()] = area;
    // Raised on replacement too, since what the binary reader learnt of the old area may no longer
    // hold.
    ++m_areasVersion;
}

// A context comes into being with its first statistics, and a second entry for the same handle
// replaces the first. Nothing checks that an area with this handle exists.
void CProfilerData2::addStatistics(CProfilerArea2::EAreaType areaType, const std::string &contextName,
                                   const CProfilerStatistics2 &statistics)
{
    if (!isKnownType(areaType))
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_STATISTICS_TYPE)
            .addData("areaType", static_cast<int>(areaType));
    if (isCodeType(areaType)) {
        ProfilerFuncStatMap &contexts = areaType == CProfilerArea2::EFunctions ? m_functionContexts : m_lineContexts;
        contexts[contextName][statistics.getHandle()] = statistics;
    } else {
        m_statistics[areaType - CProfilerArea2::EVariables][statistics.getHandle()] = statistics;
    }
}

// Events decoded ahead go back to the reader first, because resetting the positions to slot 0
// would lose them.
void CProfilerData2::pushTimeEvent(const CProfilerTimeEvent &event)
{
    // The buffer holds one event: a new one replaces the buffered one.
    dropEventsAhead(true);
    // Only grows an empty vector; a block allocated for binary records keeps its size, and
    // m_endEvent tells how much of it counts.
    if (m_events.empty())
        m_events.resize(1);
    m_events[0] = event;
    m_nextEvent = 0;
    m_endEvent = 1;
    m_bufferedEvent = 0;
}

void CProfilerData2::dropEventsAhead(bool putBack)
{
    // Without a buffered event everything from m_nextEvent on goes. With next at 3 and end at 10,
    // a buffered event at 3 gives kept 4 and six records to unread; with none buffered, kept is 3
    // and seven go back.
    const size_t kept = m_nextEvent + (isTimeEventAvailable() ? 1 : 0);
    // After pushTimeEvent the single event is either buffered or taken, so this returns and the
    // binary reader is not touched.
    if (kept >= m_endEvent)
        return;
    if (putBack)
        m_binaryParser.unread(m_endEvent - kept);
    m_endEvent = kept;
}

// The shared pointer keeps the map alive while the iterator exists. Inserting into a std::map
// leaves its iterators valid, so areas may be added during the walk; those with handles past the
// position are still visited.
CProfilerAreaIterator::CProfilerAreaIterator(const CProfilerData2SPtr &data, CProfilerArea2::EAreaType areaType)
    : m_data(data)
{
    if (!m_data)
        throw VELM_EXC(IllegalArgumentException, MSG_NO_DATA);
    const ProfilerAreasHandleMap &areas = m_data->getAreasMap(areaType);
    m_position = areas.begin();
    m_end = areas.end();
}

bool CProfilerAreaIterator::hasNext() const
{
    return m_position != m_end;
}

CProfilerArea2 CProfilerAreaIterator::next()
{
    if (m_position == m_end)
        throw VELM_EXC(IllegalStateException, MSG_AREA_ITERATOR_AT_END);
    // The position moves on, and the area is returned as a copy.
    return (m_position++)->second;
}

CProfilerTimelineIterator::CProfilerTimelineIterator(const CProfilerData2SPtr &data,
                                                     CProfilerTimeEvent::EEventType eventType,
                                                     areaHandle_t areaHandle, uint32_t value,
                                                     EFilterMode filterMode)
    : m_data(data), m_areaHandle(areaHandle), m_value(value), m_eventType(eventType), m_filterMode(filterMode)
{
    if (!m_data)
        throw VELM_EXC(IllegalArgumentException, MSG_NO_DATA);
}

// On true, m_nextEvent is at a matching event marked as buffered; on false, the buffer is empty
// and the reader has no more. With events at 5 to 8 and the first match at 7, events 5 and 6 are
// passed over for good and both positions become 7.
bool CProfilerTimelineIterator::findNext()
{
    CProfilerData2 &data = *m_data;
    for (;;) {
        // What does not match is gone for every iterator of the data object.
        const CProfilerTimeEvent *const events = data.m_events.data();
        // Pointer and positions are read afresh in each round, because parseNextTimeEvent may
        // refill or resize the buffer.
        size_t position = data.m_nextEvent;
        const size_t end = data.m_endEvent;
        while (position != end && !isMatch(events[position]))
            ++position;
        // Stored before decoding on: without a match the position equals the end, which gives
        // parseNextTimeEvent the empty buffer it requires.
        data.m_nextEvent = position;
        if (position != end) {
            data.m_bufferedEvent = position;
            return true;
        }
        // A newly decoded event has not met the filter yet, so the loop goes round again rather
        // than returning true here.
        if (!data.parseNextTimeEvent())
            return false;
    }
}

// Called by next when findNext finds nothing. The function name is passed by hand so that the
// exception reports next and not this helper.
void CProfilerTimelineIterator::throwNoMoreEvents()
{
    // Thrown on behalf of next, whose body callers compile.
    throw IllegalStateException(MSG_NO_MORE_TIME_EVENTS, __FILE__, __LINE__, "velm::CProfilerTimelineIterator::next");
}

} // namespace velm
