// Dry-run settings: the test's expected coverage and profiler values are
// updated from the measured ones.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctypeadapters.h"

namespace velm {

class CTestDryRun;
typedef std::shared_ptr<CTestDryRun> CTestDryRunSPtr;

class CTestDryRun : public CTestBase {
public:
    // These values index the key and type tables in classTables, so a new section needs an entry
    // in both.
    enum EDryRunSectionIds : int {
        E_SECTION_ASSIGN,
        E_SECTION_UPDATE_COVERAGE,
        E_SECTION_UPDATE_PROFILER,
        E_SECTION_PROFILER_MULTIPLIER,
        E_SECTION_PROFILER_OFFSET
    };

    explicit CTestDryRun(const CTestBaseSPtr &parent = CTestBaseSPtr());
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CTestDryRunSPtr cast(const CTestBaseSPtr &testBase);

    CMapAdapterSPtr getAssignments(bool isConst);
    // Returns a tristate rather than a bool, so callers must compare with E_TRUE or E_FALSE
    // instead of testing it as a condition.
    ETristate isUpdateCoverage() { return getBoolTagValue(E_SECTION_UPDATE_COVERAGE); }
    void setUpdateCoverage(ETristate value) { setBoolTagValue(E_SECTION_UPDATE_COVERAGE, value); }
    ETristate isUpdateProfiler() { return getBoolTagValue(E_SECTION_UPDATE_PROFILER); }
    void setUpdateProfiler(ETristate value) { setBoolTagValue(E_SECTION_UPDATE_PROFILER, value); }
    // Multiplier and offset are handed out as the text written in the file; nothing here checks
    // that they are numbers, so the caller must convert them and handle empty text.
    std::string getProfilerMultiplier() { return getTagValue(E_SECTION_PROFILER_MULTIPLIER); }
    std::string getProfilerOffset() { return getTagValue(E_SECTION_PROFILER_OFFSET); }

private:
    static const SClassTables &classTables();
};

} // namespace velm
