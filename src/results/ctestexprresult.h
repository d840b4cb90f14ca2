// One evaluated precondition or assert expression: its text, the values of
// its sub-expressions and whether it failed.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctypeadapters.h"

namespace velm {

class CTestExprResult;
typedef std::shared_ptr<CTestExprResult> CTestExprResultSPtr;

class CTestExprResult : public CTestBase {
public:
    enum EExprResultSections : int {
        E_SECTION_EXPR_RESULT_EXPR,
        E_SECTION_EXPR_RESULT_SUBEXPRS,
        E_SECTION_EXPR_RESULT_IS_ERROR
    };

    CTestExprResult();
    explicit CTestExprResult(const CTestBaseSPtr &parent);
    ~CTestExprResult() override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CTestExprResultSPtr cast(const CTestBaseSPtr &testBase);

    std::string getExpression() { return getTagValue(E_SECTION_EXPR_RESULT_EXPR); }
    void setExpression(const std::string &expression)
    {
        setTagValue(E_SECTION_EXPR_RESULT_EXPR, expression);
    }
    // Needs the result to be held by a shared pointer.
    CMapAdapter getSubexpressions(bool isConst);
    // A sub-expression added again keeps its place and takes the new value.
    void addSubexpression(const std::string &subExpression, const std::string &value)
    {
        setTagValue(E_SECTION_EXPR_RESULT_SUBEXPRS, subExpression, value);
    }
    // Only an explicit true is an error.
    bool isError() { return getBoolTagValue(E_SECTION_EXPR_RESULT_IS_ERROR) == E_TRUE; }
    void setError(bool isError)
    {
        setBoolTagValue(E_SECTION_EXPR_RESULT_IS_ERROR, isError ? E_TRUE : E_FALSE);
    }

    // The expression's line, then one indented "sub = value" line per
    // sub-expression.
    std::string toUIString();

private:
    static const SClassTables &classTables();
};

} // namespace velm
