// The coverage controller against the simulated IDE: areas, scope and the
// two switches as document options, the export with its options and its
// wait, merging saved recordings, and the refusal of ".ccv" names.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoverageexportconfig.h"
#include "core/iexception.h"
#include "covfixture.h"
#include "../support/waitevents.h"

using namespace velm;
using namespace velm::test;

namespace ccoveragecontroller2_test {
namespace {

// Drives a coverage controller against the simulated IDE and judges it by what comes out: option
// writes, IDE calls, recorded script lines and exceptions. A test opens a document through the
// fixture, performs an action, then compares the text gathered since the last look. Reading that
// text also empties it, so tests call sent() or recorded() with the result ignored just before the
// step under test. Tests of export and merging first record a real run of PROGRAM, since they need
// coverage data.
typedef CCoverageController2 C;

// The journal line of a status read of the document.
const char STATUS_READ[] = "DuvalinkIDE::Document(0x30000000";

// The loop calls twice() with 0, 1 and 2, so sum becomes 0, 2 and then 6. The area tests rely on
// the function names "main" and "twice".
const char PROGRAM[] =
    "int twice(int x)\n"
    "{\n"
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

// The path holds the default document name of open() and trigger 0, so it does not fit a document
// opened under another name.
const std::string AREAS = "/Document/t.trd/Trigger.Items[0].Coverage.Include";

// Puts ";" after each value, so order, duplicates and an empty list all show in one comparison:
// {"main", "twice"} gives "main;twice;" and no values give "".
std::string names(const StrVector &values)
{
    std::string text;
    for (const std::string &value : values) {
        text += value + ";";
    }
    return text;
}

class CoverageControllerTest : public CoverageTest {
protected:
    void TearDown() override { m_cov.reset(); }

    // Drops the calls and script lines of the creation, so a test sees only what it causes itself.
    // A test about the creation has to construct the controller directly.
    void open(const std::string &fileName = "t.trd", const std::string &mode = "w")
    {
        m_cov = std::make_shared<C>(m_connection, fileName, mode);
        sent();
        recorded();
    }

    // Records one run of PROGRAM with coverage on trigger 0.
    void recordRun(CAnalyzerDocController &doc)
    {
        load(PROGRAM);
        doc.setAnalysisType(0, CAnalyzerDocController::ECoverage);
        doc.start();
        runToEnd();
        doc.stop();
        // A failed ASSERT here leaves only this helper. The calling test carries on, with a
        // recording that may be incomplete.
        ASSERT_TRUE(doc.waitUntilLoaded(3000, 10));
    }

    std::string exportTo(const std::string &fileName)
    {
        m_cov->exportData(CCoverageExportConfig().setFileName(m_folder.path() + "/" + fileName));
        return readFile(m_folder.path() + "/" + fileName);
    }

