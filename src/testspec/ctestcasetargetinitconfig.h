// Whether the target is downloaded, reset and run before each test case,
// and where that run stops.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestCaseTargetInitConfig;
typedef std::shared_ptr<CTestCaseTargetInitConfig> CTestCaseTargetInitConfigSPtr;

class CTestCaseTargetInitConfig : public CTestBase {
public:
    // Ids run from 0 without gaps. A new one needs both a key and a type in classTables.
    enum ETestCaseTargetInitSectionIds : int {
        E_TEST_CASE_SECTION_IS_DL_ON_TC_INIT,
        E_TEST_CASE_SECTION_IS_RESET_ON_TC_INIT,
        E_TEST_CASE_SECTION_IS_RUN_ON_TC_INIT,
        E_TEST_CASE_SECTION_STOP_FUNC_ON_TC_INIT
    };

    explicit CTestCaseTargetInitConfig(const CTestBaseSPtr &parent);
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CTestCaseTargetInitConfigSPtr cast(const CTestBaseSPtr &testBase);

    bool isDownloadOnTCInit() { return isTrue(E_TEST_CASE_SECTION_IS_DL_ON_TC_INIT); }
    // The setters take an ETristate while the getters return a bool, so writing back what a getter
    // returned can lose a state.
    void setDownloadOnTCInit(ETristate value) { setBoolTagValue(E_TEST_CASE_SECTION_IS_DL_ON_TC_INIT, value); }
    bool isResetOnTCInit() { return isTrue(E_TEST_CASE_SECTION_IS_RESET_ON_TC_INIT); }
    void setResetOnTCInit(ETristate value) { setBoolTagValue(E_TEST_CASE_SECTION_IS_RESET_ON_TC_INIT, value); }
    bool isRunOnTCInit() { return isTrue(E_TEST_CASE_SECTION_IS_RUN_ON_TC_INIT); }
    void setRunOnTCInit(ETristate value) { setBoolTagValue(E_TEST_CASE_SECTION_IS_RUN_ON_TC_INIT, value); }
    std::string getStopFunctionOnTCInit() { return getTagValue(E_TEST_CASE_SECTION_STOP_FUNC_ON_TC_INIT); }
    void setStopFunctionOnTCInit(const std::string &name)
    {
        setTagValue(E_TEST_CASE_SECTION_STOP_FUNC_ON_TC_INIT, name);
    }

private:
    // Folds everything but E_TRUE into false: callers of the getters cannot tell an explicit false
    // from a section that was left unset.
    bool isTrue(int section) { return getBoolTagValue(section) == E_TRUE; }
    // Static because the constructor calls it to get the argument for the base class, at a time
    // when no part of the object has been built yet.
    static const SClassTables &classTables();
};

} // namespace velm
