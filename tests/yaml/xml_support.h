// Reads XML text back with Xerces-C: whether it is well-formed (namespaces
// on, so that a key like x:y, an undeclared prefix, counts as an error) and
// the document's elements, for tests of what the XML emitter writes.
#pragma once

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include <memory>
#include <string>

namespace velm {
namespace test {

inline std::string utf8Of(const XMLCh *text)
{
    if (text == nullptr)
        return std::string();
    xercesc::TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char *>(utf8.str()), utf8.length());
}

// The parser library, set up once for the test program and released at its
// end.
class XercesLibrary {
public:
    static void ensure()
    {
        static XercesLibrary library;
        (void)library;
    }

private:
    XercesLibrary() { xercesc::XMLPlatformUtils::Initialize(); }
    ~XercesLibrary() { xercesc::XMLPlatformUtils::Terminate(); }
};

class FirstErrorHandler : public xercesc::ErrorHandler {
public:
    void warning(const xercesc::SAXParseException &) override {}
    void error(const xercesc::SAXParseException &e) override { record(e); }
    void fatalError(const xercesc::SAXParseException &e) override { record(e); }
    void resetErrors() override { m_first.clear(); }
    const std::string &first() const { return m_first; }

private:
    void record(const xercesc::SAXParseException &e)
    {
        if (m_first.empty())
            m_first = "line " + std::to_string(e.getLineNumber()) + ", column " +
                      std::to_string(e.getColumnNumber()) + ": " + utf8Of(e.getMessage());
    }

    std::string m_first;
};

// A parsed document; error is empty when the text is well-formed XML.
class ParsedXML {
public:
    explicit ParsedXML(const std::string &text)
    {
        XercesLibrary::ensure();
        m_parser.reset(new xercesc::XercesDOMParser());
        m_parser->setValidationScheme(xercesc::XercesDOMParser::Val_Never);
        m_parser->setDoNamespaces(true);
        m_parser->setLoadExternalDTD(false);
        m_parser->setErrorHandler(&m_handler);
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte *>(text.data()),
                                         text.size(), "emitted");
        try {
            m_parser->parse(input);
        } catch (const xercesc::XMLException &e) {
            m_error = utf8Of(e.getMessage());
        } catch (const xercesc::DOMException &e) {
            m_error = utf8Of(e.getMessage());
        }
        if (m_error.empty())
            m_error = m_handler.first();
    }

    const std::string &error() const { return m_error; }

    xercesc::DOMElement *root() const
    {
        xercesc::DOMDocument *document = m_parser->getDocument();
        return document ? document->getDocumentElement() : nullptr;
    }

private:
    FirstErrorHandler m_handler;
    std::unique_ptr<xercesc::XercesDOMParser> m_parser;
    std::string m_error;
};

inline std::string nameOf(const xercesc::DOMElement *element)
{
    return utf8Of(element->getTagName());
}

inline std::string textOf(const xercesc::DOMNode *node)
{
    return utf8Of(node->getTextContent());
}

// The first child element with the name, or null.
inline xercesc::DOMElement *childNamed(const xercesc::DOMElement *parent, const std::string &name)
{
    for (xercesc::DOMElement *child = parent->getFirstElementChild(); child;
         child = child->getNextElementSibling()) {
        if (nameOf(child) == name)
            return child;
    }
    return nullptr;
}

}  // namespace test
}  // namespace velm
