// CTraceData in XML mode: the progressive parse of the reading frame, paused
// after every sample that the content handler queues.
#include "analyzers/ctracedata.h"

#include "analyzers/ctracesaxcontenthandler.h"
#include "analyzers/saxparsecontext.h"
#include "core/iexception.h"

namespace velm {

namespace {

// The texts fill the structure by position, so their order must match its declaration.
const CSAXParseContext::SReaderTexts READER_TEXTS = {"Can't parse trace XML document!",
                                                     "velm::CTraceData::parseXML",
                                                     "velm::CTraceData::parseNextTimeEvent",
                                                     "Trace export elements are nested too deep!"};

} // namespace

// Sets up the context and handler, then parses until the first sample is queued or the parse ends.
// The library is initialized before the context is created.
void CTraceData::parseXML(const std::string &fileName)
{
    CSAXParseContext::initializeLibrary(READER_TEXTS.firstParseMethod);
    m_parseContext.reset(new CSAXParseContext(READER_TEXTS));
    auto handler = std::make_shared<CTraceSAXContentHandler>(shared_from_this());
    // The callback looks at the flag that pushTimeEvent sets, which ties the pause to a queued
    // sample.
    m_parseContext->parseFirst(fileName, handler, [this] { return m_isTimeEventQueued; });
    m_isMoreToParse = m_parseContext->isMoreToParse();
}

bool CTraceData::parseNextXML()
{
    // Without a context there is nothing to read on from, so only the slot's state is reported.
    if (!m_parseContext)
        return m_isTimeEventQueued;
    // A failure leaves the context ended: nothing more is read after it.
    m_isMoreToParse = false;
    m_parseContext->parseNext([this] { return m_isTimeEventQueued; });
    m_isMoreToParse = m_parseContext->isMoreToParse();
    return m_isTimeEventQueued;
}

std::string CTraceData::getXMLParserWarnings() const
{
    const SAXErrorHandler *errorHandler = m_parseContext ? m_parseContext->getErrorHandler() : nullptr;
    // A missing context and one without an error handler both count as closed. The exception names
    // the public method that callers use, not this helper.
    if (errorHandler == nullptr)
        throw IllegalStateException("Parser has already been closed!", __FILE__, __LINE__,
                                    "velm::CTraceData::getParserWarnings");
    return errorHandler->hasWarnings() ? errorHandler->getMessages() : std::string();
}

void CTraceData::closeXMLParser()
{
    m_isMoreToParse = false;
    // The context is closed but not destroyed, so later calls still find an object.
    if (m_parseContext)
        m_parseContext->close();
}

} // namespace velm
