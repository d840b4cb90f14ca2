// Values written to hardware-in-the-loop channels for a test.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestHIL;
typedef std::shared_ptr<CTestHIL> CTestHILSPtr;

class CTestHIL : public CTestBase {
public:
    enum ETestHILSections : int { E_SECTION_HIL_PARAMS };

    explicit CTestHIL(const CTestBaseSPtr &parent);
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    static CTestHILSPtr cast(const CTestBaseSPtr &testBase);

    // Channels in the order they were first set.
    StrVector getHILParamKeys();
    void getHILParamKeys(StrVector &keys);
    void getHILParamValues(StrVector &values);
    void getHILParamMap(StrStrMap &params);
    void setParam(const std::string &key, const std::string &value);

private:
    static const SClassTables &classTables();
};

} // namespace velm
