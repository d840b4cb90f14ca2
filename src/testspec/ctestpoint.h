// A place in the tested code where the runner applies a condition, steps,
// a script function and a log while the test runs.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctestlocation.h"
#include "testspec/ctestlog.h"
#include "testspec/ctestminmax.h"

namespace velm {

// Declared early because cast, inside the class, returns this pointer type.
class CTestPoint;
typedef std::shared_ptr<CTestPoint> CTestPointSPtr;

// Settings that belong to the test file are sections in the base class; the runtime address is the
// only field added here.
class CTestPoint : public CTestBase {
public:
    // The first six ids are simple values kept as text or flags. The last four hold nested records
    // and need a matching case in createTestBase.
    enum ETestPointSections : int {
        E_SECTION_TEST_POINT_ID,
        E_SECTION_IS_ACTIVE,
        E_SECTION_IS_CUSTOM_ACTIVATION,
        E_SECTION_CONDITION_COUNT,
        E_SECTION_CONDITION_EXPR,
        E_SECTION_SCRIPT_FUNC,
        E_SECTION_LOCATION,
        E_SECTION_LOG,
        E_SECTION_HIT_LIMITS,
        E_SECTION_STEPS
    };

    explicit CTestPoint(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestPoint() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    std::string validate() override;
    // Makes the nested record for a section with this test point as parent; the line argument has
    // no effect here.
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestPointSPtr cast(const CTestBaseSPtr &testBase);

    std::string getId() { return getTagValue(E_SECTION_TEST_POINT_ID); }
    void setId(const std::string &id) { setTagValue(E_SECTION_TEST_POINT_ID, id); }
    // Returned as ETristate, unlike isCustomActivation below, which turns everything but E_TRUE
    // into false.
    ETristate isActive() { return getBoolTagValue(E_SECTION_IS_ACTIVE); }
    void setActive(ETristate isActive) { setBoolTagValue(E_SECTION_IS_ACTIVE, isActive); }
    bool isCustomActivation() { return getBoolTagValue(E_SECTION_IS_CUSTOM_ACTIVATION) == E_TRUE; }
    void setCustomActivation(ETristate value)
    {
        setBoolTagValue(E_SECTION_IS_CUSTOM_ACTIVATION, value);
    }
    // Reads 0 when no count is written and throws when the number does not fit an int.
    int getConditionCount();
    void setConditionCount(int count)
    {
        setTagValue(E_SECTION_CONDITION_COUNT, std::to_string(count));
    }
    std::string getConditionExpr() { return getTagValue(E_SECTION_CONDITION_EXPR); }
    void setConditionExpr(const std::string &expr) { setTagValue(E_SECTION_CONDITION_EXPR, expr); }
    std::string getScriptFunctionName() { return getTagValue(E_SECTION_SCRIPT_FUNC); }
    void setScriptFunc(const std::string &name) { setTagValue(E_SECTION_SCRIPT_FUNC, name); }
    // The three getters for nested records return the concrete class. Pass true when only reading,
    // as validate does.
    CTestLocationSPtr getLocation(bool isConst);
    CTestLogSPtr getLogConfig(bool isConst);
    CTestMinMaxSPtr getHitLimits(bool isConst);
    // Returned as a general list; its elements are made as CTestEvalAssignStep.
    CTestBaseListSPtr getSteps(bool isConst) { return getTestBaseList(E_SECTION_STEPS, isConst); }
    // Set by the runner where it placed the test point; not a section.
    uint64_t getRuntimeAddress() const { return m_runtimeAddress; }
    void setRuntimeAddress(uint64_t address) { m_runtimeAddress = address; }

private:
    // Starts at 0 and has no key, so it is not among the described sections. A 0 may therefore
    // just mean that no address was set yet.
    uint64_t m_runtimeAddress;
    static const SClassTables &classTables();
};

} // namespace velm
