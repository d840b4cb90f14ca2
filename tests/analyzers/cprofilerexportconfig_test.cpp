// The profiler export configuration and formats: the options written, in
// order and in their forms, for several configurations (times beyond 32
// bits included), the enumeration errors after the rows written before,
// toString with its notes, the area sections, and the Text1 options
// through the controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analyzers/cprofilercontroller2.h"
#include "analyzers/cprofilerexportconfig.h"
#include "analyzers/cprofilerformatbase.h"
#include "core/iexception.h"
#include "proffixture.h"

using namespace velm;
using namespace velm::test;

namespace cprofilerexportconfig_test {
namespace {

typedef CProfilerExportConfig E;

// The order of this table is the order in which setOptions() must write. rows() pairs each suffix
// with the value at the same index, so a row inserted here needs a value at that place in
// NEW_VALUES and in every ConfigCase, and shifts the rowsBefore counts in INVALID_ENUMS that lie
// behind it.
const char *const ROW_SUFFIXES[] = {
    ".Export.FileName",  ".Export.LaunchViewer",        ".Export.SaveStatistics", ".Export.SaveInfo",
    ".Export.SaveTimeline", ".Export.ExportPartitionName", ".Scope.ContextScope",  ".Scope.ActiveOnly",
    ".Scope.AreaScope",  ".Scope.FuncFilter",           ".Scope.DataFilter",      ".Scope.AUXFilter",
    ".Scope.Functions",  ".Scope.Data",                 ".Scope.AUX",             ".Scope.TimeScope",
    ".Scope.TimeFrom",   ".Scope.TimeTo",               ".Export.Type"};
// Taken from the table itself, at present 19, so that a new suffix is compared without a second
// edit here.
const int ROW_COUNT = sizeof(ROW_SUFFIXES) / sizeof(ROW_SUFFIXES[0]);

// The first count rows under document, with the values given in row order
// (the option calls' form: "#" before a number).
std::string rows(const std::string &document, const std::vector<std::string> &values, int count = ROW_COUNT)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        // at() throws when a value list is shorter than count, so a forgotten value fails the test
        // instead of reading past the end. With count 5 the text stops after the
        // ".Export.SaveTimeline" row.
        text += "/Document/" + document + "/ProfilerExport" + ROW_SUFFIXES[i] + " = " + values.at(i) + "\n";
    }
    return text;
}

// The 19 values of a configuration that nobody has touched, in the order of ROW_SUFFIXES. The
// invalid enumeration test compares only a leading part of them, and the blank name test changes
// just the last one, the format's name.
const std::vector<std::string> NEW_VALUES = {
    "",  "0", "1", "1", "0", "Auto", "Neutral", "0", "All", "", "", "", "1", "1", "1", "Entire session", "0", "0",
    "XML"};

class ProfilerExportConfigTest : public ProfilerTest {
protected:
    // Lets go of the controller while the fixture and the connection it was made from still exist,
    // since the base class members are destroyed only after this.
    void TearDown() override { m_prof.reset(); }

    void open(const std::string &fileName = "p.trd")
    {
        // The new controller is built before the old pointer is replaced, so a test that opens
        // twice resets m_prof in between to keep the two from overlapping.
        m_prof = std::make_shared<CProfilerController2>(m_connection, fileName, "w");
        // Fetching the recorded calls also empties the record, as the loops below rely on.
        // Dropping them here keeps whatever the opening wrote out of the first comparison.
        optionCalls();
    }

    // Returns just the option calls made by this one setOptions(), provided that earlier calls
    // were already fetched. It needs open() first, because m_prof is dereferenced without a check.
    std::string written(E &config, const std::string &document = "p.trd")
    {
        config.setOptions(m_prof->getIDEController(), document);
        return optionCalls();
    }

    // Null until a test calls open(), and null again after TearDown().
    CProfilerController2SPtr m_prof;
};

