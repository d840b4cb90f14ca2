/*
 * Feeds the CSV emitter with maps, sequences, keys and values and checks the table that comes of
 * them. Under a top-level key such as testResult the values form a row, and the keys on the way
 * down to a value, joined with a slash, name its column. The table is gathered in memory and
 * written by endStream, since a later row can still add a column to the header. Tests therefore
 * look at the text, or at output errors, only after that call, while getRow also works without a
 * stream.
 */
#include "yaml/ccsvemitter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "report_events.h"
#include "stream_support.h"
#include "yaml/cfilestream.h"
#include "yaml/cstringstream.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlscalar.h"
#include "yaml/emitterfactory.h"

namespace velm {
namespace {

// The header line has a separator behind its last name too, whereas the rows below end without
// one.
const char *const REPORT_HEADER = "\"testId\",\"passed\",\"time\",\"steps\",\"offset\",\"errors\",\"coverage/lines\",\"note\",\n";
// Both rows have all eight cells, and a column the record has no value for gets an empty one, like
// note in the first row. The line break inside the cell of errors is kept, so the first row covers
// two lines of text.
const char *const REPORT_ROWS =
    "\"case<1>\",\"false\",\"0.25\",\"12\",\"-3\",\"a < b & 'c'\nx\",\"80\",\"\"\n"
    "\"case2\",\"true\",\"1e-05\",\"7\",\"\",\"\",\"\",\"R&D\"\n";

std::string emitReport(bool isHeaderLine)
{
    // The typed pointer is kept beside the interface pointer to the same object, because the text
    // is read through getString at the end.
    auto stream = std::make_shared<CStringStream>();
    IStreamSPtr sink = stream;
    IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(sink, ",", isHeaderLine);
    emitter->startStream();
    test::emitReportRecords(*emitter);
    emitter->endStream();
    return stream->getString();
}

TEST(CCSVEmitter, writesReportAsGoldenText)
{
    EXPECT_EQ(std::string(REPORT_HEADER) + REPORT_ROWS, emitReport(true));
}

TEST(CCSVEmitter, withoutHeaderLineTheFirstLineIsTheFirstRow)
{
    EXPECT_EQ(REPORT_ROWS, emitReport(false));
}

TEST(CCSVEmitter, withoutStreamKeepsTableForGetRow)
{
    IStreamSPtr none;
    IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(none, ",", true);
    test::emitReportRecords(*emitter);
    StrVector row;
    // Index -1 asks for the header, which is available while the table is still open.
    emitter->getRow(row, -1);
    EXPECT_EQ(StrVector({"testId", "passed", "time", "steps", "offset", "errors", "coverage/lines", "note"}), row);
    // The line number stays 0 until endStream and is then the number of rows, the header not
    // counted.
    EXPECT_EQ(0, emitter->getLineNumber());
    emitter->endStream();
    ASSERT_EQ(2, emitter->getLineNumber());
    emitter->getRow(row, 1);
    EXPECT_EQ(StrVector({"case2", "true", "1e-05", "7", "", "", "", "R&D"}), row);
    emitter->getRow(row, 0);
    EXPECT_EQ("a < b & 'c'\nx", row[5]);

    // With two rows the valid indexes are 0 and 1, and -1 is the header, so 2 and -2 are the
    // nearest ones outside on either side.
    for (int index : {2, -2}) {
        SCOPED_TRACE(index);
        try {
            emitter->getRow(row, index);
            ADD_FAILURE() << "row " << index << " answered";
        } catch (const IndexOutOfBoundsException &e) {
            EXPECT_EQ("Row index out of range!", e.getDescription());
        }
    }
    try {
        // Free text goes to the stream and not into the table, so unlike the events above it
        // cannot do without one.
        emitter->writeText("x");
        FAIL() << "wrote without stream";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("Can not write text, CSV emitter has no stream!", e.getDescription());
    }
}

TEST(CCSVEmitter, headerFieldsAreEscapedLikeCells)
{
    auto stream = std::make_shared<CStringStream>();
    IStreamSPtr sink = stream;
    IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(sink, ";", true);
    emitter->mapStart();
    emitter->writeString("reportConfig");
    emitter->mapStart();
    // Double quotes become single ones in the key and in the value, since the double quote
    // encloses each field. The column name is the path below reportConfig, "say 'hi'/to".
    emitter->writeString("say \"hi\"");
    emitter->mapStart();
    emitter->writeMappingPair("to", std::string("\"all\""));
    emitter->mapEnd();
    emitter->mapEnd();
    emitter->mapEnd();
    emitter->endStream();
    EXPECT_EQ("\"say 'hi'/to\";\n\"'all'\"\n", stream->getString());
}

TEST(CCSVEmitter, placesValuesByRowAndColumn)
{
    const struct {
        const char *name;
        std::function<void(IEmitter &)> events;
        const char *expected;
    } cases[] = {
        {"a key met again within a row shares the cell",
         [](IEmitter &e) {
             e.mapStart();
             e.writeString("testResult");
             e.sequenceStart();
             // Both maps of the sequence belong to the one row opened by testResult. Their values
             // for k meet in the same cell and are joined with a line break instead of starting a
             // second row.
             for (const char *value : {"1", "2"}) {
                 e.mapStart();
                 e.writeString("k");
                 e.writeString(value);
                 e.mapEnd();
             }
             e.sequenceEnd();
             e.mapEnd();
         },
         "\"k\",\n\"1\n2\"\n"},
        {"an empty text at a top-level value position is ignored",
         [](IEmitter &e) {
             e.mapStart();
             e.writeString("testResult");
             // The value of testResult is still awaited after this, so the map that follows is
             // taken for it. A text that is not empty raises at the same place, as the
             // misplacedEventsRaise test shows.
             e.writeString("");
             e.mapStart();
             e.writeMappingPair("n", int64_t(1));
             e.mapEnd();
             e.mapEnd();
         },
         "\"n\",\n\"1\"\n"},
        {"a sequence at key position is accepted",
         [](IEmitter &e) {
             e.mapStart();
             e.writeString("testResult");
             e.mapStart();
             e.writeString("s");
             // The sequence leaves no part in the column name: its item lands under "s".
             e.sequenceStart();
             e.writeString("a");
             e.sequenceEnd();
             e.mapEnd();
             e.mapEnd();
         },
         "\"s\",\n\"a\"\n"},
        {"paths whose tags join to the same text are two columns",
         [](IEmitter &e) {
             e.mapStart();
             e.writeString("testResult");
             e.mapStart();
             // With the tag of the inner map between them, both pairs of
             // keys join to "xmapmapy".
             for (const auto &keys : {std::make_pair("x", "mapy"), std::make_pair("xmap", "y")}) {
                 e.writeString(keys.first);
                 e.mapStart();
                 // The value repeats the first key, so the cells show which pair of keys each one
                 // came from.
                 e.writeMappingPair(keys.second, std::string(keys.first));
                 e.mapEnd();
             }
             e.mapEnd();
             e.mapEnd();
         },
         "\"x/mapy\",\"xmap/y\",\n\"x\",\"xmap\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = std::make_shared<CStringStream>();
        IStreamSPtr sink = stream;
        IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(sink, ",", true);
        c.events(*emitter);
        emitter->endStream();
        EXPECT_EQ(c.expected, stream->getString());
    }
}

// Each row first brings the emitter into a valid state and then sends one event that does not fit
// there. The prefix runs outside the try block, so an exception raised too early ends the test as
// a failure and is not taken for the expected one.
TEST(CCSVEmitter, misplacedEventsRaise)
{
    const struct {
        const char *name;
        std::function<void(IEmitter &)> prefix;
        std::function<void(IEmitter &)> failing;
        const char *message;
        // A part of the exception's data. The path lists the open collections and keys from the
        // outside in, such as /map/testResult/map for a map open as the value of testResult.
        const char *data;
    } cases[] = {
        {"map as key", [](IEmitter &e) { e.mapStart(); e.writeString("testResult"); e.mapStart(); },
         [](IEmitter &e) { e.mapStart(); }, "Mapping is not allowed as mapping key!",
         "__xpath__: /map/testResult/map\n"},
        {"map end on empty stack", [](IEmitter &) {},
         [](IEmitter &e) { e.mapEnd(); }, "Tag stack is empty when writing mapping end!", ""},
        {"map end when a value is expected", [](IEmitter &e) { e.mapStart(); e.writeString("k"); },
         [](IEmitter &e) { e.mapEnd(); }, "Can not end mapping when value is expected!", "__xpath__: /map/k\n"},
        {"sequence end on empty stack", [](IEmitter &) {},
         [](IEmitter &e) { e.sequenceEnd(); }, "Tag stack is empty when writing sequence end!", ""},
        {"sequence end inside a map", [](IEmitter &e) { e.mapStart(); },
         [](IEmitter &e) { e.sequenceEnd(); }, "Can not end sequence without start!", "__xpath__: /map\n"},
        {"a scalar as the value of a row key", [](IEmitter &e) { e.mapStart(); e.writeString("testResult"); },
         [](IEmitter &e) { e.writeString("v"); }, "Internal error: xpath is empty, but data is not!",
         "__xpath__: /map/testResult\n    __data__: v\n"},
        {"a scalar with no collection open", [](IEmitter &) {},
         [](IEmitter &e) { e.writeString("v"); }, "Internal error: xpath is empty, but data is not!",
         "__data__: v\n"},
        {"a value before the first row", [](IEmitter &e) { e.mapStart(); e.writeString("k"); },
         [](IEmitter &e) { e.writeString("v"); }, "Table value is written before the first row is started!",
         "__scalar__: v\n    __xpath__: /map/k\n"},
        {"an item before the first row", [](IEmitter &e) { e.mapStart(); e.writeString("k"); e.sequenceStart(); },
         [](IEmitter &e) { e.writeString("i"); }, "Table value is written before the first row is started!",
         "__scalar__: i\n    __xpath__: /map/k/sequence\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IStreamSPtr none;
        // No stream is needed, because these errors come from the event itself and not from
        // writing.
        IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(none, ",", true);
        c.prefix(*emitter);
        try {
            c.failing(*emitter);
            ADD_FAILURE() << "no exception";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ(c.message, e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find(c.data)) << e.getData();
        }
    }
}

TEST(CCSVEmitter, pairsOfYAMLObjects)
{
    auto stream = std::make_shared<CStringStream>();
    IStreamSPtr sink = stream;
    IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(sink, ",", true);
    emitter->mapStart();
    emitter->writeString("testResult");
    emitter->mapStart();
    // Unlike the XML emitter, an empty value still makes its column.
    emitter->writeMappingPair("empty", CYAMLScalar());
    emitter->writeMappingPair(CYAMLScalar("k"), CYAMLScalar("v"));
    try {
        // A scalar object is taken as a key like a plain string, but a map is refused before
        // anything is stored.
        emitter->writeMappingPair(CYAMLMap(), CYAMLScalar("v"));
        FAIL() << "a map was taken as key";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Mapping key must always be scalar!", e.getDescription());
        EXPECT_NE(std::string::npos,
                  e.getData().find("__CYAMLObjectType__: 4\n    __xpath__: /map/testResult/map\n"))
            << e.getData();
    }
    // The refused pair has not changed the state: the maps close normally and the table has just
    // the two columns of the accepted pairs.
    emitter->mapEnd();
    emitter->mapEnd();
    emitter->endStream();
    EXPECT_EQ("\"empty\",\"k\",\n\"\",\"v\"\n", stream->getString());
}

// The key early opens no row, so its value is refused. The empty header afterwards shows that the
// refusal comes before the column is entered; in the other order a column without a value would
// remain.
TEST(CCSVEmitter, valueRefusedBeforeFirstRowLeavesNoColumn)
{
    IStreamSPtr none;
    IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(none, ",", true);
    emitter->mapStart();
    emitter->writeString("early");
    EXPECT_THROW(emitter->writeString("v"), IllegalStateException);
    StrVector header;
    emitter->getRow(header, -1);
    EXPECT_TRUE(header.empty());
}

TEST(CCSVEmitter, failingOutputRaisesIOException)
{
    test::TempFolder folder;
    // On Linux /dev/full can be opened, but writing to it fails for lack of space. The other case
    // closes the file before the emitter gets it.
    const struct {
        const char *name;
        std::string path;
        bool closeFirst;
    } cases[] = {
        {"full disk", "/dev/full", false},
        {"closed file", folder.file("out.csv"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto file = std::make_shared<CFileStream>(c.path);
        if (c.closeFirst) {
            file->close();
        }
        IStreamSPtr sink = file;
        IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(sink, ",", true);
        // Stands outside the try block because the records only fill the table; the broken output
        // is not noticed before endStream.
        test::emitReportRecords(*emitter);
        try {
            emitter->endStream();
            FAIL() << "the lost table went unreported";
        } catch (const IOException &e) {
            EXPECT_EQ("Can not write emitter data to file!", e.getDescription());
        }
        // The failure is not reported just once: a later write to the same stream raises again.
        EXPECT_THROW(emitter->writeText("x"), IOException);
    }
}

}  // namespace
}  // namespace velm
