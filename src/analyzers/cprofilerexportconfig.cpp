/*
 * Collects the choices for a profiler export and turns them into option writes on the IDE. The
 * setters only store a value and return the object, so calls can be chained in whatever order;
 * scopes and modes are checked when they become text. setOptions writes the stored choices below
 * the path of one document and then lets the format object add its own options. toString renders
 * the same state for reading without touching the IDE. Both go through the get...AsStr methods, so
 * a value outside its enumeration surfaces there as an exception, not in the setter.
 */
#include "analyzers/cprofilerexportconfig.h"

#include <limits>
#include <memory>

#include "controllers/cidecontroller.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_EXPORT_LINES[] =
    "Parameter 'isExportLines' in call to CProfilerExportConfig::setAreaExportSections() has invalid value 'true'. "
    "Set it to 'false', or call overload CProfilerExportConfig::setAreaExportSections(bool, bool, bool). Profiler "
    "line info is no longer available since Corvane 9.12.288.75373.";
const char MSG_INVALID_AREA_SCOPE[] = "Invalid area scope value!";
const char MSG_INVALID_CONTEXT_SCOPE[] = "Invalid enum value for save context!";
const char MSG_INVALID_TIME_SCOPE[] = "Invalid time scope value!";
const char MSG_INVALID_PARTITION_NAME_MODE[] = "Invalid enum value for export partition name mode!";

// Option paths are built as this prefix, the document name and then EXPORT_PREFIX or
// EXPORT_DOMAIN. For a document named Perf the file name option is
// "/Document/Perf/ProfilerExport.Export.FileName".
const char DOCUMENT_PREFIX[] = "/Document/";
const char EXPORT_PREFIX[] = "/ProfilerExport";
const char EXPORT_DOMAIN[] = "/Export.Domain";
const char DOMAIN_PROFILER[] = "Profiler";
const char TIME_UNUSED[] = "0";
const char XML_FORMAT_NAME[] = "XML";

const char NOTE_AREA_FLAGS[] = "Area Flags:";
const char NOTE_FLAGS_UNUSED[] = "\nThe following flags are not used, because area scope != EAreaAll";
const char NOTE_AREA_FILTERS[] = "Area Filters:";
const char NOTE_FILTERS_UNUSED[] = "\nFilters are not used, because area scope != EAreaFilter";
const char NOTE_TIME_INTERVAL[] = "Time interval:";
const char NOTE_TIME_UNUSED[] = "\nStartTime and endTime are not used, because time scope != ETimeBetweenMarkers";
const char NOTE_CONTEXT_FILTER[] = "Context filter:";
const char NOTE_CONTEXT_UNUSED[] = "\nContext filter is not used, because context scope != EContextCurrent";

const char *flag(bool value)
{
    return value ? "1" : "0";
}

// A time that fits 32 bits goes as the number the IDE expects; any other
// as its 64-bit text, so that the export never covers a window cut to its
// low bits.
void setTimeOption(CIDEController &ide, const std::string &url, int64_t time)
{
    // 4294967295 still takes the DWORD branch, while 4294967296 and -1 go on as int64_t. Cast to
    // DWORD, 4294967296 would become 0 and -1 would become 4294967295.
    if (time >= 0 && time <= static_cast<int64_t>(std::numeric_limits<DWORD>::max())) {
        ide.setOption(url, static_cast<DWORD>(time));
    } else {
        ide.setOption(url, time);
    }
}

}  // namespace

// Strings start empty and the format object starts null, which setOptions later replaces with an
// XML format. The context scope starts at EContextNeutral, which is not the enumeration's zero
// value, so zeroing the fields would not give the same defaults.
CProfilerExportConfig::CProfilerExportConfig()
    : m_isLaunchViewer(false),
      m_isSaveStatistics(true),
      m_isSaveTimeline(false),
      m_isSaveInfo(true),
      m_isExportActiveAreasOnly(false),
      m_isExportFunctions(true),
      m_isExportData(true),
      m_isExportAUX(true),
      m_contextScope(EContextNeutral),
      m_startTime(0),
      m_endTime(0),
      m_areaScope(EAreaAll),
      m_timeScope(ETimeAll),
      m_partitionNameMode(EPNameAuto)
{
}

