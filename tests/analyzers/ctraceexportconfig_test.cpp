// The trace export configuration and its formats: the options written, in
// order and in their forms, for each format and configuration, the default
// XML format a configuration without one receives, every XML and binary
// item on its own option, the enumeration errors after the options written
// before, the presence-flag operations and toString.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/ctracecontroller.h"
#include "analyzers/ctraceexportconfig.h"
#include "analyzers/ctraceformatbase.h"
#include "core/iexception.h"
#include "proffixture.h"

namespace ctraceexportconfig_test {

using namespace velm;
using namespace velm::test;

// Compares the option calls that an export configuration sends to the simulated IDE with text
// built from the expected values. setOptions writes the configuration's own eight options first
// and then those of its format, so configRows and formatRows are joined in that order. The fixture
// empties the log when it opens a document and again each time it reads the calls, so one
// comparison covers exactly one setOptions call. The texts are compared whole in the central
// tests, which makes an extra, missing or misplaced option fail.
typedef CTraceExportConfig E;
typedef CTraceBinExportFormat B;

// The configuration's own options under document, with the values given in
// order (the option calls' form: "#" before a number); the first count.
std::string configRows(const std::string &document, const std::vector<std::string> &values, int count = 8)
{
    // The order here is part of what is tested. Value i belongs to option i, and a smaller count
    // gives the options written before an error.
    static const char *const OPTIONS[] = {"/Export.Domain",  "/TraceExport.FileName", "/TraceExport.RunViewer",
                                          "/TraceExport.TimeScope", "/TraceExport.TimeFrom", "/TraceExport.TimeTo",
                                          "/TraceExport.SelectedSignals", "/TraceExport.Type"};
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Through at, so a row with too few values throws instead of reading past the vector.
        text += "/Document/" + document + OPTIONS[i] + " = " + values.at(i) + "\n";
    }
    return text;
}

// Format options "name = value" under document's "/TraceExport.".
std::string formatRows(const std::string &document, const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows) {
        // The row already holds name and value: "CSV.Separator = ," under t.trd becomes
        // "/Document/t.trd/TraceExport.CSV.Separator = ,".
        text += "/Document/" + document + "/TraceExport." + row + "\n";
    }
    return text;
}

// In the order in which the format writes them. The test of the single items relies on the
// positions, so a new item needs the same place in both lists.
const std::vector<std::string> XML_DEFAULTS = {
    "XML.Index = #1",    "XML.Time = #1",       "XML.SourceID = #0", "XML.Address = #1",   "XML.MemArea = #1",
    "XML.Data = #1",     "XML.Dasm = #0",       "XML.DasmData = #0", "XML.DasmAddress = #0", "XML.Function = #0",
    "XML.Label = #0",    "XML.SourceLine = #1", "XML.Activity = #0", "XML.BusStatus = #1", "XML.AUX = #0",
    "XML.OCT = #0",      "XML.Indent = #0"};

// The items set to 1 are those in the default flags 0x13F; source id (0x200), on-chip data (0x40)
// and AUX (0x80) are off.
const std::vector<std::string> BIN_DEFAULTS = {
    "Bin.Header = #1",  "Bin.HeaderVersion = Version2", "Bin.SampleFlags = #1", "Bin.Data = #1",
    "Bin.Address = #1", "Bin.AddressMemArea = #1",      "Bin.Time = #1",        "Bin.SourceID = #0",
    "Bin.BusStatus = #1", "Bin.SampleIndex = #1",       "Bin.OnChipData = #0",  "Bin.Aux = #0"};

// One value for each option of configRows, as a new configuration writes them. The times carry no
// "#" because they are sent as text, unlike the switches.
const std::vector<std::string> NEW_VALUES = {"Trace", "", "#0", "Entire session", "0", "0", "#0", "XML"};

class TraceExportConfigTest : public ProfilerTest {
protected:
    void TearDown() override { m_trace.reset(); }

