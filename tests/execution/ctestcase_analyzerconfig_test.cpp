// The analyzer configuration of a run against the simulated IDE: which
// document calls and option writes each specification makes, the trigger,
// the coverage and profiler areas, the slow run, the stops after a failure
// and waiting for the analyzer.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "ctestcase_analyzeraccess.h"
#include "ctestcase_runfixture.h"

namespace velm {
namespace test {
namespace analyzerconfig_test {

// The document calls of a journal as words, status queries left out.
std::string documentActions(const std::string &journal)
{
    std::istringstream lines(journal);
    std::string line;
    std::string actions;
    const std::string prefix = "DuvalinkIDE::Document(";
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const DWORD flags = static_cast<DWORD>(std::stoul(line.substr(prefix.size()), nullptr, 16));
        std::string word;
        switch (flags & DuvalinkIDE::ffActionMask) {
        case DuvalinkIDE::ffOpen:
            word = "open";
            break;
        case DuvalinkIDE::ffOpenOrNew:
            word = "openOrNew";
            break;
        case DuvalinkIDE::ffCloseDiscard:
            word = "closeDiscard";
            break;
        default:
            break;
        }
        switch (flags & DuvalinkIDE::daMask) {
        case DuvalinkIDE::daStatus:
            continue;
        case DuvalinkIDE::daStart:
            word = "start";
            break;
        case DuvalinkIDE::daResume:
            word = "resume";
            break;
        case DuvalinkIDE::daAbort:
            word = "abort";
            break;
        case DuvalinkIDE::daReset:
            word = "reset";
            break;
        case DuvalinkIDE::daStop:
            word = "stop" + line.substr(line.rfind(", ") + 2, 1);
            break;
        default:
            break;
        }
        actions += (actions.empty() ? "" : " ") + (word.empty() ? "?" : word);
    }
    return actions;
}

// The option writes of a journal as "name=value" (dynamic list entries
// added as "name+", removed as "name-"), with the document's URL prefix
// left out.
std::vector<std::string> optionWrites(const std::string &journal, const std::string &documentPrefix)
{
    std::vector<std::string> writes;
    std::istringstream lines(journal);
    std::string line;
    const std::string prefix = "DuvalinkIDE3::Option(";
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const DWORD flags = static_cast<DWORD>(std::stoul(line.substr(prefix.size()), nullptr, 16));
        if ((flags & (DuvalinkIDE3::ofRead | DuvalinkIDE3::ofService | DuvalinkIDE3::ofCommit)) != 0) {
            continue;
        }
        const size_t nameStart = line.find(", \"", line.find(", \"") + 1) + 3;
        std::string name = line.substr(nameStart, line.find('"', nameStart) - nameStart);
        if (name.compare(0, documentPrefix.size(), documentPrefix) == 0) {
            name = name.substr(documentPrefix.size());
        }
        switch (flags & DuvalinkIDE3::ofDynamicMask) {
        case DuvalinkIDE3::ofDynamicAdd:
            writes.push_back(name + "+");
            continue;
        case DuvalinkIDE3::ofDynamicRemove:
            writes.push_back(name + "-");
            continue;
        case DuvalinkIDE3::ofDynamicSize:
            continue;
        default:
            break;
        }
        std::string value;
        if ((flags & DuvalinkIDE3::ofTypeMask) == DuvalinkIDE3::ofInteger) {
            const size_t at = line.find("int=") + 4;
            value = line.substr(at, line.find(',', at) - at);
        } else {
            const size_t at = line.find("{in=\"") + 5;
            value = line.substr(at, line.find("\", int=", at) - at);
        }
        writes.push_back(name + "=" + value);
    }
    return writes;
}

// The writes whose name holds one of the parts, in their order.
std::vector<std::string> writesOf(const std::vector<std::string> &writes, const std::vector<std::string> &parts)
{
    std::vector<std::string> found;
    for (const std::string &write : writes) {
        for (const std::string &part : parts) {
            if (write.find(part) != std::string::npos) {
                found.push_back(write);
                break;
            }
        }
    }
    return found;
}

class AnalyzerConfigTest : public RunnerFixture {
protected:
    // Makes the run's test case and configures the analyzers of the
    // specification; the journal then holds the configuration's calls only.
    CTestSpecificationSPtr configure(const std::string &yaml)
    {
        CTestSpecificationSPtr testSpec = spec(yaml);
        m_runner->runTest_init_target(testSpec, false, false);
        m_sim.clearJournal();
        m_runner->configureTraceCvrgProf(testSpec, true);
        return testSpec;
    }

