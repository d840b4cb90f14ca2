/*
 * Tests the export of profiler recordings at two levels. The first tests build a small recording
 * by hand, with cycle counts small enough to work out on paper, pass it with its settings straight
 * to writeProfilerExport(), and search the returned text or binary. The later ones go through the
 * simulated IDE: they open prof.trd, set its options by URL, export, and read the files back from
 * a temporary folder. Two of these record a real program, which needs a fixed order: load, name
 * the areas, start the analyzer, run, stop, export. Both levels use the same helpers to pick
 * elements out of the XML, so a change to its layout reaches nearly everything here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analyzers/profiler.h"
#include "duvalink.h"
#include "../support/scratchfolder.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace profiler_export_test {
namespace {

using duvasim::ProfilerArea;
using duvasim::ProfilerEvent;
using duvasim::ProfilerExportSettings;
using duvasim::ProfilerRecording;
using testsupport::readFile;

// The handles keep bits 24 and 25 clear, because the binary time line sets both to mark a
// function's entry: MAIN, 0x00000001, is expected there as 0x03000001. Among these constants the
// top digit follows the type of the area: 0 for functions, 2 for data, 3 for states.
const uint32_t MAIN = 0x00000001;
const uint32_t F = 0x00000002;
const uint32_t G = 0x00000003;
const uint32_t UNUSED = 0x00000004;
const uint32_t COUNTER = 0x20000001;
const uint32_t MODE = 0x20000002;
const uint32_t VOLT = 0x20000003;
const uint32_t IDLE = 0x30000001;
const uint32_t RUN = 0x30000002;

// Fills only what an area needs to be listed. Parent, state handle, value type and unit keep their
// defaults until the caller sets them on the finished list.
ProfilerArea area(uint32_t handle, ProfilerArea::EType type, const char *name)
{
    ProfilerArea made;
    made.m_dwHandle = handle;
    made.m_eType = type;
    made.m_strName = name;
    return made;
}

// The kind is 'E' for a function's entry, 'X' for its exit and 'W' for a write. Only a write has a
// value; entries and exits leave it 0, which is also what the binary time line is expected to hold
// for them.
ProfilerEvent event(uint32_t handle, char kind, uint64_t cycles, uint32_t value = 0)
{
    ProfilerEvent made;
    made.m_dwHandle = handle;
    made.m_cKind = kind;
    made.m_llCycles = cycles;
    made.m_dwValue = value;
    return made;
}

// An event holds its value as 32 raw bits, so a float has to go in bit for bit. Copying the bytes
// of 1.5f gives 0x3FC00000, where a plain conversion to uint32_t would give 1.
uint32_t floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// main calls f twice (the first time f calls g), writes counter 5 and -3,
// mode 1, 0, 1 (states IDLE 0 and RUN 1) and volt 1.5 mV; unused never runs.
ProfilerRecording recording()
{
    ProfilerRecording made;
    made.m_strProgram = "hand-made";
    made.m_llStartCycles = 0;
    made.m_llEndCycles = 500;
    // The lines below reach into this list by position: 0 is main, 4 counter, 5 mode, 6 volt, and
    // 7 and 8 the states. An area inserted before one of these shifts them, so new areas belong at
    // the end, as the test of quiet areas adds them.
    made.m_areas = {area(MAIN, ProfilerArea::TYPE_FUNCTION, "main"), area(F, ProfilerArea::TYPE_FUNCTION, "f"),
                    area(G, ProfilerArea::TYPE_FUNCTION, "g"), area(UNUSED, ProfilerArea::TYPE_FUNCTION, "unused"),
                    area(COUNTER, ProfilerArea::TYPE_DATA, "counter"), area(MODE, ProfilerArea::TYPE_DATA, "mode"),
                    area(VOLT, ProfilerArea::TYPE_DATA, "volt"), area(IDLE, ProfilerArea::TYPE_STATE, "IDLE"),
                    area(RUN, ProfilerArea::TYPE_STATE, "RUN")};
    made.m_areas[0].m_strFile = "app.c";
    made.m_areas[4].m_strValueType = "S32";
    // The variable points to its first state, and each state points back to the variable through
    // its parent handle. The mapping is checked for both directions.
    made.m_areas[5].m_dwStateHandle = IDLE;
    made.m_areas[6].m_strValueType = "F32";
    made.m_areas[6].m_strValueUnit = "mV";
    // The value of a state is its distance from position 7, so IDLE gets 0 and RUN gets 1, the
    // numbers that the writes to mode store below.
    for (size_t state = 7; state < 9; ++state) {
        made.m_areas[state].m_dwParentHandle = MODE;
        made.m_areas[state].m_strParentName = "mode";
        made.m_areas[state].m_dwValue = static_cast<uint32_t>(state - 7);
    }
    // Events stand in rising time order, and their positions matter: the test of the binary time
    // line looks at records 0, 3, 8, 12 and 13, and several tests expect 14 events in all. The
    // recording ends at 500, after the last event, with mode still in RUN since 350.
    made.m_events = {event(MAIN, 'E', 100),
                     event(F, 'E', 110),
                     event(G, 'E', 120),
                     event(G, 'X', 150),
                     event(F, 'X', 170),
                     event(F, 'E', 200),
                     event(F, 'X', 230),
                     event(COUNTER, 'W', 240, 5),
                     event(COUNTER, 'W', 260, static_cast<uint32_t>(-3)),
                     event(MODE, 'W', 270, 1),
                     event(MODE, 'W', 300, 0),
                     event(MODE, 'W', 350, 1),
                     event(VOLT, 'W', 360, floatBits(1.5f)),
                     event(MAIN, 'X', 400)};
    return made;
}

// What one call of the writer gave back. The text and the binary time line are kept apart, because
// a binary time line goes to a file of its own beside the export.
struct Exported {
    bool m_isOk = false;
    std::string m_strText;
    std::string m_strBinary;
    std::string m_strError;
};

// The default recording is built anew for each call and lives until the call returns; the result
// holds its own strings, so nothing refers to the recording afterwards.
Exported exportOf(const ProfilerExportSettings &settings, const ProfilerRecording &made = recording())
{
    Exported result;
    result.m_isOk = duvasim::writeProfilerExport(settings, made, result.m_strText, result.m_strBinary,
                                                 result.m_strError);
    return result;
}

// The text of the first element of that name in the text, or "(none)".
std::string value(const std::string &xml, const std::string &element)
{
    // The closing bracket is part of the search text, so asking for T.NET does not stop at
    // T.NET.MIN. For the same reason an element written with attributes, such as AREA, is not
    // found by this helper.
    const std::string open = "<" + element + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos) {
        return "(none)";
    }
    const size_t end = xml.find("</" + element + ">", start);
    return xml.substr(start + open.size(), end - start - open.size());
}

// The first AREA of a MAPPING or STATISTICS element (section) whose NAME is name.
std::string areaBlock(const std::string &xml, const std::string &section, const std::string &name)
{
    // A section can occur once per class, for functions and for data, so the outer loop goes on to
    // the next one when the name is not in the first. An empty result means that no section lists
    // the area.
    for (size_t begin = xml.find("<" + section + " class="); begin != std::string::npos;
         begin = xml.find("<" + section + " class=", begin + 1)) {
        const size_t end = xml.find("</" + section + ">", begin);
        // The bound keeps the search from running on into the next section. It also ends the loop
        // when no further AREA exists, as find() then returns npos, which is not below any end.
        for (size_t at = xml.find("<AREA", begin); at < end; at = xml.find("<AREA", at + 1)) {
            const std::string area = xml.substr(at, xml.find("</AREA>", at) - at);
            // The whole NAME is compared, not a part of it: 'f' does not match 'f,,app.elf', so a
            // test that turns partition names on has to ask for the full form.
            if (value(area, "NAME") == name) {
                return area;
            }
        }
    }
    return std::string();
}

// Two different answers tell two failures apart: "(no area)" when the statistics do not list the
// name at all, "(none)" when they list it without this element. Tests that expect "(none)"
// therefore also prove that the area is there.
std::string statistic(const std::string &xml, const std::string &name, const std::string &element)
{
    const std::string area = areaBlock(xml, "STATISTICS", name);
    return area.empty() ? "(no area)" : value(area, element);
}

// Counting "<T>" gives the number of time-line events, since neither "<TIME>" nor "<TIMELINE>"
// contains that text.
size_t count(const std::string &text, const std::string &part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

TEST(ProfilerExportStatistics, TimesFollowTheDefinitionsOfNetGrossCallPeriodAndOutside)
{
    const Exported made = exportOf(ProfilerExportSettings());
    ASSERT_TRUE(made.m_isOk) << made.m_strError;
    const std::string &xml = made.m_strText;
    struct Case {
        const char *m_pszArea;
        const char *m_pszElement;
        const char *m_pszValue;
    };
    // The expected texts follow from the recording by hand. The calls of f last 60 and 30 cycles,
    // and g takes 30 out of the first, so both net times are 30; on such a tie the first call, 110
    // to 170, gives the start and end. A period runs from entry to entry, 200 - 110 = 90, and has
    // no total. A state still open at the end counts as a hit but adds no time: RUN has 2 hits,
    // yet only the 30 cycles from 270 to 300.
    const Case cases[] = {
        // main: 100..400, its callees f (60 and 30 cycles, g inside the first) take 90.
        {"main", "COUNT", "1"},
        {"main", "T.GROSS", "300"},
        {"main", "T.NET", "210"},
        {"main", "T.CALL", "300"},
        {"main", "T.NET.MIN.START", "100"},
        {"main", "T.NET.MIN.END", "400"},
        {"main", "T.PERIOD.MIN", "(none)"},
        {"main", "T.OUTSIDE", "(none)"},
        // f: 110..170 with g 120..150 inside, then 200..230.
        {"f", "COUNT", "2"},
        {"f", "T.GROSS", "90"},
        {"f", "T.GROSS.MIN", "30"},
        {"f", "T.GROSS.MIN.START", "200"},
        {"f", "T.GROSS.MIN.END", "230"},
        {"f", "T.GROSS.MAX", "60"},
        {"f", "T.GROSS.MAX.START", "110"},
        {"f", "T.GROSS.MAX.END", "170"},
        {"f", "T.GROSS.AVG", "45"},
        {"f", "T.NET", "60"},
        {"f", "T.NET.MIN", "30"},
        {"f", "T.NET.MIN.START", "110"},
        {"f", "T.NET.MAX.END", "170"},
        {"f", "T.NET.AVG", "30"},
        {"f", "T.PERIOD.MIN", "90"},
        {"f", "T.PERIOD.MIN.START", "110"},
        {"f", "T.PERIOD.MIN.END", "200"},
        {"f", "T.PERIOD.AVG", "90"},
        {"f", "T.PERIOD", "(none)"},
        {"f", "T.OUTSIDE", "30"},
        {"f", "T.OUTSIDE.MAX.START", "170"},
        {"f", "T.OUTSIDE.MAX.END", "200"},
        {"g", "T.NET", "30"},
        // counter: written 5 at 240 and -3 at 260, a signed 32-bit value.
        {"counter", "COUNT", "2"},
        {"counter", "T.PERIOD.MAX", "20"},
        {"counter", "D.VALUE.MIN", "-3.0"},
        {"counter", "D.VALUE.MIN.AT", "260"},
        {"counter", "D.VALUE.MAX", "5"},
        {"counter", "D.VALUE.MAX.AT", "240"},
        {"counter", "D.VALUE.AVG", "1.0"},
        {"counter", "T.NET", "(none)"},
        {"volt", "D.VALUE.MAX", "1.5"},
        // mode: RUN 270..300, IDLE 300..350, RUN again from 350 (unfinished).
        {"mode", "COUNT", "3"},
        {"RUN", "COUNT", "2"},
        {"RUN", "VALUE", "1"},
        {"RUN", "T.NET", "30"},
        {"RUN", "T.GROSS", "30"},
        {"RUN", "T.PERIOD.MIN", "80"},
        {"RUN", "T.OUTSIDE", "50"},
        {"RUN", "T.OUTSIDE.MIN.START", "300"},
        {"IDLE", "COUNT", "1"},
        {"IDLE", "VALUE", "0"},
        {"IDLE", "T.NET", "50"},
        {"IDLE", "T.NET.MIN.START", "300"},
        {"IDLE", "T.NET.MIN.END", "350"},
    };
    // Values are compared as text, so the way a number is written counts too: the smallest counter
    // value has to read "-3.0" and the largest "5".
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.m_pszArea) + " " + each.m_pszElement);
        EXPECT_EQ(each.m_pszValue, statistic(xml, each.m_pszArea, each.m_pszElement)) << xml;
    }
    EXPECT_EQ("Neutral", value(xml, "CONTEXT"));
}

TEST(ProfilerExportStatistics, RecursionCountsTheInnerCallOutOfTheOuterCallsNetTime)
{
    ProfilerRecording made;
    made.m_strProgram = "hand-made";
    made.m_areas = {area(F, ProfilerArea::TYPE_FUNCTION, "f")};
    // Three outermost calls, 10 to 15, 20 to 70 and 100 to 105, with one nested call from 30 to 50
    // inside the second.
    made.m_events = {event(F, 'E', 10), event(F, 'X', 15), event(F, 'E', 20), event(F, 'E', 30),
                     event(F, 'X', 50), event(F, 'X', 70), event(F, 'E', 100), event(F, 'X', 105)};
    const std::string xml = exportOf(ProfilerExportSettings(), made).m_strText;
    EXPECT_EQ("4", statistic(xml, "f", "COUNT"));
    // Calls of 5, 50 (20 of them in the inner call), 20 and 5 cycles; the
    // inner call lies within the outer one's gross time.
    EXPECT_EQ("60", statistic(xml, "f", "T.GROSS"));
    EXPECT_EQ("5", statistic(xml, "f", "T.GROSS.MIN"));
    EXPECT_EQ("50", statistic(xml, "f", "T.GROSS.MAX"));
    // The average is taken over the three outermost calls, 60 / 3 = 20, although COUNT is 4.
    // Dividing by the hits would give 15.
    EXPECT_EQ("20", statistic(xml, "f", "T.GROSS.AVG"));
    // Call time, unlike gross time, adds the nested call again: 5 + 50 + 20 + 5 = 80.
    EXPECT_EQ("80", statistic(xml, "f", "T.CALL"));
    // Net time loses nothing and counts nothing twice: the outer call keeps 50 - 20 = 30 and the
    // inner one its own 20, so 5 + 30 + 20 + 5 = 60, the same as the gross total.
    EXPECT_EQ("60", statistic(xml, "f", "T.NET"));
    EXPECT_EQ("30", statistic(xml, "f", "T.NET.MAX"));
    EXPECT_EQ("20", statistic(xml, "f", "T.NET.MAX.START"));
    EXPECT_EQ("70", statistic(xml, "f", "T.NET.MAX.END"));
    // Outside only while no call is open: 15 to 20 and 70 to 100.
    EXPECT_EQ("35", statistic(xml, "f", "T.OUTSIDE"));
    // The entries at 10 and 20 are the closest pair, level with the nested entry at 30, so this
    // minimum is 10 whether or not nested entries are counted.
    EXPECT_EQ("10", statistic(xml, "f", "T.PERIOD.MIN"));
}

TEST(ProfilerExportStatistics, AnAreaWithoutAnEventIsInNoFormat)
{
    ProfilerRecording made = recording();
    const uint32_t quiet = 0x20000004;
    const uint32_t quietOn = 0x30004001;
    // The variable quiet gets no event, and its state handle, 0x30004000, belongs to no area in
    // the list. QUIET_ON is tied to it by the parent handle and parent name alone, and has to
    // disappear together with it.
    made.m_areas.push_back(area(quiet, ProfilerArea::TYPE_DATA, "quiet"));
    made.m_areas.back().m_dwStateHandle = quietOn - 1;
    made.m_areas.push_back(area(quietOn, ProfilerArea::TYPE_STATE, "QUIET_ON"));
    made.m_areas.back().m_dwParentHandle = quiet;
    made.m_areas.back().m_strParentName = "quiet";
    // HALT stands for the value 7, which nothing writes to mode. It is the counterpart to
    // QUIET_ON: likewise never visited, but its variable has events, so it stays in the export.
    made.m_areas.push_back(area(0x30000003, ProfilerArea::TYPE_STATE, "HALT"));
    made.m_areas.back().m_dwParentHandle = MODE;
    made.m_areas.back().m_strParentName = "mode";
    made.m_areas.back().m_dwValue = 7;
    for (const char *format : {"XML", "Text", "CSV", "Text1"}) {
        SCOPED_TRACE(format);
        ProfilerExportSettings settings;
        settings.m_strFormat = format;
        const Exported exported = exportOf(settings, made);
        ASSERT_TRUE(exported.m_isOk) << exported.m_strError;
        // The search covers the whole text, so a name left over anywhere, for instance as the
        // parent of a state, fails the test too. It is case-sensitive, which is why QUIET_ON is
        // looked for besides quiet.
        for (const char *name : {"unused", "quiet", "QUIET_ON"}) {
            EXPECT_EQ(std::string::npos, exported.m_strText.find(name)) << name << "\n" << exported.m_strText;
        }
        // A state never visited stays with its variable, which was written.
        for (const char *name : {"main", "counter", "HALT"}) {
            EXPECT_NE(std::string::npos, exported.m_strText.find(name)) << name << "\n" << exported.m_strText;
        }
    }
}

TEST(ProfilerExportXml, MappingAndTimeLineUseTheReadersVocabulary)
{
    ProfilerExportSettings settings;
    settings.m_isSaveTimeline = true;
    const Exported made = exportOf(settings);
    const std::string &xml = made.m_strText;
    EXPECT_TRUE(made.m_strBinary.empty());
    // Position 0 is required, not just presence: an XML declaration is valid only as the very
    // first text of a document.
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << xml;
    const std::string run = areaBlock(xml, "MAPPING", "RUN");
    EXPECT_NE(std::string::npos, run.find("<AREA type=\"State\">")) << xml;
    EXPECT_EQ("0x30000002", value(run, "HANDLE"));
    EXPECT_EQ("1", value(run, "VALUE"));
    EXPECT_EQ("0x20000002", value(run, "HANDLE.PARENT"));
    EXPECT_EQ("mode", value(run, "NAME.PARENT"));
    EXPECT_EQ("0x30000001", value(areaBlock(xml, "MAPPING", "mode"), "HANDLE.STATE"));
    const std::string volt = areaBlock(xml, "MAPPING", "volt");
    EXPECT_EQ("F32", value(volt, "VALUE.TYPE"));
    EXPECT_EQ("mV", value(volt, "VALUE.UNIT"));
    EXPECT_EQ("app.c", value(areaBlock(xml, "MAPPING", "main"), "FILE"));
    EXPECT_NE(std::string::npos, xml.find("<MAPPING class=\"Functions\">\n<AREA type=\"Function\">\n<HANDLE>0x00000001"));
    // Mapping, then statistics, then the time line.
    EXPECT_LT(xml.find("<MAPPING class=\"Data\">"), xml.find("<STATISTICS class=\"Functions\">"));
    EXPECT_LT(xml.find("<STATISTICS class=\"Data\">"), xml.find("<TIMELINE>"));
    // One T element per event of the recording, so nothing is dropped or merged while no time
    // window is set.
    EXPECT_EQ(14u, count(xml, "<T>"));
    EXPECT_NE(std::string::npos,
              xml.find("<T>\n<HANDLE>0x00000002</HANDLE>\n<EVENT>E</EVENT>\n<TIME>110</TIME>\n</T>\n"));
    // The time line gives the raw unsigned value of a write: -3 appears as 4294967296 - 3 =
    // 4294967293, although the statistics show the same write as -3.0.
    EXPECT_NE(std::string::npos,
              xml.find("<T>\n<HANDLE>0x20000001</HANDLE>\n<EVENT>W</EVENT>\n<VALUE>4294967293</VALUE>\n"
                       "<TIME>260</TIME>\n</T>\n"));
    // A write to a float variable with a unit is the exception to the raw form: the bits are
    // turned back into 1.5 and the unit is added.
    EXPECT_NE(std::string::npos, xml.find("<VALUE>1.5 mV</VALUE>\n<TIME>360</TIME>"));
}

// The 16-byte records of the binary time line, as (handle, value, time).
std::vector<std::vector<uint64_t>> records(const std::string &binary)
{
    std::vector<std::vector<uint64_t>> result;
    // Only whole records are taken; a shorter rest at the end would be dropped without notice. The
    // callers therefore check the size of the data or the number of records before they compare
    // contents.
    for (size_t at = 0; at + 16 <= binary.size(); at += 16) {
        // Reads a number with its lowest byte first, independent of the byte order of the machine.
        // The cast to unsigned char matters for bytes from 0x80 up: where char is signed, a byte
        // like 0xFD would otherwise be widened with ones and overwrite the higher bytes of the
        // number.
        auto field = [&binary, at](size_t offset, size_t width) {
            uint64_t number = 0;
            for (size_t i = 0; i < width; ++i) {
                number |= static_cast<uint64_t>(static_cast<unsigned char>(binary[at + offset + i])) << (8 * i);
            }
            return number;
        };
        result.push_back({field(0, 4), field(4, 4), field(8, 8)});
    }
    return result;
}

TEST(ProfilerExportXml, TheBinaryTimeLineTakesThePlaceOfTheXmlOne)
{
    ProfilerExportSettings settings;
    settings.m_isSaveTimeline = true;
    settings.m_isTimelineBinary = true;
    const Exported made = exportOf(settings);
    ASSERT_TRUE(made.m_isOk);
    EXPECT_EQ(std::string::npos, made.m_strText.find("<TIMELINE>"));
    // 14 events of 16 bytes each, 224 bytes, with no header before them and nothing after.
    ASSERT_EQ(14u * 16u, made.m_strBinary.size());
    const std::vector<std::vector<uint64_t>> got = records(made.m_strBinary);
    // Entries carry 11 in bits 25 and 24, exits 00; writes their raw value.
    EXPECT_EQ((std::vector<uint64_t>{0x03000001, 0, 100}), got[0]);
    EXPECT_EQ((std::vector<uint64_t>{0x00000003, 0, 150}), got[3]);
    EXPECT_EQ((std::vector<uint64_t>{COUNTER, 0xFFFFFFFD, 260}), got[8]);
    EXPECT_EQ((std::vector<uint64_t>{VOLT, floatBits(1.5f), 360}), got[12]);
    EXPECT_EQ((std::vector<uint64_t>{MAIN, 0, 400}), got[13]);

    // The binary flag is still set here. Without a time line to save it has no effect, so both
    // flags together decide whether binary data is made.
    settings.m_isSaveTimeline = false;
    EXPECT_TRUE(exportOf(settings).m_strBinary.empty());
    EXPECT_FALSE(settings.isBinaryTimeline());
}

TEST(ProfilerExportOptions, EachOptionShapesTheXml)
{
    struct Case {
        const char *m_pszName;
        std::function<void(ProfilerExportSettings &)> m_set;
        std::vector<const char *> m_present;
        std::vector<const char *> m_absent;
    };
    // Each case changes the default settings and names texts that must and must not appear. The
    // absent ones carry as much weight: "  <" missing from the defaults proves that nothing is
    // indented, and "<TIMELINE>" that the time line has to be asked for.
    const std::vector<Case> cases = {
        {"defaults", [](ProfilerExportSettings &) {},
         {"<STATISTICS class=\"Functions\">", "<!-- Profiler export of doc.trd -->"},
         {"<TIMELINE>", "  <"}},
        {"no statistics", [](ProfilerExportSettings &s) { s.m_isSaveStatistics = false; },
         {"<MAPPING class=\"Functions\">"}, {"<STATISTICS"}},
        {"no info", [](ProfilerExportSettings &s) { s.m_isSaveInfo = false; }, {"<DATA>"}, {"<!--"}},
        {"indent", [](ProfilerExportSettings &s) { s.m_isIndent = true; },
         {"\n  <MAPPING class=\"Functions\">\n    <AREA type=\"Function\">\n      <HANDLE>"}, {}},
        {"no functions", [](ProfilerExportSettings &s) { s.m_isFunctions = false; },
         {"<MAPPING class=\"Data\">", "<NAME>counter</NAME>"}, {"class=\"Functions\"", "<NAME>main</NAME>"}},
        {"no data", [](ProfilerExportSettings &s) { s.m_isData = false; },
         {"<NAME>main</NAME>"}, {"class=\"Data\"", "<NAME>counter</NAME>"}},
        {"flags unused with the filter scope",
         [](ProfilerExportSettings &s) {
             // With this scope the two type flags are not looked at; the filters decide instead.
             // Both are empty here, and an empty filter lets the areas through, so main appears
             // although functions are switched off.
             s.m_strAreaScope = "Filter";
             s.m_isFunctions = false;
         },
         {"<NAME>main</NAME>", "<NAME>counter</NAME>"}, {}},
        {"filters",
         [](ProfilerExportSettings &s) {
             // A filter is a list of patterns separated by semicolons, with spaces around them
             // ignored, '*' for any run of characters and '?' for one. States have no filter of
             // their own: RUN comes along because its variable matches "mo?e".
             s.m_strAreaScope = "Filter";
             s.m_strFunctionsFilter = "f; g*";
             s.m_strDataFilter = "mo?e";
         },
         {"<NAME>f</NAME>", "<NAME>g</NAME>", "<NAME>mode</NAME>", "<NAME>RUN</NAME>"},
         {"<NAME>main</NAME>", "<NAME>counter</NAME>", "<NAME>volt</NAME>"}},
        {"filters unused with the all scope", [](ProfilerExportSettings &s) { s.m_strFunctionsFilter = "f"; },
         {"<NAME>main</NAME>"}, {}},
        {"active areas only",
         [](ProfilerExportSettings &s) {
             // The window ends at 200, and the first write to counter comes at 240 and to mode at
             // 270. Those variables have events in the recording but not in the window, so they
             // and the states go; main stays for its entry at 100.
             s.m_isActiveOnly = true;
             s.m_strTimeScope = "Between markers";
             s.m_llTimeTo = 200;
         },
         {"<NAME>main</NAME>", "<NAME>f</NAME>"}, {"<NAME>counter</NAME>", "<NAME>IDLE</NAME>"}},
        {"partition names always",
         [](ProfilerExportSettings &s) {
             // Only f and mode are given a partition, so main keeps its bare name even in this
             // mode. The suffix has to show up in the parent name of the states too, or they would
             // no longer match their variable's name.
             s.m_strPartitionNameMode = "Always";
             s.m_partitions[F].m_strDownloadFile = "app.elf";
             s.m_partitions[MODE].m_strDownloadFile = "app.elf";
         },
         {"<NAME>f,,app.elf</NAME>", "<NAME>mode,,app.elf</NAME>", "<NAME.PARENT>mode,,app.elf</NAME.PARENT>",
          "<NAME>main</NAME>"},
         {"<NAME>f</NAME>"}},
        {"partition names where they clash",
         [](ProfilerExportSettings &s) {
             // The mode is left at its default here: a partition is added only to a name marked as
             // a clash, which g is and f is not.
             s.m_partitions[F].m_strDownloadFile = "app.elf";
             s.m_partitions[G].m_strDownloadFile = "lib.elf";
             s.m_partitions[G].m_isClash = true;
         },
         {"<NAME>f</NAME>", "<NAME>g,,lib.elf</NAME>"}, {"f,,app.elf"}},
        {"partition names never",
         [](ProfilerExportSettings &s) {
             // The clash mark on g is set on purpose: this mode wins over it.
             s.m_strPartitionNameMode = "Never";
             s.m_partitions[G].m_strDownloadFile = "lib.elf";
             s.m_partitions[G].m_isClash = true;
         },
         {"<NAME>g</NAME>"}, {",,"}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszName);
        // Settings are made anew for each case, so no option carries over from one to the next.
        // The document name is set before the case's own changes, as the comment line of the
        // export quotes it.
        ProfilerExportSettings settings;
        settings.m_strDocument = "doc.trd";
        each.m_set(settings);
        const Exported made = exportOf(settings);
        ASSERT_TRUE(made.m_isOk) << made.m_strError;
        for (const char *part : each.m_present) {
            EXPECT_NE(std::string::npos, made.m_strText.find(part)) << part << "\n" << made.m_strText;
        }
        for (const char *part : each.m_absent) {
            EXPECT_EQ(std::string::npos, made.m_strText.find(part)) << part << "\n" << made.m_strText;
        }
    }
}

TEST(ProfilerExportOptions, TheTimeWindowTakesOnlyItsEventsForTheTimeLineAndTheStatistics)
{
    ProfilerExportSettings settings;
    settings.m_isSaveTimeline = true;
    settings.m_strTimeScope = "Between markers";
    // Both ends fall between or on events of interest: 105 lies after main's entry at 100 and
    // before f's at 110, while 260 is exactly the time of counter's second write, which has to be
    // included.
    settings.m_llTimeFrom = 105;
    settings.m_llTimeTo = 260;
    const std::string xml = exportOf(settings).m_strText;
    // 110 to 260 inclusive: f's two calls, g, counter's two writes.
    EXPECT_EQ(8u, count(xml, "<T>")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("<TIME>100</TIME>"));
    EXPECT_NE(std::string::npos, xml.find("<TIME>260</TIME>"));
    // main's entry lies before the window: no whole call, no hit.
    EXPECT_EQ("0", statistic(xml, "main", "COUNT"));
    EXPECT_EQ("(none)", statistic(xml, "main", "T.GROSS"));
    EXPECT_EQ("2", statistic(xml, "f", "COUNT"));
    // A window alone does not remove an area: mode is first written at 270, so it is listed with 0
    // hits. Dropping such areas takes the active-only option as well.
    EXPECT_EQ("0", statistic(xml, "mode", "COUNT"));

    // The two times stay set, but under this scope they are ignored and the 14 events are back.
    settings.m_strTimeScope = "Entire session";
    EXPECT_EQ(14u, count(exportOf(settings).m_strText, "<T>"));
}

TEST(ProfilerExportOptions, ValuesTheWriterDoesNotKnowFailTheExport)
{
    struct Case {
        std::function<void(ProfilerExportSettings &)> m_set;
        const char *m_pszError;
    };
    // Each message quotes the text that was not understood. In the list of columns that is the
    // single unknown name, not the whole list.
    const Case cases[] = {
        {[](ProfilerExportSettings &s) { s.m_strFormat = "PDF"; }, "Unknown profiler export format: 'PDF'."},
        {[](ProfilerExportSettings &s) { s.m_strAreaScope = "Some"; },
         "Unknown profiler export option value: 'Some'."},
        {[](ProfilerExportSettings &s) { s.m_strTimeScope = "Later"; },
         "Unknown profiler export option value: 'Later'."},
        {[](ProfilerExportSettings &s) { s.m_strPartitionNameMode = "Sometimes"; },
         "Unknown profiler export option value: 'Sometimes'."},
        {[](ProfilerExportSettings &s) {
             s.m_strFormat = "Text1";
             s.m_strText1Columns = "Name,Colour";
         },
         "Unknown Text1 column: 'Colour'."},
        {[](ProfilerExportSettings &s) {
             s.m_strTimeScope = "Between markers";
             s.m_strBadTime = "soon";
         },
         "The profiler export time is not a number: 'soon'."},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszError);
        ProfilerExportSettings settings;
        each.m_set(settings);
        const Exported made = exportOf(settings);
        EXPECT_FALSE(made.m_isOk);
        EXPECT_EQ(each.m_pszError, made.m_strError);
        // A failed export hands back no partial text, so a caller has nothing half-written to
        // store.
        EXPECT_TRUE(made.m_strText.empty());
    }
}

TEST(ProfilerExportPlainText, EachFormatWritesItsDocumentedLines)
{
    struct Case {
        const char *m_pszFormat;
        std::function<void(ProfilerExportSettings &)> m_set;
        std::vector<const char *> m_lines;
    };
    // In the Text lines the slashes separate total, minimum, maximum and average. The writers show
    // a number that does not exist in their own way: the total of a period is '-' in Text and an
    // empty field in CSV, as in "45;;90;90;90". The CSV row of a state likewise has four empty
    // fields where a function has its call times.
    const std::vector<Case> cases = {
        {"Text", [](ProfilerExportSettings &) {},
         {"Profiler export of doc.trd\nTime unit: cycles\nStatistics (total/min/max/average)\n",
          "  function f: hits 2, net 60/30/30/30, gross 90/30/60/45, call 90/30/60/45, period -/90/90/90, "
          "outside 30/30/30/30\n",
          "  variable counter: hits 2, period -/20/20/20, values -3.0/5/1.0\n",
          "  state mode.RUN: hits 2, net 30/30/30/30, gross 30/30/30/30, period -/80/80/80, outside 50/50/50/50\n",
          "Time line\n  100 E main\n", "  260 W counter 4294967293\n", "  360 W volt 1.5 mV\n"}},
        {"CSV", [](ProfilerExportSettings &s) { s.m_strCsvDelimiter = ";"; },
         {"type;handle;name;parent;value;hits;netTotal;netMin;netMax;netAverage;grossTotal;",
          ";valueMin;valueMax;valueAverage\n",
          "function;0x00000002;f;;;2;60;30;30;30;90;30;60;45;90;30;60;45;;90;90;90;30;30;30;30;;;\n",
          "state;0x30000002;RUN;mode;1;2;30;30;30;30;30;30;30;30;;;;;;80;80;80;50;50;50;50;;;\n",
          "\ntime;event;handle;name;value\n100;E;0x00000001;main;\n", "260;W;0x20000001;counter;4294967293\n"}},
        {"Text1",
         [](ProfilerExportSettings &s) { s.m_strText1Columns = "Name, Hits, NetAvg, PeriodAvg, ValueMax"; },
         {"Name\tHits\tNetAvg\tPeriodAvg\tValueMax\n", "f\t2\t30\t90\t-\n", "counter\t2\t-\t20\t5\n"}},
        {"BTF", [](ProfilerExportSettings &) {},
         {"#version 2.2.0\n", "#timeScale cycles\n", "100,Core_0,0,R,main,0,start\n",
          "150,Core_0,0,R,g,0,terminate\n", "260,Core_0,0,SIG,counter,0,write,4294967293\n"}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszFormat);
        ProfilerExportSettings settings;
        settings.m_strDocument = "doc.trd";
        settings.m_strFormat = each.m_pszFormat;
        // Switched on for all formats, since the cases look for time-line entries as well as
        // statistics in Text and CSV.
        settings.m_isSaveTimeline = true;
        each.m_set(settings);
        const Exported made = exportOf(settings);
        ASSERT_TRUE(made.m_isOk) << made.m_strError;
        EXPECT_TRUE(made.m_strBinary.empty());
        for (const char *line : each.m_lines) {
            EXPECT_NE(std::string::npos, made.m_strText.find(line)) << line << "\n" << made.m_strText;
        }
    }
}

TEST(ProfilerExportPlainText, CsvFieldsHoldingTheDelimiterAreQuoted)
{
    ProfilerRecording made;
    made.m_strProgram = "hand-made";
    made.m_areas = {area(F, ProfilerArea::TYPE_FUNCTION, "a,\"b\"")};
    made.m_events = {event(F, 'E', 10)};
    ProfilerExportSettings settings;
    settings.m_strFormat = "CSV";
    // The name a,"b" is put in quotes and its own quotes are doubled. The empty fields after it
    // are parent and value, and the 1 is the hit count: an entry without an exit is a hit, but it
    // leaves the time fields empty. The leading line break makes sure the match starts a row.
    EXPECT_NE(std::string::npos, exportOf(settings, made).m_strText.find("\nfunction,0x00000002,\"a,\"\"b\"\"\",,,1,"));
}

// Added to the flags of an Option() call whose third argument is a path such as
// /Document/prof.trd/Export.Domain. set() passes it without READ, get() with READ.
const DWORD URL = 0xF0;
const DWORD READ = 0x80000000;
const DWORD ANALYZER = DuvalinkIDE::dtAnalyzer;
const DWORD ALL = 0xFFFFFFFF;

// The export through the simulated IDE: its options, the domain and the files.
class ProfilerDocumentExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The workspace file is named inside the temporary folder, so the relative names the tests
        // use, such as p.xml, are expected in that folder too.
        m_workspace = m_folder.path() + "/ide.xjrf";
        m_pid = m_sim.createInstance(m_workspace.c_str()).processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER));
    }
    void TearDown() override
    {
        // TearDown() runs even when an assertion stopped SetUp() halfway, so the interface may
        // never have been obtained.
        if (m_ide != nullptr) {
            m_ide->Release();
        }
    }

    // The flags choose the action, and the text is its argument: the target file for an export,
    // the format's name for daSetExportFormat. Saving and closing go without one.
    HRESULT document(DWORD flags, const char *text = nullptr, const char *name = "prof.trd")
    {
        return m_ide->Document(flags, name, text, 0);
    }
    std::string lastMessage() { return m_root.lastMessage(); }
    // Records share the one buffer of the fixture, so text read through one has to be copied
    // before the next is made; get() does so by returning a string.
    SOptionValue record(const char *input = nullptr)
    {
        return SimRoot::optionRecord(input, m_buffer, sizeof(m_buffer));
    }
    void set(const std::string &option, const std::string &text)
    {
        SOptionValue value = record(text.c_str());
        const std::string url = "/Document/prof.trd/" + option;
        // A failing ASSERT leaves only this helper, not the test that called it. The message
        // therefore includes the URL, so that later failures can be traced back to the option that
        // was refused.
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofString, "", url.c_str(), &value))
            << url << ": " << lastMessage();
    }
    std::string get(const std::string &option)
    {
        SOptionValue value = record();
        const std::string url = "/Document/prof.trd/" + option;
        const HRESULT result = m_ide->Option(READ | URL | DuvalinkIDE3::ofString, "", url.c_str(), &value);
        // A failed read becomes part of the returned text, so a comparison in a test shows the
        // reason instead of just an empty value.
        return result == S_OK ? std::string(m_buffer) : "failed: " + lastMessage();
    }
    bool exists(const std::string &name) const
    {
        // An empty file counts as existing, which the test of the binary time line relies on when
        // there are no events to write.
        return std::ifstream(m_folder.path() + "/" + name).good();
    }

    // Members are destroyed in reverse order, so the folder goes last, after the simulator that
    // works in it. m_root is built from m_sim and has to stay below it.
    TempFolder m_folder;
    std::string m_workspace;
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    char m_buffer[1024];
};

TEST_F(ProfilerDocumentExportTest, ExportOptionsAreStoredAndSavedWithTheDocument)
{
    const std::pair<const char *, const char *> options[] = {
        {"ProfilerExport.Export.FileName", "run.xml"},
        {"ProfilerExport.Export.SaveTimeline", "1"},
        {"ProfilerExport.Export.SaveInfo", "0"},
        {"ProfilerExport.Export.ExportPartitionName", "Always"},
        {"ProfilerExport.Export.Type", "CSV"},
        {"ProfilerExport.Export.CSV.Delimiter", ";"},
        {"ProfilerExport.Export.XML.TimelineBinary", "1"},
        {"ProfilerExport.Export.Text1.Columns", "Name,Hits"},
        {"ProfilerExport.Scope.AreaScope", "Filter"},
        {"ProfilerExport.Scope.FuncFilter", "f*"},
        {"ProfilerExport.Scope.ActiveOnly", "1"},
        {"ProfilerExport.Scope.TimeScope", "Between markers"},
        {"ProfilerExport.Scope.TimeFrom", "4294967301"},
        {"ProfilerExport.Scope.TimeTo", "0"},
        {"Export.Domain", "Profiler"},
    };
    // Runs parallel to the list above, entry by entry; an option added there needs its default at
    // the same position here.
    const std::string defaults[] = {"", "0", "1", "Auto", "XML", ",", "0", "Name,Hits,Net,Gross", "All", "", "0",
                                    "Entire session", "0", "0", ""};
    for (size_t i = 0; i < sizeof(options) / sizeof(options[0]); ++i) {
        SCOPED_TRACE(options[i].first);
        // The default is read just before the option is changed, which also shows that setting the
        // earlier options did not alter it.
        EXPECT_EQ(defaults[i], get(options[i].first));
        set(options[i].first, options[i].second);
    }
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSave)) << lastMessage();
    // Closing before opening again makes the saved file the only place the values can come from.
    // TimeFrom is 2^32 + 5, so a value cut to 32 bits on the way would come back as 5.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen | ANALYZER)) << lastMessage();
    for (const auto &option : options) {
        SCOPED_TRACE(option.first);
        EXPECT_EQ(option.second, get(option.first));
    }
    EXPECT_NE(std::string::npos,
              readFile(m_folder.path() + "/prof.trd").find("ProfilerExport.Scope.TimeFrom=4294967301\n"));
}

TEST_F(ProfilerDocumentExportTest, TheProfilerDomainWritesTheExportAndItsBinaryTimeLine)
{
    set("Export.Domain", "Profiler");
    set("ProfilerExport.Export.SaveTimeline", "1");
    set("ProfilerExport.Export.XML.TimelineBinary", "1");
    // Nothing has been recorded in this document, so the export succeeds with an empty DATA
    // element, and its .BIN file is created with no bytes in it.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "p.xml")) << lastMessage();
    const std::string xml = readFile(m_folder.path() + "/p.xml");
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Profiler export of prof.trd -->")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<DATA>\n</DATA>\n"));
    ASSERT_TRUE(exists("p.xml.BIN"));
    EXPECT_EQ("", readFile(m_folder.path() + "/p.xml.BIN"));

    // Without the binary time line an earlier one is not left beside the export.
    set("ProfilerExport.Export.XML.TimelineBinary", "0");
    set("ProfilerExport.Export.FileName", "p.xml");
    // With no name given, the FileName option supplies it. It has to be p.xml again, as the .BIN
    // file to be removed belongs to that name.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExportV, "")) << lastMessage();
    EXPECT_FALSE(exists("p.xml.BIN"));
    EXPECT_NE(std::string::npos, readFile(m_folder.path() + "/p.xml").find("<TIMELINE>\n</TIMELINE>\n"));

    set("ProfilerExport.Scope.TimeScope", "Between markers");
    set("ProfilerExport.Scope.TimeFrom", "soon");
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daExport, "q.xml"));
    EXPECT_EQ("The profiler export time is not a number: 'soon'.", lastMessage());
    set("ProfilerExport.Scope.TimeFrom", "-5");
    // A negative start is still a number and is accepted, unlike "soon" before it.
    EXPECT_EQ(S_OK, document(DuvalinkIDE::daExport, "q.xml")) << lastMessage();
    set("ProfilerExport.Export.Type", "PDF");
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daExport, "r.xml"));
    EXPECT_EQ("Unknown profiler export format: 'PDF'.", lastMessage());
    EXPECT_FALSE(exists("r.xml"));
    set("ProfilerExport.Export.FileName", "");
    // The format is still the unknown PDF here, yet the result is E_INVALIDARG: a missing file
    // name is reported before the format is looked at.
    EXPECT_EQ(E_INVALIDARG, document(DuvalinkIDE::daExport, ""));
}

TEST_F(ProfilerDocumentExportTest, TheOlderExportPathNamesTheProfilerFormat)
{
    set("Export.Domain", "Profiler");
    const std::pair<const char *, const char *> formats[] = {
        {"Text1", "Name\tHits\tNet\tGross\n"}, {"BTF", "#version 2.2.0\n"}, {"Text", "Profiler export of prof.trd\n"}};
    for (const auto &format : formats) {
        SCOPED_TRACE(format.first);
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daSetExportFormat, format.first));
        // The older call and the option share one setting, so the format chosen through the call
        // can be read back as the option.
        EXPECT_EQ(format.first, get("ProfilerExport.Export.Type"));
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "older.txt")) << lastMessage();
        // The same file is written for each format. Finding the new first line at position 0 shows
        // that an export replaces what was there.
        EXPECT_EQ(0u, readFile(m_folder.path() + "/older.txt").find(format.second));
    }
}

TEST_F(ProfilerDocumentExportTest, ARecordedRunExportsItsCallsWritesAndStates)
{
    const char program[] =
        "enum EPhase { COLD, WARM = 2 };\n"
        "enum EPhase phase;\n"
        "int total;\n"
        "int work(int x)\n"
        "{\n"
        "    total = total + x;\n"
        "    return x;\n"
        "}\n"
        "int main(void)\n"
        "{\n"
        "    int i;\n"
        "    for (i = 1; i <= 3; i++)\n"
        "        work(i);\n"
        "    phase = WARM;\n"
        "    phase = COLD;\n"
        "    return 0;\n"
        "}\n";
    m_folder.write("prog.c", program);
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "prog.c", program));
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_NE(nullptr, debug);
    set("Trigger.Items[0].EnableProfiler", "1");
    const std::pair<const char *, const char *> areas[] = {
        {"ExecArea", "main"}, {"ExecArea", "work"}, {"DataArea", "total"}, {"DataArea", "phase"}};
    for (const auto &each : areas) {
        SOptionValue added = record();
        const std::string url = std::string("/Document/prof.trd/Trigger.Items[0].Profiler.") + each.first;
        // Adding an area returns its index in the integer of the record, and the options of the
        // new area are then addressed with that index in brackets.
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "", url.c_str(), &added)) << lastMessage();
        const std::string item = std::string("Trigger.Items[0].Profiler.") + each.first + "[" +
                                 std::to_string(added.m_dwInteger) + "].";
        set(item + "Name", each.second);
        // As a State area defined by its enum, phase is recorded with states named after the
        // enumerators, which is where WARM and COLD come from.
        if (std::string(each.second) == "phase") {
            set(item + "Type", "State");
            set(item + "Definition", "enum");
        }
    }
    set("Trigger.Items[0].Profiler.ProfileExec", "1");
    set("Trigger.Items[0].Profiler.ProfileData", "TRUE");
    // The analyzer has to be started before the program runs. RunControl() resets the program,
    // lets it run and returns only once it has stopped, so the recording is complete when it is
    // stopped below.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart)) << lastMessage();
    ASSERT_EQ(S_OK, debug->RunControl(DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop |
                                          DuvalinkDebug::rWaitTimeoutInf,
                                      0, 0))
        << lastMessage();
    debug->Release();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));

    set("Export.Domain", "Profiler");
    set("ProfilerExport.Export.SaveTimeline", "1");
    set("ProfilerExport.Export.ExportPartitionName", "Always");
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "run.xml")) << lastMessage();
    const std::string xml = readFile(m_folder.path() + "/run.xml");
    SCOPED_TRACE(xml);
    EXPECT_EQ("3", statistic(xml, "work,,prog.c", "COUNT"));
    EXPECT_EQ("1", statistic(xml, "main,,prog.c", "COUNT"));
    EXPECT_EQ("3", statistic(xml, "total,,prog.c", "COUNT"));
    // total is written with 1, 3 and 6. The minimum is 1 because only writes are samples; the zero
    // it starts with is not one.
    EXPECT_EQ("1", statistic(xml, "total,,prog.c", "D.VALUE.MIN"));
    EXPECT_EQ("6", statistic(xml, "total,,prog.c", "D.VALUE.MAX"));
    // WARM is entered once and ended by the write of COLD. A state's own name gets no partition
    // even in the mode Always; only its parent's name does.
    EXPECT_EQ("1", statistic(xml, "WARM", "COUNT"));
    EXPECT_EQ("phase,,prog.c", value(areaBlock(xml, "MAPPING", "WARM"), "NAME.PARENT"));
    // main's gross time is its exit less its entry; its net leaves work's calls out.
    const std::string main = "<T>\n<HANDLE>" + value(areaBlock(xml, "MAPPING", "main,,prog.c"), "HANDLE") + "</HANDLE>\n";
    // The search text starts with the T element, which ties it to the time line, and value() then
    // takes the first TIME after that point.
    const std::string mainEntry = xml.substr(xml.find(main + "<EVENT>E</EVENT>"));
    const std::string mainExit = xml.substr(xml.find(main + "<EVENT>X</EVENT>"));
    const long long gross = std::stoll(value(mainExit, "TIME")) - std::stoll(value(mainEntry, "TIME"));
    EXPECT_EQ(std::to_string(gross), statistic(xml, "main,,prog.c", "T.GROSS"));
    // work is the only function called by main that is recorded, so the sum of its gross times is
    // all that main's net time leaves out. work itself calls nothing, hence its net and gross
    // times are equal.
    EXPECT_EQ(std::to_string(gross - std::stoll(statistic(xml, "work,,prog.c", "T.GROSS"))),
              statistic(xml, "main,,prog.c", "T.NET"));
    EXPECT_EQ(statistic(xml, "work,,prog.c", "T.GROSS"), statistic(xml, "work,,prog.c", "T.NET"));

    // The binary time line holds the same events in the same order.
    set("ProfilerExport.Export.XML.TimelineBinary", "1");
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "bin.xml")) << lastMessage();
    const std::vector<std::vector<uint64_t>> binary = records(readFile(m_folder.path() + "/bin.xml.BIN"));
    // Checked before the loop, because the loop steps through the XML once for each binary record
    // and would otherwise run past the last T element.
    ASSERT_EQ(count(xml, "<T>"), binary.size());
    size_t at = xml.find("<TIMELINE>");
    for (const std::vector<uint64_t> &each : binary) {
        at = xml.find("<T>", at + 1);
        const std::string t = xml.substr(at, xml.find("</T>", at) - at);
        const uint64_t handle = std::stoull(value(t, "HANDLE"), nullptr, 16);
        // Both forms are compared event by event: the handle carries the two entry bits only for
        // 'E', the value is 0 for anything but a write, and the time is equal.
        EXPECT_EQ(value(t, "EVENT") == "E" ? (handle | 0x03000000) : handle, each[0]);
        EXPECT_EQ(value(t, "EVENT") == "W" ? std::stoull(value(t, "VALUE")) : 0, each[1]);
        EXPECT_EQ(std::stoull(value(t, "TIME")), each[2]);
    }

    // Another program downloaded since: its partitions do not name the recorded areas.
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "other.c", "int work(int x)\n{\n    return x;\n}\nint main(void)\n{\n"
                                                      "    return work(1);\n}\n"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "other.xml")) << lastMessage();
    const std::string other = readFile(m_folder.path() + "/other.xml");
    // The count is still that of the recorded run, in which work was called three times. The new
    // program also has a function work, but the name stays bare although the mode is still Always.
    EXPECT_EQ("3", statistic(other, "work", "COUNT")) << other;
    EXPECT_EQ(std::string::npos, other.find(",,"));
}

TEST_F(ProfilerDocumentExportTest, NoRecursiveFunctionsGrossTimeExceedsItsCallers)
{
    const char program[] =
        "int fact(int n)\n"
        "{\n"
        "    if (n <= 1)\n"
        "        return 1;\n"
        "    return n * fact(n - 1);\n"
        "}\n"
        "int main(void)\n"
        "{\n"
        "    return fact(4);\n"
        "}\n";
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "fact.c", program));
    set("Trigger.Items[0].EnableProfiler", "1");
    for (const char *function : {"main", "fact"}) {
        SOptionValue added = record();
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "",
                                      "/Document/prof.trd/Trigger.Items[0].Profiler.ExecArea", &added));
        set("Trigger.Items[0].Profiler.ExecArea[" + std::to_string(added.m_dwInteger) + "].Name", function);
    }
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_NE(nullptr, debug);
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart)) << lastMessage();
    // The result is kept and checked only after Release(), since a failing ASSERT leaves the test
    // at once and would skip it.
    const HRESULT ran = debug->RunControl(
        DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf, 0, 0);
    debug->Release();
    ASSERT_EQ(S_OK, ran) << lastMessage();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));
    set("Export.Domain", "Profiler");
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "fact.xml")) << lastMessage();
    const std::string xml = readFile(m_folder.path() + "/fact.xml");
    SCOPED_TRACE(xml);
    // fact(4) calls itself for 3, 2 and 1, which makes four hits.
    EXPECT_EQ("4", statistic(xml, "fact", "COUNT"));
    // One sample: the outermost call, which holds the three nested ones.
    EXPECT_EQ(statistic(xml, "fact", "T.GROSS.MAX"), statistic(xml, "fact", "T.GROSS"));
    EXPECT_EQ(statistic(xml, "fact", "T.GROSS.MAX"), statistic(xml, "fact", "T.CALL.MAX"));
    // Adding up the four nested calls could make fact look longer than main, which contains them.
    // Counting only the outermost one rules that out, and the difference between the two is
    // exactly main's net time.
    EXPECT_LT(std::stoll(statistic(xml, "fact", "T.GROSS")), std::stoll(statistic(xml, "main", "T.GROSS")));
    EXPECT_EQ(std::stoll(statistic(xml, "main", "T.GROSS")) - std::stoll(statistic(xml, "fact", "T.GROSS")),
              std::stoll(statistic(xml, "main", "T.NET")));
}

}  // namespace
}  // namespace profiler_export_test
}  // namespace test
}  // namespace velm
