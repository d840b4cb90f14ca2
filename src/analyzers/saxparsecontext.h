// The reading frame of the exported XML files: one SAX2 reader with its
// content and error handlers and the scan token of a progressive parse that
// pauses after any element and resumes later. The coverage, profiler and
// trace readers each hold one and supply their content handler, the
// condition on which the parse pauses, and the texts of their failures.
//
// The reader reads the given file only: no external DTD or entity is
// loaded, and entity expansion is capped, so that a crafted file can neither
// make it open other paths nor exhaust memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include "analyzers/saxerrorhandler.h"

namespace velm {

class CFileInputSource;

class CSAXParseContext {
public:
    // The parts of a failure that name the reader: its can't-parse message
    // and the methods its exceptions carry (texts that live for the whole
    // run of the program, such as literals).
    struct SReaderTexts {
        const char *parseFailedMessage;
        const char *firstParseMethod;
        const char *nextParseMethod;
        const char *nestedTooDeepMessage;
    };
    typedef std::function<bool()> PauseCondition;

    // Entity expansions allowed in one document; an export needs none.
    static const unsigned ENTITY_EXPANSION_LIMIT = 1000;
    // Elements open at once, the document's own included. Real exports nest
    // a few dozen levels; each level costs the readers time for every
    // element below it, so a deeper file fails with the reader's
    // nestedTooDeepMessage (an IOException).
    static const size_t MAX_NESTING_DEPTH = 1000;
    // How many of the library's parse steps go between two asks whether the
    // user pressed Ctrl-C (an InterruptedException then ends the parse).
    static const unsigned STEPS_PER_INTERRUPT_CHECK = 1024;
    // An element whose attributes hold this many characters asks as well
    // before its handler gets it, as the library gives no step for them.
    static const size_t ATTRIBUTE_CHARS_PER_INTERRUPT_CHECK = 4096;

    explicit CSAXParseContext(const SReaderTexts &texts);
    ~CSAXParseContext();
    CSAXParseContext(const CSAXParseContext &) = delete;
    CSAXParseContext &operator=(const CSAXParseContext &) = delete;

    // Starts the XML library; a further start is harmless. Fails with
    // IOException "Error during XML parser initialization!".
    static void initializeLibrary(const char *method);

    // Creates the reader, opens fileName (a regular file only, read by
    // CFileReader) and parses until pause holds or the
    // document ends. Failures are IOExceptions of the reader's method.
    void parseFirst(const std::string &fileName,
                    const std::shared_ptr<xercesc::ContentHandler> &contentHandler,
                    const PauseCondition &pause);
    // Parses on until pause holds or the document ends; false at once when
    // the document has ended or the context is closed.
    bool parseNext(const PauseCondition &pause);
    // Frees the open file and the reader; closing again does nothing.
    void close();

    bool isMoreToParse() const { return m_moreToParse; }
    // Null once closed.
    SAXErrorHandler *getErrorHandler() const { return m_errorHandler.get(); }

private:
    void parseOn(const PauseCondition &pause);

    SReaderTexts m_texts;
    std::shared_ptr<xercesc::SAX2XMLReader> m_reader;
    // The file that the reader reads, which the system opened.
    std::shared_ptr<CFileInputSource> m_input;
    std::shared_ptr<xercesc::XMLPScanToken> m_scanToken;
    std::shared_ptr<xercesc::ContentHandler> m_contentHandler;
    // Sits between the library and m_contentHandler and bounds the nesting.
    std::shared_ptr<xercesc::ContentHandler> m_boundedHandler;
    unsigned m_stepsSinceInterruptCheck;
    std::shared_ptr<SAXErrorHandler> m_errorHandler;
    std::shared_ptr<xercesc::EntityResolver> m_entityResolver;
    std::shared_ptr<xercesc::SecurityManager> m_securityManager;
    bool m_moreToParse;
};

} // namespace velm