    CCoverageController2SPtr m_cov;
};

TEST_F(CoverageControllerTest, AreasAreAListOfNamesWithTypes)
{
    open();
    // One row is one step on the same document. The rows build on each other, so reordering them
    // or inserting one changes the expected values of the rows after it.
    struct Step {
        const char *what;
        std::function<int()> call;
        // For addArea the index of the item in the list. For removeArea 1 if an item went, 0 if
        // the first item of that name has another type, and -1 if no item has the name.
        int result;
        const char *functions; // getAreas of the function type afterwards
        const char *modules;
    };
    // After the four additions the list is main/Function, main/Module, twice/Function. The index
    // counts items of both types together, which is why the second function gets 2. Removing
    // module "main" gives 0 at first, because the function comes first in the list; once that is
    // gone, the same call gives 1.
    const Step steps[] = {
        {"add function main", [&] { return m_cov->addArea(0, C::EAreaFunction, "main"); }, 0, "main;", ""},
        {"same again is the same item", [&] { return m_cov->addArea(0, C::EAreaFunction, "main"); }, 0, "main;", ""},
        {"module of that name is a second item", [&] { return m_cov->addArea(0, C::EAreaModule, "main"); }, 1,
         "main;", "main;"},
        {"another function", [&] { return m_cov->addArea(0, C::EAreaFunction, "twice"); }, 2, "main;twice;",
         "main;"},
        {"remove missing", [&] { return m_cov->removeArea(0, C::EAreaFunction, "none"); }, -1, "main;twice;",
         "main;"},
        {"first main is a function: module not removed",
         [&] { return m_cov->removeArea(0, C::EAreaModule, "main"); }, 0, "main;twice;", "main;"},
        {"remove function main", [&] { return m_cov->removeArea(0, C::EAreaFunction, "main"); }, 1, "twice;",
         "main;"},
        {"now the module goes", [&] { return m_cov->removeArea(0, C::EAreaModule, "main"); }, 1, "twice;", ""},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.result, step.call());
        // Fresh vectors for each step, because getAreas adds to what a vector already holds.
        StrVector functions;
        StrVector modules;
        m_cov->getAreas(0, C::EAreaFunction, functions);
        m_cov->getAreas(0, C::EAreaModule, modules);
        EXPECT_EQ(step.functions, names(functions));
        EXPECT_EQ(step.modules, names(modules));
    }
    // Only twice/Function is left, and it has moved from index 2 to index 0 as the two items
    // before it were removed.
    EXPECT_EQ(1, m_cov->getIDEController().getDynamicOptionSize(AREAS));
    EXPECT_EQ("Function", m_cov->getIDEController().getOptionStr(AREAS + "[0].Type"));
}

TEST_F(CoverageControllerTest, AddingAnExistingAreaRewritesItsTwoValuesAndAddingANewOneAppends)
{
    open();
    m_cov->addArea(0, C::EAreaFunction, "main");
    // Forgets the writes of the first addition, so the next comparison shows only those of the
    // repeated one.
    sent();
    EXPECT_EQ(0, m_cov->addArea(0, C::EAreaFunction, "main"));
    EXPECT_EQ(AREAS + "[0].Name = main\n" + AREAS + "[0].Type = Function\n", optionWrites());
    // The name is known but the type is not, so the pair counts as new and goes to index 1. Item 0
    // is not written again.
    EXPECT_EQ(1, m_cov->addArea(0, C::EAreaImage, "main"));
    EXPECT_EQ(AREAS + "[1].Name = main\n" + AREAS + "[1].Type = Image\n", optionWrites());
}

TEST_F(CoverageControllerTest, RemovingUnderAFirstItemOfAnotherTypeKeepsALaterMatch)
{
    open();
    m_cov->addArea(0, C::EAreaModule, "main");
    m_cov->addArea(0, C::EAreaFunction, "main");
    // The search by name stops at item 0, a module, and the differing type ends the call with 0.
    // The function at index 1 would match but is not reached.
    EXPECT_EQ(0, m_cov->removeArea(0, C::EAreaFunction, "main"));
    StrVector functions;
    m_cov->getAreas(0, C::EAreaFunction, functions);
    EXPECT_EQ("main;", names(functions));
}

TEST_F(CoverageControllerTest, GetAreasAppendsToWhatTheVectorHolds)
{
    open();
    m_cov->addArea(0, C::EAreaRange, "0x100-0x200");
    m_cov->addArea(0, C::EAreaFolder, "src");
    // The vector starts with a foreign entry and is passed twice. "kept" must survive and the
    // range must appear twice, while the folder "src" is filtered out by its type.
    StrVector ranges(1, "kept");
    m_cov->getAreas(0, C::EAreaRange, ranges);
    m_cov->getAreas(0, C::EAreaRange, ranges);
    EXPECT_EQ("kept;0x100-0x200;0x100-0x200;", names(ranges));
}

TEST_F(CoverageControllerTest, AnInvalidAreaTypeIsRefusedBeforeAnythingIsWritten)
{
    open();
    m_cov->addArea(0, C::EAreaFunction, "main");
    const C::ECoverageAreaType bad = static_cast<C::ECoverageAreaType>(5);
    sent();
    // The calls reach the type conversion in different ways. The removal gets there only because
    // an item named "main" exists, which is why it was added above.
    for (const auto &call : std::vector<std::function<void()>>{
             [&] { m_cov->addArea(0, bad, "twice"); },
             [&] {
                 StrVector ignored;
                 m_cov->getAreas(0, bad, ignored);
             },
             [&] { m_cov->removeArea(0, bad, "main"); },
             [&] { C::areaType2Str(static_cast<C::ECoverageAreaType>(-1)); }}) {
        const Thrown e = thrownBy(call);
        EXPECT_EQ(className<IllegalArgumentException>(), e.className);
        EXPECT_EQ("Invalid value for coverage area type!", e.description);
        EXPECT_NE(std::string::npos, e.data.find("__areaType__: "));
    }
    // An addition that wrote the name before converting the type would leave a half-made item and
    // show up here.
    EXPECT_EQ("", optionWrites());
    // Without an item of the name nothing is converted.
    EXPECT_EQ(-1, m_cov->removeArea(0, bad, "none"));
    EXPECT_EQ(1, m_cov->getIDEController().getDynamicOptionSize(AREAS));
}

TEST_F(CoverageControllerTest, RemoveAllAreasEmptiesTheList)
{
    open();
    m_cov->addArea(0, C::EAreaFunction, "main");
    // The second item has another type, so the test also shows that clearing takes no account of
    // types.
    m_cov->addArea(0, C::EAreaModule, "prog.c");
    m_cov->removeAllAreas(0);
    EXPECT_EQ(0, m_cov->getIDEController().getDynamicOptionSize(AREAS));
}

TEST_F(CoverageControllerTest, ScopesAreWrittenAsTheirTextsAndReadBackExactly)
{
    open();
    const struct {
        C::ECoverageScope scope;
        const char *text;
    } cases[] = {{C::EScopeEntireMemory, "AllMemory"},
                 {C::EScopeCustom, "Custom"},
                 {C::EScopeAllDownloadedCode, "DownloadedCode"}};
    const std::string option = "/Document/t.trd/Trigger.Items[0].Coverage.Scope";
    // The comparison with a single write line works because optionWrites() hands out only what is
    // new since the round before. The reads by getScope() add no writes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        m_cov->setScope(0, c.scope);
        EXPECT_EQ(option + " = " + c.text + "\n", optionWrites());
        EXPECT_EQ(c.scope, m_cov->getScope(0));
        EXPECT_EQ(c.text, C::scope2Str(c.scope));
        EXPECT_EQ(c.scope, C::scope2Enum(c.text));
    }

