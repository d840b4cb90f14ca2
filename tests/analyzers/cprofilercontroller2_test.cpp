// The profiler controller against the simulated IDE: the area lists, the
// sections, the function trigger and the session duration as the document
// options it writes (the journal), the export with its wait and time-out,
// and the bare and quoted document names of a name with a blank.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/cprofilercontroller2.h"
#include "analyzers/cprofilerexportconfig.h"
#include "analyzers/cprofilerformatbase.h"
#include "core/iexception.h"
#include "proffixture.h"
#include "../support/waitevents.h"

using namespace velm;
using namespace velm::test;

namespace {

typedef CProfilerController2 C;

// The journal line of a status read of the document.
const char STATUS_READ[] = "DuvalinkIDE::Document(0x30000000";

// The area tests lean on these names: twice and counter exist here, while the misspelled twcie and
// countr do not. main calls twice for 0, 1 and 2, so a run records twice as a function and returns
// 0 + 2 + 4 = 6.
const char PROGRAM[] =
    "int counter;\n"
    "int twice(int x)\n"
    "{\n"
    "    counter = counter + 1;\n"
    "    return x + x;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    int sum = 0;\n"
    "    for (int i = 0; i < 3; i++) {\n"
    "        sum = sum + twice(i);\n"
    "    }\n"
    "    return sum;\n"
    "}\n";

// Holds only for tests that open the default p.trd, and names its first trigger, which is there as
// soon as the document is opened. The four strings below are built from this one at start-up in
// the order they are written, so it has to stay above them.
const std::string TRIGGER = "/Document/p.trd/Trigger.Items[0].Profiler.";
const std::string EXEC = TRIGGER + "ExecArea";
const std::string DATA = TRIGGER + "DataArea";
const std::string AUX = TRIGGER + "AuxArea";
const std::string PROFILE_DATA = TRIGGER + "ProfileData";

// Each value gets its own semicolon, the last one too, so an empty list gives an empty text while
// a list holding one empty name gives ";".
std::string joined(const StrVector &values)
{
    std::string text;
    for (const std::string &value : values) {
        text += value + ";";
    }
    return text;
}

// Each test opens a document, makes one controller call, and compares the option writes that call
// left in the journal with an exact text. That works because optionCalls() hands out only what was
// written since it was last asked, so a call left undrained would show up in the next comparison.
class ProfilerControllerTest : public ProfilerTest {
protected:
    // Drops the fixture's reference while the test object is still whole, so a controller with no
    // other owner is destroyed before the destruction of the fixture begins.
    void TearDown() override { m_prof.reset(); }

    // The results of the last three calls are dropped on purpose: they empty the records of what
    // opening the document caused, so a test sees only its own calls. On a second open in one test
    // the new controller is built before the old one is released.
    void open(const std::string &fileName = "p.trd")
    {
        m_prof = std::make_shared<C>(m_connection, fileName, "w");
        sent();
        optionCalls();
        recorded();
    }

    // Reads the list back from the IDE instead of trusting the journal, so it shows what the
    // document now holds. Such a read adds nothing to optionCalls(): the step that expects an
    // empty journal runs right after one.
    StrVector names(const std::string &list)
    {
        StrVector values;
        m_prof->getIDEController().getDynamicOptions(list, "Name", values);
        return values;
    }

