// The profiler from end to end: a program with known calls and writes
// recorded through the profiler controller, exported as XML with its time
// line in the XML and in the binary file, and read back: hit counts, times
// as the simulator's README defines them (gross from entry to exit, net
// without the profiled functions it calls), the written values and states
// in order, and both time lines equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "analyzers/cprofilercontroller2.h"
#include "analyzers/cprofilerdata2.h"
#include "analyzers/cprofilerexportconfig.h"
#include "core/cduvalinkclient.h"
#include "core/cpath.h"
#include "proffixture.h"
#include "../support/scratchfolder.h"

using namespace velm;
using namespace velm::test;

namespace profiler_endtoend_test {
namespace {

typedef CProfilerArea2 A;
typedef CProfilerStatistics2 S;
typedef CProfilerTimeEvent E;
typedef CProfilerController2 C;

// main calls step three times, step calls square; level is written 2, 5,
// 10; mode goes RUNNING, DONE.
std::string program()
{
    return testsupport::readFile(std::string(VELM_SOURCE_DIR) + "/tests/fixtures/analyzers/profiler/program.c");
}

std::string text(const E &event)
{
    return std::to_string(event.getHandle()) + " " + std::to_string(event.getEventType()) + " " +
           std::to_string(event.getValue()) + " " + std::to_string(event.getTime());
}

class ProfilerEndToEnd : public ProfilerTest {
protected:
    void SetUp() override
    {
        ProfilerTest::SetUp();
        load(program());
        m_prof = std::make_shared<C>(m_connection, "profile.trd", "w");
        const int trigger = m_prof->createTrigger("run");
        m_prof->setProfilingSections(trigger, true, true, false, false);
        m_prof->addFunctions(trigger, StrVector{"main", "step", "square"});
        m_prof->addVariable(trigger, "level", C::EDATRegular);
        m_prof->addStateVariable(trigger, "mode", C::EStateDefEnum, "");
        m_prof->select(trigger);
        m_prof->start();
        runToEnd();
        m_prof->stop();
        ASSERT_TRUE(m_prof->waitUntilLoaded(3000, 10));
    }
    void TearDown() override
    {
        m_prof.reset();
        ProfilerTest::TearDown();
    }

    // Exports to the test's folder: the XML, with the time line in it or in
    // the ".BIN" file beside it; the file's path.
    std::string exportTo(const std::string &name, bool isTimelineBinary)
    {
        const std::string file = m_folder.path() + "/" + name;
        CProfilerXMLExportFormatSPtr format = std::make_shared<CProfilerXMLExportFormat>();
        format->setTimelineBinary(isTimelineBinary);
        CProfilerExportConfig config;
        config.setFileName(file).setFormatter(format).setSaveTimeline(true);
        m_prof->exportData(config);
        return file;
    }

    std::vector<E> timeline(const CProfilerData2SPtr &data, E::EEventType type = E::EEvAny)
    {
        std::vector<E> events;
        CProfilerTimelineIteratorSPtr it = data->getTimelineIterator(type);
        while (it->hasNext())
            events.push_back(it->next());
        return events;
    }

