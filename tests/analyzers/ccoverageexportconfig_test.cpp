// The coverage export configuration and formats: the options written, in
// order, for a new and a full configuration, information texts written only
// once set, names with a blank, toString, and the format texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/ccoverageexportconfig.h"
#include "analyzers/ccoverageformatbase.h"
#include "core/iexception.h"
#include "covfixture.h"

using namespace velm;
using namespace velm::test;

namespace {

// Compares, as whole texts, what a coverage export configuration and its format objects write into
// the IDE's document options. The fixture tests open a document, hand a configuration to
// setOptions and compare optionWrites() with the text exportOptions() builds, so wording and order
// both count. optionWrites() uses up what it returns, which lets a test call it between two steps
// to start afresh. The plain tests need no document and look at toString, the getters and the text
// of each format.
typedef CCoverageFormatBase F;

// The options a configuration writes, under the document option URL url.
std::string exportOptions(const std::string &url, const std::string &format, const std::string &variant,
                          const std::string &fileName, const char *flags, const std::string &modulesFilter,
                          const std::string &functionsFilter)
{
    // The order here is the order of the writes and of the digits in flags: position 0 is
    // LaunchViewer and position 8 IncludeRange. Moving an entry changes the meaning of the digit
    // strings in the tests.
    static const char *const INCLUDES[] = {"LaunchViewer",  "IncludeModules",       "IncludeModuleLines",
                                           "IncludeSources", "IncludeFunctions",     "IncludeFunctionLines",
                                           "IncludeFunctionAsm", "IncludeAsm",        "IncludeRange"};
    const std::string prefix = url + "/Coverage.Export.";
    std::string text = prefix + "Format = " + format + "\n" + prefix + "FormatVariant = " + variant + "\n" + prefix +
                       "Scope = All\n" + prefix + "FileName = " + fileName + "\n";
    // Reads nine characters, so flags needs at least nine. With "010010000" positions 1 and 4 are
    // set, which gives IncludeModules = 1 and IncludeFunctions = 1 and 0 for the rest.
    for (int i = 0; i < 9; ++i) {
        text += prefix + INCLUDES[i] + " = " + flags[i] + "\n";
    }
    // The domain sits under Export and not under Coverage.Export, so it takes url and not prefix.
    // It ends the fixed block; information texts, where a configuration has some, follow it.
    text += prefix + "FilterModules = " + modulesFilter + "\n" + prefix + "FilterFunctions = " + functionsFilter +
            "\n" + url + "/Export.Domain = Coverage\n";
    return text;
}

class ExportConfigTest : public CoverageTest {
protected:
    void TearDown() override { m_doc.reset(); }

    void open(const std::string &fileName)
    {
        m_doc = std::make_shared<CAnalyzerDocController>(m_connection, CAnalyzerDocController::ANALYZER, fileName,
                                                         "w");
        // The result is dropped: the call is there to use up what opening the document sent, so
        // that a test's first optionWrites() begins with its own setOptions.
        sent("DuvalinkIDE3::Option");
    }