    CProfilerController2SPtr m_prof;
};

// One step of a sequence on a single document: the call, the number it returns, and the exact
// option writes it makes. An empty calls text means that the step must write nothing.
struct AreaStep {
    const char *what;
    std::function<int(C &)> call;
    int result;
    std::string calls;
};

TEST_F(ProfilerControllerTest, AreaOperationsWriteTheListsAsTheirItemsAndOptions)
{
    open();
    // Stands for calls that return nothing; it differs from the results the other steps expect,
    // which run from -1 to 2. The lambdas can use it without capturing it only because it is a
    // const int with a constant initialiser.
    const int NONE = 99;
    // The steps build on each other, so moving one changes the indices of those after it. Adding
    // returns the item's index, new or found, as in 0 for main and 1 for b. Removing returns 0
    // when something was removed, not the index: the first a goes from item 2 and the state
    // variable from item 1, and both give 0. A missing name gives -1.
    const AreaStep steps[] = {
        {"a new function is appended", [](C &c) { return c.addFunction(0, "main"); }, 0,
         "add " + EXEC + "\n" + EXEC + "[0].Name = main\n"},
        {"the same function again keeps its item and is named again", [](C &c) { return c.addFunction(0, "main"); },
         0, EXEC + "[0].Name = main\n"},
        {"another function", [](C &c) { return c.addFunction(0, "b"); }, 1,
         "add " + EXEC + "\n" + EXEC + "[1].Name = b\n"},
        {"addFunctions skips the listed b and appends a twice",
         [](C &c) {
             // The list holds main and b at this point. b is skipped without even a new Name
             // write, unlike a repeated addFunction. Both a's are added, as items 2 and 3, so a
             // name repeated within the argument is not filtered out.
             c.addFunctions(0, StrVector{"a", "b", "a"});
             return NONE;
         },
         NONE, "add " + EXEC + "\n" + EXEC + "[2].Name = a\nadd " + EXEC + "\n" + EXEC + "[3].Name = a\n"},
        {"removing a missing function writes nothing", [](C &c) { return c.removeFunction(0, "none"); }, -1, ""},
        {"removing the first a", [](C &c) { return c.removeFunction(0, "a"); }, 0, "remove " + EXEC + "[2]\n"},
        {"a variable switches data profiling on",
         [](C &c) { return c.addVariable(0, "counter", C::EDATRegular); }, 0,
         "add " + DATA + "\n" + DATA + "[0].Name = counter\n" + DATA + "[0].Type = Regular\n" + PROFILE_DATA +
             " = TRUE\n"},
        {"a state variable names its definition and where it is",
         [](C &c) { return c.addStateVariable(0, "state", C::EStateDefEnum, "x.h"); }, 1,
         "add " + DATA + "\n" + DATA + "[1].Name = state\n" + DATA + "[1].Type = State\n" + PROFILE_DATA +
             " = TRUE\n" + DATA + "[1].Definition = enum\n" + DATA + "[1].DefinitionLocation = x.h\n"},
        {"a trace message names its message type",
         [](C &c) { return c.addTraceMessage(0, "message", C::EDATLsbExitEntry, C::ESingleData1); }, 2,
         "add " + DATA + "\n" + DATA + "[2].Name = message\n" + DATA + "[2].Type = LSB_Exit_Entry\n" + PROFILE_DATA +
             " = TRUE\n" + DATA + "[2].DataType = SingleData1\n"},
        {"an AUX area switches data profiling on, not AUX",
         [](C &c) { return c.addAuxVariable(0, "signal", C::EDATZeroExitEntry); }, 0,
         "add " + AUX + "\n" + AUX + "[0].Name = signal\n" + AUX + "[0].Type = Zero_Exit_Entry\n" + PROFILE_DATA +
             " = TRUE\n"},
        {"a listed variable keeps its item and takes the new type",
         [](C &c) { return c.addVariable(0, "counter", C::EDATState); }, 0,
         DATA + "[0].Name = counter\n" + DATA + "[0].Type = State\n" + PROFILE_DATA + " = TRUE\n"},
        {"removing a missing variable writes nothing", [](C &c) { return c.removeVariable(0, "none"); }, -1, ""},
        {"removing the state variable", [](C &c) { return c.removeVariable(0, "state"); }, 0,
         "remove " + DATA + "[1]\n"},
        {"all functions",
         [](C &c) {
             // The whole list is cleared by one remove with index -1, not by a remove for each
             // item. ProfileData is left alone, since only the variable calls touch it.
             c.removeAllFunctions(0);
             return NONE;
         },
         NONE, "remove " + EXEC + "[-1]\n"},
        {"all variables switch data profiling off",
         [](C &c) {
             // Only counter and message are left here. The list goes with index -1 as for the
             // functions, and ProfileData is then set to FALSE, undoing the TRUE that each added
             // variable wrote.
             c.removeAllVariables(0);
             return NONE;
         },
         NONE, "remove " + DATA + "[-1]\n" + PROFILE_DATA + " = FALSE\n"},
        {"also when there is none left",
         [](C &c) {
             // The list is already empty, yet the same two writes are made: the call does not look
             // at the list first.
             c.removeAllVariables(0);
             return NONE;
         },
         NONE, "remove " + DATA + "[-1]\n" + PROFILE_DATA + " = FALSE\n"},
    };
    // Entry i is the function list after step i. The variable and AUX steps leave it at
    // "main;b;a;", which proves that they do not touch the code areas; it is empty from the step
    // that removes all functions onwards.
    const char *const functionsAfter[] = {"main;",       "main;",       "main;b;", "main;b;a;a;", "main;b;a;a;",
                                          "main;b;a;",   "main;b;a;",   "main;b;a;", "main;b;a;", "main;b;a;",
                                          "main;b;a;",   "main;b;a;",   "main;b;a;", "",          "", ""};
    // The loop uses one index for both arrays, so a step added without its list would read past
    // the end of functionsAfter. This turns that slip into a build error.
    static_assert(sizeof(functionsAfter) / sizeof(functionsAfter[0]) == sizeof(steps) / sizeof(steps[0]),
                  "one list per step");
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        const AreaStep &step = steps[i];
        SCOPED_TRACE(step.what);
        // The call has to come first, then the journal, then the list, because the journal text
        // covers whatever was written up to the moment it is taken.
        EXPECT_EQ(step.result, step.call(*m_prof));
        EXPECT_EQ(step.calls, optionCalls());
        EXPECT_EQ(functionsAfter[i], joined(names(EXEC)));
    }
    // Removing all variables empties the data areas only. The AUX area signal survives with its
    // type, although ProfileData, which adding it had switched on, is now off. ProfileAUX stays 0
    // throughout, as adding an AUX area never sets it.
    EXPECT_EQ("", joined(names(DATA)));
    EXPECT_EQ("signal;", joined(names(AUX)));
    CIDEController &ide = m_prof->getIDEController();
    EXPECT_EQ("Zero_Exit_Entry", ide.getOptionStr(AUX + "[0].Type"));
    EXPECT_EQ(0, ide.getOptionInt(PROFILE_DATA));
    EXPECT_EQ(0, ide.getOptionInt(TRIGGER + "ProfileAUX"));
}

