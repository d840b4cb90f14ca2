// Report configuration: table, accessors, unquoting, user information,
// the report file's absolute name and the conversions after parsing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "core/cpath.h"
#include "core/iexception.h"
#include "testspec/ctestfilter.h"
#include "testspec/ctestreportconfig.h"
#include "yaml/cyamlutil.h"

using namespace velm;

namespace ctestreportconfig_test {
namespace {
// Checks the report configuration as data and as behaviour. The first tests cover the section
// table, the values of a fresh object, the setters and the text they produce, including the
// removal of quotes from file names and the handling of user information. A fixture with its own
// working folder then checks how the report file name is made absolute. The remaining tests parse
// older forms of the configuration, compare them with the form they are converted to, and confirm
// that const objects refuse changes.
typedef CTestReportConfig R;

// Parses into a new configuration. The conversions have run by the time it returns, so deprecated
// keys are already replaced; exceptions go through to the caller.
CTestReportConfigSPtr parseConfig(const std::string &yaml)
{
    auto config = std::make_shared<CTestReportConfig>();
    CYAMLUtil::parseTestBase(yaml, config);
    return config;
}

// The exception that parsing raised, with its cause, as one text.
std::string parseError(const std::string &yaml)
{
    try {
        parseConfig(yaml);
    } catch (const IException &e) {
        return e.toString();
    }
    // An empty result means that parsing succeeded, so a search for a message in it fails as it
    // should.
    return std::string();
}

TEST(CTestReportConfigTest, SectionsDefaultsAndConstants)
{
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {R::E_SECTION_PROBANTA_VERSION, "probantaVersion", CTestObject::EYAMLScalar},
        {R::E_SECTION_CORVANE_VERSION, "corvaneVersion", CTestObject::EYAMLScalar},
        {R::E_SECTION_REPORT_CONTENTS, "reportContents", CTestObject::EYAMLEnum},
        {R::E_SECTION_OUTPUT_FORMAT, "outFormat", CTestObject::EYAMLEnum},
        {R::E_SECTION_FILE_NAME, "fileName", CTestObject::EYAMLScalar},
        {R::E_SECTION_YSPEC_FILE_NAME, "yspecFileName", CTestObject::EYAMLScalar},
        {R::E_SECTION_XML_XSLT_FOR_FULL_REPORT, "xsltFull", CTestObject::EYAMLScalar},
        {R::E_SECTION_XML_XSLT_FOR_ERRORS, "xsltErrors", CTestObject::EYAMLScalar},
        {R::E_SECTION_XML_LOGO_IMAGE, "xmlLogoImage", CTestObject::EYAMLScalar},
        {R::E_SECTION_XML_REPORT_HEADER, "xmlReportHeader", CTestObject::EYAMLScalar},
        {R::E_SECTION_CSS_FILE, "cssFile", CTestObject::EYAMLScalar},
        {R::E_SECTION_IS_EMBED_XML_XSLT_CSS, "isEmbeddedXsltCss", CTestObject::EYAMLBool},
        {R::E_SECTION_IS_CREATE_HTML, "isCreateHtml", CTestObject::EYAMLBool},
        {R::E_SECTION_CSV_SEPARATOR, "csvSeparator", CTestObject::EYAMLScalar},
        {R::E_SECTION_CSV_IS_HEADER_LINE, "isCSVHeaderLine", CTestObject::EYAMLBool},
        {R::E_SECTION_XLS_IS_VERTICAL_HEADER, "isXLSVerticalHeader", CTestObject::EYAMLBool},
        {R::E_SECTION_IS_INCLUDE_TEST_SPEC, "isIncludeTestSpec", CTestObject::EYAMLBool},
        {R::E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO, "iaAbsPathForLinks", CTestObject::EYAMLBool},
        {R::E_SECTION_IS_ABS_PATHS_FOR_LINK, "isAbsPathForLinks", CTestObject::EYAMLBool},
        {R::E_SECTION_HTML_VIEW_MODE, "htmlViewMode", CTestObject::EYAMLEnum},
        {R::E_SECTION_TEST_INFO, "testInfo", CTestObject::EYAMLMap},
        {R::E_SECTION_IS_USE_CUSTOM_TIME, "useCustomTime", CTestObject::EYAMLBool},
    };
    auto config = std::make_shared<CTestReportConfig>();
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, config->getTagName(s.id));
        EXPECT_EQ(s.type, config->getSectionType(s.id));
    }
    IntVector ids;
    config->getSectionIds(ids);
    // The table above has 22 rows; the misspelt links key is missing from the regular ids and
    // appears only among the deprecated ones. The useCustomTime key still counts as regular,
    // although parsing removes it.
    EXPECT_EQ(21u, ids.size());
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), R::E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO));
    ids.clear();
    config->getDeprecatedSectionIds(ids);
    EXPECT_EQ(IntVector({R::E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO}), ids);

    EXPECT_EQ(1, config->getDefaultValue(R::E_SECTION_CSV_IS_HEADER_LINE));
    EXPECT_EQ(1, config->getDefaultValue(R::E_SECTION_XLS_IS_VERTICAL_HEADER));
    // The view mode constants are separate from those of the report contents, even though both
    // enumerations write errorsOnly.
    EXPECT_EQ(R::HTML_VIEW_ALL, config->getDefaultValue(R::E_SECTION_HTML_VIEW_MODE));
    EXPECT_EQ("errorsOnly", config->enum2Str(R::E_SECTION_REPORT_CONTENTS, R::RCONFIG_ERRORS_ONLY));
    EXPECT_EQ("xlsx", config->enum2Str(R::E_SECTION_OUTPUT_FORMAT, R::FMT_XLSX));
    EXPECT_EQ("errorsOnly", config->enum2Str(R::E_SECTION_HTML_VIEW_MODE, R::HTML_VIEW_ERROS_ONLY));

    // These texts end up in stored configurations or are matched against them, so they are pinned
    // literally here.
    EXPECT_STREQ("<built-in>", BUILT_IN_XSLT_PREFIX);
    EXPECT_STREQ("velmoraTestReport.xslt", DEFAULT_XSLT_NAME);
    EXPECT_STREQ("blue.css", DEFAULT_CSS_NAME);
    EXPECT_STREQ("velmCvrgToCobertura.xslt", CVRG_TO_COBERTURA_XSLT_FNAME);
    EXPECT_STREQ(".tmp~", TMP_XSLT_CSS_EXTENSION);
    EXPECT_EQ('_', R::DYNAMIC_PREFIX);
}

