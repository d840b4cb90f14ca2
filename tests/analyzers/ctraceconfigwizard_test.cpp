// The trace configuration wizard: the option tree each factory and
// recording content writes for a trigger (order and form: texts, numbers
// and the bools written as "1"/"0"), the ranges' texts, contents that add
// up until everything is recorded again, and the enumeration errors with
// the options written before them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/ctraceconfigwizard.h"
#include "analyzers/ctracecontroller.h"
#include "core/iexception.h"
#include "proffixture.h"

namespace ctraceconfigwizard_test {

using namespace velm;
using namespace velm::test;

// The shorthand keeps the case tables readable, since each case names factories, enumerators and
// static text functions of the same class.
typedef CTraceConfigWizard W;

// Lines "name = value" under the wizard path of trigger index of document.
std::string wizardRows(const std::vector<std::string> &rows, int index = 0, const std::string &document = "t.trd")
{
    std::string text;
    for (const std::string &row : rows) {
        // Each row must already hold "name = value", because only the path is put in front. With
        // index 1 the row "Scenario = Anything" becomes
        // "/Document/t.trd/Trigger.Items[1].HW.Wizard.Scenario = Anything" and a line end. An
        // empty list of rows gives an empty text, which stands for no option written.
        text += "/Document/" + document + "/Trigger.Items[" + std::to_string(index) + "].HW.Wizard." + row + "\n";
    }
    return text;
}

// The value is 0 in all the trees expected here, also for a wizard without recording contents and
// after ERecordEverything. What tells a restricted recording from a full one is the presence of
// Program, Data or OTM rows, not this row.
const char RECORD_EVERYTHING[] = "Qualifier.RecordEverything = 0";
// This row and the next are what a wizard writes when setRecordingAttibutes was not called. They
// end the tree, after the rows of the recording contents.
const char BEFORE[] = "Qualifier.RecordAround.Around = Before";
const char ALL_THE_TIME[] = "Qualifier.StartStop.StartStop = AllTheTime";

class TraceWizardTest : public ProfilerTest {
protected:
    // The controller is released here, while the members of the fixture are all still alive,
    // m_connection among them.
    void TearDown() override { m_trace.reset(); }

    // Prepares a document with two triggers, so that a test can write to index 0 and to index 1.
    // The final optionCalls() throws away what opening and creating wrote; without it those rows
    // would appear in the first comparison of a test.
    void open(const std::string &fileName = "t.trd")
    {
        m_trace = std::make_shared<CTraceController>(m_connection, fileName, "w");
        m_trace->createTrigger("second");
        optionCalls();
    }

    // Returns just the rows of this one call, because optionCalls() hands out the writes since it
    // was last asked. The path is built from m_fileName and not from the name given to open(), so
    // a test with another document has to set both alike.
    std::string written(const W &wizard, int index = 0)
    {
        wizard.configureOptions(m_trace->getIDEController(), m_fileName, index);
        return optionCalls();
    }

