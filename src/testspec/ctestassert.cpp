#include "testspec/ctestassert.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"
#include "testspec/ctypeadapters.h"

namespace velm {

CTestBase::KeyMap CTestAssert::s_keys;
CTestBase::TypeMap CTestAssert::s_types;
CTestBase::DefaultMap CTestAssert::s_defaults;
CTestBase::EnumMap CTestAssert::s_enums;
CTestBase::IdSet CTestAssert::s_deprecatedIds;

CTestAssert::CTestAssert(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums, s_deprecatedIds)
{
    if (!s_keys.empty())
        return;
    s_keys[E_SECTION_ASSERT_IS_EXPECT_EXCEPTION] = CYAMLScalar("isExpectException");
    s_keys[E_SECTION_ASSERT_EXPRESSIONS] = CYAMLScalar("expressions");
    s_types[E_SECTION_ASSERT_IS_EXPECT_EXCEPTION] = EYAMLBool;
    s_types[E_SECTION_ASSERT_EXPRESSIONS] = EYAMLSeqence;
    setTagsConst();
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
    sequence.resize(static_cast<int>(expressions.size()));
    for (size_t i = 0; i < expressions.size(); ++i)
        sequence.setValue(static_cast<int>(i), expressions[i]);
}

} // namespace velm
