// One step of a stub or test point hit: expressions expected to hold,
// assignments to make, script parameters and the index of the next step.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctypeadapters.h"

namespace velm {

class CTestEvalAssignStep;
typedef std::shared_ptr<CTestEvalAssignStep> CTestEvalAssignStepSPtr;
typedef std::shared_ptr<const CTestEvalAssignStep> CTestEvalAssignStepCSPtr;

class CTestEvalAssignStep : public CTestBase {
public:
    enum EStepSectionIds : int {
        E_SECTION_EXPECT,
        E_SECTION_ASSIGN,
        E_SECTION_SCRIPT_PARAMS,
        E_SECTION_NEXT_INDEX
    };

    explicit CTestEvalAssignStep(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestEvalAssignStep() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CTestEvalAssignStepSPtr cast(const CTestBaseSPtr &testBase);

    CSequenceAdapter getExpectedExpressions(bool isConst);
    CMapAdapter getAssignments(bool isConst);
    CSequenceAdapter getScriptParams(bool isConst);
    std::string getStepIdx();
    void setStepIdx(int index);

private:
    static const SClassTables &classTables();
};

} // namespace velm
