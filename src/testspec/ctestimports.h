// Per-section inheritance rules of a derived test case: the imports record
// holds one entry per test-specification section, each entry the rule
// (inherit or not) and a list of test IDs that is kept for scripts only.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctypeadapters.h"

namespace velm {

class CTestImportSources;
class CTestImports;
typedef std::shared_ptr<CTestImportSources> CTestImportSourcesSPtr;
typedef std::shared_ptr<const CTestImportSources> CTestImportSourcesCSPtr;
typedef std::shared_ptr<CTestImports> CTestImportsSPtr;
typedef std::shared_ptr<const CTestImports> CTestImportsCSPtr;

class CTestImportSources : public CTestBase {
public:
    enum ESectionSources : int { E_SECTION_IS_INHERIT, E_SECTION_TEST_IDS };

    explicit CTestImportSources(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestImportSources() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    // The class has no sub-record sections: section 0 gives an empty
    // pointer, any other id is refused.
    CTestBaseSPtr createTestBase(int section, size_t index) const override;
    static CTestImportSourcesSPtr cast(const CTestBaseSPtr &testBase);

    ETristate isInheritance() { return getBoolTagValue(E_SECTION_IS_INHERIT); }
    void setInheritance(ETristate isInherit) { setBoolTagValue(E_SECTION_IS_INHERIT, isInherit); }
    // A const read of an unset list gives an adapter that refuses changes.
    CSequenceAdapter getImportedTestIds(bool isConst);

private:
    static const SClassTables &classTables();
};

// The section ids are those of the test specification; "scope" stands for
// its "testScope".
class CTestImports : public CTestBase {
public:
    explicit CTestImports(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestImports() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    // Old analyzer entries ("trace", "coverage", "profiler") become the
    // "analyzer" entry when that one is empty, and are dropped.
    void parsingEnd() override;
    CTestBaseSPtr createTestBase(int section, size_t index) const override;
    static CTestImportsSPtr cast(const CTestBaseSPtr &testBase);

    // The entry of a test-specification section. A const read never stores
    // and accepts any id (an unstated rule reads as E_DEFAULT); a read for
    // writing stores the entry and refuses ids that have no key here.
    CTestImportSourcesSPtr getSectionSources(int section, bool isConst);

private:
    static const SClassTables &classTables();
};

} // namespace velm
