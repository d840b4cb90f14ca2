// The binary trace reader on generated files: headers of both versions and
// their failures, the read window's edge, the end of the file, per-sample
// presence flags, on-chip data and AUX channels.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "analyzers/ctracedata.h"
#include "core/iexception.h"
#include "tracebinfixture.h"
#include "../support/scratchfolder.h"

using namespace velm;
using namespace velm::test;

namespace ctracebinaryparser_test {

typedef CTraceBinExportFormat F;

std::string kindOf(const IException &e)
{
    // A cast of a pointer gives null when the type doesn't match, so the types can be tried one
    // after another. The first match decides.
    if (dynamic_cast<const IOException *>(&e) != nullptr)
        return "IOException";
    if (dynamic_cast<const IllegalArgumentException *>(&e) != nullptr)
        return "IllegalArgumentException";
    if (dynamic_cast<const IllegalStateException *>(&e) != nullptr)
        return "IllegalStateException";
    return "other";
}

// Every sample the file delivers, one line each, then "end", or the
// failure that ended the reading.
std::string readAll(const std::string &fileName, const CTraceBinExportFormatSPtr &format, const std::string &folder)
{
    std::string text;
    try {
        // Opening is inside the try block as well, so a missing file or a bad header becomes part
        // of the text just like a failure between samples.
        CTraceTimelineIterator samples = CTraceData::createInstance(fileName, format)->getTimelineIterator();
        while (samples.hasNext())
            text += sampleLine(samples.next()) + "\n";
        // Added only when hasNext() ends the loop by itself. Samples read before a failure stay in
        // the text in front of the message.
        text += "end";
    } catch (const IException &e) {
        // The folder is passed along so that its changing path can appear as DIR in the expected
        // texts.
        text += kindOf(e) + " " + e.getDescription() + " " + dataItems(e, folder);
    }
    return text;
}

// Plain integers, so that a case can also hold values the format's enumeration doesn't know, such
// as header version 3.
struct SFormat {
    bool isHeader;
    int headerVersion;
    int numOfCpuBuses;
    int numBusStatusBytes;
    unsigned presenceFlags;
};

// With 0x100 in the format's flags each sample starts with two bytes of flags of its own. Without
// it, as in the case with 0x0B, the format's flags apply to all samples.
const SFormat NO_HEADER = {false, 2, 1, 4, 0x13F};
const SFormat HEADER_1 = {true, 1, 1, 4, 0x13F};
const SFormat HEADER_2 = {true, 2, 1, 4, 0x13F};

std::string defaultSamples(int from, int to)
{
    CTraceBytes bytes;
    // The range excludes to. Sample 3 has time 30, address 200c and data 9. The status word
    // 0x04030201 is stored with its low byte first and so reads 1.2.3.4.
    for (int i = from; i < to; ++i)
        bytes.defaultSample(i, 10 * i, 0x2000 + 4 * i, 1, static_cast<uint32_t>(i * i), 0x04030201);
    return bytes.str();
}

std::string defaultLines(int from, int to)
{
    std::string lines;
    // Repeats the formulas of defaultSamples(), so the two must be changed together. Sample 3
    // gives "#13f 3.0 t=30 a=200c m=1 d=9 bs=1.2.3.4."
    for (int i = from; i < to; ++i)
        lines += "#13f " + std::to_string(i) + ".0 t=" + std::to_string(10 * i) + " a=" +
                 CUtil::u2hex(0x2000 + 4 * i) + " m=1 d=" + CUtil::u2hex(static_cast<uint32_t>(i * i)) +
                 " bs=1.2.3.4.\n";
    return lines;
}

// Taken from the parser, so the generated files grow or shrink with its window and still meet the
// edge.
const int WINDOW = CTraceBinaryParser::WINDOW_SIZE;

// Samples of 16 bytes (own flags, index, data) that fill the read window.
std::string windowSamples()
{
    CTraceBytes bytes;
    // 2 bytes of flags, 8 and 2 bytes of index and 4 bytes of data make 16, so no sample straddles
    // the edge and the file ends together with the window.
    for (int i = 0; i < WINDOW / 16; ++i)
        bytes.u16(0x121).u64(static_cast<uint64_t>(i)).u16(static_cast<unsigned>(i % 7)).u32(static_cast<uint32_t>(3 * i));
    return bytes.str();
}

std::string windowLines()
{
    std::string lines;
    // Sample 9 reads "#121 9.2 d=1b": 9 % 7 is 2 and 3 * 9 is 1b in hex.
    for (int i = 0; i < WINDOW / 16; ++i)
        lines += "#121 " + std::to_string(i) + "." + std::to_string(i % 7) + " d=" + CUtil::u2hex(3 * i) + "\n";
    return lines;
}

// Samples of 17 bytes: source id, one on-chip message of 16 bits and two
// AUX channels (XDI3 digital, XAO12 float), each item read field by field.
std::string auxSamples(int count)
{
    CTraceBytes bytes;
    for (int i = 0; i < count; ++i) {
        // The remainder keeps the source id within its single byte.
        bytes.u16(0x2C0).u8(static_cast<unsigned>(i % 200));
        // One message: its size in bits, then its bytes, low one first.
        bytes.u8(1).u8(16).u8(static_cast<unsigned>(i & 0xFF)).u8(static_cast<unsigned>(i >> 8));
        // The number of channels comes first, then a size in bits, a channel byte and the value
        // for each. This part takes 10 bytes, after 3 for flags and source and 4 for the message,
        // which makes 17.
        bytes.u8(2).u8(1).u8(0x03).u8(static_cast<unsigned>(i & 1)).u8(32).u8(0xCC).f32(static_cast<float>(i % 1000) / 8);
    }
    return bytes.str();
}

std::string auxLines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        std::ostringstream value;
        // Eighths are exact in a float, and the largest, 124.875, has just the six digits that a
        // stream prints by default.
        value << static_cast<float>(i % 1000) / 8;
        // Sample 300 gives "#2c0 src=100 ocd=2c.1. XAO12=37.5 XDI3=0". The channels are printed by
        // name, so XAO12 comes before XDI3 although the file holds them the other way round.
        lines += "#2c0 src=" + std::to_string(i % 200) + " ocd=" + CUtil::u2hex(static_cast<unsigned>(i & 0xFF)) + "." +
                 CUtil::u2hex(static_cast<unsigned>(i >> 8)) + ". XAO12=" + value.str() + " XDI3=" +
                 std::to_string(i & 1) + "\n";
    }
    return lines;
}