    // The value is converted to its text before the option is written, so the exception comes with
    // no write at all.
    const Thrown badScope = thrownBy([&] { m_cov->setScope(0, static_cast<C::ECoverageScope>(3)); });
    EXPECT_EQ(className<IllegalArgumentException>(), badScope.className);
    EXPECT_EQ("Invalid value for coverage scope!", badScope.description);
    EXPECT_EQ("  __data__:\n    __scope__: 3\n", badScope.data);
    EXPECT_EQ("", optionWrites());

    // The texts must match exactly: these differ from a valid one by case, by a trailing blank, by
    // being empty and by being only the beginning of "AllMemory".
    const struct {
        const char *text;
    } badTexts[] = {{"custom"}, {"Custom "}, {""}, {"All"}};
    for (const auto &c : badTexts) {
        SCOPED_TRACE(c.text);
        // Set directly in the simulated IDE, because setScope() can write only the valid texts.
        ASSERT_TRUE(m_sim.setRawOption(m_ide.processId, option, c.text));
        const Thrown e = thrownBy([&] { m_cov->getScope(0); });
        EXPECT_EQ(className<IllegalArgumentException>(), e.className);
        EXPECT_EQ("Invalid value for coverage scope string!", e.description);
        EXPECT_EQ(std::string("  __data__:\n    __scopeStr__: ") + c.text + "\n", e.data);
    }
}

