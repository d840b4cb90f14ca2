// The trace data object on binary exports: the one-sample queue and its
// iterator, the working sample handed out by nextAsSPtr, closing, the
// format read from a header, and the reading that ends after a failure;
// and the factory that exports a controller's document first, reads it in
// the IDE's workspace folder and leaves the current folder as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <filesystem>

#include "analyzers/ctracecontroller.h"
#include "analyzers/ctracedata.h"
#include "controllers/cworkspacecontroller.h"
#include "core/cpath.h"
#include "core/iexception.h"
#include "proffixture.h"
#include "tracebinfixture.h"
#include "../support/scratchfolder.h"

using namespace velm;
using namespace velm::test;

namespace ctracedata_test {

// Checks how trace samples travel from an export file through createInstance and a queue of one
// sample to the iterator. Tests on the first fixture write binary or XML bytes into a scratch
// folder, so the expected values follow from the sample numbers. Tests on the second call the
// factory with a controller: they queue an answer of the simulated IDE, place the export in its
// workspace folder or leave it out, and compare the current folder afterwards. The factory already
// reads the first sample, which is why closing or a bad first sample shows its effect so early.
typedef CTraceBinExportFormat F;

// Owns the scratch folder for the whole test, because the data object goes on reading its file
// after open has returned.
class TraceData : public ::testing::Test {
protected:
    // The default layout without header: samples 0 to count - 1, sample i
    // at time 10 * i.
    CTraceDataSPtr open(int count, const std::string &tail = std::string())
    {
        CTraceBytes bytes;
        // Sample 2 gets index 2, time 20 and address 0x102, so a test can tell from one of these
        // values which sample it holds.
        for (int i = 0; i < count; ++i)
            bytes.defaultSample(i, 10 * i, 0x100 + i, 1, static_cast<uint32_t>(i), 0);
        // The tail goes in raw behind the complete samples, which lets a test add a sample that is
        // cut short.
        testsupport::writeFile(m_folder.file("samples.bin"), bytes.str() + tail);
        m_format = std::make_shared<CTraceBinExportFormat>();
        // A new format expects a header. These bytes have none, so with the default the first
        // sample would be taken for one.
        m_format->setHeader(false);
        return CTraceData::createInstance(m_folder.file("samples.bin"), m_format);
    }

