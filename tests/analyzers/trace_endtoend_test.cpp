// Trace from end to end: a program whose function runs twice, traced
// through the wizard, the trace controller and the simulated target,
// exported and read back sample by sample: the fetches of a code-execution
// trigger with a program-flow range are the instructions the function
// executed, the XML and the binary export with header 2 read back equal,
// the writes of a watched variable carry their values, and a controller
// factory that fails leaves the current folder as it was.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyzers/ctracecontroller.h"
#include "analyzers/ctracedata.h"
#include "analyzers/ctraceexportconfig.h"
#include "controllers/cexecutioncontroller.h"
#include "core/cduvalinkclient.h"
#include "core/cpath.h"
#include "proffixture.h"
#include "../support/scratchfolder.h"

using namespace velm;
using namespace velm::test;

namespace trace_endtoend_test {

typedef CTraceConfigWizard W;
typedef CTraceBinExportFormat F;

// accumulate runs for n 3, then for n 2; counter is written 1, 4, 10, then
// 1, 4.
std::string program()
{
    return testsupport::readFile(std::string(VELM_SOURCE_DIR) + "/tests/fixtures/analyzers/trace/program.c");
}

const BYTE FETCH = 1;
const BYTE WRITE = 4;

// Everything both export forms carry of a sample.
std::string sampleText(const CTraceTimeEvent &sample)
{
    ByteVector busStatus;
    sample.getBusStatus(busStatus);
    std::ostringstream out;
    out << sample.getSampleIndex() << "." << sample.getSubSampleIndex() << " t" << sample.getTime() << " 0x"
        << std::hex << sample.getAddress(0) << " area " << sample.getMemArea(0) << " data 0x" << sample.getData(0)
        << " bs";
    for (BYTE byte : busStatus)
        out << " " << static_cast<unsigned>(byte);
    return out.str();
}

class TraceEndToEnd : public ProfilerTest {
protected:
    void SetUp() override
    {
        ProfilerTest::SetUp();
        load(program());
        m_trace = std::make_shared<CTraceController>(m_connection, "trace.trd", "w");
    }
    void TearDown() override
    {
        m_trace.reset();
        ProfilerTest::TearDown();
    }

    // The first address and the size of a function or a variable.
    void symbol(DWORD kind, const std::string &name, ADDRESS_64 &address, DWORD &size)
    {
        BYTE memoryArea = 0;
        SType type = {0, 0};
        ASSERT_EQ(S_OK, m_connection->getClient()->getDuvalinkDebug()->GetAddress(kind, name.c_str(), &memoryArea,
                                                                                  &address, &size, &type));
    }

    // The addresses of function's instructions in the order the CPU executes
    // them over a whole run, found by stepping one instruction at a time.
    std::vector<ADDRESS_64> stepThrough(const std::string &function)
    {
        ADDRESS_64 start = 0, mainStart = 0;
        DWORD size = 0, mainSize = 0;
        symbol(DuvalinkDebug::gafFunctions, function, start, size);
        symbol(DuvalinkDebug::gafFunctions, "main", mainStart, mainSize);
        CExecutionController exec(m_connection);
        exec.reset();
        exec.runUntilFunction(function, CExecutionController::TOUT_10s);
        std::vector<ADDRESS_64> executed;
        for (int steps = 0; steps < 5000; ++steps) {
            const ADDRESS_64 pc = m_sim.readRegister(m_ide.processId, "pc");
            const bool isInFunction = pc >= start && pc < start + size;
            if (isInFunction)
                executed.push_back(pc);
            else if (pc < mainStart || pc >= mainStart + mainSize)
                break; // main has returned
            exec.stepInst();
        }
        return executed;
    }

    // Applies the wizard to a new trigger and records one run to its end.
    void record(const CTraceConfigWizardSPtr &wizard)
    {
        const int trigger = m_trace->createTrigger("traced run");
        m_trace->applyTriggerWizard(wizard, trigger);
        m_trace->select(trigger);
        CExecutionController(m_connection).reset();
        m_trace->start();
        runToEnd();
        m_trace->stop();
        ASSERT_TRUE(m_trace->waitUntilLoaded(3000, 10));
    }