    void open(const std::string &fileName = "t.trd")
    {
        m_trace = std::make_shared<CTraceController>(m_connection, fileName, "w");
        // Opening a document may write options of its own. Reading them here and dropping the
        // result keeps them out of the first comparison.
        optionCalls();
    }

    // Takes the configuration by plain reference, as setOptions stores a default format in one
    // that has none.
    std::string written(E &config, const std::string &document = "t.trd")
    {
        config.setOptions(m_trace->getIDEController(), document);
        return optionCalls();
    }

    // Calls the format directly, so the result holds its options without the eight of a
    // configuration.
    std::string written(CTraceFormatBase &format)
    {
        format.setOptions(m_trace->getIDEController(), "t.trd");
        return optionCalls();
    }

    CTraceControllerSPtr m_trace;
};

// A change to a new configuration, the eight values it must write, and the options its format adds
// behind them.
struct ConfigCase {
    const char *what;
    std::function<void(E &)> setUp;
    std::vector<std::string> values;
    std::vector<std::string> formatOptions;
};

// Shows which settings reach the IDE. The type name follows from the format object, so a
// configuration has no separate setting that could disagree with it.
TEST_F(TraceExportConfigTest, EveryConfigurationWritesItsOptionsInOrderAndInTheirForms)
{
    open();
    const ConfigCase cases[] = {
        {"new: the default XML format", [](E &) {}, NEW_VALUES, XML_DEFAULTS},
        {"a time filter without a scope keeps the entire session",
         [](E &c) { c.setFileName("t.xml").setTimeFilter(5, 9); },
         {"Trace", "t.xml", "#0", "Entire session", "5", "9", "#0", "XML"}, XML_DEFAULTS},
        {"Text between markers, times beyond 32 bits as their text",
         [](E &c) {
             // The end time is 2 to the power of 32 plus 5, so a value cut to 32 bits would arrive
             // as 5.
             c.setFileName("t.txt")
                 .setLaunchViewer(true)
                 .setTimeScope(E::ETimeBetweenMarkers)
                 .setTimeFilter(-1, 4294967301LL)
                 .setFormatter(std::make_shared<CTraceTextExportFormat>());
         },
         {"Trace", "t.txt", "#1", "Between markers", "-1", "4294967301", "#0", "Text"}, {"Text.ContentLen = #30"}},
        {"Text with its content length",
         [](E &c) {
             auto text = std::make_shared<CTraceTextExportFormat>();
             text->setContentLen(72);
             c.setFormatter(text);
         },
         {"Trace", "", "#0", "Entire session", "0", "0", "#0", "Text"}, {"Text.ContentLen = #72"}},
        {"CSV with its defaults", [](E &c) { c.setFormatter(std::make_shared<CTraceCSVExportFormat>()); },
         {"Trace", "", "#0", "Entire session", "0", "0", "#0", "CSV"},
         {"CSV.Separator = ,", "CSV.ColumnHeaders = #1", "CSV.FunctionTree = #0"}},
        {"CSV changed",
         [](E &c) {
             // A separator other than the default, and both switches turned round, so each written
             // value differs from that of a new format.
             auto csv = std::make_shared<CTraceCSVExportFormat>();
             csv->setSeparator(";").setColumnHeaders(false).setFunctionTree(true);
             c.setFormatter(csv);
         },
         {"Trace", "", "#0", "Entire session", "0", "0", "#0", "CSV"},
         {"CSV.Separator = ;", "CSV.ColumnHeaders = #0", "CSV.FunctionTree = #1"}},
        {"Binary with its defaults", [](E &c) { c.setFormatter(std::make_shared<B>()); },
         {"Trace", "", "#0", "Entire session", "0", "0", "#0", "Binary"}, BIN_DEFAULTS},
        {"Binary without header still writes its version; the counts write nothing",
         [](E &c) {
             // Leaving out the header does not leave out its version. The three counts describe
             // the layout when a file is read and have no option, so the unusual 3, 2 and 7 must
             // not appear. The flags replace the default set, which leaves on-chip data, AUX and
             // source id as the items set to 1.
             auto bin = std::make_shared<B>();
             bin->setHeader(false)
                 .setHeaderVersion(B::EHeaderVer1)
                 .setNumOfCpuBuses(3)
                 .setNumMAUs(2)
                 .setNumBusStatusBytes(7)
                 .setTraceItemFlags(B::EOCDItem | B::EAUXItem | B::ETraceSourceIdItem);
             c.setFormatter(bin);
         },
         {"Trace", "", "#0", "Entire session", "0", "0", "#0", "Binary"},
         {"Bin.Header = #0", "Bin.HeaderVersion = Version1", "Bin.SampleFlags = #0", "Bin.Data = #0",
          "Bin.Address = #0", "Bin.AddressMemArea = #0", "Bin.Time = #0", "Bin.SourceID = #1", "Bin.BusStatus = #0",
          "Bin.SampleIndex = #0", "Bin.OnChipData = #1", "Bin.Aux = #1"}},
    };
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new configuration for each row, since setOptions may put a format into it.
        E config;
        c.setUp(config);
        EXPECT_EQ(configRows("t.trd", c.values) + formatRows("t.trd", c.formatOptions), written(config));
    }
}