// One configuration and the complete text it must produce: the rows built from values, then
// formatOptions, then the export domain line that all cases share.
struct ConfigCase {
    const char *what;
    // Receives a new configuration and changes only what the case is about, so every other row has
    // to show its default.
    std::function<void(E &)> setUp;
    // Must hold one entry per row of ROW_SUFFIXES. A number sent as such is spelled with "#", so
    // "#0" and "0" are different expectations.
    std::vector<std::string> values;
    // Whole lines with their paths, not just values, because each format has option names of its
    // own. Empty for a format that writes none.
    std::string formatOptions;
};

TEST_F(ProfilerExportConfigTest, EveryConfigurationWritesItsRowsInOrderAndInTheirForms)
{
    open();
    const std::string xml = "/Document/p.trd/ProfilerExport.Export.XML.";
    // This path lies beside the ProfilerExport rows, not below them, and the line comes last,
    // after the options of the format.
    const std::string domain = "/Document/p.trd/Export.Domain = Profiler\n";
    // The cases together cover the five format classes, and also what decides the form of the two
    // times: the time scope first, then whether the number fits into 32 unsigned bits.
    const ConfigCase cases[] = {
        {"new", [](E &) {}, NEW_VALUES, xml + "TimelineBinary = 0\n" + xml + "Indent = 0\n"},
        {"CSV with filters; the times of an entire session are the text 0",
         [](E &c) {
             // Two settings here must leave no trace. The time filter 5 to 9 is ignored because
             // the time scope is still the entire session, so both times are written as the text
             // 0, and the context filter has no row at all.
             c.setFileName("p.csv")
                 .setFormatter(std::make_shared<CProfilerCSVExportFormat>())
                 .setLaunchViewer(true)
                 .setSaveStatistics(false)
                 .setSaveInfo(false)
                 .setSaveTimeline(true)
                 .setExportPartitionNameMode(E::EPNameAlways)
                 .setContextScope(E::EContextAll)
                 .setExportActiveAreasOnly(true)
                 .setAreaScope(E::EAreaFilter)
                 .setFunctionsFilter("f*")
                 .setVariablesFilter("v*")
                 .setAUXFilter("a*")
                 .setAreaExportSections(false, true, false)
                 .setTimeFilter(5, 9)
                 .setContextFilter("never written");
             // The cast holds because this same chain has just set a CSV format. Changing the
             // delimiter afterwards still reaches the output, which shows that the configuration
             // shares the format object and doesn't copy it.
             std::static_pointer_cast<CProfilerCSVExportFormat>(c.getFormatter())->setDelimiter(";");
         },
         {"p.csv", "1", "0", "0", "1", "Always", "All", "1", "Filter", "f*", "v*", "a*", "0", "1", "0",
          "Entire session", "0", "0", "CSV"},
         "/Document/p.trd/ProfilerExport.Export.CSV.Delimiter = ;\n"},
        {"binary time line",
         [](E &c) {
             c.setFileName("p.xml")
                 .setFormatter(std::make_shared<CProfilerXMLExportFormat>())
                 .setSaveTimeline(true)
                 .setContextScope(E::EContextCurrent)
                 .setExportPartitionNameMode(E::EPNameConfigName);
             // As in the CSV case, the format is changed after it was handed over. Both switches
             // must then appear as 1 where the new configuration writes 0.
             std::static_pointer_cast<CProfilerXMLExportFormat>(c.getFormatter())
                 ->setTimelineBinary(true)
                 .setUseIndent(true);
         },
         {"p.xml", "0", "1", "1", "1", "ConfigName", "Current", "0", "All", "", "", "", "1", "1", "1",
          "Entire session", "0", "0", "XML"},
         xml + "TimelineBinary = 1\n" + xml + "Indent = 1\n"},
        {"a time window within 32 bits is numbers",
         [](E &c) {
             // 4294967295 is 2^32 - 1, the largest time that is still sent as a number. The lower
             // limit 0 is a number here too, "#0", unlike the text 0 of an entire session.
             c.setTimeScope(E::ETimeBetweenMarkers)
                 .setTimeFilter(0, 4294967295LL)
                 .setExportPartitionNameMode(E::EPNameNever)
                 .setFormatter(std::make_shared<CProfilerTextExportFormat>());
         },
         {"", "0", "1", "1", "0", "Never", "Neutral", "0", "All", "", "", "", "1", "1", "1", "Between markers", "#0",
          "#4294967295", "Text"},
         ""},
        {"times beyond 32 bits keep all their bits as text",
         [](E &c) {
             // 4294967301 is 2^32 + 5 and 12884901888 is 3 * 2^32. Cut to 32 bits they would
             // become 5 and 0, so both have to be sent as text.
             c.setTimeScope(E::ETimeBetweenMarkers)
                 .setTimeFilter(4294967301LL, 4294967296LL * 3)
                 .setFormatter(std::make_shared<CProfilerBTFExportFormat>());
         },
         {"", "0", "1", "1", "0", "Auto", "Neutral", "0", "All", "", "", "", "1", "1", "1", "Between markers",
          "4294967301", "12884901888", "BTF"},
         ""},
        {"negative times too",
         [](E &c) {
             // The form is chosen for each time on its own: -1 doesn't fit an unsigned number and
             // goes out as text, while 7 in the same window stays "#7".
             c.setTimeScope(E::ETimeBetweenMarkers)
                 .setTimeFilter(-1, 7)
                 .setFormatter(std::make_shared<CProfilerText1ExportFormat>());
         },
         {"", "0", "1", "1", "0", "Auto", "Neutral", "0", "All", "", "", "", "1", "1", "1", "Between markers", "-1",
          "#7", "Text1"},
         ""},
    };
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so that no setting, and no format put in by setOptions(),
        // carries over to the next one.
        E config;
        c.setUp(config);
        // One string comparison covers the values, their order and the absence of extra rows.
        EXPECT_EQ(rows("p.trd", c.values) + c.formatOptions + domain, written(config));
    }
}

