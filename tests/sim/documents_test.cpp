/*
 * Drives a simulated IDE instance through the Document call of DuvalinkIDE3 and checks both the
 * codes it returns and the state it leaves behind. The fixture creates an instance, attaches a
 * root object to its process and queries the interface; the tests then send an action through
 * document() and look at the effect through status(), option URLs, the last message or the files
 * written to the scratch folder. Option reads and writes share one buffer in the fixture, so a
 * result is copied out before the next call. GoogleTest builds a new fixture for each test, so no
 * document or file carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "duvalink.h"
#include "../support/scratchfolder.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace {

using testsupport::readFile;

const DWORD URL = 0xF0;
// Marks an Option call as a read. The same URL without this bit is a write, which is the only
// difference between the flags in getText() and setText().
const DWORD READ = 0x80000000;
const DWORD ADD = DuvalinkIDE3::ofDynamicAdd;
const DWORD SIZE = DuvalinkIDE3::ofDynamicSize;
const DWORD STRING = DuvalinkIDE3::ofString;

const DWORD ANALYZER = DuvalinkIDE::dtAnalyzer;
// The three flag sets ask the same status question in different domains: no domain named, the
// session, and the document. All carry dsReturnFlags, without which the answer has no detail bits.
const DWORD DEFAULT_FLAGS = DuvalinkIDE::dsReturnFlags;
const DWORD SESSION_FLAGS = DuvalinkIDE::dsReturnFlags | DuvalinkIDE::dsDomainSession;
const DWORD DOCUMENT_FLAGS = DuvalinkIDE::dsReturnFlags | DuvalinkIDE::dsDomainDocument;

// Status answers are combinations of bits, so the tests compare them as hex text to keep a failure
// readable. The cast to unsigned lets failure codes, which are negative as HRESULT, print as eight
// digits; S_FALSE becomes "0x1". The longest result is ten characters and the terminator, which
// fits the 16 bytes.
std::string hex(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(code));
    return text;
}

// The raw document call of one root object attached to an instance whose
// workspace lies in a fresh folder, so that relative names land there.
class DocumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_workspace = m_folder.path() + "/ide.xjrf";
        m_pid = m_sim.createInstance(m_workspace.c_str()).processId;
        // A fatal assertion here ends SetUp() and GoogleTest then skips the test body, so the
        // tests can use m_ide without checking it.
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, m_ide);
    }
    void TearDown() override
    {
        // TearDown() runs even after a fatal failure in SetUp(), when m_ide may still be null. The
        // reference is given back here, before the members m_root and m_sim are destroyed.
        if (m_ide != nullptr) {
            m_ide->Release();
        }
    }

    // Most actions need only flags and a name, hence the defaults. What text and number mean
    // depends on the action: a target file name for a save, a stop or reset kind, or the status
    // flags.
    HRESULT document(DWORD flags, const char *name, const char *text = nullptr, DWORD number = 0)
    {
        return m_ide->Document(flags, name, text, number);
    }
    // The status flags travel in the number argument, not in the flags argument, which holds the
    // action daStatus itself.
    HRESULT status(const char *name, DWORD parameter)
    {
        return document(DuvalinkIDE::daStatus, name, nullptr, parameter);
    }
    std::string lastMessage() { return m_root.lastMessage(); }

    // The returned record works on m_buffer, so two records must not be in use at once. Without
    // input it serves for reading or for integer operations.
    SOptionValue record(const char *input = nullptr)
    {
        return SimRoot::optionRecord(input, m_buffer, sizeof(m_buffer));
    }
    HRESULT setText(const std::string &url, const std::string &text)
    {
        SOptionValue value = record(text.c_str());
        return m_ide->Option(URL | STRING, "", url.c_str(), &value);
    }
    HRESULT getText(const std::string &url, std::string &text)
    {
        // The text result arrives in m_buffer, not in a separate string, and is copied into the
        // caller's string before another record can reuse the buffer. The copy happens for a
        // failed call too, so callers that expect an error ignore the text.
        SOptionValue value = record();
        const HRESULT result = m_ide->Option(READ | URL | STRING, "", url.c_str(), &value);
        text = m_buffer;
        return result;
    }
    std::string text(const std::string &url)
    {
        std::string result;
        // A non-fatal check, because GoogleTest's fatal assertions return without a value and
        // cannot stand in a function that returns a string. After a failure the test goes on with
        // whatever text was read.
        EXPECT_EQ(S_OK, getText(url, result)) << url << ": " << lastMessage();
        return result;
    }
    // m_dwInteger carries the index in and the result out. With SIZE the result is the number of
    // entries, with ADD it is the index of the new entry: on a list of one entry both answer 1,
    // and after the ADD the size is 2.
    DWORD listOp(DWORD operation, const std::string &url, DWORD index = 0xFFFFFFFF)
    {
        SOptionValue value = record();
        value.m_dwInteger = index;
        EXPECT_EQ(S_OK, m_ide->Option(operation | URL, "", url.c_str(), &value)) << url << ": " << lastMessage();
        return value.m_dwInteger;
    }

    TempFolder m_folder;
    std::string m_workspace;
    SimControl m_sim;
    // Built from m_sim, so it must stay declared after it: members are constructed in declaration
    // order and destroyed in reverse.
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    char m_buffer[512];
};

// Walks one document through a single chain of actions and asks all three status domains after
// every step. The same moment looks different in each: a new document is sfaEmpty by default,
// plainly idle for the session, and without data but ready to start for the document.
TEST_F(DocumentsTest, RecordingStateMachineAnswersAndSetsEachDomainsBits)
{
    // The named answers combine a run state with detail bits. S_FALSE is the base of every active
    // state and zero that of the idle ones. sfadCanStart is present in each idle document answer
    // and absent from dirtyActive, since a running recording cannot be started again.
    const HRESULT notStarted = DuvalinkIDE::sfaEmpty;
    const HRESULT idle = 0;
    const HRESULT active = S_FALSE;
    const HRESULT sampling = S_FALSE | DuvalinkIDE::sfasRecorderSampling;
    const HRESULT noDataClean = DuvalinkIDE::sfadNoData | DuvalinkIDE::sfadCanStart;
    const HRESULT noDataDirty = DuvalinkIDE::sfadNoData | DuvalinkIDE::sfadIsDirty | DuvalinkIDE::sfadCanStart;
    const HRESULT dirtyIdle = DuvalinkIDE::sfadIsDirty | DuvalinkIDE::sfadCanStart;
    const HRESULT dirtyActive = S_FALSE | DuvalinkIDE::sfadIsDirty;
    const HRESULT cleanIdle = DuvalinkIDE::sfadCanStart;
    struct Step {
        const char *m_pszWhat;
        DWORD m_dwFlags;
        const char *m_pszText;
        DWORD m_dwNumber;
        HRESULT m_hrAnswer;
        HRESULT m_hrDefault;
        HRESULT m_hrSession;
        HRESULT m_hrDocument;
    };
    // The rows depend on their order: each starts from the state the row before it left, so
    // inserting or moving one changes what the later rows must expect. For example, "save" answers
    // noDataClean because "reset content" dropped the recording just before, while "save again"
    // answers cleanIdle because a recording exists by then. A refused action, such as the stop
    // with parameter 5, must leave the state as it was.
    const Step steps[] = {
        {"new", DuvalinkIDE::ffNew | ANALYZER, nullptr, 0, S_OK, notStarted, idle, noDataClean},
        {"stop before a start", DuvalinkIDE::daStop, nullptr, 0, S_FALSE, notStarted, idle, noDataClean},
        {"start", DuvalinkIDE::daStart, nullptr, 0, S_OK, active, sampling, dirtyActive},
        {"start while active", DuvalinkIDE::daStart, nullptr, 0, S_FALSE, active, sampling, dirtyActive},
        {"stop sampling", DuvalinkIDE::daStop, nullptr, DuvalinkIDE::asSampling, S_OK, idle, idle, dirtyIdle},
        {"resume", DuvalinkIDE::daResume, nullptr, 0, S_OK, active, sampling, dirtyActive},
        {"abort", DuvalinkIDE::daAbort, nullptr, 0, S_OK, idle, idle, dirtyIdle},
        {"abort while idle", DuvalinkIDE::daAbort, nullptr, 0, S_OK, idle, idle, dirtyIdle},
        {"reset content", DuvalinkIDE::daReset, nullptr, DuvalinkIDE::drContent, S_OK, notStarted, idle,
         noDataDirty},
        {"save", DuvalinkIDE::ffSave, nullptr, 0, S_OK, notStarted, idle, noDataClean},
        {"start1", DuvalinkIDE::daStart1, nullptr, 0, S_OK, active, sampling, dirtyActive},
        {"stop uploading", DuvalinkIDE::daStop, nullptr, DuvalinkIDE::asUploading, S_OK, idle, idle, dirtyIdle},
        {"resume again", DuvalinkIDE::daResume, nullptr, 0, S_OK, active, sampling, dirtyActive},
        {"stop analyzing", DuvalinkIDE::daStop, nullptr, DuvalinkIDE::asAnalyzing, S_OK, idle, idle, dirtyIdle},
        {"start for a deactivate", DuvalinkIDE::daStart, nullptr, 0, S_OK, active, sampling, dirtyActive},
        {"deactivate", DuvalinkIDE::daDeactivate, nullptr, 0, S_OK, idle, idle, dirtyIdle},
        {"start for a full stop", DuvalinkIDE::daStart, nullptr, 0, S_OK, active, sampling, dirtyActive},
        {"stop and wait", DuvalinkIDE::daStop, nullptr, DuvalinkIDE::asStopSamplingOrAnalyzingAndWait, S_OK, idle,
         idle, dirtyIdle},
        {"resume for a serializing stop", DuvalinkIDE::daResume, nullptr, 0, S_OK, active, sampling, dirtyActive},
        {"stop serializing", DuvalinkIDE::daStop, nullptr, DuvalinkIDE::asSerializing, S_OK, idle, idle, dirtyIdle},
        {"unknown stop parameter", DuvalinkIDE::daStop, nullptr, 5, E_INVALIDARG, idle, idle, dirtyIdle},
        {"save again", DuvalinkIDE::ffSave, nullptr, 0, S_OK, idle, idle, cleanIdle},
        {"dirty", DuvalinkIDE::daDirty, nullptr, 1, S_OK, idle, idle, dirtyIdle},
        {"clean", DuvalinkIDE::daDirty, nullptr, 0, S_OK, idle, idle, cleanIdle},
        {"reset an item", DuvalinkIDE::daReset, nullptr, DuvalinkIDE::drItem, S_OK, idle, idle, cleanIdle},
        {"reset the configuration", DuvalinkIDE::daReset, nullptr, DuvalinkIDE::drConfigAll, E_NOTIMPL, idle, idle,
         cleanIdle},
        {"select", DuvalinkIDE::daSelect, nullptr, 0, S_OK, idle, idle, cleanIdle},
        {"marker", DuvalinkIDE::dmMarkSet, "", 3, S_OK, idle, idle, cleanIdle},
        {"clear marker", DuvalinkIDE::dmMarkClear, "", 0, S_OK, idle, idle, cleanIdle},
        {"focus", DuvalinkIDE::dfFocus, "", 1, S_OK, idle, idle, cleanIdle},
        {"export", DuvalinkIDE::daExport, "out.xml", 0, E_NOTIMPL, idle, idle, cleanIdle},
        {"export and show", DuvalinkIDE::daExportV, "out.xml", 0, E_NOTIMPL, idle, idle, cleanIdle},
        {"export format", DuvalinkIDE::daSetExportFormat, "XML", 0, S_OK, idle, idle, dirtyIdle},
        {"reset with zero", DuvalinkIDE::daReset, nullptr, 0, S_OK, notStarted, idle, noDataDirty},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.m_pszWhat);
        // The action comes first and its own answer is checked before the state. A step such as
        // "start while active" answers S_FALSE and yet leaves all three domains unchanged.
        EXPECT_EQ(hex(step.m_hrAnswer), hex(document(step.m_dwFlags, "t.trd", step.m_pszText, step.m_dwNumber)));
        EXPECT_EQ(hex(step.m_hrDefault), hex(status("t.trd", DEFAULT_FLAGS)));
        EXPECT_EQ(hex(step.m_hrSession), hex(status("t.trd", SESSION_FLAGS)));
        EXPECT_EQ(hex(step.m_hrDocument), hex(status("t.trd", DOCUMENT_FLAGS)));
    }
}

// Without dsReturnFlags only idle or active remains. A new document answers S_OK here even in the
// document domain, where the same question with the flag would add sfadNoData and sfadCanStart.
TEST_F(DocumentsTest, StatusWithoutReturnFlagsGivesTheStateAlone)
{
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, "t.trd"));
    EXPECT_EQ(S_OK, status("t.trd", 0));
    EXPECT_EQ(S_OK, status("t.trd", DuvalinkIDE::dsDomainDocument));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, "t.trd"));
    EXPECT_EQ(S_FALSE, status("t.trd", 0));
    EXPECT_EQ(S_FALSE, status("t.trd", DuvalinkIDE::dsDomainSession));
    // 6 is not a known domain, so the query fails even though the document is open and recording.
    EXPECT_EQ(E_INVALIDARG, status("t.trd", DuvalinkIDE::dsReturnFlags | 6));
    EXPECT_EQ("Unknown status domain.", lastMessage());
}

// After a stop the document answers DUVALINK_S_STATUS_1 for the set number of status queries. With
// 3, the queries in the default, session and document domains are busy and the fourth is S_OK.
TEST_F(DocumentsTest, AfterAStopTheDocumentIsBusyForTheSetNumberOfStatusQueries)
{
    ASSERT_TRUE(m_sim.setDocumentBusy(m_pid, 3));
    // An unknown process id is refused, and the setting made for the real instance stays in force.
    EXPECT_FALSE(m_sim.setDocumentBusy(m_pid + 1, 3));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, "t.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, "t.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop, "t.trd"));
    EXPECT_EQ(hex(DUVALINK_S_STATUS_1 | DuvalinkIDE::sfaLoading), hex(status("t.trd", DEFAULT_FLAGS)));
    // A start during the busy phase is turned away with the busy code. It uses up none of the
    // three queries, as the next two are still busy, and it starts nothing, as the state
    // afterwards is S_OK rather than S_FALSE.
    EXPECT_EQ(hex(DUVALINK_S_STATUS_1), hex(document(DuvalinkIDE::daStart, "t.trd")));
    EXPECT_EQ(hex(DUVALINK_S_STATUS_1 | DuvalinkIDE::sfasLoading), hex(status("t.trd", SESSION_FLAGS)));
    EXPECT_EQ(hex(DUVALINK_S_STATUS_1 | DuvalinkIDE::sfadIsDirty), hex(status("t.trd", DOCUMENT_FLAGS)));
    EXPECT_EQ(S_OK, status("t.trd", DEFAULT_FLAGS));
    EXPECT_EQ(S_OK, status("t.trd", 0));

    // The setting holds for every later stop, so this one makes the document busy again. Only one
    // of the three queries is spent before a stop with asSerializing ends the busy phase at once.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, "t.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop, "t.trd"));
    EXPECT_EQ(DUVALINK_S_STATUS_1, status("t.trd", 0));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::daStop, "t.trd", nullptr, DuvalinkIDE::asSerializing));
    EXPECT_EQ(S_OK, status("t.trd", 0));

    ASSERT_TRUE(m_sim.setDocumentBusy(m_pid, 0));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, "t.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop, "t.trd"));
    EXPECT_EQ(S_OK, status("t.trd", 0));
}

// Runs failing actions while t.trd is recording, so that an answer mixing in the active state or
// its detail bits would differ from the plain error code.
TEST_F(DocumentsTest, FailuresCarryNoStatusBitsAndTheirMessage)
{
    struct Case {
        DWORD m_dwFlags;
        const char *m_pszName;
        const char *m_pszText;
        HRESULT m_hrAnswer;
        std::string m_strMessage;
    };
    const std::string folder = m_folder.path();
    m_folder.write("exists.trd", "not a document\n");
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER, "t.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, "t.trd"));
    // Open but never saved, so this name is taken by a document and not by a file. The overwriting
    // save below must fail on exactly that, while exists.trd covers the opposite case.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER, "open.trd"));
    const Case cases[] = {
        {DuvalinkIDE::daStatus, "other.trd", nullptr, DUVALINK_E_ERROR,
         "The document is not open: other.trd"},
        {DuvalinkIDE::ffClose, "other.trd", nullptr, DUVALINK_E_ERROR, "The document is not open: other.trd"},
        {DuvalinkIDE::daStart, "", nullptr, E_INVALIDARG, "The action needs a document name."},
        {DuvalinkIDE::ffOpen, "missing.trd", nullptr, DUVALINK_E_FILE_NOT_FOUND,
         "Document file not found: " + folder + "/missing.trd"},
        {DuvalinkIDE::ffNew | ANALYZER, "t.trd", nullptr, DUVALINK_E_ALREADY_EXISTS,
         "A document of that name is open already: t.trd"},
        {DuvalinkIDE::ffNew | 0x5000000, "u.trd", nullptr, E_INVALIDARG, "Unknown document type."},
        {DuvalinkIDE::ffSaveAs, "t.trd", "exists.trd", DUVALINK_E_ALREADY_EXISTS,
         "The file exists already: " + folder + "/exists.trd"},
        {DuvalinkIDE::ffSaveAs, "t.trd", "", E_INVALIDARG, "The action needs the file name to save to."},
        {DuvalinkIDE::ffSaveAsOverwrite, "t.trd", "open.trd", DUVALINK_E_ALREADY_EXISTS,
         "A document of that name is open already: " + folder + "/open.trd"},
        {DuvalinkIDE::ffSave, "t.trd", nullptr, S_OK, ""},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(hex(static_cast<HRESULT>(each.m_dwFlags)) + " " + each.m_pszName);
        // Empties the message before each case, so that text left by the previous failure cannot
        // satisfy this one. The last row relies on it: a successful save must leave the message
        // empty.
        m_sim.setLastMessage(DUVALINK_S_MSG_WARN, "");
        EXPECT_EQ(hex(each.m_hrAnswer), hex(document(each.m_dwFlags, each.m_pszName, each.m_pszText)));
        EXPECT_EQ(each.m_strMessage, lastMessage());
    }
    // The refused saves must not have touched the disk: the existing file keeps its content and no
    // file appears for open.trd.
    EXPECT_EQ("not a document\n", readFile(folder + "/exists.trd"));
    EXPECT_FALSE(std::ifstream(folder + "/open.trd").good());
}

// Follows documents through opening, saving under other names and closing. Relative names resolve
// against the workspace folder, so "a.trd" and its full path mean the same document.
TEST_F(DocumentsTest, FileActionsOpenCloseAndSaveByName)
{
    const std::string folder = m_folder.path();
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffIsOpen | ANALYZER, "a.trd"));
    // The prompting variants answer S_FALSE.
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffOpenPrompt, ""));
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffNewPrompt | ANALYZER, ""));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | DuvalinkIDE::ffCreateObjectOnly | ANALYZER, "a.trd"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffIsOpen | ANALYZER, "a.trd"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffIsOpen, (folder + "/a.trd").c_str()));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, "a.trd"));
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffSaveAsPrompt, "a.trd"));
    // Creating a document writes no file; one appears only with a save.
    EXPECT_FALSE(std::ifstream(folder + "/a.trd").good());

    // Saving a copy writes the file but leaves the document under its old name, so copy.trd is not
    // open afterwards. ffSaveAsOverwrite below renames the open document instead: a.trd is no
    // longer open and b.trd is.
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffSaveCopyAsOverwrite, "a.trd", "copy.trd"));
    EXPECT_EQ(0u, readFile(folder + "/copy.trd").find(std::string("[CorvaneSimulatorDocument 1]\n")));
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffIsOpen, "copy.trd"));

    // The file must exist beforehand to show that the overwriting save replaces it, where a plain
    // ffSaveAs would answer DUVALINK_E_ALREADY_EXISTS.
    m_folder.write("b.trd", "old");
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffSaveAsOverwrite, "a.trd", "b.trd"));
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffIsOpen, "a.trd"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffIsOpen, "b.trd"));
    EXPECT_NE("old", readFile(folder + "/b.trd"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffSaveAs, "b.trd", "c.trd"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffIsOpen, "c.trd"));

    // No type flag is given, and the saved file shows that the document became one of type Text.
    // It is recording when ffSaveAll, which takes no name, writes it.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew, "notes.txt"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, "notes.txt"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffSaveAll, nullptr));
    EXPECT_EQ(0u, readFile(folder + "/notes.txt").find("[CorvaneSimulatorDocument 1]\nType=Text\n"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffClose, "notes.txt"));
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffIsOpen, "notes.txt"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen, "notes.txt"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffCloseDiscard, "notes.txt"));
    // The file b.trd is still on disk after its document was saved on as c.trd, so it can be
    // opened beside it. ffCloseAll then has two documents to close.
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffOpen, "b.trd"));

    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffCloseAll, nullptr));
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffIsOpen, "b.trd"));
    EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffIsOpen, "c.trd"));
}

// Checks the trigger list a document starts with. Analyzer and code coverage documents get one
// entry, index 0, which is also the active one; a text document has no trigger options, so reading
// them fails.
TEST_F(DocumentsTest, ANewAnalyzerDocumentHasOneActiveTriggerNamedTriggerZero)
{
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, "t.trd"));
    EXPECT_EQ(1u, listOp(READ | SIZE, "/Document/t.trd/Trigger.Items"));
    EXPECT_EQ("Trigger 0", text("/Document/t.trd/Trigger.Items[0].Name"));
    EXPECT_EQ("0", text("/Document/t.trd/Trigger.Items[0].EnableCoverage"));
    EXPECT_EQ("0", text("/Document/t.trd/Trigger.Items[0].EnableProfiler"));
    EXPECT_EQ("0", text("/Document/t.trd/Trigger.Active"));
    // The new entry gets index 1 and an empty name; only the initial trigger is named.
    EXPECT_EQ(1u, listOp(ADD, "/Document/t.trd/Trigger.Items"));
    EXPECT_EQ("", text("/Document/t.trd/Trigger.Items[1].Name"));

    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | DuvalinkIDE::dtCodeCoverage, "c.trd"));
    EXPECT_EQ("Trigger 0", text("/Document/c.trd/Trigger.Items[0].Name"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | DuvalinkIDE::dtText, "n.txt"));
    std::string ignored;
    EXPECT_EQ(DUVALINK_E_ERROR, getText("/Document/n.txt/Trigger.Active", ignored));
}

// Writes a trigger name through one spelling of the URL and reads it back through another. Quotes,
// full paths and either kind of slash must all lead to the same document.
TEST_F(DocumentsTest, QuotedAndBareNamesReachTheSameDocument)
{
    const std::string folder = m_folder.path();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER, "my trace.trd"));
    // A document named "sub" beside one named "sub\x.trd" makes a bare URL ambiguous: in
    // /Document/sub/x.trd/Trigger the name could end after "sub". The lookup must take the longer
    // name that is open.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER, "sub"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER, "sub\\x.trd"));
    struct Case {
        std::string m_strWritten;
        std::string m_strRead;
    };
    const Case cases[] = {
        {"/Document/\"my trace.trd\"/Trigger.Items[0].Name", "/Document/my trace.trd/Trigger.Items[0].Name"},
        {"/Document/my trace.trd/Trigger.Items[0].Name", "/Document/\"" + folder + "/my trace.trd\"/Trigger.Items[0].Name"},
        {"/Document/sub/x.trd/Trigger.Items[0].Name", "/Document/\"sub\\x.trd\"/Trigger.Items[0].Name"},
        {"/Document/" + folder + "/sub/x.trd/Trigger.Items[0].Name", "/Document/sub\\x.trd/Trigger.Items[0].Name"},
        {"/Document/\"sub\"/Trigger.Items[0].Name", "/Document/sub/Trigger.Items[0].Name"},
    };
    int round = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_strWritten);
        // A different value each round, so a text left by an earlier round cannot pass for the one
        // just written.
        const std::string value = "name " + std::to_string(++round);
        ASSERT_EQ(S_OK, setText(each.m_strWritten, value)) << lastMessage();
        EXPECT_EQ(value, text(each.m_strRead));
    }
    // Round 3 wrote "name 3" to sub/x.trd and round 4 replaced it with "name 4"; round 5 went to
    // "sub" alone. Both values still standing shows that the two documents were kept apart.
    EXPECT_EQ("name 4", text("/Document/sub/x.trd/Trigger.Items[0].Name"));
    EXPECT_EQ("name 5", text("/Document/sub/Trigger.Items[0].Name"));

    std::string ignored;
    EXPECT_EQ(DUVALINK_E_ERROR, getText("/Document/other.trd/Trigger.Active", ignored));
    EXPECT_EQ("Unknown option: /Document/other.trd/Trigger.Active", lastMessage());
    // After the closing quote a slash must follow before the option name.
    EXPECT_EQ(DUVALINK_E_ERROR, getText("/Document/\"my trace.trd\"Trigger.Active", ignored));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose, "my trace.trd"));
    EXPECT_EQ(DUVALINK_E_ERROR, setText("/Document/\"my trace.trd\"/Trigger.Items[0].Name", "x"));
}

// Sets values that differ from the defaults, saves, closes everything and opens the file again, so
// that what is read back can come only from the file.
TEST_F(DocumentsTest, SavedDocumentOpensAgainWithItsTypeTriggersOptionsAndRecording)
{
    const std::string folder = m_folder.path();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | DuvalinkIDE::dtCodeCoverage, "cov.trd"));
    const std::string list = "/Document/cov.trd/Trigger.Items";
    ASSERT_EQ(1u, listOp(ADD, list));
    // The file holds options as key=value lines, so a name with an equals sign and a backslash
    // shows that such characters survive writing and reading. "TRUE", set below, comes back as
    // "1".
    ASSERT_EQ(S_OK, setText(list + "[1].Name", "second, with = and \\ in it"));
    ASSERT_EQ(S_OK, setText(list + "[1].EnableCoverage", "1"));
    ASSERT_EQ(S_OK, setText(list + "[0].EnableProfiler", "TRUE"));
    ASSERT_EQ(S_OK, setText("/Document/cov.trd/Trigger.Active", "1"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daSetExportFormat, "cov.trd", "XML"));
    // Start and stop give the document a recording. Without it the reopened document would answer
    // sfaEmpty and sfadNoData in the two status checks below.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, "cov.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop, "cov.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSaveAs, "cov.trd", "saved.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffCloseAll, nullptr));

    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen, "saved.trd")) << lastMessage();
    const std::string url = "/Document/saved.trd/Trigger";
    EXPECT_EQ(2u, listOp(READ | SIZE, url + ".Items"));
    EXPECT_EQ("Trigger 0", text(url + ".Items[0].Name"));
    EXPECT_EQ("1", text(url + ".Items[0].EnableProfiler"));
    EXPECT_EQ("0", text(url + ".Items[0].EnableCoverage"));
    EXPECT_EQ("second, with = and \\ in it", text(url + ".Items[1].Name"));
    EXPECT_EQ("1", text(url + ".Items[1].EnableCoverage"));
    EXPECT_EQ("1", text(url + ".Active"));
    EXPECT_EQ(S_OK, status("saved.trd", DEFAULT_FLAGS));
    EXPECT_EQ(DuvalinkIDE::sfadCanStart, status("saved.trd", DOCUMENT_FLAGS));

    // Saving the loaded document again must give the same bytes, which would show anything lost or
    // changed by loading that the single checks above do not ask for.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSaveCopyAsOverwrite, "saved.trd", "again.trd"));
    const std::string saved = readFile(folder + "/saved.trd");
    EXPECT_EQ(saved, readFile(folder + "/again.trd"));
    EXPECT_EQ(0u, saved.find("[CorvaneSimulatorDocument 1]\nType=CodeCoverage\nExportFormat=XML\n[Options]\n"
                             "Trigger.Items#=2\n"))
        << saved;
    EXPECT_NE(std::string::npos, saved.find("\n[Recording]\nSpan="));
}

TEST_F(DocumentsTest, AFileThatIsNoDocumentFailsToOpenWithTheReason)
{
    struct Case {
        const char *m_pszText;
        std::string m_strMessage;
    };
    const std::string name = m_folder.path() + "/bad.trd";
    const Case cases[] = {
        {"int main(void) { return 0; }\n",
         "The file is not a document of this IDE: its first line is not [CorvaneSimulatorDocument 1]. (" + name +
             ")"},
        {"", "The file is empty, not a document of this IDE. (" + name + ")"},
        {"[CorvaneSimulatorDocument 1]\nType=Spreadsheet\n",
         "Line 2 of the document: unknown document type 'Spreadsheet'. (" + name + ")"},
        {"[CorvaneSimulatorDocument 1]\r\nType=Analyzer\r\n[Options]\r\nTrigger.Nothing=1\r\n",
         "Line 4 of the document: unknown option Trigger.Nothing. (" + name + ")"},
        {"[CorvaneSimulatorDocument 1]\nType=Analyzer\n[Options]\nTrigger.Active=many\n",
         "Line 4 of the document: Not an integer value: 'many'. (" + name + ")"},
        {"[CorvaneSimulatorDocument 1]\nType=Analyzer\n[Recording]\nSpan=1\n",
         "Line 4 of the document: a span is two cycle counts, '1' is not. (" + name + ")"},
        {"[CorvaneSimulatorDocument 1]\n[Options]\n", "Line 2 of the document: the type must come first. (" + name +
                                                         ")"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszText);
        m_folder.write("bad.trd", each.m_pszText);
        // ffOpenOrNew must fail here and not fall back to a new document, since the file exists.
        // The name must also stay closed afterwards, or the next round would meet an open document
        // instead of reading its file.
        EXPECT_EQ(hex(DUVALINK_E_ERROR), hex(document(DuvalinkIDE::ffOpenOrNew | ANALYZER, "bad.trd")));
        EXPECT_EQ(each.m_strMessage, lastMessage());
        EXPECT_EQ(S_FALSE, document(DuvalinkIDE::ffIsOpen, "bad.trd"));
    }
    // The same kind of file without a fault opens, with carriage returns before the line feeds.
    // The value must read back as "2" with no carriage return attached.
    m_folder.write("bad.trd", "[CorvaneSimulatorDocument 1]\r\nType=Analyzer\r\n[Options]\r\nTrigger.Active=2\r\n");
    EXPECT_EQ(S_OK, document(DuvalinkIDE::ffOpen, "bad.trd")) << lastMessage();
    EXPECT_EQ("2", text("/Document/bad.trd/Trigger.Active"));
}

// The terminal is addressed by window flags, so its calls pass no name. The program writes "Hi"
// and a line feed to the UART on each run, which makes the saved text a count of the runs
// collected.
TEST_F(DocumentsTest, TheTerminalCollectsWhatTheProgramWritesToTheUartWhileStarted)
{
    m_sim.loadProgram(m_pid, "uart.c",
                      "void put(char c) { *(volatile unsigned char *)0x40000200 = c; }\n"
                      "int main(void) { put('H'); put('i'); put('\\n'); return 0; }\n");
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_NE(nullptr, debug);
    const DWORD terminal = DuvalinkIDE::dfSpecialWindow | DuvalinkIDE::dwTerminal;
    // Resetting makes main() run from its beginning each time, and waiting for the stop ensures
    // that its output is complete before the next terminal call.
    const DWORD runToEnd = DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop;
    const std::string saved = m_folder.path() + "/terminal.txt";

    EXPECT_EQ(DUVALINK_E_ERROR, document(terminal | DuvalinkIDE::daStart, nullptr));
    EXPECT_EQ("The terminal window is not open.", lastMessage());
    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::ffOpen, nullptr));
    // This run happens with the window open but not started, and a later one after the stop.
    // Neither may be collected, so four runs yield only the two lines "Hi\nHi\n".
    ASSERT_EQ(S_OK, debug->RunControl(runToEnd, 0, 0));
    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::daStart, nullptr));
    ASSERT_EQ(S_OK, debug->RunControl(runToEnd, 0, 0));
    ASSERT_EQ(S_OK, debug->RunControl(runToEnd, 0, 0));
    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::daStop, nullptr));
    EXPECT_EQ(S_FALSE, document(terminal | DuvalinkIDE::daStop, nullptr));
    ASSERT_EQ(S_OK, debug->RunControl(runToEnd, 0, 0));
    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::ffSaveAs, nullptr, "terminal.txt"));
    EXPECT_EQ("Hi\nHi\n", readFile(saved));

    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::daReset, nullptr));
    // The file exists from the save above, and the terminal's ffSaveAs replaces it, unlike the
    // same action on a document. The full path reaches the same file as the relative name.
    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::ffSaveAs, nullptr, saved.c_str()));
    EXPECT_EQ("", readFile(saved));

    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::daStart, nullptr));
    // Closing while collection is started ends it: the run that follows leaves nothing in the
    // window when it is opened again.
    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::ffClose, nullptr));
    ASSERT_EQ(S_OK, debug->RunControl(runToEnd, 0, 0));
    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::ffOpen, nullptr));
    ASSERT_EQ(S_OK, document(terminal | DuvalinkIDE::ffSaveAs, nullptr, "terminal.txt"));
    EXPECT_EQ("", readFile(saved));
    EXPECT_EQ(E_NOTIMPL, document(DuvalinkIDE::dfSpecialWindow | DuvalinkIDE::dwBreakpoints | DuvalinkIDE::ffOpen,
                                  nullptr));
    debug->Release();
}

// Checks that a recording stores the cycle counts between which it ran, by reading the span from
// the saved file.
TEST_F(DocumentsTest, ARecordingNotesTheCyclesItRan)
{
    m_sim.loadProgram(m_pid, "loop.c", "int main(void) { int i; for (i = 0; i < 10; i++) { } return 0; }\n");
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_NE(nullptr, debug);
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER, "t.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, "t.trd"));
    ASSERT_EQ(S_OK, debug->RunControl(DuvalinkDebug::rRun | DuvalinkDebug::rWaitForStop, 0, 0));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop, "t.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSave, "t.trd"));
    const std::string saved = readFile(m_folder.path() + "/t.trd");
    // The program has not run since it was loaded, so the span begins at cycle 0. The assertion
    // below must come before the substr(), which needs a valid position.
    const size_t span = saved.find("[Recording]\nSpan=0,");
    ASSERT_NE(std::string::npos, span) << saved;
    // Skips the matched prefix and reads the digits after the comma as the end of the span. Only a
    // lower bound is checked, which ten loop passes must exceed, so the test does not depend on
    // the exact cost of the compiled loop.
    EXPECT_GT(std::stoull(saved.substr(span + std::strlen("[Recording]\nSpan=0,"))), 20u) << saved;
    debug->Release();
}

}  // namespace
}  // namespace test
}  // namespace velm