TEST(CTestReportConfigTest, FreshConfigAndAccessors)
{
    auto config = std::make_shared<CTestReportConfig>();
    // Unset enumerations read as a full report in XML format.
    EXPECT_EQ(R::RCONFIG_FULL, config->getReportContents());
    EXPECT_EQ(R::FMT_XML, config->getOutputFormat());
    // Unset reads false through the getter although the class default is true.
    EXPECT_FALSE(config->isCSVHeaderLine());
    EXPECT_FALSE(config->isXLSVerticalHeader());
    // The selected stylesheet is not stored by itself but picked from the full or the errors
    // stylesheet by the report contents; with neither set it is empty.
    EXPECT_EQ("", config->getSelectedXsltFileName());
    EXPECT_EQ("", config->getWarnings());
    EXPECT_FALSE(config->hasUserInfo("date"));
    EXPECT_TRUE(config->isEmpty());

    config->setProbantaVersion("9.2");
    config->setCorvaneVersion("21.1");
    config->setReportContents(R::RCONFIG_ERRORS_ONLY);
    config->setOutputFormat(R::FMT_CSV);
    config->setXsltForFullReport("full.xslt");
    config->setXsltForErrors("err.xslt");
    config->setXmlReportHeader("Nightly");
    config->setCsvSeparator(";");
    config->setCsvHeaderLine(true);
    config->setXLSVerticalHeader(false);
    config->setIncludeTestSpec(true);
    config->setAbsPathForLinks(true);
    EXPECT_EQ("9.2", config->getProbantaVersion());
    EXPECT_EQ("21.1", config->getCorvaneVersion());
    EXPECT_EQ(R::RCONFIG_ERRORS_ONLY, config->getReportContents());
    EXPECT_EQ(R::FMT_CSV, config->getOutputFormat());
    // With errorsOnly the errors stylesheet is selected. Switching the contents to full below must
    // change the answer to full.xslt without either name being set again.
    EXPECT_EQ("err.xslt", config->getSelectedXsltFileName());
    config->setReportContents(R::RCONFIG_FULL);
    EXPECT_EQ("full.xslt", config->getSelectedXsltFileName());
    EXPECT_EQ("Nightly", config->getXmlReportHeader());
    EXPECT_EQ(";", config->getCSVSeparator());
    EXPECT_TRUE(config->isCSVHeaderLine());
    EXPECT_FALSE(config->isXLSVerticalHeader());
    EXPECT_TRUE(config->isIncludeTestSpec());
    EXPECT_TRUE(config->isAbsPathForLinks());
    // Only sections that were set are written. A false set explicitly counts as set, so
    // isXLSVerticalHeader appears, and reportContents shows the later value, full.
    EXPECT_EQ("probantaVersion: 9.2\ncorvaneVersion: 21.1\nreportContents: full\n"
              "outFormat: csv\nxsltFull: full.xslt\nxsltErrors: err.xslt\n"
              "xmlReportHeader: Nightly\ncsvSeparator: ;\nisCSVHeaderLine: true\n"
              "isXLSVerticalHeader: false\nisIncludeTestSpec: true\nisAbsPathForLinks: true\n",
              config->toString());

    CTestReportConfigSPtr read = parseConfig("{isEmbeddedXsltCss: true, isCreateHtml: true, "
                                             "cssFile: my.css, outFormat: xlsx}");
    EXPECT_TRUE(read->isEmbedXsltCss());
    EXPECT_TRUE(read->isCreateHtml());
    EXPECT_EQ("my.css", read->getCssFile());
    EXPECT_EQ(R::FMT_XLSX, read->getOutputFormat());
}

