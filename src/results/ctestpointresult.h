// One recorded hit of a test point or a stub: where, how it was executed,
// its log, what its script returned and which of its expressions failed.
#pragma once

#include "results/clogresult.h"
#include "testspec/ctestbase.h"

namespace velm {

class CTestPointResult;
typedef std::shared_ptr<CTestPointResult> CTestPointResultSPtr;

class CTestPointResult : public CTestBase {
public:
    enum ETestPointResultSections : int {
        E_SECTION_TEST_POINT_ID,
        E_SECTION_LOCATION,
        E_SECTION_EXEC_STATUS,
        E_SECTION_HIT_NO,
        E_SECTION_STEP_IDX,
        E_SECTION_LOG_RESULT,
        E_SECTION_SCRIPT_INFO_VAR,
        E_SECTION_SCRIPT_RET_VAL,
        E_SECTION_EXPR_ERRORS
    };

    enum EExecStatus : int { EXECUTED, CONDITION_FALSE, HIT_COUNT_FALSE };

    CTestPointResult();
    explicit CTestPointResult(const CTestBaseSPtr &parent);
    ~CTestPointResult() override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestPointResultSPtr cast(const CTestBaseSPtr &testBase);

    // The test point ID, or the stubbed function of a stub hit.
    std::string getId() { return getTagValue(E_SECTION_TEST_POINT_ID); }
    void setId(const std::string &id) { setTagValue(E_SECTION_TEST_POINT_ID, id); }
    std::string getLocation() { return getTagValue(E_SECTION_LOCATION); }
    void setLocation(const std::string &location) { setTagValue(E_SECTION_LOCATION, location); }
    // Unset reads as EXECUTED.
    EExecStatus getExecStatus();
    void setExecStatus(EExecStatus status) { setEnumTagValue(E_SECTION_EXEC_STATUS, status); }
    // 0 when not set.
    int getHitNo() { return getNumber(E_SECTION_HIT_NO); }
    int getStepIdx() { return getNumber(E_SECTION_STEP_IDX); }
    void setHitNoAndStepIdx(int hitNo, int stepIdx);
    std::string getScriptInfoVar() { return getTagValue(E_SECTION_SCRIPT_INFO_VAR); }
    void setScriptInfoVar(const std::string &info) { setTagValue(E_SECTION_SCRIPT_INFO_VAR, info); }
    std::string getScriptRetVal() { return getTagValue(E_SECTION_SCRIPT_RET_VAL); }
    void setScriptRetVal(const std::string &retVal) { setTagValue(E_SECTION_SCRIPT_RET_VAL, retVal); }
    CLogResultSPtr getLogResult(bool isConst);
    void addExpressionError(const std::string &expression, const std::string &error)
    {
        setTagValue(E_SECTION_EXPR_ERRORS, expression, error);
    }
    void getExpressionErrors(StrVector &expressions, StrVector &errors);

    bool isScriptError() { return !isSectionEmpty(E_SECTION_SCRIPT_RET_VAL); }
    bool isExprError() { return !isSectionEmpty(E_SECTION_EXPR_ERRORS); }
    bool isError() { return isScriptError() || isExprError(); }
    // Whether the hit recorded anything beyond where and how it ran.
    bool hasData();

    // The XML form writes each expression error as a pair element.
    void serialize(const IEmitterSPtr &emitter) override;

    static const char *const s_execStatusNames[];

private:
    int getNumber(int section);
    static const SClassTables &classTables();
};

} // namespace velm
