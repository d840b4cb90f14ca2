/*
 * Keeps the report settings as sections of a YAML record and gives typed access to them. One table
 * ties each section to its key and type, and to a default or a list of names where it has one.
 * parsingEnd rewrites old forms into the current sections, so the getters need not know about
 * them. User information is one map, which the custom-time conversion also writes to. The report
 * path is worked out from the test file's name, so that name must be set before
 * getAbsReportFileName is called.
 */
#include "testspec/ctestreportconfig.h"

#include "core/cpath.h"
#include "core/iexception.h"
#include "execution/ctesthostvars.h"

namespace velm {

const char *const BUILT_IN_XSLT_PREFIX = "<built-in>";
const char *const DEFAULT_XSLT_NAME = "velmoraTestReport.xslt";
const char *const DEFAULT_CSS_NAME = "blue.css";
const char *const CVRG_TO_COBERTURA_XSLT_FNAME = "velmCvrgToCobertura.xslt";
const char *const TMP_XSLT_CSS_EXTENSION = ".tmp~";

namespace {

// Old stylesheet names that convertOldStylesheet looks for after the built-in prefix. Each stood
// for a colour, which is now chosen by the CSS file.
const char *const OLD_BLUE_XSLT = "queltResult.blue.xslt";
const char *const OLD_GRAY_XSLT = "queltResult.gray.xslt";

// Text of blanks alone gives an empty string. For " ab " the first kept position is 1 and the last
// is 2, so the length is 2 - 1 + 1 = 2.
std::string trimmed(const std::string &text)
{
    const char *const blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

// The names in these three lists stand in the order of their enumerators, so "csv" at position 2
// matches FMT_CSV; a new format needs its place in both. The null pointer marks the end, because
// the class tables receive a bare pointer without a length.
const char *const CTestReportConfig::s_reportContents[] = {"full", "errorsOnly", nullptr};
const char *const CTestReportConfig::s_outputFormats[] = {"xml", "yaml", "csv", "xls", "xlsx",
                                                          nullptr};
const char *const CTestReportConfig::s_htmlViewModes[] = {"all", "errorsOnly", nullptr};

const CTestBase::SClassTables &CTestReportConfig::classTables()
{
    // Filled once, on the first call; later calls return the same tables.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        // The two link keys differ in their second letter alone: "iaAbsPathForLinks" is the old
        // spelling, "isAbsPathForLinks" the current one.
        const struct {
            int section;
            const char *key;
            ETestObjType type;
        } sections[] = {
            {E_SECTION_PROBANTA_VERSION, "probantaVersion", EYAMLScalar},
            {E_SECTION_CORVANE_VERSION, "corvaneVersion", EYAMLScalar},
            {E_SECTION_REPORT_CONTENTS, "reportContents", EYAMLEnum},
            {E_SECTION_OUTPUT_FORMAT, "outFormat", EYAMLEnum},
            {E_SECTION_FILE_NAME, "fileName", EYAMLScalar},
            {E_SECTION_YSPEC_FILE_NAME, "yspecFileName", EYAMLScalar},
            {E_SECTION_XML_XSLT_FOR_FULL_REPORT, "xsltFull", EYAMLScalar},
            {E_SECTION_XML_XSLT_FOR_ERRORS, "xsltErrors", EYAMLScalar},
            {E_SECTION_XML_LOGO_IMAGE, "xmlLogoImage", EYAMLScalar},
            {E_SECTION_XML_REPORT_HEADER, "xmlReportHeader", EYAMLScalar},
            {E_SECTION_CSS_FILE, "cssFile", EYAMLScalar},
            {E_SECTION_IS_EMBED_XML_XSLT_CSS, "isEmbeddedXsltCss", EYAMLBool},
            {E_SECTION_IS_CREATE_HTML, "isCreateHtml", EYAMLBool},
            {E_SECTION_CSV_SEPARATOR, "csvSeparator", EYAMLScalar},
            {E_SECTION_CSV_IS_HEADER_LINE, "isCSVHeaderLine", EYAMLBool},
            {E_SECTION_XLS_IS_VERTICAL_HEADER, "isXLSVerticalHeader", EYAMLBool},
            {E_SECTION_IS_INCLUDE_TEST_SPEC, "isIncludeTestSpec", EYAMLBool},
            {E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO, "iaAbsPathForLinks", EYAMLBool},
            {E_SECTION_IS_ABS_PATHS_FOR_LINK, "isAbsPathForLinks", EYAMLBool},
            {E_SECTION_HTML_VIEW_MODE, "htmlViewMode", EYAMLEnum},
            {E_SECTION_TEST_INFO, "testInfo", EYAMLMap},
            {E_SECTION_IS_USE_CUSTOM_TIME, "useCustomTime", EYAMLBool},
        };
        for (const auto &section : sections) {
            tables.keys[section.section] = CYAMLScalar(section.key);
            tables.types[section.section] = section.type;
        }
        tables.defaults[E_SECTION_REPORT_CONTENTS] = RCONFIG_FULL;
        tables.defaults[E_SECTION_OUTPUT_FORMAT] = FMT_XML;
        tables.defaults[E_SECTION_CSV_IS_HEADER_LINE] = 1;
        tables.defaults[E_SECTION_XLS_IS_VERTICAL_HEADER] = 1;
        tables.defaults[E_SECTION_HTML_VIEW_MODE] = HTML_VIEW_ALL;
        // Each section typed EYAMLEnum above has its list of names here; a new enum section needs
        // an entry too.
        tables.enums[E_SECTION_REPORT_CONTENTS] = s_reportContents;
        tables.enums[E_SECTION_OUTPUT_FORMAT] = s_outputFormats;
        tables.enums[E_SECTION_HTML_VIEW_MODE] = s_htmlViewModes;
        tables.deprecatedIds.insert(E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO);
    });
    return tables;
}

CTestReportConfig::CTestReportConfig() : CTestReportConfig(CTestBaseSPtr()) {}

CTestReportConfig::CTestReportConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestReportConfig::~CTestReportConfig() = default;

CTestBaseSPtr CTestReportConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestReportConfig>(parent);
}