TEST_F(ProfilerExportConfigTest, TheIDEKeepsTheWholeTimeOfAWindowBeyond32Bits)
{
    open();
    E config;
    // The low 32 bits of these times are 5 and 0, so a value shortened on the way couldn't pass
    // for the right one.
    config.setTimeScope(E::ETimeBetweenMarkers).setTimeFilter(4294967301LL, 4294967296LL * 2);
    // The returned text is dropped. The call is made for the options it leaves in the IDE, which
    // are read back below.
    written(config);
    CIDEController &ide = m_prof->getIDEController();
    EXPECT_EQ("4294967301", ide.getOptionStr("/Document/p.trd/ProfilerExport.Scope.TimeFrom"));
    EXPECT_EQ("8589934592", ide.getOptionStr("/Document/p.trd/ProfilerExport.Scope.TimeTo"));
}

TEST_F(ProfilerExportConfigTest, WithoutAFormatTheConfigurationKeepsTheXMLFormatItWrote)
{
    open();
    E config;
    // No format is set yet at this point. The XML one appears only through the write that follows.
    EXPECT_TRUE(config.getFormatter() == nullptr);
    written(config);
    const CProfilerFormatBaseSPtr format = config.getFormatter();
    ASSERT_TRUE(format != nullptr);
    EXPECT_EQ(CProfilerFormatBase::EFmtXML, format->getExportFormat());
    // The copy takes over the pointer, so both configurations refer to one format object. The
    // comparisons below are of addresses, not of contents.
    E copy(config);
    EXPECT_EQ(format, copy.getFormatter());
    // Writing a configuration that already has a format must keep that object and not put a new
    // XML one in its place.
    written(copy);
    EXPECT_EQ(format, copy.getFormatter());
}