TEST_F(CoverageControllerTest, TheAssemblyAndUnreachableCodeSwitchesAreBoolOptions)
{
    open();
    const std::string assembly = "/Document/t.trd/Trigger.Items[0].Coverage.Assembly";
    // This path has no trigger index: the switch belongs to the whole document, which is why its
    // setter and getter take no trigger, unlike the assembly switch.
    const std::string unreachable = "/Document/t.trd/Options.Coverage.RemoveNonReachableCode";
    // The two switches get opposite values in each round, so mixing up their options would fail.
    // The order true, false, true covers a change in both directions.
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        m_cov->setProvideAssemblerInfo(0, on);
        m_cov->setIgnoreUnreachableCode(!on);
        EXPECT_EQ(assembly + " = " + (on ? "1" : "0") + "\n" + unreachable + " = " + (on ? "0" : "1") + "\n",
                  optionWrites());
        EXPECT_EQ(on, m_cov->isProvideAssemblerInfo(0));
        EXPECT_EQ(!on, m_cov->isIgnoreUnreachableCode());
    }
}

TEST_F(CoverageControllerTest, CreateTriggerRecordsItsCallAndEnablesCoverageOnly)
{
    open();
    // The document already has a trigger at index 0, so the new one gets index 1.
    const int index = m_cov->createTrigger("cov");
    EXPECT_EQ(1, index);
    EXPECT_EQ("1", m_cov->getTriggerOption(index, "EnableCoverage"));
    EXPECT_EQ("0", m_cov->getTriggerOption(index, "EnableProfiler"));
    // Its line replays as an analyzer document's: the option lines after it
    // make the coverage trigger.
    const std::string lines = recorded();
    // Position 0 means that the creating line is the very first one recorded. The option lines
    // have to follow it, as they refer to the trigger it makes.
    EXPECT_EQ(0u, lines.find("analyzer_docCtrl_t_trd.createTrigger(\"cov\");\n"));
    EXPECT_NE(std::string::npos, lines.find("Trigger.Items[1].EnableCoverage\", 1);\n")) << lines;
}

TEST_F(CoverageControllerTest, TheDocumentIsAnAnalyzerDocumentAndTheDestructorLeavesAComment)
{
    // Built without open(), which would throw away the very calls and lines compared here.
    m_cov = std::make_shared<C>(m_connection, "t.trd", "w");
    EXPECT_EQ("DuvalinkIDE::Document(0x100000D, \"t.trd\", NULL, 0)\n"
              "DuvalinkIDE::Document(0xC0000000, \"t.trd\", NULL, 0)\n"
              "DuvalinkIDE::Document(0xA0000000, \"t.trd\", NULL, 1)\n",
              sent());
    const std::string creation = recorded();
    EXPECT_NE(std::string::npos,
              creation.find("analyzer_docCtrl_t_trd = vc.CAnalyzerDocCtrl(cmgr, "
                            "velmora.connect.CAnalyzerDocController.ANALYZER, \"t.trd\", \"w\")\n"));
    m_cov.reset();
    // Destructors run from the derived class to the base class, so the coverage comment comes
    // before the analyzer comment.
    EXPECT_EQ(0u, recorded().find("# Dtor: ~CCoverageController\n# Dtor: ~CAnalyzerDocController\n"));
}

