// The outcome of running one test specification: which checks failed, what
// the target reported, what stubs and test points recorded, what the
// analyzers measured against what was expected, and what scripts wrote. A
// failed test raises nothing; every failure is recorded here and read back
// through the error predicates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "results/clogresult.h"
#include "results/cprofilertestresult.h"
#include "results/cstackusageresult.h"
#include "results/ctestcoverageresult.h"
#include "results/ctestexprresult.h"
#include "results/ctestpointresult.h"
#include "results/ctestresultbase.h"
#include "testspec/ctestreportconfig.h"
#include "testspec/ctestspecification.h"

namespace velm {

class CTestResult;
typedef std::shared_ptr<CTestResult> CTestResultSPtr;
typedef std::vector<CTestResultSPtr> TestResultsVector;

class CTestResult : public CTestResultBase {
public:
    enum ETestResultSection : int {
        E_SECTION_RESULT_COMMENT,
        E_SECTION_DEFAULT_DOWNLOAD_FILE,
        E_SECTION_STUB_RESULTS,
        E_SECTION_TEST_POINT_RESULTS,
        E_SECTION_STACK_USAGE_RESULTS,
        E_SECTION_TARGET_EXCEPTION,
        E_SECTION_PRE_CONDITION,
        E_SECTION_ASSERT,
        E_SECTION_LOG,
        E_SECTION_DRY_RUN_ASSIGNMENTS,
        E_SECTION_DIAGRAMS,
        E_SECTION_SCRIPT_ERRORS,
        E_SECTION_SCRIPT_OUTPUT
    };

    static const char *const EXPECTED_EXCEPTION_NOT_THROWN;

    // The specification may be empty (a result made by copy or by a script
    // without one); it then has no test ID, function or expectations.
    explicit CTestResult(const CTestSpecificationSPtr &testSpec);
    // A non-empty exception string makes the result an exception result.
    CTestResult(const CTestSpecificationSPtr &testSpec, const std::string &exceptionString);
    ~CTestResult() override;

    // The record as a result, as copy and createInstance give it; an empty
    // pointer gives an empty pointer, a record of another class raises.
    static CTestResultSPtr cast(const CTestBaseSPtr &testBase);

    // CTestBase
    std::string toString() const override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    using CTestBase::serialize;

    // CTestResultBase
    bool isError() override;
    bool isException() override { return !m_exceptionString.empty(); }
    std::string getExceptionString() override { return m_exceptionString; }
    // A non-empty text makes the result an exception result; what was
    // recorded stays.
    void setExceptionString(const std::string &text) { m_exceptionString = text; }
    std::string getResultComment() override { return getTagValue(E_SECTION_RESULT_COMMENT); }
    bool isScriptError(const std::string &scriptSection) override;
    bool isScriptError() override;
    bool isStackUsageError() override;
    std::string getScriptError(const std::string &scriptSection) override;
    std::string getScriptOutput(const std::string &scriptSection) override;
    // An empty text changes nothing; a second text is appended after a line
    // feed.
    void appendScriptError(const std::string &scriptSection, const std::string &text) override;
    void appendScriptOutput(const std::string &scriptSection, const std::string &text) override;

    void setResultComment(const std::string &comment)
    {
        setTagValue(E_SECTION_RESULT_COMMENT, comment);
    }
    std::string getDefaultDownloadFile() { return getTagValue(E_SECTION_DEFAULT_DOWNLOAD_FILE); }
    void setDefaultDownloadFile(const std::string &fileName)
    {
        setTagValue(E_SECTION_DEFAULT_DOWNLOAD_FILE, fileName);
    }
    std::string getTestId() const;
    std::string getFunction() const;
    CTestSpecificationSPtr getTestSpecification() { return m_testSpec; }
    void setTestSpecification(const CTestSpecificationSPtr &testSpec) { m_testSpec = testSpec; }
    std::string getAnalyzerFileName() { return m_analyzerFileName; }
    std::string getProfilerExportFileName() { return m_profilerExportFileName; }
    std::string getTraceExportFileName() { return m_traceExportFileName; }
    std::string getCoverageExportFileName() { return m_coverageExportFileName; }

    // Target exception
    bool isTargetException() { return getBoolTagValue(E_SECTION_TARGET_EXCEPTION) == E_TRUE; }
    // Records whether the target threw; when the specification expected an
    // exception that did not come, says so in the target exception string.
    void setTargetException(bool isThrown);
    void setTargetExceptionStr(const std::string &text) { m_targetExceptionString = text; }
    std::string getTargetExceptionStr() const { return m_targetExceptionString; }

