/*
 * Turns the XML library's reports and a content handler's own warnings into lines of one text.
 * Errors do not throw here: they set a flag that the parsing code must test afterwards. Both
 * sources of warnings go through countWarning, so they share one count and one limit.
 */
#include "analyzers/saxerrorhandler.h"

#include <climits>

#include <xercesc/sax/SAXParseException.hpp>

#include "analyzers/xml2str.h"

namespace velm {

namespace {

const int32_t RECORDED_WARNINGS_LIMIT = 100; // the first 99 are recorded

} // namespace

SAXErrorHandler::SAXErrorHandler() : m_sawErrors(false), m_warningCount(0)
{
}

SAXErrorHandler::~SAXErrorHandler() = default;

std::string SAXErrorHandler::reportText(const xercesc::SAXParseException &exc)
{
    std::ostringstream text;
    text << xml2str(exc.getMessage()) << "  / Line: " << exc.getLineNumber()
         << "   Col: " << exc.getColumnNumber();
    return text.str();
}

void SAXErrorHandler::countWarning(const std::string &line)
{
    // The count stops at its top instead of overflowing on an endless stream.
    if (m_warningCount < INT32_MAX)
        ++m_warningCount;
    // The count is already raised here: the 99th warning passes (99 < 100), the 100th is only
    // counted. Errors have no such limit.
    if (m_warningCount < RECORDED_WARNINGS_LIMIT)
        m_messages << "Warning: " << line << '\n';
}

void SAXErrorHandler::warning(const xercesc::SAXParseException &exc)
{
    countWarning(reportText(exc));
}

void SAXErrorHandler::error(const xercesc::SAXParseException &exc)
{
    m_sawErrors = true;
    m_messages << "Error: " << reportText(exc) << '\n';
}

void SAXErrorHandler::fatalError(const xercesc::SAXParseException &exc)
{
    m_sawErrors = true;
    m_messages << "Fatal error: " << reportText(exc) << '\n';
}

void SAXErrorHandler::resetErrors()
{
    m_sawErrors = false;
}

void SAXErrorHandler::addWarning(const std::string &text, uint64_t line)
{
    countWarning(text + " / Line: " + std::to_string(line));
}

} // namespace velm