TEST(CTestReportConfigTest, FileNameSettersUnquote)
{
    // Single quotes are removed only as a pair around at least one character: 'a' becomes a, while
    // two quotes with nothing between them stay as they are. A quote at one end only, or double
    // quotes, are left alone.
    struct {
        const char *given;
        const char *stored;
    } const cases[] = {
        {"'report.xml'", "report.xml"},
        {"''", "''"},
        {"'a'", "a"},
        {"'report.xml", "'report.xml"},
        {"report.xml'", "report.xml'"},
        {"report.xml", "report.xml"},
        {"\"report.xml\"", "\"report.xml\""},
    };
    // Member functions are held as std::function so that the same quoting cases run against every
    // file name setter in the list, each paired with its getter.
    const struct {
        const char *what;
        std::function<void(CTestReportConfig &, const std::string &)> set;
        std::function<std::string(CTestReportConfig &)> get;
    } setters[] = {
        {"fileName", &CTestReportConfig::setFileName, &CTestReportConfig::getFileName},
        {"yspecFileName", &CTestReportConfig::setYspecFileName,
         &CTestReportConfig::getYspecFileName},
        {"xsltFull", &CTestReportConfig::setXsltForFullReport,
         &CTestReportConfig::getXsltForFullReport},
        {"xsltErrors", &CTestReportConfig::setXsltForErrors,
         &CTestReportConfig::getXsltForErrors},
    };
    for (const auto &s : setters) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(s.what) + " " + c.given);
            // A new object for each case keeps a value from the previous one from hiding a setter
            // that did nothing.
            auto held = std::make_shared<CTestReportConfig>();
            s.set(*held, c.given);
            EXPECT_EQ(c.stored, s.get(*held));
        }
    }
    // Headers are not file names: kept as given.
    auto config = std::make_shared<CTestReportConfig>();
    config->setXmlReportHeader("'quoted'");
    EXPECT_EQ("'quoted'", config->getXmlReportHeader());
}

