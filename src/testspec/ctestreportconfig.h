// How the results of a test run are reported: contents, format, report
// file, stylesheets, CSV and spreadsheet options, tool versions and free
// user information. The record only holds the values; the report writers
// read them.
#pragma once

#include <string>

#include "core/cutil.h"
#include "testspec/ctestbase.h"

namespace velm {

// A stylesheet or CSS name beginning with this prefix names a built-in one.
extern const char *const BUILT_IN_XSLT_PREFIX;
extern const char *const DEFAULT_XSLT_NAME;
extern const char *const DEFAULT_CSS_NAME;
extern const char *const CVRG_TO_COBERTURA_XSLT_FNAME;
// Appended to a stylesheet's path to name the copy that a report embeds.
extern const char *const TMP_XSLT_CSS_EXTENSION;

class CTestReportConfig;
typedef std::shared_ptr<CTestReportConfig> CTestReportConfigSPtr;
typedef std::shared_ptr<const CTestReportConfig> CTestReportConfigCSPtr;

class CTestReportConfig : public CTestBase {
public:
    enum ETestReportConfigSectionIds : int {
        E_SECTION_PROBANTA_VERSION,
        E_SECTION_CORVANE_VERSION,
        E_SECTION_REPORT_CONTENTS,
        E_SECTION_OUTPUT_FORMAT,
        E_SECTION_FILE_NAME,
        E_SECTION_YSPEC_FILE_NAME,
        E_SECTION_XML_XSLT_FOR_FULL_REPORT,
        E_SECTION_XML_XSLT_FOR_ERRORS,
        E_SECTION_XML_LOGO_IMAGE,
        E_SECTION_XML_REPORT_HEADER,
        E_SECTION_CSS_FILE,
        E_SECTION_IS_EMBED_XML_XSLT_CSS,
        E_SECTION_IS_CREATE_HTML,
        E_SECTION_CSV_SEPARATOR,
        E_SECTION_CSV_IS_HEADER_LINE,
        E_SECTION_XLS_IS_VERTICAL_HEADER,
        E_SECTION_IS_INCLUDE_TEST_SPEC,
        E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO,
        E_SECTION_IS_ABS_PATHS_FOR_LINK,
        E_SECTION_HTML_VIEW_MODE,
        E_SECTION_TEST_INFO,
        E_SECTION_IS_USE_CUSTOM_TIME
    };
    enum EReportContents : int { RCONFIG_FULL, RCONFIG_ERRORS_ONLY };
    enum EOutputFormat : int { FMT_XML, FMT_YAML, FMT_CSV, FMT_XLS, FMT_XLSX };
    enum EHTMLViewMode : int { HTML_VIEW_ALL, HTML_VIEW_ERROS_ONLY };

    // First character of the keys of user information that
    // clearDynamicUserItems removes.
    static constexpr char DYNAMIC_PREFIX = '_';

    CTestReportConfig();
    explicit CTestReportConfig(const CTestBaseSPtr &parent);
    ~CTestReportConfig() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Converts the old forms read: the misspelt links key, the custom-time
    // switch and the old built-in stylesheet names.
    void parsingEnd() override;
    static CTestReportConfigSPtr cast(const CTestBaseSPtr &testBase);

    std::string getProbantaVersion() { return getTagValue(E_SECTION_PROBANTA_VERSION); }
    void setProbantaVersion(const std::string &version)
    {
        setTagValue(E_SECTION_PROBANTA_VERSION, version);
    }
    std::string getCorvaneVersion() { return getTagValue(E_SECTION_CORVANE_VERSION); }
    void setCorvaneVersion(const std::string &version)
    {
        setTagValue(E_SECTION_CORVANE_VERSION, version);
    }
    EReportContents getReportContents();
    void setReportContents(EReportContents contents);
    EOutputFormat getOutputFormat();
    void setOutputFormat(EOutputFormat format);

