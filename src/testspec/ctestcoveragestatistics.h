// Expected coverage of one function: percentages kept as the text written,
// read as numbers on demand, and an execution count.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CCoverageStatistic2;
class CTestCoverageStatistics;
typedef std::shared_ptr<CTestCoverageStatistics> CTestCoverageStatisticsSPtr;

class CTestCoverageStatistics : public CTestBase {
public:
    enum ECoverageStatSectionId : int {
        E_SECTION_FUNC_NAME,
        E_SECTION_BYTES_EXECUTED,
        E_SECTION_SOURCE_LINES_EXECUTED,
        E_SECTION_BRANCH_EXECUTED,
        E_SECTION_BRANCH_TAKEN,
        E_SECTION_BRANCH_NOT_TAKEN,
        E_SECTION_BRANCH_BOTH,
        E_SECTION_EXECUTION_COUNT,
        E_SECTION_CALL_COUNT, // not a section of the record
        E_SECTION_MC_DC
    };

    explicit CTestCoverageStatistics(const CTestBaseSPtr &parent = CTestBaseSPtr());
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Old files may carry "mcDc"; it is dropped so it is not written back.
    void parsingEnd() override;
    static CTestCoverageStatisticsSPtr cast(const CTestBaseSPtr &testBase);

    std::string getFunctionName() { return getTagValue(E_SECTION_FUNC_NAME); }
    void setFunctionName(const std::string &name) { setTagValue(E_SECTION_FUNC_NAME, name); }

    float getBytesExecuted() { return percentage(E_SECTION_BYTES_EXECUTED); }
    std::string getBytesExecutedText() { return getTagValue(E_SECTION_BYTES_EXECUTED); }
    void setCodeExecuted(const std::string &text) { setPercentage(E_SECTION_BYTES_EXECUTED, text); }
    float getSourceLinesExecuted() { return percentage(E_SECTION_SOURCE_LINES_EXECUTED); }
    std::string getSourceLinesExecutedText() { return getTagValue(E_SECTION_SOURCE_LINES_EXECUTED); }
    void setSourceLinesExecuted(const std::string &text)
    {
        setPercentage(E_SECTION_SOURCE_LINES_EXECUTED, text);
    }
    float getBranchExecuted() { return percentage(E_SECTION_BRANCH_EXECUTED); }
    std::string getBranchExecutedText() { return getTagValue(E_SECTION_BRANCH_EXECUTED); }
    void setBranchExecuted(const std::string &text) { setPercentage(E_SECTION_BRANCH_EXECUTED, text); }
    float getBranchTaken() { return percentage(E_SECTION_BRANCH_TAKEN); }
    std::string getBranchTakenText() { return getTagValue(E_SECTION_BRANCH_TAKEN); }
    void setBranchTaken(const std::string &text) { setPercentage(E_SECTION_BRANCH_TAKEN, text); }
    float getBranchNotTaken() { return percentage(E_SECTION_BRANCH_NOT_TAKEN); }
    std::string getBranchNotTakenText() { return getTagValue(E_SECTION_BRANCH_NOT_TAKEN); }
    void setBranchNotTaken(const std::string &text) { setPercentage(E_SECTION_BRANCH_NOT_TAKEN, text); }
    float getBranchBoth() { return percentage(E_SECTION_BRANCH_BOTH); }
    std::string getBranchBothText() { return getTagValue(E_SECTION_BRANCH_BOTH); }
    void setBranchBoth(const std::string &text) { setPercentage(E_SECTION_BRANCH_BOTH, text); }

    int64_t getExecutionCount();

    // Fills every section from a measured statistic: the function name, each
    // percentage of executed over all ("-1" where the total is 0) and the
    // execution count.
    void setMeasuredValues(const CCoverageStatistic2 &measured);

private:
    float percentage(int section);
    void setPercentage(int section, const std::string &text);
    static const SClassTables &classTables();
};

} // namespace velm
