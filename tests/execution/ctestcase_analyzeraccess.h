// Reaches the runner's private analyzer steps, so that tests can drive each
// step with objects of their own.
#pragma once

#include <map>
#include <string>

#include "execution/ctestcase.h"

namespace velm {

// Forwards to the analyzer steps and members of CTestCase without adding logic, so a test sees
// exactly what the runner does. The calls follow the order of a run: controllers are created from
// the specification's parts, configured, finalized into data objects, and that data is read into
// the runner's result maps. A test can enter at any of these points by placing its own objects in
// the runner first. The class holds no state; everything lives in the runner passed in, which must
// outlive any reference obtained here.
class CTestCaseAnalyzerAccess {
public:
    // ---- configuration
    static std::string getOpenMode(CTestAnalyzerSPtr analyzer) { return CTestCase::getOpenMode(analyzer); }
    // Calls the runner's own method, whereas defaultDownloadFile below reaches the stored member
    // directly.
    static std::string getDefaultDownloadFile(CTestCase &runner) { return runner.getDefaultDownloadFile(); }
    static CAnalyzerDocControllerSPtr createAnalyzerDocController(CTestCase &runner, CTestAnalyzerSPtr analyzer)
    {
        return runner.createAnalyzerDocController(analyzer);
    }
    // Needs both the analyzer and its trace part; the coverage and profiler variants follow the
    // same pattern with their own part.
    static CTraceControllerSPtr createTraceController(CTestCase &runner, CTestAnalyzerSPtr analyzer,
                                                      CTestAnalyzerTraceSPtr trace)
    {
        return runner.createTraceController(analyzer, trace);
    }
    static CCoverageController2SPtr createCoverageController(CTestCase &runner, CTestAnalyzerSPtr analyzer,
                                                             CTestAnalyzerCoverageSPtr coverage)
    {
        return runner.createCoverageController(analyzer, coverage);
    }
    static CProfilerController2SPtr createProfilerController(CTestCase &runner, CTestAnalyzerSPtr analyzer,
                                                             CTestAnalyzerProfilerSPtr profiler)
    {
        return runner.createProfilerController(analyzer, profiler);
    }
    // Takes the controller as an argument instead of the runner's member, so a test can configure
    // one the runner doesn't hold. The trigger index is handed on unchanged.
    static void configureCoverage(CTestCase &runner, CCoverageController2SPtr coverageCtrl,
                                  CTestAnalyzerCoverageSPtr coverage, int triggerIdx)
    {
        runner.configureCoverage(coverageCtrl, coverage, triggerIdx);
    }
    static void configureProfiler(CTestCase &runner, CProfilerController2SPtr profilerCtrl,
                                  CTestAnalyzerProfilerSPtr profiler, int triggerIdx)
    {
        runner.configureProfiler(profilerCtrl, profiler, triggerIdx);
    }
    // Returns the replaced name as a new string; the argument stays as it was.
    static std::string replaceAnalyzerFileVars(CTestCase &runner, const std::string &fileName)
    {
        return runner.replaceAnalyzerFileVars(fileName);
    }

