// A profiler export of the IDE read back: its areas and their statistics
// whole, and its time line lazily, one buffered event at a time, from the
// XML file or from the binary time line beside it (decoded a block ahead,
// the rest of the block not yet taken as read).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/cprofilerarea2.h"
#include "analyzers/cprofilerbinaryparser.h"
#include "analyzers/cprofilerexportconfig.h"
#include "analyzers/cprofilerstatistics2.h"
#include "analyzers/cprofilertimeevent.h"
#include "core/cutil.h"

namespace velm {

class CProfilerController2;
typedef std::shared_ptr<CProfilerController2> CProfilerController2SPtr;
class CProfilerData2;
typedef std::shared_ptr<CProfilerData2> CProfilerData2SPtr;
class CProfilerAreaIterator;
typedef std::shared_ptr<CProfilerAreaIterator> CProfilerAreaIteratorSPtr;
class CProfilerTimelineIterator;
typedef std::shared_ptr<CProfilerTimelineIterator> CProfilerTimelineIteratorSPtr;
class CSAXParseContext;

typedef std::map<areaHandle_t, CProfilerArea2> ProfilerAreasHandleMap;
typedef std::map<areaHandle_t, CProfilerStatistics2> ProfilerStatisticsMap;
typedef std::map<std::string, ProfilerStatisticsMap> ProfilerFuncStatMap;
typedef std::vector<CProfilerStatistics2> ProfilerStatistics2Vector;

class CProfilerData2 : public std::enable_shared_from_this<CProfilerData2> {
public:
    static const char *const NEUTRAL_CONTEXT;

    ~CProfilerData2();
    CProfilerData2(const CProfilerData2 &) = delete;
    CProfilerData2 &operator=(const CProfilerData2 &) = delete;

    // ---- reading an export (cprofilerdata2_xml.cpp) ----
    static CProfilerData2SPtr createInstance(const std::string &fileName, bool isBinaryTimeline = false);
    // Exports the controller's document as XML to fileName, then reads it; a
    // relative name is taken in the IDE's workspace folder, and the current
    // folder is the same again afterwards, also when reading fails.
    static CProfilerData2SPtr createInstance(const CProfilerController2SPtr &controller,
                                             const std::string &fileName, bool isSaveTimeline,
                                             const std::string &functionsFilter,
                                             const std::string &variablesFilter);
    static CProfilerData2SPtr createInstance(const CProfilerController2SPtr &controller,
                                             const std::string &fileName, bool isSaveTimeline,
                                             const std::string &functionsFilter,
                                             const std::string &variablesFilter,
                                             CProfilerExportConfig::EExportPartitionNameMode partitionNameMode);
    // Whether an event is now buffered; called with an empty buffer only.
    bool parseNextTimeEvent();
    void closeParser();
    std::string getParserWarnings() const;
    void addParserWarning(const std::string &text, uint64_t line);

    // ---- areas, statistics and the time line (cprofilerdata2.cpp) ----
    const ProfilerAreasHandleMap &getAreasMap(CProfilerArea2::EAreaType areaType) const;
    CProfilerArea2 getArea(areaHandle_t handle) const;
    CProfilerArea2 getArea(CProfilerArea2::EAreaType areaType, const std::string &areaName) const;
    CProfilerArea2 getArea(CProfilerArea2::EAreaType areaType, const std::string &parentAreaName,
                           uint32_t valueOrLineNumber) const;
    CProfilerArea2 getArea(CProfilerArea2::EAreaType areaType, const std::string &parentAreaName,
                           const std::string &stateAreaName) const;
    bool hasArea(CProfilerArea2::EAreaType areaType, const std::string &areaName) const;

    const ProfilerStatisticsMap &getStatisticsMap(CProfilerArea2::EAreaType areaType) const;
    const ProfilerStatisticsMap &getStatisticsMap(CProfilerArea2::EAreaType areaType,
                                                  const std::string &contextName) const;
    CProfilerStatistics2 getStatistics(areaHandle_t handle) const;
    CProfilerStatistics2 getStatistics(CProfilerArea2::EAreaType areaType, const std::string &areaName) const;
    CProfilerStatistics2 getStatistics(CProfilerArea2::EAreaType areaType, const std::string &parentAreaName,
                                       uint32_t valueOrLineNumber) const;
    CProfilerStatistics2 getStatisticsForFunction(areaHandle_t handle, const std::string &contextName) const;
    CProfilerStatistics2 getStatisticsForFunction(CProfilerArea2::EAreaType areaType,
                                                  const std::string &areaName,
                                                  const std::string &contextName) const;
    bool hasStatisticsForArea(areaHandle_t handle) const;
    bool hasStatisticsForArea(CProfilerArea2::EAreaType areaType, const std::string &areaName) const;
    bool hasStatisticsForFunction(areaHandle_t handle, const std::string &contextName) const;
    bool hasStatisticsForFunction(CProfilerArea2::EAreaType areaType, const std::string &areaName,
                                  const std::string &contextName) const;
    bool hasStatisticsForStateArea(CProfilerArea2::EAreaType areaType, const std::string &parentAreaName,
                                   uint32_t valueOrLineNumber) const;
    // Replaces contexts' contents with the recorded context names, in order.
    void getContexts(StrVector &contexts) const;

    CProfilerAreaIteratorSPtr getAreaIterator(CProfilerArea2::EAreaType areaType);
    CProfilerTimelineIteratorSPtr getTimelineIterator();
    CProfilerTimelineIteratorSPtr getTimelineIterator(CProfilerTimeEvent::EEventType eventType);
    CProfilerTimelineIteratorSPtr getTimelineIterator(CProfilerTimeEvent::EEventType eventType,
                                                      areaHandle_t areaHandle);
    CProfilerTimelineIteratorSPtr getTimelineIterator(CProfilerTimeEvent::EEventType eventType,
                                                      areaHandle_t areaHandle, uint32_t value);

