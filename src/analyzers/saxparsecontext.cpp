#include "analyzers/saxparsecontext.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "analyzers/cfileinputsource.h"
#include "analyzers/xml2str.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char *const PARSE_FAILED_TO_START = "Can't open XML file or parsing error!";

// Every external entity, the DTD's included, resolves to no text at all:
// nothing is read from other paths or from the network.
class CNoExternalEntities : public xercesc::EntityResolver {
public:
    xercesc::InputSource *resolveEntity(const XMLCh *const, const XMLCh *const systemId) override
    {
        static const XMLByte NOTHING[] = {0};
        return new xercesc::MemBufInputSource(NOTHING, 0, systemId, false);
    }
};

// True when the attributes hold CSAXParseContext::ATTRIBUTE_CHARS_PER_INTERRUPT_CHECK
// characters or more.
bool holdsLongAttributes(const xercesc::Attributes &attrs)
{
    XMLSize_t length = 0;
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
        length += xercesc::XMLString::stringLen(attrs.getValue(i));
        if (length >= CSAXParseContext::ATTRIBUTE_CHARS_PER_INTERRUPT_CHECK)
            return true;
    }
    return false;
}

// Passes every event on to the reader's own handler and refuses an element
// that would open more than MAX_NESTING_DEPTH at once.
class CBoundedNesting : public xercesc::ContentHandler {
public:
    CBoundedNesting(xercesc::ContentHandler &handler, const char *nestedTooDeepMessage, const char *method)
        : m_handler(handler), m_pszMessage(nestedTooDeepMessage), m_pszMethod(method)
    {
    }

    void startElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname,
                      const xercesc::Attributes &attrs) override
    {
        if (m_depth >= CSAXParseContext::MAX_NESTING_DEPTH)
            throw IOException(m_pszMessage, __FILE__, __LINE__, m_pszMethod)
                .addData("file", m_locator ? xml2str(m_locator->getSystemId()) : std::string())
                .addData("line", static_cast<uint64_t>(m_locator ? m_locator->getLineNumber() : 0))
                .addData("nestingLimit", static_cast<uint64_t>(CSAXParseContext::MAX_NESTING_DEPTH));
        ++m_depth;
        // The library works on a huge attribute for long after its last
        // read (seconds for 100 MB) without asking: a Ctrl-C meanwhile is
        // felt before the reader works on it in turn.
        if (holdsLongAttributes(attrs))
            CInterruptCheck::throwIfInterrupted();
        m_handler.startElement(uri, localname, qname, attrs);
    }
    void endElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname) override
    {
        if (m_depth > 0)
            --m_depth;
        m_handler.endElement(uri, localname, qname);
    }
    void setDocumentLocator(const xercesc::Locator *const locator) override
    {
        m_locator = locator;
        m_handler.setDocumentLocator(locator);
    }
    void characters(const XMLCh *const chars, const XMLSize_t length) override { m_handler.characters(chars, length); }
    void endDocument() override { m_handler.endDocument(); }
    void ignorableWhitespace(const XMLCh *const chars, const XMLSize_t length) override
    {
        m_handler.ignorableWhitespace(chars, length);
    }
    void processingInstruction(const XMLCh *const target, const XMLCh *const data) override
    {
        m_handler.processingInstruction(target, data);
    }
    void startDocument() override { m_handler.startDocument(); }
    void startPrefixMapping(const XMLCh *const prefix, const XMLCh *const uri) override
    {
        m_handler.startPrefixMapping(prefix, uri);
    }
    void endPrefixMapping(const XMLCh *const prefix) override { m_handler.endPrefixMapping(prefix); }
    void skippedEntity(const XMLCh *const name) override { m_handler.skippedEntity(name); }

private:
    xercesc::ContentHandler &m_handler;
    const char *m_pszMessage;
    const char *m_pszMethod;
    const xercesc::Locator *m_locator = nullptr;
    size_t m_depth = 0;
};

// The library's first parse over the file opened by the system's reader;
// false when the file cannot be opened.
bool startScan(xercesc::SAX2XMLReader &reader, const std::string &fileName, xercesc::XMLPScanToken &token,
               std::shared_ptr<CFileInputSource> &input)
{
    auto file = std::make_shared<CFileInputSource>(fileName);
    if (!file->isOpen())
        return false;
    input = file;
    const bool isStarted = reader.parseFirst(*file, token);
    file->throwFailure();
    return isStarted;
}

} // namespace

CSAXParseContext::CSAXParseContext(const SReaderTexts &texts)
    : m_texts(texts), m_stepsSinceInterruptCheck(0), m_moreToParse(false)
{
}

CSAXParseContext::~CSAXParseContext()
{
    close();
}

void CSAXParseContext::initializeLibrary(const char *method)
{
    try {
        xercesc::XMLPlatformUtils::Initialize("en_US");
    } catch (const xercesc::XMLException &exc) {
        throw IOException("Error during XML parser initialization!", __FILE__, __LINE__, method)
            .addData("message", xml2str(exc.getMessage()));
    }
}

