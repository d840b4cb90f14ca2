// The stack usage measured in a test run and the allowed maximum, kept as
// decimal texts.
#pragma once

#include "platform/wintypes.h"
#include "testspec/ctestbase.h"

namespace velm {

class CStackUsageResult;
typedef std::shared_ptr<CStackUsageResult> CStackUsageResultSPtr;

class CStackUsageResult : public CTestBase {
public:
    enum EStackUsageResultSections : int {
        E_SECTION_USAGE_BEFORE_TEST,
        E_SECTION_PROBANTA_USAGE,
        E_SECTION_APPLICATION_USAGE,
        E_SECTION_MAX_EXPECTED_SIZE
    };

    // The maximum that means "no maximum".
    static constexpr ADDRESS_64 NO_MAXIMUM = 0xffffffffu;

    CStackUsageResult();
    explicit CStackUsageResult(const CTestBaseSPtr &parent);
    ~CStackUsageResult() override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CStackUsageResultSPtr cast(const CTestBaseSPtr &testBase);

    // -1 when the section is empty.
    int getUsageBeforeTest() { return getNumber(E_SECTION_USAGE_BEFORE_TEST); }
    int getProbantaUsage() { return getNumber(E_SECTION_PROBANTA_USAGE); }
    int getApplicationUsage() { return getNumber(E_SECTION_APPLICATION_USAGE); }
    int getMaxExpectedSize() { return getNumber(E_SECTION_MAX_EXPECTED_SIZE); }

    // The minimum is not kept; NO_MAXIMUM leaves the maximum empty.
    void setValues(ADDRESS_64 minLimit, ADDRESS_64 maxLimit, ADDRESS_64 usageBeforeTest,
                   ADDRESS_64 probantaUsage, ADDRESS_64 applicationUsage);

    // The application used more than the maximum, compared as signed
    // integers; never without a maximum.
    bool isError();

private:
    int getNumber(int section);
    static const SClassTables &classTables();
};

} // namespace velm
