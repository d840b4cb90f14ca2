// The statistics of one test group after a run: how many of its test cases,
// functions, modules and partitions passed, failed or ended in an error,
// which kinds of failure occurred, how the test cases spread over functions,
// modules and partitions, the group's merged coverage and one record per
// function. Every statistic is a section holding decimal text, so a group
// result is written and read back like any other record.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragestatistic2.h"
#include "execution/ctestfiltercontroller.h"
#include "execution/ctesthostvars.h"
#include "results/cstackusageresult.h"
#include "results/ctestcoverageresult.h"
#include "results/ctestresult.h"
#include "results/ctestresultbase.h"
#include "testspec/ctestgroup.h"
#include "yaml/iemitter.h"

namespace velm {

// Keys of a group's id and description in a group result's report form.
extern const char *const TAG_GROUP_ID;
extern const char *const TAG_GROUP_DESCRIPTION;

class CTestGrpFuncStat;
typedef std::shared_ptr<CTestGrpFuncStat> CTestGrpFuncStatSPtr;
class CTestGroupResult;
typedef std::shared_ptr<CTestGroupResult> CTestGroupResultSPtr;

// The test cases and the coverage of one function of a group.
class CTestGrpFuncStat : public CTestBase {
public:
    enum ESectionFuncTestStats : int {
        E_QUAL_FUNC_NAME,
        E_TESTS_PASSED,
        E_TESTS_FAILED,
        E_TESTS_ERROR,
        E_CVRG_BYTES_ALL,
        E_CVRG_BYTES_EXECUTED,
        E_CVRG_COND_ALL,
        E_CVRG_COND_FALSE,
        E_CVRG_COND_TRUE,
        E_CVRG_COND_BOTH,
        E_CVRG_EXECUTION_COUNT
    };

    CTestGrpFuncStat();
    explicit CTestGrpFuncStat(const CTestBaseSPtr &parent);
    ~CTestGrpFuncStat() override;

    static CTestGrpFuncStatSPtr cast(const CTestBaseSPtr &testBase);

    // CTestBase
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;

    std::string getQualFuncName() { return getTagValue(E_QUAL_FUNC_NAME); }
    // The test cases counted by the running computation; 0 in a record read
    // from a file or copied, which holds only the sections.
    int getNoOfTestCases() const { return m_passed + m_failed + m_error; }
    // Sections 4 to 10 only.
    int64_t getCoverage(ESectionFuncTestStats section);
    void setCoverage(const CCoverageStatistic2 &statistic);

    // The running counters of the group result's computation.
    void incPassed() { ++m_passed; }
    void incFailed() { ++m_failed; }
    void incError() { ++m_error; }
    int getPassed() const { return m_passed; }
    int getFailed() const { return m_failed; }
    int getError() const { return m_error; }

private:
    int m_passed;
    int m_failed;
    int m_error;
    static const SClassTables &classTables();
};

class CTestGroupResult : public CTestResultBase {
public:
    enum EGroupResultSection : int {
        E_NO_OF_TEST_CASES_IN_GROUP,
        E_NO_OF_FUNCTIONS_IN_GROUP,
        E_NO_OF_MODULES_IN_GROUP,
        E_NO_OF_PARTITIONS_IN_GROUP,
        E_EXCEPTION_MSG,
        E_PASSED_TCS,
        E_FAILED_TCS,
        E_ERROR_TCS,
        E_PASSED_FUNCTIONS,
        E_FAILED_FUNCTIONS,
        E_ERROR_FUNCTIONS,
        E_PASSED_MODULES,
        E_FAILED_MODULES,
        E_ERROR_MODULES,
        E_PASSED_PARTITIONS,
        E_FAILED_PARTITIONS,
        E_ERROR_PARTITIONS,
        E_FAILED_PRECOND,
        E_FAILED_ASSERT,
        E_FAILED_COVERAGE,
        E_FAILED_PROFILER_CODE,
        E_FAILED_PROFILER_DATA,
        E_FAILED_STUB,
        E_FAILED_TEST_POINT,
        E_FAILED_STACK_USAGE,
        E_FAILED_TARGET_EXCEPTIONS,
        E_SECTION_RESULT_COMMENT,
        E_SECTION_DEFAULT_DOWNLOAD_FILE,
        E_SECTION_STACK_USAGE_RESULTS,
        E_SECTION_DIAGRAMS,
        E_MIN_TCS_FOR_FUNCTION,
        E_AVG_TCS_FOR_FUNCTION,
        E_MAX_TCS_FOR_FUNCTION,
        E_FUNCTIONS_W_TEST_CASES,
        E_MODULES_W_TEST_CASES,
        E_PARTITIONS_W_TEST_CASES,
        E_SCRIPT_ERRORS,
        E_SCRIPT_OUTPUT,
        E_TCS_PER_MODULE,
        E_TCS_PER_PARTITION,
        E_CVRG_DOCUMENT,
        E_CVRG_EXPORT_FILE,
        E_CVRG_STAT_FOR_ALL_ITEMS,
        E_CVRG_STAT_FOR_TESTED_ITEMS,
        E_SRC_LINE_CVRG,
        E_FUNC_STATS
    };

