// How the runner brings the target to a stop: at a breakpoint, by
// stopping it after a time, when a real-time expression holds, or not at
// all.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctestlocation.h"

namespace velm {

class CTestStopCondition;
typedef std::shared_ptr<CTestStopCondition> CTestStopConditionSPtr;

// The accessors work on sections kept by the base class and not on fields of their own, so no
// converted value is cached here that could go stale after a set.
class CTestStopCondition : public CTestBase {
public:
    // classTables() ties each id to its YAML key and type, so a new id needs both entries there.
    enum EStopCondSections : int {
        E_SECTION_STOP_TYPE,
        E_SECTION_TIMEOUT,
        E_SECTION_RT_EXPRESSION,
        E_SECTION_BP_CONDITION_COUNT,
        E_SECTION_BP_CONDITION_EXPR,
        E_SECTION_BP_LOCATION
    };
    // The order must match s_stopTypes, since the number is what links a value to its name in the
    // YAML text.
    enum EStopType : int { E_BREAKPOINT, E_STOP, E_RT_EXPRESSION, E_NO_RUN };

    explicit CTestStopCondition(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestStopCondition() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Not answered for stop conditions: always throws.
    bool isMerged() const override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestStopConditionSPtr cast(const CTestBaseSPtr &testBase);

    EStopType getStopType() { return static_cast<EStopType>(getEnumTagValue(E_SECTION_STOP_TYPE)); }
    void setStopType(EStopType type);
    // Goes through getInt(), so it gives 0 when unset and throws when the stored number does not
    // fit an int.
    int getTimeout() { return getInt(E_SECTION_TIMEOUT); }
    void setTimeout(int timeout) { setTagValue(E_SECTION_TIMEOUT, std::to_string(timeout)); }
    std::string getRtExpression() { return getTagValue(E_SECTION_RT_EXPRESSION); }
    void setRtExpression(const std::string &expr) { setTagValue(E_SECTION_RT_EXPRESSION, expr); }
    int getConditionCount() { return getInt(E_SECTION_BP_CONDITION_COUNT); }
    void setConditionCount(int count)
    {
        setTagValue(E_SECTION_BP_CONDITION_COUNT, std::to_string(count));
    }
    std::string getConditionExpr() { return getTagValue(E_SECTION_BP_CONDITION_EXPR); }
    // The expression is stored as given; nothing here checks its syntax.
    void setConditionExpr(const std::string &expr) { setTagValue(E_SECTION_BP_CONDITION_EXPR, expr); }
    CTestLocationSPtr getBreakpointLocation(bool isConst);

private:
    int getInt(int section);
    static const SClassTables &classTables();
    static const char *const s_stopTypes[];
};

} // namespace velm