TEST(TraceBinaryParser, GeneratedFiles)
{
    struct SCase {
        const char *name;
        SFormat format;
        std::string bytes;
        std::string expected;
        // The bytes are written to trace.bin in every case. Only the case of the missing file asks
        // the reader for another name.
        const char *fileName;
    };
    // Default samples, then samples of their presence flags alone (2 bytes),
    // so that the next sample starts the given number of bytes before the
    // window's end.
    const auto upToWindowEdge = [](int bytesBeforeEdge, std::string &lines) {
        // As many whole default samples as fit, then one sample of bare flags for every 2 bytes
        // left over: a rest of 10 bytes takes five. The rest has to be even for the next sample to
        // start exactly where asked.
        const int samples = (WINDOW - bytesBeforeEdge) / DEFAULT_SAMPLE_SIZE;
        const int flagsOnly = (WINDOW - bytesBeforeEdge - samples * DEFAULT_SAMPLE_SIZE) / 2;
        CTraceBytes bytes;
        bytes.raw(defaultSamples(0, samples));
        lines = defaultLines(0, samples);
        for (int i = 0; i < flagsOnly; ++i) {
            // Flags of 0 announce no items, so the sample ends right there and reads "#0".
            bytes.u16(0);
            lines += "#0\n";
        }
        return bytes.str();
    };
    std::string linesBeforeCut;
    // The sample starts 6 bytes before the edge, so its index has 4 bytes before the edge and 2
    // behind it. The index needs 8 bytes and only 6 are left, hence bytesRemaining=6. The call
    // must precede the table, which uses the lines it fills in.
    const std::string cutAtWindowEdge =
        upToWindowEdge(6, linesBeforeCut) + CTraceBytes().u16(0x13F).u32(1).u16(0).str();
    std::string linesBeforeStatus;
    // Starting 2 bytes less than a sample's size before the edge puts the last 2 of the 4 status
    // bytes behind it. A second sample follows to show that the reader is still in step.
    const std::string statusAcrossWindowEdge =
        upToWindowEdge(DEFAULT_SAMPLE_SIZE - 2, linesBeforeStatus) + defaultSamples(7, 9);
    const int samplesAcrossWindow = WINDOW / DEFAULT_SAMPLE_SIZE + 40;
    // A version 2 header overrides the format: with two buses and flags 0x0B in the file, two
    // addresses and two data items are read although HEADER_2 says one bus and 0x13F. Negative
    // counts act as none, so the items show as "-" and the status list stays empty. Version and
    // size bytes are signed, so 0xFE reads as -2 and 0xFF as -1.
    const SCase cases[] = {
        {"empty file", NO_HEADER, "", "end", "trace.bin"},
        {"two samples",
         NO_HEADER,
         CTraceBytes().defaultSample(1, 100, 0x1000, 7, 0xDEADBEEF, 0x04030201).defaultSample(2, 110, 0x1004, 7, 0x12, 0).str(),
         "#13f 1.0 t=100 a=1000 m=7 d=deadbeef bs=1.2.3.4.\n#13f 2.0 t=110 a=1004 m=7 d=12 bs=0.0.0.0.\nend",
         "trace.bin"},
        {"a file of exactly the window's size", {false, 2, 1, 4, 0x121}, windowSamples(), windowLines() + "end",
         "trace.bin"},
        {"samples across the window's edge", NO_HEADER, defaultSamples(0, samplesAcrossWindow),
         defaultLines(0, samplesAcrossWindow) + "end", "trace.bin"},
        {"on-chip data and AUX channels across the window's edge", {false, 2, 1, 4, 0x3C0},
         auxSamples(WINDOW / 17 + 20), auxLines(WINDOW / 17 + 20) + "end", "trace.bin"},
        {"bus status bytes across the window's edge", NO_HEADER, statusAcrossWindowEdge,
         linesBeforeStatus + defaultLines(7, 9) + "end", "trace.bin"},
        {"a sample cut short", NO_HEADER, defaultSamples(0, 2) + CTraceBytes().u16(0x13F).u16(9).u8(0).str(),
         defaultLines(0, 2) + "IOException End of file does not match end of sample! bytesRemaining=3", "trace.bin"},
        {"a sample cut short at the window's edge", NO_HEADER, cutAtWindowEdge,
         linesBeforeCut + "IOException End of file does not match end of sample! bytesRemaining=6", "trace.bin"},
        {"a sample cut short among its bus status bytes", NO_HEADER,
         defaultSamples(0, 1) + defaultSamples(1, 2).substr(0, DEFAULT_SAMPLE_SIZE - 2),
         defaultLines(0, 1) + "IOException End of file does not match end of sample! bytesRemaining=0", "trace.bin"},
        {"header version 1", HEADER_1, CTraceBytes().u8(1).u8(0x77).defaultSample(5, 6, 7, 8, 9, 0x0A0B0C0D).str(),
         "#13f 5.0 t=6 a=7 m=8 d=9 bs=d.c.b.a.\nend", "trace.bin"},
        {"header version 1 only", HEADER_1, CTraceBytes().u8(1).u8(0).str(), "end", "trace.bin"},
        {"header version 1 not matching", HEADER_1, CTraceBytes().u8(0xFE).u8(1).str(),
         "IllegalArgumentException Invalid header version - the header version in trace file does not match the "
         "given header version! headerVersionInFile=-2 headerVersionInExportFormat=1 fileName=DIR/trace.bin",
         "trace.bin"},
        {"header version 1 cut short", HEADER_1, CTraceBytes().u8(1).str(),
         "IOException Can not read header ver 1 in trace binary export file! fileName=DIR/trace.bin", "trace.bin"},
        {"header version 2 with its counts", HEADER_2,
         CTraceBytes().header2(2, 0x0B, 4, 1).u64(5).u64(0x10).u64(0x20).u32(0xAA).u32(0xBB).str(),
         "#b t=5 a=10,20 d=aa,bb\nend", "trace.bin"},
        {"header version 2 of another version", HEADER_2, CTraceBytes().header2(1, 0x13F, 4, 4, 0xFE).str(),
         "IOException Unexpected header version found in file! Expected header version 2! "
         "headerVersionReadFromFile=-2 fileName=DIR/trace.bin",
         "trace.bin"},
        {"header version 2 cut short", HEADER_2, CTraceBytes().header2(1, 0x13F, 4, 4).str().substr(0, 16),
         "IOException Can not read header ver 2 in trace binary export file! fileName=DIR/trace.bin", "trace.bin"},
        {"header version 2 of an empty file", HEADER_2, "",
         "IOException Can not read header ver 2 in trace binary export file! fileName=DIR/trace.bin", "trace.bin"},
        {"a header version of neither kind", {true, 3, 1, 4, 0x13F}, defaultSamples(0, 1),
         "IllegalArgumentException Invalid header version specified in trace binary file format! headerVersion=3 "
         "fileName=DIR/trace.bin",
         "trace.bin"},
        {"per-sample presence flags", {false, 2, 1, 2, 0x100},
         CTraceBytes().u16(0x8).u64(77).u16(0x203).u8(0x1F).u64(0x8000).u32(5).u16(0x10).u8(0xA).u8(0xB).u16(0).str(),
         "#8 t=77\n#203 src=31 a=8000 d=5\n#10 bs=a.b.\n#0\nend", "trace.bin"},
        {"negative bus counts", HEADER_2, CTraceBytes().header2(-1, 0x117, 4, -2).u16(0x17).u16(0x0F).u64(9).str(),
         "#17 a=- m=- d=- bs=\n#f t=9 a=- m=- d=-\nend", "trace.bin"},
        {"samples that hold no bytes", {false, 2, 0, 4, 0x07}, "\x01\x02",
         "IllegalArgumentException The trace binary export format gives a sample no bytes to read! "
         "presenceFlags=7 numOfCpuBuses=0 numBusStatusBytes=4",
         "trace.bin"},
        {"on-chip data", {false, 2, 1, 4, 0x140},
         CTraceBytes().u16(0x40).u8(3).u8(12).u8(0x12).u8(0x34).u8(0).u8(8).u8(0xFF).str(), "#40 ocd=12.34.ff.\nend",
         "trace.bin"},
        {"AUX channels", {false, 2, 1, 4, 0x180},
         CTraceBytes().u16(0x80).u8(4).u8(1).u8(0x03).u8(1).u8(32).u8(0xCC).f32(2.5f).u8(1).u8(0x41).u8(200)
             .u8(32).u8(0x80).f32(-0.25f).str(),
         "#80 XAI0=-0.25 XAO12=2.5 XDI3=1 XDO1=200\nend", "trace.bin"},
        {"an AUX digital channel of 8 bits", {false, 2, 1, 4, 0x180}, CTraceBytes().u16(0x80).u8(1).u8(8).u8(0x05).u8(1).str(),
         "IllegalArgumentException Invalid bit size for AUX digital data in trace binary export! bitSize=8 "
         "expectedBitSize=1 fileLocation:=ffffffffffffffff",
         "trace.bin"},
        {"an AUX float channel of -1 bits", {false, 2, 1, 4, 0x180},
         CTraceBytes().u16(0x80).u8(1).u8(0xFF).u8(0x85).f32(1.0f).str(),
         "IllegalArgumentException Invalid bit size for AUX float data in trace binary export! bitSize=-1 "
         "expectedBitSize=32 fileLocation:=ffffffffffffffff",
         "trace.bin"},
        {"a missing file", NO_HEADER, "",
         "IOException Can not open trace binary export file! fileName=DIR/missing.bin", "missing.bin"},
    };
    testsupport::CScratchFolder folder;
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the contents of the same file, so nothing may hold on to it from one
        // round to the next.
        testsupport::writeFile(folder.file("trace.bin"), c.bytes);
        CTraceBinExportFormatSPtr format = std::make_shared<CTraceBinExportFormat>();
        // The cast lets version 3 through to the reader, whose own check is what that case is
        // about.
        format->setHeader(c.format.isHeader)
            .setHeaderVersion(static_cast<F::EHeaderVersion>(c.format.headerVersion))
            .setNumOfCpuBuses(c.format.numOfCpuBuses)
            .setNumBusStatusBytes(c.format.numBusStatusBytes)
            .setTraceItemFlags(static_cast<uint16_t>(c.format.presenceFlags));
        // A single comparison covers the samples, how the reading ended and the exception's data,
        // so a wrong message fails just as a wrong sample does.
        EXPECT_EQ(c.expected, readAll(folder.file(c.fileName), format, folder.path()));
    }
}

} // namespace ctracebinaryparser_test
