/*
 * Holds a single map section from channel to value text. The readers open a const map adapter on
 * the record for each call, while setParam writes one entry through the base's keyed setter, so no
 * copy of the map is kept between calls. The inherited state is not stored either but asked of the
 * base each time.
 */
#include "testspec/ctesthil.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"
#include "testspec/ctypeadapters.h"

namespace velm {

const CTestBase::SClassTables &CTestHIL::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys.emplace(E_SECTION_HIL_PARAMS, CYAMLScalar("params"));
        tables.types[E_SECTION_HIL_PARAMS] = EYAMLMap;
    });
    return tables;
}

CTestHIL::CTestHIL(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CTestHIL::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestHIL>(parent);
}

bool CTestHIL::isMerged() const
{
    // Inherited as a whole from the base test: only the specification that
    // holds this record knows whether it took the section.
    return isSectionMergedInParent(CTestSpecification::E_SECTION_HIL);
}

CTestHILSPtr CTestHIL::cast(const CTestBaseSPtr &testBase)
{
    // A missing record stays an empty pointer; only a record of another class is an error.
    if (!testBase)
        return CTestHILSPtr();
    CTestHILSPtr record = recordCast<CTestHIL>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestHIL.");
    return record;
}

StrVector CTestHIL::getHILParamKeys()
{
    StrVector keys;
    getHILParamKeys(keys);
    return keys;
}

void CTestHIL::getHILParamKeys(StrVector &keys)
{
    keys.clear();
    CMapAdapter(shared_from_this(), E_SECTION_HIL_PARAMS, true).getKeys(keys);
}

void CTestHIL::getHILParamValues(StrVector &values)
{
    values.clear();
    CMapAdapter params(shared_from_this(), E_SECTION_HIL_PARAMS, true);
    StrVector keys;
    // Values are fetched by walking the keys, so values[i] belongs to the i-th entry of
    // getHILParamKeys as long as the record is not changed in between. Channels a=1 and b=2 give
    // the keys a, b and the values 1, 2.
    params.getKeys(keys);
    for (const std::string &key : keys)
        values.push_back(params.getValue(key));
}

void CTestHIL::getHILParamMap(StrStrMap &params)
{
    CMapAdapter(shared_from_this(), E_SECTION_HIL_PARAMS, true).getStrStrMap(params);
}

void CTestHIL::setParam(const std::string &key, const std::string &value)
{
    setTagValue(E_SECTION_HIL_PARAMS, key, value);
}

} // namespace velm