TEST_F(ProfilerExportConfigTest, ADocumentNameWithABlankIsWrittenBare)
{
    open("my prof.trd");
    E config;
    config.setFormatter(std::make_shared<CProfilerCSVExportFormat>());
    std::vector<std::string> values = NEW_VALUES;
    // The last row is ".Export.Type", the only one in which this configuration differs from a new
    // one.
    values.back() = "CSV";
    // The paths carry the name without quotes although it contains a blank. The controller's own
    // option calls behave differently: they quote such a name, as the Text1 test shows.
    EXPECT_EQ(rows("my prof.trd", values) + "/Document/my prof.trd/ProfilerExport.Export.CSV.Delimiter = ,\n" +
                  "/Document/my prof.trd/Export.Domain = Profiler\n",
              written(config, "my prof.trd"));
}

// A setting with a value outside its enumeration, and how far the writing gets before that value
// is noticed.
struct InvalidEnumCase {
    const char *what;
    std::function<void(E &)> setUp;
    // Equal to the index of the offending row in ROW_SUFFIXES: 5 for ExportPartitionName, 6 for
    // ContextScope, 8 for AreaScope and 15 for TimeScope.
    int rowsBefore;
    const char *description;
    // The exception's data as text. It names the field and gives the raw integer that was cast to
    // the enumeration.
    const char *data;
};

// The setters take these casts without complaint. The values are only checked when they are turned
// into text, in setOptions() or toString().
const InvalidEnumCase INVALID_ENUMS[] = {
    {"partition name mode", [](E &c) { c.setExportPartitionNameMode(static_cast<E::EExportPartitionNameMode>(4)); },
     5, "Invalid enum value for export partition name mode!", "  __data__:\n    __exportPartitionNameMode__: 4\n"},
    {"context scope", [](E &c) { c.setContextScope(static_cast<E::EContextScope>(7)); }, 6,
     "Invalid enum value for save context!", "  __data__:\n    __exportContextScope__: 7\n"},
    {"area scope", [](E &c) { c.setAreaScope(static_cast<E::EAreaScope>(2)); }, 8, "Invalid area scope value!",
     "  __data__:\n    __profilerAreaScope__: 2\n"},
    {"time scope", [](E &c) { c.setTimeScope(static_cast<E::ETimeScope>(-1)); }, 15, "Invalid time scope value!",
     "  __data__:\n    __profilerTimeScope__: -1\n"},
};

TEST_F(ProfilerExportConfigTest, AnInvalidEnumerationThrowsWhenItsRowIsReached)
{
    open();
    for (const InvalidEnumCase &c : INVALID_ENUMS) {
        SCOPED_TRACE(c.what);
        E config;
        c.setUp(config);
        // The exception is caught and returned as plain strings, so the checks after it can look
        // at what the failed call left behind.
        const Thrown e = thrownBy([&] { config.setOptions(m_prof->getIDEController(), "p.trd"); });
        EXPECT_EQ(className<IllegalArgumentException>(), e.className);
        EXPECT_EQ(c.description, e.description);
        EXPECT_EQ(c.data, e.data);
        // Rows written before the failure stay written and nothing follows them. They all show
        // default values, because the case changed nothing but the offending setting.
        EXPECT_EQ(rows("p.trd", NEW_VALUES, c.rowsBefore), optionCalls());
        // The XML default is put in only later than the point of failure, so the configuration
        // still has no format.
        EXPECT_TRUE(config.getFormatter() == nullptr);

        // toString() converts the same setting to text and so fails with the same message, even
        // though it writes no option.
        const Thrown shown = thrownBy([&] { config.toString(); });
        EXPECT_EQ(c.description, shown.description);
    }
}

