/*
 * Keeps a lower and an upper limit of stack use as text under the YAML keys minLimit and maxLimit.
 * A shared table of keys and types goes to the base class on construction, and the getters and
 * setters then reach the values by section id. Setters turn an int into decimal text, while
 * getters return text, so a caller that needs a number has to parse it.
 */
#include "testspec/cteststackusage.h"

#include "core/cutil.h"
#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

const CTestBase::SClassTables &CTestStackUsage::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys.emplace(E_SECTION_MIN_SIZE, CYAMLScalar("minLimit"));
        tables.keys.emplace(E_SECTION_MAX_SIZE, CYAMLScalar("maxLimit"));
        tables.types[E_SECTION_MIN_SIZE] = EYAMLScalar;
        tables.types[E_SECTION_MAX_SIZE] = EYAMLScalar;
    });
    return tables;
}

CTestStackUsage::CTestStackUsage(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CTestStackUsage::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestStackUsage>(parent);
}

bool CTestStackUsage::isMerged() const
{
    // Inherited as a whole from the base test: only the specification that
    // holds this record knows whether it took the section.
    return isSectionMergedInParent(CTestSpecification::E_SECTION_STACK_USAGE);
}

CTestStackUsageSPtr CTestStackUsage::cast(const CTestBaseSPtr &testBase)
{
    // Null passes through as null, so an absent record is no error, while a record of another type
    // throws.
    if (!testBase)
        return CTestStackUsageSPtr();
    CTestStackUsageSPtr record = recordCast<CTestStackUsage>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestStackUsage.");
    return record;
}

std::string CTestStackUsage::limit(int section)
{
    // Trimming comes before the test for empty, so a value of blanks also reads as "0". A caller
    // cannot tell a missing limit from an explicit 0.
    std::string text = CUtil::trim(getTagValue(section));
    return text.empty() ? "0" : text;
}

std::string CTestStackUsage::getMinUsedSize() { return limit(E_SECTION_MIN_SIZE); }
std::string CTestStackUsage::getMaxUsedSize() { return limit(E_SECTION_MAX_SIZE); }

void CTestStackUsage::setMinUsedSize(int size) { setTagValue(E_SECTION_MIN_SIZE, std::to_string(size)); }
void CTestStackUsage::setMaxUsedSize(int size) { setTagValue(E_SECTION_MAX_SIZE, std::to_string(size)); }

} // namespace velm
