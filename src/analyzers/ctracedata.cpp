/*
 * Hands out the samples of a trace export one at a time. A reader, XML or binary, pushes a sample
 * into a single slot; the timeline iterator asks parseNextTimeEvent to fill that slot and then
 * takes the sample out. The factories already read up to the first sample, so errors at the start
 * of a file surface there. Two flags carry the state: whether a sample waits, and whether reading
 * on is worthwhile.
 */
#include "analyzers/ctracedata.h"

#include "analyzers/saxparsecontext.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char *const MSG_NO_FORMAT = "The trace binary export format is missing!";
const char *const MSG_BINARY_PARSER_NOT_OPEN = "Binary parser is not opened!";
const char *const MSG_NO_TIME_EVENT = "No time event available!";
const char *const MSG_NO_MORE_SAMPLES = "No more trace samples are available!";
const char *const MSG_NO_DATA = "The trace data object is null!";

} // namespace

CTraceData::CTraceData(bool isBinary) : m_isMoreToParse(false), m_isTimeEventQueued(false), m_isBinary(isBinary)
{
}

CTraceData::~CTraceData() = default;

CTraceDataSPtr CTraceData::createInstance(const std::string &fileName)
{
    CTraceDataSPtr data(new CTraceData(false));
    // parseXML calls shared_from_this, so a shared pointer must own the object first; the
    // constructor could not do this work.
    data->parseXML(fileName);
    return data;
}

CTraceDataSPtr CTraceData::createInstance(const std::string &fileName, const CTraceBinExportFormatSPtr &format)
{
    // Without a format there is no way to tell a sample's items; refuse it
    // before any file is touched.
    if (!format)
        throw VELM_EXC(IllegalArgumentException, MSG_NO_FORMAT).addData("fileName", fileName);
    CTraceDataSPtr data(new CTraceData(true));
    // The parser needs its owner and format before it reads the header, and the header before the
    // first sample.
    data->m_binaryParser.init(data, format);
    data->m_binaryParser.open(fileName);
    data->m_isMoreToParse = data->m_binaryParser.parseNext();
    return data;
}

CTraceTimelineIterator CTraceData::getTimelineIterator()
{
    // The iterator shares ownership, so the data lives on even if the caller drops its own
    // pointer.
    return CTraceTimelineIterator(shared_from_this());
}

CTraceBinExportFormatSPtr CTraceData::getBinaryExportConfig() const
{
    if (!m_binaryParser.isOpen())
        VELM_THROW(IllegalStateException, MSG_BINARY_PARSER_NOT_OPEN);
    return m_binaryParser.getExportFormat();
}

std::string CTraceData::getParserWarnings() const
{
    // Binary mode has no warnings and answers even after closing, whereas the XML side throws
    // then.
    if (m_isBinary)
        return std::string();
    return getXMLParserWarnings();
}

void CTraceData::closeParser()
{
    // Stops further reading, but a sample already queued can still be taken once.
    m_isMoreToParse = false;
    if (m_isBinary)
        m_binaryParser.close();
    else
        closeXMLParser();
}

void CTraceData::pushTimeEvent(const CTraceTimeEventSPtr &timeEvent)
{
    // The readers hand over their one working sample again and again.
    if (m_queuedTimeEvent != timeEvent)
        m_queuedTimeEvent = timeEvent;
    // The flag alone tells whether a sample waits; the pointer stays set after a take.
    m_isTimeEventQueued = true;
}

const CTraceTimeEvent &CTraceData::takeTimeEvent()
{
    if (!m_isTimeEventQueued)
        VELM_THROW(IllegalStateException, MSG_NO_TIME_EVENT);
    m_isTimeEventQueued = false;
    return *m_queuedTimeEvent;
}

CTraceTimeEventSPtr CTraceData::popTimeEvent()
{
    if (!m_isTimeEventQueued)
        VELM_THROW(IllegalStateException, MSG_NO_TIME_EVENT);
    m_isTimeEventQueued = false;
    return m_queuedTimeEvent;
}

// A waiting sample is reported without reading, so repeated calls skip nothing. The result is the
// queue's state, not m_isMoreToParse: the last sample is still delivered when no more can follow.
bool CTraceData::parseNextTimeEvent()
{
    if (m_isTimeEventQueued)
        return true;
    if (!m_isMoreToParse)
        return false;
    if (!m_isBinary) {
        parseNextXML();
        return m_isTimeEventQueued;
    }
    // After a failed read the window no longer starts at a sample: reading
    // on would hand out misaligned bytes as samples.
    m_isMoreToParse = false;
    m_isMoreToParse = m_binaryParser.parseNext();
    return m_isTimeEventQueued;
}

CTraceTimelineIterator::CTraceTimelineIterator(const CTraceDataSPtr &data) : m_data(data)
{
    if (!m_data)
        VELM_THROW(IllegalArgumentException, MSG_NO_DATA);
}

bool CTraceTimelineIterator::hasNext()
{
    return m_data->parseNextTimeEvent();
}

CTraceTimeEvent CTraceTimelineIterator::next()
{
    // Reads on by itself, so callers may use next without asking hasNext first.
    if (!hasNext())
        VELM_THROW(IllegalStateException, MSG_NO_MORE_SAMPLES);
    return m_data->takeTimeEvent();
}

CTraceTimeEventSPtr CTraceTimelineIterator::nextAsSPtr()
{
    if (!hasNext())
        VELM_THROW(IllegalStateException, MSG_NO_MORE_SAMPLES);
    return m_data->popTimeEvent();
}

} // namespace velm
