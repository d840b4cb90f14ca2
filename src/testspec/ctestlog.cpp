/*
 * Holds two lists of expressions, one for before and one for after the logged event, as YAML
 * sequences. classTables names the two sections, and getExpressions hands out an adapter through
 * which a caller works on one of them.
 */
#include "testspec/ctestlog.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

const CTestBase::SClassTables &CTestLog::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_BEFORE] = CYAMLScalar("before");
        tables.keys[E_SECTION_AFTER] = CYAMLScalar("after");
        tables.types[E_SECTION_BEFORE] = EYAMLSeqence;
        tables.types[E_SECTION_AFTER] = EYAMLSeqence;
    });
    return tables;
}

CTestLog::CTestLog(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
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

// Empty in, empty out; only a record of a different class is an error and throws.
CTestLogSPtr CTestLog::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestLogSPtr();
    CTestLogSPtr log = recordCast<CTestLog>(testBase);
    if (!log)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestLog.");
    return log;
}

// The adapter receives a shared pointer to this record, so the record must already be owned by a
// shared_ptr. The caller picks the list by section id and passes on whether the access is const.
CSequenceAdapter CTestLog::getExpressions(ESectionsLog section, bool isConst)
{
    return CSequenceAdapter(shared_from_this(), section, isConst);
}

} // namespace velm