CTestReportConfigSPtr CTestReportConfig::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestReportConfigSPtr();
    CTestReportConfigSPtr config = recordCast<CTestReportConfig>(testBase);
    if (!config)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestReportConfig.");
    return config;
}

CTestReportConfig::EReportContents CTestReportConfig::getReportContents()
{
    return static_cast<EReportContents>(getEnumTagValue(E_SECTION_REPORT_CONTENTS));
}

void CTestReportConfig::setReportContents(EReportContents contents)
{
    checkConst();
    setEnumTagValue(E_SECTION_REPORT_CONTENTS, contents);
}

CTestReportConfig::EOutputFormat CTestReportConfig::getOutputFormat()
{
    return static_cast<EOutputFormat>(getEnumTagValue(E_SECTION_OUTPUT_FORMAT));
}

void CTestReportConfig::setOutputFormat(EOutputFormat format)
{
    checkConst();
    setEnumTagValue(E_SECTION_OUTPUT_FORMAT, format);
}

// Quotes left in the stored text would become part of the file name, so the four setters of file
// names share this step. convertOldStylesheet writes its sections directly, as its names carry no
// quotes.
void CTestReportConfig::setUnquoted(int section, const std::string &text)
{
    setTagValue(section, CUtil::unquote(text));
}

void CTestReportConfig::setFileName(const std::string &fileName)
{
    setUnquoted(E_SECTION_FILE_NAME, fileName);
}

void CTestReportConfig::setYspecFileName(const std::string &fileName)
{
    setUnquoted(E_SECTION_YSPEC_FILE_NAME, fileName);
}

void CTestReportConfig::setXsltForFullReport(const std::string &fileName)
{
    setUnquoted(E_SECTION_XML_XSLT_FOR_FULL_REPORT, fileName);
}

void CTestReportConfig::setXsltForErrors(const std::string &fileName)
{
    setUnquoted(E_SECTION_XML_XSLT_FOR_ERRORS, fileName);
}

void CTestReportConfig::getUserInfo(StrStrMap &userInfo)
{
    // The section is read as const, so asking for user information does not add an empty section
    // to the record. The object lives until the end of the statement, long enough for the entries
    // to be copied out.
    getYAMLObj(E_SECTION_TEST_INFO, true)->getMap().getStrStrMap(userInfo);
}

bool CTestReportConfig::hasUserInfo(const std::string &key)
{
    return containsMapEntry(E_SECTION_TEST_INFO, key);
}

// Common entry for everything that changes user information. The reference points into the
// section's object, so it must not be kept after the section is removed or replaced.
CYAMLMap &CTestReportConfig::userInfoMap()
{
    checkConst();
    return getYAMLObj(E_SECTION_TEST_INFO, false)->getMap();
}

void CTestReportConfig::addUserInfo(const std::string &key, const std::string &value)
{
    CYAMLMap &userInfo = userInfoMap();
    CYAMLObjectSPtr scalar = std::make_shared<CYAMLScalar>(value);
    if (userInfo.contains(key))
        // The key keeps its place and its comments.
        userInfo.replace(CYAMLScalar(userInfo.getKeyRef(key)), scalar);
    else
        userInfo.put(CYAMLScalar(key), scalar);
}

void CTestReportConfig::clearDynamicUserItems()
{
    CYAMLMap &userInfo = userInfoMap();
    // The loop runs over a copy of the keys, because it removes entries from the map as it goes.
    // "_run" is removed, while "run_1" stays, as only the first character counts.
    const StrVector keys = userInfo.getKeys();
    for (const std::string &key : keys) {
        if (!key.empty() && key[0] == DYNAMIC_PREFIX)
            userInfo.removeEntry(key);
    }
}

// Without a test file there is no base for a relative report name, so an empty name is refused
// instead of falling back to some other folder.
std::string CTestReportConfig::getAbsReportFileName()
{
    std::string testFile = getYspecFileName();
    if (testFile.empty())
        VELM_THROW(IllegalArgumentException, "Name of 'yspec' file with test cases is empty. "
                                             "Please make sure that test cases are saved.");
    const std::string folder = CPath::getCanonicalPath(testFile);
    try {
        return CPath::getAbsolutePath(getFileName(), folder);
    } catch (IllegalArgumentException &e) {
        // A name that the path refuses says where a test file gave it.
        addSourcePlace(e, *getYAMLObj(E_SECTION_FILE_NAME, true));
        // Rethrows the same exception object, which now carries the source place, since it was
        // caught by reference.
        throw;
    }
}