// The default format is created on the first write and kept, so later writes and copies use that
// same object rather than a new one.
TEST_F(TraceExportConfigTest, WithoutAFormatTheConfigurationKeepsTheXMLFormatItWrote)
{
    open();
    E config;
    // No format exists until setOptions needs one, so a caller must expect null here.
    EXPECT_TRUE(config.getFormatter() == nullptr);
    written(config);
    const CTraceFormatBaseSPtr format = config.getFormatter();
    ASSERT_TRUE(format != nullptr);
    EXPECT_EQ(CTraceFormatBase::EFmtXML, format->getExportFormat());
    E copy(config);
    // Copying a configuration copies the pointer: a change to the format through one of them shows
    // in the other.
    EXPECT_EQ(format, copy.getFormatter());
    written(copy);
    EXPECT_EQ(format, copy.getFormatter());
}

// A caller can go on changing a format after handing it over, and the next setOptions writes the
// new state.
TEST_F(TraceExportConfigTest, TheFormatIsSharedNotCopied)
{
    open();
    auto text = std::make_shared<CTraceTextExportFormat>();
    E config;
    config.setFormatter(text);
    // Set after setFormatter; a configuration with its own copy would still write 30.
    text->setContentLen(5);
    EXPECT_NE(std::string::npos, written(config).find("/Document/t.trd/TraceExport.Text.ContentLen = #5\n"));
    EXPECT_EQ(text, config.getFormatter());
}

// The name becomes part of the option path as it is, without quotes or escapes.
TEST_F(TraceExportConfigTest, ADocumentNameWithABlankIsWrittenBare)
{
    open("my trace.trd");
    E config;
    config.setFormatter(std::make_shared<CTraceTextExportFormat>());
    std::vector<std::string> values = NEW_VALUES;
    // The type is the last of the eight values.
    values.back() = "Text";
    EXPECT_EQ(configRows("my trace.trd", values) + "/Document/my trace.trd/TraceExport.Text.ContentLen = #30\n",
              written(config, "my trace.trd"));
}

// Ties an option name to its default, its setter and its getter. The setter returns the format, as
// the calls are meant to be chained.
struct XMLItem {
    const char *option;
    bool isDefault;
    std::function<CTraceXMLExportFormat &(CTraceXMLExportFormat &, bool)> set;
    std::function<bool(const CTraceXMLExportFormat &)> get;
};