    std::string exportTo(const std::string &name, const CTraceFormatBaseSPtr &format)
    {
        const std::string file = m_folder.path() + "/" + name;
        CTraceExportConfig config;
        config.setFileName(file).setFormatter(format);
        m_trace->exportData(config);
        return file;
    }

    static std::vector<CTraceTimeEvent> samples(const CTraceDataSPtr &data)
    {
        std::vector<CTraceTimeEvent> read;
        CTraceTimelineIterator it = data->getTimelineIterator();
        while (it.hasNext())
            read.push_back(it.next());
        return read;
    }

    CTraceControllerSPtr m_trace;
};

TEST_F(TraceEndToEnd, TheFetchesOfAFunctionAreTheInstructionsItExecuted)
{
    const std::vector<ADDRESS_64> executed = stepThrough("accumulate");
    ASSERT_GT(executed.size(), 20u);

    CTraceConfigWizardSPtr wizard = W::createCodeExecTrigger("accumulate");
    wizard->setRecordingContent(W::ERecordProgramFlow, "accumulate");
    wizard->setRecordingAttibutes(W::ESamplesAfter, W::EAllTheTime);
    record(wizard);
    std::shared_ptr<CTraceXMLExportFormat> xml = std::make_shared<CTraceXMLExportFormat>();
    xml->setFunction(true);
    xml->setActivity(true);
    const std::vector<CTraceTimeEvent> read = samples(CTraceData::createInstance(exportTo("flow.xml", xml)));

    std::vector<ADDRESS_64> fetched;
    for (const CTraceTimeEvent &sample : read) {
        SCOPED_TRACE(sampleText(sample));
        ByteVector busStatus;
        sample.getBusStatus(busStatus);
        ASSERT_EQ(4u, busStatus.size());
        EXPECT_EQ(FETCH, busStatus[0]);
        EXPECT_EQ("Fetch", sample.getBusActivity());
        EXPECT_EQ("accumulate", sample.getFunc());
        EXPECT_NE("", sample.getSrc());
        fetched.push_back(sample.getAddress(0));
    }
    EXPECT_EQ(executed, fetched);
    // The trigger's sample is the first: the function's first instruction.
    ASSERT_FALSE(read.empty());
    ByteVector busStatus;
    read[0].getBusStatus(busStatus);
    EXPECT_EQ(1, busStatus[2]);
    for (size_t i = 1; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(read[i].getSampleIndex(), read[i - 1].getSampleIndex());
        EXPECT_GT(read[i].getTime(), read[i - 1].getTime());
    }
}

TEST_F(TraceEndToEnd, TheXmlAndTheBinaryExportReadBackEqual)
{
    CTraceConfigWizardSPtr wizard = W::createCodeExecTrigger("accumulate");
    wizard->setRecordingAttibutes(W::ESamplesAfter, W::EAllTheTime);
    record(wizard);
    const std::vector<CTraceTimeEvent> fromXml =
        samples(CTraceData::createInstance(exportTo("run.xml", std::make_shared<CTraceXMLExportFormat>())));

    // The header says how the samples are laid out, whatever the format held.
    CTraceBinExportFormatSPtr binary = std::make_shared<F>();
    const std::string binaryFile = exportTo("run.bin", binary);
    CTraceBinExportFormatSPtr reading = std::make_shared<F>();
    reading->setNumOfCpuBuses(3);
    reading->setNumBusStatusBytes(1);
    reading->setTraceItemFlags(F::EDataItem);
    CTraceDataSPtr data = CTraceData::createInstance(binaryFile, reading);
    EXPECT_EQ(1, reading->getNumOfCpuBuses());
    EXPECT_EQ(4, reading->getNumBusStatusBytes());
    EXPECT_EQ(0x13F, reading->getPresenceFlags());
    const std::vector<CTraceTimeEvent> fromBinary = samples(data);

    ASSERT_GT(fromXml.size(), 50u);
    ASSERT_EQ(fromXml.size(), fromBinary.size());
    size_t fetches = 0, accesses = 0;
    for (size_t i = 0; i < fromXml.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sampleText(fromXml[i]), sampleText(fromBinary[i]));
        EXPECT_FALSE(fromXml[i].isTraceItem(F::EPresenceFlagsItem));
        EXPECT_TRUE(fromBinary[i].isTraceItem(F::EPresenceFlagsItem));
        ByteVector busStatus;
        fromXml[i].getBusStatus(busStatus);
        (busStatus[0] == FETCH ? fetches : accesses) += 1;
    }
    // Everything after the trigger: fetches, and the loads and stores of
    // the stack and of the globals.
    EXPECT_GT(fetches, 0u);
    EXPECT_GT(accesses, 0u);
}