    // Must equal the name passed to open(); the default fits the default argument there.
    std::string m_fileName = "t.trd";
    CTraceControllerSPtr m_trace;
};

// One expected option tree. The rows are joined to one text and compared as a whole, so their
// order counts as much as their values.
struct WizardCase {
    const char *what;
    // A function and not a finished wizard, so that each wizard is built inside the loop, under
    // the trace text of its own case.
    std::function<CTraceConfigWizardSPtr()> make;
    std::vector<std::string> rows;
};

// The trees share one order: the scenario, the event with its details, RecordEverything, then
// Program, Data and OTM where they were added, and last RecordAround and StartStop. A new option
// has to be put into the rows at the place where it is written.
TEST_F(TraceWizardTest, EachFactoryAndContentWritesItsOptionTree)
{
    open();
    // Numbers are expected in decimal after a "#": 0x1234 as #4660, 0xFF00 as #65280. The flags of
    // a variable access have the same form, #0 or #1, while the Record flags of the contents are a
    // plain 1. UseData is #1 as soon as a value and mask are given. The AUX state factory takes
    // the mask first: (0xF0, 0x30) gives Mask #240 and Value #48.
    const WizardCase cases[] = {
        {"immediately: exactly four options", [] { return W::createImmediateTrigger(); },
         {"Scenario = Anything", RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}},
        {"code execution", [] { return W::createCodeExecTrigger("main"); },
         {"Scenario = SimpleEvent", "Events[Simple].Event = CodeExecution",
          "Events[Simple].CodeExecution.Address = main", RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}},
        {"variable access without its value: all written",
         [] { return W::createDataAccessTrigger("counter", false, "", W::EWrite); },
         {"Scenario = SimpleEvent", "Events[Simple].Event = VariableAccess",
          "Events[Simple].VariableAccess.Start = counter", "Events[Simple].VariableAccess.End = ",
          "Events[Simple].VariableAccess.EntireObject = #0", "Events[Simple].VariableAccess.Access = WR",
          "Events[Simple].VariableAccess.Width = Any", "Events[Simple].VariableAccess.UseData = #0",
          "Events[Simple].VariableAccess.Value = #0", "Events[Simple].VariableAccess.ValueMask = #0",
          RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}},
        {"variable access with width, value and mask",
         [] { return W::createDataAccessTrigger("buf", true, "buf+8", W::ERead, W::EWidth2, 0x1234, 0xFF00); },
         {"Scenario = SimpleEvent", "Events[Simple].Event = VariableAccess",
          "Events[Simple].VariableAccess.Start = buf", "Events[Simple].VariableAccess.End = buf+8",
          "Events[Simple].VariableAccess.EntireObject = #1", "Events[Simple].VariableAccess.Access = RD",
          "Events[Simple].VariableAccess.Width = 2", "Events[Simple].VariableAccess.UseData = #1",
          "Events[Simple].VariableAccess.Value = #4660", "Events[Simple].VariableAccess.ValueMask = #65280",
          RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}},
        {"variable access of any kind and width 4",
         [] { return W::createDataAccessTrigger("x", false, "", W::EReadWrite, W::EWidth4, 1, 0xFFFFFFFF); },
         {"Scenario = SimpleEvent", "Events[Simple].Event = VariableAccess",
          "Events[Simple].VariableAccess.Start = x", "Events[Simple].VariableAccess.End = ",
          "Events[Simple].VariableAccess.EntireObject = #0", "Events[Simple].VariableAccess.Access = Any",
          "Events[Simple].VariableAccess.Width = 4", "Events[Simple].VariableAccess.UseData = #1",
          "Events[Simple].VariableAccess.Value = #1", "Events[Simple].VariableAccess.ValueMask = #4294967295",
          RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}},
        {"AUX edge", [] { return W::createAUXEdgeTrigger(W::EFallingEdge, 3); },
         {"Scenario = SimpleEvent", "Events[Simple].Event = AUX", "Events[Simple].AUX.Event = FallingEdge",
          "Events[Simple].AUX.SignalNumber = #3", "Events[Simple].AUX.Value = #0", "Events[Simple].AUX.Mask = #0",
          RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}},
        {"AUX state: the unset signal number as 0xFFFFFFFF", [] { return W::createAUXStateTrigger(0xF0, 0x30); },
         {"Scenario = SimpleEvent", "Events[Simple].Event = AUX", "Events[Simple].AUX.Event = State",
          "Events[Simple].AUX.SignalNumber = #4294967295", "Events[Simple].AUX.Value = #48",
          "Events[Simple].AUX.Mask = #240", RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}},
        {"program flow of a function",
         [] {
             // A from without a to means a single function: the Range text is derived from which
             // of the two is empty, and the empty To is still written.
             auto w = W::createImmediateTrigger();
             w->setRecordingContent(W::ERecordProgramFlow, "main");
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.Program.Record = 1", "Qualifier.Program.From = main",
          "Qualifier.Program.To = ", "Qualifier.Program.Range = Function", BEFORE, ALL_THE_TIME}},
        {"program flow of a range",
         [] {
             // With both ends given the same content becomes a Range instead of a Function.
             auto w = W::createImmediateTrigger();
             w->setRecordingContent(W::ERecordProgramFlow, "0x100", "0x180");
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.Program.Record = 1", "Qualifier.Program.From = 0x100",
          "Qualifier.Program.To = 0x180", "Qualifier.Program.Range = Range", BEFORE, ALL_THE_TIME}},
        {"all program flow; a to without a from is still all",
         [] {
             // The from decides first: when it is empty the range is All, yet the to is passed on
             // unchanged and appears in its row.
             auto w = W::createImmediateTrigger();
             w->setRecordingContent(W::ERecordProgramFlow, "", "0x180");
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.Program.Record = 1", "Qualifier.Program.From = ",
          "Qualifier.Program.To = 0x180", "Qualifier.Program.Range = All", BEFORE, ALL_THE_TIME}},
        {"data of an object, read",
         [] {
             // For data, a from without a to is called Object, where program flow says Function.
             // The access row follows the range and exists for data only.
             auto w = W::createImmediateTrigger();
             w->setRecordingContent(W::ERecordDataAccess, "counter", "", W::ERead);
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.Data.Record = 1", "Qualifier.Data.From = counter",
          "Qualifier.Data.To = ", "Qualifier.Data.Range = Object", "Qualifier.Data.Access = RD", BEFORE,
          ALL_THE_TIME}},
        {"data of a range, any access by default",
         [] {
             // The access argument is left out here, and its default shows as Any.
             auto w = W::createImmediateTrigger();
             w->setRecordingContent(W::ERecordDataAccess, "0x2000", "0x2010");
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.Data.Record = 1", "Qualifier.Data.From = 0x2000",
          "Qualifier.Data.To = 0x2010", "Qualifier.Data.Range = Range", "Qualifier.Data.Access = Any", BEFORE,
          ALL_THE_TIME}},
        {"all data, written",
         [] {
             // Empty ends select all data, but the access still narrows it to writes.
             auto w = W::createImmediateTrigger();
             w->setRecordingContent(W::ERecordDataAccess, "", "", W::EWrite);
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.Data.Record = 1", "Qualifier.Data.From = ",
          "Qualifier.Data.To = ", "Qualifier.Data.Range = All", "Qualifier.Data.Access = WR", BEFORE,
          ALL_THE_TIME}},
        {"contents add up: program flow, data and messages",
         [] {
             // The contents are set in the reverse of the order in which they are written:
             // messages, data, program flow. The rows still come as Program, Data, OTM, so the
             // tree does not depend on the order of the calls, and a later content does not
             // replace an earlier one.
             auto w = W::createCodeExecTrigger("f");
             w->setRecordingContent(W::ERecordInstrumentationMsgs);
             w->setRecordingContent(W::ERecordDataAccess, "v");
             w->setRecordingContent(W::ERecordProgramFlow, "f");
             return w;
         },
         {"Scenario = SimpleEvent", "Events[Simple].Event = CodeExecution", "Events[Simple].CodeExecution.Address = f",
          RECORD_EVERYTHING, "Qualifier.Program.Record = 1", "Qualifier.Program.From = f", "Qualifier.Program.To = ",
          "Qualifier.Program.Range = Function", "Qualifier.Data.Record = 1", "Qualifier.Data.From = v",
          "Qualifier.Data.To = ", "Qualifier.Data.Range = Object", "Qualifier.Data.Access = Any",
          "Qualifier.OTM.Record = 1", BEFORE, ALL_THE_TIME}},
        {"everything clears what was added",
         [] {
             // Three contents are added first, so that each kind has something to lose. The
             // expected tree is the same as that of a new immediate trigger, without a single
             // Program, Data or OTM row.
             auto w = W::createImmediateTrigger();
             w->setRecordingContent(W::ERecordProgramFlow, "f");
             w->setRecordingContent(W::ERecordInstrumentationMsgs);
             w->setRecordingContent(W::ERecordDataAccess, "v");
             w->setRecordingContent(W::ERecordEverything);
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}},
        {"after the trigger, between two events",
         [] {
             // Both attributes differ from the defaults, so neither BEFORE nor ALL_THE_TIME can
             // appear in the rows.
             auto w = W::createImmediateTrigger();
             w->setRecordingAttibutes(W::ESamplesAfter, W::EBetweenTwoEvents);
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.RecordAround.Around = After",
          "Qualifier.StartStop.StartStop = BetweenEvents"}},
        {"around the trigger",
         [] {
             // Only the offset differs from its default here; the duration is set to the value it
             // would have had anyway.
             auto w = W::createImmediateTrigger();
             w->setRecordingAttibutes(W::ESamplesBeforeAndAfter, W::EAllTheTime);
             return w;
         },
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.RecordAround.Around = Around", ALL_THE_TIME}},
    };
    for (const WizardCase &c : cases) {
        SCOPED_TRACE(c.what);
        const CTraceConfigWizardSPtr wizard = c.make();
        // The whole text is compared, so an extra, a missing or a moved row fails the case.
        // Reading the writes also empties them for the comparison with trigger 1 below.
        EXPECT_EQ(wizardRows(c.rows), written(*wizard));
        // Writing does not change the wizard: a second trigger gets the same.
        EXPECT_EQ(wizardRows(c.rows, 1), written(*wizard, 1));
    }
}

TEST_F(TraceWizardTest, ADocumentNameWithABlankIsWrittenBare)
{
    // The member is set before open() so that the controller and the option paths use the same
    // name.
    m_fileName = "my trace.trd";
    open(m_fileName);
    // The blank stands in the path as it is, without quotes or an escape around the name.
    EXPECT_EQ(wizardRows({"Scenario = Anything", RECORD_EVERYTHING, BEFORE, ALL_THE_TIME}, 0, "my trace.trd"),
              written(*W::createImmediateTrigger()));
}

TEST_F(TraceWizardTest, AnInvalidRecordingContentThrowsAndChangesNothing)
{
    open();
    auto wizard = W::createImmediateTrigger();
    // The wizard gets a content of its own first; on a wizard without contents, a cleared setting
    // could not be told from an untouched one.
    wizard->setRecordingContent(W::ERecordProgramFlow, "main");
    const std::string before = written(*wizard);
    // The ends "x" and "y" differ from "main", so a method that stored them before checking the
    // type would show in the second tree.
    const Thrown e = thrownBy([&] { wizard->setRecordingContent(static_cast<W::ERecordingContent>(4), "x", "y"); });
    EXPECT_EQ(className<IllegalArgumentException>(), e.className);
    EXPECT_EQ("Invalid recording type for trace wizard!", e.description);
    EXPECT_EQ("  __data__:\n    __recordingType__: 4\n", e.data);
    EXPECT_EQ("velm::CTraceConfigWizard::setRecordingContent", e.method);
    // The tree written after the exception must equal the one from before it, with program flow of
    // main still in place.
    EXPECT_EQ(before, written(*wizard));
}

// One invalid enumeration value and the exception it causes. rowsBefore holds what has been
// written when the exception is thrown; it is empty where a text function is called directly and
// no option is involved.
struct EnumErrorCase {
    const char *what;
    std::function<void()> call;
    const char *description;
    const char *data;
    const char *method;
    std::vector<std::string> rowsBefore;
};

TEST_F(TraceWizardTest, InvalidEnumerationsThrowWhenTheirOptionIsReached)
{
    open();
    // The lambdas below hold this by reference. It belongs to m_trace, which has to stay open
    // until the loop has run.
    CIDEController &ide = m_trace->getIDEController();
    // The first three cases call the text functions themselves. The others go through
    // configureOptions, which writes row by row and does not take back what it has written: the
    // access 5 is noticed only after the five rows up to EntireObject, the edge 7 after two.
    const EnumErrorCase cases[] = {
        {"access2Str", [] { W::access2Str(static_cast<W::EAccessType>(3)); },
         "Invalid trace access type for data recording!", "  __data__:\n    __accessType__: 3\n",
         "velm::CTraceConfigWizard::access2Str", {}},
        {"width2Str", [] { W::width2Str(static_cast<W::EDataWidthType>(-1)); }, "Invalid trace data trigger width type!",
         "  __data__:\n    __widthType__: -1\n", "velm::CTraceConfigWizard::width2Str", {}},
        {"edgeType2Str", [] { W::edgeType2Str(static_cast<W::EEdgeType>(3)); }, "Invalid edge type for trace trigger!",
         "  __data__:\n    __edgeType__: 3\n", "velm::CTraceConfigWizard::edgeType2Str", {}},
        {"the access of a variable-access trigger",
         [&] {
             // The factory accepts the value 5 without complaint. The exception comes from turning
             // it into text while the options are written, as the five rows before it show.
             W::createDataAccessTrigger("v", true, "", static_cast<W::EAccessType>(5))->configureOptions(ide, "t.trd", 0);
         },
         "Invalid trace access type for data recording!", "  __data__:\n    __accessType__: 5\n",
         "velm::CTraceConfigWizard::access2Str",
         {"Scenario = SimpleEvent", "Events[Simple].Event = VariableAccess", "Events[Simple].VariableAccess.Start = v",
          "Events[Simple].VariableAccess.End = ", "Events[Simple].VariableAccess.EntireObject = #1"}},
        {"the edge of an AUX trigger",
         [&] { W::createAUXEdgeTrigger(static_cast<W::EEdgeType>(7), 1)->configureOptions(ide, "t.trd", 0); },
         "Invalid edge type for trace trigger!", "  __data__:\n    __edgeType__: 7\n",
         "velm::CTraceConfigWizard::edgeType2Str", {"Scenario = SimpleEvent", "Events[Simple].Event = AUX"}},
        {"the access of the data recorded",
         [&] {
             // The setter checks the kind of content but not the access, so -2 is kept and throws
             // only when the Access row is due, after Range.
             auto w = W::createImmediateTrigger();
             w->setRecordingContent(W::ERecordDataAccess, "v", "", static_cast<W::EAccessType>(-2));
             w->configureOptions(ide, "t.trd", 0);
         },
         "Invalid trace access type for data recording!", "  __data__:\n    __accessType__: -2\n",
         "velm::CTraceConfigWizard::access2Str",
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.Data.Record = 1", "Qualifier.Data.From = v",
          "Qualifier.Data.To = ", "Qualifier.Data.Range = Object"}},
        {"samples offset",
         [&] {
             // The offset is checked by configureOptions itself, which is why that method is named
             // and not a text function. RecordEverything has been written by then.
             auto w = W::createImmediateTrigger();
             w->setRecordingAttibutes(static_cast<W::ESamplesOffset>(3), W::EAllTheTime);
             w->configureOptions(ide, "t.trd", 0);
         },
         "Invalid trace samples offset type!", "  __data__:\n    __offsetType__: 3\n",
         "velm::CTraceConfigWizard::configureOptions", {"Scenario = Anything", RECORD_EVERYTHING}},
        {"recording duration, named as the offset",
         [&] {
             // The offset is valid, so its row is written before the duration fails. A valid value
             // is needed here, since the offset is checked first and would otherwise hide the
             // duration.
             auto w = W::createImmediateTrigger();
             w->setRecordingAttibutes(W::ESamplesAfter, static_cast<W::ERecordingDuration>(2));
             w->configureOptions(ide, "t.trd", 0);
         },
         "Invalid trace recording duration type!", "  __data__:\n    __offsetType__: 2\n",
         "velm::CTraceConfigWizard::configureOptions",
         {"Scenario = Anything", RECORD_EVERYTHING, "Qualifier.RecordAround.Around = After"}},
    };
    for (const EnumErrorCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Thrown e = thrownBy(c.call);
        EXPECT_EQ(className<IllegalArgumentException>(), e.className);
        EXPECT_EQ(c.description, e.description);
        EXPECT_EQ(c.data, e.data);
        EXPECT_EQ(c.method, e.method);
        // Asking for the writes also removes them, so the partial tree of one case does not leak
        // into the next, which uses the same document and trigger.
        EXPECT_EQ(c.rowsBefore.empty() ? std::string() : wizardRows(c.rowsBefore), optionCalls());
    }
}

TEST_F(TraceWizardTest, EnumerationsHaveTheIDEsTexts)
{
    // One row serves three enumerations by their numbers. The width has a fourth value, the other
    // two do not, so they hold a null in the last row. The width text is not the number itself: 3
    // stands for "4", and 0 for "Any".
    const struct {
        int value;
        const char *access;
        const char *width;
        const char *edge;
    } cases[] = {{0, "RD", "Any", "RisingEdge"}, {1, "WR", "1", "FallingEdge"}, {2, "Any", "2", "State"},
                 {3, nullptr, "4", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The access stands for the edge as well, because both are null in the same row. Without
        // this test the value 3 would make access2Str throw.
        if (c.access != nullptr) {
            EXPECT_EQ(c.access, W::access2Str(static_cast<W::EAccessType>(c.value)));
            EXPECT_EQ(c.edge, W::edgeType2Str(static_cast<W::EEdgeType>(c.value)));
        }
        EXPECT_EQ(c.width, W::width2Str(static_cast<W::EDataWidthType>(c.value)));
    }
}

}  // namespace ctraceconfigwizard_test
