/*
 * Collects the settings of a coverage export and writes them as options of an analyzer document.
 * The setters only store a value and return the object, so calls can be chained; nothing reaches
 * the IDE before setOptions. That method derives the option paths from the document's name and
 * writes the export settings first, then those information texts that were set. setOptions and
 * toString both take the format from formatText, so they agree on the default.
 */
#include "analyzers/ccoverageexportconfig.h"

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/cdocumentcontroller.h"
#include "controllers/cidecontroller.h"

namespace velm {

namespace {

// Ends in a dot because the name of the option follows directly, as in
// "/Coverage.Export.FileName".
const char EXPORT_PREFIX[] = "/Coverage.Export.";
// A complete option name, put straight after the document's URL and not after EXPORT_PREFIX.
const char EXPORT_DOMAIN[] = "/Export.Domain";
const char DOMAIN_COVERAGE[] = "Coverage";
const char INFO_PREFIX[] = "/Info.";
// The IDE exports everything; the scope field only shows in toString.
const char SCOPE_ALL[] = "All";
const char DEFAULT_VARIANT[] = "default";

}  // namespace

// The flags have no initial value of their own in the class, so a flag left out of this list would
// be indeterminate. A new include flag needs an entry here, in setOptions and in toString.
CCoverageExportConfig::CCoverageExportConfig()
    : m_exportScope(EScopeAll),
      m_strFormatVariant(DEFAULT_VARIANT),
      m_isTestIdSet(false),
      m_isDescriptionSet(false),
      m_isCommentSet(false),
      m_isSoftwareSet(false),
      m_isHardwareSet(false),
      m_isLaunchViewer(false),
      m_isExportModules(true),
      m_isExportModuleLines(false),
      m_isExportSources(false),
      m_isExportFunctions(true),
      m_isExportFunctionLines(false),
      m_isExportFunctionAsm(false),
      m_isExportAsm(false),
      m_isExportRange(false)
{
}

CCoverageExportConfig &CCoverageExportConfig::setFileName(const std::string &fileName)
{
    m_strFileName = fileName;
    return *this;
}

// The formatter is shared and asked for its format only when the options are written or shown. A
// formatter with an invalid format is therefore accepted here and throws later, in setOptions or
// toString.
CCoverageExportConfig &CCoverageExportConfig::setFormatter(CCoverageFormatBaseSPtr formatter)
{
    m_formatter = formatter;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setFormatVariant(const std::string &formatVariant)
{
    m_strFormatVariant = formatVariant;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setLaunchViewer(bool isLaunchViewer)
{
    m_isLaunchViewer = isLaunchViewer;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setExportModules(bool isExport)
{
    m_isExportModules = isExport;
    return *this;
}

// Each include flag is stored on its own: turning on module lines does not turn on modules, nor
// does turning off modules clear the lines.
CCoverageExportConfig &CCoverageExportConfig::setExportModuleLines(bool isExport)
{
    m_isExportModuleLines = isExport;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setExportSources(bool isExport)
{
    m_isExportSources = isExport;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setExportFunctions(bool isExport)
{
    m_isExportFunctions = isExport;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setExportFunctionLines(bool isExport)
{
    m_isExportFunctionLines = isExport;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setExportFunctionAsm(bool isExport)
{
    m_isExportFunctionAsm = isExport;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setExportAsm(bool isExport)
{
    m_isExportAsm = isExport;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setExportRanges(bool isExport)
{
    m_isExportRange = isExport;
    return *this;
}

// The filter text is passed on unchecked, and an empty one is written as well, so it replaces a
// filter that the document had before.
CCoverageExportConfig &CCoverageExportConfig::setModulesFilter(const std::string &filter)
{
    m_strModulesFilter = filter;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setFunctionsFilter(const std::string &filter)
{
    m_strFunctionsFilter = filter;
    return *this;
}

// The flag, not the text, decides whether the option is written. No setter clears it again, so a
// configuration without a test id has to start from a new object. The four setters below work the
// same way.
CCoverageExportConfig &CCoverageExportConfig::setTestId(const std::string &testId)
{
    m_strTestId = testId;
    m_isTestIdSet = true;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setDescription(const std::string &description)
{
    m_strDescription = description;
    m_isDescriptionSet = true;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setComment(const std::string &comment)
{
    m_strComment = comment;
    m_isCommentSet = true;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setSoftware(const std::string &software)
{
    m_strSoftware = software;
    m_isSoftwareSet = true;
    return *this;
}

CCoverageExportConfig &CCoverageExportConfig::setHardware(const std::string &hardware)
{
    m_strHardware = hardware;
    m_isHardwareSet = true;
    return *this;
}

// The single place where a missing formatter turns into XML.
std::string CCoverageExportConfig::formatText() const
{
    return m_formatter ? m_formatter->getExportFormatAsStr() : CAnalyzerDocController::exportCCAsXML;
}

// The fileName argument names the document whose options are written; the file to export to is
// m_strFileName. The two are independent.
void CCoverageExportConfig::setOptions(CIDEController &ideController, const std::string &fileName) const
{
    const std::string url = CDocumentController::getDocumentOptionURL(fileName);
    const std::string prefix = url + EXPORT_PREFIX;
    // The format text is worked out before the first option is written, so an invalid format
    // throws with the document's options untouched.
    ideController.setOption(prefix + "Format", formatText());
    ideController.setOption(prefix + "FormatVariant", m_strFormatVariant);
    ideController.setOption(prefix + "Scope", SCOPE_ALL);
    ideController.setOption(prefix + "FileName", m_strFileName);
    ideController.setOption(prefix + "LaunchViewer", m_isLaunchViewer);
    // The include flags are written even when false; otherwise a true value from an earlier export
    // of the same document would remain in force.
    ideController.setOption(prefix + "IncludeModules", m_isExportModules);
    ideController.setOption(prefix + "IncludeModuleLines", m_isExportModuleLines);
    ideController.setOption(prefix + "IncludeSources", m_isExportSources);
    ideController.setOption(prefix + "IncludeFunctions", m_isExportFunctions);
    ideController.setOption(prefix + "IncludeFunctionLines", m_isExportFunctionLines);
    ideController.setOption(prefix + "IncludeFunctionAsm", m_isExportFunctionAsm);
    ideController.setOption(prefix + "IncludeAsm", m_isExportAsm);
    ideController.setOption(prefix + "IncludeRange", m_isExportRange);
    ideController.setOption(prefix + "FilterModules", m_strModulesFilter);
    ideController.setOption(prefix + "FilterFunctions", m_strFunctionsFilter);
    ideController.setOption(url + EXPORT_DOMAIN, DOMAIN_COVERAGE);

    const std::string info = url + INFO_PREFIX;
    // An information text that was not set is skipped, so this call does not overwrite what the
    // document already holds for it.
    if (m_isTestIdSet) {
        ideController.setOption(info + "TestID", m_strTestId);
    }
    if (m_isSoftwareSet) {
        ideController.setOption(info + "Software", m_strSoftware);
    }
    if (m_isHardwareSet) {
        ideController.setOption(info + "Hardware", m_strHardware);
    }
    if (m_isDescriptionSet) {
        ideController.setOption(info + "Description", m_strDescription);
    }
    if (m_isCommentSet) {
        ideController.setOption(info + "Comments", m_strComment);
    }
}

// Joins the lines with line breaks and puts none after the last. For a new configuration the scope
// line reads "scope: 0" and isExportModules shows 1. An invalid format throws here too, through
// formatText.
std::string CCoverageExportConfig::toString() const
{
    // Yields a C string, which is why the labels below are made std::string first: two character
    // pointers can not be added.
    const auto flag = [](bool value) { return value ? "1" : "0"; };
    std::string text = "fileName: " + m_strFileName;
    text += "\nexportFormat: " + formatText();
    text += "\nformatVariant: " + m_strFormatVariant;
    text += "\nscope: " + std::to_string(static_cast<int>(m_exportScope));
    text += std::string("\nisLaunchViewer: ") + flag(m_isLaunchViewer);
    text += std::string("\nisExportModules: ") + flag(m_isExportModules);
    text += std::string("\nisExportModuleLines: ") + flag(m_isExportModuleLines);
    text += std::string("\nisExportSources: ") + flag(m_isExportSources);
    text += std::string("\nisExportFunctions: ") + flag(m_isExportFunctions);
    text += std::string("\nisExportFunctionLines: ") + flag(m_isExportFunctionLines);
    text += std::string("\nisExportFunctionAsm: ") + flag(m_isExportFunctionAsm);
    text += std::string("\nisExportAsm: ") + flag(m_isExportAsm);
    text += std::string("\nisExportRange: ") + flag(m_isExportRange);
    text += "\nmodulesFilter: " + m_strModulesFilter;
    text += "\nfunctionsFilter: " + m_strFunctionsFilter;
    return text;
}

}  // namespace velm