// After parsingEnd the errors-only stylesheet is empty, so RCONFIG_ERRORS_ONLY gives an empty name
// until setXsltForErrors has been called.
std::string CTestReportConfig::getSelectedXsltFileName()
{
    EReportContents contents = getReportContents();
    switch (contents) {
    case RCONFIG_FULL:
        return getXsltForFullReport();
    case RCONFIG_ERRORS_ONLY:
        return getXsltForErrors();
    }
    // Reached when the stored number is neither of the two enumerators; the number goes into the
    // exception.
    throw VELM_EXC(IllegalStateException, "Invalid report type! It should be FULL or ERRORS ONLY!")
        .addData("reportType", static_cast<int>(contents));
}

// The links key comes first because its conversion can refuse the record; the other sections are
// then still as they were read.
void CTestReportConfig::parsingEnd()
{
    convertDeprecatedLinksKey();
    convertCustomTime();
    convertOldStylesheet();
    // A loaded configuration never keeps an errors-only stylesheet.
    setTagValue(E_SECTION_XML_XSLT_FOR_ERRORS, "");
}

// Runs the check for old and new keys by itself, without converting anything.
void CTestReportConfig::refuseAsWritten()
{
    refuseOldAndNewLinksKey();
}

void CTestReportConfig::refuseOldAndNewLinksKey()
{
    // Both keys must hold text to be refused; a key with an empty value counts as not given.
    if (!getTagValue(E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO).empty() &&
        !getTagValue(E_SECTION_IS_ABS_PATHS_FOR_LINK).empty())
        throw VELM_EXC(IllegalStateException,
                       "Both deprecated and new tags are defined. Please remove the deprecated one!")
            .addData("deprecated", getTagName(E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO))
            .addData("replacement", getTagName(E_SECTION_IS_ABS_PATHS_FOR_LINK));
}

void CTestReportConfig::convertDeprecatedLinksKey()
{
    std::string oldValue = getTagValue(E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO);
    if (oldValue.empty())
        return;
    // Has to come before the move, which would otherwise overwrite a value given under the new
    // key.
    refuseOldAndNewLinksKey();
    // The value moves with its comments.
    setSectionValue(E_SECTION_IS_ABS_PATHS_FOR_LINK,
                    getSectionValue(E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO, true));
    // shared_from_this needs the record to be owned by a shared pointer, as one made by
    // createInstance is.
    copyCommentsFromSection(E_SECTION_IS_ABS_PATHS_FOR_LINK, E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO,
                            shared_from_this());
    // Removed last, because the value and the comments are both read from the old section.
    removeValue(E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO);
}

// A switch set to true becomes the user entries "date" and "time" with the reserved host variables
// as values, replacing entries of the same names. A switch set to false adds nothing.
void CTestReportConfig::convertCustomTime()
{
    if (!isSectionSet(E_SECTION_IS_USE_CUSTOM_TIME))
        return;
    if (isTrue(E_SECTION_IS_USE_CUSTOM_TIME)) {
        addUserInfo("date", CTestHostVars::RESERVED_DATE);
        addUserInfo("time", CTestHostVars::RESERVED_TIME);
    }
    // The switch goes in both cases; if it stayed, another parsingEnd would write the two entries
    // again over later changes.
    removeValue(E_SECTION_IS_USE_CUSTOM_TIME);
}

// "<built-in> queltResult.gray.xslt" becomes "<built-in> velmoraTestReport.xslt" with the CSS file
// "<built-in> gray.css". A stylesheet without the prefix, or with another name after it, is left
// alone together with its CSS file.
void CTestReportConfig::convertOldStylesheet()
{
    std::string xslt = getXsltForFullReport();
    if (!CUtil::startsWith(xslt, BUILT_IN_XSLT_PREFIX))
        return;
    // Trimming makes the blanks after the prefix optional, so "<built-in>queltResult.blue.xslt" is
    // recognised as well.
    std::string name = trimmed(xslt.substr(std::string(BUILT_IN_XSLT_PREFIX).size()));
    // The CSS names begin with a blank because they are joined straight onto the prefix below.
    const char *css = nullptr;
    if (name == OLD_BLUE_XSLT)
        css = " blue.css";
    else if (name == OLD_GRAY_XSLT)
        css = " gray.css";
    else
        return;
    setTagValue(E_SECTION_XML_XSLT_FOR_FULL_REPORT,
                std::string(BUILT_IN_XSLT_PREFIX) + " " + DEFAULT_XSLT_NAME);
    // Replaces whatever CSS file was set beside the old stylesheet, since the old name decides the
    // colour.
    setTagValue(E_SECTION_CSS_FILE, std::string(BUILT_IN_XSLT_PREFIX) + css);
}

} // namespace velm
