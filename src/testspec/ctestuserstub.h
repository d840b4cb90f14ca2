// A replacement of a function by one that the user wrote: calls of one
// function are redirected to another.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestUserStub;
typedef std::shared_ptr<CTestUserStub> CTestUserStubSPtr;
typedef std::shared_ptr<const CTestUserStub> CTestUserStubCSPtr;

class CTestUserStub : public CTestBase {
public:
    enum EUserStubSections : int {
        E_SECTION_STUBBED_FUNC_NAME,
        E_SECTION_IS_ACTIVE,
        E_SECTION_REPLACEMENT_FUNC_NAME
    };

    explicit CTestUserStub(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestUserStub() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    static CTestUserStubSPtr cast(const CTestBaseSPtr &testBase);

    std::string getFunctionName() { return getTagValue(E_SECTION_STUBBED_FUNC_NAME); }
    void setFunctionName(const std::string &name) { setTagValue(E_SECTION_STUBBED_FUNC_NAME, name); }
    // E_DEFAULT when unset; the class default (active) then applies.
    ETristate isActive() { return getBoolTagValue(E_SECTION_IS_ACTIVE); }
    // Written as "1" / "0", which read back like "true" / "false".
    void setActive(ETristate isActive);
    std::string getReplacementFuncName() { return getTagValue(E_SECTION_REPLACEMENT_FUNC_NAME); }
    void setReplacementFuncName(const std::string &name)
    {
        setTagValue(E_SECTION_REPLACEMENT_FUNC_NAME, name);
    }

private:
    static const SClassTables &classTables();
};

} // namespace velm
