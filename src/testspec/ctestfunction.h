// One function call of a test case: the function's name, its actual
// parameters as expression texts, and the variable that receives the
// return value. Written as a mapping or compactly as a list; the record
// remembers which form it was read in.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestFunction;
typedef std::shared_ptr<CTestFunction> CTestFunctionSPtr;
typedef std::shared_ptr<const CTestFunction> CTestFunctionCSPtr;

class CTestFunction : public CTestBase {
public:
    enum ETestFunctionSectionIds : int { E_SECTION_FUNC_NAME, E_SECTION_PARAMS, E_SECTION_RET_VAL_NAME };

    explicit CTestFunction(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestFunction() override;

    void assign(const CTestObjectSPtr &src) override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // With true (the reader met a sequence) marks the record as read in
    // list form; with false answers whether to write it as a list: only
    // when no comment needs the mapping form.
    bool isSerializedAsList(bool setListForm) override;
    static CTestFunctionSPtr cast(const CTestBaseSPtr &testBase);

    void assignYAMLStyle(const CTestFunctionSPtr &other);
    std::string getName() { return getTagValue(E_SECTION_FUNC_NAME); }
    void setName(const std::string &name) { setTagValue(E_SECTION_FUNC_NAME, name); }
    bool hasPositionParams();
    void getPositionParams(StrVector &params);
    void setPositionParameters(const StrVector &params);
    std::string getRetValueName() { return getTagValue(E_SECTION_RET_VAL_NAME); }
    void setRetValueName(const std::string &name) { setTagValue(E_SECTION_RET_VAL_NAME, name); }

private:
    // Not a section: never written, compared or counted for emptiness.
    bool m_isListForm;
    static const SClassTables &classTables();
};

} // namespace velm