TEST(CTestReportConfigTest, UserInfo)
{
    CTestReportConfigSPtr config = parseConfig("testInfo: {_a: 1, b: 2, _c: 3}");
    // The map is filled beforehand to show that getUserInfo merges into it: b is overwritten with
    // 2, while the unrelated entry stays. A caller that wants only the configured values has to
    // clear the map first.
    StrStrMap info{{"b", "old"}, {"kept", "x"}};
    config->getUserInfo(info);
    EXPECT_EQ((StrStrMap{{"_a", "1"}, {"b", "2"}, {"_c", "3"}, {"kept", "x"}}), info);
    EXPECT_TRUE(config->hasUserInfo("_c"));
    // Names are matched with their prefix, so _c is not found as c.
    EXPECT_FALSE(config->hasUserInfo("c"));

    // An existing key gets its new value in place and keeps its position; a new key goes to the
    // end.
    config->addUserInfo("_a", "10");
    config->addUserInfo("d", "4");
    EXPECT_EQ("testInfo: {_a: 10, b: 2, _c: 3, d: 4}\n", config->toString());

    // Entries are removed by the underscore at the start of the key, so _a and _c go while b and d
    // stay in order.
    config->clearDynamicUserItems();
    EXPECT_EQ("testInfo: {b: 2, d: 4}\n", config->toString());

    // The text is parsed as a YAML map and replaces the former information completely, so b and d
    // are gone afterwards.
    config->setUserInfo("{x: y}");
    info.clear();
    config->getUserInfo(info);
    EXPECT_EQ((StrStrMap{{"x", "y"}}), info);

    // Unset: added to a new map; clearing an unset map leaves it empty.
    auto fresh = std::make_shared<CTestReportConfig>();
    fresh->addUserInfo("_dyn", "v");
    EXPECT_TRUE(fresh->hasUserInfo("_dyn"));
    fresh->clearDynamicUserItems();
    EXPECT_FALSE(fresh->hasUserInfo("_dyn"));

    // A sequence is valid YAML but not a map, and is refused.
    EXPECT_THROW(config->setUserInfo("[a, b]"), IException);
}

// Gives each test a temporary current folder, because relative test file names are resolved
// against the working directory of the process. That directory is shared by the whole test
// program, hence the restore at the end.
class CTestReportConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/velm_report_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        // The canonical name is kept because the expected paths are built from it; if /tmp is a
        // symbolic link, the plain name could differ from the current folder as resolved.
        m_folder = CPath::canonicalFromCurrentDir(folder);
        // CPath::cd hands back the folder that was current before, which TearDown needs.
        m_previous = CPath::cd(m_folder);
    }
    void TearDown() override
    {
        // Going back comes first, so that the process is not left standing in a removed folder.
        // rmdir deletes only an empty folder, so a test that creates files here must delete them
        // itself.
        CPath::cd(m_previous);
        rmdir(m_folder.c_str());
    }

    // Canonical path of the temporary folder, used to build expected names and to remove it.
    std::string m_folder;
    // Folder that was current before the test.
    std::string m_previous;
};