// Reads the options back through the IDE, where the definition is stored as its text "define" and
// the TRUE written to ProfileData reads as the number 1.
TEST_F(ProfilerControllerTest, AStateVariableIsReadBackWithItsDefinition)
{
    open();
    EXPECT_EQ(0, m_prof->addStateVariable(0, "mode", C::EStateDefDefine, "modes.h"));
    CIDEController &ide = m_prof->getIDEController();
    EXPECT_EQ("State", ide.getOptionStr(DATA + "[0].Type"));
    EXPECT_EQ("define", ide.getOptionStr(DATA + "[0].Definition"));
    EXPECT_EQ("modes.h", ide.getOptionStr(DATA + "[0].DefinitionLocation"));
    EXPECT_EQ(1, ide.getOptionInt(PROFILE_DATA));
}

// A call that must throw, with the description and data text of its exception and the option
// writes made before the throw. An empty data text means that the exception carries none.
struct RefusedCase {
    const char *what;
    std::function<void(C &)> call;
    const char *description;
    std::string data;
    std::string calls;
};

// The cases share one document, and a refused call does not take back the item it has already
// added. The data areas therefore count on: v is item 0, m is 1, t is 2 and s is 3. Reordering the
// cases changes these numbers.
TEST_F(ProfilerControllerTest, InvalidValuesAreRefusedAfterTheItemWasMadeAndNamed)
{
    open();
    // How much is written depends on which value is bad. Function lines are refused before any
    // write. A bad area type is refused after the item and its Name, so no Type appears. A bad
    // message type or state definition is refused later still, when Type and ProfileData are
    // already written. The three static conversions write nothing.
    const RefusedCase cases[] = {
        {"function lines", [](C &c) { c.addFunction(0, "main", true); },
         "Parameter 'isIncludeFunctionLines' has invalid value 'true'. Profiler line info is no longer available "
         "since Corvane 9.12.288.75373.",
         "", ""},
        {"variable type", [](C &c) { c.addVariable(0, "v", static_cast<C::EDataAreaType>(4)); },
         "Invalid value for data area type!", "  __data__:\n    __dataAreaType__: 4\n",
         "add " + DATA + "\n" + DATA + "[0].Name = v\n"},
        {"AUX type", [](C &c) { c.addAuxVariable(0, "s", static_cast<C::EDataAreaType>(-1)); },
         "Invalid value for data area type!", "  __data__:\n    __dataAreaType__: -1\n",
         "add " + AUX + "\n" + AUX + "[0].Name = s\n"},
        {"trace message's area type",
         [](C &c) { c.addTraceMessage(0, "m", static_cast<C::EDataAreaType>(9), C::ESingleData); },
         "Invalid value for data area type!", "  __data__:\n    __dataAreaType__: 9\n",
         "add " + DATA + "\n" + DATA + "[1].Name = m\n"},
        {"trace message type",
         [](C &c) { c.addTraceMessage(0, "t", C::EDATRegular, static_cast<C::ETraceMessageType>(2)); },
         "Invalid value for trace message type!", "  __data__:\n    __traceMsgType__: 2\n",
         "add " + DATA + "\n" + DATA + "[2].Name = t\n" + DATA + "[2].Type = Regular\n" + PROFILE_DATA + " = TRUE\n"},
        {"state definition",
         [](C &c) { c.addStateVariable(0, "s", static_cast<C::EStateVarDefinition>(3), "x.h"); },
         "Invalid value for state var definition type!", "  __data__:\n    __stateVarDef__: 3\n",
         "add " + DATA + "\n" + DATA + "[3].Name = s\n" + DATA + "[3].Type = State\n" + PROFILE_DATA + " = TRUE\n"},
        {"dataAreaType2Str", [](C &) { C::dataAreaType2Str(static_cast<C::EDataAreaType>(-2)); },
         "Invalid value for data area type!", "  __data__:\n    __dataAreaType__: -2\n", ""},
        {"stateVarDef2Str", [](C &) { C::stateVarDef2Str(static_cast<C::EStateVarDefinition>(-1)); },
         "Invalid value for state var definition type!", "  __data__:\n    __stateVarDef__: -1\n", ""},
        {"traceMsgDef2Str", [](C &) { C::traceMsgDef2Str(static_cast<C::ETraceMessageType>(5)); },
         "Invalid value for trace message type!", "  __data__:\n    __traceMsgType__: 5\n", ""},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Thrown e = thrownBy([&] { c.call(*m_prof); });
        EXPECT_EQ(className<IllegalArgumentException>(), e.className);
        EXPECT_EQ(c.description, e.description);
        EXPECT_EQ(c.data, e.data);
        EXPECT_EQ(c.calls, optionCalls());
    }
    // The refused addFunction with function lines left no item behind, unlike the refused variable
    // calls.
    EXPECT_EQ("", joined(names(EXEC)));
}