    CAnalyzerDocControllerSPtr m_doc;
};

TEST_F(ExportConfigTest, ANewConfigurationWritesXMLWithModulesAndFunctionsAndNoInformation)
{
    open("t.trd");
    CCoverageExportConfig config;
    config.setFileName("cov.xml");
    config.setOptions(m_doc->getIDEController(), "t.trd");
    EXPECT_EQ(exportOptions("/Document/t.trd", "XML", "default", "cov.xml", "010010000", "", ""), optionWrites());
}

TEST_F(ExportConfigTest, AFullConfigurationWritesEveryValueInOrder)
{
    open("t.trd");
    CCoverageExportConfig config;
    // Each setter returns the configuration, which makes the chain possible. The nine switches are
    // the reverse of the defaults, 101101111 against 010010000, so a setter that stored nothing
    // would show up as a wrong digit.
    config.setFileName("cov.html")
        .setFormatter(std::make_shared<CCoverageHTMLExportFormat>())
        .setFormatVariant("review")
        .setLaunchViewer(true)
        .setExportModules(false)
        .setExportModuleLines(true)
        .setExportSources(true)
        .setExportFunctions(false)
        .setExportFunctionLines(true)
        .setExportFunctionAsm(true)
        .setExportAsm(true)
        .setExportRanges(true)
        .setModulesFilter("*.c")
        .setFunctionsFilter("main")
        .setComment("after the fix")
        .setDescription("nightly")
        .setHardware("board 2")
        .setSoftware("1.4")
        .setTestId("T-7");
    config.setOptions(m_doc->getIDEController(), "t.trd");
    // The five information lines run from TestID to Comments although the setters were called the
    // other way round: the order belongs to setOptions, not to the calls.
    EXPECT_EQ(exportOptions("/Document/t.trd", "HTML", "review", "cov.html", "101101111", "*.c", "main") +
                  "/Document/t.trd/Info.TestID = T-7\n"
                  "/Document/t.trd/Info.Software = 1.4\n"
                  "/Document/t.trd/Info.Hardware = board 2\n"
                  "/Document/t.trd/Info.Description = nightly\n"
                  "/Document/t.trd/Info.Comments = after the fix\n",
              optionWrites());
    EXPECT_EQ("T-7", m_doc->getIDEController().getOptionStr("/Document/t.trd/Info.TestID"));
    EXPECT_EQ("1", m_doc->getIDEController().getOptionStr("/Document/t.trd/Coverage.Export.IncludeRange"));
}

TEST_F(ExportConfigTest, InformationTextsAreWrittenOnlyOnceSetAndAnEmptyOneIsWritten)
{
    open("t.trd");
    CIDEController &ide = m_doc->getIDEController();
    CCoverageExportConfig first;
    first.setTestId("T-1").setSoftware("2.0");
    first.setOptions(ide, "t.trd");
    // Uses up the writes of the first configuration, so the loop sees just those of its own.
    optionWrites();

    struct Case {
        const char *what;
        std::function<void(CCoverageExportConfig &)> set;
        const char *written;
        const char *testId; // the option's value afterwards
    };
    // The rows build on each other and must stay in this order: the second empties the test id in
    // the IDE, and the third expects it to be empty still although it sets a comment alone.
    const Case cases[] = {
        {"nothing set keeps the IDE's values", [](CCoverageExportConfig &) {}, "", "T-1"},
        {"an empty test id is written", [](CCoverageExportConfig &c) { c.setTestId(""); },
         "/Document/t.trd/Info.TestID = \n", ""},
        {"an empty comment is written", [](CCoverageExportConfig &c) { c.setComment(""); },
         "/Document/t.trd/Info.Comments = \n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CCoverageExportConfig config;
        c.set(config);
        config.setOptions(ide, "t.trd");
        const std::string writes = optionWrites();
        const size_t info = writes.find("/Export.Domain = Coverage\n");
        ASSERT_NE(std::string::npos, info);
        // Cuts behind the line break that ends the domain line. With no information text the cut
        // starts exactly at the end of the text, which substr allows and answers with an empty
        // string.
        EXPECT_EQ(c.written, writes.substr(writes.find('\n', info) + 1));
        EXPECT_EQ(c.testId, ide.getOptionStr("/Document/t.trd/Info.TestID"));
        // None of the rows sets the software, so the value from the first configuration has to
        // survive.
        EXPECT_EQ("2.0", ide.getOptionStr("/Document/t.trd/Info.Software"));
    }
}

TEST_F(ExportConfigTest, ANameWithABlankIsQuotedByTheConfigurationAndBareForTheFormat)
{
    open("my cov.trd");
    CCoverageExportConfig config;
    config.setFileName("my cov.xml");
    config.setOptions(m_doc->getIDEController(), "my cov.trd");
    // The quotes belong to the URL alone; the FileName value keeps its blank without them.
    EXPECT_EQ(exportOptions("/Document/\"my cov.trd\"", "XML", "default", "my cov.xml", "010010000", "", ""),
              optionWrites());

    F gcov(F::EFmtGCOV);
    gcov.setOptions(m_doc->getIDEController(), "my cov.trd");
    EXPECT_EQ("/Document/my cov.trd/Coverage.Export.Format = GCOV\n", optionWrites());
    // Before the format wrote, the option held XML from the configuration. Reading GCOV under the
    // quoted name shows that the quoted and the bare URL reach the same option.
    EXPECT_EQ("GCOV", m_doc->getIDEController().getOptionStr("/Document/\"my cov.trd\"/Coverage.Export.Format"));
}

TEST_F(ExportConfigTest, GcovThroughTheBaseClassIsWrittenByTheConfiguration)
{
    open("t.trd");
    CCoverageExportConfig config;
    config.setFormatter(std::make_shared<F>(F::EFmtGCOV));
    config.setOptions(m_doc->getIDEController(), "t.trd");
    EXPECT_EQ(0u, optionWrites().find("/Document/t.trd/Coverage.Export.Format = GCOV\n"));
}

TEST(CoverageExportConfig, ToStringOfANewConfigurationListsTheDefaults)
{
    EXPECT_EQ("fileName: \n"
              "exportFormat: XML\n"
              "formatVariant: default\n"
              "scope: 0\n"
              "isLaunchViewer: 0\n"
              "isExportModules: 1\n"
              "isExportModuleLines: 0\n"
              "isExportSources: 0\n"
              "isExportFunctions: 1\n"
              "isExportFunctionLines: 0\n"
              "isExportFunctionAsm: 0\n"
              "isExportAsm: 0\n"
              "isExportRange: 0\n"
              "modulesFilter: \n"
              "functionsFilter: ",
              CCoverageExportConfig().toString());
}

TEST(CoverageExportConfig, ToStringShowsTheSettingsButNotTheInformationTexts)
{
    CCoverageExportConfig config;
    config.setFileName("a.csv")
        .setFormatter(std::make_shared<CCoverageCSVExportFormat>())
        .setExportAsm(true)
        .setFunctionsFilter("f*")
        .setTestId("hidden");
    const std::string text = config.toString();
    EXPECT_EQ(0u, text.find("fileName: a.csv\nexportFormat: CSV\n"));
    EXPECT_NE(std::string::npos, text.find("\nisExportAsm: 1\n"));
    const std::string last = "\nfunctionsFilter: f*";
    // Compares the position with the one that a match at the very end must have, so nothing may
    // follow the functions filter, not even a line break.
    EXPECT_EQ(text.size() - last.size(), text.find(last));
    EXPECT_EQ(std::string::npos, text.find("hidden"));
}

TEST(CoverageExportConfig, GettersReadWhatTheSettersStored)
{
    CCoverageExportConfig config;
    config.setDescription("d").setComment("c").setSoftware("s").setHardware("h").setModulesFilter("m");
    EXPECT_EQ("default", config.getFormatVariant());
    EXPECT_TRUE(config.isExportModules());
    EXPECT_TRUE(config.isExportFunctions());
    EXPECT_FALSE(config.isExportRange());
    // One distinct letter per field, joined in a fixed order: two getters that read each other's
    // field would change dcshm, for instance to cdshm.
    EXPECT_EQ("dcshm", config.getDescription() + config.getComment() + config.getSoftware() + config.getHardware() +
                           config.getModulesFilter());
}

TEST(CoverageFormat, EachFormatNamesItsText)
{
    const struct {
        CCoverageFormatBaseSPtr format;
        F::EExportFormat value;
        const char *text;
    } cases[] = {{std::make_shared<CCoverageHTMLExportFormat>(), F::EFmtHTML, "HTML"},
                 {std::make_shared<CCoverageTextExportFormat>(), F::EFmtText, "Text"},
                 {std::make_shared<CCoverageXMLExportFormat>(), F::EFmtXML, "XML"},
                 {std::make_shared<CCoverageCSVExportFormat>(), F::EFmtCSV, "CSV"},
                 {std::make_shared<F>(F::EFmtGCOV), F::EFmtGCOV, "GCOV"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, c.format->getExportFormat());
        EXPECT_EQ(c.text, c.format->getExportFormatAsStr());
        // The line breaks on both sides make this a match of the whole line, so a longer or
        // shorter format text would fail.
        EXPECT_NE(std::string::npos, CCoverageExportConfig().setFormatter(c.format).toString().find(
                                         std::string("\nexportFormat: ") + c.text + "\n"));
    }
}

TEST(CoverageFormat, AnInvalidFormatValueIsRefusedAndPassedOnByTheConfiguration)
{
    const CCoverageFormatBaseSPtr bad = std::make_shared<F>(static_cast<F::EExportFormat>(5));
    // Building the object with value 5 succeeds; the refusal comes when its text is asked for.
    // Asked directly or through toString, the exception has to arrive with the same class, text
    // and data.
    for (const auto &call : std::vector<std::function<void()>>{
             [&] { bad->getExportFormatAsStr(); },
             [&] { CCoverageExportConfig().setFormatter(bad).toString(); }}) {
        const Thrown e = thrownBy(call);
        EXPECT_EQ(className<IllegalArgumentException>(), e.className);
        EXPECT_EQ("Invalid export format enum value!", e.description);
        EXPECT_EQ("  __data__:\n    __exportFmtEnum__: 5\n", e.data);
    }
}

}  // namespace
