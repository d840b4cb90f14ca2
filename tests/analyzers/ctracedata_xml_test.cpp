// The trace XML reader: every item of the vocabulary, what it ignores, the
// sample that the parse pauses after, malformed items with their path and
// text, parser failures, and the warnings before and after closing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyzers/ctracedata.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace tracedata_xml_test {

// Feeds small XML documents to the trace reader and compares each sample as one line of text. The
// fixture writes a document to a scratch file and opens it through the factory, samples drains the
// iterator, and describe turns each event into its flags and the values a new record would not
// have. The parse advances only as far as the next finished sample, so the tests on failures look
// at two places: the factory, which reads the first sample, and a later hasNext.
typedef CTraceBinExportFormat F;

std::string fixture(const std::string &name)
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/analyzers/trace/" + name;
}

// A trace export whose samples start on line 4.
std::string document(const std::string &samples)
{
    return "<?xml version=\"1.0\"?>\n<DATA>\n<LIST>\n" + samples + "\n</LIST>\n</DATA>\n";
}

// Every value of the bus, counted by the index that is refused.
template <typename Get>
std::string busValues(Get get, bool isHex)
{
    std::ostringstream out;
    out << (isHex ? std::hex : std::dec);
    // There is no count to ask for, so the loop ends through the exception of the first missing
    // bus. With two addresses, buses 0 and 1 answer and bus 2 throws; with none, the text stays
    // empty.
    for (int bus = 0;; ++bus) {
        try {
            // Fetched before the comma is written, so the refused index leaves no trailing comma.
            const uint64_t value = get(bus);
            out << (bus ? "," : "") << value;
        } catch (const IndexOutOfBoundsException &) {
            return out.str();
        }
    }
}

// The sample's presence flags and every item it carries; items that a new
// record has are left out.
std::string describe(const CTraceTimeEvent &sample)
{
    unsigned flags = 0;
    // Doubles from 0x1 up to 0x200, the flag of the source id, which makes ten flags. A sample
    // with a time (0x8) and an index (0x20) gives 0x28.
    for (unsigned bit = 1; bit <= F::ETraceSourceIdItem; bit <<= 1) {
        if (sample.isTraceItem(static_cast<F::EPresenceFlags>(bit)))
            flags |= bit;
    }
    std::ostringstream out;
    out << "flags=0x" << std::hex << flags << std::dec;
    // An index of 0 is not shown, so its presence can be told only from flag 0x20. An index
    // without a sub-sample prints as 7.0.
    if (sample.getSampleIndex() != 0 || sample.getSubSampleIndex() != 0)
        out << " idx=" << sample.getSampleIndex() << "." << sample.getSubSampleIndex();
    if (sample.getTime() != 0)
        out << " t=" << sample.getTime();
    // The cast makes the stream write a number; an eight-bit value would come out as a character.
    if (sample.getTraceSourceId() != 0)
        out << " id=" << static_cast<unsigned>(sample.getTraceSourceId());
    const std::string addresses = busValues([&sample](int bus) { return sample.getAddress(bus); }, true);
    const std::string areas = busValues([&sample](int bus) { return sample.getMemArea(bus); }, false);
    const std::string data = busValues([&sample](int bus) { return sample.getData(bus); }, true);
    if (!addresses.empty())
        out << " adr=[" << addresses << "]";
    if (!areas.empty())
        out << " area=[" << areas << "]";
    if (!data.empty())
        out << " data=[" << data << "]";
    // Starts with filler, so a getter that appends to the vector or leaves it alone would show up
    // as 9s in the text.
    ByteVector busStatus{9, 9};
    sample.getBusStatus(busStatus);
    if (!busStatus.empty()) {
        out << " bs=[";
        for (size_t i = 0; i < busStatus.size(); ++i)
            out << (i ? "," : "") << static_cast<unsigned>(busStatus[i]);
        out << "]";
    }
    DWordVector onChip{9};
    sample.getOnChipData(onChip);
    if (!onChip.empty()) {
        out << " oct=[";
        for (size_t i = 0; i < onChip.size(); ++i)
            out << (i ? "," : "") << onChip[i];
        out << "]";
    }
    StrVector channels{"stale"};
    // The channels come in the order of their names, not of the document: XAO12 followed by X is
    // described as X:2,XAO12:1.
    sample.getAuxChannels(channels);
    if (!channels.empty()) {
        out << " aux={";
        for (size_t i = 0; i < channels.size(); ++i)
            out << (i ? "," : "") << channels[i] << ":" << sample.getAuxData(channels[i]);
        out << "}";
    }
    // Empty texts are left out below, so an item with an empty text looks the same as an item that
    // is missing.
    const struct {
        const char *label;
        std::string text;
    } texts[] = {{"dasm", sample.getDasm()},
                 {"func", sample.getFunc()},
                 {"lab", sample.getLabel()},
                 {"src", sample.getSrc()},
                 {"act", sample.getBusActivity()}};
    for (const auto &text : texts) {
        if (!text.text.empty())
            out << " " << text.label << "='" << text.text << "'";
    }
    return out.str();
}

