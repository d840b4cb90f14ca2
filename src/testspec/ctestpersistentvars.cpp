/*
 * Describes the persistent variable sections: a map of declarations, a sequence of names to delete
 * and a flag to delete all. The record adds no state of its own; the base class holds the values
 * and the tables built here tell it their keys and kinds.
 */
#include "testspec/ctestpersistentvars.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

const CTestBase::SClassTables &CTestPersistentVars::classTables()
{
    // Runs once, on the first construction. Each section id needs both a key and a type entry.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys.emplace(E_SECTION_DECL, CYAMLScalar("decl"));
        tables.keys.emplace(E_SECTION_DELETE, CYAMLScalar("delete"));
        tables.keys.emplace(E_SECTION_IS_DELETE_ALL, CYAMLScalar("isDeleteAll"));
        tables.types[E_SECTION_DECL] = EYAMLMap;
        tables.types[E_SECTION_DELETE] = EYAMLSeqence;
        tables.types[E_SECTION_IS_DELETE_ALL] = EYAMLBool;
    });
    return tables;
}

CTestPersistentVars::CTestPersistentVars(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CTestPersistentVars::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestPersistentVars>(parent);
}

bool CTestPersistentVars::isMerged() const
{
    // Inherited as a whole from the base test: only the specification that
    // holds this record knows whether it took the section.
    return isSectionMergedInParent(CTestSpecification::E_SECTION_PERSIST_VARS);
}

// Returns an empty pointer for an empty one, so a caller must still check the result when the
// section is optional. A record of another class throws.
CTestPersistentVarsSPtr CTestPersistentVars::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestPersistentVarsSPtr();
    CTestPersistentVarsSPtr record = recordCast<CTestPersistentVars>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestPersistentVars.");
    return record;
}

} // namespace velm
