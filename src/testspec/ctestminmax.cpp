/*
 * Stores a lower and an upper hit limit as text and reads them as int. Both getters share getLimit
 * and differ only in the value that stands for an empty section. The setters write plain decimal
 * text, which the getters read back as the same number.
 */
#include "testspec/ctestminmax.h"

#include <climits>

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

const CTestBase::SClassTables &CTestMinMax::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_MIN] = CYAMLScalar("min");
        tables.keys[E_SECTION_MAX] = CYAMLScalar("max");
        tables.types[E_SECTION_MIN] = EYAMLScalar;
        tables.types[E_SECTION_MAX] = EYAMLScalar;
    });
    return tables;
}

CTestMinMax::CTestMinMax(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestMinMax::~CTestMinMax() = default;

CTestBaseSPtr CTestMinMax::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestMinMax>(parent);
}

// Fills an optional slot on demand. A record already in the slot stays untouched, and the parent
// is then ignored, so repeated calls are harmless.
void CTestMinMax::createInstance(CTestBaseSPtr &testBase, const CTestBaseSPtr &parent) const
{
    if (!testBase)
        testBase = createInstance(parent);
}

bool CTestMinMax::isMerged() const
{
    // Hit limits follow the stubs of the test specification that holds
    // them directly; inside a stub or test point they are never merged.
    return isSectionMergedInParent(CTestSpecification::E_SECTION_STUBS);
}

CTestMinMaxSPtr CTestMinMax::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestMinMaxSPtr();
    CTestMinMaxSPtr minMax = recordCast<CTestMinMax>(testBase);
    if (!minMax)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestMinMax.");
    return minMax;
}

// The caller supplies the meaning of empty text, because it differs between the two limits. With
// only "min" set to "2", getMin gives 2 and getMax gives INT_MAX, so any count from 2 up is in
// range. Text such as "4294967297" throws instead of turning into 1.
int CTestMinMax::getLimit(int section, int emptyValue)
{
    std::string text = getTagValue(section);
    if (text.empty())
        return emptyValue;
    int64_t value = CUtil::a2l(text);
    // A limit that does not fit an int would wrap into a different limit.
    if (value < INT_MIN || value > INT_MAX)
        VELM_THROW(IllegalArgumentException, "Hit limit does not fit an int: " + text);
    return static_cast<int>(value);
}

int CTestMinMax::getMin()
{
    return getLimit(E_SECTION_MIN, 0);
}

// INT_MAX is the largest value an int count can reach, so comparing against it never excludes a
// hit.
int CTestMinMax::getMax()
{
    return getLimit(E_SECTION_MAX, INT_MAX);
}

void CTestMinMax::setMin(int value)
{
    setTagValue(E_SECTION_MIN, std::to_string(value));
}

void CTestMinMax::setMax(int value)
{
    setTagValue(E_SECTION_MAX, std::to_string(value));
}

} // namespace velm