    // The specification of a unit test of addOne with an analyzer section.
    static std::string analyzerSpec(const std::string &analyzer, const std::string &id = "cfg")
    {
        return "id: " + id + "\nfunc: [addOne, [1]]\nanalyzer: {" + analyzer + "}";
    }

    std::string journal() { return m_sim.journal(); }

    std::string documentOption(const std::string &document, const std::string &name)
    {
        CIDEController ide(m_connection);
        return ide.getOptionStr("/Document/" + document + "/" + name);
    }

    // The IDE's slow-run state, read by asking for it on and setting it back.
    bool isSlowRunOn()
    {
        CDebugFacade facade(m_connection);
        if (facade.setSlowRun(true) == S_FALSE) {
            return true;
        }
        facade.setSlowRun(false);
        return false;
    }

    void setSlowRun(bool isOn)
    {
        CDebugFacade facade(m_connection);
        facade.setSlowRun(isOn);
    }

    // Opens a document for writing and leaves it open in the IDE.
    void openDocument(const std::string &document)
    {
        CAnalyzerDocController(m_connection, CAnalyzerDocController::ANALYZER, document, "w");
    }
};

typedef CTestCaseAnalyzerAccess Access;

struct OpenModeCase {
    const char *name;
    const char *analyzer;
    // The document calls of the configuration, status queries left out.
    const char *actions;
    bool hasTrace;
    bool hasCoverage;
    bool hasProfiler;
    // The trigger options and the document's start option written, in
    // their order.
    std::vector<std::string> writes;
};

// Every open mode with each part and their combinations: the document step
// opens the document as the mode says, each active part attaches to it
// without opening it anew, the parts' trigger 0 options and the trigger's
// analysis type are written, and recording starts (resumes in append mode).
TEST_F(AnalyzerConfigTest, OpenModesAndActivePartsMakeTheirCallsAndWrites)
{
    const std::string off = "Trigger.Items[0].EnableCoverage=FALSE";
    const std::string profOff = "Trigger.Items[0].EnableProfiler=FALSE";
    const std::string noCpuStart = "Trigger.Global.StartWhenCPUStarts=0";
    const std::string covOn = "Trigger.Items[0].EnableCoverage=TRUE";
    const std::string profOn = "Trigger.Items[0].EnableProfiler=TRUE";
    // The analysis type as the trigger receives it: profiler, then coverage.
    const std::string typeProf0 = "Trigger.Items[0].EnableProfiler=0";
    const std::string typeProf1 = "Trigger.Items[0].EnableProfiler=1";
    const std::string typeCov0 = "Trigger.Items[0].EnableCoverage=0";
    const std::string typeCov1 = "Trigger.Items[0].EnableCoverage=1";
    const std::string discard = "Trigger.Items[0].Profiler.DiscardExecInUnknownContext=0";
    const std::vector<OpenModeCase> cases = {
        {"write, nothing active", "openMode: w", "openOrNew abort reset start", false, false, false,
         {off, profOff, noCpuStart, typeProf0, typeCov0}},
        {"write, trace", "openMode: w, trace: {isActive: true}", "openOrNew abort reset open start", true, false,
         false, {off, profOff, noCpuStart, typeProf0, typeCov0}},
        {"write, coverage", "openMode: w, coverage: {isActive: true}", "openOrNew abort reset open start", false,
         true, false, {off, profOff, noCpuStart, covOn, typeProf0, typeCov1}},
        {"write, profiler", "openMode: w, profiler: {isActive: true}", "openOrNew abort reset open start", false,
         false, true, {off, profOff, noCpuStart, profOn, typeProf1, typeCov0, discard}},
        {"write, all three",
         "openMode: w, trace: {isActive: true}, coverage: {isActive: true}, profiler: {isActive: true}",
         "openOrNew abort reset open open open start", true, true, true,
         {off, profOff, noCpuStart, covOn, profOn, typeProf1, typeCov1, discard}},
        {"update, coverage and profiler",
         "openMode: u, coverage: {isActive: true}, profiler: {isActive: true}", "open open open start", false, true,
         true, {off, profOff, noCpuStart, covOn, profOn, typeProf1, typeCov1, discard}},
        {"append, coverage", "openMode: a, coverage: {isActive: true}", "openOrNew open resume", false, true, false,
         {off, profOff, noCpuStart, covOn, typeProf0, typeCov1}},
        {"append, all three (coverage allows it)",
         "openMode: a, trace: {isActive: true}, coverage: {isActive: true}, profiler: {isActive: true}",
         "openOrNew open open open resume", true, true, true,
         {off, profOff, noCpuStart, covOn, profOn, typeProf1, typeCov1, discard}},
    };
    int index = 0;
    for (const OpenModeCase &each : cases) {
        SCOPED_TRACE(each.name);
        const std::string document = "modes" + std::to_string(index++) + ".trd";
        if (std::string(each.analyzer).find("openMode: u") != std::string::npos) {
            openDocument(document);
        }
        configure(analyzerSpec("runMode: start, document: " + document + ", " + each.analyzer));
        const std::string calls = journal();
        EXPECT_EQ(each.actions, documentActions(calls));
        EXPECT_EQ(each.writes, writesOf(optionWrites(calls, "/Document/" + document + "/"),
                                        {"Enable", "StartWhenCPUStarts", "DiscardExec"}));
        EXPECT_NE(nullptr, Access::analyzerDoc(*m_runner));
        EXPECT_EQ(each.hasTrace, Access::traceCtrl(*m_runner) != nullptr);
        EXPECT_EQ(each.hasCoverage, Access::coverageCtrl(*m_runner) != nullptr);
        EXPECT_EQ(each.hasProfiler, Access::profilerCtrl(*m_runner) != nullptr);
        EXPECT_TRUE(Access::analyzerDoc(*m_runner)->isActive());
    }
}

struct RefusedCase {
    const char *name;
    const char *analyzer;
    const char *message;
};

// Refused configurations fail before any document call: append mode with
// trace or profiler but without coverage (whatever the run mode), and a
// started run without a document, even with no part active.
TEST_F(AnalyzerConfigTest, RefusedConfigurationsFailBeforeTheDocumentIsOpened)
{
    const RefusedCase cases[] = {
        {"append with profiler", "runMode: start, document: r.trd, openMode: a, profiler: {isActive: true}",
         CTestCase::MSG_APPEND_MODE_NOT_ALLOWED},
        {"append with trace", "runMode: start, document: r.trd, openMode: a, trace: {isActive: true}",
         CTestCase::MSG_APPEND_MODE_NOT_ALLOWED},
        {"append with profiler, run mode off", "document: r.trd, openMode: a, profiler: {isActive: true}",
         CTestCase::MSG_APPEND_MODE_NOT_ALLOWED},
        {"no document, nothing active", "runMode: start", CTestCase::MSG_NO_ANALYZER_DOCUMENT},
        {"no document, coverage", "runMode: start, coverage: {isActive: true}", CTestCase::MSG_NO_ANALYZER_DOCUMENT},
    };
    for (const RefusedCase &each : cases) {
        SCOPED_TRACE(each.name);
        CTestSpecificationSPtr testSpec = spec(analyzerSpec(each.analyzer));
        m_runner->runTest_init_target(testSpec, false, false);
        m_sim.clearJournal();
        IllegalArgumentException e =
            raised<IllegalArgumentException>([&] { m_runner->configureTraceCvrgProf(testSpec, true); });
        EXPECT_EQ(each.message, e.getDescription());
        EXPECT_EQ("", documentActions(journal()));
        EXPECT_EQ(nullptr, Access::analyzerDoc(*m_runner));
    }
}

TEST_F(AnalyzerConfigTest, OpenModeTextsAndTheDocumentCheck)
{
    const struct {
        const char *analyzer;
        const char *mode;
    } cases[] = {{"document: d.trd, openMode: u", "u"},
                 {"document: d.trd, openMode: w", "w"},
                 {"document: d.trd, openMode: a", "a"},
                 {"document: d.trd", "w"}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.analyzer);
        EXPECT_EQ(each.mode, Access::getOpenMode(spec(analyzerSpec(each.analyzer))->getAnalyzer(true)));
    }
    // The name as written counts, before host variables are expanded.
    EXPECT_EQ("w", Access::getOpenMode(spec(analyzerSpec("document: '${missing}'"))->getAnalyzer(true)));
    IllegalArgumentException e = raised<IllegalArgumentException>(
        [&] { Access::getOpenMode(spec(analyzerSpec("openMode: u"))->getAnalyzer(true)); });
    EXPECT_EQ(CTestCase::MSG_NO_ANALYZER_DOCUMENT, e.getDescription());
}