    testsupport::CScratchFolder m_folder;
    CTraceBinExportFormatSPtr m_format;
};

// nextAsSPtr returns the record that the reader fills again, while next returns a value. The held
// pointer therefore shows times 0, 10 and 20 in turn, but the copy taken at 10 stays at 10.
TEST_F(TraceData, NextAsSPtrHandsOutTheWorkingSample)
{
    // The data object is a temporary here, so the iterator itself has to keep it alive for the
    // calls that follow.
    CTraceTimelineIterator samples = open(3)->getTimelineIterator();
    CTraceTimeEventSPtr held = samples.nextAsSPtr();
    EXPECT_EQ(0, held->getTime());
    // The queue is empty after nextAsSPtr, so this question reads sample 1 into the record that
    // held points to.
    ASSERT_TRUE(samples.hasNext());
    EXPECT_EQ(10, held->getTime());
    ASSERT_TRUE(samples.hasNext()); // reads nothing more
    EXPECT_EQ(10, held->getTime());
    const CTraceTimeEvent copy = samples.next();
    EXPECT_EQ(10, copy.getTime());
    // Sample 1 has left the queue, so sample 2 is read now and overwrites the shared record but
    // not the copy.
    ASSERT_TRUE(samples.hasNext());
    EXPECT_EQ(20, held->getTime());
    EXPECT_EQ(10, copy.getTime());
}

// The position belongs to the data object and not to an iterator. Three iterators take one sample
// each and get 0, 1 and 2, after which the first one is at the end too.
TEST_F(TraceData, CopiesOfAnIteratorShareOnePosition)
{
    CTraceDataSPtr data = open(3);
    CTraceTimelineIterator first = data->getTimelineIterator();
    CTraceTimelineIterator second = first;
    // Asked from the data object rather than copied, to show that a new iterator does not start
    // over at sample 0.
    CTraceTimelineIterator third = data->getTimelineIterator();
    EXPECT_EQ(0, first.next().getSampleIndex());
    EXPECT_EQ(1, second.next().getSampleIndex());
    EXPECT_EQ(2, third.next().getSampleIndex());
    EXPECT_FALSE(first.hasNext());
}

TEST_F(TraceData, TheEndOfTheSamples)
{
    CTraceDataSPtr data = open(1);
    CTraceTimelineIterator samples = data->getTimelineIterator();
    EXPECT_EQ(0x100u, samples.next().getAddress(0));
    EXPECT_FALSE(samples.hasNext());
    // Asking again at the end gives the same answer and does not throw.
    EXPECT_FALSE(samples.hasNext());
    // One way to take a sample from the empty queue, with the description and the method name its
    // exception must carry.
    struct SCase {
        const char *name;
        std::function<void()> call;
        const char *description;
        const char *method;
    };
    const SCase cases[] = {
        {"next", [&] { samples.next(); }, "No more trace samples are available!",
         "velm::CTraceTimelineIterator::next"},
        {"nextAsSPtr", [&] { samples.nextAsSPtr(); }, "No more trace samples are available!",
         "velm::CTraceTimelineIterator::nextAsSPtr"},
        {"popTimeEvent", [&] { data->popTimeEvent(); }, "No time event available!",
         "velm::CTraceData::popTimeEvent"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Without this line a call that throws nothing would pass unnoticed.
            ADD_FAILURE() << "nothing thrown";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ(c.description, e.getDescription());
            // The method name is a C string, so its characters are compared; EXPECT_EQ would
            // compare two pointers.
            EXPECT_STREQ(c.method, e.getMethod());
        }
    }
    // An empty file is a valid export without samples: the factory accepts it.
    EXPECT_TRUE(open(0)->getTimelineIterator().hasNext() == false);
}

TEST_F(TraceData, AfterAFailedReadNothingMoreIsRead)
{
    // A third sample cut after its flags and three bytes of its index.
    CTraceTimelineIterator samples = open(2, CTraceBytes().u16(0x13F).u16(0x0102).u8(3).str())->getTimelineIterator();
    samples.next();
    samples.next();
    // Taking sample 1 did not read ahead, so the cut sample is met only when it is asked for.
    EXPECT_THROW(samples.hasNext(), IOException);
    // The failure is reported once. From then on the data looks ended, so a loop on hasNext stops
    // instead of failing again and again.
    EXPECT_FALSE(samples.hasNext());
    EXPECT_FALSE(samples.hasNext());
    // The error is now the one for missing samples, no longer the read error.
    EXPECT_THROW(samples.next(), IllegalStateException);
}

TEST_F(TraceData, ClosingKeepsOnlyAQueuedSample)
{
    CTraceDataSPtr data = open(3);
    CTraceTimelineIterator samples = data->getTimelineIterator();
    // The factory has queued sample 0 already. Closing keeps it but gives up samples 1 and 2,
    // which were not read yet.
    data->closeParser();
    ASSERT_TRUE(samples.hasNext());
    EXPECT_EQ(0, samples.next().getSampleIndex());
    EXPECT_FALSE(samples.hasNext());

    data = open(3);
    samples = data->getTimelineIterator();
    // Taking the sample empties the queue before the close, so this time nothing is left to hand
    // out.
    CTraceTimeEventSPtr held = samples.nextAsSPtr();
    data->closeParser();
    EXPECT_FALSE(samples.hasNext());
    EXPECT_EQ(0, held->getSampleIndex()); // still readable
    // A binary export still answers this after closing, whereas an XML export throws.
    EXPECT_EQ("", data->getParserWarnings());
}

// The header announces two buses and the flags 0x0B, which are data (1), address (2) and time (8).
// The sample behind it therefore holds one time, two addresses and two data values, and bus 1 has
// address 0x20.
TEST_F(TraceData, TheFormatOfTheOpenFile)
{
    testsupport::writeFile(m_folder.file("header.bin"),
                           CTraceBytes().header2(2, 0x0B, 8, 1).u64(5).u64(0x10).u64(0x20).u32(1).u32(2).str());
    // A new format has one bus, the flags 0x13F and counts of 4 and 4, so the values expected
    // below can only come from the header.
    CTraceBinExportFormatSPtr format = std::make_shared<CTraceBinExportFormat>();
    CTraceDataSPtr data = CTraceData::createInstance(m_folder.file("header.bin"), format);
    EXPECT_EQ("", data->getParserWarnings());
    // Both are pointers: the header is read into the caller's own format object, not into a copy.
    ASSERT_EQ(format, data->getBinaryExportConfig());
    EXPECT_EQ(2, format->getNumOfCpuBuses());
    EXPECT_EQ(0x0B, format->getPresenceFlags());
    EXPECT_EQ(8, format->getNumMAUs());
    EXPECT_EQ(1, format->getNumBusStatusBytes());
    EXPECT_EQ(0x20u, data->getTimelineIterator().next().getAddress(1));
    data->closeParser();
    try {
        data->getBinaryExportConfig();
        ADD_FAILURE() << "nothing thrown";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("Binary parser is not opened!", e.getDescription());
    }
    EXPECT_EQ("", data->getParserWarnings());
}

TEST_F(TraceData, AnXMLExportHasNoBinaryFormat)
{
    testsupport::writeFile(m_folder.file("samples.xml"),
                           "<?xml version=\"1.0\"?>\n<DATA><LIST><S><IDX>3</IDX></S></LIST></DATA>\n");
    CTraceDataSPtr data = CTraceData::createInstance(m_folder.file("samples.xml"));
    EXPECT_EQ(3, data->getTimelineIterator().next().getSampleIndex());
    try {
        // The message is the same as for a closed binary export, so it does not tell the two cases
        // apart.
        data->getBinaryExportConfig();
        ADD_FAILURE() << "nothing thrown";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("Binary parser is not opened!", e.getDescription());
    }
}

TEST_F(TraceData, AMissingFormatIsRefusedBeforeTheFileIsOpened)
{
    try {
        // The file does not exist either. Getting the argument error and not a file error shows
        // which check comes first.
        CTraceData::createInstance(m_folder.file("no such file.bin"), CTraceBinExportFormatSPtr());
        ADD_FAILURE() << "nothing thrown";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("The trace binary export format is missing!", e.getDescription());
        EXPECT_STREQ("velm::CTraceData::createInstance", e.getMethod());
    }
}

// The document's export is answered without writing anything, so that the
// factory reads the file the test placed in the IDE's workspace folder.
class TraceDataFromController : public ProfilerTest {
protected:
    void SetUp() override
    {
        ProfilerTest::SetUp();
        // The test's own current folder differs from the workspace folder, so a factory that
        // forgot to change back would be noticed.
        m_previousDir = CPath::cd(m_here.path());
    }
    void TearDown() override
    {
        // Goes back while m_here still exists, so that the next test starts in the folder this one
        // found.
        CPath::cd(m_previousDir);
        ProfilerTest::TearDown();
    }

