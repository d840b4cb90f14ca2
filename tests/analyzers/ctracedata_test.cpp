// The trace data object on binary exports: the one-sample queue and its
// iterator, the working sample handed out by nextAsSPtr, closing, the
// format read from a header, and the reading that ends after a failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analyzers/ctracedata.h"
#include "core/iexception.h"
#include "tracebinfixture.h"
#include "../support/scratchfolder.h"

using namespace velm;
using namespace velm::test;

namespace ctracedata_test {

typedef CTraceBinExportFormat F;

class TraceData : public ::testing::Test {
protected:
    // The default layout without header: samples 0 to count - 1, sample i
    // at time 10 * i.
    CTraceDataSPtr open(int count, const std::string &tail = std::string())
    {
        CTraceBytes bytes;
        for (int i = 0; i < count; ++i)
            bytes.defaultSample(i, 10 * i, 0x100 + i, 1, static_cast<uint32_t>(i), 0);
        testsupport::writeFile(m_folder.file("samples.bin"), bytes.str() + tail);
        m_format = std::make_shared<CTraceBinExportFormat>();
        m_format->setHeader(false);
        return CTraceData::createInstance(m_folder.file("samples.bin"), m_format);
    }

    testsupport::CScratchFolder m_folder;
    CTraceBinExportFormatSPtr m_format;
};

TEST_F(TraceData, NextAsSPtrHandsOutTheWorkingSample)
{
    CTraceTimelineIterator samples = open(3)->getTimelineIterator();
    CTraceTimeEventSPtr held = samples.nextAsSPtr();
    EXPECT_EQ(0, held->getTime());
    ASSERT_TRUE(samples.hasNext());
    EXPECT_EQ(10, held->getTime());
    ASSERT_TRUE(samples.hasNext()); // reads nothing more
    EXPECT_EQ(10, held->getTime());
    const CTraceTimeEvent copy = samples.next();
    EXPECT_EQ(10, copy.getTime());
    ASSERT_TRUE(samples.hasNext());
    EXPECT_EQ(20, held->getTime());
    EXPECT_EQ(10, copy.getTime());
}

TEST_F(TraceData, CopiesOfAnIteratorShareOnePosition)
{
    CTraceDataSPtr data = open(3);
    CTraceTimelineIterator first = data->getTimelineIterator();
    CTraceTimelineIterator second = first;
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
    EXPECT_FALSE(samples.hasNext());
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
            ADD_FAILURE() << "nothing thrown";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ(c.description, e.getDescription());
            EXPECT_STREQ(c.method, e.getMethod());
        }
    }
    EXPECT_TRUE(open(0)->getTimelineIterator().hasNext() == false);
}

TEST_F(TraceData, AfterAFailedReadNothingMoreIsRead)
{
    // A third sample cut after its flags and three bytes of its index.
    CTraceTimelineIterator samples = open(2, CTraceBytes().u16(0x13F).u16(0x0102).u8(3).str())->getTimelineIterator();
    samples.next();
    samples.next();
    EXPECT_THROW(samples.hasNext(), IOException);
    EXPECT_FALSE(samples.hasNext());
    EXPECT_FALSE(samples.hasNext());
    EXPECT_THROW(samples.next(), IllegalStateException);
}

TEST_F(TraceData, ClosingKeepsOnlyAQueuedSample)
{
    CTraceDataSPtr data = open(3);
    CTraceTimelineIterator samples = data->getTimelineIterator();
    data->closeParser();
    ASSERT_TRUE(samples.hasNext());
    EXPECT_EQ(0, samples.next().getSampleIndex());
    EXPECT_FALSE(samples.hasNext());

    data = open(3);
    samples = data->getTimelineIterator();
    CTraceTimeEventSPtr held = samples.nextAsSPtr();
    data->closeParser();
    EXPECT_FALSE(samples.hasNext());
    EXPECT_EQ(0, held->getSampleIndex()); // still readable
    EXPECT_EQ("", data->getParserWarnings());
}

TEST_F(TraceData, TheFormatOfTheOpenFile)
{
    testsupport::writeFile(m_folder.file("header.bin"),
                           CTraceBytes().header2(2, 0x0B, 8, 1).u64(5).u64(0x10).u64(0x20).u32(1).u32(2).str());
    CTraceBinExportFormatSPtr format = std::make_shared<CTraceBinExportFormat>();
    CTraceDataSPtr data = CTraceData::createInstance(m_folder.file("header.bin"), format);
    EXPECT_EQ("", data->getParserWarnings());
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

TEST_F(TraceData, AMissingFormatIsRefusedBeforeTheFileIsOpened)
{
    try {
        CTraceData::createInstance(m_folder.file("no such file.bin"), CTraceBinExportFormatSPtr());
        ADD_FAILURE() << "nothing thrown";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("The trace binary export format is missing!", e.getDescription());
        EXPECT_STREQ("velm::CTraceData::createInstance", e.getMethod());
    }
}

} // namespace ctracedata_test