TEST_F(ProfilerControllerTest, EnumerationsHaveTheIDEsOptionTexts)
{
    // The three enumerations differ in length, so one row serves them all and nullptr marks a
    // value that an enumeration does not have. Those cells must be skipped: the conversions throw
    // for such values, as they do for message type 2 and state definition 3 in the test above.
    const struct {
        int value;
        const char *areaType;
        const char *stateDefinition;
        const char *messageType;
    } cases[] = {{0, "State", "none", "SingleData"},
                 {1, "LSB_Exit_Entry", "define", "SingleData1"},
                 {2, "Zero_Exit_Entry", "enum", nullptr},
                 {3, "Regular", nullptr, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.areaType, C::dataAreaType2Str(static_cast<C::EDataAreaType>(c.value)));
        if (c.stateDefinition != nullptr) {
            EXPECT_EQ(c.stateDefinition, C::stateVarDef2Str(static_cast<C::EStateVarDefinition>(c.value)));
        }
        if (c.messageType != nullptr) {
            EXPECT_EQ(c.messageType, C::traceMsgDef2Str(static_cast<C::ETraceMessageType>(c.value)));
        }
    }
}

TEST_F(ProfilerControllerTest, SectionsAreTriggerNumbersAndTheFunctionTriggerNamesItsEvent)
{
    open();
    const std::string item = "/Document/p.trd/Trigger.Items[0].";
    // The journal shows these values as #1 and #0, while the area calls write TRUE and the session
    // duration a plain 1. The texts are compared exactly, so a change in the form in which a value
    // is passed fails here.
    m_prof->setProfilingSections(0, true, false, true, false);
    EXPECT_EQ(item + "Profiler.ProfileExec = #1\n" + item + "Profiler.ProfileData = #0\n" + item +
                  "Profiler.ProfileOSObjects = #1\n" + item + "Profiler.ProfileAUX = #0\n",
              optionCalls());
    // The complement of the first call, so that each of the four options is seen both on and off.
    m_prof->setProfilingSections(0, false, true, false, true);
    EXPECT_EQ("0", m_prof->getTriggerOption(0, "Profiler.ProfileExec"));
    EXPECT_EQ("1", m_prof->getTriggerOption(0, "Profiler.ProfileData"));
    EXPECT_EQ("0", m_prof->getTriggerOption(0, "Profiler.ProfileOSObjects"));
    EXPECT_EQ("1", m_prof->getTriggerOption(0, "Profiler.ProfileAUX"));
    // Throws away the writes of the second call, which would otherwise be part of the first
    // trigger case's journal.
    optionCalls();

    // The event follows from the name: a function gives Execution, an empty name gives Anything
    // with an empty StartingPoint. The empty name stands between two functions to show that the
    // event also switches back.
    const struct {
        const char *function;
        const char *event;
    } cases[] = {{"main", "Execution"}, {"", "Anything"}, {"twice", "Execution"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        m_prof->setFunctionTrigger(0, c.function);
        EXPECT_EQ(TRIGGER + "StartingPoint = " + c.function + "\n" + TRIGGER + "StartAt.Event = " + c.event + "\n",
                  optionCalls());
        EXPECT_EQ(c.event, m_prof->getTriggerOption(0, "Profiler.StartAt.Event"));
    }
}

// Trigger 0 is set to coverage first, so the checks can tell the new trigger 1 from it: the new
// one has the profiler on and coverage off, while trigger 0 keeps its coverage. A second trigger
// of the same name is refused.
TEST_F(ProfilerControllerTest, CreateTriggerSwitchesProfilerOnAndCoverageOff)
{
    open();
    m_prof->setAnalysisType(0, CAnalyzerDocController::ECoverage);
    const int index = m_prof->createTrigger("prof");
    EXPECT_EQ(1, index);
    EXPECT_EQ("1", m_prof->getTriggerOption(index, "EnableProfiler"));
    EXPECT_EQ("0", m_prof->getTriggerOption(index, "EnableCoverage"));
    EXPECT_EQ("1", m_prof->getTriggerOption(0, "EnableCoverage"));
    EXPECT_EQ(className<IllegalArgumentException>(), classThrownBy([&] { m_prof->createTrigger("prof"); }));
}

// Two options make up one number: the stored milliseconds, read as negative while the limit is
// off. Setting 250 writes both. Setting 0 only switches the limit off, so the stored 250 stays and
// reads as -250. Likewise -7 is never stored: after the 1 before it, the duration reads as -1. The
// steps therefore depend on their order.
TEST_F(ProfilerControllerTest, TheSessionDurationIsNegatedWhileItsLimitIsOff)
{
    open();
    EXPECT_EQ(0, m_prof->getSessionDuration(0));
    const struct {
        int set;
        std::string calls;
        int read;
    } steps[] = {
        {250, TRIGGER + "LimitSessionDuration = 1\n" + TRIGGER + "SessionDuration_ms = 250\n", 250},
        {0, TRIGGER + "LimitSessionDuration = 0\n", -250},
        {1, TRIGGER + "LimitSessionDuration = 1\n" + TRIGGER + "SessionDuration_ms = 1\n", 1},
        {-7, TRIGGER + "LimitSessionDuration = 0\n", -1},
        {2000000000, TRIGGER + "LimitSessionDuration = 1\n" + TRIGGER + "SessionDuration_ms = 2000000000\n",
         2000000000},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.set);
        m_prof->setSessionDuration(0, step.set);
        EXPECT_EQ(step.calls, optionCalls());
        EXPECT_EQ(step.read, m_prof->getSessionDuration(0));
    }
}

