// Turns the SAX events of a coverage export into statistics of the data
// object that it fills: a tree in complete-file mode, or one statistic after
// the other in streaming mode.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax/Locator.hpp>

#include "analyzers/ccoveragemetainfo.h"
#include "analyzers/ccoveragesource.h"
#include "analyzers/ccoveragestatistic2.h"
#include "analyzers/ccoveragestatistic2asm.h"
#include "analyzers/xml2str.h"

namespace velm {

class CCoverageData2;
typedef std::shared_ptr<CCoverageData2> CCoverageData2SPtr;
typedef std::weak_ptr<CCoverageData2> CCoverageData2WPtr;

class CCoverageSAXContentHandler : public xercesc::ContentHandler {
public:
    // The data object is referred to weakly: it owns this handler through
    // its parse context, and a strong link back would keep both alive.
    CCoverageSAXContentHandler(const CCoverageData2SPtr &data, bool isCompleteFile);
    ~CCoverageSAXContentHandler() override;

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
    void startStatistic(const CCoverageStatistic2SPtr &node);
    // Applies the end of the element that started last, named localname
    // in warnings; throws members of the family for values that do not fit.
    void handleEnd(CCoverageData2 &data, const XMLCh *localname);
    // False when the element is no value of a statistic.
    bool handleStatisticValue(int element);
    // The element's text as UTF-8, in a buffer reused by every element.
    const std::string &text();
    int32_t textAsInt32();
    CCoverageStatistic2AsmSPtr newAsmLine();
    void warn(CCoverageData2 &data, const std::string &text) const;
    // The data object while it lives, else null.
    CCoverageData2 *liveData() const;
    std::string openPath() const;

    const xercesc::Locator *m_locator;
    CCoverageData2WPtr m_data;
    CCoverageData2 *m_dataObject; // the same object, reached once m_data shows it alive
    CCoverageMetaInfoSPtr m_metaInfo;
    CCoverageSourceSPtr m_sourceLine;
    CCoverageSourceSPtr m_instructionLine;
    CCoverageStatistic2AsmSPtr m_asmLine;
    bool m_isCompleteFile;
    bool m_inSourceBlock;
    bool m_inAsmBlock;
    bool m_documentEnded;
    CXmlText m_chars;
    std::string m_text;
    std::shared_ptr<std::vector<CCoverageStatistic2Asm>> m_asmBlock;
    std::vector<CCoverageStatistic2SPtr> m_statistics;
    std::vector<bool> m_delivered;
    // One entry per open element: what it is, and whether its start pushed
    // a statistic, so that only its own end pops one.
    struct SOpenElement {
        int element;
        bool pushedStatistic;
    };
    std::vector<SOpenElement> m_openElements;
};

} // namespace velm