// configure false leaves everything as the previous run made it and asks
// the IDE nothing, not even for the download file.
TEST_F(AnalyzerConfigTest, ConfigureFalseMakesNoIDECall)
{
    configure(analyzerSpec("runMode: start, document: keep.trd, coverage: {isActive: true}"));
    const CAnalyzerDocControllerSPtr document = Access::analyzerDoc(*m_runner);
    const CCoverageController2SPtr coverage = Access::coverageCtrl(*m_runner);
    Access::defaultDownloadFile(*m_runner) = "earlier.elf";
    CTestSpecificationSPtr other = spec(analyzerSpec("runMode: start, document: other.trd, openMode: a, "
                                                     "profiler: {isActive: true}"));
    m_sim.clearJournal();
    m_runner->configureTraceCvrgProf(other, false);
    EXPECT_EQ("", journal());
    EXPECT_EQ(document, Access::analyzerDoc(*m_runner));
    EXPECT_EQ(coverage, Access::coverageCtrl(*m_runner));
    EXPECT_EQ("earlier.elf", Access::defaultDownloadFile(*m_runner));
    // A script may pass no specification when it configures nothing.
    m_runner->configureTraceCvrgProf(CTestSpecificationSPtr(), false);
    IllegalArgumentException e = raised<IllegalArgumentException>(
        [&] { m_runner->configureTraceCvrgProf(CTestSpecificationSPtr(), true); });
    EXPECT_EQ("Parameter 'testSpec' may not be null!", e.getDescription());
}