    CTraceControllerSPtr openDocument()
    {
        CTraceControllerSPtr trace = std::make_shared<CTraceController>(m_connection, "factory.trd", "w");
        sent();
        sent("DuvalinkIDE3::Option");
        return trace;
    }

    // Holds the single sample 4 at time 40 and address 0x104, by which the tests recognise this
    // file. The header comes first because a new binary format expects one.
    static std::string placedExport()
    {
        return CTraceBytes().header2(1, 0x13F, 4, 4).defaultSample(4, 40, 0x104, 1, 4, 0).str();
    }

    testsupport::CScratchFolder m_here;
    std::string m_previousDir;
};

TEST_F(TraceDataFromController, ReadsTheExportInTheWorkspaceFolder)
{
    CTraceControllerSPtr trace = openDocument();
    testsupport::writeFile(m_folder.path() + "/placed.bin", placedExport());
    answerNext(S_OK);
    // The bare name exists only in the workspace folder and not in the current one, so opening it
    // proves that the factory changed folders. The two zeros are the time range, and true asks for
    // a binary export.
    CTraceTimelineIterator samples = CTraceData::createInstance(trace, "placed.bin", 0, 0, true)->getTimelineIterator();
    // The folder is back before the samples are drained; the open file does not depend on it.
    EXPECT_EQ(m_here.path(), CPath::getCurrentDir());
    ASSERT_TRUE(samples.hasNext());
    EXPECT_EQ(0x104u, samples.next().getAddress(0));
    EXPECT_FALSE(samples.hasNext());
    const std::string options = optionCalls();
    EXPECT_NE(std::string::npos, options.find("/Document/factory.trd/TraceExport.FileName = placed.bin\n")) << options;
    EXPECT_NE(std::string::npos, options.find("/Document/factory.trd/TraceExport.TimeScope = Entire session\n"
                                              "/Document/factory.trd/TraceExport.TimeFrom = 0\n"
                                              "/Document/factory.trd/TraceExport.TimeTo = 0\n"))
        << options;
    EXPECT_NE(std::string::npos, options.find("/Document/factory.trd/TraceExport.Type = Binary\n")) << options;
}

TEST_F(TraceDataFromController, AWorkspacePathThatFillsItsField)
{
    // The IDE leaves a path of 512 characters unterminated.
    std::string deep = m_folder.path() + "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/";
    // The fixed part takes 403 characters, which leaves 109 for the scratch path and the run of c.
    // A scratch path of 30 characters gets 79 of them. Several nested names are used because one
    // folder name can not be that long on the usual file systems.
    deep += std::string(512 - deep.size(), 'c');
    ASSERT_EQ(512u, deep.size());
    std::filesystem::create_directories(deep);
    // Creating a workspace in the deep folder makes that folder the one the IDE names.
    ASSERT_TRUE(CWorkspaceController(m_connection).newWS(deep + "/ws.xjrf"));
    CTraceControllerSPtr trace = openDocument();
    testsupport::writeFile(deep + "/placed.bin", placedExport());
    answerNext(S_OK);
    CTraceTimelineIterator samples = CTraceData::createInstance(trace, "placed.bin", 0, 0, true)->getTimelineIterator();
    EXPECT_EQ(m_here.path(), CPath::getCurrentDir());
    EXPECT_EQ(40, samples.next().getTime());
}

// One time other than 0 is enough for the factory to choose the marker scope: the range here is 5
// to 0. An export configuration given times alone keeps the entire session.
TEST_F(TraceDataFromController, ATimeRangeExportsBetweenMarkers)
{
    CTraceControllerSPtr trace = openDocument();
    // The export is reported as done although no file appears, so the factory gets past it and
    // fails on reading.
    answerNext(S_OK);
    try {
        CTraceData::createInstance(trace, "absent.xml", 5, 0, false);
    } catch (const IException &) {
        // Only the options written matter here.
    }
    const std::string options = optionCalls();
    EXPECT_NE(std::string::npos, options.find("/Document/factory.trd/TraceExport.TimeScope = Between markers\n"
                                              "/Document/factory.trd/TraceExport.TimeFrom = 5\n"
                                              "/Document/factory.trd/TraceExport.TimeTo = 0\n"))
        << options;
    EXPECT_NE(std::string::npos, options.find("/Document/factory.trd/TraceExport.Type = XML\n")) << options;
}

TEST_F(TraceDataFromController, TheCurrentFolderIsRestoredOnFailures)
{
    // The last row keeps a pointer into this string, so it has to live as long as the table.
    const std::string workspaceFile = "fileName=" + m_folder.path() + "/absent.bin";
    // The plan prepares the simulated IDE for one call. A null description or null items leave
    // that part of the exception unchecked.
    struct SCase {
        const char *name;
        std::function<void()> plan;
        const char *description;
        const char *items;
    };
    const SCase cases[] = {
        {"the export fails", [this] { answerNext(E_FAIL); }, nullptr, nullptr},
        {"the information query fails",
         [this] {
             // The export has to succeed first, otherwise the query for the folder would not be
             // reached.
             answerNext(S_OK);
             m_sim.failNext("DuvalinkIDE3::GetInfo", E_FAIL);
         },
         "F. getInfo() failed. ", ""},
        // The reader looks in the folder the IDE named, where nothing is.
        {"the executable folder for the workspace folder",
         [this] {
             answerNext(S_OK);
             m_sim.answerNextPathAs(0x10);
         },
         "Can not open trace binary export file!", "fileName=/opt/brenmor/corvane/bin/absent.bin"},
        {"no file to read", [this] { answerNext(S_OK); }, "Can not open trace binary export file!",
         workspaceFile.c_str()},
    };
    CTraceControllerSPtr trace = openDocument();
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs directly before the factory, as the answers it queues are meant for that one call.
        c.plan();
        try {
            CTraceData::createInstance(trace, "absent.bin", 0, 0, true);
            ADD_FAILURE() << "nothing thrown";
        } catch (const IException &e) {
            if (c.description != nullptr) {
                EXPECT_EQ(c.description, e.getDescription());
            }
            if (c.items != nullptr) {
                EXPECT_EQ(c.items, dataItems(e));
            }
        }
        // Checked after each row, whichever step failed, so a folder left behind is reported under
        // the name of its case.
        EXPECT_EQ(m_here.path(), CPath::getCurrentDir());
    }
    EXPECT_THROW(CTraceData::createInstance(CTraceControllerSPtr(), "x.bin", 0, 0, true), IllegalArgumentException);
}

TEST_F(TraceDataFromController, AnIDEWithoutWorkspaceHasNoPathToGive)
{
    const SimControl::InstanceIds bare = m_sim.createInstance("");
    // The shared connection belongs to an IDE with a workspace, so this test needs one of its own
    // to the bare process.
    ConnectionMgrSPtr connection = std::make_shared<ConnectionMgr>(m_sim.folder());
    connection->connect(bare.processId);
    CTraceControllerSPtr trace = std::make_shared<CTraceController>(connection, "factory.trd", "w");
    // The export itself succeeds, which leaves the query for the workspace path as the step that
    // fails.
    answerNext(S_OK);
    try {
        CTraceData::createInstance(trace, "absent.bin", 0, 0, true);
        ADD_FAILURE() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("F. getPath() is not implemented for this version of Corvane!", e.getDescription());
        EXPECT_EQ("", e.getData());
        EXPECT_STREQ("velm::CTraceData::createInstance", e.getMethod());
    }
    EXPECT_EQ(m_here.path(), CPath::getCurrentDir());
}

} // namespace ctracedata_test