TEST_F(TraceExportConfigTest, EachXMLItemHasItsOwnOption)
{
    open();
    typedef CTraceXMLExportFormat X;
    // Same order as XML_DEFAULTS, because the loop uses one index for both.
    const XMLItem items[] = {
        {"Index", true, &X::setIndex, &X::isIndex},
        {"Time", true, &X::setTime, &X::isTime},
        {"SourceID", false, &X::setTraceSourceId, &X::isTraceSourceId},
        {"Address", true, &X::setAddress, &X::isAddress},
        {"MemArea", true, &X::setMemArea, &X::isMemArea},
        {"Data", true, &X::setData, &X::isData},
        {"Dasm", false, &X::setDasm, &X::isDasm},
        {"DasmData", false, &X::setDasmData, &X::isDasmData},
        {"DasmAddress", false, &X::setDasmAddress, &X::isDasmAddress},
        {"Function", false, &X::setFunction, &X::isFunction},
        {"Label", false, &X::setLabel, &X::isLabel},
        {"SourceLine", true, &X::setSourceLine, &X::isSourceLine},
        {"Activity", false, &X::setActivity, &X::isActivity},
        {"BusStatus", true, &X::setBusStatus, &X::isBusStatus},
        {"AUX", false, &X::setAUX, &X::isAUX},
        {"OCT", false, &X::setOCT, &X::isOCT},
        {"Indent", false, &X::setUseIndent, &X::isUseIndent},
    };
    // Has to stop the test: with lists of different length the loop could read past the table.
    ASSERT_EQ(XML_DEFAULTS.size(), sizeof(items) / sizeof(items[0]));
    for (size_t i = 0; i < XML_DEFAULTS.size(); ++i) {
        const XMLItem &item = items[i];
        SCOPED_TRACE(item.option);
        X format;
        EXPECT_EQ(item.isDefault, item.get(format));
        // The setter must return the very object it was called on, otherwise a chain would change
        // a temporary copy.
        EXPECT_EQ(&format, &item.set(format, !item.isDefault));
        EXPECT_EQ(!item.isDefault, item.get(format));
        // Exactly one entry differs from the defaults. For Dasm, at position 6, that is "XML.Dasm
        // = #1". As the whole text is compared, a setter that also changed a neighbour would fail.
        std::vector<std::string> expected = XML_DEFAULTS;
        expected[i] = std::string("XML.") + item.option + (item.isDefault ? " = #0" : " = #1");
        EXPECT_EQ(formatRows("t.trd", expected), written(format));
    }
}

// Each item is set alone, so two options that read the same flag, or a pair that is swapped, can
// not cancel out.
TEST_F(TraceExportConfigTest, EachBinaryItemHasItsOwnOption)
{
    open();
    // Listed in the order in which the format writes them, since the expected text is built by
    // walking this table.
    const struct {
        const char *option;
        B::EPresenceFlags item;
    } items[] = {{"SampleFlags", B::EPresenceFlagsItem}, {"Data", B::EDataItem},
                 {"Address", B::EAddressItem},           {"AddressMemArea", B::EMemAreaItem},
                 {"Time", B::ETimeStampItem},            {"SourceID", B::ETraceSourceIdItem},
                 {"BusStatus", B::EBusStatusItem},       {"SampleIndex", B::ESampleIndexItem},
                 {"OnChipData", B::EOCDItem},            {"Aux", B::EAUXItem}};
    for (const auto &item : items) {
        SCOPED_TRACE(item.option);
        B format;
        // Replaces the whole default set, so one item is on and the nine others are off.
        format.setTraceItemFlags(static_cast<uint16_t>(item.item));
        // Header and version do not depend on the presence flags and are written before the items.
        std::vector<std::string> expected = {"Bin.Header = #1", "Bin.HeaderVersion = Version2"};
        for (const auto &other : items) {
            expected.push_back(std::string("Bin.") + other.option + (other.item == item.item ? " = #1" : " = #0"));
        }
        EXPECT_EQ(formatRows("t.trd", expected), written(format));
    }
}