TEST_F(CTestReportConfigFileTest, AbsoluteAgainstTestFileFolder)
{
    // A relative report name is joined to the folder of the test file, not to the current folder,
    // and dot-dot parts are resolved: /a/b/../c/t.yaml with r.xml gives /a/c/r.xml. An absolute
    // report name ignores the test file. Only when the test file is itself relative does the
    // current folder matter, as with sub/t.yaml. The quoted row relies on the setters having
    // removed the quotes.
    struct {
        const char *testFile;
        const char *fileName;
        std::string expected;
    } const cases[] = {
        {"/a/b/t.yaml", "r.xml", "/a/b/r.xml"},
        {"/a/b/t.yaml", "out/r.xml", "/a/b/out/r.xml"},
        {"/a/b/../c/t.yaml", "r.xml", "/a/c/r.xml"},
        {"/a/b/t.yaml", "/reports/r.xml", "/reports/r.xml"},
        {"t.yaml", "r.xml", m_folder + "/r.xml"},
        {"sub/t.yaml", "r.xml", m_folder + "/sub/r.xml"},
        {"'/a/b/t.yaml'", "'r.xml'", "/a/b/r.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.testFile) + " + " + c.fileName);
        auto config = std::make_shared<CTestReportConfig>();
        config->setYspecFileName(c.testFile);
        config->setFileName(c.fileName);
        EXPECT_EQ(c.expected, config->getAbsReportFileName());
    }

    // With no test file name there is no folder to resolve against, so a relative report name must
    // raise an error instead of silently falling back to the current folder.
    auto unsaved = std::make_shared<CTestReportConfig>();
    unsaved->setFileName("r.xml");
    try {
        unsaved->getAbsReportFileName();
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Name of 'yspec' file with test cases is empty. Please make sure that test "
                  "cases are saved.",
                  e.getDescription());
    }
}

