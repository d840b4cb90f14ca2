/*
 * Stores an evaluated expression as sections of a CTestBase record and renders it as text. A table
 * built once ties each section to its YAML key and kind, and the constructors hand it to the base
 * class, whose accessors do the reading and writing. toUIString() reads the sub-expressions back
 * through a map adapter.
 */
#include "results/ctestexprresult.h"

#include <sstream>

#include "core/iexception.h"

namespace velm {

const CTestBase::SClassTables &CTestExprResult::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_EXPR_RESULT_EXPR] = CYAMLScalar("expr");
        tables.keys[E_SECTION_EXPR_RESULT_SUBEXPRS] = CYAMLScalar("subExpr");
        tables.keys[E_SECTION_EXPR_RESULT_IS_ERROR] = CYAMLScalar("isError");
        tables.types[E_SECTION_EXPR_RESULT_EXPR] = EYAMLScalar;
        tables.types[E_SECTION_EXPR_RESULT_SUBEXPRS] = EYAMLMap;
        tables.types[E_SECTION_EXPR_RESULT_IS_ERROR] = EYAMLBool;
    });
    return tables;
}

CTestExprResult::CTestExprResult() : CTestExprResult(CTestBaseSPtr()) {}

CTestExprResult::CTestExprResult(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestExprResult::~CTestExprResult() = default;

CTestBaseSPtr CTestExprResult::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestExprResult>(parent);
}

// Null passes through as null, while a record of another type raises IllegalArgumentException, so
// a null result never means a wrong type.
CTestExprResultSPtr CTestExprResult::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestExprResultSPtr();
    CTestExprResultSPtr result = recordCast<CTestExprResult>(testBase);
    if (!result)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBaseSPtr to CTestExprResult.");
    return result;
}

CMapAdapter CTestExprResult::getSubexpressions(bool isConst)
{
    return CMapAdapter(shared_from_this(), E_SECTION_EXPR_RESULT_SUBEXPRS, isConst);
}

std::string CTestExprResult::toUIString()
{
    std::ostringstream text;
    text << getExpression() << '\n';
    // The adapter is built from shared_from_this(), so this method needs a shared owner too.
    // Expression "a > b" with a = 1 gives the line "a > b", then "    a = 1".
    const CMapAdapter subExpressions = getSubexpressions(true);
    StrVector keys;
    subExpressions.getKeys(keys);
    for (const std::string &key : keys)
        text << "    " << key << " = " << subExpressions.getValue(key) << '\n';
    return text.str();
}

} // namespace velm
