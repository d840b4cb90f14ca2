// The coverage outcome of one function in one run: the totals the analyzer
// counted, the expected and the measured percentages, and which criteria
// failed.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "analyzers/ccoveragestatistic2.h"
#include "testspec/ctestbase.h"
#include "testspec/ctestcoveragestatistics.h"

namespace velm {

class CTestCoverageResult;
typedef std::shared_ptr<CTestCoverageResult> CTestCoverageResultSPtr;
typedef std::map<std::string, CTestCoverageResultSPtr> StrCoverageTestResultsMap;

class CTestCoverageResult : public CTestBase {
public:
    enum ESectionCoverageResult : int {
        E_SECTION_BYTES_ALL,
        E_SECTION_LINES_ALL,
        E_SECTION_CONDITIONS_ALL,
        E_SECTION_COVERAGE_STATS_EXPECTED,
        E_SECTION_COVERAGE_STATS_MEASURED
    };

    CTestCoverageResult();
    explicit CTestCoverageResult(const CTestBaseSPtr &parent);
    ~CTestCoverageResult() override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override { return false; }
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestCoverageResultSPtr cast(const CTestBaseSPtr &testBase);

    CTestCoverageStatisticsSPtr getExpectedCoverage(bool isConst);
    CTestCoverageStatisticsSPtr getMeasuredCoverage(bool isConst);

    // A total as a 32-bit number; 0 when not set.
    int getMeasured(ESectionCoverageResult section);
    void setMeasured(ESectionCoverageResult section, int value);

    // The analyzer's totals and the measured percentages of one function.
    void setMeasuredResults(const CCoverageStatistic2 &measured);
    // An analyzer statistic rebuilt from the totals and percentages.
    CCoverageStatistic2SPtr getMeasuredResults();

    // A criterion fails when the measured percentage (negative counts as 0)
    // is below the expected one.
    bool isBytesExecutedError();
    bool isSourceLinesExecutedError();
    bool isBranchesExecutedError();
    bool isBranchesTakenError();
    bool isBranchesNotTakenError();
    bool isBranchesBothError();
    bool isError();

    // Fractions and measured counts of every criterion.
    void serialize(const IEmitterSPtr &emitter) override;
    // Percentages of the failing criteria only; nothing without an error.
    void serializeErrorsOnly(const IEmitterSPtr &emitter);

private:
    struct SCriterion;
    static const SCriterion s_criteria[];

    bool isCriterionError(const SCriterion &criterion);
    static const SClassTables &classTables();
};

} // namespace velm