TEST_F(TraceExportConfigTest, PresenceFlagOperations)
{
    B format;
    EXPECT_EQ(0x13F, format.getPresenceFlags());
    // The steps work on one format, each on the result of the one before: 0x13F with AUX (0x80) is
    // 0x1BF, and without the presence flags item (0x100) it is 0xBF. The first two steps check
    // that adding twice and removing an absent item change nothing, as toggling a bit would.
    const struct {
        const char *what;
        std::function<void(B &)> call;
        uint16_t flags;
    } steps[] = {
        {"adding an item already set", [](B &f) { f.addTraceItem(B::EDataItem); }, 0x13F},
        {"removing an item not set", [](B &f) { f.removeTraceItem(B::EAUXItem); }, 0x13F},
        {"adding an item", [](B &f) { f.addTraceItem(B::EAUXItem); }, 0x1BF},
        {"removing an item", [](B &f) { f.removeTraceItem(B::EPresenceFlagsItem); }, 0xBF},
        {"replacing all", [](B &f) { f.setTraceItemFlags(0); }, 0},
        {"adding to none", [](B &f) { f.addTraceItem(B::ETraceSourceIdItem); }, 0x200},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.call(format);
        EXPECT_EQ(step.flags, format.getPresenceFlags());
    }
    EXPECT_TRUE(format.isTraceItem(B::ETraceSourceIdItem));
    EXPECT_FALSE(format.isTraceItem(B::EDataItem));
    // Any bit in common counts.
    EXPECT_TRUE(format.isTraceItem(static_cast<B::EPresenceFlags>(0x201)));
    // Bits that belong to no item are accepted too, and the known ones can still be asked for.
    format.setTraceItemFlags(0xFFFF);
    EXPECT_TRUE(format.isTraceItem(B::EDataItem));
}

TEST_F(TraceExportConfigTest, FormatsHaveTheirNamesAndDefaults)
{
    EXPECT_EQ("Text", CTraceTextExportFormat().getExportFormatAsStr());
    EXPECT_EQ(CTraceFormatBase::EFmtText, CTraceTextExportFormat().getExportFormat());
    EXPECT_EQ(30, CTraceTextExportFormat().getContentLen());
    EXPECT_EQ("CSV", CTraceCSVExportFormat().getExportFormatAsStr());
    EXPECT_EQ(",", CTraceCSVExportFormat().getSeparator());
    EXPECT_TRUE(CTraceCSVExportFormat().isColumnHeaders());
    EXPECT_FALSE(CTraceCSVExportFormat().isFunctionTree());
    EXPECT_EQ("XML", CTraceXMLExportFormat().getExportFormatAsStr());
    EXPECT_EQ("Binary", B().getExportFormatAsStr());
    EXPECT_EQ(CTraceFormatBase::EFmtBinary, B().getExportFormat());
    // The tests that read a header start from these defaults, and it overwrites them.
    B bin;
    EXPECT_TRUE(bin.isHeader());
    EXPECT_EQ(B::EHeaderVer2, bin.getHeaderVersion());
    EXPECT_EQ("Version2", bin.getHeaderVersionAsStr());
    // The setter returns the format, so the new name can be read in the same expression.
    EXPECT_EQ("Version1", bin.setHeaderVersion(B::EHeaderVer1).getHeaderVersionAsStr());
    EXPECT_EQ(1, bin.getNumOfCpuBuses());
    EXPECT_EQ(4, bin.getNumMAUs());
    EXPECT_EQ(4, bin.getNumBusStatusBytes());
    // The counts are stored as given. No range is checked here, so -2 and 0 come back unchanged.
    bin.setNumOfCpuBuses(-2).setNumMAUs(0).setNumBusStatusBytes(9);
    EXPECT_EQ(-2, bin.getNumOfCpuBuses());
    EXPECT_EQ(0, bin.getNumMAUs());
    EXPECT_EQ(9, bin.getNumBusStatusBytes());
}

// A format the four classes can not make: the base refuses its number.
class UnknownTraceFormat : public CTraceFormatBase {
public:
    UnknownTraceFormat() : CTraceFormatBase(static_cast<EExportFormat>(7)) {}
    // Writes nothing, so the options logged before the error come from the configuration alone.
    void setOptions(CIDEController &, const std::string &) override {}
};

// An invalid value, the options already written when it is noticed, and the texts of the
// exception.
struct InvalidEnumCase {
    const char *what;
    std::function<void(E &)> setUp;
    std::string written;
    const char *description;
    const char *data;
};

