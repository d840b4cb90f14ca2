// Persistent variables a test declares on the target and deletes afterwards.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestPersistentVars;
typedef std::shared_ptr<CTestPersistentVars> CTestPersistentVarsSPtr;

class CTestPersistentVars : public CTestBase {
public:
    // The ids index the tables built in classTables, so a new section must be added in both
    // places.
    enum EPersistVarsSections : int { E_SECTION_DECL, E_SECTION_DELETE, E_SECTION_IS_DELETE_ALL };

    explicit CTestPersistentVars(const CTestBaseSPtr &parent = CTestBaseSPtr());
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    static CTestPersistentVarsSPtr cast(const CTestBaseSPtr &testBase);

    // Gives a plain bool, while the setter takes an ETristate; a caller cannot see the third state
    // through this getter.
    bool isDeleteAll() { return getBoolValueAsBool(E_SECTION_IS_DELETE_ALL); }
    void setDeleteAll(ETristate value) { setBoolTagValue(E_SECTION_IS_DELETE_ALL, value); }

private:
    static const SClassTables &classTables();
};

} // namespace velm
