/*
 * Keeps the expected expressions as a YAML sequence and the exception flag as a bool, both in the
 * section storage of CTestBase. getExpressions and setExpressions copy between that sequence and a
 * plain string vector through a sequence adapter, opened read-only one way and writable the other.
 */
#include "testspec/ctestassert.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"
#include "testspec/ctypeadapters.h"

namespace velm {

const CTestBase::SClassTables &CTestAssert::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_ASSERT_IS_EXPECT_EXCEPTION] = CYAMLScalar("isExpectException");
        tables.keys[E_SECTION_ASSERT_EXPRESSIONS] = CYAMLScalar("expressions");
        tables.types[E_SECTION_ASSERT_IS_EXPECT_EXCEPTION] = EYAMLBool;
        tables.types[E_SECTION_ASSERT_EXPRESSIONS] = EYAMLSeqence;
    });
    return tables;
}

CTestAssert::CTestAssert(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestAssert::~CTestAssert() = default;

CTestBaseSPtr CTestAssert::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestAssert>(parent);
}

bool CTestAssert::isMerged() const
{
    return isSectionMergedInParent(CTestSpecification::E_SECTION_ASSERT);
}

CTestAssertSPtr CTestAssert::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestAssertSPtr();
    CTestAssertSPtr record = recordCast<CTestAssert>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBaseSPtr to CTestAssertSPtr.");
    return record;
}

void CTestAssert::getExpressions(StrVector &expressions)
{
    // Emptied before the section is looked at, so that an unset section gives an empty result and
    // not what the caller's vector held before.
    expressions.clear();
    if (!isSectionSet(E_SECTION_ASSERT_EXPRESSIONS))
        return;
    CSequenceAdapter(shared_from_this(), E_SECTION_ASSERT_EXPRESSIONS, true)
        .getStrVector(expressions);
}

void CTestAssert::setExpressions(const StrVector &expressions)
{
    checkConst();
    CSequenceAdapter sequence(shared_from_this(), E_SECTION_ASSERT_EXPRESSIONS, false);
    // The sequence gets its new length before the loop writes the indices 0 to size - 1. With an
    // empty vector this is the only step.
    sequence.resize(static_cast<int>(expressions.size()));
    for (size_t i = 0; i < expressions.size(); ++i)
        sequence.setValue(static_cast<int>(i), expressions[i]);
}

} // namespace velm