// Run mode off releases what the previous run made and only reads the
// default download file: no document, no controller, no trigger, no slow run.
TEST_F(AnalyzerConfigTest, RunModeOffReadsOnlyTheDefaultDownloadFile)
{
    configure(analyzerSpec("runMode: start, document: prev.trd, coverage: {isActive: true}"));
    ASSERT_NE(nullptr, Access::coverageCtrl(*m_runner));
    Access::defaultDownloadFile(*m_runner).clear();
    Access::isSlowRunChanged(*m_runner) = false;
    configure(analyzerSpec("runMode: off, document: off.trd, trace: {isActive: true}, coverage: {isActive: true}, "
                           "profiler: {isActive: true}, isSlowRun: true"));
    const std::string calls = journal();
    EXPECT_EQ("", documentActions(calls));
    EXPECT_TRUE(optionWrites(calls, "").empty());
    EXPECT_EQ(std::string::npos, calls.find("DuvalinkDebug::RunControl"));
    EXPECT_NE(std::string::npos, calls.find("Debug.DownloadFiles.DefaultFile"));
    EXPECT_EQ(nullptr, Access::analyzerDoc(*m_runner));
    EXPECT_EQ(nullptr, Access::traceCtrl(*m_runner));
    EXPECT_EQ(nullptr, Access::coverageCtrl(*m_runner));
    EXPECT_EQ(nullptr, Access::profilerCtrl(*m_runner));
    EXPECT_FALSE(Access::isSlowRunChanged(*m_runner));
    EXPECT_EQ("runner.c", Access::defaultDownloadFile(*m_runner));
}

TEST_F(AnalyzerConfigTest, AnIDEWithoutDownloadFileWithSymbolsFailsTheConfiguration)
{
    CIDEController ide(m_connection);
    ide.setOption("/IDE/Debug.DownloadFiles.DefaultFile", std::string("-1"));
    CTestSpecificationSPtr testSpec = spec(analyzerSpec("runMode: off"));
    m_runner->runTest_init_target(testSpec, false, false);
    FileNotFoundException e =
        raised<FileNotFoundException>([&] { m_runner->configureTraceCvrgProf(testSpec, true); });
    EXPECT_EQ("Can not get default download file, because there is no download file with symbols.",
              e.getDescription());
}

// The download file's name is cut at its last '\' or '/', so that the
// qualified profiler area names of a Linux path match the export's.
TEST_F(AnalyzerConfigTest, TheDefaultDownloadFileKeepsItsNameOnly)
{
    const struct {
        const char *path;
        const char *stored;
    } cases[] = {{"C:\\work\\app.elf", "app.elf"},
                 {"out/app.elf", "app.elf"},
                 {"/home/me/out\\mixed/app.elf", "app.elf"},
                 {"app.elf", "app.elf"},
                 {"C:\\work\\", ""}};
    CIDEController ide(m_connection);
    const std::string index = ide.getOptionStr("/IDE/Debug.DownloadFiles.DefaultFile");
    const std::string pathOption = "/IDE/Debug.DownloadFiles.File[" + index + "].Path";
    for (const auto &each : cases) {
        SCOPED_TRACE(each.path);
        ide.setOption(pathOption, std::string(each.path));
        configure(analyzerSpec("runMode: off"));
        EXPECT_EQ(each.stored, Access::defaultDownloadFile(*m_runner));
    }
}

struct TriggerCase {
    const char *name;
    // The trigger keys of the analyzer section.
    const char *trigger;
    // The document before the run: a second trigger "second" (index 1),
    // and the active trigger's index.
    bool hasSecond;
    int activeBefore;
    int triggersAfter;
    int activeAfter;
    // The analysis type written to the trigger used (profiler, coverage),
    // empty when none is written.
    std::vector<std::string> typeWrites;
    bool isActiveWritten;
};

