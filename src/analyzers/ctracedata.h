// Reads one trace export, XML or binary, sample by sample: a data object
// holds at most one queued sample and reads on only when it is taken, so an
// export of any length is never held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "analyzers/ctracebinaryparser.h"
#include "analyzers/ctraceformatbase.h"
#include "analyzers/ctracetimeevent.h"

namespace velm {

class CSAXParseContext;
class CTraceController;
typedef std::shared_ptr<CTraceController> CTraceControllerSPtr;
class CTraceData;
typedef std::shared_ptr<CTraceData> CTraceDataSPtr;
class CTraceTimelineIterator;

class CTraceData : public std::enable_shared_from_this<CTraceData> {
public:
    ~CTraceData();
    CTraceData(const CTraceData &) = delete;
    CTraceData &operator=(const CTraceData &) = delete;

    // Reads a trace XML export.
    static CTraceDataSPtr createInstance(const std::string &fileName);
    // Reads a binary trace export described by format (shared: a version-2
    // header overwrites its counts).
    static CTraceDataSPtr createInstance(const std::string &fileName, const CTraceBinExportFormatSPtr &format);
    // Has the controller export its recording to fileName, then reads it.
    static CTraceDataSPtr createInstance(const CTraceControllerSPtr &controller, const std::string &fileName,
                                         int64_t startTime, int64_t endTime, bool isBinary);

    CTraceTimelineIterator getTimelineIterator();
    CTraceBinExportFormatSPtr getBinaryExportConfig() const;
    std::string getParserWarnings() const;
    void closeParser();

    // The readers' side of the one-sample queue.
    void pushTimeEvent(const CTraceTimeEventSPtr &timeEvent);
    CTraceTimeEventSPtr popTimeEvent();
    // Reads on until a sample is queued; whether one is.
    bool parseNextTimeEvent();

private:
    friend class CTraceTimelineIterator;

    // popTimeEvent without handing out a share of the sample: next copies it.
    const CTraceTimeEvent &takeTimeEvent();

    explicit CTraceData(bool isBinary);

    // The XML mode's first parse, and its reading on (ctracedata_xml.cpp).
    void parseXML(const std::string &fileName);
    bool parseNextXML();
    std::string getXMLParserWarnings() const;
    void closeXMLParser();

    bool m_isMoreToParse;
    bool m_isTimeEventQueued;
    bool m_isBinary;
    CTraceBinaryParser m_binaryParser;
    CTraceTimeEventSPtr m_queuedTimeEvent;
    std::unique_ptr<CSAXParseContext> m_parseContext;
};

// Copies share the data object and its one reading position.
class CTraceTimelineIterator {
public:
    explicit CTraceTimelineIterator(const CTraceDataSPtr &data);
    bool hasNext();
    // A copy of the next sample.
    CTraceTimeEvent next();
    // The data object's working sample itself: it changes with the next read.
    CTraceTimeEventSPtr nextAsSPtr();

private:
    CTraceDataSPtr m_data;
};

} // namespace velm