TEST(CTestReportConfigTest, ConversionsAfterParsing)
{
    // Each row gives an old form and the form it must turn into. With useCustomTime true, date is
    // replaced where it stands and time is added at the end; with false the key just disappears.
    // An old built-in stylesheet name is split into the new stylesheet plus a CSS file, which
    // overwrites one already given: mine.css becomes blue.css. That match needs the built-in
    // prefix and exact case, but tolerates extra blanks, tabs and line ends.
    struct {
        const char *what;
        const char *yaml;
        const char *converted;
    } const cases[] = {
        {"deprecated links key moves", "iaAbsPathForLinks: true", "isAbsPathForLinks: true\n"},
        {"deprecated links key false moves", "iaAbsPathForLinks: false",
         "isAbsPathForLinks: false\n"},
        {"new links key stays", "isAbsPathForLinks: true", "isAbsPathForLinks: true\n"},
        {"custom time replaces date in place, appends time",
         "{testInfo: {date: today, who: me}, useCustomTime: true}",
         "testInfo: {date: '${_date}', who: me, time: '${_time}'}\n"},
        {"custom time false only disappears", "{useCustomTime: false, testInfo: {a: b}}",
         "testInfo: {a: b}\n"},
        {"custom time without user info", "useCustomTime: true",
         "testInfo: {date: '${_date}', time: '${_time}'}\n"},
        {"old gray stylesheet", "xsltFull: '<built-in>  queltResult.gray.xslt'",
         "xsltFull: <built-in> velmoraTestReport.xslt\ncssFile: <built-in> gray.css\n"},
        {"old blue stylesheet with tabs and line end",
         "{xsltFull: \"<built-in>\\tqueltResult.blue.xslt\\r\\n\", cssFile: mine.css}",
         "xsltFull: <built-in> velmoraTestReport.xslt\ncssFile: <built-in> blue.css\n"},
        {"other built-in stylesheet stays", "{xsltFull: '<built-in> other.xslt', cssFile: a.css}",
         "xsltFull: <built-in> other.xslt\ncssFile: a.css\n"},
        {"old name without prefix stays", "xsltFull: queltResult.gray.xslt",
         "xsltFull: queltResult.gray.xslt\n"},
        {"old name differing in case stays", "xsltFull: '<built-in> QueltResult.gray.xslt'",
         "xsltFull: <built-in> QueltResult.gray.xslt\n"},
        {"errors stylesheet always dropped", "{xsltErrors: e.xslt, fileName: r.xml}",
         "fileName: r.xml\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CTestReportConfigSPtr config = parseConfig(c.yaml);
        // The expected text runs through the same parser and conversions, so it must already be in
        // converted form, which the conversions leave as it is.
        CTestReportConfigSPtr expected = parseConfig(c.converted);
        // Data is compared instead of text, since the inputs differ from the expected texts in
        // quoting and flow style.
        EXPECT_TRUE(config->equalsData(expected))
            << config->toString() << "expected:\n" << expected->toString();
        // These three checks hold for every row, including those whose text never mentions the
        // keys: the errors stylesheet is dropped and neither old key remains set.
        EXPECT_EQ("", config->getXsltForErrors());
        EXPECT_FALSE(config->isSectionSet(R::E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO));
        EXPECT_FALSE(config->isSectionSet(R::E_SECTION_IS_USE_CUSTOM_TIME));
    }
    // Confirms that the moved value reaches the normal getter, not just that the two texts match.
    EXPECT_TRUE(parseConfig("iaAbsPathForLinks: true")->isAbsPathForLinks());
    EXPECT_EQ("fileName: r.xml\n", parseConfig("xsltErrors: e.xslt\nfileName: r.xml")->toString());
    // The comments of the old key go with its value.
    EXPECT_EQ(parseConfig("# links\nisAbsPathForLinks: true  # set\n")->toString(),
              parseConfig("# links\niaAbsPathForLinks: true  # set\n")->toString());

    // With both spellings present and contradicting each other, neither may win silently.
    const std::string error = parseError("{iaAbsPathForLinks: true, isAbsPathForLinks: false}");
    // The message is searched for inside the full text, because the parser's exception carries the
    // refusal as its cause.
    EXPECT_NE(std::string::npos,
              error.find("Both deprecated and new tags are defined. Please remove the deprecated "
                         "one!"))
        << error;
    // The error has to name both keys, so that the user knows which one to delete and which to
    // keep. The indentation belongs to the expected text.
    EXPECT_NE(std::string::npos, error.find("__deprecated__: iaAbsPathForLinks\n"
                                            "    __replacement__: isAbsPathForLinks\n"))
        << error;
}

TEST(CTestReportConfigTest, CastAndConst)
{
    try {
        CTestReportConfig::cast(std::make_shared<CTestFilter>());
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Can not cast CTestBase to CTestReportConfig.", e.getDescription());
    }
    // Null goes through the cast as null; only an object of another class raises the exception.
    EXPECT_FALSE(CTestReportConfig::cast(CTestBaseSPtr()));
    CTestBaseSPtr parent = std::make_shared<CTestReportConfig>();
    // The new instance takes its parent from the argument; the object it is called on only
    // determines the class.
    CTestBaseSPtr instance = parent->createInstance(parent);
    ASSERT_TRUE(CTestReportConfig::cast(instance));
    EXPECT_EQ(parent, instance->getParent());
    EXPECT_EQ(parent, std::make_shared<CTestReportConfig>(parent)->getParent());

    // Covers enumeration, file name, boolean and user information changes, since a const check
    // missing from one kind of setter would not show in the others.
    const struct {
        const char *what;
        std::function<void(CTestReportConfig &)> change;
    } setters[] = {
        {"setReportContents", [](CTestReportConfig &c) { c.setReportContents(R::RCONFIG_FULL); }},
        {"setOutputFormat", [](CTestReportConfig &c) { c.setOutputFormat(R::FMT_YAML); }},
        {"setFileName", [](CTestReportConfig &c) { c.setFileName("x"); }},
        {"setCsvHeaderLine", [](CTestReportConfig &c) { c.setCsvHeaderLine(true); }},
        {"addUserInfo", [](CTestReportConfig &c) { c.addUserInfo("k", "v"); }},
        {"clearDynamicUserItems", [](CTestReportConfig &c) { c.clearDynamicUserItems(); }},
    };
    for (const auto &s : setters) {
        SCOPED_TRACE(s.what);
        // A new object for each row, so that isEmpty() afterwards proves that this one refused
        // call left nothing behind, not even an empty section. clearDynamicUserItems must throw
        // too, although there is nothing to clear.
        auto config = std::make_shared<CTestReportConfig>();
        config->setConst(true);
        EXPECT_THROW(s.change(*config), IException);
        EXPECT_TRUE(config->isEmpty());
    }
}

} // namespace
} // namespace ctestreportconfig_test