// The trigger is created when the document lacks it and selected also when
// it existed; an empty name takes the active trigger without selecting it; a
// predefined trigger gets no analysis type.
TEST_F(AnalyzerConfigTest, TheTriggerIsCreatedSelectedOrTakenAsActive)
{
    const std::vector<TriggerCase> cases = {
        {"a new name", "trigger: run", false, 0, 2, 1,
         {"Trigger.Items[1].EnableProfiler=0", "Trigger.Items[1].EnableCoverage=1"}, true},
        {"an existing name", "trigger: second", true, 0, 2, 1,
         {"Trigger.Items[1].EnableProfiler=0", "Trigger.Items[1].EnableCoverage=1"}, true},
        {"no name", "trigger: ''", true, 1, 2, 1,
         {"Trigger.Items[1].EnableProfiler=0", "Trigger.Items[1].EnableCoverage=1"}, false},
        {"predefined, a new name", "trigger: run, isPredefTrigger: true", false, 0, 2, 1, {}, true},
        {"predefined, no name", "isPredefTrigger: true", true, 1, 2, 1, {}, false},
    };
    int index = 0;
    for (const TriggerCase &each : cases) {
        SCOPED_TRACE(each.name);
        const std::string document = "trig" + std::to_string(index++) + ".trd";
        {
            CAnalyzerDocController doc(m_connection, CAnalyzerDocController::ANALYZER, document, "w");
            if (each.hasSecond) {
                doc.createTrigger("second");
            }
            doc.select(each.activeBefore);
        }
        configure(analyzerSpec("runMode: start, document: " + document + ", openMode: u, " + each.trigger +
                               ", coverage: {isActive: true, statistics: [{func: addOne}]}"));
        const std::vector<std::string> writes = optionWrites(journal(), "/Document/" + document + "/");
        EXPECT_EQ(each.typeWrites, writesOf(writes, {"Items[1].Enable"}));
        EXPECT_EQ(each.isActiveWritten, !writesOf(writes, {"Trigger.Active"}).empty());
        CAnalyzerDocControllerSPtr doc = Access::analyzerDoc(*m_runner);
        EXPECT_EQ(each.triggersAfter, doc->getNumberOfTriggers());
        EXPECT_EQ(each.activeAfter, doc->getActiveTriggerIndex());
        const bool isPredefined = std::string(each.trigger).find("isPredefTrigger") != std::string::npos;
        // A predefined trigger keeps its areas as the IDE has them; trigger
        // 0 still gets the parts' switches.
        EXPECT_EQ(isPredefined, writesOf(writes, {"Coverage.Include", "Coverage.Scope"}).empty());
        EXPECT_EQ("1", documentOption(document, "Trigger.Items[0].EnableCoverage"));
    }
}

TEST_F(AnalyzerConfigTest, PredefinedTriggerGetsNoProfilerAreasNorOptions)
{
    configure(analyzerSpec("runMode: start, document: predef.trd, isPredefTrigger: true, "
                           "profiler: {isActive: true, codeAreas: [{name: addOne}], dataAreas: [{name: total}]}"));
    const std::vector<std::string> writes = optionWrites(journal(), "/Document/predef.trd/");
    EXPECT_EQ(std::vector<std::string>({"Trigger.Items[0].EnableCoverage=FALSE",
                                        "Trigger.Items[0].EnableProfiler=FALSE",
                                        "Trigger.Global.StartWhenCPUStarts=0",
                                        "Trigger.Items[0].EnableProfiler=TRUE"}),
              writes);
}

