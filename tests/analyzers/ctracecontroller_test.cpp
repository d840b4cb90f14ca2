// The trace controller against the simulated IDE: applying a wizard to a
// trigger between the IDE's preset reset and apply (their parameters, the
// waits without limit after each, in the journal), the export with its
// options and without waiting, what a recording logger records, failures
// of the document call and of an option write, and an empty wizard.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyzers/ctraceconfigwizard.h"
#include "analyzers/ctracecontroller.h"
#include "analyzers/ctraceexportconfig.h"
#include "analyzers/ctraceformatbase.h"
#include "core/iexception.h"
#include "proffixture.h"
#include "../support/waitevents.h"

namespace ctracecontroller_test {

using namespace velm;
using namespace velm::test;

const char STATUS_QUERY[] = "status";
const char OPTION_WRITES[] = "options";
// The start of a status query as the journal has it, for watching the waits. It must match STATUS
// in documentCalls.
const char STATUS_READ[] = "DuvalinkIDE::Document(0x30000000,";

// The document calls of journal, a status query shown as STATUS_QUERY, and
// each run of option writes as one OPTION_WRITES line; other calls are
// left out.
std::string documentCalls(const std::string &journal)
{
    // The status query is itself a Document call with its own first parameter, so its longer
    // prefix has to be tested before DOCUMENT; otherwise each query would be shown as a full line.
    static const std::string DOCUMENT = "DuvalinkIDE::Document(";
    static const std::string STATUS = "DuvalinkIDE::Document(0x30000000,";
    static const std::string WRITE_TEXT = "DuvalinkIDE3::Option(0xF1,";
    static const std::string WRITE_NUMBER = "DuvalinkIDE3::Option(0xF2,";
    std::istringstream lines(journal);
    std::string calls;
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        std::string shown;
        if (line.compare(0, STATUS.size(), STATUS) == 0) {
            shown = STATUS_QUERY;
        } else if (line.compare(0, DOCUMENT.size(), DOCUMENT) == 0) {
            shown = line;
        } else if (line.compare(0, WRITE_TEXT.size(), WRITE_TEXT) == 0 ||
                   line.compare(0, WRITE_NUMBER.size(), WRITE_NUMBER) == 0) {
            shown = OPTION_WRITES;
            // Only the first write of a run is shown, so the expected texts do not depend on how
            // many options a wizard has. Calls that are left out do not touch last, so a run goes
            // on across them.
            if (last == shown) {
                continue;
            }
        } else {
            continue;
        }
        calls += shown + "\n";
        last = shown;
    }
    return calls;
}

// The expected line for a preset reset and also for an apply, which differ only in the parameter.
// The journal shows it in decimal: 0x32 becomes 50 and 0x42 becomes 66.
std::string resetCall(const std::string &document, unsigned parameter)
{
    return "DuvalinkIDE::Document(0xA0000000, \"" + document + "\", NULL, " + std::to_string(parameter) + ")\n";
}

class TraceControllerTest : public ProfilerTest {
protected:
    void TearDown() override { m_trace.reset(); }

    // Empties the journal and the recorded script after opening, so that the tests see only what
    // they cause themselves.
    void open(const std::string &fileName = "t.trd")
    {
        m_trace = std::make_shared<CTraceController>(m_connection, fileName, "w");
        m_sim.clearJournal();
        recorded();
    }

    // The document calls since the journal was last read.
    std::string calls()
    {
        // Reading and clearing belong together: without the clearing, the next call would return
        // the same lines again.
        const std::string journal = m_sim.journal();
        m_sim.clearJournal();
        return documentCalls(journal);
    }

    CTraceControllerSPtr m_trace;
};

TEST_F(TraceControllerTest, TheWizardIsWrittenBetweenThePresetResetAndApplyOfItsTrigger)
{
    open();
    EXPECT_EQ(1, m_trace->createTrigger("second"));
    // Drops what creating the trigger has put into the journal.
    calls();
    // The trigger index sits in the top byte of the parameter: trigger 1 gives 0x01000000 + 0x32 =
    // 0x01000032 for the reset and 0x01000042 for the apply.
    const struct {
        int trigger;
        unsigned init;
        unsigned apply;
    } cases[] = {{0, 0x32, 0x42}, {1, 0x01000032, 0x01000042}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trigger);
        m_trace->applyTriggerWizard(CTraceConfigWizard::createCodeExecTrigger("main"), c.trigger);
        // Each of the two document calls is followed by a status query. The options have to come
        // after the reset, which would otherwise discard them, and before the apply.
        EXPECT_EQ(resetCall("t.trd", c.init) + STATUS_QUERY + "\n" + OPTION_WRITES + "\n" +
                      resetCall("t.trd", c.apply) + STATUS_QUERY + "\n",
                  calls());
    }
    // Reading the option back from the second trigger shows that the index reached the option path
    // too, and not just the parameter of the reset.
    EXPECT_EQ("main", m_trace->getIDEController().getOptionStr(
                          "/Document/t.trd/Trigger.Items[1].HW.Wizard.Events[Simple].CodeExecution.Address"));
}