    // ---- state
    static CAnalyzerDocControllerSPtr analyzerDoc(CTestCase &runner) { return runner.m_analyzerDoc; }
    static CTraceControllerSPtr traceCtrl(CTestCase &runner) { return runner.m_traceCtrl; }
    static CCoverageController2SPtr coverageCtrl(CTestCase &runner) { return runner.m_coverageCtrl; }
    static CProfilerController2SPtr profilerCtrl(CTestCase &runner) { return runner.m_profilerCtrl; }
    // From here on the accessors return references to the runner's members, so a test can both
    // check a value and set one before it calls a step.
    static std::string &defaultDownloadFile(CTestCase &runner) { return runner.m_defaultDownloadFile; }
    static bool &isSlowRunChanged(CTestCase &runner) { return runner.m_isSlowRunChanged; }
    static bool &slowRunBeforeTest(CTestCase &runner) { return runner.m_slowRunBeforeTest; }
    static CTestSpecificationSPtr &testSpec(CTestCase &runner) { return runner.m_testSpec; }
    static CTestResultSPtr &testResult(CTestCase &runner) { return runner.m_testResult; }
    // Holds shared pointers, so an entry copied out still refers to the same statistic as the
    // runner's.
    static std::map<std::string, CCoverageStatistic2SPtr> &coverageResults(CTestCase &runner)
    {
        return runner.m_coverageResults;
    }
    // Holds the statistics themselves rather than pointers: copying an entry out gives a separate
    // object, and only changes made through the reference reach the runner.
    static std::map<std::string, CProfilerStatistics2> &profilerCodeResults(CTestCase &runner)
    {
        return runner.m_profilerCodeResults;
    }
    static std::map<std::string, CProfilerStatistics2> &profilerDataResults(CTestCase &runner)
    {
        return runner.m_profilerDataResults;
    }

    // ---- results
    static void finalizeTrace(CTestCase &runner, CTraceControllerSPtr &traceCtrl, CTestAnalyzerTraceSPtr trace)
    {
        runner.finalizeTrace(traceCtrl, trace);
    }
    // The merge list is also a reference that the step may modify. The returned data has the type
    // readAnalyzerResults takes for coverage.
    static CCoverageData2SPtr finalizeCoverage(CTestCase &runner, CCoverageController2SPtr &coverageCtrl,
                                               CTestAnalyzerCoverageSPtr coverage, StrVector &mergeList,
                                               bool isSaveAfterTest)
    {
        return runner.finalizeCoverage(coverageCtrl, coverage, mergeList, isSaveAfterTest);
    }
    static CProfilerData2SPtr finalizeProfiler(CTestCase &runner, CProfilerController2SPtr &profilerCtrl,
                                               CTestAnalyzerProfilerSPtr profiler)
    {
        return runner.finalizeProfiler(profilerCtrl, profiler);
    }

    // ---- measured values
    static void readAnalyzerResults(CTestCase &runner, CTestSpecificationSPtr testSpec, bool isRecording,
                                    CCoverageData2SPtr coverageData, CProfilerData2SPtr profilerData)
    {
        runner.readAnalyzerResults(testSpec, isRecording, coverageData, profilerData);
    }
    static uint64_t getStateAreaValue(CTestCase &runner, CProfilerData2SPtr profilerData,
                                      CTestProfilerStatisticsSPtr area)
    {
        return runner.getStateAreaValue(profilerData, area);
    }
    // Gets nothing but the runner, so whatever it works on has to be in the runner's members
    // beforehand; testResult and the result maps can be filled through the accessors above.
    static void addAnalyzerResults(CTestCase &runner) { runner.addAnalyzerResults(); }
    static void addDiagramFileNames(CTestCase &runner, CTestSpecificationSPtr testSpec)
    {
        runner.addDiagramFileNames(testSpec);
    }

    // ---- the analyzer finish of a run, with analyzer objects a test made
    static void finalizeAnalyzers(CTestCase &runner, CTestSpecificationSPtr testSpec, StrVector &mergeList)
    {
        runner.finalizeAnalyzers(testSpec, mergeList);
    }
    // Replaces all four members at once. A null argument clears that member instead of keeping the
    // old controller, so a test that wants to change one has to pass the other three again.
    static void setAnalyzers(CTestCase &runner, CAnalyzerDocControllerSPtr doc, CTraceControllerSPtr traceCtrl,
                             CCoverageController2SPtr coverageCtrl, CProfilerController2SPtr profilerCtrl)
    {
        runner.m_analyzerDoc = doc;
        runner.m_traceCtrl = traceCtrl;
        runner.m_coverageCtrl = coverageCtrl;
        runner.m_profilerCtrl = profilerCtrl;
    }
};

}  // namespace velm