TEST_F(CoverageControllerTest, ExportWritesTheOptionsThenExportsToTheConfiguredFile)
{
    open();
    recordRun(*m_cov);
    sent();
    recorded();
    const std::string file = m_folder.path() + "/out.xml";
    m_cov->exportData(CCoverageExportConfig().setFileName(file));
    const std::string journal = m_sim.journal();
    // The last option call is compared with the export call, so one option written after the
    // export is enough to fail. If no option call existed, rfind would give npos, the largest
    // value, and the comparison would fail too.
    const size_t lastOption = journal.rfind("DuvalinkIDE3::Option(");
    const size_t exportCall = journal.find("DuvalinkIDE::Document(0x60000000, \"t.trd\", \"" + file + "\", 4294967295)");
    ASSERT_NE(std::string::npos, exportCall);
    EXPECT_LT(lastOption, exportCall);
    // The lines of the export options come first, so that a replay of the
    // call's line exports with them.
    const std::string lines = recorded();
    const size_t fileNameLine = lines.find("Coverage.Export.FileName\", \"" + file + "\");\n");
    ASSERT_NE(std::string::npos, fileNameLine);
    EXPECT_LT(fileNameLine, lines.find("analyzer_docCtrl_t_trd.exportData();\n"));
    EXPECT_NE(std::string::npos, readFile(file).find("<fn"));
}

TEST_F(CoverageControllerTest, ExportWaitsWhileTheDocumentTurnsIdleWithinThreeSeconds)
{
    open();
    load(PROGRAM);
    // The next four status answers say busy and the fifth says idle, which fixes the number of
    // pauses expected below.
    ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 4));
    m_cov->start();
    runToEnd();
    m_cov->stop();
    const std::string pause = WaitEvents::sleepOf(200);
    std::vector<std::string> events;
    const auto begin = std::chrono::steady_clock::now();
    const std::string file = m_folder.path() + "/waited.xml";
    {
        // The events are gathered only inside this block, so the status reads and sleeps of the
        // preparation above stay out of the list.
        WaitEvents waiting(m_sim, {STATUS_READ});
        m_cov->exportData(CCoverageExportConfig().setFileName(file));
        events = waiting.take();
    }
    const auto waited = std::chrono::steady_clock::now() - begin;
    // Four pauses of 200 ms make 800 ms. The lower limit leaves room for timing differences and
    // still proves that the export waited.
    EXPECT_GE(waited, std::chrono::milliseconds(600));
    // A sleep of 200 ms after each of the four busy answers, none once the
    // document is idle.
    EXPECT_EQ(std::vector<std::string>({STATUS_READ, pause, STATUS_READ, pause, STATUS_READ, pause, STATUS_READ,
                                        pause, STATUS_READ, STATUS_READ}),
              events);
    EXPECT_NE(std::string::npos, readFile(file).find("<coverage"));
}

TEST_F(CoverageControllerTest, ExportOfADocumentBusyLongerThanThreeSecondsTimesOut)
{
    open();
    // At one answer every 200 ms, 1000 busy answers would last about 200 seconds, so the wait of
    // three seconds ends long before the document turns idle.
    ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 1000));
    m_cov->start();
    m_cov->stop();
    CCoverageExportConfig config;
    // A file name and a format are set so that both can be found again in the exception's data.
    config.setFileName("late.xml").setFormatter(std::make_shared<CCoverageCSVExportFormat>());
    sent();
    const std::string pause = WaitEvents::sleepOf(200);
    std::vector<std::string> events;
    const auto begin = std::chrono::steady_clock::now();
    Thrown e;
    {
        WaitEvents waiting(m_sim, {STATUS_READ});
        e = thrownBy([&] { m_cov->exportData(config); });
        events = waiting.take();
    }
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(className<TimeoutException>(), e.className);
    EXPECT_EQ("Coverage is still active. Call CCoverageController2::waitUntilLoaded() before export.",
              e.description);
    EXPECT_EQ(0u, e.data.find("  __data__:\n    __exportConfig__: "));
    EXPECT_NE(std::string::npos, e.data.find("fileName: late.xml"));
    EXPECT_NE(std::string::npos, e.data.find("exportFormat: CSV"));
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    // Polled every 200 ms, and the busy answer after the time-out is the last:
    // the same answer once more refuses the export.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(STATUS_READ, events.back());
    // The last read has no pause after it and would break the regular alternation of read and
    // sleep that is checked next.
    events.pop_back();
    EXPECT_NE(0u, WaitEvents::pollsOf(events, STATUS_READ, pause)) << ::testing::PrintToString(events);
    // The export call carries this number, so its absence shows that the time-out came before any
    // export was tried.
    EXPECT_EQ(std::string::npos, sent().find("0x60000000"));
}