TEST_F(TraceEndToEnd, TheWritesOfAWatchedVariableCarryTheirValues)
{
    ADDRESS_64 counter = 0;
    DWORD size = 0;
    symbol(DuvalinkDebug::gafVariables, "counter", counter, size);

    CTraceConfigWizardSPtr wizard = W::createImmediateTrigger();
    wizard->setRecordingContent(W::ERecordDataAccess, "counter", "", W::EWrite);
    record(wizard);
    std::shared_ptr<CTraceXMLExportFormat> xml = std::make_shared<CTraceXMLExportFormat>();
    xml->setLabel(true);
    std::vector<uint32_t> written;
    for (const CTraceTimeEvent &sample : samples(CTraceData::createInstance(exportTo("writes.xml", xml)))) {
        SCOPED_TRACE(sampleText(sample));
        ByteVector busStatus;
        sample.getBusStatus(busStatus);
        ASSERT_EQ(4u, busStatus.size());
        EXPECT_EQ(WRITE, busStatus[0]);
        EXPECT_EQ(size, busStatus[1]);
        EXPECT_EQ(counter, sample.getAddress(0));
        EXPECT_EQ("counter", sample.getLabel());
        written.push_back(sample.getData(0));
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 10, 1, 4}), written);
}

TEST_F(TraceEndToEnd, AFailingControllerFactoryLeavesTheCurrentFolder)
{
    CTraceConfigWizardSPtr wizard = W::createCodeExecTrigger("accumulate");
    wizard->setRecordingContent(W::ERecordProgramFlow, "accumulate");
    wizard->setRecordingAttibutes(W::ESamplesAfter, W::EAllTheTime);
    record(wizard);
    testsupport::CScratchFolder here;
    const std::string previous = CPath::cd(here.path());

    // The factory reads in the workspace folder, then returns here.
    for (bool isBinary : {false, true}) {
        SCOPED_TRACE(isBinary ? "binary" : "xml");
        CTraceDataSPtr data = CTraceData::createInstance(m_trace, isBinary ? "factory.bin" : "factory.xml", 0, 0,
                                                         isBinary);
        EXPECT_EQ(here.path(), CPath::getCurrentDir());
        EXPECT_TRUE(here.names().empty());
        EXPECT_GT(samples(data).size(), 20u);
    }

    struct SCase {
        const char *name;
        const char *operation;
        HRESULT code;
        const char *message;
    };
    const SCase cases[] = {
        // The export is answered but writes nothing: the reader finds no file.
        {"no file written", DOCUMENT_CALL, S_OK, "Can't open XML file or parsing error!"},
        {"no workspace folder", "DuvalinkIDE3::GetInfo", E_FAIL, "F. getInfo() failed. "},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.failNext(c.operation, c.code);
        try {
            CTraceData::createInstance(m_trace, "missing.xml", 0, 0, false);
            ADD_FAILURE() << "nothing thrown";
        } catch (const IOException &e) {
            EXPECT_EQ(c.message, e.getDescription());
        }
        EXPECT_EQ(here.path(), CPath::getCurrentDir());
    }
    CPath::cd(previous);
}

} // namespace trace_endtoend_test