// The journal must match the exact spelling of each call: creating a trigger and setting sections
// use the quoted name, while areas, function trigger and session duration use the bare one. The
// new trigger has index 1 and its own area lists, so its first function and first variable both
// get item 0.
TEST_F(ProfilerControllerTest, ANameWithABlankIsQuotedForSectionsAndTriggersButBareForTheAreas)
{
    open("my prof.trd");
    const std::string quoted = "/Document/\"my prof.trd\"/Trigger.Items";
    const std::string bare = "/Document/my prof.trd/Trigger.Items[1].Profiler.";
    EXPECT_EQ(1, m_prof->createTrigger("second"));
    EXPECT_EQ("add " + quoted + "\n" + quoted + "[1].Name = second\n" + quoted + "[1].EnableProfiler = #1\n" +
                  quoted + "[1].EnableCoverage = #0\n",
              optionCalls());
    m_prof->setProfilingSections(1, true, true, false, false);
    EXPECT_EQ(quoted + "[1].Profiler.ProfileExec = #1\n" + quoted + "[1].Profiler.ProfileData = #1\n" + quoted +
                  "[1].Profiler.ProfileOSObjects = #0\n" + quoted + "[1].Profiler.ProfileAUX = #0\n",
              optionCalls());
    EXPECT_EQ(0, m_prof->addFunction(1, "main"));
    EXPECT_EQ(0, m_prof->addVariable(1, "counter", C::EDATRegular));
    m_prof->setFunctionTrigger(1, "main");
    m_prof->setSessionDuration(1, 40);
    EXPECT_EQ("add " + bare + "ExecArea\n" + bare + "ExecArea[0].Name = main\n" + "add " + bare + "DataArea\n" +
                  bare + "DataArea[0].Name = counter\n" + bare + "DataArea[0].Type = Regular\n" + bare +
                  "ProfileData = TRUE\n" + bare + "StartingPoint = main\n" + bare + "StartAt.Event = Execution\n" +
                  bare + "LimitSessionDuration = 1\n" + bare + "SessionDuration_ms = 40\n",
              optionCalls());
    // Both forms name the same options.
    EXPECT_EQ("main", m_prof->getIDEController().getOptionStr(quoted + "[1].Profiler.ExecArea[0].Name"));
    EXPECT_EQ("1", m_prof->getTriggerOption(1, "Profiler.ProfileData"));
    EXPECT_EQ(40, m_prof->getSessionDuration(1));
}

