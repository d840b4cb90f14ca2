// CProfilerData2: reading an export. Areas and statistics are read whole by
// the first parse; the time line one event per parse step from the XML, or a
// block of events from the binary file beside it.
#include "analyzers/cprofilerdata2.h"

#include "analyzers/cprofilersaxcontenthandler.h"
#include "analyzers/saxparsecontext.h"
#include "core/iexception.h"

namespace velm {

namespace {

const CSAXParseContext::SReaderTexts READER_TEXTS = {"Can't parse profiler XML document!",
                                                     "velm::CProfilerData2::parse",
                                                     "velm::CProfilerData2::parseNextTimeEvent",
                                                     "Profiler export elements are nested too deep!"};

const char *const BINARY_TIMELINE_SUFFIX = ".BIN";

} // namespace

CProfilerData2SPtr CProfilerData2::createInstance(const std::string &fileName, bool isBinaryTimeline)
{
    CProfilerData2SPtr data(new CProfilerData2(isBinaryTimeline));
    data->parse(fileName);
    return data;
}

void CProfilerData2::parse(const std::string &fileName)
{
    CSAXParseContext::initializeLibrary(READER_TEXTS.firstParseMethod);
    m_parseContext.reset(new CSAXParseContext(READER_TEXTS));
    auto handler = std::make_shared<CProfilerSAXContentHandler>(shared_from_this());
    m_parseContext->parseFirst(fileName, handler, [this] { return isTimeEventAvailable(); });
    m_isMoreTimeEvents = m_parseContext->isMoreToParse();
    if (!m_isBinaryTimeline)
        return;
    // The time line is the binary file's alone: an event that the XML held
    // would come before the binary file's first, out of its order.
    m_bufferedEvent = NO_EVENT;
    openBinaryTimeline(fileName + BINARY_TIMELINE_SUFFIX);
}

bool CProfilerData2::parseNextTimeEvent()
{
    if (!m_isMoreTimeEvents)
        return false;
    if (m_isBinaryTimeline) {
        // The next event decoded ahead is buffered in place of the buffered one.
        const size_t following = m_nextEvent + (isTimeEventAvailable() ? 1 : 0);
        if (following < m_endEvent) {
            m_nextEvent = following;
            m_bufferedEvent = following;
            return true;
        }
        if (m_events.size() < TIME_EVENT_BLOCK)
            m_events.resize(TIME_EVENT_BLOCK);
        // Nothing decoded, the buffered event (if any) stays.
        const size_t decoded = m_binaryParser.parseBlock(m_events.data(), m_events.size());
        m_isMoreTimeEvents = decoded > 0;
        if (decoded > 0) {
            m_nextEvent = 0;
            m_endEvent = decoded;
            m_bufferedEvent = 0;
        }
        return isTimeEventAvailable();
    }
    if (!m_parseContext)
        return false;
    // A failure leaves the context ended, so the next step ends the time line.
    m_isMoreTimeEvents = false;
    m_parseContext->parseNext([this] { return isTimeEventAvailable(); });
    m_isMoreTimeEvents = m_parseContext->isMoreToParse();
    return isTimeEventAvailable();
}

void CProfilerData2::closeParser()
{
    m_isMoreTimeEvents = false;
    dropEventsAhead(false);
    if (m_parseContext)
        m_parseContext->close();
    if (m_isBinaryTimeline)
        m_binaryParser.close();
}

std::string CProfilerData2::getParserWarnings() const
{
    // A data object filled by hand was never parsed.
    if (!m_parseContext)
        return std::string();
    const SAXErrorHandler *errorHandler = m_parseContext->getErrorHandler();
    if (errorHandler == nullptr)
        VELM_THROW(IllegalStateException, "Parser has already been closed!");
    return errorHandler->hasWarnings() ? errorHandler->getMessages() : std::string();
}

void CProfilerData2::addParserWarning(const std::string &text, uint64_t line)
{
    if (!m_parseContext)
        return;
    if (SAXErrorHandler *errorHandler = m_parseContext->getErrorHandler())
        errorHandler->addWarning(text, line);
}

} // namespace velm