CProfilerExportConfig &CProfilerExportConfig::setFileName(const std::string &fileName)
{
    m_fileName = fileName;
    return *this;
}

// The pointer is shared, not the format copied, so changes the caller makes to the format
// afterwards still count until setOptions runs. Passing null goes back to the default XML format.
CProfilerExportConfig &CProfilerExportConfig::setFormatter(const CProfilerFormatBaseSPtr &formatter)
{
    m_formatter = formatter;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setAreaScope(EAreaScope areaScope)
{
    m_areaScope = areaScope;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setAreaExportSections(bool isExportFunctions, bool isExportData,
                                                                    bool isExportAUX)
{
    m_isExportFunctions = isExportFunctions;
    m_isExportData = isExportData;
    m_isExportAUX = isExportAUX;
    return *this;
}

// The lines flag sits in second place, so the meaning of the later arguments shifts against the
// three-argument overload: (true, false, true, false) here equals (true, true, false) there. A
// true lines flag throws before a field is changed, so the earlier sections stay in force.
CProfilerExportConfig &CProfilerExportConfig::setAreaExportSections(bool isExportFunctions, bool isExportLines,
                                                                    bool isExportData, bool isExportAUX)
{
    if (isExportLines) {
        VELM_THROW(IllegalArgumentException, MSG_EXPORT_LINES);
    }
    return setAreaExportSections(isExportFunctions, isExportData, isExportAUX);
}

CProfilerExportConfig &CProfilerExportConfig::setExportActiveAreasOnly(bool isExportActiveAreasOnly)
{
    m_isExportActiveAreasOnly = isExportActiveAreasOnly;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setTimeScope(ETimeScope timeScope)
{
    m_timeScope = timeScope;
    return *this;
}

// Storing a filter leaves the area scope as it is. The filters count only with EAreaFilter, which
// has to be chosen through setAreaScope.
CProfilerExportConfig &CProfilerExportConfig::setFunctionsFilter(const std::string &filter)
{
    m_functionsFilter = filter;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setVariablesFilter(const std::string &filter)
{
    m_variablesFilter = filter;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setAUXFilter(const std::string &filter)
{
    m_auxFilter = filter;
    return *this;
}

// Neither the order nor the sign of the two times is checked, and the time scope is not switched.
// Without setTimeScope(ETimeBetweenMarkers), setOptions writes "0" for both ends instead of these
// values.
CProfilerExportConfig &CProfilerExportConfig::setTimeFilter(int64_t startTime, int64_t endTime)
{
    m_startTime = startTime;
    m_endTime = endTime;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setContextFilter(const std::string &filter)
{
    m_contextFilter = filter;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setLaunchViewer(bool isLaunchViewer)
{
    m_isLaunchViewer = isLaunchViewer;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setSaveStatistics(bool isSaveStatistics)
{
    m_isSaveStatistics = isSaveStatistics;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setSaveInfo(bool isSaveInfo)
{
    m_isSaveInfo = isSaveInfo;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setSaveTimeline(bool isSaveTimeline)
{
    m_isSaveTimeline = isSaveTimeline;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setContextScope(EContextScope contextScope)
{
    m_contextScope = contextScope;
    return *this;
}

CProfilerExportConfig &CProfilerExportConfig::setExportPartitionNameMode(EExportPartitionNameMode mode)
{
    m_partitionNameMode = mode;
    return *this;
}

// The returned words are the option values sent to the IDE as well as the text shown by toString,
// so rewording one changes the export. A value without a case, such as 5, leaves the switch and
// throws with the number attached.
std::string CProfilerExportConfig::getAreaScopeAsStr() const
{
    switch (m_areaScope) {
    case EAreaAll:
        return "All";
    case EAreaFilter:
        return "Filter";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_AREA_SCOPE)
        .addData("profilerAreaScope", static_cast<int>(m_areaScope));
}

std::string CProfilerExportConfig::getContextScopeAsStr() const
{
    switch (m_contextScope) {
    case EContextAll:
        return "All";
    case EContextNeutral:
        return "Neutral";
    case EContextCurrent:
        return "Current";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_CONTEXT_SCOPE)
        .addData("exportContextScope", static_cast<int>(m_contextScope));
}

// These texts contain blanks and go to the IDE exactly as spelled here, so they are option values
// and not just labels.
std::string CProfilerExportConfig::getTimeScopeAsStr() const
{
    switch (m_timeScope) {
    case ETimeAll:
        return "Entire session";
    case ETimeBetweenMarkers:
        return "Between markers";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_TIME_SCOPE)
        .addData("profilerTimeScope", static_cast<int>(m_timeScope));
}

// A new enumerator needs its own case here, or both setOptions and toString throw for it.
std::string CProfilerExportConfig::getExportPartitionNameModeAsStr() const
{
    switch (m_partitionNameMode) {
    case EPNameAuto:
        return "Auto";
    case EPNameAlways:
        return "Always";
    case EPNameNever:
        return "Never";
    case EPNameConfigName:
        return "ConfigName";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_PARTITION_NAME_MODE)
        .addData("exportPartitionNameMode", static_cast<int>(m_partitionNameMode));
}

// The parameter fileName names the document whose options are written, while m_fileName is the
// file the export goes to. The two are independent, and the document name enters the path
// unquoted.
void CProfilerExportConfig::setOptions(CIDEController &ideController, const std::string &fileName)
{
    const std::string prefix = DOCUMENT_PREFIX + fileName + EXPORT_PREFIX;
    const std::string exportPrefix = prefix + ".Export.";
    const std::string scopePrefix = prefix + ".Scope.";
    ideController.setOption(exportPrefix + "FileName", m_fileName);
    ideController.setOption(exportPrefix + "LaunchViewer", m_isLaunchViewer);
    ideController.setOption(exportPrefix + "SaveStatistics", m_isSaveStatistics);
    ideController.setOption(exportPrefix + "SaveInfo", m_isSaveInfo);
    ideController.setOption(exportPrefix + "SaveTimeline", m_isSaveTimeline);
    // The scope and mode texts are made while writing. An invalid mode throws here after the five
    // options above have already been set, and they are not rolled back.
    ideController.setOption(exportPrefix + "ExportPartitionName", getExportPartitionNameModeAsStr());
    ideController.setOption(scopePrefix + "ContextScope", getContextScopeAsStr());
    ideController.setOption(scopePrefix + "ActiveOnly", m_isExportActiveAreasOnly);
    ideController.setOption(scopePrefix + "AreaScope", getAreaScopeAsStr());
    // Filters and section flags are written whatever the area scope is, so values from an earlier
    // export of the same document are replaced and cannot linger.
    ideController.setOption(scopePrefix + "FuncFilter", m_functionsFilter);
    ideController.setOption(scopePrefix + "DataFilter", m_variablesFilter);
    ideController.setOption(scopePrefix + "AUXFilter", m_auxFilter);
    ideController.setOption(scopePrefix + "Functions", m_isExportFunctions);
    ideController.setOption(scopePrefix + "Data", m_isExportData);
    ideController.setOption(scopePrefix + "AUX", m_isExportAUX);
    ideController.setOption(scopePrefix + "TimeScope", getTimeScopeAsStr());
    // Both ends are written in either case. Outside ETimeBetweenMarkers they are reset to "0",
    // which overwrites the limits of an earlier export.
    if (m_timeScope == ETimeBetweenMarkers) {
        setTimeOption(ideController, scopePrefix + "TimeFrom", m_startTime);
        setTimeOption(ideController, scopePrefix + "TimeTo", m_endTime);
    } else {
        ideController.setOption(scopePrefix + "TimeFrom", TIME_UNUSED);
        ideController.setOption(scopePrefix + "TimeTo", TIME_UNUSED);
    }
    // The format has to exist before its type can be read below. The new object is kept in
    // m_formatter, which is why this method is not const. Its defaults, no binary time line and no
    // indent, fit CProfilerData2::createInstance, which sets no format and reads the result with
    // isBinaryTimeline false.
    if (!m_formatter) {
        m_formatter = std::make_shared<CProfilerXMLExportFormat>();
    }
    ideController.setOption(exportPrefix + "Type", m_formatter->getExportFormatAsStr());
    // Virtual call with the same document name: the CSV and XML formats write their options here,
    // while the Text, Text1 and BTF formats write nothing.
    m_formatter->setOptions(ideController, fileName);
    // The domain belongs to the document itself, not to the branch below EXPORT_PREFIX: for Perf
    // it is "/Document/Perf/Export.Domain". Coming last, it stays unset if a step above throws.
    ideController.setOption(DOCUMENT_PREFIX + fileName + EXPORT_DOMAIN, DOMAIN_PROFILER);
}

std::string CProfilerExportConfig::toString() const
{
    // All four conversions run first, so an invalid value throws before text is put together.
    const std::string areaScope = getAreaScopeAsStr();
    const std::string timeScope = getTimeScopeAsStr();
    const std::string contextScope = getContextScopeAsStr();
    const std::string partitionNameMode = getExportPartitionNameModeAsStr();

    std::string text = "fileName: " + m_fileName;
    // Being const, this method does not create the default format; it names XML, the format
    // setOptions would make.
    text += "\nexportFormat: " + (m_formatter ? m_formatter->getExportFormatAsStr() : std::string(XML_FORMAT_NAME));
    text += std::string("\nisLaunchViewer: ") + flag(m_isLaunchViewer);
    text += std::string("\nisSaveStatistics: ") + flag(m_isSaveStatistics);
    text += std::string("\nisSaveTimeline: ") + flag(m_isSaveTimeline);
    text += std::string("\nisSaveInfo: ") + flag(m_isSaveInfo);

    text += "\nareaScope: " + areaScope + (m_areaScope == EAreaAll ? NOTE_AREA_FLAGS : NOTE_FLAGS_UNUSED);
    // Flags and filters are both listed whatever the scope, so stored values that have no effect
    // remain visible next to the note that says so.
    text += std::string("\n  isExportFunctions: ") + flag(m_isExportFunctions);
    text += std::string("\n  isExportData: ") + flag(m_isExportData);
    text += std::string("\n  isExportAUX: ") + flag(m_isExportAUX);
    text += m_areaScope == EAreaFilter ? NOTE_AREA_FILTERS : NOTE_FILTERS_UNUSED;
    text += "\n  functionsFilter: " + m_functionsFilter;
    text += "\n  variablesFilter: " + m_variablesFilter;
    text += "\n  auxFilter: " + m_auxFilter;

    text += "\ntimeScope: " + timeScope + (m_timeScope == ETimeBetweenMarkers ? NOTE_TIME_INTERVAL : NOTE_TIME_UNUSED);
    // Times are shown as stored, in full signed 64-bit form, even when setOptions would write "0"
    // for them.
    text += "\n  startTime: " + std::to_string(m_startTime);
    text += "\n  endTime: " + std::to_string(m_endTime);

    text += "\ncontextScope: " + contextScope +
            (m_contextScope == EContextCurrent ? NOTE_CONTEXT_FILTER : NOTE_CONTEXT_UNUSED);
    text += "\nexportPartitionNameMode: " + partitionNameMode;
    text += "\n  contextFilter: " + m_contextFilter;
    return text;
}

}  // namespace velm