    // The setters of file names drop single quotes around the name.
    std::string getFileName() { return getTagValue(E_SECTION_FILE_NAME); }
    void setFileName(const std::string &fileName);
    std::string getYspecFileName() { return getTagValue(E_SECTION_YSPEC_FILE_NAME); }
    void setYspecFileName(const std::string &fileName);
    std::string getXsltForFullReport() { return getTagValue(E_SECTION_XML_XSLT_FOR_FULL_REPORT); }
    void setXsltForFullReport(const std::string &fileName);
    std::string getXsltForErrors() { return getTagValue(E_SECTION_XML_XSLT_FOR_ERRORS); }
    void setXsltForErrors(const std::string &fileName);
    std::string getXmlReportHeader() { return getTagValue(E_SECTION_XML_REPORT_HEADER); }
    void setXmlReportHeader(const std::string &header)
    {
        setTagValue(E_SECTION_XML_REPORT_HEADER, header);
    }
    std::string getCssFile() { return getTagValue(E_SECTION_CSS_FILE); }

    // Bools read true only when set to true, whatever the class default.
    bool isEmbedXsltCss() { return isTrue(E_SECTION_IS_EMBED_XML_XSLT_CSS); }
    bool isCreateHtml() { return isTrue(E_SECTION_IS_CREATE_HTML); }
    std::string getCSVSeparator() { return getTagValue(E_SECTION_CSV_SEPARATOR); }
    void setCsvSeparator(const std::string &separator)
    {
        setTagValue(E_SECTION_CSV_SEPARATOR, separator);
    }
    bool isCSVHeaderLine() { return isTrue(E_SECTION_CSV_IS_HEADER_LINE); }
    void setCsvHeaderLine(bool isHeaderLine) { setBool(E_SECTION_CSV_IS_HEADER_LINE, isHeaderLine); }
    bool isXLSVerticalHeader() { return isTrue(E_SECTION_XLS_IS_VERTICAL_HEADER); }
    void setXLSVerticalHeader(bool isVertical) { setBool(E_SECTION_XLS_IS_VERTICAL_HEADER, isVertical); }
    bool isIncludeTestSpec() { return isTrue(E_SECTION_IS_INCLUDE_TEST_SPEC); }
    void setIncludeTestSpec(bool isInclude) { setBool(E_SECTION_IS_INCLUDE_TEST_SPEC, isInclude); }
    bool isAbsPathForLinks() { return isTrue(E_SECTION_IS_ABS_PATHS_FOR_LINK); }
    void setAbsPathForLinks(bool isAbsolute) { setBool(E_SECTION_IS_ABS_PATHS_FOR_LINK, isAbsolute); }

    // Puts every user-information entry into userInfo; its other entries
    // stay.
    void getUserInfo(StrStrMap &userInfo);
    // Replaces all user information with the YAML mapping given as text.
    void setUserInfo(const std::string &yamlMap) { setTagValue(E_SECTION_TEST_INFO, yamlMap); }
    bool hasUserInfo(const std::string &key);
    // Replaces the value of an existing key in its place, or appends the key.
    void addUserInfo(const std::string &key, const std::string &value);
    // Removes the entries whose keys begin with DYNAMIC_PREFIX.
    void clearDynamicUserItems();

    // The report file made absolute against the folder of the test file.
    std::string getAbsReportFileName();
    // The stylesheet of the selected report contents.
    std::string getSelectedXsltFileName();
    const std::string &getWarnings() const { return m_warnings; }

protected:
    void refuseAsWritten() override;

private:
    // The old key of absolute link paths beside the new one, which
    // parsingEnd refuses.
    void refuseOldAndNewLinksKey();
    bool isTrue(int section) { return getBoolTagValue(section) == E_TRUE; }
    void setBool(int section, bool value) { setBoolTagValue(section, value ? E_TRUE : E_FALSE); }
    void setUnquoted(int section, const std::string &text);
    CYAMLMap &userInfoMap();
    void convertDeprecatedLinksKey();
    void convertCustomTime();
    void convertOldStylesheet();

    std::string m_warnings;
    static const SClassTables &classTables();
    static const char *const s_reportContents[];
    static const char *const s_outputFormats[];
    static const char *const s_htmlViewModes[];
};

} // namespace velm