TEST_F(ProfilerControllerTest, ExportWritesTheOptionsThenExportsToTheConfiguredFile)
{
    open();
    load(PROGRAM);
    m_prof->setAnalysisType(0, CAnalyzerDocController::EProfiler);
    m_prof->addFunction(0, "twice");
    m_prof->start();
    runToEnd();
    m_prof->stop();
    ASSERT_TRUE(m_prof->waitUntilLoaded(3000, 10));
    // Empties the records of loading, running and stopping before the export begins.
    sent();
    optionCalls();
    const std::string file = m_folder.path() + "/out.xml";
    // No formatter is set, yet after the export the caller's own config object has one, and its
    // format is XML.
    CProfilerExportConfig config;
    config.setFileName(file);
    m_prof->exportData(config);
    const std::string journal = m_sim.journal();
    const size_t domain = journal.find("/Document/p.trd/Export.Domain\", {in=\"Profiler\"");
    const size_t exportCall =
        journal.find("DuvalinkIDE::Document(0x60000000, \"p.trd\", \"" + file + "\", 4294967295)");
    // Both positions must be checked before they are compared. npos is the largest size_t, so a
    // missing export call would otherwise count as coming after the domain and pass the order
    // check.
    ASSERT_NE(std::string::npos, domain);
    ASSERT_NE(std::string::npos, exportCall);
    EXPECT_LT(domain, exportCall);
    ASSERT_TRUE(config.getFormatter() != nullptr);
    EXPECT_EQ(CProfilerFormatBase::EFmtXML, config.getFormatter()->getExportFormat());
    EXPECT_NE(std::string::npos, readFile(file).find("twice"));
}