class TraceXmlReader : public ::testing::Test {
protected:
    // Each call writes the same file, so a test should be done with one data object before it
    // reads the next document: the reader takes its samples from that file step by step.
    CTraceDataSPtr read(const std::string &text)
    {
        writeFile(exportFile(), text);
        return CTraceData::createInstance(exportFile());
    }

    std::string exportFile() const { return m_scratch.file("export.xml"); }

    // Drains the data object, so it can be used once per document. A malformed sample on the way
    // throws out of here.
    static std::vector<std::string> samples(const CTraceDataSPtr &data)
    {
        std::vector<std::string> described;
        CTraceTimelineIterator it = data->getTimelineIterator();
        while (it.hasNext())
            described.push_back(describe(it.next()));
        return described;
    }

    CScratchFolder m_scratch;
};

// The first sample has flag 0x20 but shows no idx, so its index is 0. The second lacks 0x40, 0x80
// and 0x200, because on-chip data, AUX values and source id of the first do not carry over: 0x2ff
// less these flags is 0x3f.
TEST_F(TraceXmlReader, AnExportWithEveryItemIsReadSampleBySample)
{
    CTraceDataSPtr data = CTraceData::createInstance(fixture("items.xml"));
    const std::vector<std::string> expected = {
        "flags=0x2ff t=120 id=2 adr=[1000] area=[0] data=[12345678] bs=[1,0,0,128] oct=[31,7]"
        " aux={XAI0:16,XDO3:1} dasm='ldi r1, 5' func='main' lab='_start' src='main.c:12' act='FETCH'",
        "flags=0x3f idx=1.2 t=130 adr=[20000010,1000] area=[1,0] data=[2a,ffffffff]"
        " bs=[2,0,0,0,3,0,0,0] act='WR'",
    };
    EXPECT_EQ(expected, samples(data));
    EXPECT_EQ("", data->getParserWarnings());
}