TEST_F(TraceExportConfigTest, AnInvalidEnumerationThrowsWhenItsOptionIsReached)
{
    open();
    const std::vector<std::string> values = NEW_VALUES;
    // The count shows how far each write gets. The scope is the fourth option, so three come
    // before it; the type is the eighth, so seven do. The header version fails inside the format,
    // after all eight and the header switch.
    const InvalidEnumCase cases[] = {
        {"time scope", [](E &c) { c.setTimeScope(static_cast<E::ETimeScope>(2)); }, configRows("t.trd", values, 3),
         "Invalid time scope value!", "  __data__:\n    __traceTimeScope__: 2\n"},
        {"format", [](E &c) { c.setFormatter(std::make_shared<UnknownTraceFormat>()); },
         configRows("t.trd", values, 7), "Invalid trace export format!", "  __data__:\n    __format__: 7\n"},
        {"header version",
         [](E &c) {
             auto bin = std::make_shared<B>();
             // The setter takes the value without complaint; only writing it throws.
             bin->setHeaderVersion(static_cast<B::EHeaderVersion>(3));
             c.setFormatter(bin);
         },
         configRows("t.trd", {"Trace", "", "#0", "Entire session", "0", "0", "#0", "Binary"}) +
             "/Document/t.trd/TraceExport.Bin.Header = #1\n",
         "Invalid trace Binary header version!", "  __data__:\n    __headerVersion__: 3\n"},
    };
    for (const InvalidEnumCase &c : cases) {
        SCOPED_TRACE(c.what);
        E config;
        c.setUp(config);
        const Thrown e = thrownBy([&] { config.setOptions(m_trace->getIDEController(), "t.trd"); });
        EXPECT_EQ(className<IllegalArgumentException>(), e.className);
        EXPECT_EQ(c.description, e.description);
        EXPECT_EQ(c.data, e.data);
        // Options sent before the exception stay written, so a caller that catches it has a
        // document with part of the settings. Reading the log also empties it for the next row.
        EXPECT_EQ(c.written, optionCalls());
    }
    // Asked directly, without a configuration, the base class names its own method as the place of
    // the error.
    const Thrown e = thrownBy([] { UnknownTraceFormat().getExportFormatAsStr(); });
    EXPECT_EQ("velm::CTraceFormatBase::getExportFormatAsStr", e.method);
}

TEST_F(TraceExportConfigTest, ToStringShowsTheSettingsButNotTheFormat)
{
    // Switches and the scope print as numbers, and an empty file name leaves the blank behind its
    // colon.
    EXPECT_EQ("CTraceExportConfig:\n  fileName: \n  isLaunchViewer: 0\n  timeScope: 0\n  startTime: 0\n  endTime: 0",
              E().toString());
    E config;
    config.setFileName("a b.xml")
        .setLaunchViewer(true)
        .setTimeScope(E::ETimeBetweenMarkers)
        .setTimeFilter(-3, 4294967301LL)
        .setFormatter(std::make_shared<B>());
    // A binary format is set, yet the text ends with the end time. Both times print in full, with
    // their sign and beyond 32 bits.
    EXPECT_EQ("CTraceExportConfig:\n  fileName: a b.xml\n  isLaunchViewer: 1\n  timeScope: 1\n  startTime: -3\n"
              "  endTime: 4294967301",
              config.toString());
    EXPECT_EQ("a b.xml", config.getFileName());
    EXPECT_TRUE(config.isLaunchViewer());
    EXPECT_EQ(E::ETimeBetweenMarkers, config.getTimeScope());
    EXPECT_EQ("Between markers", config.getTimeScopeAsStr());
    EXPECT_EQ(-3, config.getStartTime());
    EXPECT_EQ(4294967301LL, config.getEndTime());
    // An invalid scope shows as its number.
    EXPECT_EQ(0u, E().setTimeScope(static_cast<E::ETimeScope>(9)).toString().find(
                      "CTraceExportConfig:\n  fileName: \n  isLaunchViewer: 0\n  timeScope: 9\n"));
}

}  // namespace ctraceexportconfig_test
