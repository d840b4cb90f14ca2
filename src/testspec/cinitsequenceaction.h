// One step of the init sequence that prepares the target before tests: a
// core, what to do there and the step's parameters.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CInitSequenceAction;
typedef std::shared_ptr<CInitSequenceAction> CInitSequenceActionSPtr;

class CInitSequenceAction : public CTestBase {
public:
    enum EInitSequenceSectionIds : int { E_INIT_SEQ_CORE_ID, E_INIT_SEQ_ACTION, E_INIT_SEQ_PARAMS };
    enum EInitAction : int {
        EIAConnectToCore,
        EIADownload,
        EIAReset,
        EIARun,
        EIADeleteAllBreakpoints,
        EIACallTargetFunction,
        EIACallScriptFunction,
        EIALoadSymbolsOnly,
        EIAWaitUntilStopped
    };

    explicit CInitSequenceAction(const CTestBaseSPtr &parent);
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CInitSequenceActionSPtr cast(const CTestBaseSPtr &testBase);

    std::string getCoreId() { return getTagValue(E_INIT_SEQ_CORE_ID); }
    void setCoreId(const std::string &coreId) { setTagValue(E_INIT_SEQ_CORE_ID, coreId); }
    EInitAction getAction() { return static_cast<EInitAction>(getEnumTagValue(E_INIT_SEQ_ACTION)); }
    void setAction(EInitAction action);
    std::string getActionName();

private:
    static const SClassTables &classTables();
};

} // namespace velm
