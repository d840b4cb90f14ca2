/*
 * Collects the settings of a trace export and writes them as options of the analyzer document. The
 * setters return the object itself so that calls can be chained, and they check nothing.
 * setOptions writes the general options first and then lets the formatter add those of its format.
 */
#include "analyzers/ctraceexportconfig.h"

#include <memory>

#include "controllers/cidecontroller.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_INVALID_TIME_SCOPE[] = "Invalid time scope value!";

const char DOCUMENT_PREFIX[] = "/Document/";
const char EXPORT_DOMAIN[] = "/Export.Domain";
const char DOMAIN_TRACE[] = "Trace";
const char EXPORT_PREFIX[] = "/TraceExport.";

}  // namespace

CTraceExportConfig::CTraceExportConfig()
    : m_isLaunchViewer(false), m_timeScope(ETimeAll), m_startTime(0), m_endTime(0)
{
}

CTraceExportConfig &CTraceExportConfig::setFileName(const std::string &fileName)
{
    m_fileName = fileName;
    return *this;
}

CTraceExportConfig &CTraceExportConfig::setLaunchViewer(bool isLaunchViewer)
{
    m_isLaunchViewer = isLaunchViewer;
    return *this;
}

CTraceExportConfig &CTraceExportConfig::setTimeScope(ETimeScope timeScope)
{
    m_timeScope = timeScope;
    return *this;
}

// The times are kept apart from the scope: setting them does not select "Between markers", which
// takes a setTimeScope call as well.
CTraceExportConfig &CTraceExportConfig::setTimeFilter(int64_t startTime, int64_t endTime)
{
    m_startTime = startTime;
    m_endTime = endTime;
    return *this;
}

CTraceExportConfig &CTraceExportConfig::setFormatter(const CTraceFormatBaseSPtr &formatter)
{
    m_formatter = formatter;
    return *this;
}

// These texts are the option's values, so they must stay exactly as spelled. A number outside the
// enum falls through to the exception.
std::string CTraceExportConfig::getTimeScopeAsStr() const
{
    switch (m_timeScope) {
    case ETimeAll:
        return "Entire session";
    case ETimeBetweenMarkers:
        return "Between markers";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_TIME_SCOPE)
        .addData("traceTimeScope", static_cast<int>(m_timeScope));
}

void CTraceExportConfig::setOptions(CIDEController &ideController, const std::string &fileName)
{
    // The document's name goes in bare, even with a blank.
    const std::string document = DOCUMENT_PREFIX + fileName;
    // For a document "Run 1.trd" the options start with "/Document/Run 1.trd/TraceExport."; the
    // domain option stands outside this prefix.
    const std::string prefix = document + EXPORT_PREFIX;
    ideController.setOption(document + EXPORT_DOMAIN, DOMAIN_TRACE);
    ideController.setOption(prefix + "FileName", m_fileName);
    ideController.setOption(prefix + "RunViewer", static_cast<DWORD>(m_isLaunchViewer ? 1 : 0));
    // An invalid scope throws here, after the domain, file name and viewer options have been
    // written.
    ideController.setOption(prefix + "TimeScope", getTimeScopeAsStr());
    // Both times go as their decimal text, whatever the scope.
    ideController.setOption(prefix + "TimeFrom", m_startTime);
    ideController.setOption(prefix + "TimeTo", m_endTime);
    ideController.setOption(prefix + "SelectedSignals", static_cast<DWORD>(0));
    if (!m_formatter) {
        // XML is the default format. The formatter is stored, which is why this method is not
        // const, and later calls reuse it.
        m_formatter = std::make_shared<CTraceXMLExportFormat>();
    }
    ideController.setOption(prefix + "Type", m_formatter->getExportFormatAsStr());
    m_formatter->setOptions(ideController, fileName);
}

// One setting per line, with the scope as its number, so an invalid scope can be printed without
// an exception. The formatter is left out.
std::string CTraceExportConfig::toString() const
{
    std::string text = "CTraceExportConfig:";
    text += "\n  fileName: " + m_fileName;
    text += std::string("\n  isLaunchViewer: ") + (m_isLaunchViewer ? "1" : "0");
    text += "\n  timeScope: " + std::to_string(static_cast<int>(m_timeScope));
    text += "\n  startTime: " + std::to_string(m_startTime);
    text += "\n  endTime: " + std::to_string(m_endTime);
    return text;
}

}  // namespace velm
