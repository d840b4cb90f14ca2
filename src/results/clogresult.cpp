/*
 * Keeps logged values in two map sections of a CTestBase record, whose keys and types come from
 * shared static tables, lets add and getLog work on the section the caller names, and hands the
 * writing to the base class.
 */
#include "results/clogresult.h"

#include "core/iexception.h"

namespace velm {

void setPairFormatOfMap(CTestBase &record, int section)
{
    // An empty section is left unflagged, so serialize can call this for both sections without
    // asking whether they hold a variable.
    if (record.isSectionEmpty(section))
        return;
    CYAMLMap &map = record.getYAMLObj(section, true)->getMap();
    if (!map.isPairFormat())
        map.setPairFormat(true);
}

const CTestBase::SClassTables &CLogResult::classTables()
{
    // Built once, at the first call, and shared by all instances; the language guards that first
    // call against concurrent threads.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_BEFORE_ASSIGN] = CYAMLScalar("before");
        tables.keys[E_SECTION_AFTER_ASSIGN] = CYAMLScalar("after");
        tables.types[E_SECTION_BEFORE_ASSIGN] = EYAMLMap;
        tables.types[E_SECTION_AFTER_ASSIGN] = EYAMLMap;
    });
    return tables;
}

CLogResult::CLogResult(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CLogResult::~CLogResult() = default;

CTestBaseSPtr CLogResult::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CLogResult>(parent);
}

CLogResultSPtr CLogResult::cast(const CTestBaseSPtr &testBase)
{
    // An empty pointer passes through as empty, so only a record of another type raises.
    if (!testBase)
        return CLogResultSPtr();
    CLogResultSPtr result = recordCast<CLogResult>(testBase);
    if (!result)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CLogResult.");
    return result;
}

void CLogResult::add(const std::string &variable, const std::string &value,
                     ETestResultSections section)
{
    setTagValue(section, variable, value);
}

void CLogResult::getLog(StrVector &variables, StrVector &values, ETestResultSections section)
{
    const CYAMLMap &map = getYAMLObj(section, false)->getMap();
    variables = map.getKeys();
    map.getValues(values);
}

void CLogResult::serialize(const IEmitterSPtr &emitter)
{
    // Both flags must be set before the base class call, which does the writing.
    setPairFormatOfMap(*this, E_SECTION_BEFORE_ASSIGN);
    setPairFormatOfMap(*this, E_SECTION_AFTER_ASSIGN);
    CTestBase::serialize(emitter);
}

} // namespace velm