    // Parts
    CTestBaseListSPtr getPreConditionResults(bool isConst)
    {
        return getTestBaseList(E_SECTION_PRE_CONDITION, isConst);
    }
    CTestBaseListSPtr getAssertResults(bool isConst) { return getTestBaseList(E_SECTION_ASSERT, isConst); }
    CTestBaseListSPtr getStubResults(bool isConst) { return getTestBaseList(E_SECTION_STUB_RESULTS, isConst); }
    CTestBaseListSPtr getTestPointResults(bool isConst)
    {
        return getTestBaseList(E_SECTION_TEST_POINT_RESULTS, isConst);
    }
    CLogResultSPtr getLogResult(bool isConst);
    CStackUsageResultSPtr getStackUsageResult(bool isConst);
    void setStackUsageResult(const CStackUsageResultSPtr &stackUsage);
    // Only the precondition and the assert section hold expression results.
    void addExprResult(ETestResultSection section, const CTestExprResultSPtr &exprResult);
    void addStubResult(const CTestPointResultSPtr &stubResult);
    void addTestPointResult(const CTestPointResultSPtr &testPointResult);
    void addDryRunAssignment(const std::string &variable, const std::string &value);
    void addDiagram(const std::string &fileName);

    // Analyzer results
    void getCoverageResults(StrCoverageTestResultsMap &results) const { results = m_coverageResults; }
    void getCoverageResultsWithError(StrCoverageTestResultsMap &results) const;
    void getProfilerCodeResults(StrProfilerTestResultsMap &results) const
    {
        results = m_profilerCodeResults;
    }
    void getProfilerDataResults(StrProfilerTestResultsMap &results) const
    {
        results = m_profilerDataResults;
    }
    CProfilerTestResultSPtr getProfilerCodeResult(const std::string &areaName) const;
    CProfilerTestResultSPtr getProfilerDataResult(const std::string &areaName) const;
    // Stores the names and results of the run's analyzers and computes the
    // coverage and profiler error flags. An area without measured statistics
    // raises out of here, after the names and maps were stored.
    void setAnalyzerResults(const std::string &analyzerFileName,
                            const std::string &traceExportFileName,
                            const std::string &coverageExportFileName,
                            const std::string &profilerExportFileName,
                            const StrCoverageTestResultsMap &coverageResults,
                            const StrProfilerTestResultsMap &profilerCodeResults,
                            const StrProfilerTestResultsMap &profilerDataResults);

    // Error predicates beside the ones of the base
    bool isTargetExceptionError();
    bool isPreConditionError();
    bool isExpressionError();
    bool isStubError();
    bool isTestPointError();
    bool isCodeCoverageError() const { return m_isCoverageError; }
    bool isProfilerCodeError() const { return m_isProfilerCodeError; }
    bool isProfilerDataError() const { return m_isProfilerDataError; }

    // Written forms. The report configuration may be empty.
    void serialize(const IEmitterSPtr &emitter, const CTestReportConfigSPtr &reportConfig);
    void serializeErrorsOnly(const IEmitterSPtr &emitter, const CTestReportConfigSPtr &reportConfig);
    // Plain headings of what failed, with the structured parts in YAML.
    std::string toUIString();
    // The display texts of the failing expressions of the precondition or
    // the assert section.
    std::string diffsToUIString(ETestResultSection section);

    // The script variable that carries the information of a script function
    // of that type.
    static std::string funcType2PyVarName(const std::string &funcType);

private:
    bool expectsException();
    bool isAnyExprError(ETestResultSection section);
    bool isAnyTestPointError(ETestResultSection section);
    std::string getBaseTestsPath() const;
    void writeAnalyzerBlocks(const IEmitterSPtr &emitter, const CTestReportConfigSPtr &reportConfig);
    void writeExportFileLink(const IEmitterSPtr &emitter, const CTestReportConfigSPtr &reportConfig,
                             const std::string &exportFileName);
    void writeCoverageErrors(const IEmitterSPtr &emitter);
    void writeProfilerErrors(const IEmitterSPtr &emitter, const StrProfilerTestResultsMap &areas,
                             const char *listKey, const char *nameKey);
    void writeFailingPoints(const IEmitterSPtr &emitter, ETestResultSection section);
    void writeScriptBlock(std::ostream &out);

    std::string m_analyzerFileName;
    std::string m_traceExportFileName;
    std::string m_coverageExportFileName;
    std::string m_profilerExportFileName;
    StrCoverageTestResultsMap m_coverageResults;
    StrProfilerTestResultsMap m_profilerCodeResults;
    StrProfilerTestResultsMap m_profilerDataResults;
    CTestSpecificationSPtr m_testSpec;
    std::string m_exceptionString;
    bool m_isCoverageError;
    bool m_isProfilerCodeError;
    bool m_isProfilerDataError;
    std::string m_targetExceptionString;
    static const SClassTables &classTables();
};

} // namespace velm
