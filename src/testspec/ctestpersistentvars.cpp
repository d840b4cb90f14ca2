#include "testspec/ctestpersistentvars.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

CTestBase::KeyMap CTestPersistentVars::s_keys;
CTestBase::TypeMap CTestPersistentVars::s_types;
CTestBase::DefaultMap CTestPersistentVars::s_defaults;
CTestBase::EnumMap CTestPersistentVars::s_enums;

CTestPersistentVars::CTestPersistentVars(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys.emplace(E_SECTION_DECL, CYAMLScalar("decl"));
    s_keys.emplace(E_SECTION_DELETE, CYAMLScalar("delete"));
    s_keys.emplace(E_SECTION_IS_DELETE_ALL, CYAMLScalar("isDeleteAll"));
    s_types[E_SECTION_DECL] = EYAMLMap;
    s_types[E_SECTION_DELETE] = EYAMLSeqence;
    s_types[E_SECTION_IS_DELETE_ALL] = EYAMLBool;
    setTagsConst();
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