TEST_F(TraceControllerTest, ApplyingPollsEvery100msWithoutLimitWhileTheDocumentIsBusy)
{
    open();
    // The presets end idle; the IDE's answers keep the document busy.
    for (int i = 0; i < 3; ++i) {
        // Each round queues one more busy answer, so the first three queries find the document
        // busy and the fourth finds it idle.
        m_sim.failNext("DuvalinkIDE::Document(0x30000000", DUVALINK_S_STATUS_1);
    }
    const std::string pause = WaitEvents::sleepOf(100);
    std::vector<std::string> events;
    const auto begin = std::chrono::steady_clock::now();
    {
        // The watching is limited to this block, and the events are taken out before it ends.
        WaitEvents waiting(m_sim, {STATUS_READ});
        m_trace->applyTriggerWizard(CTraceConfigWizard::createImmediateTrigger(), 0);
        events = waiting.take();
    }
    const auto waited = std::chrono::steady_clock::now() - begin;
    const std::string status = std::string(STATUS_QUERY) + "\n";
    // Four queries follow the reset, three busy and one idle, and no option is written before the
    // idle one. The apply needs a single query, as the queued answers are used up.
    EXPECT_EQ(resetCall("t.trd", 0x32) + status + status + status + status + OPTION_WRITES + "\n" +
                  resetCall("t.trd", 0x42) + status,
              calls());
    // One sleep of 100 ms after each busy answer, none once the document is idle.
    EXPECT_EQ(std::vector<std::string>(
                  {STATUS_READ, pause, STATUS_READ, pause, STATUS_READ, pause, STATUS_READ, STATUS_READ}),
              events);
    // Three sleeps of 100 ms are the least that can have passed. There is no upper bound, since a
    // loaded machine may take longer.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
}

TEST_F(TraceControllerTest, OnlyTheOptionWritesAndTheWaitsAreRecorded)
{
    open();
    m_trace->applyTriggerWizard(CTraceConfigWizard::createImmediateTrigger(), 0);
    const std::string script = recorded();
    // The arguments are the limit and the pause: 0 for no limit, 100 ms between queries. The dot
    // of the document name appears as an underscore in the script's variable.
    const std::string wait = "analyzer_docCtrl_t_trd.waitUntilLoaded(0, 100);\n";
    const size_t firstWait = script.find(wait);
    const size_t scenario = script.find("Trigger.Items[0].HW.Wizard.Scenario");
    // Starts one character behind the first match, so that the same wait is not found twice.
    const size_t secondWait = script.find(wait, firstWait + 1);
    ASSERT_NE(std::string::npos, firstWait);
    ASSERT_NE(std::string::npos, scenario);
    ASSERT_NE(std::string::npos, secondWait);
    // Wait, options, wait: the script repeats the order of the calls to the IDE, even though the
    // reset and apply leave no line of their own.
    EXPECT_LT(firstWait, scenario);
    EXPECT_LT(scenario, secondWait);
    EXPECT_EQ(std::string::npos, script.find("applyTriggerWizard"));
    EXPECT_EQ(std::string::npos, script.find("reset"));

    CTraceExportConfig config;
    m_trace->exportData(config.setFileName("t.xml"));
    const std::string exported = recorded();
    EXPECT_NE(std::string::npos, exported.find("/Document/t.trd/TraceExport.FileName"));
    EXPECT_EQ(std::string::npos, exported.find("exportData"));
    EXPECT_EQ(std::string::npos, exported.find("waitUntilLoaded"));
}