TEST_F(ProfilerExportConfigTest, ToStringShowsEverySettingWithTheNotesOfItsScopes)
{
    // A new configuration names XML although its format pointer is still null. Its area, time and
    // context scopes make the filters and times irrelevant, so each group is printed with a note
    // saying so.
    EXPECT_EQ("fileName: \nexportFormat: XML\nisLaunchViewer: 0\nisSaveStatistics: 1\nisSaveTimeline: 0\n"
              "isSaveInfo: 1\nareaScope: AllArea Flags:\n  isExportFunctions: 1\n  isExportData: 1\n"
              "  isExportAUX: 1\nFilters are not used, because area scope != EAreaFilter\n  functionsFilter: \n"
              "  variablesFilter: \n  auxFilter: \ntimeScope: Entire session\n"
              "StartTime and endTime are not used, because time scope != ETimeBetweenMarkers\n  startTime: 0\n"
              "  endTime: 0\ncontextScope: Neutral\n"
              "Context filter is not used, because context scope != EContextCurrent\n"
              "exportPartitionNameMode: Auto\n  contextFilter: ",
              E().toString());

    E config;
    // Every setting differs from its default and the scopes are turned round: now the filters,
    // times and context filter count, and the note moves to the section flags, which matter only
    // for all areas.
    config.setFileName("p.csv")
        .setFormatter(std::make_shared<CProfilerCSVExportFormat>())
        .setLaunchViewer(true)
        .setSaveStatistics(false)
        .setSaveTimeline(true)
        .setSaveInfo(false)
        .setAreaScope(E::EAreaFilter)
        .setAreaExportSections(false, true, false)
        .setFunctionsFilter("f*")
        .setVariablesFilter("v*")
        .setAUXFilter("a*")
        .setTimeScope(E::ETimeBetweenMarkers)
        .setTimeFilter(-3, 4294967301LL)
        .setContextScope(E::EContextCurrent)
        .setContextFilter("Task1")
        .setExportPartitionNameMode(E::EPNameAlways);
    // Neither time is shortened: the negative start and the end beyond 32 bits appear with all
    // their digits.
    EXPECT_EQ("fileName: p.csv\nexportFormat: CSV\nisLaunchViewer: 1\nisSaveStatistics: 0\nisSaveTimeline: 1\n"
              "isSaveInfo: 0\nareaScope: Filter\nThe following flags are not used, because area scope != EAreaAll\n"
              "  isExportFunctions: 0\n  isExportData: 1\n  isExportAUX: 0Area Filters:\n  functionsFilter: f*\n"
              "  variablesFilter: v*\n  auxFilter: a*\ntimeScope: Between markersTime interval:\n"
              "  startTime: -3\n  endTime: 4294967301\ncontextScope: CurrentContext filter:\n"
              "exportPartitionNameMode: Always\n  contextFilter: Task1",
              config.toString());
}

TEST_F(ProfilerExportConfigTest, AreaSectionsRefuseFunctionLinesAndKeepTheirFlags)
{
    E config;
    // The overload with four flags takes functions, lines, data and AUX in that order, so this
    // call switches on functions and data.
    config.setAreaExportSections(true, false, true, false);
    EXPECT_TRUE(config.isExportFunctions());
    EXPECT_TRUE(config.isExportData());
    EXPECT_FALSE(config.isExportAUX());
    EXPECT_FALSE(config.isExportLines());

    // The second flag asks for lines and is refused. The other three are the opposite of the
    // current state, so any flag stored before the check would show in the expectations below.
    const Thrown e = thrownBy([&] { config.setAreaExportSections(false, true, false, true); });
    EXPECT_EQ(className<IllegalArgumentException>(), e.className);
    EXPECT_EQ("Parameter 'isExportLines' in call to CProfilerExportConfig::setAreaExportSections() has invalid value "
              "'true'. Set it to 'false', or call overload CProfilerExportConfig::setAreaExportSections(bool, bool, "
              "bool). Profiler line info is no longer available since Corvane 9.12.288.75373.",
              e.description);
    EXPECT_TRUE(config.isExportFunctions());
    EXPECT_TRUE(config.isExportData());
    EXPECT_FALSE(config.isExportAUX());

    // Without the lines flag the order is functions, data, AUX, so the second argument now means
    // data.
    config.setAreaExportSections(false, true, false);
    EXPECT_FALSE(config.isExportFunctions());
    EXPECT_TRUE(config.isExportData());
    EXPECT_FALSE(config.isExportAUX());
}