// Addresses, areas, data, bus status and on-chip data append when their element is repeated, while
// an AUX value replaces the earlier one of the same name.
TEST_F(TraceXmlReader, EachItemElementFillsItsPartOfTheSample)
{
    struct SCase {
        const char *name;
        const char *items;
        const char *expected;
    };
    // Narrow items are cut to their width and not refused: sub-sample 65537 becomes 1, as does
    // memory area 65537, and source id 0x1FF becomes 255. Time keeps 64 bits, up to
    // 9223372036854775807. Text is joined before it is converted: 1, a CDATA section with 2 and
    // the character reference for 3 give 123.
    const SCase cases[] = {
        {"index with sub-sample, time", "<IDX>12.3</IDX><T>100</T>", "flags=0x28 idx=12.3 t=100"},
        {"index alone", "<IDX>7</IDX>", "flags=0x20 idx=7.0"},
        {"sub-sample keeps its low 16 bits", "<IDX>-5.65537</IDX>", "flags=0x20 idx=-5.1"},
        {"index 0 is still present", "<IDX>0</IDX>", "flags=0x20"},
        {"negative time", "<T>-3</T>", "flags=0x8 t=-3"},
        {"time of eighteen digits", "<T>999999999999999999</T>", "flags=0x8 t=999999999999999999"},
        {"time of nineteen digits", "<T>9223372036854775807</T>", "flags=0x8 t=9223372036854775807"},
        {"a number in several pieces", "<T>1<![CDATA[2]]>&#51;</T><ADR>0x<![CDATA[1F]]></ADR>",
         "flags=0xa t=123 adr=[1f]"},
        {"source id keeps its low 8 bits", "<ID>0x1FF</ID>", "flags=0x200 id=255"},
        {"decimal source id", "<ID>17</ID>", "flags=0x200 id=17"},
        {"addresses append", "<ADR>0x1000</ADR><ADR>4096</ADR><ADR>0xFFFFFFFF</ADR>",
         "flags=0x2 adr=[1000,1000,ffffffff]"},
        {"memory areas keep their low 16 bits", "<AREA>3</AREA><AREA>65537</AREA>", "flags=0x4 area=[3,1]"},
        {"data append", "<DATA>0xdeadBEEF</DATA><DATA>0</DATA>", "flags=0x1 data=[deadbeef,0]"},
        {"bus status bytes split at blanks", "<BS>0x1 2 0x3</BS><BS>0x1FF</BS>", "flags=0x10 bs=[1,2,3,255]"},
        {"on-chip data split at blanks", "<OCT>0x10 20</OCT><OCT>4294967295</OCT>",
         "flags=0x40 oct=[16,20,4294967295]"},
        {"hexadecimal AUX value", "<XAI0>0x10</XAI0>", "flags=0x80 aux={XAI0:16}"},
        {"AUX values by name, a repeated name replaced",
         "<XAI0>2.5</XAI0><XDO1>1</XDO1><XAI0>-0.5</XAI0>", "flags=0x80 aux={XAI0:-0.5,XDO1:1}"},
        {"every name that starts with X", "<XAO12>1</XAO12><X>2</X>", "flags=0x80 aux={X:2,XAO12:1}"},
        {"texts", "<DASM>ldi r1, 5</DASM><FUNC>main</FUNC><LAB>_start</LAB><SRC>main.c:3</SRC><ACT>RD</ACT>",
         "flags=0x0 dasm='ldi r1, 5' func='main' lab='_start' src='main.c:3' act='RD'"},
        {"text in several chunks", "<DASM>a &lt; b</DASM><FUNC>ma<![CDATA[in]]></FUNC>",
         "flags=0x0 dasm='a < b' func='main'"},
        {"other names, names in another case", "<FOO>1</FOO><adr>zz</adr><Adr>1</Adr><S2>x</S2>", "flags=0x0"},
        {"an item inside another element of the sample", "<FOO><ADR>5</ADR></FOO>", "flags=0x2 adr=[5]"},
        {"attributes are not read", "<ADR kind=\"x\">5</ADR>", "flags=0x2 adr=[5]"},
        {"an empty sample", "", "flags=0x0"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A full sample first: the next one must start anew.
        const std::string full = "<S><IDX>9.9</IDX><T>9</T><ID>9</ID><ADR>9</ADR><AREA>9</AREA><DATA>9</DATA>"
                                 "<BS>9</BS><OCT>9</OCT><XAI9>9</XAI9><DASM>d</DASM><FUNC>f</FUNC><LAB>l</LAB>"
                                 "<SRC>s</SRC><ACT>a</ACT></S>";
        const std::vector<std::string> got = samples(read(document(full + "<S>" + c.items + "</S>")));
        // Has to stop the test when the count is wrong, since the next check reads element 1.
        ASSERT_EQ(2u, got.size());
        // Element 0 is the full sample. Any of its 9s showing up here would mean that the record
        // was not reset.
        EXPECT_EQ(c.expected, got[1]);
    }
}

// DATA is the name of the root element and of an item as well. The reader can tell them apart only
// by whether a sample is open, so the text inside the root must not reach a conversion.
TEST_F(TraceXmlReader, ItemsOutsideSamplesAreIgnored)
{
    // Even texts that no conversion accepts: only a sample's items are read.
    const std::string text = "<?xml version=\"1.0\"?>\n<DATA><T>zz</T><ADR>1</ADR>\n<LIST><IDX>x</IDX>"
                             "<S><T>5</T></S><DATA>zz</DATA><XAI0></XAI0>\n<S><ADR>6</ADR></S><AREA/></LIST>"
                             "<BS>1  2</BS></DATA>\n";
    EXPECT_EQ((std::vector<std::string>{"flags=0x8 t=5", "flags=0x2 adr=[6]"}), samples(read(text)));
}

TEST_F(TraceXmlReader, ASampleElementInsideAnOpenSampleIsIgnored)
{
    // The inner S neither resets nor opens a sample; its end tag finishes
    // the open one, so the items after it stand outside any sample.
    const std::string text = document("<S><T>1</T><ADR>7</ADR><S><T>2</T></S><DATA>3</DATA></S><S><AREA>4</AREA></S>");
    // Time 1 is replaced by 2 and address 7 stays, which gives 0x8 + 0x2 = 0xa. DATA 3 follows the
    // inner end tag, so flag 0x1 is missing. The second sample then opens normally.
    EXPECT_EQ((std::vector<std::string>{"flags=0xa t=2 adr=[7]", "flags=0x4 area=[4]"}), samples(read(text)));
}

// Conversions are strict: blanks around a number are not trimmed, time takes no hexadecimal form,
// and an empty text is an error. Failing rather than guessing keeps a damaged export from passing
// as valid samples.
TEST_F(TraceXmlReader, AMalformedItemNamesItsPathAndText)
{
    struct SCase {
        const char *sample;
        const char *path;
        const char *elementText;
    };
    // Data has 32 bits, so 0x100000000 is refused and not cut. Time 18446744073709551617 is 2 to
    // the power of 64 plus 1 and must not wrap around to 1. Bus status splits at single blanks, so
    // two in a row leave an empty piece. The row with an empty FOO checks that a closed element
    // leaves the path again, and the one with bytes above 0x7F that the path comes out in UTF-8.
    const SCase cases[] = {
        {"<S><ADR>zz</ADR></S>", "/DATA/LIST/S/ADR", "zz"},
        {"<S><T> 100</T></S>", "/DATA/LIST/S/T", " 100"},
        {"<S><T>100 </T></S>", "/DATA/LIST/S/T", "100 "},
        {"<S><T>0x10</T></S>", "/DATA/LIST/S/T", "0x10"},
        {"<S><IDX></IDX></S>", "/DATA/LIST/S/IDX", ""},
        {"<S><IDX>5.</IDX></S>", "/DATA/LIST/S/IDX", "5."},
        {"<S><IDX>5.x</IDX></S>", "/DATA/LIST/S/IDX", "5.x"},
        {"<S><IDX>x.5</IDX></S>", "/DATA/LIST/S/IDX", "x.5"},
        {"<S><AREA/></S>", "/DATA/LIST/S/AREA", ""},
        {"<S><ID>0xZZ</ID></S>", "/DATA/LIST/S/ID", "0xZZ"},
        {"<S><DATA>-1</DATA></S>", "/DATA/LIST/S/DATA", "-1"},
        {"<S><DATA>0x100000000</DATA></S>", "/DATA/LIST/S/DATA", "0x100000000"},
        {"<S><BS>1  2</BS></S>", "/DATA/LIST/S/BS", "1  2"},
        {"<S><BS>1 </BS></S>", "/DATA/LIST/S/BS", "1 "},
        {"<S><OCT>1,2</OCT></S>", "/DATA/LIST/S/OCT", "1,2"},
        {"<S><XAI0></XAI0></S>", "/DATA/LIST/S/XAI0", ""},
        {"<S><XAI0>0x</XAI0></S>", "/DATA/LIST/S/XAI0", "0x"},
        {"<S><XAI0>volts</XAI0></S>", "/DATA/LIST/S/XAI0", "volts"},
        {"<S><FOO><ADR>q</ADR></FOO></S>", "/DATA/LIST/S/FOO/ADR", "q"},
        {"<S><T>18446744073709551617</T></S>", "/DATA/LIST/S/T", "18446744073709551617"},
        {"<S><F\xc3\x96\xc3\x96><ADR>q</ADR></F\xc3\x96\xc3\x96></S>", "/DATA/LIST/S/F\xc3\x96\xc3\x96/ADR", "q"},
        {"<S><FOO/><ADR>q</ADR></S>", "/DATA/LIST/S/ADR", "q"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.sample);
        // The good sample on line 4 is delivered; the bad one on line 5 fails.
        CTraceDataSPtr data = read(document(std::string("<S><T>1</T></S>\n") + c.sample));
        CTraceTimelineIterator it = data->getTimelineIterator();
        ASSERT_TRUE(it.hasNext());
        // The good sample comes from the queue, so the failure of the next one does not take it
        // away.
        EXPECT_EQ(1, it.next().getTime());
        try {
            it.hasNext();
            ADD_FAILURE() << "nothing thrown";
        } catch (const IOException &e) {
            EXPECT_EQ("XML Parser error!", e.getDescription());
            EXPECT_STREQ("velm::CTraceSAXContentHandler::endElement", e.getMethod());
            // A position of 0 means that the data begins with this text. The column is left open
            // and only its label is compared.
            EXPECT_EQ(0u, e.getData().find("  __data__:\n    __file__: " + exportFile() +
                                           "\n    __publicId__: \n    __line__: 5\n    __column__: "))
                << e.getData();
            // The path and the text close the data, behind the column. Together with the check
            // above this pins down both ends of the message.
            const std::string end = std::string("\n    __path__: ") + c.path + "\n    __elementText__: " +
                                    c.elementText + "\n";
            EXPECT_EQ(e.getData().size() - end.size(), e.getData().rfind(end)) << e.getData();
            // The error of the failed conversion is kept as the cause.
            EXPECT_NE("", e.getCause());
        }
        // Nothing more is read after the failure.
        EXPECT_FALSE(it.hasNext());
    }
}

TEST_F(TraceXmlReader, AMalformedFirstSampleFailsTheFactory)
{
    try {
        read(document("<S>\n<T>1</T><ADR>0xG</ADR></S><S><T>2</T></S>"));
        ADD_FAILURE() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("XML Parser error!", e.getDescription());
        EXPECT_NE(std::string::npos, e.getData().find("\n    __line__: 5\n")) << e.getData();
        EXPECT_NE(std::string::npos, e.getData().find("\n    __path__: /DATA/LIST/S/ADR\n    __elementText__: 0xG\n"))
            << e.getData();
    }
}

TEST_F(TraceXmlReader, ParserFailuresAreIOExceptions)
{
    try {
        // A file that can not be opened has its own description, and its data holds the name
        // alone, without a parser message.
        CTraceData::createInstance(m_scratch.file("missing.xml"));
        ADD_FAILURE() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't open XML file or parsing error!", e.getDescription());
        EXPECT_STREQ("velm::CTraceData::parseXML", e.getMethod());
        EXPECT_EQ("  __data__:\n    __fileName__: " + m_scratch.file("missing.xml") + "\n", e.getData());
    }
    try {
        // The wrong end tag comes before any sample, so the factory meets it while it looks for
        // the first one.
        read("<DATA><LIST></DATA>");
        ADD_FAILURE() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't parse trace XML document!", e.getDescription());
        EXPECT_STREQ("velm::CTraceData::parseXML", e.getMethod());
        EXPECT_EQ(0u, e.getData().find("  __data__:\n    __fileName__: " + exportFile() + "\n    __error__: Fatal error: "))
            << e.getData();
    }

    // A fault after the first sample: the step that meets it fails.
    CTraceDataSPtr data = read(document("<S><T>1</T></S>\n<S><T>2</T></X>"));
    CTraceTimelineIterator it = data->getTimelineIterator();
    ASSERT_TRUE(it.hasNext());
    EXPECT_EQ(1, it.next().getTime());
    try {
        it.hasNext();
        ADD_FAILURE() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't parse trace XML document!", e.getDescription());
        // The step after the factory reports under its own method name, and its data starts with
        // the parser's message instead of a file name.
        EXPECT_STREQ("velm::CTraceData::parseNextTimeEvent", e.getMethod());
        EXPECT_EQ(0u, e.getData().find("  __data__:\n    __error__: Fatal error: ")) << e.getData();
        EXPECT_NE(std::string::npos, e.getData().find("  / Line: 5   Col: ")) << e.getData();
    }
    // After a fault of the parser the data looks ended, just as after a malformed item.
    EXPECT_FALSE(it.hasNext());
}

TEST_F(TraceXmlReader, TheParsePausesAfterEachSample)
{
    // The third sample is malformed: reading it fails only when it is asked for.
    CTraceDataSPtr data = read(document("<S><T>1</T><ADR>10</ADR></S><S><T>2</T></S><S><T>x</T></S>"));
    CTraceTimelineIterator it = data->getTimelineIterator();
    CTraceTimeEventSPtr held = it.nextAsSPtr();
    // Copied before the parse goes on, because the record behind held is about to be filled again.
    const CTraceTimeEvent copy = *held;
    EXPECT_EQ(1, held->getTime());
    // Asking twice reads once: the held record shows the second sample.
    ASSERT_TRUE(it.hasNext());
    ASSERT_TRUE(it.hasNext());
    // The address of the first sample is gone: the record is reset before the second sample fills
    // it.
    EXPECT_EQ("flags=0x8 t=2", describe(*held));
    EXPECT_EQ("flags=0xa t=1 adr=[a]", describe(copy));
    // The same pointer as before, since one working record serves the whole parse.
    EXPECT_EQ(held, it.nextAsSPtr());
    // The queue is empty again, so the parse resumes here and meets the text x.
    EXPECT_THROW(it.hasNext(), IOException);
}

// An empty list, a root element alone and an item outside a sample are all valid exports. The
// factory does not fail when the parse ends without a sample; hasNext is false and next throws.
TEST_F(TraceXmlReader, AnExportWithoutSamplesHasNone)
{
    for (const std::string &text : {document(""), std::string("<DATA/>"), document("<T>1</T>")}) {
        SCOPED_TRACE(text);
        CTraceDataSPtr data = read(text);
        CTraceTimelineIterator it = data->getTimelineIterator();
        EXPECT_FALSE(it.hasNext());
        try {
            it.next();
            ADD_FAILURE() << "nothing thrown";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ("No more trace samples are available!", e.getDescription());
        }
    }
}

TEST_F(TraceXmlReader, WarningsAreReadUntilTheParserIsClosed)
{
    // The library warns about an attribute declared twice.
    const std::string declaredTwice = "<?xml version=\"1.0\"?>\n<!DOCTYPE DATA [<!ELEMENT DATA ANY>\n"
                                      "<!ATTLIST DATA a CDATA #IMPLIED>\n<!ATTLIST DATA a CDATA #IMPLIED>]>\n"
                                      "<DATA><LIST><S><T>1</T></S><S><T>2</T></S></LIST></DATA>\n";
    struct SCase {
        const char *name;
        std::string text;
        std::string warnings;
    };
    const SCase cases[] = {
        {"none", document("<S><T>1</T></S><S><T>2</T></S>"), ""},
        {"attribute declared twice", declaredTwice,
         "Warning: attribute 'a' has already been declared for element 'DATA'  / Line: 4   Col: "},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTraceDataSPtr data = read(c.text);
        const std::string warnings = data->getParserWarnings();
        // Compares the beginning only, as the column is left open.
        EXPECT_EQ(0u, warnings.find(c.warnings)) << warnings;
        // An empty text is found at position 0 of any string, so the check above can not fail for
        // the first case. This one reports a warning that nobody expected.
        EXPECT_EQ(c.warnings.empty(), warnings.empty());

        // Closed with a sample queued: that sample still comes, nothing after it.
        data->closeParser();
        try {
            data->getParserWarnings();
            ADD_FAILURE() << "nothing thrown";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ("Parser has already been closed!", e.getDescription());
        }
        CTraceTimelineIterator it = data->getTimelineIterator();
        ASSERT_TRUE(it.hasNext());
        EXPECT_EQ(1, it.next().getTime());
        EXPECT_FALSE(it.hasNext());
        // Closing a second time is allowed and changes nothing.
        data->closeParser();
        EXPECT_FALSE(it.hasNext());
    }
}

TEST_F(TraceXmlReader, ADroppedDataObjectIsFreedWithItsReader)
{
    CTraceDataSPtr data = read(document("<S><T>1</T></S><S><T>2</T></S>"));
    // The iterator is a temporary and gone after this statement. One that lived on would keep the
    // data object alive, and the check below would fail.
    CTraceTimeEventSPtr sample = data->getTimelineIterator().nextAsSPtr();
    std::weak_ptr<CTraceData> watch = data;
    data.reset();
    // Expires only if nothing else owns the data object. A reader that held a shared pointer back
    // to it would form a cycle and keep both in memory.
    EXPECT_TRUE(watch.expired());
    // A sample handed out stays valid.
    EXPECT_EQ(1, sample->getTime());
}

} // namespace tracedata_xml_test