TEST_F(TraceControllerTest, AFailingPresetResetLeavesTheOptionsUnwritten)
{
    open();
    // The failing answer goes to the reset, the first call made by applyTriggerWizard.
    answerNext(E_FAIL);
    const Thrown e = thrownBy(
        [&] { m_trace->applyTriggerWizard(CTraceConfigWizard::createCodeExecTrigger("main"), 0); });
    EXPECT_EQ("velm::CDocumentController::document", e.method);
    // The failed reset itself is in the journal, but no status query, option or apply follows it.
    EXPECT_EQ(resetCall("t.trd", 0x32), calls());
}

TEST_F(TraceControllerTest, AnEmptyWizardIsRefusedBeforeAnyCall)
{
    open();
    const Thrown e = thrownBy([&] { m_trace->applyTriggerWizard(CTraceConfigWizardSPtr(), 0); });
    EXPECT_EQ(className<IllegalArgumentException>(), e.className);
    EXPECT_EQ("The trace configuration wizard must not be empty!", e.description);
    EXPECT_EQ("  __data__:\n    __triggerIndex__: 0\n", e.data);
    // An empty text means the pointer was checked before the preset reset, so the trigger keeps
    // its settings.
    EXPECT_EQ("", calls());
}

TEST_F(TraceControllerTest, ExportWritesTheOptionsThenExportsWithoutWaiting)
{
    open();
    // Keeps the document busy during the export, so that a wait would show up as status queries in
    // the expected calls.
    ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 1000));
    m_trace->start();
    m_trace->stop();
    calls();
    CTraceExportConfig config;
    config.setFileName("out.bin").setFormatter(std::make_shared<CTraceBinExportFormat>());
    m_trace->exportData(config);
    EXPECT_EQ(std::string(OPTION_WRITES) + "\nDuvalinkIDE::Document(0x60000000, \"t.trd\", \"out.bin\", 4294967295)\n",
              calls());
    // The busy document's export was written at once, with its version-2 header.
    const std::string written = readFile(m_folder.path() + "/out.bin");
    // This has to end the test when it fails, because the next line reads the first byte.
    ASSERT_LE(17u, written.size());
    EXPECT_EQ(2, written[0]);
}

TEST_F(TraceControllerTest, AnExportWithoutAFormatWritesTheXMLDefaultsAndKeepsTheFormat)
{
    open();
    CTraceExportConfig config;
    config.setFileName(m_folder.path() + "/t.xml");
    m_trace->exportData(config);
    const std::string written = optionCalls();
    // Both rows are searched as one text, so the index must directly follow the type.
    EXPECT_NE(std::string::npos, written.find("/Document/t.trd/TraceExport.Type = XML\n"
                                              "/Document/t.trd/TraceExport.XML.Index = #1\n"));
    // No formatter was set above. The export puts its default into the caller's config, so a later
    // export with the same object has the XML format already.
    ASSERT_TRUE(config.getFormatter() != nullptr);
    EXPECT_EQ(CTraceFormatBase::EFmtXML, config.getFormatter()->getExportFormat());
}

TEST_F(TraceControllerTest, AFailingOptionWriteStopsTheExport)
{
    open();
    m_sim.failNext("DuvalinkIDE3::Option", E_FAIL);
    CTraceExportConfig config;
    EXPECT_EQ(className<IOException>(), classThrownBy([&] { m_trace->exportData(config.setFileName("x.xml")); }));
    // The options come before the export command, so a failed write ends the call before anything
    // is exported.
    EXPECT_EQ(std::string::npos, calls().find("0x60000000"));
}

TEST_F(TraceControllerTest, ADocumentNameWithABlankIsBareInTheOptionsAndTheCalls)
{
    open("my trace.trd");
    m_trace->applyTriggerWizard(CTraceConfigWizard::createImmediateTrigger(), 0);
    // Position 0 also says that the scenario is the first option written since open().
    EXPECT_EQ(0u, optionCalls().find("/Document/my trace.trd/Trigger.Items[0].HW.Wizard.Scenario = Anything\n"));
    CTraceExportConfig config;
    m_trace->exportData(config.setFileName("t.xml"));
    // The raw journal is needed here, because calls() would reduce the option writes to one line
    // without their paths.
    const std::string journal = m_sim.journal();
    EXPECT_NE(std::string::npos, journal.find("\"/Document/my trace.trd/Export.Domain\""));
    EXPECT_NE(std::string::npos, journal.find("DuvalinkIDE::Document(0x60000000, \"my trace.trd\", \"t.xml\", 4294967295)"));
}

}  // namespace ctracecontroller_test