TEST_F(ProfilerExportConfigTest, FormatsNameTheirFormatAndWriteOnlyTheirOwnOptions)
{
    open();
    const struct {
        CProfilerFormatBaseSPtr format;
        CProfilerFormatBase::EExportFormat value;
        const char *name;
        std::string options;
    } cases[] = {
        {std::make_shared<CProfilerTextExportFormat>(), CProfilerFormatBase::EFmtText, "Text", ""},
        {std::make_shared<CProfilerXMLExportFormat>(), CProfilerFormatBase::EFmtXML, "XML",
         "/Document/p.trd/ProfilerExport.Export.XML.TimelineBinary = 0\n"
         "/Document/p.trd/ProfilerExport.Export.XML.Indent = 0\n"},
        {std::make_shared<CProfilerCSVExportFormat>(), CProfilerFormatBase::EFmtCSV, "CSV",
         "/Document/p.trd/ProfilerExport.Export.CSV.Delimiter = ,\n"},
        {std::make_shared<CProfilerText1ExportFormat>(), CProfilerFormatBase::EFmtText1, "Text1", ""},
        {std::make_shared<CProfilerBTFExportFormat>(), CProfilerFormatBase::EFmtBTF, "BTF", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.format->getExportFormat());
        EXPECT_EQ(c.name, c.format->getExportFormatAsStr());
        // Called on the format itself, not through a configuration, so neither the common rows nor
        // the domain line may appear. Three of the five formats write nothing.
        c.format->setOptions(m_prof->getIDEController(), "p.trd");
        EXPECT_EQ(c.options, optionCalls());
    }
}

TEST_F(ProfilerExportConfigTest, Text1OptionsGoThroughTheControllersQuotedDocumentName)
{
    // The blank in the second name is what brings the quotes into the expected path.
    const struct {
        const char *document;
        const char *url;
    } cases[] = {{"p.trd", "/Document/p.trd/ProfilerExport.Export.Text1.Columns"},
                 {"my prof.trd", "/Document/\"my prof.trd\"/ProfilerExport.Export.Text1.Columns"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        open(c.document);
        CProfilerText1ExportFormat text1;
        // Comparing addresses proves that setOption() returns the object itself, so that calls can
        // be chained.
        EXPECT_EQ(&text1, &text1.setOption(m_prof, "Columns", "Name,Hits"));
        EXPECT_EQ(std::string(c.url) + " = Name,Hits\n", optionCalls());
        EXPECT_EQ("Name,Hits", text1.getOption(m_prof, "Columns"));
        // The IDE finds the value under the bare name as well, although the second case was
        // written with a quoted one.
        EXPECT_EQ("Name,Hits", m_prof->getIDEController().getOptionStr(
                                   "/Document/" + std::string(c.document) + "/ProfilerExport.Export.Text1.Columns"));
        // Gives up this controller before open() creates the next one in the following round.
        m_prof.reset();
    }
}

// Needs no fixture or connection, because the null pointer is refused before any controller is
// used.
TEST(ProfilerText1ExportFormatTest, ANullControllerIsRefusedByName)
{
    CProfilerText1ExportFormat text1;
    const CProfilerController2SPtr none;
    for (int setting = 0; setting < 2; ++setting) {
        SCOPED_TRACE(setting ? "setOption" : "getOption");
        try {
            // Round 0 tries getOption() and round 1 setOption(), which must both refuse with the
            // same message.
            if (setting)
                text1.setOption(none, "Columns", "Name");
            else
                text1.getOption(none, "Columns");
            // Reached only if the call returned. An exception of another type leaves the test body
            // and is reported by the framework.
            ADD_FAILURE() << "no exception";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ("Parameter 'controller' may not be null!", e.getDescription());
        }
    }
}

}  // namespace
}  // namespace cprofilerexportconfig_test
