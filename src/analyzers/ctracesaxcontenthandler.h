// Fills one working trace sample from the elements of each S element of a
// trace XML export and queues it in the data object, which pauses the parse
// until the sample is taken.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/ContentHandler.hpp>

#include "analyzers/ctracetimeevent.h"

namespace velm {

class CTraceData;
typedef std::shared_ptr<CTraceData> CTraceDataSPtr;

class CTraceSAXContentHandler : public xercesc::ContentHandler {
public:
    explicit CTraceSAXContentHandler(const CTraceDataSPtr &owner);
    ~CTraceSAXContentHandler() override;

    void characters(const XMLCh *const chars, const XMLSize_t length) override;
    void endDocument() override;
    void endElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname) override;
    void ignorableWhitespace(const XMLCh *const chars, const XMLSize_t length) override;
    void processingInstruction(const XMLCh *const target, const XMLCh *const data) override;
    void setDocumentLocator(const xercesc::Locator *const locator) override;
    void startDocument() override;
    void startElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname,
                      const xercesc::Attributes &attrs) override;
    void startPrefixMapping(const XMLCh *const prefix, const XMLCh *const uri) override;
    void endPrefixMapping(const XMLCh *const prefix) override;
    void skippedEntity(const XMLCh *const name) override;

    bool isDocumentEnded() const { return m_isDocumentEnded; }

private:
    const xercesc::Locator *m_locator;
    bool m_isInSample;
    bool m_isDocumentEnded;
    std::vector<XMLCh> m_charBuffer;
    std::vector<std::string> m_elementPath;
    std::ostringstream m_text;
    CTraceTimeEventSPtr m_sample;
    std::weak_ptr<CTraceData> m_owner;
};

} // namespace velm
