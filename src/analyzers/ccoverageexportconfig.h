// The settings of one coverage export: file, format and variant, what the
// export includes, name filters and the information texts about the test.
// Written as the document's export options before every export.
#pragma once

#include <string>

#include "analyzers/ccoverageformatbase.h"

namespace velm {

class CIDEController;

class CCoverageExportConfig {
public:
    enum EExportScope : int { EScopeAll = 0, EScopeVisible = 1, EScopeConfigured = 2 };

    // XML with modules and functions, variant "default", no filters.
    CCoverageExportConfig();

    CCoverageExportConfig &setFileName(const std::string &fileName);
    // An empty formatter exports XML.
    CCoverageExportConfig &setFormatter(CCoverageFormatBaseSPtr formatter);
    CCoverageExportConfig &setFormatVariant(const std::string &formatVariant);
    CCoverageExportConfig &setLaunchViewer(bool isLaunchViewer);
    CCoverageExportConfig &setExportModules(bool isExport);
    CCoverageExportConfig &setExportModuleLines(bool isExport);
    CCoverageExportConfig &setExportSources(bool isExport);
    CCoverageExportConfig &setExportFunctions(bool isExport);
    CCoverageExportConfig &setExportFunctionLines(bool isExport);
    CCoverageExportConfig &setExportFunctionAsm(bool isExport);
    CCoverageExportConfig &setExportAsm(bool isExport);
    CCoverageExportConfig &setExportRanges(bool isExport);
    CCoverageExportConfig &setModulesFilter(const std::string &filter);
    CCoverageExportConfig &setFunctionsFilter(const std::string &filter);
    // The information texts are written only once set; an empty text set
    // here is written too.
    CCoverageExportConfig &setTestId(const std::string &testId);
    CCoverageExportConfig &setDescription(const std::string &description);
    CCoverageExportConfig &setComment(const std::string &comment);
    CCoverageExportConfig &setSoftware(const std::string &software);
    CCoverageExportConfig &setHardware(const std::string &hardware);

    const std::string &getFileName() const { return m_strFileName; }
    const std::string &getFormatVariant() const { return m_strFormatVariant; }
    bool isLaunchViewer() const { return m_isLaunchViewer; }
    bool isExportModules() const { return m_isExportModules; }
    bool isExportModuleLines() const { return m_isExportModuleLines; }
    bool isExportSources() const { return m_isExportSources; }
    bool isExportFunctions() const { return m_isExportFunctions; }
    bool isExportFunctionLines() const { return m_isExportFunctionLines; }
    bool isExportFunctionAsm() const { return m_isExportFunctionAsm; }
    bool isExportAsm() const { return m_isExportAsm; }
    bool isExportRange() const { return m_isExportRange; }
    const std::string &getModulesFilter() const { return m_strModulesFilter; }
    const std::string &getFunctionsFilter() const { return m_strFunctionsFilter; }
    const std::string &getTestId() const { return m_strTestId; }
    const std::string &getDescription() const { return m_strDescription; }
    const std::string &getComment() const { return m_strComment; }
    const std::string &getSoftware() const { return m_strSoftware; }
    const std::string &getHardware() const { return m_strHardware; }

    // Writes the export options of the document named fileName, in a fixed
    // order; options written before a failing write stay written.
    void setOptions(CIDEController &ideController, const std::string &fileName) const;
    // One "label: value" line per setting; the information texts are not shown.
    std::string toString() const;

private:
    std::string formatText() const;

    std::string m_strFileName;
    CCoverageFormatBaseSPtr m_formatter;
    EExportScope m_exportScope;
    std::string m_strFormatVariant;
    std::string m_strTestId;
    std::string m_strDescription;
    std::string m_strComment;
    std::string m_strSoftware;
    std::string m_strHardware;
    bool m_isTestIdSet;
    bool m_isDescriptionSet;
    bool m_isCommentSet;
    bool m_isSoftwareSet;
    bool m_isHardwareSet;
    bool m_isLaunchViewer;
    bool m_isExportModules;
    bool m_isExportModuleLines;
    bool m_isExportSources;
    bool m_isExportFunctions;
    bool m_isExportFunctionLines;
    bool m_isExportFunctionAsm;
    bool m_isExportAsm;
    bool m_isExportRange;
    std::string m_strModulesFilter;
    std::string m_strFunctionsFilter;
};

}  // namespace velm