    const CProfilerTimeEvent &peekTimeEvent() const;
    CProfilerTimeEvent popTimeEvent();
    bool isTimeEventAvailable() const { return m_bufferedEvent == m_nextEvent && m_nextEvent != m_endEvent; }

    // The readers' side. An empty data object, filled by a reader or by hand.
    static CProfilerData2SPtr createEmpty(bool isBinaryTimeline = false);
    // Takes the time line from the binary file fileName from now on; false
    // (and an empty time line) when the file can not be opened.
    bool openBinaryTimeline(const std::string &fileName);
    void addArea(CProfilerArea2::EAreaType areaType, const CProfilerArea2 &area);
    void addStatistics(CProfilerArea2::EAreaType areaType, const std::string &contextName,
                       const CProfilerStatistics2 &statistics);
    void pushTimeEvent(const CProfilerTimeEvent &event);

private:
    friend class CProfilerTimelineIterator;
    friend class CProfilerBinaryParser;

    // Binary records decoded at a time.
    static const size_t TIME_EVENT_BLOCK = 512;
    // The position of no buffered event.
    static const size_t NO_EVENT = ~static_cast<size_t>(0);

    explicit CProfilerData2(bool isBinaryTimeline);
    void parse(const std::string &fileName);
    // Forgets the events decoded after the buffered one; putBack hands
    // their records back to the binary reader, to be decoded again.
    void dropEventsAhead(bool putBack);

    bool m_isMoreTimeEvents;
    bool m_isBinaryTimeline;
    CProfilerBinaryParser m_binaryParser;
    // The events not yet taken, at the positions from m_nextEvent to
    // m_endEvent: the buffered event, when m_bufferedEvent is the next, and
    // those decoded after it. Positions, not pointers: storing them then
    // does not make the compiler load every pointer of the hot path again.
    std::vector<CProfilerTimeEvent> m_events;
    size_t m_nextEvent;
    size_t m_endEvent;
    size_t m_bufferedEvent;
    // Counts changes of the areas, so that the binary reader knows what it
    // learnt of them is current.
    uint64_t m_areasVersion;
    std::unique_ptr<CSAXParseContext> m_parseContext;
    ProfilerAreasHandleMap m_areas[CProfilerArea2::EStateAUX + 1];
    // Statistics of functions and of function lines, by context name.
    ProfilerFuncStatMap m_functionContexts;
    ProfilerFuncStatMap m_lineContexts;
    // Statistics of the data and AUX types, EVariables first.
    ProfilerStatisticsMap m_statistics[CProfilerArea2::EStateAUX - CProfilerArea2::EVariables + 1];
};

// Walks one area map of a data object, in handle order.
class CProfilerAreaIterator {
public:
    CProfilerAreaIterator(const CProfilerData2SPtr &data, CProfilerArea2::EAreaType areaType);
    bool hasNext() const;
    CProfilerArea2 next();

private:
    CProfilerData2SPtr m_data;
    ProfilerAreasHandleMap::const_iterator m_position;
    ProfilerAreasHandleMap::const_iterator m_end;
};

// Walks the time line of a data object, keeping the events that match its
// filter. All iterators of one data object share its buffer and position.
class CProfilerTimelineIterator {
public:
    enum EFilterMode : int { EFilterType = 0, EFilterTypeHandleValue = 1, EFilterTypeHandle = 2 };

    CProfilerTimelineIterator(const CProfilerData2SPtr &data, CProfilerTimeEvent::EEventType eventType,
                              areaHandle_t areaHandle, uint32_t value, EFilterMode filterMode);
    bool hasNext();
    CProfilerTimeEvent next();

private:
    bool isMatch(const CProfilerTimeEvent &event) const;
    // hasNext past the next event: passes over what does not match and
    // decodes on.
    bool findNext();
    [[noreturn]] static void throwNoMoreEvents();

    CProfilerData2SPtr m_data;
    areaHandle_t m_areaHandle;
    uint32_t m_value;
    CProfilerTimeEvent::EEventType m_eventType;
    EFilterMode m_filterMode;
};

// The time line's hot path, visible to callers: the events decoded ahead
// are walked in place.

inline bool CProfilerTimelineIterator::isMatch(const CProfilerTimeEvent &event) const
{
    if (m_eventType != CProfilerTimeEvent::EEvAny && m_eventType != event.getEventType())
        return false;
    switch (m_filterMode) {
    case EFilterTypeHandle:
        return event.getHandle() == m_areaHandle;
    case EFilterTypeHandleValue:
        return event.getHandle() == m_areaHandle && event.getValue() == m_value;
    default:
        return true;
    }
}

inline bool CProfilerTimelineIterator::hasNext()
{
    CProfilerData2 &data = *m_data;
    const size_t position = data.m_nextEvent;
    if (position != data.m_endEvent && isMatch(data.m_events[position])) {
        data.m_bufferedEvent = position;
        return true;
    }
    return findNext();
}

inline CProfilerTimeEvent CProfilerTimelineIterator::next()
{
    CProfilerData2 &data = *m_data;
    size_t position = data.m_nextEvent;
    if (position == data.m_endEvent || !isMatch(data.m_events[position])) {
        if (!findNext())
            throwNoMoreEvents();
        position = data.m_nextEvent;
    }
    data.m_nextEvent = position + 1;
    return data.m_events[position];
}

}  // namespace velm
