/*
 * Checks how a trace recording is written as XML, binary, text or CSV, and how a document's
 * options choose what is written. The first tests feed a hand-made recording of three samples
 * straight to writeTraceExport and compare the output with literal text. The option tests then
 * check that traceExportSettings turns a document's option tree into the right settings. The last
 * tests go through the simulated IDE: they set options by URL, save and reopen the document,
 * record a real program run and compare its XML export with its binary export sample by sample.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzers/documents.h"
#include "analyzers/trace.h"
#include "duvalink.h"
#include "options.h"
#include "../support/scratchfolder.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace traceexport_test {

using duvasim::TraceExportSettings;
using duvasim::TraceRecording;
using duvasim::TraceSample;
using testsupport::readFile;

// The address equals the PC, as this sample fetches the instruction at 0x1000. Other tests use it
// as a base and overwrite fields, so a changed value here shows up in the expected texts of the
// XML, binary, text and CSV tests.
TraceSample fetchSample()
{
    TraceSample made;
    made.m_llIndex = 0;
    made.m_llCycles = 10;
    made.m_eKind = TraceSample::KIND_FETCH;
    made.m_dwPC = 0x1000;
    made.m_dwAddress = 0x1000;
    made.m_wMemArea = 0;
    made.m_dwData = 0x12345678;
    made.m_abyBusStatus[0] = 1;
    made.m_abyBusStatus[1] = 4;
    made.m_strDasm = "ld r1, [r2]";
    made.m_strDasmData = "12 34 56 78";
    made.m_strFunction = "main";
    made.m_strLabel = "main";
    made.m_strSource = "prog.c:5";
    made.m_isResolved = true;
    return made;
}

// main fetches an instruction at 0x1000 that writes 5 to counter, then
// fetches its return; the write is the trigger's sample.
TraceRecording recording()
{
    // Indexes 0 to 2 and times 10 to 12 rise together, so a time window can be checked by the
    // indexes that it lets through.
    TraceRecording made;
    made.m_strProgram = "hand-made";
    made.m_samples.push_back(fetchSample());
    TraceSample write;
    write.m_llIndex = 1;
    write.m_llCycles = 11;
    write.m_eKind = TraceSample::KIND_WRITE;
    write.m_dwPC = 0x1000;
    write.m_dwAddress = 0x20000010;
    write.m_wMemArea = 1;
    write.m_dwData = 5;
    write.m_abyBusStatus[0] = 4;
    write.m_abyBusStatus[1] = 4;
    write.m_abyBusStatus[2] = 1;
    write.m_strFunction = "main";
    write.m_strLabel = "counter";
    write.m_strSource = "prog.c:5";
    made.m_samples.push_back(write);
    // The return starts as a copy of the first fetch and keeps its kind, memory area, bus status
    // and function; the lines below replace what differs.
    TraceSample ret = fetchSample();
    ret.m_llIndex = 2;
    ret.m_llCycles = 12;
    ret.m_dwPC = 0x1004;
    ret.m_dwAddress = 0x1004;
    ret.m_dwData = 0x0F000000;
    ret.m_strDasm = "ret";
    ret.m_strDasmData = "00 00 00 0F";
    // The empty label lets the tests see how a missing text is written: XML leaves the element
    // out, while CSV keeps an empty field.
    ret.m_strLabel = "";
    ret.m_strSource = "prog.c:6";
    made.m_samples.push_back(ret);
    return made;
}

// What one call of writeTraceExport returned and wrote into its two output strings.
struct Exported {
    bool m_isOk = false;
    std::string m_strContent;
    std::string m_strError;
};

// The default recording is built anew for each call, so a test that alters its own copy cannot
// affect another export.
Exported exportOf(const TraceExportSettings &settings, const TraceRecording &made = recording())
{
    Exported result;
    result.m_isOk = duvasim::writeTraceExport(settings, made, result.m_strContent, result.m_strError);
    return result;
}

// The other fields keep their defaults, so a test states only what it depends on.
TraceExportSettings withFormat(const char *format)
{
    TraceExportSettings settings;
    settings.m_strFormat = format;
    return settings;
}

// Turns off the seven XML items that are on by default. An item that becomes a default later has
// to be added here, or it would turn up in the exact comparisons of the tests that start from
// these settings.
TraceExportSettings xmlWithoutItems()
{
    TraceExportSettings settings;
    // Pointers to members let one loop clear the fields by name.
    for (bool TraceExportSettings::*item :
         {&TraceExportSettings::m_isXmlIndex, &TraceExportSettings::m_isXmlTime, &TraceExportSettings::m_isXmlAddress,
          &TraceExportSettings::m_isXmlMemArea, &TraceExportSettings::m_isXmlData,
          &TraceExportSettings::m_isXmlBusStatus, &TraceExportSettings::m_isXmlSourceLine}) {
        settings.*item = false;
    }
    return settings;
}

// The first S element's text, or "(none)".
std::string firstSample(const std::string &xml)
{
    const size_t start = xml.find("<S>");
    if (start == std::string::npos) {
        return "(none)";
    }
    // The 5 covers the four characters of the end tag and the newline after it, so the returned
    // text ends with a complete line.
    return xml.substr(start, xml.find("</S>", start) + 5 - start);
}

// Bytes as blank-separated pairs of hexadecimal digits.
std::string hexOf(const std::string &bytes)
{
    std::string text;
    for (const char byte : bytes) {
        char pair[4];
        // Without the cast, a byte of 0x80 or more could be sign-extended on its way to int and
        // print as FFFFFF80, cut to fit the buffer. With it, two digits and the terminator are all
        // that is written.
        std::snprintf(pair, sizeof(pair), "%02X", static_cast<unsigned char>(byte));
        text += (text.empty() ? "" : " ") + std::string(pair);
    }
    return text;
}

TEST(TraceExportXml, TheDefaultItemsUseTheReadersVocabularyInItsNesting)
{
    TraceExportSettings settings;
    settings.m_isXmlIndent = true;
    const Exported made = exportOf(settings);
    ASSERT_TRUE(made.m_isOk) << made.m_strError;
    // The whole element of the write, as the defaults give it: index, time, address, area, data,
    // bus status and source, in that order. ID, DASM, FUNC, LAB and ACT are missing because their
    // options are off.
    const std::string sample1 = "    <S>\n"
                                "      <IDX>1</IDX>\n"
                                "      <T>11</T>\n"
                                "      <ADR>0x20000010</ADR>\n"
                                "      <AREA>1</AREA>\n"
                                "      <DATA>0x00000005</DATA>\n"
                                "      <BS>0x04 0x04 0x01 0x00</BS>\n"
                                "      <SRC>prog.c:5</SRC>\n"
                                "    </S>\n";
    // A find result of 0 means that the export starts with this text, not just that it holds it
    // somewhere.
    EXPECT_EQ(0u, made.m_strContent.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA>\n  <LIST>\n    <S>\n"
                                         "      <IDX>0</IDX>\n"))
        << made.m_strContent;
    // The text before and after sample1 pins it between the end of the first sample and the start
    // of the third.
    EXPECT_NE(std::string::npos, made.m_strContent.find("    </S>\n" + sample1 + "    <S>\n      <IDX>2</IDX>\n"))
        << made.m_strContent;
    const std::string end = "    </S>\n  </LIST>\n</DATA>\n";
    // The last match has to begin exactly one length of the end text before the end of the export,
    // so nothing may follow the closing tag.
    EXPECT_EQ(made.m_strContent.size() - end.size(), made.m_strContent.rfind(end));

    // Without indent no line starts with a blank.
    settings.m_isXmlIndent = false;
    const std::string plain = exportOf(settings).m_strContent;
    // A blank right after a newline would be an indented line. Blanks inside a line, as in the bus
    // status, do not match.
    EXPECT_EQ(std::string::npos, plain.find("\n ")) << plain;
    EXPECT_NE(std::string::npos, plain.find("<LIST>\n<S>\n<IDX>0</IDX>\n<T>10</T>\n"));

    // A recording without samples still has its list.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA>\n<LIST>\n</LIST>\n</DATA>\n",
              exportOf(settings, TraceRecording()).m_strContent);
}

TEST(TraceExportXml, EachXmlOptionSelectsItsElement)
{
    struct Case {
        bool TraceExportSettings::*m_pItem;
        // The first (a fetch) and the second sample (a write).
        const char *m_pszFetch;
        const char *m_pszWrite;
    };
    // Each row turns on one item and gives the full content expected in the first two samples. An
    // empty text means that the S element is still written but has nothing in it, as for the write
    // in the disassembly rows.
    const Case cases[] = {
        {&TraceExportSettings::m_isXmlIndex, "<IDX>0</IDX>\n", "<IDX>1</IDX>\n"},
        {&TraceExportSettings::m_isXmlTime, "<T>10</T>\n", "<T>11</T>\n"},
        {&TraceExportSettings::m_isXmlSourceId, "<ID>0</ID>\n", "<ID>0</ID>\n"},
        {&TraceExportSettings::m_isXmlAddress, "<ADR>0x00001000</ADR>\n", "<ADR>0x20000010</ADR>\n"},
        {&TraceExportSettings::m_isXmlMemArea, "<AREA>0</AREA>\n", "<AREA>1</AREA>\n"},
        {&TraceExportSettings::m_isXmlData, "<DATA>0x12345678</DATA>\n", "<DATA>0x00000005</DATA>\n"},
        {&TraceExportSettings::m_isXmlBusStatus, "<BS>0x01 0x04 0x00 0x00</BS>\n", "<BS>0x04 0x04 0x01 0x00</BS>\n"},
        // The disassembly parts belong to fetches only.
        {&TraceExportSettings::m_isXmlDasm, "<DASM>ld r1, [r2]</DASM>\n", ""},
        {&TraceExportSettings::m_isXmlDasmData, "<DASM>12 34 56 78</DASM>\n", ""},
        {&TraceExportSettings::m_isXmlDasmAddress, "<DASM>0x00001000</DASM>\n", ""},
        {&TraceExportSettings::m_isXmlFunction, "<FUNC>main</FUNC>\n", "<FUNC>main</FUNC>\n"},
        {&TraceExportSettings::m_isXmlLabel, "<LAB>main</LAB>\n", "<LAB>counter</LAB>\n"},
        {&TraceExportSettings::m_isXmlSourceLine, "<SRC>prog.c:5</SRC>\n", "<SRC>prog.c:5</SRC>\n"},
        {&TraceExportSettings::m_isXmlActivity, "<ACT>Fetch</ACT>\n", "<ACT>Write</ACT>\n"},
        // Nothing records AUX signals or on-chip messages.
        {&TraceExportSettings::m_isXmlAux, "", ""},
        {&TraceExportSettings::m_isXmlOct, "", ""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // The trace names the failing row by its position in the table, counted from 0.
        SCOPED_TRACE(i);
        // Starting without items leaves the tested one alone in the element, so the comparison
        // also fails if the option brings in a second element.
        TraceExportSettings settings = xmlWithoutItems();
        settings.*cases[i].m_pItem = true;
        const Exported made = exportOf(settings);
        ASSERT_TRUE(made.m_isOk) << made.m_strError;
        EXPECT_EQ(std::string("<S>\n") + cases[i].m_pszFetch + "</S>\n", firstSample(made.m_strContent));
        // Skips past the first sample's end tag and newline, so that firstSample() finds the
        // second sample in what is left.
        const std::string rest = made.m_strContent.substr(made.m_strContent.find("</S>") + 5);
        EXPECT_EQ(std::string("<S>\n") + cases[i].m_pszWrite + "</S>\n", firstSample(rest));
    }
}

TEST(TraceExportXml, TheDisassemblyJoinsAddressBytesAndInstructionAndTextsAreEscaped)
{
    TraceExportSettings settings = xmlWithoutItems();
    // With all three parts on there is still one DASM element, holding address, bytes and
    // instruction in that order with blanks between them.
    settings.m_isXmlDasm = settings.m_isXmlDasmData = settings.m_isXmlDasmAddress = true;
    settings.m_isXmlLabel = settings.m_isXmlFunction = true;
    TraceRecording made = recording();
    // The label holds two characters that XML has to escape and one control character, which the
    // export replaces by a blank: the result is a&lt;b&amp;c with a blank at its end.
    made.m_samples[0].m_strLabel = "a<b&c\x01";
    // The third sample now has neither function nor label, so only its DASM element remains
    // although both options are on.
    made.m_samples[2].m_strFunction = "";
    const std::string xml = exportOf(settings, made).m_strContent;
    EXPECT_EQ("<S>\n<DASM>0x00001000 12 34 56 78 ld r1, [r2]</DASM>\n<FUNC>main</FUNC>\n<LAB>a&lt;b&amp;c </LAB>\n</S>\n",
              firstSample(xml));
    // An empty text writes no element.
    EXPECT_EQ("<S>\n<DASM>0x00001004 00 00 00 0F ret</DASM>\n</S>\n", firstSample(xml.substr(xml.rfind("<S>"))));
}

TEST(TraceExportBinary, HeadersAndItemsFollowTheReadersFieldOrder)
{
    TraceRecording one;
    // The write serves as the base because its bus status bytes are not all alike. The numbers set
    // below have differing bytes, so a wrong byte order or field width shows in the output.
    TraceSample sample = recording().m_samples[1];
    sample.m_llIndex = 0x0102;
    sample.m_llCycles = 0x0A0B;
    sample.m_dwAddress = 0x80001000;
    sample.m_wMemArea = 3;
    sample.m_dwData = 0x12345678;
    one.m_samples.push_back(sample);
    const std::string flags = "3F 01";
    // Ten bytes: the index as eight little-endian bytes, 0x0102 giving 02 01 first, and two zero
    // bytes after it.
    const std::string index = "02 01 00 00 00 00 00 00 00 00";
    const std::string time = "0B 0A 00 00 00 00 00 00";
    const std::string address = "00 10 00 80 00 00 00 00";
    const std::string area = "03 00";
    const std::string data = "78 56 34 12";
    const std::string status = "04 04 01 00";
    // The last ten bytes of the Version2 header, all zero. With the seven bytes before them the
    // header is 17 bytes long.
    const std::string header2Tail = "00 00 00 00 00 00 00 00 00 00";
    struct Case {
        bool m_isHeader;
        const char *m_pszVersion;
        uint16_t m_wFlags;
        std::string m_strBytes;
    };
    // The mask selects the fields: 0x01 data, 0x02 address, 0x04 memory area, 0x08 time, 0x10 bus
    // status, 0x20 index, 0x40 on-chip data, 0x80 AUX, 0x100 the flags themselves and 0x200 the
    // source id. The bits do not give the order in the file: 0x0003 writes the address before the
    // data. A Version1 header is just its two version bytes, while Version2 repeats the mask in
    // its fourth and fifth byte, so 0x03FF appears there as FF 03.
    const Case cases[] = {
        {false, "Version2", 0x13F,
         flags + " " + index + " " + time + " " + address + " " + area + " " + data + " " + status},
        // Without a header the version is not looked at.
        {false, "Version9", 0x0003, address + " " + data},
        {true, "Version1", 0x0003, "01 00 " + address + " " + data},
        {true, "Version2", 0x0004, "02 00 01 04 00 04 04 " + header2Tail + " " + area},
        // Every item: the source id after the time, empty on-chip and AUX counts last.
        {true, "Version2", 0x03FF,
         "02 00 01 FF 03 04 04 " + header2Tail + " FF 03 " + index + " " + time + " 00 " + address + " " + area + " " +
             data + " " + status + " 00 00"},
        {true, "Version2", 0x0000, "02 00 01 00 00 04 04 " + header2Tail},
    };
    for (const Case &each : cases) {
        // The expected bytes serve as the row's name in a failure message.
        SCOPED_TRACE(each.m_strBytes);
        TraceExportSettings settings = withFormat("Binary");
        settings.m_isBinHeader = each.m_isHeader;
        settings.m_strBinHeaderVersion = each.m_pszVersion;
        settings.m_wBinPresenceFlags = each.m_wFlags;
        const Exported made = exportOf(settings, one);
        ASSERT_TRUE(made.m_isOk) << made.m_strError;
        EXPECT_EQ(each.m_strBytes, hexOf(made.m_strContent));
    }

    // Samples follow one another with nothing between them.
    TraceExportSettings settings = withFormat("Binary");
    settings.m_isBinHeader = false;
    // 0x0009 is time (0x08) plus data (0x01), which makes 12 bytes a sample. The first one is time
    // 10 as 0A and seven zeros, then 0x12345678 as 78 56 34 12.
    settings.m_wBinPresenceFlags = 0x0009;
    EXPECT_EQ("0A 00 00 00 00 00 00 00 78 56 34 12 0B 00 00 00 00 00 00 00 05 00 00 00 "
              "0C 00 00 00 00 00 00 00 00 00 00 0F",
              hexOf(exportOf(settings).m_strContent));
}

TEST(TraceExportWindow, BetweenMarkersTakesTheSamplesOfItsTimesBothIncluded)
{
    struct Case {
        const char *m_pszScope;
        int64_t m_llFrom;
        int64_t m_llTo;
        const char *m_pszIndexes;
    };
    // Both ends belong to the window: 11 to 12 takes samples 1 and 2, and 11 to 11 takes sample 1.
    // A start after the end gives an empty export that still succeeds, and a negative start is
    // allowed. For the entire session the two times are ignored.
    const Case cases[] = {
        {"Between markers", 11, 12, "12"}, {"Between markers", 11, 11, "1"}, {"Between markers", 12, 11, ""},
        {"Between markers", -5, 10, "0"},  {"Entire session", 11, 11, "012"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszIndexes);
        TraceExportSettings settings = withFormat("CSV");
        // A header line would add its own first character to the collected indexes.
        settings.m_isCsvColumnHeaders = false;
        settings.m_strTimeScope = each.m_pszScope;
        settings.m_llTimeFrom = each.m_llFrom;
        settings.m_llTimeTo = each.m_llTo;
        const Exported made = exportOf(settings);
        ASSERT_TRUE(made.m_isOk) << made.m_strError;
        std::string indexes;
        // Collects the first character of each row, which is the whole index as the recording only
        // has 0 to 2. The loop relies on every row ending in a newline: after the last one, the
        // position equals the size and the loop ends.
        for (size_t at = 0; at < made.m_strContent.size(); at = made.m_strContent.find('\n', at) + 1) {
            indexes += made.m_strContent[at];
        }
        EXPECT_EQ(each.m_pszIndexes, indexes);
    }
}

TEST(TraceExportErrors, ValuesTheWriterDoesNotKnowFailTheExport)
{
    // An empty error text marks a row whose export has to succeed.
    struct Case {
        TraceExportSettings m_settings;
        const char *m_pszError;
    };
    std::vector<Case> cases;
    cases.push_back({withFormat("PDF"), "Unknown trace export format: 'PDF'."});
    // Format names are matched with their case, so the lower-case spelling is as unknown as PDF.
    cases.push_back({withFormat("xml"), "Unknown trace export format: 'xml'."});
    TraceExportSettings settings;
    settings.m_strTimeScope = "Sometimes";
    cases.push_back({settings, "Unknown trace export option value: 'Sometimes'."});
    settings = withFormat("Binary");
    settings.m_strBinHeaderVersion = "Version3";
    cases.push_back({settings, "Unknown trace export option value: 'Version3'."});
    settings = withFormat("CSV");
    settings.m_strCsvSeparator = "";
    cases.push_back({settings, "The trace export's CSV separator is empty."});
    settings = TraceExportSettings();
    settings.m_strTimeScope = "Between markers";
    // The settings carry the text of a time that could not be read, and the writer reports it only
    // when the time scope makes use of the times. The same text is therefore an error between
    // markers and harmless for the entire session.
    settings.m_strBadTime = "soon";
    cases.push_back({settings, "The trace export time is not a number: 'soon'."});
    // What another format or the whole session does not use does not fail.
    settings.m_strTimeScope = "Entire session";
    cases.push_back({settings, ""});
    settings = withFormat("XML");
    // Both values would fail their own format, as the rows above show, but an XML export does not
    // look at them.
    settings.m_strBinHeaderVersion = "Version3";
    settings.m_strCsvSeparator = "";
    cases.push_back({settings, ""});
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszError);
        const Exported made = exportOf(each.m_settings);
        EXPECT_EQ(each.m_pszError[0] == '\0', made.m_isOk);
        EXPECT_EQ(each.m_pszError, made.m_strError);
        // A failed export must not leave partial content behind for the caller to write out.
        if (!made.m_isOk) {
            EXPECT_EQ("", made.m_strContent);
        }
    }
}

TEST(TraceExportPlainText, TextLinesCutTheContentToItsLength)
{
    struct Case {
        // The width of the content column. The column shows the disassembly for a fetch and the
        // label for a write.
        int m_nContentLen;
        const char *m_pszHeader;
        const char *m_pszFetch;
        const char *m_pszWrite;
    };
    // These columns do not depend on the content length, so each row of the table below holds only
    // what comes after them.
    const char fixedHeader[] = "     Index         Time  Address     Area  Data        Status       Act  ";
    const char fixedFetch[] = "         0           10  0x00001000     0  0x12345678  01 04 00 00  Fetch";
    const char fixedWrite[] = "         1           11  0x20000010     1  0x00000005  04 04 01 00  Write";
    // Length 30 pads the column with blanks. Length 4 cuts the heading as well as the values:
    // "Content" becomes "Cont", "ld r1, [r2]" becomes "ld r" and "counter" becomes "coun". A
    // length of zero or less drops the column together with its heading.
    const Case cases[] = {
        {30, "  Content                         Function  Source", "  ld r1, [r2]                     main  prog.c:5",
         "  counter                         main  prog.c:5"},
        {4, "  Cont  Function  Source", "  ld r  main  prog.c:5", "  coun  main  prog.c:5"},
        {0, "  Function  Source", "  main  prog.c:5", "  main  prog.c:5"},
        {-3, "  Function  Source", "  main  prog.c:5", "  main  prog.c:5"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_nContentLen);
        TraceExportSettings settings = withFormat("Text");
        settings.m_nTextContentLen = each.m_nContentLen;
        const Exported made = exportOf(settings);
        ASSERT_TRUE(made.m_isOk) << made.m_strError;
        const std::string expected = std::string("Trace export, time in cycles\n") + fixedHeader + each.m_pszHeader +
                                     "\n" + fixedFetch + each.m_pszFetch + "\n" + fixedWrite + each.m_pszWrite + "\n";
        // Compares the title, the headings and the first two samples only; the third sample's row
        // follows them in the export.
        EXPECT_EQ(expected, made.m_strContent.substr(0, expected.size()));
    }
}

TEST(TraceExportPlainText, CsvRowsHoldEverySampleWithTheChosenColumns)
{
    TraceExportSettings settings = withFormat("CSV");
    // The instruction is quoted because it contains the separator. Fields without a value stay
    // empty between their separators, so each row keeps the same number of columns: the write has
    // no disassembly and the return has no label.
    EXPECT_EQ("index,time,address,memArea,data,busStatus,activity,dasm,label,source\n"
              "0,10,0x00001000,0,0x12345678,01 04 00 00,Fetch,\"ld r1, [r2]\",main,prog.c:5\n"
              "1,11,0x20000010,1,0x00000005,04 04 01 00,Write,,counter,prog.c:5\n"
              "2,12,0x00001004,0,0x0F000000,01 04 00 00,Fetch,ret,,prog.c:6\n",
              exportOf(settings).m_strContent);
    // With a semicolon as separator the instruction's comma no longer needs quotes, but the label
    // set below does: it holds a semicolon, and its own quotes are doubled, so a;"b" is written as
    // "a;""b""" with quotes around it.
    settings.m_strCsvSeparator = ";";
    // This option adds the function as a column between activity and disassembly.
    settings.m_isCsvFunctionTree = true;
    settings.m_isCsvColumnHeaders = false;
    TraceRecording made = recording();
    made.m_samples.resize(1);
    made.m_samples[0].m_strLabel = "a;\"b\"";
    EXPECT_EQ("0;10;0x00001000;0;0x12345678;01 04 00 00;Fetch;main;ld r1, [r2];\"a;\"\"b\"\"\";prog.c:5\n",
              exportOf(settings, made).m_strContent);
    settings.m_isCsvColumnHeaders = true;
    EXPECT_EQ(0u, exportOf(settings, made)
                      .m_strContent.find("index;time;address;memArea;data;busStatus;activity;function;dasm;label;source\n"));
}

// ---- the options -------------------------------------------------------------

duvasim::Document documentWithOptions()
{
    // A document reduced to its kind and its export options. The unnamed root group holds
    // "TraceExport", which is where optionAt() starts.
    duvasim::Document document;
    document.m_eKind = duvasim::Document::KIND_ANALYZER;
    document.m_options = duvasim::optionGroup("", {duvasim::traceExportOptions()});
    return document;
}

// The value node at the dotted path below the document's "TraceExport" group.
duvasim::OptionNode &optionAt(duvasim::Document &document, const std::string &path)
{
    duvasim::OptionNode *node = document.m_options.child("TraceExport");
    size_t start = 0;
    // Each pass takes one part of the path. For "Text.ContentLen" the first pass takes "Text" and
    // moves start to 5; the second finds no further dot, takes "ContentLen" and sets start to 16,
    // one past the length of 15, which ends the loop.
    while (node != nullptr && start <= path.size()) {
        const size_t dot = path.find('.', start);
        node = node->child(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        start = dot == std::string::npos ? path.size() + 1 : dot + 1;
    }
    if (node == nullptr || node->m_kind != duvasim::OptionNode::VALUE) {
        // An unknown name or the name of a group ends the test with this message, so a mistyped
        // path in a table cannot pass unnoticed. The returned reference points into the document,
        // which has to outlive it.
        throw std::runtime_error("no option " + path);
    }
    return *node;
}

// The settings' fields as one text, to compare all of them at once.
std::string settingsText(const TraceExportSettings &s)
{
    // A field that is missing here is not compared by the option tests, so a new setting has to be
    // added to this text too.
    std::string text = s.m_strFormat + "|" + s.m_strFileName + "|" + std::to_string(s.m_isRunViewer) + "|" +
                       s.m_strTimeScope + "|" + std::to_string(s.m_llTimeFrom) + "|" + std::to_string(s.m_llTimeTo) +
                       "|" + s.m_strBadTime + "|" + std::to_string(s.m_dwSelectedSignals) + "|" +
                       std::to_string(s.m_nTextContentLen) + "|" + s.m_strCsvSeparator + "|" +
                       std::to_string(s.m_isCsvColumnHeaders) + std::to_string(s.m_isCsvFunctionTree) + "|";
    // One digit per flag in a fixed order, so a failure shows by its position which flag differs.
    for (const bool flag :
         {s.m_isXmlIndex, s.m_isXmlTime, s.m_isXmlSourceId, s.m_isXmlAddress, s.m_isXmlMemArea, s.m_isXmlData,
          s.m_isXmlDasm, s.m_isXmlDasmData, s.m_isXmlDasmAddress, s.m_isXmlFunction, s.m_isXmlLabel,
          s.m_isXmlSourceLine, s.m_isXmlActivity, s.m_isXmlBusStatus, s.m_isXmlAux, s.m_isXmlOct, s.m_isXmlIndent}) {
        text += flag ? "1" : "0";
    }
    return text + "|" + std::to_string(s.m_isBinHeader) + "|" + s.m_strBinHeaderVersion + "|" +
           std::to_string(s.m_wBinPresenceFlags);
}

TEST(TraceExportOptions, TheDefaultsOfTheOptionsAreThoseOfTheSettings)
{
    // The defaults exist twice, in the settings' initializers and in the option tree; this
    // comparison keeps the two in step.
    EXPECT_EQ(settingsText(TraceExportSettings()), settingsText(duvasim::traceExportSettings(documentWithOptions())));
    // 0x13F is sample flags (0x100) plus index, bus status, time, memory area, address and data
    // (0x3F). Source id, on-chip data and AUX are off by default.
    EXPECT_EQ(0x13F, duvasim::traceExportSettings(documentWithOptions()).m_wBinPresenceFlags);
    // A document without the group (a text document) exports with the defaults.
    EXPECT_EQ(settingsText(TraceExportSettings()), settingsText(duvasim::traceExportSettings(duvasim::Document())));
}

TEST(TraceExportOptions, EachOptionSetsItsOwnSetting)
{
    struct Case {
        const char *m_pszPath;
        const char *m_pszValue;
        // What changes in the settings.
        std::function<void(TraceExportSettings &)> m_change;
    };
    using S = TraceExportSettings;
    // The first time is 2^32 + 5, which would come out as 5 if it were cut to 32 bits. Each Bin
    // row flips one bit of the default mask 0x13F: turning off Data clears 0x001 and gives 0x13E,
    // turning on SourceID sets 0x200 and gives 0x33F.
    const Case cases[] = {
        {"Type", "Binary", [](S &s) { s.m_strFormat = "Binary"; }},
        {"FileName", "t.xml", [](S &s) { s.m_strFileName = "t.xml"; }},
        {"RunViewer", "1", [](S &s) { s.m_isRunViewer = true; }},
        {"TimeScope", "Between markers", [](S &s) { s.m_strTimeScope = "Between markers"; }},
        {"TimeFrom", "4294967301", [](S &s) { s.m_llTimeFrom = 4294967301LL; }},
        {"TimeTo", "-7", [](S &s) { s.m_llTimeTo = -7; }},
        {"SelectedSignals", "4294967295", [](S &s) { s.m_dwSelectedSignals = 0xFFFFFFFF; }},
        {"Text.ContentLen", "12", [](S &s) { s.m_nTextContentLen = 12; }},
        // A negative int written as a DWORD.
        {"Text.ContentLen", "4294967295", [](S &s) { s.m_nTextContentLen = -1; }},
        {"CSV.Separator", ";", [](S &s) { s.m_strCsvSeparator = ";"; }},
        {"CSV.ColumnHeaders", "0", [](S &s) { s.m_isCsvColumnHeaders = false; }},
        {"CSV.FunctionTree", "1", [](S &s) { s.m_isCsvFunctionTree = true; }},
        {"XML.Index", "0", [](S &s) { s.m_isXmlIndex = false; }},
        {"XML.Time", "0", [](S &s) { s.m_isXmlTime = false; }},
        {"XML.SourceID", "1", [](S &s) { s.m_isXmlSourceId = true; }},
        {"XML.Address", "0", [](S &s) { s.m_isXmlAddress = false; }},
        {"XML.MemArea", "0", [](S &s) { s.m_isXmlMemArea = false; }},
        {"XML.Data", "0", [](S &s) { s.m_isXmlData = false; }},
        {"XML.Dasm", "1", [](S &s) { s.m_isXmlDasm = true; }},
        {"XML.DasmData", "1", [](S &s) { s.m_isXmlDasmData = true; }},
        {"XML.DasmAddress", "1", [](S &s) { s.m_isXmlDasmAddress = true; }},
        {"XML.Function", "1", [](S &s) { s.m_isXmlFunction = true; }},
        {"XML.Label", "1", [](S &s) { s.m_isXmlLabel = true; }},
        {"XML.SourceLine", "0", [](S &s) { s.m_isXmlSourceLine = false; }},
        {"XML.Activity", "1", [](S &s) { s.m_isXmlActivity = true; }},
        {"XML.BusStatus", "0", [](S &s) { s.m_isXmlBusStatus = false; }},
        {"XML.AUX", "1", [](S &s) { s.m_isXmlAux = true; }},
        {"XML.OCT", "1", [](S &s) { s.m_isXmlOct = true; }},
        {"XML.Indent", "1", [](S &s) { s.m_isXmlIndent = true; }},
        {"Bin.Header", "0", [](S &s) { s.m_isBinHeader = false; }},
        {"Bin.HeaderVersion", "Version1", [](S &s) { s.m_strBinHeaderVersion = "Version1"; }},
        {"Bin.SampleFlags", "0", [](S &s) { s.m_wBinPresenceFlags = 0x03F; }},
        {"Bin.Data", "0", [](S &s) { s.m_wBinPresenceFlags = 0x13E; }},
        {"Bin.Address", "0", [](S &s) { s.m_wBinPresenceFlags = 0x13D; }},
        {"Bin.AddressMemArea", "0", [](S &s) { s.m_wBinPresenceFlags = 0x13B; }},
        {"Bin.Time", "0", [](S &s) { s.m_wBinPresenceFlags = 0x137; }},
        {"Bin.SourceID", "1", [](S &s) { s.m_wBinPresenceFlags = 0x33F; }},
        {"Bin.BusStatus", "0", [](S &s) { s.m_wBinPresenceFlags = 0x12F; }},
        {"Bin.SampleIndex", "0", [](S &s) { s.m_wBinPresenceFlags = 0x11F; }},
        {"Bin.OnChipData", "1", [](S &s) { s.m_wBinPresenceFlags = 0x17F; }},
        {"Bin.Aux", "1", [](S &s) { s.m_wBinPresenceFlags = 0x1BF; }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.m_pszPath) + " = " + each.m_pszValue);
        duvasim::Document document = documentWithOptions();
        duvasim::OptionNode &option = optionAt(document, each.m_pszPath);
        std::string canonical;
        std::string error;
        // Brings the text into the form in which an option of this type is stored, before it is
        // put into the node directly.
        ASSERT_TRUE(duvasim::canonicalValue(option.m_type, each.m_pszValue, canonical, error)) << error;
        // If the row's value were the default, the comparison below would pass even for an option
        // that is never read.
        EXPECT_NE(canonical, option.m_strValue) << "not a change of the default";
        option.m_strValue = canonical;
        // Expected are the defaults plus this row's one change. As all settings are compared, an
        // option that also altered a second setting would fail here.
        TraceExportSettings expected;
        each.m_change(expected);
        EXPECT_EQ(settingsText(expected), settingsText(duvasim::traceExportSettings(document)));
    }
}

TEST(TraceExportOptions, TimesAreDecimalOrHexadecimalSigned64BitNumbers)
{
    struct Case {
        const char *m_pszText;
        int64_t m_llTime;
        bool m_isBad;
    };
    // A sign and a 0x prefix are accepted, in that order. 9223372036854775807 is the largest
    // signed 64-bit number, so one more is refused rather than wrapped or clipped. Whitespace is
    // refused wherever it stands, although strtoll would skip it at the start, and so are a second
    // sign and a prefix without digits.
    const Case cases[] = {
        {"0x10", 16, false},
        {"-0x10", -16, false},
        // A leading zero is no octal prefix.
        {"010", 10, false},
        {"+7", 7, false},
        {"9223372036854775807", 9223372036854775807LL, false},
        {"9223372036854775808", 0, true},
        {"", 0, true},
        {"5 ", 0, true},
        {" 5", 0, true},
        {"\t5", 0, true},
        {"-\t5", 0, true},
        {"0x 5", 0, true},
        {"--5", 0, true},
        {"0x", 0, true},
        {"0x-5", 0, true},
        {"soon", 0, true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszText);
        duvasim::Document document = documentWithOptions();
        // The text goes into the node as it is, without canonicalValue(), so that the reading of
        // the settings alone decides whether it is a number.
        optionAt(document, "TimeFrom").m_strValue = each.m_pszText;
        const TraceExportSettings settings = duvasim::traceExportSettings(document);
        // A text that cannot be read is handed on unchanged, for the writer to quote in its error
        // message. For a good time the field stays empty.
        EXPECT_EQ(each.m_isBad ? each.m_pszText : "", settings.m_strBadTime);
        if (!each.m_isBad) {
            EXPECT_EQ(each.m_llTime, settings.m_llTimeFrom);
        }
    }
}

// ---- through the simulated IDE ------------------------------------------------

const DWORD ANALYZER_DOCUMENT = DuvalinkIDE::dtAnalyzer;
// The option call's URL addressing and its read bit.
const DWORD OPTION_URL = 0xF0;
// get() adds this bit to read a value; set() leaves it out to store one.
const DWORD OPTION_READ = 0x80000000;

// Attaches to a simulated IDE whose workspace lies in a scratch folder, and opens one analyzer
// document there. The tests drive that document through document(), set() and get().
class TraceDocumentExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The document and the exports with relative names end up in the workspace's folder, which
        // is where the tests look for them.
        m_workspace = m_folder.path() + "/ide.xjrf";
        m_pid = m_sim.createInstance(m_workspace.c_str()).processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, m_ide);
        // The scratch folder has no such document yet, so this call has to create it.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER_DOCUMENT));
    }
    void TearDown() override
    {
        if (m_ide != nullptr) {
            m_ide->Release();
        }
    }

    // The flags choose between file actions and analyzer actions. The text is the target file name
    // for an export and null for the other actions.
    HRESULT document(DWORD flags, const char *text = nullptr)
    {
        return m_ide->Document(flags, "my trace.trd", text, 0);
    }
    std::string lastMessage() { return m_root.lastMessage(); }
    void set(const std::string &option, const std::string &text)
    {
        SOptionValue value = SimRoot::optionRecord(text.c_str(), m_buffer, sizeof(m_buffer));
        // The SDK names the document bare, blank and all.
        const std::string url = "/Document/my trace.trd/" + option;
        // A failed ASSERT leaves only this helper, not the test that called it, so the steps after
        // it still run; the message names the option concerned.
        ASSERT_EQ(S_OK, m_ide->Option(OPTION_URL | DuvalinkIDE3::ofString, "", url.c_str(), &value))
            << url << ": " << lastMessage();
    }
    std::string get(const std::string &option)
    {
        SOptionValue value = SimRoot::optionRecord(nullptr, m_buffer, sizeof(m_buffer));
        // Here the name is quoted, while set() passes it bare, so a value that is set and read
        // back shows that both spellings reach the same document.
        const std::string url = "/Document/\"my trace.trd\"/" + option;
        const HRESULT result =
            m_ide->Option(OPTION_READ | OPTION_URL | DuvalinkIDE3::ofString, "", url.c_str(), &value);
        // A failure comes back as text, so the caller's comparison shows the IDE's message in
        // place of the value.
        return result == S_OK ? std::string(m_buffer) : "failed: " + lastMessage();
    }

    // Being the first member, the folder is destroyed last, after the simulator that uses the
    // files in it.
    TempFolder m_folder;
    std::string m_workspace;
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    // Shared by set() and get(); get() returns a copy, as the next call overwrites the buffer.
    char m_buffer[1024];
};

TEST_F(TraceDocumentExportTest, ExportOptionsAreStoredAndSavedWithTheDocument)
{
    struct Case {
        const char *m_pszOption;
        const char *m_pszDefault;
        const char *m_pszValue;
    };
    // Each value differs from its default, so after reopening, only a value that was really saved
    // can match.
    const Case cases[] = {
        {"Export.Domain", "", "Trace"},
        {"TraceExport.FileName", "", "t.xml"},
        {"TraceExport.RunViewer", "0", "1"},
        {"TraceExport.TimeScope", "Entire session", "Between markers"},
        {"TraceExport.TimeFrom", "0", "4294967301"},
        {"TraceExport.TimeTo", "0", "-9"},
        {"TraceExport.SelectedSignals", "0", "3"},
        {"TraceExport.Type", "XML", "Binary"},
        {"TraceExport.Text.ContentLen", "30", "12"},
        {"TraceExport.CSV.Separator", ",", ";"},
        {"TraceExport.CSV.ColumnHeaders", "1", "0"},
        {"TraceExport.CSV.FunctionTree", "0", "1"},
        {"TraceExport.XML.Index", "1", "0"},
        {"TraceExport.XML.Time", "1", "0"},
        {"TraceExport.XML.SourceID", "0", "1"},
        {"TraceExport.XML.Address", "1", "0"},
        {"TraceExport.XML.MemArea", "1", "0"},
        {"TraceExport.XML.Data", "1", "0"},
        {"TraceExport.XML.Dasm", "0", "1"},
        {"TraceExport.XML.DasmData", "0", "1"},
        {"TraceExport.XML.DasmAddress", "0", "1"},
        {"TraceExport.XML.Function", "0", "1"},
        {"TraceExport.XML.Label", "0", "1"},
        {"TraceExport.XML.SourceLine", "1", "0"},
        {"TraceExport.XML.Activity", "0", "1"},
        {"TraceExport.XML.BusStatus", "1", "0"},
        {"TraceExport.XML.AUX", "0", "1"},
        {"TraceExport.XML.OCT", "0", "1"},
        {"TraceExport.XML.Indent", "0", "1"},
        {"TraceExport.Bin.Header", "1", "0"},
        {"TraceExport.Bin.HeaderVersion", "Version2", "Version1"},
        {"TraceExport.Bin.SampleFlags", "1", "0"},
        {"TraceExport.Bin.Data", "1", "0"},
        {"TraceExport.Bin.Address", "1", "0"},
        {"TraceExport.Bin.AddressMemArea", "1", "0"},
        {"TraceExport.Bin.Time", "1", "0"},
        {"TraceExport.Bin.SourceID", "0", "1"},
        {"TraceExport.Bin.BusStatus", "1", "0"},
        {"TraceExport.Bin.SampleIndex", "1", "0"},
        {"TraceExport.Bin.OnChipData", "0", "1"},
        {"TraceExport.Bin.Aux", "0", "1"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszOption);
        // The default is read just before the option is changed, when all earlier rows are already
        // set. A set() that also altered a later option would therefore be noticed here.
        EXPECT_EQ(each.m_pszDefault, get(each.m_pszOption));
        set(each.m_pszOption, each.m_pszValue);
    }
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSave)) << lastMessage();
    // Closing drops the open document, so the values read below have to come from the file.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    // Uses ffOpen where SetUp uses ffOpenOrNew, as the saved document has to exist by now.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen | ANALYZER_DOCUMENT)) << lastMessage();
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszOption);
        EXPECT_EQ(each.m_pszValue, get(each.m_pszOption));
    }
    // Options are stored as lines of name, equals sign and value. The newlines on both sides make
    // sure that the whole line matches.
    EXPECT_NE(std::string::npos,
              readFile(m_folder.path() + "/my trace.trd").find("\nTraceExport.TimeFrom=4294967301\n"));
}

// main calls leaf with 0, 1 and 2, so counter is written three times, with 0, 10 and 20. The test
// of the recorded run relies on these values and on the names leaf and counter.
const char TRACED_PROGRAM[] =
    "int counter;\n"
    "int leaf(int x)\n"
    "{\n"
    "    counter = x * 10;\n"
    "    return x + 1;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    int i;\n"
    "    int total = 0;\n"
    "    for (i = 0; i < 3; i++)\n"
    "        total += leaf(i);\n"
    "    return total;\n"
    "}\n";

// The elements of each S element of an XML export, by name.
std::vector<std::map<std::string, std::string>> xmlSamples(const std::string &xml)
{
    // Reads only what the exporter writes: one element per line, directly inside S. Escaped
    // characters are left as they are.
    std::vector<std::map<std::string, std::string>> samples;
    for (size_t at = xml.find("<S>\n"); at != std::string::npos; at = xml.find("<S>\n", at + 1)) {
        std::map<std::string, std::string> sample;
        const size_t end = xml.find("</S>", at);
        // Steps from one line's start tag to the next by going to the newline first, which skips
        // the end tag on the same line. The loop ends when it arrives at the end tag of the
        // sample.
        for (size_t open = xml.find('<', at + 1); open < end; open = xml.find('<', xml.find('\n', open))) {
            const size_t close = xml.find('>', open);
            const std::string name = xml.substr(open + 1, close - open - 1);
            // For <T>11</T> the name is T, and the value is what stands between the first > and
            // the matching end tag, here 11.
            sample[name] = xml.substr(close + 1, xml.find("</" + name + ">", close) - close - 1);
        }
        samples.push_back(sample);
    }
    return samples;
}

// Reads size bytes at the given position, lowest byte first, and moves the position past them: 3F
// 01 gives 0x3F + 0x01 * 256 = 0x13F. Consecutive calls thus walk through the fields, and at()
// throws if the data ends too early.
uint64_t littleEndian(const std::string &bytes, size_t &at, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    }
    at += size;
    return value;
}

TEST_F(TraceDocumentExportTest, ARecordedRunExportsTheSameSamplesInEveryFormat)
{
    m_folder.write("prog.c", TRACED_PROGRAM);
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "prog.c", TRACED_PROGRAM));
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_NE(nullptr, debug);
    // The analyzer records only between daStart and daStop, so the run has to lie between the two
    // calls.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart)) << lastMessage();
    const HRESULT run = debug->RunControl(
        DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf, 0, 0);
    // Released before the result is checked, as a failed ASSERT would leave the test without
    // reaching a later Release.
    debug->Release();
    ASSERT_EQ(S_OK, run) << lastMessage();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));

    set("Export.Domain", "Trace");
    // These items are off by default. The ID is needed for the comparison with the binary export,
    // the others for the checks on the program; index, time, address, area, data and bus status
    // are on already.
    for (const char *item : {"SourceID", "Dasm", "Function", "Label", "Activity"}) {
        set(std::string("TraceExport.XML.") + item, "1");
    }
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "run.xml")) << lastMessage();
    const std::vector<std::map<std::string, std::string>> xml = xmlSamples(readFile(m_folder.path() + "/run.xml"));
    ASSERT_FALSE(xml.empty());
    std::vector<std::string> counterWrites;
    for (const auto &sample : xml) {
        // LAB is looked up with count() first, because a sample without a label has no such
        // element and at() would throw.
        if (sample.at("ACT") == "Write" && sample.count("LAB") != 0 && sample.at("LAB") == "counter") {
            counterWrites.push_back(sample.at("DATA"));
        }
    }
    // The three values are 0, 10 and 20 in hexadecimal, in the order of the calls.
    EXPECT_EQ((std::vector<std::string>{"0x00000000", "0x0000000A", "0x00000014"}), counterWrites);
    size_t leafFetches = 0;
    for (const auto &sample : xml) {
        if (sample.at("ACT") == "Fetch") {
            EXPECT_NE("", sample.count("DASM") != 0 ? sample.at("DASM") : "") << sample.at("IDX");
            leafFetches += sample.count("FUNC") != 0 && sample.at("FUNC") == "leaf" ? 1 : 0;
        }
    }
    // Only the presence of fetches in leaf is checked, as their number depends on the instructions
    // generated for it.
    EXPECT_LT(0u, leafFetches);

    // The binary export with every item holds the same samples.
    set("TraceExport.Type", "Binary");
    // Adds 0x200, 0x40 and 0x80 to the default mask 0x13F, which gives 0x3FF, every item.
    for (const char *item : {"SourceID", "OnChipData", "Aux"}) {
        set(std::string("TraceExport.Bin.") + item, "1");
    }
    set("TraceExport.FileName", "run.bin");
    // No file name is passed here, so the export goes to the one in TraceExport.FileName.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExportV, "")) << lastMessage();
    const std::string binary = readFile(m_folder.path() + "/run.bin");
    // Flags, index, time, source id, address, memory area, data, bus status, on-chip count and AUX
    // count: 41 bytes a sample. With the 17 bytes of the Version2 header this fixes the size of
    // the file.
    const size_t sampleSize = 2 + 10 + 8 + 1 + 8 + 2 + 4 + 4 + 1 + 1;
    ASSERT_EQ(17 + xml.size() * sampleSize, binary.size());
    EXPECT_EQ("02 00 01 FF 03 04 04", hexOf(binary.substr(0, 7)));
    size_t at = 17;
    for (size_t i = 0; i < xml.size(); ++i) {
        SCOPED_TRACE(i);
        const std::map<std::string, std::string> &sample = xml[i];
        // Each littleEndian() call moves the position on, so the checks below have to stay in the
        // order of the fields, and none may be left out without skipping its bytes.
        EXPECT_EQ(0x3FFu, littleEndian(binary, at, 2));
        // The cast back to a signed number makes a negative index print the way it does in the
        // XML.
        EXPECT_EQ(sample.at("IDX"), std::to_string(static_cast<int64_t>(littleEndian(binary, at, 8))));
        EXPECT_EQ(0u, littleEndian(binary, at, 2));
        EXPECT_EQ(sample.at("T"), std::to_string(littleEndian(binary, at, 8)));
        EXPECT_EQ(sample.at("ID"), std::to_string(littleEndian(binary, at, 1)));
        // The XML holds this value as hexadecimal text and the file as bytes, so both are compared
        // as numbers; stoull accepts the 0x prefix in base 16.
        EXPECT_EQ(std::stoull(sample.at("ADR"), nullptr, 16), littleEndian(binary, at, 8));
        EXPECT_EQ(sample.at("AREA"), std::to_string(littleEndian(binary, at, 2)));
        EXPECT_EQ(std::stoull(sample.at("DATA"), nullptr, 16), littleEndian(binary, at, 4));
        std::string status;
        // Rebuilds the text of the BS element from the four bytes, with blanks between them but
        // none in front.
        for (int byte = 0; byte < 4; ++byte) {
            char each[8];
            std::snprintf(each, sizeof(each), "%s0x%02X", byte == 0 ? "" : " ",
                          static_cast<unsigned>(littleEndian(binary, at, 1)));
            status += each;
        }
        EXPECT_EQ(sample.at("BS"), status);
        // The on-chip and AUX counts take one byte each and are read here as one number, which is
        // zero only if both are.
        EXPECT_EQ(0u, littleEndian(binary, at, 2));
    }

    // A window of the first sample's time, in CSV.
    set("TraceExport.Type", "CSV");
    set("TraceExport.TimeScope", "Between markers");
    set("TraceExport.TimeFrom", xml[0].at("T"));
    set("TraceExport.TimeTo", xml[0].at("T"));
    // The name passed here is used although TraceExport.FileName still says run.bin.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "window.csv")) << lastMessage();
    const std::string csv = readFile(m_folder.path() + "/window.csv");
    // Only the headings and the start of the first row are compared, as other samples may share
    // the first one's time and follow it.
    EXPECT_EQ(0u, csv.find("index,time,address,memArea,data,busStatus,activity,dasm,label,source\n" + xml[0].at("IDX") +
                           "," + xml[0].at("T") + "," + xml[0].at("ADR") + ","))
        << csv;

    set("TraceExport.TimeFrom", "soon");
    // The option accepts any text, so the bad time is noticed only by the export, which still uses
    // the marker window set above.
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daExport, "never.csv"));
    EXPECT_EQ("The trace export time is not a number: 'soon'.", lastMessage());
    set("TraceExport.Type", "PDF");
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daExport, "never.csv"));
    // The bad time is still set, so this message also shows that the format is checked before the
    // times.
    EXPECT_EQ("Unknown trace export format: 'PDF'.", lastMessage());
    // Neither failed export may create its target file.
    EXPECT_FALSE(std::ifstream(m_folder.path() + "/never.csv").good());
}

}  // namespace traceexport_test
}  // namespace test
}  // namespace velm
