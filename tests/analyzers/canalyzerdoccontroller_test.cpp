// An analyzer document against the simulated IDE: triggers, analysis
// types, status queries and their version gate, waiting, the stop variants,
// the older export path, and the recorded script of a short recording.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "analyzers/canalyzerdoccontroller.h"
#include "core/iexception.h"
#include "docfixture.h"
#include "../support/refusednotes.h"
#include "../support/waitevents.h"

using namespace velm;
using namespace velm::test;

namespace canalyzerdoccontroller_test {
namespace {

// Drives an analyzer controller against the simulated IDE and checks three things: the calls the
// IDE received, the script lines recorded, and the state read back afterwards. Most tests begin
// with open(), which creates t.trd in mode w and throws away the traffic of the opening. Reading
// sent() or recorded() also empties it, so many bare calls to them only clear what earlier steps
// left. The simulator is steered through the IDE version, a count of busy status reads, and
// replies that fail on purpose.
typedef CAnalyzerDocController A;

// The journal line of a status read of the document.
const char STATUS_READ[] = "DuvalinkIDE::Document(0x30000000";

// Moves on by one character after each hit, so overlapping hits count separately: "aa" occurs
// twice in "aaa".
int countOf(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The recorded lines without the IDE controller's option reads.
std::string withoutReads(const std::string &lines)
{
    std::string kept;
    size_t start = 0;
    while (start < lines.size()) {
        const size_t end = lines.find('\n', start);
        // Keeps the line break with its line, so the kept lines can be joined as they are. A last
        // line without a break is taken up to the end of the text.
        const std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        // The prefix has exactly 11 characters. It must stand at the start of the line, so a
        // setOption line or a commented-out line is kept.
        if (line.compare(0, 11, "ideCtrl.get") != 0) {
            kept += line;
        }
        start = end == std::string::npos ? lines.size() : end + 1;
    }
    return kept;
}

class AnalyzerDocTest : public DocumentTest {
protected:
    void SetUp() override
    {
        // The base class must be set up first, because the next line uses the connection.
        DocumentTest::SetUp();
        m_connection->getLogger()->setIgnorableTimeDiff(1e9);
    }
    // Releases the controller as soon as the test body ends. The pointer is null in tests that
    // never call open(), and resetting it then does nothing.
    void TearDown() override { m_doc.reset(); }

    // Empties the script like recorded() does, so a second call right after returns an empty text.
    std::string recordedWrites() { return withoutReads(recorded()); }

    // Mode w makes three document calls and records the creation. Both journals are cleared here,
    // so a test can compare its first action with exact text.
    void open(const std::string &fileName = "t.trd")
    {
        m_doc = std::make_shared<A>(m_connection, A::ANALYZER, fileName, "w");
        sent();
        recorded();
    }

    CAnalyzerDocControllerSPtr m_doc;
};

// Follows a second trigger through its whole life. A new document already has one trigger at index
// 0, so "fast" gets index 1, and that index appears in the paths, in the selection and in the
// removal.
TEST_F(AnalyzerDocTest, TriggersAreCreatedFoundSelectedAndRemovedByName)
{
    open();
    EXPECT_EQ(1, m_doc->getNumberOfTriggers());
    EXPECT_EQ(1, m_doc->createTrigger("fast"));
    // Creating takes two writes: an item is appended with -1, then named through its new index.
    EXPECT_EQ("ideCtrl.addDynamicOption(\"/Document/t.trd/Trigger.Items\", -1);\n"
              "ideCtrl.setOption(\"/Document/t.trd/Trigger.Items[1].Name\", \"fast\");\n",
              recordedWrites());
    EXPECT_EQ(2, m_doc->getNumberOfTriggers());
    EXPECT_EQ("fast", m_doc->getTriggerOption(1, "Name"));

    // A duplicate name is refused, and the count of 2 checked below shows that no unnamed item was
    // left behind.
    const Thrown exists = thrownBy([&] { m_doc->createTrigger("fast"); });
    EXPECT_EQ(className<IllegalArgumentException>(), exists.className);
    EXPECT_EQ("Method createTrigger() failed, because the trigger already exists!", exists.description);
    EXPECT_EQ("  __data__:\n    __document__: t.trd\n    __triggerName__: fast\n", exists.data);
    EXPECT_EQ(2, m_doc->getNumberOfTriggers());

    EXPECT_EQ(1, m_doc->getTriggerIndex("fast"));
    // Names are case sensitive. With false as the second argument a missing name gives -1, and
    // without it the same lookup throws.
    EXPECT_EQ(-1, m_doc->getTriggerIndex("Fast", false));
    const Thrown missing = thrownBy([&] { m_doc->getTriggerIndex("Fast"); });
    EXPECT_EQ(className<IllegalArgumentException>(), missing.className);
    EXPECT_EQ("Trigger with the given name does not exist!", missing.description);
    EXPECT_EQ("  __data__:\n    __triggerName__: Fast\n", missing.data);

    // Drops what the refused calls and lookups above recorded, so that the next comparison sees
    // only the select line.
    recordedWrites();
    m_doc->select("fast");
    // The replay of select writes the active trigger itself.
    EXPECT_EQ("analyzer_docCtrl_t_trd.select(\"fast\");\n", recordedWrites());
    EXPECT_EQ(1, m_doc->getActiveTriggerIndex());
    // A failed select must leave the active trigger at 1. Its line goes into the script as a
    // comment, so a replay does not run into the same error.
    EXPECT_EQ(className<IllegalArgumentException>(), thrownBy([&] { m_doc->select("Fast"); }).className);
    EXPECT_EQ("# Refused when recorded: Trigger with the given name does not exist!\n"
              "# analyzer_docCtrl_t_trd.select(\"Fast\");\n",
              testsupport::withRefusalDescriptions(recordedWrites()));
    EXPECT_EQ(1, m_doc->getActiveTriggerIndex());

    // Unlike select, removing an unknown name is no error: it returns -1 and writes nothing. A
    // successful removal returns the index that the trigger had.
    EXPECT_EQ(-1, m_doc->removeTrigger("Fast"));
    EXPECT_EQ(2, m_doc->getNumberOfTriggers());
    EXPECT_EQ("", recordedWrites());
    EXPECT_EQ(1, m_doc->removeTrigger("fast"));
    EXPECT_EQ("ideCtrl.removeDynamicOption(\"/Document/t.trd/Trigger.Items\", 1);\n", recordedWrites());
    EXPECT_EQ(1, m_doc->getNumberOfTriggers());
    EXPECT_EQ(-1, m_doc->getTriggerIndex("fast", false));
}

TEST_F(AnalyzerDocTest, SelectByIndexWritesTheIndexWithoutACheckOrARecord)
{
    open();
    m_doc->createTrigger("second");
    recordedWrites();
    // The document has only the triggers 0 and 1, yet 5 is written and read back, so a caller of
    // this overload must check the range itself. The script shows the plain option write instead
    // of a select line.
    m_doc->select(5);
    EXPECT_EQ("ideCtrl.setOption(\"/Document/t.trd/Trigger.Active\", 5);\n", recordedWrites());
    EXPECT_EQ(5, m_doc->getActiveTriggerIndex());
}

TEST_F(AnalyzerDocTest, TriggerOptionsAreWrittenAsTextOrAsNumbers)
{
    open();
    m_doc->setTriggerOption(0, "Name", "renamed");
    // The DWORD argument picks the numeric overload, which records 1 without quotes. The text
    // overload above records its value in quotes.
    m_doc->setTriggerOption(0, "EnableCoverage", static_cast<DWORD>(1));
    EXPECT_EQ("ideCtrl.setOption(\"/Document/t.trd/Trigger.Items[0].Name\", \"renamed\");\n"
              "ideCtrl.setOption(\"/Document/t.trd/Trigger.Items[0].EnableCoverage\", 1);\n",
              recordedWrites());
    EXPECT_EQ("renamed", m_doc->getTriggerOption(0, "Name"));
    EXPECT_EQ(0, m_doc->getTriggerIndex("renamed"));
    EXPECT_EQ(1, m_doc->getIDEController().getOptionInt(m_doc->getDocumentOptionURL("Trigger.Items[0].EnableCoverage")));
}

// Each analysis type maps to two separate options: the profiler is on for EProfiler and EBoth,
// coverage for ECoverage and EBoth. Both are written every time, so changing the type also clears
// the option that no longer applies.
TEST_F(AnalyzerDocTest, SetAnalysisTypeWritesTheProfilerOptionThenTheCoverageOption)
{
    open();
    struct Case {
        A::EAnalysisType type;
        int profiler;
        int coverage;
    };
    // EBoth has to stay last, because the check at the end of the test expects the profiler option
    // to be still 1 after the refused value.
    const std::vector<Case> cases = {
        {A::ETraceOnly, 0, 0}, {A::ECoverage, 0, 1}, {A::EProfiler, 1, 0}, {A::EBoth, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        m_doc->setAnalysisType(0, c.type);
        EXPECT_EQ("ideCtrl.setOption(\"/Document/t.trd/Trigger.Items[0].EnableProfiler\", " +
                      std::to_string(c.profiler) +
                      ");\n"
                      "ideCtrl.setOption(\"/Document/t.trd/Trigger.Items[0].EnableCoverage\", " +
                      std::to_string(c.coverage) + ");\n",
                  recordedWrites());
        EXPECT_EQ(std::to_string(c.profiler), m_doc->getTriggerOption(0, "EnableProfiler"));
        EXPECT_EQ(std::to_string(c.coverage), m_doc->getTriggerOption(0, "EnableCoverage"));
    }
    // Clears the option calls made by the loop, so that the empty result below proves the refused
    // value sent none.
    sent("DuvalinkIDE3::Option");
    // The value 7 is rejected before either option is written, so a document cannot end up with
    // only half of a change.
    const Thrown e = thrownBy([&] { m_doc->setAnalysisType(0, static_cast<A::EAnalysisType>(7)); });
    EXPECT_EQ(className<IllegalArgumentException>(), e.className);
    EXPECT_EQ("Unknown enum value for analysis type!", e.description);
    EXPECT_EQ("  __data__:\n    __triggerIdx__: 0\n    __analysisType__: 7\n", e.data);
    EXPECT_EQ("", recordedWrites());
    EXPECT_EQ("", sent("DuvalinkIDE3::Option"));
    EXPECT_EQ("1", m_doc->getTriggerOption(0, "EnableProfiler"));
}

// The quotes are part of the option path itself, and in the script they appear escaped inside the
// string literal. The variable name takes another way: both the blank and the dot become
// underscores, giving my_trace_trd.
TEST_F(AnalyzerDocTest, ANameWithABlankIsQuotedInTheOptionPaths)
{
    open("my trace.trd");
    EXPECT_EQ("/Document/\"my trace.trd\"", m_doc->getDocumentURL());
    EXPECT_EQ("/Document/\"my trace.trd\"/Trigger.Active", m_doc->getDocumentOptionURL("Trigger.Active"));
    EXPECT_EQ(1, m_doc->createTrigger("two"));
    m_doc->select("two");
    EXPECT_EQ("ideCtrl.addDynamicOption(\"/Document/\\\"my trace.trd\\\"/Trigger.Items\", -1);\n"
              "ideCtrl.setOption(\"/Document/\\\"my trace.trd\\\"/Trigger.Items[1].Name\", \"two\");\n"
              "analyzer_docCtrl_my_trace_trd.select(\"two\");\n",
              recordedWrites());
    EXPECT_EQ(1, m_doc->getActiveTriggerIndex());
}

TEST_F(AnalyzerDocTest, TheStatusQueriesFollowTheRecording)
{
    open();
    // The status of an empty document is 0x2000, the document-empty bit, with return code 0. The
    // script notes the value as a comment, in decimal and hexadecimal.
    const CAnalyzerStatus idle = m_doc->getStatus();
    EXPECT_EQ("analyzer_docCtrl_t_trd.getStatus();\n# status == 8192 (0x2000)\n", recorded());
    EXPECT_EQ(0u, idle.getReturnCode());
    EXPECT_TRUE(idle.isDocumentEmpty());
    EXPECT_FALSE(m_doc->isBusy());
    EXPECT_TRUE(m_doc->getDocumentStatus().isCanStart());
    // The status queries share the flag word 0x30000000, and the last number selects the kind of
    // status: 1 for the analyzer and 5 for the document.
    EXPECT_EQ("DuvalinkIDE::Document(0x30000000, \"t.trd\", NULL, 1)\n"
              "DuvalinkIDE::Document(0x30000000, \"t.trd\", NULL, 1)\n"
              "DuvalinkIDE::Document(0x30000000, \"t.trd\", NULL, 5)\n",
              sent());

    m_doc->start();
    EXPECT_TRUE(m_doc->isActive());
    const CAnalyzerStatus active = m_doc->getStatus();
    EXPECT_EQ(1u, active.getReturnCode());
    EXPECT_TRUE(active.isBusy());
    EXPECT_TRUE(m_doc->getAnalyzerSessionStatus().isRecorderSampling());
    EXPECT_FALSE(m_doc->getDocumentStatus().isCanStart());
    recorded();
    sent();

    // Allows one busy answer after the stop, and a status read uses it up. The getStatus below
    // gets it, so isBusy afterwards is false. A further status read in between would break both
    // checks.
    m_sim.setDocumentBusy(m_ide.processId, 1);
    m_doc->stopSampling();
    EXPECT_EQ("DuvalinkIDE::Document(0x21000000, \"t.trd\", NULL, 1)\n", sent());
    // The expected 0x40401 is return code 0x40001 plus the loading bit 0x400, in decimal 262145 +
    // 1024 = 263169.
    const CAnalyzerStatus busy = m_doc->getStatus();
    EXPECT_EQ("analyzer_docCtrl_t_trd.stopSampling();\n"
              "analyzer_docCtrl_t_trd.getStatus();\n# status == 263169 (0x40401)\n",
              recorded());
    EXPECT_EQ(static_cast<DWORD>(DUVALINK_S_STATUS_1), busy.getReturnCode());
    EXPECT_TRUE(busy.isLoading());
    EXPECT_FALSE(busy.isActive());
    EXPECT_FALSE(m_doc->isBusy());
    EXPECT_TRUE(m_doc->getDocumentStatus().isDirty());
}

TEST_F(AnalyzerDocTest, SessionAndDocumentStatusAndSetDirtyNeedTheIDEOf9_12_206)
{
    struct Operation {
        std::string name;
        std::function<void(A &)> call;
        std::string sent;
        std::string recorded;
    };
    const std::vector<Operation> operations = {
        {"getAnalyzerSessionStatus", [](A &a) { a.getAnalyzerSessionStatus(); },
         "DuvalinkIDE::Document(0x30000000, \"t.trd\", NULL, 3)\n", "getAnalyzerSessionStatus()"},
        {"getDocumentStatus", [](A &a) { a.getDocumentStatus(); },
         "DuvalinkIDE::Document(0x30000000, \"t.trd\", NULL, 5)\n", "getDocumentStatus()"},
        {"setDirty", [](A &a) { a.setDirty(true); }, "DuvalinkIDE::Document(0xD0000000, \"t.trd\", NULL, 1)\n",
         "setDirty(1)"},
    };
    // Opens t.trd in mode w first, because the controllers in the loop use mode c, which connects
    // only to an open document.
    open();
    struct Version {
        BYTE minor;
        WORD build;
        bool isEnough;
    };
    // The rows lie on both sides of 9.12.206. 9.11.999 fails and 9.13.0 passes although their
    // build numbers suggest the opposite, so the minor number has to be compared before the build.
    for (const Version &version : {Version{12, 205, false}, Version{12, 206, true}, Version{11, 999, false},
                                   Version{13, 0, true}}) {
        m_sim.setIDEVersion(9, version.minor, version.build);
        A doc(m_connection, A::ANALYZER, "t.trd", "c");
        sent();
        recorded();
        for (const Operation &op : operations) {
            SCOPED_TRACE(op.name + " on 9." + std::to_string(version.minor) + "." + std::to_string(version.build));
            if (version.isEnough) {
                op.call(doc);
                EXPECT_EQ(op.sent, sent());
            } else {
                // The version is checked before anything is sent, so the journal stays empty and
                // the exception data names the required version.
                const Thrown e = thrownBy([&] { op.call(doc); });
                EXPECT_EQ(className<VersionConflictException>(), e.className);
                EXPECT_EQ("Invalid Corvane version!", e.description);
                EXPECT_NE(std::string::npos, e.data.find("__minRequiredVersion__: 9.12.206\n"));
                EXPECT_EQ("", sent());
            }
            // A call that the IDE's version refuses replays as no call.
            EXPECT_EQ(std::string(version.isEnough ? "" : "# Refused when recorded: Invalid Corvane version!\n# ") +
                          "analyzer_docCtrl_t_trd." + op.recorded + ";\n",
                      testsupport::withRefusalDescriptions(recorded()));
        }
    }
    // The simulated IDE now reports 9.13.0 from the last row, which is new enough for both calls.
    // The loop left the document dirty through setDirty(true), so the flag really changes here.
    m_doc->setDirty(false);
    EXPECT_FALSE(m_doc->getDocumentStatus().isDirty());
}

// The four stop variants share the flag word 0x21000000 and differ only in the last number, 1 to
// 4. Abort has its own flag word, and setDirty passes its argument as the number.
TEST_F(AnalyzerDocTest, TheStopVariantsAbortAndSetMarkerSendAndRecord)
{
    open();
    struct Case {
        std::string name;
        std::function<void(A &)> call;
        std::string sent;
        std::string recorded;
    };
    const std::vector<Case> cases = {
        {"abort", [](A &a) { a.abort(); }, "0xC0000000, \"t.trd\", NULL, 0", "analyzer_docCtrl_t_trd.abort();\n"},
        {"stopSampling", [](A &a) { a.stopSampling(); }, "0x21000000, \"t.trd\", NULL, 1",
         "analyzer_docCtrl_t_trd.stopSampling();\n"},
        {"stopUploading", [](A &a) { a.stopUploading(); }, "0x21000000, \"t.trd\", NULL, 2",
         "analyzer_docCtrl_t_trd.stopUploading();\n"},
        {"stopAnalyzing", [](A &a) { a.stopAnalyzing(); }, "0x21000000, \"t.trd\", NULL, 3",
         "analyzer_docCtrl_t_trd.stopAnalyzing();\n"},
        {"stopLoadingOrSaving", [](A &a) { a.stopLoadingOrSaving(); }, "0x21000000, \"t.trd\", NULL, 4",
         "analyzer_docCtrl_t_trd.stopLoadingOrSaving();\n"},
        {"setDirty", [](A &a) { a.setDirty(false); }, "0xD0000000, \"t.trd\", NULL, 0",
         "analyzer_docCtrl_t_trd.setDirty(0);\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a running recording, since the call before it may have stopped the
        // last one. The two lines after it remove the traffic of the start.
        m_doc->start();
        sent();
        recorded();
        c.call(*m_doc);
        EXPECT_EQ("DuvalinkIDE::Document(" + c.sent + ")\n", sent());
        EXPECT_EQ(c.recorded, recorded());
        // Makes the same call fail once. The description must name the status, which shows that
        // the result of every variant is checked.
        answerNext(E_FAIL);
        const Thrown e = thrownBy([&] { c.call(*m_doc); });
        EXPECT_NE(std::string::npos, e.description.find("E_FAIL")) << e.description;
        sent();
        recorded();
    }
    // Sends nothing, and the script gets only a comment, so a replay does nothing at this point
    // either.
    m_doc->setMarker();
    EXPECT_EQ("", sent());
    EXPECT_EQ("# method 'setMarker()' called, but has no effect on analyzer documents.\n", recorded());
}

TEST_F(AnalyzerDocTest, TheOlderExportPathSendsTheFormatAndTheExport)
{
    open();
    // Four method calls need five replies, because exportAs with a format name sends the format
    // and then the export.
    answerNext(S_OK, 5);
    m_doc->setExportFormat(A::exportCCAsXML);
    // The DWORD argument selects the overload that leaves the format alone. The scope is combined
    // with the flag word: 0x60000000 and 256 give 0x60000100.
    m_doc->exportAs(DuvalinkIDE::deScopeSelection, "out.xml", static_cast<DWORD>(3));
    // With a format name the export carries the number 4294967295, which is 0xFFFFFFFF. The script
    // has one exportAs line with the name and no setExportFormat line of its own.
    m_doc->exportAs(static_cast<DuvalinkIDE::EDocumentExportParameter>(2), "out.txt", A::exportCCAsReviewText);
    m_doc->exportAsAndLaunchViewer(DuvalinkIDE::deScopeAll, "out.htm", static_cast<DWORD>(0));
    EXPECT_EQ("DuvalinkIDE::Document(0x80000000, \"t.trd\", \"XML\", 0)\n"
              "DuvalinkIDE::Document(0x60000100, \"t.trd\", \"out.xml\", 3)\n"
              "DuvalinkIDE::Document(0x80000000, \"t.trd\", \"Review (Text)\", 0)\n"
              "DuvalinkIDE::Document(0x60000002, \"t.trd\", \"out.txt\", 4294967295)\n"
              "DuvalinkIDE::Document(0x70000000, \"t.trd\", \"out.htm\", 0)\n",
              sent());
    EXPECT_EQ("analyzer_docCtrl_t_trd.setExportFormat(\"XML\");\n"
              "analyzer_docCtrl_t_trd.exportAs(256, \"out.xml\", 3);\n"
              "analyzer_docCtrl_t_trd.exportAs(2, \"out.txt\", \"Review (Text)\");\n"
              "analyzer_docCtrl_t_trd.exportAsAndLaunchViewer(0, \"out.htm\", 0);\n",
              recorded());
}

TEST_F(AnalyzerDocTest, TheEighteenExportFormatNames)
{
    // Several constants have the same text: "XML" appears for coverage, trace and profiler
    // exports. The text alone therefore does not tell which kind of export it was meant for.
    const std::vector<std::pair<std::string, std::string>> names = {
        {A::exportCCAsHTML, "HTML"},
        {A::exportCCAsText, "Text"},
        {A::exportCCAsXML, "XML"},
        {A::exportCCAsCSV, "CSV"},
        {A::exportCCAsGCOV, "GCOV"},
        {A::exportCCAsXML2, "XML2"},
        {A::exportCCAsReviewHTML, "Review (HTML)"},
        {A::exportCCAsReviewText, "Review (Text)"},
        {A::exportTrcAsText, "Text"},
        {A::exportTrcAsCSV, "CSV"},
        {A::exportTrcAsBinary, "Binary"},
        {A::exportTrcAsXML, "XML"},
        {A::exportProfilerAsText, "Text"},
        {A::exportProfilerAsXML, "XML"},
        {A::exportProfilerAsCSV, "CSV"},
        {A::exportProfilerAsText1, "Text1"},
        {A::exportProfilerAsBTF, "BTF"},
        {A::exportProfilerAsBinary, "Binary"},
    };
    for (const auto &name : names) {
        EXPECT_EQ(name.second, name.first);
    }
}

TEST_F(AnalyzerDocTest, WaitingOnAnIdleDocumentReadsTheStatusOnceWithoutSleeping)
{
    open();
    std::vector<std::string> events;
    {
        // The time-out of 0 goes with an interval of 5000 ms, so a sleep before the first read
        // would be noticed. The expected event list holds the single status read and no sleep.
        WaitEvents waiting(m_sim, {STATUS_READ});
        EXPECT_TRUE(m_doc->waitUntilLoaded(0, 5000, true));
        events = waiting.take();
    }
    EXPECT_EQ(std::vector<std::string>({STATUS_READ}), events);
    EXPECT_EQ("DuvalinkIDE::Document(0x30000000, \"t.trd\", NULL, 1)\n", sent());
    EXPECT_EQ("analyzer_docCtrl_t_trd.waitUntilLoaded(0, 5000);\n", recorded());
}

TEST_F(AnalyzerDocTest, WaitingOnADocumentKeptBusyEndsAfterTheTimeout)
{
    open();
    // The count is far above what two short waits can use up, so both of them end by time-out and
    // not because the document became idle.
    m_sim.setDocumentBusy(m_ide.processId, 100000);
    // The busy answers come after a stop, so the recording is started and stopped before the wait.
    // The journals are cleared afterwards to leave only the traffic of the wait.
    m_doc->start();
    m_doc->stop();
    sent();
    recorded();
    const std::string pause = WaitEvents::sleepOf(50);
    std::vector<std::string> events;
    const auto before = std::chrono::steady_clock::now();
    {
        WaitEvents waiting(m_sim, {STATUS_READ});
        // With false as the last argument a time-out is reported by the return value, while true
        // makes the later call throw. The test measures that at least 300 ms passed before the
        // false.
        EXPECT_FALSE(m_doc->waitUntilLoaded(300, 50, false));
        events = waiting.take();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    // A read, then a sleep of the interval before each further read, and none
    // after the read that saw the time-out.
    EXPECT_NE(0u, WaitEvents::pollsOf(events, STATUS_READ, pause)) << ::testing::PrintToString(events);
    sent();
    // Only the start of the script is fixed: the wait must be its first line, and other lines may
    // follow it.
    EXPECT_EQ(0u, recorded().find("analyzer_docCtrl_t_trd.waitUntilLoaded(300, 50);\n"));

    const Thrown e = thrownBy([&] { m_doc->waitUntilLoaded(100, 20, true); });
    EXPECT_EQ(className<TimeoutException>(), e.className);
    EXPECT_EQ("Timeout in analyzer waitUntilLoaded()!", e.description);
    EXPECT_EQ("  __data__:\n    __timeout__: 100\n    __pollingInterval__: 20\n    __isThrow__: 1\n", e.data);
}

// A time-out of 0 means no limit. Four busy answers and the first idle one make five status reads,
// so the wait ends at the first idle read and does not confirm it with another.
TEST_F(AnalyzerDocTest, WaitingWithoutLimitEndsWhenTheBusyCountRunsOut)
{
    open();
    m_sim.setDocumentBusy(m_ide.processId, 4);
    m_doc->start();
    m_doc->stop();
    // Removes the start and stop calls, so that the count below covers only the reads of the wait.
    sent();
    EXPECT_TRUE(m_doc->waitUntilLoaded(0, 10));
    EXPECT_EQ(5, countOf(sent(), "DuvalinkIDE::Document(0x30000000"));
}

// Uses the simulator's own answer: S_FALSE while no such document is open. After open() the same
// constructor succeeds, with flag word 0x100000F.
TEST_F(AnalyzerDocTest, ModeCConnectsOnlyToAnOpenDocument)
{
    const Thrown e = thrownBy([&] { A doc(m_connection, A::ANALYZER, "t.trd", "c"); });
    EXPECT_EQ(className<IOException>(), e.className);
    EXPECT_EQ("Document operation failed with status S_FALSE:velm::CAnalyzerDocController::CAnalyzerDocController",
              e.description);
    open();
    A attached(m_connection, A::ANALYZER, "t.trd", "c");
    EXPECT_EQ("DuvalinkIDE::Document(0x100000F, \"t.trd\", NULL, 0)\n", sent());
    EXPECT_EQ(1, attached.getNumberOfTriggers());
}

TEST_F(AnalyzerDocTest, ModeWLeavesTheDocumentOpenWhenItsAbortFails)
{
    // Aims at the second call of mode w, so the open before it has already succeeded when the
    // constructor throws.
    m_sim.failNext("DuvalinkIDE::Document(0xC0000000", E_FAIL);
    EXPECT_EQ(className<IOException>(), thrownBy([&] { A doc(m_connection, A::ANALYZER, "t.trd", "w"); }).className);
    // Connecting in mode c works only on an open document, so this proves that the failed
    // constructor did not close it. Return code 0 shows that no recording runs.
    A attached(m_connection, A::ANALYZER, "t.trd", "c");
    EXPECT_EQ(0u, attached.getStatus().getReturnCode());
}

// The document is recording when it is opened again. Both modes must join it as it is, so isActive
// stays true, and a reopen that stopped or cleared the recording would fail here.
TEST_F(AnalyzerDocTest, ModeRBehavesAsModeU)
{
    open();
    m_doc->start();
    for (const std::string mode : {"r", "u"}) {
        A again(m_connection, A::PROFILER, "t.trd", mode);
        EXPECT_TRUE(again.isActive()) << mode;
    }
}

TEST_F(AnalyzerDocTest, AShortRecordingIsRecordedAsTheGoldenScript)
{
    const std::string saved = m_folder.path() + "/t.trd";
    {
        // The controller goes out of scope before the script is compared, so whatever its
        // destructor records is part of the text.
        A doc(m_connection, A::ANALYZER, "t.trd", "w");
        doc.createTrigger("run");
        doc.select("run");
        // Index 1 is the trigger "run", created after the one at index 0 that a new document has.
        doc.setAnalysisType(1, A::ECoverage);
        doc.start();
        doc.getStatus();
        doc.stop();
        // The stop can leave the document loading, so the wait comes before the save, as a
        // replayed script needs it too.
        doc.waitUntilLoaded(1000, 10);
        doc.save();
        doc.close();
    }
    const std::string golden = readFile(std::string(VELM_SOURCE_DIR) + "/tests/fixtures/analyzers/recording.py");
    // Stops at once when the fixture cannot be read or is empty, instead of reporting the whole
    // script as a difference.
    ASSERT_FALSE(golden.empty());
    // Compares the full script, with the option reads that recordedWrites() would drop, so a
    // change in the order or number of recorded lines shows up here.
    EXPECT_EQ(golden, recorded());
    EXPECT_NE(std::string::npos, readFile(saved).find("run"));
}

}  // namespace
}  // namespace canalyzerdoccontroller_test
