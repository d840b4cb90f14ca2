/*
 * Describes a record of three bool sections and one scalar section through tables, which give the
 * shared base class the key and type of each. While a file is read, the receiver asks the record
 * for a key's section and type, and so needs no code for this class.
 */
#include "testspec/ctestcasetargetinitconfig.h"

#include "core/iexception.h"

namespace velm {

// Built on the first call and shared by all records of the class, so it must hold nothing that
// belongs to one record.
const CTestBase::SClassTables &CTestCaseTargetInitConfig::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_TEST_CASE_SECTION_IS_DL_ON_TC_INIT] = CYAMLScalar("downloadOnTCInit");
        tables.keys[E_TEST_CASE_SECTION_IS_RESET_ON_TC_INIT] = CYAMLScalar("resetOnTCInit");
        tables.keys[E_TEST_CASE_SECTION_IS_RUN_ON_TC_INIT] = CYAMLScalar("runOnTCInit");
        tables.keys[E_TEST_CASE_SECTION_STOP_FUNC_ON_TC_INIT] = CYAMLScalar("stopFunctionOnTCInit");
        tables.types[E_TEST_CASE_SECTION_IS_DL_ON_TC_INIT] = EYAMLBool;
        tables.types[E_TEST_CASE_SECTION_IS_RESET_ON_TC_INIT] = EYAMLBool;
        tables.types[E_TEST_CASE_SECTION_IS_RUN_ON_TC_INIT] = EYAMLBool;
        tables.types[E_TEST_CASE_SECTION_STOP_FUNC_ON_TC_INIT] = EYAMLScalar;
    });
    return tables;
}

CTestCaseTargetInitConfig::CTestCaseTargetInitConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

// The new record shares only the class and takes the given parent; no values are carried over.
CTestBaseSPtr CTestCaseTargetInitConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestCaseTargetInitConfig>(parent);
}

// Null passes through as null, while a record of another class raises.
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
