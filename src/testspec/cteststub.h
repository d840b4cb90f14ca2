// A stub that the test system puts in place of a function called by the
// function under test: the stubbed function, its parameter and return-value
// names, the script function, hit limits, log and the steps of its hits.
// The old form ("func", "assign", "script") is converted when it is read.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctestlog.h"
#include "testspec/ctestminmax.h"

namespace velm {

class CTestStub;
typedef std::shared_ptr<CTestStub> CTestStubSPtr;
typedef std::shared_ptr<const CTestStub> CTestStubCSPtr;

class CTestStub : public CTestBase {
public:
    enum EStubSectionIds : int {
        E_SECTION_STUBBED_FUNC,
        E_SECTION_IS_ACTIVE,
        E_SECTION_IS_CUSTOM_ACTIVATION,
        E_SECTION_PARAM_NAMES,
        E_SECTION_RET_VAL_NAME,
        E_SECTION_SCRIPT_FUNCTION,
        E_SECTION_HIT_LIMITS,
        E_SECTION_LOG,
        E_SECTION_ASSIGN_STEPS,
        E_SECTION_FUNC,   // old form: [stubbed function, return-value name]
        E_SECTION_ASSIGN, // old form: the assignments of a single step
        E_SECTION_SCRIPT  // old form: [script function, [parameters]]
    };

    explicit CTestStub(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestStub() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Stores a new empty stub in testBase only when it holds none.
    void createInstance(CTestBaseSPtr &testBase, const CTestBaseSPtr &parent) const;
    bool isMerged() const override;
    void parsingEnd() override;
    // The old script form holds the list of parameters as its second item.
    bool holdsNestedSequences(int section) const override { return section == E_SECTION_SCRIPT; }
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestStubSPtr cast(const CTestBaseSPtr &testBase);

    std::string getFunctionName() { return getTagValue(E_SECTION_STUBBED_FUNC); }
    void setFunctionName(const std::string &name) { setTagValue(E_SECTION_STUBBED_FUNC, name); }
    // An unset stub is active.
    bool isActive() { return getBoolTagValue(E_SECTION_IS_ACTIVE) != E_FALSE; }
    ETristate getActive() { return getBoolTagValue(E_SECTION_IS_ACTIVE); }
    void setActive(ETristate isActive) { setBoolTagValue(E_SECTION_IS_ACTIVE, isActive); }
    bool isCustomActivation() { return getBoolTagValue(E_SECTION_IS_CUSTOM_ACTIVATION) == E_TRUE; }
    void setCustomActivation(ETristate value)
    {
        setBoolTagValue(E_SECTION_IS_CUSTOM_ACTIVATION, value);
    }
    void getParamNames(StrVector &names);
    std::string getRetValName() { return getTagValue(E_SECTION_RET_VAL_NAME); }
    void setRetValName(const std::string &name) { setTagValue(E_SECTION_RET_VAL_NAME, name); }
    std::string getScriptFunctionName() { return getTagValue(E_SECTION_SCRIPT_FUNCTION); }
    void setScriptFunctionName(const std::string &name)
    {
        setTagValue(E_SECTION_SCRIPT_FUNCTION, name);
    }
    CTestMinMaxSPtr getHitLimits(bool isConst);
    CTestLogSPtr getLogConfig(bool isConst);
    CTestBaseListSPtr getAssignmentSteps(bool isConst)
    {
        return getTestBaseList(E_SECTION_ASSIGN_STEPS, isConst);
    }

protected:
    void refuseAsWritten() override;

private:
    // Old forms beside the new ones that replace them, which parsingEnd
    // refuses: the old function sequence beside the stubbed function or
    // return value name, the old assignments beside assignment steps, the
    // old script sequence beside steps that its parameters can not join.
    void refuseOldAndNewFunc(EReadView view);
    void refuseOldAssignBesideSteps(EReadView view);
    void refuseOldAndNewScript(EReadView view);
    void convertOldFunc();
    void convertOldAssign();
    void convertOldScript();
    // The key of newSection takes the comments of oldSection's key joined
    // with those of the old sequence's element 0, as the old form kept them.
    void moveNameComments(int newSection, int oldSection, const CYAMLObjectSPtr &element0);
    static const SClassTables &classTables();
};

} // namespace velm
