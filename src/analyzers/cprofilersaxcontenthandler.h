// Turns the SAX events of a profiler export into the areas, statistics and
// time events of the data object that it fills. Each finished time event
// sets the data object's event-available flag, which pauses the parse.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/ContentHandler.hpp>

#include "analyzers/cprofilerarea2.h"
#include "analyzers/cprofilerstatistics2.h"
#include "analyzers/cprofilertimeevent.h"
#include "analyzers/xml2str.h"

namespace velm {

class CProfilerData2;

class CProfilerSAXContentHandler : public xercesc::ContentHandler {
public:
    // The vocabulary of the export.
    static const char *const EL_DATA;
    static const char *const EL_MAPPING;
    static const char *const EL_STATISTICS;
    static const char *const EL_TIMELINE;
    static const char *const EL_AREA;
    static const char *const EL_CONTEXT;
    static const char *const EL_T;
    static const char *const EL_HANDLE;
    static const char *const EL_NAME;
    static const char *const EL_FILE;
    static const char *const EL_VALUE;
    static const char *const EL_HANDLE_PARENT;
    static const char *const EL_HANDLE_STATE;
    static const char *const EL_NAME_PARENT;
    static const char *const EL_VALUE_TYPE;
    static const char *const EL_VALUE_UNIT;
    static const char *const EL_COUNT;
    static const char *const EL_EVENT;
    static const char *const EL_TIME;
    static const char *const EL_SRC;
    static const char *const ATTR_CLASS;
    static const char *const ATTR_TYPE;
    static const char *const CLASS_FUNCTIONS;
    static const char *const CLASS_DATA;
    static const char *const CLASS_AUX;
    static const char *const TYPE_FUNCTION;
    static const char *const TYPE_LINE;
    static const char *const TYPE_DATA;
    static const char *const TYPE_STATE;
    // Statistic names: a time kind's prefix and a member's suffix, or a
    // value statistic's prefix and suffix.
    static const char *const TIME_PREFIX;
    static const char *const NET_PREFIX;
    static const char *const GROSS_PREFIX;
    static const char *const CALL_PREFIX;
    static const char *const PERIOD_PREFIX;
    static const char *const OUTSIDE_PREFIX;
    static const char *const MIN_SUFFIX;
    static const char *const MIN_START_SUFFIX;
    static const char *const MIN_END_SUFFIX;
    static const char *const MAX_SUFFIX;
    static const char *const MAX_START_SUFFIX;
    static const char *const MAX_END_SUFFIX;
    static const char *const AVG_SUFFIX;
    static const char *const VALUE_PREFIX;
    static const char *const VALUE_AVG_SUFFIX;
    static const char *const VALUE_MIN_SUFFIX;
    static const char *const VALUE_MAX_SUFFIX;
    static const char *const VALUE_MIN_AT_SUFFIX;
    static const char *const VALUE_MAX_AT_SUFFIX;

    enum EMappingClass : int { EClassNone = 0, EClassFunctions = 1, EClassData = 2, EClassAUX = 3 };

    // The data object is referred to weakly: it owns this handler through
    // its parse context, and a strong link back would keep both alive.
    explicit CProfilerSAXContentHandler(const std::shared_ptr<CProfilerData2> &data);
    ~CProfilerSAXContentHandler() override;

    void characters(const XMLCh *const chars, const XMLSize_t length) override;
    void endDocument() override;
    void endElement(const XMLCh *const uri, const XMLCh *const localname,
                    const XMLCh *const qname) override;
    void ignorableWhitespace(const XMLCh *const, const XMLSize_t) override {}
    void processingInstruction(const XMLCh *const, const XMLCh *const) override {}
    void setDocumentLocator(const xercesc::Locator *const locator) override { m_locator = locator; }
    void startDocument() override {}
    void startElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname,
                      const xercesc::Attributes &attrs) override;
    void startPrefixMapping(const XMLCh *const, const XMLCh *const) override {}
    void endPrefixMapping(const XMLCh *const) override {}
    void skippedEntity(const XMLCh *const) override {}

private:
    void startTopLevel(CProfilerData2 &data, const xercesc::Attributes &attrs);
    void readClass(CProfilerData2 &data, const xercesc::Attributes &attrs);
    void readAreaType(CProfilerData2 &data, const xercesc::Attributes &attrs);
    // Applies the end of the innermost open element, of that kind; throws
    // members of the family for texts that do not fit.
    void handleEnd(CProfilerData2 &data, int element);
    void endTimelineChild(CProfilerData2 &data, int element);
    void endMappingAreaChild(CProfilerData2 &data, int element);
    void endStatisticsAreaChild(CProfilerData2 &data, int element);
    // False when the name is not a statistic that the reader knows.
    bool setTimeStatistic(const std::string &name);
    bool setValueStatistic(const std::string &name);
    // Whether the open elements are DATA and the element of that kind.
    bool isPath(int second) const;
    std::string pathText() const;
    // The name of the open element at that depth, 0 the outermost.
    std::string elementName(size_t index) const;
    // The element's text as UTF-8, in a buffer reused by every element.
    const std::string &text();
    uint32_t textAsUInt32();
    int64_t textAsInt64();
    void warn(CProfilerData2 &data, const std::string &text) const;
    uint64_t currentLine() const;
    // The data object while it lives, else null.
    CProfilerData2 *liveData() const;

    const xercesc::Locator *m_locator;
    EMappingClass m_mappingClass;
    std::string m_contextName;
    bool m_inMapping;
    bool m_inMappingArea;
    bool m_inStatistics;
    bool m_inStatisticsArea;
    bool m_inTimeline;
    CProfilerArea2::EAreaType m_areaType;
    bool m_documentEnded;
    CXmlText m_chars;
    std::string m_text;
    // The kinds of the open elements, outermost first, and the names of
    // those outside the vocabulary; entries from m_depth on are spare.
    std::vector<std::string> m_path;
    std::vector<int> m_elementKinds;
    size_t m_depth;
    CProfilerArea2 m_area;
    CProfilerStatistics2 m_statistic;
    CProfilerTimeEvent m_event;
    std::weak_ptr<CProfilerData2> m_data;
    CProfilerData2 *m_dataObject; // the same object, reached once m_data shows it alive
};

} // namespace velm