void CSAXParseContext::parseFirst(const std::string &fileName,
                                  const std::shared_ptr<xercesc::ContentHandler> &contentHandler,
                                  const PauseCondition &pause)
{
    const char *const method = m_texts.firstParseMethod;
    try {
        m_reader.reset(xercesc::XMLReaderFactory::createXMLReader());
        // A fatal error ends the parse: after it the library would go on
        // reporting, once per entity expansion past the cap among others.
        m_reader->setExitOnFirstFatalError(true);
        m_reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        m_reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        m_entityResolver = std::make_shared<CNoExternalEntities>();
        m_reader->setEntityResolver(m_entityResolver.get());
        m_securityManager = std::make_shared<xercesc::SecurityManager>();
        m_securityManager->setEntityExpansionLimit(ENTITY_EXPANSION_LIMIT);
        m_reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, m_securityManager.get());

        m_contentHandler = contentHandler;
        m_errorHandler = std::make_shared<SAXErrorHandler>();
        m_scanToken = std::make_shared<xercesc::XMLPScanToken>();
        m_boundedHandler =
            std::make_shared<CBoundedNesting>(*m_contentHandler, m_texts.nestedTooDeepMessage, method);
        m_reader->setContentHandler(m_boundedHandler.get());
        m_reader->setErrorHandler(m_errorHandler.get());

        if (!startScan(*m_reader, fileName, *m_scanToken, m_input))
            throw IOException(PARSE_FAILED_TO_START, __FILE__, __LINE__, method)
                .addData("fileName", fileName);
        parseOn(pause);
        if (m_errorHandler->sawErrors())
            throw IOException(m_texts.parseFailedMessage, __FILE__, __LINE__, method)
                .addData("fileName", fileName)
                .addData("error", m_errorHandler->getMessages());
    } catch (const IException &) {
        throw;
    } catch (const xercesc::SAXParseException &exc) {
        throw IOException("Parsing of XML document failed with SAXParseException!", __FILE__, __LINE__,
                          method)
            .addData("message", xml2str(exc.getMessage()))
            .addData("filePub", xml2str(exc.getPublicId()))
            .addData("fileSys", xml2str(exc.getSystemId()))
            .addData("line", static_cast<uint64_t>(exc.getLineNumber()))
            .addData("column", static_cast<uint64_t>(exc.getColumnNumber()));
    } catch (const xercesc::XMLException &exc) {
        throw IOException("Parsing of XML document failed with XMLException!)", __FILE__, __LINE__,
                          method)
            .addData("message", xml2str(exc.getMessage()))
            .addData("file", exc.getSrcFile() ? exc.getSrcFile() : "")
            .addData("line", static_cast<uint64_t>(exc.getSrcLine()));
    } catch (const std::exception &) {
        throw;
    } catch (...) {
        throw IOException("Parsing of XML document failed with unknown exception!", __FILE__, __LINE__,
                          method);
    }
}

void CSAXParseContext::parseOn(const PauseCondition &pause)
{
    // The condition is tested after a call only: at least one call follows.
    try {
        do {
            if (++m_stepsSinceInterruptCheck >= STEPS_PER_INTERRUPT_CHECK) {
                m_stepsSinceInterruptCheck = 0;
                CInterruptCheck::throwIfInterrupted();
            }
            m_moreToParse = m_reader->parseNext(*m_scanToken);
            // A read that failed or was interrupted ended the document.
            m_input->throwFailure();
        } while (m_moreToParse && !pause());
    } catch (...) {
        // The library drops its input when a handler's failure passes
        // through it, and a further scan would read freed state: the
        // document has ended here.
        m_moreToParse = false;
        throw;
    }
}

bool CSAXParseContext::parseNext(const PauseCondition &pause)
{
    if (!m_moreToParse || !m_reader)
        return false;
    parseOn(pause);
    if (m_errorHandler->sawErrors())
        throw IOException(m_texts.parseFailedMessage, __FILE__, __LINE__, m_texts.nextParseMethod)
            .addData("error", m_errorHandler->getMessages());
    return true;
}

void CSAXParseContext::close()
{
    if (!m_reader)
        return;
    m_moreToParse = false;
    try {
        m_reader->parseReset(*m_scanToken);
    } catch (const xercesc::XMLException &) {
        // The library refuses to reset a scan that never started (a file
        // that could not be opened); there is nothing to free then.
    }
    // The reader keeps plain pointers to the handlers: detach them first.
    m_reader->setContentHandler(nullptr);
    m_reader->setErrorHandler(nullptr);
    m_reader->setEntityResolver(nullptr);
    m_boundedHandler.reset();
    m_contentHandler.reset();
    m_errorHandler.reset();
    m_scanToken.reset();
    m_reader.reset();
    m_input.reset();
    m_entityResolver.reset();
    m_securityManager.reset();
}

} // namespace velm