    CTestGroupResult();
    // The parent is the group whose result this is.
    explicit CTestGroupResult(const CTestBaseSPtr &parent);
    // A result that records only the exception met while it was made.
    CTestGroupResult(const CTestBaseSPtr &parent, const std::string &exceptionText);
    ~CTestGroupResult() override;

    // An empty pointer gives an empty pointer.
    static CTestGroupResultSPtr cast(const CTestBaseSPtr &testBase);

    // CTestBase
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override { return false; }
    CTestBaseSPtr createTestBase(int section, size_t line) const override;

    // CTestResultBase
    bool isError() override;
    bool isException() override { return !getTagValue(E_EXCEPTION_MSG).empty(); }
    std::string getExceptionString() override { return getTagValue(E_EXCEPTION_MSG); }
    std::string getResultComment() override { return getTagValue(E_SECTION_RESULT_COMMENT); }
    bool isScriptError(const std::string &scriptSection) override;
    bool isScriptError() override;
    bool isStackUsageError() override { return false; }
    std::string getScriptError(const std::string &scriptSection) override;
    std::string getScriptOutput(const std::string &scriptSection) override;
    void appendScriptError(const std::string &scriptSection, const std::string &text) override;
    void appendScriptOutput(const std::string &scriptSection, const std::string &text) override;

    // The integer of a scalar section, cut to 32 bits; 0 when it is empty.
    int getIntValue(EGroupResultSection section);
    std::string getDefaultDownloadFile() { return getTagValue(E_SECTION_DEFAULT_DOWNLOAD_FILE); }
    void setExceptionString(const std::string &text) { setTagValue(E_EXCEPTION_MSG, text); }
    bool isErrorInChildTestCases();
    bool isChildGroupError() const { return m_isChildGroupError; }
    void setChildGroupError(bool isError) { m_isChildGroupError = isError; }

    CTestCoverageResultSPtr getCoverageResultForAllCode(bool isConst);
    CTestCoverageResultSPtr getCoverageResultForTestedCode(bool isConst);
    CStackUsageResultSPtr getStackUsageResult(bool isConst);
    CTestBaseListSPtr getFunctionStatList(bool isConst);

    // The labels of the failure kinds that occurred, joined by ", ".
    std::string getFailedSections();
    std::string toUIString();

    // Counts one test result; a test specification counts once, however
    // many subgroups pass it up. A result without a specification is refused.
    void addTestResult(const CTestSpecificationSPtr &testSpec, const CTestResultSPtr &result);
    // Computes the statistics once all results were added and releases the
    // working data. The coverage controller may be empty; with one, the group
    // coverage needs host variables and is skipped when the group's export
    // is not active.
    void finalizeResults(const CTestFilterControllerSPtr &filterCtrl, const CTestGroupSPtr &group,
                         const CTestHostVarsSPtr &hostVars,
                         const CCoverageController2SPtr &coverageCtrl,
                         const std::string &analyzerFileName);
    bool hasResults();
    void serializeReport(const IEmitterSPtr &emitter);

private:
    void init();
    void incSection(EGroupResultSection section);
    CTestGrpFuncStatSPtr funcStat(const std::string &qualFuncName);
    void setCoverage(const StrVector &functions, const CTestGroupSPtr &group,
                     const CTestHostVarsSPtr &hostVars, const CCoverageController2SPtr &coverageCtrl);
    void clearTempData();

    // Working data between the first addTestResult and finalizeResults.
    // Held, so that an identity cannot be reused while it is counted.
    std::set<CTestSpecificationSPtr> m_countedTestCases;
    std::set<std::string> m_errorFunctions, m_failedFunctions, m_passedFunctions;
    std::set<std::string> m_errorModules, m_failedModules, m_passedModules;
    std::set<std::string> m_errorPartitions, m_failedPartitions, m_passedPartitions;
    std::map<std::string, CTestGrpFuncStatSPtr> m_funcStats;
    std::map<std::string, int> m_testCasesPerModule;
    std::map<std::string, int> m_testCasesPerPartition;
    std::set<std::string> m_analyzerFiles;
    bool m_isChildGroupError;
    static const SClassTables &classTables();
};

} // namespace velm
