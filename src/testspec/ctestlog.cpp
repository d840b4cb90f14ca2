#include "testspec/ctestlog.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

CTestBase::KeyMap CTestLog::s_keys;
CTestBase::TypeMap CTestLog::s_types;
CTestBase::DefaultMap CTestLog::s_defaults;
CTestBase::EnumMap CTestLog::s_enums;

CTestLog::CTestLog(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys[E_SECTION_BEFORE] = CYAMLScalar("before");
    s_keys[E_SECTION_AFTER] = CYAMLScalar("after");
    s_types[E_SECTION_BEFORE] = EYAMLSeqence;
    s_types[E_SECTION_AFTER] = EYAMLSeqence;
    setTagsConst();
}

CTestLog::~CTestLog() = default;

CTestBaseSPtr CTestLog::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestLog>(parent);
}

bool CTestLog::isMerged() const
{
    // Only a log held directly by a test specification can be inherited.
    return isSectionMergedInParent(CTestSpecification::E_SECTION_LOG);
}

CTestLogSPtr CTestLog::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestLogSPtr();
    CTestLogSPtr log = recordCast<CTestLog>(testBase);
    if (!log)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestLog.");
    return log;
}

CSequenceAdapter CTestLog::getExpressions(ESectionsLog section, bool isConst)
{
    return CSequenceAdapter(shared_from_this(), section, isConst);
}

} // namespace velm
