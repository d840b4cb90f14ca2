// Limits of the stack usage measured while a test runs.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestStackUsage;
typedef std::shared_ptr<CTestStackUsage> CTestStackUsageSPtr;

class CTestStackUsage : public CTestBase {
public:
    enum ETestStackUsageSections : int { E_SECTION_MIN_SIZE, E_SECTION_MAX_SIZE };

    explicit CTestStackUsage(const CTestBaseSPtr &parent = CTestBaseSPtr());
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    static CTestStackUsageSPtr cast(const CTestBaseSPtr &testBase);

    // The limit as text, "0" when unset or blank.
    std::string getMinUsedSize();
    std::string getMaxUsedSize();
    void setMinUsedSize(int size);
    void setMaxUsedSize(int size);

private:
    std::string limit(int section);
    static const SClassTables &classTables();
};

} // namespace velm