// Function areas as listed, each once; measuring all functions removes the
// areas and takes all downloaded code instead.
TEST_F(AnalyzerConfigTest, CoverageAreasAreAddedOnceOrAllCodeIsMeasured)
{
    const std::string include = "/Document/cov.trd/Trigger.Items[0].Coverage.Include";
    CIDEController ide(m_connection);
    configure(analyzerSpec("runMode: start, document: cov.trd, coverage: {isActive: true, "
                           "isIgnoreNonReachableCode: true, isAssemblerInfo: true, "
                           "statistics: [{func: addOne}, {func: sumTo}, {func: addOne}]}"));
    EXPECT_EQ(std::vector<std::string>({"Options.Coverage.RemoveNonReachableCode=1",
                                        "Trigger.Items[0].Coverage.Scope=Custom",
                                        "Trigger.Items[0].Coverage.Assembly=1"}),
              writesOf(optionWrites(journal(), "/Document/cov.trd/"), {"NonReachable", "Scope", "Assembly"}));
    ASSERT_EQ(2, ide.getDynamicOptionSize(include));
    EXPECT_EQ("addOne", ide.getOptionStr(include + "[0].Name"));
    EXPECT_EQ("sumTo", ide.getOptionStr(include + "[1].Name"));
    EXPECT_EQ("Function", ide.getOptionStr(include + "[1].Type"));
    // As the run's end does, so that the document can be opened as it is.
    Access::analyzerDoc(*m_runner)->stopSampling();

    configure(analyzerSpec("runMode: start, document: cov.trd, openMode: u, coverage: {isActive: true, "
                           "isMeasureAllFunctions: true, isAssemblerInfo: true, statistics: [{func: helper}]}"));
    EXPECT_EQ(std::vector<std::string>({"Options.Coverage.RemoveNonReachableCode=0",
                                        "Trigger.Items[0].Coverage.Scope=DownloadedCode"}),
              writesOf(optionWrites(journal(), "/Document/cov.trd/"), {"NonReachable", "Scope", "Assembly"}));
    EXPECT_EQ(0, ide.getDynamicOptionSize(include));
}

// Functions and variables of the profiler's areas; two values of one state
// variable add the variable once, as a state variable.
TEST_F(AnalyzerConfigTest, ProfilerAreasAddFunctionsAndEachVariableOnce)
{
    configure(analyzerSpec("runMode: start, document: prof.trd, profiler: {isActive: true, "
                           "codeAreas: [{name: addOne}, {name: sumTo}], "
                           "dataAreas: [{name: total, value: 1}, {name: total, value: 2}, {name: calls}]}"));
    const std::vector<std::string> writes =
        writesOf(optionWrites(journal(), "/Document/prof.trd/"), {"ExecArea", "DataArea"});
    EXPECT_EQ(std::vector<std::string>({"Trigger.Items[0].Profiler.ExecArea-",
                                        "Trigger.Items[0].Profiler.DataArea-",
                                        "Trigger.Items[0].Profiler.ExecArea+",
                                        "Trigger.Items[0].Profiler.ExecArea[0].Name=addOne",
                                        "Trigger.Items[0].Profiler.ExecArea+",
                                        "Trigger.Items[0].Profiler.ExecArea[1].Name=sumTo",
                                        "Trigger.Items[0].Profiler.DataArea+",
                                        "Trigger.Items[0].Profiler.DataArea[0].Name=total",
                                        "Trigger.Items[0].Profiler.DataArea[0].Type=State",
                                        "Trigger.Items[0].Profiler.DataArea+",
                                        "Trigger.Items[0].Profiler.DataArea[1].Name=calls",
                                        "Trigger.Items[0].Profiler.DataArea[1].Type=Regular"}),
              writes);
}

struct SectionsCase {
    const char *name;
    const char *profiler;
    // ProfileExec, ProfileData, ProfileOSObjects, ProfileAUX as written.
    const char *sections;
    int functions;
};

TEST_F(AnalyzerConfigTest, ProfilerSectionsFollowTheAreas)
{
    const SectionsCase cases[] = {
        {"code and data", "codeAreas: [{name: addOne}], dataAreas: [{name: total}]", "1 1 1 0", 1},
        {"nothing listed", "isProfileAUX: false", "0 0 1 0", 0},
        {"all functions", "isMeasureAllFunctions: true, codeAreas: [{name: addOne}]", "1 0 1 0", 0},
        {"data and AUX", "dataAreas: [{name: total}], isProfileAUX: true", "0 1 1 1", 0},
    };
    int index = 0;
    for (const SectionsCase &each : cases) {
        SCOPED_TRACE(each.name);
        const std::string document = "sect" + std::to_string(index++) + ".trd";
        configure(analyzerSpec("runMode: start, document: " + document + ", profiler: {isActive: true, " +
                               each.profiler + "}"));
        std::string sections;
        for (const char *section : {"ProfileExec", "ProfileData", "ProfileOSObjects", "ProfileAUX"}) {
            const std::string value = documentOption(document, std::string("Trigger.Items[0].Profiler.") + section);
            sections += (sections.empty() ? "" : " ") + std::string(value == "TRUE" || value == "1" ? "1" : "0");
        }
        EXPECT_EQ(each.sections, sections);
        CIDEController ide(m_connection);
        EXPECT_EQ(each.functions,
                  ide.getDynamicOptionSize("/Document/" + document + "/Trigger.Items[0].Profiler.ExecArea"));
        EXPECT_EQ("0", documentOption(document, "Trigger.Items[0].Profiler.DiscardExecInUnknownContext"));
    }
}