// A file the IDE cannot write is a file error naming the file, not a failed
// memory access.
TEST_F(CoverageControllerTest, AnExportIntoAMissingFolderFailsAsAFileError)
{
    open();
    recordRun(*m_cov);
    const std::string file = m_folder.path() + "/no/such/folder/cov.xml";
    const Thrown e = thrownBy([&] { m_cov->exportData(CCoverageExportConfig().setFileName(file)); });
    // The text is searched in description and data together, so the test does not depend on which
    // of them carries it.
    EXPECT_EQ(className<IOException>(), e.className);
    EXPECT_NE(std::string::npos, (e.description + e.data).find("Can not write the file: " + file))
        << e.description << e.data;
}

TEST_F(CoverageControllerTest, AStartWithACustomAreaThatNamesNothingFailsNamingIt)
{
    open();
    load(PROGRAM);
    m_cov->setAnalysisType(0, CAnalyzerDocController::ECoverage);
    m_cov->setScope(0, C::EScopeCustom);
    // Misspelt on purpose: the program has "twice", so this area matches no function. The area is
    // accepted when added, and only the start refuses it.
    m_cov->addArea(0, C::EAreaFunction, "twcie");
    const Thrown e = thrownBy([&] { m_cov->start(); });
    EXPECT_EQ(className<IOException>(), e.className);
    EXPECT_NE(std::string::npos,
              e.description.find("The coverage function area names nothing of the downloaded program: 'twcie'."))
        << e.description;
    EXPECT_FALSE(m_cov->isActive());
}

TEST_F(CoverageControllerTest, MergeSendsEachFileThenTheEndAndStopsAtTheFirstRefusal)
{
    open("merged.trd");
    const std::string service = "/Document/merged.trd/MergeCoverageResults";
    {
        // The source recording lives in its own block, so its controller is gone before the merge
        // reads the saved file.
        CAnalyzerDocController saved(m_connection, CAnalyzerDocController::ANALYZER, m_folder.path() + "/a.trd", "w");
        recordRun(saved);
        saved.save();
    }
    const std::string good = m_folder.path() + "/a.trd";
    const std::string missing = m_folder.path() + "/missing.trd";
    sent("DuvalinkIDE3::Option");

    // Without files nothing is sent, not even the closing call with the empty input.
    m_cov->merge(StrVector());
    EXPECT_EQ("", sent("DuvalinkIDE3::Option"));

    m_cov->merge(StrVector{good});
    const std::string calls = sent("DuvalinkIDE3::Option");
    EXPECT_NE(std::string::npos, calls.find("\"" + service + "\", {in=\"Path: " + good + "\""));
    EXPECT_NE(std::string::npos, calls.find("\"" + service + "\", {in=\"\""));
    EXPECT_LT(calls.find("Path: "), calls.find("{in=\"\""));

    // The missing file comes first, so its refusal must keep both the good file and the closing
    // call from being sent.
    const Thrown refused = thrownBy([&] { m_cov->merge(StrVector{missing, good}); });
    EXPECT_EQ(className<IOException>(), refused.className);
    EXPECT_EQ("Merging failed!", refused.description);
    EXPECT_EQ(0u, refused.data.find("  __data__:\n    __srcFileName__: " + missing +
                                    "\n    __destFileName__: merged.trd\n    __retVal__: Result: FALSE\n"
                                    "    __error__: "));
    const std::string refusedCalls = sent("DuvalinkIDE3::Option");
    EXPECT_NE(std::string::npos, refusedCalls.find("Path: " + missing));
    EXPECT_EQ(std::string::npos, refusedCalls.find("Path: " + good));
    EXPECT_EQ(std::string::npos, refusedCalls.find("{in=\"\""));

    // The end answered without a reply.
    m_sim.failNext("DuvalinkIDE3::Option(0x40000F0, \"\", \"" + service + "\", {in=\"\"", S_OK, "merge store full");
    // The planned failure matches only the call with empty input, so the file's own call still
    // succeeds. The closing call returns S_OK but no reply, hence the empty __retVal__: success is
    // judged by the reply, not by the result code alone.
    const Thrown end = thrownBy([&] { m_cov->merge(StrVector{good}); });
    EXPECT_EQ(className<IOException>(), end.className);
    EXPECT_EQ("End of merging failed!", end.description);
    EXPECT_EQ("  __data__:\n    __destFileName__: merged.trd\n    __retVal__: \n    __error__: merge store full\n",
              end.data);
}

