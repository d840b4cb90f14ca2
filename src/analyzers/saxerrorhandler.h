// Collects the warnings and errors of one parse of an exported XML file as
// text lines, shared by the coverage, profiler and trace readers. Warnings
// never fail a parse; only the first 99 are recorded, all are counted.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include <xercesc/sax/ErrorHandler.hpp>

namespace velm {

class SAXErrorHandler : public xercesc::ErrorHandler {
public:
    SAXErrorHandler();
    ~SAXErrorHandler() override;

    void warning(const xercesc::SAXParseException &exc) override;
    void error(const xercesc::SAXParseException &exc) override;
    void fatalError(const xercesc::SAXParseException &exc) override;
    // Clears the saw-errors flag only: the count and the text stay.
    void resetErrors() override;
    // A content handler's own warning; it has a line but no column.
    virtual void addWarning(const std::string &text, uint64_t line);

    std::string getMessages() const { return m_messages.str(); }
    bool hasWarnings() const { return m_warningCount > 0; }
    bool sawErrors() const { return m_sawErrors; }
    int32_t getWarningCount() const { return m_warningCount; }

    // The message, line and column of the library's report as one text.
    static std::string reportText(const xercesc::SAXParseException &exc);

private:
    void countWarning(const std::string &line);

    bool m_sawErrors;
    int32_t m_warningCount;
    std::ostringstream m_messages;
};

} // namespace velm
