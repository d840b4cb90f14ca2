#include "testspec/ctestdryrun.h"

#include "core/iexception.h"

namespace velm {

CTestBase::KeyMap CTestDryRun::s_keys;
CTestBase::TypeMap CTestDryRun::s_types;
CTestBase::DefaultMap CTestDryRun::s_defaults;
CTestBase::EnumMap CTestDryRun::s_enums;

CTestDryRun::CTestDryRun(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys.emplace(E_SECTION_ASSIGN, CYAMLScalar("assign"));
    s_keys.emplace(E_SECTION_UPDATE_COVERAGE, CYAMLScalar("isUpdateCoverage"));
    s_keys.emplace(E_SECTION_UPDATE_PROFILER, CYAMLScalar("isUpdateProfiler"));
    s_keys.emplace(E_SECTION_PROFILER_MULTIPLIER, CYAMLScalar("profilerMultiplier"));
    s_keys.emplace(E_SECTION_PROFILER_OFFSET, CYAMLScalar("profilerOffset"));
    s_types[E_SECTION_ASSIGN] = EYAMLMap;
    s_types[E_SECTION_UPDATE_COVERAGE] = EYAMLBool;
    s_types[E_SECTION_UPDATE_PROFILER] = EYAMLBool;
    s_types[E_SECTION_PROFILER_MULTIPLIER] = EYAMLScalar;
    s_types[E_SECTION_PROFILER_OFFSET] = EYAMLScalar;
    setTagsConst();
}

CTestBaseSPtr CTestDryRun::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestDryRun>(parent);
}

CTestDryRunSPtr CTestDryRun::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestDryRunSPtr();
    CTestDryRunSPtr record = recordCast<CTestDryRun>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestDryRun.");
    return record;
}

CMapAdapterSPtr CTestDryRun::getAssignments(bool isConst)
{
    return std::make_shared<CMapAdapter>(shared_from_this(), E_SECTION_ASSIGN, isConst);
}

} // namespace velm