struct SlowRunCase {
    bool isOnBefore;
    const char *isSlowRun;
    bool isOnDuring;
};

// The configuration switches the slow run as the test asks and remembers
// the state before it, also when the IDE was in that state already; a run
// that fails afterwards gets that state back.
TEST_F(AnalyzerConfigTest, SlowRunIsRestoredAfterAFailedRun)
{
    const SlowRunCase cases[] = {
        {true, "true", true}, {true, "false", false}, {false, "true", true}, {false, "false", false},
    };
    for (const SlowRunCase &each : cases) {
        SCOPED_TRACE(std::string("IDE slow run ") + (each.isOnBefore ? "on" : "off") + ", isSlowRun " +
                     each.isSlowRun);
        setSlowRun(each.isOnBefore);
        configure(analyzerSpec(std::string("runMode: start, document: slow.trd, isSlowRun: ") + each.isSlowRun));
        EXPECT_EQ(each.isOnDuring, isSlowRunOn());
        EXPECT_TRUE(Access::isSlowRunChanged(*m_runner));
        EXPECT_EQ(each.isOnBefore, Access::slowRunBeforeTest(*m_runner));
        m_runner->handleException();
        EXPECT_EQ(each.isOnBefore, isSlowRunOn());
    }
}

// The same through runTest: a test that does not end fails the run after
// the configuration, and the failure path restores the slow run.
TEST_F(AnalyzerConfigTest, AFailingRunThroughRunTestRestoresTheSlowRun)
{
    setSlowRun(true);
    CTestSpecificationSPtr testSpec =
        spec("id: slow\nfunc: [sumTo, [100000000]]\ntestTimeout: 1\n"
             "analyzer: {runMode: start, document: slowrun.trd, isSlowRun: false}");
    StrVector results;
    IException e = raised<IException>([&] { m_runner->runTest(testSpec, results, 1, false, CTestFilterSPtr()); });
    EXPECT_EQ(CTestCase::MSG_TEST_NOT_ENDED, e.getDescription());
    EXPECT_TRUE(isSlowRunOn());
}

// handleException stops sampling, uploading and analyzing; a failing stop
// ends the stops without failing the clean-up, which goes on.
TEST_F(AnalyzerConfigTest, HandleExceptionStopsTheDocumentAndSwallowsAFailingStop)
{
    const struct {
        const char *name;
        bool isFailing;
        const char *stops;
    } cases[] = {{"all stops succeed", false, "stop1 stop2 stop3"}, {"stopping sampling fails", true, "stop1"}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        CTestSpecificationSPtr testSpec =
            spec(analyzerSpec("runMode: start, document: fail.trd, isSlowRun: true, coverage: {isActive: true}"));
        setSlowRun(false);
        m_runner->runTest_init_target(testSpec, false, false);
        m_runner->runTest_init_test(true, false, 0);
        m_sim.clearJournal();
        if (each.isFailing) {
            m_sim.failNext("DuvalinkIDE::Document", DUVALINK_E_ERROR, "stop refused");
        }
        m_runner->handleException();
        const std::string calls = journal();
        EXPECT_EQ(each.stops, documentActions(calls));
        EXPECT_FALSE(isSlowRunOn());
        EXPECT_EQ(1, count("DuvalinkTest::DestroyTestCase"));
        EXPECT_EQ(each.isFailing, Access::analyzerDoc(*m_runner)->isActive());
    }
}

// Waiting for the analyzer polls each document that exists until it is no
// longer busy; a time-out ends the wait without an exception.
TEST_F(AnalyzerConfigTest, WaitForAnalyzerToDownloadDataWithAndWithoutTimeout)
{
    configure(analyzerSpec("runMode: start, document: wait.trd, trace: {isActive: true}, "
                           "coverage: {isActive: true}, profiler: {isActive: true}"));
    CAnalyzerDocControllerSPtr doc = Access::analyzerDoc(*m_runner);

    ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 5));
    doc->stopSampling();
    ASSERT_TRUE(doc->isBusy());
    m_runner->waitForAnalyzerToDownloadData();
    EXPECT_FALSE(doc->isBusy());

    doc->resume();
    ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 1000000));
    doc->stopSampling();
    const auto start = std::chrono::steady_clock::now();
    m_runner->waitForAnalyzerToDownloadData(150);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(doc->isBusy());
    // Each of the three documents waits its own time-out.
    EXPECT_GE(elapsed, 3 * 150);
    EXPECT_LT(elapsed, 30000);
}

