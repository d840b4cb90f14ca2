// Fills one working trace sample from the elements of each S element of a
// trace XML export and queues it in the data object, which pauses the parse
// until the sample is taken.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/ContentHandler.hpp>

#include "analyzers/ctracetimeevent.h"
#include "analyzers/xml2str.h"

namespace velm {

class CTraceData;
typedef std::shared_ptr<CTraceData> CTraceDataSPtr;

class CTraceSAXContentHandler : public xercesc::ContentHandler {
public:
    // The vocabulary of the export.
    static const char *const EL_SAMPLE;
    static const char *const EL_INDEX;
    static const char *const EL_TIME;
    static const char *const EL_SOURCE_ID;
    static const char *const EL_ADDRESS;
    static const char *const EL_MEM_AREA;
    static const char *const EL_DATA;
    static const char *const EL_BUS_STATUS;
    static const char *const EL_DASM;
    static const char *const EL_FUNCTION;
    static const char *const EL_LABEL;
    static const char *const EL_SOURCE_LINE;
    static const char *const EL_ACTIVITY;
    static const char *const EL_ON_CHIP;
    // Every element whose name starts so is an AUX channel of that name.
    static const char AUX_PREFIX = 'X';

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
    // Stores the text of the sample's item element of that kind.
    void readItem(int element, const std::string &name);
    // The open elements as "/DATA/LIST/S/ADR".
    std::string pathText() const;

    const xercesc::Locator *m_locator;
    bool m_isInSample;
    bool m_isDocumentEnded;
    // The kinds of the open elements, outermost first, and the names of
    // those outside the vocabulary; entries from m_depth on are spare
    // buffers kept for the next elements.
    std::vector<std::string> m_elementPath;
    std::vector<int> m_elementKinds;
    size_t m_depth;
    CXmlText m_chars;
    CTraceTimeEventSPtr m_sample;
    std::weak_ptr<CTraceData> m_owner;
};

} // namespace velm
