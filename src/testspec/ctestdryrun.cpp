/*
 * Maps the dry-run settings to their keys in the test file and gives access to them as a typed
 * record. The constructor hands the shared section tables to CTestBase, which the inherited tag
 * getters and setters then work on; only the assignments need an adapter, because they form a map.
 */
#include "testspec/ctestdryrun.h"

#include "core/iexception.h"

namespace velm {

const CTestBase::SClassTables &CTestDryRun::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys.emplace(E_SECTION_ASSIGN, CYAMLScalar("assign"));
        tables.keys.emplace(E_SECTION_UPDATE_COVERAGE, CYAMLScalar("isUpdateCoverage"));
        tables.keys.emplace(E_SECTION_UPDATE_PROFILER, CYAMLScalar("isUpdateProfiler"));
        tables.keys.emplace(E_SECTION_PROFILER_MULTIPLIER, CYAMLScalar("profilerMultiplier"));
        tables.keys.emplace(E_SECTION_PROFILER_OFFSET, CYAMLScalar("profilerOffset"));
        tables.types[E_SECTION_ASSIGN] = EYAMLMap;
        tables.types[E_SECTION_UPDATE_COVERAGE] = EYAMLBool;
        tables.types[E_SECTION_UPDATE_PROFILER] = EYAMLBool;
        tables.types[E_SECTION_PROFILER_MULTIPLIER] = EYAMLScalar;
        tables.types[E_SECTION_PROFILER_OFFSET] = EYAMLScalar;
    });
    return tables;
}

CTestDryRun::CTestDryRun(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CTestDryRun::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestDryRun>(parent);
}

CTestDryRunSPtr CTestDryRun::cast(const CTestBaseSPtr &testBase)
{
    // Empty in, empty out; a record of another type throws instead of giving an empty result.
    if (!testBase)
        return CTestDryRunSPtr();
    CTestDryRunSPtr record = recordCast<CTestDryRun>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestDryRun.");
    return record;
}

CMapAdapterSPtr CTestDryRun::getAssignments(bool isConst)
{
    // The adapter is built on this record through shared_from_this, so a shared_ptr must already
    // own the record when this is called.
    return std::make_shared<CMapAdapter>(shared_from_this(), E_SECTION_ASSIGN, isConst);
}

} // namespace velm