// Each case adds the valid area twice before the misspelled one, so the start fails because of the
// one bad name and not for want of a good area. The failed start must also leave the profiler
// inactive.
TEST_F(ProfilerControllerTest, AStartWithAnAreaThatNamesNothingFailsNamingIt)
{
    load(PROGRAM);
    const std::pair<std::function<void(C &)>, std::string> cases[] = {
        {[](C &prof) { prof.addFunction(0, "twcie"); },
         "The profiler's code area names nothing of the downloaded program: 'twcie'."},
        {[](C &prof) { prof.addVariable(0, "countr", C::EDATRegular); },
         "The profiler's data area names nothing of the downloaded program: 'countr'."},
    };
    int document = 0;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.second);
        // A fresh document for each case, misspelled1.trd and then misspelled2.trd, keeps the
        // first case's bad code area out of the second, whose message must name the data area.
        open("misspelled" + std::to_string(++document) + ".trd");
        m_prof->setAnalysisType(0, CAnalyzerDocController::EProfiler);
        m_prof->addFunction(0, "twice");
        each.first(*m_prof);
        const Thrown e = thrownBy([&] { m_prof->start(); });
        EXPECT_EQ(className<IOException>(), e.className);
        EXPECT_NE(std::string::npos, e.description.find(each.second)) << e.description;
        EXPECT_FALSE(m_prof->isActive());
    }
}

