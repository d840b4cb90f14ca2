// The expressions a test expects to hold, and whether it expects an
// exception; a test specification's assert and precondition sections.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestAssert;
typedef std::shared_ptr<CTestAssert> CTestAssertSPtr;

class CTestAssert : public CTestBase {
public:
    enum ESectionAssert : int { E_SECTION_ASSERT_IS_EXPECT_EXCEPTION, E_SECTION_ASSERT_EXPRESSIONS };

    explicit CTestAssert(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestAssert() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    static CTestAssertSPtr cast(const CTestBaseSPtr &testBase);

    ETristate isExpectException() { return getBoolTagValue(E_SECTION_ASSERT_IS_EXPECT_EXCEPTION); }
    void setExpectException(ETristate value)
    {
        setBoolTagValue(E_SECTION_ASSERT_IS_EXPECT_EXCEPTION, value);
    }
    void getExpressions(StrVector &expressions);
    void setExpressions(const StrVector &expressions);

private:
    static const SClassTables &classTables();
};

} // namespace velm
