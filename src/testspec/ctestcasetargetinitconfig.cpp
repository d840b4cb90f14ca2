#include "testspec/ctestcasetargetinitconfig.h"

#include "core/iexception.h"

namespace velm {

CTestBase::KeyMap CTestCaseTargetInitConfig::s_keys;
CTestBase::TypeMap CTestCaseTargetInitConfig::s_types;
CTestBase::DefaultMap CTestCaseTargetInitConfig::s_defaults;
CTestBase::EnumMap CTestCaseTargetInitConfig::s_enums;

CTestCaseTargetInitConfig::CTestCaseTargetInitConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys[E_TEST_CASE_SECTION_IS_DL_ON_TC_INIT] = CYAMLScalar("downloadOnTCInit");
    s_keys[E_TEST_CASE_SECTION_IS_RESET_ON_TC_INIT] = CYAMLScalar("resetOnTCInit");
    s_keys[E_TEST_CASE_SECTION_IS_RUN_ON_TC_INIT] = CYAMLScalar("runOnTCInit");
    s_keys[E_TEST_CASE_SECTION_STOP_FUNC_ON_TC_INIT] = CYAMLScalar("stopFunctionOnTCInit");
    s_types[E_TEST_CASE_SECTION_IS_DL_ON_TC_INIT] = EYAMLBool;
    s_types[E_TEST_CASE_SECTION_IS_RESET_ON_TC_INIT] = EYAMLBool;
    s_types[E_TEST_CASE_SECTION_IS_RUN_ON_TC_INIT] = EYAMLBool;
    s_types[E_TEST_CASE_SECTION_STOP_FUNC_ON_TC_INIT] = EYAMLScalar;
    setTagsConst();
}

CTestBaseSPtr CTestCaseTargetInitConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestCaseTargetInitConfig>(parent);
}

CTestCaseTargetInitConfigSPtr CTestCaseTargetInitConfig::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestCaseTargetInitConfigSPtr();
    CTestCaseTargetInitConfigSPtr record = recordCast<CTestCaseTargetInitConfig>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestCaseTargetInitConfig.");
    return record;
}

} // namespace velm
