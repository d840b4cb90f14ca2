/*
 * Drives analyzer documents of a simulated IDE through their life: create, set options, start, run
 * the CPU, stop, then save or export. The tests check when a recording begins, what it keeps when
 * resumed or analysed again, and which functions and profiler events it holds. Results are read
 * back from the saved document and the exported XML, not from the calls alone. The fixture gives
 * each test its own folder and instance, and the order of starting a document and starting the CPU
 * is what many of the tests turn on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "duvalink.h"
#include "../support/scratchfolder.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace documents_run_test {
namespace {

using testsupport::readFile;

// Goes with option calls that name the option by its full URL and leave the separate document
// argument empty.
const DWORD URL = 0xF0;
const DWORD READ = 0x80000000;
const DWORD STRING = DuvalinkIDE3::ofString;
const DWORD ANALYZER = DuvalinkIDE::dtAnalyzer;
// Resets the CPU, runs it and waits without a time limit, so it may only be used with a program
// that halts by itself.
const DWORD RUN_TO_END = DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf;

// main calls leaf exactly five times whatever ticks holds, so every run takes the same path. That
// is why runs can be compared by their counts, and why the profiler must see 5 entries and 5
// exits.
const char FINITE_PROGRAM[] =
    "int ticks;\n"
    "int leaf(int x)\n"
    "{\n"
    "    return x + 1;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    int i;\n"
    "    for (i = 0; i < 5; i++)\n"
    "        ticks = leaf(ticks);\n"
    "    return ticks;\n"
    "}\n";

// Never halts, so the CPU is still running when a document is started and stops only on request.
const char ENDLESS_PROGRAM[] =
    "int ticks;\n"
    "int main(void)\n"
    "{\n"
    "    for (;;)\n"
    "        ticks++;\n"
    "    return 0;\n"
    "}\n";

// What a saved document keeps of its coverage recording.
struct SavedCoverage {
    // True once a [Recording] section was seen, which tells an empty recording from no recording
    // at all.
    bool m_hasRecording = false;
    std::vector<std::string> m_spans;
    std::vector<std::string> m_counts;
    // The sum of the execution numbers of all Count lines.
    uint64_t m_llExecutions = 0;
};

// Reads the saved text line by line and keeps the Span and Count lines without their keys, so two
// recordings can be compared as lists.
SavedCoverage savedCoverageOf(const std::string &document)
{
    SavedCoverage saved;
    std::stringstream lines(document);
    std::string line;
    while (std::getline(lines, line)) {
        saved.m_hasRecording = saved.m_hasRecording || line == "[Recording]";
        if (line.compare(0, 5, "Span=") == 0) {
            saved.m_spans.push_back(line.substr(5));
        } else if (line.compare(0, 6, "Count=") == 0) {
            saved.m_counts.push_back(line.substr(6));
            // The number after the first comma is the execution count: a line ending in ",7" adds
            // 7. Without a comma, npos + 1 wraps to 0, the parse starts at the letter C and adds
            // nothing.
            const size_t comma = line.find(',');
            saved.m_llExecutions += std::strtoull(line.c_str() + comma + 1, nullptr, 10);
        }
    }
    return saved;
}

// The executed bytes of one function in a coverage XML export; -1 when
// the export has no such function.
long long bytesExecutedOf(const std::string &xml, const std::string &function)
{
    // The search starts at the first function element, so an equal name earlier in the export,
    // such as that of a file, is not taken. If there is no function element, npos is passed on and
    // leads to -1.
    const size_t name = xml.find("<fn>\n");
    size_t at = name == std::string::npos ? name : xml.find("<name>" + function + "</name>", name);
    if (at == std::string::npos) {
        return -1;
    }
    // Takes the first byte count after the function's name. strtoll starts behind the 4 characters
    // of the tag and stops at the next one.
    at = xml.find("<bx>", at);
    return at == std::string::npos ? -1 : std::strtoll(xml.c_str() + at + 4, nullptr, 10);
}

// Documents of an instance whose workspace lies in a fresh folder, driven
// through the raw document, option and run-control calls.
class DocumentsStartTest : public ::testing::Test {
protected:
    // The order matters: the instance must exist before the root can attach to it, and both
    // interfaces are queried from the attached root.
    void SetUp() override
    {
        // The workspace file places the instance in the temporary folder, which is where the
        // relative file names used below end up.
        m_pid = m_sim.createInstance((m_folder.path() + "/ide.xjrf").c_str()).processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        m_debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_NE(nullptr, m_debug);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion ended SetUp early, so either pointer may still be
        // null.
        if (m_ide != nullptr) {
            m_ide->Release();
        }
        if (m_debug != nullptr) {
            m_debug->Release();
        }
    }

    // Writes the source into the folder as well as loading it. The load reports its errors as
    // text, so an empty string means success.
    void load(const char *source)
    {
        m_folder.write("prog.c", source);
        ASSERT_EQ("", m_sim.loadProgram(m_pid, "prog.c", source));
    }
    // Puts the arguments in the order the tests read best; Document itself takes the flags before
    // the name.
    HRESULT document(const std::string &name, DWORD flags, const char *text = nullptr, DWORD number = 0)
    {
        return m_ide->Document(flags, name.c_str(), text, number);
    }
    std::string lastMessage() { return m_root.lastMessage(); }
    // The record works on m_buffer, so it is good only until the next option call. A failed ASSERT
    // here leaves this helper but not the calling test.
    void setOption(const std::string &url, const std::string &text)
    {
        SOptionValue value = SimRoot::optionRecord(text.c_str(), m_buffer, sizeof(m_buffer));
        ASSERT_EQ(S_OK, m_ide->Option(URL | STRING, "", url.c_str(), &value)) << url << ": " << lastMessage();
    }
    std::string getOption(const std::string &url)
    {
        // The record lets the call write its text into m_buffer. The return makes a string copy,
        // which stays valid when the buffer is used again.
        SOptionValue value = SimRoot::optionRecord(nullptr, m_buffer, sizeof(m_buffer));
        EXPECT_EQ(S_OK, m_ide->Option(READ | URL | STRING, "", url.c_str(), &value)) << url << ": " << lastMessage();
        return m_buffer;
    }
    // A new analyzer document recording coverage on its trigger 0, the
    // CPU-start option as given.
    void create(const std::string &name, const std::string &startWhenCpuStarts)
    {
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::ffOpenOrNew | ANALYZER)) << lastMessage();
        setOption("/Document/" + name + "/Trigger.Items[0].EnableCoverage", "1");
        setOption("/Document/" + name + "/Trigger.Global.StartWhenCPUStarts", startWhenCpuStarts);
    }
    // A new analyzer document whose trigger 0 records the coverage of one
    // function area in a custom scope; the area's name comes later.
    void createWithFunctionArea(const std::string &name)
    {
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::ffNew | ANALYZER)) << lastMessage();
        const std::string trigger = "/Document/" + name + "/Trigger.Items[0].";
        setOption(trigger + "EnableCoverage", "1");
        setOption(trigger + "Coverage.Scope", "Custom");
        SOptionValue added = SimRoot::optionRecord(nullptr, m_buffer, sizeof(m_buffer));
        added.m_dwInteger = 0xFFFFFFFF;
        // The new entry is the first of an empty list, so the options that follow reach it as
        // Include[0]. It has to be added before its type and name can be set.
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "", (trigger + "Coverage.Include").c_str(),
                                      &added));
        setOption(trigger + "Coverage.Include[0].Type", "Function");
        // A recording does not start on an area that names nothing.
        setOption(trigger + "Coverage.Include[0].Name", "leaf");
    }
    // Saves a copy under another name, so the document stays open under its own and can be resumed
    // afterwards.
    SavedCoverage saved(const std::string &name)
    {
        const std::string file = "saved-" + name;
        EXPECT_EQ(S_OK, document(name, DuvalinkIDE::ffSaveCopyAsOverwrite, file.c_str())) << lastMessage();
        return savedCoverageOf(readFile(m_folder.path() + "/" + file));
    }
    // Every export overwrites the same file. The text is returned, so a test can hold an earlier
    // export and compare it with a later one.
    std::string exported(const std::string &name)
    {
        EXPECT_EQ(S_OK, document(name, DuvalinkIDE::daExport, "export.xml")) << lastMessage();
        return readFile(m_folder.path() + "/export.xml");
    }
    void runToEnd() { ASSERT_EQ(S_OK, m_debug->RunControl(RUN_TO_END, 0, 0)) << lastMessage(); }
    // The CPU runs for a few slices between debug calls, then stops.
    void runSlicesAndStop()
    {
        SCPUStatus status = {};
        for (int i = 0; i < 2; ++i) {
            // The status itself is not used; the calls are made because the simulated CPU advances
            // between debug calls.
            m_debug->GetStatus(0, &status);
        }
        ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStop, 0, 0));
    }

    // Members are destroyed in reverse order, so the folder outlives the instance that works in
    // it, and m_root goes before the m_sim it was built on.
    TempFolder m_folder;
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    DuvalinkDebug *m_debug = nullptr;
    char m_buffer[1024];
};

// Both documents start while the CPU is already running. One begins to record at once; the other
// waits for a CPU start that never comes before it is stopped.
TEST_F(DocumentsStartTest, StartWhileTheCpuRunsRecordsAtOnceOnlyWhenTheDocumentStartsItself)
{
    load(ENDLESS_PROGRAM);
    create("at-start.trd", "0");
    create("at-cpu.trd", "TRUE");
    // Set as TRUE, read back as 1: the option accepts both spellings but reports one.
    EXPECT_EQ("1", getOption("/Document/at-cpu.trd/Trigger.Global.StartWhenCPUStarts"));
    // The CPU has to run before the documents start. The other way round, the waiting document
    // would catch this start and record.
    ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rRun, 0, 0));
    ASSERT_EQ(S_OK, document("at-start.trd", DuvalinkIDE::daStart)) << lastMessage();
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStart)) << lastMessage();
    runSlicesAndStop();
    ASSERT_EQ(S_OK, document("at-start.trd", DuvalinkIDE::daStop));
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStop));

    const SavedCoverage atStart = saved("at-start.trd");
    EXPECT_EQ(1u, atStart.m_spans.size());
    EXPECT_GT(atStart.m_llExecutions, 0u);
    const SavedCoverage atCpu = saved("at-cpu.trd");
    // The saved document has a recording section but no span, as nothing was sampled.
    EXPECT_TRUE(atCpu.m_hasRecording);
    EXPECT_TRUE(atCpu.m_spans.empty());
    EXPECT_EQ(0u, atCpu.m_llExecutions);
}

// Here both documents start while the CPU is stopped, so both must record the whole of the next
// run.
TEST_F(DocumentsStartTest, AWaitingDocumentShowsItAndRecordsTheNextRunWhole)
{
    load(FINITE_PROGRAM);
    create("at-start.trd", "0");
    create("at-cpu.trd", "1");
    ASSERT_EQ(S_OK, document("at-start.trd", DuvalinkIDE::daStart));
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStart));
    const HRESULT waiting = document("at-cpu.trd", DuvalinkIDE::daStatus, nullptr, DuvalinkIDE::dsReturnFlags);
    // The flags are combined with S_FALSE in the result itself. The plain query reports the state
    // of the document, the session domain that of its recorder.
    EXPECT_EQ(S_FALSE | DuvalinkIDE::sfaWaiting, waiting);
    EXPECT_EQ(S_FALSE | DuvalinkIDE::sfasRecorderWaiting,
              document("at-cpu.trd", DuvalinkIDE::daStatus, nullptr,
                       DuvalinkIDE::dsReturnFlags | DuvalinkIDE::dsDomainSession));
    EXPECT_EQ(S_FALSE | DuvalinkIDE::sfasRecorderSampling,
              document("at-start.trd", DuvalinkIDE::daStatus, nullptr,
                       DuvalinkIDE::dsReturnFlags | DuvalinkIDE::dsDomainSession));

    runToEnd();
    // The CPU start moved the recorder from waiting to sampling. It stays there after the program
    // has halted, until the document is stopped.
    EXPECT_EQ(S_FALSE | DuvalinkIDE::sfasRecorderSampling,
              document("at-cpu.trd", DuvalinkIDE::daStatus, nullptr,
                       DuvalinkIDE::dsReturnFlags | DuvalinkIDE::dsDomainSession));
    ASSERT_EQ(S_OK, document("at-start.trd", DuvalinkIDE::daStop));
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStop));

    const SavedCoverage atStart = saved("at-start.trd");
    const SavedCoverage atCpu = saved("at-cpu.trd");
    EXPECT_EQ(1u, atCpu.m_spans.size());
    EXPECT_GT(atCpu.m_llExecutions, 0u);
    // Equal counts show that waiting for the CPU start lost nothing at the beginning of the run.
    EXPECT_EQ(atStart.m_counts, atCpu.m_counts);
}

// Resuming adds to a recording, unlike a new start, and must not touch the earlier data while it
// waits for the CPU.
TEST_F(DocumentsStartTest, AWaitingResumeKeepsTheEarlierCounts)
{
    load(FINITE_PROGRAM);
    create("at-cpu.trd", "1");
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStart));
    runToEnd();
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStop));
    const SavedCoverage once = saved("at-cpu.trd");

    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daResume));
    EXPECT_EQ(S_FALSE | DuvalinkIDE::sfaWaiting,
              document("at-cpu.trd", DuvalinkIDE::daStatus, nullptr, DuvalinkIDE::dsReturnFlags));
    // Saved while still waiting: the spans are those of the first run, neither cleared nor joined
    // by an empty one.
    EXPECT_EQ(once.m_spans, saved("at-cpu.trd").m_spans);
    runToEnd();
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStop));
    const SavedCoverage twice = saved("at-cpu.trd");
    // Each stretch of recording adds a span. Both runs begin with a reset and take the same path,
    // so the executions exactly double.
    EXPECT_EQ(2u, twice.m_spans.size());
    EXPECT_EQ(2 * once.m_llExecutions, twice.m_llExecutions);
}

// The stop ends the waiting, so the CPU start that follows must not wake the document any more.
TEST_F(DocumentsStartTest, AStopBeforeTheCpuStartsLeavesAnEmptyRecording)
{
    load(FINITE_PROGRAM);
    create("at-cpu.trd", "1");
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStart));
    ASSERT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStop));
    runToEnd();
    const SavedCoverage recording = saved("at-cpu.trd");
    EXPECT_TRUE(recording.m_spans.empty());
    EXPECT_EQ(0u, recording.m_llExecutions);
    EXPECT_EQ(S_OK, document("at-cpu.trd", DuvalinkIDE::daStatus));
}

// One setting of AccumulateResults and what a daStart1 must do under it.
struct AccumulateCase {
    const char *m_pszAccumulate;
    // How many status queries after daStart1 the simulation answers as busy.
    DWORD m_dwBusyQueries;
    // The expected answers in order; their number also decides how often the test asks.
    std::vector<HRESULT> m_statusAfterStart1;
    bool m_isCountKept;
};

// Records with only leaf in scope, then widens the scope and calls daStart1 without running the
// CPU again. With accumulation on, the old counts must show up in the new scope; with it off, they
// are dropped.
TEST_F(DocumentsStartTest, Start1WithAccumulatedResultsAnalysesTheRecordingAgainInTheCurrentScope)
{
    const HRESULT busy = DUVALINK_S_STATUS_1;
    // With 2 busy queries the first two answers are busy and the third S_OK. With accumulation
    // off, S_FALSE is expected, since daStart1 begins a new recording.
    const AccumulateCase cases[] = {
        {"TRUE", 0, {S_OK}, true},
        {"1", 2, {busy, busy, S_OK}, true},
        {"FALSE", 0, {S_FALSE}, false},
    };
    load(FINITE_PROGRAM);
    for (const AccumulateCase &each : cases) {
        SCOPED_TRACE(std::string("AccumulateResults ") + each.m_pszAccumulate);
        // Clears the busy setting of the previous case, so it cannot affect the recording prepared
        // here.
        ASSERT_TRUE(m_sim.setDocumentBusy(m_pid, 0));
        createWithFunctionArea("cov.trd");
        const std::string trigger = "/Document/cov.trd/Trigger.Items[0].";
        setOption(trigger + "Coverage.Include[0].Name", "leaf");
        ASSERT_EQ(S_OK, document("cov.trd", DuvalinkIDE::daStart));
        runToEnd();
        ASSERT_EQ(S_OK, document("cov.trd", DuvalinkIDE::daStop));
        const std::string custom = exported("cov.trd");
        EXPECT_GT(bytesExecutedOf(custom, "leaf"), 0);
        // main ran as well, but -1 shows that the custom scope kept it out of the export.
        EXPECT_EQ(-1, bytesExecutedOf(custom, "main"));
        const SavedCoverage recorded = saved("cov.trd");

        setOption(trigger + "Coverage.Scope", "DownloadedCode");
        setOption("/Document/cov.trd/Coverage.AccumulateResults", each.m_pszAccumulate);
        // Set right before daStart1, after all the other document calls, so the busy answers fall
        // on the status queries counted below.
        ASSERT_TRUE(m_sim.setDocumentBusy(m_pid, each.m_dwBusyQueries));
        EXPECT_EQ(S_OK, document("cov.trd", DuvalinkIDE::daStart1)) << lastMessage();
        std::vector<HRESULT> states;
        for (size_t i = 0; i < each.m_statusAfterStart1.size(); ++i) {
            states.push_back(document("cov.trd", DuvalinkIDE::daStatus));
        }
        EXPECT_EQ(each.m_statusAfterStart1, states);
        document("cov.trd", DuvalinkIDE::daStop);

        if (each.m_isCountKept) {
            // The recorded counts are unchanged while main now appears in the export: the scope
            // selects what is reported, not what was recorded. The figure for leaf stays the same
            // in both scopes.
            EXPECT_EQ(recorded.m_counts, saved("cov.trd").m_counts);
            const std::string allCode = exported("cov.trd");
            EXPECT_GT(bytesExecutedOf(allCode, "main"), 0);
            EXPECT_EQ(bytesExecutedOf(custom, "leaf"), bytesExecutedOf(allCode, "leaf"));
        } else {
            // The CPU did not run after the new start, so the fresh recording has no executions.
            EXPECT_EQ(0u, saved("cov.trd").m_llExecutions);
        }
        // Frees the name, because the next case creates a new document called cov.trd again.
        ASSERT_EQ(S_OK, document("cov.trd", DuvalinkIDE::ffCloseDiscard));
    }
}

// The program has a single context, so the option has nothing to discard. Both settings must give
// the same events for the same run.
TEST_F(DocumentsStartTest, DiscardingExecutionsInAnUnknownContextKeepsEveryExecutionOfTheOneContext)
{
    load(FINITE_PROGRAM);
    std::vector<std::string> events;
    for (const char *discard : {"0", "1"}) {
        SCOPED_TRACE(std::string("DiscardExecInUnknownContext ") + discard);
        const std::string name = std::string("prof-") + discard + ".trd";
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::ffOpenOrNew | ANALYZER)) << lastMessage();
        const std::string trigger = "/Document/" + name + "/Trigger.Items[0].";
        setOption(trigger + "EnableProfiler", "1");
        SOptionValue added = SimRoot::optionRecord(nullptr, m_buffer, sizeof(m_buffer));
        added.m_dwInteger = 0xFFFFFFFF;
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "", (trigger + "Profiler.ExecArea").c_str(),
                                      &added));
        setOption(trigger + "Profiler.ExecArea[0].Name", "leaf");
        setOption(trigger + "Profiler.DiscardExecInUnknownContext", discard);
        EXPECT_EQ(discard, getOption(trigger + "Profiler.DiscardExecInUnknownContext"));
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::daStart));
        runToEnd();
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::daStop));
        const std::string file = "saved-" + name;
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::ffSaveCopyAsOverwrite, file.c_str()));
        std::stringstream lines(readFile(m_folder.path() + "/" + file));
        std::string line;
        std::string recorded;
        while (std::getline(lines, line)) {
            // Keeps only the event lines, each with its line break, so that counting line breaks
            // below counts events.
            recorded += line.compare(0, 14, "ProfilerEvent=") == 0 ? line + "\n" : "";
        }
        // Five calls of leaf give one entry and one exit each, 10 events in all.
        EXPECT_EQ(10u, std::count(recorded.begin(), recorded.end(), '\n'));
        events.push_back(recorded);
    }
    // Whole lines are compared, so a difference in any field of an event fails, not only a missing
    // one.
    EXPECT_EQ(events[0], events[1]);
}

// The profiler events of a saved document, "E leaf" or "X leaf" each.
std::vector<std::string> savedEntriesAndExits(const std::string &document, const std::string &handle)
{
    std::vector<std::string> events;
    std::stringstream lines(document);
    std::string line;
    const std::string prefix = "ProfilerEvent=" + handle + ",";
    while (std::getline(lines, line)) {
        // The character behind the handle and its comma is the kind of event: a line going on with
        // E becomes "E leaf". Events of other handles are skipped.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            events.push_back(line.substr(prefix.size(), 1) + " leaf");
        }
    }
    return events;
}

// A run can begin exactly on the first instruction of leaf, either by a step or by a resume from a
// breakpoint there. In both cases the profiler must record one entry, not none and not two.
TEST_F(DocumentsStartTest, AFunctionWhoseFirstInstructionARunStartsAtIsEnteredOnce)
{
    struct Case {
        const char *m_pszName;
        bool m_isStepping;
    };
    const Case cases[] = {
        // Each step starts the CPU at an instruction that no hook stopped
        // at, the first instruction of leaf among them.
        {"stepped into", true},
        // A breakpoint's stop heard the entry already: the resume adds nothing.
        {"resumed from a breakpoint at the entry", false},
    };
    load(FINITE_PROGRAM);
    const DWORD wait = DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszName);
        const std::string name = std::string(each.m_isStepping ? "step" : "bp") + ".trd";
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::ffNew | ANALYZER)) << lastMessage();
        const std::string trigger = "/Document/" + name + "/Trigger.Items[0].";
        setOption(trigger + "EnableProfiler", "1");
        SOptionValue added = SimRoot::optionRecord(nullptr, m_buffer, sizeof(m_buffer));
        added.m_dwInteger = 0xFFFFFFFF;
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "", (trigger + "Profiler.ExecArea").c_str(),
                                      &added));
        setOption(trigger + "Profiler.ExecArea[0].Name", "leaf");
        // Puts each case back at the start of the program, wherever the previous one left the CPU.
        ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rReset, 0, 0));
        // The stepping case stops in main and reaches leaf by single steps; the other stops on
        // leaf itself.
        const char *stopAt = each.m_isStepping ? "main" : "leaf";
        ASSERT_EQ(S_OK, m_debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, stopAt, 0));
        // The document starts before the first run, so an entry heard by the breakpoint's stop is
        // already recorded.
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::daStart));
        ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rRun | wait, 0, 0));
        std::vector<std::string> expected;
        if (each.m_isStepping) {
            // The steps must cover at least two whole calls of leaf for the four events expected
            // below.
            for (int step = 0; step < 60; ++step) {
                ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStepInst | wait, 0, 0)) << lastMessage();
            }
            expected = {"E leaf", "X leaf", "E leaf", "X leaf"};
        } else {
            // Runs on from leaf's entry, leaves leaf and stops at its next entry, giving E, X, E.
            // Hearing the entry again on the resume would give E, E instead.
            ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rRun | wait, 0, 0));
            expected = {"E leaf", "X leaf", "E leaf"};
        }
        // Removes the breakpoint, or it would also stop the next case.
        ASSERT_EQ(S_OK, m_debug->SetBreakpoint(DuvalinkDebug::bClear | DuvalinkDebug::bSymbol, 0, 0, stopAt, 0));
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::daStop));
        const std::string file = "saved-" + name;
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::ffSaveCopyAsOverwrite, file.c_str()));
        std::vector<std::string> events = savedEntriesAndExits(readFile(m_folder.path() + "/" + file), "0x00000001");
        // Later events are cut off, since only the beginning matters. Taking the smaller size
        // keeps a list that is too short as it is, so missing events still fail the comparison.
        events.resize(std::min(events.size(), expected.size()));
        EXPECT_EQ(expected, events);
        ASSERT_EQ(S_OK, document(name, DuvalinkIDE::ffCloseDiscard));
    }
}

// A function may be named alone, with its module after two commas, with its file in quotes before
// a #, or with both. A module that does not hold the function must match nothing.
TEST_F(DocumentsStartTest, ACustomScopeTakesFunctionsNamedAsTheSymbolCatalogueQualifiesThem)
{
    const struct {
        const char *m_pszArea;
        bool m_isExported;
    } cases[] = {
        {"leaf", true},
        {"leaf,,prog.c", true},
        {"\"prog.c\"#leaf", true},
        {"\"prog.c\"#leaf,,prog.c", true},
        {"leaf,,other.c", false},
        {"\"other.c\"#leaf", false},
    };
    load(FINITE_PROGRAM);
    createWithFunctionArea("scope.trd");
    const std::string trigger = "/Document/scope.trd/Trigger.Items[0].";
    // One recording serves all cases: the area's name is changed afterwards and takes effect in
    // the next export.
    ASSERT_EQ(S_OK, document("scope.trd", DuvalinkIDE::daStart));
    runToEnd();
    ASSERT_EQ(S_OK, document("scope.trd", DuvalinkIDE::daStop));
    for (const auto &each : cases) {
        SCOPED_TRACE(each.m_pszArea);
        setOption(trigger + "Coverage.Include[0].Name", each.m_pszArea);
        const std::string xml = exported("scope.trd");
        // Both -1, for a function not in the export, and 0 count as not exported.
        EXPECT_EQ(each.m_isExported, bytesExecutedOf(xml, "leaf") > 0);
        EXPECT_EQ(-1, bytesExecutedOf(xml, "main"));
    }
}

// Loading through the control interface fills an empty download list. The second load finds the
// list already filled, so prog.c stays the first entry and the default.
TEST_F(DocumentsStartTest, AProgramLoadedByTheControlExportIsTheDefaultDownloadFileOfAnEmptyList)
{
    load(FINITE_PROGRAM);
    EXPECT_EQ("0", getOption("/IDE/Debug.DownloadFiles.DefaultFile"));
    EXPECT_EQ("prog.c", getOption("/IDE/Debug.DownloadFiles.File[0].Path"));
    EXPECT_EQ("1", getOption("/IDE/Debug.DownloadFiles.File[0].LoadSymbols"));
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "other.c", ENDLESS_PROGRAM));
    EXPECT_EQ("0", getOption("/IDE/Debug.DownloadFiles.DefaultFile"));
    EXPECT_EQ("prog.c", getOption("/IDE/Debug.DownloadFiles.File[0].Path"));
}

}  // namespace
}  // namespace documents_run_test
}  // namespace test
}  // namespace velm