    CProfilerController2SPtr m_prof;
};

TEST_F(ProfilerEndToEnd, HitsAndTimesFollowTheCallsThatRan)
{
    CProfilerData2SPtr data = CProfilerData2::createInstance(exportTo("profile.xml", false));
    const areaHandle_t mainHandle = data->getArea(A::EFunctions, "main").getHandle();
    const areaHandle_t stepHandle = data->getArea(A::EFunctions, "step").getHandle();
    const areaHandle_t squareHandle = data->getArea(A::EFunctions, "square").getHandle();

    const std::map<std::string, uint32_t> hits = {{"main", 1}, {"step", 3}, {"square", 3}};
    for (const auto &expected : hits) {
        SCOPED_TRACE(expected.first);
        const S stat = data->getStatistics(A::EFunctions, expected.first);
        EXPECT_EQ(expected.second, stat.getNumHits());
        EXPECT_GT(stat.getNetTotalTime(), 0);
        EXPECT_GE(stat.getGrossTotalTime(), stat.getNetTotalTime());
    }
    const S mainStat = data->getStatistics(mainHandle);
    const S stepStat = data->getStatistics(stepHandle);
    const S squareStat = data->getStatistics(squareHandle);
    // Net leaves out the time in the profiled functions called.
    EXPECT_EQ(stepStat.getGrossTotalTime() - squareStat.getGrossTotalTime(), stepStat.getNetTotalTime());
    EXPECT_EQ(mainStat.getGrossTotalTime() - stepStat.getGrossTotalTime(), mainStat.getNetTotalTime());
    EXPECT_EQ(squareStat.getGrossTotalTime(), squareStat.getNetTotalTime());

    // Each call's time from the time line: entries and exits pair up, and
    // the calls of square, which has no branch, take the same cycles.
    std::map<areaHandle_t, std::vector<int64_t>> entries, grossTimes;
    for (const E &event : timeline(data)) {
        if (event.getEventType() == E::EEvEnter) {
            entries[event.getHandle()].push_back(event.getTime());
        } else if (event.getEventType() == E::EEvExit) {
            ASSERT_FALSE(entries[event.getHandle()].empty());
            grossTimes[event.getHandle()].push_back(event.getTime() - entries[event.getHandle()].back());
            entries[event.getHandle()].pop_back();
        }
    }
    // One instruction is one cycle: square runs each of its instructions
    // once, from its entry up to its ret.
    BYTE memoryArea = 0;
    ADDRESS_64 address = 0;
    DWORD size = 0;
    SType type = {0, 0};
    ASSERT_EQ(S_OK, m_connection->getClient()->getDuvalinkDebug()->GetAddress(
                        DuvalinkDebug::gafFunctions, "square", &memoryArea, &address, &size, &type));
    const int64_t instructionBytes = 8;
    EXPECT_EQ((std::vector<int64_t>(3, size / instructionBytes - 1)), grossTimes[squareHandle]);
    for (const auto &calls : grossTimes) {
        SCOPED_TRACE(calls.first);
        const S stat = data->getStatistics(calls.first);
        int64_t total = 0;
        for (int64_t gross : calls.second)
            total += gross;
        EXPECT_EQ(total, stat.getGrossTotalTime());
        EXPECT_EQ(*std::min_element(calls.second.begin(), calls.second.end()), stat.getGrossMinTime());
        EXPECT_EQ(*std::max_element(calls.second.begin(), calls.second.end()), stat.getGrossMaxTime());
    }
}

TEST_F(ProfilerEndToEnd, WrittenValuesAndStatesComeInOrder)
{
    CProfilerData2SPtr data = CProfilerData2::createInstance(exportTo("profile.xml", false));
    const A level = data->getArea(A::EVariables, "level");
    const A running = data->getArea(A::EStateVariables, "mode", "RUNNING");
    const A done = data->getArea(A::EStateVariables, "mode", std::string("DONE"));
    EXPECT_EQ(1u, running.getValue());
    EXPECT_EQ(2u, done.getValue());
    EXPECT_EQ(3u, data->getStatistics(level.getHandle()).getNumHits());
    EXPECT_EQ(1u, data->getStatistics(A::EStateVariables, "mode", 2).getNumHits());

    // A state variable's writes carry the variable's handle and the value
    // of the state written.
    const areaHandle_t mode = data->getArea(A::EVariables, "mode").getHandle();
    std::vector<uint32_t> levels;
    std::vector<std::string> modes;
    for (const E &event : timeline(data, E::EEvWrite)) {
        if (event.getHandle() == level.getHandle())
            levels.push_back(event.getValue());
        else if (event.getHandle() == mode)
            modes.push_back(data->getArea(A::EStateVariables, "mode", event.getValue()).getAreaName());
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 5, 10}), levels);
    EXPECT_EQ((std::vector<std::string>{"RUNNING", "DONE"}), modes);
}

TEST_F(ProfilerEndToEnd, TheXmlAndTheBinaryTimeLinesReadBackEqual)
{
    CProfilerData2SPtr fromXml = CProfilerData2::createInstance(exportTo("inline.xml", false));
    const std::string binaryExport = exportTo("binary.xml", true);
    EXPECT_EQ(std::string::npos, testsupport::readFile(binaryExport).find("<TIMELINE>"));
    CProfilerData2SPtr fromBinary = CProfilerData2::createInstance(binaryExport, true);
    std::vector<std::string> xmlEvents, binaryEvents;
    for (const E &event : timeline(fromXml))
        xmlEvents.push_back(text(event));
    for (const E &event : timeline(fromBinary))
        binaryEvents.push_back(text(event));
    // main, step and square enter and leave; five writes.
    EXPECT_EQ(14u + 5u, xmlEvents.size());
    EXPECT_EQ(xmlEvents, binaryEvents);
}

TEST_F(ProfilerEndToEnd, TheControllerFormReadsTheExportAndRestoresTheFolder)
{
    testsupport::CScratchFolder here;
    const std::string previous = CPath::cd(here.path());
    CProfilerData2SPtr data = CProfilerData2::createInstance(m_prof, "factory.xml", true, "step", "level");
    EXPECT_EQ(here.path(), CPath::getCurrentDir());
    EXPECT_TRUE(here.names().empty()); // written in the workspace, not here
    EXPECT_EQ(3u, data->getStatistics(A::EFunctions, "step").getNumHits());
    EXPECT_FALSE(data->hasArea(A::EFunctions, "square"));
    EXPECT_FALSE(data->hasArea(A::EStateVariables, "RUNNING"));
    EXPECT_EQ(3u, timeline(data, E::EEvWrite).size());
    // The partition name mode reaches the export.
    CProfilerData2SPtr named = CProfilerData2::createInstance(m_prof, "named.xml", false, "step", "",
                                                              CProfilerExportConfig::EPNameAlways);
    EXPECT_EQ(3u, named->getStatistics(A::EFunctions, "step,,prog.c").getNumHits());

    // Reading fails after the export: the folder is the same again.
    answerNext(S_OK, 3);
    try {
        CProfilerData2::createInstance(m_prof, "missing.xml", false, "", "");
        ADD_FAILURE() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't open XML file or parsing error!", e.getDescription());
    }
    EXPECT_EQ(here.path(), CPath::getCurrentDir());
    EXPECT_THROW(CProfilerData2::createInstance(CProfilerController2SPtr(), "x.xml", false, "", ""), IllegalArgumentException);
    CPath::cd(previous);
}

} // namespace
} // namespace profiler_endtoend_test