// Analyzer file names take the test id and the function under test made
// safe for file names, so that a test id with separators stays in the
// folder the template names.
TEST_F(AnalyzerConfigTest, DocumentNamesTakeASafeTestIdAndFunction)
{
    configure(analyzerSpec("runMode: start, document: '${_testId}-${_funcUnderTest}.trd', "
                           "coverage: {isActive: true}",
                           "../up/a.b"));
    const std::vector<std::string> documents = calls("DuvalinkIDE::Document");
    ASSERT_FALSE(documents.empty());
    EXPECT_NE(std::string::npos, documents.front().find("\".._up_a.b-addOne.trd\""));
    EXPECT_EQ("1", documentOption(".._up_a.b-addOne.trd", "Trigger.Items[0].EnableCoverage"));
    // Everywhere else the test id stays as written.
    EXPECT_EQ("../up/a.b", m_runner->replaceHostVariables("${_testId}"));
}

// A test that stops in a stub runs in several passes; from the second one
// on the coverage document is resumed when its recording stopped with the
// CPU, and left as it is when the recording went on across the stop.
TEST_F(AnalyzerConfigTest, LoopStartResumesAStoppedCoverageRecording)
{
    for (bool isStoppedWithTheCPU : {false, true}) {
        SCOPED_TRACE(isStoppedWithTheCPU ? "stopped with the CPU" : "recording across the stop");
        CTestSpecificationSPtr testSpec =
            spec("id: loop\nfunc: [helperThrice, [1], rv]\n"
                 "stubs: [{stubbedFunc: helper, retValName: r, assignSteps: [{assign: {r: 2}}]}]\n"
                 "analyzer: {runMode: start, document: loop.trd, coverage: {isActive: true}}");
        m_runner->runTest_init_target(testSpec, false, false);
        m_runner->runTest_init_test(true, false, 0);
        m_runner->runTest_exec_begin();
        CAnalyzerDocControllerSPtr doc = Access::analyzerDoc(*m_runner);
        m_sim.clearJournal();
        bool isContinuing = false;
        bool isFirstPass = true;
        do {
            m_runner->runTest_exec_loopStart(testSpec, !isFirstPass, isContinuing);
            isFirstPass = false;
            while (!m_runner->runTest_exec_waitForStop(testSpec, 0)) {
            }
            isContinuing = m_runner->runTest_exec_langSpecific();
            if (isStoppedWithTheCPU) {
                doc->stopSampling();
            }
        } while (isContinuing);
        m_runner->runTest_exec_end();
        const std::string actions = documentActions(journal());
        EXPECT_EQ(isStoppedWithTheCPU ? "stop1 resume stop1 resume stop1 resume stop1" : "", actions);
        EXPECT_EQ("6", m_runner->getHostVars()->getValue("${_rv}"));
        EXPECT_EQ(!isStoppedWithTheCPU, doc->isActive());
        m_runner->clearTest();
    }
}

// After each stop the run waits for a recording that stopped with the CPU
// to load its data; one that goes on across the stop is not waited for.
TEST_F(AnalyzerConfigTest, AfterAStopTheRunWaitsOnlyForAStoppedRecording)
{
    for (bool isStoppedWithTheCPU : {false, true}) {
        SCOPED_TRACE(isStoppedWithTheCPU ? "stopped with the CPU" : "recording across the stop");
        CTestSpecificationSPtr testSpec =
            spec("id: wait\nfunc: [helperThrice, [1], rv]\n"
                 "stubs: [{stubbedFunc: helper, retValName: r, assignSteps: [{assign: {r: 2}}]}]\n"
                 "analyzer: {runMode: start, document: wait.trd, coverage: {isActive: true}}");
        m_runner->runTest_init_target(testSpec, false, false);
        m_runner->runTest_init_test(true, false, 0);
        m_runner->runTest_exec_begin();
        CAnalyzerDocControllerSPtr doc = Access::analyzerDoc(*m_runner);
        m_runner->runTest_exec_loopStart(testSpec, false, false);
        while (!m_runner->runTest_exec_waitForStop(testSpec, 0)) {
        }
        if (isStoppedWithTheCPU) {
            ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 5));
            doc->stopSampling();
            ASSERT_TRUE(doc->isBusy());
        }
        EXPECT_TRUE(m_runner->runTest_exec_langSpecific());
        EXPECT_EQ(!isStoppedWithTheCPU, doc->isBusy());
        EXPECT_EQ(!isStoppedWithTheCPU, doc->isActive());
        m_runner->clearTest();
    }
}

}  // namespace analyzerconfig_test
}  // namespace test
}  // namespace velm
