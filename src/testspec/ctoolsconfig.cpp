#include "testspec/ctoolsconfig.h"

#include "core/iexception.h"

namespace velm {

CTestBase::KeyMap CToolsConfig::s_keys;
CTestBase::TypeMap CToolsConfig::s_types;
CTestBase::DefaultMap CToolsConfig::s_defaults;
CTestBase::EnumMap CToolsConfig::s_enums;

CToolsConfig::CToolsConfig() : CToolsConfig(CTestBaseSPtr()) {}

CToolsConfig::CToolsConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys[E_SECTION_IS_AUTO_SET_ANALYZER_FNAME] = CYAMLScalar("isAutoSetAnalyzerFName");
    s_keys[E_SECTION_ANALYZER_FNAME] = CYAMLScalar("analyzerFName");
    s_keys[E_SECTION_IS_SET_TEST_ID_ON_PASTE] = CYAMLScalar("isSetTestIdOnPaste");
    s_types[E_SECTION_IS_AUTO_SET_ANALYZER_FNAME] = EYAMLBool;
    s_types[E_SECTION_ANALYZER_FNAME] = EYAMLScalar;
    s_types[E_SECTION_IS_SET_TEST_ID_ON_PASTE] = EYAMLBool;
    s_defaults[E_SECTION_IS_AUTO_SET_ANALYZER_FNAME] = 0;
    s_defaults[E_SECTION_IS_SET_TEST_ID_ON_PASTE] = 0;
    setTagsConst();
}

CTestBaseSPtr CToolsConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CToolsConfig>(parent);
}

CToolsConfigSPtr CToolsConfig::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CToolsConfigSPtr();
    CToolsConfigSPtr record = recordCast<CToolsConfig>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CToolsConfig.");
    return record;
}

} // namespace velm