TEST_F(ProfilerControllerTest, ExportWaitsWhileTheDocumentTurnsIdleWithinThreeSeconds)
{
    open();
    load(PROGRAM);
    m_prof->setAnalysisType(0, CAnalyzerDocController::EProfiler);
    m_prof->addFunction(0, "twice");
    // The next four status answers are busy. That the export below still meets all four shows that
    // starting, running and stopping use none of them up.
    ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 4));
    m_prof->start();
    runToEnd();
    m_prof->stop();
    const std::string pause = WaitEvents::sleepOf(200);
    std::vector<std::string> events;
    const auto begin = std::chrono::steady_clock::now();
    const std::string file = m_folder.path() + "/waited.xml";
    CProfilerExportConfig config;
    {
        // The block limits the recording to the export: it begins just before the call, and the
        // events are taken before the recorder goes out of scope.
        WaitEvents waiting(m_sim, {STATUS_READ});
        m_prof->exportData(config.setFileName(file));
        events = waiting.take();
    }
    const auto waited = std::chrono::steady_clock::now() - begin;
    // Four pauses of 200 ms make about 800 ms; the bound of 600 ms leaves room for timing, and the
    // exact number of pauses is checked by the event list.
    EXPECT_GE(waited, std::chrono::milliseconds(600));
    // A sleep of 200 ms after each of the four busy answers, none once the
    // document is idle.
    EXPECT_EQ(std::vector<std::string>({STATUS_READ, pause, STATUS_READ, pause, STATUS_READ, pause, STATUS_READ,
                                        pause, STATUS_READ, STATUS_READ}),
              events);
    EXPECT_NE(std::string::npos, readFile(file).find("twice"));
}

TEST_F(ProfilerControllerTest, ExportOfADocumentBusyLongerThanThreeSecondsTimesOutWithItsOptionsWritten)
{
    open();
    // At one read every 200 ms, 1000 busy answers would last about 200 seconds, far beyond the
    // three-second limit, so the document cannot turn idle during this test.
    ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 1000));
    m_prof->start();
    m_prof->stop();
    CProfilerExportConfig config;
    config.setFileName("late.csv").setFormatter(std::make_shared<CProfilerCSVExportFormat>());
    sent();
    optionCalls();
    const std::string pause = WaitEvents::sleepOf(200);
    std::vector<std::string> events;
    const auto begin = std::chrono::steady_clock::now();
    Thrown e;
    {
        WaitEvents waiting(m_sim, {STATUS_READ});
        e = thrownBy([&] { m_prof->exportData(config); });
        events = waiting.take();
    }
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(className<TimeoutException>(), e.className);
    EXPECT_EQ("Profiler is still busy. Call CProfilerController::waitUntilLoaded() before export.", e.description);
    std::string shown = config.toString();
    // The exception shows the config nested in its data, so each line after the first is indented
    // by six blanks, the first getting its blanks from the expected text below. The search goes on
    // behind the line break just handled; the inserted blanks contain none, so the loop ends.
    for (size_t end = shown.find('\n'); end != std::string::npos; end = shown.find('\n', end + 1)) {
        shown.insert(end + 1, "      ");
    }
    EXPECT_EQ("  __data__:\n    __exportConfig__: \n      " + shown + "\n", e.data);
    EXPECT_EQ(0u, shown.find("fileName: late.csv\n      exportFormat: CSV\n"));
    // The bound is 100 ms short of the three seconds, to allow for timing.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    // Polled every 200 ms, and the busy answer after the time-out is the last:
    // the same answer once more refuses the export.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(STATUS_READ, events.back());
    // The last read follows the one before it without a pause, so it is taken off and pollsOf gets
    // only the reads with pauses between them. back() and pop_back() need a non-empty list, hence
    // the ASSERT above.
    events.pop_back();
    EXPECT_NE(0u, WaitEvents::pollsOf(events, STATUS_READ, pause)) << ::testing::PrintToString(events);
    // Format and domain are written before the wait, so they stay in the document although the
    // export fails. The call with 0x60000000, which the successful export sends, must not appear.
    const std::string calls = optionCalls();
    EXPECT_NE(std::string::npos, calls.find("/Document/p.trd/ProfilerExport.Export.Type = CSV\n"));
    EXPECT_NE(std::string::npos, calls.find("/Document/p.trd/Export.Domain = Profiler\n"));
    EXPECT_EQ(std::string::npos, sent().find("0x60000000"));
}

}  // namespace