struct CcvCase {
    const char *fileName;
    bool refused;
};

TEST_F(CoverageControllerTest, CcvNamesAreRefusedBeforeTheDocumentIsTouched)
{
    // Only the last extension counts, in any case of letters. "old.ccv.trd" ends in another one
    // and "ccv" has no dot, so both pass, while ".ccv" is refused although nothing stands before
    // the dot.
    const CcvCase cases[] = {{"old.ccv", true}, {"old.CCV", true}, {"old.Ccv", true},
                             {"old.ccv.trd", false}, {"ccv", false}, {".ccv", true}};
    for (const CcvCase &c : cases) {
        SCOPED_TRACE(c.fileName);
        sent();
        recorded();
        if (c.refused) {
            const Thrown e = thrownBy([&] { C(m_connection, c.fileName, "w"); });
            EXPECT_EQ(className<IllegalArgumentException>(), e.className);
            EXPECT_EQ("Coverage file names with extension '.ccv' have been deprecated. Please change extension to "
                      "'.trd'. If you'd like to open existing file in the old format, use the old "
                      "CCoverageController class.",
                      e.description);
            EXPECT_EQ(std::string("  __data__:\n    __fileName__: ") + c.fileName + "\n", e.data);
            // The name is checked before the IDE is called, so a refusal cannot have changed an
            // open document.
            EXPECT_EQ("", sent());
        } else {
            C opened(m_connection, c.fileName, "w");
            EXPECT_NE("", sent());
        }
    }
}

TEST_F(CoverageControllerTest, ARefusedCcvNameLeavesTheDocumentsRecordingToExportWithTheSameCounts)
{
    const std::string name = "kept.ccv";
    // The plain analyzer controller accepts the ".ccv" name, which makes it possible to have a
    // recording under the name that the coverage controller refuses.
    CAnalyzerDocController recording(m_connection, CAnalyzerDocController::ANALYZER, name, "w");
    recordRun(recording);
    EXPECT_FALSE(recording.getStatus().isDocumentEmpty());
    recording.setExportFormat("XML");
    recording.exportAs(DuvalinkIDE::deScopeAll, m_folder.path() + "/before.xml", 0xFFFFFFFFu);

    EXPECT_EQ(className<IllegalArgumentException>(), classThrownBy([&] { C(m_connection, name, "w"); }));

    // Had the refused constructor opened the document in mode "w" first, the recording could have
    // been lost. The check is on the same document, still held by the first controller.
    EXPECT_FALSE(recording.getStatus().isDocumentEmpty());
    recording.exportAs(DuvalinkIDE::deScopeAll, m_folder.path() + "/after.xml", 0xFFFFFFFFu);
    // The statistics, without the information that holds the time of export.
    const auto statistics = [&](const std::string &name) {
        const std::string text = readFile(m_folder.path() + "/" + name);
        // If "<images" is missing, find gives npos and substr would throw. Limiting it to the
        // text's size gives an empty string instead.
        return text.substr(std::min(text.find("<images"), text.size()));
    };
    // Makes sure there are statistics to compare, as two empty strings would be equal as well.
    EXPECT_NE(std::string::npos, statistics("before.xml").find("<fn"));
    EXPECT_EQ(statistics("before.xml"), statistics("after.xml"));
}

}  // namespace
}  // namespace ccoveragecontroller2_test
