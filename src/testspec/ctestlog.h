// The expressions whose values are logged before and after a test, a stub
// hit or a test point hit.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctypeadapters.h"

namespace velm {

class CTestLog;
typedef std::shared_ptr<CTestLog> CTestLogSPtr;

class CTestLog : public CTestBase {
public:
    enum ESectionsLog : int { E_SECTION_BEFORE, E_SECTION_AFTER };

    explicit CTestLog(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestLog() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    static CTestLogSPtr cast(const CTestBaseSPtr &testBase);

    CSequenceAdapter getExpressions(ESectionsLog section, bool isConst);

private:
    static const SClassTables &classTables();
};

} // namespace velm
